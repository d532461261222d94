#include "audio/ogg.h"

#include "audio/audio_main.h"
#include "audio/sound.h"
#include "core/clock.h"
#include "data/sandbox.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

COggAudio g_OggAudio;
bool g_OggPollingMode = false;

namespace {

struct OggErrorRow {
    int code;
    const char* text;
};
constexpr OggErrorRow kOggErrors[] = {
    {-1, "The call returned a 'false' status."},
    {-3, "There was an interruption in the data (one of: garbage between pages, loss of sync followed by recapture, "
         "or a corrupt page)"},
    {-128, "A read from media returned an error."},
    {-129, "Internal logic fault; indicates a bug or heap/stack corruption."},
    {-130, "The bitstream makes use of a feature not implemented in this library version."},
    {-131, "Invalid argument value."},
    {-132, "Bitstream/page/packet is not Vorbis data."},
    {-133, "Invalid Vorbis bitstream header."},
    {-134, "Vorbis version mismatch."},
    {-135, "Packet data submitted to vorbis_synthesis is not audio data."},
    {-136, "Invalid packet submitted to vorbis_synthesis."},
    {-137, "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt."},
    {-138, "Bitstream is not seekable."},
};

// Holds a thread's "OggMutex" (none: nothing to hold).
class OggHold {
public:
    explicit OggHold(SOggThread* thread) : thread_(thread)
    {
        if (thread_ != nullptr)
            NamedLock_Enter(&thread_->lock);
    }
    ~OggHold()
    {
        if (thread_ != nullptr)
            NamedLock_Leave(&thread_->lock);
    }
    OggHold(const OggHold&) = delete;
    OggHold& operator=(const OggHold&) = delete;

private:
    SOggThread* thread_;
};

// --- reading compressed data from memory ---------------------------------------------------
size_t MemoryRead(void* destination, size_t size, size_t count, void* source)
{
    auto* channel = static_cast<SOggChannel*>(source);
    const cAudio_Sound* sound = channel->currentSound;
    const size_t left = sound->compressedSize - std::min(channel->memoryPosition, sound->compressedSize);
    const size_t n = std::min(size * count, left);
    std::memcpy(destination, sound->compressedData + channel->memoryPosition, n);
    channel->memoryPosition += uint32_t(n);
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int origin)
{
    auto* channel = static_cast<SOggChannel*>(source);
    const int64_t size = channel->currentSound->compressedSize;
    int64_t to;
    switch (origin) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = int64_t(channel->memoryPosition) + offset; break;
    case SEEK_END: to = size - offset; break; // the decoder asks for the end with offset 0 only
    default: return -1;
    }
    if (to < 0) // before the data: refused, the position stays
        return -1;
    if (to > size) {
        channel->memoryPosition = uint32_t(size);
        return -1;
    }
    channel->memoryPosition = uint32_t(to);
    return 0;
}

long MemoryTell(void* source)
{
    return long(static_cast<SOggChannel*>(source)->memoryPosition);
}

int MemoryClose(void*)
{
    return 0;
}

void EndDecoder(SOggChannel* channel)
{
    if (channel->decoderOpen)
        ov_clear(&channel->decoder);
    channel->decoderOpen = false;
    channel->info = nullptr;
}

// Stops the source and takes every queued buffer off it, with their markers.
void EmptySource(SOggChannel* channel, SOggThread* thread)
{
    alSourceStop(ALuint(channel->source));
    ALint queued = 0;
    alGetSourcei(ALuint(channel->source), AL_BUFFERS_QUEUED, &queued);
    OggHold hold(thread);
    for (ALint i = 0; i < queued; ++i) {
        ALuint id = 0;
        alSourceUnqueueBuffers(ALuint(channel->source), 1, &id);
    }
    channel->markers.clear();
}

