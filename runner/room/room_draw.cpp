#include "room/room_draw.h"

#include "code/script_table.h"
#include "core/clock.h"
#include "core/event_dispatch.h"
#include "core/game_loading.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "room/room_switch.h"
#include "core/update_phases.h"
#include "draw/shader.h"
#include "draw/surface.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/window_geometry.h"
#include "room/camera.h"
#include "room/layer_proxy.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/view.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/object_runtime.h"
#include "value/operators.h"

#include <algorithm>
#include <cmath>

RoomFrameDrawState g_RoomFrameDraw;
CInstance* g_DrawingInstance = nullptr;
LayerDrawHooks g_LayerDrawHooks;

namespace {

constexpr int32_t kDrawNormal = 0, kDrawGui = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGuiBegin = 74,
                  kDrawGuiEnd = 75, kDrawPre = 76, kDrawPost = 77;
constexpr uint32_t kLayerScriptFlag = 0x400; // on the layer-script instance while a layer script runs
constexpr float kGuiDepth = 16000.0f;
constexpr float kFarPlane = 32000.0f;

bool Layered() { return g_GameData.layeredMode; }

void BackBufferSize(int* width, int* height) { Graphics_GetDisplaySize(width, height); }

// The port: the batch drawn under the old one first.
void SetPort(int x, int y, int width, int height)
{
    GR_Batch_Flush();
    GR_SetViewport(x, y, width, height);
}

// A view area through the default camera in layer mode, else the 2D view.
void ApplyViewArea(float x, float y, float width, float height, float angle)
{
    if (Layered())
        Camera_ApplyDefaultViewArea(x, y, width, height, angle);
    else
        Graphics_SetViewArea(x, y, width, height, angle);
}

RoomVisibleRect ViewVisibleRect() { return Graphics_GetCullRect(); }

// Clears the whole target: colour, depth 1 and stencil 0; the time spent is
// counted as clearing.
void ClearTarget(uint32_t colour, uint32_t flags)
{
    const int64_t start = Timing_Time();
    GR_Batch_Flush();
    GR_Clear(colour, 1.0f, flags);
    g_RoomFrameDraw.clearTime += Timing_Time() - start;
}

void ClearToWindowColour() { ClearTarget(Window_GetColour() | 0xFF000000u, 3); }

// An instance may receive a draw event of its object.
bool TakesDrawEvent(const CInstance* instance, int32_t type, int32_t subtype)
{
    constexpr uint32_t kSkip = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_PENDING;
    return (instance->flags & INSTANCE_VISIBLE) != 0 && (instance->flags & kSkip) == 0 &&
           instance->object != nullptr && instance->object->HasEvent(type, subtype);
}

void SetLayerDepth(const CLayer* layer)
{
    const RoomFrameDrawState& s = g_RoomFrameDraw;
    Draw_SetCurrentDepth(s.forceDepth ? s.forcedDepth : float(layer->depth));
}

// What wraps a layer's drawing or its instances' events: the effect's
// "layer_begin", the layer's shader, its begin script; and the reverse.
void LayerBegin(CLayer* layer, int32_t type, int32_t subtype)
{
    Layer_CallEffectHook(layer, "layer_begin", type, subtype);
    Shader_SetIfAny(layer->shader);
    Layer_RunScript(layer->id, &layer->beginScript, type, subtype);
}

void LayerEnd(CLayer* layer, int32_t type, int32_t subtype)
{
    Layer_RunScript(layer->id, &layer->endScript, type, subtype);
    if (layer->shader != -1 && g_LayerDrawHooks.shaderReset != nullptr)
        g_LayerDrawHooks.shaderReset();
    Layer_CallEffectHook(layer, "layer_end", type, subtype);
}

// The instance of an instance element, or none.
CInstance* ElementInstance(const CLayerElementBase* element)
{
    return element->kind == kLayerElementInstance ? static_cast<const CLayerInstanceElement*>(element)->instance
                                                  : nullptr;
}

// One event pass over the instances of one layer, wrapped in its scripts.
// The pre-draw pass (clear != null) sets no depth and clears once before
// the first event it runs.
struct EventPass {
    int32_t type, subtype;
    bool* clear; // the clear still asked for; null outside the pre-draw pass

