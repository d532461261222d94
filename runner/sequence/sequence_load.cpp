// The SEQN chunk and the sequence records (also carried by sprites): every
// count is checked against what is left of the file, sub-tracks nest to a
// bounded depth, and a record of an unknown track kind refuses the chunk,
// since nothing in it says how long it is.
//
// The chunk's records are checked at load by the reading that builds them,
// with nothing made, and built when first asked for: making every track,
// keyframe and key as collected objects was a large part of the load, and
// most sequences of a game are shown in few places.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "anim/anim_curve.h"
#include "anim/record_reader.h"
#include "code/builtin_functions.h"
#include "code/script_table.h"
#include "core/game_data.h"
#include "value/code_hooks.h"
#include "value/console.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/rvalue.h"

#include <cstring>

namespace {

constexpr int kMaxTrackDepth = 64;

// A function by its name, or a script by the name it is shown by (the table
// keeps the game's scripts under their prefixed names).
bool FindFunction(const char* name, int* id)
{
    if (FunctionId_FindByName(name, id))
        return true;
    *id = Script_FindIndex(name);
    return *id >= 0;
}

// Track kinds by their model name (after its two-character prefix).
constexpr struct {
    const char* model;
    int32_t type;
} kTrackModels[] = {
    {"GraphicTrack", kTrackGraphic},       {"AudioTrack", kTrackAudio},
    {"RealTrack", kTrackReal},             {"ColourTrack", kTrackColour},
    {"BoolTrack", kTrackBool},             {"StringTrack", kTrackString},
    {"SequenceTrack", kTrackSequence},     {"ClipMaskTrack", kTrackClipMask},
    {"ClipMask_Mask", kTrackClipMaskMask}, {"ClipMask_Subject", kTrackClipMaskSubject},
    {"GroupTrack", kTrackGroup},           {"SpriteFramesTrack", kTrackSpriteFrames},
    {"InstanceTrack", kTrackInstance},     {"TextTrack", kTrackText},
    {"ParticleTrack", kTrackParticle},
};

int32_t TrackTypeOf(const char* model)
{
    if (model == nullptr || std::strlen(model) < 2)
        return 0;
    for (const auto& m : kTrackModels)
        if (std::strcmp(model + 2, m.model) == 0)
            return m.type;
    return 0;
}

std::optional<std::string> Copy(const char* text)
{
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// Reads sequence records. One routine builds a record and checks it: with
// `plan` set nothing is made (every object pointer below is null) and the
// reads and refusals are the build's, so a record the check takes builds.
struct Loader {
    Loader(const GameDataImage& image, uint32_t at, SequencePlan* checkInto = nullptr,
           const SequencePlan* checked = nullptr)
        : r{image, at}, plan(checkInto), from(checked)
    {
    }

    GameRecordReader r;
    SequencePlan* plan = nullptr; // checking into it
    const SequencePlan* from = nullptr; // building a checked record: its ids and event functions
    int32_t nextTrackId = 0;
    const char* failure = nullptr;
    std::vector<int32_t> links; // checking: the link targets met

    bool Fail(const char* why)
    {
        if (failure == nullptr)
            failure = why;
        r.ok = false;
        return false;
    }

    // A key's data after its channel number (into the key when there is one).
    bool ReadKey(int32_t kind, CTrackKey* key)
    {
        switch (kind) {
        case kKeyMessage: {
            const uint32_t n = r.Next<uint32_t>();
            if (!r.Fits(n, 4))
                return Fail("a message count runs past the file");
            for (uint32_t i = 0; i < n; ++i) {
                const char* text = r.Text();
                if (key != nullptr)
                    key->events.emplace_back(text != nullptr ? text : "");
            }
            break;
        }
        case kKeyMoment:
            if (r.Next<int32_t>() > 0) {
                const char* text = r.Text();
                if (key != nullptr)
                    key->text = Copy(text);
            }
            break;
        case kTrackAudio: {
            const int32_t index = r.Next<int32_t>(), emitter = r.Next<int32_t>(), mode = r.Next<int32_t>();
            if (key != nullptr) {
                key->index = index;
                key->emitterIndex = emitter;
                key->playbackMode = mode;
            }
            break;
        }
        case kTrackReal:
        case kTrackColour: {
            float value = 0.0f;
            uint32_t colour = 0;
            if (kind == kTrackReal)
                value = r.Next<float>();
            else
                colour = r.Next<uint32_t>();
            const bool embedded = r.Next<int32_t>() != 0;
            const int32_t curveIndex = r.Next<int32_t>();
            if (key != nullptr) {
                if (kind == kTrackReal)
                    key->value = value;
                else
                    key->colour = colour;
                key->embeddedCurve = embedded;
                key->curveIndex = curveIndex;
            }
            if (embedded && r.ok) {
                if (key == nullptr) {
                    if (!AnimCurve_CheckEmbedded(r.image, &r.at))
                        return Fail("an embedded curve runs past the file");
                    break;
                }
                key->curve = AnimCurve_LoadEmbedded(r.image, &r.at, false);
                if (key->curve == nullptr)
                    return Fail("an embedded curve runs past the file");
                GC_WriteBarrier(key, key->curve);
            }
            break;
        }
        case kTrackBool: {
            const bool flag = (r.Next<uint32_t>() & 0xFF) != 0;
            if (key != nullptr)
                key->flag = flag;
            break;
        }
        case kTrackString: {
            const char* text = r.Text();
            if (key != nullptr)
                key->text = Copy(text);
            break;
        }
        case kTrackText: {
            const char* text = r.Text();
            const bool wrap = r.Next<int32_t>() == 1;
            const int32_t alignment = r.Next<int32_t>(), font = r.Next<int32_t>();
            if (key != nullptr) {
                key->text = Copy(text);
                key->flag = wrap;
                key->alignment = alignment;
                key->fontIndex = font;
            }
            break;
        }
        default: { // one word: sprite, sequence, image, object or particle-system index
            const int32_t index = r.Next<int32_t>();
            if (key != nullptr)
                key->index = index;
            break;
        }
        }
        return r.ok;
    }

    // Keyframe records into the store (read past without one); event
    // keyframes have no length and snap to the end when within 0.0002 of it.
    bool ReadKeyframes(CKeyFrameStore* store, int32_t kind, bool events, float sequenceLength)
    {
        const uint32_t count = r.Next<uint32_t>();
        if (!r.Fits(count, 20))
            return Fail("a keyframe count runs past the file");
        for (uint32_t i = 0; i < count; ++i) {
            CKeyframe* keyframe = store != nullptr ? new CKeyframe(kind) : nullptr;
            const float frame = r.Next<float>(), length = r.Next<float>();
            const bool stretch = r.Next<int32_t>() != 0, disabled = r.Next<int32_t>() != 0;
            const uint32_t channels = r.Next<uint32_t>();
            if (!r.Fits(channels, 8)) {
                Release(keyframe);
                return Fail("a channel count runs past the file");
            }
            for (uint32_t c = 0; c < channels; ++c) {
                const int32_t channel = r.Next<int32_t>();
                CTrackKey* key = nullptr;
                if (keyframe != nullptr) {
                    key = new CTrackKey(kind);
                    key->channel = channel;
                }
                const bool read = ReadKey(kind, key);
                if (keyframe != nullptr)
                    keyframe->SetChannel(key);
                if (!read) {
                    Release(keyframe);
                    return false;
                }
            }
            if (keyframe == nullptr)
                continue;
            keyframe->frame = frame;
            keyframe->length = length;
            keyframe->stretch = stretch;
            keyframe->disabled = disabled;
            if (events) {
                if (sequenceLength > keyframe->frame && keyframe->frame > sequenceLength - 0.0002f)
                    keyframe->frame = sequenceLength;
                keyframe->length = 0.0f;
            }
            if (!store->Add(keyframe))
                Release(keyframe); // a frame already present
        }
        return r.ok;
    }

    static void Release(CKeyframe* keyframe)
    {
        if (!SequenceObjects_Collected())
            delete keyframe;
    }

    // A track and its sub-tracks, ids in depth-first order; checking, only
    // the id is taken (null answered also then: `ok` tells).
    CSequenceTrack* ReadTrack(int depth)
    {
        if (depth > kMaxTrackDepth) {
            Fail("tracks nest too deeply");
            return nullptr;
        }
        const int32_t type = TrackTypeOf(r.Text());
        if (!r.ok)
            return nullptr;
        if (type == 0) {
            Fail("a track names no known track kind");
            return nullptr;
        }
        if (plan != nullptr) {
            ++nextTrackId; // the id the build gives this track
            ReadTrackBody(nullptr, type, depth);
            return nullptr;
        }
        auto* track = from != nullptr ? new CSequenceTrack(type, nextTrackId++) : new CSequenceTrack(type);
        if (!ReadTrackBody(track, type, depth)) {
            ReleaseTrack(track);
            return nullptr;
        }
        return track;
    }

    static void ReleaseTrack(CSequenceTrack* track)
    {
        if (!SequenceObjects_Collected())
            delete track;
    }

    bool ReadTrackBody(CSequenceTrack* track, int32_t type, int depth)
    {
        const char* name = r.Text();
        const int32_t subType = r.Next<int32_t>(), traits = r.Next<int32_t>();
        const bool creationTrack = r.Next<int32_t>() != 0;
        if (track != nullptr) {
            track->name = Copy(name);
            track->DeriveSubType();
            track->subType = subType;
            track->traits = traits;
            track->creationTrack = creationTrack;
        }
        const uint32_t tags = r.Next<uint32_t>();
        const uint32_t curves = r.Next<uint32_t>();
        const uint32_t subTracks = r.Next<uint32_t>();
        if (!r.Fits(tags, 4) || !r.Fits(curves, 4) || !r.Fits(subTracks, 32))
            return Fail("a track's counts run past the file");
        if (track != nullptr)
            track->hasTags = tags > 0;
        for (uint32_t i = 0; i < tags; ++i) {
            const int32_t tag = r.Next<int32_t>();
            if (tag == 0) {
                const int32_t link = r.Next<int32_t>();
                links.push_back(link);
                if (track != nullptr) {
                    track->linked = true;
                    track->linkedTrackId = link;
                    track->linkedTrack = nullptr;
                }
            } else if (track != nullptr && tag == 1) {
                track->invisible = true;
            } else if (track != nullptr && tag == 2) {
                track->disabled = true;
            } // no tag of another kind
        }
        for (uint32_t i = 0; i < curves; ++i) {
            const char* model = r.Text();
            if (model == nullptr || std::strcmp(model, "OVAnimCurve") != 0)
                continue;
            if (track == nullptr) {
                plan->buildAtLoad = true; // the curve takes a place in the curve table
                if (!AnimCurve_CheckEmbedded(r.image, &r.at))
                    return Fail("an embedded curve runs past the file");
                continue;
            }
            CAnimCurve* curve = AnimCurve_LoadEmbedded(r.image, &r.at, true);
            if (curve == nullptr)
                return Fail("an embedded curve runs past the file");
            track->ownedCurves.push_back(curve);
            GC_WriteBarrier(track, curve);
        }
        for (uint32_t i = 0; i < subTracks && r.ok; ++i) {
            CSequenceTrack* sub = ReadTrack(depth + 1);
            if (!r.ok)
                return false;
            if (track == nullptr)
                continue;
            sub->parent = track;
            track->subTracks.insert(track->subTracks.begin(), sub);
            GC_WriteBarrier(track, sub);
        }
        if (!r.ok || !SequenceKind_IsKeyed(type))
            return r.ok;
        r.at = (r.at + 3u) & ~3u; // from the file's start
        const int32_t interpolation = type == kTrackReal || type == kTrackColour ? r.Next<int32_t>() : 0;
        if (track == nullptr)
            return ReadKeyframes(nullptr, type, false, 0.0f);
        track->interpolation = interpolation;
        // Linked tracks hand their keyframes to the end of their link as it
        // resolves now. A held sequence links only among its own tracks (else
        // it is built at load), so a late build finds what the load would.
        CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
        if (store == nullptr || store->kind != track->type)
            store = track->keyframeStore;
        return ReadKeyframes(store, track->type, false, 0.0f);
    }

    // Into the sequence, or checked into the plan with no sequence.
    bool ReadSequence(CSequence* s)
    {
        const char* name = r.Text();
        const int32_t loopmode = r.Next<int32_t>();
        const float playbackSpeed = r.Next<float>();
        const int32_t playbackSpeedType = r.Next<int32_t>();
        const float length = r.Next<float>();
        const int32_t xorigin = r.Next<int32_t>(), yorigin = r.Next<int32_t>();
        const float volume = r.Next<float>();
        if (s != nullptr) {
            s->name = Copy(name);
            s->loopmode = loopmode;
            s->playbackSpeed = playbackSpeed;
            s->playbackSpeedType = playbackSpeedType;
            s->length = length;
            s->xorigin = float(xorigin);
            s->yorigin = float(yorigin);
            s->volume = volume;
        } else {
            plan->name = Copy(name);
        }
        if (!ReadKeyframes(s != nullptr ? s->messageEventKeyframes : nullptr, kKeyMessage, true, length))
            return false;
        const uint32_t tracks = r.Next<uint32_t>();
        if (!r.Fits(tracks, 32))
            return Fail("a track count runs past the file");
        for (uint32_t i = 0; i < tracks; ++i) {
            CSequenceTrack* track = ReadTrack(0);
            if (!r.ok)
                return false;
            if (s == nullptr)
                continue;
            s->tracks.insert(s->tracks.begin(), track);
            GC_WriteBarrier(s, track);
        }
        const uint32_t entries = r.Next<uint32_t>();
        if (!r.Fits(entries, 8))
            return Fail("an event count runs past the file");
        int32_t eventFunctionCount = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const int32_t kind = r.Next<int32_t>();
            const char* function = r.Text();
            if (function == nullptr || *function == '\0')
                continue;
            ++eventFunctionCount;
            int id = -1;
            if (from == nullptr && kind >= 0 && kind < kSequenceEventMemberCount && FindFunction(function, &id)) {
                if (s != nullptr)
                    s->eventFunctions[kind] = id;
                else
                    plan->eventFunctions.emplace_back(kind, id);
            }
        }
        if (s != nullptr) {
            s->eventFunctionCount = eventFunctionCount;
            // A checked record takes the functions the load found.
            if (from != nullptr)
                for (const auto& [kind, id] : from->eventFunctions)
                    s->eventFunctions[kind] = id;
        } else {
            plan->eventFunctionCount = eventFunctionCount;
        }
        return ReadKeyframes(s != nullptr ? s->momentKeyframes : nullptr, kKeyMoment, true, length) && r.ok;
    }

    void LogRefusal(uint32_t at) const
    {
        DebugLogConsole.Output("Sequence record at %u refused: %s\n", at,
                               failure != nullptr ? failure : "it runs past the file");
    }
};

bool g_OnFirstUse = true;
bool g_Prepared = false; // Sequences_Prepare ran since the last load

} // namespace

