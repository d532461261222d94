// The golden path's last pieces headless: the tutorial boss and the way into
// act 1 (see golden_act1.cpp for the runs and their checks).
#include "golden_path.h"

#include <gtest/gtest.h>

namespace golden_act1_test {

namespace {

TEST(GoldenPath, TheTutorialBossFromItsIntroThroughTheFightToTheActBanner) { golden::TutorialBoss(false); }
TEST(GoldenPath, ActOneOpensWithTheFirstNpcTheCameraTourAndTheQuest) { golden::ActOneOpening(false); }

} // namespace

} // namespace golden_act1_test
