// __init__: boots the game from the first room. Game Start prepares the
// data, the global state, the audio extension with one stream per song and
// ambience, the settings and the two controllers; Room Start the control
// maps, caption and temporary flags. Three steps on it loads the stored
// settings, five steps on the key maps, then it moves to the next room and
// goes. Meanwhile it keeps the window at the configured size and says that
// the game is loading.
#include "state.h"

namespace __init__ {

using namespace kit;

namespace {


constexpr const char* kVersion = "v0.53.23w24";
// What the audio extension answers to the handshake when it is the one the game was made with.
constexpr const char* kAudioHandshake = "FMODOVS runner 1.0!";
constexpr int32_t kChannels = 5, kTemporalFlags = 100;
constexpr int32_t kKindSettings = 4, kKindPersistentFlags = 5;
const char* const kDataKinds[] = {"items", "enemies", "quests", "text", "artifacts", "choices", "skills"};

bool Contains(Self self, const Value& text, const char* part)
{
    return script::string_contains(self, self, text, part).Bool();
}

// Opens one stream per song and per ambient noise of the default audio
// group, recognised by their names; every other sound is left alone.
void OpenStreams(Self self)
{
    global[v___SongList] = f_ds_list_create(self);
    global[v___SongLoad] = f_ds_list_create(self);
    global[v___NoiseList] = f_ds_list_create(self);
    global[v___NoiseLoad] = f_ds_list_create(self);
    const Value assets = f_audio_group_get_assets(self, 0);
    for (int32_t i = 0; Less(i, f_array_length(self, assets)); ++i) {
        const Value name = f_audio_get_name(self, assets.At(i));
        const bool noise = Contains(self, name, "msc_ns_");
        const bool song = Contains(self, name, "msc_") && !noise;
        const Value path = global[v_working_directory].Get() + name + Value(".ogg");
        if (song || noise) {
            f_ds_list_add(self, global[song ? v___SongList : v___NoiseList].Get(), assets.At(i));
            f_ds_list_add(self, global[song ? v___SongLoad : v___NoiseLoad].Get(),
                          f_FMODOVS_Snd_LoadStream(self, path));
        }
    }
}

void StartAudio(Self self)
{
    const Value answer = f_FMODOVS_Util_Handshake(self);
    if (answer.IsString() && answer.Text() == kAudioHandshake)
        game::Log(self, {"Success! FMODOVS has been loaded."});
    else
        game::Log_Line(code::ovl_Script_log_error, self, {"Error! FMODOVS was not loaded prorperly."});
    f_FMODOVS_Sys_Create(self);
    f_FMODOVS_Sys_Initialize(self, 8);
    Value channels = Value::NewArray(), effects = Value::NewArray();
    for (int32_t i = 0; i < kChannels; ++i) {
        const Value channel = f_FMODOVS_Chan_CreateChannel(self);
        channels[i] = channel;
        effects[i] = -4;
        f_FMODOVS_Chan_Set_Volume(self, channel, 0);
    }
    global[v___AudioChannel] = channels;
    global[v___AudioEffect] = effects;
}

} // namespace

GAME_EVENT(__init__, Other_2)
{
    f_io_clear(self);
    f_random_set_seed(self, f_get_timer(self));
    script::event_start(self, other, 1);
    script::init_set_macros(self, other);
    script::import_data_external(self, other);
    global[v_SAVE_FILE] = -1;
    global[v_grass_color] = game::Arr({0, 0});
    script::room_set_grass_particle_color(self, other, 0);
    StartAudio(self);
    OpenStreams(self);
    script::default_set_settings(self, other);
    script::instance_create_unique(self, other, 0, 0, obj::o_Controller_main, -1000);
    script::instance_create_unique(self, other, 0, 0, obj::o_Controller_cutscenes, -1000);
}

GAME_EVENT(__init__, Other_4)
{
    script::default_set_controls(self, other);
    f_window_set_caption(self, global[v_game_display_name].Get() + Value(" - ") + Value(kVersion));
    game::Log(self, {"Reseting temporal flags and events..."});
    global[v_flags_temporal] = game::Array_Filled(kTemporalFlags, -1);
    self[v_alarm][0] = 5;
    self[v_alarm][1] = 3;
}

// The window keeps the base picture's size times the screen size setting.
GAME_EVENT(__init__, Step_0)
{
    const Value scale = script::game_get_settings(self, other, Name(v_VISUAL), Name(v_screen_size));
    const Value w = Value(384) * scale, h = Value(216) * scale;
    if (!Equal(f_window_get_width(self), w) || !Equal(f_window_get_height(self), h))
        f_window_set_size(self, w, h);
}

GAME_EVENT(__init__, Draw_0)
{
    f_draw_set_alpha(self, 1);
    f_draw_set_halign(self, 1);
    f_draw_set_valign(self, 1);
    f_draw_set_colour(self, 16761538);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_text_fixed(self, other, 192, 108, "Now Loading...");
}

// The stored settings and persistent flags; the settings file is written
// in every case, so it exists after the first start.
GAME_EVENT(__init__, Alarm_1)
{
    if (f_file_exists(self, "Settings.uwu").Bool())
        script::game_load_file(self, other, kKindSettings);
    if (f_file_exists(self, "PFlags.uwu").Bool())
        script::game_load_file(self, other, kKindPersistentFlags);
    script::game_save_file(self, other, kKindSettings);
}

GAME_EVENT(__init__, Alarm_0)
{
    f_window_center(self);
    if (f_file_exists(self, "Keymaps.json").Bool())
        script::game_load_controls(self, other);
    else
        script::game_save_controls(self, other);
    game::Log(self, {"Everything seems fine on game startup!"});
    game::Log(self, {"Proceeding to start the game..."});
    // The per-kind files the import unpacked; the per-record files stay.
    for (const char* kind : kDataKinds) {
        const Value path = global[v_working_directory].Get() + Value("DATA/data_") + Value(kind);
        if (f_file_exists(self, path).Bool())
            f_file_delete(self, path);
    }
    f_room_goto_next(self);
    script::del(self, other);
}

} // namespace __init__
