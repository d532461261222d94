#include "value/crc32.h"

#include <cstring>

void CRC32_InitTable() {}

uint32_t CRC32_Bytes(const void* data, int length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        // Little-endian words: byte 0 in the low bits.
        const uint32_t one = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
                             uint32_t(p[i + 3]) << 24;
        const uint32_t two = uint32_t(p[i + 4]) | uint32_t(p[i + 5]) << 8 | uint32_t(p[i + 6]) << 16 |
                             uint32_t(p[i + 7]) << 24;
        crc = crc32_detail::Fold8(crc, one, two);
    }
    for (; i < length; ++i)
        crc = (crc >> 8) ^ crc32_detail::kTables.t[0][(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr)
        return 0xFFFFFFFFu;
    return CRC32_Bytes(text, static_cast<int>(std::strlen(text)));
}
