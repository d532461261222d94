// Layers and layer elements: the layer manager's core.
//
// A room's layers form one list sorted by ascending depth (drawn from the
// deepest); each layer holds its elements in three groups: the elements of
// active instances first, other elements in the middle, the elements of
// instances held in the room's deactivated list last. Layers, elements and
// instance elements are found by id through three hashes of the room.
// Records come from process-wide pools that only grow, so instances made and
// destroyed every step and rooms rebuilt on each visit do not allocate per
// element. Main thread only.
#pragma once

#include "value/hash_map.h"
#include "value/rvalue.h"

#include <cstdint>

class CInstance;
class CRoom;
struct Layer_GCProxy;
struct LayerEffectDescription;

// The links of the intrusive lists (layers, elements, item blocks): `node`
// goes after `after`, or to the head for none.
template <class N>
void IntrusiveList_InsertAfter(N*& head, N*& tail, N* node, N* after)
{
    node->prev = after;
    node->next = after != nullptr ? after->next : head;
    (node->next != nullptr ? node->next->prev : tail) = node;
    (after != nullptr ? after->next : head) = node;
}
template <class N>
void IntrusiveList_Remove(N*& head, N*& tail, N* node)
{
    (node->prev != nullptr ? node->prev->next : head) = node->next;
    (node->next != nullptr ? node->next->prev : tail) = node->prev;
    node->next = node->prev = nullptr;
}

// --- element kinds and records ------------------------------------------------------
enum LayerElementKind : int32_t {
    kLayerElementBackground = 1,
    kLayerElementInstance = 2,
    kLayerElementTileBlock = 3,
    kLayerElementSprite = 4,
    kLayerElementTilemap = 5,
    kLayerElementParticleSystem = 6,
    kLayerElementTile = 7, // a legacy tile
    kLayerElementSequence = 8,
};

struct CLayer;

struct CLayerElementBase {
    int32_t kind = 0;
    int32_t id = -1;
    bool realised = false;     // run-time state set up (Layer_CreateSequenceInstance)
    const char* name = nullptr; // not owned: the game data's, the layer's own, or a saved game's
    CLayer* layer = nullptr;
    CLayerElementBase* next = nullptr;
    CLayerElementBase* prev = nullptr;
};

// What a background element draws; allocated with the element by its creator.
struct CLayerBackground {
    bool visible = false;
    bool foreground = false;
    int32_t sprite = 0;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    uint32_t blend = 0;
    float alpha = 0.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0; // 1 frames per step, other values frames per second
};

struct CLayerBackgroundElement : CLayerElementBase {
    CLayerBackgroundElement() { kind = kLayerElementBackground; }
    CLayerBackground* background = nullptr; // owned
};

struct CLayerInstanceElement : CLayerElementBase {
    CLayerInstanceElement() { kind = kLayerElementInstance; }
    int32_t instanceId = -1;
    CInstance* instance = nullptr; // bound while realised
};

// A tile block's source data: one allocation of a count and the items.
struct CTileBlockSourceItem {
    int32_t x, y, sprite, left, top, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour; // alpha byte over a 24-bit colour
};
struct CTileBlockSource {
    int32_t count;
    CTileBlockSourceItem* Items() { return reinterpret_cast<CTileBlockSourceItem*>(this + 1); }
    const CTileBlockSourceItem* Items() const { return reinterpret_cast<const CTileBlockSourceItem*>(this + 1); }
};
// A realised tile, 32 to a block.
struct CTileBlockItem {
    float x, y;
    int32_t sprite, left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend; // 24 bits
    float alpha;
    bool visible;
};
struct CTileItemBlock {
    static constexpr int32_t kCapacity = 32;
    CTileBlockItem items[kCapacity] = {};
    int32_t used = 0;
    CTileItemBlock* next = nullptr;
    CTileItemBlock* prev = nullptr;
};

struct CLayerTileBlockElement : CLayerElementBase {
    CLayerTileBlockElement() { kind = kLayerElementTileBlock; }
    CTileBlockSource* source = nullptr; // owned
    int32_t itemCount = 0;
    CTileItemBlock* firstBlock = nullptr;
    CTileItemBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
};

