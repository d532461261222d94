#include "instance_support.h"

#include "core/instance_box.h"
#include "core/options.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

class MotionTest : public InstanceTest {
protected:
    MotionTest()
    {
        LoadObjects({NamedObject("o_mover")});
        g_InstanceHooks.pathLength = [](int32_t path, float* length) {
            *length = 100.0f;
            return path == 0;
        };
        // A straight path from (10, 20) to (110, 20), at full speed.
        g_InstanceHooks.pathPositionAt = [](int32_t, float position, float* x, float* y, float* speed) {
            const float p = std::fmin(std::fmax(position, 0.0f), 1.0f);
            *x = 10.0f + 100.0f * p;
            *y = 20.0f;
            *speed = 100.0f;
        };
        i_ = Make(0, 0.0f, 0.0f);
    }
    ~MotionTest() override { g_Options.flags &= ~(uint64_t(1) << OptionBit_CollisionCompat); }

    CInstance* i_;
};

TEST_F(MotionTest, SpeedAndDirectionStayCoupled)
{
    i_->SetHSpeed(3.0f);
    i_->SetVSpeed(-3.0f);
    EXPECT_EQ(i_->direction, 45.0f);
    EXPECT_FLOAT_EQ(i_->speed, 4.2426405f);
    i_->SetHSpeed(0.0f);
    i_->SetVSpeed(0.0f);
    EXPECT_EQ(i_->direction, 0.0f);
    EXPECT_EQ(i_->speed, 0.0f);
    i_->SetVSpeed(2.0f);
    EXPECT_EQ(i_->direction, 270.0f);

    const struct {
        float set, stored;
    } directions[] = {{-90.0f, 270.0f}, {720.0f, 0.0f}, {450.0f, 90.0f}, {-720.5f, 359.5f}};
    i_->SetSpeed(2.0f);
    for (const auto& d : directions) {
        i_->SetDirection(d.set);
        EXPECT_EQ(i_->direction, d.stored) << d.set;
    }
    i_->SetDirection(90.0f);
    EXPECT_EQ(i_->hspeed, 0.0f); // snapped within 0.0001
    EXPECT_EQ(i_->vspeed, -2.0f);
    i_->AddMotion(0.0f, 2.0f);
    EXPECT_EQ(i_->hspeed, 2.0f);
    EXPECT_EQ(i_->direction, 45.0f);
    i_->flags &= ~INSTANCE_BBOX_DIRTY;
    i_->SetSpeed(i_->speed); // unchanged: nothing recomputed
    EXPECT_EQ(i_->flags & INSTANCE_BBOX_DIRTY, 0u);
}

TEST_F(MotionTest, FrictionStopsAtZeroAndGravityAddsEachStep)
{
    i_->SetSpeed(2.0f);
    i_->friction = 3.0f;
    i_->ApplyFrictionGravity();
    EXPECT_EQ(i_->speed, 0.0f);
    EXPECT_EQ(i_->hspeed, 0.0f);
    i_->SetSpeed(-5.0f);
    i_->friction = 1.5f;
    i_->ApplyFrictionGravity();
    EXPECT_EQ(i_->speed, -3.5f);

    i_->friction = 0.0f;
    i_->SetSpeed(0.0f);
    i_->gravity = 0.5f;
    for (int step = 1; step <= 3; ++step) {
        i_->ApplyFrictionGravity();
        EXPECT_FLOAT_EQ(i_->vspeed, 0.5f * step);
        EXPECT_EQ(i_->direction, 270.0f);
    }
}

TEST_F(MotionTest, PositionAndShapeSettersMarkTheBox)
{
    i_->flags &= ~INSTANCE_BBOX_DIRTY;
    i_->SetPosition(0.0f, 0.0f);
    EXPECT_EQ(i_->flags & INSTANCE_BBOX_DIRTY, 0u);
    i_->SetPosition(1.0f, 0.0f);
    EXPECT_NE(i_->flags & INSTANCE_BBOX_DIRTY, 0u);
    i_->SetImageXScale(2.0f);
    EXPECT_EQ(i_->flags & INSTANCE_PLAIN_DRAW, 0u);
    i_->SetImageXScale(1.0f);
    EXPECT_NE(i_->flags & INSTANCE_PLAIN_DRAW, 0u);
    i_->SetImageAngle(10.0f);
    EXPECT_EQ(i_->flags & INSTANCE_PLAIN_DRAW, 0u);
}

