// o_item_player_shield: the shield a shield item raises. It follows its
// holder, fades in while its raising frames play, stays up while the attack
// key is held (looked at every quarter second), then lowers and fades out;
// a knock-back through the air throws it off. While up it keeps a box in
// front of the player, which the hitbox debug view draws.
#include "state.h"

namespace o_item_player_shield {

using namespace kit;

namespace {

enum : int64_t { kUp = 3, kKnockedOff = 22, kRaising = 27, kLowering = 28 };
constexpr double kMagenta = 16711935;
constexpr int kAttack = 5;
constexpr int64_t kPlayerKnockAir = 19;

double R(Self s, const Var& v) { return s[v].Real(); }
bool Is(Self s, int64_t state) { return Equal(s[v_state].Get(), Value(state)); }
void Set_State(Self s, int64_t state) { s[v_state] = Value(state); }
Value No_Box() { return game::Arr({-1, -1, -1, -1, kMagenta}); }

// A 12 x 16 box centred 8 pixels in front of the shield.
void Set_Box(Self self)
{
    const double c = R(self, v_x) + 8 * R(self, v_image_xscale), y = R(self, v_y);
    self[v_hitbox] = game::Arr({c - 6, y - 8, c + 6, y + 8, kMagenta});
}

void Fade_Out(Self self, Other other, double by)
{
    self[v_image_alpha] = R(self, v_image_alpha) - by;
    if (LessEq(self[v_image_alpha].Get(), 0))
        script::del(self, other);
}

} // namespace

GAME_EVENT(o_item_player_shield, Create_0)
{
    self[v_image_speed] = 0;
    self[v_depth] = -20;
    self[v_image_alpha] = 0;
    Set_State(self, kRaising);
    self[v_varcheck_t] = global[v_room_speed].Get() / Value(4);
    self[v_player_id] = -1;
    self[v_shield_id] = -1;
    self[v_shield_type] = "NORMAL";
    self[v_shield_special] = "NONE";
    self[v_xspd] = 0;
    self[v_yspd] = 0;
    self[v_hitbox] = No_Box();
}

GAME_EVENT(o_item_player_shield, Step_0)
{
    const Value holder = self[v_player_id].Get();
    if (!f_instance_exists(self, holder).Bool()) {
        script::del(self, other);
        return;
    }
    const Self p(holder.Target());
    if (!Is(self, kKnockedOff)) {
        self[v_image_xscale] = p[v_image_xscale].Get();
        self[v_x] = R(p, v_x) + 2 * R(self, v_image_xscale);
        self[v_y] = p[v_y].Get();
    }
    self[v_varcheck_t] = R(self, v_varcheck_t) - 1;
    switch (self[v_state].Get().Int64()) {
    case kRaising:
        self[v_image_alpha] = R(self, v_image_alpha) + 0.05;
        if (Less(self[v_image_index].Get() + Value(0.33), 3)) {
            self[v_image_index] = R(self, v_image_index) + 0.33;
        } else {
            Set_Box(self);
            if (GreaterEq(self[v_image_alpha].Get(), 1))
                Set_State(self, kUp);
        }
        break;
    case kUp:
        Set_Box(self);
        if (LessEq(self[v_varcheck_t].Get(), 0)) {
            if (!script::key_get_hold(self, other, kAttack).Bool() || !p[v_can_atk].Bool())
                Set_State(self, kLowering);
            self[v_varcheck_t] = global[v_room_speed].Get() / Value(4);
        }
        // Thrown off by a knock-back through the air (this wins over lowering).
        if (Equal(p[v_state].Get(), Value(kPlayerKnockAir))) {
            Set_State(self, kKnockedOff);
            self[v_xspd] = R(self, v_image_xscale) * script::rand(self, other, 1, 1.5).Real();
            self[v_yspd] = -script::rand(self, other, 1, 2).Real();
        }
        break;
    case kLowering:
        self[v_hitbox] = No_Box();
        if (LessEq(self[v_image_index].Get() - Value(0.25), 0))
            Fade_Out(self, other, 0.1);
        else
            self[v_image_index] = R(self, v_image_index) - 0.25;
        break;
    case kKnockedOff:
        self[v_hitbox] = No_Box();
        self[v_x] = R(self, v_x) + R(self, v_xspd);
        self[v_y] = R(self, v_y) + R(self, v_yspd);
        self[v_yspd] = R(self, v_yspd) + 0.2;
        Fade_Out(self, other, 0.05);
        break;
    default: break;
    }
}

GAME_EVENT(o_item_player_shield, Draw_0)
{
    script::draw_item_shield(self, other, self[v_shield_id].Get(), self[v_image_index].Get(), self[v_x].Get(),
                             self[v_y].Real() - 8, game::Arr({self[v_image_xscale].Get(), 1}), self[v_image_alpha].Get());
}

GAME_EVENT(o_item_player_shield, Draw_75)
{
    if (global[v_Settings][v_DEBUG][v_SHOW][v_hitbox].Bool())
        script::draw_hitbox(self, other, self[v_hitbox].Get());
}

} // namespace o_item_player_shield
