// Drawing on the real OpenGL device, headless (Mesa's llvmpipe in CI), read
// back pixel by pixel; and once in a window under Xvfb when it is there.
#include "device_fixture.h"
#include "gfx/pixel_colours.h"
#include "gfx/device_matrices.h"
#include "gfx/gr_texture.h"
#include "gfx/window_geometry.h"
#include "platform/gl_api.h"
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct V16 {
    float x, y, z;
    uint32_t colour;
};
struct PixelVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Colour words are 0xAABBGGRR.

void QuadColour(float x0, float y0, float x1, float y1, uint32_t c, float z = 0)
{
    auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
    v[0] = {x0, y0, z, c};
    v[1] = {x1, y0, z, c};
    v[2] = {x1, y1, z, c};
    v[3] = v[2];
    v[4] = {x0, y1, z, c};
    v[5] = v[0];
}

// The texture's [u0, u1) x [v0, v1) over the rectangle (the whole texture by default).
void QuadTextured(GRTexture* t, float x0, float y0, float x1, float y1, uint32_t c = kWhite, float u0 = 0,
                  float v0 = 0, float u1 = 1, float v1 = 1)
{
    auto* v = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, t, 24, 6));
    v[0] = {u0, v0, c, x0, y0, 0};
    v[1] = {u1, v0, c, x1, y0, 0};
    v[2] = {u1, v1, c, x1, y1, 0};
    v[3] = v[2];
    v[4] = {u0, v1, c, x0, y1, 0};
    v[5] = v[0];
}

// The same with a normal in each vertex (the 36-byte format), unlit.
void QuadTexturedWithNormals(GRTexture* t, float x0, float y0, float x1, float y1, uint32_t c)
{
    struct V36 {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    };
    auto* v = static_cast<V36*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, t, 36, 6));
    v[0] = {x0, y0, 0, 0, 0, 1, c, 0, 0};
    v[1] = {x1, y0, 0, 0, 0, 1, c, 1, 0};
    v[2] = {x1, y1, 0, 0, 0, 1, c, 1, 1};
    v[3] = v[2];
    v[4] = {x0, y1, 0, 0, 0, 1, c, 0, 1};
    v[5] = v[0];
}

// One pixel of a surface, read back.
uint32_t SurfacePixel(GRTexture* t, int x, int y)
{
    uint32_t c = 0;
    if (uint8_t* p = GR_Surface_ReadPixels(t, x, y, 1, 1)) {
        std::memcpy(&c, p, 4);
        std::free(p);
    }
    return c;
}

// A surface's pixels from (0, 0), w x h, read back, rows top first.
std::vector<uint32_t> SurfacePixels(GRTexture* t, int w, int h)
{
    uint8_t* p = GR_Surface_ReadPixels(t, 0, 0, w, h);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    if (p != nullptr) std::memcpy(out.data(), p, out.size() * 4);
    std::free(p);
    return out;
}

class GLPixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        ASSERT_EQ(Rec(), nullptr);
        ASSERT_TRUE(Start_Frame());
        GR_Clear(kBlue, 1.0f, 3);
    }

    static uint32_t Pixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }

    // The back buffer (64 x 48 unless started larger) as RGBA words, rows top first.
    static std::vector<uint32_t> BackBufferPixels(int width = 64, int height = 48)
    {
        int w = width, h = height, format = 0;
        uint8_t* p = GR_ReadBackBuffer(0, 0, &w, &h, &format);
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        if (p) std::memcpy(pixels.data(), p, pixels.size() * 4);
        std::free(p);
        return pixels;
    }

    // A fast path's picture is the plain path's to the pixel, and something
    // was drawn over the background.
    static void ExpectSamePicture(const std::vector<uint32_t>& fast, const std::vector<uint32_t>& plain,
                                  uint32_t background, const char* what)
    {
        size_t differ = 0;
        while (differ < plain.size() && plain[differ] == fast[differ]) ++differ;
        EXPECT_EQ(differ, plain.size()) << what << ": first difference at pixel " << differ << std::hex << ": 0x"
                                        << (differ < plain.size() ? fast[differ] : 0) << " against 0x"
                                        << (differ < plain.size() ? plain[differ] : 0);
        EXPECT_NE(plain, std::vector<uint32_t>(plain.size(), background)) << what << ": nothing drawn";
    }

    static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what)
    {
        for (int i = 0; i < 4; ++i) {
            int g = int((got >> (8 * i)) & 0xFF), w = int((want >> (8 * i)) & 0xFF);
            EXPECT_LE(std::abs(g - w), tolerance) << what << std::hex << ": got 0x" << got << " want 0x" << want;
        }
    }
};

} // namespace

TEST_F(GLPixelTest, ClearQuadsPresentReadBack)
{
    // A 2 x 2 texture: red, green over blue, white, sampled with point filtering.
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
    GRTexture* tex = GR_Texture_CreateFromPixels(texels, 2, 2);
    QuadColour(8, 8, 24, 24, kRed);
    QuadColour(4, 30, 12, 40, kGreen);
    QuadTextured(tex, 32, 8, 48, 24);
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    ASSERT_TRUE(End_Frame(true));

    struct Probe {
        int x, y;
        uint32_t want;
    } probes[] = {
        {2, 2, kBlue},   {8, 8, kRed},    {23, 23, kRed},   {24, 24, kBlue}, {7, 12, kBlue},
        {5, 31, kGreen}, {11, 39, kGreen}, {8, 35, kGreen}, {4, 41, kBlue},
        {35, 11, kRed},  {44, 11, kGreen}, {35, 20, kBlue}, {44, 20, kWhite}, // the texture, top row first
        {63, 47, kBlue},
    };
    for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.want) << p.x << "," << p.y;

    // The present copied the frame into the swap chain's buffer, rows top first.
    std::vector<uint32_t> swap(64 * 48);
    ASSERT_GE(GR_Device->ReadPixels(0, 0, 0, 64, 48, swap.data(), 64 * 4), 0);
    for (const Probe& p : probes) EXPECT_EQ(swap[size_t(p.y) * 64 + size_t(p.x)], p.want) << "swap " << p.x << "," << p.y;
    GR_Texture_Free(tex);
}

// The built-in programs are linked when a draw first needs one, between
// draws of programs linked before, and again after the built-ins are
// released and made anew (a device reset): each draw lands with its
// colours, every pair and material in turns.
TEST_F(GLPixelTest, BuiltInProgramsLinkedAtFirstUseDrawTheirColours)
{
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
    GRTexture* tex = GR_Texture_CreateFromPixels(texels, 2, 2);
    enum Vertices { Coloured, Textured, WithNormals };
    struct Draw {
        const char* what;
        bool fog;     // the full material (fog on, never in range)
        Vertices vertices;
        uint32_t colour;
        uint32_t want; // at the quad's top left texel
    } draws[] = {
        {"colour", false, Coloured, kRed, kRed},
        {"textured, white", false, Textured, kWhite, kRed},
        {"colour, full material", true, Coloured, kGreen, kGreen},
        {"textured, tinted", false, Textured, 0xFF00FFFF, kRed},
        {"textured, white, full material", true, Textured, kWhite, kRed},
        {"textured, tinted, full material", true, Textured, 0xFFFFFF00, 0xFF000000},
        {"colour again", false, Coloured, kBlue, kBlue},
        {"with normals, tinted", false, WithNormals, 0xFF00FFFF, kRed},
        {"with normals, tinted, full material", true, WithNormals, 0xFFFFFF00, 0xFF000000},
    };
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            GR_Batch_ReleaseBuffers(); // what a device reset does before it makes them again
            GR_CreateBuiltinShaders();
        }
        GR_Clear(0xFF808080, 1.0f, 3);
        for (size_t i = 0; i < std::size(draws); ++i) {
            const Draw& d = draws[i];
            g_RenderStateManager.SetState(RS_FogEnable, d.fog ? 1 : 0);
            g_RenderStateManager.SetState(RS_FogStart, RenderState_FloatBits(1e6f));
            g_RenderStateManager.SetState(RS_FogEnd, RenderState_FloatBits(2e6f));
            const float x = float(i % 4) * 16, y = float(i / 4) * 16;
            if (d.vertices == Textured)
                QuadTextured(tex, x, y, x + 8, y + 8, d.colour);
            else if (d.vertices == WithNormals)
                QuadTexturedWithNormals(tex, x, y, x + 8, y + 8, d.colour);
            else
                QuadColour(x, y, x + 8, y + 8, d.colour);
            GR_Batch_Flush();
        }
        g_RenderStateManager.SetState(RS_FogEnable, 0);
        for (size_t i = 0; i < std::size(draws); ++i)
            EXPECT_EQ(Pixel(int(i % 4) * 16 + 1, int(i / 4) * 16 + 1), draws[i].want)
                << draws[i].what << (round ? ", after the built-ins were made again" : "");
    }
    GR_Texture_Free(tex);
}

TEST_F(GLPixelTest, BlendModes)
{
    GR_Clear(0xFF808080, 1.0f, 1);
    struct Case {
        int mode;
        uint32_t colour, want;
    } cases[] = {
        {0, 0x800000FF, 0xBF4040C0}, // half red over grey
        {1, 0xFF000040, 0xFF8080C0}, // additive
        {2, 0xFF000040, 0xFF8080A0}, // source alpha, inverse source colour
        {3, 0xFF0000FF, 0x00808000}, // zero, inverse source colour: red removed
    };
    float x = 0;
    for (const Case& c : cases) {
        Graphics_SetBlendMode(c.mode);
        QuadColour(x, 0, x + 8, 8, c.colour);
        x += 8;
    }
    GR_Batch_Flush();
    x = 0;
    for (const Case& c : cases) {
        ExpectNear(Pixel(int(x) + 4, 4), c.want, 1, "blend mode");
        x += 8;
    }
}

TEST_F(GLPixelTest, SamplerFilteringAndAddressing)
{
    const uint32_t texels[2] = {kBlack, kWhite};
    GRTexture* tex = GR_Texture_CreateFromPixels(texels, 2, 1);
    Graphics_SetTextureFilterAll(false);
    QuadTextured(tex, 0, 0, 16, 4);
    Graphics_SetTextureFilterAll(true);
    QuadTextured(tex, 0, 8, 16, 12);
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(7, 2), kBlack);
    EXPECT_EQ(Pixel(8, 2), kWhite);
    uint32_t mid = Pixel(8, 10) & 0xFF;
    EXPECT_GT(mid, 0x40u);
    EXPECT_LT(mid, 0xC0u);
    EXPECT_EQ(Pixel(0, 10), kBlack); // clamped at the edge: no wrap to white
    // Wrapping: u from 0 to 2 repeats the texture.
    g_RenderStateManager.SetSamplerState(0, SS_AddressU, 0);
    Graphics_SetTextureFilterAll(false);
    auto* v = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, tex, 24, 4));
    v[0] = {0, 0, kWhite, 0, 16, 0};
    v[1] = {2, 0, kWhite, 16, 16, 0};
    v[2] = {0, 1, kWhite, 0, 20, 0};
    v[3] = {2, 1, kWhite, 16, 20, 0};
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(1, 18), kBlack);
    EXPECT_EQ(Pixel(5, 18), kWhite);
    EXPECT_EQ(Pixel(9, 18), kBlack);
    EXPECT_EQ(Pixel(13, 18), kWhite);
    GR_Texture_Free(tex);
}

TEST_F(GLPixelTest, DepthRunsNearToFar)
{
    g_RenderStateManager.SetState(RS_ZEnable, 1);
    g_RenderStateManager.SetState(RS_ZWriteEnable, 1);
    g_RenderStateManager.SetState(RS_ZFunc, 4); // less or equal
    QuadColour(0, 0, 8, 8, kRed, 100);    // near first
    QuadColour(0, 0, 8, 8, kGreen, 200);  // farther: hidden
    QuadColour(8, 0, 16, 8, kGreen, 200); // far first
    QuadColour(8, 0, 16, 8, kRed, -100);  // nearer: drawn over
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(12, 4), kRed);
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    QuadColour(0, 0, 8, 8, kGreen, 200); // no test: the last draw wins
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(4, 4), kGreen);
}

// A clear of the depth buffer is made when a draw first tests depth: draws
// without the test in between leave it waiting, and a clear after depth was
// written takes effect all the same (the far quad drawn over the near one's
// old depth), on the back buffer and on a surface with a depth buffer.
TEST_F(GLPixelTest, DepthClearedWhenADrawFirstTestsIt)
{
    GRTexture* surface = GR_Texture_Create(16, 16, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, GRTexFmt_RGBA8);
    const auto pixel = SurfacePixel;
    for (GRTexture* target : {GR_GetBackBufferTexture(), surface}) {
        GR_Batch_Flush();
        ASSERT_TRUE(GR_SetRenderTarget(0, target));
        auto depthTest = [](bool on) {
            g_RenderStateManager.SetState(RS_ZEnable, on ? 1 : 0);
            g_RenderStateManager.SetState(RS_ZWriteEnable, on ? 1 : 0);
            g_RenderStateManager.SetState(RS_ZFunc, 4); // less or equal
        };
        GR_Clear(kBlue, 1.0f, 3);
        depthTest(true);
        QuadColour(0, 0, 8, 8, kRed, -100); // near: its depth written
        GR_Batch_Flush();
        GR_Clear(kBlue, 1.0f, 2);           // depth only, made at the next tested draw
        depthTest(false);
        QuadColour(8, 8, 12, 12, kWhite, 0); // no test: the clear still waits
        GR_Batch_Flush();
        depthTest(true);
        QuadColour(0, 0, 8, 8, kGreen, 200); // far, but the depth was cleared
        QuadColour(0, 0, 4, 4, kWhite, 300); // behind the green: hidden
        GR_Batch_Flush();
        depthTest(false);
        EXPECT_EQ(pixel(target, 6, 6), kGreen);
        EXPECT_EQ(pixel(target, 2, 2), kGreen);
        EXPECT_EQ(pixel(target, 9, 9), kWhite);
    }
    GR_Batch_Flush();
    ASSERT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
    GR_Texture_Free(surface);
}

TEST_F(GLPixelTest, FanAndPartialClear)
{
    auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLEFAN, nullptr, 16, 4));
    v[0] = {0, 0, 0, kRed};
    v[1] = {20, 0, 0, kRed};
    v[2] = {20, 20, 0, kRed};
    v[3] = {0, 20, 0, kRed};
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(3, 16), kRed);
    EXPECT_EQ(Pixel(16, 3), kRed);
    // A partial viewport clears only its own area, in the exact colour.
    GR_SetViewport(10, 10, 20, 20);
    GR_Clear(kGreen, 1.0f, 1);
    GR_SetViewport(0, 0, 64, 48);
    EXPECT_EQ(Pixel(15, 15), kGreen);
    EXPECT_EQ(Pixel(29, 29), kGreen);
    EXPECT_EQ(Pixel(5, 5), kRed);
    EXPECT_EQ(Pixel(35, 35), kBlue);
}

TEST_F(GLPixelTest, BatchWrittenStraightIntoTheRingDrawsAllItsVertices)
{
    // Vertices that draw nothing, n of them in one reservation.
    auto empty = [](int n) { std::memset(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, n), 0, size_t(n) * 16); };
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    // This frame leaves two ring buffers: the first free in the next frame,
    // the second current with room for under 7,000 16-byte vertices.
    empty(30000);
    GR_Batch_Flush();
    empty(30000);
    ASSERT_TRUE(End_Frame(false));
    ASSERT_TRUE(Start_Frame());
    GR_Clear(kBlue, 1.0f, 3);
    // One batch outgrowing that room: the red quad is written before it
    // leaves the block, the green one after.
    QuadColour(8, 8, 24, 24, kRed);
    empty(7998); // whole triangles
    QuadColour(32, 8, 48, 24, kGreen);
    GR_Batch_Flush();
    EXPECT_EQ(GR_Batch_GetStats().ringBuffers, 2u);
    EXPECT_EQ(Pixel(16, 16), kRed);
    EXPECT_EQ(Pixel(40, 16), kGreen);
    EXPECT_EQ(Pixel(28, 16), kBlue);
}

TEST_F(GLPixelTest, ReadAndWritePixelsClip)
{
    GRTexture* back = GR_GetBackBufferTexture();
    QuadColour(0, 0, 64, 48, kGreen);
    GR_Batch_Flush();
    uint8_t* p = GR_Surface_ReadPixels(back, -10, 0, 20, 1);
    ASSERT_NE(p, nullptr);
    uint32_t row[20];
    std::memcpy(row, p, sizeof row);
    std::free(p);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(row[i], 0u) << i;
    for (int i = 10; i < 20; ++i) EXPECT_EQ(row[i], kGreen) << i;
    EXPECT_EQ(GR_Surface_ReadPixels(back, 64, 0, 4, 4), nullptr);

    // Writing a 4 x 2 block hanging over the right edge keeps its left part.
    const uint32_t block[8] = {kRed, kWhite, kRed, kWhite, kWhite, kRed, kWhite, kRed};
    GR_Surface_WritePixels(block, back, 62, 10, 4, 2);
    EXPECT_EQ(Pixel(62, 10), kRed);
    EXPECT_EQ(Pixel(63, 10), kWhite);
    EXPECT_EQ(Pixel(62, 11), kWhite);
    EXPECT_EQ(Pixel(63, 11), kRed);
    EXPECT_EQ(Pixel(61, 10), kGreen);
}

TEST_F(GLPixelTest, CopyPartOfOneTextureIntoAnother)
{
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
    GRTexture* src = GR_Texture_CreateFromPixels(texels, 2, 2);
    GR_Surface_CopyPart(GR_GetBackBufferTexture(), 40, 30, src, 1, 0, 1, 2); // the right column
    EXPECT_EQ(Pixel(40, 30), kGreen);
    EXPECT_EQ(Pixel(40, 31), kWhite);
    EXPECT_EQ(Pixel(41, 30), kBlue);
    GR_Texture_Free(src);
}

// Textured quads of the sprites' format drawn with fog and the alpha test
// off (the shaders without those steps) and again with fog on but out of
// range (the full shaders, whose fog then changes nothing): the two frames
// match pixel for pixel, for batches past one ring buffer, tints, blend
// modes and turned quads.
TEST_F(GLPixelTest, ShadersWithoutFogAndAlphaTestDrawWhatTheFullOnesDraw)
{
    const uint32_t texels[16] = {kRed,       kGreen,     kBlue,      kWhite,     0x80FFFFFF, 0x40FF8000,
                                 0xFF00FFFF, 0x00000000, kWhite,     kBlue,      0xC0102030, kGreen,
                                 0xFF808080, 0x20FFFFFF, kRed,       0xFFFFFF00};
    GRTexture* tex = GR_Texture_CreateFromPixels(texels, 4, 4);
    struct Case {
        const char* what;
        int quads;
        uint32_t colour;
        int blend;
        float angle;
    } cases[] = {
        {"one quad", 1, kWhite, 0, 0},
        {"past one ring buffer", 4200, 0x80FFFFFF, 0, 0},
        {"tinted, additive", 300, 0xC04080FF, 1, 0},
        {"turned", 200, kWhite, 0, 0.5f},
        {"turned, inverse source colour", 50, 0xFF0000FF, 3, 0.3f},
    };
    auto frame = [&](const Case& c, float fogStart) {
        GR_Clear(0xFF808080, 1.0f, 3);
        g_RenderStateManager.SetState(RS_FogEnable, fogStart != 0 ? 1 : 0);
        g_RenderStateManager.SetState(RS_FogColour, 0xFF00FF00);
        g_RenderStateManager.SetState(RS_FogStart, RenderState_FloatBits(fogStart));
        g_RenderStateManager.SetState(RS_FogEnd, RenderState_FloatBits(fogStart + 1));
        Graphics_SetBlendMode(c.blend);
        const float cs = std::cos(c.angle), sn = std::sin(c.angle);
        for (int i = 0; i < c.quads; ++i) {
            const float cx = float((i * 7) % 60 + 2), cy = float((i * 5) % 44 + 2);
            float px[4], py[4];
            const float ox[4] = {-4, 4, 4, -4}, oy[4] = {-4, -4, 4, 4};
            for (int k = 0; k < 4; ++k) {
                px[k] = cx + cs * ox[k] + sn * oy[k];
                py[k] = cy - sn * ox[k] + cs * oy[k];
            }
            const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
            const int order[6] = {0, 1, 2, 2, 3, 0};
            auto* out = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, tex, 24, 6));
            for (int k = 0; k < 6; ++k) out[k] = {u[order[k]], v[order[k]], c.colour, px[order[k]], py[order[k]], 0};
        }
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> plain = frame(c, 0), full = frame(c, 1e6f);
        size_t differ = 0;
        while (differ < plain.size() && plain[differ] == full[differ]) ++differ;
        EXPECT_EQ(differ, plain.size()) << c.what << ": first difference at pixel " << differ;
        EXPECT_NE(plain, std::vector<uint32_t>(plain.size(), 0xFF808080u)) << c.what << ": nothing drawn";
    }
    // Fog in range reaches the full shaders: the frame turns to its colour.
    EXPECT_NE(frame(cases[0], -1e6f), frame(cases[0], 0));
    g_RenderStateManager.SetState(RS_FogEnable, 0);
    GR_Texture_Free(tex);
}

