// parent_NPC: the non-player characters. Story events, dialogue ends and
// cutscenes tell them where to walk (xTo), whom to face on arriving
// (object_to_watch), when to stand up (duck_to_idle) or knock them back
// (state 19); the state machine below carries it out and falls back to
// standing still. The individual NPCs only give their sprites.
#include "state.h"

namespace parent_NPC {

using namespace kit;

namespace {

constexpr int32_t kIdle = 3, kDuck = 4, kMove = 5, kFall = 10, kRecoil = 12, kTurn = 18, kHit = 19;
constexpr int32_t kNoone = -4;
constexpr double kKnockGravity = 0.33 * 0.66;
constexpr int32_t kSplashSound = snd::snd_water_splash;

Value Line(Self self, const Value& x1, const Value& y1, const Value& x2, const Value& y2, int32_t object)
{
    return f_collision_line(self, x1, y1, x2, y2, object, true, true);
}

Value Box(Self self, const Value& x1, const Value& y1, const Value& x2, const Value& y2, int32_t object)
{
    return f_collision_rectangle(self, x1, y1, x2, y2, object, true, true);
}

bool None(const Value& found) { return Equal(found, kNoone); }

// The next frame advance would wrap the animation.
bool AnimationEnds(Self self)
{
    return GreaterEq(self[v_image_index].Get() + self[v_image_speed].Get(), self[v_image_number].Get());
}

bool Near(Self self, Other other, const Value& a, const Value& b, double within)
{
    return script::near(self, other, a, b, within).Bool();
}

void Idle(Self self, Other other)
{
    self[v_image_speed] = 0;
    self[v_xspd] = 0;
    const Value bottom = self[v_bbox_bottom].Get() + Value(1);
    if (self[v_npc_should_fall].Bool() &&
        None(Line(self, self[v_bbox_left].Get(), bottom, self[v_bbox_right].Get(), bottom, obj::parent_Floor)))
        self[v_state] = kFall;
    if (!Near(self, other, self[v_x].Get(), self[v_xTo].Get(), 2) &&
        (!Equal(self[v_xTo].Get(), kNoone) || !Equal(self[v_yTo].Get(), kNoone)))
        self[v_state] = kMove;
}

// The water's splash, in the context of the water body the NPC walks in.
void Splash(Self water, Self npc)
{
    const Value x = npc[v_x].Get();
    const Value surface = water[v_y].Get() + water[v_y_off].Get();
    const Value system = water[v_part_system].Get();
    const Value emitters = water[v_part_emitter].Get(), particles = water[v_part_particle].Get();
    script::sfx_play(water, npc, kSplashSound, 0.55, Value(0.9) + script::rand(water, npc, -0.05, 0.05));
    f_part_emitter_region(water, system, emitters.At(0), x - Value(12), x + Value(12), surface + Value(4),
                          surface + Value(6), 0, 1);
    f_part_emitter_burst(water, system, emitters.At(0), particles.At(0),
                         script::particles_set_value(water, npc, script::irand(water, npc, 15, 25)));
    f_part_emitter_region(water, system, emitters.At(1), x - Value(8), x + Value(8), surface + Value(5),
                          surface + Value(5), 0, 0);
    f_part_emitter_burst(water, system, emitters.At(1), particles.At(1), script::particles_set_value(water, npc, 4));
}

void Move(Self self, Other other)
{
    const Value facing = self[v_image_xscale].Get();
    const Value direction = f_sign(self, self[v_xTo].Get() - self[v_x].Get());
    if (!Equal(direction, facing) && !Equal(direction, 0)) {
        self[v_image_index] = 0;
        self[v_state] = kTurn;
    }
    self[v_image_speed] = 0.66;
    self[v_xspd] = f_lerp(self, self[v_xspd].Get(), self[v_max_xspd].Get() * facing, 0.2);
    const Value column = (Equal(facing, -1) ? self[v_bbox_left].Get() : self[v_bbox_right].Get()) + self[v_xspd].Get();
    if (None(Line(self, column, self[v_bbox_top].Get(), column, self[v_bbox_bottom].Get() - Value(4), obj::o_Block)) ||
        self[v_ignore_walls].Bool())
        self[v_x] += self[v_xspd].Real();
    const Value water =
        f_collision_point(self, self[v_x].Get(), self[v_bbox_bottom].Get(), obj::o_Block_Water, false, true);
    if (!None(water)) {
        self[v_t_water_splash] += 1;
        if (GreaterEq(self[v_t_water_splash].Get(), global[v_room_speed].Get() * Value(0.16))) {
            Splash(Self(water.Target()), self);
            self[v_t_water_splash] = 0;
        }
    }
    if (Near(self, other, self[v_x].Get(), self[v_xTo].Get(), 2)) {
        self[v_state] = kRecoil;
        const Value watched = self[v_object_to_watch].Get();
        if (!Equal(watched, kNoone)) {
            const Value side = f_sign(self, ReadThrough(watched, v_x, self, other) - self[v_x].Get());
            if (!Equal(side, 0) && !Equal(side, self[v_image_xscale].Get())) {
                self[v_state] = kTurn;
                self[v_object_to_watch] = kNoone;
            }
        }
    }
}

void Turn(Self self, Other)
{
    self[v_image_speed] = 1;
    if (AnimationEnds(self)) {
        self[v_state] = kMove;
        self[v_image_xscale] = Value(0) - self[v_image_xscale].Get();
    }
}

void Recoil(Self self, Other)
{
    self[v_image_speed] = 0.8;
    self[v_xspd] = 0;
    if (AnimationEnds(self))
        self[v_state] = kIdle;
}

// Knocked through the air until the bottom edge meets ground.
void Hit(Self self, Other other)
{
    self[v_image_speed] = 0;
    self[v_image_index] = script::image_loop_index(self, other, 0, 6, 0.25);
    self[v_xspd] *= 0.99;
    self[v_yspd] += kKnockGravity;
    const Value maxX = self[v_max_xspd].Get(), maxY = self[v_max_yspd].Get();
    self[v_xspd] = f_clamp(self, self[v_xspd].Get(), Value(0) - maxX, maxX);
    self[v_yspd] = f_clamp(self, self[v_yspd].Get(), Value(0) - maxY, maxY);
    const Value bottom = self[v_bbox_bottom].Get();
    const Value wall =
        Box(self, self[v_bbox_left].Get(), self[v_bbox_top].Get(), self[v_bbox_right].Get(), bottom - Value(2), obj::o_Block);
    const Value ground = Line(self, self[v_bbox_left].Get() + Value(1), bottom, self[v_bbox_right].Get() - Value(1),
                              bottom, obj::parent_Floor);
    if (None(wall))
        self[v_x] += self[v_xspd].Real();
    if (None(ground)) {
        self[v_y] += self[v_yspd].Real();
        return;
    }
    while (f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), ground).Bool())
        self[v_y] = f_round(self, self[v_y].Get() - Value(1));
    self[v_xspd] = 0;
    self[v_yspd] = 0;
    self[v_state] = kRecoil;
}

