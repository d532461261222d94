// The surface built-ins of the graphics group: management, targets, the
// draw family, saving, pixel reads and copies.
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/surface.h"

#include "code/builtin_variables.h"
#include "data/buffer.h"
#include "core/game_data.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/image_codec.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "value/console.h"
#include "value/error.h"
#include "value/builtin_shorthand.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace {

constexpr uint32_t kSurfaceWhite = 0xFFFFFF;
constexpr int kMaxResize = 8192;

using builtin_shorthand::Number;

// The surface of argument `index`, or -1 after reporting that it does not exist.
int32_t ExistingSurface(const RValue* args, int index = 0)
{
    const int32_t id = RValue_GetInt32Arg(args, index);
    if (Surface_Exists(id))
        return id;
    Error_Report("Trying to use non-existing surface.");
    return -1;
}

// The surface log lines of the management built-ins.
bool SurfaceLogOn() { return g_GameData.layeredMode && !g_ConsoleSettings.quiet; }

// --- management ---------------------------------------------------------------------------------

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int width = RValue_GetInt32Arg(args, 0), height = RValue_GetInt32Arg(args, 1);
    if (width <= 0 || height <= 0) {
        Error_Report("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    int32_t format = SURFACE_RGBA8UNORM;
    if (argc > 2) {
        format = RValue_GetInt32Arg(args, 2);
        if (!SurfaceFormat_IsSupported(format)) {
            Error_Report("Surface can't be created with format %d\n", format);
            return;
        }
        if (!Texture_FormatSupported(format)) {
            Error_Report("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    const int32_t id = Surface_Create(width, height, -1, format);
    Number(result, id);
    if (SurfaceLogOn())
        DebugLogConsole.Output("Create %ix%i surface (id %i)", width, height, id);
}

GFX_BUILTIN(F_SurfaceCreateExt) { Error_Report("surface_create_ext() not supported"); }

GFX_BUILTIN(F_SurfaceFormatIsSupported)
{
    const int32_t format = RValue_GetInt32Arg(args, 0);
    Number(result, SurfaceFormat_IsSupported(format) && Texture_FormatSupported(format) ? 1 : 0);
}

GFX_BUILTIN(F_SurfaceGetFormat) { Number(result, Surface_GetFormat(RValue_GetInt32Arg(args, 0))); }

GFX_BUILTIN(F_SurfaceResize)
{
    const int32_t id = RValue_GetInt32Arg(args, 0);
    const int width = RValue_GetInt32Arg(args, 1), height = RValue_GetInt32Arg(args, 2);
    if (width < 1 || width > kMaxResize || height < 1 || height > kMaxResize) {
        Error_Report("Invalid surface dimensions");
        return;
    }
    if (id == g_ApplicationSurface.id) {
        g_ApplicationSurface.requestedWidth = width;
        g_ApplicationSurface.requestedHeight = height;
        g_ApplicationSurface.resizePending = true;
        Number(result, 1);
        return;
    }
    if (!Surface_Exists(id)) {
        Error_Report("Surface does not exist");
        return;
    }
    if (Surface_Resize(id, width, height)) {
        Number(result, 1);
        if (SurfaceLogOn())
            DebugLogConsole.Output("Resize surface to %ix%i (id %i)", width, height, id);
    }
}

GFX_BUILTIN(F_SurfaceFree)
{
    const int32_t id = RValue_GetInt32Arg(args, 0);
    if (id < 0)
        return;
    if (Surface_IsOnTargetStack(id)) {
        Error_Report("Surface in use via surface_set_target(). It can not be freed until it has been removed from "
                     "the surface stack.");
        return;
    }
    Surface_Free(id, false);
    if (SurfaceLogOn())
        DebugLogConsole.Output("Free surface (id %i)", id);
}

GFX_BUILTIN(F_SurfaceExists) { Number(result, Surface_Exists(RValue_GetInt32Arg(args, 0)) ? 1 : 0); }
GFX_BUILTIN(F_SurfaceGetWidth) { Number(result, Surface_GetWidth(RValue_GetInt32Arg(args, 0))); }
GFX_BUILTIN(F_SurfaceGetHeight) { Number(result, Surface_GetHeight(RValue_GetInt32Arg(args, 0))); }
GFX_BUILTIN(F_SurfaceGetTexture)
{
    const int32_t texture = Surface_GetTexture(RValue_GetInt32Arg(args, 0));
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_PTR, texture);
}

// --- targets ------------------------------------------------------------------------------------

GFX_BUILTIN(F_SurfaceGetTarget) { Number(result, Surface_GetTarget()); }
GFX_BUILTIN(F_SurfaceGetTargetExt) { Number(result, Surface_GetTargetExt(RValue_GetInt32Arg(args, 0))); }
GFX_BUILTIN(F_SurfaceSetTarget) { Number(result, Surface_SetTargetSlot(0, RValue_GetInt32Arg(args, 0)) ? 1 : 0); }
GFX_BUILTIN(F_SurfaceSetTargetExt)
{
    const int slot = RValue_GetInt32Arg(args, 0);
    Number(result, Surface_SetTargetSlot(slot, RValue_GetInt32Arg(args, 1)) ? 1 : 0);
}
GFX_BUILTIN(F_SurfaceResetTarget) { Number(result, Surface_PopTarget() ? 1 : 0); }
GFX_BUILTIN(F_SurfaceDepthDisable) { g_SurfaceDepthDisable = RValue_GetBoolArg(args, 0); }
GFX_BUILTIN(F_SurfaceGetDepthDisable) { Number(result, g_SurfaceDepthDisable ? 1 : 0); }

// --- drawing ------------------------------------------------------------------------------------

GFX_BUILTIN(F_DrawSurface)
{
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    const auto p = ReadReals<2>(args, 1);
    Surface_Draw(id, p[0], p[1]);
}

GFX_BUILTIN(F_DrawSurfaceExt)
{
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    const auto p = ReadReals<5>(args, 1);
    const uint32_t colour = ReadColour(args, 6);
    Surface_DrawExt(id, p[0], p[1], p[2], p[3], p[4], colour, RValue_GetFloatArg(args, 7));
}

GFX_BUILTIN(F_DrawSurfaceGeneral)
{
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    const auto p = ReadReals<9>(args, 1);
    const uint32_t c1 = ReadColour(args, 10), c2 = ReadColour(args, 11), c3 = ReadColour(args, 12),
                   c4 = ReadColour(args, 13);
    Surface_DrawGeneral(id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], c1, c2, c3, c4,
                        RValue_GetFloatArg(args, 14));
}

// The part routines read everything first; Surface_DrawPart reports a missing surface.
GFX_BUILTIN(F_DrawSurfacePart)
{
    const int32_t id = RValue_GetInt32Arg(args, 0);
    const auto p = ReadReals<6>(args, 1);
    Surface_DrawPart(id, p[0], p[1], p[2], p[3], p[4], p[5], 1, 1, kSurfaceWhite, Draw_GetAlpha());
}

GFX_BUILTIN(F_DrawSurfacePartExt)
{
    const int32_t id = RValue_GetInt32Arg(args, 0);
    const auto p = ReadReals<8>(args, 1);
    const uint32_t colour = ReadColour(args, 9);
    const float alpha = RValue_GetFloatArg(args, 10);
    Surface_DrawPart(id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], colour, alpha);
}

GFX_BUILTIN(F_DrawSurfaceStretched)
{
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    const auto p = ReadReals<4>(args, 1);
    Surface_DrawStretched(id, p[0], p[1], p[2], p[3], kSurfaceWhite, Draw_GetAlpha());
}

GFX_BUILTIN(F_DrawSurfaceStretchedExt)
{
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    const auto p = ReadReals<4>(args, 1);
    const uint32_t colour = ReadColour(args, 5);
    Surface_DrawStretched(id, p[0], p[1], p[2], p[3], colour, RValue_GetFloatArg(args, 6));
}

// Tiled over the current room; before any room exists nothing is read or checked.
void DrawTiled(const RValue* args, bool ext)
{
    float roomWidth = 0, roomHeight = 0;
    if (g_SurfaceViewHooks.roomSize == nullptr || !g_SurfaceViewHooks.roomSize(&roomWidth, &roomHeight))
        return;
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    const auto p = ReadReals<2>(args, 1);
    float xScale = 1, yScale = 1, alpha = Draw_GetAlpha();
    uint32_t colour = kSurfaceWhite;
    if (ext) {
        const auto s = ReadReals<2>(args, 3);
        xScale = s[0];
        yScale = s[1];
        colour = ReadColour(args, 5);
        alpha = RValue_GetFloatArg(args, 6);
    }
    Surface_DrawTiled(id, p[0], p[1], xScale, yScale, true, true, 0, 0, roomWidth, roomHeight, colour, alpha);
}
GFX_BUILTIN(F_DrawSurfaceTiled) { DrawTiled(args, false); }
GFX_BUILTIN(F_DrawSurfaceTiledExt) { DrawTiled(args, true); }

// --- saving, pixels, copies ---------------------------------------------------------------------

void Save(int32_t id, const char* name, int x, int y, int w, int h, bool whole, const char* message)
{
    const int32_t format = Surface_GetFormat(id);
    if (format != SURFACE_RGBA8UNORM) {
        Error_Report(message, SurfaceFormat_GetName(format), SurfaceFormat_GetName(SURFACE_RGBA8UNORM));
        return;
    }
    const SurfaceRecord* r = Surface_Find(id);
    if (whole) {
        w = r->width;
        h = r->height;
    }
    if (uint8_t* pixels = GR_Surface_ReadPixels(Texture_GetTexture(r->texture), x, y, w, h)) {
        write_png_file(name, pixels, w, h);
        std::free(pixels);
    }
}

GFX_BUILTIN(F_SurfaceSave)
{
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    Save(id, RValue_GetStringArg(args, 1), 0, 0, 0, 0, true, "F_SurfaceSave: surface format is %s but must be %s");
}

GFX_BUILTIN(F_SurfaceSavePart)
{
    const int32_t id = RValue_GetInt32Arg(args, 0);
    const char* name = RValue_GetStringArg(args, 1);
    const int x = RValue_GetInt32Arg(args, 2), y = RValue_GetInt32Arg(args, 3);
    const int w = RValue_GetInt32Arg(args, 4), h = RValue_GetInt32Arg(args, 5);
    if (!Surface_Exists(id)) {
        Error_Report("Trying to use non-existing surface.");
        return;
    }
    Save(id, name, x, y, w, h, false, "F_SurfaceSavePart: surface format is %s but must be %s");
}

// The pixel at (x, y) decoded by the surface's format: a number or an array of 4.
void GetPixelExt(RValue& result, const RValue* args)
{
    Number(result, 0);
    const int32_t id = ExistingSurface(args);
    if (id < 0)
        return;
    const int x = RValue_GetInt32Arg(args, 1), y = RValue_GetInt32Arg(args, 2);
    const int32_t format = Surface_GetFormat(id);
    // The device reads pixels back as RGBA8: only that format has a pixel
    // to decode; the room for the widest format keeps the decoder in bounds.
    uint8_t pixel[16] = {};
    uint8_t* read = GR_Surface_ReadPixels(Texture_GetTexture(Surface_GetTexture(id)), x, y, 1, 1);
    if (read != nullptr && format == SURFACE_RGBA8UNORM)
        std::memcpy(pixel, read, 4);
    std::free(read);
    if (SurfaceFormat_DecodePixel(&result, pixel, format) < 0)
        Error_Report("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                     SurfaceFormat_GetName(format));
}

GFX_BUILTIN(F_SurfaceGetPixelExt) { GetPixelExt(result, args); }

GFX_BUILTIN(F_SurfaceGetPixel)
{
    GetPixelExt(result, args);
    if (RValue_Kind(&result) == KIND_ARRAY) {
        RefDynamicArrayOfRValue* array = result.arr;
        if (array != nullptr && array->length > 3) {
            RValue_Reset(&array->items[3]);
            array->length = 3;
        }
    } else {
        Number(result, double(uint32_t(RValue_GetReal(&result)) & 0xFFFFFF));
    }
}

// The blend factors' numbers for zero and one (bm_zero, bm_one).
constexpr uint32_t kFactorZero = 1, kFactorOne = 2;

void Copy(const RValue* args, bool part)
{
    const int32_t dest = ExistingSurface(args, 0);
    if (dest < 0)
        return;
    const int32_t source = ExistingSurface(args, 3);
    if (source < 0)
        return;
    const int x = RValue_GetInt32Arg(args, 1), y = RValue_GetInt32Arg(args, 2);
    const SurfaceRecord* s = Surface_Find(source);
    int xs = 0, ys = 0, w = s->width, h = s->height;
    if (part) {
        xs = RValue_GetInt32Arg(args, 4);
        ys = RValue_GetInt32Arg(args, 5);
        w = RValue_GetInt32Arg(args, 6);
        h = RValue_GetInt32Arg(args, 7);
    }
    if (!Surface_SetTargetSlot(0, dest))
        return;
    g_RenderStateManager.PushStates();
    // Blending is on for every destination but surface 0 (the id read as a
    // truth value), by the source one and the destination zero: the copy
    // replaces the pixels it covers, alpha too, whatever blend mode is set.
    g_RenderStateManager.SetState(RS_BlendEnable, dest != 0 ? 1 : 0);
    for (const auto& [state, factor] : {std::pair{RS_SrcBlend, kFactorOne}, std::pair{RS_DestBlend, kFactorZero},
                                       std::pair{RS_SrcBlendAlpha, kFactorOne}, std::pair{RS_DestBlendAlpha, kFactorZero}})
        g_RenderStateManager.SetState(state, factor);
    g_RenderStateManager.SetState(RS_ZEnable, 0);
    GR_Surface_CopyPart(Texture_GetTexture(Surface_GetTexture(dest)), x, y,
                        Texture_GetTexture(Surface_GetTexture(source)), xs, ys, w, h);
    g_RenderStateManager.PopStates(false);
    Surface_PopTarget();
}
GFX_BUILTIN(F_SurfaceCopy) { Copy(args, false); }
GFX_BUILTIN(F_SurfaceCopyPart) { Copy(args, true); }

constexpr BuiltinFunctionDef kSurfaceBuiltins[] = {
    {"surface_create", F_SurfaceCreate, -1},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_format_is_supported", F_SurfaceFormatIsSupported, 1},
    {"surface_get_format", F_SurfaceGetFormat, 1},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

// The built-in variable application_surface: the application surface's id.
bool GetApplicationSurface(CInstance*, int32_t, RValue* out)
{
    RValue_FromReal(out, g_ApplicationSurface.id);
    return true;
}
constexpr BuiltinVariableRoutines kSurfaceVariables[] = {{"application_surface", GetApplicationSurface, nullptr}};

} // namespace

const BuiltinFunctionDef* SurfaceBuiltins_Table(int* count)
{
    *count = int(std::size(kSurfaceBuiltins));
    return kSurfaceBuiltins;
}

void SurfaceVariables_Register() { BuiltinVariable_BindAll(kSurfaceVariables); }
