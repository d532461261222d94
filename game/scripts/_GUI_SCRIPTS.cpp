// _GUI_SCRIPTS: the GUI layer's frame. Every screen draws in 384 x 216 GUI
// pixels times a size factor; the panels take their colour from the
// player's; GUI drawing may run through the brightness-and-saturation shader.
#include "gui.h"
#include "state.h"

#include <cmath>

namespace _GUI_SCRIPTS {

using namespace kit;

namespace {

constexpr double kBaseWidth = 384, kBaseHeight = 216;
constexpr double kFullscreenHeight = 432; // two base heights
constexpr double kWindowedSize = 2;
constexpr double kScaledReference = 768;  // two base widths

} // namespace

GAME_SCRIPT(GUI_init)
{
    const Value size = Or(args[0], 1);
    f_display_set_gui_size(self, Value(kBaseWidth) * size, Value(kBaseHeight) * size);
    return -4;
}

// The player's colour times the factor; a negative factor takes the
// channels in reverse order (blue as red), each truncated, nothing clamped.
GAME_SCRIPT(GUI_get_bg_colour)
{
    const Value factor = Or(args[0], 1);
    if (GreaterEq(factor, 0))
        return script::player_get_color_dec(self, other, factor);
    const double f = std::fabs(factor.Real());
    const Value colour = global[v_PLAYER_COLOR].Get();
    const double red = std::trunc(colour.At(2).Real() * f), green = std::trunc(colour.At(1).Real() * f),
                 blue = std::trunc(colour.At(0).Real() * f);
    return blue * 65536 + green * 256 + red;
}

GAME_SCRIPT(GUI_get_size_fullscreen)
{
    if (global[v_Settings][v_VISUAL][v_fullscreen].Bool())
        return f_window_get_height(self) / Value(kFullscreenHeight);
    return kWindowedSize;
}

GAME_SCRIPT(GUI_get_scaled_value)
{
    return Value(kBaseWidth) * script::GUI_get_size_fullscreen(self, other) * (args[0] / Value(kScaledReference));
}

GAME_SCRIPT(GUI_draw_start)
{
    const Value brightness = f_shader_get_uniform(self, sh::sh_brightness_saturation, "u_brightness");
    const Value saturation = f_shader_get_uniform(self, sh::sh_brightness_saturation, "u_saturation");
    f_shader_set(self, sh::sh_brightness_saturation);
    f_shader_set_uniform_f(self, brightness, global[v_Settings][v_VISUAL][v_brightness].Get());
    f_shader_set_uniform_f(self, saturation, global[v_Settings][v_VISUAL][v_saturation].Get());
    return Value();
}

GAME_SCRIPT(GUI_draw_end)
{
    f_shader_reset(self);
    return Value();
}

} // namespace _GUI_SCRIPTS

// The menus' backdrop, which other files draw: outside the file's namespace.
void game::Menu_Backdrop(kit::Self self)
{
    using namespace _GUI_SCRIPTS;
    const Value w = self[v_vw_w].Get(), h = self[v_vw_h].Get();
    const Value top = self[v_bg_colour].Get().At(0), bottom = self[v_bg_colour].Get().At(1);
    f_draw_set_alpha(self, self[v_bg_alpha].Get());
    f_draw_set_colour(self, top);
    f_draw_rectangle(self, 0, 0, w, h / Value(2), false);
    f_draw_rectangle_colour(self, 0, h / Value(2) + Value(1), w, h * Value(0.75), top, top, bottom, bottom, false);
    f_draw_set_colour(self, bottom);
    f_draw_rectangle(self, 0, h * Value(0.75) + Value(1), w, h, false);
}

namespace _GUI_SCRIPTS {

GAME_GLOBAL_SCRIPT(_GUI_SCRIPTS) {}

} // namespace _GUI_SCRIPTS
