// o_rm_generator_mushroom_glow: turns the mushroom caps of the room's two
// mushroom tile layers into live bouncing mushrooms standing in their cells,
// each with a glow colour and a light point of its own, and clears the
// mushroom tiles from the layers. Every frame it draws a pulsing glow over
// each glowing mushroom, spilling one pixel past its edges.
#include "state.h"

#include <array>

namespace o_rm_generator_mushroom_glow {

using namespace kit;

namespace {

constexpr int32_t kCell = 16;

// Each layer and the depth of the mushrooms made from it.
struct Pass {
    const char* layer;
    double depth;
};
constexpr Pass kPasses[] = {{"TILES_FG_MUSHROOMS", -25}, {"TILES_BG_MUSHROOMS", 25}};

// A cap tile: the mushroom's frame and whether it faces against the cell.
struct Cap {
    int32_t tile, frame;
    bool turned;
};
constexpr Cap kCaps[] = {{14, 0, false}, {27, 0, true}, {17, 1, false}, {43, 1, true},  {20, 2, false}, {46, 2, true},
                         {24, 3, false}, {50, 4, true}, {63, 5, false}, {59, 6, false}, {102, 7, false}};

// The tiles that stay on the layers: every other mushroom tile is cleared.
constexpr std::array<std::pair<int32_t, int32_t>, 7> kKept = {
    {{39, 41}, {48, 48}, {52, 57}, {65, 69}, {73, 73}, {77, 82}, {91, 96}}};

bool Kept(int32_t t)
{
    for (const auto& [lo, hi] : kKept)
        if (t >= lo && t <= hi)
            return true;
    return false;
}

const Cap* CapOf(int32_t t)
{
    for (const Cap& c : kCaps)
        if (c.tile == t)
            return &c;
    return nullptr;
}

void Cell(Self self, Other other, const Value& tilemap, int32_t c, int32_t r, double depth)
{
    const Value data = f_tilemap_get(self, tilemap, c, r);
    const int32_t t = f_tile_get_index(self, data).Int();
    if (t <= 0)
        return;
    const double facing = f_tile_get_mirror(self, data).Bool() ? -1 : 1;
    if (const Cap* cap = CapOf(t)) {
        const Self mushroom(f_instance_create_depth(self, c * kCell + 8, r * kCell + 16, depth, obj::o_Mushroom).Target());
        mushroom[v_image_index] = cap->frame;
        mushroom[v_xscale] = cap->turned ? -facing : facing;
        if (self[v_glow].Bool()) {
            mushroom[v_is_glowing] = true;
            mushroom[v_glow_col] = self[v_blend_colour].Get();
            const Self light(
                f_instance_create_depth(self, c * kCell + 8, r * kCell + 8, -100, obj::parent_Lightpoint).Target());
            light[v_light_rad] = script::rand(self, other, 48, 80);
            light[v_light_col] = self[v_glow_colour].Get();
            light[v_image_alpha] = 0.75;
        }
    }
    if (Kept(t))
        return;
    Value cleared = f_tile_set_index(self, f_tilemap_get(self, tilemap, c, r), 0);
    cleared = f_tile_set_mirror(self, cleared, false);
    f_tilemap_set(self, tilemap, cleared, c, r);
}

} // namespace

GAME_EVENT(o_rm_generator_mushroom_glow, PreCreate_0)
{
    f_event_inherited(self);
    self[v_glow] = true;
    self[v_glow_colour] = int64_t(0xFFD4FF00);
}

GAME_EVENT(o_rm_generator_mushroom_glow, Create_0)
{
    self[v_depth] = -550;
    self[v_surf_glow] = -1;
    self[v_surf_glow_blur] = -1;
    const Value col = self[v_glow_colour].Get();
    self[v_blend_colour] = game::Arr({f_colour_get_red(self, col) / Value(255), f_colour_get_green(self, col) / Value(255),
                                      f_colour_get_blue(self, col) / Value(255)});
    f_event_user(self, 1);
}

GAME_EVENT(o_rm_generator_mushroom_glow, Other_11)
{
    const double columns = global[v_room_width].Real() / kCell, rows = global[v_room_height].Real() / kCell;
    for (const Pass& pass : kPasses) {
        const Value layer = f_layer_get_id(self, pass.layer);
        if (Equal(layer, -1))
            continue;
        const Value tilemap = f_layer_tilemap_get_id(self, layer);
        for (int32_t c = 0; c < columns; ++c)
            for (int32_t r = 0; r < rows; ++r)
                Cell(self, other, tilemap, c, r, pass.depth);
    }
}

// Each glowing mushroom once more, additively, in the glow colour.
GAME_EVENT(o_rm_generator_mushroom_glow, Draw_0)
{
    if (!self[v_glow].Bool())
        return;
    for (Self m : With(obj::o_Mushroom)) {
        if (!m[v_is_glowing].Bool())
            continue;
        f_gpu_set_blendmode(m, 1);
        m[v_glow_t] += 1.5;
        const Value colour = f_shader_get_uniform(m, sh::sh_outline, "u_newColour");
        const Value alpha = f_shader_get_uniform(m, sh::sh_outline, "f_newColour_alpha");
        f_shader_set(m, sh::sh_outline);
        const Value g = m[v_glow_col].Get();
        f_shader_set_uniform_f(m, colour, g.At(0), g.At(1), g.At(2));
        f_shader_set_uniform_f(m, alpha, f_clamp(m, Value(0.16) * f_dcos(m, m[v_glow_t].Get()), 0, 1));
        script::draw_sprite_cross(m, m, m[v_sprite_index].Get(), m[v_image_index].Get(), m[v_x].Get(), m[v_y].Get());
        f_shader_reset(m);
        f_gpu_set_blendmode(m, 0);
    }
}

GAME_EVENT(o_rm_generator_mushroom_glow, CleanUp_0)
{
    f_surface_free(self, self[v_surf_glow].Get());
    f_surface_free(self, self[v_surf_glow_blur].Get());
}

} // namespace o_rm_generator_mushroom_glow
