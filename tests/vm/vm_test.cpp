// The byte-code interpreter on assembled programs: operators and
// conversions, pushes and pops, calls and returns, with-blocks, try records
// across runs, stack growth, what the preparation refuses and what a run
// stops with.
#include "vm/vm_support.h"

#include "code/builtin_variables.h"
#include "code/debugger.h"
#include "code/script_table.h"
#include "code/vm_format.h"
#include "value/callstack.h"
#include "value/operators.h"
#include "room/game_variables.h"

#include <cmath>

namespace {

std::string Repeat(const std::string& line, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

// Pushes of values of each kind (the arguments of calls are values).
std::string Int32(int n)
{
    return "push.i " + std::to_string(n) + "\nconv.i.v\ncall.i $test_int32 1\n";
}
std::string Int64(int n)
{
    return "push.i " + std::to_string(n) + "\nconv.i.v\ncall.i $test_int64 1\n";
}
std::string Number(double d)
{
    return "push.d " + std::to_string(d) + "\nconv.d.v\n";
}
// String i of the table as a value.
std::string String(int i)
{
    return "push.s " + std::to_string(i) + "\nconv.s.v\n";
}
const std::vector<std::string> kStrings = {"a", "b", "2.5", "x", "TRUE", "0.7", "0.2", "maybe", "", "ab"};

struct Case {
    const char* what;
    std::string code;
    std::string expected; // as VMTest::Show gives it, or "error: " and the message
};

void RunCases(VMTest& t, const std::vector<Case>& cases)
{
    std::vector<TestEntry> code;
    for (const Case& c : cases)
        code.push_back({c.what, c.code + "ret.v\n"});
    t.Load(code, kStrings);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(t.RunText(i), cases[i].expected) << cases[i].what << "\n" << cases[i].code;
}

TEST_F(VMTest, OperatorsFollowTheirTypedRules)
{
    RunCases(*this, {
        {"int32 + int32", Int32(2) + Int32(3) + "add.v.v\n", "i5"},
        {"number + int64", Number(2) + Int64(3) + "add.v.v\n", "5"}, // a double pair: the table's rule
        {"typed doubles", "push.d 1.5\npush.d 2.25\nadd.d.d\nconv.d.v\n", "3.75"},
        {"typed ints wrap", "push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.v\n", "-2.14748e+09"},
        {"string + string", String(0) + String(1) + "add.v.v\n", "\"ab\""},
        {"number + numeric text", Number(1) + String(2) + "add.v.v\n", "3"},
        {"number + other text", Number(1) + String(3) + "add.v.v\n",
         "error: unable to convert string \"x\" to float"},
        {"text + number", String(0) + Number(1) + "add.v.v\n", "error: DoAdd :: Execution Error"},
        {"3 * text", Number(3) + String(9) + "mul.v.v\n", "\"ababab\""},
        {"0 * text", Number(0) + String(9) + "mul.v.v\n", "\"\""},
        {"rem 7.9 2", Number(7.9) + Number(2) + "rem.v.v\n", "3"},
        {"rem 7 0.5", Number(7) + Number(0.5) + "rem.v.v\n", "error: DoRem :: Divide by zero"},
        {"mod 7.5 2", Number(7.5) + Number(2) + "mod.v.v\n", "1.5"},
        {"mod 7 0", Number(7) + Number(0) + "mod.v.v\n", "error: DoMod :: Divide by zero"},
        {"int div 0", "push.i 7\npush.i 0\ndiv.i.i\nconv.i.v\n", "error: DoDiv :: Divide by zero"},
        {"int min div -1", "push.i -2147483648\npush.i -1\ndiv.i.i\nconv.i.v\n", "-2.14748e+09"},
        {"bools and", "push.b 1\npush.b 0\nand.b.b\nconv.b.v\n", "false"},
        {"numbers and", Number(6) + Number(3) + "and.v.v\n", "2"},
        {"shr -8 1", "push.i -8\npush.i 1\nshr.i.i\nconv.i.v\n", "-4"},
        {"shr unsigned", "push.i -8\npush.i 1\nshr.i.i 0 u\nconv.i.v\n", "2.14748e+09"},
        {"shl wraps", "push.i 1\npush.i 33\nshl.i.i\nconv.i.v\n", "2"},
        {"neg int64", Int64(5) + "neg.v\n", "l-5"},
        {"not bool", "push.b 0\nnot.b\nconv.b.v\n", "true"},
        {"undefined value", "pushv.v -14\n", "unset"},
        {"array operand", "call.i $@@NewOVLArray@@ 0\n" + Number(1) + "sub.v.v\n", "error: DoSub :2: illegal array use"},
        {"dynamic add", Number(1) + String(0) + "add.v.v 1\n", "\"1a\""},
        {"dynamic and", Number(6) + Number(3) + "and.v.v 1\n", "2"},
    });
}

TEST_F(VMTest, ShiftsRejectOnlyWhatTheyCannotTake)
{
    // The unsigned 32-bit shift of -8: the exact value.
    Load({{"e", "push.i -8\npush.i 1\nshr.i.i 0 u\nconv.i.l\npush.l 0\nadd.l.l\npop.v.l global.$x\npush.v global.$x\nret.v\n"}});
    EXPECT_EQ(RunText(0), "l2147483644");
}

TEST_F(VMTest, ComparisonsAndConversions)
{
    RunCases(*this, {
        {"0.1+0.2 == 0.3", "push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nconv.b.v\n", "true"},
        {"nan == nan", "push.d nan\npush.d nan\nset.d.d eq\nconv.b.v\n", "false"},
        {"nan > nan", "push.d nan\npush.d nan\nset.d.d gt\nconv.b.v\n", "true"},
        {"nan < 1", "push.d nan\npush.d 1\nset.d.d lt\nconv.b.v\n", "false"},
        {"undefined == undefined", "call.i $@@Null@@ 0\npopz.v\npushv.v -15\npushv.v -15\nset.v.v eq\nconv.b.v\n",
         "true"},
        {"undefined == 0", "pushv.v -15\n" + Number(0) + "set.v.v eq\nconv.b.v\n", "false"},
        {"undefined != 0", "pushv.v -15\n" + Number(0) + "set.v.v ne\nconv.b.v\n", "true"},
        {"strings by bytes", String(0) + String(1) + "set.v.v lt\nconv.b.v\n", "true"},
        {"text against number", String(2) + Number(2.5) + "set.v.v eq\nconv.b.v\n", "true"},
        {"word against number", String(3) + Number(1) + "set.v.v ne\nconv.b.v\n", "true"},
        {"ints exactly", "push.i 3\npush.i 4\nset.i.i le\nconv.b.v\n", "true"},
        {"strict equal", Number(1) + Int32(1) + "set.v.v 14\nconv.b.v\n", "true"},
        {"strict unequal", Number(1) + String(0) + "set.v.v 15\nconv.b.v\n", "true"},
        {"loose equal", Number(1) + String(2) + "set.v.v 12\nconv.b.v\n", "false"},
        {"text TRUE to bool", String(4) + "conv.v.b\nconv.b.v\n", "true"},
        {"text 0.7 to bool", String(5) + "conv.v.b\nconv.b.v\n", "true"},
        {"text 0.2 to bool", "push.s 6\nconv.s.b\nconv.b.v\n", "false"},
        {"word to bool", String(7) + "conv.v.b\nconv.b.v\n", "error: unable to convert string \"maybe\" to bool"},
        {"int -5 to text", "push.i -5\nconv.i.s\nconv.s.v\n", "\"-5\""},
        {"half to text", "push.d 0.5\nconv.d.s\nconv.s.v\n", "\"0.5\""},
        {"int64 to double", Int64(7) + "conv.v.d\nconv.d.v\n", "7"},
        {"undefined to int", "pushv.v -15\nconv.v.i\nconv.i.v\n", "error: DoConv :1: illegal undefined/null use"},
        {"dynamic to bool", String(8) + "conv.v.b 1\nconv.b.v\n", "false"},
    });
}

// Typed number comparisons take differences within the epsilon (1e-5) as
// equal: each kind on 1 against a right side that puts the difference
// below, within and above it.
const char* const kEpsilonRights[] = {"1.00003", "1.000004", "0.99997"};
const struct {
    const char* kind;
    const char* holds; // per right side
} kEpsilonKinds[] = {{"lt", "100"}, {"le", "110"}, {"eq", "010"}, {"ne", "101"}, {"ge", "011"}, {"gt", "001"}};

TEST_F(VMTest, NumberComparisonsHoldWithinTheEpsilon)
{
    std::vector<TestEntry> code;
    for (const auto& k : kEpsilonKinds)
        for (const char* right : kEpsilonRights)
            code.push_back({k.kind, std::string("push.d 1\npush.d ") + right + "\nset.d.d " + k.kind +
                                        "\nconv.b.v\nret.v\n"});
    Load(code);
    for (size_t i = 0; i < code.size(); ++i)
        EXPECT_EQ(RunText(i), kEpsilonKinds[i / 3].holds[i % 3] == '1' ? "true" : "false") << code[i].text;
}

// A comparison followed by bt or bf branches as the comparison holds, with
// its left side a constant, a local or an argument and its right side a
// constant or an argument (a loop's back edge to it too).
TEST_F(VMTest, BranchesOnComparisonsHoldWithinTheEpsilon)
{
    const char* const lefts[] = {"push.d 1\n", "push.v local.0\n", "push.v arg.0\n"};
    const char* const leftTypes[] = {"d", "v", "v"};
    std::vector<TestEntry> code;
    std::vector<bool> taken;
    std::vector<double> rightArgs;
    for (size_t l = 0; l < std::size(lefts); ++l)
        for (bool rightArg : {false, true})
            for (const char* branch : {"bt", "bf"})
                for (const char* jump : {"", "b test\n"})
                    for (const auto& k : kEpsilonKinds)
                        for (size_t r = 0; r < std::size(kEpsilonRights); ++r) {
                            const std::string right = rightArg ? "push.v arg.1\nset.v." : std::string("push.d ") +
                                                                                          kEpsilonRights[r] + "\nset.d.";
                            code.push_back({k.kind, Number(1) + "pop.v.v local.0\n" + jump + "test:\n" + lefts[l] +
                                                        right + leftTypes[l] + " " + k.kind + "\n" + branch +
                                                        " yes\n" + Number(0) + "ret.v\nyes:\n" + Number(1) + "ret.v\n"});
                            taken.push_back((k.holds[r] == '1') == (branch[1] == 't'));
                            rightArgs.push_back(std::stod(kEpsilonRights[r]));
                        }
    Load(code);
    for (size_t i = 0; i < code.size(); ++i)
        EXPECT_EQ(RunText(i, {Num(1), Num(rightArgs[i])}), taken[i] ? "1" : "0") << code[i].text;
}

// Number values meet the same answers here as in the game's own operators.
TEST_F(VMTest, NumberOperatorsAgreeWithTheValueRoutines)
{
    const double values[] = {0, 1, -2.5, 1e300, 3, -0.0, 7.25};
    struct Op {
        const char* mnemonic;
        RValue* (*routine)(RValue*, const RValue*, const RValue*);
    } ops[] = {{"add", RValue_Add}, {"sub", RValue_Sub}, {"mul", RValue_Mul}, {"div", RValue_Div}};
    std::vector<TestEntry> code;
    std::vector<double> expected;
    for (const Op& op : ops)
        for (double a : values)
            for (double b : values) {
                if (std::string(op.mnemonic) == "div" && b == 0)
                    continue; // the value routine reports it
                code.push_back({op.mnemonic, Number(a) + Number(b) + op.mnemonic + ".v.v\nret.v\n"});
                RValue l = Num(a), r = Num(b), out;
                RValue_Set(&out, KIND_UNDEFINED, 0);
                op.routine(&out, &l, &r);
                expected.push_back(RValue_GetReal(&out));
            }
    Load(code);
    for (size_t i = 0; i < code.size(); ++i) {
        RValue v = Run(i);
        EXPECT_EQ(RValue_Kind(&v), uint32_t(KIND_NUMBER)) << code[i].text;
        EXPECT_EQ(v.real, expected[i]) << code[i].text;
    }
}

TEST_F(VMTest, PushesAndPopsOfEveryScope)
{
    RunCases(*this, {
        {"self member", Number(5) + "pop.v.v self.$hp\npush.v self.$hp\n", "5"},
        {"typed store", "push.i 9\npop.v.i self.$hp\npush.v self.$hp\n", "9"},
        {"int64 store", "push.l 9\npop.v.l self.$hp\npush.v self.$hp\n", "l9"},
        {"value first", Number(3) + "pop.v.v global.$g\npush.d 4\npop.i.d global.$g\npush.v global.$g\n", "4"},
        {"global", Number(6) + "pop.v.v global.$g\npush.v global.$g\n", "6"},
        {"scope from the stack", Number(7) + "pushi -5\npop.v.v stack.$g\npushi -5\npush.v stack.$g\n", "7"},
        {"array element", Number(8) + "push.i 2\npop.v.v self.$arr[]\npush.i 2\npush.v self.$arr[]\n", "8"},
        {"unset member", "push.v self.$never\n", "error: Variable self.never(100003, -2147483648) not set before reading it."},
        {"local", Number(2) + "pop.v.v local.1\npush.v local.1\n", "2"},
        {"local unset", "pushloc 3\n", "error: local variable <unknown variable>(3) not set before reading it."},
        {"local outside", "push.v local.40\n", "error: local variable <unknown variable>(40) is outside the 4 locals of local outside"},
        {"struct member", "call.i $@@NewObject@@ 0\npop.v.v local.0\n" + Number(4) +
                              "push.v local.0\npushi -9\npop.v.v stack.$hp\npush.v local.0\npushi -9\npush.v stack.$hp\n",
         "4"},
        {"keyed member", "call.i $@@NewObject@@ 0\npop.v.v local.0\n" + Number(3) + String(1) +
                             "push.v local.0\npopv.v.v -10\n" + String(1) + "push.v local.0\npushv.v -10\n",
         "3"},
        {"dup of two ints", "push.i 1\npush.i 2\ndup.i 1\nsub.i.i\nsub.i.i\nsub.i.i\nconv.i.v\n", "-2"},
        {"dup swap", String(0) + String(1) + "dup.v 0x8801\nadd.v.v\n", "\"ba\""},
        {"built-in out of range", "pushbltn 99999\n", "error: DoPushBuiltin :: variable index is out of range 99999 max is 0"},
        {"argument beyond", "push.v arg.3\n", "undefined"},
        {"isnullish", "pushv.v -15\nisnullish\nconv.b.v\npop.v.v local.0\npopz.v\npush.v local.0\n", "true"},
        {"chkindex", "push.i -1\nchkindex\n", "error: Array index must be positive"},
        {"pushaf", "push.d 5\nconv.d.v\ncall.i $@@NewOVLArray@@ 1\npush.i 0\npushaf\n", "5"},
        {"unhandled break", "break -11\n", "error: Unhandled break instruction fffffff5"},
    });
}

TEST_F(VMTest, CallsAndReturns)
{
    // A try record whose catch code is at the label "catch".
    const std::string kHook = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i $@@try_hook@@ 2\npopz.v\n";
    // Entries: 0 the caller under test, then the scripts it calls.
    const std::vector<TestEntry> scripts = {
        {"script_second", "push.v arg.1\nret.v\n", 4, 2},
        {"script_sum", "push.v arg.0\npush.v arg.1\nadd.v.v\npush.v arg.2\nadd.v.v\nret.v\n", 4, 1},
        {"script_falls_off", "push.d 1\npopz.d\n", 4, 0},
        {"script_exits", "push.d 1\npopz.d\nexit.e\n", 4, 0},
        {"script_fib",
         "push.v arg.0\npush.d 2\nconv.d.v\nset.v.v lt\nbf more\npush.v arg.0\nret.v\n"
         "more:\npush.v arg.0\n" + Number(1) + "sub.v.v\ncall.i $script_fib 1\n"
         "push.v arg.0\n" + Number(2) + "sub.v.v\ncall.i $script_fib 1\nadd.v.v\nret.v\n",
         4, 1},
        {"script_down",
         "push.v arg.0\n" + Number(0) + "set.v.v le\nbf more\n" + Number(0) + "ret.v\n"
         "more:\npush.v arg.0\n" + Number(1) + "sub.v.v\ncall.i $script_down 1\npush.v arg.0\nadd.v.v\nret.v\n",
         4, 1},
        {"script_in_with", "pushi -1\npushenv done\ntop:\n" + Number(7) + "ret.v\ndone:\npopenv top\n" + Number(0) +
                               "ret.v\n", 4, 0},
        {"script_in_try", kHook + Number(7) + "ret.v\ncatch:\nret.v\n", 4, 0},
        {"script_sets_second", Number(5) + "pop.v.v arg.1\n" + Number(2) + "ret.v\n", 4, 2},
        {"script_keeps_second", Number(5) + "pop.v.v arg.1\npush.v arg.1\nret.v\n", 4, 2},
        {"script_keeps_second_undeclared", Number(5) + "pop.v.v arg.1\npush.v arg.1\nret.v\n", 4, 1},
        // The block grows under a called function, at a loop's branch and in
        // a dup; its arguments are read after each move.
        {"script_piles_up",
         Number(0) + "pop.v.v local.0\ntop:\npush.i 7\npush.v local.0\n" + Number(1) +
             "add.v.v\npop.v.v local.0\npush.v local.0\npush.v arg.0\nset.v.v lt\nbt top\npush.v arg.0\nret.v\n",
         4, 1},
        {"script_dups_up", Repeat("push.v arg.0\n", 9000) + "dup.v 8999\npush.v arg.0\nret.v\n", 4, 1},
    };
    const std::vector<Case> cases = {
        {"fewer than declared", Number(1) + "call.i $script_second 1\n", "undefined"},
        {"a missing argument written", Number(1) + "call.i $script_sets_second 1\n", "2"},
        // It reads back what it wrote; past the declared count there is no slot to write.
        {"a missing argument written and read", Number(1) + "call.i $script_keeps_second 1\n", "5"},
        {"an argument past the declared count written", Number(1) + "call.i $script_keeps_second_undeclared 1\n",
         "error: Unable to find any instance for argument scope '1 / 0'"},
        {"more than declared", Number(3) + Number(2) + Number(1) + "call.i $script_sum 3\n", "6"},
        {"off the end", "call.i $script_falls_off 0\n", "0"},
        {"exit", "call.i $script_exits 0\n", "undefined"},
        {"by id", Number(20) + Number(10) + Number(100000) + "call.i 499999 3\n", "20"},
        {"by id in range", Number(20) + Number(10) + Number(0) + "call.i 499999 3\n", "error: call to non-existent script\n"},
        {"value call of a script number", Number(5) + "pushi -1\nconv.i.v\n" + Number(100000 + 4) + "call.v 1\n", "5"},
        {"recursion", Number(15) + "call.i $script_fib 1\n", "610"},
        {"deep recursion grows the stack", Number(5000) + "call.i $script_down 1\n", "1.25025e+07"},
        {"the stack grows at a callee's branch", Number(9000) + "call.i $script_piles_up 1\n", "9000"},
        {"the stack grows at a callee's dup", Number(3) + "call.i $script_dups_up 1\n", "3"},
        {"built-in with arguments", Number(1) + Number(2) + Number(3) + "call.i $test_sum 3\n", "6"},
        {"uncallable value", Number(1) + "pushi -1\nconv.i.v\n" + String(0) + "call.v 1\n", "error: Invalid callv target #2"},
        {"missing arguments", Number(1) + "call.i $test_sum 2\n", "error: stack underflow in missing arguments"},
        // The callee's open with-block ends with it: the caller's own one still closes.
        {"return inside a with-block",
         "pushi -1\npushenv done\ntop:\ncall.i $script_in_with 0\npop.v.v local.0\ndone:\npopenv top\npush.v local.0\n", "7"},
        // So does its open try record: the value thrown after it reaches the caller's own.
        {"return inside a try block",
         kHook + "call.i $script_in_try 0\npopz.v\n" + Number(3) + "call.i $@@throw@@ 1\npopz.v\n" + Number(-1) +
             "ret.v\ncatch:\n", "3"},
    };
    std::vector<TestEntry> code;
    for (const Case& c : cases)
        code.push_back({c.what, c.code + "ret.v\n"});
    code.insert(code.end(), scripts.begin(), scripts.end());
    Load(code, kStrings);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(RunText(i), cases[i].expected) << cases[i].what;
}

// A script call keeps its callee between runs only while the script table
// stays as it was: emptied, the table no longer has the script (whose entry
// went with it), and the call says so.
TEST_F(VMTest, ScriptCallsFollowTheScriptTable)
{
    Load({{"caller", "call.i $script_one 0\nret.v\n"}, {"script_one", Number(1) + "ret.v\n", 4, 0}});
    EXPECT_EQ(RunText(0), "1");
    EXPECT_EQ(RunText(0), "1");
    Script_Init();
    EXPECT_EQ(RunText(0), "error: call to non-existent script\n");
}

TEST_F(VMTest, ScriptByIdDropsTheIdArgument)
{
    Load({{"caller", Number(20) + Number(10) + Number(100000) + "call.i 499999 3\nret.v\n"},
          {"script_pair", "push.v arg.0\npush.v arg.1\nsub.v.v\nret.v\n", 4, 2}});
    EXPECT_EQ(RunText(0), "-10");
}

// A built-in called with fewer arguments than its routine reads is refused
// before it runs: by a direct call when the code is prepared, by a value call
// (of its number or of a method for it) when it runs. Routines that check a smaller count themselves still get it.
TEST_F(VMTest, BuiltinCallsPassWhatTheRoutineReads)
{
    // Real names whose routines take fewer (layer_create) or read more
    // (angle_difference) than registered; a test routine stands in for each.
    BuiltinFunction_Register("layer_create", TestArgc, 2);
    BuiltinFunction_Register("angle_difference", TestArgc, 1);
    const auto byValue = [](const char* name, int argc) {
        int id = -1;
        FunctionId_FindByName(name, &id);
        std::string code;
        for (int i = 0; i < argc; ++i)
            code += Number(i);
        return code + "pushi -1\nconv.i.v\n" + Number(id) + "call.v " + std::to_string(argc) + "\n";
    };
    // "refused: " and the reason: the preparation refuses the entry.
    const std::vector<Case> cases = {
        {"fixed count given it", Number(-7) + "call.i $test_int32 1\n", "i-7"},
        {"fixed count given none", "call.i $test_int32 0\n", "refused: test_int32() - wrong number of arguments"},
        {"fixed count given none by value", byValue("test_int32", 0), "error: test_int32() - wrong number of arguments"},
        {"fixed count given it by value", byValue("test_int32", 1), "i0"},
        {"any count given none", "call.i $test_sum 0\n", "0"},
        {"any count given none by value", byValue("test_sum", 0), "0"},
        {"checks its own smaller count", Number(1) + "call.i $layer_create 1\n", "1"},
        {"checks its own smaller count by value", byValue("layer_create", 0), "0"},
        {"reads past its count", Number(1) + "call.i $angle_difference 1\n",
         "refused: angle_difference() - wrong number of arguments"},
        {"reads past its count by value", byValue("angle_difference", 1),
         "error: angle_difference() - wrong number of arguments"},
        {"given what it reads", Number(1) + Number(2) + "call.i $angle_difference 2\n", "2"},
        // An unset global named like a built-in reads as a method for it.
        {"method of a fixed count given none", "pushi -1\nconv.i.v\npush.v global.$test_int32\ncall.v 0\n",
         "error: test_int32() - wrong number of arguments"},
        {"method of a fixed count given it", Number(4) + "pushi -1\nconv.i.v\npush.v global.$test_int32\ncall.v 1\n",
         "i4"},
        // Its routine is also test_argc's, which takes any count: a method cannot tell which.
        {"method of a routine another name takes with any count",
         "pushi -1\nconv.i.v\npush.v global.$angle_difference\ncall.v 0\n", "0"},
    };
    std::vector<TestEntry> code;
    for (const Case& c : cases)
        code.push_back({c.what, c.code + "ret.v\n"});
    Load(code, kStrings);
    const std::string refused = "refused: ";
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string text = RunText(i);
        const std::string& expected = cases[i].expected;
        if (expected.rfind(refused, 0) == 0) {
            const std::string reason = expected.substr(refused.size());
            EXPECT_NE(text.find("byte code refused: instruction"), std::string::npos) << cases[i].what << ": " << text;
            EXPECT_TRUE(text.size() >= reason.size() && text.compare(text.size() - reason.size(), reason.size(), reason) == 0)
                << cases[i].what << ": " << text;
        } else {
            EXPECT_EQ(text, expected) << cases[i].what;
        }
    }
}

// A with-block over each kind of target: the order of the visits, self and
// other inside, what is skipped and what stops the run.
TEST_F(VMTest, WithBlocksOverEveryTargetKind)
{
    const std::string visit = "push.v global.$order\npush.v self.$tag\nadd.v.v\npop.v.v global.$order\n";
    auto with = [&](const std::string& target) {
        return String(8) + "pop.v.v global.$order\n" + target + "pushenv done\ntop:\n" + visit +
               "done:\npopenv top\npush.v global.$order\n" + "push.v self.$tag\nadd.v.v\nret.v\n";
    };
    Load({{"all", with("pushi -3\n")},
          {"object", with("pushi 0\n")},
          {"instance", with("push.i 100005\n")},
          {"missing instance", with("push.i 100009\n")},
          {"noone", with("pushi -4\n")},
          {"self", with("pushi -1\n")},
          {"struct value", with("push.v local.0\npushi -9\n")},
          {"undefined value", with("pushv.v -15\npushi -9\n")},
          {"global", with("pushi -5\n")},
          {"local", with("pushi -7\n")},
          {"other", "pushi -2\npushenv done\ntop:\npush.v self.$tag\npush.v other.$tag\nadd.v.v\npop.v.v global.$order\n"
                    "done:\npopenv top\npush.v global.$order\nret.v\n"},
          {"break out", String(8) + "pop.v.v global.$order\npushi -3\npushenv done\ntop:\n" + visit +
                            "popenv.d.e top\nb after\ndone:\npopenv top\nafter:\npush.v global.$order\nret.v\n"},
          {"set tag", "push.v arg.1\npush.v arg.0\npushi -9\npop.v.v stack.$tag\nret.v\n", 4, 2}},
         kStrings);
    // Structs stand for instances: a, b, c in room order, b with id 100005.
    std::vector<TBObjectBase*> made;
    for (const char* tag : {"a", "b", "c", "s", "me", "you"}) {
        RValue object;
        Struct_CreateObject(&object);
        made.push_back(object.obj);
        RValue args[2] = {object, Str(tag)};
        Run(12, {args[0], args[1]});
        EXPECT_EQ(error, "");
    }
    static std::vector<TBObjectBase*> instances;
    instances.assign(made.begin(), made.begin() + 3);
    g_WithHooks.roomInstances = [](CGrowList<TBObjectBase*>* out) {
        for (TBObjectBase* o : instances)
            out->Push(o);
    };
    g_WithHooks.objectInstances = [](int32_t object, CGrowList<TBObjectBase*>* out) {
        if (object == 0) { // its list, then a pending list naming b again
            out->Push(instances[0]);
            out->Push(instances[1]);
            out->Push(instances[1]);
        }
    };
    g_WithHooks.findInstance = [](int32_t id) { return id == 100005 ? instances[1] : nullptr; };
    TBObjectBase* self = made[4];
    TBObjectBase* other = made[5];
    auto run = [&](size_t entry, TBObjectBase* local) {
        TBObjectBase* locals = Struct_CreateLocals(4);
        if (local != nullptr)
            RValue_FromCachedObject(TBObjectBase_FindSlot(locals, 0), local);
        return RunWith(entry, self, other, locals);
    };
    EXPECT_EQ(run(0, nullptr), "\"cbame\"");
    EXPECT_EQ(run(1, nullptr), "\"abme\"");
    EXPECT_EQ(run(2, nullptr), "\"bme\"");
    EXPECT_EQ(run(3, nullptr), "\"me\"");
    EXPECT_EQ(run(4, nullptr), "\"me\"");
    EXPECT_EQ(run(5, nullptr), "\"meme\"");
    EXPECT_EQ(run(6, made[3]), "\"sme\"");
    EXPECT_EQ(run(7, nullptr), "\"me\"");
    EXPECT_EQ(run(8, nullptr), "error: Cannot use global in with statement");
    EXPECT_EQ(run(9, nullptr), "error: Cannot use local in with statement");
    EXPECT_EQ(run(10, nullptr), "\"youme\""); // inside, self and other swap
    EXPECT_EQ(run(11, nullptr), "\"c\"");     // left after the first visit
    g_WithHooks = {};
}

// After a call the caller has its own state back (self, other, its locals,
// its arguments), whichever way the callee was entered: the plain entry, one
// that makes locals of its own, one that fills a missing argument; in the
// plain loop and in the debug loop. A callee sees the caller's self and
// other, and its own argument, whichever way it was entered.
TEST_F(VMTest, ACallGivesItsCallerItsStateBack)
{
    // The caller: its local 0 set, a call with its result dropped, then
    // self's tag, other's tag, local 0 and its argument 0 joined.
    auto caller = [](const std::string& callee) {
        return String(3) + "pop.v.v local.0\n" + String(0) + "call.i $" + callee +
               " 1\npopz.v\npush.v self.$tag\npush.v other.$tag\nadd.v.v\npush.v local.0\nadd.v.v\n"
               "push.v arg.0\nadd.v.v\nret.v\n";
    };
    Load({{"script_plain", "push.v arg.0\nret.v\n", 0, 1},
          {"script_locals", "push.v arg.0\npop.v.v local.0\npush.v local.0\nret.v\n", 4, 1},
          {"script_missing", "push.v arg.1\nret.v\n", 0, 2},
          {"script_caller_plain", caller("script_plain"), 4, 1},
          {"script_caller_locals", caller("script_locals"), 4, 1},
          {"script_caller_missing", caller("script_missing"), 4, 1},
          {"plain", String(1) + "call.i $script_caller_plain 1\nret.v\n"},
          {"locals", String(1) + "call.i $script_caller_locals 1\nret.v\n"},
          {"missing", String(1) + "call.i $script_caller_missing 1\nret.v\n"},
          {"set tag", "push.v arg.1\npush.v arg.0\npushi -9\npop.v.v stack.$tag\nret.v\n", 4, 2},
          {"script_sees", "push.v self.$tag\npush.v other.$tag\nadd.v.v\npush.v arg.0\nadd.v.v\nret.v\n", 0, 1},
          {"sees plain", String(1) + "call.i $script_sees 1\nret.v\n"},
          {"script_sees_locals", "push.v arg.0\npop.v.v local.0\npush.v self.$tag\npush.v other.$tag\nadd.v.v\n"
                                 "push.v local.0\nadd.v.v\nret.v\n", 4, 1},
          {"sees locals", String(1) + "call.i $script_sees_locals 1\nret.v\n"}},
         kStrings);
    std::vector<TBObjectBase*> made;
    for (const char* tag : {"me", "you"}) {
        RValue object;
        Struct_CreateObject(&object);
        made.push_back(object.obj);
        Run(9, {object, Str(tag)});
        EXPECT_EQ(error, "");
    }
    const auto saved = g_VMDebugHooks;
    for (bool debug : {false, true}) {
        g_VMDebugHooks.attached = debug ? +[] { return true; } : +[] { return false; };
        for (size_t entry : {6, 7, 8})
            EXPECT_EQ(RunWith(entry, made[0], made[1], Struct_CreateLocals(4)), "\"meyouxb\"")
                << (debug ? "debug loop, " : "plain loop, ") << "entry " << entry;
        for (size_t entry : {11, 13})
            EXPECT_EQ(RunWith(entry, made[0], made[1], Struct_CreateLocals(4)), "\"meyoub\"")
                << (debug ? "debug loop, " : "plain loop, ") << "entry " << entry;
    }
    g_VMDebugHooks = saved;
}

// A value thrown two runs deep, with native code between them and a try
// record only in the outer run, resumes the outer run at its catch code with
// the value on top; the inner run is left cleanly.
TEST_F(VMTest, ThrownValuesUnwindToTheTryRecordAcrossRuns)
{
    Load({{"outer",
           "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i $@@try_hook@@ 2\npopz.v\n"
           "push.d 5\nconv.d.v\ncall.i $test_run_nested 1\npopz.v\n" +
               Number(-1) + "ret.v\ncatch:\nret.v\n"},
          {"inner", "push.v arg.0\npush.d 1\nconv.d.v\nadd.v.v\ncall.i $@@throw@@ 1\npopz.v\n" + Number(99) + "ret.v\n"},
          {"no handler", "push.d 3\nconv.d.v\ncall.i $@@throw@@ 1\nret.v\n"}},
         kStrings);
    g_TestNested = Entry(1);
    EXPECT_EQ(RunText(0), "6");
    EXPECT_EQ(g_pCallStack, nullptr);
    // Without a record anywhere the value leaves the run as an exception.
    RunText(2);
    EXPECT_FALSE(error.empty());
    Exception_FinishCatch();
}

// A ReferenceError raised by an instruction is caught by the run's own try
// record: the catch code finds the error on top.
TEST_F(VMTest, ReferenceErrorsReachTheCatchCode)
{
    Load({{"caught", "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i $@@try_hook@@ 2\npopz.v\n"
                     "pushv.v -14\npopz.v\n" + Number(1) + "ret.v\ncatch:\nret.v\n"}});
    RValue v = Run(0);
    ASSERT_EQ(error, "");
    ASSERT_EQ(RValue_Kind(&v), uint32_t(KIND_OBJECT));
    RValue message;
    RValue_Set(&message, KIND_UNDEFINED, 0);
    ASSERT_TRUE(Object_GetMemberByName(v.obj, "message", &message));
    EXPECT_STREQ(RValue_StringText(&message), "DoPopNull : Could not find variable");
    RValue_FreeIfRef(&message);
    Exception_FinishCatch();
}

TEST_F(VMTest, PreparationRefusesMalformedCode)
{
    const std::vector<Case> cases = {
        {"unknown opcode", ".word 0x01000000\n", "instruction 01000000 at offset 0: unknown instruction"},
        {"operand past the end", ".word 0xC0000000\n", "the operand runs past the end of the code"},
        {"branch into an operand", "b 2\npush.d 1\n", "branch target is not the start of an instruction"},
        {"branch outside", "b 100\n", "branch target is not the start of an instruction"},
        {"string outside", "push.s 500\n", "string index outside the string table"},
        {"built-in outside", "call.i 99999 0\n", "built-in function index outside the table"},
        {"comparison kind 0", "push.i 1\npush.i 1\nset.i.i 0\n", "bad comparison"},
        {"conversion to type 10", ".word 0x07A20000\n", "DoConv :: Execution Error"},
        {"pop in bad order", "pop.b.v self.1\n", "Pop :: Execution Error - Instruction malformed"},
    };
    std::vector<TestEntry> code;
    for (const Case& c : cases)
        code.push_back({c.what, c.code});
    Load(code, kStrings);
    for (size_t i = 0; i < cases.size(); ++i) {
        RunText(i);
        EXPECT_NE(error.find("byte code refused: "), std::string::npos) << cases[i].what << ": " << error;
        EXPECT_NE(error.find(cases[i].expected), std::string::npos) << cases[i].what << ": " << error;
    }
}

TEST_F(VMTest, TheStackIsCheckedAsItRuns)
{
    RunCases(*this, {
        {"pop of nothing", "popz.d\n", "error: stack underflow in pop of nothing"},
        {"a number taken for a value", "push.d 1\npush.d 2\npopz.v\n", "error: stack entry of the wrong kind in a number taken for a value"},
        {"a string taken for a number", String(0) + "bt next\nnext:\n", "error: stack entry of the wrong kind in a string taken for a number"},
        {"popenv without pushenv", "popenv 0\n", "error: popenv without a with-block in popenv without pushenv"},
        {"dup past the bottom", "push.i 1\ndup.i 5\n", "error: stack underflow in dup past the bottom"},
        // A script call's one argument: a value on the caller's own entries (the script calls itself).
        {"script_takes_a_raw_number", "push.d 1\ncall.i $script_takes_a_raw_number 1\n",
         "error: stack entry of the wrong kind in script_takes_a_raw_number"},
        {"script_takes_nothing", "call.i $script_takes_nothing 1\n", "error: stack underflow in script_takes_nothing"},
        // A fused run's value goes into a one-argument call unchecked: a raw
        // result, a stored one and a call of two arguments are checked still.
        {"script_takes_a_raw_sum", "push.d 1\npush.d 2\nadd.d.d\ncall.i $script_takes_a_raw_sum 1\n",
         "error: stack entry of the wrong kind in script_takes_a_raw_sum"},
        {"script_takes_a_stored_sum",
         Number(1) + "pop.v.v local.0\npush.v local.0\npush.d 1\nadd.d.v\npop.v.v local.0\n"
                     "call.i $script_takes_a_stored_sum 1\n",
         "error: stack underflow in script_takes_a_stored_sum"},
        {"script_takes_two", "push.d 1\nconv.d.v\npush.d 2\nadd.d.v\ncall.i $script_takes_two 2\n",
         "error: stack underflow in script_takes_two"},
        {"move past the bottom", "push.d 1\nconv.d.v\npop.e.v 0x04\n", "error: pop.e moves past the function's entries"},
        {"entries left behind", "push.i 1\npush.d 2\nconv.d.v\n", "2"},
        // Past the first block of the stack with no branch, then in a loop.
        {"a long run without a branch", Repeat("push.i 1\n", 9000) + Repeat("add.i.i\n", 8999) + "conv.i.v\n", "9000"},
        {"a loop that leaves an entry each pass",
         Number(0) + "pop.v.v local.0\ntop:\npush.i 7\npush.v local.0\n" + Number(1) +
             "add.v.v\npop.v.v local.0\npush.v local.0\n" + Number(9000) + "set.v.v lt\nbt top\nconv.i.v\n",
         "7"},
    });
}

// Code whose stack can grow by no more than kVMRoomFreeGrowth entries from
// any instruction on goes without room checks at its branches. Every way
// that leaves entries behind in a loop, a longer straight run, and an
// instruction whose size the weighing does not take keep them: each such
// loop runs 9,000 passes, past the stack's first block.
TEST_F(VMTest, OnlyCodeWhoseStackCannotOutgrowItsRoomGoesWithoutRoomChecks)
{
    const std::string start = Number(0) + "pop.v.v local.0\n";
    // local.0 counted up; the loop goes on while it lies below 9000.
    const std::string count =
        "push.v local.0\n" + Number(1) + "add.v.v\npop.v.v local.0\npush.v local.0\n" + Number(9000) + "set.v.v lt\n";
    const struct {
        const char* what;
        std::string code;
        bool roomFree;
        std::string expected;
    } cases[] = {
        {"a loop that leaves nothing", start + "top:\n" + Number(7) + "popz.v\n" + count + "bt top\npush.v local.0\n",
         true, "9000"},
        {"a loop that stores raw numbers", start + "top:\npushi.e 3\npop.v.i local.1\n" + count + "bt top\npush.v local.1\n",
         true, "3"},
        {"a straight run of 30 entries", Repeat("push.i 1\n", 30) + Repeat("add.i.i\n", 29) + "conv.i.v\n", true, "30"},
        {"a straight run of 40 entries", Repeat("push.i 1\n", 40) + Repeat("add.i.i\n", 39) + "conv.i.v\n", false, "40"},
        {"an entry left on one way round",
         start + "top:\npush.v local.0\n" + Number(4500) + "set.v.v lt\nbf skip\npush.i 7\nskip:\n" + count +
             "bt top\npush.v local.0\n",
         false, "9000"},
        {"a call's result left each pass", start + "top:\ncall.i $script_seven 0\n" + count + "bt top\n", false, "7"},
        {"a back edge by b",
         start + "top:\npush.v local.0\n" + Number(9000) + "set.v.v lt\nbf done\npush.i 7\npush.v local.0\n" +
             Number(1) + "add.v.v\npop.v.v local.0\nb top\ndone:\npush.v local.0\n",
         false, "9000"},
        {"an outer loop leaving an entry around an inner one leaving none",
         start + "outer:\npush.i 7\n" + Number(0) + "pop.v.v local.1\ninner:\npush.v local.1\n" + Number(1) +
             "add.v.v\npop.v.v local.1\npush.v local.1\n" + Number(2) + "set.v.v lt\nbt inner\n" + count +
             "bt outer\npush.v local.0\n",
         false, "9000"},
        {"a dup", Number(1) + "dup.v 0\npopz.v\n", false, "1"},
    };
    std::vector<TestEntry> code;
    for (const auto& c : cases)
        code.push_back({c.what, c.code + "ret.v\n"});
    code.push_back({"script_seven", Number(7) + "ret.v\n", 4, 0});
    Load(code, kStrings);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(VMBuffer_Prepare(Entry(i)->byteCode)->roomFree, cases[i].roomFree) << cases[i].what;
        EXPECT_EQ(RunText(i), cases[i].expected) << cases[i].what;
    }
}