// Fills both buffers from the decoder's position, queues the first and the
// second when it got data, then plays. A stream with nothing left closes the
// channel and frees it: false.
bool FillAndPlay(SOggChannel* channel, SOggThread* thread)
{
    channel->currentHalf = 0;
    const bool looping = channel->state == OGG_LOOPING;
    if (channel->Fill(thread, channel->buffers[0], looping) == 0) {
        channel->Close(thread);
        OggHold hold(thread);
        channel->inUse = false;
        return false;
    }
    const uint32_t secondBytes = channel->Fill(thread, channel->buffers[1], looping);
    alSourceQueueBuffers(ALuint(channel->source), secondBytes > 0 ? 2 : 1, channel->buffers);
    SetContextListenerMask(channel->pendingListenerMask);
    alSourcePlay(ALuint(channel->source));
    return true;
}

int32_t MillisecondsFrom(float seconds)
{
    const float ms = seconds * 1000.0f;
    if (!(ms > -2147483648.0f))
        return ms != ms ? 0 : INT32_MIN;
    return ms >= 2147483647.0f ? INT32_MAX : int32_t(ms);
}

void ThreadMain(ThreadRecord* record)
{
    Ogg_PassLoop([](void* thread) { return static_cast<SOggThread*>(thread)->ServicePass(); }, record->userData);
}

} // namespace

void Ogg_PassLoop(bool (*pass)(void*), void* user)
{
    for (;;) {
        const int64_t t0 = Timing_Time();
        if (pass(user))
            return;
        const int64_t rest = 16 - (Timing_Time() - t0) / 1000;
        if (rest > 0)
            Thread_Sleep(uint32_t(rest));
    }
}

const char* Ogg_ErrorText(int code)
{
    for (const OggErrorRow& row : kOggErrors)
        if (row.code == code)
            return row.text;
    return "Unknown return/error code.";
}

// --- SOggChannel ------------------------------------------------------------------------------
SOggChannel::~SOggChannel()
{
    EndDecoder(this);
    if (buffersGenerated)
        alDeleteBuffers(2, buffers);
    Memory_Free(pcm);
}

void SOggChannel::Init(int32_t sourceId, int32_t slot)
{
    source = sourceId;
    voiceSlot = slot;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersGenerated = true;
    pcm = static_cast<uint8_t*>(Memory_Alloc(2 * kOggHalfBytes, MEM_HERE, true));
}

uint32_t SOggChannel::Fill(SOggThread* thread, ALuint buffer, bool looping)
{
    const int channels = info != nullptr && info->channels > 0 ? info->channels : 1;
    const uint32_t f = 2 * uint32_t(channels);
    const uint32_t F = kOggHalfBytes / f;
    uint8_t* destination = pcm + size_t(currentHalf) * kOggHalfBytes;
    int64_t L0, L1, storedEnd;
    {
        OggHold hold(thread);
        L0 = loopStart;
        storedEnd = loopEnd;
        L1 = loopEnd > 0 ? loopEnd : pcmTotal;
    }
    int64_t p = decodePosition;
    std::vector<OggMarker> list{{0, p}};
    uint32_t filled = 0;
    int emptyReads = 0; // two empty reads in a row: a loop that yields nothing
    while (filled < kOggHalfBytes) {
        const bool before = p < L1;
        const bool inLoop = L0 <= p && p < storedEnd;
        int64_t want = kOggHalfBytes - filled;
        if (inLoop && looping)
            want = std::min<int64_t>(F - filled / f, L1 - p) * f;
        int bitstream = 0;
        const long n = ov_read(&decoder, reinterpret_cast<char*>(destination + filled), int(want), &bitstream);
        if (n > 0) {
            emptyReads = 0;
            filled += uint32_t(n);
            p = ov_pcm_tell(&decoder);
            if (p >= L1 && before && looping) {
                const int r = ov_pcm_seek(&decoder, L0);
                p = ov_pcm_tell(&decoder);
                list.push_back({filled / f, p});
                if (r != 0) {
                    thread->AddError("ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorText(r));
                    break;
                }
            }
        } else if (n < 0) {
            thread->AddError("ov_read returned %d -> %s\n", int(n), Ogg_ErrorText(int(n)));
            currentHalf ^= 1;
            return 0;
        } else {
            if (!(looping && inLoop) || ++emptyReads > 1)
                break;
            const int r = ov_pcm_seek(&decoder, L0);
            p = ov_pcm_tell(&decoder);
            list.push_back({filled / f, p});
            if (r != 0) {
                thread->AddError("ov_raw_seek returned %d -> %s\n", r, Ogg_ErrorText(r));
                break;
            }
        }
    }
    if (filled > 0) {
        OggHold hold(thread);
        alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, destination, ALsizei(filled),
                     info != nullptr ? ALsizei(info->rate) : 0);
        decodePosition = ov_pcm_tell(&decoder);
        markers.push_back(std::move(list));
    }
    currentHalf ^= 1;
    return filled;
}

