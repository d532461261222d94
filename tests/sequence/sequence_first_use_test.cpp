// The SEQN chunk read with its sequences built at load and on their first
// use: every field, track id, link and lookup the same, whatever asks
// first; the waiting slots under the table's queries; damaged records
// refused at load both ways.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "anim/anim_curve.h"
#include "code/game_image.h"
#include "core/game_data.h"
#include "gamedata/writer.h"
#include "value/object_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

namespace sequence_first_use_test {

using gamedata::SequenceRecord;
using gamedata::SequenceTrackRecord;

class SequencesOnFirstUseTest : public CollectorTest {
protected:
    ~SequencesOnFirstUseTest() override
    {
        Sequences_FreeAll();
        Sequence_SetBuildOnFirstUse(true);
        AnimCurves_ForgetClasses();
    }
};

bool Load(const std::vector<uint8_t>& file)
{
    const GameDataImage image{{file.data(), uint32_t(file.size())}};
    GameDataChunkWalk walk(image);
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        if (chunk.tag == GameData_Tag("SEQN"))
            return Sequences_Load(chunk.body, image);
    ADD_FAILURE() << "no SEQN chunk";
    return false;
}

// --- a text of everything a load made ---------------------------------------------------------------

struct Dumper {
    explicit Dumper(int32_t first) : base(first) {}

    std::ostringstream out;
    int32_t base; // the load's first track id: ids are written from it

    // Ids from the load's first; one from before the load (a link into an
    // earlier load's tracks) only as that.
    std::string Id(int32_t id) const { return id >= base ? std::to_string(id - base) : std::string("earlier"); }

    void Text(const char* what, const std::optional<std::string>& text)
    {
        out << ' ' << what << '=' << (text ? '"' + *text + '"' : std::string("none"));
    }

    void Curve(const CAnimCurve* curve)
    {
        if (curve == nullptr) {
            out << " curve=none";
            return;
        }
        out << " curve{index=" << curve->index;
        Text("name", curve->name);
        for (const CAnimCurveChannel* c : curve->channels) {
            out << " channel";
            Text("name", c->name);
            out << " type=" << c->type << " iterations=" << c->iterations;
            for (const CCurvePoint* p : c->points)
                out << " (" << p->posx << ' ' << p->value << ' ' << p->inX << ' ' << p->inY << ' ' << p->outX << ' '
                    << p->outY << ')';
        }
        out << '}';
    }

    void Store(const char* what, const CKeyFrameStore* store, int depth)
    {
        out << std::string(size_t(depth), ' ') << what;
        if (store == nullptr) {
            out << " none\n";
            return;
        }
        out << " kind=" << store->kind << " count=" << store->Count() << '\n';
        for (const CKeyframe* k : store->keyframes) {
            out << std::string(size_t(depth) + 1, ' ') << "keyframe kind=" << k->kind << " frame=" << k->frame
                << " length=" << k->length << " stretch=" << k->stretch << " disabled=" << k->disabled << '\n';
            for (const CTrackKey* key : k->channels) {
                out << std::string(size_t(depth) + 2, ' ') << "key kind=" << key->kind << " channel=" << key->channel
                    << " index=" << key->index << " emitter=" << key->emitterIndex << " mode=" << key->playbackMode
                    << " value=" << key->value << " flag=" << key->flag << " colour=" << key->colour
                    << " embedded=" << key->embeddedCurve << " curveIndex=" << key->curveIndex
                    << " alignment=" << key->alignment << " font=" << key->fontIndex;
                Text("text", key->text);
                for (const std::string& e : key->events)
                    out << " event=\"" << e << '"';
                Curve(key->curve);
                out << '\n';
            }
        }
    }

    void Track(const CSequenceTrack* t, int depth)
    {
        out << std::string(size_t(depth), ' ') << "track id=" << Id(t->trackId) << " type=" << t->type;
        Text("name", t->name);
        out << " subType=" << t->subType << " traits=" << t->traits << " creation=" << t->creationTrack
            << " tags=" << t->hasTags << " linked=" << t->linked << " invisible=" << t->invisible
            << " disabled=" << t->disabled << " interpolation=" << t->interpolation
            << " parent=" << (t->parent != nullptr ? Id(t->parent->trackId) : "none");
        if (t->linked)
            out << " link=" << Id(t->linkedTrackId) << " found="
                << (t->linkedTrack != nullptr ? Id(t->linkedTrack->trackId) : "none");
        out << " found by id=" << (SequenceTrack_Find(t->trackId) == t);
        for (const CAnimCurve* c : t->ownedCurves)
            Curve(c);
        out << '\n';
        Store("store", t->keyframeStore, depth + 1);
        for (const CSequenceTrack* sub : t->subTracks)
            Track(sub, depth + 1);
    }

