#include "audio/emitter.h"

#include "audio/audio_bus.h"
#include "audio/audio_main.h"
#include "data/ds_map.h"
#include "value/console.h"
#include "value/error.h"

#include <algorithm>

namespace {

// The one listener; index 0.
struct AudioListener {
    float position[3] = {};
    float velocity[3] = {};
    float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}; // look-at, then up
    float masterGain = 1.0f;
    bool changed = false;
};

AudioListener* g_pListener = nullptr;

AudioBus* MainBus() { return g_pAudioBusManager != nullptr ? g_pAudioBusManager->MainBus() : nullptr; }

void AttachToMain(CEmitter* e)
{
    if (g_pAudioBusManager != nullptr)
        g_pAudioBusManager->AttachToMain(e);
}

// The active emitter at the index, or none after the error.
CEmitter* Live(int32_t index)
{
    CEmitter* e = g_AudioEmitters.Get(index);
    if (e != nullptr && e->active)
        return e;
    Error_Report("Audio emitter with index %d does not exist!\n", index);
    return nullptr;
}

// Each voice of the emitter's list that is active, not stopping and has a source.
template <class Operation>
void ForReachableVoices(CEmitter* e, Operation operation)
{
    for (int32_t i = 0; i < e->voices.Length(); ++i) {
        CNoise* v = e->voices.Get(i);
        if (v != nullptr && v->active && !v->IsStopping() && v->Source() != 0)
            operation(v);
    }
}

AudioListener* Listener(int32_t index) { return index == 0 ? g_pListener : nullptr; }

// Copies `values` into the listener's `part` and marks the listener for the
// next push; nothing for a listener that does not exist.
template <size_t N> void SetListenerPart(int32_t listener, float (AudioListener::*part)[N], const float (&values)[N])
{
    if (AudioListener* l = Listener(listener)) {
        std::copy(values, values + N, l->*part);
        l->changed = true;
    }
}

} // namespace

// --- the record ---------------------------------------------------------------------------------

void CEmitter::AddVoice(CNoise* voice)
{
    for (int32_t i = 0; i < voices.Length(); ++i) {
        const CNoise* v = voices.Get(i);
        if (v == nullptr || !v->active) {
            voices.Set(i, voice);
            return;
        }
    }
    voices.Append(voice);
}

void CEmitter::RemoveVoice(CNoise* voice)
{
    for (int32_t i = 0; i < voices.Length(); ++i)
        if (voices.Get(i) == voice)
            voices.DeleteElement(i);
    if (voice->emitter == this)
        voice->emitter = nullptr;
}

void CEmitter::Reset()
{
    for (int32_t i = 0; i < voices.Length(); ++i)
        if (CNoise* v = voices.Get(i); v != nullptr && v->emitter == this)
            v->emitter = nullptr;
    voices.SetLength(0);
    x = y = z = vx = vy = vz = 0.0f;
    active = false;
    falloffReference = 100.0f;
    falloffMaximum = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = g_Audio.defaultListenerMask;
    AttachToMain(this);
}

CEmitter::CEmitter() : listenerMask(g_Audio.defaultListenerMask)
{
    AttachToMain(this);
}

CEmitter::~CEmitter()
{
    if (g_pAudioBusManager != nullptr)
        g_pAudioBusManager->ForgetEmitter(this);
}

void CEmitter::SetBus(AudioBus* target)
{
    bus = target;
    ForReachableVoices(this, [target](CNoise* v) { SourceSetBus(v->Source(), target); });
}

// --- emitters -----------------------------------------------------------------------------------

int32_t Audio_CreateEmitter()
{
    if (!Audio_Active())
        return -1;
    int32_t slot = -1;
    for (int32_t i = 0; i < g_AudioEmitters.Length() && slot < 0; ++i) {
        CEmitter* e = g_AudioEmitters.Get(i);
        if (e == nullptr) {
            g_AudioEmitters.Set(i, new CEmitter());
            slot = i;
        } else if (!e->active) {
            e->Reset();
            slot = i;
        }
    }
    if (slot < 0) {
        slot = g_AudioEmitters.Length();
        g_AudioEmitters.SetLength(slot + 8);
        g_AudioEmitters.Set(slot, new CEmitter());
    }
    g_AudioEmitters.Get(slot)->active = true;
    return slot;
}

bool Audio_EmitterExists(int32_t index)
{
    if (!Audio_Active())
        return false;
    const CEmitter* e = g_AudioEmitters.Get(index);
    return e != nullptr && e->active;
}

void Audio_EmitterFree(int32_t index)
{
    if (!Audio_Active())
        return;
    CEmitter* e = Live(index);
    if (e == nullptr)
        return;
    ForReachableVoices(e, [](CNoise* v) { Audio_StopSound(int32_t(v->voiceId)); });
    AttachToMain(e);
    e->active = false;
}

