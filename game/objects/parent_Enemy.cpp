// parent_Enemy: what every enemy shares. Its Step keeps the emitter on the
// enemy, makes the death test on the steps its check countdown reaches 0
// (health spent, drowned, spiked) and counts the three check countdowns; a
// death drops souls that share the enemy's score, runs the rewards, leaves a
// small explosion and either removes the enemy with its death sound or hands
// it to its own dead state 22. A hit (User Event 1, run by the attacker)
// stops the game for a moment, bursts hit particles, plays the hit sound and
// brings the death test forward to the next step; Draw adds the hit flash.
#include "player.h"

namespace parent_Enemy {

using namespace kit;

namespace {

constexpr double kWhite = 16777215, kRed = 255;
constexpr int64_t kDead = 22;
constexpr double kHitStopMs = 8;
constexpr int32_t kRecolour = sh::sh_outline; // takes u_newColour and f_newColour_alpha

// Whether the enemy's hitbox meets an instance of object, when flag lets it die so.
bool Caught(Self self, Other other, const Var& flag, int32_t object)
{
    return self[flag].Bool() && !Equal(script::hitbox_get_object(self, other, object, self[v_hitbox].Get()), -4);
}

void Die(Self self, Other other)
{
    const Value data = self[v_DATA].Get();
    const Value count = script::irand(self, other, 2, 6);
    for (int32_t i = 0; i < count.Int(); ++i)
        if (const Self soul{script::vfx_create(self, other, self[v_x].Get(), self[v_y].Get(), obj::o_vfx_soul_stamina).Target()}) {
            soul[v_col] = self[v_soul_col].Get();
            soul[v_soul_val] = f_round(self, data.Get(v_SCR) / count);
        }
    f_event_user(self, 0);
    script::vfx_create(self, other, self[v_x].Real() - 2, self[v_y].Real() - 4, obj::o_vfx_explotion_13x13);
    if (self[v_insta_die].Bool()) {
        script::audio_emit_play_sfx(self, other, self[v_aud_emit].Get(), self[v_DIE_SOUND].Get(), 0.75,
                                    Value(1) + script::rand(self, other, -0.1, 0.1));
        script::del(self, other);
    } else {
        self[v_state] = Value(kDead);
    }
}

// A countdown that restarts at `reload` once it is at or below 0.
void Count_Down(Self self, const Var& timer, const Value& reload)
{
    const Value left = self[timer].Get();
    self[timer] = Greater(left, 0) ? left - Value(1) : reload;
}

void Recolour(Self self, double r, double g, double b, const Value& strength)
{
    f_shader_set(self, kRecolour);
    f_shader_set_uniform_f(self, f_shader_get_uniform(self, kRecolour, "u_newColour"), r, g, b);
    f_shader_set_uniform_f(self, f_shader_get_uniform(self, kRecolour, "f_newColour_alpha"), strength);
}

} // namespace

GAME_EVENT(parent_Enemy, Create_0) { script::enemy_init(self, other, 0); }

GAME_EVENT(parent_Enemy, Alarm_0) { self[v_can_die] = true; }

GAME_EVENT(parent_Enemy, Alarm_1)
{
    if (!Equal(self[v_hit_colour].Get(), kWhite))
        self[v_hit_colour] = kWhite;
}

GAME_EVENT(parent_Enemy, Step_0)
{
    f_audio_emitter_position(self, self[v_aud_emit].Get(), self[v_x].Get(), self[v_y].Get(), 0);
    if (Equal(self[v_var_check_time].Get(), 0)) {
        const bool drowned = Caught(self, other, v_can_die_by_water, obj::o_Block_Water);
        const bool spiked = Caught(self, other, v_can_die_by_spikes, obj::o_haz_spikes);
        // A health that cannot be compared with a number counts as alive.
        const bool spent = LessEq(self[v_DATA].Get().Get(v_HP), 0);
        if ((spent || drowned || spiked) && !Equal(self[v_state].Get(), Value(kDead)))
            Die(self, other);
    }
    const Value speed = global[v_room_speed].Get();
    Count_Down(self, v_atk_check_time, 5);
    Count_Down(self, v_col_check_time, speed / Value(30));
    Count_Down(self, v_var_check_time, speed / Value(4));
}

GAME_EVENT(parent_Enemy, Collision_parent_Floor)
{
    if (self[v_is_floor_enemy].Bool() && !f_place_meeting(self, self[v_x].Get(), self[v_y].Real() - 1, obj::parent_Floor).Bool())
        self[v_y] -= 1;
}

// The rewards: the drop roll (logged, nothing made), experience by the
// enemy's level against the player's, a point for the weapon in hand, the
// shake, the colour kick and the kill count.
GAME_EVENT(parent_Enemy, Other_10)
{
    const Value data = self[v_DATA].Get();
    script::enemy_drop_item(self, other, f_variable_struct_get(self, data, Name(v_DROPS)));
    const Value level = game::Player_Stat(self, v_OTHER, v_LVL);
    const Value xp = f_ceil(self, f_clamp(self, data.Get(v_LVL) / level * data.Get(v_XP), 1, data.Get(v_XP) * Value(5)));
    script::player_add_xp(self, other, xp);
    const Value held = game::Element_Or(global[v_HUD_items].Get(), global[v_HUD_item_selected].Int());
    const Value item = held.IsStruct() ? held.Get(v_ID) : held;
    if (script::item_get_kind_group(self, other, 13, item).Bool())
        script::item_add_xp(self, other, item, 1);
    script::camera_set_shake(self, other, 10);
    script::shaders_chroma_set_distance(self, other, script::irand(self, other, -8, 8));
    Value others = game::Player_Group(self, v_OTHER);
    others.Set(v_KILLS, others.Get(v_KILLS) + Value(1));
}

GAME_EVENT(parent_Enemy, Other_11)
{
    f_event_user(self, 2);
    script::audio_emit_play_sfx(self, other, self[v_aud_emit].Get(), snd::snd_enm_hit, 0.85,
                                Value(1) + script::rand(self, other, -0.1, 0.1));
    self[v_var_check_time] = 0;
    self[v_alarm][1] = global[v_room_speed].Get() * Value(0.1);
}

GAME_EVENT(parent_Enemy, Other_12)
{
    script::sleep(self, other, kHitStopMs);
    const Value system = self[v_enm_p_system].Get(), emitter = self[v_enm_emitter].Get();
    f_part_emitter_region(self, system, emitter, self[v_bbox_left].Get(), self[v_bbox_right].Get(), self[v_bbox_top].Get(),
                          self[v_bbox_bottom].Get(), 1, 1);
    f_part_emitter_burst(self, system, emitter, self[v_enm_particle].Get(),
                         script::particles_set_value(self, other, script::irand(self, other, 20, 30)));
}

GAME_EVENT(parent_Enemy, Draw_0)
{
    f_draw_set_alpha(self, 1);
    f_draw_self(self);
    if (game::Debug_Setting(v_SHOW, v_col_enemies).Bool()) {
        Recolour(self, 1, 0, 0, 1);
        script::draw_self_ext(self, other, Value(), Value(), Value(), Value(), Value(), Value(), Value(), kRed, 0.66);
        f_shader_reset(self);
    }
    const Value colour = self[v_hit_colour].Get();
    if (!Equal(colour, kWhite)) {
        const Value strength = f_clamp(self, self[v_alarm][1].Get() / (global[v_room_speed].Get() * Value(0.1)), 0, 0.8);
        Recolour(self, f_colour_get_red(self, colour).Real() / 255, f_colour_get_green(self, colour).Real() / 255,
                 f_colour_get_blue(self, colour).Real() / 255, strength);
        f_gpu_set_blendmode(self, 1);
        f_draw_self(self);
        f_gpu_set_blendmode(self, 0);
        f_shader_reset(self);
    }
}

GAME_EVENT(parent_Enemy, CleanUp_0)
{
    f_part_emitter_destroy(self, self[v_enm_p_system].Get(), self[v_enm_emitter].Get());
    f_audio_emitter_free(self, self[v_aud_emit].Get());
    self[v_DATA] = Value();
}

} // namespace parent_Enemy
