// The running room's eight views as scripts see them: one accessor per view
// field, shared by the view built-ins and the per-view built-in variables,
// and the view built-ins themselves. Also the colour helpers of the
// primitive drawing built-ins. Main thread only.
#pragma once

#include "code/builtin_functions.h"
#include "gfx/colour.h" // the colour helpers the views' tests and the drawing share

#include <cstdint>

struct RoomView;

// The view being drawn; 0 outside the views loop of the room drawing.
extern int32_t g_CurrentView;

// The running room's view (an index outside 0 to 7 addresses view 0); none
// without a running room.
RoomView* View_Get(int32_t index);

enum ViewField : int32_t {
    VIEW_VISIBLE,
    VIEW_XVIEW, VIEW_YVIEW, VIEW_WVIEW, VIEW_HVIEW, VIEW_ANGLE,
    VIEW_XPORT, VIEW_YPORT, VIEW_WPORT, VIEW_HPORT,
    VIEW_HBORDER, VIEW_VBORDER, VIEW_HSPEED, VIEW_VSPEED, VIEW_OBJECT,
    VIEW_SURFACE_ID, VIEW_CAMERA,
    VIEW_FIELD_COUNT
};

// A field as a number: a flag as 1 or 0; without a running room -1 (0 for
// the camera).
double View_GetField(ViewField field, int32_t index);
// Stores a number: a flag is set when the value rounds to 1 or more, a
// position or size of the view rectangle (or its angle) is kept as single
// precision, the other fields take the value rounded to the nearest integer
// (ties to even). Nothing is stored without a running room; a change to the
// view rectangle or the port marks the render state for re-application
// either way.
void View_SetField(ViewField field, int32_t index, double value);

// A double rounded to the nearest integer, ties to even; values outside the
// 32-bit range (and NaN) give INT32_MIN.
int32_t Double_RoundToInt32(double value);

// The view built-ins, view_get_camera to view_set_surface_id, in registration order.
extern const BuiltinFunctionDef kViewBuiltins[14];

