// A writer-made game runs its rooms: the room-start order, the update-phase
// order of a frame, room changes by code, persistent instances and rooms.
#include "frame_support.h"

#include "code/script_table.h"
#include "core/game_builtins.h"
#include "core/instance_builtins.h"
#include "room/layers.h"
#include "room/room_switch.h"
#include "room/running_room.h"
#include "core/spatial_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace frame;

namespace {

int32_t ActiveCount()
{
    int32_t n = 0;
    for (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->active.first : nullptr; i != nullptr; i = i->next)
        ++n;
    return n;
}

// The ids the spatial index holds, sorted.
std::vector<int32_t> IndexedIds()
{
    std::vector<int32_t> ids;
    SpatialIndex_Query({-1e6f, -1e6f, 1e6f, 1e6f}, [](CInstance* i, void* out) {
        static_cast<std::vector<int32_t>*>(out)->push_back(i->id);
        return true;
    }, &ids);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A frame's step as the tick runs it, with the room change handled after it.
bool Frame()
{
    DoAStep();
    return Run_HandleRoomChange();
}

} // namespace

TEST_F(FrameTest, RoomStartRunsCreationGameStartRoomCodeAndRoomStartInOrder)
{
    Start();
    ASSERT_EQ(g_RunnerGameState.roomIndex, R_FIRST);
    EXPECT_EQ(Take(), L({A_PRE, INST_PRE, A_CREATE, INST_CREATE, P_CREATE, A_GAMESTART, P_GAMESTART, ROOM_CC,
                         A_ROOMSTART, P_ROOMSTART}));
    EXPECT_EQ(ActiveCount(), 2);
    CInstance* a = Instance_FindById(100001);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->flags & INSTANCE_CREATED, 0u);
}

TEST_F(FrameTest, EventsPublishTheirTypeNumberAndObject)
{
    Start();
    const std::vector<CodeCall>& calls = Calls();
    auto find = [&](int32_t code) {
        for (const CodeCall& c : calls)
            if (c.label == kLabels[code])
                return c;
        return CodeCall{"missing", 0, 0, 0, 0};
    };
    const CodeCall create = find(A_CREATE);
    EXPECT_EQ(create.self, 100001);
    EXPECT_EQ(create.eventType, EVENT_CREATE);
    EXPECT_EQ(create.eventObject, O_A);
    const CodeCall room = find(ROOM_CC); // a fresh struct as self, event_type -2
    EXPECT_EQ(room.self, -1);
    EXPECT_EQ(room.eventType, -2);
    EXPECT_EQ(room.eventNumber, -1);
    EXPECT_EQ(room.eventObject, -1);
    const CodeCall start = find(A_ROOMSTART);
    EXPECT_EQ(start.eventType, EVENT_OTHER);
    EXPECT_EQ(start.eventNumber, OTHER_ROOM_START);
    EXPECT_EQ(CurrentEvent.type, 0); // restored after each
}

TEST_F(FrameTest, UpdatePhasesRunInTheirOrder)
{
    Actions()[A_CREATE] = [](CInstance* i) {
        i->SetAlarm(0, 1);
        i->SetHSpeed(3.0f);
    };
    Start();
    Take();
    EXPECT_FALSE(Frame());
    // No sprite: 0 frames, so the image advance wraps by 0 and Animation End runs first.
    EXPECT_EQ(Take({A_ANIMEND, A_BEGINSTEP, A_ALARM0, A_STEP, A_OUTSIDE, A_BOUNDARY, A_ENDSTEP}),
              L({A_ANIMEND, A_BEGINSTEP, A_ALARM0, A_STEP, A_ENDSTEP}));
    CInstance* a = Instance_FindById(100001);
    EXPECT_EQ(a->xprevious, 10.0f);
    EXPECT_EQ(a->x, 13.0f); // the motion phase
    EXPECT_EQ(a->GetAlarm(0), 0); // fired at 0; the next phase turns it off
}

