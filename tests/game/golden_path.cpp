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
#include "golden_path.h"

#include "game_cases.h"

#include "game_index.h"
#include "player.h"
#include "core/xvfb_run.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace golden {

using namespace kit;

using namespace cases;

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

std::string VarText(const Value& instance, const char* name)
{
    return Show(f_variable_instance_get(nullptr, instance, name));
}

std::string Whole(const Value& instance, const char* name)
{
    const Value v = f_variable_instance_get(nullptr, instance, name);
    return v.IsUndefined() ? "?" : std::to_string(int64_t(std::floor(v.Real())));
}

// A member of the active player record's group ("BASE", "OTHER").
Value Record(const char* group, const char* member)
{
    const Value list = f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_Controller_main, 0), "players_list");
    return Member(Member(f_ds_list_find_value(nullptr, list, f_variable_global_get(nullptr, "Player_id")), group), member);
}

// The opening area's pieces: each enemy's health (its first instance), the
// chest's state, the skill window, the boss's intro and bar, the act banner
// and the quest banner.
std::string Area()
{
    std::string out;
    for (const auto& [mark, object] : {std::pair{" bat", obj::o_enm_Bat}, {" fl0", obj::o_enm_Flower_00},
                                       {" fl1", obj::o_enm_Flower_01}, {" zz", obj::o_enm_Zeruzadu_01},
                                       {" boss", obj::o_enm_boss_Tutorial}}) {
        const Value e = f_instance_find(nullptr, object, 0);
        if (!Equal(e, -4))
            out += std::string(mark) + ":" + Show(Member(f_variable_instance_get(nullptr, e, "DATA"), "HP")) + " s" + VarText(e, "state");
    }
    const Value chest = f_instance_find(nullptr, obj::o_interact_chest, 0);
    if (!Equal(chest, -4))
        out += " chest" + VarText(chest, "open") + " s" + VarText(chest, "state");
    for (const auto& [mark, object] : {std::pair{" sk", obj::o_interact_skill}, {" skw", obj::o_GUI_info_skill},
                                       {" bi", obj::o_cs_boss_tutorial_intro}, {" bar", obj::o_GUI_HUD_boss},
                                       {" logo", obj::o_vfx_act_logo}, {" quest", obj::o_vfx_quest_update},
                                       {" tr", obj::parent_Transitions}})
        if (const int64_t n = f_instance_number(nullptr, object).Int(); n > 0)
            out += mark + std::to_string(n);
    return out;
}

// One frame's state: room, the player's object, x, y, state; the NPC
// standing for it; the textboxes, cutscene flag and act.
std::string Frame()
{
    std::string out = harness::CurrentRoom();
    const Value p = f_instance_find(nullptr, obj::parent_Player, 0);
    if (!Equal(p, -4))
        out += " P" + VarText(p, "object_index") + " " + Whole(p, "x") + "," + Whole(p, "y") + " s" + VarText(p, "state");
    for (const auto& [mark, object] : {std::pair{" tb", obj::o_textbox}, {" ti", obj::o_textbox_intro},
                                       {" npc", obj::parent_NPC}, {" vi", obj::o_vfx_player_intro},
                                       {" ms", obj::o_GUI_devbuild_menu_start}, {" q", obj::o_textbox_questions},
                                       {" nm", obj::o_GUI_menu_name}, {" th", obj::o_vfx_threshold_souls_realm},
                                       {" sv", obj::o_sp_autosave}})
        out += mark + std::to_string(f_instance_number(nullptr, object).Int());
    const Value subtitle = f_instance_find(nullptr, obj::o_cutscene_ingame_dialogs, 0);
    if (!Equal(subtitle, -4))
        out += " sub" + VarText(subtitle, "text_id");
    out += " cs" + VarText(f_instance_find(nullptr, obj::o_Controller_cutscenes, 0), "ON");
    out += " act" + Show(f_variable_global_get(nullptr, "ACT"));
    out += " hp" + Show(Record("BASE", "HP")) + " souls" + Show(Record("OTHER", "SCORE"));
    const Value npc = f_instance_find(nullptr, obj::o_NPC_Varaz, 0);
    if (!Equal(npc, -4))
        out += " N" + Whole(npc, "x") + "," + Whole(npc, "y") + " st" + VarText(npc, "state");
    return out + Area();
}

// The first frame at or after `from` whose trace holds `mark`, or 0.
int First(const std::vector<std::string>& trace, const std::string& mark, int from)
{
    for (int f = from; f < int(trace.size()); ++f)
        if ((" " + trace[size_t(f)] + " ").find(mark) != std::string::npos)
            return f;
    return 0;
}

