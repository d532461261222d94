// The script faces of the sequence objects: each class's name, prototype
// and properties that read and write the native fields.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "anim/anim_curve.h"
#include "anim/script_face.h"
#include "room/layers.h"
#include "room/room.h"
#include "core/instance.h"
#include "value/console.h"

#include <cmath>
#include <iterator>

using namespace script_face;

namespace {

void SetInt32(RValue* v, int32_t i)
{
    RValue_FreeIfRef(v);
    RValue_Set(v, KIND_INT32, i);
}

constexpr const char* kRangeMessage = "trying to access index %d from an array with %d elements";

template <class T>
T* Self(TBObjectBase* self)
{
    return static_cast<T*>(self);
}

#define PROPERTY(name) RValue* name(TBObjectBase* self, TBObjectBase*, RValue* result, int argc, RValue** args)
#define GET_INDEX IndexArg(argc, args, 0)
#define SET_INDEX IndexArg(argc, args, 1)

RValue* Number(RValue* result, int32_t index, double value)
{
    if (!RefuseIndex(index))
        RValue_FromReal(result, value);
    return result;
}

RValue* Text(RValue* result, int32_t index, const std::optional<std::string>& text)
{
    if (!RefuseIndex(index))
        RValue_CreateString(result, text ? text->c_str() : "");
    return result;
}

RValue* ObjectOr(RValue* result, int32_t index, TBObjectBase* object)
{
    if (RefuseIndex(index))
        return result;
    if (object != nullptr)
        RValue_FromCachedObject(result, object);
    else
        RValue_FromReal(result, -1.0);
    return result;
}

// A ranged integer: out of range is said on the debug console and ignored.
void SetRanged(int32_t* field, RValue* value, int32_t lo, int32_t hi, const char* message)
{
    const int32_t n = RValue_GetInt32(value);
    if (n >= lo && n <= hi)
        *field = n;
    else
        DebugLogConsole.Output(message, RValue_GetReal(value));
}

// Keyframe list writes: keyframes of the store's kind, kept in frame order.
void WriteKeyframes(CKeyFrameStore* store, RValue* value, int32_t index, const char* corrupted)
{
    if (index != INT32_MIN) {
        Error_Report("Can't currently set an individual element of the keyframes property");
        return;
    }
    if (store == nullptr) {
        Error_Report("%s", corrupted);
        return;
    }
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr)
        return;
    const RefDynamicArrayOfRValue* array = value->arr;
    std::vector<CKeyframe*> taken;
    for (int32_t i = 0; i < array->length; ++i) {
        const RValue& item = array->items[i];
        // A keyframe of another kind would have its keys read as this store's kind.
        if (RValue_Kind(&item) != KIND_OBJECT || item.obj == nullptr || item.obj->objectKind != kObjectKindKeyframe ||
            static_cast<CKeyframe*>(item.obj)->kind != store->kind) {
            Error_Report("Invalid value found in keyframe array passed to keyframes property");
            return;
        }
        taken.push_back(static_cast<CKeyframe*>(item.obj));
    }
    // The queries rely on frame order.
    std::stable_sort(taken.begin(), taken.end(), [](const CKeyframe* a, const CKeyframe* b) { return a->frame < b->frame; });
    store->keyframes = std::move(taken);
    for (CKeyframe* k : store->keyframes)
        GC_WriteBarrier(store, k);
}

// A track list write refuses a track that already sits in another list or twice in this one.
bool WriteTracks(TBObjectBase* owner, std::vector<CSequenceTrack*>* list, RValue* value, int32_t index,
                 bool reverse, CSequenceTrack* parent)
{
    std::vector<CSequenceTrack*> taken;
    if (!WriteList(owner, &taken, value, index, kObjectKindTrack, "tracks",
                   "Entry %d in array passed to tracks property is not a track"))
        return false;
    if (reverse)
        std::reverse(taken.begin(), taken.end());
    *list = std::move(taken);
    if (parent != nullptr)
        for (CSequenceTrack* t : *list)
            t->parent = parent;
    return true;
}

