// Seeded corruption of encoded images: every decoder must decode or fail
// cleanly (the sanitizer build catches any read or write out of bounds).
#pragma once

#include <cstdint>

enum class MutatedFormat { PNG, GIF, JPEG, QOI, QOIPacked };

// Runs count corruptions of the format's fixtures through its decoder and size
// query; fails the test on any inconsistent result. Answers how many decoded.
int Mutation_Run(MutatedFormat format, int count, uint32_t seed);
