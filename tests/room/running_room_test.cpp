#include "running_room_support.h"

#include "core/main_loop.h"
#include "core/update_phases.h"
#include "room/background.h"

#include <cmath>

using gamedata::RoomInstanceEntry;
using gamedata::RoomLayerRecord;
using gamedata::RoomRecord;

namespace {

std::vector<int32_t> Ids(const RoomInstanceChain& chain)
{
    std::vector<int32_t> out;
    for (const CInstance* i = chain.first; i != nullptr; i = i->next)
        out.push_back(i->id);
    return out;
}

std::vector<int32_t> Created(const CRoom* room)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < room->createdIds.count; ++i)
        out.push_back(room->createdIds[i]);
    return out;
}

gamedata::ObjectRecord Object(const char* name)
{
    gamedata::ObjectRecord o;
    o.name = name;
    return o;
}

} // namespace

TEST_F(RunningRoomTest, StartingAWriterMadeRoom)
{
    gamedata::GameProject p;
    p.objects = {Object("o_a"), Object("o_b")};
    RoomRecord r;
    r.name = "r_test";
    r.flags = 1; // views enabled
    r.views.resize(8);
    r.views[0].visible = true;
    r.views[0].viewWidth = 320;
    r.views[0].viewHeight = 180;
    r.views[0].objectFollowed = 1;
    RoomInstanceEntry first;
    first.x = 10, first.y = 20, first.objectIndex = 0, first.id = 100001;
    first.xscale = 2, first.imageSpeed = 0.5f, first.imageIndex = 3, first.colour = 0x80FF0000, first.angle = 45;
    RoomInstanceEntry noObject;
    noObject.objectIndex = -1, noObject.id = 100002;
    RoomInstanceEntry carriedOne;
    carriedOne.objectIndex = 1, carriedOne.id = 100003;
    RoomInstanceEntry last;
    last.x = 5, last.objectIndex = 1, last.id = 100004;
    r.instances = {first, noObject, carriedOne, last};
    r.tiles.resize(2);
    r.tiles[1].x = 48;
    RoomLayerRecord front;
    front.name = "Front", front.id = 7, front.depth = -100, front.instances = {100004};
    RoomLayerRecord back;
    back.name = "Back", back.id = 8, back.depth = 100, back.instances = {100001, 100003};
    r.layers = {front, back};
    p.rooms = {r};
    p.header.roomOrder = {0};
    ASSERT_TRUE(Load(p));
    const CRoom* source = Room_Get(0);
    ASSERT_NE(source, nullptr);
    const int32_t templateCamera = source->views[0].camera;
    ASSERT_NE(Camera_Find(templateCamera), nullptr);

    // Instance 100003 comes with the game from the room left.
    auto* carried = new CInstance(0, 0, 100003, 1, false);
    GC_AddRootObject(carried);
    CInstance* const carriedList[] = {carried};
    g_CarriedInstances = {carriedList, 1};
    CRoom* room = new CRoom();
    CRoom::InstantiateFrom(room, source, false, true);
    g_CarriedInstances = {};
    Room_SetRunning(0, room);

    EXPECT_EQ(Ids(room->active), (std::vector<int32_t>{100001, 100004}));
    EXPECT_EQ(Created(room), (std::vector<int32_t>{100001, 100004}));
    CInstance* a = Instance_FindById(100001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->object_index, 0);
    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(a->y, 20);
    EXPECT_EQ(a->image_xscale, 2);
    EXPECT_EQ(a->image_speed, 0.5f);
    EXPECT_EQ(a->image_index, 3);
    EXPECT_EQ(a->image_blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(a->image_alpha, 128.0f / 255.0f);
    EXPECT_EQ(a->image_angle, 45);
    // Each on the layer its room data give it, at that layer's depth.
    EXPECT_EQ(a->layer, 8);
    EXPECT_EQ(a->depth, 100);
    EXPECT_EQ(Instance_FindById(100004)->layer, 7);
    EXPECT_EQ(Layer_FindInstanceLayerId(room, 100003), 8); // the carried instance's element stays for it
    EXPECT_EQ(Layer_FindInstanceElement(room, 100003)->realised, false);
    // Tiles and clones of the template's view cameras.
    EXPECT_EQ(room->tileCount, 2);
    EXPECT_EQ(room->tiles[1].x, 48);
    const CCamera* clone = Camera_Find(room->views[0].camera);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->id, templateCamera);
    EXPECT_TRUE(clone->madeForRoomView);
    EXPECT_EQ(clone->target, 1);
    EXPECT_EQ(clone->viewWidth, 320);

    // Ending the room: the view camera goes, the template's stays.
    g_RunRoom = room;
    Camera_StartRoom();
    EXPECT_EQ(Camera_FixedSlot(1), clone);
    Camera_EndRoom();
    EXPECT_EQ(Camera_Find(room->views[0].camera), nullptr);
    EXPECT_NE(Camera_Find(templateCamera), nullptr);

    // Deleting the room copy takes its instances out; the carried one lives on.
    g_RunRoom = room_;
    Room_SetRunning(0, nullptr);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(Instance_IdMapCount(), 0);
}

