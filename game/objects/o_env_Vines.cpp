// o_env_Vines: a hanging vine. It sways through the sway shader, takes the
// colour variant of the room's tile recolouring, and is cut by attacks: it
// vanishes and goes two seconds later.
#include "plant.h"
#include "scenery_variant.h"

namespace o_env_Vines {

using namespace kit;
using plant::kWaveShader;

GAME_EVENT(o_env_Vines, Create_0)
{
    self[v_depth] = f_choose(self, -55, -45);
    plant::Start(self, other, 10);
}

GAME_EVENT(o_env_Vines, Alarm_0) { Scenery_ColourVariant(self, "s_env_vines_0"); }

GAME_EVENT(o_env_Vines, Step_0) { plant::Step(self, other); }

GAME_EVENT(o_env_Vines, Draw_0)
{
    if (self[v_die].Bool())
        return;
    f_shader_set(self, kWaveShader);
    f_shader_set_uniform_f(self, f_shader_get_uniform(self, kWaveShader, "Time"), self[v_wave_t].Get());
    f_draw_sprite_ext(self, self[v_sprite_index].Get(), self[v_image_index].Get(), self[v_x].Get(),
                      self[v_y].Get() - Value(4), self[v_image_xscale].Get(), 1,
                      Value(4) * f_dsin(self, self[v_wave_t].Get()), -1, 1);
    f_shader_reset(self);
}

GAME_EVENT(o_env_Vines, CleanUp_0) { plant::Free_Emitter(self); }

} // namespace o_env_Vines
