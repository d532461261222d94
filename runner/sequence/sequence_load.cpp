// The SEQN chunk and the sequence records (also carried by sprites): every
// count is checked against what is left of the file, sub-tracks nest to a
// bounded depth, and a record of an unknown track kind refuses the chunk,
// since nothing in it says how long it is.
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

int32_t TrackTypeOf(const std::optional<std::string>& model)
{
    if (!model || model->size() < 2)
        return 0;
    for (const auto& m : kTrackModels)
        if (model->compare(2, std::string::npos, m.model) == 0)
            return m.type;
    return 0;
}

struct Loader {
    GameRecordReader r;
    const char* failure = nullptr;

    bool Fail(const char* why)
    {
        if (failure == nullptr)
            failure = why;
        r.ok = false;
        return false;
    }

    // A key's data after its channel number.
    bool ReadKey(CTrackKey* key)
    {
        switch (key->kind) {
        case kKeyMessage: {
            const uint32_t n = r.Next<uint32_t>();
            if (!r.Fits(n, 4))
                return Fail("a message count runs past the file");
            for (uint32_t i = 0; i < n; ++i)
                key->events.push_back(r.Name().value_or(""));
            break;
        }
        case kKeyMoment:
            if (r.Next<int32_t>() > 0)
                key->text = r.Name();
            break;
        case kTrackAudio:
            key->index = r.Next<int32_t>();
            key->emitterIndex = r.Next<int32_t>();
            key->playbackMode = r.Next<int32_t>();
            break;
        case kTrackReal:
        case kTrackColour:
            if (key->kind == kTrackReal)
                key->value = r.Next<float>();
            else
                key->colour = r.Next<uint32_t>();
            key->embeddedCurve = r.Next<int32_t>() != 0;
            key->curveIndex = r.Next<int32_t>();
            if (key->embeddedCurve && r.ok) {
                key->curve = AnimCurve_LoadEmbedded(r.image, &r.at, false);
                if (key->curve == nullptr)
                    return Fail("an embedded curve runs past the file");
                GC_WriteBarrier(key, key->curve);
            }
            break;
        case kTrackBool:
            key->flag = (r.Next<uint32_t>() & 0xFF) != 0;
            break;
        case kTrackString:
            key->text = r.Name();
            break;
        case kTrackText:
            key->text = r.Name();
            key->flag = r.Next<int32_t>() == 1;
            key->alignment = r.Next<int32_t>();
            key->fontIndex = r.Next<int32_t>();
            break;
        default: // one word: sprite, sequence, image, object or particle-system index
            key->index = r.Next<int32_t>();
            break;
        }
        return r.ok;
    }

