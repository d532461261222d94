#include "room_support.h"
#include "core/instance.h"

#include <random>

namespace {

class RoomTableTest : public RoomTest {
protected:
    // Rooms "r0", (empty), "Hall", "hall", "r4" in the order 2, 0, 4.
    GameProject FiveSlots()
    {
        GameProject p = Project();
        for (const char* name : {"r0", "", "Hall", "hall", "r4"}) {
            RoomRecord r;
            r.name = name;
            r.emptySlot = *name == 0;
            r.width = 100 + int32_t(p.rooms.size());
            p.rooms.push_back(r);
        }
        p.header.roomOrder = {2, 0, 4};
        return p;
    }
};

TEST_F(RoomTableTest, SlotsLoadWithAnEmptyOneAndAreFoundByIndexAndExactName)
{
    std::string out;
    ASSERT_TRUE(Load(FiveSlots(), &out)) << out;
    EXPECT_EQ(Room_Count(), 5);
    EXPECT_EQ(Room_CountUsed(), 4);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_EQ(Room_Get(1), nullptr);
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    for (int32_t bad : {-1, 5}) {
        EXPECT_EQ(Room_Get(bad), nullptr);
        EXPECT_STREQ(Room_GetName(bad), "<undefined>");
    }
    ASSERT_TRUE(Room_Exists(4));
    EXPECT_EQ(Room_Get(4)->width, 104);
    EXPECT_STREQ(Room_Get(2)->name, "Hall");
    EXPECT_EQ(Room_GetName(2), Room_Get(2)->name); // read in place, as the room's own
    EXPECT_TRUE(GameData_Contains(Room_GetName(2)));
    EXPECT_EQ(Room_FindByName("Hall"), 2);
    EXPECT_EQ(Room_FindByName("hall"), 3); // case-sensitive
    EXPECT_EQ(Room_FindByName("HALL"), -1);
    EXPECT_EQ(Room_FindByName(""), -1);
    EXPECT_EQ(Room_LastInstanceId(), 100500);
    EXPECT_EQ(Room_LastTileId(), 10000700);
}

TEST_F(RoomTableTest, NextAndPreviousFollowTheOrder)
{
    ASSERT_TRUE(Load(FiveSlots()));
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 4);
    EXPECT_EQ(Room_Next(2), 0);
    EXPECT_EQ(Room_Next(0), 4);
    EXPECT_EQ(Room_Previous(0), 2);
    EXPECT_EQ(Room_Previous(4), 0);

    GameProject one = FiveSlots();
    one.header.roomOrder = {2};
    ASSERT_TRUE(Load(one));
    EXPECT_EQ(Room_Next(2), -1);
    EXPECT_EQ(Room_Previous(2), -1);

    GameProject none = FiveSlots();
    none.header.roomOrder = {};
    ASSERT_TRUE(Load(none));
    EXPECT_EQ(Room_OrderCount(), 0);
    EXPECT_EQ(Room_Next(2), -1);
}

TEST_F(RoomTableTest, TheRoomOrderIsReadWhereEachHeaderVersionPutsIt)
{
    for (uint8_t version : {7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(int(version));
        GameProject p = FiveSlots();
        p.header.version = version;
        p.header.roomOrder = {4, 3, 2, 0};
        ASSERT_TRUE(Load(p));
        ASSERT_EQ(Room_OrderCount(), 4);
        EXPECT_EQ(Room_OrderAt(0), 4);
        EXPECT_EQ(Room_OrderAt(3), 0);
    }
    // Version 11 keeps its count at 112: a header cut just before the last index is refused.
    GameProject p = FiveSlots();
    p.header.version = 11;
    p.header.roomOrder = {4, 3};
    file_ = gamedata::GameData_Build(p);
    GameDataSpan header{file_.data() + ChunkData("GEN8"), 112 + 4 + 8};
    EXPECT_TRUE(RoomOrder_Load(header));
    EXPECT_EQ(Room_OrderAt(1), 3);
    header.size -= 1;
    g_VariableNamesReady = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RoomOrder_Load(header));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("room order"), std::string::npos);
    g_ErrorAborting = false;
}

