// The runner's texture coding: "fioq" images and their bzip2-packed form "2zoq".
#include "gfx/image_codec.h"
#include "gfx/image_shared.h"
#include "value/memory.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 12;
// A long run (two bytes) emits up to 8,224 pixels: no byte of a stream stands
// for more than 4,112 pixels, which bounds the size a header may claim.
constexpr uint64_t kQoiPixelsPerByte = 4112;
// The longest operation (a literal of all four channels) is 5 bytes, which
// bounds the unpacked size a "2zoq" header may claim.
constexpr uint64_t kMaxBytesPerPixel = 5;

bool QOI_HasTag(const uint8_t* header, const char* tag) { return std::memcmp(header, tag, 4) == 0; }

// The value of a two's-complement field of the given width.
inline int QOI_Signed(uint32_t field, int bits) { return int(field ^ (1u << (bits - 1))) - (1 << (bits - 1)); }

// Runs the operations that follow a "fioq" header until width x height pixels
// are out. Null when the stream ends first.
uint8_t* QOI_RunOps(const uint8_t* ops, size_t length, int width, int height)
{
    if (!Image_SizeFits(width, height, uint64_t(length) * kQoiPixelsPerByte))
        return nullptr;
    uint8_t* out = Image_AllocRGBA(width, height);
    if (!out)
        return nullptr;
    const size_t total = size_t(width) * size_t(height);
    size_t produced = 0, at = 0;
    uint8_t pixel[4] = {0, 0, 0, 255};
    uint8_t table[64][4] = {};

    auto emit = [&](size_t count) {
        count = std::min(count, total - produced);
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        for (uint8_t* p = out + produced * 4; count > 0; --count, p += 4, ++produced)
            std::memcpy(p, &word, 4);
    };
    auto add = [&](int channel, int delta) { pixel[channel] = uint8_t(pixel[channel] + delta); };

    while (produced < total) {
        if (at >= length)
            break;
        const uint8_t b = ops[at++];
        // Bytes that follow the first: by the top three bits, then literals by their flags.
        static constexpr uint8_t kExtra[8] = {0, 0, 0, 1, 0, 0, 1, 2};
        const size_t extra = b >= 0xF0 ? size_t(__builtin_popcount(b & 15)) : kExtra[b >> 5];
        if (extra > length - at)
            break;
        const uint8_t* arg = ops + at;
        at += extra;
        if (b < 0x40) { // index
            std::memcpy(pixel, table[b], 4);
            emit(1);
            continue;
        }
        if (b < 0x60) { // run
            emit((b & 31) + 1);
            continue;
        }
        if (b < 0x80) { // long run
            emit(((size_t(b & 31) << 8) | arg[0]) + 33);
            continue;
        }
        if (b < 0xC0) { // small difference
            add(0, QOI_Signed((b >> 4) & 3, 2));
            add(1, QOI_Signed((b >> 2) & 3, 2));
            add(2, QOI_Signed(b & 3, 2));
        } else if (b < 0xE0) { // medium difference
            add(0, QOI_Signed(b & 31, 5));
            add(1, QOI_Signed(arg[0] >> 4, 4));
            add(2, QOI_Signed(arg[0] & 15, 4));
        } else if (b < 0xF0) { // large difference: four 5-bit fields, R first
            const uint32_t bits = uint32_t(b & 15) << 16 | uint32_t(arg[0]) << 8 | arg[1];
            for (int c = 0; c < 4; ++c)
                add(c, QOI_Signed((bits >> (15 - 5 * c)) & 31, 5));
        } else { // literal channels, r g b a by flag bits 3 to 0
            for (int c = 0, next = 0; c < 4; ++c)
                if (b & (8 >> c))
                    pixel[c] = arg[next++];
        }
        std::memcpy(table[(pixel[0] ^ pixel[1] ^ pixel[2] ^ pixel[3]) & 63], pixel, 4);
        emit(1);
    }
    if (produced < total) {
        Image_Free(out);
        return nullptr;
    }
    return out;
}

