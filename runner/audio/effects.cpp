// The processing instances of the seven effect types. Each runs in place
// over a bus's interleaved float block on the mixer's thread; parameter
// changes arrive through SetParam, clamped again to the type's table.
#include "audio/audio_bus.h"
#include "audio/audio_effect.h"
#include "audio/voice_controls.h"
#include "value/memory.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A NaN takes the minimum: it would otherwise run through the chain into the output.
float Clamp(float v, float lo, float hi) { return !(v >= lo) ? lo : std::min(v, hi); }
float ClampRow(int32_t type, int32_t index, float v)
{
    const AudioEffectParamTable t = AudioEffect_ParamTable(type);
    if (index <= 0 || index >= t.count)
        return v;
    const AudioEffectParam& row = t.rows[index];
    v = Clamp(v, row.minimum, row.maximum);
    return row.integer ? std::trunc(v) : v;
}
float Rate() { return float(Audio_GetSampleRate()); }

// --- bitcrusher -------------------------------------------------------------------------------
class BitcrusherEffect final : public AudioEffect {
public:
    explicit BitcrusherEffect(const float* values) : gain_(kSlowSmoothing)
    {
        SetBypass(values[0]);
        gain_.target = gain_.current = ClampRow(AUDIO_EFFECT_BITCRUSHER, 1, values[1]);
        factor_ = int32_t(ClampRow(AUDIO_EFFECT_BITCRUSHER, 2, values[2]));
        resolution_ = int32_t(ClampRow(AUDIO_EFFECT_BITCRUSHER, 3, values[3]));
        mix_.Reset(ClampRow(AUDIO_EFFECT_BITCRUSHER, 4, values[4]));
    }
    void SetParam(int32_t index, float value) override
    {
        const float v = ClampRow(AUDIO_EFFECT_BITCRUSHER, index, value);
        switch (index) {
        case 0: SetBypass(value); break;
        case 1: gain_.target = v; break;
        case 2: factor_ = int32_t(v); break;
        case 3: resolution_ = int32_t(v); break;
        case 4: mix_.Set(v); break;
        default: break;
        }
    }
    void Process(float* samples, int32_t channels, uint32_t frames) override
    {
        const int32_t n = std::min(channels, 8);
        for (uint32_t f = 0; f < frames; ++f, samples += channels) {
            const float g = gain_.Step(), m = mix_.Step();
            const int32_t e = 1 << (resolution_ - 1);
            for (int32_t c = 0; c < n; ++c) {
                const float x = samples[c];
                if (hold_ == 0)
                    held_[c] = Clamp(g * x, -1.0f, 1.0f);
                if (bypass)
                    continue;
                const float s = float(held_[c] > 0.0f ? e - 1 : e);
                held_[c] = std::round(s * held_[c]) / s;
                samples[c] = (1.0f - m) * x + m * held_[c];
            }
            hold_ = (hold_ + 1) % uint64_t(std::max(factor_, 1));
        }
    }

private:
    ParamSmoother gain_;
    int32_t factor_ = 1, resolution_ = 8;
    ParamRamp mix_;
    float held_[8] = {};
    uint64_t hold_ = 0;
};

// --- delay ------------------------------------------------------------------------------------
class DelayEffect final : public AudioEffect {
public:
    explicit DelayEffect(const float* values)
        : rate_(Rate()), channels_(Audio_GetOutputChannels()),
          rows_(int32_t(rate_ * 5.0f + 1.0f)), positions_(new uint64_t[size_t(std::max(channels_, 1))]())
    {
        SetBypass(values[0]);
        for (int32_t i = 1; i <= 3; ++i)
            Ramp(i).Reset(ClampRow(AUDIO_EFFECT_DELAY, i, values[i]));
        line_.Resize(channels_, rows_);
    }
    void SetParam(int32_t index, float value) override
    {
        if (index == 0)
            SetBypass(value);
        else if (index <= 3)
            Ramp(index).Set(ClampRow(AUDIO_EFFECT_DELAY, index, value));
    }
    void Process(float* samples, int32_t channels, uint32_t frames) override
    {
        // The line was sized for the device's channels when it was made.
        const int32_t n = std::min(channels, line_.columns);
        for (uint32_t f = 0; f < frames; ++f, samples += channels) {
            const float t = time_.Step(), fb = feedback_.Step();
            const float m = bypass ? (mix_.Step(), 0.0f) : mix_.Step();
            for (int32_t c = 0; c < n; ++c) {
                const float x = samples[c];
                const float d = rate_ * t;
                const int64_t k = int64_t(d);
                const float frac = d - float(k);
                const int64_t p = int64_t(positions_[size_t(c)]);
                const float y0 = line_.Get(c, Wrap(p - k)), y1 = line_.Get(c, Wrap(p - k - 1));
                const float y = y0 + (y1 - y0) * frac;
                positions_[size_t(c)] = uint64_t((p + 1) % rows_);
                line_.Set(c, int32_t(positions_[size_t(c)]), x + fb * y);
                samples[c] = (1.0f - m) * x + m * y;
            }
        }
    }

private:
    ParamRamp& Ramp(int32_t index) { return index == 1 ? time_ : index == 2 ? feedback_ : mix_; }
    int32_t Wrap(int64_t i) const
    {
        i %= rows_;
        return int32_t(i < 0 ? i + rows_ : i);
    }

