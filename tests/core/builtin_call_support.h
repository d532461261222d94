// Calling built-ins by name from tests, and the values they take and give.
#pragma once

#include "code/builtin_functions.h"
#include "value/rvalue.h"

#include <gtest/gtest.h>

#include <vector>

class CInstance;

// Runs the built-in with self and other both `self`; the result as it was
// left (unset when untouched, or undefined as the runner's calls start it).
inline RValue CallBuiltin(const char* name, CInstance* self, std::vector<RValue> args, bool undefinedFirst = false)
{
    int id = -1;
    EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
    BuiltinFunctionEntry* entry;
    TRoutine routine;
    int argc;
    BuiltinFunction_GetEntry(id, &entry, &routine, &argc);
    RValue result;
    RValue_InitUnset(&result);
    if (undefinedFirst)
        RValue_Set(&result, KIND_UNDEFINED, 0);
    routine(result, self, self, int(args.size()), args.data());
    return result;
}

inline RValue Num(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}

inline std::vector<RValue> Nums(const std::vector<double>& numbers)
{
    std::vector<RValue> values;
    for (double d : numbers)
        values.push_back(Num(d));
    return values;
}

// The id of an instance reference.
inline int32_t InstanceRefId(const RValue& v)
{
    EXPECT_EQ(RValue_Kind(&v), KIND_REF);
    EXPECT_EQ(v.i64 & int64_t(0x7FF8000000000000), int64_t(0x7FF8000000000000));
    return int32_t(v.i64 & 0xFFFFFFFF);
}
