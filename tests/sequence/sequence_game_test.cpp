// Sequences in writer-made games run through the runner's start-up on the
// headless device: an instance track moving its instance, a graphic track
// read back, a moment and broadcast messages with their event data, a
// sequence built by scripts playing on a layer, and the sequence-element
// built-ins.
#include "core/game_run_support.h"

#include "core/instance.h"
#include "gamedata/sequence_records.h"
#include "value/object.h"

#include <string>

namespace {

using gamedata::Key_Index;
using gamedata::Key_Real;
using gamedata::SequenceKeyframeRecord;
using gamedata::SequenceRecord;
using gamedata::SequenceTrackRecord;
using gamedata::Track_Of;

constexpr uint32_t kRed = 0xFF0000FF, kBlack = 0xFF000000;
constexpr int kActor = 1, kListener = 2;

SequenceKeyframeRecord Keyframe(float frame, float length, std::vector<gamedata::SequenceKeyRecord> keys)
{
    SequenceKeyframeRecord k;
    k.frame = frame;
    k.length = length;
    k.keys = std::move(keys);
    return k;
}

// 60 frames at one frame a step: the actor moves from (0, 0) to (20, 10)
// over the first ten frames; a red square is shown at the element's place
// from frame 0; messages "ping" and "pong" at 3; the moment at 5.
SequenceRecord MovingSequence()
{
    SequenceRecord s;
    s.name = "seq_move";
    s.length = 60;
    s.playbackSpeed = 1;
    s.playbackSpeedType = 1;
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
// asset layer holding the sequence's element at (8, 16).
gamedata::GameProject SequenceGame(SequenceRecord sequence)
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
    assets.sequences = {element};
    p.rooms[0].layers.push_back(assets);
    p.header.lastInstanceId = 100002;
    p.sequences = {std::move(sequence)};
    p.code.scripts = {{{"ovl_Script_scr_moment", 2}}};
    return p;
}

void NoDraw(TBObjectBase*, TBObjectBase*) {}

// The broadcast event: the message and event type of the event data.
void OnBroadcast(TBObjectBase*, TBObjectBase*)
{
    const double map = Global("event_data");
    RValue message = Builtin("ds_map_find_value", {N(map), S("message")});
    RValue type = Builtin("ds_map_find_value", {N(map), S("event_type")});
    std::printf("broadcast %s (%s)\n", RValue_GetStringArg(&message, 0), RValue_GetStringArg(&type, 0));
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

} // namespace
