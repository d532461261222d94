// Games the benchmarks run: a writer-made game either loaded and entered
// directly (its first room, no display) or started headless by the runner's
// own start-up, frames run back to back.
#pragma once

#include "app/app.h"
#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/process.h"
#include "core/update_phases.h"
#include "gamedata/writer.h"
#include "gfx/display.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/memory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The game's native code: one table of code entries, by index.
template <size_t N>
const CompiledGameInfo* Bench_GameCode(const CompiledScriptEntry (&table)[N])
{
    static CompiledName* none[] = {nullptr};
    static CompiledGameInfo game{nullptr, 0, 0, 0, int32_t(N), none, none, table, nullptr};
    return &game;
}

// A game without native code.
inline const CompiledGameInfo* Bench_NoCode()
{
    static CompiledName* none[] = {nullptr};
    static CompiledGameInfo game{nullptr, 0, 0, 0, 0, none, none, nullptr, nullptr};
    return &game;
}

// A "RAW " texture page of side x side pixels, each the colour colour(x, y) gives.
template <class Colour>
std::vector<uint8_t> Bench_RawPage(int32_t side, Colour colour)
{
    std::vector<uint8_t> b(16 + size_t(side) * size_t(side) * 4);
    std::memcpy(b.data(), "RAW ", 4);
    std::memcpy(b.data() + 4, &side, 4);
    std::memcpy(b.data() + 8, &side, 4);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const uint32_t c = colour(x, y);
            std::memcpy(b.data() + 16 + (size_t(y) * size_t(side) + size_t(x)) * 4, &c, 4);
        }
    return b;
}

// A game of the window size whose one texture page is the given square page.
inline gamedata::GameProject Bench_OnePageGame(const char* name, int32_t width, int32_t height,
                                               const std::vector<uint8_t>& page, int32_t side)
{
    gamedata::GameProject p;
    p.header.gameName = name;
    p.header.windowWidth = width;
    p.header.windowHeight = height;
    p.header.roomOrder = {0};
    p.code.texturePages = {{0, 0, uint32_t(side), uint32_t(side), 0, page, uint32_t(page.size())}};
    return p;
}

// Sprite 0 as a 16 x 16 box, for benchmarks whose instances collide without sprite data.
inline bool Bench_SquareSprite(int32_t sprite, SpriteShape* out)
{
    if (sprite != 0)
        return false;
    *out = SpriteShape{1, 16, 16, 0, 0, 0.0f, 0.0f, 15.0f, 15.0f, false, false, false};
    return true;
}

// Loads the game and enters its first room as the runner enters it; the
// image must stay while the room lives.
inline void Bench_EnterRoom(const gamedata::GameProject& project, const CompiledGameInfo* code,
                            std::vector<uint8_t>* image)
{
    CompiledGame_Link(code);
    g_pCompiledGameInfo = static_cast<CompiledGameInfo*>(Memory_Alloc(sizeof(CompiledGameInfo), MEM_HERE, true));
    InitCompiledGameInfo(g_pCompiledGameInfo);
    *image = gamedata::GameData_Build(project);
    g_ConsoleSettings.quiet = true;
    Room_InstallLoaders();
    GameData_Prescan(image->data(), uint32_t(image->size()));
    Game_LoadChunks(image->data(), uint32_t(image->size()));
    Run_StartGame();
}

// Enters the room as above, every instance given sprite 0 as a 16 x 16 box.
inline void Bench_EnterRoomOfBoxes(const gamedata::GameProject& project, const CompiledGameInfo* code,
                                   std::vector<uint8_t>* image)
{
    Bench_EnterRoom(project, code, image);
    g_InstanceHooks.spriteShape = Bench_SquareSprite;
    for (CInstance* i = g_InstanceHooks.activeFirst(); i != nullptr; i = i->next) {
        i->SetSprite(0);
        i->Compute_BoundingBox(false);
    }
}

// Starts the game through the process's start-up, from a data file in a
// folder of its own, headless or in a window on the display DISPLAY names;
// false when it does not start.
inline bool Bench_StartGame(const char* name, const gamedata::GameProject& project, const CompiledGameInfo* code,
                            bool headless)
{
    static std::string dir; // removed when the program ends
    dir = std::filesystem::temp_directory_path().string() + "/" + name + "_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    const std::vector<uint8_t> bytes = gamedata::GameData_Build(project);
    std::ofstream(dir + "data.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (chdir(dir.c_str()) != 0)
        return false;
    App_LinkGame(code);
    g_Process.commandLine = headless ? "runner -game data.win -headless -noaudio" : "runner -game data.win -noaudio";
    if (!App_BeginRun() || !g_Process.gameRunning)
        return false;
    g_RunState.framePacing = false;
    // The display's vsync stand-in sleeps to the room speed; frames run back to back here.
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    return true;
}

inline bool Bench_StartHeadless(const char* name, const gamedata::GameProject& project, const CompiledGameInfo* code)
{
    return Bench_StartGame(name, project, code, true);
}
