// The sequence module alone: SEQN records of every track kind read back,
// damaged records refused whole, keyframe queries, head wrapping and
// parameter-track evaluation.
#include "sequence/sequence.h"

#include "anim/anim_curve.h"
#include "code/game_image.h"
#include "core/game_data.h"
#include "gamedata/writer.h"
#include "value/convert.h"
#include "value/object_support.h"
#include "value/property_support.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

RValue Number(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}

class SequenceTest : public CollectorTest {
protected:
    ~SequenceTest() override
    {
        Sequences_FreeAll();
        AnimCurves_ForgetClasses();
    }
};

uint32_t ChunkAt(const std::vector<uint8_t>& file, const char (&tag)[5])
{
    const GameDataImage image{{file.data(), uint32_t(file.size())}};
    GameDataChunkWalk walk(image);
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        if (chunk.tag == GameData_Tag(tag))
            return uint32_t(chunk.body.data - file.data());
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

bool Load(const std::vector<uint8_t>& file)
{
    const uint32_t at = ChunkAt(file, "SEQN");
    const GameDataImage image{{file.data(), uint32_t(file.size())}};
    return Sequences_Load(GameDataSpan{file.data() + at, uint32_t(file.size()) - at}, image);
}

// A game-data file of the sequences, after a chunk of an odd size (a sound
// of three bytes), as in the game's own file: the keyframe sections are
// aligned from the file's start, not from the chunk's.
std::vector<uint8_t> File(std::vector<gamedata::SequenceRecord> sequences)
{
    gamedata::GameProject p;
    p.header.gameName = "Seq";
    gamedata::SoundRecord odd;
    odd.bytes = std::vector<uint8_t>{1, 2, 3};
    p.sounds = {odd};
    p.sequences = std::move(sequences);
    return gamedata::GameData_Build(p);
}

CSequenceTrack* Named(CSequence* s, const char* name)
{
    for (CSequenceTrack* t : s->tracks)
        if (t->name && *t->name == name)
            return t;
    return nullptr;
}

TEST_F(SequenceTest, RecordsOfEveryTrackKindReadBack)
{
    gamedata::SequenceRecord second;
    second.name = "seq_second";
    second.messages = {{99.9999f, 5.0f, false, false, {gamedata::Key_Messages(0, {"end"})}},
                       {99.9f, 5.0f, false, false, {gamedata::Key_Messages(0, {"near"})}}};
    second.length = 100.0f;
    // The file outlives the table: sequences are built from it when first asked for.
    const std::vector<uint8_t> file = File({gamedata::SequenceRecord_EveryTrackKind(), gamedata::SequenceRecord{true}, second});
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(Sequence_Capacity(), 4);
    EXPECT_TRUE(Sequence_Exists(1)); // an empty record is an empty sequence
    EXPECT_EQ(Sequence_FindByName("seq_second"), 2);
    EXPECT_EQ(Sequence_FindByName("SEQ_SECOND"), -1);
    CSequence* s = SequenceManager_GetSequence(0);
    EXPECT_TRUE(s->fromGameData);
    EXPECT_EQ(s->length, 60.0f);
    ASSERT_EQ(s->tracks.size(), 11u);
    // The first track record is the last of the list.
    EXPECT_EQ(*s->tracks.back()->name, "graphic");
    const int32_t kinds[] = {kTrackParticle, kTrackText,     kTrackInstance, kTrackSpriteFrames,
                             kTrackGroup,    kTrackClipMask, kTrackSequence, kTrackBool,
                             kTrackString,   kTrackAudio,    kTrackGraphic};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(s->tracks[i]->type, kinds[i]) << i;
    // Track ids in depth-first order: the graphic track, then its two sub-tracks.
    CSequenceTrack* graphic = s->tracks.back();
    ASSERT_EQ(graphic->subTracks.size(), 2u);
    EXPECT_EQ(graphic->subTracks[1]->trackId, graphic->trackId + 1); // read first, put at the front
    EXPECT_TRUE(graphic->invisible);
    EXPECT_FALSE(graphic->disabled);
    CSequenceTrack* position = graphic->subTracks[1];
    EXPECT_EQ(position->subType, 14);
    EXPECT_EQ(position->interpolation, 1);
    ASSERT_EQ(position->ownedCurves.size(), 1u); // the second curve entry is of another model
    EXPECT_EQ(AnimCurveManager_GetCurve(position->ownedCurves[0]->index), position->ownedCurves[0]);
    const CKeyframe* k = position->keyframeStore->keyframes[0];
    ASSERT_EQ(k->channels.size(), 2u);
    EXPECT_TRUE(k->Channel(0)->embeddedCurve);
    ASSERT_NE(k->Channel(0)->curve, nullptr);
    EXPECT_EQ(k->Channel(1)->value, 2.0f);
    EXPECT_EQ(graphic->subTracks[0]->keyframeStore->keyframes[0]->First()->colour, 0xFF00FF00u);

    CSequenceTrack* linked = Named(s, "BoolTrack");
    EXPECT_TRUE(linked->linked && linked->disabled);
    EXPECT_FALSE(linked->keyframeStore->Count() == 1 && linked->keyframeStore->keyframes[0]->First()->flag)
        << "a bool word of 256 reads false";
    const CTrackKey* text = Named(s, "TextTrack")->keyframeStore->keyframes[0]->First();
    EXPECT_EQ(*text->text, "text");
    EXPECT_FALSE(text->flag) << "a wrap word of 2 reads false";
    EXPECT_EQ(text->alignment, 0x0102);
    EXPECT_EQ(*Named(s, "StringTrack")->keyframeStore->keyframes[0]->First()->text, "words");
    const CTrackKey* audio = Named(s, "AudioTrack")->keyframeStore->keyframes[0]->First();
    EXPECT_EQ(audio->index, 0);
    EXPECT_EQ(audio->emitterIndex, -1);

    ASSERT_EQ(s->messageEventKeyframes->Count(), 1);
    const CKeyframe* message = s->messageEventKeyframes->keyframes[0];
    EXPECT_EQ(message->length, 0.0f) << "event keyframes have no length";
    EXPECT_EQ(message->First()->events, (std::vector<std::string>{"hello", "world"}));
    EXPECT_EQ(*s->momentKeyframes->keyframes[0]->First()->text, "scr_first");
    EXPECT_EQ(s->eventFunctionCount, 1);

    const CSequence* near = SequenceManager_GetSequence(2);
    ASSERT_EQ(near->messageEventKeyframes->Count(), 2);
    EXPECT_EQ(near->messageEventKeyframes->keyframes[0]->frame, 99.9f);
    EXPECT_EQ(near->messageEventKeyframes->keyframes[1]->frame, 100.0f) << "snapped to the end";
}

TEST_F(SequenceTest, DamagedRecordsRefuseTheChunk)
{
    gamedata::SequenceRecord s = gamedata::SequenceRecord_EveryTrackKind();
    const std::vector<uint8_t> good = File({s});
    const uint32_t body = ChunkAt(good, "SEQN");
    uint32_t record;
    std::memcpy(&record, &good[body + 8], 4);
    const uint32_t messageCount = record + 32, channelCount = record + 36 + 16;
    const struct {
        const char* what;
        uint32_t at, value;
    } damage[] = {
        {"record outside the file", body + 8, 0xFFFFFFF0},
        {"message keyframe count past the file", messageCount, 0x10000000},
        {"channel count past the file", channelCount, 0x10000000},
        {"name outside the file", record, uint32_t(good.size()) + 4},
    };
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[d.at], &d.value, 4);
        EXPECT_FALSE(Load(bad)) << d.what;
        EXPECT_EQ(Sequence_Capacity(), 0) << d.what;
    }
    gamedata::SequenceRecord unknown;
    unknown.tracks = {gamedata::Track_Of("WobbleTrack")};
    EXPECT_FALSE(Load(File({unknown}))) << "a track of no known kind";
    EXPECT_EQ(Sequence_Capacity(), 0);
    // Sub-tracks nested past the bound.
    gamedata::SequenceTrackRecord deep = gamedata::Track_Of("GroupTrack");
    for (int i = 0; i < 80; ++i) {
        gamedata::SequenceTrackRecord outer = gamedata::Track_Of("GroupTrack");
        outer.subTracks = {deep};
        deep = outer;
    }
    gamedata::SequenceRecord nested;
    nested.tracks = {deep};
    EXPECT_FALSE(Load(File({nested})));
}

