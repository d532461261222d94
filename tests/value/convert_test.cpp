#include "value_cases.h"
#include "value_support.h"

#include "value/convert.h"
#include "value/object.h"

#include <clocale>
#include <cstdlib>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(Convert, ProcessorTruncation)
{
    EXPECT_EQ(Double_ToInt32Trunc(3.9), 3);
    EXPECT_EQ(Double_ToInt32Trunc(-3.9), -3);
    EXPECT_EQ(Double_ToInt32Trunc(2147483647.9), 2147483647);
    EXPECT_EQ(Double_ToInt32Trunc(-2147483648.9), INT32_MIN);
    EXPECT_EQ(Double_ToInt32Trunc(3e10), INT32_MIN);
    EXPECT_EQ(Double_ToInt32Trunc(kNaN), INT32_MIN);
    EXPECT_EQ(Double_ToInt64Trunc(9.3e18), INT64_MIN);
    EXPECT_EQ(Double_ToInt64Trunc(-kInf), INT64_MIN);
    EXPECT_EQ(Double_ToLow32(4294967296.0), 0);
    EXPECT_EQ(Double_ToLow32(4294967297.0), 1);
}

TEST(Convert, GetInt32)
{
    ReporterState reporter;
    struct Case {
        RValue v;
        int32_t expected;
    };
    Case cases[] = {
        {Number(3.9), 3},
        {Number(-3.9), -3},
        {Number(3e10), INT32_MIN},
        {Number(kNaN), INT32_MIN},
        {BoolOf(1), 1},
        {Int32(-7), -7},
        {Kind(KIND_REF, 0x7FF8000000000005), 5},
        {Int64(0x100000002), 2},
        {Kind(KIND_PTR, 0x1234567890), 0x34567890},
        {String("0x10"), 0}, // the decimal read stops at the x
        {String("0b101"), 5},
        {String("-12abc"), -12},
        {String("99999999999"), INT32_MAX}, // the C library's 32-bit long clamps
    };
    for (Case& c : cases) {
        Held held(c.v);
        EXPECT_EQ(RValue_GetInt32(&held.v), c.expected) << RValue_KindName(&held.v);
    }
}

TEST(Convert, GetReal)
{
    ReporterState reporter;
    struct Case {
        RValue v;
        double expected;
    };
    Case cases[] = {
        {Number(2.5), 2.5},   {BoolOf(1), 1},          {Int32(-4), -4},         {Int64(1ll << 40), 1099511627776.0},
        {String("0x10"), 16}, {String("12abc"), 12}, {String(" 1e3"), 1000}, {String("0b11"), 3},
        {String("ref 42"), 42},
    };
    for (Case& c : cases) {
        Held held(c.v);
        EXPECT_EQ(RValue_GetReal(&held.v), c.expected) << RValue_StringText(&held.v);
    }
    RValue null = Kind(KIND_STRING); // a null record converts to 0 without a message
    EXPECT_EQ(RaisedMessage([&] { EXPECT_EQ(RValue_GetReal(&null), 0); }), "");
}

TEST(Convert, GetInt64AndBoolAndPtr)
{
    ReporterState reporter;
    RValue n = Number(kNaN);
    EXPECT_EQ(RValue_GetInt64(&n), 0);
    n = Number(kInf);
    EXPECT_EQ(RValue_GetInt64(&n), INT64_MAX);
    n = Number(-kInf);
    EXPECT_EQ(RValue_GetInt64(&n), INT64_MIN);
    n = Number(1e19);
    EXPECT_EQ(RValue_GetInt64(&n), INT64_MIN);
    n = Number(-2.5);
    EXPECT_EQ(RValue_GetInt64(&n), -2);
    n = Int32(-1);
    EXPECT_EQ(RValue_GetInt64(&n), -1);
    Held big(String("9000000000"));
    EXPECT_EQ(RValue_GetInt64(&big.v), 9000000000);

    struct BoolCase {
        RValue v;
        bool expected;
    };
    BoolCase bools[] = {
        {Number(0.5), false}, {Number(0.51), true},   {BoolOf(1), true},           {Int32(1), true},
        {Int32(-1), false},   {Int64(2), true},       {String("TRUE"), true},    {String("faLse"), false},
        {String("0.7"), true}, {Kind(KIND_UNDEFINED), false}, {Kind(KIND_PTR, 8), true}, {Kind(KIND_PTR), false},
    };
    for (BoolCase& c : bools) {
        Held held(c.v);
        EXPECT_EQ(RValue_GetBool(&held.v), c.expected) << RValue_KindName(&held.v);
    }

    Held hex(String("ff"));
    EXPECT_EQ(RValue_GetPtr(&hex.v), reinterpret_cast<void*>(0xff));
    n = Int32(-1);
    EXPECT_EQ(RValue_GetPtr(&n), reinterpret_cast<void*>(intptr_t(-1)));
    n = Number(16.9);
    EXPECT_EQ(RValue_GetPtr(&n), reinterpret_cast<void*>(16));
}

