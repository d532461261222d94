// Fixtures of the camera and view tests: a fresh camera table and built-in
// table per test, a running room to point views at, and calls of the
// built-ins by name.
#pragma once

#include "value/object_support.h"

#include "code/builtin_functions.h"
#include "room/camera.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/view.h"
#include "value/convert.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// A value the test owns; released when it goes.
struct Arg {
    RValue v;
    Arg() { RValue_Set(&v, KIND_UNDEFINED, 0); }
    Arg(double d) { RValue_FromReal(&v, d); }
    Arg(int d) { RValue_FromReal(&v, d); }
    Arg(const char* text) { RValue_CreateString(&v, text); }
    explicit Arg(const RValue& other) { RValue_CopyInit(&v, &other); }
    Arg(const Arg& other) { RValue_CopyInit(&v, &other.v); }
    Arg& operator=(const Arg& other)
    {
        RValue_Assign(&v, &other.v);
        return *this;
    }
    ~Arg() { RValue_FreeIfRef(&v); }
    uint32_t Kind() const { return RValue_Kind(&v); }
    double Real() const { return v.real; }
    std::string Text() const { return RValue_StringText(&v); }
};

class CameraTest : public CollectorTest {
protected:
    CameraTest()
    {
        Camera_Shutdown();
        BuiltinFunction_FreeTable();
        Camera_RegisterFunctions();
        g_RunRoom = nullptr;
        g_CurrentView = 0;
    }
    ~CameraTest() override
    {
        g_RunRoom = nullptr;
        Camera_Shutdown();
        BuiltinFunction_FreeTable();
        GC_DestroyAll(); // the arrays the built-ins made
    }

    // Calls a built-in by name as the game's code does: the result starts undefined.
    static Arg Call(const char* name, std::initializer_list<Arg> args = {})
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        EXPECT_TRUE(BuiltinFunction_GetEntry(id, &entry, &routine, &argc)) << name;
        std::vector<RValue> raw;
        for (const Arg& a : args)
            raw.push_back(a.v);
        Arg result;
        g_CurrentBuiltinName = name;
        routine(result.v, nullptr, nullptr, int(raw.size()), raw.data());
        g_CurrentBuiltinName = "";
        return result;
    }
    static double Real(const char* name, std::initializer_list<Arg> args = {}) { return Call(name, args).Real(); }

    // The message of the script error a call raises; "" when it raises none.
    static std::string Raised(const char* name, std::initializer_list<Arg> args = {})
    {
        return RaisedMessage([&] { Call(name, args); });
    }

    // Makes `room` the running room for the test.
    void Run(CRoom& room) { g_RunRoom = &room; }

    ReporterState reporter_;
};
