// o_enm_Zeruzadu_01: a ground enemy. It idles and wanders a few pixels about
// its start, turns alert when it sees the player within 96 pixels, and once
// the player has stayed within 64 pixels for 1.66 seconds charges at where
// the player stood, for up to two seconds, stopping at walls and ledges. A
// hit knocks it up and away; it recovers once the push is over and it
// stands on ground. It hurts only by contact.
#include "enemy.h"
#include "player.h"

namespace o_enm_Zeruzadu_01 {

using namespace kit;

namespace {

constexpr int64_t kIdle = 3, kWander = 5, kAlert = 25, kCharge = 26, kHit = 19;
constexpr double kPink = 14185438, kWhite = 16777215;

double R(Self s, const Var& v) { return s[v].Real(); }
Value Speed() { return global[v_room_speed].Get(); }
bool Block_At(Self s, const Value& x, const Value& y) { return f_place_meeting(s, x, y, obj::o_Block).Bool(); }

void Refresh_Boxes(Self self, Other other, double margin)
{
    self[v_hitbox] = script::hitbox_update(self, other, self[v_hitbox].Get(), margin);
    self[v_hurtbox] = script::hitbox_update(self, other, self[v_hurtbox].Get());
}

void Alert(Self self)
{
    self[v_state] = Value(kAlert);
    self[v_t_see_player] = 0;
}

// A step of `speed` along the facing unless a wall (or, when `ledges`, no
// ground ahead) stops it; x_to reached ends the walk too.
void Walk(Self self, double speed, bool ledges)
{
    if (Greater(f_abs(self, self[v_x].Get() - self[v_x_to].Get()), 0.00001)) {
        const double facing = R(self, v_image_xscale);
        const double next = R(self, v_x) + speed * facing;
        bool blocked = Block_At(self, next, R(self, v_y) - 1);
        if (!blocked && ledges) {
            const Value edge = facing > 0 ? self[v_bbox_right].Get() + Value(1) : self[v_bbox_left].Get() - Value(1);
            blocked = Equal(f_collision_point(self, edge, R(self, v_y) + 2, obj::o_Block, false, true), -4);
        }
        if (blocked) {
            self[v_state] = Value(kIdle);
            if (ledges)
                self[v_t_back_idle] = 0;
        } else {
            self[v_x] = next;
        }
    }
    if (!Greater(f_abs(self, self[v_x].Get() - self[v_x_to].Get()), 0.00001))
        self[v_state] = Value(kIdle);
}

} // namespace

GAME_EVENT(o_enm_Zeruzadu_01, Create_0)
{
    script::enemy_init(self, other, 0);
    self[v_is_floor_enemy] = true;
    self[v_state] = Value(kIdle);
    enemy::Override(self, 50, "DARK", 20, 10, 5);
    self[v_IGNORE_DEF] = false;
    self[v_DIE_SOUND] = snd::snd_enm_zeruzadu_die;
    self[v_view_ratio] = 96;
    self[v_atk_ratio] = 64;
    self[v_can_die_by_water] = false;
    enemy::Boxes(self, other, 2);
    self[v_t_idle_move] = f_random(self, 3) * Speed();
    self[v_t_see_player] = 0;
    self[v_t_back_idle] = 0;
    self[v_t_hit] = 0;
    self[v_x_to] = self[v_xstart].Get();
    self[v_yspd] = 0;
    self[v_image_xscale] = f_choose(self, -1, 1);
}

GAME_EVENT(o_enm_Zeruzadu_01, Step_0)
{
    const Value state = self[v_state].Get();
    const Value distance = script::enemy_get_player_distance(self, other, false);
    const bool seen = LessEq(distance, self[v_view_ratio].Get());
    if (Equal(state, Value(kIdle))) {
        self[v_image_speed] = 0;
        self[v_image_index] = 0;
        self[v_yspd] = 0;
        if (seen) {
            Alert(self);
        } else {
            self[v_t_idle_move] += 1;
            if (Greater(self[v_t_idle_move].Get(), Speed() * Value(5))) {
                self[v_x_to] = self[v_xstart].Get() + f_choose(self, -1, 1) * script::irand(self, other, 8, 24);
                self[v_image_xscale] = f_sign(self, self[v_x_to].Get() - self[v_x].Get());
                self[v_state] = Value(kWander);
                self[v_t_idle_move] = f_random(self, 3) * Speed();
            }
        }
    } else if (Equal(state, Value(kWander))) {
        self[v_image_index] = 2;
        if (seen) {
            Alert(self);
        } else {
            Walk(self, 0.25, false);
            Refresh_Boxes(self, other, -2);
        }
    } else if (Equal(state, Value(kAlert))) {
        const Self p(game::Player_Find(self).Target());
        if (p)
            self[v_image_xscale] = Greater(p[v_x].Get(), self[v_x].Get()) ? 1 : -1;
        self[v_image_index] = 1;
        if (Greater(distance, self[v_atk_ratio].Get())) {
            if (!seen) {
                self[v_state] = Value(kIdle);
                self[v_t_see_player] = 0;
            }
        } else {
            self[v_t_see_player] += 1;
            if (Greater(self[v_t_see_player].Get(), Speed() * Value(1.66))) {
                self[v_state] = Value(kCharge);
                self[v_t_see_player] = 0;
                self[v_x_to] = p[v_x].Get();
                self[v_image_xscale] = f_sign(self, self[v_x_to].Get() - self[v_x].Get());
                self[v_t_back_idle] = Speed() * Value(2);
            }
        }
    } else if (Equal(state, Value(kHit))) {
        self[v_image_index] = 3;
        self[v_image_blend] = kPink;
        self[v_t_hit] -= 1;
        self[v_speed] = Value(2.5) * f_max(self, self[v_t_hit].Get(), 0) / Speed();
        if (Block_At(self, self[v_x].Get(), self[v_y].Get())) {
            self[v_x] = self[v_xprevious].Get();
            self[v_y] = self[v_yprevious].Get();
            self[v_speed] = 0;
        }
        if (LessEq(self[v_t_hit].Get(), 0) && Block_At(self, self[v_x].Get(), R(self, v_y) + 1) &&
            LessEq(self[v_speed].Get(), 0.01)) {
            self[v_state] = Value(kIdle);
            self[v_image_blend] = kWhite;
            self[v_speed] = 0;
            self[v_y] = f_round(self, self[v_y].Get());
            self[v_hitbox] = script::hitbox_update(self, other, self[v_hitbox].Get(), -2);
        } else {
            Refresh_Boxes(self, other, -8);
        }
    } else {
        self[v_image_index] = 2;
        self[v_t_back_idle] -= 1;
        if (LessEq(self[v_t_back_idle].Get(), 0)) {
            self[v_state] = Value(kIdle);
            self[v_t_back_idle] = 0;
        }
        Walk(self, 0.75, true);
        Refresh_Boxes(self, other, -2);
    }
    if (!Block_At(self, self[v_x].Get(), R(self, v_y) + 1)) {
        if (Less(self[v_yspd].Get(), 2))
            self[v_yspd] += 0.033;
        self[v_y] += R(self, v_yspd);
    }
    f_event_inherited(self);
}

GAME_EVENT(o_enm_Zeruzadu_01, Other_11)
{
    f_event_inherited(self);
    self[v_state] = Value(kHit);
    self[v_t_hit] = Speed() * Value(0.5);
    self[v_yspd] = 0;
    const Self p(game::Player_Find(self).Target());
    if (p)
        self[v_direction] = f_point_direction(self, p[v_x].Get(), p[v_bbox_bottom].Get(), self[v_x].Get(),
                                              self[v_bbox_top].Get()) + script::irand(self, other, -12, 12);
}

} // namespace o_enm_Zeruzadu_01
