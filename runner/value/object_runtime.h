// The script object runtime: named properties with attribute bits, the
// per-object property hooks, prototype chains, the shared Object prototype,
// native function objects, property accessors, the arguments object of
// byte-code functions and one call path for function objects. The object
// base (object.h) declares the parts it calls itself: the default hooks,
// Function_CreateNative, Struct_ToString, Call_FunctionObject and
// JS_GetPropertyByName.
#pragma once

#include "value/object.h"
#include "value/rvalue.h"

#include <cstdint>

struct json_object;

// Attribute bits of a member (its flags word).
constexpr uint32_t ATTR_ENUMERABLE = 1;
constexpr uint32_t ATTR_CONFIGURABLE = 2;
constexpr uint32_t ATTR_WRITABLE = 4;
constexpr uint32_t kAttributesScript = 7;  // members added for script code
constexpr uint32_t kAttributesRuntime = 6; // the runtime's own: configurable and writable, not enumerable

// Argument flags of a byte-code entry that a call reads.
constexpr uint32_t CODE_FLAG_ARGUMENTS_OBJECT = 1; // the script uses its arguments object
constexpr uint32_t CODE_FLAG_KEEPS_LOCALS = 2;     // its locals object outlives the call

// What the object runtime asks of the modules above it; while a hook is
// missing its comment says what happens.
struct ObjectRuntimeHooks {
    // The interpreter: runs a byte-code entry with self, other, the result,
    // the locals object, the arguments and the arguments object (unset when
    // none). Missing: byte-code functions run nothing.
    void (*runByteCode)(void* code, TBObjectBase* self, TBObjectBase* other, RValue* result, TBObjectBase* locals,
                        int argc, RValue* args, RValue* argumentsObject);
    uint32_t (*codeArgumentFlags)(void* code); // missing: 0
    // The target iterator: the first instance or struct a target names. Missing: none.
    TBObjectBase* (*targetGetFirst)(TBObjectBase* self, TBObjectBase* other, int target);
    // The JSON form of one value (the containers' JSON writer). Missing: no JSON.
    json_object* (*valueToJSON)(const RValue* value);
    // The name of the built-in a method's routine belongs to when argc is
    // fewer than the routine reads; null otherwise. Missing: no check.
    const char* (*builtinShortOfArguments)(BuiltinRoutine routine, int argc);
};
extern ObjectRuntimeHooks g_ObjectRuntimeHooks;
// Slot count of the locals objects of byte-code calls (the runner's local-variable count).
extern int g_LocalsSlotCount;

// --- property access (name = member name text; out = fresh storage) -------------------------
// The object's own get hook (the first on its chain) called on the object; unset when none.
void JS_InvokeGetHook(TBObjectBase* object, RValue* out, const char* name);
// JS_GetPropertyByName, and a property accessor found reads through its getter.
void JS_GetWithAccessor(TBObjectBase* object, RValue* out, const char* name);
bool JS_HasProperty(TBObjectBase* object, const char* name);
bool JS_CanPut(TBObjectBase* object, const char* name);
void JS_SetPropertyByName(TBObjectBase* object, const RValue* value, const char* name, bool throwFlag);
// For a struct value, its member named by the key's text; false when none.
bool JS_GetMemberByKey(const RValue* object, const RValue* key, RValue* out);
// A property accessor (an object of object kind 2): slot 0 the getter, slot 1 the setter.
void Accessor_Get(TBObjectBase* self, RValue* out, const RValue* accessor);
void Accessor_Set(TBObjectBase* self, const RValue* value, RValue* accessor);
// The members of the object and its prototypes as a new JSON object; null
// without the value-to-JSON hook.
json_object* JS_MembersToJSON(TBObjectBase* object);

// --- objects ---------------------------------------------------------------------------------
// A new plain struct: class "Object", the Object prototype, the default hooks.
void Struct_CreateObject(RValue* out);
// The construct hook of native constructors (built-in shape): a new plain struct.
void Struct_Construct(RValue& result, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args);
// A "Locals" struct: no prototype, no hooks, no environment link.
TBObjectBase* Struct_CreateLocals(int slotCount);
// The has-instance hook of every function object.
int Function_HasInstance(TBObjectBase* function, const RValue* value);

// --- calls -----------------------------------------------------------------------------------
// Call the value when it is a callable object and answer what
// Call_FunctionObject answers; 1 (nothing called) otherwise.
int Call_IfMethod(TBObjectBase* self, TBObjectBase* other, RValue* result, const RValue* value, int argc,
                  RValue* args);
int Call_IfCallableOnSelf(TBObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args);
TBObjectBase* Target_GetFirst(TBObjectBase* self, TBObjectBase* other, int target);

// --- the arguments object ----------------------------------------------------------------------
void Arguments_Create(RValue* out, TBObjectBase* function, int argc, const RValue* args, bool strict);
void Arguments_GetOwn(TBObjectBase* object, RValue* out, const char* name);
// A digit name stores into the backing slot (a write past the backing
// object's slots is dropped); any other name is defined with the
// descriptor's attributes.
void Arguments_Put(TBObjectBase* object, const RValue* descriptor, const char* name);

// --- what value text, conversions and exceptions use ---------------------------------------------
// Reads the object's "toString" through its prototype chain and, when that
// is callable, calls it with the object as self and other and no arguments.
// result (fresh storage) gets the answer; false when nothing was called.
bool Object_CallToString(TBObjectBase* object, RValue* result);
bool Object_HasClassName(const TBObjectBase* object, const char* className);
// The member of that name, own or through the prototypes, into out (fresh
// storage); false when none has it.
bool Object_GetMemberByName(TBObjectBase* object, const char* name, RValue* out);
// Enters the object in the collector's root container, or takes it out.
void Object_SetRoot(TBObjectBase* object, bool root);

// The exception struct of a runner error: class "TBOVLException" with the
// members message, longMessage, script, line and stacktrace (attributes 0)
// and a prototype of its own with "toString". out is fresh storage.
void ExceptionStruct_Create(RValue* out, const char* message, const char* longMessage, const char* script, int line,
                            char* const* stacktrace, int count);
