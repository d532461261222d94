// Decoding and checking byte code once per code block, its disassembly, and
// the line information of entries with debug records.
#include "code/builtin_functions.h"
#include "code/debugger.h"
#include "code/vm.h"
#include "code/vm_format.h"
#include "code/vm_run.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/variables.h"

#include <algorithm>
#include <limits>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kValueTypes = 0x7F;         // d f i l b v s
constexpr uint32_t kOperatorTypes = 0x7D;      // d i l b v s
constexpr uint32_t kPushTypes = 0x807F;        // d f i l b v s e
constexpr uint32_t kPopOrders = 0x8024;        // i v e
bool TypeIn(uint32_t type, uint32_t set) { return ((set >> type) & 1) != 0; }

// What each opcode byte is; bytes not listed are refused.
struct OpcodeRow {
    uint8_t byte;
    const char* mnemonic;
};
constexpr OpcodeRow kOpcodes[] = {
    {OPB_POPV, "popv"},       {OPB_CONV, "conv"},   {OPB_MUL, "mul"},       {OPB_DIV, "div"},
    {OPB_REM, "rem"},         {OPB_MOD, "mod"},     {OPB_ADD, "add"},       {OPB_SUB, "sub"},
    {OPB_AND, "and"},         {OPB_OR, "or"},       {OPB_XOR, "xor"},       {OPB_NEG, "neg"},
    {OPB_NOT, "not"},         {OPB_SHL, "shl"},     {OPB_SHR, "shr"},       {OPB_SET, "set"},
    {OPB_POP, "pop"},         {OPB_PUSHV, "pushv"}, {OPB_PUSHI, "push.i"},  {OPB_DUP, "dup"},
    {OPB_CALLV, "call"},      {OPB_RET, "ret"},     {OPB_EXIT, "exit"},     {OPB_POPZ, "popz"},
    {OPB_B, "b"},             {OPB_BT, "bt"},       {OPB_BF, "bf"},         {OPB_PUSHENV, "pushenv"},
    {OPB_POPENV, "popenv"},   {OPB_PUSH, "push"},   {OPB_PUSHLOC, "push.l"}, {OPB_PUSHGLB, "push.g"},
    {OPB_PUSHBLTN, "push.b"}, {OPB_CALL, "call"},   {OPB_BREAK, "break"},
};

const char* Mnemonic(uint32_t byte)
{
    for (const OpcodeRow& r : kOpcodes)
        if (r.byte == byte)
            return r.mnemonic;
    return nullptr;
}

struct Refusal {
    std::string text;
};

[[noreturn]] void Refuse(int32_t offset, uint32_t word, const char* why)
{
    char text[160];
    std::snprintf(text, sizeof text, "instruction %08x at offset %d: %s", word, offset, why);
    throw Refusal{text};
}

uint32_t Word(const VMBuffer* b, int32_t offset)
{
    uint32_t w;
    std::memcpy(&w, b->code + offset, 4);
    return w;
}

// Decodes a variable reference: the id, the scope (INT32_MIN when popped).
void DecodeReference(VMInstruction* in, uint32_t ref)
{
    in->ref = ref;
    in->target = int32_t(ref & kRefIdMask);
    if ((ref & kRefScopeImmediate) == 0) {
        in->scope = INT32_MIN;
    } else {
        in->scope = in->imm + ((ref & kRefScopeInstance) != 0 ? 100000 : 0);
    }
}

// A reference without an operand (pushv, popv): id -1, no index, the scope in the immediate.
void OperandlessReference(VMInstruction* in)
{
    in->ref = kRefNoIndex | kRefScopeImmediate;
    in->target = -1;
    in->scope = in->imm;
}

