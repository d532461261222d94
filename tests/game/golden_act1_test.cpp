// The golden path's last piece headless: the tutorial boss and the way into
// act 1 (see golden_act1.cpp for the run and its checks).
#include "golden_path.h"

#include <gtest/gtest.h>

namespace {

TEST(GoldenPath, TheTutorialBossFromItsIntroThroughTheFightToTheActBanner) { golden::TutorialBoss(false); }
TEST(GoldenPath, ActOneOpensWithTheFirstNpcTheCameraTourAndTheQuest) { golden::ActOneOpening(false); }

} // namespace
