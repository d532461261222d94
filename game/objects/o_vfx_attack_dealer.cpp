// o_vfx_attack_dealer: the hitbox of one attack of the player. A swing lives
// as long as its animation; an arrow or a thrown item flies on until it has
// left the view. Every third step (from its first) it takes its box from its
// frame and acts on what the box meets, in this order: lamps break, enemies
// are hit (each at most once in the attack's life, nearest first), fake
// blocks break, plants are cut, fireflies and mushrooms leave souls, a
// downward swing bounces off spikes, and water splashes.
#include "player.h"

namespace o_vfx_attack_dealer {

using namespace kit;

namespace {

constexpr int32_t kHiddenSprite = spr::s_mask_passable; // sprite 110: not drawn, not moved, never ends by itself
static_assert(kHiddenSprite == 110, "the attack's hidden sprite is asset 110");
constexpr int64_t kDagger = 2, kThrown = 5, kBow = 6, kDead = 22;
constexpr double kGreen = 65280, kYellow = 65535, kWhite = 16777215;
constexpr double kSoulColour = 202 + 256.0 * 202 + 65536.0 * 209;
constexpr double kCutSound = 21, kSpikeSound = 82, kSplashSound = 75;

double R(Self s, const Var& v) { return s[v].Real(); }
Value Rand(Self s, double a, double b) { return script::rand(s, s, a, b); }
Value IRand(Self s, double a, double b) { return script::irand(s, s, a, b); }

bool Hit_Before(Self self, const Value& who)
{
    const Value hit = self[v_hitted_enemies].Get();
    for (int32_t i = 0; i < hit.Length(); ++i)
        if (Equal(hit.At(i), who))
            return true;
    return false;
}

void Record_Hit(Self self, const Value& who)
{
    Value hit = self[v_hitted_enemies].Get();
    hit[hit.Length()] = who;
    self[v_hitted_enemies] = hit;
}

// The instances of object whose boxes meet the attack's box, after a cheap
// test of its own mask; each handled in the list's order.
template <class Each>
void For_Touched(Self self, int32_t object, Each each)
{
    if (!f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), object).Bool())
        return;
    const Value list = f_ds_list_create(self);
    const int32_t n = script::hitbox_get_objects(self, self, object, self[v_hitbox].Get(), list).Int();
    for (int32_t i = 0; i < n; ++i)
        if (const Self found{f_ds_list_find_value(self, list, i).Target()})
            each(found);
    f_ds_list_destroy(self, list);
}

void Play(Self s, double sound, double gain, const Value& pitch) { script::sfx_play(s, s, sound, gain, pitch); }

// A sound found by its name's prefix and a number.
void Play_Named(Self s, const char* prefix, const Value& n, double gain, const Value& pitch)
{
    script::sfx_play(s, s, f_asset_get_index(s, Value(prefix) + f_string(s, n)), gain, pitch);
}

// A soul effect with its colour, value and frame.
void Soul(Self s, double x, double y, const Value& value, const Value& frame, bool sound = true)
{
    if (const Self soul{script::vfx_create(s, s, x, y, obj::o_vfx_soul_stamina, sound).Target()}) {
        soul[v_col] = kSoulColour;
        soul[v_soul_val] = value;
        soul[v_image_index] = frame;
    }
}

void Lamps(Self self)
{
    For_Touched(self, obj::o_env_break_lamp, [&](Self lamp) {
        const double lx = R(lamp, v_x), ly = R(lamp, v_y);
        if (Equal(lamp[v_state].Get(), 3) || Equal(lamp[v_state].Get(), 27)) {
            const Self seq(f_instance_create_depth(self, lx, ly, R(lamp, v_depth) - 5, obj::o_vfx_explotion_seq).Target());
            seq[v_obj] = obj::o_vfx_explotion_fire_small;
            seq[v_gen] = IRand(self, 2, 6);
            seq[v_offset] = game::Arr({6, 8});
        }
        script::player_do_pogo(self, self, self[v_id].Get(), 0.5);
        const double r = Rand(self, -2, 2).Real();
        script::vfx_create(self, self, lx - r, ly - r, obj::o_vfx_explotion_7x7);
        script::vfx_create(self, self, lx + r, ly + r, obj::o_vfx_explotion_7x7, false);
        Play_Named(self, "snd_break_candle_0", script::irand(self, self, 2), 0.85, Rand(self, 0.95, 1.05));
        if (script::rng(self, self, 0.33).Bool()) {
            const int32_t souls = IRand(self, 3, 5).Int();
            for (int32_t i = 0; i < souls; ++i)
                Soul(self, R(self, v_x), R(self, v_y), IRand(self, 2, 5), IRand(self, 1, 2));
        }
        script::del(self, self, lamp[v_id].Get());
    });
}

