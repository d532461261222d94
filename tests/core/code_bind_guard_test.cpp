// The bind guard's comparison of a data file's code entries with a table.
#include "core/code_bind_guard.h"

#include "core/game_data.h"
#include "gamedata/writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

std::vector<uint8_t> CodeFile(const std::vector<std::string>& names)
{
    gamedata::GameProject p;
    std::vector<gamedata::CodeRecord> entries;
    for (const std::string& n : names)
        entries.push_back({n, {}, 0, 0, {}});
    p.code.entries = entries;
    return gamedata::GameData_Build(p);
}

GameDataSpan FileChunk(const std::vector<uint8_t>& file, const char* tag)
{
    GameDataChunkWalk walk(GameDataImage{{file.data(), uint32_t(file.size())}});
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        if (chunk.tag == gamedata::Tag(tag))
            return chunk.body;
    return {};
}

GameDataSpan CodeChunk(const std::vector<uint8_t>& file)
{
    return FileChunk(file, "CODE");
}

const CompiledScriptEntry kTable[] = {{"ovl_Script_a", {}, nullptr}, {"ovl_Script_b", {}, nullptr},
                                      {"ovl_Object_o_x_Create_0", {}, nullptr}};

TEST(CodeBindGuard, RefusesTheFirstDifferenceOrTheFirstUnmatchedEntry)
{
    struct Case {
        std::vector<std::string> file;
        int32_t tableCount;
        const char* error; // empty: accepted
    };
    const Case cases[] = {
        {{"ovl_Script_a", "ovl_Script_b", "ovl_Object_o_x_Create_0"}, 3, ""},
        {{"ovl_Script_a", "ovl_Script_c", "ovl_Object_o_x_Create_1"}, 3,
         "code entry 1 is \"ovl_Script_c\" in the game data but \"ovl_Script_b\" in this program"},
        {{"ovl_Script_a", "ovl_Script_b", "ovl_Object_o_x_Create_0", "ovl_Script_new"}, 3,
         "the game data has 4 code entries and this program 3; the first that only the game data has is entry 3 "
         "\"ovl_Script_new\""},
        {{"ovl_Script_a"}, 3,
         "the game data has 1 code entries and this program 3; the first that only this program has is entry 1 "
         "\"ovl_Script_b\""},
        {{}, 0, ""},
        {{"ovl_Script_a", ""}, 2, "code entry 1 is \"\" in the game data but \"ovl_Script_b\" in this program"},
        // A name that is the other's start differs too, either way round.
        {{"ovl_Script_"}, 1, "code entry 0 is \"ovl_Script_\" in the game data but \"ovl_Script_a\" in this program"},
        {{"ovl_Script_ab"}, 1,
         "code entry 0 is \"ovl_Script_ab\" in the game data but \"ovl_Script_a\" in this program"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = CodeFile(c.file);
        std::string error;
        const bool ok = CodeBind_Compare(CodeChunk(file), GameDataImage{{file.data(), uint32_t(file.size())}}, kTable,
                                         c.tableCount, &error);
        EXPECT_EQ(ok, *c.error == '\0') << error;
        EXPECT_EQ(error, c.error);
    }
}

// A name that runs into the file's end is refused, however much of the
// linked name it matches, and a name the file's end terminates is read.
TEST(CodeBindGuard, ANameAtTheFilesEndIsReadOnlyWithItsTerminator)
{
    const struct {
        const char* tail; // the bytes the file ends with, the entry's name pointing at them
        size_t size;
        const char* error;
    } cases[] = {
        {"ovl_Script_a", 12, "code entry 0 of CODE lies outside the file"},
        {"ovl_Script_", 11, "code entry 0 of CODE lies outside the file"},
        {"ovl_Script_ab", 13, "code entry 0 of CODE lies outside the file"},
        {"ovl_Script_a", 13, ""},
        {"ovl_Script_", 12, "code entry 0 is \"ovl_Script_\" in the game data but \"ovl_Script_a\" in this program"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = CodeFile({"ovl_Script_b"});
        const GameDataSpan chunk = CodeChunk(file);
        const uint32_t chunkAt = uint32_t(chunk.data - file.data()), chunkSize = chunk.size;
        uint32_t recordAt = 0;
        std::memcpy(&recordAt, chunk.data + 4, 4); // the list's first offset: the record, whose first word names it
        const uint32_t tailAt = uint32_t(file.size());
        file.insert(file.end(), c.tail, c.tail + c.size);
        std::memcpy(file.data() + recordAt, &tailAt, 4);
        std::string error;
        const bool ok = CodeBind_Compare(GameDataSpan{file.data() + chunkAt, chunkSize},
                                         GameDataImage{{file.data(), uint32_t(file.size())}}, kTable, 1, &error);
        EXPECT_EQ(ok, *c.error == '\0') << c.tail << " " << c.size;
        EXPECT_EQ(error, c.error) << c.tail << " " << c.size;
    }
}

// Damaged files give an answer, never a read outside the image: the
// answer of reading and comparing each name alone, whether the damage is
// in the code list or in the names and their lengths (where a run of names
// is compared at once).
TEST(CodeBindGuard, SurvivesSeededDamage)
{
    const std::vector<uint8_t> good = CodeFile({"ovl_Script_a", "ovl_Script_b", "ovl_Object_o_x_Create_0"});
    const GameDataSpan chunk = CodeChunk(good), strings = FileChunk(good, "STRG");
    const uint32_t at = uint32_t(chunk.data - good.data()), stringsAt = uint32_t(strings.data - good.data());
    std::mt19937 random(38);
    for (int run = 0; run < 4000; ++run) {
        std::vector<uint8_t> file = good;
        for (int k = 0; k < 1 + run % 4; ++k)
            if (run % 2 == 0)
                file[at + random() % chunk.size] = uint8_t(random());
            else
                file[stringsAt + random() % strings.size] = uint8_t(random());
        if (run % 7 == 0) // the string table cut short too
            file.resize(file.size() - random() % 64);
        const GameDataImage image{{file.data(), uint32_t(file.size())}};
        const GameDataSpan damaged{file.data() + at, std::min<uint32_t>(chunk.size, uint32_t(file.size()) - at)};
        std::string error;
        const bool ok = CodeBind_Compare(damaged, image, kTable, 3, &error);
        // The answer of reading each name and comparing it.
        uint32_t records = 0;
        GameDataSpan offsets;
        bool plain = damaged.List(0, &records, &offsets) && records == 3;
        for (uint32_t i = 0; plain && i < records; ++i) {
            uint32_t nameAt = 0;
            const char* name = nullptr;
            plain = image.Read(offsets.Word(i), &nameAt) && image.Text(nameAt, &name) &&
                    std::strcmp(name != nullptr ? name : "", kTable[i].name) == 0;
        }
        EXPECT_EQ(ok, plain) << "run " << run << ": " << error;
    }
}

} // namespace