void SOggChannel::Start(SOggThread* thread)
{
    state = loop ? OGG_LOOPING : OGG_PLAYING;
    info = ov_info(&decoder, -1);
    buffersConsumed = 0;
    alGetError();
    alSourcei(ALuint(source), AL_BUFFER, 0);
    if (const ALenum e = alGetError())
        thread->AddError("AL Error %x detaching buffer", unsigned(e));
    alSourcei(ALuint(source), AL_LOOPING, 0);
    if (const ALenum e = alGetError())
        thread->AddError("AL Error %x set looping to false", unsigned(e));
    if (startOffset > 0) {
        const int64_t total = ov_time_total(&decoder, -1);
        startOffset = int32_t(std::min<int64_t>(startOffset, total));
        if (startOffset < total)
            ov_time_seek(&decoder, startOffset);
        else // at the end; a byte seek to the end leaves this decoder at the start
            ov_pcm_seek(&decoder, ov_pcm_total(&decoder, -1));
    }
    decodePosition = ov_pcm_tell(&decoder);
    pcmTotal = ov_pcm_total(&decoder, -1);
    {
        OggHold hold(thread);
        const CNoise* v = currentVoice;
        const bool takes = v != nullptr && v->active && v->stopCounter == 0 && v->sourceSlot >= 0;
        SetLoopStart(takes ? v->loopStart : 0.0);
        SetLoopEnd(takes ? v->loopEnd : 0.0);
    }
    FillAndPlay(this, thread);
}

void SOggChannel::Seek(SOggThread* thread)
{
    const int32_t ms = pendingStartOffset;
    ALint sourceState = 0;
    alGetSourcei(ALuint(source), AL_SOURCE_STATE, &sourceState);
    const bool wasPaused = sourceState == AL_PAUSED;
    EmptySource(this, thread);
    buffersConsumed = 0;
    ov_time_seek(&decoder, ms);
    decodePosition = ov_pcm_tell(&decoder);
    if (!FillAndPlay(this, thread))
        return;
    alSourcef(ALuint(source), AL_SAMPLE_OFFSET, 0.0f);
    if (wasPaused)
        alSourcePause(ALuint(source));
}

void SOggChannel::Service(SOggThread* thread, bool looping)
{
    ALint processed = 0;
    alGetSourcei(ALuint(source), AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint id = 0;
        {
            OggHold hold(thread);
            alSourceUnqueueBuffers(ALuint(source), 1, &id);
            if (!markers.empty())
                markers.pop_front();
            ++buffersConsumed;
        }
        if (id == 0)
            break;
        if (Fill(thread, id, looping) > 0)
            alSourceQueueBuffers(ALuint(source), 1, &id);
        else
            state = OGG_FINISHED;
    }
    ALint sourceState = 0;
    alGetSourcei(ALuint(source), AL_SOURCE_STATE, &sourceState);
    if (sourceState != AL_STOPPED)
        return;
    if (state == OGG_FINISHED) {
        Close(thread);
        OggHold hold(thread);
        inUse = false;
        if (CNoise* v = currentVoice) {
            v->active = false;
            if (v->emitter != nullptr)
                v->emitter->RemoveVoice(v);
        }
        return;
    }
    // The source ran dry before the decoder: play on.
    SetContextListenerMask(pendingListenerMask);
    alSourcePlay(ALuint(source));
}

