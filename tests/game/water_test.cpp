// Water and scenery in a running game: bodies of water (their level, bob and
// ceiling drips, the entry splash, bubbles, enemies that splash and drown,
// falling pieces), waterfalls, water tubes, the propulsor's current, the
// background layers, the room's particle system, the portal, the pulsing
// figure, the corruption patch, and the corrupted background and dark aura
// read back as pixels.
#include "boot_room.h"
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace water_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;
using boot_room::kArrive;

using game_calls::G;
using game_calls::MainSelf;
using game_calls::Main;
using game_calls::M;
using game_calls::Of_On;
using game_calls::V;
using game_calls::Set_On;
using game_calls::CountText;
int32_t Particles(const char* system) { return f_part_particles_count(nullptr, Main(system)).Int(); }
void ParticleSetting(double amount) { SetMember(Member(G("Settings"), "VISUAL"), "particles", amount); }

using Vars = std::vector<std::pair<std::string, harness::Scalar>>;
// A placed player's variables that the camera reads as it follows it.
Vars Standing(Vars more = {})
{
    more.insert(more.begin(), {{"state", 3.0}, {"yspd", 0.0}, {"image_xscale", 1.0}});
    return more;
}
Vars Body(double cellsWide, double cellsDeep, Vars more = {})
{
    more.insert(more.begin(), {{"image_xscale", cellsWide}, {"image_yscale", cellsDeep}});
    return more;
}

// The plays of the water's splash sound: frame and pitch.
std::vector<std::pair<int, double>> Splashes(const harness::RunResult& r)
{
    std::vector<std::pair<int, double>> out;
    const std::vector<harness::AudioCall> pitches = r.AudioCalls("audio_sound_pitch");
    size_t p = 0;
    for (const harness::AudioCall& call : r.AudioCalls("audio_play_sound")) {
        // Each play is followed by its gain and pitch, in the same frame.
        while (p < pitches.size() && pitches[p].frame < call.frame)
            ++p;
        if (!call.args.empty() && call.args[0] == double(snd::snd_water_splash))
            out.push_back({call.frame, p < pitches.size() ? pitches[p].args.at(1) : -1});
        if (p < pitches.size() && pitches[p].frame == call.frame)
            ++p;
    }
    return out;
}

// --- bodies of water ---------------------------------------------------------------------------------

// Story event 16 moves the foreground body 0.5 a step to 40 pixels below:
// 79 moves, and on the 80th step the level stops 0.5 short, the body
// reaching a cell past the room's bottom; a normal body ignores the event.
// The surface line bobs 2 pixels over 720 steps.
TEST(Water, ALevelChangeMovesTheForegroundBodyInItsSteps)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_water_level", 400, 300);
    const int32_t front = room.Place(obj::o_Block_Water, 0, 200, Body(4, 2, {{"is_foreground", true}}));
    const int32_t back = room.Place(obj::o_Block_Water, 200, 200, Body(4, 2));
    h.Probe(kArrive, "created", [=] {
        M(ovl_Script_event_start, {16, Arr({242, 0.5})});
        return V(front, "y") + " " + V(front, "depth") + " " + V(back, "depth") + " " + V(back, "in_move");
    });
    h.Probe(kArrive + 79, "moving", [=] { return V(front, "y") + " " + V(front, "in_move"); });
    h.Probe(kArrive + 80, "stopped", [=] {
        return V(front, "y") + " " + V(front, "in_move") + " " + V(front, "image_yscale") + " " + V(back, "y");
    });
    h.Probe(kArrive + 180, "bob", [=] { return V(front, "y_off") + " " + V(front, "y_time"); });
    const harness::RunResult r = h.Run(kArrive + 180);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("created"), "202 -505 -45 false");
    EXPECT_EQ(r.Text("moving"), "241.5 true");
    EXPECT_EQ(r.Text("stopped"), "241.5 false " + Show(Value(1 + (300 - 241.5) / 16)) + " 202");
    EXPECT_EQ(r.Text("bob"), "2 180");
}

// Each inner column drips from the first block 24 to 136 pixels above the
// body; two columns under one flat ceiling share a spot two cells wide, a
// ceiling higher up starts another, one too high gives none. A 3-cell body
// probes its middle column only; a filler body places nothing.
TEST(Water, CeilingDripsHangUnderTheBlocksAboveTheBody)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_water_drips", 400, 300);
    room.Place(obj::o_Block_Water, 0, 200, Body(6, 2));
    room.Place(obj::o_Block_Water, 200, 200, Body(3, 2));
    room.Place(obj::o_Block_Water, 300, 200, Body(3, 2, {{"is_filler", true}}));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {16, 150}, {32, 150}, {48, 100}, {64, 40}, {200, 150}, {216, 150}, {232, 150}, {316, 150}})
        room.Place(obj::o_Block, x, y);
    h.Probe(kArrive + 1, "drips", [] {
        std::vector<std::string> drips;
        for (int32_t i = 0; i < f_instance_number(nullptr, obj::o_env_Waterdrops).Int(); ++i) {
            const Value d = f_instance_find(nullptr, obj::o_env_Waterdrops, i);
            drips.push_back(V(d, "x") + "," + V(d, "y") + " x" + V(d, "image_xscale"));
        }
        std::sort(drips.begin(), drips.end());
        std::string out;
        for (const std::string& d : drips)
            out += d + ";";
        return out;
    });
    const harness::RunResult r = h.Run(kArrive + 1);
    boot_room::ExpectClean(r);
    // The surface is at 202: the probes hit at 161 (d = 40) and 113 (d = 88).
    EXPECT_EQ(r.Text("drips"), "16,161 x2;216,161 x1;48,113 x1;");
}