    void Sequence(int32_t i)
    {
        const char* name = Sequence_GetName(i);
        out << "slot " << i << " exists=" << Sequence_Exists(i) << " name=" << (name != nullptr ? name : "none")
            << " found by name=" << (name != nullptr ? Sequence_FindByName(name) : -2) << '\n';
        CSequence* s = SequenceManager_GetSequence(i);
        if (s == nullptr)
            return;
        out << " index=" << s->index << " loop=" << s->loopmode << " speed=" << s->playbackSpeed
            << " speedType=" << s->playbackSpeedType << " length=" << s->length << " origin=" << s->xorigin << ','
            << s->yorigin << " volume=" << s->volume << " fromGameData=" << s->fromGameData
            << " events=" << s->eventFunctionCount;
        for (const auto& [kind, id] : std::map<int32_t, int32_t>(s->eventFunctions.begin(), s->eventFunctions.end()))
            out << ' ' << kind << "->" << id;
        out << " by name=" << (name != nullptr && SequenceManager_FindByName(name) == s) << '\n';
        Store("messages", s->messageEventKeyframes, 1);
        Store("moments", s->momentKeyframes, 1);
        for (const CSequenceTrack* t : s->tracks)
            Track(t, 1);
    }
};

// The orders in which a test asks for the sequences before the whole table is written out.
enum class Ask { InSlotOrder, LastFirst, ByTheLastTrackId };

// Loads the file that `make` writes for the load's first track id (links
// name absolute ids), built at load or on first use, asks as told, and
// writes out the table; "loaded 0" and what it logged for a refused file.
std::string LoadAndDump(const std::function<std::vector<uint8_t>(int32_t)>& make, bool onFirstUse, Ask ask)
{
    Sequences_FreeAll();
    const int32_t base = SequenceTrack_NextId();
    const std::vector<uint8_t> file = make(base);
    Sequence_SetBuildOnFirstUse(onFirstUse);
    testing::internal::CaptureStdout(); // what the load logs, refusals with their words
    const bool loaded = Load(file);
    const std::string logged = testing::internal::GetCapturedStdout();
    Sequence_SetBuildOnFirstUse(true);
    Dumper d(base);
    // (A refused file ends the load: the ids its partial reading took do not matter.)
    d.out << "loaded " << loaded << " capacity " << Sequence_Capacity() << " ids "
          << (loaded ? SequenceTrack_NextId() - base : 0) << '\n' << logged;
    if (!loaded)
        return d.out.str();
    if (ask == Ask::LastFirst)
        for (int32_t i = Sequence_Capacity() - 1; i >= 0; --i)
            SequenceManager_GetSequence(i);
    if (ask == Ask::ByTheLastTrackId && SequenceTrack_NextId() > base) {
        EXPECT_NE(SequenceTrack_Find(SequenceTrack_NextId() - 1), nullptr);
    }
    for (int32_t i = 0; i < Sequence_Capacity(); ++i)
        d.Sequence(i);
    std::string text = d.out.str();
    Sequences_FreeAll();
    return text;
}

gamedata::SequenceKeyframeRecord Keyframe(float frame, std::vector<gamedata::SequenceKeyRecord> keys)
{
    gamedata::SequenceKeyframeRecord k;
    k.frame = frame;
    k.length = 4.0f;
    k.keys = std::move(keys);
    return k;
}

std::vector<uint8_t> File(std::vector<SequenceRecord> sequences)
{
    gamedata::GameProject p;
    p.header.gameName = "Seq";
    p.sequences = std::move(sequences);
    return gamedata::GameData_Build(p);
}

// Every track kind with no curve of a track's own (such a curve takes a
// curve-table place at load, so its sequence is built then): keys with
// embedded curves, messages, moments and events stay.
SequenceRecord EveryKindWithoutTableCurves(const char* name, bool trackCurves = false)
{
    SequenceRecord s = gamedata::SequenceRecord_EveryTrackKind();
    s.name = name;
    if (!trackCurves)
        s.tracks[0].subTracks[0].curves.clear();
    s.tracks[3].tags = {{2, 0}}; // disabled, no link
    return s;
}

// A sequence whose tracks link among themselves: the third track to the
// first (its keys go to the first's store), the first to the third (read
// before it: found later), and a sub-track to its parent.
SequenceRecord LinkedWithin(const char* name, int32_t firstId)
{
    SequenceRecord s;
    s.name = name;
    SequenceTrackRecord a = gamedata::Track_Of("RealTrack", "a");
    a.keyframes = {Keyframe(0, {gamedata::Key_Real(0, 1.0f)})};
    a.tags = {{0, firstId + 2}};
    SequenceTrackRecord sub = gamedata::Track_Of("RealTrack", "sub");
    sub.keyframes = {Keyframe(2, {gamedata::Key_Real(0, 3.0f)})};
    sub.tags = {{0, firstId}};
    a.subTracks = {sub};
    SequenceTrackRecord c = gamedata::Track_Of("RealTrack", "c");
    c.keyframes = {Keyframe(5, {gamedata::Key_Real(0, 2.0f)}), Keyframe(0, {gamedata::Key_Real(0, 9.0f)})};
    c.tags = {{0, firstId}, {1, 0}};
    s.tracks = {a, c};
    return s;
}

TEST_F(SequencesOnFirstUseTest, BuiltLateEqualsBuiltAtLoad)
{
    SequenceRecord second;
    second.name = "second";
    second.length = 100.0f;
    second.messages = {Keyframe(99.9999f, {gamedata::Key_Messages(0, {"end"})})};
    second.events = {{1, "scr_none"}, {2, ""}};
    SequenceRecord empty;
    empty.emptySlot = true;
    // The every-kind records' tracks take 15 ids each, the linked ones' 3.
    const struct {
        const char* what;
        std::function<std::vector<uint8_t>(int32_t)> make;
    } files[] = {
        {"every kind, an empty slot, messages",
         [&](int32_t) {
             return File({EveryKindWithoutTableCurves("every"), empty, second, EveryKindWithoutTableCurves("again")});
         }},
        {"links within one sequence, after another's tracks",
         [&](int32_t base) {
             return File({EveryKindWithoutTableCurves("every"), LinkedWithin("linked", base + 15), second});
         }},
        {"a link to another sequence's track and one to a later one",
         [&](int32_t base) {
             SequenceRecord ahead = LinkedWithin("ahead", base + 15);
             ahead.tracks[0].tags = {{0, base + 22}}; // the last sequence's sub-track
             SequenceRecord to = LinkedWithin("to the first", base + 18);
             to.tracks[1].tags = {{0, base + 1}}; // the first sequence's position track
             return File({EveryKindWithoutTableCurves("every"), ahead, to, LinkedWithin("last", base + 21)});
         }},
        {"curves of tracks' own among waiting sequences",
         [&](int32_t) {
             return File({EveryKindWithoutTableCurves("plain"), EveryKindWithoutTableCurves("curves", true), second,
                          EveryKindWithoutTableCurves("curves again", true), gamedata::SequenceRecord_EveryTrackKind()});
         }},
    };
    for (const auto& f : files) {
        const std::string atLoad = LoadAndDump(f.make, false, Ask::InSlotOrder);
        EXPECT_EQ(atLoad.rfind("loaded 1", 0), 0u) << f.what << '\n' << atLoad;
        for (Ask ask : {Ask::InSlotOrder, Ask::LastFirst, Ask::ByTheLastTrackId})
            EXPECT_EQ(LoadAndDump(f.make, true, ask), atLoad) << f.what << ", asked " << int(ask);
    }
}

TEST_F(SequencesOnFirstUseTest, TheGamesSequencesBuiltLateEqualBuiltAtLoad)
{
    std::ifstream in(GAME_DATA_FILE, std::ios::binary);
    const std::vector<uint8_t> game{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(game.size(), 16u);
    const auto make = [&](int32_t) { return game; };
    const std::string atLoad = LoadAndDump(make, false, Ask::InSlotOrder);
    EXPECT_EQ(atLoad.rfind("loaded 1", 0), 0u) << atLoad;
    EXPECT_NE(atLoad.find("sq_Skills_11"), std::string::npos) << "the game's sequences, not an empty table";
    for (Ask ask : {Ask::InSlotOrder, Ask::LastFirst, Ask::ByTheLastTrackId})
        EXPECT_EQ(LoadAndDump(make, true, ask), atLoad) << int(ask);
}

// Held slots answer the table's queries without being built; a sequence
// made by a script takes the first slot after them; a track id of a held
// sequence builds it.
TEST_F(SequencesOnFirstUseTest, HeldSlotsUnderTheTablesQueries)
{
    const int32_t base = SequenceTrack_NextId();
    const std::vector<uint8_t> file =
        File({EveryKindWithoutTableCurves("a"), LinkedWithin("b", base + 15), EveryKindWithoutTableCurves("c")});
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(SequenceTrack_NextId(), base + 15 + 3 + 15) << "every record's track ids kept at load";
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(SequenceManager_PeekSequence(i), nullptr) << i;
    EXPECT_EQ(Sequence_Capacity(), 4);
    EXPECT_TRUE(Sequence_Exists(2));
    EXPECT_FALSE(Sequence_Exists(3));
    EXPECT_STREQ(Sequence_GetName(1), "b");
    EXPECT_EQ(Sequence_FindByName("c"), 2);
    EXPECT_EQ(SequenceManager_PeekSequence(2), nullptr) << "names are answered without a build";

    CSequence* made = SequenceManager_CreateSequence();
    EXPECT_EQ(made->index, 3);
    EXPECT_EQ(SequenceManager_CreateSequence()->index, 4);

    CSequenceTrack* t = SequenceTrack_Find(base + 16);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*t->name, "sub");
    ASSERT_NE(SequenceManager_PeekSequence(1), nullptr) << "the track's sequence was built";
    EXPECT_EQ(SequenceManager_PeekSequence(0), nullptr);
    EXPECT_EQ(SequenceManager_FindByName("a"), SequenceManager_GetSequence(0));
    EXPECT_EQ(SequenceManager_PeekSequence(0)->index, 0);
    EXPECT_EQ(SequenceManager_PeekSequence(2), nullptr);
    EXPECT_EQ(SequenceTrack_Find(base + 15 + 3 + 15), nullptr) << "past every kept id";

    // A collection marks what an instance plays: a held sequence is not built by it.
    CSequenceInstance* playing = SequenceManager_CreateInstance();
    playing->sequence = 2;
    GC_CollectNow();
    EXPECT_EQ(SequenceManager_PeekSequence(2), nullptr) << "marking built the sequence";
    SequenceManager_DestroyInstance(playing);

    // Removing a built one leaves its slot to the next made; a held one stays held.
    SequenceManager_RemoveSequence(SequenceManager_GetSequence(0));
    EXPECT_FALSE(Sequence_Exists(0));
    EXPECT_EQ(SequenceManager_CreateSequence()->index, 0);
    EXPECT_EQ(SequenceManager_PeekSequence(2), nullptr);
    EXPECT_EQ(SequenceManager_GetSequence(2)->tracks.size(), 11u);
}

// Damaged records are refused at load with the same words whether their
// sequences wait or not, curves included (a build on first use cannot
// refuse any more).
TEST_F(SequencesOnFirstUseTest, DamagedRecordsAreRefusedAtLoadBothWays)
{
    const std::vector<uint8_t> good = File({EveryKindWithoutTableCurves("a"), gamedata::SequenceRecord_EveryTrackKind()});
    // Words to damage, found by their values in the file: the key's embedded
    // curve (channel count 1, then the channel's name, type 0, iterations 16
    // and 2 points), the track's own curve after its "OVAnimCurve" model.
    std::vector<uint32_t> curvePointCounts;
    for (size_t at = 0; at + 16 <= good.size(); at += 4) {
        uint32_t w[4];
        std::memcpy(w, &good[at], 16);
        if (w[1] == 0 && w[2] == 16 && w[3] == 2)
            curvePointCounts.push_back(uint32_t(at + 12));
    }
    ASSERT_EQ(curvePointCounts.size(), 3u) << "two keys' curves and one track's own (second)";
    const struct {
        const char* what;
        uint32_t at, value;
    } damage[] = {
        {"a key's embedded curve with points past the file", curvePointCounts[0], 0x10000000},
        {"a track's own curve with points past the file", curvePointCounts[1], 0x10000000},
        {"a key's embedded curve whose channel count runs past the file", curvePointCounts[0] - 16, 0x10000000},
        {"the first record's name outside the file", 0, uint32_t(good.size()) + 4},
    };
    const GameDataImage image{{good.data(), uint32_t(good.size())}};
    GameDataChunkWalk walk(image);
    GameDataChunk chunk;
    while (walk.Next(&chunk) && chunk.tag != GameData_Tag("SEQN")) {
    }
    uint32_t firstRecord;
    std::memcpy(&firstRecord, chunk.body.data + 8, 4);
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[d.at != 0 ? d.at : firstRecord], &d.value, 4);
        const auto make = [&](int32_t) { return bad; };
        const std::string atLoad = LoadAndDump(make, false, Ask::InSlotOrder);
        EXPECT_EQ(atLoad.rfind("loaded 0 capacity 0", 0), 0u) << d.what << '\n' << atLoad;
        EXPECT_NE(atLoad.find("refused"), std::string::npos) << d.what << '\n' << atLoad;
        EXPECT_EQ(LoadAndDump(make, true, Ask::InSlotOrder), atLoad) << d.what;
    }
}

} // namespace sequence_first_use_test
