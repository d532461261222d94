// The state of one interpreter run and the stack primitives its handlers
// share. Internal to the code module.
//
// The value stack is a block of 16-byte slots that grows towards its base;
// beside it one tag byte per slot says what the slot holds (a raw 4- or
// 8-byte number, a string value or a full value). Every entry taken off the
// stack is checked against the current function's floor and against the
// kind the instruction expects, so byte code cannot read past its own
// entries or take a number for a reference.
#pragma once

#include "code/builtin_functions.h"
#include "code/vm.h"
#include "code/vm_format.h"
#include "value/object_base.h"
#include "value/callstack.h"
#include "value/rvalue.h"
#include "value/operators.h"
#include "value/text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// TAG_ELEM: an element designator of a write through nested arrays: the
// array (`ptr`) and the element's number (`flags`), looked up again at each
// use, so that a designator never points into storage that has moved.
enum VMTag : uint8_t { TAG_NONE = 0, TAG_RAW4 = 1, TAG_RAW8 = 2, TAG_STR = 3, TAG_VAL = 4, TAG_ELEM = 5 };

// The tag of a value type on the stack (0: the type takes no stack entry).
inline uint8_t VM_TagOf(uint32_t type)
{
    static constexpr uint8_t kTags[16] = {TAG_RAW8, TAG_RAW4, TAG_RAW4, TAG_RAW8, TAG_RAW4, TAG_VAL, TAG_STR, TAG_STR,
                                          0,        0,        0,        0,        0,        0,       0,       TAG_RAW4};
    return kTags[type & 15];
}
// Stack bytes of a tag, as the encoding counts them.
inline int VM_TagBytes(uint8_t tag)
{
    static constexpr int kBytes[6] = {0, 4, 8, 8, 16, 16};
    return kBytes[tag < 6 ? tag : 0];
}

// A function's state while it runs: one block of 64 bytes in its frame,
// which the run points at (VMRun::fn), so that a call writes the callee's
// and a return takes the caller's back by that pointer alone, neither
// copying the other's out and back.
// Its first 16 bytes are the running function's arguments (`args` its
// floor, see VMRun::Floor), where a run points g_CodeArguments.
struct VMFunctionState : CodeArguments {
    CCode* code = nullptr;
    TBObjectBase* self = nullptr;
    TBObjectBase* other = nullptr;
    TBObjectBase* locals = nullptr; // set through VMRun::SetLocals
    // The locals' slot array and its size (null and 0 without locals): a
    // locals object's slots are made with it and stay until it is freed.
    RValue* localSlots = nullptr;
    uint32_t localCount = 0;
    // FRAME_LOCALS_OWNED: the function owns its locals.
    // FRAME_PROFILED: its call opened a profiler sample.
    // FRAME_PROTOTYPED: it is a constructor whose self took its static struct as prototype.
    // FRAME_LEAVE_WORK: it may have more to leave than its entries: locals
    // it owns, a borrowed prototype, with-blocks or try records it opened,
    // a profiler sample its call opened (set when one opens; a return looks
    // at this alone, and at the others only under it).
    // FRAME_ROOT: it is the run's first function, with no caller to go back to.
    // A plain call writes the state whole, so no bit of an earlier call at
    // the same depth outlives it.
    uint8_t state = 0;
    uint8_t spare[3] = {}; // written with the rest: the last piece is a whole 16 bytes
};
static_assert(sizeof(VMFunctionState) == 64, "four 16-byte pieces");
// The places VM_StoreStatePiece writes a plain call's state into (the
// base's fields first, as the compilers lay a class with a base out).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(VMFunctionState, args) == 0 && offsetof(VMFunctionState, argc) == 8 &&
                  offsetof(VMFunctionState, code) == 16 && offsetof(VMFunctionState, self) == 24 &&
                  offsetof(VMFunctionState, other) == 32 && offsetof(VMFunctionState, locals) == 40 &&
                  offsetof(VMFunctionState, localSlots) == 48 && offsetof(VMFunctionState, localCount) == 56 &&
                  offsetof(VMFunctionState, state) == 60,
              "a plain call's entry writes the state in four pieces laid out so");
