// o_vfx_new_area: the banner that greets a zone the first time it is
// entered. The zone's name fades in rising, the area's name beneath it
// sinking; both hold two and a half seconds, fade out together, and the
// banner goes.
#include "state.h"

namespace o_vfx_new_area {

using namespace kit;

namespace {

constexpr int64_t kAppear = 27, kHold = 3, kFadeOut = 28;
constexpr int32_t kOrange = 5275647, kDarkRed = 2097280, kWhite = 16777215, kNavy = 1967879;

void Appear(Self self)
{
    self[v_alpha][0] += 0.025;
    if (GreaterEq(self[v_alpha].Get().At(0), 1))
        self[v_state] = kHold;
}

void Hold(Self self)
{
    self[v_t] += 1;
    self[v_alpha][1] = f_clamp(self, self[v_alpha].Get().At(1) + Value(0.025), 0, 1);
    if (GreaterEq(self[v_t].Get(), global[v_room_speed].Get() * Value(2.5)))
        self[v_state] = kFadeOut;
}

// Neither alpha is clamped here: the drawing clamps them.
void FadeOut(Self self, Other other)
{
    self[v_alpha][0] -= 0.01;
    self[v_alpha][1] -= 0.01;
    if (LessEq(self[v_alpha].Get().At(0), 0))
        script::del(self, other);
}

} // namespace

// The names are taken once: a zone change while the banner shows keeps them.
GAME_EVENT(o_vfx_new_area, Create_0)
{
    self[v_depth] = -1000;
    self[v_state] = kAppear;
    self[v_alpha] = game::Arr({0, 0});
    self[v_text_zone] = script::room_get_zone_name(self, other);
    f_draw_set_font(self, script::font_get(self, other, 2));
    self[v_t] = 0;
}

GAME_EVENT(o_vfx_new_area, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kAppear))
        Appear(self);
    else if (Equal(state, kHold))
        Hold(self);
    else if (Equal(state, kFadeOut))
        FadeOut(self, other);
}

GAME_EVENT(o_vfx_new_area, Draw_64)
{
    script::GUI_init(self, other);
    f_draw_set_halign(self, 1);
    const Value alpha = self[v_alpha].Get(), names = self[v_text_zone].Get();
    f_draw_set_alpha(self, alpha.At(0));
    f_draw_set_valign(self, 2);
    f_draw_set_font(self, script::font_get(self, other, 2));
    script::draw_text_shadow(self, other, 192, Value(70) - Value(4) * alpha.At(0), names.At(0), kOrange, 2, kDarkRed);
    f_draw_set_alpha(self, alpha.At(1));
    f_draw_set_valign(self, 0);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_text_shadow(self, other, 192, Value(59) + Value(4) * alpha.At(1), names.At(1), kWhite, 1, kNavy);
    f_draw_set_alpha(self, 1);
}

} // namespace o_vfx_new_area
