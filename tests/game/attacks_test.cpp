// The player's attacks and hits in a running game: the attack attempt and
// its price, the use of each kind of in-hand item, the attack object's hits
// on enemies (once a swing) and on spikes, fake blocks and lamps, arrows
// leaving the view, the shield, pickups, taking hits from enemies and
// hazards, death and the return to the last safe position, and the enemies'
// records and drops. The HUD's item scripts stand in until the HUD is written.
#include "game_calls.h"
#include "player_room.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace attacks_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;
using namespace player_room;

inline constexpr int32_t kKeyAttack = 88; // X on the default keyboard map

// --- stand-ins for the HUD's item scripts and the heal -------------------------------------------------

using game_calls::G;
using game_calls::SetG;

KIT_FUNCTION(Hud_Item_Stat, "test_hud_item_get_stat")
{
    const Value item = Value(Ref(g_pGlobalObject, v_HUD_items.Id()).Get()).At(args[0].Int());
    return script::item_get_stat(self, other, item.Get(v_ID), args[1]);
}
KIT_FUNCTION(Hud_Refresh, "test_hud_refresh") { return Value(); }

// A test enemy: the common set-up with record 0 (20 health, defence 0,
// strength 3), hurting on contact from its first step.
KIT_EVENT(o_test_struck_enemy, Create_0)
{
    script::enemy_init(self, other, 0);
    self[v_col_check_time] = 0;
}

struct AttackRoom : PlayerRoom {
    int32_t enemy = 0;

    explicit AttackRoom(int32_t width = 640, int32_t height = 360) : PlayerRoom(width, height)
    {
        h.StandIn("ovl_Script_HUD_item_get_stat", Hud_Item_Stat);
        h.StandIn("ovl_Script_HUD_update_values", Hud_Refresh);
        h.StandIn("ovl_Script_HUD_update_items", Hud_Refresh);
        enemy = h.AddObject("o_test_struck_enemy", {{"Create_0", ovl_Object_o_test_struck_enemy_Create_0}}, spr::s_block,
                            obj::parent_Enemy);
        // No critical hits (the roll takes the player's luck), no consumable slots.
        h.Probe(kIn, "no criticals", [] {
            SetMember(Group("TOTAL"), "LCK", -1000);
            Set_Hud("_slot_item_consumable", Arr({false, false, false, false}));
            return std::string("ok");
        });
    }
};

// The in-hand slot i holds item id at lvl.
void Hold(int32_t slot, double id, double lvl = 1)
{
    Value items = Value(Ref(g_pGlobalObject, v_HUD_items.Id()).Get());
    items[slot] = L(ovl_Script_Item, {id, lvl});
    SetG("HUD_items", items);
}
Value Slot(int32_t slot) { return Value(Ref(g_pGlobalObject, v_HUD_items.Id()).Get()).At(slot); }

// An attempt from the player with a ready attack and full stamina.
void Ready(int32_t id, double combo, int64_t state = 3)
{
    Set_Var(id, "combo_count", combo);
    Set_Var(id, "can_atk", true);
    Set_Var(id, "state", Value(state));
    SetMember(Group("BASE"), "STA", 100);
}

Value Attempt(int32_t id, bool useItem = false) { return Call_From(id, ovl_Script_player_try_do_attack, {id, useItem}); }

using game_calls::Count;

// Variables of an instance a probe made (its id or reference).
using game_calls::Set_On;
using game_calls::Of_On;

// A swing of the attack object made by hand, long lived (many hit tests).
Value Swing(double x, double y, int32_t sprite, double kind, double angle = 0)
{
    const Value s = f_instance_create_depth(nullptr, x, y, 0, obj::o_vfx_attack_dealer);
    Set_On(s, "sprite_index", sprite);
    Set_On(s, "image_speed", 0.1);
    Set_On(s, "image_angle", angle);
    Set_On(s, "KIND", Value(int64_t(kind)));
    return s;
}

// The attack objects as [angle, WPN_ID, KIND, ATK, sprite] each, newest last.
Value Attacks()
{
    Value out = Value::NewArray();
    for (Self a : With(obj::o_vfx_attack_dealer))
        out[out.Length()] = Arr({a[v_image_angle].Get(), a[v_WPN_ID].Get(), a[v_KIND].Get(), a[v_ATK].Get(),
                                 a[v_sprite_index].Get()});
    return out;
}
void Clear_Attacks() { f_instance_destroy(nullptr, obj::o_vfx_attack_dealer); }

// --- the attempt ------------------------------------------------------------------------------------------

