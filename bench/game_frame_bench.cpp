// The game's own frame: the game's data file as the manifest makes it, with
// one room more of the game's real objects (the player, 30 enemies, the HUD,
// the post-processing overlay and the room's particle system, each as the
// game's code has it so far) in a play room's layout (kPlayRoom's layers,
// tiles, views and its init object, which makes the room one the player
// plays in: the field-of-view pass runs, as in every play room; its other
// instances, triggers and floors among them, are left out), started headless by the runner's own start-up
// with the game's linked code, and the main loop ticked once a frame (the
// step and the draw on the headless device). Printed: CPU time a frame of
// the main thread, the CPU time a frame of every thread (the software
// rasteriser's threads do the pixel work: that figure is what one core
// carries), wall time, the process's resident memory, the back buffer's
// size and where a frame's CPU goes (the step, the room's draw, the
// present). The game's start-up room runs first, as a run starts: it sizes
// the window to the game's default scale (the base picture times the screen
// size setting), which is what the frame's draws at window size cover. The
// data file is built by a child process beforehand, so the memory is the
// game's alone.
//
// The peer is a second room of the same game holding the same number of
// plain instances of one sprite with no events, which the runner draws in
// one batch: what the frame costs before the game's objects do anything.
// The game's persistent instances (its controllers made by the start-up
// room, and the player and the HUD the game room places) would go on into
// the peer room and do the game's work there, the more of it once the game
// room has set a play room up (the light pass and its multiply, the
// post-processing overlay its Room Start makes, the HUD, the player and his
// trail): while the peer runs they are deactivated, and active again before
// the frames leave it, so the peer measures the same in any order the rooms
// run in. It leaves out every step and draw event of the game's, and what
// they draw (the light map, the bloom and colour passes, the GUI layer);
// what stays is the runner's own frame: the room's clear and its one batch
// of sprites into the application surface at the game's size, its draw to
// the window, and the present.
// Objects the game does not have yet are named when the program starts; the
// frame grows as the game's issues write their events.
//
// RUNNER_GL_TRACE=1 prints one frame's GL calls of each room in order
// (BENCH_GL_LOG_FRAMES=N frames) and the calls a frame makes, counted and
// timed, on stderr.
//
// BENCH_SMAPS=PATH writes each room's memory map at its frame to PATH.ROOM;
// BENCH_FRAME_PIXELS=PATH each room's first settled frame (RGBA) to PATH.ROOM.
//
// BENCH_ITERATIONS=N runs each room N timed frames, not for a time: the
// same work in every run, for counting instructions (callgrind).
//
// The runner's console is quiet; BENCH_LOUD=1 shows it (a script error in
// the game's start ends the program with code 1, its report printed there).
#include "app/app.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "core/objects.h"
#include "app/main_loop.h"
#include "core/main_loop.h"
#include "core/process.h"
#include "gamedata/writer.h"
#include "gamegen/manifest.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/window_geometry.h"
#include "kit/kit.h"
#include "kit/table.h"
#include "platform/gl_api.h"
#include "room/room.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/gc.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRoomWidth = 1280, kRoomHeight = 720, kEnemies = 30;
// The play room whose layout the game's frame takes (at least kRoomWidth by
// kRoomHeight) and the object that starts a play room.
constexpr const char* kPlayRoom = "r_Zeruzadu_A_00";
constexpr const char* kRoomInit = "o_rm_init";

// The game's objects the frame holds: a name and how many.
struct Cast {
    const char* object;
    int count;
};
constexpr Cast kCast[] = {{"o_Player_Zode", 1},  {"o_enm_Bat", kEnemies},          {"o_GUI_HUD", 1},
                          {"o_PostProcess_Overlay", 1}, {"o_rm_particle_system", 1}};