// The watchdog ends code that loops for ever, and stays spent.
TEST_F(VMTest, TheBranchAllowanceEndsEndlessLoops)
{
    // A with-block that visits nobody branches to its end, which damaged code may put before it.
    Load({{"once", "b next\nnext:\npush.d 1\nconv.d.v\nret.v\n"},
          {"spin", "top:\nb top\n"},
          {"spin by skipping a with-block", "top:\npushi -4\npushenv top\n"}});
    g_VMBranchLimit = 1000;
    for (size_t i = 1; i < 3; ++i)
        EXPECT_EQ(RunText(i), "error: the run took more branches and calls than it is allowed") << i;
    EXPECT_EQ(RunText(0), "error: the run took more branches and calls than it is allowed");
    g_VMBranchLimit = -1;
    EXPECT_EQ(RunText(0), "1");
}

// A call site that has run without a watchdog or the trace spends the
// watchdog and writes the trace once they are set: a plain call and one
// fed by an operator's value (its argument pushed by a fused run).
TEST_F(VMTest, CallsTakeUpAWatchdogAndTheTraceSetAfterTheyRan)
{
    std::string calls, feeds;
    for (int i = 0; i < 10; ++i)
        calls += "call.i $script_one 0\npopz.v\n";
    for (int i = 0; i < 5; ++i)
        feeds += "push.v arg.0\npushi.e 1\nsub.i.v\ncall.i $script_same 1\npopz.v\n";
    const std::string end = "push.d 2\nconv.d.v\nret.v\n";
    Load({{"script_one", "push.d 1\nconv.d.v\nret.v\n"},
          {"script_same", "push.v arg.0\nret.v\n", 0, 1},
          {"calls", calls + end},
          {"feeds", feeds + end}});
    const struct {
        size_t entry;
        int64_t calls;
    } cases[] = {{2, 10}, {3, 5}};
    for (const auto& c : cases) {
        ASSERT_EQ(RunText(c.entry, {Num(3)}), "2") << c.entry; // the call sites remember their way
        g_VMBranchLimit = 100;
        EXPECT_EQ(RunText(c.entry, {Num(3)}), "2") << c.entry;
        EXPECT_EQ(g_VMBranchLimit, 100 - c.calls) << c.entry; // no branch: each call spent one
        g_VMBranchLimit = c.calls - 1;
        EXPECT_EQ(RunText(c.entry, {Num(3)}), "error: the run took more branches and calls than it is allowed")
            << c.entry;
        g_VMBranchLimit = -1;
        ASSERT_EQ(RunText(c.entry, {Num(3)}), "2") << c.entry;
        g_VMTrace = true;
        std::string log;
        {
            ConsoleCapture capture;
            RValue result, arg = Num(3);
            RValue_Set(&result, KIND_UNDEFINED, 0);
            VM_Run(Entry(c.entry), g_pGlobalObject, nullptr, &result, nullptr, 1, &arg);
            log = capture.text;
        }
        g_VMTrace = false;
        int traced = 0;
        for (size_t at = log.find("script call = script_"); at != std::string::npos;
             at = log.find("script call = script_", at + 1))
            ++traced;
        EXPECT_EQ(traced, c.calls) << c.entry << "\n" << log;
    }
}