// Vertices all opaque white draw with the device's textured shader that
// leaves the colour out; every other colour, and the plain path for white,
// with the full one. Each case's frame is the same to the bit both ways:
// opaque and translucent texels, each blend mode, alpha below 1, tints, the
// material's fog on (its full shader), fans, magnified and turned quads.
TEST_F(GLPixelTest, WhiteVerticesDrawWhatTheColouredPathDraws)
{
    const uint32_t texels[16] = {kRed,       kGreen,     kBlue,      kWhite,     0x80FFFFFF, 0x40FF8000,
                                 0xFF00FFFF, 0x00000000, kWhite,     kBlue,      0xC0102030, kGreen,
                                 0xFF808080, 0x20FFFFFF, kRed,       0xFFFFFF00};
    const uint32_t opaque[4] = {kRed, kGreen, 0xFF204080, kWhite};
    GRTexture* translucent = GR_Texture_CreateFromPixels(texels, 4, 4);
    GRTexture* solid = GR_Texture_CreateFromPixels(opaque, 2, 2);
    struct Case {
        const char* what;
        GRTexture* texture;
        uint32_t colour; // of every vertex; 0: white but for the last vertex, half alpha
        int blend;
        float angle, size;
        int kind;
        bool fog;
    } cases[] = {
        {"opaque texels, normal blend", solid, kWhite, 0, 0, 30, PR_TRIANGLELIST, false},
        {"translucent texels, normal blend", translucent, kWhite, 0, 0, 30, PR_TRIANGLELIST, false},
        {"translucent, additive", translucent, kWhite, 1, 0, 20, PR_TRIANGLELIST, false},
        {"translucent, source alpha and inverse source colour", translucent, kWhite, 2, 0, 20, PR_TRIANGLELIST, false},
        {"translucent, zero and inverse source colour", translucent, kWhite, 3, 0, 20, PR_TRIANGLELIST, false},
        {"magnified and turned", translucent, kWhite, 0, 0.4f, 40, PR_TRIANGLELIST, false},
        {"a fan", solid, kWhite, 0, 0.2f, 24, PR_TRIANGLEFAN, false},
        {"the full shader (fog out of range)", translucent, kWhite, 0, 0, 30, PR_TRIANGLELIST, true},
        {"alpha below 1", translucent, 0x80FFFFFF, 0, 0, 30, PR_TRIANGLELIST, false},
        {"tinted", solid, 0xFF80C0FF, 0, 0, 30, PR_TRIANGLELIST, false},
        {"one vertex not white", translucent, 0, 0, 0, 30, PR_TRIANGLELIST, false},
    };
    auto frame = [&](const Case& c, bool whitePath) {
        g_BatchWhiteVertices = whitePath;
        GR_Clear(0xC0408060, 1.0f, 3);
        g_RenderStateManager.SetState(RS_FogEnable, c.fog ? 1 : 0);
        g_RenderStateManager.SetState(RS_FogColour, 0xFF00FF00);
        g_RenderStateManager.SetState(RS_FogStart, RenderState_FloatBits(1e6f));
        g_RenderStateManager.SetState(RS_FogEnd, RenderState_FloatBits(1e6f + 1));
        Graphics_SetBlendMode(c.blend);
        const float cs = std::cos(c.angle), sn = std::sin(c.angle);
        for (int i = 0; i < 6; ++i) {
            const float cx = float((i * 23) % 56 + 4), cy = float((i * 17) % 40 + 4), r = c.size / 2;
            const float ox[4] = {-r, r, r, -r}, oy[4] = {-r, -r, r, r};
            const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
            PixelVertex corner[4];
            for (int k = 0; k < 4; ++k)
                corner[k] = {u[k], v[k], c.colour, cx + cs * ox[k] + sn * oy[k], cy - sn * ox[k] + cs * oy[k], 0};
            if (c.colour == 0) {
                for (PixelVertex& k : corner) k.colour = kWhite;
                corner[3].colour = 0x80FFFFFF;
            }
            if (c.kind == PR_TRIANGLEFAN) {
                auto* out = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLEFAN, c.texture, 24, 4));
                for (int k = 0; k < 4; ++k) out[k] = corner[k];
                GR_Batch_Flush(); // a fan is one draw
                continue;
            }
            const int order[6] = {0, 1, 2, 2, 3, 0};
            auto* out = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, c.texture, 24, 6));
            for (int k = 0; k < 6; ++k) out[k] = corner[order[k]];
        }
        g_BatchWhiteVertices = true;
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> fast = frame(c, true), plain = frame(c, false);
        ExpectSamePicture(fast, plain, 0xC0408060u, c.what);
    }
    g_RenderStateManager.SetState(RS_FogEnable, 0);
    GR_Texture_Free(translucent);
    GR_Texture_Free(solid);
}

namespace {

// 16 x 12 texels of opaque and translucent colours, as a post-processing
// pass leaves a surface.
std::vector<uint32_t> MixedTexels()
{
    std::vector<uint32_t> texels(16 * 12);
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint32_t k = uint32_t(i) * 2654435761u;
        texels[i] = (k & 0x00FFFFFFu) | (i % 3 == 0 ? 0xFF000000u : (k >> 24 | 0x10u) << 24);
    }
    return texels;
}

// width x 12 texels, transparent but for a block of MixedTexels' (columns
// 5 to 8, rows 4 to 6).
std::vector<uint32_t> MixedBlockTexels(int width)
{
    std::vector<uint32_t> texels(size_t(width) * 12, 0x00000000u);
    const std::vector<uint32_t> mixed = MixedTexels();
    for (int y = 4; y < 7; ++y)
        for (int x = 5; x < 9; ++x) texels[size_t(y) * size_t(width) + size_t(x)] = mixed[size_t(y) * 16 + size_t(x)];
    return texels;
}

// A 16 x 12 surface holding the pixels.
GRTexture* SurfaceOf(const std::vector<uint32_t>& pixels)
{
    GRTexture* t = GR_Texture_Create(16, 12, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GR_Surface_WritePixels(pixels.data(), t, 0, 0, 16, 12);
    return t;
}

// Clears the back buffer and sets the blend factors (0: blend off) and a
// depth test that always passes (on: the depth buffer stays bound, which
// keeps the software driver on its general path) for a fast-path case.
void ClearForTheTwoPaths(bool depthTested, int src, int dst)
{
    GR_Clear(0xC0408060, 1.0f, 3);
    g_RenderStateManager.SetState(RS_ZEnable, depthTested ? 1 : 0);
    g_RenderStateManager.SetState(RS_ZFunc, 8); // always
    g_RenderStateManager.SetState(RS_ZWriteEnable, 0);
    g_RenderStateManager.SetState(RS_BlendEnable, src ? 1 : 0);
    for (int state : {RS_SrcBlend, RS_SrcBlendAlpha})
        g_RenderStateManager.SetState(state, uint32_t(src ? src : 5));
    for (int state : {RS_DestBlend, RS_DestBlendAlpha})
        g_RenderStateManager.SetState(state, uint32_t(dst ? dst : 6));
}

// Normal or added blending, or none, and point or filtered sampling.
void SetBlendAndFilter(bool blended, bool added, bool filtered)
{
    g_RenderStateManager.SetState(RS_BlendEnable, blended ? 1 : 0);
    for (int state : {RS_SrcBlend, RS_SrcBlendAlpha})
        g_RenderStateManager.SetState(state, added ? 2u : 5u);
    for (int state : {RS_DestBlend, RS_DestBlendAlpha})
        g_RenderStateManager.SetState(state, added ? 2u : 6u);
    Graphics_SetTextureFilterAll(filtered);
}

// The case again with every blend factor (1 zero .. 11 source alpha
// saturated) as its source, then as its destination.
template <class Case>
void AddEveryBlendFactor(std::vector<Case>* cases, Case c)
{
    for (int f = 1; f <= 11; ++f) {
        c.src = f;
        c.dst = 6;
        c.what = "source factor " + std::to_string(f);
        cases->push_back(c);
        c.src = 5;
        c.dst = f;
        c.what = "destination factor " + std::to_string(f);
        cases->push_back(c);
    }
}

} // namespace

// A target's depth-stencil buffer, and the swap chain's, is made when a
// draw first tests it: 2D drawing and clears before that make none. Such
// draws keep the software driver's path with a depth buffer bound all the
// same: a quad at an uneven scale (which its path without one draws
// otherwise) comes out as it does once the target's own buffer is made.
// And the first tested draws see the clear made before them.
TEST_F(GLPixelTest, DepthBufferMadeWhenADrawFirstTestsIt)
{
    GRTexture* texels = SurfaceOf(MixedTexels());
    // The larger surface outgrows what stood in for the others' buffers
    // (the stand-in made larger, where the smaller one was attached).
    GRTexture* surface = GR_Texture_Create(64, 48, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, GRTexFmt_RGBA8);
    GRTexture* larger = GR_Texture_Create(96, 72, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, GRTexFmt_RGBA8);
    auto depthTest = [](bool on) {
        g_RenderStateManager.SetState(RS_ZEnable, on ? 1 : 0);
        g_RenderStateManager.SetState(RS_ZWriteEnable, on ? 1 : 0);
        g_RenderStateManager.SetState(RS_ZFunc, 4); // less or equal
    };
    // A green quad far off, over the clear's depth of 1, and a white one
    // behind it: the white is hidden where the test works.
    auto testedDraws = [&] {
        depthTest(true);
        QuadColour(0, 0, 8, 8, kGreen, 200);
        QuadColour(0, 0, 4, 4, kWhite, 300);
        GR_Batch_Flush();
        depthTest(false);
    };
    auto uneven = [&](GRTexture* target) {
        GR_Clear(kBlue, 1.0f, 1);
        QuadTextured(texels, 3.25f, 5.5f, 43.75f, 35.5f);
        GR_Batch_Flush();
        return SurfacePixels(target, 64, 48);
    };
    for (GRTexture* target : {GR_GetBackBufferTexture(), surface, larger}) {
        GR_Batch_Flush();
        ASSERT_TRUE(GR_SetRenderTarget(0, target));
        const uint64_t made = GR_Device->DepthBuffersMade();
        const std::vector<uint32_t> before = uneven(target);
        QuadColour(0, 0, 8, 8, kRed, -100); // untested: writes no depth
        GR_Batch_Flush();
        EXPECT_EQ(GR_Device->DepthBuffersMade(), made);
        // (Cleared past the viewport by a quad that writes depth, the larger
        // surface's buffer is made here.)
        GR_Clear(kBlue, 1.0f, 2);
        testedDraws();
        EXPECT_EQ(GR_Device->DepthBuffersMade(), made + 1);
        EXPECT_EQ(SurfacePixel(target, 6, 6), kGreen);
        EXPECT_EQ(SurfacePixel(target, 2, 2), kGreen);
        ExpectSamePicture(uneven(target), before, kBlue, "an uneven scale");
    }
    GR_Batch_Flush();
    ASSERT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
    GR_Texture_Free(surface);
    GR_Texture_Free(larger);
    GR_Texture_Free(texels);

    // The swap chain's: its clear waits for the first tested draw too.
    static const GRHandle kNone[4] = {};
    GR_Device->SetRenderTargets(kNone, 0);
    const uint64_t made = GR_Device->DepthBuffersMade();
    GR_Device->ClearColour(std::array<float, 4>{0, 0, 1, 1}.data());
    GR_Device->ClearDepthStencil(1.0f, 0);
    QuadColour(0, 0, 8, 8, kRed, -100); // untested
    GR_Batch_Flush();
    EXPECT_EQ(GR_Device->DepthBuffersMade(), made);
    testedDraws();
    EXPECT_EQ(GR_Device->DepthBuffersMade(), made + 1);
    uint32_t swap[2] = {};
    ASSERT_GE(GR_Device->ReadPixels(0, 6, 6, 1, 1, &swap[0], 4), 0);
    ASSERT_GE(GR_Device->ReadPixels(0, 2, 2, 1, 1, &swap[1], 4), 0);
    EXPECT_EQ(swap[0], kGreen);
    EXPECT_EQ(swap[1], kGreen);
}

// A copy by the textured shader, white or tinted with one colour a
// rectangle (point sampling, no depth or stencil test, blended or not),
// that the batch finds to be rectangles of whole texels on whole pixels is
// drawn without the target's depth buffer,
// which puts the software driver on its linear rasteriser. Each case draws
// its quads twice: as they are, and with a depth test that always passes,
// which keeps the depth buffer and the general path. The two pictures are
// the same, pixel for pixel, for the copies that take the fast path (every
// blend factor as source and as destination among them) and for the
// neighbouring states and placements that must not; the batch's count says
// which placements it judged aligned.
TEST_F(GLPixelTest, PlainCopiesDrawWhatTheDepthTestedPathDraws)
{
    // A surface of opaque and translucent texels, and the same texels in a
    // sprite's texture.
    const std::vector<uint32_t> texels = MixedTexels();
    std::vector<uint32_t> solidTexels(texels);
    for (uint32_t& t : solidTexels) t |= 0xFF000000u;
    GRTexture* solid = SurfaceOf(solidTexels);
    GRTexture* translucent = SurfaceOf(texels);
    GRTexture* sprite = GR_Texture_CreateFromPixels(solidTexels.data(), 16, 12);
    struct Case {
        std::string what;
        GRTexture* texture = nullptr;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0, angle = 0;
        uint32_t colour = kWhite;
        int src = 0, dst = 0; // blend factors; 0: blend off
        bool filtered = false;
        bool aligned = false; // as the batch should judge the placement
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        float scale = 1; // of the world matrix, the corners given before it
        int quads = 1;   // in one batch, each 16 pixels right of the last
        int split = 0; // 1: along the other diagonal; 2: two triangles sharing an edge of the rectangle
        uint32_t lastColour = 0; // of each rectangle's last vertex; 0: the colour
        bool copied = false;     // drawn as a copy of its texels (see IGRDevice::SetCopyPlacement)
        int scissor[4] = {0, 0, 64, 48};
    };
    std::vector<Case> cases = {
        // (The back buffer, just cleared, takes these into its picture four
        // times smaller: one texel to a pixel there, so copied.)
        {"opaque, four times over the whole target", solid, 0, 0, 64, 48, 0, kWhite, 0, 0, false, true, 0, 0, 1, 1, 1,
         1, 0, 0, true},
        {"opaque, three times at an offset", solid, 5, 3, 53, 39, 0, kWhite, 0, 0, false, true},
        {"translucent texels", translucent, 0, 0, 64, 48, 0, kWhite, 0, 0, false, true, 0, 0, 1, 1, 1, 1, 0, 0, true},
        {"past the target's edges", translucent, -10, -6, 70, 54, 0, kWhite, 0, 0, false, true},
        {"a sprite's texture", sprite, 5, 3, 53, 39, 0, kWhite, 0, 0, false, true},
        {"normal blend", translucent, 0, 0, 64, 48, 0, kWhite, 5, 6, false, true},
        {"normal blend, past the edges", translucent, -10, -6, 70, 54, 0, kWhite, 5, 6, false, true},
        {"additive blend", translucent, 5, 3, 53, 39, 0, kWhite, 5, 2, false, true},
        {"multiply", solid, 0, 0, 64, 48, 0, kWhite, 9, 1, false, true},
        {"part of the texture, blended", translucent, 6, 2, 38, 26, 0, kWhite, 5, 6, false, true, 0.25f, 0.25f,
         0.75f, 0.75f},
        {"mirrored, blended", translucent, 4, 4, 36, 28, 0, kWhite, 5, 6, false, true, 1, 0, 0, 1},
        {"three quads in one batch, blended", translucent, 1, 2, 17, 14, 0, kWhite, 5, 6, false, true, 0, 0, 1, 1,
         1, 3},
        {"placed by the world matrix, blended", translucent, 1, 1, 17, 13, 0, kWhite, 5, 6, false, true, 0, 0, 1, 1,
         3},
        {"alpha below 1", translucent, 0, 0, 64, 48, 0, 0x80FFFFFF, 0, 0, false, true},
        {"alpha below 1, normal blend", translucent, 5, 3, 53, 39, 0, 0x80FFFFFF, 5, 6, false, true},
        {"tinted, normal blend", solid, 0, 0, 64, 48, 0, 0xFF80C0FF, 5, 6, false, true},
        {"a sprite's texture tinted, normal blend", sprite, 5, 3, 53, 39, 0, 0xFF80C0FF, 5, 6, false, true},
        {"a sprite's texture at half alpha, additive", sprite, 5, 3, 53, 39, 0, 0x80FFFFFF, 5, 2, false, true},
        {"tinted, three quads in one batch, blended", translucent, 1, 2, 17, 14, 0, 0xC060A0FF, 5, 6, false, true, 0,
         0, 1, 1, 1, 3},
        {"a tint that differs at one corner, blended", translucent, 5, 3, 53, 39, 0, 0xFF80C0FF, 5, 6, false, false,
         0, 0, 1, 1, 1, 1, 0, 0xFF80C0FE},
        {"filtered, normal blend", solid, 5, 3, 53, 39, 0, kWhite, 5, 6, true, true},
        {"an uneven scale and place", translucent, 3.25f, 5.5f, 43.75f, 35.5f, 0, kWhite, 0, 0, false, false},
        {"an uneven scale, blended", translucent, 2, 2, 58, 44, 0, kWhite, 5, 6, false, false},
        {"a sprite's texture at an uneven scale", sprite, 2, 2, 58, 44, 0, kWhite, 0, 0, false, false},
        {"half texels, blended", translucent, 0, 0, 64, 48, 0, kWhite, 5, 6, false, false, 0.5f / 16, 0, 1, 1},
        {"shrunk, blended", translucent, 4, 4, 12, 10, 0, kWhite, 5, 6, false, false},
        {"turned", solid, 8, 6, 56, 42, 0.3f, kWhite, 0, 0, false, false},
        {"turned, blended", solid, 8, 6, 56, 42, 0.3f, kWhite, 5, 6, false, false},
        {"split along the other diagonal, blended", translucent, 5, 3, 53, 39, 0, kWhite, 5, 6, false, true, 0, 0, 1,
         1, 1, 1, 1},
        {"two triangles overlapping, blended", translucent, 5, 3, 53, 39, 0, kWhite, 5, 6, false, false, 0, 0, 1, 1,
         1, 1, 2},
        // Unblended and untinted, one texel to a pixel, between surfaces:
        // copied, and only so.
        {.what = "opaque, at its size, copied", .texture = solid, .x0 = 7, .y0 = 9, .x1 = 23, .y1 = 21,
         .colour = kWhite, .aligned = true, .copied = true},
        {.what = "translucent texels at their size", .texture = translucent, .x0 = 20, .y0 = 7, .x1 = 36, .y1 = 19,
         .colour = kWhite, .aligned = true, .copied = true},
        {.what = "part of the texture at its size", .texture = translucent, .x0 = 6, .y0 = 2, .x1 = 14, .y1 = 8,
         .colour = kWhite, .aligned = true, .u0 = 0.25f, .v0 = 0.25f, .u1 = 0.75f, .v1 = 0.75f, .copied = true},
        {.what = "at its size past the target's corner", .texture = translucent, .x0 = -5, .y0 = -4, .x1 = 11,
         .y1 = 8, .colour = kWhite, .aligned = true, .copied = true},
        {.what = "at its size past the far corner", .texture = translucent, .x0 = 56, .y0 = 42, .x1 = 72, .y1 = 54,
         .colour = kWhite, .aligned = true, .copied = true},
        {.what = "at its size under a scissor", .texture = translucent, .x0 = 5, .y0 = 3, .x1 = 21, .y1 = 15,
         .colour = kWhite, .aligned = true, .copied = true, .scissor = {8, 5, 20, 9}},
        {.what = "at its size, placed by the world matrix", .texture = translucent, .x0 = 2, .y0 = 3, .x1 = 10,
         .y1 = 9, .colour = kWhite, .aligned = true, .scale = 2, .copied = true},
        {.what = "at its size, mirrored", .texture = translucent, .x0 = 4, .y0 = 4, .x1 = 20, .y1 = 16,
         .colour = kWhite, .aligned = true, .u0 = 1, .u1 = 0},
        {.what = "a sprite's texture at its size", .texture = sprite, .x0 = 5, .y0 = 3, .x1 = 21, .y1 = 15,
         .colour = kWhite, .aligned = true},
        {.what = "at its size, tinted", .texture = solid, .x0 = 5, .y0 = 3, .x1 = 21, .y1 = 15, .colour = 0xFF80C0FF,
         .aligned = true},
        {.what = "at its size, alpha below 1", .texture = translucent, .x0 = 5, .y0 = 3, .x1 = 21, .y1 = 15,
         .colour = 0x80FFFFFF, .aligned = true},
        {.what = "at its size, normal blend", .texture = translucent, .x0 = 5, .y0 = 3, .x1 = 21, .y1 = 15,
         .colour = kWhite, .src = 5, .dst = 6, .aligned = true},
        {.what = "at its size, filtered", .texture = translucent, .x0 = 5, .y0 = 3, .x1 = 21, .y1 = 15,
         .colour = kWhite, .filtered = true, .aligned = true},
        {.what = "at its size, two in one batch", .texture = translucent, .x0 = 5, .y0 = 3, .x1 = 21, .y1 = 15,
         .colour = kWhite, .aligned = true, .quads = 2},
    };
    AddEveryBlendFactor(&cases, Case{"", translucent, 5, 3, 53, 39, 0, kWhite, 5, 6, false, true});
    auto frame = [&](const Case& c, bool depthTested, uint64_t* aligned, uint64_t* copied) {
        ClearForTheTwoPaths(depthTested, c.src, c.dst);
        Graphics_SetTextureFilterAll(c.filtered);
        // (The runner's scissor follows its viewport; the device's alone here.)
        GR_Device->SetScissor(c.scissor[0], c.scissor[1], c.scissor[0] + c.scissor[2], c.scissor[1] + c.scissor[3]);
        const uint64_t copiedBefore = GR_Device->CopiedDraws();
        Matrix4 world = Matrix_Identity();
        world.at(0, 0) = world.at(1, 1) = c.scale;
        GR_SetMatrix(MATRIX_WORLD, world);
        const uint64_t before = GR_Batch_GetStats().alignedDraws;
        const float cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2, rx = (c.x1 - c.x0) / 2, ry = (c.y1 - c.y0) / 2;
        const float cs = std::cos(c.angle), sn = std::sin(c.angle);
        const float ox[4] = {-rx, rx, rx, -rx}, oy[4] = {-ry, -ry, ry, ry};
        const float u[4] = {c.u0, c.u1, c.u1, c.u0}, v[4] = {c.v0, c.v0, c.v1, c.v1};
        const int order[3][6] = {{0, 1, 2, 2, 3, 0}, {0, 1, 3, 1, 2, 3}, {0, 1, 2, 0, 1, 3}};
        auto* out = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, c.texture, 24, 6 * c.quads));
        for (int q = 0; q < c.quads; ++q)
            for (int k = 0; k < 6; ++k) {
                const int i = order[c.split][k];
                out[q * 6 + k] = {u[i], v[i], k == 5 && c.lastColour ? c.lastColour : c.colour,
                                  cx + cs * ox[i] + sn * oy[i] + float(16 * q),
                                  cy - sn * ox[i] + cs * oy[i], 0};
            }
        GR_Batch_Flush();
        *aligned = GR_Batch_GetStats().alignedDraws - before;
        *copied = GR_Device->CopiedDraws() - copiedBefore;
        GR_SetMatrix(MATRIX_WORLD, Matrix_Identity());
        GR_Device->SetScissor(0, 0, 64, 48);
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        uint64_t alignedFast = 0, alignedPlain = 0, copiedFast = 0, copiedPlain = 0;
        const std::vector<uint32_t> fast = frame(c, false, &alignedFast, &copiedFast),
                                    plain = frame(c, true, &alignedPlain, &copiedPlain);
        ExpectSamePicture(fast, plain, 0xC0408060u, c.what.c_str());
        EXPECT_EQ(alignedFast, c.aligned ? 1u : 0u) << c.what;
        EXPECT_EQ(copiedFast, c.copied ? 1u : 0u) << c.what;
        EXPECT_EQ(copiedPlain, 0u) << c.what;
    }
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    Graphics_SetBlendMode(0);
    Graphics_SetTextureFilterAll(false);
    for (GRTexture* t : {solid, translucent, sprite}) GR_Texture_Free(t);
}

