// What the surface target stack needs of the room drawing and the cameras:
// reading the active camera when a level is pushed, putting the view back
// when it is popped, the GUI pass and the current room's size.
#include "draw/surface.h"
#include "room/camera.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_table.h"

namespace {

bool ReadActiveCamera(SurfaceSavedView* out)
{
    const CCamera* c = Camera_GetActive();
    if (c == nullptr)
        return false;
    out->x = c->viewX;
    out->y = c->viewY;
    out->width = c->viewWidth;
    out->height = c->viewHeight;
    out->angle = c->angle;
    out->view = c->viewMat;
    out->projection = c->projMat;
    out->camera = c->id;
    return true;
}

// A level saved without a camera holds no matrices: the camera keeps its own.
void SetSavedMatrices(CCamera* camera, const SurfaceSavedView& saved)
{
    if (saved.hasMatrices) {
        camera->SetMatrices(saved.view, saved.projection);
    }
    camera->Update();
}

void RestoreCameraView(const SurfaceSavedView& saved)
{
    if (saved.camera >= 0 && Camera_Find(saved.camera) != nullptr) {
        CCamera* camera = Camera_SetActive(saved.camera);
        if (camera != nullptr)
            SetSavedMatrices(camera, saved);
        if (saved.camera != Camera_GetDefaultId())
            return;
    }
    Camera_ApplyViewArea(saved.x, saved.y, saved.width, saved.height, saved.angle, Camera_GetActive());
    if (CCamera* active = Camera_GetActive())
        SetSavedMatrices(active, saved);
}

bool GuiDrawing() { return g_RoomDrawState.drawingGui; }

} // namespace

void SurfaceView_InstallHooks()
{
    g_SurfaceViewHooks.readActiveCamera = ReadActiveCamera;
    g_SurfaceViewHooks.applyDefaultViewArea = Camera_ApplyDefaultViewArea;
    g_SurfaceViewHooks.restoreCameraView = RestoreCameraView;
    g_SurfaceViewHooks.guiDrawing = GuiDrawing;
    g_SurfaceViewHooks.setFullWindowView = Render_SetFullWindowView;
    g_SurfaceViewHooks.roomSize = Room_RunningSize;
    g_LayerDrawHooks.surfaceStackDepth = Surface_StackDepth;
}
