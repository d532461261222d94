#include "net/rollback_state.h"

#include "builtins/variable_builtins.h"
#include "core/instance.h"
#include "core/objects.h"
#include "data/buffer.h"
#include "value/array.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "value/variables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

constexpr uint64_t kRefTag = 0x7FF8000000000000ull;

// --- typed writes and reads ----------------------------------------------------------------------

void WriteNumber(IBuffer* b, int type, double v)
{
    RValue r;
    RValue_FromReal(&r, v);
    b->WriteTyped(type, &r);
}
void WriteU64(IBuffer* b, uint64_t v)
{
    RValue r;
    RValue_FromInt64(&r, int64_t(v));
    b->WriteTyped(BUFFER_U64, &r);
}

// One typed value into `r` (which the caller frees); false (reported) when
// the state ends early.
bool ReadTyped(IBuffer* b, int type, RValue* r)
{
    RValue_InitUnset(r);
    const bool ok = b->ReadTyped(type, r) == 0;
    if (!ok)
        Error_Report("Invalid RValue in deserialisation.");
    return ok;
}
bool ReadNumber(IBuffer* b, int type, double* v)
{
    RValue r;
    const bool ok = ReadTyped(b, type, &r);
    *v = ok ? RValue_GetReal(&r) : 0;
    RValue_FreeIfRef(&r);
    return ok;
}
bool ReadS32(IBuffer* b, int32_t* v)
{
    double d;
    if (!ReadNumber(b, BUFFER_S32, &d))
        return false;
    *v = int32_t(d);
    return true;
}
bool ReadU64(IBuffer* b, uint64_t* v)
{
    RValue r;
    const bool ok = ReadTyped(b, BUFFER_U64, &r);
    *v = ok ? uint64_t(RValue_Kind(&r) == KIND_INT64 ? r.i64 : int64_t(RValue_GetReal(&r))) : 0;
    RValue_FreeIfRef(&r);
    return ok;
}
bool ReadText(IBuffer* b, std::string* text)
{
    // A plain buffer is read in place: the general read makes a text record
    // per call, which dominates a state's load.
    if (auto* plain = dynamic_cast<Buffer_Standard*>(b);
        plain != nullptr && plain->type != BUFFER_WRAP && plain->alignment == 1) {
        const int32_t end = plain->size;
        const auto* start = plain->data + plain->position;
        const void* zero = plain->position < end ? std::memchr(start, 0, size_t(end - plain->position)) : nullptr;
        if (zero == nullptr) {
            Error_Report("Invalid RValue in deserialisation.");
            return false;
        }
        text->assign(reinterpret_cast<const char*>(start), static_cast<const uint8_t*>(zero) - start);
        plain->position += int32_t(text->size()) + 1;
        return true;
    }
    const char* t = b->ReadString();
    if (t == nullptr) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    *text = t;
    return true;
}

// --- writing ---------------------------------------------------------------------------------------

// Writes the reference kind (and id); true when the object is new, so its content follows.
bool SerialiseObjectRef(StateWriter& w, IBuffer* b, TBObjectBase* self, const void* object)
{
    if (object == self) {
        WriteNumber(b, BUFFER_U8, ROLLBACK_REF_SELF);
        return false;
    }
    const auto seen = w.refIds_.find(object);
    if (seen != w.refIds_.end()) {
        WriteNumber(b, BUFFER_U8, ROLLBACK_REF_SEEN);
        WriteNumber(b, BUFFER_S32, seen->second);
        return false;
    }
    const int32_t id = w.nextRefId_++;
    w.refIds_.emplace(object, id);
    WriteNumber(b, BUFFER_U8, ROLLBACK_REF_NEW);
    WriteNumber(b, BUFFER_S32, id);
    return true;
}

