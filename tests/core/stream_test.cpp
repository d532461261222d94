#include "core/stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Bytes(const Stream& s)
{
    return std::string(reinterpret_cast<const char*>(s.data), static_cast<size_t>(s.size));
}

std::vector<uint8_t> Deflate(const std::string& plain)
{
    uLongf size = compressBound(plain.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
    out.resize(size);
    return out;
}

// A stream holding {uint32 length, zlib data}, cursor at the start.
void MakeCompressed(Stream* s, const std::vector<uint8_t>& z, uint32_t length)
{
    Stream_Init(s, 0);
    Stream_WriteInt(s, static_cast<int32_t>(length));
    Stream_WriteBytes(s, z.data(), static_cast<int64_t>(z.size()));
    s->size = s->position; // a stream being read holds exactly its bytes
    Stream_Seek(s, 0, 0);
}

std::string Sample(size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return text;
}

} // namespace

TEST(Stream, WritesGrowAndReadBackLittleEndian)
{
    Stream s;
    Stream_Init(&s, 0);
    Stream_WriteInt(&s, 0x01020304);
    EXPECT_EQ(s.size, 4); // from 0: exactly what the write needs
    Stream_WriteInt64(&s, -2);
    EXPECT_EQ(s.size, 12); // max(2 x 4, 4 + 8)
    Stream_WriteDouble(&s, 1.5);
    Stream_WriteString(&s, "hi");
    Stream_WriteString(&s, nullptr);
    EXPECT_EQ(s.position, 4 + 8 + 8 + 6 + 4);
    EXPECT_EQ(std::memcmp(s.data, "\x04\x03\x02\x01", 4), 0);

    Stream_Seek(&s, 0, 0);
    EXPECT_EQ(Stream_ReadInt(&s), 0x01020304);
    EXPECT_EQ(Stream_ReadInt64(&s), -2);
    EXPECT_EQ(Stream_ReadDouble(&s), 1.5);
    EXPECT_EQ(Stream_ReadString(&s), std::optional<std::string>("hi"));
    EXPECT_EQ(Stream_ReadString(&s), std::nullopt); // length 0
}

TEST(Stream, ReadsPastTheEnd)
{
    Stream s;
    Stream_Init(&s, 0);
    Stream_WriteInt(&s, 5);
    Stream_WriteBytes(&s, "abc", 3);
    s.size = s.position;
    Stream_Seek(&s, 0, 0);
    // Length 5 with 3 bytes left: the 3 characters, cursor at the end.
    EXPECT_EQ(Stream_ReadString(&s), std::optional<std::string>("abc"));
    EXPECT_EQ(s.position, s.size);
    EXPECT_EQ(Stream_ReadInt(&s), 0);
    EXPECT_EQ(s.position, s.size); // at the end the cursor stays

    Stream_Seek(&s, -2, 2); // two bytes left: "bc", the rest reads as 0
    EXPECT_EQ(Stream_ReadInt(&s), 'b' | 'c' << 8);

    // A huge length field with little behind it: only what is there.
    Stream t;
    Stream_Init(&t, 0);
    Stream_WriteInt(&t, -1);
    Stream_WriteBytes(&t, "xy", 2);
    t.size = t.position;
    Stream_Seek(&t, 0, 0);
    EXPECT_EQ(Stream_ReadString(&t), std::optional<std::string>("xy"));

    char buffer[8];
    Stream_Seek(&t, 4, 0);
    EXPECT_EQ(Stream_Read(&t, buffer, 8), 2);
    EXPECT_EQ(Stream_Read(&t, buffer, 8), 0);
}

TEST(Stream, SeekOriginsAndBounds)
{
    Stream s;
    Stream_Init(&s, 10);
    EXPECT_EQ(Stream_Seek(&s, 3, 0), 3);
    EXPECT_EQ(Stream_Seek(&s, 2, 1), 5);
    EXPECT_EQ(Stream_Seek(&s, -1, 2), 9);
    EXPECT_EQ(Stream_Seek(&s, 4, 7), 9); // unknown origin
    EXPECT_EQ(Stream_Seek(&s, -50, 1), 0);

    // A write after a seek past the end leaves zeros in the gap.
    Stream_Seek(&s, 20, 0);
    Stream_WriteBytes(&s, "z", 1);
    EXPECT_EQ(s.size, 21);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(s.data[i], 0);
}

TEST(Stream, BorrowedMemoryIsNeverGrownOrFreed)
{
    uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    Stream s;
    Stream_InitView(&s, block, sizeof block);
    Stream_Seek(&s, 4, 0);
    EXPECT_EQ(Stream_WriteBytes(&s, "abc", 3), 0);
    Stream_WriteInt(&s, 7);
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(s.size, 6);
    EXPECT_EQ(Stream_WriteBytes(&s, "ab", 2), 2);
    EXPECT_EQ(block[4], 'a');
    Stream_Free(&s); // must not free the array
    EXPECT_EQ(s.data, nullptr);
}