int32_t g_GameRoom = -1, g_PlainRoom = -1;
int g_Instances = 0;
constexpr const char* kPlainObject = "o_bench_plain_sprite";
constexpr int64_t kClockStart = 1000000;   // µs: the stepped clock's start
constexpr int64_t kUnixStart = 1767225600; // its calendar's: 2026-01-01 00:00 UTC

int32_t ObjectNamed(const gamedata::GameProject& p, const std::string& name)
{
    for (size_t i = 0; i < p.objects.size(); ++i)
        if (p.objects[i].name == name)
            return int32_t(i);
    return -1;
}

gamedata::RoomRecord Room(const char* name)
{
    gamedata::RoomRecord r;
    r.name = name;
    r.width = kRoomWidth;
    r.height = kRoomHeight;
    r.speed = 60;
    r.layers.push_back({});
    r.layers.back().name = "Instances";
    r.layers.back().id = 1;
    return r;
}

// The room's layer named "Instances" (the first layer when none is).
gamedata::RoomLayerRecord& InstanceLayer(gamedata::RoomRecord* room)
{
    for (gamedata::RoomLayerRecord& l : room->layers)
        if (l.name == "Instances")
            return l;
    return room->layers[0];
}

// Places an instance of object on the room's instance layer.
void Place(gamedata::GameProject* p, gamedata::RoomRecord* room, int32_t object, int32_t x, int32_t y)
{
    gamedata::RoomInstanceEntry e;
    e.objectIndex = object;
    e.id = int32_t(++p->header.lastInstanceId);
    e.x = x;
    e.y = y;
    room->instances.push_back(e);
    InstanceLayer(room).instances.push_back(e.id);
}

// The play room's layout as the game's frame takes it: its layers (their
// tiles and backgrounds), views and settings, and of its instances only its
// init object, on its own layer with its own creation code. False when the
// room or its init object is not in the game.
bool PlayRoomLayout(const gamedata::GameProject& p, const char* name, gamedata::RoomRecord* out)
{
    const int32_t init = ObjectNamed(p, kRoomInit);
    for (const gamedata::RoomRecord& r : p.rooms) {
        if (r.name != kPlayRoom || r.width < kRoomWidth || r.height < kRoomHeight || init < 0)
            continue;
        *out = r;
        out->name = name;
        out->instances.clear();
        for (gamedata::RoomLayerRecord& l : out->layers) {
            std::vector<int32_t> kept;
            for (int32_t id : l.instances)
                for (const gamedata::RoomInstanceEntry& e : r.instances)
                    if (e.id == id && e.objectIndex == init) {
                        kept.push_back(id);
                        out->instances.push_back(e);
                    }
            l.instances = kept;
        }
        return !out->instances.empty();
    }
    return false;
}

// The game's project with the two rooms after its own: the game starts in
// its first room as a run does (its start makes the controllers the
// player and the HUD look for), and the frames jump to the bench's rooms.
bool BuildProject(gamedata::GameProject* p)
{
    gamegen::Manifest manifest;
    std::string error;
    if (!gamegen::Manifest_Read(GAME_ASSETS_DIR, &manifest, &error) ||
        !gamegen::Manifest_BuildProject(manifest, gamegen::kDefaultFontFile, p, &error)) {
        std::fprintf(stderr, "the game's manifest did not build: %s\n", error.c_str());
        return false;
    }
    gamedata::RoomRecord game;
    if (!PlayRoomLayout(*p, "r_bench_game_frame", &game)) {
        std::fprintf(stderr, "the game has no play room %s with %s to lay the frame out in\n", kPlayRoom, kRoomInit);
        return false;
    }
    int32_t sprite = -1;
    std::string missing;
    for (const Cast& c : kCast) {
        const int32_t object = ObjectNamed(*p, c.object);
        if (object < 0) {
            missing += std::string(" ") + c.object;
            continue;
        }
        if (sprite < 0)
            sprite = p->objects[size_t(object)].sprite;
        for (int k = 0; k < c.count; ++k)
            Place(p, &game, object, 100 + (k * 37) % (kRoomWidth - 200), 200 + (k * 53) % (kRoomHeight - 300));
    }
    if (!missing.empty())
        std::printf("Not in the game yet:%s\n", missing.c_str());
    g_Instances = int(game.instances.size());
    // The peer: as many plain instances of one sprite, without events.
    gamedata::ObjectRecord plain;
    plain.name = kPlainObject;
    plain.sprite = sprite >= 0 ? sprite : 0;
    p->objects.push_back(plain);
    gamedata::RoomRecord peer = Room("r_bench_plain_sprites");
    for (int k = 0; k < g_Instances; ++k)
        Place(p, &peer, int32_t(p->objects.size() - 1), 100 + (k * 37) % (kRoomWidth - 200),
              200 + (k * 53) % (kRoomHeight - 300));
    g_GameRoom = int32_t(p->rooms.size());
    p->rooms.push_back(game);
    g_PlainRoom = int32_t(p->rooms.size());
    p->rooms.push_back(peer);
    p->header.roomOrder.push_back(uint32_t(g_GameRoom));
    p->header.roomOrder.push_back(uint32_t(g_PlainRoom));
    return true;
}

