// The touch records, the gesture recognisers and the queue of Gesture events.
#include "input/gesture.h"

#include "core/clock.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance_variables.h"
#include "core/window.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"
#include "gfx/window_geometry.h"
#include "input/io.h"
#include "room/room_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

constexpr int kRing = 64;
constexpr int kDevices = kIOMouseDevices;
constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = 57.295776; // per radian, as the events report angles

// --- touches ----------------------------------------------------------------------------------------

struct TouchSample {
    int64_t time = 0;
    int32_t x = 0, y = 0;
    float ix = 0, iy = 0; // inches
    float vx = 0, vy = 0; // inches per second
};

// One finger that is down: its samples in a ring of 64 (empty when the
// write and read indices meet; a full ring drops its oldest sample).
struct TouchRecord {
    int32_t device = 0, id = 0;
    TouchSample start;
    std::array<TouchSample, kRing> ring{};
    int write = 0, read = 0;
    bool ended = false;
    int64_t endTime = 0;

    int Count() const { return (write - read + kRing) % kRing; }
    // The sample `back` places before the latest (0 the latest); back < Count().
    const TouchSample& Back(int back) const { return ring[size_t((write - 1 - back + 2 * kRing) % kRing)]; }
    const TouchSample& Latest() const { return Back(0); }
};

struct Dpi {
    double x = 96, y = 96;
};

struct GestureEvent {
    int32_t kind;
    int32_t map;
    std::vector<int32_t> instances;
};

class CGesture;

struct GestureWorld {
    std::vector<std::unique_ptr<TouchRecord>> touches; // creation order
    std::vector<std::unique_ptr<CGesture>> gestures;   // creation order
    std::vector<GestureEvent> queue;
    int32_t nextTouchId = 0, nextGestureId = 0;
    int32_t objectCount = -1; // objects with any Gesture event; -1 until counted
    Dpi dpi;
};
GestureWorld g_World;

const GestureSettings& Settings() { return g_GestureSettings; }

bool Held(int32_t device) { return IO_MouseButtonDown(1, device); }
int32_t DeviceX(int32_t device) { return g_IOStep.mouseX[device]; }
int32_t DeviceY(int32_t device) { return g_IOStep.mouseY[device]; }

double Touch_PixelsToInches(double dx, double dy)
{
    return std::sqrt((dx / g_World.dpi.x) * (dx / g_World.dpi.x) + (dy / g_World.dpi.y) * (dy / g_World.dpi.y));
}

void Touch_AddSample(TouchRecord* t, int64_t time, int32_t x, int32_t y)
{
    TouchSample& s = t->ring[size_t(t->write)];
    s.time = time;
    s.x = x;
    s.y = y;
    s.ix = float(x / g_World.dpi.x);
    s.iy = float(y / g_World.dpi.y);
    s.vx = s.vy = 0;
    if (t->Count() > 0) {
        const TouchSample& older = t->Latest();
        const double dt = double(time - older.time) / 1000000.0;
        if (dt != 0) {
            s.vx = float((s.ix - older.ix) / dt);
            s.vy = float((s.iy - older.iy) / dt);
        }
    }
    t->write = (t->write + 1) % kRing;
    if (t->write == t->read)
        t->read = (t->read + 1) % kRing;
}

// An ended touch stays one more step, so the gestures see it end.
void Touch_Update(int64_t time)
{
    auto& touches = g_World.touches;
    touches.erase(std::remove_if(touches.begin(), touches.end(), [](const auto& t) { return t->ended; }),
                  touches.end());
    for (auto& t : touches) {
        if (Held(t->device)) {
            Touch_AddSample(t.get(), time, DeviceX(t->device), DeviceY(t->device));
        } else {
            t->ended = true;
            t->endTime = time;
        }
    }
    for (int32_t d = 0; d < kDevices; ++d) {
        if (!Held(d) || std::any_of(touches.begin(), touches.end(), [d](const auto& t) { return t->device == d; }))
            continue;
        auto t = std::make_unique<TouchRecord>();
        t->device = d;
        t->id = g_World.nextTouchId++;
        Touch_AddSample(t.get(), time, DeviceX(d), DeviceY(d));
        t->start = t->Latest();
        touches.push_back(std::move(t));
    }
}

TouchRecord* FindTouch(int32_t id)
{
    for (auto& t : g_World.touches)
        if (t->id == id)
            return t.get();
    return nullptr;
}