void DecodeOne(const VMBuffer* b, int32_t offset, VMInstruction* in)
{
    const uint32_t w = Word(b, offset);
    const uint32_t op = Head_Opcode(w);
    *in = VMInstruction{};
    in->word = w;
    in->code = uint8_t(op);
    in->t1 = uint8_t(Head_FirstType(w));
    in->t2 = uint8_t(Head_SecondType(w));
    in->sub = uint8_t(Head_SubKind(w));
    in->imm = Head_Immediate(w);
    in->offset = offset;
    in->scope = INT32_MIN;
    const uint8_t* operand = b->code + offset + 4;
    uint32_t op32 = 0;
    if ((op & kOpFlagOperand) != 0 && VM_ValueTypeSize(in->t1) >= 4)
        std::memcpy(&op32, operand, 4);
    switch (op) {
    case OPB_PUSH:
        if (in->t1 == VT_DSTRING) {
            // A text of the debugger's snippet: only while that snippet is prepared.
            const std::vector<std::string>* texts = g_DebuggerSnippetTexts;
            if (texts == nullptr)
                Refuse(offset, w, "no debugger snippet strings here");
            if (op32 >= texts->size())
                Refuse(offset, w, "string index outside the snippet's texts");
            in->op = OP_PUSH_STRING;
            in->t1 = VT_STRING;
            const std::string& text = (*texts)[op32];
            in->s = text.empty() ? nullptr : text.c_str();
            break;
        }
        if (!TypeIn(in->t1, kPushTypes))
            Refuse(offset, w, "bad type for push");
        if (in->t1 == VT_VAR) {
            in->op = OP_PUSH_VAR;
            DecodeReference(in, op32);
        } else if (in->t1 == VT_STRING) {
            in->op = OP_PUSH_STRING;
            in->s = VM_GameString(int32_t(op32));
            if (in->s == nullptr)
                Refuse(offset, w, "string index outside the string table");
        } else {
            in->op = OP_PUSH_CONST;
            if (in->t1 == VT_DOUBLE || in->t1 == VT_LONG)
                std::memcpy(&in->l, operand, 8);
            else if (in->t1 == VT_E)
                in->i = in->imm, in->t1 = VT_INT;
            else
                std::memcpy(&in->i, operand, 4);
        }
        break;
    case OPB_PUSHI:
        in->op = OP_PUSH_CONST;
        in->t1 = VT_INT;
        in->i = in->imm;
        break;
    case OPB_PUSHV:
        in->op = OP_PUSH_VAR;
        OperandlessReference(in);
        break;
    case OPB_PUSHLOC:
    case OPB_PUSHGLB:
    case OPB_PUSHBLTN:
        if (in->t1 != VT_VAR)
            Refuse(offset, w, "a variable push needs a variable reference");
        in->op = op == OPB_PUSHLOC ? OP_PUSH_LOCAL : op == OPB_PUSHGLB ? OP_PUSH_GLOBAL : OP_PUSH_BUILTIN;
        DecodeReference(in, op32);
        break;
    case OPB_POP:
    case OPB_POPV:
        if (!TypeIn(in->t1, kPopOrders))
            Refuse(offset, w, "Pop :: Execution Error - Instruction malformed");
        if (in->t1 == VT_E) {
            in->op = OP_POP_MOVE;
            break;
        }
        if (op == OPB_POP && in->t1 != VT_VAR && in->t1 != VT_INT)
            Refuse(offset, w, "bad order for pop");
        in->op = OP_POP;
        if (op == OPB_POP)
            DecodeReference(in, op32);
        else
            OperandlessReference(in);
        if (op == OPB_POP && in->t1 == VT_VAR && in->t2 == VT_VAR && in->scope == SCOPE_LOCAL)
            in->op = OP_POP_LOCAL;
        break;
    case OPB_POPZ:
        in->op = OP_POPZ;
        break;
    case OPB_DUP:
        in->op = OP_DUP;
        break;
    case OPB_CONV:
        if (!TypeIn(in->t1, kValueTypes) || !TypeIn(in->t2, kValueTypes))
            Refuse(offset, w, "DoConv :: Execution Error");
        in->op = in->t1 == VT_INT && in->t2 == VT_VAR && in->sub == 0 ? OP_CONV_IV : OP_CONV;
        break;
    case OPB_MUL:
    case OPB_DIV:
    case OPB_REM:
    case OPB_MOD:
    case OPB_ADD:
    case OPB_SUB:
    case OPB_AND:
    case OPB_OR:
    case OPB_XOR:
    case OPB_SHL:
    case OPB_SHR:
        if (!TypeIn(in->t1, kOperatorTypes) || !TypeIn(in->t2, kOperatorTypes))
            Refuse(offset, w, "bad operand types");
        in->op = OP_BINARY;
        break;
    case OPB_NEG:
    case OPB_NOT:
        if (!TypeIn(in->t1, kValueTypes))
            Refuse(offset, w, "bad operand type");
        in->op = op == OPB_NEG ? OP_NEG : OP_NOT;
        break;
    case OPB_SET:
        if (!TypeIn(in->t1, kOperatorTypes) || !TypeIn(in->t2, kOperatorTypes) || in->sub == 0)
            Refuse(offset, w, "bad comparison");
        in->op = OP_SET;
        break;
    case OPB_CALL:
        if (in->t1 != VT_INT || in->imm < 0)
            Refuse(offset, w, "DoCall :: Execution Engine type error");
        in->target = int32_t(op32);
        if (in->target >= 0 && in->target < kCallScriptBase) {
            if (in->target >= BuiltinFunction_Count())
                Refuse(offset, w, "built-in function index outside the table");
            if (in->imm < BuiltinFunction_FewestArguments(in->target))
                Refuse(offset, w, VM_WrongArgumentCount(in->target).c_str());
            in->op = OP_CALL_BUILTIN;
        } else if (in->target > kCallScriptBase - 1 && in->target < kCallScriptById) {
            in->op = OP_CALL_SCRIPT;
            in->ref = 0; // no callee kept yet: no table has version 0
            in->scope = 0;
            in->callee = nullptr;
        } else if (in->target >= kCallScriptById) {
            in->op = OP_CALL_INDEX;
        } else {
            Refuse(offset, w, "negative function index");
        }
        break;
    case OPB_CALLV:
        if (in->t1 != VT_VAR || in->imm < 0)
            Refuse(offset, w, "DoCall :: Execution Engine type error");
        in->op = OP_CALL_VALUE;
        break;
    case OPB_RET:
        if (!TypeIn(in->t1, kPushTypes))
            Refuse(offset, w, "bad type for ret");
        in->op = OP_RET;
        break;
    case OPB_EXIT:
        in->op = OP_EXIT;
        break;
    case OPB_B:
    case OPB_BT:
    case OPB_BF:
    case OPB_PUSHENV:
    case OPB_POPENV:
        in->op = op == OPB_B ? OP_B : op == OPB_BT ? OP_BT : op == OPB_BF ? OP_BF : op == OPB_PUSHENV ? OP_PUSHENV : OP_POPENV;
        break;
    case OPB_BREAK:
        in->op = OP_BREAK;
        break;
    default:
        Refuse(offset, w, "unknown instruction");
    }
}