TEST(Convert, ConversionMessages)
{
    ReporterState reporter;
    struct Case {
        RValue v;
        int which; // 0 real, 1 int32, 2 int64, 3 bool, 4 ptr
        const char* message;
    };
    Case cases[] = {
        {String("abc"), 0, "unable to convert string \"abc\" to number"},
        {Kind(KIND_UNDEFINED), 0, "REAL argument incorrect type undefined"},
        {Kind(KIND_ARRAY), 0, "REAL argument incorrect type array"},
        {Kind(KIND_UNSET), 0, "REAL argument is unset"},
        {String("x1"), 1, "unable to convert string \"x1\" to integer"},
        {Kind(KIND_ARRAY), 1, "I32 argument is array"},
        {Kind(KIND_UNDEFINED), 1, "I32 argument is undefined"},
        {Kind(KIND_UNSET), 1, "I32 argument is unset"},
        {Kind(KIND_NULL), 1, "I32 argument incorrect type 12"},
        {String("x1"), 2, "unable to convert string \"x1\" to int64"},
        {Kind(KIND_ARRAY), 2, "INT64 argument is array"},
        {Kind(KIND_UNDEFINED), 2, "I64 argument is undefined"},
        {Kind(KIND_UNSET), 2, "I64 argument is unset"},
        {Kind(KIND_VEC3), 2, "I64 argument incorrect type 4"},
        {String("maybe"), 3, "unable to convert string \"maybe\" to bool"},
        {Kind(KIND_ARRAY), 3, "bool argument is array"},
        {Kind(KIND_UNSET), 3, "bool argument is unset"},
        {Kind(KIND_ITERATOR), 3, "bool argument incorrect type 14"},
        {Kind(KIND_UNDEFINED), 4, "PTR argument is undefined"},
        {Kind(KIND_UNSET), 4, "PTR argument is unset"},
        {Kind(KIND_NULL), 4, "PTR argument incorrect type 12"},
    };
    for (Case& c : cases) {
        Held held(c.v);
        std::string message = RaisedMessage([&] {
            switch (c.which) {
            case 0: RValue_GetReal(&held.v); break;
            case 1: RValue_GetInt32(&held.v); break;
            case 2: RValue_GetInt64(&held.v); break;
            case 3: RValue_GetBool(&held.v); break;
            default: RValue_GetPtr(&held.v); break;
            }
        });
        EXPECT_EQ(message, c.message);
    }
    // With errors suppressed the conversion answers its default.
    g_ErrorSuppress = true;
    Held abc(String("abc"));
    EXPECT_EQ(RValue_GetReal(&abc.v), 0);
    EXPECT_TRUE(g_ErrorSeen);
}

