#include "gfx/render_state.h"
#include "gfx/frame.h"

#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/gr_texture.h"
#include "value/console.h"

#include <cfloat>
#include <cstring>

RenderStateManager g_RenderStateManager;
DeviceState g_DeviceState;
GRLight g_Lights[8];
uint32_t g_AmbientColour = 0;

namespace {

DeviceState s_savedDeviceState;
int s_gameMajor = 2;

uint32_t F(float f) { return RenderState_FloatBits(f); }

// Defaults by id; state 0 is never set by the defaults.
const uint32_t kRenderDefaults[RS_Count] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, F(0.0f), F(1.0f), 0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};
const uint32_t kSamplerDefaults[SS_Count] = {1, 1, 1, 1, 1, F(0.0f), F(16.0f), F(0.0f), 16, 2};

// The dirty-bit rule shared by every setter: a value equal to what the
// device has is not dirty.
inline void Track(uint32_t& current, uint32_t applied, uint64_t& mask, uint64_t bit, uint32_t value)
{
    current = value;
    if (value != applied)
        mask |= bit;
    else
        mask &= ~bit;
}

inline bool SamplerBit(const uint64_t mask[2], int index) { return (mask[index >> 6] >> (index & 63)) & 1; }

} // namespace

uint32_t RenderState_FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float RenderState_BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void RenderState_SetGameMajorVersion(int major) { s_gameMajor = major; }
int RenderState_GameMajorVersion() { return s_gameMajor; }

// --- RenderStateManager ----------------------------------------------------

void RenderStateManager::UpdateAnyDirty()
{
    anyDirty = renderDirty | ((samplerDirty[0] | samplerDirty[1]) ? 1 : 0);
}

void RenderStateManager::InitDefaults()
{
    renderDirty = ~0ull;
    samplerDirty[0] = samplerDirty[1] = ~0ull;
    appliedRender[0] = currentRender[0];
    for (int id = 1; id < RS_Count; ++id) appliedRender[id] = currentRender[id] = kRenderDefaults[id];
    for (int s = 0; s < kSamplerCount; ++s)
        for (int st = 0; st < SS_Count; ++st)
            appliedSampler[s * SS_Count + st] = currentSampler[s * SS_Count + st] = kSamplerDefaults[st];
    for (GRTexture*& t : boundTextures) t = nullptr;
    UpdateAnyDirty();
}

void RenderStateManager::SetState(int id, uint32_t value)
{
    if (id < 0 || id >= RS_Count || currentRender[id] == value) return;
    Track(currentRender[id], appliedRender[id], renderDirty, 1ull << id, value);
    UpdateAnyDirty();
}

uint32_t RenderStateManager::GetState(int id) const
{
    return id >= 0 && id < RS_Count ? currentRender[id] : 0;
}

void RenderStateManager::SetSamplerState(int sampler, int state, uint32_t value)
{
    if (sampler < 0 || sampler >= kSamplerCount || state < 0 || state >= SS_Count) return;
    int i = sampler * SS_Count + state;
    if (currentSampler[i] == value) return;
    Track(currentSampler[i], appliedSampler[i], samplerDirty[i >> 6], 1ull << (i & 63), value);
    UpdateAnyDirty();
}

uint32_t RenderStateManager::GetSamplerState(int sampler, int state) const
{
    if (sampler < 0 || sampler >= kSamplerCount || state < 0 || state >= SS_Count) return 0;
    return currentSampler[sampler * SS_Count + state];
}

uint32_t RenderStateManager::GetAppliedSamplerState(int sampler, int state) const
{
    if (sampler < 0 || sampler >= kSamplerCount || state < 0 || state >= SS_Count) return 0;
    return appliedSampler[sampler * SS_Count + state];
}

void RenderStateManager::SetSamplerTexture(int stage, GRTexture* texture)
{
    if (stage >= 0 && stage < kSamplerCount) {
        boundTextures[stage] = texture;
        Graphics_CountTextureBind();
    }
}

void RenderStateManager::ForgetTexture(GRTexture* texture)
{
    // Every entry, not only those below the depth: entry 31 is written by
    // pushes that overflow.
    for (GRTexture*& t : boundTextures)
        if (t == texture) t = nullptr;
    for (Entry& e : stack)
        for (GRTexture*& t : e.textures)
            if (t == texture) t = nullptr;
}

