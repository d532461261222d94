// Small encoded images made in code for the codec tests: PNG and JPEG through
// libpng and libjpeg, GIF through giflib, and the runner's own "fioq" coding
// with its bzip2-packed "2zoq" form through an encoder of the tests'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// RGBA pixels of a test image, 4 bytes a pixel.
struct Rgba {
    int width = 0, height = 0;
    Bytes pixels;
    const uint8_t* At(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 4; }
};

// A PNG of the given layout. samples holds channel values of every pixel in
// order (1 for grey and palette, 2 grey+alpha, 3 RGB, 4 RGBA), each below
// 2^bitDepth. palette holds RGB triples; alpha is the tRNS entry list.
struct PngFixture {
    int width = 1, height = 1;
    int colourType = 6; // libpng's PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlace = false;
    std::vector<uint16_t> samples;
    Bytes palette;
    Bytes alpha;
};
Bytes Fixture_PNG(const PngFixture& fixture);

// A baseline (or progressive, or arithmetic-coded) JPEG of 1, 3 (RGB) or 4 (CMYK) components
// at quality 100 without chroma subsampling.
Bytes Fixture_JPEG(int width, int height, int components, const Bytes& samples, bool progressive = false,
                   bool arithmetic = false);

// A GIF89a with a global palette (or, when localMap is set, the palette on the
// image instead), one image of indices placed at (left, top) on the screen,
// and a graphics-control block marking the transparent index (-1: none).
struct GifFixture {
    int screenWidth = 1, screenHeight = 1;
    int left = 0, top = 0, width = 1, height = 1;
    bool interlace = false;
    bool localMap = false;
    Bytes palette; // RGB triples; 2, 4, ... 256 entries
    Bytes indices; // width x height
    int transparent = -1;
    int frames = 1; // the image (with its control block) written this many times
};
Bytes Fixture_GIF(const GifFixture& fixture);

// The runner's coding of RGBA pixels, using every kind of operation where it fits.
Bytes Fixture_QOI(const Rgba& image);
// Packs a "fioq" image into "2zoq" (outer size from the inner header).
Bytes Fixture_Pack2zoq(const Bytes& fioq);

// A deterministic RGBA test pattern with varied alpha.
Rgba Fixture_Pattern(int width, int height, uint32_t seed, bool opaque = false);
