// The long run: the game as built plays its rooms headless for 100,000
// frames (GAME_LONG_RUN_FRAMES sets another count): into the first area as
// a player starts it, then under seeded random keyboard and pad input with
// random room jumps, saving and loading through its own save files (the
// autosave's files of slot 0) at seeded random points. No error line, no
// crash, every load applies, and the resident size, sampled every 10,000
// frames, stops growing once the first rooms have run. Each sample also
// counts the frames spent paused and with no player.
#include "game/golden_path.h"
#include "game/resource_counts.h"
#include "game/room_jump.h"

#include "game_index.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace kit;

namespace {

Builtin f_debug_event{"debug_event"}, f_gc_enable{"gc_enable"};

constexpr int kDefaultFrames = 100000;
constexpr int64_t kAutosave = 7; // the save kind the autosave writes and the game loads back
constexpr int32_t kSlot = 0;

// The run's length: GAME_LONG_RUN_FRAMES when set (a short run under the
// sanitizers, whose frames are slow), 100,000 frames otherwise.
int Frames()
{
    const char* text = std::getenv("GAME_LONG_RUN_FRAMES");
    const int frames = text != nullptr ? std::atoi(text) : kDefaultFrames;
    return frames > 0 ? frames : kDefaultFrames;
}

// The process's resident size in KB.
std::string ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return std::to_string(resident * (sysconf(_SC_PAGESIZE) / 1024));
}

// What the runner holds: its own heap's bytes in use, the room's instances
// and every kind of resource that has any live, as "heap N; instances N; list N ...".
std::string Counts()
{
    const Value memory = f_debug_event(nullptr, "DumpMemory", true);
    const Value counts = f_debug_event(nullptr, "ResourceCounts", true);
    return "heap " + std::to_string(int64_t(cases::Member(memory, "totalUsed").Real())) + "; instances " +
           std::to_string(int64_t(cases::Member(counts, "instanceCount").Real())) + "; " + cases::Resource_Counts();
}

// The key the current keyboard map gives an action ("cancel", "confirm").
int32_t KeyOf(const char* action)
{
    const Value keymap = game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYMAP);
    return cases::Member(keymap.At(0), action).Int();
}

// The pause menu's help box (its state 17), which only confirm (the jump
// key in the default maps) pages through and closes after its last page.
constexpr double kHelpBox = 17;

// What the run watches frame by frame beside the scripted input. It counts
// the frames the game spends paused and those it spends with no player (the
// menu holds a player deactivated: a paused frame is not one without a
// player). And it leaves the pause menu as a player does after a look: the
// menu stays open 2 to 10 seconds, then the menu's own keys are pressed
// every quarter second while it stays open: confirm in the help box (which
// cancel does not leave), cancel anywhere else (a press backs out of a list
// or the colour editor, then closes the menu).
struct Watch {
    static constexpr int kShortestStay = 120, kLongestStay = 600, kPressEvery = 15;
    std::mt19937 random{0x5a};
    int paused = 0, noPlayer = 0; // since the last sample
    int allPaused = 0, allNoPlayer = 0, longestPause = 0;
    int open = 0, stay = 0; // the menu's frames so far and before the first press

    void Frame(harness::GameHarness& h, int frame)
    {
        if (harness::InstanceCount(obj::o_GUI_menu_pause) == 0) {
            open = 0;
            if (harness::InstanceCount(obj::parent_Player) == 0)
                ++noPlayer, ++allNoPlayer;
            return;
        }
        ++paused, ++allPaused;
        if (open++ == 0)
            stay = kShortestStay + int(random() % uint32_t(kLongestStay - kShortestStay + 1));
        longestPause = std::max(longestPause, open);
        if (open >= stay && (open - stay) % kPressEvery == 0) {
            const Value state = game::ObjectVar_Get(obj::o_GUI_menu_pause, v_MENU_STATE);
            h.Press(frame + 1, KeyOf(Equal(state, kHelpBox) ? "confirm" : "cancel"), 2);
        }
    }
    // The sample's counts, which start again from 0.
    std::string Sample()
    {
        const std::string text = "no player " + std::to_string(noPlayer) + "; paused " + std::to_string(paused);
        noPlayer = paused = 0;
        return text;
    }
};