#pragma GCC diagnostic pop

// A plain call's entry writes the callee's state in four 16-byte pieces.
inline void VM_StoreStatePiece(VMFunctionState& s, size_t at, uint64_t low, uint64_t high)
{
    typedef uint64_t Piece __attribute__((vector_size(16)));
    const Piece piece = {low, high};
    std::memcpy(reinterpret_cast<char*>(&s) + at, &piece, sizeof piece);
}

enum : uint8_t {
    FRAME_LOCALS_OWNED = 1,
    FRAME_PROFILED = 2,
    FRAME_PROTOTYPED = 4,
    FRAME_LEAVE_WORK = 8,
    FRAME_ROOT = 16,
};
// A function of a run: its state, and what its return goes back to. The
// callee's floor is where its arguments start, so the caller's floor is not
// kept apart from them; the caller's instructions, fused records and
// prepared form come back from its code entry, which keeps them.
// The links to the frames below and above and the depth are made with the
// frame's block (see VMFrameStack), the same for every call at that depth.
struct VMCallFrame : VMFunctionState {
    const VMInstruction* returnTo = nullptr; // the caller's next instruction
    VMCallFrame* caller = nullptr;           // null: the run's first function
    VMCallFrame* callee = nullptr;           // null past a block's last frame until the next block is made
    size_t depth = 0;                        // the calls below it (0: the run's first function)
    StackFrame stack{};                      // its entry in the call-stack list, linked to its caller's
    // The prototype the constructor's self had before.
    TBObjectBase* protoSelf = nullptr;
    TBObjectBase* prototype = nullptr;
};

// Most byte-code calls inside one run: the frame that would pass it ends
// the process with the stack-overflow error.
constexpr size_t kVMMaxDepth = 1 << 17;
[[noreturn]] void VM_StackOverflow(const char* name);

// The frames of a run: its first function's, and the callees' in blocks
// that stay until the run ends, so that a call neither allocates as the
// depth goes up and down nor moves a frame (the call-stack list links
// them). A call takes the frame its caller's links to; the depth limit is
// looked at only when a call reaches a new block.
// While the run's code runs, the call-stack list's head is the running
// function's entry: the first function's is pushed when the run starts
// (linked to the list as it was), the others are linked to their callers'
// with their block.
class VMFrameStack {
public:
    VMFrameStack() = default;
    VMFrameStack(const VMFrameStack&) = delete;
    VMFrameStack& operator=(const VMFrameStack&) = delete;
    VMCallFrame& Root() { return root_; }
    // The frame a call from `f` takes, its fields as an earlier call left
    // them (the links and depth aside): the call sets every one it reads.
    // `name` is the callee's, for the overflow error.
    VMCallFrame& Above(VMCallFrame& f, const char* name)
    {
        if (__builtin_expect(f.callee != nullptr, 1))
            return *f.callee;
        return Grow(f, name);
    }

private:
    static constexpr size_t kBlock = 256;
    static_assert(kVMMaxDepth % kBlock == 0, "the limit falls on a block's end");
    [[gnu::noinline]] VMCallFrame& Grow(VMCallFrame& f, const char* name)
    {
        if (f.depth >= kVMMaxDepth)
            VM_StackOverflow(name);
        blocks_.push_back(std::make_unique<VMCallFrame[]>(kBlock)); // each call-stack line 0
        VMCallFrame* frames = blocks_.back().get();
        VMCallFrame* below = &f;
        for (size_t j = 0; j < kBlock; below = &frames[j], ++j) {
            frames[j].caller = below;
            below->callee = &frames[j];
            frames[j].depth = below->depth + 1;
            frames[j].stack.previous = &below->stack;
        }
        return *f.callee;
    }
    VMCallFrame root_;
    std::vector<std::unique_ptr<VMCallFrame[]>> blocks_;
};