// A short batch that is not aligned copies as a whole (a HUD's bar
// stretched by a fraction beside bars and icons on whole pixels) is drawn
// as runs of its rectangles in their order: the runs of aligned copies,
// white or tinted, the fast way, the others as before. Each case draws its
// batch so, and again whole with an always-passing depth test (the
// general path, one draw), and the pictures are the same to the bit,
// rectangles drawn over earlier ones among them; the batch's count says how many runs
// went the fast way. An aligned run on a grid coarser than single pixels
// ends before a rectangle off it, so that it may go at a smaller size. A
// batch longer than those looked at rectangle by rectangle is drawn whole.
TEST_F(GLPixelTest, ShortBatchesDrawTheirAlignedRunsTheFastWay)
{
    const std::vector<uint32_t> texels = MixedTexels();
    GRTexture* sprite = GR_Texture_CreateFromPixels(texels.data(), 16, 12);
    GRTexture* surface = SurfaceOf(texels);
    struct Rect {
        float x0, y0, x1, y1;
        uint32_t colour;
    };
    struct Case {
        std::string what;
        GRTexture* texture;
        std::vector<Rect> rects;
        uint64_t fastRuns;
    };
    // Twice the texels' size, a fraction wider, at their size over the
    // first, the same at half alpha, shrunk.
    const Rect bar{4, 4, 36, 28, 0xFF250505}, stretched{4, 14, 36.97f, 26, kWhite}, icon{24, 8, 40, 20, kWhite},
        faint{28, 16, 44, 28, 0x80FFFFFF}, shrunk{2, 2, 10, 8, kWhite};
    std::vector<Rect> long_(17, bar);
    long_.back() = stretched;
    const std::vector<Case> cases = {
        {"a bar on the grid, one stretched by a fraction, two icons over the first", sprite,
         {bar, stretched, icon, faint}, 2},
        {"off the grid first and last", surface, {stretched, bar, icon, faint, stretched}, 2},
        {"runs of one rectangle each", surface, {bar, stretched, icon, shrunk, faint}, 3},
        {"every rectangle off the grid", sprite, {stretched, shrunk}, 0},
        // (The bar lies on a grid of two pixels, the icons on single pixels:
        // the bar's run ends before them, so it may be drawn at half size.)
        {"every rectangle on whole pixels, the first on a coarser grid", surface, {bar, icon, faint}, 2},
        {"every rectangle on whole pixels, the coarser grid last", surface, {icon, faint, bar}, 1},
        {"longer than the batch looks at one by one", sprite, long_, 0},
    };
    auto frame = [&](const Case& c, bool plain, uint64_t* fastRuns) {
        ClearForTheTwoPaths(plain, 5, 6);
        g_BatchAlignedCopies = !plain; // plain: the batch drawn whole, as it came
        const uint64_t before = GR_Batch_GetStats().alignedDraws;
        auto* out = static_cast<PixelVertex*>(
            GR_Batch_AllocVerts(PR_TRIANGLELIST, c.texture, 24, int(6 * c.rects.size())));
        for (const Rect& r : c.rects) {
            const PixelVertex corner[4] = {{0, 0, r.colour, r.x0, r.y0, 0}, {1, 0, r.colour, r.x1, r.y0, 0},
                                           {1, 1, r.colour, r.x1, r.y1, 0}, {0, 1, r.colour, r.x0, r.y1, 0}};
            for (int k : {0, 1, 2, 2, 3, 0}) *out++ = corner[k];
        }
        GR_Batch_Flush();
        *fastRuns = GR_Batch_GetStats().alignedDraws - before;
        g_BatchAlignedCopies = true;
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        uint64_t fastRuns = 0, plainRuns = 0;
        const std::vector<uint32_t> fast = frame(c, false, &fastRuns), plain = frame(c, true, &plainRuns);
        ExpectSamePicture(fast, plain, 0xC0408060u, c.what.c_str());
        EXPECT_EQ(fastRuns, c.fastRuns) << c.what;
    }
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    Graphics_SetBlendMode(0);
    for (GRTexture* t : {sprite, surface}) GR_Texture_Free(t);
}

// A short batch's point-sampled copies stretched by a fraction or placed
// off whole pixels (a HUD's frame stretched to a length, its bars, an icon
// at a place that moves) are cut into pieces of whole texels on whole
// pixels that sample, at every pixel, the texel the whole copy samples
// there or one alike (a column or row of texels equal to it), so they take
// the aligned copies' way. Each case draws its batch on a 128 x 96 back
// buffer with the cutting on and off (the whole copy on the general path),
// and the pictures are the same to the bit, from a surface and from a
// texture in memory; the batch's count says whether it was cut. Copies
// where a texel's edge between unlike texels lies on a pixel's centre,
// that would take too many pieces, that are turned, filtered or magnified
// less than twice are drawn whole.
TEST_F(GLPixelTest, CopiesStretchedByAFractionDrawInAlignedPiecesWhatTheWholeCopyDraws)
{
    Graphics_Shutdown();
    ASSERT_TRUE(Start(GRDriver_Headless, 128, 96));
    ASSERT_TRUE(Start_Frame());
    // An outlined box with a mark, as the game's placeholders are: columns
    // 5..14 alike, rows 6..10 alike.
    std::vector<uint32_t> box(16 * 12, 0x403060C0u);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            if (x == 0 || x == 15 || y == 0 || y == 11) box[size_t(y) * 16 + size_t(x)] = 0xFF3060C0u;
    for (const auto& [x, y] : {std::pair{2, 2}, {3, 2}, {4, 3}, {3, 4}, {2, 5}, {3, 5}, {4, 5}})
        box[size_t(y) * 16 + size_t(x)] = kWhite;
    const std::vector<uint32_t> mixed = MixedTexels(), white(16 * 12, kWhite);
    GRTexture* boxSurface = SurfaceOf(box);
    GRTexture* boxInMemory = GR_Texture_CreateFromPixels(box.data(), 16, 12);
    GRTexture* mixedSurface = SurfaceOf(mixed);
    GRTexture* bar = GR_Texture_CreateFromPixels(white.data(), 16, 12);
    struct Rect {
        GRTexture* texture;
        float x0, y0, x1, y1;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        uint32_t colour = kWhite;
        float angle = 0;
    };
    enum Blend { Normal, Added, Off, Filtered };
    struct Case {
        const char* what;
        std::vector<Rect> rects; // one batch, one texture
        uint64_t cut;            // batches cut into pieces
        Blend blend = Normal;
    };
    const Rect frame{boxSurface, 5.1f, 10, 5.1f + 16 * 7.3f, 82};
    const Rect frameInMemory{boxInMemory, 5.1f, 10, 5.1f + 16 * 7.3f, 82};
    const Rect icon{mixedSurface, 3.3f, 5.7f, 3.3f + 64, 5.7f + 48};
    const Case cases[] = {
        {"an outlined box stretched by a fraction one way", {frame}, 1},
        {"the same from a texture in memory", {frameInMemory}, 1},
        {"bars of like texels stretched by fractions, their ends off the pixels",
         {{bar, 10, 20, 10 + 8 * 12.37f, 32, 0, 0, 0.5f, 0.5f}, {bar, 10.6f, 40.2f, 118.9f, 70.6f}}, 1},
        {"unlike texels at a whole scale, placed off the pixels", {icon}, 1},
        {"mirrored both ways, tinted, added", {{boxSurface, 5.1f, 10, 5.1f + 16 * 7.3f, 82, 1, 1, 0, 0, 0xC080FFFF}}, 1,
         Added},
        {"unblended", {frame}, 1, Off},
        {"from half a texel in", {{mixedSurface, 2.6f, 3.4f, 2.6f + 62, 3.4f + 44, 0.5f / 16, 0.5f / 12, 1, 1}}, 1},
        {"beside a copy on whole pixels, in one batch",
         {{boxInMemory, 4, 4, 68, 52}, frameInMemory, {boxInMemory, 70, 50, 86, 62}}, 1},
        {"unlike texels stretched by a fraction: too many pieces", {{mixedSurface, 5.1f, 10, 5.1f + 16 * 7.3f, 82}}, 0},
        {"a texel edge between unlike texels on a pixel's centre",
         {{mixedSurface, 0, 8, 5, 12, 0, 0, 2.0f / 16, 1.0f / 12}}, 0},
        {"unlike lines stretched by fractions both ways: too many pieces",
         {{boxSurface, 6, 4.2f, 6 + 16 * 6.6f, 4.2f + 12 * 7.15f}}, 0},
        {"magnified less than twice", {{boxSurface, 3.3f, 5.7f, 3.3f + 28, 5.7f + 21}}, 0},
        {"filtered", {frame}, 0, Filtered},
        {"turned", {{boxSurface, 20, 20, 100, 80, 0, 0, 1, 1, kWhite, 0.2f}}, 0},
    };
    auto picture = [&](const Case& c, bool cut, uint64_t* batches) {
        g_BatchEvenStretches = cut;
        GR_Clear(0xC0408060, 1.0f, 3);
        SetBlendAndFilter(c.blend != Off, c.blend == Added, c.blend == Filtered);
        const uint64_t before = GR_Batch_GetStats().evenedCopies;
        auto* out = static_cast<PixelVertex*>(
            GR_Batch_AllocVerts(PR_TRIANGLELIST, c.rects[0].texture, 24, int(6 * c.rects.size())));
        for (const Rect& r : c.rects) {
            const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2, rx = (r.x1 - r.x0) / 2, ry = (r.y1 - r.y0) / 2;
            const float cs = std::cos(r.angle), sn = std::sin(r.angle);
            const float ox[4] = {-rx, rx, rx, -rx}, oy[4] = {-ry, -ry, ry, ry};
            const float u[4] = {r.u0, r.u1, r.u1, r.u0}, v[4] = {r.v0, r.v0, r.v1, r.v1};
            for (int k : {0, 1, 2, 2, 3, 0})
                *out++ = {u[k], v[k], r.colour, r.angle == 0 ? (k == 0 || k == 3 ? r.x0 : r.x1) : cx + cs * ox[k] + sn * oy[k],
                          r.angle == 0 ? (k < 2 ? r.y0 : r.y1) : cy - sn * ox[k] + cs * oy[k], 0};
        }
        GR_Batch_Flush();
        *batches = GR_Batch_GetStats().evenedCopies - before;
        g_BatchEvenStretches = true;
        Graphics_SetTextureFilterAll(false);
        g_RenderStateManager.SetState(RS_BlendEnable, 1);
        Graphics_SetBlendMode(0);
        return BackBufferPixels(128, 96);
    };
    for (const Case& c : cases) {
        uint64_t cut = 0, cutPlain = 0;
        const std::vector<uint32_t> pieces = picture(c, true, &cut), whole = picture(c, false, &cutPlain);
        ExpectSamePicture(pieces, whole, 0xC0408060u, c.what);
        EXPECT_EQ(cut, c.cut) << c.what;
        EXPECT_EQ(cutPlain, 0u) << c.what;
    }
    // The lines of the box found alike are kept until the box is drawn
    // into: with the mixed texels copied over it, its stretch takes too
    // many pieces and is drawn whole.
    GR_PushTargetStack();
    GR_SetRenderTarget(0, boxSurface);
    Draw_SetViewArea(0, 0, 16, 12, 0);
    SetBlendAndFilter(false, false, false);
    QuadTextured(mixedSurface, 0, 0, 16, 12);
    GR_Batch_Flush();
    GR_PopTargetStack();
    GR_ApplyRenderTargets();
    Draw_SetViewArea(0, 0, 128, 96, 0);
    uint64_t cut = 0, cutPlain = 0;
    const std::vector<uint32_t> pieces = picture(cases[0], true, &cut), whole = picture(cases[0], false, &cutPlain);
    ExpectSamePicture(pieces, whole, 0xC0408060u, "the box drawn over");
    EXPECT_EQ(cut, 0u);
    for (GRTexture* t : {boxSurface, boxInMemory, mixedSurface, bar}) GR_Texture_Free(t);
}

// Rectangles of one colour on whole pixels (the built-in colour format) go
// the same way as the aligned copies: each case fills its rectangles with
// and without an always-passing depth test, and the pictures are the same
// to the bit, opaque and translucent, partly covering the target or past
// its edges, for every blend factor as source and as destination; uneven
// corners and corners of other colours are not judged aligned.
TEST_F(GLPixelTest, FlatFillsDrawWhatTheDepthTestedPathDraws)
{
    struct Case {
        std::string what;
        float x0, y0, x1, y1;
        uint32_t colour, lastColour; // lastColour: of the last vertex
        int src, dst;                // blend factors; 0: blend off
        bool aligned;
    };
    std::vector<Case> cases = {
        {"opaque over the whole target", 0, 0, 64, 48, kRed, kRed, 0, 0, true},
        {"translucent, at an offset", 5, 3, 53, 39, 0x80204080, 0x80204080, 0, 0, true},
        {"translucent, normal blend", 5, 3, 53, 39, 0x80204080, 0x80204080, 5, 6, true},
        {"faint, normal blend, past the edges", -7, -5, 70, 53, 0x10F0E0D0, 0x10F0E0D0, 5, 6, true},
        {"a pixel wide, additive", 9, 2, 10, 40, 0xC0FF8000, 0xC0FF8000, 5, 2, true},
        {"an uneven place, blended", 3.5f, 2.25f, 40.5f, 30, 0x80204080, 0x80204080, 5, 6, false},
        {"one corner of another colour, blended", 5, 3, 53, 39, 0x80204080, 0xFF00FF00, 5, 6, false},
    };
    AddEveryBlendFactor(&cases, Case{"", 5, 3, 53, 39, 0x90A06030, 0x90A06030, 5, 6, true});
    auto frame = [&](const Case& c, bool depthTested, uint64_t* aligned) {
        ClearForTheTwoPaths(depthTested, c.src, c.dst);
        const uint64_t before = GR_Batch_GetStats().alignedDraws;
        auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
        v[0] = {c.x0, c.y0, 0, c.colour};
        v[1] = {c.x1, c.y0, 0, c.colour};
        v[2] = v[3] = {c.x1, c.y1, 0, c.colour};
        v[4] = {c.x0, c.y1, 0, c.colour};
        v[5] = {c.x0, c.y0, 0, c.lastColour};
        GR_Batch_Flush();
        *aligned = GR_Batch_GetStats().alignedDraws - before;
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        uint64_t alignedFast = 0, alignedPlain = 0;
        const std::vector<uint32_t> fast = frame(c, false, &alignedFast), plain = frame(c, true, &alignedPlain);
        ExpectSamePicture(fast, plain, 0xC0408060u, c.what.c_str());
        EXPECT_EQ(alignedFast, c.aligned ? 1u : 0u) << c.what;
    }
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    Graphics_SetBlendMode(0);
}

// Shapes whose vertices are all at full alpha, through the plain colour
// program, draw with the blend off where the blend writes such a source as
// it stands: each case draws turned triangles of a colour a corner (each
// pixel its own blend of them) over a translucent target with the batch
// saying so and without, and the pictures are the same to the bit, for
// every blend factor as source and as destination. A vertex below full
// alpha, the material's fog or a blend that reads the target keeps the
// blend.
TEST_F(GLPixelTest, OpaqueShapesDrawWhatTheBlendedPathDraws)
{
    struct Case {
        std::string what;
        uint32_t lastColour; // of the last vertex (the others opaque)
        int src, dst;        // blend factors
        bool fog, unblended;
    };
    std::vector<Case> cases = {
        {"normal blend", 0xFF30C050, 5, 6, false, true},
        {"the source by one", 0xFF30C050, 2, 6, false, true},
        {"the target by nothing", 0xFF30C050, 5, 1, false, true},
        {"one vertex just below full alpha", 0xFE30C050, 5, 6, false, false},
        {"the material's fog", 0xFF30C050, 5, 6, true, false},
        {"additive", 0xFF30C050, 5, 2, false, false},
    };
    AddEveryBlendFactor(&cases, Case{"", 0xFF30C050, 5, 6, false, false});
    auto frame = [&](const Case& c, bool opaquePath, uint64_t* unblended) {
        g_BatchOpaqueVertices = opaquePath;
        ClearForTheTwoPaths(false, c.src, c.dst);
        g_RenderStateManager.SetState(RS_FogEnable, c.fog ? 1 : 0);
        g_RenderStateManager.SetState(RS_FogColour, 0xFF00FF00);
        g_RenderStateManager.SetState(RS_FogStart, RenderState_FloatBits(1e6f));
        g_RenderStateManager.SetState(RS_FogEnd, RenderState_FloatBits(1e6f + 1));
        const uint64_t before = GR_Device->UnblendedDraws();
        const uint32_t corners[3] = {0xFF2040F0, 0xFFE0A010, 0xFF0B7FD3};
        auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 9));
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 3; ++k) {
                const float a = 0.7f * float(t) + 2.1f * float(k);
                v[3 * t + k] = {32 + 29 * std::cos(a), 24 + 23 * std::sin(a), 0, corners[(t + k) % 3]};
            }
        v[8].colour = c.lastColour;
        GR_Batch_Flush();
        // A rectangle on whole pixels, a colour a corner (the driver may take
        // its rectangle's way there).
        auto* r = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
        r[0] = {4, 30, 0, 0xFF10E0F0}, r[1] = {60, 30, 0, 0xFFF02010}, r[2] = {4, 46, 0, 0xFF3070A0};
        r[3] = {60, 46, 0, c.lastColour};
        GR_Batch_Flush();
        *unblended = GR_Device->UnblendedDraws() - before;
        g_BatchOpaqueVertices = true;
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        uint64_t unblendedFast = 0, unblendedPlain = 0;
        const std::vector<uint32_t> fast = frame(c, true, &unblendedFast), plain = frame(c, false, &unblendedPlain);
        ExpectSamePicture(fast, plain, 0xC0408060u, c.what.c_str());
        EXPECT_EQ(unblendedPlain, 0u) << c.what;
        if (c.unblended) EXPECT_EQ(unblendedFast, 2u) << c.what;
        if (c.lastColour != 0xFF30C050 || c.fog || (c.src == 5 && c.dst == 2)) EXPECT_EQ(unblendedFast, 0u) << c.what;
    }
    g_RenderStateManager.SetState(RS_FogEnable, 0);
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    Graphics_SetBlendMode(0);
}

