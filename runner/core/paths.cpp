#include "core/paths.h"

#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_data.h"
#include "platform/env.h"
#include "value/console.h"

#include <filesystem>
#include <system_error>

namespace {
std::string g_GameDirectory;
bool g_GameDirectoryKnown = false;
std::string g_SaveDirectory;
std::string g_SaveDirectoryGame; // the game name the save folder was named for
} // namespace

const std::string& GetExecutablePath()
{
    static const std::string path = [] {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : exe.string();
    }();
    return path;
}

const std::string& GetGameDirectory()
{
    if (!g_GameDirectoryKnown) {
        const std::optional<std::string>& game = g_CommandLine.gameFile;
        g_GameDirectory = game ? Path_GetDirectory(*game, true) : std::string();
        // A backslash ends a folder in paths written for other systems.
        if (!g_GameDirectory.empty() && g_GameDirectory.back() == '\\')
            g_GameDirectory.back() = '/';
        g_GameDirectoryKnown = true;
    }
    return g_GameDirectory;
}

const std::string& GetSaveDirectory()
{
    const std::string& name = g_GameData.gameName;
    if ((!g_SaveDirectory.empty() && g_SaveDirectoryGame == name) || name.empty())
        return g_SaveDirectory;
    g_SaveDirectory.clear();
    // The name comes from the game file: it names one folder, never a path.
    // Both separators count: the file names scripts give read "\\" as "/".
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") {
        ErrorConsole.Output("The game's name \"%s\" cannot name a save folder\n", name.c_str());
        return g_SaveDirectory;
    }
    // The roaming choice of the header (info flag 0x2000) names the same
    // folder here: there is one data folder per user.
    std::string folder;
    if (std::optional<std::string> data = Env_GetVariable("XDG_DATA_HOME"); data && !data->empty() && (*data)[0] == '/')
        folder = *data;
    else if (std::optional<std::string> home = Env_GetVariable("HOME"); home && !home->empty())
        folder = *home + "/.local/share";
    if (folder.empty())
        return g_SaveDirectory;
    g_SaveDirectory = Path_AddTrailingSlash(folder) + name + "/";
    g_SaveDirectoryGame = name;
    StartupConsole->Output("SavePrePend = %s\n", g_SaveDirectory.c_str());
    return g_SaveDirectory;
}

void Paths_ResetRun()
{
    g_GameDirectory.clear();
    g_GameDirectoryKnown = false;
    g_SaveDirectory.clear();
    g_SaveDirectoryGame.clear();
}
