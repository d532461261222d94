// The mixer: resampling, looping, queues, gains and ramps, channel layouts and
// the output conversion, block by block on a null device.
#include "audio_support.h"

#include "value/console.h"

#include <numeric>

namespace {

// Mono 16-bit samples 0, step, 2 step, ...
std::vector<int16_t> Ramp(size_t frames, int step, int first = 0)
{
    std::vector<int16_t> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = int16_t(first + int(i) * step);
    return v;
}

constexpr float k16 = 1.0f / 32768.0f;

using Mixer = MixerFixture;

TEST_F(Mixer, HalfRateSecondPlaysTwiceTheFramesThenStops)
{
    const ALuint s = Source(Buffer(AL_FORMAT_MONO16, Ramp(24000, 1), 24000));
    alSourcePlay(s);
    for (int block = 0; block < 29; ++block)
        Mix(1600);
    EXPECT_EQ(Record(s)->state, AL_PLAYING);
    EXPECT_EQ(Record(s)->cursor, 29u * 800u);
    const std::vector<float> last = Mix(1600);
    EXPECT_EQ(Record(s)->state, AL_STOPPED);
    EXPECT_EQ(Record(s)->cursor, 0u);
    // The last frame repeats as its own neighbour; the frame whose step ran
    // past the end still holds data and is mixed.
    EXPECT_FLOAT_EQ(last[2 * 1597], 23998.5f * k16);
    EXPECT_FLOAT_EQ(last[2 * 1598], 23999 * k16);
    EXPECT_FLOAT_EQ(last[2 * 1599], 23999 * k16);
    // Stopped: nothing is mixed any more.
    const std::vector<float> after = Mix(1600);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(Mixer, InterpolatesBetweenFramesAtTheBufferRate)
{
    const ALuint s = Source(Buffer(AL_FORMAT_MONO16, Ramp(100, 100), 24000));
    alSourcePlay(s);
    const std::vector<float> out = Mix(8);
    // A mono source feeds both outputs; every other frame lies half-way.
    const float want[8] = {0, 50, 100, 150, 200, 250, 300, 350};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], want[i] * k16) << i;
        EXPECT_FLOAT_EQ(out[2 * i + 1], want[i] * k16) << i;
    }
    EXPECT_EQ(Record(s)->cursor, 4u);
}

TEST_F(Mixer, PitchTwoStepsTwoFramesPerOutputFrame)
{
    const ALuint s = Source(Buffer(AL_FORMAT_MONO16, Ramp(1000, 10), 48000));
    alSourcef(s, AL_PITCH, 2.0f);
    alSourcePlay(s);
    const std::vector<float> out = Mix(100);
    for (int i : {0, 1, 50, 99})
        EXPECT_FLOAT_EQ(out[2 * i], float(2 * i * 10) * k16) << i;
    EXPECT_EQ(Record(s)->cursor, 200u);
    EXPECT_EQ(Record(s)->fraction, 0u);
}

TEST_F(Mixer, LoopingStaysInsideTheLoop)
{
    const ALuint b = Buffer(AL_FORMAT_MONO16, Ramp(3000, 1), 48000);
    const ALuint s = Source(b);
    ALbuffer* rec = Record(s)->currentBuffer;
    rec->loopStart = 1000;
    rec->loopEnd = 2000;
    alSourcei(s, AL_LOOPING, 1);
    alSourcePlay(s);
    std::vector<float> all;
    for (int block = 0; block < 12; ++block) {
        const std::vector<float> out = Mix(700);
        all.insert(all.end(), out.begin(), out.end());
        const uint32_t cursor = Record(s)->cursor;
        if (block >= 2) {
            EXPECT_GE(cursor, 1000u) << block;
            EXPECT_LT(cursor, 2000u) << block;
        }
    }
    EXPECT_EQ(Record(s)->state, AL_PLAYING);
    // The frame after 1999 is 1000, inside a block and across blocks alike.
    for (size_t i = 0; i + 1 < all.size() / 2; ++i)
        if (all[2 * i] == 1999 * k16) {
            EXPECT_FLOAT_EQ(all[2 * (i + 1)], 1000 * k16) << i;
        }
}

TEST_F(Mixer, LoopSwitchedOnPastTheLoopEndPlaysToTheEnd)
{
    const ALuint s = Source(Buffer(AL_FORMAT_MONO16, Ramp(3000, 1), 48000));
    Record(s)->currentBuffer->loopStart = 1000;
    Record(s)->currentBuffer->loopEnd = 2000;
    alSourcef(s, AL_SAMPLE_OFFSET, 2500.0f);
    alSourcei(s, AL_LOOPING, 1);
    alSourcePlay(s);
    Mix(400);
    EXPECT_EQ(Record(s)->cursor, 2900u);
    Mix(400);
    EXPECT_EQ(Record(s)->state, AL_STOPPED);
}

