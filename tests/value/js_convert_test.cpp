#include "value_support.h"

#include "value/js_convert.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

std::string ToText(const RValue& v)
{
    RValue out;
    EXPECT_EQ(JS_ToString(&out, &v), CONVERT_DONE);
    std::string text = RValue_StringText(&out);
    RValue_FreeIfRef(&out);
    return text;
}

RValue ToNumber(const char* text, bool int64Flag = false)
{
    RValue s = String(text);
    RValue out;
    EXPECT_EQ(JS_ToNumber(&out, &s, int64Flag), CONVERT_DONE);
    RValue_FreeIfRef(&s);
    return out;
}

} // namespace

TEST(JSConvert, TextToNumber)
{
    struct Case {
        const char* text;
        double expected; // NaN: the result is NaN
    };
    const Case cases[] = {
        {" 42 ", 42},
        {"\xE3\x80\x80" "7\xE2\x80\xA8", 7}, // U+3000 (Zs) before, U+2028 after
        {"\xC2\xA0-2.5\t\n", -2.5},
        {"0x1F", 31},
        {"0X1f ", 31},
        {"0x", NAN},
        {"0xg", NAN},
        {"0x10z", NAN},
        {"-Infinity", -kInfinite},
        {"+Infinity", kInfinite},
        {"Infinity", kInfinite},
        {"Infinityx", NAN},
        {"", 0},
        {"   ", 0},
        {"abc", NAN},
        {".5", 0.5},
        {"-0x10", -16}, // a sign hands the text to strtod
        {"1e3e", NAN},
        {"\xE2\x80\x8B" "5", 5}, // U+200B is a format character (Cf)
    };
    for (const Case& c : cases) {
        RValue n = ToNumber(c.text);
        ASSERT_EQ(n.kind, KIND_NUMBER) << c.text;
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(n.real)) << c.text;
        else
            EXPECT_EQ(n.real, c.expected) << c.text;
    }
    RValue big = ToNumber("0x100000000");
    EXPECT_EQ(big.kind, KIND_INT64);
    EXPECT_EQ(big.i64, 0x100000000);
    RValue forced = ToNumber("0x10", true);
    EXPECT_EQ(forced.kind, KIND_INT64);
    RValue bad = ToNumber("0x100000000 x");
    EXPECT_EQ(bad.i64, INT64_MAX);

    RValue undefined;
    RValue_Set(&undefined, KIND_UNDEFINED, 0);
    RValue out;
    JS_ToNumber(&out, &undefined, false);
    EXPECT_EQ(out.real, 0);
}

TEST(JSConvert, BlankCodePoints)
{
    const uint32_t blank[] = {0x20, 0x09, 0x0D, 0xA0, 0x2028, 0x3000, 0x2029, 0x200B, 0x0903, 0xD800, 0xE000, 0x10FFFD, 0xAD};
    const uint32_t other[] = {'a', '0', 0x08, 0x0E, 0x85, 0x9F, 0x300, 0x4E00, 0xFFFD};
    for (uint32_t c : blank)
        EXPECT_TRUE(Text_IsBlankCodePoint(c)) << std::hex << c;
    for (uint32_t c : other)
        EXPECT_FALSE(Text_IsBlankCodePoint(c)) << std::hex << c;
}

TEST(JSConvert, Utf8DecodeStopsAtTheEnd)
{
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2";
    const char* p = text;
    EXPECT_EQ(Utf8_DecodeNext(&p), 'a');
    EXPECT_EQ(Utf8_DecodeNext(&p), 0xE9u);
    EXPECT_EQ(Utf8_DecodeNext(&p), 0x20ACu);
    EXPECT_EQ(Utf8_DecodeNext(&p), 0x1F600u);
    EXPECT_EQ(Utf8_DecodeNext(&p), 0x2u); // cut short: the lead's bits alone
    EXPECT_EQ(*p, '\0');
    EXPECT_EQ(Utf8_DecodeNext(&p), 0u);
    EXPECT_EQ(*p, '\0');
}

