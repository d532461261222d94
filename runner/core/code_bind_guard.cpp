#include "core/code_bind_guard.h"

#include "core/game_data.h"

#include <algorithm>
#include <cstring>

bool CodeBind_Compare(const GameDataSpan& chunk, const GameDataImage& image, const CompiledScriptEntry* entries,
                      int32_t count, std::string* error)
{
    uint32_t records = 0;
    GameDataSpan offsets;
    if (!chunk.List(0, &records, &offsets)) {
        *error = "the list of CODE does not fit its chunk";
        return false;
    }
    const uint32_t table = uint32_t(std::max(count, 0));
    for (uint32_t i = 0; i < std::min(records, table); ++i) {
        uint32_t nameAt = 0;
        const char* linked = entries[i].name != nullptr ? entries[i].name : "";
        // Nearly always the file's name is the linked one, its terminator
        // within the file: one compare of the bytes proves the name readable
        // and equal. Anything else is read and told as below.
        if (image.Read(offsets.Word(i), &nameAt) && nameAt != 0 && nameAt < image.size) {
            const size_t length = std::strlen(linked);
            if (length < image.size - nameAt && std::memcmp(image.data + nameAt, linked, length + 1) == 0)
                continue;
        }
        const char* name = nullptr;
        if (!image.Read(offsets.Word(i), &nameAt) || !image.Text(nameAt, &name)) {
            *error = "code entry " + std::to_string(i) + " of CODE lies outside the file";
            return false;
        }
        if (name == nullptr) // offset 0: an entry without a name
            name = "";
        if (std::strcmp(name, linked) != 0) { // one pass over both, no lengths first
            *error = "code entry " + std::to_string(i) + " is \"" + name + "\" in the game data but \"" + linked +
                     "\" in this program";
            return false;
        }
    }
    if (records == table)
        return true;
    const uint32_t first = std::min(records, table);
    std::string extra;
    if (records > table) {
        uint32_t nameAt = 0;
        const char* name = nullptr;
        extra = image.Read(offsets.Word(first), &nameAt) && image.Text(nameAt, &name) && name != nullptr ? name : "?";
    } else {
        extra = entries[first].name != nullptr ? entries[first].name : "";
    }
    *error = "the game data has " + std::to_string(records) + " code entries and this program " +
             std::to_string(table) + "; the first that only " + (records > table ? "the game data" : "this program") +
             " has is entry " + std::to_string(first) + " \"" + extra + "\"";
    return false;
}

void CodeBind_Check(const GameDataSpan& chunk, const GameDataImage& image)
{
    const CompiledGameInfo* game = g_pCompiledGameInfo;
    // A program without a table of its own binds nothing by position.
    if (!CodeBind_ProgramHasTable())
        return;
    std::string error;
    if (!CodeBind_Compare(chunk, image, game->scripts, game->scriptCount, &error))
        GameData_Fatal("The game data does not match this program's code: %s\n", error.c_str());
}

bool CodeBind_ProgramHasTable()
{
    const CompiledGameInfo* game = g_pCompiledGameInfo;
    return game != nullptr && game->scripts != nullptr && game->scriptCount > 0;
}

bool CodeBind_FileCarriesByteCode(const GameDataImage& image)
{
    if (CodeBind_ProgramHasTable())
        return false;
    GameDataChunkWalk walk(image);
    GameDataChunk chunk;
    while (walk.Next(&chunk)) {
        uint32_t records = 0;
        GameDataSpan offsets;
        if (chunk.tag != GameData_Tag("CODE") || !chunk.body.List(0, &records, &offsets))
            continue;
        // Each record: {name, length, ...}; an entry with a length holds byte code.
        for (uint32_t i = 0; i < records; ++i) {
            uint32_t length = 0;
            if (image.Read(offsets.Word(i) + 4, &length) && length > 0)
                return true;
        }
    }
    return false;
}

void CodeBind_RequireProgramCode(const GameDataImage& image)
{
    if (CodeBind_ProgramHasTable() || g_ByteCodeMode)
        return;
    GameDataChunkWalk walk(image);
    GameDataChunk chunk;
    while (walk.Next(&chunk)) {
        std::string error;
        if (chunk.tag == GameData_Tag("CODE") && !CodeBind_Compare(chunk.body, image, nullptr, 0, &error))
            GameData_Fatal("This program holds none of the game's native code (%s): start the game with the "
                           "program built with its code\n",
                           error.c_str());
    }
}
