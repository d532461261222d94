// The second pass over writer-made files: the chunk log, the failure paths,
// the reference chains of both code formats, the header's versions, the
// texture pages, the code lists and the compiled game's binding; and seeded
// damage to the fixtures, which must load or fail cleanly.
#include "core/command_line.h"
#include "core/game_loading.h"
#include "core/load_support.h"
#include "gamedata/writer.h"
#include "value/exception.h"
#include "value/value_cases.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using gamedata::CodeRecord;
using gamedata::CodeReference;
using gamedata::GameProject;

// Instruction words: a push of a variable (type 5) and a call (type 2), each
// followed by its 4-byte operand.
constexpr uint32_t kPushV = 0x45050000;
constexpr uint32_t kCallI = 0x59020000;

// --- the compiled game of these tests ---------------------------------------------------------

struct WalkCall {
    const char* what;
    TBObjectBase* self;
    TBObjectBase* other;
};
std::vector<WalkCall> g_WalkCalls;

RValue* InitScript(TBObjectBase* self, TBObjectBase* other, RValue* result, int, RValue**)
{
    g_WalkCalls.push_back({"init", self, other});
    return result;
}

RValue* EndGame(TBObjectBase* self, TBObjectBase* other, RValue* result, int, RValue**)
{
    g_WalkCalls.push_back({"end", self, other});
    g_PendingRoomCode = -100; // a game end requested by the code itself
    return result;
}

void StepEvent(TBObjectBase* self, TBObjectBase* other)
{
    g_WalkCalls.push_back({"step", self, other});
}

FunctionSlot g_Slots[4];
const CompiledScriptEntry kWalkTable[] = {
    {"ovl_GlobalScript_init", {.script = InitScript}, &g_Slots[0]},
    {"ovl_Script_alpha_script", {.script = EndGame}, &g_Slots[1]},
    {"ovl_Object_o_thing_Step_0", {.event = StepEvent}, &g_Slots[2]},
    {"ovl_GlobalScript_second", {.script = InitScript}, &g_Slots[3]},
};
CompiledName g_Score{"score", -1}, g_Health{"health", -1}, g_X{"x", -1};
CompiledName* g_Variables[] = {&g_Score, &g_Health, &g_X, nullptr};
CompiledName g_ShowMessage{"show_message", 0}, g_Alpha{"ovl_Script_alpha_script", 0}, g_Missing{"not_there", 0};
CompiledName* g_Functions[] = {&g_ShowMessage, &g_Alpha, &g_Missing, nullptr};

// Links the table and allocates the record as RunnerLoadGame does.
void LinkTestGame(int32_t nameCount, CompiledName** variables = g_Variables, CompiledName** functions = g_Functions)
{
    static CompiledGameInfo game;
    game = CompiledGameInfo{nullptr, 0, nameCount, 4, 4, variables, functions, kWalkTable, nullptr};
    for (int i = 0; i < 4; ++i)
        g_Slots[i] = {kWalkTable[i].name, 100000 + i};
    for (CompiledName* const* v = variables; *v != nullptr; ++v)
        (*v)->id = -1;
    for (CompiledName* const* f = functions; *f != nullptr; ++f)
        (*f)->id = 0;
    CompiledGame_Link(&game);
    Memory_Free(g_pCompiledGameInfo);
    g_pCompiledGameInfo = static_cast<CompiledGameInfo*>(Memory_Alloc(sizeof(CompiledGameInfo), MEM_HERE, true));
    InitCompiledGameInfo(g_pCompiledGameInfo);
}

void UnlinkTestGame()
{
    CompiledGame_Link(nullptr);
    Memory_Free(g_pCompiledGameInfo);
    g_pCompiledGameInfo = nullptr;
}

void NoRoutine(RValue&, CInstance*, CInstance*, int, RValue*) {}

// --- the fixture files --------------------------------------------------------------------------

// A game with code in the format of its header version: two entries whose
// variable and function references form chains across them.
GameProject CodeGame(uint8_t version)
{
    const bool newFormat = version >= 15;
    GameProject p;
    p.header.version = version;
    p.header.gameName = "Code";
    p.header.roomOrder = {0};
    auto& c = p.code;
    c.strings = {"first string", "second string"};
    c.features = {{"feature_a"}, std::nullopt, {"feature_b"}};
    c.scripts = {{{"first", 0}}, {{"alpha_script", 1}}, std::nullopt};
    c.globalInit = {0, 3};
    c.gameEnd = {1};
    const uint32_t func = newFormat ? 1 : 0; // where a function reference's chain offset points
    CodeRecord a{"ovl_Script_a", {kPushV, 0, kPushV, 0, kPushV, 0, kCallI, 0}, 2, 1, {}};
    a.references = {{0, "score", false, 0x60000000}, {2, "lives"}, {4, "score", false, 0x60000000},
                    {6 + func, "show_message", true}};
    CodeRecord b{"ovl_Script_b", {kPushV, 0, kCallI, 0, kCallI, 0}, 0, 0, {}};
    b.references = {{0, "score", false, 0x60000000}, {2 + func, "alpha_script", true},
                    {4 + func, "show_message", true}};
    c.entries = {a, b};
    c.variables = gamedata::VariablesRecord{3, 0, 0, {{"score", -1, 0}, {"lives", -1, 1}, {"health", 0, 2}}};
    c.functions = gamedata::FunctionsRecord{{"show_message", "alpha_script"}, {{"ovl_Script_a", {"i", "j"}}}};
    return p;
}

