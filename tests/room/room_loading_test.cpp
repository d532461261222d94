// The loader's walk hands BGND, ROOM and the header's room values to this
// module once its readers are installed.
#include "core/child_process.h"
#include "core/load_support.h"

#include "gamedata/writer.h"
#include "room/background.h"
#include "room/camera.h"
#include "room/room.h"
#include "room/room_table.h"

namespace {

class RoomLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GameLoadHooks = {};
        Room_InstallLoaders();
    }
    void TearDown() override
    {
        Room_Shutdown();
        Background_DeleteAll();
        Camera_FreeAll(); // the loader's reset made the default camera
        LoadedGame_Reset();
        GameData_SetChunkReader(GameData_Tag("BGND"), nullptr);
        GameData_SetChunkReader(GameData_Tag("ROOM"), nullptr);
        g_GameLoadHooks = {};
    }

    static gamedata::GameProject Game()
    {
        gamedata::GameProject p;
        p.header.gameName = "Walk";
        p.header.lastInstanceId = 100321;
        p.header.roomOrder = {1, 0};
        gamedata::BackgroundRecord b;
        b.name = "tiles";
        p.backgrounds.push_back(b);
        p.rooms.resize(2);
        p.rooms[0].name = "first";
        p.rooms[1].name = "second";
        p.rooms[1].layers.resize(1);
        p.rooms[1].layers[0].name = "Instances";
        return p;
    }

    std::unique_ptr<uint8_t[]> keep;
};

TEST_F(RoomLoadingTest, TheWalkFillsTheRoomAndBackgroundTables)
{
    const LoadResult r = LoadFile(gamedata::GameData_Build(Game()), &keep);
    ASSERT_FALSE(r.exited) << r.log;
    EXPECT_TRUE(r.walk) << r.log;
    EXPECT_EQ(Room_Count(), 2);
    EXPECT_EQ(Room_FindByName("second"), 1);
    EXPECT_EQ(Room_Get(1)->layerCount, 1);
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(Room_LastInstanceId(), 100321);
    EXPECT_EQ(Background_FindByName("tiles"), 0);
}

TEST_F(RoomLoadingTest, ADamagedRoomEndsTheLoad)
{
    std::vector<uint8_t> f = gamedata::GameData_Build(Game());
    size_t room = 0;
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + U32At(f, at + 4))
        if (std::memcmp(f.data() + at, "ROOM", 4) == 0)
            room = at + 8;
    ASSERT_NE(room, 0u);
    SetU32(f, U32At(f, room + 8) + 44, uint32_t(f.size())); // the second room's view list
    const LoadResult r = LoadFile(f, &keep);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.log.find("room record at"), std::string::npos) << r.log;
}

// Places of the room order and sizes of a room come from the file: each is
// checked before a room starts or a window is sized by it.
TEST_F(RoomLoadingTest, RoomOrderPlacesAndSizesOutsideTheirBoundsEndTheLoad)
{
    using Change = void (*)(gamedata::GameProject&);
    const struct {
        const char* what;
        Change change;
        const char* message;
    } cases[] = {
        {"a room past the table", [](auto& p) { p.header.roomOrder = {1, 2}; },
         "place 1 of the room order names room 2, which the file does not hold"},
        {"an index near the top of the range", [](auto& p) { p.header.roomOrder = {0x7FFFFFFE}; },
         "names room 2147483646"},
        {"the largest index", [](auto& p) { p.header.roomOrder = {0, 0x7FFFFFFF}; }, "names room 2147483647"},
        {"a negative index", [](auto& p) { p.header.roomOrder = {0xFFFFFFFF}; }, "names room -1"},
        {"an empty slot", [](auto& p) { p.rooms[0].emptySlot = true; }, "place 1 of the room order names room 0"},
        {"a huge room", [](auto& p) { p.rooms[1].width = 1 << 25; }, "the size lies outside 0 to 16777216"},
        {"a negative room height", [](auto& p) { p.rooms[0].height = -1; }, "the size lies outside"},
        {"a port past the bound",
         [](auto& p) {
             p.rooms[0].views.resize(2);
             p.rooms[0].views[1].portX = 0x7FFFFFF0;
         },
         "a view port lies outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gamedata::GameProject p = Game();
        c.change(p);
        const LoadResult r = LoadFile(gamedata::GameData_Build(p), &keep);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        TearDown(); // the rooms point into this file's image
        SetUp();
    }
}

// In a byte-code game a placed instance's creation code is an entry made from
// its CODE record, and making it refuses a damaged record: the load ends with
// the same words whether the room's layers are built at load or on first use.
// (Run in a child: the refusal ends the process part-way through a room.)
TEST_F(RoomLoadingTest, APlacedInstancesDamagedByteCodeRecordEndsTheLoad)
{
    gamedata::GameProject p = Game();
    gamedata::RoomInstanceEntry placed;
    placed.creationCode = 0;
    p.rooms[1].instances = {placed};
    gamedata::CodeRecord code;
    code.name = "gml_RoomCC_second_0";
    code.words = {0, 0};
    p.code.entries = std::vector<gamedata::CodeRecord>{code};
    std::vector<uint8_t> f = gamedata::GameData_Build(p);
    const uint32_t record = U32At(f, ChunkAt(f, "CODE") + 12);
    SetU32(f, record, uint32_t(f.size()) + 4); // the record's name lies outside the file
    std::string words[2];
    for (const bool onFirstUse : {false, true}) {
        SCOPED_TRACE(onFirstUse);
        const ChildRun run = RunInChild([&] {
            g_ByteCodeMode = true;
            Room_SetLayersOnFirstUse(onFirstUse);
            g_ValueCodeHooks.endProcess = Child_Exit;
            keep.reset(new uint8_t[f.size()]);
            std::memcpy(keep.get(), f.data(), f.size());
            const bool loaded = GameData_Prescan(keep.get(), uint32_t(f.size())) &&
                                Game_LoadChunks(keep.get(), uint32_t(f.size()));
            return loaded ? 0 : 2;
        });
        EXPECT_EQ(run.ExitCode(), 1) << run.output;
        const size_t at = run.output.find("Error attempting to load wad file");
        words[onFirstUse] = at != std::string::npos ? run.output.substr(at) : run.output;
    }
    EXPECT_NE(words[0].find("code entry 0 (at offset " + std::to_string(record) + ") lies outside the file"),
              std::string::npos)
        << words[0];
    EXPECT_EQ(words[1], words[0]);
}

} // namespace
