// The room object. One class serves two roles: the template of a room-table
// slot, filled once from its ROOM record, and the running room built from a
// template when the room is entered (which a persistent room keeps).
//
// The ROOM record is decoded when it is read: every field and list is
// bounds-checked against the image, and the instance and tile records are
// copied out (the image is never written and never read unaligned).
#pragma once

#include "room/layers.h"
#include "value/hash_map.h"

#include <cstdint>

class CInstance;
class IBuffer;
struct GameDataImage;
struct PhysicsWorld; // the physics module's world; rooms hold it opaquely

// A legacy background slot (eight per room).
struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool htiled = true;
    bool vtiled = true;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

// A view slot (eight per room).
struct RoomView {
    bool visible = false;
    float viewX = 0.0f, viewY = 0.0f, viewWidth = 640.0f, viewHeight = 480.0f;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0.0f; // degrees
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1; // -1 unlimited
    int32_t objectFollowed = -1;      // object index below 100000, instance id from 100000, -1 none
    int32_t surface = -1;             // -1 the screen; a clear leaves it
    int32_t camera = -1;              // a clear resets it only in layer mode
};

// A running room's legacy tile.
struct RoomTile {
    float x, y;
    int32_t index, left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend; // 24 bits
    float alpha;    // 0 to 1
    bool visible;
};

// An instance record of the ROOM record. Its code fields hold code-table
// entry indices once loaded.
struct RoomInstanceRecord {
    int32_t x, y;
    int32_t objectIndex; // below 0: no instance is made
    int32_t id;
    int32_t creationCode;
    float xscale, yscale, imageSpeed;
    int32_t imageIndex;
    uint32_t colour; // blend in bits 0-23, alpha 0-255 in 24-31
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(RoomInstanceRecord) == 48);

// A legacy tile record of the ROOM record.
struct RoomTileRecord {
    int32_t x, y, index, left, top, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour; // blend in bits 0-23, alpha in 24-31
};
static_assert(sizeof(RoomTileRecord) == 48);

// A list of records: the count, one pointer per entry (null: an entry of
// the game data with offset 0), the records, all in one block. Rooms that
// share a list (a template and the running rooms made from it) count it.
template <class T>
struct RoomRecordList {
    int32_t refs;
    int32_t count;
    T** items;
};
using RoomInstanceList = RoomRecordList<RoomInstanceRecord>;
using RoomTileList = RoomRecordList<RoomTileRecord>;

template <class T>
RoomRecordList<T>* RoomRecordList_Create(int32_t count); // every entry null
// A private copy; null entries stay null. A null list copies as an empty one.
template <class T>
RoomRecordList<T>* RoomRecordList_Copy(const RoomRecordList<T>* list);
template <class T>
RoomRecordList<T>* RoomRecordList_Share(RoomRecordList<T>* list);
template <class T>
void RoomRecordList_Release(RoomRecordList<T>** list);