    float rate_;
    int32_t channels_, rows_;
    std::unique_ptr<uint64_t[]> positions_;
    ParamRamp time_, feedback_, mix_;
    AudioBuffer line_;
};

// --- two-pole filters -------------------------------------------------------------------------
class TwoPoleFilter final : public AudioEffect {
public:
    TwoPoleFilter(const float* values, bool highPass) : highPass_(highPass)
    {
        SetBypass(values[0]);
        SetParam(1, values[1]);
        SetParam(2, values[2]);
    }
    void SetParam(int32_t index, float value) override
    {
        switch (index) {
        case 0: SetBypass(value); return;
        case 1: cutoff_ = Clamp(value, 10.0f, std::min(20000.0f, Rate() / 2.0f)); break;
        case 2: q_ = Clamp(value, 1.0f, 100.0f); break;
        default: return;
        }
        Coefficients();
    }
    void Process(float* samples, int32_t channels, uint32_t frames) override
    {
        const int32_t n = std::min(channels, 8);
        for (uint32_t f = 0; f < frames; ++f, samples += channels)
            for (int32_t c = 0; c < n; ++c) {
                Memory& m = memory_[c];
                const float x = samples[c];
                const float y = b0_ * x + b1_ * m.x1 + b2_ * m.x2 - a1_ * m.y1 - a2_ * m.y2;
                m.x2 = m.x1;
                m.x1 = x;
                m.y2 = m.y1;
                m.y1 = y;
                if (!bypass)
                    samples[c] = y;
            }
    }

private:
    void Coefficients()
    {
        const float w = 6.2831855f * cutoff_ / Rate();
        const float c = float(std::cos(double(w))), s = float(std::sin(double(w)));
        const float alpha = s / (2.0f * q_), a0 = 1.0f + alpha;
        b0_ = (highPass_ ? 1.0f + c : 1.0f - c) / 2.0f / a0;
        b1_ = (highPass_ ? -(1.0f + c) : 1.0f - c) / a0;
        b2_ = b0_;
        a1_ = -2.0f * c / a0;
        a2_ = (1.0f - alpha) / a0;
    }

    struct Memory {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };
    bool highPass_;
    float cutoff_ = 10.0f, q_ = 1.0f;
    float b0_ = 0.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
    Memory memory_[8];
};

// --- reverb -----------------------------------------------------------------------------------
// A delay line of float samples with its read and write index.
struct FilterLine {
    void Make(int32_t n)
    {
        buffer.assign(size_t(n), 0.0f);
        index = 0;
    }
    std::vector<float> buffer;
    size_t index = 0;
};

struct Comb : FilterLine {
    float Step(float input)
    {
        const float out = buffer[index];
        store = out * damp2 + store * damp1;
        buffer[index] = input + store * feedback;
        index = (index + 1) % buffer.size();
        return out;
    }
    float damp1 = 0.0f, damp2 = 1.0f, feedback = 0.0f, store = 0.0f;
};

struct AllPass : FilterLine {
    float Step(float input)
    {
        const float b = buffer[index];
        const float out = b - input;
        buffer[index] = input + b * feedback;
        index = (index + 1) % buffer.size();
        return out;
    }
    float feedback = 0.5f;
};

