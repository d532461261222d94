// Power-of-two rounding for texture and buffer sizes.
#pragma once

#include <cstdint>

// The smallest power of two not below value: 1 -> 1, 5 -> 8, 0 -> 0, and 0
// when the result would not fit (above 0x80000000).
constexpr uint32_t NextPowerOfTwo(uint32_t value)
{
    --value;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}