// A player in the band under the surface line splashes once per entry, with
// the sound and the spray and crown; falling, it is slowed by a quarter,
// rising it keeps its speed. Leaving the band and coming back splashes again.
TEST(Water, APlayerEnteringTheSurfaceSplashesOncePerEntry)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::parent_Player); // moved by hand here
    h.RecordAudio();
    harness::TestRoom& room = boot_room::Add(h, "r_test_water_entry", 400, 300);
    room.Place(obj::o_Block_Water, 0, 200, Body(8, 4));
    const int32_t player = room.Place(obj::parent_Player, 50, 100, Standing({{"yspd", 2.0}}));
    // The player's box runs from 4 above to 19 below its y: at 185 it reaches into the band 202..206.
    auto place = [player](double y, double yspd) {
        Set_On(player, "y", y);
        Set_On(player, "yspd", yspd);
    };
    h.Probe(kArrive + 3, "away", [=] {
        const std::string out = std::to_string(Particles("P_SYSTEM_BG"));
        place(185, 2);
        return out;
    });
    h.Probe(kArrive + 6, "in", [=] {
        const std::string out = V(player, "yspd") + " " + std::to_string(Particles("P_SYSTEM_BG"));
        Set_On(player, "yspd", -1);
        return out;
    });
    h.Probe(kArrive + 9, "staying", [=] { return V(player, "yspd"); });
    h.Probe(kArrive + 12, "leave", [=] {
        place(100, 0);
        return std::string();
    });
    h.Probe(kArrive + 15, "back", [=] {
        place(185, -1);
        return std::string();
    });
    h.Probe(kArrive + 18, "rising", [=] { return V(player, "yspd"); });
    const harness::RunResult r = h.Run(kArrive + 18);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("away"), "0");
    const std::string in = r.Text("in");
    EXPECT_EQ(in.substr(0, in.find(' ')), "1.5");
    const double burst = std::stod(in.substr(in.find(' ') + 1));
    EXPECT_TRUE(burst >= 15 + 4 && burst <= 25 + 4) << in;
    EXPECT_EQ(r.Text("staying"), "-1");
    EXPECT_EQ(r.Text("rising"), "-1");
    const auto splashes = Splashes(r);
    ASSERT_EQ(splashes.size(), 2u);
    EXPECT_EQ(splashes[0].first, kArrive + 6);
    EXPECT_EQ(splashes[1].first, kArrive + 18);
    for (const auto& [frame, pitch] : splashes)
        EXPECT_TRUE(pitch >= 0.85 && pitch <= 0.95) << pitch;
}

// Bubbles rise in every body, fillers too, once about every 81 to 135 steps:
// 4 to 12 of them, twice as many while the player swims.
TEST(Water, BubblesRiseTwiceAsManyWhileThePlayerSwims)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::parent_Player);
    harness::TestRoom& room = boot_room::Add(h, "r_test_water_bubbles", 400, 300);
    const int32_t body = room.Place(obj::o_Block_Water, 0, 150, Body(8, 4, {{"is_filler", true}}));
    room.Place(obj::parent_Player, 300, 50, Standing({{"main_state", 1.0}}));
    for (int f = kArrive + 1; f <= kArrive + 140; ++f)
        h.Probe(f, "at " + std::to_string(f),
                [body] { return V(body, "bubble_time") + " " + std::to_string(Particles("P_SYSTEM_BG")); });
    const harness::RunResult r = h.Run(kArrive + 140);
    boot_room::ExpectClean(r);
    int burst = -1;
    double count = 0;
    for (int f = kArrive + 1; f <= kArrive + 140 && burst < 0; ++f) {
        const std::string text = r.Text("at " + std::to_string(f));
        count = std::stod(text.substr(text.find(' ') + 1));
        if (count > 0)
            burst = f;
    }
    // 27 to 45 check cycles of 3 steps.
    EXPECT_GE(burst, kArrive + 81);
    EXPECT_LE(burst, kArrive + 135);
    EXPECT_TRUE(count >= 8 && count <= 24) << count;
    EXPECT_EQ(r.Text("at " + std::to_string(burst)).substr(0, 2), "0 ");
}

// A test enemy: a plain 16-pixel box under parent_Enemy, set up as every
// enemy is (record 0), drowning when placed with test_drowns.
Var v_test_drowns{"test_drowns"};
KIT_EVENT(o_test_drowning_enemy, Create_0)
{
    script::enemy_init(self, other, 0);
    self[v_can_die_by_water] = self[v_test_drowns].Get();
}
int32_t TestEnemy(harness::GameHarness& h)
{
    return h.AddObject("o_test_drowning_enemy", {{"Create_0", ovl_Object_o_test_drowning_enemy_Create_0}}, spr::s_block, obj::parent_Enemy);
}

