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

TEST(GoldenPath, InAWindowTheLowerFloorLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.InAWindowTheLowerFloorLeavesAPicturePerRoom", LowerFloor, kLowerFloorRooms);
}

TEST(GoldenPath, InAWindowTheOpeningAreaOnwardLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.InAWindowTheOpeningAreaOnwardLeavesAPicturePerRoom", OpeningAreaOnward, kOnwardRooms);
}

TEST(GoldenPath, InAWindowTheTutorialBossLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.InAWindowTheTutorialBossLeavesAPicturePerRoom", TutorialBoss, kTutorialBossRooms);
}

TEST(GoldenPath, InAWindowActOnesOpeningLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.InAWindowActOnesOpeningLeavesAPicturePerRoom", ActOneOpening, kActOneRooms);
}

TEST(GoldenPath, InAWindowTheWholeOpeningLeavesAPicturePerRoom)
{
    InAWindow("GoldenPath.InAWindowTheWholeOpeningLeavesAPicturePerRoom", WholeRun, kWholeRunRooms);
}

} // namespace
