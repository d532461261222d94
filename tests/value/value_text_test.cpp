#include "value_cases.h"
#include "value_support.h"

#include "value/convert.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/value_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Text(const RValue& v)
{
    TextOutput out;
    RValue_ToString(&out, &v);
    std::string text = out.start;
    Memory_Free(out.start);
    return text;
}

// An array value of new items (taken over), kept by the jar.
RValue ArrayOf(ArrayJar& jar, std::vector<RValue> items)
{
    RefDynamicArrayOfRValue* array = jar.Keep(RefArray_Create());
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * (items.size() + 1), MEM_HERE, true));
    for (size_t i = 0; i < items.size(); ++i)
        array->items[i] = items[i];
    array->length = static_cast<int32_t>(items.size());
    RValue v = Kind(KIND_ARRAY);
    v.arr = array;
    return v;
}

// A grow buffer of alignment 1 with the typed rules the binary form uses.
class ByteBuffer : public IBuffer {
public:
    std::vector<uint8_t> bytes;
    size_t position = 0;

    int WriteTyped(int type, RValue* value) override
    {
        switch (type) {
        case BUFFER_U32: return Put(RValue_GetUInt32Arg(value, 0));
        case BUFFER_S32: return Put(RValue_GetInt32Arg(value, 0));
        case BUFFER_F64: return Put(RValue_GetDoubleArg(value, 0));
        case BUFFER_U64: return Put(RValue_GetInt64(value));
        default: return -1;
        }
    }
    int ReadTyped(int type, RValue* result) override
    {
        switch (type) {
        case BUFFER_S32: {
            int32_t n;
            if (!Take(&n))
                return Past(result);
            RValue_Set(result, KIND_INT32, static_cast<uint32_t>(n));
            return 0;
        }
        case BUFFER_F64: {
            double d;
            if (!Take(&d))
                return Past(result);
            RValue_FromReal(result, d);
            return 0;
        }
        case BUFFER_U32:
        case BUFFER_U64: {
            int64_t n = 0;
            if (type == BUFFER_U32 ? !Take(reinterpret_cast<uint32_t*>(&n)) : !Take(&n))
                return Past(result);
            RValue_FromInt64(result, n);
            return 0;
        }
        default:
            return -1;
        }
    }
    int WriteString(const char* text) override
    {
        const char* t = text != nullptr ? text : "";
        bytes.insert(bytes.end(), t, t + std::strlen(t) + 1);
        return 0;
    }
    const char* ReadString() override
    {
        if (position >= bytes.size() || std::memchr(bytes.data() + position, 0, bytes.size() - position) == nullptr)
            return nullptr;
        const char* text = reinterpret_cast<const char*>(bytes.data() + position);
        position += std::strlen(text) + 1;
        return text;
    }

private:
    template <class T>
    int Put(T n)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&n);
        bytes.insert(bytes.end(), p, p + sizeof n);
        return 0;
    }
    template <class T>
    bool Take(T* n)
    {
        if (bytes.size() - position < sizeof *n)
            return false;
        std::memcpy(n, bytes.data() + position, sizeof *n);
        position += sizeof *n;
        return true;
    }
    static int Past(RValue* result)
    {
        RValue_FromReal(result, -3);
        return -1;
    }
};

template <class T>
void Append(std::vector<uint8_t>& out, T n)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&n);
    out.insert(out.end(), p, p + sizeof n);
}

} // namespace

TEST(ValueText, Scalars)
{
    ReporterState reporter;
    RValue t = Kind(KIND_BOOL);
    struct Case {
        RValue v;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {Number(3), "3"},
        {Number(3.5), "3.50"},
        {Number(-0.25), "-0.25"},
        {Number(0.125), "0.12"}, // "%.2f": the tie goes to even
        {Number(1e20), "100000000000000000000.00"},
        {Number(-9223372036854775808.0), "-9223372036854775808"},
        {Number(1.0 / 0.0), "inf"},
        {Number(-1.0 / 0.0), "-inf"},
        {Number(nan), "NaN"},
        {Kind(KIND_INT32, static_cast<uint32_t>(-4)), "-4"},
        {Kind(KIND_INT64, INT64_MIN), "-9223372036854775808"},
        {Kind(KIND_BOOL, 0), "0"},
        {Kind(KIND_REF, 0x7FF8000000000007), "ref 7"},
        {Kind(KIND_UNDEFINED), "undefined"},
        {Kind(KIND_PTR), "null"},
        {Kind(KIND_OBJECT), "null"},
        {Kind(KIND_STRING), ""},
        {Kind(KIND_VEC3, 5), ""},
        {Kind(KIND_NULL), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.v), c.text) << c.text;
    RValue_FromBool(&t, true);
    EXPECT_EQ(Text(t), "1");
    t.real = nan;
    EXPECT_EQ(Text(t), "1");
    RValue s = String("a");
    EXPECT_EQ(Text(s), "a"); // a string on its own is not quoted
    RValue_FreeIfRef(&s);
    RValue unset = Kind(KIND_UNSET);
    EXPECT_EQ(RaisedMessage([&] { Text(unset); }), "STRING argument is unset");
    g_ErrorSuppress = true;
    EXPECT_EQ(Text(unset), "");
}

