#include "gfx/window_geometry.h"

#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "platform/window.h"
#include "value/console.h"

#include <cmath>
#include <vector>

WindowGeometry g_WindowGeometry;
WindowNeighbours g_WindowNeighbours;
bool g_DrawCullingOff = false;

namespace {

float s_currentDepth = 0;
bool s_2DSetUp = false;

constexpr float kPi = 3.1415927f;

int32_t Rint(float v) { return int32_t(std::nearbyint(v)); }

// The resize countdown: 10, except that a pending 1 stays and a longer
// count is left alone.
void RequestResize()
{
    int& r = g_Display.displayResetRequest;
    if (r != 1 && r <= 10) r = 10;
}

bool SlotMaps(int slot)
{
    if (slot < 0 || slot >= kViewSlots) return false;
    const ViewSlot& s = g_WindowGeometry.slots[slot];
    return s.set && s.portWidth != 0 && s.portHeight != 0;
}

// A window point in application-surface pixels (before the port offset);
// false when the drawn area has no size.
bool ToSurfacePixels(float wx, float wy, float* px, float* py)
{
    float ox, oy;
    Window_GetLetterbox(&ox, &oy);
    float cw = float(Window_GetClientWidth()) - 2 * ox, ch = float(Window_GetClientHeight()) - 2 * oy;
    if (cw <= 0 || ch <= 0) return false;
    const WindowNeighbours& n = g_WindowNeighbours;
    float sw = n.appSurfaceInUse ? n.appSurfaceWidth : cw;
    float sh = n.appSurfaceInUse ? n.appSurfaceHeight : ch;
    float scaleX = n.appSurfaceInUse && n.appScaleX != 0 ? n.appScaleX : 1;
    float scaleY = n.appSurfaceInUse && n.appScaleY != 0 ? n.appScaleY : 1;
    *px = std::trunc((sw / cw) / scaleX * (wx - ox));
    *py = std::trunc((wy - oy) * ((sh / ch) / scaleY));
    return true;
}

bool SlotQualifies(int i)
{
    const ViewSlot& s = g_WindowGeometry.slots[i];
    return i < 8 && s.set && g_WindowNeighbours.viewVisible[i] && s.targetSurface == -1;
}

// The slot-by-slot search shared by Window_ToRoomCoords and
// Window_ViewUnderPoint: the first accepting slot from 31 down, or -1.
int FindSlot(float wx, float wy, float* rx, float* ry, bool* any)
{
    *any = false;
    if (!g_WindowNeighbours.roomRunning) return -1;
    for (int i = kViewSlots - 1; i >= 0; --i) {
        if (!SlotQualifies(i)) continue;
        *any = true;
        Window_DeviceToRoom(i, wx, wy, rx, ry);
        const ViewSlot& s = g_WindowGeometry.slots[i];
        Matrix4 m;
        if (g_WindowNeighbours.cameraInvViewProj && g_WindowNeighbours.cameraInvViewProj(s.camera, &m)) {
            float px, py;
            if (ToSurfacePixels(wx, wy, &px, &py) && px >= s.portX && px < s.portX + s.portWidth &&
                py >= s.portY && py < s.portY + s.portHeight)
                return i;
        } else if (*rx >= s.viewX && *rx < s.viewX + s.viewWidth && *ry >= s.viewY &&
                   *ry < s.viewY + s.viewHeight) {
            return i;
        }
    }
    return -1;
}

PlatformCursor CursorFor(int32_t c, bool* known)
{
    *known = true;
    switch (c) {
    case 0: case -2: return PlatformCursor_Arrow;
    case -1: case -5: return PlatformCursor_None;
    case -3: return PlatformCursor_Cross;
    case -4: return PlatformCursor_IBeam;
    case -6: return PlatformCursor_SizeNESW;
    case -7: return PlatformCursor_SizeNS;
    case -8: return PlatformCursor_SizeNWSE;
    case -9: return PlatformCursor_SizeWE;
    case -10: return PlatformCursor_UpArrow;
    case -11: return PlatformCursor_Wait;
    case -12: case -21: return PlatformCursor_Hand;
    case -13: case -14: case -15: case -16: case -17: case -18: return PlatformCursor_No;
    case -19: return PlatformCursor_AppStarting;
    case -22: return PlatformCursor_SizeAll;
    default: *known = false; return PlatformCursor_Arrow;
    }
}

std::vector<DisplayRect> Displays()
{
    std::vector<DisplayRect> out;
    for (int i = 0, n = PlatformDisplay_Count(); i < n; ++i) {
        PlatformRect r;
        if (PlatformDisplay_GetBounds(i, &r)) out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
    }
    return out;
}

} // namespace

