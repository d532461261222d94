#include "code/script_lookup.h"

// Each of these lacks the extension package table, which a later issue
// brings: there are no packages and no extension functions yet.

int Extension_FindFunction(const char*)
{
    return -1;
}

int Extension_FunctionKind(int)
{
    return -1;
}

void Extension_CallExternal(int, TBObjectBase*, TBObjectBase*, int, RValue*, RValue*) {}

void Extension_LoadPackages(const GameDataSpan&, const GameDataImage&) {}

void Extension_DefineFunctions() {}
