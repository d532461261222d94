#include "gamedata/project.h"
#include "gamedata/writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace gamedata;

namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    EXPECT_LE(at + 4, b.size());
    if (at + 4 > b.size())
        return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string TextAt(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

} // namespace

TEST(Writer, LittleEndianWritesAndPatches)
{
    CGameDataWriter w;
    CChunk& c = w.AddChunk("TEST");
    c.U8(0x11).Align(4).U16(0x2233).U32(0x44556677).I32(-2).U64(0x0102030405060708ull).F32(1.0f).Zeros(2);
    c.PatchU32(0, 0xA1B2C3D4);
    const std::vector<uint8_t> want = {
        0xD4, 0xC3, 0xB2, 0xA1,                         // patched over the byte and its padding
        0x33, 0x22, 0x77, 0x66, 0x55, 0x44, 0xFE, 0xFF, 0xFF, 0xFF,
        8, 7, 6, 5, 4, 3, 2, 1, 0x00, 0x00, 0x80, 0x3F, 0, 0,
    };
    EXPECT_EQ(c.Bytes(), want);
    EXPECT_THROW(c.PatchU32(c.Size() - 3, 0), std::out_of_range);
    EXPECT_THROW(w.AddChunk("GEN"), std::invalid_argument);
    EXPECT_EQ(Tag("GEN8"), 0x384E4547u);
}

TEST(Writer, FramingAndFixupsAcrossChunks)
{
    CGameDataWriter w;
    Label later = w.NewLabel();
    CChunk& a = w.AddChunk("AAAA");
    a.Text("hello").Ref(later);
    const Label slots[] = {later, Label{}, later};
    a.List(slots);
    w.AddChunk("EMPT");                  // empty chunks are kept
    CChunk& b = w.AddChunk("BBBB");
    b.U32(7);
    b.Bind(later);                       // bound after it was referenced
    b.U32(0xCAFE).Text("hello").Text("world");
    const Label self = b.Here();
    b.Ref(self);
    const std::vector<uint8_t> f = w.Finish();

    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(std::memcmp(f.data(), "FORM", 4), 0);
    EXPECT_EQ(U32At(f, 4), f.size() - 8);

    // AAAA at 8 (data 16, 24 bytes), EMPT at 40, BBBB at 48 (data 56), STRG last.
    EXPECT_EQ(U32At(f, 8), Tag("AAAA"));
    EXPECT_EQ(U32At(f, 12), 24u);
    EXPECT_EQ(U32At(f, 40), Tag("EMPT"));
    EXPECT_EQ(U32At(f, 44), 0u);
    EXPECT_EQ(U32At(f, 48), Tag("BBBB"));
    const uint32_t bAt = 56;
    const uint32_t laterAt = bAt + 4;
    EXPECT_EQ(U32At(f, laterAt), 0xCAFEu);
    EXPECT_EQ(U32At(f, 20), laterAt);
    EXPECT_EQ(U32At(f, 24), 3u);                               // list count
    EXPECT_EQ(U32At(f, 28), laterAt);
    EXPECT_EQ(U32At(f, 32), 0u);                               // empty slot
    EXPECT_EQ(U32At(f, 36), laterAt);
    EXPECT_EQ(U32At(f, bAt + 16), bAt + 16);                   // Here() names its own place

    // Equal texts share one entry; an offset names the text, its length is before it.
    const uint32_t hello = U32At(f, 16);
    EXPECT_EQ(U32At(f, bAt + 8), hello);
    EXPECT_EQ(TextAt(f, hello), "hello");
    EXPECT_EQ(U32At(f, hello - 4), 5u);
    EXPECT_EQ(TextAt(f, U32At(f, bAt + 12)), "world");

    const uint32_t strgAt = bAt + U32At(f, 52);
    EXPECT_EQ(U32At(f, strgAt), Tag("STRG"));
    EXPECT_EQ(strgAt + 8 + U32At(f, strgAt + 4), f.size());
    EXPECT_EQ(U32At(f, strgAt + 8), 2u);
    EXPECT_EQ(U32At(f, strgAt + 12) + 4, hello);
}

