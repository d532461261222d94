// The golden path's runs of the game as built, driven from its boot by one
// input script: each run checks its own frame windows and prints its time.
#pragma once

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
// Runs the test `test` again in a child under xvfb-run (skipped where that is
// not installed), which plays its run windowed; the run leaves `rooms` pictures.
void InAWindow(const char* test, void (*play)(bool), int rooms);

} // namespace golden
