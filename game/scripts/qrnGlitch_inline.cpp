// qrnGlitch_inline: the check every glitch setter makes, and a capitalised
// name for each of the wrapper's functions that hands on a fixed number of
// arguments (missing ones as undefined) and answers nothing.
#include "state.h"

namespace qrnGlitch_inline {

using namespace kit;

namespace {

constexpr int32_t kMaxForwarded = 15;

// The target called with the caller's first `count` arguments.
Value Forward(Self self, Other other, const Args& args, int32_t target, int32_t count)
{
    Value values[kMaxForwarded];
    for (int32_t i = 0; i < count; ++i)
        values[i] = args[i];
    CallScript(target, self, other, values, count);
    return Value();
}

} // namespace

GAME_SCRIPT(assert_qrnglitch_activated)
{
    if (!Equal(f_shader_current(self), sh::sh_glitch))
        f_show_debug_message(self, Value("ERROR: attempting to set ") + args[0] +
                                       Value(" while the shader is not active!"));
    return Value();
}

#define QRN_FORWARD(name, count) \
    GAME_SCRIPT(QrnGlitch_##name) { return Forward(self, other, args, code::ovl_Script_qrnglitch_##name, count); }

QRN_FORWARD(init, 0)
QRN_FORWARD(activate, 2)
QRN_FORWARD(config_preset, 1)
QRN_FORWARD(config, 15)
QRN_FORWARD(config_zero, 0)
QRN_FORWARD(set_resolution_of_gui, 0)
QRN_FORWARD(set_resolution_of_application_surface, 0)
QRN_FORWARD(set_time, 1)
QRN_FORWARD(set_intensity, 1)
QRN_FORWARD(set_line_shift, 1)
QRN_FORWARD(set_line_speed, 1)
QRN_FORWARD(set_line_resolution, 1)
QRN_FORWARD(set_line_vertical_shift, 1)
QRN_FORWARD(set_noise_level, 1)
QRN_FORWARD(set_jumbleness, 1)
QRN_FORWARD(set_jumble_speed, 1)
QRN_FORWARD(set_jumble_resolution, 1)
QRN_FORWARD(set_jumble_shift, 1)
QRN_FORWARD(set_channel_shift, 1)
QRN_FORWARD(set_rng_seed, 1)
QRN_FORWARD(set_shakiness, 1)
QRN_FORWARD(set_channel_dispersion, 1)
QRN_FORWARD(set_line_drift, 1)
QRN_FORWARD(set_resolution, 2)

#undef QRN_FORWARD

GAME_GLOBAL_SCRIPT(qrnGlitch_inline) {}

} // namespace qrnGlitch_inline
