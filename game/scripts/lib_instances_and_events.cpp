// lib_instances_and_events: creating an instance with start values in one
// call, find-or-create, existence and room-bounds tests, lists and counts by
// predicate, and user events run on a target's instances.
#include "game.h"

namespace lib_instances_and_events {

using namespace kit;

namespace {

constexpr int32_t kNoone = -4;

// Walks the object's instances, keeping those whose predicate result is `keep`.
Value Filter(Self self, Other other, const Value& object, const Value& predicate, bool keep, int32_t* count)
{
    const Value all = script::instance_get_all(self, other, object);
    const Value kept = Value::NewArray();
    for (int32_t i = 0; i < all.Length(); ++i) {
        const Value instance = all.At(i);
        if (CallValue(predicate, self, other, {instance}).Bool() == keep) {
            f_array_push(self, kept, instance);
            ++*count;
        }
    }
    return kept;
}

} // namespace

// A string names a layer, anything else is a depth; the object moves to the
// built-in's fourth place. The start values reach the instance before its
// Create event (and override its Pre-Create event).
GAME_SCRIPT(instance_create)
{
    const Value layerOrDepth = Or(args[3], self[v_depth]);
    const Value vars = Or(args[4], Value::NewStruct());
    const Builtin& create =
        f_typeof(self, layerOrDepth).Text() == "string" ? f_instance_create_layer : f_instance_create_depth;
    const Value call[] = {args[0], args[1], layerOrDepth, args[2], vars};
    return create.Call(self, other, call, 5);
}

// The first existing instance of the object, unchanged; else a new one.
GAME_SCRIPT(instance_create_unique)
{
    const Value layerOrDepth = Or(args[3], self[v_depth]);
    const Value vars = Or(args[4], Value::NewStruct());
    const Value found = f_instance_find(self, args[2], 0);
    if (!Equal(found, kNoone))
        return found;
    return script::instance_create(self, other, args[0], args[1], args[2], layerOrDepth, vars);
}

GAME_SCRIPT(instance_any_exists)
{
    for (int32_t i = 0; i < args.Count(); ++i)
        if (f_instance_exists(self, args[i]).Bool())
            return true;
    return false;
}

// Inclusive: a bounding box that touches an edge counts as in the room. The
// edges are read through the value as script code reads them: a number that
// names no live instance is reported, and a value that names nothing leaves
// them unset, which the first comparison reports.
GAME_SCRIPT(instance_in_room)
{
    const Value instance = args[0];
    auto edge = [&](const BuiltinVar& v) { return ReadThrough(instance, v, self, other); };
    return GreaterEq(edge(v_bbox_right), 0) && LessEq(edge(v_bbox_left), global[v_room_width].Get()) &&
           GreaterEq(edge(v_bbox_bottom), 0) && LessEq(edge(v_bbox_top), global[v_room_height].Get());
}

GAME_SCRIPT(instance_get_all)
{
    const Value object = args[0];
    const int32_t count = f_instance_number(self, object).Int();
    const Value all = Value::NewArray();
    for (int32_t i = 0; i < count; ++i)
        f_array_push(self, all, f_instance_find(self, object, i));
    return all;
}

GAME_SCRIPT(instance_number_if)
{
    int32_t count = 0;
    Filter(self, other, args[0], args[1], true, &count);
    return count;
}

// The instances for which the predicate is false (the game's own rule).
GAME_SCRIPT(instance_get_if)
{
    int32_t count = 0;
    return Filter(self, other, args[0], args[1], false, &count);
}

// User event n (truncated) on every instance the target names, other the caller.
GAME_SCRIPT(event_user_exec)
{
    const Value number = double(int64_t(args[1].Real()));
    for (Self instance : With(args[0])) {
        const Value call[] = {number};
        f_event_user.Call(instance, self, call, 1);
    }
    return Value();
}

GAME_GLOBAL_SCRIPT(lib_instances_and_events) {}

} // namespace lib_instances_and_events
