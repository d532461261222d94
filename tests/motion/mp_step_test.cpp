#include "motion/mp_builtins.h"
#include "motion/mp_grid.h"
#include "motion/mp_step.h"
#include "motion/path.h"

#include "code/builtin_functions.h"
#include "core/game_builtins.h"
#include "core/spatial_index.h"
#include "data/ds_registry.h"
#include "room/room.h"

#include "core/builtin_call_support.h"
#include "core/instance_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class PlannerTest : public InstanceTest {
protected:
    PlannerTest()
    {
        LoadObjects({NamedObject("obj_wall"), NamedObject("obj_mover")});
        AddSprite(0, Square(1, 16, 0));
        RTree_Reset();
        Instance_SetLastId(kInstanceIdBase);
        s_room = new CRoom();
        s_room->width = 320;
        s_room->height = 240;
        g_InstanceHooks.currentRoom = &s_room;
        MotionPlanning_Install();
        int probe;
        if (!FunctionId_FindByName("mp_grid_create", &probe))
            Function_Game_Register();
        Path_ResetTable();
        path_ = Path_Add();
    }
    ~PlannerTest() override
    {
        MP_PotentialSettings(30, 10, 3, true);
        Grid_FreeAll();
        Path_FreeAll();
        DS_FreeTables();
        delete s_room;
        s_room = nullptr;
        RTree_Reset();
    }

    CInstance* Box(float x, float y, int32_t object, bool solid, float yscale = 1.0f)
    {
        CInstance* i = Make(object, x, y);
        i->SetSprite(0);
        i->image_yscale = yscale;
        i->Compute_BoundingBox(false);
        if (solid)
            i->SetSolid(true);
        Activate({i});
        return i;
    }
    double Call(const char* name, CInstance* self, std::vector<double> numbers)
    {
        RValue result = CallBuiltin(name, self, Nums(numbers));
        return RValue_Kind(&result) == KIND_NUMBER ? result.real : -999.0;
    }
    Path& P() { return *Path_Get(path_); }

    int32_t path_;
    static inline CRoom* s_room = nullptr;
};

TEST(PointDirectionTest, Quadrants)
{
    const struct {
        float x, y, expected;
    } cases[] = {{10, -10, 45}, {-10, 0, 180}, {0, 10, 270}, {0, -10, 90}, {0, 0, 0}, {10, 0, 0}, {-10, 10, 225}};
    for (const auto& c : cases)
        EXPECT_NEAR(PointDirection(0, 0, c.x, c.y), c.expected, 1e-3) << c.x << "," << c.y;
}

TEST(PotentialSettingsTest, RaisedToOne)
{
    MP_PotentialSettings(0, 0, 0, false);
    EXPECT_EQ(g_PotentialSettings.maxRotation, 1.0f);
    EXPECT_EQ(g_PotentialSettings.rotationStep, 1.0f);
    EXPECT_EQ(g_PotentialSettings.ahead, 1.0f);
    EXPECT_FALSE(g_PotentialSettings.onSpot);
    MP_PotentialSettings(30, 10, 3, true);
}

TEST_F(PlannerTest, LinearStep)
{
    CInstance* me = Box(0, 0, 1, false);
    EXPECT_EQ(Call("mp_linear_step", me, {0, 0, 5, 0}), 1.0); // at the goal: no move
    EXPECT_EQ(me->x, 0.0f);
    EXPECT_EQ(Call("mp_linear_step", me, {0, 100, 10, 0}), 0.0);
    EXPECT_FLOAT_EQ(me->y, 10.0f);
    EXPECT_FLOAT_EQ(me->direction, 270.0f);

    // A goal within one step but blocked: reached, and the instance stays.
    Box(0, 30, 0, true);
    EXPECT_EQ(Call("mp_linear_step", me, {0, 18, 10, 0}), 1.0);
    EXPECT_FLOAT_EQ(me->y, 10.0f);
    // Only instances of the object block the _object form; checkall tests every instance.
    CInstance* other = Box(100, 0, 1, false);
    me->SetPosition(60, 0);
    EXPECT_EQ(Call("mp_linear_step", me, {90, 0, 40, 0}), 1.0);
    EXPECT_EQ(me->x, 90.0f);
    me->SetPosition(60, 0);
    EXPECT_EQ(Call("mp_linear_step", me, {90, 0, 40, 1}), 1.0);
    EXPECT_EQ(me->x, 60.0f);
    EXPECT_EQ(Call("mp_linear_step_object", me, {90, 0, 40, 0}), 1.0);
    EXPECT_EQ(me->x, 90.0f);
    (void)other;
}

