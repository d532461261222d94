// The golden path's last piece headless: the way into act 1 (see
// golden_act1.cpp for the run and its checks; the tutorial boss's run before
// it, over 3,000 frames of the arena drawn, is a long run of tests/game_slow).
#include "golden_path.h"

#include <gtest/gtest.h>

namespace {

TEST(GoldenPath, ActOneOpensWithTheFirstNpcTheCameraTourAndTheQuest) { golden::ActOneOpening(false); }

} // namespace
