// Audio groups: a writer-made game with an AGRP chunk whose group 1 keeps its
// sound in the writer's "audiogroup1.dat" in the game folder; loading on the
// load thread, the event, playing, gains, unloading, and refused loads.
#include "front_support.h"

#include "audio/audio_group.h"
#include "audio/voice_controls.h"
#include "core/clock.h"
#include "data/sandbox_support.h"

#include <chrono>
#include <thread>

namespace {

using gamedata::SoundRecord;

std::vector<uint8_t> Constant(int frames, int16_t value)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return out;
}

SoundRecord Sound(const char* name, int32_t group, int16_t value)
{
    SoundRecord s;
    s.name = name;
    s.fileName = std::string(name) + ".wav";
    s.group = group;
    s.bytes = gamedata::Wav_Make(1, 48000, 16, Constant(4800, value));
    return s;
}

class AudioGroups : public FrontFixture, protected SandboxFolders {
protected:
    void SetUp() override
    {
        Timing_UseSteppedClock(true);
        MakeFolders();
        FrontFixture::SetUp();
        project.options.emplace();
        project.options->flags |= uint64_t(1) << 2; // audio groups come from the game data
        project.audioGroups = {std::string("audiogroup_default"), std::string("music"), std::nullopt,
                               std::string("missing")};
        project.sounds = {Sound("snd_menu", 0, 1000), Sound("snd_theme", 1, 8192), Sound("snd_theme_b", 1, 4096),
                          Sound("snd_lost", 3, 100)};
        const std::vector<uint8_t> file = gamedata::AudioGroupFile_Build(project, 1);
        WriteAll(game_ + "/audiogroup1.dat", std::string(file.begin(), file.end()));
        Load(project);
    }
    void TearDown() override
    {
        FrontFixture::TearDown();
        RemoveFolders();
        Timing_UseSteppedClock(false);
    }
    static int32_t Play(int32_t sound)
    {
        SoundPlayRequest r;
        SoundPlayRequest_InitPlain(&r, sound, 1.0f, false);
        return Audio_PlayVoice(r);
    }
    // Ticks until the load event arrives (the load thread runs on its own);
    // the events of those ticks.
    static std::vector<PostedEvent> TickUntilLoaded(int32_t group)
    {
        std::vector<PostedEvent> events;
        for (int i = 0; i < 2000 && AudioGroup_GetState(group) != AUDIOGROUP_LOADED; ++i) {
            Timing_Step(1000);
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 3; ++i) // the event comes once, not again
            Audio_Tick();
        for (const PostedEvent& e : TakePostedEvents())
            if (e.subtype == kAsyncAudioGroupLoad)
                events.push_back(e);
        return events;
    }
    std::vector<float> Mix(uint32_t frames = 64)
    {
        std::vector<float> out(size_t(frames) * 2);
        MixDeviceBuffer(device, out.data(), frames, true);
        AdvancePlayingSources(device, frames);
        return out;
    }

    gamedata::GameProject project;
};