// A rectangle of one colour on whole pixels that its draw writes as it
// stands is cleared there instead (the device's clear under a scissor, or
// its waiting clear where it covers the target): each case draws one over a
// translucent target, then a shape of a colour a corner over it, with the
// batch saying where the rectangle lies and without (g_BatchFills), and the
// pictures are the same to the bit. A vertex below full alpha, a blend that
// reads the target, corners of two colours, a rectangle off whole pixels,
// the material's fog, a colour mask, lines, culling, the depth test and
// depth past the far plane keep the draw.
TEST_F(GLPixelTest, OneColourFillsClearWhatTheirDrawPuts)
{
    struct Case {
        std::string what;
        float x0, y0, x1, y1;
        uint32_t colour = 0xFF30C050;
        int src = 5, dst = 6; // blend factors; 0: the blend off
        bool strip = false;   // the four corners as a strip, else a list
        bool cleared = true;  // made as a clear
        // What else the case sets: the clip-space corners at this depth
        // (identity matrices; NaN: the view's), a scissor, a surface drawn
        // into and then over the back buffer, and the states that keep the draw.
        float clipDepth = std::nanf("");
        bool scissor = false, surface = false, fog = false, masked = false, wire = false, culled = false,
             depthTested = false;
        uint32_t lastColour = 0; // of the last vertex, where not the colour
        float shift = 0;
    };
    const std::vector<Case> cases = {
        {"the whole target, normal blend", 0, 0, 64, 48},
        {"the whole target as a strip", -8, -8, 72, 56, 0xFF10E0F0, 5, 6, true},
        {"the port's corners in clip space at the far plane", -1, -1, 1, 1, 0xFF2040F0, 5, 6, true, true, 1.0f},
        {"past the far plane", -1, -1, 1, 1, 0xFF2040F0, 5, 6, true, false, 1.5f},
        {"a part, normal blend", 4, 6, 40, 30},
        {"a part as a strip", 10, 2, 63, 47, 0xFF0B7FD3, 5, 6, true},
        {"a part, the source by one", 4, 6, 40, 30, 0xFF30C050, 2, 6},
        {"a part, the target by nothing", 4, 6, 40, 30, 0xFF30C050, 5, 1},
        {"a part, unblended and translucent", 4, 6, 40, 30, 0x7030C050, 0, 0},
        {"a part reaching past the target", -20, 20, 100, 70},
        {"a part under a scissor", 4, 6, 60, 40, 0xFF30C050, 5, 6, false, true, std::nanf(""), true},
        {"into a surface", 0, 0, 64, 48, 0xFF30C050, 5, 6, false, true, std::nanf(""), false, true},
        {"a part of a surface", 8, 8, 24, 40, 0xFF30C050, 5, 6, false, true, std::nanf(""), false, true},
        {"just below full alpha", 4, 6, 40, 30, 0xFE30C050, 5, 6, false, false},
        {"additive", 4, 6, 40, 30, 0xFF30C050, 5, 2, false, false},
        {"a corner of another colour", 4, 6, 40, 30, 0xFF30C050, 5, 6, true, false, std::nanf(""), false, false, false,
         false, false, false, false, 0xFF30C051},
        {"off whole pixels", 4, 6, 40, 30, 0xFF30C050, 5, 6, false, false, std::nanf(""), false, false, false, false,
         false, false, false, 0, 0.25f},
        {"the material's fog", 4, 6, 40, 30, 0xFF30C050, 5, 6, false, false, std::nanf(""), false, false, true},
        {"a colour mask", 4, 6, 40, 30, 0xFF30C050, 5, 6, false, false, std::nanf(""), false, false, false, true},
        {"lines", 4, 6, 40, 30, 0xFF30C050, 5, 6, false, false, std::nanf(""), false, false, false, false, true},
        {"culled", 4, 6, 40, 30, 0xFF30C050, 5, 6, false, false, std::nanf(""), false, false, false, false, false,
         true},
        {"depth tested", 4, 6, 40, 30, 0xFF30C050, 5, 6, false, false, std::nanf(""), false, false, false, false,
         false, false, true},
    };
    GRTexture* surface = GR_Texture_Create(64, 48, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    ASSERT_NE(surface, nullptr);
    auto frame = [&](const Case& c, bool told, uint64_t* clears) {
        g_BatchFills = told;
        ClearForTheTwoPaths(c.depthTested, c.src, c.dst);
        if (c.surface) {
            GR_Batch_Flush();
            EXPECT_TRUE(GR_SetRenderTarget(0, surface));
            GR_Clear(0x60A03010, 1.0f, 1);
        }
        // (The fog is whole, the rectangle's faces the culled ones.)
        g_RenderStateManager.SetState(RS_FogEnable, c.fog ? 1 : 0);
        g_RenderStateManager.SetState(RS_FogColour, 0xFF00FF00);
        g_RenderStateManager.SetState(RS_FogStart, RenderState_FloatBits(-2));
        g_RenderStateManager.SetState(RS_FogEnd, RenderState_FloatBits(-1));
        g_RenderStateManager.SetState(RS_ColourWriteEnable, c.masked ? 0x7 : 0xF);
        g_RenderStateManager.SetState(RS_FillMode, c.wire ? 2 : 3);
        g_RenderStateManager.SetState(RS_CullMode, c.culled ? 1 : 0);
        if (c.scissor) {
            GR_Batch_Flush();
            GR_Device->SetScissor(10, 12, 40, 32); // inside the port
        }
        const Matrix4 saved[3] = {GR_Matrix(MATRIX_WORLD), GR_Matrix(MATRIX_VIEW), GR_Matrix(MATRIX_PROJECTION)};
        const bool clipSpace = !std::isnan(c.clipDepth);
        if (clipSpace) {
            const Matrix4 identity = Matrix_Identity();
            GR_SetMatrices(&identity, &identity, &identity);
        }
        const float z = clipSpace ? c.clipDepth : 0;
        const uint64_t before = GR_Device->FilledClears();
        const float x0 = c.x0 + c.shift, y0 = c.y0 + c.shift, x1 = c.x1 + c.shift, y1 = c.y1 + c.shift;
        const uint32_t last = c.lastColour ? c.lastColour : c.colour;
        if (c.strip) {
            auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
            v[0] = {x0, y1, z, c.colour}, v[1] = {x0, y0, z, c.colour}, v[2] = {x1, y1, z, c.colour};
            v[3] = {x1, y0, z, last};
        } else {
            auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
            v[0] = {x0, y0, z, c.colour}, v[1] = {x1, y0, z, c.colour}, v[2] = {x1, y1, z, c.colour};
            v[3] = v[2], v[4] = {x0, y1, z, c.colour}, v[5] = {x0, y0, z, last};
        }
        GR_Batch_Flush();
        *clears = GR_Device->FilledClears() - before;
        if (clipSpace) GR_SetMatrices(&saved[0], &saved[1], &saved[2]);
        g_RenderStateManager.SetState(RS_FogEnable, 0);
        g_RenderStateManager.SetState(RS_ColourWriteEnable, 0xF);
        g_RenderStateManager.SetState(RS_FillMode, 3);
        g_RenderStateManager.SetState(RS_CullMode, 0);
        g_RenderStateManager.SetState(RS_ZEnable, 0);
        Graphics_SetScissor(0, 0, 64, 48);
        // A shape over it, a colour a corner: the clear is made before it.
        auto* t = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3));
        t[0] = {2, 2, 0, 0x80F02010}, t[1] = {50, 10, 0, 0xFF3070A0}, t[2] = {20, 44, 0, 0xC010E0F0};
        GR_Batch_Flush();
        if (c.surface) {
            EXPECT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
            Graphics_SetBlendMode(0);
            QuadTextured(surface, 0, 0, 64, 48);
            GR_Batch_Flush();
        }
        g_BatchFills = true;
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        uint64_t clearsFast = 0, clearsPlain = 0;
        const std::vector<uint32_t> fast = frame(c, true, &clearsFast), plain = frame(c, false, &clearsPlain);
        ExpectSamePicture(fast, plain, 0xC0408060u, c.what.c_str());
        EXPECT_EQ(clearsPlain, 0u) << c.what;
        EXPECT_EQ(clearsFast, c.cleared ? 1u : 0u) << c.what;
    }
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    Graphics_SetBlendMode(0);
    GR_Texture_Free(surface);
}

// Tinted rectangles whose texels are all opaque white, aligned on whole
// pixels, draw as their tint alone (the device leaves the texture read
// out): each case draws a texture's white corner stretched over the target
// in pieces, tinted translucent, over a translucent target with the batch
// saying so and without (g_BatchWhiteTexels), and the pictures are the
// same to the bit. A texel below full alpha or off white among them, a
// filtered copy, one off whole pixels that is not cut into pieces on them,
// an untinted copy (the white-vertex way) and one magnified less than four
// times keep the texture read. Under the normal blend, and under a scissor,
// the tint is blended over the target in memory (IGRDevice::BlendedFills);
// with the batch not saying where it lands (g_BatchFills) the driver draws it.
TEST_F(GLPixelTest, WhiteTexelsDrawWhatTheTexturedPathDraws)
{
    // 8 x 8: the top left 4 x 4 opaque white, then a texel at alpha 254, one
    // off white, the rest mixed.
    std::vector<uint32_t> texels = MixedTexels();
    texels.resize(64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels[size_t(y * 8 + x)] = kWhite;
    texels[4] = 0xFEFFFFFFu;  // (4, 0)
    texels[8 * 4] = 0xFFFFFEFFu; // (0, 4)
    GRTexture* texture = GR_Texture_CreateFromPixels(texels.data(), 8, 8);
    ASSERT_NE(texture, nullptr);
    struct Case {
        std::string what;
        float s0, t0;       // the texels [s0, s0 + 4) x [t0, t0 + 4)
        uint32_t colour;
        int src, dst;
        float shift;        // off whole pixels by this much
        bool filtered, mirrored, untextured;
        bool evened = true; // g_BatchEvenStretches
        float across = 16, down = 12; // pixels a texel
        bool inMemory = false;        // blended over the target in memory
        bool placed = true;           // g_BatchFills
        bool scissor = false;
    };
    const std::vector<Case> cases = {
        {"normal blend", 0, 0, 0x30A0C020, 5, 6, 0, false, false, true, true, 16, 12, true},
        {"normal blend, not placed", 0, 0, 0x30A0C020, 5, 6, 0, false, false, true, true, 16, 12, false, false},
        {"normal blend under a scissor", 0, 0, 0x30A0C020, 5, 6, 0, false, false, true, true, 16, 12, true, true, true},
        {"mirrored", 0, 0, 0x30A0C020, 5, 6, 0, false, true, true, true, 16, 12, true},
        {"past the target's edge", 0, 0, 0x30A0C020, 5, 6, 0, false, false, true, true, 24, 16, true},
        {"additive", 0, 0, 0x904080F0, 5, 2, 0, false, false, true},
        {"unblended, opaque tint", 0, 0, 0xFF4080F0, 0, 0, 0, false, false, true},
        {"a texel at alpha 254", 1, 0, 0x30A0C020, 5, 6, 0, false, false, false},
        {"a texel off white", 0, 1, 0x30A0C020, 5, 6, 0, false, false, false},
        {"filtered", 0, 0, 0x30A0C020, 5, 6, 0, true, false, false},
        {"off whole pixels, cut into even pieces", 0, 0, 0x30A0C020, 5, 6, 0.25f, false, false, true, true, 16, 12, true},
        {"off whole pixels, left whole", 0, 0, 0x30A0C020, 5, 6, 0.25f, false, false, false, false},
        {"untinted", 0, 0, kWhite, 5, 6, 0, false, false, false},
        {"magnified less than four times", 0, 0, 0x30A0C020, 5, 6, 0, false, false, false, true, 2, 1},
    };
    auto frame = [&](const Case& c, bool whitePath, uint64_t* untextured, uint64_t* inMemory) {
        g_BatchWhiteTexels = whitePath;
        g_BatchEvenStretches = c.evened;
        g_BatchFills = c.placed;
        ClearForTheTwoPaths(false, c.src, c.dst);
        Graphics_SetTextureFilterAll(c.filtered);
        if (c.scissor) {
            GR_Batch_Flush();
            GR_Device->SetScissor(10, 12, 40, 32);
        }
        const uint64_t before = GR_Device->UntexturedDraws(), blendedBefore = GR_Device->BlendedFills();
        // Three pieces across of whole texels, 16 x 12 pixels a texel
        // unless the case says, as a stretch cut into even pieces lies.
        const float cuts[4] = {0, 1, 2, 4}; // in texels
        for (int i = 0; i < 3; ++i) {
            const float a = c.mirrored ? 4 - cuts[i] : cuts[i], b = c.mirrored ? 4 - cuts[i + 1] : cuts[i + 1];
            QuadTextured(texture, c.across * cuts[i] + c.shift, c.shift, c.across * cuts[i + 1] + c.shift,
                         4 * c.down + c.shift, c.colour,
                         (c.s0 + a) / 8, c.t0 / 8, (c.s0 + b) / 8, (c.t0 + 4) / 8);
        }
        GR_Batch_Flush();
        *untextured = GR_Device->UntexturedDraws() - before;
        *inMemory = GR_Device->BlendedFills() - blendedBefore;
        if (c.scissor) Graphics_SetScissor(0, 0, 64, 48);
        g_BatchWhiteTexels = true;
        g_BatchEvenStretches = true;
        g_BatchFills = true;
        return BackBufferPixels();
    };
    for (const Case& c : cases) {
        uint64_t untexturedFast = 0, untexturedPlain = 0, inMemoryFast = 0, inMemoryPlain = 0;
        const std::vector<uint32_t> fast = frame(c, true, &untexturedFast, &inMemoryFast),
                                    plain = frame(c, false, &untexturedPlain, &inMemoryPlain);
        ExpectSamePicture(fast, plain, 0xC0408060u, c.what.c_str());
        EXPECT_EQ(untexturedPlain, 0u) << c.what;
        EXPECT_EQ(inMemoryPlain, 0u) << c.what;
        EXPECT_EQ(untexturedFast > 0, c.untextured) << c.what;
        EXPECT_EQ(inMemoryFast > 0, c.inMemory) << c.what;
    }
    Graphics_SetTextureFilterAll(false);
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    Graphics_SetBlendMode(0);
    GR_Texture_Free(texture);
}

// Draws that lie on a coarser grid of the target than its pixels (a
// base-size picture stretched a whole number of times over the window,
// layers blended over it at the same scale) are drawn into a picture that
// many times smaller, made the target's own when something needs it: a
// read, the present, drawing from it, a draw off the grid. A draw off the
// grid whose pixels the batch knows (sprites and fills under the built-in
// shaders) makes only the parts it touches the target's own, and later
// draws on the grid go on at the smaller size, made again over those parts.
// Each case draws its steps after a clear with the aligned copies told to
// the device and without (the full-size path), and the pictures, read back
// from the target and from the swap chain after the present, are the same
// to the bit; the device's counts say how many draws went the smaller way
// and how many into parts. Layers copied over it by the normal blend or
// the multiply (a light map), a texel to a pixel of the smaller picture,
// are blended on its pixels in memory (IGRDevice::BlendedCopies), which
// the present, the parts made the target's own and a draw from the target
// read there, and which are written back before the driver next draws into
// the smaller picture.
TEST_F(GLPixelTest, DrawsOnACoarserGridDrawWhatTheFullSizeDraws)
{
    const std::vector<uint32_t> texels = MixedTexels();
    std::vector<uint32_t> light(texels.size()); // opaque
    for (size_t i = 0; i < light.size(); ++i) light[i] = 0xFF000000u | (uint32_t(i) * 2654435761u >> 8);
    // A layer of other colours, a third of it opaque, the rest translucent.
    std::vector<uint32_t> over(texels.size());
    for (size_t i = 0; i < over.size(); ++i)
        over[i] = (uint32_t(i + 7) * 40503u & 0x00FFFFFFu) | (i % 3 == 1 ? 0xFF000000u : uint32_t(i * 37 % 255) << 24);
    GRTexture* picture = SurfaceOf(texels);
    GRTexture* lightMap = SurfaceOf(light);
    GRTexture* veil = SurfaceOf(over);
    GRTexture* sprite = GR_Texture_CreateFromPixels(texels.data(), 16, 12);
    GRTexture* layer = GR_Texture_Create(64, 48, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    enum Blend { Off, Normal, Add, Multiply };
    struct Step {
        GRTexture* texture; // null: a flat fill of colour
        float x0, y0, x1, y1;
        Blend blend;
        uint32_t colour = kWhite;
        bool filtered = false;
        bool line = false; // a line of colour from (x0, y0) to (x1, y1)
        // Flat fills of one draw, each its width and a pixel right of the one
        // before, their tops a pixel right of their bottoms (no rectangles:
        // the batch draws them whole, each with a box of its own).
        int slanted = 0;
        std::array<int, 4> scissor{}; // x, y, width, height; none where the width is 0
    };
    struct Case {
        std::string what;
        std::vector<Step> steps;
        uint64_t smaller; // draws made at the smaller size
        bool throughLayer = false; // the steps into a 64 x 48 surface, copied onto the target at the end
        uint64_t parts = 0;        // draws off the grid into parts of the target
        int copied = -1;           // draws made as copies; -1: every unblended one
        uint64_t blended = 0;      // of the smaller ones, layers blended (or multiplied) in memory
    };
    // Nine small sprites off the grid, each in a part of its own (the
    // device takes eight), then a layer over them all.
    std::vector<Step> scattered = {{picture, 0, 0, 64, 48, Off}};
    for (int i = 0; i < 9; ++i) {
        const float x = float(1 + 14 * (i % 5)), y = float(i < 5 ? 1 : 25);
        scattered.push_back({sprite, x, y, x + 4, y + 4, Normal});
    }
    scattered.push_back({lightMap, 0, 0, 64, 48, Multiply});
    // Six of them, then one draw of three shapes over the first and beside
    // it (as a HUD layer trimmed to its text over the HUD drawn before).
    std::vector<Step> crowded(scattered.begin(), scattered.begin() + 7);
    crowded.push_back({nullptr, 1, 2, 3, 5, Normal, 0x80204080, false, false, 3});
    crowded.push_back({lightMap, 0, 0, 64, 48, Multiply});
    const std::vector<Case> cases = {
        {"a picture stretched four times over the target", {{picture, 0, 0, 64, 48, Off}}, 1},
        {"and a layer blended over it",
         {{picture, 0, 0, 64, 48, Off}, {picture, 0, 0, 64, 48, Normal}}, 2, false, 0, -1, 1},
        {"and a light map multiplied over that",
         {{picture, 0, 0, 64, 48, Off}, {picture, 0, 0, 64, 48, Normal}, {lightMap, 0, 0, 64, 48, Multiply}}, 3,
         false, 0, -1, 2},
        {"another layer blended over it, a light map multiplied over that",
         {{picture, 0, 0, 64, 48, Off}, {veil, 0, 0, 64, 48, Normal}, {lightMap, 0, 0, 64, 48, Multiply}}, 3, false, 0,
         -1, 2},
        {"two layers blended over it",
         {{picture, 0, 0, 64, 48, Off}, {veil, 0, 0, 64, 48, Normal}, {picture, 0, 0, 64, 48, Normal}}, 3, false, 0,
         -1, 2},
        {"a layer blended at an offset on the grid",
         {{picture, 0, 0, 64, 48, Off}, {veil, 8, 4, 72, 52, Normal}}, 2, false, 0, -1, 1},
        {"a layer at an offset on the grid, another over all of it, a light map multiplied over them",
         {{picture, 0, 0, 64, 48, Off},
          {veil, 8, 4, 72, 52, Normal},
          {veil, 0, 0, 64, 48, Normal},
          {lightMap, 0, 0, 64, 48, Multiply}},
         4, false, 0, -1, 3},
        {"a layer blended over it, a sprite off the grid over that",
         {{picture, 0, 0, 64, 48, Off}, {veil, 0, 0, 64, 48, Normal}, {sprite, 3, 5, 19, 17, Normal}}, 2, false, 1, -1,
         2},
        {"a layer blended over it in a surface drawn from afterwards",
         {{picture, 0, 0, 64, 48, Off}, {veil, 0, 0, 64, 48, Normal}}, 2, true, 0, -1, 1},
        {"added, at an offset on the grid", {{picture, 0, 0, 64, 48, Off}, {lightMap, 8, 4, 72, 52, Add}}, 2},
        {"past the target's edges, six times", {{picture, -16, -12, 80, 60, Normal}}, 1},
        {"a flat fill on the grid, blended", {{nullptr, 8, 4, 56, 44, Normal, 0x80204080}}, 1},
        {"a sprite off the grid in between",
         {{picture, 0, 0, 64, 48, Off}, {sprite, 3, 5, 19, 17, Normal}, {lightMap, 0, 0, 64, 48, Multiply}}, 2,
         false, 1, -1, 1},
        {"two sprites off the grid apart, a layer over both",
         {{picture, 0, 0, 64, 48, Off},
          {sprite, 3, 5, 19, 17, Normal},
          {sprite, 41, 27, 57, 39, Normal},
          {picture, 0, 0, 64, 48, Normal}},
         2, false, 2, -1, 2},
        {"sprites off the grid that overlap, a light map over both",
         {{picture, 0, 0, 64, 48, Off},
          {sprite, 3, 5, 19, 17, Normal},
          {sprite, 13, 9, 29, 21, Normal},
          {lightMap, 0, 0, 64, 48, Multiply}},
         2, false, 2, -1, 2},
        {"a sprite off the grid inside the part of another",
         {{picture, 0, 0, 64, 48, Off},
          {sprite, 3, 5, 29, 21, Normal},
          {sprite, 9, 9, 13, 13, Add},
          {lightMap, 0, 0, 64, 48, Add}},
         2, false, 2},
        {"a flat fill off the grid, a layer over it",
         {{picture, 0, 0, 64, 48, Off}, {nullptr, 5, 3, 22, 14, Normal, 0x80204080}, {lightMap, 0, 0, 64, 48, Normal}},
         2, false, 1},
        {"an unblended picture at an offset on the grid, the clear beside it", {{picture, 8, 4, 72, 52, Off}}, 1},
        {"a picture again over a part drawn off the grid",
         {{picture, 0, 0, 64, 48, Off}, {sprite, 3, 5, 19, 17, Normal}, {lightMap, 0, 0, 64, 48, Off},
          {picture, 0, 0, 64, 48, Multiply}},
         3, false, 1, 1, 1},
        {"a sprite off the grid past the edge",
         {{picture, 0, 0, 64, 48, Off}, {sprite, -5, 41, 11, 53, Normal}, {lightMap, 0, 0, 64, 48, Multiply}}, 2,
         false, 1, -1, 1},
        {"a finer grid over a part drawn off the grid",
         {{picture, 0, 0, 64, 48, Off}, {sprite, 3, 5, 19, 17, Normal}, {picture, 2, 2, 34, 26, Normal},
          {lightMap, 0, 0, 64, 48, Multiply}},
         2, false, 2, -1, 2},
        {"more sprites off the grid than parts", scattered, 1, false, 8},
        {"one draw whose shapes and the parts off the grid before it are more than the parts, but fall within as many",
         crowded, 2, false, 7},
        {"lines between the rows and columns of pixels",
         {{picture, 0, 0, 64, 48, Off},
          {nullptr, 3, 8, 30, 8, Normal, 0xFF40C020, false, true},
          {nullptr, 36, 5, 36, 40, Normal, 0xFF2040C0, false, true},
          {lightMap, 0, 0, 64, 48, Multiply}},
         2, false, 2},
        {"a sprite off the grid in a surface drawn from afterwards",
         {{picture, 0, 0, 64, 48, Off}, {sprite, 3, 5, 19, 17, Normal}, {lightMap, 0, 0, 64, 48, Multiply}}, 2, true,
         1, -1, 1},
        {"a finer grid after a coarser one",
         {{picture, 0, 0, 64, 48, Off}, {picture, 2, 2, 34, 26, Normal}}, 1, false, 1, -1, 1},
        {"a filtered layer", {{picture, 0, 0, 64, 48, Off}, {picture, 0, 0, 64, 48, Normal, kWhite, true}}, 1},
        {"a tinted layer", {{picture, 0, 0, 64, 48, Off}, {picture, 0, 0, 64, 48, Normal, 0xFF80C0FF}}, 2},
        {"a sprite at half alpha on the grid",
         {{picture, 0, 0, 64, 48, Off}, {sprite, 0, 0, 64, 48, Normal, 0x80FFFFFF}}, 2},
        {"through a surface drawn from afterwards",
         {{picture, 0, 0, 64, 48, Off}, {lightMap, 0, 0, 64, 48, Multiply}}, 2, true, 0, -1, 1},
        {"nothing drawn after the clear", {}, 0},
        // A HUD over a picture kept small: copies off the grid at whole
        // scales, tinted and translucent, blended in memory over the parts
        // they touch.
        {"copies off the grid at scales one to four, tinted, translucent, past the edge, both blends",
         {{picture, 0, 0, 64, 48, Off},
          {lightMap, 0, 0, 64, 48, Multiply},
          {sprite, 3, 5, 19, 17, Normal},
          {sprite, 5, 7, 37, 31, Normal, 0xFF2040C0},
          {sprite, 1, 2, 49, 38, Normal, 0x80FFFFFF},
          {sprite, -7, 30, 57, 78, Normal, 0xC080FF40},
          {sprite, 30, 3, 46, 27, Multiply, 0xFFC0A080}},
         2, false, 5, -1, 6},
        {"copies off the grid under a scissor",
         {{picture, 0, 0, 64, 48, Off},
          {sprite, 5, 7, 37, 31, Normal, 0xFF2040C0, false, false, 0, {6, 9, 27, 13}},
          {sprite, 34, 11, 82, 47, Normal, 0xB0FFFFFF, false, false, 0, {41, 3, 20, 40}}},
         1, false, 2, -1, 2},
        {"a sprite added off the grid, then a copy blended over it and beside it",
         {{picture, 0, 0, 64, 48, Off}, {sprite, 3, 5, 19, 17, Add}, {sprite, 9, 9, 41, 33, Normal, 0xD0C0FFE0}}, 1,
         false, 2, -1, 1},
        {"a copy off the grid at twice its size, then a layer on the grid over it",
         {{picture, 0, 0, 64, 48, Off}, {sprite, 9, 3, 41, 27, Normal, 0xE0FFFFFF}, {veil, 0, 0, 64, 48, Normal}}, 2,
         false, 1, -1, 1},
    };
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    uint64_t copied = 0, covered = 0, blendedLast = 0; // by the last frame
    auto frame = [&](const Case& c, bool told, uint64_t* smaller, std::vector<uint32_t>* swap, uint64_t* parts) {
        g_BatchAlignedCopies = told;
        GR_Clear(0xC0408060, 1.0f, 3);
        if (c.throughLayer) {
            GR_Batch_Flush();
            EXPECT_TRUE(GR_SetRenderTarget(0, layer));
            GR_Clear(0x40102030, 1.0f, 1);
        }
        const uint64_t before = GR_Device->CoarseDraws(), partsBefore = GR_Device->PartDraws(),
                       copiedBefore = GR_Device->CopiedDraws(), coveredBefore = GR_Device->CoveredClears(),
                       blendedBefore = GR_Device->BlendedCopies();
        for (const Step& s : c.steps) {
            static const int kFactors[4][2] = {{5, 6}, {5, 6}, {5, 2}, {1, 3}};
            g_RenderStateManager.SetState(RS_BlendEnable, s.blend == Off ? 0 : 1);
            for (int state : {RS_SrcBlend, RS_SrcBlendAlpha})
                g_RenderStateManager.SetState(state, uint32_t(kFactors[s.blend][0]));
            for (int state : {RS_DestBlend, RS_DestBlendAlpha})
                g_RenderStateManager.SetState(state, uint32_t(kFactors[s.blend][1]));
            Graphics_SetTextureFilterAll(s.filtered);
            if (s.scissor[2] > 0)
                GR_Device->SetScissor(s.scissor[0], s.scissor[1], s.scissor[0] + s.scissor[2], s.scissor[1] + s.scissor[3]);
            if (s.line) {
                auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_LINELIST, nullptr, 16, 2));
                v[0] = {s.x0, s.y0, 0, s.colour};
                v[1] = {s.x1, s.y1, 0, s.colour};
            } else if (s.slanted > 0) {
                for (int q = 0; q < s.slanted; ++q) {
                    const float x0 = s.x0 + float(q) * (s.x1 - s.x0 + 1), x1 = x0 + (s.x1 - s.x0);
                    auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
                    v[0] = {x0 + 1, s.y0, 0, s.colour};
                    v[1] = {x1 + 1, s.y0, 0, s.colour};
                    v[2] = {x1, s.y1, 0, s.colour};
                    v[3] = v[2];
                    v[4] = {x0, s.y1, 0, s.colour};
                    v[5] = v[0];
                }
            } else if (s.texture != nullptr) {
                QuadTextured(s.texture, s.x0, s.y0, s.x1, s.y1, s.colour);
            } else {
                QuadColour(s.x0, s.y0, s.x1, s.y1, s.colour);
            }
            GR_Batch_Flush();
            if (s.scissor[2] > 0) GR_Device->SetScissor(0, 0, 64, 48);
        }
        *smaller = GR_Device->CoarseDraws() - before;
        *parts = GR_Device->PartDraws() - partsBefore;
        copied = GR_Device->CopiedDraws() - copiedBefore;
        covered = GR_Device->CoveredClears() - coveredBefore;
        blendedLast = GR_Device->BlendedCopies() - blendedBefore;
        Graphics_SetTextureFilterAll(false);
        g_RenderStateManager.SetState(RS_BlendEnable, 1);
        Graphics_SetBlendMode(0);
        if (c.throughLayer) {
            EXPECT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
            QuadTextured(layer, 0, 0, 64, 48);
            GR_Batch_Flush();
        }
        // The present first: it may stretch the smaller picture itself.
        EXPECT_TRUE(End_Frame(true));
        swap->assign(64 * 48, 0);
        EXPECT_GE(GR_Device->ReadPixels(0, 0, 0, 64, 48, swap->data(), 64 * 4), 0);
        std::vector<uint32_t> pixels = BackBufferPixels();
        EXPECT_TRUE(Start_Frame());
        g_BatchAlignedCopies = true;
        return pixels;
    };
    for (const Case& c : cases) {
        uint64_t smallerTold = 0, smallerPlain = 0, partsTold = 0, partsPlain = 0;
        std::vector<uint32_t> swapTold, swapPlain;
        const std::vector<uint32_t> told = frame(c, true, &smallerTold, &swapTold, &partsTold);
        EXPECT_EQ(blendedLast, c.blended) << c.what;
        // Each unblended picture, one texel to a pixel of the smaller
        // picture, is copied there (not over parts drawn off the grid).
        EXPECT_EQ(copied, c.copied >= 0 ? uint64_t(c.copied)
                                        : uint64_t(std::count_if(c.steps.begin(), c.steps.end(),
                                                                 [](const Step& s) { return s.blend == Off; })))
            << c.what;
        // The clear before an unblended first step over the whole target is
        // left out (written over wholly), that of any other is made.
        const bool coversAll = !c.steps.empty() && c.steps[0].blend == Off && c.steps[0].x0 <= 0 &&
                               c.steps[0].y0 <= 0 && c.steps[0].x1 >= 64 && c.steps[0].y1 >= 48;
        EXPECT_EQ(covered, coversAll ? 1u : 0u) << c.what;
        const std::vector<uint32_t> plain = frame(c, false, &smallerPlain, &swapPlain, &partsPlain);
        EXPECT_EQ(copied, 0u) << c.what;
        EXPECT_EQ(covered, 0u) << c.what;
        // Where reading the device's pixels back would wait for a GPU, the
        // smaller picture is stretched by a draw (and made the target's own
        // whole): the same bytes.
        ASSERT_TRUE(g_DevicePixelsInMemory); // the software driver
        g_DevicePixelsInMemory = false;
        uint64_t smallerDrawn = 0, partsDrawn = 0;
        std::vector<uint32_t> swapDrawn;
        const std::vector<uint32_t> drawn = frame(c, true, &smallerDrawn, &swapDrawn, &partsDrawn);
        g_DevicePixelsInMemory = true;
        EXPECT_EQ(partsDrawn, 0u) << c.what << ", stretched by a draw";
        EXPECT_EQ(drawn, told) << c.what << ", stretched by a draw";
        EXPECT_EQ(swapDrawn, swapTold) << c.what << ", stretched by a draw";
        if (c.steps.empty()) {
            EXPECT_EQ(told, plain) << c.what;
            EXPECT_EQ(told, std::vector<uint32_t>(told.size(), 0xC0408060u)) << c.what;
        } else {
            ExpectSamePicture(told, plain, 0xC0408060u, c.what.c_str());
        }
        ExpectSamePicture(swapTold, swapPlain, 0, (c.what + ", presented").c_str());
        EXPECT_EQ(swapTold, told) << c.what;
        EXPECT_EQ(smallerTold, c.smaller) << c.what;
        EXPECT_EQ(smallerPlain, 0u) << c.what;
        EXPECT_EQ(partsTold, c.parts) << c.what;
        EXPECT_EQ(partsPlain, 0u) << c.what;
    }
    for (GRTexture* t : {picture, lightMap, veil, sprite, layer}) GR_Texture_Free(t);
}

