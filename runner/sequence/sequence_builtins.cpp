// The sequence built-ins of the resource group (sequences, tracks,
// keyframe constructors) and of the layer group (sequence elements).
#include "sequence/sequence.h"

#include "anim/anim_curve.h"
#include "code/builtin_functions.h"
#include "data/ds_map.h"
#include "room/layer_builtins.h"
#include "room/layers.h"
#include "room/room.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <cmath>
#include <iterator>

using layer_builtins::SetReal;

namespace {

#define SEQ_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

bool Count(int argc, int expected, const char* message)
{
    if (argc == expected)
        return true;
    Error_Report("%s", message);
    return false;
}

void Numbers(RValue& result, const std::vector<double>& values)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->Resize(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        RValue_FromReal(&array->items[i], values[i]);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
}

CSequenceTrack* TrackArg(const RValue* value)
{
    if (RValue_Kind(value) == KIND_OBJECT)
        return value->obj != nullptr && value->obj->objectKind == kObjectKindTrack
                   ? static_cast<CSequenceTrack*>(value->obj)
                   : nullptr;
    return SequenceTrack_Find(RValue_GetInt32Arg(value, 0));
}

// --- sequences ---
SEQ_BUILTIN(F_SequenceCreate)
{
    SetReal(result, -1.0);
    if (CSequence* s = SequenceManager_CreateSequence())
        RValue_FromCachedObject(&result, s);
    else
        Error_Report("sequence_create() - could not create new sequence");
}

SEQ_BUILTIN(F_SequenceDestroy)
{
    SetReal(result, -1.0);
    if (!Count(argc, 1, "sequence_destroy() - requires a sequence ID or object"))
        return;
    CSequence* s = Sequence_FromValue(&args[0]);
    if (s == nullptr)
        Error_Report("sequence_destroy() - specified sequence not valid");
    else if (s->fromGameData)
        Error_Report("sequence_destroy() - can't delete a sequence created in the IDE");
    else
        SequenceManager_RemoveSequence(s);
}

SEQ_BUILTIN(F_SequenceExists)
{
    SetReal(result, -1.0);
    if (!Count(argc, 1, "sequence_exists() - requires a sequence ID or struct"))
        return;
    if (RValue_Kind(&args[0]) == KIND_OBJECT)
        SetReal(result, args[0].obj != nullptr && args[0].obj->objectKind == kObjectKindSequence &&
                                SequenceManager_ContainsSequence(args[0].obj)
                            ? 1.0
                            : 0.0);
    else
        SetReal(result, Sequence_Exists(RValue_GetInt32Arg(args, 0)) ? 1.0 : 0.0);
}

SEQ_BUILTIN(F_SequenceGet)
{
    SetReal(result, -1.0);
    if (!Count(argc, 1, "sequence_get() - requires a sequence ID"))
        return;
    if (CSequence* s = Sequence_FromValue(&args[0]))
        RValue_FromCachedObject(&result, s);
    else
        Error_Report("sequence_get() - specified sequence not valid");
}

// Getters and setters of one sequence field: `name` for the count message.
template <int kArgs, void (*kAct)(RValue&, CSequence*, const RValue*)>
void SequenceField(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, -1.0);
    if (argc != kArgs) {
        Error_Report("%s() - wrong number of arguments", g_CurrentBuiltinName);
        return;
    }
    if (CSequence* s = Sequence_FromValue(&args[0]))
        kAct(result, s, args);
}

void GetName(RValue& r, CSequence* s, const RValue*) { RValue_CreateString(&r, s->name ? s->name->c_str() : ""); }
void GetLength(RValue& r, CSequence* s, const RValue*) { SetReal(r, s->length); }
void GetFps(RValue& r, CSequence* s, const RValue*) { SetReal(r, s->playbackSpeed); }
void GetLoopmode(RValue& r, CSequence* s, const RValue*) { SetReal(r, s->loopmode); }
void SetName(RValue&, CSequence* s, const RValue* a) { s->name = RValue_GetStringArg(a, 1); }
void SetLength(RValue&, CSequence* s, const RValue* a)
{
    const int32_t n = RValue_GetInt32Arg(a, 1);
    s->length = n > 0 ? float(n) : 0.0f;
}
void SetFps(RValue&, CSequence* s, const RValue* a)
{
    const float v = RValue_GetFloatArg(a, 1);
    s->playbackSpeed = v > 0.0f ? v : 0.0f;
}
void SetLoopmode(RValue&, CSequence* s, const RValue* a) { s->loopmode = RValue_GetInt32Arg(a, 1); }
void GetTracks(RValue& r, CSequence* s, const RValue*)
{
    std::vector<double> ids;
    for (const CSequenceTrack* t : s->tracks)
        ids.push_back(t->trackId);
    Numbers(r, ids);
}
void GetObjects(RValue& r, CSequence* s, const RValue*)
{
    std::vector<double> ids;
    for (int32_t o : Sequence_GetObjects(s))
        ids.push_back(o);
    Numbers(r, ids);
}

