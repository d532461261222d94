// The game's readers of outside bytes as mutation rows: save files of every
// kind, the settings file, the key-map file, the external data file and a
// record file. Each case writes the damaged bytes where the game reads them,
// runs the game's reader, saves what loaded and runs a frame on it, in a
// child that started the game's data file through the program's start-up.
#pragma once

#include "hostile/fuzz_run.h"

#include "game_index.h"
#include "kit/kit.h"
#include "state.h"

#include "core/clock.h"
#include "core/child_process.h"
#include "app/main_loop.h"
#include "core/headless_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hostile_game {

using namespace kit;

inline Builtin f_gc_enable{"gc_enable"};

inline std::string Folder() { return testing::TempDir() + "hostile_game_" + std::to_string(getpid()) + "/"; }

inline std::string HostFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline MutatedBytes Bytes(const std::string& text) { return MutatedBytes(text.begin(), text.end()); }

inline void WriteGameFile(const std::string& name, const MutatedBytes& bytes)
{
    const Value file =
        f_file_text_open_write(nullptr, Value(Ref(nullptr, v_working_directory.Id()).Get()) + Value(name));
    f_file_text_write_string(nullptr, file, std::string(bytes.begin(), bytes.end()));
    f_file_text_close(nullptr, file);
}

inline Value Call0(int32_t code, std::vector<Value> args = {})
{
    TBObjectBase* self = g_pGlobalObject;
    return CallScript(code, self, self, args.data(), int32_t(args.size()));
}

// The game's own data file, started headless; a main controller with its
// lists and a new file's state, as the game's start-up leaves them.
inline void Start()
{
    Fuzz_Quiet();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string dir = Folder();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(GAME_DATA_FILE, dir + "data.win");
    Timing_UseSteppedClock(true);
    if (const int failed =
            Game_StartHeadlessHere(dir, kit::Game_Info(kit::g_GameTable, kit::g_GameTableCount), "save"))
        Fuzz_End(failed);
    // Each case's frame collects as a played game's frames do: a headless
    // start turns automatic collection off, and thousands of cases in one
    // process would otherwise keep every case's garbage.
    f_gc_enable(nullptr, true);
    // The start-up's order: macros and settings before the main controller.
    Call0(code::ovl_Script_init_set_macros);
    Call0(code::ovl_Script_default_set_settings);
    f_instance_create_depth(nullptr, 0, 0, 0, obj::o_Controller_main);
    game::ObjectVar_Set(obj::o_Controller_main, v_players_list, f_ds_list_create(nullptr));
    Call0(code::ovl_Script_default_set_file);
    Call0(code::ovl_Script_default_set_settings);
    Call0(code::ovl_Script_game_set_newgame, {-1});
    Call0(code::ovl_Script_game_set_player, {1, "second", Value::NewStruct()});
    WriteGameFile("data_external", Bytes(HostFile(GAME_DATA_EXTERNAL)));
    Call0(code::ovl_Script_import_data_external);
    game::ObjectVar_Set(obj::o_Controller_main, v_items_list, Call0(code::ovl_Script_item_set_list));
}

inline void Stop()
{
    App_EndRun();
    std::filesystem::remove_all(Folder());
}

// A case ends well when the reader refused or took the bytes without a
// runner error; what it took is saved again and a frame runs on it.
inline void Run(const std::function<void()>& read)
{
    std::string message;
    const bool clean = game::Script_Try(read, &message) && game::Script_Try(
                                                              [] {
                                                                  for (int64_t kind = 0; kind <= 7; ++kind)
                                                                      Call0(code::ovl_Script_game_save_file, {Value(kind), 5});
                                                                  Call0(code::ovl_Script_item_get_stat, {1, "STR"});
                                                                  MainLoop_Tick();
                                                              },
                                                              &message);
    if (!clean) {
        std::fprintf(stderr, "runner error on damaged input: %s\n", message.c_str());
        Fuzz_End(3);
    }
}

// The files a played game writes (every save kind, the key maps), kept
// beside the test by name for the seeds.
inline std::string SeedFile(const std::string& name) { return testing::TempDir() + "hostile_game_seed_" + name; }

inline void WritePlayedFiles()
{
    static bool written = false; // once per test program
    if (written)
        return;
    written = true;
    const ChildRun run = RunInChild([&] {
        Start();
        Call0(code::ovl_Script_flag_set, {2, 5, true});
        Call0(code::ovl_Script_game_save_file, {Value(int64_t(7)), 5});
        Call0(code::ovl_Script_game_save_file, {Value(int64_t(4))});
        Call0(code::ovl_Script_game_save_controls);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder() + "save/"))
            if (entry.path().extension() == ".uwu" || entry.path().filename() == "Keymaps.json")
                std::ofstream(SeedFile(entry.path().filename().string())) << HostFile(entry.path().c_str());
        Stop();
        return 0;
    });
    EXPECT_EQ(run.ExitCode(), 0) << run.output;
}

