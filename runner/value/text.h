// String records and the texts behind string values. Text is UTF-8 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct RValue;

// The record behind a string value. Counts rise without a lock; they fall,
// and the record is freed at zero, under the string-record lock.
struct TextRecord {
    const char* text; // zero-terminated, or null (reads as the empty text)
    int32_t count;    // values that refer to the record
    int32_t length;   // byte length; kTextConstant set: a text the record neither owns nor frees
};
static_assert(sizeof(TextRecord) == 16);

constexpr uint32_t kTextConstant = 0x80000000u;

// The shared empty text that readers hand out for null strings.
extern const char EmptyText[];

inline const char* TextRecord_Text(const TextRecord* record)
{
    return record != nullptr && record->text != nullptr ? record->text : EmptyText;
}
// The byte length of a record's text (0 for none), without reading the text.
inline size_t TextRecord_Length(const TextRecord* record)
{
    return record != nullptr && record->text != nullptr ? static_cast<uint32_t>(record->length) & ~kTextConstant : 0;
}

// Fills a record with a copy of the text (count 1); null gives no text.
void TextRecord_Create(TextRecord* record, const char* text);
// Drops one reference; at zero frees the text (unless constant) and the record.
void TextRecord_Release(TextRecord* record);

// Release the old content, then make the value a string holding a copy of the text.
void RValue_SetString(RValue* value, const char* text);
// The same with a new record that is a bitwise copy of the given one (it takes over its text).
void RValue_SetStringRecord(RValue* value, const TextRecord* record);
// Construct a string value in fresh storage (nothing released).
void RValue_CreateString(RValue* value, const char* text);
// Construct a string value in fresh storage around a constant text that is
// never copied or freed (the game code's string constants).
void RValue_SetConstString(RValue* value, const char* text);

// New texts from the memory manager. A joined text's byte length goes to
// `length` when given.
char* String_Concat(const char* a, const char* b, size_t* length = nullptr);
// The same for texts whose byte lengths are known: each is read once.
char* String_Join(const char* a, size_t la, const char* b, size_t lb);
char* String_Duplicate(const char* text);
// Position of the first zero byte within limit bytes, else limit.
int String_LengthBounded(const char* bytes, int limit);
// The value of a hexadecimal digit in either case, or -1 for any other byte.
inline int Text_HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether the first n bytes of a and b agree, for n up to kShortBytesMost,
// reading those bytes only: a library comparison of a short length may read
// a whole vector past them, which for a map node's copy of its key is often
// the next node's line, one more memory miss for a lookup out of order.
constexpr size_t kShortBytesMost = 24;
inline bool String_SameShort(const char* a, const char* b, size_t n)
{
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    auto half = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) { // words at the start, in the middle (past 16) and at the end, overlapping
        const size_t middle = n > 16 ? 8 : 0;
        return ((word(a) ^ word(b)) | (word(a + middle) ^ word(b + middle)) | (word(a + n - 8) ^ word(b + n - 8))) == 0;
    }
    if (n >= 4)
        return ((half(a) ^ half(b)) | (half(a + n - 4) ^ half(b + n - 4))) == 0;
    // One to three bytes: the first, the middle and the last.
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}
