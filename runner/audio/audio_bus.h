// Audio buses: each collects the voices of the emitters routed to it in a
// float work buffer, runs its chain of up to eight effects and its gain
// stage over it and adds the result into the main bus, which does the same
// into the device's output block. Scripts see a bus as an "AudioBus" struct
// (members bypass, gain, effects); the main bus is a collector root, the
// others live while scripts hold them. "Audio Mixer Mutex" guards the bus
// set, every bus's slots and emitter list, and all bus processing.
#pragma once

#include "audio/audio_effect.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct CEmitter;
class AudioBusManager;

// A float block of columns x rows values (channels x frames), interleaved.
struct AudioBuffer {
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Both sizes at least 1; grows the block only when it is too small, and
    // zeroes the columns x rows values.
    virtual void Resize(int32_t columns, int32_t rows);
    // Outside columns x rows: reads 0, writes are ignored.
    float Get(int32_t column, int32_t row) const;
    void Set(int32_t column, int32_t row, float value);

    float* samples = nullptr;
    int32_t allocatedColumns = 0;
    int32_t allocatedRows = 0;
    int32_t columns = 0;
    int32_t rows = 0;
};

constexpr int32_t kAudioBusSlots = 8;

struct AudioBus final : TBObjectBase {
    AudioBus();
    // Leaves the bus set (its emitters fall back to the main bus) and empties its slots.
    ~AudioBus() override;
    // Marks the bus, then the effect structs of its slots.
    bool Mark(uint32_t* bitmap, int bits) override;

    // Slot 0..7 (others ignored): the old instance goes, the struct (or none)
    // takes the slot with a new instance made from its present values.
    void SetEffect(int32_t slot, AudioEffectStruct* effect);
    AudioEffectStruct* Effect(int32_t slot) const;
    // Sets the gain stage at once (clamped to 0..largest float).
    void SetGain(float gain);
    float Gain() const;

    struct Slot {
        AudioEffect* instance = nullptr; // owned by the effect struct
        AudioEffectStruct* effect = nullptr;
    };
    std::atomic<bool> bypass{false};
    GainEffect gainStage{1.0f};
    Slot slots[kAudioBusSlots];
    AudioBuffer work;                // this block's mix of the voices routed here
    std::vector<CEmitter*> emitters; // in the order they joined
    bool direct = false; // voices are routed to it by source, not by emitter (the music extension's channels)
    AudioBusManager* owner = nullptr; // the set it belongs to; none once forgotten
};

class AudioBusManager {
public:
    // Makes the main bus, a collector root.
    void Create();
    // Forgets the main bus and every bus, frees the buffers.
    void Destroy();
    // A new bus in the first empty entry, else appended.
    AudioBus* CreateBus();
    // With the lock held (bus teardown): the main bus's emitters get no bus;
    // another bus's emitters move to the main bus and its entry empties.
    void RemoveBus(AudioBus* bus);
    // Moves the emitter to the bus's list and reroutes its voices; nothing
    // when either is missing or it is already there.
    void SetEmitterBus(CEmitter* emitter, AudioBus* bus);
    void AttachToMain(CEmitter* emitter);
    // Takes a deleted emitter out of its bus's list.
    void ForgetEmitter(CEmitter* emitter);
    // Empties every slot of every bus holding the struct.
    static void RemoveEffect(AudioEffectStruct* effect);
    // "Audio Mixer Mutex", held by the mixer for a whole block.
    static void Lock();
    static void Unlock();

    AudioBus* MainBus() const { return mainBus_; }
    // The buses besides the main one, in array order (empty entries are null).
    const std::vector<AudioBus*>& Buses() const { return buses_; }
    AudioBuffer& Scratch() { return scratch_; }
    // The scratch buffer sized for the widest source, every work buffer for
    // the output; all zero.
    void PrepareBuffers(int32_t sourceChannels, int32_t outputChannels, uint32_t frames);
    // Runs each bus's chain and gain stage and adds it into the main bus,
    // then the main bus's into output (channels x frames).
    void Process(float* output, int32_t channels, uint32_t frames);

private:
    AudioBus* mainBus_ = nullptr;
    std::vector<AudioBus*> buses_;
    AudioBuffer scratch_;
};

// Holds "Audio Mixer Mutex" for a scope.
struct AudioMixerHold {
    AudioMixerHold() { AudioBusManager::Lock(); }
    ~AudioMixerHold() { AudioBusManager::Unlock(); }
    AudioMixerHold(const AudioMixerHold&) = delete;
    AudioMixerHold& operator=(const AudioMixerHold&) = delete;
};

// The bus set, made by the audio start-up; null when there is none.
extern AudioBusManager* g_pAudioBusManager;

// The bus a value refers to, or none.
AudioBus* AudioBus_FromValue(const RValue* value);
// Forgets the shared prototype (the collector's shut-down frees it).
void AudioBus_ForgetClass();
