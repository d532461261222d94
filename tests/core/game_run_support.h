// A writer-made game run through the runner's own start-up, headless on the
// software OpenGL device, in a child process (the start-up's state is
// process-wide): the game's native code is a small table of routines, the
// child steps the main loop frame by frame and hands back the back buffer
// it drew and everything it printed.
#pragma once

#include "core/child_process.h"
#include "core/headless_start.h"
#include "draw/app_support.h"

#include "app/app.h"
#include "app/main_loop.h"
#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "code/compiled_game.h"
#include "core/main_loop.h"
#include "core/process.h"
#include "gamedata/writer.h"
#include "gfx/frame.h"
#include "value/convert.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// One entry of the game's code table: its position is its code index. A
// script entry gives its routine as `script` (with a null `routine`).
struct GameCode {
    const char* name;
    EventRoutine routine;
    ScriptRoutine script = nullptr;
};

// A built-in called from the game's code by name; the result as a number
// (0 when it left none). Strings and arrays pass as RValues; those made for
// the call are released after it.
inline RValue Builtin(const char* name, std::initializer_list<CallArg> args, TBObjectBase* self = nullptr)
{
    int id = -1;
    RValue result;
    RValue_FromReal(&result, 0);
    BuiltinFunctionEntry* entry;
    TRoutine routine;
    int argc;
    if (!FunctionId_FindByName(name, &id) || !BuiltinFunction_GetEntry(id, &entry, &routine, &argc)) {
        std::printf("no built-in %s\n", name);
        return result;
    }
    std::vector<RValue> values = CallArgValues(args);
    auto* instance = reinterpret_cast<CInstance*>(self);
    routine(result, instance, instance, int(values.size()), values.data());
    return result;
}
inline RValue N(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}
inline RValue S(const char* text)
{
    RValue v;
    RValue_InitUnset(&v);
    RValue_SetString(&v, text);
    return v;
}
inline double Num(const RValue& v) { return RValue_GetReal(&v); }
// A call's result is released once read.
inline double Num(RValue&& made)
{
    const double value = RValue_GetReal(&made);
    RValue_FreeIfRef(&made);
    return value;
}
// A global built-in variable as a number (application_surface, room, ...).
inline double Global(const char* name)
{
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &out);
    const double value = RValue_GetReal(&out);
    RValue_FreeIfRef(&out);
    return value;
}

inline void SetGlobal(const char* name, double value)
{
    const RValue v = N(value);
    BuiltinVariable_Write(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &v);
}

// The back buffer as the child read it after its last frame.
struct GameFrame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAABBGGRR, rows top first
    std::string output;           // the child's standard output
    int exitCode = -1;

    uint32_t At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * size_t(width) + size_t(x)] : 0;
    }
};

// A layered game of one black room of the given size (the window's too)
// holding one instance (id 100001) of an object whose Draw event is code 0,
// on the instance layer "Instances" (id 2, depth 0).
inline gamedata::GameProject Game_OneDrawer(const char* name, int32_t width, int32_t height)
{
    gamedata::GameProject p;
    p.header.gameName = name;
    p.header.windowWidth = uint32_t(width);
    p.header.windowHeight = uint32_t(height);
    p.header.roomOrder = {0};
    gamedata::ObjectRecord o;
    o.name = "o_draw";
    o.events.resize(8 + 1); // the Draw event type
    o.events[8].push_back(gamedata::ObjectEventEntry{0, 0});
    p.objects = {o};
    gamedata::RoomRecord room;
    room.name = "r_game";
    room.width = width;
    room.height = height;
    gamedata::RoomInstanceEntry i;
    i.objectIndex = 0;
    i.id = 100001;
    room.instances = {i};
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 2;
    layer.instances = {100001};
    room.layers = {layer};
    p.rooms = {room};
    return p;
}

