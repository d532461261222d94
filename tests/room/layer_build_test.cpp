#include "room_support.h"

#include "mutate.h"
#include "code/code_list_dump.h"
#include "room/layer_build.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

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

// --- layers built on first use against layers built at load --------------------------------------

// Everything of a room's layers a game can see: each layer's fields, each
// element's id, kind and fields in list order, and the look-ups by layer id,
// element id and instance id.
std::string DumpRoomLayers(CRoom* room)
{
    std::ostringstream o;
    o << "layers " << room->layerCount << " elements " << room->elementHash.used << "\n";
    const auto text = [](const char* t) { return t != nullptr ? std::string(t) : std::string("(null)"); };
    for (CLayer* l = room->layerFirst; l != nullptr; l = l->next) {
        o << " layer " << l->id << " " << text(l->name) << " depth " << l->depth << " at " << l->xOffset << ","
          << l->yOffset << " speed " << l->hSpeed << "," << l->vSpeed << " visible " << l->visible << " effect "
          << l->effectEnabled << l->effectInForce << " found " << (Layer_Find(room, l->id) == l) << "\n";
        if (const LayerEffectDescription* d = l->effectDescription)
            o << "  description " << text(d->type) << " " << d->entryCount << " " << d->affectsSingleLayerOnly << "\n";
        for (CLayerElementBase* e = l->first; e != nullptr; e = e->next) {
            o << "  element " << e->id << " kind " << e->kind << " " << text(e->name) << " realised " << e->realised
              << " found " << (Layer_FindElementWithLayer(room, e->id, nullptr) == e) << " on " << (e->layer == l);
            switch (e->kind) {
            case kLayerElementBackground: {
                const CLayerBackground& b = *static_cast<CLayerBackgroundElement*>(e)->background;
                o << " sprite " << b.sprite << " " << b.visible << b.foreground << b.htiled << b.vtiled << b.stretch
                  << " " << b.blend << " " << b.alpha << " " << b.imageIndex << " " << b.imageSpeed << " "
                  << b.speedType;
                break;
            }
            case kLayerElementInstance: {
                const int32_t id = static_cast<CLayerInstanceElement*>(e)->instanceId;
                o << " instance " << id << " found " << (Layer_FindInstanceElement(room, id) != nullptr);
                break;
            }
            case kLayerElementSprite: {
                const auto* s = static_cast<CLayerSpriteElement*>(e);
                o << " sprite " << s->sprite << " at " << s->x << "," << s->y << " scale " << s->xscale << ","
                  << s->yscale << " " << s->blend << " " << s->alpha << " " << s->imageIndex << " "
                  << s->sequencePosition << " " << s->imageSpeed << " " << s->speedType << " " << s->angle;
                break;
            }
            case kLayerElementTile: {
                const auto* t = static_cast<CLayerTileElement*>(e);
                o << " tile " << t->sprite << " at " << t->x << "," << t->y << " " << t->left << "," << t->top << " "
                  << t->width << "x" << t->height << " scale " << t->xscale << "," << t->yscale << " " << t->blend
                  << " " << t->alpha << " " << t->visible;
                break;
            }
            case kLayerElementSequence: {
                const auto* q = static_cast<CLayerSequenceElement*>(e);
                o << " sequence " << q->sequence << " at " << q->x << "," << q->y << " " << q->speedScale << " "
                  << q->speedType << " " << q->headPosition << " " << q->angle << " " << q->blend << " " << q->alpha;
                break;
            }
            case kLayerElementParticleSystem: {
                const auto* p = static_cast<CLayerParticleElement*>(e);
                o << " particles " << p->asset << " at " << p->x << "," << p->y << " " << p->angle << " " << p->blend
                  << " " << p->alpha;
                break;
            }
            case kLayerElementTilemap: {
                const auto* t = static_cast<CLayerTilemapElement*>(e);
                uint64_t sum = 0;
                for (int64_t c = 0; t->cells != nullptr && c < int64_t(t->width) * t->height; ++c)
                    sum = sum * 31 + t->cells[c];
                o << " tilemap " << t->tileset << " " << t->width << "x" << t->height << " cells " << sum << " mask "
                  << t->mask;
                break;
            }
            default:
                break;
            }
            o << "\n";
        }
    }
    return o.str();
}

