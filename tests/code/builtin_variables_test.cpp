#include "code/builtin_variables.h"

#include "value/rvalue.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BuiltinVariableTest : public ::testing::Test {
protected:
    BuiltinVariableTest() { BuiltinVariable_InitTable(); }
    ~BuiltinVariableTest() override
    {
        BuiltinVariable_FreeTable();
        g_BuiltinVariableHooks = {};
    }
};

TEST_F(BuiltinVariableTest, RegistrationOrderFixesIdsAndGroups)
{
    EXPECT_EQ(BuiltinVariable_FirstGlobalId(), 90);
    EXPECT_EQ(BuiltinVariable_Count(), 222);
    const struct {
        const char* name;
        int32_t id;
        bool settable;
    } rows[] = {
        {"x", 0, true},
        {"gravity_direction", 12, true},
        {"in_collision_tree", 13, false},
        {"id", 15, false},
        {"alarm", 16, true},
        {"bbox_left", 22, false},
        {"image_single", 28, true},
        {"path_index", 41, false},
        {"async_load", 53, false},
        {"phy_rotation", 55, true},
        {"phy_col_normal_y", 82, false},
        {"layer", 86, true},
        {"drawn_by_sequence", 89, true},
        {"argument_relative", 90, false},
        {"argument0", 92, true},
        {"argument15", 107, true},
        {"room_width", 132, true},
        {"background_color", 137, true},
        {"background_colour", 139, true},
        {"view_camera", 174, true},
        {"audio_bus_main", 208, false},
        {"os_type", 209, false},
        {"rollback_current_frame", 215, false},
        {"wallpaper_config", 221, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(BuiltinVariable_Lookup(r.name), r.id) << r.name;
        EXPECT_EQ(BuiltinVariable_LookupHashed(r.name, Variable_NameHash(r.name)), r.id) << r.name;
        EXPECT_STREQ(BuiltinVariable_GetName(r.id), r.name);
        EXPECT_EQ(BuiltinVariable_Entry(r.id)->settable, r.settable) << r.name;
    }
    for (const char* absent : {"X", "nothing", ""}) { // case-sensitive
        EXPECT_EQ(BuiltinVariable_Lookup(absent), -1) << absent;
        EXPECT_EQ(BuiltinVariable_LookupHashed(absent, Variable_NameHash(absent)), -1) << absent;
    }
    EXPECT_STREQ(BuiltinVariable_GetName(222), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_GetName(-1), "<unknown built-in variable>");
    // The variable-name tables see the table through their hooks, the hash given or not.
    EXPECT_EQ(g_VariableHooks.builtinIndex("speed", 0), 9);
    EXPECT_EQ(g_VariableHooks.builtinIndex("speed", Variable_NameHash("speed")), 9);
    EXPECT_STREQ(g_VariableHooks.builtinName(9), "speed");
}

TEST_F(BuiltinVariableTest, ReadAndWriteRefuseIdsPastTheBuiltInRange)
{
    RValue out;
    RValue_FromReal(&out, 7.0);
    for (int32_t id : {10000, -1, INT32_MIN}) {
        EXPECT_FALSE(BuiltinVariable_Read(nullptr, id, kNoArrayIndex, &out)) << id;
        EXPECT_FALSE(BuiltinVariable_Write(nullptr, id, kNoArrayIndex, &out)) << id;
    }
    EXPECT_EQ(RValue_Kind(&out), KIND_NUMBER);
    EXPECT_EQ(out.real, 7.0);

    // An unbound variable reads undefined and takes writes without effect.
    EXPECT_TRUE(BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("fps"), kNoArrayIndex, &out));
    EXPECT_EQ(RValue_Kind(&out), KIND_UNDEFINED);
    EXPECT_TRUE(BuiltinVariable_Write(nullptr, BuiltinVariable_Lookup("room_width"), kNoArrayIndex, &out));
}

bool g_Written = false;

