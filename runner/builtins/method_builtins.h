// Method values and weak references for scripts: `method` binds a script
// function, a built-in or a native function to an optional self, and the
// unbound methods made from function ids are cached for the process;
// `method_call` calls one with an array's elements; `method_get_index` and
// `method_get_self` take one apart. Weak references watch an object without
// keeping it alive.
//
// The routines belong to the Math group's registration list, which binds
// them by these names.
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

// Makes `method` the value layer's maker of methods from function ids
// (start-up, before any script runs).
void Method_InstallHooks();

// The id of the function a method object calls: a script's index + 100000,
// else a built-in's index; -1 when none.
int32_t Method_GetIndex(TBObjectBase* method);

// Forgets the cached unbound methods; their objects go with the collector
// that owns them (game end, relaunch).
void Method_ClearCache();
