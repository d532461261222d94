// Event dispatch and the per-frame event phases on a writer-made game.
#include "frame_support.h"

#include "child_process.h"

#include "core/async_queue.h"
#include "core/command_line.h"
#include "core/event_phases.h"

#include <algorithm>
#include <thread>

using namespace frame;

namespace {

std::vector<int32_t> Cell(int32_t type, int32_t subtype)
{
    const EventListCell* cell = EventList_Get(type, subtype);
    return cell != nullptr ? std::vector<int32_t>(cell->objects, cell->objects + cell->count) : std::vector<int32_t>{};
}

// The object's list in the walks' order, oldest first, to name the instances n on.
std::vector<CInstance*> WalkOrder(int32_t object)
{
    std::vector<CInstance*> order;
    for (SLinkedListNode* n = Object_Lookup(object)->instances.tail; n != nullptr; n = n->previous)
        order.push_back(n->item);
    return order;
}

// What an event does to the list at the instance `at` of the order: the
// instances so many on leave, and one more is made (into `made`).
void ChangeList(const std::vector<CInstance*>& order, size_t at, const std::vector<int>& removedAt, bool makes,
                std::vector<CInstance*>* made)
{
    for (int on : removedAt)
        if (at + on < order.size() && order[at + on]->objectNodes != nullptr)
            order[at + on]->object->RemoveInstance(order[at + on]);
    if (makes)
        made->push_back(new CInstance(0, 0, Instance_NextId(), O_A, true));
}

} // namespace

TEST_F(FrameTest, NestingStopsAt32Levels)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    int depth = 0;
    Actions()[A_STEP] = [&](CInstance* self) {
        ++depth;
        PerformEvent(self, self, O_A, EVENT_STEP, STEP_NORMAL);
    };
    // Reported while errors are suppressed: the 33rd level runs nothing.
    g_ErrorSuppress = true;
    g_ErrorSeen = false;
    PerformEvent(a, a, O_A, EVENT_STEP, STEP_NORMAL);
    g_ErrorSuppress = false;
    EXPECT_EQ(depth, 32);
    EXPECT_TRUE(g_ErrorSeen);
    EXPECT_EQ(g_EventNestingDepth, 0);

    // Raised as a script error: it leaves every level, which restore their state.
    depth = 0;
    g_VariableNamesReady = true;
    const std::string message = RaisedMessage([&] { PerformEvent(a, a, O_A, EVENT_STEP, STEP_NORMAL); });
    g_VariableNamesReady = false;
    EXPECT_NE(message.find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              std::string::npos)
        << message;
    EXPECT_EQ(g_EventNestingDepth, 0);
    EXPECT_EQ(CurrentEvent.type, 0);
    g_ErrorSeen = false;
}

TEST_F(FrameTest, APendingRoomChangeLetsOnlyCertainEventsRun)
{
    Start();
    Take();
    CInstance* a = Instance_FindById(100001);
    CInstance* p = Instance_FindById(100002);
    g_PendingRoomCode = R_SECOND;
    const struct {
        CInstance* instance;
        int32_t object, type, subtype, code;
        bool runs;
    } cases[] = {
        {a, O_A, EVENT_STEP, STEP_NORMAL, A_STEP, false},        // non-persistent in a non-persistent room
        {a, O_A, EVENT_CREATE, 0, A_CREATE, false},
        {p, O_P, EVENT_CREATE, 0, P_CREATE, true},                // persistent: Create, Other, ...
        {p, O_P, EVENT_OTHER, OTHER_ROOM_START, P_ROOMSTART, true},
        {a, O_A, EVENT_CLEANUP, 0, A_CLEANUP, true},              // Clean Up whatever is pending
    };
    for (const auto& c : cases) {
        PerformEvent(c.instance, c.instance, c.object, c.type, c.subtype);
        EXPECT_EQ(Take(), c.runs ? L({c.code}) : std::vector<std::string>{}) << kLabels[c.code];
    }
    Event_PerformAll(EVENT_OTHER, OTHER_ROOM_START);
    EXPECT_TRUE(Take().empty());
    g_PendingRoomCode = -1;

    // Clean Up does not run after an error seen while errors were suppressed.
    g_ErrorSeen = true;
    PerformEvent(a, a, O_A, EVENT_CLEANUP, 0);
    EXPECT_TRUE(Take().empty());
    g_ErrorSeen = false;
}