void Audio_EmitterSetBus(int32_t index, AudioBus* bus)
{
    if (!Audio_Active())
        return;
    CEmitter* e = Live(index);
    if (e != nullptr && g_pAudioBusManager != nullptr)
        g_pAudioBusManager->SetEmitterBus(e, bus);
}

std::vector<int32_t> Audio_BusGetEmitters(const AudioBus* bus)
{
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < g_AudioEmitters.Length(); ++i)
        if (const CEmitter* e = g_AudioEmitters.Get(i); e != nullptr && e->active && e->bus == bus)
            indices.push_back(i);
    return indices;
}

void Audio_BusClearEmitters(const AudioBus* bus)
{
    if (g_pAudioBusManager == nullptr || bus == MainBus())
        return;
    for (int32_t i = 0; i < g_AudioEmitters.Length(); ++i)
        if (CEmitter* e = g_AudioEmitters.Get(i); e != nullptr && e->active && e->bus == bus)
            AttachToMain(e);
}

namespace {

// A position or velocity: three fields of an emitter.
struct Triple {
    float CEmitter::*x;
    float CEmitter::*y;
    float CEmitter::*z;
};
constexpr Triple kPosition = {&CEmitter::x, &CEmitter::y, &CEmitter::z};
constexpr Triple kVelocity = {&CEmitter::vx, &CEmitter::vy, &CEmitter::vz};

void SetTriple(int32_t index, const Triple& t, float x, float y, float z)
{
    if (!Audio_Active())
        return;
    if (CEmitter* e = Live(index)) {
        e->*t.x = x;
        e->*t.y = y;
        e->*t.z = z;
    }
}

void GetTriple(int32_t index, const Triple& t, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    if (!Audio_Active())
        return;
    if (const CEmitter* e = Live(index)) {
        out[0] = e->*t.x;
        out[1] = e->*t.y;
        out[2] = e->*t.z;
    }
}

} // namespace

void Audio_EmitterSetPosition(int32_t index, float x, float y, float z) { SetTriple(index, kPosition, x, y, z); }
void Audio_EmitterSetVelocity(int32_t index, float x, float y, float z) { SetTriple(index, kVelocity, x, y, z); }
void Audio_EmitterGetPosition(int32_t index, float out[3]) { GetTriple(index, kPosition, out); }
void Audio_EmitterGetVelocity(int32_t index, float out[3]) { GetTriple(index, kVelocity, out); }

void Audio_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor)
{
    if (!Audio_Active())
        return;
    CEmitter* e = Live(index);
    if (e == nullptr)
        return;
    e->falloffReference = reference;
    e->falloffMaximum = maximum;
    e->falloffFactor = factor;
    ForReachableVoices(e, [e](CNoise* v) {
        alSourcef(v->Source(), AL_REFERENCE_DISTANCE, e->falloffReference);
        alSourcef(v->Source(), AL_MAX_DISTANCE, e->falloffMaximum);
        alSourcef(v->Source(), AL_ROLLOFF_FACTOR, e->falloffFactor);
    });
}

void Audio_EmitterSetGain(int32_t index, float gain)
{
    if (!Audio_Active())
        return;
    CEmitter* e = Live(index);
    if (e == nullptr)
        return;
    e->gain = std::max(gain, 0.0f);
    ForReachableVoices(e, [](CNoise* v) { alSourcef(v->Source(), AL_GAIN, v->GetGain()); });
}

void Audio_EmitterSetPitch(int32_t index, float pitch)
{
    if (pitch < 0.0f || !Audio_Active())
        return;
    CEmitter* e = Live(index);
    if (e == nullptr)
        return;
    e->pitch = pitch;
    ForReachableVoices(e, [](CNoise* v) { alSourcef(v->Source(), AL_PITCH, v->GetPitch()); });
}

float Audio_EmitterGetGain(int32_t index)
{
    if (!Audio_Active())
        return 0.0f;
    const CEmitter* e = Live(index);
    return e != nullptr ? e->gain : 0.0f;
}

float Audio_EmitterGetPitch(int32_t index)
{
    if (!Audio_Active())
        return 1.0f;
    const CEmitter* e = Live(index);
    return e != nullptr ? e->pitch : 1.0f;
}

void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask)
{
    if (!Audio_Active())
        return;
    CEmitter* e = Live(index);
    if (e == nullptr)
        return;
    e->listenerMask = mask;
    ForReachableVoices(e, [mask](CNoise* v) {
        v->listenerMask = mask;
        SourceSetListenerMask(v->Source(), mask);
    });
}

uint32_t Audio_EmitterGetListenerMask(int32_t index)
{
    if (!Audio_Active())
        return 1;
    const CEmitter* e = Live(index);
    return e != nullptr ? e->listenerMask : 1;
}

