// Script exceptions: the native exception that carries any thrown script
// value through the runner's and the game's functions, the uncaught-exception
// path with its script-set handler, and the interpreter's exception state.
#pragma once

#include "value/rvalue.h"

#include <cstdint>
#include <string>
#include <vector>

struct TBOVLException {
    RValue value{}; // the thrown script value: for a runner error, its exception struct

    // A runner error's fields, also built into the exception struct that
    // value holds; native catch sites read them here.
    std::string message;
    std::string longMessage;
    std::string script;
    int line = 0;
    std::vector<std::string> stacktrace; // innermost frame first
};

// Builds a runner error's exception (message, long text, script, line and
// the stack-trace texts, which it takes over and frees); the caller throws it.
void TBOVLException_Throw(TBOVLException* result, const char* message, const char* longMessage,
                          const char* script, int line, char** stacktrace, int count);

// --- uncaught exceptions ---------------------------------------------------------------------
// The script-set handler: undefined or a callable value (a collector root while an object).
extern RValue g_UnhandledExceptionHandler;
constexpr int kRowOfHashes = 92;
// Calls the handler (its result is the exit code; errors stay suppressed for
// good), else frames the text for the fatal path (exit code 1); ends the process.
[[noreturn]] void Exception_Unhandled(const TBOVLException& exception);
// The built-in exception_unhandled_handler (1 argument): sets the handler, answers the old one.
void F_ExceptionUnhandledHandler(RValue* result, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args);

// --- thrown values inside interpreted code ---------------------------------------------------------
// A try record of interpreted code (one per active try, linked from its frame).
struct TryRecord {
    TryRecord* previous;
    TBObjectBase* self;
    TBObjectBase* other;
    uint32_t stackDistance;   // stack position after the hook's arguments, from the stack block base
    int32_t catchPosition;    // -1: none
    int32_t finallyPosition;  // -1: none
    uint32_t savedArgCount;
    uint32_t savedArgDistance; // argument pointer, from the stack block base
};
static_assert(sizeof(TryRecord) == 48);

// The interpreter's exception state (process-wide; used while byte code runs).
struct InterpreterExceptionState {
    RValue pending;
    bool isPending;
    bool unwinding;
    void* resumeFrame;
};
extern InterpreterExceptionState g_InterpreterException;

// What the handler search needs of the interpreter: walk its states and
// frames outward to the first try record with a catch or finally position,
// resume there and answer true; or restore its state and answer false.
extern bool (*g_InterpreterFindHandler)();
// What "@@try_hook@@" and "@@try_unhook@@" need of the interpreter's frames:
// push a try record (catch and finally positions, -1 for none) on the
// current frame; pop it and restore the frame's self and other. While the
// interpreter has not filled them no try record exists and they do nothing.
extern void (*g_InterpreterTryHook)(int32_t catchPosition, int32_t finallyPosition);
extern void (*g_InterpreterTryUnhook)();

void Exception_ThrowValue(const RValue* value);
void Exception_FindHandler();
// A catch block ended normally: nothing is pending, no frame resumes.
void Exception_FinishCatch();
// A finally block ended: a still-pending exception searches on, and result
// gets a bitwise copy of the pending value (no new reference).
void Exception_FinishFinally(RValue* result);
// An error object: a plain struct of class "Error" (message, name, callstack)
// whose prototype is the given one. result is fresh storage.
void Exception_CreateError(const char* name, TBObjectBase* prototype, RValue* result, int argc, const RValue* args);
void Error_ThrowReferenceError(const char* message);
