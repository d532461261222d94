#include "room/layers.h"

#include "room/layer_build.h"
#include "room/layer_proxy.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/text.h"

#include <strings.h>

#include <memory>
#include <utility>
#include <vector>

LayerHooks g_LayerHooks;
uint32_t g_TileGlobalMask = 0x7FFFFFFF;
int32_t g_LayerTargetRoom = -1;

namespace {

// A free list of records that only grows: an empty pool takes grow-count new
// records and doubles the grow count. A record given back is reset to the
// pool defaults. Records are never handed back to the memory manager.
template <class T>
class CLayerPool {
public:
    using Record = T;
    explicit CLayerPool(int32_t initial) : grow_(initial) {}
    void Prime()
    {
        if (blocks_.empty())
            Grow();
    }
    T* Take()
    {
        if (free_.empty())
            Grow();
        T* t = free_.back();
        free_.pop_back();
        ++inUse;
        return t;
    }
    void Give(T* t)
    {
        *t = T{};
        free_.push_back(t);
        --inUse;
    }
    int64_t inUse = 0;

private:
    void Grow()
    {
        blocks_.emplace_back(new T[size_t(grow_)]);
        T* block = blocks_.back().get();
        for (int32_t i = grow_ - 1; i >= 0; --i)
            free_.push_back(&block[i]);
        grow_ *= 2;
    }
    int32_t grow_;
    std::vector<T*> free_;
    std::vector<std::unique_ptr<T[]>> blocks_;
};

struct LayerPools {
    CLayerPool<CLayer> layers{32};
    CLayerPool<CLayerBackgroundElement> backgrounds{32};
    CLayerPool<CLayerInstanceElement> instances{256};
    CLayerPool<CLayerTileBlockElement> tileBlocks{32};
    CLayerPool<CLayerSpriteElement> sprites{64};
    CLayerPool<CLayerTilemapElement> tilemaps{32};
    CLayerPool<CLayerParticleElement> particles{32};
    CLayerPool<CLayerTileElement> tiles{1024};
    CLayerPool<CLayerSequenceElement> sequences{32};
    CLayerPool<CTileItemBlock> itemBlocks{32};

    // Calls f(pool) for the element pool of a kind; false for a kind outside 1 to 8.
    template <class F>
    bool ForKind(int32_t kind, F&& f)
    {
        switch (kind) {
        case kLayerElementBackground: f(backgrounds); return true;
        case kLayerElementInstance: f(instances); return true;
        case kLayerElementTileBlock: f(tileBlocks); return true;
        case kLayerElementSprite: f(sprites); return true;
        case kLayerElementTilemap: f(tilemaps); return true;
        case kLayerElementParticleSystem: f(particles); return true;
        case kLayerElementTile: f(tiles); return true;
        case kLayerElementSequence: f(sequences); return true;
        default: return false;
        }
    }
};

// The pools outlive every room: they are made once and never destroyed, so
// rooms freed late at exit still have somewhere to return their records.
LayerPools& Pools()
{
    static LayerPools* pools = new LayerPools;
    return *pools;
}
bool g_PoolsCreated = false;

int32_t g_LastLayerId = 0;
int32_t g_LargestLoadedLayerId = 0;
int32_t g_NextElementId = 0;

void LinkLayerBefore(CRoom* room, CLayer* layer, CLayer* before)
{
    IntrusiveList_InsertAfter(room->layerFirst, room->layerLast, layer, before != nullptr ? before->prev : room->layerLast);
    ++room->layerCount;
}

} // namespace

void Layer_Unlink(CRoom* room, CLayer* layer)
{
    IntrusiveList_Remove(room->layerFirst, room->layerLast, layer);
    --room->layerCount;
}

