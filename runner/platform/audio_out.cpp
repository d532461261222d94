#include "platform/audio_out.h"

#include <SDL.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

struct PlatformAudioStream {
    SDL_AudioDeviceID device = 0;
    uint32_t frameBytes = 0;
    uint32_t bufferFrames = 0; // the most frames kept queued
    uint32_t periodFrames = 0; // what the system pulls at a time
    uint32_t pending = 0;      // frames handed out by GetBuffer
    std::vector<uint8_t> staging;
};

namespace {

uint32_t Queued(const PlatformAudioStream* stream)
{
    return SDL_GetQueuedAudioSize(stream->device) / stream->frameBytes;
}

// ALSA's error handler for the process: silent.
void AlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

// SDL loads ALSA itself; loaded here first (and kept), the library's handler
// is set before SDL's probes run. Without the library there is nothing to quiet.
void QuietAlsa()
{
    static const bool done = [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
            if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
                set(AlsaQuiet);
        return true;
    }();
    (void)done;
}

} // namespace

bool PlatformAudio_InitSystem()
{
    QuietAlsa();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

PlatformAudioStream* PlatformAudio_OpenRender(PlatformAudioMixFormat* mixFormat, uint32_t* bufferFrames)
{
    if (!PlatformAudio_InitSystem())
        return nullptr;
    // Float samples as the system mixes them; rate and speaker count are the device's.
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device == 0 || have.channels == 0 || have.freq <= 0) {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto* stream = new PlatformAudioStream();
    stream->device = device;
    stream->frameBytes = uint32_t(have.channels) * (SDL_AUDIO_BITSIZE(have.format) / 8);
    stream->periodFrames = have.samples != 0 ? have.samples : 512;
    stream->bufferFrames = stream->periodFrames * 2;
    mixFormat->rate = uint32_t(have.freq);
    mixFormat->channels = have.channels;
    mixFormat->bitsPerSample = uint16_t(SDL_AUDIO_BITSIZE(have.format));
    mixFormat->isFloat = SDL_AUDIO_ISFLOAT(have.format);
    *bufferFrames = stream->bufferFrames;
    return stream;
}

void PlatformAudio_Close(PlatformAudioStream* stream)
{
    if (stream == nullptr)
        return;
    SDL_CloseAudioDevice(stream->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete stream;
}

void PlatformAudio_Start(PlatformAudioStream* stream) { SDL_PauseAudioDevice(stream->device, 0); }

void PlatformAudio_Stop(PlatformAudioStream* stream) { SDL_PauseAudioDevice(stream->device, 1); }

bool PlatformAudio_WaitEvent(PlatformAudioStream* stream, uint32_t milliseconds)
{
    // The queue has no event of its own: look every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (Queued(stream) + stream->periodFrames <= stream->bufferFrames)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool PlatformAudio_GetPadding(PlatformAudioStream* stream, uint32_t* frames)
{
    const uint32_t queued = Queued(stream);
    *frames = queued < stream->bufferFrames ? queued : stream->bufferFrames;
    return true;
}

uint8_t* PlatformAudio_GetBuffer(PlatformAudioStream* stream, uint32_t frames)
{
    uint32_t padding = 0;
    PlatformAudio_GetPadding(stream, &padding);
    if (frames == 0 || frames > stream->bufferFrames - padding)
        return nullptr;
    stream->staging.resize(size_t(frames) * stream->frameBytes);
    stream->pending = frames;
    return stream->staging.data();
}

bool PlatformAudio_ReleaseBuffer(PlatformAudioStream* stream, uint32_t frames, bool silent)
{
    if (frames == 0)
        return true;
    if (frames > stream->pending)
        return false;
    stream->pending = 0;
    const size_t bytes = size_t(frames) * stream->frameBytes;
    if (silent)
        std::memset(stream->staging.data(), 0, bytes); // float and signed silence alike
    return SDL_QueueAudio(stream->device, stream->staging.data(), uint32_t(bytes)) == 0;
}