// Deep recursion ends the process with the stack-overflow message and exit code 1.
TEST_F(VMTest, RunawayRecursionEndsWithStackOverflow)
{
    Load({{"script_forever", Number(1) + "call.i $script_forever 1\nret.v\n", 4, 1}});
    EXPECT_EXIT(Run(0), testing::ExitedWithCode(1), "Stack Overflow detected");
}

// The line an error would name right now.
void TestLine(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    InterpreterPosition where{};
    const bool known = g_ErrorHooks.interpreterPosition(&where) && where.hasDebugInfo;
    RValue_FromReal(&result, known ? where.line : -1);
}

// Errors name the line of the running instruction, in the caller again after a call.
TEST_F(VMTest, ErrorsNameTheRunningInstructionsLine)
{
    BuiltinFunction_Register("test_line", TestLine, 0);
    // Offsets from 0 on line 1, from 8 on line 2, from 16 on line 3.
    const uint32_t table[] = {0, 0, 8, 2, 16, 4};
    VMBuffer lines(reinterpret_cast<const uint8_t*>(table), int32_t(sizeof table), 0, 0, true);
    Load({{"main", "call.i $script_one 0\npopz.v\ncall.i $test_line 0\nret.v\n"},
          {"script_one", "push.d 1\nconv.d.v\nret.v\n"}});
    Entry(0)->lineTable = &lines;
    Entry(0)->source = "a\nb\nc";
    EXPECT_EQ(RunText(0), "2");
    Entry(0)->lineTable = nullptr;
}

