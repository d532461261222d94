// The game's own rooms as their layouts (game/rooms/<room>.room) lay them
// out: the room order, every creation routine of the catalogue on exactly
// one placed instance of its object in its room, the opening rooms' layers,
// views and instances as the running game builds them, and the layout
// reader's refusals.
#include "harness.h"
#include "../mutate.h"

#include "code/code_entry.h"
#include "core/instance.h"
#include "core/objects.h"
#include "game_index.h"
#include "gamegen/room_layout.h"
#include "room/room.h"
#include "room/room_table.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace rooms_test {

using namespace kit;

namespace {

// The object each room's routines set up, routine by routine from 0 (runs
// of one object), in the catalogue's order.
struct ObjectRun {
    const char* object;
    int count;
};
struct RoomRoutines {
    const char* room;
    std::vector<ObjectRun> runs;
};
const RoomRoutines kRoutines[] = {
    {"r_Intro_00", {{"o_GUI_menu_intro_lang", 1}, {"o_rm_init", 1}}},
    {"r_Intro_01", {{"o_rm_init", 1}, {"o_GUI_menu_intro_bright_sat", 1}}},
    {"r_Area_Transitions", {{"o_tgr_transition", 1}, {"o_rm_init", 1}, {"parent_Lightpoint", 2}, {"o_tgr_transition", 1}}},
    {"r_Zeruzadu_HQ_00", {{"o_rm_init", 1}, {"o_rm_background", 3}, {"o_Platform", 4}, {"o_interact_transition_door", 1}, {"o_rm_camera_view", 3}, {"o_interact_chest", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_ver", 2}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 7}, {"o_tgr_transition", 1}, {"o_interact_elevator", 1}, {"o_interact_elevator_gizmo", 3}, {"parent_Lightpoint", 15}, {"o_Platform", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_ver", 3}, {"o_rm_camera_view", 1}, {"o_Block", 1}, {"o_interact_chest", 1}, {"o_rm_generator_vegetation", 1}, {"o_env_figure", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 2}, {"o_Block_Water", 3}, {"o_tgr_transition", 2}, {"o_interact_area_door", 1}, {"o_rm_camera_view", 1}, {"o_tgr_event", 2}, {"o_rm_generator_mushroom_glow", 1}, {"o_tgr_event", 5}}},
    {"r_Zeruzadu_HQ_01", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_Platform", 1}, {"parent_Lightpoint", 5}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_light_volumetric", 5}, {"o_tgr_transition", 1}, {"o_interact_water_propulsor", 2}, {"o_Block", 1}, {"o_tgr_event", 1}}},
    {"r_Zeruzadu_HQ_02", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"parent_Lightpoint", 4}, {"o_rm_light_volumetric", 3}}},
    {"r_Zeruzadu_HQ_03", {{"o_tgr_transition", 1}, {"o_rm_init", 1}, {"parent_Lightpoint", 2}, {"o_tgr_transition", 1}}},
    {"r_Zeruzadu_A_00", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_Block_Water", 1}, {"o_rm_camera_view", 1}, {"o_Platform", 6}, {"o_rm_generator_mushroom_glow", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_Block_Water", 1}, {"o_rm_generator_vegetation", 1}, {"o_interact_chest", 1}, {"parent_Lightpoint", 2}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_Block", 1}, {"o_tgr_transition", 1}, {"o_Platform", 1}, {"o_Block", 2}, {"o_tgr_rmchange_ver", 1}, {"o_Platform", 1}, {"o_Block", 2}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_ver", 2}, {"o_rm_light_volumetric", 1}, {"o_Block_Water", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_rmchange_ver", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_ver", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_interact_water_propulsor", 1}, {"o_tgr_text", 1}}},
    {"r_Zeruzadu_A_01", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_generator_mushroom_glow", 1}, {"o_Block_Fake", 1}, {"o_Platform", 3}, {"o_Block", 2}, {"o_Block_Water", 2}, {"o_rm_camera_view", 6}, {"o_tgr_rmchange_hor", 5}, {"o_tgr_rmchange_ver", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"parent_Lightpoint", 2}, {"o_tgr_transition", 1}, {"o_Platform", 2}, {"o_rm_light_volumetric", 6}, {"o_rm_generator_vegetation", 1}, {"o_Block_Water", 2}, {"o_Block", 2}, {"o_Platform", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_ver", 1}}},
    {"r_Zeruzadu_A_02", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_generator_mushroom_glow", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_Platform", 1}, {"o_interact_area_door", 1}, {"o_tgr_transition", 1}}},
    {"r_Zeruzadu_A_02_00", {{"o_interact_area_door", 1}, {"o_rm_camera_view", 2}, {"o_rm_light_volumetric", 2}, {"o_tgr_rmchange_hor", 1}, {"o_rm_background", 1}, {"o_rm_init", 1}, {"o_Block_Water", 3}, {"parent_Lightpoint", 10}, {"o_Block_Water", 3}}},
    {"r_Zeruzadu_A_03", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_generator_mushroom_glow", 1}, {"o_Platform", 15}, {"o_rm_camera_view", 7}, {"o_tgr_rmchange_hor", 5}, {"o_tgr_rmchange_ver", 1}, {"o_Platform", 7}, {"o_env_corruption", 1}, {"o_tgr_transition", 1}}},
    {"r_Zeruzadu_Transition_00", {{"o_tgr_transition", 1}, {"o_rm_init", 1}, {"parent_Lightpoint", 2}, {"o_tgr_transition", 1}}},
    {"r_TD_Zeruzadu_A_00", {{"o_rm_init", 1}, {"o_rm_camera_view", 1}, {"o_rm_light_volumetric", 1}, {"o_interact_chest", 1}, {"o_Platform_Moving", 2}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_background", 3}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"parent_Lightpoint", 6}, {"o_Platform_Moving", 1}, {"o_tgr_transition", 1}, {"o_Block_Fake", 1}, {"o_tgr_transition", 3}, {"o_tgr_rmchange_hor", 2}}},
    {"r_TD_Zeruzadu_A_01", {{"o_tgr_transition", 2}, {"o_rm_init", 1}}},
    {"r_TD_Zeruzadu_A_02", {{"o_rm_init", 1}, {"o_rm_background", 3}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}, {"o_rm_light_volumetric", 2}}},
    {"r_TD_Zeruzadu_A_03", {{"o_rm_init", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_background", 3}, {"o_interact_elevator", 1}, {"o_rm_camera_view", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_interact_elevator_gizmo", 2}, {"parent_Lightpoint", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_ver", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 3}, {"o_tgr_rmchange_hor", 1}, {"o_rm_light_volumetric", 1}, {"parent_Lightpoint", 4}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_rmchange_ver", 1}, {"o_interact_chest", 1}, {"parent_Lightpoint", 2}, {"o_Block_Water", 1}}},
    {"r_TD_Zeruzadu_A_04", {{"o_rm_init", 1}, {"o_rm_background", 3}, {"o_tgr_transition", 1}, {"o_rm_light_volumetric", 1}, {"o_tgr_transition", 1}, {"o_rm_camera_view", 1}, {"parent_Lightpoint", 1}}},
    {"r_TD_Zeruzadu_A_05", {{"o_rm_init", 1}, {"o_rm_background", 3}, {"o_tgr_transition", 1}, {"o_Block_Water", 1}, {"o_rm_light_volumetric", 3}, {"parent_Lightpoint", 4}, {"o_rm_camera_view", 2}, {"o_tgr_rmchange_hor", 2}, {"o_tgr_transition", 1}, {"o_Block_Water", 1}, {"parent_Lightpoint", 2}}},
    {"r_TD_Zeruzadu_A_06", {{"o_rm_camera_view", 1}, {"o_rm_init", 1}, {"o_rm_background", 3}, {"o_tgr_transition", 3}, {"o_rm_light_volumetric", 4}, {"o_Block_Fake", 4}}},
    {"r_TD_Zeruzadu_A_07", {{"o_rm_init", 1}, {"o_rm_background", 3}, {"o_tgr_transition", 3}, {"o_rm_camera_view", 4}, {"o_rm_light_volumetric", 2}, {"o_tgr_rmchange_hor", 5}}},
    {"r_TD_Zeruzadu_B_00", {{"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_rm_init", 1}, {"o_rm_background", 3}, {"o_evn_Mist", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 2}, {"o_tgr_transition", 1}}},
    {"r_TD_Zeruzadu_B_01", {{"o_rm_init", 1}, {"o_rm_background", 3}, {"o_evn_Mist", 1}, {"o_rm_camera_view", 1}, {"parent_Lightpoint", 2}, {"o_tgr_rmchange_hor", 2}, {"o_rm_camera_view", 1}, {"parent_Lightpoint", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 2}, {"o_tgr_rmchange_hor", 1}, {"o_rm_light_volumetric", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}}},
    {"r_TD_Zeruzadu_B_02", {{"o_evn_Mist", 1}, {"o_rm_init", 1}, {"o_rm_background", 3}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 2}, {"o_tgr_transition", 2}, {"parent_Lightpoint", 3}, {"o_tgr_rmchange_hor", 1}, {"o_Block_Fake", 1}, {"o_rm_camera_view", 2}, {"o_rm_light_volumetric", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_ver", 1}}},
    {"r_TD_Zeruzadu_B_03", {{"o_evn_Mist", 1}, {"o_rm_init", 1}, {"o_rm_background", 3}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}}},
    {"r_TestArea_01", {{"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_rm_light_volumetric", 1}, {"o_Block_Water", 1}, {"o_interact_elevator", 1}, {"o_interact_elevator_gizmo", 2}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_ver", 1}, {"o_interact_elevator_gizmo", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 2}, {"o_rm_camera_view", 1}, {"o_rm_init", 1}, {"o_rm_light_volumetric", 1}, {"o_rm_background", 2}, {"o_rm_light_volumetric", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_light_volumetric", 1}, {"o_Platform_Moving", 10}, {"o_tgr_rmchange_ver", 1}, {"o_Block_Water", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_background", 1}, {"o_tgr_transition", 3}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_rmchange_ver", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_event", 3}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}, {"o_env_break_lamp", 3}, {"o_tgr_event", 4}, {"o_tgr_text", 1}, {"o_interact_chest", 1}}},
    {"r_TestArea_02", {{"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_light_volumetric", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}}},
    {"r_TestArea_04", {{"o_rm_camera_view", 1}, {"o_rm_init", 1}, {"o_tgr_event", 1}, {"o_Platform_Moving", 1}, {"o_tgr_transition", 1}, {"o_rm_light_volumetric", 1}, {"o_rm_background", 3}}},
    {"r_Zeruzadu_C_00", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_light_volumetric", 3}, {"o_tgr_event", 1}, {"o_NPC_Varaz", 1}}},
    {"r_Zeruzadu_C_01", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_camera_view", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_light_volumetric", 3}, {"o_Block_Water", 1}, {"o_Block_Fake", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 2}, {"o_rm_camera_view", 2}, {"o_tgr_rmchange_ver", 1}, {"o_tgr_info", 4}, {"parent_Lightpoint", 1}, {"o_tgr_info", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_info", 1}, {"o_rm_camera_view", 1}, {"o_tgr_rmchange_hor", 1}, {"o_interact_chest", 1}, {"o_tgr_info", 5}}},
    {"r_Zeruzadu_C_02", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_rm_light_volumetric", 3}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_interact_chest", 1}, {"o_tgr_info", 4}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}, {"o_tgr_info", 2}}},
    {"r_Zeruzadu_C_03", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_camera_view", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}, {"o_tgr_rmchange_hor", 1}, {"o_tgr_transition", 1}, {"o_interact_area_door", 1}, {"o_tgr_text", 1}, {"o_tgr_info", 2}, {"o_rm_light_volumetric", 1}, {"o_enm_Zeruzadu_01", 1}}},
    {"r_Zeruzadu_C_03_00", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_camera_view", 1}, {"o_interact_area_door", 1}, {"o_rm_light_volumetric", 1}, {"o_Block_Fake", 1}, {"o_interact_skill", 1}}},
    {"r_Zeruzadu_HQ_00_00", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}, {"o_rm_light_volumetric", 1}, {"o_Block_Water", 1}, {"o_interact_area_door", 1}, {"o_tgr_event", 1}, {"o_NPC_Varaz", 2}}},
    {"r_Zeruzadu_HQ_00_01", {{"o_rm_background", 1}, {"o_rm_init", 1}, {"o_rm_background", 2}}},
    {"r_Limbo_Intro_00", {{"o_rm_init", 1}, {"o_rm_camera_view", 1}, {"o_rm_particle_system", 1}, {"o_tgr_event", 2}, {"o_tgr_rmchange_ver", 1}, {"o_tgr_event", 1}, {"o_rm_camera_view", 1}, {"o_tgr_event", 1}, {"o_tgr_info", 2}}},
};

TEST(Rooms, TheRoomOrderStartsWithTheStartUpAndTheIntroRooms)
{
    EXPECT_EQ(rm::r_init, 0);
    EXPECT_EQ(rm::r_Intro_00, 1);
    EXPECT_EQ(rm::r_Intro_01, 2);
    EXPECT_EQ(rm::r_Area_Transitions, 3); // where a transition trigger leads by default
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const std::vector<uint32_t>& order = h.Project().header.roomOrder;
    ASSERT_EQ(order.size(), size_t(rm::kCount));
    for (size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(order[k], k);
}

// Walks the rooms as the runner loaded them from the data file: for every
// creation routine on a placed instance, its room, its object and its kind.
// A routine that gives an instance variables of its own stands for the
// routine it runs first (`chained`), or for none.
std::string AttachedRoutines(const std::map<std::string, std::string>& chained)
{
    std::string out;
    for (int32_t r = 0; r < Room_Count(); ++r) {
        const CRoom* room = Room_Get(r);
        if (room == nullptr || room->instanceRecords == nullptr)
            continue;
        for (int32_t i = 0; i < room->instanceRecords->count; ++i) {
            const RoomInstanceRecord* e = room->instanceRecords->items[i];
            if (e == nullptr)
                continue;
            for (const int32_t code : {e->preCreateCode, e->creationCode}) {
                const CCode* entry = code >= 0 ? CodeEntry_Get(code) : nullptr;
                if (entry == nullptr)
                    continue;
                std::string name = entry->name;
                if (name.rfind("ovl_RoomVars_", 0) == 0) {
                    const auto it = chained.find(name);
                    if (it == chained.end())
                        continue;
                    name = it->second;
                }
                out += name + " " + Room_GetName(r) + " " + Object_GetName(e->objectIndex) +
                       (code == e->creationCode ? " create;" : " pre;");
            }
        }
    }
    return out;
}

TEST(Rooms, EveryCatalogueRoutineIsOnOneInstanceOfItsObjectInItsRoom)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    std::map<std::string, std::string> chained;
    for (const gamegen::RoomLayout& layout : h.Manifest().layouts)
        for (const gamegen::LayoutInstance& p : layout.instances)
            if (!p.varsEntry.empty() && p.pre >= 0)
                chained[p.varsEntry] = "ovl_RoomCC_" + layout.room.name + "_" + std::to_string(p.pre) + "_PreCreate";
    h.Probe(0, "attached", [chained] { return AttachedRoutines(chained); });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // name -> "room object kind", once for each instance that carries it
    std::map<std::string, std::vector<std::string>> found;
    std::istringstream list(r.Text("attached"));
    for (std::string item; std::getline(list, item, ';');) {
        const size_t cut = item.find(' ');
        found[item.substr(0, cut)].push_back(item.substr(cut + 1));
    }
    int pre = 0, create = 0;
    size_t expected = 0;
    const gamegen::Manifest& m = h.Manifest();
    for (const RoomRoutines& room : kRoutines) {
        const int32_t index = m.Find(3, room.room);
        ASSERT_GE(index, 0) << room.room;
        const std::vector<bool>& kinds = m.rooms[size_t(index)].routines;
        size_t n = 0;
        for (const ObjectRun& run : room.runs)
            for (int k = 0; k < run.count; ++k, ++n) {
                ASSERT_LT(n, kinds.size()) << room.room;
                const bool isCreate = kinds[n];
                (isCreate ? create : pre) += 1;
                const std::string name = "ovl_RoomCC_" + std::string(room.room) + "_" + std::to_string(n) +
                                         (isCreate ? "_Create" : "_PreCreate");
                const std::string where = std::string(room.room) + " " + run.object + (isCreate ? " create" : " pre");
                EXPECT_EQ(found[name], std::vector<std::string>{where}) << name;
                ++expected;
            }
        EXPECT_EQ(n, kinds.size()) << room.room;
    }
    EXPECT_EQ(pre, 667);
    EXPECT_EQ(create, 20);
    size_t attached = 0;
    for (const auto& [name, places] : found)
        attached += places.empty() ? 0 : 1;
    EXPECT_EQ(attached, expected); // nothing else carries creation code
}

std::string Tile(const char* layer, int x, int y)
{
    const Value tilemap = f_layer_tilemap_get_id(nullptr, f_layer_get_id(nullptr, Value(layer)));
    return f_tilemap_get(nullptr, tilemap, Value(double(x)), Value(double(y))).Text();
}

// The start-up room and the first menu room, then the first playable one,
// entered as the game enters them: their layers, views and instances.
TEST(Rooms, TheOpeningRoomsAreBuiltFromTheirLayouts)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Probe(0, "first room", [] { return harness::CurrentRoom(); });
    h.Probe(0, "start-up objects", [] { return std::to_string(harness::InstanceCount(obj::__init__)); });
    h.Probe(0, "frame tile", [] {
        const std::string corner = Tile("Tiles", 0, 0), inside = Tile("Tiles", 5, 5);
        f_room_goto(nullptr, Value(double(rm::r_Intro_00)));
        return corner + " " + inside;
    });
    h.Probe(2, "menu room", [] { return harness::CurrentRoom(); });
    // The menu room's set-up has run (its routine gives the blur 10 %) and gone.
    h.Probe(2, "settings", [] { return harness::Global("ROOM_BLUR") + " " + std::to_string(harness::InstanceCount(obj::o_rm_init)); });
    h.Probe(2, "next room", [] { return harness::ObjectVar(obj::o_GUI_menu_intro_lang, "NEXT_ROOM"); });
    h.Probe(2, "view width", [] { return f_camera_get_view_width(nullptr, f_view_get_camera(nullptr, Value(0.0))).Text(); });
    h.Probe(2, "background", [] {
        const Value bg = f_layer_background_get_id(nullptr, f_layer_get_id(nullptr, Value("Background")));
        const std::string colour = f_layer_background_get_blend(nullptr, bg).Text();
        f_room_goto(nullptr, Value(double(rm::r_Area_Transitions)));
        return colour;
    });
    // Each transition trigger of the first transition room (16 pixels a cell
    // of its scale, though it draws nothing) stands on a block.
    h.Probe(4, "triggers on ground", [] {
        std::string out;
        for (int k = 0; k < 2; ++k) {
            const Value trigger = f_instance_find(nullptr, Value(double(obj::o_tgr_transition)), Value(double(k)));
            const CInstance* self = Instance_FindById(int32_t(trigger.Real()));
            if (self == nullptr)
                return std::string("no trigger ") + std::to_string(k);
            const double footX = self->x + 8, footY = self->y + 16 * self->image_yscale + 1;
            out += f_position_meeting(nullptr, Value(footX), Value(footY), Value(double(obj::o_Block))).Text() == "1"
                       ? "ground "
                       : "air ";
        }
        return out;
    });
    const harness::RunResult r = h.Run(4);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Entered room 0: r_init"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Entered room 1: r_Intro_00"), std::string::npos) << r.output;
    EXPECT_EQ(r.Number("first room"), rm::r_init);
    EXPECT_EQ(r.Number("start-up objects"), 1);
    EXPECT_EQ(r.Text("frame tile"), "9 0");
    EXPECT_EQ(r.Number("menu room"), rm::r_Intro_00);
    EXPECT_EQ(r.Text("settings"), "0.10000000000000001 0");
    EXPECT_EQ(r.Number("next room"), rm::r_Intro_01); // its pre-create routine ran
    EXPECT_EQ(r.Number("view width"), 384);
    EXPECT_EQ(r.Number("background"), 0x2A1418); // 18142a as the runner's BGR colour
    EXPECT_EQ(r.Text("triggers on ground"), "ground ground ");
}

