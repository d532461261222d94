// The per-frame event phases: Step (begin, normal, end), alarms, Outside
// Room, Intersect Boundary and the views' outside and boundary events,
// timelines and the legacy joysticks. Each decides which instances receive
// which event and dispatches through Event_Perform.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// One pass over the Step cell of the kind (0 Step, 1 Begin Step, 2 End Step).
void HandleStep(int32_t kind);
// One pass for all twelve alarms: each set alarm counts down, and fires on reaching 0.
void HandleAlarm();
// Outside Room, Intersect Boundary, then Outside View and Boundary View 0 to 7.
void HandleOther();
// Advances the running timelines and runs the moments they pass.
void TimeLines_Step();
void Joystick_HandleEvents();
// Runs one moment of a timeline with the timeline's event values published.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// A shown view's area as the outside and boundary events read it: a layered
// game's view takes its camera's (the corners of the clip square
// (-1, 1), (1, 1), (1, -1), (-1, -1) through the camera's inverse
// view-projection, in room space), or the point (0, 0) when its camera is
// gone; an older game's view its rectangle turned by its angle (degrees).
struct EventViewShape {
    enum Kind : uint8_t { Legacy, Camera, NoCamera } kind = Legacy;
    float corners[4][2] = {};
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, angle = 0;
};

// What the phases ask of timelines, joysticks and mouse events, which are not
// part of the runner yet; a missing hook leaves its phase without work.
struct EventPhaseHooks {
    // Timelines: the number of moments (-1: no such timeline), a moment's step,
    // the first moment at or after a position and the last at or before it
    // (the count when none, -1 when none), and a moment's entry: a CEvent, or a
    // script index stored shifted left by 1 with the low bit set.
    int32_t (*timelineMomentCount)(int32_t timeline);
    float (*timelineMomentTime)(int32_t timeline, int32_t moment);
    int32_t (*timelineFirstAtOrAfter)(int32_t timeline, float position);
    int32_t (*timelineLastAtOrBefore)(int32_t timeline, float position);
    uintptr_t (*timelineMomentEntry)(int32_t timeline, int32_t moment);
    // Joystick n (0 or 1): present, and its axes (0 to 65535) and button mask.
    bool (*joystickDetect)(int32_t n);
    bool (*joystickRead)(int32_t n, uint32_t* x, uint32_t* y, uint32_t* buttons);
    void (*mouseEvent)(int32_t subtype); // Run_MouseEvent
    // The running room's view n (0 to 7), when views are on and it is
    // visible (the room module): false for a view not shown.
    bool (*roomView)(const CRoom* room, int32_t view, EventViewShape* out);
};
extern EventPhaseHooks g_EventPhaseHooks;
// Asks the joysticks' presence again at the next phase.
void Joystick_Redetect();
// A new run: whether the game has joystick events is asked again, and the joysticks' presence.
void Joystick_Reset();
