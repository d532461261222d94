#include "builtin_support.h"

#include "builtins/array_builtins.h"
#include "core/random.h"
#include "value/convert.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The file's helpers and tests keep to a namespace of their own inside the
// math group's, so a unity batch's other files see none of them.
namespace mathtest::array_builtins_test {

using ArrayBuiltins = BuiltinTest;

// The indices a walk visits.
std::vector<int> Visited(int n, double offset, double length)
{
    const ArrayWalk w = Array_Walk(n, offset, length);
    std::vector<int> out;
    for (int k = 0; k < w.count; ++k)
        out.push_back(w.At(k));
    return out;
}

TEST(ArrayWalkRule, OffsetsAndLengthsBecomeAStartADirectionAndACount)
{
    struct Case {
        double offset, length;
        std::vector<int> expected;
    } cases[] = {
        {10, -10, {4, 3, 2, 1, 0}}, {10, -2, {4}}, {10, -1, {}}, {10, 3, {}}, {-2, 5, {3, 4}},
        {-10, 2, {0, 1}},           {0, 2.7, {0, 1}}, {1, -2, {1, 0}}, {4, -10, {4, 3, 2, 1, 0}},
        {0, 5, {0, 1, 2, 3, 4}},    {1.9, 1, {1}}, {-1, 10, {4}}, {std::nan(""), 1, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Visited(5, c.offset, c.length), c.expected) << c.offset << " " << c.length;
    EXPECT_EQ(Visited(0, 0, -5), std::vector<int>{});
}

TEST_F(ArrayBuiltins, LengthsAndAccess)
{
    EXPECT_TRUE(Call("array_length", {3}).IsUndefined());
    EXPECT_EQ(Num("array_length_1d", {Arr({1, 2})}), 2);
    EXPECT_EQ(Num("array_length_2d", {Arr({Arr({1, 2}), 3}), 1}), 0);
    EXPECT_EQ(Num("array_length_2d", {Arr({Arr({1, 2}), 3}), 0}), 2);
    EXPECT_EQ(Num("array_length_2d", {Arr({1}), -1}), 0);
    EXPECT_EQ(Num("array_height_2d", {Arr({1, 2, 3})}), 3);
    EXPECT_EQ(Num("array_height_2d", {Arr({1}), 2}), 0);

    Val a = Arr({10, 20});
    EXPECT_EQ(Num("array_get", {a, 1}), 20);
    EXPECT_EQ(Raised("array_get", {a, 5}), "array_get :: Index [5] out of range [2]");
    EXPECT_EQ(Raised("array_get", {3, 0}), "array_get :: argument 0 is not an array 0(00000000)");
    Val p = Raw(KIND_PTR, 0);
    p.v.ptr = &a.v; // a pointer to the array value is followed once
    EXPECT_EQ(Num("array_get", {p, 0}), 10);

    Call("array_set", {a, 3, "x"});
    EXPECT_EQ(Show(a), "[ 10,20,0,\"x\" ]");
    EXPECT_EQ(Raised("array_set", {a, -1, 1}), "array_set :: variable Index [-1] out of range [4]");
    EXPECT_EQ(Raised("array_set", {5, 0, 1}), "array_set :: argument 0 is not an array");
    EXPECT_EQ(Raised("array_set", {a, 0}), "array_set :: takes 3 arguments");
    EXPECT_EQ(Call("array_set_pre", {a, 0, 7}).Real(), 7);
    EXPECT_EQ(Call("array_set_post", {a, 0, 8}).Real(), 7);
    EXPECT_EQ(Num("array_get", {a, 0}), 8);
    EXPECT_EQ(Raised("array_set_post", {a, -2, 1}), "array_set_post :: variable Index [-2] out of range [4]");
    for (const std::string name : {"array_set_pre", "array_set_post"}) {
        EXPECT_EQ(Raised(name.c_str(), {5, 0, 1}), name + " :: argument 0 is not an array");
        EXPECT_EQ(Raised(name.c_str(), {a, 0}), name + " :: takes 3 arguments");
    }
}

TEST_F(ArrayBuiltins, TwoDimensionalAccessGrowsRowsAndNamesItsMessages)
{
    Val a = Arr({1});
    Call("array_set_2D", {a, 2, 1, "v"});
    EXPECT_EQ(Show(a), "[ 1,0,[ 0,\"v\" ] ]");
    EXPECT_EQ(Call("array_get_2D", {a, 2, 1}).Text(), "v");
    EXPECT_EQ(Call("array_set_2D_pre", {a, 2, 0, 5}).Real(), 5);
    EXPECT_EQ(Call("array_set_2D_post", {a, 2, 0, 6}).Real(), 5);
    EXPECT_EQ(Num("array_get_2D", {a, 2, 0}), 6);
    // Element 0 is made a row when written through.
    Call("array_set_2D", {a, 0, 0, 9});
    EXPECT_EQ(Show(a), "[ [ 9 ],0,[ 6,\"v\" ] ]");

    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* message;
    } errors[] = {
        {"array_get_2D", {a, 1}, "array_get_2D :: takes 3 arguments"},
        {"array_get_2D", {4, 0, 0}, "array_get_2D :: argument 0 is not an array"},
        {"array_get_2D", {a, 1, 0}, "array_get_2D :: first referenced entry is not an array"},
        {"array_get_2D", {a, 2, 9}, "array_get_2d :: variable Index [9] out of range [2]"},
        {"array_get_2D", {a, 7, 0}, "array_get_2d :: variable Index [7] out of range [3]"},
        {"array_set_2D", {a, 0, 0}, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D", {1, 0, 0, 0}, "array_set_2d :: argument 0 is not an array"},
        {"array_set_2D", {a, 0, -1, 0}, "array_set_2d :: variable Index [-1] out of range [1]"},
        {"array_set_2D_pre", {a, -3, 0, 0}, "array_set_2d_pre :: variable Index [-3] out of range [3]"},
        {"array_set_2D_post", {1, 0, 0, 0}, "array_set_2d_post :: argument 0 is not an array"},
    };
    for (const Case& c : errors)
        EXPECT_EQ(RaisedMessage([&] { CallArgs(c.name, c.args); }), c.message) << c.name;
}

TEST_F(ArrayBuiltins, CheckedHelpers)
{
    Val a = Arr({1, 2});
    Val r;
    EXPECT_EQ(Array_GetChecked(&r.v, &a.v, 1, false)->real, 2);
    EXPECT_EQ(RaisedMessage([&] { Array_GetChecked(&r.v, &a.v, 2, false); }), "array_get :: Index [2] out of range [2]");
    Val n(3);
    EXPECT_TRUE(Array_GetChecked(&r.v, &n.v, 0, false)->kind == KIND_UNDEFINED);
    Val x("x");
    Array_SetChecked(&a.v, 2, &x.v);
    EXPECT_EQ(Show(a), "[ 1,2,\"x\" ]");
    EXPECT_EQ(RaisedMessage([&] { Array_SetChecked(&n.v, 0, &x.v); }), "array_set :: argument 0 is not an array");
    EXPECT_EQ(RaisedMessage([&] { Array_SetChecked(&a.v, -1, &x.v); }),
              "array_set :: variable Index [-1] out of range [3]");
}

TEST_F(ArrayBuiltins, CreatingAndRestructuring)
{
    EXPECT_EQ(Str("array_create", {3}), "[ 0,0,0 ]");
    EXPECT_EQ(Str("array_create", {2, "s"}), "[ \"s\",\"s\" ]");
    EXPECT_EQ(Str("array_create", {-1}), "[  ]");
    EXPECT_EQ(Str("array_create"), "[  ]");

    struct Case {
        const char* name;
        std::vector<Val> extra;
        std::vector<Val> start;
        const char* after;
    } cases[] = {
        {"array_delete", {1, 2}, {1, 2, 3, 4, 5}, "[ 1,4,5 ]"},
        {"array_delete", {1, -2}, {1, 2, 3, 4, 5}, "[ 3,4,5 ]"},
        {"array_delete", {-1, 10}, {1, 2, 3, 4, 5}, "[ 1,2,3,4 ]"},
        {"array_insert", {-1, "x"}, {1, 2}, "[ 1,\"x\",2 ]"},
        {"array_insert", {5, "x"}, {1, 2}, "[ 1,2,0,0,0,\"x\" ]"},
        {"array_insert", {0, "a", "b"}, {1}, "[ \"a\",\"b\",1 ]"},
        {"array_insert", {-9, 0}, {1, 2}, "[ 0,1,2 ]"},
        {"array_resize", {5}, {1}, "[ 1,0,0,0,0 ]"},
        {"array_resize", {-3}, {1, "s"}, "[  ]"},
        {"array_push", {"a", "b"}, {1}, "[ 1,\"a\",\"b\" ]"},
        {"array_reverse_ext", {}, {1, 2, 3}, "[ 3,2,1 ]"},
        {"array_reverse_ext", {1, 2}, {1, 2, 3, 4}, "[ 1,3,2,4 ]"},
        {"array_sort", {Bool(true)}, {3, 1, 2}, "[ 1,2,3 ]"},
        {"array_sort", {Bool(false)}, {3, 1, 2}, "[ 3,2,1 ]"},
    };
    for (const Case& c : cases) {
        Val a = Arr({});
        for (size_t i = 0; i < c.start.size(); ++i)
            Array_SetOwnedValue(&a.v, &const_cast<Val&>(c.start[i]).v, nullptr, int(i));
        std::vector<Val> args{a};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CallArgs(c.name, args);
        EXPECT_EQ(Show(a), c.after) << c.name;
    }
    EXPECT_EQ(Raised("array_delete", {Arr({1}), 0}), "array_delete :: takes 3 arguments.");
    EXPECT_EQ(Num("array_reverse_ext", {Arr({1, 2, 3})}), 3);

    Val a = Arr({1, "two", 3});
    EXPECT_EQ(Num("array_pop", {a}), 3);
    EXPECT_EQ(Num("array_shift", {a}), 1);
    EXPECT_EQ(Show(a), "[ \"two\" ]");
    Val e = Arr({});
    EXPECT_TRUE(Call("array_pop", {e}).IsUndefined());
    EXPECT_TRUE(Call("array_shift", {e}).IsUndefined());
    EXPECT_TRUE(Call("array_first", {e}).IsUndefined());
    EXPECT_TRUE(Call("array_last", {e}).IsUndefined());
    EXPECT_EQ(Call("array_first", {Arr({"f", 2})}).Text(), "f");
    EXPECT_EQ(Num("array_last", {Arr({"f", 2})}), 2);
}

TEST_F(ArrayBuiltins, CopyConcatReverseAndShuffle)
{
    Val dest = Arr({1, 2, 3});
    Call("array_copy", {dest, 4, Arr({7, 8, 9}), 1, 2});
    EXPECT_EQ(Show(dest), "[ 1,2,3,0,8,9 ]");
    Call("array_copy", {dest, -1, Arr({5}), 0, 1});
    EXPECT_EQ(Show(dest), "[ 1,2,3,0,8,5 ]");
    Call("array_copy", {dest, 0, Arr({1, 2, 3, 4}), 3, -2}); // backward over the source
    EXPECT_EQ(Show(dest), "[ 4,3,3,0,8,5 ]");
    // Within one array an overlapping range copies whole.
    Val same = Arr({1, 2, 3, 4, 5});
    Call("array_copy", {same, 0, same, 1, 4});
    EXPECT_EQ(Show(same), "[ 2,3,4,5,5 ]");
    Call("array_copy", {same, 1, same, 0, 4});
    EXPECT_EQ(Show(same), "[ 2,2,3,4,5 ]");
    EXPECT_EQ(Raised("array_copy", {dest, 0, dest, 0}), "array_copy :: takes 5 arguments");

    EXPECT_EQ(Str("array_concat", {Arr({1}), Arr({}), Arr({"a", 2})}), "[ 1,\"a\",2 ]");
    EXPECT_EQ(Raised("array_concat", {Arr({1})}), "array_concat :: needs at least 2 arguments to operate on");
    EXPECT_EQ(Str("array_reverse", {Arr({1, 2, 3, 4}), 1, 2}), "[ 3,2 ]");
    EXPECT_EQ(Str("array_reverse", {Arr({1, 2, 3}), 10, -10}), "[ 1,2,3 ]");

    Val src = Arr({1, 2, 3, 4, 5, 6});
    Random_SetSeed(11);
    Val s1 = Call("array_shuffle", {src, 1, 4});
    Random_SetSeed(11);
    Val s2 = Call("array_shuffle", {src, 1, 4});
    EXPECT_EQ(Show(s1), Show(s2));
    EXPECT_EQ(Show(src), "[ 1,2,3,4,5,6 ]");
    std::vector<double> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(s1.v.arr->items[i].real);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<double>{2, 3, 4, 5}));
    Call("array_shuffle_ext", {src, 0, 2});
    const std::string shuffled = Show(src);
    EXPECT_TRUE(shuffled == "[ 1,2,3,4,5,6 ]" || shuffled == "[ 2,1,3,4,5,6 ]") << shuffled;
}

