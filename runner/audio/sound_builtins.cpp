#include "audio/sound_builtins.h"

#include "audio/audio_bus.h"
#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/buffer_sound.h"
#include "audio/emitter.h"
#include "audio/play_request.h"
#include "audio/sound.h"
#include "audio/stream.h"
#include "audio/voice_controls.h"
#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "core/async_queue.h"
#include "data/ds_map.h"
#include "value/array.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <cmath>
#include <vector>

namespace {

#define ARGS RValue &result, CInstance *, CInstance *, int argc, RValue *args

constexpr int32_t kAsyncSystemEvent = 75;

int32_t Int(RValue* args, int i) { return RValue_GetInt32Arg(args, i); }
float Float(RValue* args, int i) { return RValue_GetFloatArg(args, i); }
double Real(RValue* args, int i) { return RValue_GetReal(&args[i]); }
using builtin_shorthand::Number;

// With "-noaudio" a built-in returns at once, writing nothing.
template <TRoutine F>
void WithAudio(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!g_Audio.noAudio)
        F(result, self, other, argc, args);
}

// A new array of the values as the result: 32-bit integers or reals.
void ArrayResult(RValue& result, const std::vector<int32_t>& values, bool integers)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->owner = g_CurrentArrayOwner;
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
    if (values.empty())
        return;
    array->Resize(int32_t(values.size()));
    for (size_t i = 0; i < values.size() && array->items != nullptr; ++i) {
        if (integers)
            RValue_Set(&array->items[i], KIND_INT32, values[i]);
        else
            RValue_FromReal(&array->items[i], values[i]);
    }
}

// --- listener and emitters ---
void F_ListenerPosition(ARGS) { Audio_ListenerPosition(0, Float(args, 0), Float(args, 1), Float(args, 2)); }
void F_ListenerVelocity(ARGS) { Audio_ListenerVelocity(0, Float(args, 0), Float(args, 1), Float(args, 2)); }
void F_ListenerOrientation(ARGS)
{
    Audio_ListenerOrientation(0, Float(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4),
                              Float(args, 5));
}
void F_ListenerSetPosition(ARGS)
{
    Audio_ListenerPosition(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3));
}
void F_ListenerSetVelocity(ARGS)
{
    Audio_ListenerVelocity(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3));
}
void F_ListenerSetOrientation(ARGS)
{
    Audio_ListenerOrientation(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4),
                              Float(args, 5), Float(args, 6));
}
void F_ListenerGetData(ARGS) { Number(result, Audio_ListenerGetData(Int(args, 0))); }
void F_MasterGain(ARGS) { Audio_SetMasterGain(0, Float(args, 0)); }
void F_SetMasterGain(ARGS) { Audio_SetMasterGain(Int(args, 0), Float(args, 1)); }
void F_GetMasterGain(ARGS) { Number(result, Audio_GetMasterGain(Int(args, 0))); }
void F_GetListenerCount(ARGS) { Number(result, 1.0); }
void F_GetListenerInfo(ARGS) { Number(result, Audio_GetListenerInfo(argc > 0 ? Int(args, 0) : 0)); }
void F_GetListenerMask(ARGS) { Number(result, Audio_GetListenerMask()); }
void F_SetListenerMask(ARGS) { Audio_SetListenerMask(uint32_t(Int(args, 0))); }

void F_EmitterCreate(ARGS) { RValue_Set(&result, KIND_INT32, Audio_CreateEmitter()); }
void F_EmitterFree(ARGS) { Audio_EmitterFree(Int(args, 0)); }
void F_EmitterExists(ARGS) { RValue_FromBool(&result, Audio_EmitterExists(Int(args, 0))); }
template <int Axis, bool Velocity>
void F_EmitterGet(ARGS)
{
    float values[3];
    (Velocity ? Audio_EmitterGetVelocity : Audio_EmitterGetPosition)(Int(args, 0), values);
    Number(result, values[Axis]);
}
void F_EmitterPosition(ARGS) { Audio_EmitterSetPosition(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3)); }
void F_EmitterVelocity(ARGS) { Audio_EmitterSetVelocity(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3)); }
void F_EmitterFalloff(ARGS) { Audio_EmitterSetFalloff(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3)); }
void F_EmitterGetGain(ARGS) { Number(result, Audio_EmitterGetGain(Int(args, 0))); }
void F_EmitterGain(ARGS) { Audio_EmitterSetGain(Int(args, 0), Float(args, 1)); }
void F_EmitterGetPitch(ARGS) { Number(result, Audio_EmitterGetPitch(Int(args, 0))); }
void F_EmitterPitch(ARGS) { Audio_EmitterSetPitch(Int(args, 0), Float(args, 1)); }
void F_EmitterGetListenerMask(ARGS)
{
    RValue_Set(&result, KIND_INT32, int32_t(Audio_EmitterGetListenerMask(Int(args, 0))));
}
void F_EmitterSetListenerMask(ARGS) { Audio_EmitterSetListenerMask(Int(args, 0), uint32_t(Int(args, 1))); }

