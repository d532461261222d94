// What the first-start screens, the start screen and the name menu share:
// their phases, colours, actions and sounds, texts fetched by key lists,
// array cells written back and a cached surface made ready to paint on.
#pragma once

#include "state.h"

#include <initializer_list>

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

// The common strings of the keys, in the current language.
inline kit::Value Texts(kit::Self self, std::initializer_list<const char*> keys)
{
    kit::Value list = kit::Value::NewArray();
    int32_t i = 0;
    for (const char* key : keys)
        list[i++] = key;
    return script::common_get_array(self, self, list);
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

inline kit::Value Font(kit::Self self, int32_t role, const kit::Value& japanese = kit::Value())
{
    return script::font_get(self, self, role, japanese);
}

} // namespace screen
