// The external data import and the game's records in a running game: the
// records file our tool encodes is decoded by the game's own import, the
// DATA folder is built once and again only for a new hash, escaping keys
// are refused, and the item, quest, skill and artifact readers answer from it.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "import_alphabets.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace records_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

Value Exists(const std::string& name) { return f_file_exists(nullptr, WorkingDirectory() + Value(name)); }

// The producer's side: a data struct encoded as the external data file holds it.
std::string Encode(const Value& data)
{
    std::string text = f_base64_encode(nullptr, f_json_stringify(nullptr, data)).Text();
    game::Import_EncodeLetters(text.data(), text.size());
    return text;
}

Value Decoded()
{
    return f_json_parse(nullptr, f_base64_decode(nullptr, L(ovl_Script_import_decode_data,
                                                            {ReadWorkingText("data_external")})));
}

int Created(const std::string& output)
{
    int n = 0;
    for (size_t at = output.find(" created!"); at != std::string::npos; at = output.find(" created!", at + 1))
        ++n;
    return n;
}

// The records a source list or table of game/data holds: a list's entries
// that are records (gaps are null), every member of a table.
int RecordsIn(const char* file, const char* key)
{
    const Value all = Member(f_json_parse(nullptr, ReadHostFile(std::string(RUNNER_SOURCE_DIR) + "/game/data/" + file)), key);
    if (all.IsStruct())
        return f_variable_struct_get_names(nullptr, all).Length();
    int n = 0;
    for (int32_t i = 0; i < all.Length(); ++i)
        n += all.At(i).IsStruct();
    return n;
}

void WithRecordsController(harness::GameHarness& h)
{
    h.BareObject(obj::o_Controller_main);
    h.AddRoom("r_test_records", 320, 180).Place(obj::o_Controller_main, 0, 0);
}

