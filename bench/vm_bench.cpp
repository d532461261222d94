// The byte-code interpreter beside Lua 5.4 and LuaJIT's interpreter (its
// compiler off) on the same three programs, each written as its own users
// write it: recursive fib(32), a numeric loop of 100,000,000 steps adding a
// float product, and a string built to 100,000 characters one character at a
// time. Our programs are byte code in the compiler's shapes, in a writer-made
// game loaded through the game-data load. Lua 5.4 runs in this process; the
// LuaJIT peer is its own process timing the run alone (its start-up and the
// chunk's compile are left out, as the load of ours is).
#include "app/app.h"
#include "bench_ratios.h"
#include "code/code_entry.h"
#include "code/game_image.h"
#include "code/script_table.h"
#include "code/vm.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/startup_services.h"
#include "gamedata/assembler.h"
#include "gamedata/writer.h"
#include "value/error.h"
#include "value/object.h"
#include "value/text.h"

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The programs as the compiler writes them: small integer constants as
// `pushi.e`, larger ones `push.i`, comparisons of an integer with a value,
// locals read with `pushloc.v`, `i++` as an add of one and a store.

// function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
const char* const kFib = R"(
    push.v arg.0
    pushi.e 2
    set.i.v lt
    bf more
    push.v arg.0
    ret.v
more:
    push.v arg.0
    pushi.e 1
    sub.i.v
    call.i $script_fib 1
    push.v arg.0
    pushi.e 2
    sub.i.v
    call.i $script_fib 1
    add.v.v
    ret.v
)";

// var s = 0; for (var i = 1; i <= 100000000; i++) s += i * 0.5; return s;
// A counting loop whose body is one compound assignment of another local:
// the interpreter runs its passes in one handler with both locals in
// registers (OP_FUSED_COUNT_LOOP); a loop of any other shape, a second
// statement in the body say, takes the per-instruction fused forms.
const char* const kLoop = R"(
    pushi.e 0
    pop.v.i local.0
    pushi.e 1
    pop.v.i local.1
top:
    pushloc.v 1
    push.i 100000000
    set.i.v le
    bf end
    pushloc.v 0
    pushloc.v 1
    push.d 0.5
    mul.d.v
    add.v.v
    pop.v.v local.0
    pushloc.v 1
    pushi.e 1
    add.i.v
    pop.v.v local.1
    b top
end:
    pushloc.v 0
    ret.v
)";

// var s = ""; for (var i = 0; i < 100000; i++) s += "a"; return s;
const char* const kString = R"(
    push.s 0
    pop.v.s local.0
    pushi.e 0
    pop.v.i local.1
top:
    pushloc.v 1
    push.i 100000
    set.i.v lt
    bf end
    pushloc.v 0
    push.s 1
    add.s.v
    pop.v.v local.0
    pushloc.v 1
    pushi.e 1
    add.i.v
    pop.v.v local.1
    b top
end:
    pushloc.v 0
    ret.v
)";

std::unique_ptr<uint8_t[]> g_Image;
std::vector<std::unique_ptr<CCode>> g_Entries;

// Loads the game of the three programs (and fib's script) once.
void LoadGame()
{
    if (!g_Entries.empty())
        return;
    gamedata::GameProject p;
    p.header.version = 15;
    p.header.gameName = "VMBench";
    p.header.roomOrder = {0};
    p.code.strings = {"", "a"};
    p.code.entries = std::vector<gamedata::CodeRecord>{
        gamedata::Assemble_Entry("script_fib", kFib, 0, 1),
        gamedata::Assemble_Entry("fib32", "pushi.e 32\nconv.i.v\ncall.i $script_fib 1\nret.v\n"),
        gamedata::Assemble_Entry("loop", kLoop, 2),
        gamedata::Assemble_Entry("string", kString, 2),
    };
    p.code.scripts = std::vector<std::optional<gamedata::ScriptRecord>>{gamedata::ScriptRecord{"script_fib", 0}};
    p.code.variables = gamedata::VariablesRecord{2, 0, 0, {{"pad_a", -1, 0}, {"pad_b", -1, 1}}};
    p.code.functions = gamedata::FunctionsRecord{{"script_fib"}, {}};
    const std::vector<uint8_t> file = gamedata::GameData_Build(p);
    g_Image.reset(new uint8_t[file.size()]);
    std::memcpy(g_Image.get(), file.data(), file.size());

    App_InstallHooks();
    g_CommandLine = CommandLineSettings{};
    g_CommandLine.headless = true;
    Runner_InitModules();
    g_ByteCodeMode = true;
    if (!GameData_Prescan(g_Image.get(), uint32_t(file.size())) ||
        !Game_LoadChunks(g_Image.get(), uint32_t(file.size())) || !Script_Prepare()) {
        std::fprintf(stderr, "the benchmark game did not load\n");
        std::exit(1);
    }
    for (int32_t i = 0; i < 4; ++i)
        g_Entries.push_back(std::make_unique<CCode>(i, 0));
}