TEST_F(FrameTest, AnInstanceThatEndsItselfDoesNotStopTheWalk)
{
    Start();
    Take();
    Actions()[A_ROOMSTART] = [](CInstance* self) { self->flags |= INSTANCE_DESTROYED; };
    Event_PerformAll(EVENT_OTHER, OTHER_ROOM_START);
    EXPECT_EQ(Take(), L({A_ROOMSTART, P_ROOMSTART}));
    Event_PerformAll(EVENT_OTHER, OTHER_ROOM_START); // a destroyed instance is passed over
    EXPECT_EQ(Take(), L({P_ROOMSTART}));
}

TEST_F(FrameTest, EventListsHoldTheObjectsWithEachEventInOrder)
{
    Start();
    EXPECT_EQ(Cell(EVENT_CREATE, 0), (std::vector<int32_t>{O_A, O_P, O_CHILD}));
    EXPECT_EQ(Cell(EVENT_STEP, STEP_NORMAL), (std::vector<int32_t>{O_A, O_CHILD})); // inherited
    EXPECT_EQ(Cell(EVENT_ALARM, 1), std::vector<int32_t>{});
    EXPECT_EQ(Cell(EVENT_COLLISION, O_P), std::vector<int32_t>{}); // collisions use the pair table
    EXPECT_EQ(EventList_Get(EVENT_STEP, 256), nullptr);
    EXPECT_TRUE(CollisionPair_Exists(O_CHILD, O_P));
    EXPECT_TRUE(CollisionPair_Exists(O_P, O_CHILD));
    EXPECT_FALSE(CollisionPair_Exists(O_A, O_P));
    EXPECT_NE(Object_Lookup(O_P)->flags & OBJECT_COLLISION_EVENTS, 0u);
    EXPECT_EQ(Object_Lookup(O_A)->flags & OBJECT_COLLISION_EVENTS, 0u);

    // A pass skips instances made during it, and takes each object's oldest first.
    SwitchRoom(R_SECOND); // o_child 100003, then the carried o_p 100002
    Take();
    CInstance* made = nullptr;
    std::vector<int32_t> stepped;
    Actions()[A_STEP] = [&](CInstance* self) {
        stepped.push_back(self->id);
        if (made == nullptr) {
            made = new CInstance(0, 0, Instance_NextId(), O_A, true);
            made->creationStep = StepCounter; // made now
        }
    };
    HandleStep(STEP_NORMAL);
    EXPECT_EQ(stepped, std::vector<int32_t>{100003});
    made->object->RemoveInstance(made);
}

