// The golden path's runs of the game as built, driven from its boot by one
// input script: each run checks its own frame windows and prints its time.
#pragma once

#include "harness.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace golden {

// Rooms the opening area's run enters (one picture each in a window).
constexpr int kOpeningAreaRooms = 4;
// Rooms the run onward from the opening area enters.
constexpr int kOnwardRooms = 7;

// From the boot through the first-start screens and the intro into the first area.
void IntoTheOpening(bool windowed);
// From the flash into the first area through its rooms to the chest and the flower.
void OpeningArea(bool windowed);
// From where the opening area's run leaves r_Zeruzadu_C_01, past the flower
// through r_Zeruzadu_C_02 and r_Zeruzadu_C_03 into r_Zeruzadu_C_03_00, to
// the skill.
void OpeningAreaOnward(bool windowed);
// Rooms the lower floor's run enters.
constexpr int kLowerFloorRooms = 3;
// r_Zeruzadu_C_01 from its way in: down the lift beside the arrival to the
// lower floor, the save point's save, the breakable wall struck with the
// knife (which never breaks it), and back up the lift to the arrival ledge.
void LowerFloor(bool windowed);
// Runs the test `test` again in a child under xvfb-run (skipped where that is
// not installed), which plays its run windowed; the run leaves `rooms` pictures.
void InAWindow(const char* test, void (*play)(bool), int rooms);

// The pieces the runs share, for runs kept in files of their own.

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

void Script(harness::GameHarness& h, const std::vector<Input>& script);

// What a run left: its result and every frame's trace line (index = frame),
// with the rooms in the order they came and the frame each was entered.
struct Played {
    harness::RunResult r;
    std::vector<std::string> trace;
    std::vector<int> rooms, entered;
};

// Runs `frames` frames traced (in a window when asked), prints the run time,
// the placeholders reached and each change of the trace, and fails on an
// error line.
Played Play(harness::GameHarness& h, int frames, bool windowed, const char* what);

// A step of the run that has to come within its window of frames.
struct Window {
    const char* what;
    int frame, low, high;
};

void ExpectWithin(const std::vector<Window>& windows);

// The first frame at or after `from` whose trace holds `mark`, or 0.
int First(const std::vector<std::string>& trace, const std::string& mark, int from = 1);
// The files of the save area's slot folders, sorted.
std::string SlotFiles(const std::string& folder);
// The player's x and y in a trace line (-1e9 when there is none).
std::pair<double, double> PlayerAt(const std::string& line);
// A number after `mark` in a trace line (-1 when it is not there).
double After(const std::string& line, const char* mark);
// One of the game's scripts called as the game calls it, from the main controller.
kit::Value Call(int32_t code, const kit::Value& arg);
// The post-processing passes switched off, as the options menu's switch for
// all of them leaves the settings: a headless run draws a frame in well under
// half the time, and the passes have tests of their own.
void PostProcessingOff();

// Rooms the tutorial boss's run and act 1's opening enter (one picture
// each in a window).
constexpr int kTutorialBossRooms = 4, kActOneRooms = 4;
// From just before the tutorial boss arrives through its fight and the
// story that follows it to act 1's banner and its first room.
void TutorialBoss(bool windowed);
// From the act banner's end: act 1's first room with the first NPC and its
// talk, then r_Zeruzadu_HQ_00 with the camera tour and the quest banner.
void ActOneOpening(bool windowed);

} // namespace golden
