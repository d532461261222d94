// o_Controller_camera: the one persistent camera controller. It drives view
// 0's camera: each step it moves its centre towards a target (a point ahead
// of the player, or one the camera scripts set), eases its borders and zoom
// towards their targets, adds the region's swing and a decaying shake, places
// the view and hands the shake on to the gamepad's motors. On request it
// shows the whole room for one frame and saves it as a picture.
#include "state.h"

namespace o_Controller_camera {

using namespace kit;

namespace {

constexpr int32_t kNoone = -4;
constexpr double kBaseWidth = 384, kBaseHeight = 216;
constexpr int32_t kStatePassing = 7, kStateHeld = 8, kStateDucking = 4;
constexpr int32_t kActionUp = 3, kActionDown = 4;
constexpr int32_t kScreenshotBackdrop = 1967879;

Value Pair(const Value& a, const Value& b) { return game::Arr({a, b}); }
Value Copy(const Value& pair) { return Pair(pair.At(0), pair.At(1)); }

void LookAt(Self self, const Value& x, const Value& y)
{
    f_camera_set_view_mat(self, self[v_camera_id].Get(), f_matrix_build_lookat(self, x, y, -1000, x, y, 1000, 0, 1, 0));
}

// The current border pair eases towards its target, element by element.
void EaseBorder(Self self, const Var& current, const Var& target, int32_t i, const Value& factor)
{
    Value now = self[current].Get();
    const Value to = self[target].Get();
    if (Equal(now.At(i), to.At(i)))
        return;
    Value eased = Copy(now);
    eased[i] = f_lerp(self, now.At(i), to.At(i), factor);
    self[current] = eased;
}

// How far above or below the player the camera looks.
double LookOffset(Self self, Self player)
{
    const bool up = script::key_get_hold(self, self, kActionUp).Bool();
    const bool down = script::key_get_hold(self, self, kActionDown).Bool();
    if (down && Equal(player[v_state].Get(), kStateDucking))
        return 32;
    if (Less(player[v_yspd].Get(), 5))
        return up ? -64 : -24;
    return 32;
}

// The target ahead of the followed instance, clamped half a base view inside the border targets.
void Follow(Self self, Self target, const Value& look)
{
    const Value xb = self[v_xborder_final].Get(), yb = self[v_yborder_final].Get();
    self[v_xTo] = f_clamp(self, target[v_x].Get() + target[v_image_xscale].Get() * Value(32), xb.At(0) + Value(192),
                          xb.At(1) - Value(192));
    self[v_yTo] = f_clamp(self, target[v_y].Get() + look, yb.At(0) + Value(108), yb.At(1) - Value(108));
    self[v_x] = self[v_x].Get() + (self[v_xTo].Get() - self[v_x].Get()) / Value(35);
    self[v_y] = self[v_y].Get() + (self[v_yTo].Get() - self[v_y].Get()) / Value(10);
}

void Move(Self self)
{
    const Value followed = self[v_camera_object_to_follow].Get();
    const Value found = f_instance_find(self, followed, 0);
    const Self target(found.Target());
    if (!target) {
        const Value speed = self[v_vw_spd].Get();
        self[v_x] = self[v_x].Get() + (self[v_xTo].Get() - self[v_x].Get()) / Value(100) * speed;
        self[v_y] = self[v_y].Get() + (self[v_yTo].Get() - self[v_y].Get()) / Value(50) * speed;
        return;
    }
    if (Equal(self[v_screen_ratio].Get(), 1))
        self[v_vw_spd] = 0.66;
    if (!Equal(followed, obj::parent_Player)) {
        Follow(self, target, 0);
        return;
    }
    const Value state = target[v_state].Get();
    if (Equal(state, kStatePassing) || Equal(state, kStateHeld))
        return;
    Follow(self, target, LookOffset(self, target));
}

Value Swing(Self self)
{
    const Value region = self[v_camera_setting_id].Get();
    if (!f_instance_exists(self, region).Bool())
        return 0;
    const Self r(region.Target());
    if (!r || !r[v_camera_swing_v].Bool())
        return 0;
    self[v_camera_swing_t] += 1;
    return r[v_camera_swing_yoff].Get() +
           r[v_camera_swing_amplitude].Get() * f_dsin(self, self[v_camera_swing_t].Get());
}

} // namespace

GAME_EVENT(o_Controller_camera, Create_0)
{
    self[v_camera_id] = self[v_view_camera][0].Get();
    LookAt(self, self[v_x].Get(), self[v_y].Get());
    f_camera_set_proj_mat(self, self[v_camera_id].Get(),
                          f_matrix_build_projection_ortho(self, kBaseWidth, kBaseHeight, 1, 32000));
    self[v_camera_index] = 0;
    self[v_camera_setting_id] = kNoone;
    self[v_camera_swing_t] = 0;
    self[v_camera_object_to_follow] = obj::parent_Player;
    self[v_shake] = 0;
    self[v_xTo] = 0;
    self[v_yTo] = 0;
    self[v_vw_spd] = 1;
    self[v_zoom_spd] = 0.1;
    self[v_transition_spd] = 1;
    self[v_xborder] = Pair(0, global[v_room_width].Get());
    self[v_xborder_final] = Copy(self[v_xborder].Get());
    self[v_yborder] = Pair(0, global[v_room_height].Get());
    self[v_yborder_final] = Copy(self[v_yborder].Get());
    self[v_screen_ratio] = 1;
    self[v_final_screen_ratio] = 1;
    self[v_screenshot_mode] = false;
    self[v_depth] = -2000;
}

GAME_EVENT(o_Controller_camera, Alarm_0)
{
    const Value width = global[v_room_width].Get(), height = global[v_room_height].Get();
    const Value surface = f_surface_create(self, width, height);
    const Value path = global[v_working_directory].Get() + Value("screenshots/") +
                       f_room_get_name(self, global[v_room].Get()) + Value(".png");
    f_surface_set_target(self, surface);
    f_draw_clear_alpha(self, kScreenshotBackdrop, 0);
    f_draw_surface(self, global[v_application_surface].Get(), 0, 0);
    f_surface_reset_target(self);
    f_surface_save(self, surface, path);
    f_surface_free(self, surface);
    f_surface_resize(self, global[v_application_surface].Get(), kBaseWidth, kBaseHeight);
    self[v_screenshot_mode] = false;
}

GAME_EVENT(o_Controller_camera, Step_0)
{
    const Value ratio = self[v_screen_ratio].Get();
    const Value w = ratio * Value(kBaseWidth), h = ratio * Value(kBaseHeight);
    if (self[v_screenshot_mode].Bool()) {
        f_event_user(self, 0);
        return;
    }
    const Value camera = self[v_camera_id].Get();
    f_camera_set_view_size(self, camera, w, h);
    for (int32_t i = 0; i < 2; ++i) {
        EaseBorder(self, v_xborder, v_xborder_final, i, self[v_transition_spd].Get() * Value(0.33));
        EaseBorder(self, v_yborder, v_yborder_final, i, self[v_transition_spd].Get() * Value(0.16));
    }
    if (!Equal(ratio, self[v_final_screen_ratio].Get())) {
        const Value step = self[v_zoom_spd].Get();
        self[v_screen_ratio] = Less(self[v_final_screen_ratio].Get(), ratio) ? ratio - step : ratio + step;
    }
    Move(self);
    LookAt(self, self[v_x].Get(), self[v_y].Get());
    const Value swing = Swing(self);
    const Value xb = self[v_xborder].Get(), yb = self[v_yborder].Get();
    Value vx = f_clamp(self, self[v_x].Get() - w / Value(2), xb.At(0), xb.At(1) - w);
    Value vy = f_clamp(self, self[v_y].Get() - h / Value(2) + swing, yb.At(0) + swing, yb.At(1) - h + swing);
    Value shake = self[v_shake].Get();
    if (!Equal(shake, 0)) {
        shake = Greater(f_abs(self, shake), 0.005) ? shake * Value(0.9) : Value(0);
        self[v_shake] = shake;
        vx = vx + script::rand(self, self, Value(0) - shake, shake) * Value(16);
        vy = vy + script::rand(self, self, Value(0) - shake, shake) * Value(16);
    }
    f_camera_set_view_pos(self, camera, vx, vy);
    const Value strength = Equal(shake, 0) ? Value(0) : shake * Value(0.75);
    script::device_gamepad_vibrate(self, self, 0, -1, strength);
}

// Each room's view 0 has a camera of its own: the controller takes it up
// before it snaps to the player.
GAME_EVENT(o_Controller_camera, Other_4)
{
    self[v_camera_id] = self[v_view_camera][0].Get();
    self[v_camera_setting_id] = kNoone;
    self[v_camera_swing_t] = 0;
    const Value followed = self[v_camera_object_to_follow].Get();
    if (Equal(followed, kNoone) || !Equal(followed, obj::parent_Player))
        return;
    const Self player(f_instance_find(self, obj::parent_Player, 0).Target());
    if (!player)
        return;
    self[v_x] = player[v_x].Get();
    self[v_y] = player[v_y].Get();
    self[v_xTo] = player[v_x].Get() + player[v_image_xscale].Get() * Value(48);
    self[v_yTo] = player[v_y].Get();
    self[v_vw_spd] = 1;
}

// The whole room in one frame, saved by alarm 0 in the next.
GAME_EVENT(o_Controller_camera, Other_10)
{
    f_instance_activate_all(self);
    const Value camera = self[v_camera_id].Get();
    const Value width = global[v_room_width].Get(), height = global[v_room_height].Get();
    f_camera_set_view_mat(self, camera, f_matrix_build_lookat(self, 0, 0, -1000, 0, 0, 1000, 0, 1, 0));
    f_camera_set_proj_mat(self, camera, f_matrix_build_projection_ortho(self, width, height, 1, 32000));
    f_camera_set_view_pos(self, camera, 0, 0);
    f_camera_set_view_size(self, camera, width, height);
    f_surface_resize(self, global[v_application_surface].Get(), width, height);
    self[v_alarm][0] = 1;
}

} // namespace o_Controller_camera