// --- sequences ---
PROPERTY(SeqGetName) { return Text(result, GET_INDEX, Self<CSequence>(self)->name); }
PROPERTY(SeqSetName)
{
    if (!RefuseIndex(SET_INDEX))
        StoreText(&Self<CSequence>(self)->name, args[0]);
    return result;
}
PROPERTY(SeqGetLoopmode) { return Number(result, GET_INDEX, Self<CSequence>(self)->loopmode); }
PROPERTY(SeqSetLoopmode)
{
    if (!RefuseIndex(SET_INDEX))
        SetRanged(&Self<CSequence>(self)->loopmode, args[0], 0, 2,
                  "Trying to set loopmode property of sequence to out-of-bounds value %f\n");
    return result;
}
PROPERTY(SeqGetSpeedType) { return Number(result, GET_INDEX, Self<CSequence>(self)->playbackSpeedType); }
PROPERTY(SeqSetSpeedType)
{
    if (!RefuseIndex(SET_INDEX))
        SetRanged(&Self<CSequence>(self)->playbackSpeedType, args[0], 0, 1,
                  "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n");
    return result;
}
// Floats, with the lowest value stored (a value below it stores it).
template <float CSequence::*Field, int kFloor>
PROPERTY(SeqGetFloat)
{
    return Number(result, GET_INDEX, Self<CSequence>(self)->*Field);
}
template <float CSequence::*Field, int kFloor>
PROPERTY(SeqSetFloat)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    float v = float(RValue_GetReal(args[0]));
    if (kFloor == 0 && !(v > 0.0f))
        v = 0.0f;
    Self<CSequence>(self)->*Field = v;
    return result;
}
constexpr int kNoFloor = 1;
PROPERTY(SeqGetMessages)
{
    return ReadList(result, Self<CSequence>(self)->messageEventKeyframes->keyframes, GET_INDEX, kRangeMessage);
}
PROPERTY(SeqSetMessages)
{
    WriteKeyframes(Self<CSequence>(self)->messageEventKeyframes, args[0], SET_INDEX, "Sequence data is corrupted");
    return result;
}
PROPERTY(SeqGetMoments)
{
    return ReadList(result, Self<CSequence>(self)->momentKeyframes->keyframes, GET_INDEX, kRangeMessage);
}
PROPERTY(SeqSetMoments)
{
    WriteKeyframes(Self<CSequence>(self)->momentKeyframes, args[0], SET_INDEX, "Sequence data is corrupted");
    return result;
}
PROPERTY(SeqGetTracks) { return ReadList(result, Self<CSequence>(self)->tracks, GET_INDEX, kRangeMessage); }
PROPERTY(SeqSetTracks)
{
    auto* s = Self<CSequence>(self);
    WriteTracks(s, &s->tracks, args[0], SET_INDEX, true, nullptr);
    return result;
}

constexpr NativeProperty kSequenceProperties[] = {
    {"name", SeqGetName, SeqSetName},
    {"loopmode", SeqGetLoopmode, SeqSetLoopmode},
    {"playbackSpeed", SeqGetFloat<&CSequence::playbackSpeed, kNoFloor>, SeqSetFloat<&CSequence::playbackSpeed, kNoFloor>},
    {"playbackSpeedType", SeqGetSpeedType, SeqSetSpeedType},
    {"length", SeqGetFloat<&CSequence::length, 0>, SeqSetFloat<&CSequence::length, 0>},
    {"xorigin", SeqGetFloat<&CSequence::xorigin, kNoFloor>, SeqSetFloat<&CSequence::xorigin, kNoFloor>},
    {"yorigin", SeqGetFloat<&CSequence::yorigin, kNoFloor>, SeqSetFloat<&CSequence::yorigin, kNoFloor>},
    {"volume", SeqGetFloat<&CSequence::volume, 0>, SeqSetFloat<&CSequence::volume, 0>},
    {"messageEventKeyframes", SeqGetMessages, SeqSetMessages},
    {"momentKeyframes", SeqGetMoments, SeqSetMoments},
    {"tracks", SeqGetTracks, SeqSetTracks},
};

// --- sequence instances ---
PROPERTY(InstGetSequence)
{
    if (RefuseIndex(GET_INDEX))
        return result;
    auto* i = Self<CSequenceInstance>(self);
    if (CSequence* s = SequenceManager_GetSequence(i->sequence))
        RValue_FromCachedObject(result, s);
    else
        RValue_FromReal(result, i->sequence);
    return result;
}
PROPERTY(InstSetSequence)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* i = Self<CSequenceInstance>(self);
    int32_t index;
    if (RValue_Kind(args[0]) == KIND_OBJECT) {
        TBObjectBase* o = args[0]->obj;
        if (o == nullptr || o->objectKind != kObjectKindSequence) {
            DebugLogConsole.Output(o == nullptr ? "sequence property - invalid sequence specified\n"
                                                : "sequence property - specified object is not a sequence\n");
            return result;
        }
        index = static_cast<CSequence*>(o)->index;
    } else {
        index = RValue_GetInt32(args[0]);
        if (!Sequence_Exists(index)) {
            DebugLogConsole.Output("sequence property - specified sequence does not exist\n");
            return result;
        }
    }
    i->sequence = index;
    if (CSequence* s = SequenceManager_GetSequence(index))
        GC_WriteBarrier(i, s);
    DebugLogConsole.Output("setting sequence ID %d!!!\n", index);
    return result;
}
template <float CSequenceInstance::*Field>
PROPERTY(InstGetFloat)
{
    return Number(result, GET_INDEX, Self<CSequenceInstance>(self)->*Field);
}
PROPERTY(InstSetHead)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* i = Self<CSequenceInstance>(self);
    float h = float(RValue_GetReal(args[0]));
    if (!(h > 0.0f))
        h = 0.0f;
    if (const CSequence* s = SequenceManager_GetSequence(i->sequence); s != nullptr && !(h < s->length))
        h = s->length;
    i->headPosition = i->lastHeadPosition = h;
    return result;
}
PROPERTY(InstSetDirection)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    const double d = RValue_GetReal(args[0]);
    if (d > 0.0)
        Self<CSequenceInstance>(self)->headDirection = 1.0f;
    else if (d < 0.0)
        Self<CSequenceInstance>(self)->headDirection = -1.0f;
    return result;
}
PROPERTY(InstSetSpeedScale)
{
    if (!RefuseIndex(SET_INDEX))
        Self<CSequenceInstance>(self)->speedScale = float(RValue_GetReal(args[0]));
    return result;
}
PROPERTY(InstSetVolume)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    const float v = float(RValue_GetReal(args[0]));
    Self<CSequenceInstance>(self)->volume = v > 0.0f ? v : 0.0f;
    return result;
}
PROPERTY(InstGetPaused) { return Number(result, GET_INDEX, Self<CSequenceInstance>(self)->paused ? 1 : 0); }
PROPERTY(InstGetFinished) { return Number(result, GET_INDEX, Self<CSequenceInstance>(self)->finished ? 1 : 0); }
PROPERTY(InstGetActiveTracks)
{
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* n = Self<CSequenceInstance>(self)->activeTracks; n != nullptr; n = n->next)
        nodes.push_back(n);
    return ReadList(result, nodes, GET_INDEX, kRangeMessage);
}
PROPERTY(InstGetElementId)
{
    if (RefuseIndex(GET_INDEX))
        return result;
    auto* i = Self<CSequenceInstance>(self);
    int32_t found = -1;
    if (CRoom* room = Instances_CurrentRoom()) {
        auto holds = [&](CLayerElementBase* e) {
            return e != nullptr && e->kind == kLayerElementSequence &&
                   static_cast<CLayerSequenceElement*>(e)->instanceId == i->id;
        };
        if (i->elementId != -1 && holds(Layer_FindElementWithLayer(room, i->elementId, nullptr)))
            found = i->elementId;
        for (CLayer* l = room->layerFirst; found == -1 && l != nullptr; l = l->next)
            for (CLayerElementBase* e = l->first; e != nullptr; e = e->next)
                if (holds(e)) {
                    found = e->id;
                    break;
                }
    }
    i->elementId = found;
    RValue_FromReal(result, found);
    return result;
}
PROPERTY(InstGetEventData) { return Number(result, GET_INDEX, Sequence_EventDataMap()); }

