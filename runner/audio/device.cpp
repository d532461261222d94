#include "audio/device.h"

#include "audio/mixer.h"
#include "core/clock.h"
#include "platform/audio_out.h"
#include "value/console.h"
#include "value/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// A speaker layout: the panned speakers in rising angle and the output order.
struct Speaker {
    int32_t channel;
    float degrees;
};
struct Layout {
    ALenum formats[3];
    int count;                      // panned speakers
    Speaker speakers[7];
    int channels;                   // N
    int32_t order[kMaxOutputChannels];
};
constexpr Layout kLayouts[] = {
    {{AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32}, 1, {{CHANNEL_FRONT_CENTRE, 0}}, 1,
     {CHANNEL_FRONT_CENTRE}},
    {{AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32}, 2,
     {{CHANNEL_FRONT_LEFT, -90}, {CHANNEL_FRONT_RIGHT, 90}}, 2, {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT}},
    {{AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32}, 4,
     {{CHANNEL_BACK_LEFT, -135}, {CHANNEL_FRONT_LEFT, -45}, {CHANNEL_FRONT_RIGHT, 45}, {CHANNEL_BACK_RIGHT, 135}}, 4,
     {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_BACK_LEFT, CHANNEL_BACK_RIGHT}},
    {{AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32}, 5,
     {{CHANNEL_BACK_LEFT, -110}, {CHANNEL_FRONT_LEFT, -30}, {CHANNEL_FRONT_CENTRE, 0}, {CHANNEL_FRONT_RIGHT, 30},
      {CHANNEL_BACK_RIGHT, 110}},
     6,
     {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_FRONT_CENTRE, CHANNEL_LOW_FREQUENCY, CHANNEL_BACK_LEFT,
      CHANNEL_BACK_RIGHT}},
    {{AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32}, 6,
     {{CHANNEL_SIDE_LEFT, -90}, {CHANNEL_FRONT_LEFT, -30}, {CHANNEL_FRONT_CENTRE, 0}, {CHANNEL_FRONT_RIGHT, 30},
      {CHANNEL_SIDE_RIGHT, 90}, {CHANNEL_BACK_CENTRE, 180}},
     7,
     {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_FRONT_CENTRE, CHANNEL_LOW_FREQUENCY, CHANNEL_BACK_CENTRE,
      CHANNEL_SIDE_LEFT, CHANNEL_SIDE_RIGHT}},
    {{AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32}, 7,
     {{CHANNEL_BACK_LEFT, -150}, {CHANNEL_SIDE_LEFT, -90}, {CHANNEL_FRONT_LEFT, -30}, {CHANNEL_FRONT_CENTRE, 0},
      {CHANNEL_FRONT_RIGHT, 30}, {CHANNEL_SIDE_RIGHT, 90}, {CHANNEL_BACK_RIGHT, 150}},
     8,
     {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_FRONT_CENTRE, CHANNEL_LOW_FREQUENCY, CHANNEL_BACK_LEFT,
      CHANNEL_BACK_RIGHT, CHANNEL_SIDE_LEFT, CHANNEL_SIDE_RIGHT}},
};

const Layout* FindLayout(ALenum format)
{
    for (const Layout& l : kLayouts)
        for (ALenum f : l.formats)
            if (f == format)
                return &l;
    return nullptr;
}

void ApplyOrder(ALCdevice_struct* device, const Layout& layout)
{
    device->panningChannels = layout.channels;
    std::copy(std::begin(layout.order), std::end(layout.order), device->channelOrder);
}

// The direction of panning-table row k, in radians (0 ahead, pi/2 right).
float RowAngle(int k)
{
    const int quarter = k / 128, i = k % 128;
    static constexpr float kBase[4] = {0.0f, kHalfPi, -kPi, -kHalfPi};
    return std::atan(float(i) / float(128 - i)) + kBase[quarter];
}

// The format codes by channel count for 8-bit, 16-bit and float samples;
// counts without a row take the mono code.
struct MixFormatRow {
    uint32_t channels;
    ALenum bits8, bits16, isFloat;
};
constexpr MixFormatRow kMixFormats[] = {
    {2, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32},
    {4, AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32},
    {6, AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32},
    {7, AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32},
    {8, AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32},
};
constexpr MixFormatRow kMonoFormats = {1, AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32};

