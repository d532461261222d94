#include "net/rollback_diff.h"

#include "core/instance.h"
#include "core/objects.h"
#include "data/buffer.h"
#include "net/rollback_instances.h"
#include "net/rollback_state.h"
#include "value/array.h"
#include "value/console.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "value/variables.h"

#include <cmath>
#include <cstring>
#include <string>

// --- reference check ---------------------------------------------------------------------------------

ReferenceCheck::ReferenceCheck(const std::vector<CInstance*>& present)
{
    for (const CInstance* i : present)
        present_.insert(i->id);
}

void ReferenceCheck::CheckInstance(CInstance* instance)
{
    CheckMembers(instance);
}

void ReferenceCheck::CheckMembers(TBObjectBase* object)
{
    if (!TBObjectBase_HasMembers(object))
        return;
    std::vector<std::pair<int32_t, const RValue*>> members;
    TBObjectBase_ForEachMember(object, [&](const auto& e) {
        if (e.value != nullptr && RValue_Kind(e.value) != KIND_UNSET)
            members.emplace_back(e.key, e.value);
    });
    for (const auto& [variable, value] : members)
        CheckValue(value, variable);
}

void ReferenceCheck::CheckValue(const RValue* v, int32_t variable)
{
    switch (RValue_Kind(v)) {
    case KIND_ARRAY:
        if (v->arr == nullptr || !walked_.insert(v->arr).second)
            return;
        for (int32_t k = 0; k < RefArray_Length(v->arr); ++k)
            CheckValue(RefArray_Item(v->arr, k), variable);
        return;
    case KIND_OBJECT:
        if (v->obj == nullptr || v->obj->objectKind == kObjectKindInstance || !walked_.insert(v->obj).second)
            return;
        CheckMembers(v->obj);
        return;
    case KIND_REF:
        if (present_.count(int32_t(uint32_t(v->i64))) == 0) {
            const char* name = Variable_GetName(variable);
            DebugLogConsole.Output("Warning! Object referenced in variable '%s' does not exist in the current room. "
                                   "Likely caused by creating the object in a different room. This reference will "
                                   "be replaced with 'undefined' in Rollback state.\n",
                                   name != nullptr ? name : "");
        }
        return;
    default: return;
    }
}

// --- state diff ----------------------------------------------------------------------------------------

namespace {

using InstanceFloat = float CInstance::*;
using PathFloat = float PathTimelineState::*;

struct FloatField {
    const char* label;
    InstanceFloat field;
};
// The record's float fields by label, in record order, around the integers between them.
constexpr FloatField kSequenceImage[] = {
    {"i_sequencePos", &CInstance::sequenceHead},   {"i_lastSequencePos", &CInstance::sequenceHead},
    {"i_sequenceDir", &CInstance::sequenceSpeedScale}, {"i_imageindex", &CInstance::image_index},
    {"i_imagespeed", &CInstance::image_speed},     {"i_imagescalex", &CInstance::image_xscale},
    {"i_imagescaley", &CInstance::image_yscale},   {"i_imageangle", &CInstance::image_angle},
    {"i_imagealpha", &CInstance::image_alpha},
};
constexpr FloatField kMotion[] = {
    {"i_depth", &CInstance::depth},         {"i_x", &CInstance::x},
    {"i_y", &CInstance::y},                 {"i_xstart", &CInstance::xstart},
    {"i_ystart", &CInstance::ystart},       {"i_xprevious", &CInstance::xprevious},
    {"i_yprevious", &CInstance::yprevious}, {"i_direction", &CInstance::direction},
    {"i_speed", &CInstance::speed},         {"i_friction", &CInstance::friction},
    {"i_gravitydir", &CInstance::gravity_direction}, {"i_gravity", &CInstance::gravity},
    {"i_hspeed", &CInstance::hspeed},       {"i_vspeed", &CInstance::vspeed},
    {"i_bbox.left", &CInstance::bbox_left}, {"i_bbox.right", &CInstance::bbox_right},
    {"i_bbox.top", &CInstance::bbox_top},   {"i_bbox.bottom", &CInstance::bbox_bottom},
};

// One instance pair being compared: its position and the first copy's object name.
class PairDiff {
public:
    PairDiff(StateDiff* diff, int32_t position, const CInstance* first) : diff_(diff), position_(position)
    {
        name_ = Object_Exists(first->object_index) ? Object_GetName(first->object_index) : "";
    }

    void Float(const char* label, float a, float b)
    {
        if (!(a == b)) // a NaN always differs
            Line("%s: %f %f\n", label, double(a), double(b));
    }
    void Int(const char* label, int64_t a, int64_t b)
    {
        if (a != b)
            Line("%s: %d %d\n", label, int(a), int(b));
    }
    void Unsigned(const char* label, uint32_t a, uint32_t b)
    {
        if (a != b)
            Line("%s: %u %u\n", label, a, b);
    }
    template <class... A>
    void Line(const char* format, A... args)
    {
        const std::string line = "Instance %d (%s) diff in " + std::string(format);
        DebugLogConsole.Output(line.c_str(), position_, name_.c_str(), args...);
    }

