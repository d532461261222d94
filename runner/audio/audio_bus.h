// Audio buses: float work buffers that group voices, and the bus set that
// sums them into the output block under "Audio Mixer Mutex".
//
// Stand-in: only what the mixer needs exists so far. The bus is not yet a
// script object ("AudioBus" struct, collector root), has no effect slots, no
// gain stage and no emitter list, and the set has no buses besides the main
// one (CreateBus, RemoveBus, SetEmitterBus, AttachToMain and RemoveEffect are
// still to come).
#pragma once

#include <cstdint>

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

struct AudioBus {
    bool bypass = false;
    AudioBuffer work; // this block's mix of the voices routed here
};

class AudioBusManager {
public:
    // Makes the main bus.
    void Create();
    // Forgets the main bus and frees the buffers.
    void Destroy();
    // "Audio Mixer Mutex", held by the mixer for a whole block.
    static void Lock();
    static void Unlock();

    AudioBus* MainBus() const { return mainBus_; }
    AudioBuffer& Scratch() { return scratch_; }
    // The scratch buffer sized for the widest source, every work buffer for
    // the output; all zero.
    void PrepareBuffers(int32_t sourceChannels, int32_t outputChannels, uint32_t frames);
    // Adds every bus, after its processing, into output (channels x frames).
    void Process(float* output, int32_t channels, uint32_t frames);

private:
    AudioBus* mainBus_ = nullptr;
    AudioBuffer scratch_;
};

// The bus set, made by the audio start-up; null when there is none.
extern AudioBusManager* g_pAudioBusManager;
