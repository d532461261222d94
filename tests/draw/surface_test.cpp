// Surfaces on the real OpenGL device, headless (llvmpipe): the table, the
// target stack, drawing into and from surfaces, read-back and the built-ins.
#include "gfx/device_fixture.h"
#include "gfx/pixel_colours.h"

#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "core/game_data.h"
#include "data/buffer.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/surface.h"
#include "gfx/bitmap.h"
#include "gfx/gr_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "value/convert.h"
#include "value/value_support.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

class SurfaceTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        ASSERT_TRUE(Start_Frame());
        Draw_ResetState();
        Draw_SetCurrentDepth(0);
        Draw_Clear(kBlue);
        BuiltinFunction_FreeTable();
        GraphicsFunctions_Register();
    }
    void TearDown() override
    {
        g_ErrorSuppress = true; // leftovers on the stack are no test's business here
        while (Surface_StackDepth() > 0)
            Surface_PopTarget();
        g_ErrorSuppress = false;
        Surfaces_ReleaseAll();
        Textures_FreeAll();
        g_ApplicationSurface = ApplicationSurface{};
        g_SurfaceViewHooks = SurfaceViewHooks{};
        g_BufferGraphicsHooks = BufferGraphicsHooks{};
        g_GameData.layeredMode = false;
        BuiltinFunction_FreeTable();
        Draw_ResetState();
        DeviceTest::TearDown();
    }

    static uint32_t BackPixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }

    // A built-in's result: the number, or the items of an array.
    static std::vector<double> Call(const char* name, std::initializer_list<double> args = {})
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        std::vector<RValue> raw;
        for (double a : args)
            raw.push_back(Number(a));
        RValue result;
        RValue_InitUnset(&result);
        routine(result, nullptr, nullptr, int(raw.size()), raw.data());
        std::vector<double> out;
        if (RValue_Kind(&result) == KIND_NUMBER)
            out.push_back(result.real);
        else if (RValue_Kind(&result) == KIND_ARRAY)
            for (int i = 0; i < result.arr->length; ++i)
                out.push_back(result.arr->items[i].real);
        RValue_FreeIfRef(&result);
        return out;
    }
    static std::string Raised(const char* name, std::initializer_list<double> args = {})
    {
        return RaisedMessage([&] { Call(name, args); });
    }

    // A 16 x 16 surface cleared red with a green 4 x 4 square at its top left.
    static int32_t RedWithGreenCorner(int size = 16)
    {
        const int32_t id = Surface_Create(size, size, -1, SURFACE_RGBA8UNORM);
        EXPECT_GE(id, 0);
        EXPECT_TRUE(Surface_SetTargetSlot(0, id));
        Draw_Clear(kRed);
        Draw_SetColour(0x00FF00);
        Draw_Rectangle(0, 0, 3, 3, false);
        EXPECT_TRUE(Surface_PopTarget());
        return id;
    }

    ReporterState reporter;
};

TEST_F(SurfaceTest, DrawnIntoThenOntoTheBackBuffer)
{
    const GRViewportRect before = Graphics_GetScissor();
    const int32_t id = RedWithGreenCorner();
    // Drawing into the surface left the back buffer alone and the viewport as it was.
    EXPECT_EQ(BackPixel(0, 0), kBlue);
    const GRViewportRect after = Graphics_GetScissor();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(Surface_GetTarget(), -1);

    Surface_Draw(id, 10, 10);
    GR_Batch_Flush();
    const struct {
        int x, y;
        uint32_t want;
    } probes[] = {{10, 10, kGreen}, {13, 13, kGreen}, {14, 14, kRed}, {25, 25, kRed}, {26, 26, kBlue}, {9, 9, kBlue}};
    for (const auto& p : probes)
        EXPECT_EQ(BackPixel(p.x, p.y), p.want) << p.x << "," << p.y;

    // Stretched to 32 x 32: the green corner doubles; width 0 draws nothing.
    Surface_DrawStretched(id, 30, 0, 32, 32, 0xFFFFFF, 1);
    Surface_DrawStretched(id, 0, 30, 0, 16, 0xFFFFFF, 1);
    GR_Batch_Flush();
    EXPECT_EQ(BackPixel(37, 7), kGreen);
    EXPECT_EQ(BackPixel(39, 9), kRed);
    EXPECT_EQ(BackPixel(5, 35), kBlue);
}