void SOggChannel::Close(SOggThread* thread)
{
    if (state == OGG_CLOSED)
        return;
    if (source >= 0)
        EmptySource(this, thread);
    EndDecoder(this);
    state = OGG_CLOSED;
    buffersConsumed = 0;
}

void SOggChannel::SetLoopEnd(double seconds)
{
    if (info == nullptr || info->rate <= 0)
        return;
    const double frames = std::floor(double(info->rate) * seconds);
    int64_t e = frames > 0 && frames < 9.2e18 ? int64_t(frames) : 0;
    if (e == 0)
        e = pcmTotal;
    loopEnd = std::min(pcmTotal, std::max(e, std::min(pcmTotal, loopStart + 1)));
}

void SOggChannel::SetLoopStart(double seconds)
{
    if (info == nullptr || info->rate <= 0)
        return;
    const int64_t E = loopEnd > 0 ? loopEnd : pcmTotal;
    const double frames = std::floor(double(info->rate) * seconds);
    const int64_t s = frames > 0 && frames < 9.2e18 ? int64_t(frames) : 0;
    loopStart = std::min(E <= 1 ? 0 : E - 1, s);
}

void SOggChannel::SetLoop(bool flag)
{
    loop = flag;
    if (state == OGG_PLAYING || state == OGG_LOOPING)
        state = flag ? OGG_LOOPING : OGG_PLAYING;
}

// --- opening streams --------------------------------------------------------------------------
bool Ogg_OpenFile(const char* path, SOggChannel* channel, SOggThread* thread)
{
    FILE* file = LoadSave_fopen(path, "rb"); // a regular file: a pipe would stall the stream thread
    if (file == nullptr) {
        if (thread != nullptr)
            thread->AddError("Could not open Ogg file %s\n", path);
        return false;
    }
    const int r = ov_open(file, &channel->decoder, nullptr, 0);
    if (r != 0) {
        std::fclose(file);
        if (thread != nullptr)
            thread->AddError("ov_open returned %d -> %s\n", r, Ogg_ErrorText(r));
        return false;
    }
    channel->decoderOpen = true; // the decoder closes the file
    channel->state = OGG_OPENED;
    return true;
}

bool Ogg_OpenMemory(SOggChannel* channel, SOggThread* thread)
{
    channel->memoryPosition = 0;
    const ov_callbacks callbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};
    const int r = ov_open_callbacks(channel, &channel->decoder, nullptr, 0, callbacks);
    if (r != 0) {
        if (thread != nullptr)
            thread->AddError("ov_open_callbacks returned %d -> %s\n", r, Ogg_ErrorText(r));
        return false;
    }
    channel->decoderOpen = true;
    channel->state = OGG_OPENED;
    return true;
}

