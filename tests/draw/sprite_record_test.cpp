// Sprite records of the SPRT chunk: the old and extended forms with and
// without the layered header, stored masks and which frame uses which,
// nine-slice settings, the bounding box and damaged records refused.
#include "sprite_support.h"

#include "gamedata/vector_records.h"

#include <functional>
#include <memory>

namespace {

const std::vector<std::string> kCross = {".#.", "###", ".#."};

TEST_F(SpriteDataTest, RecordFormsAndWhatTheyCarry)
{
    struct Case {
        const char* what;
        bool layered, extended;
        int32_t version;
        int32_t frames;
        bool nineSlice, sequence;
        int32_t wantFrames;
        float wantSpeed;
    } cases[] = {
        {"old form", true, false, 0, 2, false, false, 2, 30.0f},
        {"old form, plain header", false, false, 0, 3, false, false, 3, 30.0f},
        {"extended, version 1", true, true, 1, 2, false, false, 2, 12.5f},
        {"extended, version 2: a sequence word, no nine-slice word", true, true, 2, 2, false, true, 2, 12.5f},
        {"extended, version 3", true, true, 3, 1, true, true, 1, 12.5f},
        {"extended, plain header: no frames", false, true, 3, 2, false, false, 0, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameProject p = Project();
        p.header.major = c.layered ? 2 : 1;
        SpriteRecord s = Record("spr", kCross, c.frames, 0);
        s.extended = c.extended;
        s.version = c.version;
        s.playbackSpeed = 12.5f;
        s.playbackSpeedType = 1;
        s.xorigin = 1;
        s.yorigin = 2;
        s.collisionKind = 2;
        if (c.nineSlice)
            s.nineSlice = std::array<int32_t, 10>{1, 2, 3, 4, 1, 0, 1, 2, 3, 4};
        if (c.sequence)
            s.sequence = std::vector<uint8_t>{1, 2, 3, 4};
        // Plain headers have no sequence or nine-slice words: extended
        // records of them are written without, whatever the version.
        if (!c.layered)
            s.nineSlice.reset(), s.sequence.reset();
        p.sprites.push_back(s);
        ASSERT_TRUE(Load(p)) << output_;
        const CSprite* sp = Sprite_Lookup(0);
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(sp->FrameCount(), c.wantFrames);
        EXPECT_EQ(sp->frameEntries.size(), size_t(c.wantFrames));
        EXPECT_EQ(sp->type, SPRITE_BITMAP);
        EXPECT_EQ(sp->width, 3);
        EXPECT_EQ(sp->xoffset, 1);
        EXPECT_EQ(sp->yoffset, 2);
        EXPECT_EQ(sp->bbox_right, 2.0f);
        EXPECT_TRUE(sp->rotated_bounds);
        EXPECT_FALSE(sp->use_mask);
        EXPECT_EQ(sp->playbackSpeed, c.wantSpeed);
        EXPECT_EQ(sp->sequenceData != nullptr, c.sequence && c.layered);
        ASSERT_EQ(sp->nineslice != nullptr, c.nineSlice);
        if (c.nineSlice) {
            EXPECT_EQ(sp->nineslice->left, 1);
            EXPECT_EQ(sp->nineslice->bottom, 4);
            EXPECT_TRUE(sp->nineslice->enabled);
            EXPECT_EQ(sp->nineslice->tilemode[4], 4);
        }
        // Frame entries point at the TPAG records in the image.
        for (int32_t f = 0; f < c.wantFrames; ++f)
            EXPECT_EQ(sp->GetFrame(f).entry->x, f * 16);
    }
}

TEST_F(SpriteDataTest, CollisionKindWords)
{
    const struct {
        int32_t word;
        bool precise, rotated;
    } cases[] = {{1, true, false}, {2, false, true}, {0, false, false}, {3, false, false}};
    for (const auto& c : cases) {
        GameProject p = Project();
        SpriteRecord s = Record("spr", kCross);
        s.collisionKind = c.word;
        p.sprites.push_back(s);
        ASSERT_TRUE(Load(p)) << output_;
        EXPECT_EQ(Sprite_Lookup(0)->use_mask, c.precise) << c.word;
        EXPECT_EQ(Sprite_Lookup(0)->rotated_bounds, c.rotated) << c.word;
    }
}

TEST_F(SpriteDataTest, StoredMasksOnePerFrameOrOneForAll)
{
    GameProject p = Project();
    SpriteRecord shared = Record("shared", kCross, 3, 1);
    SpriteRecord each = Record("each", kCross, 3, 0);
    each.masks = {SpriteMask_FromRows({"#..", "...", "..."}), SpriteMask_FromRows({"...", ".#.", "..."}),
                  SpriteMask_FromRows({"...", "...", "..#"})};
    p.sprites = {shared, each};
    ASSERT_TRUE(Load(p)) << output_;
    const CSprite* a = Sprite_Lookup(0);
    EXPECT_FALSE(a->masksPerFrame);
    for (int32_t f : {0, 1, 2, 5, -1})
        EXPECT_EQ(MaskRows(*a, a->GetMask(f)), kCross) << f;
    const CSprite* b = Sprite_Lookup(1);
    EXPECT_TRUE(b->masksPerFrame);
    EXPECT_EQ(MaskRows(*b, b->GetMask(1)), (std::vector<std::string>{"...", ".#.", "..."}));
    EXPECT_EQ(MaskRows(*b, b->GetMask(2)), (std::vector<std::string>{"...", "...", "..#"}));
    // Frames wrap into the masks.
    EXPECT_EQ(b->GetMask(4), b->GetMask(1));
    EXPECT_EQ(b->GetMask(-1), b->GetMask(2));
}

TEST_F(SpriteDataTest, MaskBitLayout)
{
    // A 10-pixel-wide mask has rows of 2 bytes; pixel 9 of row 3 is bit 6 of byte 7.
    GameProject p = Project();
    SpriteRecord s = Record("wide", std::vector<std::string>(5, ".........."));
    s.masks[0][7] = 0x40;
    p.sprites.push_back(s);
    ASSERT_TRUE(Load(p)) << output_;
    const CSprite* sp = Sprite_Lookup(0);
    EXPECT_EQ(sp->MaskRowBytes(), 2);
    const uint8_t* m = sp->GetMask(0);
    EXPECT_TRUE(sp->MaskBit(9, 3, m));
    EXPECT_FALSE(sp->MaskBit(8, 3, m));
    // Outside the image nothing is solid; without a mask everything is.
    EXPECT_FALSE(sp->MaskBit(10, 3, m));
    EXPECT_FALSE(sp->MaskBit(9, -1, m));
    EXPECT_TRUE(sp->MaskBit(-5, 99, nullptr));
}

TEST_F(SpriteDataTest, MaxRadiusRoundsUp)
{
    const struct {
        int32_t w, h, x, y, want;
    } cases[] = {
        {5, 5, 0, 0, 8},   // sqrt(50) = 7.07
        {6, 8, 0, 0, 10},  // exactly 10
        {6, 8, 3, 4, 5},   // the centre
        {1, 1, -4, 0, 6},  // an origin outside the image: sqrt(26)
    };
    for (const auto& c : cases) {
        CSprite s;
        s.width = c.w, s.height = c.h, s.xoffset = c.x, s.yoffset = c.y;
        s.ComputeMaxRadius();
        EXPECT_EQ(s.maxRadius, c.want) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
}

// A run-time sprite's own entries resolve as texture references while it
// holds them; resetting or freeing it lets them go, and a sprite that never
// owned entries leaves another's registered.
TEST_F(SpriteDataTest, OwnedEntriesResolveUntilTheirSpriteLetsThemGo)
{
    GameProject p = Project();
    p.sprites = {Record("data", kCross)};
    ASSERT_TRUE(Load(p)) << output_;
    const GameDataImage image{{image_.data(), uint32_t(image_.size())}};
    const auto resolves = [](const void* at) {
        TexturePageEntry e{};
        int32_t texture = -1;
        return TextureRef_Resolve(at, &e, &texture) == TEXREF_ENTRY;
    };
    const uint32_t record = uint32_t(RecordAt(0));
    const auto read = [&](CSprite* s) {
        const char* error = nullptr;
        EXPECT_TRUE(s->LoadFromData(image, record, true, &error)) << error;
    };
    const struct {
        const char* what;
        std::function<void(CSprite* owner, CSprite* plain)> letGo;
        bool ownerKeeps;
    } cases[] = {
        {"a plain sprite reset", [](CSprite*, CSprite* plain) { plain->Destroy(); }, true},
        {"a plain sprite read from a record", [&](CSprite*, CSprite* plain) { read(plain); }, true},
        {"the owner reset", [](CSprite* owner, CSprite*) { owner->Destroy(); }, false},
        {"the owner read from a record", [&](CSprite* owner, CSprite*) { read(owner); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CSprite> owner(SpriteFromFrames({kCross, kCross}));
        std::unique_ptr<CSprite> plain(new CSprite);
        ASSERT_TRUE(owner->OwnsEntries());
        const void* first = owner->frameEntries[0];
        const void* second = owner->frameEntries[1];
        ASSERT_TRUE(resolves(first));
        ASSERT_TRUE(resolves(second));
        c.letGo(owner.get(), plain.get());
        EXPECT_EQ(resolves(first), c.ownerKeeps);
        EXPECT_EQ(resolves(second), c.ownerKeeps);
    }
    // A freed owner's block is no entry either.
    std::unique_ptr<CSprite> owner(SpriteFromFrames({kCross}));
    const void* entry = owner->frameEntries[0];
    owner.reset();
    EXPECT_FALSE(resolves(entry));
}

TEST_F(SpriteDataTest, OtherKindsKeepTheirPayloadForTheirReaders)
{
    GameProject p = Project();
    SpriteRecord vector = Record("vec", kCross, 0, 0);
    vector.kind = SPRITE_VECTOR;
    gamedata::VectorArt art;
    art.version = 8;
    art.frames.resize(2);
    vector.payload = gamedata::VectorArt_SpritePayload(art);
    SpriteRecord skeleton = Record("skel", kCross, 0, 0);
    skeleton.kind = SPRITE_SKELETON;
    skeleton.payload = {1, 0, 0, 0, 0, 0, 0, 0}; // one atlas page: entry 0 (patched below)
    p.sprites = {vector, skeleton};
    file_ = gamedata::GameData_Build(p);
    const size_t skel = RecordAt(1);
    // Point the atlas page at a real texture-page entry: the first TPAG record.
    for (size_t at = 8; at + 8 <= file_.size(); at += 8 + U32At(at + 4))
        if (std::memcmp(file_.data() + at, "TPAG", 4) == 0)
            SetU32(skel + 88, U32At(at + 12));
    ASSERT_TRUE(LoadBytes()) << output_;
    EXPECT_EQ(Sprite_Lookup(0)->type, SPRITE_VECTOR);
    EXPECT_TRUE(Sprite_Lookup(0)->vectorFromData);
    EXPECT_EQ(Sprite_Lookup(0)->GetFrame(0).entry, nullptr);
    EXPECT_EQ(Sprite_Lookup(0)->FrameCount(), 2);
    const CSprite* s = Sprite_Lookup(1);
    EXPECT_EQ(s->type, SPRITE_SKELETON);
    EXPECT_EQ(s->FrameCount(), kSkeletonFrameCount);
    ASSERT_EQ(s->frameEntries.size(), 1u);
    EXPECT_EQ(s->GetFrame(5).entry, s->frameEntries[0]);
}

// Each damage names what lies outside the file; nothing is read past it and
// the sprites before the damaged one stay.
TEST_F(SpriteDataTest, DamagedRecordsAreRefused)
{
    GameProject p = Project();
    SpriteRecord good = Record("good", kCross);
    SpriteRecord bad = Record("bad", kCross, 2, 2);
    bad.nineSlice = std::array<int32_t, 10>{};
    bad.sequence = std::vector<uint8_t>{0, 0, 0, 0};
    p.sprites = {good, bad};
    const std::vector<uint8_t> intact = gamedata::GameData_Build(p);
    file_ = intact;
    const size_t rec = RecordAt(1);
    const uint32_t huge = uint32_t(intact.size());
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"record offset", ChunkData() + 8, huge - 8, "the record lies outside the file"},
        {"name", rec + 0, huge, "its name lies outside the file"},
        {"negative width", rec + 4, uint32_t(-3), "its size is negative"},
        {"frame count", rec + 84, 0x40000000, "its frame list lies outside the file"},
        {"negative frame count", rec + 84, uint32_t(-2), "its frame list lies outside the file"},
        {"texture-page entry", rec + 92, huge - 10, "a texture-page entry lies outside the file"},
        {"mask count", rec + 96, 1000000, "its collision masks lie outside the file"},
        {"negative mask count", rec + 96, uint32_t(-1), "its collision masks lie outside the file"},
        {"mask size", rec + 8, 0x10000000, "its collision masks lie outside the file"},
        {"sequence", rec + 76, huge - 2, "its sequence lies outside the file"},
        {"nine-slice", rec + 80, huge - 20, "its nine-slice settings lie outside the file"},
        {"kind", rec + 64, 7, "its kind is unknown"},
    };
    layered_ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file_ = intact;
        SetU32(c.at, c.value);
        // A record 8 bytes before the end: its name is readable, its header is not.
        if (c.value == huge - 8)
            SetU32(huge - 8, U32At(rec));
        EXPECT_FALSE(LoadBytes());
        EXPECT_NE(output_.find(c.message), std::string::npos) << output_;
        EXPECT_NE(output_.find("sprite 1"), std::string::npos) << output_;
        EXPECT_TRUE(Sprite_Exists(0));
        EXPECT_FALSE(Sprite_Exists(1));
    }
    file_ = intact;
    SetU32(ChunkData(), 0x40000000); // the list's count
    EXPECT_FALSE(LoadBytes());
    EXPECT_NE(output_.find("SPRT"), std::string::npos) << output_;
    file_ = intact;
    EXPECT_TRUE(LoadBytes()) << output_;
}

} // namespace