SEQ_BUILTIN(F_OverrideObject)
{
    SetReal(result, -1.0);
    if (!Count(argc, 3, "sequence_instance_override_object() - wrong number of arguments"))
        return;
    TBObjectBase* o = RValue_Kind(&args[0]) == KIND_OBJECT ? args[0].obj : nullptr;
    auto* instance = o != nullptr && o->objectKind == kObjectKindSequenceInstance ? static_cast<CSequenceInstance*>(o)
                                                                                  : nullptr;
    if (instance == nullptr || !Sequence_Exists(instance->sequence)) {
        Error_Report("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    SequenceInstance_OverrideObject(instance, RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2));
}

// --- tracks ---
// The preset is a whole number: a template argument of floating type is newer C++.
template <int kArgs, int kPreset, void (*kAct)(RValue&, CSequenceTrack*, const RValue*)>
void TrackField(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, kPreset);
    if (argc != kArgs) {
        Error_Report("%s() - wrong number of arguments", g_CurrentBuiltinName);
        return;
    }
    if (CSequenceTrack* t = TrackArg(&args[0]))
        kAct(result, t, args);
}

void TrackName(RValue& r, CSequenceTrack* t, const RValue*) { RValue_CreateString(&r, t->name ? t->name->c_str() : ""); }
void TrackType(RValue& r, CSequenceTrack* t, const RValue*) { SetReal(r, t->type); }
void TrackKeyCount(RValue& r, CSequenceTrack* t, const RValue*) { SetReal(r, SequenceTrack_GetKeyframeCount(t)); }
void TrackTracks(RValue& r, CSequenceTrack* t, const RValue*)
{
    std::vector<double> ids;
    for (const CSequenceTrack* s : t->subTracks)
        ids.push_back(s->trackId);
    Numbers(r, ids);
}
void TrackCurves(RValue& r, CSequenceTrack* t, const RValue*)
{
    std::vector<double> ids;
    for (const CAnimCurve* c : t->ownedCurves)
        ids.push_back(c->index);
    Numbers(r, ids);
}

// A keyframe as a map: its frame, length, flags and its first key's fields by track kind.
void TrackKeyframe(RValue& r, CSequenceTrack* t, const RValue* a)
{
    const int32_t index = RValue_GetInt32Arg(a, 1);
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(t);
    if (index < 0 || store == nullptr || index >= store->Count())
        return;
    const CKeyframe* k = store->keyframes[size_t(index)];
    const CTrackKey* key = k->First();
    const int map = DS_Map_CreateWithPairs(4, "key", double(k->frame), nullptr, "length", double(k->length), nullptr,
                                           "stretch", k->stretch ? 1.0 : 0.0, nullptr, "disabled",
                                           k->disabled ? 1.0 : 0.0, nullptr);
    SetReal(r, map);
    if (key == nullptr)
        return;
    auto add = [&](const char* name, double v) { DS_Map_AddReal(map, name, v); };
    auto addText = [&](const char* name, const std::optional<std::string>& text) {
        if (CDS_Map* m = DS_Map_Get(map)) {
            RValue k2, v;
            RValue_InitUnset(&k2);
            RValue_SetString(&k2, name);
            RValue_InitUnset(&v);
            RValue_SetString(&v, text ? text->c_str() : "");
            m->Add(&k2, &v);
            RValue_FreeIfRef(&k2);
            RValue_FreeIfRef(&v);
        }
    };
    switch (t->type) {
    case kTrackGraphic: add("sprite_index", key->index); break;
    case kTrackAudio:
        add("sound_index", key->index);
        add("emitter_index", key->emitterIndex);
        add("mode", key->playbackMode);
        break;
    case kTrackReal: {
        add("value", key->value);
        double curve = -1;
        if (key->embeddedCurve) {
            for (const CAnimCurve* c : t->ownedCurves)
                if (c == key->curve)
                    curve = c->index;
        } else if (AnimCurveManager_GetCurve(key->curveIndex) != nullptr) {
            curve = key->curveIndex;
        }
        add("curve_index", curve);
        break;
    }
    case kTrackColour: add("value", double(key->colour)); break;
    case kTrackBool: add("value", key->flag ? 1 : 0); break;
    case kTrackString: addText("value", key->text); break;
    case kTrackSequence: add("sequence_index", key->index); break;
    case kTrackInstance: add("object_index", key->index); break;
    case kTrackText:
        addText("text", key->text);
        add("wrap", key->flag ? 1 : 0);
        add("alignmentV", (key->alignment >> 8) & 0xFF);
        add("alignmentH", key->alignment & 0xFF);
        add("font_index", key->fontIndex);
        break;
    case kTrackParticle: add("particle_index", key->index); break;
    default: break;
    }
}

// --- constructors ---
bool KnownTrack(int32_t type) { return type >= kTrackGraphic && type <= kTrackParticle && type != 12 && type != kKeyMessage && type != kKeyMoment; }

// The three constructors: one argument, the kind code.
void NewOfKind(RValue& result, int argc, RValue* args, const char* countMessage, bool (*known)(int32_t),
               const char* unsupported, TBObjectBase* (*make)(int32_t))
{
    SetReal(result, -1.0);
    if (!Count(argc, 1, countMessage))
        return;
    const int32_t type = RValue_GetInt32Arg(args, 0);
    if (!known(type)) {
        Error_Report("%s", unsupported);
        return;
    }
    RValue_FromCachedObject(&result, make(type));
}

SEQ_BUILTIN(F_TrackNew)
{
    NewOfKind(result, argc, args, "sequencetrack_new() - requires a type parameter", KnownTrack,
              "Unsupported track type", [](int32_t t) -> TBObjectBase* { return new CSequenceTrack(t); });
}

SEQ_BUILTIN(F_KeyframeNew)
{
    NewOfKind(result, argc, args, "sequencekeyframe_new() - requires a type parameter", SequenceKind_IsKeyed,
              "Unsupported keyframe type", [](int32_t t) -> TBObjectBase* { return new CKeyframe(t); });
}

SEQ_BUILTIN(F_KeyframeDataNew)
{
    NewOfKind(result, argc, args, "sequencekeyframedata_new() - requires a type parameter", SequenceKind_IsKeyed,
              "Unsupported keyframe type", [](int32_t t) -> TBObjectBase* { return new CTrackKey(t); });
}

const BuiltinFunctionDef kSequenceBuiltins[] = {
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_get_name", SequenceField<1, GetName>, 1},
    {"sequence_get_length", SequenceField<1, GetLength>, 1},
    {"sequence_get_fps", SequenceField<1, GetFps>, 1},
    {"sequence_get_loopmode", SequenceField<1, GetLoopmode>, 1},
    {"sequence_name", SequenceField<2, SetName>, 2},
    {"sequence_length", SequenceField<2, SetLength>, 2},
    {"sequence_fps", SequenceField<2, SetFps>, 2},
    {"sequence_loopmode", SequenceField<2, SetLoopmode>, 2},
    {"sequence_get_tracks", SequenceField<1, GetTracks>, 1},
    {"sequence_get_objects", SequenceField<1, GetObjects>, 1},
    {"sequence_instance_override_object", F_OverrideObject, 3},
    {"sequence_track_get_name", TrackField<1, -1, TrackName>, 1},
    {"sequence_track_get_type", TrackField<1, -1, TrackType>, 1},
    {"sequence_track_get_numkeyframes", TrackField<1, 0, TrackKeyCount>, 1},
    {"sequence_track_get_tracks", TrackField<1, 0, TrackTracks>, 1},
    {"sequence_track_get_animcurves", TrackField<1, -1, TrackCurves>, 1},
    {"sequence_track_get_keyframe", TrackField<2, -1, TrackKeyframe>, 2},
    {"sequence_track_new", F_TrackNew, 1},
    {"sequence_keyframe_new", F_KeyframeNew, 1},
    {"sequence_keyframedata_new", F_KeyframeDataNew, 1},
};

// --- sequence elements ---
using namespace layer_builtins;

CLayerSequenceElement* SeqElement(const RValue* args)
{
    CRoom* room = Room_GetCurrentOrTarget();
    return room != nullptr ? ElementArgOf<CLayerSequenceElement>(room, args, 0, kLayerElementSequence) : nullptr;
}

CSequenceInstance* InstanceOf(const RValue* args)
{
    CLayerSequenceElement* e = SeqElement(args);
    return e != nullptr ? SequenceManager_GetInstance(e->instanceId) : nullptr;
}

SEQ_BUILTIN(F_LayerSequenceCreate)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 4, "layer_sequence_create"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = room != nullptr ? LayerArg(room, args, 0) : nullptr;
    if (layer == nullptr) {
        Error_Report("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    CSequence* s = Sequence_FromValue(&args[3]);
    if (s == nullptr) {
        Error_Report("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    CLayerSequenceElement* e = LayerManager_NewSequenceElement();
    e->x = float(RValue_GetDoubleArg(args, 1));
    e->y = float(RValue_GetDoubleArg(args, 2));
    e->sequence = s->index;
    SetReal(result, AddElement(room, layer, e));
}

SEQ_BUILTIN(F_LayerSequenceDestroy)
{
    if (argc == 1)
        if (CSequenceInstance* i = InstanceOf(args))
            SequenceManager_PerformInstanceEvent(i, 1, 0);
    DeleteAnyElement(result, argc, args, "layer_sequence_destroy");
}

SEQ_BUILTIN(F_LayerSequenceExists)
{
    SetReal(result, 0.0);
    if (!CheckCount(argc, 2, "layer_sequence_exists"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = room != nullptr ? LayerArg(room, args, 0) : nullptr;
    SetReal(result, LayerHoldsElement(layer, RValue_GetInt32Arg(args, 1), kLayerElementSequence) ? 1.0 : 0.0);
}

// Element transform setters and getters: the setters mark the bit the step takes over.
template <float CLayerSequenceElement::*Field, uint32_t kBit>
void ElementSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, g_CurrentBuiltinName))
        return;
    CLayerSequenceElement* e = SeqElement(args);
    if (e == nullptr) {
        DebugLogConsole.Output("%s() - invalid sequence element specified", g_CurrentBuiltinName);
        return;
    }
    e->*Field = RValue_GetFloatArg(args, 1);
    e->changedMask |= kBit;
}
template <float CLayerSequenceElement::*Field>
void ElementGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, g_CurrentBuiltinName))
        return;
    if (CLayerSequenceElement* e = SeqElement(args))
        SetReal(result, e->*Field);
}