TEST_F(PlannerTest, LinearPathStopsAtAnObstacle)
{
    CInstance* me = Box(0, 0, 1, false);
    me->SetDirection(45);
    Box(50, 0, 0, true);
    EXPECT_EQ(Call("mp_linear_path", me, {double(path_), 100, 0, 10, 0}), 0.0);
    ASSERT_EQ(P().GetPointCount(), 4);
    EXPECT_EQ(P().GetPoint(3).x, 30.0f);
    EXPECT_FALSE(P().IsClosed());
    EXPECT_EQ(me->x, 0.0f); // put back
    EXPECT_EQ(me->direction, 45.0f);

    EXPECT_EQ(Call("mp_linear_path", me, {double(path_), 0, 100, 30, 0}), 1.0);
    ASSERT_EQ(P().GetPointCount(), 5); // 0, 30, 60, 90 and the goal
    EXPECT_EQ(P().GetPoint(4).y, 100.0f);
    EXPECT_EQ(me->y, 0.0f);

    // A step size of 0 leaves the path alone.
    EXPECT_EQ(Call("mp_linear_path", me, {double(path_), 0, 50, 0, 0}), 0.0);
    EXPECT_EQ(P().GetPointCount(), 5);
}

TEST_F(PlannerTest, PotentialStepTurnsOnTheSpot)
{
    // Only the goal direction is tried; facing away, the instance turns 30 degrees a step.
    MP_PotentialSettings(30, 200, 1, true);
    CInstance* me = Box(100, 100, 1, false);
    me->SetDirection(180);
    for (int step = 1; step <= 5; ++step) {
        EXPECT_EQ(Call("mp_potential_step", me, {200, 100, 10, 0}), 0.0);
        EXPECT_EQ(me->x, 100.0f);
        EXPECT_NEAR(me->direction, 180 + 30 * step, 1e-3);
    }
    Call("mp_potential_step", me, {200, 100, 10, 0}); // 330 is within reach of 0
    EXPECT_FLOAT_EQ(me->x, 110.0f);
    EXPECT_NEAR(me->direction, 0, 1e-3);

    MP_PotentialSettings(30, 200, 1, false);
    me->SetDirection(180);
    for (int step = 0; step < 8; ++step)
        Call("mp_potential_step", me, {200, 100, 10, 0});
    EXPECT_FLOAT_EQ(me->x, 110.0f);
    EXPECT_EQ(me->direction, 180.0f);
}

TEST_F(PlannerTest, PotentialStepGoesAroundAWall)
{
    CInstance* me = Box(0, 100, 1, false);
    Box(40, 80, 0, true, 4.0f); // 16 x 64 in the way
    int steps = 0;
    while (Call("mp_potential_step", me, {120, 100, 4, 0}) == 0.0 && ++steps < 500) {
    }
    EXPECT_LT(steps, 500);
    EXPECT_EQ(me->x, 120.0f);
    EXPECT_EQ(me->y, 100.0f);
}

