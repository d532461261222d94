#include "draw/graphics_builtins.h"

#include "code/builtin_functions.h"
#include "data/buffer.h"
#include "draw/builtin_tables.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "draw/surface.h"
#include "value/array.h"
#include "value/console.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object_runtime.h"
#include "value/text.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

// The group's names in registration order, which fixes their ids, with the
// argument counts scripts declare for them (-1: any number).
constexpr struct {
    const char* name;
    int argumentCount;
} kGraphicsOrder[] = {
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_frequency", 0},
    {"display_get_orientation", 0}, {"display_reset", 1}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
    {"display_mouse_set", 2}, {"draw_enable_drawevent", 1}, {"display_set_windows_alternate_sync", 1},
    {"display_set_ui_visibility", 1}, {"display_set_timing_method", 1}, {"display_get_timing_method", 0},
    {"display_set_sleep_margin", 1}, {"display_get_sleep_margin", 0}, {"window_set_visible", 1},
    {"window_get_visible", 0}, {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0},
    {"window_set_showicons", 1}, {"window_get_showicons", 0}, {"window_set_stayontop", 1},
    {"window_get_stayontop", 0}, {"window_set_sizeable", 1}, {"window_get_sizeable", 0},
    {"window_set_showborder", 1}, {"window_get_showborder", 0}, {"window_set_caption", 1}, {"window_get_caption", 0},
    {"window_set_cursor", 1}, {"window_get_cursor", 0}, {"window_set_color", 1}, {"window_set_colour", 1},
    {"window_get_color", 0}, {"window_get_colour", 0}, {"window_set_min_width", 1}, {"window_set_max_width", 1},
    {"window_set_min_height", 1}, {"window_set_max_height", 1}, {"window_set_position", 2}, {"window_set_size", 2},
    {"window_set_rectangle", 4}, {"window_center", 0}, {"window_default", 0}, {"window_get_x", 0},
    {"window_get_y", 0}, {"window_get_width", 0}, {"window_get_height", 0}, {"window_get_visible_rects", 4},
    {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0}, {"window_mouse_set", 2}, {"window_view_mouse_get_x", 1},
    {"window_view_mouse_get_y", 1}, {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0},
    {"window_views_mouse_get_y", 0}, {"window_views_mouse_set", 2}, {"screen_save", 1}, {"screen_save_part", 5},
    {"draw_getpixel", 2}, {"draw_getpixel_ext", 2}, {"draw_set_color", 1}, {"draw_set_colour", 1},
    {"draw_set_alpha", 1}, {"draw_get_color", 0}, {"draw_get_colour", 0}, {"draw_get_alpha", 0},
    {"make_color_rgb", 3}, {"make_colour_rgb", 3}, {"make_color_hsv", 3}, {"make_colour_hsv", 3},
    {"color_get_red", 1}, {"colour_get_red", 1}, {"color_get_green", 1}, {"colour_get_green", 1},
    {"color_get_blue", 1}, {"colour_get_blue", 1}, {"color_get_hue", 1}, {"colour_get_hue", 1},
    {"color_get_saturation", 1}, {"colour_get_saturation", 1}, {"color_get_value", 1}, {"colour_get_value", 1},
    {"merge_color", 3}, {"merge_colour", 3}, {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_point", 2},
    {"draw_line", 4}, {"draw_line_width", 5}, {"draw_rectangle", 5}, {"draw_roundrect", 5},
    {"draw_roundrect_ext", 5}, {"draw_triangle", 7}, {"draw_circle", 4}, {"draw_ellipse", 5}, {"draw_arrow", 5},
    {"draw_button", 5}, {"draw_healthbar", 11}, {"draw_path", 4}, {"draw_point_color", 3}, {"draw_point_colour", 3},
    {"draw_line_color", 6}, {"draw_line_colour", 6}, {"draw_line_width_color", 7}, {"draw_line_width_colour", 7},
    {"draw_rectangle_color", 9}, {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7},
    {"draw_roundrect_colour", 7}, {"draw_roundrect_color_ext", 7}, {"draw_roundrect_colour_ext", 7},
    {"draw_triangle_color", 10}, {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6},
    {"draw_ellipse_color", 7}, {"draw_ellipse_colour", 7}, {"draw_get_circle_precision", 0},
    {"draw_set_circle_precision", 1}, {"draw_primitive_begin", 1}, {"draw_primitive_begin_texture", 2},
    {"draw_primitive_end", 0}, {"draw_vertex", 2}, {"draw_vertex_color", 4}, {"draw_vertex_colour", 4},
    {"draw_vertex_texture", 4}, {"draw_vertex_texture_color", 6}, {"draw_vertex_texture_colour", 6},
    {"sprite_get_uvs", 2}, {"font_get_uvs", 2}, {"font_get_info", 1}, {"font_cache_glyph", 2},
    {"sprite_get_texture", 2}, {"sprite_get_info", 1}, {"font_get_texture", 1}, {"font_enable_sdf", 2},
    {"font_get_sdf_enabled", 1}, {"font_sdf_spread", 2}, {"font_get_sdf_spread", 1}, {"texture_get_width", 1},
    {"texture_get_height", 1}, {"texture_preload", 1}, {"texture_set_priority", 2}, {"texture_global_scale", 1},
    {"texture_get_uvs", 1}, {"draw_get_font", 0}, {"draw_set_font", 1}, {"draw_get_halign", 0},
    {"draw_set_halign", 1}, {"draw_get_valign", 0}, {"draw_set_valign", 1}, {"string_width", 1},
    {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3}, {"draw_text", 3}, {"draw_text_ext", 5},
    {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8}, {"draw_text_color", 8}, {"draw_text_colour", 8},
    {"draw_text_transformed_color", 11}, {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10},
    {"draw_text_ext_colour", 10}, {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13},
    {"draw_self", 0}, {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11},
    {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8},
    {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4},
    {"draw_sprite_tiled_ext", 8}, {"shader_enable_corner_id", 1}, {"surface_create", -1}, {"surface_create_ext", 3},
    {"surface_format_is_supported", 1}, {"surface_get_format", 1}, {"surface_resize", 3}, {"surface_free", 1},
    {"surface_exists", 1}, {"surface_get_width", 1}, {"surface_get_height", 1}, {"surface_get_texture", 1},
    {"surface_get_target", 0}, {"surface_set_target", 1}, {"surface_get_target_ext", 1},
    {"surface_set_target_ext", 2}, {"surface_reset_target", 0}, {"surface_depth_disable", 1},
    {"surface_get_depth_disable", 0}, {"draw_surface", 3}, {"draw_surface_ext", 8}, {"draw_surface_stretched", 5},
    {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7}, {"draw_surface_part_ext", 11},
    {"draw_surface_general", 15}, {"draw_surface_tiled", 3}, {"draw_surface_tiled_ext", 7}, {"surface_save", 2},
    {"surface_save_part", 6}, {"surface_getpixel", 3}, {"surface_getpixel_ext", 3}, {"surface_copy", 4},
    {"surface_copy_part", 8}, {"skeleton_animation_set", 1}, {"skeleton_animation_get", 0},
    {"skeleton_animation_mix", 3}, {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get_ext", 1},
    {"skeleton_animation_get_duration", 1}, {"skeleton_animation_get_frames", 1}, {"skeleton_animation_clear", 1},
    {"skeleton_skin_set", 2}, {"skeleton_skin_get", 2}, {"skeleton_skin_create", 2}, {"skeleton_attachment_set", 2},
    {"skeleton_attachment_get", 2}, {"skeleton_attachment_create", 8}, {"skeleton_attachment_create_colour", 10},
    {"skeleton_attachment_create_color", 10}, {"skeleton_attachment_replace", 8},
    {"skeleton_attachment_replace_colour", 10}, {"skeleton_attachment_replace_color", 10},
    {"skeleton_attachment_destroy", 1}, {"skeleton_attachment_exists", 1}, {"skeleton_collision_draw_set", 1},
    {"skeleton_bone_data_get", 2}, {"skeleton_bone_data_set", 2}, {"skeleton_bone_state_get", 2},
    {"skeleton_bone_state_set", 2}, {"draw_skeleton", 11}, {"draw_skeleton_time", 11}, {"draw_skeleton_instance", 4},
    {"draw_skeleton_collision", 9}, {"draw_enable_skeleton_blendmodes", 1},
    {"draw_get_enable_skeleton_blendmodes", 0}, {"skeleton_animation_list", 2}, {"skeleton_skin_list", 2},
    {"skeleton_bone_list", 2}, {"skeleton_slot_list", 2}, {"skeleton_slot_data", 2},
    {"skeleton_slot_data_instance", 1}, {"skeleton_slot_colour_set", 3}, {"skeleton_slot_color_set", 3},
    {"skeleton_slot_colour_get", 1}, {"skeleton_slot_color_get", 1}, {"skeleton_slot_alpha_get", 1},
    {"skeleton_animation_get_frame", 1}, {"skeleton_animation_set_frame", 2}, {"skeleton_animation_is_looping", 1},
    {"skeleton_animation_is_finished", 1}, {"skeleton_animation_get_position", 1},
    {"skeleton_animation_set_position", 2}, {"skeleton_animation_get_event_frames", 2}, {"skeleton_get_minmax", 0},
    {"skeleton_get_num_bounds", 0}, {"skeleton_get_bounds", 1}, {"skeleton_find_slot", 3}, {"draw_enable_swf_aa", 1},
    {"draw_set_swf_aa_level", 1}, {"draw_get_swf_aa_level", 0},
};
static_assert(std::size(kGraphicsOrder) == 270);

BuiltinFamilies& Families()
{
    static constexpr BuiltinFamilies::Table kOwn[] = {
        DrawBuiltins_Table,      WindowBuiltins_Table,     SpriteDrawBuiltins_Table,
        SurfaceBuiltins_Table,   TextBuiltins_Table,       SpriteQueryBuiltins_Table,
        FontQueryBuiltins_Table, ScreenReadBuiltins_Table, TextureQueryBuiltins_Table};
    static BuiltinFamilies families(kOwn);
    return families;
}

// result becomes a new array of n items, each the number 0.
RefDynamicArrayOfRValue* NewArrayResult(RValue* result, int n)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    if (n > 0) {
        array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * size_t(n), MEM_HERE, true));
        array->length = n;
    }
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_ARRAY, 0);
    result->arr = array;
    return array;
}

