#include "value/rvalue.h"

#include "value/crc32.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/object.h"

#include <cmath>
#include <cstring>

void* g_CurrentArrayOwner = nullptr;

void RValue_AssignSlow(RValue* dest, const RValue* src)
{
    // The snapshot keeps an array alive that is both the destination's content
    // and the source's container (an element assigned to its array's holder).
    RValue snapshot = *src;
    bool holdsArray = RValue_Kind(&snapshot) == KIND_ARRAY && snapshot.arr != nullptr;
    if (holdsArray)
        ++snapshot.arr->count;
    if (RValue_IsRefKind(dest->kind))
        RValue_Release(dest);
    if (holdsArray)
        --snapshot.arr->count;
    *dest = snapshot;
    if (RValue_IsRefKind(dest->kind))
        RValue_AddRef(dest);
}

const char* RValue_KindName(const RValue* v)
{
    static const char* const names[16] = {
        "number", "string", "array", "ptr", "vec3", "undefined", "struct", "int32",
        "vec4", "vec44", "int64", "accessor", "null", "bool", "iterator", "ref",
    };
    uint32_t kind = RValue_Kind(v);
    if (kind >= 16)
        return "unknown";
    if (kind == KIND_OBJECT && v->obj != nullptr && TBObjectBase_GetKind(v->obj) == kObjectKindCallable)
        return "method";
    return names[kind];
}

uint32_t RValue_Hash(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER: {
        // Truncation; what lies outside int32 (or is NaN) hashes as INT32_MIN,
        // the processor's answer for a conversion it cannot make.
        double d = v->real;
        bool fits = d > -2147483649.0 && d < 2147483648.0;
        return static_cast<uint32_t>(fits ? static_cast<int32_t>(d) : INT32_MIN);
    }
    case KIND_STRING:
        return v->str != nullptr ? CRC32_String(v->str->text) : 0;
    case KIND_ARRAY:
        return v->arr != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->arr->items)) : 0;
    case KIND_UNDEFINED:
        return 1;
    case KIND_UNSET:
        Error_Report("HASH argument is unset");
        break;
    default:
        break;
    }
    return static_cast<uint32_t>(v->i64);
}

// --- the temporaries arena -----------------------------------------------------------------
namespace {
struct TempArena {
    char* base = nullptr;
    size_t baseSize = 0;
    char* position = nullptr;
    size_t capacity = 0; // capacity of the newest block
    size_t left = 0;     // bytes left in it
    char* overflow = nullptr; // blocks linked through their first 8 bytes
};
TempArena g_Arena;
} // namespace

void* TempArena_Alloc(size_t size)
{
    TempArena& a = g_Arena;
    size = (size + 7) & ~size_t(7); // keep every piece aligned for values
    if (size <= a.left) {
        char* piece = a.position;
        a.position += size;
        a.left -= size;
        return piece;
    }
    size_t capacity = a.capacity * 3 / 2;
    if (capacity < size)
        capacity = size * 3 / 2;
    char* block = static_cast<char*>(Memory_Alloc(capacity + 8, MEM_HERE, true));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &a.overflow, sizeof a.overflow);
    a.overflow = block;
    a.capacity = capacity;
    a.position = block + 8 + size;
    a.left = capacity - size;
    return block + 8;
}

void TempArena_Reset()
{
    TempArena& a = g_Arena;
    while (a.overflow != nullptr) {
        char* next;
        std::memcpy(&next, a.overflow, sizeof next);
        Memory_Free(a.overflow);
        a.overflow = next;
    }
    if (a.capacity != a.baseSize) {
        // After the first frame the base block is as large as the largest block
        // any frame needed, so a frame within that allocates nothing.
        Memory_Free(a.base);
        a.base = static_cast<char*>(Memory_Alloc(a.capacity, MEM_HERE, false));
        a.baseSize = a.base != nullptr ? a.capacity : 0;
        a.capacity = a.baseSize;
    }
    a.position = a.base;
    a.left = a.baseSize;
}
