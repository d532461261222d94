#include "object_support.h"

#include "value/convert.h"
#include "value/object_runtime.h"

#include <json-c/json.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

RValue* ReturnFortyTwo(TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**)
{
    RValue_FromReal(result, 42);
    return result;
}

// The self the last native call saw, and how often it ran.
TBObjectBase* g_SeenSelf = nullptr;
int g_Calls = 0;
void CountCall(RValue& result, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    g_SeenSelf = self;
    ++g_Calls;
    RValue_FromReal(&result, 1);
}

class ObjectTest : public CollectorTest {
protected:
    ObjectTest()
    {
        g_SeenSelf = nullptr;
        g_Calls = 0;
    }
};

} // namespace

TEST_F(ObjectTest, LookupWalksThePrototypeChain)
{
    TBObjectBase* base = NewStruct();
    TBObjectBase* middle = NewStruct();
    TBObjectBase* object = NewStruct();
    middle->prototype = base;
    object->prototype = middle;
    base->AddReal("speed", 3, 7);
    int speed = Id("speed");

    // The prototype's own cell, not a copy, and no own member made by the read.
    RValue* cell = object->GetMemberRef(speed);
    EXPECT_EQ(cell, TBObjectBase_FindMemberInMap(base, speed));
    EXPECT_EQ(cell->real, 3.0);
    EXPECT_EQ(TBObjectBase_FindMemberInMap(object, speed), nullptr);

    // An own member hides the prototype's.
    object->AddReal("speed", 5, 7);
    EXPECT_EQ(object->GetMemberRef(speed)->real, 5.0);

    // A name nobody has: an own cell of the default member kind, found again.
    int missing = Id("missing");
    RValue* made = object->GetMemberRef(missing);
    EXPECT_EQ(RValue_Kind(made), KIND_UNSET);
    EXPECT_EQ(object->GetMemberRef(missing), made);
    EXPECT_EQ(TBObjectBase_FindMemberInMap(object, missing), made);
    EXPECT_EQ(TBObjectBase_FindMemberInMap(base, missing), nullptr);
    EXPECT_FALSE(TBObjectBase_HasMember(object, "missing")); // unset members do not count
    EXPECT_TRUE(TBObjectBase_HasMember(object, "speed"));
}

TEST_F(ObjectTest, AccessorMembersReadThroughTheirGetter)
{
    static const NativeProperty properties[] = {{"answer", ReturnFortyTwo, nullptr}};
    static TBObjectBase* classPrototype = nullptr;
    classPrototype = nullptr;
    TBObjectBase* object = NewStruct();
    TBObjectBase_InitNativeClass(object, &classPrototype, "Question", "QuestionPrototype", properties, 1);
    ASSERT_NE(classPrototype, nullptr);
    EXPECT_EQ(object->prototype, classPrototype);
    EXPECT_STREQ(object->className, "Question");
    EXPECT_STREQ(classPrototype->className, "QuestionPrototype");

    RValue* read = object->GetMemberRef(Id("answer"));
    EXPECT_EQ(RValue_Kind(read), KIND_NUMBER);
    EXPECT_EQ(read->real, 42.0);

    // A second object of the class shares the prototype.
    TBObjectBase* other = NewStruct();
    TBObjectBase_InitNativeClass(other, &classPrototype, "Question", "QuestionPrototype", properties, 1);
    EXPECT_EQ(other->prototype, classPrototype);

    AccessorParts parts;
    RValue* stored = TBObjectBase_FindMemberInMap(classPrototype, Id("answer"));
    ASSERT_TRUE(stored != nullptr && RValue_Kind(stored) == KIND_OBJECT);
    ASSERT_TRUE(Accessor_GetParts(stored->obj, &parts));
    EXPECT_EQ(parts.getter, &ReturnFortyTwo);
    EXPECT_EQ(parts.setter, nullptr);
    EXPECT_STREQ(stored->obj->className, "Property");
    EXPECT_FALSE(Accessor_GetParts(object, &parts));

    // Freeing every object frees the prototype too: the class makes its next one anew.
    GC_DestroyAll();
    EXPECT_EQ(classPrototype, nullptr);
    TBObjectBase* later = NewStruct();
    TBObjectBase_InitNativeClass(later, &classPrototype, "Question", "QuestionPrototype", properties, 1);
    ASSERT_NE(classPrototype, nullptr);
    EXPECT_EQ(later->GetMemberRef(Id("answer"))->real, 42.0);
}

