// Small values for the table tests of conversions, operators and value text.
#pragma once

#include "value/rvalue.h"

inline RValue Kind(uint32_t kind, int64_t payload = 0)
{
    RValue v;
    RValue_Set(&v, kind, payload);
    return v;
}
inline RValue Int32(int32_t n) { return Kind(KIND_INT32, static_cast<uint32_t>(n)); }
inline RValue Int64(int64_t n) { return Kind(KIND_INT64, n); }
// A bool value holding any payload (NaN included).
inline RValue BoolOf(double d)
{
    RValue v = Kind(KIND_BOOL);
    v.real = d;
    return v;
}

// Holds a value and frees it at the end of the case.
struct Held {
    RValue v;
    explicit Held(RValue value) : v(value) {}
    ~Held() { RValue_FreeIfRef(&v); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};
