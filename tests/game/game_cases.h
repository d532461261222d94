// Tables of cases run in one game: each case a call the game's code makes
// (the global struct as self), its result shown as text and compared.
#pragma once

#include "harness.h"

#include "game_index.h"
#include "state.h"
#include "value/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cases {

using namespace kit;

inline Builtin f_variable_global_get{"variable_global_get"};

// A library function by code index, with the global struct as self.
inline Value Lib(int32_t code, std::vector<Value> args = {})
{
    return CallScript(code, g_pGlobalObject, g_pGlobalObject, args.data(), int32_t(args.size()));
}

inline Value Arr(std::vector<Value> items)
{
    Value out = Value::NewArray();
    for (size_t i = 0; i < items.size(); ++i)
        out[int32_t(i)] = items[i];
    return out;
}

inline void SetMember(const Value& object, const char* name, const Value& value)
{
    f_variable_struct_set(nullptr, object, name, value);
}

inline Value Obj(std::vector<std::pair<const char*, Value>> members)
{
    const Value out = Value::NewStruct();
    for (const auto& [name, value] : members)
        SetMember(out, name, value);
    return out;
}

inline Value Member(const Value& object, const char* name)
{
    return f_variable_struct_get(nullptr, object, name);
}

// A value as text: strings quoted, 64-bit integers with an "i", structs with their names sorted.
inline std::string Show(const Value& v)
{
    char text[64];
    switch (v.Kind()) {
    case KIND_UNDEFINED:
    case KIND_UNSET: return "undefined";
    case KIND_STRING: return "\"" + v.Text() + "\"";
    case KIND_BOOL: return v.Bool() ? "true" : "false";
    case KIND_INT32:
    case KIND_INT64: return "i" + std::to_string(v.Int64());
    case KIND_NUMBER: std::snprintf(text, sizeof text, "%.17g", v.Real()); return text;
    case KIND_ARRAY: {
        std::string out = "[";
        for (int32_t i = 0; i < v.Length(); ++i)
            out += (i > 0 ? ", " : "") + Show(v.At(i));
        return out + "]";
    }
    case KIND_OBJECT: {
        const Value names = f_variable_struct_get_names(nullptr, v);
        std::vector<std::string> sorted;
        for (int32_t i = 0; i < names.Length(); ++i)
            sorted.push_back(names.At(i).Text());
        std::sort(sorted.begin(), sorted.end());
        std::string out = "{";
        for (const std::string& name : sorted)
            out += (out.size() > 1 ? ", " : "") + name + ": " + Show(Member(v, name.c_str()));
        return out + "}";
    }
    default: return f_typeof(nullptr, v).Text();
    }
}

// Probe texts travel as lines: line ends are marked.
inline std::string OneLine(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? "<LF>" : c == '\r' ? "<CR>" : std::string(1, c);
    return out;
}

struct Case {
    const char* what;
    std::function<Value()> call;
    std::string expect;
};

// Runs every case in one game after its start and compares the texts.
// `check` looks at the run's result while its save folder still exists.
// `prepare` adds rooms and instances to the game before it runs; error
// lines holding one of the `allowed` texts are expected ones.
inline harness::RunResult RunCases(const std::vector<Case>& cases,
                                   std::function<void(const harness::RunResult&)> check = {},
                                   std::function<void(harness::GameHarness&)> prepare = {},
                                   const std::vector<std::string>& allowed = {})
{
    harness::GameHarness h;
    EXPECT_TRUE(h.Ready()) << h.Error();
    if (prepare)
        prepare(h);
    for (const Case& c : cases)
        h.Probe(0, c.what, [call = c.call] {
            // A runner error in a case is its result, so the other cases still run.
            std::string text, message;
            if (!game::Script_Try([&] { text = Show(call()); }, &message))
                text = "error: " + message;
            return OneLine(text);
        });
    const harness::RunResult r = h.Run(1);
    if (check)
        check(r);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The boot's placeholders are expected; every other line must be allowed.
    for (const std::string& line : harness::Unexpected(r.errors))
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](const std::string& a) { return line.find(a) != std::string::npos; }))
            ADD_FAILURE() << "error line: " << line;
    for (const Case& c : cases)
        EXPECT_EQ(r.Text(c.what), OneLine(c.expect)) << c.what;
    return r;
}

// A player that only stands where it is placed: the player objects' events
// left out (for tests of what reads the player, not of the player itself).
inline void BarePlayer(harness::GameHarness& h)
{
    h.BareObject(obj::parent_Player);
    h.BareObject(obj::o_Player_Zode);
}

inline Value L(int32_t code, std::vector<Value> args = {}) { return Lib(code, std::move(args)); }

// Files of the game's working directory, through the runner's own file
// functions (writes land in the save area, reads look there first).
inline Value WorkingDirectory() { return Value(Ref(nullptr, v_working_directory.Id()).Get()); }

inline void WriteText(const std::string& name, const std::string& text)
{
    const Value file = f_file_text_open_write(nullptr, WorkingDirectory() + Value(name));
    f_file_text_write_string(nullptr, file, text);
    f_file_text_close(nullptr, file);
}

inline std::string ReadText(const std::string& name)
{
    const Value file = f_file_text_open_read(nullptr, WorkingDirectory() + Value(name));
    const std::string text = L(code::ovl_Script_file_text_read_whole, {file}).Text();
    f_file_text_close(nullptr, file);
    return text;
}

// A file of the build (the game's data files) read whole.
inline std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace cases
