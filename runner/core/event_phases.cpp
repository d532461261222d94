#include "core/event_phases.h"

#include "code/script_table.h"
#include "core/command_line.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/spatial_index.h"
#include "value/error.h"

#include <cmath>

EventPhaseHooks g_EventPhaseHooks;

namespace {

constexpr uint32_t kInstanceOutsideRoom = 0x2000;
constexpr int kViewCount = 8;

bool SpriteExists(int32_t sprite)
{
    SpriteShape shape;
    return sprite >= 0 && g_InstanceHooks.spriteShape != nullptr && g_InstanceHooks.spriteShape(sprite, &shape);
}

// An instance has a shape when its sprite or its mask names an existing sprite.
bool HasShape(const CInstance* i)
{
    return SpriteExists(i->sprite_index) || SpriteExists(i->mask_index);
}

void RefreshBox(CInstance* i)
{
    if ((i->flags & INSTANCE_BBOX_DIRTY) != 0)
        i->Compute_BoundingBox(true);
}

bool PointOutside(const CInstance* i, float width, float height)
{
    return i->x < 0.0f || i->x > width || i->y < 0.0f || i->y > height;
}

// --- views ---------------------------------------------------------------------------------------

struct Point {
    float x, y;
};

// A view's area: its bounding rectangle and, for a rotated view, its corners.
struct ViewArea {
    bool active = false;
    bool rotated = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    Point corners[4] = {};
    Point centre = {};

    // The side of edge e's line the point lies on, as the sign of the cross
    // product, positive on the centre's side.
    float Side(int e, Point p) const
    {
        const Point a = corners[e], b = corners[(e + 1) & 3];
        const float s = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const float c = (b.x - a.x) * (centre.y - a.y) - (b.y - a.y) * (centre.x - a.x);
        return c < 0.0f ? -s : s;
    }
    bool Outer(int e, Point p) const { return Side(e, p) < 0.0f; }
    bool OuterOrOn(int e, Point p) const { return Side(e, p) <= 0.0f; }
    bool Misses(const CInstance* i) const
    {
        return i->bbox_right < left || i->bbox_left > right || i->bbox_bottom < top || i->bbox_top > bottom;
    }
};

void BoxCorners(const CInstance* i, Point out[4])
{
    out[0] = {i->bbox_left, i->bbox_top};
    out[1] = {i->bbox_right, i->bbox_top};
    out[2] = {i->bbox_right, i->bbox_bottom};
    out[3] = {i->bbox_left, i->bbox_bottom};
}

// All four box corners on the outer side of one edge, or on its line.
bool BoxBeyondOneEdge(const ViewArea& v, const Point box[4])
{
    for (int e = 0; e < 4; ++e) {
        bool all = true;
        for (int k = 0; k < 4 && all; ++k)
            all = v.OuterOrOn(e, box[k]);
        if (all)
            return true;
    }
    return false;
}

void FinishRotated(ViewArea* v)
{
    float minX = v->corners[0].x, maxX = minX, minY = v->corners[0].y, maxY = minY;
    for (const Point& c : v->corners) {
        minX = std::fmin(minX, c.x);
        maxX = std::fmax(maxX, c.x);
        minY = std::fmin(minY, c.y);
        maxY = std::fmax(maxY, c.y);
    }
    v->left = std::trunc(minX);
    v->right = std::trunc(maxX);
    v->top = std::trunc(minY);
    v->bottom = std::trunc(maxY);
    v->centre = {(v->corners[0].x + v->corners[2].x) / 2.0f, (v->corners[0].y + v->corners[2].y) / 2.0f};
    v->rotated = true;
}

ViewArea ComputeViewArea(const EventViewShape& view)
{
    ViewArea v;
    v.active = true;
    if (view.kind == EventViewShape::NoCamera)
        return v; // the point (0, 0), unrotated
    if (view.kind == EventViewShape::Camera) {
        for (int k = 0; k < 4; ++k)
            v.corners[k] = {view.corners[k][0], view.corners[k][1]};
        FinishRotated(&v);
        return v;
    }
    if (view.angle <= 0.0001f) {
        v.left = std::nearbyint(view.viewX);
        v.top = std::nearbyint(view.viewY);
        v.right = std::nearbyint(view.viewX + view.viewWidth);
        v.bottom = std::nearbyint(view.viewY + view.viewHeight);
        return v;
    }
    const float a = -view.angle * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    const float hw = view.viewWidth / 2.0f, hh = view.viewHeight / 2.0f;
    const float cx = view.viewX + hw, cy = view.viewY + hh;
    v.corners[0] = {cx - hw * c + hh * s, cy + hw * s + hh * c};
    v.corners[1] = {cx + hw * c + hh * s, cy - hw * s + hh * c};
    v.corners[2] = {cx + hw * c - hh * s, cy - hw * s - hh * c};
    v.corners[3] = {cx - hw * c - hh * s, cy + hw * s - hh * c};
    FinishRotated(&v);
    return v;
}

bool OutsideView(const ViewArea& v, CInstance* i, bool shape)
{
    if (!shape) {
        const Point p{i->x, i->y};
        if (p.x < v.left || p.x > v.right || p.y < v.top || p.y > v.bottom)
            return true;
        if (v.rotated)
            for (int e = 0; e < 4; ++e)
                if (v.Outer(e, p))
                    return true;
        return false;
    }
    if (v.Misses(i))
        return true;
    if (!v.rotated)
        return false;
    Point box[4];
    BoxCorners(i, box);
    return BoxBeyondOneEdge(v, box);
}

bool OnViewBoundary(const ViewArea& v, const CInstance* i)
{
    if (v.Misses(i))
        return false;
    if (!v.rotated)
        return !(v.left < i->bbox_left && i->bbox_right < v.right && v.top < i->bbox_top && i->bbox_bottom < v.bottom);
    Point box[4];
    BoxCorners(i, box);
    if (BoxBeyondOneEdge(v, box))
        return false;
    for (int e = 0; e < 4; ++e)
        for (const Point& p : box)
            if (v.Outer(e, p))
                return true;
    return false; // wholly inside
}

void HandleViews(const CRoom* room)
{
    ViewArea areas[kViewCount];
    bool any = false;
    for (int n = 0; n < kViewCount; ++n)
        if (EventViewShape shape; g_EventPhaseHooks.roomView(room, n, &shape)) {
            areas[n] = ComputeViewArea(shape);
            any = true;
        }
    if (!any)
        return;
    int64_t pass = EventPass_Begin();
    for (int n = 0; n < kViewCount; ++n)
        if (areas[n].active)
            EventList_Walk(EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + n, pass, [&](CInstance* i) {
                const bool shape = HasShape(i);
                if (shape)
                    RefreshBox(i);
                if (OutsideView(areas[n], i, shape))
                    Event_Perform(i, i, EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + n);
            });
    pass = EventPass_Begin();
    for (int n = 0; n < kViewCount; ++n)
        if (areas[n].active)
            EventList_Walk(EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + n, pass, [&](CInstance* i) {
                if (!HasShape(i))
                    return;
                RefreshBox(i);
                if (OnViewBoundary(areas[n], i))
                    Event_Perform(i, i, EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + n);
            });
}

// --- joysticks --------------------------------------------------------------------------------------

struct JoystickState {
    bool present[2] = {};
    bool detectAgain = true;
    int8_t hasEvents = -1; // -1 not yet known
};
JoystickState g_Joysticks;

// The joystick mouse subtypes: left, right, up, down, buttons 1 to 8.
constexpr int32_t kJoystickSubtypes[2][12] = {
    {16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28},
    {31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43},
};

bool GameHasJoystickEvents()
{
    int32_t sum = 0;
    for (const auto& row : kJoystickSubtypes)
        for (int32_t subtype : row)
            if (const EventListCell* cell = EventList_Get(EVENT_MOUSE, subtype))
                sum += cell->count;
    return sum > 0;
}

} // namespace

