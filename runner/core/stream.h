// The byte stream: a growable little-endian buffer with a cursor. The script
// containers' text form is a stream in upper-case hexadecimal; compressed
// data is inflated through it with zlib.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct Stream {
    bool borrowed = false;   // the memory belongs to someone else: never freed or grown
    int64_t size = 0;        // bytes in the block (for a stream being read, the bytes it holds)
    int64_t position = 0;    // reads and writes start here; never below 0
    uint8_t* data = nullptr;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream();
};

// An owned, zeroed block of capacity bytes (none for 0), position 0.
void Stream_Init(Stream* stream, int64_t capacity);
// A borrowed view of size bytes, position 0.
void Stream_InitView(Stream* stream, const void* data, int64_t size);
// Frees the block unless borrowed; the stream is left empty.
void Stream_Free(Stream* stream);

// Copies min(n, bytes left) bytes and advances; returns the count.
int64_t Stream_Read(Stream* stream, void* destination, int64_t n);
// The value at the position, 0 when the position is at or past the size
// (the position then stays). Bytes missing at the end read as 0.
int32_t Stream_ReadInt(Stream* stream);
int64_t Stream_ReadInt64(Stream* stream);
double Stream_ReadDouble(Stream* stream);
// A uint32 length, then that many bytes (fewer when the stream ends first,
// and up to the first zero byte); nothing for length 0.
std::optional<std::string> Stream_ReadString(Stream* stream);
// Origin 0: from the start, 1: from the position, 2: from the size; other
// origins leave the position. A position below 0 becomes 0.
int32_t Stream_Seek(Stream* stream, int64_t offset, int origin);

// Writes grow an owned block to the larger of twice its size and what the
// write needs; bytes skipped by a seek past the end read as 0. A borrowed
// stream without room takes nothing.
int64_t Stream_WriteBytes(Stream* stream, const void* source, int64_t n);
void Stream_WriteInt(Stream* stream, int32_t value);
void Stream_WriteInt64(Stream* stream, int64_t value);
void Stream_WriteDouble(Stream* stream, double value);
// The text's byte length as int32 (0 for null), then its bytes without a zero.
void Stream_WriteString(Stream* stream, const char* text);

// Two upper-case digits per byte before the position; empty when the
// position is 0.
std::string Stream_ToHex(const Stream* stream);
// Decodes the leading pairs of hexadecimal digits (either case) into an
// owned block of exactly that many bytes, position 0. A trailing odd digit
// and everything from the first other character on are ignored; null or
// empty text leaves the stream as it is.
void Stream_FromHex(Stream* stream, const char* text);

// Inflates the source's zlib data from its position, appending to the
// destination. 0 on success, else zlib's error (Z_DATA_ERROR for truncated
// data), or -1 when the destination cannot grow.
int Stream_Inflate(Stream* source, Stream* destination);
// Reads a uint32 length L and inflates the L bytes after it (the whole
// source from its start when L is 0 or cannot be read). A new stream of
// exactly the inflated bytes, position 0; null when the data is bad.
std::unique_ptr<Stream> ZDecompressStream(Stream* source);

// zlib's allocation callbacks.
void* Stream_ZAlloc(void* opaque, unsigned items, unsigned size);
void Stream_ZFree(void* opaque, void* address);
