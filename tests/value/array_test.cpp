#include "value_support.h"

#include <climits>
#include <deque>
#include <functional>

namespace {

// Sets the current array owner for a scope.
class OwnerScope {
public:
    explicit OwnerScope(uintptr_t token) : saved_(g_CurrentArrayOwner) { g_CurrentArrayOwner = reinterpret_cast<void*>(token); }
    ~OwnerScope() { g_CurrentArrayOwner = saved_; }

private:
    void* saved_;
};

class ArrayTest : public ::testing::Test {
protected:
    ~ArrayTest() override
    {
        for (RValue& v : values_) {
            jar_.Keep(v);
            RValue_Reset(&v);
        }
        g_ArrayCopyOnWrite = true;
        g_ArrayOutOfRange = {false, 0, 0};
    }

    // A value (freed at the end) holding a new array of numbers, under the current owner.
    RValue* MakeArray(std::initializer_list<double> items)
    {
        RValue* v = Value();
        int i = 0;
        for (double d : items) {
            RValue n = Number(d);
            RValue_WriteIndexed(v, &n, nullptr, i++);
        }
        jar_.Keep(*v);
        return v;
    }

    RValue* Value()
    {
        values_.emplace_back();
        RValue_Set(&values_.back(), KIND_UNDEFINED, 0);
        return &values_.back();
    }

    ReporterState reporter_;
    ArrayJar jar_;
    std::deque<RValue> values_;
};

double At(const RValue* v, int i) { return v->arr->items[i].real; }

} // namespace

TEST_F(ArrayTest, GrowthFillsWithZero)
{
    RValue* v = Value();
    RValue five = Number(5);
    RValue_WriteIndexed(v, &five, nullptr, 5);
    jar_.Keep(*v);
    ASSERT_EQ(RValue_Kind(v), KIND_ARRAY);
    ASSERT_EQ(v->arr->length, 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v->arr->items[i].kind, KIND_NUMBER);
        EXPECT_EQ(At(v, i), 0.0);
    }
    EXPECT_EQ(At(v, 5), 5.0);

    RValue* w = Value();
    RValue* item = RValue_MakeArrayOwned(w, 3);
    jar_.Keep(*w);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(w->arr->length, 4);
    EXPECT_EQ(item, &w->arr->items[3]);
    EXPECT_EQ(RValue_MakeArrayOwned(w, -1), nullptr);
}

// a = [1, 2]; b = a; b[0] = 9 under the same owner, another owner, or with copy-on-write off.
TEST_F(ArrayTest, CopyOnWrite)
{
    struct Case {
        const char* name;
        bool copyOnWrite;
        uintptr_t writer;
        bool copied;
    };
    const Case cases[] = {
        {"same owner", true, 1, false},
        {"other owner", true, 2, true},
        {"switched off", false, 2, false},
    };
    using Write = void (*)(RValue*, RValue*);
    const Write writes[] = {
        [](RValue* b, RValue* x) { RValue_WriteIndexed(b, x, nullptr, 0); },
        [](RValue* b, RValue* x) { RValue_Assign(RValue_MakeArrayOwned(b, 0), x); },
    };
    for (const Case& c : cases) {
        for (Write write : writes) {
            RValue* a;
            {
                OwnerScope owner(1);
                a = MakeArray({1, 2});
            }
            RValue* b = Value();
            RValue_CopyInit(b, a);
            ASSERT_EQ(a->arr->count, 2);
            g_ArrayCopyOnWrite = c.copyOnWrite;
            RValue nine = Number(9);
            {
                OwnerScope owner(c.writer);
                write(b, &nine);
            }
            jar_.Keep(*b);
            EXPECT_EQ(b->arr != a->arr, c.copied) << c.name;
            EXPECT_EQ(At(b, 0), 9.0) << c.name;
            EXPECT_EQ(At(b, 1), 2.0) << c.name;
            EXPECT_EQ(At(a, 0), c.copied ? 1.0 : 9.0) << c.name;
            if (c.copied) {
                EXPECT_EQ(a->arr->count, 1) << c.name;
                EXPECT_EQ(b->arr->count, 1) << c.name;
                EXPECT_EQ(b->arr->owner, reinterpret_cast<void*>(c.writer)) << c.name;
            }
        }
    }
}

TEST_F(ArrayTest, OnlyHolderIsWrittenInPlaceByAnyOwner)
{
    RValue* a;
    {
        OwnerScope owner(1);
        a = MakeArray({1});
    }
    RefDynamicArrayOfRValue* array = a->arr;
    OwnerScope owner(2);
    RValue seven = Number(7);
    RValue_WriteIndexed(a, &seven, nullptr, 0);
    EXPECT_EQ(a->arr, array);
    EXPECT_EQ(At(a, 0), 7.0);
}

