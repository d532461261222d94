#include "core/instance_variables.h"

#include "code/builtin_variables.h"
#include "core/instance.h"
#include "value/convert.h"
#include "value/rvalue.h"

#include <cmath>

InstanceVariableHooks g_InstanceVariableHooks{};
int32_t g_EventDataMap = -1;

namespace {

using Getter = BuiltinVariableGetter;
using Setter = BuiltinVariableSetter;

bool Number(RValue* out, double value)
{
    RValue_FromReal(out, value);
    return true;
}

double Real(const RValue* v)
{
    return RValue_ToReal(v);
}

// The rounding of the setters: to nearest, ties to even.
double Rounded(double v)
{
    return std::nearbyint(v);
}

bool NonZero(const RValue* v) // the value as a float, rounded, is not 0
{
    return std::nearbyint(float(Real(v))) != 0.0f;
}

bool AtLeastOne(const RValue* v)
{
    return Rounded(Real(v)) >= 1.0;
}

void SetFlag(CInstance* self, uint32_t flag, bool on)
{
    self->flags = on ? self->flags | flag : self->flags & ~flag;
}

// An index outside 0..11 (no index included) is alarm 0.
int32_t AlarmIndex(int32_t index)
{
    return uint32_t(index) < uint32_t(kAlarmCount) ? index : 0;
}

template <float CInstance::*Field>
bool GetField(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->*Field);
}

template <float CInstance::*Field>
bool StoreField(CInstance* self, int32_t, const RValue* v)
{
    self->*Field = float(Real(v));
    return true;
}

template <void (CInstance::*Set)(float)>
bool CallSetter(CInstance* self, int32_t, const RValue* v)
{
    (self->*Set)(float(Real(v)));
    return true;
}

template <uint32_t Flag>
bool GetFlag(CInstance* self, int32_t, RValue* out)
{
    return Number(out, (self->flags & Flag) != 0 ? 1.0 : 0.0);
}

template <uint32_t Flag>
bool SetFlagNonZero(CInstance* self, int32_t, const RValue* v)
{
    SetFlag(self, Flag, NonZero(v));
    return true;
}

template <uint32_t Flag>
bool SetFlagAtLeastOne(CInstance* self, int32_t, const RValue* v)
{
    SetFlag(self, Flag, AtLeastOne(v));
    return true;
}

// --- position and motion ---

bool SetX(CInstance* self, int32_t, const RValue* v)
{
    self->SetPosition(float(Real(v)), self->y);
    return true;
}

bool SetY(CInstance* self, int32_t, const RValue* v)
{
    self->SetPosition(self->x, float(Real(v)));
    return true;
}

// --- identity ---

bool GetObjectIndex(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->object_index);
}

bool GetId(CInstance* self, int32_t, RValue* out)
{
    if (Instance_From(self) == nullptr)
        return Number(out, -1.0); // a plain struct as self
    RValue_Set(out, KIND_REF, int64_t(0x7FF8000000000000ull | uint32_t(self->id)));
    return true;
}

// --- alarms, flags, depth ---

bool GetAlarm(CInstance* self, int32_t index, RValue* out)
{
    return Number(out, self->GetAlarm(AlarmIndex(index)));
}

bool SetAlarm(CInstance* self, int32_t index, const RValue* v)
{
    self->SetAlarm(AlarmIndex(index), Double_ToInt32Trunc(Real(v)));
    return true;
}

bool SetSolid(CInstance* self, int32_t, const RValue* v)
{
    self->SetSolid(NonZero(v));
    return true;
}

bool SetDepth(CInstance* self, int32_t, const RValue* v)
{
    const float d = float(Real(v));
    if (d != self->depth) { // a NaN always differs
        self->depth = d;
        InstanceList_AddOnce(&g_PendingInstances.depthChange, self);
    }
    return true;
}

template <float CInstance::*Field>
bool GetBBox(CInstance* self, int32_t, RValue* out)
{
    if ((self->flags & INSTANCE_BBOX_DIRTY) != 0)
        self->Compute_BoundingBox(true);
    return Number(out, self->*Field);
}

// --- sprite and image ---

bool SetSpriteIndex(CInstance* self, int32_t, const RValue* v)
{
    self->SetSprite(RValue_GetInt32(v));
    return true;
}

bool GetImageIndex(CInstance* self, int32_t, RValue* out)
{
    return Number(out, Instance_GetImageIndex(self));
}

bool GetImageSingle(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->image_speed != 0.0f ? -1.0 : double(Instance_GetImageIndex(self)));
}

bool SetImageSingle(CInstance* self, int32_t, const RValue* v)
{
    const double value = Real(v);
    if (value < 0.0) {
        self->image_speed = 1.0f;
    } else {
        self->image_index = float(value);
        self->image_speed = 0.0f;
    }
    return true;
}

bool GetImageNumber(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->GetImageNumber());
}