// The angle of the vector from a to b in inches, from the y axis round to
// 2 pi; false when the points coincide.
bool AngleBetween(const TouchSample& a, const TouchSample& b, double* angle)
{
    const double dx = double(b.ix) - a.ix, dy = double(b.iy) - a.iy, length = std::hypot(dx, dy);
    if (length <= 0)
        return false;
    const double u = std::acos(std::clamp(dy / length, -1.0, 1.0));
    *angle = dx < 0 ? 2 * kPi - u : u;
    return true;
}

// A difference of angles taken into -pi..pi.
double WrapAngle(double d)
{
    if (d > kPi)
        d -= 2 * kPi;
    else if (d < -kPi)
        d += 2 * kPi;
    return d;
}

// --- event maps ------------------------------------------------------------------------------------

struct RoomPoint {
    float x = 0, y = 0;
};

// A window point in room coordinates, through the given view when there is one.
RoomPoint ToRoom(int32_t view, float x, float y)
{
    RoomPoint r;
    if (view >= 0)
        Window_DeviceToRoom(view, x, y, &r.x, &r.y);
    else
        Window_ToRoomCoords(x, y, &r.x, &r.y);
    return r;
}

RoomPoint ToGui(float x, float y)
{
    RoomPoint g;
    Display_TransformPoint(x, y, &g.x, &g.y);
    return g;
}

int32_t NewMap()
{
    return DS_Map_CreateWithPairs(0);
}

void Add(int32_t map, const char* key, double value) { DS_Map_AddReal(map, key, value); }

// Keys with a suffix ("posX1", "midpointY"): the room, raw and GUI forms of a point.
void AddPointForms(int32_t map, const char* stem, const char* suffix, int32_t view, float x, float y)
{
    const RoomPoint room = ToRoom(view, std::floor(x), std::floor(y)), gui = ToGui(x, y);
    const std::string s = stem, tail = suffix;
    Add(map, (s + "X" + tail).c_str(), room.x);
    Add(map, (s + "Y" + tail).c_str(), room.y);
    Add(map, ("raw" + s + "X" + tail).c_str(), x);
    Add(map, ("raw" + s + "Y" + tail).c_str(), y);
    Add(map, ("gui" + s + "X" + tail).c_str(), gui.x);
    Add(map, ("gui" + s + "Y" + tail).c_str(), gui.y);
}

void Post(int32_t kind, int32_t map, std::vector<int32_t> instances)
{
    g_World.queue.push_back(GestureEvent{kind, map, std::move(instances)});
}

// --- gestures ----------------------------------------------------------------------------------------

enum ClassKind : int32_t { KIND_UNKNOWN, KIND_TAP, KIND_DOUBLE_TAP, KIND_DRAG, KIND_PINCH, KIND_ROTATE };
enum : int32_t { STATE_START = 0, STATE_RUNNING = 1, STATE_SECOND_TOUCH = 2, STATE_FINISHED = -1 };

class CGesture {
public:
    CGesture(ClassKind k, int64_t now) : kind(k), id(g_World.nextGestureId++), created(now), lastUpdate(now) {}
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool OwnsDevice(int32_t) const { return false; }
    virtual bool UsesTouch(int32_t) const { return false; }
    virtual int FingerCount() const { return 1; }

    ClassKind kind;
    int32_t id;
    int32_t state = STATE_START;
    int64_t created, lastUpdate;
    std::vector<int32_t> instances;
};

void Append(std::unique_ptr<CGesture> g) { g_World.gestures.push_back(std::move(g)); }

class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(ClassKind k, int32_t d, int64_t now, int32_t x, int32_t y)
        : CGesture(k, now), device(d), curX(x), curY(y), prevX(x), prevY(y), startX(x), startY(y)
    {
    }
    bool OwnsDevice(int32_t d) const override { return d == device; }

    int32_t device, view = -1;
    int32_t curX, curY, prevX, prevY, startX, startY;
    int32_t deltaX = 0, deltaY = 0;
    double speed = 0;

