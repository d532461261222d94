// Music, ambience and sound effects in a running game, heard through the
// audio recorder: the extension's channels alternating with their
// cross-fades, the ambience channels, volumes from the settings tree,
// positional sound effects, emitters and the listener, and the extension's
// code texts and unit conversions.
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace music_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

BuiltinVar v_x{"x"};
Var v_AudioChannel{"__AudioChannel"}, v_AudioEffect{"__AudioEffect"}, v_SongList{"__SongList"},
    v_SongLoad{"__SongLoad"}, v_NoiseList{"__NoiseList"}, v_NoiseLoad{"__NoiseLoad"}, v_ROOM_MUSIC{"ROOM_MUSIC"},
    v_ROOM_NOISE{"ROOM_NOISE"}, v_Settings{"Settings"}, m_GAME{"GAME"}, m_music_vol{"music_vol"},
    m_sfx_vol{"sfx_vol"}, c_AUDIOCH_NEXT{"AUDIOCH_NEXT"}, c_NOISECH_NEXT{"NOISECH_NEXT"};

// The start-up object's audio part, as the game's start runs it: the
// extension started, five silent channels, one stream per song and noise
// of audio group 0; and the state a new game leaves (both tracks 6), with
// the volumes the test places on this instance.
void Boot(TBObjectBase* object, TBObjectBase*)
{
    const Self self(object);
    f_Handshake(self);
    f_SysCreate(self);
    f_SysInit(self, 8);
    Value channels = Value::NewArray(), effects = Value::NewArray();
    for (int32_t i = 0; i < 5; ++i) {
        channels[i] = f_CreateChannel(self);
        effects[i] = -4;
        f_SetVolume(self, channels.At(i), 0);
    }
    global[v_AudioChannel] = channels;
    global[v_AudioEffect] = effects;
    for (Var* list : {&v_SongList, &v_SongLoad, &v_NoiseList, &v_NoiseLoad})
        global[*list] = f_ds_list_create(self);
    const Value assets = f_audio_group_get_assets(self, 0);
    for (int32_t i = 0; i < f_array_length(self, assets).Int(); ++i) {
        const Value name = f_audio_get_name(self, assets.At(i));
        const bool noise = f_string_pos(self, "msc_ns_", name).Int() > 0;
        if (!noise && f_string_pos(self, "msc_", name).Int() == 0)
            continue;
        const Value path = global[v_working_directory].Text() + name.Text() + ".ogg";
        f_ds_list_add(self, global[noise ? v_NoiseList : v_SongList].Get(), assets.At(i));
        f_ds_list_add(self, global[noise ? v_NoiseLoad : v_SongLoad].Get(), f_LoadStream(self, path));
    }
    global[v_ROOM_MUSIC] = 6;
    global[v_ROOM_NOISE] = 6;
    Value game = Value::NewStruct(), settings = Value::NewStruct();
    game.Set(m_music_vol, self[m_music_vol].Get());
    game.Set(m_sfx_vol, self[m_sfx_vol].Get());
    settings.Set(m_GAME, game);
    global[v_Settings] = settings;
}

// A game whose room holds the booting instance and the main controller as
// the start leaves it; the audio recorder on.
struct MusicGame {
    explicit MusicGame(double musicVol = 0.75, double sfxVol = 0.55)
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        const int32_t boot = h.AddObject("t_music_boot", {{"Create_0", Boot}});
        // The main controller only holds the channel counters here: its own
        // events (which look after the songs of a played game) stay out.
        h.BareObject(obj::o_Controller_main);
        room = &h.AddRoom("r_test_music", 640, 360);
        room->Place(boot, 0, 0, {{"music_vol", musicVol}, {"sfx_vol", sfxVol}});
        room->Place(obj::o_Controller_main, 0, 0, {{"AUDIOCH_NEXT", 0.0}, {"NOISECH_NEXT", 2.0}});
        h.RecordAudio();
    }
    // A call the game's code makes after frame n, from the main controller.
    void At(int frame, const std::string& key, std::function<Value(Self)> call)
    {
        h.Probe(frame, key, [call] {
            const Self caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
            return ValueText(call(caller));
        });
    }
    static std::string ValueText(const Value& v) { return Show(v); }
    harness::RunResult Run(int frames)
    {
        harness::RunResult r = h.Run(frames);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const std::string& line : r.errors)
            ADD_FAILURE() << "error line: " << line;
        return r;
    }
    harness::GameHarness h;
    harness::TestRoom* room = nullptr;
};