// The sprite's size or origin times the scale, 0 without a sprite.
template <int32_t SpriteShape::*Measure, float CInstance::*Scale>
bool GetSpriteMeasure(CInstance* self, int32_t, RValue* out)
{
    SpriteShape shape{};
    if (g_InstanceHooks.spriteShape == nullptr || !g_InstanceHooks.spriteShape(self->sprite_index, &shape))
        return Number(out, 0.0);
    return Number(out, float(shape.*Measure) * (self->*Scale));
}

bool SetImageAlpha(CInstance* self, int32_t, const RValue* v)
{
    self->image_alpha = float(Real(v));
    self->RefreshPlainDrawFlag();
    return true;
}

bool GetImageBlend(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->image_blend);
}

bool SetImageBlend(CInstance* self, int32_t, const RValue* v)
{
    self->image_blend = RValue_GetUInt32Arg(v, 0);
    self->RefreshPlainDrawFlag();
    return true;
}

bool GetMaskIndex(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->mask_index);
}

bool SetMaskIndex(CInstance* self, int32_t, const RValue* v)
{
    self->SetMask(int32_t(std::nearbyint(float(Real(v)))));
    return true;
}

bool GetSpriteIndex(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->sprite_index);
}

// --- path and timeline state: defaults without a record; writes make it ---

template <class T, T PathTimelineState::*Field, int Default>
bool GetPathField(CInstance* self, int32_t, RValue* out)
{
    return Number(out, self->pathState != nullptr ? double(self->pathState->*Field) : double(Default));
}

template <float PathTimelineState::*Field>
bool StorePathFloat(CInstance* self, int32_t, const RValue* v)
{
    self->PathState()->*Field = float(Real(v));
    return true;
}

template <int32_t PathTimelineState::*Field>
bool StorePathRounded(CInstance* self, int32_t, const RValue* v)
{
    self->PathState()->*Field = int32_t(std::nearbyint(float(Real(v))));
    return true;
}

// --- runner-wide values ---

bool GetAsyncLoad(CInstance*, int32_t, RValue* out)
{
    return Number(out, g_InstanceVariableHooks.asyncLoad != nullptr ? g_InstanceVariableHooks.asyncLoad() : -1);
}

bool GetEventData(CInstance*, int32_t, RValue* out)
{
    return Number(out, g_EventDataMap);
}

bool GetDisplayAA(CInstance*, int32_t, RValue* out)
{
    return Number(out, g_InstanceVariableHooks.displayAA != nullptr ? g_InstanceVariableHooks.displayAA() : 0);
}

bool GetDeltaTime(CInstance*, int32_t, RValue* out)
{
    return Number(out, double(g_InstanceVariableHooks.deltaTime != nullptr ? g_InstanceVariableHooks.deltaTime() : 0));
}

bool GetWebGL(CInstance*, int32_t, RValue* out)
{
    return Number(out, 1.0);
}

// --- layer and sequence ---

bool GetLayer(CInstance* self, int32_t, RValue* out)
{
    const bool usable = (self->flags & INSTANCE_ON_LAYER) != 0 && g_InstanceHooks.layerUsable != nullptr &&
                        g_InstanceHooks.layerUsable(self->layer);
    return Number(out, usable ? self->layer : -1);
}

bool SetLayer(CInstance* self, int32_t, const RValue* v)
{
    if (g_InstanceHooks.layerRemoveInstance != nullptr)
        g_InstanceHooks.layerRemoveInstance(self);
    self->layer = Double_ToInt32Trunc(Real(v));
    if (g_InstanceHooks.layerExists != nullptr && g_InstanceHooks.layerExists(self->layer) &&
        g_InstanceHooks.layerPlaceInstance != nullptr)
        g_InstanceHooks.layerPlaceInstance(self, self->layer);
    return true;
}

bool GetSequenceInstance(CInstance* self, int32_t, RValue* out)
{
    if (self->sequenceInstance == nullptr)
        RValue_Set(out, KIND_UNDEFINED, 0);
    else
        RValue_FromCachedObject(out, self->sequenceInstance);
    return true;
}

bool SetDrawnBySequence(CInstance* self, int32_t, const RValue* v)
{
    SetFlag(self, INSTANCE_DRAWN_BY_SEQUENCE, RValue_GetBoolArg(v, 0));
    return true;
}

using P = PathTimelineState;