TEST_F(ArrayBuiltins, EqualitySearchAndSets)
{
    EXPECT_EQ(Num("array_equals", {Arr({1, Arr({2})}), Arr({1, Arr({2})})}), 1);
    EXPECT_EQ(Num("array_equals", {Arr({1}), Arr({1.000001})}), 1);
    EXPECT_EQ(Num("array_equals", {Arr({1}), Arr({1, 2})}), 0);
    EXPECT_EQ(Num("array_equals", {Arr({"a"}), Arr({"b"})}), 0);
    EXPECT_EQ(Raised("array_equals", {Arr({})}), "array_equals :: takes 2 arguments");
    Val cyclic = Arr({1});
    Array_SetOwnedValue(&cyclic.v, &cyclic.v, nullptr, 1);
    EXPECT_EQ(Num("array_equals", {cyclic, cyclic}), 1);

    Val a = Arr({1, "x", 3, "x"});
    EXPECT_EQ(Num("array_get_index", {a, "x"}), 1);
    EXPECT_EQ(Num("array_get_index", {a, "x", -1, -4}), 3);
    EXPECT_EQ(Num("array_get_index", {a, 9}), -1);
    EXPECT_EQ(Num("array_contains", {a, 3}), 1);
    EXPECT_EQ(Num("array_contains", {a, 3, 0, 2}), 0);

    EXPECT_EQ(Num("array_contains_ext", {Arr({1, 1}), Arr({1, 2}), Bool(true)}), 1);
    EXPECT_EQ(Num("array_contains_ext", {Arr({1, 3}), Arr({1, 2}), Bool(true)}), 0);
    EXPECT_EQ(Num("array_contains_ext", {Arr({5}), Arr({})}), 1);
    EXPECT_EQ(Num("array_contains_ext", {Arr({3, 2}), Arr({1, 2})}), 1);
    EXPECT_EQ(Num("array_contains_ext", {Arr({}), Arr({1}), Bool(true)}), 0);

    EXPECT_EQ(Str("array_unique", {Arr({1, "a", 1, 2, "a"})}), "[ 1,\"a\",2 ]");
    Val u = Arr({3, 1, 3, 2, 1});
    EXPECT_EQ(Num("array_unique_ext", {u}), 3);
    EXPECT_EQ(Show(u), "[ 3,1,2,2,1 ]");
    EXPECT_EQ(Str("array_union", {Arr({1, 2}), Arr({2, 3}), Arr({"x", 1})}), "[ 1,2,3,\"x\" ]");
    EXPECT_EQ(Str("array_intersection", {Arr({1, 1, 2}), Arr({1, 3})}), "[ 1 ]");
    EXPECT_EQ(Str("array_intersection", {Arr({1, 2, 3, 2}), Arr({2, 3}), Arr({3, 2, 2})}), "[ 2,3 ]");
    EXPECT_EQ(Str("array_intersection", {Arr({1, 2}), Arr({2}), Arr({1})}), "[  ]");
    EXPECT_EQ(Raised("array_union", {Arr({})}), "array_union :: needs at least 2 arguments to operate on");
    EXPECT_EQ(Raised("array_intersection", {Arr({})}),
              "array_intersection :: needs at least 2 arguments to operate on");
}

