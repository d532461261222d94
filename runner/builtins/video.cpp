#include "builtins/video.h"

#include "audio/al.h"
#include "code/builtin_functions.h"
#include "core/async_queue.h"
#include "core/clock.h"
#include "core/main_loop.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "data/sandbox.h"
#include "draw/surface.h"
#include "gfx/texture.h"
#include "platform/media.h"
#include "platform/thread.h"
#include "value/array.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/memory.h"
#include "value/named_lock.h"
#include "value/rvalue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCapabilitySeek = 2;
constexpr int64_t kNoPosition = -1;
// How far the player's thread decodes ahead of the clock.
constexpr size_t kFramesAhead = 8;
constexpr int64_t kDecodeAheadUs = 500000;

enum CommandKind { COMMAND_START, COMMAND_PAUSE, COMMAND_CLOSE };
struct Command {
    CommandKind kind;
    int64_t positionUs; // a start's position; kNoPosition continues where the clock stands
};

struct QueuedFrame {
    std::vector<uint8_t> rgba;
    int64_t timeUs;
    int32_t generation;
};

struct AudioBlock {
    std::vector<float> samples; // stereo
    int32_t generation;
};

// The player. At most one exists; the first video_open makes it and it
// stays for the process, waiting in the closed state for the next video.
struct CVideoPlayer {
    std::atomic<int32_t> state{VIDEO_CREATED};
    uint64_t duration = 0; // 100-nanosecond units
    std::atomic<bool> looping{false};
    double appliedVolume = -1.0;
    double requestedVolume = 1.0;
    int32_t frameHeight = 720;
    int32_t frameWidth = 1280;
    int32_t stride = 0;
    uint32_t capabilities = 0;

    // The session: the open file and the thread that decodes it.
    PlatformMedia* media = nullptr;
    PlatformMediaInfo info;
    ThreadRecord thread;
    bool session = false;

    // Under VIDEOMutex.
    std::deque<Command> commands;
    std::deque<QueuedFrame> frames;
    std::deque<AudioBlock> audio;
    std::vector<uint8_t> frameBuffer; // the newest presented frame, RGBA
    size_t frameByteSize = 0;
    int32_t generation = 0; // moves with every start at a position; older items are dropped
    bool clockRunning = false;
    int64_t clockBaseUs = 0; // media time when the clock last started or stopped
    int64_t clockWallUs = 0; // Timing_Time then

    // The mixer side, main thread only.
    bool hasSource = false;
    ALuint source = 0;
    int32_t sourceGeneration = 0;
};

CVideoPlayer* g_VideoPlayer = nullptr;
NamedLock g_VideoLock; // "VIDEOMutex"

struct VideoDrawState {
    int32_t surface = -1;
    int32_t buffer = -1;
    int32_t width = -1;
    int32_t height = -1;
};
VideoDrawState g_VideoDraw;

NamedLock* VideoLock()
{
    if (g_VideoLock.mutex == nullptr)
        NamedLock_Create(&g_VideoLock, "VIDEOMutex");
    return &g_VideoLock;
}

// --- the clock (under VIDEOMutex) ---------------------------------------------------------------

int64_t ClockUs(const CVideoPlayer* p)
{
    return p->clockBaseUs + (p->clockRunning ? Timing_Time() - p->clockWallUs : 0);
}

void ClockSet(CVideoPlayer* p, int64_t positionUs, bool running)
{
    p->clockBaseUs = positionUs;
    p->clockWallUs = Timing_Time();
    p->clockRunning = running;
}

void PostVideoEvent(const char* type)
{
    Async_Post(DS_Map_CreateWithPairs(1, "type", 0.0, type), kAsyncVideo);
}

void SendCommand(CVideoPlayer* p, CommandKind kind, int64_t positionUs = kNoPosition)
{
    NamedLockGuard hold(VideoLock());
    p->commands.push_back({kind, positionUs});
}

// Moves the newest frame that is due into the frame buffer; frames of an
// earlier start are dropped.
void PresentDueFrames(CVideoPlayer* p)
{
    const int64_t now = ClockUs(p);
    while (!p->frames.empty() && (p->frames.front().generation != p->generation || p->frames.front().timeUs <= now)) {
        QueuedFrame& f = p->frames.front();
        if (f.generation == p->generation) {
            p->frameBuffer.swap(f.rgba);
            p->frameByteSize = p->frameBuffer.size();
        }
        p->frames.pop_front();
    }
}

// --- the player's thread -----------------------------------------------------------------------