constexpr NativeProperty kInstanceProperties[] = {
    {"sequence", InstGetSequence, InstSetSequence},
    {"headPosition", InstGetFloat<&CSequenceInstance::headPosition>, InstSetHead},
    {"headDirection", InstGetFloat<&CSequenceInstance::headDirection>, InstSetDirection},
    {"speedScale", InstGetFloat<&CSequenceInstance::speedScale>, InstSetSpeedScale},
    {"volume", InstGetFloat<&CSequenceInstance::volume>, InstSetVolume},
    {"paused", InstGetPaused, nullptr},
    {"finished", InstGetFinished, nullptr},
    {"activeTracks", InstGetActiveTracks, nullptr},
    {"elementID", InstGetElementId, nullptr},
    {"event_data", InstGetEventData, nullptr},
};

// --- tracks ---
PROPERTY(TrackGetType) { return Number(result, GET_INDEX, Self<CSequenceTrack>(self)->type); }
PROPERTY(TrackGetName) { return Text(result, GET_INDEX, Self<CSequenceTrack>(self)->name); }
PROPERTY(TrackSetName)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* t = Self<CSequenceTrack>(self);
    StoreText(&t->name, args[0]);
    t->DeriveSubType();
    return result;
}
PROPERTY(TrackGetSubType) { return Number(result, GET_INDEX, Self<CSequenceTrack>(self)->subType); }
PROPERTY(TrackGetTraits)
{
    if (!RefuseIndex(GET_INDEX))
        SetInt32(result, Self<CSequenceTrack>(self)->traits);
    return result;
}
PROPERTY(TrackSetTraits)
{
    if (!RefuseIndex(SET_INDEX))
        Self<CSequenceTrack>(self)->traits = RValue_GetInt32(args[0]);
    return result;
}
PROPERTY(TrackGetTracks) { return ReadList(result, Self<CSequenceTrack>(self)->subTracks, GET_INDEX, kRangeMessage); }
PROPERTY(TrackSetTracks)
{
    auto* t = Self<CSequenceTrack>(self);
    WriteTracks(t, &t->subTracks, args[0], SET_INDEX, false, t);
    return result;
}
template <bool CSequenceTrack::*Tag>
PROPERTY(TrackGetShown)
{
    return Number(result, GET_INDEX, Self<CSequenceTrack>(self)->*Tag ? 0 : 1);
}
template <bool CSequenceTrack::*Tag>
PROPERTY(TrackSetShown)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* t = Self<CSequenceTrack>(self);
    t->*Tag = !RValue_GetBool(args[0]);
    t->hasTags = true;
    return result;
}
PROPERTY(TrackGetLinked)
{
    return Number(result, GET_INDEX, SequenceTrack_GetLinkedTrack(Self<CSequenceTrack>(self)) != nullptr ? 1 : 0);
}
PROPERTY(TrackGetLinkedTrack) { return ObjectOr(result, GET_INDEX, SequenceTrack_GetLinkedTrack(Self<CSequenceTrack>(self))); }
PROPERTY(TrackGetKeyframes)
{
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(Self<CSequenceTrack>(self));
    if (store == nullptr)
        return Number(result, GET_INDEX, -1);
    return ReadList(result, store->keyframes, GET_INDEX, kRangeMessage);
}
PROPERTY(TrackSetKeyframes)
{
    WriteKeyframes(SequenceTrack_GetLinkedKeyframeStore(Self<CSequenceTrack>(self)), args[0], SET_INDEX,
                   "Track data is corrupted");
    return result;
}
PROPERTY(TrackGetInterpolation) { return Number(result, GET_INDEX, Self<CSequenceTrack>(self)->interpolation); }
PROPERTY(TrackSetInterpolation)
{
    if (!RefuseIndex(SET_INDEX))
        SetRanged(&Self<CSequenceTrack>(self)->interpolation, args[0], 0, 1,
                  "Trying to set interpolation property of track to out-of-bounds value %f\n");
    return result;
}
template <CSequenceTrack* CSequenceTrack::*Part, int32_t kType>
PROPERTY(TrackGetPart)
{
    return ObjectOr(result, GET_INDEX, Self<CSequenceTrack>(self)->*Part);
}
template <CSequenceTrack* CSequenceTrack::*Part, int32_t kType>
PROPERTY(TrackSetPart)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    TBObjectBase* o = RValue_Kind(args[0]) == KIND_OBJECT ? args[0]->obj : nullptr;
    if (o == nullptr || o->objectKind != kObjectKindTrack || static_cast<CSequenceTrack*>(o)->type != kType) {
        Error_Report(kType == kTrackClipMaskMask ? "Attempting to set mask track to an invalid value"
                                                 : "Attempting to set subject track to an invalid value");
        return result;
    }
    Self<CSequenceTrack>(self)->*Part = static_cast<CSequenceTrack*>(o);
    GC_WriteBarrier(self, o);
    return result;
}

