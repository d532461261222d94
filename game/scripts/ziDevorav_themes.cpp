// ziDevorav_themes: the console's skins. Every "*.skin" file of the console
// folder is one JSON object, stored under its own "name"; a skin's width
// and height are fractions of the window up to 1 and pixels above.
#include "console.h"

namespace ziDevorav_themes {

using namespace kit;

namespace {

Value SkinSize(Self self, const Value& value, const Value& window)
{
    return LessEq(value, 1) ? f_round(self, value * window) : f_round(self, value);
}

} // namespace

// Files in the order the search lists them; a later skin of the same name
// replaces an earlier one.
GAME_SCRIPT(console_skin_load_all)
{
    const Value folder = global[v_working_directory].Get() + Value(console::kFolder);
    const Value skins = Value::NewStruct();
    for (Value file = f_file_find_first(self, folder + Value("*.skin"), 0); file.Text() != "";
         file = f_file_find_next(self)) {
        const Value handle = f_file_text_open_read(self, folder + file);
        const Value skin = script::__ziDevorav_dep_file_json_read(self, other, handle);
        f_variable_struct_set(self, skins, ReadThrough(skin, v_name, self, other), skin);
        f_file_text_close(self, handle);
    }
    f_file_find_close(self);
    return skins;
}

GAME_SCRIPT(console_skin_get_width) { return SkinSize(self, args[0], f_window_get_width(self)); }
GAME_SCRIPT(console_skin_get_height) { return SkinSize(self, args[0], f_window_get_height(self)); }

GAME_GLOBAL_SCRIPT(ziDevorav_themes) {}

} // namespace ziDevorav_themes
