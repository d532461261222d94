#include "device_fixture.h"
#include "gfx/cull.h"
#include "gfx/device_matrices.h"
#include "gfx/gr_texture.h"

#include <functional>

namespace {

// A clock that moves only when told to, and a vertical blank that takes a
// chosen time.
struct FakeClock {
    static inline int64_t now = 0;
    static inline int64_t slept = 0;
    static inline int64_t vblankWait = 0;
    static inline int vblanks = 0;
    static int64_t Now() { return now; }
    static void Sleep(int64_t us)
    {
        slept += us;
        now += us;
    }
    static bool WaitVBlank()
    {
        ++vblanks;
        now += vblankWait;
        return true;
    }
    static void Install(bool canWait)
    {
        now = 1000000;
        slept = 0;
        vblankWait = 0;
        vblanks = 0;
        Display_SetPacingHooks({Now, Sleep, canWait ? WaitVBlank : nullptr});
    }
};

class DisplayTest : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(Start(GRDriver_Recording)); }
    std::vector<const GRRecPresent*> Presents() { return Rec()->All<GRRecPresent>(); }
};

} // namespace

TEST_F(DisplayTest, FramesDrawIntoTheBackBufferTextureAndPresent)
{
    GRTexture* back = GR_GetBackBufferTexture();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 64);
    Rec()->calls.clear();
    ASSERT_TRUE(Start_Frame());
    Start_Frame(); // a second begin changes nothing
    auto targets = Rec()->All<GRRecTargets>();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]->colour[0], back->device);
    EXPECT_EQ(targets[0]->depth, back->device);
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    uint64_t frame = GR_Batch_Frame();
    FakeClock::Install(false);
    ASSERT_TRUE(End_Frame(true));
    EXPECT_EQ(Rec()->All<GRRecDraw>().size(), 1u); // the end flushes
    EXPECT_EQ(GR_Batch_Frame(), frame + 1);
    EXPECT_EQ(Presents().size(), 1u);
    EXPECT_TRUE(Graphics_FramePresented());
    Start_Frame();
    EXPECT_FALSE(Graphics_FramePresented());
    End_Frame(false); // paced, not presented
    EXPECT_EQ(Presents().size(), 1u);
}

TEST_F(DisplayTest, NoDeviceNoFrames)
{
    Graphics_Shutdown();
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
}

TEST_F(DisplayTest, PacingSkipsTheWaitOnResetRequestAndWithoutVsync)
{
    FakeClock::Install(true);
    g_Display.displayResetRequest = 1;
    Display_Present();
    EXPECT_TRUE(Presents().empty()); // a reset is due: no present
    EXPECT_EQ(FakeClock::vblanks, 0);
    g_Display.displayResetRequest = 0;
    g_Display.vsyncCount = 0;
    Display_SetVSync(false);
    Display_Present();
    ASSERT_EQ(Presents().size(), 1u);
    EXPECT_EQ(Presents()[0]->interval, 0);
    EXPECT_EQ(FakeClock::vblanks, 0);
    EXPECT_EQ(FakeClock::slept, 0);
}

TEST_F(DisplayTest, PacingSleepsThenWaitsForTheVerticalBlank)
{
    FakeClock::Install(true);
    g_Display.vsyncCount = 1;
    EXPECT_FALSE(Display_WaitVBlank()); // the first frame starts the clock
    FakeClock::slept = 0;
    FakeClock::now += 5000; // 5 ms into a 16.666 ms frame
    EXPECT_FALSE(Display_WaitVBlank());
    EXPECT_EQ(FakeClock::slept, 16666 - 1500 - 5000);
    EXPECT_EQ(FakeClock::vblanks, 2);
    FakeClock::now += 40000; // late: no wait at all
    FakeClock::slept = 0;
    EXPECT_TRUE(Display_WaitVBlank());
    EXPECT_EQ(FakeClock::slept, 0);
    EXPECT_GE(g_Display.drift, -16666);
    EXPECT_LE(g_Display.drift, 16666);
}

