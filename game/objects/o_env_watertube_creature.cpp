// o_env_watertube_creature: a creature floating up and down inside a water
// tube, 4 pixels to each side of where it was placed over 360 steps, on a
// sine or a cosine chosen at random; drawn just in front of a tube of its
// own variant.
#include "state.h"

namespace o_env_watertube_creature {

using namespace kit;

GAME_EVENT(o_env_watertube_creature, PreCreate_0)
{
    f_event_inherited(self);
    self[v_is_foreground] = false;
}

GAME_EVENT(o_env_watertube_creature, Create_0)
{
    self[v_depth] = self[v_is_foreground].Bool() ? -48 : 12;
    self[v_image_speed] = 0;
    self[v_t] = script::irand(self, other, 360);
    self[v_f] = f_choose(self, f_dsin.Id(), f_dcos.Id()); // the built-in itself, called through the variable
}

GAME_EVENT(o_env_watertube_creature, Step_0)
{
    self[v_t] += 1;
    const Value wave = CallValue(self[v_f].Get(), self, other, {self[v_t].Get()});
    self[v_y] = self[v_ystart].Get() + Value(4) * wave;
}

} // namespace o_env_watertube_creature