CKeyframe* Keyframe(float frame, float length, bool stretch = false)
{
    auto* k = new CKeyframe(kTrackReal);
    k->frame = frame;
    k->length = length;
    k->stretch = stretch;
    return k;
}

TEST_F(SequenceTest, KeyframeQueries)
{
    CSequence* s = SequenceManager_CreateSequence();
    CKeyFrameStore& store = *s->messageEventKeyframes;
    EXPECT_EQ(store.FindKeyAt(0, 100), -1);
    for (float f : {10.0f, 30.0f, 20.0f})
        EXPECT_TRUE(store.Add(Keyframe(f, 0, true)));
    CKeyframe* twin = Keyframe(20, 0);
    EXPECT_FALSE(store.Add(twin)) << "a frame already present";
    delete twin;
    EXPECT_EQ(store.keyframes[1]->frame, 20.0f);
    EXPECT_EQ(store.FindKeyAt(25, 100), 1);
    EXPECT_EQ(store.FindKeyAt(35, 100), 2);
    EXPECT_EQ(store.FindKeyAt(5, 100), -1);
    EXPECT_EQ(store.KeyLength(0, 100), 9.0f);
    EXPECT_EQ(store.KeyLength(2, 100), 69.0f);

    CKeyFrameStore& last = *s->momentKeyframes;
    last.Add(Keyframe(90, 10));
    EXPECT_EQ(last.FindKeyAt(100, 100), 0) << "the end counts for a key ending there";
    EXPECT_EQ(last.FindKeyAt(100, 101), -1);

    // Looping forward across the end: [90, 100) then [0, 5).
    CKeyFrameStore* loop = new CKeyFrameStore(kTrackReal);
    for (float f : {2.0f, 50.0f, 95.0f})
        loop->Add(Keyframe(f, 0));
    int32_t first[2], lastIndex[2];
    ASSERT_TRUE(loop->FindInRange(1, 1, 100, 90, 5, 1, first, lastIndex, false, true));
    EXPECT_EQ(first[0], 2);
    EXPECT_EQ(lastIndex[0], 2);
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(lastIndex[1], 0);
    ASSERT_TRUE(loop->FindInRange(1, 1, 100, 100, 5, 1, first, lastIndex, true, true));
    EXPECT_EQ(first[0], -1) << "from the end itself nothing before the wrap";
    // Backward without a wrap: descending.
    ASSERT_TRUE(loop->FindInRange(0, 1, 100, 60, 0, -1, first, lastIndex, true, false));
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(lastIndex[0], 0);
    delete loop;
}

