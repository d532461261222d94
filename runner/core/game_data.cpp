#include "core/game_data.h"

#include "value/error.h"

#include <bit>
#include <cstdarg>
#include <cstdio>

static_assert(std::endian::native == std::endian::little, "the image is read as little-endian in place");

LoadedGameData g_GameData;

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

bool GameDataImage::Text(uint32_t offset, const char** text) const
{
    *text = nullptr;
    if (offset == 0)
        return true;
    if (offset >= size || std::memchr(data + offset, 0, size - offset) == nullptr)
        return false;
    *text = reinterpret_cast<const char*>(data + offset);
    return true;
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

bool Prescan_Strings(const GameDataChunk& chunk, std::string* error)
{
    uint32_t count = 0;
    const GameDataSpan& c = chunk.body;
    if (!c.Read(0, &count) || count > (c.size - 4) / 4) {
        *error = Format("Error attempting to load wad file: string table STRG (%u bytes) cannot hold its %u "
                        "offsets\n", c.size, count);
        return false;
    }
    g_GameData.stringCount = count;
    g_GameData.stringOffsets = GameDataSpan{c.data + 4, 4 * count};
    return true;
}

bool Prescan_Header(const GameDataChunk& chunk, std::string* error)
{
    LoadedGameData& g = g_GameData;
    GameHeader h;
    if (!GameHeader_Read(g.image, chunk, &h, error))
        return false;
    g.hasHeader = true;
    g.header = h;
    g.configName = h.configName ? h.configName : "Default";
    g.gameName = h.gameName ? h.gameName : "";
    g.displayName = h.version >= 10 && h.displayName ? h.displayName : "";
    g.noExternalLibraries = (h.flags & GameFlag_NoExternalLibraries) != 0;
    g.extensionFlag = (h.flags & GameFlag_Extension) != 0;
    g.newCodeFormat = h.version >= 15;
    g.layeredMode = h.major >= 2;
    // Still to come with the command line and the built-in tables: clearing
    // the full-screen bit for "-inawindow", the initial client size, and
    // registering the built-in functions (InitOVLFunctions).
    return true;
}

} // namespace

bool GameData_Prescan(const uint8_t* image, uint32_t size)
{
    g_GameData = LoadedGameData{};
    g_GameData.image = GameDataImage{{image, size}};
    std::string error;
    if (!GameData_CheckFraming(g_GameData.image, &error)) {
        Error_Report("%s", error.c_str());
        return false;
    }
    GameDataChunkWalk walk(g_GameData.image);
    GameDataChunk chunk;
    bool ok = true;
    while (ok && walk.Next(&chunk)) {
        if (chunk.body.size == 0)
            continue;
        switch (chunk.tag) {
        case kTagSTRG:
            ok = Prescan_Strings(chunk, &error);
            break;
        case kTagGEN7:
        case kTagGEN8:
        case kTagGENL:
            ok = Prescan_Header(chunk, &error);
            break;
        case kTagCODE:
            // Native code runs the game: the code list is kept only for byte code.
            g_GameData.codeChunkPresent = true;
            break;
        // VARI (variable references) and EXTN (extension packages) are read
        // here once the variable tables and extensions exist.
        default:
            break;
        }
    }
    if (walk.Failed())
        error = walk.Error(), ok = false;
    if (!ok)
        Error_Report("%s", error.c_str());
    return ok;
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