ALuint DecompressOgg(cAudio_Sound* sound)
{
    if (sound->compressedData == nullptr || sound->compressedSize == 0)
        return 0;
    DebugLogConsole.Output("Decoding ogg %s ...\n", sound->fileName.c_str());
    SOggChannel channel;
    channel.currentSound = sound;
    channel.memoryPosition = 0;
    const ov_callbacks callbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};
    const int r = ov_open_callbacks(&channel, &channel.decoder, nullptr, 0, callbacks);
    if (r != 0) {
        DebugLogConsole.Output("Error %d opening ogg stream for %s\n", r, sound->fileName.c_str());
        return 0;
    }
    channel.decoderOpen = true;
    const vorbis_info* info = ov_info(&channel.decoder, -1);
    if (info == nullptr || (info->channels != 1 && info->channels != 2) || info->rate <= 0) {
        DebugLogConsole.Output("Ogg %s: only mono or stereo streams are played\n", sound->fileName.c_str());
        return 0;
    }
    const int64_t total = ov_pcm_total(&channel.decoder, -1);
    const int64_t size = total * (info->channels == 1 ? 2 : 4);
    if (!(size > 0 && size <= INT32_MAX)) {
        DebugLogConsole.Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", int(size),
                               sound->fileName.c_str());
        return 0;
    }
    // The stream's stated length sizes nothing by itself: the block grows with
    // what really decodes, up to that length.
    int64_t capacity = std::min<int64_t>(size, 1 << 20);
    auto* block = static_cast<uint8_t*>(Memory_Alloc(size_t(capacity), MEM_HERE, false));
    int64_t read = 0;
    while (read < size) {
        if (read == capacity) {
            capacity = std::min<int64_t>(size, capacity * 2);
            block = static_cast<uint8_t*>(Memory_Realloc(block, size_t(capacity), __FILE__, __LINE__));
        }
        int bitstream = 0;
        const long n = ov_read(&channel.decoder, reinterpret_cast<char*>(block + read),
                               int(std::min<int64_t>(capacity - read, 1 << 20)), &bitstream);
        if (n < 0)
            DebugLogConsole.Output("ov_read error: %d\n", int(n));
        if (n <= 0)
            break;
        read += n;
    }
    if (read != size)
        DebugLogConsole.Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int(read), int(size));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, ALsizei(read),
                 ALsizei(info->rate));
    if (Audio_CheckError("DecompressOgg: alBufferData") != 0 || read == 0) {
        // The buffer never took the block: it is still ours to free.
        alDeleteBuffers(1, &buffer);
        Memory_Free(block);
        return 0;
    }
    return buffer;
}

// --- SOggThread -------------------------------------------------------------------------------
SOggThread::~SOggThread()
{
    Stop();
}

void SOggThread::AddError(const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    OggHold hold(this);
    const size_t used = std::strlen(errorText);
    std::snprintf(errorText + used, sizeof errorText - used, "%s", message); // what does not fit is dropped
    errorPending = true;
}

bool SOggThread::Prepare(int32_t t, int32_t channelCount, int32_t sourceCount)
{
    const int32_t n = channelCount / 4;
    if (n <= 0 || t + 4 * (n - 1) >= sourceCount)
        return false;
    for (int32_t c = 0; c < n; ++c) {
        auto* channel = new SOggChannel();
        const int64_t sourceId = Audio_SourceIdOfSlot(t + 4 * c);
        channel->Init(int32_t(sourceId), t + 4 * c);
        channels.push_back(channel);
    }
    errorPending = false;
    errorText[0] = '\0';
    stopRequest = false;
    threadIndex = t;
    commandSnapshot.assign(size_t(n), 0);
    NamedLock_Create(&lock, "OggMutex");
    started = true;
    return true;
}

bool SOggThread::Start(int32_t t, int32_t channelCount, int32_t sourceCount)
{
    if (!Prepare(t, channelCount, sourceCount))
        return false;
    // Under polling mode the main thread runs every thread's passes: a
    // thread of its own would run this one's passes a second time, at its
    // own moments.
    if (g_OggPollingMode)
        return true;
    running = true;
    if (!Thread_Start(&thread, ThreadMain, this, "OggThread", THREAD_PRIORITY_TIME_CRITICAL)) {
        running = false;
        DebugLogConsole.Output("Error %d creating ogg thread, swapping to main thread polling\n", thread.lastError);
        g_OggPollingMode = true;
    }
    return true;
}

void SOggThread::Stop()
{
    if (!started)
        return;
    {
        OggHold hold(this);
        stopRequest = true;
    }
    Thread_Wait(&thread);
    for (SOggChannel* channel : channels) { // closed by the last pass, unless the main thread polled
        channel->Close(this);
        delete channel;
    }
    channels.clear();
    commandSnapshot.clear();
    NamedLock_Destroy(&lock);
    started = false;
}