// --- getters and setters -----------------------------------------------------

bool Window_GetFullscreen() { return g_WindowGeometry.fullscreen; }
int32_t Window_GetCursor() { return g_WindowGeometry.cursor; }
const char* Window_GetCaption() { return g_WindowGeometry.caption.c_str(); }
uint32_t Window_GetColour() { return g_WindowGeometry.colour & 0xFFFFFF; }
int32_t Window_GetFrameWidth() { return g_WindowGeometry.frameWidth; }
int32_t Window_GetFrameHeight() { return g_WindowGeometry.frameHeight; }
void Window_SetFrameSize(int32_t w, int32_t h)
{
    g_WindowGeometry.frameWidth = w;
    g_WindowGeometry.frameHeight = h;
}

int32_t Window_GetClientWidth()
{
    int w, h;
    if (!g_Display.window) return g_Display.windowWidth; // headless: the swap chain stands for the window
    PlatformWindow_GetClientSize(g_Display.window, &w, &h);
    return w;
}

int32_t Window_GetClientHeight()
{
    int w, h;
    if (!g_Display.window) return g_Display.windowHeight;
    PlatformWindow_GetClientSize(g_Display.window, &w, &h);
    return h;
}

int32_t Window_GetX()
{
    int x, y;
    PlatformWindow_GetPosition(g_Display.window, &x, &y);
    return x;
}

int32_t Window_GetY()
{
    int x, y;
    PlatformWindow_GetPosition(g_Display.window, &x, &y);
    return y;
}

bool Window_GetShowBorder() { return g_WindowGeometry.bordered; }

int32_t Window_GetMouseX()
{
    int x = 0, y = 0;
    if (g_WindowNeighbours.mousePosition) g_WindowNeighbours.mousePosition(0, &x, &y);
    return x;
}

int32_t Window_GetMouseY()
{
    int x = 0, y = 0;
    if (g_WindowNeighbours.mousePosition) g_WindowNeighbours.mousePosition(0, &x, &y);
    return y;
}

void Window_SetColour(uint32_t colour) { g_WindowGeometry.colour = (colour & 0xFFFFFF) | 0xFF000000u; }
void Window_SetMinWidth(int32_t v) { g_WindowGeometry.minWidth = v; }
void Window_SetMinHeight(int32_t v) { g_WindowGeometry.minHeight = v; }
void Window_SetMaxWidth(int32_t v) { g_WindowGeometry.maxWidth = v; }
void Window_SetMaxHeight(int32_t v) { g_WindowGeometry.maxHeight = v; }

void Window_SetCaption(const char* text)
{
    g_WindowGeometry.caption = text ? text : "";
    PlatformWindow_SetTitle(g_Display.window, g_WindowGeometry.caption.c_str());
}

void Window_SetCursor(int32_t constant)
{
    g_WindowGeometry.cursor = constant;
    bool known;
    PlatformCursor c = CursorFor(constant, &known);
    if (known) PlatformCursor_Set(c);
}

void Window_SetFullscreen(bool fullscreen)
{
    if (fullscreen == g_WindowGeometry.fullscreen) return;
    if (fullscreen) {
        g_Display.lastWindowedWidth = Window_GetClientWidth();
        g_Display.lastWindowedHeight = Window_GetClientHeight();
    }
    g_WindowGeometry.fullscreen = fullscreen;
    g_Display.fullscreenRequested = fullscreen;
    g_Display.displayResetRequest = 10;
}

void Window_SetPosition(int32_t x, int32_t y)
{
    // (Wallpaper mode keeps a normal window here: there is no desktop side on Linux.)
    if (g_WindowGeometry.fullscreen) return;
    PlatformWindow_SetPosition(g_Display.window, x, y);
}