// An enemy that can drown dies with its feet more than 8 pixels under the
// surface line and splashes on every step it stays there; one that cannot
// stays alive, without a splash. One reaching the band splashes once: the
// deep one keeps the body's shared flag armed, its own flag holds it back.
TEST(Water, EnemiesSplashAtTheSurfaceAndDrownDeeper)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    const int32_t enemy = TestEnemy(h);
    harness::TestRoom& room = boot_room::Add(h, "r_test_water_enemies", 400, 300);
    room.Place(obj::o_Block_Water, 0, 200, Body(20, 4));
    auto placed = [&](int x, int y, bool drowns) {
        return room.Place(enemy, x, y, {{"HP", 10.0}, {"test_drowns", drowns}});
    };
    const int32_t drowning = placed(40, 200, true); // feet at 215
    const int32_t floating = placed(100, 200, false);
    const int32_t wading = placed(160, 193, false); // feet at 208, in the band 206..210
    h.Probe(kArrive + 10, "after", [=] {
        return V(drowning, "HP") + " " + V(floating, "HP") + " " + V(floating, "can_splash") + " " +
               V(wading, "can_splash");
    });
    const harness::RunResult r = h.Run(kArrive + 10);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("after"), "0 10 true false");
    std::vector<int> perFrame(11, 0);
    for (const auto& [frame, pitch] : Splashes(r)) {
        ASSERT_TRUE(frame > kArrive && frame <= kArrive + 10) << frame;
        ++perFrame[size_t(frame - kArrive)];
        EXPECT_NEAR(pitch, 0.9, 1e-9);
    }
    EXPECT_EQ(perFrame[1], 2); // the drowning one and the wading one
    for (int f = 2; f <= 10; ++f)
        EXPECT_EQ(perFrame[size_t(f)], 1) << f;
}

// A falling piece splashes once as it enters, quietly and lower pitched,
// with one crown particle even at a particle setting of 0; a slow one makes
// no splash.
TEST(Water, FallingPiecesSplashOnceAsTheyEnter)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    harness::TestRoom& room = boot_room::Add(h, "r_test_water_debris", 400, 300);
    room.Place(obj::o_Block_Water, 0, 200, Body(20, 4));
    room.Place(obj::o_Block, 300, 100); // the pieces look for the ground on their way down
    h.Probe(kArrive, "throw", [] {
        ParticleSetting(0);
        const Value fast = f_instance_create_depth(nullptr, 50, 190, -40, obj::o_vfx_debris);
        Set_On(fast, "xspd", 0);
        Set_On(fast, "yspd", 2);
        const Value slow = f_instance_create_depth(nullptr, 150, 210, -40, obj::o_vfx_debris);
        for (const char* v : {"xspd", "grav"})
            Set_On(slow, v, 0);
        Set_On(slow, "yspd", 0.2);
        return std::string();
    });
    h.Probe(kArrive + 10, "crown", [] { return std::to_string(Particles("P_SYSTEM_BG")); });
    const harness::RunResult r = h.Run(kArrive + 20);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("crown"), "1");
    const auto splashes = Splashes(r);
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_TRUE(splashes[0].second >= 0.8 && splashes[0].second <= 0.9) << splashes[0].second;
}

// --- waterfalls ----------------------------------------------------------------------------------------

// A player moving up or down inside the column is pushed down by 0.2 a
// step; one standing still is not, nor one touching only the column's edge.
TEST(Water, ANarrowWaterfallPushesAMovingPlayerDown)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::parent_Player);
    harness::TestRoom& room = boot_room::Add(h, "r_test_waterfall", 400, 300);
    const int32_t fall = room.Place(obj::o_Water_Fall, 100, 50, {{"image_yscale", 8.0}}); // x 100..115, y 50..177
    const int32_t player = room.Place(obj::parent_Player, 108, 100, Standing());
    h.Probe(kArrive, "moving", [=] {
        Set_On(player, "yspd", -3);
        return V(fall, "depth") + " " + V(fall, "colors");
    });
    h.Probe(kArrive + 1, "still", [=] {
        const std::string out = V(player, "yspd");
        Set_On(player, "yspd", 0);
        return out;
    });
    h.Probe(kArrive + 2, "edge", [=] {
        const std::string out = V(player, "yspd");
        Set_On(player, "x", 120); // its box 115..124 meets only the column's last pixel column
        Set_On(player, "yspd", -3);
        return out;
    });
    h.Probe(kArrive + 3, "after", [=] { return V(player, "yspd") + " " + V(fall, "y_off"); });
    const harness::RunResult r = h.Run(kArrive + 3);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("moving"), "-45 [8421376, 16711680]");
    EXPECT_NEAR(r.Number("still"), -2.8, 1e-9);
    EXPECT_EQ(r.Text("edge"), "0");
    EXPECT_EQ(r.Text("after").substr(0, 3), "-3 ");
    EXPECT_NEAR(std::stod(r.Text("after").substr(3)), 2 * std::sin(1.5 * std::acos(-1.0) / 180), 1e-9);
}

