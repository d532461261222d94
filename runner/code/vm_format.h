// The interpreter's own view of the byte-code encoding: opcode bytes, value
// types, the fields of a head word, and the prepared form that the run loop
// dispatches from (one decoded record per instruction, branch targets as
// instruction numbers). Internal to the code module: the interpreter, its
// preparation and its disassembly share it.
#pragma once

#include "code/code_entry.h"

#include <cstdint>
#include <string>
#include <vector>

// Opcode bytes (the top byte of a head word).
enum : uint8_t {
    OPB_POPV = 0x05,
    OPB_CONV = 0x07,
    OPB_MUL = 0x08,
    OPB_DIV = 0x09,
    OPB_REM = 0x0A,
    OPB_MOD = 0x0B,
    OPB_ADD = 0x0C,
    OPB_SUB = 0x0D,
    OPB_AND = 0x0E,
    OPB_OR = 0x0F,
    OPB_XOR = 0x10,
    OPB_NEG = 0x11,
    OPB_NOT = 0x12,
    OPB_SHL = 0x13,
    OPB_SHR = 0x14,
    OPB_SET = 0x15,
    OPB_POP = 0x45,
    OPB_PUSHV = 0x80,
    OPB_PUSHI = 0x84,
    OPB_DUP = 0x86,
    OPB_CALLV = 0x99,
    OPB_RET = 0x9C,
    OPB_EXIT = 0x9D,
    OPB_POPZ = 0x9E,
    OPB_B = 0xB6,
    OPB_BT = 0xB7,
    OPB_BF = 0xB8,
    OPB_PUSHENV = 0xBA,
    OPB_POPENV = 0xBB,
    OPB_PUSH = 0xC0,
    OPB_PUSHLOC = 0xC1,
    OPB_PUSHGLB = 0xC2,
    OPB_PUSHBLTN = 0xC3,
    OPB_CALL = 0xD9,
    OPB_BREAK = 0xFF,
};

// Value types (4-bit codes).
enum : uint8_t {
    VT_DOUBLE = 0,
    VT_FLOAT = 1,
    VT_INT = 2,
    VT_LONG = 3,
    VT_BOOL = 4,
    VT_VAR = 5,
    VT_STRING = 6,
    VT_DSTRING = 7,
    VT_DELETE = 8,
    VT_UNSET = 9,
    VT_E = 15,
};

constexpr uint32_t kOpFlagOperand = 0x40;
constexpr uint32_t kOpFlagBranch = 0x20;
constexpr uint32_t kOpFlagOneType = 0x80;

// Variable reference operand bits.
constexpr uint32_t kRefIdMask = 0x07FFFFFF;
constexpr uint32_t kRefElementFlag = 1u << 28;
constexpr uint32_t kRefScopeImmediate = 1u << 29;
constexpr uint32_t kRefScopeInstance = 1u << 30;
constexpr uint32_t kRefNoIndex = 1u << 31;

// Function index ranges of `call.i`.
constexpr int32_t kCallScriptBase = 100000;
constexpr int32_t kCallScriptById = 499999;
constexpr int32_t kCallExtensionBase = 500000;

// Instance scopes with a meaning of their own.
enum : int32_t {
    SCOPE_SELF = -1,
    SCOPE_OTHER = -2,
    SCOPE_ALL = -3,
    SCOPE_NOONE = -4,
    SCOPE_GLOBAL = -5,
    SCOPE_BUILTIN = -6,
    SCOPE_LOCAL = -7,
    SCOPE_MEMBER = -8,
    SCOPE_STACKTOP = -9,
    SCOPE_KEYED = -10,
    SCOPE_ARGUMENT = -13,
    SCOPE_NONE = -14,
    SCOPE_ARGUMENTS = -15,
    SCOPE_STATIC = -16,
};

