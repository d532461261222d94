// Audio groups as the rest of the front end asks about them.
//
// Stand-in: the group table (the AGRP chunk, group files, loading and
// unloading, group gains) is still to come. Until then no group exists, so
// every sound belongs to group 0, which is always loaded.
#pragma once

#include <cstdint>

// How many groups the AGRP chunk made (none yet).
int32_t AudioGroup_Count();
// Group 0 always is; the others are not until group loading exists.
bool AudioGroup_IsLoaded(int32_t group);
// The current value of the group's gain ramp (1 until group gains exist).
float AudioGroup_GetGain(int32_t group);
// Game preparation: the groups count and list their sounds (nothing to do yet).
void AudioGroup_CollectSounds();
// Per tick: finishes loads and unloads, advances the gain ramps (nothing yet).
void AudioGroup_Tick();
// Shut-down: frees the groups (nothing yet).
void AudioGroup_FreeAll();
