// The kit inside a running game: with-blocks over an object and its other,
// direct script calls with their frames and arguments, arrays and structs
// through member paths, a table entry nobody wrote reported once, and the
// load's name check over the ids the load bound.
#include "harness.h"

#include "code/builtin_functions.h"
#include "code/compiled_game.h"
#include "game.h"
#include "state.h"
#include "value/callstack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace kit_test {

using namespace kit;

namespace {

Var v_count{"count"}, v_touched_by{"touched_by"}, v_doubled{"doubled"}, v_stack{"stack"}, v_Config{"Config"}, m_inner{"inner"}, m_list{"list"};
int32_t g_DoubleScript = -1;

// The call stack as the runner's error texts would name it.
std::string StackNames()
{
    std::string names;
    for (const StackFrame* f = g_pCallStack; f != nullptr; f = f->previous)
        names += std::string(f->name) + (f->previous != nullptr ? "<" : "");
    return names;
}

KIT_SCRIPT(test_double)
{
    self[v_stack] = StackNames();
    return args[0].Real() * 2 + args.Count() - 1; // a second argument is counted
}

KIT_EVENT(o_test_counter, Create_0)
{
    int blocks = 0;
    for (Self block : With(obj::o_Block)) {
        ++blocks;
        block[v_touched_by] = self[v_id];
    }
    self[v_count] = blocks;
    self[v_doubled] = Call(g_DoubleScript, self, other, 21);
    // A member path into a fresh struct tree: global.Config.inner.list[2].
    Value inner = Value::NewStruct();
    inner.Set(m_list, Value::NewArray(3));
    Value config = Value::NewStruct();
    config.Set(m_inner, inner);
    global[v_Config] = config;
    Value list = global[v_Config][m_inner][m_list];
    list[2] = "third";
    global[v_Config][m_inner][m_list] = list;
}

TEST(Kit, WithBlocksScriptCallsAndMemberPathsInARunningGame)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    g_DoubleScript = h.AddScript("test_double", ovl_Script_test_double);
    const int32_t counter = h.AddObject("o_test_counter", {{"Create_0", ovl_Object_o_test_counter_Create_0}});
    harness::TestRoom& room = h.AddRoom("r_test_kit", 320, 240);
    room.Row(obj::o_Block, 0, 200, 5, 16, 0);
    room.Place(obj::o_Block_Fake, 100, 100); // derived from o_Block: the with-block finds it too
    const int32_t id = room.Place(counter, 50, 50);
    h.Probe(1, "count", [id] { return harness::InstanceVar(id, "count"); });
    h.Probe(1, "touched", [] { return harness::ObjectVar(obj::o_Block_Fake, "touched_by"); });
    h.Probe(1, "doubled", [id] { return harness::InstanceVar(id, "doubled"); });
    h.Probe(1, "stack", [id] { return harness::InstanceVar(id, "stack"); });
    h.Probe(1, "list", [] { return harness::Global("Config.inner.list"); });
    h.Probe(1, "outside", [] { return std::to_string(g_pCallStack == nullptr); });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.Number("count"), 6);
    EXPECT_EQ(r.Number("touched"), id); // the counter
    EXPECT_EQ(r.Number("doubled"), 42);
    EXPECT_EQ(r.Text("stack"), "ovl_Script_test_double<ovl_Object_o_test_counter_Create_0");
    EXPECT_EQ(r.Text("list"), "[ 0,0,\"third\" ]"); // grown as the runner grows arrays
    EXPECT_EQ(r.Text("outside"), "1"); // every frame was taken down again
}

// An entry of the generated table that no file defines runs its placeholder,
// which says so on the error console once, however often it runs.
KIT_EVENT(o_test_unwritten, Create_0)
{
    CallScript(code::ovl_Script_QrnGlitch_set_time, self, other, nullptr, 0);
}

TEST(Kit, AnEntryNobodyWroteIsReportedOnce)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Unwrite("ovl_Script_QrnGlitch_set_time"); // every script of the manifest is written now
    const int32_t object = h.AddObject("o_test_unwritten", {{"Create_0", ovl_Object_o_test_unwritten_Create_0}});
    harness::TestRoom& room = h.AddRoom("r_test_unwritten", 64, 64);
    room.Place(object, 0, 0);
    room.Place(object, 16, 0);
    const harness::RunResult r = h.Run(2);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.errors.size(), 1u) << r.output;
    EXPECT_EQ(r.errors[0], "ovl_Script_QrnGlitch_set_time is not written yet");
}

