#include "core/instance_builtins.h"

#include "code/builtin_functions.h"
#include "core/game_builtins.h"
#include "core/collision.h"
#include "core/event_dispatch.h"
#include "core/objects.h"
#include "core/options.h"
#include "core/rollback.h"
#include "core/spatial_index.h"
#include "data/ds_registry.h"

#include "builtin_call_support.h"
#include "instance_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

class InstanceBuiltinsTest : public InstanceTest {
protected:
    InstanceBuiltinsTest()
    {
        LoadObjects({NamedObject("obj_wall"), NamedObject("obj_ball"), NamedObject("obj_child", 1)});
        AddSprite(0, Square(1, 16, 0));
        RTree_Reset();
        Instance_SetLastId(kInstanceIdBase);
        int probe;
        if (!FunctionId_FindByName("move_and_collide", &probe))
            Function_Game_Register();
    }
    ~InstanceBuiltinsTest() override
    {
        for (int32_t id : lists_)
            delete g_DSLists.Take(id);
        RTree_Reset();
        CollideAllMode = false; // a query of all instances turned it on
    }

    CInstance* Box(float x, float y, int32_t object = 0)
    {
        CInstance* i = Make(object, x, y);
        i->SetSprite(0);
        i->Compute_BoundingBox(false);
        Activate({i});
        return i;
    }
    int32_t NewList()
    {
        const int32_t id = g_DSLists.NewIndex();
        g_DSLists.slots[id] = new CDS_List;
        lists_.push_back(id);
        return id;
    }
    static std::vector<int32_t> ListIds(int32_t list)
    {
        std::vector<int32_t> ids;
        CDS_List* l = g_DSLists.Get(list);
        for (int k = 0; k < l->Size(); ++k) {
            EXPECT_EQ(RValue_Kind(l->GetItem(k)), KIND_REF);
            ids.push_back(int32_t(l->GetItem(k)->i64 & 0xFFFFFFFF));
        }
        return ids;
    }

    static RValue Call(const char* name, CInstance* self, std::vector<RValue> args)
    {
        return CallBuiltin(name, self, std::move(args));
    }
    static RValue N(double d) { return Num(d); }
    static int32_t RefId(const RValue& v) { return InstanceRefId(v); }

    std::vector<int32_t> lists_;
};

TEST_F(InstanceBuiltinsTest, CollisionPointWithAndWithoutNotme)
{
    CInstance* me = Box(0, 0);
    EXPECT_EQ(Call("collision_point", me, {N(5), N(5), N(0), N(0), N(1)}).real, -4.0);
    EXPECT_EQ(RefId(Call("collision_point", me, {N(5), N(5), N(0), N(0), N(0)})), me->id);
    EXPECT_EQ(RefId(Call("collision_point", me, {N(5), N(5), N(-3), N(0), N(0)})), me->id);
}

TEST_F(InstanceBuiltinsTest, ListFormsCountAppendAndOrderByPosition)
{
    CInstance* far = Box(20, 0, 1);
    CInstance* near = Box(2, 0, 1);
    Box(200, 200, 1);
    const int32_t list = NewList();
    // Reference point (0, 0): near first by (x, y), whatever the boxes.
    RValue r = Call("collision_rectangle_list", nullptr, {N(-10), N(-10), N(10), N(10), N(1), N(0), N(0), N(list), N(1)});
    EXPECT_EQ(r.real, 1.0);
    r = Call("collision_circle_list", nullptr, {N(0), N(0), N(30), N(1), N(0), N(0), N(list), N(1)});
    EXPECT_EQ(r.real, 2.0);
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{near->id, near->id, far->id}));

    // No hits: 0 and the list untouched; a missing list: the error and no result.
    r = Call("collision_circle_list", nullptr, {N(500), N(500), N(1), N(1), N(0), N(0), N(list), N(1)});
    EXPECT_EQ(r.real, 0.0);
    EXPECT_EQ(ListIds(list).size(), 3u);
    RValue missing;
    RValue_InitUnset(&missing);
    EXPECT_EQ(RaisedMessage([&] {
                  missing = Call("collision_circle_list", nullptr, {N(0), N(0), N(30), N(1), N(0), N(0), N(99), N(1)});
              }),
              "Data structure with index does not exist.");
    EXPECT_EQ(RValue_Kind(&missing), KIND_UNSET);
}

TEST_F(InstanceBuiltinsTest, FindExistsNumberSkipDeadInstances)
{
    CInstance* dead = Box(0, 0, 1);
    CInstance* off = Box(0, 0, 2); // a child of obj_ball
    CInstance* live = Box(0, 0, 2);
    dead->flags |= INSTANCE_DESTROYED;
    off->flags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(RefId(Call("instance_find", nullptr, {N(1), N(0)})), live->id);
    EXPECT_EQ(Call("instance_find", nullptr, {N(1), N(1)}).real, -4.0);
    EXPECT_EQ(Call("instance_number", nullptr, {N(1)}).real, 1.0);
    EXPECT_EQ(Call("instance_number", off, {N(-1)}).real, 0.0);
    EXPECT_EQ(Call("instance_number", live, {N(-1)}).real, 1.0);
    RValue undefined;
    RValue_Set(&undefined, KIND_UNDEFINED, 0);
    EXPECT_EQ(Call("instance_exists", nullptr, {undefined}).real, 0.0);
    EXPECT_EQ(Call("instance_exists", nullptr, {N(live->id)}).real, 1.0);
    EXPECT_EQ(Call("instance_exists", nullptr, {N(off->id)}).real, 0.0);
    EXPECT_EQ(Instance_Exists(nullptr, nullptr, 1), 1);
}