std::vector<uint8_t> ReadGameFile()
{
    std::ifstream in(GAME_DATA_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int32_t PeekNextElementId()
{
    const int32_t next = Layer_SwapNextElementId(0);
    Layer_SwapNextElementId(next);
    return next;
}

class LayersOnFirstUseTest : public LayerBuildTest {
protected:
    ~LayersOnFirstUseTest() override
    {
        Room_SetLayersOnFirstUse(true);
        CodeEntries_SetOnFirstUse(true);
    }

    // The file loaded with the layers built at load or on first use, from a
    // fresh element counter: the load's answer and output, the counters after
    // it, every room's layers (built last room first: the order of first use
    // must not matter) and the counters after that.
    std::string LoadAndDump(const std::vector<uint8_t>& file, bool onFirstUse)
    {
        Room_SetLayersOnFirstUse(onFirstUse);
        Layer_SwapNextElementId(0);
        Layer_SetLastLoadedId(0);
        // The placed instances' codes on the code table as the runner hooks it,
        // its entries made on first use or at once with the layers.
        g_RoomHooks.codeTableAdd = [](int32_t code) { return CodeTable_Add(code, 0); };
        g_RoomHooks.codeTableReserve = CodeTable_Reserve;
        g_RoomHooks.codeTableExpect = [](int32_t count) {
            expected_ = count;
            CodeTable_Expect(count);
        };
        expected_ = -1;
        g_RoomHooks.codeTableSet = [](int32_t position, int32_t code, uint64_t place) {
            CodeTable_Set(position, code, 0, place);
        };
        g_RoomHooks.compiledCodeBuiltIn = [] { return true; };
        CodeEntries_SetOnFirstUse(onFirstUse);
        const CCode* const before = g_pFirstCode;
        const int32_t listed = g_CodeListCount;
        file_ = file;
        std::string output;
        const bool ok = LoadBytes(&output);
        std::ostringstream o;
        o << "loaded " << ok << "\n" << output;
        if (onFirstUse) // the load lists none of the rooms' entries
            EXPECT_EQ(g_CodeListCount, listed);
        if (ok) { // a refused load ends the run: its words are all a game sees
            o << "next element id " << PeekNextElementId() << " largest layer id " << Layer_LastLoadedId()
              << " code table " << CodeTable_Count() << "\n";
            std::vector<std::string> rooms(static_cast<size_t>(Room_Count()));
            for (int32_t i = Room_Count() - 1; i >= 0; --i)
                if (CRoom* room = Room_Get(i))
                    rooms[size_t(i)] = std::string(Room_GetName(i)) + " " + DumpRoomLayers(room) +
                                       DumpPlacedInstances(room) + "\n";
            for (const std::string& r : rooms)
                o << r;
            o << "then next element id " << PeekNextElementId() << " largest layer id " << Layer_LastLoadedId()
              << "\nlist" << CodeList_Dump(before) << "\n";
        }
        CodeTable_Free();
        CodeEntries_SetOnFirstUse(true);
        return o.str();
    }

    static inline int32_t expected_ = -1; // the positions the last load's rooms said they could take

    // The room's creation code and its placed instances' records and codes.
    static std::string DumpPlacedInstances(const CRoom* room)
    {
        const auto entry = [](int32_t position) {
            const CCode* c = CodeEntry_Get(position);
            return " " + std::to_string(position) + ":" + (c != nullptr ? std::to_string(c->index) : "none");
        };
        std::string text = "creation" + entry(room->creationCode) + " placed";
        for (int32_t i = 0; room->instanceRecords != nullptr && i < room->instanceRecords->count; ++i)
            if (const RoomInstanceRecord* e = room->instanceRecords->items[i])
                text += " [" + std::to_string(e->id) + " " + std::to_string(e->objectIndex) + " " +
                        std::to_string(e->x) + "," + std::to_string(e->y) + "]" + entry(e->preCreateCode) +
                        entry(e->creationCode);
            else
                text += " [none]";
        return text;
    }

    void ExpectTheSameBothWays(const std::vector<uint8_t>& file, const std::string& note)
    {
        const std::string atLoad = LoadAndDump(file, false);
        const std::string onFirstUse = LoadAndDump(file, true);
        EXPECT_EQ(onFirstUse, atLoad) << note;
    }

    // Rooms of every layer kind, one after another, so that each room's ids
    // follow the rooms before it; rooms the load builds itself (effect
    // parameters, a sequence list) between them; rooms without layers.
    static GameProject ManyRooms()
    {
        GameProject p = EveryKind();
        RoomRecord every = p.rooms[0];
        RoomRecord plain;
        plain.name = "plain";
        RoomRecord instances;
        instances.name = "instances";
        instances.layers = {Layer("A", 7, RoomLayerRecord::Instances, 10), Layer("B", 3, RoomLayerRecord::Instances, -5)};
        instances.layers[0].instances = {100010, 100011, 100012};
        instances.layers[1].instances = {100013};
        RoomRecord parameters = every;
        parameters.name = "parameters";
        parameters.layers[6].effectParams = {{1, "col", "#FF00FF00"}, {2, "name", "text"}};
        RoomRecord sequenceList = instances;
        sequenceList.name = "sequence list";
        sequenceList.version = 3;
        sequenceList.sequences = {0};
        RoomRecord emptyList = plain;
        emptyList.name = "empty list";
        emptyList.layers = {};
        RoomRecord high = instances;
        high.name = "high ids";
        high.layers[0].id = 9000;
        p.rooms = {every, plain, instances, parameters, every, sequenceList, emptyList, high, every};
        for (size_t i = 1; i < p.rooms.size(); ++i)
            p.rooms[i].name += " " + std::to_string(i);
        return p;
    }
};

// Writer-made games and the game's own data file, loaded both ways: the same
// answers, ids and fields, whichever room is used first.
TEST_F(LayersOnFirstUseTest, EveryObservableMatchesTheBuildAtLoad)
{
    GameProject one = EveryKind();
    GameProject old = ManyRooms();
    for (RoomRecord& r : old.rooms)
        r.version = 2; // no sequence-list field
    const struct {
        const char* note;
        std::vector<uint8_t> file;
    } cases[] = {
        {"one room of every kind", gamedata::GameData_Build(one)},
        {"many rooms", gamedata::GameData_Build(ManyRooms())},
        {"room records of version 2", gamedata::GameData_Build(old)},
        {"the game's data file", ReadGameFile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_GT(c.file.size(), 16u);
        ExpectTheSameBothWays(c.file, c.note);
        EXPECT_EQ(LoadAndDump(c.file, true).rfind("loaded 1\n", 0), 0u);
    }
}

// The rooms' placed instances and creation codes, on the code table as the
// runner hooks it (every test here loads them so): read and made at load or
// on their first use, the same records, positions, entries and global list,
// on our writer's rooms (codes on most records) and the game's.
TEST_F(LayersOnFirstUseTest, RoomCodeEntriesMatchTheEntriesMadeAtLoad)
{
    GameProject coded = ManyRooms();
    for (size_t r = 0; r < coded.rooms.size(); ++r) {
        RoomRecord& room = coded.rooms[r];
        room.creationCode = r % 3 == 0 ? -1 : int32_t(r);
        for (int32_t i = 0; i < 4; ++i) {
            gamedata::RoomInstanceEntry e;
            e.id = 100100 + int32_t(r) * 10 + i;
            e.creationCode = i == 1 ? -1 : int32_t(r) * 4 + i;
            e.preCreateCode = i == 2 ? int32_t(r) : -1;
            room.instances.push_back(e);
        }
    }
    const struct {
        const char* note;
        std::vector<uint8_t> file;
        int32_t fewestListed;
    } cases[] = {
        {"our writer's rooms", gamedata::GameData_Build(coded), 40},
        {"the game's data file", ReadGameFile(), 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ExpectTheSameBothWays(c.file, c.note);
        const std::string atLoad = LoadAndDump(c.file, false);
        EXPECT_EQ(atLoad.rfind("loaded 1", 0), 0u) << atLoad;
        EXPECT_GE(CodeList_DumpLength(atLoad), c.fewestListed) << atLoad;
        // The table was sized once for every position the rooms took, and by
        // at most a creation code too many per room.
        const int32_t taken = int32_t(std::stoi(atLoad.substr(atLoad.find(" code table ") + 12)));
        EXPECT_GE(expected_, taken);
        EXPECT_LE(expected_, taken + Room_Count());
    }
}

// The load reads no layer of a room it only checked: a layer record changed
// after the load shows in the room's first use.
TEST_F(LayersOnFirstUseTest, TheLayersAreReadAtTheRoomsFirstUse)
{
    const std::vector<uint8_t> file = gamedata::GameData_Build(EveryKind());
    for (const bool onFirstUse : {false, true}) {
        SCOPED_TRACE(onFirstUse);
        Room_SetLayersOnFirstUse(onFirstUse);
        file_ = file;
        ASSERT_TRUE(LoadBytes());
        const uint32_t listAt = U32At(U32At(ChunkData("ROOM") + 4) + 88);
        const uint32_t backAt = U32At(listAt + 4);
        const float moved = 99.0f;
        std::memcpy(image_.get() + backAt + 16, &moved, 4); // the x offset of "Back"
        EXPECT_EQ(Layer_Find(Room_Get(0), 40)->xOffset, onFirstUse ? 99.0f : 1.5f);
    }
}

// Damage the load refuses: refused both ways with the same words, at load.
TEST_F(LayersOnFirstUseTest, DamagedLayerRecordsAreRefusedAtLoadWithTheSameWords)
{
    const std::vector<uint8_t> good = gamedata::GameData_Build(ManyRooms());
    file_ = good;
    const size_t rooms = ChunkData("ROOM");
    // The first room's layer list and its records, through the room record.
    const uint32_t roomAt = U32At(rooms + 4);
    const uint32_t listAt = U32At(roomAt + 88);
    const auto layerAt = [&](uint32_t i) { return U32At(listAt + 4 + 4 * i); };
    const auto dataAt = [&](uint32_t i) { return layerAt(i) + 48 + 12 * U32At(layerAt(i) + 44); };
    const uint32_t past = uint32_t(good.size());
    const struct {
        const char* note;
        size_t at;
        uint32_t value;
        const char* words;
    } cases[] = {
        {"the layer list", roomAt + 88, past, "the layer list lies outside the file"},
        {"a layer record", listAt + 4, past - 8, "lies outside the file"},
        {"a layer name", layerAt(0), past + 4, "has its name outside the file"},
        {"an effect type name", layerAt(6) + 40, past + 4, "its effect type name lies outside the file"},
        {"effect parameters", layerAt(1) + 44, 0x10000000, "has effect parameters outside the file"},
        {"an instance list", dataAt(1), 0x40000000, "has an instance list outside the file"},
        {"an asset list", dataAt(2) + 4, past, "has an asset list outside the file"},
        {"an asset name", U32At(U32At(dataAt(2) + 4) + 4), past + 4, "has an asset name outside the file"},
        {"tilemap cells", dataAt(3) + 4, 0x10000, "has tilemap cells outside the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + c.at, &c.value, 4);
        const std::string atLoad = LoadAndDump(f, false);
        EXPECT_EQ(LoadAndDump(f, true), atLoad);
        EXPECT_NE(atLoad.find("loaded 0"), std::string::npos) << atLoad;
        EXPECT_NE(atLoad.find(c.words), std::string::npos) << atLoad;
    }
}

// Seeded damage to the rooms' records: whatever each copy does, it does the
// same both ways (refused with the same words, or the same rooms and ids).
TEST_F(LayersOnFirstUseTest, DamagedRoomRecordsLoadTheSameBothWays)
{
    const std::vector<uint8_t> good = gamedata::GameData_Build(ManyRooms());
    file_ = good;
    const size_t rooms = ChunkData("ROOM");
    const size_t size = U32At(rooms - 4);
    std::mt19937 random(76);
    int loaded = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        MutatedBytes body(good.begin() + long(rooms), good.begin() + long(rooms + size));
        Mutate(body, random);
        body.resize(size); // the chunk keeps its size, so that the damage reaches the records
        std::vector<uint8_t> f = good;
        std::copy(body.begin(), body.end(), f.begin() + long(rooms));
        ExpectTheSameBothWays(f, "case " + std::to_string(i));
        if (HasFailure())
            break;
        loaded += LoadAndDump(f, true).rfind("loaded 1\n", 0) == 0 ? 1 : 0;
    }
    // Both kinds of copies came up: refused ones and ones whose rooms were built.
    EXPECT_GT(loaded, 30);
    EXPECT_LT(loaded, 270);
}

} // namespace