TEST_F(ObjectTest, WeakReferencesAreClearedWhenTheirTargetDies)
{
    TBObjectBase* target = NewStruct();
    auto* weak = new CWeakRef();
    EXPECT_STREQ(weak->className, "WeakRef");
    weak->SetTarget(target);
    ASSERT_EQ(target->weakRefCount, 1u);

    RValue* ref = weak->GetMemberRef(Id("ref"));
    ASSERT_EQ(RValue_Kind(ref), KIND_OBJECT);
    EXPECT_EQ(ref->obj, target);

    // An indexed read of "ref" is an error.
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    RValue index;
    RValue_FromInt64(&index, 0);
    RValue* args[] = {&index};
    EXPECT_EQ(RaisedMessage([&] { CWeakRef_GetRef(weak, weak, &result, 1, args); }),
              "trying to index a property which is not an array");

    TBObjectBase_Free(target, false);
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(RValue_Kind(weak->GetMemberRef(Id("ref"))), KIND_UNDEFINED);

    // Freeing a weak reference takes it out of its target's list (the last entry fills the gap).
    TBObjectBase* other = NewStruct();
    auto* first = new CWeakRef();
    auto* second = new CWeakRef();
    auto* third = new CWeakRef();
    first->SetTarget(other);
    second->SetTarget(other);
    third->SetTarget(other);
    TBObjectBase_Free(first, false);
    ASSERT_EQ(other->weakRefCount, 2u);
    EXPECT_EQ(other->weakRefs[0], third);
    EXPECT_EQ(other->weakRefs[1], second);
    second->SetTarget(NewStruct()); // re-pointing leaves the old list
    EXPECT_EQ(other->weakRefCount, 1u);
}

TEST_F(ObjectTest, NamedMembers)
{
    TBObjectBase* o = NewStruct();
    o->AddInt("i", 7, 7);
    o->AddReal("r", 2.5, 1);
    o->AddInt64("l", int64_t(1) << 40, 7);
    o->AddBool("b", true, 7);
    o->AddString("s", "text", 7);
    o->AddPointer("p", o, 7);
    const struct {
        const char* name;
        uint32_t kind;
    } expected[] = {{"i", KIND_NUMBER}, {"r", KIND_NUMBER}, {"l", KIND_INT64}, {"b", KIND_BOOL}, {"s", KIND_STRING}, {"p", KIND_PTR}};
    for (auto& e : expected) {
        RValue* cell = TBObjectBase_FindMember(o, e.name);
        ASSERT_NE(cell, nullptr) << e.name;
        EXPECT_EQ(RValue_Kind(cell), e.kind) << e.name;
    }
    EXPECT_EQ(TBObjectBase_FindMember(o, "r")->flags, 1u);
    EXPECT_EQ(TBObjectBase_FindMember(o, "b")->real, 1.0);
    EXPECT_STREQ(RValue_StringText(TBObjectBase_FindMember(o, "s")), "text");

    // A string replaced by its own text, and a value copied in.
    o->AddString("s", RValue_StringText(TBObjectBase_FindMember(o, "s")), 7);
    EXPECT_STREQ(RValue_StringText(TBObjectBase_FindMember(o, "s")), "text");
    RValue copied = String("copied");
    o->AddValue("v", &copied, 7);
    EXPECT_EQ(copied.str->count, 2);
    RValue_Reset(&copied);

    // Not extensible: nothing is added.
    o->objectFlags &= ~OBJECT_FLAG_EXTENSIBLE;
    o->AddInt("late", 1, 7);
    EXPECT_FALSE(TBObjectBase_HasMember(o, "late"));
}

TEST_F(ObjectTest, FreedStructsAreReusedAndDisposeRunsOnce)
{
    TBObjectBase* o = NewStruct();
    o->AddObject("dispose", Function_CreateNative(CountCall, 0, false), 7);
    o->AddString("name", "kept", 7);
    TBObjectBase_Free(o, true);
    EXPECT_EQ(g_Calls, 1);
    EXPECT_EQ(g_SeenSelf, o);
    EXPECT_EQ(o->tableIndex, -1);
    EXPECT_EQ(TBObjectBase_FreeListLength(kObjectKindStruct), 1);

    // The next struct is the same object: no prototype, no class name, flags 1,
    // no members and no map (its two members were in its block).
    TBObjectBase* again = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    ASSERT_EQ(again, o);
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->className, nullptr);
    EXPECT_EQ(again->getOwnHook, nullptr);
    EXPECT_EQ(again->objectFlags, OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(again->members, nullptr);
    EXPECT_EQ(TBObjectBase_MemberCount(again), 0);
    EXPECT_GE(again->tableIndex, 0);
    EXPECT_EQ(TBObjectBase_FreeListLength(kObjectKindStruct), 0);
    EXPECT_EQ(g_Calls, 1);

    // Kinds other than 0, 2 and 4 are deleted, not kept.
    TBObjectBase_Free(new CWeakRef(), false);
    EXPECT_EQ(TBObjectBase_FreeListLength(kObjectKindWeakRef), 0);

    // Idle time deletes what waits on the free lists.
    std::vector<TBObjectBase*> made;
    for (int i = 0; i < 20; ++i)
        made.push_back(NewStruct());
    for (TBObjectBase* o : made)
        TBObjectBase_Free(o, false);
    EXPECT_EQ(TBObjectBase_FreeListLength(kObjectKindStruct), 20);
    EXPECT_GT(TBObjectBase_DeleteFreeFor(10000000), 0);
    EXPECT_EQ(TBObjectBase_FreeListLength(kObjectKindStruct), 0);
}