TEST_F(ArrayTest, WritingAnItemOfTheSameArray)
{
    RValue* a = MakeArray({});
    RValue text = String("first");
    RValue_WriteIndexed(a, &text, nullptr, 0);
    RValue_Reset(&text);

    RValue_WriteIndexed(a, &a->arr->items[0], nullptr, 0); // onto itself: nothing changes
    EXPECT_EQ(a->arr->items[0].str->count, 1);
    EXPECT_STREQ(RValue_StringText(&a->arr->items[0]), "first");

    RValue_WriteIndexed(a, &a->arr->items[0], nullptr, 10); // the storage moves under the value
    ASSERT_EQ(a->arr->length, 11);
    EXPECT_STREQ(RValue_StringText(&a->arr->items[10]), "first");
    EXPECT_EQ(a->arr->items[0].str, a->arr->items[10].str);
    EXPECT_EQ(a->arr->items[0].str->count, 2);
}

TEST_F(ArrayTest, WholeSlotWrites)
{
    RValue* a = MakeArray({1, 2});
    RValue* b = MakeArray({3});
    RefDynamicArrayOfRValue* second = b->arr;
    RValue_WriteIndexed(a, b, nullptr, INT_MIN);
    EXPECT_EQ(a->arr, second);
    EXPECT_EQ(second->count, 2);
    RValue_WriteIndexed(a, a, nullptr, INT_MIN);
    EXPECT_EQ(a->arr, second);
    EXPECT_EQ(second->count, 2);

    RValue* n = Value();
    RValue four = Number(4);
    RValue_WriteIndexed(n, &four, nullptr, INT_MIN); // no array, no index: a plain store
    EXPECT_EQ(n->kind, KIND_NUMBER);
    EXPECT_EQ(n->real, 4.0);
}

TEST_F(ArrayTest, OutOfRangeSetsThePendingRecord)
{
    RValue* a = MakeArray({1, 2, 3});
    RValue* result = Value();
    for (int index : {-1, 3, 100}) {
        g_ArrayOutOfRange = {false, 0, 0};
        RValue_FromReal(result, 55);
        EXPECT_FALSE(RValue_ReadIndexed(result, a, nullptr, index, false, false)) << index;
        EXPECT_TRUE(g_ArrayOutOfRange.pending);
        EXPECT_EQ(g_ArrayOutOfRange.index, index);
        EXPECT_EQ(g_ArrayOutOfRange.length, 3);
        EXPECT_EQ(result->kind, KIND_NUMBER);
        EXPECT_EQ(result->real, 0.0);
    }
    g_ArrayOutOfRange = {false, 0, 0};
    RValue x = Number(1);
    RValue_WriteIndexed(a, &x, nullptr, -2);
    EXPECT_TRUE(g_ArrayOutOfRange.pending);
    EXPECT_EQ(g_ArrayOutOfRange.index, -2);
    EXPECT_EQ(a->arr->length, 3);
}

TEST_F(ArrayTest, ReadsCopyTheItemAndClearTheLastIndexedArray)
{
    RValue* a = MakeArray({});
    RValue text = String("item");
    RValue_WriteIndexed(a, &text, nullptr, 1);
    RValue* result = Value();
    g_LastIndexedArray = a->arr;
    ASSERT_TRUE(RValue_ReadIndexed(result, a, nullptr, 1, false, false));
    EXPECT_STREQ(RValue_StringText(result), "item");
    EXPECT_EQ(text.str->count, 3);
    EXPECT_EQ(g_LastIndexedArray, nullptr);
    RValue_Reset(&text);

    ASSERT_TRUE(RValue_ReadIndexed(result, a, nullptr, INT_MIN, false, false)); // the whole array
    EXPECT_EQ(result->arr, a->arr);
    EXPECT_EQ(a->arr->count, 2);
}

// Two-dimensional access: write mode hands out the item, made into an array.
TEST_F(ArrayTest, WriteModeMakesNestedArrays)
{
    RValue* grid = Value();
    RValue* cell = Value();
    ASSERT_TRUE(RValue_ReadIndexed(cell, grid, nullptr, 2, true, true));
    jar_.Keep(*grid);
    ASSERT_EQ(RValue_Kind(grid), KIND_ARRAY);
    EXPECT_EQ(grid->arr->length, 3);
    ASSERT_EQ(cell->kind, KIND_PTR);
    RValue* inner = static_cast<RValue*>(cell->ptr);
    EXPECT_EQ(inner, &grid->arr->items[2]);
    EXPECT_EQ(g_LastIndexedArray, grid->arr);
    ASSERT_EQ(RValue_Kind(inner), KIND_ARRAY);
    jar_.Keep(*inner);

    RValue x = Number(8);
    RValue_WriteIndexed(inner, &x, nullptr, 1);
    EXPECT_EQ(At(&grid->arr->items[2], 1), 8.0);
}