// The motion phase passes over an instance that stands still, and moves
// (or marks) every other as the full motion does: a table of one motion
// field set at a time, each from (10, 20), the box's dirty mark cleared first.
TEST_F(FrameTest, TheMotionPhaseMovesWhatMovesAndPassesOverWhatStands)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    ASSERT_NE(a, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        void (*set)(CInstance*);
        float x, y;
        bool marked; // the position was set again
    } cases[] = {
        {"still", [](CInstance*) {}, 10.0f, 20.0f, false},
        {"hspeed", [](CInstance* i) { i->SetHSpeed(3.0f); }, 13.0f, 20.0f, true},
        {"vspeed", [](CInstance* i) { i->SetVSpeed(-2.0f); }, 10.0f, 18.0f, true},
        {"friction without speed", [](CInstance* i) { i->SetFriction(1.0f); }, 10.0f, 20.0f, false},
        {"friction slowing", [](CInstance* i) { i->SetHSpeed(3.0f); i->SetFriction(1.0f); }, 12.0f, 20.0f, true},
        {"gravity down", [](CInstance* i) { i->SetGravity(0.5f); i->gravity_direction = 270.0f; }, 10.0f, 20.5f, true},
        {"x not a number", [](CInstance* i) { i->SetPosition(std::numeric_limits<float>::quiet_NaN(), i->y); }, nan, 20.0f, true},
    };
    for (const auto& c : cases) {
        a->x = 10.0f;
        a->y = 20.0f;
        a->SetHSpeed(0.0f);
        a->SetVSpeed(0.0f);
        a->SetFriction(0.0f);
        a->SetGravity(0.0f);
        a->gravity_direction = 270.0f;
        c.set(a);
        a->flags &= ~INSTANCE_BBOX_DIRTY;
        EXPECT_FALSE(Frame()) << c.what;
        if (std::isnan(c.x))
            EXPECT_TRUE(std::isnan(a->x)) << c.what;
        else
            EXPECT_EQ(a->x, c.x) << c.what;
        EXPECT_EQ(a->y, c.y) << c.what;
        EXPECT_EQ((a->flags & INSTANCE_BBOX_DIRTY) != 0, c.marked) << c.what;
    }
}

TEST_F(FrameTest, APendingRoomChangeEndsTheUpdateAndSwitchesRooms)
{
    Start();
    Take();
    Actions()[A_BEGINSTEP] = [](CInstance*) { g_PendingRoomCode = R_SECOND; };
    CInstance* carried = Instance_FindById(100002);
    EXPECT_FALSE(Frame());
    // Begin Step asked for the change: nothing after it ran; then the switch.
    EXPECT_EQ(Take({A_BEGINSTEP, A_STEP, A_ENDSTEP, A_ROOMEND, P_ROOMEND, CHILD_CREATE, A_CREATE, P_CREATE,
                    A_ROOMSTART, P_ROOMSTART, ROOM_CC}),
              L({A_BEGINSTEP, A_ROOMEND, P_ROOMEND, CHILD_CREATE, A_ROOMSTART, P_ROOMSTART}));
    EXPECT_EQ(g_RunnerGameState.roomIndex, R_SECOND);
    EXPECT_EQ(g_PendingRoomCode, -1);
    // The persistent instance went with the game; the other one is gone.
    EXPECT_EQ(Instance_FindById(100002), carried);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(ActiveCount(), 2);
}

TEST_F(FrameTest, InheritedEventsNameTheObjectThatDeclaresThem)
{
    Start();
    g_PendingRoomCode = R_SECOND;
    Run_HandleRoomChange();
    for (const CodeCall& c : Calls()) {
        if (c.self == 100003 && c.label == kLabels[A_ROOMSTART]) {
            EXPECT_EQ(c.eventObject, O_A); // o_child's instance runs o_a's event
        }
    }
    Take();
}

