#include "data/buffer.h"

#include "value/convert.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

BufferGraphicsHooks g_BufferGraphicsHooks{};

namespace {

constexpr int32_t kMaxBufferSize = INT32_MAX - kBufferMaxAlignment; // the block also holds the alignment slack

int64_t PositiveMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

template <class T>
void Put(BufferValueBytes* e, T value)
{
    std::memcpy(e->scratch, &value, sizeof value); // little-endian platform: the stored order
    e->bytes = e->scratch;
    e->length = sizeof value;
}

template <class T>
T Get(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void SetInt32(RValue* out, int32_t n) { RValue_Set(out, KIND_INT32, static_cast<uint32_t>(n)); }

// Decodes a number type's bytes (Buffer_DataTypeSize of them).
void Decode(int type, const uint8_t* b, RValue* out)
{
    switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL: SetInt32(out, b[0]); break;
    case BUFFER_S8: SetInt32(out, static_cast<int8_t>(b[0])); break;
    case BUFFER_U16: SetInt32(out, Get<uint16_t>(b)); break;
    case BUFFER_S16: SetInt32(out, Get<int16_t>(b)); break;
    case BUFFER_U32: RValue_FromInt64(out, Get<uint32_t>(b)); break;
    case BUFFER_S32: SetInt32(out, Get<int32_t>(b)); break;
    case BUFFER_F16: RValue_FromReal(out, Float16_ToFloat32(Get<uint16_t>(b))); break;
    case BUFFER_F32: RValue_FromReal(out, Get<float>(b)); break;
    case BUFFER_F64: RValue_FromReal(out, Get<double>(b)); break;
    case BUFFER_U64: RValue_FromInt64(out, Get<int64_t>(b)); break;
    default: RValue_FromReal(out, 0); break;
    }
}

// The text from start up to the first zero byte or the block's end; answers its length.
int ReadText(const uint8_t* start, int available, RValue* out)
{
    const char* text = reinterpret_cast<const char*>(start);
    int length = String_LengthBounded(text, available);
    if (length < available) {
        RValue_CreateString(out, text);
    } else {
        std::string copy(text, static_cast<size_t>(length)); // no terminator before the end
        RValue_CreateString(out, copy.c_str());
    }
    return length;
}

} // namespace

bool Buffer_EncodeValue(int type, RValue* v, BufferValueBytes* e)
{
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8: Put(e, static_cast<uint8_t>(RValue_GetInt32Arg(v, 0))); return true;
    case BUFFER_U16: Put(e, static_cast<uint16_t>(RValue_GetUInt32Arg(v, 0))); return true;
    case BUFFER_S16: Put(e, static_cast<uint16_t>(RValue_GetInt32Arg(v, 0))); return true;
    case BUFFER_U32: Put(e, RValue_GetUInt32Arg(v, 0)); return true;
    case BUFFER_S32: Put(e, RValue_GetInt32Arg(v, 0)); return true;
    case BUFFER_F16: Put(e, Float32_ToFloat16(static_cast<float>(RValue_GetDoubleArg(v, 0)))); return true;
    case BUFFER_F32: Put(e, RValue_GetFloatArg(v, 0)); return true;
    case BUFFER_F64: Put(e, RValue_GetDoubleArg(v, 0)); return true;
    case BUFFER_BOOL: Put(e, static_cast<uint8_t>(RValue_GetBoolArg(v, 0) ? 1 : 0)); return true;
    case BUFFER_U64: Put(e, RValue_GetInt64(v)); return true;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
        const char* text = RValue_Kind(v) == KIND_STRING ? RValue_StringText(v) : RValue_GetStringArg(v, 0);
        if (text == nullptr)
            return false;
        e->bytes = reinterpret_cast<const uint8_t*>(text);
        e->length = static_cast<int>(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}


// --- sizes and half floats ---------------------------------------------------------------------

int Buffer_DataTypeSize(int type)
{
    static constexpr int kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return type >= 0 && type < 14 ? kSizes[type] : 0;
}

int Buffer_AlignmentFor(int requested)
{
    int alignment = 1;
    while (alignment < requested && alignment < kBufferMaxAlignment)
        alignment <<= 1;
    return alignment;
}

uint16_t Float32_ToFloat16(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF)
        return sign | (mantissa != 0 ? 0x7E00 : 0x7C00);
    const int e = exponent - 127 + 15; // the half's biased exponent
    if (e >= 31)
        return sign | 0x7C00;
    if (e <= 0) {
        if (e < -10)
            return sign; // below the smallest subnormal
        // Subnormal: the dropped bits are truncated.
        return sign | static_cast<uint16_t>((mantissa | 0x800000) >> (14 - e));
    }
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000)
        ++half; // ties away from zero; a carry raises the exponent, up to infinity
    return sign | static_cast<uint16_t>(half);
}