TEST_F(ArrayTest, WriteModeCopiesUnderAnotherOwnerWhateverTheCount)
{
    RValue* a;
    {
        OwnerScope owner(1);
        a = MakeArray({1, 2});
    }
    RefDynamicArrayOfRValue* original = a->arr;
    OwnerScope owner(2);
    RValue* cell = Value();
    ASSERT_TRUE(RValue_ReadIndexed(cell, a, nullptr, 0, true, true));
    jar_.Keep(*a);
    EXPECT_NE(a->arr, original);
    EXPECT_EQ(a->arr->owner, reinterpret_cast<void*>(2));
    EXPECT_EQ(original->count, 0);
}

TEST_F(ArrayTest, CopyForOwnerTakesARange)
{
    RValue* a = MakeArray({1, 2, 3, 4});
    ++a->arr->count; // the reference the copy consumes
    RefDynamicArrayOfRValue* part = jar_.Keep(RefArray_CopyForOwner(a->arr, reinterpret_cast<void*>(5), 1, 2));
    EXPECT_EQ(part->count, 1);
    EXPECT_EQ(part->owner, reinterpret_cast<void*>(5));
    ASSERT_EQ(part->length, 2);
    EXPECT_EQ(part->items[0].real, 2.0);
    EXPECT_EQ(part->items[1].real, 3.0);
    EXPECT_EQ(a->arr->count, 1);
    ++a->arr->count;
    RefDynamicArrayOfRValue* rest = jar_.Keep(RefArray_CopyForOwner(a->arr, nullptr, 3, INT32_MAX));
    ASSERT_EQ(rest->length, 1);
    EXPECT_EQ(rest->items[0].real, 4.0);
    EXPECT_EQ(RefArray_CopyForOwner(nullptr, nullptr, 0, 1), nullptr);
}

TEST_F(ArrayTest, Errors)
{
    RValue* a = MakeArray({1, 2});
    RValue* n = Value();
    RValue_FromReal(n, 1);
    RValue unset;
    RValue_InitUnset(&unset);
    RValue x = Number(3);

    struct Case {
        const char* expected;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"index out of bounds request 5 maximum size is 2", [&] { RValue_ArrayElement(a, 5); }},
        {"index out of bounds request -1 maximum size is 2", [&] { RValue_ArrayElement(a, -1); }},
        {"trying to index variable that is not an array", [&] { RValue_ArrayElement(n, 0); }},
        {"trying to index a variable which is not an array",
         [&] {
             RValue r;
             RValue_Set(&r, KIND_UNDEFINED, 0);
             RValue_ReadIndexed(&r, n, nullptr, 0, false, false);
         }},
        {"ARRAY argument is unset", [&] { RValue_ArrayElementPtr(&unset, 0); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedMessage(c.call), c.expected);

    EXPECT_EQ(RValue_ArrayElement(a, 1), &a->arr->items[1]);
    EXPECT_EQ(RValue_ArrayElementPtr(a, 1), &a->arr->items[1]);
    EXPECT_EQ(RValue_ArrayElementPtr(a, 2), nullptr);
    EXPECT_EQ(RValue_ArrayElementPtr(n, 0), nullptr);

    // Immutable arrays refuse writes; with errors suppressed the write goes through.
    a->arr->flags |= kArrayImmutable;
    EXPECT_EQ(RaisedMessage([&] { RValue_WriteIndexed(a, &x, nullptr, 0); }), "Unable to write to immutable array");
    EXPECT_EQ(RaisedMessage([&] { RValue_MakeArrayOwned(a, 0); }), "Unable to write to immutable array");
    EXPECT_EQ(At(a, 0), 1.0);
    g_ErrorSuppress = true;
    RValue_WriteIndexed(a, &x, nullptr, 0);
    EXPECT_EQ(At(a, 0), 3.0);
    EXPECT_TRUE(g_ErrorSeen);
}

TEST_F(ArrayTest, ElementRefPushesTheContext)
{
    RValue* a = MakeArray({1});
    TBObjectBase* before = GCContext_Top();
    RValue* item = RValue_ArrayElementRef(a, 0);
    EXPECT_EQ(item, &a->arr->items[0]);
    GCContext_PopOne();
    EXPECT_EQ(GCContext_Top(), before);
}

TEST_F(ArrayTest, SetOwnedValueGrowsWithoutCopying)
{
    RValue* a;
    {
        OwnerScope owner(1);
        a = MakeArray({1});
    }
    RValue* b = Value();
    RValue_CopyInit(b, a);
    OwnerScope owner(2);
    RValue x = Number(6);
    Array_SetOwnedValue(a, &x, nullptr, 2);
    EXPECT_EQ(b->arr, a->arr);
    ASSERT_EQ(a->arr->length, 3);
    EXPECT_EQ(At(b, 2), 6.0);
}
