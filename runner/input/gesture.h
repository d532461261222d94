// The gesture recognisers' settings, one set for the program, and the
// built-ins that read and change them.
#pragma once

#include <cstdint>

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

// The 22 setting built-ins: eleven setters, then eleven getters.
void Gesture_RegisterFunctions();
