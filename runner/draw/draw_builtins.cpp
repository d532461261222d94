// The draw-state, colour and primitive built-ins of the graphics group.
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "gfx/colour.h"
#include "value/builtin_shorthand.h"

#include <algorithm>
#include <iterator>

DrawSwitches g_DrawSwitches;

namespace {

using builtin_shorthand::Number;

// --- draw state ----------------------------------------------------------------------------------

GFX_BUILTIN(F_DrawEnableDrawEvent) { g_DrawSwitches.drawEvent = RValue_GetBoolArg(args, 0); }
GFX_BUILTIN(F_DrawSetColour) { Draw_SetColour(ReadColour(args, 0)); }
GFX_BUILTIN(F_DrawGetColour) { Number(result, Draw_GetColour() & 0xFFFFFF); }
GFX_BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(RValue_GetFloatArg(args, 0)); }
GFX_BUILTIN(F_DrawGetAlpha) { Number(result, Draw_GetAlpha()); }
GFX_BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_DrawGetCirclePrecision) { Number(result, Draw_GetCirclePrecision()); }
GFX_BUILTIN(F_ShaderEnableCornerId) { Draw_SetCornerId(RValue_GetBoolArg(args, 0)); }
GFX_BUILTIN(F_DrawEnableSwfAA) { g_DrawSwitches.vectorAA = RValue_GetBoolArg(args, 0); }
GFX_BUILTIN(F_DrawSetSwfAALevel) { g_DrawSwitches.vectorAALevel = std::clamp(RValue_GetFloatArg(args, 0), 0.0f, 1.0f); }
GFX_BUILTIN(F_DrawGetSwfAALevel) { Number(result, g_DrawSwitches.vectorAALevel); }
GFX_BUILTIN(F_DrawEnableSkeletonBlendModes)
{
    g_DrawSwitches.skeletonBlendModes = RValue_GetBoolArg(args, 0);
    Number(result, -1);
}
GFX_BUILTIN(F_DrawGetEnableSkeletonBlendModes) { Number(result, g_DrawSwitches.skeletonBlendModes ? 1 : 0); }

// --- colours -------------------------------------------------------------------------------------

GFX_BUILTIN(F_MakeColourRGB)
{
    const int32_t r = RValue_GetInt32Arg(args, 0), g = RValue_GetInt32Arg(args, 1), b = RValue_GetInt32Arg(args, 2);
    Number(result, Colour_Make(r, g, b));
}
GFX_BUILTIN(F_MakeColourHSV)
{
    const auto hsv = ReadReals<3>(args);
    const ColourRGBF c = Colour_ClampRGB(hsv[0], hsv[1], hsv[2]);
    Number(result, Colour_HSVToRGB({c.r, c.g, c.b}));
}
GFX_BUILTIN(F_ColourGetRed) { Number(result, Colour_GetRed(ReadColour(args, 0))); }
GFX_BUILTIN(F_ColourGetGreen) { Number(result, Colour_GetGreen(ReadColour(args, 0))); }
GFX_BUILTIN(F_ColourGetBlue) { Number(result, Colour_GetBlue(ReadColour(args, 0))); }
GFX_BUILTIN(F_ColourGetHue) { Number(result, Colour_RGBToHSV(ReadColour(args, 0)).hue); }
GFX_BUILTIN(F_ColourGetSaturation) { Number(result, Colour_RGBToHSV(ReadColour(args, 0)).saturation); }
GFX_BUILTIN(F_ColourGetValue) { Number(result, Colour_RGBToHSV(ReadColour(args, 0)).value); }
GFX_BUILTIN(F_MergeColour)
{
    const uint32_t a = ReadColour(args, 0), b = ReadColour(args, 1);
    Number(result, Colour_Merge(a, b, RValue_GetFloatArg(args, 2)));
}

// --- clearing ------------------------------------------------------------------------------------

