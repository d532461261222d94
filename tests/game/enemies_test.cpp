// The enemies in a running game: the life cycle every enemy shares (souls,
// rewards, the death test's timing, the hit and its hit-stop on the runner's
// clock), attack hitboxes, sparks and damage numbers, the bat, the flowers
// and their vines, the Zeruzadu and Vevidirer enemies, deep water, and the
// tutorial boss with its bar and its intro.
#include "game_calls.h"
#include "player_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace enemies_test {

using namespace kit;

namespace {

using namespace cases;
using namespace player_room;

constexpr int32_t kFloor = 200;

inline Builtin f_event_perform_t{"event_perform"};

using game_calls::Of_On;
using game_calls::Set_On;
Value Data_Of(const Value& inst) { return Of_On(inst, "DATA"); }
Value Make(int32_t object, double x, double y) { return f_instance_create_depth(nullptr, x, y, 0, object); }
bool Exists(const Value& inst) { return f_instance_exists(nullptr, inst).Bool(); }
using game_calls::Count;

// One event of an instance, run as the runner runs it (ev_step 3, ev_alarm 2, ev_other 7).
void Perform(const Value& inst, int type, int number)
{
    for (Self s : With(inst))
        f_event_perform_t(s, type, number);
}
void Step(const Value& inst) { Perform(inst, 3, 0); }
void User(const Value& inst, int n) { Perform(inst, 7, 10 + n); }

Value Now() { return global[v_current_time].Get(); }

// A bare enemy: the common set-up with record 0 and the parent's events.
KIT_EVENT(o_test_enemy, Create_0) { script::enemy_init(self, other, 0); }

// An enemy attack object of the given strength (DATA.ATK from its variable
// `atk`), ignoring the player's defence when its variable `ignore_def` says so.
KIT_EVENT(o_test_hitter, Create_0)
{
    f_event_inherited(self);
    Value data = self[v_DATA].Get();
    data.Set(v_ATK, Value(f_variable_instance_get(self, self, "atk")));
    const Value ignoreDef = f_variable_instance_get(self, self, "ignore_def");
    if (!ignoreDef.IsUndefined())
        self[v_IGNORE_DEF] = ignoreDef;
}

struct EnemyRoom : PlayerRoom {
    int32_t enemy = 0, hitter = 0;
    EnemyRoom()
    {
        enemy = h.AddObject("o_test_enemy", {{"Create_0", ovl_Object_o_test_enemy_Create_0}}, spr::s_block, obj::parent_Enemy);
        hitter = h.AddObject("o_test_hitter", {{"Create_0", ovl_Object_o_test_hitter_Create_0}}, spr::s_block,
                             obj::parent_Enemy_hitter);
        Floor(0, 640, kFloor);
    }
};

// The souls of a death share the score, each rounded alike; the rewards give
// experience by level against the player's, capped at five times the
// enemy's, none for 0; a dead enemy dies no second time; the death test
// waits for its countdown, which a hit brings forward; the hit stops the
// game for 8 ms of the runner's clock (stepped here: the clock moves on).
TEST(Enemies, TheLifeCycleSharesSoulsAndRewardsAndStopsThroughTheRunnersClock)
{
    EnemyRoom t;
    t.Player(100, kFloor - kFeet);
    Cases c{t, kIn + 1, {}};
    const int32_t enemy = t.enemy;
    c.Add("souls", [enemy] {
        Value out = Value::NewArray();
        for (const double score : {10.0, 7.0, 500.0}) {
            const Value e = Make(enemy, 500, 100);
            Value data = Data_Of(e);
            SetMember(data, "SCR", score);
            SetMember(data, "HP", 0);
            Set_On(e, "var_check_time", 0);
            const double kills = Member(Group("OTHER"), "KILLS").Real();
            f_instance_destroy(nullptr, obj::o_vfx_soul_stamina);
            Step(e);
            const int32_t n = Count(obj::o_vfx_soul_stamina);
            bool same = true;
            for (int32_t i = 0; i < n; ++i)
                same = same && Equal(Of_On(f_instance_find(nullptr, obj::o_vfx_soul_stamina, i), "soul_val"),
                                     f_round(nullptr, Value(score / n)));
            out[out.Length()] = Arr({n >= 2 && n <= 6, same, Exists(e), Member(Group("OTHER"), "KILLS").Real() - kills});
        }
        return out;
    }, "[[true, true, false, 1], [true, true, false, 1], [true, true, false, 1]]");
    c.Add("experience", [enemy] {
        Value out = Value::NewArray();
        const double rows[][3] = {{5, 10, 10}, {50, 10, 10}, {1, 10, 99}, {3, 0, 1}};
        for (const auto& row : rows) {
            const Value e = Make(enemy, 500, 100);
            SetMember(Data_Of(e), "LVL", row[0]);
            SetMember(Data_Of(e), "XP", row[1]);
            SetMember(Group("OTHER"), "LVL", row[2]);
            SetMember(Group("OTHER"), "XP", 0);
            SetMember(Group("OTHER"), "XP_NEXT", 1e9);
            User(e, 0);
            out[out.Length()] = Member(Group("OTHER"), "XP");
            f_instance_destroy(nullptr, e);
        }
        return out;
    }, "[5, 50, 1, 0]");
    c.Add("dead already", [enemy] {
        const Value e = Make(enemy, 500, 100);
        SetMember(Data_Of(e), "HP", -5);
        Set_On(e, "state", Value(int64_t(22)));
        Set_On(e, "var_check_time", 0);
        f_instance_destroy(nullptr, obj::o_vfx_soul_stamina);
        const double kills = Member(Group("OTHER"), "KILLS").Real();
        Step(e);
        return Arr({Exists(e), Count(obj::o_vfx_soul_stamina), Member(Group("OTHER"), "KILLS").Real() - kills});
    }, "[true, 0, 0]");
    c.Add("waits for its countdown", [enemy] {
        const Value e = Make(enemy, 500, 100);
        SetMember(Data_Of(e), "HP", 0);
        Set_On(e, "var_check_time", 2);
        Step(e);
        const bool before = Exists(e);
        const Value timer = Of_On(e, "var_check_time");
        User(e, 1); // a hit: the next step tests
        Step(e);
        return Arr({before, timer, Exists(e)});
    }, "[true, 1, false]");
    c.Add("hit", [enemy] {
        const Value e = Make(enemy, 500, 100);
        Set_On(e, "var_check_time", 9);
        const Value t0 = Now();
        User(e, 1);
        const Value one = Now() - t0;
        User(e, 1);
        const Value two = Now() - t0;
        return Arr({one, two, Of_On(e, "var_check_time"), Self(e.Target())[v_alarm][1].Get()});
    }, "[8, 16, 0, 6]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

// An attack object offers the contact test an enemy's fields, with its
// countdown letting the test act one step in four; at strength 0 it never
// hurts, however long the player stands in it (the player's start
// protection cleared, so the test acts).
TEST(Enemies, AnAttackObjectOfStrengthZeroNeverHurts)
{
    EnemyRoom t;
    const int32_t p = t.Player(100, kFloor - kFeet);
    const int32_t hitter = t.room->Place(t.hitter, 92, kFloor - 16, {{"atk", 0.0}});
    auto hp = [] { return Show(Member(Group("BASE"), "HP")); };
    t.h.Probe(kIn, "unprotected", [p] {
        Set_Var(p, "iframes", 0);
        return std::string();
    });
    t.h.Probe(kIn + 1, "hp start", hp);
    t.h.Probe(kIn + 20, "hp after", hp);
    t.h.Probe(kIn + 20, "iframes after", [p] { return Of(p, "iframes"); });
    t.h.Probe(kIn + 20, "fields", [hitter] {
        Value out = Arr({Data_Of(hitter), Of_On(hitter, "state"), Of_On(hitter, "can_hit_player"), Of_On(hitter, "IGNORE_DEF")});
        Value counts = Value::NewArray();
        for (int i = 0; i < 5; ++i) {
            Set_On(hitter, "col_check_time", i == 0 ? 3 : Of_On(hitter, "col_check_time").Real());
            Step(hitter);
            counts[i] = Of_On(hitter, "col_check_time");
        }
        out[out.Length()] = counts;
        return Show(out);
    });
    const harness::RunResult r = t.Run(kIn + 20);
    EXPECT_EQ(r.Text("hp after"), r.Text("hp start"));
    EXPECT_EQ(r.Number("iframes after"), 0);
    EXPECT_EQ(r.Text("fields"), "[{ATK: 0, TYPE: \"NORMAL\"}, i3, true, false, [2, 1, 0, 3, 2]]");
}

// The player standing in an attack object takes, at the object's first
// contact test once nothing protects it, the damage rule's blow: the
// strength (half as much again, floored, on a critical) less half the
// player's total defence, rounded and never below 0, or the whole strength
// when the object ignores defence; the number shown is that blow, and the
// player is protected for 1.33 s after. A blow of 0 is a miss: no health
// goes, yet the player is still struck. The player's start protection holds
// the first blow off for its second.
TEST(Enemies, AnAttackObjectHurtsThePlayerStandingInItByTheDamageRule)
{
    struct Case {
        double atk;
        bool ignoreDef, startProtected;
    };
    for (const Case c : {Case{50, false, true}, Case{10, true, false}, Case{10, false, false}}) {
        SCOPED_TRACE(Show(Arr({c.atk, c.ignoreDef, c.startProtected})));
        EnemyRoom t;
        const int32_t p = t.Player(100, kFloor - kFeet);
        t.room->Place(t.hitter, 92, kFloor - 16, {{"atk", c.atk}, {"ignore_def", c.ignoreDef}});
        if (!c.startProtected)
            t.h.Probe(kIn, "unprotected", [p] {
                Set_Var(p, "iframes", 0);
                return std::string();
            });
        const int last = kIn + (c.startProtected ? 70 : 10);
        // Every frame: the health, the protection, the defence and the
        // number shown to the player ("none" before one).
        for (int f = kIn; f <= last; ++f) {
            const std::string n = std::to_string(f);
            t.h.Probe(f, "hp" + n, [] { return Show(Member(Group("BASE"), "HP")); });
            t.h.Probe(f, "iframes" + n, [p] { return Of(p, "iframes"); });
            t.h.Probe(f, "def" + n, [] { return Show(Member(Group("TOTAL"), "DEF")); });
            t.h.Probe(f, "number" + n, [] {
                for (int32_t i = 0; i < Count(obj::o_vfx_attack_numbers); ++i) {
                    const Value shown = f_instance_find(nullptr, obj::o_vfx_attack_numbers, i);
                    if (Of_On(shown, "TO_PLAYER").Bool())
                        return Show(Arr({Of_On(shown, "DMG"), Of_On(shown, "CRIT")}));
                }
                return std::string("none");
            });
        }
        const harness::RunResult r = t.Run(last);
        auto at = [&r](const char* what, int f) { return r.Text(what + std::to_string(f)); };
        auto num = [&r](const char* what, int f) { return r.Number(what + std::to_string(f)); };
        int blow = 0;
        for (int f = kIn + 1; f <= last && blow == 0; ++f)
            if (at("number", f) != "none")
                blow = f;
        ASSERT_NE(blow, 0) << "no blow by frame " << last;
        const int protection = c.startProtected ? 60 : 0;
        EXPECT_GT(blow - kIn, protection);
        EXPECT_LE(blow - kIn, protection + 4); // the contact test acts one step in four
        const bool crit = at("number", blow).find(", true]") != std::string::npos;
        const double strength = crit ? std::floor(c.atk * 1.5) : c.atk;
        const double damage = c.ignoreDef ? strength : std::max(std::round(strength - num("def", blow) / 2), 0.0);
        EXPECT_EQ(at("number", blow), Show(Arr({damage, crit})));
        EXPECT_EQ(num("hp", blow - 1) - num("hp", blow), damage);
        EXPECT_NEAR(num("iframes", blow), 60 * 1.33, 1e-9);
    }
}

// A spark's first frame tells the weight of the hit; a miss's number is
// drawn in its own colour, rises, holds and vanishes in place; a number for
// the player flies to the status display first.
TEST(Enemies, SparksAndNumbersShowTheWeightAndKindOfAHit)
{
    EnemyRoom t;
    t.Player(100, kFloor - kFeet);
    Cases c{t, kIn + 1, {}};
    c.Add("spark frames", [] {
        Value out = Value::NewArray();
        const double hits[][2] = {{250, 0}, {100, 0}, {99, 0}, {300, 0}, {40, 1}};
        for (const auto& hit : hits) {
            const Value s = Make(obj::o_vfx_attack_hit, 300, 100);
            Set_On(s, "DMG", hit[0]);
            Set_On(s, "CRIT", hit[1] != 0);
            Perform(s, 2, 0);
            out[out.Length()] = Arr({Of_On(s, "image_index"), Of_On(s, "visible")});
            f_instance_destroy(nullptr, s);
        }
        return out;
    }, "[[1, 1], [2, 1], [3, 1], [0, 1], [0, 1]]");
    static Value miss, heal;
    t.h.Probe(kIn + 1, "make", [] {
        miss = Make(obj::o_vfx_attack_numbers, 300, 100);
        heal = Make(obj::o_vfx_attack_numbers, 320, 100);
        Set_On(heal, "DMG", -12);
        Set_On(heal, "TO_PLAYER", true);
        return std::string();
    });
    auto look = [](const Value* inst) {
        return [inst] {
            if (!Exists(*inst))
                return std::string("gone");
            return Show(Arr({Of_On(*inst, "COLOR"), Of_On(*inst, "state")}));
        };
    };
    for (const int f : {kIn + 5, kIn + 110, kIn + 125, kIn + 140, kIn + 260}) {
        t.h.Probe(f, "miss@" + std::to_string(f), look(&miss));
        t.h.Probe(f, "heal@" + std::to_string(f), look(&heal));
    }
    const harness::RunResult r = t.Run(kIn + 260);
    c.Check(r);
    EXPECT_EQ(r.Text("miss@" + std::to_string(kIn + 5)), "[6769487, i27]");
    EXPECT_EQ(r.Text("miss@" + std::to_string(kIn + 110)), "[6769487, i3]");
    EXPECT_EQ(r.Text("miss@" + std::to_string(kIn + 140)), "gone");
    EXPECT_EQ(r.Text("heal@" + std::to_string(kIn + 5)), "[4899723, i27]");
    EXPECT_EQ(r.Text("heal@" + std::to_string(kIn + 125)), "[4899723, i5]");
    EXPECT_EQ(r.Text("heal@" + std::to_string(kIn + 260)), "gone");
}

// A bat wakes with the player exactly 32 pixels from its box, not 33, and
// flies away from where it hung towards the player's side; a flower behind
// a wall stays hidden while one in sight rises; a flower's vines stand at
// +-32, 64 and 96 and live 107 steps.
TEST(Enemies, BatsWakeWithinTheirDistanceAndFlowersNeedSightAndRaiseTheirVines)
{
    EnemyRoom t;
    const int32_t px = 200, py = kFloor - kFeet;
    t.Player(px, py);
    const int32_t near = t.room->Place(obj::o_enm_Bat, px - 32 - 7, py);
    const int32_t far = t.room->Place(obj::o_enm_Bat, px + 33 + 8, py);
    // A wall between the hidden flower's top and the player.
    t.room->Place(obj::o_Block, 150, kFloor - 32);
    const int32_t hidden = t.room->Place(obj::o_enm_Flower_01, 120, kFloor);
    const int32_t seen = t.room->Place(obj::o_enm_Flower_01, 300, kFloor);
    const int32_t shooter = t.room->Place(obj::o_enm_Flower_00, 480, kFloor);
    t.Track(near, "state", kIn + 1, kIn + 2);
    t.Track(far, "state", kIn + 40, kIn + 40);
    t.Track(hidden, "state", kIn + 40, kIn + 40);
    t.Track(seen, "state", kIn + 40, kIn + 40);
    t.h.Probe(kIn + 60, "flight", [near] { return Show(Arr({Of_On(near, "state"), Of_On(near, "image_xscale")})); });
    // The far flower is made to fire on its next step.
    const int kFire = kIn + 2;
    t.h.Probe(kFire - 1, "arm", [shooter] {
        Set_On(shooter, "state", Value(int64_t(25)));
        Set_On(shooter, "image_index", 14);
        Set_On(shooter, "atk_charge_time", 1);
        return std::string();
    });
    t.h.Probe(kFire, "vines", [shooter] {
        Value out = Value::NewArray();
        for (int32_t i = 0; i < Count(obj::o_enm_hit_vine); ++i)
            out[i] = Of_On(f_instance_find(nullptr, obj::o_enm_hit_vine, i), "x") - Of_On(shooter, "x");
        return Show(out);
    });
    for (int f = kFire + 100; f <= kFire + 110; ++f)
        t.h.Probe(f, "vine count@" + std::to_string(f), [] { return std::to_string(Count(obj::o_enm_hit_vine)); });
    const harness::RunResult r = t.Run(kFire + 110);
    EXPECT_EQ(At(r, near, "state", kIn + 1), 23);
    EXPECT_EQ(At(r, far, "state", kIn + 40), 24);
    EXPECT_EQ(r.Text("flight"), "[i26, -1]");
    EXPECT_EQ(At(r, hidden, "state", kIn + 40), 24);
    EXPECT_EQ(At(r, seen, "state", kIn + 40), 23);
    EXPECT_EQ(r.Text("vines"), "[-96, 96, -64, 64, -32, 32]"); // the newest first
    int last = 0;
    for (int f = kFire + 100; f <= kFire + 110; ++f)
        if (r.Number("vine count@" + std::to_string(f)) == 6)
            last = f;
    EXPECT_EQ(last - kFire, 106) << "the vines live 107 steps, the step that made them the first";
}

// Every enemy of the game reads a record the game holds: struck for 18, it
// takes the damage rule against its record's defence (half of it off);
// killed, it goes and rewards experience. (The glowing flower reads record
// 5: without it its defence is undefined and the first strike stops the game.)
TEST(Enemies, EveryEnemyReadsARecordTheGameHolds)
{
    EnemyRoom t;
    t.Player(100, kFloor - kFeet);
    Cases c{t, kIn + 1, {}};
    const struct {
        const char* name;
        int32_t object;
        const char* expect;
    } kEnemies[] = {{"bat", obj::o_enm_Bat, "[0, 18, false, true]"},
                    {"glowing flower", obj::o_enm_Flower_00, "[2, 17, false, true]"},
                    {"flower", obj::o_enm_Flower_01, "[0, 18, false, true]"},
                    {"zeruzadu", obj::o_enm_Zeruzadu_01, "[0, 18, false, true]"},
                    {"vevidirer", obj::o_enm_Vevidirer, "[0, 18, false, true]"}};
    for (const auto& e : kEnemies)
        c.Add(e.name, [object = e.object] {
            const Value enemy = Make(object, 500, kFloor);
            const Value def = Member(Data_Of(enemy), "DEF");
            const Value struck = OnController(code::ovl_Script_attack_set_damage, {18, enemy, enemy, false, false}).At(0);
            SetMember(Group("OTHER"), "XP", 0);
            SetMember(Group("OTHER"), "XP_NEXT", 1e9);
            SetMember(Data_Of(enemy), "HP", 0);
            Set_On(enemy, "var_check_time", 0);
            Step(enemy);
            return Arr({def, struck, Exists(enemy), Greater(Member(Group("OTHER"), "XP"), 0)});
        }, e.expect);
    const harness::RunResult r = t.Run(kIn + 1);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(harness::SplitPlaceholders(r.errors).others, std::vector<std::string>{});
    c.Check(r);
}

// The Zeruzadu enemy with the player 80 pixels away turns alert and stays
// so; with the player 60 pixels away it charges after 1.66 seconds. The
// Vevidirer with the player 100 pixels away stays alert until its charge
// has fallen 2.66 seconds' worth, hovers one step and turns alert again.
TEST(Enemies, ZeruzaduAndVevidirerKeepTheirRangesAndTimes)
{
    EnemyRoom t;
    const int32_t px = 320, py = kFloor - kFeet;
    t.Player(px, py);
    const int32_t watcher = t.room->Place(obj::o_enm_Zeruzadu_01, px - 80 - 7, kFloor);
    const int32_t charger = t.room->Place(obj::o_enm_Zeruzadu_01, px + 60 + 8, kFloor);
    const int32_t flyer = t.room->Place(obj::o_enm_Vevidirer, px, py - 100 - 8);
    t.Track(watcher, "state", kIn + 200, kIn + 200);
    t.Track(watcher, "image_xscale", kIn + 200, kIn + 200);
    t.Track(charger, "state", kIn + 95, kIn + 105);
    t.Track(flyer, "state", kIn + 1, kIn + 200);
    const harness::RunResult r = t.Run(kIn + 200);
    EXPECT_EQ(At(r, watcher, "state", kIn + 200), 25);
    EXPECT_EQ(At(r, watcher, "image_xscale", kIn + 200), 1);
    int charge = 0;
    for (int f = kIn + 95; f <= kIn + 105 && charge == 0; ++f)
        if (At(r, charger, "state", f) == 26)
            charge = f;
    EXPECT_EQ(charge, kIn + 101) << "alert on its first step, then 100 steps within 64 pixels";
    EXPECT_EQ(At(r, flyer, "state", kIn + 1), 25);
    int hover = 0;
    for (int f = kIn + 2; f <= kIn + 200 && hover == 0; ++f)
        if (At(r, flyer, "state", f) == 3)
            hover = f;
    EXPECT_EQ(hover, kIn + 161) << "t_charge falls 1 a step until below -159.6";
    EXPECT_EQ(At(r, flyer, "state", hover + 1), 25);
}

// A player falling through deep water's surface makes one set of splashes
// and the splash sound on every falling step across the line.
TEST(Enemies, DeepWaterSplashesOnceAndSoundsEveryFallingStep)
{
    EnemyRoom t;
    const int32_t id = t.Player(200, 40);
    t.room->Place(obj::o_haz_deepwater, 168, kFloor - 32);
    t.h.RecordAudio();
    t.h.Probe(kIn, "untouchable", [id] {
        Set_Var(id, "iframes", 100000);
        return std::string();
    });
    t.Track(id, "y", kIn + 1, kIn + 66);
    for (int f = kIn + 1; f <= kIn + 66; ++f)
        t.h.Probe(f, "splash@" + std::to_string(f),
                  [] { return Show(Of_On(f_instance_find(nullptr, obj::o_haz_deepwater, 0), "can_splash")); });
    const harness::RunResult r = t.Run(kIn + 66);
    int splashes = 0;
    for (int f = kIn + 2; f <= kIn + 66; ++f)
        if (r.Text("splash@" + std::to_string(f)) == "false" && r.Text("splash@" + std::to_string(f - 1)) == "true")
            ++splashes;
    EXPECT_EQ(splashes, 1);
    int sounds = 0;
    for (const harness::AudioCall& call : r.audio)
        if (call.function.rfind("audio_play_sound", 0) == 0 && !call.args.empty() && call.args[0] == 75)
            ++sounds;
    EXPECT_GT(sounds, 1);
}

// The boss ends the battle at 60 % of its health and not one point above;
// its bar names it and its level; its hits stop the game on the runner's
// clock; the intro lands after 66 steps and puts the boss in its place 70
// steps later.
TEST(Enemies, TheTutorialBossEndsAtItsHealthWithItsBarAndIntro)
{
    EnemyRoom t;
    t.Player(100, kFloor - kFeet);
    static Value boss;
    Cases c{t, kIn + 1, {}};
    c.Add("bar", [] {
        boss = Make(obj::o_enm_boss_Tutorial, 192, kFloor);
        const Value bar = Of_On(boss, "HUD");
        return Arr({Of_On(bar, "BOSS_NAME"), Of_On(bar, "BOSS_TITLE"), Of_On(bar, "BOSS_LVL"), Of_On(bar, "BOSS_HP_MAX"),
                    Equal(Of_On(bar, "BOSS_ID"), Of_On(boss, "id"))});
    }, "[\"Boss Name\", \"the test boss.\", 10, 2500, true]");
    c.Add("ends", [] {
        Value out = Value::NewArray();
        for (const double hp : {1501.0, 1500.0}) {
            SetMember(Data_Of(boss), "HP", hp);
            SetMember(Group("BASE"), "HP", 50);
            Set_On(boss, "t_end_battle", 100000);
            Set_On(boss, "state", Value(int64_t(3)));
            Set_On(boss, "t_idle_to_charge", 0);
            Step(boss);
            out[out.Length()] = Of_On(boss, "state");
        }
        out[out.Length()] = Value(Value(f_variable_global_get(nullptr, "flags_events")).At(
            Value(f_variable_global_get(nullptr, "ACT")).Int())).At(3);
        return out;
    }, "[i3, i24, true]");
    c.Add("hit stop", [] {
        const Value t0 = Now();
        User(boss, 1);
        return Now() - t0;
    }, "8");
    c.Add("gone", [] {
        f_instance_destroy(nullptr, obj::o_enm_boss_Tutorial);
        f_instance_destroy(nullptr, obj::o_GUI_HUD_boss);
        Make(obj::o_cs_boss_tutorial_intro, 80, 160);
        return Value();
    }, "undefined");
    const int kMade = kIn + 1;
    for (const int f : {kMade + 65, kMade + 66, kMade + 135, kMade + 136})
        t.h.Probe(f, "intro@" + std::to_string(f), [] {
            return Show(Arr({Count(obj::o_cs_boss_tutorial_intro), Count(obj::o_enm_boss_Tutorial),
                             Count(obj::o_cs_boss_tutorial_intro) ? Of_On(f_instance_find(nullptr, obj::o_cs_boss_tutorial_intro, 0), "state") : Value()}));
        });
    const harness::RunResult r = t.Run(kMade + 136);
    c.Check(r);
    EXPECT_EQ(r.Text("intro@" + std::to_string(kMade + 65)), "[1, 0, i27]");
    EXPECT_EQ(r.Text("intro@" + std::to_string(kMade + 66)), "[1, 0, i3]");
    EXPECT_EQ(r.Text("intro@" + std::to_string(kMade + 135)), "[1, 0, i3]");
    EXPECT_EQ(r.Text("intro@" + std::to_string(kMade + 136)), "[0, 1, undefined]");
}

} // namespace

} // namespace enemies_test
