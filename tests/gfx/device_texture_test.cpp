// Device textures: creation from pixels and encoded data, the CPU copy,
// device objects with mipmaps, sampler binding, the render-target stack and
// read-back of targets on the real device.
#include "core/command_line.h"
#include "device_fixture.h"
#include "gfx/device_matrices.h"
#include "gfx/gr_texture.h"
#include "gfx/window_geometry.h"
#include "image_fixtures.h"
#include "value/error.h"

#include <cstring>

namespace {

class DeviceTextureTest : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(Start(GRDriver_Recording)); }

    const CGRRecordingDevice::Texture& DeviceOf(const GRTexture* t) { return Rec()->textures.at(t->device - 1); }
};

uint32_t Word(const GRTexture* t, int x, int y)
{
    uint32_t w;
    std::memcpy(&w, t->pixels + (size_t(y) * t->width + x) * 4, 4);
    return w;
}

Bytes Raw(int32_t width, int32_t height, int32_t flag, size_t pixelBytes)
{
    Bytes b(16 + pixelBytes, 0x7F);
    std::memcpy(b.data(), "RAW ", 4);
    std::memcpy(b.data() + 4, &width, 4);
    std::memcpy(b.data() + 8, &height, 4);
    std::memcpy(b.data() + 12, &flag, 4);
    return b;
}

} // namespace

TEST_F(DeviceTextureTest, CopySurfaceReplicatesTheEdgesForFiltering)
{
    GRTexture* t = GR_Texture_Create(16, 16, 0, 0, GRTexFmt_RGBA8);
    std::vector<uint32_t> src(100);
    for (int i = 0; i < 100; ++i) src[i] = 0xFF000000u | uint32_t(i);
    ASSERT_TRUE(Graphics_CopySurface(t, 10, 10, src.data(), 400, GRTexFmt_RGBA8));
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(Word(t, 0, y), src[y * 10]);
        EXPECT_EQ(Word(t, 10, y), src[y * 10 + 9]) << "column 10, row " << y;
        EXPECT_EQ(Word(t, 11, y), 0u) << "only one column is repeated";
    }
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Word(t, x, 10), src[90 + x]) << "row 10, column " << x;
    EXPECT_EQ(Word(t, 10, 10), src[99]);
    EXPECT_EQ(Word(t, 0, 11), 0u);

    std::string out = Printed([&] { EXPECT_FALSE(Graphics_CopySurface(t, 10, 10, src.data(), 399, 6)); });
    EXPECT_NE(out.find("does not have enough data"), std::string::npos);
    out = Printed([&] { EXPECT_FALSE(Graphics_CopySurface(t, 10, 10, src.data(), 400, GRTexFmt_R8)); });
    EXPECT_NE(out.find("does not match format"), std::string::npos);
    EXPECT_TRUE(Graphics_CopySurface(t, 0, 10, src.data(), 0, GRTexFmt_R8)) << "nothing to copy";
    GR_Texture_Free(t);
}

TEST_F(DeviceTextureTest, CreationClampsToTheMaximumSideExceptTargets)
{
    g_Display.featureLevel = 0x9300;
    GR_SetMaxTextureSize();
    EXPECT_EQ(GR_GetMaxTextureSize(), 4096);
    GRTexture* plain = GR_Texture_Create(5000, 10, 0, 0, GRTexFmt_RGBA8);
    GRTexture* target = GR_Texture_Create(5000, 10, 3, GRTexCreate_RenderTarget | GRTexCreate_Depth, 6);
    GRTexture* empty = GR_Texture_Create(0, 10, 0, 0, GRTexFmt_RGBA8);
    EXPECT_EQ(plain->width, 4096);
    EXPECT_NE(plain->pixels, nullptr);
    EXPECT_EQ(target->width, 5000);
    EXPECT_EQ(target->pixels, nullptr);
    EXPECT_EQ(target->mipCount, 0);
    EXPECT_TRUE(target->flags & GRTexFlag_Depth);
    EXPECT_FALSE(GR_Texture_Prefetch(empty)) << "an empty texture never gets device objects";
    for (GRTexture* t : {plain, target, empty}) GR_Texture_Free(t);

    const struct { int32_t level; int side; } kLevels[] = {
        {0xb100, 16384}, {0xb000, 16384}, {0xa100, 8192}, {0xa000, 8192}, {0x9300, 4096}, {0x9200, 2048}, {0, 2048},
    };
    for (const auto& c : kLevels) {
        g_Display.featureLevel = c.level;
        GR_SetMaxTextureSize();
        EXPECT_EQ(GR_GetMaxTextureSize(), c.side) << std::hex << c.level;
    }
    g_Display.featureLevel = 0xb000;
    GR_SetMaxTextureSize();
}

