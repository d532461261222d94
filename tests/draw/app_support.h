// Writer-made games started through the runner's own start-up, headless, in
// a child process: the body runs after the start-up with the game's first
// room entered, calls built-ins by name and checks what they give with the
// usual assertions (their messages reach the parent with the child's output).
#pragma once

#include "core/child_process.h"
#include "core/headless_start.h"
#include "core/builtin_call_support.h"

#include "app/app.h"
#include "app/main_loop.h"
#include "code/builtin_variables.h"
#include "core/process.h"
#include "code/compiled_game.h"
#include "gamedata/project.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "gfx/image_codec.h"
#include "gamedata/writer.h"
#include "value/exception.h"
#include "value/convert.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A 16-byte "RAW " header and RGBA pixels: a texture page the device reads as it stands.
inline std::vector<uint8_t> RawPage(int width, int height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> bytes(16 + pixels.size() * 4);
    const int32_t header[4] = {0, width, height, 0};
    std::memcpy(bytes.data(), header, 16);
    std::memcpy(bytes.data(), "RAW ", 4);
    std::memcpy(bytes.data() + 16, pixels.data(), pixels.size() * 4);
    return bytes;
}

inline RValue Text(const char* text)
{
    RValue v;
    RValue_CreateString(&v, text);
    return v;
}

// Reads the member of a struct value (undefined when it has none), found
// the way named members are stored.
inline RValue Member(const RValue& object, const char* name)
{
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    if (RValue_Kind(&object) == KIND_OBJECT && object.obj != nullptr) {
        const int id = Variable_SlotForName(object.obj, name);
        if (RValue* cell = id >= 0 ? TBObjectBase_FindMemberInMap(object.obj, id) : nullptr)
            RValue_CopyInit(&out, cell);
    }
    return out;
}

// A PNG file's pixels as RGBA words (none when it does not decode).
inline std::vector<uint32_t> ReadPNGFile(const std::string& path, int* w, int* h)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    *w = *h = 0;
    const uint8_t* px = bytes.empty() ? nullptr : ReadPNG_ToRGBA(bytes.data(), bytes.size(), w, h, false);
    std::vector<uint32_t> out(px != nullptr ? size_t(*w * *h) : 0);
    if (px != nullptr)
        std::memcpy(out.data(), px, out.size() * 4);
    ReadPNG_Free();
    return out;
}

inline double Real(const RValue& v)
{
    return RValue_GetReal(&v);
}

inline uint32_t Kind(const RValue& v)
{
    return RValue_Kind(&v);
}

inline std::string Str(const RValue& v)
{
    return RValue_Kind(&v) == KIND_STRING ? RValue_GetStringArg(&v, 0) : "";
}
// A value made for the reading (a call's result, a member's copy) is released once read.
inline std::string Str(RValue&& made)
{
    const std::string text = Str(std::as_const(made));
    RValue_FreeIfRef(&made);
    return text;
}

// The probe object's Draw event runs the test's body inside a frame.
inline std::function<void()>& ProbeBody()
{
    static std::function<void()> body;
    return body;
}

inline void ProbeDraw(TBObjectBase*, TBObjectBase*)
{
    if (ProbeBody())
        ProbeBody()();
    ProbeBody() = nullptr; // once
}

// Its Image Loaded event (60) hands the test the event's map id.
inline std::function<void(int32_t map)>& ProbeImageLoaded()
{
    static std::function<void(int32_t)> seen;
    return seen;
}

inline void ProbeOther60(TBObjectBase*, TBObjectBase*)
{
    RValue map;
    RValue_Set(&map, KIND_UNDEFINED, 0);
    BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("async_load"), kNoArrayIndex, &map);
    if (ProbeImageLoaded())
        ProbeImageLoaded()(int32_t(RValue_GetReal(&map)));
}

inline const CompiledGameInfo* ProbeGameInfo()
{
    static CompiledName* const kNone[] = {nullptr};
    static const CompiledScriptEntry kScripts[] = {{"ovl_o_probe_Draw_0", {.event = ProbeDraw}, nullptr},
                                                   {"ovl_o_probe_Other_60", {.event = ProbeOther60}, nullptr}};
    static const CompiledGameInfo info = {nullptr, 0, 0, 0, 2, kNone, kNone, kScripts, nullptr};
    return &info;
}

