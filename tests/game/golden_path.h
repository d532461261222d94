// The golden path's runs of the game as built, driven from its boot by one
// input script: each run checks its own frame windows and prints its time.
#pragma once

#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
constexpr int kOpeningAreaFrames = 1150;
// From where the opening area's run leaves r_Zeruzadu_C_01, past the flower
// through r_Zeruzadu_C_02 and r_Zeruzadu_C_03 into r_Zeruzadu_C_03_00, to
// the skill.
void OpeningAreaOnward(bool windowed);
constexpr int kOnwardFrames = 2500;
// Rooms the lower floor's run enters.
constexpr int kLowerFloorRooms = 3;
// r_Zeruzadu_C_01 from its way in: down the lift beside the arrival to the
// lower floor, the save point's save, the breakable wall struck with the
// knife (which never breaks it), and back up the lift to the arrival ledge.
void LowerFloor(bool windowed);
constexpr int kLowerFloorFrames = 1480;
// Rooms the whole run enters.
constexpr int kWholeRunRooms = 13;
// The whole opening in one run: from the boot through the pieces above and
// the tutorial boss to act 1 (golden_whole.cpp).
void WholeRun(bool windowed);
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

// The input that plays from the boot through the first-start screens, the
// start screen and the intro into the first area (r_Zeruzadu_C_00), where
// the player stands by frame kIntoTheOpeningFrames. Jump answers each
// first-start screen and the start screen, runs the subtitles on, takes
// each choice's first answer and, on the name menu, adds the grid's first
// letter; right walks once the player stands in the opening; three downs
// take the name menu's cursor past its last row onto "DONE", where the next
// jump accepts the name.
constexpr int kIntoTheOpeningFrames = 4900;
std::vector<Input> IntoTheOpeningInput();

// The input from the flash into the first area on (story event 32 starts
// at frame 10): right walks from the moment the player stands; jump climbs
// the steps; attack strikes and the action key (up) opens what the player meets.
std::vector<Input> OpeningAreaInput();
// The first-start files (the persistent flags, the settings) probed at the
// end of the run into the opening, as "files".
void ProbeFirstStartFiles(harness::GameHarness& h);

// What a run left: its result and every frame's trace line (index = frame),
// with the rooms in the order they came and the frame each was entered.
struct Played {
    harness::RunResult r;
    std::vector<std::string> trace;
    std::vector<int> rooms, entered;
};

// What a piece watches besides the frame's trace, read after each frame
// and added to its line.
using Marks = std::string (*)();

// Whether a run has played what its checks need, asked in the child after
// each frame with the frame's whole line; it may keep its own count.
using Done = std::function<bool(const std::string& line)>;

// Done `more` frames after the first frame whose line `event` holds for.
Done FramesAfter(std::function<bool(const std::string& line)> event, int more = 0);
// The frame's line names the room `room` (the trace's first field).
bool InRoom(const std::string& line, int room);

// Runs `frames` frames traced (in a window when asked), with `marks` added
// to each frame's line, prints the run time, the placeholders reached and
// each change of the trace, and fails on an error line. With `done` the run
// ends on the first frame it answers true (the trace then ends there).
Played Play(harness::GameHarness& h, int frames, bool windowed, const char* what, const std::vector<Marks>& marks = {},
            const Done& done = {});

// The stretch of a run one piece of the golden path plays: `start` is the
// run's frame the piece's input counts from (its frame 0), `first` the
// index in the run's rooms of the first room the piece plays in. A piece
// played on its own starts at frame 0 after the start-up's rooms; in the
// whole run it starts where the piece before it leaves off.
struct Stretch {
    const Played& played;
    int start;
    size_t first;

    // The piece's rooms in the order they came, and the frame each was entered.
    std::vector<int> Rooms() const;
    std::vector<int> Entered() const;
    // Whether the piece's rooms begin with `expected`, in that order.
    testing::AssertionResult RoomsBeginWith(const std::vector<int>& expected) const;
    // The trace line of a frame (clamped to the run).
    const std::string& Line(int frame) const;
    int Frames() const { return int(played.trace.size()) - 1; }
};

