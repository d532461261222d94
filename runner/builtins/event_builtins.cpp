#include "builtins/event_builtins.h"

#include "core/async_queue.h"
#include "core/event_dispatch.h"
#include "core/instance.h"
#include "core/objects.h"
#include "value/convert.h"
#include "value/error.h"

namespace {

constexpr int32_t kUserEventBase = 10; // user event n is Other subtype n + 10

// Events run on instances only: a struct running a method is refused with
// the dispatcher's own message rather than read as an instance.
bool IsInstanceOrNull(const CInstance* self)
{
    if (self == nullptr || reinterpret_cast<const TBObjectBase*>(self)->objectKind == kObjectKindInstance)
        return true;
    Error_Report("Attempt to dispatch event on non-instance object");
    return false;
}

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    Event_Inherited(self, other);
}

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Event_PerformCall(self, other, RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1));
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t subtype = RValue_GetInt32Arg(args, 0);
    Async_Post(RValue_GetInt32Arg(args, 1), subtype); // the queue owns the map from here on
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Event_PerformUser(self, other, RValue_GetInt32Arg(args, 0));
}

void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t object = RValue_GetInt32Arg(args, 0);
    const int32_t type = RValue_GetInt32Arg(args, 1);
    const int32_t subtype = RValue_GetInt32Arg(args, 2);
    PerformEvent(self, other, object, type, subtype);
}

// Alarms belong to instances: another self has none (reads -1, takes no writes).
void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const CInstance* instance = Instance_From(reinterpret_cast<TBObjectBase*>(self));
    RValue_FromReal(&result, instance != nullptr ? instance->GetAlarm(index) : -1);
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const int32_t value = RValue_GetInt32Arg(args, 1);
    if (CInstance* instance = Instance_From(reinterpret_cast<TBObjectBase*>(self)))
        instance->SetAlarm(index, value);
}

} // namespace

void Event_Inherited(CInstance* self, CInstance* other)
{
    const CObject* current = Object_Exists(CurrentEvent.objectIndex) ? Object_Lookup(CurrentEvent.objectIndex) : nullptr;
    if (current == nullptr) {
        Error_Report("Attempt to dispatch event on non-instance object");
        return;
    }
    // The parent's map holds what it inherits, so a parent without the
    // event runs the nearest ancestor's.
    PerformEvent(self, other, current->parentIndex, CurrentEvent.type, CurrentEvent.subtype);
}

void Event_PerformCall(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (IsInstanceOrNull(self))
        Event_Perform(self, other, type, subtype);
}

void Event_PerformUser(CInstance* self, CInstance* other, int32_t n)
{
    Event_PerformCall(self, other, EVENT_OTHER, int32_t(uint32_t(n) + kUserEventBase)); // no range check; wraps, never overflows
}

void EventFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"event_inherited", F_EventInherited, 0},
        {"event_perform", F_EventPerform, 2},
        {"event_perform_async", F_EventPerformAsync, 2},
        {"event_user", F_EventUser, 1},
        {"event_perform_object", F_EventPerformObject, 3},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void AlarmFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"alarm_set", F_AlarmSet, 2},
        {"alarm_get", F_AlarmGet, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}
