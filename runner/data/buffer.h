// Binary buffers: a block of bytes with a size, a type, an alignment, a
// read/write position and a used size, through which scripts and the runner
// read and write typed values, files, base64 text, digests, compressed data
// and surfaces.
//
// IBuffer (value/ibuffer.h) is the face the value layer writes values through;
// Buffer_Standard holds the buffer record and every operation, and Buffer_Fast
// narrows four of them to unsigned bytes. Every access is bounds-checked by
// the buffer's type: nothing ever touches memory outside the block.
#pragma once

#include "value/ibuffer.h"

#include <cstddef>
#include <cstdint>

enum BufferType : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,    // Buffer_Fast: unsigned bytes only, otherwise fixed
    BUFFER_VBUFFER = 4, // behaves as fixed
};

// Status codes of the typed writes and reads.
enum : int {
    BUFFER_OK = 0,
    BUFFER_BAD_TYPE = -1,     // unknown data type, string write without text, read past the end
    BUFFER_NO_ROOM = -2,      // position or value past the end of a buffer that neither grows nor wraps
    BUFFER_FAST_TYPE = -4,    // a data type a Buffer_Fast does not take
};

constexpr int kBufferMaxAlignment = 1024;
// The most bytes buffer_decompress makes: a few hundred bytes of input can
// claim gigabytes.
constexpr size_t kBufferDecompressCap = size_t(256) << 20;

// Bytes of a data type: 0 for strings, text and unknown types.
int Buffer_DataTypeSize(int type);
// The alignment rule: the smallest power of two not below the request, from 1 to 1024.
int Buffer_AlignmentFor(int requested);

// A value encoded by the conversion rule of a data type (the argument
// readers' rules; texts for the string types, with the zero byte for type 11).
struct BufferValueBytes {
    const uint8_t* bytes = nullptr; // the scratch area, or the value's own text
    int length = 0;
    uint8_t scratch[16];
};
// False for an unknown type or a string type without text.
bool Buffer_EncodeValue(int type, RValue* value, BufferValueBytes* out);

// IEEE binary16: rounding to nearest with ties away from zero for normal
// results, truncated subnormals, signed zero below the smallest subnormal,
// infinity above the largest half, quiet NaN 0x7E00.
uint16_t Float32_ToFloat16(float value);
float Float16_ToFloat32(uint16_t half);

class Buffer_Standard : public IBuffer {
public:
    // A zero-filled owned block of size bytes (a negative size counts as 0).
    Buffer_Standard(int size, int type, int requestedAlignment);
    // No memory, size 0, alignment 1, a grow buffer (InitEmpty).
    Buffer_Standard();
    ~Buffer_Standard() override;
    Buffer_Standard(const Buffer_Standard&) = delete;
    Buffer_Standard& operator=(const Buffer_Standard&) = delete;

    // Over memory handed in: neither copied nor realigned; an owned block (of
    // the memory manager) is freed with the buffer.
    void InitOverData(void* memory, int size, int type, int requestedAlignment, bool owns);
    // Drops the block: no memory, size 0, alignment 1, a grow buffer.
    void InitEmpty();

    // --- typed access (aligned) ---
    // 0, -1 unknown type or no text, -2 no room, -4 not for a fast buffer.
    int WriteTyped(int type, RValue* value) override;
    // 0; -1 with the real -3 past the end, -1 with the real 0 for an unknown type.
    int ReadTyped(int type, RValue* result) override;
    // The text as data type 11; null is written as the text "\x04".
    int WriteString(const char* text) override;
    // A data-type-11 text, held in the scratch value until the buffer's next
    // string operation; null when the read gave no string.
    const char* ReadString() override;

    // --- unaligned access ---
    // Raw bytes at the position, data type 1 only (-4 otherwise); a grow
    // buffer grows to the larger of twice its size and what is needed, others give -2.
    virtual int WriteBytes(int type, const void* source, int count);
    // Absolute reads and writes: the position neither used nor moved.
    virtual void Peek(int offset, int type, RValue* result);
    virtual void Poke(int offset, int type, RValue* value);
    // Base 0 from the start, 1 relative, 2 from the end; answers the new position.
    int Seek(int base, int offset);
    // Answers the new used size.
    int Resize(int newSize);
    // Raw block copies at the position: grow buffers grow, wrap buffers wrap,
    // others clip. Answer the bytes moved.
    int Write(const void* source, int elementSize, int count);
    int Read(void* destination, int elementSize, int count);