#define TRACK_ROWS                                                                                          \
    {"type", TrackGetType, nullptr}, {"name", TrackGetName, TrackSetName}, {"subType", TrackGetSubType, nullptr}, \
        {"traits", TrackGetTraits, TrackSetTraits}, {"tracks", TrackGetTracks, TrackSetTracks},               \
        {"visible", TrackGetShown<&CSequenceTrack::invisible>, TrackSetShown<&CSequenceTrack::invisible>},  \
        {"enabled", TrackGetShown<&CSequenceTrack::disabled>, TrackSetShown<&CSequenceTrack::disabled>},    \
        {"linked", TrackGetLinked, nullptr}, {"linkedTrack", TrackGetLinkedTrack, nullptr},                   \
        {"keyframes", TrackGetKeyframes, TrackSetKeyframes}

constexpr NativeProperty kTrackProperties[] = {TRACK_ROWS};
constexpr NativeProperty kParameterTrackProperties[] = {TRACK_ROWS,
                                                        {"interpolation", TrackGetInterpolation, TrackSetInterpolation}};
constexpr NativeProperty kClipMaskProperties[] = {
    TRACK_ROWS,
    {"mask", TrackGetPart<&CSequenceTrack::mask, kTrackClipMaskMask>, TrackSetPart<&CSequenceTrack::mask, kTrackClipMaskMask>},
    {"subject", TrackGetPart<&CSequenceTrack::subject, kTrackClipMaskSubject>,
     TrackSetPart<&CSequenceTrack::subject, kTrackClipMaskSubject>}};

// --- keyframes and stores ---
template <float CKeyframe::*Field>
PROPERTY(KfGetFloat)
{
    return Number(result, GET_INDEX, Self<CKeyframe>(self)->*Field);
}
template <float CKeyframe::*Field>
PROPERTY(KfSetFloat)
{
    if (!RefuseIndex(SET_INDEX))
        Self<CKeyframe>(self)->*Field = float(RValue_GetReal(args[0]));
    return result;
}
template <bool CKeyframe::*Field>
PROPERTY(KfGetBool)
{
    return Number(result, GET_INDEX, Self<CKeyframe>(self)->*Field ? 1 : 0);
}
template <bool CKeyframe::*Field>
PROPERTY(KfSetBool)
{
    if (!RefuseIndex(SET_INDEX))
        Self<CKeyframe>(self)->*Field = RValue_GetBool(args[0]);
    return result;
}
PROPERTY(KfGetChannels) { return ReadList(result, Self<CKeyframe>(self)->channels, GET_INDEX, kRangeMessage); }
PROPERTY(KfSetChannels)
{
    auto* k = Self<CKeyframe>(self);
    std::vector<CTrackKey*> taken;
    if (!WriteList(k, &taken, args[0], SET_INDEX, kObjectKindTrackKey, "channels",
                   "Entry %d in array passed to channels property is not keyframe data"))
        return result;
    for (const CTrackKey* key : taken)
        if (key->kind != k->kind) {
            Error_Report("Entry in array passed to channels property is keyframe data of another kind");
            return result;
        }
    k->channels.clear();
    for (CTrackKey* key : taken) {
        // A later key of the same channel replaces the earlier one, as in the records.
        auto same = std::find_if(k->channels.begin(), k->channels.end(),
                                 [key](const CTrackKey* held) { return held->channel == key->channel; });
        if (same != k->channels.end())
            *same = key;
        else
            k->channels.push_back(key);
    }
    k->MarkChanged();
    return result;
}

constexpr NativeProperty kKeyframeProperties[] = {
    {"frame", KfGetFloat<&CKeyframe::frame>, KfSetFloat<&CKeyframe::frame>},
    {"length", KfGetFloat<&CKeyframe::length>, KfSetFloat<&CKeyframe::length>},
    {"stretch", KfGetBool<&CKeyframe::stretch>, KfSetBool<&CKeyframe::stretch>},
    {"disabled", KfGetBool<&CKeyframe::disabled>, KfSetBool<&CKeyframe::disabled>},
    {"channels", KfGetChannels, KfSetChannels},
};

