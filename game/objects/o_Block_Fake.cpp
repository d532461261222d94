// o_Block_Fake: a breakable wall hiding a passage. It takes three hits, each
// throwing more smoke and rubble out of its open side than the one before;
// the third clears its tiles (and a ring of one cell around them) from the
// layer the autotiler paints it into, remembers the break in the story flags
// when it has a flag, and destroys the wall. A remembered wall removes itself
// in its Create on every later visit.
#include "state.h"

#include <cmath>

namespace o_Block_Fake {

using namespace kit;

namespace {

constexpr int32_t kCell = 16;

double Rand(Self self, double a, double b) { return script::rand(self, self, a, b).Real(); }

// Where a piece leaves and how it moves, by the exit side.
struct Throw {
    double px, py, hs, vs;
};

Throw Piece(Self self)
{
    const double x = self[v_x].Real(), y = self[v_y].Real();
    const double w = kCell * self[v_image_xscale].Real(), h = kCell * self[v_image_yscale].Real();
    auto along = [&] { return Rand(self, x - 8, x + 8 + w); };
    auto down = [&] { return Rand(self, y - 8, y + 8 + h); };
    if (self[v_TOP].Bool())
        return {along(), y, Rand(self, -0.5, 0.5), Rand(self, -2, -1)};
    if (self[v_BOTTOM].Bool())
        return {along(), y + h, Rand(self, -0.5, 0.5), Rand(self, 0.5, 1)};
    if (self[v_RIGHT].Bool())
        return {x + w, down(), Rand(self, 0, 1.5), Rand(self, -1, 1)};
    if (self[v_LEFT].Bool())
        return {x, down(), Rand(self, -1.5, 0), Rand(self, -1, 1)};
    // No open side: the rubble bursts up and out from anywhere over the wall.
    return {along(), down(), Rand(self, -1, 1), Rand(self, -2, -1)};
}

// The wall's cells and a ring of one around them become empty in the layer
// it was painted into; cells outside the room are left alone, and a room
// without that layer has no tiles to clear.
void Clear_Tiles(Self self, Other other)
{
    const Value layer = f_layer_get_id(self, "TILES_MAIN_FAKE");
    if (Equal(layer, -1))
        return;
    const Value tilemap = script::layer_tilemap_get_id_fixed(self, other, layer);
    const int32_t cx = int32_t(std::trunc(self[v_x].Real() / kCell)), cy = int32_t(std::trunc(self[v_y].Real() / kCell));
    const int32_t columns = int32_t(std::ceil(global[v_room_width].Real() / kCell));
    const int32_t rows = int32_t(std::ceil(global[v_room_height].Real() / kCell));
    const int32_t w = self[v_image_xscale].Int(), h = self[v_image_yscale].Int();
    for (int32_t i = -1; i <= w; ++i)
        for (int32_t j = -1; j <= h; ++j)
            if (cx + i >= 0 && cy + j >= 0 && cx + i < columns && cy + j < rows)
                script::autotile_room_set_tile(self, other, tilemap, cx + i, cy + j, 0, true);
}

} // namespace

GAME_EVENT(o_Block_Fake, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ACT_ID] = Value(int64_t(10));
    self[v_FLAG_ID] = -1;
    self[v_TOP] = false;
    self[v_BOTTOM] = false;
    self[v_RIGHT] = false;
    self[v_LEFT] = false;
    self[v_can_be_hit_by_player] = true;
}

GAME_EVENT(o_Block_Fake, Create_0)
{
    f_event_inherited(self);
    self[v_HP] = 3;
    const Value flag = self[v_FLAG_ID].Get();
    if (Equal(flag, -1))
        return;
    const Value act = f_array_get(self, global[v_flags_events].Get(), self[v_ACT_ID].Get());
    if (!Equal(f_array_get(self, act, flag), -1))
        script::del(self, other);
}

// A hit.
GAME_EVENT(o_Block_Fake, Other_10)
{
    const double hp = self[v_HP].Real();
    if (LessEq(hp, 0))
        return;
    const double k = 3 / hp;
    const double x = self[v_x].Real(), y = self[v_y].Real();
    const double w = kCell * self[v_image_xscale].Real(), h = kCell * self[v_image_yscale].Real();
    for (int32_t i = 0; i < int32_t(std::trunc(3 * k)); ++i) {
        const Value object = f_choose(self, obj::o_vfx_smoke_00, obj::o_vfx_smoke_01);
        const double px = Rand(self, x - 8, x + 8 + w), py = Rand(self, y - 8, y + 8 + h);
        const Self smoke(script::vfx_create(self, other, px, py, object, false).Target());
        smoke[v_depth] = -75;
        smoke[v_image_xscale] = Rand(self, 0.5, 1);
        smoke[v_image_yscale] = smoke[v_image_xscale].Get();
    }
    for (int32_t i = 0; i < int32_t(std::trunc(4 * k)); ++i) {
        const Throw t = Piece(self);
        script::vfx_create_debris(self, other, t.px, t.py, t.hs, t.vs);
        script::vfx_create_debris_back(self, other, t.px, t.py, t.hs * 1.16, t.vs);
    }
    script::camera_set_shake(self, other, 2 * k);
    script::sfx_play(self, other, snd::snd_crash, 0.95, 1 + Rand(self, -0.05, 0.05));
    self[v_HP] = hp - 1;
    if (!LessEq(self[v_HP].Real(), 0))
        return;
    Clear_Tiles(self, other);
    if (Greater(self[v_ACT_ID].Get(), -1) && Greater(self[v_FLAG_ID].Get(), -1))
        script::flag_set(self, other, self[v_ACT_ID].Get(), self[v_FLAG_ID].Get(), 1);
    script::del(self, other);
}

} // namespace o_Block_Fake
