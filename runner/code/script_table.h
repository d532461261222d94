// The script table: the game's scripts from the SCPT chunk, by index. A
// script's id is its index + 100000; every lookup by id also takes the bare
// index. Script_Prepare binds each script to its code, makes the method
// prototype and runs the game's global initialisation code.
#pragma once

#include "code/code_entry.h"
#include "code/game_image.h"
#include "code/hashed_name.h"

#include <cstdint>

constexpr int32_t kScriptIdBase = 100000;

class CScript {
public:
    explicit CScript(const char* name);
    virtual ~CScript(); // also deletes the code entry
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    CCode* code = nullptr;                         // byte-code mode only
    const CompiledScriptEntry* compiled = nullptr; // compiled mode
    int32_t codeIndex = 0;                         // bit 31: a constructor
    char* sourceText = nullptr;                    // without CODE chunk and compiled code
    const char* name;
    int32_t reserved = 0;
    TBObjectBase* staticStruct = nullptr;          // made on first use
    uint32_t nameAt = 0; // where the record's name lies in the game data (0: none, or an empty one)
};

// Empties the table (the chunk walk, before the chunks are read).
void Script_Init();
// Builds the table from the SCPT chunk; a record outside the file ends the load.
bool Scripts_Load(const GameDataSpan& chunk, const GameDataImage& image);
// Binds every script and runs the global initialisation code; false on the
// first script that cannot be bound.
bool Script_Prepare();
// Frees the table and the global initialisation entries (shut-down).
void Script_Free();

int32_t Script_Count();
// The table's slots, read in place by the look-ups below (the interpreter
// makes one on every script call); only this module writes them.
struct ScriptSlots {
    CScript** scripts = nullptr; // null: an empty slot
    char** names = nullptr;      // owned copies, null for an empty slot
    int32_t count = 0;
    int32_t capacity = 0;
    // The scripts and the names' texts each lie in one block of the table's own.
    CScript* scriptBlock = nullptr;
    char* nameBlock = nullptr;
};
extern ScriptSlots g_ScriptSlots;
// Moves on whenever a slot or a script's entry changes or goes (never 0), so
// that what a caller remembers of a script can be checked with one compare.
// The interpreter's call sites keep with it whether their call has more to
// do than enter the callee, so what decides that moves it on too
// (Script_ForgetCalls).
extern uint32_t g_ScriptTableVersion;
// Moves the version on: every remembered call looks its script and its way up again.
void Script_ForgetCalls();

// Null outside 0..count-1 or for an empty slot.
inline CScript* Script_Get(int32_t index)
{
    return index >= 0 && index < g_ScriptSlots.count ? g_ScriptSlots.scripts[index] : nullptr;
}
inline CCode* Script_GetCode(const CScript* script)
{
    return script != nullptr ? script->code : nullptr;
}
const char* Script_GetName(int32_t index); // null for none
bool Script_IsValid(int32_t id);

// The last script, searching from the end, with exactly that name: its index or -1.
int32_t Script_FindByName(const char* name);
int32_t Script_FindByName(const HashedName& name); // the same, the name hashed already
// Whether some name is had by more than one script of the table (the search
// by it finds the last).
bool Script_NamesRepeat();
// The id of the last script named "ovl_Script_<name>" or <name>; -1 when none.
int32_t Script_FindIndex(const char* name);
// The name without a leading "ovl_Script_"; "<undefined>" for an invalid id.
const char* Script_GetDisplayName(int32_t id);
// The first script, in index order, bound to that native function (compiled)
// or whose code entry has that code index (byte code); null when none.
CScript* Script_FindByCode(ScriptRoutine function);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
// The script that owns a native function, through a map filled on first use.
CScript* Script_FindByFunction(ScriptRoutine function);
// The last script whose code entry is `code` (byte code) or whose native
// function is `script` (compiled): its index, or -1 when none (or both null).
int32_t Script_IndexOfFunction(const CCode* code, ScriptRoutine script);

// Runs a script by id with arguments; false for an invalid id.
bool Script_RunByIndex(int32_t id, TBObjectBase* self, TBObjectBase* other, int32_t argc, RValue* result,
                       RValue* args);

// The static struct of a function by id: a script's, or a code entry's for an
// id without a script; null below 100000 or when neither exists.
TBObjectBase* Script_GetStaticStruct(int32_t id);
// A script's static struct, made on first use with its name as class name.
TBObjectBase* Script_StaticStruct(CScript* script);

// The method prototype's "toString": "function", then " " and the method's
// function name when it has one.
void CodeEntry_ToString(RValue& result, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args);

// The pending room code that room switching acts on (-1 none, -100 end the
// game, ...); the global initialisation stops at -100.
extern int32_t g_PendingRoomCode;
// Pending room codes besides room indices.
enum : int32_t {
    ROOM_CHANGE_NONE = -1,
    ROOM_CHANGE_END_GAME = -100,
    ROOM_CHANGE_RESTART = -200,
    ROOM_CHANGE_LOAD_GAME = -300,
    ROOM_CHANGE_END_BY_HOST = -400,
};
