// A room's state in saved games: what is written (and left out), what comes
// back, and saved forms cut short or damaged refused without a crash.
#include "running_room_support.h"

#include "data/buffer.h"
#include "room/layer_build.h"
#include "room/room_save.h"
#include "value/object.h"
#include "value/value_support.h"

#include <cstring>
#include <memory>

namespace {

void NoRoutine(RValue&, TBObjectBase*, TBObjectBase*, int, RValue*) {}

// A grow buffer of alignment 1: the saved form without padding.
std::unique_ptr<Buffer_Standard> NewBuffer(int alignment = 1)
{
    return std::make_unique<Buffer_Standard>(64, BUFFER_GROW, alignment);
}

// The first `length` bytes of a buffer, as a fixed buffer that ends there.
std::unique_ptr<Buffer_Standard> Prefix(const Buffer_Standard& from, int length)
{
    auto b = std::make_unique<Buffer_Standard>(length, BUFFER_FIXED, from.alignment);
    if (length > 0)
        std::memcpy(b->data, from.data, size_t(length));
    b->usedSize = length;
    return b;
}

class RoomSaveTest : public RunningRoomTest {
protected:
    ~RoomSaveTest() override
    {
        for (CRoom* r : read_) {
            CRoom_DiscardSavedInstances(r);
            delete r;
        }
    }

    // A fresh room read from the buffer's start; kept for the fixture to delete.
    CRoom* ReadBack(Buffer_Standard* b, bool* ok = nullptr)
    {
        b->Seek(0, 0);
        auto* room = new CRoom();
        read_.push_back(room);
        const bool read = room->ReadFromBuffer(b);
        if (ok != nullptr)
            *ok = read;
        else
            EXPECT_TRUE(read);
        return room;
    }

    // A room holding one of everything the saved form carries.
    void Furnish()
    {
        room_->width = 800;
        room_->persistent = true;
        room_->clearDisplay = true;
        room_->views[0].viewX = 10.75f;
        room_->views[0].viewWidth = -3.9f;
        room_->views[1].camera = 4;
        room_->backgrounds[2].blend = 0xFF00FF;
        room_->tiles = static_cast<RoomTile*>(Memory_Alloc(sizeof(RoomTile) * 2, MEM_HERE, true));
        room_->tileCapacity = 2;
        room_->tiles[room_->tileCount++] = RoomTile{1, 2, 3, 4, 5, 6, 7, 8.5f, 1000009, 1, 1, 0x00FF00, 0.5f, true};

        CLayer* layer = Layer_Create(room_, 50, "Assets");
        layer->visible = false;
        RValue method;
        RValue_FromCachedObject(&method, Function_CreateNative(NoRoutine, 0, false));
        Layer_SetScriptBegin(layer, &method);
        auto* tilemap = static_cast<CLayerTilemapElement*>(LayerManager_NewElement(kLayerElementTilemap));
        tilemap->name = "map";
        Tilemap_Resize(tilemap, 3, 2);
        tilemap->cells[4] = 0x10000007;
        tilemap->mask = 0x1FF;
        Layer_AddElement(room_, layer, tilemap, false);
        auto* sprite = static_cast<CLayerSpriteElement*>(LayerManager_NewElement(kLayerElementSprite));
        sprite->sprite = 6;
        sprite->imageIndex = 3.0f;
        sprite->x = 12.5f;
        Layer_AddElement(room_, layer, sprite, false);
        auto* tile = static_cast<CLayerTileElement*>(LayerManager_NewElement(kLayerElementTile));
        tile->spare = 9.0f;
        tile->left = 16;
        Layer_AddElement(room_, layer, tile, false);

        CInstance* a = Bare(0);
        a->x = 40.0f;
        RValue v;
        RValue_FromReal(&v, 7.0);
        RValue_Assign(a->GetOwnMemberRef(3), &v);
        CRoom_AddInstance(room_, a);
        CInstance* off = BareDeactivated(0);
        CRoom_AddInstance(room_, off); // into the active list first
        CRoom_UpdateActiveLists(room_);
    }

