// The game's effects in a running game: the particle table and systems,
// effect creation, after-image trails, debris, explosions, the save ring,
// souls, the souls-realm threshold, the glyph, silhouettes and the player's
// intro.
#include "boot_room.h"
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace effects_test {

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
void Particles(double multiplier) { SetMember(Member(G("Settings"), "VISUAL"), "particles", multiplier); }
// A placed player's variables that the camera reads as it follows it.
std::vector<std::pair<std::string, harness::Scalar>> Standing(std::vector<std::pair<std::string, harness::Scalar>> more = {})
{
    more.insert(more.begin(), {{"state", 3.0}, {"yspd", 0.0}, {"image_xscale", 1.0}});
    return more;
}

// --- particles ---------------------------------------------------------------------------------------

TEST(Effects, TheParticleTableAndSystems)
{
    auto value = [](double multiplier, double amount) {
        return [=] {
            Particles(multiplier);
            const Value v = L(ovl_Script_particles_set_value, {amount});
            Particles(1);
            return v;
        };
    };
    auto system = [](std::vector<Value> args) {
        return [args] {
            const Value s = L(ovl_Script_particles_get_system, args);
            return Value(Equal(s, Main("P_SYSTEM_FG")) ? "fg" : Equal(s, Main("P_SYSTEM_BG")) ? "bg"
                         : Equal(s, Main("P_SYSTEM"))  ? "main"
                                                       : "?");
        };
    };
    auto type = [](double n) { return [n] { return L(ovl_Script_particles_setup, {n}); }; };
    // A burst into a system of its own, counted.
    auto burst = [](int32_t script, double multiplier) {
        return [=] {
            const Value sys = f_part_system_create(nullptr);
            const Value emitter = f_part_emitter_create(nullptr, sys);
            Particles(multiplier);
            M(script, {sys, emitter, L(ovl_Script_particles_get_particle, {22}), 4});
            Particles(1);
            return f_part_particles_count(nullptr, sys);
        };
    };
    std::vector<Case> cases = {
        {"5 at 1", value(1, 5), "5"},
        {"5 at 0.5", value(0.5, 5), "3"},
        {"5 at 0", value(0, 5), "0"},
        {"1 at 0.1", value(0.1, 1), "1"},
        {"system ()", system({}), "\"main\""},
        {"system (0)", system({0}), "\"main\""},
        {"system (2)", system({2}), "\"main\""},
        {"system (-1)", system({-1}), "\"fg\""},
        {"system (1)", system({1}), "\"bg\""},
        {"system (1.000001)", system({1.000001}), "\"bg\""},
        {"setup 6", type(6), "-4"},
        {"setup 7", type(7), "-4"},
        {"setup 16", type(16), "-4"},
        {"setup 0", type(0), "-4"},
        {"setup 13.000001", [] { return f_part_type_exists(nullptr, L(ovl_Script_particles_setup, {13.000001})); },
         "true"},
        {"list",
         [] {
             std::string out;
             for (int n = 0; n <= 30; ++n) {
                 const Value t = L(ovl_Script_particles_get_particle, {n});
                 if (Equal(t, -4))
                     out += std::to_string(n) + " ";
                 else if (!t.IsUndefined() && !f_part_type_exists(nullptr, t).Bool())
                     out += "bad" + std::to_string(n) + " ";
             }
             const Value typed = L(ovl_Script_particles_get_particle, {30});
             return Value(out + (f_part_type_exists(nullptr, typed).Bool() ? "30 typed" : "30 not typed"));
         },
         "\"0 6 7 8 9 30 typed\""},
        {"on self at 0", burst(ovl_Script_particles_emitter_on_self, 0), "0"},
        {"on screen at 0", burst(ovl_Script_particles_emitter_on_screen, 0), "4"},
        {"on self at 1", burst(ovl_Script_particles_emitter_on_self, 1), "4"},
        {"systems' depths",
         [] {
             return Value(Show(Main("P_SYSTEM_FG")) + " " + Show(Main("P_SYSTEM")) + " " + Show(Main("P_SYSTEM_BG")));
         },
         "\"0 1 2\""},
    };
    RunCases(cases);
}

// --- effect creation ------------------------------------------------------------------------------------

TEST(Effects, EffectCreationPlacesAndConfiguresItsObjects)
{
    auto made = [](std::vector<Value> args) {
        return [args] {
            const Value i = L(ovl_Script_vfx_create, args);
            if (Equal(i, -4))
                return Value("none");
            return Value(V(i, "x") + "," + V(i, "y") + " " + V(i, "depth") + " " + V(i, "mute"));
        };
    };
    // The x and x scale of each ground puff made by the call.
    auto dust = [](std::vector<Value> args) {
        return [args] {
            for (Self i : With(obj::o_vfx_smoke_land))
                f_instance_destroy(nullptr, i[v_id].Get());
            L(ovl_Script_vfx_create_dust_bottom, args);
            std::string out;
            for (Self i : With(obj::o_vfx_smoke_land))
                out += Show(i[v_x].Get()) + "/" + Show(i[v_image_xscale].Get()) + " ";
            return Value(out);
        };
    };
    auto frames = [](int32_t script) {
        return [script] {
            std::set<int> seen;
            for (int i = 0; i < 300; ++i) {
                const Value piece = L(script, {50, 50, 0, 0});
                seen.insert(Of_On(piece, "image_index").Int());
                f_instance_destroy(nullptr, piece);
            }
            return Value(Show(Value(double(*seen.begin()))) + ".." + Show(Value(double(*seen.rbegin()))) + " " +
                         std::to_string(seen.size()));
        };
    };
    auto back = [](std::vector<Value> args) {
        return [args] {
            const Value piece = L(ovl_Script_vfx_create_debris_back, args);
            return Value(V(piece, "can_collide") + " " + V(piece, "can_splash") + " " + V(piece, "xspd") + " " +
                         V(piece, "yspd") + " " + V(piece, "depth"));
        };
    };
    std::vector<Case> cases = {
        // The ground puff settles from its row down to 9 below it when there is no ground.
        {"puff", made({10, 20, obj::o_vfx_smoke_land}), "\"10,29 -25 false\""},
        {"silent puff", made({10, 20, obj::o_vfx_smoke_land, false}), "\"10,29 -25 true\""},
        {"nothing", made({10, 20, -4}), "\"none\""},
        {"dust", dust({100, 200}), "\"100/1 100/-1 \""},
        {"dust apart", dust({100, 200, true, 8}), "\"108/1 92/-1 \""},
        {"dust alone", dust({100, 200, false, 8}), "\"108/1 \""},
        {"debris frames", frames(ovl_Script_vfx_create_debris), "\"0..6 7\""},
        {"back frames", frames(ovl_Script_vfx_create_debris_back), "\"2..6 5\""},
        {"back falls through", back({40, 40, 1, -2, false}), "\"false false 1 -2 10\""},
        {"back collides", back({40, 40, 1, -2}), "\"true true 1 -2 10\""},
        {"silhouette",
         [] {
             const Value from = f_instance_create_depth(nullptr, 70, 80, 0, obj::o_vfx_debris);
             Set_On(from, "image_xscale", -1);
             Set_On(from, "image_angle", 30);
             Set_On(from, "image_index", 3);
             const Value s = M(ovl_Script_vfx_create_silhouette, {0xFFFFFF}, from.Target());
             return Value(V(s, "x") + "," + V(s, "y") + " " + V(s, "image_xscale") + " " + V(s, "image_angle") + " " +
                          V(s, "image_index") + " " + V(s, "scale_grow") + " " + V(s, "alpha_decay") + " " +
                          V(s, "color") + " " + V(s, "depth") + " " +
                          Show(Value(Equal(Of_On(s, "sprite_index"), Of_On(from, "sprite_index")))));
         },
         "\"70,80 -1 30 3 1.0009999999999999 0.90000000000000002 16777215 -5 true\""},
    };
    RunCases(cases);
}

// --- trails --------------------------------------------------------------------------------------------

// One trail per owner; an owner that moves leaves an after-image each step
// at interval 1 and none while it stands; an interval of 0 leaves none and
// raises no error; a gone owner's slot holds -1 until the list is compacted
// at the 600th step.
TEST(Effects, TrailsOnePerOwnerAndCompactedAtTheirLimit)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t mover = h.AddObject("o_test_mover", {}, spr::s_vfx_soul);
    harness::TestRoom& room = boot_room::Add(h, "r_test_trails", 1000, 600);
    const int32_t a = room.Place(mover, 100, 100, {{"hspeed", 1.0}});
    const int32_t b = room.Place(mover, 100, 200, {{"hspeed", 1.0}});
    const int32_t c = room.Place(mover, 100, 300);
    h.Probe(kArrive, "add", [=] {
        const Value first = M(ovl_Script_trail_add, {a});
        const Value again = M(ovl_Script_trail_add, {a, Arr({255, 0})});
        M(ovl_Script_trail_add, {b, Value(), Value(), Value(), 0});
        M(ovl_Script_trail_add, {c});
        const Value list = game::ObjectVar_Get(obj::o_Controller_trail, v_trails_list);
        return Show(first.Get(v_color)) + " " + Show(first.Get(v_alpha)) + " " + Show(first.Get(v_decay)) + " " +
               Show(first.Get(v_interval)) + " " + Show(first.Get(v_blend)) + " " + Show(again) + " " +
               std::to_string(list.Length());
    });
    h.Probe(kArrive + 5, "moving", [] { return CountText(obj::o_vfx_trail); });
    h.Probe(kArrive + 5, "one image", [] {
        for (Self t : With(obj::o_vfx_trail))
            if (Equal(t[v_y].Get(), 100) && Equal(t[v_x].Get(), 105))
                return Show(t[v_depth].Get()) + " " + Show(t[v_alpha_init].Get()) + " " + Show(t[v_color_init].Get()) +
                       " " + Show(t[v_sprite_index].Get());
        return std::string("none");
    });
    h.Probe(kArrive + 5, "stop", [=] {
        Set_On(a, "hspeed", 0);
        return std::string();
    });
    h.Probe(kArrive + 10, "still", [] { return CountText(obj::o_vfx_trail); });
    h.Probe(kArrive + 10, "gone", [=] {
        f_instance_destroy(nullptr, c);
        return std::string();
    });
    h.Probe(kArrive + 11, "retired", [] {
        const Value list = game::ObjectVar_Get(obj::o_Controller_trail, v_trails_list);
        return Show(list.At(2)) + " " + std::to_string(list.Length());
    });
    h.Probe(kArrive + 11, "count", [] { return Show(game::ObjectVar_Get(obj::o_Controller_trail, v_trails_t)); });
    // The controller counts from its first End Step in this room: 600 comes 599 steps after frame kArrive + 1.
    h.Probe(kArrive + 599, "before", [] {
        return std::to_string(game::ObjectVar_Get(obj::o_Controller_trail, v_trails_list).Length());
    });
    h.Probe(kArrive + 600, "compacted", [] {
        const Value list = game::ObjectVar_Get(obj::o_Controller_trail, v_trails_list);
        return std::to_string(list.Length()) + " " + Show(game::ObjectVar_Get(obj::o_Controller_trail, v_trails_t)) +
               " " + Show(f_is_struct(nullptr, list.At(1)));
    });
    const harness::RunResult r = h.Run(kArrive + 600);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("add"), "[16777215, 0] [1, 0] 0.94999999999999996 1 false -1 3");
    EXPECT_EQ(r.Text("moving"), "5");
    EXPECT_EQ(r.Text("one image"), "1 1 16777215 " + std::to_string(spr::s_vfx_soul));
    EXPECT_EQ(r.Text("still"), "5");
    EXPECT_EQ(r.Text("retired"), "-1 3");
    EXPECT_EQ(r.Text("count"), "11");
    EXPECT_EQ(r.Text("before"), "3");
    EXPECT_EQ(r.Text("compacted"), "2 600 true");
}

