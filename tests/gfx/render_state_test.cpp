#include "device_fixture.h"
#include "gfx/gr_texture.h"

#include <cstring>

namespace {

class RenderStateTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Recording, 64, 48, DisplayFlag_Interpolate));
        GR_Batch_Flush();
        Draw(); // every state object made once
        Rec()->calls.clear();
    }

    // Applies pending states and draws one triangle, which makes the state
    // objects that changed.
    void Draw(GRTexture* texture = nullptr)
    {
        GR_Batch_Flush();
        GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 16, 3);
        GR_Batch_Flush();
    }

    template <class T> const T* Last() { auto all = Rec()->All<T>(); return all.empty() ? nullptr : all.back(); }

    RenderStateManager& rs = g_RenderStateManager;
};

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

} // namespace

TEST_F(RenderStateTest, DirtyBitsCompareWithWhatTheDeviceHas)
{
    EXPECT_EQ(rs.anyDirty, 0u);
    rs.SetState(RS_BlendEnable, 0);
    EXPECT_EQ(rs.renderDirty, 1ull << RS_BlendEnable);
    EXPECT_NE(rs.anyDirty, 0u);
    rs.SetState(RS_BlendEnable, 1); // back to the applied value: nothing to send
    EXPECT_EQ(rs.renderDirty, 0u);
    EXPECT_EQ(rs.anyDirty, 0u);

    rs.SetSamplerState(7, SS_MaxAniso, 4); // bit 78: the second mask word
    EXPECT_EQ(rs.samplerDirty[1], 1ull << 14);
    EXPECT_EQ(rs.anyDirty, 1u);
    rs.SetSamplerState(7, SS_MaxAniso, 16);
    EXPECT_EQ(rs.anyDirty, 0u);

    rs.SetSamplerState(8, 0, 5); // out of range: ignored, read as 0
    rs.SetSamplerState(0, 10, 5);
    EXPECT_EQ(rs.GetSamplerState(8, 0), 0u);
    EXPECT_EQ(rs.GetSamplerState(0, 10), 0u);
    EXPECT_EQ(rs.GetState(36), 0u);
    EXPECT_EQ(rs.anyDirty, 0u);

    rs.SetState(RS_AlphaRef, 9);
    GR_Batch_Flush();
    EXPECT_EQ(rs.anyDirty, 0u);
    EXPECT_EQ(rs.appliedRender[RS_AlphaRef], 9u);
}

TEST_F(RenderStateTest, DeviceStateMarksTheObjectsEachStateFeeds)
{
    struct Case {
        int id;
        uint32_t bits;
    } cases[] = {
        {RS_ZEnable, SM_DepthStencil}, {RS_FillMode, SM_Rasterizer}, {RS_ZWriteEnable, SM_DepthStencil},
        {RS_AlphaTestEnable, SM_PSMaterial}, {RS_SrcBlend, SM_Blend}, {RS_DestBlend, SM_Blend},
        {RS_CullMode, SM_Rasterizer}, {RS_ZFunc, SM_DepthStencil}, {RS_AlphaRef, SM_PSMaterial},
        {RS_BlendEnable, SM_Blend}, {RS_FogEnable, SM_PSMaterial | SM_VSMaterial}, {RS_FogColour, SM_PSMaterial},
        {RS_FogStart, SM_VSMaterial}, {RS_FogEnd, SM_VSMaterial}, {RS_Lighting, SM_VSMaterial},
        {RS_ColourWriteEnable, SM_Blend}, {RS_StencilEnable, SM_DepthStencil}, {RS_StencilFail, SM_DepthStencil},
        {RS_StencilZFail, SM_DepthStencil}, {RS_StencilPass, SM_DepthStencil}, {RS_StencilFunc, SM_DepthStencil},
        {RS_StencilRef, SM_DepthStencil}, {RS_StencilReadMask, SM_DepthStencil},
        {RS_StencilWriteMask, SM_DepthStencil}, {RS_SrcBlendAlpha, SM_Blend}, {RS_DestBlendAlpha, SM_Blend},
        {0, 0}, {3, 0}, {RS_AlphaFunc, 0}, {14, 0}, {16, 0}, {19, 0}, {20, 0}, {22, 0}, {23, 0},
        {RS_SepAlphaEnable, 0},
    };
    for (const Case& c : cases) {
        StateManager::dirty = 0;
        DeviceState_SetRenderState(c.id, 1);
        EXPECT_EQ(StateManager::dirty, c.bits) << "state " << c.id;
    }
}