constexpr int32_t kCombTuning[2][8] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                                       {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
constexpr int32_t kAllPassTuning[2][4] = {{556, 441, 341, 225}, {579, 464, 364, 248}};

class Reverb1Effect final : public AudioEffect {
public:
    explicit Reverb1Effect(const float* values)
    {
        // Channel c uses combs 8c.. and all-passes 4c..: set c div 2, left tunings for even c.
        for (int32_t c = 0; c < 8; ++c) {
            for (int32_t i = 0; i < 8; ++i)
                combs_[c][i].Make(kCombTuning[c % 2][i]);
            for (int32_t i = 0; i < 4; ++i)
                allPasses_[c][i].Make(kAllPassTuning[c % 2][i]);
        }
        SetBypass(values[0]);
        SetParam(1, values[1]);
        SetParam(2, values[2]);
        mix_.Reset(Clamp(values[3], 0.0f, 1.0f));
    }
    void SetParam(int32_t index, float value) override
    {
        switch (index) {
        case 0: SetBypass(value); break;
        case 1: {
            const float room = Clamp(Clamp(value, 0.0f, 1.0f) * 0.28f + 0.7f, 0.0f, 1.0f);
            ForCombs([room](Comb& comb) { comb.feedback = room; });
            break;
        }
        case 2: {
            const float damp = Clamp(Clamp(value, 0.0f, 1.0f) * 0.4f, 0.0f, 1.0f);
            ForCombs([damp](Comb& comb) {
                comb.damp1 = damp;
                comb.damp2 = 1.0f - damp;
            });
            break;
        }
        case 3: mix_.Set(Clamp(value, 0.0f, 1.0f)); break;
        default: break;
        }
    }
    void Process(float* samples, int32_t channels, uint32_t frames) override
    {
        const int32_t n = std::min(channels, 8);
        for (uint32_t f = 0; f < frames; ++f, samples += channels) {
            const float ramped = mix_.Step();
            const float m = bypass ? 0.0f : ramped; // the filters run on while bypassed
            for (int32_t c = 0; c < n; ++c) {
                const float x = samples[c], input = x * 0.015f;
                float wet = 0.0f;
                for (Comb& comb : combs_[c])
                    wet += comb.Step(input);
                for (AllPass& pass : allPasses_[c])
                    wet = pass.Step(wet);
                samples[c] = (1.0f - m) * x + m * wet;
            }
        }
    }

private:
    template <class F> void ForCombs(F f)
    {
        for (auto& set : combs_)
            for (Comb& comb : set)
                f(comb);
    }
    Comb combs_[8][8];
    AllPass allPasses_[8][4];
    ParamRamp mix_;
};

// --- tremolo and its oscillator ---------------------------------------------------------------
constexpr int32_t kTableSize = 512;
constexpr int32_t kShapeCount = 5;

float ShapeValue(int32_t shape, float x)
{
    switch (shape) {
    case 0: return 1.0f - x;
    case 1: return x;
    case 2: return (std::sin(6.2831855f * x - 1.5707964f) + 1.0f) / 2.0f;
    case 3: return x < 0.5f ? 0.0f : 1.0f;
    default: return x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
    }
}

// The five shared tables, made by the first oscillator and kept for the
// process; a table that could not be made is tried again by the next.
float* g_WaveTables[kShapeCount] = {};

void MakeWaveTables()
{
    for (int32_t k = 0; k < kShapeCount; ++k) {
        if (g_WaveTables[k] != nullptr)
            continue;
        auto* table = static_cast<float*>(Memory_Alloc(sizeof(float) * kTableSize, MEM_HERE, false));
        if (table == nullptr)
            continue;
        for (int32_t j = 0; j < kTableSize; ++j)
            table[j] = ShapeValue(k, float(j) / float(kTableSize));
        g_WaveTables[k] = table;
    }
}

// The oscillator of a tremolo channel: a table look-up with linear
// interpolation, giving 0..1.
class WavetableLFO {
public:
    WavetableLFO() { MakeWaveTables(); }
    float Next()
    {
        const float* table = g_WaveTables[shape_];
        float out = 1.0f;
        if (table != nullptr) {
            const float p = Clamp(phase_, 0.0f, 1.0f) * float(kTableSize);
            int32_t i = int32_t(p);
            const float frac = p - float(i);
            if (i >= kTableSize)
                i -= kTableSize;
            const float u = table[i], w = table[(i + 1) % kTableSize];
            out = u + (w - u) * frac;
        }
        phase_ += step_;
        while (phase_ >= 1.0f)
            phase_ -= 1.0f;
        return out;
    }
    void SetRate(float hz)
    {
        rate_ = Clamp(hz, 0.0f, 20.0f);
        step_ = rate_ / float(sampleRate_);
    }
    void SetSampleRate(uint64_t hz)
    {
        sampleRate_ = hz;
        step_ = rate_ / float(sampleRate_);
    }
    void SetOffset(float offset)
    {
        const float o = Clamp(offset, 0.0f, 1.0f);
        phase_ += o - offset_;
        while (phase_ < 0.0f)
            phase_ += 1.0f;
        while (phase_ > 1.0f)
            phase_ -= 1.0f;
        offset_ = o;
    }
    void SetShape(int32_t shape) { shape_ = std::clamp(shape, 0, kShapeCount - 1); }
    float Phase() const { return phase_; }

private:
    uint64_t sampleRate_ = 48000;
    int32_t shape_ = 0;
    float rate_ = 1.0f, phase_ = 0.0f, step_ = 0.0f, offset_ = 0.0f;
};

class TremoloEffect final : public AudioEffect {
public:
    explicit TremoloEffect(const float* values) : intensity_(kSlowSmoothing)
    {
        SetBypass(values[0]);
        SetParam(1, values[1]);
        SetParam(3, values[3]);
        SetParam(4, values[4]);
        intensity_.target = intensity_.current = Clamp(values[2], 0.0f, 1.0f);
        for (WavetableLFO& lfo : lfos_)
            lfo.SetSampleRate(uint64_t(Audio_GetSampleRate()));
    }
    void SetParam(int32_t index, float value) override
    {
        switch (index) {
        case 0: SetBypass(value); break;
        case 1:
            for (WavetableLFO& lfo : lfos_)
                lfo.SetRate(Clamp(value, 0.0f, 20.0f));
            break;
        case 2: intensity_.target = Clamp(value, 0.0f, 1.0f); break;
        case 3:
            for (int32_t c = 1; c < 8; c += 2)
                lfos_[c].SetOffset(Clamp(value, 0.0f, 1.0f));
            break;
        case 4:
            for (WavetableLFO& lfo : lfos_)
                lfo.SetShape(int32_t(Clamp(value, 0.0f, 4.0f)));
            break;
        default: break;
        }
    }
    void Process(float* samples, int32_t channels, uint32_t frames) override
    {
        const int32_t n = std::min(channels, 8);
        for (uint32_t f = 0; f < frames; ++f, samples += channels) {
            const float I = intensity_.Step();
            for (int32_t c = 0; c < n; ++c) {
                const float v = lfos_[c].Next(); // the oscillators run on while bypassed
                if (!bypass)
                    samples[c] = (1.0f - I) * samples[c] + I * v * samples[c];
            }
        }
    }

private:
    ParamSmoother intensity_;
    WavetableLFO lfos_[8];
};

} // namespace

