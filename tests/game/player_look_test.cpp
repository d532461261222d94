// The player II in a running game: the character's sprite and mask by
// state, the turn on the ground, footsteps by the floor's surface, its
// drawing with recolouring off, and the player's scripts for healing,
// experience and level-up, the total stats and stamina recovery. The game
// boots as it does and goes on to a small test room (the size of the window
// where the frame is read back) with the character (o_Player_Zode) in it.
#include "game_calls.h"
#include "game_cases.h"
#include "small_room.h"

#include "game_index.h"
#include "player.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace player_look_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

using small_room::kIn;
using small_room::kFeet;

using game_calls::Of_On;
using game_calls::Set_On;
using game_calls::G;

// The player's record groups (structs: written in place).
Value Group(const char* name)
{
    const Value list = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
    TBObjectBase* g = g_pGlobalObject;
    return Member(f_ds_list_find_value(g, list, Value(Ref(g, v_Player_id.Id()).Get())), name);
}
void Stat(const char* group, const char* name, const Value& v) { SetMember(Group(group), name, v); }
Value Stat(const char* group, const char* name) { return Member(Group(group), name); }

// A script called from an instance as the game's code calls it.
Value Call_From(int32_t id, int32_t code, std::vector<Value> args = {})
{
    TBObjectBase* self = Value(id).Target();
    return CallScript(code, self, self, args.data(), int32_t(args.size()));
}

struct LookRoom : small_room::Room {
    LookRoom(int32_t width = 640, int32_t height = 360) : Room("r_test_player_look", width, height) {}
};
using small_room::At;

// --- the look ------------------------------------------------------------------------------------------

// With the player's own step held (the developer console is open), each
// state's row sets its sprite and mask over a marker sprite and mask:
// "kept" where the row leaves them. An un-duck that reaches frame 0 stands.
TEST(PlayerLook, EachStateShowsItsSpriteAndMask)
{
    LookRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    struct Row { int64_t state; double xspd; int32_t sprite, mask; int64_t after; };
    constexpr int32_t kKept = spr::s_block;
    const Row rows[] = {
        {3, 0, spr::s_player_idle, spr::s_player_mask_normal, 3},
        {2, 0, spr::s_player_idle, spr::s_player_mask_normal, 2},
        {4, 0, spr::s_player_duck, kKept, 3},
        {5, 0, spr::s_player_stop, spr::s_player_mask_normal, 5},
        {6, 0.05, spr::s_player_walk, spr::s_player_mask_normal, 6},
        {7, 0.049, spr::s_player_stop, spr::s_player_mask_normal, 7},
        {8, 0, kKept, kKept, 8},
        {9, 0, spr::s_player_jump, spr::s_player_mask_normal, 9},
        {10, 0, spr::s_player_fall, spr::s_player_mask_normal, 10},
        {11, 1, spr::s_player_interact, spr::s_player_mask_normal, 11},
        {12, 1, spr::s_player_backdash, spr::s_player_mask_normal, 12},
        {13, 1, spr::s_player_backdash, kKept, 13},
        {14, 1, spr::s_player_air_backdash, kKept, 14},
        {15, 1, spr::s_player_dash, spr::s_player_mask_duck, 15},
        {17, 1, spr::s_player_slide, spr::s_player_mask_normal, 17},
        {18, 0, spr::s_player_turn, kKept, 18},
        {19, 1, spr::s_player_knock_air, kKept, 19},
        {30, 1, spr::s_player_slide, spr::s_player_mask_normal, 30},
    };
    t.h.Probe(kIn + 1, "hold", [] {
        for (Self console : With(obj::__ZiDevorav__))
            console[v_visible] = true;
        return std::to_string(f_instance_number(nullptr, obj::__ZiDevorav__).Int());
    });
    int f = kIn + 2;
    for (const Row& row : rows) {
        t.h.Probe(f, "set " + std::to_string(row.state), [id, row] {
            Set_On(id, "state", Value(row.state));
            Set_On(id, "xspd", row.xspd);
            Set_On(id, "sprite_index", kKept);
            Set_On(id, "mask_index", kKept);
            Set_On(id, "image_index", 0);
            Set_On(id, "unable_t", 0);
            // No settle or stop pending from the row before (its alarm would stand the player).
            Self(Value(id).Target())[v_alarm][5] = -1;
            return std::string();
        });
        t.h.Probe(f + 1, "row " + std::to_string(row.state), [id] {
            return Show(Arr({Of_On(id, "sprite_index"), Of_On(id, "mask_index"), Of_On(id, "state")}));
        });
        ++f;
    }
    const harness::RunResult r = t.Run(f);
    ASSERT_EQ(r.Text("hold"), "1");
    for (const Row& row : rows)
        EXPECT_EQ(r.Text("row " + std::to_string(row.state)),
                  Show(Arr({row.sprite, row.mask, Value(row.after)})))
            << "state " << row.state;
}

