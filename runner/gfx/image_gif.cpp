// GIF through giflib: the first image, on a canvas of the logical screen.
#include "gfx/image_codec.h"
#include "gfx/image_shared.h"
#include "value/console.h"

#include <gif_lib.h>

#include <cstring>

namespace {

// An LZW code is at least 3 bits and stands for at most 4,096 pixels.
constexpr uint64_t kGifPixelsPerByte = 4096 * 8 / 3 + 1;

struct GifInput {
    const uint8_t* data;
    size_t length;
    size_t position;
};

// Hands out the requested bytes when that many remain, else none.
int GIF_ReadData(GifFileType* gif, GifByteType* out, int count)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    if (count < 0 || size_t(count) > input->length - input->position)
        return 0;
    std::memcpy(out, input->data + input->position, size_t(count));
    input->position += size_t(count);
    return count;
}

// Reads the lines of the image whose descriptor was just read, for nothing;
// no more pixels than the file's bytes can stand for.
bool GIF_SkipImage(GifFileType* gif, size_t length)
{
    const GifImageDesc& image = gif->Image;
    if (image.Width <= 0 || image.Height <= 0)
        return true;
    if (uint64_t(image.Width) * uint64_t(image.Height) > uint64_t(length) * kGifPixelsPerByte)
        return false;
    auto* line = static_cast<GifPixelType*>(Image_Alloc(size_t(image.Width), false));
    bool ok = line != nullptr;
    for (int row = 0; ok && row < image.Height; ++row)
        ok = DGifGetLine(gif, line, image.Width) != GIF_ERROR;
    Image_Free(line);
    return ok;
}

// Reads up to the descriptor of image `frame` (from 0). Answers the transparent
// index that its graphics-control blocks give (the last one wins), -1 for none,
// or -2 when the file is damaged or holds no such image.
int GIF_ReadToImage(GifFileType* gif, int frame, size_t length)
{
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return -2;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return -2;
            if (frame-- == 0)
                return transparent;
            if (!GIF_SkipImage(gif, length))
                return -2;
            transparent = -1;
            continue;
        }
        if (type != EXTENSION_RECORD_TYPE)
            return -2; // the end, before any image
        int function = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &function, &block) == GIF_ERROR)
            return -2;
        // Each sub-block starts with its length; only the first carries the function.
        if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1))
            transparent = block[4];
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return -2;
    }
}

// Every transparent pixel takes the mean colour of the opaque pixels around it.
void GIF_FillTransparent(uint8_t* pixels, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels + (size_t(y) * width + x) * 4;
            if (p[3] != 0)
                continue;
            unsigned sum[3] = {0, 0, 0}, count = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny)
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (ny < 0 || ny >= height || nx < 0 || nx >= width)
                        continue;
                    const uint8_t* n = pixels + (size_t(ny) * width + nx) * 4;
                    if (n[3] == 0)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += n[c];
                    ++count;
                }
            if (count)
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(sum[c] / count);
        }
}

// Decodes image `frame` into a screen-sized canvas. The image lands at its
// own position on the screen, clipped to it; what it does not cover stays
// transparent black. Its colours come from the global map first (the first
// image of a file, as sprites read it) or from its own map first (frames).
uint8_t* GIF_ReadImage(GifFileType* gif, size_t length, bool fillTransparent, int frame, bool localFirst)
{
    const int transparent = GIF_ReadToImage(gif, frame, length);
    if (transparent == -2)
        return nullptr;
    const int width = gif->SWidth, height = gif->SHeight;
    if (!Image_SizeFits(width, height, uint64_t(length) * kGifPixelsPerByte))
        return nullptr;
    uint8_t* out = Image_AllocRGBA(width, height);
    if (!out)
        return nullptr;
    const GifImageDesc& image = gif->Image;
    const ColorMapObject* first = localFirst ? image.ColorMap : gif->SColorMap;
    const ColorMapObject* map = first ? first : localFirst ? gif->SColorMap : image.ColorMap;
    if (!map || image.Width <= 0 || image.Height <= 0)
        return out;

    auto* line = static_cast<GifPixelType*>(Image_Alloc(size_t(image.Width), false));
    // Interlaced images come in four passes of rows.
    static constexpr int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    bool ok = line != nullptr;
    for (int pass = 0; ok && pass < passes; ++pass) {
        const int start = image.Interlace ? kPassStart[pass] : 0, step = image.Interlace ? kPassStep[pass] : 1;
        for (int row = start; ok && row < image.Height; row += step) {
            ok = DGifGetLine(gif, line, image.Width) != GIF_ERROR;
            const int y = image.Top + row;
            if (!ok || y < 0 || y >= height)
                continue;
            for (int col = 0; col < image.Width; ++col) {
                const int x = image.Left + col;
                if (x < 0 || x >= width)
                    continue;
                const int index = line[col];
                uint8_t* p = out + (size_t(y) * width + x) * 4;
                if (index < map->ColorCount) {
                    p[0] = map->Colors[index].Red;
                    p[1] = map->Colors[index].Green;
                    p[2] = map->Colors[index].Blue;
                }
                p[3] = index == transparent ? 0 : 255;
            }
        }
    }
    Image_Free(line);
    if (!ok) {
        Image_Free(out);
        return nullptr;
    }
    if (fillTransparent)
        GIF_FillTransparent(out, width, height);
    return out;
}

uint8_t* GIF_Decode(const uint8_t* data, size_t length, int* width, int* height, int fillTransparent, int frame = 0,
                    bool localFirst = false)
{
    Image_SetSize(width, height, -1, -1);
    if (!data)
        return nullptr;
    GifInput input{data, length, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, GIF_ReadData, &error);
    uint8_t* pixels = gif ? GIF_ReadImage(gif, length, fillTransparent != 0, frame, localFirst) : nullptr;
    if (pixels)
        Image_SetSize(width, height, gif->SWidth, gif->SHeight);
    if (gif)
        DGifCloseFile(gif, &error);
    if (!pixels)
        DebugLogConsole.Output("ReadGIF :: a GIF error occured\n");
    return pixels;
}

uint8_t* GIF_DecodeJob(const uint8_t* data, size_t length, int* width, int* height, int)
{
    return GIF_Decode(data, length, width, height, 1);
}

} // namespace

uint8_t* ReadGIF_ToRGBA(const void* data, size_t length, int* width, int* height, bool fillTransparent)
{
    return GIF_Decode(static_cast<const uint8_t*>(data), length, width, height, fillTransparent ? 1 : 0);
}

uint8_t* ReadGIF_FrameToRGBA(const void* data, size_t length, int frame, int* width, int* height)
{
    if (frame < 0) {
        Image_SetSize(width, height, -1, -1);
        return nullptr;
    }
    return GIF_Decode(static_cast<const uint8_t*>(data), length, width, height, 0, frame, true);
}

bool ReadGIF_GetSize(const void* data, size_t length, int* width, int* height)
{
    Image_SetSize(width, height, -1, -1);
    if (!data)
        return false;
    GifInput input{static_cast<const uint8_t*>(data), length, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, GIF_ReadData, &error);
    if (!gif)
        return false;
    Image_SetSize(width, height, gif->SWidth, gif->SHeight);
    DGifCloseFile(gif, &error);
    return true;
}

bool ReadGIF_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie, int taskToken,
                   int flag)
{
    return Image_QueueDecode(GIF_DecodeJob, data, length, completion, cookie, taskToken, flag);
}
