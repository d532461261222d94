// The player as the game's code finds it: the first instance of
// parent_Player, and the groups (BASE, TOTAL, OTHER) of its record, the
// entry Player_id of the main controller's players_list.
#pragma once

#include "state.h"

namespace game {

namespace player_state {
// The player's `state`.
enum : int64_t {
    kIdle = 3, kDuck = 4, kWalk = 5, kRun = 6, kDoorWalk = 7, kEdgeWalk = 8, kRising = 9, kFalling = 10,
    kInteract = 11, kSettle = 12, kBackdash = 13, kAirBackdash = 14, kDash = 15, kKnockSlide = 17, kTurn = 18,
    kKnockAir = 19, kSurface = 30,
};
// Its `main_state`.
enum : int64_t { kNormal = 0, kInWater = 1, kNoControl = 2 };
} // namespace player_state

// The player instance, or -4 when there is none.
inline kit::Value Player_Find(kit::Self self) { return f_instance_find(self, obj::parent_Player, 0); }

// A group of the current player record (a struct: its members are written in place).
inline kit::Value Player_Group(kit::Self self, const kit::Var& group)
{
    const kit::Value list = ObjectVar_Get(obj::o_Controller_main, v_players_list);
    return f_ds_list_find_value(self, list, kit::global[v_Player_id].Get()).Get(group);
}

inline kit::Value Player_Stat(kit::Self self, const kit::Var& group, const kit::Var& stat)
{
    return Player_Group(self, group).Get(stat);
}

// A switch of the settings' DEBUG group: DEBUG.<group>.<name>.
inline kit::Value Debug_Setting(const kit::Var& group, const kit::Var& name)
{
    return kit::global[v_Settings][v_DEBUG][group][name].Get();
}

// The player's after-image trail spawns every `interval` steps (the trail
// record's own field, which the trail controller reads); a player that
// carries no trail (its trail_id keeps its unset value, -4) has none to change.
inline void Player_Trail_Interval(kit::Self player, double interval)
{
    if (const kit::Self trail{player[v_trail_id].Get().Target()})
        trail[v_interval] = interval;
}

} // namespace game