// The files of the save area's slot folders, sorted.
std::string SlotFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto e = std::filesystem::recursive_directory_iterator(folder, ec); !ec && e != std::filesystem::end(e); e.increment(ec))
        if (e->is_regular_file() && e->path().parent_path() != std::filesystem::path(folder))
            names.push_back(std::filesystem::relative(e->path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += n + " ";
    return out;
}

int Room(const std::string& line) { return std::atoi(line.c_str()); }

// Every frame's trace line, probed after the frame. In a window the run also
// leaves a picture of each room it enters in the test's output folder
// ("room_NN_<name>.png", NN counting the rooms in the order they came): one
// on entering, replaced by one 45 frames on, when the way in has faded.
void TraceFrames(harness::GameHarness& h, int frames, bool windowed, const std::shared_ptr<std::string>& current)
{
    struct Shots {
        int room = -1, entered = 0, count = 0;
        std::string name;
    };
    auto shots = std::make_shared<Shots>();
    if (windowed)
        h.Windowed();
    for (int f = 1; f <= frames; ++f)
        h.Probe(f, std::to_string(f), [f, shots, windowed, current] {
            const std::string line = Frame();
            *current = line;
            if (!windowed)
                return line;
            Shots& s = *shots;
            if (Room(line) != s.room) {
                s.room = Room(line);
                s.entered = f;
                char name[128];
                std::snprintf(name, sizeof name, "room_%02d_%s", s.count++, f_room_get_name(nullptr, s.room).Text().c_str());
                s.name = name;
            }
            if (f == s.entered || f == s.entered + 45)
                harness::Screenshot(s.name);
            return line;
        });
}

// A run in the game's window on a virtual display: the test runs again in a
// child under xvfb-run (skipped where that is not installed), which plays
// the same run windowed; each of the `rooms` rooms leaves its picture.
constexpr const char* kWindowChild = "RUNNER_GOLDEN_RUN_WINDOW";


void InAWindow(const char* test, void (*play)(bool), int rooms)
{
    if (Xvfb_IsChild(kWindowChild)) {
        play(true);
        return;
    }
    const std::string folder = harness::OutputFolder();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("room_", 0) == 0)
            std::filesystem::remove(e.path(), ec);
    Xvfb_RunTests(kWindowChild, test, "640x360x24");
    if (testing::Test::IsSkipped() || testing::Test::HasFailure())
        return;
    int pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        pictures += e.path().filename().string().rfind("room_", 0) == 0 && e.path().extension() == ".png";
    EXPECT_EQ(pictures, rooms) << folder;
}


// Runs `frames` frames traced (in a window when asked), prints the run time,
// the placeholders reached and each change of the trace, and fails on an
// error line.
Played Play(harness::GameHarness& h, int frames, bool windowed, const char* what, const std::vector<Marks>& marks,
            const Done& done)
{
    // The frame's whole line as the child reads it, for `done`.
    const auto current = std::make_shared<std::string>();
    TraceFrames(h, frames, windowed, current);
    for (size_t m = 0; m < marks.size(); ++m)
        for (int f = 1; f <= frames; ++f)
            h.Probe(f, "m" + std::to_string(m) + "_" + std::to_string(f), [mark = marks[m], current] {
                std::string more = mark();
                *current += more;
                return more;
            });
    if (done)
        h.Until([done, current](int) { return done(*current); });
    Played p;
    // The game's child's CPU time: the reaped children's count before and after.
    const auto childCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double cpu = childCpu();
    const auto started = std::chrono::steady_clock::now();
    p.r = h.Run(frames);
    std::cout << what << " ran " << p.r.played << " of " << frames << " frames in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s, the child's CPU "
              << childCpu() - cpu << " s\n";
    if (p.r.played > 0)
        frames = std::min(frames, p.r.played);
    EXPECT_EQ(p.r.exitCode, 0) << p.r.output;
    const harness::ErrorSplit split = harness::SplitPlaceholders(p.r.errors);
    for (const std::string& line : split.others)
        ADD_FAILURE() << "error line: " << line;
    std::cout << "Placeholders the run reached (" << split.unwritten.size() << "):\n";
    for (const std::string& line : split.unwritten)
        std::cout << "  " << line << "\n";
    p.trace.resize(size_t(frames) + 1);
    for (int f = 1; f <= frames; ++f) {
        p.trace[size_t(f)] = p.r.Text(std::to_string(f));
        if (f == 1 || p.trace[size_t(f)] != p.trace[size_t(f) - 1])
            std::cout << f << ": " << p.trace[size_t(f)] << "\n";
        if (p.rooms.empty() || Room(p.trace[size_t(f)]) != p.rooms.back()) {
            p.rooms.push_back(Room(p.trace[size_t(f)]));
            p.entered.push_back(f);
        }
    }
    // Each frame's line with the marks added, their changes printed.
    for (size_t m = 0; m < marks.size(); ++m)
        for (int f = 1; f <= frames; ++f) {
            const std::string key = "m" + std::to_string(m) + "_";
            const std::string more = p.r.Text(key + std::to_string(f));
            if (f == 1 || more != p.r.Text(key + std::to_string(f - 1)))
                std::cout << "  " << f << ":" << more << "\n";
            p.trace[size_t(f)] += more;
        }
    return p;
}