// A transition asks for the room change before it places the player, whose
// Create adds its trail: a controller made then misses its Create (the
// runner holds the leaving room's events back) and still takes the trail,
// without an error; it goes with the old room, and the new room's first
// trail makes a fresh controller.
TEST(Effects, ATrailAddedAfterARoomChangeIsAskedForIsKept)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t mover = h.AddObject("o_test_mover", {}, spr::s_vfx_soul);
    harness::TestRoom& room = boot_room::Add(h, "r_test_trails", 400, 300);
    const int32_t a = room.Place(mover, 100, 100);
    harness::TestRoom& next = h.AddRoom("r_test_trails_next", 400, 300, false);
    next.View(0, 0, 0, 384, 216, 384, 216);
    const int32_t b = next.Place(mover, 100, 100);
    h.Probe(kArrive + 2, "leaving", [a, to = next.Index()] {
        f_room_goto(nullptr, to);
        const Value first = M(ovl_Script_trail_add, {a});
        const Value again = M(ovl_Script_trail_add, {a});
        const Value list = game::ObjectVar_Get(obj::o_Controller_trail, v_trails_list);
        return Show(f_is_struct(nullptr, first)) + " " + Show(again) + " " + Show(f_array_length(nullptr, list)) + " " +
               CountText(obj::o_Controller_trail);
    });
    h.Probe(kArrive + 3, "next room", [b] {
        const std::string before = CountText(obj::o_Controller_trail);
        const Value made = M(ovl_Script_trail_add, {b});
        return harness::CurrentRoom() + " " + before + " " + Show(f_is_struct(nullptr, made)) + " " +
               std::to_string(game::ObjectVar_Get(obj::o_Controller_trail, v_trails_list).Length());
    });
    const harness::RunResult r = h.Run(kArrive + 5);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("leaving"), "true -1 1 1");
    EXPECT_EQ(r.Text("next room"), std::to_string(next.Index()) + " 0 true 1");
}

