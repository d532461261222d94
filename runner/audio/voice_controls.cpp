#include "audio/voice_controls.h"

#include "audio/audio_main.h"
#include "audio/device.h"
#include "audio/ogg.h"
#include "audio/sound.h"
#include "value/console.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsVoiceId(int32_t id) { return id >= kAudioFirstVoiceId; }

// The sound an id names, or the sound of the voice it names.
cAudio_Sound* SoundOf(int32_t id)
{
    if (!IsVoiceId(id))
        return Audio_GetSound(id);
    const CNoise* voice = Audio_FindVoice(id);
    return voice != nullptr ? Audio_GetSound(int32_t(voice->soundId)) : nullptr;
}

template <class Operation>
void ForVoicesOfSound(int32_t soundId, Operation operation)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* v = g_AudioVoices.Get(i); v != nullptr && v->soundId == uint32_t(soundId))
            operation(v);
}

ALint SourceState(const CNoise* voice)
{
    ALint state = AL_INITIAL;
    alGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
    return state;
}

bool SourceRunningOrOgg(const CNoise* v)
{
    const ALint state = SourceState(v);
    return v->oggPlayed || state == AL_PLAYING || state == AL_PAUSED;
}

void PushGain(CNoise* v) { alSourcef(v->Source(), AL_GAIN, v->GetGain()); }
void PushPitch(CNoise* v) { alSourcef(v->Source(), AL_PITCH, v->GetPitch()); }

// Stores one loop point: an end no lower than the start (when above 0) nor
// the length, a start no lower than 0 nor past the end (or the length);
// answers the value stored.
double ClampLoopPoint(double* start, double* finish, double seconds, double length, bool end)
{
    if (end) {
        const double floor = seconds > 0.0 ? *start : 0.0;
        return *finish = std::min(std::max(seconds, floor), length);
    }
    const double limit = *finish > 0.0 ? *finish : length;
    return *start = std::min(std::max(seconds, 0.0), limit);
}

// A loop point of a reachable voice, clamped against its other point and its
// sound's length, handed to the streamer or to the source's buffer.
void SetVoiceLoopPoint(CNoise* v, double seconds, bool end)
{
    const double value = ClampLoopPoint(&v->loopStart, &v->loopEnd, seconds, Audio_GetSoundLength(int32_t(v->soundId)), end);
    if (v->oggPlayed)
        (g_OggAudio.*(end ? &COggAudio::SetChannelLoopEnd : &COggAudio::SetChannelLoopStart))(v->sourceSlot, value);
    else
        alSourced(v->Source(), end ? AL_LOOP_END : AL_LOOP_START, value);
}

void SetLoopPoint(int32_t id, double seconds, bool end)
{
    if (!Audio_Active())
        return;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        const cAudio_Sound* sound = v != nullptr ? Audio_GetSound(int32_t(v->soundId)) : nullptr;
        if (Voice_IsReachable(v) && sound != nullptr && !sound->playQueue)
            SetVoiceLoopPoint(v, seconds, end);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr || sound->playQueue)
        return;
    if (!(sound->length > 0.0f))
        Audio_GetSoundLength(id);
    const double value = ClampLoopPoint(&sound->loopStart, &sound->loopEnd, seconds, sound->length, end);
    ForVoicesOfSound(id, [value, end](CNoise* v) {
        if (Voice_IsReachable(v))
            SetVoiceLoopPoint(v, value, end);
    });
}

} // namespace

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds)
{
    if (!Audio_Active())
        return;
    gain = std::max(gain, 0.0f);
    milliseconds = std::max(milliseconds, 0);
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        if (v == nullptr)
            return;
        v->gain.Set(gain, milliseconds);
        if (milliseconds == 0 && Voice_IsReachable(v))
            PushGain(v);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr)
        return;
    sound->gain.Set(gain, milliseconds);
    if (milliseconds == 0)
        ForVoicesOfSound(id, [](CNoise* v) {
            if (Voice_IsReachable(v))
                PushGain(v);
        });
}