// Method routines for the higher-order built-ins: arguments (element, index) or (acc, element, index).
std::vector<double> g_calls;
void IsEven(RValue& r, TBObjectBase*, TBObjectBase*, int, RValue* args)
{
    g_calls.push_back(args[1].real);
    RValue_FromBool(&r, int(RValue_GetReal(&args[0])) % 2 == 0);
}
void Twice(RValue& r, TBObjectBase*, TBObjectBase*, int, RValue* args) { RValue_FromReal(&r, 2 * args[0].real); }
void Sum(RValue& r, TBObjectBase*, TBObjectBase*, int, RValue* args) { RValue_FromReal(&r, args[0].real + args[1].real); }
void IndexSquared(RValue& r, TBObjectBase*, TBObjectBase*, int argc, RValue* args)
{
    g_calls.push_back(args[0].real);
    RValue_FromReal(&r, args[0].real * args[0].real);
}
void Descending(RValue& r, TBObjectBase*, TBObjectBase*, int, RValue* args) { RValue_FromReal(&r, args[1].real - args[0].real); }
// Empties the array it is handed through a global, to show the walk stops.
RValue* g_shrink = nullptr;
void Shrinks(RValue& r, TBObjectBase*, TBObjectBase*, int, RValue*)
{
    g_shrink->arr->Resize(0);
    RValue_FromBool(&r, true);
}

