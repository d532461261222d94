// The process-wide random-number generator behind every random number that
// scripts see: WELL512a over 16 words, seeded by a linear congruential step.
// Main thread only.
#pragma once

#include <cstdint>

// The whole generator state, as saved games and rollback sessions keep it:
// the 16 words, the current index, the last seed.
struct RandomState {
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};

// Stores the seed and refills the state from it; returns the seed.
uint32_t Random_SetSeed(uint32_t seed);
// The last seed given to Random_SetSeed (0 at start).
uint32_t Random_GetSeed();
// One step of the generator.
uint32_t Random_Next();
// A real in [0, x): Random_Next x 2^-32 x x.
double Random_Real(double x);
// Random_Next modulo |n|; 0 for n = 0 (callers are expected to check).
uint32_t Random_IRandom(int32_t n);

// Set by a rollback session while the seed must not change: the seeding
// built-ins report it first (and seed all the same when errors are suppressed).
extern bool g_RandomSeedReadOnly;

void Random_SaveState(RandomState* out);
void Random_RestoreState(const RandomState* in);