// What the thread keeps between items.
struct Decoding {
    bool toEnd = false;      // the file gave its last item
    bool failed = false;     // an error closed the video
    bool skipping = false;   // after a start at a position: items before it are dropped
    int64_t targetUs = 0;
    bool haveCandidate = false; // the last frame at or before the target
    QueuedFrame candidate;
    int64_t lastVideoUs = -1, videoGapUs = 0;
    int64_t decodedUs = 0; // the latest item time
    int64_t endUs = 0;     // where the last item ends
    int32_t generation = 0;
};

// The thread's state changes give way to a close already asked for (a
// command queued before video_close must not bring the video back).
void SetStateUnlessClosing(CVideoPlayer* p, int32_t state)
{
    int32_t now = p->state;
    while (now < VIDEO_CLOSE_REQUESTED && !p->state.compare_exchange_weak(now, state)) {
    }
}

void Fail(CVideoPlayer* p, Decoding* d, const std::string& why)
{
    DebugLogConsole.Output("Video playback error: %s\n", why.c_str());
    d->failed = true;
    SetStateUnlessClosing(p, VIDEO_CLOSE_REQUESTED);
}

void PushFrame(CVideoPlayer* p, QueuedFrame&& frame)
{
    NamedLockGuard hold(VideoLock());
    p->frames.push_back(std::move(frame));
}

void HandleVideo(CVideoPlayer* p, Decoding* d, PlatformMediaOutput& out)
{
    const int64_t t = out.timeUs;
    if (d->lastVideoUs >= 0 && t > d->lastVideoUs)
        d->videoGapUs = t - d->lastVideoUs;
    d->lastVideoUs = t;
    d->endUs = std::max(d->endUs, t + d->videoGapUs);
    QueuedFrame frame{std::vector<uint8_t>(size_t(p->frameWidth) * size_t(p->frameHeight) * 4), t, d->generation};
    Video_ConvertYUY2(out.yuy2.data(), out.yuy2.size(), p->frameWidth, p->frameHeight, p->stride,
                      frame.rgba.data());
    if (d->skipping) {
        if (t <= d->targetUs) { // a later frame may still be the one shown at the target
            d->candidate = std::move(frame);
            d->haveCandidate = true;
            return;
        }
        d->skipping = false;
        if (d->haveCandidate)
            PushFrame(p, std::move(d->candidate));
        d->haveCandidate = false;
    }
    PushFrame(p, std::move(frame));
}

void HandleAudio(CVideoPlayer* p, Decoding* d, PlatformMediaOutput& out)
{
    const int64_t length = int64_t(out.samples.size() / 2) * 1000000 / std::max(p->info.audioRate, 1);
    d->endUs = std::max(d->endUs, out.timeUs + length);
    if (d->skipping && out.timeUs + length <= d->targetUs)
        return;
    NamedLockGuard hold(VideoLock());
    p->audio.push_back({std::move(out.samples), d->generation});
}

// A start: at a position (seek), or where the clock stands.
void Start(CVideoPlayer* p, Decoding* d, int64_t positionUs)
{
    if (positionUs != kNoPosition) {
        if (const int code = PlatformMedia_Seek(p->media, positionUs)) {
            DebugLogConsole.Output("Error seeking video 0x%x\n", unsigned(code));
            positionUs = kNoPosition;
        }
    }
    {
        NamedLockGuard hold(VideoLock());
        if (positionUs != kNoPosition) {
            d->generation = ++p->generation;
            p->frames.clear();
            p->audio.clear();
            d->toEnd = false;
            d->skipping = true;
            d->targetUs = positionUs;
            d->haveCandidate = false;
            d->lastVideoUs = -1;
            d->decodedUs = d->endUs = positionUs;
        }
        ClockSet(p, positionUs != kNoPosition ? positionUs : ClockUs(p), true);
    }
    // Posted outside VIDEOMutex: the event queue takes locks of its own.
    if (!d->failed && p->state < VIDEO_CLOSE_REQUESTED) {
        SetStateUnlessClosing(p, VIDEO_PLAYING);
        PostVideoEvent("video_start");
    }
}

// Runs the queued commands; false once the session is to close.
bool RunCommands(CVideoPlayer* p, Decoding* d)
{
    for (;;) {
        Command c;
        {
            NamedLockGuard hold(VideoLock());
            if (p->commands.empty())
                return true;
            c = p->commands.front();
            p->commands.pop_front();
        }
        if (c.kind == COMMAND_CLOSE)
            return false;
        if (c.kind == COMMAND_START)
            Start(p, d, c.positionUs);
        else if (c.kind == COMMAND_PAUSE) {
            NamedLockGuard hold(VideoLock());
            ClockSet(p, ClockUs(p), false);
            SetStateUnlessClosing(p, VIDEO_PAUSED);
        }
    }
}

