#include "gfx/image_codec.h"
#include "gfx/image_fixtures.h"
#include "value/error.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Takes over a decoder's result (freed with Image_Free) as an Rgba. The size
// is taken by reference: it is read after the decoder, an argument beside it, has run.
Rgba Take(uint8_t* pixels, const int& width, const int& height)
{
    if (!pixels || width <= 0 || height <= 0) {
        ADD_FAILURE() << "no image";
        return {};
    }
    Rgba image{width, height, Bytes(pixels, pixels + size_t(width) * height * 4)};
    Image_Free(pixels);
    return image;
}

void ExpectPixel(const Rgba& image, int x, int y, std::initializer_list<int> rgba, int tolerance = 0)
{
    ASSERT_TRUE(x < image.width && y < image.height) << "pixel (" << x << ", " << y << ") outside the image";
    const uint8_t* p = image.At(x, y);
    int c = 0;
    for (int v : rgba) {
        EXPECT_NEAR(p[c], v, tolerance) << "pixel (" << x << ", " << y << ") channel " << c;
        ++c;
    }
}

// Holds the error reporter to noting reports (g_ErrorSeen) while it lives.
struct ReporterWatch {
    ReporterWatch() { g_ErrorSuppress = true, g_ErrorSeen = false; }
    ~ReporterWatch() { g_ErrorSuppress = g_ErrorSeen = false; }
};

// An input every decoder of its format must refuse: null, with -1, -1. Only
// libjpeg's own errors go to the error reporter (reported); every other
// failure is a console line or silent.
struct BadInput {
    const char* name;
    Bytes data;
    bool reported = false;
};

template <typename Decode>
void ExpectRefused(const std::vector<BadInput>& cases, Decode decode)
{
    ReporterWatch reporter;
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        g_ErrorSeen = false;
        int w = 0, h = 0;
        EXPECT_EQ(decode(c.data.empty() ? nullptr : c.data.data(), c.data.size(), &w, &h), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        EXPECT_EQ(g_ErrorSeen, c.reported);
    }
}

// Rewrites the CRC of the PNG chunk starting at offset (its length field).
void Png_FixCrc(Bytes& png, size_t offset)
{
    const uint32_t length = uint32_t(png[offset]) << 24 | png[offset + 1] << 16 | png[offset + 2] << 8 | png[offset + 3];
    const uint32_t crc = uint32_t(crc32(0, png.data() + offset + 4, length + 4));
    for (int i = 0; i < 4; ++i)
        png[offset + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
}

// Sets the IHDR size of a PNG (the first chunk, at offset 8).
Bytes Png_WithSize(Bytes png, uint32_t width, uint32_t height)
{
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    Png_FixCrc(png, 8);
    return png;
}

Bytes QoiStream(int width, int height, Bytes ops, const char* tag = "fioq")
{
    Bytes out = {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(tag[3]), uint8_t(width),
                 uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0, 0, 0, 0};
    out.insert(out.end(), ops.begin(), ops.end());
    return out;
}

} // namespace

// --- PNG ---------------------------------------------------------------------