// Instance getters with their defaults.
template <int kDefault, double (*kRead)(CSequenceInstance*)>
void InstanceGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, kDefault);
    if (!CheckCount(argc, 1, g_CurrentBuiltinName))
        return;
    if (CSequenceInstance* i = InstanceOf(args))
        SetReal(result, kRead(i));
}
double Head(CSequenceInstance* i) { return i->headPosition; }
double Direction(CSequenceInstance* i) { return i->headDirection; }
double SpeedScale(CSequenceInstance* i) { return i->speedScale; }
double Paused(CSequenceInstance* i) { return i->paused ? 1 : 0; }
double Finished(CSequenceInstance* i) { return i->finished ? 1 : 0; }
double Length(CSequenceInstance* i)
{
    const CSequence* s = SequenceManager_GetSequence(i->sequence);
    return s != nullptr ? s->length : -1.0;
}

SEQ_BUILTIN(F_LayerSequenceHeadpos)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_sequence_headpos"))
        return;
    CLayerSequenceElement* e = SeqElement(args);
    CSequenceInstance* i = e != nullptr ? SequenceManager_GetInstance(e->instanceId) : nullptr;
    if (i == nullptr)
        return;
    float v = RValue_GetFloatArg(args, 1);
    if (!(v > 0.0f))
        v = 0.0f;
    if (const CSequence* s = SequenceManager_GetSequence(i->sequence); s != nullptr && !(v < s->length))
        v = s->length;
    if (v == i->headPosition && v == i->lastHeadPosition)
        return;
    i->headPosition = i->lastHeadPosition = v;
    e->changedMask |= 0x4000000;
}

