// __ZiDevorav__: the developer console, one instance over the game. Create
// copies the selected skin into its variables and writes the banner; Step
// opens it with its toggle key (F1) and, while open, keeps the typed line in
// step with the runner's typed text, edits at the cursor, pastes and copies,
// recalls earlier lines, completes command names and submits; user event 0
// renders the log into its surface; Draw GUI End draws the frame-rate text,
// the dimmed screen, the blurred backdrop, the window with the log and the
// input bar, and the completion box. The log is saved when the game ends.
#include "console.h"
#include "state.h"

#include <string>

namespace __ZiDevorav__ {

using namespace kit;
using namespace console;

namespace {

// Key codes of the runner's keyboard functions.
enum Key : int32_t {
    kAnyKey = 1, kBackspace = 8, kTab = 9, kEnter = 13, kControl = 17, kLeft = 37, kUp = 38, kRight = 39,
    kDown = 40, kDelete = 46, kC = 67, kV = 86, kF1 = 112,
};

constexpr const char* kInsertable = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ ";
constexpr double kStampWidth = 80; // the time-stamp column of the log
constexpr int32_t kFpsSamples = 20;

Value Colour(Self self, const char* key) { return script::__ziDevorav_dep_hex_to_dec(self, self, SkinValue(self, key)); }

Value KeyboardString() { return global[v_keyboard_string].Get(); }

bool Pressed(Self self, const Value& key) { return f_keyboard_check_pressed(self, key).Bool(); }

double Number(bool b) { return b ? 1 : 0; }

// Skin keys copied into variables as they stand, and those turned into colours.
struct SkinCopy {
    const Var* variable;
    const char* key;
};
const SkinCopy kLook[] = {
    {&v_console_bg_alpha, "bg_alpha"},
    {&v_console_text_font_xoff, "text_font_xoff"},
    {&v_console_text_font_yoff, "text_font_yoff"},
    {&v_console_text_alpha, "text_alpha"},
    {&v_console_text_blink_rate, "text_blink_rate"},
    {&v_console_text_blink_char, "text_blink_char"},
    {&v_console_text_start_char, "text_start_char"},
    {&v_console_bar_height, "bar_height"},
    {&v_console_log_xpad, "bar_xpad"},
    {&v_console_log_ypad, "bar_ypad"},
    {&v_console_nav_scroll_speed, "nav_scroll_speed"},
    {&v_console_blur_flag, "blur_flag"},
    {&v_console_blur_amount, "blur_amount"},
    {&v_console_screenfill_flag, "screenfill_flag"},
    {&v_console_screenfill_alpha, "screenfill_alpha"},
    {&v_console_suggestions_flag, "suggestions_flag"},
    {&v_console_typeahead_flag, "typeahead_flag"},
    {&v_console_typeahead_elements_max, "typeahead_max_elements"},
};
const SkinCopy kColours[] = {
    {&v_console_bg_color, "bg_color"},
    {&v_console_text_actual_color, "text_color_common"},
    {&v_console_bar_color, "bar_color"},
    {&v_console_bar_color_highlight, "bar_color_highlight"},
    {&v_console_screenfill_color, "screenfill_color"},
};

// The variables every console starts from.
struct Start {
    const Var* variable;
    Value value;
};

// --- input ----------------------------------------------------------------------------------------

struct Keys {
    bool up, down, left, right, backspace = false, del = false;
};

void Submit(Self self)
{
    if (!Equal(self[v_console_text_actual].Get(), ""))
        script::console_check_command(self, self, self[v_console_text_actual].Get());
    if (Greater(self[v_console_log_total_h].Get(), 0)) {
        self[v_console_surf_yoffset] = self[v_console_log_total_h].Get();
        f_event_user(self, 0);
    }
    self[v_console_nav_hor] = 0;
}

void Complete(Self self)
{
    const bool s = self[v_console_suggestions_flag].Bool() && !Equal(self[v_console_suggestion_text].Get(), "");
    const bool t = self[v_console_typeahead_flag].Bool() && Greater(self[v_console_typeahead_selected].Get(), -1);
    if (!s && !t)
        return;
    const Value added = s ? self[v_console_suggestion_text].Get()
                          : self[v_console_typeahead_elements].Get().At(self[v_console_typeahead_selected].Int());
    global[v_keyboard_string] = KeyboardString() + added;
    self[v_console_typeahead_selected] = -1;
    self[v_console_suggestion_text] = "";
}

// A letter, digit, underscore or blank typed away from the end goes in at the cursor.
void Insert(Self self)
{
    const Value nav = self[v_console_nav_hor].Get(), c = global[v_keyboard_lastchar].Get();
    if (Equal(nav, 0) || !Greater(f_string_pos(self, c, kInsertable), 0))
        return;
    const Value line = self[v_console_text_actual].Get();
    global[v_keyboard_string] = f_string_insert(self, c, line, f_string_length(self, line) + nav + Value(1));
    global[v_keyboard_lastchar] = "";
}

// What the last key pressed does this step.
void LastKey(Self self, Keys& keys)
{
    enum Case { kSubmit, kComplete, kClose, kErase, kNothing, kInsert };
    const std::pair<Value, Case> table[] = {
        {kEnter, kSubmit},   {kTab, kComplete},
        {kF1, kClose},       {kBackspace, kErase},
        {kDelete, kErase},   {self[v_console_key_nav_up].Get(), kNothing},
        {self[v_console_key_nav_down].Get(), kNothing},
        {self[v_console_key_nav_left].Get(), kNothing},
        {self[v_console_key_nav_right].Get(), kNothing},
    };
    const Value last = global[v_keyboard_lastkey].Get();
    Case chosen = kInsert;
    for (const auto& [key, action] : table)
        if (Equal(last, key)) {
            chosen = action;
            break;
        }
    switch (chosen) {
    case kSubmit: Submit(self); break;
    case kComplete: Complete(self); break;
    case kClose: script::console_set_invisible(self, self); break;
    case kErase:
        keys.backspace = Pressed(self, kBackspace);
        keys.del = Pressed(self, kDelete);
        if (!Equal(self[v_console_nav_hor].Get(), 0))
            global[v_keyboard_string] = self[v_console_text_actual].Get();
        break;
    case kNothing: break;
    case kInsert: Insert(self); break;
    }
}

// Ctrl+V pastes the clipboard's first line, Ctrl+C copies the line,
// Ctrl+Backspace erases the last word (up to a blank or full stop).
void Shortcuts(Self self, const Keys& keys)
{
    if (f_clipboard_has_text(self).Bool() && Pressed(self, kV)) {
        Value buffer = KeyboardString() + f_clipboard_get_text(self);
        const Value p = f_string_pos(self, "\n", buffer);
        if (Greater(p, 0)) {
            // The line ends before the line feed, and before a carriage return that precedes it.
            Value end = p - Value(1);
            if (Greater(end, 0) && Equal(f_string_char_at(self, buffer, end), "\r"))
                end = end - Value(1);
            buffer = f_string_replace_all(self, f_string_copy(self, buffer, 1, end), "\t", "");
        }
        global[v_keyboard_string] = buffer;
    }
    if (Pressed(self, kC))
        f_clipboard_set_text(self, KeyboardString());
    if (keys.backspace) {
        Value buffer = KeyboardString();
        for (int32_t i = f_string_length(self, buffer).Int(); i >= 1; --i) {
            const Value c = f_string_char_at(self, buffer, i);
            buffer = f_string_delete(self, buffer, i, 1);
            if (Equal(c, " ") || Equal(c, "."))
                break;
        }
        global[v_keyboard_string] = buffer;
    }
}

void Completion(Self self)
{
    const Value line = self[v_console_text_actual].Get();
    const bool suggestions = self[v_console_suggestions_flag].Bool();
    if (suggestions && Less(self[v_console_typeahead_selected].Get(), 0))
        self[v_console_suggestion_text] =
            Equal(line, "") ? Value("") : script::console_get_suggestion(self, self, line);
    if (!self[v_console_typeahead_flag].Bool())
        return;
    Value elements = Equal(line, "") ? Value::NewArray() : script::console_get_typeahead(self, self, line);
    f_array_resize(self, elements, self[v_console_typeahead_elements_max].Get());
    elements = f_array_filter(self, elements,
                              f_asset_get_index(self, "anon_ovl_Object___ZiDevorav___Step_0_5011362_ovl_Object___ZiDevorav___Step_0"));
    self[v_console_typeahead_elements] = elements;
    const int32_t n = elements.Length();
    const bool show = (n > 1 && suggestions) || (n > 0 && !suggestions);
    self[v_console_typeahead_show] = show;
    if (!show)
        self[v_console_typeahead_selected] = -1;
}

// Steps 7 to 12: run while some key is held.
void Edit(Self self, const Keys& keys)
{
    const bool ctrl = f_keyboard_check(self, kControl).Bool();
    if (ctrl)
        Shortcuts(self, keys);
    f_draw_set_font(self, self[v_console_text_font].Get());
    const Value room = self[v_console_width].Get() - self[v_console_log_xpad].Get() - self[v_console_text_font_xoff].Get();
    if (Less(f_string_width(self, self[v_console_text_start_char].Get() + KeyboardString()), room))
        self[v_console_text_actual] = f_string_copy(self, KeyboardString(), 1, f_string_length(self, KeyboardString()));
    const Value nav = self[v_console_nav_hor].Get();
    if (!ctrl && !Equal(nav, 0) && (keys.backspace || keys.del)) {
        const Value line = self[v_console_text_actual].Get();
        const Value d = keys.del ? 1 : 0;
        self[v_console_text_actual] = f_string_delete(self, line, f_string_length(self, line) + nav + d, 1);
        self[v_console_nav_hor] = nav + d;
    }
    global[v_keyboard_string] = self[v_console_text_actual].Get();
    if (keys.left || keys.right) {
        const Value moved = self[v_console_nav_hor].Get() + Value(Number(keys.right) - Number(keys.left));
        self[v_console_nav_hor] =
            f_clamp(self, moved, Value(0) - f_string_length(self, self[v_console_text_actual].Get()), 0);
    }
    Completion(self);
}

// The wheel over the window scrolls the log by 24 pixels times the speed per notch.
void Wheel(Self self)
{
    const Value mx = f_display_mouse_get_x(self) - f_window_get_x(self);
    const Value my = f_display_mouse_get_y(self) - f_window_get_y(self);
    const Value x = self[v_console_x].Get(), y = self[v_console_y].Get();
    if (!(LessEq(x, mx) && LessEq(mx, x + self[v_console_width].Get()) && LessEq(y, my) &&
          LessEq(my, y + self[v_console_height].Get())))
        return;
    const bool up = f_mouse_wheel_up(self).Bool(), down = f_mouse_wheel_down(self).Bool();
    if (!up && !down)
        return;
    const Value total = self[v_console_log_total_h].Get();
    const Ref offset = self[v_console_surf_yoffset];
    if ((Less(offset.Get() / total, 1) && down) || (Greater(offset.Get(), 0) && up))
        offset = offset.Get() + Value((Number(down) - Number(up)) * 24) * self[v_console_nav_scroll_speed].Get();
    if (Greater(offset.Get() / total, 1))
        offset = total;
    if (Less(offset.Get() / total, 0))
        offset = 0;
    f_event_user(self, 0);
}

// Up and Down walk the completion box when it shows, else the typed lines of the log.
void Navigate(Self self, const Keys& keys)
{
    const Value log = self[v_console_text_log].Get();
    const int32_t n = f_ds_list_size(self, log).Int();
    if (n <= 0 || !(keys.up || keys.down))
        return;
    const double up = Number(keys.up), down = Number(keys.down);
    if (self[v_console_typeahead_flag].Bool() && self[v_console_typeahead_show].Bool()) {
        const Value elements = self[v_console_typeahead_elements].Get();
        const int32_t count = elements.Length();
        const Value barTop = self[v_console_y].Get() + self[v_console_height].Get() - self[v_console_bar_height].Get();
        const bool below = Greater(barTop, f_window_get_height(self) / Value(2));
        const Ref selected = self[v_console_typeahead_selected];
        if (Equal(selected.Get(), -1) && ((below && keys.down) || (!below && keys.up)))
            selected = count - 1;
        else
            selected = f_clamp(self, selected.Get() + Value(below ? up - down : down - up), -1, count - 1);
        if (Greater(selected.Get(), -1) && self[v_console_suggestions_flag].Bool()) {
            const Value line = self[v_console_text_actual].Get(), e = elements.At(selected.Int());
            const Value typed = f_string_length(self, line);
            self[v_console_suggestion_text] = f_string_copy(self, e, typed + Value(1), f_string_length(self, e) - typed);
        }
        return;
    }
    const Ref scroll = self[v_console_nav_scroll];
    for (int tries = 0;;) {
        scroll = f_clamp(self, scroll.Get() + Value(down - up), 0, n - 1);
        const Value entry = f_ds_list_find_value(self, log, scroll.Get());
        const bool typed = Equal(entry.Get(v_type), Type(LOG_COMMON));
        if (typed) {
            self[v_console_text_actual] = entry.Get(v_message);
            global[v_keyboard_string] = self[v_console_text_actual].Get();
        } else {
            ++tries;
        }
        if (Less(scroll.Get(), 0) || Greater(scroll.Get(), n - 1) || typed || tries > 128)
            break;
    }
}

// About two samples a second; the average is over the last twenty.
void SampleFps(Self self)
{
    self[v_console_fps_t] += 1;
    if (!Greater(self[v_console_fps_t].Get(), global[v_room_speed].Get() * Value(0.5)))
        return;
    Value history = self[v_console_fps_hist].Get();
    if (history.Length() >= kFpsSamples)
        f_array_delete(self, history, 0, 1);
    f_array_push(self, history, global[v_fps].Get());
    self[v_console_fps_real] = f_string(self, f_round(self, global[v_fps_real].Get()));
    self[v_console_fps] = f_string(self, f_round(self, global[v_fps].Get()));
    Value sum = 0;
    for (int32_t i = 0; i < history.Length(); ++i)
        sum = sum + history.At(i);
    self[v_console_fps_avg] = f_string(self, f_round(self, sum / Value(history.Length())));
    self[v_console_fps_t] = 0;
}

// --- drawing --------------------------------------------------------------------------------------

void Rectangle(Self self, const Value& x1, const Value& y1, const Value& x2, const Value& y2)
{
    f_draw_rectangle(self, x1, y1, x2, y2, false);
}

// The game's picture behind the window, copied at the window's scale and drawn blurred.
void Backdrop(Self self)
{
    f_draw_set_alpha(self, 1);
    const Ref surface = self[v_console_blur_surf];
    if (!f_surface_exists(self, surface.Get()).Bool())
        surface = f_surface_create(self, self[v_console_width].Get(), self[v_console_height].Get());
    f_surface_set_target(self, surface.Get());
    f_draw_clear_alpha(self, self[v_console_bg_color].Get(), 0);
    Value xscale, yscale;
    if (f_window_get_fullscreen(self).Bool()) {
        xscale = f_display_get_width(self) / self[v___original_window_w].Get();
        yscale = f_display_get_height(self) / self[v___original_window_h].Get();
    } else {
        xscale = yscale = global[v_Settings][v_VISUAL][v_screen_size].Get();
    }
    f_draw_surface_part_ext(self, global[v_application_surface].Get(), self[v_console_x].Get(),
                            self[v_console_y].Get(), self[v_console_width].Get(),
                            self[v_console_height].Get() - Value(1), 0, 0, xscale, yscale, -1, 1);
    f_surface_reset_target(self);
    script::__ziDevorav_dep_draw_surface_blur(self, self, surface.Get(), self[v_console_blur_amount].Get(),
                                              self[v_console_x].Get(), self[v_console_y].Get(), Value(), Value(),
                                              Value(), Value(), Value());
}

void ScrollBar(Self self)
{
    const Value x = self[v_console_x].Get() + self[v_console_width].Get() - self[v_console_log_xpad].Get() - Value(1);
    const Value y0 = self[v_console_y].Get() + self[v_console_log_ypad].Get();
    const Value h = self[v_console_height].Get() - self[v_console_bar_height].Get() -
                    Value(2) * self[v_console_log_ypad].Get();
    f_draw_set_alpha(self, self[v_console_bg_alpha].Get());
    f_draw_set_colour(self, self[v_console_bg_color].Get());
    Rectangle(self, x - Value(1), y0, x + Value(1), y0 + h);
    f_draw_set_colour(self, self[v_console_text_actual_color].Get());
    const Value p = y0 + self[v_console_surf_yoffset].Get() / self[v_console_log_total_h].Get() * h;
    Rectangle(self, x - Value(2), p - Value(1), x + Value(2), p + Value(1));
}

// Rows numbered from the bar outwards: above it when the bar is in the
// window's lower half, below it otherwise.
void CompletionBox(Self self, const Value& barTop, const Value& textX)
{
    const bool below = Greater(barTop, f_window_get_height(self) / Value(2));
    const Value elements = self[v_console_typeahead_elements].Get(), bh = self[v_console_bar_height].Get();
    const Value left = self[v_console_x].Get(), right = left + self[v_console_width].Get() / Value(7);
    for (int32_t i = 0; i < elements.Length(); ++i) {
        const Value e = elements.At(i), row = bh * Value(i);
        f_draw_set_alpha(self, 0.9);
        f_draw_set_colour(self, Equal(self[v_console_typeahead_selected].Get(), i)
                                    ? self[v_console_bar_color_highlight].Get()
                                    : self[v_console_bar_color].Get());
        if (below)
            Rectangle(self, left, barTop - row, right, barTop - bh - row);
        else
            Rectangle(self, left, barTop + bh + row, right, barTop + Value(2) * bh + row);
        f_draw_set_alpha(self, self[v_console_text_alpha].Get());
        f_draw_set_colour(self, self[v_console_text_actual_color].Get());
        const Value lower = below ? barTop - row : barTop + Value(2) * bh + row;
        const Value y = lower - f_string_height(self, e) / Value(2) + Value(1) + self[v_console_text_font_yoff].Get();
        f_draw_text(self, textX, y, e);
    }
}

} // namespace

// The typeahead's filter: text elements only.
GAME_SCRIPT(anon_ovl_Object___ZiDevorav___Step_0_5011362_ovl_Object___ZiDevorav___Step_0)
{
    return f_is_string(self, args[0]);
}

GAME_EVENT(__ZiDevorav__, Create_0)
{
    std::string message;
    const bool sized = game::Script_Try(
        [&] {
            self[v_console_width] = script::console_skin_get_width(self, self, SkinValue(self, "width"));
            self[v_console_height] = script::console_skin_get_height(self, self, SkinValue(self, "height"));
            self[v___original_window_w] = f_window_get_width(self);
            self[v___original_window_h] = f_window_get_height(self);
        },
        &message);
    if (!sized) {
        // No usable skin: say why and go; nothing after this could read one either.
        f_show_debug_message(self, message);
        f_instance_destroy(self);
        return;
    }
    self[v_console_visible] = false;
    self[v_console_anchor] = SkinValue(self, "anchor");
    script::console_position_set_by_anchor(self, self, self[v_console_anchor].Get());
    self[v_console_text_font] = f_asset_get_index(self, SkinValue(self, "text_font"));
    for (const SkinCopy& c : kLook)
        self[*c.variable] = SkinValue(self, c.key);
    for (const SkinCopy& c : kColours)
        self[*c.variable] = Colour(self, c.key);
    const Start starts[] = {
        {&v_console_text_log, f_ds_list_create(self)},
        {&v_console_text_actual, ""},
        {&v_console_text_blink_t, 0},
        {&v_console_log_total_h, 0},
        {&v_console_surf, -1},
        {&v_console_surf_yoffset, 0},
        {&v_console_key_toggle, kF1},
        {&v_console_key_nav_up, kUp},
        {&v_console_key_nav_down, kDown},
        {&v_console_key_nav_left, kLeft},
        {&v_console_key_nav_right, kRight},
        {&v_console_nav_hor, 0},
        {&v_console_nav_scroll, 0},
        {&v_console_fps_t, 0},
        {&v_console_fps_show, false},
        {&v_console_fps_real, f_string(self, f_round(self, global[v_fps_real].Get()))},
        {&v_console_fps, f_string(self, f_round(self, global[v_fps].Get()))},
        {&v_console_fps_avg, f_string(self, f_round(self, global[v_fps].Get()))},
        {&v_console_fps_hist, Value::NewArray()},
        {&v_console_debug_overlay_show, false},
        {&v_console_callback_on_open, -1},
        {&v_console_callback_on_close, -1},
        {&v_console_callback_on_log, -1},
        {&v_console_callback_on_destroy, -1},
        // The script itself, not its global method: called from the console, it runs with the console as self.
        {&v_console_callback_on_game_end, f_asset_get_index(self, "console_save_log_to_file")},
        {&v_console_blur_surf, -1},
        {&v_console_suggestion_text, ""},
        {&v_console_typeahead_show, false},
        {&v_console_typeahead_elements, Value::NewArray()},
        {&v_console_typeahead_selected, -1},
    };
    for (const Start& s : starts)
        self[*s.variable] = s.value;
    self[v_depth] = -1000;
    f_surface_depth_disable(self, true);
    Log(self, Text(self, WELCOME, "", Value(), Value(), Value()), LOG_WARNING);
}

GAME_EVENT(__ZiDevorav__, Step_0)
{
    self[v_console_visible] = self[v_visible].Get();
    if (!self[v_visible].Bool()) {
        script::console_set_visible(self, self);
        return;
    }
    Keys keys{Pressed(self, self[v_console_key_nav_up].Get()), Pressed(self, self[v_console_key_nav_down].Get()),
              Pressed(self, self[v_console_key_nav_left].Get()), Pressed(self, self[v_console_key_nav_right].Get())};
    const Ref blink = self[v_console_text_blink_t];
    if (Greater(blink.Get(), global[v_room_speed].Get() * self[v_console_text_blink_rate].Get()))
        blink = 0;
    else
        blink += 1;
    if (Pressed(self, kAnyKey))
        LastKey(self, keys);
    if (f_keyboard_check(self, kAnyKey).Bool())
        Edit(self, keys);
    Wheel(self);
    Navigate(self, keys);
    if (self[v_console_fps_show].Bool())
        SampleFps(self);
}

// The whole log into the log surface: typed lines with their time stamp in
// a column of their own, other entries across the full width.
GAME_EVENT(__ZiDevorav__, Other_10)
{
    const Value xpad = self[v_console_log_xpad].Get(), ypad = self[v_console_log_ypad].Get();
    const Value h = self[v_console_height].Get() - self[v_console_bar_height].Get() - Value(2) * ypad;
    const Value w = self[v_console_width].Get() - Value(2) * xpad;
    const Ref surface = self[v_console_surf];
    if (f_surface_exists(self, surface.Get()).Bool())
        f_surface_resize(self, surface.Get(), w, h);
    else
        surface = f_surface_create(self, w, h);
    f_surface_set_target(self, surface.Get());
    f_draw_clear_alpha(self, self[v_console_bg_color].Get(), 0);
    f_gpu_set_blendenable(self, false);
    const Value wrap = self[v_console_width].Get() - Value(kStampWidth) - Value(2) * xpad;
    f_draw_set_alpha(self, self[v_console_text_alpha].Get());
    f_draw_set_font(self, self[v_console_text_font].Get());
    f_draw_set_halign(self, 0);
    f_draw_set_valign(self, 0);
    self[v_console_log_total_h] = 0;
    const Value log = self[v_console_text_log].Get();
    Value t = 0;
    for (int32_t i = 0; Less(i, f_ds_list_size(self, log)); ++i) {
        const Value entry = f_ds_list_find_value(self, log, i);
        const Value y = t + ypad - self[v_console_surf_yoffset].Get();
        const Value message = entry.Get(v_message);
        f_draw_set_colour(self, entry.Get(v_color));
        const bool typed = Equal(entry.Get(v_type), Type(LOG_COMMON));
        const Value width = typed ? wrap : wrap + Value(kStampWidth);
        if (typed)
            f_draw_text(self, xpad, y, entry.Get(v_timestamp));
        f_draw_text_ext(self, typed ? xpad + Value(kStampWidth) : xpad, y, message, -1, width);
        t = t + f_string_height_ext(self, message, -1, width) + Value(3);
    }
    self[v_console_log_total_h] = t - h;
    f_gpu_set_blendenable(self, true);
    f_surface_reset_target(self);
}

GAME_EVENT(__ZiDevorav__, Other_3)
{
    const Value hook = self[v_console_callback_on_game_end].Get();
    if (hook.Bool())
        CallValue(hook, self, self, {});
}

GAME_EVENT(__ZiDevorav__, Draw_75)
{
    f_display_set_gui_maximize(self);
    f_draw_set_alpha(self, 1);
    if (self[v_console_fps_show].Bool()) {
        f_draw_set_halign(self, 2);
        f_draw_set_valign(self, 0);
        f_draw_set_colour(self, self[v_console_text_actual_color].Get());
        f_draw_text(self, f_window_get_width(self) - Value(2), 2,
                    Value("FPS: ") + self[v_console_fps].Get() + Value("\nFPS REAL: ") + self[v_console_fps_real].Get() +
                        Value("\nFPS AVG: ") + self[v_console_fps_avg].Get());
    }
    if (!self[v_visible].Bool())
        return;
    const Value x = self[v_console_x].Get(), y = self[v_console_y].Get();
    const Value width = self[v_console_width].Get(), bh = self[v_console_bar_height].Get();
    const Value barTop = y + self[v_console_height].Get() - bh;
    f_draw_set_alpha(self, 1);
    if (self[v_console_screenfill_flag].Bool()) {
        f_draw_set_alpha(self, self[v_console_screenfill_alpha].Get());
        f_draw_set_colour(self, self[v_console_screenfill_color].Get());
        Rectangle(self, 0, 0, f_window_get_width(self), f_window_get_height(self));
    }
    if (self[v_console_blur_flag].Bool() && f_surface_exists(self, global[v_application_surface].Get()).Bool())
        Backdrop(self);
    f_draw_set_alpha(self, self[v_console_bg_alpha].Get());
    f_draw_set_colour(self, self[v_console_bg_color].Get());
    Rectangle(self, x, y, x + width, barTop);
    f_draw_set_colour(self, self[v_console_bar_color].Get());
    Rectangle(self, x, barTop, x + width, barTop + bh);

    f_draw_set_font(self, self[v_console_text_font].Get());
    f_draw_set_alpha(self, self[v_console_text_alpha].Get());
    f_draw_set_colour(self, self[v_console_text_actual_color].Get());
    f_draw_set_halign(self, 0);
    f_draw_set_valign(self, 1);
    const Value prompt = self[v_console_text_start_char].Get(), line = self[v_console_text_actual].Get();
    const Value textX = x + self[v_console_log_xpad].Get() + self[v_console_text_font_xoff].Get();
    const Value textY = barTop + bh / Value(2) + Value(1) + self[v_console_text_font_yoff].Get();
    const bool blinkOn = Less(self[v_console_text_blink_t].Get(), global[v_room_speed].Get() * Value(0.66));
    const bool fits = Less(f_string_width(self, prompt + KeyboardString()),
                           width - Value(2) * self[v_console_log_xpad].Get());
    f_draw_text(self, textX, textY, prompt + line);
    if (blinkOn && fits) {
        const Value cursorX = f_string_width(self, prompt + line) +
                              self[v_console_nav_hor].Get() * f_string_width(self, "M");
        f_draw_text(self, textX + cursorX, textY, self[v_console_text_blink_char].Get());
    }
    const Value suggestion = self[v_console_suggestion_text].Get();
    if (self[v_console_suggestions_flag].Bool() && !Equal(suggestion, "")) {
        f_draw_set_alpha(self, self[v_console_text_alpha].Get() * Value(0.5));
        f_draw_text(self, textX + f_string_width(self, prompt + line), textY, suggestion);
        f_draw_set_alpha(self, 1);
    }
    if (!f_surface_exists(self, self[v_console_surf].Get()).Bool())
        f_event_user(self, 0);
    f_draw_surface(self, self[v_console_surf].Get(), x + self[v_console_log_xpad].Get(),
                   y + self[v_console_log_ypad].Get());
    if (Greater(self[v_console_log_total_h].Get(), 0))
        ScrollBar(self);
    if (self[v_console_typeahead_flag].Bool() && self[v_console_typeahead_show].Bool())
        CompletionBox(self, barTop, textX);
}

GAME_EVENT(__ZiDevorav__, CleanUp_0)
{
    const Value hook = self[v_console_callback_on_destroy].Get();
    if (hook.Bool())
        CallValue(hook, self, self, {});
    const Value log = self[v_console_text_log].Get();
    for (int32_t i = 0; Less(i, f_ds_list_size(self, log)); ++i)
        f_ds_list_set(self, log, i, Value());
    f_ds_list_destroy(self, log);
    f_surface_free(self, self[v_console_surf].Get());
    // The backdrop's surface goes with it, when one was made.
    if (f_surface_exists(self, self[v_console_blur_surf].Get()).Bool())
        f_surface_free(self, self[v_console_blur_surf].Get());
}

} // namespace __ZiDevorav__
