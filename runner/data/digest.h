// Message digests: MD5 (RFC 1321) and SHA-1 (FIPS 180-1), fed in pieces.
// The CRC-32 is value/crc32.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t state[4];
    uint64_t length; // bytes fed so far
    uint8_t block[64];
};
void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* data, size_t length);
void MD5_Final(MD5Context* context, uint8_t digest[16]);

struct SHA1Context {
    uint32_t state[5];
    uint64_t length;
    uint8_t block[64];
};
void SHA1_Init(SHA1Context* context);
void SHA1_Update(SHA1Context* context, const void* data, size_t length);
void SHA1_Final(SHA1Context* context, uint8_t digest[20]);

// Lower-case hexadecimal texts: 32 digits for MD5, 40 for SHA-1, and a zero byte.
void MD5_Hex(const void* data, size_t length, char out[33]);
void SHA1_Hex(const void* data, size_t length, char out[41]);
// Two lower-case digits per byte, then a zero byte.
void Digest_ToHex(const uint8_t* digest, size_t length, char* out);
