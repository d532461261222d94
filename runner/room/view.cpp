#include "room/view.h"

#include "gfx/render_state.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/convert.h"

#include <algorithm>
#include <cmath>

int32_t g_CurrentView = 0;

namespace {

// The device layer's RenderState_MarkDirty: the render state, the viewport
// included, applied again before the next draw. Lacks: a mark of the device
// layer's own; every render state is re-applied, the viewport follows once
// the room drawing sets it each frame.
void RenderState_MarkDirty()
{
    g_RenderStateManager.renderDirty = ~0ull;
    g_RenderStateManager.anyDirty = ~0ull;
}

enum class ViewFieldType { Flag, Float, Integer };

struct ViewFieldDef {
    ViewFieldType type;
    bool RoomView::*flag;
    float RoomView::*real;
    int32_t RoomView::*integer;
    double noRoom;     // read without a running room
    bool marksRender;  // a change re-applies the render state (the viewport)
};

constexpr ViewFieldDef Flag(bool RoomView::*f) { return {ViewFieldType::Flag, f, nullptr, nullptr, -1.0, false}; }
constexpr ViewFieldDef Real(float RoomView::*f) { return {ViewFieldType::Float, nullptr, f, nullptr, -1.0, true}; }
constexpr ViewFieldDef Int(int32_t RoomView::*f, bool marks = false, double noRoom = -1.0)
{
    return {ViewFieldType::Integer, nullptr, nullptr, f, noRoom, marks};
}

constexpr ViewFieldDef kFields[VIEW_FIELD_COUNT] = {
    Flag(&RoomView::visible),
    Real(&RoomView::viewX), Real(&RoomView::viewY), Real(&RoomView::viewWidth), Real(&RoomView::viewHeight),
    Real(&RoomView::angle),
    Int(&RoomView::portX, true), Int(&RoomView::portY, true), Int(&RoomView::portWidth, true),
    Int(&RoomView::portHeight, true),
    Int(&RoomView::borderH), Int(&RoomView::borderV), Int(&RoomView::speedH), Int(&RoomView::speedV),
    Int(&RoomView::objectFollowed),
    Int(&RoomView::surface), Int(&RoomView::camera, false, 0.0),
};

void SetResult(RValue& result, double value)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, value);
}

template <ViewField F>
void GetBuiltin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResult(result, View_GetField(F, RValue_GetInt32Arg(args, 0)));
}

template <ViewField F>
void SetBuiltin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    (void)result;
    View_SetField(F, RValue_GetInt32Arg(args, 0), RValue_GetDoubleArg(args, 1));
}

} // namespace

RoomView* View_Get(int32_t index)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr)
        return nullptr;
    return &room->views[index >= 0 && index < 8 ? index : 0];
}

int32_t Double_RoundToInt32(double value)
{
    return Double_ToInt32Trunc(std::nearbyint(value));
}

double View_GetField(ViewField field, int32_t index)
{
    const ViewFieldDef& f = kFields[field];
    const RoomView* view = View_Get(index);
    if (view == nullptr)
        return f.noRoom;
    switch (f.type) {
    case ViewFieldType::Flag:
        return view->*f.flag ? 1.0 : 0.0;
    case ViewFieldType::Float:
        return view->*f.real;
    case ViewFieldType::Integer:
        return view->*f.integer;
    }
    return f.noRoom;
}

void View_SetField(ViewField field, int32_t index, double value)
{
    const ViewFieldDef& f = kFields[field];
    if (RoomView* view = View_Get(index)) {
        switch (f.type) {
        case ViewFieldType::Flag:
            view->*f.flag = Double_RoundToInt32(value) >= 1;
            break;
        case ViewFieldType::Float:
            view->*f.real = float(value);
            break;
        case ViewFieldType::Integer:
            view->*f.integer = Double_RoundToInt32(value);
            break;
        }
    }
    if (f.marksRender)
        RenderState_MarkDirty();
}

const BuiltinFunctionDef kViewBuiltins[14] = {
    {"view_get_camera", GetBuiltin<VIEW_CAMERA>, 1},
    {"view_get_visible", GetBuiltin<VIEW_VISIBLE>, 1},
    {"view_get_xport", GetBuiltin<VIEW_XPORT>, 1},
    {"view_get_yport", GetBuiltin<VIEW_YPORT>, 1},
    {"view_get_wport", GetBuiltin<VIEW_WPORT>, 1},
    {"view_get_hport", GetBuiltin<VIEW_HPORT>, 1},
    {"view_get_surface_id", GetBuiltin<VIEW_SURFACE_ID>, 1},
    {"view_set_camera", SetBuiltin<VIEW_CAMERA>, 2},
    {"view_set_visible", SetBuiltin<VIEW_VISIBLE>, 2},
    {"view_set_xport", SetBuiltin<VIEW_XPORT>, 2},
    {"view_set_yport", SetBuiltin<VIEW_YPORT>, 2},
    {"view_set_wport", SetBuiltin<VIEW_WPORT>, 2},
    {"view_set_hport", SetBuiltin<VIEW_HPORT>, 2},
    {"view_set_surface_id", SetBuiltin<VIEW_SURFACE_ID>, 2},
};

