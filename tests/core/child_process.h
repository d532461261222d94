// Shared fixtures of the core tests: running code in a child process (for
// code that ends the process or changes process-wide state), and whole files.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ChildRun {
    int status = -1;     // as waitpid gives it
    std::string output;  // everything the child wrote to standard output

    // The exit code, or -1 when the child did not exit (a signal ended it).
    int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// The exit code of a child whose leak check found leaks (the report is on
// standard error).
constexpr int kChildLeaked = 24;

// Ends a child process at once, after the leak check that LeakSanitizer
// runs only for processes that leave through exit: a child's leaks would
// otherwise go unseen. Leaks turn its code into kChildLeaked.
[[noreturn]] inline void Child_Exit(int code)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0)
        code = kChildLeaked;
#endif
    _exit(code);
}

// Runs body() in a forked child whose standard output is collected; the
// child exits with body's result.
template <class Body>
ChildRun RunInChild(Body body)
{
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        Child_Exit(body());
    }
    close(out[1]);
    ChildRun r;
    char block[4096];
    ssize_t n;
    while ((n = read(out[0], block, sizeof block)) > 0)
        r.output.append(block, size_t(n));
    close(out[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Whether a child's output (or any text) holds the part.
inline bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