// A pass remembers each object's event; an event that a script takes away
// mid-pass, its own or an inherited one, must not run for the rest of it.
TEST_F(FrameTest, AnEventRemovedMidPassDoesNotRunAgain)
{
    const struct {
        const char* name;
        int32_t room, object;
        void (*remove)();
    } cases[] = {
        {"its own event cleared", R_FIRST, O_A, [] { Object_Lookup(O_A)->RemoveEvent(EVENT_STEP, STEP_NORMAL); }},
        {"the inherited event dropped", R_SECOND, O_CHILD, [] { Object_Lookup(O_CHILD)->RemoveInheritedEvents(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (c.room != R_FIRST)
            SwitchRoom(c.room);
        CInstance* second = new CInstance(0, 0, Instance_NextId(), c.object, true);
        second->creationStep = 0;
        int steps = 0;
        Actions()[A_STEP] = [&](CInstance*) {
            if (steps++ == 0)
                c.remove();
        };
        HandleStep(STEP_NORMAL);
        EXPECT_EQ(steps, 1);
        second->object->RemoveInstance(second);
        TearDown();
        SetUp();
    }
}

// A pass keeps each object's event with the code entry it runs: objects
// with Step events of their own, side by side in one pass, each run their
// own code (each made at its event's first run), and a change of the events
// mid-pass is taken at the next instance.
TEST_F(FrameTest, APassRunsEachObjectsOwnStepCode)
{
    gamedata::GameProject p = Game();
    AddEvent(&p.objects[O_P], EVENT_STEP, STEP_NORMAL, P_GAMEEND); // o_p's own Step, another code
    gamedata::RoomRecord& first = p.rooms[R_FIRST];
    first.instances.push_back(Placed(O_A, 100005));
    first.instances.push_back(Placed(O_P, 100006));
    first.layers = {InstanceLayer("Instances", 1, {100001, 100002, 100005, 100006})};
    Start(p);
    Take();
    HandleStep(STEP_NORMAL);
    EXPECT_EQ(Take(), L({A_STEP, A_STEP, P_GAMEEND, P_GAMEEND}));
    // The events change at the first instance: o_a's Step goes, and the
    // pass goes on to o_p's with its own.
    Actions()[A_STEP] = [](CInstance*) { Object_Lookup(O_A)->RemoveEvent(EVENT_STEP, STEP_NORMAL); };
    HandleStep(STEP_NORMAL);
    EXPECT_EQ(Take(), L({A_STEP, P_GAMEEND, P_GAMEEND}));
}

// Each turn of the step walk dispatches as a lone event does, whatever the
// turns before it left: it sees its own event published (an inherited
// event names the object that declares it), one level of nesting and the
// relative byte cleared; the running room is asked afresh at each turn (an
// event that leaves the room ends the rest of the walk); after the walk the
// state from before it is back.
TEST_F(FrameTest, EachTurnOfTheStepWalkDispatchesAsALoneEvent)
{
    gamedata::GameProject p = Game();
    AddEvent(&p.objects[O_P], EVENT_STEP, STEP_NORMAL, P_GAMEEND); // o_p's own Step
    gamedata::RoomRecord& first = p.rooms[R_FIRST];
    for (auto [object, id] : {std::pair{O_CHILD, 100005}, {O_A, 100006}, {O_P, 100007}})
        first.instances.push_back(Placed(object, id));
    first.layers = {InstanceLayer("Instances", 1, {100001, 100002, 100005, 100006, 100007})};
    Start(p);
    CRoom* const room = g_RunRoom;
    struct Seen {
        int32_t depth;
        bool relative;
    };
    std::vector<Seen> seen;
    auto note = [&] { seen.push_back({g_EventNestingDepth, g_ArgumentRelative}); };
    // What each turn leaves: another event published, a nested event (its
    // own turn's depth), no room.
    const std::map<int32_t, std::function<void(CInstance*)>> leaves = {
        {100001, [](CInstance*) { CurrentEvent = {EVENT_DRAW, 64, O_CHILD, 0}; }},
        {100006, [](CInstance* self) { PerformEvent(self, self, O_A, EVENT_STEP, STEP_END); }},
        {100002, [](CInstance*) { g_ArgumentRelative = true; }},
        {100007, [](CInstance*) { g_RunRoom = nullptr; }},
    };
    auto turn = [&](CInstance* self) {
        note();
        if (auto it = leaves.find(self->id); it != leaves.end())
            it->second(self);
    };
    for (int32_t code : {A_STEP, P_GAMEEND})
        Actions()[code] = turn;
    Actions()[A_ENDSTEP] = [&](CInstance*) { note(); };
    Take();
    Calls().clear();
    const CurrentEventState before = {EVENT_ALARM, 3, O_P, 0};
    CurrentEvent = before;
    g_ArgumentRelative = true;
    HandleStep(STEP_NORMAL);
    const bool relativeAfter = g_ArgumentRelative;
    g_ArgumentRelative = false;
    g_RunRoom = room;

    const struct {
        int32_t id, type, subtype, object, depth;
    } expected[] = {
        {100001, EVENT_STEP, STEP_NORMAL, O_A, 1},
        {100006, EVENT_STEP, STEP_NORMAL, O_A, 1},
        {100006, EVENT_STEP, STEP_END, O_A, 2},
        {100002, EVENT_STEP, STEP_NORMAL, O_P, 1},
        {100007, EVENT_STEP, STEP_NORMAL, O_P, 1},
        // o_child's 100005 (o_a's Step) is not run: the room went.
    };
    const std::vector<CodeCall>& calls = Calls();
    ASSERT_EQ(calls.size(), std::size(expected));
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t k = 0; k < std::size(expected); ++k) {
        const auto& e = expected[k];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(calls[k].self, e.id);
        EXPECT_EQ(calls[k].eventType, e.type);
        EXPECT_EQ(calls[k].eventNumber, e.subtype);
        EXPECT_EQ(calls[k].eventObject, e.object);
        EXPECT_EQ(seen[k].depth, e.depth);
        EXPECT_FALSE(seen[k].relative);
    }
    EXPECT_EQ(CurrentEvent.type, before.type);
    EXPECT_EQ(CurrentEvent.subtype, before.subtype);
    EXPECT_EQ(CurrentEvent.objectIndex, before.objectIndex);
    EXPECT_EQ(g_EventNestingDepth, 0);
    EXPECT_TRUE(relativeAfter);

    // With the room back, the child's turn sees o_a's Step as its own.
    Calls().clear();
    seen.clear();
    Actions().clear();
    Actions()[A_STEP] = [&](CInstance*) { note(); };
    HandleStep(STEP_NORMAL);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].self, 100005);
    EXPECT_EQ(calls[4].eventObject, O_A);

    // The End Step walk publishes its own subtype.
    Calls().clear();
    Actions().clear();
    HandleStep(STEP_END);
    ASSERT_FALSE(calls.empty());
    for (const CodeCall& c : calls) {
        EXPECT_EQ(c.eventType, EVENT_STEP);
        EXPECT_EQ(c.eventNumber, STEP_END);
    }

    // A room change asked in a turn ends the walk's later turns: a Step
    // event does not run while one is pending.
    Calls().clear();
    Actions()[A_STEP] = [](CInstance* self) {
        if (self->id == 100006)
            g_PendingRoomCode = R_SECOND;
    };
    HandleStep(STEP_NORMAL);
    g_PendingRoomCode = -1;
    Actions().clear();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].self, 100006);

    // A walk begun at the deepest level reports at each turn and runs none.
    Calls().clear();
    g_EventNestingDepth = kEventNestingLimit;
    g_ErrorSuppress = true;
    g_ErrorSeen = false;
    HandleStep(STEP_NORMAL);
    g_ErrorSuppress = false;
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(g_ErrorSeen);
    EXPECT_EQ(g_EventNestingDepth, kEventNestingLimit);
    g_EventNestingDepth = 0;
    g_ErrorSeen = false;
    CurrentEvent = {0, 0, -1, 0};
}