Value Song(Self self, double song) { return Call(ovl_Script_song_play, self, self, song); }
Value Noise(Self self, double noise) { return Call(ovl_Script_noise_play, self, self, noise); }

// The stream loaded for a song or noise.
Value StreamOf(const Var& list, const Var& loaded, double asset)
{
    return f_ds_list_find_value(nullptr, global[loaded].Get(), f_ds_list_find_index(nullptr, global[list].Get(), asset));
}

// The calls of one function on one handle (its first argument) within frames [from, to].
std::vector<harness::AudioCall> On(const harness::RunResult& r, const char* function, double handle, int from = 0,
                                  int to = 1 << 30)
{
    std::vector<harness::AudioCall> out;
    for (const harness::AudioCall& c : r.AudioCalls(function))
        if (!c.args.empty() && c.args[0] == handle && c.frame >= from && c.frame <= to)
            out.push_back(c);
    return out;
}

std::vector<double> Volumes(const harness::RunResult& r, double handle, int from, int to)
{
    std::vector<double> out;
    for (const harness::AudioCall& c : On(r, "FMODOVS_Chan_Set_Volume", handle, from, to))
        out.push_back(c.args[1]);
    return out;
}

// A linear fade's writes: step k of n is start + k / n x (target - start).
void ExpectFade(const std::vector<double>& written, double start, double target, int steps, const std::string& what)
{
    ASSERT_EQ(written.size(), size_t(steps)) << what;
    for (int k = 1; k <= steps; ++k)
        ASSERT_NEAR(written[size_t(k) - 1], std::max(0.0, start + k * (target - start) / steps), 1e-9)
            << what << " step " << k;
}

constexpr double kMusic0 = 1, kMusic1 = 2, kNoise2 = 3, kNoise3 = 4; // channel handles by index