GFX_BUILTIN(F_DrawClear) { Draw_Clear(ReadColour(args, 0) | 0xFF000000u); }
GFX_BUILTIN(F_DrawClearAlpha)
{
    const uint32_t colour = ReadColour(args, 0);
    Draw_ClearAlpha(colour, RValue_GetFloatArg(args, 1));
}

// --- shapes --------------------------------------------------------------------------------------

GFX_BUILTIN(F_DrawPoint)
{
    const auto p = ReadReals<2>(args);
    Draw_Point(p[0], p[1]);
}
GFX_BUILTIN(F_DrawPointColour)
{
    const auto p = ReadReals<2>(args);
    Draw_PointColour(p[0], p[1], ReadColour(args, 2));
}
GFX_BUILTIN(F_DrawLine)
{
    const auto p = ReadReals<4>(args);
    Draw_Line(p[0], p[1], p[2], p[3]);
}
GFX_BUILTIN(F_DrawLineColour)
{
    const auto p = ReadReals<4>(args);
    const uint32_t c1 = ReadColour(args, 4), c2 = ReadColour(args, 5);
    Draw_LineColour(p[0], p[1], p[2], p[3], c1, c2);
}
GFX_BUILTIN(F_DrawLineWidth)
{
    const auto p = ReadReals<5>(args);
    Draw_LineWidth(p[0], p[1], p[2], p[3], p[4]);
}
GFX_BUILTIN(F_DrawLineWidthColour)
{
    const auto p = ReadReals<5>(args);
    const uint32_t c1 = ReadColour(args, 5), c2 = ReadColour(args, 6);
    Draw_LineWidthColour(p[0], p[1], p[2], p[3], p[4], c1, c2);
}
GFX_BUILTIN(F_DrawRectangle)
{
    const auto p = ReadReals<4>(args);
    Draw_Rectangle(p[0], p[1], p[2], p[3], RValue_GetBoolArg(args, 4));
}
GFX_BUILTIN(F_DrawRectangleColour)
{
    const auto p = ReadReals<4>(args);
    uint32_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = ReadColour(args, 4 + i);
    Draw_RectangleColour(p[0], p[1], p[2], p[3], c[0], c[1], c[2], c[3], RValue_GetBoolArg(args, 8));
}
// The short forms round their corners with radii of 10 whatever the size.
GFX_BUILTIN(F_DrawRoundRect)
{
    const auto p = ReadReals<4>(args);
    Draw_RoundRect(p[0], p[1], p[2], p[3], 10.0f, 10.0f, RValue_GetBoolArg(args, 4));
}
GFX_BUILTIN(F_DrawRoundRectExt)
{
    const auto p = ReadReals<7>(args);
    Draw_RoundRect(p[0], p[1], p[2], p[3], p[4], p[5], p[6] > 0.0f);
}
GFX_BUILTIN(F_DrawRoundRectColour)
{
    const auto p = ReadReals<4>(args);
    const uint32_t c1 = ReadColour(args, 4), c2 = ReadColour(args, 5);
    Draw_RoundRectColour(p[0], p[1], p[2], p[3], 10.0f, 10.0f, c1, c2, RValue_GetBoolArg(args, 6));
}
GFX_BUILTIN(F_DrawRoundRectColourExt)
{
    const auto p = ReadReals<6>(args);
    const uint32_t c1 = ReadColour(args, 6), c2 = ReadColour(args, 7);
    Draw_RoundRectColour(p[0], p[1], p[2], p[3], p[4], p[5], c1, c2, RValue_GetBoolArg(args, 8));
}
GFX_BUILTIN(F_DrawTriangle)
{
    const auto p = ReadReals<7>(args);
    Draw_Triangle(p[0], p[1], p[2], p[3], p[4], p[5], p[6] > 0.0f);
}
GFX_BUILTIN(F_DrawTriangleColour)
{
    const auto p = ReadReals<6>(args);
    const uint32_t c1 = ReadColour(args, 6), c2 = ReadColour(args, 7), c3 = ReadColour(args, 8);
    Draw_TriangleColour(p[0], p[1], p[2], p[3], p[4], p[5], c1, c2, c3, RValue_GetBoolArg(args, 9));
}
GFX_BUILTIN(F_DrawCircle)
{
    const auto p = ReadReals<3>(args);
    Draw_Circle(p[0], p[1], p[2], RValue_GetBoolArg(args, 3));
}
GFX_BUILTIN(F_DrawCircleColour)
{
    const auto p = ReadReals<3>(args);
    const uint32_t c1 = ReadColour(args, 3), c2 = ReadColour(args, 4);
    Draw_CircleColour(p[0], p[1], p[2], c1, c2, RValue_GetBoolArg(args, 5));
}
GFX_BUILTIN(F_DrawEllipse)
{
    const auto p = ReadReals<4>(args);
    Draw_Ellipse(p[0], p[1], p[2], p[3], RValue_GetBoolArg(args, 4));
}
GFX_BUILTIN(F_DrawEllipseColour)
{
    const auto p = ReadReals<4>(args);
    const uint32_t c1 = ReadColour(args, 4), c2 = ReadColour(args, 5);
    Draw_EllipseColour(p[0], p[1], p[2], p[3], c1, c2, RValue_GetBoolArg(args, 6));
}
GFX_BUILTIN(F_DrawArrow)
{
    const auto p = ReadReals<5>(args);
    Draw_Arrow(p[0], p[1], p[2], p[3], p[4]);
}
GFX_BUILTIN(F_DrawButton)
{
    const auto p = ReadReals<4>(args);
    Draw_Button(p[0], p[1], p[2], p[3], RValue_GetBoolArg(args, 4));
}
GFX_BUILTIN(F_DrawHealthbar)
{
    const auto p = ReadReals<5>(args);
    const uint32_t back = ReadColour(args, 5), low = ReadColour(args, 6), high = ReadColour(args, 7);
    const int32_t direction = RValue_GetInt32Arg(args, 8);
    const bool showBack = RValue_GetBoolArg(args, 9), showBorder = RValue_GetBoolArg(args, 10);
    Draw_Healthbar(p[0], p[1], p[2], p[3], p[4], back, low, Colour_Merge(low, high, 0.5), high, direction, showBack,
                   showBorder);
}

