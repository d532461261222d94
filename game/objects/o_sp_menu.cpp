// o_sp_menu: the book of a save point, drawn over the running room. Its
// index lists the pages; the save page shows what the save will hold and
// asks whether to overwrite it; the skills page shows each skill with a
// preview played on a room layer drawn into a surface of the book. It fades
// in, takes the player's control and the HUD, lowers the music, and fades
// out and destroys itself when left or after saving.
//
// User event 0 paints the open page into surf_content, user event 1 starts
// the selected skill's preview, user event 2 paints the title strip into
// surf_fg. A surface the display lost is made again where it is painted.
#include "gui.h"
#include "state.h"

#include <algorithm>

namespace o_sp_menu {

using namespace kit;

namespace {

// Menu states of the shared numbering, and the pages.
constexpr int64_t kOpen = 3, kAppearing = 27, kClosing = 28;
enum Page { kIndex, kSave, kSkills };
constexpr int32_t kRows = 6, kExitRow = 5, kSkillsShown = 12, kGridCells = 20;

// Actions.
constexpr int32_t kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kJump = 16, kCancel = 17;

// Colours (red in the low byte).
constexpr int32_t kWhite = 16777215, kSelShadow = 2097280, kDim = 6769487, kInertShadow = 460574,
                  kOption = 46076, kCellMark = 1513429, kPale = 16761538, kOrange = 5275647, kDarkRed = 2097280,
                  kDarkGreen = 798732;

constexpr double kOpenAlpha = 0.75, kPatternAlpha = 30.0 / 255;
constexpr double kBarIndex = 192, kBarSave = 96, kBarSkills = 256, kBarSize = 80;
constexpr double kPreviewX = 268, kPreviewY = 44, kPreviewW = 96, kPreviewH = 54;
const char* const kPreviewLayer = "Sequences";
const char* const kPreviewPrefix = "sq_Skills_";

bool Pressed(Self self, int32_t action) { return script::key_get_pressed(self, self, action).Bool(); }
void Sfx(Self self, int32_t sound, double gain, double pitch = 1) { script::sfx_play(self, self, sound, gain, pitch); }
bool Is(Self self, const Var& v, double n) { return Equal(self[v].Get(), n); }

Value Elem(Self self, const Var& v, int32_t i) { return self[v].Get().At(i); }
void Elem_Set(Self self, const Var& v, int32_t i, const Value& value)
{
    Value array = self[v].Get();
    array[i] = value;
    self[v] = array;
}
Value Sel(Self self, int32_t i) { return Elem(self, v_MENU_SELECTOR_POSITION, i); }
void Sel_Set(Self self, int32_t i, const Value& v) { Elem_Set(self, v_MENU_SELECTOR_POSITION, i, v); }

// Whether the player owns skill s: the entry is above -1; a skill past the
// array's end is not owned.
bool Owned(const Value& s) { return Greater(game::Element_Or(global[v_Skill].Get(), s.Int()), -1); }

Value Keys(Self self, std::initializer_list<const char*> keys) { return game::Common_Texts(self, keys); }

Value Font(Self self, int32_t kind) { return script::font_get(self, self, kind); }
void Align(Self self, int32_t h, int32_t v)
{
    f_draw_set_halign(self, h);
    f_draw_set_valign(self, v);
}
void Shadow_Text(Self self, double x, double y, const Value& text, const Value& colour, const Value& shadow)
{
    script::draw_text_shadow(self, self, x, y, text, colour, 1, shadow);
}

// The surface in v, made again at the book's size when the display lost it.
Value Surface_Ready(Self self, const Var& v)
{
    if (!f_surface_exists(self, self[v].Get()).Bool())
        self[v] = f_surface_create(self, self[v_vw_w].Get(), self[v_vw_h].Get());
    return self[v].Get();
}

void Surface_Free(Self self, const Var& v)
{
    if (f_surface_exists(self, self[v].Get()).Bool())
        f_surface_free(self, self[v].Get());
}

void Preview_Destroy(Self self)
{
    const Value layer = f_layer_get_id(self, kPreviewLayer);
    if (f_layer_exists(self, layer).Bool())
        f_layer_destroy(self, layer);
}

// What the save will hold, from the run state as it stands: the player's
// name and level, the area, souls, kills, the map's discovered share and
// the play time.
Value Save_Values(Self self)
{
    const Value record = f_ds_list_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_players_list),
                                              global[v_Player_id].Get());
    const Value others = record.Get(v_OTHER);
    const Value zone = script::room_get_zone_name(self, self);
    const Value area = zone.At(1).Text().empty() ? zone.At(0) : zone.At(0) + Value(": ") + zone.At(1);
    return game::Arr({others.Get(v_NAME), f_string_format(self, others.Get(v_LVL), 2, 0), area,
                      script::string_pad_left(self, self, f_string(self, others.Get(v_SCORE_NEXT)), "0", 6),
                      f_string(self, others.Get(v_KILLS)),
                      f_string_format(self, Value(100) * global[v_Map_discover].Get(), 1, 2) + Value("%"),
                      script::playtime_get_string(self, self)});
}