// The call-stack list as its readers walk it: "name:line", innermost first.
void TestStack(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    std::string text;
    for (const StackFrame* f = g_pCallStack; f != nullptr; f = f->previous)
        text += std::string(f->name != nullptr ? f->name : "?") + ":" + std::to_string(f->line) + " ";
    RValue_Set(&result, KIND_UNDEFINED, 0);
    RValue_SetString(&result, (text + ";").c_str());
}

// Each byte-code call links its entry's name into the call-stack list with
// line 0, however deep, frames of earlier calls linked anew; a return unlinks it.
// The built-in variables argument_count and argumentN read the running
// function's arguments: a callee's own, its caller's again after the
// return, and at the bottom of a recursion deep enough to grow the stack
// block (the arguments moved), each level's own after the calls below it.
TEST_F(VMTest, BuiltInArgumentVariablesReadTheRunningFunctionsArguments)
{
    BuiltinVariable_InitTable();
    GameVariables_Register();
    const std::string count = "pushbltn " + std::to_string(BuiltinVariable_Lookup("argument_count")) + "\n";
    const std::string first = "pushbltn " + std::to_string(BuiltinVariable_Lookup("argument0")) + "\n";
    const std::string second = "pushbltn " + std::to_string(BuiltinVariable_Lookup("argument1")) + "\n";
    Load({{"script_count", count + "ret.v\n"},
          {"script_second", second + "ret.v\n"},
          // n > 0: script_deep(n - 1), then its own first argument; else the count.
          {"script_deep", "push.v arg.0\npushi.e 0\nset.i.v gt\nbf leaf\npush.v arg.0\npushi.e 1\nsub.i.v\n"
                          "call.i $script_deep 1\npopz.v\n" + first + "ret.v\nleaf:\n" + count + "ret.v\n"},
          {"counts", Number(5) + Number(6) + "call.i $script_count 2\n" + count + "add.v.v\nret.v\n"},
          {"seconds", Number(7) + Number(8) + "call.i $script_second 2\n" + second + "add.v.v\nret.v\n"},
          {"deep", Number(3000) + "call.i $script_deep 1\nret.v\n"}});
    EXPECT_EQ(RunText(3, {Num(1), Num(2), Num(3)}), "5"); // 2 + 3
    EXPECT_EQ(RunText(4, {Num(10), Num(20)}), "27");       // 7 + 20
    EXPECT_EQ(RunText(5), "3000");
    BuiltinVariable_FreeTable();
}

