// The motion phase walks only the instances noted as able to move; each case
// of the table runs the same frames twice, once with that walk and once with
// the walk of the whole active list, and the two must leave the same trace:
// every instance's position and motion after each frame, and the events in
// the order they ran.
#include "frame_support.h"

#include "core/instance_builtins.h"
#include "room/room_switch.h"
#include "room/running_room.h"

#include <cmath>
#include <limits>
#include <sstream>

using namespace frame;

namespace {

constexpr int32_t kPathLength = 40;

// One straight path (0): from (0, 0) to (40, 0).
bool PathLength(int32_t path, float* length)
{
    *length = float(kPathLength);
    return path == 0;
}
void PathPositionAt(int32_t, float position, float* x, float* y, float* speedFactor)
{
    *x = position * float(kPathLength);
    *y = 0.0f;
    *speedFactor = 100.0f;
}

CInstance* Id(int32_t id)
{
    return Instance_FindById(id);
}

// o_a's End of Path event runs the joystick entry of the game's code table.
constexpr int32_t kEndOfPath = A_JOYSTICK;

// The game of the frame tests, with more instances in r_first (o_a, o_p,
// o_p, o_a, o_p, o_a in list order) and an End of Path event for o_a.
gamedata::GameProject MotionGame()
{
    gamedata::GameProject p = Game();
    AddEvent(&p.objects[O_A], EVENT_OTHER, OTHER_END_OF_PATH, kEndOfPath);
    gamedata::RoomRecord& first = p.rooms[R_FIRST];
    for (int32_t id : {100005, 100006, 100007, 100008}) {
        first.instances.push_back(Placed(id == 100006 || id == 100008 ? O_A : O_P, id, 20, 20));
        first.layers[0].instances.push_back(id);
    }
    return p;
}

// The running room's instances and what they ran, one line each.
std::string Trace()
{
    std::ostringstream out;
    for (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->active.first : nullptr; i != nullptr; i = i->next) {
        out << i->id << " " << i->x << "," << i->y << " h" << i->hspeed << " v" << i->vspeed << " s" << i->speed
            << " d" << i->direction;
        if (i->pathState != nullptr)
            out << " p" << i->pathState->path_position << "/" << i->pathState->path_index;
        out << "\n";
    }
    for (const CodeCall& c : Calls())
        out << c.label << " " << c.self << " " << c.eventType << "/" << c.eventNumber << "\n";
    Calls().clear();
    return out.str();
}

// What a case does: its set-up after the start, and what it does before each frame.
struct MotionCase {
    const char* what;
    void (*setUp)();
    void (*beforeFrame)(int frame);
};

void Nothing(int) {}

const MotionCase kCases[] = {
    {"speed and direction",
     [] {
         Id(100001)->SetSpeed(2.0f);
         Id(100001)->SetDirection(30.0f);
         Id(100007)->SetHSpeed(-1.0f);
     },
     Nothing},
    {"friction until it stands, then noted again",
     [] {
         Id(100002)->SetHSpeed(3.0f);
         Id(100002)->SetFriction(1.0f);
     },
     [](int frame) {
         if (frame == 6)
             Id(100002)->SetVSpeed(2.0f);
     }},
    {"friction alone, then speed", [] { Id(100005)->SetFriction(0.5f); },
     [](int frame) {
         if (frame == 3)
             Id(100005)->SetHSpeed(2.0f);
     }},
    {"gravity",
     [] {
         Id(100005)->SetGravity(0.5f);
         Id(100005)->gravity_direction = 0.0f;
     },
     Nothing},
    {"a position that is not a number", [] { Id(100006)->SetPosition(std::numeric_limits<float>::quiet_NaN(), 3.0f); },
     Nothing},
    // The path's end (o_a 100006, fourth of six) starts one instance behind
    // it and one ahead: the one ahead moves in the same step, as the whole
    // walk meets it after; the one behind from the next step.
    {"started by End of Path, behind and ahead",
     [] {
         Id(100006)->StartPath(0, 20.0f, 1.0f, 0.0f, true, 0);
         Actions()[kEndOfPath] = [](CInstance*) {
             Id(100002)->SetHSpeed(1.0f);
             Id(100007)->SetVSpeed(1.0f);
         };
     },
     Nothing},
    // Made by the last mover of the list: the whole walk has read the end of
    // the list before the event, so the new instance moves from the next step.
    {"made by the last instance's End of Path",
     [] {
         Id(100007)->SetHSpeed(1.0f);
         Id(100008)->StartPath(0, 40.0f, 1.0f, 0.0f, true, 1);
         Actions()[kEndOfPath] = [](CInstance* i) {
             if (i->id == 100008)
                 CRoom_CreateInstance(g_RunRoom, 5.0f, 5.0f, O_P)->SetVSpeed(3.0f);
         };
     },
     Nothing},
    {"made by a path's end ahead of other movers",
     [] {
         Id(100006)->StartPath(0, 40.0f, 1.0f, 0.0f, true, 3);
         Id(100007)->SetHSpeed(-2.0f);
         Actions()[kEndOfPath] = [](CInstance*) { CRoom_CreateInstance(g_RunRoom, 7.0f, 7.0f, O_P)->SetHSpeed(0.5f); };
     },
     Nothing},
    {"starting and stopping in Step events",
     [] {
         Actions()[A_STEP] = [](CInstance* i) {
             if (i->id == 100006)
                 i->SetHSpeed(i->hspeed == 0.0f ? 2.0f : 0.0f);
             else
                 i->SetVSpeed(i->vspeed + 1.0f);
         };
     },
     Nothing},
    {"destroyed in Step, moving to its end",
     [] {
         Id(100001)->SetHSpeed(1.0f);
         Id(100006)->SetHSpeed(2.0f);
         Actions()[A_STEP] = [](CInstance* i) {
             if (i->id == 100001 && i->x > 12.0f)
                 Instance_Destroy(i, true);
         };
     },
     Nothing},
    {"deactivated and activated again",
     [] {
         Id(100005)->SetHSpeed(1.0f);
         Id(100007)->SetVSpeed(1.0f);
     },
     [](int frame) {
         CInstance* i = Instance_FindById(100005);
         if (frame == 2)
             i->Deactivate();
         if (frame == 4) {
             for (CInstance* d = g_RunRoom->deactivated.first; d != nullptr; d = d->next)
                 d->Activate();
         }
     }},
    {"a persistent room left and entered again",
     [] {
         Id(100002)->SetHSpeed(1.0f); // o_p is persistent: it is carried
         Id(100001)->SetVSpeed(1.0f);
     },
     [](int frame) {
         if (frame == 2)
             SwitchRoom(R_PERSIST);
         if (frame == 3)
             Instance_FindById(100004)->SetHSpeed(-1.0f);
         if (frame == 4)
             SwitchRoom(R_SECOND);
         if (frame == 6)
             SwitchRoom(R_PERSIST);
     }},
};

} // namespace

