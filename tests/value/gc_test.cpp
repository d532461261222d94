#include "object_support.h"
#include "field_at.h"

#include "platform/timer.h"
#include "value/gc_clock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_Disposed = 0;
void CountDispose(RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*)
{
    ++g_Disposed;
    RValue_Set(&result, KIND_UNDEFINED, 0);
}

class GCTest : public CollectorTest {
protected:
    // A chain of structs linked by "next", the first returned.
    TBObjectBase* Chain(int length)
    {
        TBObjectBase* head = nullptr;
        for (int i = 0; i < length; ++i) {
            TBObjectBase* o = NewStruct();
            if (head != nullptr)
                o->AddObject("next", head, 7);
            o->AddString("label", "chained", 7);
            head = o;
        }
        return head;
    }
    // A cycle of structs (each refers to the next, the last to the first).
    TBObjectBase* Cycle(int length)
    {
        std::vector<TBObjectBase*> objects;
        for (int i = 0; i < length; ++i)
            objects.push_back(NewStruct());
        for (int i = 0; i < length; ++i)
            objects[i]->AddObject("next", objects[(i + 1) % length], 7);
        return objects[0];
    }
};

} // namespace

TEST_F(GCTest, UnreachableCyclesAreFreedOverSeveralFramesWithATinyBudget)
{
    GC_SetTimeBudget(0);
    TBObjectBase* chain = Chain(3000);
    Hold("chain", chain);
    CWeakRef* chainWatch = Watch(chain);
    std::vector<CWeakRef*> cycles;
    for (int i = 0; i < 50; ++i)
        cycles.push_back(Watch(Cycle(1 + i % 7)));
    RefDynamicArrayOfRValue* array = RefArray_Create(); // arrays are objects of the collector too
    CWeakRef* arrayWatch = Watch(array);

    int steps = FinishPass();
    EXPECT_GT(steps, 1) << "marking should need several frames";
    EXPECT_TRUE(Alive(chainWatch));
    for (CWeakRef* w : cycles)
        EXPECT_FALSE(Alive(w));
    EXPECT_FALSE(Alive(arrayWatch));

    // Dropped, the chain goes too.
    Drop("chain");
    for (int i = 0; i < 3 && Alive(chainWatch); ++i)
        FinishPass();
    EXPECT_FALSE(Alive(chainWatch));
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_TRUE(stats.valid);
    EXPECT_GT(stats.frame, 1);
}

// The mark loop times its deadline by the processor's stamp counter, at a
// rate measured against the platform counter over step starts some time
// apart: once measured, it keeps the platform counter's time, and a pass
// pauses at a budget of 0 and runs to its end within a long one.
TEST_F(GCTest, TheMarkLoopsClockKeepsThePlatformCountersTime)
{
    GC_Step(0);
    for (int i = 0; i < 200 && GC_MarkClockMicros() < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        GC_Step(0);
    }
    ASSERT_GE(GC_MarkClockMicros(), 0) << "the rate is measured";
    const int64_t stamp0 = GC_MarkClockMicros();
    const int64_t platform0 = Platform_CounterRead() / 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int64_t stamp1 = GC_MarkClockMicros();
    const int64_t platform1 = Platform_CounterRead() / 1000;
    EXPECT_NEAR(static_cast<double>(stamp1 - stamp0), static_cast<double>(platform1 - platform0),
                static_cast<double>(platform1 - platform0) / 20);

    Hold("chain", Chain(3000));
    GC_SetTimeBudget(0);
    EXPECT_GT(FinishPass(), 1) << "the clock passes a deadline at the step's start";
    GC_SetTimeBudget(10000000);
    EXPECT_EQ(FinishPass(), 1) << "and not one ten seconds away";
}

TEST_F(GCTest, OldObjectsKeepYoungOnesAliveThroughTheBarrier)
{
    GC_SetNewObjectGeneration(2);
    TBObjectBase* old = NewStruct();
    GC_SetNewObjectGeneration(0);
    Hold("old", old); // the holder is young: the old object is reached from it
    TBObjectBase* young = NewStruct();
    CWeakRef* youngWatch = Watch(young);
    old->AddObject("young", young, 7);
    Drop("old"); // the old object is unreachable now, but nothing collects generation 2 yet

    GC_Step(0);
    EXPECT_TRUE(Alive(youngWatch)) << "in generation 0's remembered set";
    GC_Step(1);
    EXPECT_TRUE(Alive(youngWatch)) << "the old object is a root of generation 1";

    // Without the barrier the same store leaves the young object to die.
    TBObjectBase* unseen = NewStruct();
    CWeakRef* unseenWatch = Watch(unseen);
    RValue* cell = TBObjectBase_GetOwnRef(old, Id("unseen"));
    RValue_FromCachedObject(cell, unseen);
    GC_Step(0);
    EXPECT_FALSE(Alive(unseenWatch));
    RValue_Set(cell, KIND_UNDEFINED, 0);

    // A full collection frees the old object and with it the young one.
    GC_Step(4);
    EXPECT_FALSE(Alive(youngWatch));
}

TEST_F(GCTest, AStoreIntoAMarkedObjectDuringAPassKeepsTheStoredObject)
{
    GC_SetTimeBudget(0);
    // Entries freed by their owner lie inside the coming pass's window.
    std::vector<TBObjectBase*> spacers;
    for (int i = 0; i < 10; ++i)
        spacers.push_back(NewStruct());
    TBObjectBase* root = NewStruct();
    Hold("root", root);
    root->AddObject("chain", Chain(4000), 7);
    TBObjectBase* late = NewStruct(); // unreachable when the pass starts
    CWeakRef* lateWatch = Watch(late);
    TBObjectBase* garbage = NewStruct();
    CWeakRef* garbageWatch = Watch(garbage);
    for (TBObjectBase* o : spacers)
        TBObjectBase_Free(o, false);

    GC_Step(-1);
    ASSERT_TRUE(GC_PassInProgress());
    root->AddObject("late", late, 7); // root was marked first
    // An object made during the pass lies outside the pass's window.
    TBObjectBase* fresh = NewStruct();
    CWeakRef* freshWatch = Watch(fresh);
    while (GC_PassInProgress())
        GC_Step(-1);
    EXPECT_TRUE(Alive(lateWatch));
    EXPECT_FALSE(Alive(garbageWatch));
    EXPECT_TRUE(Alive(freshWatch)) << "not swept by the pass it was made in";
    FinishPass();
    FinishPass();
    EXPECT_FALSE(Alive(freshWatch));
}

