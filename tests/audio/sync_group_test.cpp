// Streams from files in the sandbox and sync groups, through the built-ins on
// the null-device front end. The groups' passes run on the test's thread (the
// streamer's polling mode), so every block is mixed at a known point.
#include "front_support.h"

#include "../data/sandbox_support.h"
#include "audio/ogg.h"
#include "audio/sound_builtins.h"
#include "audio/stream.h"
#include "audio/sync_group.h"
#include "audio/voice_controls.h"
#include "audio/mixer.h"
#include "core/builtin_call_support.h"
#include "value/console.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class SyncGroups : public FrontFixture, public SandboxFolders {
protected:
    void SetUp() override
    {
        FrontFixture::SetUp();
        SoundFunctions_Register();
        gamedata::SoundRecord wav;
        wav.name = "snd_wav";
        wav.bytes = gamedata::Wav_Make(1, 48000, 16, std::vector<uint8_t>(200, 0));
        Load({wav});
        g_OggPollingMode = true;
        MakeFolders();
        Encode("stem_a.ogg", 48000, 440);
        Encode("stem_b.ogg", 20000, 660);
    }
    void TearDown() override
    {
        g_OggAudio.DestroySyncGroups();
        RemoveFolders();
        FrontFixture::TearDown();
        g_OggPollingMode = false;
    }
    // Encoded once per run, copied into each test's game folder.
    void Encode(const char* name, int frames, int tone)
    {
        static std::map<std::string, std::string> encoded;
        std::string& bytes = encoded[name];
        if (bytes.empty()) {
            const std::string command = std::string(MKOGG_PATH) + " " + game_ + "/" + name + " 48000 1 " +
                                        std::to_string(frames) + " " + std::to_string(tone);
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            bytes = ReadAll(game_ + "/" + name);
        }
        WriteAll(game_ + "/" + name, bytes);
    }
    // The stem's samples as one decoder gives them.
    std::vector<int16_t> Decode(const char* name)
    {
        SOggChannel channel;
        EXPECT_TRUE(Ogg_OpenFile((game_ + "/" + name).c_str(), &channel, nullptr));
        std::vector<int16_t> out;
        char block[4096];
        int bitstream = 0;
        for (long n; (n = ov_read(&channel.decoder, block, sizeof block, &bitstream)) > 0;) {
            const size_t at = out.size();
            out.resize(at + size_t(n) / 2);
            std::memcpy(out.data() + at, block, size_t(n));
        }
        return out;
    }
    static double Call(const char* name, std::vector<RValue> args)
    {
        const RValue r = CallBuiltin(name, nullptr, std::move(args));
        return RValue_Kind(&r) == KIND_NUMBER ? r.real : -999;
    }
    static double Str(const char* name, const char* text)
    {
        RValue v;
        RValue_SetString(&v, text);
        const double r = Call(name, {v});
        RValue_FreeIfRef(&v);
        return r;
    }
    // One pass of every group, then one block: the left channel.
    std::vector<float> Step(uint32_t frames = 1600)
    {
        g_OggAudio.UpdateSyncGroups();
        return MixLeft(frames);
    }
    static bool Silent(const std::vector<float>& v)
    {
        return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
    }
};

