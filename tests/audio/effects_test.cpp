// The effect types' processing and the effect structs' parameter rules, on
// plain float blocks (no device: the output rate reads 48,000 Hz, stereo).
#include "audio/audio_bus.h"
#include "audio/audio_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// An instance of the type from its defaults with some rows changed.
std::unique_ptr<AudioEffect> Make(int32_t type, std::vector<std::pair<int, float>> changes = {})
{
    const AudioEffectParamTable t = AudioEffect_ParamTable(type);
    std::vector<float> values;
    for (int32_t i = 0; i < t.count; ++i)
        values.push_back(t.rows[i].defaultValue);
    for (const auto& [row, v] : changes)
        values[size_t(row)] = v;
    return std::unique_ptr<AudioEffect>(AudioEffect_CreateInstance(type, values.data()));
}

// frames x channels of a sine at hz, the same on every channel.
std::vector<float> Sine(float hz, size_t frames, int channels = 1, float amplitude = 0.5f)
{
    std::vector<float> v(frames * size_t(channels));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[f * size_t(channels) + size_t(c)] = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(f) / 48000.0));
    return v;
}

std::vector<float> Apply(AudioEffect& e, std::vector<float> v, int channels = 1)
{
    e.Process(v.data(), channels, uint32_t(v.size() / size_t(channels)));
    return v;
}

// The peak over the second half (past the filters' settling).
float TailPeak(const std::vector<float>& v)
{
    float peak = 0.0f;
    for (size_t i = v.size() / 2; i < v.size(); ++i)
        peak = std::max(peak, std::fabs(v[i]));
    return peak;
}

TEST(Effects, GainHalvesAndBypassPassesTheDrySignal)
{
    auto gain = Make(AUDIO_EFFECT_GAIN); // default 0.5: -6 dB
    const std::vector<float> out = Apply(*gain, {0.8f, -0.4f, 0.2f});
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    EXPECT_FLOAT_EQ(out[1], -0.2f);
    EXPECT_NEAR(20.0 * std::log10(double(out[0]) / 0.8), -6.0206, 1e-3);
    gain->SetParam(0, 1.0f);
    EXPECT_FLOAT_EQ(Apply(*gain, {0.8f})[0], 0.8f);
    gain->SetParam(0, 0.0f);
    gain->SetParam(1, 2.0f); // a change applies from the next frame, without a ramp
    EXPECT_FLOAT_EQ(Apply(*gain, {0.25f})[0], 0.5f);
}

TEST(Effects, BitcrusherQuantisesAndHolds)
{
    // Resolution 2: e = 2, positive values on single steps, the rest on halves.
    auto crush = Make(AUDIO_EFFECT_BITCRUSHER, {{2, 1}, {3, 2}, {4, 1}});
    const std::vector<float> out = Apply(*crush, {0.3f, 0.8f, -0.3f, -0.8f, 2.0f});
    EXPECT_EQ(out, (std::vector<float>{0.0f, 1.0f, -0.5f, -1.0f, 1.0f}));
    // Factor 3 holds each captured value for three frames; the default mix 0.8 blends the dry part in.
    auto held = Make(AUDIO_EFFECT_BITCRUSHER, {{2, 3}, {3, 16}});
    const std::vector<float> h = Apply(*held, {0.5f, 0.1f, 0.2f, -0.25f});
    const float q = std::round(32767.0f * 0.5f) / 32767.0f;
    EXPECT_FLOAT_EQ(h[0], 0.2f * 0.5f + 0.8f * q);
    EXPECT_FLOAT_EQ(h[1], 0.2f * 0.1f + 0.8f * q);
    EXPECT_FLOAT_EQ(h[2], 0.2f * 0.2f + 0.8f * q);
    EXPECT_FLOAT_EQ(h[3], 0.2f * -0.25f + 0.8f * -0.25f);
    // Bypassed it passes the input unchanged.
    crush->SetParam(0, 1.0f);
    EXPECT_EQ(Apply(*crush, {0.3f, -0.3f}), (std::vector<float>{0.3f, -0.3f}));
}