    void Instances(CInstance* a, CInstance* b)
    {
        Unsigned("m_Instflags", a->flags, b->flags);
        Int("i_objectindex", a->object_index, b->object_index);
        Int("i_spriteindex", a->sprite_index, b->sprite_index);
        for (const FloatField& f : kSequenceImage)
            Float(f.label, a->*f.field, b->*f.field);
        Unsigned("i_imageblend", a->image_blend, b->image_blend);
        Int("i_maskindex", a->mask_index, b->mask_index);
        for (const FloatField& f : kMotion)
            Float(f.label, a->*f.field, b->*f.field);
        Int("persistent", (a->flags & INSTANCE_PERSISTENT) != 0, (b->flags & INSTANCE_PERSISTENT) != 0);
        for (int k = 0; k < kAlarmCount; ++k)
            Int("timer[]", a->alarm[k], b->alarm[k]);
        Paths(a->pathState, b->pathState);
        Int("m_nMouseOver", a->mouseHover, b->mouseHover);
        Float("i_lastImageNumber", a->lastFrameCount, b->lastFrameCount);
        if (TBObjectBase_HasMembers(a) != TBObjectBase_HasMembers(b))
            DebugLogConsole.Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n",
                                   position_, unsigned(TBObjectBase_HasMembers(a)), unsigned(TBObjectBase_HasMembers(b)));
        else if (TBObjectBase_HasMembers(a))
            Members("varMap", a, b);
    }

    void Paths(const PathTimelineState* a, const PathTimelineState* b)
    {
        if ((a != nullptr) != (b != nullptr)) {
            DebugLogConsole.Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", position_,
                                   a != nullptr, b != nullptr);
            return;
        }
        if (a == nullptr)
            return;
        Int("pPath->i_pathindex", a->path_index, b->path_index);
        Float("pPath->i_pathposition", a->path_position, b->path_position);
        Float("pPath->i_pathpositionprevious", a->path_positionprevious, b->path_positionprevious);
        Float("pPath->i_pathspeed", a->path_speed, b->path_speed);
        Float("pPath->i_pathscale", a->path_scale, b->path_scale);
        Float("pPath->i_pathorientation", a->path_orientation, b->path_orientation);
        Int("pPath->i_pathend", a->path_endaction, b->path_endaction);
        Float("pPath->i_pathxstart", a->pathOriginX, b->pathOriginX);
        Float("pPath->i_pathystart", a->pathOriginY, b->pathOriginY);
        Int("pPath->i_timelineindex", a->timeline_index, b->timeline_index);
        Float("pPath->i_timelineprevposition", a->timelinePrevious, b->timelinePrevious);
        Float("pPath->i_timelineposition", a->timeline_position, b->timeline_position);
        Float("pPath->i_timelinespeed", a->timeline_speed, b->timeline_speed);
    }

    // Both maps walked in their slot order in step.
    void Members(const std::string& label, const TBObjectBase* a, const TBObjectBase* b)
    {
        using Entry = std::pair<int32_t, const RValue*>;
        std::vector<Entry> left, right;
        TBObjectBase_ForEachMember(a, [&](const auto& e) { left.emplace_back(e.key, e.value); });
        TBObjectBase_ForEachMember(b, [&](const auto& e) { right.emplace_back(e.key, e.value); });
        for (size_t k = 0;; ++k) {
            if (k >= left.size()) {
                if (k > 0 && k < right.size())
                    CountLine(0, unsigned(k + 1));
                return;
            }
            if (k >= right.size()) {
                CountLine(unsigned(k + 1), 0);
                return;
            }
            const char* name = Variable_GetName(left[k].first);
            const std::string path = label + "." + (name != nullptr ? name : "");
            if (left[k].first == right[k].first)
                Values(path, left[k].second, right[k].second);
            else
                Line("variable ids %s: %d %d\n", path.c_str(), left[k].first, right[k].first);
        }
    }
    void CountLine(unsigned first, unsigned second)
    {
        DebugLogConsole.Output(
            "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", position_,
            first, second);
    }

    void Values(const std::string& label, const RValue* a, const RValue* b)
    {
        const char* l = label.c_str();
        const bool kindsDiffer = a->kind != b->kind;
        if (kindsDiffer)
            Line("kind of rvalues of %s: %d %d\n", l, int(a->kind), int(b->kind));
        // Shared arrays and structs are compared once; sharing on one side only is a graph difference.
        const void* pa = Shared(a);
        const void* pb = Shared(b);
        if (pa != nullptr || pb != nullptr) {
            const bool seenA = pa != nullptr && !diff_->seen.insert(pa).second;
            const bool seenB = pb != nullptr && !diff_->seen.insert(pb).second;
            if (seenA && seenB)
                return;
            if (seenA != seenB) {
                Line("graph structure: orig instance seen: %u rollback instance seens: %u\n", unsigned(seenA),
                     unsigned(seenB));
                return;
            }
        }
        if (kindsDiffer)
            return;
        switch (RValue_Kind(a)) {
        case KIND_NUMBER: Float(l, float(a->real), float(b->real)); return;
        case KIND_BOOL: Int(l, int64_t(a->real), int64_t(b->real)); return;
        case KIND_INT32: Int(l, a->i32, b->i32); return;
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF:
            if (a->i64 != b->i64)
                Line("%s: %lu %lu\n", l, static_cast<unsigned long>(a->i64), static_cast<unsigned long>(b->i64));
            return;
        case KIND_STRING: {
            const char* ta = RValue_StringText(a);
            const char* tb = RValue_StringText(b);
            if (std::strcmp(ta != nullptr ? ta : "", tb != nullptr ? tb : "") != 0)
                Line("%s: %s %s\n", l, ta != nullptr ? ta : "", tb != nullptr ? tb : "");
            return;
        }
        case KIND_ARRAY: Arrays(label, a->arr, b->arr); return;
        case KIND_OBJECT: Objects(label, a->obj, b->obj); return;
        default: return;
        }
    }
    static const void* Shared(const RValue* v)
    {
        if (RValue_Kind(v) == KIND_ARRAY)
            return v->arr;
        if (RValue_Kind(v) == KIND_OBJECT)
            return v->obj;
        return nullptr;
    }

    void Arrays(const std::string& label, RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b)
    {
        const int32_t na = a != nullptr ? RefArray_Length(a) : 0;
        const int32_t nb = b != nullptr ? RefArray_Length(b) : 0;
        if (na != nb) {
            Line("%s array lengths: %d %d\n", label.c_str(), na, nb);
            return;
        }
        for (int32_t k = 0; k < na; ++k)
            Values(label + "[" + std::to_string(k) + "]", RefArray_Item(a, k), RefArray_Item(b, k));
    }

    void Objects(const std::string& label, TBObjectBase* a, TBObjectBase* b)
    {
        if ((a != nullptr) != (b != nullptr)) {
            Line("%s ojbs: %d %d\n", label.c_str(), a != nullptr ? 1 : 0, b != nullptr ? 1 : 0);
            return;
        }
        if (a == nullptr)
            return;
        if (a->objectKind != b->objectKind) {
            Line("%s kind: %u %u\n", label.c_str(), unsigned(a->objectKind), unsigned(b->objectKind));
            return;
        }
        if (TBObjectBase_HasMembers(a) != TBObjectBase_HasMembers(b))
            Line("%s obj varmaps: 0x%x 0x%x\n", label.c_str(), TBObjectBase_HasMembers(a) ? 1u : 0u,
                 TBObjectBase_HasMembers(b) ? 1u : 0u);
        else if (TBObjectBase_HasMembers(a))
            Members(label + ".varMap", a, b);
    }