// The entry points the game's files define with the game's forms, by the
// names the table gives them, read from the sources (the forms written
// inside other macros' definitions are left out); and the rooms' routines
// that gamegen writes from the tables and layouts of game/rooms, read from
// the source it writes.
std::set<std::string> DefinedEntries(const gamegen::Manifest& manifest)
{
    static const std::regex form(R"(GAME_(EVENT|SCRIPT|ROOM_CODE|GLOBAL_SCRIPT)\(\s*(\w+)\s*(?:,\s*(\w+)\s*)?(?:,\s*(\w+)\s*)?\))");
    static const std::map<std::string, std::string> prefix = {
        {"EVENT", "ovl_Object_"}, {"SCRIPT", "ovl_Script_"}, {"ROOM_CODE", "ovl_RoomCC_"}, {"GLOBAL_SCRIPT", "ovl_GlobalScript_"}};
    std::set<std::string> names;
    for (const char* folder : {"scripts", "objects", "rooms"})
        for (const auto& file : std::filesystem::directory_iterator(std::string(RUNNER_SOURCE_DIR) + "/game/" + folder)) {
            if (file.path().extension() != ".cpp")
                continue;
            std::ifstream in(file.path());
            bool inDefine = false;
            for (std::string line; std::getline(in, line);) {
                const bool skip = inDefine || line.rfind("#define", 0) == 0;
                inDefine = skip && !line.empty() && line.back() == '\\';
                std::smatch m;
                if (skip || !std::regex_search(line, m, form))
                    continue;
                std::string name = prefix.at(m[1]) + m[2].str();
                for (int part = 3; part <= 4; ++part)
                    if (m[part].matched)
                        name += "_" + m[part].str();
                names.insert(name);
            }
        }
    static const std::regex generated(R"(^(?:extern "C" )?void (ovl_\w+)\()");
    std::istringstream rooms(gamegen::Manifest_RoomCodeSource(manifest));
    for (std::string line; std::getline(rooms, line);)
        if (std::smatch m; std::regex_search(line, m, generated))
            names.insert(m[1].str());
    return names;
}

// Every entry point a file of the game's code or the generated room code
// defines reaches the runner's code table at start-up. The generated table
// names each one weakly: an entry point whose symbol is not the one the table
// names (a definition that took its file namespace's C++ name, or C++ linkage
// where the table declares C) leaves the reference null, and the event would
// quietly run the placeholder instead.
TEST(Kit, EveryEntryTheGameDefinesReachesTheCodeTable)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const std::set<std::string> defined = DefinedEntries(h.Manifest());
    ASSERT_GT(defined.size(), 1000u);
    ASSERT_EQ(defined.count("ovl_RoomCC_r_Intro_00_0_PreCreate"), 1u); // one the generator writes
    h.AddRoom("r_test_entries", 64, 64);
    h.Probe(1, "listed", [defined] {
        int32_t listed = 0;
        for (int32_t i = 0; i < kit::g_GameTableCount; ++i)
            listed += defined.count(kit::g_GameTable[i].name) != 0 ? 1 : 0;
        return std::to_string(listed);
    });
    h.Probe(1, "placeholders", [defined] {
        std::string placeholders;
        for (int32_t i = 0; i < kit::g_GameTableCount; ++i) {
            const kit::TableEntry& t = kit::g_GameTable[i];
            if (defined.count(t.name) == 0)
                continue;
            const CompiledScriptEntry* e = CompiledScript_Get(i);
            const bool placeholder = e == nullptr || (t.missingScript != nullptr ? e->function.script == t.missingScript
                                                                                 : e->function.event == t.missingEvent);
            if (placeholder)
                placeholders += std::string(t.name) + " ";
        }
        return placeholders;
    });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Number("listed"), double(defined.size())); // each form names a listed entry
    EXPECT_EQ(r.Text("placeholders"), "");
}

