// Step-wise planners that move an instance towards a goal: straight at it,
// or by a potential field that searches directions on both sides of the
// goal direction within the instance's turning limit. The path forms
// simulate the walk from the instance's position into a path and leave the
// instance where it was.
//
// Blocking target: obj -3 with checkall tests against every instance
// (place_empty), -3 without it against solid instances (place_free); any
// other obj against the instances of that object or id (place_meeting).
#pragma once

#include <cstdint>

class CInstance;
class Path;

struct PotentialSettings {
    float maxRotation = 30.0f; // degrees; also the angle of a turn on the spot
    float rotationStep = 10.0f;
    float ahead = 3.0f; // step lengths ahead that must be free
    bool onSpot = true;
};
extern PotentialSettings g_PotentialSettings;

// Direction in degrees from the first point to the second, y pointing down.
float PointDirection(float x1, float y1, float x2, float y2);

// Each answers whether the goal was (or lay within one step of) the position.
bool MP_LinearStep(CInstance* self, float xgoal, float ygoal, float stepSize, int32_t obj, bool checkAll);
bool MP_LinearPath(CInstance* self, Path* path, float xgoal, float ygoal, float stepSize, int32_t obj, bool checkAll);
// Values below 1 of the three numbers are raised to 1.
void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
bool MP_PotentialStep(CInstance* self, float xgoal, float ygoal, float stepSize, int32_t obj, bool checkAll);
bool MP_PotentialTryDirection(float direction, CInstance* self, float stepSize, int32_t obj, bool checkAll);
bool MP_PotentialPath(CInstance* self, Path* path, float xgoal, float ygoal, float stepSize, float factor,
                      int32_t obj, bool checkAll);
