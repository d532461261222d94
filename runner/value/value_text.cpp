#include "value/value_text.h"

#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

// The containers that the text conversion is inside, sorted by address.
struct VisitedSet {
    const void** items = nullptr;
    int count = 0;
    int capacity = 0;
};
VisitedSet g_Visited;
int g_TextDepth = 0;   // conversions running; the outermost one starts with an empty set
int g_TextNesting = 0; // arrays and structs being written: their strings are quoted

struct Nest {
    Nest() { ++g_TextNesting; }
    ~Nest() { --g_TextNesting; }
};

void AppendBytes(TextOutput* out, const char* text, size_t length)
{
    size_t used = out->start != nullptr ? static_cast<size_t>(out->position - out->start) : 0;
    size_t needed = used + length + 1;
    if (needed > out->capacity) {
        size_t capacity = std::max<size_t>(size_t(out->capacity) * 2, needed);
        void* grown = Memory_Realloc(out->start, capacity, MEM_HERE);
        if (grown == nullptr)
            return;
        out->start = static_cast<char*>(grown);
        out->capacity = static_cast<uint32_t>(capacity);
        out->position = out->start + used;
    }
    std::memcpy(out->position, text, length);
    out->position += length;
    *out->position = '\0';
}

void AppendQuoted(TextOutput* out, const char* text)
{
    AppendBytes(out, "\"", 1);
    Text_Append(out, text);
    AppendBytes(out, "\"", 1);
}

void AppendNumber(TextOutput* out, double d)
{
    if (std::isnan(d))
        return Text_Append(out, "NaN");
    if (std::isinf(d))
        return Text_Append(out, d > 0 ? "inf" : "-inf");
    char text[512];
    int64_t whole = Double_ToInt64Trunc(d);
    std::to_chars_result r = static_cast<double>(whole) == d
        ? std::to_chars(text, text + sizeof text, whole)
        : std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 2); // "%.2f" in the "C" locale
    AppendBytes(out, text, static_cast<size_t>(r.ptr - text));
}

void AppendInteger(TextOutput* out, int64_t n)
{
    char text[24];
    AppendBytes(out, text, static_cast<size_t>(std::to_chars(text, text + sizeof text, n).ptr - text));
}

void AppendValue(TextOutput* out, const RValue* v);

void AppendArray(TextOutput* out, const RValue* v)
{
    Nest nest;
    RefDynamicArrayOfRValue* array = v->arr;
    if (array == nullptr || VisitedSet_Contains(array))
        return AppendQuoted(out, "Warning: recursive array found");
    int at = VisitedSet_Insert(array);
    Text_Append(out, "[ ");
    RValue item;
    RValue_Set(&item, KIND_UNDEFINED, 0);
    for (int i = 0; i < array->length; ++i) {
        if (i > 0)
            AppendBytes(out, ",", 1);
        // Read mode: an accessor item reads through its getter.
        RValue_ReadIndexed(&item, const_cast<RValue*>(v), nullptr, i, false, false);
        AppendValue(out, &item);
    }
    RValue_Reset(&item);
    Text_Append(out, " ]");
    VisitedSet_RemoveAt(at, array);
}

void AppendObject(TextOutput* out, TBObjectBase* object)
{
    if (object == nullptr)
        return Text_Append(out, "null");
    Nest nest;
    if (VisitedSet_Contains(object))
        return AppendQuoted(out, "Warning: recursive struct found");
    int at = VisitedSet_Insert(object);
    RValue text;
    RValue_Set(&text, KIND_UNDEFINED, 0);
    if (Object_CallToString(object, &text) && RValue_Kind(&text) == KIND_STRING)
        Text_Append(out, RValue_StringText(&text));
    RValue_FreeIfRef(&text);
    VisitedSet_RemoveAt(at, object);
}

