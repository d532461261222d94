#include "instance_support.h"
#include "field_at.h"

#include "data/buffer.h"
#include "value/array.h"
#include "value/text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

class InstanceStateTest : public InstanceTest {
protected:
    InstanceStateTest()
    {
        ObjectRecord solid = NamedObject("o_solid");
        solid.solid = true;
        solid.persistent = true;
        solid.sprite = 1;
        solid.mask = 2;
        solid.depth = 40;
        ObjectRecord hidden = NamedObject("o_hidden");
        hidden.visible = false;
        hidden.managed = true;
        hidden.sprite = 3;
        hidden.depth = -5;
        LoadObjects({solid, hidden});
        AddSprite(1, Square(4));
        AddSprite(3, Square(2));
    }
};

TEST_F(InstanceStateTest, ConstructionTakesTheFieldDefaultsAndTheObjectsValues)
{
    StepCounter = 42;
    CInstance* i = Make(0, 12.0f, -3.0f);
    StepCounter = 0;
    EXPECT_EQ(i->objectKind, kObjectKindInstance);
    EXPECT_EQ(i->prototype, Instance_GetPrototype());
    EXPECT_STREQ(i->prototype->className, "[[Instance]]");
    EXPECT_EQ(i->creationStep, 42);
    EXPECT_EQ(i->object, Object_Lookup(0));
    EXPECT_EQ(i->flags, INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_VISIBLE | INSTANCE_SOLID | INSTANCE_PERSISTENT |
                            INSTANCE_BBOX_DIRTY);
    EXPECT_EQ(i->sprite_index, 1);
    EXPECT_EQ(i->mask_index, 2);
    EXPECT_EQ(i->depth, 40.0f);
    for (float v : {i->x, i->xstart, i->xprevious})
        EXPECT_EQ(v, 12.0f);
    for (float v : {i->y, i->ystart, i->yprevious})
        EXPECT_EQ(v, -3.0f);
    EXPECT_EQ(i->gravity_direction, 270.0f);
    for (float v : {i->image_speed, i->image_xscale, i->image_yscale, i->image_alpha})
        EXPECT_EQ(v, 1.0f);
    for (float v : {i->image_index, i->image_angle, i->direction, i->speed, i->hspeed, i->vspeed, i->friction,
                    i->gravity, i->bbox_left, i->bbox_bottom})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(i->image_blend, 0xFFFFFFu);
    EXPECT_EQ(i->layer, -1);
    EXPECT_EQ(i->lastFrameCount, -1.0f);
    EXPECT_EQ(i->pathState, nullptr);
    for (int32_t n = 0; n < 12; ++n)
        EXPECT_EQ(i->GetAlarm(n), -1);

    CInstance* h = Make(1);
    EXPECT_EQ(h->flags & (INSTANCE_VISIBLE | INSTANCE_SOLID | INSTANCE_MANAGED), INSTANCE_MANAGED);
    CInstance* none = Make(-1);
    EXPECT_EQ(none->object_index, 0);
    EXPECT_EQ(none->object, nullptr);
    EXPECT_EQ(none->sprite_index, -1);
}

TEST_F(InstanceStateTest, IdsCountOnFromTheHeadersLastInstanceId)
{
    gamedata::GameProject p;
    p.header.lastInstanceId = 100456;
    const std::vector<uint8_t> file = gamedata::GameData_Build(p);
    const GameDataImage image{{file.data(), uint32_t(file.size())}};
    GameDataChunkWalk walk(image);
    GameDataChunk chunk;
    ASSERT_TRUE(walk.Next(&chunk));
    GameHeader header;
    std::string error;
    ASSERT_TRUE(GameHeader_Read(image, chunk, &header, &error)) << error;
    Instance_SetLastId(int32_t(header.lastInstanceId));
    CInstance* a = Make(0);
    CInstance* b = Make(1);
    EXPECT_EQ(a->id, 100457);
    EXPECT_EQ(b->id, 100458);
    EXPECT_EQ(Instance_LastId(), 100458);
    EXPECT_EQ(Instance_FindById(100457), a);
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    const int32_t id = b->id;
    delete b; // a freed instance leaves the id map and its object's lists
    EXPECT_EQ(Instance_FindById(id), nullptr);
    EXPECT_EQ(Object_Lookup(1)->allInstances.count, 0);
}

