// Masks built at run time (sprite_collision_mask's kinds and box modes),
// the scaled bounding box, and the per-pixel tests of posed sprites.
#include "sprite_support.h"

#include "core/options.h"

#include <cmath>
#include <memory>

namespace {

using Rows = std::vector<std::string>;

SpritePose Pose(const CSprite& s, float x, float y, float xscale = 1.0f, float yscale = 1.0f, float angle = 0.0f)
{
    // The box as the instance code makes it for an unrotated instance.
    const float l = (s.bbox_left - float(s.xoffset)) * xscale + x;
    const float r = l + (s.bbox_right - s.bbox_left + 1.0f) * xscale;
    const float t = (s.bbox_top - float(s.yoffset)) * yscale + y;
    const float b = t + (s.bbox_bottom - s.bbox_top + 1.0f) * yscale;
    return SpritePose{0, {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}, x, y, xscale, yscale, angle};
}

class SpriteMaskTest : public ::testing::Test {
protected:
    ~SpriteMaskTest() override { g_Options.flags = 0; }
};

TEST_F(SpriteMaskTest, RectangleKindFreesTheMasks)
{
    std::unique_ptr<CSprite> s(SpriteFromFrames({{"#..", "...", "..#"}}));
    ASSERT_NE(s->GetMask(0), nullptr);
    s->GenerateCollisionMask(true, 1, {}, SPRITE_MASK_RECTANGLE, 0);
    EXPECT_EQ(s->GetMask(0), nullptr);
    EXPECT_FALSE(s->MasksBuilt());
    // Every pixel of the box collides.
    EXPECT_TRUE(s->CollidePoint(Pose(*s, 0, 0), 1, 1));
}

TEST_F(SpriteMaskTest, ToleranceLimitsTheBoxButNotTheMask)
{
    // Alpha 5 x 28 = 140 in the middle, 2 x 28 = 56 around it.
    std::unique_ptr<CSprite> s(SpriteFromFrames({{".....", ".222.", ".252.", ".222.", "....."}}));
    s->GenerateCollisionMask(true, 0, {}, SPRITE_MASK_PRECISE, 128 << 24);
    EXPECT_EQ((SpriteRect{s->bbox_left, s->bbox_top, s->bbox_right, s->bbox_bottom}.left), 2.0f);
    EXPECT_EQ(s->bbox_top, 2.0f);
    EXPECT_EQ(s->bbox_right, 2.0f);
    EXPECT_EQ(s->bbox_bottom, 2.0f);
    EXPECT_EQ(MaskRows(*s, s->GetMask(0)), (Rows{".....", ".###.", ".###.", ".###.", "....."}));
    // Owned entries are trimmed to the pixels with any alpha.
    const TexturePageEntry* e = s->GetFrame(0).entry;
    EXPECT_EQ(e->x_offset, 1);
    EXPECT_EQ(e->w, 3);
    EXPECT_EQ(e->crop_height, 3);
    // No pixel above the tolerance: the box is all zeros.
    s->GenerateCollisionMask(true, 0, {}, SPRITE_MASK_PRECISE, 200 << 24);
    EXPECT_EQ(s->bbox_right, 0.0f);
    EXPECT_EQ(s->bbox_bottom, 0.0f);
}

TEST_F(SpriteMaskTest, SharedMasksOrEachFrameWithTheFirst)
{
    const Rows f0 = {"#..", "...", "..."}, f1 = {"...", ".#.", "..."}, f2 = {"...", "...", "..#"};
    std::unique_ptr<CSprite> s(SpriteFromFrames({f0, f1, f2}));
    s->GenerateCollisionMask(false, 1, {}, SPRITE_MASK_PRECISE, 0);
    ASSERT_EQ(s->BuiltMaskCount(), 3);
    EXPECT_EQ(MaskRows(*s, s->GetMask(0)), f0);
    EXPECT_EQ(MaskRows(*s, s->GetMask(2)), (Rows{"#..", "...", "..#"}));
    s->GenerateCollisionMask(true, 1, {}, SPRITE_MASK_PRECISE, 0);
    EXPECT_EQ(MaskRows(*s, s->GetMask(2)), f2);
    EXPECT_EQ(MaskRows(*s, s->GetMask(4)), f1); // frames wrap
}

TEST_F(SpriteMaskTest, ShapesInscribedInTheBox)
{
    const Rows frame(7, std::string(7, '#'));
    std::unique_ptr<CSprite> s(SpriteFromFrames({frame}));
    const struct {
        int32_t kind;
        int32_t mode;
        SpriteRect manual;
        Rows want;
    } cases[] = {
        {SPRITE_MASK_ELLIPSE, 1, {}, {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
        {SPRITE_MASK_DIAMOND, 1, {}, {"...#...", "..###..", ".#####.", "#######", ".#####.", "..###..", "...#..."}},
        // A manual box limited to the image: an ellipse in its corner.
        {SPRITE_MASK_ELLIPSE, 2, {-5, -5, 2, 2}, {"###....", "###....", "###....", ".......", ".......", ".......",
                                                  "......."}},
        {9, 1, {}, Rows(7, ".......")},
    };
    for (const auto& c : cases) {
        s->GenerateCollisionMask(true, c.mode, c.manual, c.kind, 0);
        EXPECT_EQ(MaskRows(*s, s->GetMask(0)), c.want) << c.kind << " mode " << c.mode;
    }
    EXPECT_EQ(s->bbox_left, 0.0f);
    EXPECT_EQ(s->bbox_right, 6.0f);
}

TEST_F(SpriteMaskTest, GameDataFramesKeepTheirMasks)
{
    // A sprite whose frames are game-data entries only loses built masks.
    CSprite s;
    TexturePageEntry entry{};
    s.frameEntries = {&entry};
    s.num_subimages = 1;
    s.GenerateCollisionMask(true, 1, {}, SPRITE_MASK_ELLIPSE, 0);
    EXPECT_EQ(s.GetMask(0), nullptr);
    EXPECT_EQ(s.bboxMode, 0);
    s.frameEntries.clear();
}

TEST_F(SpriteMaskTest, ScaledBoxMirrorsAndTakesTheCompatibilityEdge)
{
    CSprite s;
    s.width = 10, s.height = 10;
    s.bbox_right = s.bbox_bottom = 9;
    float box[4];
    s.GetScaledBBox(-1.0f, 2.0f, box);
    EXPECT_EQ(box[0], -10.0f);
    EXPECT_EQ(box[2], 0.0f);
    EXPECT_EQ(box[1], 0.0f);
    EXPECT_EQ(box[3], 20.0f);
    g_Options.flags |= uint64_t(1) << OptionBit_CollisionCompat;
    s.GetScaledBBox(-1.0f, 1.0f, box);
    EXPECT_EQ(box[0], -10.0f);
    EXPECT_EQ(box[2], -1.0f);
}

TEST_F(SpriteMaskTest, NineSliceBoxKeepsTheBorders)
{
    CSprite s;
    s.width = 32, s.height = 32;
    s.bbox_left = 4, s.bbox_top = 0, s.bbox_right = 27, s.bbox_bottom = 31;
    // The settings' class is made afresh in the collector of this test,
    // and forgotten at its end: a later test's collector reset frees it.
    NineSlice_ForgetClass();
    auto* n = new CNineSliceData;
    n->left = n->top = n->right = n->bottom = 8;
    n->enabled = true;
    s.SetNineSliceData(n);
    float box[4];
    // Drawn 64 wide: the left edge stays at 4, the right one (28 in the
    // source, 4 inside the right border) lands 4 inside the new right border.
    s.GetScaledBBox(2.0f, 1.0f, box);
    EXPECT_EQ(box[0], 4.0f);
    EXPECT_EQ(box[2], 60.0f);
    EXPECT_EQ(box[3], 32.0f);
    // Narrower than the borders: mapped values stop at the target width.
    s.GetScaledBBox(0.25f, 1.0f, box);
    EXPECT_EQ(box[0], 4.0f);
    EXPECT_EQ(box[2], 8.0f);
    NineSlice_ForgetClass();
}

TEST_F(SpriteMaskTest, BoxModes)
{
    std::unique_ptr<CSprite> s(SpriteFromFrames({{"....", ".#..", "....", "...."}}));
    EXPECT_EQ(s->bbox_left, 1.0f);
    EXPECT_EQ(s->bbox_bottom, 1.0f);
    s->SetBBox({0, 0, 3, 3}); // only in manual mode
    EXPECT_EQ(s->bbox_right, 1.0f);
    s->SetBBoxMode(1);
    EXPECT_EQ(s->bbox_right, 3.0f);
    s->bbox_right = 2.0f;
    s->SetBBoxMode(1); // the current mode: nothing recomputed
    EXPECT_EQ(s->bbox_right, 2.0f);
    s->SetBBoxMode(3);
    EXPECT_EQ(s->bboxMode, 1);
    s->SetBBoxMode(2);
    s->SetBBox({0, 1, 2, 3});
    EXPECT_EQ(s->bbox_top, 1.0f);
    s->SetBBoxMode(0);
    EXPECT_EQ(s->bbox_left, 1.0f);
    EXPECT_EQ(s->bbox_top, 1.0f);
}

// --- the shape tests -----------------------------------------------------------------------------

TEST_F(SpriteMaskTest, RectCountsTheColumnLeftOfTheImageAsColumnZero)
{
    std::unique_ptr<CSprite> s(SpriteFromFrames({{"#...", "....", "....", "...."}}));
    SpritePose p = Pose(*s, 10, 10);
    p.box.left -= 1; // as the instance box tolerance lets it in
    EXPECT_TRUE(s->CollideRect(p, {9, 10, 9, 10}));
    EXPECT_FALSE(s->CollideRect(p, {11, 10, 13, 13}));
    EXPECT_TRUE(s->CollideRect(p, {0, 0, 100, 100}));
}

TEST_F(SpriteMaskTest, PointsMapAboutThePixelCentre)
{
    std::unique_ptr<CSprite> s(SpriteFromFrames({{"#...", "..#.", "....", "...#"}}));
    const struct {
        float xscale, angle;
        int32_t px, py;
        bool want;
    } cases[] = {
        {1, 0, 10, 10, true},   // on the origin: pixel (0, 0)
        {1, 0, 11, 10, false},
        {1, 0, 12, 11, true},
        {1, 0, 9, 10, false},   // outside the image
        {2, 0, 10, 10, true},   // floor(0.5 / 2) = 0
        {2, 0, 14, 11, true},   // floor(4.5 / 2) = 2, row 1
        {2, 0, 13, 11, false},  // floor(3.5 / 2) = 1, row 1
        {1, 90, 10, 9, true},   // a quarter turn lifts the image above the origin
        {1, 90, 10, 11, false},
        {1, 180, 7, 8, true},   // pixel (2, 1) turned half round
        {1, 180, 6, 6, true},   // pixel (3, 3)
    };
    for (const auto& c : cases) {
        const SpritePose p = Pose(*s, 10, 10, c.xscale, 1.0f, c.angle);
        EXPECT_EQ(s->CollidePoint(p, c.px, c.py), c.want) << c.xscale << " " << c.angle << " " << c.px << "," << c.py;
    }
    CSprite empty;
    EXPECT_FALSE(empty.CollidePoint(Pose(empty, 0, 0), 0, 0));
}

TEST_F(SpriteMaskTest, LinesWalkTheLongerAxis)
{
    // A diagonal of solid pixels.
    std::unique_ptr<CSprite> s(SpriteFromFrames({{"#...", ".#..", "..#.", "...#"}}));
    const SpritePose p = Pose(*s, 0, 0);
    EXPECT_TRUE(s->CollideLine(p, 0, 3, 3, 3));   // horizontal: a rectangle test
    EXPECT_FALSE(s->CollideLine(p, 0, 3, 1, 3));
    EXPECT_TRUE(s->CollideLine(p, 0, 0, 3, 3));   // along the diagonal
    EXPECT_FALSE(s->CollideLine(p, 1, 0, 3, 1));  // above it
    EXPECT_FALSE(s->CollideLine(p, 2, 0, 3, 2));  // steep, right of it
    EXPECT_TRUE(s->CollideLine(p, 2, 0, 3, 3));   // reaching the corner
    EXPECT_FALSE(s->CollideLine(p, 0, 3, 3, 0));  // an even square's diagonals share no pixel
}

TEST_F(SpriteMaskTest, EllipsesCountOnlyTheirPixels)
{
    std::unique_ptr<CSprite> s(SpriteFromFrames({{"#......#", "........", "........", "........", "........",
                                                   "........", "........", "#......#"}}));
    const SpritePose p = Pose(*s, 0, 0);
    EXPECT_FALSE(s->CollideEllipse(p, {0, 0, 7, 7}));  // the corners lie outside the ellipse
    EXPECT_TRUE(s->CollideRect(p, {0, 0, 7, 7}));
    EXPECT_TRUE(s->CollideEllipse(p, {-4, -4, 4, 4})); // centred on the corner pixel
    EXPECT_TRUE(s->CollideEllipse(Pose(*s, 0, 0, 2.0f), {0, 0, 2, 2}));
}

// --- mask against mask ---------------------------------------------------------------------------

TEST_F(SpriteMaskTest, MasksMeetOnlyWhereBothAreSolid)
{
    std::unique_ptr<CSprite> ring(SpriteFromFrames({{"####", "#..#", "#..#", "####"}}));
    std::unique_ptr<CSprite> dot(SpriteFromFrames({{"#"}}));
    const SpritePose r = Pose(*ring, 0, 0);
    EXPECT_FALSE(CSprite::CollideSprite(ring.get(), r, dot.get(), Pose(*dot, 1, 1)));
    EXPECT_FALSE(CSprite::CollideSprite(ring.get(), r, dot.get(), Pose(*dot, 2, 2)));
    EXPECT_TRUE(CSprite::CollideSprite(ring.get(), r, dot.get(), Pose(*dot, 3, 1)));
    EXPECT_TRUE(CSprite::CollideSprite(dot.get(), Pose(*dot, 0, 2), ring.get(), r));
    EXPECT_FALSE(CSprite::CollideSprite(ring.get(), r, dot.get(), Pose(*dot, 4, 1))); // touching only
    EXPECT_FALSE(CSprite::CollideSprite(ring.get(), r, nullptr, Pose(*dot, 3, 1)));
    SpritePose flat = Pose(*dot, 3, 1);
    flat.yscale = 0.0f;
    EXPECT_FALSE(CSprite::CollideSprite(ring.get(), r, dot.get(), flat));
    // Doubled, the ring's hole spans 2..5: a dot at 3 sits in it; turned a quarter, still.
    EXPECT_FALSE(CSprite::CollideSprite(ring.get(), Pose(*ring, 0, 0, 2, 2), dot.get(), Pose(*dot, 3, 3)));
    EXPECT_TRUE(CSprite::CollideSprite(ring.get(), Pose(*ring, 0, 0, 2, 2), dot.get(), Pose(*dot, 1, 3)));
    SpritePose turned = Pose(*ring, 4, 4);
    turned.angle = 90.0f;
    turned.box = {0, 0, 8, 8};
    EXPECT_FALSE(CSprite::CollideSprite(ring.get(), turned, dot.get(), Pose(*dot, 5, 2)));
    EXPECT_TRUE(CSprite::CollideSprite(ring.get(), turned, dot.get(), Pose(*dot, 4, 1)));
}

TEST_F(SpriteMaskTest, CompatibilityMapsPositionsToTheNearestEven)
{
    // Only column 0 of the wide sprite is solid; the dot tests one room pixel.
    std::unique_ptr<CSprite> bar(SpriteFromFrames({{"#....", "#....", "#...."}}));
    std::unique_ptr<CSprite> dot(SpriteFromFrames({{"#"}}));
    const auto meets = [&](float barX, int32_t dotX) {
        SpritePose b = Pose(*bar, barX, 0);
        b.box = {std::floor(barX) - 1, 0, std::floor(barX) + 6, 2};
        return CSprite::CollideSpriteCompat(bar.get(), b, dot.get(), Pose(*dot, float(dotX), 0));
    };
    EXPECT_TRUE(meets(10.5f, 10));  // 10.5 maps like 10
    EXPECT_FALSE(meets(10.5f, 11));
    EXPECT_TRUE(meets(11.5f, 12));  // 11.5 maps like 12
    EXPECT_FALSE(meets(11.5f, 11));
    CSprite empty;
    EXPECT_FALSE(CSprite::CollideSpriteCompat(&empty, Pose(empty, 0, 0), dot.get(), Pose(*dot, 0, 0)));
}

} // namespace
