// The game's run state in a running game: new-file defaults, the settings
// tree, player records, flags, the new-game set-up and the save files of
// every kind, written and read back through the game's own scripts.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace state_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

using game_calls::G;
using game_calls::SetG;
Value Path(Value v, std::initializer_list<const char*> members)
{
    for (const char* m : members)
        v = Member(v, m);
    return v;
}

// A game with the main controller in its first room, its player list made.
void WithStateController(harness::GameHarness& h)
{
    h.BareObject(obj::o_Controller_main);
    h.AddRoom("r_test_state", 320, 180).Place(obj::o_Controller_main, 0, 0);
}

Value NewFile()
{
    game::ObjectVar_Set(obj::o_Controller_main, v_players_list, f_ds_list_create(nullptr));
    L(ovl_Script_default_set_file);
    return Value();
}

// --- new file ---------------------------------------------------------------------------------------

TEST(State, NewFileDefaults)
{
    RunCases(
        {
            {"set up", NewFile, "undefined"},
            {"act rows", [] { return Value(G("flags_events").Length()); }, "12"},
            {"every flag unset",
             [] {
                 const Value events = G("flags_events");
                 for (int32_t act = 0; act < 12; ++act)
                     for (int32_t f = 0; f < 256; ++f)
                         if (!Equal(events.At(act).At(f), -1) || events.At(act).Length() != 256)
                             return Value(false);
                 return Value(true);
             },
             "true"},
            {"zone 31 and 32", [] { return Arr({G("flags_room_zone").At(31), G("flags_room_zone").At(32)}); },
             "[false, 1]"},
            {"save point", [] { return G("SAVE"); }, "[0, 0, \"r_init\"]"},
            {"act and player", [] { return Arr({G("ACT"), G("Player_id")}); }, "[i1, i0]"},
            // The world map is 128 x 96 pixels: 24 rows of 32 cells.
            {"map", [] { return Arr({G("Map").Length(), G("Map").At(0).Length(), G("Map").At(23).At(31)}); },
             "[24, 32, -1]"},
            {"slots",
             [] {
                 return Arr({G("HUD_items").Length(), G("HUD_equip").Length(), G("INVENTORY_SLOTS").Length(),
                             G("INVENTORY_SLOTS").At(241)});
             },
             "[4, 3, 242, {ID: 0, lvl: 1, xp: 0}]"},
            {"lists", [] { return Arr({G("Artifact").Length(), G("Skill").Length(), G("flags_quests").At(99)}); },
             "[24, 12, -1]"},
            {"cloak", [] { return G("PLAYER_CLOAK").At(2); }, "[39, 39, 89]"},
            // Cells a larger loaded map made stay; the sprite's cells are reset.
            {"larger map kept",
             [] {
                 Value map = G("Map");
                 Value row = map.At(0);
                 row[40] = 1;
                 row[3] = 1;
                 map[0] = row;
                 map[30] = Arr({1});
                 SetG("Map", map);
                 L(ovl_Script_default_set_file);
                 return Arr({G("Map").At(0).At(40), G("Map").At(0).At(3), G("Map").At(30)});
             },
             "[1, -1, [1]]"},
            {"macros", [] { return L(ovl_Script_init_set_macros); }, "undefined"},
        },
        {}, WithStateController);
}

// --- settings, language and play time ---------------------------------------------------------------------