TEST(ReadPNG, EveryLayoutBecomesRgba)
{
    struct Case {
        const char* name;
        int colourType, bitDepth;
        bool interlace, transparentEntries;
    };
    const Case cases[] = {
        {"rgba 8", 6, 8, false, false},      {"rgb 8", 2, 8, false, false},
        {"grey+alpha 8", 4, 8, false, false}, {"grey 8", 0, 8, false, false},
        {"grey 16", 0, 16, false, false},    {"rgba 16", 6, 16, false, false},
        {"rgb 16", 2, 16, false, false},     {"grey+alpha 16", 4, 16, false, false},
        {"grey 1", 0, 1, false, false},      {"grey 2", 0, 2, false, false},
        {"grey 4", 0, 4, false, false},      {"palette 8", 3, 8, false, false},
        {"palette 8 tRNS", 3, 8, false, true}, {"palette 4 tRNS", 3, 4, false, true},
        {"palette 1", 3, 1, false, false},   {"rgba 8 interlaced", 6, 8, true, false},
        {"palette 2 interlaced tRNS", 3, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngFixture f;
        f.width = 9;
        f.height = 7;
        f.colourType = c.colourType;
        f.bitDepth = c.bitDepth;
        f.interlace = c.interlace;
        const int channels = c.colourType == 6 ? 4 : c.colourType == 2 ? 3 : c.colourType == 4 ? 2 : 1;
        const int entries = c.colourType == 3 ? std::min(1 << c.bitDepth, 20) : 0;
        for (int i = 0; i < entries; ++i) {
            f.palette.insert(f.palette.end(), {uint8_t(i * 10), uint8_t(255 - i * 7), uint8_t(i * 3)});
            if (c.transparentEntries && i < entries - 1)
                f.alpha.push_back(uint8_t(i * 40 + 5));
        }
        const int maxSample = (1 << c.bitDepth) - 1;
        for (int i = 0; i < f.width * f.height * channels; ++i) {
            const int v = (i * 37 + 11) % 256;
            // 16-bit samples repeat their byte, so that any reduction to 8 bits is exact.
            f.samples.push_back(uint16_t(entries ? i % entries : c.bitDepth == 16 ? v * 257 : v % (maxSample + 1)));
        }
        const Bytes png = Fixture_PNG(f);
        int w = 0, h = 0;
        uint8_t* pixels = ReadPNG_ToRGBA(png.data(), png.size(), &w, &h, false);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(w, 9);
        ASSERT_EQ(h, 7);
        auto to8 = [&](int v) { return c.bitDepth == 16 ? v >> 8 : v * 255 / maxSample; };
        for (int p = 0; p < w * h; ++p) {
            const uint16_t* s = f.samples.data() + p * channels;
            int expected[4];
            switch (c.colourType) {
            case 0: expected[0] = expected[1] = expected[2] = to8(s[0]), expected[3] = 255; break;
            case 4: expected[0] = expected[1] = expected[2] = to8(s[0]), expected[3] = to8(s[1]); break;
            case 2: expected[0] = to8(s[0]), expected[1] = to8(s[1]), expected[2] = to8(s[2]), expected[3] = 255; break;
            case 6: for (int k = 0; k < 4; ++k) expected[k] = to8(s[k]); break;
            default:
                for (int k = 0; k < 3; ++k)
                    expected[k] = f.palette[s[0] * 3 + k];
                expected[3] = s[0] < int(f.alpha.size()) ? f.alpha[s[0]] : 255;
            }
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(pixels[p * 4 + k], expected[k]) << "pixel " << p << " channel " << k;
        }
    }
    ReadPNG_Free();
}

TEST(ReadPNG, GlobalTextureScaleHalvesScalablePages)
{
    const Rgba page = Fixture_Pattern(256, 256, 3);
    PngFixture f{256, 256, 6, 8, false, std::vector<uint16_t>(page.pixels.begin(), page.pixels.end()), {}, {}};
    const Bytes png = Fixture_PNG(f);
    g_TextureScale = 4;
    int w = 0, h = 0;
    const uint8_t* pixels = ReadPNG_ToRGBA(png.data(), png.size(), &w, &h, true);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    // Reference: two exact 2 x 2 box filters.
    Rgba half{128, 128, Bytes(128 * 128 * 4)}, quarter{64, 64, Bytes(64 * 64 * 4)};
    for (auto [from, to] : {std::pair<const Rgba*, Rgba*>{&page, &half}, {&half, &quarter}})
        for (int y = 0; y < to->height; ++y)
            for (int x = 0; x < to->width; ++x)
                for (int k = 0; k < 4; ++k)
                    to->pixels[(size_t(y) * to->width + x) * 4 + k] =
                        uint8_t((from->At(2 * x, 2 * y)[k] + from->At(2 * x + 1, 2 * y)[k] +
                                 from->At(2 * x, 2 * y + 1)[k] + from->At(2 * x + 1, 2 * y + 1)[k]) >> 2);
    EXPECT_EQ(0, std::memcmp(pixels, quarter.pixels.data(), quarter.pixels.size()));

    // Not scalable: untouched.
    pixels = ReadPNG_ToRGBA(png.data(), png.size(), &w, &h, false);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(0, std::memcmp(pixels, page.pixels.data(), page.pixels.size()));

    // Halving stops once a side is below 2: 3 x 300 becomes 1 x 150, from columns 0 and 1.
    const Rgba strip = Fixture_Pattern(3, 300, 4);
    const Bytes stripPng = Fixture_PNG({3, 300, 6, 8, false, std::vector<uint16_t>(strip.pixels.begin(), strip.pixels.end()), {}, {}});
    pixels = ReadPNG_ToRGBA(stripPng.data(), stripPng.size(), &w, &h, true);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 150);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(pixels[149 * 4 + k], (strip.At(0, 298)[k] + strip.At(1, 298)[k] + strip.At(0, 299)[k] + strip.At(1, 299)[k]) >> 2);
    g_TextureScale = 1;
    ReadPNG_Free();
}