inline uint32_t Head_Opcode(uint32_t w) { return w >> 24; }
inline uint32_t Head_FirstType(uint32_t w) { return (w >> 16) & 15; }
inline uint32_t Head_SecondType(uint32_t w) { return (w >> 20) & 15; }
inline uint32_t Head_SubKind(uint32_t w) { return (w >> 8) & 15; }
inline int32_t Head_Immediate(uint32_t w) { return int16_t(w & 0xFFFF); }
inline int32_t Head_BranchWords(uint32_t w) { return int32_t(w << 9) >> 9; }
// 4, plus the operand size of the first type when an operand follows.
inline int32_t Instruction_Length(uint32_t w)
{
    return 4 + ((Head_Opcode(w) & kOpFlagOperand) != 0 ? VM_ValueTypeSize(Head_FirstType(w)) : 0);
}

// Where a fused form takes an operand from: a local slot, an argument of the
// running call (depth 0), or a constant.
enum VMSourceKind : uint8_t { SRC_LOCAL, SRC_ARG, SRC_CONST };
// A fused form has one dispatch code per pair of operand kinds (left * 3 +
// right), so that its handler knows where each operand lies.
constexpr int kVMFusedForms = 9;
constexpr uint8_t VM_FusedForm(uint8_t left, uint8_t right) { return uint8_t(left * 3 + right); }
// The four operators of fused arithmetic, numbered for dispatch codes:
// add 0, sub 1, mul 2, div 3.
constexpr int kVMArithOperators = 4;
// A compound assignment's codes per form of its operands: each operator of
// its run, with an outer add (`+=`) or another outer operator.
constexpr int kVMUpdateCodes = 2 * kVMArithOperators;
// The instructions a compound assignment covers (the local's push, two
// operand pushes, two operators, the store): its next instruction is a
// constant step from its head, not a load the loop would wait for.
constexpr int kVMUpdateLength = 6;
// The instructions of an arithmetic run that feeds a call (two one-instruction
// operand pushes and the operator): the call a constant step from the head.
constexpr int kVMArithCallLength = 3;
inline uint8_t VM_ArithOperator(uint8_t opcode)
{
    return opcode == 0x0C ? 0 : opcode == 0x0D ? 1 : opcode == 0x08 ? 2 : 3; // OPB_ADD, OPB_SUB, OPB_MUL, else OPB_DIV
}
// Where a counting loop's body reads an operand from (see OP_FUSED_COUNT_LOOP):
// a value that no pass changes (a constant, an argument, another local), the
// stepped local, or the local the body assigns.
enum VMLoopOperand : uint8_t { LOOP_FIXED, LOOP_STEPPED, LOOP_ASSIGNED };
// A counting loop's routine: one per pair of its body's operand kinds, then
// as an update's codes (the run's operator, plus kVMArithOperators when the
// outer one is not an add).
constexpr int kVMCountLoops = 9 * kVMUpdateCodes;
constexpr uint8_t VM_CountLoopCode(uint8_t left, uint8_t right, bool outerAdd, uint8_t op)
{
    return uint8_t((left * 3 + right) * kVMUpdateCodes + (outerAdd ? 0 : kVMArithOperators) + op);
}