TEST_F(MotionTest, PathEndActions)
{
    struct Case {
        int32_t action;
        float speed, position;
        bool reports;
        float newSpeed, newPosition;
        int32_t newIndex;
        float x;
    };
    const Case cases[] = {
        {0, 4.0f, 0.98f, true, 4.0f, 1.0f, -1, 110.0f},   // stop at the end
        {1, 4.0f, 0.98f, true, 4.0f, 0.02f, 0, 12.0f},    // restart
        {3, 25.0f, 0.75f, true, -25.0f, 1.0f, 0, 110.0f}, // reverse exactly at the end
        {3, 4.0f, 0.98f, true, -4.0f, 0.98f, 0, 108.0f},  // reverse past it
        {3, -4.0f, 0.02f, true, 4.0f, 0.02f, 0, 12.0f},   // reverse past the start
        {0, 0.0f, 1.0f, false, 0.0f, 1.0f, 0, 110.0f},    // speed 0 at the end: no report
        {9, 4.0f, 0.98f, true, 4.0f, 1.0f, -1, 110.0f},   // unknown: stop at 1
        {0, 4.0f, 0.5f, false, 4.0f, 0.54f, 0, 64.0f},    // on the way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " at " << c.position);
        i_->StartPath(0, c.speed, 1.0f, 0.0f, false, c.action);
        i_->SetPathPosition(c.position);
        EXPECT_EQ(i_->AdvancePath(), c.reports);
        const PathTimelineState* p = i_->pathState;
        EXPECT_FLOAT_EQ(p->path_speed, c.newSpeed);
        EXPECT_NEAR(p->path_position, c.newPosition, 1e-5);
        EXPECT_EQ(p->path_index, c.newIndex);
        EXPECT_NEAR(i_->x, c.x, 1e-3);
        EXPECT_EQ(i_->y, 20.0f);
        EXPECT_EQ(i_->speed, 0.0f); // the path moves the instance, not its speed
    }
}

TEST_F(MotionTest, ContinueMovesTheOriginByThePathsSpan)
{
    i_->StartPath(0, 4.0f, 2.0f, 90.0f, true, 2);
    EXPECT_EQ(i_->pathState->pathOriginX, 0.0f);
    i_->SetPathPosition(0.99f);
    EXPECT_TRUE(i_->AdvancePath());
    // The span (100, 0) turned by 90 degrees and doubled: (0, -200).
    EXPECT_NEAR(i_->pathState->pathOriginX, 0.0f, 1e-3);
    EXPECT_NEAR(i_->pathState->pathOriginY, -200.0f, 1e-3);
    EXPECT_NEAR(i_->pathState->path_position, 0.01f, 1e-5);
}

TEST_F(MotionTest, StartingAPath)
{
    i_->SetPosition(50.0f, 60.0f);
    i_->StartPath(0, -2.0f, 1.0f, 0.0f, false, 0);
    EXPECT_EQ(i_->pathState->path_position, 1.0f);
    EXPECT_EQ(i_->x, 110.0f); // absolute: the point at 1 for a negative speed
    EXPECT_EQ(i_->pathState->pathOriginX, 10.0f);
    i_->StartPath(0, 2.0f, -1.0f, 0.0f, true, 0);
    EXPECT_EQ(i_->pathState->path_index, -1); // negative scale
    i_->StartPath(5, 2.0f, 1.0f, 0.0f, true, 0);
    EXPECT_EQ(i_->pathState->path_index, -1); // no such path
    EXPECT_FALSE(i_->AdvancePath());
}

TEST_F(MotionTest, BoundingBoxes)
{
    AddSprite(1, Square(1)); // 16 x 16, origin (8, 8), box 0..15
    SpriteShape offset = Square(1, 32, 0);
    offset.bboxLeft = 4.0f;
    offset.bboxTop = 2.0f;
    offset.bboxRight = 11.0f;
    offset.bboxBottom = 5.0f;
    offset.precise = true;
    AddSprite(2, offset);
    struct Case {
        int32_t sprite, mask;
        float x, y, xscale, yscale, angle;
        bool integer;
        float l, t, r, b;
    };
    const Case cases[] = {
        {1, -1, 100, 100, 2, 2, 0, false, 84, 84, 116, 116},
        {1, -1, 100, 100, 2, 2, 0, true, 84, 84, 115, 115},
        {1, -1, 100, 100, -1, 1, 0, false, 92, 92, 108, 108},     // mirrored: still left < right
        {1, -1, 100, 100, -1, 1, 0, true, 92, 92, 107, 107},
        {1, -1, 100, 100, 1, -2, 0, false, 92, 84, 108, 116},    // flipped: still top < bottom
        {1, -1, 100, 100, -2, -1, 0, true, 84, 92, 115, 107},
        {1, -1, 0.4f, 0.6f, 1, 1, 0, true, -8, -7, 7, 8},        // edges rounded
        {-1, 2, 10, 20, 1, 1, 0, false, 14, 22, 22, 26},         // the mask, not the sprite
        {1, -1, 100, 100, 1, 1, 90, false, 92, 92, 108, 108},    // a square turned a quarter
        {1, -1, 100, 100, 2, 1, 90, false, 92, 84, 108, 116},
        {1, -1, 100, 100, 2, 1, 90, true, 92, 84, 107, 115},
        {-1, -1, 7, 9, 1, 1, 0, false, 7, 9, 7, 9},              // no collision sprite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " scale " << c.xscale << " angle " << c.angle
                                        << (c.integer ? " integer" : ""));
        g_Options.flags = c.integer ? g_Options.flags | (uint64_t(1) << OptionBit_CollisionCompat)
                                    : g_Options.flags & ~(uint64_t(1) << OptionBit_CollisionCompat);
        i_->SetSprite(c.sprite);
        i_->SetMask(c.mask);
        i_->SetPosition(c.x, c.y);
        i_->SetImageXScale(c.xscale);
        i_->SetImageYScale(c.yscale);
        i_->SetImageAngle(c.angle);
        i_->flags |= INSTANCE_PRECISE;
        i_->Compute_BoundingBox(false);
        EXPECT_NEAR(i_->bbox_left, c.l, 1e-4);
        EXPECT_NEAR(i_->bbox_top, c.t, 1e-4);
        EXPECT_NEAR(i_->bbox_right, c.r, 1e-4);
        EXPECT_NEAR(i_->bbox_bottom, c.b, 1e-4);
        EXPECT_EQ(i_->flags & INSTANCE_BBOX_DIRTY, 0u);
        EXPECT_EQ((i_->flags & INSTANCE_PRECISE) != 0, c.mask == 2);
    }
}

} // namespace

