// The audio benchmarks' stage: a mixing-library context on a null device
// whose thread never starts (the benchmark mixes the blocks), with the bus
// set; and the report of ms of CPU per second of 48 kHz output.
#pragma once

#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/device.h"
#include "audio/mixer.h"
#include "value/console.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

class BenchAudioStage {
public:
    BenchAudioStage()
    {
        g_ConsoleSettings.quiet = true;
        device->format = AL_FORMAT_STEREO16;
        ConfigureDeviceChannelLayout(device);
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        buses.Create();
        g_pAudioBusManager = &buses;
    }
    ~BenchAudioStage()
    {
        g_pAudioBusManager = nullptr;
        buses.Destroy();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        delete device;
    }
    BenchAudioStage(const BenchAudioStage&) = delete;
    BenchAudioStage& operator=(const BenchAudioStage&) = delete;

    // Mixes stereo 16-bit blocks of `frames` for as long as the benchmark runs.
    void MixWhileRunning(benchmark::State& state, uint32_t frames)
    {
        std::vector<int16_t> out(size_t(frames) * 2);
        for (auto _ : state) {
            MixDeviceBuffer(device, out.data(), frames, true);
            AdvancePlayingSources(device, frames);
            benchmark::DoNotOptimize(out.data());
        }
    }

    ALCdevice_null* device = new ALCdevice_null();
    ALCcontext_struct* context = nullptr;
    AudioBusManager buses;
};

// ms of CPU per second of output: elapsed x 1000 / seconds mixed.
inline void BenchAudio_Report(benchmark::State& state, uint32_t frames)
{
    state.counters["ms_per_s"] = benchmark::Counter(double(state.iterations()) * frames / 48000.0 / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
