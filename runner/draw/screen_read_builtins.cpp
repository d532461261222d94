// Reading the drawn screen back: draw_getpixel and draw_getpixel_ext at a
// room position, screen_save and screen_save_part into PNG files.
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "draw/sprite.h"
#include "draw/surface.h"

#include "gfx/frame.h"
#include "gfx/image_codec.h"
#include "gfx/window_geometry.h"
#include "value/error.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

int32_t (*g_DrawCurrentView)() = nullptr;

namespace {

// The pixel of the current render target at the room position, decoded by the target's format.
void GetScreenPixelExt(RValue& result, const RValue* args)
{
    const float x = RValue_GetFloatArg(args, 0), y = RValue_GetFloatArg(args, 1);
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, 0);
    float wx = x, wy = y;
    Window_RoomToWindow(g_DrawCurrentView != nullptr ? g_DrawCurrentView() : 0, x, y, &wx, &wy);
    int w = 1, h = 1, format = 0;
    uint8_t* pixel = GR_ReadBackBuffer(int(std::lround(wx)), int(std::lround(wy)), &w, &h, &format);
    if (pixel == nullptr)
        return;
    SurfaceFormat_DecodePixel(&result, pixel, format);
    std::free(pixel);
}

GFX_BUILTIN(F_DrawGetPixelExt) { GetScreenPixelExt(result, args); }

GFX_BUILTIN(F_DrawGetPixel)
{
    GetScreenPixelExt(result, args);
    if (RValue_Kind(&result) == KIND_ARRAY) {
        double channels[3] = {};
        for (int i = 0; i < 3 && i < result.arr->length; ++i)
            channels[i] = RValue_GetReal(&result.arr->items[i]);
        Array_CreateFromReals(&result, 3, channels);
    } else {
        RValue_AssignReal(&result, double(uint32_t(RValue_GetReal(&result)) & 0xFFFFFFu));
    }
}

// Reads (x, y, w, h) of the current target and writes it as a PNG, every pixel opaque.
void SaveRect(const char* name, int x, int y, int w, int h, const char* message)
{
    int format = 0;
    uint8_t* pixels = GR_ReadBackBuffer(x, y, &w, &h, &format);
    if (pixels == nullptr)
        return;
    if (format == SurfaceFormat_RGBA8) {
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            pixels[i * 4 + 3] = 255;
        write_png_file(name, pixels, w, h);
    }
    std::free(pixels);
    if (format != SurfaceFormat_RGBA8)
        Error_Report(message, SurfaceFormat_GetName(format));
}

GFX_BUILTIN(F_ScreenSave)
{
    const char* name = RValue_GetStringArg(args, 0);
    float left = 0, top = 0, right = 0, bottom = 0;
    Window_GetViewportRect(&left, &top, &right, &bottom);
    const int w = int(right - left), h = int(bottom - top);
    if (w > 0 && h > 0)
        SaveRect(name, int(left), int(top), w, h, "screen_save() trying to save screen from surface with "
                                                  "unsupported format %s");
}

GFX_BUILTIN(F_ScreenSavePart)
{
    const char* name = RValue_GetStringArg(args, 0);
    int x = RValue_GetInt32Arg(args, 1), y = RValue_GetInt32Arg(args, 2);
    int w = RValue_GetInt32Arg(args, 3), h = RValue_GetInt32Arg(args, 4);
    if (x < 0)
        w += x, x = 0;
    if (y < 0)
        h += y, y = 0;
    w = std::min(w, Window_GetClientWidth() - x);
    h = std::min(h, Window_GetClientHeight() - y);
    if (w > 0 && h > 0)
        SaveRect(name, x, y, w, h, "screen_save_part() trying to save screen from surface with unsupported "
                                   "format %s");
}

constexpr BuiltinFunctionDef kScreenReadRows[] = {
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

} // namespace

const BuiltinFunctionDef* ScreenReadBuiltins_Table(int* count)
{
    *count = int(std::size(kScreenReadRows));
    return kScreenReadRows;
}
