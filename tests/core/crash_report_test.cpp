#include "core/command_line.h"
#include "core/crash_report.h"
#include "core/event_names.h"
#include "value/callstack.h"
#include "value/error.h"
#include "core/child_process.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace {

// One 512-byte frame a call (never inlined into itself, which would make
// larger frames), until the stack runs out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(volatile int* depth)
{
    volatile char pad[512];
    pad[0] = char(*depth);
    *depth = *depth + 1;
    return Recurse(depth) + pad[0];
}
#pragma GCC diagnostic pop

constexpr rlim_t kStackBound = rlim_t(8) << 20;

// Runs `crash` in a child with crash capture on and two script frames
// linked. The child first writes the report's path as a line of its own.
struct ChildResult : ChildRun {
    std::string reportPath;
};

template <class Crash>
ChildResult CrashInChild(const std::string& folder, bool full, Crash crash)
{
    ChildResult r;
    static_cast<ChildRun&>(r) = RunInChild([&] {
        g_CommandLine = CommandLineSettings{};
        g_CommandLine.crashCapture = true;
        g_CommandLine.fullDump = full;
        g_CommandLine.dumpFolder = folder;
        CrashReport_Install();
        std::printf("%s\n", CrashReport_Path().c_str());
        std::fflush(stdout);
        // Not on the stack: a crash may reuse the stack (an overflow's frames
        // overwrote them at -O2, and the handler then faulted walking them).
        static StackFrame outer, inner;
        StackFrame_Push(&outer, "ovl_Script_outer", 12);
        StackFrame_Push(&inner, "ovl_Object_o_player_Step_0", 34);
        crash();
        return 99; // not reached
    });
    r.reportPath = r.output.substr(0, r.output.find('\n'));
    return r;
}

