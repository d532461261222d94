// Vector sprites on a writer-made game started through the runner's own
// start-up: a frame of a solid triangle and a gradient bar drawn and read
// back, collisions by the shapes' masks, clip masks, colour transforms, and
// ".tbs" sprite files added at run time.
#include "app_support.h"

#include "gamedata/vector_records.h"

#include <cstdlib>

namespace {

using AppVectorTest = AppGameTest;
using gamedata::VectorArt;

constexpr float kTwips = 20.0f;

// A shape of one solid or gradient fill over the given triangles.
gamedata::VectorArtItem Shape(int32_t id, const gamedata::VectorArtFill& fill, std::vector<float> pixels,
                              std::vector<uint16_t> triangles)
{
    gamedata::VectorArtItem item;
    item.id = id;
    gamedata::VectorArtSubshape sub;
    sub.fills = {fill};
    gamedata::VectorArtPath path;
    path.fill = 0;
    for (float& p : pixels)
        p *= kTwips;
    path.fillVerts = std::move(pixels);
    path.fillTris = std::move(triangles);
    sub.paths = {path};
    item.subshapes = {sub};
    return item;
}

gamedata::VectorArtFill Solid(uint32_t colour)
{
    gamedata::VectorArtFill f;
    f.colour = colour;
    return f;
}

// Blue at x = 0 to green at x = 32 pixels, along u.
gamedata::VectorArtFill BlueToGreen()
{
    gamedata::VectorArtFill f;
    f.type = 2;
    f.matrix = {32768.0f / (32 * kTwips), 0, -16384, 0, 0, 0, 0, 0, 1};
    f.stops = {{0, 0xFFFF0000u}, {255, 0xFF00FF00u}};
    return f;
}

gamedata::VectorArtObject Place(int32_t item, int32_t depth, float x, float y)
{
    gamedata::VectorArtObject o;
    o.item = item;
    o.depth = depth;
    o.matrix = {1, 0, x * kTwips, 0, 1, y * kTwips};
    return o;
}

// A red triangle over the upper-left half of (0, 0)-(40, 40), a 32 x 6
// blue-to-green bar below it at y = 40, and a mask of both shapes.
VectorArt TriangleAndBar()
{
    VectorArt art;
    art.items = {Shape(1, Solid(0xFF0000FFu), {0, 0, 40, 0, 0, 40}, {0, 1, 2}),
                 Shape(2, BlueToGreen(), {0, 0, 32, 0, 32, 6, 0, 6}, {0, 1, 2, 0, 2, 3})};
    // An anti-aliasing fringe along the diagonal, a unit step outwards.
    gamedata::VectorArtPath& diagonal = art.items[0].subshapes[0].paths[0];
    diagonal.fillEdges = {1, 2};
    diagonal.fillOffsets = {0, 0, 0.7071f, 0.7071f, 0.7071f, 0.7071f};
    art.bounds = {0, 48 * kTwips, 0, 48 * kTwips};
    gamedata::VectorArtFrame frame;
    frame.bounds = art.bounds;
    frame.objects = {Place(0, 1, 0, 0), Place(1, 2, 0, 40)};
    art.frames = {frame};
    art.maskWidth = art.maskHeight = 48;
    std::vector<std::string> rows;
    for (int y = 0; y < 48; ++y) {
        std::string row;
        for (int x = 0; x < 48; ++x)
            row += (x + y < 40 || (y >= 40 && y < 46 && x < 32)) ? '#' : '.';
        rows.push_back(row);
    }
    art.masks = {rows};
    return art;
}

gamedata::GameProject VectorGame(const VectorArt& art)
{
    gamedata::GameProject p = AppGameTest::Game();
    gamedata::SpriteRecord s;
    s.name = "spr_vector";
    s.kind = SPRITE_VECTOR;
    s.collisionKind = 1; // precise: the payload's masks
    s.payload = gamedata::VectorArt_SpritePayload(art);
    p.sprites = {s};
    gamedata::ObjectRecord o;
    o.name = "o_vector";
    o.sprite = 0;
    p.objects.push_back(o);
    return p;
}

uint32_t Pixel(double x, double y)
{
    return uint32_t(Real(Call("draw_getpixel", Nums({x, y}))));
}

uint32_t Channel(uint32_t bgr, int c)
{
    return bgr >> (8 * c) & 0xFF;
}

// Solid fills scale by the draw colour in 8-bit steps (255 x 255 >> 8 is
// 254) and blend by their alpha: each channel within a few steps.
::testing::AssertionResult Near(uint32_t got, uint32_t want)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(Channel(got, c)) - int(Channel(want, c))) > 4)
            return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
    return ::testing::AssertionSuccess();
}