TEST_F(FrameTest, RoomCodesEndRestartAndLoad)
{
    Start();
    for (int32_t code : {-100, -400}) {
        g_Process.gameRunning = true;
        g_PendingRoomCode = code;
        EXPECT_TRUE(Run_HandleRoomChange());
        EXPECT_FALSE(g_Process.gameRunning);
    }
    g_Process.gameRunning = true;

    static int loads;
    loads = 0;
    g_RoomSwitchHooks.gameLoad = [] { ++loads; };
    g_PendingRoomCode = -300;
    EXPECT_FALSE(Run_HandleRoomChange());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(g_PendingRoomCode, -1);
    g_RoomSwitchHooks = {};

    // Restart: Game End, then the whole start again with Game Start; the
    // carried persistent instance is forgotten and made anew by the room.
    Take();
    CInstance* before = Instance_FindById(100002);
    g_PendingRoomCode = -200;
    {
        ConsoleCapture quiet;
        EXPECT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_EQ(Take({A_ROOMEND, A_GAMEEND, P_GAMEEND, A_CREATE, P_CREATE, A_GAMESTART, P_GAMESTART}),
              L({A_ROOMEND, A_GAMEEND, P_GAMEEND, A_CREATE, P_CREATE, A_GAMESTART, P_GAMESTART}));
    EXPECT_EQ(g_RunnerGameState.roomIndex, R_FIRST);
    EXPECT_EQ(ActiveCount(), 2);
    EXPECT_NE(Instance_FindById(100002), nullptr);
    EXPECT_NE(Instance_FindById(100002), before);
    EXPECT_EQ(PersistentInstances_Count(), 0);
}

TEST_F(FrameTest, AChangeAskedForByRoomEndIsDiscarded)
{
    Start();
    Actions()[A_ROOMEND] = [](CInstance*) { g_PendingRoomCode = R_PERSIST; };
    SwitchRoom(R_SECOND);
    EXPECT_EQ(g_RunnerGameState.roomIndex, R_SECOND);
    EXPECT_EQ(g_PendingRoomCode, -1);
}

TEST_F(FrameTest, APersistentRoomIsEnteredAgainWithoutCreationEvents)
{
    Start();
    SwitchRoom(R_PERSIST);
    CInstance* kept = Instance_FindById(100004);
    ASSERT_NE(kept, nullptr);
    SwitchRoom(R_SECOND);
    EXPECT_EQ(Instance_FindById(100004), nullptr); // out of the id map while away
    Take();
    SwitchRoom(R_PERSIST);
    EXPECT_EQ(Take({A_PRE, A_CREATE, ROOM_CC, A_ROOMSTART}), L({A_ROOMSTART}));
    EXPECT_EQ(Instance_FindById(100004), kept);
    EXPECT_EQ(ActiveCount(), 2); // its own instance and the carried one
}

TEST_F(FrameTest, ACarriedInstanceMergesIntoTheOneAPersistentRoomKept)
{
    // r_persist holds an o_p instance with the carried one's id.
    gamedata::GameProject p = Game();
    p.rooms[R_PERSIST].instances.push_back(Placed(O_P, 100002));
    p.rooms[R_PERSIST].layers[0].instances.push_back(100002);
    Start(p);
    CInstance* carried = Instance_FindById(100002);
    carried->x = 77.0f;
    SwitchRoom(R_PERSIST); // the carried id makes no second instance
    EXPECT_EQ(ActiveCount(), 2);
    SwitchRoom(R_SECOND);
    carried = Instance_FindById(100002);
    carried->x = 55.0f;
    SwitchRoom(R_PERSIST);
    EXPECT_EQ(ActiveCount(), 2);
    EXPECT_EQ(Instance_FindById(100002)->x, 55.0f);
    EXPECT_EQ(IndexedIds(), std::vector<int32_t>{100002}); // one entry, the kept instance's
}

// A carried instance stands on exactly one layer of the room it enters, as
// its flags say, whether its layer had a name (found again by name) or was
// made for its depth (made again for it); destroyed there, it leaves no
// element behind for the room's drawing to read once the collector has it.
TEST_F(FrameTest, ACarriedInstanceIsOnOneLayerOfTheNextRoomAndLeavesItWhenDestroyed)
{
    Start();
    ASSERT_TRUE(g_GameData.layeredMode);
    CInstance* byDepth = Room_CreateInstanceAtDepth(g_RunRoom, 5.0f, 5.0f, -1100, O_P);
    ASSERT_NE(byDepth, nullptr);
    const int32_t ids[] = {100002, byDepth->id};
    SwitchRoom(R_SECOND);
    for (const int32_t id : ids) {
        SCOPED_TRACE(id);
        CInstance* carried = Instance_FindById(id);
        ASSERT_NE(carried, nullptr);
        CLayerElementBase* element = Layer_FindInstanceElement(g_RunRoom, id);
        ASSERT_NE(element, nullptr);
        EXPECT_NE(carried->flags & INSTANCE_ON_LAYER, 0u);
        EXPECT_EQ(element->layer, Layer_Find(g_RunRoom, carried->layer));
    }
    EXPECT_EQ(Layer_Find(g_RunRoom, Instance_FindById(ids[0])->layer)->name, std::string("Instances"));
    EXPECT_EQ(Layer_Find(g_RunRoom, Instance_FindById(ids[1])->layer)->depth, -1100);
    for (const int32_t id : ids)
        Instance_DestroyTarget(nullptr, nullptr, id, true, false);
    Frame();
    for (const int32_t id : ids)
        EXPECT_EQ(Layer_FindInstanceElement(g_RunRoom, id), nullptr) << id;
}

TEST_F(FrameTest, AlarmsCountDownAndFire)
{
    Actions()[A_CREATE] = [](CInstance* i) { i->SetAlarm(0, 3); };
    Start();
    Take();
    std::vector<int> firedAt;
    for (int step = 1; step <= 5; ++step) {
        Run_Update();
        if (!Take({A_ALARM0}).empty())
            firedAt.push_back(step);
    }
    EXPECT_EQ(firedAt, std::vector<int>{3});
    EXPECT_EQ(Instance_FindById(100001)->GetAlarm(0), -1);

    // Set to 0 it turns off without firing.
    Instance_FindById(100001)->SetAlarm(0, 0);
    Run_Update();
    EXPECT_TRUE(Take({A_ALARM0}).empty());
    EXPECT_EQ(Instance_FindById(100001)->GetAlarm(0), -1);
}

TEST_F(FrameTest, ImageIndexWrapsWithAnimationEnd)
{
    g_InstanceHooks.spriteShape = [](int32_t sprite, SpriteShape* out) {
        if (sprite != 0)
            return false;
        *out = SpriteShape{4, 16, 16, 0, 0, 0, 0, 15, 15, false, false, false};
        return true;
    };
    Start();
    CInstance* a = Instance_FindById(100001);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int32_t sprite;
        float index, speed, after;
        bool animationEnd;
    } cases[] = {
        {0, 3.0f, 1.0f, 0.0f, true},  // 4 wraps to 0
        {0, 1.0f, 1.0f, 2.0f, false},
        {0, -0.5f, -0.5f, 3.0f, true}, // below 0 gains the frame count
        {0, 3.5f, 0.25f, 3.75f, false},
        {0, 2.0f, 0.0f, 2.0f, false},  // standing on a frame
        {0, 5.0f, 0.0f, 1.0f, true},   // standing past the last frame still wraps
        {-1, 0.0f, 0.0f, 0.0f, true},  // no sprite: 0 frames, every number wraps by 0
        {-1, 2.5f, 1.0f, 3.5f, true},
        {-1, -2.0f, 0.0f, -2.0f, true},
        {-1, nan, 0.0f, nan, false},   // not a number: neither past the end nor below 0
    };
    for (const auto& c : cases) {
        a->SetSprite(c.sprite);
        a->image_index = c.index;
        a->image_speed = c.speed;
        Take();
        Instance_AdvanceImage(a);
        if (std::isnan(c.after))
            EXPECT_TRUE(std::isnan(a->image_index)) << c.sprite << ": " << c.index;
        else
            EXPECT_FLOAT_EQ(a->image_index, c.after) << c.sprite << ": " << c.index << " + " << c.speed;
        EXPECT_EQ(!Take({A_ANIMEND}).empty(), c.animationEnd) << c.sprite << ": " << c.index;
    }
}

