#include "value/murmur3.h"


namespace {
constexpr uint32_t kC1 = 0xCC9E2D51u;
constexpr uint32_t kC2 = 0x1B873593u;

constexpr uint32_t Rotl(uint32_t x, int r)
{
    return x << r | x >> (32 - r);
}

constexpr uint32_t MixKey(uint32_t k)
{
    return Rotl(k * kC1, 15) * kC2;
}
} // namespace

uint32_t Murmur3_Hash32(const void* bytes, size_t length, uint32_t seed)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    const size_t blocks = length / 4;
    uint32_t h = seed;
    for (size_t i = 0; i < blocks; ++i) {
        const uint8_t* b = data + 4 * i; // little-endian words, read bytewise: no alignment needed
        const uint32_t k = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        h ^= MixKey(k);
        h = Rotl(h, 13) * 5 + 0xE6546B64u;
    }
    const uint8_t* tail = data + 4 * blocks;
    uint32_t k = 0;
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1: k ^= tail[0]; h ^= MixKey(k);
    }
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
