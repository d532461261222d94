// Shared fixtures of the built-in library tests: a fresh built-in table
// holding the math group, calls by name, values the tests own, arrays built
// from lists and values shown as the string conversion shows them.
#pragma once

#include "value/value_support.h"

#include "builtins/math_builtins.h"
#include "code/builtin_functions.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/operators.h"
#include "value/value_text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// The math group tests' own names (other built-in tests have theirs).
namespace mathtest {

// A value the test owns; released when it goes.
struct Val {
    RValue v;
    Val() { RValue_Set(&v, KIND_UNDEFINED, 0); }
    Val(double d) { RValue_FromReal(&v, d); }
    Val(int d) { RValue_FromReal(&v, d); }
    Val(const char* text) { RValue_CreateString(&v, text); }
    explicit Val(const RValue& other) { RValue_CopyInit(&v, &other); }
    Val(const Val& other) { RValue_CopyInit(&v, &other.v); }
    Val& operator=(const Val& other)
    {
        RValue_Assign(&v, &other.v);
        return *this;
    }
    ~Val() { RValue_FreeIfRef(&v); }

    uint32_t Kind() const { return RValue_Kind(&v); }
    double Real() const { return v.real; }
    std::string Text() const { return RValue_StringText(&v); }
    bool IsUndefined() const { return v.kind == KIND_UNDEFINED; }
};

inline Val Raw(uint32_t kind, int64_t payload)
{
    Val d;
    RValue_Set(&d.v, kind, payload);
    return d;
}
inline Val Int64(int64_t i) { return Raw(KIND_INT64, i); }
inline Val Int32(int32_t i)
{
    Val d = Raw(KIND_INT32, 0);
    d.v.i32 = i;
    return d;
}
inline Val Bool(bool b)
{
    Val d;
    RValue_FromBool(&d.v, b);
    return d;
}

// A new array holding copies of the values.
inline Val Arr(std::initializer_list<Val> items)
{
    Val a;
    RValue_Set(&a.v, KIND_ARRAY, 0);
    a.v.arr = RefArray_Create();
    int i = 0;
    for (const Val& item : items)
        Array_SetOwnedValue(&a.v, const_cast<RValue*>(&item.v), nullptr, i++);
    return a;
}

// A value as the string conversion shows it: [ 1,"x" ] for arrays.
inline std::string Show(const Val& value)
{
    TextOutput out;
    RValue_ToString(&out, &value.v);
    std::string text = out.start != nullptr ? std::string(out.start, out.position) : "";
    Memory_Free(out.start);
    return text;
}

inline void NoOpRoutine(RValue&, TBObjectBase*, TBObjectBase*, int, RValue*) {}

// A method value around a built-in-shaped routine.
inline Val MethodOf(BuiltinRoutine routine, int length = 2)
{
    Val m;
    RValue_FromCachedObject(&m.v, Function_CreateNative(routine, length, false));
    return m;
}

class BuiltinTest : public ::testing::Test {
protected:
    BuiltinTest()
    {
        BuiltinFunction_FreeTable();
        MathFunctions_Register();
        Compare_SetEpsilon(1e-05);
    }
    ~BuiltinTest() override
    {
        BuiltinFunction_FreeTable();
        Compare_SetEpsilon(1e-05);
        GC_DestroyAll(); // the arrays and objects the tests made
    }

    static Val CallArgs(const char* name, std::vector<Val> args)
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        EXPECT_TRUE(BuiltinFunction_GetEntry(id, &entry, &routine, &count)) << name;
        std::vector<RValue> raw;
        for (const Val& a : args)
            raw.push_back(a.v);
        Val result;
        g_CurrentBuiltinName = name;
        routine(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
        g_CurrentBuiltinName = "";
        return result;
    }
    static Val Call(const char* name, std::initializer_list<Val> args = {}) { return CallArgs(name, args); }
    static double Num(const char* name, std::initializer_list<Val> args = {}) { return CallArgs(name, args).Real(); }
    static std::string Str(const char* name, std::initializer_list<Val> args = {})
    {
        return Show(CallArgs(name, args));
    }
    // The message of the script error a call raises; "" when it raises none.
    static std::string Raised(const char* name, std::initializer_list<Val> args = {})
    {
        return RaisedMessage([&] { CallArgs(name, args); });
    }

    ReporterState reporter_;
};

} // namespace mathtest