struct CLayerSpriteElement : CLayerElementBase {
    CLayerSpriteElement() { kind = kLayerElementSprite; }
    int32_t sprite = -1;
    float sequencePosition = 0.0f;
    float sequenceDirection = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// Tilemap cell bits: 0-18 the tile index (0 empty), 28 mirror, 29 flip,
// 30 rotate; the other bits keep what was written to them.
constexpr uint32_t kTileIndexMask = 0x7FFFF;

struct CLayerTilemapElement : CLayerElementBase {
    CLayerTilemapElement() { kind = kLayerElementTilemap; }
    int32_t tileset = -1; // background index
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;  // cells
    int32_t height = 0;
    float frame = 0.0f;
    // width x height cells, row by row. Built from the room record they are the
    // game data's own words (GameData_Contains): a writer copies them first.
    uint32_t* cells = nullptr;
    uint32_t mask = 0x7FFFFFFF;
};

struct CLayerParticleElement : CLayerElementBase {
    CLayerParticleElement() { kind = kLayerElementParticleSystem; }
    int32_t systemId = -1;
    int32_t asset = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};

struct CLayerTileElement : CLayerElementBase {
    CLayerTileElement() { kind = kLayerElementTile; }
    bool visible = false;
    int32_t sprite = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float spare = 0.0f; // carried by saved games and copies; nothing reads it
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    int32_t left = 0; // the source rectangle's corner in the sprite
    int32_t top = 0;
};

struct CLayerSequenceElement : CLayerElementBase {
    CLayerSequenceElement() { kind = kLayerElementSequence; }
    int32_t sequence = -1;
    int32_t instanceId = -1; // the sequence instance, once realised
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float headPosition = 0.0f;
    uint32_t changedMask = 0; // properties scripts set since the sequence instance took them over
};

// --- layers -----------------------------------------------------------------------------
constexpr RValue kLayerNoScript = {{-1.0}, 0, KIND_NUMBER};
constexpr RValue kLayerNoEffect = {{0.0}, 0, KIND_UNDEFINED};

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    float hSpeed = 0.0f;
    float vSpeed = 0.0f;
    bool visible = true;
    bool beingDeleted = false;
    bool createdOnDemand = false; // made for an instance depth; goes with its last instance
    const char* name = nullptr;    // owned unless it lies in the game data
    RValue beginScript = kLayerNoScript;
    RValue endScript = kLayerNoScript;
    bool effectInForce = true;
    bool effectEnabled = true;
    RValue effect = kLayerNoEffect;
    LayerEffectDescription* effectDescription = nullptr; // owned
    int32_t shader = -1;
    CLayerElementBase* first = nullptr;
    CLayerElementBase* last = nullptr;
    int32_t elementCount = 0;
    // Elements other than instances: the once-a-step advance looks into a
    // layer's elements only when it holds some (a layer of instances alone has nothing to animate).
    int32_t animatedCount = 0;
    CLayer* next = nullptr; // the room's depth-sorted list
    CLayer* prev = nullptr;
    Layer_GCProxy* proxy = nullptr;
};

// --- the room's id hashes ------------------------------------------------------------------
// Layer and element ids hash as (id x 506952113 + 1) & 0x7FFFFFFF.
struct HashLayerIdKey {
    using Key = int32_t;
    static uint32_t Hash(Key key) { return uint32_t(key) * 506952113u + 1u; }
    static bool Equal(Key a, Key b) { return a == b; }
};
template <class V>
using CLayerIdHash = CHashMap<HashLayerIdKey, V>;
constexpr int32_t kRoomIdHashSlots = 128;

template <class V>
V IdHash_Find(const CLayerIdHash<V>& hash, int32_t id)
{
    auto* e = hash.Find(id);
    return e != nullptr ? e->value : nullptr;
}
template <class V>
void IdHash_Insert(CLayerIdHash<V>& hash, int32_t id, V value)
{
    hash.Insert(id, value);
}
template <class V>
void IdHash_Remove(CLayerIdHash<V>& hash, int32_t id)
{
    hash.Remove(id);
}

// --- what the layer manager asks of its neighbours --------------------------------------------
// Filled at start-up by the modules that own instances, sequences and
// particle systems; a missing hook answers "none" and does nothing.
struct LayerHooks {
    CInstance* (*instanceFind)(int32_t id);            // the live instance with that id
    uint32_t (*instanceFlags)(const CInstance* instance);
    int32_t (*instanceLayerId)(const CInstance* instance); // -1 when on no layer
    // Puts the instance on the layer (the on-a-layer bit set) or, for -1, takes the bit and the id away.
    void (*instanceSetLayer)(CInstance* instance, int32_t layerId);
    void (*instanceDestroy)(int32_t id);               // destroys it with its Destroy event
    CInstance* (*scriptInstanceCreate)();              // a bare instance of "__TBInternalObject__", id 0
    void (*scriptInstanceRelease)(CInstance* instance); // the room no longer holds it
    // A new sequence instance for the element (index, head, speed scale taken
    // over, the asset recorded); its id, or -1 when none could be made.
    int32_t (*sequenceInstanceCreate)(const CLayerSequenceElement* element);
    void (*sequenceInstanceEvent)(int32_t instanceId, int event); // 0 create, 12 clean-up
    void (*sequenceInstanceFree)(int32_t instanceId);
    // Makes the particle system of the element's asset on the layer and records its id in the element.
    void (*particleSystemCreate)(CLayerParticleElement* element, int32_t layerId);
    // A sprite element whose sprite carries its own sequence: moves its head
    // a step, takes its image from the sequence and collects the messages
    // crossed; false (nothing done) for a sprite without one.
    bool (*spriteElementSequenceAdvance)(CLayerSpriteElement* element);
    // layer_sprite_index on such an element: wraps the index into the frames
    // track and moves the head there; false (nothing done) for another sprite.
    bool (*spriteElementSetIndex)(CLayerSpriteElement* element, float index);
};
extern LayerHooks g_LayerHooks;