float Float16_ToFloat32(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    int exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000 | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | (static_cast<uint32_t>(exponent - 15 + 127) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        exponent = 1; // normalise the subnormal
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (static_cast<uint32_t>(exponent - 15 + 127) << 23) | ((mantissa & 0x3FF) << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int Surface_BytesPerPixel(int format)
{
    switch (format) {
    case SURFACE_RGBA8UNORM:
    case SURFACE_R32FLOAT: return 4;
    case SURFACE_R16FLOAT:
    case SURFACE_RGBA4UNORM:
    case SURFACE_RG8UNORM: return 2;
    case SURFACE_RGBA16FLOAT: return 8;
    case SURFACE_RGBA32FLOAT: return 16;
    default: return 1;
    }
}

// --- construction ------------------------------------------------------------------------------

Buffer_Standard::Buffer_Standard(int size, int type, int requestedAlignment)
{
    this->type = type;
    alignment = Buffer_AlignmentFor(requestedAlignment);
    size = std::clamp(size, 0, kMaxBufferSize);
    allocatedSize = size + alignment;
    raw = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(allocatedSize), MEM_HERE, true));
    auto address = reinterpret_cast<uintptr_t>(raw);
    data = raw + ((alignment - address % alignment) % alignment);
    this->size = size;
}

Buffer_Standard::Buffer_Standard() { InitEmpty(); }

Buffer_Standard::~Buffer_Standard()
{
    FreeBlock();
    RValue_Reset(&scratch);
}

void Buffer_Standard::FreeBlock()
{
    if (ownsMemory && raw != nullptr)
        Memory_Free(raw);
    raw = data = nullptr;
    allocatedSize = size = position = usedSize = wrapPhase = 0;
}

void Buffer_Standard::InitOverData(void* memory, int size, int type, int requestedAlignment, bool owns)
{
    FreeBlock();
    raw = data = static_cast<uint8_t*>(memory);
    this->size = allocatedSize = memory != nullptr ? std::max(size, 0) : 0;
    this->type = type;
    alignment = Buffer_AlignmentFor(requestedAlignment);
    ownsMemory = owns;
}

void Buffer_Standard::InitEmpty()
{
    FreeBlock();
    alignment = 1;
    type = BUFFER_GROW;
    ownsMemory = true;
}

Buffer_Standard* Buffer_New(int size, int type, int requestedAlignment)
{
    if (type == BUFFER_FAST)
        return new Buffer_Fast(size, type, requestedAlignment);
    return new Buffer_Standard(size, type, requestedAlignment);
}

// --- shared steps ------------------------------------------------------------------------------

void Buffer_Standard::RaiseUsed(int64_t end)
{
    usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(usedSize, end), size));
}

void Buffer_Standard::WrapPosition()
{
    if (size <= 0 || position < size)
        return;
    const int64_t turns = position / size;
    position = static_cast<int32_t>(position % size);
    wrapPhase = static_cast<int32_t>((wrapPhase + (turns % alignment) * (size % alignment)) % alignment);
}

void Buffer_Standard::AlignPosition()
{
    // The alignment is a power of two: a mask rounds up.
    const int64_t aligned = ((int64_t(position) + wrapPhase + alignment - 1) & ~int64_t(alignment - 1)) - wrapPhase;
    position = static_cast<int32_t>(std::min<int64_t>(aligned, INT32_MAX));
}

int Buffer_Standard::BeginTyped()
{
    AlignPosition();
    if (position >= size) {
        if (type == BUFFER_WRAP && size > 0)
            WrapPosition();
        else if (type != BUFFER_GROW)
            return BUFFER_NO_ROOM;
    }
    return BUFFER_OK;
}

