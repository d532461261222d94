// The mixer with 128 voices playing: each a looping one-second 16-bit mono
// buffer at 44,100 Hz (so every voice is resampled), placed around the
// listener with an inverse-distance falloff (so every voice is spatialised
// and panned), mixed into 48 kHz stereo blocks of 1,024 frames as the device
// thread asks for them. Reports milliseconds of CPU per second of output,
// beside a peer: a plain loop that adds 128 float streams with a gain per
// side into a stereo block (what any mixer of that many voices must do). It
// leaves out resampling, falloff, panning and the voices' bookkeeping.
#include "bench_ratios.h"

#include "audio_bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kVoices = 128;
constexpr uint32_t kFrames = 1024;

void Report(benchmark::State& state) { BenchAudio_Report(state, kFrames); }

void BM_Mixer128Voices(benchmark::State& state)
{
    BenchAudioStage stage;

    std::vector<int16_t> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000.0 * std::sin(double(i) * 0.0627));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), 44100);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<ALuint> sources(kVoices);
    alGenSources(kVoices, sources.data());
    for (int i = 0; i < kVoices; ++i) {
        const float angle = float(i) * 0.049f;
        alSourcei(sources[size_t(i)], AL_BUFFER, ALint(buffer));
        alSourcei(sources[size_t(i)], AL_LOOPING, 1);
        alSourcei(sources[size_t(i)], AL_DISTANCE_MODEL_SOURCE, AL_INVERSE_DISTANCE_CLAMPED);
        alSource3f(sources[size_t(i)], AL_POSITION, 20.0f * std::cos(angle), 0.0f, 20.0f * std::sin(angle));
        alSourcef(sources[size_t(i)], AL_REFERENCE_DISTANCE, 10.0f);
        alSourcef(sources[size_t(i)], AL_SEC_OFFSET, float(i) / kVoices);
        alSourcePlay(sources[size_t(i)]);
    }
    stage.MixWhileRunning(state, kFrames);
    Report(state);
}

void BM_PlainSum(benchmark::State& state)
{
    std::vector<std::vector<float>> streams(kVoices, std::vector<float>(kFrames));
    for (int v = 0; v < kVoices; ++v)
        for (uint32_t i = 0; i < kFrames; ++i)
            streams[size_t(v)][i] = float(std::sin(double(i + v) * 0.0627)) * 0.25f;
    std::vector<float> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v) {
            const float left = 0.5f + float(v) / 512.0f, right = 1.0f - left;
            const float* in = streams[size_t(v)].data();
            for (uint32_t i = 0; i < kFrames; ++i) {
                out[2 * i] += left * in[i];
                out[2 * i + 1] += right * in[i];
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(BM_Mixer128Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMicrosecond);

const BenchRatioPair kPairs[] = {{"mixer, 128 voices / plain sum", "BM_Mixer128Voices", "BM_PlainSum"}};

} // namespace

int main(int argc, char** argv)
{
    return Bench_RunWithRatios(argc, argv, "The mixer with 128 voices playing, 48 kHz stereo blocks of 1,024 frames:",
                               kPairs);
}