TEST_F(SyncGroups, TwoStemsStayAlignedAcrossPauseAndResume)
{
    const std::vector<int16_t> a = Decode("stem_a.ogg"), b = Decode("stem_b.ogg");
    ASSERT_EQ(a.size(), 48000u);
    ASSERT_EQ(b.size(), 20000u);
    const double streamA = Str("audio_create_stream", "stem_a.ogg");
    const double streamB = Str("audio_create_stream", "stem_b.ogg");
    EXPECT_EQ(streamA, 300000);
    EXPECT_EQ(streamB, 300001);
    const double group = Call("audio_create_sync_group", {Num(0)});
    ASSERT_GE(group, 0);
    EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(streamA)}), 0);
    EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(streamB)}), 1);
    EXPECT_EQ(Call("audio_sync_group_is_playing", {Num(group)}), 0);
    Call("audio_start_sync_group", {Num(group)});

    std::vector<float> heard;
    double lastPosition = -1;
    for (int block = 0; block < 45; ++block) {
        if (block == 10) {
            Call("audio_pause_sync_group", {Num(group)});
            g_OggAudio.UpdateSyncGroups();
            EXPECT_EQ(Call("audio_sync_group_is_paused", {Num(group)}), 1);
            EXPECT_EQ(Call("audio_sync_group_is_playing", {Num(group)}), 1); // paused counts as playing
            const double held = Call("audio_sync_group_get_track_pos", {Num(group)});
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(Silent(Step())) << "paused block " << i;
            EXPECT_EQ(Call("audio_sync_group_get_track_pos", {Num(group)}), held);
            Call("audio_resume_sync_group", {Num(group)});
        }
        const std::vector<float> left = Step();
        heard.insert(heard.end(), left.begin(), left.end());
        const double position = Call("audio_sync_group_get_track_pos", {Num(group)});
        if (block < 20) { // before the last, partly filled block is decoded
            EXPECT_GT(position, lastPosition) << block;
            EXPECT_NEAR(position, (block + 1) * 1600 / 48000.0, 1e-6) << block;
        }
        lastPosition = position;
    }
    // Every frame is the sum of the two stems at the same index, through the pause.
    for (size_t i = 0; i < a.size(); ++i) {
        const int sum = std::clamp(int(a[i]) + (i < b.size() ? int(b[i]) : 0), -32767, 32767);
        ASSERT_FLOAT_EQ(heard[i], float(sum) / 32768.0f) << "frame " << i;
    }
    // Both tracks are done: the group stops once its queue (silent at the end) has played.
    EXPECT_EQ(Call("audio_sync_group_is_playing", {Num(group)}), 0);
}

TEST_F(SyncGroups, AGainChangeRampsItsTrackAcrossTheNextBlock)
{
    const std::vector<int16_t> a = Decode("stem_a.ogg");
    const int32_t stream = Audio_CreateStream("stem_a.ogg");
    const int32_t group = Audio_CreateSyncGroup(false);
    Audio_PlayInSyncGroup(group, stream);
    Audio_StartSyncGroup(group);
    g_OggAudio.UpdateSyncGroups(); // blocks 0 and 1 are mixed at the start, at gain 1
    Audio_SetSoundGain(stream, 0.5f, 0);
    std::vector<float> heard;
    for (int block = 0; block < 21; ++block) {
        const std::vector<float> left = Step();
        heard.insert(heard.end(), left.begin(), left.end());
    }
    // Block 2 glides from 1 to 0.5 sample by sample; block 3 holds 0.5.
    for (size_t i = 0; i < 4 * 8192; i += 7) {
        float g = 1.0f;
        if (i >= 2 * 8192)
            g = i >= 3 * 8192 ? 0.5f : 1.0f + (0.5f - 1.0f) * float(i - 2 * 8192) / 8192.0f;
        ASSERT_NEAR(heard[i] * 32768.0f, std::trunc(g * float(a[i])), 1.0f) << "frame " << i;
    }
}

