// _SONGS_AND_SFX: the game's music and sound. Room music and ambient noise
// are long streams on the audio extension's five channels (0 and 1 music,
// 2 and 3 ambience): a new track starts on the next channel and fades in
// while the one playing fades out, each fade run by an o_setter_FMOD_audio.
// Sound effects, emitters and the listener play on the runner's own audio
// at the player's chosen volumes.
#include "state.h"

using namespace kit;

namespace {

Builtin f_audio_exists{"audio_exists"}, f_ds_list_find_index{"ds_list_find_index"},
    f_ds_list_find_value{"ds_list_find_value"}, f_instance_create_depth{"instance_create_depth"},
    f_instance_exists{"instance_exists"}, f_instance_find{"instance_find"}, f_point_distance{"point_distance"},
    f_clamp{"clamp"}, f_audio_play_sound{"audio_play_sound"}, f_audio_sound_gain{"audio_sound_gain"},
    f_audio_sound_pitch{"audio_sound_pitch"}, f_audio_emitter_create{"audio_emitter_create"},
    f_audio_emitter_position{"audio_emitter_position"}, f_audio_emitter_falloff{"audio_emitter_falloff"},
    f_audio_play_sound_on{"audio_play_sound_on"}, f_audio_listener_position{"audio_listener_position"},
    f_audio_falloff_set_model{"audio_falloff_set_model"};
Builtin f_PlaySound{"FMODOVS_Snd_PlaySound"}, f_SetLoopMode{"FMODOVS_Snd_Set_LoopMode"},
    f_SetVolume{"FMODOVS_Chan_Set_Volume"}, f_GetVolume{"FMODOVS_Chan_Get_Volume"},
    f_SetPitch{"FMODOVS_Chan_Set_Pitch"}, f_GetPitch{"FMODOVS_Chan_Get_Pitch"},
    f_StopChannel{"FMODOVS_Chan_StopChannel"}, f_EffectCreate{"FMODOVS_Effect_Create"},
    f_AddEffect{"FMODOVS_Chan_Add_Effect"}, f_RemoveEffect{"FMODOVS_Chan_Remove_Effect"};
BuiltinVar v_room_speed{"room_speed"}, v_room_width{"room_width"}, v_room_height{"room_height"}, v_x{"x"},
    v_y{"y"};
Var v_AudioChannel{"__AudioChannel"}, v_AudioEffect{"__AudioEffect"}, v_SongList{"__SongList"},
    v_SongLoad{"__SongLoad"}, v_NoiseList{"__NoiseList"}, v_NoiseLoad{"__NoiseLoad"}, v_ROOM_MUSIC{"ROOM_MUSIC"},
    v_ROOM_NOISE{"ROOM_NOISE"}, c_AUDIOCH_NEXT{"AUDIOCH_NEXT"}, c_NOISECH_NEXT{"NOISECH_NEXT"};
Var s_CHANNEL{"CHANNEL"}, s_CHANNEL_INDEX{"CHANNEL_INDEX"}, s_VOLUME{"VOLUME"}, s_TIME{"TIME"},
    s_VOL_DECREASE{"VOL_DECREASE"};

constexpr double kNoMusic = 6, kNoNoise = 5;
constexpr double kLowpass = 3, kReverb = 19;
constexpr double kAmbienceScale = 0.66;
constexpr double kSfxPriority = 75;
constexpr double kFalloffModel = 8; // exponent distance, silent at the emitter's maximum distance

Value Setting(Self self, const char* name)
{
    return Call(code::ovl_Script_game_get_settings, self, self, "GAME", name);
}

// Entry i of __AudioChannel: an index outside the array is reported as the runner reports it.
Value Channel(const Value& index) { return global[v_AudioChannel].Get().At(index.Int()); }

void Warn(Self self, const char* text) { game::Log_Line(code::ovl_Script_log_warning, self, {text}); }

// One track role: music or ambience. A request for the role's silent track
// fades the playing channel out under an effect; a new track starts on the
// channel asked for (by default the role's next one), which becomes the
// role's playing channel, and the other fades out; the track already
// playing is only faded to the volume asked for.
struct TrackRole {
    double silentTrack;
    double silenceEffect;
    double silenceMs;
    bool ambience;
    const char* missing;
    Var& list;
    Var& loaded;
    Var& current;
    Var& next;
    Value (*otherOf)(const Value& channel);
};

Value OtherMusicChannel(const Value& channel) { return !channel.Bool(); }
Value OtherNoiseChannel(const Value& channel) { return Equal(channel, 2) ? 3 : 2; }

const TrackRole kMusic{kNoMusic, kLowpass, 1500, false, "Trying to start an unexistent audio.",
                       v_SongList, v_SongLoad, v_ROOM_MUSIC, c_AUDIOCH_NEXT, OtherMusicChannel};
const TrackRole kNoise{kNoNoise, kReverb, 2000, true, "Trying to start an unexistent noise.",
                       v_NoiseList, v_NoiseLoad, v_ROOM_NOISE, c_NOISECH_NEXT, OtherNoiseChannel};

Value FadeTo(Self self, const Value& channel, const Value& volume, double ms, bool ambience)
{
    return Call(code::ovl_Script_audio_set_volume, self, self, channel, volume, ms, ambience);
}

Value PlayTrack(Self self, const TrackRole& role, const Args& args)
{
    const Value track = args[0];
    const Value channel = Or(args[1], game::ObjectVar_Get(obj::o_Controller_main, role.next));
    Value volume = Or(args[2], 1);
    const Value pitch = Or(args[3], 1), loop = Or(args[4], 1);
    const Value other = role.otherOf(channel);
    // The ambience volume is scaled here and again by audio_set_volume's
    // ambience flag, so its target is volume x (music_vol x 0.66)^2: the
    // level the game's ambience has always been mixed at.
    if (role.ambience)
        volume = volume * (Setting(self, "music_vol") * Value(kAmbienceScale));
    if (!f_audio_exists(self, track).Bool()) {
        Warn(self, role.missing);
        return Value();
    }
    if (Equal(track, role.silentTrack)) {
        const Value playing = role.ambience ? other : Call(code::ovl_Script_song_get_current_channel, self, self);
        Call(code::ovl_Script_audio_set_effect, self, self, playing, role.silenceEffect);
        FadeTo(self, other, 0, role.silenceMs, role.ambience);
    } else {
        const Value at = f_ds_list_find_index(self, global[role.list].Get(), track);
        const Value stream = f_ds_list_find_value(self, global[role.loaded].Get(), at);
        const Value handle = Channel(channel);
        if (!Equal(track, global[role.current].Get())) {
            game::ObjectVar_Set(obj::o_Controller_main, role.next, other);
            FadeTo(self, other, 0, 500, role.ambience);
            f_PlaySound(self, stream, handle);
            f_SetVolume(self, handle, 0);
            f_SetLoopMode(self, stream, loop, -1);
            FadeTo(self, channel, volume, 750, role.ambience);
            f_SetPitch(self, handle, pitch);
        } else {
            FadeTo(self, other, volume, 500, role.ambience);
        }
    }
    global[role.current] = track;
    return track;
}

// A sound at the sound-effect volume, priority 75, not looping; nothing for a gain of 0 or less.
Value PlaySfx(Self self, const Value& sound, const Value& gain, const Value& pitch)
{
    if (!Greater(gain, 0))
        return Value();
    const Value voice = f_audio_play_sound(self, sound, kSfxPriority, false);
    f_audio_sound_gain(self, voice, gain, 0);
    f_audio_sound_pitch(self, voice, pitch);
    return voice;
}

} // namespace

