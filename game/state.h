// The game's run state as its script files share it: the globals every file
// names, the objects whose instance variables hold the records, and the
// few routines the state's files have in common.
#pragma once

#include "game.h"

#include "core/variable_access.h"
#include "value/console.h"
#include "value/exception.h"

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace game {

// The main controller and the input controller hold the record lists and the
// action states; the game's code reads them through the object (its first
// instance), and a missing instance is reported as the runner reports it.
inline kit::Value ObjectVar_Get(int32_t object, const kit::Var& v)
{
    kit::Value out;
    Variable_ReadForCodeOrReport(object, v.Id(), INT32_MIN, out.Raw());
    return out;
}

inline void ObjectVar_Set(int32_t object, const kit::Var& v, const kit::Value& value)
{
    kit::Value copy = value;
    Variable_WriteForObjectIndex(object, v.Id(), INT32_MIN, copy.Raw());
}

// A struct of named members, set in order.
inline kit::Value Struct_Of(std::initializer_list<std::pair<const kit::Var*, kit::Value>> members)
{
    kit::Value out = kit::Value::NewStruct();
    for (const auto& [name, value] : members)
        out.Set(*name, value);
    return out;
}

// Element i of an array, undefined past its end or for a value that is no
// array (script code would grow the array on its write).
inline kit::Value Element_Or(const kit::Value& array, int32_t i)
{
    return array.IsArray() && i >= 0 && i < array.Length() ? array.At(i) : kit::Value();
}

// An array of `count` copies of one value.
inline kit::Value Array_Filled(int32_t count, const kit::Value& value)
{
    kit::Value out = kit::Value::NewArray();
    for (int32_t i = count - 1; i >= 0; --i)
        out[i] = value;
    return out;
}

// An array of the values, in order.
inline kit::Value Arr(std::initializer_list<kit::Value> items)
{
    kit::Value out = kit::Value::NewArray();
    int32_t i = 0;
    for (const kit::Value& item : items)
        out[i++] = item;
    return out;
}

// The common texts of the keys, in order, in the current language.
inline kit::Value Common_Texts(kit::Self self, std::initializer_list<const char*> keys)
{
    kit::Value list = kit::Value::NewArray();
    int32_t i = 0;
    for (const char* key : keys)
        list[i++] = key;
    return script::common_get_array(self, self, list);
}

// One line through the game's logger (its parts joined by blanks), or its error and warning forms.
inline void Log_Line(int32_t logger, kit::Self self, std::initializer_list<kit::Value> parts)
{
    const std::vector<kit::Value> args(parts);
    kit::CallScript(logger, self, self, args.data(), int32_t(args.size()));
}
inline void Log(kit::Self self, std::initializer_list<kit::Value> parts)
{
    Log_Line(code::ovl_Script_log_write, self, parts);
}

// Script code's try block around body: a runner error is caught and its
// long message handed back; false when one was caught.
template <class Body>
bool Script_Try(Body body, std::string* longMessage)
{
    try {
        body();
        return true;
    } catch (const TBOVLException& e) {
        *longMessage = e.longMessage;
        RValue held = e.value;
        RValue_FreeIfRef(&held);
        return false;
    }
}

// A JSON file read whole and parsed: a missing file or text that does not
// parse is logged as an error and answers false, raising nothing.
inline bool Json_ReadFile(kit::Self self, const std::string& path, kit::Value* out)
{
    if (!f_file_exists(self, path).Bool()) {
        Log_Line(code::ovl_Script_log_error, self, {"File", path, "does not exist."});
        return false;
    }
    const kit::Value file = f_file_text_open_read(self, path);
    const kit::Value text = script::file_text_read_whole(self, self, file);
    f_file_text_close(self, file);
    std::string message;
    if (!Script_Try([&] { *out = f_json_parse(self, text); }, &message)) {
        Log_Line(code::ovl_Script_log_error, self, {"File", path, "is not valid JSON:", message});
        return false;
    }
    return true;
}

// The record file DATA/<folder><id>.owo read whole: false when it is
// missing (nothing logged) or holds no JSON object (logged).
inline bool Record_Read(kit::Self self, const char* folder, const kit::Value& id, kit::Value* record)
{
    const std::string path = kit::global[v_working_directory].Text() + "DATA/" + folder +
                             f_string(self, id).Text() + ".owo";
    return f_file_exists(self, path).Bool() && Json_ReadFile(self, path, record) && record->IsStruct();
}

// A new ds_list of `count` entries, entry i what the script answers for i.
inline kit::Value List_Build(kit::Self self, int32_t count, int32_t script)
{
    const kit::Value list = f_ds_list_create(self);
    for (int32_t i = 0; i < count; ++i)
        f_ds_list_set(self, list, i, kit::Call(script, self, self, i));
    return list;
}

// The language prefixes the records keep their texts under, by language index.
constexpr const char* kLanguagePrefixes[] = {"ENG", "ESP", "FRA", "JAP"};

// A record's text in the current language: the member its prefix names, or
// the English one when the record keeps no text in that language (the
// records carry English and Spanish only).
inline kit::Value Language_Text(kit::Self self, const kit::Value& texts)
{
    const kit::Value text = f_variable_struct_get(self, texts, script::language_get_prefix(self, self));
    return text.IsUndefined() ? f_variable_struct_get(self, texts, kLanguagePrefixes[0]) : text;
}

// The world-map cell [column, row] marked discovered (Map keeps rows of
// cells: [row][column]); a newly found cell adds its share to Map_discover.
inline void Map_Discover(kit::Self self, const kit::Value& cell)
{
    const int32_t column = cell.At(0).Int(), row = cell.At(1).Int();
    kit::Value map = kit::global[v_Map].Get();
    kit::Value cells = map.At(row);
    if (!kit::Less(cells.At(column), 1))
        return;
    cells[column] = 1;
    map[row] = cells;
    kit::global[v_Map] = map;
    const kit::Value count = f_sprite_get_width(self, spr::s_world_map) / kit::Value(4) *
                             (f_sprite_get_height(self, spr::s_world_map) / kit::Value(4));
    kit::global[v_Map_discover] = kit::global[v_Map_discover].Get() + kit::Value(1) / count;
}

// A call of `callback` with the entries of `args`, `frames` steps from now on
// the game's time source (as the runner calls one: the global struct as self
// unless the callback is a bound method). The source is destroyed once it
// has fired: a one-shot source left stopped would stay for the whole run.
inline kit::Value Call_After(kit::Self self, const kit::Value& frames, const kit::Value& callback, const kit::Value& args)
{
    constexpr int32_t kGameSource = 1, kUnitsFrames = 1;
    static constexpr kit::ScriptFunction fire = [](TBObjectBase* s, TBObjectBase* o, RValue* result, int argc,
                                                   RValue** argv) {
        return kit::Script_Run("__call_after", s, o, result, argc, argv, [](kit::Self call, kit::Other global, const kit::Args&) {
            const kit::Value list = call[v_args].Get();
            std::vector<kit::Value> values;
            for (int32_t i = 0; i < list.Length(); ++i)
                values.push_back(list.At(i));
            kit::CallValue(call[v_callback].Get(), global, global, values);
            f_time_source_destroy(call, call[v_source].Get());
            return kit::Value();
        });
    };
    kit::Value call = kit::Value::NewStruct();
    call.Set(v_callback, callback);
    call.Set(v_args, args);
    const kit::Value source = f_time_source_create(self, kGameSource, frames, kUnitsFrames, kit::Method_Of(fire, call.Object()),
                                                   kit::Value::NewArray());
    call.Set(v_source, source);
    f_time_source_start(self, source);
    return source;
}

// What a later piece of the game writes, reported once per name on the error
// console as the table's placeholders report an entry nobody wrote.
inline void Not_Written(const std::string& what)
{
    static std::set<std::string> reported;
    if (reported.insert(what).second)
        ErrorConsole.Output("%s is not written yet\n", what.c_str());
}

} // namespace game
