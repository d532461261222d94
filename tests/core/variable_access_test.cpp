#include "instance_support.h"

#include "code/builtin_functions.h"
#include "core/instance_variables.h"
#include "core/variable_access.h"
#include "data/buffer.h"
#include "value/array.h"
#include "value/gc_thread.h"
#include "value/text.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class VariableAccessTest : public InstanceTest {
protected:
    VariableAccessTest()
    {
        BuiltinVariable_InitTable();
        InstanceVariables_Register();
        // 0 P, 1 C (parent P), 2 Lonely.
        LoadObjects({NamedObject("P"), NamedObject("C", 0), NamedObject("Lonely")});
        hp_ = Variable_SlotForName(nullptr, "hp");
        g_ArrayOutOfRange.pending = false;
        // Ids start where a loaded game's do, above the rooms' placements,
        // whatever the tests before made: an id never reads as an object index.
        Instance_SetLastId(100000);
    }
    ~VariableAccessTest() override
    {
        BuiltinVariable_FreeTable();
        g_ArrayOutOfRange.pending = false;
        g_VariableAccessHooks = {};
    }

    static RValue Num(double d)
    {
        RValue v;
        RValue_FromReal(&v, d);
        return v;
    }
    static double Hp(TBObjectBase* o, int id)
    {
        RValue* cell = TBObjectBase_FindSlot(o, id);
        return cell != nullptr && RValue_Kind(cell) == KIND_NUMBER ? cell->real : -999.0;
    }
    static RValue Ref(const CInstance* i)
    {
        RValue v;
        RValue_Set(&v, KIND_REF, int64_t(0x7FF8000000000000ull | uint32_t(i->id)));
        return v;
    }
    static int32_t Builtin(const char* name) { return BuiltinVariable_Lookup(name); }

    int hp_;
};

TEST_F(VariableAccessTest, StructsReadThroughTheirPrototypesAndWriteTheirOwnMembers)
{
    TBObjectBase* proto = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(proto);
    TBObjectBase* s = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(s);
    s->prototype = proto;
    GC_AddRootObject(s);
    RValue v = Num(5);
    ASSERT_TRUE(Variable_Write(proto, hp_, kNoArrayIndex, &v));

    RValue r;
    RValue_InitUnset(&r);
    ASSERT_TRUE(Variable_Read(s, hp_, kNoArrayIndex, &r, false, false));
    EXPECT_EQ(r.real, 5.0);
    EXPECT_EQ(TBObjectBase_FindSlot(s, hp_), nullptr);
    v = Num(8);
    Variable_Write(s, hp_, kNoArrayIndex, &v);
    EXPECT_EQ(Hp(s, hp_), 8.0);
    EXPECT_EQ(Hp(proto, hp_), 5.0);
    EXPECT_FALSE(Variable_Read(s, Variable_SlotForName(nullptr, "missing"), kNoArrayIndex, &r, false, false));

    // A property accessor on the prototype: the write runs its setter.
    static double set;
    set = 0;
    ScriptRoutine setter = [](TBObjectBase*, TBObjectBase*, RValue* result, int, RValue** args) {
        set = args[0]->real;
        return result;
    };
    const int prop = Variable_SlotForName(nullptr, "prop");
    RValue accessor;
    RValue_FromCachedObject(&accessor, TBObjectBase_CreateAccessor(nullptr, nullptr, setter));
    RValue_Assign(proto->GetOwnMemberRef(prop), &accessor);
    v = Num(3);
    Variable_Write(s, prop, kNoArrayIndex, &v);
    EXPECT_EQ(set, 3.0);
    EXPECT_EQ(TBObjectBase_FindSlot(s, prop), nullptr);

    // Write mode makes a missing variable an array.
    ASSERT_TRUE(Variable_Read(s, Variable_SlotForName(nullptr, "list"), 2, &r, true, true));
    EXPECT_EQ(RValue_Kind(TBObjectBase_FindSlot(s, Variable_SlotForName(nullptr, "list"))), KIND_ARRAY);
}