// A foreground waterfall falling into a body keeps the body's spray and
// crown bursting at its foot every 1 to 4 steps and plays the splash from
// its own emitter on every third burst; its textures scroll by 2 and 1.
TEST(Water, AForegroundWaterfallSplashesIntoTheBodyBelow)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    harness::TestRoom& room = boot_room::Add(h, "r_test_waterfall_front", 400, 300);
    const int32_t body = room.Place(obj::o_Block_Water, 64, 130, Body(8, 4)); // made first: the fall finds it
    const int32_t fall = room.Place(obj::o_env_Waterfall_front_water, 100, 100);
    h.Probe(kArrive, "linked", [=] {
        Set_On(fall, "yoff", -7);
        Set_On(fall, "t_particles", 0);
        Set_On(fall, "sfx_t", 0);
        return Show(Equal(Of_On(fall, "water_linked"), Of_On(body, "id"))) + " " + V(fall, "depth");
    });
    for (int f = kArrive + 1; f <= kArrive + 60; ++f)
        h.Probe(f, "at " + std::to_string(f), [fall] { return V(fall, "sfx_t"); });
    h.Probe(kArrive + 4, "first", [=] { return V(fall, "yoff") + " " + std::to_string(Particles("P_SYSTEM_BG")); });
    const harness::RunResult r = h.Run(kArrive + 60);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("linked"), "true -490");
    // -7 climbs by 2 to 1; the first burst: 4 to 8 spray and one crown.
    const std::string first = r.Text("first");
    EXPECT_EQ(first.substr(0, 2), "1 ");
    const double burst = std::stod(first.substr(2));
    EXPECT_TRUE(burst >= 5 && burst <= 9) << first;
    std::vector<int> sounds;
    for (const harness::AudioCall& call : r.AudioCalls("audio_play_sound_on"))
        if (call.args.size() > 1 && call.args[1] == double(snd::snd_water_splash))
            sounds.push_back(call.frame);
    std::vector<int> thirds;
    for (int f = kArrive + 1; f <= kArrive + 60; ++f)
        if (r.Text("at " + std::to_string(f)) == "0" &&
            r.Text(f == kArrive + 1 ? "linked" : "at " + std::to_string(f - 1)) == "2")
            thirds.push_back(f);
    EXPECT_EQ(sounds, thirds);
    EXPECT_GE(sounds.size(), 5u); // at least a burst every 4 steps
}

// --- water tubes and the propulsor -------------------------------------------------------------------------

// Keypad 0 drains a 64-pixel tube 0.16 a step: 400 steps; keypad 1 fills it
// 0.5 a step to 64: 128 steps, its texture surface as high as the water
// meanwhile; a drain key during the fill changes nothing. Its creature
// floats 4 pixels about its place on a sine or a cosine.
TEST(Water, ATubeFillsIn128StepsAndDrainsInAbout400)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_watertube", 400, 300);
    const int32_t tube = room.Place(obj::o_env_watertube, 100, 200, {{"image_yscale", 64.0}, {"is_foreground", true}});
    const int32_t creature = room.Place(obj::o_env_watertube_creature, 100, 170, {{"is_foreground", true}});
    constexpr int kDrainKey = 96, kFillKey = 97;
    const int drain = kArrive + 1, fill = kArrive + 403;
    h.Press(drain, kDrainKey, 1);
    h.Press(fill, kFillKey, 1);
    h.Press(fill + 50, kDrainKey, 1);
    // The drain leaves a trace of its 0.16 steps that the script comparisons tolerate.
    auto level = [tube] {
        return V(tube, "state") + " " + Show(Value(std::round(Of_On(tube, "size").Real() * 1e6) / 1e6));
    };
    h.Probe(kArrive, "placed", [=] {
        return level() + " " + V(tube, "depth") + " " + V(creature, "depth") + " " + V(tube, "image_blend");
    });
    h.Probe(drain, "pressed", [=] { return V(tube, "state") + " " + V(tube, "size_to"); });
    h.Probe(drain + 399, "draining", [=] { return V(tube, "state"); });
    h.Probe(drain + 400, "drained", [=] {
        return V(tube, "state") + " " + Show(Value(std::fabs(Of_On(tube, "size").Real()) < 1e-6));
    });
    h.Probe(fill + 100, "filling", [=] {
        return level() + " " + Show(f_surface_get_height(nullptr, Of_On(tube, "surf_tex"))) + " " +
               Show(f_surface_get_width(nullptr, Of_On(tube, "surf_tex")));
    });
    h.Probe(fill + 127, "nearly", [=] { return level(); });
    h.Probe(fill + 128, "full", [=] {
        return level() + " " + V(tube, "size_to") + " " + Show(Value(std::round(Of_On(tube, "image_yscale").Real() * 1e3) / 1e3));
    });
    h.Probe(fill + 128, "float", [=] {
        const double t = Of_On(creature, "t").Real(), dy = Of_On(creature, "y").Real() - 170;
        const double rad = t * std::acos(-1.0) / 180;
        // (y is held in single precision.)
        return Show(std::fabs(dy - 4 * std::sin(rad)) < 1e-4 || std::fabs(dy - 4 * std::cos(rad)) < 1e-4);
    });
    const harness::RunResult r = h.Run(fill + 128);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("placed"), "i3 64 -47 -48 16776960");
    EXPECT_EQ(r.Text("pressed"), "i28 0");
    EXPECT_EQ(r.Text("draining"), "i28");
    EXPECT_EQ(r.Text("drained"), "i3 true");
    EXPECT_EQ(r.Text("filling"), "i27 50 50 32");
    EXPECT_EQ(r.Text("nearly"), "i27 63.5");
    EXPECT_EQ(r.Text("full"), "i3 64 64 64");
    EXPECT_EQ(r.Text("float"), "true");
}

