// The golden path: the game as built, driven headless from its boot by one
// input script (frame windows of held and pressed keys, as a player plays
// it), with every frame's room, player and story state traced so that the
// checks wait for the events they need within windows rather than at exact
// frames. The script runs through the first-start screens, the start screen
// and the opening's intro: the player's double arrives, the player takes
// over, the float-up trigger turns it back into the double, the three
// choices are answered, a name is picked on the name menu's letter grid, and
// the souls-realm threshold flashes the game into the first area, with the
// autosave's indicator carried along.
#include "game_cases.h"

#include "game_index.h"
#include "player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace kit;

namespace {

using namespace cases;

// The default keyboard map.
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kJump = 90, kAttack = 88, kEnter = 13;

// One line of the input script: from frame `from` to frame `to` the keys are
// held; with `every` above 0 they are pressed for one frame every `every`
// frames instead.
struct Input {
    int from, to;
    std::vector<int32_t> keys;
    int every = 0;
};

void Script(harness::GameHarness& h, const std::vector<Input>& script)
{
    for (const Input& in : script)
        for (const int32_t key : in.keys) {
            if (in.every > 0) {
                for (int f = in.from; f < in.to; f += in.every)
                    h.Press(f, key, 1);
            } else {
                h.KeyDown(in.from, key);
                h.KeyUp(in.to, key);
            }
        }
}

Builtin f_instance_find{"instance_find"}, f_variable_instance_get{"variable_instance_get"},
    f_instance_number{"instance_number"}, f_room_get_name{"room_get_name"};

std::string Var(const Value& instance, const char* name)
{
    return Show(f_variable_instance_get(nullptr, instance, name));
}

std::string Whole(const Value& instance, const char* name)
{
    const Value v = f_variable_instance_get(nullptr, instance, name);
    return v.IsUndefined() ? "?" : std::to_string(int64_t(std::floor(v.Real())));
}

Builtin f_ds_list_find_value{"ds_list_find_value"};

// A member of the active player record's group ("BASE", "OTHER").
Value Record(const char* group, const char* member)
{
    const Value list = f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_Controller_main, 0), "players_list");
    return Member(Member(f_ds_list_find_value(nullptr, list, f_variable_global_get(nullptr, "Player_id")), group), member);
}

// One frame's state: room, the player's object, x, y, state; the NPC
// standing for it; the textboxes, cutscene flag and act.
std::string Frame()
{
    std::string out = harness::CurrentRoom();
    const Value p = f_instance_find(nullptr, obj::parent_Player, 0);
    if (!Equal(p, -4))
        out += " P" + Var(p, "object_index") + " " + Whole(p, "x") + "," + Whole(p, "y") + " s" + Var(p, "state");
    for (const auto& [mark, object] : {std::pair{" tb", obj::o_textbox}, {" ti", obj::o_textbox_intro},
                                       {" npc", obj::parent_NPC}, {" vi", obj::o_vfx_player_intro},
                                       {" ms", obj::o_GUI_devbuild_menu_start}, {" q", obj::o_textbox_questions},
                                       {" nm", obj::o_GUI_menu_name}, {" th", obj::o_vfx_threshold_souls_realm},
                                       {" sv", obj::o_sp_autosave}})
        out += mark + std::to_string(f_instance_number(nullptr, object).Int());
    out += " cs" + Var(f_instance_find(nullptr, obj::o_Controller_cutscenes, 0), "ON");
    out += " act" + Show(f_variable_global_get(nullptr, "ACT"));
    out += " hp" + Show(Record("BASE", "HP")) + " souls" + Show(Record("OTHER", "SCORE"));
    const Value npc = f_instance_find(nullptr, obj::o_NPC_Varaz, 0);
    if (!Equal(npc, -4))
        out += " N" + Whole(npc, "x") + "," + Whole(npc, "y") + " st" + Var(npc, "state");
    return out;
}

// The first frame at or after `from` whose trace holds `mark`, or 0.
int First(const std::vector<std::string>& trace, const std::string& mark, int from = 1)
{
    for (int f = from; f < int(trace.size()); ++f)
        if ((" " + trace[size_t(f)] + " ").find(mark) != std::string::npos)
            return f;
    return 0;
}

int Room(const std::string& line) { return std::atoi(line.c_str()); }