// Most barriers end in the inline test, which must answer only where the
// full barrier does nothing: a table of stores, with a pass under way and
// not, of containers and objects young and old, marked and not, inside the
// pass's window (at its ends too), outside it and made during the pass. Each
// store is made in a fresh world through the inline barrier and through the
// full one; the objects' queued and remembered flags, then the statistics
// and survivors of the pass and of later collections of each generation, agree.
TEST_F(GCTest, TheBarriersInlineTestMatchesTheFullBarrier)
{
    enum Who { kFirst, kHolder, kGen1, kOldInside, kGen2, kLast, kFresh, kOldFresh, kOld, kCount };
    const char* const names[kCount] = {"first in the window", "marked holder", "generation 1 inside",
                                       "generation 4 inside", "generation 2 inside", "last in the window",
                                       "made during the pass", "generation 4 made during the pass",
                                       "generation 4 below the window"};
    auto run = [&](bool pass, int container, int object, bool full) {
        GC_DestroyAll();
        GC_SetNewObjectGeneration(4);
        GC_CreateGlobalObject(0);
        GC_SetNewObjectGeneration(0);
        holder_ = nullptr;
        GC_SetTimeBudget(0);
        TBObjectBase* who[kCount] = {};
        auto make = [](int generation) {
            GC_SetNewObjectGeneration(generation);
            TBObjectBase* o = NewStruct();
            GC_SetNewObjectGeneration(0);
            return o;
        };
        who[kOld] = make(4);
        who[kFirst] = make(0);
        Hold("chain", Chain(4000)); // keeps the pass under way
        who[kHolder] = Holder();
        who[kGen1] = make(1);
        who[kOldInside] = make(4);
        who[kGen2] = make(2);
        std::vector<CWeakRef*> watches;
        for (int k = 0; k < kFresh; ++k)
            if (k != kHolder)
                watches.push_back(Watch(who[k]));
        who[kLast] = make(0);
        if (pass) {
            GC_Step(-1);
            EXPECT_TRUE(GC_PassInProgress());
            EXPECT_EQ(who[kHolder]->lastPassMarked, GC_PassNumber());
            EXPECT_EQ(who[kFirst]->tableIndex, g_GCWindowLow);
            EXPECT_EQ(who[kLast]->tableIndex, g_GCWindowHigh - 1);
        }
        who[kFresh] = make(0);
        who[kOldFresh] = make(4);
        for (int k : {kLast, kFresh, kOldFresh})
            watches.push_back(Watch(who[k]));
        if (pass) {
            EXPECT_FALSE(who[kFresh]->tableIndex >= g_GCWindowLow && who[kFresh]->tableIndex < g_GCWindowHigh);
        }

        TBObjectBase* c = who[container];
        TBObjectBase* o = who[object];
        RValue_FromCachedObject(TBObjectBase_GetOwnRef(c, Id("stored")), o);
        if (full)
            GC_WriteBarrierFull(c, o);
        else
            GC_WriteBarrier(c, o);
        std::vector<long long> record;
        for (TBObjectBase* w : who)
            record.push_back(w->objectFlags & (OBJECT_FLAG_QUEUED | OBJECT_FLAG_REMEMBERED));
        auto note = [&] {
            GCStats s;
            GC_GetStats(&s);
            record.insert(record.end(), {s.objectsTouched, s.objectsCollected, s.generationCollected});
            for (CWeakRef* w : watches)
                record.push_back(Alive(w));
        };
        GC_SetTimeBudget(1000000);
        if (pass) {
            FinishPass();
            note();
        }
        for (int generation : {0, 1, 2, 3, 4}) {
            GC_Step(generation);
            note();
        }
        GC_SetTimeBudget(100);
        return record;
    };
    for (bool pass : {true, false})
        for (int c = 0; c < kCount; ++c)
            for (int o = 0; o < kCount; ++o) {
                if (c == o)
                    continue;
                SCOPED_TRACE(std::string(pass ? "pass under way: " : "no pass: ") + names[o] + " into " + names[c]);
                EXPECT_EQ(run(pass, c, o, false), run(pass, c, o, true));
            }
}

TEST_F(GCTest, FullCollectionFreesEverythingUnreachable)
{
    std::vector<CWeakRef*> dead, live;
    for (int generation = 0; generation < 4; ++generation) {
        GC_SetNewObjectGeneration(generation);
        dead.push_back(Watch(Cycle(3)));
        TBObjectBase* kept = Chain(5);
        live.push_back(Watch(kept));
        GC_AddRootObject(kept);
    }
    GC_SetNewObjectGeneration(0);
    g_GCSettings.automatic = false;
    GC_Step(-1); // automatic off and no request: nothing
    for (CWeakRef* w : dead)
        EXPECT_TRUE(Alive(w));

    // "gc_collect": the next step collects generation 3 completely even with automatic off.
    GC_RequestCollect();
    GC_Step(-1);
    for (CWeakRef* w : dead)
        EXPECT_FALSE(Alive(w));
    for (CWeakRef* w : live)
        EXPECT_TRUE(Alive(w));
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_EQ(stats.generationCollected, 3);
    EXPECT_GT(stats.objectsCollected, 0);
}

TEST_F(GCTest, PromotionFollowsTheCollectedGeneration)
{
    std::vector<TBObjectBase*> objects;
    for (int generation = 0; generation < 4; ++generation) {
        GC_SetNewObjectGeneration(generation);
        objects.push_back(NewStruct());
        GC_AddRootObject(objects.back());
    }
    GC_SetNewObjectGeneration(0);
    GC_Step(1);
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(objects[g]->generation, g) << "collecting generation 1 promotes nothing";
    GC_Step(4);
    const int after[] = {1, 2, 3, 3};
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(objects[g]->generation, after[g]);
    EXPECT_EQ(g_pGlobalObject->generation, 4);
}

TEST_F(GCTest, DisposeMethodRunsOnceBeforeTheSweep)
{
    g_ObjectHooks.gameRunning = [] { return true; };
    g_Disposed = 0;
    TBObjectBase* object = NewStruct();
    object->AddObject("@@Dispose@@", Function_CreateNative(CountDispose, 0, false), 6);
    CWeakRef* watch = Watch(object);

    GC_Step(0);
    EXPECT_EQ(g_Disposed, 1);
    EXPECT_TRUE(Alive(watch)) << "judged again by the next pass";
    EXPECT_NE(object->objectFlags & OBJECT_FLAG_DISPOSED, 0u);

    // Reached again, its disposed flag clears and it lives on.
    Hold("again", object);
    GC_Step(0);
    EXPECT_EQ(object->objectFlags & OBJECT_FLAG_DISPOSED, 0u);
    Drop("again");
    GC_Step(0);
    EXPECT_EQ(g_Disposed, 2);
    GC_Step(0);
    EXPECT_EQ(g_Disposed, 2);
    EXPECT_FALSE(Alive(watch));
}

TEST_F(GCTest, WeakReferencesDoNotKeepTargetsAliveButLiveTargetsKeepThem)
{
    TBObjectBase* target = NewStruct();
    Hold("target", target);
    auto* unrooted = new CWeakRef(); // reached only through its target's list
    unrooted->SetTarget(target);
    CWeakRef* watchWeak = Watch(unrooted);
    TBObjectBase* lonely = NewStruct();
    CWeakRef* watchLonely = Watch(lonely);

    GC_Step(0);
    EXPECT_TRUE(Alive(watchWeak));
    EXPECT_EQ(unrooted->target, target);
    EXPECT_FALSE(Alive(watchLonely));
    EXPECT_EQ(RValue_Kind(watchLonely->GetMemberRef(Id("ref"))), KIND_UNDEFINED);
}

TEST_F(GCTest, ArraysHoldingArraysAndStringsAreFreedSafely)
{
    // Swept in any order, no array is touched after it is gone (AddressSanitizer checks).
    for (bool thread : {false, true}) {
        g_GCThreadOption = thread;
        std::vector<CWeakRef*> watches;
        for (int i = 0; i < 20; ++i) {
            TBObjectBase* s = NewStruct();
            RValue* list = TBObjectBase_GetOwnRef(s, Id("list"));
            RValue_Set(list, KIND_UNDEFINED, 0);
            GCContextScope scope(s);
            for (int k = 0; k < 4; ++k) {
                RValue inner;
                RValue_Set(&inner, KIND_UNDEFINED, 0);
                RValue text = String("item");
                RValue_WriteIndexed(&inner, &text, nullptr, k);
                RValue_WriteIndexed(list, &inner, nullptr, k);
                RValue_Reset(&inner);
                RValue_Reset(&text);
            }
            watches.push_back(Watch(s));
            watches.push_back(Watch(list->arr));
        }
        GC_Step(0);
        GC_Step(0);
        for (CWeakRef* w : watches)
            EXPECT_FALSE(Alive(w)) << thread;
    }
}

// Members written into a struct after it has grown old, held in its first
// (inline) cells, in pooled cells beyond them, and in a map grown past its
// first size: young objects reached only through them survive every kind of
// pass, and go once the old struct is dropped.
TEST_F(GCTest, YoungObjectsHeldOnlyByAnOldStructSurviveEveryPass)
{
    for (int members : {1, 4, 5, 12, 40}) {
        TBObjectBase* old = HeldStruct("old");
        GC_Step(4);
        GC_Step(4);
        ASSERT_EQ(old->generation, 2) << members;
        std::vector<CWeakRef*> watches;
        for (int k = 0; k < members; ++k) {
            std::string name = "m" + std::to_string(k);
            if (k % 3 == 2) {
                old->AddReal(name.c_str(), k, 7); // numbers between the references
                continue;
            }
            TBObjectBase* young = NewStruct();
            watches.push_back(Watch(young));
            old->AddObject(name.c_str(), young, 7);
        }
        for (int pass : {0, 1, 0, 2, 3, -1, 4, 0}) {
            if (pass < 0)
                FinishPass();
            else
                GC_Step(pass);
            for (size_t w = 0; w < watches.size(); ++w)
                ASSERT_TRUE(Alive(watches[w])) << members << " members, pass " << pass << ", watch " << w;
        }
        Drop("old");
        GC_Step(4);
        GC_Step(4);
        for (CWeakRef* w : watches)
            EXPECT_FALSE(Alive(w)) << members;
    }
}