protected:
    void Track(int64_t now)
    {
        if (!Held(device))
            return;
        prevX = curX;
        prevY = curY;
        curX = DeviceX(device);
        curY = DeviceY(device);
        deltaX = curX - prevX;
        deltaY = curY - prevY;
        if (now > lastUpdate)
            speed = Touch_PixelsToInches(deltaX, deltaY) / (double(now - lastUpdate) / 1000000.0);
        if (view == -1)
            view = Window_ViewUnderPoint(float(curX), float(curY));
    }
    bool MovedFar() const { return Touch_PixelsToInches(deltaX, deltaY) > Settings().dragDistance; }
    bool HeldLong(int64_t now) const { return now - created > Settings().dragTime; }

    int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const
    {
        const int32_t map = NewMap();
        const RoomPoint at = ToRoom(view, float(x), float(y)), before = ToRoom(view, float(px), float(py));
        const RoomPoint gui = ToGui(float(x), float(y)), guiBefore = ToGui(float(px), float(py));
        const RoomPoint start = ToRoom(view, float(startX), float(startY)), guiStart = ToGui(float(startX), float(startY));
        const std::pair<const char*, double> keys[] = {
            {"gesture", id},
            {"touch", device},
            {"posX", at.x},
            {"posY", at.y},
            {"rawposX", x},
            {"rawposY", y},
            {"guiposX", gui.x},
            {"guiposY", gui.y},
            {"diffX", at.x - before.x},
            {"diffY", at.y - before.y},
            {"rawdiffX", x - px},
            {"rawdiffY", y - py},
            {"guidiffX", gui.x - guiBefore.x},
            {"guidiffY", gui.y - guiBefore.y},
            {"rawstartposX", startX},
            {"rawstartposY", startY},
            {"guistartposX", guiStart.x},
            {"guistartposY", guiStart.y},
            {"viewstartposX", start.x},
            {"viewstartposY", start.y},
        };
        for (const auto& [key, value] : keys)
            Add(map, key, value);
        return map;
    }

    // Kind k at (x, y) from the previous point, to `list` or to the
    // instances under the point that have subtype k.
    int32_t PostAt(int32_t k, int32_t x, int32_t y, const std::vector<int32_t>* list = nullptr)
    {
        return PostFrom(k, x, y, prevX, prevY, list);
    }
    int32_t PostFrom(int32_t k, int32_t x, int32_t y, int32_t px, int32_t py, const std::vector<int32_t>* list)
    {
        std::vector<int32_t> to;
        if (list != nullptr)
            to = *list;
        else
            Gesture_CollectInstances(kGestureEventType, k, float(x), float(y), &to, false);
        const int32_t map = MakeEventMap(x, y, px, py);
        Post(k, map, std::move(to));
        return map;
    }
    void PostTap(int32_t x, int32_t y, int32_t count)
    {
        Add(PostAt(GESTURE_TAP, x, y), "tapcount", count);
    }
    void StartDrag(int64_t now);
};

class CGestureDrag final : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t d, int64_t now, int32_t x, int32_t y) : CSingleFingerGesture(KIND_DRAG, d, now, x, y) {}

    void Update(int64_t now) override
    {
        Track(now);
        if (state == STATE_START) {
            for (int32_t k = GESTURE_DRAG_START; k <= GESTURE_FLICK; ++k)
                Gesture_CollectInstances(kGestureEventType, k, float(startX), float(startY), &instances,
                                         k != GESTURE_DRAG_START);
            PostFrom(GESTURE_DRAG_START, startX, startY, startX, startY, &instances);
            state = STATE_RUNNING;
            return;
        }
        if (Held(device)) {
            if (curX != prevX || curY != prevY)
                PostAt(GESTURE_DRAGGING, curX, curY, &instances);
            return;
        }
        const double dt = double(now - lastUpdate) / 1000000.0;
        const double release = dt != 0 ? Touch_PixelsToInches((curX - prevX) / dt, (curY - prevY) / dt) : 0.0;
        const bool flick = release > Settings().flickSpeed;
        Add(PostAt(GESTURE_DRAG_END, curX, curY, &instances), "isflick", flick ? 1 : 0);
        if (flick) {
            std::vector<int32_t> to = instances;
            Gesture_CollectInstances(kGestureEventType, GESTURE_FLICK, float(curX), float(curY), &to, true);
            PostAt(GESTURE_FLICK, curX, curY, &to);
        }
        state = STATE_FINISHED;
    }
};

void CSingleFingerGesture::StartDrag(int64_t now)
{
    Append(std::make_unique<CGestureDrag>(device, now, startX, startY));
}