bool SOggThread::ServicePass()
{
    bool stop;
    {
        OggHold hold(this);
        stop = stopRequest;
        for (size_t c = 0; c < channels.size(); ++c) {
            SOggChannel* ch = channels[c];
            commandSnapshot[c] = ch->pendingCommand;
            ch->pendingCommand = 0;
            ch->currentSound = ch->pendingSound;
            ch->currentVoice = ch->pendingVoice;
            ch->pendingStartOffset = MillisecondsFrom(ch->pendingStartSeconds);
        }
    }
    if (stop) {
        OggHold hold(this);
        for (SOggChannel* ch : channels) {
            ch->Close(this);
            ch->inUse = false;
        }
        running = false;
        return true;
    }
    for (size_t c = 0; c < channels.size(); ++c) {
        SOggChannel* ch = channels[c];
        const uint8_t cmd = commandSnapshot[c];
        if (ch->state == OGG_OPENING)
            continue;
        if (ch->state == OGG_OPENED) {
            ch->Start(this);
            continue;
        }
        if (cmd == 0 && ch->state == OGG_CLOSED)
            continue;
        if ((cmd & OGG_CMD_PLAY) != 0 || cmd == OGG_CMD_STOP) {
            ch->Close(this);
            if (cmd == OGG_CMD_STOP) {
                OggHold hold(this);
                ch->inUse = false;
            }
        }
        if ((cmd & OGG_CMD_PLAY) != 0) {
            ch->state = OGG_OPENING;
            ch->loop = (cmd & OGG_CMD_LOOP) != 0;
            ch->startOffset = (cmd & OGG_CMD_POSITION) != 0 ? ch->pendingStartOffset : 0;
            const cAudio_Sound* sound = ch->currentSound;
            const bool opened = sound != nullptr && (sound->streamed ? sound->resolvedPath != nullptr &&
                                                                           Ogg_OpenFile(sound->resolvedPath, ch, this)
                                                                     : Ogg_OpenMemory(ch, this));
            if (opened) {
                ch->Start(this);
            } else { // the voice is released at the next update
                ch->state = OGG_CLOSED;
                OggHold hold(this);
                ch->inUse = false;
            }
        } else if ((cmd & OGG_CMD_POSITION) != 0 && ch->state != OGG_CLOSED) {
            ch->Seek(this);
        }
        if (ch->state != OGG_CLOSED)
            ch->Service(this, ch->state == OGG_LOOPING);
    }
    return false;
}

// --- COggAudio --------------------------------------------------------------------------------
COggAudio::~COggAudio()
{
    Shutdown();
}

void COggAudio::Setup(int32_t count, int32_t sources)
{
    threadCount = 4;
    sourceCount = sources;
    channelCount = sources - sources % threadCount;
    for (int32_t t = 0; t < threadCount; ++t)
        threads.push_back(new SOggThread());
}

void COggAudio::Shutdown()
{
    for (SOggThread* thread : threads) {
        thread->Stop();
        delete thread;
    }
    threads.clear();
    DestroySyncGroups();
}

SOggThread* COggAudio::GetChannelThread(int32_t slot, int32_t* channelIndex)
{
    if (slot < 0 || slot >= channelCount || threads.empty())
        return nullptr;
    SOggThread* thread = threads[size_t(slot % threadCount)];
    if (!thread->started && !thread->Start(slot % threadCount, channelCount, sourceCount))
        return nullptr;
    *channelIndex = slot / threadCount;
    return size_t(*channelIndex) < thread->channels.size() ? thread : nullptr;
}

SOggChannel* COggAudio::FindChannel(int32_t slot)
{
    if (slot < 0 || slot >= channelCount || threads.empty())
        return nullptr;
    SOggThread* thread = threads[size_t(slot % threadCount)];
    const size_t index = size_t(slot / threadCount);
    return thread->started && index < thread->channels.size() ? thread->channels[index] : nullptr;
}