// The rooms the child built, handed back through a pipe.
struct Built {
    int32_t gameRoom, plainRoom;
    int instances;
};

// Builds the data file in a child process, as the game's build does before a
// run: the manifest, the records and the file's bytes stay out of the
// measured process (building them here left 6-7 MB more resident after they
// were freed), which reads the file from disk as the game does.
bool WriteDataFile(const std::string& path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(fds[0]);
        gamedata::GameProject p;
        bool ok = BuildProject(&p);
        if (ok) {
            const std::vector<uint8_t> bytes = gamedata::GameData_Build(p);
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            ok = bool(out.flush());
        }
        const Built built{g_GameRoom, g_PlainRoom, g_Instances};
        ok = ok && write(fds[1], &built, sizeof built) == ssize_t(sizeof built);
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    Built built{};
    const bool read_all = read(fds[0], &built, sizeof built) == ssize_t(sizeof built);
    close(fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read_all)
        return false;
    g_GameRoom = built.gameRoom;
    g_PlainRoom = built.plainRoom;
    g_Instances = built.instances;
    return true;
}

// Writes the game's folder (the data file and what lies beside it) and
// starts it headless; false when it does not start.
//
// The runner's clock is stepped a frame at a 60th of a second before each
// tick, from a fixed start (see Tick): what the game reads of it (its random
// seed from get_timer, current_time behind its shaders' time uniforms) is the
// same in every run, and so is every frame's picture, however loaded the
// machine is.
bool StartGame()
{
    static std::string dir;
    dir = (fs::temp_directory_path() / ("game_frame_bench_" + std::to_string(getpid()))).string();
    fs::create_directories(dir + "/save");
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    });
    // Everything the game's folder holds beside its generated code, its
    // subfolders too (the console's commands and skins lie in one).
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(RUNNER_GAME_DIR))
        if (e.is_regular_file() && e.path().extension() != ".h" && e.path().extension() != ".cpp") {
            const fs::path to = fs::path(dir) / fs::relative(e.path(), RUNNER_GAME_DIR);
            fs::create_directories(to.parent_path());
            fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
        }
    if (!WriteDataFile(dir + "/data.win")) {
        std::fprintf(stderr, "the game's data file was not built\n");
        return false;
    }
    if (chdir(dir.c_str()) != 0)
        return false;
    setenv("XDG_DATA_HOME", (dir + "/save").c_str(), 1);
    App_LinkGame(Game_LinkedInfo());
    Timing_Init();
    Timing_UseSteppedClock(true);
    Timing_Step(kClockStart - Timing_Time());
    Timing_SetSteppedUnixStart(kUnixStart);
    g_Process.commandLine = "runner -game data.win -headless -noaudio";
    if (!App_BeginRun() || !g_Process.gameRunning)
        return false;
    g_RunState.framePacing = false;
    // "-headless" switches automatic collection off; a run in a window
    // collects every frame, and so does the frame measured here (without it
    // the structs the game drops each frame would pile up, a few a frame).
    g_GCSettings.automatic = true;
    return true;
}