// True when the thread should decode the next item now.
bool WantsItem(CVideoPlayer* p, const Decoding& d)
{
    if (d.toEnd || d.failed)
        return false;
    NamedLockGuard hold(VideoLock());
    return p->frames.size() < kFramesAhead && d.decodedUs - ClockUs(p) < kDecodeAheadUs;
}

// The end of the presentation: every item decoded and shown, the clock past the last.
void CheckEnd(CVideoPlayer* p, Decoding* d)
{
    if (!d->toEnd || d->failed || p->state != VIDEO_PLAYING)
        return;
    {
        NamedLockGuard hold(VideoLock());
        if (!p->frames.empty() || ClockUs(p) < d->endUs)
            return;
    }
    if (p->looping)
        Start(p, d, 0);
    else
        SetStateUnlessClosing(p, VIDEO_CLOSE_REQUESTED);
}

void VideoThread(ThreadRecord* record)
{
    auto* p = static_cast<CVideoPlayer*>(record->userData);
    Decoding d;
    PlatformMediaOutput out;
    while (RunCommands(p, &d)) {
        if (!WantsItem(p, d)) {
            CheckEnd(p, &d);
            Thread_Sleep(2);
            continue;
        }
        switch (PlatformMedia_Next(p->media, &out)) {
        case MEDIA_ITEM_VIDEO:
            HandleVideo(p, &d, out);
            break;
        case MEDIA_ITEM_AUDIO:
            HandleAudio(p, &d, out);
            break;
        case MEDIA_ITEM_END:
            d.toEnd = true;
            if (d.haveCandidate) // a start past the last frame shows the last frame
                PushFrame(p, std::move(d.candidate));
            d.haveCandidate = d.skipping = false;
            continue;
        case MEDIA_ITEM_ERROR:
            Fail(p, &d, out.error);
            continue;
        }
        d.decodedUs = std::max(d.decodedUs, out.timeUs);
    }
    p->state = VIDEO_SESSION_CLOSED;
}

// --- the mixer side (main thread) ----------------------------------------------------------------

void DropSourceBuffers(CVideoPlayer* p, bool all)
{
    if (all)
        alSourceStop(p->source);
    ALint processed = 0;
    alGetSourcei(p->source, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return;
    std::vector<ALuint> ids(size_t(processed), 0);
    alSourceUnqueueBuffers(p->source, processed, ids.data());
    alDeleteBuffers(processed, ids.data());
}

void FreeSource(CVideoPlayer* p)
{
    if (!p->hasSource)
        return;
    DropSourceBuffers(p, true);
    alDeleteSources(1, &p->source);
    p->hasSource = false;
}

// Hands the decoded audio to the mixing library and keeps its source in
// step with the player: playing while the video plays, paused while it is
// paused, emptied when the video starts at another position. Without an
// audio device the samples are dropped.
void FeedAudio(CVideoPlayer* p)
{
    std::deque<AudioBlock> blocks;
    int32_t generation;
    {
        NamedLockGuard hold(VideoLock());
        blocks.swap(p->audio);
        generation = p->generation;
    }
    if (!p->info.hasAudio || alcGetCurrentContext() == nullptr)
        return;
    if (!p->hasSource) {
        alGetError();
        alGenSources(1, &p->source);
        if (alGetError() != AL_NO_ERROR)
            return;
        p->hasSource = true;
        p->sourceGeneration = generation;
        alSourcef(p->source, AL_GAIN, float(p->appliedVolume >= 0 ? p->appliedVolume : 1.0));
    }
    DropSourceBuffers(p, p->sourceGeneration != generation);
    p->sourceGeneration = generation;
    for (AudioBlock& b : blocks) {
        if (b.generation != generation || b.samples.empty())
            continue;
        const size_t bytes = b.samples.size() * sizeof(float);
        void* data = Memory_Alloc(bytes, MEM_HERE, false);
        std::memcpy(data, b.samples.data(), bytes);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, data, ALsizei(bytes), p->info.audioRate);
        BufferSetOwnsData(buffer);
        alSourceQueueBuffers(p->source, 1, &buffer);
    }
    ALint playing = 0, queued = 0;
    alGetSourcei(p->source, AL_SOURCE_STATE, &playing);
    alGetSourcei(p->source, AL_BUFFERS_QUEUED, &queued);
    if (p->state == VIDEO_PLAYING && playing != AL_PLAYING && queued > 0)
        alSourcePlay(p->source);
    else if (p->state != VIDEO_PLAYING && playing == AL_PLAYING)
        alSourcePause(p->source);
}