TEST(Music, SongsAlternateChannelsWithTheirCrossFades)
{
    MusicGame g;
    g.At(0, "streams", [](Self) {
        return Arr({StreamOf(v_SongList, v_SongLoad, 7), StreamOf(v_SongList, v_SongLoad, 8),
                    StreamOf(v_SongList, v_SongLoad, 9)});
    });
    g.At(1, "first", [](Self s) { return Song(s, 7); });
    g.At(1, "next after first", [](Self s) { return Call(ovl_Script_song_get_next_channel, s, s); });
    g.At(100, "second", [](Self s) { return Song(s, 8); });
    g.At(100, "current after second", [](Self s) { return Call(ovl_Script_song_get_current_channel, s, s); });
    g.At(200, "same", [](Self s) { return Song(s, 8); });
    g.At(300, "silence", [](Self s) { return Song(s, 6); });
    g.At(300, "next after silence", [](Self s) { return Call(ovl_Script_song_get_next_channel, s, s); });
    g.At(400, "third", [](Self s) { return Song(s, 9); });
    g.At(500, "music", [](Self) { return global[v_ROOM_MUSIC].Get(); });
    g.At(500, "missing", [](Self s) { return Song(s, 9999); });
    // A room without a track of its own passes none: the same warning, the music unchanged.
    g.At(500, "none", [](Self s) { return Call(ovl_Script_song_play, s, s, Value()); });
    g.At(500, "music after none", [](Self) { return global[v_ROOM_MUSIC].Get(); });
    const harness::RunResult r = g.Run(500);

    EXPECT_EQ(r.Text("first"), "7");
    EXPECT_EQ(r.Text("next after first"), "true");
    EXPECT_EQ(r.Text("current after second"), "true"); // AUDIOCH_NEXT back to 0: channel 1 plays
    EXPECT_EQ(r.Text("next after silence"), "false"); // song 6 does not rotate
    EXPECT_EQ(r.Text("music"), "9");
    EXPECT_EQ(r.Text("missing"), "undefined");
    EXPECT_EQ(r.Text("none"), "undefined");
    EXPECT_EQ(r.Text("music after none"), "9");
    // New songs alternate 0, 1, and after the silence 0 again (the channel that was next).
    const std::string streams = r.Text("streams");
    std::vector<double> stream(3);
    ASSERT_EQ(std::sscanf(streams.c_str(), "[%lf, %lf, %lf]", &stream[0], &stream[1], &stream[2]), 3) << streams;
    const std::vector<harness::AudioCall> plays = r.AudioCalls("FMODOVS_Snd_PlaySound");
    ASSERT_EQ(plays.size(), 3u);
    const double expected[][3] = {{1, stream[0], kMusic0}, {100, stream[1], kMusic1}, {400, stream[2], kMusic0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plays[i].frame, expected[i][0]) << i;
        EXPECT_EQ(plays[i].args, std::vector<double>({expected[i][1], expected[i][2]})) << i;
    }
    // Each new stream starts silent, loops, and fades in over 750 ms (45 steps at 60 a second).
    const std::vector<harness::AudioCall> loops = r.AudioCalls("FMODOVS_Snd_Set_LoopMode");
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(loops[0].args, std::vector<double>({stream[0], 1, -1}));
    std::vector<double> in = Volumes(r, kMusic0, 1, 99);
    ASSERT_FALSE(in.empty());
    EXPECT_EQ(in.front(), 0); // the call after PlaySound
    ExpectFade(std::vector<double>(in.begin() + 1, in.end()), 0, 0.75, 45, "first fade-in");
    // The partner channel of the first song was silent: a fade from 0 to 0 over 500 ms, then a stop.
    ExpectFade(Volumes(r, kMusic1, 2, 99), 0, 0, 30, "silent partner");
    EXPECT_EQ(On(r, "FMODOVS_Chan_StopChannel", kMusic1, 1, 99).size(), 1u);
    // The second song: channel 0 fades out over 30 steps and stops; channel 1 fades in.
    ExpectFade(Volumes(r, kMusic0, 101, 199), 0.75, 0, 30, "fade-out");
    const std::vector<harness::AudioCall> stops = On(r, "FMODOVS_Chan_StopChannel", kMusic0, 100, 199);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].frame, 131);
    in = Volumes(r, kMusic1, 100, 199);
    ExpectFade(std::vector<double>(in.begin() + 1, in.end()), 0, 0.75, 45, "second fade-in");
    // The same song again: no restart, the playing channel faded to its level over 500 ms.
    ExpectFade(Volumes(r, kMusic1, 201, 299), 0.75, 0.75, 30, "same song");
    // Song 6: a low-pass on the playing channel, 1500 ms to silence, then stopped and the effect taken off.
    const std::vector<harness::AudioCall> effects = r.AudioCalls("FMODOVS_Effect_Create");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].args, std::vector<double>({3}));
    const std::vector<harness::AudioCall> added = On(r, "FMODOVS_Chan_Add_Effect", kMusic1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].args, std::vector<double>({kMusic1, effects[0].result, 0}));
    ExpectFade(Volumes(r, kMusic1, 301, 399), 0.75, 0, 90, "no music");
    // (The effect recorded before, none, is taken off first: a harmless call.)
    const std::vector<harness::AudioCall> removed = On(r, "FMODOVS_Chan_Remove_Effect", kMusic1, 300, 399);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].args, std::vector<double>({kMusic1, -4}));
    EXPECT_EQ(removed[1].args, std::vector<double>({kMusic1, effects[0].result}));
    EXPECT_EQ(removed[1].frame, 391);
    EXPECT_EQ(On(r, "FMODOVS_Chan_StopChannel", kMusic1, 300, 399).size(), 1u);
    // The warning for a sound that is no asset, through the logger (its line is on standard output).
    EXPECT_NE(r.output.find("Trying to start an unexistent audio."), std::string::npos);
}