void Book_State(Self self, int64_t state)
{
    for (Self book : With(obj::o_sp_book))
        book[v_state] = Value(state);
}

void Close(Self self)
{
    self[v_MENU_STATE] = Value(kClosing);
    Book_State(self, kClosing);
}

// --- Step ------------------------------------------------------------------------------------------------

void Index_Page(Self self)
{
    const bool up = Pressed(self, kUp), down = Pressed(self, kDown), jump = Pressed(self, kJump),
               cancel = Pressed(self, kCancel);
    if (up || down) {
        const int32_t last = f_array_length(self, self[v_MENU_TEXT_INDEX].Get()).Int() - 1;
        Sel_Set(self, 0, script::wrap(self, self, Sel(self, 0) + Value(up ? -1 : 1), last));
        Sfx(self, snd::snd_cursor, 0.65, up ? 1.1 : 1.0);
    }
    if (jump) {
        const Value row = Sel(self, 0);
        if (Less(row, 2)) {
            self[v_MENU_LABEL] = row + Value(1);
            self[v_content_alpha] = 0;
            f_event_user(self, 0);
            Sfx(self, snd::snd_confirm, 0.75);
        } else if (Less(row, kExitRow)) {
            Sfx(self, snd::snd_menu_back, 0.75, 0.9); // a title without a page
        } else {
            Close(self);
        }
        f_event_user(self, 2);
    }
    if (cancel) {
        Close(self);
        f_event_user(self, 2);
        Sfx(self, snd::snd_menu_back, 0.75);
    }
}

void To_Index(Self self)
{
    self[v_MENU_LABEL] = kIndex;
    Elem_Set(self, v_MENU_BAR_X, 1, kBarIndex);
    Sfx(self, snd::snd_menu_back, 0.75);
    f_event_user(self, 2);
}

// The overwrite prompt: Yes saves through the save point's book and closes;
// No saves nothing and goes back to the index, as cancel does.
void Save_Page(Self self)
{
    if (Less(self[v_content_alpha].Get(), 0.25))
        return;
    Elem_Set(self, v_MENU_BAR_X, 1, kBarSave);
    const bool left = Pressed(self, kLeft), right = Pressed(self, kRight), jump = Pressed(self, kJump),
               cancel = Pressed(self, kCancel);
    if (left || right) {
        Sel_Set(self, 1, script::wrap(self, self, Sel(self, 1) + Value(left ? -1 : 1), 1));
        Sfx(self, snd::snd_cursor, 0.65, left ? 1.1 : 1.0);
    }
    if (jump && Equal(Sel(self, 1), 0)) {
        script::event_user_exec(self, self, obj::o_sp_book, 0);
        self[v_MENU_STATE] = Value(kClosing);
        Sfx(self, snd::snd_confirm, 0.75);
        f_event_user(self, 2);
        script::cutscene_set_borders(self, self, 14);
        return;
    }
    if (cancel || jump)
        To_Index(self);
}