TEST_F(DeviceTextureTest, SidesBeyond16384AreRefusedWithAMessage)
{
    g_CommandLine.headless = true; // the message goes to the error console
    GRTexture* largest = GR_Texture_Create(16384, 16384, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GRTexture* wide = GR_Texture_Create(16385, 1, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    EXPECT_TRUE(GR_Texture_Prefetch(largest));
    const std::string err = Printed([&] { EXPECT_FALSE(GR_Texture_Prefetch(wide)); });
    EXPECT_NE(err.find("Attempting to create a texture of size 16385 x 1 in SetupD3DTexture, this is bigger than "
                       "the maximum allowable dimension (16384)"),
              std::string::npos)
        << err;
    EXPECT_EQ(wide->device, 0u);
    GR_Texture_Free(largest);
    GR_Texture_Free(wide);
    g_CommandLine.headless = false;
}

TEST_F(DeviceTextureTest, MipLevelsFollowTheMipStateAndCount)
{
    const struct { int w, h, mipCount; uint32_t create; int state; int levels; } kCases[] = {
        {256, 64, 2, GRTexCreate_MipCount, 2, 3}, // limited by the count
        {256, 64, 0, 0, 2, 1},                    // mip state 2 needs a count
        {256, 64, 0, 0, 1, 9},                    // every halving of 256
        {256, 64, 2, GRTexCreate_MipCount, 0, 1},
        {3, 1, 0, 0, 1, 2},
    };
    for (const auto& c : kCases) {
        GRTexture* t = GR_Texture_Create(c.w, c.h, c.mipCount, c.create, GRTexFmt_RGBA8);
        ASSERT_TRUE(GR_Texture_Bind(t, false, c.state, nullptr, 0, 0));
        EXPECT_EQ(t->levels, c.levels) << c.w << "x" << c.h << " state " << c.state;
        EXPECT_EQ(int(DeviceOf(t).flags >> GRTex_LevelShift & 0xFF), c.levels);
        EXPECT_EQ(int(DeviceOf(t).levels.size()), c.levels - 1);
        EXPECT_EQ((t->state & GRTexState_MipsBuilt) != 0, c.levels > 1);
        GR_Texture_Free(t);
    }
    // A render target never gets mipmaps, and the mip state changing makes
    // the device objects again.
    GRTexture* target = GR_Texture_Create(8, 8, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    ASSERT_TRUE(GR_Texture_Bind(target, false, 1, nullptr, 0, 0));
    EXPECT_EQ(target->levels, 1);
    GRTexture* t = GR_Texture_Create(8, 8, 0, 0, GRTexFmt_RGBA8);
    GR_Texture_Bind(t, false, 0, nullptr, 0, 0);
    const GRHandle first = t->device;
    GR_Texture_Bind(t, false, 1, nullptr, 0, 0);
    EXPECT_NE(t->device, first);
    EXPECT_EQ(t->levels, 4);
    EXPECT_FALSE(Rec()->textures[first - 1].live);
    GR_Texture_Bind(t, false, -1, nullptr, 0, 0);
    EXPECT_EQ(t->levels, 4) << "mip state -1 accepts what is there";
    GR_Texture_Free(target);
    GR_Texture_Free(t);
}

TEST_F(DeviceTextureTest, MipmapsAverageTheTexelsBeneath)
{
    // 3 x 1: one level of 1 x 1 from the first pair.
    const uint8_t row[12] = {10, 20, 30, 40, 21, 40, 60, 80, 200, 200, 200, 200};
    GRTexture* t = GR_Texture_CreateFromPixels(row, 3, 1);
    ASSERT_TRUE(GR_Texture_Bind(t, false, 1, nullptr, 0, 0));
    ASSERT_EQ(DeviceOf(t).levels.size(), 1u);
    EXPECT_EQ(DeviceOf(t).levels[0], (std::vector<uint8_t>{15, 30, 45, 60}));
    GR_Texture_Free(t);

    // 2 x 2 blocks: the sum of four shifted right by 2.
    const uint8_t quad[16] = {0, 4, 8, 255, 1, 4, 8, 255, 2, 4, 9, 255, 3, 4, 9, 254};
    t = GR_Texture_CreateFromPixels(quad, 2, 2);
    ASSERT_TRUE(GR_Texture_Bind(t, false, 1, nullptr, 0, 0));
    ASSERT_EQ(DeviceOf(t).levels.size(), 1u);
    EXPECT_EQ(DeviceOf(t).levels[0], (std::vector<uint8_t>{1, 4, 8, 254}));
    GR_Texture_Free(t);
}

TEST_F(DeviceTextureTest, EncodedDataIsSizedNowAndDecodedOnFirstUse)
{
    PngFixture png;
    png.width = 3;
    png.height = 2;
    png.samples.assign(3 * 2 * 4, 200);
    const Bytes pngData = Fixture_PNG(png);
    GRTextureSize size;
    GRTexture* t = GR_Texture_CreateFromData(pngData.data(), uint32_t(pngData.size()), &size, 6, false, GRData_Copy);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(size.width, 3);
    EXPECT_EQ(size.height, 2);
    EXPECT_EQ(size.bitsPerPixel, 32);
    EXPECT_EQ(size.format, GRTexFmt_RGBA8);
    EXPECT_EQ(t->device, 0u);
    EXPECT_TRUE(t->flags & GRTexFlag_NotScalable);
    ASSERT_TRUE(GR_Texture_Prefetch(t));
    EXPECT_EQ(DeviceOf(t).width, 3);
    EXPECT_TRUE(t->flags & GRTexFlag_Created);
    GR_Texture_Unload(t);
    EXPECT_FALSE(t->flags & GRTexFlag_Created);
    EXPECT_TRUE(GR_Texture_Prefetch(t)) << "the pending data stays for the next use";
    GR_Texture_Free(t);

    const Bytes raw16 = Raw(4, 2, 1, 4 * 2 * 2);
    t = GR_Texture_CreateFromData(raw16.data(), uint32_t(raw16.size()), &size, 6, false, GRData_Borrow);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(size.format, GRTexFmt_RGBA4);
    EXPECT_EQ(size.bitsPerPixel, 16);
    ASSERT_TRUE(GR_Texture_Prefetch(t));
    EXPECT_EQ(DeviceOf(t).format, GRTexFmt_RGBA4);
    GR_Texture_Free(t);

    // A "RAW " header claiming more pixels than follow is not drawn.
    const Bytes shortRaw = Raw(64, 64, 0, 16);
    t = GR_Texture_CreateFromData(shortRaw.data(), uint32_t(shortRaw.size()), &size, 6, false, GRData_Borrow);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(GR_Texture_Prefetch(t));
    GR_Texture_Free(t);

    const Bytes unknown = {'B', 'M', 0, 0, 0, 0};
    EXPECT_EQ(GR_Texture_CreateFromData(unknown.data(), uint32_t(unknown.size()), &size, 6, false, GRData_Borrow),
              nullptr);
    Bytes broken = pngData;
    broken.resize(12);
    std::string out = Printed([&] {
        t = GR_Texture_CreateFromData(broken.data(), uint32_t(broken.size()), &size, 6, true, GRData_Borrow);
    });
    ASSERT_NE(t, nullptr);
    EXPECT_NE(out.find("an error occured"), std::string::npos);
    EXPECT_EQ(size.width, 1);
    EXPECT_EQ(size.format, 0);
    EXPECT_EQ(size.bitsPerPixel, 16);
    EXPECT_FALSE(GR_Texture_Prefetch(t)) << "undecodable data makes no device objects";
    GR_Texture_Free(t);
}

TEST_F(DeviceTextureTest, UpdateRegionClipsToTheTexture)
{
    GRTexture* t = GR_Texture_Create(8, 8, 0, 0, GRTexFmt_RGBA8);
    EXPECT_TRUE(GR_Texture_UpdateRegion(t, 0, 0, 4, 4)) << "nothing to do without device objects";
    GR_Texture_Prefetch(t);
    EXPECT_TRUE(GR_Texture_UpdateRegion(t, -2, -2, 4, 4));
    EXPECT_TRUE(GR_Texture_UpdateRegion(t, 9, 0, 4, 4)) << "an empty rectangle";
    GRTexture* target = GR_Texture_Create(8, 8, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    EXPECT_FALSE(GR_Texture_UpdateRegion(target, 0, 0, 1, 1)) << "no CPU copy";
    GR_Texture_Free(t);
    GR_Texture_Free(target);
}

TEST_F(DeviceTextureTest, TargetStackHoldsNineLevels)
{
    GRTexture* surface = GR_Texture_Create(8, 8, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, 6);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_PushTargetStack()) << i;
    EXPECT_FALSE(GR_PushTargetStack());
    EXPECT_EQ(GR_GetTargetStackLevel(), 8);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(GR_PopTargetStack());
    EXPECT_EQ(GR_GetTargetStackLevel(), 0);

    EXPECT_FALSE(GR_SetRenderTarget(4, surface));
    ASSERT_TRUE(GR_PushTargetStack());
    ASSERT_TRUE(GR_SetRenderTarget(0, surface));
    EXPECT_EQ(GR_GetDepthTarget(), surface);
    const auto targets = Rec()->All<GRRecTargets>();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back()->colour[0], surface->device);
    EXPECT_EQ(targets.back()->depth, surface->device);

    std::string out = Printed([&] { GR_SetSamplerTexture(0, surface, false); });
    EXPECT_NE(out.find("Trying to set texture that is also bound as depth buffer - bailing..."), std::string::npos);
    EXPECT_EQ(GR_GetBoundTexture(0), nullptr);
    GRTexture* second = GR_Texture_Create(8, 8, 0, GRTexCreate_RenderTarget, GRTexFmt_RGBA8);
    GR_SetRenderTarget(1, second);
    out = Printed([&] { GR_SetSamplerTexture(1, second, false); });
    EXPECT_NE(out.find("also bound as surface - bailing"), std::string::npos);

    // Freeing a current target is an error and keeps it.
    g_ErrorSuppress = true;
    g_ErrorSeen = false;
    GR_Texture_Free(surface);
    EXPECT_TRUE(g_ErrorSeen);
    g_ErrorSuppress = false;
    EXPECT_EQ(GR_GetRenderTarget(0), surface);

    GR_PopTargetStack();
    GR_PopTargetStack();
    GR_SetRenderTarget(0, GR_GetBackBufferTexture());
    GR_SetRenderTarget(1, nullptr);
    GR_Texture_Free(second);
    GR_Texture_Free(surface);
}

TEST_F(DeviceTextureTest, FlushAllKeepsMarkedTexturesUnlessForced)
{
    GRTexture* kept = GR_Texture_Create(4, 4, 0, GRTexCreate_Keep, GRTexFmt_RGBA8);
    GRTexture* plain = GR_Texture_Create(4, 4, 0, 0, GRTexFmt_RGBA8);
    GR_Texture_Prefetch(kept);
    GR_Texture_Prefetch(plain);
    GR_Texture_FlushAll(false);
    EXPECT_NE(kept->device, 0u);
    EXPECT_EQ(plain->device, 0u);
    EXPECT_NE(plain->pixels, nullptr) << "a flush keeps the CPU copy";
    GR_Texture_FlushAll(true);
    EXPECT_EQ(kept->device, 0u);
    GR_Texture_Free(kept);
    GR_Texture_Free(plain);
}

// --- on the real device ---------------------------------------------------------

namespace {

class GLTargetTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        ASSERT_TRUE(Start_Frame());
    }
};

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

void Quad(GRTexture* t, float x0, float y0, float x1, float y1, uint32_t c)
{
    auto* v = static_cast<V24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, t, 24, 6));
    v[0] = {0, 0, c, x0, y0, 0};
    v[1] = {1, 0, c, x1, y0, 0};
    v[2] = {1, 1, c, x1, y1, 0};
    v[3] = v[2];
    v[4] = {0, 1, c, x0, y1, 0};
    v[5] = v[0];
}

} // namespace

