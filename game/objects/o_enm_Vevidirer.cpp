// o_enm_Vevidirer: a flying enemy that hovers with a slow bob, turns alert
// with the player within 112 pixels and, once the player has stayed within
// 96 pixels for 1.33 seconds, dashes straight at where the player stood,
// through walls, gliding to a stop past it. Left alone it hovers again and
// in time flies back to its start. A hit flings it away from the player.
#include "enemy.h"
#include "player.h"

namespace o_enm_Vevidirer {

using namespace kit;

namespace {

constexpr int64_t kHover = 3, kAlert = 25, kDash = 26, kHit = 19;
constexpr double kPink = 14185438, kWhite = 16777215;

Value Speed() { return global[v_room_speed].Get(); }

void Dash_To(Self self, const Value& x, const Value& y, double speed)
{
    self[v_state] = Value(kDash);
    self[v_atk_xTo] = x;
    self[v_atk_yTo] = y;
    self[v_atk_spd] = speed;
    f_move_towards_point(self, x, y, speed);
}

void Hover(Self self, Self p)
{
    self[v_image_index] = 0;
    self[v_image_speed] = 0;
    self[v_t_dsin] += 1;
    self[v_y] += 0.13333333333333333 * f_dsin(self, self[v_t_dsin].Get()).Real();
    if (!p)
        return;
    if (Less(f_distance_to_point(self, p[v_x].Get(), p[v_y].Get()), self[v_view_ratio].Get())) {
        self[v_state] = Value(kAlert);
        self[v_t_charge] = 0;
        return;
    }
    self[v_t_back_to_pos] += 1;
    if (GreaterEq(self[v_t_back_to_pos].Get(), Speed() * Value(2.5)) &&
        Greater(f_distance_to_point(self, self[v_xstart].Get(), self[v_ystart].Get()), 16))
        Dash_To(self, self[v_xstart].Get(), self[v_ystart].Get(), 0.66);
}

void Alert(Self self, Self p)
{
    self[v_image_index] = 1;
    self[v_image_speed] = 0;
    if (!p)
        return;
    self[v_image_xscale] = f_sign(self, self[v_x].Get() - p[v_x].Get());
    if (Greater(f_distance_to_point(self, p[v_x].Get(), p[v_y].Get()), self[v_atk_ratio].Get())) {
        self[v_t_charge] -= 1;
        if (Less(self[v_t_charge].Get(), Speed() * Value(-2.66))) {
            self[v_state] = Value(kHover);
            self[v_t_dsin] = 0;
        }
    } else {
        self[v_t_charge] += 1;
        if (Greater(self[v_t_charge].Get(), Speed() * Value(1.33)))
            Dash_To(self, p[v_x].Get(), p[v_y].Get(), 1.66);
    }
}

void Dash(Self self)
{
    self[v_image_index] = 2;
    self[v_image_speed] = 0;
    if (Less(f_distance_to_point(self, self[v_atk_xTo].Get(), self[v_atk_yTo].Get()), 8))
        self[v_atk_end] = true;
    if (!self[v_atk_end].Bool())
        return;
    self[v_t_atk] += 1;
    if (GreaterEq(self[v_t_atk].Get(), Speed() * Value(0.33))) {
        self[v_atk_spd] *= 0.95;
        self[v_speed] = self[v_atk_spd].Get();
    }
    if (LessEq(self[v_atk_spd].Get(), 0.01)) {
        self[v_state] = Value(kHover);
        self[v_speed] = 0;
        self[v_t_dsin] = 0;
        self[v_t_back_to_pos] = 0;
        self[v_atk_end] = false;
        self[v_t_atk] = 0;
    }
}

void Flung(Self self)
{
    self[v_image_blend] = kPink;
    self[v_t_hit] -= 1;
    if (!LessEq(self[v_t_hit].Get(), 0))
        return;
    self[v_speed] *= 0.9;
    if (LessEq(self[v_speed].Get(), 0.01)) {
        self[v_state] = Value(kHover);
        self[v_image_blend] = kWhite;
        self[v_speed] = 0;
    }
}

} // namespace

GAME_EVENT(o_enm_Vevidirer, Create_0)
{
    script::enemy_init(self, other, 0);
    self[v_depth] = -55;
    self[v_is_floor_enemy] = false;
    self[v_state] = Value(int64_t(24));
    enemy::Override(self, 9999, "NORMAL", 10, 20, 10);
    self[v_IGNORE_DEF] = true;
    self[v_DIE_SOUND] = snd::snd_enm_vevidirer_die;
    self[v_view_ratio] = 112;
    self[v_atk_ratio] = 96;
    self[v_can_die_by_water] = false;
    enemy::Boxes(self, other, 3);
    self[v_atk_spd] = 0;
    self[v_atk_xTo] = self[v_x].Get();
    self[v_atk_yTo] = self[v_y].Get();
    self[v_atk_end] = false;
    self[v_t_charge] = 0;
    self[v_t_atk] = 0;
    self[v_t_dsin] = script::irand(self, other, 0, 360);
    self[v_t_hit] = 0;
    self[v_t_back_to_pos] = 0;
}

GAME_EVENT(o_enm_Vevidirer, Step_0)
{
    const Self p(game::Player_Find(self).Target());
    const Value state = self[v_state].Get();
    if (Equal(state, Value(kAlert)))
        Alert(self, p);
    else if (Equal(state, Value(kDash)))
        Dash(self);
    else if (Equal(state, Value(kHit)))
        Flung(self);
    else
        Hover(self, p);
    self[v_hitbox] = script::hitbox_update(self, other, self[v_hitbox].Get(), -3);
    self[v_hurtbox] = script::hitbox_update(self, other, self[v_hurtbox].Get());
    f_event_inherited(self);
}

GAME_EVENT(o_enm_Vevidirer, Other_11)
{
    f_event_inherited(self);
    self[v_t_charge] = 0;
    self[v_atk_end] = false;
    self[v_t_atk] = 0;
    self[v_state] = Value(kHit);
    self[v_t_hit] = Speed() * Value(0.1);
    const Self p(game::Player_Find(self).Target());
    if (p) {
        self[v_direction] = f_point_direction(self, p[v_x].Get(), p[v_y].Get(), self[v_x].Get(), self[v_y].Get()) +
                            script::irand(self, other, -15, 15);
        self[v_speed] = 3;
    }
}

} // namespace o_enm_Vevidirer
