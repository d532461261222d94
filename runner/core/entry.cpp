// Process entry. For now it finds the game-data file, reads it, checks its
// framing and header, and says what it found; the command line proper and
// the start-up sequence replace this with the loader's steps.
#include "core/game_data.h"
#include "value/console.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// "data.win" beside the executable.
std::string DefaultGamePath(const char* argv0)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = argv0 ? argv0 : "";
    return (exe.parent_path() / "data.win").string();
}

// Reads the whole file; false when it cannot be read or holds more than a
// 32-bit FORM size can describe.
bool ReadGameFile(const std::string& path, std::vector<uint8_t>* image)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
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

void PrintFound(const std::string& path)
{
    const LoadedGameData& g = g_GameData;
    const GameHeader& h = g.header;
    DebugLogConsole.Output("Game data %s: %u bytes\n", path.c_str(), g.image.size);
    DebugLogConsole.Output("  header %s version %d, major version %d: \"%s\"", GameData_TagText(h.tag).text,
                           h.version, h.major, g.gameName.c_str());
    if (!g.displayName.empty())
        DebugLogConsole.Output(" (\"%s\")", g.displayName.c_str());
    DebugLogConsole.Output(", configuration \"%s\"\n", g.configName.c_str());
    if (h.version >= 8)
        DebugLogConsole.Output("  window %ux%u, flags 0x%08X\n", h.windowWidth, h.windowHeight, h.flags);
    DebugLogConsole.Output("  rooms %u, order:", h.roomCount);
    for (uint32_t i = 0; i < h.roomCount; ++i)
        DebugLogConsole.Output(" %u", h.RoomAt(i));
    DebugLogConsole.Output("\n");
    if (h.hasGameSpeed)
        DebugLogConsole.Output("  game speed %g\n", double(h.gameSpeed));
    else
        DebugLogConsole.Output("  game speed: none in this header (the room speed rules)\n");
    DebugLogConsole.Output("  strings %u\n", g.stringCount);

    GameDataChunkWalk walk(g.image);
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        DebugLogConsole.Output("  chunk %s at %u: %u bytes%s\n", GameData_TagText(chunk.tag).text, chunk.offset - 8,
                               chunk.body.size, chunk.body.size == 0 ? " (empty, skipped)" : "");
}

} // namespace

int Runner_Main(int argc, char** argv)
{
    std::string path;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-game") == 0) {
            if (i + 1 >= argc) {
                ErrorConsole.Output("-game needs a file name\n");
                return 1;
            }
            path = argv[++i];
        }
    if (path.empty())
        path = DefaultGamePath(argc > 0 ? argv[0] : nullptr);

    // The image stays for the life of the process: readers point into it.
    static std::vector<uint8_t> image;
    if (!ReadGameFile(path, &image)) {
        ErrorConsole.Output("FAILED to load File %s\n", path.c_str());
        ErrorConsole.Output("Unable to find game!!: %s\n", path.c_str());
        return 1;
    }
    if (image.size() >= 4 && std::memcmp(image.data(), "FORM", 4) == 0)
        DebugLogConsole.Output("IFF wad found\n");
    else
        ErrorConsole.Output("%s does not begin with FORM\n", path.c_str());

    if (!GameData_Prescan(image.data(), uint32_t(image.size())))
        return 1;
    if (!g_GameData.hasHeader) {
        ErrorConsole.Output("%s has no header chunk (GEN8)\n", path.c_str());
        return 1;
    }
    PrintFound(path);
    DebugLogConsole.Output("Framing checked; the chunk loaders come next.\n");
    return 0;
}
