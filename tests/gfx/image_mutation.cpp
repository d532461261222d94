#include "gfx/image_mutation.h"

#include "gfx/image_codec.h"
#include "gfx/image_fixtures.h"
#include "mutate.h"
#include "value/console.h"
#include "value/error.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

// Each failure writes its line to a console or goes to the error reporter;
// thousands of them are kept off the output and out of the reporter's state.
class Quiet {
public:
    Quiet() : console_(g_ConsoleSettings.quiet) { g_ConsoleSettings.quiet = g_ErrorSuppress = true; }
    ~Quiet()
    {
        g_ConsoleSettings.quiet = console_;
        g_ErrorSuppress = g_ErrorSeen = false;
    }

private:
    bool console_;
};

std::vector<uint16_t> Samples(const Rgba& image, int channels)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        for (int c = 0; c < channels; ++c)
            out.push_back(image.pixels[i + c]);
    return out;
}

// Makes the CRC of every whole chunk right again, so that a corruption
// reaches past libpng's checks into the decoding.
void Png_FixAllCrcs(Bytes& png)
{
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (length > png.size() - at - 12)
            break;
        const uint32_t crc = uint32_t(crc32(0, png.data() + at + 4, length + 4));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

std::vector<Bytes> Fixtures(MutatedFormat format)
{
    const Rgba image = Fixture_Pattern(12, 10, 77);
    std::vector<Bytes> out;
    switch (format) {
    case MutatedFormat::PNG: {
        out.push_back(Fixture_PNG({12, 10, 6, 8, false, Samples(image, 4), {}, {}}));
        out.push_back(Fixture_PNG({12, 10, 2, 8, true, Samples(image, 3), {}, {}}));
        // As our tools write pages: sRGB and a text chunk before the data.
        Bytes page = out.front();
        const uint8_t ancillary[] = {0, 0, 0, 1, 's', 'R', 'G', 'B', 0, 0, 0, 0, 0,
                                     0, 0, 0, 3, 't', 'E', 'X', 't', 'k', 0, 'v', 0, 0, 0, 0};
        page.insert(page.begin() + 33, std::begin(ancillary), std::end(ancillary));
        Png_FixAllCrcs(page);
        out.push_back(page);
        PngFixture palette{12, 10, 3, 4, false, {}, {}, {}};
        for (int i = 0; i < 16; ++i) {
            palette.palette.insert(palette.palette.end(), {uint8_t(i * 16), uint8_t(i * 3), uint8_t(255 - i)});
            palette.alpha.push_back(uint8_t(i * 17));
        }
        for (int i = 0; i < 120; ++i)
            palette.samples.push_back(uint16_t(image.pixels[i * 4] % 16));
        out.push_back(Fixture_PNG(palette));
        std::vector<uint16_t> grey16;
        for (int i = 0; i < 120 * 2; ++i)
            grey16.push_back(uint16_t(image.pixels[i] * 257 + i));
        out.push_back(Fixture_PNG({12, 10, 4, 16, false, grey16, {}, {}}));
        break;
    }
    case MutatedFormat::GIF: {
        GifFixture f;
        for (int i = 0; i < 16; ++i)
            f.palette.insert(f.palette.end(), {uint8_t(i * 16), uint8_t(i * 5), uint8_t(i)});
        f.screenWidth = f.width = 12;
        f.screenHeight = f.height = 10;
        for (int i = 0; i < 120; ++i)
            f.indices.push_back(uint8_t(image.pixels[i * 4] % 16));
        f.transparent = 3;
        out.push_back(Fixture_GIF(f));
        f.interlace = true;
        f.localMap = true;
        f.screenWidth = 14;
        f.left = 2;
        out.push_back(Fixture_GIF(f));
        f.frames = 2; // an animation: the frame reader's skip over the first image
        out.push_back(Fixture_GIF(f));
        break;
    }
    case MutatedFormat::JPEG: {
        Bytes rgb;
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            rgb.insert(rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
        out.push_back(Fixture_JPEG(12, 10, 3, rgb));
        out.push_back(Fixture_JPEG(12, 10, 3, rgb, true));
        out.push_back(Fixture_JPEG(12, 10, 1, Bytes(rgb.begin(), rgb.begin() + 120)));
        break;
    }
    case MutatedFormat::QOI:
    case MutatedFormat::QOIPacked:
        out.push_back(Fixture_QOI(image));
        out.push_back(Fixture_QOI(Fixture_Pattern(40, 3, 5)));
        break;
    }
    return out;
}

// Decodes one input; a result must be a whole image of the size reported.
bool Decode(MutatedFormat format, const Bytes& data)
{
    int w = -2, h = -2;
    uint8_t* pixels = nullptr;
    switch (format) {
    case MutatedFormat::PNG: {
        // The size query's own header read answers as libpng does.
        int plainW = -2, plainH = -2;
        const bool plain = ReadPNG_GetSizeThroughLibpng(data.data(), data.size(), &plainW, &plainH);
        EXPECT_EQ(ReadPNG_GetSize(data.data(), data.size(), &w, &h), plain);
        EXPECT_TRUE(w == plainW && h == plainH) << w << "x" << h << " against libpng's " << plainW << "x" << plainH;
        pixels = ReadPNG_ToRGBA(data.data(), data.size(), &w, &h, false);
        break;
    }
    case MutatedFormat::GIF:
        ReadGIF_GetSize(data.data(), data.size(), &w, &h);
        pixels = ReadGIF_ToRGBA(data.data(), data.size(), &w, &h, true);
        break;
    case MutatedFormat::JPEG:
        ReadJPEG_GetSize(data.data(), data.size(), &w, &h);
        pixels = ReadJPEG_ToRGBA(data.data(), data.size(), &w, &h);
        break;
    case MutatedFormat::QOI:
    case MutatedFormat::QOIPacked:
        ReadQOI_GetSize(data.data(), data.size(), &w, &h);
        pixels = ReadQOI_ToRGBA(data.data(), data.size(), &w, &h);
        break;
    }
    if (!pixels) {
        EXPECT_TRUE(w == -1 && h == -1) << "a failure reports -1, -1";
        return false;
    }
    EXPECT_TRUE(w > 0 && h > 0 && int64_t(w) * h <= IMAGE_MAX_PIXELS);
    // Touch every byte: the sanitizers check the block really is that large.
    unsigned sum = 0;
    for (size_t i = 0, n = size_t(w) * size_t(h) * 4; i < n; ++i)
        sum += pixels[i];
    EXPECT_GE(sum, 0u);
    if (format == MutatedFormat::PNG)
        ReadPNG_Free();
    else
        Image_Free(pixels);
    return true;
}

} // namespace

int Mutation_Run(MutatedFormat format, int count, uint32_t seed)
{
    const std::vector<Bytes> fixtures = Fixtures(format);
    for (const Bytes& fixture : fixtures)
        EXPECT_TRUE(Decode(format, fixture)) << "an unharmed fixture decodes";
    Quiet quiet;
    int decoded = 0;
    for (int i = 0; i < count && !testing::Test::HasFailure(); ++i) {
        std::mt19937 random(seed + uint32_t(i));
        Bytes data = fixtures[size_t(i) % fixtures.size()];
        const bool deep = random() % 2 == 0;
        if (format == MutatedFormat::QOIPacked) {
            // Half the corruptions are made before packing, to reach the operations inside.
            if (deep)
                Mutate(data, random);
            data = Fixture_Pack2zoq(data);
            if (!deep)
                Mutate(data, random);
        } else {
            Mutate(data, random);
            if (format == MutatedFormat::PNG && deep)
                Png_FixAllCrcs(data);
        }
        decoded += Decode(format, data) ? 1 : 0;
    }
    return decoded;
}