// The stream-volume service: present once the audio has a source.
bool ApplyVolume(CVideoPlayer* p, double volume)
{
    if (!p->session || !p->hasSource)
        return false;
    p->appliedVolume = volume;
    alSourcef(p->source, AL_GAIN, float(volume));
    return true;
}

// --- opening and closing ---------------------------------------------------------------------------

// Shuts the session down: the thread has ended or is ended here.
void ReleaseSession(CVideoPlayer* p)
{
    if (p->thread.running || p->thread.handle.joinable()) {
        SendCommand(p, COMMAND_CLOSE);
        Thread_Wait(&p->thread);
    }
    PlatformMedia_Close(p->media);
    p->media = nullptr;
    p->session = false;
    FreeSource(p);
    NamedLockGuard hold(VideoLock());
    p->commands.clear();
    p->frames.clear();
    p->audio.clear();
    std::vector<uint8_t>().swap(p->frameBuffer);
    p->frameByteSize = 0;
    p->clockRunning = false;
}

bool CreateSession(CVideoPlayer* p, const std::string& path)
{
    FILE* file = path.empty() ? nullptr : LoadSave_fopen(path.c_str(), "rb");
    if (file == nullptr) {
        DebugLogConsole.Output("Video could not be opened: no readable file\n");
        return false;
    }
    std::string why;
    PlatformMediaInfo info;
    p->media = PlatformMedia_Open(file, &info, &why);
    if (p->media == nullptr) {
        DebugLogConsole.Output("Video could not be opened: %s\n", why.c_str());
        return false;
    }
    p->info = info;
    p->session = true;
    p->duration = uint64_t(info.durationUs) * 10;
    p->capabilities = info.seekable ? kCapabilitySeek : 0;
    if (info.hasVideo) {
        p->frameWidth = info.width;
        p->frameHeight = info.height;
        p->stride = ((info.width + 1) & ~1) * 2;
    }
    {
        NamedLockGuard hold(VideoLock());
        ClockSet(p, 0, false);
        p->commands.push_back({COMMAND_START, kNoPosition});
    }
    p->state = VIDEO_OPENING; // before the thread, which moves it on
    if (!Thread_Start(&p->thread, VideoThread, p, "Video player", THREAD_PRIORITY_NORMAL)) {
        DebugLogConsole.Output("Video could not be opened: no thread\n");
        ReleaseSession(p);
        return false;
    }
    return true;
}

using builtin_shorthand::Number;

bool HasSession() { return g_VideoPlayer != nullptr && g_VideoPlayer->session; }

// --- the built-ins --------------------------------------------------------------------------------

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, 0);
    const char* name = RValue_GetStringArg(args, 0);
    // Only files the sandbox lets the game read are played: the name never
    // reaches the media layer as an address of its own.
    const std::string path = name != nullptr && LoadSave_BundleFileExists(name) ? LoadSave_BundlePath(name) : "";
    if (g_VideoPlayer == nullptr)
        g_VideoPlayer = new CVideoPlayer();
    else if (g_VideoPlayer->state != VIDEO_CLOSED && g_VideoPlayer->state != VIDEO_CREATED) {
        DebugLogConsole.Output("Please close video player before attempting to play a new one\n");
        return;
    }
    CVideoPlayer* p = g_VideoPlayer;
    p->appliedVolume = -1.0;
    p->requestedVolume = 1.0;
    if (!CreateSession(p, path)) {
        DebugLogConsole.Output("Video player being freed\n");
        delete p;
        g_VideoPlayer = nullptr;
    }
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Number(result, 0);
    // A video already closing is left to finish (asked again it would wait
    // for a thread that has ended).
    if (HasSession())
        SetStateUnlessClosing(g_VideoPlayer, VIDEO_CLOSE_REQUESTED);
}

void FreeDrawState()
{
    if (g_VideoDraw.surface >= 0 && Surface_Exists(g_VideoDraw.surface))
        Surface_Free(g_VideoDraw.surface, false);
    if (g_VideoDraw.buffer >= 0)
        Buffer_Delete(g_VideoDraw.buffer);
    g_VideoDraw = VideoDrawState{};
}

