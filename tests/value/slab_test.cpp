#include "value/slab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Takes of any size and alignment: each at a multiple of its alignment,
// none overlapping another (every take's bytes keep what was written into
// them after all the takes), a take larger than a block taken whole.
TEST(BlockArena, TakesAreAlignedAndApart)
{
    struct Case {
        size_t bytes, align;
    };
    const Case cases[] = {{1, 1},  {7, 1},   {3, 2},     {1, 16},  {5, 4},    {13, 8},  {16, 16}, {0, 1},
                          {2, 1},  {40, 16}, {9000, 1},  {9000, 8}, {1, 1},   {20000, 16}, {3, 1}, {31, 4},
                          {64, 16}, {1, 2},  {16300, 1}, {1, 1},    {17, 16}, {2, 8}};
    CBlockArena arena;
    struct Taken {
        unsigned char* at;
        size_t bytes;
        unsigned char fill;
    };
    std::vector<Taken> taken;
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) {
            auto* at = static_cast<unsigned char*>(arena.Take(c.bytes, c.align));
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % c.align, 0u) << c.bytes << " at " << c.align;
            const auto fill = static_cast<unsigned char>(taken.size() * 37 + 1);
            std::memset(at, fill, c.bytes);
            taken.push_back({at, c.bytes, fill});
        }
    for (size_t i = 0; i < taken.size(); ++i)
        for (size_t b = 0; b < taken[i].bytes; ++b)
            ASSERT_EQ(taken[i].at[b], taken[i].fill) << "take " << i << " byte " << b;
    arena.Free();
    // Freed, it starts again with a new block.
    EXPECT_NE(arena.Take(8), nullptr);
    arena.Free();
}