    std::vector<CRoom*> read_;
};

TEST_F(RoomSaveTest, LayerCountsEachKindInListOrderAndLeavesTheRestOut)
{
    CLayer* layer = Layer_Create(room_, 0, "mixed");
    for (int32_t kind : {kLayerElementBackground, kLayerElementParticleSystem, kLayerElementSprite,
                         kLayerElementBackground}) {
        CLayerElementBase* e = LayerManager_NewElement(kind);
        if (kind == kLayerElementBackground) {
            auto* b = static_cast<CLayerBackgroundElement*>(e);
            b->background = static_cast<CLayerBackground*>(Memory_Alloc(sizeof(CLayerBackground), MEM_HERE, true));
            *b->background = CLayerBackground{};
        }
        Layer_AddElement(room_, layer, e, false);
    }
    auto b = NewBuffer();
    CRoom::WriteLayer(layer, b.get());
    const int written = b->position;
    b->Seek(0, 0);
    SavedStateReader r(b.get());
    r.S32();
    EXPECT_STREQ(r.Text(), "mixed");
    for (int i = 0; i < 11; ++i) // depth, offsets, speeds, flags, scripts, effect, shader
        r.S32();
    EXPECT_EQ(r.S32(), 2); // backgrounds
    b->Seek(1, 2 * 13 * 4);
    EXPECT_EQ(r.S32(), 0); // tilemaps
    EXPECT_EQ(r.S32(), 1); // sprites
    b->Seek(1, 10 * 4);
    EXPECT_EQ(r.S32(), 0); // legacy tiles; nothing for the particle system
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(b->position, written);
}

TEST_F(RoomSaveTest, RoundTripKeepsTheStateAndDropsWhatIsNotSaved)
{
    Furnish();
    auto b = NewBuffer();
    room_->WriteToBuffer(b.get());
    CRoom* back = ReadBack(b.get());

    EXPECT_STREQ(back->caption, "\x04"); // no caption: the one-character text 4
    EXPECT_EQ(back->width, 800);
    EXPECT_TRUE(back->persistent);
    EXPECT_FALSE(back->clearDisplay);
    EXPECT_EQ(back->views[0].viewX, 10.0f);
    EXPECT_EQ(back->views[0].viewWidth, -3.0f);
    EXPECT_EQ(back->views[1].camera, 4);
    EXPECT_EQ(back->backgrounds[2].blend, 0xFF00FFu);
    ASSERT_EQ(back->tileCount, 1);
    EXPECT_EQ(back->tiles[0].id, 1000009);
    EXPECT_EQ(back->tiles[0].depth, 8.5f);
    EXPECT_EQ(back->lastTileIndex, 0);

    // Layers: the instance layer made on demand and "Assets", in depth order.
    ASSERT_EQ(back->layerCount, room_->layerCount);
    CLayer* assets = Layer_FindByName(back, "Assets");
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->id, Layer_FindByName(room_, "Assets")->id);
    EXPECT_FALSE(assets->visible);
    EXPECT_FALSE(Layer_HasScriptBegin(assets)); // a method is saved as no script
    std::vector<int32_t> kinds;
    for (CLayerElementBase* e = assets->first; e != nullptr; e = e->next)
        kinds.push_back(e->kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{kLayerElementTile, kLayerElementSprite, kLayerElementTilemap}));
    auto* tilemap = static_cast<CLayerTilemapElement*>(assets->last);
    EXPECT_STREQ(tilemap->name, "map");
    EXPECT_EQ(tilemap->mask, 0x1FFu);
    EXPECT_EQ(tilemap->cells[4], 0x10000007u);
    auto* sprite = static_cast<CLayerSpriteElement*>(tilemap->prev);
    EXPECT_EQ(sprite->imageIndex, 0.0f); // back at frame 0
    EXPECT_EQ(sprite->x, 12.5f);
    EXPECT_EQ(static_cast<CLayerTileElement*>(assets->first)->spare, 9.0f);

    // Instances come back bare, in their lists, with their variables.
    ASSERT_EQ(back->active.count, 1);
    ASSERT_EQ(back->deactivated.count, 1);
    CInstance* a = back->active.first;
    EXPECT_EQ(a->x, 40.0f);
    EXPECT_EQ(a->GetOwnMemberRef(3)->real, 7.0);
    EXPECT_NE(Instance_FindById(a->id), a);
    EXPECT_EQ(a->flags & (INSTANCE_ON_LAYER | INSTANCE_IN_SPATIAL_INDEX), 0u);
    EXPECT_NE(back->deactivated.first->flags & INSTANCE_ON_DEACTIVATED_LIST, 0u);
}

