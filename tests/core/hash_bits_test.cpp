#include "core/bits.h"
#include "value/murmur3.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Murmur3, KnownVectors)
{
    struct Case {
        const char* bytes;
        size_t length;
        uint32_t seed;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"a", 1, 0x9747B28Cu, 0x7FA09EA6u},
        {"ab", 2, 0x9747B28Cu, 0x74875592u},
        {"abc", 3, 0, 0xB3DD93FAu},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Murmur3_Hash32(c.bytes, c.length, c.seed), c.hash) << c.bytes << " seed " << c.seed;

    // Blocks are read bytewise: an odd start address gives the same hash.
    char buffer[48];
    std::memcpy(buffer + 1, "Hello, world!", 13);
    EXPECT_EQ(Murmur3_Hash32(buffer + 1, 13, 0x9747B28Cu), 0x24884CBAu);
}

TEST(NextPowerOfTwo, Table)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1023, 1024}, {1024, 1024}, {1025, 2048},
        {0x80000000u, 0x80000000u}, {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NextPowerOfTwo(in), out) << in;
}