// --- buses and effects ---
// A struct result, undefined for none.
void ObjectResult(RValue& result, TBObjectBase* object)
{
    if (object != nullptr)
        RValue_FromCachedObject(&result, object);
    else
        RValue_Set(&result, KIND_UNDEFINED, 0);
}
AudioBus* BusArg(RValue* args, int i)
{
    RValue_GetStructArg(args, i); // reports a value that is not a struct
    return AudioBus_FromValue(&args[i]);
}
void F_EmitterBus(ARGS)
{
    Audio_EmitterSetBus(Int(args, 0), BusArg(args, 1));
    RValue_Set(&result, KIND_UNDEFINED, 0);
}
void F_EmitterGetBus(ARGS) { ObjectResult(result, Audio_EmitterGetBus(Int(args, 0))); }
void F_BusCreate(ARGS)
{
    if (g_pAudioBusManager != nullptr)
        ObjectResult(result, g_pAudioBusManager->CreateBus());
}
void F_BusGetEmitters(ARGS)
{
    const AudioBus* bus = BusArg(args, 0);
    ArrayResult(result, bus != nullptr ? Audio_BusGetEmitters(bus) : std::vector<int32_t>{}, false);
}
void F_BusClearEmitters(ARGS)
{
    if (const AudioBus* bus = BusArg(args, 0))
        Audio_BusClearEmitters(bus);
    RValue_Set(&result, KIND_UNDEFINED, 0);
}
void F_EffectCreate(ARGS)
{
    if (argc < 1) {
        Error_Report("audio_effect_create requires at least 1 argument");
        return;
    }
    const uint32_t type = RValue_GetUInt32Arg(args, 0);
    TBObjectBase* initial = argc > 1 ? RValue_GetStructArg(args, 1) : nullptr;
    if (AudioEffectStruct* effect = AudioEffect_Create(type > 6 ? -1 : int32_t(type), initial))
        ObjectResult(result, effect);
}

// --- streams, sync groups and the debug switches ---
// Marked as a real without a value.
void NumberUnset(RValue& result) { RValue_Set(&result, KIND_NUMBER, 0); }
void F_CreateStream(ARGS) { Number(result, Audio_CreateStream(RValue_GetStringArg(args, 0))); }
void F_DestroyStream(ARGS) { Number(result, Audio_DestroyStream(Int(args, 0))); }
void F_CreateSyncGroup(ARGS) { Number(result, Audio_CreateSyncGroup(Int(args, 0) > 0)); }
void F_PlayInSyncGroup(ARGS) { Number(result, Audio_PlayInSyncGroup(Int(args, 0), Int(args, 1))); }
template <void (*Operation)(int32_t)>
void F_SyncGroupCommand(ARGS)
{
    Operation(Int(args, 0));
    NumberUnset(result);
}
void F_SyncGroupGetTrackPos(ARGS) { Number(result, Audio_SyncGroupGetTrackPos(Int(args, 0))); }
void F_SyncGroupIsPlaying(ARGS) { Number(result, Audio_SyncGroupIsPlaying(Int(args, 0)) ? 1.0 : 0.0); }
void F_SyncGroupIsPaused(ARGS) { Number(result, Audio_SyncGroupIsPaused(Int(args, 0)) ? 1.0 : 0.0); }
void F_Debug(ARGS)
{
    Audio_SetDebug(Int(args, 0) > 0);
    NumberUnset(result);
}

// The main bus: a struct, undefined while there is none.
bool GetMainBus(CInstance*, int32_t, RValue* out)
{
    ObjectResult(*out, g_pAudioBusManager != nullptr ? g_pAudioBusManager->MainBus() : nullptr);
    return true;
}
constexpr BuiltinVariableRoutines kSoundVariables[] = {{"audio_bus_main", GetMainBus, nullptr}};