// An error no script catches, raised in a turn of the step walk, ends the
// game from the state before the walk, as after a lone event's dispatch:
// the published event, the nesting level and the relative byte are back
// when the end's handlers run.
TEST_F(FrameTest, AnUncaughtErrorInAStepTurnEndsFromTheStateBeforeTheWalk)
{
    Start();
    const ChildRun run = RunInChild([] {
        g_Headless = true;
        g_ValueCodeHooks.endProcess = [](int) {
            const bool before = CurrentEvent.type == EVENT_ALARM && CurrentEvent.subtype == 3 &&
                                CurrentEvent.objectIndex == O_P && g_EventNestingDepth == 0 && g_ArgumentRelative;
            std::fflush(stdout);
            _exit(before ? 42 : 43);
        };
        Actions()[A_STEP] = [](CInstance*) { Error_Report("the turn fails"); };
        CurrentEvent = {EVENT_ALARM, 3, O_P, 0};
        g_ArgumentRelative = true;
        HandleStep(STEP_NORMAL);
        return 99; // not reached
    });
    EXPECT_EQ(run.ExitCode(), 42) << run.output;
}

// The step walk's look ahead against the plain walk: the same instances in
// the same order while events take instances out of the list (the next one
// excepted, which the plain walk holds too), one of them where the look
// ahead stands; instances made mid-pass are skipped by both. With no list
// changed, what it hands ahead is the instance kNearOn (kFarOn) visits on;
// a walk that looks at the far one alone hands no near one.
// Node reads after a node went show as use-after-free under the sanitizer.
TEST_F(FrameTest, TheWalkAheadVisitsAsThePlainWalk)
{
    constexpr int kExtra = 24;
    const struct {
        const char* name;
        std::vector<int> removedAt; // at the k-th visit, the instances this many on leave the object's list
        bool makes;
    } cases[] = {
        {"nothing changes", {}, false},
        {"two on leaves", {2}, false},
        {"near and far on leave", {kNearOn, kFarOn}, false},
        {"the visited one leaves", {0}, false},
        {"one is made", {}, true},
    };
    for (const bool farOnly : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (farOnly ? ", the far one alone" : ", near and far"));
            auto run = [&](bool ahead, std::vector<int32_t>* nearIds, std::vector<int32_t>* farIds) {
                Start();
                std::vector<CInstance*> made;
                for (int k = 0; k < kExtra; ++k) {
                    made.push_back(new CInstance(0, 0, Instance_NextId(), O_A, true));
                    made.back()->creationStep = 0;
                }
                const std::vector<CInstance*> order = WalkOrder(O_A);
                std::vector<int32_t> visited;
                auto visit = [&](CInstance* i) {
                    const size_t at = std::find(order.begin(), order.end(), i) - order.begin();
                    visited.push_back(i->id);
                    if (visited.size() % 5 == 3)
                        ChangeList(order, at, c.removedAt, c.makes, &made);
                };
                const int64_t pass = EventPass_Begin();
                if (ahead)
                    EventList_WalkAhead(EVENT_STEP, STEP_NORMAL, pass, farOnly ? INT32_MAX : 0, 0, visit,
                                        [&](const CInstance* n, const CInstance* f) {
                                            nearIds->push_back(n != nullptr ? n->id : -1);
                                            farIds->push_back(f != nullptr ? f->id : -1);
                                        });
                else
                    EventList_Walk(EVENT_STEP, STEP_NORMAL, pass, visit);
                for (CInstance* i : made)
                    if (i->objectNodes != nullptr)
                        i->object->RemoveInstance(i);
                TearDown();
                SetUp();
                return visited;
            };
            std::vector<int32_t> nearIds, farIds;
            const std::vector<int32_t> plain = run(false, nullptr, nullptr);
            const std::vector<int32_t> walked = run(true, &nearIds, &farIds);
            EXPECT_EQ(walked, plain);
            ASSERT_GT(plain.size(), size_t(kExtra) / 2);
            if (c.removedAt.empty() && !c.makes) {
                ASSERT_EQ(nearIds.size(), plain.size());
                for (size_t k = 0; k < plain.size(); ++k) {
                    EXPECT_EQ(nearIds[k], !farOnly && k + kNearOn < plain.size() ? plain[k + kNearOn] : -1) << k;
                    EXPECT_EQ(farIds[k], k + kFarOn < plain.size() ? plain[k + kFarOn] : -1) << k;
                }
            }
        }
    }
}

