// The golden path whole, headless: one run of the game from its boot to act
// 1 (golden_whole.cpp), some 14,000 frames: over ten minutes under the
// sanitizers, so it runs with the long runs rather than in the game's shards.
#include "game/golden_path.h"

#include <gtest/gtest.h>

namespace {

TEST(GoldenPath, TheWholeOpeningFromTheBootToActOne) { golden::WholeRun(false); }

} // namespace