TEST_F(SyncGroups, AGroupOnItsOwnThreadPlaysAndStops)
{
    g_OggPollingMode = false; // the "Ogg Sync Thread" runs the passes
    const int32_t stream = Audio_CreateStream("stem_a.ogg");
    const int32_t group = Audio_CreateSyncGroup(false);
    ASSERT_GE(group, 0);
    EXPECT_TRUE(g_OggAudio.FindSyncGroup(group)->threaded);
    Audio_PlayInSyncGroup(group, stream);
    Audio_StartSyncGroup(group);
    for (int i = 0; i < 400 && !Audio_SyncGroupIsPlaying(group); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
    std::vector<float> out(3200);
    MixDeviceBuffer(device, out.data(), 1600, true);
    EXPECT_FALSE(Silent(out));
    Audio_DestroySyncGroup(group); // waits for the thread
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
}

TEST_F(SyncGroups, DebugSwitchesReplaceTheOverlayFlags)
{
    g_CommandLine.debugOverlay = 2;
    Call("audio_debug", {Num(1)});
    EXPECT_EQ(g_CommandLine.debugOverlay, 16u);
    Call("audio_sync_group_debug", {Num(3)});
    EXPECT_EQ(g_CommandLine.debugOverlay, 32u);
    EXPECT_EQ(g_OggAudio.debugSyncGroup, 3);
    Call("audio_sync_group_debug", {Num(-1)});
    EXPECT_EQ(g_CommandLine.debugOverlay, 0u);
    Call("audio_debug", {Num(0)});
    EXPECT_EQ(g_CommandLine.debugOverlay, 0u);
}

// What the sync-group view writes, line by line.
std::vector<std::string> g_DrawnText;

TEST_F(SyncGroups, TheDebugViewListsTheGroupAndItsTracks)
{
    const AudioDebugDraw draw{[](float, float, uint32_t, uint32_t, const char* text) { g_DrawnText.push_back(text); },
                              [](float, float, float, float, uint32_t) {}, nullptr, 10.0f};
    g_DrawnText.clear();
    DrawSyncGroupDebug(draw); // no debug group: nothing
    EXPECT_TRUE(g_DrawnText.empty());
    const int32_t group = Audio_CreateSyncGroup(false);
    Audio_PlayInSyncGroup(group, Audio_CreateStream("stem_b.ogg"));
    Audio_StartSyncGroup(group);
    g_OggAudio.UpdateSyncGroups();
    Audio_SetSyncGroupDebug(group);
    DrawSyncGroupDebug(draw);
    ASSERT_EQ(g_DrawnText.size(), 3u);
    EXPECT_EQ(g_DrawnText[0], "Audio Sync Count 1 Debug 0, 1 channels, 0 fails");
    EXPECT_EQ(g_DrawnText[1], "2 buffers queued");
    EXPECT_EQ(g_DrawnText[2], "Channel 0 : " + game_ + "/stem_b.ogg : 20000 bytes 1 channels 48000 hz synclen 20000 (16384)");
    g_DrawnText.clear();
    Audio_SetSyncGroupDebug(5);
    DrawSyncGroupDebug(draw);
    EXPECT_EQ(g_DrawnText, std::vector<std::string>{"Audio Sync Count 1"});
    Audio_SetSyncGroupDebug(-1);
}

TEST_F(SyncGroups, StopRewindsAndALoopingGroupWrapsEachTrack)
{
    const double streamA = Str("audio_create_stream", "stem_a.ogg");
    const double streamB = Str("audio_create_stream", "stem_b.ogg");
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_StartSyncGroup(group); // no tracks: nothing starts
    g_OggAudio.UpdateSyncGroups();
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    Audio_PlayInSyncGroup(group, int32_t(streamA));
    Audio_PlayInSyncGroup(group, int32_t(streamB));
    Audio_StartSyncGroup(group);
    for (int i = 0; i < 40; ++i) // past both lengths: each track wraps at its own
        EXPECT_FALSE(Silent(Step())) << i;
    SOggSyncGroup* g = g_OggAudio.FindSyncGroup(group);
    EXPECT_LT(g->tracks[0]->syncPosition, 48000);
    EXPECT_LT(g->tracks[1]->syncPosition, 20000);
    EXPECT_LE(g->position, 48000);
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));

    Audio_StopSyncGroup(group);
    g_OggAudio.UpdateSyncGroups();
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(group), 0.0);
    EXPECT_TRUE(Silent(Step()));
    Audio_DestroySyncGroup(group);
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(group), -1.0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, int32_t(streamA)), 0); // names no group
}

