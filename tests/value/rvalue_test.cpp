#include "value_support.h"

#include "value/crc32.h"
#include "value/memory.h"

#include <cstring>
#include <memory>

TEST(RValue, KindSets)
{
    // Reference kinds are 1, 2 and 6; unset (low bits 31) is not one.
    for (uint32_t kind = 0; kind < 16; ++kind) {
        EXPECT_EQ(RValue_IsRefKind(kind), kind == 1 || kind == 2 || kind == 6) << kind;
        EXPECT_EQ(RValue_IsNumericKind(kind), kind == 0 || kind == 7 || kind == 10 || kind == 13) << kind;
    }
    EXPECT_FALSE(RValue_IsRefKind(KIND_UNSET));
    EXPECT_FALSE(RValue_IsNumericKind(KIND_UNSET));
    EXPECT_TRUE(RValue_IsRefKind(0x7F000001u)); // upper bits are never tested
}

TEST(RValue, KindNames)
{
    struct Case {
        uint32_t kind;
        const char* name;
    };
    const Case cases[] = {
        {0, "number"}, {1, "string"}, {2, "array"}, {3, "ptr"}, {4, "vec3"}, {5, "undefined"},
        {6, "struct"}, {7, "int32"}, {8, "vec4"}, {9, "vec44"}, {10, "int64"}, {11, "accessor"},
        {12, "null"}, {13, "bool"}, {14, "iterator"}, {15, "ref"}, {16, "unknown"}, {1000, "unknown"},
        {KIND_UNSET, "unknown"}, {0x05000000u | 13, "bool"},
    };
    for (const Case& c : cases) {
        RValue v;
        RValue_Set(&v, c.kind, 0);
        EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
    }
}

TEST(RValue, ConstructorsAndAssigners)
{
    RValue v;
    RValue_FromInt(&v, -7);
    EXPECT_EQ(v.kind, KIND_NUMBER);
    EXPECT_EQ(v.real, -7.0);
    EXPECT_EQ(v.flags, 0u);
    RValue_FromInt64(&v, int64_t(1) << 40);
    EXPECT_EQ(v.kind, KIND_INT64);
    EXPECT_EQ(v.i64, int64_t(1) << 40);
    RValue_FromBool(&v, true);
    EXPECT_EQ(v.kind, KIND_BOOL);
    EXPECT_EQ(v.real, 1.0);
    RValue_InitUnset(&v);
    EXPECT_EQ(v.kind, KIND_UNSET);
    EXPECT_EQ(v.i64, 0);

    // Assigners release the old reference and keep the flags.
    RValue s = String("text");
    s.flags = 7;
    RValue_AssignInt(&s, 3);
    EXPECT_EQ(s.kind, KIND_NUMBER);
    EXPECT_EQ(s.real, 3.0);
    EXPECT_EQ(s.flags, 7u);
    RValue_AssignBool(&s, false);
    EXPECT_EQ(s.kind, KIND_BOOL);
    EXPECT_EQ(s.real, 0.0);
    RValue_AssignInt64(&s, -2);
    EXPECT_EQ(s.kind, KIND_INT64);
    EXPECT_EQ(s.flags, 7u);
}

TEST(RValue, CopyCarriesFlagsAndWholeKindWord)
{
    RValue a = Number(2.5);
    a.flags = 5;
    a.kind |= 0xAB000000u;
    RValue b;
    RValue_CopyInit(&b, &a);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.flags, 5u);
    EXPECT_EQ(b.real, 2.5);
    RValue c = String("x");
    RValue_Assign(&c, &a);
    EXPECT_EQ(c.kind, a.kind);
    EXPECT_EQ(c.flags, 5u);
}

TEST(RValue, CopyRefWritesOnlyTheReference)
{
    RValue source = String("ref");
    RValue dest = Number(9);
    dest.flags = 3;
    RValue_CopyRef(&dest, &source);
    EXPECT_EQ(dest.str, source.str);
    EXPECT_EQ(source.str->count, 2);
    EXPECT_EQ(dest.kind, KIND_NUMBER); // kind and flags are the caller's
    EXPECT_EQ(dest.flags, 3u);
    RValue_Release(&source);

    RValue number = Number(1);
    RValue untouched = Number(2);
    RValue_CopyRef(&untouched, &number);
    EXPECT_EQ(untouched.real, 2.0);
    dest.kind = KIND_STRING;
    RValue_Reset(&dest);
}

TEST(RValue, StringRecordsAreCountedExactly)
{
    int64_t before = Memory_HeapBytes();
    RValue a = String("hello");
    TextRecord* record = a.str;
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(record->length, 5);

    RValue b, c;
    RValue_CopyInit(&b, &a);
    RValue_CopyInit(&c, &b);
    EXPECT_EQ(record->count, 3);
    RValue_Assign(&c, &c); // self-assignment changes nothing
    EXPECT_EQ(record->count, 3);
    RValue_Assign(&c, &a); // same record: one release, one copy
    EXPECT_EQ(record->count, 3);

    RValue_Release(&a);
    EXPECT_EQ(a.str, nullptr);
    EXPECT_EQ(a.kind, KIND_STRING); // release leaves the kind
    RValue_Reset(&b);
    EXPECT_EQ(b.kind, KIND_UNDEFINED);
    EXPECT_EQ(record->count, 1);
    EXPECT_STREQ(RValue_StringText(&c), "hello");
    RValue_Reset(&c); // the last one frees text and record, exactly once
    EXPECT_EQ(Memory_HeapBytes(), before);
}