// The image advance remembers the Animation End event of the last object it
// looked up: an object without one runs nothing, the next object's is still
// found, in any order.
TEST_F(FrameTest, AnimationEndFollowsEachInstancesObject)
{
    Start();
    CInstance* a = Instance_FindById(100001); // o_a has Animation End
    CInstance* p = Instance_FindById(100002); // o_p has none
    ASSERT_NE(a, nullptr);
    ASSERT_NE(p, nullptr);
    const struct {
        CInstance* instance;
        size_t runs;
    } order[] = {{p, 0}, {p, 0}, {a, 1}, {p, 0}, {a, 1}, {a, 1}};
    for (const auto& o : order) {
        o.instance->SetSprite(-1);
        o.instance->image_index = 0.0f;
        Take();
        Instance_AdvanceImage(o.instance);
        EXPECT_EQ(Take({A_ANIMEND}).size(), o.runs) << o.instance->id;
    }
}

TEST_F(FrameTest, OutsideRoomFiresOnceAndBoundaryEveryStep)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    Take();
    std::vector<std::string> seen;
    const float xs[] = {-20.0f, -25.0f, 100.0f, 700.0f};
    for (float x : xs) {
        a->SetPosition(x, 10.0f);
        HandleOther();
        for (const std::string& s : Take({A_OUTSIDE, A_BOUNDARY}))
            seen.push_back(std::to_string(int(x)) + " " + s);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"-20 A.Outside", "-20 A.Boundary", "-25 A.Boundary", "700 A.Outside",
                                             "700 A.Boundary"}));

    // With a shape the box decides: partly out crosses the boundary only.
    g_InstanceHooks.spriteShape = [](int32_t sprite, SpriteShape* out) {
        *out = SpriteShape{1, 32, 32, 0, 0, 0, 0, 31, 31, false, false, false};
        return sprite == 0;
    };
    a->SetSprite(0);
    a->SetPosition(-8.0f, 10.0f);
    HandleOther();
    EXPECT_EQ(Take({A_OUTSIDE, A_BOUNDARY}), L({A_BOUNDARY}));
}