// --- debris and explosions ------------------------------------------------------------------------------

// A piece thrown up falls back onto the floor and bounces at half its speed
// (and 0.65 of its sideways speed) with its clack; a muted one is silent. It
// comes to rest, fades over 40 steps and goes.
TEST(Effects, DebrisBouncesAndComesToRest)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    harness::TestRoom& room = boot_room::Add(h, "r_test_debris", 400, 300);
    room.Row(obj::o_Block, 0, 200, 25, 16, 0);
    h.Probe(kArrive, "throw", [] {
        const Value loud = M(ovl_Script_vfx_create_debris, {100, 150, 1, -1});
        const Value muted = M(ovl_Script_vfx_create_debris, {300, 150, 1, -1});
        Set_On(muted, "mute", true);
        f_variable_global_set(nullptr, "test_piece", loud);
        f_variable_global_set(nullptr, "test_trace", "");
        return std::string();
    });
    for (int f = kArrive + 1; f <= kArrive + 400; ++f)
        h.Probe(f, "trace " + std::to_string(f), [] {
            const Value piece = G("test_piece");
            if (!f_instance_number(nullptr, obj::o_vfx_debris).Bool())
                return std::string("gone");
            return V(piece, "state") + " " + V(piece, "xspd") + " " + V(piece, "yspd") + " " + V(piece, "image_alpha");
        });
    const harness::RunResult r = h.Run(kArrive + 400);
    boot_room::ExpectClean(r);
    // The first bounce: yspd turns from v > 0 to -(v + 0.05) / 2 (gravity comes first).
    int bounce = -1;
    for (int f = kArrive + 2; f <= kArrive + 400 && bounce < 0; ++f) {
        double s0, x0, y0, a0, s1, x1, y1, a1;
        if (std::sscanf(r.Text("trace " + std::to_string(f - 1)).c_str(), "i%lf %lf %lf %lf", &s0, &x0, &y0, &a0) == 4 &&
            std::sscanf(r.Text("trace " + std::to_string(f)).c_str(), "i%lf %lf %lf %lf", &s1, &x1, &y1, &a1) == 4 &&
            y0 > 0 && y1 < 0) {
            bounce = f;
            EXPECT_NEAR(y1, -(y0 + 0.05) * 0.5, 1e-9);
            EXPECT_NEAR(x1, x0 * 0.65, 1e-9);
            EXPECT_EQ(s1, 5);
        }
    }
    ASSERT_GT(bounce, 0);
    // It rests (state 22) and fades 0.025 a step: destroyed within 40 steps of resting.
    int rest = -1, gone = -1;
    for (int f = bounce; f <= kArrive + 400; ++f) {
        const std::string t = r.Text("trace " + std::to_string(f));
        if (rest < 0 && t.rfind("i22 0 0 ", 0) == 0)
            rest = f;
        if (gone < 0 && t == "gone")
            gone = f;
    }
    ASSERT_GT(rest, 0);
    EXPECT_GE(gone - rest, 39);
    EXPECT_LE(gone - rest, 40);
    // One clack: the loud piece's first bounce, on its own emitter, sound 41.
    int clacks = 0;
    for (const harness::AudioCall& call : r.AudioCalls("audio_play_sound_on"))
        if (call.args.size() > 1 && call.args[1] == double(snd::snd_debris_bounce))
            ++clacks;
    EXPECT_GE(clacks, 1);
    EXPECT_EQ(r.AudioCalls("audio_play_sound_on").size(), size_t(clacks));
}

