// Sound from script buffers and into them: buffer sounds mixed sample for
// sample, play queues with their events, the capture ring and conversion,
// and recording from the null capture device with its events.
#include "front_support.h"

#include "audio/buffer_sound.h"
#include "audio/capture.h"
#include "audio/voice_controls.h"
#include "core/clock.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "value/value_support.h"

#include <chrono>
#include <thread>

namespace {

constexpr float kCentred = 0.70710677f;

class BufferSounds : public FrontFixture {
protected:
    void SetUp() override
    {
        Timing_UseSteppedClock(true);
        FrontFixture::SetUp();
    }
    void TearDown() override
    {
        FrontFixture::TearDown();
        for (int id : buffers)
            Buffer_Delete(id);
        AudioCapture_UseNullDevice(false, nullptr);
        Timing_UseSteppedClock(false);
    }
    // A fixed script buffer holding the bytes.
    int ScriptBuffer(const std::vector<uint8_t>& bytes, int type = BUFFER_FIXED)
    {
        const int id = Buffer_Create(int(bytes.size()), type, 1);
        Buffer_Standard* b = Buffer_Get(id);
        std::memcpy(b->data, bytes.data(), bytes.size());
        b->usedSize = int32_t(bytes.size());
        buffers.push_back(id);
        return id;
    }
    static std::vector<uint8_t> S16(std::initializer_list<int16_t> samples)
    {
        std::vector<uint8_t> out;
        for (int16_t s : samples) {
            out.push_back(uint8_t(s));
            out.push_back(uint8_t(uint16_t(s) >> 8));
        }
        return out;
    }
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        MixDeviceBuffer(device, out.data(), frames, true);
        AdvancePlayingSources(device, frames);
        return out;
    }
    static int32_t Play(int32_t sound)
    {
        SoundPlayRequest r;
        SoundPlayRequest_InitPlain(&r, sound, 1.0f, false);
        return Audio_PlayVoice(r);
    }

    std::vector<int> buffers;
};

TEST_F(BufferSounds, ABufferSoundYieldsExactlyItsSamples)
{
    const std::vector<int16_t> samples = {1000, -2000, 3000, -4000, 5000, 32767, -32768, 7};
    const int buffer = ScriptBuffer(S16({99, 99, 1000, -2000, 3000, -4000, 5000, 32767, -32768, 7}));
    const int32_t id = Audio_CreateBufferSound(buffer, 4, 48000, 4, 16, 0); // past two leading samples
    ASSERT_EQ(id, 100000);
    EXPECT_EQ(Buffer_Get(buffer)->useCount, 1); // the script cannot delete it meanwhile
    std::memset(Buffer_Get(buffer)->data, 0, 20); // the sound keeps its own copy
    ASSERT_GE(Play(id), 400001);
    const std::vector<float> out = Mix(12);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], float(samples[i]) / 32768.0f * kCentred) << i;
        EXPECT_FLOAT_EQ(out[2 * i + 1], out[2 * i]) << i;
    }
    for (size_t i = samples.size(); i < 12; ++i)
        EXPECT_EQ(out[2 * i], 0.0f) << i; // and nothing after them

    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_EQ(Buffer_Get(buffer)->useCount, 0);
    EXPECT_EQ(Audio_FreeBufferSound(id), 0);
    EXPECT_EQ(Audio_FreeBufferSound(5), 0);
}

