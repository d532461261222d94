// The dust puffs' animation and drift, both at the game's time scale.
#pragma once

#include "state.h"

namespace smoke {

inline kit::Value TimeSpeed() { return kit::global[v_TIMESPD].Get(); }

inline void Animate(kit::Self self, double speed) { self[v_image_speed] = kit::Value(speed) * TimeSpeed(); }

// Drifts sideways by a sixth of its x scale: its sign is the facing.
inline void Drift(kit::Self self)
{
    self[v_x] = self[v_x].Get() + self[v_image_xscale].Get() / kit::Value(6) * TimeSpeed();
}

inline bool Meets(kit::Self self, const kit::Builtin& test, int32_t object)
{
    return test(self, self[v_x].Get(), self[v_y].Get(), object).Bool();
}

} // namespace smoke