// Each enemy whose hurtbox the box meets, nearest first, once in the
// attack's life: the damage rule against its defence, scaled by the colour
// of the box it was struck through (green whole, yellow double, any other
// nothing); its health, a boss's bar, the spark, the shake and its flash.
void Enemies(Self self)
{
    const Value list = f_ds_list_create(self);
    const Value pairs = script::hitbox_get_enemies(self, self, obj::parent_Enemy, self[v_id].Get(), self[v_hitbox].Get(), list);
    for (int32_t i = 0; i < pairs.Length(); ++i) {
        const Value enemy = pairs.At(i).At(0), hb = pairs.At(i).At(1);
        const Self inst(enemy.Target());
        if (!inst[v_can_die].Bool() || Hit_Before(self, inst[v_id].Get()) || Equal(inst[v_state].Get(), Value(kDead)))
            continue;
        Record_Hit(self, inst[v_id].Get());
        script::event_user_exec(self, self, enemy, 1);
        for (Self p : With(obj::parent_Player))
            p[v_yspd] = 0;
        const Value crit = script::attack_set_crit(self, self);
        Value res = script::attack_set_damage(self, self, self[v_ATK].Get(), self[v_id].Get(), enemy, crit, false);
        const Value c = hb.At(4);
        if (!Equal(c, kGreen)) {
            res[0] = res.At(0) * Value(Equal(c, kYellow) ? 2 : 0);
            if (const Self number{res.At(1).Target()})
                number[v_DMG] = res.At(0);
        }
        const Value damage = res.At(0);
        Value data = inst[v_DATA].Get();
        data.Set(v_HP, data.Get(v_HP) - damage);
        if (inst[v_is_boss].Bool()) {
            const Self bar(inst[v_HUD].Get().Target());
            const Value speed = global[v_room_speed].Get();
            bar[v_BOSS_HP_BUFFER] = bar[v_BOSS_HP_BUFFER].Get() + damage;
            bar[v_BOSS_HP_BUFFER_T] = speed * Value(0.85);
            bar[v_BOSS_HP_ACT] = data.Get(v_HP);
            bar[v_BOSS_HP_white_t] = speed * Value(0.16);
        }
        const Value front = Greater(self[v_image_xscale].Get(), 0) ? self[v_bbox_right].Get() : self[v_bbox_left].Get();
        const Value sx = f_clamp(self, front, hb.At(0), hb.At(2));
        const Self spark(f_instance_create_depth(self, sx, self[v_y].Get() + self[v_yspd].Get(), R(self, v_depth) - 5,
                                                 obj::o_vfx_attack_hit).Target());
        spark[v_DMG] = damage;
        spark[v_CRIT] = crit;
        script::camera_set_shake(self, self, Value(10) * f_clamp(self, damage / data.Get(v_HP_MAX), 0, 1));
        inst[v_hit_colour] = kWhite;
        inst[v_alarm][1] = global[v_room_speed].Get() * Value(0.2);
    }
    f_ds_list_destroy(self, list);
}

// A dagger never breaks a fake block; each attack hits a block once.
void Fake_Blocks(Self self)
{
    if (Equal(self[v_KIND].Get(), Value(kDagger)))
        return;
    const Value block = script::hitbox_get_object(self, self, obj::o_Block_Fake, self[v_hitbox].Get());
    if (Equal(block, -4))
        return;
    const Self b(block.Target());
    if (!b[v_can_be_hit_by_player].Bool() || Hit_Before(self, b[v_id].Get()))
        return;
    Record_Hit(self, b[v_id].Get());
    script::event_user_exec(self, self, block, 0);
}

