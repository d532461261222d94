// Buses and effect structs through the built-ins on the null-device front
// end: routing emitters, the effect chain and gain stage in the mix, the
// script members and their errors.
#include "front_support.h"

#include "audio/audio_bus.h"
#include "audio/emitter.h"
#include "audio/sound_builtins.h"
#include "code/builtin_variables.h"
#include "core/builtin_call_support.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/value_support.h"

namespace {

class Buses : public FrontFixture {
protected:
    void SetUp() override
    {
        FrontFixture::SetUp();
        SoundFunctions_Register();
        gamedata::SoundRecord s;
        s.name = "snd_half";
        std::vector<uint8_t> pcm;
        for (int i = 0; i < 48000; ++i) { // 0.5 in 16 bits
            pcm.push_back(0x00);
            pcm.push_back(0x40);
        }
        s.bytes = gamedata::Wav_Make(1, 48000, 16, pcm);
        Load({s});
    }
    static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltin(name, nullptr, std::move(args)); }
    static RValue Object(TBObjectBase* o)
    {
        RValue v;
        RValue_FromCachedObject(&v, o);
        return v;
    }
    static RValue Undefined()
    {
        RValue v;
        RValue_Set(&v, KIND_UNDEFINED, 0);
        return v;
    }
    // A member through its property, as game code reads and writes it (no index: INT_MIN).
    static RValue Get(TBObjectBase* o, const char* name, int index = INT_MIN)
    {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        RValue_ReadIndexed(&result, TBObjectBase_FindMember(o->prototype, name), o, index, false, false);
        return result;
    }
    static void Set(TBObjectBase* o, const char* name, RValue value, int index = INT_MIN)
    {
        RValue_WriteIndexed(TBObjectBase_FindMember(o->prototype, name), &value, o, index);
    }
    float Level()
    {
        std::vector<float> out(512);
        MixDeviceBuffer(device, out.data(), 256, true);
        AdvancePlayingSources(device, 256);
        return out[200];
    }
    static AudioBus* NewBus() { return AudioBus_FromValue(&static_cast<const RValue&>(Call("audio_bus_create", {}))); }
    static AudioEffectStruct* NewEffect(int type, std::initializer_list<std::pair<const char*, double>> members = {})
    {
        TBObjectBase* init = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(init);
        for (const auto& [name, value] : members)
            init->AddReal(name, value, 7);
        const RValue r = Call("audio_effect_create", {Num(type), Object(init)});
        return AudioEffect_FromValue(&r);
    }
};

TEST_F(Buses, AnEmitterOnABusGetsItsEffectsAndGain)
{
    const int32_t emitter = int32_t(Call("audio_emitter_create", {}).i32);
    Call("audio_play_sound_on", {Num(emitter), Num(0), Num(1), Num(1)});
    const float dry = Level();
    ASSERT_GT(dry, 0.1f);

    AudioBus* bus = NewBus();
    ASSERT_NE(bus, nullptr);
    const RValue main = Call("audio_emitter_get_bus", {Num(emitter)});
    EXPECT_EQ(AudioBus_FromValue(&main), g_pAudioBusManager->MainBus());
    Call("audio_emitter_bus", {Num(emitter), Object(bus)});
    EXPECT_EQ(AudioBus_FromValue(&static_cast<const RValue&>(Call("audio_emitter_get_bus", {Num(emitter)}))), bus);
    EXPECT_FLOAT_EQ(Level(), dry); // nothing in its chain yet

    Set(bus, "effects", Object(NewEffect(AUDIO_EFFECT_GAIN)), 0); // 0.5: -6 dB
    EXPECT_FLOAT_EQ(Level(), dry * 0.5f);
    Set(bus, "gain", Num(0.5));
    EXPECT_FLOAT_EQ(Level(), dry * 0.25f);
    Set(bus, "bypass", Num(1)); // effects and gain stage skipped
    EXPECT_FLOAT_EQ(Level(), dry);
    Set(bus, "bypass", Num(0));

    // The main bus's chain applies to everything, after the bus's own.
    Set(g_pAudioBusManager->MainBus(), "effects", Object(NewEffect(AUDIO_EFFECT_GAIN, {{"gain", 2.0}})), 7);
    EXPECT_FLOAT_EQ(Level(), dry * 0.5f);

    const RValue list = Call("audio_bus_get_emitters", {Object(bus)});
    ASSERT_EQ(RValue_Kind(&list), KIND_ARRAY);
    ASSERT_EQ(list.arr->length, 1);
    EXPECT_EQ(list.arr->items[0].real, emitter);
    Call("audio_bus_clear_emitters", {Object(bus)});
    EXPECT_EQ(Call("audio_bus_get_emitters", {Object(bus)}).arr->length, 0);
    EXPECT_FLOAT_EQ(Level(), dry * 2.0f); // back on the main bus
}