TEST_F(RoomSaveTest, AdoptingTheCurrentRoomRegistersItsInstancesOnTheirLayers)
{
    Furnish();
    auto b = NewBuffer();
    room_->WriteToBuffer(b.get());
    const int32_t id = room_->active.first->id;
    CRoom_FreeAllInstances(room_);
    CRoom* back = ReadBack(b.get());
    g_RunRoom = back;
    CRoom_AdoptSavedInstances(back, true);
    CInstance* a = Instance_FindById(id);
    ASSERT_EQ(a, back->active.first);
    EXPECT_NE(a->flags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(Layer_FindInstanceElement(back, id)->layer->id, a->layer);
    EXPECT_TRUE(Layer_FindByName(back, "Assets")->first->realised);
    g_RunRoom = room_;
    CRoom_FreeAllInstances(back);
}

TEST_F(RoomSaveTest, EveryCutOfTheSavedFormIsRefused)
{
    Furnish();
    for (int alignment : {1, 8}) {
        auto b = NewBuffer(alignment);
        room_->WriteToBuffer(b.get());
        const int full = b->position;
        for (int length = 0; length < full; ++length) {
            auto cut = Prefix(*b, length);
            bool ok = true;
            ReadBack(cut.get(), &ok);
            EXPECT_FALSE(ok) << "alignment " << alignment << ", " << length << " of " << full << " bytes";
        }
        bool ok = false;
        ReadBack(Prefix(*b, full).get(), &ok);
        EXPECT_TRUE(ok);
    }
}

TEST_F(RoomSaveTest, DamagedCountsAreRefusedBeforeAnythingIsMadeForThem)
{
    // A layer whose tilemap claims 2^31 x 2^31 cells, then one claiming 4 cells with 1 there.
    struct Case {
        const char* what;
        int32_t width, height;
    } const cases[] = {{"huge", 0x7FFFFFFF, 0x7FFFFFFF}, {"negative", -1, 4}, {"short", 2, 2}};
    for (const Case& c : cases) {
        auto b = NewBuffer();
        SavedState_PutS32(b.get(), 9);
        SavedState_PutText(b.get(), "L");
        for (int i = 0; i < 11; ++i)
            SavedState_PutS32(b.get(), 0);
        SavedState_PutS32(b.get(), 0); // backgrounds
        SavedState_PutS32(b.get(), 1); // one tilemap
        SavedState_PutS32(b.get(), 0);
        SavedState_PutText(b.get(), "m");
        SavedState_PutF32(b.get(), 0);
        SavedState_PutF32(b.get(), 0);
        SavedState_PutS32(b.get(), c.width);
        SavedState_PutS32(b.get(), c.height);
        SavedState_PutF32(b.get(), 0);
        SavedState_PutU32(b.get(), 5);
        auto cut = Prefix(*b, b->position);
        const int32_t before = room_->layerCount;
        EXPECT_FALSE(Layer_ReadFromBuffer(room_, cut.get())) << c.what;
        CLayer* layer = Layer_Find(room_, 9);
        ASSERT_NE(layer, nullptr) << c.what; // it had joined the room: the room frees it
        EXPECT_EQ(layer->first, nullptr) << c.what;
        EXPECT_EQ(room_->layerCount, before + 1);
        Layer_Delete(room_, 9);
    }
    // Negative element and instance counts.
    auto b = NewBuffer();
    room_->WriteToBuffer(b.get());
    const int instanceCountAt = b->position - 8; // two empty lists: their counts end the form
    b->Seek(0, instanceCountAt);
    SavedState_PutS32(b.get(), -5);
    bool ok = true;
    ReadBack(b.get(), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(RoomSaveTest, APhysicsRoomRaisesTheErrorBeforeWriting)
{
    ReporterState reporter;
    int world = 0;
    room_->physicsWorld = reinterpret_cast<PhysicsWorld*>(&world);
    auto b = NewBuffer();
    EXPECT_EQ(RaisedMessage([&] { room_->WriteToBuffer(b.get()); }),
              "ERROR: game_save unavailable for rooms using physics");
    EXPECT_EQ(b->position, 0);
    // With errors suppressed the room is written all the same.
    g_ErrorSuppress = true;
    room_->WriteToBuffer(b.get());
    g_ErrorSuppress = false;
    EXPECT_GT(b->position, 0);
    room_->physicsWorld = nullptr;
}

} // namespace
