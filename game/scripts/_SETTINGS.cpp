// _SETTINGS: the actions of the pause menu's settings page. Each changes
// members of the settings tree and applies the change at once: the music
// channel, the window and display, the post-processing overlay, a short
// rumble, and the menu's own rows.
#include "state.h"

#include "code/calls.h"

#include <cmath>
#include <string>

namespace _SETTINGS {

using namespace kit;

namespace {

constexpr double kViewWidth = 384, kViewHeight = 216;

Value Group(std::initializer_list<const Var*> path)
{
    Value group = global[v_Settings].Get();
    for (const Var* name : path)
        group = f_variable_struct_get(nullptr, group, Name(*name));
    return group;
}

Value Get(const Value& group, const Var& member) { return f_variable_struct_get(nullptr, group, Name(member)); }
void Store(const Value& group, const Var& member, const Value& v) { f_variable_struct_set(nullptr, group, Name(member), v); }

Value Flip(std::initializer_list<const Var*> path, const Var& member)
{
    const Value group = Group(path);
    const bool next = !Get(group, member).Bool();
    Store(group, member, next);
    return next;
}

// The pause menu's alarm 0 next step: the menu refreshes its rows. Without
// a menu the runner reports the missing instance, as for the row writes.
void MenuAlarm()
{
    if (!f_instance_exists(nullptr, obj::o_GUI_menu_pause).Bool())
        game::ObjectVar_Get(obj::o_GUI_menu_pause, v_MENU_LOCK); // reported as the runner reports it
    for (Self menu : With(obj::o_GUI_menu_pause))
        menu[v_alarm][0] = 1;
}

// Entry [group][row] of one of the menu's row arrays.
void MenuRow(const Var& rows, int32_t group, int32_t row, const Value& v)
{
    Value all = game::ObjectVar_Get(obj::o_GUI_menu_pause, rows);
    Value g = game::Element_Or(all, group);
    g[row] = v;
    all[group] = g;
    game::ObjectVar_Set(obj::o_GUI_menu_pause, rows, all);
}

} // namespace

// The playing music channel goes to the value x 0.33 through the audio extension.
GAME_SCRIPT(settings_set_music_vol)
{
    Store(Group({&v_GAME}), v_music_vol, args[0]);
    const Value channel = script::song_get_current_channel(self, other);
    f_FMODOVS_Chan_Set_Volume(self, game::Element_Or(global[v___AudioChannel].Get(), channel.Int()),
                              args[0] * Value(0.33));
    return Value();
}

GAME_SCRIPT(settings_set_sfx_vol)
{
    Store(Group({&v_GAME}), v_sfx_vol, f_round(self, args[0] * Value(100)) / Value(100));
    return Value();
}

GAME_SCRIPT(settings_set_particles) { Store(Group({&v_VISUAL}), v_particles, args[0]); return Value(); }

GAME_SCRIPT(settings_set_bg_color)
{
    if (f_instance_exists(self, obj::o_GUI_menu_pause).Bool())
        game::ObjectVar_Set(obj::o_GUI_menu_pause, v_MENU_LOCK, true);
    return Value();
}

GAME_SCRIPT(settings_toggle_fullscreen)
{
    const Value visual = Group({&v_VISUAL});
    const bool full = !Get(visual, v_fullscreen).Bool();
    Store(visual, v_fullscreen, full);
    f_window_set_fullscreen(self, full);
    const double dw = f_display_get_width(self).Real(), dh = f_display_get_height(self).Real();
    if (full) {
        Store(visual, v_screen_size, f_round(self, dh / kViewHeight));
        MenuRow(v_MENU_SETTINGS_SCRIPTS, 1, 2, Value());
        MenuRow(v_MENU_SETTINGS_VALUES_TYPE, 1, 2, -1);
    } else {
        const double s = f_round(self, dh / kViewHeight).Real() - 1;
        Store(visual, v_screen_size, s);
        f_window_set_size(self, kViewWidth * s, kViewHeight * s);
        f_window_set_position(self, dw / 2 - kViewWidth * s / 2, dh / 2 - kViewHeight * s / 2);
        MenuRow(v_MENU_SETTINGS_SCRIPTS, 1, 2,
                f_variable_struct_get(self, g_pGlobalObject, Name(v_settings_toggle_resolution)));
        MenuRow(v_MENU_SETTINGS_VALUES_TYPE, 1, 2, 2);
    }
    MenuRow(v_MENU_SETTINGS_VALUES, 1, 2, Get(visual, v_screen_size));
    MenuAlarm();
    return full;
}

GAME_SCRIPT(settings_toggle_vsync)
{
    const Value v = Flip({&v_VISUAL}, v_vsync);
    f_display_reset(self, 0, v);
    MenuAlarm();
    return v;
}

// The next window scale that fits the display, back to 2 after the largest.
GAME_SCRIPT(settings_toggle_resolution)
{
    const Value visual = Group({&v_VISUAL});
    const double s = Get(visual, v_screen_size).Real();
    const double dw = f_display_get_width(self).Real(), dh = f_display_get_height(self).Real();
    double w = kViewWidth * (s + 1), h = kViewHeight * (s + 1);
    if (LessEq(w, dw) && LessEq(h, dh)) {
        Store(visual, v_screen_size, s + 1);
    } else {
        Store(visual, v_screen_size, 2);
        w = 768, h = 432;
    }
    f_window_set_showborder(self, !(GreaterEq(w, dw) && GreaterEq(h, dh)));
    f_window_set_position(self, (dw - w) / 2, (dh - h) / 2);
    f_window_set_size(self, w, h);
    MenuAlarm();
    return Get(visual, v_screen_size);
}

GAME_SCRIPT(settings_toggle_textspeed)
{
    const Value game = Group({&v_GAME});
    const Value next = script::wrap(self, other, Get(game, v_text_speed) + Value(0.5), 2, 0.5);
    Store(game, v_text_speed, next);
    return next;
}

GAME_SCRIPT(settings_toggle_lang)
{
    const Value game = Group({&v_GAME});
    const Value l = f_real(self, Get(game, v_language));
    Store(game, v_language, GreaterEq(l, 3) ? Value(0) : l + Value(1));
    script::event_user_exec(self, other, obj::o_GUI_menu_pause, 6);
    return script::language_get_prefix(self, other);
}

GAME_SCRIPT(settings_toggle_fancy_env)
{
    const Value env = Group({&v_VISUAL, &v_ENVIRONMENT});
    const Value v = Flip({&v_VISUAL, &v_ENVIRONMENT}, v_water_reflex);
    Store(env, v_fancy_water, v);
    Store(env, v_fancy_grass, v);
    return v;
}

GAME_SCRIPT(settings_toggle_controller)
{
    const Value device = Group({&v_DEVICE});
    Store(device, v_gamepad, Equal(f_real(self, Get(device, v_gamepad)), 0) ? 1 : 0);
    const bool pad = Equal(script::game_get_settings(self, other, Name(v_DEVICE), Name(v_gamepad)), 1);
    return script::common_get(self, other, pad ? "UI_LABEL_GAMEPAD" : "UI_LABEL_KEYBOARD");
}

GAME_SCRIPT(settings_toggle_vibration)
{
    const Value v = Flip({&v_DEVICE}, v_vibration);
    if (v.Bool())
        script::device_gamepad_vibrate(self, other, 0, global[v_room_speed].Get() * Value(0.25), 0.2);
    return v;
}

GAME_SCRIPT(settings_toggle_shaders_all)
{
    const Value shaders = Group({&v_VISUAL, &v_SHADERS});
    const bool on = !Get(shaders, v_enable).Bool();
    Store(shaders, v_enable, on);
    if (on)
        script::instance_create_unique(self, other, 0, 0, obj::o_PostProcess_Overlay, -900);
    else
        script::del(self, other, obj::o_PostProcess_Overlay);
    for (const Var* member : {&v_bloom, &v_recolor, &v_chroma, &v_fov})
        Store(shaders, *member, on);
    Value row = Value::NewArray();
    int32_t i = 0;
    for (const Var* member : {&v_enable, &v_bloom, &v_recolor, &v_chroma, &v_fov})
        row[i++] = Get(shaders, *member);
    Value values = game::ObjectVar_Get(obj::o_GUI_menu_pause, v_MENU_SETTINGS_VALUES);
    values[3] = row;
    game::ObjectVar_Set(obj::o_GUI_menu_pause, v_MENU_SETTINGS_VALUES, values);
    return on;
}

GAME_SCRIPT(settings_toggle_shaders_bloom) { return Flip({&v_VISUAL, &v_SHADERS}, v_bloom); }
GAME_SCRIPT(settings_toggle_shaders_recolor) { return Flip({&v_VISUAL, &v_SHADERS}, v_recolor); }
GAME_SCRIPT(settings_toggle_shaders_chroma) { return Flip({&v_VISUAL, &v_SHADERS}, v_chroma); }
GAME_SCRIPT(settings_toggle_shaders_fov) { return Flip({&v_VISUAL, &v_SHADERS}, v_fov); }

GAME_GLOBAL_SCRIPT(_SETTINGS) {}

} // namespace _SETTINGS