double COggAudio::ChannelTrackPosition(int32_t slot, int32_t sampleRate)
{
    SOggChannel* channel = FindChannel(slot);
    if (channel == nullptr || sampleRate <= 0)
        return 0.0;
    std::deque<std::vector<OggMarker>> markers;
    ALint offset = 0, processed = 0;
    {
        OggHold hold(threads[size_t(slot % threadCount)]);
        markers = channel->markers;
        const ALuint source = ALuint(channel->source);
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    }
    if (markers.empty())
        return 0.0;
    const std::vector<OggMarker>& list =
        size_t(processed) < markers.size() && processed >= 0 ? markers[size_t(processed)] : markers.back();
    OggMarker at{0, 0};
    for (const OggMarker& m : list)
        if (m.offset <= offset)
            at = m;
    return double(at.position + offset - at.offset) / double(sampleRate);
}

int32_t COggAudio::PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t group)
{
    if (sound->streamed && sound->resolvedPath == nullptr) {
        DebugLogConsole.Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                               sound->fileName.c_str());
        return -1;
    }
    if (group != -1)
        return PlayInSyncGroup(sound, group);
    const int32_t slot = voice->sourceSlot;
    int32_t result = 0;
    SOggThread* thread = GetChannelThread(slot, &result);
    if (thread == nullptr)
        return slot < 0 ? -1 : slot / threadCount;
    OggHold hold(thread);
    SOggChannel* ch = thread->channels[size_t(result)];
    const float offset = voice->GetStartOffset();
    ch->pendingCommand = uint8_t(OGG_CMD_PLAY | (offset > 0 ? OGG_CMD_POSITION : 0) | (voice->loop ? OGG_CMD_LOOP : 0));
    ch->pendingStartSeconds = offset;
    ch->pendingListenerMask = voice->listenerMask;
    ch->pendingSound = sound;
    ch->pendingVoice = voice;
    ch->inUse = true;
    ch->buffersConsumed = 0;
    BufferSetName(ch->buffers[0], sound->fileName.c_str());
    BufferSetName(ch->buffers[1], sound->fileName.c_str());
    return result;
}

namespace {

// Runs `change` on the slot's channel under its thread's lock; nothing for
// a slot whose thread cannot start.
template <typename Change> void WithChannel(COggAudio* audio, int32_t slot, Change&& change)
{
    int32_t index = 0;
    if (SOggThread* thread = audio->GetChannelThread(slot, &index)) {
        OggHold hold(thread);
        change(thread->channels[size_t(index)]);
    }
}

} // namespace

void COggAudio::StopChannel(int32_t slot)
{
    WithChannel(this, slot, [](SOggChannel* ch) { ch->pendingCommand = OGG_CMD_STOP; });
}

void COggAudio::PauseChannel(int32_t slot)
{
    int32_t index = 0;
    SOggThread* thread = GetChannelThread(slot, &index);
    if (thread == nullptr)
        return;
    SOggChannel* ch = thread->channels[size_t(index)];
    ALint state = 0;
    alGetSourcei(ALuint(ch->source), AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
        alSourcePause(ALuint(ch->source));
    } else if (state != AL_PAUSED) {
        OggHold hold(thread);
        if ((ch->pendingCommand & OGG_CMD_PLAY) != 0)
            ch->pendingCommand |= OGG_CMD_PAUSE_PENDING;
    }
}

void COggAudio::ResumeChannel(int32_t slot, const CNoise* voice)
{
    int32_t index = 0;
    SOggThread* thread = GetChannelThread(slot, &index);
    if (thread == nullptr)
        return;
    SOggChannel* ch = thread->channels[size_t(index)];
    ALint state = 0;
    alGetSourcei(ALuint(ch->source), AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        SetContextListenerMask(voice->listenerMask);
        alSourcePlay(ALuint(ch->source));
    } else if (state != AL_PLAYING) {
        OggHold hold(thread);
        if ((ch->pendingCommand & OGG_CMD_PLAY) != 0)
            ch->pendingCommand &= uint8_t(~OGG_CMD_PAUSE_PENDING);
    }
}

