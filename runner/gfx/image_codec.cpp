// The image codecs' shared part: pixel blocks, size limits, the box filter and
// the asynchronous decode job.
#include "gfx/image_codec.h"
#include "gfx/image_shared.h"
#include "value/memory.h"

#include <algorithm>

std::atomic<int> g_TextureScale{1};
int64_t (*Image_SubmitJob)(ImageJobRoutine routine, void* argument, int taskToken) = nullptr;

void* Image_Alloc(size_t bytes, bool clear)
{
    return Memory_Alloc(bytes, MEM_HERE, clear);
}

void Image_Free(void* block)
{
    Memory_Free(block);
}

bool Image_SizeFits(int64_t width, int64_t height, uint64_t maxPixelsFromInput)
{
    if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE)
        return false;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    return pixels <= uint64_t(IMAGE_MAX_PIXELS) && pixels <= maxPixelsFromInput;
}

uint8_t* Image_AllocRGBA(int width, int height)
{
    return static_cast<uint8_t*>(Image_Alloc(size_t(width) * size_t(height) * 4, true));
}

void Image_HalveRGBA(int newWidth, int newHeight, uint8_t* destination, int srcWidth, int srcHeight,
                     const uint8_t* source)
{
    if (!destination || !source || newWidth <= 0 || newHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    // 16.16 steps; the second row and column are clamped so that a filter to a
    // size above half the source never reads past its last row or column.
    const uint64_t stepX = uint64_t(srcWidth) * 65536 / uint64_t(newWidth);
    const uint64_t stepY = uint64_t(srcHeight) * 65536 / uint64_t(newHeight);
    const size_t srcStride = size_t(srcWidth) * 4;
    uint8_t* out = destination;
    for (int i = 0; i < newHeight; ++i) {
        const size_t r = std::min<size_t>(size_t((uint64_t(i) * stepY) >> 16), size_t(srcHeight - 1));
        const uint8_t* row0 = source + r * srcStride;
        const uint8_t* row1 = source + std::min<size_t>(r + 1, size_t(srcHeight - 1)) * srcStride;
        for (int j = 0; j < newWidth; ++j) {
            const size_t c = std::min<size_t>(size_t((uint64_t(j) * stepX) >> 16), size_t(srcWidth - 1));
            const size_t c0 = c * 4, c1 = std::min<size_t>(c + 1, size_t(srcWidth - 1)) * 4;
            // Read all four before writing: in place, the output may overlap the first of them.
            uint8_t px[4];
            for (int k = 0; k < 4; ++k)
                px[k] = uint8_t((row0[c0 + k] + row0[c1 + k] + row1[c0 + k] + row1[c1 + k]) >> 2);
            for (int k = 0; k < 4; ++k)
                *out++ = px[k];
        }
    }
}

void Image_ApplyTextureScale(uint8_t* pixels, int* width, int* height)
{
    for (int scale = g_TextureScale.load(std::memory_order_relaxed); scale >= 2 && *width >= 2 && *height >= 2;
         scale /= 2) {
        const int w = *width / 2, h = *height / 2;
        Image_HalveRGBA(w, h, pixels, *width, *height, pixels);
        *width = w;
        *height = h;
    }
}

namespace {

struct ImageDecodeJob {
    ImageDecodeFn decode;
    const uint8_t* data;
    size_t length;
    ImageDecodeCompletion completion;
    void* cookie;
    int flag;
};

void Image_RunDecodeJob(void* argument)
{
    auto* job = static_cast<ImageDecodeJob*>(argument);
    int width = -1, height = -1;
    uint8_t* pixels = nullptr;
    try {
        pixels = job->decode(job->data, job->length, &width, &height, job->flag);
    } catch (...) {
        // A decoder's error report may raise a script exception; no script runs
        // on a worker to catch it, and the completion must still be called.
        pixels = nullptr;
    }
    if (!pixels)
        width = height = -1;
    job->completion(pixels, width, height, job->cookie, job->flag);
    delete job;
}

} // namespace

bool Image_QueueDecode(ImageDecodeFn decode, const void* data, size_t length, ImageDecodeCompletion completion,
                       void* cookie, int taskToken, int flag)
{
    if (!data || length == 0 || !completion || !Image_SubmitJob)
        return false;
    auto* job = new ImageDecodeJob{decode, static_cast<const uint8_t*>(data), length, completion, cookie, flag};
    if (Image_SubmitJob(Image_RunDecodeJob, job, taskToken) < 0) {
        delete job;
        return false;
    }
    return true;
}
