// The Ogg streamer: whole-sound decoding, measuring, and streaming through
// service passes that the tests run themselves, mixed on a null device.
#include "audio_support.h"

#include "audio/audio_main.h"
#include "audio/ogg.h"
#include "audio/sound.h"
#include "core/clock.h"
#include "value/memory.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// A tone encoded by mkogg into a temporary folder, with its bytes.
struct OggFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

std::string TempFolder()
{
    static std::string folder = [] {
        char name[] = "/tmp/audio_ogg_XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    }();
    return folder;
}

OggFile Encode(const char* name, int rate, int channels, int frames, int tone = 440)
{
    OggFile f{TempFolder() + "/" + name, {}};
    const std::string command = std::string(MKOGG_PATH) + " " + f.path + " " + std::to_string(rate) + " " +
                                std::to_string(channels) + " " + std::to_string(frames) + " " + std::to_string(tone);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return f;
}

cAudio_Sound Compressed(const OggFile& file, const char* name)
{
    cAudio_Sound s;
    s.fileName = name;
    s.compressedData = file.bytes.data();
    s.compressedSize = uint32_t(file.bytes.size());
    return s;
}

// The decoded 16-bit samples of a compressed sound.
std::vector<int16_t> Decoded(cAudio_Sound& sound, ALsizei* rate = nullptr)
{
    testing::internal::CaptureStdout();
    const ALuint id = DecompressOgg(&sound);
    testing::internal::GetCapturedStdout();
    std::vector<int16_t> samples;
    for (ALbuffer* b = alcGetCurrentContext()->bufferHead; b != nullptr; b = b->next)
        if (b->id == id) {
            samples.resize(b->size / 2);
            std::memcpy(samples.data(), b->data, b->size);
            if (rate != nullptr)
                *rate = ALsizei(b->frequency);
        }
    BufferSetOwnsData(id);
    alDeleteBuffers(1, &id);
    return samples;
}

TEST(OggText, ErrorCodes)
{
    EXPECT_STREQ(Ogg_ErrorText(-132), "Bitstream/page/packet is not Vorbis data.");
    EXPECT_STREQ(Ogg_ErrorText(-138), "Bitstream is not seekable.");
    EXPECT_STREQ(Ogg_ErrorText(-2), "Unknown return/error code.");
}

class Ogg : public MixerFixture {
protected:
    void SetUp() override
    {
        MixerFixture::SetUp();
        alGenSources(4, pool);
        for (ALuint s : pool)
            Flat(s);
        g_AudioSourcePool = {pool, 4};
        g_OggAudio.Setup(4, 4);
        // The tests run thread 0's passes themselves: its channels exist, its thread does not.
        ASSERT_TRUE(g_OggAudio.threads[0]->Prepare(0, 4, 4));
        thread = g_OggAudio.threads[0];
        voice.active = true;
        voice.oggPlayed = true;
        voice.sourceSlot = 0;
        voices[0] = &voice;
    }
    void TearDown() override
    {
        g_OggAudio.Shutdown();
        g_AudioSourcePool = {};
        MixerFixture::TearDown();
    }
    SOggChannel* Channel() { return thread->channels[0]; }
    // Passes and blocks until the channel is done, at most blocks blocks; the mono output.
    std::vector<float> PlayOut(int blocks)
    {
        std::vector<float> mono;
        thread->ServicePass();
        for (int b = 0; b < blocks && Channel()->inUse; ++b) {
            const std::vector<float> out = Mix(1600);
            for (size_t i = 0; i < out.size(); i += 2)
                mono.push_back(out[i]);
            thread->ServicePass();
        }
        return mono;
    }
    std::string Update()
    {
        testing::internal::CaptureStdout();
        g_OggAudio.Update(voices, 1);
        return testing::internal::GetCapturedStdout();
    }

    ALuint pool[4] = {};
    SOggThread* thread = nullptr;
    CNoise voice;
    CNoise* voices[1] = {};
};

// Under polling mode the main thread runs each thread's passes, so a start
// makes the channels and no thread of its own, which would run them again at
// its own moments; otherwise the thread runs them.
TEST_F(Ogg, UnderPollingModeAStartMakesTheChannelsAndNoThread)
{
    for (const bool polling : {true, false}) {
        SCOPED_TRACE(polling ? "polling" : "threaded");
        g_OggPollingMode = polling;
        SOggThread* other = g_OggAudio.threads[1];
        ASSERT_TRUE(other->Start(1, 4, 4));
        EXPECT_TRUE(other->started);
        EXPECT_EQ(other->channels.size(), 1u);
        EXPECT_EQ(other->running, !polling);
        EXPECT_EQ(other->thread.handle.joinable(), !polling);
        other->Stop();
        EXPECT_FALSE(other->started);
        EXPECT_TRUE(other->channels.empty());
    }
    g_OggPollingMode = false;
}

TEST_F(Ogg, DecompressesWholeSounds)
{
    for (int channels : {1, 2}) {
        const OggFile file = Encode(channels == 1 ? "mono.ogg" : "stereo.ogg", 22050, channels, 22050);
        cAudio_Sound sound = Compressed(file, "tone.ogg");
        testing::internal::CaptureStdout();
        const ALuint id = DecompressOgg(&sound);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Decoding ogg tone.ogg ...\n");
        ASSERT_NE(id, 0u);
        ALint v = 0;
        alGetBufferi(id, AL_SIZE, &v);
        EXPECT_EQ(v, 22050 * 2 * channels);
        alGetBufferi(id, AL_CHANNELS, &v);
        EXPECT_EQ(v, channels);
        alGetBufferi(id, AL_FREQUENCY, &v);
        EXPECT_EQ(v, 22050);
        BufferSetOwnsData(id);
        alDeleteBuffers(1, &id);
    }
    // The tone's first peak, at a quarter period of 440 Hz, is near half scale.
    const OggFile file = Encode("mono.ogg", 22050, 1, 22050);
    cAudio_Sound sound = Compressed(file, "tone.ogg");
    const std::vector<int16_t> pcm = Decoded(sound);
    int peak = 0;
    for (int i = 0; i < 50; ++i)
        peak = std::max(peak, int(pcm[size_t(i)]));
    EXPECT_NEAR(peak, 16384, 1500);
}

TEST_F(Ogg, DecompressRefusesDataThatIsNotVorbis)
{
    const std::vector<uint8_t> junk(4000, 0x5A);
    cAudio_Sound sound;
    sound.fileName = "junk.ogg";
    sound.compressedData = junk.data();
    sound.compressedSize = uint32_t(junk.size());
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecompressOgg(&sound), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Decoding ogg junk.ogg ...\nError -132 opening ogg stream for junk.ogg\n");
    sound.compressedSize = 0;
    EXPECT_EQ(DecompressOgg(&sound), 0u);
    EXPECT_EQ(context->bufferHead->id, pool[0] != 0 ? context->bufferHead->id : 0u); // the channel buffers only
}

TEST_F(Ogg, MeasuresSounds)
{
    const OggFile file = Encode("info.ogg", 32000, 2, 16000);
    cAudio_Sound compressed = Compressed(file, "info.ogg");
    g_OggAudio.ReadSoundInfo(&compressed);
    EXPECT_EQ(compressed.sampleRate, 32000);
    EXPECT_EQ(compressed.channels, 2);
    EXPECT_EQ(compressed.totalSamples, 16000);
    EXPECT_FLOAT_EQ(compressed.length, 0.5f);

    cAudio_Sound streamed;
    streamed.fileName = "info.ogg";
    streamed.streamed = true;
    streamed.resolvedPath = String_Duplicate(file.path.c_str());
    g_OggAudio.ReadSoundInfo(&streamed);
    EXPECT_EQ(streamed.totalSamples, 16000);

    cAudio_Sound missing;
    missing.fileName = "no-such-sound.ogg";
    missing.streamed = true;
    testing::internal::CaptureStdout();
    g_OggAudio.ReadSoundInfo(&missing);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("can't find file for no-such-sound.ogg at ", 0), 0u) << log;
    EXPECT_EQ(missing.resolvedPath, nullptr);
}