std::vector<uint8_t> Build(const GameProject& p)
{
    return gamedata::GameData_Build(p);
}

// The code entries named as the linked test table names them, as a file
// built for that program has them (the load refuses any other).
GameProject ForTestTable(GameProject p)
{
    std::vector<CodeRecord>& entries = *p.code.entries;
    entries.resize(std::size(kWalkTable));
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].name = kWalkTable[i].name;
    return p;
}

// Where each code entry's words lie in the file, found through the CODE records.
std::vector<size_t> CodeWordsAt(const std::vector<uint8_t>& f, bool newFormat)
{
    const size_t code = ChunkAt(f, "CODE") + 8;
    std::vector<size_t> at;
    for (uint32_t i = 0; i < U32At(f, code); ++i) {
        const size_t record = U32At(f, code + 4 + 4 * i);
        at.push_back(newFormat ? record + 12 + int32_t(U32At(f, record + 12)) : record + 8);
    }
    return at;
}

struct WalkTest : testing::Test {
    void SetUp() override
    {
        BuiltinFunction_FreeTable();
        BuiltinFunction_Register("first_builtin", NoRoutine, 0);
        BuiltinFunction_Register("show_message", NoRoutine, 1);
        g_WalkCalls.clear();
        g_GameLoadHooks = {};
    }
    void TearDown() override
    {
        g_ByteCodeMode = false;
        LoadedGame_Reset();
        UnlinkTestGame();
        BuiltinFunction_FreeTable();
        g_GameLoadHooks = {};
    }
    std::unique_ptr<uint8_t[]> keep;
};

} // namespace

TEST_F(WalkTest, EveryChunkIsLoggedAndRead)
{
    const std::vector<uint8_t> f = Build(CodeGame(15));
    const LoadResult r = LoadFile(f, &keep);
    ASSERT_FALSE(r.exited) << r.log;
    EXPECT_TRUE(r.prescan && r.walk) << r.log;
    EXPECT_NE(r.log.find("initialise everything!"), std::string::npos);
    for (const char* step : {"ID_STRG\n", "Get Header Information\n", "InitOVLFunctions\n", "Code_Load()\n", "VARI_Load()\n"})
        EXPECT_NE(r.log.find(step), std::string::npos) << step;
    // One line per chunk, in file order.
    std::string expected;
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + U32At(f, at + 4)) {
        char line[96];
        std::snprintf(line, sizeof line, "Process Chunk: %.4s   %u  (%4.2fMB)\n",
                      reinterpret_cast<const char*>(f.data() + at), U32At(f, at + 4), U32At(f, at + 4) / 1048576.0);
        expected += line;
    }
    std::string logged;
    for (size_t at = r.log.find("Process Chunk"); at != std::string::npos; at = r.log.find("Process Chunk", at + 1))
        logged += r.log.substr(at, r.log.find('\n', at) + 1 - at);
    EXPECT_EQ(logged, expected);

    EXPECT_EQ(Script_Count(), 3);
    EXPECT_STREQ(Script_GetName(1), "alpha_script");
    EXPECT_EQ(Script_Get(2), nullptr);
    ASSERT_EQ(g_GameData.features.size(), 3u);
    EXPECT_STREQ(g_GameData.features[0], "feature_a");
    EXPECT_EQ(g_GameData.features[1], nullptr);
    EXPECT_EQ(g_CodeData.globCount, 2u);
    EXPECT_EQ(g_CodeData.globIndices.Word(1), 3u);
    EXPECT_EQ(g_GameData.ovenCount, 1u);
    ASSERT_EQ(CodeLocals_Count(), 1);
    EXPECT_STREQ(CodeLocals_Get(0)->name, "ovl_Script_a");
    ASSERT_EQ(CodeLocals_Get(0)->count, 2u);
    EXPECT_STREQ(CodeLocals_Get(0)->locals[1], "j");
    // The project's strings lead the string table.
    const char* text;
    uint32_t length;
    ASSERT_TRUE(GameData_String(1, &text, &length));
    EXPECT_STREQ(text, "second string");
}

