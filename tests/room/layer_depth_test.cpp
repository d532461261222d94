#include "running_room_support.h"

namespace {

// The ids of a layer's elements, head first: instances as "i<instance id>", others as "e<element id>".
std::string Elements(const CLayer* layer)
{
    std::string out;
    for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next) {
        if (!out.empty())
            out += " ";
        if (e->kind == kLayerElementInstance)
            out += "i" + std::to_string(static_cast<const CLayerInstanceElement*>(e)->instanceId);
        else
            out += "e" + std::to_string(e->id);
    }
    return out;
}

std::string I(const CInstance* i) { return "i" + std::to_string(i->id); }

} // namespace

TEST_F(RunningRoomTest, PlacingByDepthMakesOnDemandLayers)
{
    CInstance* a = Bare(-0.7f);
    Layer_AddInstance(room_, a);
    EXPECT_EQ(Depths(), "0*");
    EXPECT_TRUE(a->flags & INSTANCE_ON_LAYER);
    EXPECT_EQ(a->depth, 0.0f); // the layer's depth
    EXPECT_EQ(Layer_FindInstanceLayerId(room_, a->id), a->layer);

    // A normal layer of the depth is not taken: an on-demand one goes after it.
    Layer_Create(room_, 150, "Normal");
    CInstance* b = Bare(150.9f);
    Layer_AddInstance(room_, b);
    EXPECT_EQ(Depths(), "0* 150 150*");
    // A second instance of the depth joins the on-demand layer at its head.
    CInstance* c = Bare(150);
    Layer_AddInstance(room_, c);
    EXPECT_EQ(LayerCount(), 3);
    EXPECT_EQ(Elements(Layer_Find(room_, b->layer)), I(c) + " " + I(b));

    // An instance with the id of an existing layer goes there.
    CLayer* normal = Layer_FindByName(room_, "Normal");
    CInstance* d = Bare(7);
    d->layer = normal->id;
    Layer_AddInstance(room_, d);
    EXPECT_EQ(d->layer, normal->id);
    EXPECT_EQ(d->depth, 150);

    // Outside layer mode nothing is placed.
    g_GameData.layeredMode = false;
    CInstance* e = Bare(3);
    Layer_AddInstance(room_, e);
    EXPECT_FALSE(e->flags & INSTANCE_ON_LAYER);
}