TEST_F(RunningRoomTest, TemplateInstancesAreCloned)
{
    CRoom assigned;
    CInstance* active = CRoom_CreateInstance(&assigned, 3, 4, object_);
    active->image_xscale = 5;
    CInstance* held = CRoom_CreateInstance(&assigned, 6, 7, object_);
    held->flags |= INSTANCE_DEACTIVATED;
    CRoom_UpdateActiveLists(&assigned);
    ASSERT_EQ(assigned.deactivated.count, 1);
    CRoom copy;
    CRoom::InstantiateFrom(&copy, &assigned, false, false);
    ASSERT_EQ(copy.active.count, 1);
    ASSERT_EQ(copy.deactivated.count, 1);
    EXPECT_NE(copy.active.first, active);
    EXPECT_EQ(copy.active.first->image_xscale, 5);
    EXPECT_EQ(copy.active.first->x, 3);
    EXPECT_TRUE(copy.deactivated.first->flags & INSTANCE_ON_DEACTIVATED_LIST);
}

TEST_F(RunningRoomTest, CreatingPlacesOnLayers)
{
    CInstance* a = CRoom_CreateInstance(room_, 1, 2, object_);
    EXPECT_EQ(a->id, 100001);
    EXPECT_EQ(Instance_FindById(a->id), a);
    EXPECT_EQ(Depths(), "0*");
    CInstance* b = Room_CreateInstanceAtDepth(room_, 0, 0, -30, object_);
    EXPECT_EQ(b->depth, -30);
    EXPECT_EQ(Depths(), "-30* 0*");
    CLayer* named = Layer_Create(room_, 500, "Named");
    CInstance* c = Room_CreateInstanceOnLayer(room_, 0, 0, named, object_);
    EXPECT_EQ(c->layer, named->id);
    EXPECT_EQ(c->depth, 500);
    EXPECT_EQ(Room_CreateInstanceOnLayer(room_, 0, 0, nullptr, object_), nullptr);
    EXPECT_EQ(Ids(room_->active), (std::vector<int32_t>{a->id, b->id, c->id}));

    // An object without a collision role whose ancestor has one takes part by descent.
    CObject* parent = Object_Lookup(object_);
    parent->flags |= OBJECT_COLLISION_EVENTS;
    const int32_t childIndex = Object_AddNew();
    CObject* child = Object_Lookup(childIndex);
    child->parent = parent;
    CRoom_CreateInstance(room_, 0, 0, childIndex);
    EXPECT_TRUE(child->flags & OBJECT_COLLISION_BY_DESCENT);
}

