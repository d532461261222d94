#include "audio/audio_effect.h"

#include "audio/audio_bus.h"
#include "audio/voice_controls.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"

#include <algorithm>
#include <cmath>
#include <iterator>

const float kGainSmoothing = std::exp(-0.026179938f);
const float kSlowSmoothing = std::exp(-0.0087266462f);

namespace {

constexpr AudioEffectParam kBypass{"bypass", 0.0f, 1.0f, 0.0f, true};

constexpr AudioEffectParam kBitcrusherRows[] = {kBypass,
                                                {"gain", 0.0f, kLargestFloat, 1.0f, false},
                                                {"factor", 1.0f, 100.0f, 20.0f, true},
                                                {"resolution", 2.0f, 16.0f, 8.0f, true},
                                                {"mix", 0.0f, 1.0f, 0.8f, false}};
constexpr AudioEffectParam kDelayRows[] = {kBypass,
                                           {"time", 0.0f, 5.0f, 0.2f, false},
                                           {"feedback", 0.0f, 1.0f, 0.5f, false},
                                           {"mix", 0.0f, 1.0f, 0.35f, false}};
constexpr AudioEffectParam kGainRows[] = {kBypass, {"gain", 0.0f, kLargestFloat, 0.5f, false}};
constexpr AudioEffectParam kHPF2Rows[] = {kBypass,
                                          {"cutoff", 10.0f, 20000.0f, 1500.0f, false},
                                          {"q", 1.0f, 100.0f, 1.5f, false}};
constexpr AudioEffectParam kLPF2Rows[] = {kBypass,
                                          {"cutoff", 10.0f, 20000.0f, 500.0f, false},
                                          {"q", 1.0f, 100.0f, 1.5f, false}};
constexpr AudioEffectParam kReverbRows[] = {kBypass,
                                            {"size", 0.0f, 1.0f, 0.7f, false},
                                            {"damp", 0.0f, 1.0f, 0.1f, false},
                                            {"mix", 0.0f, 1.0f, 0.35f, false}};
constexpr AudioEffectParam kTremoloRows[] = {kBypass,
                                             {"rate", 0.0f, 20.0f, 5.0f, false},
                                             {"intensity", 0.0f, 1.0f, 1.0f, false},
                                             {"offset", 0.0f, 1.0f, 0.0f, false},
                                             {"shape", 0.0f, 4.0f, 0.0f, true}};

// By type: the table, the script class and its prototype's name.
struct EffectClass {
    AudioEffectParamTable table;
    const char* className;
    const char* prototypeName;
};
template <size_t N> constexpr AudioEffectParamTable Table(const AudioEffectParam (&rows)[N])
{
    return {rows, int32_t(N)};
}
const EffectClass kClasses[kAudioEffectTypeCount] = {
    {Table(kBitcrusherRows), "BitcrusherEffect", "BitcrusherEffectPrototype"},
    {Table(kDelayRows), "DelayEffect", "DelayEffectPrototype"},
    {Table(kGainRows), "GainEffect", "GainEffectPrototype"},
    {Table(kHPF2Rows), "HPF2Effect", "HPF2EffectPrototype"},
    {Table(kLPF2Rows), "LPF2Effect", "LPF2EffectPrototype"},
    {Table(kReverbRows), "Reverb1Effect", "Reverb1EffectPrototype"},
    {Table(kTremoloRows), "TremoloEffect", "TremoloEffectPrototype"},
};

TBObjectBase* g_Prototypes[kAudioEffectTypeCount] = {};

// --- the script members: type, bypass, then one per further row ----------------------------
AudioEffectStruct* EffectOf(TBObjectBase* self) { return static_cast<AudioEffectStruct*>(self); }

#define PROPERTY(name) RValue* name(TBObjectBase* self, TBObjectBase*, RValue* result, int, RValue** args)

PROPERTY(GetType)
{
    RValue_Set(result, KIND_INT32, EffectOf(self)->type);
    return result;
}
PROPERTY(GetEffectBypass)
{
    RValue_FromBool(result, EffectOf(self)->values[0] != 0.0f);
    return result;
}
PROPERTY(SetEffectBypass)
{
    EffectOf(self)->SetParam(0, RValue_GetBool(args[0]) ? 1.0f : 0.0f);
    return result;
}
template <int Row> PROPERTY(GetParam)
{
    const AudioEffectStruct* e = EffectOf(self);
    RValue_FromReal(result, size_t(Row) < e->values.size() ? e->values[Row] : 0.0f);
    return result;
}
template <int Row> PROPERTY(SetParam)
{
    EffectOf(self)->SetParam(Row, float(RValue_ToReal(args[0])));
    return result;
}

#undef PROPERTY

// The members of a type, in row order (at most four rows after bypass).
std::vector<NativeProperty> Members(int32_t type)
{
    constexpr ScriptRoutine kGetters[] = {GetParam<1>, GetParam<2>, GetParam<3>, GetParam<4>};
    constexpr ScriptRoutine kSetters[] = {SetParam<1>, SetParam<2>, SetParam<3>, SetParam<4>};
    std::vector<NativeProperty> members = {{"type", GetType, nullptr}, {"bypass", GetEffectBypass, SetEffectBypass}};
    const AudioEffectParamTable t = kClasses[type].table;
    for (int32_t i = 1; i < t.count && i <= int32_t(std::size(kGetters)); ++i)
        members.push_back({t.rows[i].name, kGetters[i - 1], kSetters[i - 1]});
    return members;
}

float FilterCutoffLimit()
{
    return std::min(20000.0f, float(Audio_GetSampleRate()) / 2.0f);
}

} // namespace

