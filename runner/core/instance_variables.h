// The built-in instance variables: the getters and setters through which the
// game's code reads and changes the running instance's position, motion,
// drawing, collision, path and timeline state (the physics variables of the
// same group belong to the physics module).
#pragma once

#include <cstdint>

// Hands the routines to the built-in variable table (before or after it is made).
void InstanceVariables_Register();

// Runner-wide values that some instance variables read; while a hook is
// missing the variable reads its default (-1 for the map ids, 0 otherwise).
struct InstanceVariableHooks {
    int32_t (*asyncLoad)();  // the map of the asynchronous event being dispatched
    int64_t (*deltaTime)();  // microseconds between the starts of the previous and the current step
    int32_t (*displayAA)();  // the device's anti-aliasing levels as a bit set (2, 4, 8, 16)
};
extern InstanceVariableHooks g_InstanceVariableHooks;

// The event-data map of the event being dispatched (a sequence's broadcast,
// a gesture), which event_data reads; -1 outside such an event.
extern int32_t g_EventDataMap;
