#include "core/game_builtins.h"

#include "code/builtin_functions.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/instance_builtins.h"
#include "core/motion_builtins.h"
#include "core/process.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <algorithm>
#include <cstring>
#include <iterator>

void Game_Restart()
{
    g_PendingRoomCode = ROOM_CHANGE_RESTART;
    if (g_GameData.header.major >= 2 && !g_ConsoleSettings.quiet)
        DebugLogConsole.Output("Game restarted\n");
}

void Game_EndFromArgs(int argc, RValue* args)
{
    if (argc > 0)
        g_Process.exitCode = RValue_GetInt32Arg(args, 0);
    // Called from a game-end code entry: only the exit code is taken.
    if (g_GameEndCodesRunning)
        return;
    GameEndCodes_Run();
    DebugLogConsole.Output("###game_end###%d\n", g_Process.exitCode);
}

void Builtin_Unsupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, -1.0);
}

namespace {

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

void F_GameEnd(ARGS)
{
    UNUSED_ARGS;
    Game_EndFromArgs(argc, args);
}
void F_GameRestart(ARGS)
{
    UNUSED_ARGS;
    Game_Restart();
}
void F_SchedulerResolutionGet(ARGS)
{
    UNUSED_ARGS;
    RValue_FromReal(&result, Timer_GetResolution());
}
void F_SchedulerResolutionSet(ARGS)
{
    UNUSED_ARGS;
    Timer_SetResolution(RValue_GetInt32Arg(args, 0));
}
void F_Sleep(ARGS)
{
    UNUSED_ARGS;
    const int64_t ms = RValue_GetInt32Arg(args, 0);
    if (ms > 0)
        Timing_Sleep(std::min<int64_t>(ms * 1000, 3000000), false);
}
#undef UNUSED_ARGS
#undef ARGS

// The Game group's own routines; the others come from the family tables.
constexpr BuiltinFunctionDef kGameRoutines[] = {
    {"game_end", F_GameEnd, -1},
    {"game_restart", F_GameRestart, 0},
    {"transition_define", Builtin_Unsupported, 2},
    {"transition_exists", Builtin_Unsupported, 1},
    {"sleep", F_Sleep, 1},
    {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
    {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
};

// The group's order with its argument counts (-1: any number).
constexpr struct {
    const char* name;
    int argumentCount;
} kGameOrder[] = {
    {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
    {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact_solid", 2}, {"move_contact_all", 2},
    {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_and_collide", 5}, {"move_bounce_solid", 1},
    {"move_bounce_all", 1}, {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2}, {"distance_to_point", 2},
    {"distance_to_object", 1}, {"path_start", 4}, {"path_end", 0}, {"mp_linear_step", 4}, {"mp_linear_path", 5},
    {"mp_linear_step_object", 4}, {"mp_linear_path_object", 5}, {"mp_potential_settings", 4},
    {"mp_potential_step", 4}, {"mp_potential_path", 6}, {"mp_potential_step_object", 4},
    {"mp_potential_path_object", 6}, {"mp_grid_create", 6}, {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1},
    {"mp_grid_clear_cell", 3}, {"mp_grid_clear_rectangle", 5}, {"mp_grid_add_cell", 3}, {"mp_grid_get_cell", 3},
    {"mp_grid_add_rectangle", 5}, {"mp_grid_add_instances", 3}, {"mp_grid_path", 7}, {"mp_grid_draw", 1},
    {"mp_grid_to_ds_grid", 1}, {"collision_point", 5}, {"collision_point_list", 7}, {"collision_rectangle", 7},
    {"collision_rectangle_list", 9}, {"collision_circle", 6}, {"collision_circle_list", 8},
    {"collision_ellipse", 7}, {"collision_ellipse_list", 9}, {"collision_line", 7}, {"collision_line_list", 9},
    {"instance_find", 2}, {"instance_exists", 1}, {"instance_number", 1}, {"instance_position", 3},
    {"instance_position_list", 4}, {"instance_nearest", 3}, {"instance_furthest", 3}, {"instance_place", 3},
    {"instance_place_list", 5}, {"instance_create_depth", 4}, {"instance_create_layer", 4}, {"instance_copy", 1},
    {"instance_change", 2}, {"instance_destroy", -1}, {"position_empty", 2}, {"position_meeting", 3},
    {"position_destroy", 2}, {"position_change", 4}, {"instance_id_get", 1}, {"instance_deactivate_all", 1},
    {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6}, {"instance_activate_all", 0},
    {"instance_activate_object", 1}, {"instance_activate_region", 5}, {"room_goto", 1}, {"room_goto_previous", 0},
    {"room_goto_next", 0}, {"room_previous", 1}, {"room_next", 1}, {"room_restart", 0}, {"game_end", -1},
    {"game_restart", 0}, {"game_load", 1}, {"game_save", 1}, {"game_save_buffer", 1}, {"game_load_buffer", 1},
    {"transition_define", 2}, {"transition_exists", 1}, {"sleep", 1}, {"scheduler_resolution_set", 1},
    {"scheduler_resolution_get", 0}, {"point_in_rectangle", 6}, {"point_in_triangle", 8}, {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7},
};

const BuiltinFunctionDef* GameRoutines_Table(int* count)
{
    *count = int(std::size(kGameRoutines));
    return kGameRoutines;
}

// The group's own routines and the core's families first, then the tables
// that modules above the core hand over (motion planning, saved games).
BuiltinFamilies& Families()
{
    static constexpr BuiltinFamilies::Table kOwn[] = {GameRoutines_Table, InstanceBuiltins_Table, MotionBuiltins_Table};
    static BuiltinFamilies families(kOwn);
    return families;
}

} // namespace

void GameBuiltins_AddTable(const BuiltinFunctionDef* (*table)(int* count))
{
    Families().Add(table);
}

void GameBuiltins_SetMotionPlanning(const BuiltinFunctionDef* (*table)(int* count))
{
    GameBuiltins_AddTable(table);
}

void Function_Game_Register()
{
    const auto& rows = Families().Rows(kGameOrder, 0, [](const auto&) { return true; });
    BuiltinFunction_RegisterRows(rows.data(), int(rows.size()));
}