TEST_F(Buses, ABusWithoutEmittersFreezesItsTail)
{
    const int32_t emitter = Audio_CreateEmitter();
    Call("audio_play_sound_on", {Num(emitter), Num(0), Num(1), Num(1)});
    const float dry = Level();
    AudioBus* bus = NewBus();
    bus->SetEffect(0, NewEffect(AUDIO_EFFECT_REVERB1, {{"mix", 1.0}}));
    Audio_EmitterSetBus(emitter, bus);
    EXPECT_EQ(Level(), 0.0f); // all wet: nothing before the shortest comb
    for (int i = 0; i < 6; ++i)
        Level();
    EXPECT_NE(Level(), 0.0f); // the tail sounds
    Call("audio_bus_clear_emitters", {Object(bus)});
    EXPECT_FLOAT_EQ(Level(), dry); // the emitterless bus adds no tail any more
}

TEST_F(Buses, ACollectedBusHandsItsEmittersToTheMainBus)
{
    const int32_t emitter = Audio_CreateEmitter();
    Call("audio_play_sound_on", {Num(emitter), Num(0), Num(1), Num(1)});
    const float dry = Level();
    {
        AudioBus* bus = NewBus();
        bus->SetGain(0.0f);
        Audio_EmitterSetBus(emitter, bus);
        EXPECT_EQ(Level(), 0.0f);
    }
    GC_CollectNow(); // nothing holds the bus any more
    EXPECT_EQ(Audio_EmitterGetBus(emitter), g_pAudioBusManager->MainBus());
    EXPECT_TRUE(std::all_of(g_pAudioBusManager->Buses().begin(), g_pAudioBusManager->Buses().end(),
                            [](const AudioBus* b) { return b == nullptr; }));
    EXPECT_FLOAT_EQ(Level(), dry);
}

