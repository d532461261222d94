#include "core/load_support.h"
#include "gamedata/writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

namespace {

using gamedata::CGameDataWriter;
using gamedata::GameProject;

GameProject Project(uint8_t version)
{
    GameProject p;
    auto& h = p.header;
    h.version = version;
    h.debugDisabled = 0;
    h.fileName = "file";
    h.configName = "Cfg";
    h.lastInstanceId = 100123;
    h.lastTileId = 10000456;
    h.gameId = 0xDEADBEEF;
    for (int i = 0; i < 16; ++i)
        h.guid[i] = uint8_t(i + 1);
    h.gameName = "RoundTrip";
    h.major = 2;
    h.windowWidth = 800;
    h.windowHeight = 450;
    h.flags = 0x11001;
    h.displayName = "Round Trip";
    h.value104 = 0x0123456789ABCDEFull;
    h.featureMask = 0x55;
    h.value120 = 120;
    h.value124 = 124;
    h.roomOrder = {3, 1, 2, 0};
    h.gameSpeed = 50.0f;
    return p;
}

// The same file with the string table first, so that shrinking the header's
// tail moves no text.
std::vector<uint8_t> StringsFirst(uint8_t version)
{
    CGameDataWriter w;
    w.AddStringTable();
    gamedata::Gen8_Write(w, Project(version));
    return w.Finish();
}

// Drops the last `k` bytes of a chunk and keeps the FORM size right.
void ShrinkChunk(std::vector<uint8_t>& f, size_t chunkAt, uint32_t k)
{
    const uint32_t size = U32At(f, chunkAt + 4);
    const size_t end = chunkAt + 8 + size;
    f.erase(f.begin() + ptrdiff_t(end - k), f.begin() + ptrdiff_t(end));
    SetU32(f, chunkAt + 4, size - k);
    SetU32(f, 4, uint32_t(f.size() - 8));
}

// Runs the prescan alone over an exactly sized copy; its log (with the
// reporter's messages) comes back in `output`. It refuses damage by its
// answer, never by ending the process.
bool Prescan(const std::vector<uint8_t>& file, std::unique_ptr<uint8_t[]>* keep, std::string* output)
{
    const LoadResult r = LoadFile(file, keep, false);
    *output = r.log;
    EXPECT_FALSE(r.exited) << r.log;
    return r.prescan;
}

} // namespace

TEST(GameData, TagsAreLittleEndianWords)
{
    EXPECT_EQ(GameData_Tag("GEN8"), 0x384E4547u);
    EXPECT_EQ(GameData_Tag("GEN8"), gamedata::Tag("GEN8"));
    EXPECT_STREQ(GameData_TagText(0x384E4547u).text, "GEN8");
    EXPECT_STREQ(GameData_TagText(0x0A004142u).text, "BA??");
}

