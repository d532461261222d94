// Shared fixtures of the container tests: a fresh registry and built-in
// table per test, calls of the ds_* built-ins by name, and values to pass
// (the debug console's lines through buffer_support.h's ConsoleCapture).
#pragma once

#include "buffer_support.h"
#include "value/value_support.h"

#include "code/builtin_functions.h"
#include "data/ds_builtins.h"
#include "data/ds_registry.h"
#include "data/ds_text.h"
#include "value/console.h"
#include "value/gc.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// A value the test owns; released when it goes.
struct DsValue {
    RValue v;
    DsValue() { RValue_Set(&v, KIND_UNDEFINED, 0); }
    DsValue(double d) { RValue_FromReal(&v, d); }
    DsValue(int d) { RValue_FromReal(&v, d); }
    DsValue(const char* text) { RValue_CreateString(&v, text); }
    explicit DsValue(const RValue& other) { RValue_CopyInit(&v, &other); }
    DsValue(const DsValue& other) { RValue_CopyInit(&v, &other.v); }
    DsValue& operator=(const DsValue& other)
    {
        RValue_Assign(&v, &other.v);
        return *this;
    }
    ~DsValue() { RValue_FreeIfRef(&v); }

    RValue* Ptr() { return &v; } // also of a temporary
    uint32_t Kind() const { return RValue_Kind(&v); }
    double Real() const { return v.real; }
    std::string Text() const { return RValue_StringText(&v); }
    bool IsUndefined() const { return v.kind == KIND_UNDEFINED; }
};

inline DsValue Int32(int32_t i)
{
    DsValue d;
    RValue_Set(&d.v, KIND_INT32, 0);
    d.v.i32 = i;
    return d;
}

inline DsValue Int64(int64_t i)
{
    DsValue d;
    RValue_FromInt64(&d.v, i);
    return d;
}

inline DsValue Bool(bool b)
{
    DsValue d;
    RValue_FromBool(&d.v, b);
    return d;
}

// Calls a built-in routine as the game's code does: the result starts undefined.
inline DsValue CallRoutine(TRoutine routine, const std::vector<DsValue>& args)
{
    std::vector<RValue> raw;
    for (const DsValue& a : args)
        raw.push_back(a.v);
    DsValue result;
    routine(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    return result;
}

// The same for a registered built-in, found by its name.
inline DsValue CallByName(const char* name, const std::vector<DsValue>& args = {})
{
    int id = -1;
    EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    EXPECT_TRUE(BuiltinFunction_GetEntry(id, &entry, &routine, &argc));
    g_CurrentBuiltinName = name;
    DsValue result = CallRoutine(routine, args);
    g_CurrentBuiltinName = "";
    return result;
}

class DsTest : public ::testing::Test {
protected:
    DsTest()
    {
        DS_FreeTables();
        BuiltinFunction_FreeTable();
        DS_RegisterFunctions();
        g_DSPrecision = 1e-08;
        g_DSChecked = true;
    }
    ~DsTest() override
    {
        DS_FreeTables();
        BuiltinFunction_FreeTable();
        GC_DestroyAll(); // detached proxies and the arrays the tests made
        g_DSPrecision = 1e-08;
        g_DSChecked = true;
    }

    static DsValue Call(const char* name, std::initializer_list<DsValue> args = {}) { return CallByName(name, args); }

    // The message of the script error a call raises; "" when it raises none.
    static std::string Raised(const char* name, std::initializer_list<DsValue> args = {})
    {
        return RaisedMessage([&] { Call(name, args); });
    }

    ReporterState reporter_;
};