// A sequence of three makes three explosions at its point from its list and
// goes; held by a time speed of 0 they never end. A single explosion sounds
// one step after it is made and ends with its animation.
TEST(Effects, ExplosionCounts)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    boot_room::Add(h, "r_test_explosions", 400, 300);
    h.Probe(kArrive, "start", [] {
        f_variable_global_set(nullptr, "TIMESPD", 0);
        const Value seq = f_instance_create_depth(nullptr, 100, 100, -7, obj::o_vfx_explotion_seq);
        Set_On(seq, "gen", 3);
        Set_On(seq, "obj", Arr({obj::o_vfx_explotion_13x13, obj::o_vfx_explotion_25x25, obj::o_vfx_explotion_7x7}));
        return std::string();
    });
    h.Probe(kArrive + 60, "made", [] {
        std::string at;
        for (Self e : With(obj::o_vfx_explotion_13x13))
            at += Show(e[v_x].Get()) + "," + Show(e[v_y].Get()) + "," + Show(e[v_depth].Get()) + " ";
        return CountText(obj::o_vfx_explotion_13x13) + " " + CountText(obj::o_vfx_explotion_40x40) + " " +
               CountText(obj::o_vfx_explotion_fire_small) + " " + CountText(obj::o_vfx_explotion_seq) + " " + at;
    });
    h.Probe(kArrive + 60, "single", [] {
        for (Self e : With(obj::o_vfx_explotion_13x13))
            f_instance_destroy(nullptr, e[v_id].Get());
        f_variable_global_set(nullptr, "TIMESPD", 1);
        const Value one = M(ovl_Script_vfx_create, {50, 50, obj::o_vfx_explotion_13x13});
        const Value quiet = M(ovl_Script_vfx_create, {60, 50, obj::o_vfx_explotion_7x7, false});
        f_variable_global_set(nullptr, "test_one", one);
        return V(quiet, "mute");
    });
    h.Probe(kArrive + 62, "alive", [] { return CountText(obj::o_vfx_explotion_13x13); });
    h.Probe(kArrive + 75, "ended", [] { return CountText(obj::o_vfx_explotion_13x13); });
    const harness::RunResult r = h.Run(kArrive + 75);
    boot_room::ExpectClean(r);
    const std::string made = r.Text("made");
    EXPECT_EQ(made.substr(0, 8), "3 0 0 0 ") << made;
    EXPECT_EQ(made.substr(8), "100,100,-7 100,100,-7 100,100,-7 ") << made;
    EXPECT_EQ(r.Text("single"), "true");
    EXPECT_EQ(r.Text("alive"), "2");
    EXPECT_EQ(r.Text("ended"), "0");
    // The three of the sequence and the single loud one; the muted one is silent.
    std::vector<double> sounds;
    for (const harness::AudioCall& call : r.AudioCalls("audio_play_sound_on"))
        sounds.push_back(call.args.size() > 1 ? call.args[1] : -1);
    EXPECT_EQ(sounds.size(), 4u);
    for (const double s : sounds)
        EXPECT_TRUE(s == double(snd::snd_explosion) || s == double(snd::snd_explosion_small)) << s;
}