TEST_F(SequenceTest, HeadsWrapByLoopMode)
{
    CSequence* s = SequenceManager_CreateSequence();
    s->length = 10;
    const struct {
        int32_t mode;
        float head, direction;
        float wantHead, wantDirection;
        bool finished, wrapped;
    } cases[] = {
        {1, 10.5f, 1, 0.5f, 1, false, true},  {1, -0.8f, -1, 9.2f, -1, false, true},
        {2, 10.5f, 1, 9.5f, -1, false, true}, {2, -0.7f, -1, 0.7f, 1, false, true},
        {0, 12, 1, 10, 1, true, true},        {0, -1, -1, 0, -1, true, true},
        {0, 12, 0, 10, 0, false, false},      {0, 5, 1, 5, 1, false, false},
    };
    for (const auto& c : cases) {
        s->loopmode = c.mode;
        float head = c.head, direction = c.direction;
        bool finished = true, wrapped = false;
        Sequence_WrapHeadPosition(s, &head, &direction, &finished, &wrapped);
        EXPECT_NEAR(head, c.wantHead, 1e-5) << c.mode << " " << c.head;
        EXPECT_EQ(direction, c.wantDirection) << c.mode << " " << c.head;
        EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
        EXPECT_EQ(wrapped, c.wrapped) << c.mode << " " << c.head;
    }
}