float Audio_GetSoundGain(int32_t id)
{
    if (!Audio_Active())
        return 0.0f;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v != nullptr ? v->gain.Get() : 0.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain.Get() : 0.0f;
}

void Audio_SetSoundPitch(int32_t id, float pitch)
{
    if (!Audio_Active())
        return;
    pitch = std::clamp(pitch, 0.0039f, 256.0f);
    if (IsVoiceId(id)) {
        if (CNoise* v = Audio_FindVoice(id)) {
            v->pitch = pitch;
            if (v->Source() != 0)
                PushPitch(v);
        }
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr)
        return;
    sound->pitch = pitch;
    ForVoicesOfSound(id, [](CNoise* v) {
        if (v->active && !v->IsStopping())
            PushPitch(v);
    });
}

float Audio_GetSoundPitch(int32_t id)
{
    if (!Audio_Active())
        return 1.0f;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v != nullptr ? v->pitch : 1.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0f;
}

void Audio_SetTrackPosition(int32_t id, float seconds)
{
    if (!Audio_Active())
        return;
    if (!(seconds >= 0.0f))
        seconds = 0.0f;
    if (Audio_IsQueueId(id)) {
        DebugLogConsole.Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (sound != nullptr && seconds < Audio_GetSoundLength(id))
            sound->defaultStartOffset = seconds;
        return;
    }
    CNoise* v = Audio_FindVoice(id);
    if (v == nullptr)
        return;
    const cAudio_Sound* sound = Audio_GetSound(int32_t(v->soundId));
    if (sound != nullptr && sound->IsOgg()) {
        g_OggAudio.SetChannelPosition(v->sourceSlot, seconds);
    } else if (Voice_IsPlaying(v)) {
        alSourcef(v->Source(), AL_SEC_OFFSET, seconds);
        Audio_CheckError("Set track position failed");
    }
}

double Audio_GetTrackPosition(int32_t id)
{
    if (!Audio_Active())
        return 0.0;
    CNoise* v = nullptr;
    if (IsVoiceId(id)) {
        v = Audio_FindVoice(id);
    } else if (Audio_IsQueueId(id)) {
        v = Audio_FindVoiceOfSound(id);
    } else if (id >= 0) {
        const cAudio_Sound* sound = Audio_GetSound(id);
        return sound != nullptr ? sound->defaultStartOffset : 0.0;
    }
    cAudio_Sound* sound = v != nullptr ? Audio_GetSound(int32_t(v->soundId)) : nullptr;
    if (sound == nullptr)
        return 0.0;
    if (!sound->IsOgg()) {
        float offset = 0.0f;
        alGetSourcef(v->Source(), AL_SEC_OFFSET, &offset);
        return offset;
    }
    if (v->stopRequested)
        return 0.0;
    if (sound->sampleRate <= 0)
        g_OggAudio.ReadSoundInfo(sound);
    return g_OggAudio.ChannelTrackPosition(v->sourceSlot, sound->sampleRate);
}

double Audio_GetSoundLength(int32_t id)
{
    if (!Audio_Active())
        return -1.0;
    cAudio_Sound* sound = SoundOf(id);
    if (sound == nullptr)
        return -1.0;
    if (sound->length > 0.0f)
        return sound->length;
    if (sound->IsOgg()) {
        g_OggAudio.ReadSoundInfo(sound);
    } else if (sound->buffer > 0) {
        ALint size = 0, bits = 0, channels = 0, frequency = 0;
        const ALuint buffer = ALuint(sound->buffer);
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_BITS, &bits);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0)
            return -1.0;
        sound->length = float(double(size / channels / (bits / 8)) / double(frequency));
    }
    return sound->length;
}

void Audio_SetLoop(int32_t id, bool loop)
{
    if (!Audio_Active() || !IsVoiceId(id))
        return;
    CNoise* v = Audio_FindVoice(id);
    const cAudio_Sound* sound = v != nullptr ? Audio_GetSound(int32_t(v->soundId)) : nullptr;
    if (sound == nullptr || sound->playQueue || !Voice_IsReachable(v))
        return;
    v->loop = loop;
    if (v->oggPlayed)
        g_OggAudio.SetChannelLoop(v->sourceSlot, loop);
    else
        alSourcei(v->Source(), AL_LOOPING, loop ? 1 : 0);
}

