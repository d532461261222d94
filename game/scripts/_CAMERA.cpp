// _CAMERA: the camera's face for the rest of the game. The setters write the
// camera controller's variables through its object index (nothing happens
// while there is none); its next Step turns them into motion. The getters
// read the controller, or the view values the main controller mirrors.
#include "state.h"

namespace _CAMERA {

using namespace kit;

namespace {

constexpr int32_t kNoone = -4;

// A new pair: the camera keeps its border pairs as values of their own.
Value Pair(const Value& a, const Value& b) { return game::Arr({a, b}); }

Value Camera(const Var& v) { return game::ObjectVar_Get(obj::o_Controller_camera, v); }
// Written on every controller, as a write through the object index is; none, nothing written.
void SetCamera(const Var& v, const Value& value)
{
    for (Self c : With(obj::o_Controller_camera))
        c[v] = value;
}

// One element of a border pair on every controller.
void SetBorder(const Var& pair, int32_t i, const Value& value)
{
    for (Self c : With(obj::o_Controller_camera)) {
        Value p = c[pair].Get();
        Value copy = Pair(p.At(0), p.At(1));
        copy[i] = value;
        c[pair] = copy;
    }
}

Value Main(const Var& v) { return game::ObjectVar_Get(obj::o_Controller_main, v); }

} // namespace

// Returns the controller's object index when it exists; noone and no change otherwise.
GAME_SCRIPT(camera_set_config)
{
    if (!f_instance_exists(self, obj::o_Controller_camera).Bool())
        return kNoone;
    // The omitted positions are read before anything is written.
    const Value x = Or(args[1], Camera(v_x)), y = Or(args[2], Camera(v_y));
    const Value xTo = Or(args[3], Camera(v_x)), yTo = Or(args[4], Camera(v_y));
    const Value speed = Or(args[5], Camera(v_vw_spd));
    SetCamera(v_camera_object_to_follow, args[0].Bool() ? obj::parent_Player : kNoone);
    SetCamera(v_x, x);
    SetCamera(v_y, y);
    SetCamera(v_xTo, xTo);
    SetCamera(v_yTo, yTo);
    SetCamera(v_vw_spd, speed);
    return obj::o_Controller_camera;
}

// The first region in instance order that carries the number is put in force.
GAME_SCRIPT(camera_set_by_view_id)
{
    Value region;
    for (Self r : With(obj::o_rm_camera_view))
        if (Equal(r[v_camera_id].Get(), args[0])) {
            region = r[v_id].Get();
            break;
        }
    if (region.IsUndefined())
        return Value();
    const Self r(region.Target());
    const Value xl = r[v_x_limits].Get(), yl = r[v_y_limits].Get();
    SetCamera(v_camera_setting_id, region);
    // The right and bottom limits go in as the width and height, as the
    // game always passed them: the rectangle reaches past the region, never
    // short of it while its left and top are not negative.
    f_instance_activate_region(self, xl.At(0), yl.At(0), xl.At(1), yl.At(1), true);
    script::camera_set_borders(self, other, xl, yl);
    script::event_start(self, other, 15, r[v_area_darkness].Get());
    return Value();
}

GAME_SCRIPT(camera_set_object_to_follow)
{
    SetCamera(v_camera_object_to_follow, args[0]);
    return Value();
}

// The point is approached only while nothing is followed.
GAME_SCRIPT(camera_move_to)
{
    const Value speed = Or(args[2], Camera(v_vw_spd));
    SetCamera(v_xTo, args[0]);
    SetCamera(v_yTo, args[1]);
    SetCamera(v_vw_spd, speed);
    return Value();
}

GAME_SCRIPT(camera_set_zoom)
{
    const int32_t n = args.Count();
    if (n > 1 && !args[1].IsUndefined()) {
        SetCamera(v_camera_object_to_follow, kNoone);
        SetCamera(v_xTo, ReadThrough(args[1], v_x, self, other));
        SetCamera(v_yTo, ReadThrough(args[1], v_y, self, other));
    }
    if (n == 1)
        SetCamera(v_camera_object_to_follow, obj::parent_Player);
    if (n > 2) {
        SetCamera(v_zoom_spd, args[2]);
        SetCamera(v_vw_spd, 10);
    }
    SetCamera(v_final_screen_ratio, args[0]);
    return Value();
}

GAME_SCRIPT(camera_set_xborders)
{
    SetBorder(v_xborder_final, 0, args[0]);
    SetBorder(v_xborder_final, 1, args[1]);
    return Value();
}

GAME_SCRIPT(camera_set_yborders)
{
    SetBorder(v_yborder_final, 0, args[0]);
    SetBorder(v_yborder_final, 1, args[1]);
    return Value();
}

// The vertical pair is left alone when either of its ends is noone.
GAME_SCRIPT(camera_set_borders)
{
    const Value xs = args[0], ys = Or(args[1], Pair(kNoone, kNoone));
    script::camera_set_xborders(self, other, xs.At(0), xs.At(1));
    if (!Equal(ys.At(0), kNoone) && !Equal(ys.At(1), kNoone))
        script::camera_set_yborders(self, other, ys.At(0), ys.At(1));
    return Value();
}

// A new shake replaces the running one; 0 leaves it running.
GAME_SCRIPT(camera_set_shake)
{
    const Value amount = f_abs(self, args[0]);
    if (Greater(amount, 0))
        SetCamera(v_shake, amount / Value(100));
    return Value();
}

GAME_SCRIPT(camera_reset)
{
    for (Self c : With(obj::o_Controller_camera))
        f_event_perform(c, 0, 0);
    return Value();
}

GAME_SCRIPT(camera_get_width) { return Main(v_CAMERA_W); }
GAME_SCRIPT(camera_get_height) { return Main(v_CAMERA_H); }
GAME_SCRIPT(camera_get_x) { return Main(v_VW_X); }
GAME_SCRIPT(camera_get_y) { return Main(v_VW_Y); }
GAME_SCRIPT(camera_get_xborders) { return Camera(v_xborder_final); }
GAME_SCRIPT(camera_get_zoom) { return Camera(v_screen_ratio); }

GAME_GLOBAL_SCRIPT(_CAMERA) {}

} // namespace _CAMERA
