// _OTHER_FUNCTIONS: the small helpers the whole game calls (random numbers,
// ranges, list filling, a pause, a layer's tilemap), the common strings by
// key and language, and the drawing routines of the HUD and menus: guarded,
// shadowed and information texts, key glyphs, screen fills and frames.
#include "state.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace kit;

namespace {

const char* const kMissingKey = "KEY_VALUE_UNEXISTENT_PLEASE_CONTACT_DEVS";

constexpr int32_t kWhite = 16777215;
constexpr int32_t kShadow = 1967879;      // red 7, green 7, blue 30
constexpr int32_t kLabelColour = 16761538; // red 194, green 194, blue 255
constexpr int32_t kKeyGlyph = 0xC350;      // the character the text renderer draws as a key glyph
constexpr int32_t kElementTilemap = 5;

// --- key glyphs --------------------------------------------------------------------------------------

struct Cell {
    int32_t left, top;
};
struct KeyCells {
    int32_t action;
    Cell mini, large;
};
// Looked up in order; an action not listed takes the (0, 0) cells.
const KeyCells kKeyCells[] = {
    {8, {8, 0}, {16, 0}},    {17, {8, 0}, {16, 0}},   {5, {16, 0}, {32, 0}},   {7, {24, 0}, {48, 0}},
    {11, {0, 9}, {0, 0}},    {13, {0, 9}, {0, 16}},   {12, {8, 9}, {0, 0}},    {9, {16, 9}, {32, 16}},
    {10, {24, 9}, {48, 16}}, {0, {0, 18}, {0, 48}},   {15, {8, 18}, {32, 48}}, {14, {16, 18}, {48, 48}},
    {3, {0, 27}, {0, 32}},   {4, {8, 27}, {32, 32}},  {2, {16, 27}, {16, 32}}, {1, {24, 27}, {48, 32}},
};
const KeyCells kOtherKey = {-1, {0, 0}, {0, 0}};

const KeyCells& CellsOf(const Value& action)
{
    for (const KeyCells& k : kKeyCells)
        if (Equal(action, k.action))
            return k;
    return kOtherKey;
}

// The characters the arrow keys' codes give, and their glyphs on the keyboard sheet.
struct Arrow {
    const char* character;
    Cell cell;
};
const Arrow kArrows[] = {{"&", {0, 27}}, {"(", {8, 27}}, {"'", {16, 27}}, {"%", {24, 27}}};

// The drawing state a routine changes and gives back.
struct DrawState {
    Value halign, valign, alpha, colour, font;
    explicit DrawState(Self self)
        : halign(f_draw_get_halign(self)), valign(f_draw_get_valign(self)), alpha(f_draw_get_alpha(self)),
          colour(f_draw_get_colour(self)), font(f_draw_get_font(self))
    {
    }
};

// Both bounds in order, whichever comes first.
template <class Draw>
Value Between(const Value& a, const Value& b, Draw draw)
{
    return Greater(b, a) ? draw(a, b) : draw(b, a);
}

} // namespace

GAME_SCRIPT(rand)
{
    const Value b = Or(args[1], 0);
    return Between(args[0], b, [&](const Value& lo, const Value& hi) { return f_random_range(self, lo, hi); });
}

GAME_SCRIPT(irand)
{
    const Value a = f_round(self, args[0]), b = f_round(self, Or(args[1], 0));
    return Between(a, b, [&](const Value& lo, const Value& hi) { return f_irandom_range(self, lo, hi); });
}

GAME_SCRIPT(common_get)
{
    const Value key = args[0];
    const Value prefix = Or(args[1], script::language_get_prefix(self, other));
    const Value language = f_ds_map_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_common_strings), prefix);
    if (!f_ds_map_exists(self, language, key).Bool())
        return kMissingKey;
    const Value text = f_ds_map_find_value(self, language, key);
    if (f_string_pos(self, "UI_STATS_", key).Int() > 0)
        return text;
    return script::textbox_get_message_with_stats_icons(self, other, text);
}

GAME_SCRIPT(common_get_array)
{
    const Value keys = args[0];
    const Value prefix = Or(args[1], script::language_get_prefix(self, other));
    const int32_t n = f_array_length(self, keys).Int();
    Value out = f_array_create(self, n);
    for (int32_t i = 0; i < n; ++i)
        out[i] = script::common_get(self, other, keys.At(i), prefix);
    return out;
}