TEST(Effects, DelayRepeatsAfterItsTimePlusOneFrame)
{
    for (const auto& [seconds, frames] : std::vector<std::pair<float, int>>{{0.0f, 1}, {0.001f, 49}}) {
        auto delay = Make(AUDIO_EFFECT_DELAY, {{1, seconds}, {2, 0.0f}, {3, 1.0f}});
        std::vector<float> impulse(200, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> out = Apply(*delay, impulse);
        for (int i = 0; i < 200; ++i)
            EXPECT_NEAR(out[size_t(i)], i == frames ? 1.0f : 0.0f, 1e-4) << seconds << " frame " << i;
    }
    // Feedback repeats the echo scaled each time; bypassed the input passes dry while the line records.
    auto echo = Make(AUDIO_EFFECT_DELAY, {{1, 0.0f}, {2, 0.5f}, {3, 1.0f}});
    std::vector<float> impulse(4, 0.0f);
    impulse[0] = 1.0f;
    EXPECT_EQ(Apply(*echo, impulse), (std::vector<float>{0.0f, 1.0f, 0.5f, 0.25f}));
    auto dry = Make(AUDIO_EFFECT_DELAY, {{0, 1.0f}, {1, 0.0f}, {3, 1.0f}});
    EXPECT_EQ(Apply(*dry, impulse), impulse);
}

TEST(Effects, FiltersFollowTheTwoPoleResponse)
{
    // The magnitude of the cookbook two-pole filters at hz, for cutoff and q.
    auto response = [](bool high, double cutoff, double q, double hz) {
        const double w0 = 2 * std::numbers::pi * cutoff / 48000, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
        const double b0 = (high ? 1 + c : 1 - c) / 2, b1 = high ? -(1 + c) : 1 - c, a1 = -2 * c, a2 = 1 - alpha;
        const double w = 2 * std::numbers::pi * hz / 48000;
        const std::complex<double> z = std::polar(1.0, -w);
        return std::abs((b0 + b1 * z + b0 * z * z) / ((1 + alpha) + a1 * z + a2 * z * z));
    };
    const struct {
        int type;
        float cutoff, q, hz;
    } cases[] = {
        {AUDIO_EFFECT_LPF2, 500, 1.5f, 5000}, // the default low-pass strongly attenuates 5 kHz
        {AUDIO_EFFECT_LPF2, 1000, 1.0f, 1000}, // at the cutoff
        {AUDIO_EFFECT_LPF2, 1000, 4.0f, 2000},
        {AUDIO_EFFECT_HPF2, 10, 1.0f, 1000}, // a 10 Hz high-pass passes 1 kHz
        {AUDIO_EFFECT_HPF2, 2000, 1.0f, 500},
        {AUDIO_EFFECT_HPF2, 2000, 1.0f, 2000},
    };
    for (const auto& c : cases) {
        auto filter = Make(c.type, {{1, c.cutoff}, {2, c.q}});
        const float peak = TailPeak(Apply(*filter, Sine(c.hz, 9600)));
        const double want = 0.5 * response(c.type == AUDIO_EFFECT_HPF2, c.cutoff, c.q, c.hz);
        EXPECT_NEAR(peak, want, 0.01 * want + 2e-4) << c.type << " " << c.cutoff << " " << c.hz;
    }
    auto low = Make(AUDIO_EFFECT_LPF2);
    EXPECT_LT(TailPeak(Apply(*low, Sine(5000, 9600))), 0.5f * 0.02f);
    // Bypassed: dry; the memory runs on.
    auto bypassed = Make(AUDIO_EFFECT_LPF2, {{0, 1}});
    const std::vector<float> in = Sine(5000, 100);
    EXPECT_EQ(Apply(*bypassed, in), in);
}

TEST(Effects, ReverbTailDecaysAndRunsUnderAZeroMix)
{
    auto reverb = Make(AUDIO_EFFECT_REVERB1, {{3, 1.0f}});
    std::vector<float> impulse(48000, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = Apply(*reverb, impulse);
    // Nothing before the shortest comb; then energy that falls window by window.
    for (int i = 0; i < 1116; ++i)
        ASSERT_EQ(out[size_t(i)], 0.0f) << i;
    auto energy = [&](size_t from) {
        double e = 0;
        for (size_t i = from; i < from + 8000; ++i)
            e += double(out[i]) * out[i];
        return e;
    };
    EXPECT_GT(energy(0), 0.0);
    EXPECT_GT(energy(0), energy(8000));
    EXPECT_GT(energy(8000), energy(24000));
    EXPECT_GT(energy(24000), energy(40000));

    // Mix 0 leaves the signal as it is, but the tail keeps running: raising
    // the mix later brings it in.
    auto quiet = Make(AUDIO_EFFECT_REVERB1, {{3, 0.0f}});
    std::vector<float> first(2000, 0.0f);
    first[0] = 1.0f;
    EXPECT_EQ(Apply(*quiet, first), first);
    quiet->SetParam(3, 1.0f);
    const std::vector<float> later = Apply(*quiet, std::vector<float>(2000, 0.0f));
    EXPECT_GT(TailPeak(later), 0.0f);
}

TEST(Effects, TremoloShapesAndOffset)
{
    // Rate 20 Hz at 48 kHz: a period of 2,400 frames; intensity 1.
    const struct {
        float shape;
        float at[4]; // the level at frames 0, 600, 1200 and 1800
    } shapes[] = {
        {0, {1.0f, 0.75f, 0.5f, 0.25f}},  // falling saw
        {1, {0.0f, 0.25f, 0.5f, 0.75f}},  // rising saw
        {2, {0.0f, 0.5f, 1.0f, 0.5f}},    // sine from its lowest point
        {3, {0.0f, 0.0f, 1.0f, 1.0f}},    // square
        {4.7f, {0.0f, 0.5f, 1.0f, 0.5f}}, // triangle (4.7 is taken as 4)
    };
    for (const auto& s : shapes) {
        auto tremolo = Make(AUDIO_EFFECT_TREMOLO, {{1, 20}, {4, s.shape}});
        const std::vector<float> out = Apply(*tremolo, std::vector<float>(2400, 1.0f));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[size_t(600 * k)], s.at[k], 1e-3) << "shape " << s.shape << " at " << 600 * k;
    }
    // Offset 0.5 on a square, intensity 0.6: left and right alternate between 0.4 and 1.
    auto stereo = Make(AUDIO_EFFECT_TREMOLO, {{1, 20}, {2, 0.6f}, {3, 0.5f}, {4, 3}});
    const std::vector<float> out = Apply(*stereo, std::vector<float>(4800, 1.0f), 2);
    for (int frame : {100, 1300}) {
        const float left = out[size_t(2 * frame)], right = out[size_t(2 * frame + 1)];
        EXPECT_NEAR(std::min(left, right), 0.4f, 1e-5) << frame;
        EXPECT_NEAR(std::max(left, right), 1.0f, 1e-5) << frame;
    }
    EXPECT_NE(out[200], out[2 * 1300]);
    // Rate 0: the oscillator stands still at its phase.
    auto still = Make(AUDIO_EFFECT_TREMOLO, {{1, 0}, {4, 1}});
    const std::vector<float> flat = Apply(*still, std::vector<float>(100, 1.0f));
    EXPECT_EQ(flat.front(), flat.back());
}

TEST(Effects, ANaNParameterNeverReachesTheOutput)
{
    for (int32_t type = 0; type < kAudioEffectTypeCount; ++type)
        for (int32_t row = 1; row < AudioEffect_ParamTable(type).count; ++row) {
            auto made = Make(type, {{row, NAN}});
            auto changed = Make(type);
            changed->SetParam(row, NAN);
            for (AudioEffect* e : {made.get(), changed.get()}) {
                const std::vector<float> out = Apply(*e, Sine(440, 2000, 2), 2);
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }))
                    << "type " << type << " row " << row;
            }
        }
}

} // namespace
