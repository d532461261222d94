// Geometric collision tests of instances: one instance against another, a
// point, a rectangle, a line and an ellipse, and the oriented boxes of
// rotated instances. Boxes decide until the sprites' masks are wired: the
// precise tests go through g_CollisionHooks, which the sprite module fills.
#pragma once

#include <cstdint>

class CInstance;

struct OrientedBox {
    float x[4], y[4]; // (left, top), (right, top), (right, bottom), (left, bottom)

    // Separating-axis tests; touching counts as separated.
    bool Overlaps(const OrientedBox& other) const;
    bool IntersectsLine(float x1, float y1, float x2, float y2) const;
    bool ContainsPoint(float px, float py) const;
    bool IntersectsEllipse(float cx, float cy, float rx, float ry) const;
};

// An axis-aligned rectangle as an oriented box.
OrientedBox OrientedBox_FromRect(float left, float top, float right, float bottom);

// The instance's collision box as four corners (false without a collision sprite).
bool Instance_GetOrientedBox(const CInstance* instance, OrientedBox* out);

// The tolerance of the instance and rectangle tests (0, or 1 in integer mode) and of the others (-0.00001 or 1).
float Collision_AreaTolerance();
float Collision_PointTolerance();

bool Collision_Instance(CInstance* a, CInstance* b, bool refreshBoxes);
// Collision_Instance(a, b, true)'s answer with a taken to a trial place where
// its box is box (left, top, right, bottom, current) and its collision sprite
// `sprite` is plain (frames, not precise, no skeleton in the way), without
// moving a: 0 or 1, or -1 where b or the sprites need a moved there (b's
// skeleton or out-of-date box, a precise or rotated-rectangle mask, integer
// edges).
int32_t Collision_PlacedPlain(const CInstance* a, int32_t sprite, const float box[4], CInstance* b);
// The shape tests are CInstance::CollisionPoint, CollisionRect, CollisionLine,
// CollisionEllipse and CollisionSkeleton (instance.h).

// What the sprites answer: each null hook leaves the box's answer standing.
struct CollisionHooks {
    // The sprite's mask is a rotated rectangle.
    bool (*rotatedRectMask)(int32_t sprite);
    // Mask against mask, and the mask tests against shapes (integer says integer mode).
    bool (*maskInstance)(CInstance* a, CInstance* b, bool integer);
    bool (*maskPoint)(CInstance* instance, float x, float y);
    bool (*maskRect)(CInstance* instance, float x1, float y1, float x2, float y2);
    bool (*maskLine)(CInstance* instance, float x1, float y1, float x2, float y2);
    bool (*maskEllipse)(CInstance* instance, float x1, float y1, float x2, float y2);
    // Skeleton against skeleton or against b's mask.
    bool (*skeletonInstance)(CInstance* a, CInstance* b);
};
extern CollisionHooks g_CollisionHooks;
