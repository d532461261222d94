// _PLAYER: the player's scripts. The colour reader the save files need and
// the map cell the main controller's map discovery asks for are written;
// the others stay on the table's placeholder.
#include "state.h"

using namespace kit;

// A new array of the player's colour, each component times the factor.
GAME_SCRIPT(player_get_color_array)
{
    const Value factor = Or(args[0], 1);
    const Value color = global[v_PLAYER_COLOR].Get();
    return game::Arr({color.At(0) * factor, color.At(1) * factor, color.At(2) * factor});
}

// The room's own cell, moved by the instance's screen (384 x 216) within the
// room and kept on the map; without an instance the room's cell as it is.
GAME_SCRIPT(player_get_postion_in_map)
{
    const Value instance = Or(args[0], -4);
    const Value room = global[v_Map_position].Get();
    Value pos = game::Arr({room.At(0), room.At(1)});
    if (Equal(instance, -4))
        return pos;
    const Self who(instance.Target());
    const Value columns = f_sprite_get_width(self, spr::s_world_map) / Value(4);
    const Value rows = f_sprite_get_height(self, spr::s_world_map) / Value(4);
    pos[0] = f_clamp(self, f_floor(self, pos.At(0) + who[v_x].Get() / Value(384)), 0, columns - Value(1));
    pos[1] = f_clamp(self, f_floor(self, pos.At(1) + who[v_y].Get() / Value(216)), 0, rows - Value(1));
    return pos;
}