// Reachability under every kind of pass: a young object reached only through
// one kind of holder lives through collections of its own generation, of the
// generations between, an incremental pass it was made in, and full ones; a
// weak reference to a young object that nothing holds clears. Each holder is
// old (promoted by two full collections) or young, and the young object is
// stored into it after the last collection, or made before an incremental
// pass and stored while that pass, which has marked the holder, is under way.
namespace {
struct HolderCase {
    const char* name;
    // Makes a holder reachable from the fixture's root holder under "h".
    TBObjectBase* (*make)();
    // Stores the young object into the holder as the runner's own code does.
    void (*store)(TBObjectBase* holder, TBObjectBase* young);
};

TBObjectBase* MakeStructHolder()
{
    TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(o);
    return o;
}

// An instance keeps its variables in a slot array and sits in the root container.
TBObjectBase* MakeInstanceHolder()
{
    TBObjectBase* o = TBObjectBase_Alloc(8, kMemberKindUnset, kObjectKindInstance, true);
    GC_AddRootObject(o);
    return o;
}

void StoreInSlot(TBObjectBase* instance, TBObjectBase* young)
{
    RValue_FromCachedObject(TBObjectBase_GetOwnRef(instance, 5), young);
    GC_WriteBarrier(instance, young);
}

// A method value bound to the young object, as binding a method makes it.
TBObjectBase* MakeMethodHolder()
{
    return new CScriptRef(0, kMemberKindUnset);
}

void BindSelf(TBObjectBase* method, TBObjectBase* young)
{
    RValue_FromCachedObject(&static_cast<CScriptRef*>(method)->boundSelf, young);
    GC_WriteBarrier(method, young);
}

void StoreMember(TBObjectBase* holder, TBObjectBase* young)
{
    holder->AddObject("young", young, 7);
}

// A member past the inline cells.
void StoreSixthMember(TBObjectBase* holder, TBObjectBase* young)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        holder->AddReal(name, 1, 7);
    holder->AddObject("young", young, 7);
}

const HolderCase kHolderCases[] = {
    {"struct member", MakeStructHolder, StoreMember},
    {"struct member past the inline cells", MakeStructHolder, StoreSixthMember},
    {"instance variable", MakeInstanceHolder, StoreInSlot},
    {"method's bound self", MakeMethodHolder, BindSelf},
};
} // namespace

TEST_F(GCTest, YoungObjectsReachedOnlyThroughOneHolderSurviveEveryPass)
{
    for (const HolderCase& c : kHolderCases) {
        for (bool oldHolder : {true, false}) {
            for (bool duringPass : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (oldHolder ? ", old holder" : ", young holder") +
                             (duringPass ? ", stored during a pass" : ", stored after a collection"));
                GC_SetTimeBudget(100);
                TBObjectBase* holder = c.make();
                Hold("h", holder);
                if (oldHolder) {
                    GC_Step(4);
                    GC_Step(4);
                    ASSERT_EQ(holder->generation, 2);
                }
                // Young: every pass marks it, over several steps when there is no budget.
                Hold("ballast", Chain(3000));
                GC_Step(0);
                // Made before the pass starts, unreachable then: inside the pass's window.
                TBObjectBase* young = NewStruct();
                CWeakRef* watch = Watch(young);
                if (duringPass) {
                    GC_SetTimeBudget(0);
                    GC_Step(-1);
                    GC_Step(-1);
                    ASSERT_TRUE(GC_PassInProgress());
                }
                c.store(holder, young);
                young = nullptr;
                FinishPass();
                EXPECT_TRUE(Alive(watch)) << "the pass under way";
                for (int pass : {0, 1, -1, 0, 2, -1, 3, 0, 4}) {
                    if (pass < 0)
                        FinishPass();
                    else
                        GC_Step(pass);
                    ASSERT_TRUE(Alive(watch)) << "pass " << pass;
                }
                Drop("h");
                Drop("ballast");
                if (c.make == MakeInstanceHolder)
                    GC_RemoveRootObject(holder);
                GC_Step(4);
                GC_Step(4);
                EXPECT_FALSE(Alive(watch)) << "freed once its holder is gone";
            }
        }
    }
}

TEST_F(GCTest, AWeakReferenceFromAnOldObjectClearsWhenItsYoungTargetDies)
{
    for (int pass : {0, 1, -1, 2, 3, 4}) {
        SCOPED_TRACE(pass);
        TBObjectBase* old = HeldStruct("old");
        GC_Step(4);
        GC_Step(4);
        ASSERT_EQ(old->generation, 2);
        TBObjectBase* young = NewStruct();
        auto* weak = new CWeakRef();
        weak->SetTarget(young);
        old->AddObject("weak", weak, 7);
        young->AddReal("x", 1, 7); // nothing holds the young object
        if (pass < 0)
            FinishPass();
        else
            GC_Step(pass);
        EXPECT_EQ(weak->target, nullptr);
        EXPECT_EQ(RValue_Kind(weak->GetMemberRef(Id("ref"))), KIND_UNDEFINED);
        // The weak reference itself is held by the old object and lives on.
        RValue* held = TBObjectBase_FindMember(old, "weak");
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->obj, weak);
        GC_Step(4);
        EXPECT_EQ(TBObjectBase_FindMember(old, "weak")->obj, weak);
        Drop("old");
    }
}

