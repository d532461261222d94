// The long mutation runs of every reader of outside bytes.
#include "hostile/targets.h"

#include <gtest/gtest.h>

#include <cstdio>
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
        const uint32_t from = seed != nullptr ? uint32_t(std::strtoul(seed, nullptr, 0)) : 0x10A60000u;
        const int next = Fuzz_Run(target, from, kFuzzLong);
        EXPECT_GT(next, 0);
        // The run stops taking cases when its time is spent: say how far it got.
        std::printf("%s: seed 0x%08X ran up to case %d\n", target.name, from, next - 1);
    }
}
