#include "room_support.h"

#include <algorithm>
#include <sstream>

namespace {

class RoomRecordTest : public RoomTest {
protected:
    static inline std::vector<int32_t> s_CodeCalls;
    static inline std::vector<std::pair<float, int32_t>> s_Worlds; // scale, update speed
    static inline std::vector<std::pair<float, float>> s_Gravity;
    static inline std::vector<std::vector<int32_t>> s_Sequences;

    RoomRecordTest()
    {
        s_CodeCalls.clear();
        s_Worlds.clear();
        s_Gravity.clear();
        s_Sequences.clear();
        // Entries numbered from 1000 in the order they are made.
        g_RoomHooks.codeTableAdd = [](int32_t index) {
            s_CodeCalls.push_back(index);
            return int32_t(999 + s_CodeCalls.size());
        };
        static int world;
        g_RoomHooks.physicsCreate = [](float scale, int32_t speed) {
            s_Worlds.emplace_back(scale, speed);
            return reinterpret_cast<PhysicsWorld*>(&world);
        };
        g_RoomHooks.physicsSetGravity = [](PhysicsWorld*, float x, float y) { s_Gravity.emplace_back(x, y); };
        g_RoomHooks.physicsDestroy = [](PhysicsWorld*) {};
        g_RoomHooks.addRoomSequences = [](CRoom*, const int32_t* list, int32_t n) {
            s_Sequences.emplace_back(list, list + n);
        };
    }

    static GameProject OneRoom(const RoomRecord& room)
    {
        GameProject p = Project();
        BackgroundRecord b;
        b.name = "bg64x32";
        b.pageEntry = std::array<uint16_t, 11>{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0};
        p.backgrounds.push_back(b);
        p.rooms.push_back(room);
        return p;
    }

    // A room of settings other than the defaults, with a view.
    static RoomRecord SettingsRecord()
    {
        RoomRecord r;
        r.name = "settings";
        r.caption = "Caption";
        r.width = 800;
        r.height = 600;
        r.speed = 50;
        r.persistent = true;
        r.colour = 0x123456;
        r.showColour = false;
        r.flags = 0x5; // views enabled, display not cleared
        r.views.resize(2);
        r.views[1] = {true, 10, 20, 300, 200, 5, 6, 600, 400, 16, 8, 4, -1, 100123};
        return r;
    }

    // The loaded file's first room record; 0 when it has none.
    static uint32_t FirstRoomAt()
    {
        uint32_t at = 0;
        GameDataChunkWalk walk(g_GameData.image);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("ROOM"))
                chunk.body.Read(4, &at);
        return at;
    }
};

TEST_F(RoomRecordTest, SettingsViewsAndLegacyBackgroundsAreRead)
{
    RoomRecord r = SettingsRecord();
    r.backgrounds.resize(3);
    r.backgrounds[0] = {true, false, 0, 0, 0, true, true, 0, 0, true};  // stretched over a 64 x 32 background
    r.backgrounds[1] = {true, true, 5, 0, 0, false, true, 0, 0, true};  // stretched, background 5 does not exist
    r.backgrounds[2] = {false, true, 0, 3, -4, false, false, 2, -1, false};
    GameProject legacy = OneRoom(r); // views without cameras: those come with layer mode
    legacy.header.major = 1;
    ASSERT_TRUE(Load(legacy));
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->name, "settings");
    EXPECT_STREQ(room->caption, "Caption");
    EXPECT_EQ(room->width, 800);
    EXPECT_EQ(room->speed, 50);
    EXPECT_TRUE(room->persistent);
    EXPECT_EQ(room->colour, 0x123456u);
    EXPECT_FALSE(room->showColour);
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_FALSE(room->clearViewports);
    EXPECT_FALSE(room->clearDisplay);

    const RoomView& v = room->views[1];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 10.0f);
    EXPECT_EQ(v.viewWidth, 300.0f);
    EXPECT_EQ(v.portX, 5);
    EXPECT_EQ(v.portHeight, 400);
    EXPECT_EQ(v.angle, 0.0f);
    EXPECT_EQ(v.borderH, 16);
    EXPECT_EQ(v.speedH, 4);
    EXPECT_EQ(v.objectFollowed, 100123);
    EXPECT_EQ(v.camera, -1);
    EXPECT_EQ(room->views[2].viewWidth, 640.0f); // not in the list: cleared values

    EXPECT_EQ(room->backgrounds[0].xscale, 800.0f / 64.0f);
    EXPECT_EQ(room->backgrounds[0].yscale, 600.0f / 32.0f);
    EXPECT_EQ(room->backgrounds[1].xscale, 1.0f);
    EXPECT_EQ(room->backgrounds[1].yscale, 1.0f);
    const RoomBackground& b = room->backgrounds[2];
    EXPECT_FALSE(b.visible);
    EXPECT_TRUE(b.foreground);
    EXPECT_EQ(b.x, 3.0f);
    EXPECT_EQ(b.y, -4.0f);
    EXPECT_FALSE(b.htiled);
    EXPECT_EQ(b.hspeed, 2.0f);
    EXPECT_EQ(b.vspeed, -1.0f);
    EXPECT_EQ(b.blend, 0xFFFFFFu);
    EXPECT_EQ(b.alpha, 1.0f);
    EXPECT_EQ(room->backgrounds[3].index, -1);
}