// The compaction reads each object's generation from beside the table and
// leaves objects that neither move nor move up unread. Checked against the
// plain walk over every object: a table of generations and of holes left by
// the sweep, then a full collection that reads the copies the first one left;
// after each, every object's generation and entry, and the ranges of the
// generations collected.
TEST_F(GCTest, CompactionMatchesTheWalkOverEveryObject)
{
    struct Case {
        int G;
        const char* generations; // of each new object, in order
        const char* alive;       // 1: rooted; 0: unreachable (a hole once swept, when young enough)
    };
    const Case cases[] = {
        {2, "0012340123", "1010110011"}, {3, "3210432104", "0110100111"}, {4, "0123401234", "1100101101"},
        {2, "22222000", "11111111"},      {3, "44440000", "11110101"},     {2, "10101010", "01010101"},
        {3, "0000", "0000"},               {2, "4", "1"},
        // Long packed runs that stay where they are, ended by a hole, by
        // another generation (one that moves up, one that does not) and by
        // the range's end.
        {2, "1111111111111111222222222222222200000000", "1111111111111111111111111111111111111111"},
        {3, "2222222222222222222233333333333311111111", "1111111111101111111111111111111110111111"},
        {3, "3333333333332222222222224444444422222222", "1111111111111111111111111111111111111111"},
        {4, "4444444444444444444433333333333333333333", "1111111111111111111111110111111111111111"},
        // Long holes and runs whose ends fall inside an eight-entry read of
        // the kept generations: holes of 17, 11 and 9, runs ended by a
        // generation one entry into a read.
        {2, "1111111111111111111111111111111111111", "1111111111111000000000000000001111111"},
        {3, "22222222222222222222222222222222222222222", "11111111100000000000111111111111111111101"},
        {4, "444444444444444444444444444444444444444444", "111111111111111111111111111111000000000111"},
        {3, "2222222222222222222222222333333333333332222222", "1111111111111111111111111111111111111111111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("G ") + std::to_string(c.G) + " " + c.generations + " " + c.alive);
        GC_DestroyAll();
        GC_SetNewObjectGeneration(4);
        GC_CreateGlobalObject(0);
        // The shared prototype and what it holds, made first as while the game loads.
        GC_AddRootObject(NewStruct());
        int n = static_cast<int>(std::string(c.generations).size());
        std::vector<TBObjectBase*> objects;
        std::vector<int> generation, index;
        std::vector<bool> alive;
        for (int i = 0; i < n; ++i) {
            generation.push_back(c.generations[i] - '0');
            alive.push_back(c.alive[i] == '1');
            GC_SetNewObjectGeneration(generation[i]);
            objects.push_back(NewStruct());
            index.push_back(objects[i]->tableIndex);
            ASSERT_EQ(index[i], index[0] + i);
            if (alive[i])
                GC_AddRootObject(objects[i]);
        }
        GC_SetNewObjectGeneration(0);

        // The plain walk of one collection of generation G over the objects
        // from base on (everything below is old, live and packed): the range
        // of the generations up to G, survivors moved down into it in order,
        // those below G-1 one generation up.
        auto walk = [&](int G, int base, std::vector<bool>& live) {
            int low = G == 4 ? base : INT_MAX, high = -1;
            for (int i = 0; i < n; ++i)
                if (generation[i] <= G) {
                    low = std::min(low, index[i]);
                    high = std::max(high, index[i]);
                }
            int next = low;
            for (int i = 0; i < n; ++i) {
                if (!live[i])
                    continue;
                if (generation[i] <= G && !alive[i]) {
                    live[i] = false; // swept
                    continue;
                }
                if (index[i] < low || index[i] > high)
                    continue;
                if (generation[i] < G - 1)
                    ++generation[i];
                index[i] = next++;
            }
        };
        std::vector<bool> live(n, true);
        int base = index.empty() ? 0 : index[0];
        for (int G : {c.G, 4}) {
            SCOPED_TRACE(G);
            walk(G, base, live);
            GC_Step(G);
            for (int i = 0; i < n; ++i) {
                if (!live[i])
                    continue;
                EXPECT_EQ(objects[i]->generation, generation[i]) << "object " << i;
                EXPECT_EQ(objects[i]->tableIndex, index[i]) << "object " << i;
            }
            // The ranges of the generations collected are made anew from
            // where their objects now lie (generation 4 holds the global
            // objects too).
            for (int k = 0; k <= std::min(G, 3); ++k) {
                int32_t lowest = INT_MAX, highest = -1;
                for (int i = 0; i < n; ++i)
                    if (live[i] && generation[i] == k) {
                        lowest = std::min(lowest, index[i]);
                        highest = std::max(highest, index[i]);
                    }
                int32_t kept[2];
                GC_GenerationRange(k, &kept[0], &kept[1]);
                EXPECT_EQ(kept[0], lowest) << "generation " << k;
                EXPECT_EQ(kept[1], highest) << "generation " << k;
            }
        }
    }
}

// A compaction that packs its range up to the table's last entry leaves the
// scan cursor at the capacity; the next add with no free index stacked scans
// from there, wrapping to entry 0, and takes the hole below the range (an
// old object freed, its stacked index dropped by the compaction).
TEST_F(GCTest, AnAddAfterACompactionToTheTablesEndWrapsToTheHoleBelow)
{
    GC_DestroyAll();
    GC_SetNewObjectGeneration(4);
    GC_CreateGlobalObject(0);
    TBObjectBase* old = NewStruct();
    const int32_t hole = old->tableIndex;
    GC_SetNewObjectGeneration(0);
    std::vector<TBObjectBase*> young;
    do {
        young.push_back(NewStruct());
        GC_AddRootObject(young.back());
        ASSERT_EQ(young.back()->tableIndex, young[0]->tableIndex + int32_t(young.size()) - 1);
    } while (young.back()->tableIndex != 255); // the first table holds 256 entries
    TBObjectBase_Free(old, false);
    TBObjectBase* middle = young[young.size() / 2];
    const int32_t refilled = middle->tableIndex;
    GC_RemoveRootObject(middle);
    TBObjectBase_Free(middle, false);
    TBObjectBase* again = NewStruct(); // takes the index stacked last
    GC_AddRootObject(again);
    ASSERT_EQ(again->tableIndex, refilled);
    GC_Step(2); // every young object lives: the range stays packed to entry 255
    TBObjectBase* next = NewStruct();
    EXPECT_EQ(next->tableIndex, hole);
}

// During an incremental pass an add drops the stacked free indexes inside the
// pass's window, then scans from the cursor for a free entry, stepping over
// the window: holes inside it stay empty until the pass has ended.
TEST_F(GCTest, AnAddDuringAPassStepsOverTheWindowToTheFirstFreeEntry)
{
    GC_SetTimeBudget(0);
    // A table with room: an add that finds live count and window at the
    // capacity grows the table and takes the new entries instead.
    for (int i = 0; i < 12000; ++i)
        NewStruct();
    GC_Step(4); // all garbage: the range is packed again, no index stacked
    GC_SetNewObjectGeneration(4); // old objects below the window
    std::vector<TBObjectBase*> old;
    for (int i = 0; i < 8; ++i)
        old.push_back(NewStruct());
    GC_SetNewObjectGeneration(0);
    std::vector<TBObjectBase*> young;
    for (int i = 0; i < 3000; ++i) {
        young.push_back(NewStruct());
        if (i > 0)
            young[i]->AddObject("next", young[i - 1], 7);
    }
    GC_AddRootObject(young.back());
    TBObjectBase* tail = NewStruct(); // the window's last entry, freed below
    for (int i = 1; i < 3000; ++i)
        ASSERT_EQ(young[i]->tableIndex, young[0]->tableIndex + i) << "one packed run";
    ASSERT_EQ(tail->tableIndex, young.back()->tableIndex + 1);
    const int32_t low = young[0]->tableIndex;
    const int32_t high = tail->tableIndex + 1;
    const int32_t below = old[3]->tableIndex;
    TBObjectBase_Free(old[3], false);
    // Holes inside the coming window: the chain is cut off at 1000, so the
    // first 1000 structs are garbage for the pass; two more are freed now.
    young[1000]->AddInt("next", 0, 7);
    young[1000]->AddInt("next", 0, 7);
    for (int i : {1500, 2500}) {
        young[i + 1]->AddInt("next", 0, 7);
        TBObjectBase_Free(young[i], false);
        young[i] = nullptr;
    }
    young[1501]->AddObject("next", young[1499], 7);
    young[2501]->AddObject("next", young[2499], 7);
    // Holes at the window's two ends, which stays as the range was.
    young[1]->AddInt("next", 0, 7);
    TBObjectBase_Free(young[0], false);
    young[0] = nullptr;
    TBObjectBase_Free(tail, false);

    GC_Step(-1);
    ASSERT_TRUE(GC_PassInProgress());
    ASSERT_EQ(g_GCWindowLow, low);
    ASSERT_EQ(g_GCWindowHigh, high);
    // The stacked indexes inside the window are dropped; the one below it is taken.
    TBObjectBase* first = NewStruct();
    EXPECT_EQ(first->tableIndex, below);
    // With no index left the scan runs from the cursor over the old objects,
    // steps over the window and takes the entries after it.
    TBObjectBase* second = NewStruct();
    TBObjectBase* third = NewStruct();
    EXPECT_EQ(second->tableIndex, high);
    EXPECT_EQ(third->tableIndex, high + 1);
    for (TBObjectBase* o : {first, second, third})
        EXPECT_FALSE(o->tableIndex >= low && o->tableIndex < high);
    FinishPass();
    // After the pass the holes it left (the garbage's and the two freed) are taken again.
    TBObjectBase* after = NewStruct();
    EXPECT_TRUE(after->tableIndex >= low && after->tableIndex < high) << after->tableIndex;
}

// With no free index stacked an add takes the entry at the scan cursor when
// it is free and outside the window of a pass under way, and otherwise scans
// on past the window. The cases put the cursor on free entries past the
// window (past the last add) and on the window's first entry (free, its
// stacked index dropped by an earlier add; an add at the entry just below
// the window leaves the cursor there), and check the entry each add takes
// against the scan's answer, the new object's generation, and that the pass,
// which frees what it did not mark inside its window, leaves the
// unreferenced new objects in the table.
TEST_F(GCTest, AnAddFromTheCursorTakesItsEntryOnlyOutsideThePassWindow)
{
    GC_SetTimeBudget(0);
    for (int i = 0; i < 12000; ++i)
        NewStruct();
    GC_Step(4); // all garbage: the range is packed again, no index stacked
    GC_SetNewObjectGeneration(4);
    TBObjectBase* old = NewStruct(); // the entry just below the window, freed below
    GC_SetNewObjectGeneration(0);
    std::vector<TBObjectBase*> young;
    for (int i = 0; i < 2000; ++i) {
        young.push_back(NewStruct());
        if (i > 1)
            young[i]->AddObject("next", young[i - 1], 7);
    }
    GC_AddRootObject(young.back());
    const int32_t low = young[0]->tableIndex;
    const int32_t high = young.back()->tableIndex + 1;
    ASSERT_EQ(old->tableIndex, low - 1);
    ASSERT_EQ(high - low, 2000) << "one packed run";
    TBObjectBase_Free(young[0], false); // unreferenced: its entry is a hole at the window's start
    GC_Step(-1);
    ASSERT_TRUE(GC_PassInProgress());
    ASSERT_EQ(g_GCWindowLow, low);
    ASSERT_EQ(g_GCWindowHigh, high);

    struct Case {
        const char* cursor;
        TBObjectBase* freed; // freed before the add, null for none
        int32_t taken;
    };
    const Case cases[] = {
        {"the window's first entry, its index stacked", nullptr, high},
        {"past the last add", nullptr, high + 1},
        {"below the window, its index stacked", old, low - 1},
        {"the window's first entry, nothing stacked", nullptr, high + 2},
        {"past the last add again", nullptr, high + 3},
    };
    std::vector<TBObjectBase*> made;
    for (const Case& c : cases) {
        if (c.freed != nullptr)
            TBObjectBase_Free(c.freed, false);
        TBObjectBase* o = NewStruct();
        EXPECT_EQ(o->tableIndex, c.taken) << c.cursor;
        EXPECT_EQ(o->generation, 0) << c.cursor;
        made.push_back(o);
    }
    FinishPass();
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(GCTable_FindLive(reinterpret_cast<uintptr_t>(made[i])), made[i]) << cases[i].cursor;
}

// After an add that found its entry at the cursor, the adds that follow take
// the run of entries known free from there untested. Checked against the
// plain path (every add searching): the same steps, made twice, take the
// same entries in turn and leave the same windows, generations and indexes.
// The steps make the table grow (also while a pass keeps room for its
// window), free entries below the cursor and above it (their indexes
// stacked), run passes whose window the adds step over, compact ranges up
// to the table's end (the cursor wraps) and change the new objects' generation.
// Steps: aN N unrooted structs; rN N rooted ones; lN a chain of N, its
// head rooted (counted with the rooted structs); gK new objects in
// generation K; fN the rooted struct made N rooted ones ago unrooted and
// freed; uN the same unrooted (left to the collector); cK a collection of
// generation K; p one step of the pass chosen next (budget 0: a long chain
// keeps it under way); F the pass finished; R the collector's records reset.
TEST_F(GCTest, AddsTakeTheEntriesThePlainSearchTakes)
{
    // A compaction empties the stack of free indexes (a new table's entries
    // are all stacked): most cases start with one.
    const char* const cases[] = {
        "a300 a300 a2000",
        "a10 c4 a300 a300 a2000",
        "r10 c4 a100 c0 a50 a100 c1 a300",
        "a10 c4 g4 r5 g0 r100 f50 f2 a10 f90 a3 a200",
        "r255 c2 a5 g4 r3 g0 f1 c2 a10",
        "a10 c4 r250 c2 a20 g4 r3 g0 f1 c2 a10",
        "a10 c4 l3000 a200 c3 l3000 a10 p a100 f1 a100 F a100",
        "a10 c4 l3000 c3 l3000 p a6000 F a10",
        "r40 c4 a100 g3 r60 g0 a100 c2 a400 u30 c3 a100 c4 a50",
        "l3000 c4 l3000 a500 c0 p a50 r20 f3 f5 a100 F c2 a100",
        // The run reaches the table's end; the pass that starts then keeps
        // its window's room, which the table no longer has: its first add grows it.
        "l3000 l3000 l3000 r400 c4 l3000 p a10 F a10",
        // A pass whose window's room the table still has: the run the adds
        // take stops short of the table's end, where that room starts.
        "l3000 l3000 l3000 r400 c4 l1800 p a10 a300 F a10",
        // The new objects' generation changes, and the ranges are reset,
        // while a run is taken: the pass's window is the range of the new
        // generation's adds from the first.
        "a10 c4 g3 r60 g0 l3000 p a10 F",
        "a10 c4 r100 R r100 l3000 p a10 F",
        // A run taken above the window of a young pass, whose sweep then
        // frees the garbage in the window: the adds after take the freed
        // entries as the plain search does (the stacked ones first), and
        // none of the live ones between.
        "l3000 l3000 l3000 r400 c4 l500 a100 l1200 p a300 F a10 a300",
    };
    struct Trace {
        std::vector<int32_t> taken;  // each add's entry
        std::vector<int32_t> states; // after each step: the window, a pass under way, the live count
        std::vector<int32_t> rooted; // at the end: each rooted struct's entry and generation
    };
    auto run = [this](const std::string& steps, bool fast) {
        GC_DestroyAll();
        GC_SetNewObjectGeneration(4);
        GC_CreateGlobalObject(0);
        GC_SetNewObjectGeneration(0);
        g_GCThreadOption = false;
        GC_SetThreadInUse(false);
        GC_SetTimeBudget(0);
        GCTable_SetAddRunFastPath(fast);
        Trace trace;
        std::vector<TBObjectBase*> rooted;
        auto make = [&]() {
            TBObjectBase* o = NewStruct();
            trace.taken.push_back(o->tableIndex);
            return o;
        };
        for (size_t at = 0; at < steps.size();) {
            const char step = steps[at++];
            int n = 0;
            while (at < steps.size() && steps[at] >= '0' && steps[at] <= '9')
                n = n * 10 + (steps[at++] - '0');
            while (at < steps.size() && steps[at] == ' ')
                ++at;
            switch (step) {
            case 'a':
                for (int i = 0; i < n; ++i)
                    make();
                break;
            case 'r':
                for (int i = 0; i < n; ++i) {
                    rooted.push_back(make());
                    GC_AddRootObject(rooted.back());
                }
                break;
            case 'l': {
                TBObjectBase* head = nullptr;
                for (int i = 0; i < n; ++i) {
                    TBObjectBase* o = make();
                    if (head != nullptr)
                        o->AddObject("next", head, 7);
                    head = o;
                }
                rooted.push_back(head);
                GC_AddRootObject(head);
                break;
            }
            case 'g':
                GC_SetNewObjectGeneration(n);
                break;
            case 'f':
            case 'u': {
                TBObjectBase* o = rooted[rooted.size() - n];
                rooted.erase(rooted.end() - n);
                GC_RemoveRootObject(o);
                if (step == 'f')
                    TBObjectBase_Free(o, false);
                break;
            }
            case 'c':
                GC_Step(n);
                break;
            case 'p':
                GC_Step(-1);
                EXPECT_TRUE(GC_PassInProgress()) << "a pass under way at step " << at;
                break;
            case 'F':
                FinishPass();
                break;
            case 'R':
                GC_Reset();
                break;
            default:
                ADD_FAILURE() << "no step " << step;
            }
            GCStats stats;
            GC_GetStats(&stats);
            trace.states.insert(trace.states.end(), {g_GCWindowLow, g_GCWindowHigh, GC_PassInProgress() ? 1 : 0,
                                                     stats.objectsPerGeneration[0] + stats.objectsPerGeneration[4]});
        }
        for (TBObjectBase* o : rooted)
            trace.rooted.insert(trace.rooted.end(), {o->tableIndex, o->generation});
        GCTable_SetAddRunFastPath(true);
        GC_SetTimeBudget(100);
        return trace;
    };
    for (const char* steps : cases) {
        SCOPED_TRACE(steps);
        const Trace plain = run(steps, false);
        const Trace fast = run(steps, true);
        ASSERT_EQ(fast.taken.size(), plain.taken.size());
        for (size_t i = 0; i < plain.taken.size(); ++i)
            ASSERT_EQ(fast.taken[i], plain.taken[i]) << "add " << i;
        EXPECT_EQ(fast.states, plain.states);
        EXPECT_EQ(fast.rooted, plain.rooted);
    }
}

// The mark loop marks the structs that TBObjectBase_Alloc makes by the base
// Mark's steps inlined, other classes through their own Mark. Checked against
// the plain path (every object through its virtual Mark): the same graph,
// built twice, goes through the same passes, and after each step the
// statistics, which objects live, and each live object's generation and
// table index agree. The graph holds structs of one to six members (every
// inline cell used, some used, and members past them in the map), members of
// every kind that refers to an object or not, shared and own prototypes,
// weak references, methods, arrays of structs, instances with slot arrays,
// cycles, objects of every generation, garbage of each shape, and objects
// that only a slot array or a target's list of weak references reaches; between
// the passes holders drop members and gain young ones, also while an
// incremental pass is under way, whose queue is then given entries that
// mark nothing (an object freed once queued, one marked without its members).
TEST_F(GCTest, MarkingMatchesThePlainPath)
{
    struct Record {
        std::vector<int> stats;     // touched, collected, frame, generation collected, per generation, in progress
        std::vector<int> objects;   // per watched object: -1 dead, else generation and table index
        bool operator==(const Record&) const = default;
    };
    auto run = [&](bool fast) {
        GC_DestroyAll();
        GC_SetNewObjectGeneration(4);
        GC_CreateGlobalObject(0);
        GC_SetNewObjectGeneration(0);
        holder_ = nullptr;
        GC_SetMarkFastPath(fast);
        GC_SetTimeBudget(1000000);
        std::vector<CWeakRef*> watches;
        std::vector<TBObjectBase*> made;
        auto watch = [&](TBObjectBase* o) {
            watches.push_back(Watch(o));
            made.push_back(o);
            return o;
        };
        // A struct of n members; member k refers to the previous struct made when k % 3 == 0.
        auto record = [&](int n, int shape) {
            TBObjectBase* o = watch(NewStruct());
            for (int k = 0; k < n; ++k) {
                std::string name = "m" + std::to_string(k);
                TBObjectBase* previous = made.size() > 1 ? made[made.size() - 2] : nullptr;
                if (k % 3 == 0 && previous != nullptr)
                    o->AddObject(name.c_str(), previous, 7);
                else if (k % 3 == 1)
                    o->AddString(name.c_str(), "text", 7);
                else
                    o->AddReal(name.c_str(), k, 7);
            }
            if (shape % 4 == 1 && made.size() > 2)
                o->prototype = made[made.size() - 3]; // an own prototype
            if (shape % 5 == 2) {
                auto* method = new CScriptRef(0, kMemberKindUnset);
                watch(method);
                RValue_FromCachedObject(&method->boundSelf, o);
                GC_WriteBarrier(method, o);
                o->AddObject("method", method, 7);
            }
            if (shape % 7 == 3) {
                RValue* list = TBObjectBase_GetOwnRef(o, Id("list"));
                RValue_Set(list, KIND_UNDEFINED, 0);
                GCContextScope scope(o);
                RValue item;
                RValue_FromCachedObject(&item, NewStruct());
                RValue_WriteIndexed(list, &item, nullptr, 2);
                watch(list->arr);
            }
            return o;
        };
        for (int generation : {2, 4, 1, 0, 3, 0}) {
            GC_SetNewObjectGeneration(generation);
            for (int i = 0; i < 40; ++i) {
                TBObjectBase* o = record(1 + (i + generation) % 6, i);
                if (i % 4 != 3) // every fourth one is garbage unless a later one refers to it
                    Hold(("r" + std::to_string(generation) + "_" + std::to_string(i)).c_str(), o);
            }
            // An instance's variables in its slot array.
            TBObjectBase* instance = watch(TBObjectBase_Alloc(6, kMemberKindUnset, kObjectKindInstance, true));
            StoreInSlot(instance, made[made.size() - 2]);
            Hold(("i" + std::to_string(generation)).c_str(), instance);
            // One that nothing watches (no weak reference of its own), whose
            // slot holds the only reference to a struct.
            TBObjectBase* bare = TBObjectBase_Alloc(6, kMemberKindUnset, kObjectKindInstance, true);
            StoreInSlot(bare, watch(NewStruct()));
            Hold(("b" + std::to_string(generation)).c_str(), bare);
            // A weak reference that only its target's list reaches.
            TBObjectBase* target = watch(NewStruct());
            Hold(("t" + std::to_string(generation)).c_str(), target);
            auto* listed = new CWeakRef();
            listed->SetTarget(target);
            watch(listed);
            watch(Cycle(3)); // garbage
        }
        // Links held only by the link before them: one member each, in the
        // first inline cell or, once the member before it is deleted, the second.
        for (int gap : {0, 1}) {
            TBObjectBase* next = nullptr;
            for (int i = 0; i < 4; ++i) {
                TBObjectBase* link = watch(NewStruct());
                if (gap != 0)
                    link->AddReal("pad", 1, 7);
                if (next != nullptr)
                    link->AddObject("next", next, 7);
                if (gap != 0) {
                    RValue out;
                    Member_DeleteDefault(link, &out, "pad", false);
                }
                next = link;
            }
            Hold(gap != 0 ? "gapped links" : "links", next);
        }
        GC_SetNewObjectGeneration(0);
        Hold("ballast", Chain(3000));

        std::vector<Record> records;
        auto note = [&] {
            GCStats s;
            GC_GetStats(&s);
            Record r;
            r.stats = {s.objectsTouched, s.objectsCollected, s.frame, s.generationCollected, GC_PassInProgress()};
            r.stats.insert(r.stats.end(), s.objectsPerGeneration, s.objectsPerGeneration + kGenerationCount);
            for (CWeakRef* w : watches) {
                r.objects.push_back(Alive(w) ? w->target->generation : -1);
                r.objects.push_back(Alive(w) ? w->target->tableIndex : -1);
            }
            records.push_back(r);
        };
        int step = 0;
        for (int pass : {0, 1, 0, 2, 1, 3, 0, 4, 2, 0, 3}) {
            // Holders lose members and gain young structs between the passes.
            Drop(("r0_" + std::to_string(step * 3 % 40)).c_str());
            Drop(("r2_" + std::to_string(step * 7 % 40)).c_str());
            Hold(("new" + std::to_string(step)).c_str(), record(4, step));
            GC_Step(pass);
            note();
            ++step;
        }
        // An incremental pass of generation 0 (the choice after a collection
        // of generation 0 follows counts alone) with a store into a marked
        // holder while it is under way.
        Hold("young ballast", Chain(3000));
        GC_Step(0);
        note();
        GC_SetTimeBudget(0);
        GC_Step(-1);
        EXPECT_TRUE(GC_PassInProgress());
        Hold("during", record(4, 1));
        // Entries the paused pass reads later that mark nothing: one whose
        // object left the table after it was queued, and one whose object
        // was marked without its members (its member is then left unmarked).
        TBObjectBase* gone = NewStruct();
        GC_MarkPush(gone, false);
        TBObjectBase_Free(gone, false);
        TBObjectBase* shallow = watch(NewStruct());
        shallow->AddObject("member", watch(NewStruct()), 7);
        GC_MarkPush(shallow, false);
        shallow->MarkSelf(nullptr, 0);
        FinishPass();
        note();
        GC_SetTimeBudget(1000000);
        for (int pass : {4, 0, 3}) {
            Drop("ballast");
            Drop("young ballast");
            GC_Step(pass);
            note();
        }
        GC_SetMarkFastPath(true);
        return records;
    };
    std::vector<Record> plain = run(false);
    std::vector<Record> fast = run(true);
    ASSERT_EQ(plain.size(), fast.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].stats, fast[i].stats) << "step " << i;
        EXPECT_EQ(plain[i].objects, fast[i].objects) << "step " << i;
    }
    // The graph is as meant: passes touch, sweep, promote and leave garbage to later passes.
    EXPECT_GT(fast[3].stats[0], 3000);
    EXPECT_GT(fast[fast.size() - 3].stats[1], 6000);
    EXPECT_NE(std::count(fast[0].objects.begin(), fast[0].objects.end(), -1), 0);
    EXPECT_NE(fast[5].objects, fast[4].objects);
}

