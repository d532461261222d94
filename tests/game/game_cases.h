// Tables of cases run in one game: each case a call the game's code makes
// (the global struct as self), its result shown as text and compared.
#pragma once

#include "builtin_handles.h"
#include "harness.h"

#include "game_index.h"
#include "state.h"
#include "value/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cases {

using namespace kit;

using handles::f_variable_global_get;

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

// --- pixels ---------------------------------------------------------------------------------------------

using handles::f_surface_getpixel_ext;

// The drawing state a read-back starts and ends with: the first font, white, opaque, text from the top left,
// normal blending.
inline void Draw_Reset()
{
    f_draw_set_font(nullptr, fnt::font_1);
    f_draw_set_colour(nullptr, 0xFFFFFF);
    f_draw_set_alpha(nullptr, 1);
    f_draw_set_halign(nullptr, 0);
    f_draw_set_valign(nullptr, 0);
    f_gpu_set_blendmode(nullptr, 0);
}

// What a drawing leaves on a cleared w x h surface: every pixel as 0xAABBGGRR, row by row.
inline std::vector<uint32_t> Drawn(const std::function<void()>& draw, int w = 128, int h = 64)
{
    const Value surface = f_surface_create(nullptr, w, h);
    f_surface_set_target(nullptr, surface);
    f_draw_clear_alpha(nullptr, 0, 0);
    Draw_Reset();
    draw();
    Draw_Reset();
    f_surface_reset_target(nullptr);
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(uint32_t(f_surface_getpixel_ext(nullptr, surface, x, y).Real()));
    f_surface_free(nullptr, surface);
    return out;
}

// How many pixels of the rectangle of a surface are not fully transparent.
inline int Painted(const Value& surface, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += (uint32_t(f_surface_getpixel_ext(nullptr, surface, x, y).Real()) >> 24) != 0;
    return n;
}

// The frame's window pixel in the middle of the pixel (x, y) of a 384-wide view (or of the GUI layer at its
// base size): the window may be larger than either.
inline std::string ViewPixel(double x, double y)
{
    const double scale = ::f_window_get_width(nullptr).Real() / 384;
    return harness::Pixel(int32_t((x + 0.5) * scale), int32_t((y + 0.5) * scale));
}

// --- layers ---------------------------------------------------------------------------------------------

inline Builtin f_layer_get_all{"layer_get_all"};
using handles::f_layer_get_name;
inline Builtin f_layer_sequence_get_sequence{"layer_sequence_get_sequence"};
inline Builtin f_layer_sequence_get_speedscale{"layer_sequence_get_speedscale"};

// The room's layers of a name, as [depth, [[sequence name, speed scale] of
// each element]] each (a preview's "Sequences" layer and what it plays).
inline Value Sequence_Layers(const char* name = "Sequences")
{
    Value out = Value::NewArray();
    const Value all = f_layer_get_all(nullptr);
    for (int32_t i = 0; i < all.Length(); ++i) {
        if (f_layer_get_name(nullptr, all.At(i)).Text() != name)
            continue;
        const Value elements = f_layer_get_all_elements(nullptr, all.At(i));
        Value played = Value::NewArray();
        for (int32_t e = 0; e < elements.Length(); ++e)
            played[e] = Arr({Member(f_layer_sequence_get_sequence(nullptr, elements.At(e)), "name"),
                             f_layer_sequence_get_speedscale(nullptr, elements.At(e))});
        out[out.Length()] = Arr({f_layer_get_depth(nullptr, all.At(i)), played});
    }
    return out;
}

// A probe after `frame` that shows what `read` answers, on one line; a
// runner error in it is its result ("error: <message>"), so the run goes on.
inline void Show_At(harness::GameHarness& h, int frame, const std::string& key, std::function<Value()> read)
{
    h.Probe(frame, key, [read = std::move(read)] {
        std::string text, message;
        if (!game::Script_Try([&] { text = Show(read()); }, &message))
            text = "error: " + message;
        return OneLine(text);
    });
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
        Show_At(h, 0, c.what, c.call);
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

// A script called from the main controller, as the game's objects call it
// (new instances take the caller's depth).
inline Value OnController(int32_t code, std::vector<Value> args)
{
    TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
    return CallScript(code, caller, caller, args.data(), int32_t(args.size()));
}

// The menu sounds a run played (it records its audio), in order, with their
// pitches: "cursor 1.1", "confirm 1", "back 0.7"; with `frames` each after
// the frame it was played in ("41:cursor 1.1").
inline std::vector<std::string> Menu_Sounds(const harness::RunResult& r, bool frames = false)
{
    std::vector<std::string> out;
    const std::vector<harness::AudioCall> plays = r.AudioCalls("audio_play_sound");
    const std::vector<harness::AudioCall> pitches = r.AudioCalls("audio_sound_pitch");
    for (size_t i = 0; i < plays.size() && i < pitches.size(); ++i) {
        const double sound = plays[i].args.empty() ? -1 : plays[i].args[0];
        const char* name = sound == double(snd::snd_cursor)    ? "cursor"
                           : sound == double(snd::snd_confirm)   ? "confirm"
                           : sound == double(snd::snd_menu_back) ? "back"
                                                                 : nullptr;
        if (!name)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s %g", name, pitches[i].args.size() > 1 ? pitches[i].args[1] : -1);
        out.push_back(frames ? std::to_string(plays[i].frame) + ":" + text : std::string(text));
    }
    return out;
}

// A frame-by-frame run ended well: exit code 0 and no error line but the placeholders'.
inline void ExpectCleanRun(const harness::RunResult& r)
{
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
}

// Files of the game's working directory, through the runner's own file
// functions (writes land in the save area, reads look there first).
inline Value WorkingDirectory() { return Value(Ref(nullptr, v_working_directory.Id()).Get()); }

inline void WriteText(const std::string& name, const std::string& text)
{
    const Value file = f_file_text_open_write(nullptr, WorkingDirectory() + Value(name));
    f_file_text_write_string(nullptr, file, text);
    f_file_text_close(nullptr, file);
}

inline std::string ReadWorkingText(const std::string& name)
{
    const Value file = f_file_text_open_read(nullptr, WorkingDirectory() + Value(name));
    const std::string text = L(code::ovl_Script_file_text_read_whole, {file}).Text();
    f_file_text_close(nullptr, file);
    return text;
}

// A colour as the pixel probes write it: "rrggbb".
inline std::string Hex(double colour)
{
    char text[8];
    const uint32_t c = uint32_t(colour);
    std::snprintf(text, sizeof text, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

// A pixel "rrggbb" whose channels are each within 3 of the reference (the
// driver rounds the shaders' maths).
inline bool Near(const std::string& got, double r, double g, double b)
{
    if (got.size() != 6)
        return false;
    const double want[] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(std::stoi(got.substr(size_t(i) * 2, 2), nullptr, 16) - want[i]) > 3)
            return false;
    return true;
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
