// The long mutation run of the game's file readers.
#include "game/hostile_game.h"

namespace {

class HostileGameSlow : public testing::TestWithParam<std::string> {};

TEST_P(HostileGameSlow, LongMutationRun)
{
    EXPECT_GT(Fuzz_Run(hostile_game::Target(GetParam()), 0x6A3E8000u, kFuzzLong), 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileGameSlow, testing::ValuesIn(hostile_game::Names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
