// The interpreter's side of debugging: the breakpoint table, the checks the
// debug loop makes before each instruction (link polls, steps, pause
// requests, breakpoints and their conditions), the current position for a
// step and the call stack of the active runs.
//
// Breakpoints are kept by the address of their code word and compared with
// the running instruction's address; the code bytes themselves are never
// patched, so a later preparation or disassembly of the same code sees the
// program as it was loaded.
#include "code/debugger.h"
#include "code/vm.h"
#include "code/vm_run.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"

#include <algorithm>
#include <chrono>
#include <cstring>

VMDebugHooks g_VMDebugHooks;
bool g_VMPauseRequested = false;

namespace {

constexpr size_t kBreakpointLimit = 256;
constexpr uint32_t kPollEvery = 20000;             // instructions between looks at the clock
constexpr std::chrono::microseconds kPollGap{500000};

struct Breakpoint {
    uint64_t address;
    uint32_t replaced; // the code word at the address when it was set
    std::vector<uint8_t> condition;
};

struct DebugState {
    std::vector<Breakpoint> table;
    bool armed = true;
    uint32_t armChanges = 0; // arms and disarms from outside, so a stop knows whether to re-arm
    uint32_t counter = 0;
    std::chrono::steady_clock::time_point lastPoll{};
    bool conditionWarned = false;
} s_debug;


bool Attached()
{
    return g_VMDebugHooks.attached != nullptr && g_VMDebugHooks.attached();
}

// The line of an offset of the entry, -1 without line information.
int32_t LineAt(const CCode* code, int32_t offset)
{
    DebugLineEntry e;
    if (code == nullptr || code->source == nullptr || !DebugInfo_FindLineEntry(code->lineTable, uint32_t(offset), &e))
        return -1;
    return DebugInfo_GetLine(&e, code->source, nullptr);
}

int32_t CallDepth()
{
    int32_t depth = 0;
    for (const VMRun* r = g_VMCurrentRun; r != nullptr; r = r->outer)
        depth += int32_t(r->Depth()) + 1;
    return depth;
}

// The entry whose live byte code holds an instruction starting at the address.
bool IsInstructionAddress(uint64_t address, uint32_t* word)
{
    for (CCode* c = CodeList_First(); c != nullptr; c = c->next) {
        VMBuffer* b = c->byteCode;
        if (b == nullptr || b->code == nullptr || b->size <= 0)
            continue;
        const auto base = reinterpret_cast<uintptr_t>(b->code);
        if (address < base || address >= base + uint64_t(b->size))
            continue;
        const VMPrepared* p = VMBuffer_Prepare(b);
        const int64_t offset = int64_t(address - base);
        if (!p->error.empty() || p->AtOffset(offset) < 0 || offset >= b->size)
            continue;
        std::memcpy(word, b->code + offset, 4);
        return true;
    }
    return false;
}

const Breakpoint* Find(uint64_t address)
{
    for (const Breakpoint& b : s_debug.table)
        if (b.address == address)
            return &b;
    return nullptr;
}

// Whether a breakpoint lets the run go on: its condition ran and gave 0.5 or less without an error.
bool ConditionPasses(const Breakpoint& b)
{
    if (b.condition.empty())
        return false;
    if (g_VMDebugHooks.evaluateCondition == nullptr) {
        if (!s_debug.conditionWarned)
            ErrorConsole.Output("Breakpoint conditions cannot be evaluated yet: the breakpoint stops every time\n");
        s_debug.conditionWarned = true;
        return false;
    }
    g_ErrorSeen = false;
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    const bool ran = g_VMDebugHooks.evaluateCondition(b.condition.data(), uint32_t(b.condition.size()), &result);
    const bool stop = !ran || g_ErrorSeen || RValue_GetReal(&result) > 0.5;
    RValue_FreeIfRef(&result);
    g_ErrorSeen = false;
    return !stop;
}

// A step has arrived where the debugger wants the game held.
bool StepArrived(VMRun& r)
{
    const DebuggerStep& step = g_DebuggerStep;
    if (r.fn->code == nullptr || r.fn->code->source == nullptr || r.fn->code->lineTable == nullptr)
        return false;
    const char* name = VM_EntryName(r.fn->code);
    const int32_t line = LineAt(r.fn->code, r.Ins()[r.Current()].offset);
    const bool otherName = step.name != name;
    if (!otherName && line == step.line)
        return false;
    if (step.mode >= 1 && CallDepth() > step.depth)
        return false;
    return step.mode != 2 || otherName;
}

// Holds the run at its current instruction: breakpoints are disarmed while
// the debugger has the game, then armed again unless the debugger changed
// them meanwhile.
void Stop(VMRun& r)
{
    if (!Attached())
        return;
    const bool wasArmed = s_debug.armed;
    const uint32_t changes = s_debug.armChanges;
    s_debug.armed = false;
    g_VMCurrentRun = &r;
    g_VMDebugHooks.pausedLoop();
    g_VMCurrentRun = &r;
    if (s_debug.armChanges == changes)
        s_debug.armed = wasArmed;
}

} // namespace