// A member store looks a struct's map up once and assigns a whole value
// directly where the indexed write would come to that assignment: every
// state a member may be in (absent, a number, a text, undefined, a struct,
// an accessor whose setter runs, an array), each kind of value, with no index
// and with one, among no other members, one, three (the block full with
// the member of another home slot) and five whose ids share the member's
// home slot, with and without one of another home slot, with no prototype
// or one holding an accessor of the id (in its home slot, past it where
// another member holds that slot, or in a prototype past the block form),
// a plain value of the id, or only another member; the members, the setter's calls and the references of the
// values come out as the plain lookup, make and indexed write leave them, and
// a young struct stored into an older one is remembered alike (the barrier
// of the store saw the older struct as its container).
TEST_F(VariableAccessTest, DirectMemberStoresMatchTheIndexedWrite)
{
    enum Cell { kAbsent, kNumber, kText, kUndefined, kStruct, kAccessor, kArray, kCellCount };
    enum Value { kValueNumber, kValueText, kValueStruct, kValueArray, kValueYoung, kValueCount };
    static int setterCalls;
    static double setterValue;
    ScriptRoutine setter = [](TBObjectBase*, TBObjectBase*, RValue* result, int, RValue** args) {
        ++setterCalls;
        setterValue = RValue_Kind(args[0]) == KIND_NUMBER ? args[0]->real : -1;
        return result;
    };
    const int id = Variable_SlotForName(nullptr, "member");
    std::vector<int> crowd; // ids whose home slot in a map of 8 is the member's
    for (int other = 100000; crowd.size() < 5; ++other)
        if (other != id && (MemberMap::StoredHash(other) & 7) == (MemberMap::StoredHash(id) & 7))
            crowd.push_back(other);
    int apart = 200000; // an id whose home slot is another: its member leaves the member's home vacant
    while ((MemberMap::StoredHash(apart) & 7) == (MemberMap::StoredHash(id) & 7))
        ++apart;
    TBObjectBase* held = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(held);
    GC_AddRootObject(held);
    auto describe = [held](const RValue* v) {
        if (v == nullptr)
            return std::string("none");
        std::string out = std::to_string(RValue_Kind(v));
        switch (RValue_Kind(v)) {
        case KIND_NUMBER:
            return out + " " + std::to_string(v->real);
        case KIND_STRING:
            return out + " " + RValue_StringText(v) + " x" + std::to_string(v->str->count);
        case KIND_OBJECT:
            return out + (v->obj == held ? " held" : " kind " + std::to_string(v->obj->objectKind));
        case KIND_ARRAY: {
            out += " x" + std::to_string(v->arr->count) + (v->arr->owner != nullptr ? " owned" : "") + " [";
            for (int32_t k = 0; k < v->arr->length; ++k)
                out += std::to_string(RValue_Kind(&v->arr->items[k])) + " ";
            return out + "]";
        }
        default:
            return out;
        }
    };
    TBObjectBase* proto = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(proto);
    GC_AddRootObject(proto);
    RValue inheritedAccessor;
    RValue_FromCachedObject(&inheritedAccessor, TBObjectBase_CreateAccessor(nullptr, nullptr, setter));
    RValue_Assign(proto->GetOwnMemberRef(id), &inheritedAccessor);
    // The same accessor past its home slot, which a member of another id holds.
    TBObjectBase* crowdedProto = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(crowdedProto);
    GC_AddRootObject(crowdedProto);
    RValue_FromReal(crowdedProto->GetOwnMemberRef(crowd[0]), 1);
    RValue_Assign(crowdedProto->GetOwnMemberRef(id), &inheritedAccessor);
    // A prototype holding a plain value of the id, one holding only another
    // member, and one past the block form (a map) holding the accessor.
    auto makeProto = [&] {
        TBObjectBase* p = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(p);
        GC_AddRootObject(p);
        return p;
    };
    TBObjectBase* plainProto = makeProto();
    RValue_FromReal(plainProto->GetOwnMemberRef(id), 3);
    TBObjectBase* elsewhereProto = makeProto();
    RValue_FromReal(elsewhereProto->GetOwnMemberRef(apart), 4);
    TBObjectBase* mapProto = makeProto();
    for (int other : crowd)
        RValue_FromReal(mapProto->GetOwnMemberRef(other), 5);
    RValue_Assign(mapProto->GetOwnMemberRef(id), &inheritedAccessor);
    TBObjectBase* const protos[] = {nullptr, proto, crowdedProto, plainProto, elsewhereProto, mapProto};
    enum Inherited { kNone, kAtHome, kPastHome, kPlain, kElsewhere, kInMap };
    auto run = [&](int cell, int value, int index, size_t others, int inherited, bool withApart) {
        if (value == kValueYoung)
            GC_SetNewObjectGeneration(2); // the struct stored into is older than the young one
        TBObjectBase* s = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        GC_SetNewObjectGeneration(0);
        Struct_InitObjectPtr(s);
        GC_AddRootObject(s);
        if (inherited != kNone)
            s->prototype = protos[inherited];
        if (withApart)
            RValue_FromReal(s->GetOwnMemberRef(apart), -1);
        for (size_t k = 0; k < others; ++k)
            RValue_FromReal(s->GetOwnMemberRef(crowd[k]), double(k));
        RValue before;
        RValue_Set(&before, KIND_UNDEFINED, 0);
        if (cell == kNumber)
            before = Num(2);
        else if (cell == kText)
            before = String("old");
        else if (cell == kStruct)
            RValue_FromCachedObject(&before, held);
        else if (cell == kAccessor)
            RValue_FromCachedObject(&before, TBObjectBase_CreateAccessor(nullptr, nullptr, setter));
        else if (cell == kArray) {
            RValue seven = Num(7);
            RValue_WriteIndexed(&before, &seven, s, 1);
        }
        if (cell != kAbsent)
            RValue_Assign(s->GetOwnMemberRef(id), &before);
        RValue v = Num(9);
        if (value == kValueText)
            v = String("new");
        else if (value == kValueStruct)
            RValue_FromCachedObject(&v, held);
        TBObjectBase* young = nullptr;
        if (value == kValueYoung) {
            young = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
            Struct_InitObjectPtr(young);
            RValue_FromCachedObject(&v, young);
        } else if (value == kValueArray) {
            RValue_Set(&v, KIND_UNDEFINED, 0);
            RValue eight = Num(8);
            RValue_WriteIndexed(&v, &eight, nullptr, 0);
        }
        setterCalls = 0;
        setterValue = 0;
        EXPECT_TRUE(Variable_Write(s, id, index, &v));
        std::string out = "member " + describe(TBObjectBase_FindSlot(s, id)) + ", value " + describe(&v) +
                          ", before " + describe(&before) + ", setter " + std::to_string(setterCalls) + " " +
                          std::to_string(setterValue) + ", members " + std::to_string(TBObjectBase_MemberCount(s));
        if (young != nullptr)
            out += ", young remembered " + std::to_string((young->objectFlags & OBJECT_FLAG_REMEMBERED) != 0);
        for (size_t k = 0; k < others; ++k)
            out += " " + describe(TBObjectBase_FindSlot(s, crowd[k]));
        if (withApart)
            out += " " + describe(TBObjectBase_FindSlot(s, apart));
        RValue_Reset(&v);
        RValue_Reset(&before);
        GC_RemoveRootObject(s);
        return out;
    };
    for (int cell = 0; cell < kCellCount; ++cell)
        for (int value = 0; value < kValueCount; ++value)
            for (int index : {kNoArrayIndex, 0, 2})
                for (size_t others : {0, 1, 3, 5})
                    for (int inherited : {kNone, kAtHome, kPastHome, kPlain, kElsewhere, kInMap})
                        for (bool withApart : {false, true}) {
                            Variable_SetWriteFastPath(false);
                            TBObjectBase_SetOwnRefFastPath(false);
                            const std::string plain = run(cell, value, index, others, inherited, withApart);
                            Variable_SetWriteFastPath(true);
                            TBObjectBase_SetOwnRefFastPath(true);
                            EXPECT_EQ(run(cell, value, index, others, inherited, withApart), plain)
                                << "cell " << cell << ", value " << value << ", index " << index << ", others "
                                << others << ", prototype " << inherited
                                << (withApart ? ", a member of another home slot" : "");
                        }
    for (TBObjectBase* p : protos)
        GC_RemoveRootObject(p);
    GC_RemoveRootObject(held);
}

