#include "value_cases.h"
#include "value_support.h"

#include "value/operators.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

RValue Bool(bool b) { return BoolOf(b ? 1 : 0); }

using InPlace = RValue* (*)(RValue*, const RValue*);

} // namespace

TEST(Operators, ArithmeticByKind)
{
    ReporterState reporter;
    struct Case {
        InPlace op;
        RValue l, r;
        uint32_t kind; // of the result
        double real;   // number and bool results
        int64_t integer; // int32 and int64 results
    };
    const Case cases[] = {
        {RValue_AddAssign, Number(0.5), Number(0.25), KIND_NUMBER, 0.75, 0},
        {RValue_AddAssign, Bool(true), Number(1), KIND_BOOL, 2, 0}, // a bool stays a bool holding the sum
        {RValue_AddAssign, Int32(INT32_MAX), Int32(1), KIND_INT32, 0, INT32_MIN},
        {RValue_AddAssign, Int32(2), Int64(5), KIND_INT64, 0, 7},
        {RValue_AddAssign, Int32(2), Number(0.5), KIND_NUMBER, 2.5, 0},
        {RValue_AddAssign, Int64(INT64_MAX), Int32(1), KIND_INT64, 0, INT64_MIN},
        {RValue_AddAssign, Int64(3), Number(0.5), KIND_NUMBER, 3.5, 0},
        {RValue_SubAssign, Int32(INT32_MIN), Int32(1), KIND_INT32, 0, INT32_MAX},
        {RValue_SubAssign, Int32(1), Int64(3), KIND_INT64, 0, -2},
        {RValue_SubAssign, Number(1), Int64(3), KIND_NUMBER, -2, 0},
        {RValue_MulAssign, Int32(65536), Int32(65536), KIND_INT32, 0, 0},
        {RValue_MulAssign, Int32(3), Int64(1ll << 40), KIND_INT64, 0, 3ll << 40},
        {RValue_MulAssign, Int32(3), Number(0.5), KIND_NUMBER, 1.5, 0},
        {RValue_MulAssign, Int64(INT64_MIN), Int32(-1), KIND_INT64, 0, INT64_MIN},
        {RValue_DivAssign, Int32(7), Int32(2), KIND_INT32, 0, 3},
        {RValue_DivAssign, Int32(-7), Int32(2), KIND_INT32, 0, -3},
        {RValue_DivAssign, Int32(INT32_MIN), Int32(-1), KIND_INT32, 0, INT32_MIN}, // wraps
        {RValue_DivAssign, Int32(7), Int64(2), KIND_INT64, 0, 3},
        {RValue_DivAssign, Int32(7), Number(2), KIND_NUMBER, 3.5, 0},
        {RValue_DivAssign, Int64(INT64_MIN), Int64(-1), KIND_INT64, 0, INT64_MIN},
        {RValue_DivAssign, Number(7), Number(0), KIND_NUMBER, kInfinity, 0},
        {RValue_ModAssign, Int32(-7), Int32(3), KIND_INT32, 0, -1},
        {RValue_ModAssign, Int32(INT32_MIN), Int32(-1), KIND_INT32, 0, 0},
        {RValue_ModAssign, Int64(INT64_MIN), Int32(-1), KIND_INT64, 0, 0},
        {RValue_ModAssign, Int32(7), Int64(4), KIND_INT64, 0, 3},
        {RValue_ModAssign, Number(7.5), Number(2), KIND_NUMBER, 1.5, 0},
        {RValue_ModAssign, Number(-7.5), Number(2), KIND_NUMBER, -1.5, 0},
        {RValue_ModAssign, Int32(7), Number(2.5), KIND_NUMBER, 2, 0},
    };
    for (const Case& c : cases) {
        RValue l = c.l;
        c.op(&l, &c.r);
        ASSERT_EQ(l.kind, c.kind) << &c - cases;
        if (c.kind == KIND_NUMBER || c.kind == KIND_BOOL)
            EXPECT_EQ(l.real, c.real) << &c - cases;
        else if (c.kind == KIND_INT32)
            EXPECT_EQ(l.i32, c.integer) << &c - cases;
        else
            EXPECT_EQ(l.i64, c.integer) << &c - cases;
    }
}