TEST(Records, TheImportBuildsDataOnceAndAgainForANewHash)
{
    const std::string external = ReadHostFile(GAME_DATA_EXTERNAL);
    ASSERT_GT(external.size(), 1000u);
    const std::string itemsSource = ReadHostFile(std::string(RUNNER_SOURCE_DIR) + "/game/data/items.json");
    const std::string questsSource = ReadHostFile(std::string(RUNNER_SOURCE_DIR) + "/game/data/quests.json");
    int createdFirst = 0, records = 0, dialogues = 0;
    const harness::RunResult r = RunCases(
        {
            {"first import",
             [external] {
                 WriteText("data_external", external);
                 L(ovl_Script_import_data_external);
                 return Arr({Exists("DATA/hash"), Exists("DATA/ITEMS/10.owo"), Exists("DATA/ITEMS/50.owo"),
                             Exists("DATA/QUESTS/99.owo"), Exists("DATA/SKILLS/11.owo"),
                             Exists("DATA/ARTIFACTS/23.owo"), Exists("DATA/ENEMIES/4.owo"),
                             Exists("DATA/DIALOGS/npc_olmo_hello.owo"), Exists("DATA/CHOICES/choice_help.owo"),
                             Exists("DATA/data_common_text")});
             },
             "[1, 1, 0, 1, 1, 1, 1, 1, 1, 1]"},
            // Through the game's own decoder, the records are the source files' content.
            {"round trip",
             [itemsSource, questsSource] {
                 const Value data = Decoded();
                 auto same = [&](const std::string& source, const char* key, const char* member) {
                     const Value parsed = Member(f_json_parse(nullptr, source), key);
                     return f_json_stringify(nullptr, parsed).Text() ==
                            f_json_stringify(nullptr, Member(data, member)).Text();
                 };
                 return Arr({same(itemsSource, "items", "data_items"), same(questsSource, "quests", "data_quests"),
                             int32_t(Member(data, "sha256_hash").Text().size())});
             },
             "[true, true, 64]"},
            {"quest record",
             [] { return f_json_parse(nullptr, ReadWorkingText("DATA/QUESTS/7.owo")); },
             "{ENG: {DESC: \"Someone near the caves needs a hand.\", NAME: \"Errand 7\"}, ESP: {DESC: \"Alguien cerca "
             "de the caves necesita ayuda.\", NAME: \"Encargo 7\"}, FRA: {DESC: \"On a besoin d'aide près de the "
             "caves.\", NAME: \"Course 7\"}, JAP: {DESC: \"the caves\", NAME: \"Errand 7\"}, LVL: 1, MAIN: 0, NPC: "
             "\"Lia\"}"},
            // The same hash writes nothing: a changed record and a file of our own stay.
            {"same hash",
             [external] {
                 WriteText("DATA/ITEMS/1.owo", "{ \"changed\": 1 }");
                 WriteText("DATA/ITEMS/notes.txt", "mine");
                 L(ovl_Script_import_data_external);
                 return Arr({ReadWorkingText("DATA/ITEMS/1.owo"), Exists("DATA/ITEMS/notes.txt")});
             },
             "[\"{ \"changed\": 1 }\", 1]"},
            // A new hash removes what the import wrote, and only that.
            {"new hash",
             [] {
                 Value data = Decoded();
                 SetMember(data, "sha256_hash", "another");
                 Value items = Member(data, "data_items");
                 items[50] = Obj({{"NAME", Obj({{"ENG", "New"}})}});
                 SetMember(data, "data_items", items);
                 WriteText("data_external", Encode(data) + "\nsecond line ignored");
                 L(ovl_Script_import_data_external);
                 return Arr({Member(f_json_parse(nullptr, ReadWorkingText("DATA/ITEMS/1.owo")), "TIER"),
                             Exists("DATA/ITEMS/notes.txt"), Exists("DATA/ITEMS/50.owo"), ReadWorkingText("DATA/hash")});
             },
             "[2, 1, 1, \"another\"]"},
            // Keys and member names never become paths out of their folders.
            {"escaping keys",
             [] {
                 Value data = Decoded();
                 SetMember(data, "sha256_hash", "escaping");
                 SetMember(data, "data_text", Obj({{"../../evil", Obj({})}, {"a/b", Obj({})}, {"fine", Obj({})}}));
                 SetMember(data, "../outside", 1);
                 WriteText("data_external", Encode(data));
                 L(ovl_Script_import_data_external);
                 return Arr({Exists("evil.owo"), Exists("DATA/DIALOGS/a/b.owo"), Exists("DATA/DIALOGS/fine.owo"),
                             Exists("outside"), Exists("DATA/../outside")});
             },
             "[0, 0, 1, 0, 0]"},
            {"decoder",
             [] {
                 return Arr({L(ovl_Script_import_decode_data, {""}), L(ovl_Script_import_decode_data, {"0123+/="}),
                             L(ovl_Script_import_decode_data, {std::string(game::kImportSourceAlphabet)}),
                             L(ovl_Script_import_decode_data, {"\xEC\x8D\x90"})});
             },
             "[\"\", \"0123+/=\", \"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\", \"A\"]"},
            {"no data file",
             [] {
                 f_file_delete(nullptr, WorkingDirectory() + Value("data_external"));
                 L(ovl_Script_import_data_external);
                 return Arr({Exists("DATA/hash"), Exists("DATA/ITEMS/1.owo")});
             },
             "[1, 1]"},
            // With no hash and no list the records are written where missing: one present stays as it is.
            {"records kept",
             [external] {
                 WriteText("data_external", external);
                 for (const char* name : {"DATA/hash", "DATA/imported", "DATA/ITEMS/2.owo"})
                     f_file_delete(nullptr, WorkingDirectory() + Value(name));
                 WriteText("DATA/ITEMS/1.owo", "{ \"kept\": 1 }");
                 L(ovl_Script_import_data_external);
                 return Arr({ReadWorkingText("DATA/ITEMS/1.owo"), Exists("DATA/ITEMS/2.owo"), Exists("DATA/hash")});
             },
             "[\"{ \"kept\": 1 }\", 1, 1]"},
            // An import's mark left behind: it was cut short, and a record it had written may not have reached
            // the disk whole. Every record is written again, and the mark goes once they are on disk.
            {"cut import",
             [] {
                 for (const char* name : {"DATA/hash", "DATA/imported"})
                     f_file_delete(nullptr, WorkingDirectory() + Value(name));
                 WriteText("DATA/importing", "");
                 WriteText("DATA/ITEMS/1.owo", "");
                 L(ovl_Script_import_data_external);
                 return Arr({Member(f_json_parse(nullptr, ReadWorkingText("DATA/ITEMS/1.owo")), "TIER"),
                             Exists("DATA/importing"), Exists("DATA/hash")});
             },
             "[2, 0, 1]"},
        },
        [&](const harness::RunResult& r) {
            createdFirst = Created(r.output);
            std::sscanf(r.Text("records").c_str(), "%d %d", &records, &dialogues);
        },
        [](harness::GameHarness& h) {
            WithRecordsController(h);
            h.WithoutExternalRecords();
            h.Probe(0, "records", [] {
                const int dialogues = RecordsIn("dialogues.json", "texts");
                const int all = RecordsIn("items.json", "items") + RecordsIn("quests.json", "quests") +
                                RecordsIn("skills.json", "skills") + RecordsIn("artifacts.json", "artifacts") +
                                RecordsIn("enemies.json", "enemies") + dialogues + RecordsIn("dialogues.json", "choices");
                return std::to_string(all) + " " + std::to_string(dialogues);
            });
        });
    EXPECT_NE(r.output.find("Record key ../../evil of data_text is not a file name: refused."), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Data member ../outside is not a file name: refused."), std::string::npos);
    EXPECT_NE(r.output.find("does not exist: nothing is imported."), std::string::npos);
    // Every record of game/data; none for the same hash; all again and item 50 for the new hash; all again, item
    // 50 with them, and one dialogue in place of the game's for the escaping keys; item 2 alone, the one record
    // missing, with no hash; every record after a cut import.
    ASSERT_GT(records, 190);
    EXPECT_EQ(createdFirst, records + (records + 1) + (records + 1 - dialogues + 1) + 1 + records) << r.output;
}

// The game ends at the first item record, as a power cut would: the enemies'
// records are on disk and no hash claims a finished import.
KIT_FUNCTION(Records_CutShort, "test_records_cut_short")
{
    std::fflush(stdout);
    _exit(0);
}

TEST(Records, AnImportEndedHalfWayLeavesNoHash)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    WithRecordsController(h);
    h.Unwrite("ovl_Script_json2file");
    h.StandIn("ovl_Script_json2file", Records_CutShort);
    h.Probe(0, "import", [] {
        L(ovl_Script_import_data_external);
        return std::string("finished");
    });
    const harness::RunResult r = h.Run(1);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.probes.count("import"), 0u); // it never finished
    EXPECT_NE(r.SavedFile("DATA/ENEMIES/4.owo"), "");
    EXPECT_EQ(r.SavedFile("DATA/hash"), "");
}