TEST_F(WalkTest, FailurePaths)
{
    const std::vector<uint8_t> good = Build(CodeGame(15));
    {
        SCOPED_TRACE("FORM size one byte off");
        std::vector<uint8_t> f = good;
        SetU32(f, 4, U32At(f, 4) + 1);
        const LoadResult r = LoadFile(f, &keep);
        EXPECT_FALSE(r.prescan);
        EXPECT_FALSE(r.exited);
        EXPECT_NE(r.log.find("Error attempting to load wad file with unexpected size " + std::to_string(f.size()) +
                             " szFORM " + std::to_string(f.size() - 7)), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("Process Chunk"), std::string::npos); // no chunk is read
    }
    {
        SCOPED_TRACE("unknown tag");
        GameProject p = CodeGame(15);
        gamedata::CGameDataWriter w;
        gamedata::Gen8_Write(w, p);
        w.AddChunk("QQQQ").U32(1);
        gamedata::Scpt_Write(w, p);
        const LoadResult r = LoadFile(w.Finish(), &keep);
        EXPECT_TRUE(r.prescan);
        EXPECT_FALSE(r.walk);
        EXPECT_FALSE(r.exited);
        EXPECT_NE(r.log.find("unknown Chunk QQQQ:1364283729\n"), std::string::npos) << r.log;
        EXPECT_EQ(Script_Count(), 3); // the chunks after it are still read
    }
    {
        SCOPED_TRACE("unresolvable function");
        GameProject p = CodeGame(15);
        p.code.functions->names.push_back("no_such_function");
        const LoadResult r = LoadFile(Build(p), &keep);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.log.find("Error on load\nUnable to find function no_such_function\n"), std::string::npos) << r.log;
    }
    for (uint8_t version : {15, 14}) {
        SCOPED_TRACE("unresolvable variable, version " + std::to_string(version));
        std::vector<uint8_t> f = Build(CodeGame(version));
        const size_t vari = ChunkAt(f, "VARI") + 8 + (version >= 15 ? 12 : 0);
        SetU32(f, vari, uint32_t(f.size())); // just past the end
        const LoadResult r = LoadFile(f, &keep);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.log.find("Error on load\nUnable to find variable <string offset " + std::to_string(f.size()) +
                             " outside the file>\n"), std::string::npos) << r.log;
    }
    {
        SCOPED_TRACE("a reference chain that leaves the file");
        std::vector<uint8_t> f = Build(CodeGame(15));
        const size_t func = ChunkAt(f, "FUNC") + 8;
        SetU32(f, func + 4 + 8, uint32_t(f.size() - 2));
        const LoadResult r = LoadFile(f, &keep);
        EXPECT_TRUE(r.exited);
        EXPECT_NE(r.log.find("reference 0 of function show_message"), std::string::npos) << r.log;
    }
}

// Each reference gets its id: variables in the word after the chain offset
// with the top 5 bits kept; functions over the word itself (new format) or
// the word after it (old format). Old-format code also gets the current
// opcode numbering, operands untouched.
TEST_F(WalkTest, ReferenceChainsArePatchedInBothFormats)
{
    for (uint8_t version : {15, 14}) {
        SCOPED_TRACE(int(version));
        const bool newFormat = version >= 15;
        const std::vector<uint8_t> f = Build(CodeGame(version));
        const LoadResult r = LoadFile(f, &keep);
        ASSERT_FALSE(r.exited) << r.log;
        const std::vector<size_t> at = CodeWordsAt(f, newFormat);
        auto word = [&](int entry, int i) {
            uint32_t w;
            std::memcpy(&w, keep.get() + at[size_t(entry)] + 4 * size_t(i), 4);
            return w;
        };
        // Both formats give the first new name 100000: the tables started empty.
        const uint32_t score = 100000, lives = 100001;
        EXPECT_EQ(word(0, 1), 0x60000000u | score);
        EXPECT_EQ(word(0, 3), lives);
        EXPECT_EQ(word(0, 5), 0x60000000u | score);
        EXPECT_EQ(word(1, 1), 0x60000000u | score);
        EXPECT_EQ(word(0, 7), 1u);      // show_message: the second built-in
        EXPECT_EQ(word(1, 3), 100001u); // alpha_script: script 1
        EXPECT_EQ(word(1, 5), 1u);
        const uint32_t push = newFormat ? kPushV : 0x49050000u; // op 5 becomes 9
        const uint32_t call = newFormat ? kCallI : 0x58020000u; // op 25 becomes 24
        EXPECT_EQ(word(0, 0), push);
        EXPECT_EQ(word(0, 6), call);
        EXPECT_EQ(word(1, 2), call);
        EXPECT_EQ(Variable_GetName(int(score)), std::string("score"));
    }
}