TEST(Convert, StringParsers)
{
    ReporterState reporter;
    double d;
    EXPECT_TRUE(String_ParseNumber("  -1.5e2xyz", &d));
    EXPECT_EQ(d, -150);
    EXPECT_TRUE(String_ParseNumber("inf", &d));
    EXPECT_EQ(d, kInf);
    EXPECT_TRUE(String_ParseNumber("0b1111", &d));
    EXPECT_EQ(d, 15);
    EXPECT_FALSE(String_ParseNumber("0b", &d));
    EXPECT_FALSE(String_ParseNumber("ref x", &d));
    EXPECT_FALSE(String_ParseNumber(nullptr, &d));

    bool failed = false;
    EXPECT_EQ(String_ToReal("abc", false, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(RaisedMessage([] { String_ToReal("abc", true, nullptr); }), "unable to convert string \"abc\" to float");
    failed = false;
    EXPECT_EQ(String_ToInt64("-0b11", false, &failed), 0); // "0b" only at the very start
    EXPECT_FALSE(failed);
    EXPECT_EQ(String_ToInt64("0b-11", false, &failed), -3);
    failed = false;
    EXPECT_TRUE(String_ToBoolValue("tRuE", false, &failed));
    EXPECT_FALSE(String_ToBoolValue("0.5", false, &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(String_ToBoolValue("yes", false, &failed));
    EXPECT_TRUE(failed);
}

// Switches the process to a locale with a decimal comma, compiling one from
// the system's locale sources when none is installed; false when neither works.
bool UseDecimalCommaLocale()
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr)
        return true;
    std::string dir = testing::TempDir() + "locales";
    std::string command = "mkdir -p " + dir + " && localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(Convert, NumberTextIgnoresTheProcessLocale)
{
    if (!UseDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    double d = 0;
    bool parsed = String_ParseNumber("1.5", &d);
    RValue number = Number(2.25);
    std::string text = RValue_GetStringArg(&number, 0);
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(parsed);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(text, "2.25");
    TempArena_Reset();
}

TEST(Convert, InitFromRaw)
{
    uint8_t bytes[64] = {};
    double real = 2.5;
    float single = 1.25f;
    int32_t small = -9;
    int64_t wide = 1ll << 40;
    std::memcpy(bytes, &real, 8);
    std::memcpy(bytes + 8, &single, 4);
    std::memcpy(bytes + 12, &small, 4);
    std::memcpy(bytes + 16, &wide, 8);
    std::memcpy(bytes + 24, &small, 4);

    RValue v;
    const uint8_t* p = RValue_InitFromRaw(&v, RAW_DOUBLE, bytes);
    EXPECT_EQ(v.real, 2.5);
    p = RValue_InitFromRaw(&v, RAW_FLOAT, p);
    EXPECT_EQ(v.real, 1.25);
    p = RValue_InitFromRaw(&v, RAW_INT32, p);
    EXPECT_EQ(v.real, -9);
    EXPECT_EQ(v.kind, KIND_NUMBER);
    p = RValue_InitFromRaw(&v, RAW_INT64, p);
    EXPECT_EQ(v.real, 1099511627776.0);
    p = RValue_InitFromRaw(&v, RAW_BOOL32, p);
    EXPECT_EQ(v.kind, KIND_BOOL);
    EXPECT_EQ(v.real, -9);
    EXPECT_EQ(p, bytes + 28);
    EXPECT_EQ(RValue_InitFromRaw(&v, RAW_UNDEFINED, p), p);
    EXPECT_EQ(v.kind, KIND_UNDEFINED);
    v = Number(7);
    EXPECT_EQ(RValue_InitFromRaw(&v, 7, p), p); // nothing written
    EXPECT_EQ(v.real, 7);
}

TEST(ArgumentReaders, NumberReaders)
{
    ReporterState reporter;
    Held args[] = {Held(Number(4294967296.0)), Held(Number(-1.5)), Held(String("12")), Held(String("-3")),
                   Held(String(" 12")), Held(Int64(0x1FFFFFFFF)), Held(BoolOf(kNaN)), Held(Number(3e10))};
    RValue a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = args[i].v;
    EXPECT_EQ(RValue_GetInt32Arg(a, 0), 0); // low 32 bits
    EXPECT_EQ(RValue_GetInt32Arg(a, 1), -1);
    EXPECT_EQ(RValue_GetUInt32Arg(a, 1), 0xFFFFFFFFu);
    EXPECT_EQ(RValue_GetUInt32Arg(a, 7), static_cast<uint32_t>(int64_t(3e10)));
    EXPECT_EQ(RValue_GetInt32Arg(a, 2), 12);
    EXPECT_EQ(RValue_GetDoubleArg(a, 2), 12);
    EXPECT_EQ(RValue_GetFloatArg(a, 3), -3.0f); // TBGF takes a minus sign and a digit
    EXPECT_EQ(RValue_GetInt32Arg(a, 5), -1);
    EXPECT_EQ(RValue_GetInt64Arg(a, 5), 0x1FFFFFFFF);
    EXPECT_EQ(RValue_GetInt64Arg(a, 1), -1);
    EXPECT_TRUE(RValue_GetBoolArg(a, 6)); // a bool holding NaN
    EXPECT_EQ(RValue_GetPtrArg(a, 5), reinterpret_cast<void*>(0x1FFFFFFFF));

    g_CurrentBuiltinName = "draw_text";
    EXPECT_EQ(RaisedMessage([&] { RValue_GetDoubleArg(a, 3); }),
              "draw_text argument 4 incorrect type (string) expecting a Number (TBGR)");
    EXPECT_EQ(RaisedMessage([&] { RValue_GetInt32Arg(a, 4); }),
              "draw_text argument 5 incorrect type (string) expecting a Number (TBGI32)");
    g_CurrentBuiltinName = nullptr;
}

TEST(ArgumentReaders, TypeMessages)
{
    ReporterState reporter;
    g_CurrentBuiltinName = "f";
    RValue a[] = {Kind(KIND_UNSET), Kind(KIND_ARRAY), Kind(KIND_NULL), Kind(KIND_PTR, 16)};
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { RValue_GetBoolArg(a, 0); }, "f argument 1 incorrect type (unknown) expecting a Boolean (TBGB)"},
        {[&] { RValue_GetFloatArg(a, 2); }, "f argument 3 incorrect type (null) expecting a Number (TBGF)"},
        {[&] { RValue_GetUInt32Arg(a, 1); }, "f argument 2 incorrect type (array) expecting a Number (TBGU32)"},
        {[&] { RValue_GetInt64Arg(a, 2); }, "f argument 3 incorrect type (null) expecting a Number"},
        {[&] { RValue_GetPtrArg(a, 1); }, "f argument 2 incorrect type (array) expecting a Number or Pointer"},
        {[&] { RValue_GetRawPtrArg(a, 2); }, "f argument 3 incorrect type (null) expecting a Pointer"},
        {[&] { RValue_GetStringArg(a, 3); }, "f argument 4 incorrect type (ptr) expecting a String (TBGS)"},
        {[&] { RValue_GetStructArg(a, 2); }, "f argument 3 incorrect type (null) needs to be a struct"},
        {[&] { RValue_GetArrayArg(a, 2, false); }, "f :: argument 2 is not an array"}, // zero-based
        {[&] { RValue_GetMethodArg(a, 3, nullptr, nullptr); }, "f :: argument 3 is neither a method or a function"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedMessage(c.call), c.message);
    // Suppressed, the readers answer their defaults.
    g_ErrorSuppress = true;
    EXPECT_EQ(RValue_GetPtrArg(a, 2), reinterpret_cast<void*>(intptr_t(-1)));
    EXPECT_STREQ(RValue_GetStringArg(a, 0), "");
    EXPECT_EQ(RValue_GetRawPtrArg(a, 3), reinterpret_cast<void*>(16));
    g_CurrentBuiltinName = nullptr;
}

TEST(ArgumentReaders, StringAndArrayReaders)
{
    ReporterState reporter;
    ArrayJar jar;
    RefDynamicArrayOfRValue* array = jar.Keep(RefArray_Create());
    array->flags = kArrayImmutable;
    RValue a[] = {Number(3.5), Kind(KIND_UNDEFINED), BoolOf(1), Kind(KIND_ARRAY), Kind(KIND_STRING)};
    a[3].arr = array;
    EXPECT_STREQ(RValue_GetStringArg(a, 0), "3.50");
    EXPECT_STREQ(RValue_GetStringArg(a, 1), "undefined");
    EXPECT_STREQ(RValue_GetStringArg(a, 2), "1");
    EXPECT_STREQ(RValue_GetStringArg(a, 3), "[  ]");
    EXPECT_STREQ(RValue_GetStringArg(a, 4), ""); // a null record
    EXPECT_EQ(RValue_GetArrayArg(a, 3, false), array);
    g_CurrentBuiltinName = "array_push";
    EXPECT_EQ(RaisedMessage([&] { RValue_GetArrayArg(a, 3, true); }), "array_push :: argument 3 cannot be an immutable array");
    g_CurrentBuiltinName = nullptr;
    TempArena_Reset();
}

TEST(ArgumentReaders, MethodFromAFunctionIndex)
{
    ReporterState reporter;
    g_ObjectHooks.builtinFunctionCount = [] { return 10; };
    g_ObjectHooks.scriptExists = [](int index) { return index == 5; };
    static int made = 0;
    g_ValueCodeHooks.builtinMethod = [](RValue& result, TBObjectBase*, TBObjectBase*, int argc, RValue* args) {
        ++made;
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(args[0].kind, KIND_UNDEFINED);
        RValue_FromInt64(&result, RValue_GetInt64(&args[1]));
    };
    RValue a[] = {Number(100005), Number(99999), Number(3)};
    RValue* method = RValue_GetMethodArg(a, 0, nullptr, nullptr);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->i64, 100005);
    EXPECT_EQ(RValue_GetMethodArg(a, 2, nullptr, nullptr)->i64, 3);
    EXPECT_EQ(made, 2);
    g_CurrentBuiltinName = "call_later";
    EXPECT_EQ(RaisedMessage([&] { RValue_GetMethodArg(a, 1, nullptr, nullptr); }),
              "call_later :: argument 1 is neither a method or a function");
    g_CurrentBuiltinName = nullptr;
    g_ObjectHooks = {};
    g_ValueCodeHooks = {};
    TempArena_Reset();
}

namespace {
void ValueOfFour(RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*) { RValue_FromReal(&result, 4); }
} // namespace

TEST(ArgumentReaders, StructConvertsThroughValueOf)
{
    ReporterState reporter;
    TBObjectBase* object = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(object);
    object->AddObject("valueOf", Function_CreateNative(ValueOfFour, 0, false), 7);
    RValue s = Kind(KIND_OBJECT);
    s.obj = object;
    EXPECT_EQ(RValue_GetDoubleArg(&s, 0), 4);
    EXPECT_EQ(RValue_GetInt32Arg(&s, 0), 4);
    EXPECT_EQ(RValue_GetReal(&s), 4);
    EXPECT_EQ(RValue_GetInt64(&s), 4);
    // Without valueOf the number is NaN.
    TBObjectBase* plain = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(plain);
    s.obj = plain;
    EXPECT_TRUE(std::isnan(RValue_GetReal(&s)));
}
