#include "room/room_builtins.h"

#include "code/builtin_functions.h"
#include "room/camera.h"
#include "room/layer_builtins.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/builtin_shorthand.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <iterator>

namespace {

#define ARGS RValue &result, CInstance *, CInstance *, int, RValue *args

using builtin_shorthand::I;
CRoom* RoomArg(RValue* args) { return Room_Get(I(args, 0)); }

// The view that argument 1 names in the room of argument 0 (0 to 7), or null.
RoomView* ViewArg(RValue* args)
{
    CRoom* room = RoomArg(args);
    const int32_t view = I(args, 1);
    return room != nullptr && view >= 0 && view < 8 ? &room->views[view] : nullptr;
}

// A setter of one room field from argument 1.
template <void (*kStore)(CRoom&, RValue*)>
void F_Set(ARGS)
{
    if (CRoom* room = RoomArg(args))
        kStore(*room, args);
}

void StoreWidth(CRoom& r, RValue* a) { r.width = I(a, 1); }
void StoreHeight(CRoom& r, RValue* a) { r.height = I(a, 1); }
void StorePersistent(CRoom& r, RValue* a) { r.persistent = RValue_GetBoolArg(a, 1); }
void StoreViewsEnabled(CRoom& r, RValue* a) { r.viewsEnabled = RValue_GetBoolArg(a, 1); }
void StoreCaption(CRoom& r, RValue* a)
{
    r.SetCaption(RValue_GetStringArg(a, 1));
}
void StoreBackgroundColour(CRoom& r, RValue* a)
{
    r.colour = RValue_GetUInt32Arg(a, 1);
    r.showColour = RValue_GetBoolArg(a, 2);
}

void F_SetViewport(ARGS)
{
    if (RoomView* v = ViewArg(args)) {
        v->visible = RValue_GetBoolArg(args, 2);
        v->portX = I(args, 3);
        v->portY = I(args, 4);
        v->portWidth = I(args, 5);
        v->portHeight = I(args, 6);
    }
}

void F_GetViewport(ARGS)
{
    RValue* items = layer_builtins::NewArrayResult(result, 5);
    if (const RoomView* v = ViewArg(args)) {
        const double values[5] = {v->visible ? 1.0 : 0.0, double(v->portX), double(v->portY), double(v->portWidth),
                                  double(v->portHeight)};
        for (int i = 0; i < 5; ++i)
            RValue_FromReal(&items[i], values[i]);
    }
}

void F_SetCamera(ARGS)
{
    if (RoomView* v = ViewArg(args))
        v->camera = I(args, 2);
}

void F_GetCamera(ARGS)
{
    const RoomView* v = ViewArg(args);
    RValue_FromReal(&result, v != nullptr ? v->camera : -1);
}

void F_Add(ARGS)
{
    RValue_FromReal(&result, Room_Add());
}

void F_Duplicate(ARGS)
{
    const int32_t copy = Room_Duplicate(I(args, 0));
    RValue_FromReal(&result, copy);
    // The copy's view cameras belong to it now: ending a room must not destroy them.
    if (const CRoom* room = Room_Get(copy))
        for (const RoomView& v : room->views)
            if (CCamera* camera = v.camera != -1 ? Camera_Find(v.camera) : nullptr)
                camera->madeForRoomView = false;
}

void F_Assign(ARGS)
{
    if (!Room_Assign(I(args, 0), I(args, 1)))
        Error_Report("Error assigning a room.");
}

void F_InstanceAdd(ARGS)
{
    CRoom* room = RoomArg(args);
    const int32_t id = room != nullptr
                           ? room->AddInstanceRecord(RValue_GetFloatArg(args, 1), RValue_GetFloatArg(args, 2), I(args, 3))
                           : -1;
    RValue_Set(&result, KIND_REF, int64_t(id) | int64_t(0x7FF8000000000000));
}

void F_InstanceClear(ARGS)
{
    if (CRoom* room = RoomArg(args))
        room->FreeInstanceRecords();
}

#undef ARGS

constexpr BuiltinFunctionDef kRoomRoutines[] = {
    {"room_set_width", F_Set<StoreWidth>, 2},
    {"room_set_height", F_Set<StoreHeight>, 2},
    {"room_set_caption", F_Set<StoreCaption>, 2},
    {"room_set_persistent", F_Set<StorePersistent>, 2},
    {"room_set_background_color", F_Set<StoreBackgroundColour>, 3},
    {"room_set_background_colour", F_Set<StoreBackgroundColour>, 3},
    {"room_set_viewport", F_SetViewport, 7},
    {"room_get_viewport", F_GetViewport, 2},
    {"room_set_view_enabled", F_Set<StoreViewsEnabled>, 2},
    {"room_add", F_Add, 0},
    {"room_duplicate", F_Duplicate, 1},
    {"room_assign", F_Assign, 2},
    {"room_instance_add", F_InstanceAdd, 4},
    {"room_instance_clear", F_InstanceClear, 1},
    {"room_get_camera", F_GetCamera, 2},
    {"room_set_camera", F_SetCamera, 3},
};

} // namespace

const BuiltinFunctionDef* RoomBuiltins_Table(int* count)
{
    *count = int(std::size(kRoomRoutines));
    return kRoomRoutines;
}