// An intrusive list of instances (the links live in the instances).
struct RoomInstanceChain {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
};
// Appends the instance to the chain, its place there after every earlier join.
void RoomChain_Append(RoomInstanceChain* chain, CInstance* instance);

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the defaults; frees what the room holds.
    void Clear();
    // Fills a template from the ROOM record at `offset` of the image. False,
    // with the reason reported, when the record or anything it points at lies
    // outside the image.
    bool LoadFromChunk(const GameDataImage& image, uint32_t offset);
    // A loaded room's layers are built on its first use (Room_Get builds
    // them): the load checks their records and sets their element ids aside.
    // Builds them now if they are still to be built.
    void BuildDeferredLayers();
    // A room made at run time: a record of its own with empty lists.
    void CreateEmptyRecord();
    // Appends an instance record (room_instance_add); the new instance id.
    int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
    // Drops the instance record list (room_instance_clear).
    void FreeInstanceRecords();
    // A copy of the text becomes the caption (null none); the one before is
    // freed unless it is the record's, in the game data's image.
    void SetCaption(const char* text);

    void AddEffectLayerId(int32_t id);
    void RemoveEffectLayerId(int32_t id);
    void ClearEffectLayerIds() { effectLayerIds.Clear(); }
    void AddSequenceElementId(int32_t id);
    void RemoveSequenceElementId(int32_t id);

    // Saved games (room_save.cpp): the room's settings, backgrounds, views,
    // legacy tiles, layers and both instance lists. Writing a room with a
    // physics world raises "ERROR: game_save unavailable for rooms using
    // physics" first. Reading fills a new, empty room; false when the data
    // ended or was damaged (what was read stays for the caller to delete).
    // Its instances are bare until CRoom_AdoptSavedInstances (room_save.h).
    void WriteToBuffer(IBuffer* buffer);
    static void WriteLayer(const CLayer* layer, IBuffer* buffer);
    bool ReadFromBuffer(IBuffer* buffer);

    // Builds a room from a template (room start, room_assign, room_duplicate).
    static void InstantiateFrom(CRoom* room, const CRoom* source, bool clearFirst, bool createInstances);

    int32_t lastTileIndex = -1;
    const char* caption = nullptr; // a loaded room's lies in the game data's image; SetCaption's are copies
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    RoomBackground backgrounds[8];
    bool viewsEnabled = false;
    bool clearViewports = false; // clear the target once before the views are drawn
    bool clearDisplay = false;   // clear the display every frame
    RoomView views[8];
    const char* creationCodeText = nullptr; // an empty text when the game carries code; freed by the room
    int32_t creationCode = -1;        // a code-table entry, -1 none
    bool physics = false;
    int32_t gravityX = 0;
    int32_t gravityY = 0;
    float pixelsToMetres = 0.0f;
    RoomInstanceChain active;
    RoomInstanceChain deactivated;
    CGrowList<int32_t> createdIds; // ids made from the instance records at the last instantiation
    bool hasRecord = false;        // a ROOM record (or a private one) lies behind the room
    PhysicsWorld* physicsWorld = nullptr;
    RoomTile* tiles = nullptr;
    int32_t tileCount = 0;
    int32_t tileCapacity = 0;
    RoomTileList* tileRecords = nullptr;         // null: the record has no tile list
    RoomInstanceList* instanceRecords = nullptr; // null: none (a count of 0 leaves none)
    const char* name = nullptr; // the record's, in the game data's image (which outlives the rooms); none at run time
    bool ownsRecordCopy = false; // a duplicated room: private copies of the lists

    CLayer* layerFirst = nullptr; // smallest depth
    CLayer* layerLast = nullptr;
    int32_t layerCount = 0;
    CLayerIdHash<CLayer*> layerHash;
    CLayerIdHash<CLayerElementBase*> elementHash;
    CLayerIdHash<CLayerElementBase*> instanceElementHash; // instance id -> its element
    CLayerElementBase* elementCache = nullptr;
    CGrowList<int32_t> sequenceElementIds;
    CGrowList<int32_t> effectLayerIds;

private:
    uint32_t deferredLayersAt = 0;      // the layer list still to be built; 0 none
    int32_t deferredFirstElementId = 0; // the first of the ids set aside for its elements
    // The placed instances' record list still to be read with the layers (0
    // none), and the code-table positions and list places set aside for
    // their creation codes (two a record, in record order).
    uint32_t deferredInstancesAt = 0;
    int32_t deferredFirstCode = 0;
    uint64_t deferredFirstPlace = 0;

    void ResetSettings();
    void ReadInstanceRecords(const GameDataImage& image, uint32_t listAt);
    // Clear, the layers' id hashes emptied (their slots kept) or freed.
    void Empty(bool keepIdHashes);
};

// True when the pointer lies inside the loaded game data.
bool GameData_Contains(const void* pointer);

// Whether loaded rooms build their layers on first use (the default) or at
// load; tests load both ways and compare.
void Room_SetLayersOnFirstUse(bool onFirstUse);

// How many code-table positions the rooms of a ROOM chunk can take at most:
// the table is sized once for them before the first room loads.
int32_t Rooms_CodePositions(const uint8_t* data, uint32_t size, const GameDataImage& image);

// --- what rooms ask of their neighbours ---------------------------------------------------
// Filled at start-up by the modules that own them; a missing hook does nothing.
struct RoomHooks {
    int32_t (*codeTableAdd)(int32_t codeIndex);     // CodeTable_Add (index, 0): the new entry's index
    int32_t (*codeTableReserve)(int32_t count, uint64_t* firstPlace); // CodeTable_Reserve
    void (*codeTableExpect)(int32_t count);         // CodeTable_Expect
    void (*codeTableSet)(int32_t position, int32_t codeIndex, uint64_t place); // CodeTable_Set (..., 0, ...)
    bool (*compiledCodeBuiltIn)();                  // the game's code is built into the program
    PhysicsWorld* (*physicsCreate)(float pixelsToMetres, int32_t updateSpeed);
    void (*physicsSetGravity)(PhysicsWorld* world, float x, float y);
    PhysicsWorld* (*physicsCopy)(const PhysicsWorld* world);
    void (*physicsDestroy)(PhysicsWorld* world);    // destroys everything in it and deletes it
    // The sequence manager: a "Sequence" layer with an element per listed sequence index.
    void (*addRoomSequences)(CRoom* room, const int32_t* sequences, int32_t count);
};
extern RoomHooks g_RoomHooks;

// The game carries code: a code chunk was seen or its code is built in.
bool Room_GameCarriesCode();