TEST_F(InstanceBuiltinsTest, NearestAndFurthest)
{
    CInstance* a = Box(10, 0, 1);
    CInstance* b = Box(-10, 0, 1); // as near as a: a comes first on the active list
    CInstance* c = Box(100, 0, 1);
    EXPECT_EQ(RefId(Call("instance_nearest", nullptr, {N(0), N(0), N(-3)})), a->id);
    EXPECT_EQ(RefId(Call("instance_nearest", nullptr, {N(1), N(0), N(1)})), a->id);
    EXPECT_EQ(RefId(Call("instance_furthest", nullptr, {N(0), N(0), N(-3)})), c->id);
    EXPECT_EQ(RefId(Call("instance_nearest", nullptr, {N(-9), N(0), N(-3)})), b->id);
    EXPECT_EQ(Call("instance_nearest", nullptr, {N(0), N(0), N(a->id)}).real, -4.0);
}

TEST_F(InstanceBuiltinsTest, PlaceTests)
{
    CInstance* me = Box(0, 0, 1);
    CInstance* wall = Box(32, 0, 0);
    EXPECT_EQ(Call("place_meeting", me, {N(20), N(0), N(0)}).real, 1.0);
    EXPECT_EQ(Call("place_meeting", me, {N(0), N(0), N(-1)}).real, 0.0);
    EXPECT_EQ(Call("place_meeting", me, {N(20), N(0), N(-4)}).real, 0.0);
    EXPECT_EQ(RefId(Call("instance_place", me, {N(20), N(0), N(-3)})), wall->id);
    // The placement is undone: the box is back where it was.
    EXPECT_EQ(me->x, 0.0f);
    EXPECT_EQ(me->bbox_left, 0.0f);
    EXPECT_EQ(Call("place_free", me, {N(20), N(0)}).real, 1.0);
    wall->SetSolid(true);
    EXPECT_EQ(Call("place_free", me, {N(20), N(0)}).real, 0.0);
    EXPECT_EQ(Call("place_empty", me, {N(20), N(0)}).real, 0.0);
    EXPECT_EQ(Call("place_empty", me, {N(20), N(0), N(1)}).real, 1.0);
}

// A place test keeps the shape it asked last while the sprite part counts no
// change; a hook put in the place of the one it asked is asked.
TEST_F(InstanceBuiltinsTest, PlaceTestsAskAHookPutInPlace)
{
    CInstance* me = Box(0, 0, 1);
    Box(32, 0, 0);
    Instance_PlaceMeeting(me, 0, 300, 0); // the wall's object indexed
    EXPECT_FALSE(Instance_PlaceMeeting(me, 0, 12, 0)); // 12 to 27 misses the wall at 32
    static bool (*const plain)(int32_t, SpriteShape*) = g_InstanceHooks.spriteShape;
    Instance_SetSpriteShapeHook([](int32_t sprite, SpriteShape* out) {
        if (!plain(sprite, out))
            return false;
        out->bboxRight += 8.0f; // 12 to 35
        return true;
    });
    EXPECT_TRUE(Instance_PlaceMeeting(me, 0, 12, 0));
    Instance_SetSpriteShapeHook(plain);
    EXPECT_FALSE(Instance_PlaceMeeting(me, 0, 12, 0));
}

