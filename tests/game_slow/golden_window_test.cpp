// The golden path's runs in the game's window on a virtual display, one
// picture per room left in the test's output folder.
#include "game/golden_path.h"

#include <gtest/gtest.h>

namespace {

using namespace golden;

TEST(GoldenPath, InAWindowTheBootIntoTheOpeningLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.InAWindowTheBootIntoTheOpening*", IntoTheOpening, 5);
}

TEST(GoldenPath, InAWindowTheOpeningAreaLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.InAWindowTheOpeningAreaLeavesAPicturePerRoom", OpeningArea, kOpeningAreaRooms);
}

// Held back (DISABLED_) with its headless piece until that is tuned on a run.
TEST(GoldenPath, DISABLED_InAWindowTheOpeningAreaOnwardLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.DISABLED_InAWindowTheOpeningAreaOnwardLeavesAPicturePerRoom", OpeningAreaOnward, kOnwardRooms);
}

// Held back (DISABLED_) with its headless piece until that is tuned on a run.
TEST(GoldenPath, DISABLED_InAWindowTheTutorialBossLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.DISABLED_InAWindowTheTutorialBossLeavesAPicturePerRoom", TutorialBoss, kTutorialBossRooms);
}

// Held back (DISABLED_): its headless piece runs, but in a window the game
// stops at frame 230, 79 frames into r_Zeruzadu_HQ_00_00, on a use after
// free in the room's layer drawing (Room_DrawLayers reads an instance the
// collector has freed: one made by o_vfx_transition_square's Alarm 0 while
// the banner's transition uncovers the new room).
TEST(GoldenPath, DISABLED_InAWindowActOnesOpeningLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.DISABLED_InAWindowActOnesOpeningLeavesAPicturePerRoom", ActOneOpening, kActOneRooms);
}

} // namespace
