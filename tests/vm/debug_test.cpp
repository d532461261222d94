// The interpreter's side of debugging on assembled programs: breakpoints
// hold the run at their instruction and let it go on, conditions, arming,
// the table's limits, stepping by lines, pause requests, and the call stack
// and position the debugger reads while the run is held.
#include "vm/vm_support.h"

#include "code/debugger.h"

#include <cmath>

namespace {

// What the fake debugger saw each time the run was held.
struct Hold {
    std::string name;
    int32_t offset;
    int32_t line;
    int32_t depth;
    std::vector<VMDebugFrame> frames;
    std::vector<double> firstArguments; // of each frame, NaN without one
};
std::vector<Hold> g_Holds;
double g_ConditionResult = 0;
bool g_ConditionErrors = false;

bool FakePausedLoop()
{
    Hold h;
    EXPECT_TRUE(g_DebuggerInterpreterHooks.currentPosition(&h.line, &h.name, &h.depth));
    h.frames = VM_DebugFrames();
    h.offset = h.frames.empty() ? -1 : h.frames[0].offset;
    for (const VMDebugFrame& f : h.frames)
        h.firstArguments.push_back(f.argumentCount > 0 ? RValue_GetReal(&f.arguments[0]) : NAN);
    g_Holds.push_back(std::move(h));
    return false;
}

bool FakeCondition(const uint8_t*, uint32_t, RValue* result)
{
    if (g_ConditionErrors)
        g_ErrorSeen = true;
    RValue_FromReal(result, g_ConditionResult);
    return true;
}

struct VMDebugTest : VMTest {
    void SetUp() override
    {
        VMTest::SetUp();
        VM_Init();
        g_VMDebugHooks.attached = [] { return true; };
        g_VMDebugHooks.pausedLoop = FakePausedLoop;
        g_VMDebugHooks.poll = [] {};
        g_VMDebugHooks.evaluateCondition = nullptr;
        g_Holds.clear();
        g_DebuggerStep = DebuggerStep{};
    }
    void TearDown() override
    {
        VM_Init();
        g_VMDebugHooks = {};
        g_DebuggerStep = DebuggerStep{};
        VMTest::TearDown();
    }
    uint64_t Address(size_t entry, int32_t offset)
    {
        return reinterpret_cast<uintptr_t>(Entry(entry)->byteCode->code) + uint64_t(offset);
    }
    bool Set(size_t entry, int32_t offset, const std::string& condition = "")
    {
        return g_DebuggerInterpreterHooks.setBreakpoint(Address(entry, offset), true,
                                                        reinterpret_cast<const uint8_t*>(condition.data()),
                                                        uint32_t(condition.size()));
    }
};

// main calls script_twice(n) three times and sums the results; script_twice
// doubles its argument. Offsets: script_twice's add.v.v is at 16.
const std::vector<TestEntry> kCalls = {
    {"main", "push.d 1\nconv.d.v\ncall.i $script_twice 1\n"
             "push.d 2\nconv.d.v\ncall.i $script_twice 1\nadd.v.v\n"
             "push.d 3\nconv.d.v\ncall.i $script_twice 1\nadd.v.v\nret.v\n"},
    {"script_twice", "push.v arg.0\npush.v arg.0\nadd.v.v\nret.v\n", 4, 1},
};

TEST_F(VMDebugTest, ABreakpointHoldsTheRunAtItsInstructionAndTheRunGoesOn)
{
    Load(kCalls);
    ASSERT_TRUE(Set(1, 16)); // script_twice's add.v.v
    EXPECT_EQ(RunText(0), "12");
    ASSERT_EQ(g_Holds.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const Hold& h = g_Holds[k];
        EXPECT_EQ(h.name, "script_twice");
        EXPECT_EQ(h.offset, 16);
        EXPECT_EQ(h.depth, 2); // one run, one call inside it
        // The held function, then its caller at its call; arguments as passed.
        ASSERT_EQ(h.frames.size(), 2u);
        EXPECT_STREQ(h.frames[0].name, "script_twice");
        EXPECT_STREQ(h.frames[1].name, "main");
        EXPECT_EQ(h.firstArguments[0], double(k + 1));
    }
    // The caller's offsets are its three calls.
    EXPECT_EQ(g_Holds[0].frames[1].offset, 16);
    EXPECT_LT(g_Holds[0].frames[1].offset, g_Holds[1].frames[1].offset);
}

TEST_F(VMDebugTest, DisarmedOrClearedBreakpointsArePassedAndArmingBringsThemBack)
{
    Load(kCalls);
    ASSERT_TRUE(Set(1, 16));
    g_DebuggerInterpreterHooks.disarmBreakpoints();
    EXPECT_EQ(RunText(0), "12");
    EXPECT_TRUE(g_Holds.empty());
    g_DebuggerInterpreterHooks.armBreakpoints();
    EXPECT_EQ(RunText(0), "12");
    EXPECT_EQ(g_Holds.size(), 3u);
    // Removing by address, and clearing the table.
    g_Holds.clear();
    EXPECT_TRUE(g_DebuggerInterpreterHooks.setBreakpoint(Address(1, 16), false, nullptr, 0));
    EXPECT_EQ(VM_BreakpointCount(), 0);
    ASSERT_TRUE(Set(0, 0));
    g_DebuggerInterpreterHooks.clearBreakpoints();
    EXPECT_EQ(RunText(0), "12");
    EXPECT_TRUE(g_Holds.empty());
    // Without a debugger attached a breakpoint holds nothing.
    ASSERT_TRUE(Set(1, 16));
    g_VMDebugHooks.attached = [] { return false; };
    EXPECT_EQ(RunText(0), "12");
    EXPECT_TRUE(g_Holds.empty());
}

TEST_F(VMDebugTest, OnlyInstructionStartsOfLiveCodeTakeBreakpointsAndTheTableHolds256)
{
    std::string many;
    for (int i = 0; i < 140; ++i)
        many += "pushi 1\npopz.i\n";
    Load({{"main", "push.d 1\nconv.d.v\nret.v\n"}, {"many", many + "exit.e\n"}});
    EXPECT_FALSE(Set(0, 4)); // inside push.d's operand
    EXPECT_FALSE(Set(0, 2)); // not a word
    uint64_t elsewhere = 0;
    EXPECT_FALSE(g_DebuggerInterpreterHooks.setBreakpoint(reinterpret_cast<uintptr_t>(&elsewhere), true, nullptr, 0));
    EXPECT_TRUE(Set(0, 12)); // ret.v
    EXPECT_TRUE(Set(0, 12)); // the same one again: kept once
    EXPECT_EQ(VM_BreakpointCount(), 1);
    int32_t accepted = 1;
    for (int32_t offset = 0; offset < 280 * 4; offset += 4)
        accepted += Set(1, offset) ? 1 : 0;
    EXPECT_EQ(accepted, 256);
    EXPECT_EQ(VM_BreakpointCount(), 256);
}

TEST_F(VMDebugTest, ConditionsDecideWhetherTheBreakpointHolds)
{
    Load(kCalls);
    ASSERT_TRUE(Set(1, 16, "snippet"));
    struct Row {
        bool evaluator;
        double result;
        bool errors;
        size_t holds;
    };
    for (const Row& row : {Row{false, 0, false, 3}, Row{true, 0, false, 0}, Row{true, 0.5, false, 0},
                           Row{true, 0.6, false, 3}, Row{true, 0, true, 3}}) {
        g_Holds.clear();
        g_VMDebugHooks.evaluateCondition = row.evaluator ? FakeCondition : nullptr;
        g_ConditionResult = row.result;
        g_ConditionErrors = row.errors;
        EXPECT_EQ(RunText(0), "12");
        EXPECT_EQ(g_Holds.size(), row.holds) << row.evaluator << " " << row.result << " " << row.errors;
        EXPECT_FALSE(g_ErrorSeen);
    }
}

TEST_F(VMDebugTest, StepsHoldAtTheNextLineAndPauseRequestsAtOnce)
{
    // Lines of the source: offsets 0 and 4 on line 1, 8 on line 2, 16 on line 3.
    const uint32_t table[] = {0, 0, 8, 2, 16, 4};
    VMBuffer lines(reinterpret_cast<const uint8_t*>(table), int32_t(sizeof table), 0, 0, true);
    Load({{"main", "pushi 1\npopz.i\npushi 2\nconv.i.v\nret.v\n"}});
    Entry(0)->lineTable = &lines;
    Entry(0)->source = "a\nb\nc";
    g_DebuggerStep = DebuggerStep{0, 1, "main", 1};
    EXPECT_EQ(RunText(0), "2");
    ASSERT_EQ(g_Holds.size(), 1u);
    EXPECT_EQ(g_Holds[0].offset, 8);
    EXPECT_EQ(g_Holds[0].line, 2);
    EXPECT_EQ(g_DebuggerStep.mode, -1);
    // A step over from another function holds at the first line of this one.
    g_Holds.clear();
    g_DebuggerStep = DebuggerStep{1, 7, "elsewhere", 1};
    EXPECT_EQ(RunText(0), "2");
    ASSERT_EQ(g_Holds.size(), 1u);
    EXPECT_EQ(g_Holds[0].offset, 0);
    // A step out from deeper down holds nowhere at a deeper depth.
    g_Holds.clear();
    g_DebuggerStep = DebuggerStep{2, 1, "main", 0};
    EXPECT_EQ(RunText(0), "2");
    EXPECT_TRUE(g_Holds.empty());
    g_DebuggerStep = DebuggerStep{};
    g_VMPauseRequested = true;
    EXPECT_EQ(RunText(0), "2");
    ASSERT_EQ(g_Holds.size(), 1u);
    EXPECT_EQ(g_Holds[0].offset, 0);
    EXPECT_FALSE(g_VMPauseRequested);
    Entry(0)->lineTable = nullptr;
}

TEST_F(VMDebugTest, ABreakWordInTheCodeHoldsOnceAndGoesOn)
{
    Load({{"main", "pushi 3\nbreak 0\nconv.i.v\nret.v\n"}});
    EXPECT_EQ(RunText(0), "3");
    EXPECT_EQ(g_Holds.size(), 1u);
    g_VMDebugHooks.attached = [] { return false; };
    EXPECT_EQ(RunText(0), "3");
    EXPECT_EQ(g_Holds.size(), 1u);
}

} // namespace