// A store asks the prototype afresh each time: an accessor entered in it
// after structs were made from it (by each way a member is set, and into a
// prototype past the block form) runs its setter for the next store of the
// id into a struct without its own member, and never for one with it.
TEST_F(VariableAccessTest, AnAccessorEnteredInThePrototypeLaterTakesTheNextStores)
{
    static int setterCalls;
    ScriptRoutine setter = [](TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**) {
        ++setterCalls;
        return result;
    };
    const int id = Variable_SlotForName(nullptr, "later");
    const int other = Variable_SlotForName(nullptr, "other");
    auto make = [](TBObjectBase* prototype) {
        TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(o);
        if (prototype != nullptr)
            o->prototype = prototype;
        GC_AddRootObject(o);
        return o;
    };
    using Enter = void (*)(TBObjectBase* proto, int id, RValue* accessor);
    const struct {
        const char* route;
        Enter enter;
        int before; // members the prototype holds first
    } routes[] = {
        {"Variable_Write", [](TBObjectBase* p, int n, RValue* a) { Variable_Write(p, n, kNoArrayIndex, a); }, 0},
        {"GetOwnMemberRef", [](TBObjectBase* p, int n, RValue* a) { RValue_Assign(p->GetOwnMemberRef(n), a); }, 1},
        {"TBObjectBase_GetOwnRef", [](TBObjectBase* p, int n, RValue* a) { RValue_Assign(TBObjectBase_GetOwnRef(p, n), a); }, 3},
        {"AddValue", [](TBObjectBase* p, int, RValue* a) { p->AddValue("later", a, 0); }, 0},
        {"Variable_Write into a map", [](TBObjectBase* p, int n, RValue* a) { Variable_Write(p, n, kNoArrayIndex, a); }, 5},
    };
    for (const auto& r : routes) {
        TBObjectBase* proto = make(nullptr);
        for (int k = 0; k < r.before; ++k)
            RValue_FromReal(proto->GetOwnMemberRef(300000 + k), k);
        TBObjectBase* own = make(proto);
        TBObjectBase* fresh = make(proto);
        RValue v = Num(1);
        Variable_Write(own, id, kNoArrayIndex, &v);   // its own member, made before the accessor
        Variable_Write(fresh, other, kNoArrayIndex, &v); // a member of another id only
        RValue accessor;
        RValue_FromCachedObject(&accessor, TBObjectBase_CreateAccessor(nullptr, nullptr, setter));
        r.enter(proto, id, &accessor);
        setterCalls = 0;
        v = Num(2);
        Variable_Write(fresh, id, kNoArrayIndex, &v);
        EXPECT_EQ(setterCalls, 1) << r.route;
        EXPECT_EQ(TBObjectBase_FindSlot(fresh, id), nullptr) << r.route;
        Variable_Write(own, id, kNoArrayIndex, &v);
        EXPECT_EQ(setterCalls, 1) << r.route;
        EXPECT_EQ(Hp(own, id), 2.0) << r.route;
        for (TBObjectBase* o : {proto, own, fresh})
            GC_RemoveRootObject(o);
    }
}