TEST_F(VMTest, CallsLinkTheirNamesIntoTheCallStackList)
{
    BuiltinFunction_Register("test_stack", TestStack, 0);
    Load({{"main", "call.i $script_a 0\ncall.i $script_b 0\nadd.v.v\ncall.i $test_stack 0\nadd.v.v\nret.v\n"},
          {"script_a", "call.i $script_b 0\nret.v\n"},
          {"script_b", "call.i $test_stack 0\nret.v\n"},
          // n > 0: script_rec(n - 1); else the list. 301 frames: past a block of frames.
          {"script_rec", "push.v arg.0\npushi.e 0\nset.i.v gt\nbf leaf\npush.v arg.0\npushi.e 1\nsub.i.v\n"
                         "call.i $script_rec 1\nret.v\nleaf:\ncall.i $test_stack 0\nret.v\n"},
          {"deep", Number(300) + "call.i $script_rec 1\nret.v\n"}});
    EXPECT_EQ(RunText(0), "\"test_stack:-1 script_b:0 script_a:0 main:0 ;test_stack:-1 script_b:0 main:0 ;"
                          "test_stack:-1 main:0 ;\"");
    std::string deep = "\"test_stack:-1 ";
    for (int i = 0; i <= 300; ++i)
        deep += "script_rec:0 ";
    EXPECT_EQ(RunText(4), deep + "deep:0 ;\"");
    EXPECT_EQ(g_pCallStack, nullptr);
}