TEST_F(PlannerTest, PotentialPathLimits)
{
    CInstance* me = Box(0, 0, 1, false);
    Box(20, -100, 0, true, 20.0f);
    MP_PotentialSettings(30, 200, 1, true);
    // Factor below 1: the path stays as it was.
    P().AddPoint(7, 7, 100);
    EXPECT_EQ(Call("mp_potential_path", me, {double(path_), 100, 0, 10, 0.5, 0}), 0.0);
    EXPECT_EQ(P().GetPointCount(), 1);
    // Stuck before the wall: the start and 101 passes without a change of length.
    EXPECT_EQ(Call("mp_potential_path", me, {double(path_), 100, 0, 10, 2, 0}), 0.0);
    EXPECT_EQ(P().GetPointCount(), 102);
    EXPECT_EQ(me->direction, 0.0f);
    // Open: the goal is reached and the instance put back.
    EXPECT_EQ(Call("mp_potential_path", me, {double(path_), 0, 50, 10, 2, 0}), 1.0);
    EXPECT_EQ(P().GetPoint(P().GetPointCount() - 1).y, 50.0f);
    EXPECT_EQ(me->y, 0.0f);
}

TEST_F(PlannerTest, GridBuiltinsFindAPathAroundInstances)
{
    CInstance* me = Box(0, 0, 1, false);
    EXPECT_EQ(Call("mp_grid_create", me, {0, 0, 5, 3, 16, 16}), 0.0);
    Call("mp_grid_destroy", me, {0});
    EXPECT_EQ(Call("mp_grid_create", me, {0, 0, 5, 3, 16, 16}), 0.0);
    Box(32, 0, 0, true, 2.0f); // covers column 2, rows 0 and 1
    Call("mp_grid_add_instances", me, {0, 0, 0});
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_EQ(Call("mp_grid_get_cell", me, {0, 2, double(r)}), r < 2 ? -1.0 : 0.0);
    EXPECT_EQ(Call("mp_grid_get_cell", me, {0, 5, 0}), -1.0);
    EXPECT_EQ(Call("mp_grid_get_cell", me, {3, 0, 0}), -1.0);

    EXPECT_EQ(Call("mp_grid_path", me, {0, double(path_), 8, 8, 72, 8, 0}), 1.0);
    for (int32_t k = 0; k < P().GetPointCount(); ++k)
        EXPECT_TRUE(P().GetPoint(k).x < 32 || P().GetPoint(k).x >= 48 || P().GetPoint(k).y >= 32) << k;
    EXPECT_EQ(Call("mp_grid_path", me, {9, double(path_), 8, 8, 72, 8, 0}), 0.0); // no such grid

    EXPECT_EQ(RaisedMessage([&] { Call("mp_grid_path", me, {0, 99, 8, 8, 72, 8, 0}); }),
              "Trying to assign to a non-existing path.");
    EXPECT_EQ(RaisedMessage([&] { Call("mp_linear_path", me, {99, 8, 8, 2, 0}); }),
              "Trying to assign to a non-existing path.");
}

TEST_F(PlannerTest, GridToDsGrid)
{
    CInstance* me = Box(0, 0, 1, false);
    Call("mp_grid_create", me, {0, 0, 3, 2, 8, 8});
    Call("mp_grid_add_cell", me, {0, 2, 1});
    const int32_t wrong = DS_Grid_Create(2, 3);
    const int32_t right = DS_Grid_Create(3, 2);
    EXPECT_EQ(RaisedMessage([&] { Call("mp_grid_to_ds_grid", me, {0, double(wrong)}); }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    EXPECT_EQ(RaisedMessage([&] { Call("mp_grid_to_ds_grid", me, {4, double(right)}); }),
              "Invalid source or destination grid");
    Call("mp_grid_to_ds_grid", me, {0, double(right)});
    CDS_Grid* ds = g_DSGrids.Get(right);
    RValue scratch;
    EXPECT_EQ(ds->View(ds->Index(2, 1), &scratch)->real, -1.0);
    EXPECT_EQ(ds->View(ds->Index(0, 0), &scratch)->real, 0.0);
}

} // namespace
