// The collector thread. These tests also run in the ThreadSanitizer tree.
#include "object_support.h"

#include "value/array.h"
#include "value/memory.h"

#include <pthread.h>

#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

pthread_t g_MainThread;
int g_Deletions = 0;
bool g_DeletedOffMain = false;

// An owned object whose deletion records the thread it happened on.
struct Owned : IOwnedPointer {
    ~Owned() override
    {
        ++g_Deletions;
        if (!pthread_equal(pthread_self(), g_MainThread))
            g_DeletedOffMain = true;
    }
};

class GCThreadTest : public CollectorTest {
protected:
    GCThreadTest()
    {
        g_MainThread = pthread_self();
        GC_SetGameSpeed(1000); // a short loop period keeps the waits short
    }
    ~GCThreadTest() override { GC_SetGameSpeed(60); }

    // The option on with a running thread, on without one (the hand-off's
    // work is then done at once), or off (the sweep frees directly).
    enum Mode { kThreadRunning, kThreadAbsent, kThreadOff };
    static void UseThread(Mode mode)
    {
        g_GCThreadOption = mode != kThreadOff;
        if (mode == kThreadRunning)
            GC_StartThread();
        else
            GC_StopThread();
    }

    // Builds a seeded random graph of structs (with string, array and owned
    // members), roots some, collects completely and answers which live.
    std::set<int> Survivors(Mode mode, std::set<int>* expected)
    {
        UseThread(mode);
        constexpr int kCount = 400;
        std::mt19937 random(1234);
        std::vector<TBObjectBase*> objects;
        std::vector<std::vector<int>> edges(kCount);
        std::vector<CWeakRef*> watches;
        for (int i = 0; i < kCount; ++i) {
            TBObjectBase* o = NewStruct();
            o->AddString("name", "object", 7);
            RValue* owned = TBObjectBase_GetOwnRef(o, Id("owned"));
            RValue_Set(owned, KIND_PTR, 0);
            owned->ptr = static_cast<IOwnedPointer*>(new Owned());
            owned->flags = RVALUE_FLAG_OWNED;
            objects.push_back(o);
            watches.push_back(Watch(o));
        }
        for (int i = 0; i < kCount; ++i) {
            for (int k = 0; k < 2; ++k) {
                int to = static_cast<int>(random() % kCount);
                edges[i].push_back(to);
                objects[i]->AddObject(("e" + std::to_string(k)).c_str(), objects[to], 7);
            }
            // An array member holding the third neighbour.
            int to = static_cast<int>(random() % kCount);
            edges[i].push_back(to);
            GCContextScope scope(objects[i]);
            RValue* list = TBObjectBase_GetOwnRef(objects[i], Id("list"));
            RValue_Set(list, KIND_UNDEFINED, 0);
            RValue target;
            RValue_FromCachedObject(&target, objects[to]);
            RValue_WriteIndexed(list, &target, nullptr, 0);
        }
        std::vector<int> stack;
        for (int i = 0; i < kCount; i += 37) {
            Hold(("root" + std::to_string(i)).c_str(), objects[i]);
            stack.push_back(i);
        }
        expected->clear();
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            if (expected->insert(i).second)
                for (int to : edges[i])
                    stack.push_back(to);
        }
        GC_Step(4);
        GC_WaitForThread();
        std::set<int> alive;
        for (int i = 0; i < kCount; ++i)
            if (Alive(watches[i]))
                alive.insert(i);
        return alive;
    }
};

} // namespace

TEST_F(GCThreadTest, TheSameObjectsSurviveWithTheThreadOnAndOff)
{
    g_DeletedOffMain = false;
    std::set<int> first;
    for (Mode mode : {kThreadOff, kThreadRunning, kThreadAbsent}) {
        if (mode != kThreadOff) {
            GC_DestroyAll();
            GC_SetNewObjectGeneration(4);
            GC_CreateGlobalObject(0);
            GC_SetNewObjectGeneration(0);
            holder_ = nullptr;
        }
        g_Deletions = 0;
        std::set<int> expected;
        std::set<int> alive = Survivors(mode, &expected);
        EXPECT_EQ(alive, expected) << mode;
        EXPECT_LT(expected.size(), 400u);
        EXPECT_EQ(g_Deletions, 400 - static_cast<int>(expected.size())) << mode;
        if (mode == kThreadOff)
            first = alive;
        EXPECT_EQ(alive, first) << mode;
    }
    EXPECT_FALSE(g_DeletedOffMain) << "owned objects are deleted on the main thread";
}

TEST_F(GCThreadTest, StringsOfFreedStructsWaitForTheMainThread)
{
    for (Mode mode : {kThreadRunning, kThreadAbsent}) {
        UseThread(mode);
        RValue text = String("shared");
        TBObjectBase* o = NewStruct();
        o->AddValue("text", &text, 7);
        ASSERT_EQ(text.str->count, 2);
        GC_Step(0);
        while (GC_ThreadWorkPending())
            std::this_thread::yield();
        EXPECT_EQ(text.str->count, 2) << "released only by the main thread's release list";
        GC_RunReleaseList();
        EXPECT_EQ(text.str->count, 1);
        RValue_Reset(&text);
    }
    // A collection that frees nothing hands nothing over.
    UseThread(kThreadAbsent);
    GC_Step(0);
    EXPECT_FALSE(GC_ThreadWorkPending());
    EXPECT_EQ(GC_CollectionTime(), 0);
}

