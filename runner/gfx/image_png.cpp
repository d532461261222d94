// PNG through libpng: reading into RGBA (with the global texture scale) and
// writing RGBA pixels as a PNG file.
#include "gfx/image_codec.h"
#include "gfx/image_shared.h"
#include "value/console.h"
#include "value/memory.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

bool (*Image_WriteSaveFile)(const char* name, const void* data, size_t size) = nullptr;

namespace {

// libpng's errors come back through its longjmp; its own texts are not
// printed, each caller reports its one line.
void PNG_Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNG_Warning(png_structp, png_const_charp) {}

// The best deflate can do: 1,032 bytes out for each byte in.
constexpr uint64_t kDeflateMaxRatio = 1032;

int PNG_Channels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; // grey, palette
    }
}

// One read. Everything libpng may longjmp over lives here, reached through a
// pointer, never in locals of the function that called setjmp.
struct PngRead {
    const uint8_t* data;
    size_t length;
    size_t position;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    png_bytep* rows;
    uint8_t* pixels;
};

void PNG_ReadData(png_structp png, png_bytep out, size_t count)
{
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (count > read->length - read->position)
        png_error(png, "read past the end of the data");
    std::memcpy(out, read->data + read->position, count);
    read->position += count;
}

void PNG_ReleaseRead(PngRead* read)
{
    if (read->png)
        png_destroy_read_struct(&read->png, read->info ? &read->info : nullptr,
                                read->endInfo ? &read->endInfo : nullptr);
    Image_Free(read->rows);
    read->png = nullptr;
    read->info = read->endInfo = nullptr;
    read->rows = nullptr;
}

bool PNG_FailRead(PngRead* read)
{
    PNG_ReleaseRead(read);
    Image_Free(read->pixels);
    read->pixels = nullptr;
    DebugLogConsole.Output("ReadPNG :: a PNG error occured\n");
    return false;
}

