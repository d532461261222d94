// Fonts from font files through FreeType on a writer-made game started
// through the runner's own start-up: faces found in the system's font
// folders by file and family name, text drawn and read back, anti-aliasing
// off, the glyph cache reusing its cells, SDF settings, refused files.
#include "app_support.h"

#include "draw/font_cache.h"
#include "gamedata/shader_records.h"
#include "gfx/frame.h"

#include <cstdlib>

namespace {

using AppFontsTest = AppGameTest;

struct Lit {
    int count = 0;     // pixels brighter than half
    int between = 0;   // pixels neither black nor white
};

// The red channel of the current target over a rectangle.
Lit LitPixels(int x0, int y0, int x1, int y1)
{
    int w = 64, h = 48, format = 0;
    uint8_t* p = GR_ReadBackBuffer(0, 0, &w, &h, &format);
    Lit lit;
    if (p == nullptr)
        return lit;
    for (int y = y0; y < y1 && y < h; ++y)
        for (int x = x0; x < x1 && x < w; ++x) {
            const uint8_t r = p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            lit.count += r > 128;
            lit.between += r != 0 && r != 255;
        }
    std::free(p);
    return lit;
}

// The 16 x 24 block of the current target at (x, y).
std::vector<uint32_t> Block(double x, double y)
{
    int w = 64, h = 48, format = 0;
    uint8_t* p = GR_ReadBackBuffer(0, 0, &w, &h, &format);
    std::vector<uint32_t> out;
    for (int r = int(y); r < int(y) + 24 && p != nullptr; ++r)
        for (int c = int(x); c < int(x) + 16; ++c)
            out.push_back(r < h && c < w ? reinterpret_cast<const uint32_t*>(p)[r * w + c] : 0);
    std::free(p);
    return out;
}

double AddFont(const char* name, double size)
{
    return Real(Call("font_add", {Text(name), Num(size), Num(0), Num(0), Num(32), Num(127)}));
}

TEST_F(AppFontsTest, FontFilesFoundByFileAndFamilyNameDrawText)
{
    WriteBytes(dir_ + "bad.ttf", std::vector<uint8_t>(200, 0x41));
    Run(Game(), [] {
        const double f = AddFont("DejaVuSans.ttf", 16);
        ASSERT_GE(f, 0);
        EXPECT_EQ(Str(Call("font_get_fontname", Nums({f}))), "DejaVuSans.ttf");
        EXPECT_EQ(Str(Call("font_get_name", Nums({f}))), "__newfont" + std::to_string(int(f)));
        EXPECT_EQ(Real(Call("font_get_last", Nums({f}))), 127);
        Call("draw_clear", Nums({0}));
        Call("draw_set_colour", Nums({0xFFFFFF}));
        Call("draw_set_font", Nums({f}));
        Call("draw_text", {Num(2), Num(2), Text("Hi")});
        const Lit hi = LitPixels(0, 0, 30, 30);
        EXPECT_GT(hi.count, 20);
        EXPECT_GT(hi.between, 0) << "anti-aliased edges";
        EXPECT_EQ(LitPixels(40, 0, 64, 48).count, 0);
        EXPECT_GT(Real(Call("string_width", {Text("Hi")})), 10);

        // A family name through the font folders: the monospaced face measures every character alike.
        const double mono = AddFont("DejaVu Sans Mono", 12);
        ASSERT_GE(mono, 0);
        Call("draw_set_font", Nums({mono}));
        EXPECT_EQ(Real(Call("string_width", {Text("iiii")})), Real(Call("string_width", {Text("MMMM")})));
        Call("draw_set_font", Nums({f}));
        EXPECT_LT(Real(Call("string_width", {Text("iiii")})), Real(Call("string_width", {Text("MMMM")})));

        // Without anti-aliasing every pixel is on or off; fonts made before keep theirs.
        Call("font_add_enable_aa", Nums({0}));
        const double sharp = AddFont("DejaVuSans.ttf", 16);
        Call("font_add_enable_aa", Nums({1}));
        Call("draw_clear", Nums({0}));
        Call("draw_set_font", Nums({sharp}));
        Call("draw_text", {Num(2), Num(2), Text("Hi")});
        const Lit plain = LitPixels(0, 0, 30, 30);
        EXPECT_GT(plain.count, 20);
        EXPECT_EQ(plain.between, 0);

        // Files FreeType refuses, missing files and names that leave the folders give -1 and no font.
        const double count = Real(Call("font_add", {Text("DejaVuSans.ttf"), Num(8), Num(0), Num(0), Num(32), Num(127)}));
        for (const char* name : {"bad.ttf", "missing.ttf", "../fonts/DejaVuSans.ttf"})
            EXPECT_EQ(AddFont(name, 12), -1) << name;
        EXPECT_EQ(AddFont("DejaVuSans.ttf", 8), count + 1) << "failed adds give their slots back";
    });
}

TEST_F(AppFontsTest, DistinctGlyphsBeyondTheCacheCellsStillAllShow)
{
    Run(Game(), [] {
        g_FontTexturePageSize = 32; // two cells of these glyphs
        const double f = AddFont("DejaVuSans.ttf", 14);
        ASSERT_GE(f, 0);
        Call("draw_set_font", Nums({f}));
        Call("draw_set_colour", Nums({0xFFFFFF}));
        // Eight distinct letters drawn in one frame, more glyphs than the
        // cache has cells: each shows as it does when drawn alone.
        const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
        const auto at = [](int i) { return std::make_pair(double((i % 4) * 16), double((i / 4) * 24)); };
        std::vector<std::vector<uint32_t>> alone;
        for (int i = 0; i < 8; ++i) {
            Call("draw_clear", Nums({0}));
            Call("draw_text", {Num(at(i).first), Num(at(i).second), Text(letters[i])});
            alone.push_back(Block(at(i).first, at(i).second));
            EXPECT_GT(LitPixels(int(at(i).first), int(at(i).second), int(at(i).first) + 16, int(at(i).second) + 24)
                          .count,
                      10)
                << letters[i];
        }
        Call("draw_clear", Nums({0}));
        for (int i = 0; i < 8; ++i)
            Call("draw_text", {Num(at(i).first), Num(at(i).second), Text(letters[i])});
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Block(at(i).first, at(i).second), alone[size_t(i)]) << letters[i];
        // The cache's cells lie on its texture.
        const RValue a = Call("font_cache_glyph", Nums({f, 'A'}));
        EXPECT_GE(Real(Member(a, "x")), 0);
        EXPECT_LT(Real(Member(a, "x")), 32);
    });
}

