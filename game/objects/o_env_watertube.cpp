// o_env_watertube: a standing tank of water: its sprite half transparent in
// cyan, and over it a slowly rising water texture rendered into a surface of
// the tube's size and added on top. The level fills and drains smoothly and
// the tube's height follows it (the sprite is one pixel high, so the scale
// is the height in pixels); keypad 0 drains it, keypad 1 fills it to 64.
#include "state.h"

namespace o_env_watertube {

using namespace kit;

namespace {

constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;
constexpr int64_t kRest = 3, kFilling = 27, kDraining = 28;
constexpr int32_t kKeyDrain = 96, kKeyFill = 97; // numeric keypad 0 and 1
constexpr double kFull = 64;
constexpr double kCyan = 16776960;

bool In(Self self, int64_t state) { return Equal(self[v_state].Get(), state); }

// One step of the level towards size_to, which ends the motion on reaching it.
void Level(Self self, double step)
{
    const Value size = self[v_size].Get(), to = self[v_size_to].Get();
    const bool rising = step > 0;
    if (rising ? Less(size, to) : Greater(size, to))
        self[v_size] = size + Value(step);
    else
        self[v_size] = to;
    self[v_image_yscale] = self[v_size].Get();
    if (Equal(self[v_size].Get(), self[v_size_to].Get()))
        self[v_state] = kRest;
}

bool Shown(Self self) { return Greater(self[v_size].Get(), 1); }

} // namespace

GAME_EVENT(o_env_watertube, PreCreate_0)
{
    f_event_inherited(self);
    self[v_is_foreground] = false;
}

GAME_EVENT(o_env_watertube, Create_0)
{
    self[v_PROP_DO_NOT_SAVE] = true;
    self[v_depth] = self[v_is_foreground].Bool() ? -47 : 13;
    self[v_image_index] = 0;
    self[v_image_speed] = 0;
    self[v_image_alpha] = 0.5;
    self[v_image_blend] = kCyan;
    self[v_surf_tex] = -1;
    self[v_yoff] = script::irand(self, other, 32);
    self[v_yspd] = script::rand(self, other, 0.1, 0.2);
    self[v_size] = self[v_sprite_height].Get();
    self[v_size_to] = self[v_size].Get();
    self[v_state] = kRest;
}

GAME_EVENT(o_env_watertube, Step_0)
{
    if (Less(self[v_yoff].Get(), 32))
        self[v_yoff] += self[v_yspd].Real();
    else
        self[v_yoff] = 0;
    if (In(self, kFilling)) {
        Level(self, 0.5);
        return;
    }
    if (In(self, kDraining)) {
        self[v_size_to] = 0;
        Level(self, -0.16);
        return;
    }
    // A press is seen only in the step it happens; filling wins over draining.
    if (f_keyboard_check_pressed(self, kKeyDrain).Bool()) {
        self[v_state] = kDraining;
        self[v_size_to] = 0;
    }
    if (f_keyboard_check_pressed(self, kKeyFill).Bool()) {
        self[v_state] = kFilling;
        self[v_size_to] = kFull;
    }
}

GAME_EVENT(o_env_watertube, Draw_0)
{
    if (!Shown(self))
        return;
    f_draw_set_alpha(self, 1);
    f_draw_self(self);
    f_gpu_set_blendmode(self, kBlendAdd);
    f_event_user(self, 0);
    f_draw_surface(self, self[v_surf_tex].Get(), self[v_x].Get() - self[v_sprite_width].Get() / Value(2),
                   self[v_y].Get() - self[v_sprite_height].Get());
    f_gpu_set_blendmode(self, kBlendNormal);
    f_draw_set_alpha(self, 1);
}

// The texture surface, as high as the water while the level moves: the
// water texture with its bottom edge fixed and its top yoff pixels above
// the surface's, so it stretches upwards and snaps back when yoff wraps.
GAME_EVENT(o_env_watertube, Other_10)
{
    if (!Shown(self))
        return;
    const Value w = self[v_sprite_width].Get(), h = self[v_sprite_height].Get();
    if (!f_surface_exists(self, self[v_surf_tex].Get()).Bool())
        self[v_surf_tex] = f_surface_create(self, w, h);
    const Value surface = self[v_surf_tex].Get();
    if (!Equal(self[v_size].Get(), self[v_size_to].Get()) && !In(self, kRest))
        f_surface_resize(self, surface, w, self[v_size].Get());
    f_surface_set_target(self, surface);
    f_draw_clear(self, 0);
    f_draw_set_alpha(self, 0.16);
    const Value yoff = self[v_yoff].Get();
    f_draw_sprite_stretched(self, spr::s_water_texture, 0, 0, -yoff.Real(), w, h + yoff);
    f_draw_set_alpha(self, 1);
    f_surface_reset_target(self);
}

// The tube owns its surface: it goes with the tube.
GAME_EVENT(o_env_watertube, CleanUp_0) { f_surface_free(self, self[v_surf_tex].Get()); }

} // namespace o_env_watertube