// A freed struct's block keeps the ids of its last life, and a new member
// whose id already lies at the cell it takes leaves the block unwritten.
// Each case gives a struct the first life's names, lets a collection free
// it, makes it again (the same struct) and gives it the second life's
// names by each route of a new member; it answers as a fresh struct given
// the same names in the map form: the walk (ids and values in order), the
// count, and the lookup of every name of both lives.
TEST_F(VariableAccessTest, AReusedStructTakesItsNewMembersWhereverItsOldIdsLie)
{
    const std::string kRemove = "-"; // the step removes the name that follows
    const struct {
        const char* name;
        std::vector<std::string> first, second;
    } cases[] = {
        {"the same names in the same order", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {"the same names reversed", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}},
        {"a name one cell on", {"b", "a"}, {"a"}},
        {"fewer, then more", {"a", "b"}, {"a", "b", "c", "d"}},
        {"none before", {}, {"a", "b"}},
        {"other names first", {"a", "b", "c", "d"}, {"e", "a", "f"}},
        {"past the block", {"a", "b", "c", "d"}, {"a", "b", "c", "d", "e"}},
        {"past the block before", {"a", "b", "c", "d", "e"}, {"a", "c"}},
        {"a name twice", {"a", "b"}, {"a", "a", "b"}},
        {"a removal before", {"a", "b", "c", kRemove, "b"}, {"c", "b"}},
        {"a removal after", {"a", "b", "c"}, {"a", "b", kRemove, "a", "c", "a"}},
    };
    const std::vector<std::string> universe = {"a", "b", "c", "d", "e", "f"};
    using Enter = void (*)(TBObjectBase* o, int id, double value);
    const struct {
        const char* name;
        Enter enter;
    } routes[] = {
        {"Variable_Write",
         [](TBObjectBase* o, int id, double value) {
             RValue v = Num(value);
             Variable_Write(o, id, kNoArrayIndex, &v);
         }},
        {"GetOwnMemberRef", [](TBObjectBase* o, int id, double value) { RValue_FromReal(o->GetOwnMemberRef(id), value); }},
        {"TBObjectBase_GetOwnRef",
         [](TBObjectBase* o, int id, double value) { RValue_FromReal(TBObjectBase_GetOwnRef(o, id), value); }},
    };
    auto give = [&](TBObjectBase* o, const std::vector<std::string>& steps, Enter enter) {
        for (size_t k = 0; k < steps.size(); ++k) {
            if (steps[k] == kRemove)
                TBObjectBase_RemoveMember(o, Variable_SlotForName(nullptr, steps[++k].c_str()));
            else
                enter(o, Variable_SlotForName(nullptr, steps[k].c_str()), double(k + 1));
        }
    };
    auto answers = [&](TBObjectBase* o) {
        std::vector<double> r;
        TBObjectBase_ForEachMember(o, [&](const MemberMap::Entry& e) { r.insert(r.end(), {double(e.key), e.value->real}); });
        r.push_back(TBObjectBase_MemberCount(o));
        for (const std::string& name : universe) {
            const RValue* cell = TBObjectBase_FindSlot(o, Variable_SlotForName(nullptr, name.c_str()));
            r.push_back(cell != nullptr ? cell->real : -1);
        }
        return r;
    };
    auto collect = [] {
        GC_Step(4);
        GC_WaitForThread();
    };
    for (const auto& c : cases)
        for (const auto& route : routes) {
            SCOPED_TRACE(std::string(c.name) + ", " + route.name);
            TBObjectBase_SetMemberBlock(false);
            TBObjectBase* plain = Struct_NewObject();
            give(plain, c.second, route.enter);
            const std::vector<double> expected = answers(plain);
            TBObjectBase_SetMemberBlock(true);
            collect();
            TBObjectBase_FreePools();
            TBObjectBase* o = Struct_NewObject();
            give(o, c.first, route.enter);
            collect();
            ASSERT_EQ(Struct_NewObject(), o) << "the struct made again";
            give(o, c.second, route.enter);
            EXPECT_EQ(answers(o), expected);
        }
}

TEST_F(VariableAccessTest, BuiltInsGoThroughTheTableOnInstancesOnly)
{
    CInstance* i = Make(0, 4.0f, 0.0f);
    RValue r;
    RValue_InitUnset(&r);
    ASSERT_TRUE(Variable_Read(i, Builtin("x"), kNoArrayIndex, &r, false, false));
    EXPECT_EQ(r.real, 4.0);
    RValue v = Num(9);
    EXPECT_TRUE(Variable_Write(i, Builtin("x"), kNoArrayIndex, &v));
    EXPECT_EQ(i->x, 9.0f);
    EXPECT_EQ(RaisedMessage([&] { Variable_Write(i, Builtin("bbox_left"), kNoArrayIndex, &v); }),
              "unable to set built in variable bbox_left\n");
    // A struct keeps a member of that id instead.
    EXPECT_TRUE(Variable_Write(g_pGlobalObject, Builtin("x"), kNoArrayIndex, &v));
    EXPECT_EQ(Hp(g_pGlobalObject, Builtin("x")), 9.0);
}