TEST_F(SyncGroups, RefusalsAndTheirMessages)
{
    ConsoleCapture log;
    EXPECT_EQ(Str("audio_create_stream", "missing.ogg"), -1);
    EXPECT_EQ(Str("audio_create_stream", "../../etc/passwd"), -1); // outside the sandbox
    const int32_t group = Audio_CreateSyncGroup(false);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), -1); // the WAV asset
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 77), -1);
    EXPECT_EQ(Audio_DestroyStream(250000), -1);
    EXPECT_EQ(Audio_DestroyStream(300005), -1);
    EXPECT_NE(log.text.find("audio_create_stream : could not file file 'missing.ogg'\n"), std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos);
    EXPECT_NE(log.text.find("Error: no sound exists for soundid 77\n"), std::string::npos);
    EXPECT_NE(log.text.find("audio_destroy_stream : Invalid stream id: 250000\n"), std::string::npos);

    // A full group warns and refuses the track.
    const int32_t stream = Audio_CreateStream("stem_b.ogg");
    SOggSyncGroup* g = g_OggAudio.FindSyncGroup(group);
    for (int32_t i = 0; i < g->capacity; ++i)
        EXPECT_EQ(Audio_PlayInSyncGroup(group, stream), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, stream), -1);
    EXPECT_NE(log.text.find("Warning: Audio sync groups cannot contain more than " + std::to_string(g->capacity) +
                            " tracks.\n"),
              std::string::npos);

    // A track whose file went away fails the group at its start; the next update destroys it.
    const int32_t gone = Audio_CreateStream("stem_a.ogg");
    const int32_t second = Audio_CreateSyncGroup(false);
    Audio_PlayInSyncGroup(second, gone);
    std::remove((game_ + "/stem_a.ogg").c_str());
    Audio_StartSyncGroup(second);
    g_OggAudio.UpdateSyncGroups();
    g_OggAudio.UpdateSyncGroups();
    EXPECT_EQ(g_OggAudio.FindSyncGroup(second), nullptr);
    EXPECT_NE(log.text.find("Error (thread index " + std::to_string(second) + "): failed to open stream file!"),
              std::string::npos)
        << log.text;
}

TEST_F(SyncGroups, AStreamPlaysAsASoundAndStopsWhenDestroyed)
{
    const std::vector<int16_t> a = Decode("stem_a.ogg");
    const int32_t stream = Audio_CreateStream("stem_a.ogg");
    const double voice = Call("audio_play_sound", {Num(stream), Num(1), Num(0)});
    ASSERT_GT(voice, 400000);
    // Under polling mode the main thread's update decodes (a pass at most
    // every 15 ms); poll until its first buffers are queued.
    const CNoise* v = Audio_FindVoice(int32_t(voice));
    ASSERT_NE(v, nullptr);
    auto sourceInt = [v](ALenum param) {
        ALint value = 0;
        alGetSourcei(v->Source(), param, &value);
        return value;
    };
    for (int i = 0; i < 400 && (sourceInt(AL_SOURCE_STATE) != AL_PLAYING || sourceInt(AL_BUFFERS_QUEUED) < 2); ++i) {
        Audio_PollOgg();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(sourceInt(AL_SOURCE_STATE), AL_PLAYING);
    std::vector<float> out(3200);
    MixDeviceBuffer(device, out.data(), 1600, true);
    // A positionless voice: each side at 1/sqrt(2) of the samples.
    for (int i : {0, 100, 999, 1599})
        EXPECT_NEAR(out[size_t(2 * i)], float(a[size_t(i)]) / 32768.0f * 0.70710678f, 2e-6) << i;

    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_FALSE(Audio_IsPlaying(int32_t(voice)));
    const RValue none = CallBuiltin("audio_play_sound", nullptr, {Num(stream), Num(1), Num(0)});
    EXPECT_EQ(none.real, -1.0);
}

} // namespace
