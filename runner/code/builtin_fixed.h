// Look-ups of built-ins' names that are fixed texts (see BuiltinFunction_RegisterFixed).
#pragma once

#include "code/builtin_functions.h"

struct HashedName;

// FunctionId_FindByName (with the caller's memo) for a fixed text whose
// HashedName the caller keeps from the last load: the text is read only when
// a script's or an extension function's name matches its hash.
bool FunctionId_FindHashed(const HashedName& name, int* id, BuiltinNameMemo* memo);