Done FramesAfter(std::function<bool(const std::string& line)> event, int more)
{
    // The frames still to play once the event has come (-1 before), the child's own count.
    auto left = std::make_shared<int>(-1);
    return [event = std::move(event), more, left](const std::string& line) {
        if (*left < 0 && event(line))
            *left = more;
        return *left >= 0 && (*left)-- == 0;
    };
}

bool InRoom(const std::string& line, int room) { return Room(line) == room; }

std::vector<int> Stretch::Rooms() const { return {played.rooms.begin() + long(first), played.rooms.end()}; }
std::vector<int> Stretch::Entered() const { return {played.entered.begin() + long(first), played.entered.end()}; }

testing::AssertionResult Stretch::RoomsBeginWith(const std::vector<int>& expected) const
{
    const std::vector<int> rooms = Rooms();
    if (rooms.size() >= expected.size() && std::equal(expected.begin(), expected.end(), rooms.begin()))
        return testing::AssertionSuccess();
    std::string seen;
    for (int room : rooms)
        seen += (seen.empty() ? "" : ", ") + std::to_string(room);
    return testing::AssertionFailure() << "the rooms came in the order { " << seen << " }";
}

const std::string& Stretch::Line(int frame) const
{
    return played.trace[size_t(std::max(1, std::min(frame, Frames())))];
}

std::vector<Input> Shifted(const std::vector<Input>& script, int by, int since, int until)
{
    std::vector<Input> out;
    for (Input in : script) {
        if (in.from < since)
            in.from = in.every > 0 ? in.from + (since - in.from + in.every - 1) / in.every * in.every : since;
        in.to = std::min(in.to, until);
        if (in.from < in.to)
            out.push_back({in.from + by, in.to + by, in.keys, in.every});
    }
    return out;
}

void ExpectWithin(const std::vector<Window>& windows)
{
    for (const Window& w : windows) {
        EXPECT_GE(w.frame, w.low) << w.what;
        EXPECT_LE(w.frame, w.high) << w.what;
    }
}

// The player's x and y in a trace line (-1e9 when there is none).
std::pair<double, double> PlayerAt(const std::string& line)
{
    const size_t at = line.find(" P54 ");
    if (at == std::string::npos)
        return {-1e9, -1e9};
    return {std::atof(line.c_str() + at + 5), std::atof(line.c_str() + line.find(',', at) + 1)};
}


std::vector<Input> IntoTheOpeningInput()
{
    return {
        {10, kIntoTheOpeningFrames, {kJump}, 7},
        {1000, kIntoTheOpeningFrames, {kRight}},
        {4117, 4147, {kDown}, 10},
    };
}

void ProbeFirstStartFiles(harness::GameHarness& h)
{
    h.Probe(kIntoTheOpeningFrames, "files", [] {
        std::string out;
        for (const char* name : {"PFlags.uwu", "Settings.uwu"})
            out += std::string(f_file_exists(nullptr, WorkingDirectory() + Value(name)).Bool() ? "" : "no ") + name + " ";
        return out;
    });
}

void IntoTheOpening(bool windowed)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    Script(h, IntoTheOpeningInput());
    ProbeFirstStartFiles(h);
    const Played played = Play(h, kIntoTheOpeningFrames, windowed, "The golden path into the opening");
    ASSERT_EQ(played.rooms.size(), 5u);
    CheckIntoTheOpening({played, 0, 0});
}

