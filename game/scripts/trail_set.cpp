// trail_set: a trail of particle instances in place of after-images: a room
// particle system of the instance kind, behind the caller.
#include "state.h"

namespace trail_set {

using namespace kit;

namespace {
constexpr int32_t kInstanceKind = 1; // the system emits instances rather than particles
}

GAME_SCRIPT(trail_set)
{
    const Value speed = global[v_room_speed].Get();
    const Value col1 = Or(args[1], 0xFFFFFF), col2 = Or(args[2], 0);
    const Value alpha1 = Or(args[3], 1), alpha2 = Or(args[4], 0);
    const Value rot1 = Or(args[5], 0), rot2 = Or(args[6], 0);
    const Value time1 = Or(args[7], speed), time2 = Or(args[8], speed);
    const Value interv = Or(args[9], 4);
    const Value made = f_instance_create_depth(self, self[v_x].Get(), self[v_y].Get(), -10, obj::o_rm_particle_system);
    const Self system(made.Target());
    system[v_obj] = args[0];
    system[v_p_index] = kInstanceKind;
    system[v_col] = game::Arr({col1, col2});
    system[v_alpha] = game::Arr({alpha1, alpha2});
    system[v_rot] = game::Arr({rot1, rot2});
    system[v_part_time] = game::Arr({time1, time2});
    system[v_interv] = interv;
    system[v_depth] = self[v_depth].Get() + Value(5);
    return made;
}

GAME_GLOBAL_SCRIPT(trail_set) {}

} // namespace trail_set
