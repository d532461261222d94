// Comparisons with script rules: loose equality, strict equality and the
// relational comparison. Those that may run script code (a struct's
// "valueOf" or "toString") answer an error code of js_convert.h.
#pragma once

#include "value/rvalue.h"

#include <cstdint>

// out becomes 1 or 0. Kinds that differ meet through numbers and primitives;
// of two equal kinds only numbers, strings, undefined, null, objects and
// bools compare (two int32 values are unequal).
int JS_AbstractEquals(double* out, const RValue* x, const RValue* y);
bool JS_StrictEquals(const RValue* x, const RValue* y);
// x < y: out (fresh storage) becomes a bool, or undefined when a number is
// NaN. leftFirst: x is converted to a primitive before y.
int JS_Compare(RValue* out, const RValue* x, const RValue* y, bool leftFirst);
// The exponent bits of the double in place; bit 0 is set when it is infinite or NaN.
uint64_t Double_ExponentBits(double value);