namespace {

void LinkElementAfter(CLayer* layer, CLayerElementBase* element, CLayerElementBase* after)
{
    IntrusiveList_InsertAfter(layer->first, layer->last, element, after);
    Layer_CountElement(layer, element, 1);
}

void UnlinkElement(CLayer* layer, CLayerElementBase* element)
{
    IntrusiveList_Remove(layer->first, layer->last, element);
    Layer_CountElement(layer, element, -1);
}

uint32_t InstanceFlags(const CInstance* instance)
{
    return instance != nullptr && g_LayerHooks.instanceFlags != nullptr ? g_LayerHooks.instanceFlags(instance) : 0;
}

CInstance* FindInstance(int32_t id)
{
    return id >= 0 && g_LayerHooks.instanceFind != nullptr ? g_LayerHooks.instanceFind(id) : nullptr;
}

// Takes the instance off the element's layer: only when the instance is on
// that layer, so an element that no longer holds it cannot detach it from
// the layer it has since moved to.
void DetachInstance(CLayerInstanceElement* element)
{
    CInstance* instance = FindInstance(element->instanceId);
    if (instance == nullptr || g_LayerHooks.instanceSetLayer == nullptr)
        return;
    const int32_t layerId = g_LayerHooks.instanceLayerId != nullptr ? g_LayerHooks.instanceLayerId(instance) : -1;
    if (element->layer != nullptr && layerId == element->layer->id)
        g_LayerHooks.instanceSetLayer(instance, -1);
}

void ForgetElement(CRoom* room, CLayerElementBase* element)
{
    room->elementHash.Remove(element->id);
    if (room->elementCache == element)
        room->elementCache = nullptr;
}

void RealiseInstance(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    CInstance* instance = FindInstance(element->instanceId);
    if (instance == nullptr)
        return;
    // An instance already held by another element of its layer keeps only the new one.
    const int32_t oldLayerId = g_LayerHooks.instanceLayerId != nullptr ? g_LayerHooks.instanceLayerId(instance) : -1;
    if (CLayer* old = Layer_Find(room, oldLayerId)) {
        for (CLayerElementBase* e = old->first; e != nullptr; e = e->next) {
            if (e == element || e->kind != kLayerElementInstance)
                continue;
            auto* ie = static_cast<CLayerInstanceElement*>(e);
            if (ie->instanceId == element->instanceId) {
                UnlinkElement(old, e);
                ForgetElement(room, e);
                Pools().instances.Give(ie);
                break;
            }
        }
    }
    element->instance = instance;
    if (g_LayerHooks.instanceSetLayer != nullptr)
        g_LayerHooks.instanceSetLayer(instance, layer->id);
    element->realised = true;
}

void RealiseTileBlock(CLayerTileBlockElement* element)
{
    const CTileBlockSource* source = element->source;
    element->itemCount = source != nullptr ? source->count : 0;
    const CTileBlockSourceItem* items = source != nullptr ? source->Items() : nullptr;
    for (int32_t i = 0; i < element->itemCount; ++i) {
        if (i % CTileItemBlock::kCapacity == 0) {
            IntrusiveList_InsertAfter(element->firstBlock, element->lastBlock, LayerManager_NewItemBlock(),
                                      element->lastBlock);
            ++element->blockCount;
        }
        const CTileBlockSourceItem& s = items[i];
        CTileItemBlock* block = element->lastBlock;
        block->items[block->used++] = CTileBlockItem{float(s.x), float(s.y), s.sprite, s.left, s.top, s.width,
                                                     s.height, float(s.depth), s.id, s.xscale, s.yscale,
                                                     s.colour & 0xFFFFFF, float(s.colour >> 24) / 255.0f, true};
    }
    element->realised = true;
}

void FreeItemBlocks(CLayerTileBlockElement* element)
{
    for (CTileItemBlock* b = element->firstBlock; b != nullptr;) {
        CTileItemBlock* next = b->next;
        LayerManager_FreeItemBlock(b);
        b = next;
    }
    element->firstBlock = element->lastBlock = nullptr;
    element->blockCount = 0;
}

void RealiseSequence(CRoom* room, CLayerSequenceElement* element)
{
    const int32_t id =
        g_LayerHooks.sequenceInstanceCreate != nullptr ? g_LayerHooks.sequenceInstanceCreate(element) : -1;
    if (id < 0) {
        DebugLogConsole.Output("Couldn't create new sequence instance for layer element\n");
        return;
    }
    room->AddSequenceElementId(element->id);
    element->instanceId = id;
    element->realised = true;
    if (g_LayerHooks.sequenceInstanceEvent != nullptr)
        g_LayerHooks.sequenceInstanceEvent(id, 0);
}

} // namespace

// --- pools and counters ---------------------------------------------------------------------

void LayerManager_InitPools()
{
    if (!g_PoolsCreated) {
        g_PoolsCreated = true;
        LayerPools& p = Pools();
        p.layers.Prime();
        for (int32_t kind = kLayerElementBackground; kind <= kLayerElementSequence; ++kind)
            p.ForKind(kind, [](auto& pool) { pool.Prime(); });
        p.itemBlocks.Prime();
        Layer_FreeScriptInstance();
    }
    g_TileGlobalMask = 0x7FFFFFFF;
}

CLayer* LayerManager_NewLayer() { return Pools().layers.Take(); }

CLayerElementBase* LayerManager_NewElement(int32_t kind)
{
    CLayerElementBase* element = nullptr;
    Pools().ForKind(kind, [&](auto& pool) { element = pool.Take(); });
    return element;
}