// The place tests compute self's box at the trial place for the index and
// move self only when a candidate is tested, and most answer from the grid's
// probe alone: every answer must be the one of moving self there, scanning
// each instance of the target and moving back, and self must be left as it
// was (its box stale when it was and its object is not indexed). Walls at 32
// and 64, a child of obj_ball at 100, a second ball at 140; self an obj_ball.
TEST_F(InstanceBuiltinsTest, PlaceAnswersAsMovingThereAndScanning)
{
    constexpr int32_t kFirstWall = -100; // the target: the first wall's id
    constexpr float kNaN = __builtin_nanf("");
    AddSprite(1, Square(1, 48, 0));
    SpriteShape nine = Square(1, 16, 8);
    nine.nineSlice = true;
    AddSprite(2, nine);
    struct Case {
        const char* name;
        float x, y;
        int32_t target;
        float xscale = 1.0f, angle = 0.0f;
        bool noSprite = false, movedBefore = false, solidWalls = false;
        float yscale = 1.0f;
        int32_t mask = -1, sprite = 0;
        bool integer = false, wallMovedBefore = false, wideWall = false;
        int32_t wallSprite = 0;    // the first wall's
        float wallAngle = 0.0f;    // the first wall's
    } const cases[] = {
        {"moved before, box stale (obj_ball not yet indexed)", 20, 0, 0, 1.0f, 0.0f, false, true},
        {"far from everything", 300, 300, 0},
        {"overlapping a wall", 20, 0, 0},
        {"touching a wall's left edge", 17, 0, 0},
        {"one pixel short of it", 16, 0, 0},
        {"across both walls", 40, 0, 0, 3.0f},
        {"reaching a wall only when scaled", 0, 0, 0, 3.0f},
        {"rotated onto a wall", 20, 4, 0, 1.0f, 45.0f},
        {"rotated: only the turned box reaches the wall", 12, 0, 0, 1.0f, 45.0f},
        {"a point without a sprite", 40, 4, 0, 1.0f, 0.0f, true},
        {"all instances", 100, 0, -3},
        {"its own object: the child and the other ball", 120, 0, 1, 3.0f},
        {"the child's object only", 96, 0, 2},
        {"moved before, obj_ball indexed: its box is taken first", 20, 0, 0, 1.0f, 0.0f, false, true},
        {"solid walls", 20, 0, 0, 1.0f, 0.0f, false, false, true},
        {"solid walls missed", 50, 40, 0, 1.0f, 0.0f, false, false, true},
        {"flipped: a negative x scale reaching the wall", 40, 0, 0, -1.0f},
        {"flipped both ways, a pixel short", 16, 0, 0, -1.0f, 0.0f, false, false, false, -1.0f},
        {"a mask wider than the sprite reaches the wall", -10, 0, 0, 1.0f, 0.0f, false, false, false, 1.0f, 1},
        {"a nine-slice sprite's box is the scaled one", 0, 0, 0, 1.0f, 0.0f, false, false, false, 1.0f, -1, 2},
        {"integer edges round onto the wall", 16.6f, 0, 0, 1.0f, 0.0f, false, false, false, 1.0f, -1, 0, true},
        {"integer edges round off it", 16.4f, 0, 0, 1.0f, 0.0f, false, false, false, 1.0f, -1, 0, true},
        {"a wall moved onto self's place since the index took it", 0, 0, 0, 1.0f, 0.0f, false, false, false, 1.0f,
         -1, 0, false, true},
        {"a wall moved off the place since the index took it", 20, 0, 0, 1.0f, 0.0f, false, false, false, 1.0f, -1,
         0, false, true},
        {"a NaN place", kNaN, 0, 0},
        {"an object that does not exist", 20, 0, 7},
        {"an instance", 20, 0, kFirstWall},
        {"an instance missed", 50, 0, kFirstWall},
        {"a wall wider than the grid's cells", 100, 0, 0, 1.0f, 0.0f, false, false, false, 1.0f, -1, 0, false, false,
         true},
        {"a wide wall missed", 100, 60, 0, 1.0f, 0.0f, false, false, false, 1.0f, -1, 0, false, false, true},
        // The masks decide with self there: a precise wall's (its hook reads
        // self's box) and a wall's turned rectangle.
        {.name = "a precise wall's mask met", .x = 28, .y = 0, .target = 0, .wallSprite = 3},
        {.name = "a precise wall's mask missed", .x = 20, .y = 0, .target = 0, .wallSprite = 3},
        {.name = "a precise wall's box missed", .x = 16, .y = 0, .target = 0, .wallSprite = 3},
        {.name = "a precise self's mask missed", .x = 20, .y = 0, .target = 0, .sprite = 3},
        {.name = "a turned rectangle's corner missed", .x = 17, .y = -26, .target = 0, .wallSprite = 4,
         .wallAngle = 45.0f},
        {.name = "a turned rectangle met", .x = 30, .y = 0, .target = 0, .wallSprite = 4, .wallAngle = 45.0f},
        // A box inset in its sprite, the origin elsewhere: the box is 10 by 8,
        // 5 left of the place and 2 above it; its edges on the wall's, each way.
        {.name = "an inset box's right edge on the wall", .x = 27, .y = 0, .target = 0, .sprite = 5},
        {.name = "an inset box's right edge a pixel short", .x = 26, .y = 0, .target = 0, .sprite = 5},
        {.name = "an inset box's right edge a pixel in", .x = 28, .y = 0, .target = 0, .sprite = 5},
        {.name = "an inset box's bottom edge on the wall", .x = 40, .y = -6, .target = 0, .sprite = 5},
        {.name = "an inset box's bottom edge a pixel in", .x = 40, .y = -5, .target = 0, .sprite = 5},
        {.name = "an inset box flipped onto the wall", .x = 32, .y = 0, .target = 0, .xscale = -1.0f, .sprite = 5},
    };
    SpriteShape precise = Square(1, 16, 0);
    precise.precise = true;
    AddSprite(3, precise);
    AddSprite(4, Square(1, 16, 0));
    AddSprite(5, SpriteShape{1, 16, 16, 8, 4, 3.0f, 2.0f, 12.0f, 9.0f, false, false, false});
    g_CollisionHooks.maskInstance = [](CInstance* a, CInstance* b, bool) {
        return a->bbox_right >= b->bbox_left + 8.0f;
    };
    g_CollisionHooks.rotatedRectMask = [](int32_t sprite) { return sprite == 4; };
    // The nine-slice sprite's box: its borders kept, here wider than the sprite's own.
    g_InstanceHooks.spriteScaledBox = [](int32_t, float, float, float box[4]) {
        box[0] = -8.0f;
        box[1] = -8.0f;
        box[2] = 40.0f;
        box[3] = 8.0f;
    };
    int meeting = 0, missing = 0;
    float oy = 0.0f; // each case a room's height below the last
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oy += 1000.0f;
        std::vector<CInstance*> all = {Box(32, oy, 0), Box(64, oy, 0), Box(100, oy, 2), Box(140, oy, 1)};
        CInstance* me = Box(0, oy, 1);
        if (c.solidWalls) {
            all[0]->SetSolid(true);
            all[1]->SetSolid(true);
        }
        if (c.wideWall) {
            all[1]->SetImageXScale(20.0f);
            Instance_UpdateSpatialIndex(all[1]);
        }
        if (c.wallSprite != 0) {
            all[0]->SetSprite(c.wallSprite);
            all[0]->SetImageAngle(c.wallAngle);
            Instance_UpdateSpatialIndex(all[0]);
        }
        me->SetImageXScale(c.xscale);
        me->SetImageYScale(c.yscale);
        me->SetImageAngle(c.angle);
        me->SetMask(c.mask);
        me->SetSprite(c.noSprite ? -1 : c.sprite);
        g_Options.flags = c.integer ? g_Options.flags | (uint64_t(1) << OptionBit_CollisionCompat)
                                    : g_Options.flags & ~(uint64_t(1) << OptionBit_CollisionCompat);
        me->Compute_BoundingBox(false);
        if (c.movedBefore)
            me->SetPosition(5, oy);
        SpatialIndex_ProcessMoved(); // a place test first takes every moved instance's box
        // Onto self's trial place, or off it.
        if (c.wallMovedBefore)
            all[0]->SetPosition(c.x == 0.0f ? 12.0f : 60.0f, oy);
        const int32_t target = c.target == kFirstWall ? all[0]->id : c.target;
        const float x = c.x, y = c.y + oy;
        auto state = [me] {
            return std::vector<float>{me->x, me->y, me->bbox_left, me->bbox_top, me->bbox_right, me->bbox_bottom,
                                      float(me->flags & (INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE))};
        };
        const std::vector<float> before = state();
        // The tests first: the first of them finds the index as the case left it.
        const bool meets = Instance_PlaceMeeting(me, target, x, y);
        EXPECT_EQ(state(), before);
        InstanceHits listed;
        g_QueryFound = nullptr;
        CInstance* first = Instance_Place(me, x, y, target, &listed);
        // The step walk's look ahead is handed what it found.
        EXPECT_EQ(g_QueryFound, first);
        EXPECT_EQ(state(), before);
        const bool free = Instance_PlaceFree(me, x, y);
        EXPECT_EQ(state(), before);

        // The plain answer: self moved there, every instance tested, self moved back.
        std::vector<CInstance*> hits, solidHits;
        me->x = x;
        me->y = y;
        me->Compute_BoundingBox(false);
        for (CInstance* i : all) {
            if ((target == -3 || i->object_index == target || i->id == target ||
                 Object_IsAncestor(i->object_index, target)) &&
                Collision_Instance(me, i, true))
                hits.push_back(i);
            if ((i->flags & INSTANCE_SOLID) != 0 && Collision_Instance(me, i, false))
                solidHits.push_back(i);
        }
        me->x = before[0];
        me->y = before[1];
        me->bbox_left = before[2];
        me->bbox_top = before[3];
        me->bbox_right = before[4];
        me->bbox_bottom = before[5];
        me->flags = (me->flags & ~(INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE)) | uint32_t(before[6]);
        (hits.empty() ? missing : meeting) += 1;

        EXPECT_EQ(meets, !hits.empty());
        std::sort(listed.begin(), listed.end());
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(listed, hits);
        EXPECT_EQ(first == nullptr, hits.empty());
        EXPECT_EQ(free, solidHits.empty());
    }
    g_Options.flags &= ~(uint64_t(1) << OptionBit_CollisionCompat);
    g_CollisionHooks = {};
    EXPECT_GE(meeting, 17);
    EXPECT_GE(missing, 10);
}