// Dispatch codes of the run loop: one per instruction form.
enum VMOp : uint8_t {
    OP_PUSH_CONST, // push of a typed constant (the operand is decoded)
    OP_PUSH_STRING,
    OP_PUSH_VAR,   // push.v and pushv
    OP_PUSH_LOCAL, // push.l
    OP_PUSH_GLOBAL,
    OP_PUSH_BUILTIN,
    OP_POP,        // pop and popv
    OP_POP_LOCAL,  // pop.v.v into a local slot, the direct form
    OP_POP_MOVE,   // pop.e: moves stack entries
    OP_POPZ,
    OP_DUP,
    OP_CONV,
    OP_CONV_IV,    // conv.i.v, the direct form
    OP_BINARY,     // the arithmetic, bitwise and shift operators
    OP_NEG,
    OP_NOT,
    OP_SET,
    OP_CALL_BUILTIN,
    OP_CALL_SCRIPT,
    OP_CALL_INDEX, // 499999 and extension functions
    OP_CALL_VALUE,
    OP_RET,
    OP_EXIT,
    OP_B,
    OP_BT,
    OP_BF,
    OP_PUSHENV,
    OP_POPENV,
    OP_BREAK,
    // Fused forms (the plain loop only; see VMFused).
    // Each fused kind takes kVMFusedForms codes, plus the form; an arithmetic
    // run kVMArithOperators per form, plus its operator (VM_ArithOperator),
    // so that its handler does its operator without looking it up.
    OP_FUSED_ARITH,
    OP_FUSED_COMPARE_BRANCH = OP_FUSED_ARITH + kVMFusedForms * kVMArithOperators,
    OP_FUSED_JUMP_COMPARE = OP_FUSED_COMPARE_BRANCH + kVMFusedForms, // `b` to a fused comparison
    // `push.v arg.N` and `ret.v`: a number argument returned straight from its slot.
    OP_FUSED_RETURN_ARGUMENT = OP_FUSED_JUMP_COMPARE + kVMFusedForms,
    // add, sub, mul or div with a value result, then `ret.v`: the result
    // returned without its push; kVMArithOperators codes, plus the operator
    // (VM_ArithOperator), so that the handler looks at its operands alone.
    OP_FUSED_RETURN_BINARY,
    // The same when both operands are values (`add.v.v`): their types need no look.
    OP_FUSED_RETURN_VALUES = OP_FUSED_RETURN_BINARY + kVMArithOperators,
    // `x = x op (a op b)` (a compound assignment, `x += a * b`): the push of a
    // local, a fused arithmetic run pushing a value, a value operator and the
    // store back into the same local, as one; kVMUpdateCodes codes per form
    // of the run's operands, plus the run's operator (VM_ArithOperator), plus
    // kVMArithOperators when the outer operator is not an add.
    OP_FUSED_UPDATE = OP_FUSED_RETURN_VALUES + kVMArithOperators,
    // A loop's step and back edge: `i = i + c` (or `- c`, a local and a
    // number constant, the result stored back into it) followed by a `b` to a
    // fused comparison, as one; a code per form of the comparison's operands.
    OP_FUSED_STEP_JUMP_COMPARE = OP_FUSED_UPDATE + kVMFusedForms * kVMUpdateCodes,
    // The same when the comparison weighs the stepped local against a
    // number constant (`for (i = 0; i < n; i++)` with a constant bound): its
    // left operand is the value the step has just stored.
    OP_FUSED_STEP_COUNT = OP_FUSED_STEP_JUMP_COMPARE + kVMFusedForms,
    // The branching fused forms above in code whose stack cannot outgrow the
    // room that its entry makes (see VMPrepared::roomFree): the same work
    // without the look at the room that their branch makes elsewhere.
    OP_FUSED_COMPARE_BRANCH_FREE = OP_FUSED_STEP_COUNT + 1,
    OP_FUSED_JUMP_COMPARE_FREE = OP_FUSED_COMPARE_BRANCH_FREE + kVMFusedForms,
    OP_FUSED_STEP_JUMP_COMPARE_FREE = OP_FUSED_JUMP_COMPARE_FREE + kVMFusedForms,
    OP_FUSED_STEP_COUNT_FREE = OP_FUSED_STEP_JUMP_COMPARE_FREE + kVMFusedForms,
    // An arithmetic run whose value is the one argument of the script call
    // right after it (VMFused::feedsCall): its codes laid out as
    // OP_FUSED_ARITH's, its handler going into the call at once, which is
    // kVMArithCallLength on from its head.
    OP_FUSED_ARITH_CALL = OP_FUSED_STEP_COUNT_FREE + 1,
    // A loop's step (OP_FUSED_STEP_COUNT) whose loop body is one compound
    // assignment (OP_FUSED_UPDATE) of another local: whole passes of step,
    // comparison and body run at once, the two locals kept in registers
    // (see VMFused::loopBody), then the step's own form goes on from where
    // they stopped. The same without the room's look (see roomFree).
    OP_FUSED_COUNT_LOOP = OP_FUSED_ARITH_CALL + kVMFusedForms * kVMArithOperators,
    OP_FUSED_COUNT_LOOP_FREE,
    // Makes room on the stack, then runs the instruction's own form (`base`):
    // the plain loop makes room at branches and function entries only, and a
    // long run of code without a branch gets one of these every kVMRoomRun
    // instructions.
    OP_ROOM,
};

