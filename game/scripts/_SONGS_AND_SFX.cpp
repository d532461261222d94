// _SONGS_AND_SFX: the game's music and sound. Room music and ambient noise
// are long streams on the audio extension's five channels (0 and 1 music,
// 2 and 3 ambience): a new track starts on the next channel and fades in
// while the one playing fades out, each fade run by an o_setter_FMOD_audio.
// Sound effects, emitters and the listener play on the runner's own audio
// at the player's chosen volumes.
#include "state.h"

namespace _SONGS_AND_SFX {

using namespace kit;

namespace {

constexpr double kNoMusic = 6, kNoNoise = 5;
constexpr double kLowpass = 3, kReverb = 19;
constexpr double kAmbienceScale = 0.66;
constexpr double kSfxPriority = 75;
constexpr double kFalloffModel = 8; // exponent distance, silent at the emitter's maximum distance

Value Setting(Self self, const Var& name)
{
    return script::game_get_settings(self, self, Name(v_GAME), Name(name));
}

// Entry i of __AudioChannel: an index outside the array is reported as the runner reports it.
Value Channel(const Value& index) { return global[v___AudioChannel].Get().At(index.Int()); }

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
    const Var& list;
    const Var& loaded;
    const Var& current;
    const Var& next;
    Value (*otherOf)(const Value& channel);
};

Value OtherMusicChannel(const Value& channel) { return !channel.Bool(); }
Value OtherNoiseChannel(const Value& channel) { return Equal(channel, 2) ? 3 : 2; }

const TrackRole kMusic{kNoMusic, kLowpass, 1500, false, "Trying to start an unexistent audio.",
                       v___SongList, v___SongLoad, v_ROOM_MUSIC, v_AUDIOCH_NEXT, OtherMusicChannel};
const TrackRole kNoise{kNoNoise, kReverb, 2000, true, "Trying to start an unexistent noise.",
                       v___NoiseList, v___NoiseLoad, v_ROOM_NOISE, v_NOISECH_NEXT, OtherNoiseChannel};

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
        volume = volume * (Setting(self, v_music_vol) * Value(kAmbienceScale));
    // A room without a track of its own passes none: said, and nothing changes.
    if (track.IsUndefined() || !f_audio_exists(self, track).Bool()) {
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
            f_FMODOVS_Snd_PlaySound(self, stream, handle);
            f_FMODOVS_Chan_Set_Volume(self, handle, 0);
            f_FMODOVS_Snd_Set_LoopMode(self, stream, loop, -1);
            FadeTo(self, channel, volume, 750, role.ambience);
            f_FMODOVS_Chan_Set_Pitch(self, handle, pitch);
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
    const Value base = Or(args[2], false).Bool() ? f_FMODOVS_Chan_Get_Pitch(self, handle) : Value(0);
    f_FMODOVS_Chan_Set_Pitch(self, handle, base + args[1]);
    return Value();
}

GAME_SCRIPT(audio_set_volume)
{
    const bool ambience = Or(args[3], false).Bool();
    const Value scale = Setting(self, v_music_vol) * Value(ambience ? kAmbienceScale : 1.0);
    const Value handle = Channel(args[0]);
    // A new fade supersedes the ones running on the channel: left running,
    // a fade-out that ends after a new stream started there would stop it.
    for (Self setter : With(obj::o_setter_FMOD_audio))
        if (Equal(setter[v_CHANNEL], handle))
            setter[v_CHANNEL] = -1;
    const Self setter = f_instance_create_depth(self, 0, 0, 0, obj::o_setter_FMOD_audio).Target();
    setter[v_CHANNEL] = handle;
    setter[v_CHANNEL_INDEX] = args[0];
    setter[v_VOLUME][0] = f_FMODOVS_Chan_Get_Volume(self, handle);
    setter[v_VOLUME][1] = scale * args[1];
    const Value steps = args[2] / Value(1000) * global[v_room_speed].Get();
    const Value change = setter[v_VOLUME][1].Get() - setter[v_VOLUME][0].Get();
    // A time of 0 (no caller passes one) reaches the volume on the next step.
    const bool instant = !Greater(steps, 0);
    setter[v_TIME] = instant ? Value(1) : steps;
    setter[v_VOL_DECREASE] = instant ? change : change / steps;
    return Value();
}

GAME_SCRIPT(audio_set_effect)
{
    const Value handle = Channel(args[0]);
    const Value recorded = global[v___AudioEffect].Get().At(args[0].Int());
    if (Equal(args[1], -4) || Equal(args[1], recorded))
        return Value();
    f_FMODOVS_Chan_Remove_Effect(self, handle, recorded);
    const Value effect = f_FMODOVS_Effect_Create(self, args[1]);
    global[v___AudioEffect][args[0].Int()] = effect;
    f_FMODOVS_Chan_Add_Effect(self, handle, effect, 0);
    return Value();
}

GAME_SCRIPT(audio_reset_effect)
{
    const Value recorded = global[v___AudioEffect].Get().At(args[0].Int());
    if (Equal(recorded, -4))
        return Value();
    f_FMODOVS_Chan_Remove_Effect(self, Channel(args[0]), recorded);
    global[v___AudioEffect][args[0].Int()] = -4;
    return Value();
}

GAME_SCRIPT(sfx_play)
{
    const Value gain = Setting(self, v_sfx_vol) * (args.Count() > 1 ? args[1] : Value(1));
    return PlaySfx(self, args[0], gain, args.Count() > 2 ? args[2] : Value(1));
}

// Full gain up to the near distance from the player, then falling with the
// distance over near + fade, silent past near + fade; the pitch falls alike.
GAME_SCRIPT(sfx_play_at)
{
    const Value gain = Setting(self, v_sfx_vol) * (args.Count() > 5 ? args[5] : Value(1));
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

GAME_SCRIPT(song_get_next_channel) { return game::ObjectVar_Get(obj::o_Controller_main, v_AUDIOCH_NEXT); }

GAME_SCRIPT(song_get_current_channel)
{
    return !game::ObjectVar_Get(obj::o_Controller_main, v_AUDIOCH_NEXT).Bool();
}

GAME_SCRIPT(noise_get_next_channel) { return game::ObjectVar_Get(obj::o_Controller_main, v_NOISECH_NEXT); }

GAME_SCRIPT(noise_get_current_channel)
{
    return OtherNoiseChannel(game::ObjectVar_Get(obj::o_Controller_main, v_NOISECH_NEXT));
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
    const Value gain = Setting(self, v_sfx_vol) * Or(args[2], 1);
    return f_audio_play_sound_on(self, args[0], args[1], false, kSfxPriority, gain, Or(args[4], 0), Or(args[3], 1));
}

GAME_SCRIPT(audio_list_update_pos)
{
    const Value x = Or(args[0], self[v_x].Get()), y = Or(args[1], self[v_y].Get());
    f_audio_listener_position(self, f_clamp(self, x, 0, global[v_room_width].Get()),
                              f_clamp(self, y, 0, global[v_room_height].Get()), 0);
    return Value();
}

// The file's functions are bound to their globals first; then the falloff model for every emitter.
GAME_GLOBAL_SCRIPT(_SONGS_AND_SFX)
{
    f_audio_falloff_set_model(self, kFalloffModel);
}

} // namespace _SONGS_AND_SFX