// A long list's walk reads the order an earlier walk took while the list
// keeps it, and goes on by the links from the instance next in line when an
// event changes the list: against the walk of links alone, the same
// instances in the same order and the same look ahead, with instances
// leaving (the next one excepted, which the walk of links holds), made,
// destroyed or changing object mid-pass, a walk of the same list inside an
// event, and the list changed between passes (the order taken anew) and
// during the pass that takes it (not kept). Walks that look ahead, walks
// that look at the far instance alone and walks that do not (each form of
// the held order's walk).
TEST_F(FrameTest, TheHeldOrderWalksAsTheLinks)
{
    constexpr int kCount = kWalkOrderFrom + 400; // still long enough after the removals
    const struct {
        const char* name;
        std::vector<int> removedAt; // at some visits, the instances this many on leave the object's list
        bool makes, destroys, nests, changeBetween;
        bool passWalkedAgain = false; // the pass that changes the list walks it twice more (as the alarms' cells share one)
    } cases[] = {
        {"nothing changes", {}, false, false, false, false},
        {"two on leaves", {2}, false, false, false, false},
        {"near and far on leave", {kNearOn, kFarOn}, false, false, false, false},
        {"the visited one leaves", {0}, false, false, false, false},
        {"one is made", {}, true, false, false, false},
        // The second walk of the pass takes the order anew, those made in the
        // pass in it; the third walks that order and still leaves them out.
        {"one is made, the pass walked twice more", {}, true, false, false, false, true},
        {"one on is destroyed", {}, false, true, false, false},
        {"a walk inside an event", {}, false, false, true, false},
        {"the list changed between passes and during one", {0, 2}, false, false, false, true},
    };
    const struct {
        const char* name;
        int32_t from, farFrom;
    } looks[] = {{"looking ahead", 0, 0},
                 {"looking at the far one", INT32_MAX, 0},
                 {"not looking ahead", INT32_MAX, INT32_MAX}};
    for (const auto& look : looks) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << look.name);
            // The instances each turn is handed to look ahead at, near and far on.
            auto run = [&](bool links, std::vector<int32_t>* aheadIds) {
                g_EventWalkFollowsLinks = links;
                Start();
                std::vector<CInstance*> made;
                for (int k = 0; k < kCount; ++k) {
                    made.push_back(new CInstance(0, 0, Instance_NextId(), O_A, true));
                    made.back()->creationStep = 0;
                }
                int64_t number = 0;
                auto walk = [&](auto&& visit) {
                    EventList_WalkAhead(EVENT_STEP, STEP_NORMAL, number, look.from, look.farFrom, visit,
                                        [&](const CInstance* n, const CInstance* f) {
                                            aheadIds->push_back(n != nullptr ? n->id : -1);
                                            aheadIds->push_back(f != nullptr ? f->id : -1);
                                        });
                };
                auto pass = [&](auto&& visit) {
                    number = EventPass_Begin();
                    walk(visit);
                };
                // Takes the order (with a walk of the same list inside, which leaves it to this one).
                int taking = 0;
                pass([&](CInstance*) {
                    if (c.nests && ++taking == 3)
                        EventList_Walk(EVENT_STEP, STEP_NORMAL, EventPass_Begin(), [](CInstance*) {});
                });
                if (c.changeBetween) {
                    made[7]->object->RemoveInstance(made[7]);
                    made.push_back(new CInstance(0, 0, Instance_NextId(), O_A, true));
                    made.back()->creationStep = 0;
                }
                const std::vector<CInstance*> order = WalkOrder(O_A);
                std::vector<int32_t> visited, inner;
                aheadIds->clear();
                pass([&](CInstance* i) {
                    const size_t at = std::find(order.begin(), order.end(), i) - order.begin();
                    visited.push_back(i->id);
                    if (visited.size() % 97 != 3)
                        return;
                    ChangeList(order, at, c.removedAt, c.makes, &made);
                    if (c.destroys && at + 3 < order.size())
                        order[at + 3]->flags |= INSTANCE_DESTROYED;
                    if (c.nests && visited.size() < 200)
                        EventList_Walk(EVENT_STEP, STEP_NORMAL, EventPass_Begin(),
                                       [&](CInstance* j) { inner.push_back(j->id); });
                });
                visited.insert(visited.end(), inner.begin(), inner.end());
                if (c.passWalkedAgain)
                    for (int again = 0; again < 2; ++again)
                        walk([&](CInstance* i) { visited.push_back(i->id); });
                pass([&](CInstance* i) { visited.push_back(i->id); }); // an order kept after a change shows here
                for (CInstance* i : made)
                    if (i->objectNodes != nullptr)
                        i->object->RemoveInstance(i);
                TearDown();
                SetUp();
                g_EventWalkFollowsLinks = false;
                return visited;
            };
            std::vector<int32_t> linkAhead, heldAhead;
            const std::vector<int32_t> plain = run(true, &linkAhead);
            const std::vector<int32_t> held = run(false, &heldAhead);
            ASSERT_GT(plain.size(), size_t(kCount) / 2);
            EXPECT_EQ(held, plain);
            EXPECT_EQ(heldAhead, linkAhead);
        }
    }
}

