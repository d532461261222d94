#include "buffer_support.h"

#include "data/digest.h"
#include "value/text.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

std::string Text(const RValue& v) { return RValue_StringText(&v); }

Buffer_Standard* Filled(const std::string& bytes, int type = BUFFER_FIXED, int alignment = 1)
{
    auto* b = Buffer_New(static_cast<int>(bytes.size()), type, alignment);
    SetBytes(b, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    b->usedSize = b->size;
    return b;
}

TEST(Digest, TestVectors)
{
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        char md5[33], sha1[41];
        MD5_Hex(c.input.data(), c.input.size(), md5);
        SHA1_Hex(c.input.data(), c.input.size(), sha1);
        EXPECT_STREQ(md5, c.md5) << c.input.size();
        EXPECT_STREQ(sha1, c.sha1) << c.input.size();
    }
    // Fed in uneven pieces, the same digest.
    const std::string text(200, 'q');
    SHA1Context context;
    SHA1_Init(&context);
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 2 + 1)
        SHA1_Update(&context, text.data() + at, std::min(step, text.size() - at));
    uint8_t digest[20];
    SHA1_Final(&context, digest);
    char pieces[41], whole[41];
    Digest_ToHex(digest, 20, pieces);
    SHA1_Hex(text.data(), text.size(), whole);
    EXPECT_STREQ(pieces, whole);
}

TEST(BufferFiles, DigestsOfRegions)
{
    std::unique_ptr<Buffer_Standard> b(Filled("xabcx"));
    RValue out = Real(0);
    b->CRC32(&out, 1, 3);
    EXPECT_EQ(out.real, double(0xCADBBE3Du));
    b->MD5(&out, 1, 3);
    EXPECT_EQ(Text(out), "900150983cd24fb0d6963f7d28e17f72");
    b->SHA1(&out, -7, -1); // offset clamped to 0, the whole block
    char whole[41];
    SHA1_Hex("xabcx", 5, whole);
    EXPECT_EQ(Text(out), whole);
    RValue_Reset(&out);

    // A wrap buffer takes the bytes round the start.
    std::unique_ptr<Buffer_Standard> w(Filled("bcxa", BUFFER_WRAP));
    RValue crc = Real(0);
    w->CRC32(&crc, 7, 3);
    EXPECT_EQ(crc.real, double(0xCADBBE3Du));
    // A buffer of size 0 leaves the result as it was.
    Buffer_Standard empty(0, BUFFER_GROW, 1);
    empty.CRC32(&crc, 0, -1);
    EXPECT_EQ(crc.real, double(0xCADBBE3Du));
}

TEST(BufferFiles, Base64)
{
    std::unique_ptr<Buffer_Standard> b(Filled("Man is"));
    b->usedSize = 5;
    RValue out = Real(0);
    b->Base64Encode(&out, 0, -1);
    EXPECT_EQ(Text(out), "TWFuIGk=");
    b->Base64Encode(&out, 1, 100);
    EXPECT_EQ(Text(out), "YW4gaQ==");
    RValue_Reset(&out);

    Buffer_Standard grow(0, BUFFER_GROW, 1);
    EXPECT_EQ(grow.Base64Decode("TWFuIGk=", 2, -1), 1);
    EXPECT_EQ(Bytes(grow), (std::vector<uint8_t>{0, 0, 'M', 'a', 'n', ' ', 'i'}));
    EXPECT_EQ(grow.position, 0);
    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    EXPECT_EQ(fixed.Base64Decode("TWFu", 2, -1), 1);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 'M', 'a'}));
    EXPECT_EQ(fixed.Base64Decode("", 0, -1), 0);
    EXPECT_EQ(fixed.Base64Decode("!!!!", 0, -1), 0);
}

