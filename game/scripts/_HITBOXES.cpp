// _HITBOXES: the hitbox records every attack, contact and trigger works on.
// A record is [x1, y1, x2, y2, colour] in room pixels; a box list is an
// array of records (told apart by whether element 0 is itself an array).
// The tests take edges as inclusive, so boxes that share a corner meet.
#include "state.h"

#include <limits>

namespace _HITBOXES {

using namespace kit;

namespace {

constexpr double kGreen = 65280;
constexpr double kAttackRed = 255;

bool Is_BoxList(const Value& boxes) { return boxes.IsArray() && boxes.At(0).IsArray(); }

// rectangle_in_rectangle of source inside destination: 0 apart, 1 wholly
// inside, 2 meeting otherwise.
Value In_Rect(Self self, const Value& source, const Value& dest)
{
    return f_rectangle_in_rectangle(self, source.At(0), source.At(1), source.At(2), source.At(3), dest.At(0),
                                    dest.At(1), dest.At(2), dest.At(3));
}

bool Meets(Self self, const Value& source, const Value& dest) { return Greater(In_Rect(self, source, dest), 0); }

Value Bbox(Self who, double margin, const Value& colour)
{
    return game::Arr({who[v_bbox_left].Get() - Value(margin), who[v_bbox_top].Get() - Value(margin),
                      who[v_bbox_right].Get() + Value(margin), who[v_bbox_bottom].Get() + Value(margin), colour});
}

// The record of `boxes` nearest to (px, py) by its corners, among those
// `keep` accepts; the earlier of two at the same distance stays.
template <class Keep>
Value Nearest_Box(Self self, const Value& boxes, const Value& px, const Value& py, Keep keep)
{
    double best = std::numeric_limits<double>::infinity();
    Value nearest;
    for (int32_t i = 0; i < boxes.Length(); ++i) {
        const Value box = boxes.At(i);
        if (!keep(box))
            continue;
        const Value corners = script::hitbox_get_corners(self, self, box);
        for (int32_t c = 0; c < 4; ++c) {
            const double d = f_point_distance(self, px, py, corners.At(c).At(0), corners.At(c).At(1)).Real();
            if (Less(d, best)) {
                best = d;
                nearest = box;
            }
        }
    }
    return nearest;
}

} // namespace

// Each record of boxes (one record or a list), filled at a quarter alpha and
// outlined, relative to the view; in the given colour, else each its own.
GAME_SCRIPT(draw_hitbox)
{
    const Value boxes = args[0];
    const Value camera = self[v_view_camera][0].Get();
    const Value cx = f_camera_get_view_x(self, camera), cy = f_camera_get_view_y(self, camera);
    f_draw_set_alpha(self, 1);
    const int32_t count = Is_BoxList(boxes) ? boxes.Length() : 1;
    for (int32_t i = 0; i < count; ++i) {
        const Value r = Is_BoxList(boxes) ? boxes.At(i) : boxes;
        f_draw_set_colour(self, args.Count() >= 2 ? args[1] : r.At(4));
        const Value x1 = r.At(0) - cx, y1 = r.At(1) - cy, x2 = r.At(2) - cx, y2 = r.At(3) - cy;
        f_draw_set_alpha(self, 0.25);
        f_draw_rectangle(self, x1, y1, x2, y2, false);
        f_draw_set_alpha(self, 1);
        f_draw_rectangle(self, x1, y1, x2, y2, true);
    }
    return Value();
}

// b's rectangle tested inside a's (a record, or an instance's bounding box).
GAME_SCRIPT(hitbox_in_hitbox)
{
    const Value a = args[0];
    const Value dest = a.IsArray() ? a : Bbox(Self(a.Target()), 0, kGreen);
    return In_Rect(self, args[1], dest);
}

GAME_SCRIPT(hitbox_get_object)
{
    const Value box = args[1];
    return f_collision_rectangle(self, box.At(0), box.At(1), box.At(2), box.At(3), args[0], false, true);
}

GAME_SCRIPT(hitbox_get_objects)
{
    const Value box = args[1];
    return f_collision_rectangle_list(self, box.At(0), box.At(1), box.At(2), box.At(3), args[0], false, true, args[2],
                                      false);
}

// The one enemy collision_rectangle reports, with the first box of its
// hurtbox (every box of a list is tried) that the box meets; else -4.
GAME_SCRIPT(hitbox_get_enemy)
{
    const Value box = args[1];
    const Value enemy = f_collision_rectangle(self, box.At(0), box.At(1), box.At(2), box.At(3), args[0], false, true);
    if (Equal(enemy, -4))
        return -4;
    const Value hb = Self(enemy.Target())[v_hurtbox].Get();
    if (Is_BoxList(hb)) {
        for (int32_t i = 0; i < hb.Length(); ++i)
            if (Meets(self, box, hb.At(i)))
                return game::Arr({enemy, hb.At(i)});
        return -4;
    }
    return Meets(self, box, hb) ? game::Arr({enemy, hb}) : Value(-4);
}

// Every enemy whose hurtbox the box meets, nearest first, each paired with
// the box it is struck through. Each box of a box list is tested: of those
// the box meets, the one nearest to `from` is the pair's; an enemy none of
// whose boxes is met is left out, as one whose single record is missed.
GAME_SCRIPT(hitbox_get_enemies)
{
    const Value object = args[0], from = args[1], box = args[2], list = args[3];
    const Value n = f_collision_rectangle_list(self, box.At(0), box.At(1), box.At(2), box.At(3), object, false, true,
                                               list, true);
    Value result = Value::NewArray();
    int32_t count = 0;
    const bool hasFrom = f_instance_exists(self, from).Bool();
    const Self origin(hasFrom ? from.Target() : nullptr);
    for (int32_t i = 0; Less(i, n); ++i) {
        const Value enemy = f_ds_list_find_value(self, list, i);
        const Value hb = Self(enemy.Target())[v_hurtbox].Get();
        if (Is_BoxList(hb)) {
            auto met = [&](const Value& r) { return Meets(self, box, r); };
            const Value px = hasFrom ? origin[v_x].Get() : Value(0), py = hasFrom ? origin[v_y].Get() : Value(0);
            const Value struck = Nearest_Box(self, hb, px, py, met);
            if (!struck.IsUndefined())
                result[count++] = game::Arr({enemy, struck});
        } else if (Meets(self, box, hb)) {
            result[count++] = game::Arr({enemy, hb});
        }
    }
    return result;
}

GAME_SCRIPT(hitbox_get_corners)
{
    const Value b = args[0];
    return game::Arr({game::Arr({b.At(0), b.At(1)}), game::Arr({b.At(2), b.At(1)}), game::Arr({b.At(0), b.At(3)}),
                      game::Arr({b.At(2), b.At(3)})});
}

// The record of target's hurtbox nearest to from's position by its corners.
GAME_SCRIPT(hitbox_get_nearest_box)
{
    const Value from = args[0], target = args[1];
    if (!f_instance_exists(self, from).Bool() || !f_instance_exists(self, target).Bool())
        return script::hitbox_set_default(self, other);
    const Self origin(from.Target());
    const Value hb = Self(target.Target())[v_hurtbox].Get();
    if (!Is_BoxList(hb))
        return hb;
    return Nearest_Box(self, hb, origin[v_x].Get(), origin[v_y].Get(), [](const Value&) { return true; });
}

GAME_SCRIPT(hitbox_set)
{
    return game::Arr({args[0], args[1], args[2], args[3], args.Count() < 5 ? Value(kGreen) : args[4]});
}

GAME_SCRIPT(hitbox_set_default) { return Bbox(self, 0, kGreen); }

GAME_SCRIPT(hitbox_set_empty) { return game::Arr({-1000, -1000, -1000, -1000, Or(args[0], kGreen)}); }

GAME_SCRIPT(hitbox_update) { return Bbox(self, Or(args[1], 0).Real(), args[0].At(4)); }

// The attack's box from its own bounding box: a sword swing widened
// sideways (by 4 when pointing up or down, else 2), a dagger's or pickaxe's
// as it is; any other sprite gives the box just outside the room.
GAME_SCRIPT(hitbox_update_attack)
{
    const Value sprite = args[0];
    auto any = [&](std::initializer_list<int32_t> sprites) {
        for (const int32_t s : sprites)
            if (Equal(sprite, s))
                return true;
        return false;
    };
    if (any({spr::s_vfx_attack_dealer_sword_00, spr::s_vfx_attack_dealer_sword_01, spr::s_vfx_attack_dealer_sword_02})) {
        const double widen = GreaterEq(f_abs(self, self[v_image_angle].Get()), 90) ? 4 : 2;
        return game::Arr({self[v_bbox_left].Get() - Value(widen), self[v_bbox_top].Get(),
                          self[v_bbox_right].Get() + Value(widen), self[v_bbox_bottom].Get(), kAttackRed});
    }
    if (any({spr::s_vfx_attack_dealer_dagger_00, spr::s_vfx_attack_dealer_dagger_01, spr::s_vfx_attack_dealer_dagger_02,
             spr::s_vfx_attack_dealer_dagger_03, spr::s_vfx_attack_dealer_dagger_04,
             spr::s_vfx_attack_dealer_pickaxe_00, spr::s_vfx_attack_dealer_pickaxe_01}))
        return Bbox(self, 0, kAttackRed);
    return game::Arr({-1, -1, -1, -1, kAttackRed});
}

GAME_GLOBAL_SCRIPT(_HITBOXES) {}

} // namespace _HITBOXES
