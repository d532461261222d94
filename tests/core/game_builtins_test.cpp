#include "core/game_builtins.h"
#include "core/game_loading.h"

#include "code/builtin_functions.h"
#include "code/script_table.h"
#include "core/game_data.h"
#include "core/process.h"
#include "room/room_switch.h"
#include "room/room_table.h"

#include "builtin_call_support.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GameBuiltinsTest : public ::testing::Test {
protected:
    GameBuiltinsTest()
    {
        // The rooms' module hands its requests over at start-up; a test run
        // alone has had no start-up.
        GameBuiltins_AddTable(RoomRequestBuiltins_Table);
        // Registered afresh: an earlier test may have registered the group
        // before the table was handed over, its room requests unbound.
        BuiltinFunction_FreeTable();
        Function_Game_Register();
        // No game-end codes: those of a game an earlier test loaded point
        // into its image, freed since.
        g_GameData.ovenCount = 0;
        g_GameData.ovenIndices = GameDataSpan{};
        savedPending_ = g_PendingRoomCode;
        savedExit_ = g_Process.exitCode;
        g_PendingRoomCode = ROOM_CHANGE_NONE;
    }
    ~GameBuiltinsTest() override
    {
        g_PendingRoomCode = savedPending_;
        g_Process.exitCode = savedExit_;
    }
    static RValue Call(const char* name, std::vector<double> numbers) { return CallBuiltin(name, nullptr, Nums(numbers)); }
    ReporterState reporter_;
    int32_t savedPending_ = 0;
    int32_t savedExit_ = 0;
};

TEST_F(GameBuiltinsTest, GroupRegistersInItsFixedOrder)
{
    struct {
        const char* name;
        int offset;
        int argumentCount;
    } const probes[] = {
        {"move_random", 0, 2},           {"place_free", 1, 2},          {"move_and_collide", 11, 5},
        {"path_end", 20, 0},             {"mp_linear_step", 21, 4},     {"mp_grid_to_ds_grid", 41, 1},
        {"collision_point", 42, 5},      {"instance_position_list", 56, 4}, {"instance_destroy", 65, -1},
        {"instance_activate_region", 76, 5}, {"room_goto", 77, 1},      {"game_end", 83, -1},
        {"scheduler_resolution_get", 93, 0}, {"rectangle_in_circle", 99, 7},
    };
    int base = -1;
    ASSERT_TRUE(FunctionId_FindByName("move_random", &base));
    for (const auto& p : probes) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        ASSERT_TRUE(BuiltinFunction_GetEntry(base + p.offset, &entry, &routine, &argc)) << p.name;
        EXPECT_STREQ(entry->name, p.name);
        EXPECT_NE(routine, nullptr) << p.name;
        EXPECT_EQ(argc, p.argumentCount) << p.name;
    }
    // Every entry of the group has a routine.
    for (int id = base; id < base + 100; ++id) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        ASSERT_TRUE(BuiltinFunction_GetEntry(id, &entry, &routine, &argc));
        EXPECT_NE(routine, nullptr) << entry->name;
    }
}

TEST_F(GameBuiltinsTest, RoomRequests)
{
    // No such room: the error, then the game ends after the frame; the request resets the transition.
    g_RunnerGameState.transitionKind = 5;
    EXPECT_EQ(RaisedMessage([] { Call("room_goto", {57}); }), "Unexisting room number: 57");
    EXPECT_EQ(g_PendingRoomCode, ROOM_CHANGE_END_BY_HOST);
    EXPECT_EQ(g_RunnerGameState.transitionKind, 0);
    // While the game ends the request is refused and changes nothing.
    EXPECT_EQ(RaisedMessage([] { Call("room_goto", {57}); }), "");
    EXPECT_EQ(g_PendingRoomCode, ROOM_CHANGE_END_BY_HOST);
    EXPECT_EQ(Call("room_next", {57}).real, -1.0);
    EXPECT_EQ(Call("room_previous", {-3}).real, -1.0);
    // Past either end of the room order: the error, then the game ends after the frame.
    const int32_t running = g_RunnerGameState.roomIndex;
    const struct {
        const char* name;
        int32_t at;
        const char* message;
    } kEnds[] = {
        {"room_goto_next", Room_Last(), "Moving to next room after the last room."},
        {"room_goto_previous", Room_First(), "Moving to previous room before the first room."},
    };
    for (const auto& c : kEnds) {
        g_PendingRoomCode = ROOM_CHANGE_NONE;
        g_RunnerGameState.roomIndex = c.at;
        EXPECT_EQ(RaisedMessage([&] { Call(c.name, {}); }), c.message);
        EXPECT_EQ(g_PendingRoomCode, ROOM_CHANGE_END_BY_HOST) << c.name;
    }
    g_RunnerGameState.roomIndex = running;
}

TEST_F(GameBuiltinsTest, EndRestartAndUnsupported)
{
    Call("game_end", {3});
    EXPECT_EQ(g_Process.exitCode, 3);
    EXPECT_EQ(g_PendingRoomCode, ROOM_CHANGE_END_GAME);
    Call("game_restart", {});
    EXPECT_EQ(g_PendingRoomCode, ROOM_CHANGE_RESTART);
    EXPECT_EQ(Call("transition_exists", {12}).real, -1.0);
    EXPECT_EQ(Call("transition_define", {1, 2}).real, -1.0);
}

} // namespace