// --- voices and sounds ---
void F_System(ARGS) { Number(result, Audio_IsEnabled() ? 1.0 : 0.0); }
void F_FalloffSetModel(ARGS) { Audio_SetFalloffModel(Int(args, 0)); }
void F_StopSound(ARGS) { Audio_StopSound(Int(args, 0)); }
void F_PauseSound(ARGS) { Audio_PauseSound(Int(args, 0)); }
void F_ResumeSound(ARGS) { Audio_ResumeSound(Int(args, 0)); }
void F_PauseAll(ARGS) { Audio_PauseAll(); }
void F_ResumeAll(ARGS) { Audio_ResumeAll(); }
void F_StopAll(ARGS) { Audio_StopAll(false); }
void F_IsPlaying(ARGS) { Number(result, Audio_IsPlaying(Int(args, 0)) ? 1.0 : 0.0); }
void F_IsPaused(ARGS) { Number(result, Audio_IsPaused(Int(args, 0)) ? 1.0 : 0.0); }
void F_SoundIsPlayable(ARGS) { Number(result, Audio_SoundIsPlayable(Int(args, 0)) ? 1.0 : 0.0); }
void F_True(ARGS) { RValue_FromBool(&result, true); }
void F_GetType(ARGS) { Number(result, Audio_GetType(Int(args, 0))); }
void F_ChannelNum(ARGS) { Audio_SetChannelCount(Int(args, 0)); }
void F_SoundGain(ARGS) { Audio_SetSoundGain(Int(args, 0), Float(args, 1), Int(args, 2)); }
void F_SoundPitch(ARGS) { Audio_SetSoundPitch(Int(args, 0), Float(args, 1)); }
void F_SoundLength(ARGS) { Number(result, Audio_GetSoundLength(Int(args, 0))); }
void F_SoundGetGain(ARGS) { Number(result, Audio_GetSoundGain(Int(args, 0))); }
void F_SoundGetPitch(ARGS) { Number(result, Audio_GetSoundPitch(Int(args, 0))); }
void F_GetName(ARGS) { RValue_SetString(&result, Audio_GetName(Int(args, 0))); }
void F_SetTrackPosition(ARGS) { Audio_SetTrackPosition(Int(args, 0), Float(args, 1)); }
void F_GetTrackPosition(ARGS) { Number(result, Audio_GetTrackPosition(Int(args, 0))); }
void F_SoundLoop(ARGS) { Audio_SetLoop(Int(args, 0), RValue_GetBoolArg(args, 1)); }
void F_SoundGetLoop(ARGS) { RValue_FromBool(&result, Audio_GetLoop(Int(args, 0))); }
void F_SoundLoopStart(ARGS) { Audio_SetLoopStart(Int(args, 0), Real(args, 1)); }
void F_SoundGetLoopStart(ARGS) { Number(result, Audio_GetLoopStart(Int(args, 0))); }
void F_SoundLoopEnd(ARGS) { Audio_SetLoopEnd(Int(args, 0), Real(args, 1)); }
void F_SoundGetLoopEnd(ARGS) { Number(result, Audio_GetLoopEnd(Int(args, 0))); }
void F_SoundGetListenerMask(ARGS) { Number(result, Audio_GetVoiceListenerMask(Int(args, 0))); }
void F_SoundSetListenerMask(ARGS) { Audio_SetVoiceListenerMask(Int(args, 0), uint32_t(Int(args, 1))); }
void F_SoundGetAudioGroup(ARGS) { RValue_Set(&result, KIND_INT32, Audio_GetSoundGroup(Int(args, 0))); }

// Deprecated music built-ins: a console line each time.
template <const char* Message, bool AnswersZero>
void F_Deprecated(ARGS)
{
    DebugLogConsole.Output("%s", Message);
    if (AnswersZero)
        Number(result, 0.0);
}
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