// The level-up: a pillar, the first letter and two sparks at once; a letter
// every 5 steps (a wider gap after the fifth) up to eight; the pillar gone
// in its 40th step, the spawner a second after the last letter's alarm, the
// letters after their collapse, which ends the player's level-up.
TEST(Effects, TheLevelUpSpellsItsWordAndEnds)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    BarePlayer(h);
    harness::TestRoom& room = boot_room::Add(h, "r_test_levelup", 600, 300);
    const int32_t player = room.Place(obj::parent_Player, 200, 150, Standing({{"is_level_up", true}}));
    h.Probe(kArrive, "made", [] {
        f_instance_create_depth(nullptr, 200, 150, -25, obj::o_vfx_levelup);
        const Value first = f_instance_find(nullptr, obj::o_vfx_levelup_char, 0);
        return CountText(obj::o_vfx_levelup_pillar) + " " + CountText(obj::o_vfx_levelup_char) + " " +
               CountText(obj::o_vfx_levelup_particle) + " " + V(first, "x") + "," + V(first, "y") + " " +
               V(first, "depth") + " " + V(first, "image_xscale") + " " + V(first, "image_yscale");
    });
    h.Probe(kArrive + 36, "word", [] {
        std::set<std::pair<double, double>> letters;
        for (Self c : With(obj::o_vfx_levelup_char))
            letters.insert({c[v_image_index].Get().Real(), c[v_x].Get().Real()});
        std::string out;
        for (const auto& [index, x] : letters)
            out += Show(Value(index)) + "@" + Show(Value(x)) + " ";
        return out + std::to_string(game::ObjectVar_Get(obj::o_Controller_trail, v_trails_list).Length());
    });
    h.Probe(kArrive + 39, "pillar 39", [] { return CountText(obj::o_vfx_levelup_pillar); });
    h.Probe(kArrive + 40, "pillar 40", [] { return CountText(obj::o_vfx_levelup_pillar); });
    h.Probe(kArrive + 99, "spawner 99", [] { return CountText(obj::o_vfx_levelup); });
    h.Probe(kArrive + 100, "spawner 100", [] { return CountText(obj::o_vfx_levelup); });
    h.Probe(kArrive + 160, "ended", [player] { return CountText(obj::o_vfx_levelup_char) + " " + V(player, "is_level_up"); });
    const harness::RunResult r = h.Run(kArrive + 160);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("made"), "1 1 2 181,118 -510 0 2");
    EXPECT_EQ(r.Text("word"), "0@181 1@187 2@193 3@199 4@205 5@217 6@223 7@229 10");
    EXPECT_EQ(r.Text("pillar 39"), "1");
    EXPECT_EQ(r.Text("pillar 40"), "0");
    EXPECT_EQ(r.Text("spawner 99"), "1");
    EXPECT_EQ(r.Text("spawner 100"), "0");
    EXPECT_EQ(r.Text("ended"), "0 false");
}