TEST(State, SettingsTreeFileAndLanguage)
{
    const harness::RunResult r = RunCases(
        {
            {"set up", NewFile, "undefined"},
            {"settings",
             [] {
                 L(ovl_Script_default_set_settings);
                 const Value s = G("Settings");
                 return Arr({Path(s, {"DEBUG", "SHOW", "input"}), Path(s, {"VISUAL", "SHADERS", "fov"}),
                             Path(s, {"DEVICE", "keymapping"}), Path(s, {"VISUAL", "hud_size"}),
                             Path(s, {"VISUAL", "particles"}), Path(s, {"DEBUG", "GAMEPLAY", "iframes"}),
                             Path(s, {"GAME", "language"}), G("SAVE_FILE")});
             },
             "[false, true, i0, i1, 1, 1, 0, -1]"},
            {"file keys",
             [] {
                 const std::string text = ReadWorkingText("Settings.uwu");
                 const Value file = f_json_parse(nullptr, text);
                 return Arr({Call(ovl_Script_get_size, nullptr, nullptr, file), Member(file, "Fullscreen"),
                             Member(file, "Volume_SFX"), Member(file, "Brightness"), Member(file, "Keymap")});
             },
             "[41, 1, 0.55000000000000004, 0.5, 0]"},
            {"settings path", [] { return L(ovl_Script_game_get_settings, {"GAME", "language"}); }, "0"},
            {"settings group", [] { return Member(L(ovl_Script_game_get_settings, {"GAME"}), "music_vol"); }, "0.75"},
            {"settings missing", [] { return L(ovl_Script_game_get_settings, {"GAME", "nothing"}); }, "undefined"},
            // A stored value comes back, an unknown key is dropped, a key the file
            // lacks or holds as null keeps its default, and the file is written whole again.
            {"file merged",
             [] {
                 WriteText("Settings.uwu", "{ \"Brightness\": 0.33, \"Fullscreen\": 0, \"Saturation\": null, \"Extra\": 5 }");
                 L(ovl_Script_default_set_settings);
                 const Value s = G("Settings");
                 const Value file = f_json_parse(nullptr, ReadWorkingText("Settings.uwu"));
                 return Arr({Path(s, {"VISUAL", "brightness"}), Path(s, {"VISUAL", "fullscreen"}),
                             Path(s, {"DEBUG", "SHOW", "dev_console"}), Member(file, "Extra"),
                             Member(file, "Brightness"), Path(s, {"VISUAL", "saturation"}), Member(file, "Saturation")});
             },
             "[0.33000000000000002, 0, false, undefined, 0.33000000000000002, 0.5, 0.5]"},
            {"language prefixes",
             [] {
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 for (const Value& language : {Value(0), Value(1), Value(2), Value(3), Value(4), Value(-1),
                                               Value(int64_t(2))})
                     out[i++] = L(ovl_Script_language_get_prefix, {language});
                 out[i] = L(ovl_Script_language_get_prefix);
                 return out;
             },
             "[\"ENG\", \"ESP\", \"FRA\", \"JAP\", \"ENG\", \"ENG\", \"FRA\", \"ENG\"]"},
            {"play times",
             [] {
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 for (const double t : {0.0, 13.0, 3660.0, 3661.0, 359999.0, 360000.0}) {
                     SetG("TIME_PLAYED", t);
                     out[i++] = L(ovl_Script_playtime_get_string);
                 }
                 return out;
             },
             "[\"00:00:00\", \"00:00:13\", \"01:01:00\", \"01:01:01\", \"99:59:59\", \"100:00:00\"]"},
            {"experience grid",
             [] {
                 const Value grid = L(ovl_Script_init_set_player_xp);
                 const Builtin &get = f_ds_grid_get, &width = f_ds_grid_width, &height = f_ds_grid_height;
                 const Value small = L(ovl_Script_init_set_player_xp, {2});
                 return Arr({width(nullptr, grid), height(nullptr, grid), get(nullptr, grid, 0, 98),
                             get(nullptr, grid, 1, 98), get(nullptr, grid, 0, 10), get(nullptr, grid, 1, 10),
                             get(nullptr, grid, 1, 0), height(nullptr, small), get(nullptr, small, 1, 1)});
             },
             "[2, 99, 193990, 6463160, 2150, 8360, 0, 2, 50]"},
        },
        {}, WithStateController);
    EXPECT_NE(r.output.find("Settings.uwu file found!"), std::string::npos);
}

// --- player records, flags and the new game -----------------------------------------------------------------

