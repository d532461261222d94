// The instance and collision built-ins of the game's code, and the instance
// queries they and the motion built-ins stand on: which instances of a
// target meet a point, a rectangle, an ellipse, a line or an instance placed
// elsewhere; counts, nearest and furthest; creation, copies, object changes,
// destruction, activation and deactivation; pure geometry tests.
//
// Targets: -1 self, -2 other, -3 all, -4 noone, an object index (its
// descendants too) or an instance id. Only live instances answer.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CObject;
struct SpriteShape;
struct RValue;

// Hits of a list query, in the order found.
using InstanceHits = std::vector<CInstance*>;

// Whether the spatial index answers a query of the target: 1 it holds every
// candidate (entering them when needed; -3 turns the all-instances mode on),
// 2 scan instead, -1 nothing to find. The object of an object target goes to out.
int32_t Collision_PrepareQuery(int32_t target, CObject** out);

// --- queries: the first live instance found, or null; with a list, every hit is appended to it ---
CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                           InstanceHits* list);
CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notme, InstanceHits* list);
// The ellipse inscribed in the rectangle.
CInstance* Collision_Circle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                            bool notme, InstanceHits* list);
CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notme, InstanceHits* list);
// Self placed at (x, y) against the target (self never answers).
CInstance* Instance_Place(CInstance* self, float x, float y, int32_t target, InstanceHits* list);
// Precise point test.
CInstance* Instance_Position(float x, float y, int32_t target, InstanceHits* list);
// Only -3 and object targets; the first found on ties.
CInstance* Instance_Nearest(float x, float y, int32_t target);
CInstance* Instance_Furthest(float x, float y, int32_t target);
int32_t Instance_Count(int32_t target);
// No solid instance would touch self at (x, y).
bool Instance_PlaceFree(CInstance* self, float x, float y);
// No instance of the target would touch self at (x, y).
bool Instance_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// Inline: a Step event asks it of every mover.
inline bool Instance_PlaceMeeting(CInstance* self, int32_t target, float x, float y)
{
    return Instance_Place(self, x, y, target, nullptr) != nullptr;
}
// The shape of self's collision sprite that a place test takes (the sprite
// hook's answer, kept while g_QueryStateChanges stays); null
// where the hook gives none.
const SpriteShape* Instance_PlaceShape(const CInstance* self);

// --- the direct forms the game's code calls without the built-in table ---
// The count for an object target, else 1 or 0.
int32_t Instance_Exists(CInstance* self, CInstance* other, int32_t target);
void Instance_DestroyFromArgs(CInstance* self, CInstance* other, int argc, RValue* args);
bool Instance_PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t target);

// --- changes ---
// Destroy (when asked) and Clean Up events once, then destroyed.
void Instance_Destroy(CInstance* instance, bool runDestroyEvent);
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool immediate);
void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target);
// The distance between two bounding boxes; 1000000 when a is missing, is b, or is not live.
double Instance_BoxDistance(CInstance* a, CInstance* b);
// Appends the hits to the ds_list as instance references, nearest (x, y) first when ordered.
void Instance_ListAppendHits(InstanceHits& hits, int32_t list, float x, float y, bool ordered);

// Instances destroyed since the count was last cleared.
extern int32_t g_DestroyedInstanceCount;

// The built-ins of this family; the Game group registers them in its own order.
struct BuiltinFunctionDef;
const BuiltinFunctionDef* InstanceBuiltins_Table(int* count);
