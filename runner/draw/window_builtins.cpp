// The display and window built-ins of the graphics group: thin readers over
// the display device, the window shell, the frame timing and the window
// geometry.
#include "core/clock.h"
#include "core/window.h"
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "gfx/display.h"
#include "gfx/window_geometry.h"
#include "value/builtin_shorthand.h"
#include "value/text.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {

using builtin_shorthand::Number;

// A double read for the display rectangles, held to the 32-bit range (NaN gives 0).
int32_t ToInt32(double value)
{
    if (!(value == value))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return int32_t(value < lo ? lo : value > hi ? hi : value);
}

// --- display -------------------------------------------------------------------------------------

GFX_BUILTIN(F_DisplayGetWidth) { Number(result, Display_GetWidth()); }
GFX_BUILTIN(F_DisplayGetHeight) { Number(result, Display_GetHeight()); }
GFX_BUILTIN(F_DisplayGetFrequency) { Number(result, Display_GetRefreshRate()); }
GFX_BUILTIN(F_DisplayGetOrientation) { Number(result, 0); }
GFX_BUILTIN(F_DisplayMouseGetX) { Number(result, Display_GetMouseX()); }
GFX_BUILTIN(F_DisplayMouseGetY) { Number(result, Display_GetMouseY()); }
GFX_BUILTIN(F_DisplayMouseSet)
{
    const int32_t x = RValue_GetInt32Arg(args, 0);
    Display_SetMousePos(x, RValue_GetInt32Arg(args, 1));
}
// Takes effect at the start of the next frame, where the request is seen.
GFX_BUILTIN(F_DisplayReset)
{
    const int32_t aa = RValue_GetInt32Arg(args, 0);
    const bool vsync = RValue_GetBoolArg(args, 1);
    Display_SetAntialias(aa & 0xFF);
    Display_SetVSync(vsync);
    g_Display.displayResetRequest = 1;
}
// 0 paces frames by sleeping, 1 by counting vertical blanks; others are ignored.
GFX_BUILTIN(F_DisplaySetTimingMethod)
{
    const int32_t method = RValue_GetInt32Arg(args, 0);
    if (method == 0 || method == 1)
        g_Display.scriptSleepTiming = method == 0;
}
GFX_BUILTIN(F_DisplayGetTimingMethod) { Number(result, g_Display.scriptSleepTiming ? 0 : 1); }
GFX_BUILTIN(F_DisplaySetSleepMargin) { Timing_SetSleepMargin(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_DisplayGetSleepMargin) { Number(result, Timing_GetSleepMargin()); }

// --- window --------------------------------------------------------------------------------------

// The window never hides.
GFX_BUILTIN(F_WindowGetVisible) { Number(result, 1); }
GFX_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(RValue_GetBoolArg(args, 0)); }
GFX_BUILTIN(F_WindowGetFullscreen) { Number(result, Window_GetFullscreen() ? 1 : 0); }
GFX_BUILTIN(F_WindowSetShowBorder) { Window_SetShowBorder(RValue_GetBoolArg(args, 0)); }
GFX_BUILTIN(F_WindowGetShowBorder) { Number(result, Window_GetShowBorder() ? 1 : 0); }
GFX_BUILTIN(F_WindowSetCaption) { Window_SetCaption(RValue_GetStringArg(args, 0)); }
GFX_BUILTIN(F_WindowGetCaption) { RValue_SetString(&result, Window_GetCaption()); }
GFX_BUILTIN(F_WindowSetCursor) { Window_SetCursor(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_WindowGetCursor) { Number(result, Window_GetCursor()); }
GFX_BUILTIN(F_WindowSetColour) { Window_SetColour(ReadColour(args, 0)); }
GFX_BUILTIN(F_WindowGetColour) { Number(result, Window_GetColour()); }
GFX_BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_WindowSetPosition)
{
    const int32_t x = RValue_GetInt32Arg(args, 0);
    Window_SetPosition(x, RValue_GetInt32Arg(args, 1));
}
GFX_BUILTIN(F_WindowSetSize)
{
    const int32_t w = RValue_GetInt32Arg(args, 0);
    Window_SetSize(w, RValue_GetInt32Arg(args, 1));
}
GFX_BUILTIN(F_WindowSetRectangle)
{
    int32_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = RValue_GetInt32Arg(args, i);
    Window_SetRectangle(r[0], r[1], r[2], r[3]);
}
GFX_BUILTIN(F_WindowCenter) { Window_Center(); }
GFX_BUILTIN(F_WindowGetX) { Number(result, Window_GetX()); }
GFX_BUILTIN(F_WindowGetY) { Number(result, Window_GetY()); }
GFX_BUILTIN(F_WindowGetWidth) { Number(result, Window_GetClientWidth()); }
GFX_BUILTIN(F_WindowGetHeight) { Number(result, Window_GetClientHeight()); }
// Eight numbers per display on the desktop: the visible part of the
// rectangle (zeros when none), then the display's own rectangle.
GFX_BUILTIN(F_WindowGetVisibleRects)
{
    int32_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = ToInt32(RValue_GetDoubleArg(args, i));
    double* rects = nullptr;
    const int displays = Window_EnumDisplayRects(r[0], r[1], r[2], r[3], &rects);
    Array_CreateFromReals(&result, displays * 8, rects);
    delete[] rects;
}
GFX_BUILTIN(F_WindowMouseGetX) { Number(result, Window_GetMouseX()); }
GFX_BUILTIN(F_WindowMouseGetY) { Number(result, Window_GetMouseY()); }
GFX_BUILTIN(F_WindowMouseSet)
{
    const int32_t x = RValue_GetInt32Arg(args, 0);
    Window_SetMousePos(x, RValue_GetInt32Arg(args, 1));
}
GFX_BUILTIN(F_WindowViewMouseGetX) { Number(result, Window_ViewMouseGetX(RValue_GetInt32Arg(args, 0))); }
GFX_BUILTIN(F_WindowViewMouseGetY) { Number(result, Window_ViewMouseGetY(RValue_GetInt32Arg(args, 0))); }
GFX_BUILTIN(F_WindowViewsMouseGetX) { Number(result, Window_GetMouseRoomX(0)); }
GFX_BUILTIN(F_WindowViewsMouseGetY) { Number(result, Window_GetMouseRoomY(0)); }

// Both spellings of a name share its routine. Names other platforms act on
// are bound to the empty routine or to the stub that answers 0.
constexpr BuiltinFunctionDef kWindowBuiltins[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_reset", F_DisplayReset, 1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_set_windows_alternate_sync", Builtin_StubZero, 1},
    {"display_set_ui_visibility", Builtin_StubZero, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"window_set_visible", Builtin_Empty, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showicons", Builtin_Empty, 1},
    {"window_get_showicons", Builtin_StubZero, 0},
    {"window_set_stayontop", Builtin_Empty, 1},
    {"window_get_stayontop", Builtin_StubZero, 0},
    {"window_set_sizeable", Builtin_Empty, 1},
    {"window_get_sizeable", Builtin_StubZero, 0},
    {"window_set_showborder", F_WindowSetShowBorder, 1},
    {"window_get_showborder", F_WindowGetShowBorder, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", Builtin_Empty, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", Builtin_Empty, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", Builtin_Empty, 2},
};

} // namespace

const BuiltinFunctionDef* WindowBuiltins_Table(int* count)
{
    *count = int(std::size(kWindowBuiltins));
    return kWindowBuiltins;
}

void Window_SetCaptionString(const char* text)
{
    Window_SetCaption(text);
}
