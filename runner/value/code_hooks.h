// What the value layer asks of the modules above it (the built-in `method`,
// calls of methods from the game's code, instances, the process). Each hook
// is filled when its module starts; while one is missing the value layer does
// without it, as its comment says.
#pragma once

#include "value/object_base.h"

#include <cstdint>

struct ValueCodeHooks {
    // The built-in `method` (self, other, (undefined, index)): an unbound
    // method value; function indices stay numbers while missing.
    BuiltinRoutine builtinMethod;
    // Calls a callable value as a method of the game's code with self and other.
    void (*callMethod)(const RValue* method, TBObjectBase* self, TBObjectBase* other, RValue* result, int argc,
                       RValue* args);
    int32_t (*instanceId)(TBObjectBase* instance); // the id of an instance (object kind 1)
    void (*endProcess)(int exitCode);              // ends the process; std::exit while missing
};
extern ValueCodeHooks g_ValueCodeHooks;

// The current built-in name: the built-in function that is running, set
// around each built-in call; argument messages begin with it.
extern const char* g_CurrentBuiltinName;
