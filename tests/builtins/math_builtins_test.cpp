#include "builtin_support.h"

#include "core/random.h"
#include "value/error.h"

#include <cmath>
#include <limits>

// The file's helpers and tests keep to a namespace of their own inside the
// math group's, so a unity batch's other files see none of them.
namespace mathtest::math_builtins_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

using MathBuiltins = BuiltinTest;

TEST_F(MathBuiltins, RegistersTheGroupInItsOrderWithItsCounts)
{
    EXPECT_EQ(BuiltinFunction_Count(), 177);
    struct Row {
        const char* name;
        int id;
        int count;
    } rows[] = {
        {"is_bool", 0, 1},          {"is_instanceof", 21, 2},     {"array_length", 22, 1},
        {"array_length_1d", 23, 1}, {"array_get_2D", 30, 2},      {"array_set_2D", 31, 3},
        {"@@array_set_owner@@", 69, 1}, {"random", 70, 1},        {"randomise", 77, 0},
        {"abs", 78, 1},             {"lerp", 114, 3},             {"string", 117, -1},
        {"string_format", 120, 3},  {"string_trim", 150, 1},      {"string_foreach", 159, -1},
        {"point_distance", 160, 4}, {"angle_difference", 173, 1}, {"weak_ref_any_alive", 176, -1},
    };
    for (const Row& r : rows) {
        int id = -1;
        ASSERT_TRUE(FunctionId_FindByName(r.name, &id)) << r.name;
        EXPECT_EQ(id, r.id) << r.name;
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int count;
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        EXPECT_EQ(count, r.count) << r.name;
    }
    // Twin names share one routine.
    const char* twins[][2] = {{"array_length", "array_length_1d"},
                              {"randomize", "randomise"},
                              {"dot_product_normalised", "dot_product_normalized"},
                              {"dot_product_3d_normalised", "dot_product_3d_normalized"}};
    for (auto& t : twins) {
        int a, b;
        FunctionId_FindByName(t[0], &a);
        FunctionId_FindByName(t[1], &b);
        EXPECT_EQ(b, a + 1) << t[0];
        BuiltinFunctionEntry* e;
        TRoutine ra, rb;
        int c;
        BuiltinFunction_GetEntry(a, &e, &ra, &c);
        BuiltinFunction_GetEntry(b, &e, &rb, &c);
        EXPECT_EQ(ra, rb) << t[0];
    }
}

TEST_F(MathBuiltins, RoundingAndSimpleFunctions)
{
    struct Case {
        const char* name;
        double x;
        double expected;
    } cases[] = {
        {"round", 2.5, 2},   {"round", 3.5, 4},     {"round", -2.5, -2}, {"round", -0.5, 0},
        {"round", 1e300, 0}, {"round", -1e19, 0},   {"round", kInf, kInf}, {"round", -kInf, -kInf},
        {"round", 0.49999, 0}, {"floor", -1.5, -2}, {"ceil", -1.5, -1},  {"frac", -1.25, -0.25},
        {"frac", 3.75, 0.75}, {"sign", -0.0, 0},    {"sign", kNaN, -1},  {"sign", 1e-300, 1},
        {"sign", -3, -1},    {"abs", -0.0, 0},      {"abs", -7, 7},      {"sqr", -3, 9},
        {"sqrt", 16, 4},     {"log2", 8, 3},        {"log10", 1000, 3},  {"ln", 1, 0},
        {"exp", 0, 1},       {"degtorad", 180, kPi}, {"radtodeg", kPi, 180}, {"dsin", 90, 1},
        {"dcos", 180, -1},   {"darctan", 1, 45},    {"arctan", 0, 0},
    };
    for (const Case& c : cases) {
        const double got = Num(c.name, {c.x});
        if (std::isinf(c.expected))
            EXPECT_EQ(got, c.expected) << c.name << "(" << c.x << ")";
        else
            EXPECT_NEAR(got, c.expected, 1e-12) << c.name << "(" << c.x << ")";
    }
    EXPECT_TRUE(std::isnan(Num("round", {kNaN})));
    EXPECT_FALSE(std::signbit(Num("round", {-0.5}))); // through an integer: no negative zero
    EXPECT_FALSE(std::signbit(Num("abs", {-0.0})));
}

