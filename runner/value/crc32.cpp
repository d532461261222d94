#include "value/crc32.h"

#include <cstring>

namespace {
// g_table[0] is the byte-at-a-time table; g_table[k] advances a byte through
// k more zero bytes, so eight bytes are folded with eight independent look-ups
// (the same CRC as the byte loop, without its chain of dependent steps).
uint32_t g_table[8][256];
bool g_built = false;

uint32_t ByteStep(uint32_t crc, uint8_t byte)
{
    return (crc >> 8) ^ g_table[0][(crc ^ byte) & 0xFF];
}
} // namespace

void CRC32_InitTable()
{
    if (g_built)
        return;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_table[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            g_table[k][i] = (g_table[k - 1][i] >> 8) ^ g_table[0][g_table[k - 1][i] & 0xFF];
    g_built = true;
}

uint32_t CRC32_Bytes(const void* data, int length)
{
    CRC32_InitTable();
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        // Little-endian words: byte 0 in the low bits.
        const uint32_t one = (uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
                              uint32_t(p[i + 3]) << 24) ^ crc;
        const uint32_t two = uint32_t(p[i + 4]) | uint32_t(p[i + 5]) << 8 | uint32_t(p[i + 6]) << 16 |
                             uint32_t(p[i + 7]) << 24;
        crc = g_table[7][one & 0xFF] ^ g_table[6][(one >> 8) & 0xFF] ^ g_table[5][(one >> 16) & 0xFF] ^
              g_table[4][one >> 24] ^ g_table[3][two & 0xFF] ^ g_table[2][(two >> 8) & 0xFF] ^
              g_table[1][(two >> 16) & 0xFF] ^ g_table[0][two >> 24];
    }
    for (; i < length; ++i)
        crc = ByteStep(crc, p[i]);
    return crc;
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr)
        return 0xFFFFFFFFu;
    return CRC32_Bytes(text, static_cast<int>(std::strlen(text)));
}