// The load binds every built-in handle of the game's code to what a look-up
// of its name gives, and the name check reads those ids: a handle the load
// left without one is named, as a name the runner lacks.
TEST(Kit, TheNameCheckReadsTheIdsTheLoadBound)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_names", 64, 64);
    h.Probe(1, "bound", [] {
        std::string wrong;
        int32_t count = 0;
        for (CompiledName* const* f = g_pCompiledGameInfo->functions; *f != nullptr; ++f, ++count) {
            int id = -1;
            if (!FunctionId_FindByName((*f)->name, &id))
                id = -1;
            if ((*f)->id != id)
                wrong += std::string(" ") + (*f)->name + " " + std::to_string((*f)->id) + "/" + std::to_string(id);
        }
        return wrong.empty() ? std::to_string(count) : "differ:" + wrong;
    });
    h.Probe(1, "check", [] {
        const char* missing = Game_CheckNames();
        return std::string(missing != nullptr ? missing : "none");
    });
    h.Probe(1, "unbound", [] {
        CompiledName* f = g_pCompiledGameInfo->functions[0];
        const int32_t id = f->id;
        f->id = -1;
        const char* missing = Game_CheckNames();
        const std::string expected =
            std::string("The game's code names what this runner lacks:\nbuilt-in functions: ") + f->name + "\n";
        const std::string text = missing == nullptr ? "none" : missing == expected ? "named" : missing;
        f->id = id;
        return text;
    });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GT(r.Number("bound"), 100) << r.Text("bound"); // the game names hundreds of built-ins
    EXPECT_EQ(r.Text("check"), "none");
    EXPECT_EQ(r.Text("unbound"), "named");
}

// A built-in's arguments reach it each as passed, whatever their number
// (the copies a call makes lie on the stack up to eight arguments, past
// that in vectors): array_push takes an array and values that mix numbers
// and strings, max numbers with the largest at the end, then the first; a
// script called directly takes the same values, each in a pair.
Var v_passed{"passed"};

KIT_EVENT(o_test_arguments, Create_0)
{
    std::string passed;
    for (int32_t n : {0, 1, 2, 7, 8, 9, 12}) {
        std::vector<Value> args{Value::NewArray()};
        for (int32_t i = 1; i <= n; ++i)
            args.push_back(i % 2 != 0 ? Value(i * 10) : Value("s" + std::to_string(i)));
        f_array_push.Call(self, other, args.data(), int32_t(args.size()));
        passed += std::to_string(n) + ":";
        for (int32_t i = 0; i < args[0].Length(); ++i)
            passed += args[0].At(i).Text() + ",";
        if (n > 0) {
            std::vector<Value> numbers;
            for (int32_t i = 1; i <= n; ++i)
                numbers.push_back(Value(i));
            passed += " max " + f_max.Call(self, other, numbers.data(), n).Text();
            std::swap(numbers.front(), numbers.back());
            passed += " " + f_max.Call(self, other, numbers.data(), n).Text();
        }
        // A script's arguments by the kit's direct call: choose_rate answers
        // the first pair whose rate reaches 1, so each place is read in turn.
        for (int32_t k = 0; k < n; ++k) {
            std::vector<Value> pairs;
            for (int32_t i = 1; i <= n; ++i)
                pairs.push_back(game::Arr({args[size_t(i)], i == k + 1 ? 1 : 0}));
            passed += (k == 0 ? " script " : ",") + CallScript(code::ovl_Script_choose_rate, self, other, pairs.data(), n).Text();
        }
        passed += ";";
    }
    self[v_passed] = passed;
}

TEST(Kit, ABuiltinsArgumentsReachItWhateverTheirNumber)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t object = h.AddObject("o_test_arguments", {{"Create_0", ovl_Object_o_test_arguments_Create_0}});
    const int32_t id = h.AddRoom("r_test_arguments", 64, 64).Place(object, 8, 8);
    h.Probe(1, "passed", [id] { return harness::InstanceVar(id, "passed"); });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.Text("passed"), "0:;1:10, max 1 1 script 10;2:10,s2, max 2 2 script 10,s2;"
                                "7:10,s2,30,s4,50,s6,70, max 7 7 script 10,s2,30,s4,50,s6,70;"
                                "8:10,s2,30,s4,50,s6,70,s8, max 8 8 script 10,s2,30,s4,50,s6,70,s8;"
                                "9:10,s2,30,s4,50,s6,70,s8,90, max 9 9 script 10,s2,30,s4,50,s6,70,s8,90;"
                                "12:10,s2,30,s4,50,s6,70,s8,90,s10,110,s12, max 12 12 "
                                "script 10,s2,30,s4,50,s6,70,s8,90,s10,110,s12;");
}

} // namespace

} // namespace kit_test