void AppendValue(TextOutput* out, const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
        return AppendNumber(out, v->real);
    case KIND_STRING:
        if (g_TextNesting > 0)
            return AppendQuoted(out, RValue_StringText(v));
        return Text_Append(out, RValue_StringText(v));
    case KIND_ARRAY:
        return AppendArray(out, v);
    case KIND_PTR: {
        if (v->ptr == nullptr)
            return Text_Append(out, "null");
        char text[32];
        std::snprintf(text, sizeof text, "%p", v->ptr);
        return Text_Append(out, text);
    }
    case KIND_UNDEFINED:
        return Text_Append(out, "undefined");
    case KIND_OBJECT:
        return AppendObject(out, v->obj);
    case KIND_INT32:
        return AppendInteger(out, v->i32);
    case KIND_INT64:
        return AppendInteger(out, v->i64);
    case KIND_BOOL:
        return Text_Append(out, v->real == 0 ? "0" : "1"); // NaN counts as true
    case KIND_REF:
        Text_Append(out, "ref ");
        return AppendInteger(out, v->i32);
    case KIND_UNSET:
        Error_Report("STRING argument is unset");
        return;
    default:
        return; // vec3, vec4, vec44, accessor, null and iterator have no text
    }
}

} // namespace

void RValue_ToString(TextOutput* out, const RValue* v)
{
    if (g_TextDepth == 0)
        g_Visited.count = 0; // a conversion that an error left unfinished leaves nothing behind
    struct Depth {
        Depth() { ++g_TextDepth; }
        ~Depth() { --g_TextDepth; }
    } depth;
    AppendValue(out, v);
    if (out->start == nullptr)
        AppendBytes(out, "", 0); // always a zero-terminated text
}

void Text_Append(TextOutput* out, const char* text)
{
    if (text != nullptr)
        AppendBytes(out, text, std::strlen(text));
}

// --- the visited set -----------------------------------------------------------------------
int VisitedSet_Insert(const void* container)
{
    VisitedSet& s = g_Visited;
    if (s.count == s.capacity) {
        int capacity = s.capacity == 0 ? 10 : s.capacity + s.capacity / 2;
        void* grown = Memory_Realloc(s.items, sizeof(void*) * capacity, MEM_HERE);
        if (grown == nullptr)
            return -1;
        s.items = static_cast<const void**>(grown);
        s.capacity = capacity;
    }
    int at = static_cast<int>(std::lower_bound(s.items, s.items + s.count, container) - s.items);
    std::memmove(s.items + at + 1, s.items + at, sizeof(void*) * (s.count - at));
    s.items[at] = container;
    ++s.count;
    return at;
}

bool VisitedSet_Contains(const void* container)
{
    return std::binary_search(g_Visited.items, g_Visited.items + g_Visited.count, container);
}

void VisitedSet_RemoveAt(int index, const void* container)
{
    VisitedSet& s = g_Visited;
    if (index < 0 || index >= s.count || s.items[index] != container) {
        DebugLogConsole.Output("This should not happen\n");
        return;
    }
    std::memmove(s.items + index, s.items + index + 1, sizeof(void*) * (s.count - index - 1));
    --s.count;
}

// --- the growable text -------------------------------------------------------------------------
bool TextBuffer_Reserve(TextBuffer* buffer, uint32_t n)
{
    uint64_t needed = uint64_t(buffer->used) + n + 1;
    if (buffer->capacity >= needed)
        return true;
    if (!TextBuffer_Grow(buffer, n))
        return false;
    if (buffer->capacity >= needed)
        return true;
    // The growth rule leaves no room for the terminator when n is tiny (1 x 3/2 is 1).
    char* grown = needed <= UINT32_MAX ? static_cast<char*>(std::realloc(buffer->text, needed)) : nullptr;
    if (grown == nullptr)
        return false;
    buffer->text = grown;
    buffer->capacity = static_cast<uint32_t>(needed);
    return true;
}

