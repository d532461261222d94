#include "device_fixture.h"
#include "gfx/window_geometry.h"

namespace {

class WindowGeometryTest : public DeviceTest {
protected:
    void SetUp() override
    {
        g_WindowNeighbours = WindowNeighbours{};
        g_WindowGeometry = WindowGeometry{};
    }
    void TearDown() override
    {
        g_WindowNeighbours = WindowNeighbours{};
        g_WindowGeometry = WindowGeometry{};
        DeviceTest::TearDown();
    }

    // A headless 1280 x 720 window showing a 640 x 480 surface.
    void Letterboxed(bool keepAspect)
    {
        g_Display.windowWidth = 1280;
        g_Display.windowHeight = 720;
        g_Display.flags = keepAspect ? uint32_t(DisplayFlag_KeepAspect) : 0u;
        g_WindowNeighbours.appSurfaceInUse = true;
        g_WindowNeighbours.appSurfaceWidth = 640;
        g_WindowNeighbours.appSurfaceHeight = 480;
    }

    void RoomWithView(int slot, float vx, float vy, float vw, float vh, float angle = 0)
    {
        g_WindowNeighbours.roomRunning = true;
        g_WindowNeighbours.roomWidth = 2000;
        g_WindowNeighbours.roomHeight = 1000;
        g_WindowNeighbours.viewVisible[slot] = true;
        Window_SetViewSlot(slot, 0, 0, 640, 480, vx, vy, vw, vh, angle, -1, -1);
    }
};

struct Point {
    float x, y;
};

} // namespace

TEST_F(WindowGeometryTest, LetterboxBars)
{
    struct Case {
        int w, h;
        bool keep;
        float ox, oy;
    } cases[] = {
        {1280, 720, true, 160, 0},  // wider window: bars left and right
        {640, 960, true, 0, 240},   // taller window: bars top and bottom
        {1280, 720, false, 0, 0},   // aspect not kept: stretched
        {640, 480, true, 0, 0},
    };
    for (const Case& c : cases) {
        Letterboxed(c.keep);
        g_Display.windowWidth = c.w;
        g_Display.windowHeight = c.h;
        float ox, oy;
        Window_GetLetterbox(&ox, &oy);
        EXPECT_FLOAT_EQ(ox, c.ox) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(oy, c.oy) << c.w << "x" << c.h;
    }
    Letterboxed(true);
    float l, t, r, b;
    Window_GetViewportRect(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<float>{l, t, r, b}), (std::vector<float>{160, 0, 1120, 720}));
}

TEST_F(WindowGeometryTest, WindowToRoomThroughAView)
{
    Letterboxed(true);
    RoomWithView(0, 100, 50, 320, 240); // a 320 x 240 view drawn over the whole 640 x 480 surface
    struct Case {
        Point window, room;
    } cases[] = {
        {{160, 0}, {100, 50}},      // the bar's inner edge is the view's corner
        {{640, 360}, {260, 170}},   // the middle
        {{1119, 719}, {420, 290}},  // the far corner, last pixel
    };
    for (const Case& c : cases) {
        float rx = -1, ry = -1;
        Window_DeviceToRoom(0, c.window.x, c.window.y, &rx, &ry);
        EXPECT_EQ(rx, c.room.x) << c.window.x << "," << c.window.y;
        EXPECT_EQ(ry, c.room.y) << c.window.x << "," << c.window.y;
        Window_ToRoomCoords(c.window.x, c.window.y, &rx, &ry);
        EXPECT_EQ(rx, c.room.x);
        EXPECT_EQ(ry, c.room.y);
    }
    EXPECT_EQ(Window_ViewUnderPoint(640, 360), 0);
    // Room to window goes to surface pixels of the port.
    float wx, wy;
    Window_RoomToWindow(0, 260, 170, &wx, &wy);
    EXPECT_EQ(wx, 320);
    EXPECT_EQ(wy, 240);
}

TEST_F(WindowGeometryTest, RotatedViewsTurnAboutTheirCentre)
{
    g_Display.windowWidth = 640;
    g_Display.windowHeight = 480;
    RoomWithView(0, 0, 0, 640, 480, 90);
    float rx, ry;
    Window_DeviceToRoom(0, 320, 240, &rx, &ry); // the centre stays
    EXPECT_EQ(rx, 320);
    EXPECT_EQ(ry, 240);
    Window_DeviceToRoom(0, 420, 240, &rx, &ry);
    EXPECT_EQ(rx, 320);
    EXPECT_EQ(ry, 340);
    float wx, wy;
    Window_RoomToWindow(0, 320, 340, &wx, &wy); // and back
    EXPECT_EQ(wx, 420);
    EXPECT_EQ(wy, 240);
}