TEST(Operators, StringsAddSubtractAndRepeat)
{
    ReporterState reporter;
    Held l(String("ab")), r(String("cd"));
    RValue_AddAssign(&l.v, &r.v);
    EXPECT_STREQ(RValue_StringText(&l.v), "abcd");
    EXPECT_EQ(r.v.str->count, 1);

    Held text(String("12"));
    RValue three = Number(3);
    RValue_SubAssign(&text.v, &three);
    EXPECT_EQ(text.v.kind, KIND_NUMBER);
    EXPECT_EQ(text.v.real, 9);

    struct Case {
        RValue times;
        const char* text;
        const char* expected;
    };
    const Case repeats[] = {
        {Number(3), "ab", "ababab"}, {Int32(2), "xyz", "xyzxyz"}, {Number(0), "ab", ""},
        {Number(-4), "ab", ""},      {Bool(true), "q", "q"},      {Int64(2), "", ""},
    };
    for (const Case& c : repeats) {
        RValue result;
        Held right(String(c.text));
        RValue_Mul(&result, &c.times, &right.v);
        Held held(result);
        ASSERT_EQ(result.kind, KIND_STRING);
        EXPECT_STREQ(RValue_StringText(&result), c.expected);
    }
    Held ab(String("ab"));
    EXPECT_EQ(RaisedMessage([&] { RValue_MulAssign(&ab.v, &three); }),
              "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)");
    EXPECT_STREQ(RValue_StringText(&ab.v), "ab"); // left as it was
    EXPECT_EQ(RaisedMessage([&] { RValue_AddAssign(&ab.v, &three); }), "unable to add a number to string");
}

TEST(Operators, IncrementAndDecrement)
{
    ReporterState reporter;
    RValue t = Bool(true);
    RValue_Increment(&t);
    EXPECT_EQ(t.kind, KIND_NUMBER);
    EXPECT_EQ(t.real, 2);
    t = Bool(true);
    RValue_Decrement(&t);
    EXPECT_EQ(t.kind, KIND_BOOL);
    EXPECT_EQ(t.real, 0);
    t = Bool(false);
    RValue_Decrement(&t);
    EXPECT_EQ(t.real, -1);
    t = Int32(INT32_MAX);
    RValue_Increment(&t);
    EXPECT_EQ(t.i32, INT32_MIN);
    Held s(String("4"));
    RValue_Increment(&s.v);
    EXPECT_EQ(s.v.kind, KIND_NUMBER);
    EXPECT_EQ(s.v.real, 5);
    RValue before;
    RValue n = Number(1);
    RValue_PostDecrement(&before, &n);
    EXPECT_EQ(before.real, 1);
    EXPECT_EQ(n.real, 0);
    RValue u = Kind(KIND_UNDEFINED);
    EXPECT_EQ(RaisedMessage([&] { RValue_Increment(&u); }),
              "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)");
}