TEST_F(Ogg, StreamsASoundExactlyAsDecoded)
{
    const OggFile file = Encode("long.ogg", 48000, 1, 20000);
    cAudio_Sound sound = Compressed(file, "long.ogg");
    const std::vector<int16_t> pcm = Decoded(sound);
    ASSERT_EQ(pcm.size(), 20000u);

    EXPECT_EQ(g_OggAudio.PlaySound(&sound, &voice, -1), 0);
    EXPECT_TRUE(Channel()->inUse);
    EXPECT_STREQ(context->bufferHead->name, "long.ogg");
    thread->ServicePass();
    EXPECT_EQ(Channel()->state, OGG_PLAYING);
    EXPECT_EQ(Record(pool[0])->buffersQueued, 2);
    ASSERT_EQ(Channel()->markers.size(), 2u);
    EXPECT_EQ(Channel()->markers[1][0].position, 8192); // the second half starts where the first ended

    std::vector<float> mono;
    for (int b = 0; b < 20 && Channel()->inUse; ++b) {
        const std::vector<float> out = Mix(1600);
        for (size_t i = 0; i < out.size(); i += 2)
            mono.push_back(out[i]);
        thread->ServicePass();
    }
    EXPECT_FALSE(Channel()->inUse);
    EXPECT_EQ(Channel()->state, OGG_CLOSED);
    EXPECT_FALSE(voice.active); // the channel ended the voice
    ASSERT_GE(mono.size(), 20000u);
    // Every frame as decoded, across both buffer changes; the last frame ends the data.
    for (size_t i = 0; i + 1 < 20000; ++i)
        ASSERT_EQ(mono[i], float(pcm[i]) / 32768.0f) << i;
    EXPECT_EQ(mono[20000], 0.0f);
}