TEST_F(RoomTableTest, AddedAndDuplicatedRoomsTakeNewroomNames)
{
    GameProject p = Project();
    for (int i = 0; i < 12; ++i) {
        RoomRecord r;
        r.name = "room" + std::to_string(i);
        r.instances.resize(2);
        r.instances[1].id = 100002;
        r.tiles.resize(3);
        p.rooms.push_back(r);
    }
    p.rooms[3].caption = "Third";
    p.rooms[3].width = 333;
    ASSERT_TRUE(Load(p));

    EXPECT_EQ(Room_Add(), 12);
    EXPECT_STREQ(Room_GetName(12), "__newroom12");
    EXPECT_EQ(Room_Get(12)->name, nullptr); // named only in the table, by a copy of its own
    EXPECT_FALSE(GameData_Contains(Room_GetName(12)));
    ASSERT_NE(Room_Get(12)->instanceRecords, nullptr);
    EXPECT_EQ(Room_Get(12)->instanceRecords->count, 0);
    EXPECT_EQ(Room_OrderCount(), 0); // not added to the order

    EXPECT_EQ(Room_Duplicate(3), 13);
    EXPECT_STREQ(Room_GetName(13), "__newroom13");
    CRoom* copy = Room_Get(13);
    EXPECT_STREQ(copy->caption, "Third");
    EXPECT_EQ(copy->width, 333);
    EXPECT_TRUE(copy->ownsRecordCopy);
    // Private record lists: a change to the copy leaves the source alone.
    ASSERT_NE(copy->instanceRecords, Room_Get(3)->instanceRecords);
    EXPECT_EQ(copy->instanceRecords->count, 2);
    EXPECT_EQ(copy->tileRecords->count, 3);
    const int32_t id = copy->AddInstanceRecord(7.9f, -3.2f, 5);
    EXPECT_EQ(id, 100501);
    EXPECT_EQ(Room_LastInstanceId(), 100501);
    EXPECT_EQ(copy->instanceRecords->count, 3);
    EXPECT_EQ(Room_Get(3)->instanceRecords->count, 2);
    const RoomInstanceRecord& added = *copy->instanceRecords->items[2];
    EXPECT_EQ(added.x, 7);
    EXPECT_EQ(added.y, -3);
    EXPECT_EQ(added.objectIndex, 5);
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);
    EXPECT_EQ(added.creationCode, -1); // no code-table entry
    EXPECT_EQ(added.preCreateCode, -1);

    EXPECT_EQ(Room_Duplicate(1 + 99), -1);
    EXPECT_FALSE(Room_Assign(99, 0));
    EXPECT_FALSE(Room_Assign(0, 99));
    ASSERT_TRUE(Room_Assign(5, 3));
    EXPECT_EQ(Room_Get(5)->width, 333);
    EXPECT_STREQ(Room_GetName(5), "room5"); // the name table keeps the slot's name
    EXPECT_EQ(Room_Get(5)->tileCount, 3);    // tiles built from the records
    ASSERT_TRUE(Room_Assign(5, 5));         // a room assigned from itself
    EXPECT_EQ(Room_Get(5)->width, 333);
}