TEST_F(MathBuiltins, TwoAndThreeArgumentFunctions)
{
    EXPECT_EQ(Num("clamp", {5, 10, 0}), 0);  // hi wins when hi < lo
    EXPECT_EQ(Num("clamp", {5, 0, 10}), 5);
    EXPECT_EQ(Num("clamp", {-5, 0, 10}), 0);
    EXPECT_EQ(Num("clamp", {15, 0, 10}), 10);
    EXPECT_EQ(Num("lerp", {10, 20, 0.25}), 12.5);
    EXPECT_EQ(Num("power", {2, 10}), 1024);
    EXPECT_NEAR(Num("logn", {2, 32}), 5, 1e-12); // the base comes first
    EXPECT_NEAR(Num("arctan2", {1, 0}), kPi / 2, 1e-12); // y first
    EXPECT_NEAR(Num("darctan2", {-1, 0}), -90, 1e-12);
}

TEST_F(MathBuiltins, SqrtAndInverseTrigReportOutsideTheirDomain)
{
    EXPECT_EQ(Raised("sqrt", {-1}), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(Raised("sqrt", {kNaN}), "Cannot apply sqrt to NaN");
    EXPECT_NEAR(Num("arcsin", {1.000001}), kPi / 2, 1e-7); // within the epsilon
    EXPECT_NEAR(Num("darccos", {-1.000001}), 180, 1e-9);
    struct Case {
        const char* name;
        double x;
        const char* message;
    } errors[] = {
        {"arcsin", 1.1, "Error in function arcsin()."},   {"darcsin", -1.1, "Error in function arcsin()."},
        {"arccos", 2, "Error in function arccos()."},     {"darccos", kNaN, "Error in function arccos()."},
        {"arcsin", kNaN, "Error in function arcsin()."},
    };
    for (const Case& c : errors)
        EXPECT_EQ(Raised(c.name, {c.x}), c.message) << c.name;

    // With errors suppressed the routine goes on and answers 0.
    g_ErrorSuppress = true;
    EXPECT_EQ(Num("arccos", {2}), 0);
    EXPECT_EQ(Num("sqrt", {-4}), 0);
    EXPECT_TRUE(g_ErrorSeen);
    g_ErrorSuppress = false;

    // A wider epsilon widens the domain.
    Call("math_set_epsilon", {0.2});
    EXPECT_NEAR(Num("arcsin", {1.1}), kPi / 2, 1e-7);
}

TEST_F(MathBuiltins, EpsilonAcceptsOnlyZeroToBelowOne)
{
    EXPECT_EQ(Num("math_get_epsilon"), 1e-05);
    EXPECT_TRUE(Call("math_set_epsilon", {0}).IsUndefined());
    EXPECT_EQ(Num("math_get_epsilon"), 1e-11);
    for (double refused : {1.0, -1.0, 5.0, kNaN}) {
        Call("math_set_epsilon", {refused});
        EXPECT_EQ(Num("math_get_epsilon"), 1e-11) << refused;
    }
    Call("math_set_epsilon", {0.5});
    EXPECT_EQ(Num("math_get_epsilon"), 0.5);
}

TEST_F(MathBuiltins, AggregatesKeepTheKindOfTheArgumentTheyPick)
{
    for (const char* name : {"min", "max", "mean", "median", "choose"}) {
        Val r = Call(name);
        EXPECT_EQ(r.Kind(), KIND_NUMBER) << name;
        EXPECT_EQ(r.Real(), 0) << name;
    }
    Val m = Call("max", {"7", 2});
    EXPECT_EQ(m.Kind(), KIND_STRING);
    EXPECT_EQ(m.Text(), "7");
    EXPECT_EQ(Call("max", {1, Int32(1)}).Kind(), KIND_NUMBER); // the first of equals
    EXPECT_EQ(Call("min", {Int64(3), 1.5, 1.5}).Real(), 1.5);
    EXPECT_EQ(Call("min", {Int64(-3), 1.5}).Kind(), KIND_INT64);
    EXPECT_EQ(Num("mean", {1, 2, 6}), 3);
    EXPECT_EQ(Num("median", {1, 2, 3, 4}), 3); // the upper middle
    EXPECT_EQ(Num("median", {9, 1, 5}), 5);
    EXPECT_EQ(Num("median", {kNaN, 1, 2}), 2); // NaN sorts as greatest

    RValue a, b;
    RValue_FromReal(&a, 4);
    RValue_CreateString(&b, "9");
    RValue* args[] = {&a, &b};
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    Math_Max(&result, 2, args);
    EXPECT_EQ(RValue_Kind(&result), KIND_STRING);
    Math_Min(&result, 2, args); // replaces the string it held
    EXPECT_EQ(result.real, 4);
    RValue_FreeIfRef(&b);
}

TEST_F(MathBuiltins, GeometryRunsInSinglePrecision)
{
    struct Case {
        double x1, y1, x2, y2, expected;
    } directions[] = {
        {0, 0, 0, 10, 270}, {0, 0, 0, -10, 90}, {0, 0, 0, 0, 0}, {0, 0, 10, 0, 0},
        {0, 0, -10, 0, 180}, {0, 0, 10, -10, 45}, {0, 0, 10, 10, 315},
    };
    for (const Case& c : directions)
        EXPECT_NEAR(Num("point_direction", {c.x1, c.y1, c.x2, c.y2}), c.expected, 1e-4) << c.x2 << "," << c.y2;
    EXPECT_FALSE(std::signbit(Num("point_direction", {0, 0, 10, 0})));

    EXPECT_EQ(Num("lengthdir_x", {1, 90}), 0.0); // exactly
    EXPECT_EQ(Num("lengthdir_y", {1, 90}), -1.0);
    EXPECT_EQ(Num("lengthdir_x", {10, 180}), -10.0);
    EXPECT_EQ(Math_LengthDirX(2.99999f, 0), 2.99999f); // 1e-5 from whole, kept
    EXPECT_EQ(Num("point_distance", {0, 0, 3, 4}), 5);
    EXPECT_EQ(Num("point_distance_3d", {1, 1, 1, 3, 4, 7}), 7);
    EXPECT_EQ(Num("dot_product", {1, 2, 3, 4}), 11);
    EXPECT_EQ(Num("dot_product_3d", {1, 2, 3, 4, 5, 6}), 32);
    EXPECT_NEAR(Num("dot_product_normalised", {2, 0, 0, 5}), 0, 1e-7);
    EXPECT_NEAR(Num("dot_product_3d_normalized", {0, 3, 0, 0, 7, 0}), 1, 1e-6);
    EXPECT_FALSE(std::isfinite(Num("dot_product_normalised", {0, 0, 1, 1})));
    // The single-precision value, widened.
    EXPECT_EQ(Num("point_distance", {0, 0, 0.1, 0}), double(0.1f));

    struct Diff {
        double a, b, expected;
    } diffs[] = {{10, 350, 20}, {350, 10, -20}, {180, 0, -180}, {0, 180, -180}, {720, 0, 0}, {-90, 90, -180}};
    for (const Diff& d : diffs)
        EXPECT_EQ(Num("angle_difference", {d.a, d.b}), d.expected) << d.a << " " << d.b;
}

TEST_F(MathBuiltins, TypeTests)
{
    struct Case {
        const char* name;
        Val value;
        bool expected;
    } cases[] = {
        {"is_numeric", Bool(true), true},   {"is_numeric", Int64(1), true},     {"is_numeric", Raw(KIND_REF, 0), true},
        {"is_numeric", Val("1"), false},    {"is_numeric", Val(), false},       {"is_real", Val(1.5), true},
        {"is_real", Int32(1), false},       {"is_bool", Bool(false), true},     {"is_bool", Val(1), false},
        {"is_string", Val("x"), true},      {"is_array", Arr({1}), true},       {"is_undefined", Val(), true},
        {"is_int32", Int32(4), true},       {"is_int64", Int64(4), true},       {"is_int64", Int32(4), false},
        {"is_ptr", Raw(KIND_PTR, 0), true}, {"is_struct", Val(1), false},       {"is_method", Val(2), false},
        {"is_nan", Val(kNaN), true},        {"is_nan", Val("abc"), false},      {"is_nan", Val(1), false},
        {"is_infinity", Val(-kInf), true},  {"is_infinity", Val(kNaN), false},  {"is_infinity", Val("x"), false},
        {"is_callable", Val("x"), false},
    };
    for (const Case& c : cases) {
        Val r = Call(c.name, {c.value});
        EXPECT_EQ(r.Kind(), KIND_BOOL) << c.name << " " << Show(c.value);
        EXPECT_EQ(r.Real() != 0, c.expected) << c.name << " " << Show(c.value);
    }
    // A flag bit above the kind makes the exact-kind tests fail.
    EXPECT_EQ(Num("is_real", {Raw(KIND_NUMBER | 0x1000000, 0)}), 0);
    EXPECT_EQ(Num("is_numeric", {Raw(KIND_NUMBER | 0x1000000, 0)}), 1);

    Val method = MethodOf(NoOpRoutine);
    EXPECT_EQ(Num("is_struct", {method}), 1);
    EXPECT_EQ(Num("is_method", {method}), 1);
    EXPECT_EQ(Num("is_callable", {method}), 1);
    Val s;
    Struct_CreateObject(&s.v);
    EXPECT_EQ(Num("is_struct", {s}), 1);
    EXPECT_EQ(Num("is_method", {s}), 0);
}

TEST_F(MathBuiltins, IsNanLeavesTheReporterAsItWas)
{
    g_ErrorSeen = false;
    EXPECT_EQ(Num("is_nan", {Raw(KIND_PTR, 0)}), 0);
    EXPECT_FALSE(g_ErrorSeen);
    EXPECT_FALSE(g_ErrorSuppress);
    g_ErrorSuppress = true;
    g_ErrorSeen = true;
    Call("is_infinity", {"abc"});
    EXPECT_TRUE(g_ErrorSuppress);
    EXPECT_TRUE(g_ErrorSeen);
    g_ErrorSuppress = false;
}

TEST_F(MathBuiltins, TypeofAndInstanceof)
{
    struct Case {
        Val value;
        const char* name;
    } cases[] = {
        {Val(1), "number"}, {Val("x"), "string"}, {Arr({}), "array"}, {Raw(KIND_PTR, 0), "ptr"},
        {Val(), "undefined"}, {Int32(1), "int32"}, {Int64(1), "int64"}, {Bool(true), "bool"},
        {Raw(KIND_NULL, 0), "null"}, {Raw(KIND_REF, 0), "ref"}, {Raw(20, 0), "unknown"},
        {MethodOf(NoOpRoutine), "method"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call("typeof", {c.value}).Text(), c.name) << c.name;
    EXPECT_EQ(Raised("typeof", {Raw(KIND_UNSET, 0)}), "typeof : argument is unset");

    EXPECT_TRUE(Call("instanceof", {1}).IsUndefined());
    EXPECT_EQ(Call("instanceof", {MethodOf(NoOpRoutine)}).Text(), "function");
    EXPECT_EQ(Raised("instanceof", {1, 2}), "too many arguments to instanceof");

    // A struct reads its prototype's class name, cut and mapped.
    Val s;
    Struct_CreateObject(&s.v);
    TBObjectBase* proto = s.v.obj->prototype;
    const char* saved = proto != nullptr ? proto->className : nullptr;
    struct Named {
        const char* className;
        const char* expected;
    } names[] = {{"ovl_Script_Enemy", "Enemy"}, {"___struct___12", "struct"}, {"ovl_Script____struct___3", "struct"},
                 {"Vector", "Vector"}};
    ASSERT_NE(proto, nullptr);
    for (const Named& n : names) {
        proto->className = n.className;
        EXPECT_EQ(Call("instanceof", {s}).Text(), n.expected) << n.className;
    }
    proto->className = nullptr;
    EXPECT_EQ(Call("instanceof", {s}).Text(), "<unknown>");
    proto->className = saved;

    // is_instanceof by a built-in id: the built-in's name along the prototype chain.
    int id = -1;
    FunctionId_FindByName("array_create", &id);
    proto->className = "array_create";
    EXPECT_EQ(Num("is_instanceof", {s, id}), 1);
    EXPECT_EQ(Num("is_instanceof", {s, id + 1}), 0);
    EXPECT_EQ(Num("is_instanceof", {s, -1}), 0);
    EXPECT_EQ(Num("is_instanceof", {s, id | 0x1000000}), 1); // low 24 bits name the built-in
    EXPECT_EQ(Num("is_instanceof", {1, id}), 0);
    proto->className = saved;
}

TEST_F(MathBuiltins, Conversions)
{
    EXPECT_EQ(Call("real", {"12.5"}).Real(), 12.5);
    Val r = Call("real", {Int64(7)});
    EXPECT_EQ(r.Kind(), KIND_NUMBER);
    EXPECT_EQ(r.Real(), 7);
    Val b = Call("bool", {0.6});
    EXPECT_EQ(b.Kind(), KIND_BOOL);
    EXPECT_EQ(b.Real(), 1);
    EXPECT_EQ(Call("bool", {0.4}).Real(), 0);
    Val i = Call("int64", {"42"});
    EXPECT_EQ(i.Kind(), KIND_INT64);
    EXPECT_EQ(i.v.i64, 42);
    Val p = Call("ptr", {Raw(KIND_PTR, 0x1234)});
    EXPECT_EQ(p.Kind(), KIND_PTR);
    EXPECT_EQ(p.v.i64, 0x1234);
}

TEST_F(MathBuiltins, RandomNumbersStayInTheirRangesAndRepeatWithTheSeed)
{
    Random_SetSeed(99);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Num("irandom", {0}), 0);
        const double n = Num("irandom", {-3});
        EXPECT_TRUE(n >= -3 && n <= 0 && n == std::floor(n)) << n;
        const double m = Num("irandom_range", {5, 1});
        EXPECT_TRUE(m >= 1 && m <= 5 && m == std::floor(m)) << m;
        const double r = Num("random", {10});
        EXPECT_TRUE(r >= 0 && r < 10) << r;
        const double rr = Num("random_range", {5, -5});
        EXPECT_TRUE(rr >= -5 && rr < 5) << rr;
        const double c = Num("choose", {4, 5, 6});
        EXPECT_TRUE(c >= 4 && c <= 6) << c;
    }
    // Every value of a small range turns up.
    bool seen[4] = {};
    for (int i = 0; i < 400; ++i)
        seen[int(Num("irandom_range", {-1, 2})) + 1] = true;
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);

    auto sequence = [&] {
        std::vector<double> out;
        for (int i = 0; i < 5; ++i) {
            out.push_back(Num("random", {1}));
            out.push_back(Num("irandom", {1000000}));
            out.push_back(Num("choose", {1, 2, 3, 4, 5, 6, 7}));
        }
        return out;
    };
    EXPECT_EQ(Num("random_set_seed", {1234}), 0);
    EXPECT_EQ(Num("random_get_seed"), 1234);
    const std::vector<double> first = sequence();
    Call("random_set_seed", {1234});
    EXPECT_EQ(sequence(), first);

    // The extremes of the 64-bit range give no undefined arithmetic.
    Num("irandom", {Int64(INT64_MAX)});
    Num("irandom", {Int64(INT64_MIN)});
    const double full = Num("irandom_range", {Int64(INT64_MIN), Int64(INT64_MAX)});
    EXPECT_TRUE(full >= -9.3e18 && full <= 9.3e18);
}

