#include "hostile/fuzz_run.h"

#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#define FUZZ_STRING_OF(x) #x
#define FUZZ_STRING(x) FUZZ_STRING_OF(x)

// No single allocation of a reader may pass 64 MiB: the sanitizer ends the
// process at such a request (a count or size taken from damaged bytes). A
// sanitizer report (a leak at exit too) exits with 23, apart from a
// refusal's 1. The test command's own options (halt on error, leak
// detection) still hold. Dynamic TLS is not tracked, as the test command
// asks too: the leak check's thread walk reads this C library's dynamic TLS
// vector wrongly and crashes in a child now and then, also when one of
// these programs is started by hand.
#define FUZZ_ALLOCATION_CAP_MB 64
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=" FUZZ_STRING(FUZZ_ALLOCATION_CAP_MB)
           ":allocator_may_return_null=0:exitcode=23:intercept_tls_get_addr=0";
}

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What the child tells the parent, in memory both share.
struct Shared {
    std::atomic<int> current;        // the case being read; -1 between cases
    std::atomic<int> done;           // cases finished
    std::atomic<int64_t> startedNs;  // when the current case began
    std::atomic<bool> stop;          // the run's time is spent: no new case
};

using CaseInput = std::function<MutatedBytes(int)>;

std::string SaveInput(const FuzzTarget& target, int index, const MutatedBytes& input)
{
    const std::string path = testing::TempDir() + "hostile-" + target.name + "-" + std::to_string(index) + ".bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    return path;
}

std::string Describe(int status)
{
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

// Whether this child leaves through exit (with the leak check).
bool g_LeakCheck = true;

// The child: cases from `first` on until `count`, the stop flag or a read
// that ends the process.
[[noreturn]] void RunChild(const FuzzTarget& target, const CaseInput& input, int first, int count, Shared* shared,
                           bool leakCheck)
{
    g_LeakCheck = leakCheck;
    // HOSTILE_VERBOSE keeps the child's output (reproducing a failure).
    if (std::getenv("HOSTILE_VERBOSE") == nullptr) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        Fuzz_Quiet();
    }
    // The runner's own allocator refuses what the sanitizer would end the
    // process for: a legal request that large (an array a script grows) then
    // fails as it would on a machine out of memory, with the allocation
    // failure report.
    Memory_SetRequestLimit(size_t(FUZZ_ALLOCATION_CAP_MB) << 20);
    if (target.setUp != nullptr)
        target.setUp();
    // The first case always runs: a set-up slowed by a busy machine must not leave a run without cases.
    for (int i = first; i < count && (i == first || !shared->stop.load()); ++i) {
        const MutatedBytes bytes = input(i);
        shared->startedNs = NowNs();
        shared->current = i;
        target.read(bytes);
        shared->current = -1;
        shared->done = i + 1;
    }
    if (target.tearDown != nullptr)
        target.tearDown();
    Fuzz_End(0);
}

// Cases first to count - 1.
int RunCases(const FuzzTarget& target, const CaseInput& input, int first, int count, const FuzzBounds& bounds)
{
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        ADD_FAILURE() << "no shared memory for the run";
        return 0;
    }
    auto* shared = new (memory) Shared{};
    const auto start = Clock::now();
    auto spent = [&] { return std::chrono::duration<double>(Clock::now() - start).count() > bounds.seconds; };
    int next = first;
    for (int child = 0; next < count && !spent(); ++child) {
        shared->current = -1;
        shared->done = next;
        shared->stop = false;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
            RunChild(target, input, next, count, shared, child % std::max(bounds.leakCheckEvery, 1) == 0);
        int status = 0;
        bool hung = false;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (spent())
                shared->stop = true;
            const int at = shared->current.load();
            if (at >= 0 && double(NowNs() - shared->startedNs.load()) / 1e9 > bounds.caseSeconds) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                hung = true;
                break;
            }
            usleep(1000);
        }
        const int at = shared->current.load();
        const bool exited = WIFEXITED(status);
        const bool finished = !hung && exited && WEXITSTATUS(status) == 0 && at < 0;
        const bool ended = !hung && exited && WEXITSTATUS(status) <= 1 && at >= 0 && target.mayEndProcess;
        if (!finished && !ended) {
            if (at >= 0) {
                const std::string path = SaveInput(target, at, input(at));
                ADD_FAILURE() << target.name << ": case " << at << " "
                              << (hung ? "read longer than its bound" : Describe(status)) << "; input saved to "
                              << path;
            } else {
                ADD_FAILURE() << target.name << ": the child of cases " << next << " to " << shared->done.load() - 1
                              << " ended with " << Describe(status) << " after its cases (the leak check)";
            }
            break;
        }
        next = ended ? at + 1 : shared->done.load();
    }
    shared->~Shared();
    munmap(memory, sizeof(Shared));
    return next;
}

} // namespace

void Fuzz_End(int code)
{
    std::fflush(nullptr);
    if (g_LeakCheck)
        std::exit(code);
    _exit(code);
}

void Fuzz_Quiet()
{
    g_ConsoleSettings.quiet = true;
    g_ErrorSuppress = true;
}

int Fuzz_Run(const FuzzTarget& target, uint32_t seed, const FuzzBounds& bounds)
{
    const std::vector<MutatedBytes> seeds = target.seeds();
    if (seeds.empty()) {
        ADD_FAILURE() << target.name << " has no seeds";
        return 0;
    }
    // HOSTILE_CASES=first[-last] runs a slice of the cases (reproducing a failure).
    int first = 0;
    int count = bounds.cases;
    if (const char* slice = std::getenv("HOSTILE_CASES")) {
        char* end = nullptr;
        first = std::clamp(int(std::strtol(slice, &end, 10)), 0, bounds.cases);
        count = *end == '-' ? std::clamp(int(std::strtol(end + 1, nullptr, 10)) + 1, first, bounds.cases) : first + 1;
    }
    return RunCases(target, [&](int i) {
        std::mt19937 random(seed + uint32_t(i));
        MutatedBytes bytes = seeds[size_t(i) % seeds.size()];
        Mutate(bytes, random);
        if (target.repair != nullptr)
            target.repair(bytes, random);
        return bytes;
    }, first, count, bounds);
}

void Fuzz_ReadEach(const FuzzTarget& target, const std::vector<MutatedBytes>& inputs, const FuzzBounds& bounds)
{
    FuzzBounds each = bounds;
    each.seconds = 1e9;
    const int ran = RunCases(target, [&](int i) { return inputs[size_t(i)]; }, 0, int(inputs.size()), each);
    EXPECT_EQ(ran, int(inputs.size())) << target.name;
}

std::vector<MutatedBytes> Fuzz_Fixtures(const char* name)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(RUNNER_SOURCE_DIR) / "tests" / "fixtures" / "hostile" / name;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<MutatedBytes> out;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}