void CheckIntoTheOpening(const Stretch& s)
{
    const harness::RunResult& r = s.played.r;
    const std::vector<std::string>& trace = s.played.trace;
    const std::vector<int> entered = s.Entered();
    // The rooms in the order they came: the start-up, the two first-start rooms, the opening.
    ASSERT_TRUE(s.RoomsBeginWith({rm::r_init, rm::r_Intro_00, rm::r_Intro_01, rm::r_Limbo_Intro_00, rm::r_Zeruzadu_C_00}));
    // Each within its window of frames.
    const int start = First(trace, " ms1 ");
    const int intro = First(trace, " vi1 ");
    const int npc = First(trace, " npc1 ");
    const int freed = First(trace, " csfalse ", std::max(npc, 1));
    const int player = First(trace, " P54 ", freed);
    const int cutscene1 = First(trace, " sub\"DIALOG_A0_01\" ", player);
    const int cutscene2 = First(trace, " sub\"DIALOG_A0_02\" ", cutscene1);
    const int floating = First(trace, " npc1 ", cutscene2);
    const int choice0 = First(trace, " q1 ", floating);
    const int choice1 = First(trace, " q1 ", First(trace, " q0 ", choice0));
    const int choice2 = First(trace, " q1 ", First(trace, " q0 ", choice1));
    const int menu = First(trace, " nm1 ", choice2);
    const int named = First(trace, " nm0 ", menu);
    const int threshold = First(trace, " th1 ", named);
    const int saving = First(trace, " sv1 ", threshold);
    const int stood = First(trace, " P54 ", entered[4]);
    ExpectWithin({
        {"r_Intro_00 entered", entered[1], 2, 10},
        {"r_Intro_01 entered", entered[2], 100, 250},
        {"the opening entered", entered[3], 250, 450},
        {"the start screen shown", start, entered[3], entered[3] + 1},
        {"the player's entrance", intro, 700, 900},
        {"the double arrived", npc, intro + 60, intro + 240},
        {"the cutscene over", freed, npc + 200, npc + 500},
        {"the player takes over", player, freed + 1, freed + 120},
        {"the first intro cutscene", cutscene1, player + 10, player + 120},
        {"the second intro cutscene", cutscene2, cutscene1 + 200, cutscene1 + 1200},
        {"the float-up", floating, cutscene2 + 100, cutscene2 + 900},
        {"the first choice", choice0, floating + 100, floating + 600},
        {"the second choice", choice1, choice0 + 60, choice0 + 600},
        {"the third choice", choice2, choice1 + 60, choice1 + 600},
        {"the name menu", menu, choice2 + 60, choice2 + 700},
        {"the name accepted", named, 4117, 4200},
        {"the threshold", threshold, named + 1, named + 600},
        {"the first area entered", entered[4], threshold + 200, threshold + 400},
        {"the autosave", saving, threshold + 200, entered[4] + 5},
        {"the player stands up in the first area", stood, entered[4] + 60, entered[4] + 240},
    });
    const auto x = [](const std::string& line, const char* mark) {
        const size_t at = line.find(mark);
        return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + std::strlen(mark));
    };
    const auto y = [](const std::string& line, const char* mark) {
        const size_t at = line.find(mark);
        return at == std::string::npos ? -1e9 : std::atof(line.c_str() + line.find(',', at) + 1);
    };
    // Walking right from its start point (x 240) the player meets the two
    // cutscenes' triggers, then the float-up's, in story order; the walk-off's
    // lies behind it. Each cutscene stops it until its subtitle is over.
    EXPECT_NEAR(x(trace[size_t(cutscene1)], " P54 "), 290, 12) << trace[size_t(cutscene1)];
    EXPECT_NEAR(x(trace[size_t(cutscene2)], " P54 "), 386, 12) << trace[size_t(cutscene2)];
    EXPECT_NEAR(x(trace[size_t(floating)], " N"), 482, 12) << trace[size_t(floating)];
    EXPECT_NE(trace[size_t(cutscene1) + 30].find(" si3 "), std::string::npos) << trace[size_t(cutscene1) + 30];
    // The double floats up (its gravity turned upward) and is still high up
    // when the threshold takes it down again.
    const double top = y(trace[size_t(floating)], " N");
    EXPECT_LT(y(trace[size_t(floating) + 60], " N"), top - 50) << trace[size_t(floating) + 60];
    EXPECT_LT(y(trace[size_t(threshold)], " N"), top - 1000) << trace[size_t(threshold)];
    // The autosave's indicator goes along into the first area and runs out
    // there; it has written the first start's slot (99, the new game's) and
    // the persistent flags.
    EXPECT_NE(trace[size_t(entered[4])].find(" sv1 "), std::string::npos) << trace[size_t(entered[4])];
    const int saved = First(trace, " sv0 ", entered[4]);
    EXPECT_GT(saved, saving + 95);
    EXPECT_LE(saved, saving + 300);
    EXPECT_EQ(r.Text("files"), "PFlags.uwu Settings.uwu ");
    EXPECT_NE(SlotFiles(r.saveFolder).find("Slot_99/Game.uwu Slot_99/Inventory.uwu Slot_99/Players.uwu Slot_99/World.uwu"),
              std::string::npos);
    EXPECT_NE(r.SavedFile("Slot_99/Game.uwu").find("\"slot_name\""), std::string::npos) << r.SavedFile("Slot_99/Game.uwu");
}