// Instance flags the layer manager reads.
constexpr uint32_t kInstanceDeactivated = 0x2;
constexpr uint32_t kInstanceOnLayer = 0x400;
constexpr uint32_t kInstanceInDeactivatedList = 0x80000;

// An instance id that marks an element whose instance must never be destroyed with it.
constexpr int32_t kLayerInstanceNoDestroy = -14;

// --- pools and counters ---------------------------------------------------------------------
// Creates the pools on the first call (and frees a layer-script instance
// that exists then); every call resets the global tile mask.
void LayerManager_InitPools();
CLayer* LayerManager_NewLayer();
CLayerElementBase* LayerManager_NewElement(int32_t kind); // none for a kind outside 1 to 8
CLayerSequenceElement* LayerManager_NewSequenceElement();
CTileItemBlock* LayerManager_NewItemBlock();
void LayerManager_FreeItemBlock(CTileItemBlock* block);
// Releases what the layer owns (name outside the game data, effect
// description, scripts and effect, collector proxy) and pools the record.
void LayerManager_FreeLayer(CLayer* layer);
// Returns an unattached element to its pool (a background element's record is freed).
void LayerManager_FreeElementRecord(CLayerElementBase* element);
// Records taken from the pools and not given back, of every kind together.
int64_t LayerManager_RecordsInUse();

extern uint32_t g_TileGlobalMask; // ANDed with each tilemap cell drawn

int32_t Layer_NewId();            // one more than the larger of the last handed out and the largest loaded
int32_t Layer_NewElementId();     // the element counter, from 0
// The first of `count` element ids set aside (the counter moves past them);
// -1, nothing set aside, when the counter cannot hold them.
int32_t Layer_ReserveElementIds(int32_t count);
// Sets the element counter; answers what it was.
int32_t Layer_SwapNextElementId(int32_t next);
void Layer_RaiseLoadedId(int32_t id);
void Layer_SetLastLoadedId(int32_t id);
int32_t Layer_LastLoadedId();

// --- layers ----------------------------------------------------------------------------------
// Links the layer into the room's depth list, after every layer of equal
// depth, and enters it in the layer hash.
void Layer_InsertSorted(CRoom* room, CLayer* layer);
// Links the layer at the tail of the room's list and enters it in the layer hash.
void Layer_Append(CRoom* room, CLayer* layer);
// Takes the layer out of the room's depth list.
void Layer_Unlink(CRoom* room, CLayer* layer);
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth);
CLayer* Layer_Find(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name); // ignoring case; nameless layers never match
void Layer_Delete(CRoom* room, int32_t id);
// Frees every element (no instance destroyed) and every layer, and the slot
// arrays of the three hashes.
void Layer_ClearRoomLayers(CRoom* room);
// The same, the three hashes emptied where they have slots and left without
// where they have none: their first insert makes them, at the size the
// room's ids need (a load made three 128-slot arrays for every room).
void Layer_EmptyRoomLayers(CRoom* room);
// Fresh slot arrays for the room's three hashes.
void Layer_InitRoomHashes(CRoom* room, int32_t slots);

// --- elements --------------------------------------------------------------------------------
// The layer's counts as an element joins (+1) or leaves (-1) its list.
void Layer_CountElement(CLayer* layer, const CLayerElementBase* element, int32_t change);
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool append);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool realise);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool realise,
                                bool onDemandOnly);
CLayerElementBase* Layer_FindElementWithLayer(CRoom* room, int32_t id, CLayer** layer);
CLayerElementBase* Layer_FindInstanceElement(CRoom* room, int32_t instanceId);
void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
void Layer_DeleteElement(CRoom* room, int32_t id, bool deleteEmptiedOnDemandLayer, bool destroyInstance);
void Layer_CreateSequenceInstance(CRoom* room, CLayer* layer, CLayerElementBase* element); // realises
void Layer_ReleaseElementInstance(CRoom* room, CLayerElementBase* element);
// At room end: every element released (none freed), then the layer-script instance freed.
void Layer_EndRoom(CRoom* room);

// Resizes the cell array: each side at least 1, the overlap kept, new cells 0.
void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height);

// The room the layer built-ins act on: the target room when one is set and
// exists, else the running room.
CRoom* Room_GetCurrentOrTarget();
extern int32_t g_LayerTargetRoom; // -1: the running room