private:
    StateDiff* diff_;
    int32_t position_;
    std::string name_;
};

// The state's header and instance section as detached copies.
struct ReadState {
    uint64_t frame = 0;
    int32_t room = 0;
    std::vector<CInstance*> copies;
    bool read = false;

    ReadState(const uint8_t* bytes, int32_t size) : buffer(size, BUFFER_FIXED, 1)
    {
        if (size > 0)
            std::memcpy(buffer.data, bytes, size_t(size));
        read = RollbackState_ReadU64(&buffer, &frame) && RollbackState_ReadS32(&buffer, &room) &&
               RollbackState_ReadInstances(&buffer, &copies);
    }
    ~ReadState() { RollbackState_FreeDetached(&copies); }
    Buffer_Standard buffer;
};

} // namespace

void RollbackState_Diff(StateDiff* diff, const uint8_t* first, int32_t firstSize, const uint8_t* second,
                        int32_t secondSize)
{
    DebugLogConsole.Output("============= Diff =============\n");
    const int32_t common = std::min(firstSize, secondSize);
    int32_t at = 0;
    while (at < common && first[at] == second[at])
        ++at;
    DebugLogConsole.Output("Diff at byte position %d\n", at);
    {
        ReadState a(first, firstSize), b(second, secondSize);
        if (a.frame != b.frame)
            DebugLogConsole.Output("Diff in current frame: base: %llu rollback: %llu\n",
                                   static_cast<unsigned long long>(a.frame), static_cast<unsigned long long>(b.frame));
        if (firstSize != secondSize)
            DebugLogConsole.Output("Diff in state len: base: %d rollback: %d\n", firstSize, secondSize);
        if (a.copies.size() != b.copies.size())
            DebugLogConsole.Output("Diff in number of instances: %d != %d\n", int(a.copies.size()),
                                   int(b.copies.size()));
        else
            for (size_t k = 0; k < a.copies.size(); ++k)
                PairDiff(diff, int32_t(k), a.copies[k]).Instances(a.copies[k], b.copies[k]);
    }
    DebugLogConsole.Output("=========== End Diff ===========\n");
}
