// Interpreter runs: the stack block, the run loop, byte-code calls and
// returns, calls of built-ins, scripts, extension functions and method
// values, with-blocks, try records, and the hooks the value layer reaches
// the interpreter through.
#include "code/vm.h"

#include "code/builtin_functions.h"
#include "code/calls.h"
#include "code/profiler.h"
#include "code/script_table.h"
#include "code/vm_run.h"
#include "value/code_hooks.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/object_runtime.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

VMVariableHooks g_VMVariableHooks;
VMRunHooks g_VMRunHooks;
VMRun* g_VMCurrentRun = nullptr;
int64_t g_VMBranchLimit = -1;

namespace {

constexpr int32_t kFirstBlockSlots = 32768 / 16;
constexpr int64_t kMaxStackSlots = 1 << 21;    // 32 MB of values
constexpr ptrdiff_t kNativeStackLimit = 3 << 20; // bytes of native stack that nested runs may take
constexpr uint32_t kStaticPrototypeFlag = 0x80000000u; // argument flags: a constructor

// At least kVMHeadroom free slots below the top entry.
inline void KeepRoom(VMRun& r)
{
    if (__builtin_expect(r.LowOnRoom(r.sp), 0))
        VM_EnsureRoom(r, kVMHeadroom);
}

// A branch or call spends the watchdog's allowance, when there is one.
inline void Spend(VMRun& r)
{
    if (g_VMBranchLimit < 0)
        return;
    if (g_VMBranchLimit == 0)
        VM_Error(r, "the run took more branches and calls than it is allowed");
    --g_VMBranchLimit;
}

// A run that stops (errors suppressed): unwinds to VM_Run, which ends it.
struct VMStop {};

// One spare block, so that event after event does not allocate.
struct SpareBlock {
    RValue* block = nullptr;
    VMTag* tags = nullptr;
    int32_t capacity = 0;
} g_Spare;

const char* g_NativeBase = nullptr;

const char* NameOf(const CCode* code)
{
    return VM_EntryName(code);
}

// A block of stack slots, 16-aligned (see VMRun::Tag).
RValue* NewSlots(int64_t count)
{
    return static_cast<RValue*>(Memory_AllocAligned(sizeof(RValue) * size_t(count), 16, MEM_HERE, false));
}

void TakeBlock(VMRun& r)
{
    if (g_Spare.block != nullptr) {
        r.SetBlock(g_Spare.block, g_Spare.tags, g_Spare.capacity);
        g_Spare = SpareBlock{};
    } else {
        r.SetBlock(NewSlots(kFirstBlockSlots), static_cast<VMTag*>(Memory_Alloc(size_t(kFirstBlockSlots), MEM_HERE, true)),
                   kFirstBlockSlots);
    }
    std::memset(r.tags, 0, size_t(r.capacity));
}

void GiveBlock(VMRun& r)
{
    if (g_Spare.block == nullptr && r.capacity <= kFirstBlockSlots * 4) {
        g_Spare = SpareBlock{r.block, r.tags, r.capacity};
    } else {
        Memory_Free(r.block);
        Memory_Free(r.tags);
    }
    r.block = nullptr;
    r.tags = nullptr;
}

// Frees the slots [from, to).
inline void ReleaseRange(VMRun& r, RValue* from, RValue* to)
{
    VMTag* tag = &r.Tag(from);
    for (RValue* s = from; s < to; ++s, ++tag)
        VM_ReleaseTagged(s, *tag);
}

void FreeLocals(TBObjectBase* locals, bool owned)
{
    if (owned && locals != nullptr)
        TBObjectBase_Free(locals, true);
}

// Switches the run to a prepared entry; a refused entry stops with its reason.
const VMPrepared* PrepareOrStop(VMRun& r, CCode* code)
{
    if (code == nullptr || code->byteCode == nullptr)
        VM_Error(r, "call to non-existent script\n");
    const VMPrepared* p = code->byteCode->prepared;
    if (p == nullptr)
        p = VMBuffer_Prepare(code->byteCode);
    if (!p->error.empty())
        VM_Error(r, "%s: byte code refused: %s", NameOf(code), p->error.c_str());
    return p;
}

int32_t StartInstruction(VMRun& r, const VMPrepared* p, const CCode* code)
{
    const int32_t start = p->AtOffset(code->scriptStyle);
    if (start < 0)
        VM_Error(r, "%s: its start offset %d is not an instruction", NameOf(code), code->scriptStyle);
    return start;
}

TBObjectBase* NewLocals(const CCode* code)
{
    return Struct_CreateLocals(std::max(code->localCount, g_LocalsSlotCount));
}

// The top argc entries are the arguments of a call: values above the floor.
inline void CheckArgumentsAt(VMRun& r, RValue* sp, int32_t argc)
{
    // One argument, the most frequent call, checked without the loop.
    if (argc == 1 && sp < r.Floor() && r.Tag(sp) == TAG_VAL)
        return;
    if (argc > r.Floor() - sp)
        VM_Need(r, argc); // stops with the message
    const VMTag* tag = &r.Tag(sp);
    for (int32_t i = 0; i < argc; ++i)
        if (tag[i] != TAG_VAL)
            VM_PeekAt(r, sp, i, TAG_VAL); // stops with the message
}
inline void CheckArguments(VMRun& r, int32_t argc)
{
    CheckArgumentsAt(r, r.sp, argc);
}

// What calls and returns reach through an entry, from its prepared form.
inline void BindPrepared(CCode* code, const VMPrepared* p)
{
    code->vmPrep = p;
    code->vmUsesLocals = p->usesLocals;
    code->vmIns = p->instructions.data();
    code->vmFused = p->fused.data();
    code->vmName = NameOf(code);
}

// An entry's first call: prepares it and keeps its start (a refused entry
// stops with its reason).
[[gnu::noinline]] const VMInstruction* ResolveEntry(VMRun& r, CCode* code)
{
    const VMPrepared* p = PrepareOrStop(r, code);
    const int32_t start = StartInstruction(r, p, code);
    BindPrepared(code, p);
    code->vmStart = p->instructions.data() + start;
    return code->vmStart;
}

// Missing arguments are undefined: the passed ones move down to make room.
// Returns the new count.
[[gnu::noinline]] int32_t FillMissingArguments(VMRun& r, int32_t argc, int32_t declared)
{
    const int32_t extra = declared - argc;
    VM_EnsureRoom(r, extra);
    RValue* to = r.sp - extra;
    std::memmove(static_cast<void*>(to), r.sp, sizeof(RValue) * size_t(argc));
    std::memmove(&r.Tag(to), &r.Tag(r.sp), size_t(argc));
    for (int32_t i = argc; i < declared; ++i) {
        RValue_Set(&to[i], KIND_UNDEFINED, 0);
        r.Tag(&to[i]) = TAG_VAL;
    }
    r.sp = to;
    return declared;
}

// The callee's locals: none when the code cannot reach them, the ones given,
// or new ones.
void EnterLocals(VMRun& r, const CCode* code, TBObjectBase* locals, bool localsOwned)
{
    const uint32_t flags = code->argumentFlags;
    bool owned;
    if ((flags & 4) != 0 || (locals == nullptr && !code->vmUsesLocals)) {
        r.SetLocals(nullptr);
        owned = false;
    } else if (locals != nullptr) {
        r.SetLocals(locals);
        owned = localsOwned && (flags & CODE_FLAG_KEEPS_LOCALS) == 0;
    } else {
        r.SetLocals(NewLocals(code));
        owned = (flags & CODE_FLAG_KEEPS_LOCALS) == 0;
    }
    r.fn->state = owned ? FRAME_LOCALS_OWNED | FRAME_LEAVE_WORK : 0;
}

// A constructor's self takes its static struct as prototype while it runs.
[[gnu::noinline]] void EnterConstructor(VMCallFrame& f, CCode* code, TBObjectBase* self)
{
    f.state |= FRAME_PROTOTYPED | FRAME_LEAVE_WORK;
    f.protoSelf = self;
    f.prototype = self->prototype;
    self->prototype = code->GetStaticStruct();
    GC_WriteBarrier(self, self->prototype);
}

// Whether a call of the entry with `argc` arguments, self unchanged and no
// locals given, takes the plain entry (see EnterFunctionAt).
bool PlainEntry(const CCode* code, int32_t argc)
{
    const uint32_t flags = code->argumentFlags;
    return code->vmStart != nullptr && (flags & kStaticPrototypeFlag) == 0 &&
           ((flags & 4) != 0 || !code->vmUsesLocals) && code->argumentCount <= argc;
}

// Enters a byte-code function whose `argc` arguments lie on top of the
// stack (the first on top). `locals` null: the call makes them. The callee's
// state goes into the frame above the caller's, which the run points at; it
// comes from its entry. Returns the callee's first instruction (the run's
// `ip` says it too); `sp` is the loop's copy of the top (see VM_PeekAt).
// Plain: the caller found that PlainEntry holds and passes the running self,
// so the entry has its start, takes no locals, is no constructor and needs
// no missing arguments. `args` becomes the callee's arguments (the run
// loop keeps them in a register; the state says the same).
// ArgumentHeld: the caller has just pushed the one argument, a value (see
// VMFused::feedsCall), so its check is known to hold.
// `plainStart`: with Plain, the entry's start as the call instruction keeps it.
template <bool Plain = false, bool ArgumentHeld = false>
[[gnu::always_inline]] inline const VMInstruction* EnterFunctionAt(VMRun& r, VMCallFrame*& fn, CCode* code, int32_t argc,
                                                                   TBObjectBase* locals, bool localsOwned,
                                                                   TBObjectBase* self, const VMInstruction* callerNext,
                                                                   RValue*& args, RValue*& sp,
                                                                   const VMInstruction* plainStart = nullptr)
{
    // An entry called before keeps its start: the next instruction is one load away.
    const VMInstruction* start = Plain ? plainStart : code != nullptr ? code->vmStart : nullptr;
    if (!Plain && __builtin_expect(start == nullptr, 0))
        start = ResolveEntry(r, code);
    // A plain entry is remembered only while calls trace and sample nothing (see ResolveCallee).
    if (!Plain && __builtin_expect(g_VMTrace, 0))
        DebugLogConsole.Output("script call = %s\n", NameOf(code));
    if constexpr (!ArgumentHeld)
        CheckArgumentsAt(r, sp, argc);
    if (!Plain && __builtin_expect(code->argumentCount > argc, 0)) {
        argc = FillMissingArguments(r, argc, code->argumentCount);
        sp = r.sp;
    }
    // The entry is prepared: its name is at hand.
    const char* name = code->vmName;
    VMCallFrame& caller = *fn;
    VMCallFrame& f = r.frames.Above(caller, name);
    f.returnTo = callerNext;
    // The frame's entry in the call-stack list, its line 0 from the start:
    // the frame blocks are made zeroed, and nothing writes a byte-code
    // frame's line; its link to the caller's entry is made with its block.
    assert(f.stack.previous == g_pCallStack);
    f.stack.name = name;
    g_pCallStack = &f.stack;
    if constexpr (Plain) {
        // Self and other stay; no locals, state 0.
        VM_StoreStatePiece(f, 0, reinterpret_cast<uintptr_t>(sp), uint32_t(argc));
        VM_StoreStatePiece(f, 16, reinterpret_cast<uintptr_t>(code), reinterpret_cast<uintptr_t>(caller.self));
        VM_StoreStatePiece(f, 32, reinterpret_cast<uintptr_t>(caller.other), 0);
        VM_StoreStatePiece(f, 48, 0, 0);
    } else {
        f.args = sp;
        f.argc = argc;
        f.code = code;
        f.self = self;
        f.other = caller.other;
    }
    r.fn = &f;
    fn = &f;
    g_CodeArguments = &f;
    // The plain entry's caller, the run loop, goes to `start` itself (whose
    // handler writes the run's `ip` if it reads it); on the ways out of here
    // (the room's error, the locals, the profiler) the run is at the
    // callee's start.
    if (!Plain)
        r.ip = start;
    // The room comes first: a block that grows moves the arguments.
    if (__builtin_expect(r.LowOnRoom(sp), 0)) {
        r.ip = start;
        VM_EnsureRoom(r, kVMHeadroom);
        sp = r.sp;
    }
    args = sp;
    if constexpr (!Plain) {
        const uint32_t flags = code->argumentFlags;
        if (__builtin_expect(locals == nullptr && ((flags & 4) != 0 || !code->vmUsesLocals), 1)) {
            r.SetLocals(nullptr);
            f.state = 0;
        } else {
            EnterLocals(r, code, locals, localsOwned);
        }
        if (__builtin_expect((flags & kStaticPrototypeFlag) != 0 && self != nullptr, 0))
            EnterConstructor(f, code, self);
    }
    g_CurrentArrayOwner = f.self;
    if (!Plain && __builtin_expect(g_ProfilerActive, 0)) {
        // Its return ends the sample: the short returns leave it to the full one.
        f.state |= FRAME_PROFILED | FRAME_LEAVE_WORK;
        Profiler_Begin(PROFILE_CODE, code->index);
    }
    return start;
}

// What a function leaves besides its entries: with-blocks and try records
// still open, its locals, a constructor's borrowed prototype.
[[gnu::noinline]] void LeaveExtras(VMRun& r, VMCallFrame& f)
{
    // The callee's with-blocks are the ones opened at its depth.
    while (!r.withs.empty() && r.withs.back().depth >= r.Depth())
        r.withs.pop_back();
    while (!r.tries.empty() && r.tries.back().depth >= r.Depth())
        r.tries.pop_back();
    FreeLocals(f.locals, r.LocalsOwned());
    if ((f.state & FRAME_PROTOTYPED) != 0) {
        f.protoSelf->prototype = f.prototype;
        if (f.prototype != nullptr)
            GC_WriteBarrier(f.protoSelf, f.prototype);
    }
}

// The caller's state back: the run points at the frame below `fn`, the
// running one, which goes (`fn` is the loop's copy of the run's). `args`,
// the callee's arguments, becomes the caller's. Returns the caller's next
// instruction, read from the frame, which the run loop goes to itself: its
// handler writes the run's `ip` if it reads it, as after a plain call
// (LeaveFunctionAt writes it for the full returns and the callers out of
// the loop).
[[gnu::always_inline]] inline const VMInstruction* RestoreCaller(VMRun& r, VMCallFrame*& fn, RValue*& args)
{
    const VMInstruction* next = fn->returnTo;
    VMCallFrame& caller = *fn->caller;
    args = caller.args;
    r.fn = &caller;
    fn = &caller;
    g_CodeArguments = &caller;
    g_pCallStack = &caller.stack; // the entry the callee's is linked to
    g_CurrentArrayOwner = caller.self;
    return next;
}

// Leaves the current byte-code function: its entries, with-blocks and try
// records go, its arguments are released, the caller's state comes back,
// the run's `ip` at the caller's next instruction. Returns the slot of the
// callee's last argument (where a result goes).
// `args`, the callee's arguments, becomes the caller's.
[[gnu::always_inline]] inline RValue* LeaveFunctionAt(VMRun& r, VMCallFrame*& fn, RValue*& args, RValue*& sp)
{
    VMCallFrame& f = *fn;
    // A sample is open only under the leave-work bit.
    const bool work = r.LeaveWork();
    if (__builtin_expect(work, 0) && (f.state & FRAME_PROFILED) != 0 && g_ProfilerActive)
        Profiler_End();
    // The callee's entries, then its arguments: its floor is where they start.
    RValue* slot = args + f.argc - 1;
    // Most often all that is left is one argument that holds no reference:
    // its tag goes without a walk over the range.
    if (__builtin_expect(sp == slot && !RValue_IsRefKind(slot->kind), 1))
        r.Tag(slot) = TAG_NONE;
    else
        ReleaseRange(r, sp, slot + 1);
    if (__builtin_expect(work, 0))
        LeaveExtras(r, f);
    r.ip = RestoreCaller(r, fn, args);
    sp = slot + 1;
    r.sp = slot + 1;
    return slot;
}

// The call path is inlined into the run loop (a call or return there is a
// jump, not three nested calls); the other callers take these.
[[gnu::noinline]] void EnterFunction(VMRun& r, CCode* code, int32_t argc, TBObjectBase* locals, bool localsOwned,
                                     TBObjectBase* self)
{
    VMCallFrame* fn = r.fn;
    RValue* args;
    RValue* sp = r.sp;
    EnterFunctionAt(r, fn, code, argc, locals, localsOwned, self, r.ip, args, sp);
}
[[gnu::noinline]] RValue* LeaveFunction(VMRun& r)
{
    VMCallFrame* fn = r.fn;
    RValue* args = fn->args;
    RValue* sp = r.sp;
    return LeaveFunctionAt(r, fn, args, sp);
}

// Leaves the current function with its result, which goes where its
// arguments were. Returns the caller's next instruction.
[[gnu::always_inline]] inline const VMInstruction* ReturnWith(VMRun& r, VMCallFrame*& fn, const RValue& result,
                                                              uint8_t tag, RValue*& args, RValue*& sp)
{
    RValue* slot = LeaveFunctionAt(r, fn, args, sp);
    sp = slot;
    r.sp = slot;
    *slot = result;
    r.Tag(slot) = VMTag(tag);
    return r.ip;
}

// The same with a number (its value and flags): when the callee leaves
// nothing but its last argument, which holds no reference, and has nothing
// else to leave, the number goes into that argument's entry in place (its
// tag stays a value's), without the walk and the copies of ReturnWith.
// Without arguments that place is an entry of the callee's own, which may
// hold a raw number: ReturnWith's way, which tags it.
// `at` is the run's `ip` for that slow way (the handler's next instruction).
// The caller has found that the return is plain (VMRun::PlainReturn).
[[gnu::always_inline]] inline const VMInstruction* ReturnNumber(VMRun& r, VMCallFrame*& fn, double value, uint32_t flags,
                                                                RValue*& args, RValue*& sp, const VMInstruction* at)
{
    const int32_t argc = fn->argc;
    RValue* slot = args + argc - 1;
    if (__builtin_expect(sp == slot && argc > 0 && !RValue_IsRefKind(slot->kind), 1)) {
        slot->real = value;
        slot->flags = flags;
        slot->kind = KIND_NUMBER;
        const VMInstruction* next = RestoreCaller(r, fn, args);
        sp = slot;
        r.sp = slot;
        return next;
    }
    r.ip = at;
    RValue result;
    result.real = value;
    result.flags = flags;
    result.kind = KIND_NUMBER;
    return ReturnWith(r, fn, result, TAG_VAL, args, sp);
}

// The same with argument `n`, a number: read once the last argument's entry
// is known to take it (not held across the checks), and not at all when it
// is that entry. Field by field: one wide read of fields that the caller
// stored apart would wait for the stores. The return is plain, as there.
[[gnu::always_inline]] inline const VMInstruction* ReturnArgument(VMRun& r, VMCallFrame*& fn, int32_t n, RValue*& args,
                                                                  RValue*& sp, const VMInstruction* at)
{
    RValue* slot = args + fn->argc - 1;
    if (__builtin_expect(sp == slot && !RValue_IsRefKind(slot->kind), 1)) {
        const RValue* from = args + n;
        if (from != slot) {
            slot->real = from->real;
            slot->flags = from->flags;
            slot->kind = KIND_NUMBER;
        }
        const VMInstruction* next = RestoreCaller(r, fn, args);
        sp = slot;
        r.sp = slot;
        return next;
    }
    return ReturnNumber(r, fn, args[n].real, args[n].flags, args, sp, at);
}

// `ret` and `exit`: the result (moved off the stack) goes where the caller's
// arguments were; at depth 0 the run ends (null). Returns the caller's next
// instruction.
[[gnu::always_inline]] inline const VMInstruction* DoReturn(VMRun& r, VMCallFrame*& fn, const VMInstruction& in,
                                                            RValue*& args, RValue*& sp)
{
    const bool end = in.base == OP_RET && in.sub == 1;
    if (r.Root()) {
        r.finished = true;
        r.exited = in.base == OP_EXIT;
        return nullptr;
    }
    RValue result;
    uint8_t tag = TAG_VAL;
    if (end) {
        RValue_FromReal(&result, 0); // ran off its end
    } else if (in.base == OP_EXIT || in.t1 == VT_E) {
        RValue_Set(&result, KIND_UNDEFINED, 0);
    } else {
        tag = VM_TagOf(in.t1);
        result = *VM_PeekAt(r, sp, 0, tag);
        VM_DropAt(r, sp);
    }
    return ReturnWith(r, fn, result, tag, args, sp);
}

// Puts a call's result where its arguments were (they are released).
void PlaceResult(VMRun& r, int32_t argc, RValue* result)
{
    ReleaseRange(r, r.sp, r.sp + argc);
    r.sp += argc;
    RValue* slot = VM_Push(r, TAG_VAL);
    *slot = *result;
}

void CallBuiltin(VMRun& r, int32_t index, int32_t argc)
{
    CheckArguments(r, argc);
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int declared = 0;
    if (!BuiltinFunction_GetEntry(index, &entry, &routine, &declared) || routine == nullptr)
        VM_Error(r, "built-in function %d does not exist", index);
    CProfileSample sample(PROFILE_BUILTIN, index);
    struct Scope {
        const char* name = g_CurrentBuiltinName;
        StackFrame frame{};
        void* owner = g_CurrentArrayOwner;
        ~Scope()
        {
            g_CurrentBuiltinName = name;
            StackFrame_Pop(&frame);
            GCContext_PopOne();
            g_CurrentArrayOwner = owner;
        }
    } scope;
    g_CurrentBuiltinName = entry->name;
    StackFrame_Push(&scope.frame, entry->name, -1);
    GCContext_Push(nullptr);
    VMHeld result;
    VMRun* self = &r;
    routine(result.v, reinterpret_cast<CInstance*>(r.fn->self), reinterpret_cast<CInstance*>(r.fn->other), argc, r.sp);
    g_VMCurrentRun = self;
    PlaceResult(r, argc, &result.v);
    RValue_Set(&result.v, KIND_UNDEFINED, 0);
}

// A script's entry, or the error of a script that does not exist.
CCode* ScriptEntry(VMRun& r, int32_t scriptIndex)
{
    CScript* s = Script_Get(scriptIndex);
    CCode* code = s != nullptr ? Script_GetCode(s) : nullptr;
    if (code == nullptr)
        VM_Error(r, "call to non-existent script\n");
    return code;
}

// Calls a script's entry. Returns the instruction the run goes on with.
[[gnu::always_inline]] inline const VMInstruction* CallEntryAt(VMRun& r, VMCallFrame*& fn, CCode* code, int32_t argc,
                                                               const VMInstruction* callerNext, RValue*& args,
                                                               RValue*& sp)
{
    // An entry with a start has byte code.
    if (__builtin_expect(code->vmStart == nullptr, 0) && code->byteCode == nullptr) {
        // A script without byte code gives undefined.
        CheckArguments(r, argc);
        RValue undefined;
        RValue_Set(&undefined, KIND_UNDEFINED, 0);
        PlaceResult(r, argc, &undefined);
        sp = r.sp;
        return r.ip;
    }
    return EnterFunctionAt(r, fn, code, argc, nullptr, true, fn->self, callerNext, args, sp);
}
[[gnu::noinline]] void CallScript(VMRun& r, int32_t scriptIndex, int32_t argc)
{
    VMCallFrame* fn = r.fn;
    RValue* args = fn->args;
    RValue* sp = r.sp;
    CallEntryAt(r, fn, ScriptEntry(r, scriptIndex), argc, r.ip, args, sp);
}

// The callee of a `call.i` to a script, looked up again when the script
// table has changed since the instruction last kept it (the prepared
// instructions hold the run-time cache; they are the run loop's own): then
// `scope` is the table's version. When the call takes the plain entry, `ref`
// is that version too (else 0, which no table has), so that the plain way
// looks at one number. An entry's argument flags are its own from its
// making (see CCode), before a call can keep it, so what the plain entry
// needs of them holds while the version does; whoever changes them later
// moves the version on (Script_ForgetCalls). A callee with byte code is
// prepared here, so that its first call can take the plain entry too; a
// refused one stops as its entry would.
// The plain entry is remembered only while a call has nothing else to do:
// no watchdog to spend, no trace to write, no profiler sample to open.
// Whatever changes that moves the version on (SyncWatchdog, the profiler's
// switches), so that the plain way looks at none of them.
[[gnu::noinline]] CCode* ResolveCallee(VMRun& r, const VMInstruction& in)
{
    CCode* code = ScriptEntry(r, in.target - kCallScriptBase);
    auto& cache = const_cast<VMInstruction&>(in);
    cache.ref = 0;
    cache.callee = code;
    cache.scope = int32_t(g_ScriptTableVersion);
    if (code->vmStart == nullptr && code->byteCode != nullptr)
        ResolveEntry(r, code);
    cache.jump = code->vmStart; // an entry's start, once set, stays
    const bool more = g_VMBranchLimit >= 0 || g_VMTrace || g_ProfilerActive;
    cache.ref = PlainEntry(code, in.imm) && !more ? g_ScriptTableVersion : 0;
    return code;
}
// ArgumentHeld: see EnterFunctionAt (the full way checks all the same).
// A call that remembers its plain entry has no watchdog to spend (see
// ResolveCallee), and leaves the run's `ip` to the callee's handlers.
template <bool ArgumentHeld = false>
[[gnu::always_inline]] inline const VMInstruction* CallScriptAt(VMRun& r, VMCallFrame*& fn, const VMInstruction& in,
                                                                RValue*& args, RValue*& sp)
{
    if (__builtin_expect(in.ref == g_ScriptTableVersion, 1))
        return EnterFunctionAt<true, ArgumentHeld>(r, fn, in.callee, in.imm, nullptr, true, fn->self, &in + 1, args,
                                                   sp, in.jump);
    r.ip = &in + 1;
    Spend(r);
    CCode* code = uint32_t(in.scope) == g_ScriptTableVersion ? in.callee : ResolveCallee(r, in);
    if (in.ref == g_ScriptTableVersion)
        return EnterFunctionAt<true, ArgumentHeld>(r, fn, code, in.imm, nullptr, true, fn->self, &in + 1, args, sp,
                                                   in.jump);
    const VMInstruction* next = CallEntryAt(r, fn, code, in.imm, &in + 1, args, sp);
    // The full way may move the block.
    fn = r.fn;
    args = fn->args;
    sp = r.sp;
    return next;
}

void CallByIndex(VMRun& r, int32_t index, int32_t argc)
{
    if (index == kCallScriptById) {
        // The first argument names the script; the rest are its arguments.
        CheckArguments(r, argc);
        if (argc < 1)
            VM_Error(r, "call to non-existent script\n");
        const int32_t id = RValue_GetInt32(r.sp);
        VM_ReleaseSlot(r, r.sp);
        ++r.sp;
        if (id < kCallScriptBase || id >= kCallScriptById)
            VM_Error(r, "call to non-existent script\n");
        CallScript(r, id - kCallScriptBase, argc - 1);
        return;
    }
    CheckArguments(r, argc);
    ArgumentPointers pointers(r.sp, argc);
    VMHeld result;
    Call_ExtensionFunction(r.fn->self, r.fn->other, &result.v, argc, index, pointers.Get());
    g_VMCurrentRun = &r;
    PlaceResult(r, argc, &result.v);
    RValue_Set(&result.v, KIND_UNDEFINED, 0);
}

bool IsNumberLike(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// `call.v`: the callee on top, the value to use as self below it, then the arguments.
void CallValue(VMRun& r, int32_t argc)
{
    VM_Need(r, int64_t(argc) + 2);
    VMHeld callee, selfValue;
    VM_PopValue(r, &callee.v);
    VM_PopValue(r, &selfValue.v);
    CheckArguments(r, argc);
    const uint32_t kind = RValue_Kind(&callee.v);
    if (kind == KIND_UNSET)
        Error_ThrowReferenceError("Invalid callv target");
    if (IsNumberLike(kind)) {
        const int32_t n = RValue_GetInt32(&callee.v);
        if (n >= 0 && n < BuiltinFunction_Count()) {
            if (argc < BuiltinFunction_FewestArguments(n))
                VM_Error(r, "%s", VM_WrongArgumentCount(n).c_str());
            CallBuiltin(r, n, argc);
            return;
        }
        if (n >= kCallScriptBase && Script_Get(n - kCallScriptBase) != nullptr) {
            CallScript(r, n - kCallScriptBase, argc);
            return;
        }
        Error_Report("attempting to call invalid function with script index %d", n);
        VM_Error(r, "Invalid callv target #2");
    }
    if (kind != KIND_OBJECT || callee.v.obj == nullptr || callee.v.obj->objectKind != kObjectKindCallable) {
        Error_Report("Invalid callv target #2");
        VM_Error(r, "Invalid callv target #2");
    }
    auto* method = static_cast<CScriptRef*>(callee.v.obj);
    TBObjectBase* self = r.fn->self;
    if (RValue_Kind(&method->boundSelf) == KIND_OBJECT && method->boundSelf.obj != nullptr) {
        self = method->boundSelf.obj;
    } else if (RValue_Kind(&selfValue.v) == KIND_OBJECT && selfValue.v.obj != nullptr) {
        self = selfValue.v.obj;
    } else if (IsNumberLike(RValue_Kind(&selfValue.v))) {
        if (TBObjectBase* t = Target_GetFirst(r.fn->self, r.fn->other, RValue_GetInt32(&selfValue.v)))
            self = t;
    }
    auto* code = static_cast<CCode*>(method->code);
    if (code != nullptr && code->byteCode != nullptr) {
        TBObjectBase* locals = nullptr;
        if ((code->argumentFlags & 4) == 0) {
            locals = NewLocals(code);
            if (RValue_Kind(&method->environmentValue) == KIND_OBJECT && method->environmentValue.obj != nullptr) {
                locals->environment = method->environmentValue.obj;
                GC_WriteBarrier(locals, locals->environment);
            }
        }
        EnterFunction(r, code, argc, locals, true, self);
        return;
    }
    if (method->builtin == nullptr && method->script == nullptr)
        Error_Report("Invalid callv target #1");
    if (method->builtin != nullptr) {
        const int id = BuiltinFunction_IdOfRoutine(reinterpret_cast<TRoutine>(method->builtin));
        if (argc < BuiltinFunction_FewestArguments(id))
            VM_Error(r, "%s", VM_WrongArgumentCount(id).c_str());
    }
    ArgumentPointers pointers(r.sp, argc);
    VMHeld result;
    {
        GCContextScope context(nullptr);
        Call_Method(self, r.fn->other, &result.v, argc, &callee.v, pointers.Get());
    }
    g_VMCurrentRun = &r;
    PlaceResult(r, argc, &result.v);
    RValue_Set(&result.v, KIND_UNDEFINED, 0);
}

// --- with-blocks ---------------------------------------------------------------------------

void SkipBlock(VMRun& r, const VMInstruction& in)
{
    r.ip = in.jump;
    // Past the block's own popenv when the target is it.
    if (r.ip->base == OP_POPENV)
        ++r.ip;
}

void DoPushEnv(VMRun& r, const VMInstruction& in)
{
    std::vector<TBObjectBase*> found;
    TBObjectBase* single = nullptr;
    bool swap = false, keepSelf = false;
    if ((in.word & (1u << 23)) != 0) {
        VMHeld value;
        VM_PopValue(r, &value.v);
        if (RValue_Kind(&value.v) != KIND_OBJECT || value.v.obj == nullptr)
            VM_Error(r, "FOo");
        single = value.v.obj;
    } else {
        int32_t target = VM_PopInt(r);
        if (target == SCOPE_STACKTOP) {
            VMHeld value;
            VM_PopValue(r, &value.v);
            const uint32_t kind = RValue_Kind(&value.v);
            if (kind == KIND_OBJECT && value.v.obj != nullptr) {
                single = value.v.obj;
            } else if (IsNumberLike(kind) || kind == KIND_STRING || kind == KIND_REF) {
                target = RValue_GetInt32(&value.v);
            } else if (kind == KIND_UNDEFINED) {
                SkipBlock(r, in);
                return;
            } else {
                Error_Report("invalid with reference");
                SkipBlock(r, in);
                return;
            }
        }
        if (single == nullptr) {
            if (target == SCOPE_SELF || target == SCOPE_BUILTIN) {
                keepSelf = true;
            } else if (target == SCOPE_OTHER) {
                swap = true;
            } else if (target == SCOPE_GLOBAL) {
                VM_Error(r, "Cannot use global in with statement");
            } else if (target == SCOPE_LOCAL) {
                VM_Error(r, "Cannot use local in with statement");
            } else if (target == SCOPE_ALL) {
                CGrowList<TBObjectBase*> list;
                if (g_WithHooks.roomInstances != nullptr)
                    g_WithHooks.roomInstances(&list);
                found.assign(list.items, list.items + list.count);
                list.Free();
            } else if (target >= 100000) {
                if (g_WithHooks.findInstance != nullptr)
                    single = g_WithHooks.findInstance(target);
                if (single == nullptr) {
                    SkipBlock(r, in);
                    return;
                }
            } else if (target >= 0) {
                CGrowList<TBObjectBase*> list;
                if (g_WithHooks.objectInstances != nullptr)
                    g_WithHooks.objectInstances(target, &list);
                for (int32_t i = 0; i < list.count; ++i)
                    if (std::find(found.begin(), found.end(), list.items[i]) == found.end())
                        found.push_back(list.items[i]);
                list.Free();
            } else {
                SkipBlock(r, in);
                return;
            }
        }
    }
    VMWith w{r.fn->self, r.fn->other, {}, r.Depth()};
    if (keepSelf) {
        r.fn->other = r.fn->self;
    } else if (swap) {
        std::swap(r.fn->self, r.fn->other);
    } else if (single != nullptr) {
        r.fn->other = r.fn->self;
        r.fn->self = single;
    } else {
        if (found.empty()) {
            SkipBlock(r, in);
            return;
        }
        r.fn->other = r.fn->self;
        if (found.size() == 2) {
            // a, then b.
            r.fn->self = found[0];
            w.rest.push_back(found[1]);
        } else {
            // The last one first, then back to the first.
            r.fn->self = found.back();
            found.pop_back();
            w.rest = std::move(found);
        }
    }
    r.withs.push_back(std::move(w));
    r.MarkLeaveWork();
}

void DoPopEnv(VMRun& r, const VMInstruction& in)
{
    if (r.withs.empty() || r.withs.back().depth != r.Depth())
        VM_Error(r, "popenv without a with-block in %s", NameOf(r.fn->code));
    VMWith& w = r.withs.back();
    const bool leave = in.t2 == VT_E && in.t1 == VT_DOUBLE;
    if (!leave && !w.rest.empty()) {
        r.fn->self = w.rest.back();
        w.rest.pop_back();
        r.ip = in.jump;
        return;
    }
    r.fn->self = w.savedSelf;
    r.fn->other = w.savedOther;
    r.withs.pop_back();
}

// --- exceptions ---------------------------------------------------------------------------

// Unwinds this run to its innermost try record and resumes at its catch (or
// finally) code with the thrown value on top; false when it has none.
bool ResumeAtHandler(VMRun& r, const RValue* thrown)
{
    if (r.tries.empty())
        return false;
    const VMTry t = r.tries.back();
    r.tries.pop_back();
    while (r.Depth() > t.depth)
        LeaveFunction(r);
    while (r.withs.size() > t.withs)
        r.withs.pop_back();
    r.fn->self = t.self;
    r.fn->other = t.other;
    g_pCallStack = &r.fn->stack;
    g_CurrentArrayOwner = r.fn->self;
    RValue* position = r.AtDistance(t.stack);
    if (position > r.Floor() || position <= r.block || position < r.sp)
        VM_Error(r, "a try record's stack position lies outside its function");
    ReleaseRange(r, r.sp, position);
    r.sp = position;
    RValue* slot = VM_Push(r, TAG_VAL);
    RValue_CopyInit(slot, thrown);
    RValue_Assign(&g_InterpreterException.pending, thrown);
    g_InterpreterException.isPending = true;
    g_InterpreterException.unwinding = false;
    const int32_t pc = r.fn->code->vmPrep->AtOffset(t.catchOffset >= 0 ? t.catchOffset : t.finallyOffset);
    if (pc < 0)
        VM_Error(r, "a try record's handler offset is not an instruction");
    r.ip = r.Ins() + pc;
    return true;
}

void TryHook(int32_t catchOffset, int32_t finallyOffset)
{
    VMRun* r = g_VMCurrentRun;
    if (r == nullptr)
        return;
    // The stack as it was before the hook's two arguments were pushed.
    RValue* after = std::min(r->sp + 2, r->Floor());
    r->MarkLeaveWork();
    r->tries.push_back(VMTry{r->Depth(), r->fn->self, r->fn->other, r->Distance(after), catchOffset, finallyOffset,
                             r->withs.size()});
}

void TryUnhook()
{
    VMRun* r = g_VMCurrentRun;
    if (r == nullptr || r->tries.empty() || r->tries.back().depth != r->Depth())
        return;
    r->fn->self = r->tries.back().self;
    r->fn->other = r->tries.back().other;
    r->tries.pop_back();
}

bool FindHandler()
{
    if (!VM_HasHandler())
        return false;
    TBOVLException e;
    RValue_CopyInit(&e.value, &g_InterpreterException.pending);
    throw e;
}

bool Position(InterpreterPosition* where)
{
    const VMRun* r = g_VMCurrentRun;
    if (r == nullptr || r->fn->code == nullptr)
        return false;
    *where = InterpreterPosition{};
    where->frameName = NameOf(r->fn->code);
    DebugLineEntry e;
    const int32_t offset = r->Ins() != nullptr ? r->Ins()[r->Current()].offset : 0;
    const char* source = r->fn->code->source;
    if (source != nullptr && DebugInfo_FindLineEntry(r->fn->code->lineTable, uint32_t(offset), &e)) {
        where->hasDebugInfo = true;
        where->line = DebugInfo_GetLine(&e, source, nullptr);
        where->scriptName = NameOf(r->fn->code);
        where->sourceLine = DebugInfo_GetSourceLine(&e, source);
    }
    return true;
}

// --- the loop ---------------------------------------------------------------------------------

// A slot whose value holds nothing to release: a number kind, undefined or unset.
inline bool QuietSlot(const RValue& v)
{
    const uint32_t kind = v.kind & KIND_MASK;
    return RValue_IsNumericKind(kind) || kind == KIND_UNDEFINED || kind == KIND_UNSET;
}

// Branches left before the window's messages are pumped again; while a
// watchdog is set (g_VMBranchLimit at or above 0) less kWatchdogBias, so
// that the fused forms' one look at this count ("more than the branches I
// take") sends them the slow way, which spends the watchdog branch by branch.
constexpr int32_t kWatchdogBias = 1 << 30;
int32_t g_BranchesToPump = 4096;
bool g_WatchdogBiased = false;

// The count takes the bias when a watchdog has been set or let go since
// (the allowance is set between runs; a run spends it, never sets it).
// The call sites remember whether their calls spend a watchdog or write
// the trace (see ResolveCallee): a change of either makes them look again.
bool g_TraceSeen = false;
void SyncWatchdog()
{
    const bool set = g_VMBranchLimit >= 0;
    if (set != g_WatchdogBiased) {
        g_BranchesToPump += set ? -kWatchdogBias : kWatchdogBias;
        g_WatchdogBiased = set;
        Script_ForgetCalls();
    }
    if (g_VMTrace != g_TraceSeen) {
        g_TraceSeen = g_VMTrace;
        Script_ForgetCalls();
    }
}

[[gnu::noinline]] void PumpMessages(VMRun& r)
{
    // Under the bias every branch comes here: the messages wait for the
    // count itself to run out.
    if (g_WatchdogBiased && g_BranchesToPump + kWatchdogBias > 0)
        return;
    g_BranchesToPump += 4096;
    if (g_VMRunHooks.pumpMessages != nullptr) {
        g_VMRunHooks.pumpMessages();
        g_VMCurrentRun = &r;
    }
}

// Every branch counts; each 4,096th pumps the window's messages. A fused
// back edge counts its two branches (the jump and the comparison's) at once.
inline void CountBranch(VMRun& r, int32_t count = 1)
{
    g_BranchesToPump -= count;
    if (__builtin_expect(g_BranchesToPump <= 0, 0))
        PumpMessages(r);
}

// The locals' slots as a fused form reads them, looked up once for its
// operands and store (no locals object: no slots).
struct LocalSlots {
    RValue* slots;
    uint32_t count;
    explicit LocalSlots(const VMFunctionState& s) : slots(s.localSlots), count(s.localCount) {}
};

// Whether every slot and argument a fused record reaches is there: its
// indices were resolved when the code was prepared, so one comparison each.
template <uint8_t Form>
[[gnu::always_inline]] inline bool FusedIndicesHold(const VMFunctionState& st, const LocalSlots& locals, const VMFused& f,
                                                    bool storesLocal)
{
    constexpr uint8_t A = Form / 3, B = Form % 3;
    if ((A == SRC_LOCAL || B == SRC_LOCAL || storesLocal) && locals.count < f.localsNeeded)
        return false;
    if ((A == SRC_ARG || B == SRC_ARG) && st.argc < f.argsNeeded)
        return false;
    return true;
}

// The slot `bytes` on from `first` (see VMSource::bytes).
[[gnu::always_inline]] inline RValue* Slot(const RValue* first, int64_t bytes)
{
    return reinterpret_cast<RValue*>(const_cast<char*>(reinterpret_cast<const char*>(first)) + bytes);
}

// A fused form's operand of kind K when it is a number (its index holds).
template <uint8_t K>
[[gnu::always_inline]] inline bool FusedOperand(const RValue* args, const LocalSlots& locals, const VMSource& s,
                                                double* out)
{
    if constexpr (K == SRC_CONST) {
        *out = s.constant;
        return true;
    } else {
        const RValue* v = Slot(K == SRC_ARG ? args : locals.slots, s.bytes);
        if (v->kind != KIND_NUMBER)
            return false;
        *out = v->real;
        return true;
    }
}

// Both operands of a fused record of that form, when they are numbers.
template <uint8_t Form>
[[gnu::always_inline]] inline bool FusedOperands(const VMFunctionState& st, const RValue* args, const LocalSlots& locals,
                                                 const VMFused& f, bool storesLocal, double* a, double* b)
{
    return FusedIndicesHold<Form>(st, locals, f, storesLocal) && FusedOperand<Form / 3>(args, locals, f.a, a) &&
           FusedOperand<Form % 3>(args, locals, f.b, b);
}

inline double FusedApply(uint8_t opcode, double a, double b)
{
    return opcode == OPB_ADD ? a + b : opcode == OPB_SUB ? a - b : opcode == OPB_MUL ? a * b : a / b;
}
// The same for an operator known by its number (VM_ArithOperator).
template <uint8_t Op>
inline double FusedApply(double a, double b)
{
    return Op == 0 ? a + b : Op == 1 ? a - b : Op == 2 ? a * b : a / b;
}

// A number value pushed as the operand of what follows: its flags and kind
// (both 0) in one store, which the compiler does not always make of the two.
inline void PushNumber(VMRun& r, RValue*& sp, double v)
{
    static_assert(KIND_NUMBER == 0 && offsetof(RValue, kind) == offsetof(RValue, flags) + 4, "one 8-byte store");
    RValue* slot = VM_PushAt(r, sp, TAG_VAL);
    slot->real = v;
    const uint64_t none = 0;
    std::memcpy(reinterpret_cast<char*>(slot) + offsetof(RValue, flags), &none, sizeof none);
}

// An operator's value of the two numbers on top returned by a function of
// one argument that leaves nothing else (the case of ReturnNumber's short
// way, which is the only one with the operands above the floor): the value
// goes into the argument's entry. It looks before it writes: false (nothing
// done) for anything else, which the operator's own handler and `ret` take.
// The types are the operator's; the return is plain (VMRun::PlainReturn).
// Values: both operands are values (t1 and t2 VT_VAR), whose two tags, side
// by side, and kinds are looked at together, the argument's kind with
// theirs (an argument that is no number takes the full way).
template <uint8_t Op, bool Values>
[[gnu::always_inline]] inline bool ReturnOperator(VMRun& r, VMCallFrame*& fn, RValue*& args, RValue*& sp, uint32_t t1,
                                                  uint32_t t2, const VMInstruction*& next)
{
    RValue* rs = sp;
    RValue* ls = sp + 1;
    VMTag* tags = &r.Tag(rs); // the right operand's, then the left's
    if (fn->argc != 1 || ls + 1 != args)
        return false;
    if constexpr (Values) {
        static_assert(KIND_NUMBER == 0, "two kinds are numbers when neither has a bit set");
        uint16_t both;
        std::memcpy(&both, tags, sizeof both);
        if (both != (TAG_VAL | TAG_VAL << 8) || (rs->kind | ls->kind | args->kind) != KIND_NUMBER)
            return false;
    } else if (!VM_FastNumber(r, rs, t1) || !VM_FastNumber(r, ls, t2) || RValue_IsRefKind(args->kind)) {
        return false;
    }
    const double v = FusedApply<Op>(ls->real, rs->real);
    const uint16_t none = 0;
    std::memcpy(tags, &none, sizeof none);
    RValue* slot = args;
    slot->real = v;
    slot->flags = 0;
    slot->kind = KIND_NUMBER;
    next = RestoreCaller(r, fn, args);
    sp = slot;
    r.sp = slot;
    return true;
}

// Two operand pushes, an operator and maybe the store of its result, at
// once, the operator the handler's own (Op, see VM_ArithOperator); false
// (nothing done) unless both operands are numbers. `next` becomes the
// instruction after the run.
template <uint8_t Form, uint8_t Op>
[[gnu::always_inline]] inline bool FusedArithmetic(VMRun& r, const VMFunctionState& st, const RValue* args, RValue*& sp,
                                                   const VMInstruction* head, const VMInstruction*& next)
{
    const VMFused& f = *head->record;
    const LocalSlots locals(st);
    double a, b;
    if (!FusedOperands<Form>(st, args, locals, f, f.dest >= 0, &a, &b))
        return false;
    RValue* dest = nullptr;
    if (f.dest >= 0) {
        dest = Slot(locals.slots, f.destBytes);
        if (dest->kind != KIND_NUMBER && !QuietSlot(*dest))
            return false;
    }
    const double v = FusedApply<Op>(a, b);
    if (dest != nullptr) {
        RValue_FromReal(dest, v);
    } else if (f.valueResult) {
        PushNumber(r, sp, v);
    } else {
        VM_PushAt(r, sp, TAG_RAW8)->real = v;
    }
    next = head->after;
    return true;
}


// A compound assignment of a local at once (see OP_FUSED_UPDATE), its run's
// operands of that form; false (nothing done) unless the local and both
// operands are numbers.
// The run's operator is the handler's own (Op, see VM_ArithOperator), and
// whether the outer one is an add (OuterAdd; else the record says which).
template <uint8_t Form, uint8_t Op, bool OuterAdd>
[[gnu::always_inline]] inline bool FusedUpdate(const VMFunctionState& st, const RValue* args, const VMFused& f)
{
    const LocalSlots locals(st);
    double a, b;
    if (!FusedOperands<Form>(st, args, locals, f, true, &a, &b))
        return false;
    RValue* dest = Slot(locals.slots, f.destBytes);
    if (dest->kind != KIND_NUMBER)
        return false;
    const double v = FusedApply<Op>(a, b);
    RValue_FromReal(dest, OuterAdd ? dest->real + v : FusedApply(f.outer, dest->real, v));
    return true;
}

// A local a loop's step has just stored: its value at hand (index -1: none).
struct SteppedLocal {
    int32_t index = -1;
    double value = 0;
};

// A loop's step (see OP_FUSED_STEP_JUMP_COMPARE): the local of the arithmetic
// run `f` takes its operator with the run's constant; false (nothing done)
// unless the local is a number.
[[gnu::always_inline]] inline bool FusedStep(const LocalSlots& locals, const VMFused& f, SteppedLocal* stepped)
{
    if (locals.count < f.localsNeeded)
        return false;
    RValue* v = Slot(locals.slots, f.destBytes);
    if (v->kind != KIND_NUMBER)
        return false;
    stepped->index = f.dest;
    stepped->value = v->real + f.stepBy;
    RValue_FromReal(v, stepped->value);
    return true;
}
// An operand of a counting loop's body that no pass changes (see
// VMLoopOperand), when it is a number; its index was checked with the body's.
inline bool FixedOperand(const RValue* args, const LocalSlots& locals, const VMSource& s, double* out)
{
    if (s.kind == SRC_CONST) {
        *out = s.constant;
        return true;
    }
    const RValue* v = Slot(s.kind == SRC_ARG ? args : locals.slots, s.bytes);
    if (v->kind != KIND_NUMBER)
        return false;
    *out = v->real;
    return true;
}

// A counting loop's passes (see OP_FUSED_COUNT_LOOP), the stepped local `i`
// and the assigned one `x` in registers, each stored as its own form stores
// it: a pass is the step, the back edge's comparison (its two branches
// counted) and the body, to the bit as their forms do them. It stops before
// a pass whose comparison would leave the loop or is not a number, or whose
// branches would reach the pump or a watchdog (see g_BranchesToPump): the
// step's own form takes that pass.
template <uint8_t A, uint8_t B, uint8_t Op, bool OuterAdd, bool StaysAbove>
[[gnu::always_inline]] inline void CountLoopPasses(RValue* stepped, RValue* assigned, double fixedA, double fixedB,
                                                   const VMFused& step, const VMFused& body, double bound, double sign)
{
    const double e = g_CompareEpsilon;
    const double by = step.stepBy;
    const uint8_t outer = body.outer;
    int32_t count = g_BranchesToPump;
    double i = stepped->real, x = assigned->real;
    while (count > 2) {
        const double next = i + by;
        const double d = (next - bound) * sign;
        if (StaysAbove ? !(d > e) : !(d <= e))
            break;
        i = next;
        RValue_FromReal(stepped, i);
        count -= 2;
        const double a = A == LOOP_FIXED ? fixedA : A == LOOP_STEPPED ? i : x;
        const double b = B == LOOP_FIXED ? fixedB : B == LOOP_STEPPED ? i : x;
        const double v = FusedApply<Op>(a, b);
        x = OuterAdd ? x + v : FusedApply(outer, x, v);
        RValue_FromReal(assigned, x);
    }
    g_BranchesToPump = count;
}
// The loop at its step `in`: nothing done unless the locals and arguments
// the passes reach are there and numbers.
template <uint8_t A, uint8_t B, uint8_t Op, bool OuterAdd>
[[gnu::noinline]] void CountLoop(const VMRun& r, const RValue* args, const VMInstruction* in)
{
    const VMFused& step = *in->record;
    const VMFused& body = *step.loopBody;
    const LocalSlots locals(*r.fn);
    if (locals.count < step.localsNeeded || locals.count < body.localsNeeded || r.fn->argc < body.argsNeeded)
        return;
    RValue* stepped = Slot(locals.slots, step.destBytes);
    RValue* assigned = Slot(locals.slots, body.destBytes);
    double fixedA = 0, fixedB = 0;
    if (stepped->kind != KIND_NUMBER || assigned->kind != KIND_NUMBER ||
        (A == LOOP_FIXED && !FixedOperand(args, locals, body.a, &fixedA)) ||
        (B == LOOP_FIXED && !FixedOperand(args, locals, body.b, &fixedB)))
        return;
    // The back edge keeps the comparison's constant (see JumpCompare).
    const double bound = in->after->d;
    const double sign = in->after->record->sign;
    if (step.loopStaysAbove)
        CountLoopPasses<A, B, Op, OuterAdd, true>(stepped, assigned, fixedA, fixedB, step, body, bound, sign);
    else
        CountLoopPasses<A, B, Op, OuterAdd, false>(stepped, assigned, fixedA, fixedB, step, body, bound, sign);
}
using CountLoopRoutine = void (*)(const VMRun&, const RValue*, const VMInstruction*);
// By VM_CountLoopCode.
template <size_t... N>
constexpr std::array<CountLoopRoutine, sizeof...(N)> CountLoops(std::index_sequence<N...>)
{
    return {&CountLoop<uint8_t(N / kVMUpdateCodes / 3), uint8_t(N / kVMUpdateCodes % 3), uint8_t(N % kVMArithOperators),
                       (N % kVMUpdateCodes) < kVMArithOperators>...};
}
constexpr std::array<CountLoopRoutine, kVMCountLoops> kCountLoops = CountLoops(std::make_index_sequence<kVMCountLoops>());

// Both operands of a fused comparison from copies of their sources kept in
// an instruction (the run's head or a loop's back edge to it, see Fuse), when
// they are numbers: the record is not on the way to them, and each index is
// checked against the running call's counts on its own.
template <uint8_t K>
[[gnu::always_inline]] inline bool DirectOperand(const VMFunctionState& st, const RValue* args, const LocalSlots& locals,
                                                 int32_t index, double constant, const SteppedLocal& stepped,
                                                 double* out)
{
    if constexpr (K == SRC_LOCAL) {
        // The value the step stored, without waiting for its store (the step
        // found its slot among the locals).
        if (index == stepped.index) {
            *out = stepped.value;
            return true;
        }
        if (uint32_t(index) >= locals.count)
            return false;
    } else if constexpr (K == SRC_ARG) {
        if (uint32_t(index) >= uint32_t(st.argc))
            return false;
    }
    return FusedOperand<K>(args, locals, VMSource{K, index, constant, int64_t(index) * int64_t(sizeof(RValue))}, out);
}
template <uint8_t Form>
[[gnu::always_inline]] inline bool DirectOperands(const VMFunctionState& st, const RValue* args, const LocalSlots& locals,
                                                  const VMFused& f, int32_t left, int32_t right, double constant,
                                                  const SteppedLocal& stepped, double* a, double* b)
{
    constexpr uint8_t A = Form / 3, B = Form % 3;
    if constexpr (A == SRC_CONST && B == SRC_CONST)
        return FusedOperands<Form>(st, args, locals, f, false, a, b);
    else
        return DirectOperand<A>(st, args, locals, left, constant, stepped, a) &&
               DirectOperand<B>(st, args, locals, right, constant, stepped, b);
}

// Whether a fused comparison's branch is taken for its operands' values, by
// the difference's state against the epsilon.
[[gnu::noinline]] bool FusedBranchTaken(const VMFused& f, double a, double b)
{
    const double d = a - b;
    return __builtin_expect(d != d, 0) ? VM_CompareDoublesNaN(f.compare, a, b) == f.onTrue
                                       : ((f.takenStates >> VM_DeltaState(d, g_CompareEpsilon)) & 1u) != 0;
}
// The instruction the branch goes on with: a one-sided comparison by one
// test of its side (see VMFused::sign), the others by their states.
// `above` and `notAbove` are the record's, or a loop step's copies of them.
[[gnu::always_inline]] inline const VMInstruction* FusedBranchNext(const VMFused& f, double a, double b,
                                                                  const VMInstruction* above,
                                                                  const VMInstruction* notAbove)
{
    const double x = (a - b) * f.sign;
    const double e = g_CompareEpsilon;
    if (x > e)
        return above;
    if (x <= e)
        return notAbove;
    return FusedBranchTaken(f, a, b) ? f.jump : f.after;
}
[[gnu::always_inline]] inline const VMInstruction* FusedBranchNext(const VMFused& f, double a, double b)
{
    return FusedBranchNext(f, a, b, f.above, f.notAbove);
}

// Two operand pushes, a comparison and a conditional branch, at once. `in`
// is the run's head, or with FromJump a loop's back edge to the comparison,
// whose branch the caller counts (the jump and this branch together); the
// operands' sources are in it, and the instruction after the run (`after`,
// read only on the way that takes it: not ahead of the short way's test).
template <uint8_t Form, bool FromJump>
[[gnu::always_inline]] inline bool FusedCompareBranch(VMRun& r, const VMFunctionState& st, const RValue* args,
                                                      const LocalSlots& locals,
                                                      const VMFused& f, const VMInstruction* in,
                                                      const VMInstruction*& next,
                                                      const SteppedLocal& stepped = SteppedLocal{})
{
    double a, b;
    if constexpr (FromJump) {
        if (!DirectOperands<Form>(st, args, locals, f, in->scope, int32_t(in->ref), in->d, stepped, &a, &b))
            return false;
    } else {
        // The head: `imm` the first operand index, `i` a second one when the
        // left is not a constant, `d` the constant (a constant push's own).
        constexpr bool LeftConst = Form / 3 == SRC_CONST;
        if (!DirectOperands<Form>(st, args, locals, f, in->imm, LeftConst ? in->imm : in->i, in->d, SteppedLocal{}, &a,
                                  &b))
            return false;
        // Without a watchdog (see g_BranchesToPump) and with no pump due, the
        // branch's next instruction is all there is to know.
        if (__builtin_expect(g_BranchesToPump > 1, 1)) {
            --g_BranchesToPump;
            next = FusedBranchNext(f, a, b);
            return true;
        }
        // The run's `ip` on the head's way to the pump or the watchdog (see Execute).
        r.ip = in + 1;
        CountBranch(r);
    }
    if (FusedBranchTaken(f, a, b)) {
        Spend(r);
        next = f.jump;
    } else {
        next = in->after;
    }
    return true;
}

// A `b` to a fused comparison (a loop's back edge) does that comparison too,
// both branches counted at once; returns the instruction to go on with. A
// fallback (an operand that is not a number) goes to the comparison's head,
// which runs alone and counts its own branch. `locals` as the caller found
// them: a step just before stores into an existing slot, which moves none.
// LeftStepped: the comparison's left operand is the stepped local (see
// OP_FUSED_STEP_COUNT), its value at hand without a look at its index.
// `step`: the loop's step just before, whose copies of the branch's two
// ways the loop goes on with (see VMInstruction::jump).
template <uint8_t Form, bool LeftStepped = false>
[[gnu::always_inline]] inline const VMInstruction* JumpCompare(VMRun& r, const VMFunctionState& st, const RValue* args,
                                                               const LocalSlots& locals,
                                                               const VMInstruction* in,
                                                               const SteppedLocal& stepped = SteppedLocal{},
                                                               const VMInstruction* step = nullptr)
{
    const VMInstruction* at = in->jump;
    // Without a watchdog (see g_BranchesToPump) and with no pump due, the
    // two branches' accounts are one countdown; else each branch spends and counts on its own,
    // the watchdog's error at the branch that ran out.
    if (__builtin_expect(g_BranchesToPump > 2, 1)) {
        double a, b;
        bool numbers;
        if constexpr (LeftStepped) {
            a = stepped.value;
            numbers = DirectOperand<Form % 3>(st, args, locals, int32_t(in->ref), in->d, stepped, &b);
        } else {
            numbers = DirectOperands<Form>(st, args, locals, *in->record, in->scope, int32_t(in->ref), in->d, stepped, &a,
                                           &b);
        }
        if (numbers) {
            g_BranchesToPump -= 2;
            if (step != nullptr)
                return FusedBranchNext(*in->record, a, b, step->stepAbove, step->jump);
            return FusedBranchNext(*in->record, a, b);
        }
    }
    r.ip = in + 1;
    Spend(r);
    const VMInstruction* next = at;
    r.ip = at + 1;
    CountBranch(r, FusedCompareBranch<Form, true>(r, st, args, locals, *in->record, in, next, stepped) ? 2 : 1);
    return next;
}

// The plain loop, or with Debug the debug loop, which looks for the
// debugger before every instruction.
// Threaded dispatch: every handler ends with its own jump to the next
// handler, so each has its own branch history.
template <bool Debug>
void Execute(VMRun& r)
{
    static void* const kLabels[] = {
        &&L_OP_PUSH_CONST,
        &&L_OP_PUSH_STRING,
        &&L_OP_PUSH_VAR,
        &&L_OP_PUSH_LOCAL,
        &&L_OP_PUSH_GLOBAL,
        &&L_OP_PUSH_BUILTIN,
        &&L_OP_POP,
        &&L_OP_POP_LOCAL,
        &&L_OP_POP_MOVE,
        &&L_OP_POPZ,
        &&L_OP_DUP,
        &&L_OP_CONV,
        &&L_OP_CONV_IV,
        &&L_OP_BINARY,
        &&L_OP_NEG,
        &&L_OP_NOT,
        &&L_OP_SET,
        &&L_OP_CALL_BUILTIN,
        &&L_OP_CALL_SCRIPT,
        &&L_OP_CALL_INDEX,
        &&L_OP_CALL_VALUE,
        &&L_OP_RET,
        &&L_OP_EXIT,
        &&L_OP_B,
        &&L_OP_BT,
        &&L_OP_BF,
        &&L_OP_PUSHENV,
        &&L_OP_POPENV,
        &&L_OP_BREAK,
#define VM_FUSED_LABELS(kind) &&L_##kind##0, &&L_##kind##1, &&L_##kind##2, &&L_##kind##3, &&L_##kind##4, \
                              &&L_##kind##5, &&L_##kind##6, &&L_##kind##7, &&L_##kind##8,
#define VM_ARITH_LABELS(kind, form) &&L_##kind##form##_0, &&L_##kind##form##_1, &&L_##kind##form##_2, \
                                    &&L_##kind##form##_3,
#define VM_ARITH_KIND_LABELS(kind) VM_ARITH_LABELS(kind, 0) VM_ARITH_LABELS(kind, 1) VM_ARITH_LABELS(kind, 2) \
                                   VM_ARITH_LABELS(kind, 3) VM_ARITH_LABELS(kind, 4) VM_ARITH_LABELS(kind, 5) \
                                   VM_ARITH_LABELS(kind, 6) VM_ARITH_LABELS(kind, 7) VM_ARITH_LABELS(kind, 8)
        VM_ARITH_KIND_LABELS(OP_FUSED_ARITH)
        VM_FUSED_LABELS(OP_FUSED_COMPARE_BRANCH)
        VM_FUSED_LABELS(OP_FUSED_JUMP_COMPARE)
        &&L_OP_FUSED_RETURN_ARGUMENT,
        &&L_OP_FUSED_RETURN_BINARY_0,
        &&L_OP_FUSED_RETURN_BINARY_1,
        &&L_OP_FUSED_RETURN_BINARY_2,
        &&L_OP_FUSED_RETURN_BINARY_3,
        &&L_OP_FUSED_RETURN_VALUES_0,
        &&L_OP_FUSED_RETURN_VALUES_1,
        &&L_OP_FUSED_RETURN_VALUES_2,
        &&L_OP_FUSED_RETURN_VALUES_3,
#define VM_UPDATE_LABELS(form) &&L_OP_FUSED_UPDATE##form##_0, &&L_OP_FUSED_UPDATE##form##_1, \
                               &&L_OP_FUSED_UPDATE##form##_2, &&L_OP_FUSED_UPDATE##form##_3, \
                               &&L_OP_FUSED_UPDATE##form##_4, &&L_OP_FUSED_UPDATE##form##_5, \
                               &&L_OP_FUSED_UPDATE##form##_6, &&L_OP_FUSED_UPDATE##form##_7,
        VM_UPDATE_LABELS(0) VM_UPDATE_LABELS(1) VM_UPDATE_LABELS(2) VM_UPDATE_LABELS(3) VM_UPDATE_LABELS(4)
        VM_UPDATE_LABELS(5) VM_UPDATE_LABELS(6) VM_UPDATE_LABELS(7) VM_UPDATE_LABELS(8)
#undef VM_UPDATE_LABELS
        VM_FUSED_LABELS(OP_FUSED_STEP_JUMP_COMPARE)
        &&L_OP_FUSED_STEP_COUNT,
        VM_FUSED_LABELS(OP_FUSED_COMPARE_BRANCH_FREE)
        VM_FUSED_LABELS(OP_FUSED_JUMP_COMPARE_FREE)
        VM_FUSED_LABELS(OP_FUSED_STEP_JUMP_COMPARE_FREE)
        &&L_OP_FUSED_STEP_COUNT_FREE,
        VM_ARITH_KIND_LABELS(OP_FUSED_ARITH_CALL)
#undef VM_ARITH_KIND_LABELS
#undef VM_ARITH_LABELS
        &&L_OP_FUSED_COUNT_LOOP,
        &&L_OP_FUSED_COUNT_LOOP_FREE,
        &&L_OP_ROOM,
#undef VM_FUSED_LABELS
    };
    static_assert(std::size(kLabels) == OP_ROOM + 1, "one handler per dispatch code");
    // The running instruction, in a register. The run's `ip` (the next one)
    // is written by every handler that may read it, raise an error, call out
    // or leave the loop (VM_AT), not at each dispatch: a fused form writes it
    // only on its slow ways (a fallback to its head's own handler writes it there).
    const VMInstruction* ip;
    uint8_t op;
    // The running function's arguments, in a register: a call's first
    // operand read does not wait for the call's store of them. Taken again
    // from the run wherever the block may have moved or a call left the
    // loop (VM_SYNC).
    RValue* args = r.fn->args;
    // The running function's frame too: its state is one register away.
    VMCallFrame* fn = r.fn;
    // The top entry too, written through to the run at each change (see
    // VM_PeekAt): taken again where the arguments are.
    RValue* sp = r.sp;
#define VM_SYNC() (fn = r.fn, args = fn->args, sp = r.sp)
// To the instruction at `p`: room on the stack and the debugger's look (debug
// loop), then its handler; the debug loop takes every instruction alone. The
// plain loop makes room where the code's preparation placed it.
#define VM_GO(p)                                                                                                    \
    do {                                                                                                            \
        if constexpr (Debug)                                                                                        \
            KeepRoom(r);                                                                                            \
        ip = (p);                                                                                                   \
        if constexpr (Debug) {                                                                                      \
            r.ip = ip + 1;                                                                                          \
            VM_DebugBefore(r);                                                                                      \
            ip = r.ip - 1;                                                                                          \
            VM_SYNC();                                                                                              \
        }                                                                                                           \
        op = Debug ? ip->base : ip->op;                                                                             \
        goto* kLabels[op];                                                                                          \
    } while (0)
// The next instruction in order: VM_STEP after the handlers here, which
// move no block; VM_NEXT after the ones out of the loop. After a handler
// that may move the run (calls, returns, with-blocks), the one the run says.
#define VM_STEP() VM_GO(ip + 1)
// The run's `ip` for a handler (see `ip` above).
#define VM_AT() (r.ip = ip + 1)
#define VM_NEXT()                                                                                                   \
    do {                                                                                                            \
        VM_SYNC();                                                                                                  \
        VM_GO(ip + 1);                                                                                              \
    } while (0)
#define VM_RELOAD()                                                                                                 \
    do {                                                                                                            \
        VM_SYNC();                                                                                                  \
        VM_GO(r.ip);                                                                                                \
    } while (0)
// KeepRoom, the arguments taken again when the block grew.
#define VM_KEEP_ROOM()                                                                                              \
    do {                                                                                                            \
        if (__builtin_expect(r.LowOnRoom(sp), 0)) {                                                                 \
            r.ip = ip + 1;                                                                                          \
            VM_EnsureRoom(r, kVMHeadroom);                                                                          \
            VM_SYNC();                                                                                              \
        }                                                                                                           \
    } while (0)
// The same after a `b` to a fused comparison (`ip`), which leaves the run's
// `ip` for the room's look alone: on the comparison, as a branch to it does.
#define VM_BACK_EDGE_ROOM()                                                                                         \
    do {                                                                                                            \
        if (__builtin_expect(r.LowOnRoom(sp), 0)) {                                                                 \
            r.ip = ip->jump + 1;                                                                                    \
            VM_EnsureRoom(r, kVMHeadroom);                                                                          \
            VM_SYNC();                                                                                              \
        }                                                                                                           \
    } while (0)
    KeepRoom(r); // a new function or a handler of a try
    VM_RELOAD();
    L_OP_PUSH_CONST: {
        VM_AT();
        RValue* slot = VM_PushAt(r, sp, VM_TagOf(ip->t1));
        slot->i64 = ip->l;
        VM_STEP();
    }
    L_OP_PUSH_STRING:
        VM_AT();
        VM_PushString(r, TAG_STR, ip->s);
        VM_NEXT();
    L_OP_PUSH_VAR:
        VM_AT();
        // A set local without an index, read in place.
        if (ip->scope == SCOPE_LOCAL && (ip->ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex &&
            uint32_t(ip->target) < fn->localCount && RValue_Kind(&fn->localSlots[ip->target]) != KIND_UNSET) {
            RValue_CopyInit(VM_PushAt(r, sp, TAG_VAL), &fn->localSlots[ip->target]);
            VM_STEP();
        }
        // An argument of the running call, read in place.
        if (ip->scope == SCOPE_ARGUMENT && (ip->ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex &&
            (ip->target & 0xFF00) == 0 && uint32_t(ip->target) < uint32_t(fn->argc)) {
            RValue_CopyInit(VM_PushAt(r, sp, TAG_VAL), &args[ip->target]);
            VM_STEP();
        }
        VM_DoPushVariable(r, *ip);
        VM_NEXT();
    L_OP_PUSH_LOCAL:
        VM_AT();
        // A set slot, read in place.
        if (uint32_t(ip->target) < fn->localCount && RValue_Kind(&fn->localSlots[ip->target]) != KIND_UNSET) {
            RValue_CopyInit(VM_PushAt(r, sp, TAG_VAL), &fn->localSlots[ip->target]);
            VM_STEP();
        }
        VM_DoPushLocal(r, *ip);
        VM_NEXT();
    L_OP_PUSH_GLOBAL:
        VM_AT();
        VM_DoPushGlobal(r, *ip);
        VM_NEXT();
    L_OP_PUSH_BUILTIN:
        VM_AT();
        VM_DoPushBuiltin(r, *ip);
        VM_NEXT();
    L_OP_POP:
        VM_AT();
        VM_DoPop(r, *ip);
        VM_NEXT();
    L_OP_POP_LOCAL: {
        VM_AT();
        // A number into a slot that holds no reference, in place.
        RValue* top = sp;
        if ((ip->ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex && top < r.Floor() && r.Tag(top) == TAG_VAL &&
            top->kind == KIND_NUMBER && uint32_t(ip->target) < fn->localCount && QuietSlot(fn->localSlots[ip->target])) {
            fn->localSlots[ip->target] = *top;
            VM_DropAt(r, sp);
            VM_STEP();
        }
        VM_DoPopLocal(r, *ip);
        VM_NEXT();
    }
    L_OP_POP_MOVE:
        VM_AT();
        VM_DoPopMove(r, *ip);
        VM_NEXT();
    L_OP_POPZ:
        VM_AT();
        VM_DoPopz(r, *ip);
        VM_NEXT();
    L_OP_DUP:
        VM_AT();
        VM_DoDup(r, *ip);
        VM_NEXT();
    L_OP_CONV:
        VM_AT();
        VM_DoConv(r, *ip);
        VM_NEXT();
    L_OP_CONV_IV: {
        VM_AT();
        RValue* slot = VM_PeekAt(r, sp, 0, TAG_RAW4);
        RValue_FromReal(slot, slot->i32);
        r.Tag(slot) = TAG_VAL;
        VM_STEP();
    }
    L_OP_BINARY:
        VM_AT();
        if (VM_FastArithmetic(r, sp, *ip))
            VM_STEP();
        VM_DoBinary(r, *ip);
        VM_NEXT();
    L_OP_NEG:
    L_OP_NOT:
        VM_AT();
        VM_DoUnary(r, *ip);
        VM_NEXT();
    L_OP_SET:
        VM_AT();
        if (VM_FastCompare(r, sp, *ip))
            VM_STEP();
        VM_DoSet(r, *ip);
        VM_NEXT();
    L_OP_CALL_BUILTIN:
        VM_AT();
        CallBuiltin(r, ip->target, ip->imm);
        VM_NEXT();
    L_OP_CALL_SCRIPT:
        VM_GO(CallScriptAt(r, fn, *ip, args, sp));
    // The same after a fused run that pushed its one argument, a value (see VMFused::feedsCall).
    L_CALL_SCRIPT_ARGUMENT_HELD:
        VM_GO(CallScriptAt<true>(r, fn, *ip, args, sp));
    L_OP_CALL_INDEX:
        VM_AT();
        Spend(r);
        CallByIndex(r, ip->target, ip->imm);
        VM_RELOAD();
    L_OP_CALL_VALUE:
        VM_AT();
        Spend(r);
        CallValue(r, ip->imm);
        VM_RELOAD();
    L_OP_RET:
    L_OP_EXIT:
    {
        VM_AT();
        const VMInstruction* next = DoReturn(r, fn, *ip, args, sp);
        if (next == nullptr)
            return;
        VM_GO(next);
    }
    L_OP_B:
        VM_AT();
        CountBranch(r);
        Spend(r);
        VM_KEEP_ROOM();
        VM_GO(ip->jump);
    L_OP_BT:
    L_OP_BF: {
        VM_AT();
        CountBranch(r);
        const bool taken = (VM_PopIntAt(r, sp) != 0) == (ip->base == OP_BT);
        if (taken)
            Spend(r);
        VM_KEEP_ROOM();
        VM_GO(taken ? ip->jump : ip + 1);
    }
    L_OP_PUSHENV:
        VM_AT();
        Spend(r); // a skip may branch backwards
        DoPushEnv(r, *ip);
        KeepRoom(r);
        VM_RELOAD();
    L_OP_POPENV:
        VM_AT();
        Spend(r);
        DoPopEnv(r, *ip);
        KeepRoom(r);
        VM_RELOAD();
    L_OP_BREAK:
        VM_AT();
        VM_DoBreak(r, *ip);
        VM_RELOAD();
// The fused forms, one handler per form of their operands (and operator of an arithmetic run).
#define VM_ARITH_HANDLER(form, oper)                                                                                \
    L_OP_FUSED_ARITH##form##_##oper: {                                                                              \
        const VMInstruction* next;                                                                                  \
        if (FusedArithmetic<form, oper>(r, *fn, args, sp, ip, next)) {                                                   \
            if (next->op == OP_CALL_SCRIPT) {                                                                       \
                ip = next;                                                                                          \
                goto L_OP_CALL_SCRIPT;                                                                              \
            }                                                                                                       \
            VM_GO(next);                                                                                            \
        }                                                                                                           \
        op = ip->base;                                                                                              \
        goto* kLabels[op];                                                                                          \
    }
// An operator's value as a script call's one argument: pushed, then
// straight into the call, which need not check it.
#define VM_ARITH_CALL_HANDLER(form, oper)                                                                           \
    L_OP_FUSED_ARITH_CALL##form##_##oper: {                                                                         \
        double a, b;                                                                                                \
        if (FusedOperands<form>(*fn, args, LocalSlots(*fn), *ip->record, false, &a, &b)) {                         \
            PushNumber(r, sp, FusedApply<oper>(a, b));                                                              \
            ip += kVMArithCallLength;                                                                               \
            goto L_CALL_SCRIPT_ARGUMENT_HELD;                                                                       \
        }                                                                                                           \
        op = ip->base;                                                                                              \
        goto* kLabels[op];                                                                                          \
    }
#define VM_UPDATE_HANDLER(form, oper)                                                                               \
    L_OP_FUSED_UPDATE##form##_##oper:                                                                               \
        if (FusedUpdate<form, (oper) % kVMArithOperators, (oper) < kVMArithOperators>(*fn, args, *ip->record)) {    \
            VM_GO(ip + kVMUpdateLength);                                                                            \
        }                                                                                                           \
        op = ip->base;                                                                                              \
        goto* kLabels[op];
// A loop's step and its back edge (`ip` on it after the step), the locals
// looked up once; LeftStepped: see JumpCompare.
#define VM_STEP_HANDLER(label, form, leftStepped, room)                                                             \
    label: {                                                                                                        \
        const LocalSlots locals(*fn);                                                                               \
        SteppedLocal stepped;                                                                                       \
        if (FusedStep(locals, *ip->record, &stepped)) {                                                             \
            const VMInstruction* step = ip;                                                                         \
            ip = ip->after;                                                                                         \
            const VMInstruction* next = JumpCompare<form, leftStepped>(r, *fn, args, locals, ip, stepped, step);    \
            if (room)                                                                                               \
                VM_BACK_EDGE_ROOM();                                                                                \
            VM_GO(next);                                                                                            \
        }                                                                                                           \
        op = ip->base;                                                                                              \
        goto* kLabels[op];                                                                                          \
    }
// A fused form that branches, its look at the room (`room`) left out in
// code that needs none (see VMPrepared::roomFree).
#define VM_BRANCH_HANDLERS(form, suffix, room)                                                                      \
    L_OP_FUSED_COMPARE_BRANCH##suffix##form: {                                                                      \
        const VMInstruction* next;                                                                                  \
        if (FusedCompareBranch<form, false>(r, *fn, args, LocalSlots(*fn), *ip->record, ip, next)) {               \
            if (room)                                                                                               \
                VM_KEEP_ROOM();                                                                                     \
            VM_GO(next);                                                                                            \
        }                                                                                                           \
        op = ip->base;                                                                                              \
        goto* kLabels[op];                                                                                          \
    }                                                                                                               \
    L_OP_FUSED_JUMP_COMPARE##suffix##form: {                                                                        \
        const VMInstruction* next = JumpCompare<form>(r, *fn, args, LocalSlots(*fn), ip);                           \
        if (room)                                                                                                   \
            VM_BACK_EDGE_ROOM();                                                                                    \
        VM_GO(next);                                                                                                \
    }                                                                                                               \
    VM_STEP_HANDLER(L_OP_FUSED_STEP_JUMP_COMPARE##suffix##form, form, false, room)
#define VM_FUSED_HANDLERS(form)                                                                                     \
    VM_ARITH_HANDLER(form, 0)                                                                                       \
    VM_ARITH_HANDLER(form, 1)                                                                                       \
    VM_ARITH_HANDLER(form, 2)                                                                                       \
    VM_ARITH_HANDLER(form, 3)                                                                                       \
    VM_ARITH_CALL_HANDLER(form, 0)                                                                                  \
    VM_ARITH_CALL_HANDLER(form, 1)                                                                                  \
    VM_ARITH_CALL_HANDLER(form, 2)                                                                                  \
    VM_ARITH_CALL_HANDLER(form, 3)                                                                                  \
    VM_BRANCH_HANDLERS(form, , true)                                                                                \
    VM_BRANCH_HANDLERS(form, _FREE, false)                                                                          \
    VM_UPDATE_HANDLER(form, 0)                                                                                      \
    VM_UPDATE_HANDLER(form, 1)                                                                                      \
    VM_UPDATE_HANDLER(form, 2)                                                                                      \
    VM_UPDATE_HANDLER(form, 3)                                                                                      \
    VM_UPDATE_HANDLER(form, 4)                                                                                      \
    VM_UPDATE_HANDLER(form, 5)                                                                                      \
    VM_UPDATE_HANDLER(form, 6)                                                                                      \
    VM_UPDATE_HANDLER(form, 7)
    VM_FUSED_HANDLERS(0)
    VM_FUSED_HANDLERS(1)
    VM_FUSED_HANDLERS(2)
    VM_FUSED_HANDLERS(3)
    VM_FUSED_HANDLERS(4)
    VM_FUSED_HANDLERS(5)
    VM_FUSED_HANDLERS(6)
    VM_FUSED_HANDLERS(7)
    VM_FUSED_HANDLERS(8)
#undef VM_FUSED_HANDLERS
#undef VM_BRANCH_HANDLERS
#undef VM_ARITH_CALL_HANDLER
#undef VM_ARITH_HANDLER
#undef VM_UPDATE_HANDLER
    L_OP_FUSED_RETURN_ARGUMENT: {
        // A number argument of a called function goes straight to the caller
        // (the return releases the arguments, and a number holds nothing).
        // Most often it is the last, the function leaves nothing else, and the
        // number is where the caller takes it: the caller's state is all.
        const int32_t argc = fn->argc;
        RValue* last = args + argc - 1;
        const bool plain = (fn->state & (FRAME_ROOT | FRAME_LEAVE_WORK)) == 0; // VMRun::PlainReturn
        if (plain && uint32_t(ip->target) + 1 == uint32_t(argc) && sp == last && last->kind == KIND_NUMBER) {
            const VMInstruction* next = RestoreCaller(r, fn, args);
            sp = last;
            r.sp = last;
            VM_GO(next);
        }
        if (plain && uint32_t(ip->target) < uint32_t(argc) && args[ip->target].kind == KIND_NUMBER) {
            VM_GO(ReturnArgument(r, fn, ip->target, args, sp, ip + 1));
        }
    }
        op = ip->base;
        goto* kLabels[op];
    // The code's preparation fused add, sub, mul and div without a sub-kind
    // only, one handler per operator: the operands are all there is to look at.
#define VM_RETURN_BINARY_HANDLER(oper)                                                                              \
    L_OP_FUSED_RETURN_BINARY_##oper:                                                                                \
        if (const VMInstruction* next; (fn->state & (FRAME_ROOT | FRAME_LEAVE_WORK)) == 0 &&                        \
                                       ReturnOperator<oper, false>(r, fn, args, sp, ip->t1, ip->t2, next)) {        \
            VM_GO(next);                                                                                            \
        }                                                                                                           \
        op = ip->base;                                                                                              \
        goto* kLabels[op];                                                                                          \
    L_OP_FUSED_RETURN_VALUES_##oper:                                                                                \
        if (const VMInstruction* next; (fn->state & (FRAME_ROOT | FRAME_LEAVE_WORK)) == 0 &&                        \
                                       ReturnOperator<oper, true>(r, fn, args, sp, VT_VAR, VT_VAR, next)) {         \
            VM_GO(next);                                                                                            \
        }                                                                                                           \
        op = ip->base;                                                                                              \
        goto* kLabels[op];
    VM_RETURN_BINARY_HANDLER(0)
    VM_RETURN_BINARY_HANDLER(1)
    VM_RETURN_BINARY_HANDLER(2)
    VM_RETURN_BINARY_HANDLER(3)
#undef VM_RETURN_BINARY_HANDLER
    // The same with the comparison's left operand the stepped local.
    VM_STEP_HANDLER(L_OP_FUSED_STEP_COUNT, VM_FusedForm(SRC_LOCAL, SRC_CONST), true, true)
    VM_STEP_HANDLER(L_OP_FUSED_STEP_COUNT_FREE, VM_FusedForm(SRC_LOCAL, SRC_CONST), true, false)
#undef VM_STEP_HANDLER
    // A counting loop's passes at once, then the step's own form from where
    // they stopped. Where the back edge would make room first, the step's
    // own form goes first.
    L_OP_FUSED_COUNT_LOOP:
        if (__builtin_expect(!r.LowOnRoom(sp), 1))
            kCountLoops[ip->record->loopCode](r, args, ip);
        goto L_OP_FUSED_STEP_COUNT;
    L_OP_FUSED_COUNT_LOOP_FREE:
        kCountLoops[ip->record->loopCode](r, args, ip);
        goto L_OP_FUSED_STEP_COUNT_FREE;
    L_OP_ROOM:
        VM_AT();
        VM_KEEP_ROOM();
        op = ip->base;
        goto *kLabels[op];
#undef VM_KEEP_ROOM
#undef VM_BACK_EDGE_ROOM
#undef VM_RELOAD
#undef VM_GO
#undef VM_NEXT
#undef VM_STEP
#undef VM_AT
#undef VM_SYNC
}

// Ends a run: every frame left, every entry released; the arguments go back
// to the caller's array. With every frame left, the floor is the run's
// first one again, wherever the block has moved since.
void EndRun(VMRun& r, RValue* result, RValue* callerArgs, int32_t passed)
{
    while (!r.Root())
        LeaveFunction(r);
    if (result != nullptr && r.finished && !r.exited && r.sp < r.Floor() &&
        (r.Tag(r.sp) == TAG_VAL || r.Tag(r.sp) == TAG_STR)) {
        RValue_FreeIfRef(result);
        *result = *r.sp;
        r.Tag(r.sp) = TAG_NONE;
    }
    ReleaseRange(r, r.sp, r.Floor());
    if (passed > 0)
        std::memcpy(static_cast<void*>(callerArgs), r.fn->args, sizeof(RValue) * size_t(passed));
    ReleaseRange(r, r.fn->args + passed, r.fn->args + r.fn->argc);
    FreeLocals(r.fn->locals, r.LocalsOwned());
    r.withs.clear();
    r.tries.clear();
}

} // namespace

// --- shared with the handlers ----------------------------------------------------------------

void VM_Error(VMRun& r, const char* format, ...)
{
    g_ErrorSeen = true;
    if (g_ErrorSuppress)
        throw VMStop{};
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    g_VMCurrentRun = &r;
    Error_Raise(message, true, false);
    // The fatal path came back: the run cannot go on.
    throw VMStop{};
}

void VM_StackOverflow(const char* name)
{
    std::fputs("Stack Overflow detected!!! exiting...\n", stderr);
    std::fflush(stderr);
    ErrorConsole.Output("Stack overflow detected - %s\n", name);
    if (g_ValueCodeHooks.endProcess != nullptr)
        g_ValueCodeHooks.endProcess(1);
    std::_Exit(1);
}

void VM_EnsureRoom(VMRun& r, int64_t count)
{
    if (r.sp - r.block >= count + kVMHeadroom)
        return;
    const int64_t used = r.Top() - r.sp;
    int64_t capacity = std::max<int64_t>(int64_t(r.capacity) * 2, used + count + 2 * kVMHeadroom);
    if (capacity > kMaxStackSlots)
        VM_StackOverflow(NameOf(r.fn->code));
    RValue* block = NewSlots(capacity);
    auto* tags = static_cast<VMTag*>(Memory_Alloc(size_t(capacity), MEM_HERE, true));
    // Every entry keeps its distance from the top.
    std::memcpy(static_cast<void*>(block + capacity - used), r.sp, sizeof(RValue) * size_t(used));
    std::memcpy(tags + capacity - used, &r.Tag(r.sp), size_t(used));
    const int32_t args = r.Distance(r.fn->args);
    // The callers' arguments keep their distances from the top too.
    for (VMCallFrame* f = r.fn->caller; f != nullptr; f = f->caller)
        f->args = block + capacity - r.Distance(f->args);
    Memory_Free(r.block);
    Memory_Free(r.tags);
    r.SetBlock(block, tags, int32_t(capacity));
    r.sp = r.Top() - used;
    r.fn->args = r.AtDistance(args);
}

void VM_SlotToValue(const RValue* slot, uint32_t type, RValue* out)
{
    switch (type) {
    case VT_VAR:
    case VT_STRING:
    case VT_DSTRING:
        RValue_CopyInit(out, slot);
        break;
    case VT_DOUBLE:
        RValue_FromReal(out, slot->real);
        break;
    case VT_FLOAT: {
        float f;
        std::memcpy(&f, slot, 4);
        RValue_FromReal(out, f);
        break;
    }
    case VT_LONG:
        RValue_FromInt64(out, slot->i64);
        break;
    case VT_BOOL:
        RValue_FromBool(out, slot->i32 != 0);
        break;
    default:
        RValue_Set(out, KIND_INT32, slot->i32);
        break;
    }
}

// --- the interface ---------------------------------------------------------------------------------

void VM_Init()
{
    VM_ResetDebugState();
}

bool VM_Run(CCode* entry, TBObjectBase* self, TBObjectBase* other, RValue* result, TBObjectBase* locals,
            int32_t argc, RValue* args)
{
    if (entry == nullptr || entry->byteCode == nullptr)
        return false;
    const VMPrepared* prep = VMBuffer_Prepare(entry->byteCode);
    if (!prep->error.empty()) {
        Code_SetPendingError((std::string(NameOf(entry)) + ": byte code refused: " + prep->error).c_str());
        return false;
    }
    char here;
    if (g_NativeBase == nullptr)
        g_NativeBase = &here;
    else if (g_NativeBase - &here > kNativeStackLimit)
        VM_StackOverflow(NameOf(entry));
    if (g_VMTrace)
        DebugLogConsole.Output("script = %s\n", NameOf(entry));
    if (g_VMDisassembleOnRun)
        VM_Disassemble(NameOf(entry), entry->byteCode, &DebugLogConsole);
    const int32_t passed = std::max(argc, 0);
    const int32_t n = std::max(passed, entry->argumentCount);

    VMRun r;
    TakeBlock(r);
    r.sp = r.fn->args = r.Top();
    VM_EnsureRoom(r, n);
    r.fn->args = r.Top() - n;
    if (passed > 0)
        std::memcpy(static_cast<void*>(r.fn->args), args, sizeof(RValue) * size_t(passed));
    for (int32_t i = 0; i < n; ++i) {
        if (i >= passed)
            RValue_Set(&r.fn->args[i], KIND_UNDEFINED, 0);
        r.Tag(&r.fn->args[i]) = TAG_VAL;
    }
    r.fn->argc = n;
    r.sp = r.fn->args;
    BindPrepared(entry, prep);
    r.fn->code = entry;
    r.fn->self = self;
    r.fn->other = other;
    r.debug = VM_DebugLoopWanted();
    SyncWatchdog();
    g_CurrentArrayOwner = self;
    r.outer = g_VMCurrentRun;
    g_VMCurrentRun = &r;
    r.callStackAtStart = g_pCallStack;
    StackFrame_Push(&r.fn->stack, NameOf(entry), 0);
    if (locals != nullptr) {
        r.SetLocals(locals);
        r.fn->state = FRAME_ROOT;
    } else {
        r.SetLocals(NewLocals(entry));
        r.fn->state = FRAME_ROOT | FRAME_LOCALS_OWNED | FRAME_LEAVE_WORK;
    }
    struct Restore {
        VMRun& r;
        const CodeArguments* args;
        ~Restore()
        {
            g_VMCurrentRun = r.outer;
            g_CodeArguments = args;
            g_pCallStack = r.callStackAtStart;
            if (r.outer == nullptr)
                g_NativeBase = nullptr;
            GiveBlock(r);
        }
    } restore{r, g_CodeArguments};
    g_CodeArguments = r.fn; // the running function's, whichever runs (calls and returns move it)
    bool started = false;
    for (;;) {
        try {
            if (!started) {
                started = true;
                r.ip = r.Ins() + StartInstruction(r, prep, entry);
            }
            if (r.debug)
                Execute<true>(r);
            else
                Execute<false>(r);
            break;
        } catch (TBOVLException& e) {
            g_VMCurrentRun = &r;
            bool resumed = false;
            try {
                resumed = ResumeAtHandler(r, &e.value);
            } catch (...) {
                resumed = false;
            }
            if (!resumed) {
                EndRun(r, nullptr, args, passed);
                throw;
            }
        } catch (VMStop&) {
            break;
        } catch (...) {
            EndRun(r, nullptr, args, passed);
            throw;
        }
    }
    EndRun(r, result, args, passed);
    return true;
}

TBObjectBase* VM_CurrentSelf()
{
    return g_VMCurrentRun != nullptr ? g_VMCurrentRun->fn->self : nullptr;
}

TBObjectBase* VM_CurrentStatic()
{
    return g_VMCurrentRun != nullptr && g_VMCurrentRun->fn->code != nullptr ? g_VMCurrentRun->fn->code->GetStaticStruct()
                                                                        : nullptr;
}

bool VM_HasHandler()
{
    for (const VMRun* r = g_VMCurrentRun; r != nullptr; r = r->outer)
        if (!r->tries.empty())
            return true;
    return false;
}

void VM_InstallHooks()
{
    g_ObjectRuntimeHooks.runByteCode = [](void* code, TBObjectBase* self, TBObjectBase* other, RValue* result,
                                          TBObjectBase* locals, int argc, RValue* args, RValue*) {
        auto* entry = static_cast<CCode*>(code);
        if (!VM_Run(entry, self, other, result, locals, argc, args)) {
            Error_Report("%s", Code_PendingErrorText());
            Code_SetPendingError(nullptr);
        }
    };
    g_ObjectRuntimeHooks.codeArgumentFlags = [](void* code) {
        return code != nullptr ? static_cast<const CCode*>(code)->argumentFlags : 0u;
    };
    g_ErrorHooks.interpreterPosition = Position;
    g_InterpreterFindHandler = FindHandler;
    g_InterpreterTryHook = TryHook;
    g_InterpreterTryUnhook = TryUnhook;
    VM_InstallDebugHooks();
}
