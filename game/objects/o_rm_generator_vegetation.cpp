// o_rm_generator_vegetation: a marker that makes the autotiler's alternative
// tiles more (or less) frequent around it. The room set-up runs its user
// event 0 once the rate grid is rebuilt and before the room is painted: it
// adds (or sets) a disk of rates there and goes.
#include "state.h"

#include <algorithm>
#include <cmath>

namespace o_rm_generator_vegetation {

using namespace kit;

GAME_EVENT(o_rm_generator_vegetation, PreCreate_0)
{
    f_event_inherited(self);
    self[v_relative] = true;
    self[v_rad] = 6;
    self[v_value] = 0.75;
}

GAME_EVENT(o_rm_generator_vegetation, Other_10)
{
    // The centre cell, held inside the room (the upper bounds are real divisions).
    auto centre = [](double pixels, double size) {
        return std::clamp(double(int32_t(std::trunc(pixels)) / 16), 0.0, std::max(0.0, size / 16 - 1));
    };
    const double cx = centre(self[v_x].Real(), global[v_room_width].Real());
    const double cy = centre(self[v_y].Real(), global[v_room_height].Real());
    std::string message;
    if (!game::Script_Try(
            [&] {
                const Value grid = game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile).Get(v_tilemap_alt_grid);
                if (self[v_relative].Bool())
                    f_ds_grid_add_disk(self, grid, cx, cy, self[v_rad].Get(), self[v_value].Get());
                else
                    f_ds_grid_set_disk(self, grid, cx, cy, self[v_rad].Get(), self[v_value].Get());
            },
            &message))
        game::Log_Line(code::ovl_Script_log_error, self, {message.c_str()});
    script::del(self, other);
}

} // namespace o_rm_generator_vegetation
