// lib_files: whole-file text readers, the JSON writer of the game's save,
// key-map and record files (sorted keys, tab indentation), and the writer of
// the project-file dialect the room editor saves rooms in.
#include "game.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lib_files {

using namespace kit;

namespace {

// The readers walk an open file line by line, each line with its own line end.
template <class Each>
void ReadLines(Self self, const Value& file, Each each)
{
    if (Less(file, 0))
        return;
    while (!f_file_text_eof(self, file).Bool())
        each(f_file_text_readln(self, file));
}

// --- the JSON writer ---------------------------------------------------------------------------

// A JSON string: quotes, backslashes and control characters escaped, every
// other byte (UTF-8 included) as it is.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Whole numbers in the 64-bit range without a point; others in the shortest
// form that reads back to the same double; NaN and the infinities as the
// runner's JSON markers, which json_parse turns back into those numbers.
std::string NumberText(double d)
{
    if (std::isnan(d))
        return "\"@@nan$$\"";
    if (std::isinf(d))
        return d > 0 ? "\"@@infinity$$\"" : "\"@@-infinity$$\"";
    char text[40];
    if (d >= -9.2e18 && d <= 9.2e18 && d == double(int64_t(d))) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(d));
        return text;
    }
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, d);
        if (std::strtod(text, nullptr) == d)
            break;
    }
    return text;
}

std::string StructText(Self self, const Value& value, int32_t depth);

// Every kind json_parse can read back: structs (and methods, as empty
// objects) nest, arrays hold any kind, booleans are 1 and 0, an instance is
// its id, undefined and the kinds JSON has no form for are null.
std::string ValueText(Self self, const Value& v, int32_t depth)
{
    if (f_is_struct(self, v).Bool())
        return StructText(self, v, depth + 1);
    switch (v.Kind()) {
    case KIND_STRING: return Quote(v.Text());
    case KIND_NUMBER: return NumberText(v.Real());
    case KIND_INT32:
    case KIND_INT64: return std::to_string(v.Int64());
    case KIND_BOOL: return v.Bool() ? "1" : "0";
    case KIND_ARRAY: {
        std::string out = "[ ";
        for (int32_t i = 0; i < v.Length(); ++i)
            out += (i > 0 ? "," : "") + ValueText(self, v.At(i), depth);
        return out + " ]";
    }
    default:
        break;
    }
    if (TBObjectBase* instance = v.Target())
        return std::to_string(Value(Ref(instance, v_id.Id())).Int());
    return "null";
}

// "{", one line per member in byte order of the names, "}" on a line of its own.
std::string StructText(Self self, const Value& value, int32_t depth)
{
    const Value names = script::struct_keys(self, self, value);
    f_array_sort(self, names, true);
    const std::string tabs(size_t(depth > 0 ? depth : 0), '\t');
    std::string text = "{";
    for (int32_t i = 0; i < names.Length(); ++i) {
        const Value name = names.At(i);
        const Value member = f_variable_struct_get(self, value, name);
        text += "\n\t" + tabs + Quote(name.Text()) + ": " + ValueText(self, member, depth);
        if (i + 1 < names.Length())
            text += ",";
    }
    return text + "\n" + tabs + "}";
}

// --- the project-file dialect --------------------------------------------------------------------

const char* const kBooleanNames[] = {
    "inheritCode",          "inheritCreationOrder", "inheritLayers",       "frozen",
    "isDnd",                "userdefinedDepth",     "hasCreationCode",     "ignore",
    "hierarchyFrozen",      "inheritLayerDepth",    "inheritLayerSettings", "inheritSubLayers",
    "inheritVisibility",    "inheritItemSettings",  "htiled",              "vtiled",
    "stretch",              "userdefinedAnimFPS",   "inheritPhysicsSettings", "PhysicsWorld",
    "inheritRoomSettings",  "persistent",           "visible",             "clearDisplayBuffer",
    "clearViewBackground",  "enableViews",          "inheritViewSettings", "effectEnabled",
};

} // namespace

GAME_SCRIPT(file_text_read_whole)
{
    std::string text;
    ReadLines(self, args[0], [&](const Value& line) { text += line.Text(); });
    return text;
}

GAME_SCRIPT(file_json_read)
{
    return f_json_parse(self, script::file_text_read_whole(self, other, args[0]));
}

GAME_SCRIPT(file_text_get_lines_array)
{
    const Value lines = Value::NewArray();
    ReadLines(self, args[0], [&](const Value& line) { f_array_push(self, lines, line); });
    return lines;
}

// The text of a struct (empty for anything else), written to the path when
// one is given. The layout is the game's save-file format: "{", a line per
// member as a tab, depth more tabs, "name": value, and "}" after depth tabs.
GAME_SCRIPT(json2file)
{
    const Value path = Or(args[0], ""), value = Or(args[1], Value::NewStruct()), depth = Or(args[2], 0);
    if (!f_is_struct(self, value).Bool())
        return "";
    const std::string text = StructText(self, value, depth.Int());
    if (path.Text() != "") {
        const Value file = f_file_text_open_write(self, path);
        f_file_text_write_string(self, file, text);
        f_file_text_close(self, file);
    }
    return text;
}

// The value changes in place: listed names become true/false, whole numbers
// 64-bit integers, so the pretty text has no decimal points where the
// project files have none.
GAME_SCRIPT(json2tb)
{
    const Ref names = Statics(ovl_Script_json2tb)[v__keys_number_to_bool];
    if (names.Get().IsUndefined()) {
        Value list = Value::NewArray();
        int32_t i = 0;
        for (const char* name : kBooleanNames)
            list[i++] = name;
        names = list;
    }
    const Value value =
        script::__ovl_ext_internal_json2tb_replace_keys_number_to_bool(self, other, args[0], names.Get());
    Value text = f_json_stringify(self, value, true);
    text = f_string_replace_all(self, text, "\\/", "/");
    text = f_string_replace_all(self, text, "\"___true___\"", "true");
    return f_string_replace_all(self, text, "\"___false___\"", "false");
}

GAME_SCRIPT(__ovl_ext_internal_json2tb_replace_keys_number_to_bool)
{
    Value value = args[0];
    const Value names = args[1];
    const bool isArray = f_is_array(self, value).Bool();
    const Value keys = isArray ? script::range(self, other,
                                      script::get_size(self, other, value) - Value(1))
                               : script::struct_keys(self, other, value);
    for (int32_t i = 0; i < keys.Length(); ++i) {
        const Value name = keys.At(i);
        Value member = isArray ? value.At(name.Int()) : f_variable_struct_get(self, value, name);
        if (f_is_array(self, member).Bool() || f_is_struct(self, member).Bool()) {
            member = script::__ovl_ext_internal_json2tb_replace_keys_number_to_bool(self, other, member,
                          names);
        } else if (f_is_real(self, member).Bool() || f_is_bool(self, member).Bool()) {
            if (!Equal(script::array_find_index_by_value(self, other, names, name), -1))
                member = f_bool(self, member).Bool() ? "___true___" : "___false___";
            else if (Equal(f_round(self, member), member))
                member = f_int64(self, member);
        }
        if (isArray)
            value[name.Int()] = member;
        else
            f_variable_struct_set(self, value, name, member);
    }
    return value;
}

GAME_GLOBAL_SCRIPT(lib_files) {}

} // namespace lib_files
