// Output devices: speaker layouts and panning tables, the stream's format,
// the fall-back to the null device and both device threads playing sources
// to their end.
#include "audio_support.h"

#include "audio/audio_main.h"
#include "audio/end_of_playback.h"
#include "core/clock.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr float kCos45 = 0.70710677f;

TEST(DeviceLayout, StereoPanningTable)
{
    ALCdevice_null device;
    device.format = AL_FORMAT_STEREO16;
    ConfigureDeviceChannelLayout(&device);
    struct Row {
        int k;
        float left, right;
    };
    const Row rows[] = {{0, kCos45, kCos45}, {128, 0, 1}, {256, kCos45, kCos45}, {384, 1, 0}};
    for (const Row& r : rows) {
        EXPECT_NEAR(device.panning[r.k][CHANNEL_FRONT_LEFT], r.left, 1e-6f) << r.k;
        EXPECT_NEAR(device.panning[r.k][CHANNEL_FRONT_RIGHT], r.right, 1e-6f) << r.k;
    }
    EXPECT_EQ(device.panning[64][CHANNEL_FRONT_CENTRE], 0.0f);
}

TEST(DeviceLayout, ChannelOrderAndPowerOfEveryFormat)
{
    struct Case {
        ALenum format;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {AL_FORMAT_MONO16, {CHANNEL_FRONT_CENTRE}},
        {AL_FORMAT_STEREO_FLOAT32, {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT}},
        {AL_FORMAT_QUAD16, {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_BACK_LEFT, CHANNEL_BACK_RIGHT}},
        {AL_FORMAT_51CHN16,
         {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_FRONT_CENTRE, CHANNEL_LOW_FREQUENCY, CHANNEL_BACK_LEFT,
          CHANNEL_BACK_RIGHT}},
        {AL_FORMAT_61CHN32,
         {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_FRONT_CENTRE, CHANNEL_LOW_FREQUENCY, CHANNEL_BACK_CENTRE,
          CHANNEL_SIDE_LEFT, CHANNEL_SIDE_RIGHT}},
        {AL_FORMAT_71CHN8,
         {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT, CHANNEL_FRONT_CENTRE, CHANNEL_LOW_FREQUENCY, CHANNEL_BACK_LEFT,
          CHANNEL_BACK_RIGHT, CHANNEL_SIDE_LEFT, CHANNEL_SIDE_RIGHT}},
    };
    for (const Case& c : cases) {
        ALCdevice_null device;
        device.format = c.format;
        ConfigureDeviceChannelLayout(&device);
        ASSERT_EQ(device.panningChannels, int(c.order.size())) << std::hex << c.format;
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(device.channelOrder[i], c.order[i]) << std::hex << c.format << " " << i;
        // Every direction keeps its power; the low-frequency channel is never panned.
        for (int k = 0; k < kPanningRows; ++k) {
            float power = 0;
            for (float g : device.panning[k])
                power += g * g;
            EXPECT_NEAR(power, 1.0f, 1e-5f) << std::hex << c.format << " row " << std::dec << k;
            EXPECT_EQ(device.panning[k][CHANNEL_LOW_FREQUENCY], 0.0f);
        }
    }
    // 5.1 straight ahead is the centre speaker alone; left is half-way between the left speakers.
    ALCdevice_null device;
    device.format = AL_FORMAT_51CHN16;
    ConfigureDeviceChannelLayout(&device);
    EXPECT_NEAR(device.panning[0][CHANNEL_FRONT_CENTRE], 1.0f, 1e-6f);
    EXPECT_GT(device.panning[384][CHANNEL_FRONT_LEFT], 0.0f);
    EXPECT_GT(device.panning[384][CHANNEL_BACK_LEFT], 0.0f);
    // Formats outside the layouts keep an empty table.
    device.format = AL_FORMAT_MONO_DOUBLE;
    ConfigureDeviceChannelLayout(&device);
    EXPECT_EQ(device.panning[0][CHANNEL_FRONT_CENTRE], 0.0f);
}

