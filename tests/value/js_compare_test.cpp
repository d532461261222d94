#include "object_support.h"
#include "value_cases.h"

#include "value/js_compare.h"
#include "value/exception.h"
#include "value/js_convert.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kPositiveInf = std::numeric_limits<double>::infinity();

RValue ObjValue(TBObjectBase* object)
{
    RValue v;
    RValue_FromCachedObject(&v, object);
    return v;
}

void ValueOfTwo(RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*) { RValue_FromReal(&result, 2); }

class JSCompareTest : public CollectorTest {
protected:
    // A struct whose "valueOf" answers 2; one whose only text comes from "toString" ("b").
    RValue Two()
    {
        TBObjectBase* o = NewStruct();
        o->AddObject("valueOf", Function_CreateNative(ValueOfTwo, 0, false), 7);
        Hold("two", o);
        return ObjValue(o);
    }
    // "valueOf" leaves a script exception unwinding.
    RValue Unwinding()
    {
        TBObjectBase* o = NewStruct();
        o->AddObject("valueOf", Function_CreateNative([](RValue&, TBObjectBase*, TBObjectBase*, int, RValue*) {
                         g_InterpreterException.unwinding = true;
                     }, 0, false), 7);
        Hold("unwinding", o);
        return ObjValue(o);
    }
    RValue Bare()
    {
        TBObjectBase* o = NewStruct();
        o->prototype = nullptr; // neither "valueOf" nor "toString"
        Hold("bare", o);
        return ObjValue(o);
    }
};

} // namespace

TEST_F(JSCompareTest, AbstractEquals)
{
    Held one(String("1")), abc(String("abc")), abc2(String("abc")), empty(String("")), hex(String("0x10"));
    RValue two = Two();
    RValue other = Two();
    const struct {
        RValue x, y;
        double expected;
    } cases[] = {
        {Kind(KIND_UNDEFINED), Kind(KIND_NULL), 1},
        {Kind(KIND_NULL), Kind(KIND_UNDEFINED), 1},
        {Kind(KIND_UNDEFINED), Kind(KIND_UNDEFINED), 1},
        {one.v, Number(1), 1},
        {Number(1), one.v, 1},
        {hex.v, Number(16), 1},
        {empty.v, Number(0), 1},
        {abc.v, abc2.v, 1},
        {abc.v, one.v, 0},
        {Number(NAN), Number(NAN), 0},
        {Int32(3), Int32(3), 0},    // two int32 values never compare equal
        {Int32(3), Number(3), 0},   // no rule brings int32 and number together
        {BoolOf(1), Number(1), 1},
        {Number(0), BoolOf(0), 1},
        {BoolOf(1), one.v, 1},      // bool to 1, then the text to 1
        {BoolOf(1), BoolOf(1), 1},
        {two, Number(2), 1},
        {Number(2), two, 1},
        {two, two, 1},
        {two, other, 0},            // two objects: the same object or nothing
        {Kind(KIND_NULL), Number(0), 0},
        {Kind(KIND_UNDEFINED), Number(0), 0},
    };
    for (const auto& c : cases) {
        double out = -1;
        EXPECT_EQ(JS_AbstractEquals(&out, &c.x, &c.y), CONVERT_DONE);
        EXPECT_EQ(out, c.expected) << RValue_KindName(&c.x) << " == " << RValue_KindName(&c.y);
    }

    // An object without "valueOf" is NaN; an exception unwinding out of "valueOf" passes through.
    RValue bare = Bare();
    double out = -1;
    EXPECT_EQ(JS_AbstractEquals(&out, &bare, &one.v), CONVERT_DONE);
    EXPECT_EQ(out, 0);
    RValue unwinding = Unwinding();
    EXPECT_EQ(JS_AbstractEquals(&out, &one.v, &unwinding), CONVERT_UNWINDING);
    g_InterpreterException.unwinding = false;
}

