// Registration of built-ins whose names are fixed texts: literals and static
// tables' rows, unchanged while the process lives. Every run registers the
// same rows in the same order, so a later run's registration of one over the
// last run's entry at its place is known by the name's pointer alone.
#pragma once

#include "code/builtin_functions.h"

struct HashedName;

void BuiltinFunction_RegisterFixed(const char* name, TRoutine routine, int argumentCount);

// FunctionId_FindByName (with the caller's memo) for a fixed text whose
// HashedName the caller keeps from the last load: the text is read only when
// a script's or an extension function's name matches its hash.
bool FunctionId_FindHashed(const HashedName& name, int* id, BuiltinNameMemo* memo);

template <int N>
inline void BuiltinFunction_RegisterFixedRows(const BuiltinFunctionDef (&defs)[N])
{
    for (const BuiltinFunctionDef& d : defs)
        BuiltinFunction_RegisterFixed(d.name, d.routine, d.argumentCount);
}
