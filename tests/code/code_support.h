// Shared fixtures of the code tests: a small compiled game of recording
// functions, a script table read from a writer-made SCPT chunk, and a
// collector with its global object.
#pragma once

#include "code/builtin_functions.h"
#include "code/calls.h"
#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "gamedata/writer.h"
#include "value/console.h"
#include "value/code_hooks.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One call of a recording function.
struct RecordedCall {
    std::string what;
    TBObjectBase* self;
    TBObjectBase* other;
    RValue* result;
    int argc;
    RValue** args;
    std::vector<double> numbers; // the arguments read as numbers
};
inline std::vector<RecordedCall> g_Recorded;

template <int N>
RValue* RecordScript(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args)
{
    RecordedCall c{"script" + std::to_string(N), self, other, result, argc, args, {}};
    for (int i = 0; i < argc; ++i)
        c.numbers.push_back(RValue_Kind(args[i]) == KIND_NUMBER ? args[i]->real : -1);
    g_Recorded.push_back(c);
    if (result != nullptr)
        RValue_FromReal(result, N);
    return result;
}

template <int N>
void RecordEvent(TBObjectBase* self, TBObjectBase* other)
{
    g_Recorded.push_back({"event" + std::to_string(N), self, other, nullptr, -1, nullptr, {}});
}

// The compiled game of the code tests, by code index.
inline FunctionSlot g_TestSlots[6];
inline const CompiledScriptEntry kTestTable[] = {
    {"ovl_Script_flag_set", {.script = RecordScript<0>}, &g_TestSlots[0]},
    {"ovl_GlobalScript__FLAGS", {.script = RecordScript<1>}, &g_TestSlots[1]},
    {"ovl_Object_o_vfx_silhouette_Draw_0", {.event = RecordEvent<2>}, &g_TestSlots[2]},
    {"ovl_ScriptureOfTheAges", {.script = RecordScript<3>}, &g_TestSlots[3]}, // "ovl_Script" + anything
    {"ovl_RoomCC_r_one_2_Create", {.event = RecordEvent<4>}, &g_TestSlots[4]},
    {"ovl_Script_make_point", {.script = RecordScript<5>}, &g_TestSlots[5]},
};

// Links the table, makes the compiled-game record, a collector with its
// global object and the name tables; undoes it all afterwards.
struct CodeTest : testing::Test {
    void SetUp() override
    {
        static CompiledGameInfo game;
        game = CompiledGameInfo{};
        game.scripts = kTestTable;
        game.scriptCount = int32_t(std::size(kTestTable));
        CompiledGame_Link(&game);
        g_pCompiledGameInfo = static_cast<CompiledGameInfo*>(Memory_Alloc(sizeof(CompiledGameInfo), MEM_HERE, true));
        InitCompiledGameInfo(g_pCompiledGameInfo);
        Variable_InitNameTables(8, 8, 0);
        GC_Init();
        GC_CreateGlobalObject(0);
        BuiltinFunction_FreeTable();
        Calls_InitHooks();
        g_Recorded.clear();
        g_ErrorAborting = false;
        g_PendingRoomCode = -1;
    }
    void TearDown() override
    {
        ConsoleSettings saved = g_ConsoleSettings;
        g_ConsoleSettings.quiet = true; // the table's farewell line
        Script_Free();
        g_ConsoleSettings = saved;
        CodeTable_Free();
        BuiltinFunction_FreeTable();
        GC_Shutdown();
        GC_DestroyAll();
        Variable_FreeNameTables();
        CompiledGame_Link(nullptr);
        Memory_Free(g_pCompiledGameInfo);
        g_pCompiledGameInfo = nullptr;
        g_ValueCodeHooks = {};
        g_ObjectHooks = {};
        g_ErrorAborting = false;
    }

    // Reads a script table from a writer-made SCPT chunk (null: an empty slot).
    void LoadScripts(const std::vector<std::optional<gamedata::ScriptRecord>>& scripts)
    {
        gamedata::GameProject p;
        p.code.scripts = scripts;
        gamedata::CGameDataWriter w;
        gamedata::Scpt_Write(w, p);
        const std::vector<uint8_t> f = w.Finish();
        image_.reset(new uint8_t[f.size()]);
        std::memcpy(image_.get(), f.data(), f.size());
        uint32_t size;
        std::memcpy(&size, image_.get() + 12, 4);
        const GameDataImage image{{image_.get(), uint32_t(f.size())}};
        g_CodeData.image = image;
        Scripts_Load(GameDataSpan{image_.get() + 16, size}, image);
    }

    std::unique_ptr<uint8_t[]> image_;
};