int Buffer_Standard::StoreTyped(const uint8_t* bytes, int length)
{
    const int64_t end = int64_t(position) + length;
    if (end > size) {
        if (type == BUFFER_GROW) {
            if (end > kMaxBufferSize)
                return BUFFER_NO_ROOM;
            int64_t grown = size > 0 ? size : 4;
            while (grown < end)
                grown *= 2;
            Resize(static_cast<int>(std::min<int64_t>(grown, kMaxBufferSize)));
        } else if (type == BUFFER_WRAP && size > 0) {
            int64_t highest = 0;
            for (int i = 0; i < length; ++i) {
                data[position] = bytes[i];
                highest = std::max<int64_t>(highest, position + 1);
                ++position;
                WrapPosition();
            }
            RaiseUsed(highest);
            return BUFFER_OK;
        } else {
            return BUFFER_NO_ROOM; // no partial values
        }
    }
    switch (length) { // numbers: one fixed-size move each
    case 1: data[position] = bytes[0]; break;
    case 2: std::memcpy(data + position, bytes, 2); break;
    case 4: std::memcpy(data + position, bytes, 4); break;
    case 8: std::memcpy(data + position, bytes, 8); break;
    default: std::memcpy(data + position, bytes, static_cast<size_t>(length)); break;
    }
    position += length;
    RaiseUsed(position);
    return BUFFER_OK;
}

// --- typed access ------------------------------------------------------------------------------

int Buffer_Standard::WriteTyped(int type, RValue* value)
{
    if (int status = BeginTyped(); status != BUFFER_OK)
        return status;
    BufferValueBytes e;
    if (!Buffer_EncodeValue(type, value, &e))
        return BUFFER_BAD_TYPE;
    return StoreTyped(e.bytes, e.length);
}

int Buffer_Standard::WriteString(const char* text)
{
    if (int status = BeginTyped(); status != BUFFER_OK)
        return status;
    const char* t = text != nullptr ? text : "\x04";
    return StoreTyped(reinterpret_cast<const uint8_t*>(t), static_cast<int>(std::strlen(t)) + 1);
}

int Buffer_Standard::ReadTyped(int type, RValue* result)
{
    RValue_FromReal(result, 0);
    AlignPosition();
    if (position >= size) {
        if (this->type == BUFFER_WRAP && size > 0) {
            WrapPosition();
        } else {
            RValue_FromReal(result, -3);
            return BUFFER_BAD_TYPE;
        }
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        const int length = ReadText(data + position, size - position, result);
        position += length + 1; // past the zero byte
        return BUFFER_OK;
    }
    const int length = Buffer_DataTypeSize(type);
    if (length == 0)
        return BUFFER_BAD_TYPE;
    uint8_t bytes[8];
    if (int64_t(position) + length > size) {
        if (this->type != BUFFER_WRAP) {
            RValue_FromReal(result, -3);
            return BUFFER_BAD_TYPE;
        }
        for (int i = 0; i < length; ++i) {
            bytes[i] = data[position];
            ++position;
            WrapPosition();
        }
    } else {
        std::memcpy(bytes, data + position, static_cast<size_t>(length));
        position += length;
    }
    Decode(type, bytes, result);
    return BUFFER_OK;
}

const char* Buffer_Standard::ReadString()
{
    RValue_Reset(&scratch);
    if (ReadTyped(BUFFER_STRING, &scratch) != BUFFER_OK || RValue_Kind(&scratch) != KIND_STRING)
        return nullptr;
    return RValue_StringText(&scratch);
}

// --- unaligned access --------------------------------------------------------------------------

int Buffer_Standard::WriteBytes(int type, const void* source, int count)
{
    if (type != BUFFER_U8)
        return BUFFER_FAST_TYPE;
    if (count <= 0 || source == nullptr)
        return BUFFER_OK;
    const int64_t end = int64_t(position) + count;
    if (end > size) {
        if (this->type != BUFFER_GROW || end > kMaxBufferSize)
            return BUFFER_NO_ROOM;
        Resize(static_cast<int>(std::min<int64_t>(std::max<int64_t>(int64_t(size) * 2, end), kMaxBufferSize)));
    }
    std::memcpy(data + position, source, static_cast<size_t>(count));
    position += count;
    RaiseUsed(position);
    return BUFFER_OK;
}

