// The play built-ins and requests from structs, on the front end of the
// null-device fixture.
#include "front_support.h"

#include "audio/sound_builtins.h"
#include "core/builtin_call_support.h"
#include "value/object.h"
#include "value/value_support.h"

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
