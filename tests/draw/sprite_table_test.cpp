// The sprite table: slots from the SPRT chunk with their names, the name
// map, and slots added, copied, assigned and deleted.
#include "sprite_support.h"

#include "gamedata/sequence_records.h"
#include "value/memory.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

const std::vector<std::string> kDot = {"#"};

class SpriteTableTest : public SpriteDataTest {
protected:
    // A table of `count` sprites "spr0", "spr1", ... read from the game data.
    void LoadSprites(int count)
    {
        GameProject p = Project();
        for (int i = 0; i < count; ++i)
            p.sprites.push_back(Record("spr" + std::to_string(i), kDot));
        ASSERT_TRUE(Load(p)) << output_;
    }
};

TEST_F(SpriteTableTest, AnEmptyRecordOffsetLeavesAnEmptySlot)
{
    GameProject p = Project();
    p.sprites = {Record("first", kDot), SpriteRecord{}, Record("third", kDot)};
    p.sprites[1].emptySlot = true;
    ASSERT_TRUE(Load(p)) << output_;
    EXPECT_EQ(Sprite_Count(), 3);
    EXPECT_EQ(Sprite_CountUsed(), 2);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_EQ(Sprite_Lookup(1), nullptr);
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    for (int32_t i : {0, 2}) {
        const CSprite* s = Sprite_Lookup(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->index, i);
        EXPECT_EQ(s->name, Sprite_GetName(i)); // the table's text, not a copy
    }
    EXPECT_STREQ(Sprite_GetName(2), "third");
    EXPECT_EQ(Sprite_FindByName("first"), 0);
    EXPECT_EQ(Sprite_FindByName("third"), 2);
    EXPECT_EQ(Sprite_FindByName("second"), -1);
    for (int32_t i : {-1, 3, INT32_MAX}) {
        EXPECT_EQ(Sprite_Lookup(i), nullptr) << i;
        EXPECT_STREQ(Sprite_GetName(i), "<undefined>") << i;
    }
}

// Each load over the last one's table (with a slot added at run time): every
// slot reads as its record, by index and by name, after the loaded bytes are
// gone; a name given twice finds its last sprite; slots added after a load
// take the next index under their own names.
TEST_F(SpriteTableTest, ALoadedTableReadsAsItsRecordsOverTheLastOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> names; // "-": an empty slot
    };
    std::vector<std::string> many;
    for (int i = 0; i < 700; ++i)
        many.push_back("s" + std::to_string(i % 650)); // the last fifty named twice
    const Case cases[] = {
        {"three", {"a", "bb", "ccc"}},
        {"none", {}},
        {"an empty name and empty slots", {"-", "", "named", "-"}},
        {"a long name and a twin", {std::string(300, 'n'), "twin", "x", "twin"}},
        {"past the map's first sizes", many},
        {"one again", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameProject p = Project();
        for (const std::string& n : c.names) {
            p.sprites.push_back(Record(n == "-" ? "" : n, kDot));
            p.sprites.back().emptySlot = n == "-";
        }
        file_ = gamedata::GameData_Build(p);
        ASSERT_TRUE(LoadBytes()) << output_;
        // The game keeps its image while sprites draw from it and wait for
        // their first use; the names alone must outlive its bytes.
        for (int32_t i = 0; i < Sprite_Count(); ++i)
            Sprite_Lookup(i);
        std::fill(image_.begin(), image_.end(), uint8_t(0xAA)); // the loaded bytes gone
        const int32_t count = int32_t(c.names.size());
        ASSERT_EQ(Sprite_Count(), count);
        std::map<std::string, int32_t> last;
        for (int32_t i = 0; i < count; ++i) {
            const std::string& n = c.names[size_t(i)];
            if (n == "-") {
                EXPECT_FALSE(Sprite_Exists(i)) << i;
                EXPECT_STREQ(Sprite_GetName(i), "<undefined>") << i;
                continue;
            }
            const CSprite* s = Sprite_Lookup(i);
            ASSERT_NE(s, nullptr) << i;
            EXPECT_EQ(s->index, i);
            EXPECT_STREQ(Sprite_GetName(i), n.c_str()) << i;
            EXPECT_EQ(s->name, Sprite_GetName(i)) << i;
            last[n] = i;
        }
        for (const auto& [n, i] : last)
            EXPECT_EQ(Sprite_FindByName(n.c_str()), i) << n;
        for (const char* absent : {"spr0", "__newsprite0", "s650", "-"})
            EXPECT_EQ(Sprite_FindByName(absent), -1) << absent;
        // The run adds one: the next load must drop it.
        EXPECT_EQ(Sprite_AddSlot(), count);
        const std::string added = "__newsprite" + std::to_string(count);
        EXPECT_EQ(Sprite_FindByName(added.c_str()), count);
        EXPECT_STREQ(Sprite_GetName(count), added.c_str());
    }
}

