// o_enm_Flower_00: a plant hidden in the ground that rises when it sees the
// player, glows while it watches and, with the player in range, raises vines
// on both sides of itself at fixed distances wherever solid ground lies.
#include "flower.h"

namespace o_enm_Flower_00 {

using namespace kit;

namespace {
constexpr flower::Kind kKind{5, 100, 25, 96, 65280, true};
constexpr double kVineSound = 42;
} // namespace

GAME_EVENT(o_enm_Flower_00, PreCreate_0)
{
    f_event_inherited(self);
    self[v_vines_qty] = 3;
    self[v_vines_sep] = 16;
}

GAME_EVENT(o_enm_Flower_00, Create_0)
{
    flower::Create(self, other, kKind);
    Value data = self[v_DATA].Get();
    data.Set(v_SCR, 100);
    const Value l = self[v_bbox_left].Get(), t = self[v_bbox_top].Get(), r = self[v_bbox_right].Get(),
                b = self[v_bbox_bottom].Get();
    self[v_hurtbox] = game::Arr({script::hitbox_set(self, other, l + Value(8), t, r - Value(8), t + Value(8), 65535),
                                 script::hitbox_set(self, other, l, t + Value(10), r, b, 65280)});
    self[v_hitbox] = script::hitbox_set(self, other, l + Value(3), t + Value(12), r - Value(3), b, 255);
}

GAME_EVENT(o_enm_Flower_00, Step_0)
{
    f_event_inherited(self);
    flower::Step(self, other, kKind, [&] {
        const double x = self[v_x].Real();
        const Value y = self[v_y].Get();
        for (int32_t i = 1; LessEq(i, self[v_vines_qty].Get()); ++i) {
            const double offset = 2.0 * i * self[v_vines_sep].Real();
            for (const double vx : {x + offset, x - offset})
                if (f_position_meeting(self, vx, y + Value(1), obj::o_Block).Bool())
                    f_instance_create_depth(self, vx, y, self[v_depth].Real() + 5, obj::o_enm_hit_vine);
        }
        script::sfx_play(self, other, kVineSound, 0.8, Value(1) + script::rand(self, other, -0.1, 0.1));
        self[v_state] = Value(flower::kRecovering);
    });
}

GAME_EVENT(o_enm_Flower_00, Draw_0) { flower::Draw(self, kKind, self[v_image_alpha].Get() * Value(0.33)); }

} // namespace o_enm_Flower_00
