// qrnGlitch: the glitch shader's wrapper. Initialisation looks the shader's
// uniforms up once and builds a 256 x 256 noise sprite from the random seed;
// activation makes the shader current with its noise, resolution, time and
// random values; each setter sends one parameter straight to its uniform
// (nothing is kept here); the presets set all fifteen at once.
#include "state.h"

#include <cmath>
#include <cstdint>

namespace qrnGlitch {

using namespace kit;

namespace {

// Slots of the uniform table (qrnGlitchUniform).
enum Slot : int32_t {
    kLineSpeed, kLineShift, kLineResolution, kLineVertShift, kLineDrift, kJumbleSpeed, kJumbleShift,
    kJumbleResolution, kJumbleness, kDispersion, kChannelShift, kNoiseLevel, kShakiness, kRngSeed, kIntensity,
    kTime, kResolution, kNoiseTexture, kRandomValues, kSlotCount
};
const char* const kUniformNames[kSlotCount] = {
    "lineSpeed",  "lineShift",   "lineResolution", "lineVertShift", "lineDrift", "jumbleSpeed", "jumbleShift",
    "jumbleResolution", "jumbleness", "dispersion", "channelShift", "noiseLevel", "shakiness", "rngSeed",
    "intensity", "time", "resolution", "noiseTexture", "randomValues"};

constexpr int32_t kNoiseSize = 256;
constexpr double kTimeWrap = 5184000; // a day in sixtieths of a second
constexpr double kLeast = 0.000001;   // line resolution and seed never reach 0
constexpr int32_t kBufferFixed = 0, kBufferU64 = 12;

// One parameter: its slot, the least value it sends (0: any) and the name the activity check gives.
struct Parameter {
    Slot slot;
    double least;
    const char* check;
};
const Parameter kIntensityP{kIntensity, 0, "qrnGlitch.intensity"};
const Parameter kLineShiftP{kLineShift, 0, "qrnGlitch.lineShift"};
const Parameter kLineSpeedP{kLineSpeed, 0, "qrnGlitch.lineSpeed"};
const Parameter kLineResolutionP{kLineResolution, kLeast, "qrnGlitch.lineResolution"};
const Parameter kLineDriftP{kLineDrift, 0, "qrnGlitch.lineDrift"};
const Parameter kLineVertShiftP{kLineVertShift, 0, "qrnGlitch.lineVertShift"};
const Parameter kNoiseLevelP{kNoiseLevel, 0, "qrnGlitch.noiseLevel"};
const Parameter kJumblenessP{kJumbleness, 0, "qrnGlitch.jumbleness"};
const Parameter kJumbleSpeedP{kJumbleSpeed, 0, "qrnGlitch.jumbleSpeed"};
const Parameter kJumbleResolutionP{kJumbleResolution, 0, "qrnGlitch.jumbleResolution"};
const Parameter kJumbleShiftP{kJumbleShift, 0, "qrnGlitch.jumbleShift"};
const Parameter kChannelShiftP{kChannelShift, 0, "qrnGlitch.channelShift"};
const Parameter kDispersionP{kDispersion, 0, "qrnGlitch.dispersion"};
const Parameter kShakinessP{kShakiness, 0, "qrnGlitch.shakiness"};
const Parameter kRngSeedP{kRngSeed, kLeast, "qrnGlitch.rngSeed"};

// The presets' order of parameters, and each preset's column in it.
const Parameter* const kPresetOrder[] = {
    &kIntensityP,    &kLineShiftP,   &kLineSpeedP,        &kLineResolutionP, &kLineDriftP,
    &kLineVertShiftP, &kNoiseLevelP, &kJumblenessP,       &kJumbleSpeedP,    &kJumbleResolutionP,
    &kJumbleShiftP,  &kChannelShiftP, &kDispersionP,      &kShakinessP,      &kRngSeedP};
const double kPresets[5][15] = {
    {1, 0.004, 0.01, 1, 0.1, 0, 0.5, 0.2, 0.166667, 0.23333333, 0.16, 0.004, 0.0025, 0.5, 0},
    {1, 0.011, 0.166667, 0.42, 0.249702, 0.713333, 0.94, 0.273333, 0, 0.07333333, 0.626667, 0.003333, 0, 1.733333, 30},
    {1, 0.001667, 0.020397, 1.14538, 0.212783, 0.125946, 1, 0.66, 0, 0.2, 0.673333, 0.012, 0.063333, 3.933333,
     48.294403},
    {1, 0.001333, 0.023333, 2.16, 0.573333, 0.326667, 1, 0.66, 0, 0.24, 0.04, 0.000667, 0.003333, 2.466667, 0},
    {1, 0.001333, 0.25, 1.66, 0.493333, 0.74, 0.353333, 0.3, 25, 0.1, 0.086667, 0.034667, 0.02, 2.266667, 48.666667},
};
// qrnglitch_config's argument order.
const Parameter* const kConfigOrder[] = {
    &kLineShiftP,  &kLineSpeedP,        &kLineResolutionP, &kLineDriftP,    &kLineVertShiftP,
    &kJumblenessP, &kJumbleSpeedP,      &kJumbleResolutionP, &kJumbleShiftP, &kNoiseLevelP,
    &kChannelShiftP, &kDispersionP,     &kShakinessP,      &kIntensityP,    &kRngSeedP};

// The uniform handle of a slot; -1 (nothing is set through it) while the
// table was never built, as when the shader did not compile.
Value Handle(Slot slot)
{
    const Value table = global[v_qrnGlitchUniform].Get();
    return table.IsArray() ? table.At(slot) : Value(-1);
}

void Send(Self self, Slot slot, std::initializer_list<Value> values)
{
    std::vector<Value> args = {Handle(slot)};
    args.insert(args.end(), values);
    f_shader_set_uniform_f.Call(self, self, args.data(), int32_t(args.size()));
}

// The runner's conversion to a number: anything else is reported and stops the script.
double Real(Self self, const Value& v) { return f_real(self, v).Real(); }

Value Set(Self self, const Parameter& p, const Value& v)
{
    script::assert_qrnglitch_activated(self, self, p.check);
    Send(self, p.slot, {std::max(p.least, std::fabs(Real(self, v)))});
    return Value();
}

// One step of the noise generator: the shifts of a signed 64-bit xorshift,
// done on the unsigned bits (no signed overflow); the right shift is
// arithmetic, bringing in copies of the sign bit.
uint64_t NoiseStep(uint64_t x)
{
    x ^= x << 13;
    const uint64_t sign = (x >> 63) != 0 ? ~(~uint64_t(0) >> 7) : 0;
    x ^= (x >> 7) | sign;
    x ^= x << 17;
    return x;
}

} // namespace

GAME_SCRIPT(qrnglitch_init)
{
    if (f_variable_global_exists(self, Name(v_qrnGlitchNoiseSprite)).Bool() &&
        f_sprite_exists(self, global[v_qrnGlitchNoiseSprite].Get()).Bool())
        return Value();
    if (!f_shader_is_compiled(self, sh::sh_glitch).Bool()) {
        f_show_debug_message(self, "qrnGlitch failed to compile, the effect will not be visible.");
        return Value();
    }
    Value table = Value::NewArray();
    for (int32_t s = kSlotCount - 1; s >= 0; --s)
        table[s] = s == kNoiseTexture ? f_shader_get_sampler_index(self, sh::sh_glitch, kUniformNames[s])
                                      : f_shader_get_uniform(self, sh::sh_glitch, kUniformNames[s]);
    global[v_qrnGlitchUniform] = table;

    uint64_t state = uint64_t(f_int64(self, f_max(self, 1, f_random_get_seed(self))).Int64());
    const Value buffer = f_buffer_create(self, kNoiseSize * kNoiseSize * 4, kBufferFixed, 1);
    for (int32_t i = 0; i < kNoiseSize * kNoiseSize / 2; ++i) {
        state = NoiseStep(state);
        f_buffer_write(self, buffer, kBufferU64, Value(int64_t(state)));
    }
    const Value surface = f_surface_create(self, kNoiseSize, kNoiseSize);
    f_buffer_set_surface(self, buffer, surface, 0);
    global[v_qrnGlitchNoiseSprite] =
        f_sprite_create_from_surface(self, surface, 0, 0, kNoiseSize, kNoiseSize, false, false, 0, 0);
    f_surface_free(self, surface);
    f_buffer_delete(self, buffer);
    return Value();
}

// The glitch shader stays current: the caller draws and resets the shader itself.
GAME_SCRIPT(qrnglitch_activate)
{
    script::qrnglitch_init(self, other);
    f_shader_set(self, sh::sh_glitch);
    const Value stage = Handle(kNoiseTexture);
    f_gpu_set_tex_repeat_ext(self, stage, true);
    f_gpu_set_tex_filter_ext(self, stage, false);
    f_texture_set_stage(self, stage, f_sprite_get_texture(self, global[v_qrnGlitchNoiseSprite].Get(), 0));
    const Value a = f_random(self, 1), b = f_random(self, 1), c = f_random(self, 1);
    Send(self, kRandomValues, {a, b, c});
    if (!args[0].IsUndefined() && !args[1].IsUndefined())
        script::qrnglitch_set_resolution(self, other, args[0], args[1]);
    else
        script::qrnglitch_set_resolution_of_application_surface(self, other);
    script::qrnglitch_set_time(self, other, global[v_current_time].Get() * Value(0.06));
    return Value();
}

// The remainder keeps the time's sign.
GAME_SCRIPT(qrnglitch_set_time)
{
    script::assert_qrnglitch_activated(self, other, "qrnGlitch.time");
    Send(self, kTime, {std::fmod(Real(self, args[0]), kTimeWrap)});
    return Value();
}

GAME_SCRIPT(qrnglitch_set_resolution)
{
    script::assert_qrnglitch_activated(self, other, "qrnGlitch.resolution");
    const double w = std::fabs(Real(self, args[0])), h = std::fabs(Real(self, args[1]));
    Send(self, kResolution, {w, h});
    return Value();
}

GAME_SCRIPT(qrnglitch_set_resolution_of_gui)
{
    script::assert_qrnglitch_activated(self, other, "qrnGlitch.resolution");
    Send(self, kResolution, {f_display_get_gui_width(self), f_display_get_gui_height(self)});
    return Value();
}

GAME_SCRIPT(qrnglitch_set_resolution_of_application_surface)
{
    const Value surface = global[v_application_surface].Get();
    if (!f_surface_exists(self, surface).Bool())
        return Value();
    script::assert_qrnglitch_activated(self, other, "qrnGlitch.resolution");
    Send(self, kResolution, {f_surface_get_width(self, surface), f_surface_get_height(self, surface)});
    return Value();
}

GAME_SCRIPT(qrnglitch_set_intensity) { return Set(self, kIntensityP, args[0]); }
GAME_SCRIPT(qrnglitch_set_line_shift) { return Set(self, kLineShiftP, args[0]); }
GAME_SCRIPT(qrnglitch_set_line_speed) { return Set(self, kLineSpeedP, args[0]); }
GAME_SCRIPT(qrnglitch_set_line_resolution) { return Set(self, kLineResolutionP, args[0]); }
GAME_SCRIPT(qrnglitch_set_line_drift) { return Set(self, kLineDriftP, args[0]); }
GAME_SCRIPT(qrnglitch_set_line_vertical_shift) { return Set(self, kLineVertShiftP, args[0]); }
GAME_SCRIPT(qrnglitch_set_noise_level) { return Set(self, kNoiseLevelP, args[0]); }
GAME_SCRIPT(qrnglitch_set_jumbleness) { return Set(self, kJumblenessP, args[0]); }
GAME_SCRIPT(qrnglitch_set_jumble_speed) { return Set(self, kJumbleSpeedP, args[0]); }
GAME_SCRIPT(qrnglitch_set_jumble_resolution) { return Set(self, kJumbleResolutionP, args[0]); }
GAME_SCRIPT(qrnglitch_set_jumble_shift) { return Set(self, kJumbleShiftP, args[0]); }
GAME_SCRIPT(qrnglitch_set_channel_shift) { return Set(self, kChannelShiftP, args[0]); }
GAME_SCRIPT(qrnglitch_set_channel_dispersion) { return Set(self, kDispersionP, args[0]); }
GAME_SCRIPT(qrnglitch_set_shakiness) { return Set(self, kShakinessP, args[0]); }
GAME_SCRIPT(qrnglitch_set_rng_seed) { return Set(self, kRngSeedP, args[0]); }

// Presets 0 to 4 by script equality; anything else sets the zero values.
GAME_SCRIPT(qrnglitch_config_preset)
{
    for (int32_t p = 0; p < 5; ++p)
        if (Equal(args[0], p)) {
            for (int32_t i = 0; i < 15; ++i)
                Set(self, *kPresetOrder[i], kPresets[p][i]);
            return Value();
        }
    script::qrnglitch_config_zero(self, other);
    return Value();
}

// A missing argument stops the script at its setter, after the ones before it.
GAME_SCRIPT(qrnglitch_config)
{
    for (int32_t i = 0; i < 15; ++i)
        Set(self, *kConfigOrder[i], args[i]);
    return Value();
}

GAME_SCRIPT(qrnglitch_config_zero)
{
    for (const Parameter* p : kConfigOrder)
        Set(self, *p, 0);
    return Value();
}

GAME_GLOBAL_SCRIPT(qrnGlitch) {}

} // namespace qrnGlitch