template <class T> T Load(const uint8_t* p, int index = 0)
{
    T v;
    std::memcpy(&v, p + sizeof(T) * size_t(index), sizeof v);
    return v;
}

} // namespace

void GraphicsBuiltins_AddTable(const BuiltinFunctionDef* (*table)(int* count))
{
    Families().Add(table);
}

void GraphicsFunctions_Register()
{
    const auto& rows = Families().Rows(kGraphicsOrder, 0, [](const auto&) { return true; });
    BuiltinFunction_RegisterRows(rows.data(), int(rows.size()));
    SurfaceVariables_Register();
    Surfaces_InstallHooks();
}

// --- shared routines ----------------------------------------------------------------------------

void Array_PushBack(RefDynamicArrayOfRValue* array, const RValue* item)
{
    if (array == nullptr || array->length == INT32_MAX)
        return;
    void* items = Memory_Realloc(array->items, sizeof(RValue) * (size_t(array->length) + 1), MEM_HERE);
    if (items == nullptr)
        return;
    array->items = static_cast<RValue*>(items);
    GCContextScope scope(RefArray_Object(array));
    RValue_CopyInit(&array->items[array->length], item);
    ++array->length;
}

void Array_Append(RValue* value, const RValue* item)
{
    if (RValue_Kind(value) == KIND_ARRAY)
        Array_PushBack(value->arr, item);
}