// The price by combo step for an item whose stamina stat is 10 (item 12):
// an eighth of it less a step, free at step 8, a gain at 9 and 10; the
// attempt then blocks the next until Alarm 9, opens the combo window and
// advances the combo. Refusals change nothing but the clamped combo.
TEST(Attacks, TheAttemptPricesEachComboStepAndRefusesWhatItCannotPay)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    Cases c{t, kIn + 1, {}};
    c.Add("prices", [id] {
        Hold(0, 12);
        SetG("HUD_item_selected", 0);
        Value out = Value::NewArray();
        for (int combo = 0; combo <= 10; ++combo) {
            Ready(id, combo);
            Attempt(id);
            out[combo] = Value(100) - Member(Group("BASE"), "STA");
        }
        Clear_Attacks();
        return out;
    }, "[10, 8, 7, 6, 5, 3, 2, 1, 0, -2, -3]");
    c.Add("after", [id] {
        Ready(id, 3);
        Attempt(id);
        Clear_Attacks();
        return Arr({Var_Of(id, "combo_count"), Var_Of(id, "can_atk"), Var_Of(id, "combo_t")});
    }, "[4, false, 60]");
    c.Add("not ready", [id] {
        Ready(id, 12);
        Set_Var(id, "can_atk", false);
        Attempt(id);
        return Arr({Var_Of(id, "combo_count"), Member(Group("BASE"), "STA"), Count(obj::o_vfx_attack_dealer)});
    }, "[10, 100, 0]");
    c.Add("too tired", [id] {
        Ready(id, 0);
        SetMember(Group("BASE"), "STA", 9);
        Attempt(id);
        return Arr({Var_Of(id, "can_atk"), Member(Group("BASE"), "STA"), Count(obj::o_vfx_attack_dealer)});
    }, "[true, 9, 0]");
    c.Add("empty slot", [id] {
        Hold(1, 0);
        SetG("HUD_item_selected", 1);
        Ready(id, 0);
        Attempt(id);
        SetG("HUD_item_selected", 0);
        return Arr({Var_Of(id, "can_atk"), Count(obj::o_vfx_attack_dealer)});
    }, "[true, 0]");
    c.Add("ducking", [id] {
        Ready(id, 2, 4);
        Attempt(id);
        Clear_Attacks();
        return Arr({Var_Of(id, "combo_count"), Var_Of(id, "combo_t")});
    }, "[2, 60]");
    c.Add("a consumable pays nothing", [id] {
        Set_Hud("_slot_item_consumable", Arr({true, false, false, false}));
        Ready(id, 0);
        Attempt(id);
        Set_Hud("_slot_item_consumable", Arr({false, false, false, false}));
        Clear_Attacks();
        return Member(Group("BASE"), "STA");
    }, "100");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

// --- weapons ---------------------------------------------------------------------------------------------