// The opening area, from the flash into it: the game starts through its own
// start-up, and the story's flash into the first area (story event 32, as the
// souls-realm threshold starts it) carries it there from the first menu; one
// input script plays on. The double stands up and becomes the player, who
// walks into r_Zeruzadu_C_01, climbs its steps to the top walk, drops into
// the lower part, opens the chest and fights the flower guarding the way out.
// The rooms this run passes through: the start-up, the first menu (where the
// flash leaves from), r_Zeruzadu_C_00 and r_Zeruzadu_C_01.

// One of the game's scripts called as the game calls it, from the main controller.
Value Call(int32_t code, const Value& arg)
{
    TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
    return CallScript(code, caller, caller, &arg, 1);
}

// A number after `mark` in a trace line.
double After(const std::string& line, const char* mark)
{
    const size_t at = line.find(mark);
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + std::strlen(mark));
}


std::vector<Input> OpeningAreaInput()
{
    return {
        {300, kOpeningAreaFrames, {kRight}},
        {300, 700, {kJump}, 7},
        {480, kOpeningAreaFrames, {kAttack}, 12},
        {483, kOpeningAreaFrames, {kUp}, 6},
    };
}

void OpeningArea(bool windowed)
{
    constexpr int kFrames = kOpeningAreaFrames;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Probe(10, "flash", [] { return Show(Call(code::ovl_Script_event_start, 32)); });
    Script(h, OpeningAreaInput());
    h.Probe(harness::GameHarness::kLastFrame, "item", [] { return Show(Call(code::ovl_Script_item_get, 38)); });
    // The run ends once the chest is open, the souls have come and the
    // flower and the player have each struck the other (the checks on its last frame).
    const Played played = Play(h, kFrames, windowed, "The opening area", {}, [](const std::string& line) {
        const double flower = After(line, " fl1:");
        return line.find(" chesttrue ") != std::string::npos && After(line, " souls") >= 300 && flower >= 0 &&
               flower < 10000 && After(line, " hp") < 90;
    });
    const std::vector<std::string>& trace = played.trace;
    ASSERT_EQ(played.rooms, (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Zeruzadu_C_00, rm::r_Zeruzadu_C_01}));
    CheckTheFirstArea({played, 0, 2});
    const int climbed = CheckTheClimb({played, 0, 3}, played.entered[3]);
    int floor = 0;
    for (int f = climbed; f <= kFrames && floor == 0; ++f)
        floor = PlayerAt(trace[size_t(f)]).second >= 530 ? f : 0;
    const int opened = First(trace, " chesttrue ", climbed);
    ExpectWithin({
        {"the lower floor reached", floor, climbed + 50, climbed + 250},
        {"the chest opened", opened, floor, floor + 200},
    });
    // The chest gives its item and its souls; the flower's health goes down
    // under the player's strikes and the player's under its bites.
    EXPECT_NE(played.r.Text("item").find("ID: 38"), std::string::npos) << played.r.Text("item");
    const std::string& last = trace.back();
    EXPECT_GE(After(last, " souls"), 300) << last;
    EXPECT_LT(After(last, " fl1:"), 10000) << last;
    // (The flower stands on the room's way out and may yet bite the player to
    // death by the run's last frame: the run goes no further for now.)
    EXPECT_LT(After(last, " hp"), 90) << last;
    // The flash's autosave and the stand-up's save wrote the slot.
    EXPECT_NE(SlotFiles(played.r.saveFolder).find("Slot_99/Game.uwu"), std::string::npos);
}

void CheckTheFirstArea(const Stretch& s)
{
    ASSERT_TRUE(s.RoomsBeginWith({rm::r_Zeruzadu_C_00, rm::r_Zeruzadu_C_01}));
    const std::vector<int> entered = s.Entered();
    const int stood = First(s.played.trace, " P54 ", entered[0]);
    ExpectWithin({
        {"the flash into the first area", entered[0], s.start + 11, s.start + 40},
        {"the double stands up as the player", stood, entered[0] + 60, entered[0] + 200},
        {"r_Zeruzadu_C_01 entered", entered[1], stood + 200, stood + 500},
    });
    // The player arrives on the left.
    EXPECT_LT(PlayerAt(s.Line(entered[1])).first, 32) << s.Line(entered[1]);
}

int CheckTheClimb(const Stretch& s, int from)
{
    int top = 0;
    for (int f = from; f <= s.Frames() && top == 0; ++f) {
        const double y = PlayerAt(s.Line(f)).second;
        top = y > -1e9 && y < 200 ? f : 0;
    }
    ExpectWithin({{"the top walk reached", top, from + 100, from + 300}});
    // The player leaves the steps high on the right.
    EXPECT_GT(PlayerAt(s.Line(top)).first, 300) << s.Line(top);
    EXPECT_EQ(s.Rooms().front(), rm::r_Zeruzadu_C_01);
    return top;
}