void DrawResult(RValue& result, double status, double surface)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * 3, MEM_HERE, true));
    array->length = 3;
    RValue_FromReal(&array->items[0], status);
    RValue_FromReal(&array->items[1], surface);
    RValue_FromReal(&array->items[2], -1);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
}

// A surface of the size without a depth buffer and a fixed buffer of its bytes.
void MakeDrawTargets(int32_t width, int32_t height)
{
    const bool depth = g_SurfaceDepthDisable;
    g_SurfaceDepthDisable = true;
    g_VideoDraw.surface = Surface_Create(width, height, -1, SURFACE_RGBA8UNORM);
    g_SurfaceDepthDisable = depth;
    g_VideoDraw.buffer = Buffer_Create(width * height * 4, BUFFER_FIXED, 1);
}

void F_VideoDraw(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CVideoPlayer* p = g_VideoPlayer;
    if (p == nullptr || p->state == VIDEO_CLOSED) {
        FreeDrawState();
        DrawResult(result, -1, -1);
        return;
    }
    if (!Surface_Exists(g_VideoDraw.surface)) {
        g_VideoDraw.width = g_VideoDraw.height = 1;
        g_VideoDraw.surface = Surface_Create(1, 1, -1, SURFACE_RGBA8UNORM);
        DebugLogConsole.Output("Surface Created!!! %d", g_VideoDraw.surface);
        if (g_VideoDraw.buffer >= 0)
            Buffer_Delete(g_VideoDraw.buffer);
        g_VideoDraw.buffer = Buffer_Create(4, BUFFER_FIXED, 1);
        DebugLogConsole.Output("CreateBuffer!!! %d", g_VideoDraw.buffer);
    }
    if (p->frameWidth != 0 && p->frameHeight != 0 &&
        (p->frameWidth != g_VideoDraw.width || p->frameHeight != g_VideoDraw.height)) {
        g_VideoDraw.width = p->frameWidth;
        g_VideoDraw.height = p->frameHeight;
        if (Surface_Exists(g_VideoDraw.surface)) {
            Surface_Free(g_VideoDraw.surface, false);
            DebugLogConsole.Output("Surface Free");
        }
        if (g_VideoDraw.buffer >= 0) {
            Buffer_Delete(g_VideoDraw.buffer);
            DebugLogConsole.Output("Buffer delete");
        }
        MakeDrawTargets(p->frameWidth, p->frameHeight);
        DebugLogConsole.Output("Surface Created!!! %d; W: %d H: %d\n", g_VideoDraw.surface, p->frameWidth,
                               p->frameHeight);
        DebugLogConsole.Output("CreateBuffer!!! %d; size: %d\n", g_VideoDraw.buffer,
                               p->frameWidth * p->frameHeight * 4);
    }
    Buffer_Standard* buffer = Buffer_Get(g_VideoDraw.buffer);
    if (buffer == nullptr || !Surface_Exists(g_VideoDraw.surface) ||
        !Video_CopyFrame(buffer->data, g_VideoDraw.width, g_VideoDraw.height)) {
        DrawResult(result, -1, -1);
        return;
    }
    buffer->SetSurface(g_VideoDraw.surface, 0);
    DrawResult(result, 0, g_VideoDraw.surface);
}

void F_VideoPause(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Number(result, 0);
    if (HasSession())
        SendCommand(g_VideoPlayer, COMMAND_PAUSE);
}

void F_VideoResume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Number(result, 0);
    if (HasSession())
        SendCommand(g_VideoPlayer, COMMAND_START);
}

void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, 0);
    if (g_VideoPlayer != nullptr)
        g_VideoPlayer->looping = RValue_GetReal(&args[0]) > 0.5;
}

void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Number(result, g_VideoPlayer != nullptr && g_VideoPlayer->looping ? 1 : 0);
}

void F_VideoSeekTo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, 0);
    if (!HasSession())
        return;
    if ((g_VideoPlayer->capabilities & kCapabilitySeek) == 0) {
        DebugLogConsole.Output("Error seeking video (No capability)\n");
        return;
    }
    const double ms = RValue_GetReal(&args[0]);
    // 100-nanosecond units as an unsigned count: a negative time starts at 0.
    const uint64_t units = ms > 0 && ms < 9.2e14 ? uint64_t(ms * 10000.0) : 0;
    SendCommand(g_VideoPlayer, COMMAND_START, int64_t(units / 10));
}

void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, 0);
    CVideoPlayer* p = g_VideoPlayer;
    const double volume = RValue_GetReal(&args[0]);
    if (p == nullptr || volume == p->appliedVolume)
        return;
    p->requestedVolume = volume;
    ApplyVolume(p, volume);
}

