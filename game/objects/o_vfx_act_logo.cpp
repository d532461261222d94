// o_vfx_act_logo: the title card that opens an act. The act's label and
// name rise into the middle of the screen over a pulsing glow and a dark
// band, with a glitch burst and a shake; the card holds, fades out upwards,
// then sends the game on to ROOM_NEXT and schedules the story's next step
// there.
#include "state.h"

namespace o_vfx_act_logo {

using namespace kit;

namespace {

constexpr int64_t kAppear = 27, kHold = 3, kDisappear = 28;
constexpr int32_t kNavy = 1967879, kLilac = 14052448, kWhite = 16777215;
constexpr double kGuiCentreX = 192, kGuiCentreY = 108;

Value Speed() { return global[v_room_speed].Get(); }

void Appear(Self self)
{
    self[v_image_alpha] = f_min(self, self[v_image_alpha].Get() + Value(0.01), 1);
    self[v_yoff] = f_lerp(self, self[v_yoff].Get(), 0, 0.025);
    if (GreaterEq(self[v_image_alpha].Get(), 1) && script::near(self, self, self[v_yoff].Get(), 0, 1).Bool()) {
        script::shaders_glitch_set_intensity(self, self, 0.6);
        script::camera_set_shake(self, self, 20);
        self[v_state] = kHold;
    }
}

void Disappear(Self self, Other other)
{
    self[v_image_alpha] = f_max(self, self[v_image_alpha].Get() - Value(0.01), 0);
    self[v_yoff] = f_lerp(self, self[v_yoff].Get(), -48, 0.05);
    if (!LessEq(self[v_image_alpha].Get(), 0) || !script::near(self, self, self[v_yoff].Get(), -48, 2).Bool())
        return;
    script::room_goto_ext(self, other, "DTOP", self[v_ROOM_NEXT].Get());
    // The transition changes the room before the alarm runs out: event 43,
    // which settles the act, starts in the next room (custom alarms live
    // until they fire).
    script::event_set_alarm(self, other, 43, Speed() * Value(2.66), Value());
    script::shaders_glitch_set_base(self, other, 0);
    script::del(self, other);
}

void Hold(Self self)
{
    self[v_t_disappear] += 1;
    if (Greater(self[v_t_disappear].Get(), Speed() * Value(3.33)))
        self[v_state] = kDisappear;
}

// The band as wide as the name (times the fade), framed above (broken
// around the label) and below.
void Band(Self self, const Value& x, const Value& y, const Value& labelW, const Value& nameW)
{
    const Value alpha = self[v_image_alpha].Get();
    const Value e = nameW / Value(2) * alpha;
    if (!Greater(e, 0))
        return;
    f_draw_set_alpha(self, alpha * Value(0.66));
    f_draw_set_colour(self, kNavy);
    f_draw_rectangle(self, x - e + Value(0.5), y - Value(7), x + e, y + Value(8), false);
    f_draw_set_alpha(self, alpha * Value(1.5));
    f_draw_set_colour(self, self[v_image_blend].Get());
    const Value top = y - Value(7.5);
    f_draw_line_width(self, x - e, top, x - labelW / Value(2) - Value(2), top, 1);
    f_draw_line_width(self, x + labelW / Value(2), top, x + e, top, 1);
    f_draw_line_width(self, x - e, y + Value(8), x + e, y + Value(8), 1);
}

} // namespace

GAME_EVENT(o_vfx_act_logo, Create_0)
{
    self[v_depth] = -1005;
    self[v_image_alpha] = 0;
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    const Value act = global[v_ACT].Get();
    self[v_text_act] = f_string(self, "{0} {1}", script::common_get(self, other, "UI_LABEL_ACT"), act);
    self[v_text_act_name] = script::common_get(self, other, f_string(self, "UI_LABEL_ACT_NAME_{0}", act));
    self[v_state] = kAppear;
    self[v_t_disappear] = 0;
    self[v_xoff] = 0;
    self[v_yoff] = -64;
    script::trail_add(self, other, self[v_id].Get(), game::Arr({kLilac, kLilac}), game::Arr({0.66, 0}), 0.9, 4);
    self[v_alarm][0] = Speed() * Value(0.33);
}

GAME_EVENT(o_vfx_act_logo, Alarm_0) { script::sfx_play(self, other, snd::snd_act_start); }

GAME_EVENT(o_vfx_act_logo, Step_0)
{
    script::shaders_glitch_set_base(self, other, self[v_image_alpha].Get() * Value(0.08));
    self[v_image_blend] = f_merge_color(self, kNavy, kWhite, self[v_image_alpha].Get());
    const Value state = self[v_state].Get();
    if (Equal(state, kAppear))
        Appear(self);
    else if (Equal(state, kDisappear))
        Disappear(self, other);
    else
        Hold(self);
}

// Only the trail's after-images show in the room.
GAME_EVENT(o_vfx_act_logo, Draw_0) {}

GAME_EVENT(o_vfx_act_logo, Draw_64)
{
    const Value x = Value(kGuiCentreX) + self[v_xoff].Get(), y = Value(kGuiCentreY) + self[v_yoff].Get();
    const Value alpha = self[v_image_alpha].Get(), blend = self[v_image_blend].Get();
    f_draw_set_font(self, script::font_get(self, other, 0));
    const Value labelW = f_string_width(self, self[v_text_act].Get());
    const Value nameW = f_string_width(self, self[v_text_act_name].Get());
    self[v_x] = script::camera_get_x(self, other) + x;
    self[v_y] = script::camera_get_y(self, other) + y;

    f_gpu_set_blendmode(self, 1);
    const Value a = alpha * (Value(0.33) + Value(0.08) * f_dsin(self, global[v_current_time].Get() / Value(8)));
    const Value scale = Value(0.85) + a / Value(2);
    f_draw_sprite_ext(self, spr::s_glow, 0, x, y, scale, scale, 0, blend, a);
    f_gpu_set_blendmode(self, 0);

    Band(self, x, y, labelW, nameW);
    f_draw_set_alpha(self, alpha);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_set_align(self, other, 1, 2);
    script::draw_text_shadow(self, other, x + Value(0.5), y - Value(2.5), self[v_text_act].Get(), blend, 1, kNavy);
    f_draw_set_font(self, script::font_get(self, other, 1));
    script::draw_set_align(self, other, 1, 1);
    script::draw_text_shadow(self, other, x, y, self[v_text_act_name].Get(), kWhite, 1, kLilac);
    f_draw_set_alpha(self, 1);
}

} // namespace o_vfx_act_logo