TEST(ValueText, ArraysAndTheRecursionWarning)
{
    ReporterState reporter;
    ArrayJar jar;
    RValue inner = ArrayOf(jar, {Number(2), String("b")});
    RValue outer = ArrayOf(jar, {Number(1), String("a"), inner});
    EXPECT_EQ(Text(outer), "[ 1,\"a\",[ 2,\"b\" ] ]");
    EXPECT_EQ(Text(ArrayOf(jar, {})), "[  ]");

    RValue self = ArrayOf(jar, {Number(1), Number(0)});
    self.arr->items[1] = self; // holds itself
    EXPECT_EQ(Text(self), "[ 1,\"Warning: recursive array found\" ]");
    RValue twice = ArrayOf(jar, {inner, inner}); // the same array twice is no recursion
    EXPECT_EQ(Text(twice), "[ [ 2,\"b\" ],[ 2,\"b\" ] ]");
    EXPECT_EQ(Text(Kind(KIND_ARRAY)), "\"Warning: recursive array found\"");
}

TEST(ValueText, VisitedSetStaysSorted)
{
    int cells[4];
    TextOutput out; // an outermost conversion starts with an empty set
    RValue n = Number(0);
    RValue_ToString(&out, &n);
    Memory_Free(out.start);
    EXPECT_EQ(VisitedSet_Insert(&cells[2]), 0);
    EXPECT_EQ(VisitedSet_Insert(&cells[0]), 0);
    EXPECT_EQ(VisitedSet_Insert(&cells[3]), 2);
    EXPECT_TRUE(VisitedSet_Contains(&cells[2]));
    EXPECT_FALSE(VisitedSet_Contains(&cells[1]));
    VisitedSet_RemoveAt(0, &cells[2]); // the wrong entry: the set stays as it is
    EXPECT_TRUE(VisitedSet_Contains(&cells[0]));
    VisitedSet_RemoveAt(0, &cells[0]);
    VisitedSet_RemoveAt(0, &cells[2]);
    VisitedSet_RemoveAt(0, &cells[3]);
    EXPECT_FALSE(VisitedSet_Contains(&cells[3]));
}

TEST(ValueText, TextBuffer)
{
    TextBuffer buffer = {nullptr, 0, 0};
    ASSERT_TRUE(TextBuffer_Reserve(&buffer, 10));
    EXPECT_EQ(buffer.capacity, 15u);
    RValue v = Number(2.5);
    TextBuffer_AppendValue(&buffer, &v);
    TextBuffer_Append(&buffer, "|", 1);
    RValue s = String("x");
    TextBuffer_AppendValue(&buffer, &s);
    RValue_FreeIfRef(&s);
    EXPECT_STREQ(buffer.text, "2.50|x");
    EXPECT_EQ(buffer.used, 6u);
    TextBuffer_Free(&buffer);
    EXPECT_EQ(buffer.text, nullptr);
}

TEST(ValueBinaryForm, BytesOfEachKind)
{
    ArrayJar jar;
    RValue i = Kind(KIND_INT32, 0xFFFFFFFE);
    RValue r = Kind(KIND_REF, 0x7FF8000000000009);
    RValue u = Kind(KIND_UNDEFINED);
    RValue o = Kind(KIND_OBJECT, 0x1000);
    RValue b;
    RValue_FromBool(&b, true);
    RValue s = String("hi");
    RValue withUpperBits = Number(0.5);
    withUpperBits.kind |= 0x3000000;
    ByteBuffer buffer;
    for (const RValue* v : {&i, &r, &u, &o, &b, &s, &withUpperBits})
        ASSERT_TRUE(RValue_WriteToBuffer(v, &buffer));
    std::vector<uint8_t> expected;
    Append<uint32_t>(expected, 7);
    Append<int32_t>(expected, -2);
    Append<uint32_t>(expected, 15);
    Append<uint64_t>(expected, 0x7FF8000000000009);
    Append<uint32_t>(expected, 5);
    Append<uint32_t>(expected, 6); // objects are not written
    Append<uint32_t>(expected, 13);
    Append<double>(expected, 1.0);
    Append<uint32_t>(expected, 1);
    expected.insert(expected.end(), {'h', 'i', 0});
    Append<uint32_t>(expected, 0x3000000);
    Append<double>(expected, 0.5);
    EXPECT_EQ(buffer.bytes, expected);
    RValue_FreeIfRef(&s);
}