// Every room end drops the index, a persistent room coming back rebuilds it,
// and the game's end leaves it empty: no entry outlives its room or is made
// twice for a carried instance.
TEST_F(FrameTest, TheSpatialIndexFollowsTheRoom)
{
    gamedata::GameProject p = Game();
    p.objects[O_A].solid = true; // indexed as solid; o_p and o_child meet in a Collision event
    Start(p);
    EXPECT_EQ(IndexedIds(), (std::vector<int32_t>{100001, 100002}));
    SwitchRoom(R_PERSIST); // o_p carried out of a room that is deleted
    EXPECT_EQ(IndexedIds(), (std::vector<int32_t>{100002, 100004}));
    SwitchRoom(R_SECOND); // r_persist keeps 100004 in its lists, out of the index
    EXPECT_EQ(IndexedIds(), (std::vector<int32_t>{100002, 100003}));
    SwitchRoom(R_PERSIST);
    CInstance* kept = Instance_FindById(100004);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->flags & INSTANCE_IN_SPATIAL_INDEX, 0u); // the rebuild entered it again
    EXPECT_EQ(IndexedIds(), (std::vector<int32_t>{100002, 100004}));
    {
        ConsoleCapture quiet;
        Run_EndGame();
    }
    EXPECT_TRUE(IndexedIds().empty());
    EXPECT_EQ(SpatialIndex_MovedFirst(), nullptr);
    EXPECT_EQ(SpatialIndex_CandidateFirst(), nullptr);
}

// game_end runs the game-end codes once with the global object as self; a
// game_end inside them only records its exit code.
TEST_F(FrameTest, GameEndRunsTheGameEndCodesOnce)
{
    gamedata::GameProject p = Game();
    p.code.gameEnd = std::vector<uint32_t>{A_JOYSTICK};
    Actions()[A_JOYSTICK] = [](CInstance*) {
        RValue code;
        RValue_FromReal(&code, 7);
        Game_EndFromArgs(1, &code);
        EXPECT_EQ(g_PendingRoomCode, -1); // the nested call ran nothing
    };
    Start(p);
    Take();
    const int32_t savedExit = g_Process.exitCode;
    ConsoleCapture log;
    RValue none;
    for (int round = 0; round < 2; ++round)
        Game_EndFromArgs(0, &none);
    EXPECT_EQ(Take(), L({A_JOYSTICK}));
    EXPECT_EQ(Calls().size(), 0u);
    EXPECT_EQ(g_Process.exitCode, 7);
    EXPECT_EQ(g_PendingRoomCode, ROOM_CHANGE_END_GAME);
    EXPECT_TRUE(log.Has("###game_end###7\n")) << log.text;
    g_Process.exitCode = savedExit;
}

// A room made at run time holds the instance placed in it, which runs its
// object's events and no creation code (its record names none).
TEST_F(FrameTest, AnInstancePlacedInARunTimeRoomRunsNoCreationCode)
{
    Start();
    const int32_t room = Room_Add();
    const int32_t id = Room_Get(room)->AddInstanceRecord(20, 30, O_A);
    Take();
    SwitchRoom(room);
    EXPECT_EQ(Take({A_PRE, A_CREATE, INST_PRE, INST_CREATE, ROOM_CC}), L({A_PRE, A_CREATE}));
    const CInstance* placed = Instance_FindById(id);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->x, 20);
}