TEST_F(BufferSounds, LengthsRatesAndRefusals)
{
    const int stereo = ScriptBuffer(std::vector<uint8_t>(176400, 0));
    const int32_t a = Audio_CreateBufferSound(stereo, 4, 44100, 0, 0, 1);
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(a), 1.0);
    const int mono8 = ScriptBuffer(std::vector<uint8_t>(22050, 128));
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(Audio_CreateBufferSound(mono8, 1, 22050, 0, 0, 0)), 1.0);
    const int32_t slow = Audio_CreateBufferSound(mono8, 1, 4000, -10, 0, 0); // rate raised to 8,000; offset to 0
    EXPECT_FLOAT_EQ(float(Audio_GetSoundLength(slow)), 22050.0f / 8000.0f);
    EXPECT_FLOAT_EQ(float(Audio_GetSoundLength(Audio_CreateBufferSound(mono8, 1, 96000, 100, 0, 0))), 21950.0f / 48000.0f);

    const int grow = ScriptBuffer({1, 2, 3, 4}, BUFFER_GROW);
    const int empty = Buffer_Create(16, BUFFER_FIXED, 1);
    buffers.push_back(empty);
    const struct {
        const char* what;
        int buffer, format, offset, length, channels;
        std::string log;
    } refused[] = {
        {"no buffer", 999, 4, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 999\n"},
        {"grow buffer", grow, 1, 0, 0, 0, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {"empty buffer", empty, 1, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer " +
                                                    std::to_string(empty) + " is empty\n"},
        {"past the end", mono8, 1, 22000, 100, 0,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 22000 length 100"},
        {"negative length", mono8, 1, 0, -4, 0,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -4"},
    };
    for (const auto& c : refused) {
        ConsoleCapture log;
        EXPECT_EQ(Audio_CreateBufferSound(c.buffer, c.format, 8000, c.offset, c.length, c.channels), -1) << c.what;
        EXPECT_EQ(log.text, c.log) << c.what;
    }
    ReporterState throwing;
    EXPECT_EQ(RaisedMessage([&] { Audio_CreateBufferSound(mono8, 2, 8000, 0, 0, 0); }),
              "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    EXPECT_EQ(RaisedMessage([&] { Audio_CreateBufferSound(mono8, 1, 8000, 0, 0, 3); }),
              "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(RaisedMessage([] { Audio_CreatePlayQueue(4, 8000, 5); }),
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
}

TEST_F(BufferSounds, AQueuesPiecesRaiseEventsAsTheyEndAndWhenItIsFreed)
{
    {
        ConsoleCapture log;
        const int32_t q = Audio_CreatePlayQueue(4, 4000, 0);
        ASSERT_EQ(q, 200000);
        EXPECT_EQ(log.text, "create queue 200000\n");
        EXPECT_EQ(Audio_GetSound(q)->sampleRate, 4000); // raised to 1,000 at least, not to 8,000
    }
    const int32_t q = 200000;
    const int b1 = ScriptBuffer(S16({100, 200, 300, 400}));
    const int b2 = ScriptBuffer(S16({500, 600}));
    const int b3 = ScriptBuffer(S16({700, 800, 900}));
    const int32_t voice = Audio_QueueBufferSound(q, b1, 0, 0);
    ASSERT_GE(voice, 400001);
    EXPECT_EQ(Audio_QueueBufferSound(q, b2, 0, 0), voice);
    EXPECT_EQ(Audio_QueueBufferSound(q, b3, 0, 0), voice);
    EXPECT_EQ(Buffer_Get(b1)->useCount, 1);
    Audio_SetTrackPosition(q, 1.0f); // not for queues
    ASSERT_GE(Play(q), 400001);

    // Sample after sample, each piece after the one before (the queue's rate is
    // 8,000 on a 48,000 device: six frames a sample, the step a little short of it).
    const std::vector<float> out = Mix(6 * 10);
    const float unit = kCentred / 32768.0f;
    EXPECT_FLOAT_EQ(out[0], 100.0f * unit);
    EXPECT_NEAR(out[2 * 6 * 4], 500.0f * unit, 0.5f * unit);
    EXPECT_NEAR(out[2 * 6 * 6], 700.0f * unit, 0.5f * unit);
    EXPECT_NEAR(out[2 * 6 * 8], 900.0f * unit, 0.5f * unit); // the last sample is heard too
    Audio_Tick();
    std::vector<int> finished;
    for (const PostedEvent& e : TakePostedEvents()) {
        if (e.subtype != 74)
            continue;
        EXPECT_EQ(e.values.at("queue_id"), double(q));
        EXPECT_EQ(e.values.at("queue_shutdown"), 0.0);
        finished.push_back(int(e.values.at("buffer_id")));
    }
    EXPECT_EQ(finished, (std::vector<int>{b1, b2, b3}));
    EXPECT_EQ(Buffer_Get(b1)->useCount, 0); // the pieces were freed

    // Freed with two pieces still queued: an event for each, marked as shut down.
    Audio_QueueBufferSound(q, b1, 0, 0);
    Audio_QueueBufferSound(q, b2, 0, 0);
    EXPECT_EQ(Audio_FreePlayQueue(q), 1);
    finished.clear();
    for (const PostedEvent& e : TakePostedEvents())
        if (e.subtype == 74) {
            EXPECT_EQ(e.values.at("queue_shutdown"), 1.0);
            finished.push_back(int(e.values.at("buffer_id")));
        }
    EXPECT_EQ(finished, (std::vector<int>{b1, b2}));
    EXPECT_EQ(Audio_FreePlayQueue(q), 0);
    ConsoleCapture log;
    EXPECT_EQ(Audio_QueueBufferSound(q, b1, 0, 0), -1);
    EXPECT_EQ(log.text, "audio_queue_buffer_sound: Invalid queue id: 200000\n");
}

// --- capture ------------------------------------------------------------------------------------

TEST(CaptureRing, HoldsOneByteLessThanItsSizeAndWrapsInOrder)
{
    TBRingBuffer ring(64000);
    std::vector<uint8_t> bytes(64000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    EXPECT_EQ(ring.Write(bytes.data(), 64000), 63999u);
    EXPECT_EQ(ring.Available(), 63999u);
    std::vector<uint8_t> out(64000);
    EXPECT_EQ(ring.Read(out.data(), 63000), 63000u);
    EXPECT_EQ(ring.Write(bytes.data(), 2000), 2000u); // across the end
    EXPECT_EQ(ring.Read(out.data(), 64000), 2999u);
    for (size_t i = 0; i < 999; ++i)
        ASSERT_EQ(out[i], bytes[63000 + i]) << i;
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(out[999 + i], bytes[i]) << i;
}

TEST(CaptureConversion, FloatPacketsBecomeSixteenKilohertzMono)
{
    std::vector<float> stereo(2 * 9);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = float(i) / 20.0f;
    int16_t out[2048];
    // 48,000 Hz stereo: one sample per three frames, the mean of both sides.
    ASSERT_EQ(Capture_ConvertPacket(stereo.data(), 9, 2, 48000, out), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], int16_t((stereo[6 * k] + stereo[6 * k + 1]) * 0.5f * 32767.0f)) << k;
    const float mono[] = {0.5f, -0.5f, 2.0f, -2.0f};
    ASSERT_EQ(Capture_ConvertPacket(mono, 4, 1, 16000, out), 4u);
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(out[2], 32767); // out of range saturates
    EXPECT_EQ(out[3], -32768);
    std::vector<float> big(4096, 0.1f);
    EXPECT_EQ(Capture_ConvertPacket(big.data(), 4096, 1, 8000, out), 0u); // would pass 2,048 samples: nothing
}

void Steady(float* stereo, uint32_t frames, uint64_t)
{
    for (uint32_t i = 0; i < frames; ++i) {
        stereo[2 * i] = 0.25f;
        stereo[2 * i + 1] = 0.5f;
    }
}

TEST_F(BufferSounds, TheNullCaptureDeviceDeliversRecordedBuffers)
{
    AudioCapture_UseNullDevice(true, Steady);
    ASSERT_GE(Audio_EnumerateRecorders(), 1);
    const int32_t count = Audio_EnumerateRecorders();
    {
        ConsoleCapture log;
        EXPECT_EQ(Audio_GetRecorderInfo(count), -1);
        EXPECT_EQ(Audio_GetRecorderInfo(count + 1), -1);
        EXPECT_EQ(log.text, "audio_get_recorder_info: device " + std::to_string(count) + " no longer attached\n" +
                                "audio_get_recorder_info: device " + std::to_string(count + 1) + " not available\n");
    }
    const int32_t recorder = Audio_StartRecording(0);
    ASSERT_EQ(recorder, 0);
    {
        ConsoleCapture log;
        EXPECT_EQ(Audio_StartRecording(0), -1);
        EXPECT_EQ(log.text, "audio_start_recording: device 0 already recording\n");
    }
    // 60 ms captured: under a tenth of a second, nothing goes out yet.
    Timing_Step(60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Audio_Tick();
    for (const PostedEvent& e : TakePostedEvents())
        EXPECT_NE(e.subtype, kAsyncAudioRecording);
    Timing_Step(60000);
    std::vector<PostedEvent> recorded;
    for (int i = 0; i < 200 && recorded.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Audio_Tick();
        for (const PostedEvent& e : TakePostedEvents())
            if (e.subtype == kAsyncAudioRecording)
                recorded.push_back(e);
    }
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].values.at("channel_index"), double(recorder));
    const int buffer = int(recorded[0].values.at("buffer_id"));
    buffers.push_back(buffer);
    const Buffer_Standard* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr); // the script's buffer outlives the event
    EXPECT_EQ(b->type, BUFFER_FAST);
    EXPECT_EQ(double(b->usedSize), recorded[0].values.at("data_len"));
    EXPECT_GT(b->usedSize, 3200); // more than a tenth of a second of 16-bit samples
    const auto* samples = reinterpret_cast<const int16_t*>(b->data);
    for (int i = 0; i < b->usedSize / 2; ++i)
        ASSERT_EQ(samples[i], int16_t(0.375f * 32767.0f)) << i;

    EXPECT_EQ(Audio_StopRecording(recorder), 0);
    ConsoleCapture log;
    EXPECT_EQ(Audio_StopRecording(recorder), -1);
    EXPECT_EQ(log.text, "audio_stop_recording : recorder 0 is not currently recording\n");
    EXPECT_EQ(Audio_StartRecording(0), 0); // and it can start again
}

} // namespace
