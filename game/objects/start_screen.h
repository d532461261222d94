// What the first-start screens, the start screen and the name menu share:
// their phases, colours, actions and sounds, array cells written back and
// a cached surface made ready to paint on; the appearing and leaving phases.
#pragma once

#include "state.h"

namespace screen {

// Phases of the shared state numbering.
constexpr int64_t kOpen = 3, kWaiting = 24, kAppearing = 27, kLeaving = 28;

// Colours (red in the low byte).
constexpr int32_t kNavy = 1967879, kOrange = 5275647, kDarkRed = 2097280, kGreyViolet = 6769487,
                  kWhite = 16777215, kPale = 16761538;

// Actions.
constexpr int32_t kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kSpecial = 7, kJump = 16, kCancel = 17;

constexpr double kGuiW = 384, kGuiH = 216;

inline bool Pressed(kit::Self self, int32_t action) { return script::key_get_pressed(self, self, action).Bool(); }
inline bool Held(kit::Self self, int32_t action) { return script::key_get_hold(self, self, action).Bool(); }

inline void Sfx(kit::Self self, int32_t sound, double gain = 1, double pitch = 1)
{
    script::sfx_play(self, self, sound, gain, pitch);
}

inline kit::Value Cell(kit::Self self, const kit::Var& v, int32_t i) { return self[v].Get().At(i); }
inline void Cell_Set(kit::Self self, const kit::Var& v, int32_t i, const kit::Value& value)
{
    kit::Value array = self[v].Get();
    array[i] = value;
    self[v] = array;
}

inline bool Surface_Exists(kit::Self self, const kit::Var& v) { return f_surface_exists(self, self[v].Get()).Bool(); }

// The cached surface in `v`, made (w x h) when it does not exist; answers
// whether there is one to paint on. A surface the runner cannot make is
// tried again the next time, never in a loop.
inline bool Surface_Ready(kit::Self self, const kit::Var& v, const kit::Value& w = kGuiW,
                          const kit::Value& h = kGuiH)
{
    if (!Surface_Exists(self, v))
        self[v] = f_surface_create(self, w, h);
    return Surface_Exists(self, v);
}

// Draws on the surface in `v`, cleared to transparent, at full alpha.
inline void Paint_Start(kit::Self self, const kit::Var& v)
{
    f_surface_set_target(self, self[v].Get());
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
}

// A third of a second counted in `t` has passed (the screens' leaving tail).
inline bool Third_Passed(kit::Self self)
{
    return kit::GreaterEq(self[v_t].Get(), kit::global[v_room_speed].Get() * kit::Value(0.33));
}

// One step of a first-start screen by its phase: appearing, the alpha rises
// by `fadeIn` and the screen opens at 1, its keys unread; leaving, `leave`
// runs; waiting for the next room, nothing; otherwise (open) `open` runs.
template <class Open, class Leave>
inline void Step_Phases(kit::Self self, double fadeIn, Open open, Leave leave)
{
    const kit::Value state = self[v_state].Get();
    if (kit::Equal(state, kAppearing)) {
        self[v_alpha] += fadeIn;
        if (kit::GreaterEq(self[v_alpha].Get(), 1))
            self[v_state] = kOpen;
    } else if (kit::Equal(state, kLeaving)) {
        leave();
    } else if (!kit::Equal(state, kWaiting)) {
        open();
    }
}

// Leaving for NEXT_ROOM: after a third of a second the fade into it, then the wait.
inline void Leave_For_Next_Room(kit::Self self, kit::Other other)
{
    self[v_t] += 1;
    if (!Third_Passed(self))
        return;
    script::room_goto_ext(self, other, "FADE", self[v_NEXT_ROOM].Get());
    self[v_state] = kWaiting;
}

inline kit::Value Font(kit::Self self, int32_t role, const kit::Value& japanese = kit::Value())
{
    return script::font_get(self, self, role, japanese);
}

// The title and the subtitle under it, centred at the top (centred alignment
// set), in the title and text fonts (with Japanese glyphs when asked).
inline void Titles_Draw(kit::Self self, const kit::Value& titles, const kit::Value& japanese = kit::Value())
{
    f_draw_set_font(self, Font(self, 1, japanese));
    script::draw_text_shadow(self, self, 192, 8, titles.At(0), kOrange, 1, kDarkRed);
    f_draw_set_font(self, Font(self, 0, japanese));
    script::draw_text_shadow(self, self, 192, 24, titles.At(1), kGreyViolet, 1, kNavy);
}

// The key hints of a menu at the bottom: move (hints[1]) and choose (hints[0]).
inline void Move_Choose_Hints(kit::Self self, const kit::Value& hints)
{
    script::draw_key_label(self, self, 28, 200, 0, hints.At(1));
    script::draw_key_label(self, self, 92, 200, kJump, hints.At(0));
}

} // namespace screen
