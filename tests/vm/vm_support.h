// Shared fixture of the interpreter tests: a writer-made game whose code
// entries are assembled byte code, loaded in this process through the
// game-data load (so that scripts, strings and the variable and function
// references are bound as a game's are), and runs of its entries.
#pragma once

#include "core/builtin_call_support.h"
#include "core/load_support.h"

#include "code/builtin_functions.h"
#include "code/internal_builtins.h"
#include "code/vm.h"
#include "core/variable_access.h"
#include "gamedata/assembler.h"
#include "gamedata/writer.h"
#include "value/convert.h"
#include "value/exception.h"
#include "value/object_runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Built-ins of the tests.
inline void TestSum(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i)
        sum += RValue_GetReal(&args[i]);
    RValue_FromReal(&result, sum);
}
inline void TestArgc(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_FromReal(&result, argc);
}
inline void TestInt32(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_Set(&result, KIND_INT32, 0);
    result.i32 = RValue_GetInt32(&args[0]);
}
inline void TestInt64(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromInt64(&result, RValue_GetInt64(&args[0]));
}
inline CCode* g_TestNested = nullptr; // the entry TestRunNested runs
// Runs an entry from native code (a run inside a run), passing its argument.
inline void TestRunNested(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    VM_Run(g_TestNested, reinterpret_cast<TBObjectBase*>(self), reinterpret_cast<TBObjectBase*>(other), &result,
           nullptr, argc, args);
}

// One game entry: a name and its assembly (locals and declared arguments).
struct TestEntry {
    std::string name;
    std::string text;
    uint16_t locals = 4;
    uint16_t arguments = 0;
};

struct VMTest : testing::Test {
    void SetUp() override
    {
        BuiltinFunction_FreeTable();
        JS_RegisterInternalFunctions();
        BuiltinFunction_Register("test_sum", TestSum, -1);
        BuiltinFunction_Register("test_argc", TestArgc, -1);
        BuiltinFunction_Register("test_run_nested", TestRunNested, -1);
        BuiltinFunction_Register("test_int32", TestInt32, 1);
        BuiltinFunction_Register("test_int64", TestInt64, 1);
        g_GameLoadHooks = {};
        VM_InstallHooks();
        g_VMVariableHooks = VariableAccess_InterpreterHooks();
        g_VariableAccessHooks.interpreterSelf = VM_CurrentSelf;
        g_VariableAccessHooks.interpreterStatic = VM_CurrentStatic;
    }
    void TearDown() override
    {
        entries.clear();
        g_ByteCodeMode = false;
        LoadedGame_Reset();
        BuiltinFunction_FreeTable();
        g_GameLoadHooks = {};
        g_ErrorSuppress = false;
    }

    // Loads a game of these entries; an entry named "script_..." is also a
    // script (its index counts the scripts in order).
    void Load(const std::vector<TestEntry>& code, const std::vector<std::string>& strings = {})
    {
        gamedata::GameProject p;
        p.header.version = 15;
        p.header.gameName = "VM";
        p.header.roomOrder = {0};
        p.code.strings = strings;
        std::vector<gamedata::CodeRecord> records;
        std::vector<std::optional<gamedata::ScriptRecord>> scripts;
        gamedata::VariablesRecord variables;
        std::vector<std::string> functions;
        for (size_t i = 0; i < code.size(); ++i) {
            records.push_back(gamedata::Assemble_Entry(code[i].name, code[i].text, code[i].locals, code[i].arguments));
            if (code[i].name.rfind("script_", 0) == 0)
                scripts.push_back(gamedata::ScriptRecord{code[i].name, uint32_t(i)});
            for (const gamedata::CodeReference& r : records.back().references) {
                if (r.function) {
                    if (std::find(functions.begin(), functions.end(), r.name) == functions.end())
                        functions.push_back(r.name);
                } else {
                    bool known = false;
                    for (const auto& v : variables.variables)
                        known = known || v.name == r.name;
                    if (!known)
                        variables.variables.push_back({r.name, -1, int32_t(variables.variables.size())});
                }
            }
        }
        // The variable table needs a few entries to be read at all.
        for (const char* filler : {"filler_a", "filler_b"})
            variables.variables.push_back({filler, -1, int32_t(variables.variables.size())});
        variables.nameCount = uint32_t(variables.variables.size());
        p.code.entries = records;
        p.code.scripts = scripts;
        p.code.variables = variables;
        p.code.functions = gamedata::FunctionsRecord{functions, {}};
        g_ByteCodeMode = true;
        const LoadResult r = LoadFile(gamedata::GameData_Build(p), &keep);
        ASSERT_TRUE(r.walk) << r.log;
        g_VariableNamesReady = true;
        {
            ConsoleCapture quiet;
            ASSERT_TRUE(Script_Prepare()) << Code_PendingErrorText();
        }
        for (size_t i = 0; i < code.size(); ++i)
            entries.push_back(std::make_unique<CCode>(int32_t(i), 0));
    }