TEST(BufferFiles, FillPlacesAlignedValuesAndZeroesGaps)
{
    Buffer_Standard b(10, BUFFER_FIXED, 4);
    std::memset(b.data, 0xEE, 10);
    RValue v = Real(0x0201);
    b.Fill(0, 8, BUFFER_U16, &v, -1, true);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 0, 0, 1, 2, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(b.usedSize, 8);
    EXPECT_EQ(b.position, 0);

    // An unaligned start places the first value at the next aligned offset.
    std::memset(b.data, 0xEE, 10);
    b.Fill(1, -1, BUFFER_U16, &v, -1, false);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 0xEE, 0xEE, 1, 2}));

    // A stride cuts the value; wrap buffers wrap the region round the start.
    Buffer_Standard w(5, BUFFER_WRAP, 1);
    RValue u32 = Real(0x04030201);
    w.Fill(3, 6, BUFFER_U32, &u32, 3, true);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{3, 1, 2, 3, 2}));

    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    fixed.Fill(4, 2, BUFFER_U8, &v, -1, true); // offset outside
    fixed.Fill(0, 2, 99, &v, -1, true);        // unknown type
    EXPECT_EQ(Bytes(fixed), std::vector<uint8_t>(4, 0));
}

TEST(BufferFiles, CopyBetweenBuffers)
{
    std::unique_ptr<Buffer_Standard> source(Filled("abcdef"));
    Buffer_Standard grow(10, BUFFER_GROW, 1);
    source->Copy(0, 6, &grow, 8);
    EXPECT_EQ(grow.size, 14);
    EXPECT_EQ(grow.data[13], 'f');
    EXPECT_EQ(grow.usedSize, 14);

    // Bytes past the used size of the source are copied too.
    source->usedSize = 2;
    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    source->Copy(1, 4, &fixed, 0);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{'b', 'c', 'd', 'e'}));
    source->Copy(2, 4, &fixed, 0); // at the used size: nothing
    source->Copy(0, 0, &fixed, 0);
    source->Copy(0, 4, nullptr, 0);
    EXPECT_EQ(fixed.data[0], 'b');

    // A wrap source wraps round its block; a wrap destination round its own.
    std::unique_ptr<Buffer_Standard> ring(Filled("123", BUFFER_WRAP));
    Buffer_Standard ringOut(4, BUFFER_WRAP, 1);
    ring->Copy(2, 5, &ringOut, 3);
    EXPECT_EQ(Bytes(ringOut), (std::vector<uint8_t>{'1', '2', '3', '1'}));
}

TEST(BufferFiles, CompressionRoundTrip)
{
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "row " + std::to_string(i % 7) + "\n";
    std::unique_ptr<Buffer_Standard> b(Filled(text));
    int length = 0;
    uint8_t* packed = b->Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(length, static_cast<int>(text.size()) / 4);

    Buffer_Standard holder;
    holder.InitOverData(packed, length, BUFFER_FIXED, 1, true);
    holder.usedSize = length;
    int outLength = 0;
    uint8_t* unpacked = holder.Decompress(&outLength);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked), size_t(outLength)), text);
    Memory_Free(unpacked);

    // A region of the used bytes.
    packed = b->Compress(4, 3, &length);
    uLongf plainLength = 16;
    uint8_t plain[16];
    ASSERT_EQ(uncompress(plain, &plainLength, packed, static_cast<uLong>(length)), Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plainLength), text.substr(4, 3));
    Memory_Free(packed);
    Buffer_Standard empty(8, BUFFER_FIXED, 1);
    EXPECT_EQ(empty.Compress(0, -1, &length), nullptr);
    EXPECT_EQ(empty.Decompress(&length), nullptr);
}