TEST_F(GCThreadTest, FramesRunWhileTheThreadFrees)
{
    UseThread(kThreadRunning);
    GC_SetTimeBudget(50);
    TBObjectBase* keep = NewStruct();
    Hold("keep", keep);
    CWeakRef* keepWatch = Watch(keep);
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < 100; ++i) {
            TBObjectBase* o = NewStruct();
            o->AddString("s", "frame data", 7);
            o->AddReal("n", i, 7);
            o->AddObject("link", keep, 7);
            if (i % 10 == 0)
                keep->AddObject("latest", o, 7);
        }
        GC_Step(-1);
    }
    GC_CollectNow();
    EXPECT_TRUE(Alive(keepWatch));
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_GT(stats.frame, 0);
}

// A struct freed by a collection gives up each kind of member it holds in
// its own cells (strings, arrays and owned pointers released, on the main
// thread), and the next struct made reuses it with members that start
// afresh in those cells: no kind or attribute flag of the old ones is left.
TEST_F(GCThreadTest, AFreedStructIsReusedWithNothingOfItsMembersLeft)
{
    for (Mode mode : {kThreadOff, kThreadRunning}) {
        UseThread(mode);
        g_DeletedOffMain = false;
        g_Deletions = 0;
        RValue text = String("member");
        RValue list;
        RValue_Set(&list, KIND_UNDEFINED, 0);
        RValue one = Number(1);
        RValue_WriteIndexed(&list, &one, nullptr, 0);
        Hold("list", RefArray_Object(list.arr)); // the array outlives the struct

        TBObjectBase* o = NewStruct();
        o->AddReal("n", 5, 7);
        o->AddValue("s", &text, 7);
        o->AddValue("a", &list, 7);
        RValue* owned = TBObjectBase_GetOwnRef(o, Id("p"));
        RValue_Set(owned, KIND_PTR, 0);
        owned->ptr = static_cast<IOwnedPointer*>(new Owned());
        owned->flags = RVALUE_FLAG_OWNED;
        ASSERT_EQ(o->inlineCellsUsed, 0xFu) << "every member in the struct's own cells";
        int32_t arrayCount = list.arr->count;

        GC_Step(0);
        GC_WaitForThread();
        EXPECT_EQ(text.str->count, 1) << mode;
        EXPECT_EQ(list.arr->count, arrayCount - 1) << mode;
        EXPECT_EQ(g_Deletions, 1) << mode;
        EXPECT_FALSE(g_DeletedOffMain);

        TBObjectBase* reused = NewStruct();
        ASSERT_EQ(reused, o) << mode;
        int i = 0;
        for (const char* name : {"w", "x", "y", "z"}) {
            RValue* cell = TBObjectBase_GetOwnRef(reused, Id(name));
            EXPECT_EQ(cell, &reused->inlineMembers->cells[i++]) << mode << name;
            EXPECT_EQ(RValue_Kind(cell), kMemberKindUnset) << mode << name;
            EXPECT_EQ(cell->flags, 0u) << mode << name;
        }
        Drop("list");
        RValue_Reset(&list);
        RValue_Reset(&text);
    }
}

// A string in a struct's own cell moves to a cell of the pool when the
// thread frees the struct, and the main thread releases it there. Freed
// again and again, the structs leave the cells as they found them: the
// moved cell goes back to the pool, not onto the free list beside it.
TEST_F(GCThreadTest, ValuesMovedOutOfFreedStructsLeaveNoCellsBehind)
{
    UseThread(kThreadRunning);
    RValue text = String("member");
    const auto freeOne = [&text] {
        TBObjectBase* o = NewStruct();
        o->AddValue("s", &text, 7);
        ASSERT_EQ(o->inlineCellsUsed, 1u) << "the string sits in the struct's own cell";
        GC_Step(0);
        GC_WaitForThread();
        ASSERT_EQ(text.str->count, 1);
    };
    const auto cells = [] {
        return std::to_string(g_ValueCellPool.UsedCount()) + " used, " +
               std::to_string(ValueCell_FreeBytes() - g_ValueCellPool.FreeBytes()) + " bytes on the free list";
    };
    for (int i = 0; i < 10; ++i)
        freeOne();
    const std::string settled = cells();
    for (int i = 0; i < 200; ++i)
        freeOne();
    EXPECT_EQ(cells(), settled);
    RValue_Reset(&text);
}

TEST(GCThreadSleep, EstimateApproachesTheDeadline)
{
    GCThreadSleep sleep;
    EXPECT_EQ(sleep.Next(10000), 0); // the first iteration sleeps nothing
    EXPECT_EQ(sleep.Next(10000), 200); // grows by 2% of what is left
    EXPECT_EQ(sleep.Next(10000), 396);
    EXPECT_EQ(sleep.Next(100), 70); // never above 0.7 of a shorter time left
    EXPECT_EQ(sleep.Next(-50), 0);  // past the deadline
}