// One swing per family and combo step: its sprite (the family's first past
// its series, with the combo starting over), its attack value (half the
// total strength, doubled on a sword's third and a dagger's fifth step, half
// under status 6) and the steps forward of the player.
TEST(Attacks, EachFamilySwingsItsSeriesAndFallsBackToItsFirstSprite)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    Cases c{t, kIn + 1, {}};
    auto swing = [id](double item, double combo, double status = 0) {
        Hold(0, item);
        SetG("HUD_item_selected", 0);
        SetMember(Group("TOTAL"), "STR", 9);
        SetMember(Group("OTHER"), "STATUS", status);
        Set_Var(id, "x", 100);
        Set_Var(id, "state", Value(int64_t(3)));
        Set_Var(id, "combo_count", combo);
        Call_From(id, ovl_Script_player_do_atk, {0, 1, combo});
        const Value a = Attacks().At(0);
        const Value out = Arr({a.At(4), a.At(3), Var_Of(id, "combo_count"), Var_Of(id, "x") - Value(100),
                               Var_Of(id, "state")});
        Clear_Attacks();
        return out;
    };
    c.Add("sword 0", [=] { return swing(1, 0); },
          "[" + std::to_string(spr::s_vfx_attack_dealer_sword_00) + ", 4.5, 0, 0, i12]");
    c.Add("sword 2", [=] { return swing(1, 2); },
          "[" + std::to_string(spr::s_vfx_attack_dealer_sword_02) + ", 9, 2, 1, i12]");
    c.Add("sword 3", [=] { return swing(1, 3); }, "[21, 4.5, 0, 1, i12]");
    c.Add("dagger 4", [=] { return swing(10, 4); },
          "[" + std::to_string(spr::s_vfx_attack_dealer_dagger_04) + ", 9, 4, 0, i3]");
    c.Add("dagger 5", [=] { return swing(10, 5); }, "[65, 4.5, 0, 0, i3]");
    c.Add("axe 1", [=] { return swing(2, 1); },
          "[" + std::to_string(spr::s_vfx_attack_dealer_pickaxe_01) + ", 4.5, 1, 3, i12]");
    c.Add("hammer 2", [=] { return swing(3, 2); }, "[19, 4.5, 0, 3, i12]");
    c.Add("no weapon kind", [=] { return swing(12, 0); }, "[225, 4.5, 0, 0, i3]");
    c.Add("status 6", [=] { return swing(1, 1, 6); },
          "[" + std::to_string(spr::s_vfx_attack_dealer_sword_01) + ", 2.25, 1, 1, i12]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

// Falling with down held, one press makes two attack objects in the same
// step: a flat one with the object's defaults (its hidden sprite 110) and
// the downward one (angle -90 facing right) carrying the sword.
TEST(Attacks, DownHeldInTheAirMakesTwoAttackObjectsInOneStep)
{
    AttackRoom t(640, 600);
    t.Floor(0, 640, 580);
    const int32_t id = t.Player(100, 100);
    constexpr int kPress = kIn + 3;
    t.h.Probe(kIn + 1, "arm", [id] {
        Hold(0, 1);
        SetG("HUD_item_selected", 0);
        Set_Var(id, "can_atk", true);
        return std::string("ok");
    });
    t.h.KeyDown(kIn + 1, kKeyDown);
    t.h.Press(kPress, kKeyAttack, 1);
    t.h.Probe(kPress, "attacks", [] { return Show(Attacks()); });
    const harness::RunResult r = t.Run(kPress);
    const std::string text = r.Text("attacks");
    EXPECT_NE(text.find("[0, 0, i0, 0, 110]"), std::string::npos) << text;
    EXPECT_NE(text.find("[-90, 1, i1, "), std::string::npos) << text;
}

// An arrow flies on past the view's edge and is removed at the first
// leaving-the-view test (every 22nd step) after it is 16 pixels beyond it.
TEST(Attacks, AnArrowEndsAtTheFirstViewTestOutsideTheView)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    t.h.Probe(kIn + 1, "shoot", [id] {
        Hold(0, 5);
        SetG("HUD_item_selected", 0);
        SetMember(Group("TOTAL"), "STR", 9);
        Set_Var(id, "x", 350);
        Call_From(id, ovl_Script_player_do_atk, {0, 1, 0});
        return Show(Attacks());
    });
    for (int f = kIn + 1; f <= kIn + 30; ++f)
        t.h.Probe(f, "arrow " + std::to_string(f), [] {
            const Value a = f_instance_find(nullptr, obj::o_vfx_attack_dealer, 0);
            return Equal(a, -4) ? std::string("gone") : Show(Of_On(a, "bbox_left"));
        });
    const harness::RunResult r = t.Run(kIn + 30);
    EXPECT_NE(r.Text("shoot").find("[0, 5, i6, 4.5, 223]"), std::string::npos) << r.Text("shoot");
    int gone = -1;
    for (int f = kIn + 1; f <= kIn + 30 && gone < 0; ++f)
        if (r.Text("arrow " + std::to_string(f)) == "gone")
            gone = f;
    ASSERT_GT(gone, 0);
    // Beyond the view and its margin (384 + 16) steps before it was removed.
    EXPECT_GT(r.Number("arrow " + std::to_string(gone - 5)), 400);
    EXPECT_EQ(gone, kIn + 1 + 22);
}

// --- the attack object -----------------------------------------------------------------------------------

// A long swing over two enemies hits each once (three hit tests pass over
// them): the damage rule against record 0's defence; a yellow hurtbox takes
// double, a red one nothing; an enemy that cannot die or lies dead is not hit.
TEST(Attacks, ASwingHitsEachEnemyOnceByItsHurtboxColour)
{
    AttackRoom t;
    t.Floor(0, 640, 300);
    t.Player(40, 300 - kFeet);
    const int32_t a = t.room->Place(t.enemy, 200, 100), b = t.room->Place(t.enemy, 216, 100);
    const int32_t yellow = t.room->Place(t.enemy, 200, 116), red = t.room->Place(t.enemy, 216, 116);
    const int32_t immortal = t.room->Place(t.enemy, 232, 100), dead = t.room->Place(t.enemy, 232, 116);
    t.h.Probe(kIn + 1, "swing", [=] {
        Set_Var(yellow, "hurtbox", Arr({200, 116, 215, 131, 65535}));
        Set_Var(red, "hurtbox", Arr({216, 116, 231, 131, 255}));
        Set_Var(immortal, "can_die", false);
        Set_Var(dead, "state", Value(int64_t(22)));
        const Value s = Swing(196, 116, spr::s_vfx_attack_dealer_sword_00, 0);
        Set_On(s, "image_xscale", 3);
        Set_On(s, "image_yscale", 4);
        Set_On(s, "ATK", 8);
        return std::string("ok");
    });
    for (const int32_t e : {a, b, yellow, red, immortal, dead})
        t.Track(e, "hit_colour", kIn + 30, kIn + 30);
    t.h.Probe(kIn + 30, "health", [=] {
        Value out = Value::NewArray();
        for (const int32_t e : {a, b, yellow, red, immortal, dead})
            out[out.Length()] = Member(Var_Of(e, "DATA"), "HP");
        return Show(out);
    });
    t.h.Probe(kIn + 30, "numbers", [] { return std::to_string(Count(obj::o_vfx_attack_numbers)); });
    const harness::RunResult r = t.Run(kIn + 30);
    EXPECT_EQ(r.Text("health"), "[12, 12, 4, 20, 20, 20]");
    // One damage number for each enemy struck (the red box shows a 0).
    EXPECT_EQ(r.Text("numbers"), "4");
}