// Places an instance of the object at (x, y) in the first room, on its first layer.
inline void Game_AddInstance(gamedata::GameProject* p, int32_t object, int32_t id, int32_t x, int32_t y)
{
    gamedata::RoomInstanceEntry i;
    i.objectIndex = object;
    i.id = id;
    i.x = x;
    i.y = y;
    p->rooms[0].instances.push_back(i);
    p->rooms[0].layers[0].instances.push_back(id);
}

// A writer-made shader pair: a vertex shader that passes colour and texture
// coordinates on through the built-in matrices, and the given fragment shader.
inline gamedata::ShaderResourceRecord Game_Shader(const char* name, const char* fragment)
{
    gamedata::ShaderResourceRecord s;
    s.name = name;
    s.vertexSource = gamedata::ShaderSource_PlainVertex();
    s.fragmentSource = fragment;
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

// Sprite 0, "spr_quad": 4 x 4 in quadrants red, green / blue, white, on
// texture page 0 as entry 0.
inline void Game_AddQuadrantSprite(gamedata::GameProject* p)
{
    std::vector<uint8_t> page(16 + 64);
    std::memcpy(page.data(), "RAW ", 4);
    const int32_t side = 4;
    std::memcpy(page.data() + 4, &side, 4);
    std::memcpy(page.data() + 8, &side, 4);
    const uint32_t quad[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::memcpy(page.data() + 16 + (y * 4 + x) * 4, &quad[(y / 2) * 2 + x / 2], 4);
    p->code.texturePages = {{0, 0, 4, 4, 0, page, uint32_t(page.size())}};
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4};
    p->code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::SpriteRecord s;
    s.name = "spr_quad";
    s.width = s.height = 4;
    s.bboxRight = s.bboxBottom = 3;
    s.frames = {0};
    p->sprites = {s};
}

// A 16 x 16 sprite of one colour (RGBA as the page stores it) on a page of
// its own, with `frames` frames of that one image; the caller tweaks it.
inline gamedata::SpriteRecord& Game_AddSquareSprite(gamedata::GameProject* p, uint32_t colour, int frames = 1)
{
    const std::vector<uint8_t> page = RawPage(16, 16, std::vector<uint32_t>(16 * 16, colour));
    p->code.texturePages = {{0, 0, 16, 16, 0, page, uint32_t(page.size())}};
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
    p->code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::SpriteRecord s;
    s.name = "spr_square";
    s.frames.assign(size_t(frames), 0);
    p->sprites = {s};
    return p->sprites.back();
}

// The game's run in this process: the program's start-up, `frames` frames
// of the main loop, then the back buffer written to dir + "frame.bin".
inline int Game_RunHere(const std::string& dir, const std::vector<GameCode>& code, int frames,
                        const std::function<void(int)>& afterFrame,
                        const char* commandLine = "runner -game data.win -headless -noaudio")
{
    static std::vector<CompiledScriptEntry> scripts;
    for (const GameCode& c : code)
        scripts.push_back(c.script != nullptr ? CompiledScriptEntry{c.name, {.script = c.script}, nullptr}
                                              : CompiledScriptEntry{c.name, {.event = c.routine}, nullptr});
    static CompiledName* none[] = {nullptr};
    static CompiledGameInfo game;
    game = CompiledGameInfo{nullptr, 0, 0, 0, int32_t(scripts.size()), none, none, scripts.data(), nullptr};
    if (const int failed = Game_StartHeadlessHere(dir, &game, "data", commandLine))
        return failed;
    for (int frame = 1; frame <= frames && g_Process.gameRunning; ++frame) {
        MainLoop_Tick();
        if (afterFrame)
            afterFrame(frame);
    }
    int w = 0, h = 0, format = 0;
    Graphics_GetDisplaySize(&w, &h);
    uint8_t* p = GR_ReadBackBuffer(0, 0, &w, &h, &format);
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &w, 4);
    std::memcpy(bytes.data() + 4, &h, 4);
    if (p != nullptr)
        bytes.insert(bytes.end(), p, p + size_t(w) * size_t(h) * 4);
    std::free(p);
    WriteBytes(dir + "frame.bin", bytes);
    std::fflush(stdout);
    return 0;
}