TEST_F(ObjectTest, CallableValues)
{
    g_ObjectHooks.builtinFunctionCount = [] { return 10; };
    g_ObjectHooks.scriptExists = [](int index) { return index == 3; };
    TBObjectBase* function = Function_CreateNative(CountCall, 2, true);
    EXPECT_EQ(function->objectKind, kObjectKindCallable);
    EXPECT_NE(function->objectFlags & OBJECT_FLAG_CONSTRUCTOR, 0u);
    EXPECT_EQ(TBObjectBase_FindMember(function, "length")->real, 2.0);

    RValue v;
    RValue_FromCachedObject(&v, function);
    EXPECT_TRUE(RValue_IsCallable(&v));
    RValue_FromCachedObject(&v, NewStruct());
    EXPECT_FALSE(RValue_IsCallable(&v));
    const std::pair<double, bool> numbers[] = {{0, true}, {9, true}, {10, false}, {-1, false},
                                               {100003, true}, {100004, false}, {1e300, false}};
    for (auto [n, callable] : numbers) {
        RValue_FromReal(&v, n);
        EXPECT_EQ(RValue_IsCallable(&v), callable) << n;
    }
    RValue_FromInt64(&v, 100003);
    EXPECT_TRUE(RValue_IsCallable(&v));
    RValue_CreateString(&v, "3");
    EXPECT_FALSE(RValue_IsCallable(&v));
    RValue_Reset(&v);
}

TEST_F(ObjectTest, FreeCellsAreCountedWhenTheyJoinTheFreeList)
{
    RValue* cells[3] = {ValueCell_Alloc(), ValueCell_Alloc(), ValueCell_Alloc()};
    const int64_t before = ValueCell_FreeBytes();
    // Cells the collector thread hands back in a batch join the list, and the count, when taken.
    CellBatch batch;
    ValueCell_Free(cells[0], &batch);
    ValueCell_Free(cells[1], &batch);
    ValueCell_TakeBatch(&batch);
    EXPECT_EQ(ValueCell_FreeBytes(), before + 32);
    ValueCell_Free(cells[2], nullptr);
    EXPECT_EQ(ValueCell_FreeBytes(), before + 48);
    RValue* again = ValueCell_Alloc(); // the last freed, from the list
    EXPECT_EQ(again, cells[2]);
    EXPECT_EQ(ValueCell_FreeBytes(), before + 32);
    ValueCell_Free(again, nullptr);
}

// A member's cell stays where it is while the map grows past the object's own
// cells and while other members leave and new ones take their cells.
TEST_F(ObjectTest, MemberCellsStayPutWhileMembersComeAndGo)
{
    TBObjectBase* o = NewStruct();
    constexpr int kMembers = 40;
    std::vector<RValue*> cells;
    auto name = [](int k) { return "m" + std::to_string(k); };
    for (int k = 0; k < kMembers; ++k) {
        o->AddReal(name(k).c_str(), k, 7);
        cells.push_back(TBObjectBase_FindMember(o, name(k).c_str()));
    }
    auto remove = [o](const std::string& n) {
        ASSERT_TRUE(TBObjectBase_RemoveMember(o, Variable_FindName(nullptr, n.c_str()))) << n;
    };
    // Out go one of the first members and one of the later ones; two new
    // members come in, holding texts (released when the object is freed).
    remove(name(1));
    remove(name(30));
    o->AddString("late0", "first", 7);
    o->AddString("late1", "second", 7);
    EXPECT_EQ(TBObjectBase_MemberCount(o), kMembers);
    for (int k = 0; k < kMembers; ++k) {
        if (k == 1 || k == 30) {
            EXPECT_FALSE(TBObjectBase_HasMember(o, name(k).c_str()));
            continue;
        }
        EXPECT_EQ(TBObjectBase_FindMember(o, name(k).c_str()), cells[k]) << k;
        EXPECT_EQ(cells[k]->real, k) << k;
    }
    EXPECT_STREQ(RValue_StringText(TBObjectBase_FindMember(o, "late0")), "first");
    EXPECT_STREQ(RValue_StringText(TBObjectBase_FindMember(o, "late1")), "second");
    TBObjectBase_Free(o, true);
}

