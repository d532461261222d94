#include "room_support.h"

#include "room/layer_build.h"

namespace {

class LayerBuildTest : public RoomTest {
protected:
    static RoomLayerRecord Layer(const char* name, int32_t id, int32_t type, int32_t depth)
    {
        RoomLayerRecord l;
        l.name = name;
        l.id = id;
        l.type = type;
        l.depth = depth;
        return l;
    }

    // One room with a layer of every kind and two without elements.
    static GameProject EveryKind()
    {
        RoomRecord r;
        r.name = "layers";
        RoomLayerRecord back = Layer("Back", 40, RoomLayerRecord::Background, 300);
        back.background = {true, true, 4, true, false, true, 0x80112233, 2.0f, 0.5f, 1};
        back.xOffset = 1.5f;
        back.vSpeed = -2.0f;
        back.visible = false;
        back.effectEnabled = false;
        RoomLayerRecord inst = Layer("Inst", 41, RoomLayerRecord::Instances, 0);
        inst.instances = {100001, 100002};
        RoomLayerRecord assets = Layer("Assets", 42, RoomLayerRecord::Assets, -100);
        assets.tiles.resize(1);
        assets.tiles[0] = {8, 9, 3, 16, 32, 16, 16, 5, 10000009, 2.0f, 3.0f, 0x40FF00FF};
        assets.sprites = {{"s1", 6, 10, 20, 1.0f, 1.0f, 0xFF00FF00, 0.25f, 1, 3.0f, 45.0f},
                          {"s2", 7, 0, 0, -1.0f, 1.0f, 0x10203040, 1.0f, 0, 0.0f, 0.0f}};
        assets.sequences = {{"q", 2, 5, 6, 1.0f, 2.0f, 0xFFFFFFFF, 1.5f, 1, 12.0f, 90.0f}};
        assets.particles = {{"p", 3, 7, 8, 0.5f, 0.5f, 0x7F000080, 30.0f}};
        RoomLayerRecord map = Layer("Map", 43, RoomLayerRecord::Tilemap, 100);
        map.tileset = 0;
        map.tilemapWidth = 3;
        map.tilemapHeight = 2;
        map.cells = {1, 2, 0x10000003, 4, 5, 6};
        RoomLayerRecord noMap = Layer("NoMap", 44, RoomLayerRecord::Tilemap, 100);
        noMap.tileset = -1;
        RoomLayerRecord odd = Layer("Odd", 45, 5, 100);
        odd.instances = {1};
        RoomLayerRecord fx = Layer("Fx", 46, RoomLayerRecord::Effect, 50);
        fx.effectType = "_filter_blur";
        r.layers = {back, inst, assets, map, noMap, odd, fx};
        GameProject p = Project();
        p.rooms.push_back(r);
        return p;
    }
};

TEST_F(LayerBuildTest, EveryLayerTypeBuildsItsElementsUnrealised)
{
    std::string out;
    ASSERT_TRUE(Load(EveryKind(), &out)) << out;
    CRoom* room = Room_Get(0);
    EXPECT_EQ(LayerDepths(room), (std::vector<int32_t>{-100, 0, 50, 100, 100, 100, 300}));
    EXPECT_GE(Layer_LastLoadedId(), 46);

    CLayer* back = Layer_FindByName(room, "Back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, 40);
    EXPECT_TRUE(GameData_Contains(back->name)); // names stay in the game data
    EXPECT_EQ(back->xOffset, 1.5f);
    EXPECT_EQ(back->vSpeed, -2.0f);
    EXPECT_FALSE(back->visible);
    EXPECT_FALSE(back->effectEnabled);
    EXPECT_FALSE(back->effectInForce);
    ASSERT_EQ(back->elementCount, 1);
    auto* bg = static_cast<CLayerBackgroundElement*>(back->first);
    ASSERT_EQ(bg->kind, kLayerElementBackground);
    EXPECT_EQ(bg->name, back->name);
    EXPECT_FALSE(bg->realised);
    const CLayerBackground& b = *bg->background;
    EXPECT_TRUE(b.visible && b.foreground && b.htiled && b.stretch);
    EXPECT_FALSE(b.vtiled);
    EXPECT_EQ(b.sprite, 4);
    EXPECT_EQ(b.blend, 0x112233u);
    EXPECT_FLOAT_EQ(b.alpha, 0x80 / 255.0f);
    EXPECT_EQ(b.imageIndex, 2.0f);
    EXPECT_EQ(b.imageSpeed, 0.5f);
    EXPECT_EQ(b.speedType, 1);
    EXPECT_EQ(b.xscale, 1.0f);

    CLayer* inst = Layer_Find(room, 41);
    ASSERT_EQ(inst->elementCount, 2);
    auto* ie = static_cast<CLayerInstanceElement*>(Layer_FindInstanceElement(room, 100002));
    ASSERT_NE(ie, nullptr);
    EXPECT_EQ(ie->layer, inst);
    EXPECT_EQ(ie->instance, nullptr); // bound at room start

    // Each element goes in front of the ones built before it.
    CLayer* assets = Layer_Find(room, 42);
    EXPECT_EQ(ElementKinds(assets), (std::vector<int32_t>{kLayerElementParticleSystem, kLayerElementSequence,
                                                          kLayerElementSprite, kLayerElementSprite,
                                                          kLayerElementTile}));
    auto* tile = static_cast<CLayerTileElement*>(assets->last);
    EXPECT_TRUE(tile->visible);
    EXPECT_EQ(tile->name, nullptr);
    EXPECT_EQ(tile->x, 8.0f);
    EXPECT_EQ(tile->sprite, 3);
    EXPECT_EQ(tile->left, 16);
    EXPECT_EQ(tile->top, 32);
    EXPECT_EQ(tile->yscale, 3.0f);
    EXPECT_EQ(tile->blend, 0xFF00FFu);
    EXPECT_FLOAT_EQ(tile->alpha, 0x40 / 255.0f);
    auto* s1 = static_cast<CLayerSpriteElement*>(assets->last->prev);
    EXPECT_STREQ(s1->name, "s1");
    EXPECT_EQ(s1->sprite, 6);
    EXPECT_EQ(s1->y, 20.0f);
    EXPECT_EQ(s1->imageIndex, 3.0f);
    EXPECT_EQ(s1->sequencePosition, 3.0f);
    EXPECT_EQ(s1->imageSpeed, 0.25f);
    EXPECT_EQ(s1->speedType, 1);
    EXPECT_EQ(s1->angle, 45.0f);
    EXPECT_EQ(s1->blend, 0x00FF00u);
    EXPECT_EQ(s1->alpha, 1.0f);
    auto* q = static_cast<CLayerSequenceElement*>(assets->first->next);
    EXPECT_STREQ(q->name, "q");
    EXPECT_EQ(q->sequence, 2);
    EXPECT_EQ(q->speedScale, 1.5f);
    EXPECT_EQ(q->headPosition, 12.0f);
    EXPECT_EQ(q->angle, 90.0f);
    EXPECT_EQ(q->instanceId, -1);
    auto* ps = static_cast<CLayerParticleElement*>(assets->first);
    EXPECT_EQ(ps->systemId, -1);
    EXPECT_EQ(ps->asset, 3);
    EXPECT_EQ(ps->blend, 0x000080u);
    EXPECT_EQ(ps->angle, 30.0f);

    CLayer* map = Layer_Find(room, 43);
    ASSERT_EQ(map->elementCount, 1);
    auto* t = static_cast<CLayerTilemapElement*>(map->first);
    EXPECT_EQ(t->tileset, 0);
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->height, 2);
    EXPECT_EQ(t->mask, 0x7FFFFFFFu);
    EXPECT_EQ(t->name, map->name);
    EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + 6), (std::vector<uint32_t>{1, 2, 0x10000003, 4, 5, 6}));
    EXPECT_EQ(Layer_Find(room, 44)->elementCount, 0); // tile set -1
    EXPECT_EQ(Layer_Find(room, 45)->elementCount, 0); // type 5
    ASSERT_NE(Layer_Find(room, 46)->effectDescription, nullptr);
    EXPECT_FALSE(Layer_Find(room, 46)->effectDescription->affectsSingleLayerOnly); // an effect layer
    EXPECT_STREQ(Layer_Find(room, 46)->effectDescription->type, "_filter_blur");
}