TEST_F(RoomTableTest, DamagedRoomChunksAreRefusedWithAMessage)
{
    GameProject p = Project();
    RoomRecord r;
    r.name = "only";
    r.instances.resize(1);
    r.layers.resize(1);
    p.rooms.push_back(r);
    file_ = gamedata::GameData_Build(p);
    const std::vector<uint8_t> good = file_;
    const size_t room = ChunkData("ROOM");
    const uint32_t record = U32At(room + 4);
    const uint32_t size = uint32_t(file_.size());
    struct Case {
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {room, 0x40000000, "cannot hold its"},
        {room + 4, size - 8, "lies outside the file"},
        {record + 0, size + 10, "the name lies outside"},
        {record + 44, size - 2, "the view list"},
        {record + 48, 0xFFFFFFF0, "the instance list"},
        {record + 88, size, "layer record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        file_ = good;
        SetU32(c.at, c.value);
        std::string out;
        EXPECT_FALSE(LoadBytes(&out));
        EXPECT_NE(out.find("Error attempting to load wad file"), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

// Seeded damage to a file with rooms and layers of every kind: each load
// ends cleanly, never reading outside the image (the sanitizers watch).
TEST_F(RoomTableTest, SeededDamageLoadsOrFailsCleanly)
{
    GameProject p = Project();
    BackgroundRecord b;
    b.name = "tiles";
    b.pageEntry = std::array<uint16_t, 11>{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0};
    b.tileCount = 4;
    b.framesPerTile = 2;
    b.frames = {0, 1, 1, 2, 2, 3, 3, 0};
    p.backgrounds.push_back(b);
    RoomRecord r;
    r.name = "level";
    r.version = 3;
    r.backgrounds.resize(2);
    r.instances.resize(3);
    r.tiles.resize(2);
    r.sequences = {1, 2};
    for (int32_t type : {1, 2, 3, 4, 6}) {
        RoomLayerRecord l;
        l.name = "layer" + std::to_string(type);
        l.id = type;
        l.type = type;
        l.instances = {100001, 100002};
        l.tiles.resize(2);
        l.sprites.resize(2);
        l.sequences.resize(1);
        l.particles.resize(1);
        l.tileset = 0;
        l.tilemapWidth = 3;
        l.tilemapHeight = 2;
        l.effectType = "fx";
        l.effectParams = {{2, "g", "tex"}, {1, "c", "#FF00FF00"}};
        r.layers.push_back(l);
    }
    p.rooms.push_back(r);
    p.rooms.push_back(r);
    file_ = gamedata::GameData_Build(p);
    const std::vector<uint8_t> good = file_;
    ASSERT_TRUE(LoadBytes());

    // Damage inside the BGND and ROOM bodies only: the chunk framing is the loader's to check.
    std::mt19937 rng(2024);
    struct Body {
        size_t at, size;
    } bodies[] = {{ChunkData("BGND"), U32At(ChunkData("BGND") - 4)}, {ChunkData("ROOM"), U32At(ChunkData("ROOM") - 4)}};
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        file_ = good;
        for (int i = 1 + int(rng() % 4); i > 0; --i) {
            const Body& b = bodies[rng() % 2];
            const size_t at = b.at + rng() % (b.size - 3);
            const uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x80000000, uint32_t(file_.size()), uint32_t(rng())};
            if (rng() % 2)
                SetU32(at, values[rng() % 6]);
            else
                file_[at] ^= uint8_t(1 + rng() % 255);
        }
        refused += LoadBytes() ? 0 : 1;
        if (Room_Exists(0))
            for (CLayer* l = Room_Get(0)->layerFirst; l != nullptr; l = l->next)
                for (CLayerElementBase* e = l->first; e != nullptr; e = e->next)
                    if (e->kind == kLayerElementTilemap) {
                        auto* t = static_cast<CLayerTilemapElement*>(e);
                        uint32_t sum = 0;
                        for (int64_t c = 0; t->cells != nullptr && c < int64_t(t->width) * t->height; ++c)
                            sum += t->cells[c];
                        (void)sum;
                    }
    }
    EXPECT_GT(refused, 0);
}

} // namespace

TEST_F(RoomTableTest, RoomsAndInstancesShareOneIdCounter)
{
    // room_instance_add and instance_create must never hand out the same id.
    Room_SetLastInstanceId(100500);
    EXPECT_EQ(Instance_LastId(), 100500);
    const int32_t fromRoom = Room_NextInstanceId();
    const int32_t fromCore = Instance_NextId();
    EXPECT_EQ(fromRoom, 100501);
    EXPECT_EQ(fromCore, 100502);
    EXPECT_EQ(Room_LastInstanceId(), 100502);
}