TEST_F(RunningRoomTest, ActivationMovesBetweenTheLists)
{
    CInstance* a = CRoom_CreateInstance(room_, 0, 0, object_);
    CInstance* b = CRoom_CreateInstance(room_, 0, 0, object_);
    CLayerElementBase* s = LayerManager_NewElement(kLayerElementSprite);
    Layer_AddElement(room_, Layer_Find(room_, a->layer), s, false);
    const CObject* o = Object_Lookup(object_);
    EXPECT_EQ(o->instances.count, 2);
    a->flags |= INSTANCE_DEACTIVATED;
    CRoom_UpdateActiveLists(room_);
    EXPECT_EQ(Ids(room_->active), (std::vector<int32_t>{b->id}));
    EXPECT_EQ(Ids(room_->deactivated), (std::vector<int32_t>{a->id}));
    EXPECT_TRUE(a->flags & INSTANCE_ON_DEACTIVATED_LIST);
    EXPECT_EQ(o->instances.count, 1);
    EXPECT_EQ(Layer_Find(room_, a->layer)->last, Layer_FindInstanceElement(room_, a->id));
    a->flags &= ~INSTANCE_DEACTIVATED;
    CRoom_UpdateActiveLists(room_);
    EXPECT_EQ(Ids(room_->active), (std::vector<int32_t>{b->id, a->id}));
    EXPECT_FALSE(a->flags & INSTANCE_ON_DEACTIVATED_LIST);
    EXPECT_EQ(o->instances.count, 2);
    EXPECT_EQ(Layer_Find(room_, a->layer)->first, Layer_FindInstanceElement(room_, a->id));
}

TEST_F(RunningRoomTest, DestroyedInstancesAreFreed)
{
    CInstance* a = CRoom_CreateInstance(room_, 0, 0, object_);
    CInstance* b = Room_CreateInstanceAtDepth(room_, 0, 0, 40, object_);
    CInstance* c = CRoom_CreateInstance(room_, 0, 0, object_);
    CInstance* d = CRoom_CreateInstance(room_, 0, 0, object_);
    CWeakRef* watchB = Watch(b);
    b->flags |= INSTANCE_DESTROYED;
    // Deferred destroys end once stamped before the sync frame: c's is due, d's not yet.
    c->flags |= INSTANCE_DESTROY_PENDING;
    c->destroyRequestFrame = 4;
    d->flags |= INSTANCE_DESTROY_PENDING;
    d->destroyRequestFrame = 5;
    Run_SetSyncFrame(5);
    CRoom_FreeDestroyedInstances(room_, false);
    Run_SetSyncFrame(0);
    EXPECT_EQ(Ids(room_->active), (std::vector<int32_t>{a->id, d->id}));
    EXPECT_EQ(Instance_FindById(b->id), nullptr);
    EXPECT_EQ(Instance_FindById(c->id), nullptr);
    d->flags = (d->flags & ~INSTANCE_DESTROY_PENDING) | INSTANCE_DESTROYED;
    CRoom_FreeDestroyedInstances(room_, false);
    EXPECT_EQ(Depths(), "0*"); // b's on-demand layer went with it
    GC_Step(0);
    GC_Step(4);
    EXPECT_FALSE(Alive(watchB)); // no longer a root: the collector freed it
}

TEST_F(RunningRoomTest, UnlinkKeepsTheInstanceAlive)
{
    CInstance* a = CRoom_CreateInstance(room_, 0, 0, object_);
    CWeakRef* watch = Watch(a);
    CRoom_UnlinkInstance(room_, a);
    EXPECT_EQ(room_->active.count, 0);
    EXPECT_EQ(Instance_FindById(a->id), nullptr);
    EXPECT_FALSE(a->flags & INSTANCE_ON_LAYER);
    EXPECT_EQ(Object_Lookup(object_)->instances.count, 1); // still in its object's list
    GC_Step(0);
    GC_Step(4);
    EXPECT_TRUE(Alive(watch)); // still a root
    // Back in a room.
    CRoom_AddInstance(room_, a);
    EXPECT_EQ(Instance_FindById(a->id), a);
    EXPECT_TRUE(a->flags & INSTANCE_ON_LAYER);

    CRoom_RemoveInstance(room_, a);
    EXPECT_EQ(room_->active.count, 0);
}