TEST_F(VMTest, TheLoadedEntriesKeepTheirNamesAndLines)
{
    Load({{"named", "push.d 1\nconv.d.v\nret.v\n"}});
    RValue v = Run(0);
    EXPECT_EQ(Show(v), "1");
    EXPECT_EQ(VM_CurrentSelf(), nullptr);
}

// Writes through nested arrays: a pushed element reference designates the
// element, `pushac` goes one level deeper, `popaf` stores and `pushaf` reads.
TEST_F(VMTest, NestedArrayWritesGoThroughElementDesignators)
{
    const std::string readGrid = "push.i 1\npush.v self.$grid[]\npush.i 2\npushaf\n";
    RunCases(*this, {
        {"two levels", Number(7) + "push.i 1\npush.v &self.$grid\npush.i 2\npopaf\n" + readGrid, "7"},
        {"three levels", Number(9) + "push.i 0\npush.v &self.$cube\npush.i 1\npushac\npush.i 2\npopaf\n"
                             "push.i 0\npush.v self.$cube[]\npush.i 1\npushaf\npush.i 2\npushaf\n", "9"},
        {"a local", Number(4) + "push.i 3\npush.v &local.0\npush.i 0\npopaf\n"
                        "push.i 3\npush.v local.0[]\npush.i 0\npushaf\n", "4"},
        // The designated array grows under the designator before the store.
        {"the array moves meanwhile", Number(7) + "push.i 0\npush.v &self.$moved\n" + Number(1) +
                                          "push.i 500\npop.v.v self.$moved[]\npush.i 2\npopaf\n"
                                          "push.i 0\npush.v self.$moved[]\npush.i 2\npushaf\n", "7"},
        {"no designator", Number(1) + Number(2) + "push.i 0\npopaf\n" + Number(3), "error: Array setup incorrect"},
        {"pushac on a number", Number(3) + "push.i 0\npushac\n", "error: variable is not an array"},
        {"negative element", Number(7) + "push.i 0\npush.v &self.$neg\npush.i -1\npopaf\n",
         "error: Variable Index [-1] out of range [0]"},
    });
}

