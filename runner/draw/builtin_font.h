// The built-in font's program data: a 256 x 128 PNG of the characters 32 to
// 127 (white, coverage as alpha) and each character's rectangle on it.
// Made by tools/fontimage.
#pragma once

#include <cstdint>

struct BuiltinFontCell {
    int16_t x, y, w, h;
};
extern const unsigned char kBuiltinFontPNG[];
extern const unsigned kBuiltinFontPNGSize;
extern const BuiltinFontCell kBuiltinFontCells[96];