// A damaged record refuses the load; the sprites read before it keep their
// names, by index and by name, after the loaded bytes are gone.
TEST_F(SpriteTableTest, ARefusedLoadKeepsTheNamesOfTheSpritesBeforeIt)
{
    GameProject p = Project();
    for (const char* n : {"first", "second", "third", "fourth"})
        p.sprites.push_back(Record(n, kDot));
    file_ = gamedata::GameData_Build(p);
    SetU32(RecordAt(2), uint32_t(file_.size()) + 16); // the third's name past the file's end
    EXPECT_FALSE(LoadBytes());
    EXPECT_NE(output_.find("sprite 2"), std::string::npos) << output_;
    std::fill(image_.begin(), image_.end(), uint8_t(0xAA));
    EXPECT_STREQ(Sprite_GetName(0), "first");
    EXPECT_STREQ(Sprite_GetName(1), "second");
    EXPECT_EQ(Sprite_FindByName("second"), 1);
    EXPECT_FALSE(Sprite_Exists(2));
    EXPECT_EQ(Sprite_FindByName("third"), -1);
}

// Records that all name one long text (a damaged file's may): the names'
// block holds that text once, not once a sprite, so the load asks for no
// block larger than the file; every sprite reads the name after the loaded
// bytes are gone.
TEST_F(SpriteTableTest, RecordsSharingOneNameAskForNoMoreThanTheFile)
{
    constexpr int kSprites = 1000;
    const std::string longName(4000, 'x');
    GameProject p = Project();
    p.sprites.push_back(Record(longName, kDot));
    for (int i = 1; i < kSprites; ++i)
        p.sprites.push_back(Record("s" + std::to_string(i), kDot));
    file_ = gamedata::GameData_Build(p);
    const uint32_t nameAt = U32At(RecordAt(0));
    for (uint32_t i = 1; i < kSprites; ++i)
        SetU32(RecordAt(i), nameAt);
    Memory_SetRequestLimit(file_.size());
    const bool loaded = LoadBytes();
    Memory_SetRequestLimit(0);
    ASSERT_TRUE(loaded) << output_;
    std::fill(image_.begin(), image_.end(), uint8_t(0xAA));
    for (int32_t i = 0; i < kSprites; ++i)
        ASSERT_EQ(Sprite_GetName(i), longName) << i;
    EXPECT_EQ(Sprite_FindByName(longName.c_str()), kSprites - 1);
    EXPECT_EQ(Sprite_FindByName("s1"), -1);
}