TEST_F(ObjectTest, NewOwnMembersLandWhereAFindThenInsertPutsThem)
{
    // Colliding ids (displacement), growth and removals: after every step
    // the object's members walk in the order of a map that finds each id and
    // inserts the absent ones (so member order stays the same), its member
    // map (once it has one) matches that map slot by slot, and a lookup that
    // never makes finds every id the same map finds, and no other. With the
    // block's and the home slot's answers, without them (the full walks for
    // every id), and with no block (a map from the first member).
    std::vector<int> ids;
    for (int id = 1; ids.size() < 6; ++id)
        if ((MemberMap::StoredHash(id) & 7) == 3)
            ids.push_back(id);
    for (int k = 0; k < 200; ++k)
        ids.push_back(k * 7919 % 997);
    struct Mode {
        const char* name;
        bool fast, block;
    };
    for (const Mode& mode : {Mode{"block and home-slot answers", true, true}, Mode{"full walks", false, true},
                             Mode{"no block", true, false}}) {
        SCOPED_TRACE(mode.name);
        TBObjectBase_SetOwnRefFastPath(mode.fast);
        TBObjectBase_SetMemberBlock(mode.block);
        TBObjectBase* o = NewStruct();
        MemberMap expected;
        expected.Init(8);
        for (size_t i = 0; i < ids.size(); ++i) {
            int32_t used = TBObjectBase_MemberCount(o);
            auto* before = expected.Find(ids[i]);
            RValue* cell = TBObjectBase_GetOwnRef(o, ids[i]);
            ASSERT_NE(cell, nullptr);
            if (before != nullptr) {
                EXPECT_EQ(cell, before->value) << ids[i]; // a present member is found, not made again
                EXPECT_EQ(TBObjectBase_MemberCount(o), used);
            } else {
                expected.Insert(ids[i], cell);
            }
            if (i % 7 == 6) {
                int gone = ids[i / 2];
                if (expected.Find(gone) != nullptr) {
                    EXPECT_TRUE(TBObjectBase_RemoveMember(o, gone));
                    expected.Remove(gone);
                }
            }
            std::vector<MemberMap::Entry> walked, wanted;
            TBObjectBase_ForEachMember(o, [&](const MemberMap::Entry& e) { walked.push_back(e); });
            expected.ForEach([&](const MemberMap::Entry& e) { wanted.push_back(e); });
            ASSERT_EQ(walked.size(), wanted.size()) << i;
            for (size_t k = 0; k < walked.size(); ++k)
                ASSERT_TRUE(walked[k].key == wanted[k].key && walked[k].value == wanted[k].value) << "step " << i << ", member " << k;
            ASSERT_EQ(TBObjectBase_MemberCount(o), expected.used) << i;
            EXPECT_EQ(o->members == nullptr, mode.block && i < 4) << "the block holds the first four, then a map" << i;
            if (o->members == nullptr)
                continue;
            ASSERT_EQ(o->members->slotCount, expected.slotCount) << i;
            ASSERT_EQ(o->members->used, expected.used) << i;
            for (int32_t s = 0; s < expected.slotCount; ++s) {
                const auto& a = o->members->entries[s];
                const auto& b = expected.entries[s];
                ASSERT_TRUE(a.hash == b.hash && a.key == b.key && a.value == b.value) << "step " << i << ", slot " << s;
            }
            for (int id : ids) {
                auto* e = expected.Find(id);
                ASSERT_EQ(TBObjectBase_FindSlot(o, id), e != nullptr ? e->value : nullptr) << "step " << i << ", id " << id;
            }
        }
        expected.Free();
        TBObjectBase_Free(o, true);
    }
    TBObjectBase_SetOwnRefFastPath(true);
    TBObjectBase_SetMemberBlock(true);
}

// With a slot array, an id inside it answers its slot; one past its end, or
// below 0, is an own member, made once and found again, the array
// untouched; past the block too (five of them, the last in the map).
TEST_F(ObjectTest, IdsPastTheSlotArrayAreOwnMembers)
{
    TBObjectBase* o = TBObjectBase_Alloc(3, kMemberKindUndefined, kObjectKindStruct, true);
    ASSERT_NE(o->slots, nullptr);
    for (int id : {0, 2})
        EXPECT_EQ(TBObjectBase_GetOwnRef(o, id), &o->slots[id]) << id;
    EXPECT_EQ(TBObjectBase_MemberCount(o), 0);
    const int ids[] = {3, 40, -1, INT_MIN, 41};
    std::vector<RValue*> cells;
    for (int id : ids) {
        RValue* cell = TBObjectBase_GetOwnRef(o, id);
        ASSERT_NE(cell, nullptr) << id;
        EXPECT_TRUE(cell < o->slots || cell >= o->slots + 3) << id;
        cells.push_back(cell);
    }
    ASSERT_NE(o->members, nullptr);
    for (size_t k = 0; k < cells.size(); ++k) {
        auto* e = o->members->Find(ids[k]);
        ASSERT_NE(e, nullptr) << ids[k];
        EXPECT_EQ(e->value, cells[k]) << ids[k];
        EXPECT_EQ(TBObjectBase_GetOwnRef(o, ids[k]), cells[k]) << ids[k];
        EXPECT_EQ(TBObjectBase_FindSlot(o, ids[k]), cells[k]) << ids[k];
    }
    EXPECT_EQ(TBObjectBase_MemberCount(o), 5);
    TBObjectBase_Free(o, true);
}

