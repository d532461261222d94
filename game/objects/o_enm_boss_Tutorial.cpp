// o_enm_boss_Tutorial: the first boss, a scripted fight in a fixed arena. It
// repeats a fixed list of moves (a jump that slams down on the far side, a
// charge into the arena's end, a run of pogo hops) and, standing idle, ends
// the battle once its health is down to 60 %, the player's below 10 or the
// battle music nearly over: it records the outcome in three story flags and
// hands over to the story, which later drives it through three final
// slams. It never aims at the player: it always turns to the arena's centre.
#include "player.h"

#include <cmath>

namespace o_enm_boss_Tutorial {

using namespace kit;

namespace {

constexpr int64_t kIdle = 3, kWindUp = 25, kRising = 9, kFalling = 10, kCharge = 5, kPogo = 31, kSlams = 8, kOver = 24;
constexpr int64_t kJump = 0, kChargeMove = 1, kPogoMove = 2;
constexpr double kCentre = 192, kChargeLeft = 48, kChargeRight = 336, kLandLeft = 72, kLandRight = 312;
constexpr double kPogoLeft = 80, kPogoRight = 304, kJumpHeight = 216;
constexpr double kFallSound = 79, kImpactSound = 42, kBattleMusic = 3;

double R(Self s, const Var& v) { return s[v].Real(); }
Value Speed() { return global[v_room_speed].Get(); }
Value Rand(Self s, double a, double b) { return script::rand(s, s, a, b); }
Value IRand(Self s, const Value& a, const Value& b) { return script::irand(s, s, a, b); }

// Facing the arena's centre: right from its left half, left from the rest.
double Centre_Facing(double x) { return x < kCentre ? 1 : -1; }

void Face_Centre(Self self)
{
    self[v_xscale] = Centre_Facing(R(self, v_x));
    self[v_image_xscale] = self[v_xscale].Get();
}

void Boxes(Self self, Other other)
{
    const Value l = self[v_bbox_left].Get(), t = self[v_bbox_top].Get(), r = self[v_bbox_right].Get(),
                b = self[v_bbox_bottom].Get();
    const bool right = Greater(self[v_image_xscale].Get(), 0);
    self[v_hurtbox] = game::Arr({script::hitbox_set(self, other, l, t, r, b, 65280),
                                 script::hitbox_set(self, other, self[v_x].Get() + Value(3) * self[v_image_xscale].Get(),
                                                    t + Value(12), right ? r - Value(8) : l + Value(8), b - Value(20), 65535)});
    self[v_hitbox] = script::hitbox_set(self, other, l + Value(4), t + Value(8), r - Value(4), b, 255);
}

void Impact_Sound(Self self, Other other)
{
    script::audio_emit_play_sfx(self, other, self[v_aud_emit].Get(), kImpactSound, 0.66, 1.1);
}

// Two pieces of rubble from one point at the boss's feet: the back one
// flies by backX of the front one's sideways speed and backY of its rise.
void Debris_Pair(Self self, Other other, double backX, double backY)
{
    const Value dx = Rand(self, R(self, v_x) - 24, R(self, v_x) + 24), dy = self[v_y].Get();
    const Value hs = Rand(self, -0.5, 0.5), vs = Rand(self, -2, -1);
    script::vfx_create_debris(self, other, dx, dy, hs, vs);
    script::vfx_create_debris_back(self, other, dx, dy, hs * Value(backX), vs * Value(backY));
}

void Ceiling_Piece(Self self, Other other, double fastest)
{
    script::vfx_create_debris_back(self, other, IRand(self, 48, 336), -12, 0, Rand(self, 1, fastest), false);
}

// The squash of a jump: k 0 at the ground, 1 at the top.
void Stretch(Self self, double k)
{
    self[v_image_xscale] = R(self, v_xscale) * (0.66 - k);
    self[v_image_yscale] = 1.33 + k;
}

void Idle(Self self, Other other)
{
    self[v_t_idle_to_charge] += 1;
    if (Greater(self[v_t_idle_to_charge].Get(), Speed() * Value(1.33))) {
        self[v_t_idle_to_charge] = 0;
        const Value moves = self[v_moves_list].Get();
        self[v_next_move] = moves.At(self[v_moves_count].Int());
        self[v_state] = Value(kWindUp);
        const Value next = self[v_moves_count].Get() + Value(1);
        self[v_moves_count] = Less(next, moves.Length()) ? next : Value(0);
    }
    const bool timeUp = LessEq(self[v_t_end_battle].Get(), 0);
    const bool playerDown = !timeUp && Less(game::Player_Stat(self, v_BASE, v_HP), 10);
    const Value data = self[v_DATA].Get();
    const bool damaged = LessEq(data.Get(v_HP), data.Get(v_HP_MAX) * Value(0.6));
    if (!(timeUp || playerDown || damaged))
        return;
    Face_Centre(self);
    script::event_set_alarm(self, other, 38, Speed() * Value(1.33), damaged);
    script::audio_set_volume(self, other, script::song_get_current_channel(self, other), 0, 2500);
    self[v_state] = Value(kOver);
    script::flag_set(self, other, Value(), 2, data.Get(v_HP));
    script::flag_set(self, other, Value(), 3, damaged);
    script::flag_set(self, other, Value(), 4, timeUp);
}

void Wind_Up(Self self)
{
    self[v_t_charge_to_attack] += 1;
    Face_Centre(self);
    const Value move = self[v_next_move].Get();
    const Value waited = self[v_t_charge_to_attack].Get();
    const bool left = Equal(self[v_xscale].Get(), -1);
    if (Equal(move, Value(kJump))) {
        if (Greater(waited, Speed() * Value(0.66))) {
            self[v_t_charge_to_attack] = 0;
            self[v_state] = Value(kRising);
            self[v_yFrom] = self[v_y].Get();
            self[v_yTo] = R(self, v_y) - kJumpHeight;
            self[v_yspd] = -8;
            script::camera_set_shake(self, self, 20);
        }
        self[v_image_index] = 1;
    } else if (Equal(move, Value(kChargeMove))) {
        if (Greater(waited, Speed())) {
            self[v_t_charge_to_attack] = 0;
            self[v_state] = Value(kCharge);
            self[v_xTo] = left ? kChargeLeft : kChargeRight;
        }
        self[v_image_index] = 2;
    } else if (Equal(move, Value(kPogoMove)) && Greater(waited, Speed() * Value(0.33))) {
        self[v_t_charge_to_attack] = 0;
        self[v_xTo] = left ? kPogoLeft : kPogoRight;
        self[v_state] = Value(kPogo);
        self[v_pogo_jump_count] = 0;
    }
}

void Rise(Self self, Other other)
{
    self[v_yspd] -= R(self, v_grav);
    self[v_y] += R(self, v_yspd);
    Stretch(self, std::fabs(R(self, v_yFrom) - R(self, v_y)) / kJumpHeight);
    if (!Less(self[v_y].Get(), self[v_yTo].Get()))
        return;
    self[v_x] = R(self, v_x) < kCentre ? kLandRight : kLandLeft;
    self[v_xscale] = Centre_Facing(R(self, v_x));
    self[v_yspd] = 0;
    self[v_state] = Value(kFalling);
    self[v_yTo] = self[v_yFrom].Get();
    self[v_sfx_fall] = script::sfx_play(self, other, kFallSound, 0.1);
    self[v_image_xscale] = self[v_xscale].Get();
    script::vfx_create_dust_bottom(self, other, self[v_x].Get(), self[v_y].Get(), true, 8);
}

void Fall(Self self, Other other)
{
    self[v_yspd] += R(self, v_grav);
    self[v_y] += R(self, v_yspd);
    const double k = std::fabs(R(self, v_y) - R(self, v_yTo)) / kJumpHeight;
    Stretch(self, k);
    f_audio_sound_gain(self, self[v_sfx_fall].Get(), Value(k) * global[v_Settings][v_GAME][v_sfx_vol].Get(), 1);
    if (Less(self[v_y].Get(), self[v_yTo].Get()))
        return;
    self[v_y] = self[v_yTo].Get();
    self[v_state] = Value(kIdle);
    script::camera_set_shake(self, other, 75);
    Impact_Sound(self, other);
    const Value pairs = IRand(self, 4, 6);
    for (int32_t i = 0; i < pairs.Int(); ++i) {
        Debris_Pair(self, other, -1, 1);
        f_audio_stop_sound(self, self[v_sfx_fall].Get());
    }
    script::vfx_create_dust_bottom(self, other, self[v_x].Get(), self[v_y].Get(), true, 8);
    const Self p(game::Player_Find(self).Target());
    if (p && Equal(p[v_yspd].Get(), 0))
        for (Self player : With(obj::parent_Player))
            player[v_state] = Value(int64_t(12));
    self[v_image_xscale] = self[v_xscale].Get();
    self[v_image_yscale] = 1;
}

void Charge(Self self, Other other)
{
    if (!Equal(self[v_t_attack_to_idle].Get(), 0)) {
        self[v_t_attack_to_idle] += 1;
        self[v_hitbox] = script::hitbox_set_empty(self, other, 255);
        if (Greater(self[v_t_attack_to_idle].Get(), Speed() * Value(1.66))) {
            self[v_t_attack_to_idle] = 0;
            Face_Centre(self);
            self[v_state] = Value(kIdle);
        }
        return;
    }
    self[v_xspd] += 0.125;
    self[v_x] += R(self, v_xspd) * R(self, v_xscale);
    const bool left = Equal(self[v_xscale].Get(), -1);
    if (!(left ? LessEq(self[v_x].Get(), self[v_xTo].Get()) : GreaterEq(self[v_x].Get(), self[v_xTo].Get())))
        return;
    self[v_x] = self[v_xTo].Get();
    self[v_xspd] = 0;
    script::camera_set_shake(self, other, 75);
    Impact_Sound(self, other);
    const Value pieces = IRand(self, 6, 8);
    for (int32_t i = 0; i < pieces.Int(); ++i) {
        const Value dx = left ? self[v_bbox_left].Get() : self[v_bbox_right].Get();
        const double h = R(self, v_sprite_height);
        const Value dy = self[v_y].Get() + Rand(self, 16 - h, -16);
        const Self piece(script::vfx_create(self, other, dx, dy, obj::o_vfx_debris).Target());
        piece[v_xspd] = Value(-R(self, v_xscale)) * script::rand(self, other, 2);
        piece[v_yspd] = Rand(self, -2, 2);
        piece[v_image_index] = script::irand(self, other, 6);
        f_audio_stop_sound(self, self[v_sfx_fall].Get());
    }
    self[v_t_attack_to_idle] = 1;
}

// Gravity for a hop: half while rising, whole while falling.
void Hop_Gravity(Self self)
{
    self[v_yspd] += Less(self[v_yspd].Get(), 0) ? R(self, v_grav) / 2 : R(self, v_grav);
}

void Pogo(Self self, Other other)
{
    self[v_t_pogo_jumps] += 1;
    if (LessEq(self[v_t_pogo_jumps].Get(), Speed() * Value(0.66)))
        return;
    Hop_Gravity(self);
    const double nx = R(self, v_x) + R(self, v_xspd) * R(self, v_xscale), ny = R(self, v_y) + R(self, v_yspd);
    if (f_place_meeting(self, nx, self[v_y].Get(), obj::o_Block).Bool())
        self[v_xspd] = 0;
    else
        self[v_x] = nx;
    if (!f_place_meeting(self, self[v_x].Get(), ny, obj::o_Block).Bool()) {
        self[v_y] = ny;
        return;
    }
    const bool left = Equal(self[v_xscale].Get(), -1);
    const bool reached = left ? LessEq(self[v_x].Get(), self[v_xTo].Get()) : GreaterEq(self[v_x].Get(), self[v_xTo].Get());
    if (reached) {
        self[v_state] = Value(kIdle);
    } else {
        self[v_yspd] = -2.125;
        self[v_xspd] = 1.1;
        self[v_t_pogo_jumps] = 0;
        self[v_pogo_jump_count] += 1;
    }
    self[v_y] = self[v_ystart].Get();
    if (Greater(self[v_pogo_jump_count].Get(), 1)) {
        script::camera_set_shake(self, other, 60);
        Impact_Sound(self, other);
        const Value pairs = IRand(self, 3, 4);
        for (int32_t i = 0; i < pairs.Int(); ++i) {
            Debris_Pair(self, other, -1, 1);
            Ceiling_Piece(self, other, 3);
        }
        script::vfx_create_dust_bottom(self, other, self[v_x].Get(), self[v_y].Get(), true, 8);
    }
}

void Slams(Self self, Other other)
{
    self[v_t_pogo_jumps] += 1;
    if (Greater(self[v_t_pogo_jumps].Get(), Speed() * Value(0.66))) {
        Hop_Gravity(self);
        const Value ny = self[v_y].Get() + self[v_yspd].Get();
        const Value feet = self[v_bbox_bottom].Get() + self[v_yspd].Get();
        const Value ground = f_collision_line(self, R(self, v_x) - 2, feet, R(self, v_x) + 2, feet, obj::o_Block, true, true);
        if (Equal(ground, -4)) {
            self[v_y] = ny;
        } else {
            self[v_yspd] = -2.25;
            self[v_t_pogo_jumps] = 0;
            self[v_pogo_jump_count] += 1;
            self[v_y] = self[v_ystart].Get();
            if (Greater(self[v_pogo_jump_count].Get(), 1)) {
                const Value block = f_instance_find(self, obj::o_Block_Fake, 0);
                if (!Equal(block, -4))
                    script::event_user_exec(self, other, block, 0);
                if (const Self npc{script::player_set_npc(self, other).Target()})
                    npc[v_state] = Value(int64_t(12));
                script::camera_set_shake(self, other, self[v_pogo_jump_count].Get() * Value(20));
                Impact_Sound(self, other);
                const Value pairs = IRand(self, 2, self[v_pogo_jump_count].Get() * Value(2));
                for (int32_t i = 0; i < pairs.Int(); ++i) {
                    Debris_Pair(self, other, 1.25, 0.85);
                    Ceiling_Piece(self, other, 4);
                }
                script::vfx_create_dust_bottom(self, other, self[v_x].Get(), self[v_y].Get(), true, 8);
            }
        }
    }
    if (Greater(self[v_pogo_jump_count].Get(), 3)) {
        self[v_state] = Value(kOver);
        script::event_start(self, other, 41);
    }
}

} // namespace

GAME_EVENT(o_enm_boss_Tutorial, Create_0)
{
    script::enemy_init(self, other, 0);
    self[v_state] = Value(kIdle);
    self[v_is_boss] = true;
    self[v_is_floor_enemy] = true;
    self[v_LIGHT_YOFF] = -(R(self, v_sprite_height) / 2);
    Value data = self[v_DATA].Get();
    data.Set(v_NAME, "Boss Name");
    data.Set(v_TITLE, "the test boss.");
    data.Set(v_LVL, 10);
    data.Set(v_HP, 2500);
    data.Set(v_HP_MAX, data.Get(v_HP));
    data.Set(v_ATK, 35);
    data.Set(v_DEF, 10);
    self[v_HUD] = script::instance_create(self, other, 0, 0, obj::o_GUI_HUD_boss);
    const Self bar(self[v_HUD].Get().Target());
    bar[v_BOSS_ID] = self[v_id].Get();
    bar[v_BOSS_NAME] = data.Get(v_NAME);
    bar[v_BOSS_TITLE] = data.Get(v_TITLE);
    bar[v_BOSS_LVL] = data.Get(v_LVL);
    for (const Var* hp : {&v_BOSS_HP_ACT, &v_BOSS_HP_ACT_N, &v_BOSS_HP_MAX})
        bar[*hp] = data.Get(v_HP);
    Boxes(self, other);
    self[v_moves_list] = game::Arr({1, 1, 1, 0, 2, 2, 0, 1, 1, 1, 0});
    self[v_moves_count] = 0;
    self[v_next_move] = -1;
    self[v_t_idle_to_charge] = 0;
    self[v_t_charge_to_attack] = 0;
    self[v_t_attack_to_idle] = 0;
    self[v_t_pogo_jumps] = 0;
    self[v_t_end_battle] = (f_audio_sound_length(self, kBattleMusic) - Value(3)) * Speed();
    self[v_pogo_jump_count] = 0;
    self[v_yspd] = 0;
    self[v_xspd] = 0;
    self[v_grav] = 0.125;
    self[v_yFrom] = self[v_ystart].Get();
    self[v_yTo] = R(self, v_ystart) - kJumpHeight;
    self[v_xTo] = self[v_xstart].Get();
    self[v_xscale] = 1;
    self[v_sfx_fall] = -1;
}

GAME_EVENT(o_enm_boss_Tutorial, Step_0)
{
    Boxes(self, other);
    if (Less(game::Element_Or(game::Element_Or(global[v_flags_events].Get(), 1), 3), 0))
        self[v_t_end_battle] -= 1;
    static const struct { int64_t state; void (*work)(Self, Other); } kStates[] = {
        {kIdle, Idle},   {kWindUp, [](Self s, Other) { Wind_Up(s); }}, {kRising, Rise}, {kFalling, Fall},
        {kCharge, Charge}, {kPogo, Pogo}, {kSlams, Slams}};
    const Value state = self[v_state].Get();
    for (const auto& s : kStates)
        if (Equal(state, Value(s.state))) {
            s.work(self, other);
            break;
        }
    f_event_inherited(self);
}

} // namespace o_enm_boss_Tutorial