bool Audio_GetLoop(int32_t id)
{
    if (!Audio_Active() || !IsVoiceId(id))
        return false;
    const CNoise* v = Audio_FindVoice(id);
    return Voice_IsReachable(v) && v->loop;
}

void Audio_SetLoopStart(int32_t id, double seconds) { SetLoopPoint(id, seconds, false); }
void Audio_SetLoopEnd(int32_t id, double seconds) { SetLoopPoint(id, seconds, true); }

namespace {

double GetLoopPoint(int32_t id, bool end)
{
    if (!Audio_Active())
        return 0.0;
    if (!IsVoiceId(id)) {
        const cAudio_Sound* sound = Audio_GetSound(id);
        return sound == nullptr ? 0.0 : end ? sound->loopEnd : sound->loopStart;
    }
    const CNoise* v = Audio_FindVoice(id);
    return !Voice_IsReachable(v) ? 0.0 : end ? v->loopEnd : v->loopStart;
}

} // namespace

double Audio_GetLoopStart(int32_t id) { return GetLoopPoint(id, false); }
double Audio_GetLoopEnd(int32_t id) { return GetLoopPoint(id, true); }

bool Audio_IsPlaying(int32_t id)
{
    if (!Audio_Active())
        return false;
    if (IsVoiceId(id))
        return Voice_IsPlaying(Audio_FindVoice(id));
    bool playing = false;
    ForVoicesOfSound(id, [&playing](CNoise* v) {
        if (v->active && !v->IsStopping() && Audio_GetSound(int32_t(v->soundId)) != nullptr && SourceRunningOrOgg(v))
            playing = true;
    });
    return playing;
}

bool Audio_IsPaused(int32_t id)
{
    if (!Audio_Active())
        return false;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v != nullptr && SourceState(v) == AL_PAUSED;
    }
    bool paused = false;
    ForVoicesOfSound(id, [&paused](CNoise* v) {
        if (v->active && SourceState(v) == AL_PAUSED)
            paused = true;
    });
    return paused;
}

bool Audio_SoundIsPlayable(int32_t id)
{
    if (g_Audio.noAudio)
        return false;
    if (!IsVoiceId(id))
        return Audio_GetSound(id) != nullptr;
    const CNoise* v = Audio_FindVoice(id);
    return v != nullptr && Audio_GetSound(int32_t(v->soundId)) != nullptr && SourceRunningOrOgg(v);
}

int32_t Audio_GetType(int32_t id)
{
    if (g_Audio.noAudio)
        return -1;
    const cAudio_Sound* sound = SoundOf(id);
    return sound == nullptr ? -1 : sound->streamed ? 1 : 0;
}

int32_t Audio_GetSoundGroup(int32_t id)
{
    const cAudio_Sound* sound = Audio_Active() ? SoundOf(id) : nullptr;
    return sound != nullptr ? sound->group : -1;
}

uint32_t Audio_GetVoiceListenerMask(int32_t id)
{
    if (!Audio_Active() || !IsVoiceId(id))
        return 1;
    const CNoise* v = Audio_FindVoice(id);
    return v != nullptr ? v->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask)
{
    if (!Audio_Active() || !IsVoiceId(id))
        return;
    if (CNoise* v = Audio_FindVoice(id)) {
        v->listenerMask = mask;
        SourceSetListenerMask(v->Source(), mask);
    }
}

int32_t Audio_GetSampleRate()
{
    const ALCcontext_struct* context = alcGetCurrentContext();
    return context != nullptr && context->device != nullptr ? int32_t(context->device->frequency) : 48000;
}

int32_t Audio_GetOutputChannels()
{
    const ALCcontext_struct* context = alcGetCurrentContext();
    return context != nullptr && context->device != nullptr ? FormatChannelCount(context->device->format) : 2;
}
