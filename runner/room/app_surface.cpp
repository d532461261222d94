// The application surface in the frame: made, resized or freed as the
// frame begins, put on the back buffer (fitted, keeping its aspect with
// bars when asked) at its end, and the built-ins that switch it.
#include "room/room_draw.h"

#include "code/builtin_functions.h"
#include "data/buffer.h"
#include "draw/surface.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_shader.h"
#include "gfx/render_state.h"
#include "gfx/window_geometry.h"
#include "value/convert.h"

#include <cmath>

RoomAppSurface g_RoomAppSurface;

namespace {

void SurfaceBackBufferSize(int* width, int* height) { Graphics_GetDisplaySize(width, height); }

} // namespace

bool AppSurface_InUse()
{
    return g_RoomAppSurface.enabled && Surface_Exists(g_ApplicationSurface.id);
}

void AppSurface_Size(int* width, int* height)
{
    if (AppSurface_InUse()) {
        *width = Surface_GetWidth(g_ApplicationSurface.id);
        *height = Surface_GetHeight(g_ApplicationSurface.id);
        return;
    }
    SurfaceBackBufferSize(width, height);
}

void AppSurface_Prepare()
{
    RoomAppSurface& s = g_RoomAppSurface;
    ApplicationSurface& a = g_ApplicationSurface;
    int w, h;
    SurfaceBackBufferSize(&w, &h);
    if (s.enabled) {
        if (!s.enabledLastFrame) {
            // Switched on again: the size it had before, else the back buffer's.
            s.requestedWidth = s.rememberedWidth > 0 ? s.rememberedWidth : w;
            s.requestedHeight = s.rememberedHeight > 0 ? s.rememberedHeight : h;
        }
        if (!Surface_Exists(a.id)) {
            const int32_t id = Surface_Create(s.requestedWidth, s.requestedHeight, -1, SURFACE_RGBA8UNORM);
            a.id = id >= 0 ? id : kSurfaceNone;
            a.width = s.requestedWidth;
            a.height = s.requestedHeight;
        }
        if (a.resizePending) {
            a.resizePending = false;
            if (a.requestedWidth > 0 && a.requestedHeight > 0 &&
                Surface_Resize(a.id, a.requestedWidth, a.requestedHeight)) {
                s.requestedWidth = a.requestedWidth;
                s.requestedHeight = a.requestedHeight;
            }
        }
    } else {
        s.requestedWidth = w;
        s.requestedHeight = h;
        if (Surface_Exists(a.id))
            Surface_Free(a.id, true);
        a.id = kSurfaceNone;
    }
    s.enabledLastFrame = s.enabled;
    WindowNeighbours& n = g_WindowNeighbours;
    n.appSurfaceInUse = AppSurface_InUse();
    AppSurface_Size(&w, &h);
    n.appSurfaceWidth = float(w);
    n.appSurfaceHeight = float(h);
}

void Room_DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                 bool resetStates)
{
    GR_Batch_Flush();
    if (Surface_GetTexture(surface) < 0)
        return;
    RenderStateManager& states = g_RenderStateManager;
    ShaderRecord* shader = Shader_GetPending();
    if (resetStates) {
        states.PushStates();
        for (int state : {RS_CullMode, RS_ZEnable, RS_FogEnable, RS_BlendEnable, RS_AlphaTestEnable,
                          RS_StencilEnable})
            states.SetState(state, 0);
        Shader_SetNext(nullptr);
        Shader_Apply();
    }
    float dx = x, dy = y, dw = width, dh = height;
    const float sw = float(Surface_GetWidth(surface)), sh = float(Surface_GetHeight(surface));
    if (keepAspect && sw > 0 && sh > 0 && width > 0 && height > 0) {
        const float aspect = sw / sh;
        if (height <= width / aspect) {
            dw = aspect * height; // bars left and right
            dx = x + (width - dw) / 2;
        } else {
            dh = width / aspect; // bars above and below
            dy = y + (height - dh) / 2;
        }
    }
    Surface_DrawStretched(surface, dx, dy, dw, dh, 0xFFFFFF, 1.0f);
    GR_Batch_Flush();
    if (resetStates) {
        WindowNeighbours& n = g_WindowNeighbours;
        n.appScaleX = sw > 0 ? dw / sw : 1.0f;
        n.appScaleY = sh > 0 ? dh / sh : 1.0f;
        states.PopStates(false);
        Shader_SetNext(shader);
        Shader_Apply();
    }
}

namespace {

void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RoomAppSurface& s = g_RoomAppSurface;
    if (s.enabled && Surface_Exists(g_ApplicationSurface.id)) {
        s.rememberedWidth = Surface_GetWidth(g_ApplicationSurface.id);
        s.rememberedHeight = Surface_GetHeight(g_ApplicationSurface.id);
    }
    s.enabled = RValue_GetDoubleArg(args, 0) > 0.5;
}

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, g_RoomAppSurface.enabled ? 1 : 0);
}

void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_RoomAppSurface.drawEnabled = RValue_GetDoubleArg(args, 0) > 0.5;
}

} // namespace

void AppSurface_BindBuiltins()
{
    // The names keep the places the Tamber row gives them; registered here
    // only while the row does not have them yet.
    static constexpr BuiltinFunctionDef kBodies[] = {
        {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
        {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
        {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    };
    for (const BuiltinFunctionDef& d : kBodies) {
        int id = -1;
        if (FunctionId_FindByName(d.name, &id))
            BuiltinFunction_Replace(d.name, d.routine);
        else
            BuiltinFunction_RegisterFixed(d.name, d.routine, d.argumentCount);
    }
}
