// Variable access by id and target: how the game's code reads and writes
// instance, struct, global and built-in variables on self, other, all
// instances, the global scope, the instances of an object, an instance id or
// a struct held in a value. Array index kNoArrayIndex (INT_MIN) means none.
//
// Two reading policies: the reporting reads fail with a message when no
// instance is found; the lenient reads succeed and leave the result as it
// was. Messages go through the error reporter.
#pragma once

#include "code/builtin_variables.h"
#include "code/vm.h"
#include "value/rvalue.h"

#include <cstdint>
#include <vector>

class CInstance;
class IBuffer;
struct TBObjectBase;

// Target codes.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;

// Set when a read by target code found no instance; chooses the message.
extern bool g_VariableNotFound;
// The object whose variable is being read (the container of arrays made inside it).
extern TBObjectBase* g_VariableAccessObject;

// --- on one object ---------------------------------------------------------------------------------
// Built-in ids below the first global id run the instance's getter; other
// ids read the slot or member, else the prototype chain's; in write mode a
// missing variable becomes a new empty array.
bool Variable_Read(TBObjectBase* object, int32_t id, int32_t index, RValue* result, bool writeMode, bool grow);
bool Variable_Write(TBObjectBase* object, int32_t id, int32_t index, RValue* value);
// Off: Variable_Write stores every value through RValue_WriteIndexed, the
// plain path the tests compare its direct assignment of whole values with.
void Variable_SetWriteFastPath(bool on);
// The object's own cell of a variable id (its slot, else its member): found
// only, or made when absent.
RValue* Variable_FindOwnCell(TBObjectBase* object, int32_t id);
RValue* Variable_MakeOwnCell(TBObjectBase* object, int32_t id);

// --- global variables ---------------------------------------------------------------------------------
bool Variable_Global_GetElement(int32_t id, int32_t index, RValue* result, bool writeMode, bool grow);
void Variable_Global_SetElement(int32_t id, int32_t index, RValue* value);
// Makes the game variables' flag bytes (10,000, cleared).
void Variable_Global_Init();
// The save form: s32 count, the values, s32 flag count, the flags as s32.
bool Variable_Global_Serialise(IBuffer* buffer);
// "Save game format has changed" when the count differs from this game's.
bool Variable_Global_Deserialise(IBuffer* buffer);
// The same in two steps, so that a load can check the whole saved game before
// it changes anything: the section read apart (false when the count differs,
// marked and logged on the debug console without raising, or the data
// ended), then moved into the global
// variables and the game variables' flags. Freeing drops what was read.
struct SavedGlobals {
    std::vector<RValue> values;
    std::vector<uint8_t> flags;
    bool formatChanged = false; // the count differs from this game's
};
bool Variable_Global_ReadSaved(IBuffer* buffer, SavedGlobals* saved);
void Variable_Global_ApplySaved(SavedGlobals* saved);
void Variable_Global_FreeSaved(SavedGlobals* saved);

// --- by target value (a number naming a target code, or a struct or instance) ------------------------------
void Variable_ReadByTargetValue(const RValue* target, int32_t id, int32_t index, RValue* result, TBObjectBase* self,
                                TBObjectBase* other);
bool Variable_ReadFromTarget(const RValue* target, int32_t id, int32_t index, RValue* result, bool writeMode,
                             bool grow);
bool Variable_WriteByTargetValue(const RValue* target, int32_t id, int32_t index, RValue* value);
bool Variable_WriteToTarget(const RValue* target, int32_t id, int32_t index, RValue* value);

// --- by target code -------------------------------------------------------------------------------------
bool Variable_ReadForCode(int32_t code, int32_t id, int32_t index, RValue* result, bool writeMode, bool grow);
bool Variable_ReadForCodeOrReport(int32_t code, int32_t id, int32_t index, RValue* result);
bool Variable_ReadForObjectIndex(int32_t code, int32_t id, int32_t index, RValue* result, bool writeMode,
                                 bool grow);
bool Variable_WriteForObjectIndex(int32_t code, int32_t id, int32_t index, RValue* value);
// Writes the slot or own member directly: no setters, checks or messages.
bool Variable_WriteElementForObjectIndex(int32_t code, int32_t id, int32_t index, RValue* value);
CInstance* Instance_FindByIdOrObject(int32_t code);
// The type text of the target's first object, for messages.
const char* Target_GetTypeName(TBObjectBase* self, TBObjectBase* other, int32_t code);

// What variable access asks of the byte-code interpreter and the rollback
// module; while a hook is missing, no byte code runs and no checks are on.
struct VariableAccessHooks {
    TBObjectBase* (*interpreterSelf)();   // the interpreter's current instance, null outside interpreted code
    TBObjectBase* (*interpreterStatic)(); // the running code entry's static struct, null outside interpreted code
    bool (*managedChecks)();              // the rollback module checks writes to managed objects
    const char* (*managedReadOnly)();     // the reason text while managed objects are read-only, else null
};
extern VariableAccessHooks g_VariableAccessHooks;

// The routines above as the interpreter reaches them (with the game data's strings).
VMVariableHooks VariableAccess_InterpreterHooks();