TEST_F(MathBuiltins, IRandom64TakesTheLowWordFirstAndKeepsTheSign)
{
    Random_SetSeed(5);
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next();
    const uint64_t v = ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFull;
    Random_SetSeed(5);
    EXPECT_EQ(Random_IRandom64(1000003), int64_t(v % 1000003));
    Random_SetSeed(5);
    EXPECT_EQ(Random_IRandom64(-1000003), -int64_t(v % 1000003));
}

TEST_F(MathBuiltins, ReadOnlySeedReportsAndStillSeedsWhenSuppressed)
{
    g_RandomSeedReadOnly = true;
    EXPECT_EQ(Raised("random_set_seed", {8}), "The random number seed is set to be read-only");
    EXPECT_EQ(Raised("randomize"), "The random number seed is set to be read-only");
    g_ErrorSuppress = true;
    Call("random_set_seed", {77});
    EXPECT_EQ(Random_GetSeed(), 77u);
    const double seed = Num("randomise");
    EXPECT_EQ(Random_GetSeed(), uint32_t(seed));
    g_ErrorSuppress = false;
    g_RandomSeedReadOnly = false;
}

TEST_F(MathBuiltins, DirectHelpersMatchTheBuiltins)
{
    EXPECT_EQ(Math_Abs(-2), 2);
    EXPECT_EQ(Math_Sign(kNaN), -1);
    EXPECT_EQ(Math_DegToRad(90), kPi / 2);
    EXPECT_EQ(Math_Cos(0), 1);
    EXPECT_EQ(Math_PointDirection(0, 0, -10, 0), 180.0f);
    EXPECT_EQ(Math_LengthDirY(1, 90), -1.0f);
    Random_SetSeed(3);
    const double a = Math_IRandomRange(10, 20);
    Random_SetSeed(3);
    EXPECT_EQ(Num("irandom_range", {20, 10}), a);
    Random_SetSeed(3);
    const double r = Math_RandomRange(2, 4);
    Random_SetSeed(3);
    EXPECT_EQ(Num("random_range", {4, 2}), r);
    Random_SetSeed(3);
    const double i = Math_IRandom(-50);
    Random_SetSeed(3);
    EXPECT_EQ(Num("irandom", {-50}), i);

    RValue x, y;
    RValue_FromReal(&x, 1);
    RValue_CreateString(&y, "two");
    RValue* args[] = {&x, &y};
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    for (int k = 0; k < 20; ++k) {
        Random_Choose(&result, 2, args);
        EXPECT_TRUE(RValue_Kind(&result) == KIND_NUMBER || std::string(RValue_StringText(&result)) == "two");
    }
    Random_Choose(&result, 0, args);
    EXPECT_EQ(RValue_Kind(&result), KIND_NUMBER);
    RValue_FreeIfRef(&y);
}

} // namespace mathtest::math_builtins_test