// A place test proves what its short way takes as given (the index current
// and holding the target's instances, their count against the tree's root
// level, the shape) once, then reads it off the count of such changes: after
// each change here the answer must be the one of a test that proves it all
// again (the count raised by hand), hits in the same order. Two walls on
// the trial place (the second one moved there where the case says), self an
// obj_ball; a crowd of obj_child far off grows the tree past the walls'
// count once it is indexed (and fewer instances than the root's level are
// scanned).
TEST_F(InstanceBuiltinsTest, PlaceAnswersFollowEveryChangeOfWhatTheyProved)
{
    struct Room {
        CInstance* me;
        std::vector<CInstance*> walls;
    };
    struct Case {
        const char* name;
        bool wallAway = false;    // the second wall off the place until the change
        bool crowdIndexed = false; // the crowd in the tree before the proof
        bool spareWalls = false;  // walls off the place besides the two, as many as the root's level takes
        void (*change)(Room&) = nullptr;
        int32_t wayAfter = 1; // the way of a query of the walls after the change: 1 the index, 2 a scan
    } const cases[] = {
        // First, while the tree holds no other walls: the rebuild grows no root.
        {.name = "a rollback session started: the managed walls out of the index",
         .change =
             [](Room& r) {
                 static RollbackSession session;
                 session.running = true;
                 g_RollbackSession = &session;
                 Object_Lookup(0)->flags |= OBJECT_MANAGED;
                 for (CInstance* w : r.walls)
                     w->flags |= INSTANCE_MANAGED;
                 Collision_ExcludeManagedInstances();
             },
         .wayAfter = 2},
        {.name = "a wall moved onto the place", .wallAway = true,
         .change = [](Room& r) { r.walls[1]->SetPosition(r.walls[0]->x + 8.0f, r.walls[0]->y); }},
        {.name = "the index emptied and made again", .change = [](Room&) { RTree_Rebuild(false); }},
        {.name = "every object's marks cleared", .change = [](Room&) { RTree_Rebuild(true); }},
        {.name = "the crowd indexed: the tree's root beyond the walls' count",
         .change = [](Room&) { Collision_PrepareQuery(2, nullptr); }, .wayAfter = 2},
        {.name = "walls leaving the object: fewer than the root's level", .crowdIndexed = true, .spareWalls = true,
         .change =
             [](Room& r) {
                 for (size_t k = 2; k < r.walls.size(); ++k)
                     ObjectLists_Leave(r.walls[k]);
             },
         .wayAfter = 2},
    };
    float oy = 0.0f; // each case a room's height below the last
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oy += 1000.0f;
        Room r{Box(0, oy, 1), {Box(32, oy, 0), Box(c.wallAway ? 80.0f : 40.0f, oy, 0)}};
        std::vector<CInstance*> crowd;
        for (int32_t k = 0; k < 300; ++k)
            crowd.push_back(Box(3000.0f + 20.0f * float(k % 20), oy + 20.0f * float(k / 20), 2));
        if (c.crowdIndexed)
            Collision_PrepareQuery(2, nullptr);
        for (int32_t k = 2; c.spareWalls && k < SpatialIndex_Tree()->Root()->level; ++k)
            r.walls.push_back(Box(200.0f + 40.0f * float(k), oy, 0));
        // The walls indexed: the test below proves the short way. The second
        // wall's entry made again: the index then gives the walls in another
        // order than a scan of the object's instances.
        EXPECT_EQ(Collision_PrepareQuery(0, nullptr), 1);
        r.walls[1]->SetPosition(r.walls[1]->x, oy + 1.0f);
        r.walls[1]->SetPosition(r.walls[1]->x, oy);
        SpatialIndex_ProcessMoved();
        EXPECT_NE(Instance_Place(r.me, 30, oy, 0, nullptr), nullptr);
        c.change(r);
        InstanceHits taken, again;
        CInstance* first = Instance_Place(r.me, 30, oy, 0, &taken);
        ++g_QueryStateChanges;
        EXPECT_EQ(first, Instance_Place(r.me, 30, oy, 0, &again));
        EXPECT_EQ(taken, again);
        EXPECT_EQ(taken.size(), 2u);
        EXPECT_EQ(Collision_PrepareQuery(0, nullptr), c.wayAfter);
        if (g_RollbackSession != nullptr) {
            g_RollbackSession = nullptr;
            Collision_IncludeManagedInstances();
            Object_Lookup(0)->flags &= ~OBJECT_MANAGED;
        }
        // The next case's room alone in its objects, none of them marked.
        for (CInstance* i : r.walls)
            i->SetObject(1, true);
        for (CInstance* i : crowd)
            i->SetObject(1, true);
        RTree_Rebuild(true);
    }
}