// --- audio groups ---
void F_GroupLoad(ARGS) { Number(result, AudioGroup_StartLoad(Int(args, 0)) ? 1.0 : 0.0); }
void F_GroupUnload(ARGS) { Number(result, AudioGroup_Unload(Int(args, 0)) ? 1.0 : 0.0); }
void F_GroupIsLoaded(ARGS) { Number(result, AudioGroup_IsLoaded(Int(args, 0)) ? 1.0 : 0.0); }
void F_GroupLoadProgress(ARGS) { Number(result, AudioGroup_GetProgress(Int(args, 0))); }
void F_GroupName(ARGS) { RValue_SetString(&result, AudioGroup_GetName(Int(args, 0)).c_str()); }
void F_GroupStopAll(ARGS) { Audio_GroupStopAll(Int(args, 0)); }
void F_GroupSetGain(ARGS) { AudioGroup_SetGain(Int(args, 0), Float(args, 1), Int(args, 2)); }
void F_GroupGetGain(ARGS) { Number(result, AudioGroup_GetGain(Int(args, 0))); }
void F_GroupGetAssets(ARGS)
{
    const int32_t group = Int(args, 0);
    std::vector<int32_t> sounds(size_t(std::max(AudioGroup_GetSounds(group, nullptr, 0), 0)));
    AudioGroup_GetSounds(group, sounds.data(), int32_t(sounds.size()));
    ArrayResult(result, sounds, true);
}

// --- buffer sounds, queues and recording ---
void F_CreateBufferSound(ARGS)
{
    Number(result, Audio_CreateBufferSound(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4),
                                           Int(args, 5)));
}
void F_FreeBufferSound(ARGS) { Number(result, Audio_FreeBufferSound(Int(args, 0))); }
void F_CreatePlayQueue(ARGS) { Number(result, Audio_CreatePlayQueue(Int(args, 0), Int(args, 1), Int(args, 2))); }
void F_FreePlayQueue(ARGS) { Number(result, argc > 0 ? Audio_FreePlayQueue(Int(args, 0)) : 0); }
void F_QueueSound(ARGS) { Number(result, Audio_QueueBufferSound(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3))); }
void F_StartRecording(ARGS) { Number(result, Audio_StartRecording(Int(args, 0))); }
void F_StopRecording(ARGS) { Number(result, Audio_StopRecording(Int(args, 0))); }
void F_GetRecorderCount(ARGS) { Number(result, Audio_EnumerateRecorders()); }
void F_GetRecorderInfo(ARGS) { Number(result, Audio_GetRecorderInfo(Int(args, 0))); }

void F_LinToDb(ARGS) { Number(result, 20.0 * std::log10(Real(args, 0))); }
void F_DbToLin(ARGS) { Number(result, std::pow(10.0, Real(args, 0) / 20.0)); }

// The Windows media control interface has no counterpart on this system.
constexpr TRoutine kNoCounterpart = Builtin_NotAvailableYet;