// One frame of the game: the clock a frame on, then the main loop's tick.
int32_t Tick()
{
    Timing_Step(1000000 / 60);
    return MainLoop_Tick();
}

double ResidentMegabytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The resident memory split by where it lies (MB): pages of mapped files
// (the libraries' code and data, the software driver's compiler the largest)
// and the process's own (its heaps, the driver's textures and shader forms).
struct ResidentSplit {
    double files = 0, own = 0;
};
ResidentSplit ResidentByKind()
{
    ResidentSplit split;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "RssFile: %ld kB", &kb) == 1) split.files = double(kb) / 1024;
            if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) split.own = double(kb) / 1024;
        }
        std::fclose(f);
    }
    return split;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Where a frame's CPU goes (every thread's), from hooks the main loop calls
// in its order: the audio tick opens the frame, the room's draw is timed
// around its hook, the virtual keys are drawn just before the frame ends
// and is presented. The step is what lies before the end less the draw; the
// present (the back buffer's raster and its copy into the swap chain) what
// lies after.
struct FrameSplit {
    double frameStart = 0, drawMs = 0, endStart = 0;
    double step = 0, draw = 0, present = 0;
    int frames = 0;
    void (*audioTick)() = nullptr;
    void (*drawRoom)() = nullptr;
    void (*drawVirtualKeys)() = nullptr;
} g_Split;

double ProcessCpuMs();

void InstallSplit()
{
    RunnerFrameHooks& h = g_FrameHooks;
    g_Split.audioTick = h.audioTick;
    g_Split.drawRoom = h.drawRoom;
    g_Split.drawVirtualKeys = h.drawVirtualKeys;
    h.audioTick = [] {
        g_Split.frameStart = ProcessCpuMs();
        g_Split.drawMs = 0;
        g_Split.endStart = 0;
        if (g_Split.audioTick) g_Split.audioTick();
    };
    if (g_Split.drawRoom)
        h.drawRoom = [] {
            const double t = ProcessCpuMs();
            g_Split.drawRoom();
            g_Split.drawMs += ProcessCpuMs() - t;
        };
    h.drawVirtualKeys = [] {
        if (g_Split.drawVirtualKeys) g_Split.drawVirtualKeys();
        g_Split.endStart = ProcessCpuMs();
    };
}

// Adds the frame just ticked to the split.
void CountSplit()
{
    if (g_Split.endStart <= 0)
        return;
    g_Split.step += g_Split.endStart - g_Split.frameStart - g_Split.drawMs;
    g_Split.draw += g_Split.drawMs;
    g_Split.present += ProcessCpuMs() - g_Split.endStart;
    ++g_Split.frames;
}

// The GL calls a frame makes (RUNNER_GL_TRACE=1), most time first.
void PrintTrace(int32_t room, double frames)
{
    int count = 0;
    const char* const* names = nullptr;
    const GLApiTraceCounts* counts = GLApi_TraceCounts(&count, &names);
    std::vector<int> order;
    for (int i = 0; i < count; ++i)
        if (counts[i].calls > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return counts[a].ns > counts[b].ns; });
    std::fprintf(stderr, "--- room %d: GL calls a frame (%.0f frames)\n", room, frames);
    for (int i : order)
        std::fprintf(stderr, "%-32s %8.1f calls %9.1f us\n", names[i], counts[i].calls / frames,
                     counts[i].ns / frames / 1e3);
}

// The game's instances the peer room has deactivated, by id.
std::vector<int32_t> g_SetAside;

