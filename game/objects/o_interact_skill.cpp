// o_interact_skill: the glowing shape that hands the player a skill, with
// its glyph floating above and a cloud of souls around it. Used, it sends
// the souls to the player, holds the player behind the cutscene borders and
// a radial blur, and collapses into a thin streak that drifts to the player;
// collapsed, it starts the glyph's closing sequence and goes.
#include "state.h"

namespace o_interact_skill {

using namespace kit;

namespace {

constexpr int32_t kSoulColour = 14052448; // red 96, green 108, blue 214
constexpr int32_t kClosing = 27, kFlyToPlayer = 5;
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;

} // namespace

GAME_EVENT(o_interact_skill, PreCreate_0)
{
    f_event_inherited(self);
    self[v_SKILL_ID] = -1;
    self[v_glyph_ydist] = 96;
}

GAME_EVENT(o_interact_skill, Create_0)
{
    f_event_inherited(self);
    self[v_depth] = -20;
    self[v_image_blend] = kSoulColour;
    self[v_t_alpha] = 0;
    self[v_t_scale] = 0;
    self[v_xscale] = 1;
    self[v_yscale] = 1;
    self[v_to_end] = false;
    // One glyph for every pickup of the room: a second pickup takes it where it is.
    self[v_glyph_inst] = script::instance_create_unique(self, other, self[v_x].Get(),
                                                        self[v_y].Get() - self[v_glyph_ydist].Get(), obj::o_vfx_glyph,
                                                        Value());
    Self(self[v_glyph_inst].Get().Target())[v_SKILL_ID] = self[v_SKILL_ID].Get();
    self[v_souls_inst] = Value::NewArray();
    const int32_t n = script::irand(self, other, 15, 25).Int();
    const Value worth = f_round(self, Value(1000.0 / n));
    for (int32_t i = 0; i < n; ++i) {
        const Self soul(
            script::vfx_create(self, other, self[v_x].Get(), self[v_bbox_top].Get() - Value(10), obj::o_vfx_soul_stamina)
                .Target());
        soul[v_col] = kSoulColour;
        soul[v_soul_val] = worth;
        soul[v_can_be_collected] = false;
        soul[v_xspd] *= 0.8;
        soul[v_yspd] *= 0.75;
        self[v_souls_inst][i] = soul[v_id].Get();
    }
}

GAME_EVENT(o_interact_skill, Step_0)
{
    f_event_inherited(self);
    self[v_t_alpha] += 1;
    self[v_t_scale] += 1;
    if (!self[v_to_end].Bool()) {
        self[v_alpha] = Value(0.45) + Value(0.16) * f_dcos(self, self[v_t_alpha].Get());
        self[v_xscale] = Value(0.75) + Value(0.25) * f_dsin(self, self[v_t_scale].Get() * Value(2));
        self[v_yscale] = Value(1.33) - self[v_xscale].Get();
        return;
    }
    // Without a player the streak collapses where it is.
    const Value player = f_instance_find(self, obj::parent_Player, 0);
    if (!Equal(player, -4))
        self[v_x] = f_lerp(self, self[v_x].Get(), Self(player.Target())[v_x].Get(), 0.25);
    self[v_xscale] *= 0.95;
    self[v_yscale] *= 1.15;
    self[v_alpha] *= 0.975;
    if (LessEq(self[v_xscale].Get(), 0.01)) {
        Self(self[v_glyph_inst].Get().Target())[v_state] = kClosing;
        script::del(self, other);
    }
}

GAME_EVENT(o_interact_skill, Other_10)
{
    const Value speed = global[v_room_speed].Get();
    script::cutscene_set_borders(self, other, 0.1);
    script::player_set_can_move(self, other, false);
    script::shaders_radial_activate(self, other, speed * Value(3.66), -0.1, 0.95, 0.005);
    script::sfx_play(self, other, snd::snd_skill_get, 0.85, 1.33);
    self[v_to_end] = true;
    const Value souls = self[v_souls_inst].Get();
    for (int32_t i = 0; Less(i, script::get_size(self, other, souls)); ++i) {
        const Self soul(souls.At(i).Target());
        soul[v_can_be_collected] = true;
        soul[v_state] = kFlyToPlayer;
    }
}

// Five additive copies from narrow and tall to wide and flat: a glowing star.
GAME_EVENT(o_interact_skill, Draw_0)
{
    f_gpu_set_blendmode(self, kBlendAdd);
    for (int32_t i = 1; i <= 5; ++i)
        script::draw_self_ext(self, other, self[v_sprite_index].Get(), self[v_image_index].Get(), self[v_x].Get(),
                              self[v_y].Get(), self[v_xscale].Get() * Value(i / 1.75),
                              self[v_yscale].Get() / Value(i / 2.5), 0, self[v_image_blend].Get(), self[v_alpha].Get());
    f_gpu_set_blendmode(self, kBlendNormal);
}

} // namespace o_interact_skill