// --- the records read back ----------------------------------------------------------------------------

Value Lists(const std::string& external)
{
    WriteText("data_external", external);
    L(ovl_Script_import_data_external);
    game::ObjectVar_Set(obj::o_Controller_main, v_items_list, L(ovl_Script_item_set_list));
    game::ObjectVar_Set(obj::o_Controller_main, v_quests_list, L(ovl_Script_quests_set_list));
    game::ObjectVar_Set(obj::o_Controller_main, v_skills_list, L(ovl_Script_skills_set_list));
    game::ObjectVar_Set(obj::o_Controller_main, v_artifacts_list, L(ovl_Script_artifact_init));
    // What an item's level-up refreshes: the HUD's copies of the slots and the player's totals.
    const Value none = L(ovl_Script_item_get_data, {0});
    game::ObjectVar_Set(obj::o_Controller_main, v_items_in_hud, L(ovl_Script_ds_list_fill, {4, none}));
    game::ObjectVar_Set(obj::o_Controller_main, v_equips_in_hud, L(ovl_Script_ds_list_fill, {3, none}));
    game::ObjectVar_Set(obj::o_Controller_main, v_players_list, f_ds_list_create(nullptr));
    L(ovl_Script_default_set_file);
    L(ovl_Script_game_set_player, {f_variable_global_get(nullptr, "Player_id"), "Zode",
                                   Obj({{"HP", 50}, {"STA", 50}, {"STR", 5}, {"DEF", 5}, {"CON", 5}, {"LCK", 5},
                                        {"SPD", 100}})});
    return Value();
}