CKeyframe* RealKey(float frame, float length, float value, int32_t kind = kTrackReal, uint32_t colour = 0)
{
    CKeyframe* k = Keyframe(frame, length);
    k->kind = kind;
    auto* key = new CTrackKey(kind);
    key->channel = 0;
    key->value = value;
    key->colour = colour;
    k->SetChannel(key);
    return k;
}

TEST_F(SequenceTest, ParameterTracksHoldOrInterpolate)
{
    CSequence* s = SequenceManager_CreateSequence();
    auto* real = new CSequenceTrack(kTrackReal);
    s->tracks.push_back(real);
    real->keyframeStore->Add(RealKey(0, 1, 0));
    real->keyframeStore->Add(RealKey(10, 1, 10));
    real->interpolation = 1;
    float v = -1;
    const struct {
        float head, want;
    } linear[] = {{5, 5}, {-1, 0}, {20, 10}};
    for (const auto& c : linear) {
        ASSERT_TRUE(SequenceTrack_EvaluateLinked(real, 0, c.head, 60, &v));
        EXPECT_FLOAT_EQ(v, c.want) << c.head;
    }
    real->interpolation = 0;
    SequenceTrack_EvaluateLinked(real, 0, 9.9f, 60, &v);
    EXPECT_EQ(v, 0.0f);
    // A key of length 5 holds its value to its end.
    auto* held = new CSequenceTrack(kTrackReal);
    s->tracks.push_back(held);
    held->interpolation = 1;
    held->keyframeStore->Add(RealKey(0, 5, 3));
    held->keyframeStore->Add(RealKey(10, 1, 8));
    SequenceTrack_EvaluateLinked(held, 0, 7.5f, 60, &v);
    EXPECT_FLOAT_EQ(v, 5.5f);
    // A change of a key rebuilds the samples.
    held->keyframeStore->keyframes[1]->First()->value = 18;
    held->keyframeStore->keyframes[1]->First()->MarkChanged();
    SequenceTrack_EvaluateLinked(held, 0, 7.5f, 60, &v);
    EXPECT_FLOAT_EQ(v, 10.5f);
    held->disabled = true;
    EXPECT_FALSE(SequenceTrack_EvaluateLinked(held, 0, 7.5f, 60, &v));

    auto* colour = new CSequenceTrack(kTrackColour);
    s->tracks.push_back(colour);
    colour->keyframeStore->Add(RealKey(0, 1, 0, kTrackColour, 0x80FF2000));
    uint32_t packed = 0;
    ASSERT_TRUE(SequenceTrack_EvaluateColour(colour, 3, 60, &packed));
    EXPECT_EQ(packed, 0x80FF2000u);

    // Image speed 2 integrated from 10 to 13 gives 6.
    auto* speed = new CSequenceTrack(kTrackReal);
    s->tracks.push_back(speed);
    speed->keyframeStore->Add(RealKey(0, 1, 2));
    SequenceTrack_EvaluateLinked(speed, 0, 0, 60, &v);
    float integral = 0;
    ASSERT_TRUE(ParameterTrack_Integrate(speed, 0, 10, 13, &integral));
    EXPECT_FLOAT_EQ(integral, 6);
}

TEST_F(SequenceTest, SpriteFramesTrackFrames)
{
    CSequence* s = SequenceManager_CreateSequence();
    auto* frames = new CSequenceTrack(kTrackSpriteFrames);
    s->tracks.push_back(frames);
    auto key = [](float frame, float length, int32_t image) {
        auto* k = new CKeyframe(kTrackSpriteFrames);
        k->frame = frame;
        k->length = length;
        auto* d = new CTrackKey(kTrackSpriteFrames);
        d->channel = 0;
        d->index = image;
        k->SetChannel(d);
        return k;
    };
    frames->keyframeStore->Add(key(0, 4, 0));
    frames->keyframeStore->Add(key(4, 4, 1));
    EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(frames, 2), 0.5f);
    EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(frames, -1), -1);
    auto* single = new CSequenceTrack(kTrackSpriteFrames);
    s->tracks.push_back(single);
    single->keyframeStore->Add(key(0, 4, 3));
    EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(single, 1), 3.25f);
}