TEST_F(VariableAccessTest, ReportingAndLenientReadsOfAGoneInstance)
{
    CInstance* i = Make(0);
    RValue v = Num(7);
    Variable_Write(i, hp_, kNoArrayIndex, &v);
    const RValue target = Num(i->id);
    RValue r = Num(-1);
    ASSERT_TRUE(Variable_ReadFromTarget(&target, hp_, kNoArrayIndex, &r, false, false));
    EXPECT_EQ(r.real, 7.0);

    i->flags |= INSTANCE_DESTROYED;
    r = Num(-1);
    EXPECT_EQ(RaisedMessage([&] { EXPECT_TRUE(Variable_ReadFromTarget(&target, hp_, kNoArrayIndex, &r, false, false)); }),
              "");
    EXPECT_EQ(r.real, -1.0); // untouched
    const std::string expected = "Unable to find any instance for object index '" + std::to_string(i->id) +
                                 "' name '<undefined>'";
    EXPECT_EQ(RaisedMessage([&] { Variable_ReadByTargetValue(&target, hp_, kNoArrayIndex, &r, nullptr, nullptr); }),
              expected);

    // A deactivated instance is still reached by its id.
    i->flags = (i->flags & ~INSTANCE_DESTROYED) | INSTANCE_DEACTIVATED;
    ASSERT_TRUE(Variable_ReadForCode(i->id, hp_, kNoArrayIndex, &r, false, false));
    EXPECT_EQ(r.real, 7.0);

    // An object without instances: lenient success, reporting failure.
    r = Num(-1);
    EXPECT_TRUE(Variable_ReadForObjectIndex(2, hp_, kNoArrayIndex, &r, false, false));
    EXPECT_EQ(r.real, -1.0);
    EXPECT_EQ(RaisedMessage([&] { Variable_ReadForCodeOrReport(2, hp_, kNoArrayIndex, &r); }),
              "Unable to find any instance for object index '2' name 'Lonely'");
    // Noone reads undefined; self outside interpreted code reads nothing.
    EXPECT_TRUE(Variable_ReadForObjectIndex(kTargetNoone, hp_, kNoArrayIndex, &r, false, false));
    EXPECT_EQ(RValue_Kind(&r), KIND_UNDEFINED);
    g_VariableNotFound = false;
    EXPECT_EQ(RaisedMessage([&] { Variable_ReadForObjectIndex(kTargetSelf, hp_, 4, &r, false, false); }),
              "Variable Get -1 (" + std::to_string(hp_) + ", 4)");
}

TEST_F(VariableAccessTest, AnEarlierOutOfRangeAccessNamesTheFailure)
{
    g_ArrayOutOfRange = ArrayOutOfRange{true, 6, 3};
    RValue r = Num(0);
    EXPECT_EQ(RaisedMessage([&] { Variable_ReadForCodeOrReport(2, hp_, 1, &r); }),
              "Variable Index [6] out of range [3] - 2." + std::to_string(hp_) + "(" + std::to_string(hp_) + ",1)");
}

TEST_F(VariableAccessTest, TargetsSelfOtherAllGlobalObjectAndId)
{
    CInstance* p = Make(0);
    CInstance* c = Make(1);
    Activate({p, c});
    RValue v = Num(1);
    RValue r = Num(0);
    auto read = [&](const RValue& target, TBObjectBase* self, TBObjectBase* other) {
        r = Num(-1);
        Variable_ReadByTargetValue(&target, hp_, kNoArrayIndex, &r, self, other);
        return r.real;
    };

    // -3: every live instance.
    RValue all = Num(kTargetAll);
    ASSERT_TRUE(Variable_WriteByTargetValue(&all, hp_, kNoArrayIndex, &v));
    EXPECT_EQ(Hp(p, hp_), 1.0);
    EXPECT_EQ(Hp(c, hp_), 1.0);
    // An object: its instances and its descendants'.
    v = Num(2);
    RValue parent = Num(0);
    Variable_WriteByTargetValue(&parent, hp_, kNoArrayIndex, &v);
    EXPECT_EQ(Hp(c, hp_), 2.0);
    // An id, a ref value and an instance value.
    v = Num(3);
    RValue byId = Num(c->id);
    Variable_WriteByTargetValue(&byId, hp_, kNoArrayIndex, &v);
    EXPECT_EQ(Hp(c, hp_), 3.0);
    EXPECT_EQ(Hp(p, hp_), 2.0);
    EXPECT_EQ(read(Ref(c), nullptr, nullptr), 3.0);
    RValue asObject;
    RValue_FromCachedObject(&asObject, p);
    EXPECT_EQ(read(asObject, nullptr, nullptr), 2.0);
    // Self and other.
    EXPECT_EQ(read(Num(kTargetSelf), c, p), 3.0);
    EXPECT_EQ(read(Num(kTargetOther), c, p), 2.0);
    // Global: read by code; writes by code do not name it.
    v = Num(4);
    RValue global = Num(kTargetGlobal);
    EXPECT_FALSE(Variable_WriteToTarget(&global, hp_, kNoArrayIndex, &v));
    Variable_Write(g_pGlobalObject, hp_, kNoArrayIndex, &v);
    r = Num(0);
    ASSERT_TRUE(Variable_ReadFromTarget(&global, hp_, kNoArrayIndex, &r, false, false));
    EXPECT_EQ(r.real, 4.0);
    // -3 reads the first live instance.
    p->flags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(read(all, nullptr, nullptr), 3.0);
    // Element writes by object index: no setters, straight into the member.
    v = Num(6);
    ASSERT_TRUE(Variable_WriteToTarget(&parent, hp_, kNoArrayIndex, &v));
    EXPECT_EQ(Hp(c, hp_), 6.0);
    EXPECT_EQ(Hp(p, hp_), 2.0); // deactivated: not live
    RValue noone = Num(kTargetNoone);
    EXPECT_FALSE(Variable_WriteToTarget(&noone, hp_, kNoArrayIndex, &v));
    RValue text;
    RValue_Set(&text, KIND_UNDEFINED, 0);
    EXPECT_FALSE(Variable_WriteByTargetValue(&text, hp_, kNoArrayIndex, &v));
}