TEST(DeviceFormat, FromTheStreamMixFormat)
{
    struct Case {
        bool isFloat;
        uint32_t bits, channels;
        ALenum format;
    };
    const Case cases[] = {
        {true, 32, 2, AL_FORMAT_STEREO_FLOAT32}, {false, 16, 6, AL_FORMAT_51CHN16},
        {false, 8, 4, AL_FORMAT_QUAD8},          {true, 32, 8, AL_FORMAT_71CHN32},
        {true, 32, 3, AL_FORMAT_MONO_FLOAT32},   {false, 16, 5, AL_FORMAT_MONO16},
        {false, 24, 2, AL_FORMAT_STEREO_FLOAT32}, {false, 32, 6, AL_FORMAT_STEREO_FLOAT32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Device_FormatFromMix(c.isFloat, c.bits, c.channels), c.format)
            << c.isFloat << " " << c.bits << " " << c.channels;
}

// A context over a device with a running thread, the bus set, and a short
// source registered with the end-of-playback manager.
class DeviceThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timing_Init();
        buses.Create();
        g_pAudioBusManager = &buses;
        alGetError();
    }
    void TearDown() override
    {
        Timing_UseSteppedClock(false);
        alcCloseDevice(device);
        if (context != nullptr) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        g_pAudioBusManager = nullptr;
        buses.Destroy();
        g_AudioSourcePool = {};
        unsetenv("SDL_AUDIODRIVER");
        TakePostedEvents();
        alGetError();
    }
    void Adopt(ALCdevice_struct* opened)
    {
        device = opened;
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
    }
    void AdoptNullDevice()
    {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        testing::internal::CaptureStdout();
        Adopt(OpenAudioOutputDevice());
        testing::internal::GetCapturedStdout();
        ASSERT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    }
    // Starts the 0.1 s of sound as voice 400001 of asset 7.
    void Play()
    {
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), 44100);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        g_AudioSourcePool = {&source, 1};
        EndOfPlaybackManager::Register(0, 400001, 7);
        alSourcePlay(source);
    }
    // Plays the sound and waits for its event.
    void PlayToTheEnd()
    {
        Play();
        ALint state = AL_PLAYING;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state == AL_PLAYING && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            alGetSourcei(source, AL_SOURCE_STATE, &state);
        }
        EXPECT_EQ(state, AL_STOPPED);
        EndOfPlaybackManager::PostEvents();
        const std::vector<PostedEvent> events = TakePostedEvents();
        const PostedEvent ended{kAsyncAudioPlaybackEnded, {{"sound_id", 400001}, {"asset_id", 7}, {"was_stopped", 0}}};
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], ended);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteBuffers(1, &buffer);
    }

    AudioBusManager buses;
    ALuint buffer = 0, source = 0;
    ALCdevice_struct* device = nullptr;
    ALCcontext_struct* context = nullptr;
    std::vector<int16_t> samples = std::vector<int16_t>(4410, 1000);
};

TEST_F(DeviceThread, NoAudioOutputFallsBackToTheNullDevice)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStdout();
    Adopt(OpenAudioOutputDevice());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "Could not initialize audio output device.  Falling back to use dummy output.\n");
    ASSERT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(alGetError(), AL_NO_ERROR); // the failed open's error was read
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->panningChannels, 2);
    PlayToTheEnd();
    // The null device mixes whole blocks of its update size.
    EXPECT_EQ(FormatChannelCount(device->format) * FormatBytesPerSample(device->format), 4);
}

// How often the thread of this name has gone to sleep so far (its voluntary
// context switches); -1 when no thread has the name.
int64_t Sleeps(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stoll(line.substr(line.find(':') + 1));
    }
    return -1;
}

TEST_F(DeviceThread, IdleNullDeviceSleepsUntilItsNextBlock)
{
    AdoptNullDevice();
    const std::string thread = "ALCdevice_null "; // the name's first 15 bytes
    int64_t before = Sleeps(thread);
    for (int i = 0; i < 1000 && before < 0; ++i) { // the thread names itself once it runs
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        before = Sleeps(thread);
    }
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A block of 1,600 frames at 48 kHz is due 30 times a second; a 1 ms poll wakes 1,000 times.
    EXPECT_LT((Sleeps(thread) - before) * 2, 200);
}

TEST_F(DeviceThread, NullDeviceMixesWhenTheSteppedClockReachesABlock)
{
    Timing_UseSteppedClock(true);
    AdoptNullDevice();
    Play();
    const auto offset = [this] {
        ALint at = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &at);
        return at;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(offset(), 0); // the stepped clock has not moved
    Timing_Step(33334); // one block of 1,600 frames at 48 kHz
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (offset() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NEAR(offset(), 1470, 1); // one block: 1,600 frames of 48 kHz in the sound's 44.1 kHz
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteBuffers(1, &buffer);
}

TEST_F(DeviceThread, TheStreamDevicePlaysThroughItsThread)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1); // a stream that plays into nothing
    Adopt(OpenAudioOutputDevice());
    auto* stream = dynamic_cast<ALCdevice_wasapi*>(device);
    if (stream == nullptr)
        GTEST_SKIP() << "this SDL has no dummy audio driver";
    EXPECT_GT(stream->bufferFrames, 0u);
    EXPECT_GT(device->frequency, 0u);
    EXPECT_EQ(device->panningChannels, FormatChannelCount(device->format));
    PlayToTheEnd();
}

TEST_F(DeviceThread, OpenAudioContextOncePerProcess)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(OpenAudioContext());
    testing::internal::GetCapturedStdout();
    context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    device = context->device;
    EXPECT_FALSE(OpenAudioContext());
    EXPECT_EQ(alcGetCurrentContext(), context);
}

} // namespace