void NullDeviceThread(ThreadRecord* record)
{
    auto* device = static_cast<ALCdevice_struct*>(record->userData);
    const uint32_t block = device->updateSize;
    const size_t bytes =
        size_t(FormatBytesPerSample(device->format)) * size_t(FormatChannelCount(device->format)) * block;
    device->mixBuffer = static_cast<uint8_t*>(Memory_Alloc(std::max<size_t>(bytes, 1), MEM_HERE, true));
    const int64_t frequency = device->frequency;
    // A block is due once (now - start) * frequency / 1,000,000 reaches it:
    // this many microseconds after start, rounded up.
    const int64_t period = frequency > 0 ? (int64_t(block) * 1000000 + frequency - 1) / frequency : -1;
    int64_t start = Timing_Time();
    while (!Thread_StopRequested(record)) {
        int64_t due = (Timing_Time() - start) * frequency / 1000000;
        if (due < int64_t(block)) {
            // Asleep until then rather than waking to look.
            if (period < 0)
                Thread_WaitStop(record, -1);
            else
                Timing_WaitUntil(start + period, record);
            continue;
        }
        for (; due >= int64_t(block) && !Thread_StopRequested(record); due -= block) {
            MixDeviceBuffer(device, device->mixBuffer, block, true);
            AdvancePlayingSources(device, block);
            start += int64_t(block) * 1000000 / frequency;
        }
    }
}

void WasapiPlaybackThread(ThreadRecord* record)
{
    auto* device = static_cast<ALCdevice_wasapi*>(record->userData);
    PlatformAudioStream* stream = device->stream;
    while (!Thread_StopRequested(record)) {
        // At most 2 s for the stream, in slices, so a stop request is seen soon.
        for (int waited = 0; waited < 2000 && !Thread_StopRequested(record); waited += 20)
            if (PlatformAudio_WaitEvent(stream, 20))
                break;
        if (Thread_StopRequested(record))
            return;
        uint32_t padding = 0;
        if (!PlatformAudio_GetPadding(stream, &padding))
            return;
        const uint32_t free = device->bufferFrames - std::min(padding, device->bufferFrames);
        if (free == 0)
            continue;
        uint8_t* memory = PlatformAudio_GetBuffer(stream, free);
        if (memory == nullptr)
            return;
        MixDeviceBuffer(device, memory, free, true);
        AdvancePlayingSources(device, free);
        if (!PlatformAudio_ReleaseBuffer(stream, free, false))
            return;
    }
}

bool g_AudioContextOpened = false;

} // namespace

// --- the base ------------------------------------------------------------------------------
ALCdevice_struct::ALCdevice_struct() = default;

ALCdevice_struct::~ALCdevice_struct()
{
    Memory_Free(mixBuffer);
}

void ALCdevice_struct::SetOutputChannelOrder()
{
    const Layout* layout = FindLayout(format);
    if (layout != nullptr && layout->channels > 2)
        ApplyOrder(this, *layout);
}

void ALCdevice_struct::EndThread()
{
    Thread_RequestStop(&thread);
    Thread_Wait(&thread);
}

ALCdevice_null::~ALCdevice_null()
{
    EndThread();
}

void ALCdevice_null::StartThread()
{
    Thread_Start(&thread, NullDeviceThread, this, "ALCdevice_null thread", THREAD_PRIORITY_NORMAL);
}

void ALCdevice_null::StopThread()
{
    Thread_RequestStop(&thread);
}

// --- the sound card's stream ---------------------------------------------------------------
ALenum Device_FormatFromMix(bool isFloat, uint32_t bitsPerSample, uint32_t channels)
{
    if (!isFloat && bitsPerSample != 16 && bitsPerSample != 8)
        return AL_FORMAT_STEREO_FLOAT32;
    const MixFormatRow* row = &kMonoFormats;
    for (const MixFormatRow& r : kMixFormats)
        if (r.channels == channels)
            row = &r;
    return isFloat ? row->isFloat : bitsPerSample == 16 ? row->bits16 : row->bits8;
}

ALCdevice_wasapi::~ALCdevice_wasapi()
{
    EndThread();
    PlatformAudio_Close(stream);
}

