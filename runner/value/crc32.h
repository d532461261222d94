// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320) without the final
// inversion: results are the complement of the usual CRC-32. Used for text
// hashing, buffers, containers and the network layer.
#pragma once

#include <cstdint>

void CRC32_InitTable();
uint32_t CRC32_Bytes(const void* data, int length);
uint32_t CRC32_String(const char* text);