TEST(JSConvert, NumberToText)
{
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {1e21, "1e+21"},
        {1.23e22, "12300000000000000000000"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {0.1, "0.1"},
        {-0.0, "0"},
        {123.456, "123.456"},
        {-1.5e-10, "-1.5e-10"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {100, "100"},
        {NAN, "NaN"},
        {kInfinite, "Infinity"},
        {-kInfinite, "-Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToText(Number(c.x)), c.text) << c.text;
    RValue i;
    RValue_Set(&i, KIND_INT32, 5);
    EXPECT_EQ(ToText(i), "5");
    RValue_Set(&i, KIND_NULL, 0);
    EXPECT_EQ(ToText(i), "null");
    RValue_FromBool(&i, true);
    EXPECT_EQ(ToText(i), "true");
    RValue_Set(&i, KIND_VEC3, 0);
    EXPECT_EQ(ToText(i), "[[unknown]]");
    RValue s = String("same");
    RValue out;
    JS_ToString(&out, &s);
    EXPECT_EQ(out.str, s.str); // the same record, one more reference
    EXPECT_EQ(s.str->count, 2);
    RValue_FreeIfRef(&out);
    RValue_FreeIfRef(&s);
}

TEST(JSConvert, FormatShortestBufferSizes)
{
    char buffer[64];
    EXPECT_EQ(Number_FormatShortest(buffer, 1.5, 0, 9), nullptr);
    char* end = Number_FormatShortest(buffer, -0.0, 0, 10);
    EXPECT_STREQ(buffer, "-0");
    EXPECT_EQ(end, buffer + 2);
    EXPECT_EQ(Number_FormatShortest(buffer, -kInfinite, 0, 9), nullptr);
    // An exponent that the size rules would let overrun is refused.
    EXPECT_EQ(Number_FormatShortest(buffer, -1.2345e-300, 0, 11), nullptr);
    ASSERT_NE(Number_FormatShortest(buffer, -1.2345e-300, 0, 13), nullptr);
    EXPECT_STREQ(buffer, "-1.2345e-300");
    // A digit count rounds correctly and drops trailing zeros.
    Number_FormatShortest(buffer, 2.0 / 3.0, 3, 64);
    EXPECT_STREQ(buffer, "0.667");
    Number_FormatShortest(buffer, 1.5, 5, 64);
    EXPECT_STREQ(buffer, "1.5");
}

TEST(JSConvert, ToInt32AndUint32AndBoolean)
{
    struct Case {
        double x;
        double int32;
        double uint32;
    };
    const Case cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {-1.5, -1, 4294967295.0},
        {4294967296.0, 0, 0},
        {NAN, 0, 0},
        {-kInfinite, 0, 0},
        {4294967297.9, 1, 1},
    };
    for (const Case& c : cases) {
        RValue v = Number(c.x);
        RValue out;
        EXPECT_EQ(JS_ToInt32(&out, &v), CONVERT_DONE);
        EXPECT_EQ(out.real, c.int32) << c.x;
        JS_ToUint32(&out, &v);
        EXPECT_EQ(out.real, c.uint32) << c.x;
    }
    RValue zero = String("0");
    EXPECT_TRUE(JS_ToBoolean(&zero)); // a non-empty text
    RValue_FreeIfRef(&zero);
    RValue nan = Number(NAN);
    EXPECT_FALSE(JS_ToBoolean(&nan));
    RValue object;
    RValue_Set(&object, KIND_OBJECT, 0);
    EXPECT_TRUE(JS_ToBoolean(&object)); // even a null object
    ReporterState reporter;
    RValue array;
    RValue_Set(&array, KIND_ARRAY, 0);
    EXPECT_EQ(RaisedMessage([&] { JS_ToBoolean(&array); }), "unhandled type (2) for JS_ToBoolean");
    EXPECT_EQ(RaisedMessage([&] { JS_IsCallable(&array); }), "unhandled type for JS_IsCallable 2");
    EXPECT_FALSE(JS_IsCallable(&nan));
}
