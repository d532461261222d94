// o_rm_generator_grass: two steps into the room, once the autotiler has
// painted it, turns every grass tile (1 to 7) of the two decoration layers
// into a live tuft standing in its cell, keeps only the tufts that stand on
// the ground, and goes. With fancy grass off it goes at once.
#include "state.h"

namespace o_rm_generator_grass {

using namespace kit;

namespace {

constexpr int32_t kCell = 16;
constexpr int32_t kGrassTiles = 8; // tiles 1 to 7 are grass

// The decoration layer of each pass and the depth of its tufts.
struct Pass {
    int32_t layer;
    double depth;
};
constexpr Pass kPasses[] = {{1, -100}, {2, 0}};

} // namespace

GAME_EVENT(o_rm_generator_grass, Create_0)
{
    if (!global[v_Settings][v_VISUAL][v_ENVIRONMENT][v_fancy_grass].Bool()) {
        script::del(self, other);
        return;
    }
    self[v_alarm][0] = 2;
}

GAME_EVENT(o_rm_generator_grass, Alarm_0)
{
    const Value layers = f_variable_struct_get(self, game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile), Name(v_layers));
    const Value tilemaps = f_variable_struct_get(self, layers, Name(v_tilemap_layer_id));
    if (Equal(tilemaps.At(1), -1) && Equal(tilemaps.At(2), -1))
        return;
    const double columns = global[v_room_width].Real() / kCell, rows = global[v_room_height].Real() / kCell;
    for (const Pass& pass : kPasses) {
        const Value tilemap = tilemaps.At(pass.layer);
        for (int32_t c = 0; c < columns; ++c)
            for (int32_t r = 0; r < rows; ++r) {
                const Value data = f_tilemap_get(self, tilemap, c, r);
                const Value t = f_tile_get_index(self, data);
                if (!(Greater(t, 0) && Less(t, kGrassTiles)))
                    continue;
                f_tilemap_set(self, tilemap, f_tile_set_index(self, data, 0), c, r);
                const Value x = c * kCell + script::rand(self, other, 7, 9).Real();
                const Self tuft(f_instance_create_depth(self, x, r * kCell + 8, pass.depth, obj::o_env_Grass).Target());
                tuft[v_image_index] = t;
                const bool ground = !Equal(
                    f_collision_point(tuft, tuft[v_x].Get(), tuft[v_bbox_bottom].Get() + Value(1), obj::parent_Floor, true, false), -4);
                const bool covered = !Equal(
                    f_collision_point(tuft, tuft[v_x].Get(), tuft[v_bbox_top].Get() - Value(1), obj::parent_Floor, true, false), -4);
                if (!ground || covered)
                    script::del(tuft, other);
            }
    }
    script::del(self, other);
}

} // namespace o_rm_generator_grass
