// Device textures: one GRTexture per texture the device draws with, holding
// its size and format, encoded data still waiting to be decoded, a CPU copy
// of its pixels and the device objects made on first use (with mipmaps built
// on the CPU and multisampled render targets). Also the eight sampler
// bindings, the render-target stack, and the white and back-buffer textures.
#pragma once

#include "gfx/gr_device.h"

#include <cstdint>

// Creation flags of GR_Texture_Create.
enum : uint32_t {
    GRTexCreate_RenderTarget = 2,
    GRTexCreate_Depth = 4,
    GRTexCreate_MipCount = 0x20, // the mip count given limits the levels built
    GRTexCreate_Keep = 0x40,     // kept by a flush of all textures
};

// GRTexture::flags.
enum : uint32_t {
    GRTexFlag_NotScalable = 0x2,   // PNG data is not shrunk by the global texture scale
    GRTexFlag_MipCount = 0x10,     // a mip count was given
    GRTexFlag_Created = 0x80,      // device objects made since the last unload
    GRTexFlag_Keep = 0x100,        // kept by a flush of all textures
    GRTexFlag_Depth = 0x200,       // has a depth buffer
    GRTexFlag_RenderTarget = 0x400,
};

// GRTexture::state: what the device objects hold.
enum : uint32_t {
    GRTexState_ResolveNeeded = 1, // the samples are newer than the texture
    GRTexState_Multisampled = 2,
    GRTexState_MipsAllowed = 4,   // RGBA8 and not a render target
    GRTexState_MipsBuilt = 8,
};

struct GRTexture {
    int32_t format = GRTexFmt_RGBA8;
    int32_t width = 0, height = 0;
    int32_t mipCount = 0;  // most levels beyond the first that may be built; 0 = no limit
    int32_t textureId = -1; // the texture table's slot that owns it
    uint32_t flags = 0;
    // Device objects: 0 while not made.
    GRHandle device = 0;
    uint32_t generation = 0; // device generation they were made in
    uint32_t state = 0;
    int levels = 0;
    uint8_t* pixels = nullptr;         // CPU copy (not for render targets)
    const uint8_t* pending = nullptr;  // encoded data decoded when the device objects are made
    uint32_t pendingLength = 0;
    bool pendingOwned = false;         // a std::malloc block freed with the texture
    GRTexture* next = nullptr;
};

// What a creation from pixels or data reports.
struct GRTextureSize {
    int width = 0, height = 0, bitsPerPixel = 0, format = 0;
};

// Who keeps encoded data handed to GR_Texture_CreateFromData alive.
enum GRDataHold {
    GRData_Borrow, // lives as long as the texture (the game-data image, built-in images)
    GRData_Adopt,  // a std::malloc block the texture frees
    GRData_Copy,   // the caller's: copied
};

// Creation flags above; a render target has no CPU copy and mip count 0;
// other textures are clamped to the maximum side. A side of 0 gives an
// empty texture that never gets device objects.
GRTexture* GR_Texture_Create(int width, int height, int mipCount, uint32_t creationFlags, int32_t format);
// A texture of the (clamped) size filled by Graphics_CopySurface.
GRTexture* GR_Texture_CreateFromPixels(const void* pixels, uint32_t length, int width, int height,
                                       GRTextureSize* size, int32_t format);
// RGBA8 pixels, rows top first.
inline GRTexture* GR_Texture_CreateFromPixels(const void* rgba, int width, int height)
{
    return GR_Texture_CreateFromPixels(rgba, uint32_t(width) * uint32_t(height) * 4u, width, height, nullptr,
                                       GRTexFmt_RGBA8);
}
// Encoded data by its leading tag ("RAW ", GIF, PNG, "fioq", "2zoq", JPEG);
// decoded when the device objects are made. Null for any other tag.
GRTexture* GR_Texture_CreateFromData(const void* data, uint32_t length, GRTextureSize* size, int32_t format,
                                     bool scalable, GRDataHold hold);
// Copies w x h pixels of the format into the CPU copy (edges replicated for
// filtering) and uploads it when device objects exist.
bool Graphics_CopySurface(GRTexture* texture, int width, int height, const void* pixels, uint32_t length,
                          int32_t format);
// Makes the device objects; mip state 0 none, 1 build mipmaps, 2 build them
// for textures given a mip count.
void SetupD3DTexture(GRTexture* texture, int mipState, const void* pixels, int width, int height);
// Device objects present and matching the mip state (-1: any); resolves
// multisampled pixels when asked. True when device objects exist afterwards.
bool GR_Texture_Bind(GRTexture* texture, bool resolve, int mipState, const void* pixels, int width, int height);
bool GR_Texture_Prefetch(GRTexture* texture);
void GR_Texture_Update(GRTexture* texture, const void* pixels, int width, int height);
bool GR_Texture_UpdateRegion(GRTexture* texture, int x, int y, int width, int height);
void GR_Texture_Unload(GRTexture* texture);
void GR_Texture_Flush(GRTexture* texture);
void GR_Texture_FlushAll(bool force);
void GR_Texture_Free(GRTexture* texture);
bool GR_Texture_IsFetched(const GRTexture* texture); // device objects of the current device

// The maximum texture side, from the device's feature level.
void GR_SetMaxTextureSize();
int GR_GetMaxTextureSize();
// Texture binds since the start (statistics).
uint64_t GR_GetTextureBindCount();

void GR_SetSamplerTexture(int stage, GRTexture* texture, bool force);
void GR_SetTexture(int stage, GRTexture* texture);
GRTexture* GR_GetBoundTexture(int stage); // null: the white texture
void GR_BindBackBuffer();

GRTexture* GR_GetWhiteTexture();
GRTexture* GR_GetBackBufferTexture();
void GR_CreateWhiteTexture();
void GR_CreateBackBufferTexture();
void GR_FreeBuiltinTextures();
void GR_RecreateBuiltinTextures();
void GR_RecreateBackBufferTexture();

// The render-target stack: nine levels of four colour slots and a depth slot.
bool GR_SetRenderTarget(int slot, GRTexture* texture);
bool GR_PushTargetStack();
bool GR_PopTargetStack();
void GR_ApplyRenderTargets();
GRTexture* GR_GetRenderTarget(int slot);
GRTexture* GR_GetDepthTarget();
int GR_GetTargetStackLevel();