TEST_F(VariableAccessTest, WritesByObjectReachThePendingInstancesOnceEach)
{
    CInstance* p = Make(0);
    CInstance* other = Make(2);
    CInstance* waking = Make(2);
    other->ChangeObject(1); // now a C, still in Lonely's lists
    waking->object_index = 0;
    g_PendingInstances.activation.Push(waking);
    static int writes;
    writes = 0;
    static const BuiltinVariableRoutines counting[] = {
        {"xstart", nullptr, [](CInstance* self, int32_t, const RValue*) {
             ++writes;
             self->xstart += 1.0f;
             return true;
         }}};
    BuiltinVariable_BindAll(counting);
    RValue v = Num(0);
    ASSERT_TRUE(Variable_WriteForObjectIndex(0, Builtin("xstart"), kNoArrayIndex, &v));
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(p->xstart, 1.0f);
    EXPECT_EQ(other->xstart, 1.0f);
    EXPECT_EQ(waking->xstart, 1.0f);

    EXPECT_EQ(RaisedMessage([&] { Variable_WriteForObjectIndex(kTargetAll, hp_, kNoArrayIndex, &v); }),
              "Unable to find any instance for object index '-3'");
    EXPECT_EQ(RaisedMessage([&] { Variable_WriteForObjectIndex(55, hp_, kNoArrayIndex, &v); }),
              "Unable to find any instance for object index '55' name '(null)'");
    EXPECT_EQ(RaisedMessage([&] { Variable_WriteForObjectIndex(123456, hp_, kNoArrayIndex, &v); }),
              "Unable to find any instance for object index '123456'");
    EXPECT_FALSE(Variable_WriteForObjectIndex(-7, hp_, kNoArrayIndex, &v));
}

TEST_F(VariableAccessTest, FindByIdOrObjectPrefersThePendingLists)
{
    CInstance* listed = Make(0);
    CInstance* changed = Make(2);
    changed->ChangeObject(1);
    EXPECT_EQ(Instance_FindByIdOrObject(0), changed);
    CInstance* waking = Make(2);
    waking->object_index = 1;
    g_PendingInstances.activation.Push(waking);
    EXPECT_EQ(Instance_FindByIdOrObject(0), waking);
    ClearPending();
    EXPECT_EQ(Instance_FindByIdOrObject(0), listed);
    listed->flags |= INSTANCE_DESTROYED; // by id, whatever its flags
    EXPECT_EQ(Instance_FindByIdOrObject(listed->id), listed);
    EXPECT_EQ(RaisedMessage([&] { Instance_FindByIdOrObject(0); }),
              "Unable to find any instance for object index '0' name 'P'");
}

TEST_F(VariableAccessTest, ManagedObjectsRefuseWritesWhileChecksAreOn)
{
    ObjectRecord managed = NamedObject("o_managed");
    managed.managed = true;
    LoadObjects({managed, NamedObject("o_plain")});
    CInstance* m = Make(0);
    CInstance* plain = Make(1);
    RValue v = Num(1);
    EXPECT_TRUE(Variable_Write(m, hp_, kNoArrayIndex, &v)); // checks off
    static const char* reason;
    reason = "Rolling back.";
    g_VariableAccessHooks.managedChecks = [] { return true; };
    g_VariableAccessHooks.managedReadOnly = [] { return reason; };
    v = Num(2);
    EXPECT_EQ(RaisedMessage([&] { Variable_Write(m, hp_, kNoArrayIndex, &v); }),
              "Writing to variable 'hp' in managed object 'o_managed' which is read-only. Rolling back.");
    reason = nullptr;
    RValue ref = Ref(plain);
    EXPECT_EQ(RaisedMessage([&] { Variable_Write(m, hp_, kNoArrayIndex, &ref); }),
              "Writing reference to unmanaged object 'o_plain' to variable 'hp' in managed object 'o_managed'.");
    EXPECT_EQ(Hp(m, hp_), 1.0);
}

TEST_F(VariableAccessTest, GlobalVariables)
{
    GC_DestroyAll();
    GC_CreateGlobalObject(3);
    RValue v = Num(1);
    Variable_Global_SetElement(0, kNoArrayIndex, &v);
    EXPECT_EQ(TBObjectBase_FindSlot(g_pGlobalObject, 0)->flags, 7u);
    TBObjectBase_FindSlot(g_pGlobalObject, 0)->flags = 1;
    v = Num(2);
    Variable_Global_SetElement(0, kNoArrayIndex, &v);
    EXPECT_EQ(TBObjectBase_FindSlot(g_pGlobalObject, 0)->flags, 1u);
    RValue r;
    RValue_InitUnset(&r);
    ASSERT_TRUE(Variable_Global_GetElement(0, kNoArrayIndex, &r, false, false));
    EXPECT_EQ(r.real, 2.0);
    // Write mode makes the slot an array.
    ASSERT_TRUE(Variable_Global_GetElement(1, 2, &r, true, true));
    EXPECT_EQ(RValue_Kind(TBObjectBase_FindSlot(g_pGlobalObject, 1)), KIND_ARRAY);

    // An unset global named like a built-in function reads as its method.
    BuiltinFunction_Register("shared_name", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0);
    const int named = Variable_SlotForName(nullptr, "shared_name");
    RValue_InitUnset(&r);
    ASSERT_TRUE(Variable_Global_GetElement(named, kNoArrayIndex, &r, false, false));
    ASSERT_EQ(RValue_Kind(&r), KIND_OBJECT);
    EXPECT_EQ(r.obj->objectKind, kObjectKindCallable);
    EXPECT_NE(static_cast<CScriptRef*>(r.obj)->builtin, nullptr);
    BuiltinFunction_FreeTable();
}

