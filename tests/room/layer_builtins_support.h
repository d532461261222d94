// Fixtures of the layer built-in tests: the family registered in a fresh
// built-in table, a running room with real instances, calls by name and the
// debug console's lines captured.
#pragma once

#include "camera_support.h"
#include "running_room_support.h"

#include "room/background.h"
#include "room/layer_builtins.h"
#include "room/room_draw.h"
#include "value/console.h"

#include <cstdio>

class LayerBuiltinsTest : public RunningRoomTest {
protected:
    LayerBuiltinsTest()
    {
        BuiltinFunction_FreeTable();
        Layer_RegisterFunctions();
        g_LayerTargetRoom = -1;
        g_TileGlobalMask = 0x7FFFFFFF;
        g_RoomFrameDraw = RoomFrameDrawState{};
        Layer_InitRoomHashes(room_, kRoomIdHashSlots);
        saved_ = g_ConsoleSettings;
        g_ConsoleSettings.quiet = true;
        s_Console.clear();
        g_ConsoleSettings.debuggerOutput = [](const char* text) { s_Console += text; };
    }
    ~LayerBuiltinsTest() override
    {
        g_ConsoleSettings = saved_;
        g_LayerTargetRoom = -1;
        BuiltinFunction_FreeTable();
    }

    // Calls a built-in by name as the game's code does: the result starts undefined.
    static Arg Call(const char* name, std::initializer_list<Arg> args = {}, CInstance* self = nullptr)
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
        routine(result.v, self, nullptr, int(raw.size()), raw.data());
        g_CurrentBuiltinName = "";
        return result;
    }
    static double Real(const char* name, std::initializer_list<Arg> args = {}) { return Call(name, args).Real(); }
    static std::string Raised(const char* name, std::initializer_list<Arg> args = {})
    {
        return RaisedMessage([&] { Call(name, args); });
    }
    // The console text written since the last call.
    static std::string Console()
    {
        std::string out;
        out.swap(s_Console);
        return out;
    }
    static std::vector<double> Items(const Arg& array)
    {
        std::vector<double> out;
        if (array.Kind() == KIND_ARRAY)
            for (int i = 0; i < array.v.arr->length; ++i)
                out.push_back(array.v.arr->items[i].real);
        return out;
    }
    int32_t NewLayer(int32_t depth, const char* name = nullptr)
    {
        return name != nullptr ? int32_t(Real("layer_create", {depth, name})) : int32_t(Real("layer_create", {depth}));
    }

    static inline std::string s_Console;
    ConsoleSettings saved_;
};