GAME_SCRIPT(song_play) { return PlayTrack(self, kMusic, args); }

GAME_SCRIPT(noise_play) { return PlayTrack(self, kNoise, args); }

GAME_SCRIPT(audio_set_pitch)
{
    const Value handle = Channel(args[0]);
    const Value base = Or(args[2], false).Bool() ? f_GetPitch(self, handle) : Value(0);
    f_SetPitch(self, handle, base + args[1]);
    return Value();
}

GAME_SCRIPT(audio_set_volume)
{
    const bool ambience = Or(args[3], false).Bool();
    const Value scale = Setting(self, "music_vol") * Value(ambience ? kAmbienceScale : 1.0);
    const Value handle = Channel(args[0]);
    // A new fade supersedes the ones running on the channel: left running,
    // a fade-out that ends after a new stream started there would stop it.
    for (Self setter : With(obj::o_setter_FMOD_audio))
        if (Equal(setter[s_CHANNEL], handle))
            setter[s_CHANNEL] = -1;
    const Self setter = f_instance_create_depth(self, 0, 0, 0, obj::o_setter_FMOD_audio).Target();
    setter[s_CHANNEL] = handle;
    setter[s_CHANNEL_INDEX] = args[0];
    setter[s_VOLUME][0] = f_GetVolume(self, handle);
    setter[s_VOLUME][1] = scale * args[1];
    const Value steps = args[2] / Value(1000) * global[v_room_speed].Get();
    const Value change = setter[s_VOLUME][1].Get() - setter[s_VOLUME][0].Get();
    // A time of 0 (no caller passes one) reaches the volume on the next step.
    const bool instant = !Greater(steps, 0);
    setter[s_TIME] = instant ? Value(1) : steps;
    setter[s_VOL_DECREASE] = instant ? change : change / steps;
    return Value();
}

GAME_SCRIPT(audio_set_effect)
{
    const Value handle = Channel(args[0]);
    const Value recorded = global[v_AudioEffect].Get().At(args[0].Int());
    if (Equal(args[1], -4) || Equal(args[1], recorded))
        return Value();
    f_RemoveEffect(self, handle, recorded);
    const Value effect = f_EffectCreate(self, args[1]);
    global[v_AudioEffect][args[0].Int()] = effect;
    f_AddEffect(self, handle, effect, 0);
    return Value();
}