AudioBus* Audio_EmitterGetBus(int32_t index)
{
    if (!Audio_Active())
        return nullptr;
    const CEmitter* e = Live(index);
    return e != nullptr ? e->bus : nullptr;
}

int32_t Audio_CountEmitters(int32_t* highest, int32_t* length)
{
    int32_t count = 0;
    *highest = -1;
    for (int32_t i = 0; i < g_AudioEmitters.Length(); ++i)
        if (g_AudioEmitters.Get(i) != nullptr) {
            ++count;
            *highest = i;
        }
    *length = g_AudioEmitters.Length();
    return count;
}

// --- the listener -------------------------------------------------------------------------------

void AudioListener_Create()
{
    if (g_pListener == nullptr)
        g_pListener = new AudioListener();
    *g_pListener = AudioListener();
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, g_pListener->orientation);
}

void AudioListener_Destroy()
{
    delete g_pListener;
    g_pListener = nullptr;
}

void AudioListener_Push()
{
    if (g_pListener == nullptr || alcGetCurrentContext() == nullptr)
        return;
    static constexpr struct {
        ALenum param;
        const char* message;
    } kParts[] = {{AL_POSITION, "Error setting listener position %d\n"},
                  {AL_VELOCITY, "Error setting listener velocity %d\n"},
                  {AL_ORIENTATION, "Error setting listener orientation %d\n"}};
    const float* values[] = {g_pListener->position, g_pListener->velocity, g_pListener->orientation};
    for (size_t i = 0; i < 3; ++i) {
        alListenerfv(kParts[i].param, values[i]);
        if (const ALenum error = alGetError(); error != AL_NO_ERROR)
            DebugLogConsole.Output(kParts[i].message, error);
    }
    g_pListener->changed = false;
}

void Audio_ListenerPosition(int32_t listener, float x, float y, float z)
{
    SetListenerPart(listener, &AudioListener::position, {x, y, z});
}

void Audio_ListenerVelocity(int32_t listener, float x, float y, float z)
{
    SetListenerPart(listener, &AudioListener::velocity, {x, y, z});
}

void Audio_ListenerOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    SetListenerPart(listener, &AudioListener::orientation, {atX, atY, atZ, upX, upY, upZ});
}

void Audio_SetMasterGain(int32_t listener, float gain)
{
    AudioListener* l = Listener(listener);
    if (l == nullptr || !Audio_Active())
        return;
    l->masterGain = std::max(gain, 0.0f);
    alListenerf(AL_GAIN, l->masterGain);
}

float Audio_GetMasterGain(int32_t listener)
{
    const AudioListener* l = Listener(listener);
    return l != nullptr ? l->masterGain : 0.0f;
}

int32_t Audio_ListenerGetData(int32_t listener)
{
    const AudioListener* l = Listener(listener);
    if (l == nullptr)
        return -1;
    static constexpr const char* kKeys[12] = {"x",        "y",        "z",        "vx",   "vy",   "vz",
                                              "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
    const float* values[12] = {&l->position[0],    &l->position[1],    &l->position[2],    &l->velocity[0],
                               &l->velocity[1],    &l->velocity[2],    &l->orientation[0], &l->orientation[1],
                               &l->orientation[2], &l->orientation[3], &l->orientation[4], &l->orientation[5]};
    const int map = DS_Map_CreateWithPairs(0);
    for (int i = 0; i < 12; ++i)
        DS_Map_AddReal(map, kKeys[i], *values[i]);
    return map;
}

int32_t Audio_GetListenerInfo(int32_t listener)
{
    if (Listener(listener) == nullptr)
        return -1;
    return DS_Map_CreateWithPairs(3, "name", 0.0, "default", "mask", double(1u << listener), nullptr, "index",
                                  double(listener), nullptr);
}

uint32_t Audio_GetListenerMask() { return g_Audio.defaultListenerMask; }
void Audio_SetListenerMask(uint32_t mask) { g_Audio.defaultListenerMask = mask; }

// --- falloff ------------------------------------------------------------------------------------

void Audio_SetFalloffModel(int32_t index)
{
    if (g_Audio.noAudio)
        return;
    g_Audio.falloffModel = index;
    if (index >= 0 && index <= 8)
        alDistanceModel(index == 0 ? 0 : AL_DISTANCE_MODEL_SOURCE + index);
    else
        DebugLogConsole.Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModel()
{
    const int32_t index = g_Audio.falloffModel;
    if (index < 0 || index > 8) {
        DebugLogConsole.Output("Audio falloff is an unknown model\n");
        return -1;
    }
    return index == 0 ? 0 : AL_DISTANCE_MODEL_SOURCE + index;
}