// Most instructions the plain loop runs between two looks at the room left
// on the stack (each instruction adds at most one entry, or makes its own room).
constexpr int32_t kVMRoomRun = 24;
// Most entries code that takes no room checks may add (see VMPrepared::roomFree).
constexpr int32_t kVMRoomFreeGrowth = 32;

// One decoded instruction.
class CCode;

struct VMFused;

struct VMInstruction {
    uint8_t op;      // VMOp
    uint8_t t1, t2;  // first and second type
    uint8_t sub;     // sub-kind; for OP_BINARY the opcode byte's low 5 bits are in `code`. A fused
                     // form's head (a push) and a `b` to one: the instructions the run covers
    uint8_t code;    // the opcode byte
    uint8_t base;    // the instruction's own dispatch code (`op` may be a fused form starting here)
    uint16_t fused;  // a fused form: its entry in VMPrepared::fused
    int32_t imm;     // the signed immediate
    int32_t offset;  // byte offset of the instruction
    int32_t target;  // branch: instruction number; variables: the id; calls: the function index
    // A `b` to a fused comparison keeps a copy of that comparison's operand
    // sources, at hand without its record: `scope` the left one's slot or
    // argument, `ref` the right one's, `d` a constant one's value.
    int32_t scope;   // variables: the scope (INT32_MIN when it is popped); script calls: the script table's version of `callee`
    uint32_t ref;    // variables: the reference word; script calls: that version when the call takes the plain entry, else 0
    uint32_t word;   // the head word
    // Set when the code is prepared: a branch's target instruction, and a
    // fused form's record (`fused`), at hand without the function's tables.
    // A loop's step (OP_FUSED_STEP_*, a push that is no branch) keeps its
    // back edge's `notAbove` here and `above` in `stepAbove`: the loop's
    // next instruction one load from the step, not three. A script call
    // keeps its callee's start here, with `callee` (one load, not two).
    const VMInstruction* jump = nullptr;
    const VMFused* record = nullptr;
    // A fused form's head and a `b` to a fused comparison: the instruction
    // after the run it covers (the comparison's, for the `b`).
    const VMInstruction* after = nullptr;
    union {
        double d;
        int64_t l;
        int32_t i;
        float f;
        const char* s; // push.s: the text in the game data
        // A script call: the callee's entry as the table held it at version
        // `scope` (set by the first call; a table that changed since makes the
        // next call look the script up again).
        CCode* callee;
        const VMInstruction* stepAbove; // a loop's step: see `jump`
    };
};

// 64 bytes: a step over some instructions is a shift, not a multiply.
static_assert(sizeof(VMInstruction) == 64, "a power of two");

struct VMSource {
    uint8_t kind;
    int32_t index;
    double constant;
    // A slot's or argument's byte offset from the first one (index * 16):
    // its address is one add away. Set with the records' pointers, once the
    // code's fused forms are known.
    int64_t bytes = 0;
};