// What the third piece watches besides the frame's trace: the player's
// main state (1 swimming), the bat's place and state, the active skill, the
// stamina, the souls the counter rolls to and the souls loose in the room.
std::string OnwardMarks()
{
    std::string out;
    const Value p = f_instance_find(nullptr, obj::parent_Player, 0);
    if (!Equal(p, -4))
        out += " ms" + VarText(p, "main_state");
    const Value bat = f_instance_find(nullptr, obj::o_enm_Bat, 0);
    if (!Equal(bat, -4))
        out += " B" + Whole(bat, "x") + "," + Whole(bat, "y") + " s" + VarText(bat, "state");
    const Value zz = f_instance_find(nullptr, obj::o_enm_Zeruzadu_01, 0);
    if (!Equal(zz, -4))
        out += " Z" + Whole(zz, "x") + "," + Whole(zz, "y");
    const Value skills = f_variable_global_get(nullptr, "Skill");
    out += " skill" + (skills.IsArray() ? Show(skills.At(0)) : "?");
    const Value sta = Record("BASE", "STA");
    out += " sta" + (sta.IsUndefined() ? "?" : std::to_string(int64_t(std::floor(sta.Real()))));
    out += " next" + Show(Record("OTHER", "SCORE_NEXT"));
    return out + " loose" + std::to_string(f_instance_number(nullptr, obj::o_vfx_soul_stamina).Int());
}

std::vector<Input> OpeningAreaOnwardInput()
{
    // A few steps right wake the bat, which comes at the player and dies to
    // its strikes; the player waits where it stood while the bat's souls
    // come to it (those in its reach) and the flower's first vine has been raised there, then walks
    // on past the chest and hops the flower (jump held for the full height:
    // the flower's box reaches 20 pixels up). In r_Zeruzadu_C_02 it drops onto
    // the water platform over the pool (whose bobbing may cost the landing a
    // step) and walks on past the chest to stand before the flower (x 304 to
    // 306, in a swing's reach of its body and clear of the vines it raises
    // 32, 64 and 96 pixels to either side), where it strikes: a strike costs
    // 14 stamina less 3.5 a step of the combo, and the stamina comes back at
    // CON / 200 (0.06) a step, so four strikes come as the sword's recoil
    // allows (25, 20, 15 steps) and the rest one every 55 steps, each within
    // the combo's second. Once the flower's souls have come, the player goes
    // back to the chest, opens it with up and stands by it while its souls
    // come, then walks right into r_Zeruzadu_C_03. It arrives on the ledge,
    // drops to the floor and stops before the enemy (16 pixels tall: only a
    // strike made ducking, down held before it, reaches it), which a hit
    // throws about 10 pixels back: a step after it and another ducked
    // strike, three in all. Up at the door; in r_Zeruzadu_C_03_00 up takes
    // the skill and jump closes its card.
    std::vector<Input> script = {
        {390, 410, {kRight}},
        {400, 480, {kAttack}, 8},
        {530, 831, {kRight}},
        {559, 579, {kJump}},
        {1070, 1128, {kLeft}},
        {1110, 1150, {kUp}, 6},
        {1270, 1440, {kRight}},
        {1449, 1537, {kRight}},
        {1675, 1722, {kRight}},
        {1710, 1750, {kUp}, 6},
        {1880, 1918, {kRight}},
        {1890, 1950, {kUp}, 6},
        {1980, kOnwardFrames, {kJump}, 20},
    };
    for (const int strike : {832, 858, 879, 895, 950, 1005, 1060})
        script.push_back({strike, strike + 1, {kAttack}, 1});
    // r_Zeruzadu_C_03's three ducked strikes (down held, attack 5 steps
    // in), the second and third after a step up to the enemy.
    for (const auto& [walk, down, up] : {std::tuple{0, 1538, 1564}, {1584, 1594, 1606}, {1632, 1647, 1659}}) {
        if (walk > 0)
            script.push_back({walk, down - 1, {kRight}});
        script.push_back({down, up, {kDown}});
        script.push_back({down + 5, down + 6, {kAttack}, 1});
    }
    return script;
}

