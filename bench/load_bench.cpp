// Loading a generated game-data file of about 50 MB (strings and code with
// variable and function references, scripts and code lists) as the start-up
// does: the file read, the prescan and the chunk walk. The peer is a plain
// read of the same file into memory; the ratio of the two is reported.
//
// The game's own data file as a run loads it: once, the first load of a
// fresh process, beside a fresh process's one plain read of it (the goal);
// and the same load repeated in one process (later loads, which show the
// work of each load without the process's first touches of its memory).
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// The process's CPU time (the collector's thread with it), not wall time:
// on a shared machine the wall clock counts other programs' turns.
double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Where one load's CPU time went, in seconds.
struct LoadTimes {
    double start = 0;   // start(): what comes before the file
    double file = 0;    // the file's read
    double prescan = 0;
    double total = 0;   // the three and the chunk walk
};

// One load of the file named on the command line as a run makes it.
template <class Start>
LoadTimes TimedLoad(Start start)
{
    LoadTimes t;
    const double begin = CpuNow();
    start();
    t.start = CpuNow() - begin;
    const double file = CpuNow();
    RunnerLoadGame();
    t.file = CpuNow() - file;
    const GameImageBlock image = GameImage();
    const double prescan = CpuNow();
    GameData_Prescan(image.data, image.size);
    t.prescan = CpuNow() - prescan;
    benchmark::DoNotOptimize(Game_LoadChunks(image.data, image.size));
    t.total = CpuNow() - begin;
    return t;
}

// A load's and a read's time (seconds), and the shares of the loads' summed parts.
void ReportLoads(benchmark::State& state, const std::string& path, double load, double read, const LoadTimes& sum)
{
    state.SetBytesProcessed(int64_t(std::filesystem::file_size(path)) * state.iterations());
    state.counters["ratio_to_plain_read"] = load / read;
    state.counters["start_share"] = sum.start / sum.total;
    state.counters["load_us"] = load * 1e6;
    state.counters["read_us"] = read * 1e6;
    state.counters["file_share"] = sum.file / sum.total;
    state.counters["prescan_share"] = sum.prescan / sum.total;
}

void AddLoad(LoadTimes* sum, const LoadTimes& t)
{
    sum->start += t.start;
    sum->file += t.file;
    sum->prescan += t.prescan;
    sum->total += t.total;
}

// Times loads of the file one after another in this process: start(), the
// load; then, untimed, a plain read of the same file and end() (what a
// run's end leaves). Reports the loads against the plain reads in CPU
// time, and where their time goes.
template <class Start, class End>
void TimeLoads(benchmark::State& state, const std::string& path, Start start, End end)
{
    g_CommandLine.gameFile = path;
    LoadTimes sum;
    double readSeconds = 0;
    for (auto _ : state) {
        AddLoad(&sum, TimedLoad(start));
        state.PauseTiming();
        const double readStart = CpuNow();
        PlainRead(path);
        readSeconds += CpuNow() - readStart;
        end();
        state.ResumeTiming();
    }
    const double count = double(state.iterations());
    ReportLoads(state, path, sum.total / count, readSeconds / count, sum);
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
void PrepareTheGame()
{
    App_InstallHooks();
    App_LinkGame(Game_LinkedInfo());
    g_ConsoleSettings.quiet = true;
    g_CommandLine = CommandLineSettings{};
    g_CommandLine.headless = true;
    g_CommandLine.gameFile = GAME_DATA_FILE;
}

// Later loads of the game's data file in one process, each after the last
// run's end. A run never makes one (the runner loads its file once a
// process; a restart is a room change), but they show each load's own work.
void BM_LaterLoadsOfTheGame(benchmark::State& state)
{
    PrepareTheGame();
    // A run's end leaves the modules so: the next load registers every group again.
    TimeLoads(state, GAME_DATA_FILE, Runner_InitModules, Runner_ShutdownModules);
}

// --- first loads, each in a fresh process ---------------------------------
// The runner loads its data file once a process, so the goal is a process's
// first load: each sample is a child process, this program started again
// with kChildArgument, that does one thing and writes its CPU time for it to
// kResultFd. A load child starts the modules and loads the game's data file
// as BM_LaterLoadsOfTheGame's load does; a read child reads the same file
// once, as a process's first read. Both sides leave out the process's start
// (exec, dynamic linking, static constructors) and the memory manager's
// set-up before any work (Memory_Preinit, as the runner's start-up makes it
// before its load): they are the same for both and belong to neither.
constexpr const char* kChildArgument = "--first-load-child";
constexpr int kResultFd = 97;
constexpr int kFirstLoads = 21; // pairs of children: a load, then a read

// The child's side: its one thing, its times on kResultFd; the exit code.
int RunChild(const std::string& kind)
{
    Memory_Preinit();
    LoadTimes t;
    if (kind == "load") {
        PrepareTheGame();
        t = TimedLoad(Runner_InitModules);
    } else if (kind == "read") {
        const std::string path = GAME_DATA_FILE; // the caller's, before the clock
        const double begin = CpuNow();
        PlainRead(path);
        t.total = CpuNow() - begin;
    } else {
        return 2;
    }
    char text[128];
    const int length = std::snprintf(text, sizeof text, "%.9f %.9f %.9f %.9f\n", t.total, t.start, t.file, t.prescan);
    return write(kResultFd, text, size_t(length)) == length ? 0 : 1;
}

// Starts a child of the given kind and reads its times; false when it failed.
bool SpawnChild(const char* kind, LoadTimes* times)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kResultFd); // the copy is left open in the child
    std::string program = "bench_load_bench", child = kChildArgument, kindText = kind;
    char* argv[] = {program.data(), child.data(), kindText.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0)
            text.append(buffer, size_t(n));
    close(fds[0]);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(text.c_str(), "%lf %lf %lf %lf", &times->total, &times->start, &times->file, &times->prescan) == 4;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The goal: a process's first load against a process's first plain read,
// the medians of kFirstLoads children of each kind started in turns. The
// shares are of the loads' summed times.
void BM_LoadTheGame(benchmark::State& state)
{
    std::vector<double> loads, reads;
    LoadTimes sum;
    for (auto _ : state) {
        LoadTimes load, read;
        if (!SpawnChild("load", &load) || !SpawnChild("read", &read)) {
            state.SkipWithError("a child process failed");
            return;
        }
        loads.push_back(load.total);
        reads.push_back(read.total);
        AddLoad(&sum, load);
        state.SetIterationTime(load.total);
    }
    ReportLoads(state, GAME_DATA_FILE, Median(loads), Median(reads), sum);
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
BENCHMARK(BM_LaterLoadsOfTheGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTheGame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFirstLoads);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildArgument) == 0)
        return RunChild(argv[2]);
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
