// ziDevorav_logic: the console's registry, log and dispatcher. Commands are
// records in one global array (its element 0 the header row that the help
// tables take their titles from); every line the console shows is a typed,
// time-stamped log entry written to every console instance; a typed line
// is split at each blank, echoed, and handed to the first command whose
// name (or short form) is its first word. Completion offers the rest of a
// command name, or the names of the arguments still to type.
#include "console.h"
#include "state.h"

#include <string>

namespace ziDevorav_logic {

using namespace kit;
using namespace console;

namespace {

Value Commands() { return global[v___ziDevorav_commands].Get(); }

Value Split(Self self, const Value& line) { return f_string_split(self, line, " "); }

// Whether text begins with the first `length` characters that are prefix.
bool BeginsWith(Self self, const Value& text, const Value& prefix)
{
    return Equal(f_string_copy(self, text, 1, f_string_length(self, prefix)), prefix);
}

// Calls a hook variable of the instance when its value reads as true.
void Hook(Self self, const Var& hook)
{
    const Value callee = self[hook].Get();
    if (callee.Bool())
        CallValue(callee, self, self, {});
}

// The record a typed word selects: by name, or by a short form other than "-".
Value FindCommand(Self self, const Value& word)
{
    const Value commands = script::console_get_commands(self, self);
    for (int32_t i = 0; i < commands.Length(); ++i) {
        const Value record = commands.At(i);
        const Value shortForm = f_variable_struct_get(self, record, Name(v_short));
        if (Equal(f_variable_struct_get(self, record, Name(v_name)), word) ||
            (Equal(shortForm, word) && !Equal(shortForm, "-")))
            return record;
    }
    return Value();
}

} // namespace

GAME_SCRIPT(console_get_commands)
{
    const Value all = Commands();
    Value out = Value::NewArray();
    for (int32_t i = 1; i < all.Length(); ++i)
        out[i - 1] = all.At(i);
    return out;
}

GAME_SCRIPT(console_get_message)
{
    const Value name = f_string(self, args[1]), given = f_string(self, Or(args[2], 0)),
                min = f_string(self, Or(args[3], 0)), max = f_string(self, Or(args[4], 1));
    const Value quote = "\"";
    switch (int64_t(args[0].Real())) {
    case WELCOME: return "=== OV Zi Devorav v1.2 ===\nType \"help\" to start.";
    case TOO_FEW_ARGS:
        return quote + name + Value("\" must to recieve at least ") + min + Value(" argument(s).\n(") + given +
               Value(" were given)");
    case TOO_MANY_ARGS:
        return quote + name + Value("\" must to recieve ") + max + Value(" argument(s).\n(") + given +
               Value(" were given)");
    case NOT_A_COMMAND: return quote + name + Value("\" is not a command.");
    case NO_SUCH_PARAM: return Value("Command \"") + name + Value("\" has no param \"");
    case HELP_HINT: return "Type \"help <command>\" to get more information about the command.";
    case NO_SUCH_COMMAND: return Value("Command \"") + name + Value("\" does not exists.");
    case NO_CALLBACK: return "Callback for this command is not defined!";
    default: return Value();
    }
}

GAME_SCRIPT(console_get_type_color)
{
    static const char* const kKeys[] = {"text_color_common", "text_color_error", "text_color_warning",
                                        "text_color_info"};
    const Value type = args[0];
    const char* key = kKeys[0];
    for (int64_t t = LOG_ERROR; t <= LOG_INFO; ++t)
        if (Equal(type, Value(t)))
            key = kKeys[t];
    return script::__ziDevorav_dep_hex_to_dec(self, other, SkinValue(self, key));
}

GAME_SCRIPT(console_get_timestamp)
{
    const Value datetime = args[0];
    auto two = [&](const Value& n) { return f_string_replace(self, f_string_format(self, n, 2, 0), " ", "0"); };
    return Value("<") + two(f_date_get_hour(self, datetime)) + Value(":") + two(f_date_get_minute(self, datetime)) +
           Value(":") + two(f_date_get_second(self, datetime)) + Value("> ");
}

// The inline completion: the rest of the last command name that extends
// the typed word, or the names of the arguments after the one being typed.
GAME_SCRIPT(console_get_suggestion)
{
    const Value pieces = Split(self, args[0]);
    const Value commands = script::console_get_commands(self, other);
    Value out = "";
    if (pieces.Length() < 2) {
        const Value word = pieces.At(0), k = f_string_length(self, word);
        for (int32_t i = 0; i < commands.Length(); ++i) {
            const Value name = f_variable_struct_get(self, commands.At(i), Name(v_name));
            if (BeginsWith(self, name, word))
                out = f_string_delete(self, name, 1, k);
        }
        return out;
    }
    Value record;
    for (int32_t i = 0; i < commands.Length() && record.IsUndefined(); ++i)
        if (Equal(f_variable_struct_get(self, commands.At(i), Name(v_name)), pieces.At(0)))
            record = commands.At(i);
    if (record.IsUndefined())
        return out;
    const Value names = f_variable_struct_get(self, record, Name(v_args));
    const int32_t p = pieces.Length() - 1, n = f_array_length(self, names).Int();
    const bool typing = !Equal(pieces.At(pieces.Length() - 1), "");
    for (int32_t i = p - 1; i <= n - 1; ++i) {
        if (i == p - 1 && typing)
            continue;
        out = out + Value(i == p - 1 ? "" : " ") + names.At(i);
    }
    return out;
}

GAME_SCRIPT(console_get_typeahead)
{
    const Value pieces = Split(self, args[0]);
    Value out = Value::NewArray();
    if (pieces.Length() != 1)
        return out;
    const Value word = pieces.At(0);
    const Value commands = script::console_get_commands(self, other);
    for (int32_t i = 0; i < commands.Length(); ++i) {
        const Value name = f_variable_struct_get(self, commands.At(i), Name(v_name));
        if (BeginsWith(self, name, word) && !Equal(name, word))
            out[out.Length()] = name;
    }
    return out;
}

GAME_SCRIPT(console_add_command)
{
    f_array_push(self, Commands(), args[0]);
    return Value();
}

// Each record of the file is registered as it stands, its callback name
// turned into what the asset lookup gives (-1 for a name nothing has).
GAME_SCRIPT(console_add_commands_from_file)
{
    const Value file = f_file_text_open_read(self, args[0]);
    const Value records = script::__ziDevorav_dep_file_json_read(self, other, file);
    for (int32_t i = 0; i < records.Length(); ++i) {
        const Value record = records.At(i);
        f_variable_struct_set(self, record, Name(v_callback),
                              f_asset_get_index(self, f_variable_struct_get(self, record, Name(v_callback))));
        script::console_add_command(self, other, record);
    }
    f_file_text_close(self, file);
    return Value();
}

GAME_SCRIPT(ConsoleLog)
{
    const Value type = Or(args[1], Type(LOG_COMMON));
    Value entry = Value::NewStruct();
    entry.Set(v_message, args[0]);
    entry.Set(v_type, type);
    entry.Set(v_color, script::console_get_type_color(self, other, type));
    const Value time = f_date_current_datetime(self);
    entry.Set(v_time, time);
    entry.Set(v_timestamp, script::console_get_timestamp(self, other, time));
    return entry;
}

// Every console instance gets the entry; the line being typed is emptied and
// the log redrawn. An error on the way is traced and dropped.
GAME_SCRIPT(console_write_log)
{
    const Value message = args[0], type = Or(args[1], Type(LOG_COMMON));
    std::string error;
    try {
        for (Self console : With(obj::__ZiDevorav__)) {
            Hook(console, v_console_callback_on_log);
            f_ds_list_add(console, console[v_console_text_log].Get(),
                          script::ConsoleLog(console, console, message, type));
            global[v_keyboard_string] = "";
            console[v_console_text_actual] = "";
            console[v_console_nav_scroll] = f_ds_list_size(console, console[v_console_text_log].Get());
            f_event_user(console, 0);
        }
    } catch (const TBOVLException& e) {
        RValue held = e.value;
        RValue_FreeIfRef(&held);
        script::trace(self, other, e.message);
    }
    return Value();
}

GAME_SCRIPT(console_set_visible)
{
    if (!f_keyboard_check_pressed(self, self[v_console_key_toggle].Get()).Bool())
        return Value();
    global[v_keyboard_lastkey] = -4;
    global[v_keyboard_string] = "";
    self[v_console_text_actual] = "";
    self[v_visible] = true;
    self[v_console_surf_yoffset] = self[v_console_log_total_h].Get();
    f_event_user(self, 0);
    Hook(self, v_console_callback_on_open);
    return Value();
}

GAME_SCRIPT(console_set_invisible)
{
    self[v_visible] = false;
    Hook(self, v_console_callback_on_close);
    return Value();
}

// Echo, then the first record whose name or short form is the first word;
// its callback gets the record as self and the other words as one array.
GAME_SCRIPT(console_check_command)
{
    const Value pieces = Split(self, args[0]);
    const Value word = pieces.At(0);
    Value params = Value::NewArray();
    for (int32_t i = 1; i < pieces.Length(); ++i)
        params[i - 1] = pieces.At(i);
    script::console_write_log(self, other, self[v_console_text_actual].Get());
    const Value record = FindCommand(self, word);
    if (record.IsUndefined()) {
        Log(self, Text(self, NOT_A_COMMAND, word), LOG_INFO);
        return Value();
    }
    const Value callback = f_variable_struct_get(self, record, Name(v_callback));
    if (!Equal(callback, -1))
        CallValue(callback, record.Object(), other, {params});
    else
        Log(self, Text(self, NO_CALLBACK, word), LOG_ERROR);
    return Value();
}

GAME_SCRIPT(console_check_params_count)
{
    const Value name = args[0], given = args[1], min = args[2], max = args[3];
    if (Less(given, min)) {
        Log(self, Text(self, TOO_FEW_ARGS, name, given, min, max), LOG_INFO);
        return false;
    }
    if (Greater(given, max)) {
        Log(self, Text(self, TOO_MANY_ARGS, name, given, min, max), LOG_INFO);
        return false;
    }
    return true;
}

GAME_SCRIPT(console_save_log_to_file)
{
    const Value name = f_string(self, "LOGS/ziDevorav_logs_{0}.txt", script::now(self, other));
    const Value file = f_file_text_open_write(self, name);
    const Value log = self[v_console_text_log].Get();
    for (int32_t i = 0; Less(i, f_ds_list_size(self, log)); ++i) {
        const Value entry = f_ds_list_find_value(self, log, i);
        f_file_text_write_string(self, file, entry.Get(v_timestamp) + Value(" ") + entry.Get(v_message) + Value("\n"));
    }
    f_file_text_close(self, file);
    return Value();
}

// Anchors 0 to 3 are the window's corners (top left, top right, bottom
// left, bottom right); an array is the top-left corner itself.
GAME_SCRIPT(console_position_set_by_anchor)
{
    const Value anchor = args[0];
    if (f_is_array(self, anchor).Bool()) {
        self[v_console_x] = anchor.At(0);
        self[v_console_y] = anchor.At(1);
        return Value();
    }
    const Value right = f_window_get_width(self) - self[v_console_width].Get();
    const Value bottom = f_window_get_height(self) - self[v_console_height].Get();
    const bool isRight = Equal(anchor, 1) || Equal(anchor, 3), isBottom = Equal(anchor, 2) || Equal(anchor, 3);
    self[v_console_x] = isRight ? right : Value(0);
    self[v_console_y] = isBottom ? bottom : Value(0);
    return Value();
}

GAME_GLOBAL_SCRIPT(ziDevorav_logic) {}

} // namespace ziDevorav_logic