TEST_F(AudioGroups, AGroupLoadsAsynchronouslyThenPlays)
{
    EXPECT_EQ(AudioGroup_Count(), 4);
    EXPECT_EQ(AudioGroup_GetName(1), "music");
    EXPECT_EQ(AudioGroup_GetName(2), "<undefined>");
    EXPECT_EQ(AudioGroup_GetName(4), "<undefined>");
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_EQ(AudioGroup_GetProgress(0), 100);
    EXPECT_FALSE(AudioGroup_StartLoad(0));
    int32_t assets[4];
    ASSERT_EQ(AudioGroup_GetSounds(1, assets, 4), 2);
    EXPECT_EQ(assets[0], 1);
    EXPECT_EQ(assets[1], 2);

    {
        ConsoleCapture log;
        EXPECT_EQ(Play(1), -1); // not loaded
        EXPECT_EQ(log.text, "Error: Audio group for snd_theme (1) is not loaded\n");
    }
    ConsoleCapture log;
    ASSERT_TRUE(AudioGroup_StartLoad(1));
    EXPECT_FALSE(AudioGroup_StartLoad(1)); // already loading
    const std::vector<PostedEvent> events = TickUntilLoaded(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.at("group_id"), 1.0);
    EXPECT_EQ(AudioGroup_GetProgress(1), 100);
    EXPECT_NE(log.text.find("Audio group 1 -> Loading...\n"), std::string::npos);
    EXPECT_NE(log.text.find("Audio group 1 -> Loaded\n"), std::string::npos);

    Mix(); // the mixer's clock catches up with the ticks
    const int32_t voice = Play(1);
    ASSERT_GE(voice, 400001);
    EXPECT_FLOAT_EQ(Mix()[0], 8192.0f / 32768.0f * 0.70710677f); // its samples, from the group's file
    Play(2);
    EXPECT_FLOAT_EQ(Mix()[0], 12288.0f / 32768.0f * 0.70710677f);

    // Half the gain of every voice of the group, over two seconds.
    AudioGroup_SetGain(1, 0.5f, 2000);
    Timing_Step(1000000);
    Audio_Tick();
    EXPECT_NEAR(AudioGroup_GetGain(1), 0.75f, 1e-5);
    Timing_Step(1000000);
    Audio_Tick();
    EXPECT_EQ(AudioGroup_GetGain(1), 0.5f);
    EXPECT_FLOAT_EQ(SourceOf(Audio_FindVoice(voice))->gain, 0.5f);
}

TEST_F(AudioGroups, UnloadingWaitsForTheGroupsVoicesToFade)
{
    ASSERT_TRUE(AudioGroup_StartLoad(1));
    TickUntilLoaded(1);
    const int32_t voice = Play(1);
    const int32_t other = Play(0);
    ConsoleCapture log;
    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_FALSE(AudioGroup_Unload(1));
    EXPECT_EQ(AudioGroup_GetState(1), AUDIOGROUP_UNLOADING);
    Audio_Tick(); // the soft stop still runs
    EXPECT_EQ(AudioGroup_GetState(1), AUDIOGROUP_UNLOADING);
    Audio_Tick(); // the voice is stopped ...
    Audio_Tick(); // ... and the group follows on the next tick
    EXPECT_EQ(AudioGroup_GetState(1), AUDIOGROUP_UNLOADED);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_TRUE(Audio_IsPlaying(other)); // group 0 plays on
    EXPECT_EQ(Audio_GetSound(1)->buffer, -1);
    EXPECT_NE(log.text.find("Audio group 1 -> Unloaded\n"), std::string::npos);

    ASSERT_TRUE(AudioGroup_StartLoad(1)); // and it can come back
    EXPECT_EQ(TickUntilLoaded(1).size(), 1u);
    EXPECT_GE(Play(1), 400001);
}

TEST_F(AudioGroups, MissingEmptyAndDamagedFilesAreRefused)
{
    const struct {
        const char* what;
        int32_t group;
        std::optional<std::string> file; // written as audiogroup<group>.dat
        const char* message;
    } cases[] = {
        {"missing file", 3, std::nullopt, "Failed to load audiogroup3.dat\n"},
        {"no sounds", 2, std::string("FORM"), ""},
        {"zero chunk size", 3, std::string("FORM\0\0\0\0AUDO\0\0\0\0", 16), "Format error loading audiogroup3.dat\n"},
        {"wrong tag", 3, std::string("FORM\0\0\0\0SOND\4\0\0\0\0\0\0\0", 20), "Format error loading audiogroup3.dat\n"},
        {"entry past the end", 3, std::string("FORM\0\0\0\0AUDO\x0c\0\0\0\1\0\0\0\x18\0\0\0\xff\0\0\0", 28),
         "Format error loading audiogroup3.dat\n"},
    };
    for (const auto& c : cases) {
        if (c.file)
            WriteAll(game_ + "/audiogroup" + std::to_string(c.group) + ".dat", *c.file);
        ConsoleCapture log;
        EXPECT_FALSE(AudioGroup_StartLoad(c.group)) << c.what;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << c.what << ": " << log.text;
        EXPECT_EQ(AudioGroup_GetState(c.group), AUDIOGROUP_UNLOADED) << c.what;
        EXPECT_EQ(Audio_GetSound(3)->embeddedData, nullptr) << c.what; // nothing points into a refused file
    }
}

} // namespace