SEQ_BUILTIN(F_LayerSequenceHeaddir)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_sequence_headdir"))
        return;
    if (CSequenceInstance* i = InstanceOf(args)) {
        const float d = RValue_GetFloatArg(args, 1);
        if (d > 0.0f)
            i->headDirection = 1.0f;
        else if (d < 0.0f)
            i->headDirection = -1.0f;
    }
}

SEQ_BUILTIN(F_LayerSequenceSpeedscale)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_sequence_speedscale"))
        return;
    if (CSequenceInstance* i = InstanceOf(args))
        i->speedScale = RValue_GetFloatArg(args, 1);
}

SEQ_BUILTIN(F_LayerSequencePause)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_sequence_pause"))
        return;
    if (CSequenceInstance* i = InstanceOf(args))
        SequenceInstance_Pause(i);
}

SEQ_BUILTIN(F_LayerSequencePlay)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_sequence_play"))
        return;
    CSequenceInstance* i = InstanceOf(args);
    if (i == nullptr)
        return;
    SequenceInstance_Play(i);
    if (i->finished) {
        i->finished = false;
        const CSequence* s = SequenceManager_GetSequence(i->sequence);
        const float at = i->headDirection < 0.0f && s != nullptr ? s->length - 1.0f : 0.0f;
        i->headPosition = i->lastHeadPosition = at;
    }
}

