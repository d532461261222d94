// Shared helpers of the built-in library tests: values the test owns, calls
// of registered built-ins by name with a given self, and the message of the
// script error a call raises.
#pragma once

#include "value/value_support.h"

#include "code/builtin_functions.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CInstance;
struct TBObjectBase;

// The built-in tests' shared names, kept to a namespace so that a unity
// batch's other helpers of the same names (the running game's) stay apart.
namespace builtintest {

// A value the test owns; released when it goes.
struct Val {
    RValue v;
    Val() { RValue_Set(&v, KIND_UNDEFINED, 0); }
    Val(double d) { RValue_FromReal(&v, d); }
    Val(int d) { RValue_FromReal(&v, d); }
    Val(const char* text) { RValue_CreateString(&v, text); }
    explicit Val(TBObjectBase* object) { RValue_FromCachedObject(&v, object); }
    explicit Val(const RValue& other) { RValue_CopyInit(&v, &other); }
    Val(const Val& other) { RValue_CopyInit(&v, &other.v); }
    Val& operator=(const Val& other)
    {
        RValue_Assign(&v, &other.v);
        return *this;
    }
    ~Val() { RValue_FreeIfRef(&v); }

    uint32_t Kind() const { return RValue_Kind(&v); }
    bool IsUndefined() const { return v.kind == KIND_UNDEFINED; }
    double Real() const { return v.real; }
    std::string Text() const { return RValue_StringText(&v); }
    TBObjectBase* Obj() const { return v.obj; }
};

inline Val Unset()
{
    Val u;
    RValue_InitUnset(&u.v);
    return u;
}

inline Val Int64Val(int64_t i)
{
    Val v;
    RValue_FromInt64(&v.v, i);
    return v;
}

// A new array value of the given items.
inline Val Array(const std::vector<Val>& items)
{
    Val a;
    RValue_Set(&a.v, KIND_ARRAY, 0);
    a.v.arr = RefArray_Create(); // the value's reference
    for (int i = int(items.size()) - 1; i >= 0; --i)
        Array_SetOwnedValue(&a.v, const_cast<RValue*>(&items[size_t(i)].v), nullptr, i);
    return a;
}

// The method and weak-reference rows of the math group, and `method` as the
// value layer's maker of methods.
void RegisterMethodRows();

// Calls a registered built-in as the game's code does: the result starts
// undefined, self and other are the given objects, its name is current.
inline Val CallWith(TBObjectBase* self, const char* name, const std::vector<Val>& args = {})
{
    int id = -1;
    EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int count = 0;
    if (!BuiltinFunction_GetEntry(id, &entry, &routine, &count))
        return Val();
    std::vector<RValue> raw;
    for (const Val& a : args)
        raw.push_back(a.v);
    Val result;
    const char* saved = g_CurrentBuiltinName;
    g_CurrentBuiltinName = name;
    struct Restore {
        const char* name;
        ~Restore() { g_CurrentBuiltinName = name; }
    } restore{saved};
    auto* instance = reinterpret_cast<CInstance*>(self);
    routine(result.v, instance, instance, int(raw.size()), raw.data());
    return result;
}

// The names of the built-in table, in id order.
inline std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    for (int id = 0; id < BuiltinFunction_Count(); ++id) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        if (BuiltinFunction_GetEntry(id, &entry, &routine, &count))
            names.push_back(entry->name);
    }
    return names;
}

inline Val Call(const char* name, const std::vector<Val>& args = {}) { return CallWith(nullptr, name, args); }

// The message of the script error a call raises; "" when it raises none.
inline std::string Raised(const char* name, const std::vector<Val>& args = {}, TBObjectBase* self = nullptr)
{
    return RaisedMessage([&] { CallWith(self, name, args); });
}

} // namespace builtintest
