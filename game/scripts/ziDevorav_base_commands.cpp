// ziDevorav_base_commands: the console's twelve built-in commands. Each takes
// the array of words typed after its name, checks their count, acts, and
// reports through the console log; the command file registers them by
// these functions' names.
#include "console.h"
#include "state.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ziDevorav_base_commands {

using namespace kit;
using namespace console;

namespace {


int32_t Count(Self self, const Value& words) { return f_array_length(self, words).Int(); }

// The count check every handler but help and instances makes first.
bool Counted(Self self, const char* name, const Value& words, int32_t min, int32_t max)
{
    return script::console_check_params_count(self, self, name, Count(self, words), min, max).Bool();
}

Value Pad(Self self, const Value& text, int32_t width)
{
    return script::__ziDevorav_dep_string_pad(self, self, text, width);
}

Value Quoted(const char* before, const Value& word, const char* after)
{
    return Value(before) + word + Value(after);
}

// "Command "<name>" has no param "<word>"."
void NoSuchParam(Self self, const char* name, const Value& words)
{
    Log(self, Text(self, NO_SUCH_PARAM, name, Count(self, words), 1, 1) + words.At(0) + Value("\"."), LOG_ERROR);
}

void NoObject(Self self, const Value& name)
{
    Log(self, Quoted("There's no object named \"", name, "\"!"), LOG_ERROR);
}

// A parameter word and what it chooses; the first equal row wins.
struct Choice {
    const char* word;
    int action;
};

int Choose(const Choice* rows, size_t count, const Value& word)
{
    for (size_t i = 0; i < count; ++i)
        if (Equal(word, rows[i].word))
            return rows[i].action;
    return -1;
}

// An instance named on the command line: digits are an id or object index
// as typed, anything else an asset's name; usable when such an instance exists.
bool Target(Self self, const Value& words, Value* target)
{
    const Value text = words.At(0);
    *target = Equal(f_string_digits(self, text), text) ? text : f_asset_get_index(self, text);
    if (f_instance_exists(self, *target).Bool() && !Equal(*target, -1))
        return true;
    Log(self, Value("Instance ") + text + Value(" doesn't exists"), LOG_ERROR);
    return false;
}

bool VariableExists(Self self, const Value& target, const Value& name, const Value& typed)
{
    if (f_variable_instance_exists(self, target, name).Bool())
        return true;
    Log(self, Value("Variable ") + name + Value(" doesn't exists on instance ") + typed, LOG_ERROR);
    return false;
}

Value ValueLine(Self self, const Value& name, const Value& value)
{
    return Pad(self, name, 32) + script::__ziDevorav_dep_value_to_string(self, self, value);
}

Value InstanceRow(Self self, const Value& name, const Value& instance)
{
    const Value id = f_string_delete(self, f_string(self, ReadThrough(instance, v_id, self, self)), 1, 4);
    const Value position = Value("(") + f_string(self, ReadThrough(instance, v_x, self, self)) + Value(", ") +
                           f_string(self, ReadThrough(instance, v_y, self, self)) + Value(")");
    return Pad(self, name, 32) + Pad(self, id, 16) + Pad(self, position, 24) +
           Pad(self, f_string(self, ReadThrough(instance, v_depth, self, self)), 8);
}

Value InstanceTitle(Self self)
{
    return Pad(self, "NAME", 32) + Pad(self, "ID", 16) + Pad(self, "POSITION", 24) + Pad(self, "DEPTH", 8);
}

// fps and overlay: a console flag switched by "0"/"false", "1"/"true", or
// flipped without a word; `apply` passes the new state on.
void Switch(Self self, const char* name, const Value& words, const Var& flag, const char* format,
            void (*apply)(Self, bool))
{
    static const Choice kRows[] = {{"0", 0}, {"false", 0}, {"1", 1}, {"true", 1}};
    if (!Counted(self, name, words, 0, 1))
        return;
    bool on = !game::ObjectVar_Get(obj::__ZiDevorav__, flag).Bool();
    if (Count(self, words) > 0) {
        const int choice = Choose(kRows, std::size(kRows), words.At(0));
        if (choice < 0) {
            NoSuchParam(self, name, words);
            return;
        }
        on = choice == 1;
    }
    game::ObjectVar_Set(obj::__ZiDevorav__, flag, on);
    if (apply != nullptr)
        apply(self, on);
    Log(self, f_string(self, format, on ? "visible" : "invisible"), LOG_WARNING);
}

} // namespace

// --- the game and its window ---------------------------------------------------------------------

// The words joined by single blanks, empty ones kept, in the runner's message box.
GAME_SCRIPT(console_command_message)
{
    const Value words = args[0];
    if (!Counted(self, "message", words, 1, 99))
        return Value();
    Value text = "";
    for (int32_t i = 0, n = Count(self, words); i < n; ++i)
        text = text + words.At(i) + Value(i + 1 < n ? " " : "");
    f_show_message(self, text);
    return Value();
}