void Plants(Self self)
{
    if (!f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), obj::parent_Environment).Bool())
        return;
    static const struct { int32_t object; double low, high; } kPlants[] = {
        {obj::o_env_Grass, 0.66, 0.75}, {obj::o_env_Vines, 1.1, 1.33}};
    for (const auto& plant : kPlants)
        For_Touched(self, plant.object, [&](Self p) {
            if (p[v_die].Bool())
                return;
            script::particles_emitter_on_self(p, self, p[v_part_system].Get(), p[v_part_emitter].Get(), p[v_part_particle].Get(),
                                              script::particles_set_value(p, self, IRand(self, 4, 8)));
            p[v_die] = true;
            Play(self, kCutSound, 0.75, Rand(self, plant.low, plant.high));
        });
}

void Fireflies(Self self)
{
    For_Touched(self, obj::o_env_Firefly_00, [&](Self fly) {
        Soul(fly, R(fly, v_x), R(fly, v_y), IRand(fly, 5, 10), 2);
        script::vfx_create(fly, self, fly[v_x].Get(), fly[v_y].Get(), obj::o_vfx_explotion_fire_small, false);
        Play_Named(fly, "snd_squeak_0", IRand(fly, 0, 4), 1.33, Rand(fly, 0.9, 1.33));
        script::del(fly, self);
    });
}

void Mushrooms(Self self)
{
    For_Touched(self, obj::o_env_Mushrooms, [&](Self m) {
        const double x = R(m, v_x), y = R(m, v_y);
        Soul(m, x, y - 16, IRand(m, 1, 3), 2);
        script::vfx_create(m, self, x - 2, Rand(m, y - 32, y), obj::o_vfx_explotion_fire_small, false);
        script::vfx_create(m, self, x + 2, Rand(m, y - 32, y), obj::o_vfx_explotion_fire_small, false);
        Play(m, kCutSound, 1, Rand(m, 1.33, 1.66));
        script::del(m, self);
    });
}

// A downward attack that bounces the player off a spike strip records it:
// one bounce per attack and strip; the spark only sizes itself by its number.
void Spikes(Self self)
{
    const Value spikes = f_instance_place(self, self[v_x].Get(), self[v_y].Real() + 4, obj::o_haz_spikes);
    if (Equal(spikes, -4) || Equal(self[v_KIND].Get(), Value(kDagger)))
        return;
    const Self s(spikes.Target());
    if (Hit_Before(self, s[v_id].Get()) || !script::player_do_pogo(self, self, self[v_id].Get(), 0.5).Bool())
        return;
    Record_Hit(self, s[v_id].Get());
    Play(self, kSpikeSound, 0.95, Rand(self, 0.9, 1.1));
    const Self spark(f_instance_create_depth(self, self[v_x].Get(), s[v_bbox_top].Get() + IRand(self, -2, 4), -25,
                                             obj::o_vfx_attack_hit).Target());
    spark[v_DMG] = IRand(self, 10, 25);
    spark[v_CRIT] = false;
}

// An attack reaching above the surface line splashes at its front edge, at
// every hit test (water is never recorded).
void Water(Self self)
{
    const Value water = f_instance_place(self, self[v_x].Get(), self[v_y].Get(), obj::o_Block_Water);
    if (Equal(water, -4))
        return;
    const Self w(water.Target());
    const double surface = R(w, v_y) + R(w, v_y_off);
    if (!Less(self[v_bbox_top].Get(), Value(R(w, v_bbox_top) + 4 + R(w, v_y_off))))
        return;
    const double f = R(self, v_image_xscale);
    const double hx = Greater(f, 0) ? R(self, v_bbox_right) : R(self, v_bbox_left);
    Play(w, kSplashSound, 0.33, Value(0.9) + script::rand(w, self, -0.1));
    const Value system = w[v_part_system].Get(), emitters = w[v_part_emitter].Get(), types = w[v_part_particle].Get();
    f_part_emitter_region(w, system, emitters.At(0), hx - 8 * f, hx + 8 * f, surface + 4, surface + 6, 0, 1);
    f_part_emitter_burst(w, system, emitters.At(0), types.At(0), script::particles_set_value(w, self, IRand(w, 5, 10)));
    f_part_emitter_region(w, system, emitters.At(1), hx - 4 * f, hx + 4 * f, surface + 5, surface + 5, 0, 0);
    f_part_emitter_burst(w, system, emitters.At(1), types.At(1), 1);
}

} // namespace

