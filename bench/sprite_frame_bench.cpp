// One frame of N sprites on the headless OpenGL device (llvmpipe): a
// writer-made game started by the runner's own start-up, whose one object
// draws N 16 x 16 sprites in its Draw event through the runner's sprite
// routine, the main loop ticked once per frame and a pixel read back so the
// driver's work is counted. The floor is the same frame whose Draw event
// writes the same vertices into one device buffer and draws them with one
// call (the least any sprite batch hands the driver).
//
// The driver rasterises on as many threads as there are cores, so a frame's
// time follows the machine's load: the two frames run in turns within one
// benchmark, each pair under the same load, and the ratio is of the medians.
// The main thread's CPU time per frame (our code and the driver's vertex
// work, without the rasteriser threads) is shown beside it.
//
// The window case: the same scene in a 640 x 480 window on a virtual display
// (Xvfb, the software driver), the runner beside LÖVE drawing it as its
// users do, vsync off on both. Each side runs as a program of its own (ours
// is this program again, started with --window-frames), the two in turns,
// seven runs each; each run prints the median of its frame times and the
// ratio is of the medians of the runs. A frame on both sides is everything
// from one frame's start to the next: events, update, drawing, the copy to
// the window and the swap. Where `love` or `Xvfb` is missing the case says
// so and is skipped; --benchmark_filter=none leaves only it to run,
// --window-runs=0 leaves it out, --window-sprites=N runs one count.
#include "app/app.h"
#include "app/main_loop.h"
#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "core/event_dispatch.h"
#include "core/process.h"
#include "core/main_loop.h"
#include "draw/graphics_builtins.h"
#include "gamedata/writer.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/texture.h"

#include "bench_game.h"
#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kSide = 16;

int g_Sprites = 0;
bool g_Floor = false;

// Sprite i's top-left corner: rows of 39 across the room, again and again.
float SpriteX(int i) { return float((i * 16) % (kWidth - kSide)); }
float SpriteY(int i) { return float(((i / 39) * 7) % (kHeight - kSide)); }

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The floor's one buffer, made on first use.
GRHandle FloorBuffer(uint32_t bytes)
{
    static GRHandle buffer = 0;
    static uint32_t size = 0;
    if (size < bytes) {
        if (buffer)
            GR_Device->ReleaseBuffer(buffer);
        GR_Device->CreateVertexBuffer(bytes, true, &buffer);
        size = bytes;
    }
    return buffer;
}

void DrawFloor()
{
    const uint32_t verts = uint32_t(g_Sprites) * 6, bytes = verts * uint32_t(sizeof(Vertex));
    const GRHandle buffer = FloorBuffer(bytes);
    GR_Batch_Flush();
    auto* v = static_cast<Vertex*>(GR_Device->MapBuffer(buffer, 0, bytes, true));
    if (v == nullptr)
        return;
    const uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < g_Sprites; ++i, v += 6) {
        const float x = SpriteX(i), y = SpriteY(i);
        v[0] = {0, 0, c, x, y, 0};
        v[1] = {1, 0, c, x + kSide, y, 0};
        v[2] = {1, 1, c, x + kSide, y + kSide, 0};
        v[3] = v[2];
        v[4] = {0, 1, c, x, y + kSide, 0};
        v[5] = v[0];
    }
    GR_Device->UnmapBuffer(buffer);
    GR_SetTexture(0, Texture_GetTexture(0));
    GR_DrawVertices(PR_TRIANGLELIST, verts, 0, 24, buffer);
}

void DrawerDraw(TBObjectBase* self, TBObjectBase*)
{
    if (g_Floor) {
        DrawFloor();
        return;
    }
    auto* instance = static_cast<CInstance*>(self);
    for (int i = 0; i < g_Sprites; ++i)
        Sprite_DrawSimple(instance, 0, 0, SpriteX(i), SpriteY(i));
}

const CompiledScriptEntry kTable[] = {{"ovl_o_drawer_Draw_0", {.event = DrawerDraw}, nullptr}};

// A 16 x 16 page holding the sprite's one frame.
std::vector<uint8_t> SpritePage()
{
    return Bench_RawPage(kSide, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y * kSide + x) * 0x010203u; });
}

