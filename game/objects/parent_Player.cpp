// parent_Player: the player character's logic. Each step reads the action
// keys, keeps the timers, buffers and invulnerability, probes the ground and
// walls around its box and drives `state`: walking and running on floors
// and slopes, jumps with coyote time and a jump buffer, gravity, swimming at
// a water surface, the dash and backdash, knock-backs and the walk out
// through a room transition. The end step lifts it out of blocks and stops
// it at a shut door; its contacts start interactions, switch it into water,
// fire triggers and stir scenery.
#include "player.h"

#include <algorithm>
#include <cmath>

namespace parent_Player {

using namespace kit;
using namespace game::player_state;

namespace {

// Action numbers of the key layer.
enum Action : int { kLeft = 1, kRight = 2, kDown = 4, kAttack = 5, kJump = 6, kSpecial = 7, kActionKey = 8,
                    kSwitchL = 9, kSwitchR = 10, kUseItem = 13, kStart = 14, kSelect = 15 };

constexpr double kJumpSound = 45, kSplashSound = 75, kHurtChime = 86, kHurtSound = 20;
constexpr int32_t kEventCollision = 4;

// Comparisons as script code makes them (with the runner's tolerance).
bool Lt(double a, double b) { return Less(a, b); }
bool Le(double a, double b) { return LessEq(a, b); }
bool Gt(double a, double b) { return Greater(a, b); }
bool Ge(double a, double b) { return GreaterEq(a, b); }
bool Eq(double a, double b) { return Equal(a, b); }

bool Found(const Value& instance) { return !Equal(instance, -4); }

Value Line(Self s, double x1, double y1, double x2, double y2, int32_t object, bool precise = true, bool notme = true)
{
    return f_collision_line(s, x1, y1, x2, y2, object, precise, notme);
}
Value Rect(Self s, double x1, double y1, double x2, double y2, int32_t object, bool precise = true)
{
    return f_collision_rectangle(s, x1, y1, x2, y2, object, precise, true);
}
bool Meeting(Self s, double x, double y, int32_t object) { return f_place_meeting(s, x, y, object).Bool(); }
Value Place(Self s, double x, double y, int32_t object) { return f_instance_place(s, x, y, object); }

double R(Self s, const Var& v) { return s[v].Real(); }
bool B(Self s, const Var& v) { return s[v].Bool(); }
double RoomSpeed() { return global[v_room_speed].Real(); }
bool Is_State(Self s, int64_t state) { return Equal(s[v_state].Get(), Value(state)); }
void Set_State(Self s, int64_t state) { s[v_state] = Value(state); }
void Set_Main(Self s, int64_t main) { s[v_main_state] = Value(main); }
double Gameplay(const Var& setting) { return game::Debug_Setting(v_GAMEPLAY, setting).Real(); }

double Rand(Self s, double a, double b) { return script::rand(s, s, a, b).Real(); }
void Sound(Self s, double sound, double gain, double pitch) { script::sfx_play(s, s, sound, gain, pitch); }
void Jump_Sound(Self s, double pitch) { Sound(s, kJumpSound, 0.7, pitch); }

// An effect at (x, y), mirrored as asked.
void Puff(Self s, double x, double y, int32_t object, double xscale)
{
    const Value made = script::vfx_create(s, s, x, y, object);
    if (const Self puff{made.Target()})
        puff[v_image_xscale] = xscale;
}

// The particle system the game gives the player; until the game's particle
// systems are made (their placeholder answers nothing) the player has no emitter.
bool Has_System(Self s) { return f_is_real(s, s[v_player_p_system].Get()).Bool(); }

// The HUD the player's Create makes sure of.
Value Hud(const Var& v) { return game::ObjectVar_Get(obj::o_GUI_HUD, v); }

// What the step works out about the player's surroundings before it moves it.
struct Probe {
    double yspdAbs = 0;
    bool onGround = false;
    Value platformBelow = -4;
    double frontX = 0;
    bool wallAhead = false;
    Value slopeAhead = -4;
    bool backdashing = false;
    bool jumpReleased = false;
    bool hudVisible = false;
};

bool Held(Self s, int action) { return script::key_get_hold(s, s, action).Bool(); }
bool Pressed(Self s, int action) { return script::key_get_pressed(s, s, action).Bool(); }

// --- collision upkeep --------------------------------------------------------------------------

void Floor_Probe(Self s)
{
    const double y = R(s, v_bbox_bottom) - 1;
    s[v__col_floor] = Line(s, R(s, v_bbox_left) + 1, y, R(s, v_bbox_right) - 1, y, obj::parent_Floor);
}

// The floor's own flag; a floor that carries none is not pushed against.
bool Stuck_Check(Self floor)
{
    return f_variable_instance_exists(floor, floor, Name(v_stuck_check)).Bool() && B(floor, v_stuck_check);
}

// Feet sunk into the floor stood on: up a pixel at a time; a head sunk into
// one whose stuck_check allows it: down a pixel at a time.
void Stuck_Correction(Self s)
{
    const Value floor = s[v__col_floor].Get();
    if (!Found(floor) || !script::near(s, s, s[v_yspd].Get(), 0, 0.1).Bool())
        return;
    const Value object = Self(floor.Target())[v_object_index].Get();
    const Value hit = Rect(s, R(s, v_bbox_left) + 1, R(s, v_bbox_top) + 1, R(s, v_bbox_right) - 1, R(s, v_bbox_bottom),
                           object.Int());
    if (!Found(hit))
        return;
    const Self block(hit.Target());
    const int32_t bound = int32_t(R(s, v_bbox_bottom) - R(s, v_bbox_top)) + 2;
    if (Ge(R(s, v_bbox_bottom), R(block, v_bbox_top)) && Lt(R(s, v_bbox_bottom), R(block, v_bbox_bottom))) {
        while (f_place_meeting(s, R(s, v_x), R(s, v_y), hit).Bool())
            s[v_y] = std::floor(R(s, v_y) - 1);
    } else if (Le(R(s, v_bbox_top), R(block, v_bbox_bottom)) && Gt(R(s, v_bbox_top), R(block, v_bbox_top))) {
        // The block is at most the player's height away: past that it is not this block any more.
        for (int32_t i = 0; i < bound && f_place_meeting(s, R(s, v_x), R(s, v_y), hit).Bool() && Stuck_Check(block); ++i)
            s[v_y] = std::ceil(R(s, v_y) + 1);
    }
}

void Safe_Position(Self s)
{
    const bool clear = !Found(Rect(s, R(s, v_bbox_left) - 8, R(s, v_bbox_top) - 8, R(s, v_bbox_right) + 8,
                                   R(s, v_bbox_bottom) + 8, obj::parent_Hazard));
    const double x = R(s, v_x), y = R(s, v_y);
    if (Eq(R(s, v_yspd), 0) && !Is_State(s, kKnockAir) && !Is_State(s, kDash) && clear && Ge(x, 0) &&
        Le(x, global[v_room_width].Real()) && Ge(y, 0) && Le(y, global[v_room_height].Real())) {
        s[v_last_x] = x;
        s[v_last_y] = y;
        // The camera controller keeps the region it shows once it has one.
        const Value camera = f_instance_find(s, obj::o_Controller_camera, 0);
        if (Found(camera) && f_variable_instance_exists(s, camera, Name(v_camera_index)).Bool())
            s[v_last_camera] = Self(camera.Target())[v_camera_index].Get();
    }
    if (Gt(R(s, v_bbox_top), global[v_room_height].Real()) && Gt(R(s, v_yspd), 0) && !Is_State(s, kEdgeWalk)) {
        s[v_x] = s[v_last_x].Get();
        s[v_y] = s[v_last_y].Get();
    }
}

void Refresh(Self s)
{
    const Value record = game::Player_Group(s, v_TOTAL);
    s[v__PLAYER_SPD] = Value(1.75) * record.Get(v_SPD) / Value(100);
    s[v__DIFFICULTY] = global[v_DIFFICULTY].Get();
    const double slow = Equal(game::Player_Stat(s, v_OTHER, v_STATUS), 3) ? 0.25 : 1;
    const double spd = f_clamp(s, s[v__PLAYER_SPD].Get() * Value(slow), 0, 2).Real();
    const bool water = Equal(s[v_main_state].Get(), Value(kInWater));
    s[v_xspd_max] = water ? spd * 0.75 : spd;
    s[v_yspd_max] = water ? 5 : 6;
    if (Less(game::Player_Stat(s, v_BASE, v_STA), record.Get(v_STA)))
        s[v_can_charge_stamina] = true;
    Safe_Position(s);
    s[v_player_recolor] = script::game_get_settings(s, s, Name(v_VISUAL), Name(v_SHADERS), Name(v_recolor));
    s[v_varcheck_t] = 0;
}

// --- ground movement -----------------------------------------------------------------------

// Along the facing by xspd, onto and down slopes; a block or a slope piece
// in the way stops the player where it is.
void Move_Along(Self s, const Probe& p)
{
    const double xspd = R(s, v_xspd), y = R(s, v_y);
    const double tx = R(s, v_x) + xspd * R(s, v_image_xscale);
    const Value slope = Place(s, tx, y + 1, obj::parent_Slope);
    if (!Meeting(s, tx, y, obj::o_Block) && !Found(slope)) {
        s[v_x] = tx;
        if (Meeting(s, tx, y + 4, obj::parent_Slope) && !Found(p.platformBelow) && !p.wallAhead) {
            int k = 0;
            while (Meeting(s, tx, y + 4 + k, obj::parent_Slope) && Le(k, std::fabs(xspd)))
                ++k;
            s[v_y] = y + k;
        }
    } else if (Found(slope) && !Equal(Self(slope.Target())[v_kind].Get(), 1) && !Meeting(s, tx, y - 4, obj::o_Block)) {
        s[v_x] = tx;
        int k = 0;
        while (Meeting(s, tx, y + k, obj::parent_Slope))
            --k;
        s[v_y] = y + k;
    }
}

// Facing and the turn-around; true when a turn starts (the rest of normal control waits).
bool Facing(Self s, const Probe& p)
{
    const bool l = B(s, v_lkey), r = B(s, v_rkey);
    if (!(l || r) || p.backdashing)
        return false;
    if (!p.onGround || Is_State(s, kDuck)) {
        s[v_image_xscale] = l ? -1 : 1;
        return false;
    }
    if (Is_State(s, kTurn) || (l && r))
        return false;
    const double facing = R(s, v_image_xscale);
    if ((Eq(facing, -1) && r) || (Eq(facing, 1) && l)) {
        Puff(s, R(s, v_x), R(s, v_bbox_bottom) + 1, obj::o_vfx_smoke_land, facing);
        s[v_image_index] = 0;
        Set_State(s, kTurn);
        s[v_xspd] = 0;
        return true;
    }
    return false;
}

void Walk(Self s, const Probe& p)
{
    if (p.onGround && !p.backdashing && B(s, v_dkey) && Eq(p.yspdAbs, 0)) {
        Set_State(s, kDuck);
        s[v_xspd] = 0;
    }
    if (p.backdashing || Is_State(s, kDuck))
        return;
    const bool running = B(s, v_is_running);
    if (B(s, v_lkey) || B(s, v_rkey)) {
        const double max = R(s, v_xspd_max);
        s[v_xspd] = running ? f_clamp(s, s[v_xspd].Get() + Value(max / 5), 0, max * 2)
                            : f_clamp(s, s[v_xspd].Get() + Value(max / 10), 0, max);
        if (!Is_State(s, kRising) && !Is_State(s, kFalling))
            Set_State(s, running ? kRun : kWalk);
        Move_Along(s, p);
    } else {
        s[v_xspd] = R(s, v_xspd) * (running ? 0.75 : 0.25);
    }
}

void Running_Drain(Self s)
{
    if (!B(s, v_is_running))
        return;
    const double cost = 20 / RoomSpeed();
    Value base = game::Player_Group(s, v_BASE);
    if (GreaterEq(base.Get(v_STA), cost) && (B(s, v_lkey) || B(s, v_rkey)) && !Is_State(s, kDuck)) {
        if (!game::Debug_Setting(v_CHEATS, v_inf_sta).Bool())
            base.Set(v_STA, base.Get(v_STA) - Value(cost));
        game::ObjectVar_Set(obj::o_GUI_HUD, v_skill_time, RoomSpeed() * 0.75);
    } else {
        s[v_is_running] = false;
        game::Player_Trail_Interval(s, 4);
        if (Eq(R(s, v_yspd), 0))
            Set_State(s, kSettle);
    }
}

void Settle(Self s)
{
    s[v_iframes] = 10 * Gameplay(v_iframes);
    for (int i = 0; i <= 8; ++i)
        if (Meeting(s, R(s, v_x), R(s, v_y) + i, obj::o_Block) || Meeting(s, R(s, v_x), R(s, v_y) + i, obj::o_Platform)) {
            s[v_y] = R(s, v_y) + i - 1;
            return;
        }
    s[v_image_index] = 0;
    Set_State(s, kFalling);
}

void Turn(Self s)
{
    if (Ge(R(s, v_image_index), R(s, v_image_number) - 1)) {
        s[v_image_index] = 0;
        Set_State(s, B(s, v_lkey) || B(s, v_rkey) ? kWalk : kIdle);
    }
}

// --- jumps, gravity and water ----------------------------------------------------------------

void Jump_Up(Self s, double factor, double pitch)
{
    Set_State(s, kRising);
    s[v_yspd] = -R(s, v_yspd_max) * factor;
    Jump_Sound(s, pitch);
}

void Ground_Jump(Self s)
{
    Set_State(s, kRising);
    s[v_image_index] = 0;
    const double yspd = R(s, v_yspd);
    const Value mushroom = Rect(s, R(s, v_bbox_left) - 1, R(s, v_bbox_bottom) + 1 + yspd, R(s, v_bbox_right) + 1,
                                R(s, v_bbox_bottom) + 4 + yspd, obj::o_Mushroom);
    if (const Self m{Found(mushroom) ? mushroom.Target() : nullptr}) {
        s[v_yspd] = -R(s, v_yspd_max) * 1.25;
        m[v_squish_t] = 45;
        m[v_squish_f] = 0.33;
        const Value name = Value("snd_boing_0") + f_string(s, script::irand(s, s, 1, 6));
        Sound(s, f_asset_get_index(s, name).Real(), 0.44, 0.9 + Rand(s, -0.1, 0.1));
    } else {
        s[v_yspd] = -R(s, v_yspd_max) * 1.1;
    }
    s[v_can_jump] = false;
    Jump_Sound(s, 0.75 + Rand(s, -0.1, 0.1));
    const double facing = R(s, v_image_xscale);
    Puff(s, R(s, v_x), R(s, v_bbox_bottom), obj::o_vfx_smoke_land, facing);
    Puff(s, R(s, v_x), R(s, v_bbox_bottom), obj::o_vfx_smoke_land, -facing);
}

void Vertical(Self s, const Probe& p)
{
    // Rising in water towards the surface.
    if (Equal(s[v_main_state].Get(), Value(kInWater)) && !p.jumpReleased && !p.onGround) {
        if (Meeting(s, R(s, v_x), R(s, v_y) - std::fabs(R(s, v_yspd)) - 2, obj::o_Block)) {
            s[v_yspd] = 0;
        } else {
            Set_State(s, kRising);
            s[v_yspd] = -R(s, v_yspd_max) * 0.5;
        }
    }
    const bool jkey = B(s, v_jkey);
    if (jkey && (Gt(std::fabs(R(s, v_yspd)), 0) || p.onGround) && !Is_State(s, kDuck)) {
        s[v_buffer_jump] = 7 * Gameplay(v_buffer_jump);
        s[v_is_pogo_jump] = false;
    }
    if (B(s, v_can_jump) || B(s, v_can_djump)) {
        if (!B(s, v_dkey) && B(s, v_can_jump) && (jkey || Gt(R(s, v_buffer_jump), 0)) &&
            (p.onGround || Gt(R(s, v_coyote_time), 0))) {
            Ground_Jump(s);
        } else if (jkey && B(s, v_can_djump)) {
            s[v_can_djump] = false;
            Jump_Up(s, 0.85, 0.95 + Rand(s, -0.05, 0.05));
        }
    }
    if (Gt(std::fabs(R(s, v_yspd)), 0.5) && !p.backdashing) {
        if (Lt(R(s, v_yspd), 0)) {
            Set_State(s, kRising);
        } else {
            if (!Is_State(s, kFalling))
                s[v_image_index] = 0;
            Set_State(s, kFalling);
        }
    }
    if (Is_State(s, kRising)) {
        if (p.jumpReleased && !B(s, v_is_pogo_jump))
            s[v_yspd] = R(s, v_yspd) / 2;
        const double top = R(s, v_bbox_top) + R(s, v_yspd);
        const Value ceiling = Line(s, R(s, v_bbox_left), top, R(s, v_bbox_right), top, obj::o_Block);
        if (Found(ceiling)) {
            s[v_yspd] = R(s, v_yspd) * -0.25;
            Set_State(s, kFalling);
            s[v_image_index] = 0;
            if (!Equal(Self(ceiling.Target())[v_object_index].Get(), obj::o_Block_Limit)) {
                if (!Equal(s[v_main_state].Get(), Value(kInWater))) {
                    const double facing = R(s, v_image_xscale);
                    Puff(s, R(s, v_x), R(s, v_bbox_top), obj::o_vfx_smoke_roof, facing);
                    Puff(s, R(s, v_x), R(s, v_bbox_top), obj::o_vfx_smoke_roof, -facing);
                    Jump_Sound(s, 0.65);
                }
            } else {
                s[v_y] = R(s, v_y) + 1;
            }
        }
    }
    if (Is_State(s, kRising)) {
        s[v_yspd] = R(s, v_yspd) + R(s, v_grav);
    } else if (p.onGround) {
        s[v_can_jump] = true;
        if (Is_State(s, kFalling))
            Set_State(s, kWalk);
        if (Gt(R(s, v_yspd), 0) && Found(p.platformBelow))
            Self(p.platformBelow.Target())[v_t_debris_create] = 0;
        if (Eq(R(s, v_buffer_jump), 0))
            s[v_yspd] = 0;
        else
            s[v_y] = R(s, v_y) - R(s, v_yspd);
    } else {
        const bool soft = Le(std::fabs(R(s, v_yspd)), 1.33) && !p.jumpReleased && !p.backdashing;
        s[v_yspd] = f_clamp(s, s[v_yspd].Get() + Value(R(s, v_grav) * (soft ? 0.25 : 0.5)), 0, s[v_yspd_max].Get());
    }
}

// Leaving the water: the splash sound and two bursts of the water's own particles.
void Splash(Self s, Self w)
{
    constexpr int32_t kShapeRectangle = 0, kLinear = 0, kGaussian = 1;
    w[v_can_splash] = false;
    Sound(s, kSplashSound, 0.33, 0.9 + Rand(s, -0.05, 0.05));
    const Value system = w[v_part_system].Get(), emitters = w[v_part_emitter].Get(), types = w[v_part_particle].Get();
    const double x = R(s, v_x), line = R(w, v_y) + R(w, v_y_off);
    f_part_emitter_region(s, system, emitters.At(0), x - 12, x + 12, line + 4, line + 6, kShapeRectangle, kGaussian);
    f_part_emitter_burst(s, system, emitters.At(0), types.At(0),
                         script::particles_set_value(s, s, script::irand(s, s, 15, 25)));
    f_part_emitter_region(s, system, emitters.At(1), x - 8, x + 8, line + 5, line + 5, kShapeRectangle, kLinear);
    f_part_emitter_burst(s, system, emitters.At(1), types.At(1), script::particles_set_value(s, s, 4));
}

// Floating at a water surface: swimming along it, easing up to it, jumping out.
void Surface(Self s)
{
    const bool l = B(s, v_lkey), r = B(s, v_rkey);
    if (!l && !r) {
        s[v_xspd] = R(s, v_xspd) * 0.9;
    } else {
        s[v_xspd] = f_clamp(s, s[v_xspd].Get() + Value(R(s, v_xspd_max) / 10), 0, R(s, v_xspd_max) * 0.66);
        s[v_image_xscale] = l ? -1 : 1;
    }
    const double tx = R(s, v_x) + R(s, v_xspd) * R(s, v_image_xscale);
    if (Meeting(s, tx, R(s, v_y), obj::o_Block)) {
        const Value slope = Place(s, tx, R(s, v_y), obj::parent_Slope);
        if (Found(slope) && Equal(Self(slope.Target())[v_kind].Get(), 0))
            s[v_y] = R(s, v_y) - 1;
    } else {
        s[v_x] = tx;
    }
    const double head = R(s, v_bbox_top) + 4;
    const Value water = Line(s, R(s, v_bbox_left), head, R(s, v_bbox_right), head, obj::o_Block_Water, false, true);
    if (const Self w{Found(water) ? water.Target() : nullptr}) {
        const double surface = R(w, v_y) + R(w, v_y_off) + 6;
        const double facing = R(s, v_image_xscale);
        if (Gt(R(s, v_y), surface) && Lt(std::fabs(R(s, v_yspd)), 0.1)) {
            if (Meeting(s, R(s, v_x), R(s, v_y) - (R(s, v_y) - surface) * 0.1, obj::o_Block))
                s[v_x] = R(s, v_x) + (Meeting(s, R(s, v_x) - facing, R(s, v_y), obj::o_Block) ? facing : -facing);
            else
                s[v_y] = f_lerp(s, s[v_y].Get(), surface, 0.1);
            s[v_yspd] = 0;
        }
        if (B(s, v_jkey) && Le(R(s, v_y), surface + 1)) {
            Set_State(s, kRising);
            s[v_yspd] = -R(s, v_yspd_max) * 1.1;
            s[v_can_jump] = false;
            Jump_Sound(s, 0.75 + Rand(s, -0.1, 0.1));
            Splash(s, w);
        }
        if (Gt(R(s, v_yspd), 0)) {
            s[v_y] = R(s, v_y) + R(s, v_yspd);
            s[v_yspd] = R(s, v_yspd) * 0.75;
        }
    } else {
        Set_State(s, kRising);
        if (Equal(s[v_main_state].Get(), Value(kInWater)))
            Set_Main(s, kNormal);
    }
}

// --- dash, backdash, knock-back and the transition walk ---------------------------------------

void Air_Backdash(Self s, const Probe& p)
{
    s[v_xspd] = R(s, v_xspd) * 0.975;
    const double xspd = R(s, v_xspd), facing = R(s, v_image_xscale);
    if (Meeting(s, R(s, v_x) - xspd * facing, R(s, v_y) - 1, obj::o_Block)) {
        script::camera_set_shake(s, s, 5 * xspd);
        for (const int32_t debris : {obj::o_vfx_smoke_00, obj::o_vfx_smoke_01})
            script::vfx_create(s, s, R(s, v_x) + Rand(s, xspd, 0), Rand(s, R(s, v_bbox_top), R(s, v_bbox_bottom)), debris);
        Set_State(s, kFalling);
        Sound(s, kJumpSound, 0.75, 0.85);
    } else {
        s[v_x] = R(s, v_x) - xspd * facing;
    }
    const double feet = R(s, v_bbox_bottom) + 1;
    const double l = R(s, v_bbox_left) - R(s, v_xspd), r = R(s, v_bbox_right) - R(s, v_xspd);
    if (Found(Line(s, l, feet, r, feet, obj::o_Block)) || Found(Line(s, l, feet, r, feet, obj::o_Platform))) {
        s[v_image_index] = 0;
        Set_State(s, Meeting(s, R(s, v_x), R(s, v_y) + 1, obj::o_Block) || Found(p.platformBelow) ? kSettle : kFalling);
    }
}

void Dash(Self s, const Probe& p)
{
    const double move = R(s, v_xspd) * R(s, v_image_xscale);
    if (Found(p.slopeAhead))
        s[v_x] = R(s, v_x) + move;
    else
        f_move_and_collide(s, move, 0, obj::o_Block);
    s[v_xspd] = R(s, v_xspd) * 0.96;
    if (Le(R(s, v_xspd), 0.5)) {
        s[v_xspd] = 0;
        s[v_image_index] = 0;
        Set_State(s, kSettle);
        s[v_alarm][5] = RoomSpeed() * 0.1;
    }
}

void Ground_Backdash(Self s, const Probe& p)
{
    s[v_xspd] = R(s, v_xspd) * 0.925;
    if (Found(p.platformBelow)) {
        int k = 0;
        while (Meeting(s, R(s, v_x), R(s, v_y) + k, obj::o_Platform))
            --k;
        s[v_y] = std::floor(R(s, v_y) + k);
    }
    const double x = R(s, v_x), y = R(s, v_y);
    if (!Meeting(s, x, y + 2, obj::o_Block) && !Meeting(s, x, y + 2, obj::o_Platform) &&
        !Meeting(s, x, y + 4, obj::parent_Slope)) {
        s[v_image_index] = 0;
        Set_State(s, kFalling);
    }
    const double xspd = R(s, v_xspd), back = xspd * R(s, v_image_xscale);
    const Value slope = Rect(s, R(s, v_bbox_left) - xspd, R(s, v_bbox_bottom) - 1, R(s, v_bbox_right) + xspd,
                             R(s, v_bbox_bottom) + 2, obj::parent_Slope);
    if (Found(slope)) {
        if (!Meeting(s, R(s, v_x) - back, R(s, v_y) - 4, obj::o_Block)) {
            s[v_x] = R(s, v_x) - back;
            s[v_y] = std::floor(R(s, v_y));
        }
    } else if (!p.wallAhead && !Meeting(s, R(s, v_x) - back, R(s, v_y), obj::o_Block)) {
        s[v_x] = R(s, v_x) - back;
    }
    if (Found(p.slopeAhead))
        s[v_y] = R(s, v_y) - 1;
    if (Lt(std::fabs(R(s, v_xspd)), 0.33)) {
        Set_State(s, kSettle);
        s[v_alarm][5] = RoomSpeed() * 0.3;
        s[v_xspd] = 0;
    }
    if (B(s, v_lkey) != B(s, v_rkey)) {
        Set_State(s, kWalk);
    } else if (B(s, v_dkey)) {
        s[v_xspd] = 0;
        s[v_image_index] = 0;
        Set_State(s, kDuck);
    }
}

void Knock_Air(Self s)
{
    s[v_iframes] = 20 * Gameplay(v_iframes);
    const bool blocked = Meeting(s, R(s, v_x) + R(s, v_xspd), R(s, v_y) + R(s, v_yspd), obj::parent_Floor);
    s[v_xspd] = R(s, v_xspd) * 0.99;
    s[v_yspd] = R(s, v_yspd) + R(s, v_grav) * 0.66;
    if (!blocked) {
        s[v_x] = R(s, v_x) + R(s, v_xspd);
        s[v_y] = R(s, v_y) + R(s, v_yspd);
    }
    if (Found(f_collision_point(s, R(s, v_x), R(s, v_bbox_top), obj::o_Block_Water, false, true))) {
        s[v_xspd] = R(s, v_xspd) * 0.9;
        s[v_yspd] = R(s, v_yspd) * 0.975;
    }
    if (Le(std::fabs(R(s, v_xspd)), 0.01) || blocked)
        Set_State(s, blocked ? kSettle : kFalling);
}

// The slide goes the way the blow threw the player (xspd keeps its sign).
void Knock_Slide(Self s, const Probe& p)
{
    s[v_iframes] = 20;
    const double push = R(s, v_xspd);
    if (!Meeting(s, R(s, v_x) + push, R(s, v_y), obj::parent_Floor))
        s[v_x] = R(s, v_x) + push;
    s[v_xspd] = R(s, v_xspd) * 0.95;
    if (p.onGround) {
        if (script::near(s, s, s[v_xspd].Get(), 0, 0.5).Bool())
            Set_State(s, kSettle);
    } else {
        s[v_image_index] = 0;
        Set_State(s, kFalling);
    }
}

void Transition_Walk(Self s, const Probe& p)
{
    s[v_iframes] = RoomSpeed();
    if (!Meeting(s, R(s, v_x) + R(s, v_xspd) * R(s, v_image_xscale), R(s, v_y), obj::o_Block_Limit)) {
        if (!(p.wallAhead && Found(p.slopeAhead)))
            s[v_x] = R(s, v_x) + std::fabs(R(s, v_xspd)) * (B(s, v_in_transititon_to_left) ? -1 : 1);
        const double feet = R(s, v_bbox_bottom);
        if (Found(Line(s, R(s, v_bbox_left) - 1, feet, R(s, v_bbox_right) + 1, feet, obj::parent_Slope)))
            s[v_y] = R(s, v_y) - 1;
        if (p.onGround)
            s[v_yspd] = 0;
        else if (!Lt(R(s, v_bbox_top), 0))
            s[v_yspd] = R(s, v_yspd) + (Lt(R(s, v_yspd), 0) ? R(s, v_grav) : R(s, v_grav) / 2);
        if (!Meeting(s, R(s, v_x), R(s, v_y) + R(s, v_yspd), obj::parent_Floor))
            s[v_y] = R(s, v_y) + R(s, v_yspd);
    }
    s[v_light_rad_mult] = R(s, v_light_rad_mult) * 0.966;
}

// --- the step's frame ---------------------------------------------------------------------------

void Read_Input(Self s, Probe& p)
{
    if (Equal(s[v_main_state].Get(), Value(kNoControl))) {
        for (const Var* flag : {&v_rkey, &v_lkey, &v_dkey, &v_jkey, &v_atkey, &v_spkey})
            s[*flag] = false;
        p.jumpReleased = false;
        return;
    }
    p.hudVisible = Hud(v_hud_is_visible).Bool();
    if (Ge(R(s, v_keycheck_t), 2)) {
        s[v_rkey] = Held(s, kRight);
        s[v_lkey] = Held(s, kLeft);
        s[v_dkey] = Held(s, kDown) && p.hudVisible;
        s[v_keycheck_t] = 0;
    } else {
        s[v_keycheck_t] = R(s, v_keycheck_t) + 1;
    }
    static const struct { const Var* flag; int action; } kPressed[] = {
        {&v_atkey, kAttack},   {&v_jkey, kJump},      {&v_spkey, kSpecial},    {&v_swlkey, kSwitchL},
        {&v_swrkey, kSwitchR}, {&v_usekey, kUseItem}, {&v_pausekey, kStart},   {&v_selectkey, kSelect}};
    for (const auto& k : kPressed)
        s[*k.flag] = Pressed(s, k.action) && p.hudVisible;
    p.jumpReleased = script::key_get_released(s, s, kJump).Bool();
}

void Probes(Self s, Probe& p)
{
    const double feet = R(s, v_bbox_bottom) + 1 + p.yspdAbs;
    p.onGround = Found(Line(s, R(s, v_bbox_left), feet, R(s, v_bbox_right), feet, obj::parent_Floor));
    p.platformBelow = Line(s, R(s, v_bbox_left), feet, R(s, v_bbox_right), feet, obj::o_Platform);
    p.frontX = Gt(R(s, v_image_xscale), 0) ? R(s, v_bbox_right) : R(s, v_bbox_left);
    const double ax = p.frontX + R(s, v_xspd);
    p.wallAhead = Found(Line(s, ax, R(s, v_bbox_top), ax, R(s, v_bbox_bottom), obj::parent_Floor));
    p.slopeAhead = Line(s, ax, R(s, v_bbox_top), ax, R(s, v_bbox_bottom), obj::parent_Slope);
    p.backdashing = script::player_get_sub_state(s, s, s).Text() == "backdash";
}

void Timers(Self s, const Probe& p)
{
    s[v_buffer_jump] = std::max(R(s, v_buffer_jump) - 1, 0.0);
    if (p.onGround)
        s[v_coyote_time] = RoomSpeed() / 10 / R(s, v__DIFFICULTY) * Gameplay(v_coyote_time);
    else
        s[v_coyote_time] = std::max(R(s, v_coyote_time) - 1, 0.0);
    if (Gt(R(s, v_iframes), 0))
        s[v_iframes] = R(s, v_iframes) - 1 / Gameplay(v_iframes);
    else
        s[v_iframes] = 0;
    if (Gt(R(s, v_combo_t), 0))
        s[v_combo_t] = R(s, v_combo_t) - 1;
    else
        s[v_combo_t] = 0;
    if (Le(R(s, v_combo_t), 0) || !Eq(R(s, v_yspd), 0))
        s[v_combo_count] = 0;
    if (B(s, v_atkey))
        s[v_buffer_atk] = RoomSpeed() * 0.33 * Gameplay(v_attack_buffer);
    else
        s[v_buffer_atk] = R(s, v_buffer_atk) - 1;
    // The slide cap keeps the slide's own direction.
    if (!p.backdashing && Ge(std::fabs(R(s, v_xspd)), std::fabs(R(s, v_xspd_max))) && Is_State(s, kKnockSlide))
        s[v_xspd] = R(s, v_xspd_max) * (Lt(R(s, v_xspd), 0) ? -1 : 1);
    const double cap = Equal(s[v_main_state].Get(), Value(kInWater)) ? R(s, v_yspd_max) / 2 : R(s, v_yspd_max) - 1;
    if (Gt(R(s, v_yspd), cap))
        s[v_yspd] = cap;
}

void Normal_Control(Self s, const Probe& p)
{
    if (Facing(s, p))
        return;
    Walk(s, p);
    Vertical(s, p);
    if (B(s, v_spkey) && Le(Hud(v_skill_time).Real(), 0))
        script::player_do_special(s, s, s[v_id].Get(), Hud(v_skill_active));
    // Only a backdash state the step began in moves here (a dash the special
    // just started moves from the next step on).
    if (p.backdashing) {
        if (Is_State(s, kAirBackdash))
            Air_Backdash(s, p);
        else if (Is_State(s, kDash))
            Dash(s, p);
        else
            Ground_Backdash(s, p);
    }
    Running_Drain(s);
    if (!p.backdashing && (B(s, v_atkey) || Gt(R(s, v_buffer_atk), 0))) {
        script::player_try_do_attack(s, s, s[v_id].Get(), false);
        s[v_buffer_atk] = 0;
    }
    s[v_y] = R(s, v_y) + R(s, v_yspd);
}

// One step of the selector through the in-hand slots 0 to 3, never resting on the attack slot.
void Select_Slot(Self s, int direction)
{
    auto next = [&](const Value& slot) { return Value(double((slot.Int() + direction + 4) % 4)); };
    Value slot = next(global[v_HUD_slot_selected].Get());
    if (Equal(slot, global[v_HUD_item_selected].Get()))
        slot = next(slot);
    global[v_HUD_slot_selected] = slot;
    game::ObjectVar_Set(obj::o_GUI_HUD, v_item_selector_deg_max, Hud(v_item_selector_deg_max) + Value(-120.0 * direction));
    script::HUD_update_values(s, s);
    game::ObjectVar_Set(obj::o_GUI_HUD, v_timer_update, 20);
}

void Tail(Self s)
{
    if (B(s, v_swlkey))
        Select_Slot(s, -1);
    else if (B(s, v_swrkey))
        Select_Slot(s, 1);
    if (!Is_State(s, kSurface) && B(s, v_usekey)) {
        script::player_try_do_attack(s, s, s[v_id].Get(), true);
        s[v_buffer_atk] = 0;
    }
    const bool select = B(s, v_selectkey);
    if (B(s, v_pausekey) != select && !f_instance_exists(s, obj::o_GUI_menu_pause).Bool() &&
        !script::room_get_in_cutscene(s, s).Bool()) {
        game::ObjectVar_Set(obj::o_Controller_camera, v_screen_ratio, 1);
        game::ObjectVar_Set(obj::o_Controller_camera, v_final_screen_ratio, 1);
        const Value menu = f_instance_create_depth(s, 0, 0, 0, obj::o_GUI_menu_pause);
        if (select) {
            const Self m(menu.Target());
            m[v_MENU_LABEL] = 3;
            script::event_user_exec(s, s, menu, 5);
            script::event_user_exec(s, s, menu, 7);
            const Value map = m[v_MENU_MAP_TO_POSITION].Get();
            m[v_MENU_SELECTOR_POSITION] = game::Arr({map.At(0), map.At(1), 0});
        }
        script::player_set_can_move(s, s, false);
    }
}

} // namespace

GAME_EVENT(parent_Player, Create_0)
{
    self[v_depth] = -10;
    self[v_image_index] = 0;
    self[v_image_speed] = 0.35;
    const double speed = RoomSpeed();
    self[v_xspd] = 0;
    self[v_xspd_max] = Value(2) * game::Player_Stat(self, v_TOTAL, v_SPD) / Value(100);
    self[v_yspd] = 0;
    self[v_yspd_max] = 4;
    self[v_grav] = 0.33;
    self[v_unable_t] = 0;
    Set_Main(self, kNormal);
    Set_State(self, kIdle);
    static const struct { const Var* v; bool value; } kFlags[] = {
        {&v_can_jump, false},   {&v_can_djump, false},  {&v_can_atk, true},    {&v_can_die, true},
        {&v_auto_move, false},  {&v_in_mid_air, false}, {&v_is_superhit, false}, {&v_is_pogo_jump, false},
        {&v_can_charge_stamina, true}};
    for (const auto& f : kFlags)
        self[*f.v] = f.value;
    self[v_show_outline_t] = 0;
    self[v_coyote_time] = 6 * Gameplay(v_coyote_time);
    self[v_buffer_jump] = 0;
    self[v_buffer_atk] = 0;
    self[v_in_transititon_to_left] = true;
    self[v_last_x] = self[v_xstart].Get();
    self[v_last_y] = self[v_ystart].Get();
    self[v_last_camera] = 0;
    self[v_is_running] = false;
    self[v_varcheck_t] = speed / 3;
    self[v_keycheck_t] = 2;
    self[v_colstuckcheck_t] = speed / 2;
    self[v_stuckcheck_t] = 6;
    self[v_iframes] = speed;
    self[v_combo_t] = 0;
    self[v_combo_count] = 0;
    self[v_TYPE] = "NORMAL";
    self[v_light_rad] = 76.8;
    self[v_light_rad_mult] = 1;
    // Read before the step first writes them: the actions start released,
    // the floor probe empty, the trail absent until the character adds one.
    for (const Var* flag : {&v_rkey, &v_lkey, &v_dkey, &v_atkey, &v_jkey, &v_spkey, &v_swlkey, &v_swrkey, &v_usekey,
                            &v_pausekey, &v_selectkey})
        self[*flag] = false;
    self[v__col_floor] = -4;
    self[v_trail_id] = -4;
    self[v__DIFFICULTY] = global[v_DIFFICULTY].Get();
    self[v_player_p_system] = script::particles_get_system(self, other, 0);
    self[v_player_emitter] = -1;
    if (Has_System(self))
        self[v_player_emitter] = f_part_emitter_create(self, self[v_player_p_system].Get());
    self[v_player_particles] = game::Arr({script::particles_get_particle(self, other, 20),
                                          script::particles_get_particle(self, other, 21),
                                          script::particles_get_particle(self, other, 23)});
    if (Has_System(self))
        f_part_emitter_region(self, self[v_player_p_system].Get(), self[v_player_emitter].Get(), self[v_bbox_left].Get(),
                              self[v_bbox_right].Get(), self[v_bbox_top].Get(), self[v_bbox_bottom].Get(), 1, 1);
    self[v_player_recolor] = script::game_get_settings(self, other, Name(v_VISUAL), Name(v_SHADERS), Name(v_recolor));
    self[v_player_audio_emitter] = script::audio_emit_create(self, other, self[v_x].Get(), self[v_y].Get(), 24, 80);
    script::instance_create_unique(self, other, 0, 0, obj::o_GUI_HUD, -1000);
}

GAME_EVENT(parent_Player, Destroy_0)
{
    if (Has_System(self))
        f_part_emitter_destroy(self, self[v_player_p_system].Get(), self[v_player_emitter].Get());
}

// The particles of the player's system go with it (the types are not
// systems), and so does its audio emitter: a player made again makes another.
GAME_EVENT(parent_Player, CleanUp_0)
{
    if (Has_System(self))
        f_part_particles_clear(self, self[v_player_p_system].Get());
    f_audio_emitter_free(self, self[v_player_audio_emitter].Get());
}

GAME_EVENT(parent_Player, Other_4)
{
    const bool water = Found(f_collision_point(self, R(self, v_x), R(self, v_bbox_top) + 4, obj::o_Block_Water, true, true));
    Set_Main(self, water ? kInWater : kNormal);
    if (!B(self, v_is_superhit) && !B(self, v_in_mid_air))
        Set_State(self, kIdle);
    self[v_yspd] = 0;
    self[v_auto_move] = false;
    self[v_light_rad_mult] = 1;
    self[v_combo_t] = 0;
    self[v_combo_count] = 0;
    self[v_last_x] = self[v_x].Get();
    self[v_last_y] = self[v_y].Get();
    self[v_depth] = -10;
    script::HUD_update_items(self, other);
    script::HUD_update_equip(self, other);
    script::player_update_stats(self, other);
}

GAME_EVENT(parent_Player, Alarm_2)
{
    Set_Main(self, Meeting(self, R(self, v_x), R(self, v_y), obj::o_Block_Water) ? kInWater : kNormal);
}

GAME_EVENT(parent_Player, Alarm_5)
{
    if (script::player_get_sub_state(self, other, self[v_id].Get()).Text() != "backdash" && !Is_State(self, kInteract))
        Set_State(self, kIdle);
}

GAME_EVENT(parent_Player, Alarm_6)
{
    if (!B(self, v_can_charge_stamina))
        return;
    self[v_show_outline_t] = RoomSpeed() * 2;
    self[v_can_charge_stamina] = false;
    script::sfx_play(self, other, kHurtChime, 1.1);
}

GAME_EVENT(parent_Player, Alarm_9) { self[v_can_atk] = true; }

GAME_EVENT(parent_Player, Step_0)
{
    script::audio_list_update_pos(self, other, Value(), Value());
    f_audio_emitter_position(self, self[v_player_audio_emitter].Get(), self[v_x].Get(), self[v_y].Get(), 0);
    const Value console = f_instance_find(self, obj::__ZiDevorav__, 0);
    if (Found(console) && Self(console.Target())[v_console_visible].Bool())
        return;
    if (Ge(R(self, v_varcheck_t), RoomSpeed() / 3))
        Refresh(self);
    else
        self[v_varcheck_t] = R(self, v_varcheck_t) + 1;
    Probe p;
    Read_Input(self, p);
    p.yspdAbs = std::fabs(R(self, v_yspd));
    self[v_colstuckcheck_t] = R(self, v_colstuckcheck_t) + 1;
    if (Gt(R(self, v_colstuckcheck_t), RoomSpeed() / 10)) {
        Floor_Probe(self);
        self[v_colstuckcheck_t] = 0;
    }
    Probes(self, p);
    Timers(self, p);
    if (Le(R(self, v_stuckcheck_t), 0)) {
        Stuck_Correction(self);
        self[v_stuckcheck_t] = 6;
    } else {
        self[v_stuckcheck_t] = R(self, v_stuckcheck_t) - 1;
    }
    const int64_t state = self[v_state].Get().Int64();
    switch (state) {
    case kKnockAir: Knock_Air(self); break;
    case kKnockSlide: Knock_Slide(self, p); break;
    case kSettle: Settle(self); break;
    case kTurn: Turn(self); break;
    case kDoorWalk:
    case kEdgeWalk: Transition_Walk(self, p); break;
    case kSurface: Surface(self); break;
    default: Normal_Control(self, p); break;
    }
    if (!Equal(self[v_main_state].Get(), Value(kNoControl)))
        Tail(self);
    self[v_unable_t] = Is_State(self, kIdle) ? R(self, v_unable_t) + 1 : 0;
}

// Out of any block sunk into, on a whole pixel; back where the frame began
// when a shut or locked door stands just ahead; in a ground backdash, down
// onto a slope below (at most the 15 pixels looked down).
GAME_EVENT(parent_Player, Step_2)
{
    while (Meeting(self, R(self, v_x), R(self, v_y), obj::o_Block))
        self[v_y] = std::floor(R(self, v_y) - 1);
    const double end = (Gt(R(self, v_image_xscale), 0) ? R(self, v_bbox_right) + 4 : R(self, v_bbox_left) - 4) +
                       R(self, v_xspd);
    const Value door = Line(self, R(self, v_x), R(self, v_y), end, R(self, v_y), obj::o_interact_transition_door);
    if (const Self d{Found(door) ? door.Target() : nullptr})
        if (!B(d, v_open) || B(d, v_is_locked))
            self[v_x] = f_round(self, self[v_xprevious].Get());
    if (!Is_State(self, kBackdash))
        return;
    const double feet = R(self, v_bbox_bottom);
    if (!Found(Line(self, R(self, v_x), feet, R(self, v_x), feet + 15, obj::parent_Slope, true, false)))
        return;
    const double lowest = R(self, v_y) + 15;
    while (!Found(Line(self, R(self, v_bbox_left), R(self, v_bbox_bottom), R(self, v_bbox_right), R(self, v_bbox_bottom),
                       obj::o_Block, true, false)) &&
           Lt(R(self, v_y), lowest))
        self[v_y] = std::ceil(R(self, v_y) + 1);
}

// --- contacts -------------------------------------------------------------------------------------

GAME_EVENT(parent_Player, Collision_parent_Interactive)
{
    if (Equal(self[v_main_state].Get(), Value(kNoControl)) || !Eq(R(self, v_yspd), 0) || !Pressed(self, kActionKey) ||
        script::room_get_in_cutscene(self, other).Bool() || B(other, v_is_interact) || !B(other, v_can_interact))
        return;
    Set_State(self, kInteract);
    script::event_user_exec(self, other, other[v_id].Get(), 0);
}

// An enemy's body (or, through it, an enemy's attack) hurts by contact
// when it may and the player can be hurt; the blow is followed by a burst of
// the player's particles and a second and a third of invulnerability, so a
// second enemy touching in the same frame deals nothing.
GAME_EVENT(parent_Player, Collision_parent_Enemy)
{
    const Value console = f_instance_find(self, obj::__ZiDevorav__, 0);
    if (Found(console) && Self(console.Target())[v_console_visible].Bool())
        return;
    if (game::Debug_Setting(v_CHEATS, v_untouchable).Bool() || !Le(R(other, v_col_check_time), 0) ||
        !Gt(global[v_TIMESPD].Real(), 0.75) || !Le(R(self, v_iframes), 0))
        return;
    const Value sub = script::player_get_sub_state(self, other, self[v_id].Get());
    if (sub.IsString() && (sub.Text() == "backdash" || sub.Text() == "on-hit"))
        return;
    const Value data = other[v_DATA].Get();
    if (!Gt(script::hitbox_in_hitbox(self, other, self[v_id].Get(), other[v_hitbox].Get()).Real(), 0) ||
        Equal(self[v_main_state].Get(), Value(kNoControl)) || !B(self, v_can_die) || Equal(data.Get(v_ATK), 0) ||
        !B(other, v_can_hit_player) || Equal(other[v_state].Get(), Value(int64_t(22))))
        return;
    script::player_get_hit(self, other, data.Get(v_ATK), self[v_id].Get(), other[v_id].Get(), other[v_IGNORE_DEF].Get());
    if (Has_System(self))
        script::particles_emitter_on_self(self, other, self[v_player_p_system].Get(), self[v_player_emitter].Get(),
                                          self[v_player_particles].Get().At(0), script::irand(self, other, 8, 12), Value());
    self[v_iframes] = RoomSpeed() * 1.33;
}

// An enemy's attack follows the player's own rule for enemy bodies.
GAME_EVENT(parent_Player, Collision_parent_Enemy_hitter)
{
    const Value call[] = {Value(kEventCollision), Value(obj::parent_Enemy)};
    f_event_perform.Call(self, other, call, 2);
}

// A hazard the feet reach 4 pixels into takes its share of the total health
// (defence ignored) and, when it says so, sends the player back to its last
// safe position, also when the share rounds down to nothing; never during
// a screen transition.
GAME_EVENT(parent_Player, Collision_parent_Hazard)
{
    if (game::Debug_Setting(v_CHEATS, v_untouchable).Bool() || !Eq(R(self, v_iframes), 0) ||
        !Ge(R(self, v_bbox_bottom), R(other, v_bbox_top) + 4) || f_instance_exists(self, obj::parent_Transitions).Bool())
        return;
    self[v_iframes] = RoomSpeed() * 0.66;
    const Value damage = f_floor(self, game::Player_Stat(self, v_TOTAL, v_HP) * other[v_ATK].Get());
    if (Greater(damage, 0)) {
        script::player_get_hit(self, other, damage, self[v_id].Get(), -4, true);
        script::sfx_play(self, other, kHurtSound);
    }
    if (B(other, v_MOVE_BACK))
        script::player_set_back_last_postion(self, other, self[v_id].Get(), self[v_last_camera].Get());
}

GAME_EVENT(parent_Player, Collision_o_Block_Water)
{
    if (Equal(self[v_main_state].Get(), Value(kNoControl)))
        return;
    const double head = R(self, v_bbox_top) + 4;
    const Value w = Line(self, R(self, v_bbox_left), head, R(self, v_bbox_right), head, other[v_id].Get(), false, false);
    if (Equal(w, other[v_id].Get()) && Gt(R(self, v_bbox_top), R(other, v_y) + R(other, v_y_off))) {
        if (!Is_State(self, kDuck) && Lt(game::Element_Or(global[v_Artifact].Get(), 10).Real(), 1))
            Set_State(self, kSurface);
        Set_Main(self, kInWater);
        return;
    }
    if (Equal(self[v_main_state].Get(), Value(kInWater)) && Lt(R(self, v_yspd), 0) && Held(self, kJump)) {
        Set_State(self, kRising);
        self[v_yspd] = -(R(self, v_yspd_max) * 1.05);
    }
    Set_Main(self, kNormal);
}

namespace {

// A camera-region trigger: the side of its middle the player is on picks the
// region (user event 0 the first side, 1 the second), when that side has one.
void Region_Trigger(Self self, Other other, bool firstSide, const Var& first, const Var& second)
{
    const Var& camera = firstSide ? first : second;
    if (!Gt(R(other, camera), -1))
        return;
    script::event_user_exec(self, other, other[v_id].Get(), firstSide ? 0 : 1);
    game::ObjectVar_Set(obj::o_Controller_camera, v_transition_spd, other[v_transition_speed].Get());
}

} // namespace

GAME_EVENT(parent_Player, Collision_o_tgr_rmchange_hor)
{
    Region_Trigger(self, other, Lt(R(self, v_x), R(other, v_x)), v_camera_id_left, v_camera_id_right);
}

GAME_EVENT(parent_Player, Collision_o_tgr_rmchange_ver)
{
    Region_Trigger(self, other, Lt(R(self, v_y), R(other, v_y) - 8), v_camera_id_top, v_camera_id_bottom);
}

GAME_EVENT(parent_Player, Collision_o_tgr_event)
{
    if (!Le(R(other, v_deactivate_t), 0))
        return;
    script::event_start(self, other, other[v_event_id].Get(), other[v_tgr_data].Get());
    if (!Equal(other[v_flag_id].Get(), -1))
        script::flag_set(self, other, other[v_act_id].Get(), other[v_flag_id].Get(), other[v_flag_value].Get());
    if (B(other, v_respawn_trigger))
        other[v_deactivate_t] = RoomSpeed() * 0.75;
    else
        script::del(self, other, other[v_id].Get());
}

GAME_EVENT(parent_Player, Collision_o_tgr_transition)
{
    if (Is_State(self, kEdgeWalk))
        return;
    if (Is_State(self, kBackdash) || Is_State(self, kAirBackdash))
        self[v_xspd] = -R(self, v_xspd);
    self[v_in_transititon_to_left] = Lt(R(other, v_x), R(self, v_x));
    Set_State(self, kEdgeWalk);
    script::player_set_can_move(self, other, false);
    const Value xspd = self[v_xspd].Get();
    self[v_xspd] = f_clamp(self, xspd * Value(1.25), xspd, self[v_xspd_max].Get());
    if (!B(other, v_start_transition))
        script::event_user_exec(self, other, other[v_id].Get(), 0);
}

GAME_EVENT(parent_Player, Collision_o_env_break_lamp)
{
    if (!Ge(std::fabs(R(self, v_xspd)), 0.5))
        return;
    double amp = R(other, v_moving_amp);
    if (!Eq(amp, 0)) {
        if (Lt(std::fabs(amp), 12))
            amp *= 1.25;
    } else {
        amp = 8 * (Le(R(self, v_x), R(other, v_x)) ? 1 : -1) * (R(other, v_hang_distance) / 48);
    }
    other[v_moving_amp] = f_clamp(self, amp, -12, 12);
}

GAME_EVENT(parent_Player, Collision_o_env_Grass)
{
    const bool vertical = Gt(std::fabs(R(self, v_yspd)), 0);
    if (B(other, v_die) || !(Gt(std::fabs(R(self, v_xspd)), 0) || vertical))
        return;
    other[v_wave_t] = R(other, v_wave_t) + f_sign(self, self[v_xspd].Get()).Real() * 5;
    if (vertical || script::rng(self, other, 0.075).Bool())
        script::particles_emitter_on_self(other, self, other[v_part_system].Get(), other[v_part_emitter].Get(),
                                          other[v_part_particle].Get(), 1, Value());
    if (B(other, v_can_sound)) {
        script::sfx_play(self, other, 21, 0.5, 1 + Rand(self, -0.1, 0.1));
        other[v_can_sound] = false;
    }
}

GAME_EVENT(parent_Player, Collision_o_interact_water_propulsor)
{
    const double force = R(other, v_force);
    if (!Gt(force, 1)) {
        self[v_xspd] = R(self, v_xspd) - force / 2;
        return;
    }
    const Value angle = other[v_image_angle].Get();
    const double nx = R(self, v_x) + f_lengthdir_x(self, force, angle).Real();
    const double ny = R(self, v_y) + f_lengthdir_y(self, force, angle).Real();
    if (!Found(Place(self, nx, ny, obj::o_Block))) {
        self[v_x] = nx;
        self[v_y] = ny;
    }
}

} // namespace parent_Player