void Skills_Page(Self self)
{
    Elem_Set(self, v_MENU_BAR_X, 1, kBarSkills);
    const bool up = Pressed(self, kUp), down = Pressed(self, kDown), left = Pressed(self, kLeft),
               right = Pressed(self, kRight), jump = Pressed(self, kJump), cancel = Pressed(self, kCancel);
    if (left || right || up || down) {
        const Value p = Sel(self, 1);
        Value s = p;
        if (left || right)
            s = s + Value(left ? -1 : 1);
        if (up && GreaterEq(p, 5))
            s = s - Value(5);
        else if (down && Less(p, 15))
            s = s + Value(5);
        Sel_Set(self, 1, f_clamp(self, s, 0, kSkillsShown - 1));
        if (!Equal(Sel(self, 1), p)) {
            f_event_user(self, 0);
            Sfx(self, snd::snd_cursor, 0.65, left || up ? 1.1 : 1.0);
        }
    }
    if (jump) {
        script::skills_set_active(self, self, Sel(self, 1));
        Sfx(self, snd::snd_confirm, 0.75);
        f_event_user(self, 2);
    }
    if (cancel) {
        Sel_Set(self, 1, 0);
        Preview_Destroy(self);
        To_Index(self);
    }
}

// The page bar slides to its target; the page shows once it has arrived.
void Bar_Step(Self self)
{
    const Value x = Elem(self, v_MENU_BAR_X, 0), xTo = Elem(self, v_MENU_BAR_X, 1);
    if (script::near(self, self, x, xTo, 1).Bool()) {
        const Value alpha = Greater(self[v_MENU_LABEL].Get(), 0) ? self[v_content_alpha].Get() + Value(0.05) : Value(0);
        self[v_content_alpha] = f_clamp(self, alpha, 0, 1);
    } else {
        Elem_Set(self, v_MENU_BAR_X, 0, f_lerp(self, x, xTo, 0.125));
        self[v_content_alpha] = 0;
    }
    const Value size = Elem(self, v_MENU_BAR_SIZE, 0), sizeTo = Elem(self, v_MENU_BAR_SIZE, 1);
    if (!script::near(self, self, size, sizeTo, 0.05).Bool())
        Elem_Set(self, v_MENU_BAR_SIZE, 0, f_lerp(self, size, sizeTo, 0.075));
}

// --- painting --------------------------------------------------------------------------------------------

void Save_Content(Self self)
{
    const Value keys = self[v_MENU_SAVE_KEYS].Get(), values = self[v_MENU_SAVE_VALUES].Get();
    const Value other = self[v_MENU_SAVE_OTHER].Get(), shadow = Elem(self, v_bg_colour, 1);
    const Value act = global[v_ACT].Get();
    f_draw_set_font(self, Font(self, 1));
    f_draw_set_colour(self, kWhite);
    f_draw_set_halign(self, 0);
    script::draw_text_fixed(self, self, 112, 44, other.At(3) + Value(" ") + f_string(self, act));
    f_draw_set_halign(self, 2);
    script::draw_text_fixed(self, self, 360, 44, values.At(0));
    f_draw_set_font(self, Font(self, 0));
    f_draw_set_halign(self, 0);
    Shadow_Text(self, 112, 57, script::common_get(self, self, f_string(self, "UI_LABEL_ACT_NAME_{0}", act)), kPale,
                shadow);
    f_draw_set_halign(self, 2);
    Shadow_Text(self, 360, 57, keys.At(1) + Value(".") + values.At(1), kPale, shadow);
    f_draw_set_halign(self, 0);
    for (int32_t i = 2; i < keys.Length(); ++i)
        Shadow_Text(self, 120, 80 + 16 * (i - 2), keys.At(i), kWhite, shadow);
    f_draw_set_halign(self, 2);
    for (int32_t i = 2; i < values.Length(); ++i)
        Shadow_Text(self, 352, 80 + 16 * (i - 2), values.At(i), kPale, shadow);
    f_draw_set_colour(self, kPale);
    f_draw_set_halign(self, 1);
    script::draw_text_fixed(self, self, 236, 172, Value("- ") + other.At(0) + Value(" -"));
}