bool TextBuffer_Append(TextBuffer* buffer, const char* text, uint32_t length)
{
    if (!TextBuffer_Reserve(buffer, length))
        return false;
    if (length != 0)
        std::memcpy(buffer->text + buffer->used, text, length);
    buffer->used += length;
    buffer->text[buffer->used] = '\0';
    return true;
}

void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* v)
{
    TextOutput text;
    text.start = static_cast<char*>(Memory_Alloc(256, MEM_HERE, false));
    if (text.start != nullptr) {
        text.capacity = 256;
        text.position = text.start;
        *text.start = '\0';
    }
    struct Free {
        TextOutput& t;
        ~Free() { Memory_Free(t.start); }
    } free{text};
    RValue_ToString(&text, v);
    TextBuffer_Append(buffer, text.start, static_cast<uint32_t>(text.position - text.start));
}

void TextBuffer_Free(TextBuffer* buffer)
{
    std::free(buffer->text);
    *buffer = {nullptr, 0, 0};
}

// --- the binary form ---------------------------------------------------------------------------
namespace {

bool WriteNumber(IBuffer* buffer, int type, double d)
{
    RValue_FromReal(&buffer->scratch, d);
    return buffer->WriteTyped(type, &buffer->scratch) == 0;
}

bool Read(IBuffer* buffer, int type, RValue* out)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    return buffer->ReadTyped(type, out) == 0;
}

bool ReadValue(RValue* v, IBuffer* buffer, TBObjectBase* container, int depth);

// pointer_null and pointer_invalid: the pointers that mean the same in every run.
bool IsSavablePointer(int64_t payload) { return payload == 0 || payload == -1; }

// Items are read one by one (the array grows with them), so a length that
// the data does not hold ends with the data instead of a huge allocation.
bool ReadArray(RefDynamicArrayOfRValue* array, IBuffer* buffer, int depth)
{
    RValue word;
    if (!Read(buffer, BUFFER_S32, &word))
        return false;
    int32_t length = word.i32;
    int32_t capacity = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (i == capacity) {
            capacity = static_cast<int32_t>(std::min<int64_t>(length, std::max<int64_t>(16, int64_t(capacity) * 2)));
            void* grown = Memory_Realloc(array->items, sizeof(RValue) * size_t(capacity), MEM_HERE);
            if (grown == nullptr)
                return false;
            array->items = static_cast<RValue*>(grown);
        }
        RValue* item = &array->items[i];
        RValue_Set(item, KIND_UNDEFINED, 0);
        array->length = i + 1;
        if (!ReadValue(item, buffer, RefArray_Object(array), depth))
            return false;
    }
    return true;
}

bool ReadValue(RValue* v, IBuffer* buffer, TBObjectBase* container, int depth)
{
    // Not part of the binary form: the value keeps its own attributes, but
    // never the owned mark (nothing read from outside is the runner's to delete).
    uint32_t flags = v->flags & ~RVALUE_FLAG_OWNED;
    RValue_FreeIfRef(v);
    RValue_Set(v, KIND_UNDEFINED, 0);
    v->flags = flags;
    RValue word;
    if (!Read(buffer, BUFFER_S32, &word))
        return false;
    v->kind = static_cast<uint32_t>(word.i32); // the payload is null
    RValue payload;
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (!Read(buffer, BUFFER_F64, &payload))
            return false;
        v->real = payload.real;
        return true;
    case KIND_STRING: {
        const char* text = buffer->ReadString();
        if (text == nullptr)
            return false;
        RValue_CreateString(&payload, text);
        v->str = payload.str;
        return true;
    }
    case KIND_ARRAY: {
        if (depth >= kValueMaxNesting) {
            v->kind = KIND_UNDEFINED;
            return false; // deeper than any saved value can be
        }
        RefDynamicArrayOfRValue* array = RefArray_Create(); // count 1, no owner
        v->arr = array;
        GC_WriteBarrier(container, RefArray_Object(array));
        return ReadArray(array, buffer, depth + 1);
    }
    case KIND_PTR:
        // Only the two constant pointers: an address from outside bytes is
        // never one the runner follows or frees.
        if (!Read(buffer, BUFFER_U64, &payload) || !IsSavablePointer(payload.i64)) {
            v->kind = KIND_UNDEFINED;
            return false;
        }
        v->i64 = payload.i64;
        return true;
    case KIND_INT64:
    case KIND_REF:
        if (!Read(buffer, BUFFER_U64, &payload))
            return false;
        v->i64 = payload.i64;
        return true;
    case KIND_INT32:
        if (!Read(buffer, BUFFER_S32, &payload))
            return false;
        v->i32 = payload.i32;
        return true;
    default:
        return true; // nothing more: an object reads back as a null object
    }
}