const BuiltinFunctionDef kSoundBuiltins[] = {
    {"MCI_command", kNoCounterpart, 1}, // says so once on the error console
    {"audio_listener_position", WithAudio<F_ListenerPosition>, 3},
    {"audio_listener_velocity", WithAudio<F_ListenerVelocity>, 3},
    {"audio_listener_orientation", WithAudio<F_ListenerOrientation>, 6},
    {"audio_emitter_create", WithAudio<F_EmitterCreate>, 0},
    {"audio_emitter_free", WithAudio<F_EmitterFree>, 1},
    {"audio_emitter_exists", WithAudio<F_EmitterExists>, 1},
    {"audio_emitter_get_x", WithAudio<F_EmitterGet<0, false>>, 1},
    {"audio_emitter_get_y", WithAudio<F_EmitterGet<1, false>>, 1},
    {"audio_emitter_get_z", WithAudio<F_EmitterGet<2, false>>, 1},
    {"audio_emitter_position", WithAudio<F_EmitterPosition>, 4},
    {"audio_emitter_get_vx", WithAudio<F_EmitterGet<0, true>>, 1},
    {"audio_emitter_get_vy", WithAudio<F_EmitterGet<1, true>>, 1},
    {"audio_emitter_get_vz", WithAudio<F_EmitterGet<2, true>>, 1},
    {"audio_emitter_velocity", WithAudio<F_EmitterVelocity>, 4},
    {"audio_emitter_falloff", WithAudio<F_EmitterFalloff>, 4},
    {"audio_emitter_get_gain", WithAudio<F_EmitterGetGain>, 1},
    {"audio_emitter_gain", WithAudio<F_EmitterGain>, 2},
    {"audio_emitter_get_pitch", WithAudio<F_EmitterGetPitch>, 1},
    {"audio_emitter_pitch", WithAudio<F_EmitterPitch>, 2},
    {"audio_emitter_get_listener_mask", WithAudio<F_EmitterGetListenerMask>, 1},
    {"audio_emitter_set_listener_mask", WithAudio<F_EmitterSetListenerMask>, 2},
    {"audio_emitter_get_bus", WithAudio<F_EmitterGetBus>, 1},
    {"audio_emitter_bus", WithAudio<F_EmitterBus>, 2},
    {"audio_system", WithAudio<F_System>, 0},
    {"audio_play_sound", WithAudio<F_AudioPlaySound>, -1},
    {"audio_play_sound_on", WithAudio<F_AudioPlaySoundOn>, -1},
    {"audio_play_sound_at", WithAudio<F_AudioPlaySoundAt>, -1},
    {"audio_play_sound_ext", WithAudio<F_AudioPlaySoundExt>, 1},
    {"audio_falloff_set_model", WithAudio<F_FalloffSetModel>, 1},
    {"audio_stop_sound", WithAudio<F_StopSound>, 1},
    {"audio_pause_sound", WithAudio<F_PauseSound>, 1},
    {"audio_resume_sound", WithAudio<F_ResumeSound>, 1},
    {"audio_pause_all", WithAudio<F_PauseAll>, 0},
    {"audio_resume_all", WithAudio<F_ResumeAll>, 0},
    {"audio_is_playing", WithAudio<F_IsPlaying>, 1},
    {"audio_is_paused", WithAudio<F_IsPaused>, 1},
    {"audio_exists", WithAudio<F_SoundIsPlayable>, 1},
    {"audio_system_is_available", F_True, 0},
    {"audio_system_is_initialised", F_True, 0},
    {"audio_sound_is_playable", F_SoundIsPlayable, 1},
    {"audio_master_gain", WithAudio<F_MasterGain>, 1},
    {"audio_get_type", WithAudio<F_GetType>, 1},
    {"audio_channel_num", WithAudio<F_ChannelNum>, 1},
    {"audio_play_music", WithAudio<F_Deprecated<kPlayMusic, false>>, 2},
    {"audio_stop_music", WithAudio<F_Deprecated<kStopMusic, false>>, 0},
    {"audio_pause_music", WithAudio<F_Deprecated<kPauseMusic, false>>, 0},
    {"audio_resume_music", WithAudio<F_Deprecated<kResumeMusic, false>>, 0},
    {"audio_music_is_playing", WithAudio<F_Deprecated<kMusicIsPlaying, true>>, 0},
    {"audio_music_gain", WithAudio<F_Deprecated<kMusicGain, false>>, 2},
    {"audio_sound_gain", WithAudio<F_SoundGain>, 3},
    {"audio_sound_pitch", WithAudio<F_SoundPitch>, 2},
    {"audio_stop_all", WithAudio<F_StopAll>, 0},
    {"audio_sound_length", WithAudio<F_SoundLength>, 1},
    {"audio_listener_set_position", WithAudio<F_ListenerSetPosition>, 4},
    {"audio_listener_set_velocity", WithAudio<F_ListenerSetVelocity>, 4},
    {"audio_listener_set_orientation", WithAudio<F_ListenerSetOrientation>, 7},
    {"audio_listener_get_data", WithAudio<F_ListenerGetData>, 1},
    {"audio_set_master_gain", WithAudio<F_SetMasterGain>, 2},
    {"audio_get_master_gain", WithAudio<F_GetMasterGain>, 1},
    {"audio_sound_get_gain", WithAudio<F_SoundGetGain>, 1},
    {"audio_sound_get_pitch", WithAudio<F_SoundGetPitch>, 1},
    {"audio_get_name", WithAudio<F_GetName>, 1},
    {"audio_sound_set_track_position", WithAudio<F_SetTrackPosition>, 2},
    {"audio_sound_get_track_position", WithAudio<F_GetTrackPosition>, 1},
    {"audio_sound_loop", WithAudio<F_SoundLoop>, 2},
    {"audio_sound_get_loop", WithAudio<F_SoundGetLoop>, 1},
    {"audio_sound_loop_start", WithAudio<F_SoundLoopStart>, 2},
    {"audio_sound_get_loop_start", WithAudio<F_SoundGetLoopStart>, 1},
    {"audio_sound_loop_end", WithAudio<F_SoundLoopEnd>, 2},
    {"audio_sound_get_loop_end", WithAudio<F_SoundGetLoopEnd>, 1},
    {"audio_group_load", WithAudio<F_GroupLoad>, 1},
    {"audio_group_unload", WithAudio<F_GroupUnload>, 1},
    {"audio_group_is_loaded", WithAudio<F_GroupIsLoaded>, 1},
    {"audio_group_load_progress", WithAudio<F_GroupLoadProgress>, 1},
    {"audio_group_name", WithAudio<F_GroupName>, 1},
    {"audio_group_stop_all", WithAudio<F_GroupStopAll>, 1},
    {"audio_group_set_gain", WithAudio<F_GroupSetGain>, 3},
    {"audio_group_get_gain", WithAudio<F_GroupGetGain>, 1},
    {"audio_group_get_assets", WithAudio<F_GroupGetAssets>, 1},
    {"audio_sound_get_audio_group", WithAudio<F_SoundGetAudioGroup>, 1},
    {"audio_create_buffer_sound", WithAudio<F_CreateBufferSound>, 6},
    {"audio_free_buffer_sound", WithAudio<F_FreeBufferSound>, 1},
    {"audio_create_play_queue", WithAudio<F_CreatePlayQueue>, 3},
    {"audio_free_play_queue", WithAudio<F_FreePlayQueue>, 0},
    {"audio_queue_sound", WithAudio<F_QueueSound>, 4},
    {"audio_start_recording", WithAudio<F_StartRecording>, 1},
    {"audio_stop_recording", F_StopRecording, 1},
    {"audio_get_recorder_count", WithAudio<F_GetRecorderCount>, 0},
    {"audio_get_recorder_info", WithAudio<F_GetRecorderInfo>, 1},
    {"audio_sound_get_listener_mask", WithAudio<F_SoundGetListenerMask>, 1},
    {"audio_sound_set_listener_mask", WithAudio<F_SoundSetListenerMask>, 2},
    {"audio_get_listener_mask", WithAudio<F_GetListenerMask>, 0},
    {"audio_set_listener_mask", WithAudio<F_SetListenerMask>, 1},
    {"audio_get_listener_info", WithAudio<F_GetListenerInfo>, 0},
    {"audio_get_listener_count", WithAudio<F_GetListenerCount>, 0},
    {"audio_create_sync_group", WithAudio<F_CreateSyncGroup>, 1},
    {"audio_destroy_sync_group", WithAudio<F_SyncGroupCommand<Audio_DestroySyncGroup>>, 1},
    {"audio_play_in_sync_group", WithAudio<F_PlayInSyncGroup>, 4},
    {"audio_start_sync_group", WithAudio<F_SyncGroupCommand<Audio_StartSyncGroup>>, 1},
    {"audio_pause_sync_group", WithAudio<F_SyncGroupCommand<Audio_PauseSyncGroup>>, 1},
    {"audio_resume_sync_group", WithAudio<F_SyncGroupCommand<Audio_ResumeSyncGroup>>, 1},
    {"audio_stop_sync_group", WithAudio<F_SyncGroupCommand<Audio_StopSyncGroup>>, 1},
    {"audio_sync_group_get_track_pos", WithAudio<F_SyncGroupGetTrackPos>, 1},
    {"audio_sync_group_debug", WithAudio<F_SyncGroupCommand<Audio_SetSyncGroupDebug>>, 1},
    {"audio_sync_group_is_playing", WithAudio<F_SyncGroupIsPlaying>, 1},
    {"audio_sync_group_is_paused", WithAudio<F_SyncGroupIsPaused>, 1},
    {"audio_create_stream", WithAudio<F_CreateStream>, 1},
    {"audio_destroy_stream", WithAudio<F_DestroyStream>, 1},
    {"audio_bus_create", WithAudio<F_BusCreate>, 0},
    {"audio_effect_create", WithAudio<F_EffectCreate>, -1},
    {"audio_bus_get_emitters", WithAudio<F_BusGetEmitters>, 1},
    {"audio_bus_clear_emitters", WithAudio<F_BusClearEmitters>, 1},
    {"audio_debug", WithAudio<F_Debug>, 1},
    {"lin_to_db", WithAudio<F_LinToDb>, 1},
    {"db_to_lin", WithAudio<F_DbToLin>, 1},
};

} // namespace

void SoundFunctions_Register()
{
    BuiltinFunction_RegisterAll(kSoundBuiltins);
    BuiltinVariable_BindAll(kSoundVariables);
}

void PostAudioSystemStatus()
{
    const int map = DS_Map_CreateWithPairs(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    Async_Post(map, kAsyncSystemEvent);
}
