// The compiled game: the table of the game's native functions and the
// name lists through which its code reaches variables and built-ins by id.
//
// The game's build produces one CompiledGameInfo from the sources in game/
// (one table entry per script function, global script, object event and
// room creation code, in the order that its game-data file shares) and
// links it with CompiledGame_Link before the runner starts. Without it the
// runner has the empty game; tests link small tables of their own.
#pragma once

#include "value/callstack.h"
#include "value/object_base.h"

#include <cstdint>

// The shape of an object event and of a room's or placed instance's creation code.
using EventRoutine = void (*)(TBObjectBase* self, TBObjectBase* other);

// How the game's code names one of its own functions: the id starts as
// 100000 + the entry's index and is replaced by the function's id once the
// game data is loaded.
struct FunctionSlot {
    const char* name;
    int32_t id;
};

// One native function of the game. The name says its shape: "ovl_Script..."
// and "ovl_GlobalScript..." are script-shaped (the script member), every
// other name an event (the event member).
struct CompiledScriptEntry {
    const char* name;
    union {
        ScriptRoutine script;
        EventRoutine event;
    } function;
    FunctionSlot* slot;
};

// A variable or function name of the game's code with the id it resolved to.
struct CompiledName {
    const char* name;
    int32_t id;
};

struct CompiledGameInfo {
    const uint8_t* embeddedData = nullptr; // a game-data image linked into the program, or null
    uint32_t embeddedSize = 0;
    int32_t nameCount = 0;                 // names at the head of the variable list with fixed slots
    int32_t instanceNameCount = 0;         // capacity hint for the instance-variable names
    int32_t scriptCount = 0;               // entries of the script table; the code count
    CompiledName* const* variables = nullptr; // null-ended; ids start as -1
    CompiledName* const* functions = nullptr; // null-ended; ids start as 0
    const CompiledScriptEntry* scripts = nullptr;
    StackFrame** callStackHead = nullptr;
    // Run once the names are bound: null when the game's code has all it
    // names, else the load error that lists what the runner lacks.
    const char* (*checkNames)() = nullptr;
};

// Links the game's record (null: the empty game). The record must outlive the run.
void CompiledGame_Link(const CompiledGameInfo* game);
// Fills the record from the linked game; the call-stack head is the runner's.
void InitCompiledGameInfo(CompiledGameInfo* info);

// The record RunnerLoadGame allocates and fills; null before and after a run.
extern CompiledGameInfo* g_pCompiledGameInfo;

// Whether a name is script-shaped: its first 10 characters are "ovl_Script"
// or its first 16 "ovl_GlobalScript".
bool CompiledScript_IsScriptStyle(const char* name);
// The entry of a code index in the linked record, or null outside it.
const CompiledScriptEntry* CompiledScript_Get(int codeIndex);