// A walk that looks ahead keeps, beside each instance of the held order, the
// instance its event's query found last (g_QueryFound, cleared before each
// event): kept through passes whose events find nothing, and made afresh,
// all empty, when the order is taken anew for a list of another length.
TEST_F(FrameTest, TheHeldOrderKeepsWhatEachInstancesQueryFound)
{
    constexpr int kCount = kWalkOrderFrom + 40;
    Start();
    std::vector<CInstance*> made;
    for (int k = 0; k < kCount; ++k) {
        made.push_back(new CInstance(0, 0, Instance_NextId(), O_A, true));
        made.back()->creationStep = 0;
    }
    const InstanceWalkOrder& held = Object_Lookup(O_A)->walkOrder;
    auto pass = [](auto&& visit) {
        EventList_WalkAhead(EVENT_STEP, STEP_NORMAL, EventPass_Begin(), 0, 0, visit,
                            [](const CInstance*, const CInstance*) {});
    };
    pass([](CInstance*) {}); // takes the order
    std::vector<CInstance*> order = held.instances;
    ASSERT_GT(order.size(), size_t(kCount));
    // Every third event finds an instance further on; the others find nothing.
    std::vector<const CInstance*> want(order.size(), nullptr);
    int cleared = 0;
    auto finding = [&](bool finds) {
        return [&, finds](CInstance* i) {
            const size_t k = size_t(std::find(order.begin(), order.end(), i) - order.begin());
            if (k == order.size())
                return; // another object's instance
            cleared += g_QueryFound == nullptr;
            if (finds && k % 3 == 0) {
                g_QueryFound = order[(k * 7 + 5) % order.size()];
                want[k] = g_QueryFound;
            }
        };
    };
    for (bool finds : {true, false}) {
        SCOPED_TRACE(finds ? "events find" : "events find nothing: what they found stays");
        cleared = 0;
        pass(finding(finds));
        EXPECT_EQ(cleared, int(order.size()));
        EXPECT_EQ(held.found, want);
    }
    // A longer list: the order is taken anew by a walk, the next one's finds start empty.
    made.push_back(new CInstance(0, 0, Instance_NextId(), O_A, true));
    made.back()->creationStep = 0;
    pass([](CInstance*) {});
    order = held.instances;
    pass([](CInstance*) {});
    EXPECT_EQ(held.found, std::vector<const CInstance*>(order.size(), nullptr));
    want.assign(order.size(), nullptr);
    pass(finding(true));
    EXPECT_EQ(held.found, want);
    for (CInstance* i : made)
        if (i->objectNodes != nullptr)
            i->object->RemoveInstance(i);
}