gamedata::GameProject SpriteGame()
{
    gamedata::GameProject p = Bench_OnePageGame("SpriteBench", kWidth, kHeight, SpritePage(), kSide);
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide};
    e.page = 0;
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::SpriteRecord s;
    s.name = "spr_bench";
    s.frames = {0};
    p.sprites = {s};
    gamedata::ObjectRecord drawer;
    drawer.name = "o_drawer";
    drawer.events.resize(EVENT_DRAW + 1);
    drawer.events[EVENT_DRAW].push_back(gamedata::ObjectEventEntry{0, 0});
    p.objects = {drawer};
    gamedata::RoomRecord room;
    room.name = "r_sprites";
    room.width = kWidth;
    room.height = kHeight;
    gamedata::RoomInstanceEntry one;
    one.objectIndex = 0;
    one.id = 100001;
    room.instances.push_back(one);
    p.rooms = {room};
    return p;
}

// Starts the game once for the whole program, as the process entry does.
bool Started()
{
    static const bool started = Bench_StartHeadless("sprite_bench", SpriteGame(), Bench_GameCode(kTable));
    return started;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Now(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// One side's frame times in ms: wall time and the main thread's CPU time.
struct Side {
    std::vector<double> wall, cpu;
    uint64_t draws = 0;
};

// By sprite count, the last (longest) run's medians.
struct Result {
    double wall[2], cpu[2]; // ours, floor
};
std::map<int, Result> g_Results;

// One frame of the given side, timed into it.
void TimedFrame(bool floor, Side& side)
{
    g_Floor = floor;
    const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_THREAD_CPUTIME_ID);
    benchmark::DoNotOptimize(MainLoop_Tick());
    uint32_t pixel = 0;
    Graphics_GetPixel(0, 0, &pixel); // waits for the frame
    side.cpu.push_back(Now(CLOCK_THREAD_CPUTIME_ID) - cpu);
    side.wall.push_back(Now(CLOCK_MONOTONIC) - wall);
    side.draws = GR_Batch_GetStats().drawCallsLastFrame;
}

void BM_SpritesBesideFloor(benchmark::State& state)
{
    if (!Started() || GR_Device == nullptr) {
        state.SkipWithError("the game did not start on the headless device");
        return;
    }
    g_Sprites = int(state.range(0));
    Side sides[2]; // ours, floor
    // Untimed frames first: the driver compiles its shader variants and the buffers reach their size.
    for (int i = 0; i < 4; ++i)
        TimedFrame(i % 2 != 0, sides[i % 2]);
    sides[0] = sides[1] = Side{};
    int turn = 0;
    for (auto _ : state) {
        // Which side goes first alternates, so neither always follows the other.
        const bool floorFirst = (turn++ & 1) != 0;
        TimedFrame(floorFirst, sides[floorFirst ? 1 : 0]);
        TimedFrame(!floorFirst, sides[floorFirst ? 0 : 1]);
        state.SetIterationTime((sides[0].wall.back() + sides[1].wall.back()) * 1e-3);
    }
    const Result r{{Median(sides[0].wall), Median(sides[1].wall)}, {Median(sides[0].cpu), Median(sides[1].cpu)}};
    g_Results[g_Sprites] = r;
    state.counters["sprite_ms"] = r.wall[0];
    state.counters["floor_ms"] = r.wall[1];
    state.counters["sprite_cpu_ms"] = r.cpu[0];
    state.counters["floor_cpu_ms"] = r.cpu[1];
    state.counters["draws/frame"] = double(sides[0].draws);
}

BENCHMARK(BM_SpritesBesideFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

// --- the window case -----------------------------------------------------------

constexpr int kWindowWarmFrames = 30;

// This program's child: the game started in a window, `frames` frames timed
// from one frame's start to the next after the warm-up; prints their median in ms.
int WindowChild(int sprites, int frames)
{
    if (!Bench_StartGame("sprite_window_bench", SpriteGame(), Bench_GameCode(kTable), false) || GR_Device == nullptr) {
        std::fprintf(stderr, "the game did not start in a window\n");
        return 1;
    }
    Display_SetVSync(false);
    g_Sprites = sprites;
    std::vector<double> times;
    double last = Now(CLOCK_MONOTONIC);
    for (int i = 0; i < kWindowWarmFrames + frames; ++i) {
        benchmark::DoNotOptimize(MainLoop_Tick());
        const double now = Now(CLOCK_MONOTONIC);
        if (i >= kWindowWarmFrames)
            times.push_back(now - last);
        last = now;
    }
    std::printf("frame_ms %.4f\n", Median(times));
    std::fflush(stdout);
    // The window, the device and the driver's threads go with the process; only the game's folder is removed.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::current_path(), ignored);
    std::_Exit(0);
}

// LÖVE's side: a main.lua as its users write one, love.graphics.draw of one
// image per sprite in love.draw (LÖVE batches consecutive draws of one image
// itself, so a hand-made SpriteBatch would hand the driver the same batch).
// It leaves out what the runner's frame also does (instances, events, the
// room's layers) and keeps the whole of LÖVE's own loop except the 1 ms sleep
// its default love.run takes each frame: with it LÖVE's frame would count an
// idle millisecond ours does not. The image is the sprite's page, the same
// bytes read as RGBA, drawn unfiltered at the same positions.
std::string LoveMain(int sprites, int frames)
{
    return "local sprites, frames, warm = " + std::to_string(sprites) + ", " + std::to_string(frames) + ", " +
           std::to_string(kWindowWarmFrames) + R"(
local image
local times = {}

function love.load()
    love.graphics.setDefaultFilter("nearest", "nearest")
    local data = love.image.newImageData(16, 16)
    data:mapPixel(function(x, y)
        local v = (y * 16 + x) * 0x010203
        return (v % 256) / 255, (math.floor(v / 256) % 256) / 255, (math.floor(v / 65536) % 256) / 255, 1
    end)
    image = love.graphics.newImage(data)
end

function love.draw()
    for i = 0, sprites - 1 do
        love.graphics.draw(image, (i * 16) % 624, (math.floor(i / 39) * 7) % 464)
    end
end

-- LÖVE 11's default loop without its love.timer.sleep(0.001) a frame, each
-- frame's start noted.
function love.run()
    love.load()
    love.timer.step()
    local last = love.timer.getTime()
    local count = 0
    return function()
        love.event.pump()
        for name, a, b, c, d, e, f in love.event.poll() do
            if name == "quit" then return a or 0 end
            love.handlers[name](a, b, c, d, e, f)
        end
        love.update(love.timer.step())
        if love.graphics.isActive() then
            love.graphics.origin()
            love.graphics.clear(love.graphics.getBackgroundColor())
            love.draw()
            love.graphics.present()
        end
        local now = love.timer.getTime()
        count = count + 1
        if count > warm then times[#times + 1] = (now - last) * 1000 end
        last = now
        if #times == frames then
            table.sort(times)
            io.write(string.format("frame_ms %.4f\n", times[math.floor(#times / 2) + 1]))
            io.flush()
            return 0
        end
    end
end

function love.update(dt) end
)";
}

const char* kLoveConf = R"(function love.conf(t)
    t.window.width = 640
    t.window.height = 480
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
end
)";

bool OnPath(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A virtual display of our own for the window case, ended with the program.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name; // ":N"

    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        // A screen larger than the window; -displayfd finds a free display number.
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int r = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (r != 0) {
            close(fds[0]);
            pid = -1;
            return false;
        }
        char number[32] = {};
        size_t got = 0;
        for (ssize_t n; got + 1 < sizeof number && std::strchr(number, '\n') == nullptr &&
                        (n = read(fds[0], number + got, sizeof number - 1 - got)) > 0;)
            got += size_t(n);
        close(fds[0]);
        if (number[0] < '0' || number[0] > '9')
            return false;
        name = ":" + std::to_string(std::atoi(number));
        return true;
    }

    ~VirtualDisplay()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Runs a command with the display set and vsync off in the driver; the
// frame_ms it prints, or a negative number when it printed none, in which
// case it says so with the command's exit status and the last line it wrote
// on its error output.
double RunFrameProgram(const std::string& command, const std::string& display, const char* side)
{
    const std::string errors = std::filesystem::temp_directory_path().string() + "/sprite_frame_errors_" +
                               std::to_string(getpid());
    const std::string line = "DISPLAY=" + display + " vblank_mode=0 " + command + " 2>'" + errors + "'";
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr)
        return -1;
    double ms = -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr)
        std::sscanf(buffer, "frame_ms %lf", &ms);
    const int status = pclose(p);
    if (ms < 0) {
        std::string last, text;
        std::ifstream in(errors);
        while (std::getline(in, text))
            if (!text.empty())
                last = text;
        std::printf("  %s printed no frame time: %s %d; last error line: %s\n", side,
                    WIFSIGNALED(status) ? "signal" : "exit status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                    last.empty() ? "(none)" : last.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove(errors, ignored);
    return ms;
}

// The window case at each sprite count: `runs` runs a side in turns.
void RunWindowCase(const std::vector<int>& counts, int runs, int frames)
{
    std::printf("\nThe same scene in a 640 x 480 window on a virtual display beside LÖVE (vsync off on both;\n"
                "medians of %d runs each, in turns, each run the median of %d frames):\n", runs, frames);
    if (!OnPath("Xvfb") || !OnPath("love")) {
        std::printf("  skipped: %s is not installed\n", OnPath("Xvfb") ? "love" : "Xvfb");
        return;
    }
    VirtualDisplay display;
    if (!display.Start()) {
        std::printf("  skipped: Xvfb did not start\n");
        return;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return;
    const std::string dir = std::filesystem::temp_directory_path().string() + "/sprite_love_" + std::to_string(getpid());
    for (int sprites : counts) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/main.lua") << LoveMain(sprites, frames);
        std::ofstream(dir + "/conf.lua") << kLoveConf;
        const std::string ours = "'" + std::string(self) + "' --window-frames " + std::to_string(sprites) + " " + std::to_string(frames);
        const std::string love = "love '" + dir + "'";
        std::vector<double> times[2]; // ours, LÖVE
        for (int run = 0; run < runs; ++run)
            for (int k = 0; k < 2; ++k) {
                const int side = (run + k) % 2; // which goes first alternates
                times[side].push_back(RunFrameProgram(side == 0 ? ours : love, display.name, side == 0 ? "ours" : "LÖVE"));
            }
        const double a = Median(times[0]), b = Median(times[1]);
        if (*std::min_element(times[0].begin(), times[0].end()) < 0 || *std::min_element(times[1].begin(), times[1].end()) < 0) {
            std::printf("  %7d sprites: a run printed no frame time (ours %.2f ms, LÖVE %.2f ms)\n", sprites, a, b);
            continue;
        }
        std::printf("  %7d sprites / LÖVE  %5.2fx  (%.2f ms vs %.2f ms; runs ours %.2f-%.2f, LÖVE %.2f-%.2f)\n", sprites,
                    a / b, a, b, *std::min_element(times[0].begin(), times[0].end()),
                    *std::max_element(times[0].begin(), times[0].end()), *std::min_element(times[1].begin(), times[1].end()),
                    *std::max_element(times[1].begin(), times[1].end()));
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Takes "--name=N" out of the arguments.
int TakeOption(int& argc, char** argv, const char* name, int fallback)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') {
            const int v = std::atoi(argv[i] + n + 1);
            std::memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(argc - i));
            --argc;
            return v;
        }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--window-frames") == 0) {
        Memory_Preinit();
        return WindowChild(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    const int windowRuns = TakeOption(argc, argv, "--window-runs", 7);
    const int windowFrames = TakeOption(argc, argv, "--window-frames", 100);
    const int windowSprites = TakeOption(argc, argv, "--window-sprites", 0); // one count in place of both
    benchmark::ConsoleReporter reporter;
    if (!Bench_Run(argc, argv, reporter))
        return 1;
    if (windowRuns > 0)
        RunWindowCase(windowSprites > 0 ? std::vector<int>{windowSprites} : std::vector<int>{10000, 100000}, windowRuns,
                      windowFrames);
    std::printf("\nA frame of N sprites on the headless driver against one buffer of the same vertices\n"
                "(medians of frames taken in turns; main thread: its CPU time per frame):\n");
    for (const auto& [sprites, r] : g_Results)
        std::printf("  %7d sprites / floor  %5.2fx  (%.2f ms vs %.2f ms)   main thread %5.2fx  (%.2f ms vs %.2f ms)\n",
                    sprites, r.wall[0] / r.wall[1], r.wall[0], r.wall[1], r.cpu[0] / r.cpu[1], r.cpu[0], r.cpu[1]);
    return 0;
}