// The remaining forms of pops: deleting a struct member by scope, and pop.e
// that drops entries after its move.
TEST_F(VMTest, DeletesOfStructMembersAndEntryDroppingMoves)
{
    // A struct whose member "x" was set by key (so it may be deleted).
    const std::string makeStruct = "call.i $@@NewObject@@ 0\npop.v.v local.0\n" + Number(4) + String(3) +
                                   "push.v local.0\npopv.v.v -10\n";
    RunCases(*this, {
        {"delete answers", makeStruct + "push.v local.0\npushi -9\npop.v.~ stack.$x\n", "true"},
        {"deleted member", makeStruct + "push.v local.0\npushi -9\npop.v.~ stack.$x\npopz.v\n"
                                        "push.v local.0\npushi -9\npush.v stack.$x\n",
         "error: Variable instance.x(100000, -2147483648) not set before reading it."},
        {"delete of a global", "pop.v.~ global.$hp\n", "error: Pop :: Execution Error - nothing to delete in scope -5"},
        {"move then drop", Number(1) + Number(2) + Number(3) + "pop.e.v 0x0404\nsub.v.v\n", "-2"},
        {"drop past the bottom", Number(1) + "pop.e.v 0x0800\n", "error: pop.e moves past the function's entries"},
    });
}

// Scope -13 with a depth reads and writes an enclosing function's argument:
// up the locals' environment links, then slot 0, then slot 1, then slot n.
TEST_F(VMTest, ArgumentsOfEnclosingFunctions)
{
    Load({{"read", "push.v arg.0x102\nret.v\n"},
          {"write", Number(5) + "pop.v.v arg.0x102\npush.v arg.0x102\nret.v\n"},
          {"too deep", "push.v arg.0x202\nret.v\n"}});
    TBObjectBase* locals = Struct_CreateLocals(4);
    TBObjectBase* scope = Struct_CreateLocals(4);
    TBObjectBase* frame = Struct_CreateLocals(4);
    TBObjectBase* arguments = Struct_CreateLocals(4);
    locals->environment = scope;
    RValue_FromCachedObject(TBObjectBase_FindSlot(scope, 0), frame);
    RValue_FromCachedObject(TBObjectBase_FindSlot(frame, 1), arguments);
    RValue_FromReal(TBObjectBase_FindSlot(arguments, 2), 42);
    auto run = [&](size_t entry) { return RunWith(entry, g_pGlobalObject, nullptr, locals); };
    EXPECT_EQ(run(0), "42");
    EXPECT_EQ(run(1), "5");
    EXPECT_EQ(RValue_GetReal(TBObjectBase_FindSlot(arguments, 2)), 5);
    EXPECT_EQ(run(2), "error: Unable to find any instance for argument scope '2 / 2'");
}

