// The resource built-ins in a running game: the writer's game started
// headless through the runner's own start-up, the built-ins called by name.
#include "resource/resource_support.h"

#include "builtins/asset_registry.h"
#include "core/objects.h"
#include "room/room.h"
#include "value/array.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace resource;

namespace {

void ExpectClean(const ChildRun& run)
{
    EXPECT_EQ(run.ExitCode(), 0) << run.output;
}

std::vector<RValue> Texts(std::initializer_list<const char*> texts)
{
    std::vector<RValue> out;
    for (const char* t : texts)
        out.push_back(Str(t));
    return out;
}

// An array value of the given values (the array holds them; the caller's go).
RValue ArrayOf(std::vector<RValue> values)
{
    RValue a;
    RValue_Set(&a, KIND_ARRAY, 0);
    a.arr = RefArray_Create();
    a.arr->Resize(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.arr->items[i] = values[i];
    return a;
}

TEST(ResourceGame, AssetsAreFoundByNameForEveryKind)
{
    const ChildRun run = RunGame(Game(), [] {
        const struct {
            const char* name;
            int index, type;
        } assets[] = {
            {"o_player", O_PLAYER, 0}, {"o_child", O_CHILD, 0}, {"spr_sword", 0, 1}, {"snd_swing", 0, 2},
            {"r_other", R_OTHER, 3}, {"pth_patrol", 0, 5}, {"scr_sum", 100000, 6},
            {"ovl_Script_scr_sum", 100000, 6}, {"fnt_main", 0, 7}, {"tl_intro", 0, 8},
            {"bg_forest", 0, 9}, // version 2 game data: a tileset
            {"ac_ease", 0, 12}, {"sh_glow", 0, 10}, {"seq_intro", 0, 11}, {"", -1, -1}, {"nothing", -1, -1}, {"O_PLAYER", -1, -1},
        };
        for (const auto& a : assets) {
            Check(Real("asset_get_index", Texts({a.name})) == a.index, std::string("index of ") + a.name);
            Check(Real("asset_get_type", Texts({a.name})) == a.type, std::string("type of ") + a.name);
        }
        const struct {
            const char* exists;
            const char* getName;
            int index;
            const char* name; // null: none there
        } queries[] = {
            {"object_exists", "object_get_name", O_CHILD, "o_child"},
            {"object_exists", "object_get_name", 99, nullptr},
            {"room_exists", "room_get_name", R_OTHER, "r_other"},
            {"room_exists", "room_get_name", -1, nullptr},
        };
        const struct {
            int index, type;
            const char* name;
        } byType[] = {{0, 10, "sh_glow"}, {1, 10, nullptr}, {0, 11, "seq_intro"}, {1, 11, nullptr}};
        for (const auto& q : byType) {
            const char* name = Asset_GetNameByType(q.index, q.type);
            Check(name == nullptr ? q.name == nullptr : q.name != nullptr && std::string(name) == q.name,
                  "name of " + std::to_string(q.index) + " of type " + std::to_string(q.type));
        }
        for (const auto& q : queries) {
            Check(Real(q.exists, {Num(q.index)}) == (q.name != nullptr ? 1 : 0), std::string(q.exists));
            Check(Text(q.getName, {Num(q.index)}) == (q.name != nullptr ? q.name : "<undefined>"),
                  std::string(q.getName) + " " + std::to_string(q.index));
        }
        Check(Text("object_get_name", {Num(3)}) == "__TBInternalObject__3", "the internal object");
        Check(Real("object_exists", Texts({"2"})) == 1, "an id given as text");
        std::string error;
        Call("object_exists", Texts({"o_player"}), &error);
        Check(error.find("object_exists argument 1 incorrect type") != std::string::npos, "text id: " + error);

        Check(Real("script_exists", {Num(100000)}) == 1 && Real("script_exists", {Num(0)}) == 1, "script_exists");
        Check(Real("script_exists", {Num(100001)}) == 0 && Real("script_exists", {Num(-1)}) == 0, "no script");
        Check(Text("script_get_name", {Num(100000)}) == "scr_sum", "script_get_name");
        Check(Text("script_get_name", {Num(-5)}) == "<undefined>", "script_get_name of -5");
        Check(Text("script_get_name", {Num(100007)}) == "<undefined>", "script_get_name past the scripts");
        BuiltinFunctionEntry* first;
        TRoutine routine;
        int count;
        BuiltinFunction_GetEntry(0, &first, &routine, &count);
        Check(Text("script_get_name", {Num(0)}) == first->name, "script_get_name of a built-in");
        Check(Text("script_get_name", {Num(99999)}) == "<unknown>", "script_get_name of no built-in");
    });
    ExpectClean(run);
    // Every kind's table answers now.
    EXPECT_EQ(run.output.find("are not available yet"), std::string::npos) << run.output;
}

TEST(ResourceGame, ARunTimeRoomIsEnteredWithTheInstancePlacedInIt)
{
    const ChildRun run = RunGame(Game(), [] {
        const double room = Real("room_add", {});
        Check(room == 2, "room_add gives the next index");
        Check(Text("room_get_name", {Num(room)}) == "__newroom2", "the new room's name");
        Call("room_set_width", {Num(room), Num(300)});
        RValue ref = Call("room_instance_add", {Num(room), Num(40), Num(50), Num(O_SPAWNED)});
        Check(RValue_Kind(&ref) == KIND_REF, "room_instance_add gives a reference");
        const int32_t id = int32_t(ref.i64 & 0xFFFFFFFF);
        Check(id == 100011, "the next instance id: " + std::to_string(id));
        RValue missing = Call("room_instance_add", {Num(9), Num(0), Num(0), Num(O_SPAWNED)});
        Check(RValue_Kind(&missing) == KIND_REF && int32_t(missing.i64 & 0xFFFFFFFF) == -1, "a missing room");
        Call("room_set_viewport", {Num(room), Num(1), Num(1), Num(5), Num(6), Num(70), Num(80)});
        Check(Joined(Items(Call("room_get_viewport", {Num(room), Num(1)}))) == "1 5 6 70 80", "a viewport");
        Check(Joined(Items(Call("room_get_viewport", {Num(room), Num(8)}))) == "0 0 0 0 0", "view 8");
        Check(Joined(Items(Call("room_get_viewport", {Num(9), Num(0)}))) == "0 0 0 0 0", "a missing room");
        Call("room_set_camera", {Num(room), Num(1), Num(3)});
        Check(Real("room_get_camera", {Num(room), Num(1)}) == 3 && Real("room_get_camera", {Num(room), Num(-1)}) == -1,
              "a view's camera");
        Call("room_goto", {Num(room)});
        MainLoop_Tick();
        Check(g_RunRoom != nullptr && g_RunRoom->width == 300, "the run-time room runs");
        const CInstance* spawned = Instance_FindById(id);
        Check(spawned != nullptr && spawned->object != nullptr && spawned->object->index == O_SPAWNED,
              "the placed instance is in it");
        Check(Instance_FindById(100001) == nullptr, "the first room's instance is gone");
    });
    ExpectClean(run);
    EXPECT_EQ(SeenLines(run), (std::vector<std::string>{"room creation code", "spawned 40,50"})) << run.output;
}

TEST(ResourceGame, ScriptsRunByIdWithArgumentsFromValuesAndArrays)
{
    const ChildRun run = RunGame(Game(), [] {
        static const CodeArguments own{nullptr, 7}; // the caller's own, restored after each call
        g_CodeArguments = &own;
        Check(Real("script_execute", {Num(100000), Num(1), Num(2)}) == 3, "script_execute");
        Check(g_CodeArguments == &own, "argument_count restored");
        auto five = [] { return ArrayOf({Num(1), Num(2), Num(3), Num(4), Num(5)}); };
        Check(Real("script_execute_ext", {Num(100000), five(), Num(2), Num(10)}) == 12, "offset 2, count 10");
        Check(Real("script_execute_ext", {Num(100000), five(), Num(1), Num(2)}) == 5, "offset 1, count 2");
        Check(Real("script_execute_ext", {Num(100000), five(), Num(5)}) == 0, "offset 5: no arguments");
        Check(Real("script_execute_ext", {Num(100000), ArrayOf({})}) == 0, "an empty array");
        Check(g_CodeArguments == &own, "argument_count restored after the array calls");
        std::string error;
        Call("script_execute_ext", {Num(100000), five(), Num(6)}, &error);
        Check(error == "array base offset 6 is out of range 0..5", "offset 6: " + error);
        Call("script_execute_ext", {Num(100000), five(), Num(-1)}, &error);
        Check(error == "array base offset -1 is out of range 0..5", "offset -1: " + error);
        Call("script_execute_ext", {Num(100000), Num(3)}, &error);
        Check(error == "script_execute_ext : argument 2 is not an array", "no array: " + error);
        for (double id : {-1.0, 100001.0, 99999.0}) {
            Call("script_execute", {Num(id)}, &error);
            Check(error == "Trying to execute non-existing script.", "script_execute " + std::to_string(id));
        }
        int lookup = -1;
        FunctionId_FindByName("asset_get_index", &lookup);
        Check(Real("script_execute", {Num(lookup), Str("o_child")}) == O_CHILD, "a built-in by id");
        Check(Real("script_execute_ext", {Num(lookup), ArrayOf({Str("x"), Str("r_other")}), Num(1)}) == R_OTHER,
              "a built-in by id with array arguments");

        // A built-in given fewer arguments than its routine reads is refused
        // before it runs: by id, and as a callback given the caller's two.
        int reads10 = -1, reads2 = -1;
        FunctionId_FindByName("draw_surface_part_ext", &reads10);
        FunctionId_FindByName("angle_difference", &reads2);
        const std::string refused = "draw_surface_part_ext() - wrong number of arguments";
        Call("script_execute", {Num(reads10), Num(1), Num(2)}, &error);
        Check(error == refused, "script_execute: " + error);
        Call("script_execute_ext", {Num(reads10), ArrayOf({Num(1), Num(2)})}, &error);
        Check(error == refused, "script_execute_ext: " + error);
        Call("array_foreach", {ArrayOf({Num(1)}), Num(reads10)}, &error);
        Check(error == refused, "a callback by id: " + error);
        RValue undefined;
        RValue_Set(&undefined, KIND_UNDEFINED, 0);
        Call("array_foreach", {ArrayOf({Num(1)}), Call("method", {undefined, Num(reads10)})}, &error);
        Check(error == refused, "a callback method: " + error);
        Check(Joined(Items(Call("array_map", {ArrayOf({Num(10)}), Num(reads2)}))) == "10",
              "a callback given what it reads runs");
    });
    ExpectClean(run);
    EXPECT_EQ(SeenLines(run), (std::vector<std::string>{"room creation code", "scr_sum argument_count=2: 1 2",
                                                        "scr_sum argument_count=3: 3 4 5",
                                                        "scr_sum argument_count=2: 2 3", "scr_sum argument_count=0:",
                                                        "scr_sum argument_count=0:"}))
        << run.output;
}

TEST(ResourceGame, ObjectDefinitionsChangeAtRunTime)
{
    const ChildRun run = RunGame(Game(), [] {
        MainLoop_Tick(); // o_player steps
        Call("object_event_clear", {Num(O_PLAYER), Num(EVENT_STEP), Num(STEP_NORMAL)});
        MainLoop_Tick(); // no longer
        Call("object_event_clear", {Num(O_PLAYER), Num(EVENT_STEP), Num(STEP_NORMAL)}); // nothing left to clear

        // o_spawned under o_player inherits its user event; o_child keeps its own.
        Call("object_set_parent", {Num(O_SPAWNED), Num(O_PLAYER)});
        Check(Real("object_get_parent", {Num(O_SPAWNED)}) == O_PLAYER, "the new parent");
        const CObject* spawned = Object_Lookup(O_SPAWNED);
        const CEvent* inherited = spawned->FindEvent(EVENT_OTHER, kUserEvent0);
        Check(inherited != nullptr && inherited->objectIndex == O_PLAYER, "the parent's event inherited");
        Check(spawned->FindEvent(EVENT_CREATE, 0) != nullptr, "its own event stays");
        Check(Real("object_is_ancestor", {Num(O_SPAWNED), Num(O_PLAYER)}) == 1, "object_is_ancestor");
        std::string error;
        Call("object_set_parent", {Num(O_PLAYER), Num(O_SPAWNED)}, &error);
        Check(error == "Creating a cycle in the parent relation.", "cycle: " + error);
        Call("object_set_parent", {Num(O_SPAWNED), Num(77)}, &error);
        Check(error == "Setting a non-existing parent.", "missing parent: " + error);
        Check(Real("object_get_parent", {Num(O_SPAWNED)}) == O_PLAYER &&
                  spawned->FindEvent(EVENT_OTHER, kUserEvent0) != nullptr,
              "a refused parent leaves the object as it was");
        Call("object_set_parent", {Num(O_SPAWNED), Num(-1)});
        Check(Real("object_get_parent", {Num(O_SPAWNED)}) == -1 && !spawned->HasEvent(EVENT_OTHER, kUserEvent0) &&
                  spawned->HasEvent(EVENT_CREATE, 0),
              "parentless: the inherited events go, its own stay");
        Check(Real("object_is_ancestor", {Num(O_SPAWNED), Num(O_PLAYER)}) == 0, "no longer a descendant");

        Call("object_set_solid", {Num(O_CHILD), Num(1)});
        Call("object_set_visible", {Num(O_CHILD), Num(0)});
        Call("object_set_sprite", {Num(O_CHILD), Num(0)});
        Check(Real("object_get_solid", {Num(O_CHILD)}) == 1 && Real("object_get_visible", {Num(O_CHILD)}) == 0 &&
                  Real("object_get_sprite", {Num(O_CHILD)}) == 0 && Real("object_get_mask", {Num(O_CHILD)}) == -1,
              "flags and indices");
        Check(Real("object_get_sprite", {Num(50)}) == -1 && Real("object_get_solid", {Num(50)}) == 0,
              "a missing object's defaults");

        const double a = Real("object_add", {}), b = Real("object_add", {});
        Check(a == 4 && b == 5 && Text("object_get_name", {Num(b)}) == "__TBInternalObject__5", "object_add");
        Check(Real("object_delete", {Num(b)}) == 1 && Real("object_exists", {Num(b)}) == 0, "object_delete");
        Call("object_delete", {Num(b)}, &error);
        Check(error == "Trying to delete non-existing object.", "deleting twice: " + error);
        Call("object_delete", {Num(O_PLAYER)}, &error);
        Check(error == "Trying to delete an object that has instances." && Real("object_exists", {Num(O_PLAYER)}) == 1,
              "an object with instances stays: " + error);
        Call("object_event_add", {Num(O_PLAYER), Num(EVENT_STEP), Num(0), Num(100000)});
        MainLoop_Tick();
    });
    ExpectClean(run);
    EXPECT_EQ(SeenLines(run), (std::vector<std::string>{"room creation code", "player step"})) << run.output;
}

TEST(ResourceGame, TagsFromTheGameDataAndAddedAtRunTime)
{
    ExpectClean(RunGame(Game(), [] {
        Check(Joined(Items(Call("tag_get_asset_ids", {Str("weapon"), Num(1)}))) == "0", "sprites tagged weapon");
        Check(Joined(Items(Call("tag_get_asset_ids", {Str("weapon"), Num(0)}))).empty(), "no object is a weapon");
        Check(Joined(Items(Call("tag_get_asset_ids", {Str("prop"), Num(-1)}))) == "0", "any kind");
        std::vector<std::string> names = Items(Call("tag_get_assets", {ArrayOf(Texts({"melee", "prop", "weapon"}))}));
        std::sort(names.begin(), names.end());
        Check(Joined(names) == "o_player spr_sword", "tag_get_assets: one name per asset: " + Joined(names));

        Check(Real("asset_add_tags", {Str("o_player"), ArrayOf(Texts({"hero", "hero"}))}) == 1, "added once");
        Check(Real("asset_add_tags", {Str("o_player"), Str("hero")}) == 0, "already there");
        Check(Joined(Items(Call("asset_get_tags", {Str("o_player")}))) == "prop hero", "in order of addition");
        Check(Real("asset_has_any_tag", {Str("o_player"), ArrayOf(Texts({"x", "hero"}))}) == 1, "has any");
        Check(Real("asset_has_tags", {Str("spr_sword"), ArrayOf(Texts({"weapon", "hero"}))}) == 0, "has all");
        Check(Real("asset_has_tags", {Str("spr_sword"), ArrayOf(Texts({"melee", "weapon"}))}) == 1, "has both");
        Check(Real("asset_has_tags", {Num(0), Str("never"), Num(1)}) == 0, "a tag never used");
        Check(Real("asset_has_any_tag", {Str("r_other"), Str("hero")}) == 0, "an asset without tags");

        // By index with the type; the last tag fills the gap of a removed one.
        Check(Real("asset_add_tags", {Num(0), Str("shiny"), Num(1)}) == 1, "by index");
        Check(Real("asset_remove_tags", {Num(0), Str("weapon"), Num(1)}) == 1, "removed");
        Check(Joined(Items(Call("asset_get_tags", {Num(0), Num(1)}))) == "shiny melee", "the last moves up");
        Check(Joined(Items(Call("tag_get_asset_ids", {Str("shiny"), Num(1)}))) == "0", "a run-time tag found");
        Check(Real("asset_clear_tags", {Str("spr_sword")}) == 1, "cleared");
        Check(Items(Call("asset_get_tags", {Str("spr_sword")})).empty(), "an empty list, not none");
        Check(Real("asset_clear_tags", {Str("nothing")}) == 0, "no such asset");

        std::string error;
        Call("asset_add_tags", {Num(0), Str("a")}, &error);
        Check(error == "asset_add_tags() - asset type argument is required", "type required: " + error);
        Call("asset_has_tags", {Num(0), Str("a")}, &error);
        Check(error == "asset_has_tag() - asset type argument is required", "type required: " + error);
        Call("tag_get_asset_ids", {Str("a")}, &error);
        Check(error == "tag_get_asset_ids() - wrong number of arguments", "count: " + error);
        RValue untouched = Call("asset_add_tags", {Str("o_player"), Num(5)});
        Check(RValue_Kind(&untouched) == KIND_NUMBER && untouched.real == 0, "a tag argument of another kind");
    }));
}

} // namespace