TEST_F(RoomRecordTest, BackgroundsTakeTheirSizeFromTheirTexturePageEntry)
{
    GameProject p = Project();
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{{{0, 0, 8, 8, 0, 0, 8, 8, 200, 100}, 0}};
    for (const char* name : {"paged", "", "none"}) {
        BackgroundRecord b;
        b.name = name;
        b.emptySlot = *name == 0;
        p.backgrounds.push_back(b);
    }
    p.backgrounds[0].texturePageEntry = 0;
    ASSERT_TRUE(Load(p));
    ASSERT_EQ(Background_Count(), 3);
    EXPECT_EQ(Background_Get(0)->GetWidth(), 200);
    EXPECT_EQ(Background_Get(0)->GetHeight(), 100);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_EQ(Background_Get(2)->GetWidth(), 0); // no entry
    EXPECT_EQ(Background_FindByName("none"), 2);
    EXPECT_EQ(Background_Get(0)->tileCount, 1); // layer mode with tileset data version 2
    EXPECT_EQ(Background_Get(0)->tileWidth, 16);

    p.header.major = 1; // version 1 game data: no tile layout
    ASSERT_TRUE(Load(p));
    EXPECT_EQ(Background_Get(0)->tileCount, 0);
    EXPECT_EQ(Background_Get(0)->tileWidth, 0);
}

TEST_F(RoomRecordTest, CreationCodesBecomeCodeTableEntriesWhenTheGameCarriesCode)
{
    RoomRecord r;
    r.name = "code";
    r.creationCode = 7;
    r.instances.resize(2);
    r.instances[0].creationCode = 3;
    r.instances[0].preCreateCode = -1;
    r.instances[1].creationCode = -1;
    r.instances[1].preCreateCode = 4;

    ASSERT_TRUE(Load(OneRoom(r))); // no code: the room's creation code stays none
    EXPECT_EQ(Room_Get(0)->creationCodeText, nullptr);
    EXPECT_EQ(Room_Get(0)->creationCode, -1);

    s_CodeCalls.clear();
    g_RoomHooks.compiledCodeBuiltIn = [] { return true; };
    ASSERT_TRUE(Load(OneRoom(r)));
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room->creationCodeText, nullptr);
    EXPECT_STREQ(room->creationCodeText, "");
    EXPECT_EQ(room->creationCode, 1000);
    EXPECT_EQ(s_CodeCalls, (std::vector<int32_t>{7, 3, -1, -1, 4})); // every instance code gets an entry
    ASSERT_NE(room->instanceRecords, nullptr);
    EXPECT_EQ(room->instanceRecords->items[0]->creationCode, 1001);
    EXPECT_EQ(room->instanceRecords->items[0]->preCreateCode, 1002);
    EXPECT_EQ(room->instanceRecords->items[1]->preCreateCode, 1004);

    // Running rooms made from it, cleared and made again, keep the empty text.
    CRoom running;
    for (const bool clearFirst : {false, true}) {
        CRoom::InstantiateFrom(&running, room, clearFirst, false);
        ASSERT_NE(running.creationCodeText, nullptr);
        EXPECT_STREQ(running.creationCodeText, "");
    }
    running.Clear();
    EXPECT_EQ(running.creationCodeText, nullptr);
}