TEST_F(RunningRoomTest, FreeingListsAndManagedInstances)
{
    CInstance* a = CRoom_CreateInstance(room_, 0, 0, object_);
    CInstance* managed = CRoom_CreateInstance(room_, 0, 0, object_);
    managed->flags |= INSTANCE_MANAGED | INSTANCE_PERSISTENT;
    CInstance* held = CRoom_CreateInstance(room_, 0, 0, object_);
    held->flags |= INSTANCE_DEACTIVATED;
    CRoom_UpdateActiveLists(room_);
    CRoom_FreeManagedInstances(room_);
    EXPECT_EQ(Ids(room_->active), (std::vector<int32_t>{a->id}));
    EXPECT_FALSE(managed->flags & INSTANCE_PERSISTENT);
    CRoom_FreeDeactivatedInstances(room_);
    EXPECT_EQ(room_->deactivated.count, 0);
    EXPECT_EQ(room_->active.count, 1);
    CRoom_FreeActiveInstances(room_);
    EXPECT_EQ(room_->active.count, 0);
    EXPECT_EQ(Instance_IdMapCount(), 0);
    EXPECT_EQ(Depths(), ""); // every on-demand layer emptied and deleted
}

TEST_F(RunningRoomTest, BackgroundsAndLayersScroll)
{
    room_->backgrounds[2].hspeed = 1.5f;
    room_->backgrounds[2].vspeed = -2;
    CRoom_ScrollBackgrounds(room_);
    EXPECT_EQ(room_->backgrounds[2].x, 1.5f);
    EXPECT_EQ(room_->backgrounds[2].y, -2);

    // Sprite 3 has 4 frames.
    g_InstanceHooks.spriteShape = [](int32_t sprite, SpriteShape* out) {
        *out = SpriteShape{};
        out->frameCount = 4;
        return sprite == 3;
    };
    CLayer* layer = Layer_Create(room_, 0, "L");
    layer->hSpeed = 2;
    auto background = [&](float index, float speed, int32_t speedType) {
        auto* e = static_cast<CLayerBackgroundElement*>(LayerManager_NewElement(kLayerElementBackground));
        e->background = static_cast<CLayerBackground*>(Memory_Alloc(sizeof(CLayerBackground), MEM_HERE, true));
        *e->background = CLayerBackground{};
        e->background->sprite = 3;
        e->background->imageIndex = index;
        e->background->imageSpeed = speed;
        e->background->speedType = speedType;
        Layer_AddElement(room_, layer, e, false);
        return e->background;
    };
    CLayerBackground* perStep = background(3.5f, 0.5f, 1);
    CLayerBackground* backwards = background(0.25f, -0.5f, 1);
    CLayerBackground* perSecond = background(0, 30, 0);
    FrameTimer_SetFPS(&g_GameSpeedTimer, 60);
    CRoom_ScrollLayers(room_);
    EXPECT_EQ(layer->xOffset, 2);
    EXPECT_EQ(perStep->imageIndex, 0.0f); // 4.0 loses 4
    EXPECT_EQ(backwards->imageIndex, 3.75f);
    EXPECT_EQ(perSecond->imageIndex, 0.5f);

    // Elements after a deactivated instance are not animated; those before it are.
    Layer_PlaceInstance(room_, layer, Bare(0));
    CInstance* held = BareDeactivated(0);
    Layer_PlaceInstance(room_, layer, held); // at the back
    CLayerBackground* before = background(1, 1, 1);
    CLayerBackground* after = background(1, 1, 1);
    CLayerElementBase* afterElement = layer->first->next; // new elements join after the active instances
    ASSERT_EQ(static_cast<CLayerBackgroundElement*>(afterElement)->background, after);
    IntrusiveList_Remove(layer->first, layer->last, afterElement);
    IntrusiveList_InsertAfter(layer->first, layer->last, afterElement, layer->last);
    CRoom_ScrollLayers(room_);
    EXPECT_EQ(before->imageIndex, 2);
    EXPECT_EQ(after->imageIndex, 1);

    // A sprite element at 15 frames a second, twice its image speed, at 60 steps a second.
    g_UpdatePhaseHooks.spritePlayback = [](int32_t sprite, float* speed, bool* perGameFrame) {
        *speed = 15;
        *perGameFrame = false;
        return sprite == 3;
    };
    auto* sprite = static_cast<CLayerSpriteElement*>(LayerManager_NewElement(kLayerElementSprite));
    sprite->sprite = 3;
    sprite->imageSpeed = 2;
    sprite->imageIndex = 3.75f;
    Layer_AddElement(room_, layer, sprite, false);
    CRoom_ScrollLayers(room_);
    EXPECT_EQ(sprite->imageIndex, 0.25f); // 4.25 wraps once

    // A layer holding instances alone is passed over; an element joining it
    // is animated, and one leaving it no longer counts.
    CLayer* instances = Layer_Create(room_, 10, "I");
    Layer_PlaceInstance(room_, instances, Bare(0));
    EXPECT_EQ(instances->animatedCount, 0);
    auto* joining = static_cast<CLayerSpriteElement*>(LayerManager_NewElement(kLayerElementSprite));
    joining->sprite = 3;
    joining->imageSpeed = 2;
    const int32_t joined = Layer_AddElement(room_, instances, joining, false);
    CRoom_ScrollLayers(room_);
    EXPECT_EQ(joining->imageIndex, 0.5f);
    Layer_DeleteElement(room_, joined, false, false);
    EXPECT_EQ(instances->animatedCount, 0);
    EXPECT_EQ(instances->elementCount, 1);
    g_UpdatePhaseHooks.spritePlayback = nullptr;

    // Without layer mode the layers stand still.
    g_GameData.layeredMode = false;
    CRoom_ScrollLayers(room_);
    EXPECT_EQ(layer->xOffset, 8); // four steps scrolled it by 2 each
}

