// MurmurHash3, x86 32-bit variant, for name hashing.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Murmur3_Hash32(const void* bytes, size_t length, uint32_t seed);
