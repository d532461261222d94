// A frame's rectangle on a texture page: the TPAG record, eleven signed
// 16-bit fields used in place in the game-data image (the TXTR reader
// rewrites `texture` from a page number to a texture id). Records lie on
// 2-byte steps, so the view is packed: any offset can be read through it.
#pragma once

#include <cstdint>

struct __attribute__((packed)) TexturePageEntry {
    int16_t x, y;                             // source rectangle on the page
    int16_t w, h;
    int16_t x_offset, y_offset;               // where it sits in the uncropped frame
    int16_t crop_width, crop_height;          // the size it takes in the frame
    int16_t original_width, original_height;  // the uncropped frame
    int16_t texture;                          // texture id after loading
};
static_assert(sizeof(TexturePageEntry) == 22);
