#include "core/game_data.h"

#include "code/extension.h"
#include "core/command_line.h"
#include "value/console.h"
#include "value/error.h"
#include "value/variables.h"

#include <algorithm>
#include <climits>

#include <bit>
#include <cstdarg>
#include <cstdio>

static_assert(std::endian::native == std::endian::little, "the image is read as little-endian in place");

LoadedGameData g_GameData;
FrameTimer g_GameSpeedTimer;
GameLoadHooks g_GameLoadHooks = {};

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

constexpr uint32_t kTagFORM = GameData_Tag("FORM");
constexpr uint32_t kTagSTRG = GameData_Tag("STRG");
constexpr uint32_t kTagGEN7 = GameData_Tag("GEN7");
constexpr uint32_t kTagGEN8 = GameData_Tag("GEN8");
constexpr uint32_t kTagGENL = GameData_Tag("GENL");
constexpr uint32_t kTagCODE = GameData_Tag("CODE");
constexpr uint32_t kTagVARI = GameData_Tag("VARI");
constexpr uint32_t kTagEXTN = GameData_Tag("EXTN");

// Where the room count lies in the header, by format version: each version
// adds fields in front of it.
struct HeaderLayout {
    uint8_t fromVersion;
    uint32_t roomCountAt;
};
constexpr HeaderLayout kHeaderLayouts[] = {
    {14, 128}, {13, 124}, {12, 120}, {11, 112}, {10, 104}, {8, 100}, {0, 44},
};

} // namespace

