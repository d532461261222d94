// What a room makes, its room change frees: each object that makes particle
// types, emitters, time sources or audio emitters leaves the counts of live
// resources as they were once its room has ended; and the game, started
// through its own start-up, walks every room of its order three times,
// saving and loading the autosave's files after each walk, with the same
// resources live as it leaves each room on the second and third walks.
#include "boot_room.h"
#include "resource_counts.h"

#include "game_index.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace room_resources_test {

using namespace kit;

namespace {

constexpr int kStart = 10; // the boot's rooms have started the game
constexpr int kStay = 6;   // steps in each room: its alarms of one step have run
constexpr int kWalks = 3;
constexpr int64_t kAutosave = 7;

// Objects that make a resource of their own when they are created, each
// placed alone in a room of its own.
const int32_t kMakers[] = {
    obj::o_rm_light_volumetric,      obj::o_Block_Water,        obj::o_rm_particle_system,
    obj::o_interact_water_propulsor, obj::o_interact_hp_flower, obj::o_interact_artifact_grabber,
    obj::o_haz_deepwater,            obj::o_env_Waterdrops,     obj::o_vfx_attack_dealer,
    obj::o_vfx_explotion_13x13,      obj::o_vfx_glyph,          obj::o_vfx_debris,
    obj::o_vfx_debris_back,
};

// The game goes back and forth between an empty room and each maker's room,
// twice (the first round builds what the game makes once, as its particle
// table): on the second round the empty room shows the same counts after a
// maker's room as before it.
TEST(RoomResources, EachMakerFreesWhatItMadeWhenItsRoomEnds)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& empty = boot_room::Add(h, "r_test_empty", 400, 300);
    std::vector<int32_t> rooms;
    for (const int32_t object : kMakers) {
        harness::TestRoom& room = h.AddRoom("r_test_maker_" + std::to_string(object), 400, 300, false);
        room.View(0, 0, 0, 384, 216, 384, 216);
        room.Place(object, 200, 150);
        rooms.push_back(room.Index());
    }
    int frame = boot_room::kArrive + 2;
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < rooms.size(); ++i) {
            const std::string at = std::to_string(round) + " " + std::to_string(i);
            h.Probe(frame, "before " + at, [] { return cases::Resource_Counts(); });
            h.Probe(frame, "go " + at, [room = rooms[i]] {
                f_room_goto(nullptr, room);
                return std::string();
            });
            h.Probe(frame + kStay, "back " + at, [room = empty.Index()] {
                f_room_goto(nullptr, room);
                return std::string();
            });
            frame += kStay + 2;
            h.Probe(frame, "after " + at, [] { return cases::Resource_Counts(); });
        }
    const harness::RunResult r = h.Run(frame + 1);
    boot_room::ExpectClean(r);
    for (size_t i = 0; i < rooms.size(); ++i) {
        const std::string at = "1 " + std::to_string(i);
        EXPECT_EQ(r.Text("after " + at), r.Text("before " + at)) << "object " << kMakers[i];
    }
}

std::string TimeSources()
{
    return cases::Show(cases::Member(cases::f_debug_event(nullptr, "ResourceCounts", true), "timeSourceCount"));
}

KIT_FUNCTION(CountCall, "__test_count_call")
{
    f_variable_global_set(nullptr, "test_calls", cases::f_variable_global_get(nullptr, "test_calls") + Value(args.Count()));
    return Value();
}

// The game's calls one step later (a story event's deferred call, the
// player start's spawn) run once and leave no time source behind.
TEST(RoomResources, OneShotCallsFreeTheirTimeSourceOnceTheyHaveRun)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_calls", 400, 300);
    h.Probe(boot_room::kArrive, "before", [] {
        f_variable_global_set(nullptr, "test_calls", 0);
        const std::string before = TimeSources();
        for (int i = 0; i < 3; ++i)
            cases::OnController(code::ovl_Script_event_set_alarm,
                                {0, 1, cases::Arr({Method_Of(CountCall, g_pGlobalObject), "one", "two"})});
        f_instance_create_depth(nullptr, 100, 100, 0, obj::o_Player_Start);
        return before;
    });
    h.Probe(boot_room::kArrive + 6, "after", [] {
        return TimeSources() + " " + cases::Show(cases::f_variable_global_get(nullptr, "test_calls")) + " " +
               std::to_string(f_instance_number(nullptr, obj::o_Player_Zode).Int()) + " " +
               std::to_string(f_instance_number(nullptr, obj::o_Player_Start).Int());
    });
    const harness::RunResult r = h.Run(boot_room::kArrive + 6);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("after"), r.Text("before") + " 6 1 0");
}

TEST(RoomResources, RoomChangesAndLoadsLeaveTheLiveResourcesAsTheyFoundThem)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const std::vector<uint32_t> order = h.Project().header.roomOrder;
    ASSERT_GT(order.size(), 2u);
    h.Probe(1, "slot", [] {
        global[v_SAVE_FILE] = 0;
        return std::string("ok");
    });
    int frame = kStart;
    for (int walk = 0; walk < kWalks; ++walk) {
        for (size_t i = 1; i < order.size(); ++i, frame += kStay) {
            const int32_t room = int32_t(order[i]);
            h.Probe(frame, "goto " + std::to_string(walk) + " " + std::to_string(i), [room] {
                f_room_goto(nullptr, room);
                return std::string();
            });
            h.Probe(frame + kStay - 1, "left " + std::to_string(walk) + " " + std::to_string(i),
                    [] { return harness::CurrentRoom() + ": " + cases::Resource_Counts(); });
        }
        cases::Show_At(h, frame - 1, "save " + std::to_string(walk),
                       [] { return cases::L(code::ovl_Script_game_save_file, {kAutosave}); });
        cases::Show_At(h, frame - 1, "load " + std::to_string(walk),
                       [] { return cases::L(code::ovl_Script_game_load_file, {kAutosave}); });
    }
    const harness::RunResult r = h.Run(frame + 1);
    cases::ExpectCleanRun(r);
    for (int walk = 0; walk < kWalks; ++walk)
        EXPECT_EQ(r.Text("load " + std::to_string(walk)), "true") << walk;
    // The first walk builds what the game makes once (its particle table, its
    // music); from then on each room leaves exactly what it found.
    for (size_t i = 1; i < order.size(); ++i) {
        const std::string second = r.Text("left 1 " + std::to_string(i));
        EXPECT_NE(second, "") << i;
        EXPECT_EQ(r.Text("left 2 " + std::to_string(i)), second) << "room " << order[i] << " of the order";
    }
}

} // namespace

} // namespace room_resources_test
