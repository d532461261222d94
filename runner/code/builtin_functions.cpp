#include "code/builtin_functions.h"

#include "code/script_lookup.h"
#include "code/script_table.h"
#include "value/memory.h"

#include <cstring>

namespace {
BuiltinFunctionEntry* g_entries = nullptr;
int g_count = 0;
int g_capacity = 0;
constexpr int kGrowth = 500;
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
    // A name that does not fit the field with its terminator is cut: every
    // shorter name keeps its id, and the cut name still resolves by its prefix.
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.name[sizeof e.name - 1] = '\0';
    e.routine = routine;
    e.argumentCount = argumentCount;
    e.reserved = -1;
}

void BuiltinFunction_Replace(const char* name, TRoutine routine)
{
    for (int i = 0; i < g_count; ++i)
        if (std::strcmp(g_entries[i].name, name) == 0) {
            g_entries[i].routine = routine;
            return;
        }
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
    for (int i = 0; i < g_count; ++i)
        if (std::strcmp(g_entries[i].name, name) == 0) {
            *id = i;
            return true;
        }
    return false;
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
}