// A place test whose box meets one entry of the index (the grid's answer,
// handed to the search's visit) must give the answer of self moved there
// and every instance tested after each change made to the one wall since
// the test before, in the same frame: the index is not told of destroys,
// deactivations and object changes, and a sprite's shape changes where it
// stands. The wall is an obj_wall of sprite 6 at (32, 0); self an obj_ball
// of sprite 0.
TEST_F(InstanceBuiltinsTest, PlaceOnOneCandidateAnswersAsMovingThereAndTesting)
{
    constexpr int32_t kPlain = 6, kPrecise = 3, kTurned = 4, kNone = 9;
    // instance_change, the wall's sprite given back after the new object's.
    static constexpr auto ChangeKeepingSprite = [](CInstance* w, int32_t object) {
        const int32_t sprite = w->sprite_index;
        w->ChangeObject(object);
        w->SetSprite(sprite);
    };
    struct Case {
        const char* name;
        float x;            // self's trial place across; 20 overlaps the wall, 17 touches it
        int32_t target = 0; // obj_wall
        void (*change)(CInstance* wall, CInstance* me) = nullptr;
        int32_t wallSprite = kPlain;
        int32_t wallObject = 0; // its object asked first where not the target, so that the index holds it
    } const cases[] = {
        {.name = "met", .x = 20},
        {.name = "a precise wall asked after a plain one, the mask missed", .x = 20, .wallSprite = kPrecise},
        {.name = "touching the wall's left edge", .x = 17},
        {.name = "destroyed", .x = 20, .change = [](CInstance* w, CInstance*) { Instance_Destroy(w, false); }},
        {.name = "deactivated", .x = 20, .change = [](CInstance* w, CInstance*) { w->Deactivate(); }},
        {.name = "moved off the place", .x = 20,
         .change = [](CInstance* w, CInstance*) { w->SetPosition(80, w->y); }},
        {.name = "moved to touch the place", .x = 20,
         .change = [](CInstance* w, CInstance*) { w->SetPosition(36, w->y); }},
        {.name = "its sprite made precise, the mask met", .x = 28,
         .change = [](CInstance* w, CInstance*) { w->SetSprite(kPrecise); }},
        {.name = "its sprite's shape made precise where it stands, the mask missed", .x = 20,
         .change =
             [](CInstance*, CInstance*) {
                 SpriteShape s = Square(1, 16, 0);
                 s.precise = true;
                 AddSprite(kPlain, s);
             }},
        {.name = "its sprite's frames gone where it stands", .x = 20,
         .change = [](CInstance*, CInstance*) { AddSprite(kPlain, Square(0, 16, 0)); }},
        {.name = "a precise mask met", .x = 28, .change = [](CInstance* w, CInstance*) { w->SetMask(kPrecise); }},
        {.name = "a turned rectangle's mask", .x = 20,
         .change = [](CInstance* w, CInstance*) { w->SetMask(kTurned); }},
        {.name = "a mask that does not exist", .x = 20,
         .change = [](CInstance* w, CInstance*) { w->SetMask(kNone); }},
        {.name = "changed to the child object, asked of obj_ball", .x = 20, .target = 1,
         .change = [](CInstance* w, CInstance*) { ChangeKeepingSprite(w, 2); }},
        {.name = "changed to the child object, asked of obj_wall", .x = 20,
         .change = [](CInstance* w, CInstance*) { ChangeKeepingSprite(w, 2); }},
        {.name = "changed to obj_ball, asked of obj_wall", .x = 20,
         .change = [](CInstance* w, CInstance*) { ChangeKeepingSprite(w, 1); }},
        {.name = "self the one candidate", .x = 0, .target = 1},
        {.name = "an obj_ball, asked of obj_wall", .x = 20, .wallObject = 1},
        {.name = "an obj_child, asked of obj_wall", .x = 20, .wallObject = 2},
        {.name = "an obj_child, asked of its parent obj_ball", .x = 20, .target = 1, .wallObject = 2},
        {.name = "self's own shape precise", .x = 20,
         .change = [](CInstance*, CInstance* me) { me->SetSprite(kPrecise); }},
    };
    AddSprite(kPlain, Square(1, 16, 0));
    SpriteShape precise = Square(1, 16, 0);
    precise.precise = true;
    AddSprite(kPrecise, precise);
    AddSprite(kTurned, Square(1, 16, 0));
    // The mask meets self only from 8 pixels into the wall; the turned
    // rectangle's box is the plain one, unturned, and still decides apart.
    g_CollisionHooks.maskInstance = [](CInstance* a, CInstance* b, bool) {
        return a->bbox_right >= b->bbox_left + 8.0f;
    };
    g_CollisionHooks.rotatedRectMask = [](int32_t sprite) { return sprite == kTurned; };
    // Another wall of another sprite far off, asked between: the shape asked
    // last is then the other one's.
    AddSprite(7, Square(1, 16, 0));
    int meeting = 0, missing = 0;
    float oy = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oy += 1000.0f;
        CInstance* wall = Box(32, oy, c.wallObject);
        wall->SetSprite(c.wallSprite);
        CInstance* other = Box(500, oy, 0);
        other->SetSprite(7);
        CInstance* me = Box(0, oy, 1);
        const float x = c.x, y = oy;
        // The plain answer: self moved there, every instance tested.
        auto plain = [&] {
            const float saved[2] = {me->x, me->y};
            me->x = x;
            me->y = y;
            me->Compute_BoundingBox(false);
            CInstance* hit = nullptr;
            for (CInstance* i : {wall, other, me})
                if (i != me && i->IsLive() &&
                    (i->object_index == c.target || Object_IsAncestor(i->object_index, c.target)) &&
                    Collision_Instance(me, i, true))
                    hit = i;
            me->x = saved[0];
            me->y = saved[1];
            me->Compute_BoundingBox(false);
            return hit;
        };
        auto expectPlain = [&] {
            const bool meets = Instance_PlaceMeeting(me, c.target, x, y);
            g_QueryFound = nullptr;
            CInstance* first = Instance_Place(me, x, y, c.target, nullptr);
            EXPECT_EQ(g_QueryFound, first);
            CInstance* hit = plain();
            EXPECT_EQ(meets, hit != nullptr);
            EXPECT_EQ(first, hit);
            return hit != nullptr;
        };
        // The short way proved (the first test takes the moved instances
        // into the index), the wall asked, the other, the wall.
        if (c.wallObject != c.target)
            Instance_PlaceMeeting(me, c.wallObject, x, y);
        for (const float at : {x, 500.0f, x})
            Instance_PlaceMeeting(me, c.target, at, y);
        if (c.change != nullptr)
            c.change(wall, me);
        (expectPlain() ? meeting : missing) += 1;
        // Again with the other's shape the one asked last.
        Instance_PlaceMeeting(me, c.target, 500.0f, y);
        expectPlain();
        AddSprite(kPlain, Square(1, 16, 0));
        // The next case's room alone in its objects.
        for (CInstance* i : {wall, other, me})
            i->SetObject(1, true);
        RTree_Rebuild(true);
    }
    g_CollisionHooks = {};
    EXPECT_GE(meeting, 5);
    EXPECT_GE(missing, 5);
}

