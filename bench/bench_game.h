// Benchmarks that run a writer-made game in their own process: the game's
// native code table linked, the data loaded and its first room entered.
#pragma once

#include "code/compiled_game.h"
#include "core/game_data.h"
#include "gamedata/writer.h"
#include "room/room.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/memory.h"

#include <vector>

// Links the table (kept for the run; none for a game without code) as the game's code.
inline void Bench_LinkCode(const CompiledScriptEntry* table, int32_t count)
{
    static CompiledName* none[] = {nullptr};
    static CompiledGameInfo game;
    game = CompiledGameInfo{nullptr, 0, 0, 0, count, none, none, table, nullptr};
    CompiledGame_Link(&game);
    g_pCompiledGameInfo = static_cast<CompiledGameInfo*>(Memory_Alloc(sizeof(CompiledGameInfo), MEM_HERE, true));
    InitCompiledGameInfo(g_pCompiledGameInfo);
}

// Builds the game's data into `image` (which must outlive the room), loads it
// quietly and starts the game in its first room.
inline void Bench_EnterGame(const gamedata::GameProject& p, std::vector<uint8_t>* image)
{
    *image = gamedata::GameData_Build(p);
    g_ConsoleSettings.quiet = true;
    Room_InstallLoaders();
    GameData_Prescan(image->data(), uint32_t(image->size()));
    Game_LoadChunks(image->data(), uint32_t(image->size()));
    Run_StartGame();
}
