// The interpreter's side of debugging on assembled programs: breakpoints
// hold the run at their instruction and let it go on, conditions, arming,
// the table's limits, stepping by lines, pause requests, and the call stack
// and position the debugger reads while the run is held.
#include "vm/vm_support.h"

#include "code/debugger.h"
#include "code/profiler.h"
#include "code/reply_writer.h"
#include "code/vm_format.h"
#include "value/operators.h"

#include <cmath>
#include <functional>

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

// The counting loops whose passes run at once (OP_FUSED_COUNT_LOOP) in an entry's code.
int CountLoopsIn(CCode* entry)
{
    int loops = 0;
    for (const VMInstruction& in : VMBuffer_Prepare(entry->byteCode)->instructions)
        loops += in.op == OP_FUSED_COUNT_LOOP || in.op == OP_FUSED_COUNT_LOOP_FREE;
    return loops;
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

// The plain loop takes runs of operand pushes and an operator (or a
// comparison and a branch) at once; the debug loop takes every instruction
// alone. Both give the same results, errors included.
TEST_F(VMDebugTest, ThePlainLoopAgreesWithTheDebugLoop)
{
    auto number = [](double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; };
    const std::string sumTo = number(0) + "pop.v.v local.0\n" + number(0) + "pop.v.v local.1\n"
                              "top:\npush.v local.0\npush.d 100\nset.d.v lt\nbf end\n"
                              "push.v local.1\npush.v local.0\nadd.v.v\npop.v.v local.1\n"
                              "push.v local.0\npush.d 1\nadd.d.v\npop.v.v local.0\nb top\nend:\npush.v local.1\n";
    const std::vector<std::string> programs = {
        sumTo,
        // A string operand: the operator's own rules.
        "push.s 0\nconv.s.v\npop.v.v local.0\npush.v local.0\npush.v local.0\nadd.v.v\npop.v.v local.1\npush.v local.1\n",
        "push.s 0\nconv.s.v\npop.v.v local.0\npush.v local.0\npush.d 1\nadd.d.v\n",
        // An unset local, a missing argument, a string store target.
        "push.v local.2\npush.d 1\nadd.d.v\n",
        "push.v arg.3\npush.d 1\nset.d.v lt\nbt yes\npush.d 1\nconv.d.v\nret.v\nyes:\npush.d 2\nconv.d.v\n",
        "push.s 0\nconv.s.v\npop.v.v local.0\n" + number(3) + "pop.v.v local.1\npush.v local.1\npush.v local.1\n"
        "mul.v.v\npop.v.v local.0\npush.v local.0\n",
        // A branch into the middle of a run.
        number(2) + "pop.v.v local.0\npush.d 5\nconv.d.v\nb mid\npush.v local.0\nmid:\npush.d 1\nadd.d.v\n",
        // Comparisons within the epsilon, not-a-number, division by zero, a raw double result.
        number(0.1) + number(0.2) + "add.v.v\npop.v.v local.0\npush.v local.0\npush.d 0.3\nset.d.v eq\nconv.b.v\n",
        number(0) + number(0) + "div.v.v\npop.v.v local.0\npush.v local.0\npush.v local.0\nset.v.v ne\nconv.b.v\n",
        number(1) + "pop.v.v local.0\npush.v local.0\npush.d 0\ndiv.d.v\n",
        "push.d 2\npush.d 3\nsub.d.d\nconv.d.v\n",
        number(1) + "pop.v.v local.0\npush.v local.0\npush.d 2\nadd.d.v\n",
        // A loop's step of one local before its back edge to a comparison of another.
        number(0) + "pop.v.v local.0\n" + number(5) + "pop.v.v local.1\nb test\nbody:\n"
        "push.v local.0\npush.d 1\nadd.d.v\npop.v.v local.0\npush.v local.1\npush.d 1\nadd.d.v\npop.v.v local.1\n"
        "b test\ntest:\npush.v local.0\npush.d 10\nset.d.v lt\nbt body\npush.v local.1\n",
        // `s += i * 0.5` over 10,000 passes, past the pumps' counts (its passes run at once).
        number(0) + "pop.v.v local.0\n" + number(0) + "pop.v.v local.1\ntop:\npush.v local.1\npush.d 10000\n"
        "set.d.v lt\nbf end\npush.v local.0\npush.v local.1\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.0\n"
        "push.v local.1\npush.d 1\nadd.d.v\npop.v.v local.1\nb top\nend:\npush.v local.0\n",
    };
    std::vector<TestEntry> code;
    for (size_t i = 0; i < programs.size(); ++i)
        code.push_back({"p" + std::to_string(i), programs[i] + "ret.v\n"});
    Load(code, {"ab"});
    for (size_t i = 0; i < programs.size(); ++i) {
        g_VMDebugHooks.attached = [] { return false; };
        const std::string plain = RunText(i);
        g_VMDebugHooks.attached = [] { return true; };
        EXPECT_EQ(plain, RunText(i)) << programs[i];
    }
    EXPECT_TRUE(g_Holds.empty());
    g_VMDebugHooks.attached = [] { return false; };
    EXPECT_EQ(RunText(0), "4950");
    EXPECT_EQ(RunText(6), "6");
    EXPECT_EQ(RunText(programs.size() - 2), "15");
    EXPECT_EQ(RunText(programs.size() - 1), "2.49975e+07");
    EXPECT_EQ(CountLoopsIn(Entry(programs.size() - 1)), 1);
}

// The plain loop's fused runs are fixed when the code is prepared (where each
// operand comes from), not what the operands hold: each run, over every pair
// of operand sources, meets locals and arguments of every kind, missing
// ones, a locals object too small for its slots, and a store over a string,
// and agrees with the debug loop, which takes every instruction alone.
TEST_F(VMDebugTest, FusedRunsAgreeWithTheDebugLoopOnEveryKindOfOperand)
{
    // Operand sources: the left one reads slot 0, the right one slot 1.
    const struct {
        const char* left;
        const char* right;
        const char* type;
    } sources[] = {{"push.v local.0\n", "push.v local.1\n", "v"},
                   {"push.v arg.0\n", "push.v arg.1\n", "v"},
                   {"push.d 2\nconv.d.v\n", "push.d 2\nconv.d.v\n", "v"},
                   {"push.d 2\n", "push.d 2\n", "d"},
                   {"pushloc.v 0\n", "pushloc.v 1\n", "v"},
                   {"pushi.e 2\n", "push.i 2\n", "i"},
                   {"pushi.e 2\nconv.i.v\n", "push.i 2\nconv.i.v\n", "v"}};
    // The runs: a pushed result, a result stored into local 3, a comparison
    // and a branch, a jump to a comparison and a branch, a result passed
    // to a script call, local 3 updated by a product (`+=`, `-=`), and a
    // loop whose step adds 1 to local 3 just before its back edge to a
    // comparison (it leaves when local 3 reaches 20), a run after a call of
    // a script with locals of its own (the caller's are read again), and a
    // loop that counts local 3 from 0 while it lies below the right operand
    // (the comparison reads the local its step has just stored), a loop that
    // counts local 3 down from 20 while it lies above the right operand (a
    // step that subtracts), and one that doubles local 3 from 1 while it
    // lies below the right operand (a step that multiplies), and the first
    // argument passed alone to a script that returns it (the callee leaves
    // nothing but that argument, released on the way back). Forms 13 to 15
    // are counting loops whose body assigns local 2 as the loop's passes run
    // at once: `x += a - b` while local 3 counts up from 0 below 10 (the
    // loop stays on the comparison's way on), `x -= i * b` of the counter
    // before its step (the loop stays on the taken branch), and `x += x * b`
    // while the counter counts down from 10 above 0. Forms 16 on are the
    // branching ones again (2, 3, 7, 9, 10, 13, 14) after a `dup`, whose size
    // the weighing of the stack's growth does not take: their code keeps
    // its room checks, so that either way of each form is run.
    auto body = [](int form, const std::string& a, const std::string& b, const std::string& types, char raw) {
        const std::string value = raw != 0 ? std::string("conv.") + raw + ".v\n" : "";
        const std::string answer = "push.d 0\nconv.d.v\nret.v\nyes:\npush.d 1\nconv.d.v\nret.v\n";
        switch (form) {
        case 0:
            return a + b + "add." + types + "\n" + value + "ret.v\n";
        case 1:
            return a + b + "sub." + types + "\n" + value + "pop.v.v local.3\npush.v local.3\nret.v\n";
        case 2:
            return a + b + "set." + types + " lt\nbt yes\n" + answer;
        case 4:
            return a + b + "sub." + types + "\n" + value + "call.i $script_id 1\nret.v\n";
        case 5:
            return "push.v local.3\n" + a + b + "mul." + types + "\n" + value +
                   "add.v.v\npop.v.v local.3\npush.v local.3\nret.v\n";
        case 6:
            return "pushloc.v 3\n" + a + b + "mul." + types + "\n" + value +
                   "sub.v.v\npop.v.v local.3\npush.v local.3\nret.v\n";
        case 9:
            return "push.d 0\nconv.d.v\npop.v.v local.3\nb test\nbody:\npush.v local.3\npush.d 1\nadd.d.v\n"
                   "pop.v.v local.3\nb test\ntest:\npush.v local.3\n" + b + "set." + types.substr(0, types.find('.')) +
                   ".v lt\nbt body\npush.v local.3\nret.v\n";
        case 8:
            return "push.d 1\nconv.d.v\ncall.i $script_own 1\npopz.v\n" + a + b + "add." + types + "\n" + value +
                   "ret.v\n";
        case 10:
            return "push.d 20\nconv.d.v\npop.v.v local.3\nb test\nbody:\npush.v local.3\npush.d 1\nsub.d.v\n"
                   "pop.v.v local.3\nb test\ntest:\npush.v local.3\n" + b + "set." + types.substr(0, types.find('.')) +
                   ".v gt\nbt body\npush.v local.3\nret.v\n";
        case 11:
            return "push.d 1\nconv.d.v\npop.v.v local.3\nb test\nbody:\npush.v local.3\npush.d 2\nmul.d.v\n"
                   "pop.v.v local.3\nb test\ntest:\npush.v local.3\n" + b + "set." + types.substr(0, types.find('.')) +
                   ".v lt\nbt body\npush.v local.3\nret.v\n";
        case 12:
            return std::string("push.v arg.0\ncall.i $script_id 1\nret.v\n");
        case 7:
            return "b test\nbody:\npush.v local.3\npush.d 20\nset.d.v ge\nbt out\npush.v local.3\npush.d 1\nadd.d.v\n"
                   "pop.v.v local.3\nb test\ntest:\n" + a + b + "set." + types + " ge\nbt body\nout:\npush.v local.3\nret.v\n";
        case 13:
            return "push.d 0\nconv.d.v\npop.v.v local.2\npush.d 0\nconv.d.v\npop.v.v local.3\ntest:\npush.v local.3\n"
                   "push.d 10\nset.d.v lt\nbf end\npush.v local.2\n" + a + b + "sub." + types + "\n" + value +
                   "add.v.v\npop.v.v local.2\npush.v local.3\npush.d 1\nadd.d.v\npop.v.v local.3\nb test\n"
                   "end:\npush.v local.2\nret.v\n";
        case 14:
            return "push.d 0\nconv.d.v\npop.v.v local.2\npush.d 0\nconv.d.v\npop.v.v local.3\nb test\nbody:\n"
                   "push.v local.2\npush.v local.3\n" + b + "mul." + types.substr(0, types.find('.')) + ".v\n" +
                   "sub.v.v\npop.v.v local.2\npush.v local.3\npush.d 1\nadd.d.v\npop.v.v local.3\nb test\n"
                   "test:\npush.v local.3\npush.d 10\nset.d.v lt\nbt body\npush.v local.2\nret.v\n";
        case 15:
            return "push.d 1\nconv.d.v\npop.v.v local.2\npush.d 10\nconv.d.v\npop.v.v local.3\nb test\nbody:\n"
                   "push.v local.2\npush.v local.2\n" + b + "mul." + types.substr(0, types.find('.')) + ".v\n" +
                   "add.v.v\npop.v.v local.2\npush.v local.3\npush.d 1\nsub.d.v\npop.v.v local.3\nb test\n"
                   "test:\npush.v local.3\npush.d 0\nset.d.v gt\nbt body\npush.v local.2\nret.v\n";
        default:
            return "b test\ntest:\n" + a + b + "set." + types + " ge\nbf yes\n" + answer;
        }
    };
    constexpr int kPlainForms = 16;
    constexpr int kRoomForms[] = {2, 3, 7, 9, 10, 13, 14};
    auto program = [&](int form, const std::string& a, const std::string& b, const std::string& types, char raw) {
        if (form < kPlainForms)
            return body(form, a, b, types, raw);
        return "push.d 0\nconv.d.v\ndup.v 0\npopz.v\npopz.v\n" + body(kRoomForms[form - kPlainForms], a, b, types, raw);
    };
    constexpr int kForms = kPlainForms + int(std::size(kRoomForms));
    std::vector<TestEntry> code;
    for (const auto& l : sources)
        for (const auto& r : sources)
            for (int form = 0; form < kForms; ++form) {
                // Two constants of one type make a raw result of that type; mixed raw types are not written.
                if (l.type[0] != 'v' && r.type[0] != 'v' && l.type[0] != r.type[0])
                    continue;
                const char raw = l.type[0] != 'v' && r.type[0] != 'v' ? l.type[0] : 0;
                code.push_back({"f" + std::to_string(code.size()),
                                program(form, l.left, r.right, std::string(r.type) + "." + l.type, raw)});
            }
    const size_t runs = code.size();
    code.push_back({"script_id", "push.v arg.0\nret.v\n", 4, 1});
    code.push_back({"script_own", "push.d 50\nconv.d.v\npop.v.v local.0\npush.d 60\nconv.d.v\npop.v.v local.1\n"
                                  "push.v arg.0\nret.v\n", 2, 1});
    Load(code, {"ab"});
    // The branching forms are run both ways: without room checks, and with them after a `dup`.
    for (int form = 0; form < kForms; ++form)
        EXPECT_EQ(VMBuffer_Prepare(Entry(size_t(form))->byteCode)->roomFree, form < kPlainForms) << code[size_t(form)].text;
    // The counting loops over two locals run their passes at once, either way.
    for (int form : {13, 14, 15, kPlainForms + 5, kPlainForms + 6})
        EXPECT_EQ(CountLoopsIn(Entry(size_t(form))), 1) << code[size_t(form)].text;
    // Slot contents by letter: n a number (each slot its own), m 1, N not a
    // number, e within the epsilon of 2, s a string, i int32, l int64, b a
    // bool, u undefined, - unset. A row's texts give locals 0-3 and the
    // arguments passed (their count); `slots` is the locals object's size.
    const struct {
        const char* locals;
        int slots;
        const char* args;
    } rows[] = {{"nn-n", 4, "nn"}, {"mn-n", 4, "mn"}, {"Nn-n", 4, "nN"}, {"en-n", 4, "ne"}, {"sn-n", 4, "nn"},
                {"ns-n", 4, "nn"}, {"nn-n", 4, "sn"}, {"nn-n", 4, "ns"}, {"in-n", 4, "nl"}, {"nb-n", 4, "in"},
                {"-n-n", 4, "un"}, {"nu-n", 4, "bn"}, {"nn-n", 4, "n"},  {"nn-n", 4, ""},   {"nn-s", 4, "nn"},
                {"nn--", 4, "nn"}, {"nn", 2, "nn"},   {"", 0, "nn"},     {"", 0, ""}};
    // Every string slot shares one text, whose count after the run shows
    // that an overwritten string was let go.
    RValue text;
    auto make = [&](char c, int slot, RValue* v) {
        const double numbers[] = {7, 3, 5, 9};
        switch (c) {
        case 'n': RValue_FromReal(v, numbers[slot]); break;
        case 'm': RValue_FromReal(v, 1); break;
        case 'N': RValue_FromReal(v, NAN); break;
        case 'e': RValue_FromReal(v, 2.000001); break;
        case 's': RValue_CopyInit(v, &text); break;
        case 'i': RValue_Set(v, KIND_INT32, 0); v->i32 = 2; break;
        case 'l': RValue_FromInt64(v, 2); break;
        case 'b': RValue_FromBool(v, true); break;
        case 'u': RValue_Set(v, KIND_UNDEFINED, 0); break;
        default: break;
        }
    };
    auto run = [&](size_t entry, size_t row, bool debug) {
        if (debug)
            g_VMDebugHooks.attached = [] { return true; };
        else
            g_VMDebugHooks.attached = [] { return false; };
        RValue_Set(&text, KIND_UNDEFINED, 0);
        RValue_SetString(&text, "ab");
        TBObjectBase* locals = Struct_CreateLocals(rows[row].slots);
        for (int i = 0; rows[row].locals[i] != 0; ++i)
            make(rows[row].locals[i], i, TBObjectBase_FindSlot(locals, i));
        std::vector<RValue> args;
        for (int i = 0; rows[row].args[i] != 0; ++i) {
            args.emplace_back();
            make(rows[row].args[i], i + 2, &args.back());
        }
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        std::string shown;
        try {
            VM_Run(Entry(entry), g_pGlobalObject, nullptr, &result, locals, int32_t(args.size()), args.data());
            shown = Show(result);
        } catch (const TBOVLException& e) {
            shown = "error: " + MessageOf(e);
        }
        RValue_FreeIfRef(&result);
        for (RValue& a : args)
            RValue_FreeIfRef(&a);
        shown += " (text count " + std::to_string(text.str->count) + ")";
        RValue_FreeIfRef(&text);
        return shown;
    };
    ConsoleCapture quiet;
    for (size_t i = 0; i < runs; ++i)
        for (size_t row = 0; row < std::size(rows); ++row)
            EXPECT_EQ(run(i, row, false), run(i, row, true))
                << code[i].text << "locals \"" << rows[row].locals << "\" args \"" << rows[row].args << "\"";
    // Under a watchdog the loops spend their allowance branch by branch as
    // the debug loop does: each allowance ends them at the same branch, or
    // leaves the same part unspent.
    for (size_t i = 0; i < runs; ++i) {
        const int at = int(i % kForms);
        const int form = at < kPlainForms ? at : kRoomForms[at - kPlainForms];
        if (form != 3 && form != 7 && form != 9 && form != 10 && form != 11 && form < 13)
            continue;
        for (int64_t limit : {0, 1, 2, 3, 5, 8, 13, 40}) {
            std::string spent[2];
            for (int debug = 0; debug < 2; ++debug) {
                g_VMBranchLimit = limit;
                spent[debug] = run(i, 0, debug != 0) + " left " + std::to_string(g_VMBranchLimit);
            }
            g_VMBranchLimit = -1;
            EXPECT_EQ(spent[0], spent[1]) << code[i].text << "allowance " << limit;
        }
    }
    EXPECT_TRUE(g_Holds.empty());
    g_VMDebugHooks.attached = [] { return false; };
    // Numbers take the fused runs: 7 + 3, 7 - 3, 7 < 3, a jump to 7 >= 9, 7 - 3 passed on, 9 + 7 * 3, 9 - 7 * 3,
    // 9 stepped to 20 while 7 >= 3, 7 + 3 after a call, 0 counted up to 3.
    EXPECT_EQ(run(0, 0, false), "10 (text count 1)");
    EXPECT_EQ(run(1, 0, false), "4 (text count 1)");
    EXPECT_EQ(run(2, 0, false), "0 (text count 1)");
    EXPECT_EQ(run(kForms + 3, 0, false), "1 (text count 1)");
    EXPECT_EQ(run(4, 0, false), "4 (text count 1)");
    EXPECT_EQ(run(5, 0, false), "30 (text count 1)");
    EXPECT_EQ(run(6, 0, false), "-12 (text count 1)");
    EXPECT_EQ(run(7, 0, false), "20 (text count 1)");
    EXPECT_EQ(run(8, 0, false), "10 (text count 1)");
    EXPECT_EQ(run(9, 0, false), "3 (text count 1)");
    EXPECT_EQ(run(10, 0, false), "3 (text count 1)");
    EXPECT_EQ(run(11, 0, false), "4 (text count 1)");
    // Ten passes of 7 - 3; of the counter 0 to 9 times 3; of four times.
    EXPECT_EQ(run(13, 0, false), "40 (text count 1)");
    EXPECT_EQ(run(14, 0, false), "-135 (text count 1)");
    EXPECT_EQ(run(15, 0, false), "1.04858e+06 (text count 1)");
    // The same with their room checks kept.
    EXPECT_EQ(run(kPlainForms, 0, false), "0 (text count 1)");
    EXPECT_EQ(run(kPlainForms + 2, 0, false), "20 (text count 1)");
    EXPECT_EQ(run(kPlainForms + 3, 0, false), "3 (text count 1)");
    EXPECT_EQ(run(kPlainForms + 5, 0, false), "40 (text count 1)");
    EXPECT_EQ(run(kPlainForms + 6, 0, false), "-135 (text count 1)");
    // The string passed and returned is let go with its argument's entry.
    EXPECT_EQ(run(12, 6, false), "\"ab\" (text count 1)");
}

// A fused comparison decides lt, le, ge and gt by one side of the epsilon
// and eq and ne by both: over every kind, either branch, a head, a jump to
// it and a loop's step into it, with operands around one another's epsilon,
// infinities, not-a-number, signed zeros, extremes and integers, under
// epsilons of every size (and ones the setter refuses: none, negative, not a
// number), it takes the branch the debug loop takes.
TEST_F(VMDebugTest, FusedComparisonsAgreeWithTheDebugLoopAtTheEpsilonsEdges)
{
    const char* const kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const std::string answer = "push.d 0\nconv.d.v\nret.v\nyes:\npush.d 1\nconv.d.v\nret.v\n";
    std::vector<TestEntry> code;
    std::vector<std::string> what;
    for (const char* kind : kinds)
        for (const char* branch : {"bt", "bf"}) {
            const std::string test = std::string("set.v.v ") + kind + "\n" + branch + " yes\n";
            // Two arguments: at the run's head, and reached by a jump.
            code.push_back({"h" + std::to_string(code.size()), "push.v arg.0\npush.v arg.1\n" + test + answer});
            code.push_back({"j" + std::to_string(code.size()),
                            "b test\ntest:\npush.v arg.0\npush.v arg.1\n" + test + answer});
            // An argument against a double constant and an integer one.
            code.push_back({"d" + std::to_string(code.size()), "push.v arg.0\npush.d 2.00001\nset.d.v " +
                                                                   std::string(kind) + "\n" + branch + " yes\n" + answer});
            code.push_back({"i" + std::to_string(code.size()), "push.v arg.0\npushi.e 2\nset.i.v " +
                                                                   std::string(kind) + "\n" + branch + " yes\n" + answer});
            for (int i = 0; i < 4; ++i)
                what.push_back(std::string(kind) + " " + branch);
        }
    const size_t compares = code.size();
    // Loops whose step moves local 0 by 4e-6 from arg.0 towards arg.1 while
    // the comparison holds: where each stops shows the step's value compared.
    for (const char* kind : {"lt", "le", "gt", "ge"}) {
        const char* step = kind[0] == 'l' ? "add" : "sub";
        code.push_back({std::string("loop_") + kind,
                        "push.v arg.0\npop.v.v local.0\nb test\nbody:\npush.v local.0\npush.d 4e-06\n" +
                            std::string(step) + ".d.v\npop.v.v local.0\nb test\ntest:\npush.v local.0\n"
                            "push.v arg.1\nset.v.v " + kind + "\nbt body\npush.v local.0\nret.v\n", 1});
    }
    const size_t stepLoops = code.size();
    // The same towards constants around 2, each pass adding the counter to
    // local 1 first (passes that run at once): the sum shows every pass.
    for (const char* kind : {"lt", "le", "gt", "ge"})
        for (const char* bound : {"2", "2.000005", "1.99999", "2.000015"}) {
            const char* step = kind[0] == 'l' ? "add" : "sub";
            code.push_back({std::string("count_") + kind + "_" + bound,
                            "push.v arg.0\npop.v.v local.0\npush.d 0\nconv.d.v\npop.v.v local.1\nb test\nbody:\n"
                            "push.v local.1\npush.v local.0\npush.d 1\nmul.d.v\nadd.v.v\npop.v.v local.1\n"
                            "push.v local.0\npush.d 4e-06\n" + std::string(step) + ".d.v\npop.v.v local.0\nb test\n"
                            "test:\npush.v local.0\npush.d " + bound + "\nset.d.v " + kind +
                            "\nbt body\npush.v local.1\nret.v\n", 2});
        }
    Load(code, {"ab"});
    for (size_t i = stepLoops; i < code.size(); ++i)
        EXPECT_EQ(CountLoopsIn(Entry(i)), 1) << code[i].text;
    auto number = [](double d) { return Num(d); };
    std::vector<std::function<RValue()>> values;
    for (double d : {2.0, 2 + 5e-6, 2 - 5e-6, 2 + 1e-5, 2 - 1e-5, 2 + 1.5e-5, 2 - 1.5e-5, 2 + 1e-12, 2 - 1e-12, 2.25,
                     1.25, 0.0, -0.0, 1e308, -1e308, 5e-324, double(INFINITY), -double(INFINITY), double(NAN)})
        values.push_back([=] { return number(d); });
    values.push_back([] { RValue v; RValue_Set(&v, KIND_INT32, 0); v.i32 = 2; return v; });
    values.push_back([] { RValue v; RValue_FromInt64(&v, 2); return v; });
    values.push_back([] { RValue v; RValue_FromBool(&v, true); return v; });
    auto run = [&](size_t entry, bool debug, const std::function<RValue()>& a, const std::function<RValue()>& b) {
        g_VMDebugHooks.attached = debug ? +[] { return true; } : +[] { return false; };
        return RunText(entry, {a(), b()});
    };
    // Right operands: 2, within its epsilon, zero, the infinities, not a number, an int32.
    const size_t rights[] = {0, 1, 11, 16, 17, 18, 19};
    const double saved = g_CompareEpsilon;
    for (double epsilon : {1e-5, 1e-11, 0.5, -1e-5, double(NAN)}) {
        g_CompareEpsilon = epsilon;
        for (size_t i = 0; i < compares; ++i)
            for (size_t a = 0; a < values.size(); ++a)
                for (size_t b : rights) {
                    ASSERT_EQ(run(i, false, values[a], values[b]), run(i, true, values[a], values[b]))
                        << what[i] << " " << code[i].text << "operands " << a << ", " << b << " epsilon " << epsilon;
                    if (code[i].name[0] == 'd' || code[i].name[0] == 'i')
                        break; // the right operand is the constant
                }
        // The loops from around 2 towards the numbers around it (with an
        // epsilon that is not a number le and ge would never end).
        for (size_t i = compares; i < code.size() && epsilon == epsilon; ++i)
            for (double from : {2 - 3e-5, 2 + 3e-5, 2 - 1e-12, 2.0})
                for (size_t b = 0; b < (i < stepLoops ? 9 : 1); ++b)
                    ASSERT_EQ(run(i, false, [=] { return number(from); }, values[b]),
                              run(i, true, [=] { return number(from); }, values[b]))
                        << code[i].text << "from " << from << " to operand " << b << " epsilon " << epsilon;
    }
    g_CompareEpsilon = saved;
    EXPECT_TRUE(g_Holds.empty());
    // Within the epsilon 2 + 5e-6 is not below 2 and is equal to it; 2 - 1.5e-5 is below 2.
    g_VMDebugHooks.attached = [] { return false; };
    EXPECT_EQ(RunText(0, {Num(2 + 5e-6), Num(2)}), "0");  // lt, bt
    EXPECT_EQ(RunText(16, {Num(2 + 5e-6), Num(2)}), "1"); // eq, bt
    EXPECT_EQ(RunText(0, {Num(2 - 1.5e-5), Num(2)}), "1");
}

// A compound assignment of a local by a run (`x op= a op b`) dispatches on
// the run's operator: every pair of run and outer operators, over numbers,
// zero, not-a-number, a string and an int32 in either operand and the local,
// agrees with the debug loop.
TEST_F(VMDebugTest, FusedUpdatesAgreeWithTheDebugLoopForEveryPairOfOperators)
{
    const char* const ops[] = {"add", "sub", "mul", "div"};
    std::vector<TestEntry> code;
    for (const char* inner : ops)
        for (const char* outer : ops)
            code.push_back({std::string(inner) + "_" + outer,
                            "push.v arg.2\npop.v.v local.0\npush.v local.0\npush.v arg.0\npush.v arg.1\n" +
                                std::string(inner) + ".v.v\n" + outer +
                                ".v.v\npop.v.v local.0\npush.v local.0\nret.v\n",
                            1});
    Load(code, {"ab"});
    const std::vector<std::function<RValue()>> values = {
        [] { return Num(7); }, [] { return Num(3); }, [] { return Num(0); }, [] { return Num(NAN); },
        [] { return Str("ab"); }, [] { RValue v; RValue_Set(&v, KIND_INT32, 0); v.i32 = 2; return v; }};
    for (size_t i = 0; i < code.size(); ++i)
        for (size_t a = 0; a < values.size(); ++a)
            for (size_t b = 0; b < values.size(); ++b)
                for (size_t x = 0; x < values.size(); ++x) {
                    // Which of two not-a-number operands an add passes on (its
                    // sign) is the compiler's choice on either path.
                    auto run = [&](bool debug) {
                        g_VMDebugHooks.attached = debug ? +[] { return true; } : +[] { return false; };
                        const std::string text = RunText(i, {values[a](), values[b](), values[x]()});
                        return text == "-nan" ? std::string("nan") : text;
                    };
                    ASSERT_EQ(run(false), run(true))
                        << code[i].name << " operands " << a << ", " << b << ", local " << x;
                }
    EXPECT_TRUE(g_Holds.empty());
    // Numbers take the fused form: 3 - 7 / 3, 3 * (7 - 3).
    g_VMDebugHooks.attached = [] { return false; };
    EXPECT_EQ(RunText(13, {Num(7), Num(3), Num(3)}), "0.666667");
    EXPECT_EQ(RunText(6, {Num(7), Num(3), Num(3)}), "12");
}

// The running instruction's offset as the debugger's frames give it (the
// error reporter reads the same place).
void TestWhere(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const std::vector<VMDebugFrame> frames = VM_DebugFrames();
    RValue_FromReal(&result, frames.empty() ? -1 : frames[0].offset);
}

// After each fused form has run in the plain loop, a built-in finds the run at
// its own call, as in the debug loop, which takes every instruction alone.
TEST_F(VMDebugTest, BuiltInsFindTheRunAtTheirCallAfterEveryFusedForm)
{
    BuiltinFunction_Register("test_where", TestWhere, -1);
    const std::string where = "call.i $test_where 0\nret.v\n";
    const std::vector<TestEntry> code = {
        {"script_same", "push.v arg.0\nret.v\n", 0, 1},
        {"script_twice", "push.v arg.0\npush.v arg.0\nadd.v.v\nret.v\n", 0, 1},
        {"arithmetic into a local", "push.v arg.0\npushi.e 1\nadd.i.v\npop.v.v local.0\n" + where},
        {"arithmetic pushed", "push.v arg.0\npushi.e 1\nadd.i.v\npopz.v\n" + where},
        {"comparison and branch", "push.v arg.0\npushi.e 2\nset.i.v lt\nbf next\nnext:\n" + where},
        {"update, step and back edge",
         "pushi.e 0\npop.v.i local.0\npushi.e 0\npop.v.i local.1\ntop:\npushloc.v 1\npushi.e 3\nset.i.v lt\nbf end\n"
         "pushloc.v 0\npushloc.v 1\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.0\n"
         "pushloc.v 1\npushi.e 1\nadd.i.v\npop.v.v local.1\nb top\nend:\n" + where},
        {"returned argument", "push.v arg.0\ncall.i $script_same 1\npopz.v\n" + where},
        {"returned operator value", "push.v arg.0\ncall.i $script_twice 1\npopz.v\n" + where},
    };
    Load(code);
    for (size_t i = 2; i < code.size(); ++i) {
        g_VMDebugHooks.attached = [] { return false; };
        const std::string plain = RunText(i, {Num(1)});
        g_VMDebugHooks.attached = [] { return true; };
        EXPECT_EQ(plain, RunText(i, {Num(1)})) << code[i].name;
        EXPECT_NE(plain, "-1") << code[i].name;
    }
    EXPECT_TRUE(g_Holds.empty());
}

// A function's return of an argument, or of an operator's value, skips the
// push when the value is a number; with anything else, an argument past the
// ones passed, or at the top of a run (no caller), it agrees with the debug
// loop, which takes every instruction alone.
TEST_F(VMDebugTest, FusedReturnsAgreeWithTheDebugLoop)
{
    // Scripts: the second argument; (a + b) - a; (a + b) * 3 with a raw right
    // operand; a + b; (a + b) / 4 with a raw right operand (each operator returned).
    const std::vector<TestEntry> scripts = {
        {"script_second", "push.v arg.1\nret.v\n"},
        {"script_back", "push.v arg.0\npush.v arg.1\nadd.v.v\npush.v arg.0\nsub.v.v\nret.v\n"},
        {"script_triple", "push.v arg.0\npush.v arg.1\nadd.v.v\npush.d 3\nmul.d.v\nret.v\n"},
        // The second argument returned over an entry the callee leaves (its first argument's copy).
        {"script_leaves", "push.v arg.0\npush.v arg.1\nret.v\n"},
        {"script_sum", "push.v arg.0\npush.v arg.1\nadd.v.v\nret.v\n"},
        {"script_quarter", "push.v arg.0\npush.v arg.1\nadd.v.v\npush.d 4\ndiv.d.v\nret.v\n"},
        // Functions of one argument (called with one, the short way's case):
        // the argument as the left operand, as the right, under two calls'
        // values (the argument's place takes the value), and a
        // raw left operand under an operator of two values (the stack check's).
        {"script_left_arg", "push.v arg.0\npush.d 2\nconv.d.v\nsub.v.v\nret.v\n"},
        {"script_right_arg", "push.d 2\nconv.d.v\npush.v arg.0\nsub.v.v\nret.v\n"},
        {"script_over_arg", "call.i $script_seven 0\ncall.i $script_seven 0\nmul.v.v\nret.v\n"},
        {"script_raw_left", "push.d 2\npush.v arg.0\nadd.v.v\nret.v\n"},
    };
    const struct {
        const char* name;
        const char* push;
    } kinds[] = {{"7", "push.d 7\nconv.d.v\n"}, {"9", "push.d 9\nconv.d.v\n"},
                 {"string", "push.s 0\nconv.s.v\n"}, {"int32", "pushi 2\nconv.i.v\n"},
                 {"int32 kind", "push.v arg.0\n"}, {"none", ""}};
    std::vector<TestEntry> code = scripts;
    std::vector<std::string> what;
    for (size_t s = 0; s < scripts.size(); ++s)
        for (const auto& a : kinds)
            for (const auto& b : kinds) {
                if (a.push[0] == 0)
                    continue; // the first argument is always passed
                const int count = b.push[0] == 0 ? 1 : 2;
                what.push_back(scripts[s].name + "(" + a.name + ", " + b.name + ")");
                // The caller's own entry under the call: its value goes on top of it.
                code.push_back({"c" + std::to_string(code.size()),
                                std::string("push.d 1\nconv.d.v\n") + b.push + a.push + "call.i $" +
                                    scripts[s].name + " " + std::to_string(count) + "\nadd.v.v\nret.v\n"});
            }
    // A function called with no arguments whose operator's value (of two
    // calls' values) is returned over an integer entry of its own: that entry
    // is no value's place. (The number dropped first leaves a number's kind
    // in the entry's slot.)
    const size_t leftover = code.size();
    code.push_back({"script_seven", "push.d 7\nconv.d.v\nret.v\n"});
    code.push_back({"script_leftover", "push.d 3\nconv.d.v\npopz.v\npushi.e 5\ncall.i $script_seven 0\n"
                                       "call.i $script_seven 0\nadd.v.v\nret.v\n"});
    code.push_back({"call_leftover", "call.i $script_leftover 0\nret.v\n"});
    code.push_back({"pass_on", "push.v arg.1\npush.v arg.0\ncall.i $script_leaves 2\nret.v\n"});
    code.push_back({"over_string", "push.v arg.0\ncall.i $script_over_arg 1\nret.v\n"});
    Load(code, {"ab"});
    auto run = [&](size_t entry, bool debug, std::vector<RValue> args) {
        g_VMDebugHooks.attached = debug ? +[] { return true; } : +[] { return false; };
        return RunText(entry, std::move(args));
    };
    // The entries left over the returned number are let go: a string passed
    // on as the first argument is held by no one after the run, nor one
    // passed alone to a function whose value takes the argument's place.
    for (bool debug : {false, true})
        for (size_t entry : {code.size() - 2, code.size() - 1}) {
            RValue text = Str("ab");
            RValue copy;
            RValue_CopyInit(&copy, &text);
            EXPECT_EQ(run(entry, debug, {copy, Num(7)}), entry == code.size() - 2 ? "7" : "49");
            EXPECT_EQ(text.str->count, 1) << code[entry].name << (debug ? ", debug loop" : ", plain loop");
            RValue_FreeIfRef(&text);
        }
    // The callers pass their own first argument on as the "int32 kind": an
    // int32 value that is neither a number nor a reference.
    auto int32 = [] {
        RValue v;
        RValue_Set(&v, KIND_INT32, 0);
        v.i32 = 2;
        return v;
    };
    for (size_t i = scripts.size(); i < leftover; ++i)
        EXPECT_EQ(run(i, false, {int32()}), run(i, true, {int32()})) << what[i - scripts.size()];
    EXPECT_EQ(run(leftover + 2, false, {}), "14");
    EXPECT_EQ(run(leftover + 2, true, {}), "14");
    // At the top of a run, numbers and a string.
    for (size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(run(i, false, {Num(7), Num(9)}), run(i, true, {Num(7), Num(9)})) << scripts[i].name;
        EXPECT_EQ(run(i, false, {Num(7), Str("ab")}), run(i, true, {Num(7), Str("ab")})) << scripts[i].name;
    }
    EXPECT_TRUE(g_Holds.empty());
    // Numbers take the fused returns: 9 + 1, (7 + 9) - 7 + 1, (7 + 9) * 3 + 1,
    // 7 + 9 + 1, (7 + 9) / 4 + 1.
    g_VMDebugHooks.attached = [] { return false; };
    const size_t perScript = what.size() / scripts.size();
    EXPECT_EQ(RunText(scripts.size() + 1), "10");
    EXPECT_EQ(RunText(scripts.size() + perScript + 1), "10");
    EXPECT_EQ(RunText(scripts.size() + 2 * perScript + 1), "49");
    EXPECT_EQ(RunText(scripts.size() + 4 * perScript + 1), "17");
    EXPECT_EQ(RunText(scripts.size() + 5 * perScript + 1), "5");
}

// A profiled call's sample closes at its return, whichever way the return
// takes: the fused returns of an argument and of an operator's value, a
// recursion, a callee with locals of its own; and calls that ran before the
// profiler was switched on open theirs. The profiler's call tree of the
// plain loop is the debug loop's, which takes every instruction alone.
TEST_F(VMDebugTest, ProfiledCallsCloseTheirSamplesOnEveryReturn)
{
    const std::vector<TestEntry> code = {
        {"script_same", "push.v arg.0\nret.v\n", 0, 1},
        {"script_twice", "push.v arg.0\npush.v arg.0\nadd.v.v\nret.v\n", 0, 1},
        // down(n): n < 1 ? n : down(n - 1) + n
        {"script_down", "push.v arg.0\npushi.e 1\nset.i.v lt\nbf more\npush.v arg.0\nret.v\nmore:\n"
                        "push.v arg.0\npushi.e 1\nsub.i.v\ncall.i $script_down 1\npush.v arg.0\nadd.v.v\nret.v\n",
         0, 1},
        {"script_local", "push.v arg.0\npop.v.v local.0\npush.v local.0\nret.v\n", 1, 1},
        {"main", "pushi.e 1\nconv.i.v\ncall.i $script_same 1\npopz.v\npushi.e 2\nconv.i.v\ncall.i $script_twice 1\n"
                 "popz.v\npushi.e 3\nconv.i.v\ncall.i $script_down 1\npopz.v\npushi.e 4\nconv.i.v\n"
                 "call.i $script_local 1\nret.v\n"},
    };
    Load(code);
    // Each node of the frame's tree: its entry, calls, first child and next sibling.
    auto tree = [&](bool debug) {
        g_VMDebugHooks.attached = debug ? +[] { return true; } : +[] { return false; };
        Profiler_Init(nullptr, 0, false);
        Profiler_SetEnabled(true);
        Profiler_StartFrame();
        const std::string result = RunText(4);
        Profiler_EndFrame();
        CReplyWriter out;
        Profiler_WriteFrameData(out);
        Profiler_SetEnabled(false);
        Profiler_Free();
        const std::vector<uint8_t>& b = out.Bytes();
        auto word = [&](size_t at) {
            int32_t v = 0;
            if (at + 4 <= b.size())
                std::memcpy(&v, b.data() + at, 4);
            return v;
        };
        std::string text = result + ":";
        const int32_t nodes = word(16);
        for (int32_t i = 0; i < nodes && i < 64; ++i) {
            const size_t at = 20 + size_t(i) * 20;
            text += " " + std::to_string(word(at) % 100000) + "x" + std::to_string(word(at + 4)) + "(" +
                    std::to_string(word(at + 12)) + "," + std::to_string(word(at + 16)) + ")";
        }
        return text;
    };
    // The call sites first remember their way without the profiler.
    g_VMDebugHooks.attached = [] { return false; };
    ASSERT_EQ(RunText(4), "4");
    const std::string plain = tree(false);
    EXPECT_EQ(plain, tree(true));
    // The frame's root, then each script once under it, down's recursion a chain.
    EXPECT_EQ(plain, "4: 0x0(1,-1) 0x1(-1,2) 1x1(-1,3) 2x1(4,7) 2x1(5,-1) 2x1(6,-1) 2x1(-1,-1) 3x1(-1,-1)");
    EXPECT_TRUE(g_Holds.empty());
}

} // namespace