// Game_Run's count of the runs of the running test, from 0 at each test's start.
struct GameRunCounter : testing::EmptyTestEventListener {
    static inline int calls = 0;
    void OnTestStart(const testing::TestInfo&) override { calls = 0; }
};

// Builds the file, starts it as `runner -game data.win -headless -noaudio`
// does and runs `frames` frames of the main loop; `afterFrame(n)` runs in
// the game's process after frame n (from 1). The project's CODE entries
// are named after `code`; the files named in `besides` are copied into the
// game's folder; another command line may be given.
//
// The game runs in a fresh process: this test program again, filtered to
// the running test, which meets the same call and runs the game instead (a
// forked child would inherit the device threads of tests that drew before).
// Without `codeChunk` the file has no CODE chunk: the code is the program's alone.
inline GameFrame Game_Run(gamedata::GameProject project, const std::vector<GameCode>& code, int frames,
                          const std::function<void(int)>& afterFrame = {},
                          const std::vector<std::string>& besides = {},
                          const char* commandLine = "runner -game data.win -headless -noaudio", bool codeChunk = true)
{
    // Runs are counted per run of a test (a repeated test counts afresh):
    // the game's process runs that test alone.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string testName = std::string(test->test_suite_name()) + "." + test->name();
    [[maybe_unused]] static const bool counting = [] {
        testing::UnitTest::GetInstance()->listeners().Append(new GameRunCounter);
        return true;
    }();
    const int call = GameRunCounter::calls++;
    if (const char* child = std::getenv("RUNNER_GAME_RUN_DIR")) {
        if (std::atoi(std::getenv("RUNNER_GAME_RUN_CALL")) == call)
            Child_Exit(Game_RunHere(child, code, frames, afterFrame, commandLine));
        // An earlier run of the test: the parent checks it; here it only
        // has to let the test reach the run this process is for.
        GameFrame passed;
        passed.exitCode = 0;
        return passed;
    }
    std::vector<gamedata::CodeRecord> entries;
    for (const GameCode& c : code)
        entries.push_back(gamedata::CodeRecord{c.name, {}, 0, 0, {}});
    if (codeChunk)
        project.code.entries = entries;
    const std::string dir = testing::TempDir() + "game_run_" + std::to_string(getpid()) + "_" +
                            std::to_string(call) + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    WriteBytes(dir + "data.win", gamedata::GameData_Build(project));
    for (const std::string& file : besides)
        std::filesystem::copy_file(file, dir + std::filesystem::path(file).filename().string());

    const std::string filter = "--gtest_filter=" + testName;
    const ChildRun run = RunInChild([&] {
        setenv("RUNNER_GAME_RUN_DIR", dir.c_str(), 1);
        setenv("RUNNER_GAME_RUN_CALL", std::to_string(call).c_str(), 1);
        // The run is this one test, whatever shard of its program the parent is.
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_STATUS_FILE");
        execl("/proc/self/exe", "game_run", filter.c_str(), static_cast<char*>(nullptr));
        return 95;
    });
    GameFrame f;
    f.output = run.output;
    f.exitCode = run.ExitCode();
    const std::vector<uint8_t> bytes = ReadBytes(dir + "frame.bin");
    if (bytes.size() >= 8) {
        std::memcpy(&f.width, bytes.data(), 4);
        std::memcpy(&f.height, bytes.data() + 4, 4);
        f.pixels.resize((bytes.size() - 8) / 4);
        if (!f.pixels.empty()) // a run that shut the device down read none
            std::memcpy(f.pixels.data(), bytes.data() + 8, f.pixels.size() * 4);
    }
    std::filesystem::remove_all(dir);
    return f;
}