// A chunk of an odd size is padded to a word, so the next chunk's data, and
// what it aligns from its own start, lie on word boundaries of the file (the
// sequence reader rounds its cursor from the file's start).
TEST(Writer, ChunksStartOnWordBoundaries)
{
    CGameDataWriter w;
    w.AddChunk("ODD3").U8(1).U8(2).U8(3);
    CChunk& b = w.AddChunk("NEXT");
    b.U8(9).Align(4);
    const Label aligned = b.Here();
    b.U32(0xCAFE).Ref(aligned);
    w.AddChunk("LAST").U8(7); // the last chunk too: the FORM size covers its padding
    const std::vector<uint8_t> f = w.Finish();
    EXPECT_EQ(U32At(f, 12), 4u) << "the odd chunk's size with its padding";
    EXPECT_EQ(f[19], 0);
    EXPECT_EQ(U32At(f, 20), Tag("NEXT"));
    EXPECT_EQ(U32At(f, 24), 12u);
    const uint32_t at = U32At(f, 28 + 8);
    EXPECT_EQ(at % 4, 0u);
    EXPECT_EQ(U32At(f, at), 0xCAFEu);
    EXPECT_EQ(U32At(f, 40), Tag("LAST"));
    EXPECT_EQ(U32At(f, 44), 4u);
    EXPECT_EQ(f.size(), 52u);
    EXPECT_EQ(U32At(f, 4), f.size() - 8);
}

TEST(Writer, StringTablePlacement)
{
    {
        CGameDataWriter w;                // no texts: no STRG
        w.AddChunk("ONLY").U32(1);
        EXPECT_EQ(w.Finish().size(), 8u + 8 + 4);
    }
    CGameDataWriter w;
    w.AddStringTable();
    w.AddChunk("LAST").Text("x");
    EXPECT_THROW(w.AddStringTable(), std::logic_error);
    const std::vector<uint8_t> f = w.Finish();
    EXPECT_EQ(U32At(f, 8), Tag("STRG"));
    const uint32_t lastAt = 16 + U32At(f, 12);
    EXPECT_EQ(U32At(f, lastAt), Tag("LAST"));
    EXPECT_EQ(TextAt(f, U32At(f, lastAt + 8)), "x");
}

TEST(Writer, UnboundLabelIsAnError)
{
    CGameDataWriter w;
    w.AddChunk("REFS").Ref(w.NewLabel());
    EXPECT_THROW(w.Finish(), std::logic_error);
    EXPECT_THROW(w.AddChunk("X").Bind(Label{}), std::invalid_argument);
}

// The header's layout by version: where the room count lies, and whether the
// game speed follows the room order.
TEST(Writer, HeaderLayoutByVersion)
{
    struct Case {
        uint8_t version;
        uint32_t roomCountAt;
        bool speed;
    };
    const Case cases[] = {{7, 44, false}, {8, 100, false}, {9, 100, false}, {10, 104, false}, {11, 112, false},
                          {12, 120, false}, {13, 124, false}, {14, 128, true}, {15, 128, true}, {17, 128, true}};
    for (const Case& c : cases) {
        GameProject p;
        p.header.version = c.version;
        p.header.gameName = "Game";
        p.header.displayName = "Shown";
        p.header.windowWidth = 320;
        p.header.windowHeight = 200;
        p.header.flags = 0x1001;
        p.header.value104 = 0x1111222233334444ull;
        p.header.featureMask = 0x5;
        p.header.value120 = 120;
        p.header.value124 = 124;
        p.header.roomOrder = {2, 0, 1};
        p.header.gameSpeed = 30.0f;
        const std::vector<uint8_t> f = GameData_Build(p);
        SCOPED_TRACE(int(c.version));
        ASSERT_EQ(U32At(f, 8), Tag("GEN8"));
        const uint32_t size = U32At(f, 12);
        const size_t h = 16;
        EXPECT_EQ(f[h + 1], c.version);
        EXPECT_EQ(TextAt(f, U32At(f, h + 40)), "Game");
        EXPECT_EQ(TextAt(f, U32At(f, h + 8)), "Default");
        EXPECT_EQ(U32At(f, h + 4), 0u); // no file name
        EXPECT_EQ(U32At(f, h + c.roomCountAt), 3u);
        EXPECT_EQ(U32At(f, h + c.roomCountAt + 4), 2u);
        EXPECT_EQ(U32At(f, h + c.roomCountAt + 12), 1u);
        if (c.version >= 8) {
            EXPECT_EQ(U32At(f, h + 60), 320u);
            EXPECT_EQ(U32At(f, h + 64), 200u);
            EXPECT_EQ(U32At(f, h + 68), 0x1001u);
        }
        if (c.version >= 10) {
            EXPECT_EQ(TextAt(f, U32At(f, h + 100)), "Shown");
        }
        if (c.version >= 12) {
            EXPECT_EQ(U32At(f, h + 112), 5u);
        }
        if (c.version >= 13) {
            EXPECT_EQ(U32At(f, h + 120), 120u);
        }
        if (c.version >= 14) {
            EXPECT_EQ(U32At(f, h + 124), 124u);
        }
        const uint32_t orderEnd = c.roomCountAt + 16;
        if (c.speed) {
            EXPECT_EQ(size, orderEnd + 44);
            const uint32_t bits = U32At(f, h + 172 + 4 * 3);
            float speed;
            std::memcpy(&speed, &bits, 4);
            EXPECT_EQ(speed, 30.0f);
        } else {
            EXPECT_EQ(size, orderEnd);
        }
    }
}

