#include "gfx/colour.h"

#include <algorithm>
#include <cmath>

namespace {

float Channel(uint32_t colour, int shift)
{
    return static_cast<float>((colour >> shift) & 0xFF);
}

float Clamp255(float v)
{
    return std::clamp(v, 0.0f, 255.0f);
}

uint32_t Pack(int r, int g, int b)
{
    return uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

} // namespace

ColourHSV Colour_RGBToHSV(uint32_t colour)
{
    const float r = Channel(colour, 0) / 255.0f;
    const float g = Channel(colour, 8) / 255.0f;
    const float b = Channel(colour, 16) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    float hue = 0.0f, saturation = 0.0f;
    if (max != 0.0f)
        saturation = delta / max;
    if (saturation != 0.0f) {
        if (r == max)
            hue = (g - b) * 60.0f / delta;
        else if (g == max)
            hue = (b - r) * 60.0f / delta + 120.0f;
        else
            hue = (r - g) * 60.0f / delta + 240.0f;
        if (hue < 0.0f)
            hue += 360.0f;
    }
    return {Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), Clamp255(max * 255.0f)};
}

uint32_t Colour_HSVToRGB(ColourHSV hsv)
{
    float h = hsv.hue * 360.0f / 255.0f;
    if (h == 360.0f)
        h = 0.0f;
    const float s = hsv.saturation / 255.0f;
    const float v = hsv.value / 255.0f;
    float rgb[3] = {v, v, v};
    if (s != 0.0f) {
        h /= 60.0f;
        const float i = std::trunc(h);
        const float f = h - i;
        const float p = (1.0f - s) * v;
        const float q = (1.0f - f * s) * v;
        const float t = (1.0f - (1.0f - f) * s) * v;
        // Sextant -> (r, g, b); anything outside 0..4 takes the last row.
        const float rows[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
        const int sextant = (i >= 0.0f && i <= 4.0f) ? static_cast<int>(i) : 5;
        std::copy(rows[sextant], rows[sextant] + 3, rgb);
    }
    int out[3];
    for (int c = 0; c < 3; ++c) {
        // Clamp before the conversion: out-of-range inputs must not overflow it.
        const float scaled = std::trunc(rgb[c] * 255.0f + 0.5f);
        out[c] = scaled > 254.0f ? 255 : scaled >= 0.0f ? static_cast<int>(scaled) : 0; // NaN too
    }
    return Pack(out[0], out[1], out[2]);
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, double amount)
{
    int out[3];
    for (int c = 0; c < 3; ++c) {
        const double mixed = std::rint(Channel(a, 8 * c) * (1.0 - amount) + Channel(b, 8 * c) * amount);
        out[c] = mixed > 255.0 ? 255 : mixed >= 0.0 ? static_cast<int>(mixed) : 0; // NaN too
    }
    return Pack(out[0], out[1], out[2]);
}

ColourRGBF Colour_ClampRGB(float r, float g, float b)
{
    return {Clamp255(r), Clamp255(g), Clamp255(b)};
}

void Colour_ToBytes(uint8_t* bytes, uint8_t c0, uint8_t c1, uint8_t c2)
{
    bytes[2] = c0;
    bytes[1] = c1;
    bytes[0] = c2;
}

uint32_t Colour_FromBytes(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) * 65536u + uint32_t(bytes[1]) * 256u + bytes[2];
}

float Colour_UnitToByte(float value)
{
    return std::clamp(value, 0.0f, 1.0f) * 255.0f;
}

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        const float channel = std::nearbyint(ca * (1.0f - t) + cb * t);
        out |= (channel > 0.0f ? uint32_t(std::min(channel, 255.0f)) : 0u) << shift; // NaN gives 0
    }
    return out;
}