TEST_F(VariableAccessTest, GlobalSaveForm)
{
    GC_DestroyAll();
    GC_CreateGlobalObject(3);
    Variable_Global_Init();
    EXPECT_EQ(GameVariable_FlagCount(), 10000);
    RValue v = Num(11);
    Variable_Global_SetElement(2, kNoArrayIndex, &v);
    GameVariable_FlagBytes()[9] = 1;
    Buffer_Standard buffer(64, BUFFER_GROW, 1);
    ASSERT_TRUE(Variable_Global_Serialise(&buffer));

    v = Num(0);
    Variable_Global_SetElement(2, kNoArrayIndex, &v);
    GameVariable_InitFlags(4);
    buffer.position = 0;
    ASSERT_TRUE(Variable_Global_Deserialise(&buffer));
    EXPECT_EQ(TBObjectBase_FindSlot(g_pGlobalObject, 2)->real, 11.0);
    EXPECT_EQ(GameVariable_FlagCount(), 10000);
    EXPECT_EQ(GameVariable_GetFlags(100009), 1);

    // A save of 3 globals does not load into a game with 4.
    GC_DestroyAll();
    GC_CreateGlobalObject(4);
    buffer.position = 0;
    EXPECT_EQ(RaisedMessage([&] { EXPECT_FALSE(Variable_Global_Deserialise(&buffer)); }),
              "Save game format has changed");
}

TEST_F(VariableAccessTest, TargetTypeNames)
{
    CInstance* c = Make(1);
    EXPECT_STREQ(Target_GetTypeName(c, nullptr, kTargetSelf), "C");
    TBObjectBase* s = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    s->className = "___struct___12";
    EXPECT_STREQ(Target_GetTypeName(s, nullptr, kTargetSelf), "struct");
    s->className = "ovl_Script_player_state";
    EXPECT_STREQ(Target_GetTypeName(s, nullptr, kTargetSelf), "player_state");
    s->className = nullptr;
    g_VariableNotFound = false;
    EXPECT_STREQ(Target_GetTypeName(s, nullptr, kTargetSelf), "<unknown_object>");
    EXPECT_TRUE(g_VariableNotFound);
    EXPECT_STREQ(Target_GetTypeName(nullptr, nullptr, 2), "<unknown_object>");
    TBObjectBase_Free(s, false);
}

// --- the instance variables' setters --------------------------------------------------------------

class InstanceVariableTest : public VariableAccessTest {
protected:
    InstanceVariableTest() : i_(Make(0)) {}

    void Set(const char* name, double value, int32_t index = kNoArrayIndex)
    {
        RValue v = Num(value);
        ASSERT_TRUE(Variable_Write(i_, Builtin(name), index, &v)) << name;
    }
    RValue Get(const char* name, int32_t index = kNoArrayIndex)
    {
        RValue r;
        RValue_InitUnset(&r);
        EXPECT_TRUE(Variable_Read(i_, Builtin(name), index, &r, false, false)) << name;
        return r;
    }
    double Real(const char* name, int32_t index = kNoArrayIndex) { return Get(name, index).real; }

    CInstance* i_;
};

TEST_F(InstanceVariableTest, AlarmIndicesOutsideTheTwelveMeanAlarmZero)
{
    Set("alarm", 5, 12);
    EXPECT_EQ(i_->alarm[0], 5);
    Set("alarm", 3);
    EXPECT_EQ(i_->alarm[0], 3);
    Set("alarm", 7.9, 4); // truncated
    EXPECT_EQ(i_->alarm[4], 7);
    Set("alarm", -2.5, 11);
    EXPECT_EQ(i_->alarm[11], -2);
    EXPECT_EQ(Real("alarm", -1), 3.0);
    EXPECT_EQ(Real("alarm", 4), 7.0);
}

TEST_F(InstanceVariableTest, BooleanRules)
{
    const struct {
        const char* name;
        uint32_t flag;
        double value;
        bool on;
    } rows[] = {
        {"visible", INSTANCE_VISIBLE, -1, true},  {"visible", INSTANCE_VISIBLE, 0.4, false},
        {"visible", INSTANCE_VISIBLE, 0.6, true}, {"persistent", INSTANCE_PERSISTENT, 2, true},
        {"timeline_running", INSTANCE_TIMELINE_RUNNING, -1, false},
        {"timeline_running", INSTANCE_TIMELINE_RUNNING, 0.6, true},
        {"timeline_loop", INSTANCE_TIMELINE_LOOP, 0.4, false},
        {"drawn_by_sequence", INSTANCE_DRAWN_BY_SEQUENCE, 0, false},
        {"drawn_by_sequence", INSTANCE_DRAWN_BY_SEQUENCE, 1, true},
    };
    for (const auto& r : rows) {
        Set(r.name, r.value);
        EXPECT_EQ((i_->flags & r.flag) != 0, r.on) << r.name << " " << r.value;
        EXPECT_EQ(Real(r.name), r.on ? 1.0 : 0.0);
    }
}

