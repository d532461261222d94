// Text drawn glyph by glyph: the quads the batch receives on the recording
// device, and read-back pixels on the headless OpenGL device.
#include "draw_support.h"
#include "font_support.h"

#include "gfx/texture.h"

#include <algorithm>
#include <cmath>

namespace {

struct Box {
    float left, top, right, bottom;
};

// The bounding box of each quad (six vertices) of the draws.
std::vector<Box> Quads(const std::vector<Drawn>& draws)
{
    std::vector<Box> out;
    for (const Drawn& d : draws)
        for (size_t i = 0; i + 6 <= d.v.size(); i += 6) {
            Box b{1e9f, 1e9f, -1e9f, -1e9f};
            for (size_t k = i; k < i + 6; ++k) {
                b.left = std::min(b.left, d.v[k].x), b.right = std::max(b.right, d.v[k].x);
                b.top = std::min(b.top, d.v[k].y), b.bottom = std::max(b.bottom, d.v[k].y);
            }
            out.push_back(b);
        }
    return out;
}

// Glyph texels: 'p' is an opaque 4 x 4 square at (1, 1); everything else clear white.
std::vector<uint32_t> PagePixels()
{
    std::vector<uint32_t> px(64 * 16, 0x00FFFFFFu);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            px[size_t(y * 64 + x)] = 0xFFFFFFFFu;
    return px;
}

class FontDrawTest : public RecordedDrawTest, public FontLoader {
protected:
    void LoadFont(FontRecord f)
    {
        ASSERT_TRUE(Load(Project({std::move(f)}))) << output_;
        const std::vector<uint32_t> px = PagePixels();
        texture_ = Texture_CreateFromPixels(64, 16, px.data(), uint32_t(px.size() * 4));
        ASSERT_GE(texture_, 0);
        SetTexture(0, texture_);
        Text_SetFont(0);
        Draw_SetColour(0x00FF00);
    }
    void TearDown() override
    {
        if (texture_ >= 0)
            Textures_FreeAll();
        RecordedDrawTest::TearDown();
    }
    int texture_ = -1;
};

void ExpectBoxes(const std::vector<Box>& got, const std::vector<Box>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].left, want[i].left, 1e-3) << what << " quad " << i;
        EXPECT_NEAR(got[i].top, want[i].top, 1e-3) << what << " quad " << i;
        EXPECT_NEAR(got[i].right, want[i].right, 1e-3) << what << " quad " << i;
        EXPECT_NEAR(got[i].bottom, want[i].bottom, 1e-3) << what << " quad " << i;
    }
}

} // namespace

TEST_F(FontDrawTest, GlyphQuadsByAlignment)
{
    FontRecord f = TestFont();
    f.glyphs[3].kerning = {{'a', -2}}; // b after a moves 2 to the left
    LoadFont(f);
    // Each glyph takes one texel of border: (pen - 1, y - 1) to + (width + 2, height + 2).
    const struct {
        const char* what;
        int32_t halign, valign;
        const char* text;
        std::vector<Box> want;
    } cases[] = {
        {"one glyph", 0, 0, "a", {{9, 19, 16, 28}}},
        {"kerning and advance", 0, 0, "ab", {{9, 19, 16, 28}, {12, 19, 19, 28}}},
        {"space advances only", 0, 0, "a b", {{9, 19, 16, 28}, {17, 19, 24, 28}}},
        {"centred odd width", 1, 0, "c", {{6, 19, 13, 28}}},
        {"right", 2, 0, "c", {{2, 19, 9, 28}}},
        {"two lines", 0, 0, "a\nb", {{9, 19, 16, 28}, {9, 28, 16, 37}}},
        {"blank line kept", 0, 0, "a\n\nb", {{9, 19, 16, 28}, {9, 37, 16, 46}}},
        {"middle", 0, 1, "a\nb", {{9, 11, 16, 20}, {9, 20, 16, 29}}},
        {"bottom", 0, 2, "a\nb", {{9, 1, 16, 10}, {9, 10, 16, 19}}},
        {"missing glyph", 0, 0, "za", {{9, 19, 16, 28}}},
        {"a missing glyph breaks the pair", 0, 0, "azb", {{9, 19, 16, 28}, {14, 19, 21, 28}}},
    };
    for (const auto& c : cases) {
        Text_SetHAlign(c.halign);
        Text_SetVAlign(c.valign);
        Text_Draw(10, 20, c.text, -1, -1);
        ExpectBoxes(Quads(Flushed()), c.want, c.what);
    }
    Text_SetHAlign(0);
    Text_SetVAlign(0);

    // The colour word carries the draw alpha.
    Draw_SetAlpha(0.5f);
    Text_Draw(10, 20, "a", -1, -1);
    const std::vector<Drawn> d = Flushed();
    ASSERT_EQ(d.size(), 1u);
    for (const Vtx& v : d[0].v)
        EXPECT_EQ(v.colour, 0x7F00FF00u);
}

TEST_F(FontDrawTest, SeparationScaleAndAscender)
{
    FontRecord f = TestFont();
    f.scaleX = 2;
    f.ascenderOffset = 3;
    LoadFont(f);
    // Separation 4 between lines; the ascender offset lifts the glyphs by 3.
    Text_Draw(10, 20, "a\nb", 4, -1);
    ExpectBoxes(Quads(Flushed()), {{9, 16, 23, 25}, {9, 20, 23, 29}}, "ext");
    // A separation of 0 means the height of M in the plain form.
    Text_Draw(10, 20, "a\nb", 0, -1);
    ExpectBoxes(Quads(Flushed()), {{9, 16, 23, 25}, {9, 25, 23, 34}}, "zero");
}