TEST(RValue, ConstantTextIsNeverFreed)
{
    char* text = Memory_StrDup("constant");
    RValue a;
    RValue_SetConstString(&a, text);
    EXPECT_EQ(a.str->text, text); // shared, not copied
    EXPECT_EQ(static_cast<uint32_t>(a.str->length), 8u | kTextConstant);
    RValue b;
    RValue_CopyInit(&b, &a);
    RValue_Reset(&a);
    RValue_Reset(&b); // the record goes, the text stays
    EXPECT_STREQ(text, "constant");
    Memory_Free(text);

    RValue literal;
    RValue_SetConstString(&literal, "a literal"); // freeing it would be a fault
    RValue_Reset(&literal);
}

TEST(RValue, NullStringsReadAsEmpty)
{
    RValue v;
    RValue_Set(&v, KIND_STRING, 0);
    EXPECT_STREQ(RValue_StringText(&v), "");
    RValue_Reset(&v);
    RValue_CreateString(&v, nullptr);
    ASSERT_NE(v.str, nullptr);
    EXPECT_EQ(v.str->text, nullptr);
    EXPECT_EQ(v.str->count, 1);
    EXPECT_STREQ(RValue_StringText(&v), "");
    RValue_Reset(&v);
}

TEST(RValue, SetStringFromItsOwnText)
{
    RValue v = String("same");
    RValue_SetString(&v, v.str->text);
    EXPECT_STREQ(RValue_StringText(&v), "same");
    RValue_Reset(&v);
}

TEST(RValue, ElementAssignedToTheArraysOnlyHolder)
{
    ArrayJar jar;
    RValue holder;
    RValue_Set(&holder, KIND_UNDEFINED, 0);
    RValue text = String("inner");
    RValue_WriteIndexed(&holder, &text, nullptr, 0);
    RefDynamicArrayOfRValue* array = jar.Keep(holder.arr);
    ASSERT_EQ(array->count, 1);

    RValue_Assign(&holder, &array->items[0]);
    EXPECT_EQ(RValue_Kind(&holder), KIND_STRING);
    EXPECT_STREQ(RValue_StringText(&holder), "inner");
    EXPECT_EQ(holder.str->count, 3); // text, the array's item, the holder
    EXPECT_EQ(array->count, 0);      // dropped, but only the collector frees it
    RValue_Reset(&holder);
    RValue_Reset(&text);
}

TEST(RValue, ReleasingAnArrayLeavesItsPointer)
{
    ArrayJar jar;
    RValue v;
    RValue_Set(&v, KIND_ARRAY, 0);
    v.arr = jar.Keep(RefArray_Create());
    void* owner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = reinterpret_cast<void*>(0x77);
    RefDynamicArrayOfRValue* array = v.arr;
    RValue_Release(&v);
    EXPECT_EQ(v.arr, array);
    EXPECT_EQ(v.arr->count, 0);
    EXPECT_EQ(v.arr->owner, reinterpret_cast<void*>(0x77)); // an ownerless array takes the current owner
    g_CurrentArrayOwner = owner;
}

namespace {
struct Probe : IOwnedPointer {
    explicit Probe(int* deletes) : deletes(deletes) {}
    ~Probe() override { ++*deletes; }
    int* deletes;
};
} // namespace

TEST(RValue, OwnedPointerIsDeletedOnce)
{
    int deletes = 0;
    RValue owned;
    RValue_Set(&owned, KIND_PTR, 0);
    owned.ptr = new Probe(&deletes);
    owned.flags = RVALUE_FLAG_OWNED;
    RValue_FreeIfRef(&owned); // not a reference kind: the free step skips it
    EXPECT_EQ(deletes, 0);
    RValue_Release(&owned);
    EXPECT_EQ(deletes, 1);
    RValue_Set(&owned, KIND_UNDEFINED, 0);
    RValue_Release(&owned);
    EXPECT_EQ(deletes, 1);

    Probe kept(&deletes);
    RValue borrowed;
    RValue_Set(&borrowed, KIND_PTR, 0);
    borrowed.ptr = &kept;
    RValue_Release(&borrowed); // without bit 3 nothing is deleted
    EXPECT_EQ(deletes, 1);
}