TEST(Music, ANewFadeSupersedesTheOneRunningOnItsChannel)
{
    // Three songs within one fade: the third starts on the channel the second is still fading
    // out; that fade must not end by stopping the new stream.
    MusicGame g;
    g.At(1, "a", [](Self s) { return Song(s, 7); });
    g.At(60, "b", [](Self s) { return Song(s, 8); });
    g.At(70, "c", [](Self s) { return Song(s, 9); });
    g.At(200, "playing", [](Self s) {
        return Arr({f_GetVolume(s, kMusic0).Real() > 0.7499, f_GetVolume(s, kMusic1)});
    });
    const harness::RunResult r = g.Run(200);
    EXPECT_EQ(r.Text("playing"), "[true, 0]");

    EXPECT_TRUE(On(r, "FMODOVS_Chan_StopChannel", kMusic0, 70, 200).empty());
    // Channel 0's writes after the third request are its fade-in alone, from silence.
    ExpectFade(Volumes(r, kMusic0, 71, 200), 0, 0.75, 45, "third fade-in");
}

TEST(Music, AmbienceRotatesOnItsTwoChannelsScaledTwice)
{
    MusicGame g;
    g.At(1, "cave", [](Self s) { return Noise(s, 87); });
    g.At(1, "channels", [](Self s) {
        return Arr({Call(ovl_Script_noise_get_next_channel, s, s), Call(ovl_Script_noise_get_current_channel, s, s)});
    });
    g.At(100, "quiet", [](Self s) { return Noise(s, 5); });
    g.At(100, "noise", [](Self) { return global[v_ROOM_NOISE].Get(); });
    const harness::RunResult r = g.Run(300);
    EXPECT_EQ(r.Text("cave"), "87");
    EXPECT_EQ(r.Text("channels"), "[3, 2]");
    EXPECT_EQ(r.Text("noise"), "5");
    const std::vector<harness::AudioCall> plays = r.AudioCalls("FMODOVS_Snd_PlaySound");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].args[1], kNoise2);
    // 1 x (0.75 x 0.66)^2: the caller's scaling and the ambience flag's.
    const std::vector<double> in = Volumes(r, kNoise2, 1, 99);
    ExpectFade(std::vector<double>(in.begin() + 1, in.end()), 0, 0.245025, 45, "ambience fade-in");
    ExpectFade(Volumes(r, kNoise3, 2, 99), 0, 0, 30, "silent partner");
    // Noise 5: reverb on the playing ambience channel, 2000 ms to silence, stopped, effect off.
    const std::vector<harness::AudioCall> effects = r.AudioCalls("FMODOVS_Effect_Create");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].args, std::vector<double>({19}));
    ExpectFade(Volumes(r, kNoise2, 101, 299), 0.245025, 0, 120, "ambience fade-out");
    EXPECT_EQ(On(r, "FMODOVS_Chan_StopChannel", kNoise2, 100, 299).size(), 1u);
    EXPECT_EQ(On(r, "FMODOVS_Chan_Remove_Effect", kNoise2, 100, 299).size(), 2u); // -4 first, then the reverb
}