inline std::vector<MutatedBytes> SaveSeeds()
{
    WritePlayedFiles();
    std::vector<MutatedBytes> seeds;
    uint8_t kind = 0;
    for (const char* name : {"Game.uwu", "World.uwu", "Inventory.uwu", "Players.uwu", "Settings.uwu", "PFlags.uwu"}) {
        seeds.push_back(Bytes(HostFile(SeedFile(name).c_str())));
        seeds.back().insert(seeds.back().begin(), kind++);
    }
    return seeds;
}

// A case is a kind's byte (which file's place the rest takes) and the
// file; it is loaded as its kind and as the autosave that reads it too.
inline void ReadSave(const MutatedBytes& input)
{
    static const char* const kNames[] = {"Game", "World", "Inventory", "Players", "Settings", "PFlags"};
    const int kind = input.empty() ? 0 : input[0] % 6;
    const std::string place = kind >= 4 ? std::string(kNames[kind]) + ".uwu"
                                        : "/Slot_5/" + std::string(kNames[kind]) + ".uwu";
    Run([&] {
        WriteGameFile(place, input.empty() ? input : MutatedBytes(input.begin() + 1, input.end()));
        Call0(code::ovl_Script_game_load_file, {Value(int64_t(kind)), 5});
        Call0(code::ovl_Script_game_load_file, {Value(int64_t(7)), 5});
    });
}

inline std::vector<MutatedBytes> KeymapSeeds()
{
    WritePlayedFiles();
    return {Bytes(HostFile(SeedFile("Keymaps.json").c_str()))};
}

inline void ReadKeymap(const MutatedBytes& input)
{
    Run([&] {
        WriteGameFile("Keymaps.json", input);
        Call0(code::ovl_Script_game_load_controls);
    });
}

inline std::vector<MutatedBytes> ExternalSeeds() { return {Bytes(HostFile(GAME_DATA_EXTERNAL))}; }

// A damaged data file over a DATA folder an earlier import wrote.
inline void ReadExternal(const MutatedBytes& input)
{
    Run([&] {
        WriteGameFile("data_external", input);
        Call0(code::ovl_Script_import_data_external);
        // The lists are the case's own: destroyed, or thousands of cases in one
        // process keep every case's records alive.
        for (const int32_t script :
             {code::ovl_Script_item_set_list, code::ovl_Script_quests_set_list, code::ovl_Script_skills_set_list})
            f_ds_list_destroy(nullptr, Call0(script));
        Call0(code::ovl_Script_artifact_init);
    });
}

inline std::vector<MutatedBytes> RecordSeeds()
{
    return {Bytes("{\n\t\"DESC\": {\n\t\t\"ENG\": \"A knife.\",\n\t\t\"ESP\": \"Un cuchillo.\"\n\t},\n\t\"KIND\": "
                  "\"DAGGER\",\n\t\"NAME\": {\n\t\t\"ENG\": \"Knife\"\n\t},\n\t\"STR\": 4,\n\t\"TIER\": 2\n}"),
            Bytes("{ \"ENG\": { \"NAME\": \"Errand\", \"DESC\": \"d\" }, \"MAIN\": 1, \"LVL\": 2 }")};
}

// A damaged record read as an item, a quest, a skill and an artifact.
inline void ReadRecord(const MutatedBytes& input)
{
    Run([&] {
        for (const char* folder : {"DATA/ITEMS/1.owo", "DATA/QUESTS/1.owo", "DATA/SKILLS/1.owo", "DATA/ARTIFACTS/1.owo"})
            WriteGameFile(folder, input);
        // The new list takes the old one's place, which is destroyed as the
        // game would (it keeps one).
        const Value old = game::ObjectVar_Get(obj::o_Controller_main, v_items_list);
        game::ObjectVar_Set(obj::o_Controller_main, v_items_list, Call0(code::ovl_Script_item_set_list));
        f_ds_list_destroy(nullptr, old);
        Call0(code::ovl_Script_item_get_struct, {1});
        Call0(code::ovl_Script_quests_get_struct, {1});
        Call0(code::ovl_Script_skills_get_struct, {1});
        Call0(code::ovl_Script_artifact_get_struct, {1});
    });
}

inline const std::vector<FuzzTarget>& Targets()
{
    static const std::vector<FuzzTarget> targets = {
        {"game_saves", SaveSeeds, ReadSave, false, Start, Stop},
        {"game_keymaps", KeymapSeeds, ReadKeymap, false, Start, Stop},
        {"game_external", ExternalSeeds, ReadExternal, false, Start, Stop},
        {"game_records", RecordSeeds, ReadRecord, false, Start, Stop},
    };
    return targets;
}

inline std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const FuzzTarget& t : Targets())
        names.push_back(t.name);
    return names;
}

inline const FuzzTarget& Target(const std::string& name)
{
    for (const FuzzTarget& t : Targets())
        if (name == t.name)
            return t;
    std::abort();
}

} // namespace hostile_game