GAME_SCRIPT(console_command_game)
{
    enum { kRestart, kEnd };
    static const Choice kRows[] = {{"restart", kRestart}, {"reset", kRestart}, {"end", kEnd}};
    const Value words = args[0];
    if (!Counted(self, "game", words, 1, 99))
        return Value();
    switch (Choose(kRows, std::size(kRows), words.At(0))) {
    case kRestart: f_game_restart(self); break;
    case kEnd: f_game_end(self); break;
    default: NoSuchParam(self, "game", words);
    }
    return Value();
}

// The skin's width and height taken as fractions of the display (on) or of
// the window each console was made in (off).
GAME_SCRIPT(console_command_fullscreen)
{
    static const Choice kRows[] = {{"0", 0}, {"false", 0}, {"1", 1}, {"true", 1}};
    const Value words = args[0];
    if (!Counted(self, "fullscreen", words, 1, 1))
        return Value();
    const int choice = Choose(kRows, std::size(kRows), f_string_lower(self, words.At(0)));
    if (choice < 0) {
        NoSuchParam(self, "fullscreen", words);
        return Value();
    }
    const bool on = choice == 1;
    f_window_set_fullscreen(self, on);
    Log(self, on ? "Fullscreen toggled ON." : "Fullscreen toggled OFF.", LOG_WARNING);
    for (Self console : With(obj::__ZiDevorav__)) {
        const Value w = on ? f_display_get_width(console) : console[v___original_window_w].Get();
        const Value h = on ? f_display_get_height(console) : console[v___original_window_h].Get();
        console[v_console_width] = SkinValue(console, "width") * w;
        console[v_console_height] = SkinValue(console, "height") * h;
    }
    return Value();
}

// --- the manual -----------------------------------------------------------------------------------

// No word: one line per record, the header row first. One word: the
// command's names with its arguments, its description and its argument table.
GAME_SCRIPT(console_command_help)
{
    const Value words = args[0];
    const int32_t count = Count(self, words);
    if (count > 1) {
        Log(self, Text(self, TOO_MANY_ARGS, "help", count, 0, 1), LOG_INFO);
        return -1;
    }
    const Value commands = global[v___ziDevorav_commands].Get();
    auto member = [&](const Value& record, const Var& name) { return f_variable_struct_get(self, record, Name(name)); };
    if (count == 0) {
        Log(self, Text(self, HELP_HINT), LOG_INFO);
        for (int32_t i = 0; i < commands.Length(); ++i) {
            const Value r = commands.At(i);
            Log(self, Pad(self, member(r, v_name), 12) + Pad(self, member(r, v_short), 8) + member(r, v_desc),
                LOG_INFO);
        }
        return Value();
    }
    const Value word = words.At(0);
    Value record;
    for (int32_t i = 0; i < commands.Length() && record.IsUndefined(); ++i)
        if (Equal(member(commands.At(i), v_name), word) || Equal(member(commands.At(i), v_short), word))
            record = commands.At(i);
    if (record.IsUndefined()) {
        Log(self, Text(self, NO_SUCH_COMMAND, word), LOG_ERROR);
        return -1;
    }
    const Value names = member(record, v_args), descriptions = member(record, v_args_desc);
    Value list = "";
    for (int32_t j = 0; j < names.Length(); ++j)
        list = list + names.At(j) + Value("  ");
    Log(self, Pad(self, member(record, v_name), 12) + list, LOG_WARNING);
    if (!Equal(member(record, v_short), "-"))
        Log(self, Pad(self, member(record, v_short), 12) + list, LOG_WARNING);
    Log(self, member(record, v_desc) + Value("\n\n"), LOG_INFO);
    if (names.Length() > 0) {
        const Value header = commands.At(0);
        Log(self, member(header, v_args).At(0) + Value("   ") + member(header, v_args_desc).At(0), LOG_INFO);
        for (int32_t j = 0; j < names.Length(); ++j)
            Log(self, Pad(self, names.At(j), 12) + f_array_get(self, descriptions, j), LOG_INFO);
    }
    return -1;
}

// --- instances ------------------------------------------------------------------------------------

// An instance of a named object at the typed or the mouse position, depth -100 by default.
GAME_SCRIPT(console_command_create)
{
    const Value words = args[0];
    if (!Counted(self, "create", words, 1, 4))
        return Value();
    const int32_t count = Count(self, words);
    const Value object = f_asset_get_index(self, words.At(0));
    Value x, y, depth;
    std::string message;
    const bool converted = game::Script_Try(
        [&] {
            x = count > 1 ? f_real(self, words.At(1)) : global[v_mouse_x].Get();
            y = count > 2 ? f_real(self, words.At(2)) : global[v_mouse_y].Get();
            depth = count > 3 ? f_real(self, words.At(3)) : Value(-100);
        },
        &message);
    if (!converted) {
        Log(self, message, LOG_ERROR);
        return -1;
    }
    if (Equal(object, -1)) {
        NoObject(self, words.At(0));
        return Value();
    }
    const Value made = f_instance_create_depth(self, x, y, depth, object);
    Log(self, Value("Instance created with id ") + f_string(self, ReadThrough(made, v_id, self, self)) + Value("."),
        LOG_INFO);
    return Value();
}