TEST(Music, VolumesComeFromTheSettingsTree)
{
    MusicGame g(0.5, 0.8);
    g.At(1, "song", [](Self s) { return Song(s, 7); });
    g.At(1, "noise", [](Self s) { return Noise(s, 87); });
    g.At(1, "sfx", [](Self s) { return Call(ovl_Script_sfx_play, s, s, snd::snd_confirm) >= 400000; });
    g.At(1, "sfx x2", [](Self s) { return Call(ovl_Script_sfx_play, s, s, snd::snd_confirm, 2) >= 400000; });
    g.At(1, "sfx x0", [](Self s) { return Call(ovl_Script_sfx_play, s, s, snd::snd_confirm, 0); });
    g.At(60, "music menu", [](Self s) { return Call(ovl_Script_settings_set_music_vol, s, s, 0.6); });
    const harness::RunResult r = g.Run(60);
    EXPECT_NEAR(Volumes(r, kMusic0, 1, 59).back(), 0.5, 1e-12);
    EXPECT_NEAR(Volumes(r, kNoise2, 1, 59).back(), 0.5 * 0.66 * 0.5 * 0.66, 1e-12);
    EXPECT_EQ(r.Text("sfx"), "true");
    EXPECT_EQ(r.Text("sfx x2"), "true");
    EXPECT_EQ(r.Text("sfx x0"), "undefined");
    const std::vector<harness::AudioCall> gains = r.AudioCalls("audio_sound_gain");
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_EQ(gains[0].args[1], 0.8);
    EXPECT_NEAR(gains[1].args[1], 1.6, 1e-12); // not limited
    // The settings page's music volume: the playing channel at once, at a third.
    const std::vector<double> menu = Volumes(r, kMusic0, 60, 60);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_NEAR(menu[0], 0.6 * 0.33, 1e-12);
}

TEST(Music, SoundsAtAPlaceFallOffWithThePlayersDistance)
{
    MusicGame g(0.75, 1);
    // The player only gives the listener's place here: its own events stay out.
    g.h.BareObject(obj::parent_Player);
    g.room->Place(obj::parent_Player, 0, 0);
    int frame = 1;
    for (double d : {50.0, 100.0, 125.0, 150.0, 200.0, 201.0})
        g.At(frame++, "at " + std::to_string(int(d)), [d](Self s) {
            return Call(ovl_Script_sfx_play_at, s, s, snd::snd_confirm, d, 0, 100, 100);
        });
    g.At(7, "limited", [](Self s) { return Call(ovl_Script_sfx_play_at, s, s, snd::snd_confirm, 0, 0, 100, 100, 3); });
    const harness::RunResult r = g.Run(7);
    EXPECT_EQ(r.Text("at 201"), "undefined");
    const std::vector<harness::AudioCall> gains = r.AudioCalls("audio_sound_gain"),
                                          pitches = r.AudioCalls("audio_sound_pitch"),
                                          plays = r.AudioCalls("audio_play_sound");
    const double factors[] = {1, 1, 0.875, 0.75, 0.5, 1};
    ASSERT_EQ(gains.size(), 6u);
    ASSERT_EQ(pitches.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(gains[i].args[1], factors[i], 1e-12) << i;
        EXPECT_NEAR(pitches[i].args[1], i < 5 ? factors[i] : 1, 1e-12) << i;
        EXPECT_EQ(plays[i].args, std::vector<double>({double(snd::snd_confirm), 75, 0})) << i;
    }
}

// The listener follows an instance that walks out of the room to the left.
void Walker(TBObjectBase* object, TBObjectBase*)
{
    const Self self(object);
    self[v_x] -= 10;
    Call(ovl_Script_audio_list_update_pos, self, self);
}

