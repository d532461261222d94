// Variables by name at run time: globals, the variables of a target's
// first instance or of a struct, members by precomputed id, the member
// list, removal, static structs and deep copies of values.
#pragma once

#include "code/builtin_functions.h"

struct TBObjectBase;

// The rows of the misc group, in its order (variable_global_exists to static_set).
void VariableFunctions_Register();

// `variable_instance_set` for the game's native code.
void Variable_SetByName(CInstance* self, CInstance* other, RValue* target, RValue* name, RValue* value);

// Removes the member of that name from the object: its value released, its
// cell returned, its map entry deleted. Nothing for a name no variable has.
void Struct_RemoveMember(TBObjectBase* object, const char* name);

// A deep copy of the value, sharing what it meets twice: arrays and structs
// below the depth are copied, at the depth they are shared.
void Variable_Clone(RValue* destination, const RValue* source, int depth);
