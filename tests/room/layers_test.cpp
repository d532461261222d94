#include "room_support.h"

namespace {

class LayersTest : public RoomTest {
protected:
    LayersTest() { LayerManager_InitPools(); }

    template <class T>
    static T* New(int32_t kind)
    {
        return static_cast<T*>(LayerManager_NewElement(kind));
    }
    CLayerInstanceElement* InstanceElement(int32_t instanceId)
    {
        auto* e = New<CLayerInstanceElement>(kLayerElementInstance);
        e->instanceId = instanceId;
        return e;
    }

    CRoom room_;
};

TEST_F(LayersTest, LayersSortByDepthAndAreFoundByIdAndName)
{
    CLayer* a = Layer_Create(&room_, 0, "Alpha");
    CLayer* b = Layer_Create(&room_, 100, "Beta");
    CLayer* c = Layer_Create(&room_, 0, nullptr);
    EXPECT_EQ(room_.layerFirst, a);
    EXPECT_EQ(a->next, c); // after every layer of equal depth
    EXPECT_EQ(room_.layerLast, b);
    EXPECT_EQ(room_.layerCount, 3);
    EXPECT_LT(a->id, b->id);
    EXPECT_LT(b->id, c->id);
    EXPECT_EQ(Layer_Find(&room_, b->id), b);
    EXPECT_EQ(Layer_Find(&room_, c->id + 1000), nullptr);
    EXPECT_EQ(Layer_Find(nullptr, b->id), nullptr);
    EXPECT_EQ(Layer_FindByName(&room_, "BETA"), b); // ignoring case
    EXPECT_EQ(Layer_FindByName(&room_, ""), nullptr);
    EXPECT_EQ(c->name, nullptr); // nameless layers never match a name

    // By depth: an exact layer, none, or a layer made on demand.
    auto* s = New<CLayerSpriteElement>(kLayerElementSprite);
    EXPECT_EQ(Layer_AddElementAtDepth(&room_, 50, s, false, false), -1);
    EXPECT_EQ(s->layer, nullptr);
    EXPECT_GE(Layer_AddElementAtDepth(&room_, 100, s, false, false), 0);
    EXPECT_EQ(s->layer, b);
    auto* i1 = InstanceElement(1);
    auto* i2 = InstanceElement(2);
    Layer_AddElementAtDepth(&room_, 100, i1, false, true);
    CLayer* onDemand = i1->layer;
    ASSERT_NE(onDemand, b);
    EXPECT_TRUE(onDemand->createdOnDemand);
    EXPECT_EQ(onDemand->prev, b);
    Layer_AddElementAtDepth(&room_, 100, i2, false, true);
    EXPECT_EQ(i2->layer, onDemand);
    EXPECT_EQ(LayerDepths(&room_), (std::vector<int32_t>{0, 0, 100, 100}));

    // Deleting the last element of an on-demand layer deletes it when asked.
    Layer_DeleteElement(&room_, i1->id, true, false);
    EXPECT_EQ(Layer_Find(&room_, onDemand->id), onDemand);
    const int32_t onDemandId = onDemand->id;
    Layer_DeleteElement(&room_, i2->id, true, false);
    EXPECT_EQ(Layer_Find(&room_, onDemandId), nullptr);
    EXPECT_EQ(room_.layerCount, 3);
}

TEST_F(LayersTest, IdsContinueAboveTheLargestLoadedAndElementIdsAreNeverReused)
{
    Layer_SetLastLoadedId(Layer_NewId() + 500);
    const int32_t loaded = Layer_LastLoadedId();
    Layer_RaiseLoadedId(loaded - 100); // lower ids leave it
    EXPECT_EQ(Layer_LastLoadedId(), loaded);
    CLayer* layer = Layer_Create(&room_, 0, "x");
    EXPECT_EQ(layer->id, loaded + 1);
    EXPECT_EQ(Layer_Create(&room_, 0, "y")->id, loaded + 2);

    const int32_t first = Layer_AddElement(&room_, layer, New<CLayerSpriteElement>(kLayerElementSprite), false);
    Layer_DeleteElement(&room_, first, false, false);
    const int32_t second = Layer_AddElement(&room_, layer, New<CLayerSpriteElement>(kLayerElementSprite), false);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Layer_FindElementWithLayer(&room_, first, nullptr), nullptr);
    CLayer* found = nullptr;
    EXPECT_NE(Layer_FindElementWithLayer(&room_, second, &found), nullptr);
    EXPECT_EQ(found, layer);
    EXPECT_EQ(room_.elementCache->id, second);
}

