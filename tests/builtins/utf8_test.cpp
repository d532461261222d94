#include "builtins/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Utf8, PutCharWritesOneToFourBytesAndDecodeReadsThemBack)
{
    struct Case {
        uint32_t c;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        char buffer[8] = {};
        char* out = buffer;
        UTF8_PutChar(out, c.c);
        EXPECT_EQ(std::string(buffer, out), c.bytes) << std::hex << c.c;
        EXPECT_EQ(UTF8_EncodedLength(c.c), int(c.bytes.size()));
        const char* in = buffer;
        EXPECT_EQ(UTF8_DecodeNext(in), c.c);
        EXPECT_EQ(in, out);
        EXPECT_EQ(UTF8_Decode(buffer), c.c);
    }
}

TEST(Utf8, WalksStopAtTheTerminatorInsideACharacter)
{
    // A 3-byte lead followed by one byte and the end: the walk never passes the terminator.
    const char text[] = "\xE2\x82";
    const char* p = text;
    EXPECT_EQ(UTF8_DecodeNext(p), (0x2u << 6) | 0x2u);
    EXPECT_EQ(p, text + 2);
    EXPECT_EQ(UTF8_Next(text), text + 2);
}

TEST(Utf8, LengthCountsCharactersAtEveryAlignment)
{
    alignas(8) char buffer[64];
    const std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9"; // three 2-byte characters
    for (int shift = 0; shift < 8; ++shift) {
        std::memcpy(buffer + shift, text.c_str(), text.size() + 1);
        EXPECT_EQ(UTF8_Length(buffer + shift), 3) << shift;
    }
    const std::string longer = "h\xC3\xA9llo w\xE2\x82\xAC rld \xF0\x9F\x98\x80 and some ascii"; // 29 characters
    for (int shift = 0; shift < 8; ++shift) {
        std::memcpy(buffer + shift, longer.c_str(), longer.size() + 1);
        EXPECT_EQ(UTF8_Length(buffer + shift), 29) << shift;
    }
    EXPECT_EQ(UTF8_Length(""), 0);
}

TEST(Utf8, CompareStopsAtTheCountTheEndOrADifference)
{
    struct Case {
        const char* a;
        const char* b;
        int n;
        int expected;
    } cases[] = {
        {"abc", "abd", 10, 'c' - 'd'},
        {"abc", "abd", 2, 0},   // two characters only
        {"abc", "xbc", 0, 'a' - 'x'},
        {"abc", "abx", 0, 0},   // a count of 0 compares one character
        {"abc", "abx", 1, 0},
        {"ab", "abc", 10, -'c'}, // the end of a
        {"abc", "ab", 10, 'c'},
        {"\xE2\x82\xAC", "\xC3\xA9", 1, 0x20AC - 0xE9},
        {"same", "same", 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8_Compare(c.a, c.b, c.n), c.expected) << c.a << " " << c.b << " " << c.n;
}

TEST(Utf8, CompareNoCaseMapsToLowerAndAnswersTheUnmappedDifference)
{
    EXPECT_EQ(UTF8_CompareNoCase("HeLLo", "hello"), 0);
    EXPECT_EQ(UTF8_CompareNoCase("\xC3\x80" "B", "\xC3\xA0" "b"), 0); // À and à
    EXPECT_EQ(UTF8_CompareNoCase("Ab", "aC"), 'b' - 'C');
    EXPECT_EQ(UTF8_CompareNoCase("a", "ab"), -'b');
}

TEST(Utf8, FindLastOfWalksBackFromTheEnd)
{
    const char* path = "dir/sub\\file.txt";
    EXPECT_EQ(UTF8_FindLastOf(path, '/', '\\'), path + 7);
    EXPECT_EQ(UTF8_FindLastOf(path, '/', '/'), path + 3);
    EXPECT_EQ(UTF8_FindLastOf("h\xC3\xA9llo", '/', '\\'), nullptr);
    EXPECT_EQ(UTF8_FindLastOf("", '/', '\\'), nullptr);
}

TEST(Utf8, WhiteSpaceTable)
{
    const uint32_t space[] = {0x09, 0x0A, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x180E, 0x2000, 0x200D,
                              0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
    const uint32_t other[] = {0x08, 0x0E, 0x21, 'a', 0x84, 0xA1, 0x200E, 0x2030, 0x20AC, 0x1F600, 0};
    for (uint32_t c : space) {
        char buffer[8] = {};
        char* out = buffer;
        UTF8_PutChar(out, c);
        EXPECT_TRUE(UTF8_IsSpace(buffer)) << std::hex << c;
    }
    for (uint32_t c : other) {
        char buffer[8] = {};
        char* out = buffer;
        UTF8_PutChar(out, c);
        EXPECT_FALSE(UTF8_IsSpace(buffer)) << std::hex << c;
    }
}
