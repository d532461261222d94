#include "input/gesture.h"

#include "code/builtin_functions.h"
#include "value/convert.h"
#include "value/rvalue.h"

GestureSettings g_GestureSettings;

namespace {

using Args = RValue*;
GestureSettings& S() { return g_GestureSettings; }

// Times are given and read in seconds and kept in whole microseconds.
template <int64_t GestureSettings::*Field>
void SetTime(RValue&, CInstance*, CInstance*, int, Args a)
{
    S().*Field = Double_ToInt64Trunc(RValue_GetDoubleArg(a, 0) * 1000000.0);
}
template <int64_t GestureSettings::*Field>
void GetTime(RValue& r, CInstance*, CInstance*, int, Args)
{
    RValue_FromReal(&r, double(S().*Field) / 1000000.0);
}
template <float GestureSettings::*Field>
void SetFloat(RValue&, CInstance*, CInstance*, int, Args a)
{
    S().*Field = RValue_GetFloatArg(a, 0);
}
template <float GestureSettings::*Field>
void GetFloat(RValue& r, CInstance*, CInstance*, int, Args)
{
    RValue_FromReal(&r, S().*Field);
}
void SetTapCount(RValue&, CInstance*, CInstance*, int, Args a) { S().tapCount = RValue_GetBoolArg(a, 0); }
void GetTapCount(RValue& r, CInstance*, CInstance*, int, Args) { RValue_FromReal(&r, S().tapCount ? 1.0 : 0.0); }

using G = GestureSettings;
constexpr BuiltinFunctionDef kGestureBuiltins[] = {
    {"gesture_drag_time", SetTime<&G::dragTime>, 1},
    {"gesture_drag_distance", SetFloat<&G::dragDistance>, 1},
    {"gesture_flick_speed", SetFloat<&G::flickSpeed>, 1},
    {"gesture_double_tap_time", SetTime<&G::doubleTapTime>, 1},
    {"gesture_double_tap_distance", SetFloat<&G::doubleTapDistance>, 1},
    {"gesture_pinch_distance", SetFloat<&G::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", SetFloat<&G::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", SetFloat<&G::pinchAngleAway>, 1},
    {"gesture_rotate_time", SetTime<&G::rotateTime>, 1},
    {"gesture_rotate_angle", SetFloat<&G::rotateAngle>, 1},
    {"gesture_tap_count", SetTapCount, 1},
    {"gesture_get_drag_time", GetTime<&G::dragTime>, 0},
    {"gesture_get_drag_distance", GetFloat<&G::dragDistance>, 0},
    {"gesture_get_flick_speed", GetFloat<&G::flickSpeed>, 0},
    {"gesture_get_double_tap_time", GetTime<&G::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", GetFloat<&G::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", GetFloat<&G::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", GetFloat<&G::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", GetFloat<&G::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", GetTime<&G::rotateTime>, 0},
    {"gesture_get_rotate_angle", GetFloat<&G::rotateAngle>, 0},
    {"gesture_get_tap_count", GetTapCount, 0},
};

} // namespace

void Gesture_RegisterFunctions() { BuiltinFunction_RegisterAll(kGestureBuiltins); }