TEST_F(InstanceBuiltinsTest, PositionMeetingIsABool)
{
    CInstance* a = Box(0, 0, 1);
    RValue r = Call("position_meeting", a, {N(4), N(4), N(-1)});
    EXPECT_EQ(RValue_Kind(&r), KIND_BOOL);
    EXPECT_EQ(r.real, 1.0);
    EXPECT_EQ(Call("position_meeting", a, {N(40), N(4), N(1)}).real, 0.0);
    EXPECT_EQ(Call("position_empty", a, {N(40), N(4)}).real, 1.0);
}

TEST_F(InstanceBuiltinsTest, DestroyRunsOnceAndCounts)
{
    CInstance* a = Box(0, 0, 1);
    CInstance* b = Box(0, 0, 2);
    const int32_t before = g_DestroyedInstanceCount;
    Call("instance_destroy", nullptr, {N(1)});
    EXPECT_TRUE(a->flags & INSTANCE_DESTROYED);
    EXPECT_TRUE(b->flags & INSTANCE_DESTROY_EVENTS_RUN);
    EXPECT_EQ(g_DestroyedInstanceCount, before + 2);
    Call("instance_destroy", a, {});
    EXPECT_EQ(g_DestroyedInstanceCount, before + 2);
}

// A rollback session: destroys of managed instances wait for its frame
// (immediate ones do not), and while its lock is held destroying or changing
// an instance of a managed object is reported first.
TEST_F(InstanceBuiltinsTest, RollbackSessionsDeferOrRefuseManagedDestroysAndChanges)
{
    Object_Lookup(1)->flags |= OBJECT_MANAGED;
    CInstance* managed = Box(0, 0, 1);
    managed->flags |= INSTANCE_MANAGED;
    CInstance* plain = Box(0, 0, 0);
    RollbackSession session;
    session.deferDestroys = true;
    session.frame = 12;
    g_RollbackSession = &session;
    struct Case {
        CInstance* target;
        bool runEvent, immediate;
        uint32_t flags; // destroyed, pending, runs-event
        int32_t frame;
    } const cases[] = {
        {managed, false, false, INSTANCE_DESTROY_PENDING, 12},
        {managed, true, false, INSTANCE_DESTROY_PENDING | INSTANCE_DESTROY_RUNS_EVENT, 12},
        {managed, true, true, INSTANCE_DESTROYED, -1},
        {plain, true, false, INSTANCE_DESTROYED, -1},
    };
    constexpr uint32_t kSeen = INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING | INSTANCE_DESTROY_RUNS_EVENT;
    for (const Case& c : cases) {
        c.target->flags &= ~kSeen;
        Instance_DestroyTarget(nullptr, nullptr, c.target->id, c.runEvent, c.immediate);
        EXPECT_EQ(c.target->flags & kSeen, c.flags) << c.runEvent << c.immediate;
        EXPECT_EQ(c.target->destroyRequestFrame, c.frame);
        EXPECT_EQ((c.target->flags & INSTANCE_DESTROY_EVENTS_RUN) != 0, c.immediate || c.target == plain);
        c.target->flags &= ~(kSeen | INSTANCE_DESTROY_EVENTS_RUN);
        c.target->destroyRequestFrame = -1;
    }
    // A second deferred destroy keeps the first request.
    Instance_DestroyTarget(nullptr, nullptr, managed->id, true, false);
    session.frame = 13;
    Instance_DestroyTarget(nullptr, nullptr, managed->id, false, false);
    EXPECT_EQ(managed->destroyRequestFrame, 12);
    EXPECT_NE(managed->flags & INSTANCE_DESTROY_RUNS_EVENT, 0u);
    managed->flags &= ~(INSTANCE_DESTROY_PENDING | INSTANCE_DESTROY_RUNS_EVENT);

    session.managedObjectLock = 1;
    session.reason = "inside a draw event";
    EXPECT_EQ(RaisedMessage([&] { Call("instance_change", managed, {N(0), N(0)}); }),
              "Unable to change managed object: inside a draw event");
    EXPECT_EQ(RaisedMessage([&] { Call("instance_destroy", managed, {}); }),
              "Unable to destroy managed object during draw or destroy event and before the rollback start event.");
    EXPECT_EQ(RaisedMessage([&] { Call("instance_change", plain, {N(2), N(0)}); }), ""); // not managed
    g_RollbackSession = nullptr;
    EXPECT_EQ(RaisedMessage([&] { Call("instance_destroy", managed, {}); }), ""); // no session, no lock
    Object_Lookup(1)->flags &= ~OBJECT_MANAGED;
}

