// The debug overlay through the program's own start-up, read back from the
// software driver's back buffer: show_debug_overlay draws the frame-rate line
// and the profile bars with their quarter-frame ticks; texturegroup_set_mode
// shows the texture-group panel alone.
#include "core/game_run_support.h"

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

} // namespace