TEST_F(RenderStateTest, DepthTestAlsoWritesDepthInFirstGenerationGames)
{
    for (int major : {1, 2}) {
        RenderState_SetGameMajorVersion(major);
        DeviceState_SetRenderState(RS_ZWriteEnable, 0);
        DeviceState_SetRenderState(RS_ZEnable, 1);
        EXPECT_EQ(g_DeviceState.depthWrite, major == 1 ? 1 : 0) << major;
    }
    RenderState_SetGameMajorVersion(2);
}

TEST_F(RenderStateTest, EveryBlendModeAndFactorReachesTheDevice)
{
    struct Mode {
        int mode;
        int src, dst, srcA, dstA;
    } modes[] = {{1, 5, 2, 5, 2}, {2, 5, 4, 5, 6}, {7, 5, 6, 5, 6}, {3, 1, 4, 1, 6}, {0, 5, 6, 5, 6}};
    for (const Mode& m : modes) {
        Graphics_SetBlendMode(m.mode);
        Draw();
        const GRRecBlend* b = Last<GRRecBlend>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->desc, (GRBlendDesc{true, m.src, m.dst, m.srcA, m.dstA, 15})) << "mode " << m.mode;
        Rec()->calls.clear();
    }
    // Each factor number through the colour and the alpha mapping.
    const int colour[17] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 1, 14, 15, 1};
    const int alpha[17] = {1, 1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 11, 1, 1, 14, 15, 1};
    for (uint32_t f = 0; f <= 16; ++f) {
        for (int id : {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha}) rs.SetState(id, f);
        rs.SetState(RS_ColourWriteEnable, 0x1A); // only the low four bits count
        rs.SetState(RS_BlendEnable, f & 1);
        Draw();
        const GRRecBlend* b = Last<GRRecBlend>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->desc, (GRBlendDesc{(f & 1) != 0, colour[f], colour[f], alpha[f], alpha[f], 0xA})) << f;
    }
}

TEST_F(RenderStateTest, DepthStencilAndRasterizerMappings)
{
    rs.SetState(RS_ZEnable, 1);
    rs.SetState(RS_ZFunc, 9); // out of range: always
    rs.SetState(RS_StencilEnable, 1);
    rs.SetState(RS_StencilFail, 3);
    rs.SetState(RS_StencilZFail, 9); // out of range: keep
    rs.SetState(RS_StencilPass, 8);
    rs.SetState(RS_StencilFunc, 3);
    rs.SetState(RS_StencilRef, 7);
    rs.SetState(RS_StencilReadMask, 0x1F0);
    rs.SetState(RS_StencilWriteMask, 0x10F);
    rs.SetState(RS_CullMode, 2);
    rs.SetState(RS_FillMode, 1);
    Draw();
    const GRRecDepthStencil* ds = Last<GRRecDepthStencil>();
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->desc, (GRDepthStencilDesc{true, true, 8, true, 0xF0, 0x0F, 3, 1, 8, 3}));
    EXPECT_EQ(ds->ref, 7u);
    const GRRecRasterizer* r = Last<GRRecRasterizer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->desc, (GRRasterizerDesc{true, GRCull_Back, true}));
    for (auto [cull, want] : {std::pair{0, GRCull_None}, {1, GRCull_Front}, {5, GRCull_None}}) {
        rs.SetState(RS_CullMode, uint32_t(cull));
        Draw();
        EXPECT_EQ(Last<GRRecRasterizer>()->desc.cull, want) << cull;
    }
}