// A member map whose entries cannot be had (memory refused) is not kept:
// each way of making or finding a member answers null and leaves the object
// without a map, which the home look reads as "not decided". Once memory is
// there again the same access makes the map and the member, found after.
// The map comes at the first member without the block, at the fifth with it
// (the block's four need no memory).
TEST_F(ObjectTest, AMapWhoseEntriesCannotBeMadeIsNotKept)
{
    const int id = Id("refused");
    const int first[] = {Id("b0"), Id("b1"), Id("b2"), Id("b3")};
    using Access = RValue* (*)(TBObjectBase*, int);
    struct Case {
        const char* name;
        Access access;
        bool fast;
    };
    const Case cases[] = {
        {"own ref, home look", [](TBObjectBase* o, int i) { return TBObjectBase_GetOwnRef(o, i); }, true},
        {"own ref, map alone", [](TBObjectBase* o, int i) { return TBObjectBase_GetOwnRef(o, i); }, false},
        {"own member", [](TBObjectBase* o, int i) { return o->GetOwnMemberRef(i); }, true},
        {"member for reading", [](TBObjectBase* o, int i) { return o->GetMemberRef(i); }, true},
    };
    for (bool block : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (block ? ", past the block" : ", no block"));
            TBObjectBase_SetOwnRefFastPath(c.fast);
            TBObjectBase_SetMemberBlock(block);
            TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
            Struct_InitObjectPtr(o);
            ASSERT_EQ(o->members, nullptr);
            Memory_SetRequestLimit(sizeof(MemberMap::Entry) * 8 - 1); // the first map's entries
            const int held = block ? 4 : 0;
            for (int k = 0; k < held; ++k)
                ASSERT_NE(c.access(o, first[k]), nullptr) << k;
            RValue* refused = c.access(o, id);
            RValue* again = c.access(o, id);
            Memory_SetRequestLimit(0);
            EXPECT_EQ(refused, nullptr);
            EXPECT_EQ(again, nullptr);
            EXPECT_EQ(o->members, nullptr);
            EXPECT_EQ(TBObjectBase_FindSlot(o, id), nullptr);
            EXPECT_EQ(TBObjectBase_MemberCount(o), held);
            RValue* made = c.access(o, id);
            ASSERT_NE(made, nullptr);
            ASSERT_NE(o->members, nullptr);
            EXPECT_NE(o->members->entries, nullptr);
            EXPECT_EQ(o->members->used, held + 1);
            EXPECT_EQ(TBObjectBase_FindSlot(o, id), made);
            EXPECT_EQ(c.access(o, id), made);
            for (int k = 0; k < held; ++k)
                EXPECT_EQ(TBObjectBase_FindSlot(o, first[k]), &o->inlineMembers->cells[k]) << k;
            TBObjectBase_Free(o, false); // the map goes too: the next case's object is made without one
        }
    TBObjectBase_SetOwnRefFastPath(true);
    TBObjectBase_SetMemberBlock(true);
}

// A fresh member cell comes from the pool (whose new blocks carry fill
// bytes) or from a freed member: either way its flags start clear, so that
// a pointer stored in it later is never taken as one to delete.
TEST_F(ObjectTest, FreshMemberCellsStartWithClearFlags)
{
    TBObjectBase* object = NewStruct();
    for (int i = 0; i < 3000; ++i) { // past the free list, into new pool blocks
        const RValue* cell = object->GetOwnMemberRef(Id(("fresh" + std::to_string(i)).c_str()));
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->flags, 0u) << i;
    }
}

// Objects that TBObjectBase_Alloc made are torn down by a direct call of the
// base's teardown when freed; any other object through its virtual table.
// Both must leave the same: weak references cleared, values released, the
// map kept empty or gone, the object on its kind's free list.
// An object taken from a free list starts as a new one does: the short
// reuse of slotless objects and the full make (new objects, slot arrays)
// leave the same fields, and the list stays linked both ways.
TEST_F(ObjectTest, AReusedObjectStartsAsANewOneDoes)
{
    struct Case {
        int count;
        uint32_t memberKind;
        int kind;
        bool withSlotArray;
    };
    const Case cases[] = {
        {0, kMemberKindUnset, kObjectKindStruct, false},      {0, kMemberKindUndefined, kObjectKindStruct, false},
        {-1, 7, kObjectKindAccessor, false},                  {0, kMemberKindUnset, kObjectKindPropertyPair, true},
        {3, kMemberKindUnset, kObjectKindStruct, true},       {2, 5, kObjectKindPropertyPair, false},
    };
    auto fields = [](TBObjectBase* o) {
        return std::vector<long long>{o->slotCount, o->defaultMemberKind, o->objectKind, o->nextFree != nullptr,
                                      o->environment != nullptr, o->prototype != nullptr, o->className != nullptr,
                                      o->getOwnHook != nullptr, o->deleteHook != nullptr, o->defineHook != nullptr,
                                      o->objectFlags, o->generation, o->tableIndex >= 0,
                                      o->creationPass, o->slots != nullptr, o->inlineMembers != nullptr};
    };
    // Freed by the full free, or swept (plain records by their short free),
    // on the main thread or handed to the collector thread.
    enum Route { kFree, kSwept, kSweptOnThread };
    for (const Case& c : cases)
    for (int route : {kFree, kSwept, kSweptOnThread}) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.memberKind) + " " + std::to_string(c.kind) +
                     (c.withSlotArray ? " with slots" : "") + ", route " + std::to_string(route));
        g_GCThreadOption = route == kSweptOnThread;
        GC_Step(4); // the objects the last round left
        GC_WaitForThread();
        TBObjectBase_FreePools();
        GC_SetNewObjectGeneration(2);
        TBObjectBase* made[3];
        std::vector<long long> fresh[3];
        for (int i = 0; i < 3; ++i) {
            made[i] = TBObjectBase_Alloc(c.count, c.memberKind, c.kind, c.withSlotArray);
            fresh[i] = fields(made[i]);
        }
        // A life between: a class, a prototype, an enclosing scope, members,
        // flags, a later generation.
        for (TBObjectBase* o : made) {
            Struct_InitObjectPtr(o);
            o->environment = g_pGlobalObject;
            o->AddReal("m", 1, 7);
            o->objectFlags |= OBJECT_FLAG_DISPOSED | OBJECT_FLAG_CONSTRUCTOR;
        }
        if (route == kFree) {
            for (TBObjectBase* o : made)
                TBObjectBase_Free(o, true);
        } else {
            GC_Step(2);
            GC_WaitForThread();
            ASSERT_EQ(TBObjectBase_FreeListLength(c.kind), 3) << "swept";
        }
        GC_SetNewObjectGeneration(1);
        for (int i = 2; i >= 0; --i) {
            TBObjectBase* again = TBObjectBase_Alloc(c.count, c.memberKind, c.kind, c.withSlotArray);
            ASSERT_EQ(again, made[i]) << "the last freed first";
            std::vector<long long> expected = fresh[i];
            expected[11] = 1;                // the generation new objects take now
            expected[13] = GC_PassNumber(); // and the pass (a sweep's passes came between)
            EXPECT_EQ(fields(again), expected);
            EXPECT_EQ(TBObjectBase_FreeListLength(c.kind), i);
        }
        GC_SetNewObjectGeneration(0);
    }
}