// Reads the header and, unless headerOnly, the whole image as 8-bit RGBA into
// read->pixels. False (with the message written) on any failure.
bool PNG_Read(PngRead* read, bool headerOnly, int* width, int* height)
{
    if (read->length < 8 || png_sig_cmp(read->data, 0, 8) != 0) {
        DebugLogConsole.Output("Not a PNG\n");
        return false;
    }
    read->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNG_Error, PNG_Warning);
    if (read->png) {
        read->info = png_create_info_struct(read->png);
        read->endInfo = png_create_info_struct(read->png);
    }
    if (!read->png || !read->info || !read->endInfo)
        return PNG_FailRead(read);
    if (setjmp(png_jmpbuf(read->png)))
        return PNG_FailRead(read);
    read->position = 8;
    png_set_read_fn(read->png, read, PNG_ReadData);
    png_set_sig_bytes(read->png, 8);
    png_read_info(read->png, read->info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(read->png, read->info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    const uint64_t bitsPerPixel = uint64_t(PNG_Channels(colourType)) * uint64_t(depth);
    if (bitsPerPixel == 0 || !Image_SizeFits(w, h, uint64_t(read->length) * kDeflateMaxRatio * 8 / bitsPerPixel))
        png_error(read->png, "image size out of range");

    // Every layout to 8-bit RGBA. Grey below 8 bits and 16-bit channels are
    // brought to 8 bits here; no caller takes anything but 4 bytes a pixel.
    const bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    bool paletteAlpha = false;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        paletteAlpha = png_get_tRNS(read->png, read->info, &alpha, &count, &colour) != 0 && count > 0;
    }
    if (grey)
        png_set_gray_to_rgb(read->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_filler(read->png, 0xFF, PNG_FILLER_AFTER);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(read->png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(read->png);
    if (depth == 16)
        png_set_scale_16(read->png);
    png_set_interlace_handling(read->png);
    png_read_update_info(read->png, read->info);
    if (png_get_rowbytes(read->png, read->info) != size_t(w) * 4)
        png_error(read->png, "not 8-bit RGBA after the transforms");

    if (!headerOnly) {
        read->pixels = Image_AllocRGBA(int(w), int(h));
        read->rows = static_cast<png_bytep*>(Image_Alloc(size_t(h) * sizeof(png_bytep), false));
        if (!read->pixels || !read->rows)
            png_error(read->png, "out of memory");
        for (png_uint_32 y = 0; y < h; ++y)
            read->rows[y] = read->pixels + size_t(y) * w * 4;
        png_read_image(read->png, read->rows);
    }
    PNG_ReleaseRead(read);
    Image_SetSize(width, height, int(w), int(h));
    return true;
}

// A whole decode into a new block of the caller's, shrunk when allowed.
uint8_t* PNG_Decode(const uint8_t* data, size_t length, int* width, int* height, bool allowScale)
{
    Image_SetSize(width, height, -1, -1);
    if (!data)
        return nullptr;
    PngRead read{data, length, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
    int w = -1, h = -1;
    if (!PNG_Read(&read, false, &w, &h))
        return nullptr;
    if (allowScale)
        Image_ApplyTextureScale(read.pixels, &w, &h);
    Image_SetSize(width, height, w, h);
    return read.pixels;
}

uint8_t* PNG_DecodeJob(const uint8_t* data, size_t length, int* width, int* height, int flag)
{
    return PNG_Decode(data, length, width, height, flag != 0);
}

// The synchronous reader's result, kept until ReadPNG_Free or the next read.
uint8_t* s_pngPixels = nullptr;

} // namespace

uint8_t* ReadPNG_ToRGBA(const void* data, size_t length, int* width, int* height, bool allowScale)
{
    ReadPNG_Free();
    s_pngPixels = PNG_Decode(static_cast<const uint8_t*>(data), length, width, height, allowScale);
    return s_pngPixels;
}

void ReadPNG_Free()
{
    Image_Free(s_pngPixels);
    s_pngPixels = nullptr;
}

namespace {

uint32_t PNG_Word(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The header of the layouts our tools write, read from the bytes: the
// signature, an intact IHDR of 8-bit RGB or RGBA, then small ancillary chunks
// (sRGB, text) up to the image data's chunk header. Starting libpng for a
// texture page's size cost more than the rest of the page's load. Anything
// else (other layouts, critical chunks before the data, names or lengths
// libpng may refuse, a damaged header) answers false and goes through libpng,
// which gives its own answer; what this accepts libpng accepts with the same
// size (ancillary chunks only ever draw warnings from it).
bool PNG_ReadPlainHeader(const uint8_t* data, size_t length, int* width, int* height)
{
    // Signature (8) and IHDR (4 + 4 + 13 + 4).
    constexpr size_t kHeader = 8 + 25;
    if (length < kHeader || png_sig_cmp(data, 0, 8) != 0)
        return false;
    const uint8_t* ihdr = data + 8;
    if (PNG_Word(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0 ||
        PNG_Word(ihdr + 21) != uint32_t(crc32(0, ihdr + 4, 17)))
        return false;
    const uint32_t w = PNG_Word(ihdr + 8), h = PNG_Word(ihdr + 12);
    const uint8_t depth = ihdr[16], colourType = ihdr[17], compression = ihdr[18], filter = ihdr[19],
                  interlace = ihdr[20];
    if (depth != 8 || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA) ||
        compression != 0 || filter != 0 || interlace > 1)
        return false;
    const uint64_t bitsPerPixel = uint64_t(PNG_Channels(colourType)) * depth;
    if (!Image_SizeFits(w, h, uint64_t(length) * kDeflateMaxRatio * 8 / bitsPerPixel))
        return false;
    const auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // Far below the size libpng refuses an ancillary chunk at.
    constexpr uint32_t kMaxAncillary = 65536;
    for (size_t at = kHeader; length - at >= 8;) {
        const uint8_t* chunk = data + at;
        const uint32_t chunkLength = PNG_Word(chunk);
        if (!letter(chunk[4]) || !letter(chunk[5]) || !letter(chunk[6]) || !letter(chunk[7]))
            return false;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            // Within what libpng takes for an image this size: no more
            // than its rows unpacked.
            if (chunkLength > 0x7FFFFFFFu ||
                chunkLength > uint64_t(h) * (uint64_t(w) * uint64_t(PNG_Channels(colourType)) + 1))
                return false;
            Image_SetSize(width, height, int(w), int(h));
            return true;
        }
        // Only ancillary chunks (a lower-case first letter; the third, the
        // reserved bit, upper case) that lie whole in the data.
        const bool ancillary = (chunk[4] & 0x20) != 0 && (chunk[6] & 0x20) == 0;
        if (!ancillary || chunkLength > kMaxAncillary || chunkLength + 12u > length - at)
            return false;
        at += chunkLength + 12u;
    }
    return false;
}

} // namespace

bool ReadPNG_GetSize(const void* data, size_t length, int* width, int* height)
{
    Image_SetSize(width, height, -1, -1);
    if (!data)
        return false;
    if (PNG_ReadPlainHeader(static_cast<const uint8_t*>(data), length, width, height))
        return true;
    return ReadPNG_GetSizeThroughLibpng(data, length, width, height);
}

bool ReadPNG_GetSizeThroughLibpng(const void* data, size_t length, int* width, int* height)
{
    Image_SetSize(width, height, -1, -1);
    if (!data)
        return false;
    PngRead read{static_cast<const uint8_t*>(data), length, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
    return PNG_Read(&read, true, width, height);
}

bool ReadPNG_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie, int taskToken,
                   bool allowScale)
{
    return Image_QueueDecode(PNG_DecodeJob, data, length, completion, cookie, taskToken, allowScale ? 1 : 0);
}

// --- writing ------------------------------------------------------------------

namespace {

// The stages of a write, each with the line it reports when libpng fails in it.
enum PngWriteStage { kStageInitIo, kStageHeader, kStageBytes, kStageEnd };
const char* const kWriteStageErrors[] = {
    "[write_png_file] Error during init_io\n",
    "[write_png_file] Error during writing header\n",
    "[write_png_file] Error during writing bytes",
    "[write_png_file] Error during end of write",
};

struct PngWrite {
    png_structp png;
    png_infop info;
    png_bytep* rows;
    uint8_t* file; // the encoded file, grown as libpng writes
    size_t size;
    size_t capacity;
    PngWriteStage stage;
};

void PNG_WriteData(png_structp png, png_bytep bytes, size_t count)
{
    auto* write = static_cast<PngWrite*>(png_get_io_ptr(png));
    if (count > write->capacity - write->size) {
        size_t capacity = write->capacity ? write->capacity : 4096;
        while (count > capacity - write->size)
            capacity *= 2;
        void* grown = Memory_Realloc(write->file, capacity, MEM_HERE);
        if (!grown)
            png_error(png, "out of memory");
        write->file = static_cast<uint8_t*>(grown);
        write->capacity = capacity;
    }
    std::memcpy(write->file + write->size, bytes, count);
    write->size += count;
}

void PNG_FlushData(png_structp) {}

// Encodes the pixels into write->file. False (with the stage's line written) on failure.
bool PNG_Encode(PngWrite* write, const uint8_t* pixels, int width, int height)
{
    write->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNG_Error, PNG_Warning);
    if (!write->png) {
        DebugLogConsole.Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    write->info = png_create_info_struct(write->png);
    if (!write->info) {
        DebugLogConsole.Output("[write_png_file] png_create_info_struct failed\n");
        return false;
    }
    write->stage = kStageInitIo;
    if (setjmp(png_jmpbuf(write->png))) {
        DebugLogConsole.Output("%s", kWriteStageErrors[write->stage]);
        return false;
    }
    png_set_write_fn(write->png, write, PNG_WriteData, PNG_FlushData);

    write->stage = kStageHeader;
    png_set_IHDR(write->png, write->info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write->png, write->info);

    write->stage = kStageBytes;
    write->rows = static_cast<png_bytep*>(Image_Alloc(size_t(height) * sizeof(png_bytep), false));
    if (!write->rows)
        png_error(write->png, "out of memory");
    for (int y = 0; y < height; ++y)
        write->rows[y] = const_cast<png_bytep>(pixels) + size_t(y) * size_t(width) * 4;
    png_write_image(write->png, write->rows);

    write->stage = kStageEnd;
    png_write_end(write->png, nullptr);
    return true;
}

// The file as it stands under its name, its folders created first.
bool PNG_WritePlainFile(const char* path, const void* data, size_t size)
{
    const std::filesystem::path file(path);
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

} // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int width, int height)
{
    if (!name || !pixels || width <= 0 || height <= 0)
        return false;
    PngWrite write{nullptr, nullptr, nullptr, nullptr, 0, 0, kStageInitIo};
    bool ok = PNG_Encode(&write, pixels, width, height);
    if (write.png)
        png_destroy_write_struct(&write.png, write.info ? &write.info : nullptr);
    Image_Free(write.rows);
    if (ok)
        ok = Image_WriteSaveFile ? Image_WriteSaveFile(name, write.file, write.size)
                                 : PNG_WritePlainFile(name, write.file, write.size);
    Image_Free(write.file);
    return ok;
}
