// o_rm_background: one parallax layer of the room, behind the play layers or
// in front of them. It builds a run-time background layer showing its sprite
// with a blur that grows with the layer's distance from depth 100, moves the
// layer with the camera by its parallax factors, and draws the sprite's last
// row down the room where asked and, in front of every background layer, a
// thin tint of the room's overlay colour over the view.
#include "state.h"

#include <cmath>

namespace o_rm_background {

using namespace kit;

namespace {

constexpr int32_t kNoSprite = -4;
constexpr int32_t kTint = spr::s_pixel;

// The overlay's layer colour, truncated to whole channels.
void TakeTint(Self self)
{
    const Value c = game::ObjectVar_Get(obj::o_PostProcess_Overlay, v_room_overlay_layer_col);
    auto channel = [&](int32_t i) { return Value(std::trunc(c.At(i).Real())); };
    self[v__col_top] = f_make_colour_rgb(self, channel(0), channel(1), channel(2));
}

} // namespace

GAME_EVENT(o_rm_background, PreCreate_0)
{
    self[v_bg_name] = kNoSprite;
    self[v_bg_layer] = 0;
    self[v_bg_alpha] = 1;
    self[v_camera_lock] = true;
    self[v_pos_x] = 0;
    self[v_pos_y] = 0;
    self[v_pos_x_offset] = 0;
    self[v_pos_y_offset] = 0;
    self[v_tiled_x] = true;
    self[v_tiled_y] = false;
    self[v_fill_y] = false;
    for (const Var* v : {&v_x_min, &v_x_max, &v_y_min, &v_y_max})
        self[*v] = -1;
    self[v_is_foreground] = false;
}

// The layer, its element and its blur stay with the room even when the
// instance has no sprite and goes at once.
GAME_EVENT(o_rm_background, Create_0)
{
    const Value base = self[v_is_foreground].Bool() ? Value(-550) : Value(100);
    self[v_depth] = base + Value(2) * self[v_bg_layer].Get();
    self[v__bx] = self[v_pos_x].Get();
    self[v__by] = self[v_pos_y].Get();
    self[v_xoff] = self[v_pos_x_offset].Get();
    self[v_yoff] = self[v_pos_y_offset].Get();
    self[v_xtiled] = self[v_tiled_x].Get();
    self[v_ytiled] = self[v_tiled_y].Get();
    self[v__vw_x] = script::camera_get_x(self, other);
    self[v__vw_y] = script::camera_get_y(self, other);
    const Value depth = self[v_depth].Get();
    self[v_bg_layer] = f_layer_create(self, depth, Value("BG_LAYER_") + f_string(self, depth));
    const Value layer = self[v_bg_layer].Get();
    self[v_bg_layer_id] = f_layer_background_create(self, layer, self[v_bg_name].Get());
    const Value element = self[v_bg_layer_id].Get();
    f_layer_background_htiled(self, element, self[v_xtiled].Get());
    f_layer_background_vtiled(self, element, self[v_ytiled].Get());
    f_layer_background_alpha(self, element, self[v_bg_alpha].Get());
    const Value blur = f_fx_create(self, "_filter_large_blur");
    f_fx_set_parameter(self, blur, "g_Radius", f_abs(self, depth - Value(100)) * Value(0.1) + Value(0.33));
    f_fx_set_single_layer(self, blur, true);
    f_layer_set_fx(self, layer, blur);
    if (Equal(self[v_bg_name].Get(), kNoSprite))
        script::del(self, other);
    self[v_depth] -= 1; // just in front of its own layer
    if (f_instance_exists(self, obj::o_PostProcess_Overlay).Bool())
        TakeTint(self);
}

// The layer moves (1 + 3 offset) times as far as the camera with the lock
// and 3 offset times without it, and holds still while the camera zooms.
GAME_EVENT(o_rm_background, Step_0)
{
    if (Equal(script::camera_get_zoom(self, other), 1)) {
        self[v__vw_x] = script::camera_get_x(self, other);
        self[v__vw_y] = script::camera_get_y(self, other);
    }
    const Value px = self[v_xoff].Get() * Value(3), py = self[v_yoff].Get() * Value(3);
    const Value vx = self[v__vw_x].Get(), vy = self[v__vw_y].Get();
    const bool lock = self[v_camera_lock].Bool();
    self[v_x] = self[v__bx].Get() + (lock ? vx : Value(0)) + vx * px;
    self[v_y] = self[v__by].Get() + (lock ? vy : Value(0)) + vy * py;
    if (!Equal(self[v_x_min].Get(), -1) && !Equal(self[v_y_min].Get(), -1)) {
        self[v_x] = f_clamp(self, self[v_x].Get(), self[v_x_min].Get(), self[v_x_max].Get());
        self[v_y] = f_clamp(self, self[v_y].Get(), self[v_y_min].Get(), self[v_y_max].Get());
    }
    f_layer_x(self, self[v_bg_layer].Get(), self[v_x].Get());
    f_layer_y(self, self[v_bg_layer].Get(), self[v_y].Get());
}

GAME_EVENT(o_rm_background, Draw_0)
{
    if (self[v_fill_y].Bool()) {
        // The sprite's last row, from the layer's bottom row down the room, untinted and opaque.
        const Value layer = self[v_bg_layer].Get(), sprite = self[v_bg_name].Get();
        const Value info = f_sprite_get_info(self, sprite);
        const Value w = f_variable_struct_get(self, info, Name(v_width)), h = f_variable_struct_get(self, info, Name(v_height));
        f_draw_sprite_part_ext(self, sprite, 0, 0, h - Value(1), w, h, f_layer_get_x(self, layer),
                               f_layer_get_y(self, layer) + h - Value(1), global[v_room_width].Get() / w,
                               global[v_room_height].Get(), -1, 1);
    }
    if (self[v_is_foreground].Bool() || !f_instance_exists(self, obj::o_PostProcess_Overlay).Bool())
        return;
    // An overlay made after this layer's Create (the main controller brings
    // it back when missing) gives its colour at the first tint.
    if (!f_variable_instance_exists(self, self[v_id].Get(), Name(v__col_top)).Bool())
        TakeTint(self);
    const Value cx = script::camera_get_x(self, other), cy = script::camera_get_y(self, other);
    f_draw_sprite_stretched_ext(self, kTint, 0, cx, cy, cx + Value(384), cy + Value(216), self[v__col_top].Get(), 0.1);
    f_draw_set_alpha(self, 1);
}

} // namespace o_rm_background
