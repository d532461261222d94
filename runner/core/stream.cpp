#include "core/stream.h"

#include "value/console.h"
#include "value/text.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

// Blocks come from the system allocator.

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInflateChunk = 16384;

int64_t BytesLeft(const Stream* s)
{
    return s->size > s->position ? s->size - s->position : 0;
}

// Makes room for n bytes at the position: the larger of twice the size and
// position + n. New bytes are zeroed, so a seek past the end leaves zeros.
bool MakeRoom(Stream* s, int64_t n)
{
    if (BytesLeft(s) >= n)
        return true;
    if (s->borrowed || n > kInt64Max - s->position)
        return false;
    const int64_t doubled = s->size > kInt64Max / 2 ? kInt64Max : s->size * 2;
    const int64_t newSize = std::max(doubled, s->position + n);
    if (static_cast<uint64_t>(newSize) > std::numeric_limits<size_t>::max() / 2)
        return false;
    auto* block = static_cast<uint8_t*>(std::realloc(s->data, static_cast<size_t>(newSize)));
    if (block == nullptr)
        return false;
    std::memset(block + s->size, 0, static_cast<size_t>(newSize - s->size));
    s->data = block;
    s->size = newSize;
    return true;
}

// A little-endian value of width bytes; missing bytes read as 0.
uint64_t ReadLittleEndian(Stream* s, int width)
{
    const int64_t left = BytesLeft(s);
    if (left == 0)
        return 0;
    const int available = static_cast<int>(std::min<int64_t>(left, width));
    uint64_t value = 0;
    for (int i = 0; i < available; ++i)
        value |= uint64_t(s->data[s->position + i]) << (8 * i);
    s->position += width;
    return value;
}

void WriteLittleEndian(Stream* s, uint64_t value, int width)
{
    uint8_t bytes[8];
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    Stream_WriteBytes(s, bytes, width);
}

} // namespace

Stream::~Stream()
{
    Stream_Free(this);
}

void Stream_Init(Stream* stream, int64_t capacity)
{
    stream->borrowed = false;
    stream->position = 0;
    stream->size = 0;
    stream->data = nullptr;
    if (capacity > 0) {
        stream->data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
        if (stream->data != nullptr)
            stream->size = capacity;
    }
}

void Stream_InitView(Stream* stream, const void* data, int64_t size)
{
    stream->borrowed = true;
    stream->data = static_cast<uint8_t*>(const_cast<void*>(data));
    stream->size = data != nullptr && size > 0 ? size : 0;
    stream->position = 0;
}

void Stream_Free(Stream* stream)
{
    if (!stream->borrowed)
        std::free(stream->data);
    stream->data = nullptr;
    stream->size = 0;
    stream->position = 0;
    stream->borrowed = false;
}

int64_t Stream_Read(Stream* stream, void* destination, int64_t n)
{
    const int64_t count = std::min(n, BytesLeft(stream));
    if (destination == nullptr || count <= 0)
        return 0;
    std::memcpy(destination, stream->data + stream->position, static_cast<size_t>(count));
    stream->position += count;
    return count;
}

int32_t Stream_ReadInt(Stream* stream)
{
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(stream, 4)));
}

int64_t Stream_ReadInt64(Stream* stream)
{
    return static_cast<int64_t>(ReadLittleEndian(stream, 8));
}

double Stream_ReadDouble(Stream* stream)
{
    const uint64_t bits = ReadLittleEndian(stream, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<std::string> Stream_ReadString(Stream* stream)
{
    const uint32_t length = static_cast<uint32_t>(ReadLittleEndian(stream, 4));
    if (length == 0)
        return std::nullopt;
    // Sized by the bytes present, never by the length field alone.
    const int64_t count = std::min<int64_t>(length, BytesLeft(stream));
    const char* bytes = reinterpret_cast<const char*>(stream->data) + stream->position;
    std::string text(bytes, count > 0 ? ::strnlen(bytes, static_cast<size_t>(count)) : 0);
    stream->position += count;
    return text;
}

int32_t Stream_Seek(Stream* stream, int64_t offset, int origin)
{
    const int64_t bases[] = {0, stream->position, stream->size};
    if (origin >= 0 && origin <= 2) {
        const int64_t base = bases[origin];
        int64_t target;
        if (__builtin_add_overflow(base, offset, &target))
            target = offset < 0 ? 0 : kInt64Max;
        stream->position = std::max<int64_t>(target, 0);
    }
    return static_cast<int32_t>(std::min<int64_t>(stream->position, std::numeric_limits<int32_t>::max()));
}

int64_t Stream_WriteBytes(Stream* stream, const void* source, int64_t n)
{
    if (n <= 0 || source == nullptr || !MakeRoom(stream, n))
        return 0;
    std::memcpy(stream->data + stream->position, source, static_cast<size_t>(n));
    stream->position += n;
    return n;
}

void Stream_WriteInt(Stream* stream, int32_t value)
{
    WriteLittleEndian(stream, static_cast<uint32_t>(value), 4);
}

void Stream_WriteInt64(Stream* stream, int64_t value)
{
    WriteLittleEndian(stream, static_cast<uint64_t>(value), 8);
}

void Stream_WriteDouble(Stream* stream, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(stream, bits, 8);
}

void Stream_WriteString(Stream* stream, const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    const auto count = static_cast<int32_t>(std::min<size_t>(length, std::numeric_limits<int32_t>::max()));
    Stream_WriteInt(stream, count);
    Stream_WriteBytes(stream, text, count);
}

std::string Stream_ToHex(const Stream* stream)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int64_t count = std::min(stream->position, stream->size);
    std::string text;
    if (count <= 0)
        return text;
    text.resize(static_cast<size_t>(count) * 2);
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[stream->data[i] >> 4];
        text[2 * i + 1] = kDigits[stream->data[i] & 15];
    }
    return text;
}