// While a session runs, queries of a managed object scan its instances:
// they stay out of the index.
TEST_F(InstanceBuiltinsTest, RollbackQueriesScanManagedObjects)
{
    Object_Lookup(1)->flags |= OBJECT_MANAGED;
    CInstance* self = Box(0, 0, 0);
    CInstance* managed = Box(4, 0, 1);
    managed->flags |= INSTANCE_MANAGED;
    RollbackSession session;
    session.running = true;
    g_RollbackSession = &session;
    Collision_ExcludeManagedInstances();
    EXPECT_EQ(Collision_PrepareQuery(1, nullptr), 2);
    EXPECT_EQ(managed->flags & INSTANCE_IN_SPATIAL_INDEX, 0u);
    EXPECT_EQ(Call("place_meeting", self, {N(0), N(0), N(1)}).real, 1.0);
    EXPECT_EQ(Call("position_meeting", self, {N(6), N(4), N(1)}).real, 1.0);
    g_RollbackSession = nullptr;
    Collision_IncludeManagedInstances();
    Object_Lookup(1)->flags &= ~OBJECT_MANAGED;
}

TEST_F(InstanceBuiltinsTest, RegionsCountTouchingAsInside)
{
    CInstance* in = Box(0, 0, 1);   // box 0..16
    CInstance* edge = Box(30, 0, 1); // touches the region's right edge at 30
    CInstance* out = Box(100, 0, 1);
    Call("instance_deactivate_region", nullptr, {N(0), N(0), N(30), N(30), N(0), N(0)});
    EXPECT_FALSE(in->flags & INSTANCE_DEACTIVATED);
    EXPECT_FALSE(edge->flags & INSTANCE_DEACTIVATED);
    EXPECT_TRUE(out->flags & INSTANCE_DEACTIVATED);
    ClearPending();
    Call("instance_deactivate_all", in, {N(1)});
    EXPECT_TRUE(edge->flags & INSTANCE_DEACTIVATED);
    EXPECT_FALSE(in->flags & INSTANCE_DEACTIVATED);
    ClearPending();
    // All three stay on the active list here: activate those inside the region.
    s_deactivated = nullptr;
    Instance_ActivateTarget(nullptr, nullptr, edge->id);
    EXPECT_FALSE(edge->flags & INSTANCE_DEACTIVATED);
}