bool VM_DebugLoopWanted()
{
    return Attached() || (s_debug.armed && !s_debug.table.empty());
}

void VM_DebugBefore(VMRun& r)
{
    if (Attached() && ++s_debug.counter >= kPollEvery) {
        s_debug.counter = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - s_debug.lastPoll > kPollGap && g_VMDebugHooks.poll != nullptr) {
            s_debug.lastPoll = now;
            g_VMDebugHooks.poll();
            g_VMCurrentRun = &r;
        }
    }
    if (g_DebuggerStep.mode >= 0 && StepArrived(r)) {
        g_DebuggerStep.mode = -1;
        Stop(r);
        return;
    }
    if (g_VMPauseRequested) {
        g_VMPauseRequested = false;
        Stop(r);
        return;
    }
    if (!s_debug.armed || s_debug.table.empty() || r.fn->code == nullptr || r.fn->code->byteCode == nullptr)
        return;
    const uint64_t address = reinterpret_cast<uintptr_t>(r.fn->code->byteCode->code) + uint64_t(r.Ins()[r.Current()].offset);
    const Breakpoint* b = Find(address);
    if (b != nullptr && !ConditionPasses(*b))
        Stop(r);
}

void VM_DebugBreakWord(VMRun& r)
{
    Stop(r);
}

bool VM_SetBreakpoint(uint64_t address, bool enable, const uint8_t* condition, uint32_t conditionSize)
{
    if (!enable) {
        auto& t = s_debug.table;
        t.erase(std::remove_if(t.begin(), t.end(), [&](const Breakpoint& b) { return b.address == address; }),
                t.end());
        return true;
    }
    uint32_t word = 0;
    if (!IsInstructionAddress(address, &word))
        return false;
    if (Find(address) != nullptr)
        return true;
    if (s_debug.table.size() >= kBreakpointLimit)
        return false;
    Breakpoint b{address, word, {}};
    if (condition != nullptr && conditionSize > 0)
        b.condition.assign(condition, condition + conditionSize);
    s_debug.table.push_back(std::move(b));
    return true;
}

void VM_ClearBreakpoints()
{
    s_debug.table.clear();
}

void VM_ArmBreakpoints()
{
    s_debug.armed = true;
    ++s_debug.armChanges;
}

void VM_DisarmBreakpoints()
{
    s_debug.armed = false;
    ++s_debug.armChanges;
}

int32_t VM_BreakpointCount()
{
    return int32_t(s_debug.table.size());
}

bool VM_CurrentPosition(int32_t* line, std::string* name, int32_t* depth)
{
    const VMRun* r = g_VMCurrentRun;
    if (r == nullptr || r->fn->code == nullptr || r->Ins() == nullptr)
        return false;
    *line = LineAt(r->fn->code, r->Ins()[r->Current()].offset);
    *name = VM_EntryName(r->fn->code);
    *depth = CallDepth();
    return true;
}

std::vector<VMDebugFrame> VM_DebugFrames()
{
    std::vector<VMDebugFrame> frames;
    for (VMRun* r = g_VMCurrentRun; r != nullptr; r = r->outer) {
        if (r->fn->code == nullptr || r->Ins() == nullptr)
            continue;
        const int32_t offset = r->Ins()[r->Current()].offset;
        frames.push_back({VM_EntryName(r->fn->code), LineAt(r->fn->code, offset), offset, r->fn->self, r->fn->other, r->fn->locals, r->fn->args,
                          r->fn->argc});
        for (const VMCallFrame* callee = r->fn; callee->caller != nullptr; callee = callee->caller) {
            const VMFunctionState& f = *callee->caller;
            // The caller's next instruction follows its call.
            const int32_t at = f.code->vmIns[std::max<ptrdiff_t>(callee->returnTo - f.code->vmIns - 1, 0)].offset;
            frames.push_back({VM_EntryName(f.code), LineAt(f.code, at), at, f.self, f.other, f.locals,
                              f.args, f.argc});
        }
    }
    return frames;
}

void VM_InstallDebugHooks()
{
    g_VMDebugHooks.attached = Debugger_IsConnected;
    g_VMDebugHooks.pausedLoop = Debugger_PausedLoop;
    g_VMDebugHooks.poll = Debugger_Poll;
    g_DebuggerInterpreterHooks.setBreakpoint = VM_SetBreakpoint;
    g_DebuggerInterpreterHooks.clearBreakpoints = VM_ClearBreakpoints;
    g_DebuggerInterpreterHooks.armBreakpoints = VM_ArmBreakpoints;
    g_DebuggerInterpreterHooks.disarmBreakpoints = VM_DisarmBreakpoints;
    g_DebuggerInterpreterHooks.currentPosition = VM_CurrentPosition;
}

void VM_ResetDebugState()
{
    s_debug.table.clear();
    s_debug.armed = true;
    s_debug.counter = 0;
    g_VMPauseRequested = false;
}