// The selected skill's name, cost and description; a skill not owned shows
// none of its record's texts.
void Skill_Content(Self self)
{
    const Value s = Sel(self, 1);
    Value name = "- Undiscovered -", desc = "", cost = 0;
    if (Owned(s)) {
        const Value record = script::skills_get_data(self, self, s);
        name = game::Language_Text(self, record.Get(v_NAME));
        desc = game::Language_Text(self, record.Get(v_DESC));
        cost = record.Get(v_COST);
    }
    Align(self, 1, 0);
    f_draw_set_font(self, Font(self, 0));
    Shadow_Text(self, 316, 100, Value("* ") + name + Value(" *"), kOrange, kDarkRed);
    f_draw_set_halign(self, 0);
    Shadow_Text(self, 268, 120, f_string_upper(self, Elem(self, v_MENU_SAVE_OTHER, 5)) + Value(":"), kWhite,
                kDarkGreen);
    f_draw_set_halign(self, 2);
    Shadow_Text(self, 364, 120, cost, kWhite, kDarkGreen);
    f_draw_set_halign(self, 1);
    f_draw_set_colour(self, kPale);
    f_draw_text_ext(self, 316, 132, desc, 10, 100);
}

void Paint_Content(Self self)
{
    f_surface_set_target(self, Surface_Ready(self, v_surf_content));
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
    if (Is(self, v_MENU_LABEL, kSave))
        Save_Content(self);
    else if (Is(self, v_MENU_LABEL, kSkills))
        Skill_Content(self);
    f_surface_reset_target(self);
}

// --- Draw GUI's parts ------------------------------------------------------------------------------------

void Background(Self self)
{
    game::Menu_Backdrop(self);
    const Value yoff = self[v_bg_pattern_yoff].Get();
    f_draw_set_alpha(self, self[v_bg_alpha].Get() / Value(kOpenAlpha) * Value(kPatternAlpha));
    f_draw_sprite_tiled(self, spr::s_menu_pattern, 1, yoff / Value(2), yoff);
}

void Index_List(Self self)
{
    f_draw_set_font(self, Font(self, 0));
    Align(self, 0, 0);
    f_draw_set_alpha(self, self[v_bg_alpha].Get() / Value(kOpenAlpha));
    const Value rows = self[v_MENU_TEXT_INDEX].Get();
    for (int32_t i = 0; i < rows.Length(); ++i) {
        // Titles without a page look the same, highlighted or not.
        const bool inert = i > 1 && i < kExitRow, lit = !inert && Equal(Sel(self, 0), i);
        const Value colour = lit ? Value(kWhite) : Value(kDim);
        const Value shadow = inert ? Value(kInertShadow) : lit ? Value(kSelShadow) : Elem(self, v_bg_colour, 1);
        Shadow_Text(self, 24, 64 + 16 * i, rows.At(i), colour, shadow);
    }
}

// A surface the display lost is painted again before it is shown.
void Content_Surface(Self self)
{
    f_draw_set_alpha(self, self[v_content_alpha].Get());
    if (!f_surface_exists(self, self[v_surf_content].Get()).Bool()) {
        Paint_Content(self);
        f_draw_set_alpha(self, self[v_content_alpha].Get());
    }
    f_draw_surface(self, self[v_surf_content].Get(), 0, 0);
}

void Save_Options(Self self)
{
    f_draw_set_halign(self, 1);
    for (int32_t i = 0; i < 2; ++i) {
        f_draw_set_colour(self, Equal(Sel(self, 1), i) ? kOption : kDim);
        script::draw_text_fixed(self, self, 236 + (i == 0 ? -12 : 12), 184, Elem(self, v_MENU_SAVE_OTHER, 1 + i));
    }
}

// The grid shows the skills the array holds, at most twenty.
void Skill_Grid(Self self)
{
    const Value alpha = self[v_content_alpha].Get();
    const int32_t cells = std::min(kGridCells, global[v_Skill].Get().Length());
    for (int32_t i = 0; i < cells; ++i) {
        const int32_t c = i % 5, r = i / 5;
        const bool owned = Owned(i), selected = Equal(Sel(self, 1), i);
        const int32_t sprite = owned ? spr::s_skill_cell : spr::s_skill_cell_locked;
        const Value tint = owned ? Value(kWhite) : Elem(self, v_bg_colour, 1);
        const double scale = (selected ? 0.5 : 0.375) + (r == 0 ? 0.125 : 0);
        f_draw_sprite_ext(self, sprite, r, 32 + 48 * c, 72 + 36 * r, scale, scale, 0, tint, alpha);
        if (selected)
            f_draw_sprite_ext(self, sprite, r, 32 + 48 * c, 72 + 36 * r, scale, scale, 0, kCellMark,
                              alpha * Value(0.75));
    }
}

