// The short mutation run of the game's file readers (the long one is under
// the slow label).
#include "hostile_game.h"

namespace hostile_game_test {

namespace {

class HostileGame : public testing::TestWithParam<std::string> {};

// Each child starts the whole game first, so the default run keeps to a
// few seconds of cases per reader.
constexpr FuzzBounds kGameShort{120, 4.0, 20.0, 2};

TEST_P(HostileGame, AShortMutationRunFindsNothing)
{
    EXPECT_GT(Fuzz_Run(hostile_game::Target(GetParam()), 0x6A3E0000u, kGameShort), 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileGame, testing::ValuesIn(hostile_game::Names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace

} // namespace hostile_game_test
