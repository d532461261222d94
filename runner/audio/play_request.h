// Play requests: which sound to play, where (nowhere in particular, at a
// point, or on an emitter), at which priority, looping or not, and with which
// gain, start offset, pitch and listener mask. Audio_PlayVoice validates a
// request, finds a voice and sets it up from it.
#pragma once

#include <cstdint>

struct cAudio_Sound;
struct CEmitter;
struct RValue;
class CInstance;
struct TBObjectBase;

enum : int32_t { SOUND_PLAY_PLAIN = 0, SOUND_PLAY_AT = 1, SOUND_PLAY_ON_EMITTER = 2 };

struct SoundPlayPosition {
    float x, y, z;
    float falloffReference, falloffMaximum, falloffFactor;
};

struct SoundPlayRequest {
    int32_t kind = SOUND_PLAY_PLAIN;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffReference = 0.0f, falloffMaximum = 1.0f, falloffFactor = 1.0f;
    cAudio_Sound* sound = nullptr; // not owned
    int32_t soundId = -1;
    CEmitter* emitter = nullptr;   // not owned
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float offset = -1.0f;          // seconds; -1: the sound's default start offset
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
};

void SoundPlayRequest_InitPlain(SoundPlayRequest* request, int32_t soundId, float priority, bool loop);
void SoundPlayRequest_InitAt(SoundPlayRequest* request, int32_t soundId, bool loop, float priority,
                             const SoundPlayPosition& position);
void SoundPlayRequest_Init(SoundPlayRequest* request, int32_t emitterIndex, int32_t soundId, bool loop,
                           float priority);
// True when the request must not play; the reason goes to the debug console.
bool SoundPlayRequest_Validate(const SoundPlayRequest& request);

// Fills a request from a struct's "sound", "emitter", "position" ("x", "y",
// "z", "falloff_ref", "falloff_max", "falloff_factor"), "priority", "loop",
// "gain", "offset", "pitch" and "listener_mask"; only the defaults for none.
void SoundPlayRequest_FromStruct(SoundPlayRequest* request, TBObjectBase* structure);

// The play built-ins: audio_play_sound, audio_play_sound_at,
// audio_play_sound_on and audio_play_sound_ext (registered with the Sound group).
void F_AudioPlaySound(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AudioPlaySoundAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AudioPlaySoundOn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AudioPlaySoundExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