// Facing right on the ground, left turns the player round with the turn
// animation: the facing flips once, on the turn's last frame, and the
// player then walks left.
TEST(PlayerLook, TheTurnOnTheGroundFlipsTheFacingOnce)
{
    LookRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(300, 200 - kFeet);
    t.h.KeyDown(kIn + 3, kKeyLeft);
    constexpr int kEnd = kIn + 30;
    t.Track(id, "state", kIn, kEnd);
    t.Track(id, "image_xscale", kIn, kEnd);
    t.Track(id, "sprite_index", kIn, kEnd);
    t.Track(id, "x", kIn, kEnd);
    const harness::RunResult r = t.Run(kEnd);
    int turn = -1, flips = 0;
    for (int f = kIn + 1; f <= kEnd; ++f) {
        if (turn < 0 && At(r, id, "state", f) == 18) {
            turn = f;
            EXPECT_EQ(At(r, id, "sprite_index", f), spr::s_player_turn);
        }
        if (At(r, id, "image_xscale", f) != At(r, id, "image_xscale", f - 1))
            ++flips;
    }
    ASSERT_GT(turn, 0);
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(At(r, id, "image_xscale", kEnd), -1);
    EXPECT_EQ(At(r, id, "state", kEnd), 5);
    EXPECT_LT(At(r, id, "x", kEnd), 300);
}

// Walking right over wooden floor and on onto gravel: the footsteps are the
// floor's own sounds (one of its six), on the player's emitter at 0.33 of
// the effects volume and a pitch from 0.8 to 1, at least ten steps apart.
TEST(PlayerLook, FootstepsSoundTheFloorsSurface)
{
    LookRoom t;
    t.h.RecordAudio();
    t.Floor(0, 240, 200, {{"FOOTSTEP_SOUND", std::string("wood")}});
    t.Floor(240, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    t.h.KeyDown(kIn + 2, kKeyRight);
    constexpr int kEnd = kIn + 200;
    t.Track(id, "x", kIn, kEnd);
    t.h.Probe(kIn, "volume", [] { return Show(Lib(ovl_Script_game_get_settings, {"GAME", "sfx_vol"})); });
    const harness::RunResult r = t.Run(kEnd);
    std::vector<std::string> names;
    std::vector<int> frames;
    for (const harness::AudioCall& call : r.AudioCalls("audio_play_sound_on")) {
        if (call.frame <= kIn || call.args.size() < 7)
            continue;
        const std::string name = t.h.Manifest().sounds[size_t(call.args[1])].name;
        if (name.rfind("snd_footsteps_", 0) != 0)
            continue;
        names.push_back(name);
        frames.push_back(call.frame);
        EXPECT_NEAR(call.args[4], 0.33 * r.Number("volume"), 1e-9);
        EXPECT_GE(call.args[6], 0.8);
        EXPECT_LE(call.args[6], 1.0);
        // Where the player stood: the surface under its feet.
        const double x = At(r, id, "x", call.frame);
        const std::string surface = x < 240 ? "wood" : "gravel";
        EXPECT_EQ(name.substr(0, name.size() - 3), "snd_footsteps_" + surface) << call.frame;
        EXPECT_EQ(name.substr(name.size() - 3, 2), "_0");
        EXPECT_GE(name.back(), '1');
        EXPECT_LE(name.back(), '6');
    }
    ASSERT_GE(names.size(), 4u);
    EXPECT_NE(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("wood") != n.npos; }), 0);
    EXPECT_NE(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("gravel") != n.npos; }), 0);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i] - frames[i - 1], 10);
}