bool Sequence_LoadFromData(CSequence* sequence, const GameDataImage& image, uint32_t at)
{
    if (sequence == nullptr)
        return false;
    Loader l(image, at);
    if (l.ReadSequence(sequence))
        return true;
    l.LogRefusal(at);
    return false;
}

bool Sequence_CheckRecord(const GameDataImage& image, uint32_t at, int32_t firstTrackId, SequencePlan* plan)
{
    *plan = SequencePlan{};
    plan->data = image.data;
    plan->size = image.size;
    plan->at = at;
    plan->firstTrackId = firstTrackId;
    Loader l(image, at, plan);
    l.nextTrackId = firstTrackId;
    if (!l.ReadSequence(nullptr)) {
        l.LogRefusal(at);
        return false;
    }
    plan->trackCount = l.nextTrackId - firstTrackId;
    for (int32_t link : l.links)
        if (link < firstTrackId || link >= l.nextTrackId)
            plan->buildAtLoad = true; // its keyframes would go where the link resolves at load
    return true;
}

CSequence* Sequence_BuildHeld(int32_t index)
{
    const SequencePlan* held = SequenceManager_HeldPlan(index);
    if (held == nullptr)
        return nullptr;
    const SequencePlan plan = *held;
    CSequence* s = SequenceManager_FillHeld(index);
    const GameDataImage image{{plan.data, plan.size}};
    Loader l(image, plan.at, nullptr, &plan);
    l.nextTrackId = plan.firstTrackId;
    if (!l.ReadSequence(s))
        l.LogRefusal(plan.at); // the load's check took it: the image changed since
    s->index = index;
    s->fromGameData = true;
    if (Sequences_Prepared())
        Sequence_Prepare(s);
    return s;
}

