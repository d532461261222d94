// o_vfx_levelup_char: one letter of the level-up word (its frame is its
// place in the word). It grows in tall and thin, settles, sinks and cycles
// its tint, creates the next letter, and all letters collapse together.
#include "state.h"

namespace o_vfx_levelup_char {

using namespace kit;

namespace {

constexpr int32_t kLastLetter = 7, kWordGap = 4;

// The hue counts up to 255 and starts again at 0.
void NextHue(Self self)
{
    self[v_HUE] = Less(self[v_HUE].Get(), 255) ? self[v_HUE].Get() + Value(1) : Value(0);
}

Value Colours(Self self, const Value& hue)
{
    return game::Arr({f_make_colour_hsv(self, hue, 200, 255), f_make_colour_hsv(self, hue + Value(10), 200, 255)});
}

// Every player's level-up ends; with none, nothing is written.
void LevelUpOver()
{
    for (Self p : With(obj::parent_Player))
        p[v_is_level_up] = false;
}

} // namespace

GAME_EVENT(o_vfx_levelup_char, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_alpha] = 0.5;
    self[v_image_xscale] = 0;
    self[v_image_yscale] = 2;
    self[v_count] = 0;
    self[v_HUE] = 170;
    self[v_COL] = Colours(self, 170);
    self[v_varcheck_t] = 0;
    // The creator sets the frame afterwards: every letter waits 5 steps.
    self[v_alarm][0] = (self[v_image_index].Get() + Value(1)) * Value(5);
    const Value col = self[v_COL].Get();
    script::trail_add(self, other, self[v_id].Get(), game::Arr({col.At(0), col.At(1)}), game::Arr({0.65, 0}), 0.8,
                      script::particles_set_value(self, other, 4), true);
}

GAME_EVENT(o_vfx_levelup_char, Alarm_0)
{
    const Value n = self[v_image_index].Get();
    if (Equal(n, kLastLetter)) {
        for (Self spawner : With(obj::o_vfx_levelup))
            spawner[v_alarm][0] = global[v_room_speed].Get();
        return;
    }
    if (!Less(n, kLastLetter))
        return;
    const Value gap = Equal(n, kWordGap) ? 12 : 6;
    const Self next(f_instance_create_depth(self, self[v_x].Get() + gap, self[v_ystart].Get(), self[v_depth].Get(),
                                            obj::o_vfx_levelup_char)
                        .Target());
    next[v_image_index] = n + Value(1);
}

GAME_EVENT(o_vfx_levelup_char, Step_0)
{
    const Value speed = global[v_room_speed].Get();
    self[v_varcheck_t] += 1;
    NextHue(self);
    self[v_image_alpha] = f_clamp(self, self[v_image_alpha].Get() + Value(0.05), 0, 1);
    if (LessEq(self[v_image_xscale].Get(), 1))
        self[v_count] += 1;
    const Value sx = self[v_image_xscale].Get(), sy = self[v_image_yscale].Get();
    if (LessEq(self[v_count].Get(), speed * Value(2) - self[v_image_index].Get() * Value(5))) {
        self[v_image_xscale] = Less(sx, 1) ? sx + Value(0.025) : Value(1);
        self[v_image_yscale] = LessEq(sy, 1) ? Value(1) : sy - Value(0.05);
    } else {
        self[v_image_xscale] = Greater(sx, 0) ? sx - Value(0.05) : Value(1);
        self[v_image_yscale] = f_clamp(self, Less(sy, 2) ? sy + Value(0.075) : Value(2), 0, 2);
        if (GreaterEq(self[v_image_yscale].Get(), 2)) {
            script::del(self, other);
            if (Equal(self[v_image_index].Get(), kLastLetter))
                LevelUpOver();
        }
    }
    const Value floor = self[v_ystart].Get() + Value(16);
    if (Less(f_round(self, self[v_y].Get()), floor))
        self[v_y] = f_lerp(self, self[v_y].Get(), floor, 0.05);
    if (GreaterEq(self[v_varcheck_t].Get(), speed / Value(4))) {
        self[v_COL] = Colours(self, self[v_HUE].Get());
        self[v_image_blend] = self[v_COL].Get().At(0);
        self[v_varcheck_t] = 0;
    }
}

GAME_EVENT(o_vfx_levelup_char, CleanUp_0) { LevelUpOver(); }

} // namespace o_vfx_levelup_char
