// What scripts do to what plays, on the front end of the null-device fixture
// with a stepped clock: gain fades reaching the mixer, distance models and
// panning in the mixed samples, track positions, stopping, pausing and
// resuming, the voice controls' clamps, emitters and the listener.
#include "front_support.h"

#include "audio/emitter.h"
#include "audio/spatialise.h"
#include "audio/voice_controls.h"
#include "core/clock.h"
#include "value/value_support.h"

#include <cmath>

namespace {

using gamedata::SoundRecord;

constexpr float kAmbient = 0.70710677f; // a plain voice sits at the listener: 1 / sqrt(2) on each side

std::vector<uint8_t> Pcm16(int frames, int16_t (*sample)(int))
{
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        const uint16_t v = uint16_t(sample(i));
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

int16_t Half(int) { return 16384; }
int16_t Ramp(int i) { return int16_t(i % 30000); }

SoundRecord Sound(const char* name, std::vector<uint8_t> samples, uint32_t rate = 48000)
{
    SoundRecord s;
    s.name = name;
    s.fileName = std::string(name) + ".wav";
    s.bytes = gamedata::Wav_Make(1, rate, 16, samples);
    return s;
}

class Controls : public FrontFixture {
protected:
    void SetUp() override
    {
        Timing_UseSteppedClock(true);
        FrontFixture::SetUp();
        // Sound 0: one second of 0.5; sound 1: one second of a ramp.
        Load({Sound("snd_half", Pcm16(48000, Half)), Sound("snd_ramp", Pcm16(48000, Ramp))});
    }
    void TearDown() override
    {
        FrontFixture::TearDown();
        Timing_UseSteppedClock(false);
    }
    // One block through the mixer: interleaved left, right.
    std::vector<float> Mix(uint32_t frames = 256)
    {
        std::vector<float> out(size_t(frames) * 2);
        MixDeviceBuffer(device, out.data(), frames, true);
        AdvancePlayingSources(device, frames);
        return out;
    }
    static void Tick(int64_t milliseconds)
    {
        Timing_Step(milliseconds * 1000);
        Audio_Tick();
    }
    static int32_t Play(int32_t sound)
    {
        SoundPlayRequest r;
        SoundPlayRequest_InitPlain(&r, sound, 1.0f, false);
        return Audio_PlayVoice(r);
    }
    static int32_t PlayAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor)
    {
        SoundPlayRequest r;
        SoundPlayRequest_InitAt(&r, sound, false, 1.0f, {x, y, z, reference, maximum, factor});
        return Audio_PlayVoice(r);
    }
    static bool Silent(const std::vector<float>& v)
    {
        for (float x : v)
            if (x != 0.0f)
                return false;
        return true;
    }
};

// --- gain ---------------------------------------------------------------------------------------

TEST_F(Controls, AGainFadeReachesTheMixerOneBlockAfterEachTick)
{
    const int32_t voice = Play(0);
    const float full = 0.5f * kAmbient;
    EXPECT_FLOAT_EQ(Mix()[0], full); // a new voice starts at its gain without a ramp

    Audio_SetSoundGain(voice, 0.0f, 100);
    Tick(50);
    EXPECT_NEAR(Audio_GetSoundGain(voice), 0.5f, 1e-6);
    std::vector<float> block = Mix();
    EXPECT_FLOAT_EQ(block[0], full);                       // the ramp starts from the last block's gain
    EXPECT_NEAR(block[2 * 255], full * 0.5f, full / 256);   // and reaches the new one at the block's end
    EXPECT_FLOAT_EQ(Mix()[2 * 100], full * 0.5f);          // until the next tick it holds

    Tick(50);
    EXPECT_EQ(Audio_GetSoundGain(voice), 0.0f);
    block = Mix();
    EXPECT_NEAR(block[2 * 255], 0.0f, full / 128);
    EXPECT_TRUE(Silent(Mix())); // silent from the block after
}

TEST_F(Controls, SoundAndGroupGainsMultiplyIntoEveryVoice)
{
    const int32_t a = Play(0), b = Play(0);
    Audio_SetSoundGain(0, 0.5f, 0); // a sound at once: every voice of it
    Audio_SetSoundGain(b, 0.5f, 0); // a voice: only that one
    EXPECT_FLOAT_EQ(SourceOf(Audio_FindVoice(a))->gain, 0.5f);
    EXPECT_FLOAT_EQ(SourceOf(Audio_FindVoice(b))->gain, 0.25f);
    Audio_SetSoundGain(a, -2.0f, 0);
    EXPECT_EQ(SourceOf(Audio_FindVoice(a))->gain, 0.0f); // silenced at once
    EXPECT_EQ(Audio_GetSoundGain(0), 0.5f);
    EXPECT_EQ(Audio_GetSoundGain(12345), 0.0f);
}

// --- distance models and panning ----------------------------------------------------------------

TEST(Spatialise, EachDistanceModelAtThreeDistances)
{
    const struct {
        ALenum model;
        float r, m, f;
        float d[3], a[3];
    } cases[] = {
        {AL_INVERSE_DISTANCE, 10, 100, 1, {5, 20, 400}, {2.0f, 0.5f, 10.0f / 400.0f}},
        {AL_INVERSE_DISTANCE_CLAMPED, 10, 100, 1, {5, 40, 400}, {1.0f, 0.25f, 0.1f}},
        {AL_INVERSE_DISTANCE_CLAMPED, 10, 5, 1, {1, 40, 400}, {1.0f, 1.0f, 1.0f}}, // max below reference
        {AL_LINEAR_DISTANCE, 10, 110, 1, {0, 60, 200}, {1.1f, 0.5f, 0.0f}},
        {AL_LINEAR_DISTANCE_CLAMPED, 10, 110, 1, {0, 60, 200}, {1.0f, 0.5f, 0.0f}},
        {AL_EXPONENT_DISTANCE, 10, 100, 2, {5, 20, 40}, {4.0f, 0.25f, 0.0625f}},
        {AL_EXPONENT_DISTANCE_CLAMPED, 10, 20, 2, {5, 20, 40}, {1.0f, 0.25f, 0.25f}},
        {AL_SCALED_INVERSE_DISTANCE, 1, 100, 1, {1, 50, 100}, {1.0f, float(std::sqrt(50.0 / 99.0) / 50.0), 0.0f}},
        {AL_SCALED_EXPONENT_DISTANCE, 1, 100, 1, {1, 50, 100}, {1.0f, float(std::sqrt(50.0 / 99.0) / 50.0), 0.0f}},
        {0, 1, 100, 1, {1, 50, 1000}, {1.0f, 1.0f, 1.0f}},
        {-1, 1, 100, 1, {1, 50, 1000}, {1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Source_DistanceGain(c.model, c.d[i], c.r, c.m, c.f), c.a[i], 1e-6)
                << std::hex << c.model << std::dec << " at " << c.d[i];
}

TEST(Spatialise, PanningRowsConeAndDoppler)
{
    EXPECT_EQ(PanningTablePosition(1, 0), 0);
    EXPECT_EQ(PanningTablePosition(0, 1), 128);
    EXPECT_EQ(PanningTablePosition(-1, 0), 256);
    EXPECT_EQ(PanningTablePosition(0, -1), 384);
    EXPECT_EQ(PanningTablePosition(0, 0), 0);

    ALCdevice_null device;
    device.format = AL_FORMAT_STEREO_FLOAT32;
    ConfigureDeviceChannelLayout(&device);
    ALCcontext_struct context;
    ALsource s;
    s.relative = true;
    s.position[2] = -10.0f; // ahead
    s.distanceModel = 0;
    SourceBlockParams p;
    Source_Spatialise(&s, &context, &device, 1.0f, &p, true);
    EXPECT_NEAR(p.gains[0], kAmbient, 1e-6);
    EXPECT_NEAR(p.gains[1], kAmbient, 1e-6);
    EXPECT_EQ(p.dopplerRatio, 1.0f);

    // Facing away with a narrow cone: the outer gain.
    s.direction[2] = -1.0f;
    s.coneInnerAngle = 30.0f;
    s.coneOuterAngle = 60.0f;
    s.coneOuterGain = 0.25f;
    Source_Spatialise(&s, &context, &device, 1.0f, &p, true);
    EXPECT_NEAR(p.gains[0], 0.25f * kAmbient, 1e-6);

    // Moving toward the listener raises the pitch; at the speed of sound it stays finite.
    s.direction[2] = 0.0f;
    s.coneInnerAngle = s.coneOuterAngle = 360.0f;
    s.velocity[2] = 34.33f;
    Source_Spatialise(&s, &context, &device, 1.0f, &p, true);
    EXPECT_NEAR(p.dopplerRatio, 343.3f / (343.3f - 34.33f), 1e-4);
    s.velocity[2] = 1000.0f;
    Source_Spatialise(&s, &context, &device, 1.0f, &p, true);
    EXPECT_NEAR(p.dopplerRatio, 343.3f, 1e-2);

    // Off: the plain gain everywhere, whatever the position.
    s.spatialisationOff = true;
    Source_Spatialise(&s, &context, &device, 0.5f, &p, true);
    EXPECT_EQ(p.gains[0], 0.5f);
    EXPECT_EQ(p.gains[1], 0.5f);
    EXPECT_EQ(p.dopplerRatio, 1.0f);
}

TEST_F(Controls, FalloffModelsAttenuateWhatTheMixerPlays)
{
    const float ahead = device->panning[0][CHANNEL_FRONT_LEFT];
    ASSERT_NEAR(ahead, kAmbient, 1e-6);
    const struct {
        int32_t model;
        float r, m, f, d, a;
    } cases[] = {
        {0, 10, 100, 1, 400, 1.0f},     // none: no attenuation
        {2, 10, 100, 1, 10, 1.0f},      // inverse clamped
        {2, 10, 100, 1, 40, 0.25f},
        {2, 10, 100, 1, 400, 0.1f},
        {4, 10, 110, 1, 60, 0.5f},      // linear clamped
        {5, 10, 100, 2, 20, 0.25f},     // exponent
        {7, 1, 100, 1, 50, float(std::sqrt(50.0 / 99.0) / 50.0)}, // scaled inverse
        {9, 10, 100, 1, 400, 1.0f},     // unknown: the source gets -1, no attenuation
    };
    for (const auto& c : cases) {
        ConsoleCapture log;
        Audio_SetFalloffModel(c.model);
        const int32_t id = PlayAt(0, 0.0f, 0.0f, c.d, c.r, c.m, c.f);
        ASSERT_GE(id, 400001);
        const std::vector<float> block = Mix();
        EXPECT_NEAR(block[0], 0.5f * ahead * c.a, 1e-6) << c.model << " at " << c.d;
        EXPECT_NEAR(block[1], block[0], 1e-6);
        if (c.model == 9) {
            EXPECT_NE(log.text.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
            EXPECT_NE(log.text.find("Audio falloff is an unknown model\n"), std::string::npos);
            EXPECT_EQ(SourceOf(Audio_FindVoice(id))->distanceModel, -1);
        }
        Audio_StopAll(true);
    }
}

TEST_F(Controls, PanningSplitsTheEnergyBetweenLeftAndRight)
{
    // The listener looks along +z with +y up, so its right is -x.
    const struct {
        const char* where;
        float x, z;
        float left, right; // shares of the gain
    } cases[] = {
        {"ahead", 0, 10, kAmbient, kAmbient},
        {"right", -10, 0, 0.0f, 1.0f},
        {"left", 10, 0, 1.0f, 0.0f},
        {"behind", 0, -10, kAmbient, kAmbient},
        {"ahead right", -10, 10, -1.0f, -1.0f}, // between the two: more on the right
    };
    for (const auto& c : cases) {
        PlayAt(0, c.x, 0.0f, c.z, 1.0f, 100.0f, 1.0f);
        const std::vector<float> block = Mix();
        const float l = block[0] / 0.5f, r = block[1] / 0.5f;
        EXPECT_NEAR(l * l + r * r, 1.0f, 1e-5) << c.where; // the power is kept in every direction
        if (c.right >= 0.0f) {
            EXPECT_NEAR(l, c.left, 1e-5) << c.where;
            EXPECT_NEAR(r, c.right, 1e-5) << c.where;
        } else {
            EXPECT_GT(r, l) << c.where;
        }
        Audio_StopAll(true);
    }
}

// --- track position and loop points -------------------------------------------------------------

TEST_F(Controls, TrackPositionAdvancesAndSeeks)
{
    const int32_t voice = Play(1);
    Mix(4800);
    Mix(4800);
    EXPECT_NEAR(Audio_GetTrackPosition(voice), 0.2, 1e-6);
    Audio_SetTrackPosition(voice, 0.5f);
    EXPECT_NEAR(Audio_GetTrackPosition(voice), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(Mix(1)[0], 24000.0f / 32768.0f * kAmbient);

    // A sound's position is where its next voices start.
    Audio_SetTrackPosition(1, 2.5f); // past the one-second sound: nothing changes
    EXPECT_EQ(Audio_GetTrackPosition(1), 0.0);
    Audio_SetTrackPosition(1, 0.25f);
    EXPECT_EQ(Audio_GetTrackPosition(1), 0.25);
    Play(1);
    Audio_StopSound(voice);
    Tick(20);
    Tick(20); // the first voice is gone
    EXPECT_FLOAT_EQ(Mix(1)[0], 12000.0f / 32768.0f * kAmbient);
}

TEST_F(Controls, ClampsOfPitchLoopPointsAndQueries)
{
    const int32_t voice = Play(0);
    Audio_SetSoundPitch(voice, 0.0f);
    EXPECT_EQ(Audio_GetSoundPitch(voice), 0.0039f);
    Audio_SetSoundPitch(voice, 1000.0f);
    EXPECT_EQ(Audio_GetSoundPitch(voice), 256.0f);
    Audio_SetSoundPitch(0, 2.0f);
    EXPECT_FLOAT_EQ(SourceOf(Audio_FindVoice(voice))->pitch, 512.0f); // sound x voice

    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(0), 1.0);
    Audio_SetLoopEnd(0, 10.0);
    EXPECT_EQ(Audio_GetLoopEnd(0), 1.0); // not past the length
    Audio_SetLoopStart(0, 0.75);
    Audio_SetLoopEnd(0, 0.5);
    EXPECT_EQ(Audio_GetLoopEnd(0), 0.75); // not before the start
    Audio_SetLoopEnd(0, 0.0);
    EXPECT_EQ(Audio_GetLoopEnd(0), 0.0);

    Audio_SetLoop(voice, true);
    EXPECT_TRUE(Audio_GetLoop(voice));
    EXPECT_TRUE(SourceOf(Audio_FindVoice(voice))->looping);
    EXPECT_FALSE(Audio_GetLoop(0)); // sounds have no loop flag

    EXPECT_EQ(Audio_GetVoiceListenerMask(0), 1u);
    Audio_SetVoiceListenerMask(voice, 6);
    EXPECT_EQ(Audio_GetVoiceListenerMask(voice), 6u);
    EXPECT_EQ(SourceOf(Audio_FindVoice(voice))->listenerMask, 6u);
    EXPECT_EQ(Audio_GetType(0), 0);
    EXPECT_EQ(Audio_GetType(voice), 0);
    EXPECT_EQ(Audio_GetType(77), -1);
    EXPECT_EQ(Audio_GetSoundGroup(voice), 0);
    EXPECT_EQ(Audio_GetSampleRate(), 48000);
    EXPECT_EQ(Audio_GetOutputChannels(), 2);
}

// --- stopping, pausing, resuming ----------------------------------------------------------------

TEST_F(Controls, StopPauseAndResumeOneVoiceASoundsVoicesAndAll)
{
    const int32_t a1 = Play(0), a2 = Play(0), b1 = Play(1);
    auto playing = [&] {
        return std::vector<bool>{Audio_IsPlaying(a1), Audio_IsPlaying(a2), Audio_IsPlaying(b1)};
    };
    auto paused = [&] { return std::vector<bool>{Audio_IsPaused(a1), Audio_IsPaused(a2), Audio_IsPaused(b1)}; };
    using B = std::vector<bool>;

    Audio_PauseSound(a1);
    EXPECT_EQ(paused(), (B{true, false, false}));
    EXPECT_EQ(playing(), (B{true, true, true})); // paused counts as playing
    EXPECT_TRUE(Audio_IsPaused(0));
    Audio_ResumeSound(0);
    EXPECT_EQ(paused(), (B{false, false, false}));
    Audio_PauseAll();
    EXPECT_EQ(paused(), (B{true, true, true}));
    EXPECT_TRUE(Silent(Mix()));
    Audio_ResumeAll();
    EXPECT_FALSE(Silent(Mix()));

    Audio_StopSound(a1);
    Tick(1);
    Tick(1);
    EXPECT_EQ(playing(), (B{false, true, true}));
    Audio_StopSound(0);
    Tick(1);
    Tick(1);
    EXPECT_EQ(playing(), (B{false, false, true}));
    EXPECT_TRUE(Audio_IsPlaying(1));
    Audio_StopAll(false);
    Tick(1);
    Tick(1);
    EXPECT_EQ(playing(), (B{false, false, false}));
    Mix(); // the last ramp down
    EXPECT_TRUE(Silent(Mix()));
}

// --- emitters and the listener ------------------------------------------------------------------

TEST_F(Controls, EmittersAreReusedAndGrowByEight)
{
    ReporterState throwing;
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_EQ(Audio_CreateEmitter(), 2);
    EXPECT_EQ(g_AudioEmitters.Length(), 8);
    Audio_EmitterSetGain(1, -3.0f);
    EXPECT_EQ(Audio_EmitterGetGain(1), 0.0f);
    Audio_EmitterSetPitch(1, -1.0f);
    EXPECT_EQ(Audio_EmitterGetPitch(1), 1.0f);
    Audio_EmitterFree(1);
    EXPECT_FALSE(Audio_EmitterExists(1));
    EXPECT_EQ(RaisedMessage([] { Audio_EmitterGetGain(1); }), "Audio emitter with index 1 does not exist!\n");
    Audio_EmitterSetPitch(1, -1.0f); // ignored before the lookup: no error
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_EQ(Audio_EmitterGetGain(1), 1.0f); // back to the defaults
    for (int i = 3; i < 8; ++i)
        Audio_CreateEmitter();
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(g_AudioEmitters.Length(), 16);
}

TEST_F(Controls, VoicesOnAnEmitterFollowItsPositionGainAndMask)
{
    Audio_SetFalloffModel(2);
    const int32_t e = Audio_CreateEmitter();
    Audio_EmitterSetFalloff(e, 10.0f, 100.0f, 1.0f);
    Audio_EmitterSetPosition(e, 0.0f, 0.0f, 10.0f);
    SoundPlayRequest r;
    SoundPlayRequest_Init(&r, e, 0, false, 1.0f);
    const int32_t id = Audio_PlayVoice(r);
    const float ahead = device->panning[0][CHANNEL_FRONT_LEFT];
    EXPECT_NEAR(Mix()[0], 0.5f * ahead, 1e-6);

    Audio_EmitterSetPosition(e, 0.0f, 0.0f, 40.0f);
    Tick(10);
    EXPECT_EQ(SourceOf(Audio_FindVoice(id))->position[2], 40.0f);
    Mix();
    EXPECT_NEAR(Mix()[0], 0.5f * ahead * 0.25f, 1e-6);
    Audio_EmitterSetGain(e, 0.5f);
    EXPECT_FLOAT_EQ(SourceOf(Audio_FindVoice(id))->gain, 0.5f);
    Audio_EmitterSetListenerMask(e, 4);
    EXPECT_EQ(Audio_FindVoice(id)->listenerMask, 4u);

    Audio_EmitterFree(e); // its voices stop softly
    Tick(10);
    Tick(10);
    EXPECT_FALSE(Audio_IsPlaying(id));
}

TEST_F(Controls, EmittersMoveTheirVoicesBetweenBuses)
{
    AudioBus music;
    AudioBus* main = g_pAudioBusManager->MainBus();
    const int32_t a = Audio_CreateEmitter(), b = Audio_CreateEmitter();
    EXPECT_EQ(Audio_EmitterGetBus(a), main);
    SoundPlayRequest r;
    SoundPlayRequest_Init(&r, a, 0, false, 1.0f);
    const int32_t voice = Audio_PlayVoice(r);
    Audio_EmitterSetBus(a, &music);
    Audio_EmitterSetBus(b, &music);
    EXPECT_EQ(SourceOf(Audio_FindVoice(voice))->bus, &music);
    EXPECT_EQ(Audio_BusGetEmitters(&music), (std::vector<int32_t>{a, b}));
    Audio_BusClearEmitters(&music);
    EXPECT_EQ(Audio_BusGetEmitters(main), (std::vector<int32_t>{a, b}));
    EXPECT_EQ(SourceOf(Audio_FindVoice(voice))->bus, main);
    Audio_EmitterSetBus(b, &music);
    Audio_EmitterFree(b); // back on the main bus as it goes
    EXPECT_EQ(g_AudioEmitters.Get(b)->bus, main);
}

TEST_F(Controls, TheListenerOnlyHasIndexZero)
{
    Audio_ListenerPosition(0, 1.0f, 2.0f, 3.0f);
    Audio_ListenerPosition(1, 9.0f, 9.0f, 9.0f);
    Audio_ListenerVelocity(0, 4.0f, 5.0f, 6.0f);
    Audio_ListenerVelocity(1, 9.0f, 9.0f, 9.0f);
    Audio_ListenerOrientation(0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f); // looking along x, z up
    Audio_ListenerOrientation(1, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f);
    Audio_SetMasterGain(0, 0.5f);
    Tick(1);
    EXPECT_EQ(alcGetCurrentContext()->listenerPosition[2], 3.0f);
    EXPECT_EQ(alcGetCurrentContext()->listenerVelocity[2], 6.0f);
    EXPECT_EQ(alcGetCurrentContext()->listenerAt[0], 1.0f);
    EXPECT_EQ(alcGetCurrentContext()->listenerUp[2], 1.0f);
    EXPECT_EQ(alcGetCurrentContext()->listenerGain, 0.5f);
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    const int32_t info = Audio_GetListenerInfo(0);
    const CDS_Map* map = g_DSMaps.Get(info);
    ASSERT_NE(map, nullptr);
    std::map<std::string, std::string> values;
    map->ForEach([&values](const DS_MapEntry& entry) {
        values[RValue_StringText(&entry.key)] =
            RValue_Kind(&entry.value) == KIND_STRING ? RValue_StringText(&entry.value) : std::to_string(entry.value.real);
    });
    EXPECT_EQ(values["name"], "default");
    EXPECT_EQ(values["mask"], std::to_string(1.0));
    EXPECT_EQ(values["index"], std::to_string(0.0));
    DS_Map_DestroyIndex(info);
}

} // namespace