TEST_F(InstanceVariableTest, SolidAndTheSpatialIndex)
{
    i_->flags &= ~INSTANCE_BBOX_DIRTY;
    Set("solid", 1);
    EXPECT_EQ(i_->flags & (INSTANCE_SOLID | INSTANCE_BBOX_DIRTY), INSTANCE_SOLID | INSTANCE_BBOX_DIRTY);
    i_->flags |= INSTANCE_IN_SPATIAL_INDEX;
    Set("solid", 0);
    EXPECT_EQ(i_->flags & (INSTANCE_SOLID | INSTANCE_IN_SPATIAL_INDEX), 0u);
    // An object with collision events keeps its instances in the index.
    i_->object->flags |= OBJECT_COLLISION_EVENTS;
    i_->flags |= INSTANCE_IN_SPATIAL_INDEX;
    Set("solid", 0);
    EXPECT_NE(i_->flags & INSTANCE_IN_SPATIAL_INDEX, 0u);
    EXPECT_EQ(Real("in_collision_tree"), 1.0);
}

TEST_F(InstanceVariableTest, DepthJoinsTheDepthListOncePerChange)
{
    Set("depth", 10);
    Set("depth", 10);
    EXPECT_EQ(g_PendingInstances.depthChange.count, 1);
    ClearPending();
    Set("depth", 10); // the current depth: nothing
    EXPECT_EQ(g_PendingInstances.depthChange.count, 0);
    Set("depth", std::nan(""));
    EXPECT_EQ(g_PendingInstances.depthChange.count, 1);
}

TEST_F(InstanceVariableTest, ImageVariables)
{
    AddSprite(4, Square(3, 16, 8));
    Set("sprite_index", 4);
    Set("image_index", 7.5); // stored as it is: no wrap
    EXPECT_EQ(Real("image_index"), 7.5);
    EXPECT_EQ(Real("image_number"), 3.0);
    Set("image_single", -1);
    EXPECT_EQ(i_->image_index, 7.5f);
    EXPECT_EQ(i_->image_speed, 1.0f);
    EXPECT_EQ(Real("image_single"), -1.0);
    Set("image_single", 2);
    EXPECT_EQ(i_->image_index, 2.0f);
    EXPECT_EQ(i_->image_speed, 0.0f);
    EXPECT_EQ(Real("image_single"), 2.0);
    Set("image_xscale", 1.5);
    EXPECT_EQ(Real("sprite_width"), 24.0);
    EXPECT_EQ(Real("sprite_xoffset"), 12.0);
    Set("sprite_index", 99);
    EXPECT_EQ(Real("sprite_width"), 0.0);
    Set("image_xscale", 1);
    Set("image_blend", 0xFFFFFF);
    EXPECT_NE(i_->flags & INSTANCE_PLAIN_DRAW, 0u);
    Set("image_alpha", 0.5);
    EXPECT_EQ(i_->flags & INSTANCE_PLAIN_DRAW, 0u);
    Set("mask_index", 2.5); // rounded to even
    EXPECT_EQ(i_->mask_index, 2);
    EXPECT_EQ(Real("bbox_left"), 0.0); // no collision sprite: the position
}

TEST_F(InstanceVariableTest, PathAndTimelineDefaultsWithoutARecord)
{
    EXPECT_EQ(Real("path_index"), -1.0);
    EXPECT_EQ(Real("path_speed"), 0.0);
    EXPECT_EQ(Real("timeline_index"), -1.0);
    EXPECT_EQ(Real("timeline_speed"), -1.0);
    EXPECT_EQ(i_->pathState, nullptr); // reads make nothing
    Set("path_speed", 2);
    ASSERT_NE(i_->pathState, nullptr);
    EXPECT_EQ(i_->pathState->path_index, -1);
    EXPECT_EQ(i_->pathState->timeline_speed, 1.0f);
    Set("path_position", 1.5);
    EXPECT_EQ(Real("path_position"), 1.0);
    Set("path_endaction", 2.5);
    EXPECT_EQ(i_->pathState->path_endaction, 2);
}

TEST_F(InstanceVariableTest, IdIsAReferenceAndAStructReadsMinusOne)
{
    RValue id = Get("id");
    EXPECT_EQ(RValue_Kind(&id), KIND_REF);
    EXPECT_EQ(uint64_t(id.i64), 0x7FF8000000000000ull | uint32_t(i_->id));
    TBObjectBase* s = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(s);
    RValue r;
    ASSERT_TRUE(BuiltinVariable_Read(reinterpret_cast<CInstance*>(s), Builtin("id"), kNoArrayIndex, &r));
    EXPECT_EQ(RValue_Kind(&r), KIND_NUMBER);
    EXPECT_EQ(r.real, -1.0);
    EXPECT_EQ(Real("object_index"), 0.0);
    TBObjectBase_Free(s, false);
}

TEST_F(InstanceVariableTest, LayerAndRunnerWideValues)
{
    static int32_t placed;
    placed = -100;
    g_InstanceHooks.layerExists = [](int32_t id) { return id == 5; };
    g_InstanceHooks.layerUsable = [](int32_t id) { return id == 5; };
    g_InstanceHooks.layerPlaceInstance = [](CInstance* i, int32_t id) {
        placed = id;
        i->flags |= INSTANCE_ON_LAYER;
    };
    Set("layer", 5.7);
    EXPECT_EQ(placed, 5);
    EXPECT_EQ(Real("layer"), 5.0);
    Set("layer", 3);
    EXPECT_EQ(placed, 5); // no such layer: stays off
    EXPECT_EQ(Real("layer"), -1.0);
    EXPECT_EQ(Real("async_load"), -1.0);
    EXPECT_EQ(Real("webgl_enabled"), 1.0);
    const RValue sequence = Get("sequence_instance");
    EXPECT_EQ(RValue_Kind(&sequence), KIND_UNDEFINED);
}

} // namespace