// In the peer room: every instance but the plain sprites is deactivated.
void SetGameAside()
{
    const int32_t plain = Object_FindByName(kPlainObject);
    for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next)
        if (i->object_index != plain && (i->flags & INSTANCE_NOT_LIVE) == 0) {
            g_SetAside.push_back(i->id);
            i->Deactivate();
        }
}

// Before the frames leave the peer room: the game's instances active again,
// the persistent ones going on with the game.
void BringGameBack()
{
    for (int32_t id : g_SetAside)
        if (CInstance* i = Instance_FindById(id); i != nullptr && (i->flags & INSTANCE_DESTROYED) == 0)
            i->Activate();
    g_SetAside.clear();
}

// Ticks frames in the room (entered first, a few frames settling it).
void RunFrames(benchmark::State& state, const int32_t* which)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    const int32_t room = *which; // known once the game is built
    // The game's start-up room runs until the game itself leaves it: its
    // start makes the controllers, loads the settings and sizes the window
    // to the base picture times the screen size setting, the size every
    // later room draws into. The room it goes to is this one instead (the
    // intro menus wait for a player), entered once the window has that size:
    // the resize comes some frames after it is asked, and the start-up room
    // asks to leave before it has come. In a run the intro menus lie
    // between; a room entered at once made its instances in the window the
    // start-up room opened with (the HUD took its scale from that window's
    // height, 216: a third of what the game's window gives, which draws the
    // HUD three times as large).
    static const bool leftStartRoom = [room] {
        const int32_t start = g_RunnerGameState.roomIndex;
        static bool asked = false;
        static void (*const before)() = g_FrameHooks.drawVirtualKeys;
        g_FrameHooks.drawVirtualKeys = [] {
            if (g_PendingRoomCode >= 0) {
                asked = true;
                g_PendingRoomCode = -1; // held until the window is sized
            }
            if (before) before();
        };
        for (int k = 0; k < 600 && !asked && g_Process.gameRunning; ++k)
            Tick();
        for (int k = 0; k < 600 && g_Display.displayResetRequest > 0 && g_Process.gameRunning; ++k)
            Tick();
        g_FrameHooks.drawVirtualKeys = before;
        if (asked && g_Process.gameRunning && g_Display.displayResetRequest == 0) {
            g_PendingRoomCode = room;
            Tick();
        }
        return g_RunnerGameState.roomIndex != start;
    }();
    if (!leftStartRoom) {
        state.SkipWithError("the game did not leave its start-up room");
        return;
    }
    if (g_RunnerGameState.roomIndex != room) {
        BringGameBack();
        g_PendingRoomCode = room;
        Tick();
    }
    // Entering a room sizes the back buffer to the room's view ports (the
    // game room's are 640x360) in the same window; it is sized back to the
    // window as the window's resize does: each room draws at the game's
    // window size, in any order the rooms run.
    int enteredWidth = 0, enteredHeight = 0;
    Graphics_GetDisplaySize(&enteredWidth, &enteredHeight);
    if (enteredWidth != Window_GetClientWidth() || enteredHeight != Window_GetClientHeight())
        Graphics_ResizeBackbuffer(Window_GetClientWidth(), Window_GetClientHeight());
    if (room == g_PlainRoom && g_RunnerGameState.roomIndex == room)
        SetGameAside();
    for (int k = 0; k < 10; ++k)
        Tick();
    if (g_RunnerGameState.roomIndex != room || !g_Process.gameRunning) {
        state.SkipWithError("the room did not run");
        return;
    }
    // BENCH_FRAME_PIXELS=PATH leaves the back buffer of the room's first
    // settled frame (RGBA, rows top first) in PATH.ROOM, for comparing the
    // pictures two builds draw.
    static std::vector<int32_t> pictured;
    if (const char* to = std::getenv("BENCH_FRAME_PIXELS");
        to && std::find(pictured.begin(), pictured.end(), room) == pictured.end()) {
        pictured.push_back(room);
        int w = 0, h = 0, format = 0;
        Graphics_GetDisplaySize(&w, &h);
        if (uint8_t* pixels = GR_ReadBackBuffer(0, 0, &w, &h, &format)) {
            std::ofstream(std::string(to) + "." + std::to_string(room), std::ios::binary)
                .write(reinterpret_cast<const char*>(pixels), std::streamsize(size_t(w) * size_t(h) * 4));
            std::free(pixels);
        }
    }
    static const bool split = (InstallSplit(), true);
    (void)split;
    g_Split.step = g_Split.draw = g_Split.present = 0;
    g_Split.frames = 0;
    static std::vector<int32_t> logged;
    if (GLApi_Traced() && std::find(logged.begin(), logged.end(), room) == logged.end()) {
        // One frame's calls in order, then the counts of the timed frames.
        logged.push_back(room);
        GLApi_TraceLog(true);
        const char* many = std::getenv("BENCH_GL_LOG_FRAMES");
        for (int k = 0, n = many ? std::max(1, std::atoi(many)) : 1; k < n; ++k) {
            std::fprintf(stderr, "--- frame %d of room %d's calls\n", k, room);
            Tick();
        }
        GLApi_TraceLog(false);
    }
    GLApi_TraceReset();
    const double before = ProcessCpuMs();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tick());
        CountSplit();
    }
    // Every thread's CPU, the software rasteriser's too: what one core would
    // have to do (the main thread's figure leaves the pixel work out when
    // the driver runs its own threads).
    state.counters["process_cpu_ms"] =
        state.iterations() > 0 ? (ProcessCpuMs() - before) / double(state.iterations()) : 0;
    const double frames = g_Split.frames > 0 ? g_Split.frames : 1;
    if (GLApi_Traced())
        PrintTrace(room, double(state.iterations()));
    state.counters["step_ms"] = g_Split.step / frames;
    state.counters["draw_ms"] = g_Split.draw / frames;
    state.counters["present_ms"] = g_Split.present / frames;
    int backWidth = 0, backHeight = 0;
    Graphics_GetDisplaySize(&backWidth, &backHeight);
    state.counters["back_w"] = backWidth;
    state.counters["back_h"] = backHeight;
    state.counters["instances"] = g_Instances;
    state.counters["resident_MB"] = ResidentMegabytes();
    const ResidentSplit where = ResidentByKind();
    state.counters["resident_files_MB"] = where.files;
    state.counters["resident_own_MB"] = where.own;
    // BENCH_SMAPS=PATH leaves the frame's memory map (/proc/self/smaps) in
    // PATH.ROOM for a look at where the resident memory lies.
    if (const char* to = std::getenv("BENCH_SMAPS")) {
        std::ifstream in("/proc/self/smaps");
        std::ofstream(std::string(to) + "." + std::to_string(room)) << in.rdbuf();
    }
}