TEST(Stream, HexText)
{
    Stream s;
    Stream_Init(&s, 0);
    EXPECT_EQ(Stream_ToHex(&s), "");
    Stream_WriteBytes(&s, "\x00\xAB", 2);
    EXPECT_EQ(Stream_ToHex(&s), "00AB");

    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"00abZZ", std::string("\x00\xAB", 2)}, // stops at the first non-digit
        {"0aFf7", "\x0A\xFF"},                  // a trailing odd digit is ignored
        {"zz", ""},
        {"DEADbeef", "\xDE\xAD\xBE\xEF"},
    };
    for (const Case& c : cases) {
        Stream t;
        Stream_Init(&t, 3);
        Stream_Seek(&t, 2, 0);
        Stream_FromHex(&t, c.text);
        EXPECT_EQ(t.position, 0) << c.text;
        EXPECT_EQ(Bytes(t), c.bytes) << c.text;
    }

    Stream_FromHex(&s, ""); // empty text: unchanged
    EXPECT_EQ(s.size, 2);
    EXPECT_EQ(s.position, 2);

    uint8_t block[2] = {9, 9};
    Stream view;
    Stream_InitView(&view, block, 2);
    Stream_FromHex(&view, "0102030405"); // takes its own block
    EXPECT_FALSE(view.borrowed);
    EXPECT_EQ(Bytes(view), "\x01\x02\x03\x04\x05");
    EXPECT_EQ(block[0], 9);

    Stream_Seek(&view, 5, 0);
    EXPECT_EQ(Stream_ToHex(&view), "0102030405");
}

TEST(Stream, ZDecompressWithLengthPrefix)
{
    // Text that packs well (many 16 KB output rounds) and noise that does not
    // (many 16 KB input rounds).
    std::string noise(60000, '\0');
    uint32_t x = 1;
    for (char& c : noise)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
    for (const std::string& plain : {Sample(100000), noise}) {
        const std::vector<uint8_t> z = Deflate(plain);
        Stream s;
        MakeCompressed(&s, z, static_cast<uint32_t>(z.size()));
        const auto out = ZDecompressStream(&s);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->position, 0);
        EXPECT_EQ(Bytes(*out), plain); // exactly the inflated bytes
        EXPECT_EQ(s.position, s.size); // the source's cursor moved past the data
    }
}

TEST(Stream, ZDecompressWholeStreamWhenNoLengthFits)
{
    const std::string plain = "hello hello hello";
    const std::vector<uint8_t> z = Deflate(plain);
    Stream s;
    Stream_Init(&s, 0);
    Stream_WriteBytes(&s, z.data(), static_cast<int64_t>(z.size()));
    s.size = s.position; // cursor at the end: no room for a length
    const auto out = ZDecompressStream(&s);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), plain);
}

TEST(Stream, ZDecompressRefusesBadData)
{
    const std::string plain = Sample(5000);
    const std::vector<uint8_t> z = Deflate(plain);

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t length;
    };
    std::vector<uint8_t> flipped = z;
    flipped[z.size() / 2] ^= 0x55;
    flipped[z.size() / 2 + 1] ^= 0xAA;
    std::vector<uint8_t> badHeader = z;
    badHeader[0] = 0x12;
    const std::vector<uint8_t> half(z.begin(), z.begin() + z.size() / 2);
    const Case cases[] = {
        {"length beyond the data", z, static_cast<uint32_t>(z.size()) + 1},
        {"huge length", z, 0xFFFFFFF0u},
        {"truncated zlib data", half, static_cast<uint32_t>(half.size())},
        {"corrupt body", flipped, static_cast<uint32_t>(flipped.size())},
        {"not zlib", badHeader, static_cast<uint32_t>(badHeader.size())},
        {"zero length", z, 0}, // the whole stream, length field included, is not zlib
    };
    for (const Case& c : cases) {
        Stream s;
        MakeCompressed(&s, c.data, c.length);
        EXPECT_EQ(ZDecompressStream(&s), nullptr) << c.what;
    }

    Stream empty;
    Stream_Init(&empty, 0);
    EXPECT_EQ(ZDecompressStream(&empty), nullptr);
}

TEST(Stream, InflateIntoBorrowedStreamCannotGrow)
{
    const std::vector<uint8_t> z = Deflate(Sample(100));
    Stream source;
    Stream_InitView(&source, z.data(), static_cast<int64_t>(z.size()));
    uint8_t small[8];
    Stream destination;
    Stream_InitView(&destination, small, sizeof small);
    EXPECT_EQ(Stream_Inflate(&source, &destination), -1);
}
