// Surfaces: render-target images scripts address by integer ids. The
// surface table, the application surface's id and remembered size, the
// surface target stack that saves and restores targets, viewport and view
// around drawing into a surface, the surface draw family and the read-back
// of a rectangle into a bitmap. A surface's pixels live in a texture-table
// slot whose device texture is a render target. Main thread only.
#pragma once

#include "gfx/matrix.h"

#include <cstdint>

class TBitmap;

struct SurfaceRecord {
    int32_t id;
    int32_t texture; // texture-table index; -1 while a resize has taken it away
    int32_t width, height;
};

// The application surface: owned by the room drawing, which creates,
// resizes and frees it and sets the id; the size queries answer the
// remembered size for this id even while the surface does not exist.
constexpr int32_t kSurfaceNone = int32_t(0xFEEEDEADu);
struct ApplicationSurface {
    int32_t id = kSurfaceNone;
    int32_t width = -1, height = -1; // remembered size
    // surface_resize on the application surface: the room drawing applies it.
    bool resizePending = false;
    int32_t requestedWidth = -1, requestedHeight = -1;
};
extern ApplicationSurface g_ApplicationSurface;

// --- the table ----------------------------------------------------------------------------------
// A new surface (id -1) or a new texture for the record of id; the id, or
// -1 (a failed texture removes the record).
int32_t Surface_Create(int width, int height, int32_t id, int32_t format);
// The application surface is freed only when forced.
void Surface_Free(int32_t id, bool force);
// A new format-6 texture of the new size under the same id.
bool Surface_Resize(int32_t id, int width, int height);
// Frees the surface's texture (popping the stack once first when it is a
// current target); the record, or null when there is none.
SurfaceRecord* Surface_ReleaseTexture(int32_t id);
// Frees every surface; the application surface id becomes none.
void Surfaces_ReleaseAll();
bool Surface_Exists(int32_t id);
SurfaceRecord* Surface_Find(int32_t id);
int32_t Surface_GetTexture(int32_t id);  // -1 when absent
int32_t Surface_GetWidth(int32_t id);    // -1 when absent
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetFormat(int32_t id);   // 0 when absent or its texture is not loaded
int Surface_Count();
// Visits every surface record (table order, not id order).
void Surfaces_ForEach(void (*visit)(const SurfaceRecord& record, void* context), void* context);

bool SurfaceFormat_IsSupported(int32_t format);
const char* SurfaceFormat_GetName(int32_t format); // "surface_unknown" for others

// --- targets ------------------------------------------------------------------------------------
constexpr int kSurfaceStackLimit = 17;
// Slot 0 pushes a stack entry; slots 1 to 3 only bind.
bool Surface_SetTargetSlot(int slot, int32_t id);
bool Surface_PopTarget();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int slot); // -1 outside 0..3
bool Surface_IsOnTargetStack(int32_t id);
int32_t Surface_StackDepth();
// Saved camera ids equal to it become -2 (the camera was destroyed).
void SurfaceStack_ForgetCamera(int32_t camera);

// What one stack entry saves (and the camera side needs to restore).
struct SurfaceSavedView {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
    Matrix4 view{}, projection{}; // only when a camera was read
    bool hasMatrices = false;     // a camera was read: the matrices above hold
    int32_t camera = -1;      // -1 none read, -2 destroyed since
};

// What the surfaces need of the room drawing and the cameras above them;
// the room fills these. Cameras are in use in layer mode once the room has
// filled them; while one is null: no camera, no GUI pass, no room.
struct SurfaceViewHooks {
    // The active camera's id, rectangle, angle and matrices; false when none.
    bool (*readActiveCamera)(SurfaceSavedView* out) = nullptr;
    void (*applyDefaultViewArea)(float x, float y, float width, float height, float angle) = nullptr;
    // Restores a saved view when cameras are in use.
    void (*restoreCameraView)(const SurfaceSavedView& saved) = nullptr;
    bool (*guiDrawing)() = nullptr;
    void (*setFullWindowView)() = nullptr;
    // The current room's size; false without a room.
    bool (*roomSize)(float* width, float* height) = nullptr;
};
extern SurfaceViewHooks g_SurfaceViewHooks;

// --- drawing ------------------------------------------------------------------------------------
// Angles in degrees. Nothing is drawn without a record; Surface_DrawPart
// reports "Trying to use non-existing surface." and answers false then.
void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha);
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                         uint32_t c4, float alpha);
void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                       float alpha);

// --- read-back ----------------------------------------------------------------------------------
// A new 32-bit bitmap of the rectangle (zero where it leaves the surface);
// null without a device, record or device texture, or for a format other than 6.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int x, int y, int w, int h);
// A new std::malloc block of w x h RGBA8 pixels of the rectangle, zero
// outside the surface; null as above. (The bitmap's source.)
uint8_t* Surface_ReadRect(int32_t id, int x, int y, int w, int h);

// Fills the buffers' surface hooks and the display's release of all surfaces.
void Surfaces_InstallHooks();
