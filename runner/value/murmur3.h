// MurmurHash3, x86 32-bit variant: the hash of text keys (String_Hash).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Murmur3_Hash32(const void* bytes, size_t length, uint32_t seed);