TEST_F(AppVectorTest, ATriangleAndAGradientAreDrawnAndCollideByTheirShape)
{
    Run(VectorGame(TriangleAndBar()), [] {
        const CSprite* s = Sprite_Lookup(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->FrameCount(), 1);
        EXPECT_EQ(Real(Call("sprite_get_width", Nums({0}))), 48);
        EXPECT_EQ(Real(Call("sprite_get_bbox_right", Nums({0}))), 48);
        const RValue info = Call("sprite_get_info", Nums({0}));
        EXPECT_EQ(Real(Member(info, "type")), 1);
        EXPECT_EQ(Real(Member(info, "num_subimages")), 1);

        Call("draw_clear", Nums({0}));
        Call("draw_sprite", Nums({0, 0, 0, 0}));
        EXPECT_TRUE(Near(Pixel(5, 5), 0x0000FF)) << "inside the triangle";
        EXPECT_EQ(Pixel(30, 30), 0u) << "past its diagonal";
        const uint32_t left = Pixel(1, 43), middle = Pixel(16, 43), right = Pixel(30, 43);
        EXPECT_GT(Channel(left, 2), 200u) << std::hex << left;   // blue
        EXPECT_LT(Channel(left, 1), 40u) << std::hex << left;
        EXPECT_GT(Channel(right, 1), 200u) << std::hex << right; // green
        EXPECT_LT(Channel(right, 2), 40u) << std::hex << right;
        EXPECT_NEAR(double(Channel(middle, 1)), 128.0, 24.0) << std::hex << middle;
        EXPECT_NEAR(double(Channel(middle, 2)), 128.0, 24.0) << std::hex << middle;
        EXPECT_EQ(Pixel(40, 43), 0u) << "past the bar";
        // With anti-aliasing the fringe fades from the fill's colour to clear
        // across about a pixel beyond the diagonal.
        EXPECT_EQ(Pixel(20, 20), 0u);
        Call("draw_enable_swf_aa", Nums({1}));
        Call("draw_sprite", Nums({0, 0, 0, 0}));
        Call("draw_enable_swf_aa", Nums({0}));
        EXPECT_GT(Channel(Pixel(20, 20), 0), 20u) << std::hex << Pixel(20, 20);
        EXPECT_LT(Channel(Pixel(20, 20), 0), 240u) << std::hex << Pixel(20, 20);
        EXPECT_EQ(Pixel(22, 22), 0u) << "past the fringe";

        // Turned a quarter anticlockwise about the origin, coloured: the draw
        // colour multiplies solid fills, so blue turns the red triangle black.
        Call("draw_clear", Nums({0}));
        Call("draw_sprite_ext", Nums({0, 0, 0, 47, 1, 1, 90, 0xFFFFFF, 1}));
        EXPECT_TRUE(Near(Pixel(5, 40), 0x0000FF));
        EXPECT_EQ(Pixel(30, 15), 0u);
        EXPECT_NE(Pixel(43, 30), 0u) << "the bar";
        Call("draw_clear", Nums({0}));
        Call("draw_sprite_ext", Nums({0, 0, 0, 47, 1, 1, 90, 0xFF0000, 1}));
        EXPECT_EQ(Pixel(5, 40), 0u);

        const double vec = Real(Call("asset_get_index", {Text("o_vector")}));
        Call("instance_create_depth", Nums({0, 0, 0, vec}));
        const double noone = -4;
        EXPECT_NE(Real(Call("collision_point", Nums({5, 5, vec, 1, 0}))), noone);
        EXPECT_EQ(Real(Call("collision_point", Nums({30, 30, vec, 1, 0}))), noone) << "outside the triangle";
        EXPECT_NE(Real(Call("collision_point", Nums({30, 30, vec, 0, 0}))), noone) << "inside the box";
        EXPECT_NE(Real(Call("collision_point", Nums({20, 44, vec, 1, 0}))), noone) << "on the bar";
    });
}