class AppGameTest : public ::testing::Test {
public:
    // A game of one 64 x 48 room, window 64 x 48, black, holding the probe.
    static gamedata::GameProject Game()
    {
        const std::string dir = testing::TempDir() + "appgame_project_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "game.json") << R"({
  "name": "game", "header_version": 15, "major_version": 2, "game_speed": 60,
  "window": {"width": 64, "height": 48},
  "code": ["ovl_o_probe_Draw_0", "ovl_o_probe_Other_60"],
  "objects": [{"name": "o_probe", "events": [{"type": "draw", "code": "ovl_o_probe_Draw_0"},
                                             {"type": "other", "subtype": 60, "code": "ovl_o_probe_Other_60"}]}],
  "rooms": [{"name": "r_test", "width": 64, "height": 48, "colour": "#000000",
             "layers": [{"name": "Instances", "depth": 0, "instances": [{"object": "o_probe", "x": 0, "y": 0}]}]}]
})";
        gamedata::GameProject p;
        std::string error;
        EXPECT_TRUE(gamedata::GameProject_Read(dir, &p, &error)) << error;
        std::filesystem::remove_all(dir);
        return p;
    }

protected:
    void SetUp() override
    {
        // The game's process (see Run) works in its parent's folder.
        if (const char* parent = std::getenv(kGameDirVariable)) {
            dir_ = parent;
            return;
        }
        dir_ = testing::TempDir() + "appgame_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { if (!getenv("KEEP_APPGAME")) std::filesystem::remove_all(dir_); }

    // Starts the game as the program does (headless), runs body in the
    // probe's Draw event of the first frame, then `after` once the frame has
    // ended; the child's failures fail the test with its output.
    //
    // The game runs in a fresh process: this test program again, filtered to
    // the running test, which meets the same call and runs the game instead.
    // A forked child would inherit the device of tests that drew before it in
    // this process, with its threads gone and their locks as they were.
    void Run(const gamedata::GameProject& project, const std::function<void()>& body,
             const std::function<void()>& after = nullptr)
    {
        if (std::getenv(kGameDirVariable) != nullptr)
            Child_Exit(RunHere(body, after));
        WriteBytes(dir_ + "data.win", gamedata::GameData_Build(project));
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
        const ChildRun run = RunInChild([&] {
            setenv(kGameDirVariable, dir_.c_str(), 1);
            // The run is this one test, whatever shard of its program the parent is.
            unsetenv("GTEST_SHARD_INDEX");
            unsetenv("GTEST_TOTAL_SHARDS");
            unsetenv("GTEST_SHARD_STATUS_FILE");
            execl("/proc/self/exe", "app_game", filter.c_str(), static_cast<char*>(nullptr));
            return 95;
        });
        EXPECT_EQ(run.ExitCode(), 0) << run.output;
    }

    std::string dir_;

private:
    static constexpr const char* kGameDirVariable = "RUNNER_APP_GAME_DIR";

    // In the game's process: starts the game, runs the frame, answers 1 on any failure.
    int RunHere(const std::function<void()>& body, const std::function<void()>& after)
    {
        // No class of a collector the test made before its run: the start-up's replaces it.
        NineSlice_ForgetClass();
        if (const int failed = Game_StartHeadlessHere(dir_, ProbeGameInfo(), "save"))
            return failed;
        ProbeBody() = [&] {
            try {
                body();
            } catch (const TBOVLException& e) {
                ADD_FAILURE() << "script error: " << e.message;
            }
        };
        MainLoop_Tick();
        EXPECT_FALSE(ProbeBody()) << "the probe's Draw event did not run";
        if (after)
            after();
        std::fflush(stdout);
        return ::testing::Test::HasFailure() ? 1 : 0;
    }
};

// Calls a built-in by name with no self, the result undefined first as the
// runner's calls leave it.
inline RValue Call(const char* name, std::vector<RValue> args)
{
    return CallBuiltin(name, nullptr, std::move(args), true);
}
inline RValue Call(const char* name, std::initializer_list<CallArg> args = {})
{
    return Call(name, CallArgValues(args));
}

// The message a built-in reports, or "" when it reports none.
inline std::string ReportOf(const char* name, std::vector<RValue> args)
{
    try {
        Call(name, std::move(args));
    } catch (const TBOVLException& e) {
        return e.message;
    }
    return "";
}