    void Run(CInstance* instance) const
    {
        if (clear != nullptr && *clear) {
            ClearToWindowColour();
            *clear = false;
        }
        Event_Perform(instance, instance, type, subtype);
    }

    void OneInstance(CInstance* instance) const
    {
        CLayer* layer = (instance->flags & INSTANCE_ON_LAYER) != 0 ? Layer_Find(g_RunRoom, instance->layer) : nullptr;
        if (layer == nullptr || !layer->visible)
            return;
        LayerBegin(layer, type, subtype);
        if ((instance->flags & INSTANCE_DEACTIVATED) == 0 && TakesDrawEvent(instance, type, subtype)) {
            if (clear == nullptr)
                SetLayerDepth(layer);
            Run(instance);
        }
        LayerEnd(layer, type, subtype);
    }

    void AllLayers() const
    {
        CRoom* room = g_RunRoom;
        if (room == nullptr)
            return;
        for (CLayer* layer = room->layerLast; layer != nullptr;) {
            CLayer* previous = layer->prev; // the scripts may take the layer out
            if (layer->visible) {
                LayerBegin(layer, type, subtype);
                if (clear == nullptr)
                    SetLayerDepth(layer);
                for (CLayerElementBase* e = layer->first; e != nullptr;) {
                    CLayerElementBase* next = e->next;
                    CInstance* instance = ElementInstance(e);
                    if (instance == nullptr || (instance->flags & INSTANCE_DEACTIVATED) != 0)
                        break;
                    if (TakesDrawEvent(instance, type, subtype))
                        Run(instance);
                    e = next;
                }
                LayerEnd(layer, type, subtype);
            }
            layer = previous;
        }
    }

    void Perform(const RoomVisibleRect& visible) const
    {
        g_RoomFrameDraw.visible = visible;
        // Fast path while no layer script has ever run: nothing when no
        // object's first instance can take the event, only that instance's
        // layer when it is the one instance of the one object that can.
        if (Layer_ScriptInstance() == nullptr) {
            const EventListCell* cell = EventList_Get(type, subtype);
            int32_t counted = 0;
            const CObject* only = nullptr;
            for (int32_t i = 0; cell != nullptr && i < cell->count; ++i) {
                const CObject* object = Object_Lookup(cell->objects[i]);
                const SLinkedListNode* first = object != nullptr ? object->instances.head : nullptr;
                if (first == nullptr || first->item == nullptr ||
                    (first->item->flags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING)) != 0)
                    continue;
                ++counted;
                only = object;
            }
            if (counted == 0)
                return;
            if (counted == 1 && only->instances.count == 1) {
                OneInstance(only->instances.head->item);
                return;
            }
        }
        AllLayers();
    }
};

// Restores the running event's published values when it goes.
struct CurrentEventScope {
    CurrentEventState saved = CurrentEvent;
    CurrentEventScope(int32_t object, int32_t type, int32_t subtype)
    {
        CurrentEvent.objectIndex = object;
        CurrentEvent.type = type;
        CurrentEvent.subtype = subtype;
    }
    ~CurrentEventScope() { CurrentEvent = saved; }
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;
};

// The GUI mapping as the view, with the visible rectangle it shows.
void ApplyGuiView()
{
    Matrix4 view, inverse;
    float sx, sy, ox, oy;
    GUI_ComputeMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
    GR_SetMatrices(nullptr, &view, nullptr);
    int w, h;
    BackBufferSize(&w, &h);
    const float W = float(w), H = float(h);
    g_RoomFrameDraw.visible = {std::floor((-W / 2 - ox) / sx), std::floor((-H / 2 - oy) / sy),
                               std::ceil((W / 2 - ox) / sx), std::ceil((H / 2 - oy) / sy)};
}