void Sequence_SetBuildOnFirstUse(bool onFirstUse) { g_OnFirstUse = onFirstUse; }

bool Sequence_BuildOnFirstUse() { return g_OnFirstUse; }

bool Sequences_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    SequenceManager_FreeSequences();
    g_Prepared = false;
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(4, &count, &offsets))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at != 0 && g_OnFirstUse) {
            SequencePlan plan;
            if (!Sequence_CheckRecord(image, at, SequenceTrack_NextId(), &plan)) {
                SequenceManager_FreeSequences(); // no sequence of a refused chunk stays
                return false;
            }
            SequenceTrack_ReserveIds(plan.trackCount);
            const int32_t slot = SequenceManager_HoldSequence(std::move(plan));
            if (SequenceManager_HeldPlan(slot)->buildAtLoad)
                Sequence_BuildHeld(slot);
            continue;
        }
        CSequence* s = SequenceManager_CreateSequence();
        if (at != 0 && !Sequence_LoadFromData(s, image, at)) {
            SequenceManager_FreeSequences(); // no sequence of a refused chunk stays
            return false;
        }
        s->index = int32_t(i);
        s->fromGameData = true;
    }
    return true;
}

namespace {

// A method value for a function id, unbound; false when none could be made.
bool MethodFor(int32_t id, RValue* out)
{
    if (g_ValueCodeHooks.builtinMethod == nullptr)
        return false;
    RValue args[2];
    RValue_Set(&args[0], KIND_UNDEFINED, 0);
    RValue_FromReal(&args[1], id);
    RValue_Set(out, KIND_UNDEFINED, 0);
    g_ValueCodeHooks.builtinMethod(*out, nullptr, nullptr, 2, args);
    return RValue_Kind(out) == KIND_OBJECT && out->obj != nullptr;
}

} // namespace

void Sequence_Prepare(CSequence* s)
{
    for (const auto& [kind, id] : s->eventFunctions) {
        RValue method;
        if (MethodFor(id, &method))
            s->AddValue(kSequenceEventMembers[kind], &method, 0);
    }
    for (CKeyframe* k : s->momentKeyframes->keyframes) {
        CTrackKey* key = k->First();
        if (key == nullptr || !key->text)
            continue;
        int id = -1;
        RValue method;
        if (FindFunction(key->text->c_str(), &id) && MethodFor(id, &method)) {
            key->AddValue("event", &method, 0);
            GC_WriteBarrier(key, method.obj);
        }
        key->text.reset();
    }
}

bool Sequences_Prepared() { return g_Prepared; }

bool Sequences_Prepare()
{
    SpriteSequences_Prepare();
    // A held sequence is prepared when it is built.
    for (int32_t i = 0; i < Sequence_Capacity(); ++i)
        if (CSequence* s = SequenceManager_PeekSequence(i))
            Sequence_Prepare(s);
    g_Prepared = true;
    return true;
}
