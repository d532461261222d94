// The built-in variable table: every variable the runner itself provides to
// the game's code, with its getter and, when it can be written, its setter.
// An entry's position is the variable's id (below 10,000). The table is
// filled once at start-up, the instance group first and the global group
// after it; the first global id separates them.
//
// The registration order (names, ids and which variables are settable) is
// kept here in one place. The routines come from the modules that own the
// values: each hands its routines over by name (BuiltinVariable_Bind), before
// or after the table is made. A variable whose module has not bound it yet
// reads undefined and, when settable, takes writes without effect.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

constexpr int32_t kBuiltinVariableMax = 500;
constexpr int32_t kBuiltinVariableIdLimit = 10000; // ids at or above it are not built-in variables
constexpr int32_t kNoArrayIndex = INT32_MIN;       // the game's code gave no index

// Getter: (self or null, array index, out) -> false when it reported an error.
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t index, RValue* out);
// Setter: (self or null, array index, value) -> false when it reported an error.
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t index, const RValue* value);

struct BuiltinVariableEntry {
    char* name = nullptr; // the table's copy, or the registration order's own text: never written
    BuiltinVariableGetter getter = nullptr;
    BuiltinVariableSetter setter = nullptr;
    bool settable = false;
};

// Makes the name map and registers both groups in order.
void BuiltinVariable_InitTable();
void BuiltinVariable_RegisterInstance();
// Takes the first global id, then registers the global group and the
// read-only variables of the OS, rollback and wallpaper modules.
void BuiltinVariable_RegisterGlobals();
// Appends an entry; the flag is what registration callers pass and is not
// kept: settable follows from the setter. A 501st entry is refused with
// "INTERNAL ERROR: Adding too many variables".
void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool flag);
// Frees the names, empties the table and releases the game-variable flags.
void BuiltinVariable_FreeTable();

int32_t BuiltinVariable_Lookup(const char* name); // -1 when absent; case-sensitive
// The same with the name's hash in the variable name maps (Variable_NameHash) given, or 0.
int32_t BuiltinVariable_LookupHashed(const char* name, uint32_t hash);
const char* BuiltinVariable_GetName(int32_t id);  // "<unknown built-in variable>" outside the table
int32_t BuiltinVariable_Count();
int32_t BuiltinVariable_FirstGlobalId();
const BuiltinVariableEntry* BuiltinVariable_Entry(int32_t id); // null outside the table

// False for an id above 9999 (unsigned); otherwise out becomes unset and the
// getter answers. Callers pass registered ids only.
bool BuiltinVariable_Read(CInstance* self, int32_t id, int32_t index, RValue* out);
// False for an id above 9999 (unsigned); otherwise the setter answers.
bool BuiltinVariable_Write(CInstance* self, int32_t id, int32_t index, const RValue* value);

// A module's routines for variables of the registration order, by name. A
// setter for a variable that the order does not mark settable is ignored.
struct BuiltinVariableRoutines {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter; // null: read-only
};
// Binds now when the table exists, else when it is made. The array must
// live as long as the table.
void BuiltinVariable_Bind(const BuiltinVariableRoutines* routines, int32_t count);
template <int N>
inline void BuiltinVariable_BindAll(const BuiltinVariableRoutines (&routines)[N])
{
    BuiltinVariable_Bind(routines, N);
}

// What the table asks of the process: the message box of a failed
// registration (the error console while missing).
struct BuiltinVariableHooks {
    void (*messageBox)(const char* text);
};
extern BuiltinVariableHooks g_BuiltinVariableHooks;

// --- the game variables' flag bytes ---------------------------------------------------------
// One byte per game variable id (id - 100000), saved with the globals and
// read by the byte-code interpreter.
void GameVariable_InitFlags(int32_t count); // count bytes, cleared
void GameVariable_FreeFlags();
int32_t GameVariable_FlagCount();
uint8_t GameVariable_GetFlags(int32_t id);   // 0 outside the table
uint8_t* GameVariable_FlagBytes();            // null when there are none