// The sweep frees plain records (structs of plain values in their own cells)
// by a short path of its own, and the collector thread drops the plain
// records handed to it by the same path; every other object takes the full
// free. Checked against
// the full free of every object: a table of struct shapes, built alike and
// swept by the same collections (of generation 1, after which no compaction
// takes the entries freed, and of 4), with the collector thread in use and
// not, before and after a "dispose" name exists (with one, frees look for
// the member and plain records go the full way too). After each sweep the
// free list gives back the same objects in the same order and state, into
// the same table entries, and what the garbage held is released alike.
TEST_F(GCTest, SweptStructsMatchThePlainFree)
{
    struct Shape {
        const char* name;
        int reals;      // members m0, m1, ...
        int deleted;    // of them, deleted again from the last one down
        bool link;      // a member referring to the struct made before
        bool text;      // a string member sharing the holder's text
        bool array;     // an array member
        bool watched;   // a weak reference's target
        bool prototype; // the struct made before as its own prototype
        bool remembered; // once held by the global object
        bool disposes;   // a "dispose" member, once the name exists
    };
    const Shape shapes[] = {
        {"empty", 0, 0, false, false, false, false, false, false, false},
        {"one real", 1, 0, false, false, false, false, false, false, false},
        {"four cells", 3, 0, true, false, false, false, false, false, false},
        {"five members", 5, 0, false, false, false, false, false, false, false},
        {"text", 2, 0, false, true, false, false, false, false, false},
        {"four cells, one text", 3, 0, false, true, false, false, false, false, false},
        {"array", 1, 0, false, false, true, false, false, false, false},
        {"watched", 2, 0, false, false, false, true, false, false, false},
        {"own prototype", 2, 0, true, false, false, false, true, false, false},
        {"deleted member", 3, 1, false, false, false, false, false, false, false},
        {"grown map", 9, 6, false, false, false, false, false, false, false},
        {"remembered", 2, 0, true, false, false, false, false, true, false},
        {"disposes", 1, 0, false, false, false, false, false, false, true},
    };
    auto run = [&](bool thread, bool fast) {
        GC_DestroyAll();
        // Fresh names: "dispose", entered by the run before, is unknown again.
        Variable_FreeNameTables();
        Variable_InitNameTables(0, 0, 0);
        GC_SetNewObjectGeneration(4);
        GC_CreateGlobalObject(0);
        GC_SetNewObjectGeneration(0);
        holder_ = nullptr;
        g_GCThreadOption = thread;
        GC_SetThreadInUse(thread);
        GC_SetSweepFastPath(fast);
        std::vector<std::vector<long long>> record;
        // Collections of generation 1 (no compaction follows: the entries
        // freed are taken again by the next adds) and of generation 4.
        const int collected[] = {1, 4, 4};
        for (int batch = 0; batch < 3; ++batch) {
            if (batch == 2)
                Id("dispose"); // the name exists from now on
            std::vector<TBObjectBase*> made;
            std::vector<CWeakRef*> watches;
            TBObjectBase* previous = nullptr;
            Holder()->AddString("shared text", "words", 7);
            g_Disposed = 0;
            if (batch == 2) // held, so that it outlives the structs it disposes
                Holder()->AddObject("method", Function_CreateNative(CountDispose, 0, false), 7);
            RValue* method = batch == 2 ? TBObjectBase_FindMember(Holder(), "method") : nullptr;
            RValue* shared = TBObjectBase_FindMember(Holder(), "shared text");
            for (int copy = 0; copy < 2; ++copy) {
                for (const Shape& s : shapes) {
                    TBObjectBase* o = NewStruct();
                    made.push_back(o);
                    for (int m = 0; m < s.reals; ++m)
                        o->AddReal(("m" + std::to_string(m)).c_str(), m, 7);
                    for (int m = s.reals - 1; m >= s.reals - s.deleted; --m) {
                        RValue out;
                        Member_DeleteDefault(o, &out, ("m" + std::to_string(m)).c_str(), false);
                    }
                    if (s.link && previous != nullptr)
                        o->AddObject("link", previous, 7);
                    if (s.text)
                        o->AddValue("text", shared, 7);
                    if (s.array) {
                        RValue* list = TBObjectBase_GetOwnRef(o, Id("list"));
                        RValue_Set(list, KIND_UNDEFINED, 0);
                        GCContextScope scope(o);
                        RValue item;
                        RValue_FromReal(&item, 1);
                        RValue_WriteIndexed(list, &item, nullptr, 2);
                        watches.push_back(Watch(list->arr));
                    }
                    if (s.disposes && method != nullptr)
                        o->AddValue("dispose", method, 7);
                    if (s.watched)
                        watches.push_back(Watch(o));
                    if (s.prototype && previous != nullptr)
                        o->prototype = previous;
                    if (s.remembered) {
                        g_pGlobalObject->AddObject("held", o, 7);
                        g_pGlobalObject->AddInt("held", 0, 7);
                    }
                    previous = o;
                }
            }
            GC_Step(collected[batch]);
            GC_WaitForThread();
            GCStats stats;
            GC_GetStats(&stats);
            int n = TBObjectBase_FreeListLength(kObjectKindStruct);
            record.push_back({stats.objectsCollected, n, ValueCell_FreeBytes(), shared->str->count, g_Disposed});
            // What the object table still holds: a swept object's entry is freed.
            record.back().insert(record.back().end(), std::begin(stats.objectsPerGeneration),
                                 std::end(stats.objectsPerGeneration));
            for (CWeakRef* w : watches)
                record.back().push_back(Alive(w));
            // Each struct's table index: -1 once swept (they all wait on the free list now).
            for (TBObjectBase* o : made)
                record.back().push_back(o->tableIndex);
            // The free list's objects in order, as the next structs take them.
            std::vector<std::vector<long long>> reused;
            for (int i = 0; i < n; ++i) {
                TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
                auto at = std::find(made.begin(), made.end(), o);
                std::vector<long long> r = {at - made.begin(), o->tableIndex, o->inlineCellsUsed, o->className != nullptr,
                                            o->getOwnHook != nullptr, o->deleteHook != nullptr,
                                            o->defineHook != nullptr, o->weakRefs != nullptr, o->weakRefCount,
                                            o->slots != nullptr};
                if (MemberMap* map = o->members) {
                    r.insert(r.end(), {map->used, map->slotCount});
                    for (int32_t k = 0; k < map->slotCount; ++k)
                        r.push_back(map->entries[k].hash);
                }
                // What the cells hold, an object as its place among the
                // structs made (a free cell keeps the value it last held).
                for (const RValue& cell : o->inlineMembers->cells)
                    r.insert(r.end(), {RValue_Kind(&cell),
                                       RValue_Kind(&cell) == KIND_OBJECT
                                           ? std::find(made.begin(), made.end(), cell.obj) - made.begin()
                                           : cell.i64});
                reused.push_back(r);
            }
            // With the thread in use the short free's records reach the free
            // list in the sweep, the others when the thread's frees are taken
            // over: the same objects, in another order. Compared as a set,
            // each without its table index (the adds give out entries in
            // turn), beside the indexes given, and without what its free
            // cells were left holding: the thread makes them undefined, the
            // short free leaves their values (a free cell is never read:
            // AReusedStructSeesNoneOfTheValuesItsFreedCellsHeld).
            if (thread) {
                std::vector<long long> indexes;
                for (std::vector<long long>& r : reused) {
                    indexes.push_back(r[1]);
                    r.erase(r.end() - 2 * kInlineCellCount, r.end());
                    r.erase(r.begin() + 1);
                }
                std::sort(indexes.begin(), indexes.end());
                std::sort(reused.begin(), reused.end());
                record.push_back(indexes);
            }
            record.insert(record.end(), reused.begin(), reused.end());
        }
        GC_SetSweepFastPath(true);
        return record;
    };
    // The pooled cells' free count carries over from run to run: a first run
    // leaves the pool as every later one finds it, also in a process that
    // runs this test alone.
    run(false, false);
    for (bool thread : {false, true}) {
        SCOPED_TRACE(thread ? "thread in use" : "no thread");
        std::vector<std::vector<long long>> plain = run(thread, false);
        std::vector<std::vector<long long>> fast = run(thread, true);
        ASSERT_EQ(plain.size(), fast.size());
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(plain[i], fast[i]) << "record " << i;
        // The table is as meant: every shape was swept, the plain records reused in some order.
        EXPECT_GE(fast[0][1], static_cast<long long>(2 * std::size(shapes)));
        EXPECT_EQ(fast[0][3], 1) << "the garbage's share of the text is released";
    }
}