TEST(ValueBinaryForm, RoundTrip)
{
    ReporterState reporter;
    ArrayJar jar;
    RValue inner = ArrayOf(jar, {Number(2)});
    RValue structValue = Kind(KIND_OBJECT, 0x1000);
    RValue value = ArrayOf(jar, {Number(1), String("x"), inner, structValue, Kind(KIND_INT64, -5)});
    ByteBuffer buffer;
    ASSERT_TRUE(RValue_WriteToBuffer(&value, &buffer));

    RValue back = Kind(KIND_UNDEFINED);
    back.flags = 7; // the flags are no part of the form
    ASSERT_TRUE(RValue_ReadFromBuffer(&back, &buffer));
    jar.Keep(back);
    EXPECT_EQ(buffer.position, buffer.bytes.size());
    EXPECT_EQ(back.flags, 7u);
    ASSERT_EQ(back.kind, KIND_ARRAY);
    RefDynamicArrayOfRValue* a = back.arr;
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(a->owner, nullptr);
    ASSERT_EQ(a->length, 5);
    jar.Keep(a->items[2]);
    EXPECT_EQ(a->items[0].real, 1);
    EXPECT_STREQ(RValue_StringText(&a->items[1]), "x");
    ASSERT_EQ(a->items[2].kind, KIND_ARRAY);
    EXPECT_EQ(a->items[2].arr->items[0].real, 2);
    EXPECT_EQ(a->items[3].kind, KIND_OBJECT); // a struct comes back as a null object
    EXPECT_EQ(a->items[3].obj, nullptr);
    EXPECT_EQ(a->items[4].i64, -5);
}

TEST(ValueBinaryForm, ShortAndLyingInput)
{
    ArrayJar jar;
    // An array that claims two billion items but holds one ends with the data.
    ByteBuffer lying;
    Append<uint32_t>(lying.bytes, KIND_ARRAY);
    Append<int32_t>(lying.bytes, 2000000000);
    Append<uint32_t>(lying.bytes, KIND_NUMBER);
    Append<double>(lying.bytes, 4.0);
    RValue v = Kind(KIND_UNDEFINED);
    EXPECT_FALSE(RValue_ReadFromBuffer(&v, &lying));
    jar.Keep(v);
    ASSERT_EQ(v.kind, KIND_ARRAY);
    ASSERT_GE(v.arr->length, 1);
    EXPECT_EQ(v.arr->items[0].real, 4.0);

    ByteBuffer cut; // a string without its terminator
    Append<uint32_t>(cut.bytes, KIND_STRING);
    cut.bytes.push_back('a');
    RValue s = Kind(KIND_UNDEFINED);
    EXPECT_FALSE(RValue_ReadFromBuffer(&s, &cut));
    EXPECT_EQ(s.str, nullptr);

    ByteBuffer empty;
    EXPECT_EQ(Buffer_ReadInt(&empty), -3);
}

namespace {

// A struct whose own "toString" is the native routine.
RValue StructWithToString(BuiltinRoutine routine)
{
    TBObjectBase* object = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(object);
    object->AddObject("toString", Function_CreateNative(routine, 0, false), 7);
    RValue v = Kind(KIND_OBJECT);
    v.obj = object;
    return v;
}

void NamedS(RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*) { RValue_CreateString(&result, "S"); }
void Five(RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*) { RValue_FromReal(&result, 5); }
// Converts its own struct again: the nested conversion finds it being written.
void Itself(RValue& result, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    RValue me = Kind(KIND_OBJECT);
    me.obj = self;
    RValue_CreateString(&result, Text(me).c_str());
}

} // namespace

TEST(ValueText, StructsThroughTheirToString)
{
    ReporterState reporter;
    ArrayJar jar;
    RValue named = StructWithToString(NamedS);
    RValue number = StructWithToString(Five);
    RValue itself = StructWithToString(Itself);
    EXPECT_EQ(Text(named), "S");
    EXPECT_EQ(Text(number), ""); // a result that is no string adds nothing
    EXPECT_EQ(Text(itself), "\"Warning: recursive struct found\"");
    EXPECT_EQ(Text(ArrayOf(jar, {named, number, String("q")})), "[ S,,\"q\" ]");
}
