// The falling pieces' common life (debris in front of and behind the scene,
// chain links): thrown, they rise, fall under their gravity, spin, bounce
// on the ground with a clack and fade where they rest or when their timer
// runs out. Each kind says how it differs.
#pragma once

#include "state.h"

namespace falling_piece {

using namespace kit;

constexpr int64_t kLaunched = 23, kFalling = 5, kFading = 22;
constexpr int32_t kNoTimer = -4;

struct Kind {
    bool timers;        // the collision delay and the fade timer (not chain links)
    bool spinsWithFall; // the back pieces also turn by their vertical speed
    double bounceX, bounceY;
    // The clack of a bounce that passes the timing and speed test.
    void (*clack)(Self self, Other other);
};

inline void Create(Self self, bool timers)
{
    self[v_state] = kLaunched;
    self[v_xspd] = 0;
    self[v_yspd] = 0;
    self[v_grav] = 0.05;
    self[v_sound_t] = 0;
    if (timers) {
        self[v_mute] = false;
        self[v_aud_emit] = script::audio_emit_create(self, self, self[v_x].Get(), self[v_y].Get(), 128, 384);
    }
    self[v_can_splash] = true;
    if (timers) {
        self[v_can_collide] = true;
        self[v_can_collide_t] = 0;
        self[v_die_on_t] = kNoTimer;
    }
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    self[v_image_angle] = f_irandom(self, 360);
}

inline bool OnGround(Self self)
{
    const Value x = self[v_x].Get(), y = self[v_y].Get();
    return f_place_meeting(self, x, y, obj::o_Block).Bool() || f_place_meeting(self, x, y, obj::o_Platform).Bool();
}

inline void Bounce(Self self, Other other, const Kind& kind)
{
    self[v_xspd] *= kind.bounceX;
    self[v_yspd] *= kind.bounceY;
    if (LessEq(f_abs(self, self[v_xspd].Get()), 0.05) && LessEq(f_abs(self, self[v_yspd].Get()), 0.05)) {
        self[v_xspd] = 0;
        self[v_yspd] = 0;
        self[v_state] = kFading;
    }
    if (kind.timers && self[v_mute].Bool())
        return;
    if (!GreaterEq(self[v_sound_t].Get(), global[v_room_speed].Get() / Value(2)) ||
        !GreaterEq(f_abs(self, self[v_yspd].Get()), 0.25))
        return;
    const Value below = self[v_y].Get() + Value(1) + self[v_yspd].Get();
    if (!f_place_meeting(self, self[v_x].Get(), below, obj::o_Block_Water).Bool())
        kind.clack(self, other);
    self[v_can_splash] = true;
    self[v_sound_t] = 0;
}

inline void Step(Self self, Other other, const Kind& kind)
{
    self[v_x] = self[v_x].Get() + self[v_xspd].Get();
    self[v_y] = self[v_y].Get() + self[v_yspd].Get();
    if (kind.spinsWithFall)
        self[v_image_angle] = self[v_image_angle].Get() + self[v_yspd].Get();
    if (kind.timers) {
        self[v_can_collide_t] -= 1;
        if (!Equal(self[v_die_on_t].Get(), kNoTimer)) {
            self[v_die_on_t] -= 1;
            if (LessEq(self[v_die_on_t].Get(), 0))
                self[v_state] = kFading;
        }
    }
    const Value state = self[v_state].Get();
    if (Equal(state, kFalling)) {
        self[v_sound_t] += 1;
        self[v_yspd] = self[v_yspd].Get() + self[v_grav].Get();
        self[v_image_angle] = self[v_image_angle].Get() + Value(4) * self[v_xspd].Get();
        const bool armed = !kind.timers || (LessEq(self[v_can_collide_t].Get(), 0) && self[v_can_collide].Bool());
        if (Greater(self[v_yspd].Get(), 0) && armed && OnGround(self))
            Bounce(self, other, kind);
        if (Greater(self[v_y].Get(), global[v_room_height].Get() + Value(32)))
            script::del(self, other);
        return;
    }
    if (Equal(state, kFading)) {
        self[v_image_alpha] -= 0.025;
        if (LessEq(self[v_image_alpha].Get(), 0))
            script::del(self, other);
        return;
    }
    self[v_yspd] = self[v_yspd].Get() + self[v_grav].Get();
    if (GreaterEq(self[v_yspd].Get(), 0))
        self[v_state] = kFalling;
}

// The positional clack of a debris piece on its own emitter.
inline void EmitterClack(Self self, Other other)
{
    f_audio_emitter_position(self, self[v_aud_emit].Get(), self[v_x].Get(), self[v_y].Get(), 0);
    script::audio_emit_play_sfx(self, other, self[v_aud_emit].Get(), snd::snd_debris_bounce, 0.33,
                                script::rand(self, other, 0.7, 0.8));
}

inline void CleanUp(Self self) { f_audio_emitter_free(self, self[v_aud_emit].Get()); }

} // namespace falling_piece