// The set members in ascending variable id: count, then name and value each.
bool SerialiseMembers(StateWriter& w, IBuffer* b, TBObjectBase* self, TBObjectBase* object)
{
    std::vector<std::pair<int, const RValue*>> set;
    if (object->members != nullptr)
        object->members->ForEach([&](const auto& e) {
            if (e.value != nullptr && RValue_Kind(e.value) != KIND_UNSET)
                set.emplace_back(e.key, e.value);
        });
    std::stable_sort(set.begin(), set.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
    WriteNumber(b, BUFFER_S32, double(set.size()));
    for (const auto& [id, value] : set) {
        const char* name = Variable_GetName(id);
        b->WriteString(name != nullptr ? name : "");
        if (!SerialiseRValue(w, b, self, value))
            return false;
    }
    return true;
}

bool SerialiseObject(StateWriter& w, IBuffer* b, TBObjectBase* self, TBObjectBase* object)
{
    WriteNumber(b, BUFFER_S32, object == nullptr ? 1 : 0);
    if (object == nullptr)
        return true;
    const int32_t kind = object->objectKind;
    WriteNumber(b, BUFFER_S32, kind);
    if (kind == kObjectKindInstance) {
        const auto* instance = static_cast<const CInstance*>(object);
        WriteNumber(b, BUFFER_S32, object == self ? -1 : instance->id);
        WriteNumber(b, BUFFER_S32, instance->object_index);
        return true;
    }
    if (kind != kObjectKindStruct) {
        // Methods and animation curves have no encoding here yet.
        Error_Report("Can't serialize RValue with kind=%d (%s).", KIND_OBJECT,
                     kind == kObjectKindCallable ? "method" : "object");
        return false;
    }
    if (!SerialiseObjectRef(w, b, self, object))
        return true;
    return SerialiseMembers(w, b, self, object);
}

// --- reading ---------------------------------------------------------------------------------------

using Place = StateReader::Place;

void Record(TBObjectBase* container, TBObjectBase* object)
{
    if (container != nullptr && object != nullptr)
        GC_WriteBarrier(container, object);
}

TBObjectBase* NewStruct()
{
    RValue v;
    Struct_CreateObject(&v);
    v.obj->className = "___struct___";
    return v.obj;
}

bool DeserialiseValue(StateReader& r, IBuffer* b, TBObjectBase* self, TBObjectBase* container, RValue* out,
                      const Place& place);

// The members into the object: name, value, stored with flags 0.
// With `prune`, members the record does not hold are removed afterwards: an
// instance read back in place drops what it gained after the state was saved.
bool DeserialiseMembers(StateReader& r, IBuffer* b, TBObjectBase* self, TBObjectBase* object, bool prune = false)
{
    int32_t count;
    if (!ReadS32(b, &count))
        return false;
    std::vector<std::string> read;
    for (int32_t i = 0; i < count; ++i) {
        Place place;
        place.container = object;
        if (!ReadText(b, &place.member))
            return false;
        RValue value;
        RValue_InitUnset(&value);
        const bool ok = DeserialiseValue(r, b, self, object, &value, place);
        if (ok)
            object->AddValue(place.member.c_str(), &value, 0);
        RValue_FreeIfRef(&value);
        if (!ok)
            return false;
        if (prune)
            read.push_back(std::move(place.member));
    }
    // Only a map holding more members than the record needs the names compared.
    int32_t held = 0;
    if (prune && object->members != nullptr)
        object->members->ForEach([&](const auto&) { ++held; });
    if (held > int32_t(read.size())) {
        const std::unordered_set<std::string> kept(read.begin(), read.end());
        std::vector<std::string> gone;
        object->members->ForEach([&](const auto& e) {
            const char* name = Variable_GetName(e.key);
            if (name != nullptr && kept.count(name) == 0)
                gone.emplace_back(name);
        });
        for (const std::string& name : gone)
            Struct_RemoveMember(object, name.c_str());
    }
    return true;
}

// The reference kind before an array or struct: the object (new, seen or the
// self) and whether its content follows.
bool DeserialiseObjectRef(StateReader& r, IBuffer* b, TBObjectBase* self, TBObjectBase* container, bool array,
                          TBObjectBase** object, bool* content)
{
    double kindNumber;
    if (!ReadNumber(b, BUFFER_U8, &kindNumber))
        return false;
    const int kind = int(kindNumber);
    *object = nullptr;
    *content = false;
    switch (kind) {
    case ROLLBACK_REF_NEW:
    case ROLLBACK_REF_NO_ARRAY: {
        int32_t id = 0;
        if (kind == ROLLBACK_REF_NEW && !ReadS32(b, &id))
            return false;
        *object = array ? RefArray_Object(RefArray_Create()) : NewStruct();
        Record(container, *object);
        if (kind == ROLLBACK_REF_NEW)
            r.objects_[id] = *object;
        *content = true;
        return true;
    }
    case ROLLBACK_REF_SEEN: {
        int32_t id;
        if (!ReadS32(b, &id))
            return false;
        const auto found = r.objects_.find(id);
        if (found == r.objects_.end()) {
            Error_Report("RefID %d has no object (malformed input?).", id);
            return false;
        }
        *object = found->second;
        return true;
    }
    case ROLLBACK_REF_SELF: *object = self; return true;
    default: Error_Report("Invalid ReferenceKind %d (malformed input?).", kind); return false;
    }
}

bool DeserialiseArray(StateReader& r, IBuffer* b, TBObjectBase* self, TBObjectBase* container, RValue* out)
{
    TBObjectBase* object;
    bool content;
    if (!DeserialiseObjectRef(r, b, self, container, true, &object, &content))
        return false;
    if (object != nullptr && object->objectKind != kObjectKindArray) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
    out->arr = array;
    if (array == nullptr)
        return true;
    if (!content) {
        RefArray_AddRef(array); // one more value holds it
        return true;
    }
    int32_t length;
    if (!ReadS32(b, &length))
        return false;
    // Each element takes four bytes at least: a length past the state's end is malformed.
    const auto* standard = dynamic_cast<const Buffer_Standard*>(b);
    const int64_t room = standard != nullptr ? int64_t(standard->size) - standard->position : int64_t(1) << 20;
    if (length < 0 || int64_t(length) * 4 > room) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    if (!array->Resize(length))
        return false;
    for (int32_t i = 0; i < length; ++i) {
        Place place;
        place.array = array;
        place.index = i;
        RValue item;
        RValue_InitUnset(&item);
        const bool ok = DeserialiseValue(r, b, self, array, &item, place);
        if (ok) {
            RValue* slot = RefArray_Item(array, i);
            RValue_FreeIfRef(slot);
            RValue_CopyInit(slot, &item);
        }
        RValue_FreeIfRef(&item);
        if (!ok)
            return false;
    }
    return true;
}

bool DeserialiseObject(StateReader& r, IBuffer* b, TBObjectBase* self, TBObjectBase* container, RValue* out,
                       const Place& place)
{
    int32_t none, kind;
    if (!ReadS32(b, &none))
        return false;
    if (none != 0)
        return true;
    if (!ReadS32(b, &kind))
        return false;
    if (kind == kObjectKindInstance) {
        int32_t id, objectIndex;
        if (!ReadS32(b, &id) || !ReadS32(b, &objectIndex))
            return false;
        TBObjectBase* instance = id == -1 ? self : Instance_FindById(id);
        if (instance == nullptr)
            r.pending_.push_back({id, objectIndex, place});
        out->obj = instance;
        return true;
    }
    if (kind != kObjectKindStruct) {
        Error_Report("No idea how to create OBJECT_KIND=%d.", kind);
        return false;
    }
    TBObjectBase* object;
    bool content;
    if (!DeserialiseObjectRef(r, b, self, container, false, &object, &content))
        return false;
    if (object != nullptr && object->objectKind == kObjectKindArray) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    out->obj = object;
    return !content || DeserialiseMembers(r, b, self, object);
}

bool DeserialiseValue(StateReader& r, IBuffer* b, TBObjectBase* self, TBObjectBase* container, RValue* out,
                      const Place& place)
{
    int32_t word;
    if (!ReadS32(b, &word))
        return false;
    RValue_Set(out, uint32_t(word), 0);
    switch (uint32_t(word) & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: return ReadNumber(b, BUFFER_F64, &out->real);
    case KIND_PTR:
    case KIND_INT64: {
        uint64_t v;
        if (!ReadU64(b, &v))
            return false;
        out->i64 = int64_t(v);
        return true;
    }
    case KIND_INT32: {
        int32_t v;
        if (!ReadS32(b, &v))
            return false;
        out->i32 = v;
        return true;
    }
    case KIND_STRING: {
        std::string text;
        if (!ReadText(b, &text))
            return false;
        RValue_InitUnset(out);
        RValue_SetString(out, text.c_str());
        return true;
    }
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_REF: {
        int32_t v;
        if (!ReadS32(b, &v))
            return false;
        int32_t id = v;
        if (r.Mapping()) {
            if (v < 0 || size_t(v) >= r.ids_.size()) {
                Error_Report("Instance mapping is enabled but we tried to deserialise an out of range index. %d is "
                             "not in [0, %d].",
                             v, int(r.ids_.size()));
                return false;
            }
            id = r.ids_[size_t(v)];
        }
        out->i64 = int64_t(uint64_t(int64_t(id)) | kRefTag);
        return true;
    }
    case KIND_ARRAY: return DeserialiseArray(r, b, self, container, out);
    case KIND_OBJECT: return DeserialiseObject(r, b, self, container, out, place);
    default: RValue_Set(out, KIND_UNDEFINED, 0); Error_Report("Invalid RValue in deserialisation."); return false;
    }
}

// --- instance records ------------------------------------------------------------------------------

using InstanceFloat = float CInstance::*;
// Fields 7 to 12 of the record.
constexpr InstanceFloat kImageFields[] = {&CInstance::image_index,  &CInstance::image_speed,
                                          &CInstance::image_xscale, &CInstance::image_yscale,
                                          &CInstance::image_angle,  &CInstance::image_alpha};
// Fields 16 to 32: motion, then the box with right before top.
constexpr InstanceFloat kMotionFields[] = {
    &CInstance::x,         &CInstance::y,        &CInstance::xstart,   &CInstance::ystart,
    &CInstance::xprevious, &CInstance::yprevious, &CInstance::direction, &CInstance::speed,
    &CInstance::friction,  &CInstance::gravity_direction, &CInstance::gravity, &CInstance::hspeed,
    &CInstance::vspeed,    &CInstance::bbox_left, &CInstance::bbox_right, &CInstance::bbox_top,
    &CInstance::bbox_bottom};
using PathFloat = float PathTimelineState::*;
constexpr PathFloat kPathMotion[] = {&PathTimelineState::path_speed, &PathTimelineState::path_scale,
                                     &PathTimelineState::path_orientation};
constexpr PathFloat kTimelineFields[] = {&PathTimelineState::timelinePrevious, &PathTimelineState::timeline_position,
                                         &PathTimelineState::timeline_speed};

// Bookkeeping of the runner's own lists: always the live instance's.
constexpr uint32_t kKeptFlags = INSTANCE_ON_LAYER | INSTANCE_IN_SPATIAL_INDEX | INSTANCE_ON_DEACTIVATED_LIST;
constexpr uint32_t kUnsavedFlags = INSTANCE_ON_LAYER | INSTANCE_IN_SPATIAL_INDEX;

bool ReadFloat(IBuffer* b, float* v)
{
    double d;
    if (!ReadNumber(b, BUFFER_F32, &d))
        return false;
    *v = float(d);
    return true;
}

} // namespace