void Duck(Self self, Other)
{
    if (self[v_duck_to_idle].Bool()) {
        self[v_image_speed] = -1;
        if (LessEq(self[v_image_index].Get() + self[v_image_speed].Get(), 0)) {
            self[v_image_index] = 0;
            self[v_image_speed] = 0;
            self[v_state] = kIdle;
            self[v_duck_to_idle] = false;
        }
        return;
    }
    self[v_image_speed] = 1;
    if (AnimationEnds(self)) {
        self[v_image_index] = self[v_image_number].Get() - Value(1);
        self[v_image_speed] = 0;
    }
}

// Falls until the body, less its bottom two rows, meets a wall block; lands on its top.
// The fall goes the way gravity pulls and never against it: a gravity below
// 0 (the double floating up in the intro) makes it rise as fast as it would
// fall, where a floor clamp would hold it still.
void Fall(Self self, Other other)
{
    const Value speed = self[v_yspd].Get() + self[v_grav].Get(), most = self[v_max_yspd].Get();
    self[v_yspd] = Less(self[v_grav].Get(), 0) ? f_clamp(self, speed, Value(0) - most, 0) : f_clamp(self, speed, 0, most);
    self[v_y] += self[v_yspd].Real();
    if (Less(self[v_image_index].Get(), 5))
        self[v_image_index] += 0.2;
    else
        self[v_image_index] = script::image_loop_index(self, other, 5, self[v_image_number].Get() - Value(1), 0.2);
    const Value block = Box(self, self[v_bbox_left].Get(), self[v_bbox_top].Get(), self[v_bbox_right].Get(),
                            self[v_bbox_bottom].Get() - Value(2), obj::o_Block);
    if (None(block))
        return;
    self[v_state] = kRecoil;
    self[v_yspd] = 0;
    const Value sprite = self[v_sprite_index].Get();
    self[v_y] = Self(block.Target())[v_bbox_top].Get() - f_sprite_get_height(self, sprite) +
                f_sprite_get_yoffset(self, sprite);
}

