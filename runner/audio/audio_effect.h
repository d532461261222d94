// Audio effects. The script side is an effect struct (one class per effect
// type) that holds the authoritative parameter values, clamps every change
// to its type's table and hands it to its processing instances; the
// processing side is one instance per bus slot holding the struct, run over
// the bus's interleaved float buffer on the mixer's thread.
#pragma once

#include "value/object_base.h"

#include <cstdint>
#include <vector>

constexpr int kObjectKindAudioBus = 24;
constexpr int kObjectKindAudioEffect = 25;

enum AudioEffectType : int32_t {
    AUDIO_EFFECT_BITCRUSHER = 0,
    AUDIO_EFFECT_DELAY = 1,
    AUDIO_EFFECT_GAIN = 2,
    AUDIO_EFFECT_HPF2 = 3,
    AUDIO_EFFECT_LPF2 = 4,
    AUDIO_EFFECT_REVERB1 = 5,
    AUDIO_EFFECT_TREMOLO = 6,
};
constexpr int32_t kAudioEffectTypeCount = 7;
constexpr float kLargestFloat = 3.4028235e38f;

// One row of a type's parameter table; the row index is the parameter index
// and row 0 is always bypass.
struct AudioEffectParam {
    const char* name;
    float minimum, maximum, defaultValue;
    bool integer; // floored after clamping
};
struct AudioEffectParamTable {
    const AudioEffectParam* rows;
    int32_t count;
};
// An empty table for a type outside 0..6.
AudioEffectParamTable AudioEffect_ParamTable(int32_t type);

// A linearly ramped parameter: a change glides over 720 frames.
struct ParamRamp {
    static constexpr uint64_t kLength = 720;
    void Reset(float value); // no ramp
    void Set(float value);
    float Step();             // once per frame, before the value is used
    float target = 0.0f, current = 0.0f, step = 0.0f;
    uint64_t framesLeft = 0;
};

// A one-pole smoothed parameter.
struct ParamSmoother {
    explicit ParamSmoother(float a) : oneMinusA(1.0f - a), a(a) {}
    float Step(); // once per frame, before the value is used
    float target = 0.0f, oneMinusA, a, current = 0.0f;
};
extern const float kGainSmoothing;    // the gain effect's a
extern const float kSlowSmoothing;    // the bitcrusher's and tremolo's a

// The processing base. SetParam index 0 is bypass.
class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    // Works in place on frames x channels interleaved samples.
    virtual void Process(float* samples, int32_t channels, uint32_t frames) = 0;
    virtual void SetParam(int32_t index, float value) = 0;
    void SetBypass(float value) { bypass = !(value == 0.0f); } // a NaN counts as set

    bool bypass = false;
};

// The gain effect, also every bus's gain stage.
class GainEffect final : public AudioEffect {
public:
    explicit GainEffect(float gain);
    void Process(float* samples, int32_t channels, uint32_t frames) override;
    void SetParam(int32_t index, float value) override;
    float Gain() const { return gain_.current; }

private:
    ParamSmoother gain_;
};

// The instance of a type made from its values (clamped again), none for
// an unknown type.
AudioEffect* AudioEffect_CreateInstance(int32_t type, const float* values);

// The script struct of one effect type.
struct AudioEffectStruct final : TBObjectBase {
    explicit AudioEffectStruct(int32_t type);
    // Empties every bus slot that holds it, then deletes its instances.
    ~AudioEffectStruct() override;

    // Clamps to the row, stores and passes the value to every instance.
    void SetParam(int32_t index, float value);
    AudioEffect* CreateInstance();
    void DestroyInstance(AudioEffect* instance);
    void ForwardParam(int32_t index, float value);
    AudioEffectParamTable ParamTable() const { return AudioEffect_ParamTable(type); }

    int32_t type;
    std::vector<float> values;
    std::vector<AudioEffect*> instances; // owned; one per slot holding the struct
};

// A new effect struct of the type, its parameters taken from the initial
// struct's members of the same names (defaults otherwise); none for a type
// outside 0..6.
AudioEffectStruct* AudioEffect_Create(int32_t type, TBObjectBase* initial);
// The object of that kind a value refers to, or none.
TBObjectBase* AudioObject_FromValue(const RValue* value, int kind);
// The struct a value refers to, or none.
inline AudioEffectStruct* AudioEffect_FromValue(const RValue* value)
{
    return static_cast<AudioEffectStruct*>(AudioObject_FromValue(value, kObjectKindAudioEffect));
}
// Forgets the shared prototypes (the collector's shut-down frees them).
void AudioEffect_ForgetClasses();
