// What the value layer needs of the object base. The object base itself
// (TBObjectBase, its members, structs and methods) comes with the object
// runtime; until then objects are only declared and these are minimal.
#pragma once

#include <cstdint>

struct RValue;
struct TBObjectBase;

// The native routine shape of the game's script functions.
using ScriptRoutine = RValue* (*)(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args);

// Object kinds the value layer tests.
constexpr int kObjectKindCallable = 3;
constexpr int kObjectKindAccessor = 4;
constexpr int kObjectKindArray = 5;

// The object kind (0 to 25); -1 for none.
int TBObjectBase_GetKind(const TBObjectBase* object);

// A property accessor (object kind 4): slot 0 the bound object, slot 1 the
// getter, slot 2 the setter.
struct AccessorParts {
    TBObjectBase* bound;
    ScriptRoutine getter;
    ScriptRoutine setter;
};
bool Accessor_GetParts(TBObjectBase* accessor, AccessorParts* parts);

// The global object: the container of stores that have no other.
extern TBObjectBase* g_pGlobalObject;
