#include "data/digest.h"

#include <cstring>

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint32_t LoadBE(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The shared block feeder: whole 64-byte blocks go to the compression routine.
template <class Context, void (*Compress)(uint32_t*, const uint8_t*)>
void Feed(Context* context, const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    size_t filled = context->length % 64;
    context->length += length;
    if (filled != 0) {
        const size_t n = length < 64 - filled ? length : 64 - filled;
        std::memcpy(context->block + filled, p, n);
        p += n;
        length -= n;
        if (filled + n < 64)
            return;
        Compress(context->state, context->block);
    }
    for (; length >= 64; p += 64, length -= 64)
        Compress(context->state, p);
    std::memcpy(context->block, p, length);
}

// The shared padding: 0x80, zeros, and the bit length in the last 8 bytes.
template <class Context, void (*Compress)(uint32_t*, const uint8_t*)>
void Pad(Context* context, bool bigEndian)
{
    const uint64_t bits = context->length * 8;
    size_t filled = context->length % 64;
    context->block[filled++] = 0x80;
    if (filled > 56) {
        std::memset(context->block + filled, 0, 64 - filled);
        Compress(context->state, context->block);
        filled = 0;
    }
    std::memset(context->block + filled, 0, 56 - filled);
    for (int i = 0; i < 8; ++i)
        context->block[56 + i] = static_cast<uint8_t>(bits >> (bigEndian ? 56 - 8 * i : 8 * i));
    Compress(context->state, context->block);
}

void MD5_Compress(uint32_t* state, const uint8_t* block)
{
    static constexpr uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    };
    static constexpr int kShift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = LoadLE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int g;
        switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[round * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void SHA1_Compress(uint32_t* state, const uint8_t* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBE(block + 4 * i);
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

void MD5_Init(MD5Context* context)
{
    *context = {{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, 0, {}};
}

void MD5_Update(MD5Context* context, const void* data, size_t length) { Feed<MD5Context, MD5_Compress>(context, data, length); }

void MD5_Final(MD5Context* context, uint8_t digest[16])
{
    Pad<MD5Context, MD5_Compress>(context, false);
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (8 * (i % 4)));
}

void SHA1_Init(SHA1Context* context)
{
    *context = {{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}, 0, {}};
}

void SHA1_Update(SHA1Context* context, const void* data, size_t length) { Feed<SHA1Context, SHA1_Compress>(context, data, length); }

void SHA1_Final(SHA1Context* context, uint8_t digest[20])
{
    Pad<SHA1Context, SHA1_Compress>(context, true);
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (24 - 8 * (i % 4)));
}

void Digest_ToHex(const uint8_t* digest, size_t length, char* out)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[2 * length] = '\0';
}

namespace {

// One digest of a whole block as hexadecimal text.
template <class Context, void (*Init)(Context*), void (*Update)(Context*, const void*, size_t),
          void (*Final)(Context*, uint8_t*), size_t Bytes>
void HexDigest(const void* data, size_t length, char* out)
{
    Context context;
    uint8_t digest[Bytes];
    Init(&context);
    Update(&context, data, length);
    Final(&context, digest);
    Digest_ToHex(digest, Bytes, out);
}

} // namespace

void MD5_Hex(const void* data, size_t length, char out[33])
{
    HexDigest<MD5Context, MD5_Init, MD5_Update, MD5_Final, 16>(data, length, out);
}

void SHA1_Hex(const void* data, size_t length, char out[41])
{
    HexDigest<SHA1Context, SHA1_Init, SHA1_Update, SHA1_Final, 20>(data, length, out);
}