using game_calls::SetG;
using game_calls::G;
using game_calls::SetAt;

// Each stat at levels 1 to 5 for a base value and tier.
Value StatRow(const char* stat, double base, double tier)
{
    Value out = Value::NewArray();
    for (int32_t level = 1; level <= 5; ++level)
        out[level - 1] = L(ovl_Script_item_set_stat_by_lvl, {0, stat, base, tier, level});
    return out;
}

TEST(Records, ItemStatsKindsQuestsSkillsAndArtifacts)
{
    const std::string external = ReadHostFile(GAME_DATA_EXTERNAL);
    RunCases(
        {
            {"lists", [external] { return Lists(external); }, "undefined"},
            {"definitions",
             [] {
                 const Value ten = L(ovl_Script_item_get_data, {10});
                 return Arr({Member(Member(ten, "NAME"), "ENG"), Member(ten, "KIND"), Member(ten, "TYPE"),
                             L(ovl_Script_item_get_data, {50}), L(ovl_Script_item_get_data, {242}),
                             Member(L(ovl_Script_item_get_data, {3}), "THROW"),
                             Member(L(ovl_Script_item_get_data, {4}), "THROW")});
             },
             "[\"Travel Knife\", i2, \"DARK\", -4, undefined, undefined, 1]"},
            {"tier 3 base 10",
             [] {
                 return Arr({StatRow("STR", 10, 3), StatRow("DEF", 10, 3), StatRow("CON", 10, 3), StatRow("LCK", 10, 3),
                             StatRow("STA", 10, 3), StatRow("SPD", 10, 3)});
             },
             "[[10, 14, 14, 15, 16], [10, 13, 14, 14, 16], [10, 14, 14, 15, 15], [10, 11, 12, 12, 12], "
             "[10, 8, 6, 5, 5], [10, 11, 12, 13, 18]]"},
            {"tier 5 base 20",
             [] {
                 return Arr({StatRow("STR", 20, 5), StatRow("DEF", 20, 5), StatRow("CON", 20, 5), StatRow("LCK", 20, 5),
                             StatRow("STA", 20, 5), StatRow("SPD", 20, 5)});
             },
             "[[20, 40, 44, 48, 52], [20, 25, 26, 28, 31], [20, 27, 28, 29, 30], [20, 27, 29, 30, 31], "
             "[20, 15, 12, 10, 9], [20, 22, 24, 27, 35]]"},
            {"tier 2 base 0",
             [] { return Arr({StatRow("CON", 0, 2), StatRow("LCK", 0, 2), StatRow("DEF", 0, 2), StatRow("SPD", 0, 2)}); },
             "[[0, 1, 1, 1, 2], [0, 1, 1, 1, 1], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0]]"},
            {"levels clamp and unknown stats",
             [] {
                 return Arr({L(ovl_Script_item_set_stat_by_lvl, {0, "STR", 10, 3, 7}),
                             L(ovl_Script_item_set_stat_by_lvl, {0, "STR", 10, 3, 0}),
                             L(ovl_Script_item_set_stat_by_lvl, {0, "HEAL", 10, 3, 2})});
             },
             "[16, 10, 0]"},
            // The held copy's level scales the definition's base values.
            {"held copy",
             [] {
                 SetAt("HUD_items", 0, L(ovl_Script_Item, {12, 3}));
                 SetAt("INVENTORY_SLOTS", 5, L(ovl_Script_Item, {12, 5}));
                 const Value def = L(ovl_Script_item_get_data, {12});
                 return Arr({L(ovl_Script_item_get_stat, {12, "STR"}),
                             L(ovl_Script_item_set_stat_by_lvl, {12, "STR", Member(def, "STR"), Member(def, "TIER"), 3}),
                             L(ovl_Script_item_get_stat, {12, "STA_COST"}), L(ovl_Script_item_get_stat, {12, "STA"}),
                             L(ovl_Script_item_get_stat, {12, "TIER"}), L(ovl_Script_item_get_stat, {12, "NAME"}),
                             L(ovl_Script_item_get_stat, {12, Arr({"HEAL", "HP"})}),
                             L(ovl_Script_item_get_stats, {12, Arr({"TIER", "KIND"})}),
                             L(ovl_Script_item_get_stats, {12, Arr({})})});
             },
             "[20, 20, 6, 6, 3, \"Copper Trinket\", 0, [3, i0], []]"},
            {"slots",
             [] {
                 return Arr({L(ovl_Script_item_get, {12}), L(ovl_Script_item_find_inventory_pos_by_id, {12}),
                             L(ovl_Script_item_find_inventory_pos_by_id, {0}), L(ovl_Script_item_get, {99}),
                             L(ovl_Script_item_find_inhand_pos_by_id, {99}), L(ovl_Script_item_get_lvl, {99}),
                             L(ovl_Script_Item, {5, Value(), 7})});
             },
             "[{ID: 12, lvl: 3, xp: 0}, 5, 0, -4, -1, undefined, {ID: 5, lvl: 1, xp: 7}]"},
            // Tier 3: the threshold at level 1 is 60; one level at most per call.
            {"experience",
             [] {
                 SetAt("HUD_items", 0, L(ovl_Script_Item, {12}));
                 L(ovl_Script_item_add_xp, {12, 59});
                 const Value before = Show(L(ovl_Script_item_get, {12}));
                 L(ovl_Script_item_add_xp, {12, 1});
                 const Value after = Show(L(ovl_Script_item_get, {12}));
                 L(ovl_Script_item_add_xp, {12, 1000});
                 const Value big = Show(L(ovl_Script_item_get, {12}));
                 SetAt("HUD_equip", 0, L(ovl_Script_Item, {22, 5}));
                 L(ovl_Script_item_add_xp, {22, 10});
                 L(ovl_Script_item_add_xp, {0, 100});
                 return Arr({before, after, big, L(ovl_Script_item_get, {22}), L(ovl_Script_item_get, {0})});
             },
             "[\"{ID: 12, lvl: 1, xp: 59}\", \"{ID: 12, lvl: 2, xp: 0}\", \"{ID: 12, lvl: 3, xp: 179}\", "
             "{ID: 22, lvl: 5, xp: 0}, {ID: 0, lvl: 1, xp: 0}]"},
            {"kinds",
             [] {
                 return Arr({L(ovl_Script_item_set_kind, {"KEY-ITEM"}), L(ovl_Script_item_set_kind, {"sword"}),
                             L(ovl_Script_item_set_kind, {"KEY ITEM"}), L(ovl_Script_item_set_kind, {Value()}),
                             L(ovl_Script_item_get_kind_group, {16, 7}), L(ovl_Script_item_get_kind_group, {16, 23}),
                             L(ovl_Script_item_get_kind_group, {13, 12}), L(ovl_Script_item_get_kind_group, {17, 12}),
                             L(ovl_Script_item_get_kind_group, {18, 12}), L(ovl_Script_item_get_kind_group, {15, 9}),
                             L(ovl_Script_item_get_kind_group, {16, 9}), L(ovl_Script_item_get_kind_group, {12, 1}),
                             L(ovl_Script_item_get_kind_group, {19, 1})});
             },
             "[i10, i0, i0, i0, true, false, true, true, true, true, false, false, false]"},
            {"presentation",
             [] {
                 return Arr({L(ovl_Script_item_get_type_colour, {0, "ICE"}),
                             L(ovl_Script_item_get_type_colour, {0, "NORMAL"}),
                             L(ovl_Script_item_get_type_colour, {10}), L(ovl_Script_item_get_origin, {0}),
                             L(ovl_Script_item_get_origin, {19}), L(ovl_Script_item_get_origin, {45}),
                             L(ovl_Script_item_get_origin, {241}), L(ovl_Script_item_shield_get_origin, {7, 4.6}),
                             L(ovl_Script_item_get_projectile_object, {68}).Int() ==
                                 int32_t(obj::o_vfx_attack_dealer_boomerang),
                             L(ovl_Script_item_get_projectile_object, {70}).Int() == int32_t(obj::o_vfx_attack_dealer),
                             L(ovl_Script_item_get_sprite, {10}), L(ovl_Script_item_get_sfx, {10})});
             },
             "[16776960, 13748938, 11010927, [0, 0], [304, 0], [80, 32], [16, 192], [16, 32], true, true, 110, 44]"},
            {"recoil",
             [] {
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 for (const int id : {1, 2, 10, 12})
                     for (const int combo : {0, 1, 2})
                         out[i++] = L(ovl_Script_item_get_recoil_time, {id, combo});
                 return out;
             },
             "[25, 20, 15, 38.25, 25.5, 12.75, 14, 13, 12, 6, 6, 6]"},
            {"quests",
             [] {
                 SetAt("flags_quests", 3, 0);
                 SetAt("flags_quests", 5, 3.0 / 7);
                 SetAt("flags_quests", 7, 1);
                 auto ids = [](const Value& list) {
                     Value out = Value::NewArray();
                     for (int32_t i = 0; i < f_ds_list_size(nullptr, list).Int(); ++i)
                         out[i] = f_ds_list_find_value(nullptr, list, i);
                     return out;
                 };
                 return Arr({ids(L(ovl_Script_quests_get_id_all, {-4, true})),
                             ids(L(ovl_Script_quests_get_id_all, {-4, false})),
                             ids(L(ovl_Script_quests_get_id_all, {0})), ids(L(ovl_Script_quests_get_id_all, {1})),
                             ids(L(ovl_Script_quests_get_id_all, {-4, -4, 0})),
                             L(ovl_Script_quest_get_tab_unlocked), L(ovl_Script_quests_get_data, {12, "NAME"}),
                             L(ovl_Script_quests_get_data, {150, "NAME"}), L(ovl_Script_quests_get_data, {150, "MAIN"}),
                             L(ovl_Script_quests_get_data, {20, "MAIN"}), L(ovl_Script_quests_get_data, {21, "LVL"})});
             },
             "[[3, 5, 7], [7, 5, 3], [3, 5], [7], [3, 5, 7], true, \"Errand 12\", \"NO INFO FROM QUEST 150\", 1, 1, 3]"},
            {"quest lists: a sorted and filtered list leaves only itself live",
             [] {
                 auto lists = [] {
                     return Member(f_debug_event(nullptr, "ResourceCounts", true), "listCount").Int();
                 };
                 const int32_t before = lists();
                 const Value list = L(ovl_Script_quests_get_id_all, {-4, true, 1});
                 const int32_t made = lists() - before;
                 f_ds_list_destroy(nullptr, list);
                 return Arr({made, lists() - before});
             },
             "[1, 0]"},
            {"skills and artifacts",
             [] {
                 SetAt("Skill", 1, 1);
                 SetAt("Skill", 0, 0);
                 L(ovl_Script_skills_set_active, {2});
                 const Value unforced = Show(G("Skill"));
                 L(ovl_Script_skills_set_active, {2, true});
                 const bool closed = L(ovl_Script_artifact_get_tab_unlocked).Bool();
                 SetAt("Artifact", 23, 0);
                 return Arr({L(ovl_Script_skills_get_name, {3}), Member(L(ovl_Script_skills_get_data, {3}), "COST"),
                             Member(L(ovl_Script_skills_get_data, {3}), "ICON"), unforced, G("Skill").At(2), L(ovl_Script_artifact_get_name, {4}),
                             L(ovl_Script_artifact_get_desc_short, {4}), closed,
                             L(ovl_Script_artifact_get_tab_unlocked)});
             },
             "[\"Swim\", 20, undefined, \"[0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1]\", 1, \"Iron Bell\", \"A iron bell.\", false, true]"},
        },
        {}, WithRecordsController, {"is not written yet"});
}

} // namespace

} // namespace records_test