TEST_F(InstanceStateTest, SpriteChangeResetsAnImageIndexPastTheNewFrames)
{
    AddSprite(5, Square(8));
    CInstance* i = Make(0);
    i->image_index = 3.5f;
    i->SetSprite(5); // 8 frames: kept
    EXPECT_EQ(i->image_index, 3.5f);
    i->flags &= ~INSTANCE_BBOX_DIRTY;
    i->SetSprite(3); // 2 frames: reset
    EXPECT_EQ(i->image_index, 0.0f);
    EXPECT_NE(i->flags & INSTANCE_BBOX_DIRTY, 0u);
    i->image_index = 1.9f;
    i->SetSprite(1);
    EXPECT_EQ(i->image_index, 1.9f);
    i->SetSprite(77); // no such sprite: no frames
    EXPECT_EQ(i->image_index, 0.0f);
    EXPECT_EQ(i->GetImageNumber(), 0);
}

TEST_F(InstanceStateTest, AlarmsOutsideTheTwelveAreIgnored)
{
    CInstance* i = Make(0);
    i->SetAlarm(11, 9);
    i->SetAlarm(12, 5);
    i->SetAlarm(-1, 5);
    EXPECT_EQ(i->GetAlarm(11), 9);
    EXPECT_EQ(i->GetAlarm(12), -1);
    EXPECT_EQ(i->GetAlarm(-1), -1);
    EXPECT_EQ(i->GetAlarm(0), -1);
}

TEST_F(InstanceStateTest, ChangingObjectBindsNowAndMovesListsAtTheCommit)
{
    CInstance* i = Make(0);
    i->ChangeObject(1);
    i->ChangeObject(1);
    EXPECT_EQ(g_PendingInstances.objectChange.count, 1);
    EXPECT_NE(i->flags & INSTANCE_OBJECT_CHANGE_PENDING, 0u);
    EXPECT_EQ(i->object_index, 1);
    EXPECT_EQ(i->previousObject, Object_Lookup(0));
    EXPECT_EQ(i->sprite_index, 3);
    EXPECT_EQ(i->flags & (INSTANCE_VISIBLE | INSTANCE_SOLID | INSTANCE_PERSISTENT), 0u);
    EXPECT_EQ(i->flags & INSTANCE_MANAGED, 0u); // managed does not follow a change
    EXPECT_EQ(i->depth, 40.0f);                 // layered games keep the depth
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 0);

    i->CommitObjectChange();
    EXPECT_EQ(i->previousObject, nullptr);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 1);

    g_GameData.layeredMode = false;
    i->ChangeObject(0);
    EXPECT_EQ(i->depth, 40.0f);
    EXPECT_EQ(g_PendingInstances.depthChange.count, 1);
    EXPECT_EQ(g_PendingInstances.depthChange[0], i);
}

