// Sprites of a writer-made game drawn on the real OpenGL device, headless
// (llvmpipe), through the drawing built-ins and room drawing's hooks, read
// back pixel by pixel.
#include "core/instance.h"
#include "gfx/pixel_colours.h"
#include "core/load_support.h"
#include "draw/builtin_tables.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "gamedata/writer.h"
#include "gfx/device_fixture.h"
#include "gfx/device_matrices.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "room/room_draw.h"
#include "value/value_support.h"

#include <cstring>
#include <vector>

namespace {

// A "RAW " page of 4 x 4 pixels in four 2 x 2 quadrants: red, green / blue, white.
std::vector<uint8_t> QuadrantPage()
{
    std::vector<uint8_t> b(16 + 64);
    std::memcpy(b.data(), "RAW ", 4);
    const int32_t side = 4;
    std::memcpy(b.data() + 4, &side, 4);
    std::memcpy(b.data() + 8, &side, 4);
    const uint32_t quad[4] = {kRed, kGreen, kBlue, kWhite};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::memcpy(b.data() + 16 + (y * 4 + x) * 4, &quad[(y / 2) * 2 + x / 2], 4);
    return b;
}

// One sprite of one 4 x 4 frame, its origin at (2, 2), on the page.
gamedata::GameProject SpriteGame()
{
    gamedata::GameProject p;
    const std::vector<uint8_t> page = QuadrantPage();
    p.code.texturePages = {{0, 0, 4, 4, 0, page, uint32_t(page.size())}};
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4};
    e.page = 0;
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::SpriteRecord s;
    s.name = "spr_quad";
    s.width = s.height = 4;
    s.bboxRight = s.bboxBottom = 3;
    s.xorigin = s.yorigin = 2;
    s.frames = {0};
    p.sprites = {s};
    return p;
}

bool TestRoomArea(float* w, float* h)
{
    *w = 64;
    *h = 48;
    return true;
}

class SpriteDrawGLTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        Textures_InstallHooks();
        Sprite_Install();
        const LoadResult r = LoadFile(gamedata::GameData_Build(SpriteGame()), &keep_);
        ASSERT_TRUE(r.walk) << r.log;
        ASSERT_TRUE(Sprite_Exists(0));
        Sprite_InitTextures();
        ASSERT_TRUE(Start_Frame());
        Draw_ResetState();
        Draw_SetCurrentDepth(0);
        Clear();
    }
    void TearDown() override
    {
        Draw_ResetState();
        Sprites_FreeAll();
        Textures_FreeAll();
        g_GameLoadHooks = GameLoadHooks{};
        g_LayerDrawHooks = LayerDrawHooks{};
        g_DrawRoomArea = nullptr;
        DeviceTest::TearDown();
        LoadedGame_Reset();
    }

    static void Clear()
    {
        Draw_Clear(kBlack);
    }

    static void Call(const char* name, std::vector<double> numbers)
    {
        int n = 0;
        const BuiltinFunctionDef* defs = SpriteDrawBuiltins_Table(&n);
        std::vector<RValue> args(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i)
            RValue_FromReal(&args[i], numbers[i]);
        RValue result;
        RValue_FromReal(&result, 0);
        for (int i = 0; i < n; ++i)
            if (std::strcmp(defs[i].name, name) == 0) {
                defs[i].routine(result, nullptr, nullptr, int(args.size()), args.data());
                return;
            }
        ADD_FAILURE() << "no built-in " << name;
    }

    struct Probe {
        int x, y;
        uint32_t want;
    };
    static void Expect(std::initializer_list<Probe> probes, const char* what)
    {
        GR_Batch_Flush();
        for (const Probe& p : probes) {
            uint32_t c = 0;
            EXPECT_TRUE(Graphics_GetPixel(p.x, p.y, &c));
            EXPECT_EQ(c, p.want) << what << " at " << p.x << "," << p.y << std::hex << " got 0x" << c;
        }
    }

    std::unique_ptr<uint8_t[]> keep_;
};

} // namespace

TEST_F(SpriteDrawGLTest, DrawSpriteAndItsExtendedForm)
{
    // At (10, 10) about the origin (2, 2): pixels 8 to 11.
    Call("draw_sprite", {0, 0, 10, 10});
    Expect({{8, 8, kRed}, {10, 8, kGreen}, {8, 10, kBlue}, {11, 11, kWhite}, {12, 12, kBlack}, {7, 7, kBlack}},
           "draw_sprite");

    // Four times larger, blended yellow: red stays, white turns yellow, blue goes black.
    Clear();
    Call("draw_sprite_ext", {0, 0, 16, 16, 4, 4, 0, 0x00FFFF, 1});
    Expect({{8, 8, kRed}, {23, 8, kGreen}, {8, 23, kBlack}, {23, 23, kYellow}, {24, 24, kBlack}, {7, 8, kBlack}},
           "draw_sprite_ext scaled");

    // A quarter turn anticlockwise: the top-right quadrant comes to the top left.
    Clear();
    Call("draw_sprite_ext", {0, 0, 16, 16, 4, 4, 90, 0xFFFFFF, 1});
    Expect({{9, 9, kGreen}, {9, 22, kRed}, {22, 22, kBlue}, {22, 9, kWhite}}, "draw_sprite_ext turned");

    // Half alpha over black.
    Clear();
    Call("draw_sprite_ext", {0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 0.5});
    GR_Batch_Flush();
    uint32_t c = 0;
    ASSERT_TRUE(Graphics_GetPixel(8, 8, &c));
    EXPECT_NEAR(double(c & 0xFF), 127.5, 1.5) << std::hex << c;
    EXPECT_EQ(c & 0xFFFF00u, 0u);
}

