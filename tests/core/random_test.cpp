#include "core/random.h"

#include <gtest/gtest.h>

TEST(Random, SeedFillsStateByTheLinearStep)
{
    EXPECT_EQ(Random_SetSeed(0), 0u);
    RandomState s;
    Random_SaveState(&s);
    EXPECT_EQ(s.state[0], 38u);  // 2531011 >> 16
    EXPECT_EQ(s.state[1], 162u); // (38 x 214013 + 2531011) >> 16
    EXPECT_EQ(s.state[2], 567u);
    EXPECT_EQ(s.index, 0u);
    for (uint32_t w : s.state)
        EXPECT_LT(w, 65536u);
}

TEST(Random, FirstWordsFromSeedZero)
{
    Random_SetSeed(0);
    const uint32_t expected[] = {0xCF0C5FECu, 0xE6E40FCEu, 0x4D8D590Eu, 0xEE447205u, 0x8CA676E8u};
    for (uint32_t w : expected)
        EXPECT_EQ(Random_Next(), w);
    EXPECT_EQ(Random_SetSeed(12345), 12345u);
    EXPECT_EQ(Random_GetSeed(), 12345u);
    EXPECT_NE(Random_Next(), 0xCF0C5FECu);
}

TEST(Random, SaveAndRestoreRepeatTheSequence)
{
    Random_SetSeed(777);
    for (int i = 0; i < 21; ++i) // leave the index mid-way
        Random_Next();
    RandomState saved;
    Random_SaveState(&saved);
    EXPECT_EQ(saved.seed, 777u);
    uint32_t first[40];
    for (uint32_t& w : first)
        w = Random_Next();
    Random_SetSeed(1); // disturb everything, the seed included
    Random_RestoreState(&saved);
    for (uint32_t w : first)
        EXPECT_EQ(Random_Next(), w);
    EXPECT_EQ(Random_GetSeed(), 777u);

    saved.index = 1000; // a damaged record must not index outside the state
    Random_RestoreState(&saved);
    Random_Next();
}

TEST(Random, IntegerAndRealRanges)
{
    Random_SetSeed(42);
    bool seen[6] = {};
    for (int i = 0; i < 600; ++i) {
        const uint32_t v = Random_IRandom(-6);
        ASSERT_LT(v, 6u);
        seen[v] = true;
        const double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        const double s = Random_Real(-10.0);
        ASSERT_LE(s, 0.0);
        ASSERT_GT(s, -10.0);
    }
    for (bool b : seen)
        EXPECT_TRUE(b);
    EXPECT_LT(Random_IRandom(INT32_MIN), 0x80000000u);
    EXPECT_EQ(Random_IRandom(0), 0u);
}
