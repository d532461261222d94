// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320) without the final
// inversion: results are the complement of the usual CRC-32. Used for text
// hashing, buffers, containers and the network layer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The tables are built by the compiler; this stays for the start-up order
// and does nothing.
void CRC32_InitTable();
uint32_t CRC32_Bytes(const void* data, int length);
uint32_t CRC32_String(const char* text);

namespace crc32_detail {
// kTables.t[0] is the byte-at-a-time table; t[k] advances a byte through k
// more zero bytes, so eight bytes are folded with eight independent look-ups
// (the same CRC as the byte loop, without its chain of dependent steps).
struct Tables {
    uint32_t t[8][256];
};
constexpr Tables MakeTables()
{
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables.t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables.t[k][i] = (tables.t[k - 1][i] >> 8) ^ tables.t[0][tables.t[k - 1][i] & 0xFF];
    return tables;
}
inline constexpr Tables kTables = MakeTables();

// Eight bytes, byte 0 in the low bits of `one`, folded into crc.
inline uint32_t Fold8(uint32_t crc, uint32_t one, uint32_t two)
{
    const auto& t = kTables.t;
    one ^= crc;
    return t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
           t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
}
} // namespace crc32_detail

// CRC32_Bytes of the eight little-endian bytes of word (a number key's hash,
// inline for the maps' lookups).
inline uint32_t CRC32_Word(uint64_t word)
{
    return crc32_detail::Fold8(0xFFFFFFFFu, uint32_t(word), uint32_t(word >> 32));
}

// CRC32_Bytes inline, for the maps' lookups by text: the probe's hash, its
// chain walk and the next lookup's start then lie in one stretch of code, so
// the processor runs ahead into the next lookup's memory reads while the
// last one's are still missing. CRC32_Bytes is this routine out of line.
inline uint32_t CRC32_Inline(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 8 <= length; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            crc = crc32_detail::Fold8(crc, uint32_t(w), uint32_t(w >> 32));
        }
    for (; i < length; ++i)
        crc = (crc >> 8) ^ crc32_detail::kTables.t[0][(crc ^ p[i]) & 0xFF];
    return crc;
}