void BM_GameFrame(benchmark::State& state) { RunFrames(state, &g_GameRoom); }
void BM_PlainSpritesFrame(benchmark::State& state) { RunFrames(state, &g_PlainRoom); }

// Registered by main: by time, or a fixed number of frames (BENCH_ITERATIONS);
// the suffix the library gives the runs' names is kept for the summary.
std::string g_RunSuffix = "/min_time:2.000";
void RegisterRooms()
{
    const char* fixed = std::getenv("BENCH_ITERATIONS");
    const int frames = fixed ? std::atoi(fixed) : 0;
    if (frames > 0)
        g_RunSuffix = "/iterations:" + std::to_string(frames);
    struct Room {
        const char* name;
        void (*run)(benchmark::State&);
    };
    for (const Room& room : {Room{"BM_GameFrame", BM_GameFrame}, Room{"BM_PlainSpritesFrame", BM_PlainSpritesFrame}}) {
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(room.name, room.run)->Unit(benchmark::kMicrosecond);
        if (frames > 0)
            b->Iterations(frames);
        else
            b->MinTime(2.0);
    }
}

// CPU time (the main thread's) as the ratio: the frame's work on one core.
class CpuRatioReporter : public BenchRatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                cpu[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
                if (auto r = run.counters.find("resident_MB"); r != run.counters.end())
                    resident[run.run_name.str()] = r->second.value;
                if (auto p = run.counters.find("process_cpu_ms"); p != run.counters.end())
                    process[run.run_name.str()].push_back(p->second.value);
                for (const char* part : {"step_ms", "draw_ms", "present_ms", "back_w", "back_h", "resident_files_MB",
                                         "resident_own_MB"})
                    if (auto p = run.counters.find(part); p != run.counters.end())
                        split[run.run_name.str() + part].push_back(p->second.value);
            }
        BenchRatioReporter::ReportRuns(runs);
    }
    // The median of a run's repetitions (its one time without them).
    static double Median(const std::map<std::string, std::vector<double>>& runs, const std::string& name)
    {
        auto it = runs.find(name);
        if (it == runs.end() || it->second.empty())
            return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double Cpu(const std::string& name) const { return Median(cpu, name); }
    double Process(const std::string& name) const { return Median(process, name); }
    std::map<std::string, std::vector<double>> cpu;
    std::map<std::string, std::vector<double>> process; // ms a frame, every thread
    std::map<std::string, double> resident; // the last repetition's, MB
    std::map<std::string, std::vector<double>> split; // by run name and part: ms a frame, back buffer size
};

} // namespace