SEQ_BUILTIN(F_LayerSequenceGetSequence)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_sequence_get_sequence"))
        return;
    if (CSequenceInstance* i = InstanceOf(args))
        if (CSequence* s = SequenceManager_GetSequence(i->sequence))
            RValue_FromCachedObject(&result, s);
}

SEQ_BUILTIN(F_LayerSequenceGetInstance)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_sequence_get_instance"))
        return;
    if (CSequenceInstance* i = InstanceOf(args))
        RValue_FromCachedObject(&result, i);
}

SEQ_BUILTIN(F_SequenceInstanceExists)
{
    RValue_FromBool(&result, false);
    if (!CheckCount(argc, 1, "sequence_instance_exists"))
        return;
    const int32_t sequence = RValue_GetInt32Arg(args, 0);
    CRoom* room = Room_GetCurrentOrTarget();
    if (room == nullptr)
        return;
    for (int32_t k = 0; k < room->sequenceElementIds.count; ++k) {
        CLayerElementBase* e = Layer_FindElementWithLayer(room, room->sequenceElementIds.items[k], nullptr);
        if (e != nullptr && e->kind == kLayerElementSequence &&
            static_cast<CLayerSequenceElement*>(e)->sequence == sequence) {
            RValue_FromBool(&result, true);
            return;
        }
    }
}

using E = CLayerSequenceElement;
const BuiltinFunctionDef kLayerSequenceBuiltins[] = {
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", ElementSet<&E::x, 0x4000>, 2},
    {"layer_sequence_y", ElementSet<&E::y, 0x4000>, 2},
    {"layer_sequence_angle", ElementSet<&E::angle, 0x100>, 2},
    {"layer_sequence_xscale", ElementSet<&E::xscale, 0x8000>, 2},
    {"layer_sequence_yscale", ElementSet<&E::yscale, 0x8000>, 2},
    {"layer_sequence_headpos", F_LayerSequenceHeadpos, 2},
    {"layer_sequence_headdir", F_LayerSequenceHeaddir, 2},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2},
    {"layer_sequence_get_x", ElementGet<&E::x>, 1},
    {"layer_sequence_get_y", ElementGet<&E::y>, 1},
    {"layer_sequence_get_angle", ElementGet<&E::angle>, 1},
    {"layer_sequence_get_xscale", ElementGet<&E::xscale>, 1},
    {"layer_sequence_get_yscale", ElementGet<&E::yscale>, 1},
    {"layer_sequence_get_headpos", InstanceGet<-1, Head>, 1},
    {"layer_sequence_get_headdir", InstanceGet<1, Direction>, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
    {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
    {"layer_sequence_is_paused", InstanceGet<-1, Paused>, 1},
    {"layer_sequence_is_finished", InstanceGet<-1, Finished>, 1},
    {"layer_sequence_get_speedscale", InstanceGet<-1, SpeedScale>, 1},
    {"layer_sequence_get_length", InstanceGet<-1, Length>, 1},
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
};

} // namespace

const BuiltinFunctionDef* SequenceBuiltins_Table(int* count)
{
    *count = int(std::size(kSequenceBuiltins));
    return kSequenceBuiltins;
}

const BuiltinFunctionDef* LayerSequenceBuiltins_Table(int* count)
{
    *count = int(std::size(kLayerSequenceBuiltins));
    return kLayerSequenceBuiltins;
}
