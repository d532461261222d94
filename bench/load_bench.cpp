// Loading a generated game-data file of about 50 MB (strings and code with
// variable and function references, scripts and code lists) as the start-up
// does: the file read, the prescan and the chunk walk. The peer is a plain
// read of the same file into memory; the ratio of the two is reported.
//
// The game's own data file the same way, beside a plain read of it.
//
// Then whole runs of a game of many rooms with layers and tile maps, one
// after another in one process as a relaunch ("-exit") makes them: the run's
// start (modules, the load, the first room) and its end (every module shut
// down). The second run against the first, and the last against the second,
// are reported: a later load costs what the first did.
#include "app/app.h"
#include "code/builtin_functions.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/process.h"
#include "gamedata/writer.h"
#include "kit/table.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/variables.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kStrings = 200000;   // about 12 MB of texts
constexpr int kEntries = 20000;    // about 40 MB of byte code
constexpr int kWords = 500;
constexpr int kVariables = 1000;
constexpr int kFunctions = 500;
constexpr int kScripts = 5000;

void NoRoutine(RValue&, CInstance*, CInstance*, int, RValue*) {}

const std::string& GameFile()
{
    static const std::string path = [] {
        gamedata::GameProject p;
        p.header.gameName = "Bench";
        p.header.roomOrder = {0};
        auto& c = p.code;
        for (int i = 0; i < kStrings; ++i)
            c.strings.push_back("text number " + std::to_string(i) + " of the generated game's string table");
        c.entries.emplace();
        for (int e = 0; e < kEntries; ++e) {
            gamedata::CodeRecord r{"ovl_Script_entry" + std::to_string(e), std::vector<uint32_t>(kWords, 0), 0, 0, {}};
            // Ten variable and ten function references per entry.
            for (int k = 0; k < 10; ++k) {
                r.words[size_t(4 * k)] = 0x45050000;
                r.references.push_back({uint32_t(4 * k), "var" + std::to_string((e * 10 + k) % kVariables)});
                r.words[size_t(4 * k + 2)] = 0x59020000;
                r.references.push_back({uint32_t(4 * k + 3), "fn" + std::to_string((e * 10 + k) % kFunctions), true});
            }
            c.entries->push_back(std::move(r));
        }
        c.variables.emplace();
        c.variables->nameCount = 10;
        for (int v = 0; v < kVariables; ++v)
            c.variables->variables.push_back({"var" + std::to_string(v), -1, v});
        c.functions.emplace();
        for (int f = 0; f < kFunctions; ++f)
            c.functions->names.push_back("fn" + std::to_string(f));
        c.scripts.emplace();
        for (int s = 0; s < kScripts; ++s)
            c.scripts->push_back(gamedata::ScriptRecord{"script" + std::to_string(s), uint32_t(s)});
        c.globalInit = std::vector<uint32_t>{0, 1, 2};
        const std::vector<uint8_t> bytes = gamedata::GameData_Build(p);
        const std::string file = (std::filesystem::temp_directory_path() / "runner_load_bench.win").string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }();
    return path;
}

// The peer: the whole file into one block, as a program that only reads it
// would. It leaves out every record's reading, the modules' start and the
// built-ins' registration.
size_t PlainRead(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    auto* block = static_cast<uint8_t*>(Memory_Alloc(size_t(size), MEM_HERE, false));
    const size_t read = std::fread(block, 1, size_t(size), f);
    std::fclose(f);
    benchmark::DoNotOptimize(block[read / 2]);
    Memory_Free(block);
    return read;
}

void ResetLoad()
{
    Script_Free();
    CodeLocals_Free();
    GC_Shutdown();
    GC_DestroyAll();
    Variable_FreeNameTables();
    Runner_FreeGameData();
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string& path = GameFile();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = PlainRead(path);
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}

// Times loads of the file as a run makes them: start() (what comes before
// the file), the file read, the prescan and the chunk walk; then, untimed, a
// plain read of the same file and end() (what a run's end leaves). Reports
// the load against the plain read in CPU time, and where its time goes.
template <class Start, class End>
void TimeLoads(benchmark::State& state, const std::string& path, Start start, End end)
{
    g_CommandLine.gameFile = path;
    double loadSeconds = 0, readSeconds = 0, startSeconds = 0, fileSeconds = 0, prescanSeconds = 0;
    // The process's CPU time (the collector's thread with it), not wall
    // time: on a shared machine the wall clock counts other programs' turns.
    struct Clock {
        using time_point = double;
        static double now()
        {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        }
    };
    const auto since = [](double t) { return Clock::now() - t; };
    for (auto _ : state) {
        const auto begin = Clock::now();
        start();
        startSeconds += since(begin);
        const auto file = Clock::now();
        RunnerLoadGame();
        fileSeconds += since(file);
        const GameImageBlock image = GameImage();
        const auto prescan = Clock::now();
        GameData_Prescan(image.data, image.size);
        prescanSeconds += since(prescan);
        benchmark::DoNotOptimize(Game_LoadChunks(image.data, image.size));
        loadSeconds += since(begin);
        state.PauseTiming();
        const auto readStart = Clock::now();
        PlainRead(path);
        readSeconds += since(readStart);
        end();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(std::filesystem::file_size(path)) * state.iterations());
    state.counters["ratio_to_plain_read"] = loadSeconds / readSeconds;
    state.counters["start_share"] = startSeconds / loadSeconds;
    state.counters["load_us"] = loadSeconds * 1e6 / double(state.iterations());
    state.counters["read_us"] = readSeconds * 1e6 / double(state.iterations());
    state.counters["file_share"] = fileSeconds / loadSeconds;
    state.counters["prescan_share"] = prescanSeconds / loadSeconds;
}