TEST_F(SpriteTableTest, DuplicateAppendsANamedCopy)
{
    LoadSprites(10);
    const CSprite* source = Sprite_Lookup(4);
    EXPECT_EQ(Sprite_Duplicate(4), 10);
    const CSprite* copy = Sprite_Lookup(10);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Sprite_FindByName("__newsprite10"), 10);
    EXPECT_STREQ(copy->name, "__newsprite10");
    EXPECT_EQ(copy->index, 10);
    // A game-data sprite's copy shares its frames on the texture pages and keeps its box.
    EXPECT_EQ(copy->FrameCount(), 1);
    EXPECT_EQ(copy->frameEntries, source->frameEntries);
    EXPECT_FALSE(copy->OwnsEntries());
    EXPECT_EQ(copy->bbox_right, source->bbox_right);
    // A precise source's copy keeps use_mask without the stored masks: its whole box is solid.
    EXPECT_TRUE(copy->use_mask);
    EXPECT_EQ(copy->GetMask(0), nullptr);
    EXPECT_EQ(Sprite_Duplicate(11), -1);
    EXPECT_EQ(Sprite_Duplicate(-1), -1);
    EXPECT_EQ(Sprite_AddSlot(), 11);
    EXPECT_EQ(Sprite_FindByName("__newsprite11"), 11);
}

TEST_F(SpriteTableTest, DeleteEmptiesTheSlotForGood)
{
    LoadSprites(3);
    EXPECT_TRUE(Sprite_Delete(1));
    EXPECT_FALSE(Sprite_Delete(1));
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_EQ(Sprite_FindByName("spr1"), -1);
    EXPECT_EQ(Sprite_FindByName("spr2"), 2);
    EXPECT_EQ(Sprite_CountUsed(), 2);
    // The emptied slot is not reused.
    EXPECT_EQ(Sprite_AddSlot(), 3);
}

TEST_F(SpriteTableTest, AssignCopiesIntoAnExistingOrEmptiedSlot)
{
    GameProject p = Project();
    p.sprites = {Record("small", kDot), Record("wide", {"####", "####"})};
    p.sprites[1].xorigin = 2;
    ASSERT_TRUE(Load(p)) << output_;
    EXPECT_TRUE(Sprite_Assign(0, 1));
    const CSprite* s = Sprite_Lookup(0);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->xoffset, 2);
    EXPECT_EQ(s->index, 0);
    EXPECT_STREQ(s->name, "small"); // the destination keeps its name
    EXPECT_EQ(Sprite_FindByName("small"), 0);

    ASSERT_TRUE(Sprite_Delete(0));
    EXPECT_TRUE(Sprite_Assign(0, 1)); // an emptied slot in range gets a new sprite
    ASSERT_TRUE(Sprite_Exists(0));
    EXPECT_STREQ(Sprite_GetName(0), "");
    EXPECT_FALSE(Sprite_Assign(0, 5));
    EXPECT_FALSE(Sprite_Assign(2, 1));
    EXPECT_FALSE(Sprite_Assign(-1, 1));
}

TEST_F(SpriteTableTest, DeletingOneOfTwoEqualNamesKeepsTheOthersEntry)
{
    GameProject p = Project();
    p.sprites = {Record("twin", kDot), Record("twin", kDot)};
    ASSERT_TRUE(Load(p)) << output_;
    EXPECT_EQ(Sprite_FindByName("twin"), 1);
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_FindByName("twin"), 1);
    EXPECT_TRUE(Sprite_Delete(1));
    EXPECT_EQ(Sprite_FindByName("twin"), -1);
}

TEST_F(SpriteTableTest, FreeAllEmptiesTheTableAndTheNameMap)
{
    LoadSprites(2);
    Sprites_FreeAll();
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(Sprite_FindByName("spr0"), -1);
    EXPECT_EQ(Sprite_AddSlot(), 0);
    Sprites_Shutdown();
    EXPECT_EQ(Sprite_Count(), 0);
}

} // namespace