TEST(GameData, WriterRoundTrip)
{
    for (uint8_t version : {7, 8, 10, 11, 12, 13, 14, 15, 16}) {
        SCOPED_TRACE(int(version));
        const GameProject p = Project(version);
        CGameDataWriter w;
        gamedata::Gen8_Write(w, p);
        w.AddChunk("ZERO");
        w.AddChunk("UNKN").U32(0xABCD).Text("extra");
        w.AddStringTable();
        const std::vector<uint8_t> file = w.Finish();

        std::unique_ptr<uint8_t[]> keep;
        std::string output;
        ASSERT_TRUE(Prescan(file, &keep, &output)) << output;
        const LoadedGameData& g = g_GameData;
        ASSERT_TRUE(g.hasHeader);
        const GameHeader& h = g.header;
        const bool v8 = version >= 8;
        EXPECT_EQ(h.tag, GameData_Tag("GEN8"));
        EXPECT_EQ(h.version, version);
        EXPECT_EQ(h.debugDisabled, 0);
        EXPECT_EQ(g.configName, "Cfg");
        EXPECT_EQ(g.gameName, "RoundTrip");
        EXPECT_EQ(h.lastInstanceId, 100123u);
        EXPECT_EQ(h.lastTileId, 10000456u);
        EXPECT_EQ(h.gameId, 0xDEADBEEFu);
        EXPECT_EQ(h.guid[0], 1);
        EXPECT_EQ(h.guid[15], 16);
        EXPECT_EQ(h.major, v8 ? 2 : 0);
        EXPECT_EQ(h.windowWidth, v8 ? 800u : 0u);
        EXPECT_EQ(h.windowHeight, v8 ? 450u : 0u);
        EXPECT_EQ(h.flags, v8 ? 0x11001u : 0u);
        EXPECT_EQ(g.noExternalLibraries, v8);
        EXPECT_EQ(g.extensionFlag, v8);
        EXPECT_EQ(g.displayName, version >= 10 ? "Round Trip" : "");
        EXPECT_EQ(h.value104, version >= 11 ? 0x0123456789ABCDEFull : 0u);
        EXPECT_EQ(h.featureMask, version >= 12 ? 0x55u : ~uint64_t(0));
        EXPECT_EQ(h.value120, version >= 13 ? 120u : 0u);
        EXPECT_EQ(h.value124, version >= 14 ? 124u : 0u);
        ASSERT_EQ(h.roomCount, 4u);
        EXPECT_EQ(h.RoomAt(0), 3u);
        EXPECT_EQ(h.RoomAt(3), 0u);
        EXPECT_EQ(h.RoomAt(4), 0u); // outside the order
        EXPECT_EQ(h.hasGameSpeed, version >= 14);
        if (h.hasGameSpeed) {
            EXPECT_EQ(h.gameSpeed, 50.0f);
        }
        EXPECT_EQ(g.newCodeFormat, version >= 15);
        EXPECT_EQ(g.layeredMode, v8);

        // The chunk walk sees every chunk in file order, the empty one included.
        GameDataChunkWalk walk(g.image);
        GameDataChunk c;
        std::vector<std::pair<std::string, uint32_t>> seen;
        uint32_t expectAt = 16;
        while (walk.Next(&c)) {
            EXPECT_EQ(c.offset, expectAt);
            EXPECT_EQ(c.body.data, keep.get() + c.offset);
            seen.emplace_back(GameData_TagText(c.tag).text, c.body.size);
            expectAt = c.offset + c.body.size + 8;
        }
        EXPECT_FALSE(walk.Failed());
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].first, "GEN8");
        EXPECT_EQ(seen[1], (std::pair<std::string, uint32_t>("ZERO", 0)));
        EXPECT_EQ(seen[2], (std::pair<std::string, uint32_t>("UNKN", 8)));
        EXPECT_EQ(seen[3].first, "STRG");

        // Text offsets name the STRG entries' texts.
        const char* text = nullptr;
        const uint32_t unknAt = 16 + seen[0].second + 8 + 8;
        ASSERT_TRUE(g.image.Text(U32At(file, unknAt + 4), &text));
        EXPECT_STREQ(text, "extra");
        EXPECT_EQ(h.gameName, reinterpret_cast<const char*>(keep.get()) + U32At(file, 16 + 40));
        std::vector<std::string> strings;
        uint32_t length = 0;
        for (uint32_t i = 0; i < g.stringCount; ++i) {
            ASSERT_TRUE(GameData_String(i, &text, &length));
            EXPECT_EQ(std::strlen(text), length);
            strings.emplace_back(text);
        }
        EXPECT_FALSE(GameData_String(g.stringCount, &text, &length));
        EXPECT_NE(std::find(strings.begin(), strings.end(), "RoundTrip"), strings.end());
        EXPECT_NE(std::find(strings.begin(), strings.end(), "extra"), strings.end());
    }
}

TEST(GameData, TextsAreBoundsChecked)
{
    const uint8_t bytes[] = {'F', 'O', 'R', 'M', 'a', 'b', 0, 'c', 'd'};
    GameDataImage image{{bytes, sizeof bytes}};
    const char* text = reinterpret_cast<const char*>(1);
    EXPECT_TRUE(image.Text(0, &text));
    EXPECT_EQ(text, nullptr);                 // offset 0 is no text
    ASSERT_TRUE(image.Text(4, &text));
    EXPECT_STREQ(text, "ab");
    EXPECT_FALSE(image.Text(7, &text));       // runs to the end unended
    EXPECT_FALSE(image.Text(9, &text));
    EXPECT_FALSE(image.Text(0xFFFFFFFF, &text));
    // With its length: at every offset the same answer and text as the plain
    // read, and the text's own length.
    for (uint32_t at : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 9u, 0xFFFFFFFFu}) {
        const char* plain = nullptr;
        const char* counted = reinterpret_cast<const char*>(1);
        size_t length = 99;
        const bool ok = image.Text(at, &plain);
        EXPECT_EQ(image.Text(at, &counted, &length), ok) << at;
        EXPECT_EQ(counted, plain) << at;
        EXPECT_EQ(length, ok && plain != nullptr ? std::strlen(plain) : 0u) << at;
    }
    uint32_t v;
    EXPECT_FALSE(image.Read(6, &v));
    EXPECT_TRUE(image.Read(5, &v));
    EXPECT_FALSE(image.Read(0xFFFFFFFE, &v));
}

