// o_interact_transition_door: a door the player walks through. It opens by
// itself when the player steps into its doorway, keeps the player walking
// through without control, swings shut behind and gives control back. A
// blue or crimson door opens only for a player who owns the matching key
// artifact (else a "door locked" alert stays up while the player stands
// there); a locked door neither opens nor reacts. Shut or locked, it is a
// wall for the player (the player's End Step sees to that).
#include "player.h"

namespace o_interact_transition_door {

using namespace kit;

namespace {

constexpr int64_t kStanding = 3, kWalkingThrough = 7;
constexpr int32_t kNoControl = 2;
constexpr int32_t kPlainSprite = 221, kCrimsonSprite = 222;
static_assert(spr::s_door == kPlainSprite && spr::s_door_crimson == kCrimsonSprite, "the doors' sprites are 221 and 222");
constexpr double kOpenSound = 62, kKeyArtifact = 11;

// The door's colour by its text: 0 blue, 1 crimson, -1 a plain door.
struct Colour {
    const char* type;
    int number, red, green, blue;
};
constexpr Colour kColours[] = {{"BLUE", 0, 0, 155, 255}, {"CRIMSON", 1, 196, 43, 95}};

bool Has_Key(Self self)
{
    const Value owned = game::Element_Or(global[v_Artifact].Get(), int32_t(kKeyArtifact + self[v_type].Real()));
    return Greater(owned, 0);
}

void Refuse(Self self, Other other)
{
    if (!f_instance_exists(self, obj::o_popup_event_box).Bool()) {
        self[v_inst_popup] = script::event_create_alert(self, other, script::common_get(self, other, "UI_MSG_DOOR_LOCKED_0", Value()), 1);
        return;
    }
    const Value popup = self[v_inst_popup].Get();
    if (!popup.IsUndefined() && f_instance_exists(self, popup).Bool())
        Self(popup.Target())[v_t] = global[v_room_speed].Get();
}

void Start_Passage(Self self, Other other, Self p)
{
    script::player_get_sub_state(self, other, p);
    if (!Equal(p[v_main_state].Get(), kNoControl)) {
        p[v_main_state] = kNoControl;
        p[v_in_transititon_to_left] = Less(self[v_x].Get(), p[v_x].Get());
    }
    // From its first step the passage walks the player through the door.
    p[v_state] = Value(kWalkingThrough);
    p[v_image_xscale] = Less(self[v_x].Get() - p[v_x].Get(), 0) ? -1 : 1;
    self[v_image_xscale] = p[v_image_xscale].Get();
    script::sfx_play(self, other, kOpenSound, 0.75, script::rand(self, other, 0.9, 1));
    const double x = self[v_x].Real(), y = self[v_y].Real(), facing = -self[v_image_xscale].Real();
    for (const auto& [object, py] : {std::pair{obj::o_vfx_smoke_roof, y}, {obj::o_vfx_smoke_land, y + self[v_sprite_height].Real()}})
        if (const Self smoke{script::vfx_create(self, other, x, py, object, Value()).Target()})
            smoke[v_image_xscale] = facing;
    self[v_open] = true;
}

} // namespace

GAME_EVENT(o_interact_transition_door, PreCreate_0)
{
    f_event_inherited(self);
    self[v_is_locked] = false;
    self[v_type] = "NORMAL";
}

GAME_EVENT(o_interact_transition_door, Create_0)
{
    self[v_depth] = -45;
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    self[v_open] = false;
    self[v_t] = 0;
    self[v_inst_popup] = Value();
    int number = -1;
    for (const Colour& c : kColours)
        if (self[v_type].Get().IsString() && self[v_type].Text() == c.type)
            number = c.number;
    self[v_type] = number;
}

GAME_EVENT(o_interact_transition_door, Alarm_0)
{
    self[v_open] = false;
    for (Self p : With(obj::parent_Player))
        p[v_state] = Value(kStanding);
}

GAME_EVENT(o_interact_transition_door, Step_0)
{
    self[v_sprite_index] = Equal(self[v_type].Get(), 1) ? kCrimsonSprite : kPlainSprite;
    if (self[v_is_locked].Bool())
        return;
    if (self[v_open].Bool()) {
        self[v_image_index] = f_clamp(self, self[v_image_index].Get() + Value(0.25), 0, 7);
        if (!f_instance_exists(self, obj::o_cutscene_borders).Bool())
            for (Self p : With(obj::parent_Player)) {
                p[v_xspd] = 1;
                p[v_state] = Value(kWalkingThrough);
                p[v_main_state] = kNoControl;
            }
        if (Equal(self[v_image_index].Get(), 6))
            f_event_user(self, 0);
        return;
    }
    const double x = self[v_x].Real(), y = self[v_y].Real(), h = self[v_sprite_height].Real();
    const Value found = f_collision_rectangle(self, x - 12, y, x + 12, y + h, obj::parent_Player, false, true);
    if (Equal(found, -4)) {
        self[v_image_index] = f_clamp(self, self[v_image_index].Get() - Value(0.25), 0, 7);
        return;
    }
    if (!Equal(self[v_type].Get(), -1) && !Has_Key(self)) {
        Refuse(self, other);
        return;
    }
    Start_Passage(self, other, Self(found.Target()));
}

GAME_EVENT(o_interact_transition_door, Other_5)
{
    if (!f_instance_exists(self, obj::parent_Player).Bool())
        return;
    for (Self p : With(obj::parent_Player)) {
        p[v_state] = Value(kStanding);
        p[v_main_state] = 0;
    }
}

// The passage's timers: the door shuts, then the player gets control back.
GAME_EVENT(o_interact_transition_door, Other_10)
{
    self[v_alarm][0] = global[v_room_speed].Get() * Value(0.65);
    for (Self p : With(obj::parent_Player))
        p[v_alarm][2] = global[v_room_speed].Get() * Value(1.25);
}

GAME_EVENT(o_interact_transition_door, Draw_0)
{
    self[v_t] += 1;
    if (Equal(self[v_image_index].Get(), 0) && GreaterEq(self[v_type].Get(), 0)) {
        const Colour& c = kColours[Equal(self[v_type].Get(), 0) ? 0 : 1];
        f_gpu_set_blendmode_ext(self, 5, 2);
        f_draw_set_colour(self, f_make_colour_rgb(self, c.red, c.green, c.blue));
        const double x = self[v_x].Real(), top = self[v_bbox_top].Real(), bottom = self[v_bbox_bottom].Real();
        for (int i = 1; i <= 4; ++i) {
            const double a = f_dcos(self, self[v_t].Get()).Real() * 0.05 * i;
            const double s = i * (1 + 3 * a);
            f_draw_set_alpha(self, a);
            f_draw_rectangle(self, x - 4 - s, top - s, x + 3 + s, bottom + s, false);
        }
        f_draw_set_alpha(self, 1);
        f_draw_rectangle(self, self[v_bbox_left].Real() - 1, top - 1, x + 3, bottom + 1, false);
        f_gpu_set_blendmode(self, 0);
    }
    f_draw_self(self);
}

} // namespace o_interact_transition_door