bool SerialiseInstance(StateWriter& w, IBuffer* b, CInstance* inst)
{
    if (inst->flags & INSTANCE_BBOX_DIRTY)
        inst->Compute_BoundingBox(true);
    WriteNumber(b, BUFFER_U32, inst->flags & ~kUnsavedFlags);
    WriteNumber(b, BUFFER_S32, inst->object_index);
    WriteNumber(b, BUFFER_S32, inst->sprite_index);
    // The sequence head, its previous value (the runner keeps none apart) and its direction.
    WriteNumber(b, BUFFER_F32, inst->sequenceHead);
    WriteNumber(b, BUFFER_F32, inst->sequenceHead);
    WriteNumber(b, BUFFER_F32, inst->sequenceSpeedScale);
    for (InstanceFloat f : kImageFields)
        WriteNumber(b, BUFFER_F32, inst->*f);
    WriteNumber(b, BUFFER_U32, inst->image_blend);
    WriteNumber(b, BUFFER_S32, inst->mask_index);
    WriteNumber(b, BUFFER_F32, inst->depth);
    for (InstanceFloat f : kMotionFields)
        WriteNumber(b, BUFFER_F32, inst->*f);
    WriteNumber(b, BUFFER_S32, (inst->flags & INSTANCE_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : inst->alarm)
        WriteNumber(b, BUFFER_S32, alarm);
    const PathTimelineState* p = inst->pathState;
    WriteNumber(b, BUFFER_S32, p != nullptr ? 1 : 0);
    if (p != nullptr) {
        WriteNumber(b, BUFFER_S32, p->path_index);
        WriteNumber(b, BUFFER_F32, p->path_position);
        WriteNumber(b, BUFFER_F32, p->path_positionprevious);
        for (PathFloat f : kPathMotion)
            WriteNumber(b, BUFFER_F32, p->*f);
        WriteNumber(b, BUFFER_S32, p->path_endaction);
        WriteNumber(b, BUFFER_F32, p->pathOriginX);
        WriteNumber(b, BUFFER_F32, p->pathOriginY);
        WriteNumber(b, BUFFER_S32, p->timeline_index);
        for (PathFloat f : kTimelineFields)
            WriteNumber(b, BUFFER_F32, p->*f);
    }
    WriteNumber(b, BUFFER_S16, inst->mouseHover);
    WriteNumber(b, BUFFER_F32, inst->lastFrameCount);
    return SerialiseMembers(w, b, inst, inst);
}

bool DeserialiseInstance(StateReader& r, IBuffer* b, CInstance* inst, bool setObject)
{
    double flags;
    int32_t objectIndex, persistent, pathPresent;
    if (!ReadNumber(b, BUFFER_U32, &flags) || !ReadS32(b, &objectIndex))
        return false;
    const uint32_t read = uint32_t(flags);
    if (setObject)
        inst->SetObject(objectIndex, (read & INSTANCE_DEACTIVATED) == 0);
    inst->flags = (read & ~kKeptFlags) | (inst->flags & kKeptFlags);
    float unused;
    if (!ReadS32(b, &inst->sprite_index) || !ReadFloat(b, &inst->sequenceHead) || !ReadFloat(b, &unused) ||
        !ReadFloat(b, &inst->sequenceSpeedScale))
        return false;
    for (InstanceFloat f : kImageFields)
        if (!ReadFloat(b, &(inst->*f)))
            return false;
    double blend;
    if (!ReadNumber(b, BUFFER_U32, &blend) || !ReadS32(b, &inst->mask_index) || !ReadFloat(b, &inst->depth))
        return false;
    inst->image_blend = uint32_t(blend);
    for (InstanceFloat f : kMotionFields)
        if (!ReadFloat(b, &(inst->*f)))
            return false;
    if (!ReadS32(b, &persistent))
        return false;
    inst->flags = persistent != 0 ? inst->flags | INSTANCE_PERSISTENT : inst->flags & ~INSTANCE_PERSISTENT;
    for (int32_t& alarm : inst->alarm)
        if (!ReadS32(b, &alarm))
            return false;
    if (!ReadS32(b, &pathPresent))
        return false;
    if (pathPresent != 0) {
        PathTimelineState* p = inst->PathState();
        float position, previous;
        if (!ReadS32(b, &p->path_index) || !ReadFloat(b, &position) || !ReadFloat(b, &previous))
            return false;
        inst->SetPathPosition(position);
        inst->SetPathPositionPrevious(previous);
        for (PathFloat f : kPathMotion)
            if (!ReadFloat(b, &(p->*f)))
                return false;
        if (!ReadS32(b, &p->path_endaction) || !ReadFloat(b, &p->pathOriginX) || !ReadFloat(b, &p->pathOriginY) ||
            !ReadS32(b, &p->timeline_index))
            return false;
        for (PathFloat f : kTimelineFields)
            if (!ReadFloat(b, &(p->*f)))
                return false;
    }
    double hover;
    if (!ReadNumber(b, BUFFER_S16, &hover) || !ReadFloat(b, &inst->lastFrameCount))
        return false;
    inst->mouseHover = uint16_t(int16_t(hover));
    // The spatial index follows the box the record brought.
    inst->flags |= INSTANCE_BBOX_DIRTY;
    return DeserialiseMembers(r, b, inst, inst, true);
}

StateWriter::StateWriter(const std::vector<CInstance*>& instances)
{
    for (size_t i = 0; i < instances.size(); ++i)
        positions_.emplace(instances[i]->id, int32_t(i));
}

StateReader::StateReader(std::vector<int32_t> instanceIds) : ids_(std::move(instanceIds)) {}

bool StateReader::ResolvePendingInstances()
{
    bool all = true;
    for (const Pending& p : pending_) {
        CInstance* instance = Instance_FindById(p.id);
        if (instance == nullptr) {
            const CObject* object = Object_Lookup(p.objectIndex);
            Error_Report("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id,
                         p.objectIndex, object != nullptr && object->name != nullptr ? object->name : "<undefined>");
            all = false;
            continue;
        }
        if (p.place.array != nullptr) {
            if (p.place.index < RefArray_Length(p.place.array)) {
                RValue* slot = RefArray_Item(p.place.array, p.place.index);
                RValue_FreeIfRef(slot);
                RValue_FromCachedObject(slot, instance);
                Record(p.place.array, instance);
            }
        } else if (p.place.container != nullptr) {
            p.place.container->AddObject(p.place.member.c_str(), instance, 0);
        }
    }
    pending_.clear();
    return all;
}

bool SerialiseRValue(StateWriter& w, IBuffer* b, TBObjectBase* self, const RValue* v)
{
    const uint32_t kind = RValue_Kind(v);
    if (kind == KIND_REF) {
        const int32_t id = int32_t(uint32_t(uint64_t(v->i64)));
        if (w.Mapping()) {
            const auto at = w.positions_.find(id);
            if (at == w.positions_.end()) {
                WriteNumber(b, BUFFER_S32, KIND_UNDEFINED); // not saved: reads back undefined
                return true;
            }
            WriteNumber(b, BUFFER_U32, v->kind);
            WriteNumber(b, BUFFER_S32, at->second);
            return true;
        }
        WriteNumber(b, BUFFER_U32, v->kind);
        WriteNumber(b, BUFFER_S32, id);
        return true;
    }
    WriteNumber(b, BUFFER_U32, v->kind);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: WriteNumber(b, BUFFER_F64, v->real); return true;
    case KIND_STRING: {
        const char* text = v->str != nullptr ? TextRecord_Text(v->str) : nullptr;
        b->WriteString(text != nullptr ? text : "\x04");
        return true;
    }
    case KIND_PTR:
    case KIND_INT64: WriteU64(b, uint64_t(v->i64)); return true;
    case KIND_INT32: WriteNumber(b, BUFFER_S32, v->i32); return true;
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_ARRAY: {
        if (v->arr == nullptr) {
            WriteNumber(b, BUFFER_U8, ROLLBACK_REF_NO_ARRAY);
            WriteNumber(b, BUFFER_S32, 0);
            return true;
        }
        if (!SerialiseObjectRef(w, b, self, RefArray_Object(v->arr)))
            return true;
        const int32_t length = RefArray_Length(v->arr);
        WriteNumber(b, BUFFER_S32, length);
        for (int32_t i = 0; i < length; ++i)
            if (!SerialiseRValue(w, b, self, RefArray_Item(v->arr, i)))
                return false;
        return true;
    }
    case KIND_OBJECT: return SerialiseObject(w, b, self, v->obj);
    default:
        Error_Report("Can't serialize RValue with kind=%d (%s).", int(v->kind), RValue_KindName(v));
        return false;
    }
}

bool DeserialiseRValue(StateReader& reader, IBuffer* buffer, TBObjectBase* self, TBObjectBase* container,
                       RValue* out)
{
    return DeserialiseValue(reader, buffer, self, container, out, Place{});
}

void RollbackState_Write(IBuffer* buffer, int type, double value)
{
    WriteNumber(buffer, type, value);
}
void RollbackState_WriteU64(IBuffer* buffer, uint64_t value)
{
    WriteU64(buffer, value);
}
bool RollbackState_Read(IBuffer* buffer, int type, double* value)
{
    return ReadNumber(buffer, type, value);
}
bool RollbackState_ReadS32(IBuffer* buffer, int32_t* value)
{
    return ReadS32(buffer, value);
}
bool RollbackState_ReadU64(IBuffer* buffer, uint64_t* value)
{
    return ReadU64(buffer, value);
}
