// o_item_drop_food: food the player tossed out. It pops in, falls under a
// growing gravity until it lands, and lies ten seconds, blinking faster and
// faster, before it vanishes; the player touching its small pickup box is
// healed by the food's heal value and the drop is gone.
#include "player.h"

namespace o_item_drop_food {

using namespace kit;

namespace {
constexpr int64_t kAppearing = 27, kLying = 3;
double R(Self s, const Var& v) { return s[v].Real(); }
} // namespace

GAME_EVENT(o_item_drop_food, Create_0)
{
    self[v_depth] = -20;
    self[v_image_speed] = 0;
    self[v_image_xscale] = 1;
    self[v_xspd] = 0;
    self[v_yspd] = 0;
    self[v_grav] = 0.01;
    self[v_scale] = 0;
    self[v_ITEM_ID] = 0;
    self[v_state] = Value(kAppearing);
    self[v_blink_time] = 0;
    self[v_dis_time] = 0;
    self[v_hitbox] = game::Arr({0, 0, 0, 0});
}

GAME_EVENT(o_item_drop_food, Step_0)
{
    self[v_grav] = LessEq(self[v_grav].Get(), 1) ? self[v_grav].Get() + Value(0.005) : Value(1);
    const double xspd = R(self, v_xspd), yspd = R(self, v_yspd), feet = R(self, v_bbox_bottom) + yspd;
    const Value floor = f_collision_line(self, R(self, v_bbox_left) + xspd, feet, R(self, v_bbox_right) + xspd, feet,
                                         obj::parent_Floor, true, true);
    if (!Equal(floor, -4)) {
        self[v_y] += yspd;
        self[v_grav] = 0;
        self[v_xspd] = 0;
        self[v_yspd] = 0;
    } else {
        self[v_x] += xspd;
        self[v_y] += yspd;
        self[v_yspd] += R(self, v_grav);
    }
    const Value state = self[v_state].Get();
    if (Equal(state, Value(kAppearing))) {
        self[v_scale] += 0.05;
        if (GreaterEq(self[v_scale].Get(), 1)) {
            self[v_scale] = 1;
            self[v_state] = Value(kLying);
            self[v_dis_time] = global[v_room_speed].Get() * Value(10);
            self[v_blink_time] = self[v_dis_time].Get() / Value(2);
        }
        return;
    }
    if (!Equal(state, Value(kLying)))
        return;
    self[v_blink_time] -= 1;
    self[v_dis_time] -= 1;
    if (LessEq(self[v_blink_time].Get(), 0)) {
        const bool shown = !self[v_visible].Bool();
        self[v_visible] = shown;
        self[v_blink_time] = self[v_dis_time].Get() / Value(shown ? 2 : 10);
    }
    if (LessEq(self[v_dis_time].Get(), 0))
        script::del(self, other);
    if (!f_instance_exists(self, obj::parent_Player).Bool())
        return;
    const double cx = Less(self[v_image_xscale].Get(), 0) ? R(self, v_x) - 16 : R(self, v_x), y = R(self, v_y);
    self[v_hitbox] = game::Arr({cx - 4, y - 4, cx + 4, y + 4});
    const Value player = script::hitbox_get_object(self, other, obj::parent_Player, self[v_hitbox].Get());
    if (Equal(player, -4))
        return;
    script::player_get_heal(self, other, script::item_get_stat(self, other, self[v_ITEM_ID].Get(), game::Arr({"HEAL", "HP"})),
                            player);
    script::del(self, other);
}

GAME_EVENT(o_item_drop_food, Draw_0)
{
    const Value scale = self[v_scale].Get();
    script::draw_item_sprite(self, other, self[v_ITEM_ID].Get(), self[v_x].Real() - 8, f_ceil(self, self[v_y].Get() - Value(8)),
                             game::Arr({self[v_image_xscale].Get() * scale, scale}), self[v_image_alpha].Get());
}

} // namespace o_item_drop_food