TEST_F(WalkTest, OldFormatOpcodesAreRenumbered)
{
    GameProject p = CodeGame(14);
    const std::vector<uint32_t> before = {
        0x00000000, 0x01000000, 0x10000000, 0x11000000, 0xB6000000, 0x17000000, 0x1E000000, 0x1F000000,
        0x40000000, 0x11111111, 0x11111111, // op 0 with a double: operands stay
        0x41030000, 0x01000000, 0x01000000, // op 1 with a 64-bit integer
        0x42080000,                          // type 8 has no operand: the next word is an instruction
        0x01000000,
    };
    const std::vector<uint32_t> after = {
        0x00000000, 0x05000000, 0x14000000, 0x15000100, 0xB500A600, 0x16000000, 0x1D000000, 0x1F000000,
        0x40000000, 0x11111111, 0x11111111,
        0x45030000, 0x01000000, 0x01000000,
        0x46080000,
        0x05000000,
    };
    p.code.entries->push_back(CodeRecord{"ovl_Script_ops", before, 0, 0, {}});
    const std::vector<uint8_t> f = Build(p);
    const LoadResult r = LoadFile(f, &keep);
    ASSERT_FALSE(r.exited) << r.log;
    const size_t at = CodeWordsAt(f, false)[2];
    std::vector<uint32_t> got(after.size());
    std::memcpy(got.data(), keep.get() + at, 4 * got.size());
    EXPECT_EQ(got, after);
}

TEST_F(WalkTest, HeaderVersionsPlaceRoomCountAndGameSpeed)
{
    static uint32_t lastInstance, lastTile, rooms, secondRoom;
    g_GameLoadHooks.roomSetLastInstanceId = [](uint32_t id) { lastInstance = id; };
    g_GameLoadHooks.roomSetLastTileId = [](uint32_t id) { lastTile = id; };
    g_GameLoadHooks.roomOrderLoad = [](const GameHeader& h) {
        rooms = h.roomCount;
        secondRoom = h.RoomAt(1);
    };
    const struct {
        uint8_t version;
        int32_t major;
        bool speed;
    } cases[] = {{13, 2, false}, {14, 2, true}, {14, 1, false}, {15, 2, true}, {8, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " major " + std::to_string(c.major));
        GameProject p;
        p.header.version = c.version;
        p.header.major = c.major;
        p.header.roomOrder = {4, 7, 9};
        p.header.gameSpeed = 45.0f;
        p.header.lastInstanceId = 100777;
        p.header.lastTileId = 10000888;
        p.header.flags = GameFlag_FullScreen;
        FrameTimer_SetFPS(&g_GameSpeedTimer, 33.0);
        rooms = secondRoom = lastInstance = lastTile = 0;
        g_CommandLine.inAWindow = true;
        const LoadResult r = LoadFile(Build(p), &keep);
        g_CommandLine.inAWindow = false;
        ASSERT_TRUE(r.walk) << r.log;
        EXPECT_EQ(rooms, 3u);
        EXPECT_EQ(secondRoom, 7u);
        EXPECT_EQ(lastInstance, 100777u);
        EXPECT_EQ(lastTile, 10000888u);
        EXPECT_EQ(g_GameSpeedTimer.rate, c.speed ? 45.0 : 33.0);
        EXPECT_EQ(g_GameData.header.flags & GameFlag_FullScreen, 0u); // "-inawindow", in both passes
        // The room count lies where the version puts it.
        uint32_t count;
        const uint32_t countAt = c.version >= 14 ? 128 : c.version == 13 ? 124 : 100;
        ASSERT_TRUE(g_GameData.header.chunk.Read(countAt, &count));
        EXPECT_EQ(count, 3u);
    }
}