// The reader refuses a layout that would put a routine on the wrong
// instance or draw outside the room, naming the file and line.
TEST(Rooms, TheLayoutReaderRefusesWhatCannotBeBuilt)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const gamegen::Manifest& m = h.Manifest();
    const std::string head = "size 64 48\nlayer I instances 0\nlayer T tiles 10 ts_7\n";
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"layer I instances 0\n", "x.room:1: a layout begins with its size"},
        {"place I o_tgr_transition 0 0 pre 0\n", "x.room:4: routine 0 sets up an instance of o_GUI_menu_intro_lang, not of o_tgr_transition"},
        {"place I o_rm_init 0 0 pre 1\nplace I o_rm_init 0 0 pre 1\n", "x.room:5: routine 1 is attached twice"},
        {"place I o_rm_init 0 0 create 1\n", "x.room:4: r_Intro_00 has no create routine 1"},
        {"place I o_rm_init 0 0 pre 2\n", "x.room:4: r_Intro_00 has no pre-create routine 2"},
        {"place T o_rm_init 0 0\n", "x.room:4: place takes an instances layer, an object, x and y"},
        {"place I o_nothing 0 0\n", "x.room:4: no object o_nothing"},
        {"grid I T\n....#\nend\n", "x.room:5: the grid is larger than the room (4 x 3 cells)"},
        {"grid I T\n\n\n\n#\nend\n", "x.room:8: the grid is larger than the room (4 x 3 cells)"},
        {"grid I T\n..?\nend\n", "x.room:5: the grid's '?' is in no legend"},
        {"grid I T\n##\n", "x.room:5: the grid has no \"end\""},
        {"layer I background 5\n", "x.room:4: layer I is named twice"},
        {"view 0 0 0 216 port 0 0 640 360\n", "x.room:4: view takes x y width height port x y width height"},
        {"legend . o_Block\n", "x.room:4: legend takes one character (not '.') and an object, or none for tiles alone"},
        {"place I o_rm_init 0 0 var spd\n", "x.room:4: place: var takes a variable name and a value"},
        {"place I o_rm_init 0 0 var 3d 1\n", "x.room:4: place: var takes a variable name and a value"},
        {"place I o_rm_init 0 0 var path pth_nowhere\n", "x.room:4: place: var path: no asset is named pth_nowhere"},
        {"place I o_rm_init 0 0 var spd 4px\n",
         "x.room:4: place: var spd: 4px is not a value (a number, true, false, \"text\" or an asset's name)"},
        {"place I o_rm_init 0 0 var spd nan\n", "x.room:4: place: var spd: no asset is named nan"},
        {"place I o_rm_init 0 0 var spd 1e999\n",
         "x.room:4: place: var spd: 1e999 is not a value (a number, true, false, \"text\" or an asset's name)"},
        {"place I o_rm_init 0 0 var spd 4 var spd 5\n", "x.room:4: place: var spd is given twice"},
        {"place I o_rm_init 0 0 var sound \"tiles\n", "x.room:4: a text has no closing \""},
        {"place I o_nothing 0 0 var spd 4\n", "x.room:4: no object o_nothing"},
    };
    for (const Case& c : cases) {
        gamegen::RoomLayout layout;
        std::string error;
        const std::string text = std::string(c.text).rfind("layer I instances", 0) == 0 ? c.text : head + c.text;
        EXPECT_FALSE(gamegen::RoomLayout_Parse(text, "x.room", m, size_t(rm::r_Intro_00), &layout, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // What a good grid makes: runs of one character as one stretched block,
    // slopes one by one, the tiles painted under them.
    gamegen::RoomLayout layout;
    std::string error;
    ASSERT_TRUE(gamegen::RoomLayout_Parse(head + "grid I T\n.//\n###.\nend\n", "x.room", m, size_t(rm::r_Intro_00),
                                          &layout, &error))
        << error;
    ASSERT_EQ(layout.instances.size(), 3u);
    EXPECT_EQ(layout.instances[0].entry.objectIndex, obj::o_Slope45_TR);
    EXPECT_EQ(layout.instances[1].entry.x, 32);
    EXPECT_EQ(layout.instances[2].entry.objectIndex, obj::o_Block);
    EXPECT_EQ(layout.instances[2].entry.y, 16);
    EXPECT_EQ(layout.instances[2].entry.xscale, 3.0f);
    EXPECT_EQ(layout.room.layers[1].cells, (std::vector<uint32_t>{0, 3, 3, 0, 1, 1, 1, 0, 0, 0, 0, 0}));
}

// A placement's own variables: each kind of value, in the order given, as
// one routine per instance that has any, which runs in its pre-create place
// after the instance's own pre-create routine.
TEST(Rooms, APlacementsVariablesBecomeItsPreCreateRoutine)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    gamegen::Manifest m = h.Manifest();
    const size_t room = size_t(rm::r_Intro_00);
    gamegen::RoomLayout layout;
    std::string error;
    ASSERT_TRUE(gamegen::RoomLayout_Parse("size 64 48\nlayer I instances 0\n"
                                          "place I o_rm_init 0 0 pre 1 var spd -0.75 var on true var off false "
                                          "var sound \"two  words\" var who o_Player_Zode var look s_block scale 2 1\n"
                                          "place I o_Block 16 0\n"
                                          "place I o_Block 32 0 var DRAW_TILE false\n",
                                          "x.room", m, room, &layout, &error))
        << error;
    ASSERT_EQ(layout.instances.size(), 3u);
    const gamegen::LayoutInstance& first = layout.instances[0];
    EXPECT_EQ(first.entry.xscale, 2.0f); // the placement's own options still read after its variables
    EXPECT_EQ(first.pre, 1);
    using K = gamegen::RoomStore;
    const std::vector<std::tuple<std::string, K::Kind, double, std::string>> expected = {
        {"spd", K::Number, -0.75, ""}, {"on", K::Bool, 1, ""},  {"off", K::Bool, 0, ""},
        {"sound", K::Text, 0, "two  words"}, {"who", K::Number, obj::o_Player_Zode, ""},
        {"look", K::Number, spr::s_block, ""}};
    ASSERT_EQ(first.vars.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, kind, number, text] = expected[i];
        EXPECT_EQ(first.vars[i].variable, name);
        EXPECT_EQ(first.vars[i].kind, kind) << name;
        EXPECT_EQ(first.vars[i].number, number) << name;
        EXPECT_EQ(first.vars[i].text, text) << name;
    }
    EXPECT_EQ(first.varsEntry, "ovl_RoomVars_r_Intro_00_0");
    EXPECT_EQ(layout.instances[1].varsEntry, "");
    EXPECT_EQ(layout.instances[2].varsEntry, "ovl_RoomVars_r_Intro_00_1");

    // Built into the data file: the routines are code entries of their own, the instance's pre-create code.
    m.layouts[room] = layout;
    const std::vector<gamegen::CodeEntry> code = gamegen::Manifest_CodeEntries(m);
    auto index = [&](const std::string& name) {
        for (size_t i = 0; i < code.size(); ++i)
            if (code[i].name == name)
                return int32_t(i);
        return -1;
    };
    gamedata::RoomRecord record;
    uint32_t lastId = 0;
    gamegen::RoomLayout_Build(m, room, &record, &lastId);
    ASSERT_EQ(record.instances.size(), 3u);
    EXPECT_GE(index("ovl_RoomVars_r_Intro_00_0"), 0);
    EXPECT_EQ(record.instances[0].preCreateCode, index("ovl_RoomVars_r_Intro_00_0"));
    EXPECT_EQ(record.instances[1].preCreateCode, -1);
    EXPECT_EQ(record.instances[2].preCreateCode, index("ovl_RoomVars_r_Intro_00_1"));
    // Its routine runs the instance's own pre-create routine first, then stores the values.
    const std::string source = gamegen::Manifest_RoomCodeSource(m);
    const size_t at = source.find("void ovl_RoomVars_r_Intro_00_0(");
    ASSERT_NE(at, std::string::npos);
    const size_t own = source.find("kit::RoomCode_RunEntry(code::ovl_RoomCC_r_Intro_00_1_PreCreate, self, other);", at);
    const size_t stores = source.find("kit::RoomCode_Run(\"ovl_RoomVars_r_Intro_00_0\", self, other, kVars", at);
    EXPECT_NE(own, std::string::npos);
    EXPECT_NE(stores, std::string::npos);
    EXPECT_LT(own, stores);
}