TEST(ReadPNG, EachCallDecodesItsOwnData)
{
    const Bytes a = Fixture_PNG({1, 1, 6, 8, false, {1, 2, 3, 4}, {}, {}});
    const Bytes b = Fixture_PNG({2, 1, 6, 8, false, {5, 6, 7, 8, 9, 10, 11, 12}, {}, {}});
    int w = 0, h = 0;
    ASSERT_NE(ReadPNG_ToRGBA(a.data(), a.size(), &w, &h, false), nullptr);
    const uint8_t* second = ReadPNG_ToRGBA(b.data(), b.size(), &w, &h, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(second[4], 9);
    ReadPNG_Free();
    ReadPNG_Free(); // harmless twice
}

TEST(ReadPNG, BadDataFailsWithMinusOne)
{
    const Bytes good = Fixture_PNG({4, 4, 2, 8, false, std::vector<uint16_t>(48, 7), {}, {}});
    Bytes damagedIdat = good;
    damagedIdat[good.size() - 20] ^= 0xFF; // inside IDAT: its CRC no longer matches
    Bytes badDepth = good;
    badDepth[24] = 3; // RGB may not be 3 bits deep
    Png_FixCrc(badDepth, 8);
    ExpectRefused({
        {"empty", {}},
        {"not a PNG", Bytes(64, 'x')},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"cut in IDAT", Bytes(good.begin(), good.end() - 20)},
        {"damaged IDAT", damagedIdat},
        {"bad bit depth", badDepth},
        {"size beyond what the data can hold", Png_WithSize(good, 30000, 30000)},
        {"size beyond the largest side", Png_WithSize(good, 70000, 1)},
        {"zero width", Png_WithSize(good, 0, 4)},
    }, [](const void* data, size_t length, int* w, int* h) { return ReadPNG_ToRGBA(data, length, w, h, false); });
}

