// Ogg Vorbis files of a sine tone (channel c at amplitude 0.5 / (c + 1)),
// for the audio tests and the game's placeholder music and ambience.
// Built apart from the runner: the encoder library and the runner's decoder
// share symbol names.
#pragma once

#include <cstdio>

// Writes the whole file to `out` (left open); false on a bad argument or a write error.
bool OggTone_Write(FILE* out, long rate, long channels, long frames, double tone);
