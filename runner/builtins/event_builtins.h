// Events run from script code on the calling instance (the current event as
// its parent defines it, an event of its own object or of another, a user
// event, an asynchronous event for the next frame) and its alarms.
#pragma once

#include "code/builtin_functions.h"

#include <cstdint>

// The rows of the misc group: the five event rows, then the two alarm rows.
void EventFunctions_Register();
void AlarmFunctions_Register();

// The same steps as event_inherited, event_perform and event_user, for the game's native code.
void Event_Inherited(CInstance* self, CInstance* other);
void Event_PerformCall(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
void Event_PerformUser(CInstance* self, CInstance* other, int32_t n);
