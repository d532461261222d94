// Render states and sampler states in three layers, each with its own
// change tracking: the RenderStateManager (36 numbered render states and
// 8 x 10 sampler states as drawing code sets them, with a 32-entry stack),
// the device-side block DeviceState they are applied to, and the
// StateManager that turns the dirty parts of that block into device state
// objects and built-in shader constants just before a draw.
#pragma once

#include <cstdint>

struct GRTexture;

enum : int {
    RS_Reserved0 = 0, RS_ZEnable = 1, RS_FillMode = 2, RS_ZWriteEnable = 4, RS_AlphaTestEnable = 5,
    RS_SrcBlend = 6, RS_DestBlend = 7, RS_CullMode = 8, RS_ZFunc = 9, RS_AlphaRef = 10, RS_AlphaFunc = 11,
    RS_BlendEnable = 12, RS_FogEnable = 13, RS_FogColour = 15, RS_FogStart = 17, RS_FogEnd = 18,
    RS_Lighting = 21, RS_ColourWriteEnable = 24, RS_StencilEnable = 25, RS_StencilFail = 26,
    RS_StencilZFail = 27, RS_StencilPass = 28, RS_StencilFunc = 29, RS_StencilRef = 30, RS_StencilReadMask = 31,
    RS_StencilWriteMask = 32, RS_SepAlphaEnable = 33, RS_SrcBlendAlpha = 34, RS_DestBlendAlpha = 35,
    RS_Count = 36,
};

enum : int {
    SS_MagFilter = 0, SS_MinFilter = 1, SS_AddressU = 2, SS_AddressV = 3, SS_MipFilter = 4, SS_MinMip = 5,
    SS_MaxMip = 6, SS_MipBias = 7, SS_MaxAniso = 8, SS_MipEnable = 9, SS_Count = 10,
};

constexpr int kSamplerCount = 8;
constexpr int kStateStackSize = 32;

// The bits of a float state word, and back.
uint32_t RenderState_FloatBits(float value);
float RenderState_BitsFloat(uint32_t bits);

class RenderStateManager {
public:
    struct Entry {
        uint32_t render[RS_Count];
        uint32_t sampler[kSamplerCount * SS_Count];
        GRTexture* textures[kSamplerCount];
    };

    uint64_t renderDirty = 0;
    uint64_t samplerDirty[2] = {};
    uint32_t appliedRender[RS_Count] = {};
    uint32_t appliedSampler[kSamplerCount * SS_Count] = {};
    GRTexture* boundTextures[kSamplerCount] = {};
    uint32_t currentRender[RS_Count] = {};
    uint32_t currentSampler[kSamplerCount * SS_Count] = {};
    uint64_t anyDirty = 0;
    Entry stack[kStateStackSize] = {};
    int32_t depth = 0;

    void InitDefaults();
    void SetState(int id, uint32_t value);
    uint32_t GetState(int id) const;
    void SetLighting(bool on) { SetState(RS_Lighting, on ? 1 : 0); }
    void SetSamplerState(int sampler, int state, uint32_t value);
    uint32_t GetSamplerState(int sampler, int state) const;
    uint32_t GetAppliedSamplerState(int sampler, int state) const;
    void SetSamplerTexture(int stage, GRTexture* texture);
    void ForgetTexture(GRTexture* texture);
    void Apply();
    void Reset();
    void PushStates();
    void PopStates(bool restoreTextures);
    uint32_t PeekPrevState(int id) const;

private:
    void UpdateAnyDirty();
};

extern RenderStateManager g_RenderStateManager;

// Render states 1..35 as 35 words (the debug link's state dump); returns 35.
// (The byte-buffer form, through the buffers' writer, comes with them.)
int RenderState_WriteToBuffer(uint32_t out[35]);

// The device-side state block.
struct DeviceState {
    uint32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, colourWriteMask;
    uint8_t blendEnable, depthEnable;
    uint32_t depthFunc;
    uint8_t depthWrite, lighting;
    uint32_t cullMode, fillMode;
    uint32_t magFilter[kSamplerCount], minFilter[kSamplerCount], mipFilter[kSamplerCount];
    uint32_t addressU[kSamplerCount], addressV[kSamplerCount];
    float minLod[kSamplerCount], maxLod[kSamplerCount], mipBias[kSamplerCount];
    uint32_t maxAniso[kSamplerCount];
    uint8_t alphaTestEnable;
    uint32_t alphaRef;
    uint8_t fogEnable;
    uint32_t fogColour;
    float fogStart, fogEnd;
    uint8_t stencilEnable;
    uint32_t stencilRef, stencilReadMask, stencilWriteMask, stencilFunc;
    uint32_t stencilFail, stencilZFail, stencilPass;
};

extern DeviceState g_DeviceState;

void DeviceState_SetRenderState(int id, uint32_t value);
void DeviceState_SetSamplerState(int sampler, int state, uint32_t value);
void ResetRenderState();
void SaveRenderState();
void RestoreRenderState();

// Games whose header major version is at most 1 tie depth write to the
// depth test (set when the game data is read; 2 until then).
void RenderState_SetGameMajorVersion(int major);
int RenderState_GameMajorVersion();

// StateManager dirty bits.
enum : uint32_t {
    SM_Matrices = 0x1, SM_Blend = 0x2, SM_DepthStencil = 0x4, SM_Rasterizer = 0x8,
    SM_Sampler0 = 0x10, SM_Samplers = 0xFF0, SM_PSMaterial = 0x1000, SM_VSMaterial = 0x2000, SM_Lights = 0x4000,
    SM_All = 0x7FFF,
};

namespace StateManager {
extern uint32_t dirty;
// Builds and binds what is dirty; builtinShaders: the draw uses the
// built-in shaders (their constant buffers are filled only then).
void Flush(bool builtinShaders);
void Release();
}

// The light table of the light built-ins (least form until they come: the
// state manager reads it to fill the built-in shaders' light buffer).
struct GRLight {
    bool enabled;
    bool point; // else directional
    float x, y, z, range;
    uint32_t colour; // 0xAABBGGRR
};
extern GRLight g_Lights[8];
extern uint32_t g_AmbientColour; // 0xAABBGGRR