// A copy of the idle sprite's first frame drawn once, beside the player.
KIT_EVENT(o_test_reference, Draw_0) { f_draw_sprite(self, spr::s_player_idle, 0, self[v_x].Get(), self[v_y].Get()); }

// With the shaders' recolouring off the character is drawn once, as the
// same frame drawn once beside it (read back from the frame, inside the
// sprite's translucent fill); with it on, the body is drawn again through
// the cloak pass and the fill is denser.
TEST(PlayerLook, WithRecolouringOffThePlayerDrawsOnce)
{
    auto run = [](bool recolor) {
        // (Clear of the HUD, which takes the window's bottom left corner.)
        LookRoom t(small_room::kWindowW, small_room::kWindowH);
        t.Floor(0, small_room::kWindowW, 150);
        const int32_t reference = t.h.AddObject("o_test_reference", {{"Draw_0", ovl_Object_o_test_reference_Draw_0}});
        t.room->Place(reference, 250, 150 - kFeet);
        t.Player(100, 150 - kFeet);
        t.h.Probe(kBoot, "setting", [recolor] {
            SetMember(Member(Member(G("Settings"), "VISUAL"), "SHADERS"), "recolor", recolor);
            return std::string();
        });
        // The first frame drawn in the room, before the camera takes its view.
        t.h.Probe(kIn + 1, "pixels", [] { return harness::Pixel(104, 140) + " " + harness::Pixel(254, 140); });
        const harness::RunResult r = t.Run(kIn + 1);
        return r.Text("pixels");
    };
    const std::string off = run(false), on = run(true);
    ASSERT_EQ(off.size(), 13u) << off;
    EXPECT_EQ(off.substr(0, 6), off.substr(7)) << "drawn once";
    EXPECT_NE(off.substr(0, 6), "000000");
    EXPECT_NE(on.substr(0, 6), on.substr(7)) << "drawn twice";
}

// --- healing ---------------------------------------------------------------------------------------------

// The heal by status and critical roll (luck far above or below the roll
// makes it certain either way): halved to the even neighbour under status
// 4, doubled by a critical; the number shows minus the amount, the health
// stops at its maximum and at 0; a short invulnerability follows.
TEST(PlayerLook, HealAmountsByStatus)
{
    LookRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    struct Heal { const char* what; double amount, status, luck, hp; const char* expect; };
    const Heal heals[] = {
        {"5 halved", 5, 4, -5000, 50, "[52, -2, false, 19.800000000000001]"},
        {"5 halved, critical", 5, 4, 5000, 50, "[54, -4, true, 19.800000000000001]"},
        {"7 halved", 7, 4, -5000, 50, "[54, -4, false, 19.800000000000001]"},
        {"20 near full", 20, 0, -5000, 95, "[100, -20, false, 19.800000000000001]"},
        {"a wound", -500, 0, -5000, 95, "[0, 500, false, 19.800000000000001]"},
    };
    for (const Heal& heal : heals)
        t.h.Probe(kIn + 1, heal.what, [id, heal] {
            Stat("OTHER", "STATUS", heal.status);
            Stat("TOTAL", "LCK", heal.luck);
            Stat("TOTAL", "HP", 100);
            Stat("BASE", "HP", heal.hp);
            Set_On(id, "iframes", 0);
            // The consumables pass the object: every player is written.
            Call_From(id, ovl_Script_player_get_heal, {heal.amount, obj::parent_Player});
            // The number just made (the newest has the highest id).
            Self number;
            for (Self n : With(obj::o_vfx_attack_numbers))
                if (!number || n[v_id].Real() > number[v_id].Real())
                    number = n;
            return Show(Arr({Stat("BASE", "HP"), number[v_DMG].Get(), number[v_CRIT].Get(), Of_On(id, "iframes")}));
        });
    const harness::RunResult r = t.Run(kIn + 1);
    for (const Heal& heal : heals)
        EXPECT_EQ(r.Text(heal.what), heal.expect) << heal.what;
}

// --- experience and level-up -----------------------------------------------------------------------------

