#include "core/collision_phase.h"

#include "core/event_dispatch.h"
#include "core/instance_builtins.h"
#include "core/rollback.h"
#include "core/spatial_index.h"

#include "instance_support.h"

#include <gtest/gtest.h>

namespace {

class CollisionPhaseTest : public InstanceTest {
protected:
    CollisionPhaseTest()
    {
        ObjectRecord ball = NamedObject("obj_ball");
        AddEvent(&ball, EVENT_COLLISION, 0, 0); // against obj_wall
        LoadObjects({NamedObject("obj_wall"), ball});
        Object_Lookup(0)->flags |= OBJECT_COLLISION_EVENTS;
        Object_Lookup(1)->flags |= OBJECT_COLLISION_EVENTS;
        AddSprite(0, Square(1, 16, 0));
        RTree_Reset();
        SpatialIndex_Tree();
    }
    ~CollisionPhaseTest() override { RTree_Reset(); }

    CInstance* Box(float x, float y, int32_t object)
    {
        CInstance* i = Make(object, x, y);
        i->xprevious = x;
        i->yprevious = y;
        i->SetSprite(0);
        Activate({i});
        return i;
    }
};

TEST_F(CollisionPhaseTest, SolidPairsGoBackAndOthersStay)
{
    CInstance* wall = Box(20, 0, 0);
    CInstance* ball = Box(0, 0, 1);
    ball->SetHSpeed(10);
    ball->SetPosition(10, 0); // moved into the wall this step
    HandleCollision();
    EXPECT_EQ(ball->x, 10.0f); // nothing solid: the pair met and nobody moved

    wall->SetSolid(true);
    HandleCollision();
    // Back to the previous position, then one step of motion meets the wall again: back once more.
    EXPECT_EQ(ball->x, 0.0f);
    EXPECT_EQ(wall->x, 20.0f);
}

// A place test in between, at the instance's own place or elsewhere, leaves
// the index and the instance's box as the move made them.
TEST_F(CollisionPhaseTest, APlaceTestAfterAMoveKeepsTheMoveForThePhase)
{
    for (float trialX : {10.0f, 100.0f}) {
        RTree_Reset();
        SpatialIndex_Tree();
        CInstance* wall = Box(20, 0, 0);
        CInstance* ball = Box(0, 0, 1);
        wall->SetSolid(true);
        ball->SetPosition(10, 0); // into the wall this step
        Instance_PlaceMeeting(ball, 0, trialX, 0);
        EXPECT_EQ(ball->bbox_left, 10.0f) << trialX;
        HandleCollision();
        EXPECT_EQ(ball->x, 0.0f) << trialX; // met the wall and went back
        EXPECT_EQ(SpatialIndex_Query({90, 0, 120, 10}, nullptr, nullptr), 0) << trialX;
    }
}

TEST_F(CollisionPhaseTest, PairsNeedACollisionEventAndAnOverlap)
{
    CInstance* wallA = Box(0, 0, 0);
    CInstance* wallB = Box(8, 0, 0);
    wallA->SetSolid(true);
    wallB->SetSolid(true);
    wallB->SetHSpeed(5);
    wallB->xprevious = 40;
    HandleCollision(); // walls have no event against walls
    EXPECT_EQ(wallB->x, 8.0f);
    EXPECT_EQ(SpatialIndex_CandidateFirst(), nullptr);
}

// While a rollback session runs, managed instances stay out of the index
// and the session's object pairs meet instance against instance.
TEST_F(CollisionPhaseTest, ARollbackSessionMeetsManagedPairsApart)
{
    RollbackSession session;
    session.running = true;
    const int32_t pairs[][2] = {{1, 0}}; // obj_ball against obj_wall
    session.managedPairs = pairs;
    session.managedPairCount = 1;
    g_RollbackSession = &session;
    CInstance* wall = Box(20, 0, 0);
    CInstance* ball = Box(0, 0, 1);
    CInstance* gone = Box(0, 0, 1);
    for (CInstance* i : {wall, ball, gone})
        i->flags |= INSTANCE_MANAGED;
    Collision_ExcludeManagedInstances();
    wall->SetSolid(true);
    ball->SetHSpeed(10);
    ball->SetPosition(10, 0); // into the wall
    gone->SetHSpeed(10);
    gone->SetPosition(10, 0);
    gone->flags |= INSTANCE_DESTROYED; // destroyed: takes no part
    EXPECT_EQ(SpatialIndex_Query({-100, -100, 100, 100}, nullptr, nullptr), 0);
    HandleCollision();
    EXPECT_EQ(ball->x, 0.0f); // met the wall, went back, moved on and went back again
    EXPECT_EQ(gone->x, 10.0f);
    g_RollbackSession = nullptr;
    Collision_IncludeManagedInstances();
}

} // namespace