int main(int argc, char** argv)
{
    // The goal is a frame's CPU on one core: the software driver rasterises
    // on the main thread (as the tests run it), so the main thread's figure
    // holds the pixel work too. Left unset, the driver starts a rasteriser
    // thread for each core the process may use when it may use more than
    // one, and the main thread's figure leaves the pixels out (1.6 ms of an
    // 18.9 ms frame on two cores). LP_NUM_THREADS=N given to the program
    // still picks N.
    setenv("LP_NUM_THREADS", "0", 0);
    g_ConsoleSettings.quiet = getenv("BENCH_LOUD") == nullptr;
    RegisterRooms();
    CpuRatioReporter reporter;
    if (!Bench_Run(argc, argv, reporter))
        return 1;
    const std::string gameRun = "BM_GameFrame" + g_RunSuffix, plainRun = "BM_PlainSpritesFrame" + g_RunSuffix;
    const double game = reporter.Cpu(gameRun);
    const double plain = reporter.Cpu(plainRun);
    if (game > 0 && plain > 0)
        std::printf("\nThe game's frame, %d instances of its objects: %.3f ms CPU a frame (goal under 2 ms), "
                    "%.2fx the same number of plain sprites in one batch (%.3f ms); resident %.0f MB "
                    "(goal under 150 MB)\n"
                    "Every thread's CPU a frame, the software rasteriser's too: the game %.3f ms, the plain "
                    "sprites %.3f ms\n",
                    g_Instances, game / 1e3, game / plain, plain / 1e3,
                    reporter.resident[gameRun], reporter.Process(gameRun), reporter.Process(plainRun));
    for (const std::string& run : {gameRun, plainRun}) {
        auto part = [&](const char* name) { return CpuRatioReporter::Median(reporter.split, run + std::string(name)); };
        if (part("back_w") > 0)
            std::printf("%s: back buffer %.0fx%.0f; a frame's CPU: step %.3f ms, room draw %.3f ms, present "
                        "%.3f ms; resident: mapped files %.0f MB, the process's own %.0f MB\n",
                        run.c_str(), part("back_w"), part("back_h"), part("step_ms"), part("draw_ms"), part("present_ms"),
                        part("resident_files_MB"), part("resident_own_MB"));
    }
    return 0;
}
