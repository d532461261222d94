// Window geometry: the window's caption, colour, cursor, size limits,
// position, size, border and full screen as scripts set them; the view
// slots that record where each view was drawn; and the mappings between
// window, application surface (letterboxed) and room coordinates. Also the
// drawing depth clamp and the 2D view set-up for drawing to a rectangle.
#pragma once

#include "gfx/matrix.h"

#include <cstdint>
#include <string>

struct ViewSlot {
    bool set;
    float viewX, viewY, viewWidth, viewHeight;
    float portX, portY, portWidth, portHeight;
    float angle; // degrees
    int32_t targetSurface; // -1: the screen
    int32_t camera;
};

constexpr int kViewSlots = 32;

struct WindowGeometry {
    bool fullscreen = false;
    uint32_t colour = 0xFF000000u;
    std::string caption;
    int32_t minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
    int32_t frameWidth = 0, frameHeight = 0;
    int32_t cursor = 0;
    bool bordered = true;
    bool resizeRequested = false;
    int32_t slotCount = 0;
    ViewSlot slots[kViewSlots] = {};
};
extern WindowGeometry g_WindowGeometry;

// What the mappings need of their neighbours: the application surface
// (kept by the surfaces), the running room and its views, cameras and the
// mouse. Each owner fills its part when it exists; until then: no
// application surface, no room, no cameras, the mouse at 0, 0.
struct WindowNeighbours {
    bool appSurfaceInUse = false;
    float appSurfaceWidth = 0, appSurfaceHeight = 0;
    float appScaleX = 1, appScaleY = 1; // the surface's display scale factors
    bool roomRunning = false;
    float roomWidth = 0, roomHeight = 0;
    bool viewVisible[8] = {};
    // The camera's inverse view-projection / view-projection; false when
    // the camera does not exist (after updating it when it asks).
    bool (*cameraInvViewProj)(int camera, Matrix4* out) = nullptr;
    bool (*cameraViewProj)(int camera, Matrix4* out) = nullptr;
    // A mouse device's position in the window; false for no such device.
    bool (*mousePosition)(int device, int* x, int* y) = nullptr;
    // The application surface switched on with automatic drawing.
    void (*appSurfaceReset)() = nullptr;
};
extern WindowNeighbours g_WindowNeighbours;

bool Window_GetFullscreen();
int32_t Window_GetCursor();
const char* Window_GetCaption();
uint32_t Window_GetColour();
int32_t Window_GetFrameWidth();
int32_t Window_GetFrameHeight();
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
int32_t Window_GetX();
int32_t Window_GetY();
bool Window_GetShowBorder();
int32_t Window_GetMouseX();
int32_t Window_GetMouseY();
void Window_SetColour(uint32_t colour);
void Window_SetMinWidth(int32_t v);
void Window_SetMinHeight(int32_t v);
void Window_SetMaxWidth(int32_t v);
void Window_SetMaxHeight(int32_t v);
void Window_SetCaption(const char* text);
void Window_SetCursor(int32_t constant);
void Window_SetFullscreen(bool fullscreen);
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t w, int32_t h);
void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h);
void Window_SetShowBorder(bool show);
void Window_Center();
void Window_SetMousePos(int32_t x, int32_t y);
void Window_SetFrameSize(int32_t w, int32_t h);

// Displays: for each, the visible part of the rectangle (all 0 when none)
// then the display's own rectangle, as left, top, right, bottom; the count
// is returned, the array (8 doubles a display) is new[]-allocated.
int Window_EnumDisplayRects(int x1, int y1, int x2, int y2, double** out);
struct DisplayRect {
    int left, top, right, bottom;
};
int Display_FindBestForRect(int x, int y, int w, int h, const DisplayRect* displays, int count, bool allowNearest);
void Window_KeepOnScreen();

void Window_SetViewSlot(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                        float viewW, float viewH, float angle, int32_t targetSurface, int32_t camera);
void Window_ClearViewSlot(int index);
void Window_ResetViewSlots();

// Letterbox offsets of the application surface in the back buffer.
void Window_GetLetterbox(float* ox, float* oy);
// Each mapping leaves its outputs alone when the slot cannot map.
void Window_DeviceToRoom(int slot, float wx, float wy, float* rx, float* ry);
void Window_RoomToWindow(int slot, float rx, float ry, float* wx, float* wy);
void Window_ToRoomCoords(float wx, float wy, float* rx, float* ry);
int Window_ViewUnderPoint(float wx, float wy);
float Window_ViewMouseGetX(int slot);
float Window_ViewMouseGetY(int slot);
float Window_GetMouseRoomX(int device);
float Window_GetMouseRoomY(int device);
void Window_GetViewportRect(float* left, float* top, float* right, float* bottom);

float Depth_Clamp(float depth);
void Draw_SetCurrentDepth(float depth);
float Draw_GetCurrentDepth();
void Draw_SetViewArea(float x, float y, float w, float h, float angle);
// Sprite draws skip their view test while set.
extern bool g_DrawCullingOff;