TEST_F(LayersTest, ElementsKeepTheirThreeGroups)
{
    CLayer* layer = Layer_Create(&room_, 0, "groups");
    NewInstance(100001);
    NewInstance(100002);
    NewInstance(100003, kInstanceDeactivated | kInstanceInDeactivatedList);
    const int32_t a = Layer_AddElement(&room_, layer, InstanceElement(100001), true);
    const int32_t bb = Layer_AddElement(&room_, layer, InstanceElement(100002), true);
    const int32_t s1 = Layer_AddElement(&room_, layer, New<CLayerSpriteElement>(kLayerElementSprite), false);
    auto* d = InstanceElement(100003);
    d->id = Layer_NewElementId();
    Layer_InsertElement(&room_, layer, d, true); // held in the deactivated list: at the back
    const int32_t s2 = Layer_AddElement(&room_, layer, New<CLayerSpriteElement>(kLayerElementSprite), false);
    EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{bb, a, s2, s1, d->id}));
    EXPECT_EQ(layer->elementCount, 5);
    EXPECT_EQ(Layer_FindInstanceElement(&room_, 100003), d);

    // A deactivated instance ends the leading run.
    Fake(static_cast<CLayerInstanceElement*>(Layer_FindInstanceElement(&room_, 100002))->instance)->flags |=
        kInstanceDeactivated;
    const int32_t s3 = Layer_AddElement(&room_, layer, New<CLayerTilemapElement>(kLayerElementTilemap), false);
    EXPECT_EQ(ElementIds(layer).front(), s3);
}

TEST_F(LayersTest, InstanceElementsBindTheirInstanceAndAMovedInstanceKeepsOneElement)
{
    CLayer* first = Layer_Create(&room_, 0, "first");
    CLayer* second = Layer_Create(&room_, 10, "second");
    FakeInstance* inst = NewInstance(100001);
    auto* missing = InstanceElement(100099);
    Layer_AddElement(&room_, first, missing, true);
    EXPECT_FALSE(missing->realised); // no live instance has the id

    auto* e1 = InstanceElement(100001);
    Layer_AddElement(&room_, first, e1, true);
    EXPECT_TRUE(e1->realised);
    EXPECT_EQ(Fake(e1->instance), inst);
    EXPECT_EQ(inst->layerId, first->id);
    EXPECT_TRUE(inst->flags & kInstanceOnLayer);

    const int32_t before = first->elementCount;
    auto* e2 = InstanceElement(100001);
    const int32_t e1Id = e1->id;
    Layer_AddElement(&room_, second, e2, true);
    EXPECT_EQ(first->elementCount, before - 1); // the older element went back to its pool
    EXPECT_EQ(Layer_FindElementWithLayer(&room_, e1Id, nullptr), nullptr);
    EXPECT_EQ(inst->layerId, second->id);
    EXPECT_EQ(Layer_FindInstanceElement(&room_, 100001), e2);

    Layer_ReleaseElementInstance(&room_, e2);
    EXPECT_FALSE(e2->realised);
    EXPECT_EQ(e2->instance, nullptr);
    EXPECT_EQ(inst->layerId, -1);
    EXPECT_FALSE(inst->flags & kInstanceOnLayer);
    Layer_CreateSequenceInstance(&room_, second, e2); // realised again
    EXPECT_EQ(inst->layerId, second->id);

    // Freeing without destruction takes the instance off the layer and leaves it alive.
    Layer_DeleteElement(&room_, e2->id, false, false);
    EXPECT_EQ(inst->layerId, -1);
    EXPECT_TRUE(destroyed_.empty());
    EXPECT_EQ(Layer_FindInstanceElement(&room_, 100001), nullptr);
}

