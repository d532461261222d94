#include "audio/audio_bus.h"

#include "audio/al.h"
#include "audio/audio_main.h"
#include "value/array.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/named_lock.h"
#include "value/object.h"
#include "value/rvalue.h"

#include <algorithm>
#include <cstring>
#include <iterator>

AudioBusManager* g_pAudioBusManager = nullptr;

namespace {

NamedLock* MixerMutex()
{
    static NamedLock lock = [] {
        NamedLock made;
        NamedLock_Init(&made, "Audio Mixer Mutex");
        return made;
    }();
    return &lock;
}

// Every bus alive, in or out of a set: an effect struct that goes away
// empties its slots in all of them. Guarded by the mixer mutex.
std::vector<AudioBus*>& LiveBuses()
{
    static std::vector<AudioBus*> buses;
    return buses;
}

template <class T> void Erase(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// --- the script members ----------------------------------------------------------------------
TBObjectBase* g_BusPrototype = nullptr;

AudioBus* Self(TBObjectBase* self) { return static_cast<AudioBus*>(self); }

// The index a property access carries (the getter's first argument, the
// setter's second), INT32_MIN for none.
int32_t IndexAt(RValue** args, int which)
{
    return args != nullptr && args[which] != nullptr ? RValue_GetInt32(args[which]) : INT32_MIN;
}

bool RefuseSlot(int32_t index)
{
    if (index >= 0 && index < kAudioBusSlots)
        return false;
    Error_Report("Invalid index %d for array of size %d.", index, kAudioBusSlots);
    return true;
}

void EffectValue(RValue* out, const AudioEffectStruct* effect)
{
    if (effect != nullptr)
        RValue_FromCachedObject(out, const_cast<AudioEffectStruct*>(effect));
    else
        RValue_Set(out, KIND_UNDEFINED, 0);
}

#define PROPERTY(name) RValue* name(TBObjectBase* self, TBObjectBase*, RValue* result, int, RValue** args)

PROPERTY(GetBypass)
{
    RValue_FromBool(result, Self(self)->bypass.load());
    return result;
}
PROPERTY(SetBypass)
{
    Self(self)->bypass = RValue_GetBool(args[0]);
    return result;
}
PROPERTY(GetGain)
{
    RValue_FromReal(result, Self(self)->Gain());
    return result;
}
PROPERTY(SetGain)
{
    Self(self)->SetGain(float(RValue_GetReal(args[0])));
    return result;
}
PROPERTY(GetEffects)
{
    AudioBus* bus = Self(self);
    const int32_t index = IndexAt(args, 0);
    if (index != INT32_MIN) {
        if (!RefuseSlot(index))
            EffectValue(result, bus->Effect(index));
        return result;
    }
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * kAudioBusSlots, MEM_HERE, true));
    array->length = kAudioBusSlots;
    for (int32_t i = 0; i < kAudioBusSlots; ++i)
        EffectValue(&array->items[i], bus->Effect(i));
    RValue_Set(result, KIND_ARRAY, 0);
    result->arr = array;
    return result;
}
PROPERTY(SetEffects)
{
    const int32_t index = IndexAt(args, 1);
    if (index == INT32_MIN) {
        Error_Report("Cannot overwrite AudioBus.effects - access elements by index.");
        return result;
    }
    if (RefuseSlot(index))
        return result;
    if (AudioEffectStruct* effect = AudioEffect_FromValue(args[0]))
        Self(self)->SetEffect(index, effect);
    else if (RValue_Kind(args[0]) == KIND_UNDEFINED)
        Self(self)->SetEffect(index, nullptr);
    else
        Error_Report("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    return result;
}

#undef PROPERTY

constexpr NativeProperty kBusProperties[] = {
    {"bypass", GetBypass, SetBypass},
    {"gain", GetGain, SetGain},
    {"effects", GetEffects, SetEffects},
};

} // namespace

// --- AudioBuffer --------------------------------------------------------------------------
AudioBuffer::~AudioBuffer()
{
    Memory_Free(samples);
}