// A present stretching the smaller picture of the back buffer into the
// swap chain's buffer leaves the rows of bands whose texels are those it
// stretched at the present before as they are: each case presents two
// frames, each read from the swap chain, and the second frame's presented
// pixels are those of the present that writes every row. Bands drawn off the grid (at either frame), a
// picture on another grid and a draw into the swap chain's buffer in
// between write their rows again. (The 16 x 12 picture over the 64 x 48
// back buffer: grid 4, bands of 8 texel rows, so rows 0-31 and 32-47.)
TEST_F(GLPixelTest, PresentsLeaveRowsOfBandsTheSameAsBeforeAndPresentWhatTheWholePresentDoes)
{
    const std::vector<uint32_t> texels = MixedTexels();
    GRTexture* picture = SurfaceOf(texels);
    GRTexture* sprite = GR_Texture_CreateFromPixels(texels.data(), 16, 12);
    std::vector<uint32_t> fine(32 * 24);
    for (size_t i = 0; i < fine.size(); ++i) fine[i] = 0xFF000000u | (uint32_t(i) * 40503u);
    GRTexture* finer = GR_Texture_Create(32, 24, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GR_Surface_WritePixels(fine.data(), finer, 0, 0, 32, 24);
    struct Step {
        GRTexture* texture; // null: a flat fill
        float x0, y0, x1, y1;
        bool blended;
    };
    const Step whole{picture, 0, 0, 64, 48, false};
    struct Case {
        const char* what;
        std::vector<Step> first, second;
        bool swapDrawnBetween;
        uint64_t kept; // rows of the second present left as they were
    };
    const std::vector<Case> cases = {
        {"the same picture twice", {whole}, {whole}, false, 48},
        {"a fill on the grid in the top band", {whole}, {whole, {nullptr, 8, 4, 24, 16, true}}, false, 16},
        {"a fill on the grid in the bottom band", {whole}, {whole, {nullptr, 8, 36, 24, 44, true}}, false, 32},
        {"a fill on the grid across both bands", {whole}, {whole, {nullptr, 8, 28, 24, 36, true}}, false, 0},
        {"a sprite off the grid in the bottom band", {whole}, {whole, {sprite, 3, 35, 19, 47, true}}, false, 32},
        {"a sprite off the grid in the top band at the first frame", {whole, {sprite, 3, 5, 19, 17, true}}, {whole},
         false, 16},
        {"a sprite off the grid at the same place at both", {whole, {sprite, 3, 5, 19, 17, true}},
         {whole, {sprite, 3, 5, 19, 17, true}}, false, 16},
        {"the swap chain's buffer drawn into in between", {whole}, {whole}, true, 0},
        {"a picture on a finer grid at the first frame", {{finer, 0, 0, 64, 48, false}}, {whole}, false, 0},
    };
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    auto frame = [&](const std::vector<Step>& steps) {
        GR_Clear(0xC0408060, 1.0f, 3);
        for (const Step& s : steps) {
            g_RenderStateManager.SetState(RS_BlendEnable, s.blended ? 1 : 0);
            if (s.texture != nullptr)
                QuadTextured(s.texture, s.x0, s.y0, s.x1, s.y1);
            else
                QuadColour(s.x0, s.y0, s.x1, s.y1, 0x80204080);
            GR_Batch_Flush();
        }
        g_RenderStateManager.SetState(RS_BlendEnable, 1);
        EXPECT_TRUE(End_Frame(true));
    };
    auto present = [&](const Case& c, bool keeps, uint64_t* kept) {
        g_DeviceKeepsKnownPixels = keeps;
        frame(c.first);
        // (Headless the buffer is written when read: as a window would show the frame.)
        std::vector<uint32_t> shown(64 * 48, 0);
        EXPECT_GE(GR_Device->ReadPixels(0, 0, 0, 64, 48, shown.data(), 64 * 4), 0);
        if (c.swapDrawnBetween) {
            const GRHandle none[4] = {};
            GR_Device->SetRenderTargets(none, 0);
            const float red[4] = {1, 0, 0, 1};
            GR_Device->ClearColour(red);
        }
        EXPECT_TRUE(Start_Frame());
        const uint64_t before = GR_Device->KeptPresentRows();
        frame(c.second);
        std::vector<uint32_t> swap(64 * 48, 0);
        EXPECT_GE(GR_Device->ReadPixels(0, 0, 0, 64, 48, swap.data(), 64 * 4), 0);
        *kept = GR_Device->KeptPresentRows() - before;
        EXPECT_TRUE(Start_Frame());
        g_DeviceKeepsKnownPixels = true;
        return swap;
    };
    for (const Case& c : cases) {
        uint64_t kept = 0, keptPlain = 0;
        const std::vector<uint32_t> fast = present(c, true, &kept);
        const std::vector<uint32_t> plain = present(c, false, &keptPlain);
        ExpectSamePicture(fast, plain, 0, c.what);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(keptPlain, 0u) << c.what;
    }
    for (GRTexture* t : {picture, sprite, finer}) GR_Texture_Free(t);
}

// With no window the swap chain's buffer is written from the picture a
// present keeps when something reads the buffer or draws there, not at
// every present: each case presents frames of the smaller picture (grid 4
// over the 64 x 48 back buffer), some with a sprite off the grid (a part
// of the back buffer its own at full size), then changes the back buffer
// or the swap chain's buffer and reads the latter; the pixels are those
// of the path that writes the buffer at each present, and the buffer was
// written once for the read, not at each present. A frame drawn into the
// back buffer's own pixels (a draw off the grid over all of it) is copied
// into the buffer likewise, when something reads the buffer, draws there
// or writes the back buffer first; a clear of the back buffer makes its
// storage the buffer's instead, and no copy is made.
TEST_F(GLPixelTest, PresentsWithNoWindowWriteTheSwapChainWhenItIsReadOrDrawn)
{
    const std::vector<uint32_t> texels = MixedTexels();
    GRTexture* picture = SurfaceOf(texels);
    GRTexture* sprite = GR_Texture_CreateFromPixels(texels.data(), 16, 12);
    GRTexture* back = GR_GetBackBufferTexture();
    GRTexture* other = GR_Texture_Create(64, 48, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    enum Draw { Whole, Shifted, SpriteOffGrid, FillOnGrid, Covering, CoveringShifted };
    auto draw = [&](Draw d) {
        switch (d) {
        case Whole: QuadTextured(picture, 0, 0, 64, 48); break;
        case Shifted: QuadTextured(picture, 8, 4, 72, 52); break;
        case SpriteOffGrid: QuadTextured(sprite, 3, 5, 19, 17); break;
        case FillOnGrid: QuadColour(8, 28, 24, 36, 0x80204080); break;
        case Covering: QuadTextured(picture, 1, 1, 63, 47); break;
        case CoveringShifted: QuadTextured(picture, 3, -1, 66, 46, 0xC0FFFFFF); break;
        }
        GR_Batch_Flush();
    };
    enum After { Nothing, BackBufferDrawn, DrawnUncleared, SwapCleared, SampledAfterClear };
    struct Case {
        const char* what;
        std::vector<std::vector<Draw>> frames; // each presented
        After after;
        uint64_t fills, fillsPlain, copies, copiesPlain;
    };
    const std::vector<Case> cases = {
        {"one frame", {{Whole}}, Nothing, 1, 1, 0, 0},
        {"three frames", {{Whole}, {Shifted}, {Whole, FillOnGrid}}, Nothing, 1, 3, 0, 0},
        {"a sprite off the grid at the last frame", {{Whole}, {Whole, SpriteOffGrid}}, Nothing, 1, 2, 0, 0},
        {"the back buffer drawn again after the present", {{Whole}}, BackBufferDrawn, 1, 1, 0, 0},
        {"a sprite off the grid, then the back buffer drawn again", {{Shifted, SpriteOffGrid}}, BackBufferDrawn, 1,
         1, 0, 0},
        {"the swap chain's buffer cleared after the present", {{Whole}}, SwapCleared, 1, 1, 0, 0},
        {"one frame off the grid", {{Covering}}, Nothing, 0, 0, 1, 1},
        {"three frames off the grid", {{Covering}, {CoveringShifted}, {Covering, SpriteOffGrid}}, Nothing, 0, 0, 1, 3},
        {"a frame on the grid after one off it", {{Covering}, {Whole}}, Nothing, 1, 1, 0, 1},
        {"one off the grid after one on it", {{Whole}, {CoveringShifted}}, Nothing, 0, 1, 1, 1},
        {"off the grid, then the back buffer drawn again uncleared", {{Covering}}, DrawnUncleared, 0, 0, 1, 1},
        {"two frames off the grid, then the back buffer drawn again uncleared", {{CoveringShifted}, {Covering}},
         DrawnUncleared, 0, 0, 1, 2},
        {"two frames off the grid, then the back buffer drawn again", {{Covering}, {CoveringShifted}},
         BackBufferDrawn, 0, 0, 0, 2},
        {"off the grid, then the swap chain's buffer cleared", {{Covering}}, SwapCleared, 0, 0, 1, 1},
        {"off the grid, then the back buffer copied before its clear and after", {{Covering}}, SampledAfterClear, 0,
         0, 0, 1},
    };
    std::vector<std::vector<uint32_t>> sampled; // the surface's pixels, kept and plain
    auto run = [&](const Case& c, bool keeps, uint64_t* fills, uint64_t* copies) {
        g_DeviceKeepsKnownPixels = keeps;
        const uint64_t before = GR_Device->SwapFills(), copiesBefore = GR_Device->PresentCopies();
        for (const std::vector<Draw>& f : c.frames) {
            EXPECT_TRUE(Start_Frame());
            GR_Clear(0xC0408060, 1.0f, 3);
            for (Draw d : f) draw(d);
            EXPECT_TRUE(End_Frame(true));
        }
        // (read where it writes the buffer at each present; after the present: it keeps its own)
        const std::vector<uint32_t> presented = keeps ? std::vector<uint32_t>{} : BackBufferPixels();
        EXPECT_TRUE(Start_Frame());
        if (c.after == BackBufferDrawn) {
            GR_Clear(0xFF102030, 1.0f, 3);
            draw(Shifted);
            draw(SpriteOffGrid);
        } else if (c.after == DrawnUncleared) {
            draw(SpriteOffGrid);
        } else if (c.after == SwapCleared) {
            const GRHandle none[4] = {};
            GR_Device->SetRenderTargets(none, 0);
            const float red[4] = {1, 0, 0, 1};
            GR_Device->ClearColour(red);
            const GRHandle target[4] = {back->device, 0, 0, 0};
            GR_Device->SetRenderTargets(target, 0); // (where the frame's state has them)
        } else if (c.after == SampledAfterClear) {
            // The back buffer drawn into a surface before its clear and after
            // it: the second copy reads the storage the clear wrote.
            EXPECT_TRUE(GR_SetRenderTarget(0, other));
            GR_Clear(0, 1.0f, 3);
            QuadTextured(back, 0, 0, 32, 24);
            GR_Batch_Flush();
            EXPECT_TRUE(GR_SetRenderTarget(0, back));
            GR_Clear(0xFF102030, 1.0f, 3);
            EXPECT_TRUE(GR_SetRenderTarget(0, other));
            QuadTextured(back, 32, 24, 64, 48);
            GR_Batch_Flush();
            EXPECT_TRUE(GR_SetRenderTarget(0, back));
            sampled.push_back(SurfacePixels(other, 64, 48));
        }
        std::vector<uint32_t> swap(64 * 48, 0);
        EXPECT_GE(GR_Device->ReadPixels(0, 0, 0, 64, 48, swap.data(), 64 * 4), 0);
        *fills = GR_Device->SwapFills() - before;
        *copies = GR_Device->PresentCopies() - copiesBefore;
        if (!keeps && c.after != SwapCleared) {
            EXPECT_EQ(swap, presented) << c.what << ", written at each present";
        }
        EXPECT_TRUE(End_Frame(false));
        g_DeviceKeepsKnownPixels = true;
        return swap;
    };
    for (const Case& c : cases) {
        uint64_t fills = 0, fillsPlain = 0, copies = 0, copiesPlain = 0;
        sampled.clear();
        const std::vector<uint32_t> kept = run(c, true, &fills, &copies);
        const std::vector<uint32_t> plain = run(c, false, &fillsPlain, &copiesPlain);
        ExpectSamePicture(kept, plain, 0, c.what);
        if (sampled.size() == 2) ExpectSamePicture(sampled[0], sampled[1], 0, c.what);
        EXPECT_EQ(fills, c.fills) << c.what;
        EXPECT_EQ(fillsPlain, c.fillsPlain) << c.what;
        EXPECT_EQ(copies, c.copies) << c.what;
        EXPECT_EQ(copiesPlain, c.copiesPlain) << c.what;
        if (c.after == SwapCleared) EXPECT_EQ(kept, std::vector<uint32_t>(kept.size(), 0xFF0000FFu)) << c.what;
    }
    for (GRTexture* t : {picture, sprite, other}) GR_Texture_Free(t);
}

// With no window a present keeps the smaller picture it stretches (grid 4
// over the 64 x 48 back buffer) in its texture, read from there when the
// swap chain's buffer is written from it, or before the texture changes:
// the back buffer's next clear makes the target draw on in another
// texture, a draw into the smaller picture without a clear, or the pixels
// blended onto it in memory written back, read it first. Each case
// presents frames whose last draw the driver makes into the smaller
// picture, then changes the back buffer and reads the swap chain's
// buffer: the pixels are those of the path that reads the picture at each
// present, and the picture was read as many times as the case says.
TEST_F(GLPixelTest, APresentKeepsItsSmallerPictureInItsTextureUntilThatChanges)
{
    const std::vector<uint32_t> texels = MixedTexels();
    GRTexture* picture = SurfaceOf(texels);
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    auto frame = [&](float x, uint32_t fill, bool clear) {
        if (clear) GR_Clear(0xC0408060, 1.0f, 3);
        QuadTextured(picture, x, 0, x + 64, 48);
        GR_Batch_Flush();
        QuadColour(8, 28, 24, 36, fill); // on the grid, drawn by the driver
        GR_Batch_Flush();
    };
    enum After { Nothing, ClearedAndDrawn, DrawnUncleared, BlendedUncleared, TwiceCleared };
    struct Case {
        const char* what;
        int frames;
        After after;
        uint64_t reads, readsPlain;
    };
    const std::vector<Case> cases = {
        {"one frame", 1, Nothing, 1, 1},
        {"three frames", 3, Nothing, 1, 3},
        {"the back buffer cleared and drawn after the present", 1, ClearedAndDrawn, 1, 1},
        {"two frames, then the back buffer cleared and drawn", 2, ClearedAndDrawn, 1, 2},
        {"the back buffer cleared and drawn twice after the present", 1, TwiceCleared, 1, 1},
        {"a fill on the grid after the present, uncleared", 1, DrawnUncleared, 1, 1},
        {"a picture blended after the present, uncleared", 1, BlendedUncleared, 1, 1},
    };
    auto run = [&](const Case& c, bool keeps, uint64_t* reads) {
        g_DeviceKeepsKnownPixels = keeps;
        const uint64_t before = GR_Device->PresentReads();
        for (int i = 0; i < c.frames; ++i) {
            EXPECT_TRUE(Start_Frame());
            frame(8.0f * float(i), 0x80204080u + uint32_t(i) * 0x10u, true);
            EXPECT_TRUE(End_Frame(true));
        }
        EXPECT_TRUE(Start_Frame());
        if (c.after == ClearedAndDrawn || c.after == TwiceCleared) {
            frame(16, 0xFF10E030u, true);
            if (c.after == TwiceCleared) frame(4, 0xFF3010E0u, true);
        } else if (c.after == DrawnUncleared) {
            QuadColour(0, 0, 32, 16, 0xFF10E030u);
            GR_Batch_Flush();
        } else if (c.after == BlendedUncleared) {
            QuadTextured(picture, 12, 8, 76, 56, 0xA0FFFFFF);
            GR_Batch_Flush();
            QuadColour(40, 4, 56, 12, 0xFF10E030u); // the blended pixels written back first
            GR_Batch_Flush();
        }
        std::vector<uint32_t> swap(64 * 48, 0);
        EXPECT_GE(GR_Device->ReadPixels(0, 0, 0, 64, 48, swap.data(), 64 * 4), 0);
        *reads = GR_Device->PresentReads() - before;
        EXPECT_TRUE(End_Frame(false));
        g_DeviceKeepsKnownPixels = true;
        return swap;
    };
    for (const Case& c : cases) {
        uint64_t reads = 0, readsPlain = 0;
        const std::vector<uint32_t> kept = run(c, true, &reads);
        const std::vector<uint32_t> plain = run(c, false, &readsPlain);
        ExpectSamePicture(kept, plain, 0, c.what);
        EXPECT_EQ(reads, c.reads) << c.what;
        EXPECT_EQ(readsPlain, c.readsPlain) << c.what;
    }
    GR_Texture_Free(picture);
}

// A present left waiting on the back buffer hands its storage to the swap
// chain's buffer at the back buffer's next clear; a texture unit that held
// the back buffer holds its new storage after it: a draw sampling that
// unit, with nothing bound again since, sees the cleared back buffer, not
// the picture presented.
TEST_F(GLPixelTest, AUnitHoldingTheBackBufferSamplesItsClearAfterItsStorageGoesToThePresent)
{
    const std::vector<uint32_t> texels = MixedTexels();
    GRTexture* picture = SurfaceOf(texels);
    GRTexture* back = GR_GetBackBufferTexture();
    GRTexture* other = GR_Texture_Create(64, 48, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, [](int64_t) {}, nullptr});
    EXPECT_TRUE(Start_Frame());
    GR_Clear(0xC0408060, 1.0f, 3);
    QuadTextured(picture, 1, 1, 63, 47); // off the grid: the back buffer's own pixels, presented whole
    GR_Batch_Flush();
    const uint64_t copies = GR_Device->PresentCopies();
    EXPECT_TRUE(End_Frame(true));
    EXPECT_TRUE(Start_Frame());
    GR_SetTexture(0, back); // unit 0 holds the back buffer from here on
    const GRHandle target[4] = {back->device, 0, 0, 0};
    GR_Device->SetRenderTargets(target, 0);
    const float green[4] = {0, 1, 0, 1};
    GR_Device->ClearColour(green);
    EXPECT_TRUE(GR_SetRenderTarget(0, other));
    GR_Clear(0, 1.0f, 3);
    QuadTextured(back, 0, 0, 32, 24); // halved: drawn, sampling unit 0
    GR_Batch_Flush();
    EXPECT_EQ(GR_GetBoundTexture(0), back);
    EXPECT_EQ(GR_Device->PresentCopies(), copies) << "the storage went to the present, not a copy";
    const std::vector<uint32_t> drawn = SurfacePixels(other, 64, 48);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(drawn[size_t(y) * 64 + size_t(x)], kGreen) << x << ", " << y;
    EXPECT_TRUE(GR_SetRenderTarget(0, back));
    EXPECT_TRUE(End_Frame(false));
    for (GRTexture* t : {picture, other}) GR_Texture_Free(t);
}

// A large copy magnified at least twice each way under normal blending (a
// HUD layer over the window, mostly empty) leaves out its fully
// transparent texels: each case draws its rectangles on a 128 x 96 back
// buffer with the trimming on and off, and the pictures are the same to
// the bit, from a surface and from a texture with a copy in memory; the
// batch's count says how many texels were left out. States under which a
// transparent texel still changes a pixel (added colour, filtering that
// reaches its neighbours, a depth test) and copies too small to pay keep
// every texel, and so does a copy into a target the device keeps smaller
// that lies on its grid, where it is drawn at fewer pixels a texel.
TEST_F(GLPixelTest, MagnifiedCopiesLeaveOutTransparentTexelsAndDrawWhatTheWholeCopyDraws)
{
    Graphics_Shutdown();
    ASSERT_TRUE(Start(GRDriver_Headless, 128, 96));
    ASSERT_TRUE(Start_Frame());
    // 16 x 12 texels, transparent but for a block of mixed ones, an almost
    // transparent texel in a corner and transparent texels that have colour.
    std::vector<uint32_t> texels = MixedBlockTexels(16);
    const std::vector<uint32_t> mixed = MixedTexels();
    texels[11 * 16 + 15] = 0x01FFFFFFu;
    texels[1 * 16 + 2] = 0x0040C0FFu;
    const std::vector<uint32_t> opaque(16 * 12, 0xFF3080C0u), empty(16 * 12, 0x00FFFFFFu);
    GRTexture* layer = SurfaceOf(texels);
    GRTexture* inMemory = GR_Texture_CreateFromPixels(texels.data(), 16, 12);
    GRTexture* solid = SurfaceOf(opaque);
    GRTexture* none = SurfaceOf(empty);
    // 64 x 48 texels, transparent but for a block of mixed ones across two
    // tiles: magnified twice, it covers the back buffer.
    std::vector<uint32_t> wide(64 * 48, 0x00000000u);
    for (int y = 9; y < 13; ++y)
        for (int x = 21; x < 27; ++x) wide[size_t(y) * 64 + size_t(x)] = mixed[size_t(y - 4) * 16 + size_t(x - 16)];
    GRTexture* wideLayer = GR_Texture_Create(64, 48, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GR_Surface_WritePixels(wide.data(), wideLayer, 0, 0, 64, 48);
    const std::vector<uint32_t> wideOpaque(64 * 48, 0xFF3080C0u);
    GRTexture* widePicture = GR_Texture_Create(64, 48, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GR_Surface_WritePixels(wideOpaque.data(), widePicture, 0, 0, 64, 48);
    // 13 x 12 texels, transparent but for the last of a tile's odd count
    // (its columns 8 to 12) and the second of a pair of another tile.
    std::vector<uint32_t> odd(13 * 12, 0x00FFFFFFu);
    odd[5 * 13 + 12] = 0x40FFFFFFu;
    odd[9 * 13 + 3] = 0x01FF8040u;
    GRTexture* oddLayer = GR_Texture_Create(13, 12, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GR_Surface_WritePixels(odd.data(), oddLayer, 0, 0, 13, 12);
    struct Quad {
        GRTexture* texture;
        float x0, y0, x1, y1;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        uint32_t colour = kWhite;
    };
    enum Blend { Normal, Added, Filtered, DepthTested };
    struct Case {
        const char* what;
        std::vector<Quad> quads;
        uint64_t leftOut; // texels
        Blend blend = Normal;
    };
    const std::vector<Case> cases = {
        {"a layer over the window", {{layer, 0, 0, 128, 96}}, 16 * 12 - 13},
        {"from a texture in memory", {{inMemory, 0, 0, 128, 96}}, 16 * 12 - 13},
        {"mirrored both ways", {{layer, 0, 0, 128, 96, 1, 1, 0, 0}}, 16 * 12 - 13},
        {"tinted and offset on the grid", {{layer, 8, 4, 136, 100, 0, 0, 1, 1, 0x80FF8040u}}, 16 * 12 - 13},
        {"part of the texture, twelve times", {{layer, 8, 0, 104, 72, 0.25f, 0.25f, 0.75f, 0.75f}}, 8 * 6 - 4 * 3},
        {"a transparent part left out of a batch of two",
         {{layer, 0, 0, 64, 64, 0, 0, 0.25f, 1.0f / 3}, {layer, 0, 0, 128, 96}}, 4 * 4 + 16 * 12 - 13},
        {"an empty layer under an opaque one", {{none, 0, 0, 128, 96}, {solid, 0, 0, 128, 96}}, 16 * 12},
        {"the opaque layer alone", {{solid, 0, 0, 128, 96}}, 0},
        {"added colour of transparent texels", {{layer, 0, 0, 128, 96}}, 0, Added},
        {"filtered", {{layer, 0, 0, 128, 96}}, 0, Filtered},
        {"depth tested", {{layer, 0, 0, 128, 96}}, 0, DepthTested},
        {"magnified twice over the window", {{wideLayer, 0, 0, 128, 96}}, 64 * 48 - 6 * 4},
        {"a tile's odd last texel and a pair's second", {{oddLayer, 0, 0, 104, 96}}, 13 * 12 - 2},
        {"magnified twice, too small to pay", {{layer, 0, 0, 32, 24}}, 0},
        {"off whole pixels", {{layer, 0.5f, 0, 128.5f, 96}}, 0},
        {"at its size", {{wideLayer, 0, 0, 64, 48}}, 0},
        {"magnified twice one way only", {{wideLayer, 0, 0, 128, 48}}, 0},
        // The first picture keeps the back buffer half size: the layer is
        // one texel to a pixel there.
        {"magnified twice over a picture that keeps the target half size",
         {{widePicture, 0, 0, 128, 96}, {wideLayer, 0, 0, 128, 96}}, 0},
        {"magnified twice over a picture kept an eighth",
         {{solid, 0, 0, 128, 96}, {wideLayer, 0, 0, 128, 96}}, 64 * 48 - 6 * 4},
    };
    // What the flush told the device of the batch: aligned copies, and draws into a smaller picture.
    struct Told {
        uint64_t aligned = 0, coarse = 0;
    };
    auto frame = [&](const Case& c, bool trim, uint64_t* leftOut, Told* told = nullptr) {
        g_BatchTrimTransparent = trim;
        const Told before{GR_Batch_GetStats().alignedDraws, GR_Device->CoarseDraws()};
        GR_Clear(0xC0408060, 1.0f, 3);
        g_RenderStateManager.SetState(RS_ZEnable, c.blend == DepthTested ? 1 : 0);
        g_RenderStateManager.SetState(RS_ZFunc, 8);
        SetBlendAndFilter(true, c.blend == Added, c.blend == Filtered);
        const uint64_t trimmedBefore = GR_Batch_GetStats().trimmedTexels;
        for (const Quad& q : c.quads) {
            auto* v = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, q.texture, 24, 6));
            v[0] = {q.u0, q.v0, q.colour, q.x0, q.y0, 0};
            v[1] = {q.u1, q.v0, q.colour, q.x1, q.y0, 0};
            v[2] = {q.u1, q.v1, q.colour, q.x1, q.y1, 0};
            v[3] = v[2];
            v[4] = {q.u0, q.v1, q.colour, q.x0, q.y1, 0};
            v[5] = v[0];
        }
        GR_Batch_Flush();
        *leftOut = GR_Batch_GetStats().trimmedTexels - trimmedBefore;
        if (told) *told = {GR_Batch_GetStats().alignedDraws - before.aligned, GR_Device->CoarseDraws() - before.coarse};
        g_BatchTrimTransparent = true;
        Graphics_SetTextureFilterAll(false);
        g_RenderStateManager.SetState(RS_ZEnable, 0);
        return BackBufferPixels(128, 96);
    };
    for (const Case& c : cases) {
        uint64_t leftOut = 0, leftOutPlain = 0;
        Told told, toldPlain;
        const std::vector<uint32_t> trimmed = frame(c, true, &leftOut, &told);
        const std::vector<uint32_t> plain = frame(c, false, &leftOutPlain, &toldPlain);
        ExpectSamePicture(trimmed, plain, 0xC0408060u, c.what);
        EXPECT_EQ(leftOut, c.leftOut) << c.what;
        EXPECT_EQ(leftOutPlain, 0u) << c.what;
        // A batch the trim leaves as it was is drawn as the flush alone
        // judges it (the trim hands on what it found of the batch).
        if (c.leftOut == 0) {
            EXPECT_EQ(told.aligned, toldPlain.aligned) << c.what;
            EXPECT_EQ(told.coarse, toldPlain.coarse) << c.what;
        }
    }
    // Where reading a surface back would wait for a GPU's frame, surfaces
    // are drawn whole; a texture with a copy in memory is still trimmed.
    ASSERT_TRUE(g_DevicePixelsInMemory); // the software driver
    g_DevicePixelsInMemory = false;
    for (size_t i : {size_t(0), size_t(1)}) {
        uint64_t leftOut = 0, leftOutPlain = 0;
        const std::vector<uint32_t> trimmed = frame(cases[i], true, &leftOut);
        const std::vector<uint32_t> plain = frame(cases[i], false, &leftOutPlain);
        EXPECT_EQ(trimmed, plain) << cases[i].what;
        EXPECT_EQ(leftOut, cases[i].quads[0].texture == inMemory ? cases[i].leftOut : 0u) << cases[i].what;
    }
    g_DevicePixelsInMemory = true;
    for (GRTexture* t : {layer, inMemory, solid, none, wideLayer, widePicture, oddLayer}) GR_Texture_Free(t);
}

// The trim keeps what it read of a page (a texture with no copy in memory)
// or of a surface until it is written: each step below writes the texture
// or not, then draws a part of it magnified eight times with the kept
// answers and again with every texel read anew; the pictures and the
// texels left out are the same to the bit. The writes (pixels put into it,
// a draw into it as a target, the page's device object made again) and a
// part not read before must each answer anew. A surface is written only
// while it is a target: the draws from it between keep their answers.
TEST_F(GLPixelTest, KeptTrimsOfAPageAnswerAsTexelsReadAnew)
{
    Graphics_Shutdown();
    ASSERT_TRUE(Start(GRDriver_Headless, 128, 96));
    ASSERT_TRUE(Start_Frame());
    // A 32 x 12 page: its left half transparent but for a block of mixed
    // texels, its right half transparent.
    const std::vector<uint32_t> texels = MixedBlockTexels(32);
    std::vector<uint8_t> raw(16 + texels.size() * 4);
    const int32_t header[4] = {0x20574152, 32, 12, 0}; // "RAW ", the size, RGBA8
    std::memcpy(raw.data(), header, sizeof header);
    std::memcpy(raw.data() + 16, texels.data(), texels.size() * 4);
    GRTexture* const page = GR_Texture_CreateFromData(raw.data(), uint32_t(raw.size()), nullptr, 0, false, GRData_Copy);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(GR_Texture_Prefetch(page));
    ASSERT_EQ(page->pixels, nullptr);
    // The same texels in a surface.
    GRTexture* const surface = GR_Texture_Create(32, 12, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    ASSERT_NE(surface, nullptr);
    GR_Surface_WritePixels(texels.data(), surface, 0, 0, 32, 12);
    const std::vector<uint32_t> opaque(4 * 4, 0xFF2040E0u);
    enum Write { Unwritten, Pixels, PixelsElsewhere, DrawnInto, MadeAgain };
    struct Step {
        const char* what;
        Write write;
        float u0; // the part drawn: 16 x 12 texels from this column (of 32)
    };
    const Step steps[] = {
        {"read first", Unwritten, 0},
        {"the same part again", Unwritten, 0},
        {"after pixels put into the part", Pixels, 0},
        {"after pixels put outside the part", PixelsElsewhere, 0},
        {"another part", Unwritten, 0.5f},
        {"the first part again", Unwritten, 0},
        {"after a draw into it", DrawnInto, 0},
        {"the first part once more", Unwritten, 0},
        {"after its device object is made again", MadeAgain, 0},
    };
    GRTexture* drawn = page;
    auto frame = [&](float u0, bool keep, uint64_t* leftOut) {
        g_BatchKeepTrims = keep;
        GR_Clear(0xC0408060, 1.0f, 3);
        SetBlendAndFilter(true, false, false);
        const uint64_t before = GR_Batch_GetStats().trimmedTexels;
        auto* v = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, drawn, 24, 6));
        const float u1 = u0 + 0.5f;
        v[0] = {u0, 0, kWhite, 0, 0, 0};
        v[1] = {u1, 0, kWhite, 128, 0, 0};
        v[2] = {u1, 1, kWhite, 128, 96, 0};
        v[3] = v[2];
        v[4] = {u0, 1, kWhite, 0, 96, 0};
        v[5] = v[0];
        GR_Batch_Flush();
        *leftOut = GR_Batch_GetStats().trimmedTexels - before;
        g_BatchKeepTrims = true;
        return BackBufferPixels(128, 96);
    };
    for (GRTexture* t : {page, surface}) {
        drawn = t;
        const std::string what = t == page ? "a page, " : "a surface, ";
        int written = 0;
        for (const Step& s : steps) {
            switch (s.write) {
            case Unwritten: break;
            case Pixels: GR_Surface_WritePixels(opaque.data(), drawn, 1 + written, 8, 4, 4); break;
            case PixelsElsewhere: GR_Surface_WritePixels(opaque.data(), drawn, 20, 1, 4, 4); break;
            case DrawnInto: {
                // A rectangle of one colour over the part's top left corner.
                GR_PushTargetStack();
                GR_SetRenderTarget(0, drawn);
                Draw_SetViewArea(0, 0, 32, 12, 0);
                SetBlendAndFilter(false, false, false);
                auto* r = static_cast<PixelVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, GR_GetWhiteTexture(), 24, 6));
                r[0] = {0, 0, 0xFF10C020u, 0, 0, 0};
                r[1] = {1, 0, 0xFF10C020u, 3, 0, 0};
                r[2] = {1, 1, 0xFF10C020u, 3, 2, 0};
                r[3] = r[2];
                r[4] = {0, 1, 0xFF10C020u, 0, 2, 0};
                r[5] = r[0];
                GR_Batch_Flush();
                GR_PopTargetStack();
                GR_ApplyRenderTargets();
                Draw_SetViewArea(0, 0, 128, 96, 0);
                break;
            }
            case MadeAgain:
                if (drawn != page) continue; // (a surface's pixels go with it)
                GR_Texture_Unload(page);
                ASSERT_TRUE(GR_Texture_Prefetch(page)); // (its handle, freed, taken again)
                break;
            }
            written += 4;
            uint64_t leftOut = 0, leftOutPlain = 0;
            const std::vector<uint32_t> kept = frame(s.u0, true, &leftOut);
            const std::vector<uint32_t> plain = frame(s.u0, false, &leftOutPlain);
            ExpectSamePicture(kept, plain, 0xC0408060u, (what + s.what).c_str());
            EXPECT_EQ(leftOut, leftOutPlain) << what << s.what;
            EXPECT_GT(leftOutPlain, 0u) << what << s.what;
        }
    }
    GR_Texture_Free(page);
    GR_Texture_Free(surface);
}

