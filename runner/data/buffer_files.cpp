// The whole-region operations of a buffer: files, base64, digests, copies,
// fills, surfaces and zlib compression. None of them moves the position
// except GetSurface, which appends at it.
#include "data/buffer.h"
#include "data/digest.h"
#include "data/sandbox.h"

#include "core/base64.h"
#include "value/console.h"
#include "value/crc32.h"
#include "value/memory.h"
#include "value/text.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The region of the used bytes: the offset inside them, a negative size
// meaning all of them, the size cut at their end.
void UsedRegion(int used, int* offset, int* size)
{
    *offset = std::clamp(*offset, 0, std::max(used - 1, 0));
    if (*size < 0)
        *size = used;
    *size = std::max(std::min(*size, used - *offset), 0);
}

// The region of a digest, over the whole block: wrap buffers take the bytes
// round the start (gathered into the vector), others clamp to the block.
// False for a buffer without bytes.
bool BlockRegion(const Buffer_Standard* b, int offset, int size, std::vector<uint8_t>* gathered,
                 const uint8_t** bytes, size_t* length)
{
    if (b->size <= 0 || b->data == nullptr)
        return false;
    if (size < 0)
        size = b->size;
    if (b->type == BUFFER_WRAP) {
        offset = static_cast<int>(((int64_t(offset) % b->size) + b->size) % b->size);
        if (int64_t(offset) + size > b->size) {
            gathered->resize(static_cast<size_t>(size));
            for (int done = 0; done < size;) {
                const int n = std::min(size - done, b->size - offset);
                std::memcpy(gathered->data() + done, b->data + offset, static_cast<size_t>(n));
                done += n;
                offset = 0;
            }
            *bytes = gathered->data();
            *length = gathered->size();
            return true;
        }
    } else {
        offset = std::clamp(offset, 0, b->size - 1);
        size = std::min(size, b->size - offset);
    }
    *bytes = b->data + offset;
    *length = static_cast<size_t>(size);
    return true;
}

// The digest routine over the region; nothing for a buffer without bytes.
template <class Digest>
void WithBlockRegion(const Buffer_Standard* b, int offset, int size, Digest digest)
{
    std::vector<uint8_t> gathered;
    const uint8_t* bytes;
    size_t length;
    if (BlockRegion(b, offset, size, &gathered, &bytes, &length))
        digest(bytes, length);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

} // namespace

// --- files -------------------------------------------------------------------------------------

bool Buffer_Standard::Save(const char* name, int offset, int size)
{
    UsedRegion(usedSize, &offset, &size);
    static const uint8_t kNothing = 0;
    return LoadSave_WriteSaveFile(name, data != nullptr ? data + offset : &kNothing, size);
}

int Buffer_Standard::Load(const char* name, int sourceOffset, int size, int destinationOffset)
{
    if (name == nullptr || StartsWith(name, "http://") || StartsWith(name, "https://"))
        return 0;
    int length = 0;
    uint8_t* file = LoadSave_ReadSaveOrBundleFile(name, &length);
    if (file == nullptr)
        return 0;
    if (length > 0)
        Buffer_WriteRegion(this, file, length, sourceOffset, size, destinationOffset, type == BUFFER_GROW,
                           type == BUFFER_WRAP, false);
    Memory_Free(file);
    return 1;
}

// --- base64 ------------------------------------------------------------------------------------

void Buffer_Standard::Base64Encode(RValue* result, int offset, int size)
{
    UsedRegion(usedSize, &offset, &size);
    std::vector<char> text(static_cast<size_t>(Base64_EncodedSize(size)));
    static const uint8_t kNothing = 0;
    base64_encode(data != nullptr ? data + offset : &kNothing, size, text.data(), static_cast<int>(text.size()));
    RValue_SetString(result, text.data());
}

