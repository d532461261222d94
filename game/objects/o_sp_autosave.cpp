// o_sp_autosave: saves the game without a save point and shows it: a ring
// of six coloured dots in the bottom-right corner grows (the save is written
// when the last dot is out), holds for a moment, spins on, shrinks and goes,
// the minimap hidden meanwhile. It lives on through a room change, so a
// story event may save and change the room in one step.
#include "state.h"

namespace o_sp_autosave {

using namespace kit;

namespace {

constexpr double kGrowing = 27, kHolding = 3, kShrinking = 28;
constexpr int32_t kDots = 6;
constexpr double kDotDelay = 15, kGrow = 0.25, kFull = 5;
constexpr int32_t kSaveKindAutosave = 7;

const int32_t kColours[kDots][3] = {{96, 214, 99},   {96, 108, 214},  {222, 115, 216},
                                    {222, 115, 216}, {188, 215, 244}, {229, 188, 76}};

void Lengths(Self self, double by)
{
    Value lengths = self[v_anim_len].Get();
    for (int32_t i = 0; i < kDots; ++i)
        lengths[i] = f_clamp(self, lengths.At(i) + Value(by), 0, kFull);
    self[v_anim_len] = lengths;
}


// Every HUD's minimap; a room entered before its player (and so its HUD)
// exists has none to hide.
void MinimapVisible(bool visible)
{
    for (Self hud : With(obj::o_GUI_HUD))
        hud[v_minimap_visible] = visible;
}

} // namespace

GAME_EVENT(o_sp_autosave, Create_0)
{
    self[v_depth] = -2000;
    self[v_state] = kGrowing;
    self[v_anim_alpha] = 0;
    self[v_anim_len] = game::Array_Filled(kDots, 0);
    self[v_anim_dir] = 90;
    Value colours = Value::NewArray();
    for (int32_t i = 0; i < kDots; ++i)
        colours[i] = f_make_colour_rgb(self, kColours[i][0], kColours[i][1], kColours[i][2]);
    self[v_anim_col] = colours;
    self[v_anim_t] = 0;
    MinimapVisible(false);
}

GAME_EVENT(o_sp_autosave, Step_0)
{
    self[v_anim_dir] -= 3;
    const Value state = self[v_state].Get();
    if (Equal(state, kHolding)) {
        self[v_anim_t] += 1;
        const Value hold = global[v_room_speed].Get() * script::rand(self, other, 1.25, 2);
        if (GreaterEq(self[v_anim_t].Get(), hold))
            self[v_state] = kShrinking;
    } else if (Equal(state, kShrinking)) {
        Lengths(self, -kGrow);
        self[v_anim_alpha] -= 0.05;
        if (LessEq(self[v_anim_len].Get().At(kDots - 1), 0)) {
            MinimapVisible(true);
            script::del(self, other);
        }
    } else {
        self[v_anim_t] += 1;
        Value lengths = self[v_anim_len].Get();
        for (int32_t i = 0; i < kDots; ++i)
            if (Greater(self[v_anim_t].Get(), i * kDotDelay))
                lengths[i] = f_clamp(self, lengths.At(i) + Value(kGrow), 0, kFull);
        self[v_anim_len] = lengths;
        self[v_anim_alpha] += 0.02;
        if (GreaterEq(lengths.At(kDots - 1), kFull)) {
            self[v_state] = kHolding;
            self[v_anim_t] = 0;
            script::game_save_file(self, other, kSaveKindAutosave);
        }
    }
}

GAME_EVENT(o_sp_autosave, Draw_64)
{
    // Until the camera answers its view's size the ring stands at the origin.
    const double cx = script::camera_get_width(self, other).Real() - 12;
    const double cy = script::camera_get_height(self, other).Real() - 12;
    const Value alpha = self[v_anim_alpha].Get();
    f_draw_set_alpha(self, alpha);
    const Value lengths = self[v_anim_len].Get(), colours = self[v_anim_col].Get();
    for (int32_t i = 0; i < kDots; ++i) {
        const Value length = lengths.At(i), dir = self[v_anim_dir].Get() + Value(i * 60);
        f_draw_set_colour(self, colours.At(i));
        f_draw_circle(self, Value(cx) + f_lengthdir_x(self, length, dir), Value(cy) + f_lengthdir_y(self, length, dir),
                      length / Value(5), false);
    }
    f_draw_set_alpha(self, alpha * Value(2));
    f_draw_set_colour(self, f_make_colour_rgb(self, 255, 127, 80));
    f_draw_circle(self, cx, cy, 1, false);
    f_draw_set_alpha(self, 1);
}

} // namespace o_sp_autosave