PROPERTY(StoreGetKeyframes) { return ReadList(result, Self<CKeyFrameStore>(self)->keyframes, GET_INDEX, kRangeMessage); }
PROPERTY(StoreSetKeyframes)
{
    WriteKeyframes(Self<CKeyFrameStore>(self), args[0], SET_INDEX, "Track data is corrupted");
    return result;
}
constexpr NativeProperty kStoreProperties[] = {{"keyframes", StoreGetKeyframes, StoreSetKeyframes}};

// --- keyframe data ---
template <int32_t CTrackKey::*Field>
PROPERTY(KeyGetInt)
{
    return Number(result, GET_INDEX, Self<CTrackKey>(self)->*Field);
}
template <int32_t CTrackKey::*Field>
PROPERTY(KeySetInt)
{
    if (!RefuseIndex(SET_INDEX)) {
        Self<CTrackKey>(self)->*Field = RValue_GetInt32(args[0]);
        Self<CTrackKey>(self)->MarkChanged();
    }
    return result;
}
PROPERTY(KeyGetValue)
{
    auto* k = Self<CTrackKey>(self);
    if (k->kind == kTrackString)
        return Text(result, GET_INDEX, k->text);
    return Number(result, GET_INDEX, k->kind == kTrackBool ? (k->flag ? 1.0 : 0.0) : double(k->value));
}
PROPERTY(KeySetValue)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* k = Self<CTrackKey>(self);
    if (k->kind == kTrackString)
        StoreText(&k->text, args[0]);
    else if (k->kind == kTrackBool)
        k->flag = RValue_GetBool(args[0]);
    else
        k->value = float(RValue_GetReal(args[0]));
    k->MarkChanged();
    return result;
}
PROPERTY(KeyGetText) { return Text(result, GET_INDEX, Self<CTrackKey>(self)->text); }
PROPERTY(KeySetText)
{
    if (!RefuseIndex(SET_INDEX))
        StoreText(&Self<CTrackKey>(self)->text, args[0]);
    return result;
}
PROPERTY(KeyGetWrap) { return Number(result, GET_INDEX, Self<CTrackKey>(self)->flag ? 1 : 0); }
PROPERTY(KeySetWrap)
{
    if (!RefuseIndex(SET_INDEX))
        Self<CTrackKey>(self)->flag = RValue_GetBool(args[0]);
    return result;
}
template <int kShift>
PROPERTY(KeyGetAlign)
{
    if (!RefuseIndex(GET_INDEX))
        SetInt32(result, (Self<CTrackKey>(self)->alignment >> kShift) & 0xFF);
    return result;
}
template <int kShift>
PROPERTY(KeySetAlign)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* k = Self<CTrackKey>(self);
    k->alignment = (k->alignment & ~(0xFF << kShift)) | ((RValue_GetInt32(args[0]) & 0xFF) << kShift);
    return result;
}
PROPERTY(KeyGetCurve)
{
    auto* k = Self<CTrackKey>(self);
    return ObjectOr(result, GET_INDEX, k->embeddedCurve ? k->curve : AnimCurveManager_GetCurve(k->curveIndex));
}
PROPERTY(KeySetCurve)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* k = Self<CTrackKey>(self);
    if (RValue_Kind(args[0]) == KIND_OBJECT && args[0]->obj != nullptr &&
        args[0]->obj->objectKind == kObjectKindAnimCurve) {
        auto* curve = static_cast<CAnimCurve*>(args[0]->obj);
        const bool inTable = AnimCurveManager_GetCurve(curve->index) == curve;
        k->embeddedCurve = !inTable;
        k->curve = inTable ? nullptr : curve;
        k->curveIndex = inTable ? curve->index : -1;
        GC_WriteBarrier(k, curve);
    } else {
        k->embeddedCurve = false;
        k->curve = nullptr;
        k->curveIndex = RValue_GetInt32(args[0]);
    }
    k->MarkChanged();
    return result;
}
// Colours read as an array of alpha, red, green, blue from 0 to 1; they are
// written from such an array, or as a packed number.
PROPERTY(KeyGetColour)
{
    if (RefuseIndex(GET_INDEX))
        return result;
    const uint32_t c = Self<CTrackKey>(self)->colour;
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->Resize(4);
    const int shifts[4] = {24, 0, 8, 16};
    for (int i = 0; i < 4; ++i)
        RValue_FromReal(&array->items[i], double((c >> shifts[i]) & 0xFF) / 255.0);
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_ARRAY, 0);
    result->arr = array;
    return result;
}
PROPERTY(KeySetColour)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* k = Self<CTrackKey>(self);
    if (RValue_Kind(args[0]) == KIND_ARRAY && args[0]->arr != nullptr && args[0]->arr->length >= 4) {
        const int shifts[4] = {24, 0, 8, 16};
        uint32_t c = 0;
        for (int i = 0; i < 4; ++i) {
            const double v = std::fmin(1.0, std::fmax(0.0, RValue_GetReal(&args[0]->arr->items[i])));
            c |= uint32_t(v * 255.0 + 0.5) << shifts[i];
        }
        k->colour = c;
    } else {
        k->colour = uint32_t(int64_t(RValue_GetReal(args[0])));
    }
    k->MarkChanged();
    return result;
}
PROPERTY(KeyGetEvents)
{
    if (RefuseIndex(GET_INDEX))
        return result;
    const auto& events = Self<CTrackKey>(self)->events;
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->Resize(int32_t(events.size()));
    for (size_t i = 0; i < events.size(); ++i)
        RValue_CreateString(&array->items[i], events[i].c_str());
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_ARRAY, 0);
    result->arr = array;
    return result;
}
PROPERTY(KeySetEvents)
{
    if (RefuseIndex(SET_INDEX) || RValue_Kind(args[0]) != KIND_ARRAY || args[0]->arr == nullptr)
        return result;
    std::vector<std::string> events;
    for (int32_t i = 0; i < args[0]->arr->length; ++i)
        events.emplace_back(RValue_GetStringArg(&args[0]->arr->items[i], 0));
    Self<CTrackKey>(self)->events = std::move(events);
    return result;
}