TEST_F(RoomRecordTest, PhysicsSettingsFollowTheDataFormatAndLayerMode)
{
    RoomRecord r;
    r.name = "physics";
    r.speed = 45;
    r.physics = true;
    r.gravityX = 0.0f;
    r.gravityY = 9.8f;
    r.pixelsToMetres = 0.25f;
    ASSERT_TRUE(Load(OneRoom(r)));
    EXPECT_TRUE(Room_Get(0)->physics);
    EXPECT_EQ(Room_Get(0)->gravityX, 0);
    EXPECT_EQ(Room_Get(0)->gravityY, 9);
    EXPECT_EQ(Room_Get(0)->pixelsToMetres, 0.25f);
    ASSERT_EQ(s_Worlds.size(), 1u);
    EXPECT_EQ(s_Worlds[0], std::make_pair(0.25f, 60)); // the game speed in layer mode
    EXPECT_EQ(s_Gravity, (std::vector<std::pair<float, float>>{{0.0f, 9.0f}}));

    GameProject legacy = OneRoom(r);
    legacy.header.major = 1;
    ASSERT_TRUE(Load(legacy));
    EXPECT_EQ(s_Worlds.back(), std::make_pair(0.25f, 45)); // the room speed otherwise

    GameProject old = OneRoom(r);
    old.header.version = 5; // physics fields are read above format 5 only
    s_Worlds.clear();
    ASSERT_TRUE(Load(old));
    EXPECT_FALSE(Room_Get(0)->physics);
    EXPECT_EQ(Room_Get(0)->gravityY, 0);
    EXPECT_TRUE(s_Worlds.empty());
}