TEST_F(SequenceTest, EvaluationNodesAsScriptsSeeThem)
{
    auto* track = new CSequenceTrack(kTrackGraphic);
    GC_AddRootObject(track);
    auto* node = new TrackEvalNode();
    GC_AddRootObject(node);
    node->track = track;
    node->spriteIndex = 3;
    EXPECT_STREQ(node->className, "SequenceEvalNode");
    const struct {
        const char* name;
        double want;
    } reads[] = {{"spriteIndex", 3}, {"soundIndex", -1}, {"emitterIndex", -1}, {"sequenceID", -1},
                 {"frameSizeX", -1}, {"instanceID", -4}, {"sequence", -1}};
    for (const auto& r : reads) {
        RValue v = Property_Get(node, r.name);
        EXPECT_EQ(RValue_GetReal(&v), r.want) << r.name;
    }
    // Colours: [alpha, red, green, blue]; a whole write sets the mask, an element does not.
    Property_Set(node, "colormultiply", Property_Get(node, "colourmultiply"));
    EXPECT_EQ(node->paramMask, 0x400u);
    node->paramMask = 0;
    Property_Set(node, "colormultiply", Number(0.5), 2);
    EXPECT_EQ(node->mul[1], 0.5f) << "green";
    EXPECT_EQ(node->paramMask, 0u);
    Property_Set(node, "coloradd", Number(255));
    RValue add = Property_Get(node, "colouradd");
    ASSERT_EQ(RValue_Kind(&add), KIND_ARRAY);
    EXPECT_EQ(RValue_GetReal(&add.arr->items[0]), 0.0);
    EXPECT_EQ(RValue_GetReal(&add.arr->items[1]), 1.0);
    EXPECT_EQ(RaisedMessage([&] { Property_Set(node, "matrix", Number(1), 16); }),
              "Trying to access index 16 from an array with 16 elements");
    EXPECT_EQ(RaisedMessage([&] { Property_Get(node, "matrix", 16); }),
              "trying to access index 16 from an array with 16 elements");
    EXPECT_EQ(RaisedMessage([&] { Property_Set(node, "matrix", Property_Get(node, "colormultiply")); }),
              "Invalid array passed to matrix property");
    // Position writes rebuild the local matrix.
    Property_Set(node, "posx", Number(7));
    EXPECT_EQ(node->matrix[12], 7.0f);
    EXPECT_EQ(node->matrix[0], 1.0f);
    Property_Set(node, "frameSizeX", Number(9));
    EXPECT_EQ(node->frameSize[0], 0.0f) << "text values only on text-track nodes";
    EXPECT_EQ(RaisedMessage([&] { Property_Set(node, "track", Number(1)); }), "Unable to set property");
}

// A run's end hands its sequences to the collector and ends it (the root
// container goes first); what frees them afterwards, a last collection or
// freeing everything, frees each track, keyframe store and keyframe once:
// an owner freed by the collector leaves what it owns to the collector.
TEST_F(SequenceTest, AnEndedRunsSequencesAreFreedOnceByTheCollector)
{
    for (const bool destroyAll : {false, true}) {
        SCOPED_TRACE(destroyAll ? "freeing everything" : "a last collection");
        if (g_pGCRootContainer == nullptr) {
            GC_SetNewObjectGeneration(4);
            GC_CreateGlobalObject(0);
            GC_SetNewObjectGeneration(0);
        }
        ASSERT_TRUE(Load(File({gamedata::SequenceRecord_EveryTrackKind(), gamedata::SequenceRecord_EveryTrackKind()})));
        Sequences_FreeAll();
        GC_Shutdown();
        if (destroyAll) {
            GC_DestroyAll();
        } else {
            GC_CollectNow();
            GCStats stats;
            GC_GetStats(&stats);
            int live = 0;
            for (int g = 0; g < stats.generations; ++g)
                live += stats.objectsPerGeneration[g];
            EXPECT_EQ(live, 0) << "every object of the ended run is collected";
        }
    }
}

} // namespace