// Struct_NewObject writes a reused struct's fields once where the alloc and
// the init clear and set them: both make the same struct, from an empty free
// list, from one a plain free or a collection's sweep left (after a life
// with a class, hooks, another prototype, members and flags), in a
// generation older than the prototype's (whose store remembers it) and not.
TEST_F(ObjectTest, NewObjectMakesWhatTheAllocAndTheInitMake)
{
    g_GCThreadOption = false;
    GC_SetThreadInUse(false);
    TBObjectBase* prototype = Struct_CreateObjectPrototype();
    TBObjectBase* other = HeldStruct("other");
    enum Before { kEmpty, kFreed, kSwept };
    auto fields = [&](TBObjectBase* o) {
        return std::vector<long long>{o->slotCount,
                                      o->defaultMemberKind,
                                      o->objectKind,
                                      o->nextFree != nullptr,
                                      o->environment != nullptr,
                                      o->prototype == prototype,
                                      o->className != nullptr ? std::string(o->className) == "Object" : -1,
                                      o->getOwnHook == Member_GetOwnDefault,
                                      o->deleteHook == Member_DeleteDefault,
                                      o->defineHook == Member_DefineDefault,
                                      o->objectFlags,
                                      o->generation,
                                      o->tableIndex >= 0,
                                      o->creationPass == GC_PassNumber(),
                                      o->slots != nullptr,
                                      o->inlineMembers != nullptr,
                                      TBObjectBase_MemberCount(o),
                                      (prototype->objectFlags & OBJECT_FLAG_REMEMBERED) != 0,
                                      TBObjectBase_FreeListLength(kObjectKindStruct)};
    };
    auto make = [&](int before, int generation, bool fast) {
        TBObjectBase_FreePools();
        GC_ForgetObject(prototype);
        if (before != kEmpty) {
            TBObjectBase* life = TBObjectBase_Alloc(0, kMemberKindUndefined, kObjectKindStruct, false);
            life->className = "Life";
            life->getOwnHook = Member_GetOwnDefault;
            life->prototype = other;
            life->environment = other;
            life->AddReal("a", 1, 7);
            life->AddReal("b", 2, 7);
            life->objectFlags |= OBJECT_FLAG_DISPOSED | OBJECT_FLAG_CONSTRUCTOR;
            if (before == kFreed) {
                TBObjectBase_Free(life, true);
            } else {
                GC_Step(0);
                EXPECT_EQ(TBObjectBase_FreeListLength(kObjectKindStruct), 1) << "swept";
            }
        }
        GC_SetNewObjectGeneration(generation);
        TBObjectBase* o = fast ? Struct_NewObject() : TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        if (!fast)
            Struct_InitObjectPtr(o);
        GC_SetNewObjectGeneration(0);
        std::vector<long long> out = fields(o);
        TBObjectBase_Free(o, true);
        return out;
    };
    for (int before : {kEmpty, kFreed, kSwept})
        for (int generation : {0, 3}) {
            const std::vector<long long> plain = make(before, generation, false);
            EXPECT_EQ(make(before, generation, true), plain) << "before " << before << ", generation " << generation;
        }
}

