#include "value/exception.h"

#include "value/memory.h"

// Minimal body: the exception struct (class "TBOVLException" with these
// members and its prototype) comes with the script object runtime; until then
// the value is undefined and the fields ride on the native exception.
void TBOVLException_Throw(TBOVLException* result, const char* message, const char* longMessage,
                          const char* script, int line, char** stacktrace, int count)
{
    RValue_Set(&result->value, KIND_UNDEFINED, 0);
    result->message = message != nullptr ? message : "";
    result->longMessage = longMessage != nullptr ? longMessage : "";
    result->script = script != nullptr ? script : "";
    result->line = line;
    result->stacktrace.clear();
    for (int i = 0; i < count; ++i) {
        result->stacktrace.emplace_back(stacktrace[i] != nullptr ? stacktrace[i] : "");
        Memory_Free(stacktrace[i]);
    }
}
