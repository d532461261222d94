// The audio front end's pool of mixing-library sources: voice i always uses
// source slot i.
//
// Stand-in: the front end (start-up, voices, the tick) is still to come; so
// far the pool is a table its builder fills.
#pragma once

#include "audio/al.h"

#include <atomic>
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

// Reads and clears the library's error; writes "OpenAL error: %d (%s)\n"
// (without a label "OpenAL error: %d\n") to the debug console when there is
// one and returns it, else 0.
int32_t Audio_CheckError(const char* label);

struct CNoise;

// Stand-in: emitters and their voice lists are still to come.
struct CEmitter {
    // Takes the voice off the emitter's list (there is no list yet).
    void RemoveVoice(CNoise* voice);
};

// A voice. Stand-in: only the fields of the voice record; starting, stopping
// and ticking voices are still to come.
struct CNoise {
    std::atomic<bool> active{false}; // a stream thread ends Ogg-played voices

    int32_t stopCounter = 0;
    bool oggPlayed = false;
    bool stopRequested = false;
    int32_t sourceSlot = -1;
    uint32_t voiceId = 0;
    uint32_t soundId = 0;
    float priority = 1.0f;
    bool loop = false;
    AudioGain gain;
    float startOffset = 0.0f; // seconds; -1: the sound's default
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    CEmitter* emitter = nullptr;
    double loopStart = 0.0, loopEnd = 0.0;

    CNoise() { gain.Init(1.0f); }
    // The start offset in seconds; -1 would take the sound's default start
    // offset, which sound assets do not have yet, so it gives 0.
    float GetStartOffset() const { return startOffset == -1.0f ? 0.0f : startOffset; }
};

// Frees the voice for reuse. Stand-in: marks it inactive and clears its stop
// request; the rest of the release comes with the voice table.
void Voice_Release(CNoise* voice);
