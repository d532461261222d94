#include "core/instance_builtins.h"

#include "code/builtin_functions.h"
#include "code/calls.h"
#include "core/collision.h"
#include "core/event_dispatch.h"
#include "core/instance.h"
#include "core/instance_box.h"
#include "core/objects.h"
#include "core/options.h"
#include "core/rollback.h"
#include "core/spatial_index.h"
#include "core/variable_access.h"
#include "value/convert.h"
#include "value/console.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/builtin_shorthand.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <utility>

int32_t g_DestroyedInstanceCount = 0;

namespace {

constexpr int32_t kIdSelf = -1, kIdOther = -2, kIdAll = -3, kIdNoone = -4;
constexpr double kFarAway = 1000000.0;

void SetInstanceRef(RValue& result, int32_t id)
{
    RValue_Set(&result, KIND_REF, int64_t(uint32_t(id)) | int64_t(0x7FF8000000000000));
}
// The instance's reference, or noone.
void SetInstanceResult(RValue& result, const CInstance* i)
{
    if (i != nullptr)
        SetInstanceRef(result, i->id);
    else
        RValue_FromReal(&result, kIdNoone);
}

// The instance has a sprite or a mask that exists.
bool HasCollisionShape(const CInstance* i)
{
    SpriteShape s;
    auto exists = [&s](int32_t sprite) {
        return sprite >= 0 && g_InstanceHooks.spriteShape != nullptr && g_InstanceHooks.spriteShape(sprite, &s);
    };
    return exists(i->sprite_index) || exists(i->mask_index);
}

void RefreshBounds(CInstance* i)
{
    if ((i->flags & INSTANCE_BBOX_DIRTY) != 0)
        i->Compute_BoundingBox(true);
}

// Calls f on every live instance the target names until it answers false.
template <class F>
void ForEachLive(int32_t target, CInstance* self, CInstance* other, F&& f)
{
    if (target == kIdNoone)
        return;
    TargetIterator it;
    TargetIterator_Init(&it, target, self, other, false);
    for (TBObjectBase* o; (o = TargetIterator_Next(&it)) != nullptr; TargetIterator_Advance(&it)) {
        CInstance* i = Instance_From(o);
        if (i != nullptr && i->IsLive() && !f(i))
            return;
    }
}

// The first live instance of the target that passes the test, or with a
// list every one of them (the answer is then the first).
template <class Test>
CInstance* Scan(CInstance* self, int32_t target, bool notme, InstanceHits* list, Test&& test)
{
    CInstance* found = nullptr;
    ForEachLive(target, self, nullptr, [&](CInstance* i) {
        if ((notme && i == self) || !test(i))
            return true;
        if (found == nullptr)
            found = i;
        if (list == nullptr)
            return false;
        list->push_back(i);
        return true;
    });
    return found;
}

bool MatchesTarget(const CInstance* i, int32_t target)
{
    return target == kIdAll || i->object_index == target || Object_IsAncestor(i->object_index, target);
}

// The index's answer to Scan: the live instances of the target under the rectangle.
template <class Test>
struct IndexSearch {
    CInstance* self;
    int32_t target;
    bool notme;
    InstanceHits* list;
    Test* test;
    CInstance* found = nullptr;