// Port = the whole back buffer, the GUI projection and view.
void ApplyGuiPortAndView()
{
    int w, h;
    BackBufferSize(&w, &h);
    SetPort(0, 0, w, h);
    Matrix4 projection;
    Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, kFarPlane);
    GR_SetMatrices(nullptr, nullptr, &projection);
    ApplyGuiView();
}

void DrawViews(CRoom* room)
{
    if (room->clearViewports)
        ClearToWindowColour();
    RoomDrawState& s = g_RoomDrawState;
    for (int32_t v = 0; v < 8; ++v) {
        g_CurrentView = v;
        const RoomView& view = room->views[v];
        if (!view.visible)
            continue;
        const float savedX = s.portScaleX, savedY = s.portScaleY;
        // A view with a surface draws the whole surface; a surface id that
        // names none is ignored and the view draws to its port.
        bool onSurface = false;
        if (view.surface != -1 && Surface_Exists(view.surface)) {
            GR_Batch_Flush();
            if (Layered())
                Camera_SetActive(view.camera);
            onSurface = Surface_SetTargetSlot(0, view.surface);
        }
        if (onSurface)
            SetPort(0, 0, Surface_GetWidth(view.surface), Surface_GetHeight(view.surface));
        else
            SetPort(int(float(view.portX) * s.portScaleX), int(float(view.portY) * s.portScaleY),
                    int(float(view.portWidth) * s.portScaleX), int(float(view.portHeight) * s.portScaleY));
        CCamera* camera = Layered() ? Camera_SetActive(view.camera) : nullptr;
        if (camera != nullptr) {
            camera->RunBeginScript();
            camera->Update();
        } else {
            Graphics_SetViewArea(view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle);
        }
        DrawTheRoom(ViewVisibleRect());
        if (Layered()) {
            if (CCamera* again = Camera_SetActive(room->views[v].camera))
                again->RunEndScript();
            Camera_SetActive(-1);
        }
        if (onSurface)
            Surface_PopTarget();
        s.portScaleX = savedX;
        s.portScaleY = savedY;
    }
    GR_Batch_Flush();
}

// The legacy view following of one view.
void FollowObject(const CRoom* room, RoomView& view)
{
    float x, y;
    if (!Camera_FollowedPosition(view.objectFollowed, &x, &y))
        return;
    view.viewX = Camera_FollowAxis(view.viewX, view.viewWidth, float(view.borderH), float(view.speedH),
                                   std::floor(x), float(room->width));
    view.viewY = Camera_FollowAxis(view.viewY, view.viewHeight, float(view.borderV), float(view.speedV),
                                   std::floor(y), float(room->height));
}

// --- the cache of orthographic camera states ----------------------------------------------------
struct CachedCamera {
    CCamera state;
    int64_t stamp = -1; // -1: free
};
constexpr int kCameraCacheSize = 16;

CachedCamera* CameraCache()
{
    static CachedCamera cache[kCameraCacheSize];
    return cache;
}

bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= g_CompareEpsilon; }

} // namespace

// --- scripts, effects, shaders ------------------------------------------------------------------

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype)
{
    const bool method = RValue_Kind(script) == KIND_OBJECT && script->obj != nullptr;
    const int32_t index = method ? -1 : RValue_GetInt32(script);
    if (!method && index == -1)
        return;
    CInstance* self = Layer_EnsureScriptInstance();
    if (self == nullptr)
        return;
    CurrentEventScope event(layerId, type, subtype);
    struct Mark {
        CInstance* self;
        Mark(CInstance* i, int32_t layer) : self(i)
        {
            self->flags |= kLayerScriptFlag;
            self->layer = layer;
        }
        ~Mark()
        {
            self->flags &= ~kLayerScriptFlag;
            self->layer = -1;
        }
    } mark(self, layerId);
    const RValue value = *script; // the script may replace the layer's value while it runs
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    if (method)
        Call_IfCallableOnSelf(self, &result, &value, 0, nullptr);
    else
        Script_RunByIndex(index, self, self, 0, &result, nullptr);
    RValue_FreeIfRef(&result);
}