TEST_F(WindowGeometryTest, SlotSearchTakesTheTopmostAcceptingView)
{
    g_Display.windowWidth = 640;
    g_Display.windowHeight = 480;
    RoomWithView(0, 0, 0, 640, 480);
    g_WindowNeighbours.viewVisible[1] = true;
    Window_SetViewSlot(1, 0, 0, 320, 240, 1000, 500, 320, 240, 0, -1, -1); // a view in the top-left quarter
    Window_SetViewSlot(2, 0, 0, 640, 480, 0, 0, 10, 10, 0, 7, -1);        // draws to a surface: skipped
    float rx, ry;
    Window_ToRoomCoords(100, 100, &rx, &ry);
    EXPECT_EQ(rx, 1100);
    EXPECT_EQ(ry, 600);
    EXPECT_EQ(Window_ViewUnderPoint(100, 100), 1);
    Window_ToRoomCoords(400, 300, &rx, &ry); // outside view 1: view 0 accepts
    EXPECT_EQ(rx, 400);
    EXPECT_EQ(ry, 300);
    EXPECT_EQ(Window_ViewUnderPoint(400, 300), 0);
    EXPECT_EQ(g_WindowGeometry.slotCount, 3);
    Window_ClearViewSlot(2);
    Window_ClearViewSlot(2);
    EXPECT_EQ(g_WindowGeometry.slotCount, 2);
}

TEST_F(WindowGeometryTest, CamerasMapThroughTheirMatrices)
{
    g_Display.windowWidth = 640;
    g_Display.windowHeight = 480;
    RoomWithView(0, 0, 0, 640, 480);
    g_WindowGeometry.slots[0].camera = 3;
    // A camera showing room (100..420, 50..290): its inverse maps -1..1 onto that.
    g_WindowNeighbours.cameraInvViewProj = [](int camera, Matrix4* m) {
        if (camera != 3) return false;
        *m = Matrix_Identity();
        m->m[0] = 160;
        m->m[5] = 120;
        m->m[12] = 260;
        m->m[13] = 170;
        return true;
    };
    float rx, ry;
    Window_DeviceToRoom(0, 320, 240, &rx, &ry);
    EXPECT_EQ(rx, 260);
    EXPECT_EQ(ry, 170);
    Window_ToRoomCoords(0, 0, &rx, &ry);
    EXPECT_EQ(rx, 100);
    EXPECT_EQ(ry, 50);
}

TEST_F(WindowGeometryTest, WithoutARoom)
{
    Letterboxed(true);
    float rx, ry;
    Window_ToRoomCoords(200, 30, &rx, &ry);
    EXPECT_EQ(rx, 40);
    EXPECT_EQ(ry, 30);
    EXPECT_EQ(Window_ViewUnderPoint(200, 30), -1);
    g_WindowNeighbours.mousePosition = [](int device, int* x, int* y) {
        *x = 170 + device;
        *y = 5;
        return true;
    };
    EXPECT_EQ(Window_GetMouseRoomX(12), 0);
    EXPECT_EQ(Window_GetMouseRoomX(2), 172); // the window position with no room
    EXPECT_EQ(Window_GetMouseRoomY(2), 5);
}

TEST_F(WindowGeometryTest, SettersAndTheirRules)
{
    g_Display.windowWidth = 640;
    g_Display.windowHeight = 480;
    Window_SetSize(0, 100);
    EXPECT_EQ(g_Display.pendingWidth, -1);
    EXPECT_EQ(g_Display.displayResetRequest, 0);
    Window_SetSize(640, 480); // already that size: pending, no countdown
    EXPECT_EQ(g_Display.pendingWidth, 640);
    EXPECT_EQ(g_Display.displayResetRequest, 0);
    for (auto [before, after] : {std::pair{0, 10}, {1, 1}, {5, 10}, {12, 12}}) {
        g_Display.displayResetRequest = before;
        Window_SetSize(800, 600);
        EXPECT_EQ(g_Display.displayResetRequest, after) << before;
    }
    EXPECT_TRUE(g_WindowGeometry.resizeRequested);

    Window_SetCursor(-20);
    EXPECT_EQ(Window_GetCursor(), -20);
    Window_SetColour(0x12345678);
    EXPECT_EQ(Window_GetColour(), 0x345678u);
    EXPECT_EQ(g_WindowGeometry.colour, 0xFF345678u);
    Window_SetCaption(nullptr);
    EXPECT_STREQ(Window_GetCaption(), "");

    g_Display.displayResetRequest = 0;
    Window_SetFullscreen(true);
    EXPECT_TRUE(g_Display.fullscreenRequested);
    EXPECT_EQ(g_Display.displayResetRequest, 10);
    EXPECT_EQ(g_Display.lastWindowedWidth, 640);
    g_Display.displayResetRequest = 0;
    Window_SetFullscreen(true); // unchanged
    EXPECT_EQ(g_Display.displayResetRequest, 0);

    EXPECT_EQ(Depth_Clamp(-20000), -16000);
    EXPECT_EQ(Depth_Clamp(16001), 16000);
    Draw_SetCurrentDepth(123456);
    EXPECT_EQ(Draw_GetCurrentDepth(), 16000);
}

TEST_F(WindowGeometryTest, BestDisplayForARectangle)
{
    const DisplayRect displays[] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    EXPECT_EQ(Display_FindBestForRect(1800, 100, 400, 300, displays, 2, false), 1); // more of it on the second
    EXPECT_EQ(Display_FindBestForRect(1700, 100, 400, 300, displays, 2, false), 0);
    // Wholly off every display: the nearest, when allowed.
    EXPECT_EQ(Display_FindBestForRect(4000, 200, 100, 100, displays, 2, false), -1);
    EXPECT_EQ(Display_FindBestForRect(4000, 200, 100, 100, displays, 2, true), 1);
    EXPECT_EQ(Display_FindBestForRect(-500, 2000, 100, 100, displays, 2, true), 0);
}