// The experience table's totals (50 to leave level 1, 120 to leave level
// 2, 310 level 3) and the growth of each level from the stats 10, 5, 5, 5
// and 100: one block in the log per level; experience kept as a total.
TEST(PlayerLook, LevelUpAtTheTableThresholdsAndTheCap)
{
    LookRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    auto start = [](double lvl, double xp, double next) {
        Stat("OTHER", "LVL", lvl);
        Stat("OTHER", "XP", xp);
        Stat("OTHER", "XP_NEXT", next);
        for (const auto& [name, v] : {std::pair<const char*, double>{"STR", 10}, {"DEF", 5}, {"CON", 5}, {"LCK", 5}, {"SPD", 100}})
            Stat("BASE", name, v);
        Stat("TOTAL", "HP", 100);
        Stat("BASE", "HP", 80);
        Stat("TOTAL", "STA", 50);
    };
    auto state = [] {
        return Show(Arr({Stat("OTHER", "LVL"), Stat("OTHER", "XP"), Stat("OTHER", "XP_NEXT"), Stat("BASE", "STR"),
                         Stat("BASE", "DEF"), Stat("BASE", "CON"), Stat("BASE", "LCK"), Stat("BASE", "SPD"),
                         Stat("BASE", "HP"), Stat("TOTAL", "HP"), Stat("BASE", "STA")}));
    };
    t.h.Probe(kIn + 1, "one level", [=] {
        start(1, 0, 50);
        Call_From(id, ovl_Script_player_add_xp, {60});
        return state();
    });
    t.h.Probe(kIn + 1, "fanfare", [id] {
        return Show(Arr({Of_On(id, "is_level_up"), Of_On(id, "lvl_up_shader_t"), Of_On(id, "iframes"),
                         f_instance_number(nullptr, obj::o_vfx_levelup)}));
    });
    t.h.Probe(kIn + 1, "four more", [=] {
        Call_From(id, ovl_Script_player_levelup, {4});
        return state();
    });
    t.h.Probe(kIn + 1, "two at once", [=] {
        start(1, 0, 50);
        Call_From(id, ovl_Script_player_add_xp, {130});
        return Show(Arr({Stat("OTHER", "LVL"), Stat("OTHER", "XP"), Stat("OTHER", "XP_NEXT"),
                         f_instance_number(nullptr, obj::o_vfx_levelup)}));
    });
    t.h.Probe(kIn + 1, "none", [=] {
        start(3, 130, 310);
        Call_From(id, ovl_Script_player_levelup, {0});
        return Show(Stat("OTHER", "LVL"));
    });
    // Up to the cap and no further: the table has no row for leaving 99.
    t.h.Probe(kIn + 1, "cap", [=] {
        const Value grid = game::ObjectVar_Get(obj::o_Controller_main, v_player_xp_grid);
        start(97, 0, f_ds_grid_get(nullptr, grid, 1, 97).Real());
        Call_From(id, ovl_Script_player_add_xp, {1e9});
        Call_From(id, ovl_Script_player_levelup, {3});
        Call_From(id, ovl_Script_player_add_xp, {5});
        return Show(Arr({Stat("OTHER", "LVL"), Stat("OTHER", "XP"), Equal(Stat("OTHER", "XP_NEXT"), f_ds_grid_get(nullptr, grid, 1, 98))}));
    });
    const harness::RunResult r = t.Run(kIn + 1);
    EXPECT_EQ(r.Text("one level"), "[2, 60, 120, 11, 5, 5, 6, 100.54000000000001, 95, 115, 55]");
    EXPECT_EQ(r.Text("fanfare"), "[true, 150, 99.599999999999994, 1]");
    EXPECT_EQ(r.Text("four more"), "[6, 60, 2000, 17, 6, 8, 16, 102.7, 155, 175, 55]");
    EXPECT_EQ(r.Text("two at once"), "[3, 130, 310, 1]");
    EXPECT_EQ(r.Text("none"), "3");
    EXPECT_EQ(r.Text("cap"), "[99, 1000000005, true]");
    // One log block per call of the level-up: one for four levels at once,
    // one per level that a gain passes (1 + 2 + 2 to the cap), one for a
    // level-up of none, none at the cap; the block of a gain shows the
    // experience before it.
    size_t blocks = 0;
    for (size_t p = r.output.find("*** PLAYER LEVEL UP ***"); p != std::string::npos;
         p = r.output.find("*** PLAYER LEVEL UP ***", p + 1))
        ++blocks;
    EXPECT_EQ(blocks, 7u);
    EXPECT_NE(r.output.find("\tEXP: 0 / 120"), std::string::npos);
    EXPECT_NE(r.output.find("\tSPD: 100.54"), std::string::npos);
}

