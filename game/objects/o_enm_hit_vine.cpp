// o_enm_hit_vine: a flower's attack. It climbs out of any block it was made
// in, grows to full size (harmless while it grows: its box is parked outside
// the room), rises to frame 5, stands for two thirds of a second, sinks back
// and shrinks away. Its standing box is as wide as the vine and 8 pixels
// tall a frame, rebuilt on the steps its contact countdown reaches 0.
#include "state.h"

namespace o_enm_hit_vine {

using namespace kit;

namespace {

constexpr int64_t kGrowing = 23, kRising = 26, kSinking = 28;

Value Parked(Self self, Other other, double colour) { return script::hitbox_set(self, other, -32, -32, -16, -16, colour); }

Value Standing(Self self, Other other)
{
    const Value bottom = self[v_bbox_bottom].Get();
    return script::hitbox_set(self, other, self[v_bbox_left].Get(), bottom - Value(8) * self[v_image_index].Get(),
                              self[v_bbox_right].Get(), bottom, 255);
}

// n pieces of debris at the vine's foot.
void Debris(Self self, Other other, const Value& n, double xs, double ys0, double ys1, std::initializer_list<Value> frames)
{
    for (int32_t i = 0; i < n.Int(); ++i) {
        const Self piece(script::vfx_create(self, other, self[v_x].Get(), self[v_y].Get(), obj::o_vfx_debris).Target());
        piece[v_xspd] = script::rand(self, other, -xs, xs);
        piece[v_yspd] = script::rand(self, other, ys0, ys1);
        const Value* f = frames.begin();
        piece[v_image_index] = frames.size() == 2 ? f_choose(self, f[0], f[1]) : f_choose(self, f[0], f[1], f[2]);
    }
}

bool Colliding(Self self) { return Equal(self[v_col_check_time].Get(), 0); }

} // namespace

GAME_EVENT(o_enm_hit_vine, Create_0)
{
    f_event_inherited(self);
    self[v_image_xscale] = 0;
    self[v_image_yscale] = 0;
    Value data = self[v_DATA].Get();
    data.Set(v_ATK, 20);
    data.Set(v_TYPE, "EARTH");
    self[v_state] = Value(kGrowing);
    self[v_hitbox] = Parked(self, other, 65280);
    self[v_die_check_timer] = global[v_room_speed].Get() * Value(0.66);
    while (!Equal(f_collision_point(self, self[v_x].Get(), self[v_y].Real() - 4, obj::o_Block, true, true), -4))
        self[v_y] -= 4;
    Debris(self, other, f_irandom(self, 2) + Value(1), 0.5, -1, -0.5, {0, 1});
}

GAME_EVENT(o_enm_hit_vine, Step_0)
{
    f_event_inherited(self);
    const Value state = self[v_state].Get();
    if (Equal(state, Value(kRising))) {
        const Value next = self[v_image_index].Get() + Value(0.25);
        self[v_image_index] = Less(next, 5) ? next : Value(5);
        if (Colliding(self))
            self[v_hitbox] = Standing(self, other);
        if (Equal(self[v_image_index].Get(), 5)) {
            self[v_die_check_timer] -= 1;
            if (LessEq(self[v_die_check_timer].Get(), 0))
                self[v_state] = Value(kSinking);
        }
    } else if (Equal(state, Value(kSinking))) {
        const Value next = self[v_image_index].Get() - Value(0.2);
        self[v_image_index] = Greater(next, 0) ? next : Value(0);
        if (!Equal(self[v_image_index].Get(), 0)) {
            if (Colliding(self))
                self[v_hitbox] = Standing(self, other);
        } else {
            self[v_hitbox] = Parked(self, other, 255);
            self[v_image_yscale] -= 0.25;
            self[v_image_xscale] = self[v_image_yscale].Get();
            if (LessEq(self[v_image_yscale].Get(), 0))
                script::del(self, other);
        }
    } else {
        const Value grown = self[v_image_yscale].Get() + Value(0.05);
        self[v_image_yscale] = Less(self[v_image_yscale].Get(), 1) ? grown : Value(1);
        self[v_image_xscale] = self[v_image_yscale].Get();
        if (Equal(self[v_image_yscale].Get(), 1)) {
            Debris(self, other, script::irand(self, other, 2, 4), 1, -2, -1.5, {1, 2, 3});
            self[v_state] = Value(kRising);
        }
    }
}

} // namespace o_enm_hit_vine
