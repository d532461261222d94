// The NPCs' state machine and the interactive objects in a running game:
// walking, turning, falling, ducking and hovering NPCs on a floor of
// blocks; the interaction prompt's rule, the healing flower, the skill
// pickup's souls and the artifact stand.
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace npc_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

// A new game's run state with one hurt player, the input controller, and the main controller's
// particle systems and types.
void PrepareNpcs()
{
    WriteText("data_external", ReadHostFile(GAME_DATA_EXTERNAL));
    L(ovl_Script_import_data_external);
    L(ovl_Script_default_set_settings);
    L(ovl_Script_default_set_file);
    TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
    CallScript(ovl_Script_default_set_controls, caller, caller, nullptr, 0);
    const Value players = f_ds_list_create(nullptr);
    f_ds_list_add(nullptr, players,
                  Obj({{"OTHER", Obj({{"NAME", "Ana"}})}, {"BASE", Obj({{"HP", 50}})}, {"TOTAL", Obj({{"HP", 100}})}}));
    game::ObjectVar_Set(obj::o_Controller_main, v_players_list, players);
    global[v_Player_id] = 0;
    for (const Var* system : {&v_P_SYSTEM, &v_P_SYSTEM_BG, &v_P_SYSTEM_FG})
        game::ObjectVar_Set(obj::o_Controller_main, *system, f_part_system_create(nullptr));
    const Value types = f_ds_list_create(nullptr);
    for (int32_t i = 0; i < 30; ++i)
        f_ds_list_add(nullptr, types, f_part_type_create(nullptr));
    game::ObjectVar_Set(obj::o_Controller_main, v_particles_list, types);
}

harness::TestRoom& NpcRoom(harness::GameHarness& h)
{
    h.BareObject(obj::o_Controller_main);
    harness::TestRoom& room = h.AddRoom("r_test_npcs", 640, 216);
    room.Place(obj::o_Controller_main, 0, 0);
    h.Probe(0, "set up", [] {
        PrepareNpcs();
        return "";
    });
    return room;
}

Value Make(int32_t object, double x, double y, std::vector<std::pair<const char*, Value>> vars = {})
{
    TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
    const Value call[] = {x, y, object, -10, Obj(vars)};
    return CallScript(ovl_Script_instance_create, caller, caller, call, 5);
}

// Variables of an instance, blank-separated.
std::string Vars(int32_t id, std::vector<const char*> names)
{
    std::string out;
    for (const char* n : names)
        out += (out.empty() ? "" : " ") + harness::InstanceVar(id, n);
    return out;
}

