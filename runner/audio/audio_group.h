// Audio groups: group 0 lives in the game data and is ready at start; every
// other group keeps its sounds' bytes in "audiogroup%d.dat", loaded on a
// thread of its own ("Audio group load thread") and finished by the frame
// update with the "audiogroup_load" event (72), unloaded once none of its
// sounds plays. Each group has a gain that scales its sounds' voices.
#pragma once

#include "code/game_image.h"

#include <cstdint>
#include <string>

enum AudioGroupState : int32_t {
    AUDIOGROUP_UNLOADED = 0,
    AUDIOGROUP_LOADING = 1,
    AUDIOGROUP_LOADED = 2,
    AUDIOGROUP_UNLOADING = 3,
};

constexpr int32_t kAsyncAudioGroupLoad = 72;

// Reads the AGRP chunk: one entry per group with its name. False for a
// damaged chunk (an entry or name outside the file).
bool AudioGroup_Load(const GameDataSpan& chunk, const GameDataImage& image);
// How many groups the AGRP chunk made (0 without one).
int32_t AudioGroup_Count();
// Game preparation: each group counts and lists its sound assets.
void AudioGroup_CollectSounds();
// Group 0 always; another group in the loaded state.
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_GetState(int32_t group);
// Starts loading "audiogroup<group>.dat"; true when the load started.
bool AudioGroup_StartLoad(int32_t group);
// The same over the file's bytes (a block of the memory manager, which the
// group takes; freed when refused); the name is for messages.
bool AudioGroup_StartLoadFrom(int32_t group, uint8_t* bytes, int size, const char* fileName);
// Starts unloading a loaded group (its voices stop softly); true when it started.
bool AudioGroup_Unload(int32_t group);
// 100 for group 0 and loaded groups, the progress of a loading group, else 0.
int32_t AudioGroup_GetProgress(int32_t group);
// "<undefined>" for an index out of range or a group without an entry.
std::string AudioGroup_GetName(int32_t group);
// The current value of the group's gain ramp; 1 out of range.
float AudioGroup_GetGain(int32_t group);
// Heads for max(gain, 0) over max(ms, 0) milliseconds.
void AudioGroup_SetGain(int32_t group, float gain, int32_t milliseconds);
// The asset indices whose group is that group, in table order, into out
// (up to capacity); the full count.
int32_t AudioGroup_GetSounds(int32_t group, int32_t* out, int32_t capacity);
// No active voice plays a sound of the group.
bool AudioGroup_HasNoVoices(int32_t group);
// Per tick: finishes loads and unloads, advances the gain ramps.
void AudioGroup_Tick();
// Shut-down: waits for load threads and frees every group.
void AudioGroup_FreeAll();