TEST_F(RoomRecordTest, RecordVersionsGateTheLayerAndSequenceLists)
{
    RoomRecord r;
    r.name = "versions";
    r.layers.resize(1);
    r.layers[0].name = "Instances";
    r.sequences = {4, 9};
    struct Case {
        int16_t version;
        size_t layers;
        size_t sequenceCalls;
    } cases[] = {{1, 0, 0}, {2, 1, 0}, {3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        s_Sequences.clear();
        r.version = c.version;
        ASSERT_TRUE(Load(OneRoom(r)));
        EXPECT_EQ(size_t(Room_Get(0)->layerCount), c.layers);
        EXPECT_EQ(s_Sequences.size(), c.sequenceCalls);
    }
    EXPECT_EQ(s_Sequences[0], (std::vector<int32_t>{4, 9}));
}

TEST_F(RoomRecordTest, RecordListsAndInstantiation)
{
    RoomRecord r;
    r.name = "lists";
    ASSERT_TRUE(Load(OneRoom(r))); // an instance list of count 0 leaves none; an empty tile list stays
    EXPECT_EQ(Room_Get(0)->instanceRecords, nullptr);
    ASSERT_NE(Room_Get(0)->tileRecords, nullptr);
    EXPECT_EQ(Room_Get(0)->tileRecords->count, 0);

    r.caption = "C";
    r.instances.resize(2);
    r.instances[1].objectIndex = -1;
    r.tiles.resize(2);
    r.tiles[1] = {4, 5, 0, 16, 32, 8, 8, -20, 10000002, 2.0f, 0.5f, 0x80FF0000};
    r.backgrounds.resize(1);
    r.backgrounds[0].x = 12;
    ASSERT_TRUE(Load(OneRoom(r)));
    CRoom* tmpl = Room_Get(0);
    EXPECT_EQ(tmpl->instanceRecords->count, 2);

    CRoom running;
    CRoom::InstantiateFrom(&running, tmpl, false, true);
    EXPECT_STREQ(running.caption, "C");
    EXPECT_NE(running.caption, tmpl->caption);
    EXPECT_EQ(running.backgrounds[0].x, 12.0f);
    EXPECT_EQ(running.instanceRecords, tmpl->instanceRecords); // shared with the template
    EXPECT_EQ(tmpl->instanceRecords->refs, 2);
    ASSERT_EQ(running.tileCount, 2);
    const RoomTile& t = running.tiles[1];
    EXPECT_EQ(t.x, 4.0f);
    EXPECT_EQ(t.depth, -20.0f);
    EXPECT_EQ(t.id, 10000002);
    EXPECT_EQ(t.blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(t.alpha, 128.0f / 255.0f);
    EXPECT_TRUE(t.visible);

    // room_instance_clear on the template leaves the running room's list alive.
    tmpl->FreeInstanceRecords();
    EXPECT_EQ(tmpl->instanceRecords, nullptr);
    EXPECT_EQ(running.instanceRecords->count, 2);

    CRoom cleared;
    cleared.width = 1;
    CRoom::InstantiateFrom(&cleared, nullptr, true, true); // no template: only cleared
    EXPECT_EQ(cleared.width, 640);
}

// A room's load empties the layers' id hashes the constructor made instead of
// freeing and making them again: whatever the room held before, a loaded room
// must hold what a new room loaded from the same record holds, its hashes at
// their first size and every layer and element found through them.
TEST_F(RoomRecordTest, ALoadOverAnyEarlierStateLeavesWhatANewRoomLoads)
{
    // Placed instances on two layers and more sprites than the load sizes
    // the id hashes for: every id is looked up after the hashes have grown.
    RoomRecord r;
    r.name = "layered";
    r.version = 2;
    r.layers.resize(4);
    r.layers[0].name = "Back";
    r.layers[0].type = RoomLayerRecord::Background;
    r.layers[0].depth = 100;
    r.layers[1].name = "Instances";
    r.layers[2].name = "Plain";
    r.layers[2].type = 0;
    r.layers[3].name = "Sprites";
    r.layers[3].type = RoomLayerRecord::Assets;
    r.layers[3].depth = -50;
    for (int32_t i = 0; i < 4; ++i)
        r.layers[size_t(i)].id = 7 + i;
    for (int32_t i = 0; i < 40; ++i) {
        r.instances.push_back({.x = i, .id = 100001 + i});
        r.layers[1].instances.push_back(100001 + i);
        r.layers[3].sprites.push_back({.name = "s" + std::to_string(i), .x = i});
    }
    ASSERT_TRUE(Load(OneRoom(r)));
    const uint32_t at = FirstRoomAt();
    ASSERT_NE(at, 0u);

    // Every id the room holds, with what its hash finds for it.
    struct Found {
        std::vector<std::pair<int32_t, int32_t>> layers;   // id, place in the depth order
        std::vector<std::pair<int32_t, int32_t>> elements; // id, place among the room's elements
        std::vector<std::pair<int32_t, int32_t>> instances;
        bool operator==(const Found&) const = default;
    };
    auto found = [](CRoom* room) {
        Found f;
        std::vector<const void*> order;
        for (CLayer* l = room->layerFirst; l != nullptr; l = l->next)
            for (CLayerElementBase* e = l->first; e != nullptr; e = e->next)
                order.push_back(e);
        auto place = [&](const void* p) {
            const auto it = std::find(order.begin(), order.end(), p);
            return it == order.end() ? -1 : int32_t(it - order.begin());
        };
        int32_t depthPlace = 0;
        for (CLayer* l = room->layerFirst; l != nullptr; l = l->next, ++depthPlace) {
            f.layers.emplace_back(l->id, Layer_Find(room, l->id) == l ? depthPlace : -1);
            for (CLayerElementBase* e = l->first; e != nullptr; e = e->next) {
                f.elements.emplace_back(e->id, place(IdHash_Find(room->elementHash, e->id)));
                if (e->kind == kLayerElementInstance) {
                    const int32_t id = static_cast<CLayerInstanceElement*>(e)->instanceId;
                    f.instances.emplace_back(id, place(IdHash_Find(room->instanceElementHash, id)));
                }
            }
        }
        // Ids the room does not hold find nothing.
        for (int32_t id : {-1, 0, 11, 99999, 100041, 1 << 30})
            if (Layer_Find(room, id) != nullptr || IdHash_Find(room->instanceElementHash, id) != nullptr)
                f.layers.emplace_back(id, -2);
        return f;
    };
    struct Case {
        const char* before;
        void (*make)(CRoom*, const GameDataImage&, uint32_t);
    } const cases[] = {
        {"new", [](CRoom*, const GameDataImage&, uint32_t) {}},
        // The hashes at their old fixed size, made before the load.
        {"eager hashes", [](CRoom* room, const GameDataImage&, uint32_t) { Layer_InitRoomHashes(room, kRoomIdHashSlots); }},
        {"loaded", [](CRoom* room, const GameDataImage& image, uint32_t offset) {
             room->LoadFromChunk(image, offset);
             room->BuildDeferredLayers();
         }},
        {"loaded, layers still to be built",
         [](CRoom* room, const GameDataImage& image, uint32_t offset) { room->LoadFromChunk(image, offset); }},
        {"cleared", [](CRoom* room, const GameDataImage&, uint32_t) { room->Clear(); }},
        {"hashes grown", [](CRoom* room, const GameDataImage&, uint32_t) {
             for (int32_t d = 0; d < 200; ++d)
                 Layer_Create(room, d, nullptr);
         }},
    };
    CRoom fresh;
    ASSERT_TRUE(fresh.LoadFromChunk(g_GameData.image, at));
    fresh.BuildDeferredLayers(); // its first use
    const Found expected = found(&fresh);
    ASSERT_EQ(expected.layers.size(), 4u);
    ASSERT_EQ(expected.elements.size(), 81u); // the background, 40 instances, 40 sprites
    ASSERT_EQ(expected.instances.size(), 40u);
    for (const auto& list : {expected.layers, expected.elements, expected.instances}) {
        for (const auto& [id, place] : list) {
            EXPECT_GE(place, 0) << id;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        auto room = std::make_unique<CRoom>();
        c.make(room.get(), g_GameData.image, at);
        ASSERT_TRUE(room->LoadFromChunk(g_GameData.image, at));
        room->BuildDeferredLayers();
        EXPECT_EQ(room->layerCount, fresh.layerCount);
        EXPECT_EQ(room->layerHash.used, fresh.layerHash.used);
        EXPECT_EQ(room->elementHash.used, fresh.elementHash.used);
        EXPECT_EQ(room->instanceElementHash.used, fresh.instanceElementHash.used);
        const Found f = found(room.get());
        EXPECT_EQ(f.layers, expected.layers);
        EXPECT_EQ(f.elements.size(), expected.elements.size());
        EXPECT_EQ(f.instances, expected.instances);
        for (size_t i = 0; i < f.elements.size() && i < expected.elements.size(); ++i)
            EXPECT_EQ(f.elements[i].second, expected.elements[i].second) << i;
    }
}

// Every setting a room holds, as text: rooms reached by different paths compare whole.
std::string Settings(const CRoom& r)
{
    std::ostringstream o;
    const auto text = [](const char* t) { return t == nullptr ? std::string("<null>") : "'" + std::string(t) + "'"; };
    o << "name " << text(r.name) << " caption " << text(r.caption) << " code " << text(r.creationCodeText) << ' '
      << r.creationCode << " size " << r.width << 'x' << r.height << " speed " << r.speed << " persistent "
      << r.persistent << " colour " << r.colour << ' ' << r.showColour << " views " << r.viewsEnabled
      << r.clearViewports << r.clearDisplay << " physics " << r.physics << ' ' << r.gravityX << ' ' << r.gravityY
      << ' ' << r.pixelsToMetres << " record " << r.hasRecord << ' ' << (r.instanceRecords != nullptr) << ' '
      << (r.tileRecords != nullptr) << " tiles " << r.tileCount << ' ' << r.tileCapacity << ' ' << r.lastTileIndex
      << " layers " << r.layerCount << ' ' << (r.layerFirst != nullptr) << " instances " << r.active.count << ' ' << r.deactivated.count << ' '
      << r.createdIds.count << ' ' << r.sequenceElementIds.count << ' ' << r.effectLayerIds.count << '\n';
    for (const RoomBackground& b : r.backgrounds)
        o << " bg " << b.visible << b.foreground << ' ' << b.index << ' ' << b.x << ',' << b.y << ' ' << b.htiled
          << b.vtiled << ' ' << b.hspeed << ',' << b.vspeed << ' ' << b.xscale << ',' << b.yscale << ' ' << b.blend
          << ' ' << b.alpha << '\n';
    for (const RoomView& v : r.views)
        o << " view " << v.visible << ' ' << v.viewX << ',' << v.viewY << ' ' << v.viewWidth << 'x' << v.viewHeight
          << " port " << v.portX << ',' << v.portY << ' ' << v.portWidth << 'x' << v.portHeight << ' ' << v.angle
          << " border " << v.borderH << ',' << v.borderV << " speed " << v.speedH << ',' << v.speedV << " follows "
          << v.objectFollowed << " surface " << v.surface << " camera " << v.camera << '\n';
    return o.str();
}

TEST_F(RoomRecordTest, ANewRoomIsTheClearedRoom)
{
    RoomRecord r = SettingsRecord();
    r.backgrounds.resize(1);
    r.backgrounds[0] = {true, true, 0, 3, -4, false, false, 2, -1, true};
    r.instances.resize(2);
    r.tiles.resize(1);
    const CRoom fresh;
    const std::string expected = Settings(fresh);
    for (const uint8_t major : {1, 2}) { // views without cameras, and with them in layer mode
        SCOPED_TRACE(int(major));
        GameProject p = OneRoom(r);
        p.header.major = major;
        ASSERT_TRUE(Load(p));
        CRoom loaded;
        ASSERT_TRUE(loaded.LoadFromChunk(g_GameData.image, FirstRoomAt()));
        ASSERT_NE(Settings(loaded), expected);
        loaded.Clear();
        // What a clear keeps: the record's name and the world's gravity and scale.
        const auto name = loaded.name;
        loaded.name = nullptr;
        loaded.gravityX = loaded.gravityY = 0;
        loaded.pixelsToMetres = 0.0f;
        EXPECT_EQ(Settings(loaded), expected);
        loaded.name = name;
    }
}

TEST_F(RoomRecordTest, TheRecordsTextsAreReadInPlaceAndCaptionsSetOverThem)
{
    RoomRecord r;
    r.name = "texts";
    r.caption = "Caption";
    ASSERT_TRUE(Load(OneRoom(r)));
    CRoom* room = Room_Get(0);
    EXPECT_STREQ(room->name, "texts");
    EXPECT_TRUE(GameData_Contains(room->name));
    EXPECT_TRUE(GameData_Contains(room->caption));
    const char* inImage = room->caption;
    EXPECT_EQ(Room_FindByName("texts"), 0);

    CRoom running;
    CRoom::InstantiateFrom(&running, room, false, false);
    EXPECT_STREQ(running.caption, "Caption");
    EXPECT_FALSE(GameData_Contains(running.caption));

    // Over the record's text, over a copy, and to none: the record's bytes stay.
    for (const char* caption : {"New", "Again", static_cast<const char*>(nullptr), "Last"}) {
        SCOPED_TRACE(caption != nullptr ? caption : "none");
        for (CRoom* target : {room, &running}) {
            target->SetCaption(caption);
            if (caption == nullptr)
                EXPECT_EQ(target->caption, nullptr);
            else
                EXPECT_STREQ(target->caption, caption);
            EXPECT_FALSE(GameData_Contains(target->caption));
        }
        EXPECT_STREQ(inImage, "Caption");
    }
    room->Clear();
    EXPECT_EQ(room->caption, nullptr);
}

TEST_F(RoomRecordTest, EffectAndSequenceIdSetsStayUnique)
{
    CRoom room;
    for (int32_t id : {3, 5, 3, 7})
        room.AddEffectLayerId(id);
    ASSERT_EQ(room.effectLayerIds.count, 3);
    room.RemoveEffectLayerId(3);
    EXPECT_EQ(room.effectLayerIds[0], 7); // the last moves into the hole
    EXPECT_EQ(room.effectLayerIds[1], 5);
    room.ClearEffectLayerIds();
    EXPECT_EQ(room.effectLayerIds.count, 0);
    room.AddSequenceElementId(1);
    room.AddSequenceElementId(1);
    EXPECT_EQ(room.sequenceElementIds.count, 1);
}

} // namespace
