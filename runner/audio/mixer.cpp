#include "audio/mixer.h"

#include "audio/audio_bus.h"
#include "audio/audio_main.h"
#include "audio/device.h"
#include "audio/end_of_playback.h"
#include "audio/spatialise.h"
#include "core/clock.h"
#include "value/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

std::atomic<int64_t> g_LastMixTime{0};

namespace {

constexpr uint32_t kFractionOne = 16384; // 14-bit fraction of a frame
constexpr float kRampEpsilon = 1.1920929e-7f;
constexpr float kSilentGain = 0.001f;
constexpr float kCentreShare = 0.707f;

// The cursor step per output frame in 16.14 fixed point. Absurd rates are
// held to 2^30 so the sums below stay in range.
uint32_t CursorStep(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device)
{
    const float x = source->dopplerRatioInUse * source->pitch * float(buffer->frequency) / float(device->frequency) *
                    float(kFractionOne);
    if (!(x > 0.0f))
        return 0;
    return x >= 1073741824.0f ? 1u << 30 : uint32_t(x);
}

// The buffer after this one in the source's own queue.
const ALbuffer* QueueNext(const ALbuffer* buffer, const ALsource* source)
{
    return buffer->queuedOn == source ? buffer->queueNext : nullptr;
}

// --- sample readers and the mixing functions ------------------------------------------------
template <int Bytes> float ReadSample(const uint8_t* p);
template <> float ReadSample<1>(const uint8_t* p) { return float(int(p[0]) - 128) * 0.0078125f; }
template <> float ReadSample<2>(const uint8_t* p)
{
    return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * 0.000030517578f;
}
template <> float ReadSample<4>(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Moves pos past the ends of buffers along the queue; false when the data
// ran out, or the next buffer holds another format, which the next block mixes.
bool FollowQueue(const ALbuffer*& buffer, uint64_t& pos, const ALsource* source)
{
    while (pos >= buffer->frameCount) {
        const ALbuffer* next = QueueNext(buffer, source);
        if (next == nullptr || next->format != buffer->format || next->data == nullptr)
            return false;
        pos -= buffer->frameCount;
        buffer = next;
    }
    return true;
}

template <int Channels, int Bytes>
uint32_t MixFrames(float* out, uint32_t frames, const ALbuffer* buffer, const ALsource* source,
                   const ALCdevice_struct* device)
{
    constexpr uint32_t frameBytes = Channels * Bytes;
    const uint32_t step = CursorStep(source, buffer, device);
    const bool looping = source->looping;
    const ALbuffer* bf = buffer;
    uint64_t pos = source->cursor;
    uint32_t f = source->fraction;
    if (!FollowQueue(bf, pos, source)) // a cursor left at the end by an offset
        return 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // The neighbour: across the loop end, into the next buffer, or the last frame again.
        const uint8_t* cur = bf->data + pos * frameBytes;
        const uint8_t* next = cur;
        const uint64_t np = pos + 1;
        if (looping && pos < bf->loopEnd && np >= bf->loopEnd) {
            next = bf->data + (np - bf->loopEnd + bf->loopStart) * frameBytes;
        } else if (np < bf->frameCount) {
            next = cur + frameBytes;
        } else if (const ALbuffer* nb = QueueNext(bf, source);
                   nb != nullptr && nb->format == bf->format && nb->data != nullptr && np - bf->frameCount < nb->frameCount) {
            next = nb->data + (np - bf->frameCount) * frameBytes;
        }
        const float w = float(f) / float(kFractionOne);
        for (int c = 0; c < Channels; ++c)
            out[i * Channels + c] =
                ReadSample<Bytes>(cur + c * Bytes) * (1.0f - w) + ReadSample<Bytes>(next + c * Bytes) * w;

        const uint32_t v = f + step;
        f = v % kFractionOne;
        const uint64_t old = pos;
        pos += v / kFractionOne;
        const uint32_t loopLength = bf->loopEnd - bf->loopStart;
        if (looping && loopLength != 0 && old < bf->loopEnd && pos >= bf->loopEnd)
            pos = (pos - bf->loopEnd) % loopLength + bf->loopStart;
        else if (!FollowQueue(bf, pos, source))
            return i + 1; // the frame just written is the data's last: it counts
    }
    return frames;
}

// Indexed by channels - 1 and bytes per sample 1, 2, 4.
constexpr MixFunction kMixFunctions[2][3] = {
    {MixFrames<1, 1>, MixFrames<1, 2>, MixFrames<1, 4>}, // Mix_Mono8, Mix_Mono16, Mix_MonoFloat
    {MixFrames<2, 1>, MixFrames<2, 2>, MixFrames<2, 4>}, // Mix_Stereo8, Mix_Stereo16, Mix_StereoFloat
};

// --- stereo sources on wider devices ---------------------------------------------------------
struct UpmixRow {
    int deviceChannels;
    float left[kMaxOutputChannels];  // by channel id
    float right[kMaxOutputChannels];
};
//                         FL    FR    FC            LFE   BL    BR    BC            SL    SR
constexpr UpmixRow kUpmix[] = {
    {2, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {4, {1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0, 0}},
    {6, {1, 0, kCentreShare, 0, 1, 0, 0, 0, 0}, {0, 1, kCentreShare, 0, 0, 1, 0, 0, 0}},
    {7, {1, 0, kCentreShare, 0, 1, 0, kCentreShare, 0, 0}, {0, 1, kCentreShare, 0, 0, 1, kCentreShare, 0, 0}},
    {8, {1, 0, kCentreShare, 0, 1, 0, 0, 0.5f, 0}, {0, 1, kCentreShare, 0, 0, 1, 0, 0, 0.5f}},
};

void WriteOutput(void* out, const float* block, size_t samples, int bytesPerSample)
{
    if (bytesPerSample == 4) {
        std::memcpy(out, block, samples * sizeof(float));
        return;
    }
    if (bytesPerSample != 2)
        return;
    auto* dst = static_cast<int16_t*>(out);
    for (size_t i = 0; i < samples; ++i) {
        const float v = block[i] * 32768.0f;
        dst[i] = v >= 32767.0f ? int16_t(32767) : v > -32768.0f ? int16_t(v) : v <= -32768.0f ? int16_t(-32768) : 0;
    }
}

void WriteSilence(void* out, size_t samples, int bytesPerSample)
{
    if (bytesPerSample == 1)
        std::memset(out, 128, samples);
    else if (bytesPerSample == 2 || bytesPerSample == 4)
        std::memset(out, 0, samples * size_t(bytesPerSample));
}

} // namespace

MixFunction Mix_Select(int channels, int bytesPerSample)
{
    const int column = bytesPerSample == 1 ? 0 : bytesPerSample == 2 ? 1 : bytesPerSample == 4 ? 2 : -1;
    if (channels < 1 || channels > 2 || column < 0)
        return nullptr;
    return kMixFunctions[channels - 1][column];
}

float StereoUpmixGain(const ALCdevice_struct* device, int sourceChannels, int deviceChannels, int j, int k)
{
    if (sourceChannels == 1)
        return 1.0f;
    if (sourceChannels != 2 || k < 0 || k >= kMaxOutputChannels)
        return 0.0f;
    if (deviceChannels == 1)
        return kCentreShare;
    const int32_t c = device->channelOrder[k];
    if (c < 0 || c >= kMaxOutputChannels)
        return 0.0f;
    for (const UpmixRow& row : kUpmix)
        if (row.deviceChannels == deviceChannels)
            return j == 0 ? row.left[c] : row.right[c];
    return 0.0f;
}

void MixSourceIntoBus(const ALCdevice_struct* device, int sourceChannels, const float* in, int deviceChannels,
                      float* out, const float* first, const float* last, uint32_t rampLength, uint32_t d,
                      uint32_t frames)
{
    const size_t a = size_t(sourceChannels), b = size_t(deviceChannels);
    for (size_t j = 0; j < a; ++j)
        for (size_t k = 0; k < b; ++k) {
            // Each source channel ramps from its own share of the previous gain,
            // also where two channels meet in one output position.
            const float u = StereoUpmixGain(device, sourceChannels, deviceChannels, int(j), int(k));
            float g = u * first[k];
            const float goal = u * last[k];
            const float step = rampLength >= 1 ? (goal - g) / float(rampLength) : 0.0f;
            uint32_t r = 0;
            if (std::fabs(step) > kRampEpsilon) {
                r = std::min(frames, rampLength);
                for (uint32_t s = 0; s < r; ++s)
                    out[(d + s) * b + k] += (g + float(s) * step) * in[s * a + j];
                g = r == rampLength ? goal : g + float(r) * step;
            }
            if (std::fabs(g) > kSilentGain)
                for (uint32_t s = r; s < frames; ++s)
                    out[(d + s) * b + k] += g * in[s * a + j];
        }
}

void MixDeviceBuffer(ALCdevice_struct* device, void* out, uint32_t frames, bool panning)
{
    ALCcontext_struct* context = alcGetCurrentContext();
    const int C = FormatChannelCount(device->format), B = FormatBytesPerSample(device->format);
    AudioBusManager* buses = g_pAudioBusManager;
    AudioBus* main = buses != nullptr ? buses->MainBus() : nullptr;
    if (context == nullptr || main == nullptr) { // nothing to mix or sum through: the block is silent
        WriteSilence(out, size_t(frames) * size_t(C), B);
        return;
    }
    AudioBusManager::Lock();
    NamedLock_Enter(&context->lock);

    // The block's sources; the list keeps its storage from block to block.
    static thread_local std::vector<ALsource*> playing;
    playing.clear();
    int W = 0;
    for (ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
        const ALbuffer* bf = s->currentBuffer;
        if (s->state != AL_PLAYING || bf == nullptr || (s->listenerMask & device->listenerMask) == 0)
            continue;
        if (bf->data == nullptr || bf->frameCount == 0) // nothing to read; the advance ends it
            continue;
        playing.push_back(s);
        W = std::max(W, FormatChannelCount(bf->format));
    }
    buses->PrepareBuffers(W, C, frames);
    float* scratch = buses->Scratch().samples;
    const int64_t lastMix = g_LastMixTime.load(std::memory_order_relaxed);

    for (ALsource* s : playing) {
        const ALbuffer* bf = s->currentBuffer;
        if (s->bus == nullptr)
            s->bus = main;
        AudioBus* bus = s->bus;
        if (bus->work.columns != C || uint32_t(bus->work.rows) < frames) // a bus outside this block's set
            bus = main;
        float* target = bus->work.samples;
        uint32_t n = frames;
        s->framesInThisBlock = 0;
        if (s->cursor == 0 && lastMix > 0) { // started part-way into this block
            const int64_t h = (s->playTimeStamp - lastMix) * int64_t(bf->frequency) / 1000000;
            if (h >= 1 && h < int64_t(frames)) {
                n = frames - uint32_t(h);
                target += size_t(h) * size_t(C);
                s->framesInThisBlock = n;
            }
        }
        const bool started = s->justStarted;
        if (started) { // no ramp into the first block
            s->appliedGain = s->gain;
            Source_Spatialise(s, context, device, s->gain, &s->previousBlock, true);
            s->justStarted = false;
        }
        SourceBlockParams now;
        Source_Spatialise(s, context, device, s->gain, &now, true);

        const int channels = FormatChannelCount(bf->format), bytes = FormatBytesPerSample(bf->format);
        const MixFunction mix = Mix_Select(channels, bytes);
        if (mix == nullptr) {
            DebugLogConsole.Output("no mixing function for %d source channels %d source bytes\n", channels, bytes);
            continue;
        }
        s->dopplerRatioInUse = now.dopplerRatio;
        const uint32_t produced = mix(scratch, n, bf, s, device);
        MixSourceIntoBus(device, channels, scratch, C, target, panning ? s->previousBlock.gains : now.gains,
                         now.gains, started ? 0 : n, 0, std::min(produced, n));
        s->previousBlock = now;
        s->appliedGain = s->gain;
    }

    AudioBuffer& final = buses->Scratch();
    final.Resize(C, int32_t(frames));
    buses->Process(final.samples, C, frames);
    WriteOutput(out, final.samples, size_t(frames) * size_t(C), B);
    g_LastMixTime.store(Timing_Time(), std::memory_order_relaxed);
    AudioBusManager::Unlock();
    NamedLock_Leave(&context->lock);
}

void AdvancePlayingSources(ALCdevice_struct* device, uint32_t frames)
{
    ALCcontext_struct* context = alcGetCurrentContext();
    if (context == nullptr)
        return;
    static thread_local std::vector<uint32_t> finished;
    finished.clear();
    {
        NamedLockGuard hold(&context->lock);
        for (ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
            const ALbuffer* bf = s->currentBuffer;
            if (s->state != AL_PLAYING || bf == nullptr)
                continue;
            const uint32_t n = s->framesInThisBlock > 0 ? s->framesInThisBlock : frames;
            const uint64_t v = uint64_t(n) * CursorStep(s, bf, device) + s->fraction;
            const uint64_t adv = v / kFractionOne;
            uint64_t cursor = s->cursor + adv;
            s->fraction = uint32_t(v % kFractionOne);
            for (;;) {
                const bool crossed = cursor >= bf->loopEnd && cursor - adv < bf->loopEnd;
                const uint32_t loopLength = bf->loopEnd - bf->loopStart;
                if (s->looping && crossed && loopLength != 0) {
                    cursor = (cursor - bf->loopEnd) % loopLength + bf->loopStart;
                    continue;
                }
                if (cursor < bf->frameCount)
                    break;
                if (s->queueHead != nullptr) {
                    cursor -= bf->frameCount;
                    bf = QueueNext(bf, s);
                    s->currentBuffer = const_cast<ALbuffer*>(bf);
                    ++s->buffersProcessed;
                    if (bf != nullptr)
                        continue;
                }
                s->state = AL_STOPPED;
                cursor = 0;
                finished.push_back(s->id);
                break;
            }
            s->cursor = uint32_t(cursor);
        }
    }
    EndOfPlaybackManager::AddFinished(finished.data(), finished.size());
}

void DrawAudioDebug(const AudioDebugDraw& draw)
{
    ALCcontext_struct* context = alcGetCurrentContext();
    if (context == nullptr || draw.drawText == nullptr || draw.addQuad == nullptr || draw.textWidth == nullptr)
        return;
    constexpr uint32_t kShadow = 0x0FF00000, kWhite = 0xFFFFFFFF, kMarker = 0xFFFF0000;
    NamedLockGuard hold(&context->lock);
    const float L = draw.lineHeight;
    const float w3 = draw.textWidth("MMM", 3), w5 = draw.textWidth("MMMMM", 5), w8 = draw.textWidth("MMMMMMMM", 8);
    char text[64];
    auto print = [&](float x, float y, uint32_t shadow, uint32_t colour, const char* format, auto... args) {
        std::snprintf(text, sizeof text, format, args...);
        draw.drawText(x, y, shadow, colour, text);
    };
    draw.drawText(10, 100, kShadow, kWhite, "Audio Debug!");
    draw.drawText(10, 100 + L, kShadow, kWhite, "Active Sources");
    float y = 100 + 2 * L;
    for (const ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
        const uint32_t colour = s->state == AL_PLAYING  ? 0xFFFFFFFF
                                : s->state == AL_PAUSED ? 0xFF00FFFF
                                : s->state == AL_STOPPED ? 0xFF0000FF
                                                         : 0;
        if (colour == 0)
            continue;
        const bool named = Audio_VoiceIsActive(int32_t(s->id) - 1);
        const ALbuffer* current = s->currentBuffer;
        const float gain = std::clamp(s->appliedGain * 65536.0f, -2147483648.0f, 2147483520.0f);
        float x = 10;
        print(x, y, kShadow, colour, "%d", int(s->id));
        x = 10 + w3;
        print(x, y, kShadow, colour, "%d", named && current != nullptr ? int(current->id) : -1);
        x += w3;
        print(x, y, kShadow, colour, "%d", s->buffersProcessed);
        x += w3;
        print(x, y, kShadow, colour, "%d", s->buffersQueued);
        x += w3;
        print(x, y, kShadow, colour, "%d", std::isnan(gain) ? 0 : int(gain));
        x += w5;
        print(x, y, kShadow, colour, "%-10s",
              named && current != nullptr && current->name != nullptr ? current->name : "none");
        x += 2 * w8;
        print(x, y, kShadow, colour, "%08x", s->cursor);
        x += w8;
        for (const ALbuffer* b = s->queueHead; b != nullptr; b = b->queueNext) {
            draw.addQuad(x, y, 100, L, colour);
            print(x + 40, y, 0, kMarker, "%d", int(b->id));
            if (b == current && b->loopEnd != 0)
                draw.addQuad(x + float(s->cursor) * 100.0f / float(b->loopEnd), y, 1, L, kMarker);
            x += 105;
        }
        y += L;
    }
}