    CCode* Entry(size_t i) { return entries.at(i).get(); }

    // A runner error's message, or the "message" member of a thrown error struct.
    static std::string MessageOf(const TBOVLException& e)
    {
        if (!e.message.empty())
            return e.message;
        RValue m;
        RValue_Set(&m, KIND_UNDEFINED, 0);
        std::string text = "thrown";
        if (RValue_Kind(&e.value) == KIND_OBJECT && e.value.obj != nullptr &&
            Object_GetMemberByName(e.value.obj, "message", &m) && RValue_Kind(&m) == KIND_STRING)
            text = RValue_StringText(&m);
        RValue_FreeIfRef(&m);
        return text;
    }

    // Runs entry i with self and arguments; `error` gets the message of a
    // script exception that left the run (empty when none).
    RValue Run(size_t i, std::vector<RValue> args = {}, TBObjectBase* self = nullptr, TBObjectBase* other = nullptr)
    {
        RValue result;
        RValue_Set(&result, KIND_UNSET, 0);
        error.clear();
        ConsoleCapture quiet;
        try {
            if (!VM_Run(Entry(i), self != nullptr ? self : g_pGlobalObject, other, &result, nullptr,
                        int32_t(args.size()), args.data()))
                error = Code_PendingErrorText();
        } catch (const TBOVLException& e) {
            error = MessageOf(e);
        }
        for (RValue& a : args)
            RValue_FreeIfRef(&a);
        Code_SetPendingError(nullptr);
        return result;
    }
    // The result as text: numbers as "%g" with their kind, strings quoted.
    static std::string Show(const RValue& v)
    {
        char text[128];
        switch (RValue_Kind(&v)) {
        case KIND_NUMBER:
            std::snprintf(text, sizeof text, "%g", v.real);
            return text;
        case KIND_INT32:
            std::snprintf(text, sizeof text, "i%d", v.i32);
            return text;
        case KIND_INT64:
            std::snprintf(text, sizeof text, "l%lld", static_cast<long long>(v.i64));
            return text;
        case KIND_BOOL:
            return v.real != 0 ? "true" : "false";
        case KIND_STRING:
            return "\"" + std::string(RValue_StringText(&v)) + "\"";
        case KIND_UNDEFINED:
            return "undefined";
        case KIND_UNSET:
            return "unset";
        default:
            return "kind" + std::to_string(RValue_Kind(&v));
        }
    }
    // Runs entry i with self, other and a locals object of the test's own;
    // the result as Show gives it, or "error: " and the message.
    std::string RunWith(size_t i, TBObjectBase* self, TBObjectBase* other, TBObjectBase* locals)
    {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        error.clear();
        ConsoleCapture quiet;
        try {
            VM_Run(Entry(i), self, other, &result, locals, 0, nullptr);
        } catch (const TBOVLException& e) {
            error = e.message;
        }
        std::string text = error.empty() ? Show(result) : "error: " + error;
        RValue_FreeIfRef(&result);
        return text;
    }
    std::string RunText(size_t i, std::vector<RValue> args = {})
    {
        RValue v = Run(i, std::move(args));
        std::string s = Show(v);
        RValue_FreeIfRef(&v);
        return error.empty() ? s : "error: " + error;
    }

    std::unique_ptr<uint8_t[]> keep;
    std::vector<std::unique_ptr<CCode>> entries;
    std::string error;
};

inline RValue Str(const char* text)
{
    RValue v;
    RValue_InitUnset(&v);
    RValue_SetString(&v, text);
    return v;
}
