// The audio front end's pool of mixing-library sources: voice i always uses
// source slot i.
//
// Stand-in: the front end (start-up, voices, the tick) is still to come; so
// far the pool is a table its builder fills.
#pragma once

#include <cstdint>

struct AudioSourcePool {
    uint32_t* sources = nullptr; // source ids by slot
    int32_t count = 0;
};
extern AudioSourcePool g_AudioSourcePool;

// The source id of a pool slot, or -1 when the slot is out of range.
int64_t Audio_SourceIdOfSlot(int32_t slot);

// Whether the voice at that index of the voice table exists and is active.
// Stand-in: the voice table is still to come, so no voice exists yet.
bool Audio_VoiceIsActive(int32_t index);
