// o_env_Firefly_00: a glowing insect circling its start point in a looping
// figure; a light point whose light, colour and alpha flicker every step.
#include "state.h"

namespace o_env_Firefly_00 {

using namespace kit;

namespace {

constexpr double kWhite = 16777215, kYellow = 65535, kOrange = 4235519;

} // namespace

GAME_EVENT(o_env_Firefly_00, PreCreate_0)
{
    f_event_inherited(self);
    self[v_light_col] = int64_t(0xB5007FFF);
    self[v_light_rad] = 40;
}

GAME_EVENT(o_env_Firefly_00, Create_0)
{
    f_event_inherited(self);
    self[v_image_speed] = 0;
    self[v_image_index] = script::irand(self, other, 2);
    self[v_image_angle] = script::irand(self, other, 360);
    self[v_move_t] = script::irand(self, other, 90);
    self[v_move_spd] = script::rand(self, other, 1.5, 2.5) * f_choose(self, -1, 1);
    self[v_move_amp] = script::rand(self, other, 8, 16);
}

GAME_EVENT(o_env_Firefly_00, Step_0)
{
    self[v_light_rad] = Value(40) + script::irand(self, other, -4, 4);
    self[v_move_t] += self[v_move_spd].Real();
    self[v_image_blend] = f_choose(self, kWhite, kYellow, kOrange);
    const Value t = self[v_move_t].Get();
    self[v_image_angle] = t;
    self[v_image_alpha] = Value(0.85) + Value(0.15) * f_dsin(self, t * Value(2));
    const Value amp = self[v_move_amp].Get();
    self[v_x] = self[v_xstart].Get() + amp / Value(1.5) * f_dcos(self, t * Value(1.33));
    self[v_y] = self[v_ystart].Get() + amp * f_dsin(self, t);
}

GAME_EVENT(o_env_Firefly_00, Draw_0) { f_draw_self(self); }

} // namespace o_env_Firefly_00