TEST_F(WalkTest, TexturePagesAreRenumbered)
{
    GameProject p;
    gamedata::TexturePage withData{1, 3, 64, 32, 2, std::vector<uint8_t>{'P', 'N', 'G', 1, 2, 3}, 0};
    gamedata::TexturePage external{0, 0, 16, 8, 0, std::nullopt, 0};
    p.code.texturePages = {withData, external};
    p.code.texturePageEntries = {{{}, 1}, {{}, 0}, {{}, 5}, {{}, -1}};
    const std::vector<uint8_t> f = Build(p);

    // Without the texture layer a page's id is its index.
    LoadResult r = LoadFile(f, &keep);
    ASSERT_TRUE(r.walk) << r.log;
    EXPECT_EQ(g_GameData.textureIds, (std::vector<int32_t>{0, 1}));

    struct Page {
        std::string data;
        uint32_t length;
        bool flag;
        int32_t id;
        int32_t page;
        TexturePageRecord record;
    };
    static std::vector<Page> pages;
    static int resolved, tagged;
    pages.clear();
    resolved = tagged = 0;
    g_GameLoadHooks.textureAddPage = [](const uint8_t* data, uint32_t length, bool flag) {
        pages.push_back({data != nullptr ? std::string(reinterpret_cast<const char*>(data), length) : "(none)",
                         length, flag, 0, 0, {}});
        return int32_t(40 + 3 * pages.size());
    };
    g_GameLoadHooks.textureSetPage = [](int32_t id, int32_t page, const TexturePageRecord& record) {
        pages[size_t(page)].id = id;
        pages[size_t(page)].page = page;
        pages[size_t(page)].record = record;
    };
    g_GameLoadHooks.textureGroupsResolvePages = [] { ++resolved; };
    g_GameLoadHooks.textureGroupsTagPages = [] { ++tagged; };
    r = LoadFile(f, &keep);
    ASSERT_TRUE(r.walk) << r.log;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].data, std::string("PNG\1\2\3"));
    EXPECT_TRUE(pages[0].flag);
    EXPECT_EQ(pages[0].id, 43);
    EXPECT_EQ(pages[0].record.width, 64u);
    EXPECT_EQ(pages[0].record.groupIndex, 2u);
    EXPECT_EQ(pages[0].record.extraCount, 3u);
    EXPECT_EQ(pages[1].data, "(none)");
    EXPECT_FALSE(pages[1].flag);
    EXPECT_EQ(pages[1].page, 1);
    EXPECT_EQ(pages[1].record.height, 8u);
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(tagged, 1);
    // Each entry's last field: the page's texture id, or kept when it names no page.
    std::vector<int16_t> numbers;
    for (uint32_t k = 0; k < g_GameData.tpagCount; ++k) {
        int16_t n;
        g_GameData.image.Read(g_GameData.tpagOffsets.Word(k) + 20, &n);
        numbers.push_back(n);
    }
    EXPECT_EQ(numbers, (std::vector<int16_t>{46, 43, 5, -1}));
    size_t whats = 0;
    for (size_t at = r.log.find("what!!!!\n"); at != std::string::npos; at = r.log.find("what!!!!\n", at + 1))
        ++whats;
    EXPECT_EQ(whats, 2u);
}

TEST_F(WalkTest, EmptyListsAndSkippedChunks)
{
    GameProject p;
    p.code.globalInit = std::vector<uint32_t>{};
    p.code.gameEnd = std::vector<uint32_t>{};
    p.code.features = std::vector<std::optional<std::string>>{};
    gamedata::CGameDataWriter w;
    gamedata::Gen8_Write(w, p);
    gamedata::Glob_Write(w, p);
    gamedata::Oven_Write(w, p);
    gamedata::Feat_Write(w, p);
    w.AddChunk("NINE").U32(0);
    w.AddChunk("SPRT").U32(0);
    w.AddChunk("DAFL").U32(0);
    w.AddChunk("ROOM"); // empty: logged, read by nobody
    static int rooms = 0;
    rooms = 0;
    const LoadResult r = LoadFile(w.Finish(), &keep);
    ASSERT_TRUE(r.walk) << r.log;
    EXPECT_EQ(g_CodeData.globCount, 0u);
    EXPECT_EQ(g_GameData.ovenCount, 0u);
    EXPECT_TRUE(g_GameData.features.empty());
    EXPECT_NE(r.log.find("Nine-slice resource type not handled yet\n"), std::string::npos);
    EXPECT_NE(r.log.find("Chunk SPRT is not read yet: skipped\n"), std::string::npos);
    EXPECT_NE(r.log.find("Process Chunk: ROOM   0  (0.00MB)\n"), std::string::npos);
    EXPECT_EQ(r.log.find("DAFL is not read"), std::string::npos);

    // A registered reader gets its chunk; an empty chunk is read by nobody.
    EXPECT_TRUE(GameData_SetChunkReader(GameData_Tag("ROOM"), [](const GameDataSpan& c, const GameDataImage&) {
        rooms += int(c.size);
    }));
    EXPECT_FALSE(GameData_SetChunkReader(GameData_Tag("FUNC"), nullptr)); // the core reads it
    EXPECT_FALSE(GameData_SetChunkReader(GameData_Tag("ABCD"), nullptr));
    LoadFile(w.Finish(), &keep);
    EXPECT_EQ(rooms, 0);
    w.AddChunk("ROOM").U32(5);
    LoadFile(w.Finish(), &keep);
    EXPECT_EQ(rooms, 4);
    GameData_SetChunkReader(GameData_Tag("ROOM"), nullptr);
}

// The compiled game's names: the first name-count variables take fixed
// slots, the others resolve after the walk; function names and the slots of
// the script table get their ids.
TEST_F(WalkTest, CompiledGameIsBound)
{
    LinkTestGame(2);
    const LoadResult r = LoadFile(Build(ForTestTable(CodeGame(15))), &keep);
    ASSERT_TRUE(r.walk) << r.log;
    EXPECT_EQ(g_Score.id, 100000);
    EXPECT_EQ(g_Health.id, 100001);
    EXPECT_STREQ(Variable_GlobalName(0), "score");
    EXPECT_STREQ(Variable_GetName(100001), "health");
    EXPECT_EQ(Variable_LookupName("health"), 100001);
    EXPECT_GE(g_X.id, 100000); // not a built-in variable here: the old-format list's id
    EXPECT_EQ(g_ShowMessage.id, 1);
    EXPECT_EQ(g_Missing.id, -1);
    EXPECT_EQ(g_Alpha.id, -1); // the script table names it "alpha_script"
    EXPECT_EQ(g_Slots[0].id, 100000); // no function of that name: kept
    EXPECT_EQ(g_InstanceVariableCount, 4);
    ASSERT_EQ(g_GameData.instanceVariableNames.size(), 4u);
    EXPECT_STREQ(g_GameData.instanceVariableNames[1], "health");
}

