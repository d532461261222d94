// Shared fixtures of the value tests.
#pragma once

#include "value/error.h"
#include "value/exception.h"
#include "value/rvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Puts the error reporter into a known state: errors become exceptions (as
// once the game's scripts are set up), no hooks, nothing suppressed.
class ReporterState {
public:
    explicit ReporterState(bool throwing = true)
    {
        g_ErrorSuppress = false;
        g_ErrorSeen = false;
        g_ErrorOccurred = false;
        g_ErrorAborting = false;
        g_ShowErrorDialog = true;
        g_Headless = false;
        g_AbortOnError = false;
        g_VariableNamesReady = throwing;
        g_ErrorHooks = {};
        CurrentEvent = {0, 0, -1, 0};
        g_pCallStack = nullptr;
    }
    ~ReporterState()
    {
        g_VariableNamesReady = false;
        g_ErrorSuppress = false;
        g_ErrorAborting = false;
        g_ErrorHooks = {};
        g_pCallStack = nullptr;
    }
};

// The message of the error that a call raises, or "" when it raises none.
template <class F>
std::string RaisedMessage(F&& call)
{
    try {
        call();
    } catch (const TBOVLException& e) {
        return e.message;
    }
    return "";
}

// Arrays belong to the collector; tests free the ones they made or caused,
// with every array nested in them. Items are cleared first, so arrays that
// refer to each other go in any order.
class ArrayJar {
public:
    RefDynamicArrayOfRValue* Keep(RefDynamicArrayOfRValue* a)
    {
        if (a != nullptr && std::find(arrays_.begin(), arrays_.end(), a) == arrays_.end())
            arrays_.push_back(a);
        return a;
    }
    void Keep(const RValue& v)
    {
        if (RValue_Kind(&v) == KIND_ARRAY)
            Keep(v.arr);
    }
    ~ArrayJar()
    {
        for (size_t i = 0; i < arrays_.size(); ++i)
            for (int k = 0; k < arrays_[i]->length; ++k)
                Keep(arrays_[i]->items[k]);
        for (auto* a : arrays_)
            for (int i = 0; i < a->length; ++i)
                RValue_Reset(&a->items[i]);
        for (auto* a : arrays_)
            delete a;
    }

private:
    std::vector<RefDynamicArrayOfRValue*> arrays_;
};

inline RValue Number(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}

inline RValue String(const char* text)
{
    RValue v;
    RValue_CreateString(&v, text);
    return v;
}
