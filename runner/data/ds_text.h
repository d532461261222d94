// The containers' text form: a little-endian stream (header 100 x container
// number + version, then the body) written out as upper-case hexadecimal.
// Writers produce version 3; readers also take versions 1 and 2 and the
// legacy value layout, and maps a character-based pair text.
//
// Texts come from files and saves, so readers trust nothing in them: a body
// that claims more values than the text holds, a negative count, queue
// positions out of order, a string running past the end or arrays nested
// past kDSMaxValueDepth are refused before anything is allocated for them,
// and the container is left as it was (a map is left empty).
#pragma once

#include "core/stream.h"
#include "value/rvalue.h"

#include <cstdint>

// Container numbers of the header.
enum DSTextContainer : int {
    DS_TEXT_STACK = 1,
    DS_TEXT_QUEUE = 2,
    DS_TEXT_LIST = 3,
    DS_TEXT_MAP = 4,
    DS_TEXT_PRIORITY = 5,
    DS_TEXT_GRID = 6,
};

// Value layouts: the legacy one (kind, double and string, always all three)
// and those of versions 1 to 3.
enum DSReadMode : int { DS_READ_LEGACY = 0, DS_READ_V1 = 1, DS_READ_V2 = 2, DS_READ_V3 = 3 };

// Arrays nest at most this deep in a text; deeper ones, and an array inside
// itself, are written empty.
constexpr int kDSMaxValueDepth = 64;

// Appends one value in the version-3 layout. Kinds without a text form
// (vectors, structs, methods, accessors, null, iterators, unset) are written
// as their kind alone, with a line on the debug console.
void WriteValue(Stream* stream, const RValue* v);

// A stream decoded from hexadecimal text, read with bounds checks.
class DSTextReader {
public:
    explicit DSTextReader(const char* hexText) { Stream_FromHex(&stream_, hexText); }
    int64_t Left() const { return stream_.size - stream_.position; }
    bool Ok() const { return ok_; }
    // Header and count fields: 0 once the stream has ended (the position stays).
    int32_t Field() { return Stream_ReadInt(&stream_); }
    // The header when it is container's version 1 to 3: the read mode (legacy
    // when asked) through mode.
    bool Header(int container, bool legacy, int* mode);
    // Whether n more values can be in the stream (each takes at least a kind).
    bool Holds(int64_t n, int mode);
    // One value into v (which must hold nothing); false, v undefined, when the
    // stream cannot hold it.
    bool ReadValue(RValue* v, int mode) { return Value(v, mode, 0); }

private:
    bool Need(int64_t n);
    int32_t Int();
    double Double();
    bool Text(RValue* v);
    bool Value(RValue* v, int mode, int depth);
    bool Array(RValue* v, int mode, int depth);
    // A new array of n values read in mode (a negative mode: n rows, each a
    // length and that many values in -mode).
    bool Items(RValue* v, int32_t n, int mode, int depth);

    Stream stream_;
    bool ok_ = true;
};

// The read mode of a header version for a caller's legacy flag.
int DS_ReadMode(int version, bool legacy);
