// o_GUI_devbuild_menu_start: the title screen in front of the opening, placed
// in the opening's room. After a short delay the logo's back layer fades in
// and its front layer eases in over it; then the logo glides up, its front
// layer pulses, and the prompt and the version footer show. The first press
// of jump starts a cutscene with its borders; after a pause the logo fades
// away, the player's start point is made with the intro flags, story event
// 19 carries the opening on and the screen goes.
#include "start_screen.h"

namespace o_GUI_devbuild_menu_start {

using namespace kit;
using namespace screen;

namespace {

const char* const kVersion = "v0.53.23w24";
constexpr double kBackFade = 0.015, kFrontEase = 0.1, kGlide = 0.1, kFadeAway = 0.075;
constexpr int32_t kOpeningEvent = 19;

Value Logo(Self self, int32_t i) { return Cell(self, v_logo_alpha, i); }
void Logo_Set(Self self, int32_t i, const Value& v) { Cell_Set(self, v_logo_alpha, i, v); }

void Appearing(Self self)
{
    self[v_t_logo] += 1;
    if (LessEq(self[v_t_logo].Get(), global[v_room_speed].Get() * Value(0.66)))
        return;
    Logo_Set(self, 1, f_clamp(self, Logo(self, 1) + Value(kBackFade), 0, 1));
    if (GreaterEq(Logo(self, 1), 1))
        Logo_Set(self, 0, f_lerp(self, Logo(self, 0), 1, kFrontEase));
    if (GreaterEq(Logo(self, 0), 1))
        self[v_state] = kOpen;
}

void Ready(Self self, Other other)
{
    self[v_t_alpha] += 1;
    self[v_logo_yoff] = f_lerp(self, self[v_logo_yoff].Get(), 0, kGlide);
    Logo_Set(self, 0, Value(0.8) + Value(0.2) * f_dcos(self, self[v_t_alpha].Get() * Value(1.33)));
    if (!Pressed(self, kJump))
        return;
    Sfx(self, snd::snd_confirm, 0.9, 1.1);
    self[v_state] = kLeaving;
    self[v_t_logo] = 0;
    script::cutscene_start(self, other);
    script::cutscene_set_borders(self, other);
}

void Leaving(Self self, Other other)
{
    self[v_t_logo] += 1;
    if (LessEq(self[v_t_logo].Get(), global[v_room_speed].Get() * Value(1.33)))
        return;
    for (int32_t i : {0, 1})
        Logo_Set(self, i, f_lerp(self, Logo(self, i), 0, kFadeAway));
    if (!LessEq(Logo(self, 0), 0))
        return;
    f_instance_create_depth(self, 240, 148, -10, obj::o_Player_Start,
                            game::Struct_Of({{&v_use_intro, true}, {&v_to_npc, true}}));
    script::event_start(self, other, kOpeningEvent);
    script::del(self, other);
}

} // namespace

GAME_EVENT(o_GUI_devbuild_menu_start, Create_0)
{
    self[v_depth] = -1000;
    self[v_state] = kAppearing;
    self[v_logo_alpha] = game::Arr({0, 0});
    self[v_logo_yoff] = 32;
    Value texts = game::Common_Texts(self, {"UI_LABEL_PRESS_START", "UI_LABEL_MENU_FOOTER"});
    texts[1] = f_string(self, texts.At(1), kVersion);
    self[v_texts] = texts;
    self[v_t_logo] = 0;
    self[v_t_alpha] = 0;
    self[v_surf_text] = -1;
    script::camera_set_config(self, other, false, 768, 108, 768, 108);
}

GAME_EVENT(o_GUI_devbuild_menu_start, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kAppearing))
        Appearing(self);
    else if (Equal(state, kOpen))
        Ready(self, other);
    else if (Equal(state, kLeaving))
        Leaving(self, other);
}

// The prompt with the jump key's glyph, and the version footer.
GAME_EVENT(o_GUI_devbuild_menu_start, Other_10)
{
    if (!Surface_Ready(self, v_surf_text))
        return;
    f_surface_set_target(self, self[v_surf_text].Get());
    f_draw_set_alpha(self, 1);
    script::draw_set_align(self, other, 1, 1);
    f_draw_set_font(self, Font(self, 0));
    const Value texts = self[v_texts].Get();
    script::draw_text_info(self, other, 192, 144, texts.At(0), game::Arr({kJump}));
    f_draw_set_valign(self, 2);
    script::draw_text_shadow(self, other, 192, 213, texts.At(1), kGreyViolet, 1, kNavy);
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_devbuild_menu_start, Draw_64)
{
    script::GUI_init(self, other);
    for (int32_t i : {1, 0}) {
        f_draw_set_alpha(self, Logo(self, i));
        f_draw_sprite(self, spr::s_logo, i, 192, Value(72) + self[v_logo_yoff].Get());
    }
    if (!Equal(self[v_state].Get(), kAppearing)) {
        if (!Surface_Exists(self, v_surf_text)) {
            f_event_user(self, 0);
            f_draw_set_alpha(self, Logo(self, 0));
        }
        if (Surface_Exists(self, v_surf_text))
            f_draw_surface(self, self[v_surf_text].Get(), 0, 0);
    }
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_GUI_devbuild_menu_start, CleanUp_0) { f_surface_free(self, self[v_surf_text].Get()); }

} // namespace o_GUI_devbuild_menu_start