void COggAudio::SetChannelPosition(int32_t slot, float seconds)
{
    WithChannel(this, slot, [&](SOggChannel* ch) {
        ch->pendingStartSeconds = seconds;
        ch->pendingCommand |= OGG_CMD_POSITION;
    });
}

void COggAudio::SetChannelLoopStart(int32_t slot, double seconds)
{
    WithChannel(this, slot, [&](SOggChannel* ch) { ch->SetLoopStart(seconds); });
}

void COggAudio::SetChannelLoopEnd(int32_t slot, double seconds)
{
    WithChannel(this, slot, [&](SOggChannel* ch) { ch->SetLoopEnd(seconds); });
}

void COggAudio::SetChannelLoop(int32_t slot, bool flag)
{
    WithChannel(this, slot, [&](SOggChannel* ch) { ch->SetLoop(flag); });
}

void COggAudio::Update(CNoise* const* voices, int32_t voiceCount)
{
    for (SOggThread* thread : threads) {
        if (!thread->started)
            continue;
        {
            OggHold hold(thread);
            if (thread->errorPending) {
                DebugLogConsole.Output("Error (thread index %d): ", thread->threadIndex);
                DebugLogConsole.Output("%s", thread->errorText);
                thread->errorText[0] = '\0';
                thread->errorPending = false;
            }
            if (g_OggPollingMode) {
                const int64_t now = Timing_Time();
                if (now - thread->lastPollTime > 15000) {
                    thread->lastPollTime = now;
                    thread->ServicePass();
                }
            }
        }
        for (SOggChannel* ch : thread->channels) {
            if (ch->voiceSlot >= voiceCount)
                break;
            CNoise* voice = voices[ch->voiceSlot];
            bool inUse;
            {
                OggHold hold(thread);
                inUse = ch->inUse;
            }
            if (voice != nullptr && voice->active && voice->oggPlayed && !inUse)
                Voice_Release(voice);
        }
    }
    UpdateSyncGroups();
    DeleteDestroyedStreams();
}

void COggAudio::DeleteDestroyedStreams()
{
    for (int32_t slot = 0; slot < g_AudioStreams.Length(); ++slot) {
        const cAudio_Sound* sound = g_AudioStreams.Get(slot);
        if (sound == nullptr || !sound->destroyed)
            continue;
        bool used = false;
        for (SOggThread* thread : threads) {
            if (!thread->started)
                continue;
            OggHold hold(thread);
            for (const SOggChannel* ch : thread->channels)
                used = used || (ch->inUse && (ch->currentSound == sound || ch->pendingSound == sound));
        }
        for (int32_t id = 0; size_t(id) < syncGroups.size(); ++id)
            used = used || SyncGroupUses(id, sound);
        if (!used)
            g_AudioStreams.DeleteElement(slot);
    }
}

void COggAudio::ReadSoundInfo(cAudio_Sound* sound)
{
    if (sound->streamed && sound->resolvedPath == nullptr) {
        char path[1024];
        LoadSave_GetBundlePath(path, sizeof path, sound->fileName.c_str());
        if (!LoadSave_BundleFileExists(sound->fileName.c_str())) {
            DebugLogConsole.Output("can't find file for %s at %s\n", sound->fileName.c_str(), path);
            return;
        }
        sound->resolvedPath = String_Duplicate(path);
    }
    SOggChannel channel;
    channel.currentSound = sound;
    if (!(sound->streamed ? Ogg_OpenFile(sound->resolvedPath, &channel, nullptr) : Ogg_OpenMemory(&channel, nullptr)))
        return;
    const vorbis_info* info = ov_info(&channel.decoder, -1);
    const int64_t total = ov_pcm_total(&channel.decoder, -1);
    sound->length = total == -131 || info->rate <= 0 ? 0.0f : float(total) / float(info->rate);
    sound->sampleRate = int32_t(info->rate);
    sound->channels = info->channels;
    sound->totalSamples = total;
}
