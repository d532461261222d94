// _PLAYER: the player's scripts. Only the colour reader the save files need
// is written yet; the others stay on the table's placeholder.
#include "state.h"

using namespace kit;

// A new array of the player's colour, each component times the factor.
GAME_SCRIPT(player_get_color_array)
{
    const Value factor = Or(args[0], 1);
    const Value color = global[v_PLAYER_COLOR].Get();
    return game::Arr({color.At(0) * factor, color.At(1) * factor, color.At(2) * factor});
}