void Window_SetSize(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0) return;
    g_Display.pendingWidth = w;
    g_Display.pendingHeight = h;
    if ((w == Window_GetClientWidth() && h == Window_GetClientHeight()) || g_WindowGeometry.fullscreen) return;
    RequestResize();
    g_WindowGeometry.resizeRequested = true;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h)
{
    Window_SetPosition(x, y);
    Window_SetSize(w, h);
    g_WindowGeometry.resizeRequested = true;
}

void Window_SetShowBorder(bool show)
{
    if (show == g_WindowGeometry.bordered) return;
    g_WindowGeometry.bordered = show;
    if (g_WindowGeometry.fullscreen) return; // applies on return to a window
    // SDL keeps the client area where it is when the border changes.
    g_Display.displayResetRequest = 10;
    PlatformWindow_SetBordered(g_Display.window, show);
}

void Window_Center()
{
    if (g_WindowGeometry.fullscreen) return;
    PlatformWindow_SetPosition(g_Display.window, (Display_GetWidth() - Window_GetClientWidth()) / 2,
                               (Display_GetHeight() - Window_GetClientHeight()) / 2);
}

void Window_SetMousePos(int32_t x, int32_t y)
{
    if (g_Display.windowActive) PlatformWindow_WarpMouse(g_Display.window, x, y);
}

// --- displays ----------------------------------------------------------------

int Window_EnumDisplayRects(int x1, int y1, int x2, int y2, double** out)
{
    std::vector<DisplayRect> ds = Displays();
    *out = new double[ds.size() * 8 + 1];
    for (size_t i = 0; i < ds.size(); ++i) {
        const DisplayRect& d = ds[i];
        int l = x1 > d.left ? x1 : d.left, t = y1 > d.top ? y1 : d.top;
        int r = x2 < d.right ? x2 : d.right, b = y2 < d.bottom ? y2 : d.bottom;
        bool overlap = l < r && t < b;
        double* e = *out + i * 8;
        e[0] = overlap ? l : 0;
        e[1] = overlap ? t : 0;
        e[2] = overlap ? r : 0;
        e[3] = overlap ? b : 0;
        e[4] = d.left;
        e[5] = d.top;
        e[6] = d.right;
        e[7] = d.bottom;
    }
    return int(ds.size());
}