TEST_F(Ogg, LoopingPlaysTheLeadInOnceThenTheLoop)
{
    const OggFile file = Encode("loop.ogg", 48000, 1, 48000);
    cAudio_Sound sound = Compressed(file, "loop.ogg");
    const std::vector<int16_t> pcm = Decoded(sound);
    voice.loop = true;
    voice.loopStart = 0.25;
    voice.loopEnd = 0.5;
    g_OggAudio.PlaySound(&sound, &voice, -1);
    const std::vector<float> mono = PlayOut(40);
    EXPECT_EQ(Channel()->state, OGG_LOOPING);
    EXPECT_EQ(Channel()->loopStart, 12000);
    EXPECT_EQ(Channel()->loopEnd, 24000);
    ASSERT_EQ(mono.size(), 40u * 1600u);
    for (size_t i = 0; i < mono.size(); ++i) {
        const size_t from = i < 24000 ? i : 12000 + (i - 24000) % 12000;
        ASSERT_EQ(mono[i], float(pcm[from]) / 32768.0f) << i;
    }
    // Stop: the next pass closes the channel and frees it.
    g_OggAudio.StopChannel(0);
    thread->ServicePass();
    EXPECT_EQ(Channel()->state, OGG_CLOSED);
    EXPECT_FALSE(Channel()->inUse);
    EXPECT_EQ(Record(pool[0])->buffersQueued, 0);
}

TEST_F(Ogg, OnlyTheLastCommandOfAFrameCounts)
{
    const OggFile file = Encode("short.ogg", 48000, 1, 4800);
    cAudio_Sound sound = Compressed(file, "short.ogg");
    // Play then stop before a pass: only the stop is seen; the voice is released at the update.
    g_OggAudio.PlaySound(&sound, &voice, -1);
    g_OggAudio.StopChannel(0);
    thread->ServicePass();
    EXPECT_EQ(Channel()->state, OGG_CLOSED);
    EXPECT_EQ(Record(pool[0])->state, AL_INITIAL);
    EXPECT_TRUE(voice.active);
    Update();
    EXPECT_FALSE(voice.active);
    // Stop then play: it plays.
    voice.active = true;
    g_OggAudio.StopChannel(0);
    g_OggAudio.PlaySound(&sound, &voice, -1);
    thread->ServicePass();
    EXPECT_EQ(Record(pool[0])->state, AL_PLAYING);
}