void OpeningAreaOnward(bool windowed)
{
    constexpr int kFrames = kOnwardFrames;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // The flash as the second piece has it; once the player stands in
    // r_Zeruzadu_C_00 a fade carries it to where that piece's route leaves
    // r_Zeruzadu_C_01: the lower floor, left of the bat, the chest and the flower.
    h.Probe(10, "flash", [] { return Show(OnController(code::ovl_Script_event_start, {32})); });
    h.Probe(300, "onward", [] {
        return Show(OnController(code::ovl_Script_room_goto_ext, {"FADE", rm::r_Zeruzadu_C_01, 600, 540, false, false, 3}));
    });
    Script(h, OpeningAreaOnwardInput());
    h.Probe(harness::GameHarness::kLastFrame, "item", [] { return Show(OnController(code::ovl_Script_item_get, {81})); });
    // The run ends as the skill's card closes with the skill gained: what
    // comes next is the tutorial boss's run.
    const Played played = Play(h, kFrames, windowed, "The opening area onward", {OnwardMarks},
                               FramesAfter([](const std::string& line) { return line.find(" skill1 ") != std::string::npos; }));
    ASSERT_EQ(played.rooms, (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Zeruzadu_C_00, rm::r_Zeruzadu_C_01,
                                              rm::r_Zeruzadu_C_02, rm::r_Zeruzadu_C_03, rm::r_Zeruzadu_C_03_00}));
    ExpectWithin({{"r_Zeruzadu_C_01 entered", played.entered[3], 310, 360}});
    EXPECT_NEAR(PlayerAt(played.trace[size_t(played.entered[3])]).first, 600, 2) << played.trace[size_t(played.entered[3])];
    CheckOnward({played, 0, 3});
    EXPECT_NE(played.r.Text("item").find("ID: 81"), std::string::npos) << played.r.Text("item");
}