TEST_F(GLTargetTest, RenderTargetsDrawReadBackAndResolve)
{
    for (int samples : {0, 4}) {
        g_Display.aaLevel = samples;
        GRTexture* surface = GR_Texture_Create(16, 8, 0, GRTexCreate_RenderTarget | GRTexCreate_Depth, 6);
        ASSERT_TRUE(GR_PushTargetStack());
        ASSERT_TRUE(GR_SetRenderTarget(0, surface));
        EXPECT_EQ((surface->state & GRTexState_Multisampled) != 0, samples > 0);
        Draw_SetViewArea(0, 0, 16, 8, 0);
        GR_SetViewport(0, 0, 16, 8);
        Graphics_SetScissor(0, 0, 16, 8);
        GR_Clear(0xFF0000FF, 1.0f, 3); // red
        Quad(nullptr, 0, 0, 8, 4, 0xFF00FF00); // green top-left quarter
        GR_PopTargetStack();
        uint8_t* p = GR_Surface_ReadPixels(surface, 0, 0, 16, 8);
        ASSERT_NE(p, nullptr);
        auto at = [&](int x, int y) {
            uint32_t w;
            std::memcpy(&w, p + (y * 16 + x) * 4, 4);
            return w;
        };
        EXPECT_EQ(at(1, 1), 0xFF00FF00u) << "samples " << samples << ": row 0 is the top";
        EXPECT_EQ(at(12, 1), 0xFF0000FFu);
        EXPECT_EQ(at(1, 6), 0xFF0000FFu);
        std::free(p);

        // The surface drawn as a texture into the back buffer.
        GR_SetViewport(0, 0, 64, 48);
        Graphics_SetScissor(0, 0, 64, 48);
        Draw_SetViewArea(0, 0, 64, 48, 0);
        GR_Clear(0xFF000000, 1.0f, 3);
        Quad(surface, 0, 0, 32, 16, 0xFFFFFFFF);
        GR_Batch_Flush();
        uint32_t c = 0;
        ASSERT_TRUE(Graphics_GetPixel(2, 2, &c));
        EXPECT_EQ(c, 0xFF00FF00u);
        ASSERT_TRUE(Graphics_GetPixel(28, 12, &c));
        EXPECT_EQ(c, 0xFF0000FFu);
        GR_Texture_Free(surface);
    }
    g_Display.aaLevel = 0;
}