GAME_EVENT(o_vfx_attack_dealer, Create_0)
{
    self[v_xspd] = 0;
    self[v_yspd] = 0;
    self[v_depth] = -30;
    self[v_image_speed] = 0.75;
    self[v_WPN_ID] = 0;
    self[v_TYPE] = "NORMAL";
    self[v_KIND] = Value(int64_t(0));
    self[v_SPECIAL] = "NONE";
    self[v_ATK] = 0;
    self[v_hitted_enemies] = game::Arr({-4});
    self[v_hitbox] = game::Arr({0, 0, 0, 0, 255});
    self[v_varcheck_outside_view] = 0;
    self[v_varcheck_collision_t] = 3;
    self[v_part_system] = script::particles_get_system(self, other);
    self[v_part_emitter] = f_part_emitter_create(self, self[v_part_system].Get());
    Value types = game::Arr({-4});
    for (int32_t i = 1; i <= 8; ++i)
        types[i] = script::particles_get_particle(self, other, i);
    self[v_part_particle] = types;
}

GAME_EVENT(o_vfx_attack_dealer, Step_0)
{
    if (!Equal(self[v_sprite_index].Get(), kHiddenSprite)) {
        const Value kind = self[v_KIND].Get();
        if (Equal(kind, Value(kBow)) || Equal(kind, Value(kThrown))) {
            self[v_x] = R(self, v_x) + R(self, v_xspd);
            self[v_y] = R(self, v_y) + R(self, v_yspd);
            if (Greater(self[v_varcheck_outside_view].Get(), global[v_room_speed].Get() / Value(3))) {
                // The fixed 384 x 216 view and a 16-pixel margin, whatever the zoom.
                const double cx = script::camera_get_x(self, other).Real(), cy = script::camera_get_y(self, other).Real();
                if (Less(R(self, v_bbox_right), cx - 16) || Greater(R(self, v_bbox_left), cx + 384 + 16) ||
                    Less(R(self, v_bbox_bottom), cy - 16) || Greater(R(self, v_bbox_top), cy + 216 + 16))
                    script::del(self, other);
                self[v_varcheck_outside_view] = 0;
            } else {
                self[v_varcheck_outside_view] = R(self, v_varcheck_outside_view) + 1;
            }
        } else if (GreaterEq(self[v_image_index].Get() + self[v_image_speed].Get(), self[v_image_number].Get())) {
            // The hit test below still runs: the last frame of a swing hits.
            script::del(self, other);
        }
    }
    self[v_varcheck_collision_t] = R(self, v_varcheck_collision_t) + 1;
    if (!GreaterEq(self[v_varcheck_collision_t].Get(), 3))
        return;
    self[v_varcheck_collision_t] = 0;
    self[v_hitbox] = script::hitbox_update_attack(self, other, self[v_sprite_index].Get());
    Lamps(self);
    Enemies(self);
    Fake_Blocks(self);
    Plants(self);
    Fireflies(self);
    Mushrooms(self);
    Spikes(self);
    Water(self);
}

GAME_EVENT(o_vfx_attack_dealer, Draw_0)
{
    if (!Equal(self[v_sprite_index].Get(), kHiddenSprite))
        f_draw_self(self);
}

GAME_EVENT(o_vfx_attack_dealer, CleanUp_0)
{
    f_part_emitter_destroy(self, self[v_part_system].Get(), self[v_part_emitter].Get());
}

} // namespace o_vfx_attack_dealer
