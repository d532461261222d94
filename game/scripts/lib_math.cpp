// lib_math: rounding to decimals, tolerance and range tests, wrap-around,
// number ranges, chance rolls with a rising density, weighted choice and an
// identifier from the clock and the device. Every comparison is the runner's
// value comparison with the current epsilon.
#include "game.h"

#include <cmath>

namespace lib_math {

using namespace kit;

namespace {

constexpr int32_t kNoone = -4;
// Beyond this many periods outside its range, wrap jumps whole periods at once.
constexpr double kWrapPassLimit = 1e6;

Value RandomLinear(Self self, Other other, const Value& max)
{
    return script::random_linear(self, other, max);
}

} // namespace

// Halves go to the even neighbour (the built-in round): 0.125 to 2 places is 0.12.
GAME_SCRIPT(round_dec)
{
    const Value f = f_power(self, 10, Or(args[1], 0));
    return f_round(self, args[0] * f) / f;
}

GAME_SCRIPT(near)
{
    const Value t = f_abs(self, args[2]);
    return GreaterEq(args[0], args[1] - t) && LessEq(args[0], args[1] + t);
}

// The bounds are not reordered: low above high is false for every x.
GAME_SCRIPT(between)
{
    return GreaterEq(args[0], args[1]) && LessEq(args[0], args[2]);
}

// Intended: the roll comes from random_linear, so rng(p) is true with a
// probability of about p squared (rng(0.5) one time in four), and rng()
// without a chance never (a number against undefined is incomparable).
GAME_SCRIPT(rng)
{
    return Less(RandomLinear(self, other, 1), args[0]);
}

// Weights are fractions of 1 used as they are; the roll has random_linear's
// density, so element i wins with Ci^2 - C(i-1)^2 of the cumulative weights.
GAME_SCRIPT(choice_weighted)
{
    const Value choices = args[0], weights = args[1];
    if (!f_is_array(self, choices).Bool() || !f_is_array(self, weights).Bool())
        return kNoone;
    const Value roll = RandomLinear(self, other, 1);
    Value cumulative = 0;
    for (int32_t i = 0; Less(i, f_array_length(self, choices)); ++i) {
        const Value weight = weights.At(i);
        if (LessEq(roll, weight + cumulative))
            return choices.At(i);
        cumulative = cumulative + weight;
    }
    return kNoone;
}

// From second (0) up to first, by step (1): range(5) is 0..5, range(3, 1) is
// 1..3, range(-1) is empty. A step of 0 or below gives an empty array (it
// would never pass the bound).
GAME_SCRIPT(range)
{
    const Value first = args[0], second = Or(args[1], 0), step = Or(args[2], 1);
    const Value out = Value::NewArray();
    if (Greater(second, first) || !Greater(step, 0))
        return out;
    for (Value v = second; LessEq(v, first); v = v + step)
        f_array_push(self, out, v);
    return out;
}

// Into the closed interval [min, max] (max 0 by default, bounds swapped when
// reversed), one period max - min per pass: wrap(256, 0, 255) is 1. A value
// that is not finite, or bounds equal within the epsilon, come back as they
// are (no pass would bring them in); a value more than a million periods out
// first jumps whole periods.
GAME_SCRIPT(wrap)
{
    Value value = args[0], low = args[1], high = Or(args[2], 0);
    if (Greater(low, high))
        std::swap(low, high);
    const Value period = high - low;
    if (!std::isfinite(value.Real()) || !Greater(period, 0))
        return value;
    const double periods = std::floor(std::fabs(value.Real() - low.Real()) / period.Real());
    if (periods > kWrapPassLimit)
        value = value.Real() - std::copysign(periods - 1, value.Real() - low.Real()) * period.Real();
    while (Less(value, low) || Greater(value, high))
        value = Greater(value, high) ? value - period : value + period;
    return value;
}

GAME_SCRIPT(random_linear)
{
    return f_sqrt(self, Or(args[0], 1) * f_random(self, 1));
}

// An MD5 of the clock and the device, not random: every call while the
// second, minute or hour is 0 gives the same text.
GAME_SCRIPT(uuid_v4)
{
    const Value info = f_os_get_info(self);
    Value seed = f_get_timer(self);
    for (const BuiltinVar* v : {&v_current_second, &v_current_minute, &v_current_hour, &v_current_day, &v_current_month})
        seed = seed * global[*v].Get();
    const Value text = f_string(self, seed) + f_ds_map_find_value(self, info, "udid") +
                       f_string(self, f_ds_map_find_value(self, info, "video_adapter_subsysid"));
    const Value id = f_md5_string_unicode(self, text);
    f_ds_map_destroy(self, info);
    return id;
}

GAME_GLOBAL_SCRIPT(lib_math) {}

} // namespace lib_math
