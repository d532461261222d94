// The debugger link: a developer's debugger attaches over a connection on
// the loopback address (only when the command line asks for it), pauses,
// resumes and single-steps the game, and asks for data dumps. This module
// keeps the link's state, frames and dispatches the requests, queues the
// runner's output for the debugger and serves the link while a modal
// dialog blocks the main thread. The bodies of the data replies need the
// game's instances, containers and buffers: modules above fill them in
// through g_DebuggerReplyHooks.
#pragma once

#include "code/reply_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
struct TBObjectBase;

// The identification words of the connection's hello (client to runner) and answer.
constexpr uint32_t kDebuggerHello[2] = {0x54424447u, 0x4C494E4Bu};  // "GDBT" "KNIL"
constexpr uint32_t kDebuggerAnswer[2] = {0x4B4E494Cu, 0x54424447u};
constexpr uint32_t kDebugMagic = 0xBE11C0DEu;
// A request: magic, 44, its whole length in bytes (header included), command, then data.
constexpr uint32_t kDebugRequestHeader = 16;
// The longest request the link accepts; a longer one ends the connection.
constexpr uint32_t kDebugRequestLimit = 1u << 20;

// Reads the fields of a request without ever reading past its end: a read
// past the end answers 0 (an empty text) and marks the reader failed.
class CRequestReader {
public:
    CRequestReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
    template <class T>
    T Get()
    {
        T value{};
        if (length_ - at_ < sizeof(T) || failed_) {
            failed_ = true;
            return value;
        }
        __builtin_memcpy(&value, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    double F64() { return Get<double>(); }
    // u32 n, then n bytes.
    std::string Text();
    // Whether `count` entries of at least `size` bytes each can still follow.
    bool Fits(uint64_t count, size_t size) const { return !failed_ && count * size <= length_ - at_; }
    bool Failed() const { return failed_; }
    size_t Remaining() const { return length_ - at_; }

private:
    const uint8_t* data_;
    size_t length_;
    size_t at_ = 0;
    bool failed_ = false;
};

// The step state the byte-code debug loop reads.
struct DebuggerStep {
    int32_t mode = -1;   // -1 none, else the step command's value
    int32_t line = -1;
    std::string name;    // the run's debug name where the step began
    int32_t depth = 0;
};
extern DebuggerStep g_DebuggerStep;

// What the link needs from modules above it (the start-up fills them).
struct DebuggerHooks {
    void (*setRunPaused)(bool paused);          // the main loop runs no step while set
    void (*setFramePacing)(bool on);
    void (*bringWindowToFront)();
    void (*pumpMessages)();                     // ProcessMessages; false from quitSeen afterwards ends a paused loop
    bool (*quitSeen)();
    void (*pickInstance)();                     // the instance under the mouse while paused
    int32_t (*pickedInstance)();
    float (*fpsReal)();
    int32_t (*fps)();
    bool (*layered)();
    // A data sub-command's reply body (instances, structs, arrays, containers, game state, buffers,
    // element edits, textures); false for a sub-command it does not know.
    bool (*readCommand)(int32_t subCommand, CRequestReader& in, CReplyWriter& out);
    void (*gameDescription)(CReplyWriter& out);
    void (*restart)();                          // Game_Restart
    TBObjectBase* (*snippetSelf)();             // self and other of a snippet run without byte code (the dummy instance)
};
extern DebuggerHooks g_DebuggerHooks;

// One run or caller of the paused byte code, as the interpreter saw it.
struct DebuggerFrame {
    uint64_t codeAddress = 0; // the address of the entry's code (as the game description sends it)
    int32_t pc = 0;           // offset in the code
    TBObjectBase* self = nullptr;
    TBObjectBase* other = nullptr;
    int32_t argc = 0;
    const RValue* args = nullptr;
    TBObjectBase* locals = nullptr;
};
// The most frames a paused-state reply carries.
constexpr int32_t kDebuggerFrameLimit = 1024;

// What the link needs from the byte-code interpreter: breakpoints on code
// words, the current run's position for a step, and disassembly. Until the
// interpreter fills them, requests for them are reported and not answered.
struct DebuggerInterpreterHooks {
    // Adds (or with enable false removes) a breakpoint at a code word of live byte code;
    // false when the address is not the start of an instruction of any entry.
    bool (*setBreakpoint)(uint64_t address, bool enable, const uint8_t* condition, uint32_t conditionSize);
    void (*clearBreakpoints)();
    void (*armBreakpoints)();
    void (*disarmBreakpoints)();
    // The current run's line, debug name and depth for a step; false without one.
    bool (*currentPosition)(int32_t* line, std::string* name, int32_t* depth);
    // The paused byte code from the current run outwards: frames[0] the current
    // position, then every caller; the number filled (0 when no byte code runs).
    int32_t (*pausedFrames)(DebuggerFrame* frames, int32_t capacity);
};
extern DebuggerInterpreterHooks g_DebuggerInterpreterHooks;

// Opens the link at the port on 127.0.0.1 (0: the system picks; the port is
// printed on the error console). False when it cannot listen.
bool Debugger_Listen(uint16_t port);
uint16_t Debugger_Port();
void Debugger_Shutdown();
// The start waits for a debugger (only while the link listens): script
// preparation holds until one has attached, let the game go and sent its
// breakpoints (or the window closes).
void Debugger_SetWaiting(bool waiting);
bool Debugger_IsWaiting();
void Debugger_WaitAtStart();
// Announces the runner to a debugger with "OVS:Ping" datagrams to the port of
// 127.0.0.1, every half second while the link is polled, until one attaches.
bool Debugger_EnablePing(uint16_t port);
// Ends the ping (a debugger has attached, or the link closes).
void Debugger_DestroySocket();
// Once per main-loop tick: connection, requests, picking and frame-rate samples.
void Debugger_Poll();
bool Debugger_IsConnected();
bool Debugger_IsPaused();
void Debugger_SetPaused(bool paused);
void Debugger_SetConnected(bool connected);
// Holds the game until the debugger resumes or steps; true when a step was asked for.
bool Debugger_PausedLoop();
// Around a modal dialog: a thread serves the link meanwhile, answering status only.
void Debugger_StartThread();
void Debugger_StopThread();

// One request, as the link receives it: replies go to `out` (nothing for
// commands that have no reply).
void ProcessDebugPacket(const uint8_t* request, size_t length, CReplyWriter& out);

// The output queue: a message of a kind (1 messages and dialogs, 2 game flow, 4 graphics).
void DebugConsole_Output(int32_t kind, const char* format, ...);
void Debugger_CaptureOutput(const char* text);
int32_t DebugConsole_QueuedCount();
bool DebugConsole_Overflowed();
// The status body (sub-command 1) after its echo word and flags are read.
void Debugger_WriteStatus(uint32_t echo, int32_t flags, CReplyWriter& out);
// The print buffer as text, then emptied.
void Debugger_WritePrintBuffer(CReplyWriter& out);
// The memory figures of the status and paused-state replies: u32 used, u64 pooled.
void Debugger_WriteMemory(CReplyWriter& out);
// The error dialog's text, sent with the next paused state (as text, then cleared).
void Debugger_SetErrorText(const char* text);
void Debugger_WriteErrorText(CReplyWriter& out);

// Snippets: byte code the debugger compiled, with its fix-up lists. A
// snippet runs with errors suppressed; an error, or a snippet whose fix-ups
// leave its code, gives the string "Unable to evaluate".
// True when it ran without an error.
bool Debugger_RunSnippet(CRequestReader& in, RValue* result);
// The running snippet's texts (the operands of its `.ds` pushes); null while none runs.
extern const std::vector<std::string>* g_DebuggerSnippetTexts;
// Sub-command 10: u32 W, then W x {u32 id, snippet}; answers W x {id, value}.
void Debugger_EvaluateWatches(CRequestReader& in, CReplyWriter& out);
// A breakpoint's condition (a snippet without id), for the interpreter's `break`.
bool Debugger_EvaluateCondition(const uint8_t* condition, uint32_t size, RValue* result);

// The value dump of one script value.
void Debugger_WriteValue(const RValue* value, CReplyWriter& out);
