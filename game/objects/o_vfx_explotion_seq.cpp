// o_vfx_explotion_seq: a short burst of explosions around its point, one at
// a time after random pauses, made at its own depth; then it goes.
#include "state.h"

namespace o_vfx_explotion_seq {

using namespace kit;

namespace {
Value Pause(Self self, Other other)
{
    return script::rand(self, other, 0.05, 0.25) * global[v_room_speed].Get();
}
} // namespace

GAME_EVENT(o_vfx_explotion_seq, Create_0)
{
    self[v_gen] = 0;
    self[v_obj] = -4;
    self[v_offset] = game::Arr({0, 0});
    self[v_t] = Pause(self, other);
}

GAME_EVENT(o_vfx_explotion_seq, Step_0)
{
    if (!Greater(self[v_gen].Get(), 0)) {
        script::del(self, other);
        return;
    }
    self[v_t] -= 1;
    const Value objects = self[v_obj].Get();
    const Value chosen = f_is_array(self, objects).Bool()
                             ? objects.At(script::irand(self, other, 0, f_array_length(self, objects) - Value(1)).Int())
                             : objects;
    if (Greater(self[v_t].Get(), 0))
        return;
    const Value offset = self[v_offset].Get();
    const Value dx = script::rand(self, other, Value(0) - offset.At(0), offset.At(0));
    const Value dy = script::rand(self, other, Value(0) - offset.At(1), offset.At(1));
    f_instance_create_depth(self, self[v_x].Get() + dx, self[v_y].Get() + dy, self[v_depth].Get(), chosen);
    self[v_t] = Pause(self, other);
    self[v_gen] -= 1;
}

} // namespace o_vfx_explotion_seq
