// The debug overlay through the program's own start-up, read back from the
// software driver's back buffer: show_debug_overlay draws the frame-rate line
// and the profile bars with their quarter-frame ticks; texturegroup_set_mode
// shows the texture-group panel alone; the text is drawn with the debug
// font, image 15 of the built-in image table.
#include "core/game_run_support.h"

#include "draw/builtin_font.h"
#include "gfx/image_codec.h"
#include "room/debug_overlay.h"

#include <gtest/gtest.h>

namespace {

struct OverlayCase {
    const char* name;
    void (*draw)(TBObjectBase* self, TBObjectBase* other);
    bool ticks;      // the white tick at three quarters of the frame width
    bool fpsText;    // text in the top-left corner
    bool groupPanel; // text where the texture-group panel starts (10, 100)
};

bool AnyLit(const GameFrame& f, int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if ((f.At(x, y) & 0x00FFFFFF) != 0)
                return true;
    return false;
}

TEST(DebugOverlay, SwitchesDrawTheirPartsOverTheFrame)
{
    const OverlayCase cases[] = {
        {"off", [](TBObjectBase*, TBObjectBase*) {}, false, false, false},
        {"show_debug_overlay", [](TBObjectBase* self, TBObjectBase*) { Builtin("show_debug_overlay", {N(1)}, self); },
         true, true, false},
        {"texturegroup_set_mode",
         [](TBObjectBase* self, TBObjectBase*) { Builtin("texturegroup_set_mode", {N(0), N(1)}, self); }, false,
         false, true},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GameFrame f = Game_Run(Game_OneDrawer("Overlay", 320, 128), {{"ovl_o_draw_Draw_0", c.draw}}, 3,
                                     [](int frame) {
                                         if (frame == 3)
                                             std::printf("bars %d\n", Debug_ProfileBarCount());
                                     });
        if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
            continue; // the game's own process of one case
        ASSERT_EQ(f.exitCode, 0) << f.output;
        ASSERT_EQ(f.width, 320);
        // Ticks at 0, 80, 160, 240 and 320 from y 8 to 20, white (the text covers those left of 240).
        EXPECT_EQ(f.At(240, 18) == 0xFFFFFFFFu, c.ticks);
        EXPECT_EQ(f.At(240, 9) == 0xFFFFFFFFu, c.ticks);
        EXPECT_NE(f.At(240, 22), 0xFFFFFFFFu);
        EXPECT_NE(f.At(239, 18), 0xFFFFFFFFu);
        EXPECT_EQ(AnyLit(f, 0, 0, 20, 7), c.fpsText);
        EXPECT_EQ(AnyLit(f, 10, 100, 63, 113), c.groupPanel);
        // The frame's bars: Total, input, update, draw, scroll and the collector.
        EXPECT_NE(f.output.find("bars 6\n"), std::string::npos) << f.output;
    }
}

// The panel's title, "Texture Group Info", white over a black shadow at
// (10, 100): each glyph of "Texture" shows the built-in font's own glyph,
// lit where the glyph is and unlit where it is not (a white or any other
// image in place of the font fills or loses the glyph boxes).
TEST(DebugOverlay, TextShowsTheBuiltInFontsGlyphs)
{
    const GameFrame f = Game_Run(Game_OneDrawer("OverlayFont", 320, 128),
                                 {{"ovl_o_draw_Draw_0", [](TBObjectBase* self, TBObjectBase*) {
                                       Builtin("texturegroup_set_mode", {N(0), N(1)}, self);
                                   }}},
                                 3);
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return;
    ASSERT_EQ(f.exitCode, 0) << f.output;
    int w = 0, h = 0;
    const uint8_t* rgba = ReadPNG_ToRGBA(kBuiltinFontPNG, kBuiltinFontPNGSize, &w, &h, false);
    ASSERT_NE(rgba, nullptr);
    const std::vector<uint8_t> font(rgba, rgba + size_t(w) * size_t(h) * 4);
    ReadPNG_Free();
    int lit = 0, dark = 0, wrong = 0;
    std::string first;
    int pen = 10;
    for (const char c : std::string("Texture")) {
        const BuiltinFontCell& g = kBuiltinFontCells[c - 32];
        for (int gy = 0; gy < g.h; ++gy)
            for (int gx = 0; gx < g.w; ++gx) {
                const int alpha = font[(size_t(g.y + gy) * size_t(w) + size_t(g.x + gx)) * 4 + 3];
                if (alpha > 0 && alpha < 250)
                    continue; // a glyph's soft edge
                const uint32_t p = f.At(pen + gx, 100 + gy);
                (alpha >= 250 ? lit : dark) += 1;
                const uint32_t red = p & 0xFF; // white text over a black shadow and a black room
                if ((alpha >= 250 ? red < 0xF0 : red > 0x40) && wrong++ == 0)
                    first = std::string(1, c) + " at (" + std::to_string(gx) + ", " + std::to_string(gy) + ")";
            }
        pen += g.w;
    }
    EXPECT_GT(lit, 40);
    EXPECT_GT(dark, 40);
    EXPECT_EQ(wrong, 0) << "of " << lit + dark << " pixels; the first: " << first;
}

} // namespace