TEST(ReadPNG, SizeQueryReadsTheHeaderOnly)
{
    const Bytes png = Fixture_PNG({5, 3, 0, 16, false, std::vector<uint16_t>(15, 0x4242), {}, {}});
    int w = 0, h = 0;
    // The header is enough: the chunks up to the image data's chunk header (8 + 25 + 8 bytes).
    EXPECT_TRUE(ReadPNG_GetSize(png.data(), 41, &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(ReadPNG_GetSize(png.data(), 20, &w, &h));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

// --- PNG writing ----------------------------------------------------------------

namespace {

struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("image_codec_test_" + std::to_string(::getpid()));
    ~TempDir() { std::filesystem::remove_all(path); }
};

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string g_savedName;
Bytes g_savedFile;

bool CaptureSave(const char* name, const void* data, size_t size)
{
    g_savedName = name;
    g_savedFile.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return true;
}

} // namespace

namespace {

// A chunk of the given name and body with its CRC (when crcRight).
Bytes Png_Chunk(const char* name, const Bytes& body, bool crcRight = true)
{
    const auto length = uint32_t(body.size());
    Bytes chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    chunk.insert(chunk.end(), name, name + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    chunk.resize(chunk.size() + 4);
    Png_FixCrc(chunk, 0);
    if (!crcRight)
        chunk.back() ^= 1;
    return chunk;
}

// The PNG with the chunk put right after its IHDR.
Bytes Png_WithChunk(Bytes png, const Bytes& chunk)
{
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

Bytes Png_Set(Bytes png, size_t at, uint8_t value, bool fixIhdrCrc = true)
{
    png[at] = value;
    if (fixIhdrCrc)
        Png_FixCrc(png, 8);
    return png;
}

} // namespace

// The size query reads the common headers itself and hands the rest to
// libpng: on every case both give the same answer and size.
TEST(ReadPNG, SizeQueryAnswersAsLibpngDoes)
{
    const Bytes rgba = Fixture_PNG({6, 5, 6, 8, false, std::vector<uint16_t>(120, 9), {}, {}});
    const Bytes rgb = Fixture_PNG({7, 3, 2, 8, true, std::vector<uint16_t>(63, 200), {}, {}});
    const Bytes srgb = Png_Chunk("sRGB", {0});
    Bytes written;
    {
        TempDir dir;
        const Rgba image = Fixture_Pattern(9, 4, 3);
        std::filesystem::create_directories(dir.path);
        ASSERT_TRUE(write_png_file((dir.path / "page.png").c_str(), image.pixels.data(), 9, 4));
        written = ReadFile(dir.path / "page.png");
    }
    Bytes idatTooLong = rgba;
    idatTooLong[33] = 0x7F; // the data chunk's length: far more than 6 x 5 pixels unpacked, still read
    Bytes cutInSrgb = Png_WithChunk(rgba, srgb);
    cutInSrgb.resize(33 + 10);
    Bytes longAncillary = Png_WithChunk(rgba, Png_Chunk("tEXt", Bytes(70000, 'a')));
    const struct {
        const char* name;
        Bytes data;
        bool accepted;
    } cases[] = {
        {"RGBA", rgba, true},
        {"RGB, interlaced", rgb, true},
        {"our writer's page", written, true},
        {"sRGB before the data", Png_WithChunk(rgba, srgb), true},
        {"text before the data", Png_WithChunk(rgba, Png_Chunk("tEXt", {'k', 0, 'v'})), true},
        {"sRGB and text", Png_WithChunk(Png_WithChunk(rgba, srgb), Png_Chunk("tEXt", {'k', 0, 'v'})), true},
        {"a damaged sRGB", Png_WithChunk(rgba, Png_Chunk("sRGB", {0}, false)), true},
        {"an unknown ancillary chunk", Png_WithChunk(rgba, Png_Chunk("prVt", {1, 2, 3})), true},
        {"an ancillary chunk longer than the fast read takes", longAncillary, true},
        {"a second IHDR", Png_WithChunk(rgba, Bytes(rgba.begin() + 8, rgba.begin() + 33)), false},
        {"an unknown critical chunk", Png_WithChunk(rgba, Png_Chunk("PRVT", {1})), false},
        {"a chunk name with a digit", Png_WithChunk(rgba, Png_Chunk("sR9B", {0})), false},
        {"the reserved bit set", Png_WithChunk(rgba, Png_Chunk("sRgB", {0})), true},
        {"cut inside an ancillary chunk", cutInSrgb, false},
        {"a data chunk longer than the image unpacked", idatTooLong, true},
        {"the header only", Bytes(rgba.begin(), rgba.begin() + 33), false},
        {"up to the data chunk's header", Bytes(rgba.begin(), rgba.begin() + 41), true},
        {"damaged IHDR", Png_Set(rgba, 19, 7, false), false},
        {"zero width", Png_WithSize(rgba, 0, 5), false},
        {"beyond the largest side", Png_WithSize(rgba, 70000, 1), false},
        {"beyond what the data can hold", Png_WithSize(rgba, 30000, 30000), false},
        {"16 bits deep", Png_Set(rgba, 24, 16), true},
        {"grey", Png_Set(rgba, 25, 0), true},
        {"palette without PLTE", Png_Set(rgba, 25, 3), false},
        {"grey and alpha", Png_Set(rgba, 25, 4), true},
        {"compression 1", Png_Set(rgba, 26, 1), false},
        {"filter 1", Png_Set(rgba, 27, 1), false},
        {"interlace 2", Png_Set(rgba, 28, 2), false},
        {"IHDR 12 bytes long", Png_Set(rgba, 11, 12, false), false},
        {"a grey layout", Fixture_PNG({5, 3, 0, 16, false, std::vector<uint16_t>(15, 0x4242), {}, {}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0, plainW = 0, plainH = 0;
        const bool ok = ReadPNG_GetSize(c.data.data(), c.data.size(), &w, &h);
        const bool plain = ReadPNG_GetSizeThroughLibpng(c.data.data(), c.data.size(), &plainW, &plainH);
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(ok, plain);
        EXPECT_EQ(w, plainW);
        EXPECT_EQ(h, plainH);
    }
}

TEST(WritePNG, RoundTripsAndCreatesTheFolder)
{
    TempDir dir;
    const Rgba image = Fixture_Pattern(13, 7, 9);
    const auto file = dir.path / "shots" / "deep" / "shot.png";
    ASSERT_TRUE(write_png_file(file.c_str(), image.pixels.data(), 13, 7));
    const Bytes png = ReadFile(file);
    int w = 0, h = 0;
    const uint8_t* pixels = ReadPNG_ToRGBA(png.data(), png.size(), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(0, std::memcmp(pixels, image.pixels.data(), image.pixels.size()));
    ReadPNG_Free();

    EXPECT_FALSE(write_png_file(file.c_str(), nullptr, 13, 7));
    EXPECT_FALSE(write_png_file(file.c_str(), image.pixels.data(), 0, 7));
    EXPECT_FALSE(write_png_file((file / "x.png").c_str(), image.pixels.data(), 13, 7))
        << "a file stands where the folder should be";
}

TEST(WritePNG, GoesThroughTheSaveAreaWriterWhenInstalled)
{
    const Rgba image = Fixture_Pattern(3, 2, 1);
    Image_WriteSaveFile = CaptureSave;
    const bool written = write_png_file("screens/one.png", image.pixels.data(), 3, 2);
    Image_WriteSaveFile = nullptr;
    ASSERT_TRUE(written);
    EXPECT_EQ(g_savedName, "screens/one.png");
    int w = 0, h = 0;
    const uint8_t* pixels = ReadPNG_ToRGBA(g_savedFile.data(), g_savedFile.size(), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(0, std::memcmp(pixels, image.pixels.data(), image.pixels.size()));
    ReadPNG_Free();
}

// --- GIF ---------------------------------------------------------------------

namespace {

GifFixture Gif_Palette8()
{
    GifFixture f;
    for (int i = 0; i < 8; ++i)
        f.palette.insert(f.palette.end(), {uint8_t(i * 30), uint8_t(200 - i * 20), uint8_t(i * 11)});
    return f;
}

} // namespace

TEST(ReadGIF, TransparentIndexAndFill)
{
    GifFixture f = Gif_Palette8();
    f.screenWidth = f.width = 4;
    f.screenHeight = f.height = 3;
    f.indices = {1, 2, 5, 3, //
                 5, 4, 6, 5, //
                 7, 5, 1, 2};
    f.transparent = 5;
    const Bytes gif = Fixture_GIF(f);

    int w = 0, h = 0;
    const Rgba plain = Take(ReadGIF_ToRGBA(gif.data(), gif.size(), &w, &h, false), w, h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    ExpectPixel(plain, 2, 0, {150, 100, 55, 0}); // palette entry 5, transparent
    ExpectPixel(plain, 1, 1, {120, 120, 44, 255});

    const Rgba filled = Take(ReadGIF_ToRGBA(gif.data(), gif.size(), &w, &h, true), w, h);
    // (2, 0): opaque neighbours are (1, 0) 2, (3, 0) 3, (1, 1) 4, (2, 1) 6.
    ExpectPixel(filled, 2, 0, {(60 + 90 + 120 + 180) / 4, (160 + 140 + 120 + 80) / 4, (22 + 33 + 44 + 66) / 4, 0});
    // (0, 1): (0, 0) 1, (1, 0) 2, (1, 1) 4, (0, 2) 7.
    ExpectPixel(filled, 0, 1, {(30 + 60 + 120 + 210) / 4, (180 + 160 + 120 + 60) / 4, (11 + 22 + 44 + 77) / 4, 0});
    ExpectPixel(filled, 1, 1, {120, 120, 44, 255});
}

TEST(ReadGIF, FirstImageOnItsScreen)
{
    GifFixture f = Gif_Palette8();
    f.screenWidth = 6;
    f.screenHeight = 5;
    f.left = 2;
    f.top = 1;
    f.width = 3;
    f.height = 2;
    f.localMap = true;
    f.indices = {1, 2, 3, 4, 5, 6};
    const Bytes gif = Fixture_GIF(f);
    int w = 0, h = 0;
    ASSERT_TRUE(ReadGIF_GetSize(gif.data(), gif.size(), &w, &h));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 5);
    const Rgba image = Take(ReadGIF_ToRGBA(gif.data(), gif.size(), &w, &h, false), w, h);
    ExpectPixel(image, 2, 1, {30, 180, 11, 255});
    ExpectPixel(image, 4, 2, {180, 80, 66, 255});
    ExpectPixel(image, 0, 0, {0, 0, 0, 0}); // outside the image
    ExpectPixel(image, 5, 4, {0, 0, 0, 0});
}

TEST(ReadGIF, InterlacedRowsLandInPlace)
{
    GifFixture f = Gif_Palette8();
    f.screenWidth = f.width = 2;
    f.screenHeight = f.height = 11;
    f.interlace = true;
    for (int y = 0; y < 11; ++y)
        f.indices.insert(f.indices.end(), {uint8_t(y % 8), uint8_t((y + 3) % 8)});
    const Bytes gif = Fixture_GIF(f);
    int w = 0, h = 0;
    const Rgba image = Take(ReadGIF_ToRGBA(gif.data(), gif.size(), &w, &h, false), w, h);
    for (int y = 0; y < 11; ++y)
        ExpectPixel(image, 1, y, {((y + 3) % 8) * 30, 200 - ((y + 3) % 8) * 20, ((y + 3) % 8) * 11, 255});
}

TEST(ReadGIF, BadDataFails)
{
    GifFixture f = Gif_Palette8();
    f.screenWidth = f.width = 4;
    f.screenHeight = f.height = 4;
    f.indices.assign(16, 3);
    const Bytes gif = Fixture_GIF(f);
    Bytes hugeScreen = gif;
    hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = 0xFF; // 65535 x 65535 from 60 bytes
    ExpectRefused({
        {"empty", {}},
        {"not a GIF", Bytes(40, 'g')},
        {"header only", Bytes(gif.begin(), gif.begin() + 13)},
        {"no image", [&] { Bytes b(gif.begin(), gif.begin() + 13 + 24); b.push_back(';'); return b; }()},
        {"cut in the raster", Bytes(gif.begin(), gif.end() - 6)},
        {"screen beyond what the data can hold", hugeScreen},
    }, [](const void* data, size_t length, int* w, int* h) { return ReadGIF_ToRGBA(data, length, w, h, true); });
}

// --- JPEG --------------------------------------------------------------------

namespace {

// 8 x 8 blocks of flat colour survive quality 100 almost unchanged.
void Jpeg_Blocks(int components, int blocksX, int blocksY, Bytes* samples)
{
    const int width = blocksX * 8, height = blocksY * 8;
    samples->assign(size_t(width) * height * components, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                (*samples)[(size_t(y) * width + x) * components + c] = uint8_t(40 + 50 * ((x / 8 + 2 * (y / 8) + c) % 4));
}

} // namespace

TEST(ReadJPEG, GreyColourAndCmykBecomeRgba)
{
    for (int components : {1, 3, 4})
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message() << components << " components, progressive " << progressive);
            Bytes samples;
            Jpeg_Blocks(components, 3, 2, &samples);
            const Bytes jpeg = Fixture_JPEG(24, 16, components, samples, progressive);
            int w = 0, h = 0;
            ASSERT_TRUE(ReadJPEG_GetSize(jpeg.data(), jpeg.size(), &w, &h));
            EXPECT_EQ(w, 24);
            EXPECT_EQ(h, 16);
            const Rgba image = Take(ReadJPEG_ToRGBA(jpeg.data(), jpeg.size(), &w, &h), w, h);
            ASSERT_EQ(w, 24);
            for (int y = 0; y < 16; y += 5)
                for (int x = 0; x < 24; x += 3) {
                    const uint8_t* s = samples.data() + (size_t(y) * 24 + x) * components;
                    const int g = components == 1 ? 0 : 1, b = components == 1 ? 0 : 2;
                    // Four components are copied as they come.
                    ExpectPixel(image, x, y, {s[0], s[g], s[b], components == 4 ? s[3] : 255}, 3);
                }
        }
}

TEST(ReadJPEG, DataEndingEarlyEndsTheImage)
{
    Bytes samples;
    Jpeg_Blocks(3, 4, 4, &samples);
    const Bytes jpeg = Fixture_JPEG(32, 32, 3, samples);
    // Cut inside the scan: the missing rows decode from an ended stream; nothing is read past the data.
    size_t scan = 2;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    ASSERT_LT(scan + 20, jpeg.size());
    const Bytes cut(jpeg.begin(), jpeg.begin() + (scan + 14 + jpeg.size()) / 2);
    int w = 0, h = 0;
    uint8_t* pixels = ReadJPEG_ToRGBA(cut.data(), cut.size(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    Image_Free(pixels);
}

TEST(ReadJPEG, BadDataFails)
{
    Bytes samples;
    Jpeg_Blocks(1, 2, 2, &samples);
    const Bytes jpeg = Fixture_JPEG(16, 16, 1, samples);
    Bytes huge = jpeg;
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) { // SOF0: height and width after length and precision
            huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xF0;
            break;
        }
    ExpectRefused({
        {"empty", {}, false},
        {"not a JPEG", Bytes(32, 'j'), true},
        {"start marker only", {0xFF, 0xD8}, true},
        {"cut in the header", Bytes(jpeg.begin(), jpeg.begin() + 100), true},
        {"size beyond what the data can hold", huge, false},
        {"arithmetic coding", Fixture_JPEG(16, 16, 1, samples, false, true), true},
    }, ReadJPEG_ToRGBA);
}

// --- the runner's coding ------------------------------------------------------------

TEST(ReadQOI, Operations)
{
    const struct {
        const char* name;
        int width, height;
        Bytes ops;
        std::vector<std::pair<int, std::array<int, 4>>> expect; // pixel index, RGBA
    } cases[] = {
        {"run of 1", 1, 1, {0x40}, {{0, {0, 0, 0, 255}}}},
        {"run of 32", 32, 1, {0x5F}, {{31, {0, 0, 0, 255}}}},
        {"long run of 33", 33, 1, {0x60, 0x00}, {{32, {0, 0, 0, 255}}}},
        {"long run of 8,224", 8224, 1, {0x7F, 0xFF}, {{8223, {0, 0, 0, 255}}}},
        {"run cut at the image end", 3, 1, {0x5F}, {{2, {0, 0, 0, 255}}}},
        {"small difference, then alpha literal", 2, 1, {0x85, 0xF1, 0x80}, {{0, {0, 1, 1, 255}}, {1, {0, 1, 1, 0x80}}}},
        {"small difference wraps", 1, 1, {0xAA}, {{0, {254, 254, 254, 255}}}},
        {"medium difference", 1, 1, {0xD0, 0x87}, {{0, {240, 248, 7, 255}}}},
        {"large difference", 1, 1, {0xE7, 0x87, 0xFE}, {{0, {15, 1, 255, 253}}}},
        {"literal r and b", 1, 1, {0xFA, 0x11, 0x22}, {{0, {0x11, 0, 0x22, 255}}}},
        // (0x11, 0, 0, 255) is stored at (0x11 ^ 255) & 63 = 46; the index brings it back after a change.
        {"index", 3, 1, {0xF8, 0x11, 0xF8, 0x20, 0x2E}, {{0, {0x11, 0, 0, 255}}, {1, {0x20, 0, 0, 255}}, {2, {0x11, 0, 0, 255}}}},
        {"index of an empty slot", 1, 1, {0x07}, {{0, {0, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = QoiStream(c.width, c.height, c.ops);
        int w = 0, h = 0;
        const Rgba image = Take(ReadQOI_ToRGBA(data.data(), data.size(), &w, &h), w, h);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        for (const auto& [index, rgba] : c.expect)
            ExpectPixel(image, index % w, index / w, {rgba[0], rgba[1], rgba[2], rgba[3]});
    }
}

TEST(ReadQOI, EncodedImagesRoundTripInBothForms)
{
    for (auto [w, h] : {std::pair{1, 1}, {17, 5}, {64, 64}, {300, 2}}) {
        const Rgba image = Fixture_Pattern(w, h, uint32_t(w * 31 + h));
        const Bytes fioq = Fixture_QOI(image);
        const Bytes packed = Fixture_Pack2zoq(fioq);
        for (const Bytes* data : {&fioq, &packed}) {
            int rw = 0, rh = 0;
            ASSERT_TRUE(ReadQOI_GetSize(data->data(), data->size(), &rw, &rh));
            EXPECT_EQ(rw, w);
            const Rgba decoded = Take(ReadQOI_ToRGBA(data->data(), data->size(), &rw, &rh), rw, rh);
            ASSERT_EQ(rw, w);
            ASSERT_EQ(rh, h);
            EXPECT_EQ(decoded.pixels, image.pixels);
        }
    }
}

TEST(ReadQOI, BadDataFails)
{
    const Bytes fioq = Fixture_QOI(Fixture_Pattern(20, 20, 5));
    const Bytes packed = Fixture_Pack2zoq(fioq);
    Bytes damaged = packed;
    damaged[packed.size() / 2] ^= 0x5A;
    Bytes shortDeclared = packed;
    shortDeclared[8] = 40, shortDeclared[9] = shortDeclared[10] = shortDeclared[11] = 0;
    // Inner image larger than the outer header says.
    Bytes bigger = fioq;
    bigger[4] = 21;
    Bytes biggerPacked = Fixture_Pack2zoq(bigger);
    biggerPacked[4] = 20;
    ExpectRefused({
        {"empty", {}},
        {"short header", Bytes(fioq.begin(), fioq.begin() + 11)},
        {"wrong tag", QoiStream(1, 1, {0x40}, "qoif")},
        {"zero width", QoiStream(0, 1, {0x40})},
        {"stream ends early", Bytes(fioq.begin(), fioq.end() - 1)},
        {"operation cut short", QoiStream(2, 1, {0x40, 0xE0, 0x00})},
        {"size beyond what the data can hold", QoiStream(65535, 65535, {0x7F, 0xFF, 0x7F, 0xFF})},
        {"damaged bzip2 stream", damaged},
        {"packed stream cut", Bytes(packed.begin(), packed.end() - 10)},
        {"unpacks to more than declared", shortDeclared},
        {"inner size above the outer", biggerPacked},
        {"inner tag not fioq", Fixture_Pack2zoq(QoiStream(1, 1, {0x40}, "2zoq"))},
    }, ReadQOI_ToRGBA);
    int w = 0, h = 0;
    EXPECT_FALSE(ReadQOI_GetSize(fioq.data(), 8, &w, &h));
    EXPECT_EQ(w, -1);
}

TEST(ReadQOI, PackedImageMayBeSmallerInside)
{
    const Rgba image = Fixture_Pattern(5, 4, 8);
    Bytes packed = Fixture_Pack2zoq(Fixture_QOI(image));
    packed[4] = 9; // outer 9 x 4
    int w = 0, h = 0;
    const Rgba decoded = Take(ReadQOI_ToRGBA(packed.data(), packed.size(), &w, &h), w, h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(decoded.pixels, image.pixels);
}

// --- box filter ------------------------------------------------------------------

TEST(ImageHalve, BoxFilterInPlace)
{
    Bytes pixels = {0, 0, 0, 0,     4, 8, 12, 16,   100, 100, 100, 100, 200, 200, 200, 200,
                    8, 8, 8, 8,     4, 4, 4, 4,     0, 0, 0, 0,         3, 3, 3, 3};
    Image_HalveRGBA(2, 1, pixels.data(), 4, 2, pixels.data());
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 8), (Bytes{4, 5, 6, 7, 75, 75, 75, 75}));
    // Growing reads clamp at the last row and column.
    Bytes one = {10, 20, 30, 40}, grown(16);
    Image_HalveRGBA(2, 2, grown.data(), 1, 1, one.data());
    EXPECT_EQ(Bytes(grown.begin() + 12, grown.end()), one);
}

// --- asynchronous decoding -------------------------------------------------------------

namespace {

std::mutex g_jobLock;
std::vector<std::thread> g_jobThreads;

int64_t Test_SubmitJob(ImageJobRoutine routine, void* argument, int)
{
    std::lock_guard<std::mutex> hold(g_jobLock);
    g_jobThreads.emplace_back(routine, argument);
    return int64_t(g_jobThreads.size());
}

void Test_JoinJobs()
{
    std::lock_guard<std::mutex> hold(g_jobLock);
    for (auto& t : g_jobThreads)
        t.join();
    g_jobThreads.clear();
}

struct AsyncResult {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, flag = 0;
    bool called = false;
};

void Test_Completion(uint8_t* pixels, int width, int height, void* cookie, int flag)
{
    *static_cast<AsyncResult*>(cookie) = {pixels, width, height, flag, true};
}

} // namespace

TEST(ImageAsync, EveryDecoderReportsToItsCompletion)
{
    const Rgba image = Fixture_Pattern(8, 8, 2, true);
    const Bytes png = Fixture_PNG({8, 8, 6, 8, false, std::vector<uint16_t>(image.pixels.begin(), image.pixels.end()), {}, {}});
    const Bytes qoi = Fixture_QOI(image);
    GifFixture gf = Gif_Palette8();
    gf.screenWidth = gf.width = gf.screenHeight = gf.height = 8;
    gf.indices.assign(64, 2);
    const Bytes gif = Fixture_GIF(gf);
    Bytes samples;
    Jpeg_Blocks(3, 1, 1, &samples);
    const Bytes jpeg = Fixture_JPEG(8, 8, 3, samples);
    const Bytes junk(50, 0x42);

    using Async = bool (*)(const void*, size_t, ImageDecodeCompletion, void*, int, int);
    const Async png4 = [](const void* d, size_t n, ImageDecodeCompletion c, void* k, int t, int f) {
        return ReadPNG_Async(d, n, c, k, t, f != 0);
    };
    const struct {
        const char* name;
        Async start;
        const Bytes* data;
    } cases[] = {{"PNG", png4, &png}, {"fioq", ReadQOI_Async, &qoi}, {"GIF", ReadGIF_Async, &gif}, {"JPEG", ReadJPEG_Async, &jpeg}};

    ReporterWatch reporter; // the JPEG job reports its junk
    AsyncResult unqueued;
    EXPECT_FALSE(ReadQOI_Async(qoi.data(), qoi.size(), Test_Completion, &unqueued, -1, 1)) << "no job workers";
    Image_SubmitJob = Test_SubmitJob;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AsyncResult good, bad;
        ASSERT_TRUE(c.start(c.data->data(), c.data->size(), Test_Completion, &good, -1, 7));
        ASSERT_TRUE(c.start(junk.data(), junk.size(), Test_Completion, &bad, -1, 7));
        EXPECT_FALSE(c.start(c.data->data(), c.data->size(), nullptr, &good, -1, 7));
        EXPECT_FALSE(c.start(nullptr, 10, Test_Completion, &good, -1, 7));
        Test_JoinJobs();
        ASSERT_TRUE(good.called);
        EXPECT_NE(good.pixels, nullptr);
        EXPECT_EQ(good.width, 8);
        EXPECT_EQ(good.height, 8);
        EXPECT_EQ(good.flag, c.start == png4 ? 1 : 7) << "the PNG job's flag is its allow-scale choice";
        Image_Free(good.pixels);
        ASSERT_TRUE(bad.called);
        EXPECT_EQ(bad.pixels, nullptr);
        EXPECT_EQ(bad.width, -1);
        EXPECT_EQ(bad.height, -1);
    }
    Image_SubmitJob = nullptr;
    EXPECT_FALSE(unqueued.called);
}