// An operand push at instruction n that a fused form can read directly: its
// source, the type the operator must expect of it, and its length.
bool OperandAt(const VMPrepared* p, size_t n, VMSource* s, uint8_t* type, size_t* length)
{
    const std::vector<VMInstruction>& ins = p->instructions;
    if (n + 1 >= ins.size())
        return false;
    const VMInstruction& in = ins[n];
    *length = 1;
    // A local read by `push.v local.N` or `pushloc.v N`, or an argument.
    if (in.op == OP_PUSH_LOCAL) { // the slot of its id, whatever its reference word says
        *s = VMSource{SRC_LOCAL, in.target, 0};
        *type = VT_VAR;
        return true;
    }
    if (in.op == OP_PUSH_VAR && (in.ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex &&
        (in.scope == SCOPE_LOCAL || (in.scope == SCOPE_ARGUMENT && (in.target & 0xFF00) == 0))) {
        *s = VMSource{in.scope == SCOPE_LOCAL ? SRC_LOCAL : SRC_ARG, in.scope == SCOPE_LOCAL ? in.target : in.target & 0xFF, 0};
        *type = VT_VAR;
        return true;
    }
    // A double, or an integer (`pushi`, `push.i`, `push.e`), constant.
    if (in.op == OP_PUSH_CONST && (in.t1 == VT_DOUBLE || in.t1 == VT_INT)) {
        *s = VMSource{SRC_CONST, 0, in.t1 == VT_DOUBLE ? in.d : double(in.i)};
        *type = in.t1;
        // A constant made a value at once.
        const VMInstruction& next = ins[n + 1];
        if ((next.op == OP_CONV || next.op == OP_CONV_IV) && next.t1 == in.t1 && next.t2 == VT_VAR && next.sub == 0) {
            *type = VT_VAR;
            *length = 2;
        }
        return true;
    }
    return false;
}

// A fused comparison's head keeps its operands' sources at hand (the plain
// push reads neither `imm` nor, for a variable, the constant's place): `imm`
// the first variable operand's index, then a variable right operand's index
// in `i` or a constant right one in `d` (a constant left one is the push's own).
void KeepSources(VMInstruction* head, const VMFused& f)
{
    if (f.a.kind != SRC_CONST) {
        head->imm = f.a.index;
        if (f.b.kind == SRC_CONST)
            head->d = f.b.constant;
        else
            head->i = f.b.index;
    } else {
        head->imm = f.b.index;
    }
}

// Finds the runs that fused forms take (see VMFused).
void Fuse(VMPrepared* p)
{
    std::vector<VMInstruction>& ins = p->instructions;
    for (size_t n = 0; n + 3 < ins.size() && p->fused.size() < 0xFFFF; ++n) {
        VMFused f{};
        uint8_t ta = 0, tb = 0;
        size_t la = 0, lb = 0;
        if (!OperandAt(p, n, &f.a, &ta, &la) || !OperandAt(p, n + la, &f.b, &tb, &lb))
            continue;
        size_t at = n + la + lb;
        if (at + 1 >= ins.size())
            continue;
        const VMInstruction& op = ins[at];
        // The operator's first type is its right (top) operand. An integer
        // constant meets a value only: the operator then works in doubles,
        // as the fused form does (two integers make an integer).
        if (op.t1 != tb || op.t2 != ta)
            continue;
        if ((ta == VT_INT && tb != VT_VAR) || (tb == VT_INT && ta != VT_VAR))
            continue;
        uint8_t kind;
        if (op.op == OP_BINARY && op.sub == 0 &&
            (op.code == OPB_ADD || op.code == OPB_SUB || op.code == OPB_MUL || op.code == OPB_DIV)) {
            f.opcode = op.code;
            f.valueResult = ta == VT_VAR || tb == VT_VAR;
            f.dest = -1;
            const VMInstruction& store = ins[at + 1];
            if (f.valueResult && store.op == OP_POP_LOCAL && (store.ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex) {
                f.dest = store.target;
                ++at;
            }
            f.next = int32_t(at + 1);
            f.feedsCall = f.valueResult && f.dest < 0 && ins[at + 1].op == OP_CALL_SCRIPT && ins[at + 1].imm == 1 &&
                          at + 1 - n == size_t(kVMArithCallLength);
            kind = OP_FUSED_ARITH;
        } else if (op.op == OP_SET && op.sub >= 1 && op.sub <= 6 &&
                   (ins[at + 1].op == OP_BT || ins[at + 1].op == OP_BF) &&
                   (f.a.kind != SRC_CONST || ins[n].t1 == VT_DOUBLE)) {
            // (A constant left operand is read from its push's own double.)
            f.compare = op.sub;
            f.onTrue = ins[at + 1].op == OP_BT;
            f.takenStates = uint8_t(f.onTrue ? VM_CompareHolds(f.compare) : ~VM_CompareHolds(f.compare) & 0xFu);
            // Taken above (0xC) or not above (0x3): the difference's own side;
            // taken below (0xA) or not below (0x5): the negated difference above.
            const uint8_t t = f.takenStates;
            f.sign = t == 0xC || t == 0x3 ? 1.0 : t == 0xA || t == 0x5 ? -1.0 : std::numeric_limits<double>::quiet_NaN();
            f.target = ins[at + 1].target;
            f.next = int32_t(at + 2);
            kind = OP_FUSED_COMPARE_BRANCH;
        } else {
            continue;
        }
        for (const VMSource* s : {&f.a, &f.b}) {
            if (s->kind == SRC_LOCAL)
                f.localsNeeded = std::max<uint64_t>(f.localsNeeded, uint64_t(uint32_t(s->index)) + 1);
            else if (s->kind == SRC_ARG)
                f.argsNeeded = std::max(f.argsNeeded, s->index + 1);
        }
        if (kind == OP_FUSED_ARITH && f.dest >= 0)
            f.localsNeeded = std::max<uint64_t>(f.localsNeeded, uint64_t(f.dest) + 1);
        const uint8_t form = VM_FusedForm(f.a.kind, f.b.kind);
        ins[n].sub = uint8_t(f.next - int32_t(n));
        ins[n].op = kind == OP_FUSED_ARITH ? uint8_t(kind + form * kVMArithOperators + VM_ArithOperator(f.opcode))
                                           : uint8_t(kind + form);
        ins[n].fused = uint16_t(p->fused.size());
        if (kind == OP_FUSED_COMPARE_BRANCH)
            KeepSources(&ins[n], f);
        p->fused.push_back(f);
    }
    // Returns of an argument or of an operator's value: the instruction
    // before a plain `ret.v` (each keeps its own form for a fallback).
    for (size_t n = 0; n + 1 < ins.size(); ++n) {
        const VMInstruction& in = ins[n];
        const VMInstruction& ret = ins[n + 1];
        if (ret.op != OP_RET || ret.t1 != VT_VAR)
            continue;
        if (in.op == OP_PUSH_VAR && in.scope == SCOPE_ARGUMENT &&
            (in.ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex && (in.target & 0xFF00) == 0)
            ins[n].op = OP_FUSED_RETURN_ARGUMENT;
        else if (in.op == OP_BINARY && in.sub == 0 && (in.t1 == VT_VAR || in.t2 == VT_VAR) &&
                 (in.code == OPB_ADD || in.code == OPB_SUB || in.code == OPB_MUL || in.code == OPB_DIV))
            ins[n].op = uint8_t((in.t1 == VT_VAR && in.t2 == VT_VAR ? OP_FUSED_RETURN_VALUES : OP_FUSED_RETURN_BINARY) +
                                VM_ArithOperator(in.code));
    }
    // Compound assignments of a local: its push, a fused run pushing a value,
    // a value operator and the store into the same local (by then every
    // arithmetic run is known; each instruction keeps its own form).
    for (size_t n = 0; n + 1 < ins.size() && p->fused.size() < 0xFFFF; ++n) {
        const VMInstruction& head = ins[n];
        const bool local = (head.op == OP_PUSH_LOCAL) ||
                           (head.op == OP_PUSH_VAR && head.scope == SCOPE_LOCAL &&
                            (head.ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex);
        const uint8_t inner = ins[n + 1].op;
        if (!local || inner < OP_FUSED_ARITH || inner >= OP_FUSED_COMPARE_BRANCH)
            continue;
        const VMFused& run = p->fused[ins[n + 1].fused];
        const size_t at = size_t(run.next);
        if (run.dest >= 0 || !run.valueResult || at + 1 >= ins.size())
            continue;
        const VMInstruction& op = ins[at];
        const VMInstruction& store = ins[at + 1];
        if (op.op != OP_BINARY || op.sub != 0 || op.t1 != VT_VAR || op.t2 != VT_VAR ||
            !(op.code == OPB_ADD || op.code == OPB_SUB || op.code == OPB_MUL || op.code == OPB_DIV) ||
            store.op != OP_POP_LOCAL || (store.ref & (kRefNoIndex | kRefElementFlag)) != kRefNoIndex ||
            store.target != head.target || int32_t(at + 2 - n) != kVMUpdateLength)
            continue;
        VMFused u = run;
        u.feedsCall = false;
        u.dest = head.target;
        u.outer = op.code;
        u.next = int32_t(at + 2);
        u.localsNeeded = std::max<uint64_t>(u.localsNeeded, uint64_t(uint32_t(head.target)) + 1);
        ins[n].op = uint8_t(OP_FUSED_UPDATE + VM_FusedForm(u.a.kind, u.b.kind) * kVMUpdateCodes +
                            (u.outer == OPB_ADD ? 0 : kVMArithOperators) + VM_ArithOperator(u.opcode));
        ins[n].sub = uint8_t(u.next - int32_t(n));
        ins[n].fused = uint16_t(p->fused.size());
        p->fused.push_back(u);
    }
    for (VMInstruction& in : ins)
        if (in.op == OP_B && ins[size_t(in.target)].op >= OP_FUSED_COMPARE_BRANCH &&
            ins[size_t(in.target)].op < OP_FUSED_COMPARE_BRANCH + kVMFusedForms) {
            in.op = uint8_t(OP_FUSED_JUMP_COMPARE + (ins[size_t(in.target)].op - OP_FUSED_COMPARE_BRANCH));
            in.sub = ins[size_t(in.target)].sub;
            in.fused = ins[size_t(in.target)].fused;
            const VMFused& f = p->fused[in.fused];
            in.scope = f.a.index;
            in.ref = uint32_t(f.b.index);
            in.d = f.a.kind == SRC_CONST ? f.a.constant : f.b.constant;
        }
    // A loop's step before its back edge: a run that stores `local op
    // constant` into that local, then a `b` to a fused comparison (the
    // run's head keeps its record and length; the `b` keeps its own form).
    for (VMInstruction& head : ins) {
        if (head.op < OP_FUSED_ARITH || head.op >= OP_FUSED_COMPARE_BRANCH)
            continue;
        VMFused& run = p->fused[head.fused];
        const uint8_t back = ins[size_t(run.next)].op;
        if (run.a.kind == SRC_LOCAL && run.b.kind == SRC_CONST && run.dest == run.a.index &&
            (run.opcode == OPB_ADD || run.opcode == OPB_SUB) && back >= OP_FUSED_JUMP_COMPARE &&
            back < OP_FUSED_JUMP_COMPARE + kVMFusedForms) {
            head.op = uint8_t(OP_FUSED_STEP_JUMP_COMPARE + (back - OP_FUSED_JUMP_COMPARE));
            const VMFused& compare = p->fused[ins[size_t(run.next)].fused];
            if (compare.a.kind == SRC_LOCAL && compare.b.kind == SRC_CONST && compare.a.index == run.dest)
                head.op = OP_FUSED_STEP_COUNT;
            run.stepBy = run.opcode == OPB_ADD ? run.b.constant : -run.b.constant;
        }
    }
}

// A loop's step whose loop body is one compound assignment, from the
// comparison's way that stays in the loop straight to the step: whole passes
// run at once (OP_FUSED_COUNT_LOOP). The comparison must look at one side of
// the epsilon (eq and ne look at both), and the body must assign another
// local than the step's.
void FuseCountLoop(VMPrepared* p, VMInstruction& step)
{
    VMFused& run = p->fused[step.fused];
    const VMFused& compare = *step.after->record;
    if (compare.sign != compare.sign)
        return;
    for (const bool staysAbove : {true, false}) {
        const VMInstruction* body = staysAbove ? step.stepAbove : step.jump;
        const VMInstruction* leave = staysAbove ? step.jump : step.stepAbove;
        if (body == leave || body->op < OP_FUSED_UPDATE || body->op >= OP_FUSED_STEP_JUMP_COMPARE ||
            body + kVMUpdateLength != &step)
            continue;
        const VMFused& u = *body->record;
        if (u.dest == run.dest)
            continue;
        auto kind = [&](const VMSource& s) {
            if (s.kind != SRC_LOCAL)
                return LOOP_FIXED;
            return s.index == run.dest ? LOOP_STEPPED : s.index == u.dest ? LOOP_ASSIGNED : LOOP_FIXED;
        };
        run.loopBody = &u;
        run.loopStaysAbove = staysAbove;
        run.loopCode = VM_CountLoopCode(kind(u.a), kind(u.b), u.outer == OPB_ADD, VM_ArithOperator(u.opcode));
        step.op = OP_FUSED_COUNT_LOOP;
        return;
    }
}

// The most that an instruction adds to the stack on its way on (a negative
// number: the fewest it takes off), for the forms whose effect is fixed by
// their encoding; false for the others (a `dup`'s size, a with-block's
// targets, a `pop.e`'s moves, the `break` forms), which the weighing of
// RoomFree does not take.
bool StackEffect(const VMInstruction& in, int32_t* effect)
{
    switch (in.op) {
    case OP_PUSH_CONST:
    case OP_PUSH_STRING:
    case OP_PUSH_VAR: // an indexed read takes its index (and instance) off first
    case OP_PUSH_LOCAL:
    case OP_PUSH_GLOBAL:
    case OP_PUSH_BUILTIN:
        *effect = 1;
        return true;
    case OP_CONV:
    case OP_CONV_IV:
    case OP_NEG:
    case OP_NOT:
    case OP_B:
        *effect = 0;
        return true;
    case OP_POP_LOCAL:
    case OP_POPZ:
    case OP_BINARY:
    case OP_SET:
    case OP_BT:
    case OP_BF:
        *effect = -1;
        return true;
    case OP_POP:
        // The value goes (with its place's entries); a delete pushes its answer
        // and an unset store takes no value.
        *effect = -1;
        return in.t2 != VT_DELETE && in.t2 != VT_UNSET;
    case OP_CALL_BUILTIN:
    case OP_CALL_SCRIPT:
        *effect = 1 - in.imm; // the result in place of the arguments
        return true;
    case OP_RET:
    case OP_EXIT:
        *effect = 0;
        return true;
    default:
        return false;
    }
}

// Whether the stack can grow by more than kVMRoomFreeGrowth entries from
// any instruction on (see VMPrepared::roomFree): the most each instruction
// can lead to, the most of its successors' plus its own effect, taken to a
// fixed point; a loop that leaves entries behind never reaches one and
// passes the bound.
bool RoomFree(const VMPrepared* p)
{
    const std::vector<VMInstruction>& ins = p->instructions;
    std::vector<int32_t> effect(ins.size()), growth(ins.size(), 0);
    for (size_t n = 0; n < ins.size(); ++n)
        if (!StackEffect(ins[n], &effect[n]))
            return false;
    // Sweeps from the end: code that runs forwards settles in one, each loop
    // nested in another takes one more.
    constexpr int kSweeps = 16;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        bool changed = false;
        for (size_t n = ins.size(); n-- > 0;) {
            const VMInstruction& in = ins[n];
            if (in.op == OP_RET || in.op == OP_EXIT)
                continue;
            int32_t after = 0;
            if (in.op != OP_B)
                after = growth[n + 1];
            if (in.op == OP_B || in.op == OP_BT || in.op == OP_BF)
                after = std::max(after, growth[size_t(in.target)]);
            const int32_t g = std::max(0, effect[n] + after);
            if (g > kVMRoomFreeGrowth)
                return false;
            if (g > growth[n]) {
                growth[n] = g;
                changed = true;
            }
        }
        if (!changed)
            return true;
    }
    return false;
}

// Whether the plain loop makes room on the stack after this instruction
// (every instruction that can move to another place than the next does).
bool KeepsRoom(uint8_t base)
{
    return base == OP_B || base == OP_BT || base == OP_BF || base == OP_PUSHENV || base == OP_POPENV ||
           base == OP_RET || base == OP_EXIT;
}

// Marks a room check in every longer run of instructions that keep no room,
// so that the stack cannot outgrow the room made at the run's start.
void PlaceRoomChecks(VMPrepared* p)
{
    int32_t run = 0;
    for (VMInstruction& in : p->instructions) {
        if (KeepsRoom(in.base)) {
            run = 0;
        } else if (++run >= kVMRoomRun) {
            in.op = OP_ROOM;
            run = 0;
        }
    }
}

void Decode(const VMBuffer* b, VMPrepared* p)
{
    if (b->size < 0 || (b->size & 3) != 0 || (b->size > 0 && b->code == nullptr))
        throw Refusal{"code size " + std::to_string(b->size) + " is not a whole number of words"};
    const int32_t words = b->size / 4;
    p->offsetMap.assign(size_t(words) + 1, -1);
    int32_t count = 0;
    for (int32_t at = 0; at < b->size;) {
        const uint32_t w = Word(b, at);
        if (Mnemonic(Head_Opcode(w)) == nullptr)
            Refuse(at, w, "unknown instruction");
        const int32_t length = Instruction_Length(w);
        if (length > b->size - at)
            Refuse(at, w, "the operand runs past the end of the code");
        p->offsetMap[size_t(at / 4)] = count++;
        at += length;
    }
    p->offsetMap[size_t(words)] = count;
    p->instructions.resize(size_t(count) + 1);
    for (int32_t at = 0, n = 0; at < b->size; ++n) {
        VMInstruction* in = &p->instructions[size_t(n)];
        DecodeOne(b, at, in);
        // The popenv that leaves a with-block at once carries types, no target.
        const bool leave = in->code == OPB_POPENV && in->t2 == VT_E && in->t1 == VT_DOUBLE;
        if ((in->code & kOpFlagBranch) != 0 && (in->code & kOpFlagOperand) == 0 && in->code != OPB_BREAK && !leave) {
            const int64_t target = int64_t(at) + 4 * int64_t(Head_BranchWords(in->word));
            in->target = p->AtOffset(target);
            if (in->target < 0)
                Refuse(at, in->word, "branch target is not the start of an instruction");
            in->jump = &p->instructions[size_t(in->target)];
        }
        at += Instruction_Length(in->word);
        // Locals are reached through their scopes (or a scope taken from the stack).
        const bool variable = in->op == OP_PUSH_VAR || in->op == OP_POP || in->op == OP_POP_LOCAL ||
                              in->op == OP_PUSH_LOCAL;
        if (variable && (in->op == OP_PUSH_LOCAL || in->op == OP_POP_LOCAL || in->scope == SCOPE_LOCAL ||
                         in->scope == SCOPE_MEMBER || in->scope == INT32_MIN))
            p->usesLocals = true;
    }
    // Running off the end: the function returns the number 0.
    VMInstruction& end = p->instructions.back();
    end = VMInstruction{};
    end.op = OP_RET;
    end.t1 = VT_E;
    end.sub = 1; // marks the end
    end.offset = b->size;
    for (VMInstruction& in : p->instructions)
        in.base = in.op;
    // Before the fused forms, which then never reach over a room check.
    p->roomFree = RoomFree(p);
    if (!p->roomFree)
        PlaceRoomChecks(p);
    Fuse(p);
    // The records stay where they are from here on.
    for (VMFused& f : p->fused) {
        f.a.bytes = int64_t(f.a.index) * int64_t(sizeof(RValue));
        f.b.bytes = int64_t(f.b.index) * int64_t(sizeof(RValue));
        f.destBytes = int64_t(f.dest) * int64_t(sizeof(RValue));
        f.jump = &p->instructions[size_t(f.target)];
        f.after = &p->instructions[size_t(f.next)];
        const bool takenAbove = f.takenStates == 0xC || f.takenStates == 0xA;
        f.above = takenAbove ? f.jump : f.after;
        f.notAbove = takenAbove ? f.after : f.jump;
    }
    for (VMInstruction& in : p->instructions)
        if ((in.op >= OP_FUSED_ARITH && in.op < OP_FUSED_RETURN_ARGUMENT) || (in.op >= OP_FUSED_UPDATE && in.op < OP_ROOM)) {
            in.record = &p->fused[in.fused];
            const bool jump = in.op >= OP_FUSED_JUMP_COMPARE && in.op < OP_FUSED_JUMP_COMPARE + kVMFusedForms;
            in.after = (jump ? in.jump : &in) + in.sub;
        }
    for (VMInstruction& in : p->instructions)
        if ((in.op >= OP_FUSED_STEP_JUMP_COMPARE && in.op < OP_FUSED_STEP_JUMP_COMPARE + kVMFusedForms) ||
            in.op == OP_FUSED_STEP_COUNT) {
            in.jump = in.after->record->notAbove;
            in.stepAbove = in.after->record->above;
        }
    for (VMInstruction& in : p->instructions)
        if (in.op == OP_FUSED_STEP_COUNT)
            FuseCountLoop(p, in);
    for (VMInstruction& in : p->instructions)
        if (in.op >= OP_FUSED_ARITH && in.op < OP_FUSED_COMPARE_BRANCH && in.record->feedsCall)
            in.op = uint8_t(in.op - OP_FUSED_ARITH + OP_FUSED_ARITH_CALL);
    // Last, once every fused form is known: their branches' forms without the room's look.
    if (p->roomFree)
        for (VMInstruction& in : p->instructions) {
            if (in.op >= OP_FUSED_COMPARE_BRANCH && in.op < OP_FUSED_COMPARE_BRANCH + kVMFusedForms)
                in.op = uint8_t(in.op - OP_FUSED_COMPARE_BRANCH + OP_FUSED_COMPARE_BRANCH_FREE);
            else if (in.op >= OP_FUSED_JUMP_COMPARE && in.op < OP_FUSED_JUMP_COMPARE + kVMFusedForms)
                in.op = uint8_t(in.op - OP_FUSED_JUMP_COMPARE + OP_FUSED_JUMP_COMPARE_FREE);
            else if (in.op >= OP_FUSED_STEP_JUMP_COMPARE && in.op < OP_FUSED_STEP_JUMP_COMPARE + kVMFusedForms)
                in.op = uint8_t(in.op - OP_FUSED_STEP_JUMP_COMPARE + OP_FUSED_STEP_JUMP_COMPARE_FREE);
            else if (in.op == OP_FUSED_STEP_COUNT)
                in.op = OP_FUSED_STEP_COUNT_FREE;
            else if (in.op == OP_FUSED_COUNT_LOOP)
                in.op = OP_FUSED_COUNT_LOOP_FREE;
        }
}

} // namespace

bool g_VMDisassembleOnRun = false;
bool g_VMTrace = false;

std::string VM_WrongArgumentCount(int32_t builtin)
{
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int declared = 0;
    const char* name = BuiltinFunction_GetEntry(builtin, &entry, &routine, &declared) ? entry->name : "<built-in>";
    return std::string(name) + "() - wrong number of arguments";
}

const char* VM_GameString(int32_t index)
{
    const char* text = nullptr;
    uint32_t length = 0;
    if (index < 0 || g_VMVariableHooks.gameString == nullptr ||
        !g_VMVariableHooks.gameString(uint32_t(index), &text, &length))
        return nullptr;
    return text;
}

namespace {

// The prepared forms by code block: entries of one chunk that point into
// shared code decode it once. Each form counts its buffers, so that the
// last one to let go frees it and no buffer keeps a freed form.
struct CodeKey {
    const uint8_t* code;
    int32_t size;
    bool operator==(const CodeKey& o) const { return code == o.code && size == o.size; }
};
struct CodeKeyHash {
    size_t operator()(const CodeKey& k) const
    {
        return std::hash<const void*>()(k.code) ^ (size_t(uint32_t(k.size)) << 1);
    }
};
std::unordered_map<CodeKey, VMPrepared*, CodeKeyHash>& PreparedCache()
{
    static auto* cache = new std::unordered_map<CodeKey, VMPrepared*, CodeKeyHash>;
    return *cache;
}

} // namespace

const VMPrepared* VMBuffer_Prepare(VMBuffer* buffer)
{
    if (buffer->prepared != nullptr)
        return buffer->prepared;
    const CodeKey key{buffer->code, buffer->size};
    auto found = PreparedCache().find(key);
    if (found != PreparedCache().end()) {
        ++found->second->users;
        buffer->prepared = found->second;
        return buffer->prepared;
    }
    auto* p = new VMPrepared;
    try {
        Decode(buffer, p);
    } catch (const Refusal& r) {
        p->instructions.clear();
        p->offsetMap.clear();
        p->error = r.text;
    }
    p->users = 1;
    PreparedCache()[key] = p;
    buffer->prepared = p;
    return p;
}

void VMBuffer::ReleasePrepared()
{
    VMPrepared* p = prepared;
    prepared = nullptr;
    if (p == nullptr || --p->users > 0)
        return;
    auto found = PreparedCache().find(CodeKey{code, size});
    if (found != PreparedCache().end() && found->second == p)
        PreparedCache().erase(found);
    delete p;
}

// --- disassembly -----------------------------------------------------------------------------

const char* VM_OpcodeName(uint32_t opcode, uint32_t headWord)
{
    if (opcode == OPB_BREAK) {
        static const char* const kBreaks[] = {"break", "chkindex", "pushaf", "popaf", "pushac", "setowner",
                                              "isstaticok", "setstatic", "savearef", "restorearef"};
        const int32_t n = -Head_Immediate(headWord);
        return n >= 0 && n < int32_t(std::size(kBreaks)) ? kBreaks[n] : "break";
    }
    const char* m = Mnemonic(opcode);
    return m != nullptr ? m : "unknown";
}

const char* VM_TypeSuffix(uint32_t type)
{
    static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                              ".~", ".u", "",   "",   "",   "",   "",   ".e"};
    return type < 16 ? kSuffixes[type] : "";
}

int32_t VM_DisassembleOne(const char*, const VMBuffer* code, int32_t offset, tagIConsole* console)
{
    if (offset < 0 || offset + 4 > code->size)
        return code->size;
    const uint32_t w = Word(code, offset);
    const uint32_t op = Head_Opcode(w);
    const int32_t length = std::min(Instruction_Length(w), code->size - offset);
    const uint8_t* at = code->code + offset;
    std::string line;
    char piece[4096];
    std::snprintf(piece, sizeof piece, "[%08x] %08x : ", uint32_t(reinterpret_cast<uintptr_t>(at)), uint32_t(offset));
    line += piece;
    int column = 11;
    for (int32_t i = 0; i < length; ++i) {
        std::snprintf(piece, sizeof piece, "%02x", at[i]);
        line += piece;
        column += 2;
    }
    for (; column < 36; ++column)
        line += ' ';
    const char* mnemonic = VM_OpcodeName(op, w);
    line += mnemonic;
    column += int(std::strlen(mnemonic));
    const uint32_t t1 = Head_FirstType(w), t2 = Head_SecondType(w);
    if ((op & (kOpFlagOneType | kOpFlagBranch)) == kOpFlagOneType) {
        line += VM_TypeSuffix(t1);
        column += 2;
    } else if ((op & (kOpFlagOneType | kOpFlagBranch)) == 0) {
        line += VM_TypeSuffix(t1);
        line += VM_TypeSuffix(t2);
        column += 4;
    }
    for (; column < 46; ++column)
        line += ' ';
    const uint8_t* operand = at + 4;
    piece[0] = 0;
    if (op == OPB_PUSHI) {
        std::snprintf(piece, sizeof piece, "%d", Head_Immediate(w));
    } else if ((op & kOpFlagOperand) != 0 && length == Instruction_Length(w)) {
        double d;
        float f;
        int32_t i;
        int64_t l;
        switch (t1) {
        case VT_DOUBLE:
            std::memcpy(&d, operand, 8);
            std::snprintf(piece, sizeof piece, "%f", d);
            break;
        case VT_FLOAT:
            std::memcpy(&f, operand, 4);
            std::snprintf(piece, sizeof piece, "%f", double(f));
            break;
        case VT_INT: {
            std::memcpy(&i, operand, 4);
            BuiltinFunctionEntry* entry = nullptr;
            TRoutine routine = nullptr;
            int argc = 0;
            if (op == OPB_CALL && i >= 0 && i < 100000 && i < BuiltinFunction_Count() &&
                BuiltinFunction_GetEntry(i, &entry, &routine, &argc) && entry != nullptr)
                std::snprintf(piece, sizeof piece, "%s", entry->name);
            else
                std::snprintf(piece, sizeof piece, "%d", i);
            break;
        }
        case VT_LONG:
            std::memcpy(&l, operand, 8);
            std::snprintf(piece, sizeof piece, "%lld", static_cast<long long>(l));
            break;
        case VT_BOOL:
            std::memcpy(&i, operand, 4);
            std::snprintf(piece, sizeof piece, "%s", i == 1 ? "true" : "false");
            break;
        case VT_VAR: {
            uint32_t ref;
            std::memcpy(&ref, operand, 4);
            if ((ref & kRefScopeImmediate) != 0) {
                const char* name = Variable_GetName(int32_t(ref & kRefIdMask));
                std::snprintf(piece, sizeof piece, "$%s$", name != nullptr ? name : "");
            } else {
                std::snprintf(piece, sizeof piece, "$unknown$");
            }
            break;
        }
        case VT_STRING: {
            std::memcpy(&i, operand, 4);
            const char* text = VM_GameString(i);
            std::snprintf(piece, sizeof piece, "\"%s\"", text != nullptr ? text : "");
            break;
        }
        case VT_DSTRING:
            std::snprintf(piece, sizeof piece, "\"\"");
            break;
        default:
            break;
        }
    } else if ((op & kOpFlagBranch) != 0 && (op & kOpFlagOperand) == 0 && op != OPB_BREAK) {
        std::snprintf(piece, sizeof piece, "0x%08x", uint32_t(offset + 4 * Head_BranchWords(w)));
    } else if (t1 == VT_E && (op & (kOpFlagOneType | kOpFlagBranch)) == kOpFlagOneType) {
        std::snprintf(piece, sizeof piece, "%d", Head_Immediate(w));
    }
    line += piece;
    line += '\n';
    console->Output("%s", line.c_str());
    return offset + Instruction_Length(w);
}

void VM_Disassemble(const char* name, const VMBuffer* code, tagIConsole* console)
{
    for (int32_t at = 0; at < code->size;)
        at = VM_DisassembleOne(name, code, at, console);
}

// --- line information --------------------------------------------------------------------------

namespace {

struct LineRecord {
    uint32_t position; // character index
    uint32_t line;
    std::string file;
};

bool IsCharStart(char c) { return (uint8_t(c) & 0xC0) != 0x80; }

// The line index of a source text, built on first use and kept.
const std::vector<LineRecord>& LineIndex(const char* source)
{
    static std::unordered_map<const char*, std::vector<LineRecord>> cache;
    auto found = cache.find(source);
    if (found != cache.end())
        return found->second;
    std::vector<LineRecord> records{{0, 1, {}}};
    uint32_t characters = 0, line = 1;
    std::string file;
    for (const char* p = source; *p != 0; ++p) {
        if (!IsCharStart(*p))
            continue;
        if (*p == '\n') {
            // "#line <file> <number>" from the second byte of the next line.
            if (p[1] != 0 && std::strncmp(p + 2, "#line ", 6) == 0) {
                const char* name = p + 8;
                const char* end = name;
                while (*end != 0 && *end != ' ' && *end != '\n')
                    ++end;
                file.assign(name, end);
                line = uint32_t(std::strtol(end, nullptr, 10) - 1);
            }
            records.push_back({characters, line + 1, file});
            ++line;
        }
        ++characters;
    }
    records.push_back({characters, line, {}});
    return cache.emplace(source, std::move(records)).first->second;
}

} // namespace

bool DebugInfo_FindLineEntry(const VMBuffer* table, uint32_t offset, DebugLineEntry* entry)
{
    if (table == nullptr || table->code == nullptr)
        return false;
    const int32_t count = table->size / 8;
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        DebugLineEntry e;
        std::memcpy(&e, table->code + 8 * i, 8);
        if (e.offset > offset)
            break;
        *entry = e;
        found = true;
    }
    return found;
}