// Every live instance in the with-walk's order, or one object's by id.
GAME_SCRIPT(console_command_instances)
{
    const Value words = args[0];
    const int32_t count = Count(self, words);
    if (count > 1) {
        Log(self, Text(self, TOO_MANY_ARGS, "instances", count, 1, 1), LOG_INFO);
        return Value();
    }
    if (count == 0) {
        Log(self, InstanceTitle(self), LOG_INFO);
        std::vector<Value> rows;
        for (Self instance : With(Value(kTargetAll)))
            rows.push_back(InstanceRow(instance, f_object_get_name(instance, instance[v_object_index].Get()),
                                       Value(instance)));
        for (const Value& row : rows)
            Log(self, row, LOG_INFO);
        return Value();
    }
    const Value name = words.At(0), object = f_asset_get_index(self, name);
    if (Equal(object, -1)) {
        NoObject(self, name);
        return Value();
    }
    Log(self, InstanceTitle(self), LOG_INFO);
    std::vector<Value> found;
    for (int32_t i = 0; Less(i, f_instance_number(self, object)); ++i)
        found.push_back(f_instance_find(self, object, i));
    std::stable_sort(found.begin(), found.end(), [](const Value& a, const Value& b) { return a.Real() < b.Real(); });
    for (const Value& instance : found)
        Log(self, InstanceRow(self, name, instance), LOG_INFO);
    return Value();
}

// --- variables ------------------------------------------------------------------------------------

// A numeric variable takes the number the text reads as; any other keeps the text.
GAME_SCRIPT(console_command_instance_set)
{
    static const char* const kNumeric[] = {"number", "real", "int32", "int64"};
    const Value words = args[0];
    Value target;
    if (!Counted(self, "set", words, 3, 3) || !Target(self, words, &target))
        return Value();
    const Value name = words.At(1), text = words.At(2);
    if (!VariableExists(self, target, name, words.At(0)))
        return Value();
    const std::string type = f_typeof(self, f_variable_instance_get(self, target, name)).Text();
    const bool numeric = std::any_of(std::begin(kNumeric), std::end(kNumeric), [&](const char* t) { return type == t; });
    const Value stored = numeric ? f_real(self, text) : text;
    f_variable_instance_set(self, target, name, stored);
    Log(self, f_string(self, "Variable {0} set as {1} on instance {2}.", name, stored, words.At(0)), LOG_INFO);
    return Value();
}

GAME_SCRIPT(console_command_instance_get)
{
    const Value words = args[0];
    Value target;
    if (!Counted(self, "get", words, 1, 2))
        return Value();
    const Value name = Count(self, words) > 1 ? words.At(1) : Value("");
    if (!Target(self, words, &target))
        return Value();
    const Value header = Pad(self, "VARIABLE NAME", 32) + Value("VALUE");
    if (!Equal(name, "")) {
        if (!VariableExists(self, target, name, words.At(0)))
            return Value();
        Log(self, header, LOG_INFO);
        Log(self, ValueLine(self, name, f_variable_instance_get(self, target, name)), LOG_INFO);
        return Value();
    }
    const Value names = f_variable_instance_get_names(self, target);
    f_array_sort(self, names, true);
    Log(self, header, LOG_INFO);
    for (int32_t i = 0; i < names.Length(); ++i)
        Log(self, ValueLine(self, names.At(i), f_variable_instance_get(self, target, names.At(i))), LOG_INFO);
    return Value();
}

// The Destroy event runs unless the flag text is other than "1" or "true".
GAME_SCRIPT(console_command_instance_delete)
{
    const Value words = args[0];
    Value target;
    if (!Counted(self, "delete", words, 1, 2))
        return Value();
    const Value flag = Count(self, words) > 1 ? words.At(1) : Value("1");
    if (!Target(self, words, &target))
        return Value();
    f_instance_destroy(self, target, Equal(flag, "1") || Equal(flag, "true"));
    Log(self, f_string(self, "Instance \"{0}\" destroyed.", words.At(0)), LOG_INFO);
    return Value();
}

// --- the console itself ---------------------------------------------------------------------------

GAME_SCRIPT(console_command_clear)
{
    if (!Counted(self, "clear", args[0], 0, 0))
        return Value();
    for (Self console : With(obj::__ZiDevorav__)) {
        f_ds_list_clear(console, console[v_console_text_log].Get());
        console[v_console_log_total_h] = 0;
        console[v_console_nav_scroll] = 0;
        console[v_console_surf_yoffset] = 0;
    }
    Log(self, Text(self, WELCOME, ""), LOG_WARNING);
    return Value();
}

GAME_SCRIPT(console_command_fps)
{
    Switch(self, "fps", args[0], v_console_fps_show, "FPS are now {0}!", nullptr);
    return Value();
}

GAME_SCRIPT(console_command_debug_overlay)
{
    Switch(self, "overlay", args[0], v_console_debug_overlay_show, "Debug overlay is now {0}!",
           [](Self self, bool on) { f_show_debug_overlay(self, on); });
    return Value();
}

GAME_GLOBAL_SCRIPT(ziDevorav_base_commands) {}

} // namespace ziDevorav_base_commands
