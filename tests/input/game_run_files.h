// For input tests that run a writer-made game twice: a file that outlives
// one run for the next, and the lines a run printed for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include <unistd.h>

// A file of the test's own process, the same name inside the game's runs
// (which are child processes of it).
inline std::string RunOwnedFile(const char* stem, const char* extension)
{
    const pid_t owner = std::getenv("RUNNER_GAME_RUN_DIR") != nullptr ? getppid() : getpid();
    return testing::TempDir() + stem + std::to_string(owner) + extension;
}

// The lines of a run's output that begin with "frame " or "random ".
inline std::string PrintedLines(const std::string& output)
{
    std::istringstream in(output);
    std::string lines, line;
    while (std::getline(in, line))
        if (line.rfind("frame ", 0) == 0 || line.rfind("random ", 0) == 0)
            lines += line + "\n";
    return lines;
}