double RunEntry(int index)
{
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    VM_Run(g_Entries[size_t(index)].get(), g_pGlobalObject, nullptr, &result, nullptr, 0, nullptr);
    double out = RValue_Kind(&result) == KIND_STRING ? double(std::strlen(RValue_StringText(&result))) : result.real;
    RValue_FreeIfRef(&result);
    return out;
}

void RunOurs(benchmark::State& state, int index, double expected)
{
    LoadGame();
    for (auto _ : state) {
        const double v = RunEntry(index);
        if (v != expected)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(v);
    }
}

void RunLua(benchmark::State& state, const char* source, double expected)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, source) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 1);
        const double v = lua_isstring(L, -1) && !lua_isnumber(L, -1) ? double(lua_rawlen(L, -1)) : lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (v != expected)
            state.SkipWithError("wrong result");
    }
    lua_close(L);
}

// The peers' programs, as Lua's users write them: a numeric `for`, locals,
// `..` for the append. Each returns its result (a string's length is taken).
// They leave out none of the work; Lua's numeric `for` keeps its counter
// where the body cannot reach it, so it skips the type checks of a counter
// that ours, a local like any other, makes each pass.
const char* const kFibLua =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(32)";
const char* const kLoopLua = "local s = 0 for i = 1, 100000000 do s = s + i * 0.5 end return s";
const char* const kStringLua = "local s = '' for i = 1, 100000 do s = s .. 'a' end return s";
constexpr double kFibResult = 2178309, kLoopResult = 2500000025000000.0, kStringResult = 100000;

// LuaJIT's interpreter with its compiler off (`luajit -joff`), a program of
// its own: it times one run of the chunk by its process clock, start-up left
// out, and prints the result and the seconds. Skipped without luajit.
// That clock is the CPU time the process took, so the ratios compare CPU
// times throughout (ours and Lua 5.4's as the table's CPU column gives them).
void RunLuaJitInterpreter(benchmark::State& state, const char* source, double expected)
{
    const std::string script = std::filesystem::temp_directory_path().string() + "/vm_bench_" +
                               std::to_string(getpid()) + "_" + std::to_string(state.thread_index()) + ".lua";
    {
        std::ofstream out(script);
        out << "local chunk = assert(loadstring([==[" << source << "]==]))\n"
            << "local t = os.clock()\nlocal v = chunk()\nlocal dt = os.clock() - t\n"
            << "if type(v) == 'string' then v = #v end\n"
            << "io.write(string.format('%.17g %.9f\\n', v, dt))\n";
    }
    const std::string command = "luajit -joff " + script + " 2>/dev/null";
    for (auto _ : state) {
        std::FILE* pipe = popen(command.c_str(), "r");
        double v = 0, seconds = 0;
        const bool read = pipe != nullptr && std::fscanf(pipe, "%lf %lf", &v, &seconds) == 2;
        const int status = pipe != nullptr ? pclose(pipe) : -1;
        if (!read || status != 0) {
            state.SkipWithError("luajit did not run the program (Debian package luajit)");
            break;
        }
        if (v != expected) {
            state.SkipWithError("wrong result");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::remove(script.c_str());
}

void BM_FibOurs(benchmark::State& state) { RunOurs(state, 1, kFibResult); }
void BM_FibLua(benchmark::State& state) { RunLua(state, kFibLua, kFibResult); }
void BM_FibLuaJitInterpreter(benchmark::State& state) { RunLuaJitInterpreter(state, kFibLua, kFibResult); }
void BM_LoopOurs(benchmark::State& state) { RunOurs(state, 2, kLoopResult); }
void BM_LoopLua(benchmark::State& state) { RunLua(state, kLoopLua, kLoopResult); }
void BM_LoopLuaJitInterpreter(benchmark::State& state) { RunLuaJitInterpreter(state, kLoopLua, kLoopResult); }
void BM_StringOurs(benchmark::State& state) { RunOurs(state, 3, kStringResult); }
void BM_StringLua(benchmark::State& state) { RunLua(state, kStringLua, kStringResult); }
void BM_StringLuaJitInterpreter(benchmark::State& state) { RunLuaJitInterpreter(state, kStringLua, kStringResult); }

BENCHMARK(BM_FibOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibLuaJitInterpreter)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoopOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopLuaJitInterpreter)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StringOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringLuaJitInterpreter)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    static const BenchRatioPair kPairs[] = {
        {"fib(32) / Lua 5.4", "BM_FibOurs", "BM_FibLua", true},
        {"fib(32) / LuaJIT -joff", "BM_FibOurs", "BM_FibLuaJitInterpreter/manual_time", true},
        {"float loop / Lua 5.4", "BM_LoopOurs", "BM_LoopLua", true},
        {"float loop / LuaJIT -joff", "BM_LoopOurs", "BM_LoopLuaJitInterpreter/manual_time", true},
        {"appends / Lua 5.4", "BM_StringOurs", "BM_StringLua", true},
        {"appends / LuaJIT -joff", "BM_StringOurs", "BM_StringLuaJitInterpreter/manual_time", true},
    };
    return Bench_RunWithRatios(argc, argv, "The byte-code interpreter against Lua 5.4 and LuaJIT's interpreter:", kPairs);
}