TEST(Operators, Failures)
{
    ReporterState reporter;
    RValue undefined = Kind(KIND_UNDEFINED), one = Number(1), zero = Number(0), ptr = Kind(KIND_PTR);
    RValue nan = Number(NAN), i7 = Int32(7), i0 = Int32(0), l0 = Int64(0);
    struct Case {
        InPlace op;
        RValue l;
        const RValue* r;
        const char* message;
    };
    const Case cases[] = {
        {RValue_AddAssign, undefined, &one, "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {RValue_SubAssign, undefined, &one, "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"},
        {RValue_DivAssign, Number(1), &ptr, "invalid type for /= lhs=1 (type=0), rhs=null (type=3)"},
        {RValue_ModAssign, Int32(1), &ptr, "invalid type for %= lhs=1 (type=7), rhs=null (type=3)"},
        {RValue_DivAssign, i7, &i0, "divide by zero"},
        {RValue_DivAssign, i7, &l0, "divide by zero"},
        {RValue_DivAssign, Int64(7), &i0, "divide by zero"},
        {RValue_ModAssign, Number(5), &zero, "unable to mod by 0"},
        {RValue_ModAssign, Number(5), &nan, "unable to mod by 0"},
        {RValue_ModAssign, i7, &i0, "unable to mod by 0"},
        {RValue_ModAssign, Int64(5), &l0, "unable to mod by 0"},
        {RValue_ModAssign, i7, &zero, "unable to mod by 0"},
    };
    for (const Case& c : cases) {
        RValue l = c.l;
        EXPECT_EQ(RaisedMessage([&] { c.op(&l, c.r); }), c.message);
    }
    RValue withNumber = Kind(KIND_UNDEFINED);
    EXPECT_EQ(RaisedMessage([&] { RValue_AddAssignInt(&withNumber, 5); }),
              "invalid type for += lhs=undefined (type=5), rhs=5 (type=0)");
    RValue checked;
    EXPECT_EQ(RaisedMessage([&] { RValue_AddAssignIntChecked(&checked, &withNumber); }),
              "invalid type for += lhs=undefined (type=5), rhs=42 (type=10)");
    EXPECT_EQ(checked.kind, KIND_UNDEFINED); // the result is freed on the error path

    // Suppressed: integer division leaves the left operand, the float remainder is NaN.
    g_ErrorSuppress = true;
    RValue l = i7;
    RValue_DivAssign(&l, &i0);
    EXPECT_EQ(l.i32, 7);
    RValue_ModAssign(&l, &i0);
    EXPECT_EQ(l.i32, 7);
    l = Number(5);
    RValue_ModAssign(&l, &zero);
    EXPECT_TRUE(std::isnan(l.real));
}

TEST(Compare, Table)
{
    ReporterState reporter;
    Held s10(String("10")), sabc(String("abc")), sabd(String("abd")), empty(String("")), nullText(Kind(KIND_STRING));
    Held strue(String("true"));
    ArrayJar jar;
    RValue arr = Kind(KIND_ARRAY), other = Kind(KIND_ARRAY), nullArray = Kind(KIND_ARRAY);
    arr.arr = jar.Keep(RefArray_Create());
    other.arr = jar.Keep(RefArray_Create());
    int x = 0, y = 0;
    RValue pa = Kind(KIND_PTR), pb = Kind(KIND_PTR);
    pa.ptr = &x < &y ? &x : &y;
    pb.ptr = &x < &y ? &y : &x;
    struct Case {
        RValue a, b;
        int expected;
    };
    const Case cases[] = {
        {Number(0.1 + 0.2), Number(0.3), 0},
        {Number(1), Number(1.00002), -1},
        {Number(NAN), Number(NAN), 1},
        {Number(kInfinity), Number(kInfinity), 0},
        {Number(kInfinity), Number(-kInfinity), 1},
        {Number(3), Int32(3), 0},
        {Number(16777217), Int32(16777216), 0}, // single precision
        {Number(3), Int64(4), -1},
        {Number(10), s10.v, 0},
        {Number(10), sabc.v, 1},
        {s10.v, Number(10.5), -1},
        {Bool(true), Int32(1), 0},
        {Bool(true), strue.v, 0},
        {Int32(2), Int64(1), 1},
        {Int32(-1), Bool(true), -1},
        {Int32(10), s10.v, 0},
        {Int64(5), Number(5), 0},
        {Int64(-1), Int32(-1), 0},
        {Kind(KIND_REF, 0x7FF8000000000005), Kind(KIND_REF, 0x7FF8000000000005), 0},
        {Kind(KIND_REF, 0x7FF8000000000005), Kind(KIND_REF, 0x0000000000000005), 1}, // all 64 bits
        {Kind(KIND_REF, 5), Int64(5), 0},
        {sabc.v, sabd.v, -1},
        {sabd.v, sabc.v, 1},
        {nullText.v, empty.v, 0},
        {nullText.v, sabc.v, 1},
        {sabc.v, nullText.v, 1},
        {s10.v, Int64(10), 0},
        {arr, arr, 0},
        {arr, other, 1},
        {nullArray, nullArray, 1},
        {arr, Kind(KIND_UNDEFINED), 1},
        {Kind(KIND_UNDEFINED), nullArray, 0},
        {arr, Number(1), 1},
        {pa, pa, 0},
        {pa, pb, 1}, // the lower address compares greater
        {pb, pa, -1},
        {Kind(KIND_UNDEFINED), Kind(KIND_UNDEFINED), 0},
        {Kind(KIND_UNDEFINED), Number(0), -2},
        {Bool(false), Kind(KIND_UNDEFINED), -2},
        {Kind(KIND_UNDEFINED), sabc.v, 1},
        {Number(1), pa, -1},
        {pa, Number(1), 1},
        {Int32(1), Kind(KIND_REF, 1), 1}, // no rule: the left is no number
    };
    for (const Case& c : cases)
        EXPECT_EQ(RValue_Compare(&c.a, &c.b, g_CompareEpsilon, COMPARE_EQUALITY), c.expected) << &c - cases;
}

TEST(Compare, OperatorsAndReports)
{
    ReporterState reporter;
    RValue undefined = Kind(KIND_UNDEFINED), zero = Number(0), unset = Kind(KIND_UNSET);
    EXPECT_TRUE(RValue_Equals(&undefined, &undefined));
    EXPECT_FALSE(RValue_Equals(&undefined, &zero));
    EXPECT_FALSE(RValue_LessThan(&undefined, &zero));
    EXPECT_FALSE(RValue_GreaterOrEqual(&undefined, &zero));
    EXPECT_FALSE(RValue_LessOrEqual(&undefined, &zero));
    EXPECT_TRUE(RValue_NotEquals(&undefined, &zero));
    RValue nan = Number(NAN);
    EXPECT_FALSE(RValue_Equals(&nan, &nan));
    EXPECT_TRUE(RValue_LessThanInt(&zero, 1));
    EXPECT_TRUE(RValue_GreaterReal(&zero, -0.5));
    EXPECT_TRUE(RValue_EqualsInt64(&zero, 0));
    EXPECT_TRUE(RValue_LessEqualReal(&zero, 0.000001));

    Held abc(String("abc"));
    RValue ten = Number(10);
    EXPECT_EQ(RaisedMessage([&] { EXPECT_FALSE(RValue_Equals(&abc.v, &ten)); }), ""); // quietly unequal
    EXPECT_EQ(RaisedMessage([&] { RValue_LessThan(&abc.v, &ten); }), "unable to convert string \"abc\" to float");
    ArrayJar jar;
    RValue arr = Kind(KIND_ARRAY);
    arr.arr = jar.Keep(RefArray_Create());
    EXPECT_EQ(RaisedMessage([&] { RValue_Equals(&arr, &ten); }), "");
    EXPECT_EQ(RaisedMessage([&] { RValue_LessThan(&arr, &ten); }), "Illegal array use");
    EXPECT_EQ(RaisedMessage([&] { RValue_Equals(&unset, &ten); }), "Cannot compare unset variables");

    double saved = g_CompareEpsilon;
    EXPECT_TRUE(Compare_SetEpsilon(0));
    EXPECT_EQ(g_CompareEpsilon, 1e-11);
    RValue a = Number(1), b = Number(1 + 1e-10);
    EXPECT_FALSE(RValue_Equals(&a, &b));
    EXPECT_FALSE(Compare_SetEpsilon(1));
    EXPECT_FALSE(Compare_SetEpsilon(-0.1));
    EXPECT_FALSE(Compare_SetEpsilon(NAN));
    EXPECT_EQ(g_CompareEpsilon, 1e-11);
    g_CompareEpsilon = saved;
}