TEST_F(AppFontsTest, SDFSwitchAndSpreadOfFileFonts)
{
    Run(Game(), [] {
        const double f = AddFont("DejaVuSans.ttf", 24);
        ASSERT_GE(f, 0);
        EXPECT_EQ(Real(Call("font_get_sdf_enabled", Nums({f}))), 0);
        Call("font_enable_sdf", Nums({f, 1}));
        EXPECT_EQ(Real(Call("font_get_sdf_enabled", Nums({f}))), 1);
        const double spread = Real(Call("font_get_sdf_spread", Nums({f})));
        for (double refused : {1.0, 33.0}) {
            Call("font_sdf_spread", Nums({f, refused}));
            EXPECT_EQ(Real(Call("font_get_sdf_spread", Nums({f}))), spread);
        }
        for (double accepted : {2.0, 32.0, 4.0}) {
            Call("font_sdf_spread", Nums({f, accepted}));
            EXPECT_EQ(Real(Call("font_get_sdf_spread", Nums({f}))), accepted);
        }
        // The glyph is rendered again as a distance field: wider than its plain image by the spread.
        Call("font_enable_sdf", Nums({f, 0}));
        Call("font_cache_glyph", Nums({f, 'H'}));
        const double plainWidth = Real(Member(Member(Member(Call("font_get_info", Nums({f})), "glyphs"), "H"), "w"));
        Call("font_enable_sdf", Nums({f, 1}));
        Call("font_cache_glyph", Nums({f, 'H'}));
        const double sdfWidth = Real(Member(Member(Member(Call("font_get_info", Nums({f})), "glyphs"), "H"), "w"));
        EXPECT_GE(sdfWidth, plainWidth + 2 * 4);
        Call("draw_clear", Nums({0}));
        Call("draw_set_font", Nums({f}));
        Call("draw_text", {Num(2), Num(2), Text("H")});
        EXPECT_GT(LitPixels(0, 0, 40, 40).count, 10);
    });
}

// SDF text is cut at its outline by the game's SDF shader; through a
// script's own shader the same glyphs show their whole distance field.
TEST_F(AppFontsTest, SDFTextDrawsThroughTheSDFShader)
{
    gamedata::GameProject p = Game();
    gamedata::ShaderResourceRecord plain = gamedata::ShaderRecord_SDF();
    plain.name = "sh_plain";
    plain.fragmentSource = "varying vec4 v_vColour;\nvarying vec2 v_vTexcoord;\nuniform sampler2D ov_BaseTexture;\n"
                           "void main() { gl_FragColor = v_vColour * texture2D(ov_BaseTexture, v_vTexcoord); }\n";
    p.shaders = {gamedata::ShaderRecord_SDF(), plain};
    Run(p, [] {
        const double f = AddFont("DejaVuSans.ttf", 24);
        ASSERT_GE(f, 0);
        Call("font_enable_sdf", Nums({f, 1}));
        Call("draw_set_font", Nums({f}));
        Call("draw_set_colour", Nums({0xFFFFFF}));
        auto drawH = [] {
            Call("draw_clear", Nums({0}));
            Call("draw_text", {Num(4), Num(4), Text("H")});
            return LitPixels(0, 0, 48, 48);
        };
        const Lit cut = drawH();
        EXPECT_EQ(Real(Call("shader_current")), -1) << "the SDF shader is off after the text";
        Call("shader_set", Nums({1}));
        const Lit field = drawH();
        Call("shader_reset");
        EXPECT_GT(cut.count, 40);
        EXPECT_LT(cut.between * 3, field.between) << cut.between << " edge pixels against " << field.between;
        EXPECT_LT(field.count, cut.count * 3);
        // Text after the SDF font draws plainly again.
        Call("font_enable_sdf", Nums({f, 0}));
        const Lit again = drawH();
        EXPECT_GT(again.between, 0);
        EXPECT_LT(again.between, field.between);
    });
}

} // namespace