TEST_F(LayersTest, TileBlocksParticlesSequencesAndPlainKindsRealiseAndRelease)
{
    CLayer* layer = Layer_Create(&room_, 0, "kinds");
    const int64_t inUse = LayerManager_RecordsInUse();

    // Tile block: 40 source items become two item blocks.
    auto* block = New<CLayerTileBlockElement>(kLayerElementTileBlock);
    block->source = static_cast<CTileBlockSource*>(
        Memory_Alloc(sizeof(CTileBlockSource) + 40 * sizeof(CTileBlockSourceItem), MEM_HERE, true));
    block->source->count = 40;
    for (int i = 0; i < 40; ++i)
        block->source->Items()[i] = {i, -i, 3, 0, 0, 16, 16, 7, 500 + i, 1.0f, 2.0f, 0x33ABCDEFu};
    Layer_AddElement(&room_, layer, block, true);
    EXPECT_TRUE(block->realised);
    EXPECT_EQ(block->itemCount, 40);
    ASSERT_EQ(block->blockCount, 2);
    EXPECT_EQ(block->firstBlock->used, 32);
    EXPECT_EQ(block->lastBlock->used, 8);
    const CTileBlockItem& item = block->lastBlock->items[7];
    EXPECT_EQ(item.x, 39.0f);
    EXPECT_EQ(item.depth, 7.0f);
    EXPECT_EQ(item.blend, 0xABCDEFu);
    EXPECT_FLOAT_EQ(item.alpha, 0x33 / 255.0f);
    EXPECT_TRUE(item.visible);
    Layer_ReleaseElementInstance(&room_, block);
    EXPECT_FALSE(block->realised);
    EXPECT_EQ(block->firstBlock, nullptr);
    EXPECT_EQ(LayerManager_RecordsInUse(), inUse + 1);

    // Particle systems: made from their asset once.
    static std::vector<std::pair<int32_t, int32_t>> made;
    made.clear();
    g_LayerHooks.particleSystemCreate = [](CLayerParticleElement* e, int32_t layerId) {
        made.emplace_back(e->asset, layerId);
        e->systemId = 40 + e->asset;
    };
    auto* ps = New<CLayerParticleElement>(kLayerElementParticleSystem);
    ps->asset = 2;
    Layer_AddElement(&room_, layer, ps, true);
    auto* none = New<CLayerParticleElement>(kLayerElementParticleSystem);
    Layer_AddElement(&room_, layer, none, true);
    EXPECT_TRUE(ps->realised && none->realised);
    EXPECT_EQ(ps->systemId, 42);
    Layer_ReleaseElementInstance(&room_, ps);
    Layer_CreateSequenceInstance(&room_, layer, ps); // a system already made is kept
    EXPECT_EQ(made, (std::vector<std::pair<int32_t, int32_t>>{{2, layer->id}}));

    // Sequences: a failed instance leaves the element unrealised, to be tried again.
    static int32_t nextInstance;
    static std::vector<std::pair<int32_t, int>> events;
    static std::vector<int32_t> freed;
    nextInstance = -1;
    events.clear();
    freed.clear();
    g_LayerHooks.sequenceInstanceCreate = [](const CLayerSequenceElement*) { return nextInstance; };
    g_LayerHooks.sequenceInstanceEvent = [](int32_t id, int event) { events.emplace_back(id, event); };
    g_LayerHooks.sequenceInstanceFree = [](int32_t id) { freed.push_back(id); };
    auto* seq = LayerManager_NewSequenceElement();
    seq->sequence = 3;
    testing::internal::CaptureStdout();
    Layer_AddElement(&room_, layer, seq, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Couldn't create new sequence instance for layer element"),
              std::string::npos);
    EXPECT_FALSE(seq->realised);
    EXPECT_EQ(room_.sequenceElementIds.count, 0);
    nextInstance = 7;
    Layer_CreateSequenceInstance(&room_, layer, seq);
    EXPECT_TRUE(seq->realised);
    EXPECT_EQ(seq->instanceId, 7);
    ASSERT_EQ(room_.sequenceElementIds.count, 1);
    EXPECT_EQ(room_.sequenceElementIds[0], seq->id);
    Layer_ReleaseElementInstance(&room_, seq);
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int>>{{7, 0}, {7, 12}}));
    EXPECT_EQ(freed, (std::vector<int32_t>{7}));
    EXPECT_EQ(room_.sequenceElementIds.count, 0);

    // Kinds with no run-time state only change their flag.
    for (int32_t kind : {kLayerElementBackground, kLayerElementSprite, kLayerElementTilemap, kLayerElementTile}) {
        CLayerElementBase* e = LayerManager_NewElement(kind);
        Layer_AddElement(&room_, layer, e, true);
        EXPECT_TRUE(e->realised) << kind;
        Layer_ReleaseElementInstance(&room_, e);
        EXPECT_FALSE(e->realised) << kind;
    }
    EXPECT_EQ(LayerManager_NewElement(9), nullptr);

    // Room end releases every element and frees nothing; clearing gives every record back.
    Layer_CreateSequenceInstance(&room_, layer, seq);
    Layer_EndRoom(&room_);
    for (CLayerElementBase* e = layer->first; e != nullptr; e = e->next)
        EXPECT_FALSE(e->realised);
    EXPECT_EQ(freed.size(), 2u);
    Layer_ClearRoomLayers(&room_);
    EXPECT_EQ(LayerManager_RecordsInUse(), inUse - 1);
}