void Buffer_Standard::Peek(int offset, int type, RValue* result)
{
    if (offset < 0 || size <= 0)
        return;
    const int length = Buffer_DataTypeSize(type);
    if (this->type == BUFFER_WRAP)
        offset %= size;
    else if (offset > size - length)
        return;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        ReadText(data + offset, size - offset, result);
        return;
    }
    if (length == 0) {
        RValue_FromReal(result, 0);
        return;
    }
    uint8_t bytes[8];
    for (int i = 0; i < length; ++i) // wraps only for a wrap buffer: others fit
        bytes[i] = data[(offset + i) % size];
    Decode(type, bytes, result);
}

void Buffer_Standard::Poke(int offset, int type, RValue* value)
{
    if (offset < 0 || type < 1 || type > 13 || size <= 0)
        return;
    BufferValueBytes e;
    if (!Buffer_EncodeValue(type, value, &e))
        return;
    if (this->type == BUFFER_WRAP) {
        offset %= size;
        int64_t highest = 0;
        for (int i = 0; i < e.length; ++i) {
            const int at = static_cast<int>((int64_t(offset) + i) % size);
            data[at] = e.bytes[i];
            highest = std::max<int64_t>(highest, at + 1);
        }
        RaiseUsed(highest);
        return;
    }
    if (int64_t(offset) + e.length > size)
        return;
    std::memcpy(data + offset, e.bytes, static_cast<size_t>(e.length));
    RaiseUsed(int64_t(offset) + e.length);
}

int Buffer_Standard::Seek(int base, int offset)
{
    switch (base) {
    case 0:
        position = std::max(offset, 0);
        wrapPhase = 0;
        break;
    case 1: {
        int64_t target = int64_t(position) + offset;
        if (type == BUFFER_WRAP && size > 0) {
            if (target < 0) {
                const int64_t turns = (-target + size - 1) / size;
                target += turns * size;
                wrapPhase = static_cast<int32_t>(
                    PositiveMod(wrapPhase - (turns % alignment) * (size % alignment), alignment));
            } else if (target >= size) {
                const int64_t turns = target / size;
                target -= turns * size;
                wrapPhase = static_cast<int32_t>((wrapPhase + (turns % alignment) * (size % alignment)) % alignment);
            }
        }
        position = static_cast<int32_t>(std::clamp<int64_t>(target, 0, INT32_MAX));
        break;
    }
    case 2:
        position = size - std::min(size, std::max(offset, 0));
        wrapPhase = 0;
        break;
    default:
        break;
    }
    return position;
}

int Buffer_Standard::Resize(int newSize)
{
    newSize = std::clamp(newSize, 0, kMaxBufferSize);
    const int32_t newAllocated = newSize + alignment;
    auto* block = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(newAllocated), MEM_HERE, true));
    auto address = reinterpret_cast<uintptr_t>(block);
    uint8_t* aligned = block + ((alignment - address % alignment) % alignment);
    if (data != nullptr)
        std::memcpy(aligned, data, static_cast<size_t>(std::min(size, newSize)));
    if (ownsMemory && raw != nullptr)
        Memory_Free(raw);
    raw = block;
    data = aligned;
    allocatedSize = newAllocated;
    size = newSize;
    ownsMemory = true;
    if (position >= newSize) {
        position = 0;
        wrapPhase = 0;
    }
    usedSize = std::min(std::max(usedSize, position), newSize);
    return usedSize;
}

