// The sprite table: slots from the SPRT chunk with their names, the name
// map, and slots added, copied, assigned and deleted.
#include "sprite_support.h"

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