// A layout is text someone edited by hand: damaged copies of a real one
// are refused or read, never a crash or a write outside the room's grid.
TEST(Rooms, TheLayoutReaderSurvivesDamagedLayouts)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const std::string good = "size 64 48\nspeed 60\ncolour 102030\nview 0 0 384 216 port 0 0 640 360 follow o_Block "
                             "border 8 8\nlayer B background 10 colour 203040 sprite s_block htiled\nlayer T tiles 5 "
                             "ts_7\nlayer I instances 0\nplace I o_rm_init 0 0 pre 1 scale 2 1 angle 90 frame 1 blend "
                             "ff0000 var spd -4.5 var on true var sound \"a b\" var who o_Block\nlegend d none "
                             "tile 9\ngrid I T\n#=/\\\nd.LX\nend\n";
    gamegen::RoomLayout layout;
    std::string error;
    ASSERT_TRUE(gamegen::RoomLayout_Parse(good, "x.room", h.Manifest(), size_t(rm::r_Intro_00), &layout, &error)) << error;
    std::mt19937 random(56);
    int read = 0;
    for (int k = 0; k < 3000; ++k) {
        MutatedBytes bytes(good.begin(), good.end());
        Mutate(bytes, random);
        if (gamegen::RoomLayout_Parse(std::string(bytes.begin(), bytes.end()), "x.room", h.Manifest(),
                                      size_t(rm::r_Intro_00), &layout, &error))
            ++read;
        else
            EXPECT_EQ(error.rfind("x.room:", 0), 0u) << error;
    }
    EXPECT_GT(read, 0);
}

} // namespace

} // namespace rooms_test
