// playtime_get_string: the play time as hours, minutes and seconds.
#include "state.h"

#include <cmath>

namespace playtime_get_string {

using namespace kit;

// Each part at least two digits; hours are not limited.
GAME_SCRIPT(playtime_get_string)
{
    const double t = global[v_TIME_PLAYED].Real();
    const double hours = std::floor(t / 3600), minutes = std::floor((t - hours * 3600) / 60);
    const double seconds = t - hours * 3600 - minutes * 60;
    auto part = [&](double n) { return (n < 10 ? "0" : "") + f_string(self, n).Text(); };
    return part(hours) + ":" + part(minutes) + ":" + part(seconds);
}

GAME_GLOBAL_SCRIPT(playtime_get_string) {}

} // namespace playtime_get_string