TEST_F(LayersTest, DeletingALayerDestroysItsInstancesWithoutRecursing)
{
    const int64_t inUse = LayerManager_RecordsInUse();
    CLayer* layer = Layer_Create(&room_, 0, "doomed");
    CLayer* other = Layer_Create(&room_, 5, "other");
    for (int32_t id : {100001, 100002, 100003, 100004}) {
        NewInstance(id);
        Layer_AddElement(&room_, layer, InstanceElement(id), true);
    }
    auto* spare = InstanceElement(kLayerInstanceNoDestroy);
    Layer_AddElement(&room_, layer, spare, false);
    const int32_t otherElement = Layer_AddElement(&room_, other, InstanceElement(100001), false);
    const int32_t layerId = layer->id;
    // The first Destroy event deletes the same layer again and frees one more of its elements.
    onDestroy_ = [&](int32_t id) {
        if (id != 100004)
            return;
        Layer_Delete(&room_, layerId);
        Layer_DeleteElement(&room_, Layer_FindInstanceElement(&room_, 100002)->id, false, true);
    };
    Layer_Delete(&room_, layerId);
    EXPECT_EQ(Layer_Find(&room_, layerId), nullptr);
    std::sort(destroyed_.begin(), destroyed_.end());
    EXPECT_EQ(destroyed_, (std::vector<int32_t>{100001, 100002, 100003, 100004}));
    EXPECT_EQ(room_.layerCount, 1);
    EXPECT_NE(Layer_FindElementWithLayer(&room_, otherElement, nullptr), nullptr);
    Layer_Delete(&room_, other->id);
    EXPECT_EQ(LayerManager_RecordsInUse(), inUse);
}

TEST_F(LayersTest, TilemapsResizeKeepingTheOverlap)
{
    auto* t = New<CLayerTilemapElement>(kLayerElementTilemap);
    Tilemap_Resize(t, 2, 3);
    for (int i = 0; i < 6; ++i)
        t->cells[i] = uint32_t(i + 1);
    uint32_t* cells = t->cells;
    Tilemap_Resize(t, 2, 3); // the same size: nothing happens
    EXPECT_EQ(t->cells, cells);

    Tilemap_Resize(t, 0, 5);
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->height, 5);
    EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + 5), (std::vector<uint32_t>{1, 3, 5, 0, 0}));

    Tilemap_Resize(t, 3, 2);
    EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + 6), (std::vector<uint32_t>{1, 0, 0, 3, 0, 0}));
    CLayer* layer = Layer_Create(&room_, 0, "map");
    Layer_AddElement(&room_, layer, t, false);
    Layer_ClearRoomLayers(&room_); // frees the cells with the element
}

TEST_F(LayersTest, TheLayerBuiltInsRoomIsTheTargetRoomWhenOneExists)
{
    GameProject p = Project();
    p.rooms.resize(2);
    p.rooms[0].name = "a";
    p.rooms[1].name = "b";
    ASSERT_TRUE(Load(p));
    CRoom running;
    g_RunRoom = &running;
    EXPECT_EQ(Room_GetCurrentOrTarget(), &running);
    g_LayerTargetRoom = 1;
    EXPECT_EQ(Room_GetCurrentOrTarget(), Room_Get(1));
    g_LayerTargetRoom = 7;
    EXPECT_EQ(Room_GetCurrentOrTarget(), &running);
    g_RunRoom = nullptr;
}

} // namespace