TEST_F(LayerBuildTest, EffectParametersFormEntriesByName)
{
    RoomRecord r;
    r.name = "fx";
    RoomLayerRecord l = Layer("Lit", 1, RoomLayerRecord::Instances, 0);
    l.effectType = "_filter_colourise";
    l.effectParams = {{0, "a", "1"}, {0, "a", "2"}, {1, "col", "#00FF0000"}, {2, "tex", "bg.png"},
                      {2, "img", "x.jpg"}, {0, "none", std::nullopt}, {2, "name", "hello"}};
    r.layers = {l};
    GameProject p = Project();
    p.rooms.push_back(r);
    ASSERT_TRUE(Load(p));
    const LayerEffectDescription* d = Layer_Find(Room_Get(0), 1)->effectDescription;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->affectsSingleLayerOnly);
    ASSERT_EQ(d->entryCount, 3);
    auto floats = [](const LayerEffectEntry& e) {
        return std::vector<float>(static_cast<float*>(e.values), static_cast<float*>(e.values) + e.valueCount);
    };
    EXPECT_STREQ(d->entries[0].name, "a");
    EXPECT_EQ(d->entries[0].valueKind, kEffectValueFloat);
    EXPECT_EQ(floats(d->entries[0]), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_STREQ(d->entries[1].name, "col");
    EXPECT_EQ(floats(d->entries[1]), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_STREQ(d->entries[2].name, "name");
    EXPECT_EQ(d->entries[2].valueKind, kEffectValueText);
    ASSERT_EQ(d->entries[2].valueCount, 1);
    EXPECT_STREQ(static_cast<char**>(d->entries[2].values)[0], "hello");

    LayerEffectDescription* copy = LayerEffect_Copy(d);
    EXPECT_NE(copy->entries[2].values, d->entries[2].values);
    EXPECT_STREQ(static_cast<char**>(copy->entries[2].values)[0], "hello");
    EXPECT_EQ(floats(copy->entries[1]), floats(d->entries[1]));
    LayerEffect_Free(copy);
}

TEST_F(LayerBuildTest, ANumberParameterThatIsNoNumberRaisesTheArgumentTypeError)
{
    RoomRecord r;
    r.name = "bad";
    RoomLayerRecord l = Layer("L", 1, RoomLayerRecord::Instances, 0);
    l.effectType = "fx";
    l.effectParams = {{0, "a", ".5"}};
    r.layers = {l};
    GameProject p = Project();
    p.rooms.push_back(r);
    std::string out;
    Load(p, &out);
    EXPECT_NE(out.find("expecting a Number (TBGF)"), std::string::npos) << out;
}

TEST_F(LayerBuildTest, CopiesKeepIdsAndOrderAndRealiseNothing)
{
    ASSERT_TRUE(Load(EveryKind()));
    CRoom* tmpl = Room_Get(0);
    CLayer* assets = Layer_Find(tmpl, 42);
    static_cast<CLayerSequenceElement*>(assets->first->next)->changedMask = 5;
    static_cast<CLayerSpriteElement*>(assets->last->prev)->imageIndex = 2.5f;

    CRoom running;
    Layer_CreateAtDepth(&running, 7); // replaced by the copy
    Layer_CopyRoomLayers(&running, tmpl);
    ASSERT_EQ(running.layerCount, tmpl->layerCount);
    for (CLayer *from = tmpl->layerFirst, *to = running.layerFirst; from != nullptr; from = from->next, to = to->next) {
        SCOPED_TRACE(from->name);
        EXPECT_EQ(to->id, from->id);
        EXPECT_EQ(to->depth, from->depth);
        EXPECT_EQ(to->name, from->name); // game-data names are shared
        EXPECT_EQ(to->visible, from->visible);
        EXPECT_EQ(Layer_Find(&running, to->id), to);
        std::vector<int32_t> reversed = ElementIds(from);
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(ElementIds(to), reversed); // each copy goes in front: the record's order comes back
        for (CLayerElementBase* e = to->first; e != nullptr; e = e->next) {
            EXPECT_FALSE(e->realised);
            EXPECT_EQ(Layer_FindElementWithLayer(&running, e->id, nullptr), e);
        }
    }
    CLayer* copyAssets = Layer_Find(&running, 42);
    auto* seq = static_cast<CLayerSequenceElement*>(copyAssets->last->prev);
    ASSERT_EQ(seq->kind, kLayerElementSequence);
    EXPECT_EQ(seq->changedMask, 0u);
    EXPECT_EQ(seq->headPosition, 12.0f);
    auto* sprite = static_cast<CLayerSpriteElement*>(copyAssets->first->next);
    ASSERT_EQ(sprite->kind, kLayerElementSprite);
    EXPECT_EQ(sprite->sequencePosition, 2.5f);

    auto* fromMap = static_cast<CLayerTilemapElement*>(Layer_Find(tmpl, 43)->first);
    auto* toMap = static_cast<CLayerTilemapElement*>(Layer_Find(&running, 43)->first);
    fromMap->mask = 0xFF;
    EXPECT_NE(toMap->cells, fromMap->cells);
    EXPECT_FALSE(GameData_Contains(toMap->cells));
    EXPECT_EQ(toMap->mask, 0x7FFFFFFFu);
    toMap->cells[0] = 99;
    EXPECT_EQ(fromMap->cells[0], 1u);
    EXPECT_NE(Layer_Find(&running, 46)->effectDescription, Layer_Find(tmpl, 46)->effectDescription);

    // Instance elements are bound only when the room starts.
    NewInstance(100001);
    CLayer* inst = Layer_Find(&running, 41);
    for (CLayerElementBase* e = inst->first; e != nullptr; e = e->next)
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->instance, nullptr);
    Layer_CreateSequenceInstance(&running, inst, Layer_FindInstanceElement(&running, 100001));
    EXPECT_EQ(instances_[100001].layerId, 41);
}

} // namespace