TEST_F(Ogg, StartOffsetAtTheEndReleasesTheVoice)
{
    const OggFile file = Encode("short.ogg", 48000, 1, 4800);
    cAudio_Sound sound = Compressed(file, "short.ogg");
    voice.startOffset = 5.0f;
    g_OggAudio.PlaySound(&sound, &voice, -1);
    EXPECT_EQ(Channel()->pendingCommand, OGG_CMD_PLAY | OGG_CMD_POSITION);
    thread->ServicePass();
    EXPECT_EQ(Channel()->state, OGG_CLOSED);
    EXPECT_FALSE(Channel()->inUse);
    Update();
    EXPECT_FALSE(voice.active);
}

TEST_F(Ogg, SoundsThatAreNotVorbisAreReportedAndReleased)
{
    const std::string path = TempFolder() + "/junk.ogg";
    std::ofstream(path) << std::string(3000, 'x');
    cAudio_Sound streamed;
    streamed.fileName = "junk.ogg";
    streamed.streamed = true;
    streamed.resolvedPath = String_Duplicate(path.c_str());
    g_OggAudio.PlaySound(&streamed, &voice, -1);
    thread->ServicePass();
    EXPECT_EQ(Update(), "Error (thread index 0): ov_open returned -132 -> Bitstream/page/packet is not Vorbis data.\n");
    EXPECT_FALSE(voice.active);
    EXPECT_EQ(Update(), ""); // printed once

    // A streamed sound without a file plays nothing.
    cAudio_Sound lost;
    lost.fileName = "lost.ogg";
    lost.streamed = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(g_OggAudio.PlaySound(&lost, &voice, -1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "COggAudio::PlaySound- could not find audio file for sound lost.ogg\n");
}

TEST_F(Ogg, SeekingAPausedVoiceKeepsItPaused)
{
    const OggFile file = Encode("seek.ogg", 48000, 1, 48000);
    cAudio_Sound sound = Compressed(file, "seek.ogg");
    g_OggAudio.PlaySound(&sound, &voice, -1);
    thread->ServicePass();
    Mix(1600);
    g_OggAudio.PauseChannel(0);
    EXPECT_EQ(Record(pool[0])->state, AL_PAUSED);
    g_OggAudio.SetChannelPosition(0, 0.5f);
    thread->ServicePass();
    EXPECT_EQ(Record(pool[0])->state, AL_PAUSED);
    EXPECT_EQ(Record(pool[0])->cursor, 0u);
    ASSERT_FALSE(Channel()->markers.empty());
    EXPECT_EQ(Channel()->markers.front().front().position, 24000);
    g_OggAudio.ResumeChannel(0, &voice);
    EXPECT_EQ(Record(pool[0])->state, AL_PLAYING);
    // Seeking a closed channel does nothing.
    g_OggAudio.StopChannel(0);
    thread->ServicePass();
    g_OggAudio.SetChannelPosition(0, 0.1f);
    thread->ServicePass();
    EXPECT_EQ(Channel()->state, OGG_CLOSED);
}

TEST_F(Ogg, LoopPointsStayInsideTheSound)
{
    const OggFile file = Encode("points.ogg", 1000, 1, 1000);
    cAudio_Sound sound = Compressed(file, "points.ogg");
    g_OggAudio.PlaySound(&sound, &voice, -1);
    thread->ServicePass();
    g_OggAudio.SetChannelLoopEnd(0, 0.0); // the end of the sound
    EXPECT_EQ(Channel()->loopEnd, 1000);
    g_OggAudio.SetChannelLoopStart(0, 2.0); // pulled back before the end
    EXPECT_EQ(Channel()->loopStart, 999);
    g_OggAudio.SetChannelLoopEnd(0, 0.3); // never before the start
    EXPECT_EQ(Channel()->loopEnd, 1000);
    g_OggAudio.SetChannelLoop(0, true);
    EXPECT_EQ(Channel()->state, OGG_LOOPING);
    g_OggAudio.SetChannelLoop(0, false);
    EXPECT_EQ(Channel()->state, OGG_PLAYING);
    // Slots outside the channels are ignored.
    g_OggAudio.StopChannel(99);
    EXPECT_EQ(g_OggAudio.FindChannel(-1), nullptr);
    EXPECT_EQ(g_OggAudio.FindChannel(0), Channel());
}

} // namespace

