#include "core/game_loading.h"

#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_data.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/window.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

bool g_GameEndCodesRunning = false;
RunnerGameState g_RunnerGameState;

namespace {

struct FreeBlock {
    void operator()(uint8_t* p) const { Memory_Free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

// The game image stays allocated until the next game is read or the process
// ends: readers point into it.
Block g_GameImage;
uint32_t g_GameImageSize = 0;
uint8_t* g_GameImagePointer = nullptr; // cleared by Runner_FreeGameData
Block g_DebugImage;
std::string g_GamePath;
bool g_FoundInReadArea = false;

// A file opened for reading, with what fstat said of it (fd -1 when either
// failed); closed when it goes.
struct OpenedFile {
    int fd = -1;
    struct stat st{};
    explicit OpenedFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads a whole opened file into one block, without first clearing it;
// false when it could not be opened, is no plain file (a folder, a device, a
// pipe) or holds more than a 32-bit FORM size can describe. The size comes
// from the open file, not from a look-up by name and two seeks.
bool ReadOpenedFile(const OpenedFile& file, Block* block, uint32_t* size)
{
    const struct stat& st = file.st;
    if (file.fd < 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || uint64_t(st.st_size) > 0xFFFFFFFFu)
        return false;
    const size_t length = size_t(st.st_size);
    // The game's data file is the largest block a run makes at once.
    Block read(static_cast<uint8_t*>(Memory_AllocOnLargePages(length + 1, MEM_HERE)));
    if (read == nullptr)
        return false;
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::read(file.fd, read.get() + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // an error, or the file became shorter than its size said
            return false;
        done += size_t(n);
    }
    *block = std::move(read);
    *size = uint32_t(length);
    return true;
}

bool ReadWholeFile(const std::string& path, Block* block, uint32_t* size)
{
    return ReadOpenedFile(OpenedFile(path), block, size);
}

// Whether the game file counts as found, asked of the opened file: the look-up
// by name File_Exists makes only when it could not be opened.
bool GameFileFound(const OpenedFile& file, const std::string& path)
{
    return file.fd >= 0 ? File_KindExists(file.st.st_mode) : File_Exists(path);
}

// The runner keys of options.ini.
void ReadRunnerOptions(const std::string& gamePath)
{
    const size_t slash = gamePath.find_last_of('/') != std::string::npos ? gamePath.find_last_of('/')
                                                                          : gamePath.find_last_of('\\');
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

void ForgetDebugInformation()
{
    GameCodeData& d = g_CodeData;
    g_DebugImage.reset();
    d.debugImage = GameDataImage{};
    d.dbgiCount = d.dbgiOffsetCount = d.debugScriptCount = d.instCount = 0;
    d.dbgiRecords = d.dbgiOffsets = d.debugScripts = d.instOffsets = GameDataSpan{};
}

// The debug-information file: the game path with its extension replaced by
// ".tbdebug". A damaged file is ignored, as a missing one is.
void ReadDebugInformation(const std::string& gamePath)
{
    ForgetDebugInformation();
    const size_t dot = gamePath.find_last_of('.');
    const size_t slash = gamePath.find_last_of("/\\");
    // Only a dot of the file name starts its extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return;
    const std::string path = gamePath.substr(0, dot) + ".tbdebug";
    Block block;
    uint32_t size = 0;
    if (!ReadWholeFile(path, &block, &size))
        return;
    const GameDataImage image{{block.get(), size}};
    uint32_t form = 0;
    if (size < 8 || !image.Read(4, &form) || form != size - 8)
        return;
    GameCodeData& d = g_CodeData;
    bool ok = true;
    for (uint32_t at = 8; ok && at < size;) {
        uint32_t tag = 0, length = 0;
        GameDataSpan body;
        ok = image.Read(at, &tag) && image.Read(at + 4, &length) && at <= size - 8 && image.Sub(at + 8, length, &body);
        if (!ok)
            break;
        StartupConsole->Output("Process Chunk: %s   %d\n", GameData_TagText(tag).text, int32_t(length));
        at += 8 + length;
        if (length == 0)
            continue;
        if (tag == GameData_Tag("DBGI"))
            ok = body.List(0, &d.dbgiCount, &d.dbgiRecords) &&
                 body.List(4 + d.dbgiRecords.size, &d.dbgiOffsetCount, &d.dbgiOffsets);
        else if (tag == GameData_Tag("SCPT"))
            ok = body.List(0, &d.debugScriptCount, &d.debugScripts);
        else if (tag == GameData_Tag("INST"))
            ok = body.List(0, &d.instCount, &d.instOffsets);
    }
    if (!ok) {
        DebugLogConsole.Output("%s is damaged: it is ignored\n", path.c_str());
        ForgetDebugInformation();
        return;
    }
    d.debugImage = image;
    g_DebugImage = std::move(block);
}

} // namespace

void RunnerLoadGame()
{
    tagIConsole& log = *StartupConsole;
    const std::optional<std::string>& game = g_CommandLine.gameFile;
    log.Output("RunnerLoadGame: %s\n", game ? game->c_str() : "(null)");
    Memory_Free(g_pCompiledGameInfo);
    g_pCompiledGameInfo = static_cast<CompiledGameInfo*>(Memory_Alloc(sizeof(CompiledGameInfo), MEM_HERE, true));
    InitCompiledGameInfo(g_pCompiledGameInfo);
    const CompiledGameInfo& info = *g_pCompiledGameInfo;

    // The game file is opened once: the same open answers whether it is
    // there and is read below.
    std::optional<OpenedFile> gameFile;
    if (info.embeddedData != nullptr) {
        g_GamePath = GetExecutablePath();
        g_FoundInReadArea = true;
    } else if (game && !game->empty()) {
        // The sandbox's read rules (save area first, then the program's
        // folder) take over here once the file module provides them; until
        // then a game path names its file as it stands.
        g_GamePath = *game;
        gameFile.emplace(g_GamePath);
        g_FoundInReadArea = GameFileFound(*gameFile, g_GamePath);
        if (!g_FoundInReadArea)
            log.Output("not in bundle\n");
    } else if (const char* chosen = !g_CommandLine.headless && g_GameLoadHooks.askForGameFile != nullptr
                                        ? g_GameLoadHooks.askForGameFile()
                                        : nullptr) {
        g_GamePath = chosen;
        gameFile.emplace(g_GamePath);
        g_FoundInReadArea = GameFileFound(*gameFile, g_GamePath);
    } else {
        // Headless, or the dialog cancelled: the run ends with code 1 and says why.
        ErrorConsole.Output("No game file: put \"data.win\" beside the program, or name one with -game <file>\n\n%s",
                            CommandLine_Usage());
        std::exit(1);
    }

    const size_t slash = g_GamePath.find_last_of("/\\");
    const std::string directory = slash != std::string::npos ? g_GamePath.substr(0, slash + 1) : std::string();
    const std::string rows(73, '#');
    log.Output("%s\n####!!!!$$$$$$ pwd - %s\n%s\n", rows.c_str(), directory.c_str(), rows.c_str());

    ReadRunnerOptions(g_GamePath);
    ReadDebugInformation(g_GamePath);

    log.Output("Reading File %s\n", g_GamePath.c_str());
    g_GameImage.reset();
    g_GameImagePointer = nullptr;
    g_GameImageSize = 0;
    if (info.embeddedData != nullptr) {
        // A copy: the passes patch the image in place.
        g_GameImage.reset(static_cast<uint8_t*>(Memory_Alloc(size_t(info.embeddedSize) + 1, MEM_HERE, false)));
        std::memcpy(g_GameImage.get(), info.embeddedData, info.embeddedSize);
        g_GameImageSize = info.embeddedSize;
    } else if (gameFile && gameFile->fd >= 0 ? ReadOpenedFile(*gameFile, &g_GameImage, &g_GameImageSize)
                                 : ReadWholeFile(g_GamePath, &g_GameImage, &g_GameImageSize)) {
        log.Output("Loaded File %s(%d)\n", g_GamePath.c_str(), int(g_GameImageSize));
    } else {
        ErrorConsole.Output("FAILED to load File %s\n", g_GamePath.c_str());
    }
    g_GameImagePointer = g_GameImage.get();
    if (g_GameImagePointer != nullptr) {
        if (g_GameImageSize >= 4 &&
            (std::memcmp(g_GameImagePointer, "FORM", 4) == 0 || std::memcmp(g_GameImagePointer, "MROF", 4) == 0))
            log.Output("IFF wad found\n");
        return;
    }
    char text[1024];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", g_GamePath.c_str());
    ShowMessageBox(text);
    std::exit(1);
}

GameImageBlock GameImage()
{
    return {g_GameImagePointer, g_GameImagePointer != nullptr ? g_GameImageSize : 0};
}

const std::string& GameFile_Path()
{
    return g_GamePath;
}

bool GameFile_FoundInReadArea()
{
    return g_FoundInReadArea;
}

bool LoadGameData()
{
    StartupConsole->Output("LoadGameData()\n");
    Options_Reset();
    const GameImageBlock image = GameImage();
    return Game_LoadChunks(image.data, image.size);
}

void Game_Prepare()
{
    const GameLoadHooks& hooks = g_GameLoadHooks;
    if (g_GameData.layeredMode) {
        if (hooks.setDrawColour != nullptr && g_Options.drawColour)
            hooks.setDrawColour(*g_Options.drawColour);
        if (g_GameData.header.hasGameSpeed)
            FrameTimer_SetFPS(&g_GameSpeedTimer, g_GameData.header.gameSpeed);
    }
    RunnerGameState& s = g_RunnerGameState;
    s.lives = -1;
    s.score = 0;
    s.cursorImageIndex = 0;
    s.transitionKind = 0;
    s.cursorSprite = -1;
    if (hooks.setCursor != nullptr)
        hooks.setCursor(g_Options.Has(OptionBit_ShowCursor) ? 0 : -1);
    if (hooks.setTextureFilterAll != nullptr)
        hooks.setTextureFilterAll((g_GameData.header.flags & GameFlag_Interpolate) != 0);
}

bool PrepareGame()
{
    const GameLoadHooks& hooks = g_GameLoadHooks;
    const struct {
        const char* log;
        bool (*step)();
        const char* failure;
    } kSteps[] = {
        {"Audio_Init()\n", hooks.audioInit, nullptr},
        {"Game_Prepare()\n", [] { Game_Prepare(); return true; }, nullptr},
        {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
        {"TimeLine_Prepare() \n", hooks.timeLinePrepare, "Failed to compile the actions in the time lines."},
        {"Object_Prepare() \n", hooks.objectPrepare, "Failed to compile the actions in the objects."},
        {"Room_Prepare() \n", nullptr, nullptr}, // rooms have nothing to prepare
        {nullptr, hooks.sequencesPrepare, "Failed to prepare Sequences"},
    };
    for (const auto& s : kSteps) {
        if (s.log != nullptr)
            ErrorConsole.Output("%s", s.log);
        if (s.step != nullptr && !s.step() && s.failure != nullptr) {
            ShowMessageBox(s.failure);
            return false;
        }
    }
    if (hooks.audioPrepareSounds != nullptr)
        hooks.audioPrepareSounds();
    if (hooks.pushRenderStates != nullptr)
        hooks.pushRenderStates();
    ErrorConsole.Output("Finished PrepareGame() \n");
    return true;
}

void GameEndCodes_Run()
{
    // The debugger's restart of the game skips this once the debugger link exists.
    LoadedGameData& g = g_GameData;
    g_GameEndCodesRunning = true;
    struct Done {
        ~Done() { g_GameEndCodesRunning = false; }
    } done;
    const uint32_t count = g.ovenCount;
    const GameDataSpan indices = g.ovenIndices;
    g.ovenCount = 0; // the list is emptied: the codes run once
    g.ovenIndices = GameDataSpan{};
    for (uint32_t i = 0; i < count; ++i) {
        CCode entry(int32_t(indices.Word(i)), 0);
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        CodeEntry_RunReported(g_pGlobalObject, g_pGlobalObject, &entry, &result);
        RValue_FreeIfRef(&result);
    }
    g_PendingRoomCode = -100;
}

void Runner_FreeGameData()
{
    const GameLoadHooks& hooks = g_GameLoadHooks;
    if (hooks.pathFreeAll != nullptr)
        hooks.pathFreeAll();
    if (hooks.timeLineFreeAll != nullptr)
        hooks.timeLineFreeAll();
    if (hooks.cameraFreeAll != nullptr) // the rooms' view cameras and the default one
        hooks.cameraFreeAll();
    g_GameImagePointer = nullptr; // the block stays: readers may still point into it
    Memory_Free(g_pCompiledGameInfo);
    g_pCompiledGameInfo = nullptr;
    ForgetDebugInformation();
}
