// Touch gestures: the recognisers that turn held pointers (button 1 of the
// ten mouse and touch devices) into taps, double taps, drags, flicks,
// pinches and rotations, the Gesture events (type 13) they post with their
// event_data maps, and the recognisers' settings with their built-ins.
// Distances are in inches (pixels over the display's dots per inch), so the
// thresholds mean the same on any screen. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct GestureSettings {
    int64_t dragTime = 160000; // microseconds
    float dragDistance = 0.1f; // inches
    float flickSpeed = 2.0f;   // inches per second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f; // degrees
    float pinchAngleAway = 45.0f;
    float pinchOppositionAngle = 45.0f;
    float rotateAngle = 5.0f;
    int64_t rotateTime = 160000;
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

constexpr int32_t kGestureEventType = 13;

// Gesture kinds, which are also their events' instance subtypes.
enum GestureKind : int32_t {
    GESTURE_TAP,
    GESTURE_DOUBLE_TAP,
    GESTURE_DRAG_START,
    GESTURE_DRAGGING,
    GESTURE_DRAG_END,
    GESTURE_FLICK,
    GESTURE_PINCH_START,
    GESTURE_PINCH_IN,
    GESTURE_PINCH_OUT,
    GESTURE_PINCH_END,
    GESTURE_ROTATE_START,
    GESTURE_ROTATING,
    GESTURE_ROTATE_END,
};

// The 22 setting built-ins: eleven setters, then eleven getters.
void Gesture_RegisterFunctions();

// Once per step at the start of the mouse pass: touches, recognisers, then
// the events they posted. Does nothing for games before major version 2 or
// when no object has a Gesture event.
void Gesture_Update();
// Every touch, gesture and queued event with its map; the object count is
// taken again by the next run.
void Gesture_FreeAll();

// The subtype of a kind: the kind, or 64 + kind for the global event; -1
// for a kind above 12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);
// Fills (or with add extends, skipping ids already there) the ids of the
// live instances under window point (x, y) whose objects have (type, subtype).
void Gesture_CollectInstances(int32_t type, int32_t subtype, float x, float y, std::vector<int32_t>* list,
                              bool add);
// Runs the queued events in their order, each with its map as event_data.
void Gesture_DispatchEvents();
// Destroys the queued events and their maps.
void GestureEventQueue_Clear();
