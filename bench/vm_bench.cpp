// The byte-code interpreter beside Lua 5.4 on the same three programs:
// recursive fib(27), a loop of 10,000,000 numeric steps, and a string built
// to 100,000 characters one character at a time. Our programs are assembled
// byte code in a writer-made game loaded through the game-data load.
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

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kFib = R"(
    push.v arg.0
    push.d 2
    set.d.v lt
    bf more
    push.v arg.0
    ret.v
more:
    push.v arg.0
    push.d 1
    sub.d.v
    call.i $script_fib 1
    push.v arg.0
    push.d 2
    sub.d.v
    call.i $script_fib 1
    add.v.v
    ret.v
)";

// sum = 0; for (i = 0; i < 10000000; i += 1) sum += i
const char* const kLoop = R"(
    push.d 0
    conv.d.v
    pop.v.v local.0
    push.d 0
    conv.d.v
    pop.v.v local.1
top:
    push.v local.0
    push.d 10000000
    set.d.v lt
    bf end
    push.v local.1
    push.v local.0
    add.v.v
    pop.v.v local.1
    push.v local.0
    push.d 1
    add.d.v
    pop.v.v local.0
    b top
end:
    push.v local.1
    ret.v
)";

// s = ""; repeat 100000: s += "a"
const char* const kString = R"(
    push.s 0
    conv.s.v
    pop.v.v local.0
    push.d 0
    conv.d.v
    pop.v.v local.1
top:
    push.v local.1
    push.d 100000
    set.d.v lt
    bf end
    push.v local.0
    push.s 1
    add.s.v
    pop.v.v local.0
    push.v local.1
    push.d 1
    add.d.v
    pop.v.v local.1
    b top
end:
    push.v local.0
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
        gamedata::Assemble_Entry("fib27", "push.d 27\nconv.d.v\ncall.i $script_fib 1\nret.v\n"),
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

void BM_FibOurs(benchmark::State& state) { RunOurs(state, 1, 196418); }
void BM_FibLua(benchmark::State& state)
{
    RunLua(state, "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)",
           196418);
}
void BM_LoopOurs(benchmark::State& state) { RunOurs(state, 2, 49999995000000.0); }
void BM_LoopLua(benchmark::State& state)
{
    RunLua(state, "local s, i = 0, 0 while i < 10000000 do s = s + i i = i + 1 end return s", 49999995000000.0);
}
void BM_StringOurs(benchmark::State& state) { RunOurs(state, 3, 100000); }
void BM_StringLua(benchmark::State& state)
{
    RunLua(state, "local s, i = '', 0 while i < 100000 do s = s .. 'a' i = i + 1 end return s", 100000);
}

BENCHMARK(BM_FibOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringLua)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    static const BenchRatioPair kPairs[] = {
        {"fib(27), recursive", "BM_FibOurs", "BM_FibLua"},
        {"10,000,000-step loop", "BM_LoopOurs", "BM_LoopLua"},
        {"100,000-character string", "BM_StringOurs", "BM_StringLua"},
    };
    return Bench_RunWithRatios(argc, argv, "The byte-code interpreter against Lua 5.4 (times as multiples of Lua's):",
                               kPairs);
}
