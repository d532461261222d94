// o_cs_boss_tutorial_intro: the first boss dropping into its arena. The body
// falls 216 pixels with a stretched look and a fading fall sound, lands with
// a shake, a crash, rubble and smoke, knocks the player down facing it,
// settles its shape for a little over a second and then puts the real boss
// in its place: the player moves again, the borders open, the battle music
// starts and the room's exits are removed.
#include "player.h"

#include <cmath>

namespace o_cs_boss_tutorial_intro {

using namespace kit;

namespace {

constexpr int64_t kFalling = 27, kLanded = 3;
constexpr double kDrop = 216, kFallSound = 79, kCrashSound = 42, kBattleTrack = 3;

double R(Self s, const Var& v) { return s[v].Real(); }
Value Rand(Self s, double a, double b) { return script::rand(s, s, a, b); }

void Land(Self self, Other other)
{
    self[v_y] = self[v_yTo].Get();
    self[v_state] = Value(kLanded);
    script::camera_set_shake(self, other, 75);
    script::sfx_play(self, other, kCrashSound, 0.66, 1.1);
    const Value pairs = script::irand(self, other, 6, 8);
    for (int32_t i = 0; i < pairs.Int(); ++i) {
        const Value dx = Rand(self, R(self, v_x) - 24, R(self, v_x) + 24), dy = self[v_y].Get();
        const Value hs = Rand(self, -0.5, 0.5), vs = Rand(self, -2, -1);
        script::vfx_create_debris(self, other, dx, dy, hs, vs);
        script::vfx_create_debris_back(self, other, dx, dy, hs * Value(1.1), vs * Value(0.85));
    }
    script::player_set_can_move(self, other, true);
    const Value first = game::Player_Find(self);
    if (const Self p{first.Target()}) {
        // Standing exactly under the landing, the player keeps its facing.
        const Value facing = f_sign(self, self[v_x].Get() - p[v_x].Get());
        for (Self player : With(obj::parent_Player)) {
            player[v_state] = Value(int64_t(12));
            player[v_alarm][5] = global[v_room_speed].Get();
            if (!Equal(facing, 0))
                player[v_image_xscale] = facing;
        }
    }
    f_audio_stop_sound(self, self[v_sfx_fall].Get());
    for (const auto& [dx, scale] : {std::pair{-8.0, -1.0}, {-8.0, 1.0}, {8.0, -1.0}, {8.0, 1.0}}) {
        const Self puff(script::vfx_create(self, other, R(self, v_x) + dx, self[v_y].Get(), obj::o_vfx_smoke_land).Target());
        puff[v_image_xscale] = scale;
    }
}

} // namespace

GAME_EVENT(o_cs_boss_tutorial_intro, Create_0)
{
    self[v_depth] = -5;
    self[v_image_xscale] = 1;
    self[v_image_yscale] = 1;
    self[v_y] -= kDrop;
    self[v_yspd] = 0;
    self[v_grav] = 0.1;
    self[v_yTo] = self[v_ystart].Get();
    self[v_state] = Value(kFalling);
    self[v_t_die] = 0;
    self[v_sfx_fall] = script::sfx_play(self, other, kFallSound, 0.1);
}

GAME_EVENT(o_cs_boss_tutorial_intro, Step_0)
{
    if (Equal(self[v_state].Get(), Value(kFalling))) {
        self[v_yspd] += R(self, v_grav);
        self[v_y] += R(self, v_yspd);
        const double r = std::fabs(R(self, v_y) - R(self, v_yTo)) / kDrop;
        self[v_image_xscale] = 0.66 - r;
        self[v_image_yscale] = 1.33 + r;
        f_audio_sound_gain(self, self[v_sfx_fall].Get(), Value(r) * global[v_Settings][v_GAME][v_sfx_vol].Get(), 1);
        if (GreaterEq(self[v_y].Get(), self[v_yTo].Get()))
            Land(self, other);
        return;
    }
    self[v_image_xscale] = f_lerp(self, self[v_image_xscale].Get(), 1, 0.2);
    self[v_image_yscale] = f_lerp(self, self[v_image_yscale].Get(), 1, 0.2);
    self[v_t_die] += 1;
    if (!Greater(self[v_t_die].Get(), global[v_room_speed].Get() * Value(1.16)))
        return;
    f_instance_create_depth(self, self[v_x].Get(), self[v_y].Get(), self[v_depth].Get(), obj::o_enm_boss_Tutorial);
    script::player_set_can_move(self, other, true);
    script::cutscene_set_borders(self, other, 0);
    script::song_play(self, other, kBattleTrack);
    script::del(self, other, obj::o_interact_area_door);
    script::del(self, other);
}

} // namespace o_cs_boss_tutorial_intro