// A swept struct's cells are freed with the values they held left in them
// (on the main thread, by the short free and the full one): a struct made
// from it must see none of them. Each way of entering a member answers the
// cell a never-used struct's gives, and the free cell that still holds an
// object keeps that object from nothing once its struct is made again.
TEST_F(GCTest, AReusedStructSeesNoneOfTheValuesItsFreedCellsHeld)
{
    struct Way {
        const char* name;
        RValue* (*enter)(TBObjectBase* o, int id);
    };
    static const Way ways[] = {
        {"own ref", [](TBObjectBase* o, int id) { return TBObjectBase_GetOwnRef(o, id); }},
        {"own member ref", [](TBObjectBase* o, int id) { return o->GetOwnMemberRef(id); }},
        {"member ref", [](TBObjectBase* o, int id) { return o->GetMemberRef(id); }},
        {"full own ref", [](TBObjectBase* o, int id) { return TBObjectBase_GetOwnRefFull(o, id); }},
        {"named real", [](TBObjectBase* o, int id) {
             o->AddReal(Variable_GetName(id), 3, 0);
             return TBObjectBase_FindMemberInMap(o, id);
         }},
    };
    enum Route { kShortFree, kFullFree, kThread };
    for (int route : {kShortFree, kFullFree, kThread}) {
        SCOPED_TRACE("route " + std::to_string(route));
        g_GCThreadOption = route == kThread;
        GC_SetThreadInUse(route == kThread);
        GC_SetSweepFastPath(route != kFullFree);
        const int ids[] = {Id("w0"), Id("w1"), Id("w2")};
        // The answers of every way in the first three cells, in order.
        auto answers = [&](bool reused) {
            std::vector<std::vector<long long>> out;
            for (const Way& way : ways) {
                SCOPED_TRACE(way.name);
                GC_Step(4);
                GC_WaitForThread();
                TBObjectBase_FreePools();
                TBObjectBase* last = nullptr;
                if (reused) {
                    // A struct whose four cells hold a real, a boolean, a
                    // real and an object, all with attributes set, swept
                    // with its object (which goes onto the free list first).
                    TBObjectBase* target = NewStruct();
                    last = NewStruct();
                    last->AddReal("x", 1.5, 7);
                    last->AddBool("y", true, 7);
                    last->AddReal("z", -2, 7);
                    last->AddObject("held", target, 7);
                    GC_Step(4);
                    GC_WaitForThread();
                    EXPECT_EQ(TBObjectBase_FreeListLength(kObjectKindStruct), 2) << "swept";
                }
                TBObjectBase* o = NewStruct();
                EXPECT_TRUE(!reused || o == last) << "made from the freed struct";
                Hold("o", o);
                for (int id : ids) {
                    const RValue* cell = way.enter(o, id);
                    if (cell == nullptr) {
                        ADD_FAILURE() << "no cell";
                        continue;
                    }
                    out.push_back({RValue_Kind(cell), cell->flags, cell->i64, TBObjectBase_MemberCount(o)});
                }
                if (reused) {
                    // The freed object made again and held by nothing: o's
                    // fourth cell, free, still holds its address.
                    CWeakRef* watch = Watch(NewStruct());
                    GC_Step(4);
                    GC_WaitForThread();
                    EXPECT_FALSE(Alive(watch)) << "kept by a free cell";
                    GC_RemoveRootObject(watch);
                }
                Drop("o");
            }
            return out;
        };
        EXPECT_EQ(answers(true), answers(false));
    }
    GC_SetSweepFastPath(true);
}

