// o_haz_spikes: a strip of spikes, stretched across the 16-pixel cells it
// covers (image_xscale counts them; an image_yscale below 1 hangs it upside
// down). The step after it is made it writes its spikes as two tiles a
// column into the room's one "SPIKES" tile layer, which the first strip of
// the room makes; its own sprite is never drawn.
#include "state.h"

#include <cmath>

namespace o_haz_spikes {

using namespace kit;

namespace {
constexpr int32_t kSpikeTiles = 12; // the spikes' tile set
constexpr double kLayerDepth = -45;
static_assert(ts::ts_12 == kSpikeTiles, "the spikes' tiles are tile set 12");
} // namespace

GAME_EVENT(o_haz_spikes, Create_0)
{
    f_event_inherited(self);
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_haz_spikes, Alarm_0)
{
    Value layer = f_layer_get_id(self, "SPIKES");
    Value tilemap;
    if (Equal(layer, -1)) {
        layer = f_layer_create(self, kLayerDepth, "SPIKES");
        // The size the autotiler gives a room's tile layers.
        const double columns = std::ceil(global[v_room_width].Real() / 16) + 1;
        const double rows = std::ceil(global[v_room_height].Real() / 16) + 1;
        tilemap = f_layer_tilemap_create(self, layer, 0, 0, kSpikeTiles, columns, rows);
    } else {
        tilemap = script::layer_tilemap_get_id_fixed(self, other, layer);
    }
    const int64_t row = int64_t(self[v_y].Real()) / 16 - 1;
    const int64_t left = int64_t(self[v_bbox_left].Real()) / 16;
    const bool flip = Less(self[v_image_yscale].Get(), 1);
    for (int64_t i = 0; Less(double(i), self[v_image_xscale].Get()); ++i) {
        const double column = double(left + i);
        script::autotile_room_set_tile(self, other, tilemap, column, double(row + (flip ? 1 : 0)), 1, true, false, flip);
        script::autotile_room_set_tile(self, other, tilemap, column, double(flip ? row : row + 1), 3, true, false, flip);
    }
}

// The tiles show the spikes.
GAME_EVENT(o_haz_spikes, Draw_0) {}

} // namespace o_haz_spikes
