// o_env_Grass: one live tuft of grass, 16 pixels wide, made from a grass
// tile by the grass generator (or placed). Its blades wave through the
// sway shader on its own clock, which a player running through pushes on;
// it rustles once when touched (re-armed when no player is on it), takes
// the colour variant of the room's tile recolouring, and is cut by attacks:
// it vanishes and goes two seconds later.
#include "plant.h"
#include "scenery_variant.h"

namespace o_env_Grass {

using namespace kit;
using plant::kWaveShader;

namespace {

constexpr double kWhite = 16777215;

} // namespace

GAME_EVENT(o_env_Grass, Create_0)
{
    plant::Start(self, other, 5);
    self[v_can_sound] = true;
    self[v_check_t] = 0;
}

GAME_EVENT(o_env_Grass, Alarm_0) { Scenery_ColourVariant(self, "s_env_Grass_0"); }

GAME_EVENT(o_env_Grass, Step_0)
{
    if (plant::Step(self, other) || self[v_can_sound].Bool())
        return;
    self[v_check_t] += 1;
    if (GreaterEq(self[v_check_t].Get(), global[v_room_speed].Get() / Value(2))) {
        if (!f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), obj::parent_Player).Bool())
            self[v_can_sound] = true;
        self[v_check_t] = 0;
    }
}

// The roots plain, the blades through the sway shader.
GAME_EVENT(o_env_Grass, Draw_0)
{
    if (self[v_die].Bool())
        return;
    const Value sprite = self[v_sprite_index].Get(), frame = self[v_image_index].Get();
    const Value xscale = self[v_image_xscale].Get();
    const Value left = self[v_x].Get() - Value(8) * xscale;
    f_draw_sprite_part_ext(self, sprite, frame, 0, 6, 16, 2, left, self[v_y].Get() + Value(6), xscale, 1, kWhite, 1);
    const Value time = f_shader_get_uniform(self, kWaveShader, "Time");
    f_shader_set(self, kWaveShader);
    f_shader_set_uniform_f(self, time, self[v_wave_t].Get());
    f_draw_sprite_part_ext(self, sprite, frame, 0, 0, 16, 6, left, self[v_y].Get(), xscale, 1, kWhite, 1);
    f_shader_reset(self);
}

GAME_EVENT(o_env_Grass, CleanUp_0) { plant::Free_Emitter(self); }

} // namespace o_env_Grass