// The player's own swings cut scenery: a press of the attack key swings
// flat through the vines hanging before the player's head, and with down
// held swings down into the grass at its feet; each cuts only what its
// hitbox reaches (the flat swing no grass, the second swing no further vine).
TEST(Attacks, ThePlayersSwingsCutTheVinesBeforeItAndWithDownHeldTheGrassAtItsFeet)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    // Tufts on the floor and vines hanging at head height, 8 pixels apart
    // from 4 pixels before the player (both 16 pixels wide about their x).
    std::vector<int32_t> grass, vines;
    for (const int32_t x : {104, 112, 120, 128, 136, 144}) {
        grass.push_back(t.room->Place(obj::o_env_Grass, x, 192));
        vines.push_back(t.room->Place(obj::o_env_Vines, x, 150));
    }
    t.h.Probe(kIn + 1, "arm", [id] {
        Hold(0, 1);
        SetG("HUD_item_selected", 0);
        Set_Var(id, "can_atk", true);
        return std::string("ok");
    });
    constexpr int kFlat = kIn + 3, kDown = kIn + 33;
    t.h.Press(kFlat, kKeyAttack, 1);
    t.h.KeyDown(kDown - 2, kKeyDown);
    t.h.Press(kDown, kKeyAttack, 1);
    auto cut = [grass, vines] {
        std::string out;
        for (const auto* row : {&grass, &vines}) {
            for (const int32_t p : *row)
                out += Var_Of(p, "die").Bool() && !Var_Of(p, "visible").Bool() ? "x" : ".";
            out += " ";
        }
        return out;
    };
    t.h.Probe(kDown - 3, "after the flat swing", cut);
    t.h.Probe(kDown + 15, "after the down swing", cut);
    const harness::RunResult r = t.Run(kDown + 15);
    EXPECT_EQ(r.Text("after the flat swing"), "...... xxxx.. ");
    EXPECT_EQ(r.Text("after the down swing"), "xx.... xxxx.. ");
}

// A dagger neither breaks a fake block nor bounces off spikes; a sword does
// both, once each per attack. One swing breaks all three lamps it meets.
Var v_breaks{"test_breaks"};
KIT_EVENT(o_test_fake, Other_10) { self[v_breaks] = self[v_breaks].Real() + 1; }
KIT_EVENT(o_test_fake, Create_0)
{
    self[v_breaks] = 0;
    self[v_can_be_hit_by_player] = true;
}

TEST(Attacks, ADaggerSparesFakeBlocksAndSpikesAndOneSwingBreaksThreeLamps)
{
    AttackRoom t;
    const int32_t fake = t.h.AddObject("o_test_fake", {{"Create_0", ovl_Object_o_test_fake_Create_0},
                                                       {"Other_10", ovl_Object_o_test_fake_Other_10}},
                                       spr::s_block, obj::o_Block_Fake);
    t.Floor(0, 640, 300);
    t.Player(40, 300 - kFeet);
    const int32_t daggerBlock = t.room->Place(fake, 96, 100), swordBlock = t.room->Place(fake, 296, 100);
    const int32_t daggerSpikes = t.room->Place(obj::o_haz_spikes, 96, 116);
    const int32_t swordSpikes = t.room->Place(obj::o_haz_spikes, 296, 116);
    for (int i = 0; i < 3; ++i)
        t.room->Place(obj::o_env_break_lamp, 500 + 6 * i, 100, {{"state", 3.0}});
    t.room->Tiles("SPIKES", -45, ts::ts_12, {{0}});
    Value dagger, sword;
    t.h.Probe(kIn + 1, "attack", [&dagger, &sword] {
        // Downward swings through a block onto the spikes below it.
        dagger = Swing(100, 100, spr::s_vfx_attack_dealer_dagger_00, 2, -90);
        sword = Swing(300, 100, spr::s_vfx_attack_dealer_sword_00, 1, -90);
        Swing(494, 104, spr::s_vfx_attack_dealer_sword_00, 1, 0);
        return std::string("ok");
    });
    t.h.Probe(kIn + 1, "lamps", [] { return std::to_string(Count(obj::o_env_break_lamp)); });
    t.h.Probe(kIn + 10, "struck", [&] {
        auto names = [&](const Value& attack) {
            const Value hit = Of_On(attack, "hitted_enemies");
            std::string out;
            for (int32_t i = 1; i < hit.Length(); ++i) {
                const Value h = hit.At(i);
                out += Equal(h, daggerBlock) || Equal(h, swordBlock) ? "block " : Equal(h, daggerSpikes) || Equal(h, swordSpikes) ? "spikes " : "? ";
            }
            return out;
        };
        return names(dagger) + "| " + names(sword);
    });
    t.h.Probe(kIn + 10, "breaks", [=] { return Show(Arr({Var_Of(daggerBlock, "test_breaks"), Var_Of(swordBlock, "test_breaks")})); });
    t.h.Probe(kIn + 10, "lamps after", [] { return std::to_string(Count(obj::o_env_break_lamp)); });
    const harness::RunResult r = t.Run(kIn + 10);
    EXPECT_EQ(r.Text("breaks"), "[0, 1]");
    EXPECT_EQ(r.Text("struck"), "| block spikes ");
    EXPECT_EQ(r.Text("lamps"), "3");
    EXPECT_EQ(r.Text("lamps after"), "0");
}

