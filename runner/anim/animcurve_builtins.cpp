// The animation-curve built-ins of the resource group (game data of major
// version 2 or later).
#include "anim/anim_curve.h"

#include "code/builtin_functions.h"
#include "value/builtin_shorthand.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <cstring>
#include <iterator>

namespace {

#define ARGS RValue &result, CInstance *, CInstance *, int argc, RValue *args

bool IsStruct(const RValue* v) { return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr; }

// A curve argument: a curve struct (in the table or not), or an index into the table.
CAnimCurve* CurveArg(RValue* args, int n)
{
    if (IsStruct(&args[n]))
        return args[n].obj->objectKind == kObjectKindAnimCurve ? static_cast<CAnimCurve*>(args[n].obj) : nullptr;
    return AnimCurveManager_GetCurve(RValue_GetInt32Arg(args, n));
}

void Object(RValue& result, TBObjectBase* object) { RValue_FromCachedObject(&result, object); }
using builtin_shorthand::Number;

void F_Create(ARGS)
{
    (void)argc, (void)args;
    Number(result, -1);
    CAnimCurve* curve = AnimCurveManager_CreateCurve();
    if (curve == nullptr) {
        Error_Report("animcurve_create() - could not create new curve");
        return;
    }
    Object(result, curve);
}

void F_Destroy(ARGS)
{
    Number(result, -1);
    if (argc != 1) {
        Error_Report("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr || !AnimCurveManager_Contains(curve)) {
        Error_Report("animcurve_destroy() - specified curve not valid");
        return;
    }
    if (curve->fromGameData) {
        Error_Report("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    AnimCurveManager_RemoveCurve(curve);
}

void F_Exists(ARGS)
{
    Number(result, -1);
    if (argc != 1) {
        Error_Report("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    const bool exists = IsStruct(&args[0]) ? args[0].obj->objectKind == kObjectKindAnimCurve &&
                                                 AnimCurveManager_Contains(args[0].obj)
                                           : AnimCurve_Exists(RValue_GetInt32Arg(args, 0));
    Number(result, exists ? 1 : 0);
}

void F_Get(ARGS)
{
    Number(result, -1);
    if (argc != 1) {
        Error_Report("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr) {
        Error_Report("animcurve_get() - specified curve not valid");
        return;
    }
    Object(result, curve);
}

// The channel of that name, first in channel order; its position or -1.
int32_t ChannelNamed(const CAnimCurve* curve, const char* name)
{
    for (size_t i = 0; i < curve->channels.size(); ++i) {
        const CAnimCurveChannel* c = curve->channels[i];
        if (c != nullptr && c->name && *c->name == name)
            return int32_t(i);
    }
    return -1;
}

void F_GetChannel(ARGS)
{
    Number(result, -1);
    if (argc != 2) {
        Error_Report("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr) {
        if (IsStruct(&args[0])) {
            Error_Report("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
        return;
    }
    if (RValue_Kind(&args[1]) == KIND_STRING) {
        const int32_t i = ChannelNamed(curve, RValue_StringText(&args[1]));
        if (i >= 0)
            Object(result, curve->channels[size_t(i)]);
        return;
    }
    const int32_t i = RValue_GetInt32Arg(args, 1);
    if (i < 0 || size_t(i) >= curve->channels.size()) {
        Error_Report("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    if (curve->channels[size_t(i)] == nullptr) {
        Error_Report("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    Object(result, curve->channels[size_t(i)]);
}

void F_GetChannelIndex(ARGS)
{
    Number(result, -1);
    if (argc != 2) {
        Error_Report("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    const CAnimCurve* curve = CurveArg(args, 0);
    if (curve == nullptr) {
        Error_Report("animcurve_get_channel_index() - specified curve not valid");
        return;
    }
    if (RValue_Kind(&args[1]) != KIND_STRING) {
        Error_Report("animcurve_get_channel_index() - second parameter must be the name of a channel");
        return;
    }
    Number(result, ChannelNamed(curve, RValue_StringText(&args[1])));
}

void F_ChannelEvaluate(ARGS)
{
    Number(result, 0);
    if (argc != 2) {
        Error_Report("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    if (!IsStruct(&args[0]) || args[0].obj->objectKind != kObjectKindAnimCurveChannel) {
        Error_Report("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    Number(result, static_cast<CAnimCurveChannel*>(args[0].obj)->Evaluate(RValue_GetFloatArg(args, 1)));
}

void F_ChannelNew(ARGS)
{
    (void)argc, (void)args;
    Object(result, new CAnimCurveChannel());
}

void F_PointNew(ARGS)
{
    (void)argc, (void)args;
    Object(result, new CCurvePoint());
}

#undef ARGS

constexpr BuiltinFunctionDef kRoutines[] = {
    {"animcurve_get", F_Get, 1},
    {"animcurve_get_channel", F_GetChannel, 2},
    {"animcurve_get_channel_index", F_GetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_ChannelEvaluate, 2},
    {"animcurve_create", F_Create, 0},
    {"animcurve_destroy", F_Destroy, 1},
    {"animcurve_exists", F_Exists, 1},
    {"animcurve_channel_new", F_ChannelNew, 0},
    {"animcurve_point_new", F_PointNew, 0},
};

} // namespace

const BuiltinFunctionDef* AnimCurveBuiltins_Table(int* count)
{
    *count = int(std::size(kRoutines));
    return kRoutines;
}