CLayerSequenceElement* LayerManager_NewSequenceElement() { return Pools().sequences.Take(); }
CTileItemBlock* LayerManager_NewItemBlock() { return Pools().itemBlocks.Take(); }
void LayerManager_FreeItemBlock(CTileItemBlock* block) { Pools().itemBlocks.Give(block); }

void LayerManager_FreeLayer(CLayer* layer)
{
    if (layer == nullptr)
        return;
    if (!GameData_Contains(layer->name))
        Memory_Free(const_cast<char*>(layer->name));
    LayerEffect_Free(layer->effectDescription);
    Layer_ReleaseValues(layer);
    Pools().layers.Give(layer);
}

void LayerManager_FreeElementRecord(CLayerElementBase* element)
{
    if (element == nullptr)
        return;
    if (element->kind == kLayerElementBackground)
        Memory_Free(static_cast<CLayerBackgroundElement*>(element)->background);
    Pools().ForKind(element->kind, [&](auto& pool) {
        pool.Give(static_cast<typename std::decay_t<decltype(pool)>::Record*>(element));
    });
}

int64_t LayerManager_RecordsInUse()
{
    LayerPools& p = Pools();
    int64_t n = p.layers.inUse + p.itemBlocks.inUse;
    for (int32_t kind = kLayerElementBackground; kind <= kLayerElementSequence; ++kind)
        p.ForKind(kind, [&](auto& pool) { n += pool.inUse; });
    return n;
}

int32_t Layer_NewId()
{
    g_LastLayerId = (g_LastLayerId > g_LargestLoadedLayerId ? g_LastLayerId : g_LargestLoadedLayerId) + 1;
    return g_LastLayerId;
}

int32_t Layer_NewElementId() { return g_NextElementId++; }

int32_t Layer_ReserveElementIds(int32_t count)
{
    if (count < 0 || count > INT32_MAX - g_NextElementId)
        return -1;
    const int32_t first = g_NextElementId;
    g_NextElementId += count;
    return first;
}

int32_t Layer_SwapNextElementId(int32_t next)
{
    std::swap(next, g_NextElementId);
    return next;
}

void Layer_RaiseLoadedId(int32_t id)
{
    if (id > g_LargestLoadedLayerId)
        g_LargestLoadedLayerId = id;
}

void Layer_SetLastLoadedId(int32_t id) { g_LargestLoadedLayerId = id; }
int32_t Layer_LastLoadedId() { return g_LargestLoadedLayerId; }

// --- layers ----------------------------------------------------------------------------------

void Layer_InsertSorted(CRoom* room, CLayer* layer)
{
    // Layers arrive in depth order when a room is read back: they go at the
    // end at once, so reading n layers stays linear.
    CLayer* before = room->layerLast != nullptr && room->layerLast->depth <= layer->depth ? nullptr : room->layerFirst;
    while (before != nullptr && before->depth <= layer->depth)
        before = before->next;
    LinkLayerBefore(room, layer, before);
    room->layerHash.Insert(layer->id, layer);
}

void Layer_Append(CRoom* room, CLayer* layer)
{
    LinkLayerBefore(room, layer, nullptr);
    room->layerHash.Insert(layer->id, layer);
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name)
{
    CLayer* layer = LayerManager_NewLayer();
    layer->id = Layer_NewId();
    layer->depth = depth;
    layer->name = String_Duplicate(name);
    if (room != nullptr)
        Layer_InsertSorted(room, layer);
    return layer;
}

CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth)
{
    CLayer* layer = Layer_Create(room, depth, nullptr);
    layer->createdOnDemand = true;
    return layer;
}

CLayer* Layer_Find(CRoom* room, int32_t id)
{
    return room != nullptr ? IdHash_Find(room->layerHash, id) : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr)
        return nullptr;
    for (CLayer* l = room->layerFirst; l != nullptr; l = l->next)
        if (l->name != nullptr && strcasecmp(l->name, name) == 0)
            return l;
    return nullptr;
}

void Layer_Delete(CRoom* room, int32_t id)
{
    CLayer* layer = Layer_Find(room, id);
    if (layer == nullptr || layer->beingDeleted)
        return;
    layer->beingDeleted = true;
    // Destroy events may free further elements of this layer: re-read the head each time.
    while (layer->first != nullptr)
        Layer_FreeElement(room, layer, layer->first, true);
    Layer_Unlink(room, layer);
    room->layerHash.Remove(layer->id);
    LayerManager_FreeLayer(layer);
}

