// Makes the runner's built-in image table: the particle shapes and a particle
// texture, drawn here from simple formulas (white, the shape in the alpha),
// and the debug overlay's font image (the built-in font's glyphs, decoded
// from the runner's own font PNG), laid out as the table the runner reads:
// a count, {size, offset} per image, image data from offset 256 on 128-byte
// boundaries; "RAW " images (a 16-byte header of tag, width, height and a
// zero flag, then RGBA pixels) and one PNG. Written as a C++ source file that
// defines kBuiltinImageTable. The build runs it:
//   imagetable OUT.cpp
#include "draw/builtin_font.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Alpha = std::function<double(double x, double y)>; // x, y in -1..1 from the centre

constexpr int kSide = 64;
constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A smooth value noise in 0..1, the same on every run.
double Noise(double x, double y)
{
    auto hash = [](int i, int j) {
        uint32_t h = uint32_t(i) * 374761393u + uint32_t(j) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const double fx = x - i, fy = y - j;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * sx;
    const double b = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * sx;
    return a + (b - a) * sy;
}

double Octaves(double x, double y)
{
    return (Noise(x * 4 + 10, y * 4 + 10) * 0.5 + Noise(x * 8 + 30, y * 8 + 30) * 0.3 +
            Noise(x * 16 + 50, y * 16 + 50) * 0.2);
}

// The distance from a point to the segment from the centre along an angle, out to radius r.
double ArmDistance(double x, double y, double angle, double r)
{
    const double dx = std::cos(angle), dy = std::sin(angle);
    const double t = std::clamp(x * dx + y * dy, 0.0, r);
    return std::hypot(x - t * dx, y - t * dy);
}

// The particle shapes, in their order (shape s is image s + 1).
const Alpha kShapes[14] = {
    // pixel: a small dot
    [](double x, double y) { return std::fabs(x) < 0.07 && std::fabs(y) < 0.07 ? 1.0 : 0.0; },
    // disk
    [](double x, double y) { return Clamp01((1.0 - std::hypot(x, y)) * 16); },
    // square
    [](double, double) { return 1.0; },
    // line: a horizontal bar fading to its ends
    [](double x, double y) { return Clamp01((0.1 - std::fabs(y)) * 20) * Clamp01((1 - std::fabs(x)) * 4); },
    // star: five points
    [](double x, double y) {
        const double r = std::hypot(x, y), a = std::atan2(y, x) + kPi / 2;
        const double k = std::fabs(std::fmod(a * 5 / (2 * kPi) + 100.5, 1.0) - 0.5) * 2; // 0 at a point
        const double edge = 0.4 + 0.55 * (1 - k);
        return Clamp01((edge - r) * 16);
    },
    // circle: a thin outline
    [](double x, double y) { return Clamp01((0.06 - std::fabs(std::hypot(x, y) - 0.9)) * 20); },
    // ring: a soft band
    [](double x, double y) { return Clamp01(1 - std::fabs(std::hypot(x, y) - 0.7) / 0.25); },
    // sphere: bright in the middle, fading out
    [](double x, double y) { return Clamp01(1 - std::hypot(x, y)); },
    // flare: a hot centre with a cross of rays
    [](double x, double y) {
        const double r = std::hypot(x, y);
        const double core = std::pow(Clamp01(1 - r), 3);
        const double rays = Clamp01(1 - r) * (Clamp01(1 - std::fabs(x) * 12) + Clamp01(1 - std::fabs(y) * 12));
        return Clamp01(core + rays * 0.6);
    },
    // spark: four thin points
    [](double x, double y) { return Clamp01(1 - std::fabs(x * y) * 40 - std::hypot(x, y)); },
    // explosion: a ragged blob
    [](double x, double y) { return Clamp01((1 - std::hypot(x, y)) * 1.5 * (0.4 + Octaves(x, y))); },
    // cloud: a soft lumpy blob
    [](double x, double y) { return Clamp01((1 - std::hypot(x, y)) * (0.2 + Octaves(x * 0.6, y * 0.6)) * 1.6); },
    // smoke: thinner and softer
    [](double x, double y) { return Clamp01((1 - std::hypot(x, y)) * Octaves(x * 0.8 + 3, y * 0.8 + 3)); },
    // snow: six arms
    [](double x, double y) {
        double d = 1;
        for (int k = 0; k < 6; ++k)
            d = std::min(d, ArmDistance(x, y, k * kPi / 3, 0.9));
        return Clamp01((0.08 - d) * 20);
    },
};

// White pixels with the shape's alpha, sampled at pixel centres.
Bytes Pixels(int width, int height, const Alpha& alpha)
{
    Bytes out(size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const double x = (col + 0.5) / width * 2 - 1, y = (row + 0.5) / height * 2 - 1;
            uint8_t* p = &out[(size_t(row) * size_t(width) + size_t(col)) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(Clamp01(alpha(x, y)) * 255));
        }
    return out;
}

Bytes Raw(int width, int height, const Alpha& alpha)
{
    Bytes out(16);
    const int32_t header[4] = {0, width, height, 0};
    std::memcpy(out.data(), header, 16);
    std::memcpy(out.data(), "RAW ", 4);
    const Bytes pixels = Pixels(width, height, alpha);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The built-in font's 256 x 128 glyph image as a "RAW " image (white, the
// coverage in the alpha); empty when the PNG does not decode to that size.
Bytes FontRaw()
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, kBuiltinFontPNG, kBuiltinFontPNGSize))
        return {};
    image.format = PNG_FORMAT_RGBA;
    if (image.width != 256 || image.height != 128) {
        png_image_free(&image);
        return {};
    }
    Bytes out(16 + size_t(256) * 128 * 4);
    const int32_t header[4] = {0, 256, 128, 0};
    std::memcpy(out.data(), header, 16);
    std::memcpy(out.data(), "RAW ", 4);
    if (!png_image_finish_read(&image, nullptr, out.data() + 16, 0, nullptr))
        return {};
    return out;
}

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes Png(int width, int height, const Alpha& alpha)
{
    const Bytes pixels = Pixels(width, height, alpha);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
        return {};
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row)
        png_write_row(png, const_cast<png_bytep>(&pixels[size_t(row) * size_t(width) * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagetable OUT.cpp\n");
        return 2;
    }
    std::vector<Bytes> images;
    images.push_back(Raw(kSide, kSide, kShapes[2])); // 0: a plain square, used by nothing
    for (const Alpha& shape : kShapes)
        images.push_back(Raw(kSide, kSide, shape));
    images.push_back(FontRaw()); // 15: the debug overlay's font
    if (images.back().empty()) {
        std::fprintf(stderr, "imagetable: the font image could not be read\n");
        return 1;
    }
    images.push_back(Png(kSide, kSide, [](double x, double y) { return std::pow(Clamp01(1 - std::hypot(x, y)), 2); }));
    if (images.back().empty()) {
        std::fprintf(stderr, "imagetable: the PNG image could not be made\n");
        return 1;
    }

    Bytes table(256, 0);
    Put32(table, 0, uint32_t(images.size()));
    for (size_t n = 0; n < images.size(); ++n) {
        table.resize((table.size() + 127) / 128 * 128, 0);
        Put32(table, 4 + 8 * n, uint32_t(images[n].size()));
        Put32(table, 8 + 8 * n, uint32_t(table.size()));
        table.insert(table.end(), images[n].begin(), images[n].end());
    }

    std::string out = "// Generated by tools/imagetable while building; edit the tool, not this file.\n"
                      "#include \"gfx/builtin_images.h\"\n\n"
                      "alignas(16) extern const unsigned char kBuiltinImageTable[] =\n";
    char escape[8];
    for (size_t i = 0; i < table.size(); i += 64) {
        out += "    \"";
        for (size_t k = i; k < std::min(table.size(), i + 64); ++k) {
            std::snprintf(escape, sizeof escape, "\\%03o", table[k]);
            out += escape;
        }
        out += "\"\n";
    }
    out += "    ;\nextern const unsigned int kBuiltinImageTableSize = " + std::to_string(table.size()) + "u;\n";
    FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "imagetable: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