int DebugInfo_GetLine(const DebugLineEntry* entry, const char* source, char** file)
{
    if (entry == nullptr || source == nullptr)
        return -1;
    const std::vector<LineRecord>& r = LineIndex(source);
    int lo = 0, hi = int(r.size()) - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (r[size_t(mid)].position <= entry->position && r[size_t(mid) + 1].position > entry->position) {
            lo = hi = mid;
            break;
        }
        if (r[size_t(mid)].position > entry->position)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo + 1 >= int(r.size()) || r[size_t(lo)].position > entry->position ||
        r[size_t(lo) + 1].position <= entry->position)
        return -1;
    if (file != nullptr)
        *file = r[size_t(lo)].file.empty() ? nullptr : Memory_StrDup(r[size_t(lo)].file.c_str());
    return int(r[size_t(lo)].line);
}

const char* DebugInfo_GetSourceLine(const DebugLineEntry* entry, const char* source)
{
    static char buffer[256];
    if (entry == nullptr || source == nullptr)
        return "<unknown source line>";
    const std::vector<LineRecord>& r = LineIndex(source);
    const uint32_t characters = r.back().position;
    const uint32_t stop = characters == 0 ? 0 : std::min(entry->position, characters - 1);
    const char* start = source;
    uint32_t index = 0;
    for (const char* p = source; *p != 0 && index < stop; ++p) {
        if (!IsCharStart(*p))
            continue;
        if (*p == '\n')
            start = p + 1;
        ++index;
    }
    size_t n = 0;
    while (start[n] != 0 && start[n] != '\n' && n < sizeof buffer - 1)
        ++n;
    // Never cut a character in two.
    while (n > 0 && start[n] != 0 && start[n] != '\n' && !IsCharStart(start[n]))
        --n;
    std::memcpy(buffer, start, n);
    buffer[n] = 0;
    return buffer;
}