// A run of instructions that the plain loop does as one when its operands
// are numbers: two operand pushes, then an arithmetic operator whose result
// is pushed or stored into a local, or a comparison and a conditional
// branch. The instructions stay in place: when an operand is anything but a
// number the loop does the first instruction alone and goes on as usual, and
// a branch into the middle of the run finds the plain instructions.
struct VMFused {
    VMSource a, b;      // left and right operand
    uint8_t opcode;     // OPB_ADD, OPB_SUB, OPB_MUL, OPB_DIV
    uint8_t outer;      // an update (OP_FUSED_UPDATE): the operator applied to the local `dest` and the run's result
    uint8_t compare;    // the comparison kind
    bool onTrue;        // bt (else bf)
    uint8_t takenStates; // the comparison's four state bits, as the branch takes them (see VM_CompareHolds)
    // lt, le, ge and gt each look at one side of the epsilon only: the
    // difference times `sign` (-1 for lt and ge: negation is exact) lies
    // above the epsilon or not, and the branch goes on with `above` or
    // `notAbove`. eq and ne have a `sign` that is not a number: they, and a
    // difference or epsilon that is not a number, take the states.
    double sign;
    const VMInstruction* above;
    const VMInstruction* notAbove;
    const VMInstruction* after; // the instruction after the run
    bool valueResult;   // the result is a value (else a raw double)
    // An arithmetic run that pushes a value, followed by a script call of
    // one argument: that value, whose check the call skips (a branch to the
    // call finds its plain form, which checks). Its head takes
    // OP_FUSED_ARITH_CALL's codes.
    bool feedsCall = false;
    int32_t dest;       // arithmetic: the local slot stored into, -1 pushed
    int64_t destBytes = 0; // its byte offset (see VMSource::bytes)
    int32_t target;     // the branch's instruction
    const VMInstruction* jump; // the same, set when the code is prepared
    int32_t next;       // the instruction after the run
    // A loop's step (OP_FUSED_STEP_JUMP_COMPARE): what `i = i + c` or
    // `i = i - c` adds (c or -c: a subtraction is the addition of the negated
    // value, to the last bit).
    double stepBy = 0;
    // A step that takes OP_FUSED_COUNT_LOOP: its body's record, whether the
    // loop stays on the comparison's `above` way (else `notAbove`), and the
    // loop's routine (VM_CountLoopCode).
    const VMFused* loopBody = nullptr;
    bool loopStaysAbove = false;
    uint8_t loopCode = 0;
    // One past the highest local slot and argument the run reads or writes:
    // one comparison each with the running call's counts covers every index.
    uint64_t localsNeeded;
    int32_t argsNeeded;
};

// A prepared code block: the decoded instructions (then an `exit` past the
// end) and the map from code words to instruction numbers (-1 inside an
// operand; the entry at size / 4 is the end).
struct VMPrepared {
    std::vector<VMInstruction> instructions;
    std::vector<int32_t> offsetMap;
    std::vector<VMFused> fused;
    std::string error; // why the code was refused; empty when it may run
    bool usesLocals = false; // some instruction may reach the locals object
    // From any instruction on, the stack grows by at most kVMRoomFreeGrowth
    // entries on every way through the code (each instruction's effect is
    // known and no loop leaves entries behind): the room made at its entry
    // (a call's, or a run's start or resumption) lasts, so that the plain
    // loop need not look again at its branches.
    bool roomFree = false;
    int32_t users = 0;       // buffers sharing this form (buffers over the same code share one)

    // The instruction that starts at a byte offset, the end for the size,
    // else -1.
    int32_t AtOffset(int64_t offset) const
    {
        if (offset < 0 || (offset & 3) != 0 || offset / 4 >= int64_t(offsetMap.size()))
            return -1;
        return offsetMap[size_t(offset / 4)];
    }
};

// Decodes and checks a buffer's code (on first use; the result is kept with
// the buffer, and shared with every buffer over the same code and size until
// the last of them releases it). A refused block has its reason in `error`.
const VMPrepared* VMBuffer_Prepare(VMBuffer* buffer);

// The game data's string of that index, or null outside the table.
const char* VM_GameString(int32_t index);
