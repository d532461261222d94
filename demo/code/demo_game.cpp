// The demo's objects: a title that moves on after a second, a player that
// walks a wavy path through the forest rooms (the rooms' views follow it)
// and trees. Written on the game's kit, as the game's own code is.
#include "demo/code/demo_game.h"

#include "kit/kit.h"

#include <cmath>

using namespace kit;

namespace {

Var v_ystart{"ystart"};
BuiltinVar v_x{"x"}, v_y{"y"}, v_hspeed{"hspeed"}, v_alarm{"alarm"}, v_image_xscale{"image_xscale"}, v_room{"room"},
    v_room_width{"room_width"}, v_room_first{"room_first"}, v_room_last{"room_last"};

Builtin f_room_goto{"room_goto"}, f_room_goto_next{"room_goto_next"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_rectangle{"draw_rectangle"}, f_draw_circle{"draw_circle"};

constexpr double kWhite = 0xFFFFFF, kYellow = 0x00FFFF, kGreen = 0x228B22; // 0xBBGGRR
constexpr bool kFilled = false;
constexpr double kPlayerSpeed = 4;
constexpr double kEdge = 32;

} // namespace

// --- o_title ----------------------------------------------------------------------------------

KIT_EVENT(o_title, Create_0)
{
    self[v_alarm][0] = 60; // a second at the game's speed
}

KIT_EVENT(o_title, Alarm_0)
{
    f_room_goto_next(self);
}

KIT_EVENT(o_title, Draw_0)
{
    const double x = self[v_x], y = self[v_y];
    f_draw_set_colour(self, kWhite);
    f_draw_rectangle(self, x - 160, y - 24, x + 160, y + 24, kFilled);
}

// --- o_player ---------------------------------------------------------------------------------

KIT_EVENT(o_player, Create_0)
{
    self[v_hspeed] = kPlayerSpeed; // the runner's motion moves it
}

// A wave around the start height; at the room's right edge the next room,
// from the last one back to the first.
KIT_EVENT(o_player, Step_0)
{
    const double x = self[v_x];
    self[v_y] = self[v_ystart] + 48 * std::sin(x / 80);
    if (x < self[v_room_width] - kEdge)
        return;
    if (self[v_room].Real() == self[v_room_last].Real())
        f_room_goto(self, self[v_room_first]);
    else
        f_room_goto_next(self);
}

KIT_EVENT(o_player, Draw_0)
{
    const double x = self[v_x], y = self[v_y];
    f_draw_set_colour(self, kYellow);
    f_draw_rectangle(self, x - 12, y - 12, x + 12, y + 12, kFilled);
}

// --- o_tree -----------------------------------------------------------------------------------

KIT_EVENT(o_tree, Draw_0)
{
    f_draw_set_colour(self, kGreen);
    f_draw_circle(self, self[v_x], self[v_y], 24 * self[v_image_xscale], kFilled);
}

// The big tree of r_forest_02.
KIT_ROOM_CODE(r_forest_02, 0, Create)
{
    self[v_image_xscale] = 2;
}

// --- the table --------------------------------------------------------------------------------

namespace {

// In the order of game.json's "code" list: the position is the code index.
const TableEntry kTable[] = {
    {"ovl_Object_o_title_Create_0", nullptr, ovl_Object_o_title_Create_0, nullptr, nullptr},
    {"ovl_Object_o_title_Alarm_0", nullptr, ovl_Object_o_title_Alarm_0, nullptr, nullptr},
    {"ovl_Object_o_title_Draw_0", nullptr, ovl_Object_o_title_Draw_0, nullptr, nullptr},
    {"ovl_Object_o_player_Create_0", nullptr, ovl_Object_o_player_Create_0, nullptr, nullptr},
    {"ovl_Object_o_player_Step_0", nullptr, ovl_Object_o_player_Step_0, nullptr, nullptr},
    {"ovl_Object_o_player_Draw_0", nullptr, ovl_Object_o_player_Draw_0, nullptr, nullptr},
    {"ovl_Object_o_tree_Draw_0", nullptr, ovl_Object_o_tree_Draw_0, nullptr, nullptr},
    {"ovl_RoomCC_r_forest_02_0_Create", nullptr, ovl_RoomCC_r_forest_02_0_Create, nullptr, nullptr},
};

} // namespace

const CompiledGameInfo* DemoGame_Info()
{
    return Game_Info(kTable, int32_t(std::size(kTable)));
}