TEST_F(JSCompareTest, StrictEquals)
{
    Held a(String("a")), a2(String("a")), b(String("b"));
    RValue s = Two();
    const struct {
        RValue x, y;
        bool expected;
    } cases[] = {
        {Number(1), Number(1), true},
        {Number(1), Int32(1), true},   // the number-like kinds meet as numbers
        {Number(1), Int64(1), true},
        {Number(1), BoolOf(1), true},
        {BoolOf(1), Number(1), true},
        {Number(NAN), Number(NAN), false},
        {Number(0), Number(-0.0), true},
        {Int32(1), Int32(1), false},   // by x's kind: int32 is none of the compared kinds
        {Number(1), a.v, false},
        {a.v, a2.v, true},
        {a.v, b.v, false},
        {Kind(KIND_NULL), Kind(KIND_NULL), true},
        {Kind(KIND_UNDEFINED), Kind(KIND_NULL), false},
        {s, s, true},
        {s, Number(2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.expected) << RValue_KindName(&c.x) << " === " << RValue_KindName(&c.y);
}

TEST_F(JSCompareTest, Compare)
{
    Held abc(String("abc")), abd(String("abd")), ab(String("ab")), ten(String("10")), nine(String("9")),
        eAcute(String("\xC3\xA9")), z(String("z")), twoText(String("2"));
    RValue two = Two();
    enum Outcome { False, True, Undefined };
    const struct {
        RValue x, y;
        Outcome expected;
    } cases[] = {
        {abc.v, abd.v, True},
        {ab.v, abc.v, True},
        {abc.v, ab.v, False},
        {abc.v, abc.v, False},
        {ten.v, nine.v, True},         // texts compare by code points
        {z.v, eAcute.v, True},         // U+007A before U+00E9
        {Number(NAN), Number(1), Undefined},
        {Number(1), Number(NAN), Undefined},
        {Number(1), Number(2), True},
        {Number(2), Number(2), False},
        {Number(-0.0), Number(0), False},
        {Number(kPositiveInf), Number(kPositiveInf), False},
        {Number(1), Number(kPositiveInf), True},
        {Number(-kPositiveInf), Number(1), True},
        {Number(1), Number(-kPositiveInf), False},
        {Int32(1), Int64(2), True},
        {nine.v, Number(10), True},    // one side a number: both as numbers
        {Kind(KIND_NULL), Number(1), True},
        {Kind(KIND_UNDEFINED), Number(1), True}, // undefined reads as 0
        {two, Number(3), True},
        {BoolOf(1), twoText.v, True},
    };
    for (const auto& c : cases) {
        RValue out;
        ASSERT_EQ(JS_Compare(&out, &c.x, &c.y, true), CONVERT_DONE);
        Outcome got = RValue_Kind(&out) == KIND_UNDEFINED ? Undefined : out.real != 0 ? True : False;
        EXPECT_EQ(got, c.expected) << RValue_KindName(&c.x) << " < " << RValue_KindName(&c.y);
    }

    // A value with no primitive: its own report first, then the comparison's; the answer is 1.
    RValue array = Kind(KIND_ARRAY);
    RValue out;
    EXPECT_EQ(RaisedMessage([&] { JS_Compare(&out, &abc.v, &array, false); }), "unhandled type for F_JS_ToPrimitive (2)");
    g_ErrorSuppress = true;
    EXPECT_EQ(JS_Compare(&out, &abc.v, &array, true), CONVERT_FAILED);
    EXPECT_EQ(RValue_Kind(&out), KIND_UNDEFINED);
    g_ErrorSuppress = false;
    // The order of the conversions: with left-first clear the right side's runs first.
    RValue unwinding = Unwinding();
    EXPECT_EQ(RaisedMessage([&] { JS_Compare(&out, &array, &unwinding, false); }), "");
    g_InterpreterException.unwinding = false;
    EXPECT_EQ(RaisedMessage([&] { JS_Compare(&out, &array, &unwinding, true); }), "unhandled type for F_JS_ToPrimitive (2)");
}

TEST(JSCompare, ExponentBits)
{
    const struct {
        double value;
        uint64_t expected;
    } cases[] = {
        {0, 0},
        {1, 0x3FF0000000000000},
        {-2, 0x4000000000000000},
        {5e-324, 0}, // subnormal
        {kPositiveInf, 0x7FF0000000000001},
        {-kPositiveInf, 0x7FF0000000000001},
        {NAN, 0x7FF0000000000001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Double_ExponentBits(c.value), c.expected) << c.value;
}