// A with-block being visited.
struct VMWith {
    TBObjectBase* savedSelf;
    TBObjectBase* savedOther;
    std::vector<TBObjectBase*> rest; // still to visit, the next at the back
    size_t depth;
};

// A try record of a frame.
struct VMTry {
    size_t depth;
    TBObjectBase* self;
    TBObjectBase* other;
    int32_t stack; // distance from the top of the stack position after the hook's arguments
    int32_t catchOffset;
    int32_t finallyOffset;
    size_t withs;
};

// Slots kept free at every branch and call (the plain loop) or before every
// instruction (the debug loop).
constexpr int32_t kVMHeadroom = 64;
static_assert(kVMHeadroom >= 2 * kVMRoomRun, "room for a run of instructions between two room checks");

// A run: its stack block, its frames and the running function's (`fn`).
struct VMRun {
    VMFrameStack frames;
    VMCallFrame* fn = &frames.Root(); // the running function's frame and state
    VMRun* outer = nullptr;
    RValue* block = nullptr; // base of the stack block
    RValue* roomEdge = nullptr; // kVMHeadroom slots above the base: a top below it is short of room
    VMTag* tags = nullptr; // not a character type: a tag store does not alias the run's fields
    // A slot's tag is at this plus its address over 16 (the block is 16-aligned):
    // one shift and one add from a slot to its tag.
    uintptr_t tagBase = 0;
    int32_t capacity = 0; // slots
    RValue* sp = nullptr;    // the top entry
    const VMInstruction* ip = nullptr; // the next instruction: the running one is the one before it
    bool finished = false;
    bool exited = false; // `exit` ended the run: no result
    bool debug = false;  // the run takes the debug loop
    std::vector<VMTry> tries;
    std::vector<VMWith> withs;
    StackFrame* callStackAtStart = nullptr;

    void SetLocals(TBObjectBase* l)
    {
        fn->locals = l;
        fn->localSlots = l != nullptr ? l->slots : nullptr;
        fn->localCount = fn->localSlots != nullptr ? l->slotCount : 0;
    }
    // The current function's entries lie in [sp, Floor()): its floor is
    // where its arguments start, so the one field serves both.
    RValue* Floor() const { return fn->args; }
    bool LocalsOwned() const { return (fn->state & FRAME_LOCALS_OWNED) != 0; }
    bool LeaveWork() const { return (fn->state & FRAME_LEAVE_WORK) != 0; }
    void MarkLeaveWork() { fn->state |= FRAME_LEAVE_WORK; }
    // The run's first function: the bit says what its frame's missing
    // caller says, in the byte the short returns look at.
    bool Root() const { return (fn->state & FRAME_ROOT) != 0; }
    // A return with nothing to leave but entries, to a caller: one test of
    // the state covers both, for the returns that take the short way.
    bool PlainReturn() const { return (fn->state & (FRAME_ROOT | FRAME_LEAVE_WORK)) == 0; }
    // The running function's instructions (its entry keeps them from its first call).
    const VMInstruction* Ins() const { return fn->code != nullptr ? fn->code->vmIns : nullptr; }
    int32_t Current() const { return ip > Ins() ? int32_t(ip - Ins()) - 1 : 0; }
    RValue* Top() const { return block + capacity; }
    // Fewer than kVMHeadroom free slots below the top entry `sp`.
    bool LowOnRoom(const RValue* sp) const { return sp < roomEdge; }
    VMTag& Tag(const RValue* slot) { return *reinterpret_cast<VMTag*>(tagBase + (uintptr_t(slot) >> 4)); }
    // Takes a new block and its tags.
    void SetBlock(RValue* newBlock, VMTag* newTags, int32_t slots)
    {
        block = newBlock;
        roomEdge = newBlock + kVMHeadroom;
        tags = newTags;
        capacity = slots;
        tagBase = uintptr_t(newTags) - (uintptr_t(newBlock) >> 4);
    }
    int32_t Distance(const RValue* slot) const { return int32_t(Top() - slot); }
    RValue* AtDistance(int32_t distance) const { return Top() - distance; }
    // The calls below the running function.
    size_t Depth() const { return fn->depth; }
};

