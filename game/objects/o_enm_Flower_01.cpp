// o_enm_Flower_01: a plant hidden in the ground that rises when it sees the
// player and, with the player in range, raises one vine on the ground under
// the player; with no ground close below the player it gives up the attack.
#include "flower.h"

namespace o_enm_Flower_01 {

using namespace kit;

namespace {
constexpr flower::Kind kKind{0, 10000, 35, 112, 65535, false};
} // namespace

GAME_EVENT(o_enm_Flower_01, Create_0)
{
    flower::Create(self, other, kKind);
    self[v_hurtbox] = script::hitbox_set_default(self, other);
    self[v_hitbox] = script::hitbox_set(self, other, self[v_bbox_left].Get() + Value(3), self[v_bbox_top].Get() + Value(12),
                                        self[v_bbox_right].Get() - Value(3), self[v_bbox_bottom].Get(), 65280);
}

GAME_EVENT(o_enm_Flower_01, Step_0)
{
    f_event_inherited(self);
    flower::Step(self, other, kKind, [&] {
        const Self p(game::Player_Find(self).Target());
        if (!p)
            return;
        const Value px = p[v_x].Get(), py = p[v_y].Get();
        for (double dy = 8; dy < 48; dy += 2) {
            const Value gy = py + Value(1 + dy);
            if (f_position_meeting(self, px, gy, obj::o_Block).Bool() || f_position_meeting(self, px, gy, obj::o_Platform).Bool()) {
                f_instance_create_depth(self, px, gy, self[v_depth].Real() + 5, obj::o_enm_hit_vine);
                self[v_state] = Value(flower::kRecovering);
                return;
            }
        }
        self[v_state] = Value(flower::kIdle);
    });
}

GAME_EVENT(o_enm_Flower_01, Draw_0) { flower::Draw(self, kKind, 0.33); }

} // namespace o_enm_Flower_01
