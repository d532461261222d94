// The mixing library's calls: sources, buffers, listener, errors and gain ramps.
#include "audio/al.h"
#include "value/memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

class MixingLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = alcCreateContext(nullptr);
        alcMakeContextCurrent(context);
        alGetError();
    }
    void TearDown() override
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alGetError();
    }
    ALuint Source()
    {
        ALuint id = 0;
        alGenSources(1, &id);
        return id;
    }
    // A buffer holding frames of mono 16-bit silence at the rate.
    ALuint Buffer(uint32_t frames, ALsizei rate = 48000)
    {
        ALuint id = 0;
        alGenBuffers(1, &id);
        samples.emplace_back(frames, int16_t(0));
        alBufferData(id, AL_FORMAT_MONO16, samples.back().data(), ALsizei(frames * 2), rate);
        return id;
    }
    ALint Geti(ALuint source, ALenum param)
    {
        ALint v = -12345;
        alGetSourcei(source, param, &v);
        return v;
    }
    float Getf(ALuint source, ALenum param)
    {
        float v = -12345.0f;
        alGetSourcef(source, param, &v);
        return v;
    }

    ALCcontext_struct* context = nullptr;
    std::vector<std::vector<int16_t>> samples;
};

TEST_F(MixingLibrary, DeletedSourcesComeBackLastFirstWithTheirParameters)
{
    ALuint ids[3];
    alGenSources(3, ids);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[2], 3u);
    alSourcef(ids[0], AL_PITCH, 1.5f);
    alSourcei(ids[1], AL_LOOPING, 1);
    alDeleteSources(2, ids);
    EXPECT_EQ(Geti(ids[0], AL_LOOPING), -12345); // no longer listed
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);

    ALuint again[3];
    alGenSources(3, again);
    EXPECT_EQ(again[0], ids[1]);
    EXPECT_EQ(again[1], ids[0]);
    EXPECT_EQ(again[2], 4u); // the next new id
    EXPECT_EQ(Geti(ids[1], AL_LOOPING), 1);
    EXPECT_FLOAT_EQ(Getf(ids[0], AL_PITCH), 1.5f);
    // Listed at the tail in the order they came back.
    EXPECT_EQ(context->sourceHead->id, ids[2]);
    EXPECT_EQ(context->sourceTail->id, 4u);
}

TEST_F(MixingLibrary, UnqueueNeedsProcessedBuffers)
{
    const ALuint s = Source();
    const ALuint b[3] = {Buffer(10), Buffer(10), Buffer(10)};
    const ALuint withUnknown[4] = {b[0], 999, b[1], b[2]};
    alSourceQueueBuffers(s, 4, withUnknown);
    EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 3);
    EXPECT_EQ(Geti(s, AL_BUFFER), 1);
    EXPECT_EQ(context->sourceHead->currentBuffer->id, b[0]);

    ALuint out[3] = {};
    alSourceUnqueueBuffers(s, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 3);

    alSourcePlay(s);
    alSourceStop(s);
    EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 3);
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], b[0]);
    EXPECT_EQ(out[1], b[1]);
    EXPECT_EQ(Geti(s, AL_BUFFER), 0); // the current buffer went with them
    EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 1);

    // An unqueued buffer can join another queue; a queued one cannot.
    const ALuint other = Source();
    alSourceQueueBuffers(other, 1, &b[2]);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(Geti(other, AL_BUFFERS_QUEUED), 0);
    alSourceQueueBuffers(other, 1, &b[0]);
    EXPECT_EQ(Geti(other, AL_BUFFERS_QUEUED), 1);
}

TEST_F(MixingLibrary, BufferParameterOnlyWhileInitialOrStopped)
{
    const ALuint s = Source();
    const ALuint b = Buffer(100);
    alSourcei(s, AL_BUFFER, ALint(b));
    EXPECT_EQ(Geti(s, AL_BUFFER), 1);
    for (void (*change)(ALuint) : {alSourcePlay, alSourcePause}) {
        change(s);
        alSourcei(s, AL_BUFFER, 0);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        EXPECT_EQ(Geti(s, AL_BUFFER), 1);
    }
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(Geti(s, AL_BUFFER), 0);
}