TEST(GoldenPath, OneInputScriptPlaysFromTheBootIntoTheOpening)
{
    constexpr int kFrames = 3600;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // Jump answers each first-start screen and the start screen, runs the
    // subtitles on, takes each choice's first answer and, on the name menu,
    // adds the grid's first letter; right walks once the player stands in the
    // opening; three downs take the name menu's cursor past its last row
    // onto "DONE", where the next jump accepts the name.
    const std::vector<Input> script = {
        {10, kFrames, {kJump}, 7},
        {1000, kFrames, {kRight}},
        {2830, 2860, {kDown}, 10},
    };
    Script(h, script);
    for (int f = 1; f <= kFrames; ++f)
        h.Probe(f, std::to_string(f), Frame);
    h.Probe(kFrames, "files", [] {
        std::string out;
        for (const char* name : {"PFlags.uwu", "Settings.uwu"})
            out += std::string(f_file_exists(nullptr, WorkingDirectory() + Value(name)).Bool() ? "" : "no ") + name + " ";
        return out;
    });
    const auto started = std::chrono::steady_clock::now();
    const harness::RunResult r = h.Run(kFrames);
    std::cout << "The golden path ran " << kFrames << " frames in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const harness::ErrorSplit split = harness::SplitPlaceholders(r.errors);
    for (const std::string& line : split.others)
        ADD_FAILURE() << "error line: " << line;
    std::cout << "Placeholders the run reached (" << split.unwritten.size() << "):\n";
    for (const std::string& line : split.unwritten)
        std::cout << "  " << line << "\n";

    std::vector<std::string> trace(size_t(kFrames) + 1);
    for (int f = 1; f <= kFrames; ++f) {
        trace[size_t(f)] = r.Text(std::to_string(f));
        if (f == 1 || trace[size_t(f)] != trace[size_t(f) - 1])
            std::cout << f << ": " << trace[size_t(f)] << "\n";
    }
    // The rooms in the order they came: the start-up, the two first-start rooms, the opening.
    std::vector<int> rooms;
    std::vector<int> entered;
    for (int f = 1; f <= kFrames; ++f)
        if (rooms.empty() || Room(trace[size_t(f)]) != rooms.back()) {
            rooms.push_back(Room(trace[size_t(f)]));
            entered.push_back(f);
        }
    ASSERT_EQ(rooms, (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Intro_01, rm::r_Limbo_Intro_00,
                                       rm::r_Zeruzadu_C_00}));
    // Each within its window of frames.
    struct Window {
        const char* what;
        int frame, low, high;
    };
    const int start = First(trace, " ms1 ");
    const int intro = First(trace, " vi1 ");
    const int npc = First(trace, " npc1 ");
    const int freed = First(trace, " csfalse ", std::max(npc, 1));
    const int choice0 = First(trace, " q1 ", freed);
    const int choice1 = First(trace, " q1 ", First(trace, " q0 ", choice0));
    const int choice2 = First(trace, " q1 ", First(trace, " q0 ", choice1));
    const int menu = First(trace, " nm1 ", choice2);
    const int named = First(trace, " nm0 ", menu);
    const int threshold = First(trace, " th1 ", named);
    const int saving = First(trace, " sv1 ", threshold);
    const Window windows[] = {
        {"r_Intro_00 entered", entered[1], 2, 10},
        {"r_Intro_01 entered", entered[2], 100, 250},
        {"the opening entered", entered[3], 250, 450},
        {"the start screen shown", start, entered[3], entered[3] + 1},
        {"the player's entrance", intro, 700, 900},
        {"the double arrived", npc, intro + 60, intro + 240},
        {"the cutscene over", freed, npc + 200, npc + 500},
        {"the first choice", choice0, freed + 200, freed + 600},
        {"the second choice", choice1, choice0 + 60, choice0 + 600},
        {"the third choice", choice2, choice1 + 60, choice1 + 600},
        {"the name menu", menu, choice2 + 60, choice2 + 700},
        {"the name accepted", named, 2830, 2900},
        {"the threshold", threshold, named + 1, named + 600},
        {"the first area entered", entered[4], threshold + 200, threshold + 400},
        {"the autosave", saving, threshold + 200, entered[4] + 5},
    };
    for (const Window& w : windows) {
        EXPECT_GE(w.frame, w.low) << w.what;
        EXPECT_LE(w.frame, w.high) << w.what;
    }
    // The double arrives in the air and, the cutscene over, comes down onto
    // the floor (its top at y 192), where it stays until the flash.
    const auto y = [](const std::string& line) {
        const size_t at = line.find(" N");
        return at == std::string::npos ? -1.0 : std::atof(line.c_str() + line.find(',', at) + 1);
    };
    EXPECT_LT(y(trace[size_t(freed)]), 192 - 16) << trace[size_t(freed)];
    const int landed = First(trace, ",192 ", freed);
    EXPECT_GT(landed, freed);
    EXPECT_LE(landed, freed + 120);
    EXPECT_EQ(y(trace[size_t(entered[4]) - 1]), 192) << trace[size_t(entered[4]) - 1];
    // The autosave's indicator goes along into the first area and runs out
    // there. (A first start has chosen no save slot yet, so its save writes
    // no slot files.)
    EXPECT_NE(trace[size_t(entered[4])].find(" sv1 "), std::string::npos) << trace[size_t(entered[4])];
    const int saved = First(trace, " sv0 ", entered[4]);
    EXPECT_GT(saved, saving + 95);
    EXPECT_LE(saved, saving + 300);
    // Both halves of the first start's set-up are in their files.
    EXPECT_EQ(r.Text("files"), "PFlags.uwu Settings.uwu ");
}

} // namespace