int Display_FindBestForRect(int x, int y, int w, int h, const DisplayRect* displays, int count, bool allowNearest)
{
    int best = -1;
    int64_t bestArea = 0;
    for (int i = 0; i < count; ++i) {
        const DisplayRect& d = displays[i];
        int64_t ow = int64_t(x + w < d.right ? x + w : d.right) - (x > d.left ? x : d.left);
        int64_t oh = int64_t(y + h < d.bottom ? y + h : d.bottom) - (y > d.top ? y : d.top);
        if (ow > 0 && oh > 0 && ow * oh > bestArea) {
            bestArea = ow * oh;
            best = i;
        }
    }
    if (best >= 0 || !allowNearest) return best;
    double bestDist = 0;
    for (int i = 0; i < count; ++i) {
        const DisplayRect& d = displays[i];
        // Distance between the closest points of the two rectangles.
        double dx = x + w <= d.left ? d.left - (x + w) : x >= d.right ? x - d.right : 0;
        double dy = y + h <= d.top ? d.top - (y + h) : y >= d.bottom ? y - d.bottom : 0;
        double dist = std::sqrt(dx * dx + dy * dy);
        if (best < 0 || dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    return best;
}

void Window_KeepOnScreen()
{
    std::vector<DisplayRect> ds = Displays();
    int x = Window_GetX(), y = Window_GetY(), w = Window_GetClientWidth(), h = Window_GetClientHeight();
    if (ds.empty() || Display_FindBestForRect(x, y, w, h, ds.data(), int(ds.size()), false) >= 0) return;
    const DisplayRect& d = ds[size_t(Display_FindBestForRect(x, y, w, h, ds.data(), int(ds.size()), true))];
    if (x + w <= d.left) x = d.left;
    else if (x >= d.right) x = d.right - w;
    if (y + h <= d.top) y = d.top;
    else if (y >= d.bottom) y = d.bottom - h;
    Window_SetPosition(x, y);
    Window_SetSize(w, h);
    g_WindowGeometry.resizeRequested = true;
}

// --- view slots and mappings -------------------------------------------------

void Window_SetViewSlot(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                        float viewW, float viewH, float angle, int32_t targetSurface, int32_t camera)
{
    if (index < 0 || index >= kViewSlots) return;
    ViewSlot& s = g_WindowGeometry.slots[index];
    if (!s.set) ++g_WindowGeometry.slotCount;
    s = {true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, targetSurface, camera};
}

void Window_ClearViewSlot(int index)
{
    if (index < 0 || index >= kViewSlots || !g_WindowGeometry.slots[index].set) return;
    g_WindowGeometry.slots[index].set = false;
    --g_WindowGeometry.slotCount;
}

void Window_ResetViewSlots()
{
    for (ViewSlot& s : g_WindowGeometry.slots) s.set = false;
    g_WindowGeometry.slotCount = 0;
    if (g_WindowNeighbours.appSurfaceReset) g_WindowNeighbours.appSurfaceReset();
}

void Window_GetLetterbox(float* ox, float* oy)
{
    *ox = *oy = 0;
    const WindowNeighbours& n = g_WindowNeighbours;
    if (!n.appSurfaceInUse || !(g_Display.flags & DisplayFlag_KeepAspect) || n.appSurfaceWidth <= 0 ||
        n.appSurfaceHeight <= 0)
        return;
    float W = float(Window_GetClientWidth()), H = float(Window_GetClientHeight());
    float aspect = n.appSurfaceWidth / n.appSurfaceHeight;
    if (H <= W / aspect)
        *ox = (W - aspect * H) / 2;
    else
        *oy = (H - (n.appSurfaceHeight / n.appSurfaceWidth) * W) / 2;
}

void Window_DeviceToRoom(int slot, float wx, float wy, float* rx, float* ry)
{
    if (!SlotMaps(slot)) return;
    const ViewSlot& s = g_WindowGeometry.slots[slot];
    float px, py;
    if (!ToSurfacePixels(wx, wy, &px, &py)) return;
    px -= std::trunc(s.portX);
    py -= std::trunc(s.portY);
    Matrix4 m;
    if (g_WindowNeighbours.cameraInvViewProj && g_WindowNeighbours.cameraInvViewProj(s.camera, &m)) {
        float nx = px / s.portWidth * 2 - 1, ny = py / s.portHeight * 2 - 1;
        *rx = std::trunc(m.m[0] * nx + m.m[4] * ny + m.m[12] + 0.5f);
        *ry = std::trunc(m.m[1] * nx + m.m[5] * ny + m.m[13] + 0.5f);
        return;
    }
    float fx = px * s.viewWidth / s.portWidth, fy = py * s.viewHeight / s.portHeight;
    if (std::fabs(s.angle) < 0.0001f) {
        *rx = float(Rint(s.viewX + fx));
        *ry = float(Rint(s.viewY + fy));
        return;
    }
    float t = -s.angle * kPi / 180, dx = fx - s.viewWidth / 2, dy = fy - s.viewHeight / 2;
    *rx = float(Rint(std::cos(t) * dx + s.viewX + s.viewWidth / 2 + std::sin(t) * dy));
    *ry = float(Rint(s.viewHeight / 2 + s.viewY - std::sin(t) * dx + std::cos(t) * dy));
}

void Window_RoomToWindow(int slot, float rx, float ry, float* wx, float* wy)
{
    *wx = float(Rint(rx));
    *wy = float(Rint(ry));
    if (slot < 0 || slot >= kViewSlots) return;
    const ViewSlot& s = g_WindowGeometry.slots[slot];
    if (!s.set || s.viewWidth == 0 || s.viewHeight == 0) return;
    Matrix4 m;
    if (g_WindowNeighbours.cameraViewProj && g_WindowNeighbours.cameraViewProj(s.camera, &m)) {
        float X = rx * m.m[0] + ry * m.m[4] + m.m[12];
        float Y = rx * m.m[1] + ry * m.m[5] + m.m[13];
        float W = rx * m.m[3] + ry * m.m[7] + m.m[15];
        if (W == 0) return;
        *wx = std::trunc(((X / W) * 0.5f + 0.5f) * s.portWidth + s.portX);
        *wy = std::trunc(((Y / W) * 0.5f + 0.5f) * s.portHeight + s.portY);
        return;
    }
    float fx = (rx - s.viewX) * s.portWidth / s.viewWidth, fy = (ry - s.viewY) * s.portHeight / s.viewHeight;
    if (std::fabs(s.angle) < 0.01f) {
        *wx = float(Rint(s.portX + fx));
        *wy = float(Rint(s.portY + fy));
        return;
    }
    float t = s.angle * kPi / 180, dx = fx - s.portWidth / 2, dy = fy - s.portHeight / 2;
    *wx = float(Rint(std::cos(t) * dx + s.portX + s.portWidth / 2 + std::sin(t) * dy));
    *wy = float(Rint(s.portHeight / 2 + s.portY - std::sin(t) * dx + std::cos(t) * dy));
}

void Window_ToRoomCoords(float wx, float wy, float* rx, float* ry)
{
    float ox, oy;
    Window_GetLetterbox(&ox, &oy);
    bool any;
    *rx = *ry = 0;
    FindSlot(wx, wy, rx, ry, &any);
    if (any) return; // the accepting slot's result, else the last tried
    const WindowNeighbours& n = g_WindowNeighbours;
    float cw = float(Window_GetClientWidth()) - 2 * ox, ch = float(Window_GetClientHeight()) - 2 * oy;
    float fx = n.roomRunning && cw > 0 ? n.roomWidth / cw : 1;
    float fy = n.roomRunning && ch > 0 ? n.roomHeight / ch : 1;
    *rx = std::trunc((wx - ox) * fx);
    *ry = std::trunc((wy - oy) * fy);
}

int Window_ViewUnderPoint(float wx, float wy)
{
    float rx = 0, ry = 0;
    bool any;
    return FindSlot(wx, wy, &rx, &ry, &any);
}

float Window_ViewMouseGetX(int slot)
{
    float x = float(Window_GetMouseX()), y = float(Window_GetMouseY());
    Window_DeviceToRoom(slot, x, y, &x, &y);
    return x;
}

float Window_ViewMouseGetY(int slot)
{
    float x = float(Window_GetMouseX()), y = float(Window_GetMouseY());
    Window_DeviceToRoom(slot, x, y, &x, &y);
    return y;
}

static bool MouseRoom(int device, float* rx, float* ry)
{
    int x = 0, y = 0;
    if (device < 0 || device > 9) return false;
    if (g_WindowNeighbours.mousePosition) g_WindowNeighbours.mousePosition(device, &x, &y);
    *rx = float(x);
    *ry = float(y);
    if (g_WindowNeighbours.roomRunning) Window_ToRoomCoords(float(x), float(y), rx, ry);
    return true;
}

float Window_GetMouseRoomX(int device)
{
    float x, y;
    return MouseRoom(device, &x, &y) ? x : 0;
}

float Window_GetMouseRoomY(int device)
{
    float x, y;
    return MouseRoom(device, &x, &y) ? y : 0;
}

void Window_GetViewportRect(float* left, float* top, float* right, float* bottom)
{
    float ox, oy;
    Window_GetLetterbox(&ox, &oy);
    *left = ox;
    *top = oy;
    *right = float(Window_GetClientWidth()) - ox;
    *bottom = float(Window_GetClientHeight()) - oy;
}

// --- depth and the 2D set-up ---------------------------------------------------

float Depth_Clamp(float depth) { return depth < -16000 ? -16000 : depth > 16000 ? 16000 : depth; }
void Draw_SetCurrentDepth(float depth) { s_currentDepth = Depth_Clamp(depth); }
float Draw_GetCurrentDepth() { return s_currentDepth; }

void Draw_SetViewArea(float x, float y, float w, float h, float angle)
{
    Matrix4 view, projection;
    Graphics_BuildView2D(x, y, w, h, angle, view, projection);
    GR_SetMatrices(nullptr, &view, &projection);
    s_2DSetUp = true;
    g_DrawCullingOff = true;
}