// --- gain -------------------------------------------------------------------------------------
GainEffect::GainEffect(float gain) : gain_(kGainSmoothing)
{
    SetParam(1, gain);
}

void GainEffect::SetParam(int32_t index, float value)
{
    if (index == 0) {
        SetBypass(value);
    } else if (index == 1) { // at once: target and current together
        gain_.target = gain_.current = Clamp(value, 0.0f, kLargestFloat);
    }
}

void GainEffect::Process(float* samples, int32_t channels, uint32_t frames)
{
    for (uint32_t f = 0; f < frames; ++f, samples += channels) {
        const float g = gain_.Step();
        if (!bypass)
            for (int32_t c = 0; c < channels; ++c)
                samples[c] *= g;
    }
}

AudioEffect* AudioEffect_CreateInstance(int32_t type, const float* values)
{
    switch (type) {
    case AUDIO_EFFECT_BITCRUSHER: return new BitcrusherEffect(values);
    case AUDIO_EFFECT_DELAY: return new DelayEffect(values);
    case AUDIO_EFFECT_GAIN: {
        auto* gain = new GainEffect(values[1]);
        gain->SetBypass(values[0]);
        return gain;
    }
    case AUDIO_EFFECT_HPF2: return new TwoPoleFilter(values, true);
    case AUDIO_EFFECT_LPF2: return new TwoPoleFilter(values, false);
    case AUDIO_EFFECT_REVERB1: return new Reverb1Effect(values);
    case AUDIO_EFFECT_TREMOLO: return new TremoloEffect(values);
    default: return nullptr;
    }
}