// A texture read back in the software driver's own order is the RGBA read
// with red and blue swapped in every pixel, from a target and from a
// texture made from pixels, whole and in part into rows wider than the
// part (the bytes past it untouched); a format other than RGBA8 is refused
// and nothing is written.
TEST_F(GLPixelTest, ReadsInBlueGreenRedOrderAreTheRGBAReadWithRedAndBlueSwapped)
{
    const std::vector<uint32_t> texels = MixedTexels();
    GRTexture* target = SurfaceOf(texels);
    GRTexture* fromPixels = GR_Texture_CreateFromPixels(texels.data(), 16, 12);
    const std::vector<uint8_t> red(16 * 12, 0x40);
    GRTexture* oneChannel = GR_Texture_CreateFromPixels(red.data(), uint32_t(red.size()), 16, 12, nullptr, GRTexFmt_R8);
    for (GRTexture* t : {target, fromPixels, oneChannel}) ASSERT_TRUE(GR_Texture_Prefetch(t));
    const struct {
        const char* what;
        GRTexture* texture;
        int x, y, w, h, pitch; // pixels
    } kCases[] = {
        {"a target, whole", target, 0, 0, 16, 12, 16},
        {"a target, in part, into wider rows", target, 3, 2, 9, 7, 13},
        {"a texture made from pixels, whole", fromPixels, 0, 0, 16, 12, 16},
        {"a texture made from pixels, one row in part", fromPixels, 5, 11, 11, 1, 11},
    };
    constexpr uint32_t kUntouched = 0x5A5A5A5Au;
    for (const auto& c : kCases) {
        std::vector<uint32_t> rgba(size_t(c.pitch) * size_t(c.h), kUntouched), bgra(rgba);
        ASSERT_GE(GR_Device->ReadPixels(c.texture->device, c.x, c.y, c.w, c.h, rgba.data(), uint32_t(c.pitch) * 4), 0);
        ASSERT_GE(GR_Device->ReadPixelsBGRA(c.texture->device, c.x, c.y, c.w, c.h, bgra.data(), uint32_t(c.pitch) * 4),
                  0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.pitch; ++x) {
                const size_t i = size_t(y) * size_t(c.pitch) + size_t(x);
                const uint32_t p = rgba[i];
                const uint32_t swapped = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
                const uint32_t want = x < c.w ? texels[size_t(c.y + y) * 16 + size_t(c.x + x)] : kUntouched;
                EXPECT_EQ(p, want) << c.what << " at " << x << "," << y;
                EXPECT_EQ(bgra[i], x < c.w ? swapped : kUntouched) << c.what << " at " << x << "," << y;
            }
    }
    std::vector<uint32_t> out(16 * 12, kUntouched);
    EXPECT_LT(GR_Device->ReadPixelsBGRA(oneChannel->device, 0, 0, 16, 12, out.data(), 16 * 4), 0);
    EXPECT_EQ(out, std::vector<uint32_t>(16 * 12, kUntouched));
    for (GRTexture* t : {target, fromPixels, oneChannel}) GR_Texture_Free(t);
}

