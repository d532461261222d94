// o_Controller_trail: the room's one trail controller. It keeps the
// registered trails in order; each End Step it has every live trail leave an
// after-image when its period comes round and retires the trails whose
// instance is gone (a -1 in its place until the list is compacted).
#include "state.h"

#include <cmath>

namespace o_Controller_trail {

using namespace kit;

namespace {

constexpr int32_t kRetired = -1;
constexpr int32_t kCompactEvery = 600;

// The list without its retired marks, in order.
Value Compacted(const Value& list)
{
    Value out = Value::NewArray();
    int32_t n = 0;
    for (int32_t i = 0; i < list.Length(); ++i)
        if (list.At(i).IsStruct())
            out[n++] = list.At(i);
    return out;
}

// Whether a trail spawns at this count. An interval that rounds to 0 (or is
// no finite number, as 2 / 0 at a particle setting of 0) gives no period,
// and such a trail leaves no after-images rather than dividing by zero.
bool Due(Self self, const Value& count, const Value& interval)
{
    const double period = f_round(self, interval).Real();
    if (!std::isfinite(period) || period == 0)
        return false;
    return Equal(std::fmod(count.Real(), period), 0);
}

void Reset(Self self)
{
    self[v_trails_list] = Value::NewArray();
    self[v_trails_t] = 0;
}

} // namespace

GAME_EVENT(o_Controller_trail, Create_0) { Reset(self); }

GAME_EVENT(o_Controller_trail, Step_2)
{
    self[v_trails_t] += 1;
    const Value count = self[v_trails_t].Get();
    if (Equal(std::fmod(count.Real(), kCompactEvery), 0))
        self[v_trails_list] = Compacted(self[v_trails_list].Get());
    Value list = self[v_trails_list].Get();
    const int32_t n = list.Length();
    for (int32_t i = 0; i < n; ++i) {
        const Value trail = list.At(i);
        if (!trail.IsStruct())
            continue;
        if (f_instance_exists(self, trail.Get(v_inst_index)).Bool()) {
            if (Due(self, count, trail.Get(v_interval)))
                CallValue(trail.Get(v_spawn), self, self, {});
            continue;
        }
        list[i] = kRetired;
        self[v_trails_list] = list;
    }
}

GAME_EVENT(o_Controller_trail, Other_5) { Reset(self); }

} // namespace o_Controller_trail