void Stream_FromHex(Stream* stream, const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    size_t digits = 0;
    while (Text_HexDigit(text[digits]) >= 0)
        ++digits;
    const size_t count = digits / 2;
    uint8_t* block = nullptr;
    if (count > 0) {
        block = static_cast<uint8_t*>(std::malloc(count));
        if (block == nullptr)
            return;
        for (size_t i = 0; i < count; ++i)
            block[i] = static_cast<uint8_t>(Text_HexDigit(text[2 * i]) << 4 | Text_HexDigit(text[2 * i + 1]));
    }
    Stream_Free(stream);
    stream->data = block;
    stream->size = static_cast<int64_t>(count);
}

void* Stream_ZAlloc(void*, unsigned items, unsigned size)
{
    const uint64_t bytes = uint64_t(items) * size;
    return bytes == 0 ? nullptr : std::malloc(static_cast<size_t>(bytes));
}

void Stream_ZFree(void*, void* address)
{
    std::free(address);
}

int Stream_Inflate(Stream* source, Stream* destination)
{
    z_stream z{};
    z.zalloc = Stream_ZAlloc;
    z.zfree = Stream_ZFree;
    int result = inflateInit(&z);
    if (result != Z_OK)
        return result;
    while (result != Z_STREAM_END) {
        const int64_t take = std::min(BytesLeft(source), kInflateChunk);
        if (take == 0) { // the data ends before the zlib stream does
            result = Z_DATA_ERROR;
            break;
        }
        z.next_in = source->data + source->position;
        z.avail_in = static_cast<uInt>(take);
        source->position += take;
        do {
            if (!MakeRoom(destination, kInflateChunk)) {
                inflateEnd(&z);
                return -1;
            }
            z.next_out = destination->data + destination->position;
            z.avail_out = static_cast<uInt>(kInflateChunk);
            result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_NEED_DICT)
                result = Z_DATA_ERROR;
            if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
                inflateEnd(&z);
                return result;
            }
            destination->position += kInflateChunk - z.avail_out;
        } while (z.avail_out == 0 && result != Z_STREAM_END);
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? 0 : result;
}

std::unique_ptr<Stream> ZDecompressStream(Stream* source)
{
    uint32_t length = 0;
    if (BytesLeft(source) >= 4)
        length = static_cast<uint32_t>(ReadLittleEndian(source, 4));

    Stream view;
    if (length != 0) {
        if (length > BytesLeft(source)) {
            ErrorConsole.Output("ZDecompressStream: %u bytes of compressed data announced, %lld present\n", length,
                                static_cast<long long>(BytesLeft(source)));
            return nullptr;
        }
        Stream_InitView(&view, source->data + source->position, length);
        source->position += length;
    } else {
        Stream_InitView(&view, source->data, source->size);
        source->position = source->size;
    }
    DebugLogConsole.Output("ZDecompressStream %d\n", static_cast<int>(length));

    auto out = std::make_unique<Stream>();
    if (const int result = Stream_Inflate(&view, out.get()); result != 0) {
        ErrorConsole.Output("ZDecompressStream: the compressed data is damaged (zlib error %d)\n", result);
        return nullptr;
    }
    DebugLogConsole.Output("Done ZDecompressStream\n");
    // Exactly the inflated bytes: the block's spare room holds nothing to read.
    out->size = out->position;
    out->position = 0;
    return out;
}