// A surface freed and made again at its size (a work surface of a
// post-processing pass, each frame) takes the device's kept storage, and
// starts cleared to transparent black as a new texture does; other sizes
// get storage of their own, and drawing goes on into the frame.
TEST_F(GLPixelTest, ATargetMadeAgainAtAFreedOnesSizeTakesItsStorageAndStartsClear)
{
    const auto pixels = SurfacePixels;
    ASSERT_EQ(GR_Device->SpareTargets(), 0);
    for (int round = 0; round < 3; ++round) {
        GRTexture* t = GR_Texture_Create(16, 8, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
        ASSERT_TRUE(GR_Texture_Prefetch(t));
        EXPECT_EQ(GR_Device->SpareTargets(), 0) << round;
        EXPECT_EQ(pixels(t, 16, 8), std::vector<uint32_t>(16 * 8, 0u)) << round;
        GR_Batch_Flush();
        ASSERT_TRUE(GR_SetRenderTarget(0, t));
        GR_Clear(kRed, 1.0f, 1);
        QuadColour(0, 0, 4, 4, kGreen);
        GR_Batch_Flush();
        ASSERT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
        EXPECT_EQ(pixels(t, 16, 8)[5 * 16 + 10], kRed) << round;
        GR_Texture_Free(t);
        EXPECT_EQ(GR_Device->SpareTargets(), 1) << round;
    }
    // Another size leaves the kept one alone.
    GRTexture* other = GR_Texture_Create(8, 8, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    ASSERT_TRUE(GR_Texture_Prefetch(other));
    EXPECT_EQ(GR_Device->SpareTargets(), 1);
    EXPECT_EQ(pixels(other, 8, 8), std::vector<uint32_t>(8 * 8, 0u));
    GR_Texture_Free(other);
    QuadColour(0, 0, 4, 4, kGreen);
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(1, 1), kGreen);
    EXPECT_EQ(Pixel(20, 20), kBlue);
}

// A freed target kept for its size keeps the framebuffer it was drawn
// through alone, and the target made from it draws through that one: no
// framebuffer is made for it. Where the freed target had none of its own
// (drawn only beside a second target, or never drawn) one is made at the
// new target's first draw, as where the device keeps as many targets as
// it may and keeps no more (each case before leaves one). Either way the
// new target starts clear and takes the draws made into it, not those of
// the freed one, and the frame goes on. Each case has a size of its own,
// so no case takes another's.
TEST_F(GLPixelTest, AKeptTargetKeepsTheFramebufferItWasDrawnThroughAlone)
{
    const auto pixels = SurfacePixels;
    auto drawInto = [](GRTexture* t, GRTexture* beside, uint32_t colour) {
        GR_Batch_Flush();
        EXPECT_TRUE(GR_SetRenderTarget(0, t));
        if (beside) {
            EXPECT_TRUE(GR_SetRenderTarget(1, beside));
        }
        GR_Clear(kRed, 1.0f, 1);
        QuadColour(0, 0, 4, 4, colour);
        GR_Batch_Flush();
        if (beside) {
            EXPECT_TRUE(GR_SetRenderTarget(1, nullptr));
        }
        EXPECT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
    };
    enum class Before { Alone, BesideAnother, AloneThenBeside, NotDrawn };
    const struct {
        const char* what;
        Before before;
        int width;
        bool kept;
        uint64_t made; // framebuffers made for the new target's draw
    } kCases[] = {
        {"drawn alone", Before::Alone, 16, true, 0},
        {"drawn beside a second target only", Before::BesideAnother, 12, true, 1},
        {"drawn alone, then beside a second target", Before::AloneThenBeside, 20, true, 0},
        {"never drawn", Before::NotDrawn, 8, true, 1},
        {"drawn alone, the kept targets full", Before::Alone, 24, false, 1},
    };
    for (const auto& c : kCases) {
        const int w = c.width, h = 8;
        GRTexture* freed = GR_Texture_Create(w, h, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
        ASSERT_TRUE(GR_Texture_Prefetch(freed));
        // The second target has a depth buffer: it is not kept when freed.
        GRTexture* second = GR_Texture_Create(w, h, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, GRTexFmt_RGBA8);
        ASSERT_TRUE(GR_Texture_Prefetch(second));
        if (c.before == Before::Alone || c.before == Before::AloneThenBeside) drawInto(freed, nullptr, kWhite);
        if (c.before == Before::BesideAnother || c.before == Before::AloneThenBeside) drawInto(freed, second, kWhite);
        const int spares = GR_Device->SpareTargets();
        GR_Texture_Free(freed);
        EXPECT_EQ(GR_Device->SpareTargets(), spares + (c.kept ? 1 : 0)) << c.what;

        const uint64_t made = GR_Device->TargetFramebuffersMade();
        GRTexture* t = GR_Texture_Create(w, h, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
        ASSERT_TRUE(GR_Texture_Prefetch(t));
        EXPECT_EQ(GR_Device->SpareTargets(), spares) << c.what << ": the kept target is taken";
        EXPECT_EQ(pixels(t, w, h), std::vector<uint32_t>(size_t(w) * h, 0u)) << c.what << ": starts clear";
        drawInto(t, nullptr, kGreen);
        std::vector<uint32_t> want(size_t(w) * h, kRed);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) want[size_t(y) * size_t(w) + size_t(x)] = kGreen;
        EXPECT_EQ(pixels(t, w, h), want) << c.what;
        EXPECT_EQ(GR_Device->TargetFramebuffersMade() - made, c.made) << c.what;
        GR_Texture_Free(second);
        GR_Texture_Free(t);
    }
    QuadColour(0, 0, 4, 4, kGreen);
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(1, 1), kGreen);
    EXPECT_EQ(Pixel(20, 20), kBlue);
}

// Surfaces set and left with nothing drawn, set again, and swapped back and
// forth: each draw lands in the target set last, and a surface made where a
// freed one was (its handle taken again) is drawn into, not the freed one.
TEST_F(GLPixelTest, DrawsLandInTheTargetSetLastThroughSwitchesAndRemadeSurfaces)
{
    const auto pixel = SurfacePixel;
    auto target = [](GRTexture* t) {
        GR_Batch_Flush();
        EXPECT_TRUE(GR_SetRenderTarget(0, t));
    };
    GRTexture* a = GR_Texture_Create(16, 16, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, GRTexFmt_RGBA8);
    GRTexture* b = GR_Texture_Create(16, 16, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, GRTexFmt_RGBA8);
    GRTexture* back = GR_GetBackBufferTexture();
    target(a);
    GR_Clear(kRed, 1.0f, 3);
    target(b); // nothing drawn while b is set
    target(back);
    target(b);
    GR_Clear(kGreen, 1.0f, 3);
    target(a);
    QuadColour(0, 0, 4, 4, kWhite);
    target(back);
    QuadColour(30, 30, 34, 34, kWhite);
    target(b);
    target(a); // a again, with nothing drawn into b on the way
    QuadColour(8, 8, 12, 12, kBlue);
    target(back);
    EXPECT_EQ(pixel(a, 1, 1), kWhite);
    EXPECT_EQ(pixel(a, 9, 9), kBlue);
    EXPECT_EQ(pixel(a, 14, 14), kRed);
    EXPECT_EQ(pixel(b, 1, 1), kGreen);
    EXPECT_EQ(pixel(b, 9, 9), kGreen);
    EXPECT_EQ(Pixel(31, 31), kWhite);
    EXPECT_EQ(Pixel(40, 40), kBlue);
    // b freed and another surface made: drawing into it reaches it.
    GR_Texture_Free(b);
    GRTexture* c = GR_Texture_Create(16, 16, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, GRTexFmt_RGBA8);
    target(c);
    GR_Clear(kWhite, 1.0f, 3);
    QuadColour(2, 2, 6, 6, kRed);
    target(back);
    EXPECT_EQ(pixel(c, 3, 3), kRed);
    EXPECT_EQ(pixel(c, 10, 10), kWhite);
    EXPECT_EQ(pixel(a, 14, 14), kRed);
    GR_Texture_Free(c);
    GR_Texture_Free(a);
    QuadColour(0, 0, 4, 4, kGreen);
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(1, 1), kGreen);
}

// Material and matrix blocks set to a value, another, and the first again
// (the device leaves out a block equal to the one it has): every draw
// takes the values set last.
TEST_F(GLPixelTest, ConstantsSetBackToEarlierValuesReachTheDraws)
{
    const uint32_t fogColours[] = {kGreen, kRed, kGreen, kGreen, kWhite};
    g_RenderStateManager.SetState(RS_FogEnable, 1);
    g_RenderStateManager.SetState(RS_FogStart, RenderState_FloatBits(-1e6f));
    g_RenderStateManager.SetState(RS_FogEnd, RenderState_FloatBits(-1e6f + 1));
    for (size_t i = 0; i < std::size(fogColours); ++i) {
        g_RenderStateManager.SetState(RS_FogColour, fogColours[i]);
        QuadColour(float(i) * 4, 0, float(i) * 4 + 4, 4, kBlue);
        GR_Batch_Flush();
    }
    g_RenderStateManager.SetState(RS_FogEnable, 0); // back to the material the frame started with
    QuadColour(40, 0, 44, 4, kWhite);
    GR_Batch_Flush();
    for (size_t i = 0; i < std::size(fogColours); ++i) EXPECT_EQ(Pixel(int(i) * 4 + 1, 1), fogColours[i]) << i;
    EXPECT_EQ(Pixel(41, 1), kWhite);
    // The view moved away and back: the quad lands where the first view puts it.
    const float offsets[] = {0, 20, 0};
    for (size_t i = 0; i < std::size(offsets); ++i) {
        Graphics_SetViewArea(offsets[i], 0, 64, 48, 0);
        QuadColour(float(i) * 4, 10, float(i) * 4 + 4, 14, kWhite);
        GR_Batch_Flush();
    }
    Graphics_SetViewArea(0, 0, 64, 48, 0);
    EXPECT_EQ(Pixel(1, 11), kWhite);
    EXPECT_EQ(Pixel(9, 11), kWhite);
    EXPECT_EQ(Pixel(5, 11), kBlue); // the second quad went left, out of the frame
}

// With RUNNER_GL_TRACE set when the device starts, every call goes through
// the tracing table: the frame draws what it draws untraced, and the calls
// it made are counted (the draws and the clear among them); started again
// without it, the table is the driver's own.
TEST_F(GLPixelTest, TracedCallsDrawWhatUntracedOnesDrawAndAreCounted)
{
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
    auto frame = [&] {
        GRTexture* tex = GR_Texture_CreateFromPixels(texels, 2, 2);
        QuadColour(8, 8, 24, 24, 0x800000FFu); // (translucent: drawn, where an opaque fill is a clear)
        QuadTextured(tex, 32, 8, 48, 24, 0x80FFFFFFu);
        GR_Batch_Flush();
        std::vector<uint32_t> pixels = BackBufferPixels();
        GR_Texture_Free(tex);
        return pixels;
    };
    auto restart = [&](const char* trace) {
        Graphics_Shutdown();
        if (trace)
            setenv("RUNNER_GL_TRACE", trace, 1);
        else
            unsetenv("RUNNER_GL_TRACE");
        GLApi_TraceReset();
        ASSERT_TRUE(Start(GRDriver_Headless));
        ASSERT_TRUE(Start_Frame());
        GR_Clear(kBlue, 1.0f, 3);
    };
    const std::vector<uint32_t> plain = frame();
    EXPECT_FALSE(GLApi_Traced());
    for (const char* trace : {"1", "finish"}) {
        SCOPED_TRACE(trace);
        restart(trace);
        ASSERT_TRUE(GLApi_Traced());
        ExpectSamePicture(frame(), plain, kBlue, "traced");
        int count = 0;
        const char* const* names = nullptr;
        const GLApiTraceCounts* counts = GLApi_TraceCounts(&count, &names);
        auto calls = [&](const char* name) {
            for (int i = 0; i < count; ++i)
                if (std::strcmp(names[i], name) == 0) return counts[i].calls;
            return -1.0;
        };
        EXPECT_GE(calls("glDrawArrays"), 2);
        EXPECT_GE(calls("glClearBufferfv"), 1);
        EXPECT_GE(calls("glReadPixels"), 1);
        EXPECT_EQ(calls("glGetShaderInfoLog"), 0);
    }
    restart(nullptr);
    EXPECT_FALSE(GLApi_Traced());
    ExpectSamePicture(frame(), plain, kBlue, "untraced again");
}

// A real window: the same frame through SDL's OpenGL context. Runs itself
// under xvfb-run when that is installed; the child does the drawing.
TEST(GLWindow, UnderXvfb)
{
    if (std::getenv("RUNNER_GL_WINDOW_CHILD")) {
        const char* error = "";
        PlatformWindow* window = PlatformWindow_Create("device test", 64, 48, PlatformWindow_Hidden, &error);
        ASSERT_NE(window, nullptr) << error;
        g_Display = GRDisplay{};
        Display_SetDriver(GRDriver_Default);
        Display_SetMaxSize(64, 48);
        ASSERT_TRUE(Graphics_InitDisplay(window, 64, 48, DisplayFlag_ShowOnce));
        ASSERT_NE(GR_Device, nullptr);
        // Twice: the first present shows the window, which takes the second frame.
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_TRUE(Start_Frame());
            GR_Clear(kBlue, 1.0f, 3);
            QuadColour(8, 8, 24, 24, kRed);
            QuadColour(40, 30, 60, 34, kGreen);
            ASSERT_TRUE(End_Frame(true));
        }
        // What the window shows, read from the X server, is the frame pixel for pixel.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        XImage* shown = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, 64, 48, AllPlanes, ZPixmap);
        ASSERT_NE(shown, nullptr);
        std::vector<uint32_t> frame(64 * 48);
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint32_t& c = frame[size_t(y) * 64 + size_t(x)];
                ASSERT_TRUE(Graphics_GetPixel(x, y, &c));
                const unsigned long rgb = XGetPixel(shown, x, y); // 0xRRGGBB
                wrong += (c & 0xFFFFFFu) != (((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
            }
        XDestroyImage(shown);
        EXPECT_EQ(wrong, 0) << "pixels of the window that differ from the frame";
        EXPECT_EQ(frame[10 * 64 + 10], kRed);
        EXPECT_EQ(frame[32 * 64 + 50], kGreen);
        EXPECT_EQ(frame[40 * 64 + 10], kBlue);
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(12, 20, &c));
        EXPECT_EQ(c, kRed);
        Graphics_Shutdown();
        PlatformWindow_Destroy(window);
        return;
    }
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    char exe[4096] = {};
    ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // The child checks no leaks: SDL, D-Bus and the GLX driver keep theirs.
    std::string cmd = "RUNNER_GL_WINDOW_CHILD=1 ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 xvfb-run -a '" + std::string(exe) +
                      "' --gtest_filter=GLWindow.UnderXvfb > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the window child failed: " << cmd;
}

namespace {

// A surface of w x h pixels, each colour channel and the alpha from a hash
// of its place (one in three opaque).
GRTexture* HashedSurface(int w, int h, uint32_t seed)
{
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t k = (uint32_t(i) + seed) * 2654435761u;
        pixels[i] = (k & 0x00FFFFFFu) | ((i + seed) % 3 == 0 ? 0xFF000000u : (k >> 24) << 24);
    }
    GRTexture* t = GR_Texture_Create(w, h, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GR_Surface_WritePixels(pixels.data(), t, 0, 0, w, h);
    return t;
}

// Copies one texel to a pixel of a surface over another (corners in
// pixels, texels as fractions of the texture), into that surface's port,
// under the device's scissor (x, y, width, height) where one is given.
void CopyOnto(GRTexture* to, GRTexture* from, float x0, float y0, float x1, float y1, uint32_t colour = kWhite,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1, const int* scissor = nullptr)
{
    EXPECT_TRUE(GR_SetRenderTarget(0, to));
    GR_SetViewport(0, 0, to->width, to->height);
    Graphics_SetViewArea(0, 0, float(to->width), float(to->height), 0);
    if (scissor) GR_Device->SetScissor(scissor[0], scissor[1], scissor[0] + scissor[2], scissor[1] + scissor[3]);
    QuadTextured(from, x0, y0, x1, y1, colour, u0, v0, u1, v1);
    GR_Batch_Flush();
    if (scissor) GR_Device->SetScissor(0, 0, to->width, to->height);
}

// The blends a device makes in memory: the normal blend and the multiply
// (none of the source, the target times the source's colour and alpha).
struct BlendMadeInMemory {
    const char* what;
    int src, dst, srcAlpha, dstAlpha;
};
const BlendMadeInMemory kBlendsMadeInMemory[] = {{"the normal blend", 5, 6, 5, 6}, {"the multiply", 1, 3, 1, 5}};

void SetBlendMadeInMemory(const BlendMadeInMemory& b, bool depthTested)
{
    ClearForTheTwoPaths(depthTested, b.src, b.dst);
    g_RenderStateManager.SetState(RS_SrcBlendAlpha, uint32_t(b.srcAlpha));
    g_RenderStateManager.SetState(RS_DestBlendAlpha, uint32_t(b.dstAlpha));
}

} // namespace