void CheckOnward(const Stretch& s)
{
    const std::vector<std::string>& trace = s.played.trace;
    const std::vector<int> entered = s.Entered();
    const int end = s.start + kOnwardFrames;
    ASSERT_TRUE(s.RoomsBeginWith({rm::r_Zeruzadu_C_01, rm::r_Zeruzadu_C_02, rm::r_Zeruzadu_C_03, rm::r_Zeruzadu_C_03_00}));
    const auto at = [&](int f) { return PlayerAt(trace[size_t(f)]); };
    // r_Zeruzadu_C_01: the player comes in where it was sent; the bat wakes,
    // drops, takes flight and dies; the player leaves over the flower, which
    // keeps its health (it is jumped, not fought), alive and on the right.
    // The piece's player stands in r_Zeruzadu_C_01 by its frame 310 (its
    // own run's fade into the room, or the way the whole run came).
    const int c1 = std::max(entered[0], s.start + 310), c2 = entered[1], c3 = entered[2], c30 = entered[3];
    const int woke = First(trace, " bat:5 si23 ", c1);
    const int flying = First(trace, " bat:5 si26 ", woke);
    int batDead = 0;
    for (int f = std::max(flying, 1); f < c2 && batDead == 0; ++f)
        batDead = trace[size_t(f)].find(" bat:") == std::string::npos ? f : 0;
    const int leftC1 = c2 - 1;
    ExpectWithin({
        {"the bat wakes", woke, c1 + 40, c1 + 120},
        {"the bat takes flight", flying, woke + 40, woke + 45},
        {"the bat struck down", batDead, flying, flying + 120},
        {"r_Zeruzadu_C_02 entered", c2, batDead + 60, batDead + 400},
    });
    EXPECT_NE(trace[size_t(leftC1)].find(" fl1:10000 "), std::string::npos) << trace[size_t(leftC1)];
    EXPECT_GT(at(leftC1).first, 740) << trace[size_t(leftC1)];
    EXPECT_GT(After(trace[size_t(leftC1)], " hp"), 0) << trace[size_t(leftC1)];
    // The bat lets 2 to 6 souls go, each worth its 10 shared among them;
    // each that comes to the player adds its share (one that bursts out of
    // the player's reach fades away: none may come).
    const auto released = [&](int f) { return int(After(trace[size_t(f)], " loose") - After(trace[size_t(f - 1)], " loose")); };
    const int batSouls = released(batDead);
    EXPECT_GE(batSouls, 2);
    EXPECT_LE(batSouls, 6);
    const int batShare = int(std::nearbyint(10.0 / std::max(batSouls, 1)));
    const int batGained = int(After(trace[size_t(leftC1)], " next") - After(trace[size_t(c1)], " next"));
    EXPECT_EQ(batGained % batShare, 0) << batGained;
    EXPECT_LE(batGained, batSouls * batShare) << batGained;
    // r_Zeruzadu_C_02: over the pool the player stands on the floating
    // platform (walking or idle, higher than the floor beside the pool would
    // hold it, not swimming). It walks on past the chest to stand before the
    // flower, clear of its body and of the vines it raises 32 pixels to
    // either side, and strikes it down: a strike takes 18 of its 100 (27 a
    // critical one) and costs stamina (14, less a quarter of that a step of
    // the combo), so four come at the sword's recoil (25, 20, 15 steps) and
    // the rest as the stamina comes back, each within the combo's second.
    // Then it goes back to open the chest (three of item 81) and stands by
    // it while its souls come.
    int overPool = 0;
    for (int f = c2; f < c3 && overPool == 0; ++f)
        overPool = at(f).first > 96 && at(f).first < 149 && at(f).second < 171 &&
                           (trace[size_t(f)].find(" si5 ") != std::string::npos ||
                            trace[size_t(f)].find(" si3 ") != std::string::npos)
                       ? f
                       : 0;
    int struck = 0, flowerDead = 0;
    for (int f = c2 + 1; f < c3 && flowerDead == 0; ++f) {
        const double health = After(trace[size_t(f)], " fl0:");
        if (struck == 0 && health >= 0 && health < 100)
            struck = f;
        flowerDead = trace[size_t(f)].find(" fl0:") == std::string::npos ? f : 0;
    }
    const int opened = First(trace, " chesttrue ", c2);
    ExpectWithin({
        {"over the pool on the water platform", overPool, c2 + 1, c3},
        {"C_02's flower first struck", struck, overPool, c3},
        {"C_02's flower struck down", flowerDead, struck + 55, struck + 200},
        {"C_02's chest opened", opened, flowerDead, flowerDead + 250},
        {"r_Zeruzadu_C_03 entered", c3, opened + 100, opened + 400},
    });
    EXPECT_NE(trace[size_t(overPool)].find(" ms0 "), std::string::npos) << trace[size_t(overPool)];
    const double firstStrike = After(trace[size_t(struck)], " fl0:");
    EXPECT_TRUE(firstStrike == 100 - 18 || firstStrike == 100 - 27) << trace[size_t(struck)];
    // The flower lets 2 to 6 souls go, each worth its 100 shared among them,
    // the chest 5 to 10 worth its 500 shared; each soul that reaches the
    // player (one that bursts higher than the player reaches fades away)
    // adds its share to the souls the counter rolls to.
    const int flowerSouls = released(flowerDead), chestSouls = released(opened);
    EXPECT_GE(flowerSouls, 2);
    EXPECT_LE(flowerSouls, 6);
    EXPECT_GE(chestSouls, 5);
    EXPECT_LE(chestSouls, 10);
    const int gained = int(After(trace[size_t(c3 - 1)], " next") - After(trace[size_t(c2)], " next"));
    const int flowerShare = int(std::nearbyint(100.0 / std::max(flowerSouls, 1)));
    const int chestShare = int(std::nearbyint(500.0 / std::max(chestSouls, 1)));
    bool shares = false;
    for (int a = 1; a <= flowerSouls; ++a)
        for (int b = (chestSouls + 1) / 2; b <= chestSouls; ++b)
            shares = shares || a * flowerShare + b * chestShare == gained;
    EXPECT_TRUE(shares) << gained << " souls from " << flowerSouls << " of " << flowerShare << " and " << chestSouls
                        << " of " << chestShare;
    // r_Zeruzadu_C_03: the enemy at the door is struck down; the door takes
    // the player to r_Zeruzadu_C_03_00, where it stands at the door's mark.
    // A ducked strike takes 18 of its 50 (27 a critical one); the third, about 50 steps apart
    // (each throw and landing about 30), strikes it down.
    int zzHit = 0, zzDead = 0;
    for (int f = c3 + 1; f < c30 && zzDead == 0; ++f) {
        const double health = After(trace[size_t(f)], " zz:");
        if (zzHit == 0 && health >= 0 && health < 50)
            zzHit = f;
        zzDead = trace[size_t(f)].find(" zz:") == std::string::npos ? f : 0;
    }
    ExpectWithin({
        {"C_03's enemy first struck", zzHit, c3 + 1, c30},
        {"C_03's enemy struck down", zzDead, zzHit + 80, zzHit + 140},
        {"r_Zeruzadu_C_03_00 entered", c30, zzDead, zzDead + 400},
    });
    const double firstDucked = After(trace[size_t(zzHit)], " zz:");
    EXPECT_TRUE(firstDucked == 50 - 18 || firstDucked == 50 - 27) << trace[size_t(zzHit)];
    EXPECT_NEAR(at(c30).first, 128, 2) << trace[size_t(c30)];
    // r_Zeruzadu_C_03_00: the skill taken: the pickup goes, its card opens and
    // closes, and skill 0 is the active one; the player is alive at the end.
    const int taken = First(trace, " skw1", c30);
    const int closed = First(trace, " skill1", taken);
    ExpectWithin({
        {"the skill's card", taken, c30 + 60, c30 + 400},
        {"the skill gained", closed, taken + 20, end},
    });
    EXPECT_EQ(trace[size_t(closed)].find(" sk1"), std::string::npos) << trace[size_t(closed)];
    EXPECT_GT(After(s.Line(end), " hp"), 0) << s.Line(end);
    EXPECT_NE(SlotFiles(s.played.r.saveFolder).find("Slot_99/Game.uwu"), std::string::npos);
}

} // namespace golden