// The binding keeps each linked name's hash from the last load by the
// name's place and pointer: loads of other lists one after another (names
// moved, added, dropped) find every name by its text, as a first load does.
// The names carry their instance-variable ids from the generator, so the
// binding is what enters them.
TEST_F(WalkTest, NamesAreFoundAfterLoadsOfOtherLists)
{
    // Names the file's variable list does not hold.
    CompiledName score{"points", -1}, health{"stamina", -1}, x{"px", -1}, speed{"pace", -1};
    const std::vector<std::vector<CompiledName*>> lists = {
        {&score, &health, &x},         {&score, &health, &x},  {&health, &score, &x},
        {&score, &health, &x, &speed}, {&speed, &x},           {&score},
        {&x, &speed, &health, &score},
    };
    const auto idOf = [&](const CompiledName* v) {
        return 100000 + int32_t(v == &score ? 0 : v == &health ? 1 : v == &x ? 2 : 3);
    };
    // The file's variable count of names take the fixed global slots first.
    CompiledName fixed[3] = {{"fixed_a", -1}, {"fixed_b", -1}, {"fixed_c", -1}};
    for (size_t step = 0; step < lists.size(); ++step) {
        SCOPED_TRACE(step);
        std::vector<CompiledName*> list = {&fixed[0], &fixed[1], &fixed[2]};
        list.insert(list.end(), lists[step].begin(), lists[step].end());
        list.push_back(nullptr);
        LinkTestGame(3, list.data());
        for (CompiledName* v : lists[step])
            v->id = idOf(v);
        const LoadResult r = LoadFile(Build(ForTestTable(CodeGame(15))), &keep);
        ASSERT_TRUE(r.walk) << r.log;
        for (const CompiledName* v : lists[step]) {
            EXPECT_EQ(v->id, idOf(v)) << v->name;
            EXPECT_EQ(Variable_LookupName(v->name), v->id) << v->name;
            EXPECT_STREQ(g_GameData.instanceVariableNames[size_t(v->id - 100000)], v->name);
        }
        LoadedGame_Reset();
    }
}

// The game's function names are bound through hashes kept by each name's
// place and pointer: loads of other lists one after another give every name
// what the plain look-up gives it (a script, a built-in, or none).
TEST_F(WalkTest, FunctionIdsAfterLoadsOfOtherListsAreThePlainLookUps)
{
    CompiledName builtin{"show_message", 0}, other{"first_builtin", 0}, script{"alpha_script", 0},
        missing{"not_there", 0}, empty{"", 0};
    const std::vector<std::vector<CompiledName*>> lists = {
        {&builtin, &script, &missing}, {&builtin, &script, &missing}, {&script, &builtin, &missing},
        {&missing, &other, &builtin, &script, &empty}, {&other}, {&empty, &script, &other, &builtin},
    };
    for (size_t step = 0; step < lists.size(); ++step) {
        SCOPED_TRACE(step);
        std::vector<CompiledName*> functions = lists[step];
        functions.push_back(nullptr);
        LinkTestGame(2, g_Variables, functions.data());
        const LoadResult r = LoadFile(Build(ForTestTable(CodeGame(15))), &keep);
        ASSERT_TRUE(r.walk) << r.log;
        for (const CompiledName* f : lists[step]) {
            int plain = -7;
            FunctionId_FindByName(f->name, &plain);
            EXPECT_EQ(f->id, plain) << f->name;
        }
        EXPECT_GE(script.id, 100000);
        LoadedGame_Reset();
    }
}

