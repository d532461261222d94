// The play built-ins and requests from structs, on the front end of the
// null-device fixture.
#include "front_support.h"

#include "audio/sound_builtins.h"
#include "core/builtin_call_support.h"
#include "value/object.h"
#include "value/value_support.h"

#include <limits>

namespace {

class PlayBuiltins : public FrontFixture {
protected:
    void SetUp() override
    {
        FrontFixture::SetUp();
        SoundFunctions_Register();
        gamedata::SoundRecord s;
        s.name = "snd";
        s.bytes = gamedata::Wav_Make(1, 48000, 16, std::vector<uint8_t>(96000, 1));
        Load({s});
        Audio_GetSound(0)->defaultStartOffset = 0.25f;
        auto* emitter = new CEmitter();
        emitter->active = true;
        emitter->listenerMask = 6;
        g_AudioEmitters.SetLength(1);
        g_AudioEmitters.Set(0, emitter);
    }
    static int32_t Call(const char* name, std::vector<RValue> args)
    {
        RValue r = CallBuiltin(name, nullptr, std::move(args));
        return RValue_Kind(&r) == KIND_NUMBER ? int32_t(r.real) : -999;
    }
    static RValue Undefined()
    {
        RValue v;
        RValue_InitUnset(&v);
        RValue_Set(&v, KIND_UNDEFINED, 0);
        return v;
    }
    // A struct with real members.
    static TBObjectBase* Struct(std::initializer_list<std::pair<const char*, double>> members)
    {
        TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(o);
        for (const auto& [name, value] : members)
            o->AddReal(name, value, 7);
        return o;
    }
};

TEST_F(PlayBuiltins, OptionalArgumentsApplyOnlyBetweenOneAndFour)
{
    const struct {
        const char* what;
        std::vector<RValue> args;
        float gain, offset, pitch;
        uint32_t mask;
    } cases[] = {
        {"required only", Nums({0, 10, 0}), 1.0f, 0.25f, 1.0f, 1},
        {"gain", Nums({0, 10, 0, 0.5}), 0.5f, 0.25f, 1.0f, 1},
        {"all four", Nums({0, 10, 0, 0.5, 2.0, 1.5, 3}), 0.5f, 2.0f, 1.5f, 3},
        {"eight: none apply", Nums({0, 10, 0, 0.5, 2.0, 1.5, 3, 9}), 1.0f, 0.25f, 1.0f, 1},
        {"negative gain", Nums({0, 10, 0, -1}), 0.0f, 0.25f, 1.0f, 1},
        {"undefined keeps", {Num(0), Num(10), Num(0), Undefined(), Undefined(), Num(2)}, 1.0f, 0.25f, 2.0f, 1},
    };
    for (const auto& c : cases) {
        const int32_t id = Call("audio_play_sound", c.args);
        const CNoise* voice = Audio_FindVoice(id);
        ASSERT_NE(voice, nullptr) << c.what;
        EXPECT_EQ(voice->gain.Get(), c.gain) << c.what;
        EXPECT_EQ(voice->GetStartOffset(), c.offset) << c.what;
        EXPECT_EQ(voice->pitch, c.pitch) << c.what;
        EXPECT_EQ(voice->listenerMask, c.mask) << c.what;
    }
}

TEST_F(PlayBuiltins, TooFewArgumentsAreErrors)
{
    ReporterState throwing; // the load left the reporter in its start-up form
    const struct {
        const char* name;
        int given;
        const char* message;
    } cases[] = {
        {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
        {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RaisedMessage([&] { Call(c.name, Nums(std::vector<double>(size_t(c.given), 0.0))); }), c.message);
        EXPECT_EQ(g_AudioVoices.Length(), 0) << c.name;
    }
}

TEST_F(PlayBuiltins, OnAnEmitterTheMaskDefaultsToTheEmitters)
{
    const int32_t on = Call("audio_play_sound_on", Nums({0, 0, 0, 5}));
    ASSERT_GE(on, 400001);
    EXPECT_EQ(Audio_FindVoice(on)->listenerMask, 6u);
    EXPECT_EQ(Audio_FindVoice(on)->emitter, g_AudioEmitters.Get(0));
    g_AudioEmitters.Get(0)->active = false;
    ConsoleCapture log;
    EXPECT_EQ(Call("audio_play_sound_on", Nums({0, 0, 0, 5})), -1);
    EXPECT_EQ(log.text, "Error: Emitter 0 is inactive\n");
}

TEST_F(PlayBuiltins, AtAPositionTheSourceIsAbsoluteWithTheFalloffModel)
{
    const int32_t id = Call("audio_play_sound_at", Nums({0, 4, 5, 6, 10, 300, 2, 0, 1}));
    const CNoise* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    const ALsource* s = SourceOf(voice);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->relative);
    EXPECT_EQ(s->position[0], 4.0f);
    EXPECT_EQ(s->position[2], 6.0f);
    EXPECT_EQ(s->referenceDistance, 10.0f);
    EXPECT_EQ(s->maxDistance, 300.0f);
    EXPECT_EQ(s->rolloffFactor, 2.0f);
    EXPECT_EQ(s->distanceModel, 0); // falloff model 0: none
}

TEST_F(PlayBuiltins, RequestsFromStructs)
{
    TBObjectBase* position = Struct({{"x", 5}});
    TBObjectBase* plain = Struct({{"sound", 0}, {"gain", -2}, {"offset", -1}, {"pitch", -3}});
    plain->AddObject("position", position, 7);
    SoundPlayRequest r;
    SoundPlayRequest_FromStruct(&r, plain);
    EXPECT_EQ(r.kind, SOUND_PLAY_AT);
    EXPECT_EQ(r.x, 5.0f);
    EXPECT_EQ(r.falloffReference, 0.0f);
    EXPECT_EQ(r.falloffMaximum, 1.0f);
    EXPECT_EQ(r.falloffFactor, 1.0f);
    EXPECT_EQ(r.gain, 0.0f);
    EXPECT_EQ(r.offset, -1.0f);
    EXPECT_EQ(r.pitch, 0.0f);

    TBObjectBase* onEmitter = Struct({{"sound", 0}, {"emitter", 0}, {"listener_mask", 4294967298.0}});
    onEmitter->AddObject("position", position, 7);
    SoundPlayRequest_FromStruct(&r, onEmitter);
    EXPECT_EQ(r.kind, SOUND_PLAY_ON_EMITTER);
    EXPECT_EQ(r.x, 0.0f); // the emitter wins; the position is not read
    EXPECT_EQ(r.listenerMask, 2u); // the low 32 bits
    EXPECT_EQ(r.emitter, g_AudioEmitters.Get(0));

    TBObjectBase* named = Struct({});
    named->AddString("sound", "snd", 7);
    SoundPlayRequest_FromStruct(&r, named);
    EXPECT_EQ(r.soundId, -1);
    EXPECT_EQ(r.listenerMask, 1u);
    ConsoleCapture log;
    EXPECT_EQ(Audio_PlayVoice(r), -1);
    EXPECT_EQ(log.text, "Error: No sound found for asset index -1\n");
    for (TBObjectBase* o : {named, onEmitter, plain, position})
        TBObjectBase_Free(o, false);
}

} // namespace

