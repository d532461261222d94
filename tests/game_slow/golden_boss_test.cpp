// The golden path's tutorial boss headless (see tests/game/golden_act1.cpp
// for the run and its checks): 3,500 frames, most of them the arena drawn
// with its post-processing by the software GL driver, about 0.1 s a frame
// in any build, too long for a shard of the game's tests.
#include "game/golden_path.h"

#include <gtest/gtest.h>

namespace {

TEST(GoldenPath, TheTutorialBossFromItsIntroThroughTheFightToTheActBanner) { golden::TutorialBoss(false); }

} // namespace