TEST_F(Mixer, QueuedBuffersPlayWithoutAGap)
{
    ALuint b[3];
    for (int k = 0; k < 3; ++k)
        b[k] = Buffer(AL_FORMAT_MONO16, Ramp(1000, 1, 1000 * k), 24000);
    ALuint s = 0;
    alGenSources(1, &s);
    Flat(s);
    alSourceQueueBuffers(s, 3, b);
    alSourcePlay(s);
    const std::vector<float> first = Mix(2000);
    // Half-way between the last frame of the first buffer and the first of the next.
    EXPECT_FLOAT_EQ(first[2 * 1999], 999.5f * k16);
    EXPECT_EQ(Record(s)->currentBuffer->id, b[1]);
    EXPECT_EQ(Record(s)->buffersProcessed, 1);
    Mix(2000);
    EXPECT_EQ(Record(s)->buffersProcessed, 2);
    Mix(2000);
    EXPECT_EQ(Record(s)->buffersProcessed, 3);
    EXPECT_EQ(Record(s)->state, AL_STOPPED);
    EXPECT_EQ(Record(s)->currentBuffer, nullptr);
    ALuint out[3];
    alSourceUnqueueBuffers(s, 3, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Mixer, SourceStartedAfterTheLastBlockBeginsInsideTheNextOne)
{
    const ALuint s = Source(Buffer(AL_FORMAT_MONO16, std::vector<int16_t>(48000, 16384), 48000));
    g_LastMixTime = 1000000;
    g_AudioTickTime = 1010000; // 10 ms later: 480 frames at the buffer's rate
    alSourcePlay(s);
    std::vector<float> out(1600 * 2, -99.0f);
    MixDeviceBuffer(device, out.data(), 1600, true);
    EXPECT_EQ(Record(s)->framesInThisBlock, 1120u);
    EXPECT_EQ(out[2 * 479], 0.0f);
    EXPECT_EQ(out[2 * 480], 0.5f);
    AdvancePlayingSources(device, 1600);
    EXPECT_EQ(Record(s)->cursor, 1120u);
    // Later blocks start at their first frame.
    MixDeviceBuffer(device, out.data(), 1600, true);
    EXPECT_EQ(Record(s)->framesInThisBlock, 0u);
    EXPECT_EQ(out[0], 0.5f);
}

TEST_F(Mixer, GainChangesRampOverTheNextBlock)
{
    const ALuint s = Source(Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(48000, 0.5f), 48000));
    alSourcef(s, AL_GAIN, 0.5f);
    alSourcePlay(s);
    std::vector<float> out = Mix(100);
    // A new source starts at its gain, without a ramp.
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[2 * 99 + 1], 0.25f);
    float applied = 0;
    alGetSourcef(s, AL_GAIN, &applied);
    EXPECT_EQ(applied, 0.5f);

    alSourcef(s, AL_GAIN, 0.0f);
    out = Mix(100);
    for (int i : {0, 25, 50, 99})
        EXPECT_NEAR(out[2 * i], 0.25f * (1.0f - float(i) / 100.0f), 1e-6f) << i;
    out = Mix(100);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(Mixer, SixteenBitOutputClamps)
{
    SetFormat(AL_FORMAT_STEREO16);
    const ALuint s = Source(Buffer(AL_FORMAT_STEREO_FLOAT32, std::vector<float>{1.5f, -1.5f, 0.25f, -0.25f, 0, 0}, 48000));
    alSourcef(s, AL_MAX_GAIN, 1.0f);
    alSourcePlay(s);
    int16_t out[4] = {1, 1, 1, 1};
    MixDeviceBuffer(device, out, 2, true);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 8192);
    EXPECT_EQ(out[3], -8192);
}