void RenderStateManager::Apply()
{
    if (renderDirty) {
        for (int id = 0; id < RS_Count; ++id)
            if ((renderDirty >> id) & 1) {
                DeviceState_SetRenderState(id, currentRender[id]);
                appliedRender[id] = currentRender[id];
            }
    }
    if (samplerDirty[0] | samplerDirty[1]) {
        for (int i = 0; i < kSamplerCount * SS_Count; ++i)
            if (SamplerBit(samplerDirty, i)) {
                DeviceState_SetSamplerState(i / SS_Count, i % SS_Count, currentSampler[i]);
                appliedSampler[i] = currentSampler[i];
            }
    }
    renderDirty = samplerDirty[0] = samplerDirty[1] = anyDirty = 0;
}

void RenderStateManager::Reset()
{
    renderDirty = samplerDirty[0] = samplerDirty[1] = anyDirty = ~0ull;
    Apply();
}

void RenderStateManager::PushStates()
{
    Entry& e = stack[depth];
    std::memcpy(e.render, currentRender, sizeof e.render);
    std::memcpy(e.sampler, currentSampler, sizeof e.sampler);
    std::memcpy(e.textures, boundTextures, sizeof e.textures);
    if (depth == kStateStackSize - 1)
        DebugLogConsole.Output("GPU state stack has run out of space\n");
    else
        ++depth;
}

void RenderStateManager::PopStates(bool restoreTextures)
{
    if (depth < 1)
        DebugLogConsole.Output("Attempting to drop below bottom of GPU state stack\n");
    else
        --depth;
    const Entry& e = stack[depth];
    for (int id = 0; id < RS_Count; ++id)
        if (e.render[id] != currentRender[id]) SetState(id, e.render[id]);
    for (int i = 0; i < kSamplerCount * SS_Count; ++i)
        if (e.sampler[i] != currentSampler[i]) SetSamplerState(i / SS_Count, i % SS_Count, e.sampler[i]);
    if (restoreTextures) {
        GR_Batch_Flush();
        for (int stage = 0; stage < kSamplerCount; ++stage) GR_SetTexture(stage, e.textures[stage]);
    }
}

