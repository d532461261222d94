// What the image decoders share: size limits, result plumbing and the
// asynchronous decode job. Internal to the image codecs.
#pragma once

#include "gfx/image_codec.h"

#include <cstdint>

// True when a width x height image may be made: both sides in 1..IMAGE_MAX_SIDE,
// at most IMAGE_MAX_PIXELS pixels, and at most maxPixelsFromInput, the most
// the input's bytes can encode at the format's best compression.
bool Image_SizeFits(int64_t width, int64_t height, uint64_t maxPixelsFromInput);

// A zero-filled RGBA block of width x height pixels (sizes already checked).
uint8_t* Image_AllocRGBA(int width, int height);

// Stores a result size into the caller's optional outs.
inline void Image_SetSize(int* width, int* height, int w, int h)
{
    if (width)
        *width = w;
    if (height)
        *height = h;
}

// Shrinks a width x height RGBA image in place by the global texture scale:
// halved while the scale is at least 2 and both sides at least 2.
void Image_ApplyTextureScale(uint8_t* pixels, int* width, int* height);

// One decode, as the asynchronous job runs it: the pixels (owned by the
// caller, from Image_Alloc) or null, with the size or -1, -1.
using ImageDecodeFn = uint8_t* (*)(const uint8_t* data, size_t length, int* width, int* height, int flag);

// Queues decode(data, length, ..., flag) as a job whose result goes to the
// completion. False when an argument is missing or the job cannot be queued.
bool Image_QueueDecode(ImageDecodeFn decode, const void* data, size_t length, ImageDecodeCompletion completion,
                       void* cookie, int taskToken, int flag);

// Little-endian field readers over bytes already known to be in range.
inline uint32_t Image_ReadU16LE(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Image_ReadU32LE(const uint8_t* p) { return Image_ReadU16LE(p) | Image_ReadU16LE(p + 2) << 16; }