namespace {

void FreeRoomLayers(CRoom* room)
{
    while (CLayer* layer = room->layerFirst) {
        while (layer->first != nullptr)
            Layer_FreeElement(room, layer, layer->first, false);
        Layer_Unlink(room, layer);
        LayerManager_FreeLayer(layer);
    }
    room->elementCache = nullptr;
}


} // namespace

void Layer_ClearRoomLayers(CRoom* room)
{
    if (room == nullptr)
        return;
    FreeRoomLayers(room);
    room->layerHash.Free();
    room->elementHash.Free();
    room->instanceElementHash.Free();
}

void Layer_EmptyRoomLayers(CRoom* room)
{
    if (room == nullptr)
        return;
    FreeRoomLayers(room);
    room->layerHash.Clear();
    room->elementHash.Clear();
    room->instanceElementHash.Clear();
}

void Layer_InitRoomHashes(CRoom* room, int32_t slots)
{
    room->layerHash.Init(slots);
    room->elementHash.Init(slots);
    room->instanceElementHash.Init(slots);
}

// --- elements --------------------------------------------------------------------------------

void Layer_CountElement(CLayer* layer, const CLayerElementBase* element, int32_t change)
{
    layer->elementCount += change;
    if (element->kind != kLayerElementInstance)
        layer->animatedCount += change;
}

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool append)
{
    if (room == nullptr || layer == nullptr || element == nullptr)
        return;
    if (append) {
        LinkElementAfter(layer, element, layer->last);
    } else if (element->kind == kLayerElementInstance) {
        LinkElementAfter(layer, element, nullptr);
    } else {
        // After the leading run of active instances, before the elements added earlier.
        CLayerElementBase* after = nullptr;
        for (CLayerElementBase* e = layer->first; e != nullptr && e->kind == kLayerElementInstance; e = e->next) {
            CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
            if (instance == nullptr || (InstanceFlags(instance) & kInstanceDeactivated) != 0)
                break;
            after = e;
        }
        LinkElementAfter(layer, element, after);
    }
    element->layer = layer;
    room->elementHash.Insert(element->id, element);
    if (element->kind == kLayerElementInstance)
        room->instanceElementHash.Insert(static_cast<CLayerInstanceElement*>(element)->instanceId, element);
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool realise)
{
    if (room == nullptr || layer == nullptr || element == nullptr)
        return -1;
    element->id = Layer_NewElementId();
    Layer_InsertElement(room, layer, element, false);
    if (realise)
        Layer_CreateSequenceInstance(room, layer, element);
    return element->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool realise,
                                bool onDemandOnly)
{
    if (room == nullptr || element == nullptr)
        return -1;
    CLayer* target = nullptr;
    for (CLayer* l = room->layerFirst; l != nullptr && l->depth <= depth; l = l->next)
        if (l->depth == depth && (!onDemandOnly || l->createdOnDemand)) {
            target = l;
            break;
        }
    if (target == nullptr) {
        if (!onDemandOnly)
            return -1;
        target = Layer_CreateAtDepth(room, depth);
    }
    return Layer_AddElement(room, target, element, realise);
}

CLayerElementBase* Layer_FindElementWithLayer(CRoom* room, int32_t id, CLayer** layer)
{
    if (room == nullptr)
        return nullptr;
    CLayerElementBase* element = room->elementCache;
    if (element == nullptr || element->id != id) {
        element = IdHash_Find(room->elementHash, id);
        if (element != nullptr)
            room->elementCache = element;
    }
    if (layer != nullptr)
        *layer = element != nullptr ? element->layer : nullptr;
    return element;
}

CLayerElementBase* Layer_FindInstanceElement(CRoom* room, int32_t instanceId)
{
    return room != nullptr ? IdHash_Find(room->instanceElementHash, instanceId) : nullptr;
}

void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance)
{
    if (room == nullptr || layer == nullptr || element == nullptr)
        return;
    ForgetElement(room, element);
    Layer_ReleaseElementInstance(room, element);
    // Out of the layer before a Destroy event can run: the event may free
    // other elements of the layer, or the layer itself, but never this one again.
    UnlinkElement(layer, element);
    switch (element->kind) {
    case kLayerElementInstance: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        // Only the entry that names this element: a newer element of the
        // same instance keeps its own.
        if (IdHash_Find(room->instanceElementHash, e->instanceId) == element)
            room->instanceElementHash.Remove(e->instanceId);
        DetachInstance(e);
        if (destroyInstance && e->instanceId != kLayerInstanceNoDestroy && g_LayerHooks.instanceDestroy != nullptr)
            g_LayerHooks.instanceDestroy(e->instanceId);
        break;
    }
    case kLayerElementTileBlock: {
        auto* e = static_cast<CLayerTileBlockElement*>(element);
        Memory_Free(e->source);
        FreeItemBlocks(e);
        break;
    }
    case kLayerElementTilemap: {
        auto* e = static_cast<CLayerTilemapElement*>(element);
        if (!GameData_Contains(e->cells))
            Memory_Free(e->cells);
        break;
    }
    default:
        break;
    }
    LayerManager_FreeElementRecord(element);
}

