// The long mutation runs of every reader of outside bytes.
#include "hostile/targets.h"

#include <gtest/gtest.h>

TEST(HostileFull, LongMutationRunOfEveryReader)
{
    for (const FuzzTarget& target : Hostile_Targets()) {
        SCOPED_TRACE(target.name);
        EXPECT_GT(Fuzz_Run(target, 0x10A60000u, kFuzzLong), 0);
    }
}
