// Positional sound: the script emitters (points that voices play on, with
// their falloff, gain, pitch, listener mask and bus) and the one listener
// (position, velocity, orientation, master gain), pushed to the mixing
// library every frame; the falloff model and the default listener mask.
#pragma once

#include <cstdint>
#include <vector>

struct AudioBus;

// --- emitters (the record, CEmitter, is in audio_main.h) ---
// The new emitter's index; -1 while audio is disabled.
int32_t Audio_CreateEmitter();
bool Audio_EmitterExists(int32_t index);
void Audio_EmitterFree(int32_t index);
void Audio_EmitterSetPosition(int32_t index, float x, float y, float z);
void Audio_EmitterSetVelocity(int32_t index, float x, float y, float z);
// (0, 0, 0) for a missing emitter, after the error.
void Audio_EmitterGetPosition(int32_t index, float out[3]);
void Audio_EmitterGetVelocity(int32_t index, float out[3]);
void Audio_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor);
void Audio_EmitterSetGain(int32_t index, float gain);
void Audio_EmitterSetPitch(int32_t index, float pitch);
float Audio_EmitterGetGain(int32_t index);
float Audio_EmitterGetPitch(int32_t index);
void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask);
uint32_t Audio_EmitterGetListenerMask(int32_t index);
// The bus an emitter routes into (the main bus unless moved); none when missing.
AudioBus* Audio_EmitterGetBus(int32_t index);
// Moves the emitter and the voices playing on it to the bus (nothing while
// there is no bus set); a missing emitter is an error.
void Audio_EmitterSetBus(int32_t index, AudioBus* bus);
// The indices of the active emitters on the bus, in table order.
std::vector<int32_t> Audio_BusGetEmitters(const AudioBus* bus);
// Every active emitter on the bus goes back to the main bus (not for the main bus itself).
void Audio_BusClearEmitters(const AudioBus* bus);
// Occupied slots (active or not), the highest occupied index (-1 for none)
// and the table length.
int32_t Audio_CountEmitters(int32_t* highest, int32_t* length);

// --- the listener (index 0; other indices do nothing and answer 0 or -1) ---
void Audio_ListenerPosition(int32_t listener, float x, float y, float z);
void Audio_ListenerVelocity(int32_t listener, float x, float y, float z);
void Audio_ListenerOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ);
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
// A ds_map of the position, velocity and orientation; -1 for another index.
int32_t Audio_ListenerGetData(int32_t listener);
// A ds_map {"name", "mask", "index"}; -1 for another index.
int32_t Audio_GetListenerInfo(int32_t listener);
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);

// Start-up makes the listener (at the origin, looking along +z, up +y),
// shut-down deletes it; the tick pushes it to the library.
void AudioListener_Create();
void AudioListener_Destroy();
void AudioListener_Push();

// --- falloff model: an index 0 to 8 (0: no attenuation) ---
void Audio_SetFalloffModel(int32_t index);