TEST(CrashReport, FaultInAChildLeavesAReportAndExitCode1)
{
    const std::string top = testing::TempDir() + "crash_reports_" + std::to_string(getpid());
    const std::string folder = top + "/not/yet/there";
    std::filesystem::remove_all(top);
    const ChildResult r = CrashInChild(folder, false, [] {
        // A real access fault: a page with no access at all.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.output;
    // The folder is made with its parents and the report is "<folder>/<uuid>.dmp".
    EXPECT_EQ(r.reportPath.rfind(folder + "/", 0), 0u) << r.reportPath;
    EXPECT_EQ(r.reportPath.size(), folder.size() + 1 + 36 + 4);
    for (const char* line : {"Exception detected during headless!\n",
                             "OVL stack frame is!\novl_Object_o_player_Step_0 (line 34)\novl_Script_outer (line 12)\n",
                             "Failing function is\novl_Object_o_player_Step_0\n", "CreateMiniDump called...\n",
                             "Minidump created.\n", "Exception happened code=0000000b address=0x"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in:\n" << r.output;
    EXPECT_NE(r.output.find("Minidump filepath is " + r.reportPath + ".\n"), std::string::npos) << r.output;

    const std::string report = ReadText(r.reportPath);
    for (const char* line : {"Exception happened code=0000000b address=0x", "Signal SIGSEGV",
                             "OVL stack frame is!\novl_Object_o_player_Step_0 (line 34)\n", "Native stack:\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << " in:\n" << report;
    EXPECT_EQ(report.find("Memory map:"), std::string::npos); // small dumps only
    std::filesystem::remove_all(top);
}

TEST(CrashReport, StackOverflowIsCaughtOnTheAlternateStack)
{
    const std::string folder = testing::TempDir() + "crash_overflow_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(folder);
    const ChildResult r = CrashInChild(folder, true, [] {
        // The overflow comes at 8 MB whatever stack limit the shell gave: with
        // none ("ulimit -s unlimited") the recursion would take all memory.
        rlimit stack{};
        getrlimit(RLIMIT_STACK, &stack);
        if (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > kStackBound) {
            stack.rlim_cur = kStackBound;
            setrlimit(RLIMIT_STACK, &stack);
        }
        volatile int depth = 0;
        Recurse(&depth);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // A folder ending in "/" is followed directly by the name.
    EXPECT_EQ(r.reportPath.find("//"), std::string::npos) << r.reportPath;
    const std::string report = ReadText(r.reportPath);
    EXPECT_NE(report.find("Signal SIGSEGV"), std::string::npos) << report;
    EXPECT_NE(report.find("Memory map:"), std::string::npos); // full dumps add the memory map
    std::filesystem::remove_all(folder);
}

// The report file named by the console's last "Minidump filepath is" line.
std::string WrittenReport(const std::string& output)
{
    const std::string mark = "Minidump filepath is ";
    const size_t at = output.rfind(mark);
    if (at == std::string::npos)
        return "";
    const size_t from = at + mark.size();
    return output.substr(from, output.find(".\n", from) - from);
}

TEST(CrashReport, UnwritableFolderFallsBackToTheTemporaryFolder)
{
    const std::string temp = testing::TempDir() + "crash_temp_" + std::to_string(getpid());
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    const ChildResult r = CrashInChild("/proc/no/such/folder", false, [] { raise(SIGFPE); });
    unsetenv("TMPDIR");
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_NE(r.output.find("CreateFile /proc/no/such/folder/"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Exception happened code=00000008"), std::string::npos) << r.output;
    const std::string written = WrittenReport(r.output);
    EXPECT_EQ(written.rfind(temp + "/", 0), 0u) << r.output;
    EXPECT_NE(ReadText(written).find("Signal SIGFPE"), std::string::npos) << written;
    std::filesystem::remove_all(temp);
}

TEST(CrashReport, AFaultInsideTheHandlerEndsAtOnceAndKeepsTheReport)
{
    // A damaged script stack: walking it faults inside the handler. The
    // report's head is already written and nothing overwrites it.
    const std::string folder = testing::TempDir() + "crash_nested_" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    const ChildResult r = CrashInChild(folder, false, [] {
        static StackFrame damaged;
        damaged.name = reinterpret_cast<const char*>(uintptr_t(16));
        damaged.previous = nullptr;
        g_pCallStack = &damaged;
        raise(SIGBUS);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    const std::string report = ReadText(r.reportPath);
    EXPECT_NE(report.find("Exception happened code=00000007"), std::string::npos) << report;
    EXPECT_NE(report.find("Signal SIGBUS"), std::string::npos) << report;
    size_t reports = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        reports += entry.path().extension() == ".dmp" ? 1 : 0;
    EXPECT_EQ(reports, 1u);
    std::filesystem::remove_all(folder);
}

TEST(CrashReport, RuntimeCheckEndsWithCode1)
{
    EXPECT_EXIT(RuntimeCheck_ErrorHandler(3, "file.cpp", 17, "runner"), testing::ExitedWithCode(1), "");
}

TEST(EventNames, DescribeEventsAndKeys)
{
    g_ErrorHooks.objectName = [](int index) -> const char* { return index == 5 ? "o_enemy" : nullptr; };
    const struct {
        int type, subtype;
        const char* text;
    } events[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 1, " Step Event1"},
        {4, 5, " Step Evento_enemy"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 13, "Keyboard Event for <Enter> Key"},
        {6, 60, "Mouse Event for Mouse Wheel Up"},
        {7, 62, "Async Event: HTTP"},
        {7, 12, "Other Event: User Defined 2"},
        {7, 45, "Other Event: Outside View 5"},
        {7, 59, "Other Event: <unknown>"},
        {8, 64, "Draw Event"},
        {9, 112, "Key Press Event for F1 Key"},
        {10, 100, "Key Release Event for Keypad-4 Key"},
        {14, 0, "PreCreate Event"},
        {11, 0, "<Unknown Event>"},
    };
    for (const auto& e : events)
        EXPECT_STREQ(EventName_Describe(e.type, e.subtype), e.text) << e.type << "," << e.subtype;
    g_ErrorHooks.objectName = nullptr;

    const struct {
        int code;
        const char* text;
    } keys[] = {{0, "<no key>"}, {1, "<any key>"}, {48, "0-key"}, {90, "Z-key"}, {105, "Keypad-9"},
                {106, "Keypad *"}, {123, "F12"}, {124, "<unknown>"}, {108, "<unknown>"}, {47, "<unknown>"}};
    for (const auto& k : keys)
        EXPECT_STREQ(KeyName_Describe(k.code), k.text) << k.code;
    EXPECT_STREQ(MouseEventName(43), "Joystick 2 Button 8");
    EXPECT_STREQ(MouseEventName(20), "<unknown>");
    EXPECT_STREQ(OtherEventName(57), "Boundary View 7");
    EXPECT_STREQ(AsyncEventName(80), "Audio Playback Ended");
    EXPECT_STREQ(AsyncEventName(64), "<unknown>");
}

} // namespace