struct Branch {
    int32_t state;
    const Var* sprite;
    void (*run)(Self, Other);
};
const Branch kBranches[] = {
    {kIdle, &v_IDLE, Idle},
    {kMove, &v_MOVE, Move},
    {kTurn, &v_TURN, Turn},
    {kRecoil, &v_RECOIL, Recoil},
    {kHit, &v_HITTED, Hit},
    {kDuck, &v_DUCK, Duck},
    {kFall, &v_FALL, Fall},
};

} // namespace

GAME_EVENT(parent_NPC, PreCreate_0)
{
    f_event_inherited(self);
    self[v_START_STATE] = kIdle;
    self[v_IS_PLAYER] = false;
}

GAME_EVENT(parent_NPC, Create_0)
{
    self[v_image_speed] = 0;
    self[v_depth] = -10;
    self[v_is_player] = self[v_IS_PLAYER].Get();
    self[v_state] = self[v_START_STATE].Get();
    self[v_grav] = 0.33;
    self[v_max_xspd] = 2;
    self[v_max_yspd] = 4;
    self[v_xspd] = 0;
    self[v_yspd] = 0;
    self[v_xTo] = kNoone;
    self[v_yTo] = kNoone;
    self[v_object_to_watch] = kNoone;
    self[v_duck_to_idle] = false;
    self[v_ignore_walls] = false;
    self[v_npc_should_fall] = true;
    self[v_col] = 16777215;
    self[v_r] = self[v_is_player].Bool() ? 76.8 : 32;
    Value sheet = Value::NewStruct();
    for (const Var* member : {&v_IDLE, &v_MOVE, &v_TURN, &v_JUMP, &v_FALL, &v_HITTED, &v_DUCK})
        sheet.Set(*member, -1);
    self[v_SPRITESHEET] = sheet;
    self[v_t_water_splash] = 0;
}

GAME_EVENT(parent_NPC, Step_0)
{
    const Value state = self[v_state].Get();
    for (const Branch& b : kBranches)
        if (Equal(state, b.state)) {
            self[v_sprite_index] = self[v_SPRITESHEET].Get().Get(*b.sprite);
            b.run(self, other);
            return;
        }
}

// Out of the ground it stands in, a whole pixel at a time.
GAME_EVENT(parent_NPC, Step_2)
{
    while (f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), obj::parent_Slope).Bool())
        self[v_y] = f_round(self, self[v_y].Get() - Value(1));
}

GAME_EVENT(parent_NPC, CleanUp_0) { self[v_SPRITESHEET] = Value(); }

} // namespace parent_NPC
