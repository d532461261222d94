#include "core/collision_phase.h"

#include "core/event_dispatch.h"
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

} // namespace
