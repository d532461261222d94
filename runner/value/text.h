// String records and the texts behind string values. Text is UTF-8 throughout.
#pragma once

#include <cstddef>
#include <cstdint>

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