TEST(BufferFiles, DecompressRefusesBadStreams)
{
    ConsoleCapture console;
    std::unique_ptr<Buffer_Standard> junk(Filled("this is not a zlib stream"));
    int length = 5;
    EXPECT_EQ(junk->Decompress(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_NE(console.Text().find("inflate failed with error:-3 incorrect header check"), std::string::npos)
        << console.Text();

    // A stream cut short ends with an error, not a wait for more input.
    std::unique_ptr<Buffer_Standard> whole(Filled(std::string(3000, 'z') + "tail"));
    uint8_t* packed = whole->Compress(0, -1, &length);
    std::unique_ptr<Buffer_Standard> cut(Filled(std::string(reinterpret_cast<char*>(packed), size_t(length - 4))));
    Memory_Free(packed);
    EXPECT_EQ(cut->Decompress(&length), nullptr);
    EXPECT_NE(console.Text().find("inflate failed with error:-5"), std::string::npos) << console.Text();
}

// zlib data of `size` zero bytes (a thousandfold and more smaller), made a piece at a time.
std::string CompressedZeros(size_t size)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    const std::string zeros(size_t(1) << 20, '\0');
    std::string out;
    char piece[1 << 16];
    for (size_t left = size;;) {
        const size_t take = std::min(left, zeros.size());
        left -= take;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(take);
        int status;
        do {
            z.next_out = reinterpret_cast<Bytef*>(piece);
            z.avail_out = sizeof piece;
            status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(piece, sizeof piece - z.avail_out);
        } while (z.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

// Data that inflates past the cap stops there with the failure result and a
// message; data that inflates to the cap exactly still decompresses.
TEST(BufferFiles, DecompressStopsAtItsCap)
{
    ConsoleCapture console;
    std::unique_ptr<Buffer_Standard> over(Filled(CompressedZeros(kBufferDecompressCap + 1)));
    int length = 5;
    EXPECT_EQ(over->Decompress(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_NE(console.Text().find("inflates past the limit (at most 268435456 bytes)"), std::string::npos)
        << console.Text();
    std::unique_ptr<Buffer_Standard> at(Filled(CompressedZeros(kBufferDecompressCap)));
    uint8_t* block = at->Decompress(&length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size_t(length), kBufferDecompressCap);
    EXPECT_EQ(block[length - 1], 0);
    Memory_Free(block);
}

struct FakeSurface {
    int width = 2, height = 2, format = SURFACE_RGBA8UNORM;
    std::vector<uint8_t> pixels;
} g_Surface;

TEST(BufferFiles, SurfacesThroughTheHooks)
{
    g_Surface.pixels.resize(16);
    for (int i = 0; i < 16; ++i)
        g_Surface.pixels[size_t(i)] = static_cast<uint8_t>(i);
    g_BufferGraphicsHooks.surfaceInfo = [](int id, int* w, int* h, int* format) {
        *w = g_Surface.width, *h = g_Surface.height, *format = g_Surface.format;
        return id == 5;
    };
    g_BufferGraphicsHooks.surfaceRead = [](int) {
        auto* block = static_cast<uint8_t*>(Memory_Alloc(16, MEM_HERE, false));
        std::memcpy(block, g_Surface.pixels.data(), 16);
        return block;
    };
    g_BufferGraphicsHooks.surfaceWrite = [](int, const uint8_t* pixels) { g_Surface.pixels.assign(pixels, pixels + 16); };

    Buffer_Standard fixed(12, BUFFER_FIXED, 1);
    fixed.position = 2;
    fixed.GetSurface(5); // the first row fits, the second does not
    EXPECT_EQ(fixed.position, 10);
    EXPECT_EQ(fixed.data[2], 0);
    EXPECT_EQ(fixed.data[9], 7);
    EXPECT_EQ(fixed.data[10], 0);
    Buffer_Standard grow(0, BUFFER_GROW, 1);
    grow.GetSurface(5);
    grow.GetSurface(4); // no such surface
    EXPECT_EQ(grow.position, 16);

    std::memset(grow.data, 0x55, 16);
    grow.SetSurface(5, 1); // 1 + 16 bytes do not fit
    EXPECT_EQ(g_Surface.pixels[0], 0);
    grow.SetSurface(5, 0);
    EXPECT_EQ(g_Surface.pixels, std::vector<uint8_t>(16, 0x55));
    g_BufferGraphicsHooks = {};
}

} // namespace