// --- evaluation nodes ---
template <float TrackEvalNode::*Field, uint8_t kGiven, bool kRebuild>
PROPERTY(NodeGetFloat)
{
    return Number(result, GET_INDEX, Self<TrackEvalNode>(self)->*Field);
}
template <float TrackEvalNode::*Field, uint8_t kGiven, bool kRebuild>
PROPERTY(NodeSetFloat)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* n = Self<TrackEvalNode>(self);
    n->*Field = float(RValue_GetReal(args[0]));
    n->givenFlags |= kGiven;
    if (kRebuild)
        SequenceNode_ComposeLocal(n);
    return result;
}

// A fixed-size array property: its elements by index, or a new array.
RValue* ReadFloats(RValue* result, int32_t index, const float* values, int count)
{
    if (index != INT32_MIN) {
        if (uint32_t(index) >= uint32_t(count))
            Error_Report("trying to access index %d from an array with %d elements", index, count);
        else
            RValue_FromReal(result, values[index]);
        return result;
    }
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->Resize(count);
    for (int i = 0; i < count; ++i)
        RValue_FromReal(&array->items[i], values[i]);
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_ARRAY, 0);
    result->arr = array;
    return result;
}

// Writes a fixed-size array property; false (nothing changed) for a bad index or array.
bool WriteFloats(RValue* value, int32_t index, float* values, int count, const char* invalid)
{
    if (index != INT32_MIN) {
        if (uint32_t(index) >= uint32_t(count)) {
            Error_Report("Trying to access index %d from an array with %d elements", index, count);
            return false;
        }
        values[index] = float(RValue_GetReal(value));
        return true;
    }
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr || value->arr->items == nullptr ||
        value->arr->length != count) {
        Error_Report("%s", invalid);
        return false;
    }
    for (int i = 0; i < count; ++i)
        values[i] = float(RValue_GetReal(&value->arr->items[i]));
    return true;
}

PROPERTY(NodeGetMatrix) { return ReadFloats(result, GET_INDEX, Self<TrackEvalNode>(self)->matrix, 16); }
PROPERTY(NodeSetMatrix)
{
    auto* n = Self<TrackEvalNode>(self);
    if (WriteFloats(args[0], SET_INDEX, n->matrix, 16, "Invalid array passed to matrix property"))
        n->paramMask |= 0xC100;
    return result;
}

// Node colours are stored red, green, blue, alpha; scripts see alpha, red, green, blue.
template <float (TrackEvalNode::*Field)[4], uint32_t kBit>
PROPERTY(NodeGetColour)
{
    const float* c = Self<TrackEvalNode>(self)->*Field;
    const float argb[4] = {c[3], c[0], c[1], c[2]};
    return ReadFloats(result, GET_INDEX, argb, 4);
}
template <float (TrackEvalNode::*Field)[4], uint32_t kBit>
PROPERTY(NodeSetColour)
{
    auto* n = Self<TrackEvalNode>(self);
    float* c = n->*Field;
    float argb[4] = {c[3], c[0], c[1], c[2]};
    const int32_t index = SET_INDEX;
    if (index == INT32_MIN && RValue_Kind(args[0]) != KIND_ARRAY) {
        const uint32_t packed = uint32_t(RValue_GetInt32(args[0]));
        for (int k = 0; k < 4; ++k)
            c[k] = float((packed >> (8 * k)) & 0xFF) / 255.0f;
        n->paramMask |= kBit;
        return result;
    }
    if (!WriteFloats(args[0], index, argb, 4,
                     kBit == 0x400 ? "Invalid array passed to colorMultiply property"
                                   : "Invalid array passed to colorAdd property"))
        return result;
    c[3] = argb[0];
    c[0] = argb[1];
    c[1] = argb[2];
    c[2] = argb[3];
    if (index == INT32_MIN)
        n->paramMask |= kBit;
    return result;
}

