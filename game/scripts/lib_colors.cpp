// lib_colors: building, splitting and printing colour words (red in the low
// byte) and colours with alpha ("$" + alpha, blue, green, red in hexadecimal).
#include "game.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lib_colors {

using namespace kit;

namespace {

// A component wrapped into 0..255 (closed, period 255).
Value Wrap255(Self self, Other other, const Value& component)
{
    return script::wrap(self, other, component, 0, 255);
}

Value Array3(const Value& a, const Value& b, const Value& c)
{
    Value out = Value::NewArray();
    out[0] = a, out[1] = b, out[2] = c;
    return out;
}

Value Alpha(const Value& alpha)
{
    return Or(alpha, 1);
}

} // namespace

GAME_SCRIPT(rgb)
{
    const int64_t b = int64_t(Wrap255(self, other, args[2]).Real());
    const int64_t g = int64_t(Wrap255(self, other, args[1]).Real());
    const int64_t r = int64_t(Wrap255(self, other, args[0]).Real());
    return double(r + g * 256 + b * 65536);
}

GAME_SCRIPT(hsv)
{
    const Value h = Wrap255(self, other, args[0]), s = Wrap255(self, other, args[1]), v = Wrap255(self, other, args[2]);
    return f_make_colour_hsv(self, h, s, v);
}

GAME_SCRIPT(color_get_rgb)
{
    const uint32_t c = uint32_t(args[0].Int64());
    return Array3(double(c & 0xFF), double(c >> 8 & 0xFF), double(c >> 16 & 0xFF));
}

GAME_SCRIPT(color_get_hsv)
{
    return Array3(f_colour_get_hue(self, args[0]), f_colour_get_saturation(self, args[0]),
                  f_colour_get_value(self, args[0]));
}

// The byte is multiplied by the double nearest 1/255, not divided by 255.
GAME_SCRIPT(color_get_alpha)
{
    return double(args[0].Int64() >> 24 & 0xFF) * 0.00392156862745098;
}

// The alpha byte is not masked: above 1 it sets bits past 31, below 0 the result is negative.
GAME_SCRIPT(dec_rgb2rgba)
{
    const int64_t a = f_floor(self, Alpha(args[1]) * Value(255)).Int64();
    return Value(int64_t(uint64_t(a) << 24) | (args[0].Int64() & 0xFFFFFF));
}

// Upper-case hexadecimal of the integer part, padded with "0" to length. A
// negative value prints as its two's complement in as many digits as hold it.
GAME_SCRIPT(dec2hex)
{
    const Value value = args[0];
    const Value length = Or(args[1], 1);
    const Ref dig = Statics(ovl_Script_dec2hex)[v__dig];
    if (dig.Get().IsUndefined())
        dig = "0123456789ABCDEF";
    const std::string digits = dig.Text();
    double n = 1;
    if (Less(value, 0))
        n = std::max(1.0, f_ceil(self, f_logn(self, 16, f_abs(self, value) * Value(2))).Real());
    int64_t v = value.Int64();
    std::string text;
    // The count first, then (once used up) while the shifted value is above 0.
    while (n-- > 0.5 || v > 0) {
        text.insert(text.begin(), digits[size_t(v & 15)]);
        v >>= 4;
    }
    return script::string_pad_left(self, other, text, "0", length);
}

GAME_SCRIPT(rgba_dec2hex)
{
    const int64_t c = args[0].Int64();
    const int64_t swapped = (c & 0xFF) << 16 | (c >> 16 & 0xFF) | (c & 0xFF00);
    const Value h1 = script::dec2hex(self, other, swapped, 6);
    const Value h2 = script::dec2hex(self, other, f_floor(self, Alpha(args[1]) * Value(255)), 2);
    return "$" + script::hex_rgba2abgr(self, other, f_string(self, "{0}{1}", h1, h2)).Text();
}

// The two-character groups in reverse order; an odd last character is dropped.
GAME_SCRIPT(hex_rgba2abgr)
{
    const int64_t n = int64_t(f_string_length(self, args[0]).Real() / 2);
    std::string out;
    for (int64_t i = 0; i < n; ++i)
        out = f_string_copy(self, args[0], double(2 * i + 1), 2).Text() + out;
    return out;
}

GAME_GLOBAL_SCRIPT(lib_colors) {}

} // namespace lib_colors