    // Keyframe records into the store; event keyframes have no length and
    // snap to the end when within 0.0002 of it.
    bool ReadKeyframes(CKeyFrameStore* store, int32_t kind, bool events, float sequenceLength)
    {
        const uint32_t count = r.Next<uint32_t>();
        if (!r.Fits(count, 20))
            return Fail("a keyframe count runs past the file");
        for (uint32_t i = 0; i < count; ++i) {
            auto* keyframe = new CKeyframe(kind);
            keyframe->frame = r.Next<float>();
            keyframe->length = r.Next<float>();
            keyframe->stretch = r.Next<int32_t>() != 0;
            keyframe->disabled = r.Next<int32_t>() != 0;
            const uint32_t channels = r.Next<uint32_t>();
            if (!r.Fits(channels, 8)) {
                Release(keyframe);
                return Fail("a channel count runs past the file");
            }
            for (uint32_t c = 0; c < channels; ++c) {
                auto* key = new CTrackKey(kind);
                key->channel = r.Next<int32_t>();
                const bool read = ReadKey(key);
                keyframe->SetChannel(key);
                if (!read) {
                    Release(keyframe);
                    return false;
                }
            }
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

    CSequenceTrack* ReadTrack(int depth)
    {
        if (depth > kMaxTrackDepth) {
            Fail("tracks nest too deeply");
            return nullptr;
        }
        const int32_t type = TrackTypeOf(r.Name());
        if (!r.ok)
            return nullptr;
        if (type == 0) {
            Fail("a track names no known track kind");
            return nullptr;
        }
        auto* track = new CSequenceTrack(type);
        if (!ReadTrackBody(track, depth)) {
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

    bool ReadTrackBody(CSequenceTrack* track, int depth)
    {
        track->name = r.Name();
        track->DeriveSubType();
        track->subType = r.Next<int32_t>();
        track->traits = r.Next<int32_t>();
        track->creationTrack = r.Next<int32_t>() != 0;
        const uint32_t tags = r.Next<uint32_t>();
        const uint32_t curves = r.Next<uint32_t>();
        const uint32_t subTracks = r.Next<uint32_t>();
        if (!r.Fits(tags, 4) || !r.Fits(curves, 4) || !r.Fits(subTracks, 32))
            return Fail("a track's counts run past the file");
        track->hasTags = tags > 0;
        for (uint32_t i = 0; i < tags; ++i) {
            switch (r.Next<int32_t>()) {
            case 0:
                track->linked = true;
                track->linkedTrackId = r.Next<int32_t>();
                track->linkedTrack = nullptr;
                break;
            case 1: track->invisible = true; break;
            case 2: track->disabled = true; break;
            default: break; // no tag of another kind
            }
        }
        for (uint32_t i = 0; i < curves; ++i) {
            const std::optional<std::string> model = r.Name();
            if (!model || *model != "OVAnimCurve")
                continue;
            CAnimCurve* curve = AnimCurve_LoadEmbedded(r.image, &r.at, true);
            if (curve == nullptr)
                return Fail("an embedded curve runs past the file");
            track->ownedCurves.push_back(curve);
            GC_WriteBarrier(track, curve);
        }
        for (uint32_t i = 0; i < subTracks && r.ok; ++i) {
            CSequenceTrack* sub = ReadTrack(depth + 1);
            if (sub == nullptr)
                return false;
            sub->parent = track;
            track->subTracks.insert(track->subTracks.begin(), sub);
            GC_WriteBarrier(track, sub);
        }
        if (!r.ok || !SequenceKind_IsKeyed(track->type))
            return r.ok;
        r.at = (r.at + 3u) & ~3u; // from the file's start
        if (track->type == kTrackReal || track->type == kTrackColour)
            track->interpolation = r.Next<int32_t>();
        // Linked tracks hand their keyframes to the end of their link as it resolves now.
        CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
        if (store == nullptr || store->kind != track->type)
            store = track->keyframeStore;
        return ReadKeyframes(store, track->type, false, 0.0f);
    }

    bool ReadSequence(CSequence* s)
    {
        s->name = r.Name();
        s->loopmode = r.Next<int32_t>();
        s->playbackSpeed = r.Next<float>();
        s->playbackSpeedType = r.Next<int32_t>();
        s->length = r.Next<float>();
        s->xorigin = float(r.Next<int32_t>());
        s->yorigin = float(r.Next<int32_t>());
        s->volume = r.Next<float>();
        if (!ReadKeyframes(s->messageEventKeyframes, kKeyMessage, true, s->length))
            return false;
        const uint32_t tracks = r.Next<uint32_t>();
        if (!r.Fits(tracks, 32))
            return Fail("a track count runs past the file");
        for (uint32_t i = 0; i < tracks; ++i) {
            CSequenceTrack* track = ReadTrack(0);
            if (track == nullptr)
                return false;
            s->tracks.insert(s->tracks.begin(), track);
            GC_WriteBarrier(s, track);
        }
        const uint32_t entries = r.Next<uint32_t>();
        if (!r.Fits(entries, 8))
            return Fail("an event count runs past the file");
        s->eventFunctionCount = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const int32_t kind = r.Next<int32_t>();
            const std::optional<std::string> name = r.Name();
            if (!name || name->empty())
                continue;
            ++s->eventFunctionCount;
            int id = -1;
            if (kind >= 0 && kind < kSequenceEventMemberCount && FindFunction(name->c_str(), &id))
                s->eventFunctions[kind] = id;
        }
        return ReadKeyframes(s->momentKeyframes, kKeyMoment, true, s->length) && r.ok;
    }
};

} // namespace

bool Sequence_LoadFromData(CSequence* sequence, const GameDataImage& image, uint32_t at)
{
    if (sequence == nullptr)
        return false;
    Loader l{{image, at}};
    if (l.ReadSequence(sequence))
        return true;
    DebugLogConsole.Output("Sequence record at %u refused: %s\n", at,
                           l.failure != nullptr ? l.failure : "it runs past the file");
    return false;
}

bool Sequences_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    SequenceManager_FreeSequences();
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(4, &count, &offsets))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CSequence* s = SequenceManager_CreateSequence();
        const uint32_t at = offsets.Word(i);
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

bool Sequences_Prepare()
{
    SpriteSequences_Prepare();
    for (int32_t i = 0; i < Sequence_Capacity(); ++i) {
        CSequence* s = SequenceManager_GetSequence(i);
        if (s == nullptr)
            continue;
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
    return true;
}