// The sweep takes the bitmap a word at a time where it can (the marked
// entries of a word counted at once, only the others read): over tables of
// live and dead objects of every generation, with holes left by an earlier
// collection and objects that the plain free does not take, it frees what
// the walk over every entry frees, in the same order.
TEST_F(GCTest, SweepingByWordsFreesWhatTheWalkOverEveryEntryFrees)
{
    struct Case {
        int G;
        int count;       // objects of the first wave (a second of half as many fills the holes)
        int alivePercent;
        unsigned seed;   // generations and liveness
    };
    const Case cases[] = {
        {2, 150, 50, 1}, {3, 150, 10, 2}, {4, 150, 90, 3}, {2, 200, 0, 4}, {3, 200, 100, 5},
        {1, 130, 30, 6}, {0, 100, 60, 7}, {4, 300, 97, 8}, {3, 70, 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("G " + std::to_string(c.G) + ", seed " + std::to_string(c.seed));
        auto run = [&](bool fast) {
            GC_DestroyAll();
            g_GCThreadOption = false;
            GC_SetThreadInUse(false);
            GC_SetNewObjectGeneration(4);
            GC_CreateGlobalObject(0);
            GC_SetSweepFastPath(fast);
            unsigned state = c.seed;
            auto next = [&state](unsigned range) {
                state = state * 1103515245u + 12345u;
                return (state >> 16) % range;
            };
            std::vector<TBObjectBase*> made;
            std::vector<std::vector<long long>> record;
            auto wave = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    GC_SetNewObjectGeneration(static_cast<int>(next(5)));
                    TBObjectBase* o = NewStruct();
                    made.push_back(o);
                    o->AddReal("x", i, 7);
                    if (next(8) == 0)
                        o->AddString("label", "not plain", 7); // the full free
                    if (static_cast<int>(next(100)) < c.alivePercent)
                        GC_AddRootObject(o);
                }
                GC_SetNewObjectGeneration(0);
            };
            auto collect = [&](int G) {
                GC_Step(G);
                GCStats stats;
                GC_GetStats(&stats);
                record.push_back({stats.objectsCollected});
                record.back().insert(record.back().end(), std::begin(stats.objectsPerGeneration),
                                     std::end(stats.objectsPerGeneration));
                for (TBObjectBase* o : made)
                    record.back().push_back(o->tableIndex);
                // The freed objects in the order of the free list: the sweep's order.
                std::vector<long long> order;
                for (int n = TBObjectBase_FreeListLength(kObjectKindStruct); n > 0; --n) {
                    TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
                    order.push_back(std::find(made.begin(), made.end(), o) - made.begin());
                }
                record.push_back(order);
            };
            wave(c.count);
            collect(1); // no compaction: the dead young objects leave holes
            wave(c.count / 2);
            collect(c.G);
            collect(4);
            GC_SetSweepFastPath(true);
            return record;
        };
        std::vector<std::vector<long long>> plain = run(false);
        std::vector<std::vector<long long>> fast = run(true);
        ASSERT_EQ(plain.size(), fast.size());
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(plain[i], fast[i]) << "record " << i;
    }
}