TEST(State, PlayerRecordsFlagsAndNewGame)
{
    const harness::RunResult r = RunCases(
        {
            {"set up", NewFile, "undefined"},
            {"records",
             [] {
                 const Value a = Obj({{"HP", 5}, {"STA", 6}, {"STR", 1}});
                 L(ovl_Script_game_set_player, {0, "A", a});
                 SetMember(a, "HP", 99); // the record keeps its own copy
                 L(ovl_Script_game_set_player, {5, "B", a, Obj({{"HP", 50}})});
                 return Arr({L(ovl_Script_game_get_player_base_stat, {0, "HP"}),
                             L(ovl_Script_game_get_player_total_stat, {0, "HP"}),
                             L(ovl_Script_game_get_player_base_stat, {0, "DEF"}),
                             L(ovl_Script_game_get_player_total_stat, {1, "HP"}),
                             L(ovl_Script_game_get_player_other_stat, {1, "NAME"}),
                             L(ovl_Script_game_get_player_other_stat, {1, "XP_NEXT"}),
                             L(ovl_Script_game_get_player_other_stat, {1, "nothing"})});
             },
             "[5, 5, undefined, 50, \"B\", 50, undefined]"},
            {"flags",
             [] {
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 out[i++] = L(ovl_Script_flag_get, {11, 255});
                 L(ovl_Script_flag_set, {3, 7});
                 out[i++] = L(ovl_Script_flag_get, {3, 7});
                 L(ovl_Script_flag_set, {Value(), 12, true});
                 out[i++] = L(ovl_Script_flag_get, {1, 12});
                 out[i++] = L(ovl_Script_flag_get, {0, 300}); // past its row: logged, -1
                 L(ovl_Script_flag_persistent_set, {0, 1});
                 out[i++] = L(ovl_Script_flag_persistent_get);
                 out[i++] = L(ovl_Script_flag_persistent_get, {64});
                 // Past the last act and past a row's end: the flags around the written one stay unset.
                 L(ovl_Script_flag_set, {13, 300, true});
                 L(ovl_Script_flag_set, {0, 258, 1});
                 for (const auto& [act, flag] : {std::pair{12, 0}, {13, 299}, {13, 300}, {0, 257}, {0, 258}})
                     out[i++] = L(ovl_Script_flag_get, {act, flag});
                 return out;
             },
             "[-1, false, true, -1, 1, -1, -1, -1, true, -1, 1]"},
            {"new game 100",
             [] {
                 SetG("SAVE_FILE", -1);
                 // The new game adds items to the hand and the inventory, looked up in the item records.
                 game::ObjectVar_Set(obj::o_Controller_main, v_items_list, L(ovl_Script_item_set_list));
                 L(ovl_Script_game_set_newgame, {100});
                 return Arr({G("SAVE_FILE"), G("ACT"), G("ROOM_AREA"), G("HUD_items").At(0), G("HUD_equip").At(1),
                             L(ovl_Script_game_get_player_other_stat, {0, "NAME"}), G("PLAYER_COLOR")});
             },
             "[99, i1, 0, {ID: 10, lvl: 1, xp: 0}, {ID: 159, lvl: 1, xp: 0}, \"Varaz\", [7, 7, 50]]"},
            {"new game -1 and 1",
             [] {
                 SetG("ACT", Value(int64_t(1)));
                 L(ovl_Script_game_set_newgame, {-1});
                 const Value errorName = L(ovl_Script_game_get_player_other_stat, {0, "NAME"});
                 L(ovl_Script_game_set_newgame, {1});
                 return Arr({errorName, L(ovl_Script_game_get_player_base_stat, {0, "HP"}), G("ACT"),
                             L(ovl_Script_game_get_player_other_stat, {1, "NAME"}), G("HUD_items").At(1)});
             },
             "[\"ERROR\", 1, i0, \"Zizeviv\", {ID: 76, lvl: 5, xp: 0}]"},
        },
        [](const harness::RunResult& r) {
            EXPECT_NE(r.output.find("Setting up GAME_MODE to 100."), std::string::npos);
            EXPECT_NE(r.output.find("Setting up GAME_MODE to 0."), std::string::npos);
            EXPECT_NE(r.output.find("[!] ERROR in"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("Index [300] out of range"), std::string::npos) << r.output;
        },
        WithStateController, {"ovl_Script_player_add_item is not written yet"});
    (void)r;
}

} // namespace