void HandleStep(int32_t kind)
{
    Event_WalkStep(kind);
}

void HandleAlarm()
{
    const int64_t pass = EventPass_Begin();
    for (int32_t n = 0; n < kAlarmCount; ++n)
        EventList_Walk(EVENT_ALARM, n, pass, [n](CInstance* i) {
            if (i->alarm[n] >= 0)
                --i->alarm[n];
            if (i->alarm[n] == 0)
                Event_Perform(i, i, EVENT_ALARM, n);
        });
}

void HandleOther()
{
    const CRoom* room = Instances_CurrentRoom();
    if (room == nullptr)
        return;
    float width = 0.0f, height = 0.0f;
    g_InstanceHooks.roomSize(room, &width, &height);
    EventList_Pass(EVENT_OTHER, OTHER_OUTSIDE, [&](CInstance* i) {
        bool outside;
        if (HasShape(i)) {
            RefreshBox(i);
            outside = i->bbox_right < 0.0f || i->bbox_left > width || i->bbox_bottom < 0.0f || i->bbox_top > height;
        } else {
            outside = PointOutside(i, width, height);
        }
        if (outside && (i->flags & kInstanceOutsideRoom) == 0)
            Event_Perform(i, i, EVENT_OTHER, OTHER_OUTSIDE);
        i->flags = outside ? i->flags | kInstanceOutsideRoom : i->flags & ~kInstanceOutsideRoom;
    });
    EventList_Pass(EVENT_OTHER, OTHER_BOUNDARY, [&](CInstance* i) {
        bool crossing;
        if (HasShape(i)) {
            RefreshBox(i);
            crossing = i->bbox_left < 0.0f || i->bbox_right > width || i->bbox_top < 0.0f || i->bbox_bottom > height;
        } else {
            crossing = PointOutside(i, width, height);
        }
        if (crossing)
            Event_Perform(i, i, EVENT_OTHER, OTHER_BOUNDARY);
    });
    HandleViews(room);
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    const EventPhaseHooks& h = g_EventPhaseHooks;
    if (g_PendingRoomCode != -1 || h.timelineMomentCount == nullptr || h.timelineMomentEntry == nullptr)
        return;
    const int32_t count = h.timelineMomentCount(timeline);
    if (moment < 0 || moment >= count)
        return;
    const uintptr_t entry = h.timelineMomentEntry(timeline, moment);
    if (entry == 0)
        return;
    struct Published {
        CurrentEventState saved = CurrentEvent;
        ~Published()
        {
            CurrentEvent.type = saved.type;
            CurrentEvent.subtype = saved.subtype;
            CurrentEvent.objectIndex = saved.objectIndex;
        }
    } published;
    CurrentEvent.type = kEventTimeline;
    CurrentEvent.objectIndex = timeline;
    CurrentEvent.subtype = h.timelineMomentTime != nullptr ? int(h.timelineMomentTime(timeline, moment)) : moment;
    auto* selfObject = reinterpret_cast<TBObjectBase*>(self);
    auto* otherObject = reinterpret_cast<TBObjectBase*>(other);
    if ((entry & 1) != 0) {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        struct Release {
            RValue* v;
            ~Release() { RValue_FreeIfRef(v); }
        } release{&result};
        Script_RunByIndex(int32_t(entry >> 1), selfObject, otherObject, 0, &result, nullptr);
    } else {
        CEvent_Execute(reinterpret_cast<CEvent*>(entry), selfObject, otherObject);
    }
}