// --- the shield, consumables and pickups -------------------------------------------------------------------

// The shield item raises a shield: raising for 19 steps, up at the 20th
// (its alpha reaches 1) while the attack key is held; let go, it lowers and
// goes. A second use while it is out only sends it back to raising.
TEST(Attacks, TheShieldIsUpAfterItsStepsAndLowersWhenTheKeyIsLetGo)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    constexpr int kUse = kIn + 2, kLet = kUse + 40;
    t.h.Probe(kUse, "use", [id] {
        Hold(0, 8);
        SetG("HUD_item_selected", 0);
        Ready(id, 0);
        Attempt(id);
        return Show(Arr({Count(obj::o_item_player_shield), Count(obj::o_vfx_attack_dealer)}));
    });
    t.h.KeyDown(kUse + 1, kKeyAttack);
    t.h.KeyUp(kLet, kKeyAttack);
    for (int f = kUse; f <= kLet + 40; ++f)
        t.h.Probe(f, "shield " + std::to_string(f), [] {
            const Value s = f_instance_find(nullptr, obj::o_item_player_shield, 0);
            return Equal(s, -4) ? std::string("gone") : Show(Of_On(s, "state"));
        });
    t.h.Probe(kLet + 40, "again", [id] {
        Ready(id, 0);
        Attempt(id);
        const Value s = f_instance_find(nullptr, obj::o_item_player_shield, 0);
        Set_On(s, "state", Value(int64_t(3)));
        Set_Var(id, "can_atk", true);
        Attempt(id);
        return Show(Arr({Count(obj::o_item_player_shield), Of_On(s, "state"), Equal(Of_On(s, "player_id"), id)}));
    });
    const harness::RunResult r = t.Run(kLet + 40);
    EXPECT_EQ(r.Text("use"), "[1, 0]");
    for (int k = 0; k < 19; ++k)
        EXPECT_EQ(r.Text("shield " + std::to_string(kUse + k)), "i27") << k;
    EXPECT_EQ(r.Text("shield " + std::to_string(kUse + 20)), "i3");
    EXPECT_EQ(r.Text("shield " + std::to_string(kLet)), "i3");
    // Lowered at the first key check after the release (within a quarter second), then gone.
    int lowered = -1;
    for (int f = kLet; f <= kLet + 40 && lowered < 0; ++f)
        if (r.Text("shield " + std::to_string(f)) == "i28")
            lowered = f;
    ASSERT_GT(lowered, 0);
    EXPECT_LE(lowered, kLet + 16);
    EXPECT_EQ(r.Text("shield " + std::to_string(kLet + 39)), "gone");
    EXPECT_EQ(r.Text("again"), "[1, i27, true]");
}