GameDataTagText GameData_TagText(uint32_t tag)
{
    GameDataTagText t{};
    for (int i = 0; i < 4; ++i) {
        const char c = char(tag >> (8 * i));
        t.text[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return t;
}

bool GameData_CheckFraming(const GameDataImage& image, std::string* error)
{
    uint32_t formSize = 0;
    if (!image.Read(4, &formSize)) {
        *error = Format("Error attempting to load wad file: %u bytes is too short for a FORM header\n", image.size);
        return false;
    }
    if (formSize != image.size - 8) {
        *error = Format("Error attempting to load wad file with unexpected size %d szFORM %d\n", int(image.size),
                        int(formSize));
        return false;
    }
    return true;
}

bool GameDataChunkWalk::Next(GameDataChunk* chunk)
{
    if (!error_.empty() || next_ >= image_.size)
        return false;
    uint32_t tag = 0, size = 0;
    if (!image_.Read(next_, &tag) || !image_.Read(next_ + 4, &size)) {
        error_ = Format("Error attempting to load wad file: the chunk header at offset %u runs past the end of "
                        "the file (%u bytes)\n", next_, image_.size);
        return false;
    }
    const uint32_t at = next_ + 8;
    if (!image_.Has(at, size)) {
        error_ = Format("Error attempting to load wad file: chunk %s at offset %u (%u bytes) runs past the end of "
                        "the file (%u bytes)\n", GameData_TagText(tag).text, next_, size, image_.size);
        return false;
    }
    // Readers fill their tables once: a second copy of a chunk would replace
    // or free what the first one made while others still point into it.
    // (Empty chunks are read by nobody.)
    if (size != 0 && std::find(seen_.begin(), seen_.end(), tag) != seen_.end()) {
        error_ = Format("Error attempting to load wad file: chunk %s appears twice (again at offset %u)\n",
                        GameData_TagText(tag).text, next_);
        return false;
    }
    if (size != 0)
        seen_.push_back(tag);
    chunk->tag = tag;
    chunk->offset = at;
    chunk->body = GameDataSpan{image_.data + at, size};
    next_ = at + size;
    return true;
}

uint32_t GameHeader::RoomAt(uint32_t i) const
{
    uint32_t room = 0;
    if (i < roomCount)
        roomOrder.Read(4 * i, &room);
    return room;
}

bool GameHeader_Read(const GameDataImage& image, const GameDataChunk& chunk, GameHeader* header, std::string* error)
{
    GameHeader h;
    h.tag = chunk.tag;
    h.chunk = chunk.body;
    const GameDataSpan& c = chunk.body;
    const GameDataTagText tagText = GameData_TagText(chunk.tag);
    const char* const tag = tagText.text;
    auto tooShort = [&](const char* field) {
        *error = Format("Error attempting to load wad file: header chunk %s (version %d, %u bytes) ends before "
                        "its %s\n", tag, h.version, c.size, field);
        return false;
    };
    if (!c.Read(1, &h.version))
        return tooShort("version");

    uint32_t roomCountAt = 0;
    for (const HeaderLayout& l : kHeaderLayouts)
        if (h.version >= l.fromVersion) {
            roomCountAt = l.roomCountAt;
            break;
        }
    // Every fixed field of a version lies before its room count.
    if (!c.Read(roomCountAt, &h.roomCount))
        return tooShort("room count");

    uint32_t configAt = 0, nameAt = 0, displayAt = 0;
    c.Read(0, &h.debugDisabled);
    c.Read(8, &configAt);
    c.Read(12, &h.lastInstanceId);
    c.Read(16, &h.lastTileId);
    c.Read(20, &h.gameId);
    std::memcpy(h.guid, c.data + 24, sizeof h.guid); // inside: the room count lies beyond it
    c.Read(40, &nameAt);
    if (h.version >= 8) {
        c.Read(44, &h.major);
        c.Read(60, &h.windowWidth);
        c.Read(64, &h.windowHeight);
        c.Read(68, &h.flags);
    }
    // The window size reaches the graphics driver: bounded here, before anything sizes by it.
    if (h.windowWidth > kGameMaxWindowSize || h.windowHeight > kGameMaxWindowSize) {
        *error = Format("Error attempting to load wad file: the window size %u x %u of header chunk %s is larger "
                        "than %u\n", h.windowWidth, h.windowHeight, tag, kGameMaxWindowSize);
        return false;
    }
    if (h.version >= 10)
        c.Read(100, &displayAt);
    if (h.version >= 11)
        c.Read(104, &h.value104);
    if (h.version >= 12)
        c.Read(112, &h.featureMask);
    if (h.version >= 13)
        c.Read(120, &h.value120);
    if (h.version >= 14)
        c.Read(124, &h.value124);

    const struct {
        uint32_t offset;
        const char** text;
        const char* what;
    } texts[] = {{configAt, &h.configName, "configuration name"}, {nameAt, &h.gameName, "game name"},
                 {displayAt, &h.displayName, "display name"}};
    for (const auto& t : texts)
        if (!image.Text(t.offset, t.text)) {
            *error = Format("Error attempting to load wad file: the %s of header chunk %s (string offset %u) lies "
                            "outside the file\n", t.what, tag, t.offset);
            return false;
        }

    const uint64_t orderAt = uint64_t(roomCountAt) + 4;
    const uint64_t orderEnd = orderAt + 4 * uint64_t(h.roomCount);
    if (orderEnd > c.size)
        return tooShort("room order");
    h.roomOrder = GameDataSpan{c.data + orderAt, 4 * h.roomCount};

    // The game speed follows 40 unread bytes after the room order.
    if (h.version >= 14 && h.major >= 2) {
        if (orderEnd + 40 + 4 > c.size)
            return tooShort("game speed");
        c.Read(uint32_t(orderEnd + 40), &h.gameSpeed);
        h.hasGameSpeed = true;
    }
    *header = h;
    return true;
}

namespace {

bool Prescan_Strings(const GameDataChunk& chunk)
{
    StartupConsole->Output("ID_STRG\n");
    if (chunk.body.List(0, &g_GameData.stringCount, &g_GameData.stringOffsets))
        return true;
    uint32_t count = 0;
    chunk.body.Read(0, &count);
    return GameData_Refuse("Error attempting to load wad file: string table STRG (%u bytes) cannot hold its %u "
                           "offsets\n", chunk.body.size, count);
}

bool Prescan_Header(const GameDataChunk& chunk)
{
    LoadedGameData& g = g_GameData;
    GameHeader h;
    std::string error;
    if (!GameHeader_Read(g.image, chunk, &h, &error))
        return GameData_Refuse("%s", error.c_str());
    tagIConsole& log = *StartupConsole;
    log.Output("Get Header Information\n");
    const bool first = !g.hasHeader;
    g.hasHeader = true;
    g.configName = h.configName ? h.configName : "Default";
    g.gameName = h.gameName ? h.gameName : "";
    g.noExternalLibraries = (h.flags & GameFlag_NoExternalLibraries) != 0;
    g.extensionFlag = (h.flags & GameFlag_Extension) != 0;
    g.displayName = h.version >= 10 && h.displayName ? h.displayName : "";
    if (h.version >= 8) {
        g.initialClientWidth = h.windowWidth;
        g.initialClientHeight = h.windowHeight;
        if (g_CommandLine.inAWindow)
            h.flags &= ~GameFlag_FullScreen;
    }
    g.header = h;
    g.newCodeFormat = g_CodeData.newCodeFormat = h.version >= 15;
    g_VariableNewCodeFormat = g_CodeData.newCodeFormat;
    log.Output("InitOVLFunctions\n");
    g.layeredMode = h.major >= 2;
    g_ConsoleSettings.gameDataMajor = h.major;
    // Once per file: a second header chunk must not register the built-ins again.
    if (first && g_GameLoadHooks.registerBuiltins != nullptr)
        g_GameLoadHooks.registerBuiltins();
    return true;
}

bool Prescan_Code(const GameDataChunk& chunk)
{
    StartupConsole->Output("Code_Load()\n");
    g_GameData.codeChunkPresent = g_CodeData.codeChunkPresent = true;
    // Native code runs the game: the code list is kept only for byte code.
    if (g_ByteCodeMode && !chunk.body.List(0, &g_CodeData.codeCount, &g_CodeData.codeOffsets))
        return GameData_Refuse("Error attempting to load wad file: code list CODE (%u bytes) cannot hold its "
                               "entries\n", chunk.body.size);
    return true;
}

bool Prescan_Variables(const GameDataChunk& chunk)
{
    StartupConsole->Output("VARI_Load()\n");
    VARI_Load(chunk.body, g_GameData.image);
    g_GameData.variChunk = chunk.body;
    g_GameData.variWords = chunk.body.size / 4;
    return true;
}

bool Prescan_Extensions(const GameDataChunk& chunk)
{
    std::string error;
    if (!Extension_LoadPackages(chunk.body, g_GameData.image, &error))
        return GameData_Refuse("%s", error.c_str());
    Extension_DefineFunctions();
    return true;
}

// Follows a reference chain through the byte code and writes the id into
// each reference: `at` is the word's position past the chain offset, `next`
// turns the old word into the distance to the next reference.
template <class Write, class Next>
void PatchChain(const GameDataImage& image, uint32_t offset, uint32_t count, uint32_t at, const char* what,
                const char* name, Write write, Next next)
{
    // Each reference is an instruction of its own: a count the file cannot hold is damage.
    if (count > image.size / 4)
        GameData_Fatal("Error attempting to load wad file: %s %s has %u references, more than the file can hold\n",
                       what, name, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t w = 0;
        const uint64_t word = uint64_t(offset) + at;
        if (word > 0xFFFFFFFFu || !image.Read(uint32_t(word), &w))
            GameData_Fatal("Error attempting to load wad file: reference %u of %s %s (offset %u) lies outside the "
                           "file\n", i, what, name, offset);
        image.Patch(uint32_t(word), write(w));
        offset += next(w);
    }
}

} // namespace

void GameData_PatchReferences(const GameDataImage& image, uint32_t offset, uint32_t count, bool variable,
                              bool newFormat, int32_t id, const char* name)
{
    const char* what = variable ? "variable" : "function";
    if (variable) {
        const auto write = [id](uint32_t w) { return (w & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu); };
        if (newFormat)
            PatchChain(image, offset, count, 4, what, name, write,
                       [](uint32_t w) { return uint32_t(int32_t(w << 4) >> 4); });
        else
            PatchChain(image, offset, count, 4, what, name, write,
                       [](uint32_t w) { return uint32_t(int32_t(w << 3) >> 3); });
    } else {
        const auto write = [id](uint32_t) { return uint32_t(id); };
        PatchChain(image, offset, count, newFormat ? 0 : 4, what, name, write, [](uint32_t w) { return w; });
    }
}

bool VARI_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    LoadedGameData& g = g_GameData;
    if (chunk.size < 32) {
        Variable_InitNameTables(0, 0, 0);
        return false;
    }
    g.variNameCount = g.variInstanceNameCount = g.variFlags = 0;
    const bool newFormat = g_CodeData.newCodeFormat;
    uint32_t at = 0;
    const uint32_t entrySize = newFormat ? 20 : 12;
    if (newFormat) {
        chunk.Read(0, &g.variNameCount);
        chunk.Read(4, &g.variInstanceNameCount);
        chunk.Read(8, &g.variFlags);
        if (g.variInstanceNameCount == 0)
            g.variInstanceNameCount = 2;
        // The counts size tables: no more names than the chunk has entries.
        const uint32_t entries = (chunk.size - 12) / 20;
        g.variNameCount = std::min(g.variNameCount, entries);
        g.variInstanceNameCount = std::min(g.variInstanceNameCount, std::max(entries, 2u));
        Variable_InitNameTables(int(g.variNameCount), int((uint64_t(chunk.size) + 7) / 20), g.variFlags);
        at = 12;
    }
    for (; chunk.Has(at, entrySize); at += entrySize) {
        uint32_t nameAt = 0, count = 0, first = 0;
        int32_t kind = 0, idWord = 0;
        chunk.Read(at, &nameAt);
        if (newFormat && nameAt == 0)
            return true;
        if (newFormat) {
            chunk.Read(at + 4, &kind);
            chunk.Read(at + 8, &idWord);
        }
        chunk.Read(at + entrySize - 8, &count);
        chunk.Read(at + entrySize - 4, &first);
        const char* name = nullptr;
        const bool readable = image.Text(nameAt, &name) && name != nullptr;
        const int32_t id = !readable ? -1
                           : newFormat ? Variable_FindSlot(name, idWord == -6 ? idWord : kind)
                                       : Variable_FindOrAddName(name);
        if (id < 0)
            GameData_Fatal("Error on load\nUnable to find variable %s\n",
                           readable ? name : GameData_BadText(nameAt).text);
        GameData_PatchReferences(image, first, count, true, newFormat, id, name);
    }
    return true;
}

bool GameData_Prescan(uint8_t* image, uint32_t size)
{
    g_GameData = LoadedGameData{};
    g_GameData.image = GameDataImage{{image, size}};
    GameCodeData& code = g_CodeData;
    code.image = g_GameData.image;
    code.newCodeFormat = code.codeChunkPresent = false;
    code.codeCount = code.globCount = 0;
    code.codeOffsets = code.globIndices = GameDataSpan{};
    Extension_Reset();
    std::string error;
    if (!GameData_CheckFraming(g_GameData.image, &error))
        return GameData_Refuse("%s", error.c_str());
    static constexpr struct {
        uint32_t tag;
        bool (*read)(const GameDataChunk&);
    } kPrescan[] = {
        {kTagSTRG, Prescan_Strings}, {kTagGEN7, Prescan_Header}, {kTagGEN8, Prescan_Header},
        {kTagGENL, Prescan_Header},  {kTagCODE, Prescan_Code},   {kTagVARI, Prescan_Variables},
        {kTagEXTN, Prescan_Extensions},
    };
    GameDataChunkWalk walk(g_GameData.image);
    GameDataChunk chunk;
    while (walk.Next(&chunk)) {
        if (chunk.body.size == 0)
            continue;
        for (const auto& p : kPrescan)
            if (p.tag == chunk.tag && !p.read(chunk))
                return false;
    }
    if (walk.Failed())
        return GameData_Refuse("%s", walk.Error().c_str());
    return true;
}

bool GameData_String(uint32_t index, const char** text, uint32_t* length)
{
    const LoadedGameData& g = g_GameData;
    uint32_t entry = 0, n = 0;
    if (index >= g.stringCount || !g.stringOffsets.Read(4 * index, &entry) || !g.image.Read(entry, &n))
        return false;
    // {u32 length, length bytes, 0}: the zero must be where the length says.
    const uint32_t at = entry + 4;
    if (!g.image.Has(at, n) || !g.image.Has(at + n, 1) || g.image.data[at + n] != 0)
        return false;
    *text = reinterpret_cast<const char*>(g.image.data + at);
    *length = n;
    return true;
}