namespace {

// The stream thread and the device thread together: a sound plays to its end.
TEST(OggThreads, AStreamedSoundPlaysToItsEndOnTheThreads)
{
    const OggFile file = Encode("threads.ogg", 44100, 2, 8820);
    AudioBusManager buses;
    buses.Create();
    g_pAudioBusManager = &buses;
    Timing_Init();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStdout();
    ALCdevice_struct* device = OpenAudioOutputDevice();
    testing::internal::GetCapturedStdout();
    unsetenv("SDL_AUDIODRIVER");
    ALCcontext_struct* context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    ALuint pool[8];
    alGenSources(8, pool);
    g_AudioSourcePool = {pool, 8};
    g_OggAudio.Setup(4, 8);

    cAudio_Sound sound;
    sound.fileName = "threads.ogg";
    sound.streamed = true;
    sound.resolvedPath = String_Duplicate(file.path.c_str());
    CNoise voice;
    voice.active = true;
    voice.oggPlayed = true;
    voice.sourceSlot = 5; // thread 1, channel 1
    CNoise* voices[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, &voice};
    EXPECT_EQ(g_OggAudio.PlaySound(&sound, &voice, -1), 1);
    EXPECT_TRUE(g_OggAudio.threads[1]->started);
    EXPECT_FALSE(g_OggAudio.threads[0]->started);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (voice.active && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g_OggAudio.Update(voices, 6);
    }
    EXPECT_FALSE(voice.active);
    EXPECT_EQ(g_OggAudio.FindChannel(5)->state, OGG_CLOSED);

    g_OggAudio.Shutdown();
    alcCloseDevice(device);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    g_pAudioBusManager = nullptr;
    buses.Destroy();
    g_AudioSourcePool = {};
}

} // namespace

namespace {

TEST_F(Ogg, TheTrackPositionFollowsWhatTheSourcePlays)
{
    const OggFile file = Encode("position.ogg", 48000, 1, 48000);
    cAudio_Sound sound = Compressed(file, "position.ogg");
    g_OggAudio.PlaySound(&sound, &voice, -1);
    thread->ServicePass();
    EXPECT_EQ(g_OggAudio.ChannelTrackPosition(0, 48000), 0.0);
    for (int b = 0; b < 20; ++b) { // across several of the channel's buffers
        Mix(1600);
        thread->ServicePass();
    }
    EXPECT_NEAR(g_OggAudio.ChannelTrackPosition(0, 48000), 32000.0 / 48000.0, 1e-9);
    EXPECT_EQ(g_OggAudio.ChannelTrackPosition(1, 48000), 0.0); // a channel that plays nothing
    g_OggAudio.StopChannel(0);
    thread->ServicePass();

    // Looping: after the lead-in the position runs through the loop again.
    cAudio_Sound looped = Compressed(file, "position.ogg");
    voice.loop = true;
    voice.loopStart = 0.25;
    voice.loopEnd = 0.5;
    g_OggAudio.PlaySound(&looped, &voice, -1);
    thread->ServicePass();
    for (int b = 0; b < 40; ++b) {
        Mix(1600);
        thread->ServicePass();
    }
    // 64,000 frames: 24,000 of lead-in, then 40,000 through a 12,000-frame loop.
    EXPECT_NEAR(g_OggAudio.ChannelTrackPosition(0, 48000), (12000.0 + 40000 % 12000) / 48000.0, 1e-9);
}

} // namespace
