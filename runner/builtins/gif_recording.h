// GIF recording: scripts open a recording of a fixed size, add frames read
// back from surfaces (each reduced to 8-bit indexed colour by the fixed
// 3-3-2 palette or by the NeuQuant quantiser) and finish it into a file or
// a buffer, written by giflib. Main thread only.
#pragma once

#include <cstdint>

// Registers gif_add_surface, gif_save, gif_save_buffer and gif_open.
void GifFunctions_Register();

// Frees every recording still open (their buffers stay with the buffer table).
void GifRecordings_FreeAll();

// The fixed palette's index of a colour.
int GifPalette_Index(uint8_t red, uint8_t green, uint8_t blue);

// NeuQuant over N pixels (32-bit, red in the low byte, alpha ignored) with
// sample factor 30: the 256-entry palette (red, green, blue triples) and
// each pixel's index. N must be 503 or more.
void NeuQuant_Quantise(const uint32_t* pixels, int32_t count, uint8_t palette[256 * 3], uint8_t* indices);