// A mask at depth 2 clipping to depth 5 limits the objects at depths 3 to 5
// to its shape; the object at depth 6 draws whole.
TEST_F(AppVectorTest, AClipMaskLimitsTheObjectsUpToItsClippingDepth)
{
    VectorArt art;
    art.items = {Shape(1, Solid(0xFFFFFFFFu), {0, 0, 20, 0, 20, 20, 0, 20}, {0, 1, 2, 0, 2, 3}),
                 Shape(2, Solid(0xFF0000FFu), {0, 0, 10, 0, 10, 10, 0, 10}, {0, 1, 2, 0, 2, 3})};
    art.bounds = {0, 64 * kTwips, 0, 48 * kTwips};
    gamedata::VectorArtFrame frame;
    gamedata::VectorArtObject mask = Place(1, 2, 0, 0); // the 10 x 10 square as the mask
    mask.clipDepth = 5;
    gamedata::VectorArtObject clipped = Place(0, 3, 0, 0); // 20 x 20, shows only where the mask is
    clipped.multiply = {0, 256, 0, 256};                    // white made green
    gamedata::VectorArtObject free = Place(0, 6, 30, 0);
    frame.objects = {mask, clipped, free};
    art.frames = {frame};
    Run(VectorGame(art), [] {
        Call("draw_clear", Nums({0}));
        Call("draw_sprite", Nums({0, 0, 0, 0}));
        EXPECT_TRUE(Near(Pixel(5, 5), 0x00FF00)) << "inside the mask";
        EXPECT_EQ(Pixel(15, 15), 0u) << "outside the mask";
        EXPECT_TRUE(Near(Pixel(45, 15), 0xFFFFFF)) << "after the mask ended";
    });
}

TEST_F(AppVectorTest, SpriteFilesAreAddedWithTheirTimelineSize)
{
    VectorArt art;
    art.items = {Shape(1, Solid(0xFF00FF00u), {0, 0, 16, 0, 16, 8, 0, 8}, {0, 1, 2, 0, 2, 3})};
    art.bounds = {0, 16 * kTwips, 0, 8 * kTwips};
    gamedata::VectorArtFrame frame;
    frame.objects = {Place(0, 1, 0, 0)};
    art.frames = {frame, frame, frame};
    WriteBytes(dir_ + "bar.tbs", gamedata::VectorArt_Payload(art));
    std::vector<uint8_t> cut = gamedata::VectorArt_Payload(art);
    cut.resize(cut.size() - 30);
    WriteBytes(dir_ + "cut.tbs", cut);
    Run(Game(), [] {
        const double s = Real(Call("sprite_add", {Text("bar.tbs"), Num(1), Num(0), Num(0), Num(2), Num(3)}));
        ASSERT_GE(s, 0);
        EXPECT_EQ(Real(Call("sprite_get_number", Nums({s}))), 3);
        EXPECT_EQ(Real(Call("sprite_get_width", Nums({s}))), 16);
        EXPECT_EQ(Real(Call("sprite_get_height", Nums({s}))), 8);
        EXPECT_EQ(Real(Call("sprite_get_xoffset", Nums({s}))), 2);
        Call("draw_clear", Nums({0}));
        Call("draw_sprite", Nums({s, 1, 10, 10}));
        EXPECT_TRUE(Near(Pixel(8, 8), 0x00FF00)) << "drawn from its origin";
        EXPECT_EQ(Pixel(25, 8), 0u);
        EXPECT_EQ(Real(Call("sprite_add", {Text("cut.tbs"), Num(1), Num(0), Num(0), Num(0), Num(0)})), -1);
        EXPECT_EQ(Real(Call("sprite_add", {Text("bar.tbs"), Num(1), Num(0), Num(0), Num(0), Num(0)})), s + 1)
            << "the refused file took no index";
    });
}

} // namespace