void AudioBuffer::Resize(int32_t newColumns, int32_t newRows)
{
    newColumns = std::max(newColumns, 1);
    newRows = std::max(newRows, 1);
    if (allocatedColumns < newColumns || allocatedRows < newRows) {
        Memory_Free(samples);
        samples = static_cast<float*>(
            Memory_Alloc(size_t(newColumns) * size_t(newRows) * sizeof(float), MEM_HERE, false));
        allocatedColumns = newColumns;
        allocatedRows = newRows;
    }
    columns = newColumns;
    rows = newRows;
    std::memset(samples, 0, size_t(columns) * size_t(rows) * sizeof(float));
}

float AudioBuffer::Get(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return 0.0f;
    return samples[size_t(row) * size_t(columns) + size_t(column)];
}

void AudioBuffer::Set(int32_t column, int32_t row, float value)
{
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return;
    samples[size_t(row) * size_t(columns) + size_t(column)] = value;
}

// --- AudioBus -----------------------------------------------------------------------------
AudioBus::AudioBus() : TBObjectBase(0, kMemberKindUnset)
{
    GC_EnterObject(this);
    objectKind = kObjectKindAudioBus;
    TBObjectBase_InitNativeClass(this, &g_BusPrototype, "AudioBus", "AudioBusPrototype", kBusProperties,
                                 int(std::size(kBusProperties)));
    AudioMixerHold hold;
    LiveBuses().push_back(this);
}

AudioBus::~AudioBus()
{
    AudioMixerHold hold;
    if (owner != nullptr)
        owner->RemoveBus(this);
    for (int32_t i = 0; i < kAudioBusSlots; ++i)
        SetEffect(i, nullptr);
    Erase(LiveBuses(), this);
}

bool AudioBus::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    AudioMixerHold hold;
    for (const Slot& slot : slots)
        if (slot.effect != nullptr)
            GC_MarkPush(slot.effect, false);
    return true;
}

void AudioBus::SetEffect(int32_t i, AudioEffectStruct* effect)
{
    if (i < 0 || i >= kAudioBusSlots)
        return;
    AudioMixerHold hold;
    Slot& slot = slots[i];
    if (slot.effect != nullptr && slot.instance != nullptr)
        slot.effect->DestroyInstance(slot.instance);
    slot.instance = nullptr;
    slot.effect = effect;
    if (effect != nullptr) {
        slot.instance = effect->CreateInstance();
        GC_WriteBarrier(this, effect);
    }
}

AudioEffectStruct* AudioBus::Effect(int32_t i) const
{
    AudioMixerHold hold;
    return i >= 0 && i < kAudioBusSlots ? slots[i].effect : nullptr;
}

void AudioBus::SetGain(float gain)
{
    AudioMixerHold hold;
    gainStage.SetParam(1, gain);
}

float AudioBus::Gain() const
{
    AudioMixerHold hold;
    return gainStage.Gain();
}

// --- AudioBusManager ----------------------------------------------------------------------
void AudioBusManager::Create()
{
    if (mainBus_ != nullptr)
        return;
    // Each audio start-up makes the class prototypes afresh: those of an
    // earlier start-up may have gone with its collector.
    AudioBus_ForgetClass();
    AudioEffect_ForgetClasses();
    AudioBus* bus = new AudioBus();
    AudioMixerHold hold;
    mainBus_ = bus;
    bus->owner = this;
    GC_AddRootObject(bus);
}

void AudioBusManager::Destroy()
{
    {
        AudioMixerHold hold;
        if (mainBus_ != nullptr) {
            GC_RemoveRootObject(mainBus_);
            mainBus_->owner = nullptr;
            mainBus_->emitters.clear(); // the emitters went before the set
            mainBus_ = nullptr;
        }
        for (AudioBus*& bus : buses_) {
            if (bus != nullptr) {
                bus->owner = nullptr;
                bus->emitters.clear();
            }
            bus = nullptr;
        }
    }
    buses_.clear();
    Memory_Free(scratch_.samples);
    scratch_.samples = nullptr;
    scratch_.allocatedColumns = scratch_.allocatedRows = scratch_.columns = scratch_.rows = 0;
}

AudioBus* AudioBusManager::CreateBus()
{
    AudioBus* bus = new AudioBus();
    AudioMixerHold hold;
    bus->owner = this;
    auto empty = std::find(buses_.begin(), buses_.end(), nullptr);
    if (empty != buses_.end())
        *empty = bus;
    else
        buses_.push_back(bus);
    return bus;
}