int Buffer_Standard::Base64Decode(const char* text, int offset, int size)
{
    if (text == nullptr)
        return 0;
    const int32_t length = Base64_DecodedLength(text);
    if (length <= 0)
        return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(length)); // bytes past what decodes stay 0
    if (Base64_Decode(text, length, bytes.data(), false) <= 0)
        return 0;
    Buffer_WriteRegion(this, bytes.data(), length, 0, size, offset, type == BUFFER_GROW || this->size == 0,
                       type == BUFFER_WRAP, false);
    return 1;
}

// --- digests -----------------------------------------------------------------------------------

void Buffer_Standard::MD5(RValue* result, int offset, int size)
{
    WithBlockRegion(this, offset, size, [result](const uint8_t* bytes, size_t length) {
        char hex[33];
        MD5_Hex(bytes, length, hex);
        RValue_SetString(result, hex);
    });
}

void Buffer_Standard::SHA1(RValue* result, int offset, int size)
{
    WithBlockRegion(this, offset, size, [result](const uint8_t* bytes, size_t length) {
        char hex[41];
        SHA1_Hex(bytes, length, hex);
        RValue_SetString(result, hex);
    });
}

void Buffer_Standard::CRC32(RValue* result, int offset, int size)
{
    WithBlockRegion(this, offset, size, [result](const uint8_t* bytes, size_t length) {
        RValue_AssignReal(result, CRC32_Bytes(bytes, static_cast<int>(length)));
    });
}

// --- copies and fills --------------------------------------------------------------------------

void Buffer_Standard::Copy(int offset, int size, Buffer_Standard* destination, int destinationOffset)
{
    if (destination == nullptr || size == 0 || offset >= usedSize)
        return;
    // The source length is the block: bytes past the used size may be copied too.
    Buffer_WriteRegion(destination, data, this->size, offset, size, destinationOffset,
                       destination->type == BUFFER_GROW || destination->size == 0, destination->type == BUFFER_WRAP,
                       type == BUFFER_WRAP);
}

void Buffer_Standard::Fill(int offset, int size, int type, RValue* value, int stride, bool zeroGaps)
{
    if (this->size <= 0 || type < 1 || type > 13)
        return;
    BufferValueBytes e;
    if (!Buffer_EncodeValue(type, value, &e))
        return;
    if (size < 0)
        size = this->size;
    const bool wraps = this->type == BUFFER_WRAP;
    if (wraps) {
        offset = static_cast<int>(((int64_t(offset) % this->size) + this->size) % this->size);
    } else {
        if (offset < 0 || offset >= this->size)
            return;
        size = std::min(size, this->size - offset);
    }
    const int length = stride > 0 ? std::min(e.length, stride) : e.length;
    if (length <= 0)
        return;
    // Walk in stream offsets from the block start; a wrap buffer stores each at its offset modulo the size.
    const int64_t end = int64_t(offset) + size;
    const auto roundUp = [this](int64_t x) { return (x + alignment - 1) / alignment * alignment; };
    int64_t highest = 0;
    const auto store = [&](int64_t at, const uint8_t* bytes, int64_t n) {
        for (int64_t i = 0; i < n;) {
            const int64_t block = (at + i) % this->size;
            const int64_t piece = std::min(n - i, this->size - block);
            if (bytes != nullptr)
                std::memcpy(data + block, bytes + i, static_cast<size_t>(piece));
            else
                std::memset(data + block, 0, static_cast<size_t>(piece));
            highest = std::max(highest, block + piece);
            i += piece;
        }
    };
    int64_t place = stride > 0 ? offset : roundUp(offset);
    while (place + length <= end) {
        store(place, e.bytes, length);
        const int64_t next = stride > 0 ? place + stride : roundUp(place + length);
        if (zeroGaps)
            store(place + length, nullptr, std::min(next, end) - (place + length));
        place = next;
    }
    usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(usedSize, highest), this->size));
}

// --- surfaces ----------------------------------------------------------------------------------