TEST_F(Buses, MembersAndTheirErrors)
{
    ReporterState throwing;
    AudioBus* bus = NewBus();
    Set(bus, "gain", Num(-3));
    EXPECT_EQ(Get(bus, "gain").real, 0.0);
    Set(bus, "bypass", Num(0.3)); // true only above 0.5
    EXPECT_EQ(RValue_Kind(&static_cast<const RValue&>(Get(bus, "bypass"))), KIND_BOOL);
    EXPECT_EQ(Get(bus, "bypass").real, 0.0);

    AudioEffectStruct* fx = NewEffect(AUDIO_EFFECT_REVERB1);
    Set(bus, "effects", Object(fx), 3);
    const RValue all = Get(bus, "effects");
    ASSERT_EQ(RValue_Kind(&all), KIND_ARRAY);
    ASSERT_EQ(all.arr->length, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(RValue_Kind(&all.arr->items[i]), i == 3 ? KIND_OBJECT : KIND_UNDEFINED) << i;
    EXPECT_EQ(AudioEffect_FromValue(&static_cast<const RValue&>(Get(bus, "effects", 3))), fx);

    EXPECT_EQ(RaisedMessage([&] { Get(bus, "effects", 8); }), "Invalid index 8 for array of size 8.");
    EXPECT_EQ(RaisedMessage([&] { Set(bus, "effects", Undefined(), -1); }), "Invalid index -1 for array of size 8.");
    EXPECT_EQ(RaisedMessage([&] { Set(bus, "effects", Undefined()); }),
              "Cannot overwrite AudioBus.effects - access elements by index.");
    EXPECT_EQ(RaisedMessage([&] { Set(bus, "effects", Num(2), 0); }),
              "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    Set(bus, "effects", Undefined(), 3);
    EXPECT_EQ(bus->Effect(3), nullptr);
    EXPECT_TRUE(fx->instances.empty());
    EXPECT_EQ(RaisedMessage([] { Call("audio_effect_create", {}); }), "audio_effect_create requires at least 1 argument");
    BuiltinVariable_InitTable(); // the sound group's routines were bound before it existed
    RValue main;
    BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("audio_bus_main"), INT_MIN, &main);
    EXPECT_EQ(AudioBus_FromValue(&main), g_pAudioBusManager->MainBus());
    BuiltinVariable_FreeTable();
    const RValue none = CallBuiltin("audio_effect_create", nullptr, {Num(7)}, true);
    EXPECT_EQ(RValue_Kind(&none), KIND_UNDEFINED);
}

TEST_F(Buses, EffectParametersClampToTheirTable)
{
    AudioEffectStruct* crusher = NewEffect(AUDIO_EFFECT_BITCRUSHER, {{"factor", 2.7}, {"unknown", 5}});
    EXPECT_EQ(Get(crusher, "type").i32, AUDIO_EFFECT_BITCRUSHER);
    EXPECT_EQ(Get(crusher, "factor").real, 2.0);
    EXPECT_EQ(Get(crusher, "resolution").real, 8.0); // the default where the initial struct says nothing
    EXPECT_FLOAT_EQ(float(Get(crusher, "mix").real), 0.8f);
    Set(crusher, "factor", Num(1000));
    EXPECT_EQ(Get(crusher, "factor").real, 100.0);
    Set(crusher, "bypass", Num(0.3));
    EXPECT_EQ(Get(crusher, "bypass").real, 0.0);

    AudioEffectStruct* delay = NewEffect(AUDIO_EFFECT_DELAY);
    Set(delay, "time", Num(-1));
    EXPECT_EQ(Get(delay, "time").real, 0.0);

    AudioEffectStruct* low = NewEffect(AUDIO_EFFECT_LPF2);
    for (const auto& [rate, stored] : std::vector<std::pair<uint32_t, double>>{{44100, 20000}, {32000, 16000}}) {
        device->frequency = rate;
        Set(low, "cutoff", Num(30000));
        EXPECT_EQ(Get(low, "cutoff").real, stored) << rate;
    }
    device->frequency = 48000;

    AudioEffectStruct* tremolo = NewEffect(AUDIO_EFFECT_TREMOLO, {{"shape", 4.7}});
    EXPECT_EQ(Get(tremolo, "shape").real, 4.0);
    Set(tremolo, "shape", Num(-1));
    EXPECT_EQ(Get(tremolo, "shape").real, 0.0);
}

TEST_F(Buses, OneEffectInTwoSlotsFollowsEveryChange)
{
    const int32_t emitter = Audio_CreateEmitter();
    Call("audio_play_sound_on", {Num(emitter), Num(0), Num(1), Num(1)});
    const float dry = Level();
    AudioBus* bus = NewBus();
    Audio_EmitterSetBus(emitter, bus);
    AudioEffectStruct* gain = NewEffect(AUDIO_EFFECT_GAIN, {{"gain", 1.0}});
    bus->SetEffect(0, gain);
    bus->SetEffect(1, gain);
    EXPECT_EQ(gain->instances.size(), 2u);
    Set(gain, "gain", Num(0.5));
    EXPECT_FLOAT_EQ(Level(), dry * 0.25f); // both instances changed in the same call
    bus->SetEffect(1, nullptr);
    EXPECT_EQ(gain->instances.size(), 1u);
    EXPECT_FLOAT_EQ(Level(), dry * 0.5f);
}

} // namespace