// A potion heals through the heal script, grants its boost (item 7: luck,
// icon frame 3 at the head) and counts down, the last use emptying the slot;
// food is dropped 8 pixels to the right and flies the way the player faces.
TEST(Attacks, AConsumableHealsAndIsUsedUp)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    Cases c{t, kIn + 1, {}};
    auto use = [id] {
        Ready(id, 0);
        Attempt(id);
    };
    c.Add("potion", [=] {
        Hold(0, 7, 2);
        SetMember(Group("BASE"), "HP", 10);
        SetMember(Group("TOTAL"), "HP", 100);
        SetG("HUD_item_selected", 0);
        Set_Hud("_slot_item_consumable", Arr({true, false, false, false}));
        use();
        const Value icon = f_instance_find(nullptr, obj::o_vfx_buff_stat, 0);
        const Value flags = G("flags_temporal");
        return Arr({Member(Group("BASE"), "HP"), Member(Slot(0), "lvl"), Member(Group("BASE"), "STA"), flags.At(13),
                    Of_On(icon, "image_index"), Var_Of(id, "bbox_top") - Of_On(icon, "y"), Count(obj::o_vfx_buff_stat)});
    }, "[60, 1, 100, 1, 3, 4, 1]");
    c.Add("last potion", [=] {
        use();
        return Arr({Member(Slot(0), "ID"), Count(obj::o_vfx_attack_dealer)});
    }, "[0, 0]");
    c.Add("food", [=] {
        Hold(0, 6, 3);
        Set_Var(id, "image_xscale", -1);
        use();
        const Value food = f_instance_find(nullptr, obj::o_item_drop_food, 0);
        return Arr({Of_On(food, "x") - Var_Of(id, "x"), Of_On(food, "xspd"), Of_On(food, "ITEM_ID"), Member(Slot(0), "lvl")});
    }, "[8, -1.25, 6, 2]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

// Pickups: a sword already in hand gains 15 experience a copy; counted
// items add to their count up to 255; a new item takes the first empty
// in-hand slot, or the inventory when asked or when the hand is full.
TEST(Attacks, PickupsMergeOwnedItemsAndPlaceNewOnes)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    t.Player(100, 200 - kFeet);
    Cases c{t, kIn + 1, {}};
    auto add = [](double id, const Value& amount, const Value& toInventory) {
        return L(ovl_Script_player_add_item, {id, amount, toInventory});
    };
    c.Add("sword in hand", [=] {
        for (int i = 0; i < 4; ++i)
            Hold(i, 0);
        Hold(0, 1);
        const Value placed = add(1, Value(), Value());
        return Arr({placed, Member(Slot(0), "xp"), Member(Slot(1), "ID")});
    }, "[true, 15, 0]");
    c.Add("300 potions", [=] {
        Hold(1, 7, 5);
        add(7, 300, Value());
        return Member(Slot(1), "lvl");
    }, "255");
    c.Add("a new item", [=] {
        add(10, 3, Value());
        return Arr({Member(Slot(2), "ID"), Member(Slot(2), "lvl")});
    }, "[10, 3]");
    c.Add("to the inventory", [=] {
        add(2, 300, true);
        const Value inventory = Value(Ref(g_pGlobalObject, v_INVENTORY_SLOTS.Id()).Get());
        Value lvl;
        for (int32_t i = 0; i < inventory.Length(); ++i)
            if (Equal(Member(inventory.At(i), "ID"), 2))
                lvl = Member(inventory.At(i), "lvl");
        return Arr({Member(Slot(3), "ID"), lvl});
    }, "[0, 300]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

// --- hits, death and the return -----------------------------------------------------------------------------

// A blow of the player's whole health kills it (destroyed); one less leaves
// 1; the side of the blow by the source's x against the facing; the blow
// pushes back and, with a share of the health lost, shakes the camera.
TEST(Attacks, DamageEqualToHealthKillsAndOneLessLeavesOne)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    const int32_t left = t.room->Place(t.enemy, 60, 40), right = t.room->Place(t.enemy, 140, 40);
    Cases c{t, kIn + 1, {}};
    auto hit = [id](double atk, const Value& source, double facing) {
        SetMember(Group("BASE"), "HP", 10);
        SetMember(Group("TOTAL"), "HP", 20);
        SetMember(Group("TOTAL"), "SPD", Member(Group("BASE"), "SPD")); // no speed from items: the plain push
        Set_Var(id, "image_xscale", facing);
        Call_From(id, ovl_Script_player_get_hit, {atk, id, source, true});
        const bool alive = f_instance_exists(nullptr, id).Bool();
        return Arr({Member(Group("BASE"), "HP"), alive, alive ? Var_Of(id, "front_hit") : Value(),
                    alive ? Var_Of(id, "xspd") : Value()});
    };
    c.Add("one less", [=] { return hit(9, -4, 1); }, "[1, true, true, -2]");
    c.Add("from behind", [=] { return hit(1, left, 1); }, "[9, true, -1, -2]");
    c.Add("from the front, facing left", [=] { return hit(1, left, -1); }, "[9, true, 1, 2]");
    c.Add("level", [=] {
        Set_Var(right, "x", Var_Of(id, "x"));
        return hit(1, right, 1).At(2);
    }, "1");
    c.Add("all of it", [=] { return hit(10, -4, 1); }, "[0, false, undefined, undefined]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

// While the tutorial boss is in the room the player cannot die: a killing
// blow leaves it 1 health and the knocked-down scene begins instead (the
// player handed over to its NPC copy).
TEST(Attacks, BeforeTheTutorialBossAKillingBlowLeavesOne)
{
    AttackRoom t;
    t.h.BareObject(obj::o_enm_boss_Tutorial); // present, nothing more
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    t.room->Place(obj::o_enm_boss_Tutorial, 400, 100);
    t.h.Probe(kIn + 1, "blow", [id] {
        SetMember(Group("BASE"), "HP", 10);
        Call_From(id, ovl_Script_player_get_hit, {25, id, -4, true});
        return Show(Arr({Member(Group("BASE"), "HP"), f_instance_number(nullptr, obj::parent_Player),
                         f_instance_number(nullptr, obj::parent_NPC)}));
    });
    const harness::RunResult r = t.Run(kIn + 1);
    EXPECT_EQ(r.Text("blow"), "[1, 0, 1]");
}

// Two enemies touching the player in the same frame: the first hurts with
// its record's strength (3, defence ignored here) and the invulnerability
// it starts keeps the second from hurting.
TEST(Attacks, ASecondEnemyTouchingInTheSameFrameDealsNothing)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    const int32_t a = t.room->Place(t.enemy, 92, 170), b = t.room->Place(t.enemy, 100, 170);
    constexpr int kTouch = kIn + 3;
    t.h.Probe(kTouch - 1, "open", [=] {
        SetMember(Group("BASE"), "HP", 50);
        SetMember(Group("TOTAL"), "DEF", 0);
        for (const int32_t e : {a, b})
            Set_Var(e, "IGNORE_DEF", true);
        Set_Var(id, "iframes", 0);
        return std::string("ok");
    });
    t.h.Probe(kTouch, "hp", [] { return Show(Member(Group("BASE"), "HP")); });
    t.Track(id, "iframes", kTouch, kTouch);
    const harness::RunResult r = t.Run(kTouch);
    EXPECT_EQ(r.Text("hp"), "47");
    EXPECT_NEAR(At(r, id, "iframes", kTouch), 60 * 1.33, 1e-9);
}

// A hazard takes its share of the total health (spikes a quarter, rounded
// down) and sends the player back to its last safe position through a
// flash; too small a share hurts nothing but still sends it back; the
// send-back zone only sends back; a waterfall hurts and leaves it there.
TEST(Attacks, AHazardTakesItsShareAndReturnsThePlayerToSafety)
{
    AttackRoom t(1200, 360);
    struct Lane {
        int32_t hazard;
        double total, hp;
        bool back;
        int32_t x = 0;
    };
    Lane lanes[] = {{obj::o_haz_spikes, 30, 23, true}, {obj::o_haz_spikes, 3, 3, true},
                    {obj::o_haz_tp_back, 100, 100, true}, {obj::o_haz_waterfall, 100, 95, false}};
    int32_t x = 100;
    for (Lane& lane : lanes) {
        t.Floor(x - 64, x + 64, 200);
        t.room->Place(lane.hazard, x, 184);
        lane.x = x;
        x += 280;
    }
    const int32_t p = t.Player(60, 200 - kFeet);
    t.room->Tiles("SPIKES", -45, ts::ts_12, {{0}});
    // One lane after another: the player stands clear of the hazard long
    // enough to take the spot as safe, then steps onto it (feet 15 pixels in).
    int frame = kIn + 1;
    for (const Lane& lane : lanes) {
        const std::string key = std::to_string(lane.hazard) + " " + std::to_string(lane.total);
        t.h.Probe(frame, "stand " + key, [p, lane] {
            Set_Var(p, "x", lane.x - 40);
            Set_Var(p, "y", 200 - kFeet);
            return std::string("ok");
        });
        t.h.Probe(frame + 30, "put " + key, [p, lane] {
            SetMember(Group("TOTAL"), "HP", lane.total);
            SetMember(Group("BASE"), "HP", lane.total);
            Set_Var(p, "iframes", 0);
            Set_Var(p, "x", lane.x + 8);
            return std::string("ok");
        });
        t.h.Probe(frame + 31, "hit " + key, [p] {
            return Show(Arr({Member(Group("BASE"), "HP"), Count(obj::parent_Transitions) > 0, Var_Of(p, "iframes")}));
        });
        t.h.Probe(frame + 90, "after " + key, [p, lane] {
            return Show(Arr({Var_Of(p, "x"), Count(obj::parent_Transitions)}));
        });
        frame += 100;
    }
    const harness::RunResult r = t.Run(frame);
    for (const Lane& lane : lanes) {
        const std::string key = std::to_string(lane.hazard) + " " + std::to_string(lane.total);
        EXPECT_EQ(r.Text("hit " + key), Show(Arr({lane.hp, lane.back, 60 * 0.66}))) << key;
        if (lane.back) {
            EXPECT_EQ(r.Text("after " + key), "[" + std::to_string(lane.x - 40) + ", 0]") << key;
        }
    }
}

// --- enemies' records and drops ---------------------------------------------------------------------------

// An enemy loads its record (read once, kept in the main controller's list,
// slots below it undefined) into its own DATA; its boxes and soul colour;
// the drop roll walks the list with the player's luck and logs its result.
TEST(Attacks, AnEnemyLoadsItsRecordAndDropsItsItems)
{
    AttackRoom t;
    t.Floor(0, 640, 200);
    t.Player(100, 200 - kFeet);
    const int32_t first = t.room->Place(t.enemy, 300, 100), second = t.room->Place(t.enemy, 340, 100);
    Cases c{t, kIn + 1, {}};
    c.Add("record", [=] {
        const Value data = Var_Of(first, "DATA");
        return Arr({Member(data, "NAME"), Member(data, "HP"), Member(data, "HP_MAX"), Member(data, "ATK"),
                    Member(data, "TYPE"), Member(Member(data, "DROPS").At(0), "ITEM")});
    }, "[\"Slime\", 20, 20, 3, \"NORMAL\", 81]");
    c.Add("own copies", [=] {
        SetMember(Var_Of(first, "DATA"), "HP", 5);
        return Member(Var_Of(second, "DATA"), "HP");
    }, "20");
    c.Add("boxes", [=] { return Arr({Var_Of(first, "hurtbox"), Var_Of(first, "hitbox"), Var_Of(first, "soul_col")}); },
          "[[300, 100, 316, 116, 65280], [302, 102, 314, 114, 255], 13748938]");
    c.Add("the cache", [] {
        L(ovl_Script_enemy_find_data, {4});
        const Value list = game::ObjectVar_Get(obj::o_Controller_main, v_enemy_list);
        return Arr({f_ds_list_size(nullptr, list), f_ds_list_find_value(nullptr, list, 2),
                    Member(L(ovl_Script_enemy_get_data, {4}), "TYPE"), L(ovl_Script_enemy_find_data, {99})});
    }, "[5, undefined, \"FIRE\", -4]");
    c.Add("drops", [] {
        SetMember(Group("TOTAL"), "LCK", 0);
        const Value sure = L(ovl_Script_enemy_drop_item, {Arr({Obj({{"ITEM", 12}, {"RATE", 100}})})});
        const Value never = L(ovl_Script_enemy_drop_item, {Arr({Obj({{"ITEM", 3}, {"RATE", -1}})})});
        SetMember(Group("TOTAL"), "LCK", 400);
        const Value lucky = L(ovl_Script_enemy_drop_item, {Arr({Obj({{"ITEM", 3}, {"RATE", 0}})})});
        return Arr({sure, never, lucky, L(ovl_Script_enemy_drop_item, {Value()})});
    }, "[12, -4, 3, -4]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
    EXPECT_NE(r.output.find("ITEM DROPPED ID: 12."), std::string::npos);
    EXPECT_NE(r.output.find("NO ITEM DROPPED."), std::string::npos);
}

// Spike strips write their tiles, two a column, into the room's "SPIKES"
// layer; a room without one gets it from its first strip, with the tile
// layers' size; an upside-down strip swaps the rows and flips.
TEST(Attacks, SpikeStripsWriteTheirTilesIntoTheSpikesLayer)
{
    AttackRoom t(320, 200);
    t.room->Place(obj::o_haz_spikes, 32, 96, {{"image_xscale", 2.0}});
    t.room->Place(obj::o_haz_spikes, 96, 96, {{"image_yscale", -1.0}});
    const auto spikes = [] { return L(ovl_Script_layer_tilemap_get_id_fixed, {f_layer_get_id(nullptr, "SPIKES")}); };
    // [column, row, tile, flip] of every cell laid, row by row.
    t.h.Probe(kIn + 2, "tiles", [spikes] {
        const Value tilemap = spikes();
        Value cells = Value::NewArray();
        for (int32_t row = 0; row < f_tilemap_get_height(nullptr, tilemap).Int(); ++row)
            for (int32_t column = 0; column < f_tilemap_get_width(nullptr, tilemap).Int(); ++column) {
                const Value data = f_tilemap_get(nullptr, tilemap, column, row);
                if (f_tile_get_index(nullptr, data).Int() > 0)
                    cells[cells.Length()] = Arr({column, row, f_tile_get_index(nullptr, data), f_tile_get_flip(nullptr, data)});
            }
        return Show(cells);
    });
    t.h.Probe(kIn + 2, "layer", [spikes] {
        const Value tilemap = spikes();
        return Show(Arr({f_tilemap_get_tileset(nullptr, tilemap), f_tilemap_get_width(nullptr, tilemap),
                         f_tilemap_get_height(nullptr, tilemap)}));
    });
    const harness::RunResult r = t.Run(kIn + 2);
    // Rows 5 (tile 1) and 6 (tile 3) upright; swapped and flipped hanging.
    EXPECT_EQ(r.Text("tiles"), "[[2, 5, 1, 0], [3, 5, 1, 0], [6, 5, 3, 1], "
                               "[2, 6, 3, 0], [3, 6, 3, 0], [6, 6, 1, 1]]");
    EXPECT_EQ(r.Text("layer"), "[12, 21, 14]");
}

} // namespace

} // namespace attacks_test