class CGestureDoubleTap final : public CSingleFingerGesture {
public:
    CGestureDoubleTap(int32_t d, int64_t now, int32_t x, int32_t y)
        : CSingleFingerGesture(KIND_DOUBLE_TAP, d, now, x, y)
    {
    }

    void Update(int64_t now) override
    {
        Track(now);
        if (Held(device)) {
            if (!HeldLong(now) && !MovedFar())
                return;
            // With tap counts the tap's second touch starts the drag.
            if (!Settings().tapCount) {
                StartDrag(now);
                PostTap(startX, startY, 1);
            }
        } else {
            PostAt(GESTURE_DOUBLE_TAP, curX, curY);
        }
        state = STATE_FINISHED;
    }
};

class CGestureTap final : public CSingleFingerGesture {
public:
    CGestureTap(int32_t d, int64_t now, const CSingleFingerGesture& from)
        : CSingleFingerGesture(KIND_TAP, d, now, from.curX, from.curY)
    {
        startX = from.startX;
        startY = from.startY;
        prevX = from.prevX;
        prevY = from.prevY;
        view = from.view;
    }

    void Update(int64_t now) override
    {
        Track(now);
        if (Settings().tapCount)
            Counting(now);
        else
            NotCounting(now);
    }

private:
    int32_t tapCount_ = 0;

    bool NearStart() const
    {
        return Touch_PixelsToInches(curX - startX, curY - startY) <= Settings().doubleTapDistance;
    }
    void AppendDoubleTap(int64_t now)
    {
        Append(std::make_unique<CGestureDoubleTap>(device, now, curX, curY));
    }

    void Counting(int64_t now)
    {
        switch (state) {
        case STATE_START:
            tapCount_ = 1;
            PostTap(curX, curY, 1);
            state = STATE_RUNNING;
            created = now;
            return;
        case STATE_RUNNING:
            if (now - created > Settings().doubleTapTime) {
                state = STATE_FINISHED;
            } else if (Held(device)) {
                if (!NearStart()) {
                    state = STATE_FINISHED;
                    return;
                }
                state = STATE_SECOND_TOUCH;
                created = now;
                if (tapCount_ == 1)
                    AppendDoubleTap(now);
            }
            return;
        default: // the second touch
            if (Held(device)) {
                if (HeldLong(now) || MovedFar()) {
                    StartDrag(now);
                    state = STATE_FINISHED;
                }
                return;
            }
            PostTap(curX, curY, ++tapCount_);
            created = now;
            state = STATE_RUNNING;
        }
    }

    void NotCounting(int64_t now)
    {
        if (now - created > Settings().doubleTapTime) {
            PostTap(curX, curY, 1);
            state = STATE_FINISHED;
        } else if (Held(device)) {
            if (NearStart())
                AppendDoubleTap(now);
            else
                PostTap(curX, curY, 1);
            state = STATE_FINISHED;
        }
    }
};

// The first finger-down of anything: a tap when it lifts soon and still, a drag otherwise.
class CGestureUnknown final : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t d, int64_t now, int32_t x, int32_t y) : CSingleFingerGesture(KIND_UNKNOWN, d, now, x, y)
    {
    }

    void Update(int64_t now) override
    {
        Track(now);
        if (Held(device)) {
            if (!HeldLong(now) && !MovedFar())
                return;
            StartDrag(now);
        } else {
            Append(std::make_unique<CGestureTap>(device, now, *this));
        }
        state = STATE_FINISHED;
    }
};

// Pinches and rotations: two touch records and the point fixed at their start.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(ClassKind k, int64_t now, int32_t a, int32_t b) : CGesture(k, now), touch1(a), touch2(b) {}
    bool OwnsDevice(int32_t d) const override
    {
        const TouchRecord *a = FindTouch(touch1), *b = FindTouch(touch2);
        return (a != nullptr && a->device == d) || (b != nullptr && b->device == d);
    }
    bool UsesTouch(int32_t t) const override { return t == touch1 || t == touch2; }
    int FingerCount() const override { return 2; }

    int32_t touch1, touch2;
    float midX = 0, midY = 0;
    int32_t view = -1;