namespace {

// The same file read with its sprites built at load and on first use gives
// the same table, slot by slot, for our writer's forms of every kind (the
// game's own data file is read both ways by the room tests, which have it).
TEST_F(SpritesOnFirstUseTest, BuiltLateEqualsBuiltAtLoad)
{
    GameProject p = Project(6);
    const std::vector<std::string> ring = {"###", "#.#", "###"};
    SpriteRecord plain = Record("plain", ring, 3, 3);
    plain.xorigin = 1, plain.yorigin = 2, plain.playbackSpeed = 12.5f, plain.playbackSpeedType = 1;
    SpriteRecord oneMask = Record("one mask", ring, 4, 1);
    oneMask.bboxMode = 2, oneMask.collisionKind = 2, oneMask.smooth = true, oneMask.preload = false;
    SpriteRecord old = Record("old form", ring, 2, 0);
    old.extended = false;
    SpriteRecord noFrames = Record("no frames", ring, 0, 0);
    SpriteRecord nine = Record("nine", ring, 2, 2);
    nine.nineSlice = std::array<int32_t, 10>{1, 2, 3, 4, 1, 0, 1, 2, 3, 4};
    SpriteRecord sequence = Record("with sequence", ring, 1, 1);
    sequence.sequenceRecord = gamedata::SequenceRecord_EveryTrackKind();
    SpriteRecord version1 = Record("version 1", ring, 1, 1);
    version1.version = 1;
    SpriteRecord empty;
    empty.emptySlot = true;
    p.sprites = {plain, oneMask, old, empty, noFrames, nine, sequence, version1, Record("plain", kDot)};
    const std::string atLoad = LoadAndDump(gamedata::GameData_Build(p), false);
    EXPECT_EQ(atLoad.rfind("loaded 1\n", 0), 0u) << atLoad;
    EXPECT_EQ(LoadAndDump(file_, true), atLoad);
}

// Slots waiting for their first use answer the table's queries without
// being built; deleting one never builds it, assigning into one builds it
// first, and a slot made sure of is the sprite its record holds.
TEST_F(SpritesOnFirstUseTest, WaitingSlotsUnderTheTablesOperations)
{
    GameProject p = Project();
    p.sprites = {Record("a", kDot), Record("b", kDot, 2, 2), Record("c", kDot, 3, 1)};
    ASSERT_TRUE(Load(p)) << output_;
    const struct {
        const char* what;
        std::function<void()> operation;
        std::vector<int32_t> exists;
        int32_t frames[3];
    } cases[] = {
        {"nothing", [] {}, {0, 1, 2}, {1, 2, 3}},
        {"delete", [] { EXPECT_TRUE(Sprite_Delete(1)); }, {0, 2}, {1, -1, 3}},
        {"assign over", [] { EXPECT_TRUE(Sprite_Assign(1, 2)); }, {0, 1, 2}, {1, 3, 3}},
        {"ensure", [] { EXPECT_EQ(Sprite_EnsureSlot(2)->FrameCount(), 3); }, {0, 1, 2}, {1, 2, 3}},
        {"bind the name again", [] { Sprite_BindName(0); }, {0, 1, 2}, {1, 2, 3}},
        {"duplicate", [] { EXPECT_EQ(Sprite_Duplicate(1), 3); }, {0, 1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadBytes()) << output_;
        EXPECT_EQ(Sprite_CountUsed(), 3);
        EXPECT_TRUE(Sprite_Exists(1));
        EXPECT_FALSE(Sprite_MayHaveSequence(1)); // not built by the question
        c.operation();
        EXPECT_EQ(Sprite_CountUsed(), int32_t(c.exists.size()));
        for (int32_t i = 0; i < 3; ++i) {
            const CSprite* s = Sprite_Lookup(i);
            EXPECT_EQ(s != nullptr, Sprite_Exists(i)) << i;
            EXPECT_EQ(s != nullptr ? s->FrameCount() : -1, c.frames[i]) << i;
            if (s != nullptr) {
                EXPECT_EQ(s->index, i);
                EXPECT_STREQ(s->name, Sprite_GetName(i));
                EXPECT_EQ(Sprite_FindByName(s->name), i);
            }
        }
    }
}

} // namespace