TEST(Music, EmittersAndTheListenerFollowTheirInstances)
{
    MusicGame g(0.75, 0.5);
    const int32_t walker = g.h.AddObject("t_music_walker", {{"Step_0", Walker}});
    g.room->Place(walker, 25, 40);
    g.At(1, "emitter", [](Self s) {
        const Value e = Call(ovl_Script_audio_emit_create, s, s, 700, 40, 50, 200);
        return Arr({e, Call(ovl_Script_audio_emit_play_sfx, s, s, e, snd::snd_confirm) >= 400000});
    });
    const harness::RunResult r = g.Run(4);
    EXPECT_EQ(r.Text("emitter").substr(r.Text("emitter").find(',')), ", true]");
    std::vector<std::vector<double>> listener;
    for (const harness::AudioCall& c : r.AudioCalls("audio_listener_position"))
        listener.push_back(c.args);
    EXPECT_EQ(listener, (std::vector<std::vector<double>>{{15, 40, 0}, {5, 40, 0}, {0, 40, 0}, {0, 40, 0}}));
    const std::vector<harness::AudioCall> created = r.AudioCalls("audio_emitter_create");
    ASSERT_EQ(created.size(), 1u);
    const double e = created[0].result;
    ASSERT_EQ(r.AudioCalls("audio_emitter_position").size(), 1u);
    EXPECT_EQ(r.AudioCalls("audio_emitter_position")[0].args, std::vector<double>({e, 700, 40, 0}));
    EXPECT_EQ(r.AudioCalls("audio_emitter_falloff")[0].args, std::vector<double>({e, 50, 200, 1}));
    const std::vector<harness::AudioCall> on = r.AudioCalls("audio_play_sound_on");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].args, std::vector<double>({e, double(snd::snd_confirm), 0, 75, 0.5, 0, 1}));
}

TEST(Music, CodeTextsUnitConversionsAndBadHandles)
{
    RunCases({
        {"data type within tolerance", [] { return L(ovl_Script_FMODOVS_Snd_TagDataTypeToString, {3.000001}); }, "\"String\""},
        {"data type past the table", [] { return L(ovl_Script_FMODOVS_Snd_TagDataTypeToString, {9}); }, "\"Unknown Data Type\""},
        {"tag type", [] { return L(ovl_Script_FMODOVS_Snd_TagTypeToString, {8}); }, "\"FMODOVS tag\""},
        {"tag type past the table", [] { return L(ovl_Script_FMODOVS_Snd_TagTypeToString, {11}); }, "\"Unknown Tag Type\""},
        {"format", [] { return L(ovl_Script_FMODOVS_Snd_TypeToString, {10}); }, "\"OGG - Ogg Vorbis\""},
        {"format last", [] { return L(ovl_Script_FMODOVS_Snd_TypeToString, {24}); }, "\"Max Number of Formats\""},
        {"format past", [] { return L(ovl_Script_FMODOVS_Snd_TypeToString, {-1}); }, "\"Unknown Format\""},
        {"effect 0", [] { return L(ovl_Script_FMODOVS_Effect_TypeToString, {0}); }, "\"Other\""},
        {"effect -1", [] { return L(ovl_Script_FMODOVS_Effect_TypeToString, {-1}); }, "\"None\""},
        {"effect 3", [] { return L(ovl_Script_FMODOVS_Effect_TypeToString, {3}); }, "\"Lowpass\""},
        {"effect 19", [] { return L(ovl_Script_FMODOVS_Effect_TypeToString, {19}); }, "\"Reverb\""},
        {"beats to samples", [] { return L(ovl_Script_FMODOVS_Util_BeatsToSamples, {1, 120, 48000}); }, "24000"},
        {"samples to beats", [] { return L(ovl_Script_FMODOVS_Util_SamplesToBeats, {24000, 120, 48000}); }, "1"},
        {"samples to seconds", [] { return L(ovl_Script_FMODOVS_Util_SamplesToSeconds, {66150, 44100}); }, "1.5"},
        {"seconds to samples", [] { return L(ovl_Script_FMODOVS_Util_SecondsToSamples, {1.5, 44100}); }, "66150"},
        {"bad channel handle", [] { return f_SetVolume(nullptr, 99, 1); }, "-11"},
        {"bad channel index", [] { return L(ovl_Script_audio_set_pitch, {7, 1}); },
         "error: ERROR in\naction number 1\nof Create Event\nfor object t_music_boot:\n\n\n"
         "index out of bounds request 7 maximum size is 5\n"},
    }, {}, [](harness::GameHarness& h) {
        const int32_t boot = h.AddObject("t_music_boot", {{"Create_0", Boot}});
        h.AddRoom("r_test_music", 64, 64).Place(boot, 0, 0, {{"music_vol", 0.75}, {"sfx_vol", 0.55}});
    });
}

} // namespace

} // namespace music_test
