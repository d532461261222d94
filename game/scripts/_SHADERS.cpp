// _SHADERS: how the rest of the game steers the full-screen effects. Each
// script writes target values into the post-processing overlay's variables
// (every overlay there is; none: nothing happens) and keeps nothing itself.
// The radial blur and aberration scripts do nothing while shaders are off.
#include "state.h"

namespace _SHADERS {

using namespace kit;

namespace {

constexpr int32_t kLut = spr::s_colour_lookup;

bool ShadersOn() { return global[v_Settings][v_VISUAL][v_SHADERS][v_enable].Bool(); }

// One variable (or one element of an array variable) of every overlay.
void Write(const Var& v, const Value& value)
{
    for (Self o : With(obj::o_PostProcess_Overlay))
        o[v] = value;
}
void WriteTarget(const Var& v, const Value& value)
{
    for (Self o : With(obj::o_PostProcess_Overlay))
        o[v][1] = value;
}

} // namespace

// The blur's centre is the player's place in the view when the blur starts;
// it does not follow the player afterwards.
GAME_SCRIPT(shaders_radial_activate)
{
    if (!ShadersOn())
        return Value();
    Write(v_RB_active, true);
    Write(v_RB_time, args[0]);
    WriteTarget(v_RB_strong, args[1]);
    WriteTarget(v_RB_zoom, args[2]);
    Write(v_RB_lerp_ratio, Or(args[3], 0.125));
    if (!f_instance_exists(self, obj::parent_Player).Bool())
        return Value();
    const Value view = game::Arr({script::camera_get_x(self, other), script::camera_get_y(self, other)});
    const Self player(f_instance_find(self, obj::parent_Player, 0).Target());
    // The camera's corner reads as 0 while no main controller has set it.
    Write(v_RB_pos_final, game::Arr({player[v_x].Real() - view.At(0).Real(), player[v_y].Real() - view.At(1).Real()}));
    return Value();
}

// The blur eases back over the steps it has left.
GAME_SCRIPT(shaders_radial_deactivate)
{
    if (!ShadersOn())
        return Value();
    Write(v_RB_active, false);
    WriteTarget(v_RB_strong, 0);
    WriteTarget(v_RB_zoom, 1);
    Write(v_RB_lerp_ratio, 0.055);
    return Value();
}

GAME_SCRIPT(shaders_chroma_set_stable)
{
    if (ShadersOn())
        Write(v_CA_stable, Or(args[0], 0));
    return Value();
}

GAME_SCRIPT(shaders_chroma_set_distance)
{
    if (ShadersOn())
        Write(v_CA_dis, args[0]);
    return Value();
}

// Index 0 switches the colour lookup off but still takes frame 0's texture.
GAME_SCRIPT(shaders_lut_set_index)
{
    Write(v_LUT_index, args[0]);
    Write(v_LUT_tex, f_sprite_get_texture(self, kLut, args[0]));
    return Value();
}

GAME_SCRIPT(shaders_lut_set_mix)
{
    Write(v_LUT_mix, Or(args[0], 1));
    return Value();
}

GAME_SCRIPT(shaders_glitch_set_intensity)
{
    Write(v_G_intensity, args[0]);
    return Value();
}

GAME_SCRIPT(shaders_glitch_set_base)
{
    Write(v_G_base, args[0]);
    return Value();
}

GAME_SCRIPT(shaders_glitch_set_decay)
{
    Write(v_G_decay, args[0]);
    return Value();
}

GAME_SCRIPT(shaders_glitch_set)
{
    script::shaders_glitch_set_intensity(self, other, args[0]);
    script::shaders_glitch_set_base(self, other, args[1]);
    script::shaders_glitch_set_decay(self, other, Or(args[2], 0.9));
    return Value();
}

GAME_SCRIPT(shaders_glitch_reset)
{
    script::shaders_glitch_set_intensity(self, other, 0);
    script::shaders_glitch_set_base(self, other, 0);
    script::shaders_glitch_set_decay(self, other, 0.9);
    return Value();
}

GAME_GLOBAL_SCRIPT(_SHADERS) {}

} // namespace _SHADERS