    static bool Visit(CInstance* i, void* context)
    {
        auto* s = static_cast<IndexSearch*>(context);
        if ((i->flags & INSTANCE_NOT_LIVE) != 0 || (s->notme && i == s->self) || !MatchesTarget(i, s->target) ||
            !(*s->test)(i))
            return true;
        if (s->found == nullptr)
            s->found = i;
        if (s->list == nullptr)
            return false;
        s->list->push_back(i);
        return true;
    }
};

RTreeRect NormalisedRect(float x1, float y1, float x2, float y2)
{
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Scan kept out of the index path, whose callers run it on every query.
template <class Test>
[[gnu::noinline]] CInstance* ScanApart(CInstance* self, int32_t target, bool notme, InstanceHits* list, Test& test)
{
    return Scan(self, target, notme, list, test);
}

[[gnu::always_inline]] inline int32_t PrepareQuery(int32_t target, CObject** out); // Collision_PrepareQuery's body

// Scan, or the spatial index under the rectangle when the query preparation
// allows it. What it finds is left for the step walk's look ahead
// (g_QueryFound).
template <class Test>
CInstance* Query(CInstance* self, int32_t target, bool notme, InstanceHits* list, const RTreeRect& rect,
                 Test&& test)
{
    CInstance* found;
    switch (PrepareQuery(target, nullptr)) {
    case -1:
        return nullptr;
    case 1: {
        IndexSearch<std::remove_reference_t<Test>> search{self, target, notme, list, &test};
        SpatialIndex_Query(rect, IndexSearch<std::remove_reference_t<Test>>::Visit, &search);
        found = search.found;
        break;
    }
    default:
        found = ScanApart(self, target, notme, list, test);
    }
    if (found != nullptr)
        g_QueryFound = found;
    return found;
}

// Self at (x, y) for the length of a test, box included: the box is computed
// at once, for the query, and self moved only when a candidate is tested (most
// queries meet nobody and move nothing). The index takes every moved
// instance's box first: the test's query would otherwise take self's box at
// the trial place into the index and leave self off the moved list, its own
// box restored out of date afterwards.
class TemporaryPlacement {
public:
    TemporaryPlacement(CInstance* i, float x, float y) : i_(CurrentBoxes(i)), x_(x), y_(y)
    {
        precise_ = Instance_BoxAt(i, x, y, box_);
    }
    // With the box at the trial place known, the index current; plainSprite
    // self's collision sprite where it is plain there (Collision_PlacedPlain),
    // else -1.
    TemporaryPlacement(CInstance* i, float x, float y, const float box[4], bool precise, int32_t plainSprite)
        : i_(i), x_(x), y_(y), box_{box[0], box[1], box[2], box[3]}, precise_(precise), plainSprite_(plainSprite)
    {
    }
    ~TemporaryPlacement()
    {
        if (!taken_)
            return;
        i_->x = saved_.x;
        i_->y = saved_.y;
        i_->bbox_left = saved_.box[0];
        i_->bbox_top = saved_.box[1];
        i_->bbox_right = saved_.box[2];
        i_->bbox_bottom = saved_.box[3];
        constexpr uint32_t kBoxFlags = INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE;
        i_->flags = (i_->flags & ~kBoxFlags) | (saved_.flags & kBoxFlags);
    }
    TemporaryPlacement(const TemporaryPlacement&) = delete;
    TemporaryPlacement& operator=(const TemporaryPlacement&) = delete;

    // The box at the trial place.
    RTreeRect Rect() const { return NormalisedRect(box_[0], box_[1], box_[2], box_[3]); }
    // Self there against the instance by the plain rule, self unmoved: 0 or
    // 1, -1 where the test needs self moved there.
    int32_t PlainTest(CInstance* other) const
    {
        return plainSprite_ < 0 ? -1 : Collision_PlacedPlain(i_, plainSprite_, box_, other);
    }
    // Self moved there (once).
    void Take()
    {
        if (taken_)
            return;
        saved_ = {i_->x, i_->y, {i_->bbox_left, i_->bbox_top, i_->bbox_right, i_->bbox_bottom}, i_->flags};
        i_->x = x_;
        i_->y = y_;
        Instance_TakeBox(i_, box_, precise_);
        taken_ = true;
    }

private:
    static CInstance* CurrentBoxes(CInstance* i)
    {
        SpatialIndex_ProcessMoved();
        return i;
    }
    CInstance* i_;
    float x_, y_;
    float box_[4];
    bool precise_;
    int32_t plainSprite_ = -1;
    bool taken_ = false;
    struct {
        float x, y;
        float box[4];
        uint32_t flags;
    } saved_; // written by Take, read only after it
};

CInstance* AsInstance(CInstance* self)
{
    return Instance_From(self);
}

double SquaredDistance(const CInstance* i, double x, double y)
{
    const double dx = double(i->x) - x, dy = double(i->y) - y;
    return dx * dx + dy * dy;
}

// The gap between two ranges, 0 when they overlap.
double Gap(double a0, double a1, double b0, double b1)
{
    return b0 > a1 ? b0 - a1 : a0 > b1 ? a0 - b1 : 0.0;
}

// The running room's active or deactivated list as an array, so that the
// loops below may move instances between the lists.
std::vector<CInstance*> ListSnapshot(CInstance* (*first)())
{
    std::vector<CInstance*> out;
    if (first != nullptr)
        for (CInstance* i = first(); i != nullptr; i = i->next)
            out.push_back(i);
    return out;
}
// Live instances of the active list; while activation changes are pending
// also those still held on the deactivated list.
std::vector<CInstance*> ActiveSnapshot()
{
    std::vector<CInstance*> out;
    const bool pending = g_PendingInstances.activation.count != 0;
    for (CInstance* i : ListSnapshot(g_InstanceHooks.activeFirst))
        if (i->IsLive())
            out.push_back(i);
    if (pending)
        for (CInstance* i : ListSnapshot(g_InstanceHooks.deactivatedFirst))
            if (i->IsLive())
                out.push_back(i);
    return out;
}
// Instances that are deactivated and nothing else, from both lists while changes are pending.
std::vector<CInstance*> DeactivatedSnapshot()
{
    std::vector<CInstance*> out;
    auto take = [&](CInstance* (*first)()) {
        for (CInstance* i : ListSnapshot(first))
            if ((i->flags & INSTANCE_NOT_LIVE) == INSTANCE_DEACTIVATED)
                out.push_back(i);
    };
    take(g_InstanceHooks.deactivatedFirst);
    if (g_PendingInstances.activation.count != 0)
        take(g_InstanceHooks.activeFirst);
    return out;
}

// Outside the region [l, r] x [t, b]: the box lies wholly beyond one edge (touching is inside).
bool Outside(float l, float t, float r, float b, float bl, float bt, float br, float bb)
{
    return bt > b || t > bb || bl > r || l > br;
}

void RunCreationEvents(CInstance* i)
{
    Event_Perform(i, i, EVENT_PRE_CREATE, 0);
    Event_Perform(i, i, EVENT_CREATE, 0);
    i->flags |= INSTANCE_CREATED;
}

} // namespace

// --- queries ------------------------------------------------------------------------------------------

namespace {
// Puts the instances of an object (its own list holds its descendants') into the index.
void IndexInstances(const CObject* o)
{
    for (SLinkedListNode* n = o->allInstances.head; n != nullptr; n = n->next)
        if ((n->item->flags & g_SpatialExclusionMask) == 0 && HasCollisionShape(n->item))
            Instance_UpdateSpatialIndex(n->item);
}

constexpr uint32_t kIndexRoles = OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT;

// The first query of all instances: every object takes part in collisions from now on.
[[gnu::noinline]] void IndexEverything()
{
    CollideAllMode = true;
    Objects_ForEach([](CObject* o) {
        if ((o->flags & kIndexRoles) == 0)
            o->flags |= OBJECT_COLLISION_BY_DESCENT;
    });
    for (CInstance* i : ListSnapshot(g_InstanceHooks.activeFirst))
        if ((i->flags & g_SpatialExclusionMask) == 0 && HasCollisionShape(i))
            Instance_UpdateSpatialIndex(i);
}

// The first query of an object: it and its descendants take part from now on.
[[gnu::noinline]] void IndexObject(CObject* o, int32_t target)
{
    Objects_ForEach([target](CObject* d) {
        if (d->index == target || d->IsAncestor(target))
            d->flags |= OBJECT_COLLISION_BY_DESCENT;
    });
    IndexInstances(o);
}

// The way a query of the target goes as things stand, the tree made: -1
// nothing to find, 1 the index, 2 a scan, 0 the index once the target's
// instances are marked and indexed (or every object's, for all instances).
// The object of an object target goes to *object.
// The object target queried last and its object (null for an empty index),
// kept while g_QueryStateChanges stays (the object table with it): a step's
// queries mostly ask about one object, and its lookup read the table's
// bounds and entry every query.
struct QueryObjectMemo {
    int32_t target = INT32_MIN; // an object index; none kept yet
    uint64_t changes = 0;       // g_QueryStateChanges when kept
    CObject* object = nullptr;
};
QueryObjectMemo g_QueryObject;

[[gnu::always_inline]] inline int32_t QueryWay(int32_t target, CObject** object)
{
    CObject* o;
    if (target == g_QueryObject.target && g_QueryObject.changes == g_QueryStateChanges) [[likely]] {
        o = g_QueryObject.object;
    } else {
        if (target == kIdAll)
            return CollideAllMode ? 1 : 0;
        if (target < 0 || target >= kInstanceIdBase)
            return 2;
        o = Object_Lookup(target);
        g_QueryObject = {target, g_QueryStateChanges, o};
    }
    *object = o;
    if (o == nullptr || o->allInstances.count == 0)
        return -1;
    if (((o->flags & OBJECT_MANAGED) != 0 && Rollback_Running()) || o->allInstances.count < g_SpatialTree->Root()->level)
        return 2;
    return (o->flags & kIndexRoles) != 0 ? 1 : 0;
}

// The first query of a target marks and indexes its instances (out of line:
// every later query only reads the flags). Inline in the queries here, which
// run it on every call.
[[gnu::always_inline]] inline int32_t PrepareQuery(int32_t target, CObject** out)
{
    if (g_SpatialTree == nullptr)
        SpatialIndex_Tree();
    CObject* local = nullptr;
    CObject** object = out != nullptr ? out : &local;
    const int32_t way = QueryWay(target, object);
    if (way != 0)
        return way;
    if (target == kIdAll)
        IndexEverything();
    else
        IndexObject(*object, target);
    return 1;
}
} // namespace

int32_t Collision_PrepareQuery(int32_t target, CObject** out)
{
    return PrepareQuery(target, out);
}

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                           InstanceHits* list)
{
    return Scan(self, target, notme, list, [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notme, InstanceHits* list)
{
    return Query(self, target, notme, list, NormalisedRect(x1, y1, x2, y2),
                 [&](CInstance* i) { return i->CollisionRect(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Circle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                            bool notme, InstanceHits* list)
{
    return Scan(self, target, notme, list,
                [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notme, InstanceHits* list)
{
    return Query(self, target, notme, list, NormalisedRect(x1, y1, x2, y2),
                 [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

namespace {
// The candidate test of a place test: self moved to the trial place first.
struct PlaceTest {
    CInstance* self;
    TemporaryPlacement* placed;
    bool operator()(CInstance* i) const
    {
        const int32_t plain = placed->PlainTest(i);
        if (plain >= 0)
            return plain != 0;
        placed->Take();
        return Collision_Instance(self, i, true);
    }
};

// The whole query of a place test.
[[gnu::noinline]] CInstance* PlaceQuery(CInstance* self, float x, float y, int32_t target, InstanceHits* list)
{
    TemporaryPlacement placed(self, x, y);
    return Query(self, target, true, list, placed.Rect(), PlaceTest{self, &placed});
}

// The shape place_meeting asked last, kept while g_QueryStateChanges stays
// (which counts the shapes' changes and the hook's): a step's place tests
// mostly ask of one sprite, whose shape took a call and a copy for every
// test. Its plain box's offsets are kept with it (two conversions and six
// sums every test made again). With it the target whose tests were last
// proved to take the short way on this shape (Instance_Place).
struct PlaceShapeMemo {
    uint64_t changes = 0; // g_QueryStateChanges when asked; 0 none asked yet
    uint64_t proved = 0;  // g_QueryStateChanges when the target was proved; 0 none since the shape was asked
    int32_t sprite = INT32_MIN;
    int32_t target = INT32_MIN;
    bool found = false;
    bool plain = false; // found, with no nine-slice: its box may follow the plain rule
    SpriteShape shape{};
    PlainBoxOffsets offsets{};
};
PlaceShapeMemo g_PlaceShape;

[[gnu::noinline]] const SpriteShape* AskShape(int32_t sprite)
{
    PlaceShapeMemo& m = g_PlaceShape;
    m.sprite = sprite;
    m.found = g_InstanceHooks.spriteShape != nullptr && g_InstanceHooks.spriteShape(sprite, &m.shape);
    m.plain = m.found && !m.shape.nineSlice;
    m.offsets = InstanceBox_Offsets(m.shape);
    m.changes = g_QueryStateChanges; // read after the hook, whose own hand-out counts
    m.proved = 0;
    return m.found ? &m.shape : nullptr;
}

// Whether the kept shape is the sprite's as things stand.
[[gnu::always_inline]] inline bool ShapeKept(int32_t sprite)
{
    const PlaceShapeMemo& m = g_PlaceShape;
    return m.sprite == sprite && m.changes == g_QueryStateChanges;
}
[[gnu::always_inline]] inline const SpriteShape* KeptShape() { return g_PlaceShape.found ? &g_PlaceShape.shape : nullptr; }
// Self's collision shape, as Instance_CollisionShape writes it; null where
// it gives none.
[[gnu::always_inline]] inline const SpriteShape* PlaceShape(const CInstance* self)
{
    const int32_t sprite = Instance_CollisionIndex(self);
    return ShapeKept(sprite) ? KeptShape() : AskShape(sprite);
}

// The index's search of a place test after the grid's probe found an entry
// or left the answer to the tree, as Query's search on that probe; self's
// shape is the one PlaceShape gave (nothing here asks for another). The box
// comes in lanes, as the probe took it.
[[gnu::noinline]] CInstance* PlaceSearch(CInstance* self, float x, float y, int32_t target, InstanceHits* list,
                                         __m128 box, int32_t probed, CInstance* hit)
{
    const SpriteShape& s = g_PlaceShape.shape;
    float edges[4];
    _mm_storeu_ps(edges, box);
    const bool plain = s.frameCount > 0 && !s.precise && (self->skeleton == nullptr || self->mask_index >= 0);
    TemporaryPlacement placed(self, x, y, edges, s.precise, plain ? Instance_CollisionIndex(self) : -1);
    PlaceTest test{self, &placed};
    IndexSearch<PlaceTest> search{self, target, true, list, &test};
    g_SpatialTree->SearchProbed(probed, hit, placed.Rect(), IndexSearch<PlaceTest>::Visit, &search);
    if (search.found != nullptr)
        g_QueryFound = search.found;
    return search.found;
}
} // namespace

namespace {
// The rest of a place test whose box met a quarter an entry covers: the
// cells' answer on the span the quarters read, then the search on it. The
// box and the span come in lanes, as the quarters' probe left them.
[[gnu::noinline]] CInstance* PlaceInCells(CInstance* self, float x, float y, int32_t target, InstanceHits* list,
                                          __m128 box, __m128i span)
{
    CInstance* hit = nullptr;
    const int32_t probed = g_SpatialTree->ProbeCells(RTreeRect_Of(box), RTreeCells::SpanOf(span), &hit);
    return probed == 0 ? nullptr : PlaceSearch(self, x, y, target, list, box, probed, hit);
}

// A place test on self's shape, the one kept and plain, the index current
// and holding every candidate of the target. Every call out of it is its
// last act, so the test that meets no quarter keeps no frame.
[[gnu::always_inline]] inline CInstance* PlaceOnProvedWay(CInstance* self, float x, float y, int32_t target,
                                                          InstanceHits* list)
{
    if (!InstanceBox_Unturned(self))
        return PlaceQuery(self, x, y, target, list);
    __m128 box;
    InstanceBox_PlainLanesUnturned(self, g_PlaceShape.offsets, x, y, &box);
    __m128i span;
    const int32_t way = g_SpatialTree->ProbeQuarters(box, &span);
    if (way == 0)
        return nullptr;
    if (way < 0)
        return PlaceSearch(self, x, y, target, list, box, -1, nullptr);
    return PlaceInCells(self, x, y, target, list, box, span);
}

// The short way's preconditions for the target and self's shape, proved
// (once under a count of g_QueryStateChanges; the shape asked where the kept
// one is another sprite's, or stale), then the test on it; else the whole
// query.
[[gnu::noinline]] CInstance* PlaceProving(CInstance* self, float x, float y, int32_t target, InstanceHits* list)
{
    CObject* o;
    if (g_SpatialMoved.next != &g_SpatialMoved || g_SpatialTree == nullptr || QueryWay(target, &o) != 1)
        return PlaceQuery(self, x, y, target, list);
    const int32_t sprite = Instance_CollisionIndex(self);
    if (!ShapeKept(sprite))
        AskShape(sprite);
    if (!g_PlaceShape.plain)
        return PlaceQuery(self, x, y, target, list);
    g_PlaceShape.target = target;
    g_PlaceShape.proved = g_QueryStateChanges;
    return PlaceOnProvedWay(self, x, y, target, list);
}

[[gnu::noinline]] CInstance* PlaceOnNonInstance()
{
    Error_Report("current self is not an instance");
    return nullptr;
}
} // namespace

// Most place tests meet nothing, and the whole query's frame is left out
// of their path: where the index is current and holds every candidate of the
// target, and self's box at the trial place is the plain rule's, the grid's
// probe is taken here (on the box's edges, which are in order: the query's
// own reordering would change only the sign of a zero, which no number the
// probe reads depends on; a NaN edge leaves the answer to the tree, as the
// query's rectangle would). The rest goes to the whole query. What holds
// for every test of a target on a shape until something changes (the moved
// list empty, the tree, the target's object, its marks and instances, the
// root's level, a rollback session, the shape, the hook) is proved once and
// then read off the count of such changes.
CInstance* Instance_Place(CInstance* self, float x, float y, int32_t target, InstanceHits* list)
{
    if (AsInstance(self) == nullptr) [[unlikely]]
        return PlaceOnNonInstance();
    const PlaceShapeMemo& m = g_PlaceShape;
    if (m.proved != g_QueryStateChanges || m.target != target || m.sprite != Instance_CollisionIndex(self))
        [[unlikely]]
        return PlaceProving(self, x, y, target, list);
    return PlaceOnProvedWay(self, x, y, target, list);
}

const SpriteShape* Instance_PlaceShape(const CInstance* self)
{
    return PlaceShape(self);
}

CInstance* Instance_Position(float x, float y, int32_t target, InstanceHits* list)
{
    return Scan(nullptr, target, false, list, [&](CInstance* i) { return i->CollisionPoint(x, y, true); });
}

namespace {
// The instance whose (x, y) is nearest (or furthest) from the point; the first found on ties.
CInstance* Extreme(float x, float y, int32_t target, bool furthest)
{
    if (target != kIdAll && (target < 0 || target >= kInstanceIdBase))
        return nullptr;
    CInstance* best = nullptr;
    double bestDistance = 0.0;
    ForEachLive(target, nullptr, nullptr, [&](CInstance* i) {
        const double d = SquaredDistance(i, x, y);
        if (best == nullptr || (furthest ? d > bestDistance : d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
        return true;
    });
    return best;
}
} // namespace

CInstance* Instance_Nearest(float x, float y, int32_t target) { return Extreme(x, y, target, false); }
CInstance* Instance_Furthest(float x, float y, int32_t target) { return Extreme(x, y, target, true); }

int32_t Instance_Count(int32_t target)
{
    int32_t n = 0;
    ForEachLive(target, nullptr, nullptr, [&](CInstance*) { return ++n, true; });
    return n;
}

bool Instance_PlaceFree(CInstance* self, float x, float y)
{
    if (AsInstance(self) == nullptr) {
        Error_Report("current self is not an instance");
        return true;
    }
    TemporaryPlacement placed(self, x, y);
    auto solid = [self, &placed](CInstance* i) {
        if ((i->flags & INSTANCE_SOLID) == 0)
            return false;
        placed.Take();
        return Collision_Instance(self, i, false);
    };
    // Solid instances are always indexed, so the index alone answers (rollback scans the room instead).
    if (Rollback_Running())
        return Scan(self, kIdAll, true, nullptr, solid) == nullptr;
    IndexSearch<decltype(solid)> search{self, kIdAll, true, nullptr, &solid};
    SpatialIndex_Query(placed.Rect(), decltype(search)::Visit, &search);
    return search.found == nullptr;
}

bool Instance_PlaceEmpty(CInstance* self, float x, float y, int32_t target)
{
    return Instance_Place(self, x, y, target, nullptr) == nullptr;
}

void Instance_ListAppendHits(InstanceHits& hits, int32_t listId, float x, float y, bool ordered)
{
    if (!g_InstanceHooks.listCheck(listId))
        return;
    if (ordered)
        std::sort(hits.begin(), hits.end(), [x, y](const CInstance* a, const CInstance* b) {
            return SquaredDistance(a, x, y) < SquaredDistance(b, x, y);
        });
    for (const CInstance* i : hits) {
        RValue ref;
        SetInstanceRef(ref, i->id);
        g_InstanceHooks.listAdd(listId, &ref);
    }
}

double Instance_BoxDistance(CInstance* a, CInstance* b)
{
    if (a == nullptr || a == b || !a->IsLive())
        return kFarAway;
    RefreshBounds(a);
    RefreshBounds(b);
    const double dx = Gap(a->bbox_left, a->bbox_right, b->bbox_left, b->bbox_right);
    const double dy = Gap(a->bbox_top, a->bbox_bottom, b->bbox_top, b->bbox_bottom);
    return std::sqrt(dx * dx + dy * dy);
}

// --- changes --------------------------------------------------------------------------------------------

void Instance_Destroy(CInstance* instance, bool runDestroyEvent)
{
    if ((instance->flags & INSTANCE_DESTROY_EVENTS_RUN) == 0) {
        instance->flags |= INSTANCE_DESTROY_EVENTS_RUN;
        if (runDestroyEvent)
            Event_Perform(instance, instance, EVENT_DESTROY, 0);
        Event_Perform(instance, instance, EVENT_CLEANUP, 0);
    }
    if ((instance->flags & INSTANCE_DESTROYED) == 0) {
        instance->flags |= INSTANCE_DESTROYED;
        ++g_DestroyedInstanceCount;
    }
}

namespace {

bool ObjectManaged(const CInstance* i)
{
    return i->object != nullptr && (i->object->flags & OBJECT_MANAGED) != 0;
}

} // namespace

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool immediate)
{
    std::vector<CInstance*> targets;
    TargetIterator it;
    TargetIterator_Init(&it, target, self, other, false);
    for (TBObjectBase* o; (o = TargetIterator_Next(&it)) != nullptr; TargetIterator_Advance(&it))
        if (CInstance* i = Instance_From(o); i != nullptr)
            targets.push_back(i);
    // Collected first: the events may create or destroy instances of the target.
    const RollbackSession* session = g_RollbackSession;
    for (CInstance* i : targets) {
        const char* reason;
        if (ObjectManaged(i) && Rollback_ManagedObjectGuard(&reason))
            Error_Report("Unable to destroy managed object during draw or destroy event and before the rollback start "
                         "event.");
        if ((i->flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0)
            continue;
        if (!immediate && session != nullptr && session->deferDestroys && (i->flags & INSTANCE_MANAGED) != 0) {
            // The session ends it when its frame is confirmed (the room's freeing of destroyed instances).
            if ((i->flags & INSTANCE_DESTROY_PENDING) == 0) {
                i->flags = (i->flags & ~INSTANCE_DESTROY_RUNS_EVENT) | INSTANCE_DESTROY_PENDING |
                           (runDestroyEvent ? INSTANCE_DESTROY_RUNS_EVENT : 0);
                i->destroyRequestFrame = session->frame;
            }
            continue;
        }
        Instance_Destroy(i, runDestroyEvent);
    }
}

void Instance_DestroyFromArgs(CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = argc > 0 ? RValue_GetInt32Arg(args, 0) : kIdSelf;
    const bool run = argc > 1 ? RValue_GetBoolArg(args, 1) : true;
    Instance_DestroyTarget(self, other, target, run, false);
}

void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target)
{
    auto activate = [](CInstance* i) {
        if (i != nullptr && (i->flags & INSTANCE_DESTROYED) == 0)
            i->Activate();
    };
    if (target == kIdSelf || target == kIdOther) {
        activate(AsInstance(target == kIdSelf ? self : other));
    } else if (target == kIdAll) {
        for (CInstance* i : DeactivatedSnapshot())
            i->Activate();
    } else if (target >= kInstanceIdBase) {
        CInstance* i = Instance_FindById(target);
        if (i != nullptr && (i->flags & INSTANCE_DEACTIVATED) != 0)
            activate(i);
    } else if (target >= 0) {
        for (CInstance* i : DeactivatedSnapshot())
            if (i->object_index == target || Object_IsAncestor(i->object_index, target))
                i->Activate();
    }
}

int32_t Instance_Exists(CInstance* self, CInstance* other, int32_t target)
{
    if (target >= 0 && target < kInstanceIdBase)
        return Instance_Count(target);
    bool found = false;
    ForEachLive(target, self, other, [&](CInstance*) { return found = true, false; });
    return found ? 1 : 0;
}

bool Instance_PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t target)
{
    if (target == kIdSelf && AsInstance(self) != nullptr)
        target = self->id;
    else if (target == kIdOther && AsInstance(other) != nullptr)
        target = other->id;
    const int32_t prepared = Collision_PrepareQuery(target, nullptr);
    if (prepared != 1)
        return prepared == 2 && Instance_Position(x, y, target, nullptr) != nullptr;
    float px = x, py = y;
    if (g_Options.Has(OptionBit_CollisionCompat)) {
        px = std::trunc(x);
        py = std::trunc(y);
    }
    auto test = [x, y](CInstance* i) { return i->CollisionPoint(x, y, true); };
    IndexSearch<decltype(test)> search{nullptr, target, false, nullptr, &test};
    SpatialIndex_Query(RTreeRect{px, py, px, py}, decltype(search)::Visit, &search);
    return search.found != nullptr;
}

// --- built-ins ------------------------------------------------------------------------------------------

namespace {

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args
using builtin_shorthand::F;
double D(RValue* args, int i) { return RValue_GetDoubleArg(args, i); }
using builtin_shorthand::I;
using builtin_shorthand::B;
void SetBool(RValue& result, bool b) { RValue_FromReal(&result, b ? 1.0 : 0.0); }

// A list form: the list checked first, then the hits counted and appended.
// The ordered flag may be left out (instance_position_list is registered with four arguments).
template <class Query>
void ListForm(RValue& result, int argc, RValue* args, int listArg, float rx, float ry, Query&& query)
{
    const int32_t listId = I(args, listArg);
    if (!g_InstanceHooks.listCheck(listId))
        return;
    InstanceHits hits;
    query(&hits);
    RValue_FromReal(&result, double(hits.size()));
    Instance_ListAppendHits(hits, listId, rx, ry, argc > listArg + 1 && B(args, listArg + 1));
}

void F_CollisionPoint(ARGS)
{
    SetInstanceResult(result, Collision_Point(self, F(args, 0), F(args, 1), I(args, 2), B(args, 3), B(args, 4), nullptr));
}
void F_CollisionPointList(ARGS)
{
    const float x = F(args, 0), y = F(args, 1);
    ListForm(result, argc, args, 5, x, y,
             [&](InstanceHits* h) { Collision_Point(self, x, y, I(args, 2), B(args, 3), B(args, 4), h); });
}

using RectQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, InstanceHits*);
// The rectangle, circle, ellipse and line forms share one reading of their arguments.
template <RectQuery Q>
void RectForm(RValue& result, CInstance* self, int argc, RValue* args, float x1, float y1, float x2, float y2, int first,
              bool list, float rx, float ry)
{
    if (!list) {
        SetInstanceResult(result, Q(self, x1, y1, x2, y2, I(args, first), B(args, first + 1), B(args, first + 2), nullptr));
        return;
    }
    ListForm(result, argc, args, first + 3, rx, ry, [&](InstanceHits* h) {
        Q(self, x1, y1, x2, y2, I(args, first), B(args, first + 1), B(args, first + 2), h);
    });
}
template <RectQuery Q, bool List, bool FromCorner>
void F_RectShape(ARGS)
{
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const float rx = FromCorner ? x1 : (x1 + x2) * 0.5f, ry = FromCorner ? y1 : (y1 + y2) * 0.5f;
    RectForm<Q>(result, self, argc, args, x1, y1, x2, y2, 4, List, rx, ry);
}
template <bool List>
void F_CollisionCircle(ARGS)
{
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    RectForm<Collision_Circle>(result, self, argc, args, x - r, y - r, x + r, y + r, 3, List, x, y);
}

void F_InstanceFind(ARGS)
{
    int32_t n = I(args, 1);
    CInstance* found = nullptr;
    if (n >= 0)
        ForEachLive(I(args, 0), self, other, [&](CInstance* i) {
            if (n-- != 0)
                return true;
            found = i;
            return false;
        });
    SetInstanceResult(result, found);
}
void F_InstanceExists(ARGS)
{
    const uint32_t kind = RValue_Kind(&args[0]);
    if (kind == KIND_UNDEFINED || kind == KIND_ARRAY) {
        RValue_FromReal(&result, 0.0);
        return;
    }
    SetBool(result, Instance_Exists(self, other, I(args, 0)) != 0);
}
void F_InstanceNumber(ARGS)
{
    const int32_t target = I(args, 0);
    if (target == kIdSelf || target == kIdOther) {
        const CInstance* i = AsInstance(target == kIdSelf ? self : other);
        SetBool(result, i != nullptr && i->IsLive());
        return;
    }
    RValue_FromReal(&result, Instance_Count(target));
}
void F_InstancePosition(ARGS)
{
    SetInstanceResult(result, Instance_Position(F(args, 0), F(args, 1), I(args, 2), nullptr));
}
void F_InstancePositionList(ARGS)
{
    const float x = F(args, 0), y = F(args, 1);
    ListForm(result, argc, args, 3, x, y, [&](InstanceHits* h) { Instance_Position(x, y, I(args, 2), h); });
}
void F_InstanceNearest(ARGS) { SetInstanceResult(result, Instance_Nearest(F(args, 0), F(args, 1), I(args, 2))); }
void F_InstanceFurthest(ARGS) { SetInstanceResult(result, Instance_Furthest(F(args, 0), F(args, 1), I(args, 2))); }
void F_InstancePlace(ARGS) { SetInstanceResult(result, Instance_Place(self, F(args, 0), F(args, 1), I(args, 2), nullptr)); }
void F_InstancePlaceList(ARGS)
{
    const float x = F(args, 0), y = F(args, 1);
    ListForm(result, argc, args, 3, x, y, [&](InstanceHits* h) { Instance_Place(self, x, y, I(args, 2), h); });
}

// The method a value holds when that method is bound to `owner`, else null.
CScriptRef* MethodBoundTo(const RValue* value, const TBObjectBase* owner)
{
    if (RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr || value->obj->objectKind != kObjectKindCallable)
        return nullptr;
    auto* method = static_cast<CScriptRef*>(value->obj);
    const RValue& bound = method->boundSelf;
    return RValue_Kind(&bound) == KIND_OBJECT && bound.obj == owner ? method : nullptr;
}

// Copies the members of a start-values struct onto a new instance, through
// the variables' setters. A method bound to the struct is bound to the
// instance instead: the instance gets a new method, and the struct's own
// method follows it to the instance.
void ApplyStartValues(CInstance* i, const RValue* values)
{
    TBObjectBase* s = values->obj;
    if (s == nullptr || !TBObjectBase_HasMembers(s))
        return;
    TBObjectBase_ForEachMember(s, [i, s](const auto& e) {
        CScriptRef* method = MethodBoundTo(e.value, s);
        if (method == nullptr) {
            Variable_Write(i, int32_t(e.key), INT32_MIN, e.value);
            return;
        }
        RValue rebound;
        Method_Rebind(&rebound, method, i);
        Variable_Write(i, int32_t(e.key), INT32_MIN, &rebound);
        RValue_FromCachedObject(&method->boundSelf, i);
        GC_WriteBarrier(method, i);
    });
}

// The start values given as a fifth argument: null when none or not a struct (reported).
const RValue* StartValues(int argc, RValue* args)
{
    if (argc < 5)
        return nullptr;
    if (RValue_Kind(&args[4]) != KIND_OBJECT || Instance_From(args[4].obj) != nullptr) {
        Error_Report("argument 5 needs to be a struct");
        return nullptr;
    }
    return &args[4];
}

// Pre-Create, then the start values, then Create.
CInstance* FinishCreation(CInstance* i, const RValue* start)
{
    if (i == nullptr)
        return nullptr;
    Event_Perform(i, i, EVENT_PRE_CREATE, 0);
    if (start != nullptr)
        ApplyStartValues(i, start);
    Event_Perform(i, i, EVENT_CREATE, 0);
    i->flags |= INSTANCE_CREATED;
    return i;
}


void F_InstanceCreateDepth(ARGS)
{
    const RValue* start = StartValues(argc, args);
    CRoom* room = Instances_CurrentRoom();
    const int32_t object = I(args, 3);
    if (room == nullptr) {
        SetInstanceRef(result, -1);
        return;
    }
    if (!Object_Exists(object)) {
        SetInstanceRef(result, -1); // before the report, which may leave by an exception
        Error_Report("Creating instance for non-existing object: %d", object);
        return;
    }
    CInstance* i = FinishCreation(g_InstanceHooks.roomCreateAtDepth(room, F(args, 0), F(args, 1), I(args, 2), object), start);
    SetInstanceRef(result, i != nullptr ? i->id : -1);
}
void F_InstanceCreateLayer(ARGS)
{
    const RValue* start = StartValues(argc, args);
    CRoom* room = Instances_CurrentRoom();
    const int32_t object = I(args, 3);
    SetInstanceRef(result, kIdNoone); // before a report, which may leave by an exception
    if (room == nullptr)
        return;
    if (!Object_Exists(object)) {
        Error_Report("Creating instance for non-existing object: %d", object);
        return;
    }
    const bool byName = RValue_Kind(&args[2]) == KIND_STRING;
    CLayer* layer = g_InstanceHooks.roomFindLayer(room, byName ? RValue_StringText(&args[2]) : nullptr, byName ? 0 : I(args, 2));
    if (layer == nullptr) {
        if (byName)
            Error_Report("instance_create_layer :: specified layer \"%s\" does not exist", RValue_StringText(&args[2]));
        else
            DebugLogConsole.Output("Specified layer does not exist\n");
        return;
    }
    CInstance* i = FinishCreation(g_InstanceHooks.roomCreateOnLayer(room, F(args, 0), F(args, 1), layer, object), start);
    SetInstanceRef(result, i != nullptr ? i->id : kIdNoone);
}

void F_InstanceCopy(ARGS)
{
    CRoom* room = Instances_CurrentRoom();
    CInstance* source = AsInstance(self);
    if (room == nullptr || source == nullptr) {
        RValue_FromReal(&result, -1.0);
        return;
    }
    // CopyState joins the object's lists.
    auto* copy = new CInstance(source->x, source->y, Instance_NextId(), source->object_index, false);
    const int32_t id = copy->id;
    copy->CopyState(source, true);
    copy->id = id;
    copy->flags &= ~INSTANCE_ON_LAYER;
    g_InstanceHooks.roomAddInstance(room, copy);
    if (B(args, 0))
        RunCreationEvents(copy);
    SetInstanceRef(result, copy->id);
}

void F_InstanceChange(ARGS)
{
    const int32_t object = I(args, 0);
    const bool perform = B(args, 1);
    CInstance* i = AsInstance(self);
    if (const char* reason; i != nullptr && ObjectManaged(i) && Rollback_ManagedObjectGuard(&reason))
        Error_Report("Unable to change managed object: %s", reason);
    if (!Object_Exists(object)) {
        Error_Report("Asking to change into non-existing object: %d", object);
        return;
    }
    if (i == nullptr) {
        Error_Report("not an instance");
        return;
    }
    if (i->object_index == object)
        return;
    if (perform && (i->flags & INSTANCE_DESTROY_EVENTS_RUN) == 0) {
        Event_Perform(i, i, EVENT_DESTROY, 0);
        Event_Perform(i, i, EVENT_CLEANUP, 0);
    }
    i->ChangeObject(object);
    if (perform)
        RunCreationEvents(i);
}

void F_InstanceDestroy(ARGS) { Instance_DestroyFromArgs(self, other, argc, args); }

void F_InstanceIdGet(ARGS)
{
    int32_t n = I(args, 0);
    int32_t id = kIdNoone;
    if (n >= 0 && g_InstanceHooks.activeFirst != nullptr)
        for (CInstance* i = g_InstanceHooks.activeFirst(); i != nullptr; i = i->next)
            if (n-- == 0) {
                id = i->id;
                break;
            }
    RValue_FromReal(&result, id);
}

void ReactivateSelf(CInstance* self)
{
    if (CInstance* i = AsInstance(self); i != nullptr && (i->flags & INSTANCE_DEACTIVATED) != 0 &&
                                          (i->flags & INSTANCE_DESTROYED) == 0)
        i->Activate();
}

void F_InstanceDeactivateAll(ARGS)
{
    for (CInstance* i : ActiveSnapshot())
        i->Deactivate();
    if (B(args, 0))
        ReactivateSelf(self);
}
void F_InstanceDeactivateObject(ARGS)
{
    std::vector<CInstance*> hits;
    ForEachLive(I(args, 0), self, other, [&](CInstance* i) { return hits.push_back(i), true; });
    for (CInstance* i : hits)
        i->Deactivate();
}
void F_InstanceDeactivateRegion(ARGS)
{
    const float l = F(args, 0), t = F(args, 1), r = l + F(args, 2), b = t + F(args, 3);
    const bool inside = B(args, 4);
    for (CInstance* i : ActiveSnapshot()) {
        RefreshBounds(i);
        if (Outside(l, t, r, b, i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom) != inside)
            i->Deactivate();
    }
    if (B(args, 5))
        ReactivateSelf(self);
}
void F_InstanceActivateAll(ARGS) { Instance_ActivateTarget(self, other, kIdAll); }
void F_InstanceActivateObject(ARGS) { Instance_ActivateTarget(self, other, I(args, 0)); }

void F_InstanceActivateRegion(ARGS)
{
    const float l = F(args, 0), t = F(args, 1), r = l + F(args, 2), b = t + F(args, 3);
    const bool inside = B(args, 4);
    for (CInstance* i : DeactivatedSnapshot()) {
        bool outside;
        if (HasCollisionShape(i)) {
            RefreshBounds(i);
            outside = Outside(l, t, r, b, i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom);
        } else {
            outside = Outside(l, t, r, b, i->x, i->y, i->x, i->y);
        }
        if (outside != inside)
            i->Activate();
    }
}

void F_PlaceFree(ARGS) { SetBool(result, Instance_PlaceFree(self, F(args, 0), F(args, 1))); }
void F_PlaceEmpty(ARGS) { SetBool(result, Instance_PlaceEmpty(self, F(args, 0), F(args, 1), argc > 2 ? I(args, 2) : kIdAll)); }
void F_PlaceMeeting(ARGS)
{
    int32_t target = I(args, 2);
    if (target == kIdSelf && AsInstance(self) != nullptr)
        target = self->id;
    else if (target == kIdOther && AsInstance(other) != nullptr)
        target = other->id;
    SetBool(result, target != kIdNoone && Instance_PlaceMeeting(self, target, F(args, 0), F(args, 1)));
}
void F_PlaceSnapped(ARGS)
{
    const CInstance* i = AsInstance(self);
    auto snapped = [](double v, double snap) {
        return snap <= 0.0 || std::fabs(v - std::nearbyint(v / snap) * snap) <= 0.001;
    };
    SetBool(result, i != nullptr && snapped(i->x, D(args, 0)) && snapped(i->y, D(args, 1)));
}
void F_PositionEmpty(ARGS) { SetBool(result, Instance_Position(F(args, 0), F(args, 1), kIdAll, nullptr) == nullptr); }
void F_PositionMeeting(ARGS)
{
    RValue_FromBool(&result, Instance_PositionMeeting(self, other, F(args, 0), F(args, 1), I(args, 2)));
}
void F_PositionDestroy(ARGS)
{
    InstanceHits hits;
    Instance_Position(F(args, 0), F(args, 1), kIdAll, &hits);
    for (CInstance* i : hits)
        Instance_Destroy(i, true);
}
void F_PositionChange(ARGS)
{
    InstanceHits hits;
    Instance_Position(F(args, 0), F(args, 1), kIdAll, &hits);
    RValue changeArgs[2];
    RValue_CopyInit(&changeArgs[0], &args[2]);
    RValue_CopyInit(&changeArgs[1], &args[3]);
    RValue unused;
    RValue_InitUnset(&unused);
    for (CInstance* i : hits)
        F_InstanceChange(unused, i, i, 2, changeArgs);
}

// --- geometry ---
bool PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3)
{
    const double ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, qx = px - x1, qy = py - y1;
    const double det = ax * by - ay * bx;
    if (det == 0.0)
        return false;
    const double u = (qx * by - qy * bx) / det, v = (ax * qy - ay * qx) / det;
    return u >= 0.0 && v >= 0.0 && u + v < 1.0;
}

void F_PointInRectangle(ARGS)
{
    const double px = D(args, 0), py = D(args, 1);
    SetBool(result, D(args, 2) <= px && px <= D(args, 4) && D(args, 3) <= py && py <= D(args, 5));
}
void F_PointInCircle(ARGS)
{
    const double dx = D(args, 0) - D(args, 2), dy = D(args, 1) - D(args, 3), r = D(args, 4);
    SetBool(result, std::sqrt(dx * dx + dy * dy) <= r);
}
void F_PointInTriangle(ARGS)
{
    SetBool(result, PointInTriangle(D(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4), D(args, 5),
                                    D(args, 6), D(args, 7)));
}

struct Rect {
    double l, t, r, b;
    bool Holds(double x, double y) const { return l <= x && x <= r && t <= y && y <= b; }
};
Rect Normalised(double x1, double y1, double x2, double y2)
{
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void F_RectangleInRectangle(ARGS)
{
    const Rect s = Normalised(D(args, 0), D(args, 1), D(args, 2), D(args, 3));
    const Rect d = Normalised(D(args, 4), D(args, 5), D(args, 6), D(args, 7));
    auto corners = [](const Rect& a, const Rect& in) {
        return int(in.Holds(a.l, a.t)) + int(in.Holds(a.r, a.t)) + int(in.Holds(a.r, a.b)) + int(in.Holds(a.l, a.b));
    };
    int answer = 0;
    if (corners(s, d) == 4) {
        answer = 1;
    } else if (corners(d, s) > 0) {
        answer = 2;
    } else {
        // Crossing: a corner made of one rectangle's x edge and the other's y edge lies in both.
        for (double x : {s.l, s.r})
            for (double y : {d.t, d.b})
                if (s.Holds(x, y) && d.Holds(x, y))
                    answer = 2;
        for (double x : {d.l, d.r})
            for (double y : {s.t, s.b})
                if (s.Holds(x, y) && d.Holds(x, y))
                    answer = 2;
    }
    RValue_FromReal(&result, answer);
}

void F_RectangleInCircle(ARGS)
{
    const double x1 = D(args, 0), y1 = D(args, 1), x2 = D(args, 2), y2 = D(args, 3);
    const double cx = D(args, 4), cy = D(args, 5), r = D(args, 6), rr = r * r;
    auto within = [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rr; };
    const double nx = std::clamp(cx, std::min(x1, x2), std::max(x1, x2));
    const double ny = std::clamp(cy, std::min(y1, y2), std::max(y1, y2));
    int answer = 0;
    if (within(nx, ny))
        answer = within(x1, y1) && within(x2, y1) && within(x2, y2) && within(x1, y2) ? 1 : 2;
    RValue_FromReal(&result, answer);
}

void F_RectangleInTriangle(ARGS)
{
    const double rx[4] = {D(args, 0), D(args, 2), D(args, 2), D(args, 0)};
    const double ry[4] = {D(args, 1), D(args, 1), D(args, 3), D(args, 3)};
    const double tx[3] = {D(args, 4), D(args, 6), D(args, 8)};
    const double ty[3] = {D(args, 5), D(args, 7), D(args, 9)};
    int inside = 0;
    for (int k = 0; k < 4; ++k)
        inside += PointInTriangle(rx[k], ry[k], tx[0], ty[0], tx[1], ty[1], tx[2], ty[2]);
    int answer = inside == 4 ? 1 : inside > 0 ? 2 : 0;
    if (inside == 0) {
        // Separating axes: the rectangle's two and the triangle's three edge normals.
        double axes[5][2] = {{1, 0}, {0, 1}};
        for (int e = 0; e < 3; ++e) {
            const int n = (e + 1) % 3;
            axes[2 + e][0] = ty[n] - ty[e];
            axes[2 + e][1] = tx[e] - tx[n];
        }
        answer = 2;
        for (const auto& a : axes) {
            double r0 = INFINITY, r1 = -INFINITY, t0 = INFINITY, t1 = -INFINITY;
            for (int k = 0; k < 4; ++k) {
                const double p = rx[k] * a[0] + ry[k] * a[1];
                r0 = std::min(r0, p);
                r1 = std::max(r1, p);
            }
            for (int k = 0; k < 3; ++k) {
                const double p = tx[k] * a[0] + ty[k] * a[1];
                t0 = std::min(t0, p);
                t1 = std::max(t1, p);
            }
            if (r1 <= t0 || t1 <= r0) {
                answer = 0;
                break;
            }
        }
    }
    RValue_FromReal(&result, answer);
}

void F_DistanceToPoint(ARGS)
{
    CInstance* i = AsInstance(self);
    if (i == nullptr) {
        RValue_FromReal(&result, kFarAway);
        return;
    }
    RefreshBounds(i);
    const double x = D(args, 0), y = D(args, 1);
    const double dx = Gap(i->bbox_left, i->bbox_right, x, x), dy = Gap(i->bbox_top, i->bbox_bottom, y, y);
    RValue_FromReal(&result, std::sqrt(dx * dx + dy * dy));
}
void F_DistanceToObject(ARGS)
{
    double best = kFarAway;
    CInstance* me = AsInstance(self);
    ForEachLive(I(args, 0), self, other, [&](CInstance* i) {
        best = std::min(best, Instance_BoxDistance(me, i));
        return true;
    });
    RValue_FromReal(&result, best);
}
#undef ARGS

} // namespace

const BuiltinFunctionDef* InstanceBuiltins_Table(int* count)
{
    static constexpr BuiltinFunctionDef kDefs[] = {
        {"collision_point", F_CollisionPoint, 5},
        {"collision_point_list", F_CollisionPointList, 7},
        {"collision_rectangle", F_RectShape<Collision_Rectangle, false, false>, 7},
        {"collision_rectangle_list", F_RectShape<Collision_Rectangle, true, false>, 9},
        {"collision_circle", F_CollisionCircle<false>, 6},
        {"collision_circle_list", F_CollisionCircle<true>, 8},
        {"collision_ellipse", F_RectShape<Collision_Circle, false, false>, 7},
        {"collision_ellipse_list", F_RectShape<Collision_Circle, true, false>, 9},
        {"collision_line", F_RectShape<Collision_Line, false, true>, 7},
        {"collision_line_list", F_RectShape<Collision_Line, true, true>, 9},
        {"instance_find", F_InstanceFind, 2},
        {"instance_exists", F_InstanceExists, 1},
        {"instance_number", F_InstanceNumber, 1},
        {"instance_position", F_InstancePosition, 3},
        {"instance_position_list", F_InstancePositionList, 5},
        {"instance_nearest", F_InstanceNearest, 3},
        {"instance_furthest", F_InstanceFurthest, 3},
        {"instance_place", F_InstancePlace, 3},
        {"instance_place_list", F_InstancePlaceList, 5},
        {"instance_create_depth", F_InstanceCreateDepth, -1},
        {"instance_create_layer", F_InstanceCreateLayer, -1},
        {"instance_copy", F_InstanceCopy, 1},
        {"instance_change", F_InstanceChange, 2},
        {"instance_destroy", F_InstanceDestroy, -1},
        {"instance_id_get", F_InstanceIdGet, 1},
        {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
        {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
        {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
        {"instance_activate_all", F_InstanceActivateAll, 0},
        {"instance_activate_object", F_InstanceActivateObject, 1},
        {"instance_activate_region", F_InstanceActivateRegion, 5},
        {"place_free", F_PlaceFree, 2},
        {"place_empty", F_PlaceEmpty, -1},
        {"place_meeting", F_PlaceMeeting, 3},
        {"place_snapped", F_PlaceSnapped, 2},
        {"position_empty", F_PositionEmpty, 2},
        {"position_meeting", F_PositionMeeting, 3},
        {"position_destroy", F_PositionDestroy, 2},
        {"position_change", F_PositionChange, 4},
        {"point_in_rectangle", F_PointInRectangle, 6},
        {"point_in_circle", F_PointInCircle, 5},
        {"point_in_triangle", F_PointInTriangle, 8},
        {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
        {"rectangle_in_circle", F_RectangleInCircle, 7},
        {"rectangle_in_triangle", F_RectangleInTriangle, 10},
        {"distance_to_point", F_DistanceToPoint, 2},
        {"distance_to_object", F_DistanceToObject, 1},
    };
    *count = int(std::size(kDefs));
    return kDefs;
}