// Values of one track kind: the default for nodes of other kinds.
template <int32_t kKind, int kDefault, class V, V TrackEvalNode::*Field>
PROPERTY(NodeGetKind)
{
    auto* n = Self<TrackEvalNode>(self);
    const bool mine = n->track != nullptr && n->track->type == kKind;
    return Number(result, GET_INDEX, mine ? double(n->*Field) : double(kDefault));
}
PROPERTY(NodeGetNested)
{
    auto* n = Self<TrackEvalNode>(self);
    return ObjectOr(result, GET_INDEX,
                    n->track != nullptr && n->track->type == kTrackSequence ? n->nested : nullptr);
}
template <int kElement, uint32_t kBit>
PROPERTY(NodeGetText)
{
    auto* n = Self<TrackEvalNode>(self);
    const float v = kElement < 2 ? n->frameSize[kElement] : n->spacing[kElement - 2];
    return Number(result, GET_INDEX, n->track != nullptr && n->track->type == kTrackText ? double(v) : -1.0);
}
template <int kElement, uint32_t kBit>
PROPERTY(NodeSetText)
{
    if (RefuseIndex(SET_INDEX))
        return result;
    auto* n = Self<TrackEvalNode>(self);
    if (n->track == nullptr || n->track->type != kTrackText)
        return result;
    (kElement < 2 ? n->frameSize[kElement] : n->spacing[kElement - 2]) = float(RValue_GetReal(args[0]));
    n->paramMask |= kBit;
    return result;
}
PROPERTY(NodeGetTrack) { return ObjectOr(result, GET_INDEX, Self<TrackEvalNode>(self)->track); }
PROPERTY(NodeGetParent) { return ObjectOr(result, GET_INDEX, Self<TrackEvalNode>(self)->parentNode); }
PROPERTY(NodeGetChildren)
{
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* c = Self<TrackEvalNode>(self)->firstChild; c != nullptr; c = c->next)
        nodes.push_back(c);
    return ReadList(result, nodes, GET_INDEX, kRangeMessage);
}

using N = TrackEvalNode;
#define NODE_FLOAT(name, field, given, rebuild) \
    {name, NodeGetFloat<&N::field, given, rebuild>, NodeSetFloat<&N::field, given, rebuild>}
constexpr NativeProperty kNodeProperties[] = {
    NODE_FLOAT("posx", posX, 0, true),
    NODE_FLOAT("posy", posY, 0, true),
    NODE_FLOAT("rotation", rotation, 0, true),
    NODE_FLOAT("scalex", scaleX, 0, true),
    NODE_FLOAT("scaley", scaleY, 0, true),
    NODE_FLOAT("xorigin", originX, 1, true),
    NODE_FLOAT("yorigin", originY, 2, true),
    NODE_FLOAT("gain", gain, 0, false),
    NODE_FLOAT("pitch", pitch, 0, false),
    NODE_FLOAT("falloff", falloff, 0, false),
    NODE_FLOAT("imageindex", imageIndex, 8, false),
    NODE_FLOAT("imagespeed", imageSpeed, 4, false),
    {"matrix", NodeGetMatrix, NodeSetMatrix},
    {"colormultiply", NodeGetColour<&N::mul, 0x400>, NodeSetColour<&N::mul, 0x400>},
    {"colourmultiply", NodeGetColour<&N::mul, 0x400>, NodeSetColour<&N::mul, 0x400>},
    {"coloradd", NodeGetColour<&N::add, 0x200>, NodeSetColour<&N::add, 0x200>},
    {"colouradd", NodeGetColour<&N::add, 0x200>, NodeSetColour<&N::add, 0x200>},
    {"spriteIndex", NodeGetKind<kTrackGraphic, -1, int32_t, &N::spriteIndex>, nullptr},
    {"emitterIndex", NodeGetKind<kTrackAudio, -1, int32_t, &N::emitterId>, nullptr},
    {"soundIndex", NodeGetKind<kTrackAudio, -1, int32_t, &N::voiceId>, nullptr},
    {"instanceID", NodeGetKind<kTrackInstance, -4, int32_t, &N::instanceId>, nullptr},
    {"sequenceID", NodeGetKind<kTrackSequence, -1, int32_t, &N::nestedId>, nullptr},
    {"sequence", NodeGetNested, nullptr},
    {"frameSizeX", NodeGetText<0, 0x100000>, NodeSetText<0, 0x100000>},
    {"frameSizeY", NodeGetText<1, 0x100000>, NodeSetText<1, 0x100000>},
    {"characterSpacing", NodeGetText<2, 0x200000>, NodeSetText<2, 0x200000>},
    {"lineSpacing", NodeGetText<3, 0x400000>, NodeSetText<3, 0x400000>},
    {"paragraphSpacing", NodeGetText<4, 0x800000>, NodeSetText<4, 0x800000>},
    {"track", NodeGetTrack, nullptr},
    {"parent", NodeGetParent, nullptr},
    {"activeTracks", NodeGetChildren, nullptr},
};
#undef NODE_FLOAT

#define CHANNEL {"channel", KeyGetInt<&CTrackKey::channel>, KeySetInt<&CTrackKey::channel>}
#define INDEX(name) {name, KeyGetInt<&CTrackKey::index>, KeySetInt<&CTrackKey::index>}
constexpr NativeProperty kGraphicKey[] = {CHANNEL, INDEX("spriteIndex")};
constexpr NativeProperty kAudioKey[] = {CHANNEL, INDEX("soundIndex"),
                                        {"emitterIndex", KeyGetInt<&CTrackKey::emitterIndex>, KeySetInt<&CTrackKey::emitterIndex>},
                                        {"playbackMode", KeyGetInt<&CTrackKey::playbackMode>, KeySetInt<&CTrackKey::playbackMode>}};
constexpr NativeProperty kRealKey[] = {CHANNEL, {"value", KeyGetValue, KeySetValue}, {"curve", KeyGetCurve, KeySetCurve}};
constexpr NativeProperty kColourKey[] = {CHANNEL, {"color", KeyGetColour, KeySetColour},
                                         {"colour", KeyGetColour, KeySetColour}, {"curve", KeyGetCurve, KeySetCurve}};