TEST_F(InstanceStateTest, ActivationBookkeeping)
{
    int changes = 0;
    static int* counter;
    counter = &changes;
    g_InstanceHooks.activeListsChanged = [] { ++*counter; };
    CInstance* i = Make(0);
    i->Deactivate();
    i->Deactivate();
    EXPECT_EQ(g_PendingInstances.activation.count, 1);
    EXPECT_NE(i->flags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(changes, 1);
    ClearPending();
    i->flags |= INSTANCE_ON_DEACTIVATED_LIST;
    i->Activate();
    EXPECT_EQ(g_PendingInstances.activation.count, 1);
    EXPECT_EQ(i->flags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(changes, 2);
    i->SetDeactivated(false); // no change: no mark
    EXPECT_EQ(changes, 2);
    delete i; // a freed instance leaves the pending lists
    EXPECT_EQ(g_PendingInstances.activation.count, 0);
}

TEST_F(InstanceStateTest, CopyStateTakesEverythingWithItsOwnReferences)
{
    CInstance* source = Make(1, 5.0f, 6.0f);
    source->hspeed = 2.5f;
    source->image_blend = 0x123456;
    source->alarm[3] = 17;
    source->SetPathPosition(0.25f);
    source->SetTimelineSpeed(3.0f);
    source->SetPathOriginX(99.0f);
    source->layer = 12;
    const int name = Variable_SlotForName(nullptr, "greeting");
    RValue text;
    RValue_Set(&text, KIND_UNDEFINED, 0);
    RValue_SetString(&text, "hello");
    RValue_Assign(source->GetOwnMemberRef(name), &text);
    RValue_FreeIfRef(&text);

    CInstance* copy = Make(0);
    const int32_t ownId = copy->id;
    copy->CopyState(source, true);
    EXPECT_EQ(copy->id, source->id); // instance_copy puts the copy's own id back
    copy->id = ownId;
    EXPECT_EQ(copy->object, source->object);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 2);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0);
    EXPECT_EQ(copy->x, 5.0f);
    EXPECT_EQ(copy->hspeed, 2.5f);
    EXPECT_EQ(copy->image_blend, 0x123456u);
    EXPECT_EQ(copy->alarm[3], 17);
    EXPECT_EQ(copy->flags, source->flags);
    EXPECT_EQ(copy->layer, 12);
    ASSERT_NE(copy->pathState, nullptr);
    EXPECT_EQ(copy->pathState->path_position, 0.25f);
    EXPECT_EQ(copy->pathState->timeline_speed, 3.0f);
    EXPECT_EQ(copy->pathState->pathOriginX, 0.0f); // the origin is not copied
    RValue* copied = TBObjectBase_FindSlot(copy, name);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(RValue_StringText(copied), "hello");
    EXPECT_EQ(copied->str, TBObjectBase_FindSlot(source, name)->str);
    EXPECT_EQ(copied->str->count, 2);
    EXPECT_EQ(copy->prototype, Instance_GetPrototype());
}

TEST_F(InstanceStateTest, SavedFormRoundTrip)
{
    CInstance* i = Make(1, 10.0f, 20.0f);
    i->image_index = 1.5f;
    i->image_xscale = -2.0f;
    i->image_blend = 0xABCDEF;
    i->SetSpeed(3.0f);
    i->alarm[11] = 8;
    i->flags &= ~INSTANCE_VISIBLE; // a script hid it
    i->flags |= INSTANCE_ON_LAYER;
    i->SetPathSpeed(4.0f);
    i->SetTimelineIndex(2);
    i->layer = 7;
    RValue v;
    RValue_FromReal(&v, 3.25);
    RValue_Assign(i->GetOwnMemberRef(Variable_SlotForName(nullptr, "hp")), &v);
    RValue_SetString(&v, "name");
    RValue_Assign(i->GetOwnMemberRef(Variable_SlotForName(nullptr, "label")), &v);
    RValue_FreeIfRef(&v);

    Buffer_Standard buffer(1024, BUFFER_GROW, 1);
    i->WriteToBuffer(&buffer);
    EXPECT_EQ(i->flags & INSTANCE_BBOX_DIRTY, 0u); // the writer computes the box first
    const int32_t written = buffer.position;
    buffer.position = 0;

    CInstance* r = Make(0);
    r->flags &= ~INSTANCE_ON_LAYER;
    ASSERT_TRUE(r->ReadFromBuffer(&buffer, true));
    EXPECT_EQ(buffer.position, written);
    EXPECT_EQ(r->id, i->id);
    EXPECT_EQ(r->object_index, 1);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 2);
    EXPECT_EQ(r->flags, i->flags & ~INSTANCE_ON_LAYER); // the layer flag stays the reader's
    EXPECT_EQ(r->sprite_index, i->sprite_index);
    EXPECT_EQ(r->image_index, 1.5f);
    EXPECT_EQ(r->image_xscale, -2.0f);
    EXPECT_EQ(r->image_blend, 0xABCDEFu);
    EXPECT_EQ(r->speed, 3.0f);
    EXPECT_EQ(r->hspeed, i->hspeed);
    EXPECT_EQ(r->alarm[11], 8);
    EXPECT_EQ(r->layer, 7);
    ASSERT_NE(r->pathState, nullptr);
    EXPECT_EQ(r->pathState->path_speed, 4.0f);
    EXPECT_EQ(r->pathState->timeline_index, 2);
    EXPECT_EQ(TBObjectBase_FindSlot(r, Variable_SlotForName(nullptr, "hp"))->real, 3.25);
    EXPECT_STREQ(RValue_StringText(TBObjectBase_FindSlot(r, Variable_SlotForName(nullptr, "label"))), "name");

    // A buffer that ends early: false, never a read past the end.
    for (int32_t cut : {2, 40, 150, 180}) {
        Buffer_Standard part(cut, BUFFER_FIXED, 1);
        std::memcpy(part.data, buffer.data, size_t(cut));
        CInstance* t = Make(0);
        EXPECT_FALSE(t->ReadFromBuffer(&part, false)) << cut;
    }
}

