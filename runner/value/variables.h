// Variable names: the tables that turn names into variable ids and back.
//
// Ids below 10,000 are built-in variables (their index in the built-in
// variable table); the game's global variables found in the global-variable
// name list take their index there; every other name takes 100000 + its index
// in the member-name list (or, in the old code format, the old-format list).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kVariableIdBase = 100000;
extern const char kUnknownVariable[]; // "<unknown variable>"

// What the name tables ask of the built-in variable table, filled when it is
// registered; while a hook is missing no name is a built-in variable.
struct VariableHooks {
    // The built-in variable's index, or -1; hash: the name's Variable_NameHash, or 0 (worked out there).
    int (*builtinIndex)(const char* name, uint32_t hash);
    const char* (*builtinName)(int index); // its name, or null
};
extern VariableHooks g_VariableHooks;

// Set from the game-data header (version 15 or more); decides which list
// Variable_GetName consults.
extern bool g_VariableNewCodeFormat;

// Frees and remakes the global-variable and member-name lists with these
// capacities (count 0) and a new name map of 128 slots; the tables then exist.
void Variable_InitNameTables(int nameCount, int instanceNameCount, uint32_t flags);
// Frees every table (process exit, tests).
void Variable_FreeNameTables();
// Changes whenever the tables are made or freed: ids cached by name are stale then.
uint32_t Variable_NameTablesEpoch();

// The id of a member name, made when new. The object is not used.
int Variable_SlotForName(const void* object, const char* name);
// The same for a name linked into the program (fixed for the process's
// life): a new name is kept as itself in the tables, not copied.
// nameHash: Variable_NameHash(name), or 0 (worked out here).
int Variable_SlotForLinkedName(const char* name, uint32_t nameHash = 0);
// The id of a variable during the game-data load. The kind is not used.
int Variable_FindSlot(const char* name, int kind);
// The id of a name in the old-format list, appended when new.
int Variable_FindOrAddName(const char* name);
// The id from the name map, or -1.
int Variable_LookupName(const char* name);
int Variable_FindName(const void* object, const char* name);
// The built-in variable index of the name; otherwise, for kinds 0, 1, 2 and 4,
// the id from the name map; otherwise -1.
int Variable_FindByNameForKind(const char* name, int kind);
// Enters a copy of the name with that id in the name map.
void Variable_AddName(const char* name, int id);
// Enters the name itself, not a copy: for the linked game's names, which
// outlive the tables (they are freed at the run's end).
// nameHash: Variable_NameHash(name), kept by a caller that enters the same
// names on every load (0: worked out here).
void Variable_AddLinkedName(const char* name, int id, uint32_t nameHash = 0);
uint32_t Variable_NameHash(const char* name);
// Room in the name map for this many more names, so that entering them does not grow it name by name;
// and in the member-name list for this many entries (its indices 0 to memberNames - 1).
void Variable_ReserveNames(int count, int memberNames = 0);
// Raised when the name tables are made anew; and with every name entered or
// re-numbered (an unknown name may be known now).
extern uint32_t g_NameTablesEpoch;
extern uint32_t g_NamesEntered;
// The id of a fixed name, looked up until found and then kept while the
// tables last; -1 while the name is unknown.
struct CachedVariableId {
    const char* name;
    uint32_t epoch = 0;
    uint32_t entered = 0;
    int id = -1;
    // A name not found is asked again only once names were entered: the
    // collector asks for "dispose" at every freed struct, here without a call.
    int Get()
    {
        if (epoch == g_NameTablesEpoch && (id >= 0 || entered == g_NamesEntered))
            return id;
        return Refresh();
    }
    int Refresh();
};

// The name of an id: null for an empty member-name entry, "<unknown variable>"
// for an id no table names.
const char* Variable_GetName(int id);

// The loader's fills: a copy of the name into the first empty place of the
// global-variable name list (appended when there is none), and a copy at the
// member-name index of a game variable id (the count rises to cover it).
void Variable_AddGlobalName(const char* name);
void Variable_SetMemberName(int id, const char* name);
// The same with the name itself kept, as Variable_AddLinkedName keeps it.
void Variable_SetLinkedMemberName(int id, const char* name);
// Both for one of the linked game's member names in one call, as the
// loader enters each of its thousand and more: Variable_SetLinkedMemberName
// then Variable_AddLinkedName (nameHash: Variable_NameHash(name), or 0).
void Variable_AddLinkedMemberName(int id, const char* name, uint32_t nameHash = 0);

// Read-only views for the loader, the debugger and the tests.
int Variable_GlobalNameCount();
const char* Variable_GlobalName(int index);
int Variable_MemberNameCount();

// --- the code-locals table of the game data ----------------------------------------
struct CodeLocals {
    char* name;      // the code entry's name, or null
    uint32_t count;  // local names
    char** locals;   // their names, in the order of the pairs (null entries for offset 0)
};
// Reads the table: a u32 record count, then per record a u32 local count, the
// u32 string offset of the code entry's name and local count pairs {u32 local
// index, u32 name offset}. Offsets are relative to the image; 0 is no name.
// False for a truncated table or an offset outside the image (nothing kept).
bool CodeLocals_Load(const uint8_t* table, size_t tableSize, const uint8_t* image, size_t imageSize);
void CodeLocals_Free();
int CodeLocals_Count();
const CodeLocals* CodeLocals_Get(int index);
