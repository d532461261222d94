// A value as text (messages, string arguments, debug output, concatenation of
// non-strings) and as bytes in a buffer (saved games).
#pragma once

#include "value/ibuffer.h"
#include "value/memory.h"
#include "value/rvalue.h"

#include <cstdint>

// A growing zero-terminated text in a block of the memory manager. The
// caller owns the block (Memory_Free(start)).
struct TextOutput {
    char* position = nullptr; // the terminator
    char* start = nullptr;
    uint32_t capacity = 0;
};

// Appends the value's text: numbers "%lld" when whole, else "%.2f"; strings
// quoted inside arrays and structs; arrays "[ a,b ]"; structs through their
// "toString"; containers that hold themselves as a quoted warning.
void RValue_ToString(TextOutput* out, const RValue* v);
void Text_Append(TextOutput* out, const char* text);

// The containers the text conversion is inside, sorted by address.
int VisitedSet_Insert(const void* container);
bool VisitedSet_Contains(const void* container);
void VisitedSet_RemoveAt(int index, const void* container);

// The growable text of the operand error and string repetition (memory.h's
// TextBuffer: a C-runtime block).
bool TextBuffer_Reserve(TextBuffer* buffer, uint32_t n);
bool TextBuffer_Append(TextBuffer* buffer, const char* text, uint32_t length);
void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* v);
void TextBuffer_Free(TextBuffer* buffer);

// Arrays in the binary form nest at most this deep.
constexpr int kValueMaxNesting = 1024;

// The binary form: the kind word, then the payload by kind (arrays item by
// item; objects are not written and read back as a null object). An array
// that contains itself, or one nested deeper than kValueMaxNesting, is
// reported ("Cannot write ...") and written as undefined; the result is then false.
// Pointers are written only as pointer_null and pointer_invalid (payload 0
// and -1); any other pointer is an address of this run, written as undefined
// with a warning on the debug console.
bool RValue_WriteToBuffer(const RValue* v, IBuffer* buffer);
// Reads into a value that holds a value (its old content is released; its
// attribute flags stay, the owned mark never). False when the buffer ended
// early, arrays nest deeper than kValueMaxNesting or a pointer is neither
// null nor invalid; what was read so far stays.
bool RValue_ReadFromBuffer(RValue* v, IBuffer* buffer);
int Buffer_ReadInt(IBuffer* buffer);