TEST_F(InstanceStateTest, SkeletonAnimationLengthScalesTheImageIndex)
{
    static int32_t frames;
    frames = 10; // at each run of the test
    static int sentinel;
    g_InstanceHooks.skeletonCreate = [](int32_t) { return reinterpret_cast<CSkeletonAnimInstance*>(&sentinel); };
    g_InstanceHooks.skeletonFrames = [](const CSkeletonAnimInstance*, int32_t) { return frames; };
    SpriteShape skeleton = Square(1);
    skeleton.skeleton = true;
    AddSprite(9, skeleton);
    CInstance* i = Make(0);
    i->SetSprite(9);
    ASSERT_NE(i->skeleton, nullptr);
    i->image_index = 0.0f;
    EXPECT_EQ(Instance_GetImageIndex(i), 0.0f);
    i->image_index = 4.0f;
    frames = 20;
    EXPECT_EQ(Instance_GetImageIndex(i), 8.0f);
    EXPECT_EQ(i->GetImageNumber(), 20);
    EXPECT_EQ(Instance_GetImageIndex(g_pGlobalObject), 0.0f);
    i->SetSprite(1);
    EXPECT_EQ(i->skeleton, nullptr);
}

TEST_F(InstanceStateTest, PhysicsBodiesFromTheObjectsShape)
{
    struct Bound {
        PhysicsFixtureDef fixture;
        std::vector<float> points;
        int calls = 0;
    };
    static Bound bound;
    bound = Bound{};
    static int world;
    g_InstanceHooks.physicsWorld = [](CRoom*, float* scale) {
        *scale = 0.5f;
        return reinterpret_cast<PhysicsWorld*>(&world);
    };
    g_InstanceHooks.physicsBind = [](PhysicsWorld*, CInstance*, const PhysicsFixtureDef& f) {
        bound.fixture = f;
        bound.points.assign(f.vertices, f.vertices + 2 * f.vertexCount);
        ++bound.calls;
        return reinterpret_cast<PhysicsBody*>(&world);
    };
    ObjectRecord box = NamedObject("o_box");
    box.sprite = 1;
    box.usesPhysics = true;
    box.shape = 1;
    box.vertices = {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 4.0f}};
    box.density = 3.0f;
    ObjectRecord circle = box;
    circle.shape = 0;
    circle.vertices = {{2.0f, 3.0f}};
    ObjectRecord ring = circle;
    ring.vertices = {{2.0f, 3.0f}, {6.0f, 0.0f}};
    LoadObjects({box, circle, ring});

    CInstance* b = Make(0);
    b->image_xscale = -1.0f; // mirrored: the vertices run the other way
    b->CreatePhysicsObject(nullptr);
    ASSERT_EQ(bound.calls, 1);
    EXPECT_EQ(b->physicsBody, reinterpret_cast<PhysicsBody*>(&world));
    EXPECT_EQ(bound.fixture.density, 3.0f);
    EXPECT_EQ(bound.points, (std::vector<float>{-5.0f, 2.0f, -5.0f, 0.0f, -0.0f, 0.0f}));

    CInstance* c = Make(1);
    EXPECT_EQ(RaisedMessage([&] { c->CreatePhysicsObject(nullptr); }), "Corrupt shape data for o_box\n");
    CInstance* r = Make(2);
    r->image_yscale = 2.0f;
    EXPECT_EQ(RaisedMessage([&] { r->CreatePhysicsObject(nullptr); }),
              "Image scale for physics object using circle collision should not vary across axes: o_box\n");
    r->image_yscale = 1.0f;
    r->image_xscale = r->image_yscale = 2.0f;
    r->CreatePhysicsObject(nullptr);
    EXPECT_EQ(bound.fixture.radius, 0.5f * 6.0f * 2.0f);
    EXPECT_EQ(bound.fixture.offsetX, -4.0f);
    EXPECT_EQ(bound.fixture.offsetY, -6.0f);
}