TEST_F(BuiltinVariableTest, ModulesBindTheirRoutinesByName)
{
    static const BuiltinVariableRoutines routines[] = {
        {"room_width", [](CInstance*, int32_t, RValue* out) { RValue_FromReal(out, 640.0); return true; },
         [](CInstance*, int32_t index, const RValue*) { g_Written = index == 3; return true; }},
        // A setter for a read-only variable is not taken.
        {"fps", [](CInstance*, int32_t, RValue* out) { RValue_FromReal(out, 60.0); return true; },
         [](CInstance*, int32_t, const RValue*) { return false; }},
        {"not_a_variable", nullptr, nullptr},
    };
    BuiltinVariable_BindAll(routines);
    RValue out;
    RValue_InitUnset(&out);
    ASSERT_TRUE(BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("room_width"), kNoArrayIndex, &out));
    EXPECT_EQ(out.real, 640.0);
    g_Written = false;
    EXPECT_TRUE(BuiltinVariable_Write(nullptr, BuiltinVariable_Lookup("room_width"), 3, &out));
    EXPECT_TRUE(g_Written);
    EXPECT_FALSE(BuiltinVariable_Entry(BuiltinVariable_Lookup("fps"))->settable);
    EXPECT_EQ(BuiltinVariable_Entry(BuiltinVariable_Lookup("fps"))->setter, nullptr);

    // Bound before the table is made: applied when it is.
    BuiltinVariable_FreeTable();
    BuiltinVariable_BindAll(routines);
    BuiltinVariable_InitTable();
    ASSERT_TRUE(BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("fps"), kNoArrayIndex, &out));
    EXPECT_EQ(out.real, 60.0);
}

// What a table reads as: every entry's name, settable flag and routines'
// presence, and the id its name finds.
struct TableImage {
    int32_t count = 0, firstGlobalId = 0;
    std::vector<std::string> names;
    std::vector<int> settable, hasSetter, lookups;
    bool operator==(const TableImage&) const = default;
};

TableImage ReadTable()
{
    TableImage t;
    t.count = BuiltinVariable_Count();
    t.firstGlobalId = BuiltinVariable_FirstGlobalId();
    for (int32_t id = 0; id < t.count; ++id) {
        const BuiltinVariableEntry* e = BuiltinVariable_Entry(id);
        t.names.emplace_back(BuiltinVariable_GetName(id));
        t.settable.push_back(e->settable);
        t.hasSetter.push_back(e->setter != nullptr);
        t.lookups.push_back(BuiltinVariable_Lookup(e->name));
    }
    return t;
}

