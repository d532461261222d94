// The long mutation runs of every reader of outside bytes.
#include "hostile/targets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(HostileFull, LongMutationRunOfEveryReader)
{
    // HOSTILE_TARGET=<name> runs one reader's cases only; HOSTILE_SEED another seed.
    const char* only = std::getenv("HOSTILE_TARGET");
    const char* seed = std::getenv("HOSTILE_SEED");
    for (const FuzzTarget& target : Hostile_Targets()) {
        if (only != nullptr && std::strcmp(only, target.name) != 0)
            continue;
        SCOPED_TRACE(target.name);
        EXPECT_GT(Fuzz_Run(target, seed != nullptr ? uint32_t(std::strtoul(seed, nullptr, 0)) : 0x10A60000u, kFuzzLong), 0);
    }
}