GAME_SCRIPT(audio_reset_effect)
{
    const Value recorded = global[v_AudioEffect].Get().At(args[0].Int());
    if (Equal(recorded, -4))
        return Value();
    f_RemoveEffect(self, Channel(args[0]), recorded);
    global[v_AudioEffect][args[0].Int()] = -4;
    return Value();
}

GAME_SCRIPT(sfx_play)
{
    const Value gain = Setting(self, "sfx_vol") * (args.Count() > 1 ? args[1] : Value(1));
    return PlaySfx(self, args[0], gain, args.Count() > 2 ? args[2] : Value(1));
}

// Full gain up to the near distance from the player, then falling with the
// distance over near + fade, silent past near + fade; the pitch falls alike.
GAME_SCRIPT(sfx_play_at)
{
    const Value gain = Setting(self, "sfx_vol") * (args.Count() > 5 ? args[5] : Value(1));
    const Value pitch = args.Count() > 6 ? args[6] : Value(1);
    if (!Greater(gain, 0))
        return Value();
    Value g = gain, p = pitch;
    if (f_instance_exists(self, obj::parent_Player).Bool()) {
        const Self player = f_instance_find(self, obj::parent_Player, 0).Target();
        const Value near = args[3], reach = near + args[4];
        const Value d = f_point_distance(self, player[v_x].Get(), player[v_y].Get(), args[1], args[2]);
        if (Greater(d, near)) {
            if (!LessEq(d, reach)) {
                g = 0;
                p = 0;
            } else {
                const Value f = Value(1) - f_clamp(self, (d - near) / reach, 0, 1);
                g = g * f;
                p = p * f;
            }
        }
    }
    return PlaySfx(self, args[0], f_clamp(self, g, 0, 1), f_clamp(self, p, 0, pitch));
}

GAME_SCRIPT(song_get_next_channel) { return game::ObjectVar_Get(obj::o_Controller_main, c_AUDIOCH_NEXT); }

GAME_SCRIPT(song_get_current_channel)
{
    return !game::ObjectVar_Get(obj::o_Controller_main, c_AUDIOCH_NEXT).Bool();
}

GAME_SCRIPT(noise_get_next_channel) { return game::ObjectVar_Get(obj::o_Controller_main, c_NOISECH_NEXT); }

GAME_SCRIPT(noise_get_current_channel)
{
    return OtherNoiseChannel(game::ObjectVar_Get(obj::o_Controller_main, c_NOISECH_NEXT));
}

GAME_SCRIPT(audio_emit_create)
{
    const Value emitter = f_audio_emitter_create(self);
    f_audio_emitter_position(self, emitter, args[0], args[1], 0);
    f_audio_emitter_falloff(self, emitter, args[2], args[3], 1);
    return emitter;
}

GAME_SCRIPT(audio_emit_play_sfx)
{
    const Value gain = Setting(self, "sfx_vol") * Or(args[2], 1);
    return f_audio_play_sound_on(self, args[0], args[1], false, kSfxPriority, gain, Or(args[4], 0), Or(args[3], 1));
}

GAME_SCRIPT(audio_list_update_pos)
{
    const Value x = Or(args[0], self[v_x].Get()), y = Or(args[1], self[v_y].Get());
    f_audio_listener_position(self, f_clamp(self, x, 0, global[v_room_width].Get()),
                              f_clamp(self, y, 0, global[v_room_height].Get()), 0);
    return Value();
}

GAME_GLOBAL_SCRIPT(_SONGS_AND_SFX)
{
    Globals_Bind({{"song_play", ovl_Script_song_play},
                  {"noise_play", ovl_Script_noise_play},
                  {"audio_set_pitch", ovl_Script_audio_set_pitch},
                  {"audio_set_volume", ovl_Script_audio_set_volume},
                  {"audio_set_effect", ovl_Script_audio_set_effect},
                  {"audio_reset_effect", ovl_Script_audio_reset_effect},
                  {"sfx_play", ovl_Script_sfx_play},
                  {"sfx_play_at", ovl_Script_sfx_play_at},
                  {"song_get_next_channel", ovl_Script_song_get_next_channel},
                  {"song_get_current_channel", ovl_Script_song_get_current_channel},
                  {"noise_get_next_channel", ovl_Script_noise_get_next_channel},
                  {"noise_get_current_channel", ovl_Script_noise_get_current_channel}});
    f_audio_falloff_set_model(self, kFalloffModel);
    Globals_Bind({{"audio_emit_create", ovl_Script_audio_emit_create},
                  {"audio_emit_play_sfx", ovl_Script_audio_emit_play_sfx},
                  {"audio_list_update_pos", ovl_Script_audio_list_update_pos}});
    return Value();
}
