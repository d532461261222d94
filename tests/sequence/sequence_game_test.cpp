// Sequences in writer-made games run through the runner's start-up on the
// headless device: an instance track moving its instance, a graphic track
// read back, a moment and broadcast messages with their event data, a
// sequence built by scripts playing on a layer, and the sequence-element
// built-ins.
#include "core/game_run_support.h"
#include "gfx/pixel_colours.h"

#include "core/instance.h"
#include "gamedata/sequence_records.h"
#include "particles/particles.h"
#include "value/object.h"
#include "sequence/sequence.h"
#include "value/property_support.h"

#include <cmath>
#include <optional>

#include <string>

namespace {

using gamedata::Key_Index;
using gamedata::Key_Real;
using gamedata::SequenceKeyframeRecord;
using gamedata::SequenceRecord;
using gamedata::SequenceTrackRecord;
using gamedata::Track_Of;

constexpr int kActor = 1, kListener = 2;

SequenceKeyframeRecord Keyframe(float frame, float length, std::vector<gamedata::SequenceKeyRecord> keys)
{
    SequenceKeyframeRecord k;
    k.frame = frame;
    k.length = length;
    k.keys = std::move(keys);
    return k;
}

// A sequence of that length, speed and speed type (1: frames a game frame).
SequenceRecord Timed(float length, float speed, int32_t speedType, int32_t loopmode = 0)
{
    SequenceRecord s;
    s.length = length;
    s.playbackSpeed = speed;
    s.playbackSpeedType = speedType;
    s.loopmode = loopmode;
    return s;
}

// 60 frames at one frame a step: the actor moves from (0, 0) to (20, 10)
// over the first ten frames; a red square is shown at the element's place
// from frame 0; messages "ping" and "pong" at 3; the moment at 5.
SequenceRecord MovingSequence()
{
    SequenceRecord s = Timed(60, 1, 1);
    s.name = "seq_move";
    SequenceTrackRecord position = Track_Of("RealTrack", "position");
    position.subType = 14;
    position.interpolation = 1;
    position.keyframes = {Keyframe(0, 1, {Key_Real(0, 0), Key_Real(1, 0)}),
                          Keyframe(10, 1, {Key_Real(0, 20), Key_Real(1, 10)})};
    SequenceTrackRecord actor = Track_Of("InstanceTrack", "actor");
    actor.keyframes = {Keyframe(0, 60, {Key_Index(0, kActor)})};
    actor.subTracks = {position};
    SequenceTrackRecord square = Track_Of("GraphicTrack", "square");
    square.keyframes = {Keyframe(0, 60, {Key_Index(0, 0)})};
    s.tracks = {actor, square};
    s.messages = {Keyframe(3, 0, {gamedata::Key_Messages(0, {"ping", "pong"})})};
    s.moments = {Keyframe(5, 0, {gamedata::Key_Moment(0, "scr_moment")})};
    return s;
}

// A 32 x 32 room with the drawer, a listener of broadcast messages, and an
// asset layer "Assets" holding the sequence's element at (8, 16) when given one.
gamedata::GameProject SequenceGame(std::optional<SequenceRecord> sequence)
{
    gamedata::GameProject p = Game_OneDrawer("Sequences", 32, 32);
    Game_AddSquareSprite(&p, kRed);
    gamedata::ObjectRecord actor;
    actor.name = "o_actor";
    gamedata::ObjectRecord listener;
    listener.name = "o_listener";
    listener.events.resize(8);
    listener.events[7].push_back(gamedata::ObjectEventEntry{76, 1});
    p.objects.push_back(actor);
    p.objects.push_back(listener);
    gamedata::RoomInstanceEntry i;
    i.objectIndex = kListener;
    i.id = 100002;
    p.rooms[0].instances.push_back(i);
    p.rooms[0].layers[0].instances.push_back(100002);
    gamedata::RoomLayerRecord assets;
    assets.name = "Assets";
    assets.id = 5;
    assets.depth = -10;
    assets.type = gamedata::RoomLayerRecord::Assets;
    gamedata::LayerSequenceEntry element;
    element.name = "el";
    element.sequence = 0;
    element.x = 8;
    element.y = 16;
    if (sequence) {
        assets.sequences = {element};
        p.sequences = {std::move(*sequence)};
    }
    p.rooms[0].layers.push_back(assets);
    p.header.lastInstanceId = 100002;
    p.code.scripts = {{{"ovl_Script_scr_moment", 2}}};
    return p;
}

void NoDraw(TBObjectBase*, TBObjectBase*) {}

// The broadcast event: the message and event type of the event data.
void OnBroadcast(TBObjectBase*, TBObjectBase*)
{
    const double map = Global("event_data");
    const std::string message = Str(Builtin("ds_map_find_value", {N(map), S("message")}));
    const std::string type = Str(Builtin("ds_map_find_value", {N(map), S("event_type")}));
    std::printf("broadcast %s (%s) from %g\n", message.c_str(), type.c_str(),
                Num(Builtin("ds_map_find_value", {N(map), S("element_id")})));
}

int g_Frame = 0;

RValue* OnMoment(TBObjectBase* self, TBObjectBase*, RValue* result, int, RValue**)
{
    std::printf("moment in frame %d on a %s\n", g_Frame, self != nullptr ? self->className : "nothing");
    return result;
}

const std::vector<GameCode> kCode = {{"draw", NoDraw}, {"broadcast", OnBroadcast}, {"ovl_Script_scr_moment", nullptr, OnMoment}};

// The actor's position, printed.
void PrintActor(int frame)
{
    g_Frame = frame;
    RValue found = Builtin("instance_find", {N(kActor), N(0)});
    const int32_t id = RValue_Kind(&found) == KIND_REF ? int32_t(found.i64 & 0xFFFFFFFF) : int32_t(Num(found));
    const CInstance* actor = Instance_FindById(id);
    if (actor != nullptr)
        std::printf("frame %d actor %g %g visible %d\n", frame, actor->x, actor->y,
                    (actor->flags & INSTANCE_VISIBLE) != 0 ? 1 : 0);
    else
        std::printf("frame %d no actor\n", frame);
}

TEST(SequenceGame, TracksDriveInstancesDrawSpritesAndFireMomentsAndMessages)
{
    const GameFrame f = Game_Run(SequenceGame(MovingSequence()), kCode, 8, PrintActor);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // The head reaches n in frame n: the actor follows the position keys from the element's (8, 16).
    EXPECT_NE(f.output.find("frame 1 actor 10 17 visible 1"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("frame 5 actor 18 21 visible 1"), std::string::npos) << f.output;
    // The moment at 5 fires once, on the sequence instance, in the step that
    // starts at 5 (a forward travel takes its start and leaves its end).
    const size_t moment = f.output.find("moment in frame 5 on a SequenceInstance");
    EXPECT_NE(moment, std::string::npos) << f.output;
    EXPECT_EQ(f.output.find("moment in", moment + 1), std::string::npos) << f.output;
    // Two broadcasts, one per text, in order.
    const size_t ping = f.output.find("broadcast ping (sequence event)");
    const size_t pong = f.output.find("broadcast pong (sequence event)");
    EXPECT_NE(ping, std::string::npos) << f.output;
    EXPECT_NE(pong, std::string::npos) << f.output;
    EXPECT_LT(ping, pong);
    // The graphic track: the 16 x 16 square at the element's (8, 16).
    EXPECT_EQ(f.At(8, 16), kRed) << std::hex << f.At(8, 16);
    EXPECT_EQ(f.At(23, 31), kRed) << std::hex << f.At(23, 31);
    EXPECT_EQ(f.At(7, 16), kBlack) << std::hex << f.At(7, 16);
    EXPECT_EQ(f.At(8, 15), kBlack) << std::hex << f.At(8, 15);
}

RValue Obj(TBObjectBase* o)
{
    RValue v;
    RValue_FromCachedObject(&v, o);
    return v;
}

// A one-element array holding the object.
RValue ListOf(const RValue& item) { return Builtin("array_create", {N(1), item}); }

double g_Element = -1;

// After frame 1 a script-built sequence goes on the "Assets" layer at (4, 4);
// after frame 2 the element built-ins move it to (12, 4) and run their cases.
void BuildAndDrive(int frame)
{
    if (frame == 1) {
        RValue seq = Builtin("sequence_create", {});
        Property_Set(seq.obj, "length", N(30));
        Property_Set(seq.obj, "playbackSpeedType", N(1));
        Property_Set(seq.obj, "playbackSpeed", N(1));
        RValue track = Builtin("sequence_track_new", {N(1)});
        RValue keyframe = Builtin("sequence_keyframe_new", {N(1)});
        RValue data = Builtin("sequence_keyframedata_new", {N(1)});
        Property_Set(data.obj, "spriteIndex", N(0));
        Property_Set(keyframe.obj, "length", N(30));
        Property_Set(keyframe.obj, "channels", ListOf(data));
        Property_Set(track.obj, "keyframes", ListOf(keyframe));
        Property_Set(seq.obj, "tracks", ListOf(track));
        g_Element = Num(Builtin("layer_sequence_create", {S("Assets"), N(4), N(4), seq}));
        std::printf("created %g exists %g\n", g_Element,
                    Num(Builtin("layer_sequence_exists", {S("Assets"), N(g_Element)})));
        return;
    }
    if (frame != 2)
        return;
    const RValue e = N(g_Element);
    Builtin("layer_sequence_x", {e, N(12)});
    const struct {
        const char* setter;
        double given;
        const char* getter;
        double want;
    } cases[] = {
        {"layer_sequence_headpos", -5, "layer_sequence_get_headpos", 0},
        {"layer_sequence_headpos", 100, "layer_sequence_get_headpos", 30},
        {"layer_sequence_headdir", 0, "layer_sequence_get_headdir", 1},
        {"layer_sequence_headdir", -0.1, "layer_sequence_get_headdir", -1},
        {"layer_sequence_speedscale", 2, "layer_sequence_get_speedscale", 2},
        {"layer_sequence_angle", 90, "layer_sequence_get_angle", 90},
        {"layer_sequence_angle", 0, "layer_sequence_get_angle", 0},
        {"layer_sequence_xscale", 1, "layer_sequence_get_xscale", 1},
        {"layer_sequence_y", 4, "layer_sequence_get_y", 4},
        {"layer_sequence_pause", -1, "layer_sequence_is_paused", 1},
        {"layer_sequence_play", -1, "layer_sequence_is_paused", 0},
    };
    for (const auto& c : cases) {
        if (c.given == -1)
            Builtin(c.setter, {e});
        else
            Builtin(c.setter, {e, N(c.given)});
        std::printf("%s(%g): %s %g\n", c.setter, c.given, c.getter, Num(Builtin(c.getter, {e})));
    }
    Builtin("layer_sequence_headdir", {e, N(1)});
    Builtin("layer_sequence_headpos", {e, N(0)});
    std::printf("x %g length %g unknown %g %g\n", Num(Builtin("layer_sequence_get_x", {e})),
                Num(Builtin("layer_sequence_get_length", {e})), Num(Builtin("layer_sequence_get_x", {N(999)})),
                Num(Builtin("layer_sequence_get_headdir", {N(999)})));
    RValue instance = Builtin("layer_sequence_get_instance", {e});
    RValue sequence = Builtin("layer_sequence_get_sequence", {e});
    if (RValue_Kind(&instance) != KIND_OBJECT || RValue_Kind(&sequence) != KIND_OBJECT) {
        std::printf("no instance or sequence\n");
        return;
    }
    const RValue exists = Builtin("sequence_instance_exists", {N(static_cast<CSequence*>(sequence.obj)->index)});
    std::printf("instance %s sequence %s exists %d\n", instance.obj->className, sequence.obj->className,
                RValue_GetBool(&exists) ? 1 : 0);
}

TEST(SequenceGame, AScriptBuiltSequencePlaysOnALayerAndItsElementBuiltinsWork)
{
    const GameFrame f = Game_Run(SequenceGame(std::nullopt), kCode, 4, BuildAndDrive);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("exists 1"), std::string::npos) << f.output;
    for (const char* line : {"layer_sequence_headpos(-5): layer_sequence_get_headpos 0",
                             "layer_sequence_headpos(100): layer_sequence_get_headpos 30",
                             "layer_sequence_headdir(0): layer_sequence_get_headdir 1",
                             "layer_sequence_headdir(-0.1): layer_sequence_get_headdir -1",
                             "layer_sequence_speedscale(2): layer_sequence_get_speedscale 2",
                             "layer_sequence_angle(90): layer_sequence_get_angle 90",
                             "layer_sequence_pause(-1): layer_sequence_is_paused 1",
                             "layer_sequence_play(-1): layer_sequence_is_paused 0",
                             "x 12 length 30 unknown -1 1", "instance SequenceInstance sequence Sequence exists 1"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
    // Drawn where the element moved: the square from (12, 4).
    EXPECT_EQ(f.At(12, 4), kRed) << std::hex << f.At(12, 4);
    EXPECT_EQ(f.At(27, 19), kRed) << std::hex << f.At(27, 19);
    EXPECT_EQ(f.At(11, 4), kBlack) << std::hex << f.At(11, 4);
}

// The actor shows a two-frame sprite whose own sequence (origin 3, 5) of
// four frames at one frame a step loops: image 0 from frame 0, image 1 from
// frame 2, each lasting two frames; a message "tick" at frame 1. A sprite
// element "spr" on the asset layer shows it too, at half speed.
gamedata::GameProject SpriteSequenceGame()
{
    gamedata::GameProject p = SequenceGame(std::nullopt);
    gamedata::SpriteRecord& sprite = Game_AddSquareSprite(&p, kRed, 2);
    sprite.playbackSpeed = 1;
    sprite.playbackSpeedType = 1;
    gamedata::LayerSpriteEntry element;
    element.name = "spr";
    element.animationSpeed = 0.5f;
    p.rooms[0].layers.back().sprites = {element};
    SequenceRecord s = Timed(4, 1, 1, 1);
    s.xorigin = 3;
    s.yorigin = 5;
    SequenceTrackRecord frames = Track_Of("SpriteFramesTrack", "frames");
    frames.keyframes = {Keyframe(0, 2, {Key_Index(0, 0)}), Keyframe(2, 2, {Key_Index(0, 1)})};
    s.tracks = {frames};
    s.messages = {Keyframe(1, 0, {gamedata::Key_Messages(0, {"tick"})})};
    sprite.sequenceRecord = s;
    p.objects[kActor].sprite = 0;
    gamedata::RoomInstanceEntry i;
    i.objectIndex = kActor;
    i.id = 100003;
    p.rooms[0].instances.push_back(i);
    p.rooms[0].layers[0].instances.push_back(100003);
    p.header.lastInstanceId = 100003;
    return p;
}

void PrintImage(int frame)
{
    RValue found = Builtin("instance_find", {N(kActor), N(0)});
    const CInstance* actor = Instance_FindById(int32_t(found.i64 & 0xFFFFFFFF));
    const RValue element = Builtin("layer_sprite_get_id", {S("Assets"), S("spr")});
    std::printf("frame %d image %g origin %g element %g (id %g)\n", frame,
                actor != nullptr ? actor->image_index : -9.0, Num(Builtin("sprite_get_xoffset", {N(0)})),
                Num(Builtin("layer_sprite_get_index", {element})), Num(element));
    if (frame != 1)
        return;
    // sprite_get_info's members from the sprite's sequence.
    const RValue info = Builtin("sprite_get_info", {N(0)});
    auto member = [&](const char* name) { return Builtin("variable_struct_get", {info, S(name)}); };
    std::printf("frame_speed %g frame_type %g\n", Num(member("frame_speed")), Num(member("frame_type")));
    const RValue messages = member("messages"), frames = member("frame_info");
    for (double i = 0; i < Num(Builtin("array_length", {messages})); ++i) {
        const RValue m = Builtin("array_get", {messages, N(i)});
        const std::string text = Str(Builtin("variable_struct_get", {m, S("message")}));
        std::printf("message %s at %g\n", text.c_str(),
                    Num(Builtin("variable_struct_get", {m, S("frame")})));
    }
    for (double i = 0; i < Num(Builtin("array_length", {frames})); ++i) {
        const RValue f = Builtin("array_get", {frames, N(i)});
        std::printf("key at %g for %g shows %g\n", Num(Builtin("variable_struct_get", {f, S("frame")})),
                    Num(Builtin("variable_struct_get", {f, S("duration")})),
                    Num(Builtin("variable_struct_get", {f, S("image_index")})));
    }
}

TEST(SequenceGame, ASpriteWithItsOwnSequencePlaysIt)
{
    const GameFrame f = Game_Run(SpriteSequenceGame(), kCode, 8, PrintImage);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // The frames track, between its keys, and wrapping at the sequence's end;
    // the element at half the speed.
    for (const char* line :
         {"frame 1 image 0.5 origin 3 element 0.25", "frame 2 image 1 origin 3 element 0.5",
          "frame 3 image 1.5 origin 3 element 0.75", "frame 4 image 0 origin 3 element 1 ",
          "frame 5 image 0.5 origin 3 element 1.25", "frame 8 image 0 origin 3 element 0 ",
          "frame_speed 1 frame_type 1", "message tick at 1", "key at 0 for 2 shows 0", "key at 2 for 2 shows 1"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
    // The message at 1 is crossed once by the instance, in the step from 1
    // to 2, and once by the element, in the step from 2 to 3 (its id in the
    // event data), as sprite events.
    const size_t tick = f.output.find("broadcast tick (sprite event)");
    ASSERT_NE(tick, std::string::npos) << f.output;
    EXPECT_LT(f.output.find("frame 1 image"), tick);
    EXPECT_GT(f.output.find("frame 2 image"), tick);
    const size_t id = f.output.find("(id ");
    ASSERT_NE(id, std::string::npos) << f.output;
    const std::string fromElement = "broadcast tick (sprite event) from " +
                                    f.output.substr(id + 4, f.output.find(')', id) - id - 4) + "\n";
    const size_t second = f.output.find(fromElement);
    ASSERT_NE(second, std::string::npos) << fromElement << f.output;
    EXPECT_GT(second, f.output.find("frame 2 image"));
    EXPECT_LT(second, f.output.find("frame 3 image"));
    EXPECT_GT(f.output.find("broadcast tick", f.output.find("frame 3 image")), f.output.find("frame 5 image"))
        << f.output;
}

// layer_sprite_index on the element wraps the index into the sprite's own
// frames track (two keyframes of two frames) and moves the head there: 3.5
// is keyframe 1 halfway, head 3; the next step at half speed shows 1.75.
TEST(SequenceGame, LayerSpriteIndexFollowsTheSpritesOwnSequence)
{
    const GameFrame f = Game_Run(SpriteSequenceGame(), kCode, 2, [](int frame) {
        const RValue element = Builtin("layer_sprite_get_id", {S("Assets"), S("spr")});
        if (frame == 1)
            Builtin("layer_sprite_index", {element, N(3.5)});
        std::printf("frame %d element %g\n", frame, Num(Builtin("layer_sprite_get_index", {element})));
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("frame 1 element 1.5\n"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("frame 2 element 1.75\n"), std::string::npos) << f.output;
}

// A looping sequence of four frames whose particle track shows a system of
// one burst emitter (5 particles living 100 steps) from frame 0.
gamedata::GameProject ParticleTrackGame()
{
    SequenceRecord s = Timed(4, 1, 1, 1);
    SequenceTrackRecord particles = Track_Of("ParticleTrack", "sparks");
    particles.keyframes = {Keyframe(0, 4, {Key_Index(0, 0)})};
    s.tracks = {particles};
    gamedata::GameProject p = SequenceGame(s);
    gamedata::ParticleEmitterRecord burst;
    burst.name = "burst";
    burst.mode = 1;
    burst.number = 5;
    burst.shape = 2;
    burst.sizeMin = burst.sizeMax = 0.125f;
    for (uint32_t& c : burst.colours)
        c = 0xFF00FF00;
    p.particleEmitters = {burst};
    gamedata::ParticleSystemRecord asset;
    asset.name = "ps_sparks";
    asset.emitters = {0};
    p.particleSystems = {asset};
    return p;
}

TEST(SequenceGame, AParticleTrackStepsItsSystemAndReburstsWhenTheHeadWraps)
{
    const GameFrame f = Game_Run(ParticleTrackGame(), kCode, 9, [](int frame) {
        const CSequenceInstance* i = SequenceManager_GetInstance(0);
        const int32_t id = i != nullptr && !i->particles.empty() ? i->particles.begin()->second : -1;
        std::printf("frame %d particles %d steps itself %d\n", frame, ParticleSystem_CountParticles(id),
                    ParticleSystem_Exists(id) && ParticleSystem_Get(id)->autoUpdate ? 1 : 0);
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // Made with its burst in the first step; bursts again at each wrap (frames 4 and 8).
    for (const char* line : {"frame 1 particles 5 steps itself 0", "frame 3 particles 5 ", "frame 4 particles 10 ",
                             "frame 7 particles 10 ", "frame 8 particles 15 "})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
    // Drawn by the element at its place (the system's origin at the element's (8, 16)).
    EXPECT_EQ(f.At(8, 16), 0xFF00FF00u) << std::hex << f.At(8, 16);
}

// A sequence counted in frames per second (30) with one audio key from 15
// for 60 frames playing a three-second tone once; the test moves the head.
gamedata::GameProject AudioTrackGame()
{
    SequenceRecord s = Timed(120, 30, 0);
    SequenceTrackRecord audio = Track_Of("AudioTrack", "voice");
    audio.keyframes = {Keyframe(15, 60, {gamedata::Key_Audio(0, 0, -1, 1)})};
    s.tracks = {audio};
    gamedata::GameProject p = SequenceGame(s);
    gamedata::SoundRecord tone;
    tone.name = "snd_tone";
    std::vector<uint8_t> samples(size_t(22050) * 3 * 2);
    for (size_t i = 0; i < samples.size(); i += 2)
        samples[i + 1] = (i / 2) % 2 == 0 ? 0x10 : 0xF0;
    tone.bytes = gamedata::Wav_Make(1, 22050, 16, samples);
    p.sounds = {tone};
    return p;
}

// The key's voice: whether it plays, where its track is against where the
// head says it should be, and the head.
void PrintVoice(int frame)
{
    CSequenceInstance* i = SequenceManager_GetInstance(0);
    if (i == nullptr)
        return;
    const RValue element = Builtin("array_get", {Builtin("layer_get_all_elements", {S("Assets")}), N(0)});
    if (frame == 1) {
        Builtin("layer_sequence_headpos", {element, N(45)});
        return;
    }
    if (frame == 4) {
        Builtin("layer_sequence_headdir", {element, N(-1)});
        Builtin("layer_sequence_headpos", {element, N(50)});
        return;
    }
    const int32_t voice = i->voices.empty() ? -1 : i->voices.begin()->second.voice;
    const double head = i->headPosition;
    std::printf("frame %d head %g playing %g", frame, head, Num(Builtin("audio_is_playing", {N(voice)})));
    static int32_t first = -1;
    if (frame == 2 || frame == 5) {
        // Just started (the mixer has had no time to move it far): forward
        // head - key start, backward key length - 1 + key start - head, in
        // frames at 30 a second.
        const double want = i->headDirection > 0 ? (head - 15) / 30 : (60 - 1 + 15 - head) / 30;
        const double at = Num(Builtin("audio_sound_get_track_position", {N(voice)}));
        std::printf(" offset %s%s", std::fabs(at - want) < 0.05 ? "right" : std::to_string(at - want).c_str(),
                    frame == 2 ? "" : voice != first ? " anew" : " the same voice");
        first = voice;
    }
    std::printf("\n");
}

TEST(SequenceGame, AnAudioTrackStartsItsVoiceAtTheHeadsOffsetAndRestartsItWhenTheHeadTurns)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1); // SDL's own silent output
    const GameFrame f = Game_Run(AudioTrackGame(), kCode, 6, PrintVoice, {}, "runner -game data.win -headless");
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return; // the game's own process
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // Head 45 (+ a step at 30 a second): a second into the key; then turned back at 50.
    for (const char* line : {"frame 2 head 45.5 playing 1 offset right\n", "frame 3 head 46 playing 1\n",
                             "frame 5 head 49.5 playing 1 offset right anew\n", "frame 6 head 49 playing 1\n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
}

// A real parameter track of two channels holding (a, b) from frame 0.
SequenceTrackRecord Pair(const char* name, int32_t parameter, float a, float b)
{
    SequenceTrackRecord t = Track_Of("RealTrack", name);
    t.subType = parameter;
    t.keyframes = {Keyframe(0, 1, {Key_Real(0, a), Key_Real(1, b)})};
    return t;
}

// In a 64 x 64 room, the element at (8, 16): a clip mask whose mask is the
// red square at the element's place and whose subject is the square moved
// by (8, 8); and, moved by (24, 4), a wrapped text of three lines in a box
// of 40 x 32 (a font without an ascender puts its first line a line low).
gamedata::GameProject ClipAndTextGame()
{
    SequenceRecord s = Timed(60, 1, 1);
    SequenceTrackRecord maskSquare = Track_Of("GraphicTrack", "mask square");
    maskSquare.keyframes = {Keyframe(0, 60, {Key_Index(0, 0)})};
    SequenceTrackRecord subjectSquare = maskSquare;
    subjectSquare.name = "subject square";
    subjectSquare.subTracks = {Pair("position", 14, 8, 8)};
    SequenceTrackRecord mask = Track_Of("ClipMask_Mask", "mask");
    mask.subTracks = {maskSquare};
    SequenceTrackRecord subject = Track_Of("ClipMask_Subject", "subject");
    subject.subTracks = {subjectSquare};
    SequenceTrackRecord clip = Track_Of("ClipMaskTrack", "clip");
    clip.subTracks = {mask, subject};
    SequenceTrackRecord text = Track_Of("TextTrack", "label");
    text.keyframes = {Keyframe(0, 60, {gamedata::Key_Text(0, "WWW WWW WWW", 1, 0, -1)})};
    text.subTracks = {Pair("position", 14, 24, 4), Pair("frameSize", 20, 40, 32)};
    s.tracks = {clip, text};
    gamedata::GameProject p = SequenceGame(s);
    p.header.windowWidth = p.header.windowHeight = 64;
    p.rooms[0].width = p.rooms[0].height = 64;
    return p;
}

// Pixels other than black in the rows [top, bottom] from column 32 on.
int LitIn(const GameFrame& f, int top, int bottom)
{
    int lit = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = 32; x < f.width; ++x)
            lit += f.At(x, y) != kBlack ? 1 : 0;
    return lit;
}

TEST(SequenceGame, AClipMaskShowsItsSubjectWhereItsMaskDrewAndAWrappedTextIsClippedToItsBox)
{
    const GameFrame f = Game_Run(ClipAndTextGame(), kCode, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // The subject (16..31, 24..39) shows only inside the mask (8..23, 16..31).
    for (auto [x, y] : {std::pair{16, 24}, {23, 31}})
        EXPECT_EQ(f.At(x, y), kRed) << x << ", " << y << std::hex << " " << f.At(x, y);
    for (auto [x, y] : {std::pair{8, 16}, {15, 24}, {16, 23}, {24, 24}, {16, 32}, {31, 39}})
        EXPECT_EQ(f.At(x, y), kBlack) << x << ", " << y << std::hex << " " << f.At(x, y);
    // The text box from (32, 20) to row 53 (with its one-pixel edge): the
    // first line's top shows (its glyphs reach row 55), nothing below the box.
    EXPECT_GT(LitIn(f, 20, 53), 100);
    EXPECT_EQ(LitIn(f, 54, 63), 0);
}

// In a 64 x 64 room, the element at (8, 16): sprite 1, a 16 x 16 panel with
// a red 4-pixel border round a green centre, set to nine-slice at its
// border, shown twice its size; and an instance track whose actor carries
// the red square (sprite 0), moved by (40, 0).
gamedata::GameProject PanelAndActorGame()
{
    SequenceRecord s = Timed(60, 1, 1);
    SequenceTrackRecord panel = Track_Of("GraphicTrack", "panel");
    panel.keyframes = {Keyframe(0, 60, {Key_Index(0, 1)})};
    panel.subTracks = {Pair("scale", 15, 2, 2)};
    SequenceTrackRecord actor = Track_Of("InstanceTrack", "actor");
    actor.keyframes = {Keyframe(0, 60, {Key_Index(0, kActor)})};
    actor.subTracks = {Pair("position", 14, 40, 0)};
    s.tracks = {panel, actor};
    gamedata::GameProject p = SequenceGame(s);
    p.header.windowWidth = p.header.windowHeight = 64;
    p.rooms[0].width = p.rooms[0].height = 64;
    p.objects[kActor].sprite = 0;
    std::vector<uint32_t> bordered(16 * 16, kRed);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            bordered[size_t(y * 16 + x)] = kGreen;
    const std::vector<uint8_t> page = RawPage(16, 16, bordered);
    p.code.texturePages->push_back({0, 0, 16, 16, 0, page, uint32_t(page.size())});
    gamedata::TexturePageEntry e = p.code.texturePageEntries->at(0);
    e.page = 1;
    p.code.texturePageEntries->push_back(e);
    gamedata::SpriteRecord panelSprite = p.sprites[0];
    panelSprite.name = "spr_panel";
    panelSprite.frames = {1};
    panelSprite.nineSlice = std::array<int32_t, 10>{4, 4, 4, 4, 1, 0, 0, 0, 0, 0};
    p.sprites.push_back(panelSprite);
    return p;
}

TEST(SequenceGame, AGraphicTrackScalesANineSliceSpriteByItsSlicesAndAnInstanceTrackDrawsItsInstance)
{
    const GameFrame f = Game_Run(PanelAndActorGame(), kCode, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // The panel spans (8..39, 16..47); its border stays 4 pixels wide, its centre stretches.
    // The actor's square at (48..63, 16..31), drawn by the sequence (its layer leaves it).
    const struct {
        int x, y;
        uint32_t want;
    } kPixels[] = {
        {9, 30, kRed},   {11, 30, kRed},  {12, 30, kGreen}, {35, 30, kGreen}, {36, 30, kRed}, {39, 30, kRed},
        {20, 19, kRed},  {20, 20, kGreen}, {20, 43, kGreen}, {20, 44, kRed},  {7, 30, kBlack}, {48, 16, kRed},
        {63, 31, kRed},  {47, 20, kBlack}, {50, 32, kBlack},
    };
    for (const auto& [x, y, want] : kPixels)
        EXPECT_EQ(f.At(x, y), want) << x << ", " << y << std::hex << " " << f.At(x, y);
}

} // namespace