TEST(GameLongRun, RandomPlayWithSavesAndLoadsHoldsFor100000Frames)
{
    const int frames = Frames();
    // Ten samples at the least, every 10,000 frames in the full run.
    const int sample = std::max(1, std::min(10000, frames / 10));
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // The game's rooms a player walks into: all but the start-up's, the
    // first-start screens and the opening's, which the game passes once.
    std::vector<int32_t> rooms;
    for (const uint32_t room : h.Project().header.roomOrder)
        if (room != rm::r_init && room != rm::r_Intro_00 && room != rm::r_Intro_01 && room != rm::r_Limbo_Intro_00)
            rooms.push_back(int32_t(room));
    ASSERT_FALSE(rooms.empty());
    std::mt19937 random(0x55);
    const auto between = [&random](int low, int high) { return low + int(random() % uint32_t(high - low + 1)); };

    // The game starts as a player starts it: the start-up, the first-start
    // screens, the start screen and the opening, played by the golden
    // path's input, until the player stands in the first area.
    golden::Script(h, golden::IntoTheOpeningInput());
    const int begin = golden::kIntoTheOpeningFrames;
    h.Probe(begin, "in the game", [] {
        return harness::CurrentRoom() + " " + std::to_string(harness::InstanceCount(obj::parent_Player));
    });
    // Then keys the game reads (arrows, jump, attack, dash, item, menu) held
    // for a few frames at a time, and now and then the pad.
    constexpr int32_t kKeys[] = {37, 38, 39, 40, 90, 88, 67, 86, 65, 83, 68, 32, 13, 16};
    constexpr uint16_t kButtons[] = {harness::PAD_A, harness::PAD_B, harness::PAD_X, harness::PAD_LEFT,
                                     harness::PAD_RIGHT, harness::PAD_UP, harness::PAD_DOWN};
    for (int frame = begin; frame < frames;) {
        if (random() % 8 == 0) {
            const int held = between(2, 40);
            h.Pad(frame, kButtons[random() % std::size(kButtons)], int16_t(between(-32768, 32767)), 0);
            h.Pad(frame + held, 0);
            frame += held + 1;
        } else {
            const int held = between(1, 45);
            h.Press(frame, kKeys[random() % std::size(kKeys)], held);
            frame += between(1, held + 10);
        }
    }
    // The player's file: slot 0, as picking a file on the start screen sets it.
    // The game as it ships collects garbage every frame; a headless runner
    // has that switched off, and the run turns it back on.
    h.Probe(1, "slot", [] {
        f_gc_enable(nullptr, true);
        global[v_SAVE_FILE] = kSlot;
        return std::string("ok");
    });
    // From then on room changes (none while the game is paused or has no
    // player, as for a player), saves of the autosave's files, and loads of
    // them back, 150 to 1,800 frames apart in the full run (closer in a
    // shorter one).
    const auto gap = [&](int full) { return std::max(full / 5, int(int64_t(full) * frames / kDefaultFrames)); };
    int saves = 0, loads = 0;
    std::vector<std::string> jumps; // their probes
    std::vector<std::pair<std::string, std::string>> expected; // probe, its answer
    bool saved = false;
    for (int frame = begin + between(gap(200), gap(900)); frame < frames; frame += between(gap(150), gap(1800))) {
        const uint32_t pick = random() % 6;
        const std::string at = std::to_string(frame);
        if (pick < 2) {
            const int32_t room = rooms[random() % rooms.size()];
            jumps.push_back("goto " + at);
            h.Probe(frame, jumps.back(), [room] { return cases::Room_Jump(room); });
        } else if (pick < 4 || !saved) {
            saved = true;
            ++saves;
            expected.emplace_back("save " + at, "undefined");
            cases::Show_At(h, frame, expected.back().first,
                           [] { return cases::L(code::ovl_Script_game_save_file, {kAutosave}); });
        } else {
            ++loads;
            expected.emplace_back("load " + at, "true");
            cases::Show_At(h, frame, expected.back().first,
                           [] { return cases::L(code::ovl_Script_game_load_file, {kAutosave}); });
        }
    }
    Watch watch;
    h.EachFrame([&h, &watch](int frame) { watch.Frame(h, frame); });
    const auto started = std::chrono::steady_clock::now();
    for (int frame = sample; frame <= frames; frame += sample) {
        h.Probe(frame, "rss " + std::to_string(frame), ResidentKb);
        // Each sample also goes to the error stream as it is taken: a long run shows how it goes.
        h.Probe(frame, "at " + std::to_string(frame), [started, frame, &watch] {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const std::string line = "at " + std::to_string(int(seconds)) + " s; " + watch.Sample() + "; " + Counts();
            std::fprintf(stderr, "frame %d: %s KB %s\n", frame, ResidentKb().c_str(), line.c_str());
            return line;
        });
    }
    h.Probe(frames, "frames", [] { return std::string("all"); });
    h.Probe(frames, "watched", [&watch] {
        return std::to_string(watch.allPaused) + " " + std::to_string(watch.longestPause) + " " +
               std::to_string(watch.allNoPlayer);
    });

    const harness::RunResult r = h.Run(frames);
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
    // Game code not written yet reports itself once; anything else is a fault.
    const harness::ErrorSplit split = harness::SplitPlaceholders(r.errors);
    EXPECT_TRUE(split.others.empty()) << split.others.size() << " error lines, the first: " << split.others.front();
    EXPECT_TRUE(split.repeated.empty()) << split.repeated.front() << " twice";
    EXPECT_EQ(r.Text("frames"), "all");
    EXPECT_EQ(r.Text("in the game"), std::to_string(rm::r_Zeruzadu_C_00) + " 1");
    // Every save ran through, and every load read the files whole and applied them.
    EXPECT_NE(r.SavedFile("Slot_0/Game.uwu"), "");
    for (const auto& [key, answer] : expected)
        EXPECT_EQ(r.Text(key), answer) << key;
    // More than 20 of each in the full run.
    const int least = std::max(1, 20 * frames / kDefaultFrames);
    EXPECT_GT(saves, least);
    EXPECT_GT(loads, least);
    // The game's rooms have all been entered by the middle of the run; from
    // then on the resident size stays within a small margin of where it was.
    std::string samples;
    double middle = 0, highest = 0;
    const int half = frames / 2 / sample * sample;
    for (int frame = sample; frame <= frames; frame += sample) {
        const double kb = r.Number("rss " + std::to_string(frame));
        samples += std::to_string(frame) + ": " + std::to_string(int64_t(kb)) + " KB " +
                   r.Text("at " + std::to_string(frame)) + "\n";
        if (frame == half)
            middle = kb;
        if (frame > half)
            highest = std::max(highest, kb);
    }
    ASSERT_GT(middle, 0) << samples;
    EXPECT_LE(highest, middle * 1.1 + 16 * 1024) << "still growing:\n" << samples;
    // Every pause ends within the help box's ten pages and a few presses of
    // cancel once the player wants out.
    int pausedFrames = 0, longestPause = 0, noPlayer = 0;
    std::sscanf(r.Text("watched").c_str(), "%d %d %d", &pausedFrames, &longestPause, &noPlayer);
    EXPECT_LE(longestPause, Watch::kLongestStay + 20 * Watch::kPressEvery) << "the pause menu stayed open";
    const auto waited = [&](const char* answer) {
        return int(std::count_if(jumps.begin(), jumps.end(), [&](const std::string& key) { return r.Text(key) == answer; }));
    };
    std::printf("%d saves, %d loads, %zu room jumps (%d while paused and %d with no player, not made); %d of %d frames paused (%.1f %%, the "
                "longest pause %d), %d with no player; resident size every %d frames:\n%s",
                saves, loads, jumps.size(), waited("paused"), waited("no player"), pausedFrames, frames, 100.0 * pausedFrames / frames, longestPause,
                noPlayer, sample, samples.c_str());
}

} // namespace
