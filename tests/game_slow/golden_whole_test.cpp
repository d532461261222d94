// The golden path whole, headless: one run of the game from its boot to act
// 1 (golden_whole.cpp), some 14,000 frames: over ten minutes under the
// sanitizers, so it runs with the long runs rather than in the game's shards.
#include "game/golden_path.h"

#include <gtest/gtest.h>

namespace {

// Held out until the run onward plays whole in it: the climb's drop now
// joins it (the run gets through r_Zeruzadu_C_02 into r_Zeruzadu_C_03), but
// there the ducked strikes miss the enemy at the door and the player walks
// on out of the room's way back to r_Zeruzadu_C_01.
TEST(GoldenPath, DISABLED_TheWholeOpeningFromTheBootToActOne) { golden::WholeRun(false); }

} // namespace