namespace {

// The group's rows, in the order the registration must keep.
constexpr const char* kSoundGroup[] = {
    "MCI_command", "audio_listener_position", "audio_listener_velocity", "audio_listener_orientation",
    "audio_emitter_create", "audio_emitter_free", "audio_emitter_exists", "audio_emitter_get_x", "audio_emitter_get_y",
    "audio_emitter_get_z", "audio_emitter_position", "audio_emitter_get_vx", "audio_emitter_get_vy",
    "audio_emitter_get_vz", "audio_emitter_velocity", "audio_emitter_falloff", "audio_emitter_get_gain",
    "audio_emitter_gain", "audio_emitter_get_pitch", "audio_emitter_pitch", "audio_emitter_get_listener_mask",
    "audio_emitter_set_listener_mask", "audio_emitter_get_bus", "audio_emitter_bus", "audio_system",
    "audio_play_sound", "audio_play_sound_on", "audio_play_sound_at", "audio_play_sound_ext",
    "audio_falloff_set_model", "audio_stop_sound", "audio_pause_sound", "audio_resume_sound", "audio_pause_all",
    "audio_resume_all", "audio_is_playing", "audio_is_paused", "audio_exists", "audio_system_is_available",
    "audio_system_is_initialised", "audio_sound_is_playable", "audio_master_gain", "audio_get_type",
    "audio_channel_num", "audio_play_music", "audio_stop_music", "audio_pause_music", "audio_resume_music",
    "audio_music_is_playing", "audio_music_gain", "audio_sound_gain", "audio_sound_pitch", "audio_stop_all",
    "audio_sound_length", "audio_listener_set_position", "audio_listener_set_velocity",
    "audio_listener_set_orientation", "audio_listener_get_data", "audio_set_master_gain", "audio_get_master_gain",
    "audio_sound_get_gain", "audio_sound_get_pitch", "audio_get_name", "audio_sound_set_track_position",
    "audio_sound_get_track_position", "audio_sound_loop", "audio_sound_get_loop", "audio_sound_loop_start",
    "audio_sound_get_loop_start", "audio_sound_loop_end", "audio_sound_get_loop_end", "audio_group_load",
    "audio_group_unload", "audio_group_is_loaded", "audio_group_load_progress", "audio_group_name",
    "audio_group_stop_all", "audio_group_set_gain", "audio_group_get_gain", "audio_group_get_assets",
    "audio_sound_get_audio_group", "audio_create_buffer_sound", "audio_free_buffer_sound", "audio_create_play_queue",
    "audio_free_play_queue", "audio_queue_sound", "audio_start_recording", "audio_stop_recording",
    "audio_get_recorder_count", "audio_get_recorder_info", "audio_sound_get_listener_mask",
    "audio_sound_set_listener_mask", "audio_get_listener_mask", "audio_set_listener_mask", "audio_get_listener_info",
    "audio_get_listener_count", "audio_create_sync_group", "audio_destroy_sync_group", "audio_play_in_sync_group",
    "audio_start_sync_group", "audio_pause_sync_group", "audio_resume_sync_group", "audio_stop_sync_group",
    "audio_sync_group_get_track_pos", "audio_sync_group_debug", "audio_sync_group_is_playing",
    "audio_sync_group_is_paused", "audio_create_stream", "audio_destroy_stream", "audio_bus_create",
    "audio_effect_create", "audio_bus_get_emitters", "audio_bus_clear_emitters", "audio_debug", "lin_to_db",
    "db_to_lin",
};

TEST_F(PlayBuiltins, TheSoundGroupKeepsItsOrderAndItsPlaceholders)
{
    ASSERT_EQ(std::size(kSoundGroup), 116u);
    BuiltinFunction_FreeTable();
    SoundFunctions_Register();
    EXPECT_EQ(BuiltinFunction_Count(), 116);
    const struct {
        const char* name;
        int count;
    } counts[] = {{"audio_play_sound", -1}, {"audio_free_play_queue", 0}, {"audio_get_listener_info", 0},
                  {"audio_play_in_sync_group", 4}, {"audio_listener_set_orientation", 7}, {"audio_sound_gain", 3}};
    for (int i = 0; i < 116; ++i) {
        int id = -1;
        ASSERT_TRUE(FunctionId_FindByName(kSoundGroup[i], &id)) << kSoundGroup[i];
        EXPECT_EQ(id, i) << kSoundGroup[i];
    }
    for (const auto& c : counts) {
        int id = -1, count = 0;
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        FunctionId_FindByName(c.name, &id);
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        EXPECT_EQ(count, c.count) << c.name;
    }
    // The multimedia command interface waits for its platform layer on the placeholder.
    for (const char* later : {"MCI_command"}) {
        int id = -1, count = 0;
        BuiltinFunctionEntry* entry;
        TRoutine routine = nullptr;
        FunctionId_FindByName(later, &id);
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        EXPECT_EQ(routine, Builtin_NotAvailableYet) << later;
    }
}

TEST_F(PlayBuiltins, WithoutAudioOnlyTheFewAnswer)
{
    EXPECT_NEAR(CallBuiltin("db_to_lin", nullptr, Nums({-6})).real, 0.501187, 1e-6);
    RValue zero = CallBuiltin("lin_to_db", nullptr, Nums({0}));
    EXPECT_EQ(zero.real, -std::numeric_limits<double>::infinity());
    {
        ConsoleCapture log;
        RValue r = CallBuiltin("audio_music_is_playing", nullptr, {});
        EXPECT_EQ(r.real, 0.0);
        EXPECT_EQ(log.text, "audio_music_is_playing :: deprecated function\n");
    }
    g_Audio.noAudio = true;
    for (const char* name : {"audio_play_sound", "audio_emitter_create", "audio_system", "db_to_lin"}) {
        const RValue r = CallBuiltin(name, nullptr, Nums({0, 1, 0}), true);
        EXPECT_EQ(RValue_Kind(&r), KIND_UNDEFINED) << name; // nothing written
    }
    const RValue available = CallBuiltin("audio_system_is_available", nullptr, {});
    EXPECT_EQ(RValue_Kind(&available), KIND_BOOL);
    EXPECT_EQ(available.real, 1.0);
    EXPECT_EQ(CallBuiltin("audio_sound_is_playable", nullptr, Nums({0})).real, 0.0);
    g_Audio.noAudio = false;

    PostAudioSystemStatus();
    const std::vector<PostedEvent> events = TakePostedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 75);
}

} // namespace