// The table a run makes is a copy of the registration order made once a
// process: it reads as the order registered entry by entry, however many
// tables came before it and whatever they held.
TEST_F(BuiltinVariableTest, EveryTableMadeReadsAsTheOrderRegisteredEntryByEntry)
{
    static const BuiltinVariableRoutines routines[] = {
        {"score", [](CInstance*, int32_t, RValue* out) { RValue_FromReal(out, 12.0); return true; }, nullptr},
    };
    // Every look-up by name the same with the name's hash given.
    const auto Lookup = [](const char* name) {
        const int32_t id = BuiltinVariable_Lookup(name);
        EXPECT_EQ(BuiltinVariable_LookupHashed(name, Variable_NameHash(name)), id) << name;
        return id;
    };
    BuiltinVariable_FreeTable();
    BuiltinVariable_RegisterInstance();
    BuiltinVariable_RegisterGlobals();
    const TableImage plain = ReadTable();
    ASSERT_EQ(plain.count, 222);

    std::string added = "added_name";
    const struct {
        const char* what;
        void (*before)(std::string*);
    } cases[] = {
        {"after a freed table", [](std::string*) { BuiltinVariable_FreeTable(); }},
        {"over a made table", [](std::string*) {}},
        {"over a table with names added", [](std::string* n) {
             BuiltinVariable_Add(n->c_str(), nullptr, nullptr, false);
             BuiltinVariable_Add("x", nullptr, nullptr, false);
         }},
        {"after a table with names added was freed", [](std::string* n) {
             BuiltinVariable_Add(n->c_str(), nullptr, nullptr, false);
             BuiltinVariable_FreeTable();
         }},
        {"with the plain table before it", [](std::string*) {
             BuiltinVariable_FreeTable();
             BuiltinVariable_RegisterInstance();
             BuiltinVariable_RegisterGlobals();
         }},
    };
    for (const auto& c : cases) {
        BuiltinVariable_InitTable();
        c.before(&added);
        BuiltinVariable_BindAll(routines);
        BuiltinVariable_InitTable();
        EXPECT_TRUE(ReadTable() == plain) << c.what;
        EXPECT_EQ(Lookup("added_name"), -1) << c.what;
        EXPECT_EQ(Lookup("x"), 0) << c.what;
        RValue out;
        RValue_InitUnset(&out);
        ASSERT_TRUE(BuiltinVariable_Read(nullptr, Lookup("score"), kNoArrayIndex, &out)) << c.what;
        EXPECT_EQ(out.real, 12.0) << c.what;
    }

    // The same array bound again over a later table, its row now naming
    // another variable: the row binds the variable it names now.
    static BuiltinVariableRoutines reused[] = {
        {"lives", [](CInstance*, int32_t, RValue* out) { RValue_FromReal(out, 3.0); return true; }, nullptr},
    };
    for (const char* name : {"lives", "health", "lives"}) {
        BuiltinVariable_FreeTable();
        reused[0].name = name;
        BuiltinVariable_BindAll(reused);
        BuiltinVariable_InitTable();
        for (const char* read : {"lives", "health"}) {
            RValue out;
            RValue_InitUnset(&out);
            ASSERT_TRUE(BuiltinVariable_Read(nullptr, Lookup(read), kNoArrayIndex, &out));
            EXPECT_EQ(RValue_Kind(&out), std::string(read) == name ? KIND_NUMBER : KIND_UNDEFINED)
                << read << " with the row naming " << name;
        }
    }

    // A name registered after the order finds its own entry, the caller's
    // text may go, and the entry leaves with the table.
    BuiltinVariable_Add(added.c_str(), nullptr, nullptr, false);
    BuiltinVariable_Add("speed", nullptr, nullptr, false);
    added.assign(40, '#');
    EXPECT_EQ(Lookup("added_name"), 222);
    EXPECT_EQ(Lookup("speed"), 223);
    EXPECT_STREQ(BuiltinVariable_GetName(222), "added_name");
    BuiltinVariable_FreeTable();
    for (const char* name : {"x", "speed", "added_name", "wallpaper_config"})
        EXPECT_EQ(Lookup(name), -1) << name;
    // Entries added to no table: the order's names are not among them.
    BuiltinVariable_Add("solo", nullptr, nullptr, false);
    EXPECT_EQ(Lookup("solo"), 0);
    EXPECT_EQ(Lookup("x"), -1);
    EXPECT_EQ(BuiltinVariable_Count(), 1);
}

TEST_F(BuiltinVariableTest, TheFiveHundredAndFirstEntryIsRefused)
{
    static std::vector<std::string> boxes;
    boxes.clear();
    g_BuiltinVariableHooks.messageBox = [](const char* text) { boxes.emplace_back(text); };
    static std::vector<std::string> names;
    names.clear();
    for (int32_t i = BuiltinVariable_Count(); i < 501; ++i)
        names.push_back("extra" + std::to_string(i));
    for (const std::string& n : names)
        BuiltinVariable_Add(n.c_str(), [](CInstance*, int32_t, RValue*) { return true; }, nullptr, false);
    EXPECT_EQ(BuiltinVariable_Count(), 500);
    EXPECT_EQ(boxes, std::vector<std::string>{"INTERNAL ERROR: Adding too many variables"});
    EXPECT_EQ(BuiltinVariable_Lookup("extra500"), -1);
    EXPECT_EQ(BuiltinVariable_Lookup("extra499"), 499);
}

TEST_F(BuiltinVariableTest, GameVariableFlags)
{
    GameVariable_InitFlags(10000);
    EXPECT_EQ(GameVariable_FlagCount(), 10000);
    GameVariable_FlagBytes()[5] = 3;
    EXPECT_EQ(GameVariable_GetFlags(100005), 3);
    EXPECT_EQ(GameVariable_GetFlags(99999), 0);
    EXPECT_EQ(GameVariable_GetFlags(110000), 0);
    BuiltinVariable_FreeTable(); // also releases the flags
    EXPECT_EQ(GameVariable_FlagCount(), 0);
    EXPECT_EQ(GameVariable_GetFlags(100005), 0);
}

} // namespace
