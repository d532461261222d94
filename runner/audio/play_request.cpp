#include "audio/play_request.h"

#include "audio/audio_bus.h"
#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/sound.h"
#include "value/console.h"

namespace {

// The part all three forms share.
void InitCommon(SoundPlayRequest* r, int32_t soundId, int32_t emitterIndex, bool loop, float priority)
{
    r->soundId = soundId;
    r->sound = Audio_GetSound(soundId);
    r->emitterIndex = emitterIndex;
    r->emitter = emitterIndex == -1 ? nullptr : g_AudioEmitters.Get(emitterIndex);
    r->loop = loop;
    r->gain = 1.0f;
    r->offset = -1.0f;
    r->pitch = 1.0f;
    r->priority = priority;
    r->listenerMask = r->emitter != nullptr ? r->emitter->listenerMask : 1;
}

} // namespace

void SoundPlayRequest_InitPlain(SoundPlayRequest* request, int32_t soundId, float priority, bool loop)
{
    *request = SoundPlayRequest{};
    request->kind = SOUND_PLAY_PLAIN;
    InitCommon(request, soundId, -1, loop, priority);
}

void SoundPlayRequest_InitAt(SoundPlayRequest* request, int32_t soundId, bool loop, float priority,
                             const SoundPlayPosition& p)
{
    *request = SoundPlayRequest{};
    request->kind = SOUND_PLAY_AT;
    request->x = p.x;
    request->y = p.y;
    request->z = p.z;
    request->falloffReference = p.falloffReference;
    request->falloffMaximum = p.falloffMaximum;
    request->falloffFactor = p.falloffFactor;
    InitCommon(request, soundId, -1, loop, priority);
}

void SoundPlayRequest_Init(SoundPlayRequest* request, int32_t emitterIndex, int32_t soundId, bool loop,
                           float priority)
{
    *request = SoundPlayRequest{};
    request->kind = SOUND_PLAY_ON_EMITTER;
    InitCommon(request, soundId, emitterIndex, loop, priority);
}

bool SoundPlayRequest_Validate(const SoundPlayRequest& r)
{
    if (!Audio_Active())
        return true;
    if (r.sound == nullptr) {
        DebugLogConsole.Output("Error: No sound found for asset index %d\n", r.soundId);
        return true;
    }
    if (!AudioGroup_IsLoaded(r.sound->group)) {
        DebugLogConsole.Output("Error: Audio group for %s (%d) is not loaded\n", Audio_GetName(r.soundId),
                               r.sound->group);
        return true;
    }
    if (r.kind != SOUND_PLAY_ON_EMITTER)
        return false;
    if (r.emitter == nullptr) {
        DebugLogConsole.Output("Error: No emitter found for index %d\n", r.emitterIndex);
        return true;
    }
    if (!r.emitter->active) {
        DebugLogConsole.Output("Error: Emitter %d is inactive\n", r.emitterIndex);
        return true;
    }
    return false;
}

void CNoise::InitFromRequest(const SoundPlayRequest& r)
{
    stopCounter = 0;
    voiceId = uint32_t(g_Audio.nextVoiceId++);
    soundId = uint32_t(r.soundId);
    priority = r.priority;
    loop = r.sound->playQueue ? false : r.loop;
    gain.Set(r.gain, 0);
    startOffset = r.offset;
    pitch = r.pitch;
    listenerMask = r.listenerMask;
    emitter = r.emitter;
    loopStart = r.sound->loopStart;
    loopEnd = r.sound->loopEnd;
    if (r.kind == SOUND_PLAY_ON_EMITTER && emitter != nullptr)
        emitter->AddVoice(this);
    ApplyRequest(r);
}

void CNoise::ApplyRequest(const SoundPlayRequest& r)
{
    const ALuint source = Source();
    const cAudio_Sound* sound = r.sound;
    if (sound->IsOgg()) {
        alSourcei(source, AL_LOOPING, 0); // the streamer loops by itself
    } else if (!sound->playQueue) {
        alSourcei(source, AL_BUFFER, sound->buffer > 0 ? sound->buffer : 0);
        alSourcef(source, AL_SEC_OFFSET, GetStartOffset());
        alSourcei(source, AL_LOOPING, r.loop ? 1 : 0);
        alSourced(source, AL_LOOP_START, loopStart);
        alSourced(source, AL_LOOP_END, loopEnd);
    }
    alSourcef(source, AL_GAIN, GetGain());
    alSourcef(source, AL_PITCH, GetPitch());
    // Emitters' own buses are still to come: every voice mixes into the main bus.
    SourceSetBus(source, g_pAudioBusManager != nullptr ? g_pAudioBusManager->MainBus() : nullptr);
    SetContextListenerMask(listenerMask);
    if (r.kind == SOUND_PLAY_PLAIN) {
        alSourcef(source, AL_MAX_DISTANCE, g_Audio.nonPositionalMaxDistance);
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        return;
    }
    const bool at = r.kind == SOUND_PLAY_AT;
    const CEmitter* e = emitter;
    if (!at && e == nullptr)
        return; // validation refuses an emitter request without its emitter
    alSourcef(source, AL_MAX_DISTANCE, at ? r.falloffMaximum : e->falloffMaximum);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSource3f(source, AL_POSITION, at ? r.x : e->x, at ? r.y : e->y, at ? r.z : e->z);
    alSource3f(source, AL_VELOCITY, at ? 0.0f : e->vx, at ? 0.0f : e->vy, at ? 0.0f : e->vz);
    alSourcef(source, AL_REFERENCE_DISTANCE, at ? r.falloffReference : e->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, at ? r.falloffFactor : e->falloffFactor);
    alSourcei(source, AL_DISTANCE_MODEL_SOURCE, Audio_GetFalloffModel());
}
