// Method values and weak references for scripts: `method` binds a script
// function, a built-in or a native function to an optional self, and the
// unbound methods made from function ids are cached for the process;
// `method_call` calls one with an array's elements; `method_get_index` and
// `method_get_self` take one apart. Weak references watch an object without
// keeping it alive.
//
// The routines belong to the Math group's registration list: its registrar
// calls MethodFunctions_Register at the place of `tbAsm` (its five rows are
// consecutive there) and WeakRefFunctions_Register at the end.
#pragma once

#include "code/builtin_functions.h"

#include <cstdint>

struct TBObjectBase;

void F_TbAsm(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetSelf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAnyAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers `tbAsm`, `method`, `method_get_index`, `method_get_self` and
// `method_call` in that order, and makes `method` the value layer's maker of
// methods from function ids.
void MethodFunctions_Register();
// Registers `weak_ref_create`, `weak_ref_alive` and `weak_ref_any_alive`.
void WeakRefFunctions_Register();

// The id of the function a method object calls: a script's index + 100000,
// else a built-in's index; -1 when none.
int32_t Method_GetIndex(TBObjectBase* method);

// Forgets the cached unbound methods; their objects go with the collector
// that owns them (game end, relaunch).
void Method_ClearCache();
