#include "core/startup_services.h"

#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_data.h"
#include "core/options.h"
#include "core/window.h"
#include "value/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::vector<uint8_t> g_GameImage;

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

// Lacks the display device and the fixed background and sprite textures.
bool Runner_InitGraphics()
{
    return true;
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

// Lacks the rooms: no first room is entered, so the game does not run.
void Run_Start() {}

// Lacks the audio system.
void PostAudioSystemStatus() {}

// Lacks the frame: input, step, draw and present.
void MainLoop_Tick() {}

// Lacks the game-end events and room end.
void Run_EndGame() {}

// Lacks paths, timelines and the debug information to free; the game image
// stays, as readers may still point into it.
void Runner_FreeGameData() {}