// A mark and a sweep of a small struct read its second to fourth lines, not
// the first (the virtual table, its class, the hooks a make writes); a mark
// reads only the second (what a push and a mark test and write) and the
// fourth (the cells): on a live set larger than the caches every line a mark
// reads is a miss.
TEST_F(GCTest, WhatTheMarkAndTheSweepReadOfAStructSitsPastItsFirstLine)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define READ_FIELD(f) FIELD_AT(CInlineObject, f)
    const FieldAt marked[] = {
        READ_FIELD(slots),          READ_FIELD(prototype),      READ_FIELD(members),
        READ_FIELD(inlineMembers),  READ_FIELD(weakRefCount),   READ_FIELD(inlineCellsUsed),
        READ_FIELD(objectFlags),    READ_FIELD(lastPassMarked), READ_FIELD(generation),
        READ_FIELD(tableIndex),
    };
    const FieldAt swept[] = {
        READ_FIELD(nextFree), READ_FIELD(getOwnHook), READ_FIELD(weakRefs), READ_FIELD(objectKind), READ_FIELD(store),
    };
    const size_t cells = offsetof(CInlineObject, store) + offsetof(InlineMembers, cells);
#undef READ_FIELD
#pragma GCC diagnostic pop
    // The memory manager's 256-byte blocks are aligned to their size: the
    // offsets' lines are the block's.
    EXPECT_LE(sizeof(CInlineObject), 256u);
    for (const FieldAt& f : marked) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.offset / 64, 1u);
        EXPECT_EQ((f.offset + f.size - 1) / 64, 1u);
    }
    EXPECT_EQ(cells, 192u);
    EXPECT_EQ(sizeof(InlineMembers::cells), 64u);
    for (const FieldAt& f : swept) {
        SCOPED_TRACE(f.name);
        EXPECT_GE(f.offset, 64u);
        EXPECT_LE(f.offset + f.size, sizeof(CInlineObject));
    }
}