    // --- whole regions (buffer_files.cpp) ---
    // The used bytes of the region as one whole file in the save area.
    bool Save(const char* name, int offset, int size);
    // 1, or 0 when the file could not be read (also for http:// and https:// names).
    int Load(const char* name, int sourceOffset, int size, int destinationOffset);
    void Base64Encode(RValue* result, int offset, int size);
    int Base64Decode(const char* text, int offset, int size);
    void MD5(RValue* result, int offset, int size);
    void SHA1(RValue* result, int offset, int size);
    void CRC32(RValue* result, int offset, int size);
    void Copy(int offset, int size, Buffer_Standard* destination, int destinationOffset);
    // Stride -1: values at multiples of the alignment.
    void Fill(int offset, int size, int type, RValue* value, int stride, bool zeroGaps);
    void GetSurface(int surface);
    void SetSurface(int surface, int offset);
    // New blocks of the memory manager owned by the caller, or null.
    uint8_t* Compress(int offset, int size, int* length);
    // The inflated used bytes in a new block; null for damaged data and for
    // data that inflates past kBufferDecompressCap (with a message).
    uint8_t* Decompress(int* length);

    // --- the record ---
    uint8_t* raw = nullptr;     // the allocated (or handed-in) block
    int32_t allocatedSize = 0;  // size plus alignment for an owned block
    uint8_t* data = nullptr;    // first aligned byte of raw (handed-in memory as it is)
    int32_t size = 0;
    int32_t alignment = 1;      // a power of two from 1 to 1024
    int32_t type = BUFFER_GROW;
    int32_t position = 0;
    int32_t usedSize = 0;       // one past the highest byte written, at most size
    int32_t wrapPhase = 0;      // wrap buffers: stream offset of the block start, modulo the alignment
    bool ownsMemory = true;
    int32_t useCount = 0;       // pending asynchronous loads into the buffer

protected:
    // Steps shared by the typed writes: align, then 0 or -2 for a position
    // past the end; then the bytes.
    void AlignPosition();
    int BeginTyped();
    int StoreTyped(const uint8_t* bytes, int length);
    // Position past the end of a wrap buffer: back to the start with the phase step.
    void WrapPosition();
    void RaiseUsed(int64_t end);
    void FreeBlock();
};

class Buffer_Fast final : public Buffer_Standard {
public:
    using Buffer_Standard::Buffer_Standard;
    int WriteTyped(int type, RValue* value) override;
    int ReadTyped(int type, RValue* result) override;
    // Strings are data type 11, which a fast buffer refuses (-4, null).
    int WriteString(const char* text) override;
    const char* ReadString() override;
    void Peek(int offset, int type, RValue* result) override;
    void Poke(int offset, int type, RValue* value) override;
};

// A new Buffer_Fast for type 3, else a Buffer_Standard.
Buffer_Standard* Buffer_New(int size, int type, int requestedAlignment);

// The general region copy: count bytes (negative: the whole source) from the
// source at the source offset into the buffer at the destination offset. A
// grow destination grows when asked; wrapping sides wrap, other sides clip.
// Answers the destination offset after the copy, or -1. The position never
// changes; the used size follows.
int Buffer_WriteRegion(Buffer_Standard* destination, const void* source, int sourceLength, int sourceOffset,
                       int count, int destinationOffset, bool mayGrow, bool destinationWraps, bool sourceWraps);
// The same rule between two plain blocks.
int Buffer_CopyRegion(void* destination, int destinationLength, const void* source, int sourceLength,
                      int sourceOffset, int count, int destinationOffset, bool destinationWraps, bool sourceWraps);

// What the buffers need of surfaces and vertex buffers; the drawing modules
// fill these when they start. While one is null there is no such object.
struct BufferGraphicsHooks {
    // The surface's width, height and pixel format; false when it does not exist.
    bool (*surfaceInfo)(int surface, int* width, int* height, int* format);
    // A new block (memory manager) of the whole surface's pixels, rows packed.
    uint8_t* (*surfaceRead)(int surface);
    // Writes width x height packed pixels into the whole surface.
    void (*surfaceWrite)(int surface, const uint8_t* pixels);
    // The vertex buffer's data, vertex count, frozen flag and format id (-1: none); false when absent.
    bool (*vertexBuffer)(int index, const uint8_t** data, int* vertexCount, bool* frozen, int* format);
    // The bytes per vertex of a vertex format; false when it does not exist.
    bool (*vertexFormatStride)(int format, int* stride);
};
extern BufferGraphicsHooks g_BufferGraphicsHooks;

// Surface pixel formats: the device's texture format ids.
enum SurfaceFormat : int {
    SURFACE_RGBA8UNORM = 6,
    SURFACE_R16FLOAT = 9,
    SURFACE_R32FLOAT = 10,
    SURFACE_RGBA4UNORM = 11,
    SURFACE_R8UNORM = 12,
    SURFACE_RG8UNORM = 13,
    SURFACE_RGBA16FLOAT = 14,
    SURFACE_RGBA32FLOAT = 15,
};
// Bytes per pixel of a surface format; 1 for any other.
int Surface_BytesPerPixel(int format);
