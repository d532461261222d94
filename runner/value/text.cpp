#include "value/text.h"

#include "value/memory.h"
#include "value/rvalue.h"

#include <cstring>

const char EmptyText[] = "";

void TextRecord_Create(TextRecord* record, const char* text)
{
    record->count = 1;
    record->text = nullptr;
    record->length = 0;
    if (text == nullptr)
        return;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Memory_Alloc(length + 1, MEM_HERE, false));
    if (copy == nullptr)
        return;
    std::memcpy(copy, text, length + 1);
    record->text = copy;
    record->length = static_cast<int32_t>(length & 0x7FFFFFFF);
}

void TextRecord_Release(TextRecord* record)
{
    MemoryManagerMutex_Lock();
    if (--record->count == 0) {
        if ((static_cast<uint32_t>(record->length) & kTextConstant) == 0)
            Memory_Free(const_cast<char*>(record->text));
        record->text = nullptr;
        record->length = 0;
        Memory_Free(record);
    }
    MemoryManagerMutex_Unlock();
}

namespace {
TextRecord* NewRecord()
{
    return static_cast<TextRecord*>(Memory_Alloc(sizeof(TextRecord), MEM_HERE, false));
}

// A new record copying the text; null when the record cannot be allocated
// (the value then reads as the empty text).
TextRecord* NewTextRecord(const char* text)
{
    TextRecord* record = NewRecord();
    if (record != nullptr)
        TextRecord_Create(record, text);
    return record;
}
} // namespace

void RValue_SetString(RValue* value, const char* text)
{
    TextRecord* record = NewTextRecord(text); // before the release: the text may live in the old record
    RValue_FreeIfRef(value);
    value->str = record;
    value->kind = KIND_STRING;
}

void RValue_SetStringRecord(RValue* value, const TextRecord* record)
{
    TextRecord* copy = NewRecord();
    if (copy != nullptr)
        *copy = *record;
    RValue_FreeIfRef(value);
    value->str = copy;
    value->kind = KIND_STRING;
}

void RValue_CreateString(RValue* value, const char* text)
{
    value->str = NewTextRecord(text);
    value->flags = 0;
    value->kind = KIND_STRING;
}

void RValue_SetConstString(RValue* value, const char* text)
{
    TextRecord* record = NewRecord();
    if (record != nullptr) {
        record->text = text;
        record->count = 1;
        record->length = text != nullptr ? static_cast<int32_t>(std::strlen(text) | kTextConstant) : 0;
    }
    value->str = record;
    value->flags = 0;
    value->kind = KIND_STRING;
}

char* String_Concat(const char* a, const char* b, size_t* length)
{
    if (a == nullptr || b == nullptr) {
        char* text = String_Duplicate(a == nullptr ? b : a);
        if (length != nullptr)
            *length = text != nullptr ? std::strlen(text) : 0;
        return text;
    }
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    char* text = String_Join(a, la, b, lb);
    if (length != nullptr && text != nullptr)
        *length = la + lb;
    return text;
}

char* String_Join(const char* a, size_t la, const char* b, size_t lb)
{
    char* text = static_cast<char*>(Memory_Alloc(la + lb + 1, MEM_HERE, false));
    if (text == nullptr)
        return nullptr;
    std::memcpy(text, a, la);
    std::memcpy(text + la, b, lb);
    text[la + lb] = '\0';
    return text;
}

char* String_Duplicate(const char* text)
{
    return Memory_StrDup(text);
}

int String_LengthBounded(const char* bytes, int limit)
{
    if (bytes == nullptr || limit <= 0)
        return 0;
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(limit));
    return zero != nullptr ? static_cast<int>(static_cast<const char*>(zero) - bytes) : limit;
}