TEST_F(Mixer, StereoSourcesOnEveryLayout)
{
    struct Case {
        ALenum format;
        std::vector<float> want; // by output position, for left 0.5 and right 0.25
    };
    const float c = 0.707f * 0.5f + 0.707f * 0.25f;
    const Case cases[] = {
        {AL_FORMAT_MONO_FLOAT32, {c}},
        {AL_FORMAT_STEREO_FLOAT32, {0.5f, 0.25f}},
        {AL_FORMAT_QUAD32, {0.5f, 0.25f, 0.5f, 0.25f}},
        // front-left, front-right, centre, low frequency, back-left, back-right
        {AL_FORMAT_51CHN32, {0.5f, 0.25f, c, 0, 0.5f, 0.25f}},
        {AL_FORMAT_61CHN32, {0.5f, 0.25f, c, 0, c, 0, 0}},
        {AL_FORMAT_71CHN32, {0.5f, 0.25f, c, 0, 0.5f, 0.25f, 0.25f, 0.125f}},
    };
    const ALuint s = Source(Buffer(AL_FORMAT_STEREO_FLOAT32, std::vector<float>(200, 0.0f), 48000));
    for (size_t i = 0; i < 200; i += 2) {
        reinterpret_cast<float*>(blocks.back().data())[i] = 0.5f;
        reinterpret_cast<float*>(blocks.back().data())[i + 1] = 0.25f;
    }
    for (const Case& k : cases) {
        SetFormat(k.format);
        alSourceStop(s);
        alSourcef(s, AL_SAMPLE_OFFSET, 0.0f);
        alSourcePlay(s);
        const std::vector<float> out = Mix(4);
        ASSERT_EQ(out.size(), 4 * k.want.size());
        for (size_t p = 0; p < k.want.size(); ++p)
            EXPECT_NEAR(out[2 * k.want.size() + p], k.want[p], 1e-6f) << std::hex << k.format << " " << p;
    }
}

TEST_F(Mixer, EightBitAndSixteenBitSamples)
{
    const ALuint a = Source(Buffer(AL_FORMAT_MONO8, std::vector<uint8_t>{255, 128, 0, 0}, 48000));
    alSourcePlay(a);
    std::vector<float> out = Mix(3);
    EXPECT_FLOAT_EQ(out[0], 127 * 0.0078125f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[4], -1.0f);
    alSourceStop(a);
    const ALuint b = Source(Buffer(AL_FORMAT_STEREO16, std::vector<int16_t>{-32768, 32767, 0, 0}, 48000));
    alSourcePlay(b);
    out = Mix(1);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 32767 * k16);
}

TEST_F(Mixer, UnmixableAndMaskedSourcesAreLeftOut)
{
    const ALuint doubles = Source(Buffer(AL_FORMAT_MONO_DOUBLE, std::vector<double>(100, 0.5), 48000));
    const ALuint masked = Source(Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(100, 0.5f), 48000));
    alSourcePlay(doubles);
    SetContextListenerMask(2);
    alSourcePlay(masked);
    testing::internal::CaptureStdout();
    const std::vector<float> out = Mix(10);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("no mixing function for 1 source channels 8 source bytes\n"), std::string::npos) << log;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(Record(doubles)->cursor, 10u); // still advances
    EXPECT_EQ(Record(masked)->cursor, 10u);
    device->listenerMask = 3;
    EXPECT_EQ(Mix(1)[0], 0.5f);
}

TEST_F(Mixer, WithoutAMainBusTheBlockIsSilent)
{
    g_pAudioBusManager = nullptr;
    const ALuint s = Source(Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(100, 0.5f), 48000));
    alSourcePlay(s);
    const std::vector<float> out = Mix(10);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(Mixer, CursorsLeftAtTheEndAndEmptyBuffersEndThePlay)
{
    // An offset may leave the cursor on the frame count: nothing is read past it.
    const ALuint atEnd = Source(Buffer(AL_FORMAT_MONO16, Ramp(10, 1), 48000));
    alSourcef(atEnd, AL_SAMPLE_OFFSET, 10.0f);
    alSourcePlay(atEnd);
    // A buffer that never got data.
    ALuint empty = 0;
    alGenBuffers(1, &empty);
    const ALuint none = Source(empty);
    alSourcePlay(none);
    const std::vector<float> out = Mix(4);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(Record(atEnd)->state, AL_STOPPED);
    EXPECT_EQ(Record(none)->state, AL_STOPPED);
}

TEST_F(Mixer, OneFrameLoopAtHighPitchStaysInTheBuffer)
{
    const ALuint s = Source(Buffer(AL_FORMAT_MONO16, Ramp(4, 100), 48000));
    Record(s)->currentBuffer->loopStart = 2;
    Record(s)->currentBuffer->loopEnd = 3;
    alSourcei(s, AL_LOOPING, 1);
    alSourcef(s, AL_PITCH, 7.0f);
    alSourcePlay(s);
    const std::vector<float> out = Mix(50);
    EXPECT_FLOAT_EQ(out[2 * 49], 200 * k16);
    EXPECT_EQ(Record(s)->cursor, 2u);
}