// The plain case takes a shorter way than the whole rule: its answers must be
// the rule's own to the bit (NaN, infinities and signed zeros included), and
// every case it does not cover must still reach the rule.
TEST_F(MotionTest, TheBoxAtAPlaceIsTheWholeRulesToTheBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    SpriteShape odd = Square(1, 7, 3);
    odd.bboxLeft = 0.3f;
    odd.bboxTop = -1.7f;
    odd.bboxRight = 5.1f;
    odd.bboxBottom = 6.9f;
    odd.precise = true;
    AddSprite(1, odd);
    SpriteShape nine = Square(1, 20, 10);
    nine.nineSlice = true;
    AddSprite(2, nine);
    SpriteShape far = Square(1, 3, -1000000);
    far.bboxRight = nan;
    AddSprite(3, far);
    g_InstanceHooks.spriteScaledBox = [](int32_t, float xscale, float yscale, float box[4]) {
        box[0] = -10.0f * xscale + 0.25f;
        box[1] = -10.0f * yscale;
        box[2] = 9.5f * xscale;
        box[3] = 10.0f * yscale - 0.25f;
    };
    const float places[][2] = {{0.0f, -0.0f}, {-0.0f, 0.0f}, {100.4f, -7.6f}, {16777215.0f, -16777217.0f},
                               {nan, 3.0f}, {inf, -inf}};
    const float scales[][2] = {{1.0f, 1.0f}, {2.5f, 0.3f}, {-1.0f, -3.1f}, {0.0f, -0.0f}, {-0.0f, 0.0f},
                               {nan, 1.0f}, {inf, -inf}, {1e30f, -1e-30f}};
    const float angles[] = {0.0f, -0.0f, 90.0f, 33.0f, nan};
    const struct {
        int32_t sprite, mask;
    } shapes[] = {{1, -1}, {-1, 1}, {2, -1}, {3, -1}, {7, -1}, {-1, -1}};
    for (bool integer : {false, true}) {
        g_Options.flags = integer ? g_Options.flags | (uint64_t(1) << OptionBit_CollisionCompat)
                                  : g_Options.flags & ~(uint64_t(1) << OptionBit_CollisionCompat);
        for (const auto& shape : shapes)
            for (float angle : angles)
                for (const auto& scale : scales)
                    for (const auto& at : places) {
                        i_->sprite_index = shape.sprite;
                        i_->mask_index = shape.mask;
                        i_->image_xscale = scale[0];
                        i_->image_yscale = scale[1];
                        i_->image_angle = angle;
                        float fast[4], rule[4];
                        const bool fastPrecise = Instance_BoxAt(i_, at[0], at[1], fast);
                        const bool rulePrecise = Instance_BoxAtGeneral(i_, at[0], at[1], rule);
                        SCOPED_TRACE(testing::Message() << "sprite " << shape.sprite << " mask " << shape.mask
                                                        << " angle " << angle << " scale " << scale[0] << ","
                                                        << scale[1] << " at " << at[0] << "," << at[1]
                                                        << (integer ? " integer" : ""));
                        EXPECT_EQ(fastPrecise, rulePrecise);
                        for (int k = 0; k < 4; ++k)
                            ASSERT_EQ(std::bit_cast<uint32_t>(fast[k]), std::bit_cast<uint32_t>(rule[k]))
                                << "edge " << k << ": " << fast[k] << " against " << rule[k];
                    }
    }
}