// A script's code entry takes the script's id through the script's record
// where the entry's name is the record's own: every table of scripts binds
// the code table's slots as the search by each entry's name does, and as
// the ids each case names.
TEST_F(WalkTest, ScriptsBoundByTheirRecordsAreTheSearchByName)
{
    using gamedata::ScriptRecord;
    constexpr int32_t kKept = -1; // the slot keeps the id it had (100000 + its entry)
    const struct {
        const char* what;
        std::vector<std::optional<ScriptRecord>> scripts;
        int32_t slots[4]; // the ids the slots end with
    } cases[] = {
        {"its own entry", {ScriptRecord{"ovl_Script_alpha_script", 1}}, {kKept, 100000, kKept, kKept}},
        {"after another", {ScriptRecord{"first", 0}, ScriptRecord{"ovl_Script_alpha_script", 1}},
         {kKept, 100001, kKept, kKept}},
        {"after an empty slot", {std::nullopt, ScriptRecord{"ovl_Script_alpha_script", 1}}, {kKept, 100001, kKept, kKept}},
        {"a name had twice: the later", {ScriptRecord{"ovl_Script_alpha_script", 1}, ScriptRecord{"ovl_Script_alpha_script", 3}},
         {kKept, 100001, kKept, kKept}},
        {"another entry's body", {ScriptRecord{"ovl_Script_alpha_script", 2}}, {kKept, 100000, kKept, kKept}},
        {"a constructor", {ScriptRecord{"ovl_Script_alpha_script", 0x80000001u}}, {kKept, 100000, kKept, kKept}},
        {"an entry past the table", {ScriptRecord{"ovl_Script_alpha_script", 9}}, {kKept, 100000, kKept, kKept}},
        {"two scripts on one entry", {ScriptRecord{"ovl_GlobalScript_init", 1}, ScriptRecord{"ovl_Script_alpha_script", 1}},
         {100000, 100001, kKept, kKept}},
        {"an empty name", {ScriptRecord{"", 1}}, {kKept, kKept, kKept, kKept}},
        {"every entry", {ScriptRecord{"ovl_GlobalScript_second", 3}, ScriptRecord{"ovl_Object_o_thing_Step_0", 2},
                         ScriptRecord{"ovl_Script_alpha_script", 1}, ScriptRecord{"ovl_GlobalScript_init", 0}},
         {100003, 100002, 100001, 100000}},
    };
    const auto bind = [&](const std::vector<std::optional<ScriptRecord>>& scripts, bool byRecord) {
        GameData_SetScriptsBoundByRecord(byRecord);
        LinkTestGame(2);
        GameProject p = ForTestTable(CodeGame(15));
        p.code.scripts = scripts;
        p.code.scripts->push_back(ScriptRecord{"alpha_script", 0}); // the code calls it; no entry has its name
        const LoadResult r = LoadFile(Build(p), &keep);
        GameData_SetScriptsBoundByRecord(true);
        EXPECT_TRUE(r.walk) << r.log;
        std::vector<int32_t> ids;
        for (const FunctionSlot& slot : g_Slots)
            ids.push_back(slot.id);
        LoadedGame_Reset();
        return ids;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int32_t> byRecord = bind(c.scripts, true);
        EXPECT_EQ(byRecord, bind(c.scripts, false));
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(byRecord[size_t(i)], c.slots[i] == kKept ? 100000 + i : c.slots[i]) << i;
    }
}

// The global initialisation codes run once each, in order, with the global
// object as self and other, until one of them ends the game; the game-end
// codes run at the game's end, once.
TEST_F(WalkTest, GlobalInitAndGameEndCodes)
{
    LinkTestGame(2);
    GameProject p = CodeGame(15);
    p.code.scripts = {{{"ovl_Script_alpha_script", 1}}};
    p.code.functions->names = {"show_message"};
    for (CodeRecord& e : *p.code.entries)
        std::erase_if(e.references, [](const CodeReference& ref) { return ref.name == "alpha_script"; });
    p.code.globalInit = {0, 2, 3, 1, 0};
    p.code.gameEnd = {2, 1};
    const LoadResult r = LoadFile(Build(ForTestTable(p)), &keep);
    ASSERT_TRUE(r.walk) << r.log;
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(Script_Prepare());
    }
    ASSERT_EQ(g_WalkCalls.size(), 4u); // 0, 2, 3, then 1 ends the game: the last 0 does not run
    const char* order[] = {"init", "step", "init", "end"};
    for (size_t i = 0; i < g_WalkCalls.size(); ++i) {
        EXPECT_STREQ(g_WalkCalls[i].what, order[i]);
        EXPECT_EQ(g_WalkCalls[i].self, g_pGlobalObject);
        EXPECT_EQ(g_WalkCalls[i].other, g_pGlobalObject);
    }
    EXPECT_EQ(g_Slots[1].id, 100000); // the script of that name
    g_PendingRoomCode = -1;
    g_WalkCalls.clear();
    GameEndCodes_Run(); // game_end's step
    ASSERT_EQ(g_WalkCalls.size(), 2u);
    EXPECT_STREQ(g_WalkCalls[0].what, "step");
    EXPECT_STREQ(g_WalkCalls[1].what, "end");
    EXPECT_EQ(g_PendingRoomCode, -100);
    EXPECT_FALSE(g_GameEndCodesRunning);
    g_WalkCalls.clear();
    GameEndCodes_Run();
    EXPECT_TRUE(g_WalkCalls.empty()); // the list was emptied
}

