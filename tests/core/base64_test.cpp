#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes)
{
    std::vector<char> out(Base64_EncodedSize(static_cast<int64_t>(bytes.size())));
    EXPECT_TRUE(base64_encode(bytes.data(), static_cast<int>(bytes.size()), out.data(), static_cast<int>(out.size())));
    return out.data();
}

} // namespace

TEST(Base64, EncodesRfcVectorsAndBinary)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00", 3), "//4A"}, {std::string("\xFB\xFF", 2), "+/8="},
    };
    for (const auto& [plain, encoded] : cases)
        EXPECT_EQ(Encode(plain), encoded) << encoded;
}

TEST(Base64, EncodeIntoTooSmallOutputWritesNothingPastIt)
{
    char out[8];
    std::memset(out, '#', sizeof out);
    // "foobar" needs 9 bytes; offer 8, of which the last 3 are guard bytes.
    EXPECT_FALSE(base64_encode("foobar", 6, out, 5));
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(std::string(out + 5, 3), "###");
    EXPECT_TRUE(base64_encode("foo", 3, out, 5)); // exactly 4 + 1
    EXPECT_STREQ(out, "Zm9v");
}

TEST(Base64, DecodeStopsAtPaddingOrForeignCharacters)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"Zm9vYmFy", "foobar"},
        {"Zm9v!Zm9v", "foo"},  // "!" ends the input
        {"Zm9v\nYmFy", "foo"}, // so does a line break
        {"Zg", "f"},           // two valid characters give one byte
        {"Zm8", "fo"},
        {"Z", ""},             // a single leftover gives nothing
        {"Zm8=Zm9v", "fo"},    // the first "=" ends it
        {"", ""},
    };
    for (const Case& c : cases) {
        unsigned char out[16];
        const int n = Base64_Decode(c.text, sizeof out, out, false);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.text;
    }
}

TEST(Base64, DecodeBoundsAndTerminator)
{
    unsigned char out[4];
    std::memset(out, 0xEE, sizeof out);
    // Size 3 with terminate: room for 2 bytes, and no zero since 2 = 3 - 1.
    EXPECT_EQ(Base64_Decode("Zm9v", 3, out, true), 2);
    EXPECT_EQ(out[0], 'f');
    EXPECT_EQ(out[1], 'o');
    EXPECT_EQ(out[2], 0xEE);

    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Base64_Decode("Zm9v", 4, out, true), 3); // 3 = 4 - 1: no zero either
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "foo\xEE");

    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Base64_Decode("Zg==", 4, out, true), 1); // fewer: a zero follows
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0xEE);

    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Base64_Decode("Zm9vYmFy", 3, out, false), 3); // surplus dropped, no terminator
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(Base64_Decode("Zm9v", 0, out, true), 0);
}

TEST(Base64, DecodedLength)
{
    const std::pair<const char*, int> cases[] = {
        {"", -3}, {"Zm9v", 3}, {"Zm8=", 2}, {"Zg==", 1}, {"Zm9vYm", 4}, {"Zm9vYmFy", 6}, {"Zm9v!", 3},
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(Base64_DecodedLength(text), length) << text;
}

TEST(Base64, RoundTripsEveryTailLength)
{
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
        const std::string encoded = Encode(bytes);
        std::vector<unsigned char> out(bytes.size() + 1);
        const int decoded = Base64_Decode(encoded.c_str(), static_cast<int>(out.size()), out.data(), false);
        EXPECT_EQ(std::string(out.begin(), out.begin() + decoded), bytes) << n;
        bytes += static_cast<char>(n * 37 + 11);
    }
}