// Unpacks the bzip2 stream of a "2zoq" image. The block grows with what the
// stream really gives, up to the size the header declares, so a header that
// lies costs no more than the data behind it.
uint8_t* QOI_Unpack(const uint8_t* data, size_t length, size_t* unpackedLength)
{
    const uint64_t declared = Image_ReadU32LE(data + 8);
    const uint64_t pixels = uint64_t(Image_ReadU16LE(data + 4)) * Image_ReadU16LE(data + 6);
    if (declared < kHeaderSize || declared > kHeaderSize + kMaxBytesPerPixel * pixels ||
        length - kHeaderSize > UINT_MAX)
        return nullptr;
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 1) != BZ_OK)
        return nullptr;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data + kHeaderSize));
    stream.avail_in = unsigned(length - kHeaderSize);
    size_t capacity = size_t(std::min<uint64_t>(declared, std::max<uint64_t>(65536, uint64_t(length) * 8)));
    size_t produced = 0;
    auto* out = static_cast<uint8_t*>(Image_Alloc(capacity, false));
    bool ended = false;
    while (out) {
        stream.next_out = reinterpret_cast<char*>(out + produced);
        stream.avail_out = unsigned(std::min<size_t>(capacity - produced, UINT_MAX));
        const unsigned before = stream.avail_out, inBefore = stream.avail_in;
        const int result = BZ2_bzDecompress(&stream);
        produced += before - stream.avail_out;
        if (result == BZ_STREAM_END) {
            ended = true;
            break;
        }
        if (result != BZ_OK || (before == stream.avail_out && inBefore == stream.avail_in))
            break; // damaged or stuck
        if (produced < capacity)
            break; // room left, so the input ran out before the stream's end
        if (capacity == declared)
            break; // more than declared
        capacity = size_t(std::min<uint64_t>(declared, uint64_t(capacity) * 2));
        void* grown = Memory_Realloc(out, capacity, MEM_HERE);
        if (!grown)
            break;
        out = static_cast<uint8_t*>(grown);
    }
    BZ2_bzDecompressEnd(&stream);
    if (!ended) {
        Image_Free(out);
        return nullptr;
    }
    *unpackedLength = produced;
    return out;
}

uint8_t* QOI_Decode(const uint8_t* data, size_t length, int* width, int* height)
{
    Image_SetSize(width, height, -1, -1);
    if (!data || length < kHeaderSize)
        return nullptr;
    const bool packed = QOI_HasTag(data, "2zoq");
    if (!packed && !QOI_HasTag(data, "fioq"))
        return nullptr;
    const int outerWidth = int(Image_ReadU16LE(data + 4)), outerHeight = int(Image_ReadU16LE(data + 6));
    if (outerWidth == 0 || outerHeight == 0)
        return nullptr;

    const uint8_t* image = data;
    size_t imageLength = length;
    uint8_t* unpacked = nullptr;
    if (packed) {
        unpacked = QOI_Unpack(data, length, &imageLength);
        if (!unpacked)
            return nullptr;
        image = unpacked;
    }
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    if (imageLength >= kHeaderSize && QOI_HasTag(image, "fioq")) {
        w = int(Image_ReadU16LE(image + 4));
        h = int(Image_ReadU16LE(image + 6));
        // The packed image's inner size may not exceed the size its outer header gave.
        if (w <= outerWidth && h <= outerHeight)
            pixels = QOI_RunOps(image + kHeaderSize, imageLength - kHeaderSize, w, h);
    }
    Image_Free(unpacked);
    if (pixels)
        Image_SetSize(width, height, w, h);
    return pixels;
}

uint8_t* QOI_DecodeJob(const uint8_t* data, size_t length, int* width, int* height, int)
{
    return QOI_Decode(data, length, width, height);
}

} // namespace

uint8_t* ReadQOI_ToRGBA(const void* data, size_t length, int* width, int* height)
{
    return QOI_Decode(static_cast<const uint8_t*>(data), length, width, height);
}

bool ReadQOI_GetSize(const void* data, size_t length, int* width, int* height)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < kHeaderSize || !(QOI_HasTag(bytes, "fioq") || QOI_HasTag(bytes, "2zoq"))) {
        Image_SetSize(width, height, -1, -1);
        return false;
    }
    Image_SetSize(width, height, int(Image_ReadU16LE(bytes + 4)), int(Image_ReadU16LE(bytes + 6)));
    return true;
}

bool ReadQOI_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie, int taskToken,
                   int flag)
{
    return Image_QueueDecode(QOI_DecodeJob, data, length, completion, cookie, taskToken, flag);
}