TEST_F(RunningRoomTest, PlacingTwice)
{
    CLayer* layer = Layer_Create(room_, 0, "L");
    CInstance* a = Bare(0);
    Layer_PlaceInstance(room_, layer, a);
    testing::internal::CaptureStdout();
    Layer_PlaceInstance(room_, layer, a); // marked as on a layer: nothing, silently
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(layer->elementCount, 1);

    // Not marked, but its element already holds it: refused with a line.
    a->flags &= ~INSTANCE_ON_LAYER;
    testing::internal::CaptureStdout();
    Layer_PlaceInstance(room_, layer, a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Attempting to add instance " + std::to_string(a->id) + " multiple times to a layer\n");
    EXPECT_EQ(layer->elementCount, 1);
}

TEST_F(RunningRoomTest, ARecordElementIsTakenOver)
{
    CLayer* layer = Layer_Create(room_, 40, "Instances");
    Layer_Create(room_, 0, "Other");
    // An element built from the room record before the instance existed.
    auto* element = static_cast<CLayerInstanceElement*>(LayerManager_NewElement(kLayerElementInstance));
    element->id = Layer_NewElementId();
    element->instanceId = 100077;
    Layer_InsertElement(room_, layer, element, false);
    CLayerElementBase* sprite = LayerManager_NewElement(kLayerElementSprite);
    Layer_AddElement(room_, layer, sprite, false);

    CInstance* i = Bare(0, 100077);
    i->flags |= INSTANCE_DEACTIVATED;
    Layer_PlaceInstance(room_, Layer_Find(room_, Layer_FindInstanceLayerId(room_, 100077)), i);
    EXPECT_EQ(element->instance, i);
    EXPECT_TRUE(element->realised);
    EXPECT_EQ(i->layer, layer->id);
    EXPECT_EQ(i->depth, 40);
    EXPECT_EQ(layer->elementCount, 2);
    EXPECT_EQ(layer->last, element); // a deactivated instance's element goes to the back
}

TEST_F(RunningRoomTest, RemovingTheLastInstanceDeletesOnlyOnDemandLayers)
{
    CLayer* normal = Layer_Create(room_, 5, "Normal");
    CInstance* a = Bare(5);
    Layer_PlaceInstance(room_, normal, a);
    CInstance* b = Bare(9);
    Layer_AddInstance(room_, b);
    EXPECT_EQ(Depths(), "5 9*");
    Layer_RemoveInstance(room_, a);
    Layer_RemoveInstance(room_, b);
    EXPECT_EQ(Depths(), "5");
    EXPECT_EQ(normal->elementCount, 0);
    EXPECT_EQ(a->layer, -1);
    EXPECT_FALSE(a->flags & INSTANCE_ON_LAYER);
    EXPECT_EQ(Layer_FindInstanceElement(room_, a->id), nullptr);

    // A layer id that names no layer: the instance is only marked off.
    a->flags |= INSTANCE_ON_LAYER;
    a->layer = 9999;
    Layer_RemoveInstance(room_, a);
    EXPECT_EQ(a->layer, -1);
    EXPECT_FALSE(a->flags & INSTANCE_ON_LAYER);
}

TEST_F(RunningRoomTest, ElementOnAnotherLayerIsAnIntegrityProblem)
{
    CLayer* one = Layer_Create(room_, 1, "One");
    CLayer* two = Layer_Create(room_, 2, "Two");
    CInstance* a = Bare(1);
    Layer_PlaceInstance(room_, one, a);
    testing::internal::CaptureStdout();
    Layer_RemoveInstanceElement(room_, two, a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Layer system integrity compromised, instance " +
                                                          std::to_string(a->id) + " not on layer " +
                                                          std::to_string(two->id) + "\n");
    EXPECT_EQ(one->elementCount, 1);
    EXPECT_TRUE(a->flags & INSTANCE_ON_LAYER);
}

TEST_F(RunningRoomTest, DepthChangeMovesAMergesOrReplaces)
{
    // Alone on an on-demand layer, a small change takes the layer along.
    CInstance* a = Bare(10);
    Layer_AddInstance(room_, a);
    const int32_t layerId = a->layer;
    a->depth = 25;
    Layer_OnInstanceDepthChange(room_, a);
    EXPECT_EQ(Depths(), "25*");
    EXPECT_EQ(a->layer, layerId);

    // A larger change puts the instance on a layer of the new depth; the emptied one goes.
    a->depth = 50;
    Layer_OnInstanceDepthChange(room_, a);
    EXPECT_EQ(Depths(), "50*");
    EXPECT_NE(a->layer, layerId);

    // Into an existing on-demand layer of the new depth: merged, the moving one disappears.
    CInstance* b = Bare(40);
    Layer_AddInstance(room_, b);
    const int32_t target = b->layer;
    EXPECT_EQ(Depths(), "40* 50*");
    a->depth = 40.5f;
    Layer_OnInstanceDepthChange(room_, a);
    EXPECT_EQ(Depths(), "40*");
    EXPECT_EQ(a->layer, target);
    EXPECT_EQ(Layer_Find(room_, target)->elementCount, 2);
    EXPECT_EQ(Layer_FindInstanceLayerId(room_, a->id), target);

    // Within the same whole depth nothing happens.
    a->depth = 40.9f;
    Layer_OnInstanceDepthChange(room_, a);
    EXPECT_EQ(Depths(), "40*");

    // Sharing the layer: the instance leaves it for a layer of its own depth.
    a->depth = 45;
    Layer_OnInstanceDepthChange(room_, a);
    EXPECT_EQ(Depths(), "40* 45*");

    // On a normal layer any change moves the instance to an on-demand layer.
    CLayer* normal = Layer_Create(room_, 100, "Normal");
    CInstance* c = Bare(100);
    Layer_PlaceInstance(room_, normal, c);
    c->depth = 101;
    Layer_OnInstanceDepthChange(room_, c);
    EXPECT_EQ(Depths(), "40* 45* 100 101*");
    EXPECT_EQ(normal->elementCount, 0);
}

TEST_F(RunningRoomTest, LayersMoveAroundEqualDepths)
{
    CLayer* a = Layer_Create(room_, 0, "a");
    CLayer* b = Layer_Create(room_, 100, "b");
    CLayer* c = Layer_Create(room_, 0, "c");
    auto order = [&] {
        std::string out;
        for (const CLayer* l = room_->layerFirst; l != nullptr; l = l->next)
            out += l->name;
        return out;
    };
    EXPECT_EQ(order(), "acb");
    Layer_SetDepth(room_, c, 100, true);
    EXPECT_EQ(order(), "abc"); // after the layer that already had 100
    Layer_SetDepth(room_, c, -50, true);
    EXPECT_EQ(order(), "cab");
    Layer_SetDepth(room_, c, 0, true);
    EXPECT_EQ(order(), "acb"); // after the layers that already had 0
    Layer_SetDepth(room_, a, 0, true);
    EXPECT_EQ(order(), "acb"); // the same depth: nothing moves
    Layer_SetDepth(room_, b, -10, false);
    EXPECT_EQ(order(), "bac");
    EXPECT_EQ(room_->layerCount, 3);
    (void)b;
}

TEST_F(RunningRoomTest, MergingSplicesTheGroups)
{
    // Moving layer: active instance A, sprite S, deactivated D.
    CLayer* moving = Layer_CreateAtDepth(room_, 10);
    CInstance* a = Bare(10);
    CInstance* d = BareDeactivated(10);
    Layer_PlaceInstance(room_, moving, d);
    Layer_PlaceInstance(room_, moving, a);
    CLayerElementBase* s = LayerManager_NewElement(kLayerElementSprite);
    Layer_AddElement(room_, moving, s, false);
    // Target: active B, tile T, deactivated E.
    CLayer* target = Layer_CreateAtDepth(room_, 20);
    CInstance* b = Bare(20);
    CInstance* e = BareDeactivated(20);
    Layer_PlaceInstance(room_, target, e);
    Layer_PlaceInstance(room_, target, b);
    CLayerElementBase* t = LayerManager_NewElement(kLayerElementTile);
    Layer_AddElement(room_, target, t, false);
    EXPECT_EQ(Elements(moving), I(a) + " e" + std::to_string(s->id) + " " + I(d));
    EXPECT_EQ(Elements(target), I(b) + " e" + std::to_string(t->id) + " " + I(e));

    const int32_t movingId = moving->id;
    Layer_SetDepth(room_, moving, 20, true);
    EXPECT_EQ(Layer_Find(room_, movingId), nullptr);
    EXPECT_EQ(Depths(), "20*");
    EXPECT_EQ(Elements(target), I(a) + " " + I(b) + " e" + std::to_string(s->id) + " e" + std::to_string(t->id) +
                                    " " + I(d) + " " + I(e));
    EXPECT_EQ(target->elementCount, 6);
    for (CInstance* i : {a, d})
        EXPECT_EQ(i->layer, target->id);
    EXPECT_EQ(s->layer, target);
    CLayer* found = nullptr;
    EXPECT_EQ(Layer_FindElementWithLayer(room_, s->id, &found), s); // ids and hash entries stay
    EXPECT_EQ(found, target);

    // Merging is only for on-demand layers.
    CLayer* normal = Layer_Create(room_, 30, "n");
    Layer_SetDepth(room_, normal, 20, true);
    EXPECT_EQ(Depths(), "20 20*"); // not merged: before the layer that had the depth
}

TEST_F(RunningRoomTest, ReorderFollowsTheDeactivatedFlag)
{
    CLayer* layer = Layer_Create(room_, 0, "L");
    CInstance* a = Bare(0);
    CInstance* b = Bare(0);
    Layer_PlaceInstance(room_, layer, a);
    Layer_PlaceInstance(room_, layer, b);
    CLayerElementBase* s = LayerManager_NewElement(kLayerElementSprite);
    Layer_AddElement(room_, layer, s, false);
    EXPECT_EQ(Elements(layer), I(b) + " " + I(a) + " e" + std::to_string(s->id));
    b->flags |= INSTANCE_DEACTIVATED;
    Layer_ReorderInstanceElement(room_, b);
    EXPECT_EQ(Elements(layer), I(a) + " e" + std::to_string(s->id) + " " + I(b));
    b->flags &= ~INSTANCE_DEACTIVATED;
    Layer_ReorderInstanceElement(room_, b);
    EXPECT_EQ(Elements(layer), I(b) + " " + I(a) + " e" + std::to_string(s->id));
}

TEST_F(RunningRoomTest, RoomStartPutsEveryInstanceOnALayer)
{
    CLayer* layer = Layer_Create(room_, 0, "L");
    CLayerElementBase* s = LayerManager_NewElement(kLayerElementSprite);
    Layer_AddElement(room_, layer, s, false);
    // Deactivated after it was placed at the head: the start moves it back.
    CInstance* deactivated = Bare(0);
    Layer_PlaceInstance(room_, layer, deactivated);
    deactivated->flags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(Elements(layer), I(deactivated) + " e" + std::to_string(s->id));
    CInstance* loose = CRoom_CreateInstance(room_, 0, 0, object_);
    Layer_RemoveInstance(room_, loose); // in the room, on no layer
    loose->depth = 33;
    CRoom_CreateLayerSequences(room_);
    EXPECT_TRUE(s->realised);
    EXPECT_EQ(Depths(), "0 33*");
    EXPECT_TRUE(loose->flags & INSTANCE_ON_LAYER);
    EXPECT_EQ(Elements(layer), "e" + std::to_string(s->id) + " " + I(deactivated));
}