AudioEffectParamTable AudioEffect_ParamTable(int32_t type)
{
    return type >= 0 && type < kAudioEffectTypeCount ? kClasses[type].table : AudioEffectParamTable{nullptr, 0};
}

// --- ramps ------------------------------------------------------------------------------------
void ParamRamp::Reset(float value)
{
    target = current = value;
    step = 0.0f;
    framesLeft = 0;
}

void ParamRamp::Set(float value)
{
    target = value;
    framesLeft = kLength;
    step = (value - current) / float(kLength);
}

float ParamRamp::Step()
{
    if (framesLeft > 0) {
        --framesLeft;
        current += step;
    } else {
        current = target;
        step = 0.0f;
    }
    return current;
}

float ParamSmoother::Step()
{
    current = a * current + oneMinusA * target;
    return current;
}

// --- the struct -------------------------------------------------------------------------------
AudioEffectStruct::AudioEffectStruct(int32_t effectType) : TBObjectBase(0, kMemberKindUnset), type(effectType)
{
    GC_EnterObject(this);
    objectKind = kObjectKindAudioEffect;
    static std::vector<NativeProperty> members[kAudioEffectTypeCount];
    if (members[type].empty())
        members[type] = Members(type);
    TBObjectBase_InitNativeClass(this, &g_Prototypes[type], kClasses[type].className, kClasses[type].prototypeName,
                                 members[type].data(), int(members[type].size()));
    values.assign(size_t(ParamTable().count), 0.0f);
}

AudioEffectStruct::~AudioEffectStruct()
{
    AudioBusManager::RemoveEffect(this);
    AudioMixerHold hold;
    for (AudioEffect* instance : instances)
        delete instance;
    instances.clear();
}

void AudioEffectStruct::SetParam(int32_t index, float v)
{
    const AudioEffectParamTable t = ParamTable();
    if (index < 0 || index >= t.count)
        return;
    if ((type == AUDIO_EFFECT_HPF2 || type == AUDIO_EFFECT_LPF2) && index == 1) {
        // The cutoff is limited by the device's rate as well as by the table.
        v = v < 10.0f ? 10.0f : std::min(v, FilterCutoffLimit());
        values[1] = v;
        ForwardParam(1, v);
        return;
    }
    const AudioEffectParam& row = t.rows[index];
    v = v < row.minimum ? row.minimum : std::min(v, row.maximum); // a NaN stays NaN
    if (row.integer)
        v = std::floor(v);
    values[size_t(index)] = v;
    ForwardParam(index, v);
}

void AudioEffectStruct::ForwardParam(int32_t index, float value)
{
    // Under the mixer's lock: a change lands between two blocks, never inside one.
    AudioMixerHold hold;
    for (AudioEffect* instance : instances)
        instance->SetParam(index, value);
}

AudioEffect* AudioEffectStruct::CreateInstance()
{
    AudioEffect* instance = AudioEffect_CreateInstance(type, values.data());
    if (instance != nullptr) {
        AudioMixerHold hold;
        instances.push_back(instance);
    }
    return instance;
}

void AudioEffectStruct::DestroyInstance(AudioEffect* instance)
{
    AudioMixerHold hold;
    auto it = std::find(instances.begin(), instances.end(), instance);
    if (it == instances.end())
        return;
    instances.erase(it);
    delete instance;
}

AudioEffectStruct* AudioEffect_Create(int32_t type, TBObjectBase* initial)
{
    if (type < 0 || type >= kAudioEffectTypeCount)
        return nullptr;
    auto* effect = new AudioEffectStruct(type);
    const AudioEffectParamTable t = effect->ParamTable();
    for (int32_t i = 0; i < t.count; ++i) {
        float v = t.rows[i].defaultValue;
        if (initial != nullptr && JS_HasProperty(initial, t.rows[i].name)) {
            RValue member;
            RValue_Set(&member, KIND_UNDEFINED, 0);
            JS_GetPropertyByName(initial, &member, t.rows[i].name);
            v = float(RValue_ToReal(&member));
            RValue_FreeIfRef(&member);
        }
        effect->SetParam(i, v);
    }
    return effect;
}

TBObjectBase* AudioObject_FromValue(const RValue* value, int kind)
{
    if (value == nullptr || RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr ||
        TBObjectBase_GetKind(value->obj) != kind)
        return nullptr;
    return value->obj;
}

void AudioEffect_ForgetClasses()
{
    std::fill(std::begin(g_Prototypes), std::end(g_Prototypes), nullptr);
}
