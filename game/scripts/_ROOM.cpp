// _ROOM: what the game asks about the current room: whether world time may
// run, whether a cutscene, dialogue or menu holds the game, the room's cell
// on the world map, its zone and area with their names (and the new-area
// banner once per zone), and the grass colours of a zone; and room_goto_ext,
// the one way the game changes rooms behind a screen transition.
#include "state.h"

namespace _ROOM {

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

// The transition kinds: the object that covers the screen and the settings
// it is given. A kind's missing values take the defaults below.
struct TransitionKind {
    const char* name;
    int32_t object;
    double ratio, colour, dir;
};
constexpr double kDarkBlue = 1967879, kWhite = 16777215;
constexpr double kRatio = 0.05, kNoDir = -1;
const TransitionKind kTransitions[] = {
    {"DOOR", obj::o_transition_fade, 0.1, kDarkBlue, kNoDir},
    {"SLOWFADE", obj::o_transition_fade, 0.025, kDarkBlue, kNoDir},
    {"FADE", obj::o_transition_fade, kRatio, kDarkBlue, kNoDir},
    {"FLASH", obj::o_transition_fade, 0.15, kWhite, kNoDir},
    {"DRIGHT", obj::o_transition_zone, kRatio, kDarkBlue, 0},
    {"DTOP", obj::o_transition_zone, kRatio, kDarkBlue, 1},
    {"DLEFT", obj::o_transition_zone, kRatio, kDarkBlue, 2},
    {"DBOTTOM", obj::o_transition_zone, kRatio, kDarkBlue, 3},
    {"INSTANT", obj::o_transition_fade, 0.25, kDarkBlue, kNoDir},
    {"VCLOSE", obj::o_transition_vclose, kRatio, kDarkBlue, kNoDir},
};
constexpr double kNoone = -4, kTransitionDepth = -500;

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

// Kind, room, then where the player stands in the new room (x and y, -1 for
// nowhere: the player is removed now and the new room's start point makes
// one), its facing and jump on arrival, and the camera region the new room
// starts with. "NONE" changes the room at once and ignores the rest.
GAME_SCRIPT(room_goto_ext)
{
    const Value kind = args[0], room = args[1];
    const Value x = Or(args[2], -1), y = Or(args[3], -1);
    const Value left = Or(args[4], true), jump = Or(args[5], false), camera = Or(args[6], 0);
    const std::string name = kind.IsString() ? kind.Text() : std::string();
    if (kind.IsString() && name == "NONE") {
        f_room_goto(self, room);
        return kNoone;
    }
    const TransitionKind* found = nullptr;
    for (const TransitionKind& k : kTransitions)
        if (kind.IsString() && name == k.name)
            found = &k;
    if (found == nullptr) {
        game::Log_Line(code::ovl_Script_log_warning, self, {"Transition not found!"});
        return kNoone;
    }
    const Value made = f_instance_create_depth(self, 0, 0, kTransitionDepth, found->object);
    const Self t(made.Target());
    t[v_GOTO] = room;
    t[v_DIR] = found->dir;
    t[v_RATIO] = found->ratio;
    t[v_COLOR] = found->colour;
    t[v_CAMERA] = camera;
    if (!Equal(x, -1) && !Equal(y, -1)) {
        t[v_XX] = x;
        t[v_YY] = y;
        t[v_PLAYER_LEFT] = left;
        t[v_PLAYER_JUMP] = jump;
    } else if (f_instance_exists(self, obj::parent_Player).Bool()) {
        script::del(self, other, obj::parent_Player);
    }
    return made;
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

// A zone or an area the table does not name answers an empty name: the
// new-area banner of such a zone shows nothing rather than failing.
GAME_SCRIPT(room_get_zone_name)
{
    const Value zone = Or(args[0], global[v_ROOM_ZONE].Get()), area = Or(args[1], global[v_ROOM_AREA].Get());
    const Value row = zone.IsString() ? Value() : game::Element_Or(Names(), zone.Int());
    auto name = [&](const Value& position) {
        const Value text = position.IsString() || Less(position, 0) ? Value() : game::Element_Or(row, position.Int());
        return text.IsString() ? text : Value("");
    };
    return game::Arr({name(0), name(area + Value(1))});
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

} // namespace _ROOM
