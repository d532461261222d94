// Runs some tests of this test program again in a child under xvfb-run, with
// an environment flag that tells the child it is the one with the display.
#pragma once

#include "core/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline bool Xvfb_IsChild(const char* flag) { return std::getenv(flag) != nullptr; }

// The tests matching `filter` in a child under xvfb-run with a screen of the
// given size; fails the calling test when the child fails (with its output).
// Skips when xvfb-run is not installed.
inline void Xvfb_RunTests(const char* flag, const char* filter, const char* screen = "1280x1024x24")
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string log = testing::TempDir() + "xvfb_" + std::to_string(getpid()) + ".log";
    // The child checks no leaks: SDL, D-Bus and the GLX driver keep theirs.
    // The server number search starts apart from other runs' (":99"), which
    // a simultaneous start could otherwise share.
    // A sharded run's shard settings stay out: the child runs the filter whole.
    const std::string cmd = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS " + std::string(flag) + "=1 ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 xvfb-run -a -n " +
                            std::to_string(200 + getpid() % 20000) + " -s '-screen 0 " + screen + "' '" +
                            std::string(exe) + "' --gtest_filter='" + filter + "' > '" + log + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << ReadText(log);
    std::remove(log.c_str());
}