protected:
    // The two touches' latest points; the last ones seen when a record is gone.
    struct Fingers {
        const TouchRecord *a, *b;
        bool ending;
    };
    Fingers Find()
    {
        Fingers f{FindTouch(touch1), FindTouch(touch2), false};
        f.ending = f.a == nullptr || f.b == nullptr || f.a->ended || f.b->ended;
        if (f.a != nullptr)
            last1_ = f.a->Latest();
        if (f.b != nullptr)
            last2_ = f.b->Latest();
        return f;
    }
    static bool Moved(const TouchRecord* t)
    {
        if (t == nullptr || t->Count() < 2)
            return false;
        return t->Back(0).x != t->Back(1).x || t->Back(0).y != t->Back(1).y;
    }
    void StartAtMidpoint(int32_t first, std::initializer_list<int32_t> more)
    {
        midX = float(last1_.x + last2_.x) / 2;
        midY = float(last1_.y + last2_.y) / 2;
        Gesture_CollectInstances(kGestureEventType, first, midX, midY, &instances, false);
        for (int32_t k : more)
            Gesture_CollectInstances(kGestureEventType, k, midX, midY, &instances, true);
        view = Window_ViewUnderPoint(midX, midY);
    }
    // The 23-key map: the fingers, the fixed point under `stem` and the two values.
    void PostPair(int32_t k, const char* stem, const char* key1, double value1, const char* key2, double value2)
    {
        const int32_t map = NewMap();
        Add(map, "gesture", id);
        const TouchRecord *a = FindTouch(touch1), *b = FindTouch(touch2);
        Add(map, "touch1", a != nullptr ? a->device : -1);
        Add(map, "touch2", b != nullptr ? b->device : -1);
        AddPointForms(map, "pos", "1", view, float(last1_.x), float(last1_.y));
        AddPointForms(map, "pos", "2", view, float(last2_.x), float(last2_.y));
        AddPointForms(map, stem, "", view, midX, midY);
        Add(map, key1, value1);
        Add(map, key2, value2);
        Post(k, map, instances);
    }
    double Distance() const { return Touch_PixelsToInches(last2_.x - last1_.x, last2_.y - last1_.y); }
    bool Angle(double* angle) const { return AngleBetween(last1_, last2_, angle); }

private:
    TouchSample last1_, last2_;
};

class CGesturePinch final : public CTwoFingerGesture {
public:
    CGesturePinch(int64_t now, int32_t a, int32_t b) : CTwoFingerGesture(KIND_PINCH, now, a, b) {}

