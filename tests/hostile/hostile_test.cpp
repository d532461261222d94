// The short mutation runs of every reader of outside bytes, and their kept
// reproducers.
#include "hostile/targets.h"

#include <gtest/gtest.h>

namespace {

class Hostile : public testing::TestWithParam<const char*> {};

TEST_P(Hostile, UnharmedSeedsAndKeptReproducersReadCleanly)
{
    const FuzzTarget& target = Hostile_Target(GetParam());
    Fuzz_ReadEach(target, target.seeds(), kFuzzShort);
    Fuzz_ReadEach(target, Fuzz_Fixtures(target.name), kFuzzShort);
}

TEST_P(Hostile, ShortMutationRun)
{
    const FuzzTarget& target = Hostile_Target(GetParam());
    const int cases = Fuzz_Run(target, 0x5EED0000u, kFuzzShort);
    RecordProperty("cases", cases);
    EXPECT_GT(cases, 0);
}

std::vector<const char*> Names()
{
    std::vector<const char*> names;
    for (const FuzzTarget& t : Hostile_Targets())
        names.push_back(t.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Readers, Hostile, testing::ValuesIn(Names()),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