// --- save files ----------------------------------------------------------------------------------------

namespace {

// The run state a save carries, as text; booleans as the numbers a file gives back.
std::string Snapshot()
{
    Value state = Value::NewStruct();
    for (const char* name : {"TIME_PLAYED", "ROOM_ZONE", "ROOM_AREA", "DIFFICULTY", "GAME_DONE", "PLAYER_COLOR", "SAVE",
                             "flags_events", "flags_room_zone", "flags_quests", "TA_time", "TA_position", "Skill",
                             "Map", "Artifact", "HUD_item_selected", "HUD_slot_selected", "HUD_items", "HUD_equip",
                             "INVENTORY_SLOTS", "flags_persistent", "Settings"})
        SetMember(state, name, G(name));
    for (int32_t n = 0; n < 2; ++n)
        for (const int32_t reader : {ovl_Script_game_get_player_base_stat, ovl_Script_game_get_player_total_stat})
            for (const char* stat : {"HP", "STR"})
                SetMember(state, (std::to_string(n) + std::to_string(reader) + stat).c_str(), L(reader, {n, stat}));
    SetMember(state, "name1", L(ovl_Script_game_get_player_other_stat, {1, "NAME"}));
    SetMember(state, "kills1", L(ovl_Script_game_get_player_other_stat, {1, "KILLS"}));
    std::string text = Show(state);
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"true", "1"}, {"false", "0"}, {": i", ": "}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, from.size(), to);
    return text;
}

using game_calls::SetAt;

// A played file: every kind's globals away from their defaults, two players.
Value PlayedFile()
{
    NewFile();
    L(ovl_Script_default_set_settings);
    L(ovl_Script_game_set_player, {0, "Ana", Obj({{"HP", 40}, {"STR", 3}})});
    L(ovl_Script_game_set_player, {1, "Bo", Obj({{"HP", 90}, {"STR", 8}})});
    SetG("SAVE_FILE", 2);
    SetG("TIME_PLAYED", 3725);
    SetG("ROOM_ZONE", 4);
    SetG("ROOM_AREA", 2);
    SetG("DIFFICULTY", 2);
    SetG("GAME_DONE", 1);
    SetG("PLAYER_COLOR", Arr({1, 2, 3}));
    SetG("SAVE", Arr({10, 20.5, "r_x"}));
    L(ovl_Script_flag_set, {2, 5, true});
    SetAt("flags_room_zone", 3, 1);
    SetAt("flags_quests", 7, 0.5);
    SetAt("TA_time", 3, 42);
    SetAt("Skill", 2, 0);
    SetAt("Artifact", 5, 0);
    SetAt("HUD_items", 1, L(ovl_Script_Item, {7, 3, 11}));
    SetAt("INVENTORY_SLOTS", 200, L(ovl_Script_Item, {9, 2}));
    SetG("HUD_item_selected", 2);
    SetAt("flags_persistent", 4, 1);
    // Every map cell its own value: the 24 x 32 grid is wider than high.
    Value map = G("Map");
    for (int32_t r = 0; r < map.Length(); ++r) {
        Value row = map.At(r);
        for (int32_t c = 0; c < row.Length(); ++c)
            row[c] = r * 100 + c;
        map[r] = row;
    }
    SetG("Map", map);
    SetMember(Path(G("Settings"), {"DEBUG", "SHOW"}), "fps", true);
    SetMember(Path(G("Settings"), {"GAME"}), "sfx_vol", 0.25);
    return Value();
}

