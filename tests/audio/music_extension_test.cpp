// The in-process music extension over the null-device front end: its
// functions bound through the extension table by name, the result codes of
// each (a handle that names nothing answers its code), and what a channel
// plays, heard in mixed blocks.
#include "front_support.h"

#include "../data/sandbox_support.h"
#include "audio/audio_bus.h"
#include "audio/mixer.h"
#include "audio/music_extension.h"
#include "audio/ogg.h"
#include "audio/voice_controls.h"
#include "code/extension.h"
#include "core/clock.h"

#include <cmath>

namespace {

// The package's functions through the extension table, defined by name and
// called with script values as a package of the game data calls them.
struct Functions {
    static int Define(const char* name, int argc, bool textArg, bool textResult)
    {
        const int text[3] = {textArg ? 1 : 0, 0, 0};
        return DLL_Define(kMusicExtensionFile, name, argc, text, textResult);
    }
    static double Call(const char* name, std::vector<double> args = {})
    {
        const int index = Define(name, int(args.size()), false, false);
        EXPECT_GE(index, 0) << name;
        std::vector<RValue> values(args.size());
        for (size_t i = 0; i < args.size(); ++i)
            RValue_FromReal(&values[i], args[i]);
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        DLL_CallFunction(nullptr, nullptr, index, int(args.size()), values.data(), &result);
        return RValue_Kind(&result) == KIND_NUMBER ? result.real : 9999;
    }
    static double Load(const std::string& path)
    {
        RValue arg, result;
        RValue_Set(&arg, KIND_UNDEFINED, 0);
        RValue_SetString(&arg, path.c_str());
        RValue_Set(&result, KIND_UNDEFINED, 0);
        DLL_CallFunction(nullptr, nullptr, Define("FMODOVS_Snd_LoadStream", 1, true, false), 1, &arg, &result);
        RValue_FreeIfRef(&arg);
        return RValue_Kind(&result) == KIND_NUMBER ? result.real : 9999;
    }
    static std::string Handshake()
    {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        DLL_CallFunction(nullptr, nullptr, Define("FMODOVS_Util_Handshake", 0, false, true), 0, nullptr, &result);
        std::string text = RValue_Kind(&result) == KIND_STRING ? RValue_StringText(&result) : "";
        RValue_FreeIfRef(&result);
        return text;
    }
};

class MusicExtension : public FrontFixture, public SandboxFolders {
protected:
    void SetUp() override
    {
        FrontFixture::SetUp();
        MakeFolders();
        g_OggPollingMode = true;
        Timing_UseSteppedClock(true);
        MusicExtension_Install();
        static std::string bytes;
        if (bytes.empty()) {
            const std::string command = std::string(MKOGG_PATH) + " " + game_ + "/tone.ogg 48000 1 48000 440";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            bytes = ReadAll(game_ + "/tone.ogg");
        }
        WriteAll(game_ + "/tone.ogg", bytes);
    }
    void TearDown() override
    {
        f.Call("FMODOVS_Sys_Close");
        MusicExtension_SetRecorder(nullptr);
        Extension_Reset();
        RemoveFolders();
        FrontFixture::TearDown();
        g_OggPollingMode = false;
        Timing_UseSteppedClock(false);
    }
    void Start()
    {
        ASSERT_EQ(f.Call("FMODOVS_Sys_Create"), MUSIC_OK);
        ASSERT_EQ(f.Call("FMODOVS_Sys_Initialize", {8}), MUSIC_OK);
    }
    // One streamer pass, then one block of the left channel; the stepped clock moves on by the block.
    std::vector<float> Block(uint32_t frames = 1600)
    {
        Timing_Step(int64_t(frames) * 1000000 / 48000);
        Audio_PollOgg();
        return MixLeft(frames);
    }
    static float Peak(const std::vector<float>& v)
    {
        float peak = 0;
        for (float x : v)
            peak = std::max(peak, std::fabs(x));
        return peak;
    }
    Functions f;
};


TEST_F(MusicExtension, EveryFunctionAnswersItsResultCode)
{
    // Before the system starts: nothing to make.
    EXPECT_EQ(f.Handshake(), kMusicExtensionHandshake);
    EXPECT_EQ(std::string(kMusicExtensionHandshake).size(), 19u);
    EXPECT_EQ(f.Call("FMODOVS_Chan_CreateChannel"), MUSIC_ERR_NOT_INITIALISED);
    EXPECT_EQ(f.Load(game_ + "/tone.ogg"), MUSIC_ERR_NOT_INITIALISED);
    EXPECT_EQ(f.Call("FMODOVS_Effect_Create", {3}), MUSIC_ERR_NOT_INITIALISED);
    EXPECT_EQ(f.Call("FMODOVS_Sys_Initialize", {8}), MUSIC_ERR_NOT_INITIALISED);
    Start();
    const double a = f.Call("FMODOVS_Chan_CreateChannel"), b = f.Call("FMODOVS_Chan_CreateChannel");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    const double stream = f.Load(game_ + "/tone.ogg");
    EXPECT_EQ(stream, 1);
    EXPECT_EQ(f.Load(game_ + "/missing.ogg"), MUSIC_ERR_FILE_NOT_FOUND);
    const double effect = f.Call("FMODOVS_Effect_Create", {3});
    EXPECT_GE(effect, 1);
    EXPECT_NE(effect, -4);

    // Getters answer what was set last.
    EXPECT_EQ(f.Call("FMODOVS_Chan_Get_Volume", {a}), 1);
    EXPECT_EQ(f.Call("FMODOVS_Chan_Set_Volume", {a, 0.25}), MUSIC_OK);
    EXPECT_EQ(f.Call("FMODOVS_Chan_Get_Volume", {a}), 0.25);
    EXPECT_EQ(f.Call("FMODOVS_Chan_Set_Pitch", {a, 0.85}), MUSIC_OK);
    EXPECT_EQ(f.Call("FMODOVS_Chan_Get_Pitch", {a}), 0.85);
    // Removing an effect that is not there (or -4) is harmless.
    EXPECT_EQ(f.Call("FMODOVS_Chan_Remove_Effect", {a, -4}), MUSIC_OK);
    EXPECT_EQ(f.Call("FMODOVS_Chan_Remove_Effect", {a, effect}), MUSIC_OK);

    // A channel handle that names nothing: every channel function answers its code.
    EXPECT_EQ(f.Call("FMODOVS_Chan_RemoveChannel", {b}), MUSIC_OK);
    struct Case {
        const char* function;
        std::vector<double> rest;
    };
    const Case channelCalls[] = {
        {"FMODOVS_Chan_StopChannel", {}},        {"FMODOVS_Chan_RemoveChannel", {}},
        {"FMODOVS_Chan_Set_Volume", {0.5}},      {"FMODOVS_Chan_Get_Volume", {}},
        {"FMODOVS_Chan_Set_Pitch", {1}},         {"FMODOVS_Chan_Get_Pitch", {}},
        {"FMODOVS_Chan_Add_Effect", {effect, 0}}, {"FMODOVS_Chan_Remove_Effect", {effect}},
    };
    for (double bad : {0.0, -4.0, 99.0, 1.5, b, std::nan(""), double(INFINITY)})
        for (const Case& c : channelCalls) {
            std::vector<double> args{bad};
            args.insert(args.end(), c.rest.begin(), c.rest.end());
            EXPECT_EQ(f.Call(c.function, args), MUSIC_ERR_BAD_CHANNEL) << c.function << " " << bad;
        }
    EXPECT_EQ(f.Call("FMODOVS_Snd_PlaySound", {stream, 99}), MUSIC_ERR_BAD_CHANNEL);
    for (double bad : {0.0, -4.0, 7.0})
        EXPECT_EQ(f.Call("FMODOVS_Snd_PlaySound", {bad, a}), MUSIC_ERR_BAD_STREAM) << bad;
    EXPECT_EQ(f.Call("FMODOVS_Snd_Set_LoopMode", {99, 1, -1}), MUSIC_ERR_BAD_STREAM);
    EXPECT_EQ(f.Call("FMODOVS_Snd_Unload", {99}), MUSIC_ERR_BAD_STREAM);
    EXPECT_EQ(f.Call("FMODOVS_Chan_Add_Effect", {a, 99, 0}), MUSIC_ERR_BAD_EFFECT);
    // A chain holds eight effects.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.Call("FMODOVS_Chan_Add_Effect", {a, f.Call("FMODOVS_Effect_Create", {3}), 0}), MUSIC_OK) << i;
    EXPECT_EQ(f.Call("FMODOVS_Chan_Add_Effect", {a, f.Call("FMODOVS_Effect_Create", {19}), 0}), MUSIC_ERR_CHAIN_FULL);

    EXPECT_EQ(f.Call("FMODOVS_Snd_Unload", {stream}), MUSIC_OK);
    EXPECT_EQ(f.Call("FMODOVS_Snd_PlaySound", {stream, a}), MUSIC_ERR_BAD_STREAM);
    EXPECT_EQ(f.Call("FMODOVS_Sys_Close"), MUSIC_OK);
    EXPECT_EQ(f.Call("FMODOVS_Chan_Set_Volume", {a, 1}), MUSIC_ERR_BAD_CHANNEL); // closed: the handles are gone
}

TEST_F(MusicExtension, AChannelIsHeardAtItsVolumeThroughItsEffectsAndStops)
{
    Start();
    const double channel = f.Call("FMODOVS_Chan_CreateChannel");
    const double stream = f.Load(game_ + "/tone.ogg");
    ASSERT_EQ(f.Call("FMODOVS_Snd_PlaySound", {stream, channel}), MUSIC_OK);
    ASSERT_EQ(f.Call("FMODOVS_Snd_Set_LoopMode", {stream, 1, -1}), MUSIC_OK);
    const int voice = MusicExtension_ChannelVoice(channel);
    ASSERT_GE(voice, kAudioFirstVoiceId);
    EXPECT_TRUE(Audio_GetLoop(voice));
    for (int i = 0; i < 3; ++i)
        Block();
    const float full = Peak(Block());
    EXPECT_GT(full, 0.3f); // mkogg's tone peaks near half scale

    // The channel's volume scales what is heard (the gain glides over one block).
    f.Call("FMODOVS_Chan_Set_Volume", {channel, 0.25});
    Block();
    EXPECT_NEAR(Peak(Block()), full * 0.25f, full * 0.03f);
    f.Call("FMODOVS_Chan_Set_Volume", {channel, 1});
    Block();

    // A high-pass (its cutoff 1500 Hz) on the channel's bus takes the 440 Hz tone down.
    const double highpass = f.Call("FMODOVS_Effect_Create", {MUSIC_EFFECT_HIGHPASS});
    ASSERT_EQ(f.Call("FMODOVS_Chan_Add_Effect", {channel, highpass, 0}), MUSIC_OK);
    for (int i = 0; i < 4; ++i)
        Block();
    const float filtered = Peak(Block());
    EXPECT_LT(filtered, full * 0.5f);
    EXPECT_GT(filtered, 0.0f);
    ASSERT_EQ(f.Call("FMODOVS_Chan_Remove_Effect", {channel, highpass}), MUSIC_OK);
    for (int i = 0; i < 4; ++i)
        Block();
    EXPECT_NEAR(Peak(Block()), full, full * 0.05f);

    // Stopped, the channel falls silent and can play again.
    ASSERT_EQ(f.Call("FMODOVS_Chan_StopChannel", {channel}), MUSIC_OK);
    EXPECT_EQ(MusicExtension_ChannelVoice(channel), -1);
    for (int i = 0; i < 3; ++i)
        Block();
    EXPECT_EQ(Peak(Block()), 0.0f);
    ASSERT_EQ(f.Call("FMODOVS_Snd_PlaySound", {stream, channel}), MUSIC_OK);
    for (int i = 0; i < 3; ++i)
        Block();
    EXPECT_GT(Peak(Block()), 0.3f);
    // Looping, the one-second stream goes on past its end.
    for (int i = 0; i < 40; ++i)
        Block();
    EXPECT_GT(Peak(Block()), 0.3f);
    EXPECT_GE(MusicExtension_ChannelVoice(channel), kAudioFirstVoiceId);
}

} // namespace
