#include "audio/play_request.h"

#include "audio/audio_bus.h"
#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/sound.h"
#include "code/builtin_functions.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/object.h"
#include "value/rvalue.h"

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
    voiceId = uint32_t(g_Audio.nextVoiceId);
    // Past the largest id the counter starts again above the first voice id
    // rather than running into negative numbers.
    g_Audio.nextVoiceId = g_Audio.nextVoiceId == INT32_MAX ? kAudioFirstVoiceId + 1 : g_Audio.nextVoiceId + 1;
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
    AudioBus* mainBus = g_pAudioBusManager != nullptr ? g_pAudioBusManager->MainBus() : nullptr;
    SourceSetBus(source, emitter != nullptr && emitter->bus != nullptr ? emitter->bus : mainBus);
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

// --- from a struct ------------------------------------------------------------------------------

namespace {

// A member that is a real, a 32-bit integer or a boolean; none otherwise.
const RValue* NumberMember(TBObjectBase* structure, const char* name)
{
    const RValue* v = structure != nullptr ? TBObjectBase_FindMember(structure, name) : nullptr;
    if (v == nullptr)
        return nullptr;
    const uint32_t kind = RValue_Kind(v);
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_BOOL ? v : nullptr;
}

double AsReal(const RValue* v)
{
    return RValue_Kind(v) == KIND_NUMBER ? v->real : double(v->i32);
}

void ReadInt(TBObjectBase* s, const char* name, int32_t* out)
{
    if (const RValue* v = NumberMember(s, name))
        *out = RValue_Kind(v) == KIND_NUMBER ? Double_ToInt32Trunc(v->real) : v->i32;
}

void ReadFloat(TBObjectBase* s, const char* name, float* out)
{
    if (const RValue* v = NumberMember(s, name))
        *out = float(AsReal(v));
}

float NotNegative(float v) { return v > 0.0f ? v : 0.0f; }

} // namespace

void SoundPlayRequest_FromStruct(SoundPlayRequest* r, TBObjectBase* s)
{
    *r = SoundPlayRequest{};
    ReadInt(s, "sound", &r->soundId);
    r->sound = Audio_GetSound(r->soundId);
    ReadInt(s, "emitter", &r->emitterIndex);
    if (r->emitterIndex == -1) {
        const RValue* position = s != nullptr ? TBObjectBase_FindMember(s, "position") : nullptr;
        if (position != nullptr && RValue_Kind(position) == KIND_OBJECT &&
            TBObjectBase_GetKind(position->obj) == kObjectKindStruct) {
            TBObjectBase* p = position->obj;
            r->kind = SOUND_PLAY_AT;
            static constexpr struct {
                const char* name;
                float SoundPlayRequest::*field;
            } kPosition[] = {{"x", &SoundPlayRequest::x},
                             {"y", &SoundPlayRequest::y},
                             {"z", &SoundPlayRequest::z},
                             {"falloff_ref", &SoundPlayRequest::falloffReference},
                             {"falloff_max", &SoundPlayRequest::falloffMaximum},
                             {"falloff_factor", &SoundPlayRequest::falloffFactor}};
            for (const auto& f : kPosition)
                ReadFloat(p, f.name, &(r->*f.field));
        }
    } else {
        r->kind = SOUND_PLAY_ON_EMITTER;
        r->emitter = g_AudioEmitters.Get(r->emitterIndex);
    }
    ReadFloat(s, "priority", &r->priority);
    if (const RValue* v = NumberMember(s, "loop"))
        r->loop = RValue_Kind(v) == KIND_NUMBER ? !(v->real == 0.0) : v->i32 != 0;
    ReadFloat(s, "gain", &r->gain);
    r->gain = NotNegative(r->gain);
    ReadFloat(s, "offset", &r->offset);
    if (r->offset != -1.0f)
        r->offset = NotNegative(r->offset);
    ReadFloat(s, "pitch", &r->pitch);
    r->pitch = NotNegative(r->pitch);
    if (const RValue* v = NumberMember(s, "listener_mask"))
        r->listenerMask = RValue_Kind(v) == KIND_NUMBER ? uint32_t(Double_ToInt64Trunc(v->real)) : uint32_t(v->i32);
}

// --- the play built-ins -------------------------------------------------------------------------

namespace {

// A real for the optional arguments: a non-number reads as 0.
float OptionalReal(const RValue* v)
{
    const double d = ((1u << RValue_Kind(v)) & kNumericKinds) != 0 ? RValue_GetReal(v) : 0.0;
    return NotNegative(float(d));
}

// Gain, offset, pitch and listener mask after the required arguments, taken
// only when there are one to four of them; undefined ones keep the defaults.
void ApplyOptional(SoundPlayRequest* r, int argc, RValue* args, int required)
{
    const int extra = argc - required;
    if (extra < 1 || extra > 4)
        return;
    float* reals[] = {&r->gain, &r->offset, &r->pitch};
    for (int i = 0; i < extra; ++i) {
        const RValue* v = &args[required + i];
        if (RValue_Kind(v) == KIND_UNDEFINED)
            continue;
        if (i < 3)
            *reals[i] = OptionalReal(v);
        else
            r->listenerMask = RValue_GetUInt32Arg(args, required + i);
    }
}

void PlayResult(RValue& result, const SoundPlayRequest& r) { RValue_FromReal(&result, Audio_PlayVoice(r)); }

bool Enough(RValue& result, int argc, int required, const char* name)
{
    RValue_FromReal(&result, -1.0);
    if (argc >= required)
        return true;
    Error_Report("%s requires at least %d arguments", name, required);
    return false;
}

} // namespace

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (g_Audio.noAudio || !Enough(result, argc, 3, "audio_play_sound"))
        return;
    SoundPlayRequest r;
    SoundPlayRequest_InitPlain(&r, RValue_GetInt32Arg(args, 0), float(RValue_GetReal(&args[1])),
                               RValue_GetBoolArg(args, 2));
    ApplyOptional(&r, argc, args, 3);
    PlayResult(result, r);
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (g_Audio.noAudio || !Enough(result, argc, 9, "audio_play_sound_at"))
        return;
    SoundPlayPosition p;
    float* fields[] = {&p.x, &p.y, &p.z, &p.falloffReference, &p.falloffMaximum, &p.falloffFactor};
    for (int i = 0; i < 6; ++i)
        *fields[i] = float(RValue_GetReal(&args[1 + i]));
    SoundPlayRequest r;
    SoundPlayRequest_InitAt(&r, RValue_GetInt32Arg(args, 0), RValue_GetBoolArg(args, 7),
                            float(RValue_GetReal(&args[8])), p);
    ApplyOptional(&r, argc, args, 9);
    PlayResult(result, r);
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (g_Audio.noAudio || !Enough(result, argc, 4, "audio_play_sound_on"))
        return;
    SoundPlayRequest r;
    SoundPlayRequest_Init(&r, RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1), RValue_GetBoolArg(args, 2),
                          float(RValue_GetReal(&args[3])));
    ApplyOptional(&r, argc, args, 4);
    PlayResult(result, r);
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (g_Audio.noAudio)
        return;
    TBObjectBase* s = RValue_Kind(&args[0]) == KIND_OBJECT ? args[0].obj : nullptr;
    SoundPlayRequest r;
    SoundPlayRequest_FromStruct(&r, s);
    PlayResult(result, r);
}
