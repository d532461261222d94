// Calls a built-in routine directly, as the game's code does: the result
// starts undefined. For built-ins that a group registers later.
#pragma once

#include "ds_support.h"

#include <initializer_list>
#include <vector>

inline DsValue CallRoutine(TRoutine routine, std::initializer_list<DsValue> args)
{
    std::vector<RValue> raw;
    for (const DsValue& a : args)
        raw.push_back(a.v);
    DsValue result;
    routine(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    return result;
}