TEST_F(FrameTest, TheAsyncQueueDispatchesUnderItsLock)
{
    Start();
    Take();
    static std::vector<int32_t> destroyed;
    static int cleanups = 0;
    destroyed.clear();
    cleanups = 0;
    g_AsyncQueueHooks.mapDestroy = [](int32_t map) { destroyed.push_back(map); };
    g_AsyncQueueHooks.progressMap = [](int32_t id, const char*, int32_t, int32_t) { return 1000 + id; };
    struct Seen {
        int32_t map;
        bool lockFree;
    };
    std::vector<Seen> seen;
    Actions()[A_ASYNC] = [&](CInstance*) {
        bool free = true;
        std::thread other([&] {
            NamedLock* lock = HttpMutex_Get();
            free = lock->mutex->try_lock();
            if (free)
                lock->mutex->unlock();
        });
        other.join();
        seen.push_back({g_AsyncLoad, free});
    };
    auto finished = [](int32_t map, int32_t subtype) {
        auto* r = new HTTP_REQ_CONTEXT();
        r->state = ASYNC_STATE_FINISHED;
        r->userData = reinterpret_cast<void*>(intptr_t(map << 8 | subtype));
        r->completion = [](HTTP_REQ_CONTEXT*, void* user, int32_t* asyncLoad) {
            *asyncLoad = int32_t(intptr_t(user) >> 8);
            return int32_t(intptr_t(user) & 0xFF);
        };
        r->cleanup = [](HTTP_REQ_CONTEXT*) { ++cleanups; };
        return r;
    };
    auto* progress = new HTTP_REQ_CONTEXT();
    progress->state = ASYNC_STATE_RECEIVING;
    progress->id = 5;
    progress->completion = [](HTTP_REQ_CONTEXT*, void*, int32_t*) { return 62; };
    HTTP_REQ_CONTEXT* first = finished(7, 62);
    HTTP_REQ_CONTEXT* quiet = finished(8, 30); // below 60: no event, still deleted
    HTTP_REQ_CONTEXT* second = finished(9, 62);
    progress->next = first;
    first->next = quiet;
    quiet->next = second;
    g_pHttpHead = progress;

    Async_DispatchQueue();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].map, 1005); // the progress map, once a pass
    EXPECT_EQ(seen[1].map, 7);
    EXPECT_EQ(seen[2].map, 9);
    for (const Seen& s : seen)
        EXPECT_FALSE(s.lockFree);
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(destroyed, (std::vector<int32_t>{1005, 7, 8, 9}));
    EXPECT_EQ(cleanups, 3);
    EXPECT_EQ(g_pHttpHead, progress); // still receiving
    EXPECT_EQ(progress->next, nullptr);

    // Subtypes that never reach objects.
    Take();
    for (int32_t subtype : {65, 76, 79}) {
        AsyncOther_Dispatch(subtype);
        EXPECT_TRUE(Take({A_ASYNC}).empty());
    }
    g_pHttpHead = nullptr;
    delete progress;
    g_AsyncQueueHooks = {};
}

TEST_F(FrameTest, TimelinesRunTheirMomentsAndLoop)
{
    Start();
    // A timeline with moments at steps 0 and 5, each the o_a Step code.
    static CEvent moments[2];
    moments[0] = CEvent{EventCode_Create(A_STEP), -1};
    moments[1] = CEvent{EventCode_Create(A_STEP), -1};
    static const float kTimes[2] = {0.0f, 5.0f};
    EventPhaseHooks& h = g_EventPhaseHooks;
    h.timelineMomentCount = [](int32_t t) { return t == 3 ? 2 : -1; };
    h.timelineMomentTime = [](int32_t, int32_t m) { return kTimes[m]; };
    h.timelineFirstAtOrAfter = [](int32_t, float p) {
        int32_t m = 0;
        while (m < 2 && kTimes[m] < p)
            ++m;
        return m;
    };
    h.timelineLastAtOrBefore = [](int32_t, float p) {
        int32_t m = 1;
        while (m >= 0 && kTimes[m] > p)
            --m;
        return m;
    };
    h.timelineMomentEntry = [](int32_t, int32_t m) { return reinterpret_cast<uintptr_t>(&moments[m]); };
    CInstance* a = Instance_FindById(100001);
    a->SetTimelineIndex(3);
    a->SetTimelineSpeed(1.0f);
    a->flags |= INSTANCE_TIMELINE_RUNNING | INSTANCE_TIMELINE_LOOP;
    Take();
    std::vector<std::string> ran;
    for (int step = 1; step <= 8; ++step) {
        TimeLines_Step();
        for (const CodeCall& c : Calls()) {
            EXPECT_EQ(c.eventType, 100000);
            EXPECT_EQ(c.eventObject, 3);
            ran.push_back(std::to_string(step) + ":" + std::to_string(c.eventNumber));
        }
        Calls().clear();
    }
    // Moment 0 in the first step, moment 5 in the sixth; past 5 the loop goes back to 0.
    EXPECT_EQ(ran, (std::vector<std::string>{"1:0", "6:5", "7:0"}));
    g_EventPhaseHooks = {};
    delete moments[0].code;
    delete moments[1].code;
}

