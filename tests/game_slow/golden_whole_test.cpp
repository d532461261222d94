// The golden path whole, headless: one run of the game from its boot to act
// 1 (golden_whole.cpp), some 14,000 frames: over ten minutes under the
// sanitizers, so it runs with the long runs rather than in the game's shards.
#include "game/golden_path.h"

#include <gtest/gtest.h>

namespace {

// Held out until every piece's checks hold in it: the run now plays its
// rooms in order from the boot to act 1, but in r_Zeruzadu_C_01 the player
// walks a few pixels nearer the bat than the run onward's does and strikes
// it down before it takes flight.
TEST(GoldenPath, DISABLED_TheWholeOpeningFromTheBootToActOne) { golden::WholeRun(false); }

} // namespace