// NPCs on one floor of blocks at y 112; each probe names one NPC's state.
TEST(Npcs, StatesFollowTheTable)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = NpcRoom(h);
    room.Row(obj::o_Block, 0, 112, 40, 16, 0);
    const int32_t idle = room.Place(obj::o_NPC_Varaz, 40, 112);
    const int32_t walker = room.Place(obj::o_NPC_Varaz, 104, 112);
    const int32_t turner = room.Place(obj::o_NPC_Varaz, 232, 112);
    const int32_t faller = room.Place(obj::o_NPC_Varaz, 296, 60);
    const int32_t ducker = room.Place(obj::o_NPC_Varaz, 360, 112, {{"START_STATE", 4.0}});
    const int32_t meka = room.Place(obj::o_NPC_Meka, 424, 60);
    const int32_t floater = room.Place(obj::o_NPC_Varaz, 488, 112);
    h.Probe(0, "orders", [walker, turner, floater] {
        Self(f_instance_find(nullptr, walker, 0).Target())[v_xTo] = 107;
        Self(f_instance_find(nullptr, turner, 0).Target())[v_xTo] = 200;
        // A fall under a gravity below 0: the double floating up in the intro.
        const Self up(f_instance_find(nullptr, floater, 0).Target());
        up[v_state] = 10;
        up[v_grav] = -0.08;
        return "";
    });
    const std::vector<const char*> walk = {"state", "x", "xspd"};
    for (int frame : {1, 2, 3})
        h.Probe(frame, "walk " + std::to_string(frame), [walker, walk] { return Vars(walker, walk); });
    h.Probe(2, "turn", [turner] { return Vars(turner, {"state", "x", "image_index", "image_xscale"}); });
    h.Probe(30, "idle", [idle] { return Vars(idle, {"state", "image_speed", "x", "y"}); });
    h.Probe(30, "walked", [walker] { return Vars(walker, {"state", "x", "xspd"}); });
    h.Probe(30, "turned", [turner] { return Vars(turner, {"image_xscale"}); });
    h.Probe(30, "landed", [faller] { return Vars(faller, {"state", "y", "yspd"}); });
    h.Probe(30, "rising", [floater] { return Vars(floater, {"state", "y", "yspd"}); });
    h.Probe(120, "risen", [floater] { return Vars(floater, {"state", "yspd"}); });
    h.Probe(30, "ducked", [ducker] {
        const std::string held = Vars(ducker, {"state", "image_index", "image_speed"});
        Self(f_instance_find(nullptr, ducker, 0).Target())[v_duck_to_idle] = true;
        return held;
    });
    h.Probe(40, "stood", [ducker] { return Vars(ducker, {"state", "duck_to_idle", "image_index"}); });
    h.Probe(180, "hovering", [meka] { return Vars(meka, {"state", "y", "yoff", "image_speed"}); });
    const harness::RunResult r = h.Run(180);
    ExpectCleanRun(r);
    // Eased to 0.4 then 0.72 a step (positions are kept in single precision); within 2 pixels of xTo in the second step: recoil.
    EXPECT_EQ(r.Text("walk 1"), "5 104 0");
    EXPECT_EQ(r.Text("walk 2"), "5 104.40000152587891 0.40000000000000002");
    EXPECT_EQ(r.Text("walk 3"), "12 105.12000274658203 0.72000000000000008");
    // Told to walk against its facing: it turns, still taking the step's stride its old way.
    EXPECT_EQ(r.Text("turn"), "18 232.39999389648438 0 1");
    EXPECT_EQ(r.Text("idle"), "3 0 40 112");
    EXPECT_EQ(r.Text("walked"), "3 105.12000274658203 0");
    EXPECT_EQ(r.Text("turned"), "-1");
    EXPECT_EQ(r.Text("landed"), "3 112 0"); // onto the block's top edge
    // Gravity below 0 lifts it, faster each step up to the speed limit.
    EXPECT_EQ(r.Text("rising"), "10 74.799995422363281 -2.4000000000000008"); // 112 - 0.08 x (1 + ... + 30)
    EXPECT_EQ(r.Text("risen"), "10 -4");
    EXPECT_EQ(r.Text("ducked"), "4 3 0"); // the last frame holds
    EXPECT_EQ(r.Text("stood"), "3 0 0");
    // The hovering NPC does not fall, always animates and is drawn 4 pixels below y at step 180.
    EXPECT_EQ(r.Text("hovering"), "3 64 4 0.75");
}

// The test's player: a player character that stands where it is put (the
// player objects' events are left out; its own step and room start do nothing).
KIT_EVENT(o_test_zode, Still) {}
KIT_EVENT(o_test_zode, Create_0)
{
    self[v_main_state] = 0;
    self[v_auto_move] = false;
    self[v_is_superhit] = false;
    self[v_in_mid_air] = false;
}

// The flower heals the hurt player standing in it from the 80th step, a
// point every 6 steps; a shop stand touching the player offers the prompt
// until a dialogue opens.
TEST(Npcs, FlowerHealsAndTheStandOffersThePrompt)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t zode = h.AddObject("o_test_zode",
                                     {{"Create_0", ovl_Object_o_test_zode_Create_0},
                                      {"Step_0", ovl_Object_o_test_zode_Still},
                                      {"Step_2", ovl_Object_o_test_zode_Still},
                                      {"Other_4", ovl_Object_o_test_zode_Still}},
                                     spr::s_block, obj::o_Player_Zode);
    BarePlayer(h);
    harness::TestRoom& room = NpcRoom(h);
    room.Place(zode, 196, 88);
    static int32_t stand = 0;
    h.Probe(0, "made", [] {
        Make(obj::o_interact_hp_flower, 200, 100);
        stand = int32_t(f_real(nullptr, Make(obj::o_interact_shop_stand, 210, 104)).Real());
        return harness::ObjectVar(obj::o_interact_hp_flower, "heal_per_sec") + " " +
               harness::InstanceVar(stand, "depth");
    });
    auto hp = [] {
        const Value players = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
        return f_ds_list_find_value(nullptr, players, 0).Get(v_BASE).Get(v_HP).Text();
    };
    for (int frame : {79, 80, 85, 86})
        h.Probe(frame, "hp " + std::to_string(frame), hp);
    h.Probe(1, "prompt", [] { return harness::InstanceVar(stand, "can_interact"); });
    h.Probe(90, "dialogue", [] {
        f_instance_create_depth(nullptr, 0, 0, 0, obj::o_textbox);
        return "";
    });
    h.Probe(91, "no prompt", [] { return harness::InstanceVar(stand, "can_interact"); });
    h.BareObject(obj::o_textbox);
    const harness::RunResult r = h.Run(91);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("made"), "10 5");
    EXPECT_EQ(r.Text("hp 79"), "50");
    EXPECT_EQ(r.Text("hp 80"), "51");
    EXPECT_EQ(r.Text("hp 85"), "51");
    EXPECT_EQ(r.Text("hp 86"), "52");
    EXPECT_EQ(r.Text("prompt"), "1");
    EXPECT_EQ(r.Text("no prompt"), "0");
}

