// What the moving and the floating platform share: the variant of the
// platform tile sheet that suits the room's main tile set, and the strip of
// 16 x 16 pieces they draw themselves as (a single piece, or a left end,
// middles and a right end).
#pragma once

#include "state.h"

namespace platform_strip {

using namespace kit;

constexpr int32_t kPiece = 16;

// The autotiler's variant [column offset, row] for the tile set of the
// room's first autotile layer; `fallback` while the autotiler gives none.
inline Value Variant(Self self, Other other, const Value& fallback)
{
    const Value autotile = game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile);
    const Value layers = autotile.IsStruct() ? autotile.Get(v_layers) : Value();
    const Value tileset = game::Element_Or(layers.IsStruct() ? layers.Get(v_tilemap) : Value(), 0);
    const Value variant = script::autotile_layer_get_tilemap_sprite(self, other, tileset);
    return variant.IsArray() && variant.Length() >= 2 ? variant : fallback;
}

// The strip at (x, y), `image_xscale` pieces long, in sheet column c and row r.
inline void Draw(Self self, double c, double r)
{
    const double x = self[v_x].Real(), y = self[v_y].Real(), n = self[v_image_xscale].Real();
    auto piece = [&](double column, double at) {
        f_draw_sprite_part(self, spr::s_platform_tiles, 0, column * kPiece, r * kPiece, kPiece, kPiece, at, y);
    };
    if (Equal(n, 1)) {
        piece(c, x);
        return;
    }
    for (int32_t i = 0; i < std::abs(n); ++i)
        piece(i == 0 ? c + 1 : Equal(i, n - 1) ? c + 3 : c + 2, x + kPiece * i);
}

} // namespace platform_strip
