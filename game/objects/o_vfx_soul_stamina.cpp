// o_vfx_soul_stamina: a soul released into the room. It bursts out, slows
// and fades in, then hovers; a collectable soul flies into a player who
// comes near and gives the active player record stamina and its soul value,
// and one nobody collects fades away after six seconds of hovering. A soul
// its creator holds back only turns and bobs until it is let go.
#include "state.h"

namespace o_vfx_soul_stamina {

using namespace kit;

namespace {

constexpr int64_t kAppearing = 27, kHovering = 3, kFlying = 5, kVanishing = 28;
constexpr int32_t kTrailEnd = 14052448;
constexpr double kReach = 64, kArrival = 8;

Self Player(Self self) { return Self(f_instance_find(self, obj::parent_Player, 0).Target()); }

Value Distance(Self self, Self player)
{
    return f_distance_to_point(self, player[v_x].Get(), player[v_y].Get());
}

void Appear(Self self, Other other)
{
    if (!self[v_trail_created].Bool()) {
        // Every 2 / the particle setting steps; at a setting of 0 that is no
        // finite period, and the trail controller leaves it without images.
        const Value interval = Value(2) / global[v_Settings][v_VISUAL][v_particles].Get();
        script::trail_add(self, other, self[v_id].Get(), game::Arr({self[v_image_blend].Get(), kTrailEnd}),
                          game::Arr({0.75, 0}), 0.8, interval, true);
        self[v_trail_created] = true;
    }
    if (Less(self[v_image_alpha].Get(), 0.75)) {
        self[v_xspd] *= 0.95;
        self[v_yspd] *= 0.975;
        self[v_image_alpha] += 0.01;
        return;
    }
    self[v_image_alpha] = f_clamp(self, self[v_image_alpha].Get(), 0, 1);
    self[v_state] = kHovering;
}

void Hover(Self self)
{
    self[v_xspd] *= 0.95;
    self[v_yspd] *= 0.975;
    if (!self[v_can_be_collected].Bool()) {
        self[v_image_angle] -= 2;
        self[v_t_yoff_move] += 1;
        self[v_y] = self[v_y].Get() +
                    self[v_y_off_move_mult].Get() * f_dsin(self, self[v_t_yoff_move].Get() * Value(2));
        return;
    }
    self[v_t] += 1;
    const Self player = Player(self);
    if (player && LessEq(Distance(self, player), kReach)) {
        self[v_xspd] = 0;
        self[v_yspd] = 0;
        self[v_state] = kFlying;
    }
    if (GreaterEq(self[v_t].Get(), global[v_room_speed].Get() * Value(6)))
        self[v_state] = kVanishing;
}

// On arrival the active player record gains stamina and the soul's value.
void Reward(Self self)
{
    const Value players = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
    const Value record = f_ds_list_find_value(self, players, global[v_Player_id].Get());
    Value base = record.Get(v_BASE), others = record.Get(v_OTHER);
    base.Set(v_STA, base.Get(v_STA) + script::irand(self, self, 5, 10));
    others.Set(v_SCORE_NEXT, others.Get(v_SCORE_NEXT) + self[v_soul_val].Get());
}

void Fly(Self self)
{
    const Self player = Player(self);
    if (!player) {
        self[v_state] = kVanishing;
        return;
    }
    if (Greater(Distance(self, player), kArrival)) {
        f_move_towards_point(self, player[v_x].Get(), player[v_y].Get(), player[v_xspd_max].Get() + Value(0.5));
        return;
    }
    self[v_speed] = 0;
    self[v_in_player] = true;
    self[v_state] = kVanishing;
    Reward(self);
}

void Vanish(Self self, Other other)
{
    self[v_image_angle] = self[v_image_angle].Get() + Value(8) * self[v_image_alpha].Get();
    self[v_image_alpha] -= 0.05;
    self[v_image_xscale] -= 0.01;
    self[v_image_yscale] = self[v_image_xscale].Get();
    const Self player = Player(self);
    if (player && self[v_in_player].Bool()) {
        self[v_x] = f_lerp(self, self[v_x].Get(), player[v_x].Get(), 0.2);
        self[v_y] = f_lerp(self, self[v_y].Get(), player[v_y].Get(), 0.2);
    }
    if (LessEq(self[v_image_alpha].Get(), 0))
        script::del(self, other);
}

} // namespace

GAME_EVENT(o_vfx_soul_stamina, Create_0)
{
    self[v_depth] = -60;
    self[v_image_xscale] = script::rand(self, other, 0.5, 1);
    self[v_image_yscale] = self[v_image_xscale].Get();
    self[v_image_alpha] = 0;
    self[v_image_speed] = 0;
    self[v_image_index] = script::irand(self, other, 2);
    self[v_image_angle] = script::rand(self, other, 360);
    self[v_t] = 0;
    self[v_xspd] = script::rand(self, other, -1.5, 1.5) / self[v_image_xscale].Get();
    self[v_yspd] = script::rand(self, other, -1.5, 0.5) / self[v_image_xscale].Get();
    self[v_state] = kAppearing;
    self[v_col] = 15719879;
    self[v_soul_val] = 0;
    self[v_trail_created] = false;
    self[v_in_player] = false;
    self[v_can_be_collected] = true;
    self[v_y_off_move_mult] = script::rand(self, other, 0.125, 0.25);
    self[v_t_yoff_move] = script::irand(self, other, 359);
}

GAME_EVENT(o_vfx_soul_stamina, Step_0)
{
    self[v_image_blend] = self[v_col].Get();
    self[v_image_angle] += 4;
    self[v_y] = self[v_y].Get() + self[v_yspd].Get();
    self[v_x] = self[v_x].Get() + self[v_xspd].Get();
    const Value state = self[v_state].Get();
    if (Equal(state, kAppearing))
        Appear(self, other);
    else if (Equal(state, kHovering))
        Hover(self);
    else if (Equal(state, kFlying))
        Fly(self);
    else if (Equal(state, kVanishing))
        Vanish(self, other);
}

} // namespace o_vfx_soul_stamina