TEST_F(InstanceBuiltinsTest, Geometry)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0}, // on the edge opposite the first corner
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {0, 0, 20, 20, 5, 5, 10, 10}, 2},
        {"rectangle_in_rectangle", {-5, 3, 15, 6, 0, 0, 10, 10}, 2}, // a cross
        {"rectangle_in_rectangle", {20, 20, 30, 30, 0, 0, 10, 10}, 0},
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
        {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {-5, -5, 1, 1, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {-20, -5, -15, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_triangle", {-5, 2, 20, 3, 0, 0, 10, 0, 0, 10}, 2}, // crossing, no corner inside
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args)
            args.push_back(N(d));
        EXPECT_EQ(Call(c.name, nullptr, args).real, c.expected) << c.name << " " << testing::PrintToString(c.args);
    }
}

TEST_F(InstanceBuiltinsTest, Distances)
{
    CInstance* me = Box(0, 0, 1); // box 0..16 both ways
    EXPECT_DOUBLE_EQ(Call("distance_to_point", me, {N(5), N(5)}).real, 0.0);
    EXPECT_DOUBLE_EQ(Call("distance_to_point", me, {N(19), N(20)}).real, 5.0);
    EXPECT_EQ(Call("distance_to_object", me, {N(0)}).real, 1000000.0);
    Box(56, 0, 0);
    EXPECT_DOUBLE_EQ(Call("distance_to_object", me, {N(0)}).real, 40.0);
    EXPECT_EQ(Call("place_snapped", me, {N(16), N(0)}).real, 1.0);
    me->x = 7;
    EXPECT_EQ(Call("place_snapped", me, {N(16), N(0)}).real, 0.0);
}

} // namespace

namespace {

TEST_F(InstanceBuiltinsTest, IndexedQueriesFollowMovesAndTargets)
{
    CInstance* a = Box(0, 0, 1);
    CInstance* child = Box(100, 0, 2);
    // An object query enters the object's instances (its descendants' too) into the index.
    EXPECT_EQ(RefId(Call("collision_rectangle", nullptr, {N(95), N(0), N(105), N(4), N(1), N(0), N(0)})), child->id);
    EXPECT_TRUE(child->flags & INSTANCE_IN_SPATIAL_INDEX);
    EXPECT_TRUE(Object_Lookup(2)->flags & OBJECT_COLLISION_BY_DESCENT);
    a->SetPosition(200, 200);
    EXPECT_EQ(Call("collision_line", nullptr, {N(-5), N(5), N(5), N(5), N(1), N(0), N(0)}).real, -4.0);
    EXPECT_EQ(RefId(Call("collision_line", nullptr, {N(190), N(205), N(230), N(205), N(-3), N(0), N(0)})), a->id);
    EXPECT_TRUE(CollideAllMode);
    // An object without instances finds nothing; position_meeting through the index.
    EXPECT_EQ(Call("collision_rectangle", nullptr, {N(-1e6), N(-1e6), N(1e6), N(1e6), N(0), N(0), N(0)}).real, -4.0);
    EXPECT_EQ(Call("position_meeting", nullptr, {N(205), N(205), N(1)}).real, 1.0);
    EXPECT_EQ(Call("position_meeting", nullptr, {N(5), N(5), N(1)}).real, 0.0);
}

} // namespace