    void Update(int64_t) override
    {
        const Fingers f = Find();
        if (state == STATE_START) {
            StartAtMidpoint(GESTURE_PINCH_IN, {GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
            startDistance_ = lastDistance_ = Distance();
            PostScale(GESTURE_PINCH_START, 1, 1);
            state = STATE_RUNNING;
            return;
        }
        if (f.ending) {
            PostScale(GESTURE_PINCH_END, 1, 1);
            state = STATE_FINISHED;
            return;
        }
        if ((!Moved(f.a) && !Moved(f.b)) || !(lastDistance_ > 0))
            return;
        const double d = Distance(), relative = d / lastDistance_;
        const double absolute = startDistance_ == 0 ? 1.0 : d / startDistance_;
        lastDistance_ = d;
        if (relative != 1)
            PostScale(relative > 1 ? GESTURE_PINCH_OUT : GESTURE_PINCH_IN, relative, absolute);
    }

private:
    double startDistance_ = 0, lastDistance_ = 0;
    void PostScale(int32_t k, double relative, double absolute)
    {
        PostPair(k, "midpoint", "relativescale", relative, "absolutescale", absolute);
    }
};

class CGestureRotate final : public CTwoFingerGesture {
public:
    CGestureRotate(int64_t now, int32_t a, int32_t b) : CTwoFingerGesture(KIND_ROTATE, now, a, b) {}

    void Update(int64_t) override
    {
        const Fingers f = Find();
        double angle = 0;
        const bool has = Angle(&angle);
        if (state == STATE_START) {
            StartAtMidpoint(GESTURE_ROTATING, {GESTURE_ROTATE_START, GESTURE_ROTATE_END});
            if (has)
                startAngle_ = lastAngle_ = angle;
            PostAngle(GESTURE_ROTATE_START, 0, 0);
            state = STATE_RUNNING;
            return;
        }
        if (f.ending) {
            PostAngle(GESTURE_ROTATE_END, 0, accumulated_ * kDegrees);
            state = STATE_FINISHED;
            return;
        }
        if (!has || angle == lastAngle_)
            return;
        const double relative = WrapAngle(angle - lastAngle_);
        accumulated_ += relative;
        lastAngle_ = angle;
        PostAngle(GESTURE_ROTATING, relative * kDegrees, accumulated_ * kDegrees);
    }

private:
    double startAngle_ = 0, lastAngle_ = 0, accumulated_ = 0;
    void PostAngle(int32_t k, double relative, double absolute)
    {
        PostPair(k, "pivot", "relativeangle", relative, "absoluteangle", absolute);
    }
};

// --- two-finger detection ----------------------------------------------------------------------------

// A pair is passed over when a gesture of this kind has both touches, or
// any two-finger gesture has exactly one of them.
bool PairTaken(ClassKind kind, const TouchRecord& a, const TouchRecord& b)
{
    for (const auto& g : g_World.gestures) {
        const bool ua = g->UsesTouch(a.id), ub = g->UsesTouch(b.id);
        if ((g->kind == kind && ua && ub) || (g->FingerCount() == 2 && ua != ub))
            return true;
    }
    return false;
}

template <class F>
void ForEachOpenPair(ClassKind kind, F&& f)
{
    auto& touches = g_World.touches;
    for (size_t i = 0; i < touches.size(); ++i)
        for (size_t j = i + 1; j < touches.size(); ++j) {
            TouchRecord &a = *touches[i], &b = *touches[j];
            if (!a.ended && !b.ended && a.Count() > 0 && b.Count() > 0 && !PairTaken(kind, a, b))
                f(a, b);
        }
}

void Gesture_DetectPinch(int64_t now)
{
    const GestureSettings& s = Settings();
    const double cT = std::cos(s.pinchAngleTowards / kDegrees), cA = std::cos(s.pinchAngleAway / kDegrees);
    const double cO = std::cos(s.pinchOppositionAngle / kDegrees);
    ForEachOpenPair(KIND_PINCH, [&](const TouchRecord& a, const TouchRecord& b) {
        const TouchSample &la = a.Latest(), &lb = b.Latest();
        const double max = double(la.ix) - a.start.ix, may = double(la.iy) - a.start.iy;
        const double mbx = double(lb.ix) - b.start.ix, mby = double(lb.iy) - b.start.iy;
        const double lenA = std::hypot(max, may), lenB = std::hypot(mbx, mby);
        if (!(lenA > s.pinchDistance) && !(lenB > s.pinchDistance))
            return;
        double dx = double(lb.ix) - la.ix, dy = double(lb.iy) - la.iy;
        const double d = std::hypot(dx, dy);
        dx = d > 0 ? dx / d : 0;
        dy = d > 0 ? dy / d : 0;
        const double pa = lenA > 0 ? (max * dx + may * dy) / lenA : 0, pb = lenB > 0 ? -(mbx * dx + mby * dy) / lenB : 0;
        const bool aMoves = pa > cT || pa < -cA, bMoves = pb > cT || pb < -cA;
        constexpr double kStill = 0.001;
        bool pinch;
        if (lenB < kStill)
            pinch = aMoves;
        else if (lenA < kStill)
            pinch = bMoves;
        else
            pinch = (max * mbx + may * mby) / (lenA * lenB) < -cO && (aMoves || bMoves);
        if (pinch)
            Append(std::make_unique<CGesturePinch>(now, a.id, b.id));
    });
}

void Gesture_DetectRotate(int64_t now)
{
    const GestureSettings& s = Settings();
    const int64_t since = now - s.rotateTime;
    ForEachOpenPair(KIND_ROTATE, [&](const TouchRecord& a, const TouchRecord& b) {
        int ia = 0, ib = 0;
        int64_t f = now;
        double sum = 0, previous = 0;
        bool first = true;
        while (ia < a.Count() && ib < b.Count()) {
            const TouchSample &sa = a.Back(ia), &sb = b.Back(ib);
            f = std::min(sa.time, sb.time);
            if (sa.time < since && sb.time < since)
                break;
            double u;
            if (AngleBetween(sa, sb, &u)) {
                if (first) {
                    first = false;
                } else {
                    const double next = sum + WrapAngle(u - previous);
                    if ((sum > 0 && next < 0) || (sum < 0 && next > 0))
                        break;
                    sum = next;
                }
                previous = u;
            }
            if (sa.time != sb.time)
                (sa.time > sb.time ? ia : ib)++;
            else
                ++ia, ++ib;
        }
        if (f <= since && std::fabs(sum) > s.rotateAngle / kDegrees)
            Append(std::make_unique<CGestureRotate>(now, a.id, b.id));
    });
}

bool AnyGestureObject()
{
    if (g_World.objectCount < 0) {
        int32_t count = 0;
        for (int32_t k = GESTURE_TAP; k <= GESTURE_ROTATE_END; ++k)
            for (bool global : {false, true})
                if (const EventListCell* cell = EventList_Get(kGestureEventType, Gesture_EventSubtype(k, global)))
                    count += cell->count;
        g_World.objectCount = count;
    }
    return g_World.objectCount > 0;
}

Dpi DisplayDpi()
{
    Dpi d{Display_GetDPIX(), Display_GetDPIY()};
    if (!(d.x > 0))
        d.x = 96;
    if (!(d.y > 0))
        d.y = 96;
    return d;
}

} // namespace

int32_t Gesture_EventSubtype(int32_t kind, bool global)
{
    if (kind < GESTURE_TAP || kind > GESTURE_ROTATE_END)
        return -1;
    return global ? 64 + kind : kind;
}

void Gesture_CollectInstances(int32_t type, int32_t subtype, float x, float y, std::vector<int32_t>* list, bool add)
{
    if (!add)
        list->clear();
    RoomPoint room;
    Window_ToRoomCoords(x, y, &room.x, &room.y);
    const int64_t pass = EventPass_Begin();
    EventList_Walk(type, subtype, pass, [&](CInstance* i) {
        if (!i->CollisionPoint(room.x, room.y, true))
            return;
        if (add && std::find(list->begin(), list->end(), i->id) != list->end())
            return;
        list->push_back(i->id);
    });
}

void Gesture_DispatchEvents()
{
    // Events may post nothing, but a script may end the game: walk by index.
    for (size_t e = 0; e < g_World.queue.size(); ++e) {
        const int32_t kind = g_World.queue[e].kind;
        const std::vector<int32_t> ids = g_World.queue[e].instances;
        g_EventDataMap = g_World.queue[e].map;
        const int64_t pass = EventPass_Begin();
        for (int32_t id : ids) {
            CInstance* i = Instance_FindById(id);
            if (i == nullptr || !EventPass_Takes(i, pass))
                continue;
            const CObject* object = Object_Lookup(i->object_index);
            if (object != nullptr && object->HasEvent(kGestureEventType, kind))
                Event_Perform(i, i, kGestureEventType, kind);
        }
        const int32_t global = Gesture_EventSubtype(kind, true);
        EventList_Walk(kGestureEventType, global, pass,
                       [global](CInstance* i) { Event_Perform(i, i, kGestureEventType, global); });
        g_EventDataMap = -1;
    }
}

void GestureEventQueue_Clear()
{
    for (const GestureEvent& e : g_World.queue)
        if (e.map >= 0 && DS_Map_Get(e.map) != nullptr)
            DS_Map_DestroyIndex(e.map);
    g_World.queue.clear();
}

void Gesture_Update()
{
    if (g_GameData.header.major < 2 || !AnyGestureObject())
        return;
    GestureEventQueue_Clear();
    g_World.dpi = DisplayDpi();
    const int64_t now = Timing_Time();
    Touch_Update(now);
    auto& gestures = g_World.gestures;
    // Gestures appended during the pass are updated in it too.
    for (size_t i = 0; i < gestures.size(); ++i) {
        gestures[i]->Update(now);
        gestures[i]->lastUpdate = now;
    }
    Gesture_DispatchEvents();
    gestures.erase(std::remove_if(gestures.begin(), gestures.end(),
                                  [](const auto& g) { return g->state == STATE_FINISHED; }),
                   gestures.end());
    for (int32_t d = 0; d < kDevices; ++d) {
        if (!Held(d) || std::any_of(gestures.begin(), gestures.end(), [d](const auto& g) { return g->OwnsDevice(d); }))
            continue;
        Append(std::make_unique<CGestureUnknown>(d, now, DeviceX(d), DeviceY(d)));
    }
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

void Gesture_FreeAll()
{
    GestureEventQueue_Clear();
    g_World.gestures.clear();
    g_World.touches.clear();
    g_World.objectCount = -1;
}
