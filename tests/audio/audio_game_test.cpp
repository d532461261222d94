// Audio through the program's own start-up: a writer-made game whose object
// loads an audio group from the writer's "audiogroup1.dat" beside data.win,
// hears the status and group-load events and plays the group's sound.
#include "core/game_run_support.h"

#include "core/event_dispatch.h"

#include <cstdio>

namespace {

std::vector<uint8_t> Tone(int frames)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        const int16_t v = int16_t(i % 2 == 0 ? 4000 : -4000);
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

gamedata::GameProject AudioGame()
{
    gamedata::GameProject p = Game_OneDrawer("AudioGame", 64, 64);
    gamedata::ObjectRecord& o = p.objects[0];
    o.events.resize(EVENT_DRAW + 1);
    o.events[EVENT_CREATE].push_back(gamedata::ObjectEventEntry{0, 1});
    o.events[EVENT_OTHER].push_back(gamedata::ObjectEventEntry{72, 2});
    o.events[EVENT_OTHER].push_back(gamedata::ObjectEventEntry{75, 3});
    p.options.emplace();
    p.options->flags |= uint64_t(1) << 2; // audio groups come from the game data
    p.audioGroups = {std::string("audiogroup_default"), std::string("music")};
    gamedata::SoundRecord menu;
    menu.name = "snd_menu";
    menu.bytes = gamedata::Wav_Make(1, 22050, 16, Tone(2205));
    gamedata::SoundRecord theme = menu;
    theme.name = "snd_theme";
    theme.group = 1;
    p.sounds = {menu, theme};
    return p;
}

void Draw(TBObjectBase*, TBObjectBase*) {}

void Create(TBObjectBase*, TBObjectBase*)
{
    // A bus with a low-pass filter, an emitter routed to it, through the registered built-ins.
    const RValue bus = Builtin("audio_bus_create", {});
    const RValue filter = Builtin("audio_effect_create", {N(4)});
    Builtin("variable_struct_set", {filter, S("cutoff"), N(30000)});
    const int32_t emitter = int32_t(Num(Builtin("audio_emitter_create", {})));
    Builtin("audio_emitter_bus", {N(emitter), bus});
    const RValue emitters = Builtin("audio_bus_get_emitters", {bus});
    std::printf("cutoff %g, emitters on the bus %g, gain %g\n",
                Num(Builtin("variable_struct_get", {filter, S("cutoff")})), Num(Builtin("array_length", {emitters})),
                Num(Builtin("variable_struct_get", {bus, S("gain")})));
    std::printf("playing before the load: %g\n", Num(Builtin("audio_play_sound", {N(1), N(1), N(0)})));
    std::printf("load: %g\n", Num(Builtin("audio_group_load", {N(1)})));
}

void GroupLoaded(TBObjectBase*, TBObjectBase*)
{
    std::printf("loaded: %g progress %g\n", Num(Builtin("audio_group_is_loaded", {N(1)})),
                Num(Builtin("audio_group_load_progress", {N(1)})));
    const double voice = Num(Builtin("audio_play_sound", {N(1), N(1), N(0)}));
    std::printf("voice: %s playing %g\n", voice >= 400001 ? "yes" : "no", Num(Builtin("audio_is_playing", {N(voice)})));
    std::fflush(stdout);
}

void Status(TBObjectBase*, TBObjectBase*)
{
    std::printf("audio status\n");
    std::fflush(stdout);
}

TEST(AudioGame, AGroupLoadsThroughTheStartUpAndItsSoundPlays)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1); // no sound card needed: SDL's own silent output
    const gamedata::GameProject p = AudioGame();
    const std::string group = testing::TempDir() + "audio_game_" + std::to_string(getpid()) + "/audiogroup1.dat";
    std::filesystem::create_directories(std::filesystem::path(group).parent_path());
    WriteBytes(group, gamedata::AudioGroupFile_Build(p, 1));
    const GameFrame f = Game_Run(p, {{"draw", Draw}, {"create", Create}, {"loaded", GroupLoaded}, {"status", Status}},
                                 30, {}, {group}, "runner -game data.win -headless");
    std::filesystem::remove_all(std::filesystem::path(group).parent_path());
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return; // the game's own process
    EXPECT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("playing before the load: -1\n"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("load: 1\n"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("cutoff 20000, emitters on the bus 1, gain 1\n"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("audio status\n"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("loaded: 1 progress 100\nvoice: yes playing 1\n"), std::string::npos) << f.output;
}

} // namespace