// A propulsor of force 2.5 pointing right carries an overlapping player 2.5
// pixels a step, and bursts 5 bubbles (twice its force) over its area.
TEST(Water, APropulsorStreamsBubblesAndPushesThePlayer)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_propulsor", 600, 300);
    room.Row(obj::o_Block, 0, 216, 38, 16, 0);
    const int32_t current =
        room.Place(obj::o_interact_water_propulsor, 80, 150, {{"force", 2.5}, {"image_xscale", 8.0}, {"image_yscale", 4.0}});
    // The playable character with the HUD it looks for (its own set-up is the HUD's).
    room.Place(obj::o_GUI_HUD, 0, 0,
               {{"hud_is_visible", true}, {"skill_time", 0.0}, {"skill_active", 0.0}, {"item_selector_deg_max", 0.0}});
    const int32_t player = room.Place(obj::o_Player_Zode, 100, 196); // standing on the floor
    for (int f = kArrive + 1; f <= kArrive + 6; ++f)
        h.Probe(f, "bubbles " + std::to_string(f), [] { return std::to_string(Particles("P_SYSTEM_BG")); });
    h.Probe(kArrive + 2, "x2", [=] { return V(player, "x"); });
    h.Probe(kArrive + 3, "x3", [=] { return V(player, "x"); });
    h.Probe(kArrive + 6, "gone", [=] {
        const Value type = Of_On(current, "bubbles_p");
        f_instance_destroy(nullptr, current);
        return Show(f_part_type_exists(nullptr, type));
    });
    const harness::RunResult r = h.Run(kArrive + 6);
    boot_room::ExpectClean(r);
    EXPECT_NEAR(r.Number("x3") - r.Number("x2"), 2.5, 1e-9);
    std::string first;
    for (int f = kArrive + 1; f <= kArrive + 6 && first.empty(); ++f)
        if (r.Text("bubbles " + std::to_string(f)) != "0")
            first = r.Text("bubbles " + std::to_string(f));
    EXPECT_EQ(first, "5");
    EXPECT_EQ(r.Text("gone"), "false");
}

// --- background layers ---------------------------------------------------------------------------------

// Layer n behind the play layers lies at depth 100 + 2n with a blur of
// 0.33 + 0.2n, a foreground one at -550 + 2n with 65.33 - 0.2n; each
// instance draws one depth in front of its layer. One without a sprite goes
// at once and leaves its layer. The layers follow the camera by their
// factors (with the lock, 1 + 3 offset; without it, 3 offset) and clamp
// only when both minimums are set; the tint takes the overlay's colour.
TEST(Scenery, BackgroundLayersTakeTheirDepthBlurAndParallax)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::parent_Player);
    harness::TestRoom& room = boot_room::Add(h, "r_test_backgrounds", 1000, 300);
    room.Row(obj::o_Block, 0, 216, 63, 16, 0);
    room.Place(obj::parent_Player, 900, 196, Standing()); // the camera goes right (a bare player: it stays)
    const double picture = spr::s_mist;
    const int32_t near = room.Place(obj::o_rm_background, 0, 0, {{"bg_name", picture}});
    const int32_t far = room.Place(obj::o_rm_background, 0, 0,
                                   {{"bg_name", picture}, {"bg_layer", 2.0}, {"pos_x_offset", -0.05}});
    const int32_t front = room.Place(obj::o_rm_background, 0, 0,
                                     {{"bg_name", picture}, {"is_foreground", true}, {"camera_lock", false},
                                      {"pos_x", 10.0}, {"pos_x_offset", -0.05}});
    room.Place(obj::o_rm_background, 0, 0, {{"bg_layer", 1.0}});
    const int32_t halfClamped =
        room.Place(obj::o_rm_background, 0, 0, {{"bg_name", picture}, {"bg_layer", 3.0}, {"x_min", 0.0}, {"x_max", 50.0}});
    const int32_t clamped = room.Place(obj::o_rm_background, 0, 0,
                                       {{"bg_name", picture}, {"bg_layer", 4.0}, {"x_min", 0.0}, {"x_max", 50.0},
                                        {"y_min", 0.0}, {"y_max", 50.0}});
    auto layer = [](const Value& id) {
        const Value fx = f_layer_get_fx(nullptr, id);
        return Show(f_layer_get_name(nullptr, id)) + " " + Show(f_layer_get_depth(nullptr, id)) + " " +
               Show(Value(std::round(f_fx_get_parameter(nullptr, fx, "g_Radius").Real() * 1000))) + "/1000";
    };
    h.Probe(kArrive, "table", [=] {
        std::string out;
        for (const int32_t i : {near, far, front})
            out += layer(Of_On(i, "bg_layer")) + " " + V(i, "depth") + "; ";
        return out + layer(f_layer_get_id(nullptr, "BG_LAYER_102")) + " " + CountText(obj::o_rm_background);
    });
    h.Probe(kArrive, "borders", [] {
        // The camera controller carries the boot room's borders: this room's whole width.
        game::ObjectVar_Set(obj::o_Controller_camera, v_xborder, Arr({0, 1000}));
        game::ObjectVar_Set(obj::o_Controller_camera, v_xborder_final, Arr({0, 1000}));
        return std::string();
    });
    h.Probe(kArrive + 150, "camera", [] { return Show(L(ovl_Script_camera_get_x)); });
    h.Probe(kArrive + 151, "parallax", [=] {
        const double vx = L(ovl_Script_camera_get_x).Real();
        auto x = [](int32_t i) { return f_layer_get_x(nullptr, Of_On(i, "bg_layer")).Real(); };
        // Off by less than a thousandth (a layer keeps its position in single precision).
        auto off = [](double d) { return std::fabs(d) < 1e-3 ? std::string("0") : Show(Value(d)); };
        return Show(L(ovl_Script_camera_get_x)) + " " + off(x(near) - vx) + " " + off(x(far) - 0.85 * vx) + " " +
               off(x(front) - (10 - 0.15 * vx)) + " " + off(x(halfClamped) - vx) + " " + Show(Value(x(clamped))) +
               " " + V(near, "_col_top");
    });
    const harness::RunResult r = h.Run(kArrive + 151);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("table"), "\"BG_LAYER_100\" 100 330/1000 99; \"BG_LAYER_104\" 104 730/1000 103; "
                               "\"BG_LAYER_-550\" -550 65330/1000 -551; \"BG_LAYER_102\" 102 530/1000 5");
    const std::string camera = r.Text("camera");
    EXPECT_NE(camera, "0");
    // make_colour_rgb(50, 15, 50).
    EXPECT_EQ(r.Text("parallax"), camera + " 0 0 0 0 50 " + std::to_string(50 + 15 * 256 + 50 * 65536));
}

