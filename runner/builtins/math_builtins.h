// The math group of built-ins: numbers, random numbers, type tests and
// conversions, geometry and the comparison epsilon, together with the array,
// string, method and weak-reference built-ins that register in the same
// pass; and the plain helpers that the game's code calls in place of the
// built-ins, with the same results on plain values.
#pragma once

#include "value/rvalue.h"

#include <cstdint>

// Registers the group's 177 built-ins in their fixed order (InitOVLFunctions' "Math.." row).
void MathFunctions_Register();

// --- direct helpers -------------------------------------------------------------------------
double Math_Abs(double x);
double Math_Sign(double x);
double Math_Cos(double radians);
double Math_DegToRad(double degrees);
double Math_Random(double x);
double Math_RandomRange(double a, double b);
double Math_IRandom(int64_t n);
double Math_IRandomRange(int64_t a, int64_t b);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
float Math_PointDirection(float x1, float y1, float x2, float y2);
// The result becomes a copy of the smallest (largest) argument read as a
// number, the first of equals, kind and all; the number 0 without arguments.
RValue* Math_Max(RValue* result, int count, RValue** args);
RValue* Math_Min(RValue* result, int count, RValue** args);
// A copy of one argument picked at random; the number 0 without arguments.
RValue* Random_Choose(RValue* result, int count, RValue** args);
// Two draws (low word first) with bit 63 cleared, modulo |n|, with the sign
// of n: in [0, n) or (n, 0]. n must not be 0.
int64_t Random_IRandom64(int64_t n);