class MotionPhaseTest : public FrameTest {
protected:
    // The trace of a case's frames with one walk or the other.
    std::string Run(const MotionCase& c, bool wholeList)
    {
        SetUp();
        const auto keptLength = g_InstanceHooks.pathLength;
        const auto keptPositionAt = g_InstanceHooks.pathPositionAt;
        g_InstanceHooks.pathLength = PathLength;
        g_InstanceHooks.pathPositionAt = PathPositionAt;
        g_MotionWalksEveryInstance = wholeList;
        Start(MotionGame());
        DoAStep(); // the first walk takes the room's list: what follows is noted as it happens
        Calls().clear();
        c.setUp();
        std::string trace;
        for (int frame = 0; frame < 8; ++frame) {
            c.beforeFrame(frame);
            ConsoleCapture quiet;
            DoAStep();
            Run_HandleRoomChange();
            trace += "frame " + std::to_string(frame) + "\n" + Trace();
        }
        g_MotionWalksEveryInstance = false;
        TearDown();
        g_InstanceHooks.pathLength = keptLength;
        g_InstanceHooks.pathPositionAt = keptPositionAt;
        return trace;
    }
};

TEST_F(MotionPhaseTest, TheNotedWalkMovesAsTheWalkOfTheWholeList)
{
    TearDown(); // each run sets the game up afresh
    for (const MotionCase& c : kCases) {
        const std::string whole = Run(c, true);
        const std::string noted = Run(c, false);
        EXPECT_EQ(noted, whole) << c.what;
    }
    SetUp();
}

// Instances standing still are forgotten at their turn, and a room of them
// costs the walk nothing: none stays noted.
TEST_F(MotionPhaseTest, InstancesStandingStillAreForgotten)
{
    Start(MotionGame());
    CInstance* a = Id(100001);
    a->SetHSpeed(2.0f);
    a->SetFriction(1.0f);
    DoAStep();
    EXPECT_EQ(Instances_NotedCount(), 1); // the newly placed ones forgotten, a still slowing
    DoAStep();
    EXPECT_EQ(a->hspeed, 0.0f);
    EXPECT_EQ(Instances_NotedCount(), 1); // friction still on
    a->SetFriction(0.0f);
    DoAStep();
    EXPECT_EQ(Instances_NotedCount(), 0);
    a->SetSpeed(1.0f);
    EXPECT_EQ(Instances_NotedCount(), 1);
}
