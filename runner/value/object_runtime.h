// What value text, conversions and exceptions use of the script object
// runtime, built on the object base's face (object.h): member lookup by name,
// calls of function objects, class names, the collector's roots, and the
// structs of runner errors and error objects.
#pragma once

#include "value/rvalue.h"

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