void TimeLines_Step()
{
    const EventPhaseHooks& h = g_EventPhaseHooks;
    if (Instances_CurrentRoom() == nullptr || h.timelineMomentCount == nullptr || h.timelineFirstAtOrAfter == nullptr ||
        h.timelineLastAtOrBefore == nullptr || h.timelineMomentTime == nullptr)
        return;
    const int64_t pass = EventPass_Begin();
    for (CInstance* i = g_InstanceHooks.activeFirst(); i != nullptr;) {
        CInstance* next = i->next; // the moments may destroy the instance
        PathTimelineState* t = i->pathState;
        const int32_t timeline = t != nullptr ? t->timeline_index : -1;
        const int32_t count = timeline >= 0 ? h.timelineMomentCount(timeline) : -1;
        if (!EventPass_Takes(i, pass) || (i->flags & INSTANCE_TIMELINE_RUNNING) == 0 || count < 1) {
            i = next;
            continue;
        }
        const float p = t->timeline_position, q = t->timelinePrevious, v = t->timeline_speed;
        if (v >= 0.0f) {
            const int32_t end = h.timelineFirstAtOrAfter(timeline, p + v);
            for (int32_t m = h.timelineFirstAtOrAfter(timeline, v == 0.0f ? q : p); m < end; ++m)
                TimeLine_PerformMoment(i, i, timeline, m);
        } else {
            const int32_t end = h.timelineLastAtOrBefore(timeline, p + v);
            for (int32_t m = h.timelineLastAtOrBefore(timeline, p); m > end; --m)
                TimeLine_PerformMoment(i, i, timeline, m);
        }
        if (t->timeline_position == p)
            t->timeline_position = p + v;
        t->timelinePrevious = p;
        if ((i->flags & INSTANCE_TIMELINE_LOOP) != 0) {
            const float last = h.timelineMomentTime(timeline, count - 1);
            if (v >= 0.0f && t->timeline_position > last)
                t->timeline_position = 0.0f;
            else if (v < 0.0f && t->timeline_position < 0.0f)
                t->timeline_position = last;
        }
        i = next;
    }
}

void Joystick_Redetect()
{
    g_Joysticks.detectAgain = true;
}

void Joystick_Reset()
{
    g_Joysticks = JoystickState{};
}

void Joystick_HandleEvents()
{
    const EventPhaseHooks& h = g_EventPhaseHooks;
    JoystickState& j = g_Joysticks;
    if (g_CommandLine.noDirectInput)
        return;
    if (j.hasEvents < 0)
        j.hasEvents = GameHasJoystickEvents() ? 1 : 0;
    if (j.hasEvents == 0 || h.joystickRead == nullptr || h.mouseEvent == nullptr)
        return;
    if (j.detectAgain) {
        j.detectAgain = false;
        for (int32_t n = 0; n < 2; ++n)
            j.present[n] = h.joystickDetect != nullptr && h.joystickDetect(n);
    }
    for (int32_t n = 0; n < 2; ++n) {
        uint32_t x = 0, y = 0, buttons = 0;
        if (!j.present[n] || !h.joystickRead(n, &x, &y, &buttons))
            continue;
        const bool down[12] = {x < 20000, x > 44000, y < 20000, y > 44000,
                               (buttons & 1) != 0, (buttons & 2) != 0, (buttons & 4) != 0, (buttons & 8) != 0,
                               (buttons & 16) != 0, (buttons & 32) != 0, (buttons & 64) != 0, (buttons & 128) != 0};
        for (int k = 0; k < 12; ++k)
            if (down[k])
                h.mouseEvent(kJoystickSubtypes[n][k]);
    }
}
