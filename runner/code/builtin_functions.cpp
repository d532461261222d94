#include "code/builtin_functions.h"

#include "code/extension.h"
#include "code/script_table.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/rvalue.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {
BuiltinFunctionEntry* g_entries = nullptr;
int g_count = 0;
int g_capacity = 0;
constexpr int kGrowth = 500;
std::vector<int32_t> g_fewest; // by id: BuiltinFunction_FewestArguments
// Routine to the id that takes the fewest arguments among those bound to it;
// made again on the first look-up after the table changes.
std::unordered_map<TRoutine, int> g_idByRoutine;
bool g_idByRoutineReady = false;

// Routines whose reads do not follow their registered count: those that take
// fewer arguments and check the count they get (0), and those that read more
// than registered without looking at the count (what they read).
struct ArgumentsRead {
    const char* name;
    int32_t fewest;
};
constexpr ArgumentsRead kArgumentsRead[] = {
    {"game_get_speed", 0},           {"layer_create", 0},           {"layer_tile_exists", 0},
    {"show_debug_message_ext", 0},   {"url_open_ext", 0},           {"url_open_full", 0},
    {"Tamber_OpenURL_ext", 0},       {"Tamber_OpenURL_full", 0},    {"angle_difference", 2},
    {"mp_grid_to_ds_grid", 2},       {"display_reset", 2},          {"draw_roundrect_ext", 7},
    {"draw_roundrect_colour_ext", 9}, {"draw_roundrect_color_ext", 9}, {"draw_skeleton_instance", 11},
};

int32_t FewestFor(const char* name, int argumentCount)
{
    if (argumentCount < 0)
        return 0;
    for (const ArgumentsRead& a : kArgumentsRead)
        if (std::strcmp(a.name, name) == 0)
            return a.fewest;
    return argumentCount;
}

// Name to the first id that has it: the load resolves hundreds of names
// against thousands of entries, and a scan per name would dominate it.
std::unordered_map<std::string, int> g_byName;

int FindBuiltin(const char* name)
{
    auto it = g_byName.find(name);
    return it != g_byName.end() ? it->second : -1;
}
}

void Builtin_Empty(RValue&, CInstance*, CInstance*, int, RValue*) {}

void Builtin_StubZero(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, 0.0);
}

void Builtin_StubMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, -1.0);
}

void Builtin_NotAvailableYet(RValue&, CInstance*, CInstance*, int, RValue*)
{
    static std::unordered_set<std::string> told;
    const char* name = g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : "";
    if (told.insert(name).second)
        ErrorConsole.Output("%s is not available yet\n", name);
}

// g_CurrentBuiltinName lives in the value layer, whose argument readers name it.

void BuiltinFunction_Register(const char* name, TRoutine routine, int argumentCount, bool /*flag*/)
{
    if (g_count == g_capacity) {
        const int capacity = g_capacity + kGrowth;
        auto* grown = static_cast<BuiltinFunctionEntry*>(
            Memory_Realloc(g_entries, size_t(capacity) * sizeof(BuiltinFunctionEntry), __FILE__, __LINE__));
        g_entries = grown;
        g_capacity = capacity;
    }
    BuiltinFunctionEntry& e = g_entries[g_count++];
    // A name that does not fit the field with its terminator is cut in the
    // entry; it resolves by its whole name and by the cut one.
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.name[sizeof e.name - 1] = '\0';
    e.routine = routine;
    e.argumentCount = argumentCount;
    e.reserved = -1;
    g_fewest.push_back(FewestFor(name, argumentCount));
    g_idByRoutineReady = false;
    g_byName.emplace(e.name, g_count - 1); // a second registration keeps the first id
    if (std::strlen(name) >= sizeof e.name)
        g_byName.emplace(name, g_count - 1);
}

void BuiltinFunction_Replace(const char* name, TRoutine routine)
{
    if (const int id = FindBuiltin(name); id >= 0)
        g_entries[id].routine = routine;
    g_idByRoutineReady = false;
}

int BuiltinFunction_IdOfRoutine(TRoutine routine)
{
    if (!g_idByRoutineReady) {
        g_idByRoutine.clear();
        for (int id = 0; id < g_count; ++id) {
            auto [at, added] = g_idByRoutine.emplace(g_entries[id].routine, id);
            if (!added && g_fewest[size_t(id)] < g_fewest[size_t(at->second)])
                at->second = id;
        }
        g_idByRoutineReady = true;
    }
    const auto at = g_idByRoutine.find(routine);
    return at != g_idByRoutine.end() ? at->second : -1;
}

bool FunctionId_FindByName(const char* name, int* id)
{
    *id = -1;
    if (name == nullptr || *name == '\0')
        return false;
    if (int n = Script_FindByName(name); n >= 0) {
        *id = n + 100000;
        return true;
    }
    if (int n = Extension_FindFunction(name); n >= 0) {
        *id = n + 500000;
        return true;
    }
    *id = FindBuiltin(name);
    return *id >= 0;
}

bool BuiltinFunction_GetEntry(int id, BuiltinFunctionEntry** entry, TRoutine* routine, int* argumentCount)
{
    if (id < 0 || id >= g_count)
        return false;
    *entry = &g_entries[id];
    *routine = g_entries[id].routine;
    *argumentCount = g_entries[id].argumentCount;
    return true;
}

int BuiltinFunction_FewestArguments(int id)
{
    return id >= 0 && id < g_count ? g_fewest[size_t(id)] : 0;
}

const char* BuiltinFunction_ShortOfArguments(int id, int argc)
{
    return argc < BuiltinFunction_FewestArguments(id) ? g_entries[id].name : nullptr;
}

int BuiltinFunction_Count()
{
    return g_count;
}

void BuiltinFunction_FreeTable()
{
    Memory_Free(g_entries);
    g_entries = nullptr;
    g_count = 0;
    g_capacity = 0;
    g_fewest.clear();
    g_idByRoutine.clear();
    g_idByRoutineReady = false;
    g_byName.clear();
}
