// Colour conversions. Colours are 24-bit words 0xBBGGRR (red in the low
// byte); bits above 23 are ignored here. HSV components are on a 0..255
// scale (hue 255 is a full turn).
#pragma once

#include <cstdint>

struct ColourHSV {
    float hue;
    float saturation;
    float value;
};

struct ColourRGBF {
    float r;
    float g;
    float b;
};

ColourHSV Colour_RGBToHSV(uint32_t colour);
uint32_t Colour_HSVToRGB(ColourHSV hsv);
// Per channel rint(a x (1 - amount) + b x amount), held to 0..255.
uint32_t Colour_Merge(uint32_t a, uint32_t b, double amount);
ColourRGBF Colour_ClampRGB(float r, float g, float b);
// bytes[2] = c0, bytes[1] = c1, bytes[0] = c2.
void Colour_ToBytes(uint8_t* bytes, uint8_t c0, uint8_t c1, uint8_t c2);
// bytes[0] x 65,536 + bytes[1] x 256 + bytes[2].
uint32_t Colour_FromBytes(const uint8_t* bytes);

// Clamped to 0..1, times 255 (the caller truncates).
float Colour_UnitToByte(float value);
// Per channel (bits 0-7, 8-15, 16-23) round(a x (1 - t) + b x t), ties to even,
// held to 0..255; the top byte 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
// Alpha in the top byte over the colour's low 24 bits.
inline uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha) { return alpha << 24 | (colour & 0xFFFFFF); }
inline uint32_t Colour_MakeWithAlpha(uint32_t colour, uint32_t alpha) { return Colour_WithAlpha(colour, alpha); }