extern VMRun* g_VMCurrentRun;

// An entry's name for messages.
inline const char* VM_EntryName(const CCode* code)
{
    return code != nullptr && code->name != nullptr ? code->name : "<code>";
}

// The interpreter's error routine: raised as a script exception, or the run
// stops while errors are suppressed. Never returns.
[[noreturn]] void VM_Error(VMRun& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The error of a built-in call that passes fewer arguments than its routine
// reads (BuiltinFunction_FewestArguments): refused before the routine runs.
std::string VM_WrongArgumentCount(int32_t builtin);

// Room for `count` more entries (the block grows when needed).
void VM_EnsureRoom(VMRun& r, int64_t count);

// Frees what a slot of that tag holds.
inline void VM_ReleaseTagged(RValue* slot, VMTag& tag)
{
    if (tag == TAG_VAL || tag == TAG_STR)
        RValue_FreeIfRef(slot);
    tag = TAG_NONE;
}
inline void VM_ReleaseSlot(VMRun& r, RValue* slot)
{
    VM_ReleaseTagged(slot, r.Tag(slot));
}

// The run loop keeps the top entry in a register: the helpers it calls take
// that copy (`sp`) and write every change through to the run's own, so that
// the handlers out of the loop and an error's unwinding see the same top.
// The other handlers pass the run's field itself.

// The entry `depth` below the top (0 the top), checked against the floor and its tag.
inline RValue* VM_PeekAt(VMRun& r, RValue* sp, int depth, uint8_t tag)
{
    RValue* slot = sp + depth;
    if (slot >= r.Floor())
        VM_Error(r, "stack underflow in %s", r.fn->code != nullptr && r.fn->code->name != nullptr ? r.fn->code->name : "<code>");
    if (r.Tag(slot) != tag)
        VM_Error(r, "stack entry of the wrong kind in %s",
                 r.fn->code != nullptr && r.fn->code->name != nullptr ? r.fn->code->name : "<code>");
    return slot;
}
inline RValue* VM_Peek(VMRun& r, int depth, uint8_t tag)
{
    return VM_PeekAt(r, r.sp, depth, tag);
}
// Checks that `count` entries lie above the floor.
inline void VM_Need(VMRun& r, int64_t count)
{
    if (count > r.Floor() - r.sp)
        VM_Error(r, "stack underflow in %s", r.fn->code != nullptr && r.fn->code->name != nullptr ? r.fn->code->name : "<code>");
}
inline RValue* VM_PushAt(VMRun& r, RValue*& sp, uint8_t tag)
{
    RValue* slot = sp - 1;
    sp = slot;
    r.sp = slot;
    r.Tag(slot) = VMTag(tag);
    return slot;
}
inline RValue* VM_Push(VMRun& r, uint8_t tag)
{
    return VM_PushAt(r, r.sp, tag);
}
// Pushes a new string value of the text.
inline void VM_PushString(VMRun& r, uint8_t tag, const char* text)
{
    RValue* slot = VM_Push(r, tag);
    RValue_Set(slot, KIND_UNDEFINED, 0);
    RValue_SetString(slot, text);
}
// Takes the top entry off (its content is the caller's now).
inline void VM_DropAt(VMRun& r, RValue*& sp)
{
    r.Tag(sp) = TAG_NONE;
    RValue* next = sp + 1;
    sp = next;
    r.sp = next;
}
inline void VM_Drop(VMRun& r)
{
    VM_DropAt(r, r.sp);
}
inline int32_t VM_PopIntAt(VMRun& r, RValue*& sp)
{
    const int32_t v = VM_PeekAt(r, sp, 0, TAG_RAW4)->i32;
    VM_DropAt(r, sp);
    return v;
}
inline int32_t VM_PopInt(VMRun& r)
{
    return VM_PopIntAt(r, r.sp);
}
// Takes a value entry off into `out` (fresh storage; the caller owns it).
inline void VM_PopValue(VMRun& r, RValue* out)
{
    *out = *VM_Peek(r, 0, TAG_VAL);
    VM_Drop(r);
}

// A value held by a handler across calls that may throw: released then.
struct VMHeld {
    RValue v;
    VMHeld() { RValue_Set(&v, KIND_UNDEFINED, 0); }
    ~VMHeld() { RValue_FreeIfRef(&v); }
    VMHeld(const VMHeld&) = delete;
    VMHeld& operator=(const VMHeld&) = delete;
};

// A number operand of the short forms: a raw double, or a number value.
inline bool VM_FastNumber(VMRun& r, const RValue* slot, uint32_t type)
{
    return (type == VT_DOUBLE && r.Tag(slot) == TAG_RAW8) ||
           (type == VT_VAR && r.Tag(slot) == TAG_VAL && slot->kind == KIND_NUMBER);
}

// add, sub, mul and div of the two doubles (raw or number values) on top
// into `out`, the operands taken off; false (nothing done) for every other
// form, which the full handler takes.
// The two number operands on top of an operator (raw doubles or number
// values, as its types say), taken off into `a` (the left) and `b`; false
// (nothing done) when either is something else.
// The types (`t1` the right operand's) are the instruction's, or constants
// where the caller knows them.
[[gnu::always_inline]] inline bool VM_FastOperandsOff(VMRun& r, RValue*& sp, uint32_t t1, uint32_t t2, double* a,
                                                      double* b)
{
    if (sp + 1 >= r.Floor())
        return false;
    RValue* rs = sp;
    RValue* ls = sp + 1;
    if (!VM_FastNumber(r, rs, t1) || !VM_FastNumber(r, ls, t2))
        return false;
    *a = ls->real;
    *b = rs->real;
    r.Tag(rs) = TAG_NONE;
    r.Tag(ls) = TAG_NONE;
    sp = ls + 1;
    r.sp = ls + 1;
    return true;
}
[[gnu::always_inline]] inline bool VM_FastOperandsOff(VMRun& r, RValue*& sp, const VMInstruction& in, double* a,
                                                      double* b)
{
    return VM_FastOperandsOff(r, sp, in.t1, in.t2, a, b);
}
[[gnu::always_inline]] inline bool VM_FastArithmeticOff(VMRun& r, RValue*& sp, const VMInstruction& in, double* out)
{
    const uint32_t op = in.code;
    double a, b;
    if (in.sub != 0 || op > OPB_SUB || op == OPB_REM || op == OPB_MOD || !VM_FastOperandsOff(r, sp, in, &a, &b))
        return false;
    *out = op == OPB_ADD ? a + b : op == OPB_SUB ? a - b : op == OPB_MUL ? a * b : a / b;
    return true;
}

// The same with its result pushed in place of the operands.
[[gnu::always_inline]] inline bool VM_FastArithmetic(VMRun& r, RValue*& sp, const VMInstruction& in)
{
    double v;
    if (!VM_FastArithmeticOff(r, sp, in, &v))
        return false;
    RValue* ls = sp - 1;
    sp = ls;
    r.sp = ls;
    // A value when either written type is one, else a raw double.
    if (in.t1 == VT_VAR || in.t2 == VT_VAR) {
        RValue_FromReal(ls, v);
        r.Tag(ls) = TAG_VAL;
    } else {
        ls->real = v;
        r.Tag(ls) = TAG_RAW8;
    }
    return true;
}

// Comparisons of kind 1-6 (lt le eq ne ge gt) of a difference d against the
// epsilon e (other kinds: gt), without a branch: d lies below -e, above e,
// both (a negative e) or neither (VM_DeltaState), and each kind's four bits
// say for which of those states it holds (lt: below; le: not above; eq:
// neither; ne: either; ge: not below; gt: above).
inline unsigned VM_CompareHolds(int kind)
{
    constexpr uint32_t kHolds = 0xCu | 0xAu << 4 | 0x3u << 8 | 0x1u << 12 | 0xEu << 16 | 0x5u << 20 | 0xCu << 24;
    const unsigned k = unsigned(kind) <= 6 ? unsigned(kind) : 0u;
    return (kHolds >> (k * 4)) & 0xFu;
}
inline unsigned VM_DeltaState(double d, double e)
{
    return unsigned(d < -e) | unsigned(d > e) << 1;
}
inline bool VM_CompareDelta(int kind, double d, double e)
{
    return ((VM_CompareHolds(kind) >> VM_DeltaState(d, e)) & 1u) != 0;
}
// The comparison when the difference is not a number.
bool VM_CompareDoublesNaN(int kind, double left, double right);
// The typed comparison of two doubles: d = left - right against the epsilon.
inline bool VM_CompareDoubles(int kind, double left, double right)
{
    const double d = left - right;
    if (__builtin_expect(d != d, 0))
        return VM_CompareDoublesNaN(kind, left, right);
    return VM_CompareDelta(kind, d, g_CompareEpsilon);
}

// A typed comparison of two doubles in place; false for the other forms.
[[gnu::always_inline]] inline bool VM_FastCompare(VMRun& r, RValue*& sp, const VMInstruction& in)
{
    RValue* top = sp;
    if (in.sub > 6 || top + 1 >= r.Floor() || !VM_FastNumber(r, top, in.t1) || !VM_FastNumber(r, top + 1, in.t2))
        return false;
    const bool result = VM_CompareDoubles(in.sub, top[1].real, top[0].real);
    r.Tag(top) = TAG_NONE;
    ++top;
    sp = top;
    r.sp = top;
    r.Tag(top) = TAG_RAW4;
    RValue_Set(top, KIND_BOOL, result ? 1 : 0);
    return true;
}

// The handlers of the other files.
void VM_DoBinary(VMRun& r, const VMInstruction& in);
void VM_DoUnary(VMRun& r, const VMInstruction& in);
void VM_DoConv(VMRun& r, const VMInstruction& in);
void VM_DoSet(VMRun& r, const VMInstruction& in);
void VM_DoPushVariable(VMRun& r, const VMInstruction& in);
void VM_DoPushLocal(VMRun& r, const VMInstruction& in);
void VM_DoPushGlobal(VMRun& r, const VMInstruction& in);
void VM_DoPushBuiltin(VMRun& r, const VMInstruction& in);
void VM_DoPop(VMRun& r, const VMInstruction& in);
void VM_DoPopLocal(VMRun& r, const VMInstruction& in);
void VM_DoPopMove(VMRun& r, const VMInstruction& in);
void VM_DoPopz(VMRun& r, const VMInstruction& in);
void VM_DoDup(VMRun& r, const VMInstruction& in);
void VM_DoBreak(VMRun& r, const VMInstruction& in);

// The debug loop's work before each instruction: polls, steps, pauses and breakpoints.
void VM_DebugBefore(VMRun& r);
// A `break` that the byte code itself holds: a pause point while a debugger is attached.
void VM_DebugBreakWord(VMRun& r);
// Whether a new run takes the debug loop.
bool VM_DebugLoopWanted();
// Binds the debugger link and the interpreter to each other.
void VM_InstallDebugHooks();
// Empties the breakpoint table (armed again) and the instruction counter.
void VM_ResetDebugState();

// A typed entry read as a full value (fresh storage).
void VM_SlotToValue(const RValue* slot, uint32_t type, RValue* out);