// --- the save ring, souls ------------------------------------------------------------------------------------

// 36 heads open in 40 steps and leave particles in the game's system; closed,
// they go to 22 within 80 steps and are removed 150 steps later with their
// emitters.
TEST(Effects, ASaveRingOfThirtySixHeads)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_save_ring", 400, 300);
    h.Probe(kArrive, "ring", [] {
        for (int d = 0; d < 360; d += 10) {
            const Value head = f_instance_create_depth(nullptr, 200, 150, 5, obj::o_vfx_save_particle);
            Set_On(head, "dir", d);
        }
        f_variable_global_set(nullptr, "test_emitter",
                              Of_On(f_instance_find(nullptr, obj::o_vfx_save_particle, 0), "part_emitter"));
        return CountText(obj::o_vfx_save_particle);
    });
    h.Probe(kArrive + 39, "opening", [] { return V(f_instance_find(nullptr, obj::o_vfx_save_particle, 0), "state"); });
    h.Probe(kArrive + 40, "open", [] {
        std::set<std::string> states;
        for (Self p : With(obj::o_vfx_save_particle))
            states.insert(Show(p[v_state].Get()) + "/" + Show(Value(std::round(p[v_image_alpha].Get().Real() * 1e4) / 1e4)));
        std::string out;
        for (const std::string& s : states)
            out += s + " ";
        // A particle of type 22 lives 30 to 35 steps: those of the last 29 steps are all there.
        return out + Show(Value(f_part_particles_count(nullptr, Main("P_SYSTEM")).Real() >= 36 * 29));
    });
    h.Probe(kArrive + 40, "close", [] {
        for (Self p : With(obj::o_vfx_save_particle))
            p[v_state] = int64_t(28);
        return std::string();
    });
    h.Probe(kArrive + 120, "closed", [] { return V(f_instance_find(nullptr, obj::o_vfx_save_particle, 0), "state"); });
    h.Probe(kArrive + 271, "gone", [] {
        return CountText(obj::o_vfx_save_particle) + " " +
               Show(f_part_emitter_exists(nullptr, Main("P_SYSTEM"), G("test_emitter")));
    });
    const harness::RunResult r = h.Run(kArrive + 271);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("ring"), "36");
    EXPECT_EQ(r.Text("opening"), "i27");
    EXPECT_EQ(r.Text("open"), "i3/1 true");
    EXPECT_EQ(r.Text("closed"), "i22");
    EXPECT_EQ(r.Text("gone"), "0 false");
}