// The arrays the binary writer is inside: meeting one again is a cycle.
thread_local std::unordered_set<const void*> t_Writing;

bool WriteValue(const RValue* v, IBuffer* buffer);

// An array that holds itself, or one nested too deep to read back, is
// reported and written as undefined: the data stays readable.
bool WriteArray(const RValue* v, IBuffer* buffer)
{
    const RefDynamicArrayOfRValue* array = v->arr;
    const char* refused = t_Writing.count(array) != 0               ? "an array that contains itself"
                          : t_Writing.size() >= size_t(kValueMaxNesting) ? "arrays nested this deep"
                                                                         : nullptr;
    if (refused != nullptr) {
        Error_Report("Cannot write %s", refused);
        WriteNumber(buffer, BUFFER_U32, KIND_UNDEFINED);
        return false;
    }
    if (!WriteNumber(buffer, BUFFER_U32, v->kind))
        return false;
    if (!WriteNumber(buffer, BUFFER_S32, array->length))
        return false;
    struct Inside { // left also when a reported error leaves the writer
        const void* array;
        ~Inside() { t_Writing.erase(array); }
    } inside{*t_Writing.insert(array).first};
    bool ok = true; // every item is written, refused ones as undefined, so the length holds
    for (int32_t i = 0; i < array->length; ++i)
        ok = WriteValue(&array->items[i], buffer) && ok;
    return ok;
}

bool WriteValue(const RValue* v, IBuffer* buffer)
{
    if (RValue_Kind(v) == KIND_ARRAY && v->arr != nullptr)
        return WriteArray(v, buffer);
    if (RValue_Kind(v) == KIND_PTR && !IsSavablePointer(v->i64)) {
        // An address means nothing to another run (and a reader refuses it).
        DebugLogConsole.Output("WARNING: a pointer value is written as undefined\n");
        return WriteNumber(buffer, BUFFER_U32, KIND_UNDEFINED);
    }
    if (!WriteNumber(buffer, BUFFER_U32, v->kind))
        return false;
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return WriteNumber(buffer, BUFFER_F64, v->real);
    case KIND_STRING:
        return buffer->WriteString(v->str != nullptr ? v->str->text : nullptr) == 0;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        RValue_FromInt64(&buffer->scratch, v->i64); // the int64 rule writes the 8 bytes as they are
        return buffer->WriteTyped(BUFFER_U64, &buffer->scratch) == 0;
    case KIND_INT32:
        return WriteNumber(buffer, BUFFER_S32, v->i32);
    default:
        return true; // undefined, objects, unset, ...: the kind word alone
    }
}

} // namespace

bool RValue_WriteToBuffer(const RValue* v, IBuffer* buffer) { return WriteValue(v, buffer); }

bool RValue_ReadFromBuffer(RValue* v, IBuffer* buffer)
{
    return ReadValue(v, buffer, GCContext_Top(), 0);
}

int Buffer_ReadInt(IBuffer* buffer)
{
    RValue word;
    return Read(buffer, BUFFER_S32, &word) ? word.i32 : -3;
}