void Preview_Panel(Self self)
{
    const double x = kPreviewX, y = kPreviewY;
    if (Owned(Sel(self, 1))) {
        // A preview surface the display lost comes back empty; the layer fills it at the next Draw.
        f_draw_surface_part(self, Surface_Ready(self, v_surf_seq), x, y, kPreviewW + 1, kPreviewH, x, y);
    } else {
        f_gpu_set_blendmode(self, 1);
        f_draw_set_colour(self, Elem(self, v_bg_colour, 0));
        f_draw_rectangle(self, x, y, x + kPreviewW, y + kPreviewH, false);
        f_gpu_set_blendmode(self, 0);
    }
    f_draw_set_colour(self, kPale);
    script::draw_rectangle_width(self, self, x, y, x + kPreviewW, y + kPreviewH, 1);
}

} // namespace

GAME_EVENT(o_sp_menu, Create_0)
{
    self[v_depth] = -1000;
    self[v_MENU_LABEL] = kIndex;
    self[v_MENU_STATE] = Value(kAppearing);
    self[v_MENU_TITLES] = Keys(self, {"UI_TITLE_SP_BOOK", "UI_TITLE_SP_SAVE", "UI_TITLE_SP_SKILLS",
                                      "UI_TITLE_SP_PARTNERS", "UI_TITLE_SP_ELOG", "UI_TITLE_SP_NPC"});
    Value rows = Value::NewArray();
    for (int32_t i = 0; i < kRows - 1; ++i)
        rows[i] = Elem(self, v_MENU_TITLES, i + 1);
    rows[kExitRow] = script::common_get(self, other, "UI_LABEL_EXIT");
    self[v_MENU_TEXT_INDEX] = rows;
    self[v_MENU_SAVE_KEYS] = Keys(self, {"UI_LABEL_NAME", "UI_STATS_LVL_SHRT", "UI_LABEL_AREA", "UI_LABEL_SOULS",
                                         "UI_LABEL_KILLS", "UI_LABEL_DISCOVERED_0", "UI_LABEL_TIME_PLAYED"});
    self[v_MENU_SAVE_VALUES] = Save_Values(self);
    self[v_MENU_SAVE_OTHER] = Keys(self, {"UI_LABEL_OVERWRITE", "UI_YES", "UI_NO", "UI_LABEL_ACT", "UI_LABEL_CHAPTER",
                                          "UI_LABEL_SOULS", "UI_LABEL_UNDISCOVERED"});
    self[v_MENU_BAR_X] = game::Arr({kBarIndex, kBarIndex});
    self[v_MENU_BAR_SIZE] = game::Arr({0, kBarSize});
    self[v_MENU_SELECTOR_POSITION] = game::Arr({0, 0});
    self[v_bg_alpha] = 0;
    self[v_bg_colour] = game::Arr({script::GUI_get_bg_colour(self, other), script::GUI_get_bg_colour(self, other, 0.5)});
    self[v_bg_pattern_yoff] = 0;
    self[v_content_alpha] = 0;
    self[v_vw_w] = script::camera_get_width(self, other);
    self[v_vw_h] = script::camera_get_height(self, other);
    for (const Var* s : {&v_surf_content, &v_surf_seq, &v_surf_fg})
        self[*s] = f_surface_create(self, self[v_vw_w].Get(), self[v_vw_h].Get());
    f_event_user(self, 2);
    script::audio_set_volume(self, other, script::song_get_current_channel(self, other), 0.33, 250);
    script::HUD_set_visible(self, other, false);
}

