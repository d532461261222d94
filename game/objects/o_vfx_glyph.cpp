// o_vfx_glyph: the floating glyph of a skill pickup. It hovers, turns, bobs
// and pulses, shrinking for a moment now and then with a sound and a blue
// silhouette; once the pickup is collected it charges, flies into the player
// throwing cyan silhouettes of the player, and opens the skill window.
#include "state.h"

namespace o_vfx_glyph {

using namespace kit;

namespace {

constexpr int64_t kHovering = 3, kCharging = 27, kFlying = 28;
constexpr int32_t kHalo = 14052448, kPlayerSilhouette = 16317201, kWhite = 16777215;
constexpr int32_t kCentreFrame = 4;

void SilhouettesOfThePlayer(double grow)
{
    for (Self p : With(obj::parent_Player))
        script::vfx_create_silhouette(p, p, kPlayerSilhouette, grow);
}

void Hover(Self self, Other other)
{
    if (!GreaterEq(self[v_t_vfx_growth].Get(), global[v_room_speed].Get() * Value(2.66)))
        return;
    self[v_scale] = 0.8;
    self[v_t_vfx_growth] = 0;
    script::audio_emit_play_sfx(self, other, self[v_audio_emit].Get(), snd::snd_glyph_pulse, 0.85, 0.85);
    const Self s(script::vfx_create_silhouette(self, other, kHalo, 1.005).Target());
    s[v_y] = s[v_y].Get() + self[v_yoff].Get();
}

void Charge(Self self, Other other)
{
    self[v_image_angle] += 1.5;
    if (!GreaterEq(self[v_t_vfx_growth].Get(), global[v_room_speed].Get() * Value(1.66)))
        return;
    script::sfx_play(self, other, snd::snd_glyph_charge, 0.95);
    self[v_state] = kFlying;
}

void Fly(Self self, Other other)
{
    self[v_image_angle] += 1.5;
    // The flight follows the first player; without one the glyph holds its place.
    if (const Self p(f_instance_find(self, obj::parent_Player, 0).Target()); p) {
        self[v_x] = f_lerp(self, self[v_x].Get(), p[v_x].Get(), 0.05);
        self[v_y] = f_lerp(self, self[v_y].Get(), p[v_y].Get(), 0.05);
    }
    self[v_image_xscale] *= 0.98;
    self[v_image_yscale] = self[v_image_xscale].Get();
    if (GreaterEq(self[v_t_vfx_growth].Get(), global[v_room_speed].Get() * Value(0.16)) &&
        Greater(self[v_image_xscale].Get(), 0.16)) {
        SilhouettesOfThePlayer(1.025);
        self[v_t_vfx_growth] = 0;
    }
    if (!LessEq(self[v_image_xscale].Get(), 0.05))
        return;
    SilhouettesOfThePlayer(1.04);
    const Self window(script::instance_create_unique(self, other, 0, 0, obj::o_GUI_info_skill).Target());
    window[v_SKILL_ID] = self[v_SKILL_ID].Get();
    script::shaders_radial_deactivate(self, other);
    script::del(self, other);
}

} // namespace

GAME_EVENT(o_vfx_glyph, Create_0)
{
    self[v_depth] = -20;
    self[v_image_speed] = 0;
    self[v_image_index] = 1;
    self[v_state] = kHovering;
    self[v_alpha] = 1;
    self[v_scale] = 1;
    self[v_scale_to] = 1;
    self[v_yoff] = 0;
    self[v_audio_emit] = script::audio_emit_create(self, other, self[v_x].Get(), self[v_y].Get(), 128, 208);
    self[v_t_vfx_growth] = 0;
    self[v_t_alpha] = 0;
    self[v_t_yoff] = 0;
}

GAME_EVENT(o_vfx_glyph, Step_0)
{
    self[v_image_angle] += 0.5;
    self[v_t_vfx_growth] += 1;
    self[v_t_alpha] += 1;
    self[v_t_yoff] += 1;
    self[v_scale] = f_lerp(self, self[v_scale].Get(), self[v_scale_to].Get(), 0.05);
    self[v_alpha] = Value(0.66) + Value(0.33) * f_dsin(self, self[v_t_alpha].Get());
    self[v_yoff] = Value(4) * f_dsin(self, self[v_t_yoff].Get() * Value(1.25));
    const Value state = self[v_state].Get();
    if (Equal(state, kHovering))
        Hover(self, other);
    else if (Equal(state, kCharging))
        Charge(self, other);
    else if (Equal(state, kFlying))
        Fly(self, other);
}

// Five copies of the frame, lagging behind the rotation from blue to white,
// under the white centre.
GAME_EVENT(o_vfx_glyph, Draw_0)
{
    const Value sx = self[v_image_xscale].Get() * self[v_scale].Get();
    const Value sy = self[v_image_yscale].Get() * self[v_scale].Get();
    const Value x = self[v_x].Get(), y = self[v_y].Get() + self[v_yoff].Get();
    const Value alpha = self[v_alpha].Get();
    for (int32_t i = 5; i >= 1; --i)
        f_draw_sprite_ext(self, self[v_sprite_index].Get(), self[v_image_index].Get(), x, y, sx, sy,
                          self[v_image_angle].Get() - Value(5 * i) * self[v_image_xscale].Get(),
                          f_merge_colour(self, kWhite, kHalo, Value(i) / Value(5)), alpha / Value(i));
    f_draw_sprite_ext(self, spr::s_skill_icons, kCentreFrame, x, y, sx, sy, 0, kWhite, alpha / Value(0.66));
}

GAME_EVENT(o_vfx_glyph, CleanUp_0) { f_audio_emitter_free(self, self[v_audio_emit].Get()); }

} // namespace o_vfx_glyph