int Buffer_Standard::Write(const void* source, int elementSize, int count)
{
    const int64_t bytes = std::min<int64_t>(int64_t(elementSize) * count, INT32_MAX);
    if (bytes <= 0 || source == nullptr) {
        RaiseUsed(position);
        return 0;
    }
    const auto* from = static_cast<const uint8_t*>(source);
    if (type == BUFFER_WRAP) {
        if (size <= 0)
            return 0;
        int64_t at = position % size, done = 0, highest = 0;
        while (done < bytes) {
            const int64_t n = std::min(bytes - done, size - at);
            std::memmove(data + at, from + done, static_cast<size_t>(n));
            highest = std::max(highest, at + n);
            done += n;
            at = (at + n) % size;
        }
        position = static_cast<int32_t>(at);
        RaiseUsed(highest);
        return static_cast<int>(bytes);
    }
    int64_t n = bytes;
    if (int64_t(position) + bytes > size) {
        if (type == BUFFER_GROW && int64_t(position) + bytes <= kMaxBufferSize)
            Resize(static_cast<int>(position + bytes));
        else
            n = std::max<int64_t>(int64_t(size) - position, 0);
    }
    if (n > 0) {
        std::memmove(data + position, from, static_cast<size_t>(n));
        position += static_cast<int32_t>(n);
    }
    RaiseUsed(position);
    return static_cast<int>(n);
}

int Buffer_Standard::Read(void* destination, int elementSize, int count)
{
    const int64_t bytes = std::min<int64_t>(int64_t(elementSize) * count, INT32_MAX);
    if (position < 0)
        position = 0;
    if (bytes <= 0 || destination == nullptr || size <= 0)
        return 0;
    auto* to = static_cast<uint8_t*>(destination);
    if (type == BUFFER_WRAP) {
        int64_t at = position % size, done = 0;
        while (done < bytes) {
            const int64_t n = std::min(bytes - done, size - at);
            std::memcpy(to + done, data + at, static_cast<size_t>(n));
            done += n;
            at = (at + n) % size;
        }
        position = static_cast<int32_t>(at);
        return static_cast<int>(bytes);
    }
    if (position >= size)
        return 0;
    const int64_t n = std::min<int64_t>(bytes, size - position);
    std::memcpy(to, data + position, static_cast<size_t>(n));
    position += static_cast<int32_t>(n);
    return static_cast<int>(n);
}

// --- Buffer_Fast -------------------------------------------------------------------------------

int Buffer_Fast::WriteTyped(int type, RValue* value)
{
    if (type != BUFFER_U8)
        return BUFFER_FAST_TYPE;
    if (position >= size)
        return BUFFER_NO_ROOM;
    data[position] = static_cast<uint8_t>(RValue_GetInt32Arg(value, 0));
    RaiseUsed(position + 1);
    ++position;
    return BUFFER_OK;
}

int Buffer_Fast::ReadTyped(int type, RValue* result)
{
    RValue_FromReal(result, 0);
    if (type != BUFFER_U8)
        return BUFFER_FAST_TYPE;
    if (position >= size)
        return BUFFER_NO_ROOM;
    RValue_FromReal(result, data[position++]);
    return BUFFER_OK;
}

int Buffer_Fast::WriteString(const char*) { return BUFFER_FAST_TYPE; }

const char* Buffer_Fast::ReadString() { return nullptr; }

void Buffer_Fast::Peek(int offset, int type, RValue* result)
{
    RValue_FromReal(result, 0);
    if (type == BUFFER_U8 && offset >= 0 && offset < size)
        RValue_FromReal(result, data[offset]);
}

void Buffer_Fast::Poke(int offset, int type, RValue* value)
{
    if (type != BUFFER_U8 || offset < 0 || offset >= size)
        return;
    const auto byte = static_cast<uint8_t>(RValue_GetInt32Arg(value, 0));
    RaiseUsed(offset + 1);
    data[offset] = byte;
}

// --- region copies -----------------------------------------------------------------------------

