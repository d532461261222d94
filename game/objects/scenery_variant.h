// The colour variant of a piece of scenery: the sprite "<prefix><row>" for
// the palette row the room's tile layers are recoloured with, when the room
// has a recolouring instance and such a sprite exists.
#pragma once

#include "state.h"

inline void Scenery_ColourVariant(kit::Self self, const char* prefix)
{
    if (!f_instance_exists(self, obj::o_PostProcess_Tilemaps).Bool())
        return;
    const kit::Value row = game::ObjectVar_Get(obj::o_PostProcess_Tilemaps, v_cmap_row_index);
    const kit::Value sprite = f_asset_get_index(self, kit::Value(prefix) + f_string(self, f_real(self, row)));
    if (kit::Greater(sprite, -1))
        self[v_sprite_index] = sprite;
}
