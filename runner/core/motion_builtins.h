// The motion built-ins of the game's code: they move the calling instance
// by setting its motion, snapping it, wrapping it around the room, placing
// it at random, moving it into contact or out of collision, bouncing it,
// starting paths, and move_and_collide, which moves it by a vector in steps
// and slides it along what blocks it.
#pragma once

#include <cstdint>

class CInstance;

// "Free" is place_free for the solid forms and place_empty against all for the all forms.
void Instance_MoveContact(CInstance* self, float direction, float maximum, bool all);
void Instance_MoveOutside(CInstance* self, float direction, float maximum, bool all);
void Instance_Bounce(CInstance* self, bool advanced, bool all);
void Instance_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// x to the nearest multiple of hsnap when hsnap > 0, y likewise.
void Instance_MoveSnap(CInstance* self, float hsnap, float vsnap);

// The built-ins of this family; the Game group registers them in its own order.
struct BuiltinFunctionDef;
const BuiltinFunctionDef* MotionBuiltins_Table(int* count);