TEST_F(RunningRoomTest, FrameCountOfSprites)
{
    EXPECT_EQ(Sprite_GetFrameCount(3), 0); // no sprites
    g_InstanceHooks.spriteShape = [](int32_t sprite, SpriteShape* out) {
        *out = SpriteShape{};
        out->frameCount = 6;
        out->skeleton = sprite == 2;
        return sprite >= 1;
    };
    EXPECT_EQ(Sprite_GetFrameCount(1), 6);
    EXPECT_EQ(Sprite_GetFrameCount(2), 1); // a skeleton sprite without skeleton data
    static int s_freed = 0;
    g_InstanceHooks.skeletonCreate = [](int32_t) { return reinterpret_cast<CSkeletonAnimInstance*>(&s_freed); };
    g_InstanceHooks.skeletonFrames = [](const CSkeletonAnimInstance*, int32_t) { return 40; };
    g_InstanceHooks.skeletonFree = [](CSkeletonAnimInstance*) { ++s_freed; };
    EXPECT_EQ(Sprite_GetFrameCount(2), 40);
    EXPECT_EQ(s_freed, 1);
    g_InstanceHooks.skeletonCreate = nullptr;
    g_InstanceHooks.skeletonFrames = nullptr;
    g_InstanceHooks.skeletonFree = nullptr;
}

TEST_F(RunningRoomTest, TheLayerScriptInstanceLivesWhileTheRoomHoldsIt)
{
    CInstance* self = Layer_EnsureScriptInstance();
    ASSERT_NE(self, nullptr);
    CWeakRef* probe = Watch(self);
    for (int generation : {0, 4})
        GC_Step(generation);
    EXPECT_TRUE(Alive(probe)); // nothing but the room refers to it
    Layer_FreeScriptInstance();
    GC_Step(4);
    EXPECT_FALSE(Alive(probe));
}

TEST_F(RunningRoomTest, SetCurrentMakesTheRoomTheRunningOne)
{
    CRoom other;
    Room_SetCurrent(&other);
    EXPECT_EQ(g_RunRoom, &other);
    Room_SetCurrent(room_);
    EXPECT_EQ(g_RunRoom, room_);
}
