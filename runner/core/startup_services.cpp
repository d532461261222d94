#include "core/startup_services.h"

#include "core/clock.h"
#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_data.h"
#include "core/options.h"
#include "core/process.h"
#include "core/window.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/window_geometry.h"
#include "value/console.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::vector<uint8_t> g_GameImage;

// The least frame loop's state: its frame count and the start of its frame.
uint64_t g_Frames = 0;
int64_t g_FrameStart = -1;

// Reads the whole file; false when it cannot be read or holds more than a
// 32-bit FORM size can describe.
bool ReadGameFile(const std::string& path, std::vector<uint8_t>* image)
{
    if (!File_Exists(path))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    image->clear();
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0 && image->size() <= 0xFFFFFFFFu)
        image->insert(image->end(), block, block + n);
    const bool ok = !std::ferror(f) && image->size() <= 0xFFFFFFFFu;
    std::fclose(f);
    return ok;
}

// The runner keys of options.ini.
void ReadRunnerOptions(const std::string& gamePath)
{
    const size_t slash = gamePath.find_last_of("/\\");
    StartupConsole->Output("TBG Game launching. Game file: %s\n", gamePath.c_str());
    if (slash == std::string::npos)
        return;
    const std::string iniPath = gamePath.substr(0, slash) + "/options.ini";
    StartupConsole->Output("Checking if INIFile exists at %s\n", iniPath.c_str());
    OptionsIni ini;
    if (!OptionsIni_Load(iniPath, &ini))
        return;
    StartupConsole->Output("INIFile %s Exists, loading....\n", iniPath.c_str());
    ReadPreGraphicsOptions(ini);
    // The orientation keys have no effect on this platform.
    if (const std::string* debug = ini.Find("DEFAULT", "Debug"); debug && OptionsIni_Flag(*debug)) {
        g_CommandLine.debug = true;
        g_CommandLine.debugOverlay = 2;
    }
    if (const std::string* trace = ini.Find("DEFAULT", "Trace"); trace && OptionsIni_Flag(*trace))
        g_CommandLine.trace = true;
}

} // namespace

// Lacks the read-path rules (save area, then the program's folder), the
// compiled-game record and the debug-information file.
void RunnerLoadGame()
{
    const std::optional<std::string>& game = g_CommandLine.gameFile;
    StartupConsole->Output("RunnerLoadGame: %s\n", game ? game->c_str() : "(null)");
    if (!game || game->empty()) {
        // There is no open-file dialog on this platform.
        if (!g_CommandLine.headless)
            ErrorConsole.Output("No game file: put \"data.win\" beside the program, or name one with -game <file>\n");
        std::exit(1);
    }
    ReadRunnerOptions(*game);
    StartupConsole->Output("Reading File %s\n", game->c_str());
    if (!ReadGameFile(*game, &g_GameImage)) {
        ErrorConsole.Output("FAILED to load File %s\n", game->c_str());
        char text[1024];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", game->c_str());
        ShowMessageBox(text);
        std::exit(1);
    }
    StartupConsole->Output("Loaded File %s(%d)\n", game->c_str(), int(g_GameImage.size()));
    if (g_GameImage.size() >= 4 &&
        (std::memcmp(g_GameImage.data(), "FORM", 4) == 0 || std::memcmp(g_GameImage.data(), "MROF", 4) == 0))
        StartupConsole->Output("IFF wad found\n");
}

const std::vector<uint8_t>& GameImage()
{
    return g_GameImage;
}

// Lacks the fixed background and sprite textures.
bool Runner_InitGraphics()
{
    StartupConsole->Output("GR_D3D_Init()\n");
    int width, height;
    Window_HeaderSize(&width, &height);
    return Graphics_InitDisplay(Window_GetHandle(), width, height, g_GameData.header.flags);
}

void Runner_ShutdownGraphics()
{
    DebugLogConsole.Output("Frames drawn: %llu\n", static_cast<unsigned long long>(g_Frames));
    g_Frames = 0;
    g_FrameStart = -1;
    Graphics_Shutdown();
}

// Lacks the input devices and the "-record" and "-playback" files.
void IO_Init() {}

// Lacks the byte-code machine.
void VM_Init() {}

// Lacks every chunk reader but the options chunk's: the walk only reads OPTN.
bool LoadGameData()
{
    StartupConsole->Output("LoadGameData()\n");
    Options_Reset();
    GameDataChunkWalk walk(g_GameData.image);
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        if (chunk.tag == GameData_Tag("OPTN") && chunk.body.size != 0 && !Options_Load(chunk.body))
            return false;
    return !walk.Failed();
}

// Lacks the game variables' table.
void Variable_Global_Init() {}

// Lacks audio, scripts, timelines, objects, rooms and sequences to prepare:
// none is loaded yet.
bool PrepareGame()
{
    return true;
}

// Lacks the rooms: no first room is entered; the game runs its frames.
void Run_Start()
{
    g_Process.gameRunning = true;
}

// Lacks the audio system.
void PostAudioSystemStatus() {}

// The least frame: waits for the frame's time at the game speed, applies a
// pending window size, and draws a frame cleared to the window colour (the
// room's colour stands there until rooms are drawn). Lacks input, the step,
// the room draw, the time sources and room changes.
void MainLoop_Tick()
{
    const GameHeader& h = g_GameData.header;
    const double speed = h.hasGameSpeed && h.gameSpeed > 0 ? double(h.gameSpeed) : 60.0;
    g_Display.targetFPS = speed;
    if (g_FrameStart >= 0)
        Timing_Wait(std::clamp<int64_t>(int64_t(1000000.0 / speed) - (Timing_Time() - g_FrameStart), 0, 1000000),
                    true);
    if (!g_Process.gameRunning)
        return; // the wait's messages ended the game
    g_FrameStart = Timing_Time();
    int& resize = g_Display.displayResetRequest;
    if (resize > 1) {
        Graphics_ApplyWindowSize();
        --resize;
    } else if (resize == 1) {
        Graphics_ResetDevice();
        resize = 0;
    }
    if (!Start_Frame())
        return;
    GR_Clear(Window_GetColour() | 0xFF000000u, 1.0f, 3);
    End_Frame(true);
    ++g_Frames;
}

// Lacks the game-end events and room end.
void Run_EndGame() {}

// Lacks paths, timelines and the debug information to free; the game image
// stays, as readers may still point into it.
void Runner_FreeGameData() {}