namespace {

// Copies count bytes in pieces, each ending at the nearer end of a wrapping
// side; offsets are already inside their blocks. Answers the destination
// offset after the copy and the highest destination byte written.
int CopyPieces(uint8_t* destination, int destinationLength, int destinationOffset, const uint8_t* source,
               int sourceLength, int sourceOffset, int64_t count, bool destinationWraps, bool sourceWraps,
               int64_t* highest)
{
    int64_t to = destinationOffset, from = sourceOffset;
    *highest = 0;
    while (count > 0) {
        int64_t n = count;
        if (destinationWraps)
            n = std::min<int64_t>(n, destinationLength - to);
        if (sourceWraps)
            n = std::min<int64_t>(n, sourceLength - from);
        std::memmove(destination + to, source + from, static_cast<size_t>(n));
        *highest = std::max(*highest, to + n);
        count -= n;
        to += n;
        from += n;
        if (destinationWraps)
            to %= destinationLength;
        if (sourceWraps)
            from %= sourceLength;
    }
    return static_cast<int>(to);
}

// The source side of the region rule: offset and count inside the source;
// whether the source still wraps.
void ClampSource(int sourceLength, int* sourceOffset, int64_t* count, bool* sourceWraps)
{
    if (*count < 0)
        *count = sourceLength;
    if (*sourceWraps) {
        *sourceOffset = static_cast<int>(PositiveMod(*sourceOffset, sourceLength));
        *sourceWraps = *sourceOffset + *count > sourceLength;
    } else {
        *sourceOffset = std::clamp(*sourceOffset, 0, sourceLength - 1);
        *count = std::min<int64_t>(*count, sourceLength - *sourceOffset);
    }
}

// The destination side for a block that does not grow: false when nothing can be copied.
bool ClampDestination(int destinationLength, int* destinationOffset, int64_t* count, bool* destinationWraps)
{
    if (destinationLength < 1)
        return false;
    if (*destinationWraps) {
        *destinationOffset = static_cast<int>(PositiveMod(*destinationOffset, destinationLength));
        *destinationWraps = *destinationOffset + *count > destinationLength;
        return true;
    }
    if (*destinationOffset < 0)
        *destinationOffset = 0;
    if (*destinationOffset >= destinationLength)
        return false;
    *count = std::min<int64_t>(*count, destinationLength - *destinationOffset);
    return true;
}

} // namespace

int Buffer_WriteRegion(Buffer_Standard* destination, const void* source, int sourceLength, int sourceOffset,
                       int count, int destinationOffset, bool mayGrow, bool destinationWraps, bool sourceWraps)
{
    if (destination == nullptr || source == nullptr || sourceLength < 1)
        return -1;
    const bool wrapsAtAll = destinationWraps;
    int64_t n = count;
    ClampSource(sourceLength, &sourceOffset, &n, &sourceWraps);
    const auto* from = static_cast<const uint8_t*>(source);
    std::string kept; // the source, when it lies in a block that is about to be replaced
    if (mayGrow && destination->type == BUFFER_GROW) {
        if (destinationOffset < 0)
            destinationOffset = 0;
        const int64_t end = int64_t(destinationOffset) + n;
        if (end > kMaxBufferSize)
            return -1;
        if (end > destination->size) {
            const uint8_t* block = destination->raw;
            if (block != nullptr && from >= block && from < block + destination->allocatedSize) {
                kept.assign(reinterpret_cast<const char*>(from), static_cast<size_t>(sourceLength));
                from = reinterpret_cast<const uint8_t*>(kept.data());
            }
            destination->Resize(static_cast<int>(end));
        }
        destinationWraps = false;
    } else if (!ClampDestination(destination->size, &destinationOffset, &n, &destinationWraps)) {
        return -1;
    }
    int64_t highest = 0;
    int end = CopyPieces(destination->data, destination->size, destinationOffset, from, sourceLength, sourceOffset,
                         n, destinationWraps, sourceWraps, &highest);
    destination->usedSize =
        static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(destination->usedSize, highest), destination->size));
    if (wrapsAtAll && destination->size > 0)
        end %= destination->size;
    return end;
}

int Buffer_CopyRegion(void* destination, int destinationLength, const void* source, int sourceLength,
                      int sourceOffset, int count, int destinationOffset, bool destinationWraps, bool sourceWraps)
{
    if (destination == nullptr || source == nullptr || sourceLength < 1)
        return -1;
    int64_t n = count;
    ClampSource(sourceLength, &sourceOffset, &n, &sourceWraps);
    if (!ClampDestination(destinationLength, &destinationOffset, &n, &destinationWraps))
        return -1;
    int64_t highest = 0;
    return CopyPieces(static_cast<uint8_t*>(destination), destinationLength, destinationOffset,
                      static_cast<const uint8_t*>(source), sourceLength, sourceOffset, n, destinationWraps,
                      sourceWraps, &highest);
}