uint32_t RenderStateManager::PeekPrevState(int id) const
{
    if (depth < 1) {
        DebugLogConsole.Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return id >= 0 && id < RS_Count ? stack[depth - 1].render[id] : 0;
}

int RenderState_WriteToBuffer(uint32_t out[35])
{
    for (int id = 1; id < RS_Count; ++id) out[id - 1] = g_RenderStateManager.currentRender[id];
    return 35;
}

// --- DeviceState -----------------------------------------------------------

void DeviceState_SetRenderState(int id, uint32_t value)
{
    DeviceState& d = g_DeviceState;
    const uint8_t b = value != 0;
    uint32_t bits = 0;
    switch (id) {
    case RS_ZEnable:
        d.depthEnable = b;
        if (s_gameMajor <= 1) d.depthWrite = b;
        bits = SM_DepthStencil;
        break;
    case RS_FillMode: d.fillMode = value; bits = SM_Rasterizer; break;
    case RS_ZWriteEnable: d.depthWrite = b; bits = SM_DepthStencil; break;
    case RS_AlphaTestEnable: d.alphaTestEnable = b; bits = SM_PSMaterial; break;
    case RS_SrcBlend: d.srcBlend = value; bits = SM_Blend; break;
    case RS_DestBlend: d.destBlend = value; bits = SM_Blend; break;
    case RS_CullMode: d.cullMode = value; bits = SM_Rasterizer; break;
    case RS_ZFunc: d.depthFunc = value; bits = SM_DepthStencil; break;
    case RS_AlphaRef: d.alphaRef = value; bits = SM_PSMaterial; break;
    case RS_BlendEnable: d.blendEnable = b; bits = SM_Blend; break;
    case RS_FogEnable: d.fogEnable = b; bits = SM_PSMaterial | SM_VSMaterial; break;
    case RS_FogColour: d.fogColour = value; bits = SM_PSMaterial; break;
    case RS_FogStart: d.fogStart = RenderState_BitsFloat(value); bits = SM_VSMaterial; break;
    case RS_FogEnd: d.fogEnd = RenderState_BitsFloat(value); bits = SM_VSMaterial; break;
    case RS_Lighting: d.lighting = b; bits = SM_VSMaterial; break;
    case RS_ColourWriteEnable: d.colourWriteMask = value; bits = SM_Blend; break;
    case RS_StencilEnable: d.stencilEnable = b; bits = SM_DepthStencil; break;
    case RS_StencilFail: d.stencilFail = value; bits = SM_DepthStencil; break;
    case RS_StencilZFail: d.stencilZFail = value; bits = SM_DepthStencil; break;
    case RS_StencilPass: d.stencilPass = value; bits = SM_DepthStencil; break;
    case RS_StencilFunc: d.stencilFunc = value; bits = SM_DepthStencil; break;
    case RS_StencilRef: d.stencilRef = value; bits = SM_DepthStencil; break;
    case RS_StencilReadMask: d.stencilReadMask = value; bits = SM_DepthStencil; break;
    case RS_StencilWriteMask: d.stencilWriteMask = value; bits = SM_DepthStencil; break;
    case RS_SrcBlendAlpha: d.srcBlendAlpha = value; bits = SM_Blend; break;
    case RS_DestBlendAlpha: d.destBlendAlpha = value; bits = SM_Blend; break;
    default: return; // reserved states reach nothing
    }
    StateManager::dirty |= bits;
}

void DeviceState_SetSamplerState(int sampler, int state, uint32_t value)
{
    if (sampler < 0 || sampler >= kSamplerCount) return;
    DeviceState& d = g_DeviceState;
    switch (state) {
    case SS_MagFilter: d.magFilter[sampler] = value; break;
    case SS_MinFilter: d.minFilter[sampler] = value; break;
    case SS_AddressU: d.addressU[sampler] = value; break;
    case SS_AddressV: d.addressV[sampler] = value; break;
    case SS_MipFilter: d.mipFilter[sampler] = value; break;
    case SS_MinMip: d.minLod[sampler] = RenderState_BitsFloat(value); break;
    case SS_MaxMip: d.maxLod[sampler] = RenderState_BitsFloat(value); break;
    case SS_MipBias: d.mipBias[sampler] = RenderState_BitsFloat(value); break;
    case SS_MaxAniso: d.maxAniso[sampler] = value; break;
    default: return;
    }
    // A stage without a texture gets its sampler when a texture is bound.
    if (GR_GetBoundTexture(sampler)) StateManager::dirty |= SM_Sampler0 << sampler;
}

void ResetRenderState()
{
    DeviceState& d = g_DeviceState;
    d.srcBlend = 2;
    d.destBlend = 1;
    d.srcBlendAlpha = 2;
    d.destBlendAlpha = 1;
    d.cullMode = 0;
    d.lighting = 1;
    d.blendEnable = 0;
    d.depthEnable = 1;
    d.fillMode = 3;
    StateManager::dirty |= 0x3FFE;
}

void SaveRenderState() { s_savedDeviceState = g_DeviceState; }

void RestoreRenderState()
{
    g_DeviceState = s_savedDeviceState;
    StateManager::dirty |= 0x3FFE;
}

// --- StateManager ----------------------------------------------------------

namespace StateManager {

uint32_t dirty = SM_All;

namespace {

int32_t ColourFactor(uint32_t f)
{
    return (f >= 2 && f <= 11) || f == 14 || f == 15 ? int32_t(f) : 1;
}

int32_t AlphaFactor(uint32_t f)
{
    static const int32_t map[16] = {1, 1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 11, 1, 1, 14, 15};
    return f < 16 ? map[f] : 1;
}

int32_t CompareFunc(uint32_t f) { return f >= 1 && f <= 8 ? int32_t(f) : 8; }
int32_t StencilOp(uint32_t op) { return op >= 2 && op <= 8 ? int32_t(op) : 1; }

void ColourFloats(uint32_t c, float out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = float((c >> (8 * i)) & 0xFF) / 255.0f;
}

void SendConstants()
{
    IGRDevice* dev = GR_Device;
    const DeviceState& d = g_DeviceState;
    if (dirty & SM_Matrices) {
        float m[48];
        std::memcpy(m, GR_Matrix(MATRIX_WORLD).m, 64);
        std::memcpy(m + 16, GR_Matrix(MATRIX_WORLD_VIEW).m, 64);
        std::memcpy(m + 32, GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION).m, 64);
        dev->SetConstants(GRConst_VSMatrices, m, sizeof m);
    }
    if (dirty & SM_VSMaterial) {
        struct { int32_t lighting, fog; float fogStart, rcpRange; } c;
        c.lighting = d.lighting;
        c.fog = d.fogEnable;
        c.fogStart = d.fogStart;
        float range = d.fogEnd - d.fogStart;
        c.rcpRange = range > 0 ? 1.0f / range : 1.0f;
        dev->SetConstants(GRConst_VSMaterial, &c, sizeof c);
    }
    if (dirty & SM_Lights) {
        float buf[4 + 2 * 8 * 8];
        ColourFloats(g_AmbientColour, buf);
        static const float kOff[8] = {0, 1, 0, 1, 0, 0, 0, 0};
        for (int i = 0; i < 8; ++i) {
            const GRLight& l = g_Lights[i];
            float* dir = buf + 4 + i * 8;
            float* point = buf + 4 + 64 + i * 8;
            std::memcpy(dir, kOff, sizeof kOff);
            std::memcpy(point, kOff, sizeof kOff);
            if (!l.enabled) continue;
            float* e = l.point ? point : dir;
            e[0] = l.x;
            e[1] = l.y;
            e[2] = l.z;
            e[3] = l.range;
            ColourFloats(l.colour, e + 4);
        }
        dev->SetConstants(GRConst_VSLights, buf, sizeof buf);
    }
    if (dirty & SM_PSMaterial) {
        struct { int32_t fog; float r, g, b; int32_t alphaTest; float alphaRef, pad[2]; } c;
        c.fog = d.fogEnable;
        c.r = float(d.fogColour & 0xFF) / 255.0f;
        c.g = float((d.fogColour >> 8) & 0xFF) / 255.0f;
        c.b = float((d.fogColour >> 16) & 0xFF) / 255.0f;
        c.alphaTest = d.alphaTestEnable;
        c.alphaRef = float(d.alphaRef) / 255.0f;
        c.pad[0] = c.pad[1] = 0;
        dev->SetConstants(GRConst_PSMaterial, &c, sizeof c);
    }
}

} // namespace

static GRSamplerDesc SamplerDesc(int n)
{
    const DeviceState& d = g_DeviceState;
    GRSamplerDesc s{};
    s.anisotropic = d.mipFilter[n] == 2;
    s.minLinear = d.minFilter[n] == 1;
    s.magLinear = d.magFilter[n] == 1;
    s.mipLinear = d.mipFilter[n] == 1;
    s.wrapU = d.addressU[n] == 0;
    s.wrapV = d.addressV[n] == 0;
    s.mipBias = d.mipBias[n];
    s.maxAnisotropy = d.maxAniso[n];
    s.minLod = d.minLod[n];
    s.maxLod = d.maxLod[n];
    return s;
}

void Flush(bool builtinShaders)
{
    if (!dirty || !GR_Device) return;
    IGRDevice* dev = GR_Device;
    const DeviceState& d = g_DeviceState;
    if (builtinShaders) SendConstants();
    if (dirty & SM_Blend) {
        GRBlendDesc b{d.blendEnable != 0, ColourFactor(d.srcBlend), ColourFactor(d.destBlend),
                      AlphaFactor(d.srcBlendAlpha), AlphaFactor(d.destBlendAlpha), uint8_t(d.colourWriteMask & 15)};
        GR_CheckHResult(dev->SetBlendState(b), "GR_D3D_Device->CreateBlendState", __FILE__, __LINE__);
    }
    if (dirty & SM_DepthStencil) {
        GRDepthStencilDesc s{d.depthEnable != 0, d.depthWrite != 0, CompareFunc(d.depthFunc),
                             d.stencilEnable != 0, uint8_t(d.stencilReadMask), uint8_t(d.stencilWriteMask),
                             StencilOp(d.stencilFail), StencilOp(d.stencilZFail), StencilOp(d.stencilPass),
                             CompareFunc(d.stencilFunc)};
        GR_CheckHResult(dev->SetDepthStencilState(s, d.stencilRef), "GR_D3D_Device->CreateDepthStencilState",
                        __FILE__, __LINE__);
    }
    if (dirty & SM_Rasterizer) {
        int32_t cull = d.cullMode == 1 ? GRCull_Front : d.cullMode == 2 ? GRCull_Back : GRCull_None;
        GRRasterizerDesc r{d.fillMode == 1 || d.fillMode == 2, cull, true};
        GR_CheckHResult(dev->SetRasterizerState(r), "GR_D3D_Device->CreateRasterizerState", __FILE__, __LINE__);
    }
    if (dirty & SM_Samplers) {
        for (int n = 0; n < kSamplerCount; ++n) {
            if (!(dirty & (SM_Sampler0 << n))) continue;
            GR_CheckHResult(dev->SetSampler(n, SamplerDesc(n)), "", "", 0);
            dirty &= ~(SM_Sampler0 << n);
        }
    }
    dirty &= builtinShaders ? SM_Samplers : (SM_Matrices | SM_PSMaterial | SM_VSMaterial | SM_Lights);
}

void Release()
{
    if (GR_Device) GR_Device->ReleaseStateObjects();
    dirty = SM_All;
}

} // namespace StateManager