// Where the driver draws on the CPU, a copy of a surface blended over
// another by the normal blend or the multiply (none of the source, the
// target times the source's colour and alpha), one texel to a pixel, is
// made in memory (IGRDevice::BlendedCopies) and the surface's pixels are
// written back when something else needs them. Every pair of a colour, an
// alpha and the colour under it, blended so, comes out as the driver blends
// it: each channel of a 2048 x 2048 copy, against the same copy drawn with
// a depth test that always passes (the driver's own draw).
TEST_F(GLPixelTest, CopiesBlendedInMemoryAreTheDriversBlendToTheBit)
{
    constexpr int kSide = 2048;
    std::vector<uint32_t> above(size_t(kSide) * kSide), under(above.size());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The colour and the alpha by place, the colour under them by
            // block: each channel a quarter of the 256 of them.
            const uint32_t c = uint32_t(x & 255), a = uint32_t(y & 255), d = uint32_t((x >> 8) + 8 * (y >> 8));
            above[size_t(y) * kSide + size_t(x)] = c | c << 8 | c << 16 | a << 24;
            under[size_t(y) * kSide + size_t(x)] = d | (d + 64) << 8 | (d + 128) << 16 | (d + 192) << 24;
        }
    for (const BlendMadeInMemory& b : kBlendsMadeInMemory) {
        std::vector<uint32_t> pictures[2];
        uint64_t blended[2] = {};
        for (int depthTested = 0; depthTested < 2; ++depthTested) {
            GRTexture* from = GR_Texture_Create(kSide, kSide, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
            GRTexture* to = GR_Texture_Create(kSide, kSide, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
            GR_Surface_WritePixels(above.data(), from, 0, 0, kSide, kSide);
            GR_Surface_WritePixels(under.data(), to, 0, 0, kSide, kSide);
            SetBlendMadeInMemory(b, depthTested != 0);
            const uint64_t before = GR_Device->BlendedCopies();
            CopyOnto(to, from, 0, 0, kSide, kSide);
            blended[depthTested] = GR_Device->BlendedCopies() - before;
            pictures[depthTested] = SurfacePixels(to, kSide, kSide);
            ASSERT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
            GR_Texture_Free(from);
            GR_Texture_Free(to);
        }
        ExpectSamePicture(pictures[0], pictures[1], 0, b.what);
        EXPECT_EQ(blended[0], 1u) << b.what;
        EXPECT_EQ(blended[1], 0u) << b.what;
    }
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    Graphics_SetBlendMode(0);
}

// Where the driver draws on the CPU, a tint over texels all opaque white,
// blended by the normal blend or the multiply, is made in memory
// (IGRDevice::BlendedFills). Each row of a 256 x 4096 surface, every colour
// under it along the row, takes a tint of its own (the alpha by row, each
// alpha with 48 colours), and the picture is the driver's draw of the same
// tints to the bit.
TEST_F(GLPixelTest, TintsBlendedInMemoryAreTheDriversBlendToTheBit)
{
    constexpr int kWidth = 256, kSets = 16, kHeight = 256 * kSets;
    std::vector<uint32_t> under(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t d = uint32_t(x + y / 256);
            under[size_t(y) * kWidth + size_t(x)] = (d & 255) | ((d + 64) & 255) << 8 | ((d + 128) & 255) << 16 |
                                                      ((d + 192) & 255) << 24;
        }
    std::vector<uint32_t> white(64, kWhite);
    GRTexture* texture = GR_Texture_CreateFromPixels(white.data(), 8, 8);
    ASSERT_NE(texture, nullptr);
    for (const BlendMadeInMemory& b : kBlendsMadeInMemory) {
        std::vector<uint32_t> pictures[2];
        uint64_t blended[2] = {};
        for (int placed = 0; placed < 2; ++placed) {
            g_BatchFills = placed != 0;
            GRTexture* to = GR_Texture_Create(kWidth, kHeight, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
            GR_Surface_WritePixels(under.data(), to, 0, 0, kWidth, kHeight);
            SetBlendMadeInMemory(b, false);
            const uint64_t before = GR_Device->BlendedFills();
            for (int y = 0; y < kHeight; ++y) {
                const uint32_t a = uint32_t(y & 255), r = (uint32_t(y / 256) * 16 + a * 5) & 255;
                const uint32_t tint = r | ((r + 85) & 255) << 8 | ((r + 170) & 255) << 16 | a << 24;
                CopyOnto(to, texture, 0, float(y), kWidth, float(y + 1), tint, 0, 0, 0.5f, 0.125f);
            }
            blended[placed] = GR_Device->BlendedFills() - before;
            pictures[placed] = SurfacePixels(to, kWidth, kHeight);
            ASSERT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
            GR_Texture_Free(to);
        }
        ExpectSamePicture(pictures[1], pictures[0], 0, b.what);
        EXPECT_EQ(blended[1], uint64_t(kHeight)) << b.what;
        EXPECT_EQ(blended[0], 0u) << b.what;
    }
    g_BatchFills = true;
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    Graphics_SetBlendMode(0);
    GR_Texture_Free(texture);
}

// Where the driver draws on the CPU, copies off the grid of a target kept
// smaller (a HUD over a picture stretched a whole number of times) are
// tinted and blended in memory over the parts of the target they touch
// (IGRDevice::BlendedCopies). A 258 x 516 surface, kept at half its size,
// takes 256 rectangles of a row of every texel level, each rectangle under
// a tint of its own (every level of each channel), sixteen to a draw, by
// the normal blend over a picture of many colours and by the multiply over
// opaque white (which shows each tinted texel as it is); the pictures are
// the driver's draws of the same copies to the bit.
TEST_F(GLPixelTest, TintedCopiesOffTheGridAreTheDriversTintToTheBit)
{
    constexpr int kWidth = 258, kHeight = 516;
    std::vector<uint32_t> row(256);
    for (uint32_t x = 0; x < 256; ++x) row[x] = x | ((x * 3 + 1) & 255) << 8 | ((x * 7 + 5) & 255) << 16 | x << 24;
    GRTexture* texels = GR_Texture_CreateFromPixels(row.data(), 256, 1);
    ASSERT_NE(texels, nullptr);
    for (const BlendMadeInMemory& b : kBlendsMadeInMemory) {
        const bool multiply = b.src == 1;
        std::vector<uint32_t> base(size_t(kWidth / 2) * (kHeight / 2));
        for (size_t i = 0; i < base.size(); ++i)
            base[i] = multiply ? 0xFFFFFFFFu : uint32_t(i) * 2654435761u;
        GRTexture* picture = GR_Texture_Create(kWidth / 2, kHeight / 2, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
        GR_Surface_WritePixels(base.data(), picture, 0, 0, kWidth / 2, kHeight / 2);
        std::vector<uint32_t> pictures[2];
        uint64_t blended[2] = {};
        for (int told = 0; told < 2; ++told) {
            g_BatchAlignedCopies = told != 0;
            GRTexture* to = GR_Texture_Create(kWidth, kHeight, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
            EXPECT_TRUE(GR_SetRenderTarget(0, to));
            GR_SetViewport(0, 0, kWidth, kHeight);
            Graphics_SetViewArea(0, 0, float(kWidth), float(kHeight), 0);
            SetBlendMadeInMemory(b, false);
            g_RenderStateManager.SetState(RS_BlendEnable, 0);
            QuadTextured(picture, 0, 0, kWidth, kHeight); // kept at half the size
            GR_Batch_Flush();
            g_RenderStateManager.SetState(RS_BlendEnable, 1);
            const uint64_t before = GR_Device->BlendedCopies();
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t tint = ((i * 5 + 3) & 255) | i << 8 | ((i * 11 + 7) & 255) << 16 | i << 24;
                QuadTextured(texels, 1, float(1 + 2 * i), 257, float(3 + 2 * i), tint);
                if (i % 16 == 15) GR_Batch_Flush();
            }
            blended[told] = GR_Device->BlendedCopies() - before;
            pictures[told] = SurfacePixels(to, kWidth, kHeight);
            ASSERT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
            GR_Texture_Free(to);
        }
        ExpectSamePicture(pictures[1], pictures[0], 0, b.what);
        EXPECT_EQ(blended[1], 16u) << b.what;
        EXPECT_EQ(blended[0], 0u) << b.what;
        GR_Texture_Free(picture);
    }
    g_BatchAlignedCopies = true;
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    Graphics_SetBlendMode(0);
    GR_Texture_Free(texels);
}

// Copies blended over surfaces, and what comes after them: each case drawn
// as it is and again with a depth test that always passes (every draw the
// driver's), the surfaces it drew into read back and drawn over the back
// buffer. The copies made in memory are those one texel to a pixel between
// surfaces by the normal blend, untinted and point sampled (placed anywhere
// over the target, under a scissor, from part of the source, one after
// another back and forth); their neighbours are drawn by the driver; and
// what follows a copy made in memory (a draw from the surface, a read, a
// write, a clear, a draw into it) finds its pixels. Pixels written back and
// not written since are read from memory by the next copy (kept), those
// written since from the surface; so are those of a whole source read for a
// copy (copied from again or copied over next), until it is written.
TEST_F(GLPixelTest, CopiesBlendedInMemoryAndWhatFollowsThemDrawWhatTheDriverDraws)
{
    enum Then { Nothing, Back, Read, Written, Cleared, DrawnInto, Freed, DrawnFromThenBack, DrawnFromIntoThenBack, ReadCleared };
    struct Case {
        std::string what;
        float x0 = 0, y0 = 0, x1 = 24, y1 = 20;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        uint32_t colour = kWhite;
        int src = 5, dst = 6;
        bool filtered = false, sprite = false;
        int scissor[4] = {0, 0, 24, 20};
        Then then = Nothing;
        uint64_t blended = 1; // copies made in memory
        uint64_t kept = 0;    // reads of a surface left out, its pixels in memory still its own
    };
    const std::vector<Case> cases = {
        {.what = "over the whole surface"},
        {.what = "at an offset", .x0 = 5, .y0 = 3, .x1 = 17, .y1 = 13, .u1 = 0.5f, .v1 = 0.5f},
        {.what = "past the surface's corner", .x0 = -6, .y0 = -5, .x1 = 18, .y1 = 15},
        {.what = "past the far corner", .x0 = 10, .y0 = 9, .x1 = 34, .y1 = 29},
        {.what = "under a scissor", .scissor = {3, 4, 11, 7}},
        {.what = "from part of the source", .x0 = 2, .y0 = 1, .x1 = 8, .y1 = 11, .u0 = 0.25f, .v0 = 0.5f, .u1 = 0.5f,
         .v1 = 1},
        {.what = "then back over the source", .then = Back, .blended = 2, .kept = 1},
        {.what = "then read, then copied again", .then = Read, .blended = 2, .kept = 2},
        {.what = "then drawn from, then back over the source", .then = DrawnFromThenBack, .blended = 2, .kept = 2},
        {.what = "then drawn from and into, then back over the source", .then = DrawnFromIntoThenBack,
         .blended = 2, .kept = 1},
        {.what = "then partly written, then copied again", .then = Written, .blended = 2, .kept = 1},
        {.what = "then cleared, then copied again", .then = Cleared, .blended = 2, .kept = 1},
        {.what = "then read, cleared, then copied again", .then = ReadCleared, .blended = 2, .kept = 1},
        {.what = "then drawn into with a rectangle", .then = DrawnInto},
        {.what = "then its source freed and made again", .then = Freed, .blended = 2},
        {.what = "additive", .dst = 2, .blended = 0},
        {.what = "source alpha over one", .src = 5, .dst = 1, .blended = 0},
        {.what = "alpha below 1", .colour = 0x80FFFFFF, .blended = 0},
        {.what = "tinted", .colour = 0xFF80C0FF, .blended = 0},
        {.what = "filtered", .filtered = true, .blended = 0},
        {.what = "mirrored", .u0 = 1, .u1 = 0, .blended = 0},
        {.what = "twice its size", .x1 = 48, .y1 = 40, .blended = 0},
        {.what = "from a sprite's texture", .sprite = true, .blended = 0},
    };
    const std::vector<uint32_t> texels = MixedTexels();
    auto frame = [&](const Case& c, bool depthTested, uint64_t* blended, uint64_t* kept) {
        GRTexture* a = HashedSurface(24, 20, 1);
        GRTexture* b = HashedSurface(24, 20, 7);
        GRTexture* sprite = GR_Texture_CreateFromPixels(texels.data(), 16, 12);
        GRTexture* from = c.sprite ? sprite : a;
        ClearForTheTwoPaths(depthTested, c.src, c.dst);
        Graphics_SetTextureFilterAll(c.filtered);
        const uint64_t before = GR_Device->BlendedCopies(), keptBefore = GR_Device->KeptPixelReads();
        auto copy = [&](GRTexture* to, GRTexture* source) {
            const float w = c.sprite ? 16.0f / 24 : 1, h = c.sprite ? 12.0f / 20 : 1;
            CopyOnto(to, source, c.x0, c.y0, c.x0 + (c.x1 - c.x0) * w, c.y0 + (c.y1 - c.y0) * h, c.colour, c.u0, c.v0,
                     c.u1, c.v1, c.scissor);
        };
        copy(b, from);
        std::vector<uint32_t> between;
        switch (c.then) {
        case Nothing: break;
        case Back: copy(a, b); break;
        case Read:
            between = SurfacePixels(b, 24, 20);
            copy(b, from);
            break;
        case Written: {
            const uint32_t patch[6] = {kRed, kGreen, kBlue, 0x40102030, 0, kWhite};
            GR_Surface_WritePixels(patch, b, 4, 5, 3, 2);
            copy(b, from);
            break;
        }
        case ReadCleared:
            between = SurfacePixels(b, 24, 20);
            [[fallthrough]];
        case Cleared:
            EXPECT_TRUE(GR_SetRenderTarget(0, b));
            GR_Clear(0x60204080, 1.0f, 1);
            copy(b, from);
            break;
        case DrawnInto:
            EXPECT_TRUE(GR_SetRenderTarget(0, b));
            Graphics_SetViewArea(0, 0, 24, 20, 0);
            QuadColour(3, 2, 15, 9, 0x80FF8040);
            GR_Batch_Flush();
            break;
        case Freed:
            GR_Texture_Free(a);
            a = HashedSurface(24, 20, 3);
            copy(a, b);
            break;
        case DrawnFromThenBack:
        case DrawnFromIntoThenBack:
            EXPECT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
            GR_SetViewport(0, 0, 64, 48);
            Graphics_SetViewArea(0, 0, 64, 48, 0);
            QuadTextured(b, 30, 20, 54, 40, 0xC0FFFFFF); // tinted: drawn by the driver
            GR_Batch_Flush();
            if (c.then == DrawnFromIntoThenBack) {
                EXPECT_TRUE(GR_SetRenderTarget(0, b));
                Graphics_SetViewArea(0, 0, 24, 20, 0);
                QuadColour(3, 2, 15, 9, 0x80FF8040);
                GR_Batch_Flush();
            }
            copy(a, b);
            break;
        }
        *blended = GR_Device->BlendedCopies() - before;
        *kept = GR_Device->KeptPixelReads() - keptBefore;
        std::vector<uint32_t> picture = SurfacePixels(b, 24, 20);
        const std::vector<uint32_t> source = SurfacePixels(a, 24, 20);
        picture.insert(picture.end(), source.begin(), source.end());
        picture.insert(picture.end(), between.begin(), between.end());
        // The surface drawn over the back buffer by the driver.
        EXPECT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
        GR_SetViewport(0, 0, 64, 48);
        Graphics_SetViewArea(0, 0, 64, 48, 0);
        g_RenderStateManager.SetState(RS_ZEnable, 0);
        SetBlendAndFilter(true, false, false);
        QuadTextured(b, 3, 1, 51, 41, 0xC0FFFFFF);
        GR_Batch_Flush();
        const std::vector<uint32_t> back = BackBufferPixels();
        picture.insert(picture.end(), back.begin(), back.end());
        for (GRTexture* t : {a, b, sprite}) GR_Texture_Free(t);
        return picture;
    };
    for (const Case& c : cases) {
        uint64_t blendedFast = 0, blendedPlain = 0, keptFast = 0, keptPlain = 0;
        const std::vector<uint32_t> fast = frame(c, false, &blendedFast, &keptFast),
                                    plain = frame(c, true, &blendedPlain, &keptPlain);
        ExpectSamePicture(fast, plain, 0, c.what.c_str());
        EXPECT_EQ(blendedFast, c.blended) << c.what;
        EXPECT_EQ(blendedPlain, 0u) << c.what;
        EXPECT_EQ(keptFast, c.kept) << c.what;
        EXPECT_EQ(keptPlain, 0u) << c.what;
        // Read again where they are kept: the same pictures.
        g_DeviceKeepsKnownPixels = false;
        uint64_t blendedRead = 0, keptRead = 0;
        const std::vector<uint32_t> read = frame(c, false, &blendedRead, &keptRead);
        g_DeviceKeepsKnownPixels = true;
        EXPECT_EQ(read, fast) << c.what << ", read again";
        EXPECT_EQ(blendedRead, c.blended) << c.what << ", read again";
        EXPECT_EQ(keptRead, 0u) << c.what << ", read again";
    }
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    Graphics_SetBlendMode(0);
    Graphics_SetTextureFilterAll(false);
}

// A surface blended onto in memory (see the tests above) and then
// copied over whole, unblended and untinted, has its pixels in memory left
// unwritten to the driver (IGRDevice::CoveredWriteBacks): the copy writes
// every one of them. Any other copy after the blend has them written back
// first. Each case is drawn so and again with a depth test that always
// passes (the driver draws every copy), and the surface's pixels are the
// same to the bit.
TEST_F(GLPixelTest, ASurfaceBlendedInMemoryThenCopiedOverWhollyIsNotWrittenBack)
{
    struct Case {
        const char* what;
        float x0 = 0, y0 = 0, x1 = 24, y1 = 20;
        bool blended = false;
        uint32_t colour = kWhite;
        int scissor[4] = {0, 0, 24, 20};
        uint64_t covered = 0;
    };
    const Case cases[] = {
        {.what = "copied over all of it", .covered = 1},
        {.what = "copied over more than all of it", .x0 = -2, .y0 = -1, .x1 = 22, .y1 = 19},
        {.what = "copied over part of it", .x0 = 3, .y0 = 2, .x1 = 27, .y1 = 22},
        {.what = "copied over all of it under a scissor", .scissor = {2, 1, 9, 7}},
        {.what = "copied blended over all of it", .blended = true},
        {.what = "copied tinted over all of it", .colour = 0xFF80C0FF},
        {.what = "copied at half alpha over all of it", .colour = 0x80FFFFFF},
    };
    auto draw = [](const Case& c, bool depthTested, uint64_t* blended, uint64_t* covered) {
        GRTexture* a = HashedSurface(24, 20, 1);
        GRTexture* b = HashedSurface(24, 20, 7);
        GRTexture* over = HashedSurface(24, 20, 4);
        ClearForTheTwoPaths(depthTested, 5, 6);
        Graphics_SetTextureFilterAll(false);
        const uint64_t blendedBefore = GR_Device->BlendedCopies();
        CopyOnto(b, a, 0, 0, 24, 20);
        *blended = GR_Device->BlendedCopies() - blendedBefore;
        g_RenderStateManager.SetState(RS_BlendEnable, c.blended ? 1 : 0);
        const uint64_t before = GR_Device->CoveredWriteBacks();
        CopyOnto(b, over, c.x0, c.y0, c.x1, c.y1, c.colour, 0, 0, 1, 1, c.scissor);
        *covered = GR_Device->CoveredWriteBacks() - before;
        std::vector<uint32_t> pixels = SurfacePixels(b, 24, 20);
        EXPECT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
        GR_SetViewport(0, 0, 64, 48);
        Graphics_SetViewArea(0, 0, 64, 48, 0);
        for (GRTexture* t : {a, b, over}) GR_Texture_Free(t);
        return pixels;
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels[2]; // [depth tested]
        uint64_t blended[2] = {}, covered[2] = {};
        for (int tested = 0; tested < 2; ++tested)
            pixels[tested] = draw(c, tested == 1, &blended[tested], &covered[tested]);
        ExpectSamePicture(pixels[0], pixels[1], 0, c.what);
        EXPECT_EQ(blended[0], 1u) << c.what;
        EXPECT_EQ(covered[0], c.covered) << c.what;
        EXPECT_EQ(covered[1], 0u) << c.what;
    }
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    SetBlendAndFilter(true, false, false);
}

// A surface's clear, its own or the one a surface made again at a freed
// one's size starts with, waits for what follows it: where the first draw
// into the surface is an unblended, untinted copy over every pixel of it,
// the clear is left out (IGRDevice::CoveredClears); any other first draw,
// or a read, has it made. Each case is drawn so, and again with the
// surface read right after its clear (which makes it), and the surface's
// pixels are the same to the bit.
TEST_F(GLPixelTest, AClearTheFirstCopyWritesOverWhollyIsLeftOut)
{
    struct Case {
        const char* what;
        bool taken; // made again at a freed surface's size (else cleared to kRed)
        float x0, y0, x1, y1;
        bool blended = false;
        uint32_t colour = kWhite;
        int scissor[4] = {0, 0, 16, 12};
        uint64_t covered = 0;
    };
    const Case cases[] = {
        {"cleared, copied over all of it", false, 0, 0, 16, 12, false, kWhite, {0, 0, 16, 12}, 1},
        {"made again, copied over all of it", true, 0, 0, 16, 12, false, kWhite, {0, 0, 16, 12}, 1},
        {"cleared, copied over more than all of it", false, -2, -1, 14, 11, false, kWhite, {0, 0, 16, 12}, 0},
        {"cleared, copied over part of it", false, 3, 2, 19, 14, false, kWhite, {0, 0, 16, 12}, 0},
        {"made again, copied over part of it", true, 3, 2, 19, 14, false, kWhite, {0, 0, 16, 12}, 0},
        {"cleared, copied over all of it under a scissor", false, 0, 0, 16, 12, false, kWhite, {2, 1, 9, 7}, 0},
        {"cleared, copied blended over all of it", false, 0, 0, 16, 12, true},
        {"made again, copied blended over all of it", true, 0, 0, 16, 12, true},
        {"cleared, copied tinted over all of it", false, 0, 0, 16, 12, false, 0xFF80C0FF},
        {"cleared, copied at half alpha over all of it", false, 0, 0, 16, 12, false, 0x80FFFFFF},
    };
    auto draw = [](const Case& c, bool readFirst, uint64_t* covered) {
        GRTexture* source = HashedSurface(16, 12, 5); // translucent texels among opaque ones
        GRTexture* target = HashedSurface(16, 12, 9);
        if (c.taken) {
            GR_Texture_Free(target);
            target = GR_Texture_Create(16, 12, 1, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
            EXPECT_TRUE(GR_Texture_Prefetch(target));
        } else {
            EXPECT_TRUE(GR_SetRenderTarget(0, target));
            GR_SetViewport(0, 0, 16, 12); // (a part of the surface is cleared by a draw)
            GR_Clear(kRed, 1.0f, 1);
        }
        if (readFirst) (void)SurfacePixel(target, 0, 0);
        SetBlendAndFilter(c.blended, false, false);
        const uint64_t before = GR_Device->CoveredClears();
        CopyOnto(target, source, c.x0, c.y0, c.x0 + 16, c.y0 + 12, c.colour, 0, 0, 1, 1, c.scissor);
        *covered = GR_Device->CoveredClears() - before;
        std::vector<uint32_t> pixels = SurfacePixels(target, 16, 12);
        EXPECT_TRUE(GR_SetRenderTarget(0, GR_GetBackBufferTexture()));
        GR_SetViewport(0, 0, 64, 48);
        Graphics_SetViewArea(0, 0, 64, 48, 0);
        GR_Texture_Free(source);
        GR_Texture_Free(target);
        return pixels;
    };
    for (const Case& c : cases) {
        uint64_t covered = 0, coveredMade = 0;
        const std::vector<uint32_t> left = draw(c, false, &covered), made = draw(c, true, &coveredMade);
        EXPECT_EQ(left, made) << c.what;
        EXPECT_EQ(covered, c.covered) << c.what;
        EXPECT_EQ(coveredMade, 0u) << c.what;
    }
    SetBlendAndFilter(true, false, false);
}
