#include "core/motion_builtins.h"

#include "code/builtin_functions.h"
#include "core/game_builtins.h"
#include "core/instance_builtins.h"
#include "core/random.h"
#include "core/spatial_index.h"
#include "room/room.h"
#include "value/array.h"

#include "builtin_call_support.h"
#include "instance_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class MotionBuiltinsTest : public InstanceTest {
protected:
    MotionBuiltinsTest()
    {
        LoadObjects({NamedObject("obj_wall"), NamedObject("obj_ball")});
        AddSprite(0, Square(1, 16, 0));
        RTree_Reset();
        Instance_SetLastId(kInstanceIdBase);
        s_room = new CRoom();
        s_room->width = 320;
        s_room->height = 240;
        g_InstanceHooks.currentRoom = &s_room;
        g_InstanceHooks.roomSize = [](const CRoom* room, float* width, float* height) {
            *width = float(room->width);
            *height = float(room->height);
        };
        int probe;
        if (!FunctionId_FindByName("move_and_collide", &probe))
            Function_Game_Register();
    }
    ~MotionBuiltinsTest() override
    {
        for (RefDynamicArrayOfRValue* a : arrays_)
            delete a;
        delete s_room;
        s_room = nullptr;
        RTree_Reset();
        CollideAllMode = false; // a query of all instances turned it on
    }

    CInstance* Box(float x, float y, int32_t object = 0, bool solid = true)
    {
        CInstance* i = Make(object, x, y);
        i->SetSprite(0);
        i->Compute_BoundingBox(false);
        if (solid)
            i->SetSolid(true);
        Activate({i});
        return i;
    }
    RValue Call(const char* name, CInstance* self, std::vector<double> numbers)
    {
        RValue result = CallBuiltin(name, self, Nums(numbers));
        if (RValue_Kind(&result) == KIND_ARRAY)
            arrays_.push_back(result.arr);
        return result;
    }
    static std::vector<int32_t> Ids(const RValue& array)
    {
        std::vector<int32_t> ids;
        EXPECT_EQ(RValue_Kind(&array), KIND_ARRAY);
        for (int k = 0; k < array.arr->length; ++k)
            ids.push_back(int32_t(array.arr->items[k].i64 & 0xFFFFFFFF));
        return ids;
    }

    std::vector<RefDynamicArrayOfRValue*> arrays_;
    static inline CRoom* s_room = nullptr;
};

TEST_F(MotionBuiltinsTest, MoveAndCollideStopsAndSlides)
{
    CInstance* me = Box(0, 0, 1, false);
    // Nothing to move, or starting inside the target: an empty array, no move.
    EXPECT_TRUE(Ids(Call("move_and_collide", me, {0, 0, 0})).empty());
    CInstance* wall = Box(40, -100, 0);
    wall->image_yscale = 20; // 16 x 320 from x 40
    wall->Compute_BoundingBox(false);
    EXPECT_EQ(Ids(Call("move_and_collide", me, {100, 0, 0})), std::vector<int32_t>{wall->id});
    EXPECT_LE(me->x + 16, 40.0f);
    EXPECT_GT(me->x, 10.0f);
    EXPECT_NE(me->y, 0.0f); // without a slide direction it slid off at 45 degrees

    // A diagonal move along the wall slides down it.
    me->SetPosition(0, 0);
    Call("move_and_collide", me, {60, 60, 0, 4});
    EXPECT_LE(me->x + 16, 40.0f);
    EXPECT_GT(me->y, 30.0f);

    // A max x move of 0 never changes x.
    me->SetPosition(0, 0);
    EXPECT_TRUE(Ids(Call("move_and_collide", me, {20, 20, 0, 4, 0, 0, 0, -1})).empty());
    EXPECT_EQ(me->x, 0.0f);
    EXPECT_FLOAT_EQ(me->y, 20.0f);

    me->SetPosition(38, 0); // inside the wall
    EXPECT_TRUE(Ids(Call("move_and_collide", me, {10, 0, 0})).empty());
    EXPECT_EQ(me->x, 38.0f);
}

TEST_F(MotionBuiltinsTest, WrapSnapAndMotion)
{
    CInstance* me = Box(-1, 10, 1, false);
    Call("move_wrap", me, {1, 1, 0});
    EXPECT_EQ(me->x, 319.0f);
    EXPECT_EQ(me->y, 10.0f);
    struct {
        float from, to;
    } snaps[] = {{47, 32}, {49, 64}, {48, 64}, {16, 0}}; // 48 / 32 = 1.5 goes to even
    for (auto c : snaps) {
        me->SetPosition(c.from, 0);
        Call("move_snap", me, {32, 32});
        EXPECT_EQ(me->x, c.to) << c.from;
    }
    Call("motion_set", me, {90, 2});
    EXPECT_NEAR(me->hspeed, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(me->vspeed, -2.0f);
    Call("path_end", me, {});
    ASSERT_NE(me->pathState, nullptr);
    EXPECT_EQ(me->pathState->path_index, -1);
}

TEST_F(MotionBuiltinsTest, ContactOutsideAndBounce)
{
    CInstance* me = Box(0, 0, 1, false);
    Box(40, 0, 0);
    Call("move_contact_solid", me, {0, 100});
    EXPECT_EQ(me->x, 24.0f); // box 24..40 touches the wall's left edge: free
    me->SetPosition(30, 0);
    Call("move_outside_solid", me, {180, 100});
    EXPECT_EQ(me->x, 24.0f);
    Call("move_outside_all", me, {180, 100}); // already free: nothing
    EXPECT_EQ(me->x, 24.0f);

    // Blocked ahead horizontally only: hspeed reverses.
    me->SetHSpeed(4);
    me->SetVSpeed(0);
    Call("move_bounce_solid", me, {0});
    EXPECT_FLOAT_EQ(me->hspeed, -4.0f);
}

TEST_F(MotionBuiltinsTest, RandomPlacementGivesUpAfterAHundredTries)
{
    CInstance* me = Box(5, 5, 1, false);
    CInstance* floor = Box(-10, -10, 0);
    floor->image_xscale = floor->image_yscale = 40; // covers the room
    floor->Compute_BoundingBox(false);
    Random_SetSeed(1);
    Call("move_random", me, {0, 0});
    EXPECT_EQ(me->x, 5.0f);
    EXPECT_EQ(me->y, 5.0f);
    floor->SetSolid(false);
    Call("move_random", me, {8, 8});
    EXPECT_EQ(int(me->x) % 8, 0);
    EXPECT_EQ(int(me->y) % 8, 0);
    EXPECT_LE(me->x + 16, 320.0f);
}

} // namespace

TEST_F(MotionBuiltinsTest, ContactMovesStepInSinglePrecision)
{
    // The unit step is taken in floats with pi as 3.1415927: thirty free
    // steps at 10 degrees land exactly on the float sums of that step.
    const float r = 10.0f * 3.1415927f / 180.0f; // differs from the double step
    const float dx = std::cos(r), dy = -std::sin(r);
    float x = 0.0f, y = 0.0f;
    for (int i = 0; i < 30; ++i) {
        x += dx;
        y += dy;
    }
    CInstance* me = Box(0, 0, 1, false);
    Call("move_contact_all", me, {10, 30});
    EXPECT_EQ(me->x, x);
    EXPECT_EQ(me->y, y);
}