// --- total stats and stamina -------------------------------------------------------------------------------

// The totals: the levelled value plus the stats of the in-hand item in use
// and the three worn items, floored; another in-hand slot counts only once
// selected and the totals recomputed. Stamina comes back at TOTAL.CON / 200 a step.
TEST(PlayerLook, TotalStatsFromTheItemsInUseAndStaminaRecovery)
{
    LookRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    auto totals = [] {
        return Show(Arr({Stat("TOTAL", "STR"), Stat("TOTAL", "DEF"), Stat("TOTAL", "CON"), Stat("TOTAL", "LCK"),
                         Stat("TOTAL", "SPD")}));
    };
    auto base = [] {
        for (const auto& [name, v] : {std::pair<const char*, double>{"STR", 10}, {"DEF", 5}, {"CON", 20}, {"LCK", 5}, {"SPD", 100.54}})
            Stat("BASE", name, v);
    };
    // The sum the items in use give (each item's own stat at its level), per key.
    auto expected = [](std::vector<int> items) {
        std::string out = "[";
        const char* keys[] = {"STR", "DEF", "CON", "LCK", "SPD_COST"};
        const char* bases[] = {"STR", "DEF", "CON", "LCK", "SPD"};
        for (int k = 0; k < 5; ++k) {
            double sum = Stat("BASE", bases[k]).Real();
            for (const int item : items)
                sum += Lib(ovl_Script_item_get_stat, {item, keys[k]}).Real();
            out += Show(std::floor(sum)) + (k < 4 ? ", " : "]");
        }
        return out;
    };
    auto slots = [](std::vector<int> hand, std::vector<int> worn) {
        Value h = G("HUD_items"), w = G("HUD_equip");
        for (size_t i = 0; i < hand.size(); ++i)
            h[int32_t(i)] = Lib(ovl_Script_Item, {hand[i], 1});
        for (size_t i = 0; i < worn.size(); ++i)
            w[int32_t(i)] = Lib(ovl_Script_Item, {worn[i], 1});
        f_variable_global_set(nullptr, "HUD_items", h);
        f_variable_global_set(nullptr, "HUD_equip", w);
    };
    t.h.Probe(kIn + 1, "empty", [=] {
        base();
        slots({0, 0, 0, 0}, {0, 0, 0});
        f_variable_global_set(nullptr, "HUD_item_selected", 0);
        Call_From(id, ovl_Script_player_update_stats);
        return totals();
    });
    t.h.Probe(kIn + 1, "items", [=] {
        slots({2, 3, 0, 0}, {4, 5, 6});
        Call_From(id, ovl_Script_player_update_stats);
        return totals() + "|" + expected({2, 4, 5, 6});
    });
    t.h.Probe(kIn + 1, "selected", [=] {
        f_variable_global_set(nullptr, "HUD_item_selected", 1);
        const std::string before = totals();
        Call_From(id, ovl_Script_player_update_stats);
        return before + "|" + totals() + "|" + expected({3, 4, 5, 6});
    });
    t.h.Probe(kIn + 1, "regen", [=] {
        Stat("TOTAL", "CON", 20);
        return Show(Call_From(id, ovl_Script_player_get_sta_regen));
    });
    const harness::RunResult r = t.Run(kIn + 1);
    EXPECT_EQ(r.Text("empty"), "[10, 5, 20, 5, 100]") << "speed's decimals count only once they add up";
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        for (size_t p = 0;;) {
            const size_t q = text.find('|', p);
            parts.push_back(text.substr(p, q == std::string::npos ? q : q - p));
            if (q == std::string::npos)
                return parts;
            p = q + 1;
        }
    };
    const std::vector<std::string> items = split(r.Text("items")), selected = split(r.Text("selected"));
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(items[0], items[1]) << "the selected in-hand item and the worn ones";
    EXPECT_EQ(selected[0], items[0]) << "unchanged until recomputed";
    EXPECT_EQ(selected[1], selected[2]);
    EXPECT_NE(selected[1], items[0]);
    EXPECT_EQ(r.Text("regen"), "0.10000000000000001");
}

} // namespace

} // namespace player_look_test