// The pickup's souls are worth 1000 together, each round(1000 / n) with
// ties to even: 67 each for 15.
TEST(Npcs, SkillPickupSharesItsWorthAmongItsSouls)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    NpcRoom(h);
    h.Probe(0, "souls", [] {
        Make(obj::o_interact_skill, 200, 150, {{"SKILL_ID", 2}});
        const int32_t n = harness::InstanceCount(obj::o_vfx_soul_stamina);
        std::string out = std::to_string(n) + " " + harness::ObjectVar(obj::o_vfx_soul_stamina, "soul_val") + " " +
                          harness::ObjectVar(obj::o_vfx_glyph, "SKILL_ID");
        const double half = 1000.0 / n;
        out += " " + std::to_string(int(std::nearbyint(half)));
        return out;
    });
    const harness::RunResult r = h.Run(1);
    ExpectCleanRun(r);
    const std::string souls = r.Text("souls");
    const int n = std::stoi(souls);
    EXPECT_GE(n, 15);
    EXPECT_LE(n, 25);
    // The value each soul got is the rounded share (nearbyint rounds ties to even).
    const size_t last = souls.rfind(' ');
    EXPECT_EQ(souls.substr(souls.find(' ') + 1, souls.find(' ', souls.find(' ') + 1) - souls.find(' ') - 1),
              souls.substr(last + 1))
        << souls;
    EXPECT_NE(souls.find(" 2 "), std::string::npos) << souls; // the glyph got the skill
}

// An owned artifact's stand removes itself as it is made; another rises
// from its start for 152 steps, vanishes in 10 and records its artifact.
TEST(Npcs, ArtifactStandRisesVanishesAndGrants)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    NpcRoom(h);
    static int32_t stand = 0;
    h.Probe(0, "made", [] {
        global[v_Artifact][3] = 1;
        const Value owned = Make(obj::o_interact_artifact_grabber, 100, 100, {{"ARTIFACT_ID", 3}});
        const Value free = Make(obj::o_interact_artifact_grabber, 200, 100, {{"ARTIFACT_ID", 4}});
        stand = int32_t(f_real(nullptr, free).Real());
        return Show(Arr({f_instance_exists(nullptr, owned), f_instance_exists(nullptr, free)})) + " " +
               Vars(stand, {"state", "image_index", "depth"});
    });
    h.Probe(10, "lifted", [] {
        Self s(f_instance_find(nullptr, stand, 0).Target());
        s[v_state] = 28;
        s[v_yoff] = 0;
        return "";
    });
    h.Probe(161, "rising", [] { return harness::InstanceVar(stand, "state"); });
    h.Probe(162, "vanishing", [] { return harness::InstanceVar(stand, "state"); });
    h.Probe(171, "last", [] { return Vars(stand, {"state", "image_yscale"}); });
    h.Probe(172, "granted", [] {
        return std::to_string(harness::InstanceCount(obj::o_interact_artifact_grabber)) + " " +
               Show(global[v_Artifact].Get().At(4));
    });
    const harness::RunResult r = h.Run(172);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("made"), "[0, 1] 3 4 -9");
    EXPECT_EQ(r.Text("rising"), "28");
    EXPECT_EQ(r.Text("vanishing"), "22");
    EXPECT_EQ(r.Text("granted"), "0 1");
}

} // namespace

} // namespace npc_test