TEST(RValue, Hash)
{
    ReporterState reporter;
    ArrayJar jar;
    RValue a, b;
    RValue_Set(&a, KIND_ARRAY, 0);
    RValue_Set(&b, KIND_ARRAY, 0);
    RValue one = Number(1);
    RValue_WriteIndexed(&a, &one, nullptr, 0);
    RValue_WriteIndexed(&b, &one, nullptr, 0);
    jar.Keep(a);
    jar.Keep(b);
    EXPECT_NE(RValue_Hash(&a), RValue_Hash(&b)); // arrays hash by identity
    EXPECT_EQ(RValue_Hash(&a), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a.arr->items)));

    RValue v = Number(3.7);
    EXPECT_EQ(RValue_Hash(&v), 3u);
    v = Number(-3.7);
    EXPECT_EQ(RValue_Hash(&v), static_cast<uint32_t>(-3));
    v = Number(1e300);
    EXPECT_EQ(RValue_Hash(&v), 0x80000000u);
    RValue_FromBool(&v, true);
    EXPECT_EQ(RValue_Hash(&v), 0u);
    RValue_FromInt64(&v, 0x100000005ll);
    EXPECT_EQ(RValue_Hash(&v), 5u);
    RValue_Set(&v, KIND_UNDEFINED, 0);
    EXPECT_EQ(RValue_Hash(&v), 1u);
    RValue_Set(&v, KIND_STRING, 0);
    EXPECT_EQ(RValue_Hash(&v), 0u);
    RValue s = String("abc");
    EXPECT_EQ(RValue_Hash(&s), CRC32_String("abc"));
    RValue_Reset(&s);

    RValue unset;
    RValue_InitUnset(&unset);
    unset.i64 = 0x1234;
    EXPECT_EQ(RaisedMessage([&] { RValue_Hash(&unset); }), "HASH argument is unset");
    g_ErrorSuppress = true;
    EXPECT_EQ(RValue_Hash(&unset), 0x1234u);
    EXPECT_TRUE(g_ErrorSeen);
}

TEST(TempArena, PiecesAreAlignedAndTheBaseBlockGrowsToTheLargestFrame)
{
    TempArena_Reset();
    char* big = static_cast<char*>(TempArena_Alloc(1 << 20)); // larger than any earlier frame
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 1 << 20);
    TempArena_Reset();

    // The next frame's 1,000 bytes come from the single base block: contiguous
    // pieces, and no allocation at all.
    int64_t heap = Memory_HeapBytes();
    char* first = static_cast<char*>(TempArena_Alloc(250));
    char* previous = first;
    for (int i = 1; i < 4; ++i) {
        char* piece = static_cast<char*>(TempArena_Alloc(250));
        EXPECT_EQ(piece, previous + 256) << i; // 250 rounded up to keep values aligned
        previous = piece;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
    char* odd = static_cast<char*>(TempArena_Alloc(3));
    EXPECT_EQ(static_cast<char*>(TempArena_Alloc(16)), odd + 8);
    EXPECT_EQ(Memory_HeapBytes(), heap);
    TempArena_Reset();
    EXPECT_EQ(static_cast<char*>(TempArena_Alloc(8)), first); // back at the base
}

TEST(Strings, ConcatDuplicateAndBoundedLength)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined; // null: no text
    };
    const Case cases[] = {
        {"ab", "cd", "abcd"}, {"ab", nullptr, "ab"}, {nullptr, "cd", "cd"}, {nullptr, nullptr, nullptr}, {"", "", ""},
    };
    for (const Case& c : cases) {
        char* joined = String_Concat(c.a, c.b);
        if (c.joined == nullptr)
            EXPECT_EQ(joined, nullptr);
        else
            EXPECT_STREQ(joined, c.joined);
        Memory_Free(joined);
    }
    char* copy = String_Duplicate("dup");
    EXPECT_STREQ(copy, "dup");
    Memory_Free(copy);
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);

    const char bytes[6] = {'a', 'b', 0, 'c', 'd', 'e'};
    EXPECT_EQ(String_LengthBounded(bytes, 6), 2);
    EXPECT_EQ(String_LengthBounded(bytes, 2), 2);
    EXPECT_EQ(String_LengthBounded(bytes + 3, 3), 3);
    EXPECT_EQ(String_LengthBounded(bytes, 0), 0);
}

TEST(Strings, SameShortMatchesTheLibraryComparison)
{
    // Each length with a difference at each place, in buffers of exactly that
    // length (the sanitizers see a read past them); the library comparison is
    // the plain path.
    for (size_t n = 0; n <= kShortBytesMost; ++n) {
        auto a = std::make_unique<char[]>(n), b = std::make_unique<char[]>(n);
        for (size_t i = 0; i < n; ++i)
            a[i] = b[i] = char('a' + i);
        EXPECT_TRUE(String_SameShort(a.get(), b.get(), n)) << n;
        for (size_t at = 0; at < n; ++at)
            for (char other : {char(a[at] ^ 1), char(a[at] ^ 0x80), '\0'}) {
                b[at] = other;
                EXPECT_EQ(String_SameShort(a.get(), b.get(), n), std::memcmp(a.get(), b.get(), n) == 0) << n << " " << at;
                b[at] = a[at];
            }
    }
}
