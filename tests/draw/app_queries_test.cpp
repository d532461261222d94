// Sprite and font queries, pixel read-back and screen captures on a
// writer-made game started through the runner's own start-up.
#include "app_support.h"

#include "gfx/builtin_images.h"
#include "gfx/frame.h"
#include "gfx/image_codec.h"
#include "value/text.h"

#include <cmath>
#include <cstdlib>

namespace {

using gamedata::FontGlyphRecord;
using gamedata::FontRecord;
using gamedata::GameProject;
using gamedata::SpriteRecord;

// Page 0 is 64 x 32: frame 0 red at (0, 0), frame 1 green at (16, 0); the
// font's glyph image, a white 4 x 6 block, at (40, 1).
GameProject SpriteAndFontGame()
{
    GameProject p = AppGameTest::Game();
    std::vector<uint32_t> pixels(64 * 32, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            pixels[size_t(y * 64 + x)] = x < 16 ? 0xFF0000FFu : 0xFF00FF00u;
    for (int y = 1; y < 7; ++y)
        for (int x = 40; x < 44; ++x)
            pixels[size_t(y * 64 + x)] = 0xFFFFFFFFu;
    const std::vector<uint8_t> page = RawPage(64, 32, pixels);
    p.code.texturePages = {{0, 0, 64, 32, 0, page, uint32_t(page.size())}};
    p.code.texturePageEntries.emplace();
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
    p.code.texturePageEntries->push_back(e);
    e.fields = {16, 0, 12, 10, 2, 3, 12, 10, 16, 16};
    p.code.texturePageEntries->push_back(e);
    e.fields = {32, 0, 32, 16, 0, 0, 32, 16, 32, 16};
    p.code.texturePageEntries->push_back(e);

    SpriteRecord s;
    s.name = "spr_box";
    s.xorigin = 4, s.yorigin = 5;
    s.bboxLeft = 1, s.bboxRight = 14, s.bboxTop = 2, s.bboxBottom = 13;
    s.frames = {0, 1};
    p.sprites.push_back(s);

    FontRecord f;
    f.name = "fnt_small";
    f.fontName = "Small Face";
    f.size = 9;
    f.bold = true;
    f.entry = 2;
    FontGlyphRecord a;
    a.ch = 'A', a.x = 8, a.y = 1, a.width = 4, a.height = 6, a.shift = 5;
    a.kerning = {{'B', -1}, {'C', -2}, {'D', 1}};
    FontGlyphRecord b = a;
    b.ch = 'B', b.kerning.clear();
    f.glyphs = {a, b};
    p.fonts.push_back(f);
    return p;
}

using AppQueriesTest = AppGameTest;

TEST_F(AppQueriesTest, SpriteInfoAndCoordinatesMatchTheWritersSprite)
{
    Run(SpriteAndFontGame(), [] {
        const RValue info = Call("sprite_get_info", Nums({0}));
        ASSERT_EQ(RValue_Kind(&info), KIND_OBJECT);
        const struct {
            const char* key;
            double want;
        } fields[] = {{"width", 16},  {"height", 16},        {"xoffset", 4},     {"yoffset", 5},
                      {"type", 0},    {"bbox_left", 1},      {"bbox_top", 2},    {"bbox_right", 14},
                      {"bbox_bottom", 13}, {"num_subimages", 2}, {"frame_speed", 1}, {"frame_type", -1}};
        for (const auto& f : fields)
            EXPECT_EQ(Real(Member(info, f.key)), f.want) << f.key;
        EXPECT_EQ(Str(Member(info, "name")), "spr_box");
        EXPECT_EQ(Kind(Member(info, "nineslice")), KIND_UNDEFINED);
        const RValue frames = Member(info, "frames");
        ASSERT_EQ(RValue_Kind(&frames), KIND_ARRAY);
        ASSERT_EQ(frames.arr->length, 2);
        const RValue& second = frames.arr->items[1];
        const struct {
            const char* key;
            double want;
        } entry[] = {{"x", 16}, {"y", 0}, {"w", 12}, {"h", 10}, {"x_offset", 2}, {"y_offset", 3},
                     {"crop_width", 12}, {"crop_height", 10}, {"original_width", 16}, {"original_height", 16}};
        for (const auto& f : entry)
            EXPECT_EQ(Real(Member(second, f.key)), f.want) << f.key;
        EXPECT_GE(Real(Member(second, "texture")), 0);

        // The frame's page entry on its 64 x 32 page; frames wrap, a negative
        // frame takes the caller's image index (0 without an instance).
        const struct {
            double frame;
            std::vector<double> want;
        } uvs[] = {{1, {16 / 64.0, 0, 28 / 64.0, 10 / 32.0, 2, 3, 12 / 16.0, 10 / 16.0}},
                   {5, {16 / 64.0, 0, 28 / 64.0, 10 / 32.0, 2, 3, 12 / 16.0, 10 / 16.0}},
                   {-3, {0, 0, 16 / 64.0, 16 / 32.0, 0, 0, 1, 1}}};
        for (const auto& c : uvs) {
            const RValue got = Call("sprite_get_uvs", Nums({0, c.frame}));
            ASSERT_EQ(RValue_Kind(&got), KIND_ARRAY);
            ASSERT_EQ(got.arr->length, 8);
            for (int i = 0; i < 8; ++i)
                EXPECT_NEAR(Real(got.arr->items[i]), c.want[size_t(i)], 1e-6) << "frame " << c.frame << " uv " << i;
        }
        const RValue texture = Call("sprite_get_texture", Nums({0, 1}));
        EXPECT_EQ(RValue_Kind(&texture), KIND_PTR);

        // The resource group's getters; -1 without a sprite.
        EXPECT_EQ(Real(Call("sprite_get_number", Nums({0}))), 2);
        EXPECT_EQ(Real(Call("sprite_get_xoffset", Nums({0}))), 4);
        EXPECT_EQ(Real(Call("sprite_get_bbox_right", Nums({0}))), 14);
        EXPECT_EQ(Real(Call("sprite_get_width", Nums({7}))), -1);
        EXPECT_EQ(Real(Call("sprite_exists", Nums({0}))), 1);
        EXPECT_EQ(Kind(Call("sprite_get_info", Nums({7}))), KIND_UNDEFINED);
        // The probe, masked by the sprite (its box x -3..10, y -3..8 about
        // the origin): moving the sprite's origin moves the probe's box.
        const double probe = Real(Call("instance_find", Nums({0, 0})));
        Call("variable_instance_set", {Nums({probe})[0], Text("mask_index"), Nums({0})[0]});
        const double noone = -4;
        EXPECT_EQ(Real(Call("collision_point", Nums({9, 5, 0, 0, 0}))), probe);
        EXPECT_EQ(Real(Call("collision_point", Nums({-6, -6, 0, 0, 0}))), noone);
        Call("sprite_set_offset", Nums({0, 8, 9}));
        EXPECT_EQ(Real(Call("sprite_get_yoffset", Nums({0}))), 9);
        EXPECT_EQ(Real(Call("collision_point", Nums({9, 5, 0, 0, 0}))), noone) << "the box moved with the origin";
        EXPECT_EQ(Real(Call("collision_point", Nums({-6, -6, 0, 0, 0}))), probe);
        // A manual box only applies in manual mode.
        Call("sprite_set_bbox", Nums({0, 3, 3, 9, 9}));
        EXPECT_EQ(Real(Call("sprite_get_bbox_left", Nums({0}))), 1);
        Call("sprite_set_bbox_mode", Nums({0, 2}));
        Call("sprite_set_bbox", Nums({0, 3, 3, 9, 9}));
        EXPECT_EQ(Real(Call("sprite_get_bbox_left", Nums({0}))), 3);

        EXPECT_EQ(ReportOf("sprite_get_uvs", Nums({7, 0})), "Trying to get texture from non-existing sprite.");
        EXPECT_EQ(ReportOf("sprite_get_texture", Nums({7, 0})), "Trying to get texture from non-existing sprite.");
    });
}

TEST_F(AppQueriesTest, FontInfoKerningSpriteFontsAndTheTable)
{
    Run(SpriteAndFontGame(), [] {
        const RValue info = Call("font_get_info", Nums({0}));
        ASSERT_EQ(RValue_Kind(&info), KIND_OBJECT);
        EXPECT_EQ(Real(Member(info, "size")), 9);
        EXPECT_EQ(Real(Member(info, "spriteIndex")), -1);
        EXPECT_EQ(Str(Member(info, "name")), "Small Face");
        EXPECT_EQ(Real(Member(info, "bold")), 1);
        const RValue a = Member(Member(info, "glyphs"), "A");
        // Positions on the page: the glyph's plus the entry's (32, 0).
        EXPECT_EQ(Real(Member(a, "x")), 40);
        EXPECT_EQ(Real(Member(a, "y")), 1);
        EXPECT_EQ(Real(Member(a, "shift")), 5);
        const RValue kerning = Member(a, "kerning");
        ASSERT_EQ(RValue_Kind(&kerning), KIND_ARRAY);
        const double pairs[6] = {'B', -1, 'C', -2, 'D', 1};
        ASSERT_EQ(kerning.arr->length, 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Real(kerning.arr->items[i]), pairs[i]);
        EXPECT_EQ(Kind(Member(Member(Member(info, "glyphs"), "B"), "kerning")), KIND_UNDEFINED);

        const RValue uvs = Call("font_get_uvs", Nums({0}));
        ASSERT_EQ(uvs.arr->length, 4);
        EXPECT_DOUBLE_EQ(Real(uvs.arr->items[0]), 0.5);
        EXPECT_DOUBLE_EQ(Real(uvs.arr->items[3]), 0.5);
        const RValue cached = Call("font_cache_glyph", Nums({0, 'B'}));
        EXPECT_EQ(Real(Member(cached, "x")), 40);
        EXPECT_EQ(Kind(Call("font_cache_glyph", Nums({0, 'Z'}))), KIND_UNDEFINED);

        EXPECT_EQ(Real(Call("font_get_size", Nums({0}))), 9);
        EXPECT_EQ(Real(Call("font_get_first", Nums({0}))), 32);
        EXPECT_EQ(Str(Call("font_get_fontname", Nums({0}))), "Small Face");
        EXPECT_EQ(Real(Call("font_add_get_enable_aa")), 1);
        EXPECT_EQ(ReportOf("font_enable_sdf", Nums({0, 1})),
                  "font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
        EXPECT_EQ(ReportOf("font_get_sdf_spread", Nums({5})), "font_get_sdf_spread() - font not found");

        // A sprite font: one glyph per frame holding its frame number.
        const int32_t font = int32_t(Real(Call("font_add_sprite", Nums({0, 'a', 1, 0}))));
        EXPECT_EQ(font, 1);
        const RValue glyphs = Member(Call("font_get_info", Nums({double(font)})), "glyphs");
        EXPECT_EQ(Real(Member(Member(glyphs, "a"), "char")), 0);
        EXPECT_EQ(Real(Member(Member(glyphs, "b"), "char")), 1);
        EXPECT_EQ(Kind(Member(Member(glyphs, "b"), "x")), KIND_UNDEFINED);
        EXPECT_EQ(Str(Call("font_get_name", Nums({double(font)}))), "__newfont1");
        EXPECT_EQ(Real(Call("font_delete", Nums({double(font)}))), 1);
        EXPECT_EQ(Real(Call("font_get_first", Nums({double(font)}))), -1);
        EXPECT_EQ(Real(Call("font_get_size", Nums({double(font)}))), 0);
        EXPECT_EQ(ReportOf("font_delete", Nums({double(font)})), "Trying to delete non-existing font.");
        EXPECT_EQ(ReportOf("font_add_sprite", Nums({9, 'a', 1, 0})), "Trying to create font from non-existing sprite.");
        EXPECT_EQ(Real(Call("font_exists", Nums({2}))), 0);
    });
}

// The whole current target read back, as RGBA words.
std::vector<uint32_t> Screen(int w, int h)
{
    int format = 0;
    uint8_t* p = GR_ReadBackBuffer(0, 0, &w, &h, &format);
    std::vector<uint32_t> out(size_t(w * h));
    if (p != nullptr)
        std::memcpy(out.data(), p, out.size() * 4);
    std::free(p);
    return out;
}

TEST_F(AppQueriesTest, GetPixelAfterARectangleAndScreenCapturesDecodeToTheScreen)
{
    const std::string save = dir_ + "save/game/";
    Run(Game(), [save] {
        Call("draw_clear", Nums({0x102030}));
        Call("draw_set_colour", Nums({0x0000FF}));
        Call("draw_rectangle", Nums({10, 10, 20, 20, 0}));
        EXPECT_EQ(Real(Call("draw_getpixel", Nums({15, 15}))), 0x0000FF);
        EXPECT_EQ(uint32_t(Real(Call("draw_getpixel_ext", Nums({15, 15})))), 0xFF0000FFu);
        EXPECT_EQ(Real(Call("draw_getpixel", Nums({40, 40}))), 0x102030);

        Call("draw_set_alpha", Nums({0.5}));
        Call("draw_rectangle", Nums({30, 30, 40, 40, 0}));
        Call("draw_set_alpha", Nums({1}));
        const std::vector<uint32_t> screen = Screen(64, 48);
        Call("screen_save", {Text("shot.png")});
        int w = 0, h = 0;
        const std::vector<uint32_t> shot = ReadPNGFile(save + "shot.png", &w, &h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 48);
        for (size_t i = 0; i < shot.size(); ++i)
            ASSERT_EQ(shot[i], screen[i] | 0xFF000000u) << "pixel " << i;

        // Clipped to the window: 10 columns off the left edge are lost.
        Call("screen_save_part", {Text("part.png"), Num(-10), Num(8), Num(30), Num(4)});
        const std::vector<uint32_t> part = ReadPNGFile(save + "part.png", &w, &h);
        ASSERT_EQ(w, 20);
        ASSERT_EQ(h, 4);
        EXPECT_EQ(part[size_t(2 * 20 + 12)], 0xFF000000u | screen[size_t(10 * 64 + 12)]);
        Call("screen_save_part", {Text("none.png"), Num(100), Num(0), Num(10), Num(10)});
        EXPECT_FALSE(std::filesystem::exists(save + "none.png"));
    });
}

TEST_F(AppQueriesTest, TextWithNoFontSetShowsTheBuiltInFont)
{
    Run(Game(), [] {
        Call("draw_clear", Nums({0}));
        Call("draw_set_colour", Nums({0xFFFFFF}));
        EXPECT_EQ(Real(Call("draw_get_font")), -1);
        Call("draw_text", {Num(2), Num(2), Text("H")});
        // The H's two stems: lit pixels in its box, the background around it.
        int lit = 0;
        const std::vector<uint32_t> screen = Screen(64, 48);
        for (int y = 2; y < 23; ++y)
            for (int x = 2; x < 13; ++x)
                lit += (screen[size_t(y * 64 + x)] & 0xFF) > 128;
        EXPECT_GT(lit, 15);
        EXPECT_EQ(screen[size_t(30 * 64 + 30)] & 0xFFFFFF, 0u);
        EXPECT_EQ(Real(Call("string_width", {Text("Hello")})), 45);
        EXPECT_EQ(Real(Call("string_height", {Text("Hello")})), 21);
        EXPECT_EQ(BuiltinImages_Count(), 17) << "the start-up registers the built-in images";
    });
}

} // namespace