TEST_F(RenderStateTest, EverySamplerStateReachesTheDevice)
{
    GRTexture* tex = GR_Texture_CreateFromPixels("\xff\xff\xff\xff", 1, 1);
    GR_SetTexture(2, tex);
    Draw();
    const GRRecSampler* base = nullptr;
    for (const GRRecSampler* s : Rec()->All<GRRecSampler>())
        if (s->unit == 2) base = s;
    ASSERT_NE(base, nullptr); // binding a texture to a bare stage makes its sampler
    GRSamplerDesc defaults = base->desc;
    EXPECT_EQ(defaults, (GRSamplerDesc{false, true, true, true, false, false, 0.0f, 16, 0.0f, 16.0f}));
    struct Case {
        int state;
        uint32_t value;
        void (*change)(GRSamplerDesc&);
    } cases[] = {
        {SS_MagFilter, 0, [](GRSamplerDesc& d) { d.magLinear = false; }},
        {SS_MinFilter, 0, [](GRSamplerDesc& d) { d.minLinear = false; }},
        {SS_AddressU, 0, [](GRSamplerDesc& d) { d.wrapU = true; }},
        {SS_AddressV, 0, [](GRSamplerDesc& d) { d.wrapV = true; }},
        {SS_MipFilter, 0, [](GRSamplerDesc& d) { d.mipLinear = false; }},
        {SS_MinMip, RenderState_FloatBits(2.0f), [](GRSamplerDesc& d) { d.minLod = 2; }},
        {SS_MaxMip, RenderState_FloatBits(5.0f), [](GRSamplerDesc& d) { d.maxLod = 5; }},
        {SS_MipBias, RenderState_FloatBits(-1.5f), [](GRSamplerDesc& d) { d.mipBias = -1.5f; }},
        {SS_MaxAniso, 4, [](GRSamplerDesc& d) { d.maxAnisotropy = 4; }},
    };
    for (const Case& c : cases) {
        Rec()->calls.clear();
        uint32_t old = rs.GetSamplerState(2, c.state);
        rs.SetSamplerState(2, c.state, c.value);
        Draw();
        auto samplers = Rec()->All<GRRecSampler>();
        ASSERT_EQ(samplers.size(), 1u) << "state " << c.state;
        GRSamplerDesc want = defaults;
        c.change(want);
        EXPECT_EQ(samplers[0]->unit, 2);
        EXPECT_EQ(samplers[0]->desc, want) << "state " << c.state;
        rs.SetSamplerState(2, c.state, old);
    }
    // Mip filter 2 is anisotropic whatever the other filters say; mip
    // enable does not reach the sampler.
    Rec()->calls.clear();
    rs.SetSamplerState(2, SS_MagFilter, 0);
    rs.SetSamplerState(2, SS_MinFilter, 0);
    rs.SetSamplerState(2, SS_MipFilter, 2);
    rs.SetSamplerState(2, SS_MipEnable, 0);
    Draw();
    ASSERT_FALSE(Rec()->All<GRRecSampler>().empty());
    EXPECT_TRUE(Last<GRRecSampler>()->desc.anisotropic);
    GR_Texture_Free(tex);
}

TEST_F(RenderStateTest, SamplerOfABareStageWaitsForItsTexture)
{
    rs.SetSamplerState(5, SS_AddressU, 0);
    Draw();
    EXPECT_TRUE(Rec()->All<GRRecSampler>().empty());
    GRTexture* tex = GR_Texture_CreateFromPixels("\xff\xff\xff\xff", 1, 1);
    GR_SetTexture(5, tex);
    Draw();
    auto samplers = Rec()->All<GRRecSampler>();
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers[0]->unit, 5);
    EXPECT_TRUE(samplers[0]->desc.wrapU);
    GR_Texture_Free(tex);
}

TEST_F(RenderStateTest, ShaderConstants)
{
    rs.SetState(RS_FogEnable, 1);
    rs.SetState(RS_FogStart, RenderState_FloatBits(10.0f));
    rs.SetState(RS_FogEnd, RenderState_FloatBits(10.0f)); // no range: reciprocal 1
    rs.SetState(RS_FogColour, 0x0000FF);
    rs.SetState(RS_AlphaTestEnable, 1);
    rs.SetState(RS_AlphaRef, 51);
    g_Lights[3] = {true, true, 1, 2, 3, 40, 0xFF0000FF};
    g_AmbientColour = 0xFF00FF00;
    StateManager::dirty |= SM_Lights;
    Draw();
    const GRRecConstants *vs = nullptr, *ps = nullptr, *lights = nullptr;
    for (const GRRecConstants* c : Rec()->All<GRRecConstants>()) {
        if (c->slot == GRConst_VSMaterial) vs = c;
        if (c->slot == GRConst_PSMaterial) ps = c;
        if (c->slot == GRConst_VSLights) lights = c;
    }
    ASSERT_TRUE(vs && ps && lights);
    ASSERT_EQ(vs->bytes.size(), 16u);
    EXPECT_EQ(FloatAt(vs->bytes, 8), 10.0f);
    EXPECT_EQ(FloatAt(vs->bytes, 12), 1.0f);
    ASSERT_EQ(ps->bytes.size(), 32u);
    EXPECT_EQ(FloatAt(ps->bytes, 4), 1.0f); // fog red
    EXPECT_EQ(FloatAt(ps->bytes, 8), 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(ps->bytes, 20), 0.2f);
    ASSERT_EQ(lights->bytes.size(), 528u);
    EXPECT_EQ(FloatAt(lights->bytes, 4), 1.0f); // ambient green
    const float point[8] = {1, 2, 3, 40, 1, 0, 0, 1}, off[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(FloatAt(lights->bytes, 272 + 3 * 32 + 4 * size_t(k)), point[k]) << k;
        EXPECT_EQ(FloatAt(lights->bytes, 16 + 3 * 32 + 4 * size_t(k)), off[k]) << k;
    }
    g_Lights[3] = {};
    g_AmbientColour = 0;
}

