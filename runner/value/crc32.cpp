#include "value/crc32.h"

#include <cstring>

void CRC32_InitTable() {}

uint32_t CRC32_Bytes(const void* data, int length)
{
    return CRC32_Inline(data, length > 0 ? size_t(length) : 0);
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr)
        return 0xFFFFFFFFu;
    return CRC32_Bytes(text, static_cast<int>(std::strlen(text)));
}
