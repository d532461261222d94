// The time built-ins: thin wrappers over the time-source operations and the
// beat conversions.
#include "code/builtin_functions.h"
#include "core/time_source.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"

#include <cstdint>

namespace {

// The failure value -1 reads as undefined; every other value as a real.
void SetRealOrUndefined(RValue& result, double value)
{
    if (value == -1.0)
        RValue_Set(&result, KIND_UNDEFINED, 0);
    else
        RValue_FromReal(&result, value);
}

// The arguments of time_source_create and time_source_reconfigure: an id
// (the parent's, or the source's), period, units, callback, then by count
// the arguments array, repetitions and expiry type. False when the count is
// outside 4 to 7.
struct SourceArgs {
    int32_t id = -1;
    double period = 0.0;
    int32_t units = 0;
    const RValue* callback = nullptr;
    const RValue* arguments = nullptr;
    int64_t repetitions = 1;
    int32_t expiryType = 1;
};
bool ReadSourceArgs(const char* name, int argc, RValue* args, SourceArgs* out)
{
    if (argc < 4 || argc > 7) {
        Error_Report("%s: 4-7 arguments are required", name);
        return false;
    }
    out->id = RValue_GetInt32Arg(args, 0);
    out->period = RValue_GetDoubleArg(args, 1);
    out->units = RValue_GetInt32Arg(args, 2);
    out->callback = &args[3];
    if (argc >= 5)
        out->arguments = &args[4];
    if (argc >= 6)
        out->repetitions = RValue_GetInt64Arg(args, 5);
    if (argc >= 7)
        out->expiryType = RValue_GetInt32Arg(args, 6);
    return true;
}

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1.0);
    SourceArgs a;
    if (ReadSourceArgs("time_source_create", argc, args, &a))
        RValue_FromReal(&result, TimeSource_Create(a.id, a.period, a.units, a.callback, a.arguments, a.repetitions,
                                                   a.expiryType));
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SourceArgs a;
    if (ReadSourceArgs("time_source_reconfigure", argc, args, &a))
        TimeSource_Reconfigure(a.id, a.period, a.units, a.callback, a.arguments, a.repetitions, a.expiryType);
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        Error_Report("time_source_destroy() - wrong number of arguments");
        return;
    }
    const int32_t id = RValue_GetInt32Arg(args, 0);
    if (argc >= 2 && RValue_GetBoolArg(args, 1))
        TimeSource_DestroyTree(id);
    else
        TimeSource_Destroy(id);
}

// The one-id operations without a result.
template <void (*Operation)(int32_t)>
void F_IdOperation(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Operation(RValue_GetInt32Arg(args, 0));
}

// The one-id getters: -1 reads as undefined.
template <class T, T (*Getter)(int32_t)>
void F_IdGetter(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRealOrUndefined(result, double(Getter(RValue_GetInt32Arg(args, 0))));
}

void F_TimeSourceGetChildren(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const std::vector<CConfigurableTimeSource*>* children = TimeSource_GetChildren(RValue_GetInt32Arg(args, 0));
    if (children == nullptr)
        return;
    RValue_FreeIfRef(&result);
    RefDynamicArrayOfRValue* array = RefArray_Create();
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
    auto* container = reinterpret_cast<TBObjectBase*>(self);
    GCContextScope scope(container);
    for (int i = int(children->size()) - 1; i >= 0; --i) { // the first store sizes the array
        RValue id;
        RValue_FromReal(&id, (*children)[size_t(i)]->id);
        Array_SetOwnedValue(&result, &id, container, i);
    }
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromBool(&result, TimeSource_Exists(RValue_GetInt32Arg(args, 0)));
}

void F_BpmSeconds(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, Time_BpmSecondsConvert(RValue_GetDoubleArg(args, 0)));
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1.0);
    if (argc < 3 || argc > 4) {
        Error_Report("call_later() - wrong number of arguments");
        return;
    }
    const double period = RValue_GetDoubleArg(args, 0);
    const int32_t units = RValue_GetInt32Arg(args, 1);
    const bool loop = argc >= 4 && RValue_GetBoolArg(args, 3);
    RValue_FromReal(&result, CallLater_Create(period, units, &args[2], loop));
}

const BuiltinFunctionDef kTimeFunctions[] = {
    {"time_source_create", F_TimeSourceCreate, -1},
    {"time_source_destroy", F_TimeSourceDestroy, -1},
    {"time_source_start", F_IdOperation<TimeSource_Start>, 1},
    {"time_source_stop", F_IdOperation<TimeSource_Stop>, 1},
    {"time_source_pause", F_IdOperation<TimeSource_Pause>, 1},
    {"time_source_resume", F_IdOperation<TimeSource_Resume>, 1},
    {"time_source_reset", F_IdOperation<TimeSource_Reset>, 1},
    {"time_source_reconfigure", F_TimeSourceReconfigure, -1},
    {"time_source_get_period", F_IdGetter<double, TimeSource_GetPeriod>, 1},
    {"time_source_get_reps_completed", F_IdGetter<int64_t, TimeSource_GetRepsCompleted>, 1},
    {"time_source_get_reps_remaining", F_IdGetter<int64_t, TimeSource_GetRepsRemaining>, 1},
    {"time_source_get_units", F_IdGetter<int32_t, TimeSource_GetUnits>, 1},
    {"time_source_get_time_remaining", F_IdGetter<double, TimeSource_GetTimeRemaining>, 1},
    {"time_source_get_state", F_IdGetter<int32_t, TimeSource_GetState>, 1},
    {"time_source_get_parent", F_IdGetter<int32_t, TimeSource_GetParent>, 1},
    {"time_source_get_children", F_TimeSourceGetChildren, 1},
    {"time_source_exists", F_TimeSourceExists, 1},
    {"time_seconds_to_bpm", F_BpmSeconds, 1},
    {"time_bpm_to_seconds", F_BpmSeconds, 1},
    {"call_later", F_CallLater, -1},
    {"call_cancel", F_IdOperation<CallLater_Cancel>, 1},
};

} // namespace

void RegisterTimeFunctions()
{
    BuiltinFunction_RegisterAll(kTimeFunctions);
}