// A string-table text is known to end inside the image by the length word
// before it; every other word leaves the answer to the search for the end.
// Both answer alike at every offset of images whose words before the texts
// tell the truth, run past the end, land short on a text byte or on an
// earlier terminator, or claim the most a word holds.
TEST(GameData, TextsByTheirLengthWordsAnswerAsTheSearch)
{
    const auto word = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<uint8_t> abc{'a', 'b', 'c', 0}, unended{'x', 'y'};
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } kImages[] = {
        {"true lengths", join({word(3), abc, word(0), {0}, word(3), abc})},
        {"a length past the end", join({word(3), abc, word(40), abc})},
        {"a length onto a text byte", join({word(1), abc})},
        {"a length onto an earlier terminator", join({word(5), {'a', 0, 'b', 0, 'c', 0}})},
        {"the most a word holds", join({word(0xFFFFFFFFu), abc})},
        {"an unended last text", join({word(3), abc, word(2), unended})},
        {"a length inside an unended text", join({word(3), abc, word(1), unended})},
        {"its length the last word", join({abc, word(0)})},
        {"texts without words before them", {'a', 0, 'b', 'c', 0, 0, 'd', 0}},
    };
    for (const auto& image : kImages) {
        SCOPED_TRACE(image.what);
        const GameDataImage file{{image.bytes.data(), uint32_t(image.bytes.size())}};
        for (uint32_t at = 0; at <= file.size + 1; ++at) {
            const char* byWord = reinterpret_cast<const char*>(1);
            const char* searched = reinterpret_cast<const char*>(1);
            size_t length = 0;
            const bool found = file.Text(at, &searched, &length);
            EXPECT_EQ(file.Text(at, &byWord), found) << at;
            EXPECT_EQ(byWord, searched) << at;
            const bool ends = at != 0 && at < file.size && std::memchr(file.data + at, 0, file.size - at) != nullptr;
            EXPECT_EQ(found, at == 0 || ends) << at;
        }
    }
}

