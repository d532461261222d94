// o_interact_area_door: a door into another room behind a square wipe. The
// player presses the action key at it (the player's contact runs User
// Event 0) and the door asks room_goto_ext for the change the room gave it.
// While usable it eases up to its full size with a white outline, else down
// to 85 % without one.
#include "state.h"

namespace o_interact_area_door {

using namespace kit;

namespace {

struct Direction {
    const char* transition;
    const char* kind;
};
const Direction kDirections[] = {{"RIGHT", "DRIGHT"}, {"TOP", "DTOP"}, {"LEFT", "DLEFT"}, {"BOTTOM", "DBOTTOM"}};

constexpr double kSmall = 0.85, kEase = 0.1;

// The interactive parent decides it each step; before it has, the door is not usable.
bool Usable(Self self)
{
    const Value can = self[v_can_interact].Get();
    return !can.IsUndefined() && can.Bool();
}
constexpr double kWhite = 16777215, kOutline = 0.75;

} // namespace

GAME_EVENT(o_interact_area_door, PreCreate_0)
{
    f_event_inherited(self);
    self[v_FLAG_ID] = -1;
    self[v_ROOM_TO] = 0;
    self[v_X_TO] = -1;
    self[v_Y_TO] = -1;
    self[v_TRANSITION] = "RIGHT";
    self[v_FIRST_CAMERA] = 0;
    self[v_DRAW_SELF] = true;
}

GAME_EVENT(o_interact_area_door, Create_0)
{
    f_event_inherited(self);
    self[v_depth] = 5;
    self[v_max_scale] = self[v_image_yscale].Get();
    self[v_scale] = self[v_max_scale].Get() * Value(kSmall);
}

GAME_EVENT(o_interact_area_door, Step_0)
{
    f_event_inherited(self);
    const Value full = self[v_max_scale].Get();
    const Value target = Usable(self) ? full : full * Value(kSmall);
    self[v_scale] = f_lerp(self, self[v_scale].Get(), target, kEase);
}

// A direction outside the table leaves the kind unset: room_goto_ext warns and nothing moves.
GAME_EVENT(o_interact_area_door, Other_10)
{
    Value kind;
    const Value transition = self[v_TRANSITION].Get();
    for (const Direction& d : kDirections)
        if (Equal(transition, d.transition))
            kind = d.kind;
    script::room_goto_ext(self, other, kind, self[v_ROOM_TO].Get(), self[v_X_TO].Get(), self[v_Y_TO].Get(), Value(),
                          Value(), self[v_FIRST_CAMERA].Get());
}

// Never mirrored: the door is drawn at its eased scale on both axes.
GAME_EVENT(o_interact_area_door, Draw_0)
{
    const Value scale = self[v_scale].Get();
    script::draw_sprite_outline(self, other, self[v_sprite_index].Get(), self[v_image_index].Get(), self[v_x].Get(),
                                self[v_y].Get(), scale, scale, kWhite, self[v_image_alpha].Get(),
                                Usable(self) ? kOutline : 0);
}

} // namespace o_interact_area_door