// A constructor's self finds its static struct's members while it runs, and
// has its own prototype back afterwards.
TEST_F(VMTest, ConstructorsSeeTheirStaticStructThroughSelf)
{
    Load({{"call", "call.i $script_ctor 0\nret.v\n"},
          {"after", "call.i $script_ctor 0\npopz.v\npush.v self.$sx\nret.v\n"},
          {"script_ctor", Number(5) + "pop.v.v static.$sx\npush.v self.$sx\nret.v\n"}});
    CCode* ctor = Script_GetCode(Script_Get(0));
    ASSERT_NE(ctor, nullptr);
    RValue self;
    Struct_CreateObject(&self);
    TBObjectBase* before = self.obj->prototype;
    auto run = [&](size_t entry) { return RunWith(entry, self.obj, nullptr, nullptr); };
    EXPECT_NE(run(0).find("not set before reading it"), std::string::npos); // a plain function
    // The flags changed after the entry was made: the calls that kept it forget it.
    ctor->argumentFlags |= 0x80000000u;
    Script_ForgetCalls();
    EXPECT_EQ(run(0), "5");
    EXPECT_NE(run(1).find("not set before reading it"), std::string::npos);
    EXPECT_EQ(self.obj->prototype, before);
    ctor->argumentFlags &= ~0x80000000u;
    Script_ForgetCalls();
}

// A call keeps no bit of what an earlier call at its depth had to leave: a
// constructor's frame, which gives its self's prototype back on return, is
// the next call's, a plain one (which writes its state whole) that opens a
// with-block and so leaves with the full return; the prototype it set in
// between stays. In the plain loop and the debug loop.
TBObjectBase* g_MarkPrototype = nullptr;
TEST_F(VMTest, ACallKeepsNoBitOfAnEarlierCallAtItsDepth)
{
    BuiltinFunction_Register("test_mark_prototype", [](RValue& result, CInstance* self, CInstance*, int, RValue*) {
        reinterpret_cast<TBObjectBase*>(self)->prototype = g_MarkPrototype;
        RValue_FromReal(&result, 1);
    }, 0);
    Load({{"ctor then with", "call.i $script_ctor 0\npopz.v\ncall.i $script_with 0\nret.v\n"},
          {"script_ctor", Number(5) + "ret.v\n", 0},
          {"script_with", "pushi -1\npushenv done\ntop:\ndone:\npopenv top\ncall.i $test_mark_prototype 0\nret.v\n", 0}});
    CCode* ctor = Script_GetCode(Script_Get(0));
    ASSERT_NE(ctor, nullptr);
    ctor->argumentFlags |= 0x80000000u;
    Script_ForgetCalls();
    RValue self, mark;
    Struct_CreateObject(&self);
    Struct_CreateObject(&mark);
    g_MarkPrototype = mark.obj;
    const auto saved = g_VMDebugHooks;
    for (bool debug : {false, true}) {
        g_VMDebugHooks.attached = debug ? +[] { return true; } : +[] { return false; };
        self.obj->prototype = nullptr;
        EXPECT_EQ(RunWith(0, self.obj, nullptr, nullptr), "1") << (debug ? "debug loop" : "plain loop");
        EXPECT_EQ(self.obj->prototype, mark.obj) << (debug ? "debug loop" : "plain loop");
    }
    g_VMDebugHooks = saved;
    self.obj->prototype = nullptr;
    ctor->argumentFlags &= ~0x80000000u;
    Script_ForgetCalls();
}

// Long loops pump the window's messages every 4,096 branches: a loop of
// plain forms, and a counting loop with a body, whose passes run at once.
TEST_F(VMTest, LongLoopsPumpTheWindowsMessages)
{
    Load({{"loop", Number(4096) + "pop.v.v local.0\ntop:\npush.v local.0\n" + Number(0) +
                       "set.v.v gt\nbf done\npush.v local.0\n" + Number(1) +
                       "sub.v.v\npop.v.v local.0\nb top\ndone:\npush.v local.0\nret.v\n"},
          {"count", Number(0) + "pop.v.v local.0\n" + Number(0) + "pop.v.v local.1\ntop:\npush.v local.1\n"
                    "push.d 4096\nset.d.v lt\nbf done\npush.v local.0\npush.v local.1\npush.d 0.5\nmul.d.v\n"
                    "add.v.v\npop.v.v local.0\npush.v local.1\npush.d 1\nadd.d.v\npop.v.v local.1\nb top\n"
                    "done:\npush.v local.1\nret.v\n"}});
    static int pumps;
    for (size_t entry : {0, 1}) {
        const std::string result = entry == 0 ? "0" : "4096";
        pumps = 0;
        g_VMRunHooks.pumpMessages = [] { ++pumps; };
        EXPECT_EQ(RunText(entry), result);
        EXPECT_GE(pumps, 2) << entry; // 8,193 branches
        EXPECT_LE(pumps, 3) << entry;
        // The same under a watchdog, which sends every branch the slow way: it
        // spends each one, and the messages still wait for their count.
        pumps = 0;
        g_VMBranchLimit = 100000;
        EXPECT_EQ(RunText(entry), result);
        const int64_t left = g_VMBranchLimit;
        g_VMBranchLimit = -1;
        g_VMRunHooks.pumpMessages = nullptr;
        EXPECT_GE(pumps, 2) << entry;
        EXPECT_LE(pumps, 3) << entry;
        EXPECT_LE(left, 100000 - 4096) << entry; // each pass's taken branch at least
    }
}

// Entries over the same code share one prepared form, which outlives any
// one of them.
TEST_F(VMTest, EntriesOverTheSameCodeShareOnePreparedForm)
{
    Load({{"shared", Number(3) + "ret.v\n"}});
    auto twin = std::make_unique<CCode>(0, 0);
    ASSERT_NE(twin->byteCode, nullptr);
    EXPECT_EQ(VMBuffer_Prepare(Entry(0)->byteCode), VMBuffer_Prepare(twin->byteCode));
    entries.clear();
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    ConsoleCapture quiet;
    ASSERT_TRUE(VM_Run(twin.get(), g_pGlobalObject, nullptr, &result, nullptr, 0, nullptr));
    EXPECT_EQ(Show(result), "3");
}

} // namespace
