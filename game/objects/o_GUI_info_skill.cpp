// o_GUI_info_skill: the card that presents a skill just obtained: its icon
// on an emblem, its name, its description with the player's key glyphs and
// a preview box where its demonstration plays. It fades in, waits for the
// jump action, fades out and, for skill 0, gives the skill and the controls
// to the player. The opener writes SKILL_ID after Create, so the texts are
// read a step later.
#include "state.h"

namespace o_GUI_info_skill {

using namespace kit;

namespace {

constexpr int64_t kWaiting = 24, kAppearing = 27, kOpen = 3, kClosing = 28;
constexpr int32_t kNavy = 1967879, kLilac = 14052448, kWhite = 16777215, kOrange = 5275647, kDarkRed = 2097280;
constexpr int32_t kActionJump = 16;
constexpr double kW = 384, kH = 216;
const char* const kPreviewLayer = "Sequences";

// Any layer of the preview's name goes, whoever made it.
void DestroyPreviewLayer(Self self)
{
    const Value layer = f_layer_get_id(self, kPreviewLayer);
    if (f_layer_exists(self, layer).Bool())
        f_layer_destroy(self, layer);
}

void Close(Self self, Other other)
{
    if (Equal(self[v_SKILL_ID].Get(), 0)) {
        script::skills_set_active(self, other, 0, true);
        script::player_set_can_move(self, other, true);
        script::HUD_set_visible(self, other, true);
        script::event_set_alarm(self, other, 36, global[v_room_speed].Get() * Value(0.66), Value());
    }
    script::del(self, other);
}

} // namespace

GAME_EVENT(o_GUI_info_skill, PreCreate_0)
{
    f_event_inherited(self);
    self[v_SKILL_ID] = 0;
}

GAME_EVENT(o_GUI_info_skill, Create_0)
{
    self[v_depth] = -1000;
    self[v_image_alpha] = 0;
    self[v_SKILL_ID] = 0;
    self[v_state] = kWaiting;
    self[v_surf] = -1;
    self[v_surf_seq] = -1;
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_GUI_info_skill, Alarm_0)
{
    self[v_text_name] = script::skills_get_name(self, other, self[v_SKILL_ID].Get());
    self[v_text_desc] = script::skills_get_desc(self, other, self[v_SKILL_ID].Get());
    self[v_state] = kAppearing;
}

GAME_EVENT(o_GUI_info_skill, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kAppearing)) {
        self[v_image_alpha] = f_lerp(self, self[v_image_alpha].Get(), 1, 0.05);
        if (script::near(self, other, self[v_image_alpha].Get(), 1, 0.01).Bool()) {
            self[v_image_alpha] = 1;
            self[v_state] = kOpen;
        }
    } else if (Equal(state, kOpen)) {
        if (script::key_get_pressed(self, other, kActionJump).Bool()) {
            script::sfx_play(self, other, snd::snd_confirm, 0.66, 1.25);
            self[v_state] = kClosing;
        }
    } else if (Equal(state, kClosing)) {
        self[v_image_alpha] *= 0.91;
        if (script::near(self, other, self[v_image_alpha].Get(), 0, 0.01).Bool())
            Close(self, other);
    }
}

// The card: everything but the preview.
GAME_EVENT(o_GUI_info_skill, Other_10)
{
    self[v_surf] = f_surface_create(self, kW, kH);
    f_surface_set_target(self, self[v_surf].Get());
    f_draw_clear_alpha(self, kNavy, 0.66);
    f_draw_set_alpha(self, 1);
    f_draw_sprite_stretched_ext(self, spr::s_band, 0, 0, 0, kW, kH, kNavy, 0.5);
    f_draw_sprite_ext(self, spr::s_emblem, 1, 192, 56, 1, 1, 0, f_merge_colour(self, kLilac, kWhite, 0.45), 0.85);
    f_draw_sprite(self, spr::s_skill_icons, self[v_SKILL_ID].Get(), 192, 56);
    f_draw_set_font(self, script::font_get(self, other, 1));
    script::draw_set_align(self, other, 1, 0);
    script::draw_text_shadow(self, other, 192, 88, self[v_text_name].Get(), kOrange, 1, kDarkRed);
    f_draw_set_font(self, script::font_get(self, other, 0));
    f_draw_set_colour(self, kWhite);
    script::draw_text_info(self, other, 192, 112, self[v_text_desc].Get(), game::Arr({7, 7, 2}));
    f_draw_sprite_stretched_ext(self, spr::s_preview_box, 0, 142, 140, 96, 48, kNavy, 0.85);
    f_draw_sprite_stretched_ext(self, spr::s_preview_frame, 0, 142, 140, 96, 48, -1, 1);
    script::draw_menu_borders(self, other);
    f_surface_reset_target(self);
}

// The preview: a layer of its own whose drawing goes into surf_seq, holding
// the skill's demonstration when it has one.
GAME_EVENT(o_GUI_info_skill, Other_11)
{
    DestroyPreviewLayer(self);
    if (!Greater(self[v_SKILL_ID].Get(), -1))
        return;
    self[v_surf_seq] = f_surface_create(self, kW, kH);
    const Value layer = f_layer_create(self, self[v_depth].Get() - Value(10), kPreviewLayer);
    f_layer_script_begin(self, layer, f_asset_get_index(self, "layer_to_surface_start"));
    f_layer_script_end(self, layer, f_asset_get_index(self, "layer_to_surface_end"));
    const Value sequence = f_asset_get_index(self, Value("sq_Skills_") + f_string(self, self[v_SKILL_ID].Get()));
    if (!Equal(sequence, -1))
        f_layer_sequence_speedscale(self, f_layer_sequence_create(self, layer, 0, 0, sequence), 0.66);
}

// A skill without a preview (an id below 0) draws the card alone.
GAME_EVENT(o_GUI_info_skill, Draw_64)
{
    if (Equal(self[v_state].Get(), kWaiting))
        return;
    if (!f_surface_exists(self, self[v_surf].Get()).Bool())
        f_event_user(self, 0);
    f_draw_set_alpha(self, self[v_image_alpha].Get());
    f_draw_surface(self, self[v_surf].Get(), 0, 0);
    if (!f_surface_exists(self, self[v_surf_seq].Get()).Bool())
        f_event_user(self, 1);
    if (f_surface_exists(self, self[v_surf_seq].Get()).Bool())
        f_draw_surface_part(self, self[v_surf_seq].Get(), 0, 6, 89, 48, 145, 134);
}

GAME_EVENT(o_GUI_info_skill, CleanUp_0)
{
    for (const Var* s : {&v_surf, &v_surf_seq})
        if (f_surface_exists(self, self[*s].Get()).Bool())
            f_surface_free(self, self[*s].Get());
    DestroyPreviewLayer(self);
}

} // namespace o_GUI_info_skill