void Layer_CallEffectHook(CLayer* layer, const char* name, int32_t type, int32_t subtype)
{
    if (layer == nullptr || name == nullptr || RValue_Kind(&layer->effect) == KIND_UNDEFINED ||
        g_LayerDrawHooks.effectCallMethod == nullptr)
        return;
    CurrentEventScope event(layer->id, type, subtype);
    g_LayerDrawHooks.effectCallMethod(layer, name);
}

void Shader_SetIfAny(int32_t shader)
{
    if (shader != -1 && g_LayerDrawHooks.shaderSet != nullptr)
        g_LayerDrawHooks.shaderSet(shader);
}

// --- the passes ---------------------------------------------------------------------------------

void Room_DrawEventPass(const RoomVisibleRect& visible, int32_t type, int32_t subtype)
{
    EventPass{type, subtype, nullptr}.Perform(visible);
}

bool Room_PreDrawEventPass(const RoomVisibleRect& visible, int32_t type, int32_t subtype, bool clearDisplay)
{
    bool pending = clearDisplay;
    EventPass{type, subtype, &pending}.Perform(visible);
    return clearDisplay && !pending;
}

void Room_DrawLayers(const RoomVisibleRect& visible)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr)
        return;
    // From the deepest; of equal depths the later-added layer first.
    for (CLayer* layer = room->layerLast; layer != nullptr;) {
        CLayer* previous = layer->prev;
        if (layer->visible) {
            SetLayerDepth(layer);
            LayerBegin(layer, EVENT_DRAW, kDrawNormal);
            for (CLayerElementBase* e = layer->first; e != nullptr;) {
                CLayerElementBase* next = e->next;
                // The elements of deactivated instances form the back of the list.
                const CInstance* instance = ElementInstance(e);
                if (instance != nullptr && (instance->flags & INSTANCE_DEACTIVATED) != 0)
                    break;
                Layer_DrawElement(visible, layer, e);
                e = next;
            }
            LayerEnd(layer, EVENT_DRAW, kDrawNormal);
        }
        layer = previous;
    }
    GR_Batch_Flush();
}

void DrawTheRoom(const RoomVisibleRect& visible)
{
    g_RoomFrameDraw.visible = visible;
    if (const CRoom* room = g_RunRoom) {
        uint32_t flags = room->clearDisplay ? 2u : 0u;
        if (room->showColour)
            flags |= 1u;
        if (flags != 0)
            ClearTarget((room->colour & 0xFFFFFFu) | 0xFF000000u, flags | 2u);
    }
    Room_DrawEventPass(visible, EVENT_DRAW, kDrawBegin);
    UpdateActiveLists();
    Room_DrawLayers(visible);
    UpdateActiveLists();
    Room_DrawEventPass(visible, EVENT_DRAW, kDrawEnd);
    UpdateActiveLists();
}

