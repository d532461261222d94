// What the waterfalls in front of and behind the play layers share.
#pragma once

#include "state.h"

namespace waterfall {

// The height in sprite heights: a placed scale of at most 1 counts as
// unscaled and reaches one sprite height past the room's bottom; a taller
// one gains one.
inline kit::Value Height(kit::Self self, double spriteHeight)
{
    const kit::Value placed = self[v_image_yscale].Get();
    return kit::LessEq(placed, 1) ? kit::global[v_room_height].Get() / kit::Value(spriteHeight) + kit::Value(1)
                                  : placed + kit::Value(1);
}

} // namespace waterfall