TEST_F(ObjectTest, FreeingAnAllocatedObjectMatchesTheVirtualTeardown)
{
    struct Case {
        int kind;
        bool keepMap;
        int members; // numbers and strings by turns; past four they sit in pooled cells
        bool watched;
    };
    const Case cases[] = {
        {kObjectKindStruct, true, 0, false},        {kObjectKindStruct, true, 2, true},
        {kObjectKindStruct, false, 3, false},       {kObjectKindStruct, true, 6, true},
        {kObjectKindStruct, true, 12, false},       {kObjectKindPropertyPair, true, 4, true},
        {kObjectKindStruct, true, 5, false},
        {kObjectKindAccessor, false, 5, true},      {kObjectKindAccessor, true, 1, false},
    };
    RValue text = String("shared text");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.keepMap ? " keep " : " drop ") + std::to_string(c.members) +
                     (c.watched ? " watched" : ""));
        TBObjectBase* allocated = TBObjectBase_Alloc(0, kMemberKindUnset, c.kind, false);
        auto* plain = new TBObjectBase(0, kMemberKindUnset);
        plain->objectKind = c.kind;
        GC_EnterObject(plain);
        ASSERT_NE(allocated->inlineMembers, nullptr);
        ASSERT_EQ(plain->inlineMembers, nullptr);
        std::vector<CWeakRef*> weak;
        for (TBObjectBase* o : {allocated, plain}) {
            Struct_InitObjectPtr(o);
            for (int m = 0; m < c.members; ++m) {
                std::string name = "m" + std::to_string(m);
                if (m % 2 == 0)
                    o->AddReal(name.c_str(), m, 7);
                else
                    o->AddValue(name.c_str(), &text, 7);
            }
            if (c.watched) {
                weak.push_back(new CWeakRef());
                weak.back()->SetTarget(o);
            }
        }
        int freeBefore = TBObjectBase_FreeListLength(c.kind);
        for (TBObjectBase* o : {allocated, plain}) {
            TBObjectBase_Free(o, c.keepMap);
            EXPECT_EQ(o->tableIndex, -1);
            EXPECT_EQ(o->prototype, nullptr);
            EXPECT_EQ(o->weakRefs, nullptr);
            EXPECT_EQ(o->weakRefCount, 0u);
            EXPECT_EQ(TBObjectBase_MemberCount(o), 0);
        }
        // The plain object keeps a small map when asked to; the allocated one
        // goes back to its block, a map it grew (of eight slots) kept aside.
        if (c.keepMap && c.members > 0 && c.members <= 4) {
            ASSERT_NE(plain->members, nullptr);
            EXPECT_EQ(plain->members->used, 0);
        } else if (c.members > 0 && !c.keepMap) {
            EXPECT_EQ(plain->members, nullptr);
        }
        EXPECT_EQ(allocated->members, nullptr);
        EXPECT_EQ(allocated->inlineMembers->spare != nullptr, c.keepMap && c.members == 5);
        EXPECT_EQ(allocated->inlineCellsUsed, 0u);
        for (CWeakRef* w : weak)
            EXPECT_EQ(w->target, nullptr);
        EXPECT_EQ(text.str->count, 1) << "every copy of the text released";
        EXPECT_EQ(TBObjectBase_FreeListLength(c.kind), freeBefore + 2);
        // Taken back off the list, most recently freed first.
        EXPECT_EQ(TBObjectBase_Alloc(0, kMemberKindUnset, c.kind, false), plain);
        EXPECT_EQ(TBObjectBase_Alloc(0, kMemberKindUnset, c.kind, false), allocated);
    }
    RValue_Reset(&text);
}