void DrawRoom()
{
    CRoom* room = g_RunRoom;
    int w, h;
    BackBufferSize(&w, &h);
    RoomDrawState& s = g_RoomDrawState;

    AppSurface_Prepare();
    const bool appSurface = AppSurface_InUse();
    SetPort(0, 0, w, h);
    ApplyViewArea(0.0f, 0.0f, float(w), float(h), 0.0f);
    s.portScaleX = s.portScaleY = 1.0f;

    // With the application surface the display's clear waits until it is
    // the target again: clearing now would clear the surface.
    const bool clearDisplay = room != nullptr && room->clearDisplay;
    bool clearPending = false;
    if (!Room_PreDrawEventPass(ViewVisibleRect(), EVENT_DRAW, kDrawPre, clearDisplay) && clearDisplay) {
        if (appSurface)
            clearPending = true;
        else
            ClearToWindowColour();
    }
    // Only a surface that became the target is popped again (without a
    // device it cannot become one).
    const bool pushed = appSurface && Surface_SetTargetSlot(0, g_ApplicationSurface.id);
    if (clearPending && !pushed)
        ClearToWindowColour();

    View_UpdateAll();
    room = g_RunRoom;
    if (room != nullptr && room->viewsEnabled) {
        DrawViews(room);
    } else {
        g_CurrentView = 0;
        int aw, ah;
        AppSurface_Size(&aw, &ah);
        SetPort(0, 0, aw, ah);
        if (room != nullptr)
            ApplyViewArea(0.0f, 0.0f, float(room->width), float(room->height), 0.0f);
        DrawTheRoom(ViewVisibleRect());
    }

    const float savedScaleX = s.portScaleX, savedScaleY = s.portScaleY;
    if (pushed) {
        const int64_t start = Timing_Time();
        Surface_PopTarget();
        g_RoomFrameDraw.clearTime += Timing_Time() - start;
        SetPort(0, 0, w, h);
        Graphics_SetViewArea(0.0f, 0.0f, float(w), float(h), 0.0f);
        s.portScaleX = s.portScaleY = 1.0f;
        if (clearPending)
            ClearToWindowColour();
    }

    Room_DrawEventPass(g_RoomFrameDraw.visible, EVENT_DRAW, kDrawPost);
    UpdateActiveLists();

    if (g_LayerDrawHooks.surfaceStackDepth != nullptr && g_LayerDrawHooks.surfaceStackDepth() != 0) {
        Error_Report("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    s.portScaleX = savedScaleX;
    s.portScaleY = savedScaleY;
    if (Layered())
        Draw_SetCurrentDepth(0.0f);
    if (appSurface && g_RoomAppSurface.drawEnabled)
        Room_DrawApplicationSurface(g_ApplicationSurface.id, 0.0f, 0.0f, float(w), float(h),
                                    (g_Display.flags & DisplayFlag_KeepAspect) != 0, true);

    s.drawingGui = true;
    ApplyGuiPortAndView();
    for (int32_t subtype : {kDrawGuiBegin, kDrawGui, kDrawGuiEnd}) {
        Room_DrawEventPass(g_RoomFrameDraw.visible, EVENT_DRAW, subtype);
        UpdateActiveLists();
    }
    s.drawingGui = false;

    const LayerDrawHooks& hooks = g_LayerDrawHooks;
    const RunnerGameState& game = g_RunnerGameState;
    if (hooks.spriteExists != nullptr && hooks.spriteDraw != nullptr && hooks.spriteExists(game.cursorSprite)) {
        Matrix4 view = Matrix_Identity();
        view.at(3, 0) = -float(w) / 2;
        view.at(3, 1) = -float(h) / 2;
        view.at(3, 2) = kGuiDepth;
        GR_SetMatrices(nullptr, &view, nullptr);
        const bool culling = g_DrawCullingOff;
        g_DrawCullingOff = true;
        hooks.spriteDraw(game.cursorSprite, float(game.cursorImageIndex), float(Window_GetMouseX()),
                         float(Window_GetMouseY()), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
        g_DrawCullingOff = culling;
    }
    g_CurrentView = 0;
}

// --- views ----------------------------------------------------------------------------------------

void View_PublishRoom()
{
    const CRoom* room = g_RunRoom;
    WindowNeighbours& n = g_WindowNeighbours;
    n.roomRunning = room != nullptr;
    n.roomWidth = room != nullptr ? float(room->width) : 0.0f;
    n.roomHeight = room != nullptr ? float(room->height) : 0.0f;
    for (int v = 0; v < 8; ++v)
        n.viewVisible[v] = room != nullptr && room->viewsEnabled && room->views[v].visible;
}

void View_UpdateAll()
{
    View_PublishRoom();
    CRoom* room = g_RunRoom;
    if (room == nullptr)
        return;
    if (!room->viewsEnabled) {
        for (int v = 0; v < 8; ++v)
            Window_ClearViewSlot(v);
        return;
    }
    for (int32_t v = 0; v < 8; ++v) {
        RoomView& view = room->views[v];
        if (!view.visible)
            continue;
        if (!Layered()) {
            FollowObject(room, view);
        } else if (view.camera != -1) {
            g_CurrentView = v;
            if (CCamera* camera = Camera_Find(view.camera))
                camera->UpdateFollow();
            g_CurrentView = 0;
        }
    }
    float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
    for (int v = 0; v < 8; ++v) {
        Window_ClearViewSlot(v);
        const RoomView& view = room->views[v];
        if (!view.visible)
            continue;
        Window_SetViewSlot(v, float(view.portX), float(view.portY), float(view.portWidth), float(view.portHeight),
                           view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle, view.surface,
                           view.camera);
        left = std::min(left, float(view.portX));
        top = std::min(top, float(view.portY));
        right = std::max(right, float(view.portX + view.portWidth));
        bottom = std::max(bottom, float(view.portY + view.portHeight));
    }
    int w, h;
    AppSurface_Size(&w, &h);
    RoomDrawState& s = g_RoomDrawState;
    if (right != left)
        s.portScaleX = float(w) / (right - left);
    if (bottom != top)
        s.portScaleY = float(h) / (bottom - top);
}

void Room_UpdateWindowSize()
{
    View_PublishRoom(); // the room's first step maps the mouse through it
    const CRoom* room = g_RunRoom;
    if (room == nullptr)
        return;
    int width = room->width, height = room->height;
    if (room->viewsEnabled) {
        width = height = 8;
        for (const RoomView& view : room->views)
            if (view.visible) {
                width = std::max(width, view.portX + view.portWidth);
                height = std::max(height, view.portY + view.portHeight);
            }
    }
    width = std::min(width, Display_GetMaxWidth());
    height = std::min(height, Display_GetMaxHeight());
    int w, h;
    BackBufferSize(&w, &h);
    if (width != w || height != h)
        Graphics_ResizeBackbuffer(width, height);
}

// --- the GUI mapping ------------------------------------------------------------------------------

void GUI_ComputeMatrices(Matrix4* view, Matrix4* inverse, float* scaleX, float* scaleY, float* offsetX,
                         float* offsetY)
{
    const RoomDrawState& s = g_RoomDrawState;
    int w, h, aw, ah;
    BackBufferSize(&w, &h);
    AppSurface_Size(&aw, &ah);
    const float guiWidth = s.guiWidth < 0 ? float(aw) : float(s.guiWidth);
    const float guiHeight = s.guiHeight < 0 ? float(ah) : float(s.guiHeight);
    float left, top, right, bottom;
    Window_GetViewportRect(&left, &top, &right, &bottom);
    const float A = right - left, B = bottom - top;
    if (!s.guiMaximise) {
        *scaleX = A / guiWidth;
        *scaleY = B / guiHeight;
        *offsetX = -A / 2;
        *offsetY = -B / 2;
    } else {
        *scaleX = s.guiScaleX;
        *scaleY = s.guiScaleY;
        const float halfW = std::floor(float(w) / 2), halfH = std::floor(float(h) / 2);
        *offsetX = (s.guiOffsetX == kGuiOffsetUnset ? 0.0f : s.guiOffsetX) - halfW;
        *offsetY = (s.guiOffsetY == kGuiOffsetUnset ? 0.0f : s.guiOffsetY) - halfH;
    }
    *view = Matrix_Identity();
    view->at(0, 0) = *scaleX;
    view->at(1, 1) = *scaleY;
    view->at(3, 0) = *offsetX;
    view->at(3, 1) = *offsetY;
    view->at(3, 2) = kGuiDepth;
    *inverse = Matrix_Identity();
    inverse->at(0, 0) = 1.0f / *scaleX;
    inverse->at(1, 1) = 1.0f / *scaleY;
    inverse->at(3, 0) = (-float(w) / 2 - *offsetX) / *scaleX;
    inverse->at(3, 1) = (-float(h) / 2 - *offsetY) / *scaleY;
    inverse->at(3, 2) = -1.0f;
}

void View_ComputeVisibleWorldRect() { ApplyGuiView(); }

void Display_TransformPoint(float x, float y, float* gx, float* gy)
{
    Matrix4 view, inverse;
    float sx, sy, ox, oy;
    GUI_ComputeMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
    *gx = x * inverse.at(0, 0) + y * inverse.at(1, 0) + inverse.at(3, 0);
    *gy = x * inverse.at(0, 1) + y * inverse.at(1, 1) + inverse.at(3, 1);
}

void Render_SetFullWindowView() { ApplyGuiPortAndView(); }

// --- cameras on a rectangle -----------------------------------------------------------------------

void Camera_ApplyDefaultViewArea(float x, float y, float width, float height, float angle)
{
    CCamera* camera = Camera_Find(Camera_GetDefaultId());
    Camera_ApplyViewArea(x, y, width, height, angle, camera);
    Camera_SetActive(Camera_GetDefaultId());
}

void Camera_ApplyViewArea(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (camera == nullptr)
        return;
    auto setRectangle = [&] {
        camera->viewX = x;
        camera->viewY = y;
        camera->viewWidth = width;
        camera->viewHeight = height;
        camera->angle = angle;
    };
    if (!camera->plain) {
        setRectangle();
        camera->BuildPerspective(x + width / 2, y + height / 2);
        camera->Update();
        View_SetVisibleArea(x, y, width, height, angle);
        return;
    }
    const int64_t now = g_RunClocks.frameNumber;
    CachedCamera* cache = CameraCache();
    for (int i = 0; i < kCameraCacheSize; ++i) {
        CachedCamera& entry = cache[i];
        const CCamera& c = entry.state;
        if (entry.stamp >= 0 && Near(c.viewHeight, height) && Near(c.viewWidth, width) && Near(c.viewX, x) &&
            Near(c.viewY, y) && Near(c.angle, angle)) {
            camera->CopyFrom(c);
            camera->dirty = false;
            entry.stamp = now;
            camera->Update();
            return;
        }
    }
    setRectangle();
    camera->BuildOrthographic(x + width / 2, y + height / 2);
    camera->Update();
    CachedCamera* slot = &cache[0];
    for (int i = 0; i < kCameraCacheSize; ++i) {
        if (cache[i].stamp == -1) {
            slot = &cache[i];
            break;
        }
        if (cache[i].stamp < slot->stamp)
            slot = &cache[i];
    }
    slot->state.CopyFrom(*camera);
    slot->stamp = now;
}

// --- installation ---------------------------------------------------------------------------------

void RoomDraw_InstallHooks()
{
    g_FrameHooks.drawRoom = DrawRoom;
    g_RoomSwitchHooks.updateWindowSize = Room_UpdateWindowSize;
    g_InstanceHooks.drawDepth = Draw_GetCurrentDepth;
    RoomDraw_InstallSpriteHooks();
    RoomDraw_InstallTileHooks();
    g_WindowNeighbours.appSurfaceReset = [] {
        g_RoomAppSurface.enabled = true;
        g_RoomAppSurface.drawEnabled = true;
    };
    g_LayerDrawHooks.shaderSet = Shader_Set;
    g_LayerDrawHooks.shaderReset = Shader_Reset;
    SurfaceView_InstallHooks();
}
