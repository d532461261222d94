#include "core/child_process.h"
#include "core/hiscore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class HighScore : public testing::Test {
protected:
    void SetUp() override
    {
        HighScore_Clear();
        HighScore_LoadFrom(""); // clears the changed flag
        path_ = testing::TempDir() + "hiscore_test/hiscore.dat";
        std::remove(path_.c_str());
    }
    std::vector<int32_t> Values() const
    {
        std::vector<int32_t> v;
        for (int i = 1; i <= kHighScoreCount; ++i)
            v.push_back(HighScore_GetValue(i));
        return v;
    }
    std::string path_;
};

TEST_F(HighScore, ClearedTableHoldsNobody)
{
    for (int i = 1; i <= kHighScoreCount; ++i) {
        EXPECT_STREQ(HighScore_GetName(i), "<nobody>");
        EXPECT_EQ(HighScore_GetValue(i), 0);
    }
    EXPECT_STREQ(HighScore_GetName(0), "");
    EXPECT_EQ(HighScore_GetValue(11), 0);
    EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScore, InsertionOrderAndEqualValues)
{
    HighScore_Add("first five", 5);
    HighScore_Add("nine", 9);
    HighScore_Add("second five", 5);
    EXPECT_EQ(Values(), (std::vector<int32_t>{9, 5, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(HighScore_GetName(2), "first five"); // the older equal score stays above
    EXPECT_STREQ(HighScore_GetName(3), "second five");
    EXPECT_EQ(HighScore_LastPosition(), 3);
    EXPECT_TRUE(HighScore_Changed());

    for (int i = 0; i < 10; ++i)
        HighScore_Add("big", 100 + i);
    EXPECT_EQ(Values().back(), 100); // the tenth falls off
    HighScore_LoadFrom(""); // clear the flag
    HighScore_Add("too low", 50);
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(HighScore_GetValue(10), 100);
}

TEST_F(HighScore, FileLayoutPadsNamesWithF0)
{
    HighScore_Add("abcde", 7);   // 5 bytes: 3 bytes of padding
    HighScore_Add("abcdefgh", 3); // 8 bytes: none
    const std::vector<uint8_t> f = HighScore_Encode();
    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "HISC");
    EXPECT_EQ(uint32_t(f[4] | f[5] << 8 | f[6] << 16 | f[7] << 24), f.size());
    const std::vector<uint8_t> first = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0, 7, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 8, f.begin() + 24), first);
    const std::vector<uint8_t> second = {8, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 3, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 24, f.begin() + 40), second);
    // Eight "<nobody>" entries of 16 bytes follow.
    EXPECT_EQ(f.size(), 8u + 16 + 16 + 8 * 16);
}

TEST_F(HighScore, SavedAndLoadedByteForByte)
{
    HighScore_Add("Ann", 300);
    HighScore_Add("", 200); // an empty name keeps its score
    HighScore_Add("\xC3\xA9l\xC3\xA8ve", 5);
    ASSERT_TRUE(HighScore_SaveTo(path_));
    EXPECT_FALSE(HighScore_Changed());
    const std::vector<uint8_t> saved = ReadBytes(path_);
    ASSERT_EQ(saved, HighScore_Encode());

    HighScore_Clear();
    ASSERT_TRUE(HighScore_LoadFrom(path_));
    EXPECT_STREQ(HighScore_GetName(1), "Ann");
    EXPECT_STREQ(HighScore_GetName(2), "");
    EXPECT_EQ(HighScore_GetValue(2), 200);
    EXPECT_STREQ(HighScore_GetName(3), "\xC3\xA9l\xC3\xA8ve");
    EXPECT_EQ(HighScore_GetValue(3), 5);
    ASSERT_TRUE(HighScore_SaveTo(path_));
    EXPECT_EQ(ReadBytes(path_), saved);
}

TEST_F(HighScore, DamagedFilesAreIgnoredWhole)
{
    HighScore_Add("Kept", 42);
    ASSERT_TRUE(HighScore_SaveTo(path_));
    const std::vector<uint8_t> good = ReadBytes(path_);

    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"foreign magic", good});
    cases.back().bytes[0] = 'X';
    cases.push_back({"stored total beyond the file", good});
    cases.back().bytes[4] += 4;
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    cases.push_back({"first name length 300", good});
    cases.back().bytes[8] = 0x2C, cases.back().bytes[9] = 0x01;
    cases.push_back({"last entry cut by the stored total", good});
    cases.back().bytes[4] -= 4;

    // Another table in memory: a damaged file must change none of it.
    HighScore_Clear();
    HighScore_Add("Memory", 7);
    const std::vector<uint8_t> before = HighScore_Encode();
    for (const Damage& d : cases) {
        WriteBytes(path_, d.bytes);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(HighScore_LoadFrom(path_)) << d.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("is damaged"), std::string::npos) << d.what << ": " << out;
        EXPECT_EQ(HighScore_Encode(), before) << d.what;
        EXPECT_EQ(ReadBytes(path_), d.bytes) << d.what; // the file itself is left alone
    }

    // A missing file says nothing.
    std::remove(path_.c_str());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(HighScore_LoadFrom(path_));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
