#include "gfx/image_fixtures.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

void Png_Append(png_structp png, png_bytep data, size_t count)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void Png_Flush(png_structp) {}

int Png_Channels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

} // namespace

Bytes Fixture_PNG(const PngFixture& f)
{
    const int channels = Png_Channels(f.colourType);
    // Rows packed as PNG stores them: big-endian 16-bit samples, sub-byte samples from the high bits.
    const size_t rowBytes = (size_t(f.width) * channels * f.bitDepth + 7) / 8;
    Bytes raw(rowBytes * f.height, 0);
    for (int y = 0; y < f.height; ++y)
        for (int i = 0; i < f.width * channels; ++i) {
            const uint16_t v = f.samples.at(size_t(y) * f.width * channels + i);
            uint8_t* row = raw.data() + y * rowBytes;
            if (f.bitDepth == 16) {
                row[i * 2] = uint8_t(v >> 8);
                row[i * 2 + 1] = uint8_t(v);
            } else if (f.bitDepth == 8) {
                row[i] = uint8_t(v);
            } else {
                const int bit = i * f.bitDepth;
                row[bit / 8] |= uint8_t(v << (8 - f.bitDepth - bit % 8));
            }
        }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("fixture PNG");
    png_set_write_fn(png, &out, Png_Append, Png_Flush);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colourType,
                 f.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < f.palette.size(); i += 3)
        palette.push_back({f.palette[i], f.palette[i + 1], f.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!f.alpha.empty())
        png_set_tRNS(png, info, f.alpha.data(), int(f.alpha.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> rows(f.height);
    for (int y = 0; y < f.height; ++y)
        rows[y] = raw.data() + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes Fixture_JPEG(int width, int height, int components, const Bytes& samples, bool progressive, bool arithmetic)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    info.arith_code = arithmetic;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

namespace {

int Gif_Append(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

} // namespace

Bytes Fixture_GIF(const GifFixture& f)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Gif_Append, &error);
    ColorMapObject* map = GifMakeMapObject(int(f.palette.size() / 3), nullptr);
    for (int i = 0; i < map->ColorCount; ++i)
        map->Colors[i] = {f.palette[i * 3], f.palette[i * 3 + 1], f.palette[i * 3 + 2]};
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, f.screenWidth, f.screenHeight, 8, 0, f.localMap ? nullptr : map);
    for (int frame = 0; frame < f.frames; ++frame) {
        if (f.transparent >= 0) {
            const GifByteType control[4] = {1, 0, 0, GifByteType(f.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, f.localMap ? map : nullptr);
        // Interlaced images are written in pass order.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (f.interlace ? 4 : 1); ++pass)
            for (int y = f.interlace ? kStart[pass] : 0; y < f.height; y += f.interlace ? kStep[pass] : 1)
                EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * f.width), f.width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes Fixture_QOI(const Rgba& image)
{
    Bytes out = {'f', 'i', 'o', 'q', uint8_t(image.width), uint8_t(image.width >> 8), uint8_t(image.height),
                 uint8_t(image.height >> 8), 0, 0, 0, 0};
    uint8_t pixel[4] = {0, 0, 0, 255};
    uint8_t table[64][4] = {};
    size_t run = 0;
    auto flushRun = [&] {
        while (run > 0) {
            if (run >= 33) {
                const size_t n = std::min<size_t>(run, 8224) - 33;
                out.push_back(uint8_t(0x60 | (n >> 8)));
                out.push_back(uint8_t(n));
                run -= n + 33;
            } else {
                out.push_back(uint8_t(0x40 | (std::min<size_t>(run, 32) - 1)));
                run -= std::min<size_t>(run, 32);
            }
        }
    };
    const size_t count = size_t(image.width) * image.height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = image.pixels.data() + i * 4;
        if (std::memcmp(p, pixel, 4) == 0) {
            ++run;
            continue;
        }
        flushRun();
        const int hash = (p[0] ^ p[1] ^ p[2] ^ p[3]) & 63;
        if (std::memcmp(table[hash], p, 4) == 0) {
            out.push_back(uint8_t(hash));
            std::memcpy(pixel, p, 4);
            continue;
        }
        int d[4];
        for (int c = 0; c < 4; ++c)
            d[c] = int8_t(uint8_t(p[c] - pixel[c]));
        auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
        if (d[3] == 0 && in(d[0], -2, 1) && in(d[1], -2, 1) && in(d[2], -2, 1)) {
            out.push_back(uint8_t(0x80 | (d[0] & 3) << 4 | (d[1] & 3) << 2 | (d[2] & 3)));
        } else if (d[3] == 0 && in(d[0], -16, 15) && in(d[1], -8, 7) && in(d[2], -8, 7)) {
            out.push_back(uint8_t(0xC0 | (d[0] & 31)));
            out.push_back(uint8_t((d[1] & 15) << 4 | (d[2] & 15)));
        } else if (in(d[0], -16, 15) && in(d[1], -16, 15) && in(d[2], -16, 15) && in(d[3], -16, 15)) {
            const uint32_t bits = uint32_t(d[0] & 31) << 15 | uint32_t(d[1] & 31) << 10 | uint32_t(d[2] & 31) << 5 |
                                  uint32_t(d[3] & 31);
            out.push_back(uint8_t(0xE0 | bits >> 16));
            out.push_back(uint8_t(bits >> 8));
            out.push_back(uint8_t(bits));
        } else {
            uint8_t flags = 0;
            for (int c = 0; c < 4; ++c)
                if (p[c] != pixel[c])
                    flags |= uint8_t(8 >> c);
            out.push_back(uint8_t(0xF0 | flags));
            for (int c = 0; c < 4; ++c)
                if (flags & (8 >> c))
                    out.push_back(p[c]);
        }
        std::memcpy(pixel, p, 4);
        std::memcpy(table[hash], p, 4);
    }
    flushRun();
    return out;
}

Bytes Fixture_Pack2zoq(const Bytes& fioq)
{
    unsigned int size = unsigned(fioq.size() + fioq.size() / 100 + 600);
    Bytes out(12 + size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &size,
                             const_cast<char*>(reinterpret_cast<const char*>(fioq.data())), unsigned(fioq.size()), 1,
                             0, 0);
    out.resize(12 + size);
    std::memcpy(out.data(), "2zoq", 4);
    std::memcpy(out.data() + 4, fioq.data() + 4, 4);
    const uint32_t length = uint32_t(fioq.size());
    for (int i = 0; i < 4; ++i)
        out[8 + i] = uint8_t(length >> (8 * i));
    return out;
}

Rgba Fixture_Pattern(int width, int height, uint32_t seed, bool opaque)
{
    Rgba image{width, height, Bytes(size_t(width) * height * 4)};
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        // Runs, small steps and jumps, so that every kind of operation occurs.
        const uint32_t kind = (state >> 28) % 4;
        const uint8_t* prev = i ? &image.pixels[i - 4] : nullptr;
        for (int c = 0; c < 4; ++c) {
            uint8_t v = uint8_t(state >> (c * 7));
            if (prev && kind == 0)
                v = prev[c];
            else if (prev && kind == 1)
                v = uint8_t(prev[c] + int((state >> (c * 3)) & 3) - 2);
            image.pixels[i + c] = v;
        }
        if (opaque)
            image.pixels[i + 3] = 255;
    }
    return image;
}