TEST_F(SurfaceTest, PixelReadsAndTheBitmapReadBack)
{
    const int32_t id = RedWithGreenCorner(64);
    EXPECT_EQ(Call("surface_getpixel", {double(id), 1, 1}), std::vector<double>{0x00FF00});
    EXPECT_EQ(Call("surface_getpixel_ext", {double(id), 20, 20}), std::vector<double>{double(kRed)});
    EXPECT_EQ(Raised("surface_getpixel", {double(id + 1), 0, 0}), "Trying to use non-existing surface.");

    // Partly outside: the left eight columns are zero.
    std::unique_ptr<TBitmap> bitmap(GR_Surface_Screenshot_Part(id, -8, 0, 16, 16));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 16);
    EXPECT_EQ(bitmap->GetHeight(), 16);
    for (int row : {0, 3, 15}) {
        uint8_t* at = nullptr;
        bitmap->LockScanLine(row, &at, nullptr);
        ASSERT_NE(at, nullptr);
        uint32_t px[16];
        std::memcpy(px, at, sizeof px);
        for (int x = 0; x < 16; ++x) {
            const uint32_t want = x < 8 ? 0u : row <= 3 && x - 8 <= 3 ? kGreen : kRed;
            EXPECT_EQ(px[x], want) << row << "," << x;
        }
    }
    EXPECT_EQ(GR_Surface_Screenshot_Part(id + 1, 0, 0, 4, 4), nullptr);
}

TEST_F(SurfaceTest, IdsCounterAndTheTable)
{
    const int32_t a = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    const int32_t b = Surface_Create(8, 4, -1, SURFACE_RGBA8UNORM);
    EXPECT_EQ(b, a + 1);
    Surface_Free(a, false);
    EXPECT_FALSE(Surface_Exists(a));
    // Ids below the counter are not handed out again.
    EXPECT_EQ(Surface_Create(2, 2, -1, SURFACE_RGBA8UNORM), b + 1);
    EXPECT_EQ(Surface_GetWidth(b), 8);
    EXPECT_EQ(Surface_GetHeight(b), 4);
    EXPECT_EQ(Surface_GetFormat(b), SURFACE_RGBA8UNORM);
    EXPECT_EQ(Surface_GetWidth(a), -1);
    EXPECT_EQ(Surface_GetFormat(a), 0);
    EXPECT_EQ(Surface_GetTexture(a), -1);
    // A given id needs its record; a failed texture takes the record away.
    EXPECT_EQ(Surface_Create(4, 4, a, SURFACE_RGBA8UNORM), -1);
    EXPECT_EQ(Surface_Create(-1, 4, b, SURFACE_RGBA8UNORM), -1);
    EXPECT_FALSE(Surface_Exists(b));

    for (int f = -1; f < 17; ++f)
        EXPECT_EQ(SurfaceFormat_IsSupported(f), f == 6 || (f >= 9 && f <= 15)) << f;
    EXPECT_STREQ(SurfaceFormat_GetName(11), "surface_rgba4unorm");
    EXPECT_STREQ(SurfaceFormat_GetName(7), "surface_unknown");
}

TEST_F(SurfaceTest, ResizeKeepsTheIdAndComesBackInRgba8)
{
    const int32_t id = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    ASSERT_TRUE(Surface_Resize(id, 20, 10));
    EXPECT_TRUE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetWidth(id), 20);
    EXPECT_EQ(Surface_GetFormat(id), SURFACE_RGBA8UNORM);
    EXPECT_GE(Surface_GetTexture(id), 0);

    ASSERT_TRUE(Surface_SetTargetSlot(0, id));
    EXPECT_EQ(RaisedMessage([&] { Surface_Resize(id, 4, 4); }),
              "Surface in use via surface_set_target(). It can not be resized until it has been removed from "
              "the surface stack.");
    EXPECT_EQ(Surface_GetWidth(id), 20);
    EXPECT_TRUE(Surface_PopTarget());
    EXPECT_FALSE(Surface_Resize(id + 1, 4, 4));
}