// --- the room's particle system ----------------------------------------------------------------------------

// Kind 0 bursts 4 to 6 particles over the view once its wait is up; kind 1
// lets souls drift up in the lower two thirds of the view, each with the
// system's offsets; any other kind logs its error and goes.
TEST(Scenery, TheRoomParticleSystemEmitsItsKind)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_room_particles", 400, 300);
    const int32_t screen = room.Place(obj::o_rm_particle_system, 0, 0);
    const int32_t souls = room.Place(obj::o_rm_particle_system, 0, 0, {{"particle_system_name", 1.0}});
    const int32_t wrong = room.Place(obj::o_rm_particle_system, 0, 0, {{"particle_system_name", 2.0}});
    h.Probe(kArrive + 1, "set up", [=] {
        const std::string out = V(screen, "ON") + " " + V(souls, "p_particle") + " " + CountText(obj::o_rm_particle_system);
        Set_On(screen, "RNG", 0);
        Set_On(souls, "yspd_offset", -3);
        return out;
    });
    h.Probe(kArrive + 2, "burst", [=] {
        const std::string out = std::to_string(Particles("P_SYSTEM")) + " " + V(screen, "TIME");
        return out;
    });
    // Souls come 0 to 2 at a time: until some have come, the wait is cut short.
    for (int f = kArrive + 2; f <= kArrive + 40; ++f)
        h.Probe(f, "souls " + std::to_string(f), [=] {
            Set_On(souls, "RNG", 0);
            std::string out;
            for (int32_t i = 0; i < f_instance_number(nullptr, obj::o_vfx_soul_particle_A).Int(); ++i) {
                const Value s = f_instance_find(nullptr, obj::o_vfx_soul_particle_A, i);
                out += V(s, "yspd_offset") + " ";
            }
            return out;
        });
    h.Probe(kArrive + 1, "wrong", [=] { return Show(f_instance_exists(nullptr, wrong)); });
    const harness::RunResult r = h.Run(kArrive + 40);
    boot_room::ExpectClean(r);
    // The logger's lines, with its error mark for the wrong kind.
    for (const char* line : {"> Initializing particle system index 0", "> Initializing particle system index 1",
                             "> [!] Error initializing the particle system 2"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line;
    EXPECT_EQ(r.Text("wrong"), "0");
    EXPECT_EQ(r.Text("set up"), "true " + std::to_string(obj::o_vfx_soul_particle_A) + " 2");
    const std::string burst = r.Text("burst");
    EXPECT_TRUE(burst == "4 0" || burst == "5 0" || burst == "6 0") << burst;
    const std::string last = r.Text("souls " + std::to_string(kArrive + 40));
    EXPECT_FALSE(last.empty());
    for (size_t at = 0; at < last.size(); at = last.find(' ', at) + 1)
        EXPECT_EQ(last.substr(at, 3), "-3 ") << last;
}

// --- portal, figure and corruption ----------------------------------------------------------------------------

// The portal turns a degree a frame with its tips at 24 dcos(time / 25);
// the figure gains a side each time its angle reaches 180 or wraps to 0,
// and its lines thicken at 5 sides; the corruption patch repaints every
// room_speed / (16 spd) frames onto a surface 12 pixels wider each side.
TEST(Scenery, ThePortalTurnsTheFigureGrowsAndTheCorruptionRepaints)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_portal", 400, 300);
    const int32_t portal = room.Place(obj::o_env_Portal, 200, 100);
    const int32_t figure = room.Place(obj::o_env_figure, 100, 100);
    const int32_t patch = room.Place(obj::o_env_corruption, 250, 150, {{"image_xscale", 2.0}});
    const int32_t quick = room.Place(obj::o_env_corruption, 50, 150, {{"spd", 2.0}});
    h.Probe(kArrive + 1, "start", [=] {
        Set_On(figure, "t", 176);
        return V(portal, "deg") + " " + V(portal, "depth") + " " + V(figure, "depth") + " " + V(patch, "depth");
    });
    h.Probe(kArrive + 11, "turned", [=] {
        const double len = Of_On(portal, "len").Real();
        return V(portal, "deg") + " " + Show(Value(std::fabs(len) <= 24));
    });
    h.Probe(kArrive + 2, "178", [=] { return V(figure, "t") + " " + V(figure, "sides"); });
    h.Probe(kArrive + 3, "180", [=] {
        const std::string out = V(figure, "t") + " " + V(figure, "sides");
        Set_On(figure, "t", 358);
        return out;
    });
    h.Probe(kArrive + 4, "wrap", [=] { return V(figure, "t") + " " + V(figure, "sides"); });
    for (int f = kArrive + 5; f <= kArrive + 30; ++f)
        h.Probe(f, "paint " + std::to_string(f), [=] { return V(patch, "t") + V(quick, "t"); });
    h.Probe(kArrive + 12, "surface", [=] {
        const Value s = Of_On(patch, "surf_corrupted");
        return Show(f_surface_get_width(nullptr, s)) + "x" + Show(f_surface_get_height(nullptr, s));
    });
    const harness::RunResult r = h.Run(kArrive + 30);
    boot_room::ExpectClean(r);
    const std::string start = r.Text("start");
    const int deg = std::stoi(start);
    EXPECT_EQ(start.substr(start.find(' ')), " -50 -10 -899");
    EXPECT_EQ(r.Text("turned"), std::to_string(deg + 10) + " true");
    EXPECT_EQ(r.Text("178"), "178 3");
    EXPECT_EQ(r.Text("180"), "180 4");
    EXPECT_EQ(r.Text("wrap"), "0 5");
    std::string painted;
    for (int f = kArrive + 5; f <= kArrive + 30; ++f)
        painted += r.Text("paint " + std::to_string(f)) + " ";
    // Every 4th frame at spd 1 (the limit 3.75), every 2nd at spd 2 (1.875).
    EXPECT_NE(painted.find("00 11 20 31 00 11 20 31 00 11 20 31 "), std::string::npos) << painted;
    // 32 x 32 scaled 2 x 1, with the margins.
    EXPECT_EQ(r.Text("surface"), "88x56");
}