// The fields that the step, the image advance, the event passes, a
// place_meeting and a move read of every instance sit in one run right after
// the base's object kind (which the dispatch reads first), two cache lines of
// an instance that starts on a line; those of the image advance, which walks
// every instance, the second line alone.
TEST_F(InstanceStateTest, WhatEveryStepReadsFollowsTheObjectKind)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define HOT_FIELD(f) FIELD_AT(CInstance, f)
    const FieldAt hot[] = {
        HOT_FIELD(flags),        HOT_FIELD(object),       HOT_FIELD(next),        HOT_FIELD(creationStep),
        HOT_FIELD(physicsBody),  HOT_FIELD(skeleton),     HOT_FIELD(mask_index),  HOT_FIELD(sprite_index),
        HOT_FIELD(object_index), HOT_FIELD(image_index),  HOT_FIELD(image_speed), HOT_FIELD(image_xscale),
        HOT_FIELD(image_yscale), HOT_FIELD(image_angle),  HOT_FIELD(x),           HOT_FIELD(y),
        HOT_FIELD(xprevious),    HOT_FIELD(yprevious),    HOT_FIELD(bbox_left),   HOT_FIELD(bbox_top),
        HOT_FIELD(bbox_right),   HOT_FIELD(bbox_bottom),
    };
    const FieldAt advance[] = {
        HOT_FIELD(flags),       HOT_FIELD(physicsBody), HOT_FIELD(skeleton), HOT_FIELD(sprite_index),
        HOT_FIELD(object_index), HOT_FIELD(image_index), HOT_FIELD(image_speed), HOT_FIELD(x),
        HOT_FIELD(y),           HOT_FIELD(xprevious),   HOT_FIELD(yprevious),
    };
    const size_t kind = offsetof(CInstance, objectKind);
#undef HOT_FIELD
#pragma GCC diagnostic pop
    size_t bytes = sizeof(int32_t), end = kind + sizeof(int32_t);
    for (const FieldAt& f : hot) {
        SCOPED_TRACE(f.name);
        EXPECT_GT(f.offset, kind);
        bytes += f.size;
        end = std::max(end, f.offset + f.size);
    }
    // No other field sits inside the run: its length is the hot fields' own.
    EXPECT_EQ(end - kind, bytes);
    EXPECT_EQ(kind / 64 + 1, (end - 1) / 64) << "the run spans more than two cache lines";
    for (const FieldAt& f : advance) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.offset / 64, kind / 64 + 1);
        EXPECT_EQ((f.offset + f.size - 1) / 64, kind / 64 + 1);
    }
}

} // namespace
