// A bus with a full chain of eight effects (every effect type, the gain
// twice) processing the mix of 16 voices, in 48 kHz stereo blocks of 1,024
// frames as the device thread asks for them. Reports milliseconds of CPU per
// second of output, beside its peer: the same voices through a bus with an
// empty chain, so the difference is what the effects cost (it leaves out
// only the effects).
#include "bench_ratios.h"

#include "audio_bench_support.h"

#include "audio/audio_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kVoices = 16;
constexpr uint32_t kFrames = 1024;

// The effect instances of a full chain from each type's defaults.
std::vector<AudioEffect*> Chain()
{
    const int32_t types[kAudioBusSlots] = {AUDIO_EFFECT_HPF2,   AUDIO_EFFECT_LPF2,    AUDIO_EFFECT_BITCRUSHER,
                                           AUDIO_EFFECT_DELAY,  AUDIO_EFFECT_REVERB1, AUDIO_EFFECT_TREMOLO,
                                           AUDIO_EFFECT_GAIN,   AUDIO_EFFECT_GAIN};
    std::vector<AudioEffect*> chain;
    for (int32_t type : types) {
        const AudioEffectParamTable t = AudioEffect_ParamTable(type);
        std::vector<float> values;
        for (int32_t i = 0; i < t.count; ++i)
            values.push_back(t.rows[i].defaultValue);
        chain.push_back(AudioEffect_CreateInstance(type, values.data()));
    }
    return chain;
}

void RunBus(benchmark::State& state, bool withEffects)
{
    BenchAudioStage stage;
    AudioBusManager& buses = stage.buses;
    AudioBus* bus = buses.CreateBus();
    auto* emitter = new CEmitter(); // a bus processes only while an emitter uses it
    buses.SetEmitterBus(emitter, bus);
    const std::vector<AudioEffect*> chain = withEffects ? Chain() : std::vector<AudioEffect*>{};
    for (size_t i = 0; i < chain.size(); ++i)
        bus->slots[i].instance = chain[i];

    std::vector<int16_t> samples(48000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000.0 * std::sin(double(i) * 0.0627));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), 48000);
    std::vector<ALuint> sources(kVoices);
    alGenSources(kVoices, sources.data());
    for (int i = 0; i < kVoices; ++i) {
        alSourcei(sources[size_t(i)], AL_BUFFER, ALint(buffer));
        alSourcei(sources[size_t(i)], AL_LOOPING, 1);
        alSourcei(sources[size_t(i)], AL_SPATIALISATION_OFF, 1);
        alSourcef(sources[size_t(i)], AL_SEC_OFFSET, float(i) / kVoices);
        SourceSetBus(sources[size_t(i)], bus);
        alSourcePlay(sources[size_t(i)]);
    }
    stage.MixWhileRunning(state, kFrames);
    BenchAudio_Report(state, kFrames);

    for (size_t i = 0; i < chain.size(); ++i) {
        bus->slots[i].instance = nullptr;
        delete chain[i];
    }
    delete emitter;
}

void BM_BusEightEffects(benchmark::State& state) { RunBus(state, true); }
void BM_BusNoEffects(benchmark::State& state) { RunBus(state, false); }

BENCHMARK(BM_BusEightEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusNoEffects)->Unit(benchmark::kMicrosecond);

const BenchRatioPair kPairs[] = {{"bus, eight effects / empty chain", "BM_BusEightEffects", "BM_BusNoEffects"}};

} // namespace

int main(int argc, char** argv)
{
    return Bench_RunWithRatios(argc, argv, "A bus of 16 voices with eight effects, 48 kHz stereo blocks of 1,024 frames:",
                               kPairs);
}
