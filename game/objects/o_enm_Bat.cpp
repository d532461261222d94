// o_enm_Bat: hangs asleep until the player comes within 32 pixels (through
// walls), wakes with a slow drop, then flies for good towards the side the
// player was on when it woke, following the player's height. It flies
// through everything and dies in deep water.
#include "enemy.h"
#include "player.h"

namespace o_enm_Bat {

using namespace kit;

namespace {

constexpr int64_t kAsleep = 24, kWaking = 23, kFlying = 26;

void Refresh_Boxes(Self self, Other other)
{
    self[v_hitbox] = script::hitbox_update(self, other, self[v_hitbox].Get(), -3);
    self[v_hurtbox] = script::hitbox_update(self, other, self[v_hurtbox].Get());
}

} // namespace

GAME_EVENT(o_enm_Bat, Create_0)
{
    script::enemy_init(self, other, 0);
    self[v_is_floor_enemy] = false;
    self[v_state] = Value(kAsleep);
    enemy::Override(self, 5, "NORMAL", script::irand(self, other, 1, 5), 10, 5);
    self[v_IGNORE_DEF] = true;
    self[v_DIE_SOUND] = snd::snd_enm_bat_die;
    self[v_atk_ratio] = 32;
    self[v_can_die_by_water] = true;
    enemy::Boxes(self, other, 3);
}

GAME_EVENT(o_enm_Bat, Step_0)
{
    const Value state = self[v_state].Get();
    const Value player = game::Player_Find(self);
    const Self p(player.Target());
    if (Equal(state, Value(kAsleep))) {
        self[v_image_speed] = 0;
        self[v_image_index] = 0;
        if (LessEq(script::enemy_get_player_distance(self, other, true), self[v_atk_ratio].Get()))
            self[v_state] = Value(kWaking);
    } else if (Equal(state, Value(kWaking))) {
        const Value next = self[v_image_index].Get() + Value(0.1);
        if (Greater(next, 4)) {
            self[v_image_xscale] = p ? -f_sign(self, p[v_x].Get() - self[v_x].Get()).Real() : -1.0;
            self[v_depth] = -55;
            self[v_state] = Value(kFlying);
        } else {
            self[v_image_index] = next;
            self[v_y] += self[v_image_index].Real() * 0.25;
        }
        Refresh_Boxes(self, other);
    } else {
        self[v_image_index] = script::image_loop_index(self, other, 5, 10, 0.125);
        self[v_x] -= self[v_image_xscale].Real() * 0.75;
        if (p) {
            const Value dy = p[v_y].Get() - self[v_y].Get();
            if (Greater(f_abs(self, dy), 4))
                self[v_y] += f_sign(self, dy).Real() * 0.5;
        } else {
            self[v_y] -= 0.33;
        }
        Refresh_Boxes(self, other);
    }
    f_event_inherited(self);
}

} // namespace o_enm_Bat
