// The application surface in the frame of writer-made games run through
// the runner's start-up on the headless OpenGL device: a small surface
// scaled up into the window, bars that keep its aspect, Post Draw taking
// over from the automatic copy, the resize built-in followed, a view
// drawing into its surface and the cursor sprite at the mouse.
#include "core/game_run_support.h"
#include "gfx/pixel_colours.h"

#include "core/window.h"
#include "platform/events.h"

namespace {

constexpr uint32_t kKeepAspect = 0x10; // the header's display flag

// A 320 x 180 green room seen by one view of the whole room in a port of
// the given size (the window's); its object's Create event (code 1) asks
// for a 320 x 180 application surface, its Draw event (code 0) draws one
// red pixel at room (10, 10) and its Post Draw event is code 2.
gamedata::GameProject SurfaceGame(int32_t portWidth, int32_t portHeight)
{
    gamedata::GameProject p = Game_OneDrawer("AppSurface", 320, 180);
    p.header.windowWidth = uint32_t(portWidth);
    p.header.windowHeight = uint32_t(portHeight);
    p.objects[0].events[0].push_back(gamedata::ObjectEventEntry{0, 1});
    p.objects[0].events[8].push_back(gamedata::ObjectEventEntry{77, 2});
    gamedata::RoomRecord& room = p.rooms[0];
    room.colour = 0x00FF00;
    room.flags = 1; // views enabled
    gamedata::RoomViewEntry v;
    v.visible = true;
    v.viewWidth = 320;
    v.viewHeight = 180;
    v.portWidth = portWidth;
    v.portHeight = portHeight;
    room.views = {v};
    p.options.emplace();
    p.options->windowColour = 0xFF0000; // blue bars
    return p;
}

void AskForSmallSurface(TBObjectBase*, TBObjectBase*)
{
    Builtin("surface_resize", {N(Global("application_surface")), N(320), N(180)});
}

void DrawPixel(TBObjectBase*, TBObjectBase*)
{
    Builtin("draw_set_colour", {N(0x0000FF)});
    Builtin("draw_rectangle", {N(10), N(10), N(10), N(10), N(0)});
}

void ReportSurface(TBObjectBase*, TBObjectBase*)
{
    const double surface = Global("application_surface");
    std::printf("surface %g x %g pixel %x\n", Num(Builtin("surface_get_width", {N(surface)})),
                Num(Builtin("surface_get_height", {N(surface)})),
                unsigned(Num(Builtin("surface_getpixel", {N(surface), N(10), N(10)}))));
}

} // namespace

TEST(AppSurfaceGame, ASmallSurfaceIsScaledUpIntoTheWindow)
{
    const GameFrame f = Game_Run(SurfaceGame(640, 360), {{"draw", DrawPixel}, {"create", AskForSmallSurface},
                                                         {"post", ReportSurface}}, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 360);
    // The resize was followed: the room drew into 320 x 180 at scale 1.
    EXPECT_NE(f.output.find("surface 320 x 180 pixel ff"), std::string::npos) << f.output;
    for (auto [x, y] : {std::pair{20, 20}, {21, 21}})
        EXPECT_EQ(f.At(x, y), kRed) << x << ", " << y;
    for (auto [x, y] : {std::pair{19, 19}, {22, 22}, {639, 359}})
        EXPECT_EQ(f.At(x, y), kGreen) << x << ", " << y;
}