TEST(MixerFunctions, UpmixAndRampArithmetic)
{
    ALCdevice_null device;
    device.format = AL_FORMAT_STEREO16;
    ConfigureDeviceChannelLayout(&device);
    EXPECT_EQ(StereoUpmixGain(&device, 1, 2, 0, 1), 1.0f);
    EXPECT_EQ(StereoUpmixGain(&device, 2, 2, 1, 0), 0.0f);
    EXPECT_EQ(StereoUpmixGain(&device, 4, 2, 0, 0), 0.0f);
    EXPECT_EQ(StereoUpmixGain(&device, 2, 5, 0, 0), 0.0f);
    EXPECT_EQ(Mix_Select(1, 8), nullptr);
    EXPECT_EQ(Mix_Select(4, 2), nullptr);
    EXPECT_NE(Mix_Select(2, 4), nullptr);

    // Both channels of a stereo source meet on a mono device: each ramps from its own share.
    device.format = AL_FORMAT_MONO16;
    ConfigureDeviceChannelLayout(&device);
    const float in[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float out[4] = {};
    const float first[9] = {1}, last[9] = {0};
    MixSourceIntoBus(&device, 2, in, 1, out, first, last, 4, 0, 4);
    for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(out[s], 2 * 0.707f * (1.0f - s / 4.0f), 1e-6f) << s;
    // Below the audible threshold after the ramp, nothing is added.
    float quiet[2] = {};
    const float tiny[9] = {0.0005f};
    MixSourceIntoBus(&device, 1, in, 1, quiet, tiny, tiny, 2, 0, 2);
    EXPECT_EQ(quiet[0], 0.0f);
}

} // namespace

namespace {

// What the overlay drew, in order.
struct Drawn {
    char kind; // 't' text, 'q' quad
    float x, y, w;
    uint32_t colour;
    std::string text;
};
std::vector<Drawn> g_Drawn;

AudioDebugDraw RecordingOverlay()
{
    return {[](float x, float y, uint32_t, uint32_t colour, const char* text) {
                g_Drawn.push_back({'t', x, y, 0, colour, text});
            },
            [](float x, float y, float w, float, uint32_t colour) { g_Drawn.push_back({'q', x, y, w, colour, ""}); },
            [](const char*, int n) { return 10.0f * float(n); }, 14.0f};
}

TEST_F(Mixer, DebugOverlayListsSourcesWithTheirQueues)
{
    ALuint b[2];
    b[0] = Buffer(AL_FORMAT_MONO16, Ramp(200, 1), 48000);
    b[1] = Buffer(AL_FORMAT_MONO16, Ramp(200, 1), 48000);
    ALuint playing = 0, paused = 0, initial = 0;
    alGenSources(1, &initial);
    alGenSources(1, &playing);
    alSourceQueueBuffers(playing, 2, b);
    alSourcePlay(playing);
    Mix(50);
    paused = Source(b[0] + 100); // no such buffer
    alSourcePause(paused);
    g_Drawn.clear();
    DrawAudioDebug(RecordingOverlay());

    ASSERT_GE(g_Drawn.size(), 2u);
    EXPECT_EQ(g_Drawn[0].text, "Audio Debug!");
    EXPECT_EQ(g_Drawn[1].text, "Active Sources");
    EXPECT_EQ(g_Drawn[1].y, 114.0f);
    std::vector<std::string> line;
    for (const Drawn& d : g_Drawn)
        if (d.kind == 't' && d.y == 128.0f)
            line.push_back(d.text);
    // id, current buffer (voices are not named yet), processed, queued, gain, name, cursor, queued ids
    const std::vector<std::string> want = {"2", "-1", "0", "2", "65536", "none      ", "00000032", "1", "2"};
    EXPECT_EQ(line, want);
    // Two bars and the cursor's marker on the first.
    std::vector<float> bars;
    for (const Drawn& d : g_Drawn)
        if (d.kind == 'q')
            bars.push_back(d.x);
    const float x0 = 10 + 4 * 30 + 50 + 2 * 80 + 80;
    EXPECT_EQ(bars, (std::vector<float>{x0, x0 + 50 * 100.0f / 200, x0 + 105}));
    // The paused source is on the next line in its colour; the initial one is not listed.
    const auto paused_line = std::find_if(g_Drawn.begin(), g_Drawn.end(), [](const Drawn& d) { return d.y == 142.0f; });
    ASSERT_NE(paused_line, g_Drawn.end());
    EXPECT_EQ(paused_line->text, "3");
    EXPECT_EQ(paused_line->colour, 0xFF00FFFFu);
    EXPECT_TRUE(std::none_of(g_Drawn.begin(), g_Drawn.end(), [](const Drawn& d) { return d.text == "1"  && d.x == 10; }));
}

} // namespace