void Layer_DeleteElement(CRoom* room, int32_t id, bool deleteEmptiedOnDemandLayer, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElementBase* element = Layer_FindElementWithLayer(room, id, &layer);
    if (element == nullptr || layer == nullptr)
        return;
    const int32_t layerId = layer->id;
    Layer_FreeElement(room, layer, element, destroyInstance);
    // A Destroy event may have deleted the layer meanwhile: look it up again.
    layer = Layer_Find(room, layerId);
    if (deleteEmptiedOnDemandLayer && layer != nullptr && layer->createdOnDemand && layer->elementCount == 0)
        Layer_Delete(room, layerId);
}

void Layer_CreateSequenceInstance(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->realised)
        return;
    switch (element->kind) {
    case kLayerElementInstance:
        RealiseInstance(room, layer, static_cast<CLayerInstanceElement*>(element));
        return;
    case kLayerElementTileBlock:
        RealiseTileBlock(static_cast<CLayerTileBlockElement*>(element));
        return;
    case kLayerElementParticleSystem: {
        auto* e = static_cast<CLayerParticleElement*>(element);
        if (e->asset != -1 && e->systemId == -1 && g_LayerHooks.particleSystemCreate != nullptr)
            g_LayerHooks.particleSystemCreate(e, layer->id);
        e->realised = true;
        return;
    }
    case kLayerElementSequence:
        RealiseSequence(room, static_cast<CLayerSequenceElement*>(element));
        return;
    case kLayerElementBackground:
    case kLayerElementSprite:
    case kLayerElementTilemap:
    case kLayerElementTile:
        element->realised = true;
        return;
    default:
        return;
    }
}

void Layer_ReleaseElementInstance(CRoom* room, CLayerElementBase* element)
{
    if (element == nullptr || !element->realised)
        return;
    switch (element->kind) {
    case kLayerElementInstance: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        DetachInstance(e);
        e->instance = nullptr;
        break;
    }
    case kLayerElementTileBlock:
        FreeItemBlocks(static_cast<CLayerTileBlockElement*>(element));
        break;
    case kLayerElementSequence: {
        auto* e = static_cast<CLayerSequenceElement*>(element);
        if (room != nullptr)
            room->RemoveSequenceElementId(e->id);
        if (g_LayerHooks.sequenceInstanceEvent != nullptr)
            g_LayerHooks.sequenceInstanceEvent(e->instanceId, 12);
        if (g_LayerHooks.sequenceInstanceFree != nullptr)
            g_LayerHooks.sequenceInstanceFree(e->instanceId);
        break;
    }
    default:
        break;
    }
    element->realised = false;
}

void Layer_EndRoom(CRoom* room)
{
    if (room != nullptr)
        for (CLayer* l = room->layerFirst; l != nullptr; l = l->next)
            for (CLayerElementBase* e = l->first; e != nullptr; e = e->next)
                Layer_ReleaseElementInstance(room, e);
    Layer_FreeScriptInstance();
}

void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height)
{
    if (tilemap == nullptr || (width == tilemap->width && height == tilemap->height))
        return;
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    auto* cells = static_cast<uint32_t*>(Memory_Alloc(4 * size_t(width) * size_t(height), MEM_HERE, true));
    const int32_t copyWidth = width < tilemap->width ? width : tilemap->width;
    const int32_t copyRows = height < tilemap->height ? height : tilemap->height;
    if (tilemap->cells != nullptr)
        for (int32_t y = 0; y < copyRows; ++y)
            std::memcpy(cells + size_t(y) * size_t(width), tilemap->cells + size_t(y) * size_t(tilemap->width),
                        4 * size_t(copyWidth > 0 ? copyWidth : 0));
    if (!GameData_Contains(tilemap->cells))
        Memory_Free(tilemap->cells);
    tilemap->cells = cells;
    tilemap->width = width;
    tilemap->height = height;
}

CRoom* Room_GetCurrentOrTarget()
{
    if (g_LayerTargetRoom != -1)
        if (CRoom* room = Room_Get(g_LayerTargetRoom))
            return room;
    return g_RunRoom;
}