TEST_F(SurfaceTest, TheStackHoldsSeventeenLevels)
{
    const int32_t id = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    const int deviceLevel = GR_GetTargetStackLevel();
    for (int i = 0; i < kSurfaceStackLimit; ++i)
        ASSERT_TRUE(Surface_SetTargetSlot(0, id)) << i;
    // The same surface again and again binds the device target once.
    EXPECT_EQ(GR_GetTargetStackLevel(), deviceLevel + 1);
    EXPECT_EQ(RaisedMessage([&] { Surface_SetTargetSlot(0, id); }),
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(Surface_StackDepth(), kSurfaceStackLimit);
    for (int i = 1; i < kSurfaceStackLimit; ++i)
        ASSERT_TRUE(Surface_PopTarget());
    EXPECT_EQ(Surface_GetTarget(), id); // the inner pops restored nothing
    EXPECT_EQ(GR_GetTargetStackLevel(), deviceLevel + 1);
    EXPECT_TRUE(Surface_PopTarget());
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(GR_GetTargetStackLevel(), deviceLevel);
    EXPECT_EQ(RaisedMessage([] { Surface_PopTarget(); }),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    EXPECT_EQ(RaisedMessage([&] { Surface_SetTargetSlot(0, id + 1); }),
              "Trying to set a surface target that does not exist.");
    EXPECT_FALSE(Surface_SetTargetSlot(4, id));
    EXPECT_EQ(Surface_GetTargetExt(4), -1);
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetPopsIt)
{
    const int32_t a = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    const int32_t b = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    ASSERT_TRUE(Surface_SetTargetSlot(0, a));
    ASSERT_TRUE(Surface_SetTargetSlot(0, b));
    EXPECT_TRUE(Surface_IsOnTargetStack(a));
    EXPECT_EQ(Raised("surface_free", {double(b)}),
              "Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
              "surface stack.");
    Surface_Free(b, false);
    EXPECT_FALSE(Surface_Exists(b));
    EXPECT_EQ(Surface_GetTarget(), a);
    EXPECT_EQ(GR_GetRenderTarget(0), Texture_GetTexture(Surface_GetTexture(a)));
    EXPECT_TRUE(Surface_PopTarget());
    EXPECT_FALSE(Surface_IsOnTargetStack(a));

    // Slots 1 to 3 bind without a stack entry.
    ASSERT_TRUE(Surface_SetTargetSlot(0, a));
    ASSERT_TRUE(Surface_SetTargetSlot(2, a));
    EXPECT_EQ(Surface_GetTargetExt(2), a);
    EXPECT_EQ(Surface_StackDepth(), 1);
    EXPECT_TRUE(Surface_PopTarget());
    EXPECT_EQ(Surface_GetTargetExt(2), -1);
}

TEST_F(SurfaceTest, TheApplicationSurfaceIsKeptAndRemembered)
{
    const int32_t app = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    g_ApplicationSurface.id = app;
    ASSERT_EQ(Surface_Create(30, 20, app, SURFACE_RGBA8UNORM), app);
    Surface_Free(app, false);
    EXPECT_TRUE(Surface_Exists(app));
    EXPECT_EQ(Call("surface_resize", {double(app), 100, 50}), std::vector<double>{1});
    EXPECT_TRUE(g_ApplicationSurface.resizePending);
    EXPECT_EQ(g_ApplicationSurface.requestedWidth, 100);
    EXPECT_EQ(Surface_GetWidth(app), 30); // takes effect when the room drawing gets to it
    Surface_Free(app, true);
    EXPECT_FALSE(Surface_Exists(app));
    EXPECT_EQ(Surface_GetWidth(app), 30);
    EXPECT_EQ(Surface_GetHeight(app), 20);
    Surfaces_ReleaseAll();
    EXPECT_EQ(g_ApplicationSurface.id, kSurfaceNone);
}

TEST_F(SurfaceTest, BuiltinChecksAndMessages)
{
    const struct {
        const char* name;
        std::initializer_list<double> args;
        const char* message;
    } cases[] = {
        {"surface_create", {0, 10}, "Can't create a surface with either a width or height with a value less than or "
                                    "equal to zero"},
        {"surface_create", {64, 64, 7}, "Surface can't be created with format 7\n"},
        {"surface_create_ext", {1, 1, 1}, "surface_create_ext() not supported"},
        {"surface_resize", {0, 8193, 1}, "Invalid surface dimensions"},
        {"surface_resize", {12345, 8, 8}, "Surface does not exist"},
        {"draw_surface", {12345, 0, 0}, "Trying to use non-existing surface."},
        {"draw_surface_part", {12345, 0, 0, 4, 4, 0, 0}, "Trying to use non-existing surface."},
        {"surface_save", {12345, 0}, "Trying to use non-existing surface."},
        {"surface_copy", {12345, 0, 0, 12345}, "Trying to use non-existing surface."},
        {"surface_free", {-1}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Raised(c.name, c.args), c.message) << c.name;

    const double id = Call("surface_create", {16, 8})[0];
    EXPECT_EQ(Call("surface_exists", {id}), std::vector<double>{1});
    EXPECT_EQ(Call("surface_get_width", {id}), std::vector<double>{16});
    EXPECT_EQ(Call("surface_get_format", {id}), std::vector<double>{6});
    EXPECT_EQ(Call("surface_format_is_supported", {6}), std::vector<double>{1});
    EXPECT_EQ(Call("surface_format_is_supported", {7}), std::vector<double>{0});
    EXPECT_EQ(Call("surface_resize", {id, 8192, 8192}), std::vector<double>{1});
    EXPECT_EQ(Call("surface_resize", {id, 16, 8}), std::vector<double>{1});
    EXPECT_EQ(Call("surface_set_target", {id}), std::vector<double>{1});
    EXPECT_EQ(Call("surface_get_target"), std::vector<double>{id});
    EXPECT_EQ(Call("surface_reset_target"), std::vector<double>{1});
    Call("surface_depth_disable", {1});
    EXPECT_EQ(Call("surface_get_depth_disable"), std::vector<double>{1});
    Call("surface_depth_disable", {0});
    Call("surface_free", {id});
    EXPECT_EQ(Call("surface_exists", {id}), std::vector<double>{0});
}

TEST_F(SurfaceTest, CopyPutsTheSourceIntoTheDestination)
{
    const int32_t source = RedWithGreenCorner();
    const int32_t dest = Surface_Create(16, 16, -1, SURFACE_RGBA8UNORM);
    ASSERT_TRUE(Surface_SetTargetSlot(0, dest));
    Draw_Clear(kBlue);
    ASSERT_TRUE(Surface_PopTarget());
    Call("surface_copy_part", {double(dest), 8, 8, double(source), 0, 0, 4, 4});
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Call("surface_getpixel_ext", {double(dest), 8, 8}), std::vector<double>{double(kGreen)});
    EXPECT_EQ(Call("surface_getpixel_ext", {double(dest), 12, 12}), std::vector<double>{double(kBlue)});
    EXPECT_EQ(Call("surface_getpixel_ext", {double(dest), 7, 7}), std::vector<double>{double(kBlue)});
}

// A copy replaces the pixels it covers, alpha too, whatever blend mode is in
// force (which it leaves as it was): a half-clear source over an opaque
// destination comes out as the source's pixels, not a mix.
TEST_F(SurfaceTest, CopyReplacesThePixelsWhateverTheBlendMode)
{
    const struct {
        const char* name;
        uint32_t src, dest; // blend factors in force
    } modes[] = {{"normal", 5, 6}, {"add", 5, 2}, {"replace", 2, 1}};
    for (const auto& m : modes) {
        const int32_t source = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
        const int32_t dest = Surface_Create(16, 16, -1, SURFACE_RGBA8UNORM);
        ASSERT_TRUE(Surface_SetTargetSlot(0, source));
        Draw_ClearAlpha(kRed, 0.5f);
        ASSERT_TRUE(Surface_PopTarget());
        ASSERT_TRUE(Surface_SetTargetSlot(0, dest));
        Draw_Clear(kBlue);
        ASSERT_TRUE(Surface_PopTarget());
        g_RenderStateManager.SetState(RS_SrcBlend, m.src);
        g_RenderStateManager.SetState(RS_DestBlend, m.dest);
        g_RenderStateManager.SetState(RS_SrcBlendAlpha, m.src);
        g_RenderStateManager.SetState(RS_DestBlendAlpha, m.dest);
        Call("surface_copy", {double(dest), 4, 4, double(source)});
        const std::vector<double> copied = Call("surface_getpixel_ext", {double(source), 0, 0});
        for (const int at : {4, 8, 11})
            EXPECT_EQ(Call("surface_getpixel_ext", {double(dest), double(at), double(at)}), copied) << m.name << at;
        EXPECT_EQ(Call("surface_getpixel_ext", {double(dest), 12, 12}), Call("surface_getpixel_ext", {double(dest), 3, 3}))
            << m.name;
        EXPECT_NE(Call("surface_getpixel_ext", {double(dest), 12, 12}), copied) << m.name;
        EXPECT_EQ(g_RenderStateManager.GetState(RS_SrcBlend), m.src) << m.name;
        EXPECT_EQ(g_RenderStateManager.GetState(RS_DestBlend), m.dest) << m.name;
        Surface_Free(source, false);
        Surface_Free(dest, false);
    }
}

TEST_F(SurfaceTest, BufferRoundTrip)
{
    const int32_t id = RedWithGreenCorner(4);
    Buffer_Standard buffer(0, BUFFER_GROW, 1);
    buffer.GetSurface(id);
    ASSERT_EQ(buffer.position, 4 * 4 * 4);
    uint32_t first;
    std::memcpy(&first, buffer.data, 4);
    EXPECT_EQ(first, kGreen);

    // Written back into another surface: the same pixels.
    const int32_t other = Surface_Create(4, 4, -1, SURFACE_RGBA8UNORM);
    buffer.SetSurface(other, 0);
    Buffer_Standard again(0, BUFFER_GROW, 1);
    again.GetSurface(other);
    ASSERT_EQ(again.position, buffer.position);
    EXPECT_EQ(std::memcmp(again.data, buffer.data, 64), 0);
    // An offset that leaves too few bytes writes nothing.
    buffer.SetSurface(id, 4);
    EXPECT_EQ(Call("surface_getpixel_ext", {double(id), 0, 0}), std::vector<double>{double(kGreen)});
}

// The camera side: a level remembers the active camera, and a destroyed camera is forgotten.
TEST_F(SurfaceTest, ADestroyedCameraIsForgottenOnTheStack)
{
    static std::vector<int32_t> restored;
    restored.clear();
    g_GameData.layeredMode = true;
    g_SurfaceViewHooks.readActiveCamera = [](SurfaceSavedView* out) {
        *out = SurfaceSavedView{1, 2, 30, 40, 0};
        out->camera = 7;
        return true;
    };
    g_SurfaceViewHooks.applyDefaultViewArea = [](float, float, float, float, float) {};
    g_SurfaceViewHooks.restoreCameraView = [](const SurfaceSavedView& v) {
        restored.push_back(v.camera);
        EXPECT_EQ(v.width, 30);
        EXPECT_TRUE(v.hasMatrices);
    };
    const int32_t a = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    const int32_t b = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    ASSERT_TRUE(Surface_SetTargetSlot(0, a));
    ASSERT_TRUE(Surface_SetTargetSlot(0, b));
    SurfaceStack_ForgetCamera(8);
    EXPECT_TRUE(Surface_PopTarget());
    SurfaceStack_ForgetCamera(7);
    EXPECT_TRUE(Surface_PopTarget());
    EXPECT_EQ(restored, (std::vector<int32_t>{7, -2}));
}

} // namespace

namespace {

TEST_F(SurfaceTest, ADisplayResetFreesEverySurface)
{
    const int32_t id = Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM);
    g_ApplicationSurface.id = id;
    // application_surface reads the application surface's id.
    BuiltinVariable_InitTable();
    RValue value;
    RValue_InitUnset(&value);
    ASSERT_TRUE(BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("application_surface"), 0, &value));
    EXPECT_EQ(RValue_GetReal(&value), id);
    BuiltinVariable_FreeTable();

    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_FALSE(Surface_Exists(id));
    EXPECT_EQ(g_ApplicationSurface.id, kSurfaceNone);
    EXPECT_EQ(Surface_Create(8, 8, -1, SURFACE_RGBA8UNORM), id + 1);
}

} // namespace