// Seeded damage to the fixtures: byte flips, truncations and size changes.
// Each file loads or is refused (prescan false, walk false or the load's
// end); the sanitizers catch any read or write outside the image.
TEST_F(WalkTest, DamagedFilesLoadOrFailCleanly)
{
    LinkTestGame(2);
    GameProject textures;
    textures.code.texturePages = {{1, 3, 64, 32, 2, std::vector<uint8_t>{1, 2, 3, 4, 5}, 0}};
    textures.code.texturePageEntries = {{{}, 0}, {{}, 1}};
    textures.code.features = {{"f"}};
    const std::vector<std::vector<uint8_t>> fixtures = {Build(CodeGame(15)), Build(CodeGame(14)), Build(textures)};
    g_GameLoadHooks.textureAddPage = [](const uint8_t* data, uint32_t length, bool) {
        uint32_t sum = 0;
        for (uint32_t i = 0; data != nullptr && i < length; ++i)
            sum += data[i];
        return int32_t(sum & 0x7FFF);
    };
    std::mt19937 rng(20261213);
    auto pick = [&](size_t n) { return n != 0 ? uint32_t(rng() % n) : 0u; };
    int loaded = 0, refused = 0;
    for (int round = 0; round < 10000; ++round) {
        std::vector<uint8_t> f = fixtures[size_t(round) % fixtures.size()];
        switch (round / 3 % 4) {
        case 0: // flip a few bytes
            for (int i = 1 + int(pick(4)); i > 0; --i)
                f[pick(f.size())] ^= uint8_t(1 + pick(255));
            break;
        case 1: // truncate
            f.resize(pick(f.size()));
            break;
        case 2: { // a boundary value in a word, the FORM size kept
            const uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x80000000, uint32_t(f.size()), uint32_t(f.size() - 1),
                                       uint32_t(f.size() - 4), uint32_t(rng())};
            SetU32(f, 8 + pick(f.size() - 11), values[pick(8)]);
            break;
        }
        case 3: // shorten or extend with the FORM size fixed, to reach the chunk readers
            f.resize(8 + pick(f.size() + 24), 0xA5);
            if (f.size() > 8)
                f[8 + pick(f.size() - 8)] ^= uint8_t(rng() | 1);
            SetU32(f, 4, uint32_t(f.size() - 8));
            break;
        }
        const LoadResult r = LoadFile(f, &keep);
        if (r.exited) {
            EXPECT_EQ(r.exitCode, 1);
        }
        if (r.exited || !r.prescan || !r.walk)
            ++refused;
        else
            ++loaded;
    }
    EXPECT_GT(loaded, 500);
    EXPECT_GT(refused, 500);
}

// A game without native code: entries take their byte code from the CODE
// records (this file's words do not all decode, so a run is refused).
TEST_F(WalkTest, ByteCodeEntriesPointIntoTheImage)
{
    for (uint8_t version : {15, 14}) {
        SCOPED_TRACE(int(version));
        const bool newFormat = version >= 15;
        g_ByteCodeMode = true;
        const std::vector<uint8_t> f = Build(CodeGame(version));
        const LoadResult r = LoadFile(f, &keep);
        ASSERT_TRUE(r.walk) << r.log;
        ASSERT_EQ(g_CodeData.codeCount, 2u);
        {
            CCode a(0, 0);
            EXPECT_STREQ(a.name, "ovl_Script_a");
            EXPECT_EQ(a.compiled, nullptr);
            EXPECT_EQ(a.source, nullptr); // no debug file
            ASSERT_NE(a.byteCode, nullptr);
            EXPECT_EQ(a.byteCode->size, 32);
            EXPECT_EQ(a.byteCode->code, keep.get() + CodeWordsAt(f, newFormat)[0]);
            EXPECT_EQ(a.localCount, newFormat ? 2 : 0);
            EXPECT_EQ(a.argumentCount, newFormat ? 1 : 0);
            CCode beyond(2, 0);
            EXPECT_EQ(beyond.byteCode, nullptr);
        }
        {
            // Each script gets an entry of its code index; byte code that the
            // global initialisation runs is refused (an unknown opcode).
            ConsoleCapture quiet;
            try {
                Script_Prepare();
            } catch (const TBOVLException& e) {
                EXPECT_NE(e.message.find("byte code refused: instruction "), std::string::npos) << e.message;
            }
        }
        ASSERT_NE(Script_GetCode(Script_Get(1)), nullptr);
        EXPECT_STREQ(Script_GetCode(Script_Get(1))->name, "ovl_Script_b");
        Held result(Kind(KIND_UNDEFINED)); // the refusal leaves its text in the result
        EXPECT_FALSE(Script_RunByIndex(100001, g_pGlobalObject, nullptr, 0, &result.v, nullptr));
        const std::string refused = Code_PendingErrorText();
        EXPECT_EQ(refused.rfind("In script alpha_script:\novl_Script_b: byte code refused: instruction ", 0), 0u) << refused;
        EXPECT_NE(refused.find(": unknown instruction"), std::string::npos) << refused;
        Code_SetPendingError(nullptr);
        EXPECT_TRUE(g_WalkCalls.empty());
    }
}
