// The golden path whole, headless: one run of the game from its boot to act
// 1 (golden_whole.cpp), some 14,000 frames: over ten minutes under the
// sanitizers, so it runs with the long runs rather than in the game's shards.
#include "game/golden_path.h"

#include <gtest/gtest.h>

namespace {

// Held out until the join from the climb to the run onward is played: the
// climb's drop lands the player on the moving platform over the floor, where
// the run onward's own start has it stand on the floor left of the bat
// (the run gets as far as r_Zeruzadu_C_01's floor).
TEST(GoldenPath, DISABLED_TheWholeOpeningFromTheBootToActOne) { golden::WholeRun(false); }

} // namespace