Value ExistsInWorkingDirectory(const std::string& name)
{
    return f_file_exists(nullptr, Value(Ref(nullptr, v_working_directory.Id()).Get()) + Value(name));
}

} // namespace

TEST(Saves, EveryKindRoundTrips)
{
    RunCases(
        {
            {"round trip",
             [] {
                 PlayedFile();
                 const std::string before = Snapshot();
                 for (int64_t kind = 0; kind <= 5; ++kind)
                     L(ovl_Script_game_save_file, {Value(kind)});
                 // Everything back to a new file, the records and settings changed.
                 NewFile();
                 L(ovl_Script_game_set_player, {0, "x", Obj({})});
                 L(ovl_Script_game_set_player, {1, "y", Obj({})});
                 SetMember(Path(G("Settings"), {"DEBUG", "SHOW"}), "fps", false);
                 SetMember(Path(G("Settings"), {"GAME"}), "sfx_vol", 0.9);
                 if (Snapshot() == before)
                     return Value("nothing was reset");
                 SetG("SAVE_FILE", 2);
                 Value loaded = Value::NewArray();
                 for (int64_t kind = 0; kind <= 5; ++kind)
                     loaded[int32_t(kind)] = L(ovl_Script_game_load_file, {Value(kind)});
                 const std::string after = Snapshot();
                 return Arr({loaded, after == before ? Value("equal") : Value(before + "\n" + after)});
             },
             "[[true, true, true, true, true, true], \"equal\"]"},
            {"files",
             [] {
                 return Arr({ExistsInWorkingDirectory("/Slot_2/Game.uwu"), ExistsInWorkingDirectory("/Slot_2/Players.uwu"), ExistsInWorkingDirectory("Settings.uwu"),
                             ExistsInWorkingDirectory("PFlags.uwu"), ExistsInWorkingDirectory("/Slot_2/Settings.uwu")});
             },
             "[1, 1, 1, 1, 0]"},
            // Row after row with the row length as stride: 768 cells, none overlapping.
            {"map layout",
             [] {
                 const Value flat = Member(f_json_parse(nullptr, ReadWorkingText("/Slot_2/World.uwu")), "map_discovered");
                 return Arr({flat.Length(), flat.At(31), flat.At(32), flat.At(767)});
             },
             "[768, 31, 100, 2331]"},
            {"players file",
             [] {
                 const Value players = f_json_parse(nullptr, ReadWorkingText("/Slot_2/Players.uwu"));
                 const Value one = Member(players, "player_1");
                 return Arr({Member(one, "BASE_HP"), Member(one, "TOTAL_STR"), Member(one, "NAME"),
                             Member(one, "LVL")});
             },
             "[90, 8, \"Bo\", 1]"},
            // A null in a player's record counts as absent: the stat keeps its value.
            {"null stat",
             [] {
                 const std::string kept = ReadWorkingText("/Slot_2/Players.uwu");
                 Value players = f_json_parse(nullptr, kept);
                 Value one = Member(players, "player_1");
                 SetMember(one, "BASE_HP", "null-here");
                 SetMember(players, "player_1", one);
                 std::string text = f_json_stringify(nullptr, players).Text();
                 const std::string marker = "\"null-here\"";
                 text.replace(text.find(marker), marker.size(), "null");
                 WriteText("/Slot_2/Players.uwu", text);
                 const Value loaded = L(ovl_Script_game_load_file, {Value(int64_t(3))});
                 WriteText("/Slot_2/Players.uwu", kept);
                 return Arr({loaded, L(ovl_Script_game_get_player_base_stat, {1, "HP"}),
                             L(ovl_Script_game_get_player_total_stat, {1, "STR"})});
             },
             "[true, 90, 8]"},
            {"save names",
             [] {
                 return Arr({L(ovl_Script_game_get_save_filename, {Value(int64_t(7))}),
                             L(ovl_Script_game_get_save_filename, {8}), L(ovl_Script_game_get_save_filename, {-1})});
             },
             "[\"Autosave\", \"\", \"\"]"},
        },
        {}, WithStateController);
}