TEST_F(FontDrawTest, ColourFormsBlendAcrossTheLine)
{
    LoadFont(TestFont());
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    // Separation 0 keeps every line at the same y in the colour form.
    Text_DrawColour(10, 20, "ab\nab", 0, -1, red, blue, blue, red, 1.0f);
    const std::vector<Drawn> d = Flushed();
    const std::vector<Box> q = Quads(d);
    ExpectBoxes(q, {{9, 19, 16, 28}, {14, 19, 21, 28}, {9, 19, 16, 28}, {14, 19, 21, 28}}, "colour");
    // The line's left edge takes the first colours and its right edge the others.
    for (const Drawn& draw : d)
        for (const Vtx& v : draw.v) {
            if (std::fabs(v.x - 9) < 1e-3f) {
                EXPECT_EQ(v.colour, 0xFF0000FFu);
            }
            if (std::fabs(v.x - 21) < 1e-3f) {
                EXPECT_EQ(v.colour, 0xFFFF0000u);
            }
        }
}

TEST_F(FontDrawTest, TransformedGlyphs)
{
    LoadFont(TestFont());
    Text_DrawTransformed(10, 20, "a", -1, -1, 2, 2, 0);
    ExpectBoxes(Quads(Flushed()), {{8, 18, 22, 36}}, "scaled");
    // A quarter turn: the glyph's top edge runs upwards from (8, 22).
    Text_DrawTransformed(10, 20, "a", -1, -1, 2, 2, 90);
    ExpectBoxes(Quads(Flushed()), {{8, 8, 26, 22}}, "turned");
    // Lines step along the turned vertical: the second line moves right.
    Text_DrawTransformed(10, 20, "a\na", -1, -1, 1, 1, 90);
    ExpectBoxes(Quads(Flushed()), {{9, 14, 18, 21}, {18, 14, 27, 21}}, "two lines");
    Text_DrawTransformedColour(10, 20, "a", -1, -1, 2, 2, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    ExpectBoxes(Quads(Flushed()), {{8, 18, 22, 36}}, "colour");
}

namespace {

constexpr uint32_t kBlueGL = 0xFFFF0000, kRedGL = 0xFF0000FF;

class FontPixelTest : public DeviceTest, public FontLoader {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        ASSERT_TRUE(Start_Frame());
        Draw_ResetState();
        Draw_SetCurrentDepth(0);
        Draw_Clear(kBlueGL);
        ASSERT_TRUE(Load(Project({TestFont()}))) << output_;
        const std::vector<uint32_t> px = PagePixels();
        texture_ = Texture_CreateFromPixels(64, 16, px.data(), uint32_t(px.size() * 4));
        ASSERT_GE(texture_, 0);
        SetTexture(0, texture_);
        Text_SetFont(0);
        Draw_SetColour(0x0000FF);
    }
    void TearDown() override
    {
        if (texture_ >= 0)
            Textures_FreeAll();
        Draw_ResetState();
        DeviceTest::TearDown();
    }
    static uint32_t Pixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }
    int texture_ = -1;
};

} // namespace

TEST_F(FontPixelTest, GlyphTexelsLandOnTheirPixels)
{
    Text_Draw(10, 10, "pp", -1, -1); // the second glyph 6 pixels on
    Text_SetHAlign(1);
    Text_Draw(40, 30, "p", -1, -1);  // centred: starts 3 to the left
    GR_Batch_Flush();
    const struct {
        int x, y;
        uint32_t want;
    } probes[] = {
        {10, 10, kRedGL}, {13, 13, kRedGL}, {9, 10, kBlueGL},  {14, 10, kBlueGL}, {10, 14, kBlueGL},
        {10, 9, kBlueGL}, {16, 10, kRedGL}, {19, 13, kRedGL}, {20, 10, kBlueGL}, {15, 12, kBlueGL},
        {37, 30, kRedGL}, {40, 33, kRedGL}, {36, 30, kBlueGL}, {41, 30, kBlueGL},
    };
    for (const auto& p : probes)
        EXPECT_EQ(Pixel(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST_F(FontDrawTest, TextBoxLinesWithSpacing)
{
    FontRecord f = TestFont();
    f.ascender = 4;
    LoadFont(f);
    TextBox box;
    float widest, total;
    Text_LayoutBox("ab ab ab", &box, 24, 0, 3, true, 0, 1, 0, &widest, &total);
    // The glyphs sit (line height - ascender) = 5 lower; the justified space adds 1.
    Text_DrawLines(10, 20, box, 0);
    ExpectBoxes(Quads(Flushed()),
                {{9, 24, 16, 33}, {14, 24, 21, 33}, {23, 24, 30, 33}, {28, 24, 35, 33}, {9, 34, 16, 43},
                 {14, 34, 21, 43}},
                "justified");
    // Character spacing 2 after every glyph.
    Text_LayoutBox("ab", &box, 100, 0, 0, true, 2, 0, 0, &widest, &total);
    Text_DrawLines(0, 0, box, 2);
    ExpectBoxes(Quads(Flushed()), {{-1, 4, 6, 13}, {6, 4, 13, 13}}, "spaced");
}