TEST_F(ArrayBuiltins, HigherOrderBuiltinsWalkTheRange)
{
    Val even = MethodOf(IsEven);
    Val a = Arr({1, 2, 3, 4, 6});
    g_calls.clear();
    EXPECT_EQ(Num("array_find_index", {a, even}), 1);
    EXPECT_EQ(g_calls, (std::vector<double>{0, 1}));
    EXPECT_EQ(Num("array_find_index", {a, even, -1, -3}), 4);
    EXPECT_EQ(Num("array_any", {a, even}), 1);
    EXPECT_EQ(Num("array_all", {a, even}), 0);
    EXPECT_EQ(Num("array_all", {a, even, 3}), 1);
    EXPECT_EQ(Num("array_all", {Arr({}), even}), 1);
    EXPECT_EQ(Num("array_any", {Arr({}), even}), 0);
    EXPECT_EQ(Str("array_filter", {a, even}), "[ 2,4,6 ]");
    EXPECT_EQ(Str("array_filter", {a, even, -1, -5}), "[ 6,4,2 ]");
    EXPECT_EQ(Str("array_copy_while", {Arr({2, 4, 5, 6}), even}), "[ 2,4 ]");
    EXPECT_EQ(Str("array_map", {a, MethodOf(Twice), 1, 2}), "[ 4,6 ]");
    g_calls.clear();
    Call("array_foreach", {a, even, 10, -2});
    EXPECT_EQ(g_calls, (std::vector<double>{4}));

    Val f = Arr({1, 2, 3, 4, 6});
    EXPECT_EQ(Num("array_filter_ext", {f, even}), 3);
    EXPECT_EQ(Show(f), "[ 2,4,6,4,6 ]");
    Val m = Arr({1, 2, 3});
    EXPECT_EQ(Num("array_map_ext", {m, MethodOf(Twice), 1}), 2);
    EXPECT_EQ(Show(m), "[ 1,4,6 ]");

    g_calls.clear();
    EXPECT_EQ(Str("array_create_ext", {3, MethodOf(IndexSquared)}), "[ 0,1,4 ]");
    EXPECT_EQ(g_calls, (std::vector<double>{2, 1, 0}));

    Val sum = MethodOf(Sum);
    EXPECT_EQ(Num("array_reduce", {Arr({1, 2, 3}), sum}), 6);
    EXPECT_EQ(Num("array_reduce", {Arr({}), sum, 7}), 7);
    EXPECT_EQ(Num("array_reduce", {Arr({1, 2, 3}), sum, 10, 1}), 15);
    EXPECT_EQ(Raised("array_reduce", {Arr({}), sum}), "array_reduce :: called with both empty array and no initial value");

    Val s = Arr({1, 5, 3});
    Call("array_sort", {s, MethodOf(Descending)});
    EXPECT_EQ(Show(s), "[ 5,3,1 ]");

    // A method that empties the array ends the walk.
    Val shrinking = Arr({1, 2, 3});
    g_shrink = &shrinking.v;
    EXPECT_EQ(Str("array_filter", {shrinking, MethodOf(Shrinks)}), "[  ]");
    Val sorted = Arr({3, 2, 1});
    g_shrink = &sorted.v;
    Call("array_sort", {sorted, MethodOf(Shrinks)});
    EXPECT_EQ(Show(sorted), "[  ]");
}

TEST_F(ArrayBuiltins, ImmutableArraysRefuseInPlaceChanges)
{
    Val a = Arr({1, 2});
    a.v.arr->flags |= kArrayImmutable;
    EXPECT_EQ(Raised("array_push", {a, 3}), "array_push :: argument 0 cannot be an immutable array");
    EXPECT_EQ(Raised("array_sort", {a, Bool(true)}), "array_sort :: argument 0 cannot be an immutable array");
    EXPECT_EQ(Show(a), "[ 1,2 ]");
    EXPECT_EQ(Str("array_reverse", {a}), "[ 2,1 ]");
}

} // namespace mathtest::array_builtins_test