TEST(Project, ReadsGameJson)
{
    GameProject p;
    std::string error;
    ASSERT_TRUE(GameProject_Parse(R"({
        "name": "G", "display_name": "Shown", "config": "Cfg", "header_version": 13,
        "major_version": 1, "game_id": 77, "flags": 4096, "debug": true,
        "window": {"width": 300, "height": 200}, "game_speed": 50.5,
        "rooms": ["r_a", "r_b"], "options": {"window_colour": "#2E6B8F"}
    })", "t", &p, &error)) << error;
    EXPECT_EQ(p.header.gameName, "G");
    EXPECT_EQ(p.header.displayName, "Shown");
    EXPECT_EQ(p.header.configName, "Cfg");
    EXPECT_EQ(p.header.version, 13);
    EXPECT_EQ(p.header.major, 1);
    EXPECT_EQ(p.header.gameId, 77u);
    EXPECT_EQ(p.header.flags, 0x1000u);
    EXPECT_EQ(p.header.debugDisabled, 0);
    EXPECT_EQ(p.header.windowWidth, 300u);
    EXPECT_EQ(p.header.windowHeight, 200u);
    EXPECT_EQ(p.header.gameSpeed, 50.5f);
    ASSERT_EQ(p.rooms.size(), 2u);
    EXPECT_EQ(p.rooms[1].name, "r_b");
    EXPECT_EQ(p.header.roomOrder, (std::vector<uint32_t>{0, 1}));
    ASSERT_TRUE(p.options.has_value());
    EXPECT_EQ(p.options->windowColour, 0x8F6B2Eu); // 0xBBGGRR

    // The demo test's project reads too.
    ASSERT_TRUE(GameProject_Read(std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/demo", &p, &error)) << error;
    EXPECT_FALSE(p.rooms.empty());
}

TEST(Project, RefusesBadGameJson)
{
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"name": "G", "colour": 1})", "unknown key \"colour\""},
        {R"({"display_name": "x"})", "needs a \"name\""},
        {R"({"name": 5})", "\"name\": expected a string"},
        {R"({"name": "G", "header_version": 0})", "from 1 to 255"},
        {R"({"name": "G", "header_version": 15.5})", "expected an integer"},
        {R"({"name": "G", "window": {"width": 0}})", "width: expected an integer from 1"},
        {R"({"name": "G", "window": {"depth": 3}})", "unknown key \"depth\""},
        {R"({"name": "G", "game_speed": -1})", "above 0"},
        {R"({"name": "G", "flags": 4294967296})", "to 4294967295"},
        {R"({"name": "G", "rooms": ["a", "a"]})", "unique"},
        {R"({"name": "G", "rooms": "a"})", "expected an array"},
        {R"({"name": "G", "options": {"window_colour": "#12345"}})", "window_colour: expected a colour"},
        {R"({"name": "G", "options": {"window_colour": "#12345G"}})", "window_colour: expected a colour"},
        {R"({"name": "G", "options": {"scale": 1}})", "unknown key \"scale\""},
        {R"({"name": "G")", "t:1:"},
        {"{\n\"name\": \"G\",\n\"rooms\" []}", "t:3:"},
        {R"({"name": "G"} {})", "t:1:"},
        {R"(["name"])", "expected a JSON object"},
        {"", "unexpected end"},
    };
    for (const Case& c : cases) {
        GameProject p;
        std::string error;
        EXPECT_FALSE(GameProject_Parse(c.json, "t", &p, &error)) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << " gave: " << error;
    }
    GameProject p;
    std::string error;
    EXPECT_FALSE(GameProject_Read("/nonexistent-folder", &p, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(Writer, RelativeReferencesAndNamedLabels)
{
    CGameDataWriter w;
    CChunk& a = w.AddChunk("AAAA");
    a.U32(0).RelRef(w.NamedLabel("later")).Ref(w.NamedLabel("inside"));
    CChunk& b = w.AddChunk("BBBB");
    b.U32(1).U32(2).U32(3);
    b.BindAt(w.NamedLabel("inside"), 4); // the second word, bound after it was written
    b.Bind(w.NamedLabel("later"));
    b.U32(4);
    EXPECT_EQ(w.NamedLabel("later").id, w.NamedLabel("later").id);
    EXPECT_NE(w.NamedLabel("later").id, w.NamedLabel("inside").id);
    EXPECT_THROW(b.BindAt(w.NewLabel(), b.Size() + 1), std::out_of_range);
    const std::vector<uint8_t> f = w.Finish();
    // AAAA data at 16 (fields at 16, 20, 24); BBBB data at 16 + 12 + 8 = 36.
    EXPECT_EQ(U32At(f, 20), 36u + 12 - 20); // from the field to the label
    EXPECT_EQ(U32At(f, 24), 36u + 4);
}