// --- primitives ----------------------------------------------------------------------------------

GFX_BUILTIN(F_DrawPrimitiveBegin) { Draw_PrimitiveBegin(RValue_GetInt32Arg(args, 0)); }
GFX_BUILTIN(F_DrawPrimitiveBeginTexture)
{
    const int32_t kind = RValue_GetInt32Arg(args, 0);
    Draw_PrimitiveBegin(kind, RValue_GetPtrArg(args, 1));
}
GFX_BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }
GFX_BUILTIN(F_DrawVertex)
{
    const auto p = ReadReals<2>(args);
    Draw_Vertex(p[0], p[1]);
}
GFX_BUILTIN(F_DrawVertexColour)
{
    const auto p = ReadReals<2>(args);
    const uint32_t colour = ReadColour(args, 2);
    Draw_VertexColour(p[0], p[1], colour, RValue_GetFloatArg(args, 3));
}
GFX_BUILTIN(F_DrawVertexTexture)
{
    const auto p = ReadReals<4>(args);
    Draw_VertexTexture(p[0], p[1], p[2], p[3]);
}
GFX_BUILTIN(F_DrawVertexTextureColour)
{
    const auto p = ReadReals<4>(args);
    const uint32_t colour = ReadColour(args, 4);
    Draw_VertexTextureColour(p[0], p[1], p[2], p[3], colour, RValue_GetFloatArg(args, 5));
}

// Both spellings of a name share its routine; the counts stand in the group's order.
constexpr BuiltinFunctionDef kDrawBuiltins[] = {
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 5},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 7},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes, 0},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};

} // namespace

const BuiltinFunctionDef* DrawBuiltins_Table(int* count)
{
    *count = int(std::size(kDrawBuiltins));
    return kDrawBuiltins;
}
