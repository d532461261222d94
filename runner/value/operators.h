// Arithmetic and comparison of values of any kind: one small routine per
// operator and operand form, called by the game's code. Every equality and
// ordering test of values goes through RValue_Compare.
#pragma once

#include "value/rvalue.h"

#include <cmath>
#include <cstdint>

// The comparison epsilon (1e-05 unless the game sets it).
extern double g_CompareEpsilon;
// math_set_epsilon's rule: 0 <= e < 1; 0 stores 1e-11. False when refused.
bool Compare_SetEpsilon(double epsilon);

enum CompareMode : int { COMPARE_EQUALITY = 0, COMPARE_ORDERING = 1 };
constexpr int kCompareIncomparable = -2;
// 0 equal, -1 a is less, 1 a is greater (or they differ), -2 incomparable.
int RValue_Compare(const RValue* a, const RValue* b, double epsilon, int mode);

// Two numbers as RValue_Compare orders them: a - b within epsilon is equal;
// NaN is equal only as the difference of two infinities. Inline for the
// loops that compare numbers by the million (grid statistics).
template <class T>
inline int Compare_WithinEpsilon(T a, T b, double e)
{
    double d = static_cast<double>(a - b); // single-precision operands subtract in single precision
    if (d != d)
        d = std::isinf(a) && std::isinf(b) ? 0 : 2 * e;
    if (std::fabs(d) <= e)
        return 0;
    return d < 0 ? -1 : 1;
}

// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void RValue_ReportBadOperands(const char* op, const RValue* left, const RValue* right);

// --- in place: the left operand changes and is returned ---------------------------------------
RValue* RValue_AddAssign(RValue* l, const RValue* r);
RValue* RValue_AddAssignInt(RValue* l, int32_t n);
RValue* RValue_AddAssignReal(RValue* l, double x);
RValue* RValue_SubAssign(RValue* l, const RValue* r);
RValue* RValue_MulAssign(RValue* l, const RValue* r);
RValue* RValue_DivAssign(RValue* l, const RValue* r);
RValue* RValue_ModAssign(RValue* l, const RValue* r);
RValue* RValue_Increment(RValue* v);
RValue* RValue_Decrement(RValue* v);

// --- value-producing: result is fresh storage; the operands are unchanged ---------------------------
RValue* RValue_Add(RValue* result, const RValue* l, const RValue* r);
RValue* RValue_AddInt(RValue* result, const RValue* l, int32_t n);
RValue* RValue_AddReal(RValue* result, const RValue* l, double x);
RValue* RValue_IntAdd(RValue* result, int32_t n, const RValue* r);
RValue* RValue_RealAdd(RValue* result, double x, const RValue* r);
RValue* RValue_AddAssignIntChecked(RValue* result, const RValue* l); // l + 42
RValue* RValue_Sub(RValue* result, const RValue* l, const RValue* r);
RValue* RValue_SubInt(RValue* result, const RValue* l, int32_t n);
RValue* RValue_SubReal(RValue* result, const RValue* l, double x);
RValue* RValue_IntSub(RValue* result, int32_t n, const RValue* r);
RValue* RValue_Mul(RValue* result, const RValue* l, const RValue* r);
RValue* RValue_MulInt(RValue* result, const RValue* l, int32_t n);
RValue* RValue_MulReal(RValue* result, const RValue* l, double x);
RValue* RValue_IntMul(RValue* result, int32_t n, const RValue* r);
RValue* RValue_RealMul(RValue* result, double x, const RValue* r);
RValue* RValue_Div(RValue* result, const RValue* l, const RValue* r);
RValue* RValue_DivReal(RValue* result, const RValue* l, double x);
RValue* RValue_RealDiv(RValue* result, double x, const RValue* r);
RValue* RValue_PostDecrement(RValue* result, RValue* v);

// --- comparisons -------------------------------------------------------------------------------
bool RValue_Equals(const RValue* a, const RValue* b);
bool RValue_NotEquals(const RValue* a, const RValue* b);
bool RValue_EqualsInt(const RValue* a, int32_t n);
bool RValue_NotEqualsInt(const RValue* a, int32_t n);
bool RValue_EqualsInt64(const RValue* a, int64_t n);
bool RValue_NotEqualsInt64(const RValue* a, int64_t n);
bool RValue_LessThan(const RValue* a, const RValue* b);
bool RValue_LessThanInt(const RValue* a, int32_t n);
bool RValue_LessThanReal(const RValue* a, double x);
bool RValue_GreaterThan(const RValue* a, const RValue* b);
bool RValue_GreaterThanInt(const RValue* a, int32_t n);
bool RValue_GreaterReal(const RValue* a, double x);
bool RValue_LessOrEqual(const RValue* a, const RValue* b);
bool RValue_LessOrEqualInt(const RValue* a, int32_t n);
bool RValue_LessEqualReal(const RValue* a, double x);
bool RValue_GreaterOrEqual(const RValue* a, const RValue* b);
bool RValue_GreaterOrEqualInt(const RValue* a, int32_t n);