GAME_SCRIPT(ds_list_fill)
{
    const Value list = f_ds_list_create(self);
    for (Value i = 0; Less(i, args[0]); i = i + Value(1))
        f_ds_list_set(self, list, i, args[1]);
    return list;
}

// The frame waits (an enemy's hit-stop) without spinning: the thread sleeps.
GAME_SCRIPT(sleep)
{
    const double ms = args[0].Real();
    if (std::isfinite(ms) && ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    return Value();
}

// The first pair whose rate is at least 1, else the last pair.
GAME_SCRIPT(choose_rate)
{
    Value chosen;
    for (int32_t i = 0; i < args.Count(); ++i) {
        chosen = args[i].At(0);
        if (LessEq(1, args[i].At(1)))
            break;
    }
    return chosen;
}

// A text and a number cannot be compared: not between.
GAME_SCRIPT(is_between)
{
    const Value value = args[0], low = args[1], high = args[2];
    if (value.IsString() != low.IsString() || !GreaterEq(value, low))
        return false;
    return value.IsString() == high.IsString() && LessEq(value, high);
}

GAME_SCRIPT(in_room_view)
{
    const Value x = f_variable_instance_get(self, args[0], "x");
    const Value y = f_variable_instance_get(self, args[0], "y");
    return GreaterEq(x, 0) && LessEq(x, global[v_room_width].Get()) && GreaterEq(y, 0) &&
           LessEq(y, global[v_room_height].Get());
}

GAME_SCRIPT(layer_tilemap_get_id_fixed)
{
    const Value elements = f_layer_get_all_elements(self, args[0]);
    for (int32_t i = 0; i < elements.Length(); ++i)
        if (Equal(f_layer_get_element_type(self, elements.At(i)), kElementTilemap))
            return elements.At(i);
    return -1;
}

// --- texts ---------------------------------------------------------------------------------------

// A text that cannot be drawn costs this call's drawing and deactivates the
// calling instance, with an error line; nothing is raised.
GAME_SCRIPT(draw_text_fixed)
{
    const Value x = args[0], y = args[1], text = args[2];
    const Value xscale = Or(args[3], 1), yscale = Or(args[4], 1), angle = Or(args[5], 0);
    try {
        f_draw_text_transformed(self, x, y, text, xscale, yscale, angle);
    } catch (const TBOVLException& e) {
        const Value thrown = Value::Adopt(e.value);
        game::Log_Line(code::ovl_Script_log_error, self,
                       {"TRYING TO DRAW A TEXT THAT DOESN'T EXIST: \n", f_json_stringify(self, thrown)});
        f_instance_deactivate_object(self, self[v_id].Get());
    }
    return Value();
}

// Shadow passes at vertical offsets 0 to the size, then the text; the
// drawing colour is left at the text's.
GAME_SCRIPT(draw_text_shadow)
{
    const Value x = args[0], y = args[1], text = args[2];
    const Value colour = Or(args[3], kWhite), size = Or(args[4], 1), shadow = Or(args[5], kShadow);
    const Value xscale = Or(args[6], 1), yscale = Or(args[7], 1), angle = Or(args[8], 0);
    f_draw_set_colour(self, shadow);
    for (Value i = 0; LessEq(i, size); i = i + Value(1))
        script::draw_text_fixed(self, other, x, y + i, text, xscale, yscale, angle);
    f_draw_set_colour(self, colour);
    script::draw_text_fixed(self, other, x, y, text, xscale, yscale, angle);
    return Value();
}

// "%key%" marks become key glyphs (keys[n] for the n-th); the text is
// wrapped at the renderer's width and drawn with its shadow, a pixel lower.
GAME_SCRIPT(draw_text_info)
{
    const Value spacing = args.Count() > 4 ? args[4] : Value(true);
    Value text = f_string_replace_all(self, args[2], "%key%", Value(" ") + f_chr(self, kKeyGlyph) + Value(" "));
    text = script::textbox_fix_message(self, other, text, Value());
    const Value widths = script::textbox_get_lines_width(self, other, text);
    script::textbox_draw_colored_text(self, other, args[0], args[1] + Value(1), text, widths, true, args[3], spacing,
                                      Value());
    return Value();
}

// --- key glyphs --------------------------------------------------------------------------------------

// The action's small glyph for the device in use, centred on (x, y); on the
// keyboard sheet the bound key's character is printed on the key cap
// (never for the directions and start, and an arrow key shows its arrow).
GAME_SCRIPT(draw_key_mini)
{
    const Value action = args[0], frame = args[1], x = args[2], y = args[3];
    const Value w = Or(args[4], 8), h = Or(args[5], 9);
    const Value inputs = f_instance_find(self, obj::o_Controller_inputs, 0);
    const Self controller(inputs.Target());
    const Value sheet = controller[v_CURRENT_KEYMAP_SPRITE].Get().At(controller[v_CURRENT_KEYMAP_IS_GAMEPAD].Int());
    Cell cell = CellsOf(action).mini;
    auto glyph = [&] {
        f_draw_sprite_part(self, sheet, frame, cell.left, cell.top, w, h, x - Value(4), y - Value(4));
    };
    if (!Equal(sheet, spr::s_keys_keyboard) || Equal(action, 0)) {
        glyph();
        return Value();
    }
    const Value keymap = controller[v_CURRENT_KEYMAP].Get().At(0);
    const Value ch =
        f_chr(self, f_variable_struct_get(self, keymap, script::keymap_key_to_string(self, other, action)));
    for (const Arrow& arrow : kArrows)
        if (Equal(ch, arrow.character)) {
            cell = arrow.cell;
            glyph();
            return Value();
        }
    glyph();
    if (!Greater(action, 4) || Equal(action, 14))
        return Value();
    const DrawState saved(self);
    f_draw_set_font(self, script::font_get(self, other, 0));
    f_draw_set_colour(self, kWhite);
    script::draw_set_align(self, other, 1, 1);
    f_draw_set_alpha(self, 1);
    script::draw_text_fixed(self, other, x, y, ch);
    script::draw_set_align(self, other, saved.halign, saved.valign);
    f_draw_set_alpha(self, saved.alpha);
    f_draw_set_colour(self, saved.colour);
    f_draw_set_font(self, saved.font);
    return Value();
}

// The glyph, then the label after it; the alpha stays the caller's.
GAME_SCRIPT(draw_key_label)
{
    const Value x = args[0], y = args[1], action = args[2], label = Or(args[3], "");
    const DrawState saved(self);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_set_align(self, other, 0, 1);
    f_draw_set_colour(self, kLabelColour);
    script::draw_key_mini(self, other, action, 0, x, y);
    script::draw_text_fixed(self, other, x + Value(6), y, label);
    f_draw_set_font(self, saved.font);
    script::draw_set_align(self, other, saved.halign, saved.valign);
    f_draw_set_colour(self, saved.colour);
    return Value();
}

// The action's large glyph, centred on (x, y); action -1 or frame -1 draws nothing.
GAME_SCRIPT(draw_key)
{
    const Value action = args[0], frame = args[1], x = args[2], y = args[3];
    const Value w = Or(args[4], 16), h = Or(args[5], 16);
    if (Equal(action, -1) || Equal(frame, -1))
        return Value();
    const Cell cell = CellsOf(action).large;
    f_draw_sprite_part(self, spr::s_keys_large, frame, cell.left, cell.top, w, h, x - Value(8), y - Value(8));
    return Value();
}

// --- fills and frames ----------------------------------------------------------------------------------

// The 384 x 216 GUI base area in one colour, whatever the GUI size.
GAME_SCRIPT(draw_screen_fill)
{
    const Value alpha = Or(args[1], f_draw_get_alpha(self));
    f_draw_sprite_stretched_ext(self, spr::s_pixel, 0, 0, 0, 384, 216, args[0], alpha);
    return Value();
}

// The menu frame inset by 6 pixels on every side of the camera area.
GAME_SCRIPT(draw_menu_borders)
{
    f_draw_sprite_stretched(self, spr::s_menu_frame, 0, 6, 6, script::camera_get_width(self, other) - Value(12),
                            script::camera_get_height(self, other) - Value(12));
    return Value();
}

GAME_GLOBAL_SCRIPT(_OTHER_FUNCTIONS) {}
