// _ACCESSIBILITY: the actions of the pause menu's accessibility page. Each
// changes one member of the settings tree and answers what the row shows.
#include "state.h"

#include <string>

namespace _ACCESSIBILITY {

using namespace kit;

namespace {

Value Group(std::initializer_list<const Var*> path)
{
    Value group = global[v_Settings].Get();
    for (const Var* name : path)
        group = f_variable_struct_get(nullptr, group, Name(*name));
    return group;
}

void Store(Self self, const Value& group, const Var& member, const Value& value)
{
    f_variable_struct_set(self, group, Name(member), value);
}

// A switch stores the negation of its member's truth value and answers it.
Value Toggle(Self self, std::initializer_list<const Var*> path, const Var& member)
{
    const Value group = Group(path);
    Store(self, group, member, !f_variable_struct_get(self, group, Name(member)).Bool());
    return f_variable_struct_get(self, group, Name(member));
}

// A timing multiplier steps by 0.5 within 0.5 to 2 (after 2.0 comes 1.0).
Value Step(Self self, const Var& member)
{
    const Value group = Group({&v_DEBUG, &v_GAMEPLAY});
    const Value next =
        script::wrap(self, self, f_variable_struct_get(self, group, Name(member)) + Value(0.5), 2, 0.5);
    Store(self, group, member, next);
    return next;
}

} // namespace

GAME_SCRIPT(access_set_brightness) { Store(self, Group({&v_VISUAL}), v_brightness, args[0]); return Value(); }
GAME_SCRIPT(access_set_saturation) { Store(self, Group({&v_VISUAL}), v_saturation, args[0]); return Value(); }

GAME_SCRIPT(access_set_hud_size)
{
    Value visual = Group({&v_VISUAL});
    const int32_t size = Equal(visual.Get(v_hud_size), 0) ? 1 : 0;
    visual.Set(v_hud_size, size);
    return script::common_get(self, other, size == 0 ? "UI_LABEL_HUD_ORIGINAL" : "UI_LABEL_HUD_DYNAMIC");
}

GAME_SCRIPT(access_set_buffer_jump) { return Step(self, v_buffer_jump); }
GAME_SCRIPT(access_set_coyote_time) { return Step(self, v_coyote_time); }
GAME_SCRIPT(access_set_attack_buffer) { return Step(self, v_attack_buffer); }
GAME_SCRIPT(access_set_iframes) { return Step(self, v_iframes); }

GAME_SCRIPT(access_toggle_col_enemies) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_col_enemies); }
GAME_SCRIPT(access_toggle_gui) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_gui); }
GAME_SCRIPT(access_toggle_best_choices) { return Toggle(self, {&v_DEBUG, &v_GAMEPLAY}, v_best_choices); }
GAME_SCRIPT(access_toggle_fake_walls) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_fake_walls); }
GAME_SCRIPT(access_toggle_inf_hp) { return Toggle(self, {&v_DEBUG, &v_CHEATS}, v_inf_hp); }
GAME_SCRIPT(access_toggle_inf_sta) { return Toggle(self, {&v_DEBUG, &v_CHEATS}, v_inf_sta); }
GAME_SCRIPT(access_toggle_inf_items) { return Toggle(self, {&v_DEBUG, &v_CHEATS}, v_inf_items); }
GAME_SCRIPT(access_toggle_inf_souls) { return Toggle(self, {&v_DEBUG, &v_CHEATS}, v_inf_souls); }
GAME_SCRIPT(access_toggle_untouchable) { return Toggle(self, {&v_DEBUG, &v_CHEATS}, v_untouchable); }
GAME_SCRIPT(access_toggle_dev_console) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_dev_console); }
GAME_SCRIPT(access_toggle_hitbox) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_hitbox); }
GAME_SCRIPT(access_toggle_triggers) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_triggers); }
GAME_SCRIPT(access_toggle_enemy_fov) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_enemy_fov); }
GAME_SCRIPT(access_toggle_fps) { return Toggle(self, {&v_DEBUG, &v_SHOW}, v_fps); }

GAME_GLOBAL_SCRIPT(_ACCESSIBILITY) {}

} // namespace _ACCESSIBILITY