GAME_EVENT(o_sp_menu, Step_0)
{
    self[v_bg_pattern_yoff] += 0.1;
    const Value state = self[v_MENU_STATE].Get();
    if (Equal(state, kOpen)) {
        if (Is(self, v_MENU_LABEL, kIndex))
            Index_Page(self);
        else if (Is(self, v_MENU_LABEL, kSave))
            Save_Page(self);
        else if (Is(self, v_MENU_LABEL, kSkills))
            Skills_Page(self);
    } else if (Equal(state, kClosing)) {
        self[v_bg_alpha] -= 0.05;
        self[v_content_alpha] -= 0.1;
        Elem_Set(self, v_MENU_BAR_SIZE, 1, 0);
        if (LessEq(self[v_bg_alpha].Get(), 0)) {
            script::audio_set_volume(self, other, script::song_get_current_channel(self, other), 1, 750);
            script::del(self, other);
            return;
        }
    } else {
        self[v_bg_alpha] += 0.025;
        if (GreaterEq(self[v_bg_alpha].Get(), kOpenAlpha))
            self[v_MENU_STATE] = Value(kOpen);
    }
    Bar_Step(self);
}

GAME_EVENT(o_sp_menu, Other_10)
{
    Paint_Content(self);
    if (Is(self, v_MENU_LABEL, kSkills))
        f_event_user(self, 1);
}

// The preview: a layer of its own, just above the book, whose drawing goes
// into surf_seq; it holds the skill's sequence when the game data has one.
GAME_EVENT(o_sp_menu, Other_11)
{
    Preview_Destroy(self);
    const Value s = Sel(self, 1);
    if (!Owned(s))
        return;
    const Value layer = f_layer_create(self, self[v_depth].Get() - Value(10), kPreviewLayer);
    f_layer_script_begin(self, layer, f_asset_get_index(self, "layer_to_surface_start"));
    f_layer_script_end(self, layer, f_asset_get_index(self, "layer_to_surface_end"));
    const Value sequence = f_asset_get_index(self, Value(kPreviewPrefix) + f_string(self, s));
    if (!Equal(sequence, -1))
        f_layer_sequence_create(self, layer, kPreviewX, kPreviewY, sequence);
}

// The title strip: the open page's title over the book's frame.
GAME_EVENT(o_sp_menu, Other_12)
{
    f_surface_set_target(self, Surface_Ready(self, v_surf_fg));
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
    f_draw_set_font(self, Font(self, 1));
    Align(self, 1, 0);
    Shadow_Text(self, self[v_vw_w].Real() / 2, 16, Elem(self, v_MENU_TITLES, self[v_MENU_LABEL].Int()), kOrange,
                kDarkRed);
    script::draw_menu_borders(self, other);
    f_surface_reset_target(self);
}

GAME_EVENT(o_sp_menu, Draw_64)
{
    Background(self);
    f_draw_set_alpha(self, self[v_bg_alpha].Get() / Value(kOpenAlpha));
    if (LessEq(self[v_MENU_LABEL].Get(), kSave)) {
        Index_List(self);
        if (Is(self, v_MENU_LABEL, kSave)) {
            Content_Surface(self);
            Save_Options(self);
        }
    } else if (Is(self, v_MENU_LABEL, kSkills)) {
        Content_Surface(self);
        Skill_Grid(self);
        Preview_Panel(self);
    }
    if (!f_surface_exists(self, self[v_surf_fg].Get()).Bool())
        f_event_user(self, 2);
    f_draw_set_alpha(self, f_clamp(self, Value(2) * self[v_bg_alpha].Get(), 0, 1));
    f_draw_surface(self, self[v_surf_fg].Get(), 0, 0);
    const Value size = Elem(self, v_MENU_BAR_SIZE, 0), x = Elem(self, v_MENU_BAR_X, 0);
    if (Greater(size, 0)) {
        f_draw_set_colour(self, kPale);
        f_draw_line_width(self, x, Value(120) - size - Value(1), x, Value(120) + size, 1);
    }
}

// Saving leaves the page on the save page: the save sequence gives the
// player back, the HUD stays hidden until then.
GAME_EVENT(o_sp_menu, CleanUp_0)
{
    for (const Var* s : {&v_surf_content, &v_surf_seq, &v_surf_fg})
        Surface_Free(self, *s);
    if (!Is(self, v_MENU_LABEL, kSave)) {
        script::player_set_can_move(self, other, true);
        script::HUD_set_visible(self, other, true);
    } else {
        script::HUD_set_visible(self, other, false);
    }
}

} // namespace o_sp_menu
