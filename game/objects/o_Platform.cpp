// o_Platform: a one-way ledge. The player stands on it by its own ground
// tests; the platform lets it drop through on down + jump (its mask goes
// empty until the player has left it), lifts a player rising through its
// top, and now and then sheds gravel, sooner while the player walks on it.
#include "player.h"

namespace o_Platform {

using namespace kit;

namespace {

constexpr int32_t kLeft = 1, kRight = 2, kDown = 4, kJump = 6;
constexpr int64_t kSettle = 12;
constexpr int32_t kRetry = 6;

bool Held(Self self, int action) { return script::key_get_hold(self, self, action).Bool(); }

// One or two pieces behind the ledge and, half the time, one in front, near
// the player when it stands on top; the clatter sounds at the last one.
void Debris(Self self, Other other, Self p)
{
    const bool front = f_choose(self, false, true).Bool();
    const Value n = script::irand(self, other, 1, 2);
    const Value left = self[v_bbox_left].Get(), right = self[v_bbox_right].Get();
    const Value top = self[v_bbox_top].Get(), bottom = self[v_bbox_bottom].Get();
    const bool onTop = !Equal(f_collision_line(self, left, top - Value(1), right, top - Value(1), p, true, true), -4);
    auto pieceX = [&] {
        if (onTop)
            return script::irand(self, other, f_max(self, p[v_x].Get() - Value(16), left),
                                 f_min(self, right, p[v_x].Get() + Value(16)));
        return script::irand(self, other, left, right);
    };
    Value x, y;
    if (front) {
        x = pieceX();
        y = script::irand(self, other, top, bottom) + Value(4);
        const Self piece(script::vfx_create_debris(self, other, x, y, 0, script::rand(self, other, 0.33, 1.33)).Target());
        piece[v_image_index] = script::irand(self, other, 0, 2);
        piece[v_depth] = -51;
        piece[v_can_collide_t] = 10;
        piece[v_die_on_t] = 6;
    }
    for (int32_t i = 0; i < n.Int(); ++i) {
        x = pieceX();
        y = script::irand(self, other, top, bottom) + Value(8);
        const Self piece(script::vfx_create_debris_back(self, other, x, y, 0, script::rand(self, other, 0.66, 1.33)).Target());
        piece[v_image_index] = script::irand(self, other, 0, 1);
        piece[v_can_collide_t] = 10;
        piece[v_die_on_t] = 6;
    }
    script::sfx_play_at(self, other, snd::snd_debris_bounce, x, y, 16, 32, 0.2);
    self[v_t_debris_create] = global[v_room_speed].Get() * script::rand(self, other, 10, 20);
}

} // namespace

GAME_EVENT(o_Platform, PreCreate_0)
{
    f_event_inherited(self);
    self[v_create_tile] = true;
}

GAME_EVENT(o_Platform, Create_0)
{
    self[v_depth] = -50;
    self[v_stuck_check] = true;
    self[v_image_speed] = 0;
    self[v_t_debris_create] = global[v_room_speed].Get() * script::irand(self, other, 5);
}

GAME_EVENT(o_Platform, Step_0)
{
    self[v_t_debris_create] -= 1;
    const Value found = game::Player_Find(self);
    if (Equal(found, -4))
        return;
    const Self p(found.Target());
    if (f_place_meeting(self, self[v_x].Get(), self[v_y].Real() - 1, p).Bool() &&
        !Equal(p[v_state].Get(), Value(kSettle))) {
        if (script::key_get_pressed(self, other, kJump).Bool() && Held(self, kDown)) {
            for (Self player : With(obj::parent_Player))
                player[v_yspd] = 0.25;
            self[v_mask_index] = spr::s_mask_passable;
            self[v_alarm][1] = kRetry;
        }
        if (Equal(p[v_yspd].Get(), 0) && (Held(self, kLeft) || Held(self, kRight)))
            self[v_t_debris_create] *= 0.95;
    }
    if (f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), p).Bool() &&
        !Equal(self[v_mask_index].Get(), spr::s_mask_passable) &&
        Less(p[v_bbox_bottom].Get(), self[v_bbox_bottom].Get() - Value(4)) && LessEq(p[v_yspd].Get(), 0.05))
        p[v_y] -= f_abs(self, p[v_yspd].Get()).Real();
    if (Less(self[v_t_debris_create].Get(), 0) && self[v_FOOTSTEP_SOUND].Text() == "gravel")
        Debris(self, other, p);
}

// Solid again once no player reaches into the ledge's cells (their height
// is 8 x image_xscale, as the game measures it).
GAME_EVENT(o_Platform, Alarm_1)
{
    const Value x = self[v_x].Get(), y = self[v_y].Get(), scale = self[v_image_xscale].Get();
    const Value player = f_collision_rectangle(self, x, y, x + Value(16) * scale, y + Value(8) * scale,
                                               obj::parent_Player, false, true);
    if (Equal(player, -4))
        self[v_mask_index] = self[v_sprite_index].Get();
    else
        self[v_alarm][1] = kRetry;
}

} // namespace o_Platform
