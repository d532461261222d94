// The byte-code interpreter: runs the code entries that carry byte code (a
// game that comes without its native code), with its own value stack,
// frames, with-blocks and try records; also the disassembly of byte code and
// the line information of entries that carry debug records.
//
// Byte code is outside input: every instruction is decoded and checked once
// (opcode, types, operand kinds, branch targets, function indices) before
// its first run, and the stack is checked as it runs (depth and the kind of
// every entry taken off it), so a bad program stops with an error.
#pragma once

#include "code/code_entry.h"
#include "value/rvalue.h"

#include <cstdint>
#include <string>
#include <vector>

struct tagIConsole;

// What the interpreter asks of the variable layer and the game data above
// it; while a field is missing, the access it stands for stops the run with
// an error.
struct VMVariableHooks {
    bool (*read)(TBObjectBase* object, int32_t id, int32_t index, RValue* result, bool writeMode, bool grow);
    bool (*write)(TBObjectBase* object, int32_t id, int32_t index, RValue* value);
    bool (*globalRead)(int32_t id, int32_t index, RValue* result, bool writeMode, bool grow);
    void (*globalWrite)(int32_t id, int32_t index, RValue* value);
    // The first instance of an object index, all instances (-3) or an instance id.
    bool (*readForObjectIndex)(int32_t code, int32_t id, int32_t index, RValue* result, bool writeMode, bool grow);
    bool (*writeForObjectIndex)(int32_t code, int32_t id, int32_t index, RValue* value);
    // The game data's string table: text and length of entry index.
    bool (*gameString)(uint32_t index, const char** text, uint32_t* length);
};
extern VMVariableHooks g_VMVariableHooks;

// What runs need from the window above: long loops keep it alive by pumping
// its messages every 4,096 branches.
struct VMRunHooks {
    void (*pumpMessages)();
};
extern VMRunHooks g_VMRunHooks;

// Creates the stack pool; the start-up calls it once.
void VM_Init();

// Runs an entry's byte code to its end with self and other. The arguments are
// lent: the run works on bitwise copies and hands them back. A given locals
// object is borrowed, else the run makes one. The result gets the value the
// code leaves on top of its stack (untouched when none). False, with the
// pending error set, when the code was refused.
bool VM_Run(CCode* entry, TBObjectBase* self, TBObjectBase* other, RValue* result, TBObjectBase* locals,
            int32_t argc, RValue* args);

// The interpreter's current self and the running entry's static struct (null
// while no byte code runs).
TBObjectBase* VM_CurrentSelf();
TBObjectBase* VM_CurrentStatic();
// True when a frame of any active run holds a try record.
bool VM_HasHandler();

// Fills the value layer's hooks that the interpreter answers (byte-code
// methods, argument flags, the error position, try records).
void VM_InstallHooks();

// --- debugging ---------------------------------------------------------------------------
// What the debug loop asks of the debugger link. Runs take the debug loop
// while a debugger is attached or breakpoints are set; the plain loop pays
// nothing for it.
struct VMDebugHooks {
    bool (*attached)();   // a debugger is connected
    bool (*pausedLoop)(); // holds the game until the debugger resumes or steps
    void (*poll)();       // serves the link (from long runs, at most twice a second)
    // Runs a breakpoint's condition; false when it could not run. While it is
    // missing a breakpoint with a condition stops as one without.
    bool (*evaluateCondition)(const uint8_t* bytes, uint32_t size, RValue* result);
};
extern VMDebugHooks g_VMDebugHooks;

// Set by the link to hold the running code at its next instruction; the
// debug loop clears it when it stops there.
extern bool g_VMPauseRequested;

// Breakpoints on code words of live byte code (at most 256). Adding one that
// is set already keeps the old one; false when the address is not the start
// of an instruction of any entry, or the table is full.
bool VM_SetBreakpoint(uint64_t address, bool enable, const uint8_t* condition, uint32_t conditionSize);
void VM_ClearBreakpoints();
// Armed breakpoints stop the debug loop; disarmed ones are kept but passed.
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
int32_t VM_BreakpointCount();
// The innermost run's line (-1 without line information), entry name and
// call depth (every active run counts its byte-code calls + 1); false while
// no byte code runs.
bool VM_CurrentPosition(int32_t* line, std::string* name, int32_t* depth);

// One function of the active runs, for the paused call stack.
struct VMDebugFrame {
    const char* name;         // the entry's name
    int32_t line;             // -1 without line information
    int32_t offset;           // the instruction running (a caller's: its call)
    TBObjectBase* self;
    TBObjectBase* other;
    TBObjectBase* locals;     // null when the function has none
    const RValue* arguments;  // argumentCount values
    int32_t argumentCount;
};
// Every function of every active run, the innermost first (empty while no
// byte code runs).
std::vector<VMDebugFrame> VM_DebugFrames();

// --- disassembly ------------------------------------------------------------------------
const char* VM_OpcodeName(uint32_t opcode, uint32_t headWord);
const char* VM_TypeSuffix(uint32_t type);
// Writes one instruction; returns the offset of the next.
int32_t VM_DisassembleOne(const char* name, const VMBuffer* code, int32_t offset, tagIConsole* console);
// Writes every instruction of the code, one line each.
void VM_Disassemble(const char* name, const VMBuffer* code, tagIConsole* console);
// Set: every run writes its entry's code to the debug console first.
extern bool g_VMDisassembleOnRun;
// Set ("-trace" or the options' "Trace"): runs and calls name their entry.
extern bool g_VMTrace;
// A watchdog for code from outside: the branches taken and calls made that
// runs may still spend; when it runs out the run stops with an error.
// Negative (the default): no limit.
extern int64_t g_VMBranchLimit;

// --- line information ----------------------------------------------------------------------
// A line-table entry: {code offset, source position in characters}.
struct DebugLineEntry {
    uint32_t offset;
    uint32_t position;
};
// The last entry whose offset is at or below `offset`, or false.
bool DebugInfo_FindLineEntry(const VMBuffer* table, uint32_t offset, DebugLineEntry* entry);
// The line of the entry's position in the source (-1 when none); with `file`,
// a copy of the file name a "#line" directive gave (the caller frees it).
int DebugInfo_GetLine(const DebugLineEntry* entry, const char* source, char** file);
// The text of the source line that holds the position (a static buffer of
// 256 bytes); "<unknown source line>" without an entry.
const char* DebugInfo_GetSourceLine(const DebugLineEntry* entry, const char* source);