// The block form of a struct's first members against the map form (the
// block switched off: a map from the first member) over the same steps:
// after each step both answer alike for the walk (ids and values, in
// order), the count, every lookup by id and by name (the default get hook),
// the JSON text, and whether each member's cell stayed put. Each case ends
// with a copy made by walking, a member read through the prototype, and a
// collection in which an object held only in the block lives on and one
// held only by a dropped copy dies (its weak reference cleared). Names are
// chosen by their ids' home slots: ids that share a home slot, or wrap past
// the map's last slot, walk in another order than they were made.
TEST_F(ObjectTest, TheMemberBlockAnswersAsTheMap)
{
    // Names whose ids have the given home slot in an eight-slot map.
    int made = 0;
    auto homed = [&made](int slot, int count) {
        std::vector<std::string> names;
        while (static_cast<int>(names.size()) < count) {
            std::string name = "h" + std::to_string(made++);
            if ((MemberMap::StoredHash(Id(name.c_str())) & 7) == static_cast<uint32_t>(slot))
                names.push_back(name);
        }
        return names;
    };
    const std::vector<std::string> same = homed(3, 5);  // one home slot
    const std::vector<std::string> last = homed(7, 3);  // wrap to slot 0
    const std::vector<std::string> first = homed(0, 2); // meet the wrapped ones
    const std::vector<std::string> other = homed(5, 1);
    const std::string kRemove = "-"; // the step removes the name that follows
    struct Case {
        const char* name;
        std::vector<std::string> steps; // names written (the step's number as the value), or a removal
    };
    const Case cases[] = {
        {"none", {}},
        {"one", {"a"}},
        {"four", {"a", "b", "c", "d"}},
        {"the same name twice", {"a", "b", "a", "c", "b"}},
        {"five: past the block", {"a", "b", "c", "d", "e"}},
        {"twelve", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}},
        {"one home slot", {same[0], same[1], same[2], same[3]}},
        {"one home slot, then past the block", {same[3], same[1], same[0], same[2], same[4]}},
        {"wrapping past the last slot", {last[0], first[0], last[1], last[2]}},
        {"wrapping, then more", {first[0], last[0], last[1], first[1], last[2], other[0]}},
        {"removal from the block", {"a", "b", "c", kRemove, "b", "d", "e"}},
        {"removal of the last, then growth", {"a", "b", "c", "d", kRemove, "d", "f", "g", "h"}},
        {"removal of an absent name", {"a", "b", kRemove, "z", "c"}},
        {"removal of everything, then again", {"a", "b", kRemove, "a", kRemove, "b", "b", "a"}},
        {"removal in a map, then a name again",
         {same[0], same[1], same[2], same[3], same[4], kRemove, same[1], same[1]}},
    };
    std::vector<std::string> universe = {"z"};
    for (const Case& c : cases)
        for (const std::string& name : c.steps)
            if (name != kRemove && std::find(universe.begin(), universe.end(), name) == universe.end())
                universe.push_back(name);
    g_ObjectRuntimeHooks.valueToJSON = [](const RValue* v) { return json_object_new_double(RValue_GetReal(v)); };
    auto walk = [](TBObjectBase* o) {
        std::vector<double> r;
        TBObjectBase_ForEachMember(o, [&](const MemberMap::Entry& e) { r.insert(r.end(), {double(e.key), e.value->real}); });
        return r;
    };

    auto run = [&](const Case& c, bool block) {
        TBObjectBase_SetMemberBlock(block);
        std::vector<std::vector<double>> seen;
        std::vector<std::string> texts;
        TBObjectBase* prototype = NewStruct();
        TBObjectBase* o = NewStruct();
        o->prototype = prototype;
        Hold("prototype", prototype);
        Hold("o", o);
        std::vector<std::pair<int, RValue*>> cells; // each member's cell when made
        for (size_t k = 0; k < c.steps.size(); ++k) {
            if (c.steps[k] == kRemove) {
                const int id = Id(c.steps[++k].c_str());
                seen.push_back({double(TBObjectBase_RemoveMember(o, id))});
                std::erase_if(cells, [id](const auto& e) { return e.first == id; });
            } else {
                const int id = Id(c.steps[k].c_str());
                RValue* cell = TBObjectBase_GetOwnRef(o, id);
                if (cell == nullptr)
                    return std::make_pair(seen, texts);
                RValue_FromReal(cell, double(k));
                if (std::none_of(cells.begin(), cells.end(), [id](const auto& e) { return e.first == id; }))
                    cells.emplace_back(id, cell);
            }
            std::vector<double> r = walk(o);
            r.insert(r.end(), {double(TBObjectBase_MemberCount(o)), double(TBObjectBase_HasMembers(o))});
            for (const std::string& name : universe) {
                const RValue* cell = TBObjectBase_FindSlot(o, Id(name.c_str()));
                RValue byName;
                Member_GetOwnDefault(o, &byName, name.c_str());
                r.insert(r.end(), {cell != nullptr ? cell->real : -1, double(TBObjectBase_HasMember(o, name.c_str())),
                                   RValue_Kind(&byName) == KIND_UNSET ? -1 : byName.real});
            }
            for (const auto& [id, cell] : cells)
                r.push_back(TBObjectBase_FindInMap(o, id) == cell);
            seen.push_back(r);
            json_object* json = JS_MembersToJSON(o);
            texts.push_back(json != nullptr ? json_object_to_json_string(json) : "none");
            json_object_put(json);
        }
        // A copy made by walking the members, as copies and clones make theirs.
        TBObjectBase* copy = NewStruct();
        TBObjectBase_ForEachMember(o, [&](const MemberMap::Entry& e) {
            RValue_FromReal(TBObjectBase_GetOwnRef(copy, e.key), e.value->real);
        });
        seen.push_back(walk(copy));
        prototype->AddReal("inherited", 7, 7);
        seen.push_back({o->GetMemberRef(Id("inherited"))->real, double(TBObjectBase_MemberCount(o))});
        // One more member each: an object held only by o, one only by the copy (unreachable).
        TBObjectBase* held = NewStruct();
        TBObjectBase* dropped = NewStruct();
        CWeakRef* heldWatch = Watch(held);
        CWeakRef* droppedWatch = Watch(dropped);
        const bool inBlock = o->members == nullptr && TBObjectBase_MemberCount(o) < 4;
        o->AddObject("held", held, 7);
        copy->AddObject("held", dropped, 7);
        EXPECT_EQ(inBlock && block, o->members == nullptr) << "the block holds what fits";
        held = dropped = copy = nullptr;
        GC_RequestCollect();
        GC_Step(-1);
        seen.push_back({double(Alive(heldWatch)), double(Alive(droppedWatch)), double(TBObjectBase_MemberCount(o))});
        Drop("o");
        Drop("prototype");
        return std::make_pair(seen, texts);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mapForm = run(c, false);
        const auto blockForm = run(c, true);
        EXPECT_EQ(blockForm.first, mapForm.first);
        EXPECT_EQ(blockForm.second, mapForm.second);
        ASSERT_FALSE(mapForm.first.empty());
        EXPECT_EQ(mapForm.first.back()[0], 1) << "the held object lives";
        EXPECT_EQ(mapForm.first.back()[1], 0) << "the dropped copy's object dies";
    }
    TBObjectBase_SetMemberBlock(true);
}
