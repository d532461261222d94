// The golden path headless: the game as built, driven from its boot by one
// input script (see golden_path.cpp for the runs and their checks).
#include "golden_path.h"

#include <gtest/gtest.h>

namespace golden_path_test {

namespace {

using namespace golden;

TEST(GoldenPath, OneInputScriptPlaysFromTheBootIntoTheOpening) { IntoTheOpening(false); }
TEST(GoldenPath, TheOpeningAreaFromTheFlashToTheChestAndTheFlower) { OpeningArea(false); }
TEST(GoldenPath, TheLowerFloorDownTheLiftToTheSavePointTheWallStandsAndBackUp) { LowerFloor(false); }
TEST(GoldenPath, TheOpeningAreaOnwardPastTheFlowerToTheSkill) { OpeningAreaOnward(false); }

} // namespace

} // namespace golden_path_test