// A collectable soul within 64 pixels of the player flies in and pays 5 to
// 10 stamina and its value; one out of reach fades after six seconds of
// hovering and pays nothing; one held back neither flies nor fades.
TEST(Effects, SoulsAreCollectedOnlyWithinReach)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    BarePlayer(h);
    harness::TestRoom& room = boot_room::Add(h, "r_test_souls", 1000, 600);
    room.Place(obj::parent_Player, 300, 100, Standing({{"xspd_max", 2.0}}));
    auto record = [] {
        const Value rec = f_ds_list_find_value(nullptr, Main("players_list"), G("Player_id"));
        return Member(Member(rec, "BASE"), "STA").Real() * 1000 + Member(Member(rec, "OTHER"), "SCORE_NEXT").Real();
    };
    h.Probe(kArrive, "release", [record] {
        auto soul = [](double x, double y, const char* name) {
            const Value s = f_instance_create_depth(nullptr, x, y, 0, obj::o_vfx_soul_stamina);
            Set_On(s, "xspd", 0);
            Set_On(s, "yspd", 0);
            Set_On(s, "soul_val", 7);
            f_variable_global_set(nullptr, name, s);
        };
        soul(300, 150, "test_near");
        soul(800, 400, "test_far");
        soul(600, 400, "test_held");
        Set_On(G("test_held"), "can_be_collected", false);
        // Room below the maximum for the stamina a soul gives: the HUD keeps the stamina within it.
        const Value rec = f_ds_list_find_value(nullptr, Main("players_list"), G("Player_id"));
        SetMember(Member(rec, "BASE"), "STA", 0);
        f_variable_global_set(nullptr, "test_before", record());
        return std::string();
    });
    h.Probe(kArrive + 150, "near", [record] {
        const double gained = record() - G("test_before").Real();
        const int stamina = int(std::lround(gained - 7) / 1000);
        return CountText(obj::o_vfx_soul_stamina) + " " + std::to_string(int(std::lround(gained)) % 1000) + " " +
               (stamina >= 5 && stamina <= 10 ? "5..10" : std::to_string(stamina));
    });
    h.Probe(kArrive + 500, "far", [record] {
        return CountText(obj::o_vfx_soul_stamina) + " " + V(G("test_held"), "state") + " " +
               Show(Value(std::lround(record() - G("test_before").Real()) % 1000));
    });
    const harness::RunResult r = h.Run(kArrive + 500);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("near"), "2 7 5..10");
    EXPECT_EQ(r.Text("far"), "1 i3 i7");
}

// --- the threshold, the glyph, silhouettes, the intro ------------------------------------------------------------

// The wait ends in step 80 (80 > 79.8); the glow then rises 8 a step and,
// past -576, its base 4 a step: in the 169th step of rising the base passes
// -384 and story event 31 starts.
TEST(Effects, TheThresholdRaisesItsEventAtStep169)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_threshold", 400, 300);
    const int32_t t = room.Place(obj::o_vfx_threshold_souls_realm, 0, 0);
    h.Probe(kArrive + 79, "waiting", [t] { return V(t, "state"); });
    h.Probe(kArrive + 80, "rising", [t] { return V(t, "state") + " " + V(t, "t_gradient"); });
    h.Probe(kArrive + 80 + 168, "168", [t] { return V(t, "state") + " " + V(t, "base_yoff"); });
    h.Probe(kArrive + 80 + 169, "169", [t] { return V(t, "state") + " " + V(t, "base_yoff") + " " + V(t, "t_gradient"); });
    h.Probe(kArrive + 80 + 185, "done", [t] { return V(t, "state") + " " + V(t, "base_yoff"); });
    const harness::RunResult r = h.Run(kArrive + 80 + 185);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("waiting"), "i24");
    EXPECT_EQ(r.Text("rising"), "i27 0");
    EXPECT_EQ(r.Text("168"), "i27 -384");
    EXPECT_EQ(r.Text("169"), "i3 -388 0");
    EXPECT_EQ(r.Text("done"), "i3 -388");
    // Story event 31 goes on to the flash (32) a third of a second later (after the last probe).
    EXPECT_NE(r.output.find("CUSTOM ALARM INDEX 32 IN "), std::string::npos) << r.output;
}

