#include "core/code_bind_guard.h"

#include "core/game_data.h"
#include "value/memory.h"
#include "value/uncleared.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The linked names laid out as the string table lays out its texts, {u32
// length, the bytes, 0} one after another, made once for a table: the
// generator writes the file's code names so, in code order, and a run of
// names that lie as the table's do then compares in one memcmp.
//
// Each part is made uncleared and written once: the runner's operator new
// cleared the blocks, and an assign or a resize wrote them again before they
// were filled.
struct LinkedNames {
    const CompiledScriptEntry* entries = nullptr;
    UnclearedVector<const char*> names; // the entries' name pointers when laid out
    std::unique_ptr<uint8_t[], MemoryBlockFree> layout;
    UnclearedVector<uint32_t> textAt; // entry i's text in the layout; one more: where a next text would start
};

const LinkedNames& LinkedLayout(const CompiledScriptEntry* entries, uint32_t count)
{
    static LinkedNames& laid = *new LinkedNames; // the program's one table: laid out once
    bool same = laid.entries == entries && laid.names.size() == count;
    for (uint32_t i = 0; same && i < count; ++i)
        same = laid.names[i] == entries[i].name;
    if (same)
        return laid;
    laid.entries = entries;
    laid.names.clear();
    laid.textAt.clear();
    laid.names.reserve(count);
    laid.textAt.reserve(size_t(count) + 1);
    // The names' lengths first, so that the layout is made at its size once
    // (grown as it filled, it was made and cleared three times over).
    // The names lie in the program's read-only data, cold at a process's
    // first load: each is asked for kNameLead entries ahead (a prefetch,
    // which never faults), so that its read overlaps the lengths before it.
    constexpr uint32_t kNameLead = 8;
    size_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kNameLead < count)
            __builtin_prefetch(entries[i + kNameLead].name);
        laid.textAt.push_back(uint32_t(std::strlen(entries[i].name != nullptr ? entries[i].name : "")));
        bytes += 4 + laid.textAt[i] + 1;
    }
    // Made at its size and filled in place: each text's length word, then
    // its bytes with the terminator, one copy each.
    laid.layout.reset(static_cast<uint8_t*>(Memory_Alloc(std::max<size_t>(bytes, 1), MEM_HERE, false)));
    if (laid.layout == nullptr)
        throw std::bad_alloc();
    uint8_t* const begin = laid.layout.get();
    uint8_t* out = begin;
    for (uint32_t i = 0; i < count; ++i) {
        laid.names.push_back(entries[i].name);
        const char* name = entries[i].name != nullptr ? entries[i].name : "";
        const uint32_t length = laid.textAt[i];
        const uint8_t word[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
        std::memcpy(out, word, 4);
        out += 4;
        laid.textAt[i] = uint32_t(out - begin);
        std::memcpy(out, name, length + 1);
        out += length + 1;
    }
    laid.textAt.push_back(uint32_t(bytes) + 4);
    return laid;
}

// Entry i read and compared alone: false with the error.
bool CompareEntry(const GameDataSpan& offsets, const GameDataImage& image, uint32_t i, const char* linked,
                  std::string* error)
{
    uint32_t nameAt = 0;
    // Nearly always the file's name is the linked one, its terminator
    // within the file: one compare of the bytes proves the name readable
    // and equal. Anything else is read and told as below.
    if (image.Read(offsets.Word(i), &nameAt) && nameAt != 0 && nameAt < image.size) {
        const size_t length = std::strlen(linked);
        if (length < image.size - nameAt && std::memcmp(image.data + nameAt, linked, length + 1) == 0)
            return true;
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
    return true;
}

} // namespace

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
    const uint32_t compared = std::min(records, table);
    const LinkedNames* laid = compared > 0 ? &LinkedLayout(entries, table) : nullptr;
    const auto linkedName = [&](uint32_t i) { return entries[i].name != nullptr ? entries[i].name : ""; };
    // Runs of names that lie apart as the table's do: one compare of the
    // run's bytes, length words and terminators included; a run that differs
    // anywhere is compared entry by entry, which finds and tells the first.
    const auto nameOffset = [&](uint32_t i, int64_t* at) {
        uint32_t nameAt = 0;
        const bool read = image.Read(offsets.Word(i), &nameAt);
        *at = nameAt;
        return read;
    };
    for (uint32_t i = 0; i < compared;) {
        int64_t at = 0;
        uint32_t end = i + 1;
        if (nameOffset(i, &at)) {
            const int64_t shift = at - int64_t(laid->textAt[i]);
            for (int64_t next = 0; end < compared && nameOffset(end, &next) &&
                                   next - int64_t(laid->textAt[end]) == shift;)
                ++end;
            const int64_t from = shift + int64_t(laid->textAt[i]) - 4, to = shift + int64_t(laid->textAt[end]) - 4;
            if (from >= 0 && to <= int64_t(image.size) &&
                std::memcmp(image.data + from, laid->layout.get() + laid->textAt[i] - 4, size_t(to - from)) == 0) {
                i = end;
                continue;
            }
        }
        for (; i < end; ++i)
            if (!CompareEntry(offsets, image, i, linkedName(i), error))
                return false;
    }
    if (records == table)
        return true;
    const uint32_t first = compared;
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