TEST_F(DisplayTest, LongVerticalBlankWaitsFallBackToSleeping)
{
    FakeClock::Install(true);
    FakeClock::vblankWait = 20000; // longer than 1.1 refresh periods at 60 Hz
    std::string out = Printed([] {
        for (int i = 0; i < 9; ++i) Display_WaitVBlank();
    });
    EXPECT_FALSE(g_Display.sleepFallback);
    out = Printed([] { Display_WaitVBlank(); });
    EXPECT_EQ(out, "Vsync wait times out of bounds - reverting to sleep based timing\n");
    EXPECT_TRUE(g_Display.sleepFallback);
    EXPECT_EQ(g_Display.longWaits, 0);
    // Presents now take the swap interval from vsync alone.
    Display_SetVSync(true);
    int before = FakeClock::vblanks;
    Display_Present();
    EXPECT_EQ(FakeClock::vblanks, before);
    EXPECT_EQ(Presents().back()->interval, 1);
    // Another monitor brings the vertical-blank wait back.
    Display_TrackRefreshRate(60, 1, 60);
    EXPECT_FALSE(g_Display.sleepFallback);
}

TEST_F(DisplayTest, OutputWithoutVerticalBlankFallsBackAtOnce)
{
    FakeClock::Install(false);
    Display_WaitVBlank();
    FakeClock::now += 1000;
    std::string out = Printed([] { Display_WaitVBlank(); });
    EXPECT_EQ(out, "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    EXPECT_TRUE(g_Display.sleepFallback);
}

TEST_F(DisplayTest, RefreshRateSmallerWins)
{
    struct Case {
        double composition, mode, want;
    } cases[] = {{60, 144, 60}, {60, 50, 50}, {60, 60.3, 60}, {0, 75, 60}};
    for (const Case& c : cases) {
        g_Display.compositionRate = g_Display.rateInUse = 60;
        Display_TrackRefreshRate(c.composition, 0, c.mode);
        EXPECT_EQ(g_Display.rateInUse, c.want) << c.composition << " " << c.mode;
    }
}

TEST_F(DisplayTest, Antialias)
{
    EXPECT_EQ(g_Display.aaSupported, 2u | 4u | 8u);
    Display_SetAntialias(4);
    EXPECT_EQ(g_Display.aaLevel, 4);
    Display_SetAntialias(16);
    EXPECT_EQ(g_Display.aaLevel, 0);
    Display_SetAntialias(0);
    EXPECT_EQ(g_Display.aaLevel, 0);
}

TEST_F(DisplayTest, DeviceLossRebuildsTheDevice)
{
    uint32_t generation = GR_DeviceGeneration;
    Rec()->presentResult = GR_E_DEVICE_REMOVED;
    FakeClock::Install(false);
    g_Display.sleepFallback = true;
    Display_Present();
    EXPECT_EQ(GR_DeviceGeneration, generation + 1);
    ASSERT_NE(Rec(), nullptr);
    EXPECT_EQ(Rec()->presentResult, GR_OK); // a new device
    EXPECT_TRUE(g_Display.deviceReady);
    ASSERT_NE(GR_GetBackBufferTexture(), nullptr);
    // Textures made on the old device are made again on first use.
    GRTexture* tex = GR_Texture_CreateFromPixels("\xff\xff\xff\xff", 1, 1);
    EXPECT_TRUE(GR_Texture_Prefetch(tex));
    GR_Texture_Free(tex);
}

TEST_F(DisplayTest, FailedCallsAreReported)
{
    testing::internal::CaptureStderr();
    std::string out = Printed([] { GR_CheckHResult(GR_E_OUTOFMEMORY, "GR_D3D_Device->CreateBuffer", "a/b/state.cpp", 7); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out + err, "Win32 function failed: HRESULT: 0x8007000e\n\nCall: GR_D3D_Device->CreateBuffer at line 7 "
                         "in file /state.cpp\n");
    out = Printed([] { GR_CheckHResult(GR_E_DEVICE_REMOVED, "x", "f", 1); });
    EXPECT_NE(out.find("\nDevice lost - reason: 0x887a0005\n"), std::string::npos);
    EXPECT_TRUE(g_Display.deviceLost);
    out = Printed([] { GR_CheckHResult(GR_E_FAIL, "y", "f", 2); }); // silent while lost
    EXPECT_EQ(out, "");
}

TEST_F(DisplayTest, ViewAreaCullingAndFrustum)
{
    Graphics_SetViewArea(0, 0, 640, 480, 0);
    GRCullRect c = Graphics_GetCullRect();
    EXPECT_FLOAT_EQ(c.left, -0.999f);
    EXPECT_FLOAT_EQ(c.top, -0.999f);
    EXPECT_FLOAT_EQ(c.right, 640.999f);
    EXPECT_FLOAT_EQ(c.bottom, 480.999f);
    // The room's top-left corner lands at clip (-1, 1), depth 0..1 from z -16000.
    const Matrix4& wvp = GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION);
    Vec3 p = Matrix_TransformPoint(wvp, {0, 0, 0});
    EXPECT_NEAR(p.x, -1, 1e-5f);
    EXPECT_NEAR(p.y, 1, 1e-5f);
    EXPECT_NEAR(p.z, (16000.0f - 1) / 31999, 1e-4f);
    const GRPlane* planes = GR_GetFrustumPlanes();
    // Left plane: x >= 0 in the room; right: x <= 640.
    EXPECT_NEAR(planes[0].a, 1, 1e-5f);
    EXPECT_NEAR(planes[0].d, 0, 1e-3f);
    EXPECT_NEAR(planes[1].a, -1, 1e-5f);
    EXPECT_NEAR(planes[1].d, 640, 1e-3f);

    View_SetVisibleArea(0, 0, 640, 480, 90);
    c = Graphics_GetCullRect();
    EXPECT_NEAR(c.right - c.left, 480, 1e-3f);
    EXPECT_NEAR(c.bottom - c.top, 640, 1e-3f);
    EXPECT_NEAR((c.left + c.right) / 2, 320, 1e-3f);
    EXPECT_NEAR((c.top + c.bottom) / 2, 240, 1e-3f);
}

// The inline view test gives, bit for bit, what testing one plane at a time
// through the matrices gives: at points exactly touching a plane, under a
// turned view, a perspective view and a scaled and turned world matrix, each
// set after the previous one was used.
TEST_F(DisplayTest, ViewTestMatchesPlaneByPlane)
{
    auto planeByPlane = [](float x, float y, float z, float radius) {
        const float* m = GR_Matrix(MATRIX_WORLD).m;
        const float X = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float Y = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float Z = x * m[2] + y * m[6] + z * m[10] + m[14];
        const GRPlane* p = GR_GetFrustumPlanes();
        for (int i = 0; i < 6; ++i)
            if (p[i].a * X + p[i].b * Y + p[i].c * Z + p[i].d < -(GR_WorldScale() * radius))
                return false;
        return true;
    };
    Matrix4 perspective, eye, turned, world;
    Matrix_BuildPerspectiveFov(perspective, 1.0f, 4.0f / 3, 1, 1000);
    Matrix_BuildLookAt(eye, {320, 240, -400}, {330, 240, 0}, {0, 1, 0});
    Matrix_BuildRotationZ(turned, 33);
    world = turned;
    world.at(0, 0) *= 2.5f;
    world.at(3, 0) = 17;
    const std::function<void()> setups[] = {
        [] { Graphics_SetViewArea(0, 0, 640, 480, 0); },
        [] { Graphics_SetViewArea(10, -20, 640, 480, 30); },
        [&] { GR_SetMatrices(nullptr, &eye, &perspective); },
        [&] { GR_SetMatrix(MATRIX_WORLD, world); },
        [&] { Graphics_SetViewArea(0, 0, 640, 480, 0); },
    };
    const float coords[] = {-700, -6, -5.0001f, -5, -4.9999f, 0, 320, 480, 484.9999f, 485, 485.0001f, 640, 645, 1300};
    const float depths[] = {-16500, -15999, 0, 15999, 16001};
    int kept = 0, culled = 0;
    for (const auto& setup : setups) {
        setup();
        for (float x : coords)
            for (float y : coords)
                for (float z : depths)
                    for (float radius : {0.0f, 5.0f}) {
                        const bool want = planeByPlane(x, y, z, radius);
                        ASSERT_EQ(GR_Cull_Keeps(x, y, z, radius), want) << x << "," << y << "," << z << " r" << radius;
                        ++(want ? kept : culled);
                    }
    }
    EXPECT_GT(kept, 100);
    EXPECT_GT(culled, 100);
    // Exactly at the reach past the left plane is kept; a step further is not.
    GR_SetMatrix(MATRIX_WORLD, Matrix_Identity());
    EXPECT_TRUE(GR_Cull_Keeps(-5, 100, 0, 5));
    EXPECT_FALSE(GR_Cull_Keeps(-5.001f, 100, 0, 5));
}

TEST_F(DisplayTest, ResizeToTheSameSizeDoesNothing)
{
    Rec()->calls.clear();
    Graphics_ResizeBackbuffer(64, 48);
    EXPECT_TRUE(Rec()->calls.empty());
    Graphics_ResizeBackbuffer(32, 1000); // clamped to the largest back buffer
    int w, h;
    Graphics_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 48);
    auto vp = Rec()->All<GRRecViewport>();
    ASSERT_EQ(vp.size(), 1u);
    EXPECT_EQ(vp[0]->width, 32);
    auto sc = Rec()->All<GRRecScissor>();
    EXPECT_EQ(sc.back()->right, 32);
    EXPECT_EQ(sc.back()->bottom, 48);
}