// The glyph flying to the player shrinks by 2% a step and ends in the 149th
// step, opening the skill window with its skill; it throws silhouettes of
// the player on its way. A silhouette grows and fades, gone in its 40th step.
TEST(Effects, TheGlyphEndsAtStep149AndSilhouettesGrowAndFade)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    BarePlayer(h);
    harness::TestRoom& room = boot_room::Add(h, "r_test_glyph", 600, 300);
    const int32_t glyph = room.Place(obj::o_vfx_glyph, 100, 100);
    room.Place(obj::parent_Player, 300, 200, Standing({{"sprite_index", double(spr::s_vfx_soul)}}));
    const int32_t model = room.Place(obj::o_vfx_debris, 500, 50);
    h.Probe(kArrive, "fly", [=] {
        Set_On(glyph, "state", int64_t(28));
        Set_On(glyph, "t_vfx_growth", 100); // as it comes from its charge, past the silhouettes' period
        Set_On(glyph, "SKILL_ID", 5);
        Set_On(model, "image_xscale", -1);
        f_variable_global_set(nullptr, "test_silhouette", M(ovl_Script_vfx_create_silhouette, {255}, Value(model).Target()));
        return std::string();
    });
    h.Probe(kArrive + 1, "thrown", [] { return CountText(obj::o_vfx_silhouette); });
    h.Probe(kArrive + 10, "silhouette", [] {
        const Value s = G("test_silhouette");
        return Show(Value(std::round(Of_On(s, "scale").Real() * 1e6) / 1e6)) + " " +
               Show(Value(std::round(Of_On(s, "alpha").Real() * 1e6) / 1e6)) + " " + V(s, "image_xscale");
    });
    h.Probe(kArrive + 39, "39", [] { return Show(Value(f_instance_find(nullptr, obj::o_vfx_silhouette, 0).Real() > 0)); });
    h.Probe(kArrive + 40, "40", [] {
        return Show(f_variable_instance_get(nullptr, G("test_silhouette"), "alpha").IsUndefined() ? Value("gone")
                                                                                                  : Value("here"));
    });
    h.Probe(kArrive + 148, "148", [] { return CountText(obj::o_vfx_glyph) + " " + CountText(obj::o_GUI_info_skill); });
    h.Probe(kArrive + 149, "149", [] {
        return CountText(obj::o_vfx_glyph) + " " + CountText(obj::o_GUI_info_skill) + " " +
               Show(game::ObjectVar_Get(obj::o_GUI_info_skill, v_SKILL_ID));
    });
    const harness::RunResult r = h.Run(kArrive + 149);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Text("thrown"), "2");
    // 1.001^10 and 0.66 x 0.9^10.
    EXPECT_EQ(r.Text("silhouette"), "1.0100450000000001 0.230128 -1");
    EXPECT_EQ(r.Text("39"), "true");
    EXPECT_EQ(r.Text("148"), "1 0");
    EXPECT_EQ(r.Text("149"), "0 1 5");
    for (const std::string& line : harness::Unexpected(r.errors))
        if (line.find("Unable to find instance") == std::string::npos) // a gone silhouette's read above
            ADD_FAILURE() << "error line: " << line;
}

// The intro drops from 216 above its point, steps its frames on the pulses
// (steps 31, 61, 91), fades from the last and hands over in step 149: the
// playable character, or the NPC form with the state it is given.
TEST(Effects, TheIntroSpawnsThePlayer)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_intro", 600, 300);
    const int32_t intro = room.Place(obj::o_vfx_player_intro, 200, 150);
    room.Place(obj::o_vfx_player_intro, 400, 150, {{"to_npc", true}, {"to_npc_state", 4.0}});
    h.Probe(kArrive, "start", [intro] { return V(intro, "y") + " " + V(intro, "depth") + " " + V(intro, "to_npc"); });
    for (int step : {30, 31, 61, 91})
        h.Probe(kArrive + step, "frame " + std::to_string(step), [intro] { return V(intro, "image_index"); });
    h.Probe(kArrive + 148, "148", [] { return CountText(obj::o_vfx_player_intro) + " " + CountText(obj::o_Player_Zode); });
    h.Probe(kArrive + 149, "149", [] {
        const Value p = f_instance_find(nullptr, obj::o_Player_Zode, 0);
        const Value n = f_instance_find(nullptr, obj::o_NPC_Varaz, 0);
        return CountText(obj::o_vfx_player_intro) + " " + CountText(obj::o_Player_Zode) + " " + V(p, "x") + " " + V(n, "x") +
               " " + V(n, "state") + " " + V(n, "is_player");
    });
    const harness::RunResult r = h.Run(kArrive + 149);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("start"), "-66 -51 false");
    EXPECT_EQ(r.Text("frame 30"), "0");
    EXPECT_EQ(r.Text("frame 31"), "1");
    EXPECT_EQ(r.Text("frame 61"), "2");
    EXPECT_EQ(r.Text("frame 91"), "3");
    EXPECT_EQ(r.Text("148"), "2 0");
    EXPECT_EQ(r.Text("149"), "0 1 200 400 4 true");
}

} // namespace

} // namespace effects_test