void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The channels' volume as set: the source's own reading lags behind its ramp.
    const CVideoPlayer* p = g_VideoPlayer;
    Number(result, HasSession() && p->hasSource && p->appliedVolume >= 0 ? double(float(p->appliedVolume)) : 1.0);
}

void F_VideoGetDuration(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Number(result, g_VideoPlayer != nullptr ? double(g_VideoPlayer->duration / 10000) : 0);
}

void F_VideoGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    double ms = 0;
    if (HasSession()) {
        NamedLockGuard hold(VideoLock());
        ms = double(ClockUs(g_VideoPlayer) / 1000);
    }
    Number(result, ms);
}

void F_VideoGetStatus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int32_t state = g_VideoPlayer != nullptr ? g_VideoPlayer->state.load() : VIDEO_CREATED;
    Number(result, state == VIDEO_OPENING ? 1 : state == VIDEO_PLAYING ? 2 : state == VIDEO_PAUSED ? 3 : 0);
}

void F_VideoGetFormat(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, 0); }

} // namespace

void Video_ConvertYUY2(const uint8_t* sample, size_t bytes, int32_t width, int32_t height, int32_t stride,
                       uint8_t* rgba)
{
    const auto clamp = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    for (int32_t row = 0; row < height; ++row) {
        const size_t start = size_t(row) * size_t(stride);
        uint8_t* out = rgba + size_t(row) * size_t(width) * 4;
        for (int32_t pair = 0; pair < width / 2; ++pair) {
            const size_t at = start + size_t(pair) * 4;
            if (at + 4 > bytes)
                return;
            const int d = sample[at + 1] - 128, e = sample[at + 3] - 128;
            for (int half = 0; half < 2; ++half) {
                const int c = sample[at + size_t(half) * 2] - 16;
                out[0] = clamp((298 * c + 409 * e + 128) >> 8);
                out[1] = clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
                out[2] = clamp((298 * c + 516 * d + 128) >> 8);
                out[3] = 255;
                out += 4;
            }
        }
    }
}

bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height)
{
    CVideoPlayer* p = g_VideoPlayer;
    if (p == nullptr || !p->session)
        return false;
    NamedLockGuard hold(VideoLock());
    PresentDueFrames(p);
    const size_t n = std::min(size_t(width) * size_t(height) * 4, p->frameByteSize);
    if (n != 0)
        std::memcpy(destination, p->frameBuffer.data(), n);
    return true;
}

void Video_Update()
{
    CVideoPlayer* p = g_VideoPlayer;
    if (p == nullptr)
        return;
    if (p->requestedVolume != p->appliedVolume)
        ApplyVolume(p, p->requestedVolume);
    if (p->session) {
        {
            NamedLockGuard hold(VideoLock());
            PresentDueFrames(p);
        }
        FeedAudio(p);
    }
    if (p->state == VIDEO_CLOSE_REQUESTED && p->session) {
        p->state = VIDEO_CLOSING;
        SendCommand(p, COMMAND_CLOSE);
    }
    if (p->state == VIDEO_SESSION_CLOSED) {
        p->state = VIDEO_CLOSED;
        ReleaseSession(p);
        PostVideoEvent("video_end");
    }
}

void Video_Shutdown()
{
    if (g_VideoPlayer != nullptr) {
        ReleaseSession(g_VideoPlayer);
        delete g_VideoPlayer;
        g_VideoPlayer = nullptr;
    }
    FreeDrawState();
}

void Video_InstallHooks() { g_FrameHooks.videoUpdate = Video_Update; }

void Video_RegisterFunctions()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"video_open", F_VideoOpen, 1},
        {"video_close", F_VideoClose, 0},
        {"video_draw", F_VideoDraw, 0},
        {"video_set_volume", F_VideoSetVolume, 1},
        {"video_pause", F_VideoPause, 0},
        {"video_resume", F_VideoResume, 0},
        {"video_enable_loop", F_VideoEnableLoop, 1},
        {"video_seek_to", F_VideoSeekTo, 1},
        {"video_get_duration", F_VideoGetDuration, 0},
        {"video_get_position", F_VideoGetPosition, 0},
        {"video_get_status", F_VideoGetStatus, 0},
        {"video_get_format", F_VideoGetFormat, 0},
        {"video_is_looping", F_VideoIsLooping, 0},
        {"video_get_volume", F_VideoGetVolume, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}