constexpr NativeProperty kValueKey[] = {CHANNEL, {"value", KeyGetValue, KeySetValue}};
constexpr NativeProperty kSequenceKey[] = {CHANNEL, INDEX("sequence")};
constexpr NativeProperty kFramesKey[] = {CHANNEL, INDEX("imageIndex")};
constexpr NativeProperty kInstanceKey[] = {CHANNEL, INDEX("objectIndex")};
constexpr NativeProperty kMessageKey[] = {CHANNEL, {"events", KeyGetEvents, KeySetEvents}};
constexpr NativeProperty kMomentKey[] = {CHANNEL};
constexpr NativeProperty kTextKey[] = {CHANNEL, {"text", KeyGetText, KeySetText}, {"wrap", KeyGetWrap, KeySetWrap},
                                       {"alignmentV", KeyGetAlign<8>, KeySetAlign<8>},
                                       {"alignmentH", KeyGetAlign<0>, KeySetAlign<0>},
                                       {"fontIndex", KeyGetInt<&CTrackKey::fontIndex>, KeySetInt<&CTrackKey::fontIndex>}};
constexpr NativeProperty kParticleKey[] = {CHANNEL, INDEX("particleSystemIndex")};
#undef CHANNEL
#undef INDEX
#undef PROPERTY

struct Face {
    const char* className;
    const char* prototypeName;
    const NativeProperty* rows;
    int count;
    TBObjectBase* prototype = nullptr;
};
template <size_t N>
constexpr Face MakeFace(const char* c, const char* p, const NativeProperty (&rows)[N])
{
    return {c, p, rows, int(N)};
}

Face g_SequenceFace = MakeFace("Sequence", "SequencePrototype", kSequenceProperties);
Face g_InstanceFace = MakeFace("SequenceInstance", "SequenceInstancePrototype", kInstanceProperties);
Face g_TrackFace = MakeFace("SequenceTrack", "SequenceTrackPrototype", kTrackProperties);
Face g_RealTrackFace = MakeFace("SequenceRealTrack", "SequenceRealTrackPrototype", kParameterTrackProperties);
Face g_ColourTrackFace = MakeFace("SequenceColourTrack", "SequenceColourPrototype", kParameterTrackProperties);
Face g_ClipMaskFace = MakeFace("SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipMaskProperties);
Face g_KeyframeFace = MakeFace("SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties);
Face g_StoreFace = MakeFace("SequenceKeyframeStore", "SequenceKeyframeStorePrototype", kStoreProperties);
Face g_NodeFace = MakeFace("SequenceEvalNode", "SequenceEvalNodePrototype", kNodeProperties);

// Keyframe data by key kind.
struct KeyFace {
    int32_t kind;
    Face face;
};
KeyFace g_KeyFaces[] = {
    {kTrackGraphic, MakeFace("SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", kGraphicKey)},
    {kTrackAudio, MakeFace("SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", kAudioKey)},
    {kTrackReal, MakeFace("SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", kRealKey)},
    {kTrackColour, MakeFace("SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", kColourKey)},
    {kTrackBool, MakeFace("SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", kValueKey)},
    {kTrackString, MakeFace("SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", kValueKey)},
    {kTrackSequence, MakeFace("SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", kSequenceKey)},
    {kTrackSpriteFrames,
     MakeFace("SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", kFramesKey)},
    {kTrackInstance, MakeFace("SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", kInstanceKey)},
    {kKeyMessage,
     MakeFace("SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", kMessageKey)},
    {kKeyMoment, MakeFace("SequenceKeyframeData", "SequenceKeyframeDataPrototype", kMomentKey)},
    {kTrackText, MakeFace("SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", kTextKey)},
    {kTrackParticle, MakeFace("SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype", kParticleKey)},
};

Face* FaceOf(TBObjectBase* object)
{
    switch (object->objectKind) {
    case kObjectKindSequence: return &g_SequenceFace;
    case kObjectKindSequenceInstance: return &g_InstanceFace;
    case kObjectKindKeyframe: return &g_KeyframeFace;
    case kObjectKindKeyframeStore: return &g_StoreFace;
    case kObjectKindEvalNode: return &g_NodeFace;
    case kObjectKindTrack:
        switch (static_cast<CSequenceTrack*>(object)->type) {
        case kTrackReal: return &g_RealTrackFace;
        case kTrackColour: return &g_ColourTrackFace;
        case kTrackClipMask: return &g_ClipMaskFace;
        default: return &g_TrackFace;
        }
    case kObjectKindTrackKey:
        for (KeyFace& k : g_KeyFaces)
            if (k.kind == static_cast<CTrackKey*>(object)->kind)
                return &k.face;
        return nullptr;
    default: return nullptr;
    }
}

} // namespace

void SequenceFace_Bind(TBObjectBase* object)
{
    if (Face* f = FaceOf(object))
        TBObjectBase_InitNativeClass(object, &f->prototype, f->className, f->prototypeName, f->rows, f->count);
    if (object->objectKind == kObjectKindTrackKey && static_cast<CTrackKey*>(object)->kind == kKeyMoment)
        object->AddReal("event", -1.0, 0);
}

void SequenceFaces_Forget()
{
    for (Face* f : {&g_SequenceFace, &g_InstanceFace, &g_TrackFace, &g_RealTrackFace, &g_ColourTrackFace,
                    &g_ClipMaskFace, &g_KeyframeFace, &g_StoreFace, &g_NodeFace})
        f->prototype = nullptr;
    for (KeyFace& k : g_KeyFaces)
        k.face.prototype = nullptr;
}