const BuiltinVariableRoutines kRoutines[] = {
    {"x", GetField<&CInstance::x>, SetX},
    {"y", GetField<&CInstance::y>, SetY},
    {"xprevious", GetField<&CInstance::xprevious>, StoreField<&CInstance::xprevious>},
    {"yprevious", GetField<&CInstance::yprevious>, StoreField<&CInstance::yprevious>},
    {"xstart", GetField<&CInstance::xstart>, StoreField<&CInstance::xstart>},
    {"ystart", GetField<&CInstance::ystart>, StoreField<&CInstance::ystart>},
    {"hspeed", GetField<&CInstance::hspeed>, CallSetter<&CInstance::SetHSpeed>},
    {"vspeed", GetField<&CInstance::vspeed>, CallSetter<&CInstance::SetVSpeed>},
    {"direction", GetField<&CInstance::direction>, CallSetter<&CInstance::SetDirection>},
    {"speed", GetField<&CInstance::speed>, CallSetter<&CInstance::SetSpeed>},
    {"friction", GetField<&CInstance::friction>, CallSetter<&CInstance::SetFriction>},
    {"gravity", GetField<&CInstance::gravity>, CallSetter<&CInstance::SetGravity>},
    {"gravity_direction", GetField<&CInstance::gravity_direction>, StoreField<&CInstance::gravity_direction>},
    {"in_collision_tree", GetFlag<INSTANCE_IN_SPATIAL_INDEX>, nullptr},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetFlag<INSTANCE_SOLID>, SetSolid},
    {"visible", GetFlag<INSTANCE_VISIBLE>, SetFlagNonZero<INSTANCE_VISIBLE>},
    {"managed", GetFlag<INSTANCE_MANAGED>, nullptr},
    {"persistent", GetFlag<INSTANCE_PERSISTENT>, SetFlagNonZero<INSTANCE_PERSISTENT>},
    {"depth", GetField<&CInstance::depth>, SetDepth},
    {"bbox_left", GetBBox<&CInstance::bbox_left>, nullptr},
    {"bbox_right", GetBBox<&CInstance::bbox_right>, nullptr},
    {"bbox_top", GetBBox<&CInstance::bbox_top>, nullptr},
    {"bbox_bottom", GetBBox<&CInstance::bbox_bottom>, nullptr},
    {"sprite_index", GetSpriteIndex, SetSpriteIndex},
    {"image_index", GetImageIndex, StoreField<&CInstance::image_index>},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteMeasure<&SpriteShape::width, &CInstance::image_xscale>, nullptr},
    {"sprite_height", GetSpriteMeasure<&SpriteShape::height, &CInstance::image_yscale>, nullptr},
    {"sprite_xoffset", GetSpriteMeasure<&SpriteShape::xorigin, &CInstance::image_xscale>, nullptr},
    {"sprite_yoffset", GetSpriteMeasure<&SpriteShape::yorigin, &CInstance::image_yscale>, nullptr},
    {"image_xscale", GetField<&CInstance::image_xscale>, CallSetter<&CInstance::SetImageXScale>},
    {"image_yscale", GetField<&CInstance::image_yscale>, CallSetter<&CInstance::SetImageYScale>},
    {"image_angle", GetField<&CInstance::image_angle>, CallSetter<&CInstance::SetImageAngle>},
    {"image_alpha", GetField<&CInstance::image_alpha>, SetImageAlpha},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetField<&CInstance::image_speed>, StoreField<&CInstance::image_speed>},
    {"mask_index", GetMaskIndex, SetMaskIndex},
    {"path_index", GetPathField<int32_t, &P::path_index, -1>, nullptr},
    {"path_position", GetPathField<float, &P::path_position, 0>, CallSetter<&CInstance::SetPathPosition>},
    {"path_positionprevious", GetPathField<float, &P::path_positionprevious, 0>,
     CallSetter<&CInstance::SetPathPositionPrevious>},
    {"path_speed", GetPathField<float, &P::path_speed, 0>, StorePathFloat<&P::path_speed>},
    {"path_scale", GetPathField<float, &P::path_scale, 0>, StorePathFloat<&P::path_scale>},
    {"path_orientation", GetPathField<float, &P::path_orientation, 0>, StorePathFloat<&P::path_orientation>},
    {"path_endaction", GetPathField<int32_t, &P::path_endaction, 0>, StorePathRounded<&P::path_endaction>},
    {"timeline_index", GetPathField<int32_t, &P::timeline_index, -1>, StorePathRounded<&P::timeline_index>},
    {"timeline_position", GetPathField<float, &P::timeline_position, -1>, StorePathFloat<&P::timeline_position>},
    {"timeline_speed", GetPathField<float, &P::timeline_speed, -1>, StorePathFloat<&P::timeline_speed>},
    {"timeline_running", GetFlag<INSTANCE_TIMELINE_RUNNING>, SetFlagAtLeastOne<INSTANCE_TIMELINE_RUNNING>},
    {"timeline_loop", GetFlag<INSTANCE_TIMELINE_LOOP>, SetFlagAtLeastOne<INSTANCE_TIMELINE_LOOP>},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebGL, nullptr},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", GetFlag<INSTANCE_IN_SEQUENCE>, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
    {"drawn_by_sequence", GetFlag<INSTANCE_DRAWN_BY_SEQUENCE>, SetDrawnBySequence},
};

} // namespace

void InstanceVariables_Register()
{
    BuiltinVariable_BindAll(kRoutines);
}