// Stretched by an uneven 1.25 the copy is drawn the general way: the red
// texel at (10, 10) covers window pixels 12.5 to 13.75 across and down, and
// of the pixels whose centres fall on its edges the driver's rules give it
// column 12 but not row 12.
TEST(AppSurfaceGame, AnUnevenStretchSamplesTexelsAtTheirEdges)
{
    const GameFrame f = Game_Run(SurfaceGame(400, 225), {{"draw", DrawPixel}, {"create", AskForSmallSurface}}, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    ASSERT_EQ(f.width, 400);
    for (auto [x, y] : {std::pair{12, 13}, {13, 13}})
        EXPECT_EQ(f.At(x, y), kRed) << x << ", " << y;
    for (auto [x, y] : {std::pair{11, 13}, {14, 13}, {12, 12}, {13, 14}})
        EXPECT_EQ(f.At(x, y), kGreen) << x << ", " << y;
}

TEST(AppSurfaceGame, KeepingTheAspectInATallerWindowLeavesBarsAboveAndBelow)
{
    gamedata::GameProject p = SurfaceGame(320, 200); // 16:10 around a 16:9 surface
    p.header.flags |= kKeepAspect;
    const GameFrame f = Game_Run(p, {{"draw", DrawPixel}, {"create", AskForSmallSurface},
                                     {"post", [](TBObjectBase*, TBObjectBase*) {}}}, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    ASSERT_EQ(f.height, 200);
    // Bars of (200 - 180) / 2 = 10 in the window colour; the picture between them at scale 1.
    for (int y : {0, 9, 190, 199})
        EXPECT_EQ(f.At(160, y), kBlue) << y;
    for (int y : {10, 100, 189})
        EXPECT_EQ(f.At(160, y), kGreen) << y;
    EXPECT_EQ(f.At(10, 20), kRed); // room (10, 10), 10 below the top bar
    EXPECT_EQ(f.At(11, 21), kGreen);
}

TEST(AppSurfaceGame, WithoutTheAutomaticCopyPostDrawPutsTheSurfaceWhereItWants)
{
    auto create = [](TBObjectBase* self, TBObjectBase* other) {
        AskForSmallSurface(self, other);
        Builtin("application_surface_draw_enable", {N(0)});
        std::printf("enabled %g\n", Num(Builtin("application_surface_is_enabled", {})));
    };
    auto post = [](TBObjectBase*, TBObjectBase*) {
        Builtin("draw_surface", {N(Global("application_surface")), N(320), N(0)});
    };
    const GameFrame f =
        Game_Run(SurfaceGame(640, 360), {{"draw", DrawPixel}, {"create", create}, {"post", post}}, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("enabled 1"), std::string::npos) << f.output;
    EXPECT_EQ(f.At(330, 10), kRed);   // the surface at scale 1 at (320, 0)
    EXPECT_EQ(f.At(331, 11), kGreen);
    EXPECT_EQ(f.At(20, 20), kBlue);   // no automatic copy: the window colour
    EXPECT_EQ(f.At(100, 100), kBlue);
}

TEST(AppSurfaceGame, AViewWithASurfaceDrawsIntoItInsteadOfItsPort)
{
    static double surface = -1;
    auto create = [](TBObjectBase*, TBObjectBase*) {
        surface = Num(Builtin("surface_create", {N(320), N(180)}));
        Builtin("view_set_surface_id", {N(0), N(surface)});
    };
    auto post = [](TBObjectBase*, TBObjectBase*) {
        std::printf("view surface %x %x\n", unsigned(Num(Builtin("surface_getpixel", {N(surface), N(10), N(10)}))),
                    unsigned(Num(Builtin("surface_getpixel", {N(surface), N(100), N(100)}))));
    };
    const GameFrame f =
        Game_Run(SurfaceGame(640, 360), {{"draw", DrawPixel}, {"create", create}, {"post", post}}, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("view surface ff ff00"), std::string::npos) << f.output;
    EXPECT_NE(f.At(20, 20), kRed); // the port saw nothing of the room
    EXPECT_NE(f.At(20, 20), kGreen);
}

TEST(AppSurfaceGame, TheCursorSpriteIsDrawnAtTheMouseOverEverything)
{
    gamedata::GameProject p = Game_OneDrawer("Cursor", 32, 32);
    Game_AddQuadrantSprite(&p);
    p.objects[0].events[0].push_back(gamedata::ObjectEventEntry{0, 1});
    auto create = [](TBObjectBase*, TBObjectBase*) {
        SetGlobal("cursor_sprite", 0);
        PlatformEvent moved;
        moved.type = PlatformEvent_MouseMove;
        moved.x = 10;
        moved.y = 12;
        Window_Proc(moved);
    };
    auto draw = [](TBObjectBase*, TBObjectBase*) { // under the cursor: a black square at the mouse
        Builtin("draw_set_colour", {N(0)});
        Builtin("draw_rectangle", {N(8), N(8), N(20), N(20), N(0)});
    };
    const GameFrame f = Game_Run(p, {{"draw", draw}, {"create", create}}, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.At(10, 12), kRed);
    EXPECT_EQ(f.At(13, 12), kGreen);
    EXPECT_EQ(f.At(10, 15), kBlue);
    EXPECT_EQ(f.At(13, 15), 0xFFFFFFFFu);
    EXPECT_EQ(f.At(9, 12), 0xFF000000u);
}