// Damaged files: each is refused with a clear message and nothing is read
// past the end.
TEST(GameData, BadFilesAreRefused)
{
    const std::vector<uint8_t> good = StringsFirst(15);
    const size_t gen8 = ChunkAt(good, "GEN8");
    const size_t strg = ChunkAt(good, "STRG");
    const uint32_t gen8Size = U32At(good, gen8 + 4);
    const std::string n = std::to_string(good.size());
    const std::string form = std::to_string(good.size() - 8);
    using Mutate = void (*)(std::vector<uint8_t>&, size_t gen8, size_t strg, uint32_t gen8Size);
    struct Case {
        const char* what;
        Mutate mutate;
        std::string message;
    };
    const Case cases[] = {
        {"truncated by a byte", [](auto& f, size_t, size_t, uint32_t) { f.pop_back(); },
         "unexpected size " + std::to_string(good.size() - 1) + " szFORM " + form},
        {"one byte too many", [](auto& f, size_t, size_t, uint32_t) { f.push_back(0); },
         "unexpected size " + std::to_string(good.size() + 1) + " szFORM " + form},
        {"FORM size one off", [](auto& f, size_t, size_t, uint32_t) { SetU32(f, 4, U32At(f, 4) + 1); },
         "unexpected size " + n + " szFORM " + std::to_string(good.size() - 7)},
        {"no FORM header", [](auto& f, size_t, size_t, uint32_t) { f.resize(7); }, "7 bytes is too short"},
        {"empty file", [](auto& f, size_t, size_t, uint32_t) { f.clear(); }, "0 bytes is too short"},
        {"chunk past the end",
         [](auto& f, size_t g, size_t, uint32_t s) { SetU32(f, g + 4, s + 1); },
         "chunk GEN8 at offset " + std::to_string(gen8) + " (" + std::to_string(gen8Size + 1) +
             " bytes) runs past the end of the file (" + n + " bytes)"},
        {"chunk size near 4 GB", [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 4, 0xFFFFFFF8u); },
         "runs past the end"},
        {"chunk header cut short",
         [](auto& f, size_t, size_t, uint32_t) {
             f.insert(f.end(), {'T', 'A', 'I', 'L'});
             SetU32(f, 4, uint32_t(f.size() - 8));
         },
         "the chunk header at offset " + n + " runs past the end"},
        {"header without its version",
         [](auto& f, size_t g, size_t, uint32_t s) { ShrinkChunk(f, g, s - 1); }, "ends before its version"},
        {"header without its room count",
         [](auto& f, size_t g, size_t, uint32_t s) { ShrinkChunk(f, g, s - 130); },
         "header chunk GEN8 (version 15, 130 bytes) ends before its room count"},
        {"room order past the header",
         [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 8 + 128, 0x40000000); }, "ends before its room order"},
        {"room count near 4 G",
         [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 8 + 128, 0xFFFFFFFF); }, "ends before its room order"},
        {"header without its game speed",
         [](auto& f, size_t g, size_t, uint32_t) { ShrinkChunk(f, g, 1); }, "ends before its game speed"},
        {"game name outside the file",
         [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 8 + 40, uint32_t(f.size())); },
         "the game name of header chunk GEN8 (string offset " + n + ") lies outside the file"},
        {"game name without its end",
         [](auto& f, size_t g, size_t, uint32_t) {
             f.back() = 'x';
             SetU32(f, g + 8 + 40, uint32_t(f.size() - 1));
         },
         "the game name"},
        {"display name outside the file",
         [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 8 + 100, 0xFFFFFFF0u); }, "the display name"},
        {"configuration name outside the file",
         [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 8 + 8, 0x7FFFFFFFu); }, "the configuration name"},
        {"window wider than the bound",
         [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 8 + 60, 1u << 25); },
         "the window size 33554432 x 450 of header chunk GEN8 is larger than 16384"},
        {"window height at the top of the range",
         [](auto& f, size_t g, size_t, uint32_t) { SetU32(f, g + 8 + 64, 0xFFFFFFFF); }, "x 4294967295 of header"},
        {"a chunk twice",
         [](auto& f, size_t, size_t s, uint32_t) {
             const std::vector<uint8_t> copy(f.begin() + long(s), f.begin() + long(s + 8 + U32At(f, s + 4)));
             f.insert(f.end(), copy.begin(), copy.end());
             SetU32(f, 4, uint32_t(f.size() - 8));
         },
         "chunk STRG appears twice (again at offset " + n + ")"},
        {"string table count past the chunk",
         [](auto& f, size_t, size_t s, uint32_t) { SetU32(f, s + 8, 0xFFFFFFFF); },
         "string table STRG (" + std::to_string(U32At(good, strg + 4)) + " bytes) cannot hold its 4294967295 offsets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f = good;
        c.mutate(f, gen8, strg, gen8Size);
        std::unique_ptr<uint8_t[]> keep;
        std::string output;
        EXPECT_FALSE(Prescan(f, &keep, &output));
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

TEST(GameData, EmptyChunksAreSkipped)
{
    // A header of size 0 is read by nobody: the file has no header then.
    CGameDataWriter w;
    w.AddChunk("GEN8");
    w.AddChunk("STRG");
    std::vector<uint8_t> f = w.Finish();
    std::unique_ptr<uint8_t[]> keep;
    std::string output;
    EXPECT_TRUE(Prescan(f, &keep, &output)) << output;
    EXPECT_FALSE(g_GameData.hasHeader);
    EXPECT_EQ(g_GameData.stringCount, 0u);
}

TEST(GameData, LayeredOnlyHeaderHasGameSpeed)
{
    GameProject p = Project(14);
    p.header.major = 1;
    const std::vector<uint8_t> f = gamedata::GameData_Build(p);
    std::unique_ptr<uint8_t[]> keep;
    std::string output;
    ASSERT_TRUE(Prescan(f, &keep, &output)) << output;
    EXPECT_FALSE(g_GameData.header.hasGameSpeed);
    EXPECT_FALSE(g_GameData.layeredMode);
}