int32_t Array_Length(const RValue* value)
{
    return RValue_Kind(value) == KIND_ARRAY && value->arr != nullptr ? value->arr->length : -1;
}

void Array_CreateFromReals(RValue* result, int n, const double* reals)
{
    RefDynamicArrayOfRValue* array = NewArrayResult(result, n);
    for (int i = 0; i < n; ++i)
        RValue_FromReal(&array->items[i], reals[i]);
}

void Array_CreateFromValues(RValue* result, int n, const ArrayItem* items)
{
    RefDynamicArrayOfRValue* array = NewArrayResult(result, n);
    for (int i = 0; i < n; ++i) {
        if (items[i].text != nullptr)
            RValue_CreateString(&array->items[i], items[i].text);
        else
            RValue_FromReal(&array->items[i], items[i].real);
    }
}

TBObjectBase* Struct_NewResult(RValue* result)
{
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_UNDEFINED, 0);
    Struct_CreateObject(result);
    return result->obj;
}

void Struct_AddTaken(TBObjectBase* object, const char* name, RValue* value)
{
    object->AddValue(name, value, kAttributesScript);
    RValue_FreeIfRef(value);
}

void Struct_AddReal(TBObjectBase* object, const char* name, double value)
{
    RValue v;
    RValue_FromReal(&v, value);
    Struct_AddTaken(object, name, &v);
}

