// The long run: the game as built plays 100,000 frames headless under
// seeded random keyboard and pad input, moving through its rooms and saving
// and loading the whole game (game_save, game_load) at seeded random points.
// No error line, no crash, and the resident size, sampled every 10,000
// frames, stops growing once the first rooms have run.
#include "game/harness.h"

#include "game_index.h"
#include "room/room.h"
#include "room/room_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

using namespace kit;

namespace {

constexpr int kFrames = 100000;
constexpr int kSample = 10000;

Builtin f_room_goto{"room_goto"}, f_game_save{"game_save"}, f_game_load{"game_load"};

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

TEST(GameLongRun, RandomPlayWithSavesAndLoadsHoldsFor100000Frames)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const std::vector<uint32_t> order = h.Project().header.roomOrder;
    ASSERT_FALSE(order.empty());
    std::mt19937 random(0x55);
    const auto between = [&random](int low, int high) { return low + int(random() % uint32_t(high - low + 1)); };

    // Keys the game reads (arrows, jump, attack, dash, item, menu) held for a
    // few frames at a time, and now and then the pad.
    constexpr int32_t kKeys[] = {37, 38, 39, 40, 90, 88, 67, 86, 65, 83, 68, 32, 13, 16};
    constexpr uint16_t kButtons[] = {harness::PAD_A, harness::PAD_B, harness::PAD_X, harness::PAD_LEFT,
                                     harness::PAD_RIGHT, harness::PAD_UP, harness::PAD_DOWN};
    for (int frame = 2; frame < kFrames;) {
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
    // Room changes through the room order, saves, and loads of the last save.
    int saves = 0, loads = 0;
    bool saved = false;
    for (int frame = between(200, 900); frame < kFrames; frame += between(150, 1800)) {
        const uint32_t pick = random() % 6;
        if (pick < 2) {
            const int32_t room = int32_t(order[random() % order.size()]);
            h.Probe(frame, "goto " + std::to_string(frame), [room] {
                f_room_goto(nullptr, room);
                return std::to_string(room);
            });
        } else if (pick < 4 || !saved) {
            saved = true;
            ++saves;
            h.Probe(frame, "save " + std::to_string(frame), [] {
                // The world of a physics room cannot be saved (an error by design): such a room is skipped.
                if (g_RunRoom != nullptr && g_RunRoom->physicsWorld != nullptr)
                    return std::string("physics room");
                f_game_save(nullptr, "long_run.sav");
                return harness::CurrentRoom();
            });
        } else {
            ++loads;
            h.Probe(frame, "load " + std::to_string(frame), [] {
                f_game_load(nullptr, "long_run.sav");
                return harness::CurrentRoom();
            });
        }
    }
    for (int frame = kSample; frame <= kFrames; frame += kSample)
        h.Probe(frame, "rss " + std::to_string(frame), ResidentKb);
    h.Probe(kFrames, "frames", [] { return std::string("all"); });

    const harness::RunResult r = h.Run(kFrames);
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
    // Game code not written yet reports itself once; anything else is a fault.
    const harness::ErrorSplit split = harness::SplitPlaceholders(r.errors);
    EXPECT_TRUE(split.others.empty()) << split.others.size() << " error lines, the first: " << split.others.front();
    EXPECT_TRUE(split.repeated.empty()) << split.repeated.front() << " twice";
    EXPECT_EQ(r.Text("frames"), "all");
    // Every load applies: the game's own saved games pass every check of a load.
    EXPECT_EQ(r.output.find("Game load failed"), std::string::npos)
        << r.output.substr(r.output.find("Game load failed"), 300);
    EXPECT_GT(saves, 20);
    EXPECT_GT(loads, 20);
    // The game's rooms have all been entered by the middle of the run; from
    // then on the resident size stays within a small margin of where it was.
    std::string samples;
    double middle = 0, highest = 0;
    for (int frame = kSample; frame <= kFrames; frame += kSample) {
        const double kb = r.Number("rss " + std::to_string(frame));
        samples += std::to_string(frame) + ": " + std::to_string(int64_t(kb)) + " KB\n";
        if (frame == kFrames / 2)
            middle = kb;
        if (frame > kFrames / 2)
            highest = std::max(highest, kb);
    }
    ASSERT_GT(middle, 0) << samples;
    EXPECT_LE(highest, middle * 1.1 + 16 * 1024) << "still growing:\n" << samples;
    std::printf("resident size every %d frames:\n%s", kSample, samples.c_str());
}

} // namespace