// --- pixels ----------------------------------------------------------------------------------------------

// A plain room at the window's size over a dark grey, so a window pixel is a
// room pixel and nothing processes the picture.
harness::TestRoom& PlainRoom(harness::GameHarness& h, const char* name)
{
    harness::TestRoom& room = h.AddRoom(name, 384, 216);
    room.Background("Back", 1000, -1, 0x202020);
    room.View(0, 0, 0, 384, 216, 384, 216);
    return room;
}

// A marker drawn by hand in room coordinates, behind the water.
KIT_EVENT(o_test_mirror_marker, Draw_0)
{
    f_draw_set_colour(self, 0x00C8FF);
    f_draw_set_alpha(self, 1);
    f_draw_rectangle(self, self[v_x].Get(), self[v_y].Get(), self[v_x].Get() + Value(15), self[v_y].Get() + Value(67), false);
}

// In a room with the game's own view (the 384 x 216 base picture in a
// 640 x 360 port) and the camera away from the room's corner, the
// application surface holds the view one pixel a pixel, as the window does;
// deep water's copy of it, taken by view coordinates, is the band just
// above its surface line: the marker behind it in its columns, the room's
// grey beside it.
TEST(Water, DeepWaterMirrorsTheBandAboveItFromTheApplicationSurface)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_mirror", 1000, 600);
    room.View(0, 0, 0, 384, 216, 640, 360);
    room.Background("Back", 1000, -1, 0x202020);
    const int32_t marker = h.AddObject("o_test_mirror_marker", {{"Draw_0", ovl_Object_o_test_mirror_marker_Draw_0}});
    // The band above the line (bobbing 0 to 8 pixels below y) is rows 248 to 288 at most.
    room.Place(marker, 488, 232);
    const int32_t water = room.Place(obj::o_haz_deepwater, 480, 280); // 64 x 32
    h.Probe(kArrive, "camera", [] {
        M(ovl_Script_camera_reset); // the test room's borders
        const Value camera = f_instance_find(nullptr, obj::o_Controller_camera, 0);
        for (const char* name : {"x", "xTo"})
            Set_On(camera, name, 500);
        for (const char* name : {"y", "yTo"})
            Set_On(camera, name, 300);
        Set_On(camera, "camera_object_to_follow", -4);
        return std::string();
    });
    h.Probe(kArrive + 1, "surface", [] {
        const Value app = Ref(nullptr, v_application_surface.Id()).Get();
        return Show(Arr({f_surface_get_width(nullptr, app), f_surface_get_height(nullptr, app)}));
    });
    const auto viewCorner = [] {
        const Value camera = Ref(nullptr, v_view_camera.Id(), 0).Get();
        return std::pair{f_camera_get_view_x(nullptr, camera).Int(), f_camera_get_view_y(nullptr, camera).Int()};
    };
    h.Probe(kArrive + 1, "view", [viewCorner] {
        const auto [x, y] = viewCorner();
        return std::to_string(x) + "," + std::to_string(y);
    });
    // The frame: the marker at its view position.
    h.Probe(kArrive + 1, "frame", [viewCorner] {
        const auto [x, y] = viewCorner();
        return harness::Pixel(496 - x, 240 - y);
    });
    h.Probe(kArrive + 1, "mirror", [water] {
        const Value surface = Of_On(water, "water_surf");
        std::string out;
        for (const auto& [x, y] : {std::pair{12, 0}, {12, 31}, {20, 16}, {4, 16}, {40, 16}})
            out += Hex(f_surface_getpixel(nullptr, surface, x, y).Real()) + " ";
        return out;
    });
    const harness::RunResult r = h.Run(kArrive + 1);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("surface"), "[384, 216]");
    EXPECT_EQ(r.Text("view"), "308,192");
    EXPECT_EQ(r.Text("frame"), "ffc800");
    EXPECT_EQ(r.Text("mirror"), "ffc800 ffc800 ffc800 202020 202020 ");
}