void ALCdevice_wasapi::Open(const char* name)
{
    PlatformAudioMixFormat mix;
    uint32_t frames = 0;
    stream = PlatformAudio_OpenRender(&mix, &frames);
    if (stream == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    bufferFrames = frames;
    // Pre-fill the stream with silence.
    uint32_t padding = 0;
    if (PlatformAudio_GetPadding(stream, &padding) && padding < bufferFrames)
        if (PlatformAudio_GetBuffer(stream, bufferFrames - padding) != nullptr)
            PlatformAudio_ReleaseBuffer(stream, bufferFrames - padding, true);
    frequency = mix.rate;
    panningChannels = mix.channels;
    format = Device_FormatFromMix(mix.isFloat, mix.bitsPerSample, mix.channels);
}

void ALCdevice_wasapi::Start()
{
    if (stream != nullptr)
        PlatformAudio_Start(stream);
}

void ALCdevice_wasapi::Stop()
{
    if (stream != nullptr)
        PlatformAudio_Stop(stream);
}

void ALCdevice_wasapi::StartThread()
{
    if (stream != nullptr)
        Thread_Start(&thread, WasapiPlaybackThread, this, "ALCdevice_wasapi playback",
                     THREAD_PRIORITY_TIME_CRITICAL);
}

void ALCdevice_wasapi::StopThread()
{
    Thread_RequestStop(&thread);
}

// --- layout, opening and closing -----------------------------------------------------------
void ConfigureDeviceChannelLayout(ALCdevice_struct* device)
{
    std::memset(device->panning, 0, sizeof device->panning);
    const Layout* layout = FindLayout(device->format);
    if (layout != nullptr) {
        const int s = layout->count;
        float a[7];
        for (int i = 0; i < s; ++i)
            a[i] = layout->speakers[i].degrees * kPi / 180.0f;
        for (int k = 0; k < kPanningRows; ++k) {
            float* gain = device->panning[k];
            if (s == 1) {
                gain[layout->speakers[0].channel] = 1.0f;
                continue;
            }
            const float c = RowAngle(k);
            int i = 0;
            while (i < s - 1 && !(a[i] <= c && c < a[i + 1]))
                ++i;
            if (i < s - 1) {
                const float t = (c - a[i]) * kHalfPi / (a[i + 1] - a[i]);
                gain[layout->speakers[i].channel] = std::cos(t);
                gain[layout->speakers[i + 1].channel] = std::sin(t);
            } else { // across the back, from the last speaker to the first
                const float wrapped = c < a[0] ? c + kTwoPi : c;
                const float t = (wrapped - a[s - 1]) * kHalfPi / (a[0] + kTwoPi - a[s - 1]);
                gain[layout->speakers[s - 1].channel] = std::cos(t);
                gain[layout->speakers[0].channel] = std::sin(t);
            }
        }
        if (layout->channels <= 2)
            ApplyOrder(device, *layout);
    }
    device->SetOutputChannelOrder();
}

ALCdevice_struct* OpenAudioOutputDevice()
{
    ALCdevice_struct* device = new ALCdevice_wasapi();
    device->Open("null");
    if (alGetError() == AL_NO_ERROR) {
        ConfigureDeviceChannelLayout(device);
        if (alGetError() == AL_NO_ERROR) {
            device->Start();
            if (alGetError() == AL_NO_ERROR) {
                device->StartThread();
                if (alGetError() == AL_NO_ERROR)
                    return device;
            }
        }
    }
    delete device;
    DebugLogConsole.Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    device = new ALCdevice_null();
    device->Open("null");
    ConfigureDeviceChannelLayout(device);
    device->Start();
    device->StartThread();
    return device;
}

bool OpenAudioContext()
{
    if (g_AudioContextOpened)
        return false;
    g_AudioContextOpened = true;
    ALCdevice_struct* device = OpenAudioOutputDevice();
    ALCcontext_struct* context = alcCreateContext(device);
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    return true;
}

void alcCloseDevice(ALCdevice_struct* device)
{
    if (device == nullptr)
        return;
    device->StopThread();
    device->Stop();
    delete device; // the destructor waits for the thread
}
