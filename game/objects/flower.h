// What the two flower enemies share: their set-up, their states (hidden,
// rising, idle, attacking, recovering) and the charge circle they draw. The
// one thing that differs is how each fires; each flower passes its own.
#pragma once

#include "player.h"

namespace flower {

using namespace kit;

constexpr int64_t kHidden = 24, kRising = 23, kIdle = 3, kAttacking = 25, kRecovering = 26;

struct Kind {
    int32_t record;             // the record enemy_init reads
    double hp, atk, atkRatio;   // DATA.HP (and HP_MAX), DATA.ATK, the attack range
    double circleColour;
    bool glows;                 // keeps the light values the illumination reads
};

inline Value Full_Charge() { return global[v_room_speed].Get() * Value(0.66); }

// The value plus step, or the limit once that is reached.
inline Value Toward(const Value& value, double step, double limit)
{
    const Value next = value + Value(step);
    return Less(next, limit) ? next : Value(limit);
}

inline void Create(Self self, Other other, const Kind& kind)
{
    script::enemy_init(self, other, kind.record);
    self[v_image_index] = 0;
    self[v_image_speed] = 0;
    const Self p(game::Player_Find(self).Target());
    self[v_image_xscale] = p ? f_sign(self, p[v_x].Get() - self[v_x].Get()) : Value(1);
    self[v_state] = Value(kHidden);
    if (kind.glows) {
        self[v_light_t] = 0;
        self[v_light_mult] = 0;
    }
    Value data = self[v_DATA].Get();
    data.Set(v_HP, kind.hp);
    data.Set(v_HP_MAX, kind.hp);
    data.Set(v_TYPE, "EARTH");
    data.Set(v_ATK, kind.atk);
    self[v_view_ratio] = 128;
    self[v_atk_ratio] = kind.atkRatio;
    self[v_atk_charge_time] = 0;
}

// The state code after the parent's Step; `fire` runs when the wind-up's
// charge has run out.
template <class Fire>
void Step(Self self, Other other, const Kind& kind, Fire fire)
{
    const Value state = self[v_state].Get();
    auto sees = [&](const Var& countdown, const Var& range) {
        return Equal(self[countdown].Get(), 0) && LessEq(script::enemy_get_player_distance(self, other), self[range].Get());
    };
    if (Equal(state, Value(kHidden))) {
        self[v_image_index] = 0;
        if (sees(v_var_check_time, v_view_ratio))
            self[v_state] = Value(kRising);
    } else if (Equal(state, Value(kRising))) {
        self[v_image_index] = Toward(self[v_image_index].Get(), 0.1, 5);
        if (kind.glows)
            self[v_light_mult] = self[v_image_index].Get() / Value(5);
        self[v_atk_charge_time] = Toward(self[v_atk_charge_time].Get(), 1, Full_Charge().Real());
        if (Equal(self[v_image_index].Get(), 5) && Equal(self[v_atk_charge_time].Get(), Full_Charge()))
            self[v_state] = Value(kIdle);
    } else if (Equal(state, Value(kAttacking))) {
        self[v_image_index] = Toward(self[v_image_index].Get(), 0.1, 14);
        if (Equal(self[v_image_index].Get(), 14)) {
            self[v_atk_charge_time] -= 1;
            if (LessEq(self[v_atk_charge_time].Get(), 0))
                fire();
        }
    } else if (Equal(state, Value(kRecovering))) {
        self[v_image_index] = Toward(self[v_image_index].Get(), 0.15, 20);
        self[v_atk_charge_time] += 0.25;
        if (Equal(self[v_image_index].Get(), 20) && GreaterEq(self[v_atk_charge_time].Get(), Full_Charge())) {
            self[v_state] = Value(kIdle);
            self[v_atk_charge_time] = Full_Charge();
        }
    } else {
        self[v_image_index] = script::image_loop_index(self, other, 5, 10, 0.05);
        if (kind.glows) {
            self[v_light_t] += 0.25;
            self[v_light_mult] = f_clamp(self, f_dcos(self, self[v_light_t].Get()), 0.125, 1);
        }
        if (sees(v_atk_check_time, v_atk_ratio))
            self[v_state] = Value(kAttacking);
    }
}

// The charge as a glowing circle above the flower (added light: its black
// rim adds nothing), then the enemy's own drawing.
inline void Draw(Self self, const Kind& kind, const Value& alpha)
{
    if (!Equal(self[v_state].Get(), Value(kHidden))) {
        f_gpu_set_blendmode(self, 1);
        f_draw_set_alpha(self, alpha);
        f_draw_circle_colour(self, self[v_x].Get(), self[v_y].Real() - 33,
                             self[v_atk_charge_time].Get() / Full_Charge() * Value(12), kind.circleColour, 0, false);
        f_gpu_set_blendmode(self, 0);
    }
    f_event_inherited(self);
}

} // namespace flower
