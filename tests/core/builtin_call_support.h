// Calling built-ins by name from tests, and the values they take and give.
#pragma once

#include "code/builtin_functions.h"
#include "value/rvalue.h"

#include <gtest/gtest.h>

#include <initializer_list>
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

// One argument of a call a test makes. A value made for the call (a
// temporary such as a new string) is the call's own and is released once the
// call's statement ends, as the interpreter releases the argument slots it
// pushed; a value the test keeps is lent with a reference of the call's own.
struct CallArg {
    RValue v;
    CallArg(RValue&& made) : v(made) {}
    CallArg(const RValue& kept) { RValue_CopyInit(&v, &kept); }
    CallArg(const CallArg& other) { RValue_CopyInit(&v, &other.v); }
    CallArg& operator=(const CallArg&) = delete;
    ~CallArg() { RValue_FreeIfRef(&v); }
};

// The arguments as the built-in takes them: the values themselves, still
// owned by the list.
inline std::vector<RValue> CallArgValues(std::initializer_list<CallArg> args)
{
    std::vector<RValue> values;
    values.reserve(args.size());
    for (const CallArg& a : args)
        values.push_back(a.v);
    return values;
}

inline RValue CallBuiltin(const char* name, CInstance* self, std::initializer_list<CallArg> args, bool undefinedFirst = false)
{
    return CallBuiltin(name, self, CallArgValues(args), undefinedFirst);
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