void AudioBusManager::RemoveBus(AudioBus* bus)
{
    if (bus == mainBus_) {
        for (CEmitter* e : bus->emitters)
            e->SetBus(nullptr);
        GC_RemoveRootObject(bus);
        mainBus_ = nullptr;
        SourcesReplaceBus(bus, nullptr);
    } else {
        std::replace(buses_.begin(), buses_.end(), bus, static_cast<AudioBus*>(nullptr));
        for (CEmitter* e : bus->emitters) {
            e->SetBus(mainBus_);
            if (mainBus_ != nullptr && std::find(mainBus_->emitters.begin(), mainBus_->emitters.end(), e) ==
                                           mainBus_->emitters.end())
                mainBus_->emitters.push_back(e);
        }
        SourcesReplaceBus(bus, mainBus_); // voices no emitter reaches any more (stopping ones)
    }
    bus->emitters.clear();
    bus->owner = nullptr;
}

void AudioBusManager::SetEmitterBus(CEmitter* emitter, AudioBus* bus)
{
    if (emitter == nullptr || bus == nullptr || emitter->bus == bus)
        return;
    AudioMixerHold hold;
    if (emitter->bus != nullptr)
        Erase(emitter->bus->emitters, emitter);
    if (std::find(bus->emitters.begin(), bus->emitters.end(), emitter) == bus->emitters.end())
        bus->emitters.push_back(emitter);
    emitter->SetBus(bus);
}

void AudioBusManager::AttachToMain(CEmitter* emitter)
{
    SetEmitterBus(emitter, mainBus_);
}

void AudioBusManager::ForgetEmitter(CEmitter* emitter)
{
    AudioMixerHold hold;
    if (emitter->bus != nullptr)
        Erase(emitter->bus->emitters, emitter);
}

void AudioBusManager::RemoveEffect(AudioEffectStruct* effect)
{
    AudioMixerHold hold;
    for (AudioBus* bus : LiveBuses())
        for (AudioBus::Slot& slot : bus->slots)
            if (slot.effect == effect) {
                slot.effect = nullptr;
                slot.instance = nullptr; // the struct deletes its instances itself
            }
}

void AudioBusManager::Lock()
{
    NamedLock_Enter(MixerMutex());
}

void AudioBusManager::Unlock()
{
    NamedLock_Leave(MixerMutex());
}

void AudioBusManager::PrepareBuffers(int32_t sourceChannels, int32_t outputChannels, uint32_t frames)
{
    scratch_.Resize(sourceChannels, int32_t(frames));
    if (mainBus_ != nullptr)
        mainBus_->work.Resize(outputChannels, int32_t(frames));
    for (AudioBus* bus : buses_)
        if (bus != nullptr)
            bus->work.Resize(outputChannels, int32_t(frames));
}

namespace {

// The bus's slots in order, then its gain stage, over its work buffer.
void RunChain(AudioBus* bus, int32_t channels, uint32_t frames)
{
    for (AudioBus::Slot& slot : bus->slots)
        if (slot.instance != nullptr)
            slot.instance->Process(bus->work.samples, channels, frames);
    bus->gainStage.Process(bus->work.samples, channels, frames);
}

void AddInto(float* out, const float* in, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] += in[i];
}

} // namespace

void AudioBusManager::Process(float* output, int32_t channels, uint32_t frames)
{
    if (mainBus_ == nullptr)
        return;
    const size_t count = size_t(channels) * frames;
    for (AudioBus* bus : buses_) {
        if (bus == nullptr)
            continue;
        // A bus no emitter uses passes its silence on and keeps its effects' tails frozen.
        if (!bus->bypass && (!bus->emitters.empty() || bus->direct))
            RunChain(bus, channels, frames);
        AddInto(mainBus_->work.samples, bus->work.samples, count);
    }
    if (!mainBus_->bypass)
        RunChain(mainBus_, channels, frames);
    AddInto(output, mainBus_->work.samples, count);
}

AudioBus* AudioBus_FromValue(const RValue* value)
{
    return static_cast<AudioBus*>(AudioObject_FromValue(value, kObjectKindAudioBus));
}

void AudioBus_ForgetClass()
{
    g_BusPrototype = nullptr;
}
