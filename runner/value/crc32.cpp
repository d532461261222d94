#include "value/crc32.h"

#include <bit>
#include <cstring>

void CRC32_InitTable() {}

namespace {
// Little-endian words of the bytes at p: byte 0 in the low bits.
uint32_t Word32(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}
} // namespace

uint32_t CRC32_Bytes(const void* data, int length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    int i = 0;
    for (; i + 8 <= length; i += 8)
        crc = crc32_detail::Fold8(crc, Word32(p + i), Word32(p + i + 4));
    // The last one to seven bytes: four folded at once where there are four,
    // then a byte at a time.
    const auto& t = crc32_detail::kTables.t;
    if (length - i >= 4) {
        const uint32_t w = Word32(p + i) ^ crc;
        crc = t[3][w & 0xFF] ^ t[2][(w >> 8) & 0xFF] ^ t[1][(w >> 16) & 0xFF] ^ t[0][w >> 24];
        i += 4;
    }
    for (; i < length; ++i)
        crc = (crc >> 8) ^ t[0][(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr)
        return 0xFFFFFFFFu;
    return CRC32_Bytes(text, static_cast<int>(std::strlen(text)));
}