// The input of frames `since` to `until` (a key held across either end
// is held from `since` or let go at `until`), shifted `by` frames.
std::vector<Input> Shifted(const std::vector<Input>& script, int by, int since = 0, int until = 1 << 30);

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
// An instance's variable as text.
std::string VarText(const kit::Value& instance, const char* name);
// What the pieces watch besides the frame's trace (see each piece's file).
std::string OnwardMarks();
std::string LowerFloorMarks();
std::string ActOneMarks();
// One of the game's scripts called as the game calls it, from the main controller.
kit::Value Call(int32_t code, const kit::Value& arg);
// The pieces' checks over a stretch of a run (the run into the opening's
// from its boot).
void CheckIntoTheOpening(const Stretch& s);
// The flash into r_Zeruzadu_C_00, the double standing up as the player and
// the way into r_Zeruzadu_C_01 (s.first: r_Zeruzadu_C_00's index).
void CheckTheFirstArea(const Stretch& s);
// r_Zeruzadu_C_01 from its way in (s.first: its index; the player stands
// at the arrival from about frame 20 of the piece on): right onto the lift
// beside the arrival, down sends it down its shaft; on the floor right walks
// to the save point, where up opens its book: jump takes the save page, and
// once its bar has slid in jump answers yes. When the save is written and
// the book has closed, right walks on to the wall, where attack strikes it
// three times as the knife's recoil allows; left walks back and jump hops
// onto the lift (its top 8 pixels over the floor), and up takes it back up
// to the arrival ledge.
std::vector<Input> LowerFloorInput();
// The slot's files probed before the lower floor's save point writes them
// (as "slot before"), for a piece starting at frame `start`.
void ProbeTheSlotBeforeTheSave(harness::GameHarness& h, int start);
void CheckTheLowerFloor(const Stretch& s);
// The input onward from r_Zeruzadu_C_01's floor, where the player stands by
// frame 310 of the piece, to the skill and its card closed.
std::vector<Input> OpeningAreaOnwardInput();
// r_Zeruzadu_C_01's floor to the skill (s.first: r_Zeruzadu_C_01's index).
void CheckOnward(const Stretch& s);
// r_Zeruzadu_C_01's steps from frame `from` (s.first: its index) up to the
// top walk; answers the frame it is reached.
int CheckTheClimb(const Stretch& s, int from);

// The post-processing passes (bloom, recolouring, chromatic aberration, the
// field of view's darkening) switched off, as the options menu's switch for
// all of them leaves the settings: the software driver then draws a frame in
// well under half the time.
void PostProcessingOff();

// Rooms the tutorial boss's run and act 1's opening enter (one picture
// each in a window).
constexpr int kTutorialBossRooms = 4, kActOneRooms = 6;
// From just before the tutorial boss arrives through its fight and the
// story that follows it to act 1's banner and its first room.
void TutorialBoss(bool windowed);
constexpr int kTutorialBossFrames = 3500;
// Once the skill's window has closed (frame 200 of the piece): left walks
// the player into a swing's reach of the boss, and the strikes go on all
// through the fight.
std::vector<Input> TutorialBossInput();
// The boss's intro, fight and story to act 1's first room (s.first: the
// arena's index, s.start + 200 the frame the skill's window closed).
void CheckTheTutorialBoss(const Stretch& s);
// From the act banner's end: act 1's first room with the first NPC and its
// talk, then r_Zeruzadu_HQ_00's bottom right, where the talk sends the
// player, through r_Zeruzadu_HQ_03 into its shaft's bottom, with the camera
// tour and the quest banner.
void ActOneOpening(bool windowed);
constexpr int kActOneFrames = 2060;
// From the act banner's end (frame 10 of the piece): jump reads the first
// talk on; left walks the player from where the talk sends it to the tour.
std::vector<Input> ActOneOpeningInput();
// The camera's view each frame: its corner and the camera region it holds (" view<x>,<y>,<id>").
std::string ViewMarks();
// Act 1's first room to the quest (s.first: r_Zeruzadu_HQ_00_00's index).
void CheckActOneOpening(const Stretch& s);

// A run traced as Play traces it, with act 1's story added to each frame's
// line: the NPCs that are not the player's double, the textbox, the boss
// and its bar, the act banner, act 1's flags 1, 3, 4, 8 and 9 (" f8=true ")
// and quest 1's progress (" Q1=...").
Played PlayAct1(harness::GameHarness& h, int frames, bool windowed, const char* what, const Done& done = {});
// Whether such a line shows act 1 reached: the act is 1 and settled (flag
// 1), its first NPC has been talked to (flag 8, set as the talk ends), a
// camera tour has run (flag 9) and quest 1 has been given (3/7).
bool ActOneReached(const std::string& line);

} // namespace golden