// The corrupted background covers the room with its picture (here in the
// middle of the stretched sprite, drawn by hand for comparison), then with
// the flat dark cover at alpha 1 everywhere. Its first glitch kick comes in
// the first step and sets the next 1.5 to 5 seconds away.
TEST(Scenery, TheCorruptedBackgroundFillsTheRoomAndCoversIt)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = PlainRoom(h, "r_test_corrupted");
    const int32_t bg = room.Place(obj::o_rm_background_corrupted, 0, 0);
    h.Probe(1, "kick", [bg] { return V(bg, "t_glitch"); });
    h.Probe(2, "count", [bg] { return V(bg, "t_glitch"); });
    h.Probe(2, "picture", [] { return harness::Pixel(192, 108); });
    h.Probe(2, "by hand", [bg] {
        const Value s = f_surface_create(nullptr, 384, 216);
        f_surface_set_target(nullptr, s);
        f_draw_clear(nullptr, 0x202020);
        f_draw_sprite_stretched(nullptr, 212, 0, 0, 0, 384, 216);
        f_surface_reset_target(nullptr);
        const std::string out = Hex(f_surface_getpixel(nullptr, s, 192, 108).Real());
        f_surface_free(nullptr, s);
        Set_On(bg, "alpha_cover", 1);
        return out;
    });
    h.Probe(3, "covered", [] { return harness::Pixel(192, 108) + " " + harness::Pixel(5, 210); });
    const harness::RunResult r = h.Run(3);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    const double kick = r.Number("kick");
    EXPECT_TRUE(kick >= 90 && kick <= 300) << kick;
    EXPECT_EQ(r.Number("count"), kick - 1);
    EXPECT_EQ(r.Text("picture"), r.Text("by hand"));
    EXPECT_NE(r.Text("picture"), "202020");
    EXPECT_EQ(r.Text("covered"), "07071e 07071e");
}

// The dark aura's glow, 12 pixels wider than its sprite on each side, goes
// from transparent red at its top to purple at alpha 0.49 at its foot (at
// t 90); above it and beside it the room shows.
TEST(Scenery, TheDarkAuraGlowsPurpleFromTheGround)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = PlainRoom(h, "r_test_aura");
    const int32_t aura = room.Place(obj::o_env_DarkAura, 320, 200); // 32 x 16, its origin at the bottom centre
    h.Probe(1, "set", [aura] {
        Set_On(aura, "t", 89);
        return V(aura, "depth");
    });
    h.Probe(2, "foot", [] { return harness::Pixel(320, 200); });
    h.Probe(2, "middle", [] { return harness::Pixel(300, 192); });
    h.Probe(2, "outside", [] { return harness::Pixel(290, 200) + " " + harness::Pixel(320, 175); });
    const harness::RunResult r = h.Run(2);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    EXPECT_EQ(r.Text("set"), "-46");
    const double pi = std::acos(-1.0);
    const double top = 200 - 16 - 4 * std::sin(90 * 1.33 * pi / 180), bottom = 201, a = 0.49;
    // The colour and alpha run linearly from the top edge to the foot; over the grey 32.
    auto expect = [&](const std::string& got, double y) {
        const double f = (y + 0.5 - top) / (bottom - top), alpha = a * f;
        const double red = 255 + (128 - 255) * f, blue = 128 * f;
        EXPECT_TRUE(Near(got, red * alpha + 32 * (1 - alpha), 32 * (1 - alpha), blue * alpha + 32 * (1 - alpha)))
            << got << " at " << y;
    };
    expect(r.Text("foot"), 200);
    expect(r.Text("middle"), 192);
    EXPECT_EQ(r.Text("outside"), "202020 202020");
}

} // namespace

} // namespace water_test