// Through the frame: the update runs the timeline phase when an instance of
// the list has a running timeline, wherever it stands in the list.
TEST_F(FrameTest, TheFrameRunsTheTimelineOfAnyInstance)
{
    static CEvent moment;
    for (const int32_t id : {100001, 100002}) {
        Start();
        moment = CEvent{EventCode_Create(A_STEP), -1};
        EventPhaseHooks& h = g_EventPhaseHooks;
        h.timelineMomentCount = [](int32_t t) { return t == 3 ? 1 : -1; };
        h.timelineMomentTime = [](int32_t, int32_t) { return 0.0f; };
        h.timelineFirstAtOrAfter = [](int32_t, float p) { return p <= 0.0f ? 0 : 1; };
        h.timelineLastAtOrBefore = [](int32_t, float p) { return p >= 0.0f ? 0 : -1; };
        h.timelineMomentEntry = [](int32_t, int32_t) { return reinterpret_cast<uintptr_t>(&moment); };
        DoAStep(); // the first walk takes the list's order; the next walks read it
        CInstance* i = Instance_FindById(id);
        i->SetTimelineIndex(3);
        i->SetTimelineSpeed(1.0f);
        i->flags |= INSTANCE_TIMELINE_RUNNING;
        Take();
        DoAStep();
        int moments = 0;
        for (const CodeCall& c : Calls())
            moments += c.eventType == 100000 ? 1 : 0;
        EXPECT_EQ(moments, 1) << id;
        Calls().clear();
        g_EventPhaseHooks = {};
        delete moment.code;
        TearDown();
        SetUp();
    }
}

TEST_F(FrameTest, ViewEventsForPlainAndRotatedViews)
{
    Start();
    g_GameData.header.version = 1; // views without cameras
    g_RunRoom->viewsEnabled = true;
    RoomView& view = g_RunRoom->views[0];
    view.visible = true;
    view.viewX = view.viewY = 0.0f;
    view.viewWidth = view.viewHeight = 100.0f;
    CInstance* a = Instance_FindById(100001);
    Take();
    const struct {
        float x, y, angle;
        bool outside;
    } cases[] = {
        {50, 50, 0, false},
        {150, 10, 0, true},
        {0, 0, 0, false},  // on the rectangle's edge is inside
        {0, 0, 45, true},  // a rotated view's corner region lies outside it
        {50, 50, 45, false},
    };
    for (const auto& c : cases) {
        view.angle = c.angle;
        a->SetPosition(c.x, c.y);
        HandleOther();
        EXPECT_EQ(!Take({A_VIEWOUT}).empty(), c.outside) << c.x << "," << c.y << " at " << c.angle;
    }

    // With a shape: a box across the view's edge crosses its boundary.
    g_InstanceHooks.spriteShape = [](int32_t sprite, SpriteShape* out) {
        *out = SpriteShape{1, 20, 20, 0, 0, 0, 0, 19, 19, false, false, false};
        return sprite == 0;
    };
    a->SetSprite(0);
    view.angle = 0;
    a->SetPosition(90, 40);
    HandleOther();
    EXPECT_EQ(Take({A_VIEWOUT, A_VIEWEDGE}), L({A_VIEWEDGE}));
    a->SetPosition(40, 40);
    HandleOther();
    EXPECT_TRUE(Take({A_VIEWOUT, A_VIEWEDGE}).empty());
    g_GameData.header.version = 15;
}

TEST_F(FrameTest, JoystickButtonsBecomeMouseEvents)
{
    Start();
    Joystick_Reset();
    static std::vector<int32_t> events;
    static uint32_t buttons;
    buttons = 0;
    events.clear();
    EventPhaseHooks& h = g_EventPhaseHooks;
    h.joystickDetect = [](int32_t n) { return n == 0; };
    h.joystickRead = [](int32_t, uint32_t* x, uint32_t* y, uint32_t* b) {
        *x = *y = 32768; // centred
        *b = buttons;
        return true;
    };
    h.mouseEvent = [](int32_t subtype) { events.push_back(subtype); };
    buttons = 4; // button 3 alone
    Joystick_HandleEvents();
    EXPECT_EQ(events, std::vector<int32_t>{23});
    g_CommandLine.noDirectInput = true;
    Joystick_HandleEvents();
    g_CommandLine.noDirectInput = false;
    EXPECT_EQ(events.size(), 1u);
    g_EventPhaseHooks = {};
}