TEST_F(RenderStateTest, GameShaderDrawsLeaveBuiltinConstantsDirty)
{
    StateManager::dirty = SM_All;
    StateManager::Flush(false);
    EXPECT_EQ(StateManager::dirty, SM_Matrices | SM_PSMaterial | SM_VSMaterial | SM_Lights);
    EXPECT_TRUE(Rec()->All<GRRecConstants>().empty());
    StateManager::Flush(true);
    EXPECT_EQ(StateManager::dirty, 0u);
}

TEST_F(RenderStateTest, StackLimits)
{
    rs.depth = 0;
    std::string out = Printed([&] {
        for (uint32_t i = 0; i < 32; ++i) {
            rs.SetState(RS_AlphaRef, i);
            rs.PushStates();
        }
    });
    EXPECT_EQ(out, "GPU state stack has run out of space\n"); // only the 32nd push
    EXPECT_EQ(rs.depth, 31);
    EXPECT_EQ(rs.stack[31].render[RS_AlphaRef], 31u);
    EXPECT_EQ(rs.PeekPrevState(RS_AlphaRef), 30u);
    rs.PopStates(false);
    EXPECT_EQ(rs.depth, 30);
    EXPECT_EQ(rs.GetState(RS_AlphaRef), 30u);
    while (rs.depth > 0) rs.PopStates(false);
    EXPECT_EQ(rs.GetState(RS_AlphaRef), 0u);
    rs.SetState(RS_AlphaRef, 5);
    out = Printed([&] {
        rs.PopStates(false);
        EXPECT_EQ(rs.PeekPrevState(RS_AlphaRef), 0u);
    });
    EXPECT_EQ(out, "Attempting to drop below bottom of GPU state stack\n"
                   "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    EXPECT_EQ(rs.depth, 0);
    EXPECT_EQ(rs.GetState(RS_AlphaRef), 0u); // entry 0 restored
}

TEST_F(RenderStateTest, PopRestoresTexturesOnlyWhenAsked)
{
    GRTexture* a = GR_Texture_CreateFromPixels("\xff\xff\xff\xff", 1, 1);
    GRTexture* b = GR_Texture_CreateFromPixels("\x00\x00\x00\xff", 1, 1);
    GR_SetTexture(1, a);
    rs.PushStates();
    rs.PushStates();
    GR_SetTexture(1, b);
    rs.PopStates(false);
    EXPECT_EQ(GR_GetBoundTexture(1), b);
    rs.PopStates(true);
    EXPECT_EQ(GR_GetBoundTexture(1), a);
    rs.PushStates();
    GR_Texture_Free(a); // forgotten by the stack entries too
    EXPECT_EQ(rs.stack[0].textures[1], nullptr);
    EXPECT_EQ(GR_GetBoundTexture(1), nullptr);
    rs.PopStates(true);
    GR_Texture_Free(b);
}

TEST_F(RenderStateTest, ResetResendsEverything)
{
    rs.Reset();
    EXPECT_EQ(rs.anyDirty, 0u);
    Draw();
    EXPECT_FALSE(Rec()->All<GRRecBlend>().empty());
    EXPECT_FALSE(Rec()->All<GRRecDepthStencil>().empty());
    EXPECT_FALSE(Rec()->All<GRRecRasterizer>().empty());
    uint32_t words[35];
    EXPECT_EQ(RenderState_WriteToBuffer(words), 35);
    EXPECT_EQ(words[RS_SrcBlend - 1], 5u);
    EXPECT_EQ(words[RS_StencilWriteMask - 1], 0xFFFFFFFFu);
}
