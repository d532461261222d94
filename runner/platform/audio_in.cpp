#include "platform/audio_in.h"
#include "platform/audio_out.h"

#include <SDL.h>

struct PlatformAudioCapture {
    SDL_AudioDeviceID device = 0;
    uint32_t frameBytes = 0;
};

std::vector<std::string> PlatformAudio_CaptureDevices()
{
    std::vector<std::string> names;
    if (!PlatformAudio_InitSystem())
        return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1))
            names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

PlatformAudioCapture* PlatformAudio_OpenCapture(const char* name, uint32_t* rate, uint32_t* channels)
{
    if (!PlatformAudio_InitSystem())
        return nullptr;
    SDL_AudioSpec want{};
    want.freq = int(*rate);
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(name, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device == 0 || have.freq <= 0 || (have.channels != 1 && have.channels != 2)) {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto* stream = new PlatformAudioCapture();
    stream->device = device;
    stream->frameBytes = uint32_t(have.channels) * sizeof(float);
    *rate = uint32_t(have.freq);
    *channels = have.channels;
    SDL_PauseAudioDevice(device, 0);
    return stream;
}

void PlatformAudio_CloseCapture(PlatformAudioCapture* stream)
{
    if (stream == nullptr)
        return;
    SDL_CloseAudioDevice(stream->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete stream;
}

uint32_t PlatformAudio_ReadCapture(PlatformAudioCapture* stream, float* destination, uint32_t maxFrames)
{
    const uint32_t queued = SDL_GetQueuedAudioSize(stream->device) / stream->frameBytes;
    const uint32_t frames = queued < maxFrames ? queued : maxFrames;
    if (frames == 0)
        return 0;
    return SDL_DequeueAudio(stream->device, destination, frames * stream->frameBytes) / stream->frameBytes;
}