void Struct_AddBool(TBObjectBase* object, const char* name, bool value)
{
    RValue v;
    RValue_FromBool(&v, value);
    Struct_AddTaken(object, name, &v);
}

void Struct_AddString(TBObjectBase* object, const char* name, const char* text)
{
    RValue v;
    RValue_CreateString(&v, text);
    Struct_AddTaken(object, name, &v);
}

int SurfaceFormat_DecodePixel(RValue* result, const void* pixel, int32_t format)
{
    RValue_AssignReal(result, 0.0);
    if (pixel == nullptr)
        return 0;
    const auto* p = static_cast<const uint8_t*>(pixel);
    double channels[4] = {};
    int count = 0;
    switch (format) {
    case SurfaceFormat_RGBA8:
        RValue_AssignReal(result, Load<uint32_t>(p));
        return 1;
    case SurfaceFormat_R8:
        RValue_AssignReal(result, p[0]);
        return 1;
    case SurfaceFormat_RG8:
        RValue_AssignReal(result, Load<uint16_t>(p));
        return 1;
    case SurfaceFormat_RGBA4: {
        // Alpha from the top nibble; the rest goes red, green, blue from bit 8 down.
        const uint32_t w = Load<uint16_t>(p);
        const auto channel = [w](int shift) { return uint32_t(float((w >> shift) & 0xF) / 15.0f * 255.0f); };
        RValue_AssignReal(result, channel(12) << 24 | channel(0) << 16 | channel(4) << 8 | channel(8));
        return 1;
    }
    case SurfaceFormat_R16F:
        channels[0] = Float16_ToFloat32(Load<uint16_t>(p));
        count = 1;
        break;
    case SurfaceFormat_R32F:
        channels[0] = Load<float>(p);
        count = 1;
        break;
    case SurfaceFormat_RGBA16F:
        for (count = 0; count < 4; ++count)
            channels[count] = Float16_ToFloat32(Load<uint16_t>(p, count));
        break;
    case SurfaceFormat_RGBA32F:
        for (count = 0; count < 4; ++count)
            channels[count] = Load<float>(p, count);
        break;
    default:
        return -1;
    }
    Array_CreateFromReals(result, 4, channels);
    return 1;
}

// --- direct-call entry points -------------------------------------------------------------------

uint32_t Colour_GetRed(uint32_t colour)
{
    return colour & 0xFF;
}

uint32_t Colour_GetGreen(uint32_t colour)
{
    return colour >> 8 & 0xFF;
}

uint32_t Colour_GetBlue(uint32_t colour)
{
    return colour >> 16 & 0xFF;
}

int32_t Colour_Make(int32_t red, int32_t green, int32_t blue)
{
    // Wraps as 32-bit integers do; the excess of one channel runs into the next.
    return int32_t(uint32_t(red) + uint32_t(green) * 256u + uint32_t(blue) * 65536u);
}