TEST_F(SpriteDrawGLTest, PartStretchedAndTiledForms)
{
    // The green quadrant alone at (30, 30); the origin plays no part.
    Call("draw_sprite_part", {0, 0, 2, 0, 2, 2, 30, 30});
    Expect({{30, 30, kGreen}, {31, 31, kGreen}, {32, 30, kBlack}, {29, 30, kBlack}, {30, 32, kBlack}},
           "draw_sprite_part");

    Clear();
    Call("draw_sprite_stretched", {0, 0, 0, 0, 16, 8});
    Expect({{0, 0, kRed}, {15, 0, kGreen}, {0, 7, kBlue}, {15, 7, kWhite}, {16, 0, kBlack}, {0, 8, kBlack}},
           "draw_sprite_stretched");

    // Without a room the tiled form draws nothing; with one it covers the view.
    Clear();
    Call("draw_sprite_tiled", {0, 0, 1, 1});
    Expect({{1, 1, kBlack}}, "draw_sprite_tiled without a room");
    g_DrawRoomArea = TestRoomArea;
    Call("draw_sprite_tiled", {0, 0, 1, 1});
    Expect({{1, 1, kRed}, {3, 3, kWhite}, {5, 1, kRed}, {0, 0, kWhite}, {45, 41, kRed}, {63, 47, kWhite}},
           "draw_sprite_tiled");
}

// Culling measures a sprite's reach through the world matrix as it stands
// when the sprite draws: four times larger, the sprite at x -1.5 reaches
// from -14 to 2, its radius of 3 becomes 12 and it shows in the first columns.
TEST_F(SpriteDrawGLTest, CullingFollowsTheWorldMatrixScale)
{
    Call("draw_sprite", {0, 0, 10, 10}); // at the identity scale first
    Clear();
    Matrix4 scale = Matrix_Identity();
    scale.at(0, 0) = scale.at(1, 1) = 4;
    GR_SetMatrix(MATRIX_WORLD, scale);
    Call("draw_sprite", {0, 0, -1.5, 8});
    Expect({{1, 30, kGreen}, {1, 38, kWhite}, {3, 30, kBlack}}, "scaled sprite at the left edge");
    GR_SetMatrix(MATRIX_WORLD, Matrix_Identity());
}

// Each of the view's six planes culls on its own: a reach wholly past any
// one of them is dropped, a reach that touches the view is kept.
TEST_F(SpriteDrawGLTest, CullingTestsEveryPlaneOfTheView)
{
    Graphics_SetViewArea(0, 0, 64, 48, 0); // eye at z -16000, depths up to 16000
    struct Case {
        float x, y, z;
        bool kept;
    } cases[] = {
        {32, 24, 0, true},       {-2, 24, 0, false},     {-0.5f, 24, 0, true}, {66, 24, 0, false},
        {64.5f, 24, 0, true},    {32, -2, 0, false},     {32, 50, 0, false},   {32, 48.5f, 0, true},
        {32, 24, 16500, false},  {32, 24, -16500, false}, {32, 24, 15000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GR_IsInFrustum(c.x, c.y, c.z, 1), c.kept) << c.x << "," << c.y << "," << c.z;
}

TEST_F(SpriteDrawGLTest, MissingSpritesAreReported)
{
    ReporterState reporter(false);
    testing::internal::CaptureStdout();
    Call("draw_sprite", {5, 0, 10, 10});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Trying to draw non-existing sprite."), std::string::npos) << said;
    g_ErrorAborting = false;
    Expect({{10, 10, kBlack}}, "nothing drawn");
}

TEST_F(SpriteDrawGLTest, AnInstanceWithoutADrawEventDrawsItsSprite)
{
    RoomDraw_InstallSpriteHooks();
    auto* instance = new CInstance(20, 20, 100001, -1, false);
    instance->sprite_index = 0;
    instance->image_xscale = 2;
    instance->image_yscale = 2;
    ASSERT_TRUE(g_LayerDrawHooks.spriteExists(0));
    g_LayerDrawHooks.instanceDrawSelf(instance, false);
    Expect({{16, 16, kRed}, {23, 16, kGreen}, {16, 23, kBlue}, {23, 23, kWhite}, {24, 24, kBlack}},
           "the instance's own sprite at twice its size");
}