void BM_LoadGameData(benchmark::State& state)
{
    // This file's code is not the linked game's: the load binds none.
    CompiledGame_Link(nullptr);
    g_ConsoleSettings.quiet = true;
    BuiltinFunction_FreeTable();
    for (int f = 0; f < kFunctions; ++f)
        BuiltinFunction_Register(("fn" + std::to_string(f)).c_str(), NoRoutine, 0);
    TimeLoads(state, GameFile(), [] {}, ResetLoad);
}

// The game's own data file, loaded as the start-up loads it: the modules'
// start (built-in variables, the camera functions) and the prescan's
// registration of every built-in group come with it, as in each run.
void BM_LoadTheGame(benchmark::State& state)
{
    App_InstallHooks();
    App_LinkGame(Game_LinkedInfo());
    g_ConsoleSettings.quiet = true;
    g_CommandLine = CommandLineSettings{};
    g_CommandLine.headless = true;
    // A run's end leaves the modules so: the next load registers every group again.
    TimeLoads(state, GAME_DATA_FILE, Runner_InitModules, Runner_ShutdownModules);
}

constexpr int kRooms = 200;
constexpr int kRunStrings = 50000;
constexpr int kRuns = 6;

// A game of kRooms rooms, each with an instance layer and a 64 x 64 tile map,
// and a table of texts; written once into the temporary folder.
const std::string& RoomsFile()
{
    static const std::string path = [] {
        gamedata::GameProject p;
        p.header.gameName = "Rooms";
        gamedata::BackgroundRecord tiles;
        tiles.name = "bg_tiles";
        p.backgrounds = {tiles};
        for (int i = 0; i < kRunStrings; ++i)
            p.code.strings.push_back("text number " + std::to_string(i) + " of the generated game's string table");
        // Every room: an instance layer and a tile map of alternating tiles.
        std::vector<gamedata::RoomLayerRecord> layers(2);
        layers[0] = {.name = "Instances", .id = 1};
        layers[1] = {.name = "Tiles", .id = 2, .type = gamedata::RoomLayerRecord::Tilemap, .tileset = 0,
                     .tilemapWidth = 64, .tilemapHeight = 64, .cells = std::vector<uint32_t>(64 * 64)};
        for (size_t c = 0; c < layers[1].cells.size(); ++c)
            layers[1].cells[c] = uint32_t(c % 2);
        for (int r = 0; r < kRooms; ++r) {
            p.rooms.push_back({.name = "r_room" + std::to_string(r), .layers = layers});
            p.header.roomOrder.push_back(r);
        }
        const std::vector<uint8_t> bytes = gamedata::GameData_Build(p);
        const std::string file = (std::filesystem::temp_directory_path() / "runner_relaunch_bench.win").string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }();
    return path;
}

// Each run's time in ms, in order.
std::vector<double> g_RunTimes;

// Registered first, so that its first run is the process's first load.
void BM_RelaunchRun(benchmark::State& state)
{
    const std::string& path = RoomsFile();
    CompiledGame_Link(nullptr); // the rooms file carries no code of the game's
    using Clock = std::chrono::steady_clock;
    // "-headless" turns the collector's automatic passes off for the process:
    // the later loads in this program would run without them, so each run
    // leaves the settings as it found them.
    const GCSettings collector = g_GCSettings;
    const CommandLineSettings commandLine = g_CommandLine;
    const bool headless = g_Headless;
    for (auto _ : state) {
        const auto start = Clock::now();
        g_Process.commandLine = "-game \"" + path + "\" -headless -noaudio";
        if (!App_BeginRun() || !g_Process.gameRunning) {
            state.SkipWithError("the game did not start");
            return;
        }
        App_EndRun();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        g_GCSettings = collector;
        g_CommandLine = commandLine;
        g_Headless = headless;
        g_RunTimes.push_back(seconds * 1e3);
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BM_RelaunchRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTheGame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::ConsoleReporter reporter;
    if (!Bench_Run(argc, argv, reporter))
        return 1;
    const std::vector<double>& t = g_RunTimes;
    if (t.size() >= 2) {
        std::printf("\nWhole runs of one game in one process, as a relaunch makes them (ms):");
        for (double ms : t)
            std::printf(" %.1f", ms);
        std::printf("\n");
        std::printf("  second run / first        %7.2fx  (%.2f ms vs %.2f ms)\n", t[1] / t[0], t[1], t[0]);
        std::printf("  last run / second         %7.2fx  (%.2f ms vs %.2f ms)\n", t.back() / t[1], t.back(), t[1]);
    }
    return 0;
}