TEST_F(MixingLibrary, SourceFloatRanges)
{
    const ALuint s = Source();
    struct Case {
        ALenum param;
        float value;
        ALenum error;
        float readBack; // NAN: not read back
    };
    const Case cases[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
        {AL_PITCH, 2.0f, AL_NO_ERROR, 2.0f},
        {AL_PITCH, -1.0f, AL_INVALID_VALUE, 2.0f},
        {AL_GAIN, 2.0f, AL_NO_ERROR, NAN},
        {AL_GAIN, NAN, AL_INVALID_VALUE, NAN},
        {AL_MAX_GAIN, 2.0f, AL_INVALID_VALUE, 1.0f},
        {AL_MIN_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
        {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
        {AL_CONE_OUTER_GAIN, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_DOPPLER_FACTOR_SOURCE, 1.5f, AL_INVALID_VALUE, 1.0f},
        {AL_REFERENCE_DISTANCE, 4.0f, AL_NO_ERROR, 4.0f},
        {AL_BYTE_OFFSET, 12.0f, AL_NO_ERROR, 0.0f},
        {AL_POSITION, 1.0f, AL_INVALID_ENUM, NAN},
    };
    for (const Case& c : cases) {
        alSourcef(s, c.param, c.value);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.param;
        if (!std::isnan(c.readBack)) {
            EXPECT_FLOAT_EQ(Getf(s, c.param), c.readBack) << std::hex << c.param;
        }
    }
    // Integer forms truncate toward zero and saturate.
    alSourcef(s, AL_CONE_OUTER_ANGLE, 45.9f);
    EXPECT_EQ(Geti(s, AL_CONE_OUTER_ANGLE), 45);
    EXPECT_EQ(Geti(s, AL_MAX_DISTANCE), INT32_MAX);
    EXPECT_EQ(Geti(s, AL_SOURCE_TYPE), AL_SOURCE_TYPE_VALUE);
    EXPECT_EQ(Geti(s, AL_DISTANCE_MODEL_SOURCE), AL_INVERSE_DISTANCE_CLAMPED);
    // Wrong form, unknown source, missing out pointer.
    Geti(s, AL_PITCH);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(Getf(s, AL_SOURCE_STATE), -12345.0f); // integer only: left as it was
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    Getf(999, AL_PITCH);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetSourcef(s, AL_PITCH, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(MixingLibrary, GainReadsTheAppliedGain)
{
    const ALuint s = Source();
    alSourcef(s, AL_GAIN, 0.5f);
    EXPECT_FLOAT_EQ(Getf(s, AL_GAIN), 1.0f); // until the mixer applies it
    EXPECT_FLOAT_EQ(context->sourceHead->gain, 0.5f);
}

TEST_F(MixingLibrary, IntegerParameters)
{
    const ALuint s = Source();
    alSourcei(s, AL_LOOPING, 2);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alSourcei(s, AL_SOURCE_RELATIVE, 1);
    EXPECT_EQ(Geti(s, AL_SOURCE_RELATIVE), 1);
    alSourcei(s, AL_DISTANCE_MODEL_SOURCE, 77); // stored unchecked
    EXPECT_EQ(Geti(s, AL_DISTANCE_MODEL_SOURCE), 77);
    alSourcei(s, AL_SPATIALISATION_OFF, 5);
    EXPECT_TRUE(context->sourceHead->spatialisationOff);
    alSourcei(s, AL_PITCH, 1);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alSource3f(s, AL_VELOCITY, 1, 2, 3);
    EXPECT_EQ(context->sourceHead->velocity[2], 3.0f);
    alSource3f(s, AL_GAIN, 1, 2, 3);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(MixingLibrary, OffsetsMoveTheCursorWithinTheBuffer)
{
    const ALuint s = Source();
    alSourcef(s, AL_SEC_OFFSET, 0.5f); // no buffer: nothing
    alSourcei(s, AL_BUFFER, ALint(Buffer(24000, 24000)));
    alSourcef(s, AL_SEC_OFFSET, 0.5f);
    EXPECT_EQ(context->sourceHead->cursor, 12000u);
    EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 0); // reads 0 unless playing or paused
    alSourcePause(s);
    EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 12000);
    EXPECT_FLOAT_EQ(Getf(s, AL_SEC_OFFSET), 0.5f);
    alSourcef(s, AL_SAMPLE_OFFSET, 1e9f);
    EXPECT_EQ(context->sourceHead->cursor, 24000u); // clamped to the frame count
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixingLibrary, BufferDataIsChecked)
{
    ALuint b = 0;
    alGenBuffers(1, &b);
    const uint8_t bytes[16] = {};
    struct Case {
        ALuint id;
        ALenum format;
        const void* data;
        ALsizei size, rate;
        ALenum error;
    };
    const Case cases[] = {
        {b, AL_FORMAT_STEREO16, bytes, 3, 48000, AL_INVALID_VALUE},  // not whole frames
        {b, AL_FORMAT_QUAD8, bytes, 4, 48000, AL_INVALID_ENUM},      // not accepted here
        {0, AL_FORMAT_MONO8, bytes, 4, 48000, AL_INVALID_VALUE},
        {b + 1, AL_FORMAT_MONO8, bytes, 4, 48000, AL_INVALID_VALUE},
        {b, AL_FORMAT_MONO8, bytes, 0, 48000, AL_INVALID_VALUE},
        {b, AL_FORMAT_MONO8, nullptr, 4, 48000, AL_INVALID_VALUE},
        {b, AL_FORMAT_MONO8, bytes, 4, 0, AL_INVALID_VALUE},
        {b, AL_FORMAT_STEREO_DOUBLE, bytes, 16, 44100, AL_NO_ERROR},
    };
    for (const Case& c : cases) {
        alBufferData(c.id, c.format, c.data, c.size, c.rate);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.format << " " << std::dec << c.size;
    }
    ALint v = 0;
    const std::pair<ALenum, ALint> reads[] = {{AL_FREQUENCY, 44100}, {AL_BITS, 64}, {AL_CHANNELS, 2}, {AL_SIZE, 16}};
    for (auto [param, want] : reads) {
        alGetBufferi(b, param, &v);
        EXPECT_EQ(v, want) << std::hex << param;
    }
    alGetBufferi(b, AL_PITCH, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alGetBufferi(0, AL_SIZE, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetBufferi(b, AL_SIZE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_TRUE(alIsBuffer(b));
    EXPECT_FALSE(alIsBuffer(0));
    EXPECT_EQ(context->bufferHead->frameCount, 1u);
    EXPECT_EQ(context->bufferHead->loopEnd, 1u);
}

TEST_F(MixingLibrary, ErrorIsReadOnce)
{
    alDistanceModel(0x1234);
    EXPECT_EQ(context->lastError, AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    for (ALenum model : {ALenum(0), ALenum(AL_INVERSE_DISTANCE), ALenum(AL_SCALED_EXPONENT_DISTANCE)}) {
        alDistanceModel(model);
        EXPECT_EQ(context->distanceModel, model);
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixingLibrary, LoopPointsKeepAFrameInsideTheBuffer)
{
    const ALuint s = Source();
    alSourced(s, AL_LOOP_START, 0.1); // no buffer: nothing
    alSourcei(s, AL_BUFFER, ALint(Buffer(1000, 1000)));
    ALbuffer* b = context->sourceHead->currentBuffer;
    alSourced(s, AL_LOOP_END, 0.0);
    EXPECT_EQ(b->loopEnd, 1000u);
    alSourced(s, AL_LOOP_START, 0.6);
    alSourced(s, AL_LOOP_END, 0.2); // below the start: raised to start + 1
    EXPECT_EQ(b->loopStart, 600u);
    EXPECT_EQ(b->loopEnd, 601u);
    alSourced(s, AL_LOOP_START, 5.0); // at most the frame before the end
    EXPECT_EQ(b->loopStart, 600u);
    alSourced(s, AL_LOOP_END, 99.0); // never past the buffer's end
    EXPECT_EQ(b->loopEnd, 1000u);
    alSourced(s, AL_LOOP_START, -3.0);
    EXPECT_EQ(b->loopStart, 0u);
    EXPECT_EQ(ALBuffer_LoopLength(b), 1000u);
    alSourced(s, AL_PITCH, 1.0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(MixingLibrary, BuffersInUseAreKeptAndOwnedDataIsFreed)
{
    const ALuint s = Source();
    const ALuint played = Buffer(10);
    const ALuint queued = Buffer(10);
    alSourcei(s, AL_BUFFER, ALint(played));
    const ALuint other = Source();
    alSourceQueueBuffers(other, 1, &queued);
    const ALuint both[2] = {played, queued};
    alDeleteBuffers(2, both);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_TRUE(alIsBuffer(played));
    EXPECT_TRUE(alIsBuffer(queued));

    ALuint owned = 0;
    alGenBuffers(1, &owned);
    auto* block = static_cast<uint8_t*>(Memory_Alloc(64, MEM_HERE, true));
    alBufferData(owned, AL_FORMAT_STEREO16, block, 64, 22050);
    BufferSetOwnsData(owned);
    BufferSetName(owned, "shot");
    EXPECT_STREQ(context->bufferTail->name, "shot");
    alDeleteBuffers(1, &owned); // frees block and name (the leak checker sees it otherwise)
    EXPECT_FALSE(alIsBuffer(owned));
    ALuint next = 0;
    alGenBuffers(1, &next);
    EXPECT_EQ(next, owned + 1); // ids are never reused
}

TEST_F(MixingLibrary, Listener)
{
    alListenerf(AL_GAIN, -0.5f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    const float gain = 0.25f;
    alListenerfv(AL_GAIN, &gain);
    EXPECT_EQ(context->listenerGain, 0.25f);
    const float orientation[6] = {0, 0, 2, 0, 3, 0}; // stored as given
    alListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(context->listenerAt[2], 2.0f);
    EXPECT_EQ(context->listenerUp[1], 3.0f);
    const float position[3] = {1, 2, 3};
    alListenerfv(AL_POSITION, position);
    EXPECT_EQ(context->listenerPosition[1], 2.0f);
    alListener3f(AL_ORIENTATION, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alListenerf(AL_PITCH, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(MixingLibrary, PlayStampsAndListenerMask)
{
    const ALuint s = Source();
    g_AudioTickTime = 123456;
    SetContextListenerMask(6);
    alSourcePlay(s);
    const ALsource* src = context->sourceHead;
    EXPECT_EQ(src->state, AL_PLAYING);
    EXPECT_EQ(src->listenerMask, 6u);
    EXPECT_EQ(src->playTimeStamp, 123456);
    EXPECT_TRUE(src->justStarted);
    g_AudioTickTime = 0;
}

TEST(MixingLibraryNoContext, CallsDoNothing)
{
    alcMakeContextCurrent(nullptr);
    ALuint id = 77;
    alGenSources(1, &id);
    EXPECT_EQ(id, 77u);
    alGenBuffers(1, &id);
    EXPECT_EQ(id, 77u);
    EXPECT_FALSE(alIsBuffer(1));
    alSourcePlay(1);
    alListenerf(AL_GAIN, -1.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(MixingLibraryFormats, ChannelsAndBytes)
{
    struct Case {
        ALenum format;
        int channels, bytes;
    };
    const Case cases[] = {
        {AL_FORMAT_MONO8, 1, 1},         {AL_FORMAT_STEREO16, 2, 2}, {AL_FORMAT_STEREO_FLOAT32, 2, 4},
        {AL_FORMAT_MONO_DOUBLE, 1, 8},   {AL_FORMAT_QUAD16_LOKI, 4, 2}, {AL_FORMAT_51CHN32, 6, 4},
        {AL_FORMAT_61CHN8, 7, 1},        {AL_FORMAT_71CHN16, 8, 2},  {0x1234, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatChannelCount(c.format), c.channels) << std::hex << c.format;
        EXPECT_EQ(FormatBytesPerSample(c.format), c.bytes) << std::hex << c.format;
    }
}

TEST(AudioGainRamp, LinearOverItsDuration)
{
    AudioGain g;
    g.Init(1.0f);
    EXPECT_EQ(g.Get(), 1.0f);
    g.SetAt(0.0f, 100, 1000000); // 100 ms from t = 1 s
    g.UpdateAt(1000000);
    EXPECT_FLOAT_EQ(g.Get(), 1.0f);
    g.UpdateAt(1050000);
    EXPECT_FLOAT_EQ(g.Get(), 0.5f);
    g.UpdateAt(1100000);
    EXPECT_EQ(g.Get(), 0.0f);
    // A new ramp starts from where the gain is.
    g.SetAt(1.0f, 200, 2000000);
    g.UpdateAt(2050000);
    EXPECT_FLOAT_EQ(g.Get(), 0.25f);
    g.SetAt(0.75f, 0, 2060000); // at once
    EXPECT_EQ(g.Get(), 0.75f);
    g.UpdateAt(2070000);
    EXPECT_EQ(g.Get(), 0.75f);
}

} // namespace
