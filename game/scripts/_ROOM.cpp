// _ROOM: what the game asks about the current room: whether world time may
// run, whether a cutscene, dialogue or menu holds the game, the room's cell
// on the world map, its zone and area with their names (and the new-area
// banner once per zone), and the grass colours of a zone. room_goto_ext is
// written with the room changes.
#include "state.h"

using namespace kit;

namespace {


// One row per zone: the zone's name, then its areas' names in area order.
const char* const kZoneNames[][3] = {
    {"Zeruzadu", "Zeruzadu HQ", "Blue Cavern"},
    {"Velmira Falls", "Upper Falls", "Sunken Basin"},
    {"Mossgrave", "Mossgrave Woods", "Old Quarry"},
    {"Ember Hollow", "Cinder Steps", "Ashen Vault"},
};

struct GrassColours {
    double zone;
    double first, second;
};
const GrassColours kGrass[] = {{1, 16776960, 10184453}, {2, 1205099, 1002578}, {3, 1788819, 2568282}};
const GrassColours kGrassDefault = {0, 3309375, 2575408};

Value Names()
{
    Value table = Value::NewArray();
    int32_t z = 0;
    for (const auto& row : kZoneNames) {
        Value names = Value::NewArray();
        for (int32_t i = 0; i < 3; ++i)
            names[i] = row[i];
        table[z++] = names;
    }
    return table;
}

} // namespace

GAME_SCRIPT(room_get_can_add_time)
{
    if (!f_instance_exists(self, obj::parent_Player).Bool())
        return false;
    return !Equal(global[v_room].Get(), 0);
}

GAME_SCRIPT(room_get_in_cutscene)
{
    if (!f_instance_exists(self, obj::parent_Player).Bool())
        return true;
    return script::instance_any_exists(self, other, obj::o_textbox, obj::o_textbox_intro,
                obj::o_cutscene_borders, obj::o_GUI_menu_pause, obj::o_sp_menu);
}

GAME_SCRIPT(room_set_map_position)
{
    global[v_Map_position] = game::Arr({args[0], args[1]});
    return Value();
}

GAME_SCRIPT(room_set_map_position_locked)
{
    game::ObjectVar_Set(obj::o_Controller_main, v_map_lock_position, args[0]);
    return Value();
}

// An index outside the table is the runner's array-index error.
GAME_SCRIPT(room_get_zone_name)
{
    const Value zone = Or(args[0], global[v_ROOM_ZONE].Get()), area = Or(args[1], global[v_ROOM_AREA].Get());
    const Value row = Names().At(zone.Int());
    return game::Arr({row.At(0), row.At(area.Int() + 1)});
}

// The banner shows once per zone for the whole game (the flags are saved).
GAME_SCRIPT(room_set_zone)
{
    const Value zone = args[0];
    global[v_ROOM_ZONE] = zone;
    global[v_ROOM_AREA] = args[1];
    if (!global[v_flags_room_zone].Get().At(zone.Int()).Bool()) {
        f_instance_create_depth(self, 0, 0, -1000, obj::o_vfx_new_area);
        global[v_flags_room_zone][zone.Int()] = true;
    }
    return Value();
}

GAME_SCRIPT(room_set_grass_particle_color)
{
    const Value zone = Or(args[0], 0);
    GrassColours pick = kGrassDefault;
    for (const GrassColours& g : kGrass)
        if (Equal(zone, g.zone))
            pick = g;
    global[v_grass_color] = game::Arr({pick.first, pick.second});
    return Value();
}

GAME_GLOBAL_SCRIPT(_ROOM)
{
}