TEST_F(DisplayTest, TextureFilterAndFormats)
{
    Graphics_SetTextureFilterAll(true);
    EXPECT_TRUE(Graphics_GetTextureFilter());
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(7, SS_MinFilter), 1u);
    Graphics_SetTextureFilterAll(false);
    EXPECT_FALSE(Graphics_GetTextureFilter());
    EXPECT_TRUE(GR_FormatSupported(6));
    g_Display.deviceReady = false;
    for (int f : {6, 9, 10, 12, 13, 14, 15}) EXPECT_TRUE(GR_FormatSupported(f)) << f;
    for (int f : {1, 7, 8, 11, 16}) EXPECT_FALSE(GR_FormatSupported(f)) << f;
    g_Display.deviceReady = true;
}

TEST_F(DisplayTest, LeavingAFullscreenStartReturnsToTheAskedSize)
{
    Graphics_Shutdown();
    g_Display = GRDisplay{};
    Display_SetDriver(GRDriver_Recording);
    g_Display.windowWidth = 800; // headless, the window's size stands for the monitor's
    g_Display.windowHeight = 600;
    Graphics_InitDisplay(nullptr, 320, 240, DisplayFlag_Fullscreen);
    ASSERT_NE(Rec(), nullptr);
    EXPECT_TRUE(g_Display.fullscreenInEffect);
    EXPECT_EQ(g_Display.swapWidth, 800);
    EXPECT_EQ(g_Display.maxHeight, 600);
    g_Display.fullscreenRequested = false;
    Graphics_ResetDevice();
    EXPECT_FALSE(g_Display.fullscreenInEffect);
    EXPECT_EQ(g_Display.swapWidth, 320);
    EXPECT_EQ(g_Display.swapHeight, 240);
    // The frame's record of the viewport follows the resized swap chain: the
    // batch's aligned-rectangle check reads it before a frame sets its own.
    EXPECT_EQ(Graphics_GetViewport().width, 320);
    EXPECT_EQ(Graphics_GetViewport().height, 240);
    int w, h;
    Graphics_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(GR_GetBackBufferTexture()->width, 320);
}
