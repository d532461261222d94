#include "value/crc32.h"

#include <cstring>

namespace {
uint32_t g_table[256];
bool g_built = false;
}

void CRC32_InitTable()
{
    if (g_built)
        return;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_table[i] = c;
    }
    g_built = true;
}

uint32_t CRC32_Bytes(const void* data, int length)
{
    CRC32_InitTable();
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ g_table[(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr)
        return 0xFFFFFFFFu;
    return CRC32_Bytes(text, static_cast<int>(std::strlen(text)));
}
