// Variables by name: globals, targets' instances and structs, member lists,
// removal, ids, static structs and deep copies.
#include "builtins_support.h"
#include "core/instance_support.h"

#include "builtins/method_builtins.h"
#include "builtins/variable_builtins.h"
#include "code/builtin_variables.h"
#include "code/calls.h"
#include "core/instance_variables.h"
#include "core/variable_access.h"
#include "room/game_variables.h"
#include "value/object_runtime.h"

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::variable_builtins_test {

namespace {

class VariableBuiltinsTest : public InstanceTest {
protected:
    VariableBuiltinsTest()
    {
        BuiltinVariable_InitTable();
        InstanceVariables_Register();
        GameVariables_Register();
        BuiltinFunction_FreeTable();
        VariableFunctions_Register();
        BuiltinFunction_Register("record_pair", RecordPair, 2);
        RegisterMethodRows();
        // 0 P, 1 C (parent P), 2 Lonely.
        LoadObjects({NamedObject("P"), NamedObject("C", 0), NamedObject("Lonely")});
        Instance_SetLastId(100000);
        pairs.clear();
    }
    ~VariableBuiltinsTest() override
    {
        Method_ClearCache();
        BuiltinFunction_FreeTable();
        BuiltinVariable_FreeTable();
        g_ValueCodeHooks.builtinMethod = nullptr;
    }

    static TBObjectBase* NewStruct()
    {
        TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(o);
        GC_AddRootObject(o);
        return o;
    }
    static Val Member(TBObjectBase* o, const char* name)
    {
        const RValue* cell = TBObjectBase_FindSlot(o, Variable_SlotForName(nullptr, name));
        return cell != nullptr ? Val(*cell) : Unset();
    }
    static std::vector<std::string> Texts(const Val& array)
    {
        std::vector<std::string> out;
        EXPECT_EQ(array.Kind(), uint32_t(KIND_ARRAY));
        for (int i = 0; i < array.v.arr->length; ++i)
            out.push_back(RValue_StringText(&array.v.arr->items[i]));
        return out;
    }
    // The names in the order of the struct's member map.
    static std::vector<std::string> MapOrder(TBObjectBase* o)
    {
        std::vector<std::string> out;
        TBObjectBase_ForEachMember(o, [&](const MemberMap::Entry& e) { out.push_back(Variable_GetName(e.key)); });
        return out;
    }

    // A method of a native function of the script shape, bound to the object.
    static Val MethodOf(TBObjectBase* bound)
    {
        Val m;
        Method_Create(&m.v, [](TBObjectBase*, TBObjectBase*, RValue* r, int, RValue**) { return r; }, bound);
        return m;
    }

    static inline std::vector<std::pair<std::string, double>> pairs;
    static void RecordPair(RValue&, CInstance*, CInstance*, int, RValue* args)
    {
        pairs.emplace_back(RValue_StringText(&args[0]), args[1].real);
    }
};

} // namespace

TEST_F(VariableBuiltinsTest, GlobalsByName)
{
    EXPECT_FALSE(Call("variable_global_exists", {"coins"}).Real());
    EXPECT_TRUE(Call("variable_global_get", {"coins"}).IsUndefined());
    Call("variable_global_set", {"coins", 12});
    EXPECT_EQ(Call("variable_global_exists", {"coins"}).Kind(), uint32_t(KIND_BOOL));
    EXPECT_TRUE(Call("variable_global_exists", {"coins"}).Real());
    EXPECT_EQ(Call("variable_global_get", {"coins"}).Real(), 12.0);

    // A global built-in goes through its getter and setter; an instance-only one is out of reach.
    Call("variable_global_set", {"score", 250});
    EXPECT_EQ(Call("variable_global_get", {"score"}).Real(), 250.0);
    EXPECT_TRUE(Call("variable_global_exists", {"score"}).Real());
    EXPECT_TRUE(Call("variable_global_get", {"x"}).IsUndefined());
    Call("variable_global_set", {"x", 5});
    EXPECT_EQ(Member(g_pGlobalObject, "x").Kind(), uint32_t(KIND_UNSET));
    EXPECT_EQ(Raised("variable_global_set", {"@@hidden", 1}), "illegal to use internal names (names that start with @@)");
}

TEST_F(VariableBuiltinsTest, TargetsReadTheirFirstInstanceAndExistsAsksAllOfThem)
{
    CInstance* first = Make(0);
    CInstance* made = Make(0);
    CInstance* lonely = Make(2);
    // hp goes to the instance that is not the object's first.
    TargetIterator it;
    TargetIterator_Init(&it, 0, nullptr, nullptr, false);
    CInstance* second = Instance_From(TargetIterator_Next(&it)) == first ? made : first;
    EXPECT_TRUE(Call("variable_instance_set", {second->id, "hp", 7}).IsUndefined()); // by instance id
    EXPECT_TRUE(Call("variable_instance_get", {0, "hp"}).IsUndefined());
    EXPECT_TRUE(Call("variable_instance_exists", {0, "hp"}).Real());
    EXPECT_FALSE(Call("variable_instance_exists", {2, "hp"}).Real());
    EXPECT_FALSE(Call("variable_instance_exists", {0, "never_named"}).Real());
    // A destroyed instance is passed over.
    second->flags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(Call("variable_instance_exists", {0, "hp"}).Real());
    EXPECT_FALSE(Call("variable_instance_exists", {Val(second), "hp"}).Real());
    second->flags &= ~INSTANCE_DESTROYED;

    // Self, and built-in instance variables through their getters and setters.
    CallWith(lonely, "variable_instance_set", {-1, "x", 40});
    EXPECT_EQ(lonely->x, 40.0f);
    EXPECT_EQ(CallWith(lonely, "variable_instance_get", {-1, "x"}).Real(), 40.0);
    EXPECT_TRUE(CallWith(lonely, "variable_instance_exists", {-1, "x"}).Real());

    // A target that yields nothing.
    EXPECT_TRUE(Call("variable_instance_get", {123456, "hp"}).IsUndefined());
    EXPECT_FALSE(Call("variable_instance_exists", {123456, "hp"}).Real());
    EXPECT_EQ(Call("variable_instance_names_count", {123456}).Real(), -1.0);
    EXPECT_TRUE(Texts(Call("variable_instance_get_names", {123456})).empty());
    Call("variable_instance_set", {123456, "hp", 1}); // nothing to write to
}

TEST_F(VariableBuiltinsTest, StructMembersByNameAndById)
{
    TBObjectBase* s = NewStruct();
    const Val sv(s);
    EXPECT_EQ(Call("variable_struct_names_count", {sv}).Real(), 0.0);
    EXPECT_TRUE(Texts(Call("variable_struct_get_names", {sv})).empty());
    for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
        Call("struct_set", {sv, name, 1});
    EXPECT_EQ(Call("struct_names_count", {sv}).Real(), 6.0);
    EXPECT_EQ(Texts(Call("struct_get_names", {sv})), MapOrder(s)); // the map's slot order

    const Val hash = Call("variable_get_hash", {"beta"});
    EXPECT_EQ(Call("variable_get_hash", {"beta"}).Real(), hash.Real());
    Call("struct_set_from_hash", {sv, hash, 22});
    EXPECT_EQ(Call("struct_get", {sv, "beta"}).Real(), 22.0);
    EXPECT_EQ(Call("struct_get_from_hash", {sv, hash}).Real(), 22.0);
    EXPECT_TRUE(Call("struct_get_from_hash", {sv, Call("variable_get_hash", {"unheard_of"})}).IsUndefined());

    // Pre answers the new value, post the old one (undefined for a new member).
    EXPECT_EQ(Call("variable_struct_set_pre", {sv, "beta", 30}).Real(), 30.0);
    EXPECT_EQ(Call("variable_struct_set_post", {sv, "beta", 31}).Real(), 30.0);
    EXPECT_TRUE(Call("variable_struct_set_post", {sv, "fresh", 1}).IsUndefined());
    EXPECT_EQ(Call("struct_get", {sv, "beta"}).Real(), 31.0);
    EXPECT_EQ(Call("struct_get", {sv, "fresh"}).Real(), 1.0);
    EXPECT_EQ(Call("variable_struct_set_post", {Val(g_pGlobalObject), "beta", 2}).Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Call("variable_struct_set_pre", {Val(g_pGlobalObject), "beta", 3}).Real(), 3.0);
    EXPECT_EQ(Call("variable_global_get", {"beta"}).Real(), 3.0);

    // Exists looks along the prototype chain.
    TBObjectBase* child = NewStruct();
    child->prototype = s;
    EXPECT_TRUE(Call("struct_exists", {Val(child), "gamma"}).Real());
    EXPECT_FALSE(Call("struct_exists", {Val(child), "omega"}).Real());

    for (const char* name : {"variable_struct_set", "variable_struct_set_pre", "variable_struct_set_post"})
        EXPECT_EQ(Raised(name, {sv, "@@Dispose@@", 1}), "illegal to use internal names (names that start with @@)")
            << name;
}

TEST_F(VariableBuiltinsTest, RemovedMembersLeaveTheMapWhole)
{
    TBObjectBase* s = NewStruct();
    const Val sv(s);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("m" + std::to_string(i));
    for (size_t i = 0; i < names.size(); ++i)
        Call("struct_set", {sv, names[i].c_str(), Val(int(i))});
    // Removing every other one shifts the following entries back; the rest are still found.
    for (size_t i = 0; i < names.size(); i += 2)
        Call("struct_remove", {sv, names[i].c_str()});
    Call("struct_remove", {sv, "never_named"});
    EXPECT_EQ(Call("struct_names_count", {sv}).Real(), 20.0);
    for (size_t i = 0; i < names.size(); ++i) {
        const Val v = Call("struct_get", {sv, names[i].c_str()});
        if (i % 2 == 0)
            EXPECT_TRUE(v.IsUndefined()) << names[i];
        else
            EXPECT_EQ(v.Real(), double(i)) << names[i];
    }
    EXPECT_FALSE(Call("struct_exists", {sv, "m0"}).Real());
    // A member named like a built-in variable.
    Call("struct_set", {sv, "x", 3});
    EXPECT_EQ(Call("struct_get", {sv, "x"}).Real(), 3.0);
    Call("variable_struct_remove", {sv, "x"});
    EXPECT_EQ(Call("struct_names_count", {sv}).Real(), 20.0);
}

TEST_F(VariableBuiltinsTest, ForeachPassesNamesAndValuesInMapOrder)
{
    TBObjectBase* s = NewStruct();
    const Val sv(s);
    for (const char* name : {"one", "two", "three"})
        Call("struct_set", {sv, name, Val(int(std::strlen(name)))});
    int id = -1;
    FunctionId_FindByName("record_pair", &id);
    Call("struct_foreach", {sv, Call("method", {Val(), id})});
    std::vector<std::pair<std::string, double>> expected;
    for (const std::string& name : MapOrder(s))
        expected.emplace_back(name, double(name.size()));
    EXPECT_EQ(pairs, expected);

    EXPECT_EQ(Raised("struct_foreach", {5, Call("method", {Val(), id})}),
              "struct_foreach :: argument 0 should be of type struct");
    EXPECT_NE(Raised("struct_foreach", {sv, "text"}), "");
}

TEST_F(VariableBuiltinsTest, StaticStructs)
{
    TBObjectBase* s = NewStruct();
    TBObjectBase* statics = NewStruct();
    Call("static_set", {Val(s), Val(statics)});
    EXPECT_EQ(Call("static_get", {Val(s)}).Obj(), statics);
    EXPECT_EQ(s->prototype, statics);
    TBObjectBase* bare = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    GC_AddRootObject(bare);
    EXPECT_TRUE(Call("static_get", {Val(bare)}).IsUndefined());
    EXPECT_TRUE(Call("static_get", {100077}).IsUndefined()); // no such function
    EXPECT_NE(Raised("static_set", {Val(s), 5}), "");
}

TEST_F(VariableBuiltinsTest, ClonesCopyDeepAndShareWhatTheyMeetTwice)
{
    // An array that holds itself and a nested array.
    Val inner = Array({1, 2});
    Val outer = Array({inner, "text"});
    Array_SetOwnedValue(&outer.v, &outer.v, nullptr, 2);
    const Val copy = Call("variable_clone", {outer});
    ASSERT_EQ(copy.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_NE(copy.v.arr, outer.v.arr);
    ASSERT_EQ(copy.v.arr->length, 3);
    EXPECT_EQ(copy.v.arr->items[2].arr, copy.v.arr); // the copy holds the copy
    EXPECT_NE(copy.v.arr->items[0].arr, inner.v.arr);
    EXPECT_EQ(copy.v.arr->items[0].arr->items[1].real, 2.0);
    EXPECT_NE(copy.v.arr->items[1].str, outer.v.arr->items[1].str); // its own text
    EXPECT_STREQ(RValue_StringText(&copy.v.arr->items[1]), "text");
    // At depth 1 the nested array is shared.
    const Val shallow = Call("variable_clone", {outer, 1});
    EXPECT_NE(shallow.v.arr, outer.v.arr);
    EXPECT_EQ(shallow.v.arr->items[0].arr, inner.v.arr);
    EXPECT_EQ(Call("variable_clone", {outer, -3}).v.arr, outer.v.arr);
    EXPECT_EQ(Call("variable_clone", {outer, 1e12}).v.arr->items[2].arr->length, 3); // a huge depth is deep

    // Scalars keep their kind; unset is reported.
    for (const Val& v : {Val(2.5), Val(), Int64Val(1ll << 40)})
        EXPECT_EQ(Call("variable_clone", {v}).Kind(), v.Kind());
    EXPECT_EQ(Raised("variable_clone", {Unset()}), "STRING argument is unset");
}

TEST_F(VariableBuiltinsTest, ClonedStructsRebindTheirOwnMethods)
{
    TBObjectBase* proto = NewStruct();
    TBObjectBase* s = NewStruct();
    s->prototype = proto;
    s->className = "Point";
    TBObjectBase* elsewhere = NewStruct();
    const Val sv(s);
    Call("struct_set", {sv, "x", 4});
    Call("struct_set", {sv, "own", MethodOf(s)});
    Call("struct_set", {sv, "other", MethodOf(elsewhere)});
    Call("struct_set", {sv, "me", sv}); // a struct that holds itself
    const Val copy = Call("variable_clone", {sv});
    TBObjectBase* c = copy.Obj();
    ASSERT_NE(c, s);
    EXPECT_STREQ(c->className, "Point");
    EXPECT_EQ(c->prototype, proto);
    EXPECT_EQ(Member(c, "x").Real(), 4.0);
    EXPECT_EQ(Member(c, "me").Obj(), c);
    const Val own = Member(c, "own");
    EXPECT_NE(own.Obj(), Member(s, "own").Obj());
    EXPECT_EQ(static_cast<CScriptRef*>(own.Obj())->boundSelf.obj, c);
    EXPECT_EQ(Member(c, "other").Obj(), Member(s, "other").Obj()); // bound elsewhere: the same method

    // An instance becomes a plain struct of its member variables.
    CInstance* i = Make(0);
    CallWith(i, "variable_instance_set", {-1, "hp", 9});
    const Val fromInstance = Call("variable_clone", {Val(i)});
    EXPECT_EQ(fromInstance.Obj()->objectKind, kObjectKindStruct);
    EXPECT_EQ(Call("struct_get", {fromInstance, "hp"}).Real(), 9.0);
}

} // namespace builtintest::variable_builtins_test