TEST_F(GLTargetTest, SurfaceFormatsHoldTheirPixels)
{
    const struct { int32_t format; std::vector<uint8_t> pixel; } kCases[] = {
        {GRTexFmt_R8, {0x40}},
        {GRTexFmt_RG8, {0x40, 0x80}},
        {GRTexFmt_RGBA4, {0x21, 0x43}},
        {GRTexFmt_R32F, {0, 0, 0x80, 0x3F}}, // 1.0f
    };
    for (const auto& c : kCases) {
        const int b = GR_FormatBytes(c.format);
        ASSERT_EQ(size_t(b), c.pixel.size());
        std::vector<uint8_t> src;
        for (int i = 0; i < 4; ++i) src.insert(src.end(), c.pixel.begin(), c.pixel.end());
        GRTextureSize size;
        GRTexture* t = GR_Texture_CreateFromPixels(src.data(), uint32_t(src.size()), 2, 2, &size, c.format);
        EXPECT_EQ(size.bitsPerPixel, b * 8);
        ASSERT_TRUE(GR_Texture_Prefetch(t)) << c.format;
        std::vector<uint8_t> back(src.size());
        ASSERT_GE(GR_Device->ReadPixels(t->device, 0, 0, 2, 2, back.data(), uint32_t(2 * b)), 0);
        EXPECT_EQ(back, src) << "format " << c.format;
        GR_Texture_Free(t);
    }
}