TEST(Saves, CompositeKindsAndRefusals)
{
    RunCases(
        {
            {"autosave",
             [] {
                 PlayedFile();
                 SetG("SAVE_FILE", 3);
                 L(ovl_Script_game_save_file, {Value(int64_t(7)), 5});
                 return Arr({ExistsInWorkingDirectory("/Slot_3/Game.uwu"), ExistsInWorkingDirectory("/Slot_3/World.uwu"), ExistsInWorkingDirectory("/Slot_3/Inventory.uwu"),
                             ExistsInWorkingDirectory("/Slot_3/Players.uwu"), ExistsInWorkingDirectory("PFlags.uwu"), ExistsInWorkingDirectory("/Slot_5/Game.uwu"),
                             ExistsInWorkingDirectory("/Slot_3/Autosave.uwu")});
             },
             "[1, 1, 1, 1, 1, 0, 0]"},
            {"quicksave",
             [] {
                 SetG("TIME_PLAYED", 99);
                 SetG("SAVE", Arr({5, 5, "r_q"}));
                 L(ovl_Script_game_save_file, {Value(int64_t(6))});
                 SetG("TIME_PLAYED", 0);
                 const Value loaded = L(ovl_Script_game_load_file, {Value(int64_t(6))});
                 return Arr({loaded, G("TIME_PLAYED"), G("SAVE"), ExistsInWorkingDirectory("/Slot_3/QUICKSAVE/Game.uwu"),
                             f_directory_exists(nullptr, Value(Ref(nullptr, v_working_directory.Id()).Get()) +
                                                             Value("/Slot_3/QUICKSAVE"))});
             },
             "[true, 99, [10, 20.5, \"r_x\"], 0, 0]"},
            {"quicksave read once",
             [] {
                 SetG("TIME_PLAYED", 7);
                 return Arr({L(ovl_Script_game_load_file, {Value(int64_t(6))}), G("TIME_PLAYED")});
             },
             "[false, 7]"},
            {"autosave loads its files",
             [] {
                 SetG("TIME_PLAYED", 1);
                 return Arr({L(ovl_Script_game_load_file, {Value(int64_t(7))}), G("TIME_PLAYED")});
             },
             "[true, 3725]"},
            {"missing slot",
             [] { return Arr({L(ovl_Script_game_load_file, {Value(int64_t(0)), 8}), G("TIME_PLAYED")}); },
             "[false, 3725]"},
            {"damaged files leave the state",
             [] {
                 const std::string before = Snapshot();
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 struct Damage {
                     const char* file;
                     const char* text;
                     int64_t kind;
                 } const damaged[] = {
                     {"/Slot_3/Game.uwu", "{ \"slot_time\": ", 0},
                     {"/Slot_3/World.uwu", "{ \"flags\": 5 }", 1},
                     {"/Slot_3/World.uwu", "{ \"flags\": [ 1, 2 ] }", 1},
                     {"/Slot_3/Inventory.uwu", "{ \"HUD_items\": [ { \"ID\": 1 } ] }", 2},
                     {"/Slot_3/Players.uwu", "[ 1 ]", 3},
                     {"/Slot_3/Players.uwu", "{ \"player_0\": 1 }", 3},
                 };
                 for (const Damage& d : damaged) {
                     const std::string kept = ReadWorkingText(d.file);
                     WriteText(d.file, d.text);
                     for (const int64_t kind : {d.kind, int64_t(7)})
                         if (L(ovl_Script_game_load_file, {Value(kind)}).Bool())
                             out[i++] = std::string(d.file) + " loaded as " + std::to_string(kind);
                     WriteText(d.file, kept);
                 }
                 out[i] = Snapshot() == before;
                 return out;
             },
             "[true]"},
            // A settings reset while a file is played keeps its slot.
            {"reset keeps the slot",
             [] {
                 SetG("SAVE_FILE", 3);
                 L(ovl_Script_default_set_settings);
                 return G("SAVE_FILE");
             },
             "3"},
            // Without a slot in use nothing is written to "Slot_-1".
            {"no slot",
             [] {
                 SetG("SAVE_FILE", -1);
                 L(ovl_Script_game_save_file, {Value(int64_t(6))});
                 L(ovl_Script_game_save_file, {Value(int64_t(0))});
                 return f_directory_exists(nullptr, Value(Ref(nullptr, v_working_directory.Id()).Get()) +
                                                        Value("/Slot_-1"));
             },
             "0"},
        },
        [](const harness::RunResult& r) {
            EXPECT_NE(r.output.find("is damaged at flags"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("does not exist."), std::string::npos);
            EXPECT_NE(r.output.find("is not valid JSON"), std::string::npos);
            EXPECT_NE(r.output.find("is not a slot"), std::string::npos);
        },
        WithStateController);
}

// --- the key-map and settings files against their goldens ------------------------------------------

namespace {

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/game/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The settings every machine writes alike (the shader checks aside).
void FixedShaders()
{
    const Value shaders = Path(G("Settings"), {"VISUAL", "SHADERS"});
    for (const char* member : {"enable", "bloom", "chroma", "recolor", "fov"})
        SetMember(shaders, member, true);
}

TEST(Files, KeymapsAndSettingsMatchTheirGoldens)
{
    const std::string keymaps = Fixture("Keymaps.json"), settings = Fixture("Settings.uwu");
    ASSERT_FALSE(keymaps.empty());
    ASSERT_FALSE(settings.empty());
    RunCases(
        {
            {"set up", NewFile, "undefined"},
            {"written",
             [keymaps, settings] {
                 L(ovl_Script_default_set_settings);
                 FixedShaders();
                 L(ovl_Script_game_save_file, {Value(int64_t(4))});
                 const Value controller = f_instance_find(nullptr, obj::o_Controller_main, 0);
                 CallScript(ovl_Script_default_set_controls, controller.Target(), controller.Target(), nullptr, 0);
                 L(ovl_Script_game_save_controls);
                 // The runner's text files end their lines as the platform's text files do (CR LF).
                 auto lines = [](std::string text) {
                     text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
                     return text;
                 };
                 return Arr({lines(ReadWorkingText("Keymaps.json")) == keymaps, lines(ReadWorkingText("Settings.uwu")) == settings});
             },
             "[true, true]"},
            // The goldens with a few values changed read back into the tree and the maps.
            {"read",
             [keymaps, settings] {
                 std::string k = keymaps, s = settings;
                 k.replace(k.find("\"jump\": 32769", k.find("\"gamepad_default\"")), 13, "\"jump\": 32770");
                 const size_t custom = k.find(",\n\t\"gamepad_custom\"");
                 k.erase(custom, k.find("\n\t}", custom) + 3 - custom);
                 s.replace(s.find("\"Volume_SFX\": 0.55"), 18, "\"Volume_SFX\": 0.15");
                 WriteText("Keymaps.json", k);
                 WriteText("Settings.uwu", s);
                 L(ovl_Script_game_load_controls);
                 L(ovl_Script_game_load_file, {Value(int64_t(4))});
                 const Value controls = G("Controls");
                 return Arr({Path(controls, {"gamepad_default", "jump"}), Member(controls, "gamepad_custom"),
                             Path(controls, {"keyboard_custom", "use_item"}), Path(G("Settings"), {"GAME", "sfx_vol"})});
             },
             "[32770, undefined, 67, 0.14999999999999999]"},
            {"a damaged key-map file leaves the maps",
             [] {
                 WriteText("Keymaps.json", "{ \"keyboard_qwerty_arrows\": ");
                 L(ovl_Script_game_load_controls);
                 return Path(G("Controls"), {"gamepad_default", "jump"});
             },
             "32770"},
        },
        {}, WithStateController);
}

} // namespace

} // namespace state_test