void Buffer_Standard::GetSurface(int surface)
{
    const BufferGraphicsHooks& hooks = g_BufferGraphicsHooks;
    int width = 0, height = 0, format = 0;
    if (hooks.surfaceInfo == nullptr || hooks.surfaceRead == nullptr ||
        !hooks.surfaceInfo(surface, &width, &height, &format) || width <= 0 || height <= 0)
        return;
    uint8_t* pixels = hooks.surfaceRead(surface);
    if (pixels == nullptr)
        return;
    const int64_t row = int64_t(width) * Surface_BytesPerPixel(format);
    if (row <= INT32_MAX)
        for (int y = 0; y < height; ++y)
            WriteBytes(BUFFER_U8, pixels + y * row, static_cast<int>(row));
    Memory_Free(pixels);
}

void Buffer_Standard::SetSurface(int surface, int offset)
{
    const BufferGraphicsHooks& hooks = g_BufferGraphicsHooks;
    int width = 0, height = 0, format = 0;
    if (hooks.surfaceInfo == nullptr || hooks.surfaceWrite == nullptr ||
        !hooks.surfaceInfo(surface, &width, &height, &format) || width <= 0 || height <= 0 || offset < 0)
        return;
    const int64_t bytes = int64_t(width) * height * Surface_BytesPerPixel(format);
    if (offset + bytes <= size)
        hooks.surfaceWrite(surface, data + offset);
}

// --- compression -------------------------------------------------------------------------------

uint8_t* Buffer_Standard::Compress(int offset, int size, int* length)
{
    UsedRegion(usedSize, &offset, &size);
    if (data == nullptr || size <= 0)
        return nullptr;
    uLongf capacity = static_cast<uLongf>(size / 100 + size + 12);
    auto* block = static_cast<uint8_t*>(Memory_Alloc(capacity, MEM_HERE, false));
    if (compress2(block, &capacity, data + offset, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK) {
        Memory_Free(block);
        return nullptr;
    }
    *length = static_cast<int>(capacity);
    return static_cast<uint8_t*>(Memory_Realloc(block, capacity, MEM_HERE));
}

uint8_t* Buffer_Standard::Decompress(int* length)
{
    *length = 0;
    if (data == nullptr || usedSize <= 0)
        return nullptr;
    z_stream stream{};
    stream.next_in = data;
    stream.avail_in = static_cast<uInt>(usedSize);
    if (int status = inflateInit(&stream); status != Z_OK) {
        DebugLogConsole.Output("inflateInit failed with error:%d\n", status);
        return nullptr;
    }
    // The block doubles (each byte is copied a bounded number of times) up to
    // one byte past the cap, which tells a stream that stops at the cap from
    // one that goes on.
    size_t capacity = std::min<size_t>(std::max<size_t>(8192, size_t(usedSize) * 2), kBufferDecompressCap + 1);
    auto* block = static_cast<uint8_t*>(Memory_Alloc(capacity, MEM_HERE, false));
    const char* failure = nullptr;
    int status = Z_OK;
    while (failure == nullptr) {
        if (stream.total_out == capacity) {
            if (capacity > kBufferDecompressCap) {
                failure = "the data inflates past the limit";
                break;
            }
            capacity = std::min<size_t>(capacity * 2, kBufferDecompressCap + 1);
            block = static_cast<uint8_t*>(Memory_Realloc(block, capacity, MEM_HERE));
        }
        stream.next_out = block + stream.total_out;
        stream.avail_out = static_cast<uInt>(capacity - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK)
            failure = stream.msg != nullptr ? stream.msg : "";
    }
    if (failure == nullptr && stream.total_out > kBufferDecompressCap)
        failure = "the data inflates past the limit";
    if (failure != nullptr) {
        DebugLogConsole.Output("inflate failed with error:%d %s (at most %zu bytes)\n", status, failure,
                               kBufferDecompressCap);
        inflateEnd(&stream);
        Memory_Free(block);
        return nullptr;
    }
    *length = static_cast<int>(stream.total_out);
    inflateEnd(&stream);
    return block;
}
