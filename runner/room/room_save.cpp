#include "room/room_save.h"

#include "core/instance.h"
#include "core/objects.h"
#include "room/layer_build.h"
#include "room/layer_depth.h"
#include "room/layer_proxy.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

// --- typed values ------------------------------------------------------------------------------

void SavedState_Put(IBuffer* buffer, int type, double value)
{
    RValue v;
    RValue_FromReal(&v, value);
    buffer->WriteTyped(type, &v);
}

void SavedState_PutText(IBuffer* buffer, const char* text)
{
    buffer->WriteString(text);
}

double SavedStateReader::Number(int type)
{
    if (!ok_)
        return 0.0;
    RValue v;
    RValue_Set(&v, KIND_UNDEFINED, 0);
    if (buffer_->ReadTyped(type, &v) != 0) {
        ok_ = false;
        return 0.0;
    }
    const double d = RValue_IsNumericKind(v.kind) ? RValue_GetReal(&v) : 0.0;
    RValue_FreeIfRef(&v);
    return d;
}

int32_t SavedStateReader::S16() { return int32_t(Number(BUFFER_S16)); }
int32_t SavedStateReader::S32() { return int32_t(Number(BUFFER_S32)); }
uint32_t SavedStateReader::U32() { return uint32_t(Number(BUFFER_U32)); }
float SavedStateReader::F32() { return float(Number(BUFFER_F32)); }
double SavedStateReader::F64() { return Number(BUFFER_F64); }

const char* SavedStateReader::Text()
{
    const char* text = ok_ ? buffer_->ReadString() : nullptr;
    if (text == nullptr) {
        ok_ = false;
        return "";
    }
    return text;
}

bool SavedStateReader::Count(int32_t* count, int32_t limit)
{
    *count = S32();
    if (*count < 0 || *count > limit)
        ok_ = false;
    if (!ok_)
        *count = 0;
    return ok_;
}

const char* SavedState_InternName(const char* text)
{
    // Never freed: elements of rooms alive at exit still point here.
    static auto* names = new std::unordered_set<std::string>;
    return names->insert(text).first->c_str();
}

namespace {

// Colours stored as s32 keep their 32 bits.
double Bits(uint32_t colour) { return double(int32_t(colour)); }

// Room texts are owned copies; the missing text reads back as "\x04".
char* OwnedText(const char* text) { return String_Duplicate(text); }

// Toward zero, kept inside the 32-bit range (NaN gives 0).
int32_t Truncated(float f)
{
    if (!(f == f))
        return 0;
    return int32_t(std::clamp(double(std::trunc(f)), -2147483648.0, 2147483647.0));
}

// --- the parts of a room -------------------------------------------------------------------------

void WriteBackground(IBuffer* b, const RoomBackground& g)
{
    SavedState_PutFlag(b, g.visible);
    SavedState_PutFlag(b, g.foreground);
    SavedState_PutS32(b, g.index);
    SavedState_PutF32(b, g.x);
    SavedState_PutF32(b, g.y);
    SavedState_PutFlag(b, g.htiled);
    SavedState_PutFlag(b, g.vtiled);
    for (float f : {g.hspeed, g.vspeed, g.xscale, g.yscale})
        SavedState_PutF32(b, f);
    SavedState_Put(b, BUFFER_S32, Bits(g.blend));
    SavedState_PutF32(b, g.alpha);
}

void ReadBackground(SavedStateReader& r, RoomBackground* g)
{
    g->visible = r.Flag();
    g->foreground = r.Flag();
    g->index = r.S32();
    g->x = r.F32();
    g->y = r.F32();
    g->htiled = r.Flag();
    g->vtiled = r.Flag();
    for (float* f : {&g->hspeed, &g->vspeed, &g->xscale, &g->yscale})
        *f = r.F32();
    g->blend = uint32_t(r.S32());
    g->alpha = r.F32();
}

void WriteView(IBuffer* b, const RoomView& v)
{
    SavedState_PutFlag(b, v.visible);
    // The view rectangle is saved in whole units, truncated toward zero.
    for (float f : {v.viewX, v.viewY, v.viewWidth, v.viewHeight})
        SavedState_PutS32(b, Truncated(f));
    for (int32_t n : {v.portX, v.portY, v.portWidth, v.portHeight})
        SavedState_PutS32(b, n);
    SavedState_PutF32(b, v.angle);
    for (int32_t n : {v.borderH, v.borderV, v.speedH, v.speedV, v.objectFollowed, v.surface, v.camera})
        SavedState_PutS32(b, n);
}

void ReadView(SavedStateReader& r, RoomView* v)
{
    v->visible = r.Flag();
    for (float* f : {&v->viewX, &v->viewY, &v->viewWidth, &v->viewHeight})
        *f = float(r.S32());
    for (int32_t* n : {&v->portX, &v->portY, &v->portWidth, &v->portHeight})
        *n = r.S32();
    v->angle = r.F32();
    for (int32_t* n : {&v->borderH, &v->borderV, &v->speedH, &v->speedV, &v->objectFollowed, &v->surface, &v->camera})
        *n = r.S32();
}

void WriteTile(IBuffer* b, const RoomTile& t)
{
    SavedState_PutF32(b, t.x);
    SavedState_PutF32(b, t.y);
    for (int32_t n : {t.index, t.left, t.top, t.width, t.height})
        SavedState_PutS32(b, n);
    SavedState_PutF32(b, t.depth);
    SavedState_PutS32(b, t.id);
    SavedState_PutF32(b, t.xscale);
    SavedState_PutF32(b, t.yscale);
    SavedState_Put(b, BUFFER_S32, Bits(t.blend));
    SavedState_PutF32(b, t.alpha);
    SavedState_PutFlag(b, t.visible);
}

void ReadTile(SavedStateReader& r, RoomTile* t)
{
    t->x = r.F32();
    t->y = r.F32();
    for (int32_t* n : {&t->index, &t->left, &t->top, &t->width, &t->height})
        *n = r.S32();
    t->depth = r.F32();
    t->id = r.S32();
    t->xscale = r.F32();
    t->yscale = r.F32();
    t->blend = uint32_t(r.S32());
    t->alpha = r.F32();
    t->visible = r.Flag();
}

// Appends a read tile; the array doubles (from 10) as it fills, so a saved
// count never sizes it before the tiles are there.
void AppendTile(CRoom* room, const RoomTile& tile)
{
    if (room->tileCount == room->tileCapacity) {
        const int32_t capacity = std::max(10, room->tileCapacity * 2);
        room->tiles = static_cast<RoomTile*>(Memory_Realloc(room->tiles, sizeof(RoomTile) * size_t(capacity), MEM_HERE));
        room->tileCapacity = capacity;
    }
    room->tiles[room->tileCount] = tile;
    room->lastTileIndex = room->tileCount++;
}

// --- layers --------------------------------------------------------------------------------------------

// A script slot as saved: the script index, -1 for a method.
int32_t ScriptNumber(const RValue* value)
{
    return RValue_Kind(value) == KIND_OBJECT ? -1 : RValue_GetInt32(value);
}

// The effect as saved: a whole number, -1 when undefined or a method.
int32_t EffectNumber(const RValue* value)
{
    return RValue_IsNumericKind(value->kind) ? RValue_GetInt32(value) : -1;
}

int32_t CountOf(const CLayer* layer, int32_t kind)
{
    int32_t n = 0;
    for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next)
        n += e->kind == kind ? 1 : 0;
    return n;
}

// Writes the count of the layer's elements of a kind, then each in list order.
template <class T, class Write>
void WriteElements(IBuffer* b, const CLayer* layer, int32_t kind, Write&& write)
{
    SavedState_PutS32(b, CountOf(layer, kind));
    for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next)
        if (e->kind == kind)
            write(static_cast<const T*>(e));
}

void WriteBackgroundElement(IBuffer* b, const CLayerBackgroundElement* e)
{
    const CLayerBackground g = e->background != nullptr ? *e->background : CLayerBackground{};
    SavedState_PutFlag(b, g.visible);
    SavedState_PutFlag(b, g.foreground);
    SavedState_PutS32(b, g.sprite);
    SavedState_PutFlag(b, g.htiled);
    SavedState_PutFlag(b, g.vtiled);
    SavedState_PutF32(b, g.xscale);
    SavedState_PutF32(b, g.yscale);
    SavedState_PutFlag(b, g.stretch);
    SavedState_Put(b, BUFFER_S32, Bits(g.blend));
    for (float f : {g.alpha, g.imageIndex, g.imageSpeed})
        SavedState_PutF32(b, f);
    SavedState_PutS32(b, g.speedType);
}

void WriteTilemapElement(IBuffer* b, const CLayerTilemapElement* e)
{
    SavedState_PutS32(b, e->tileset);
    SavedState_PutText(b, e->name);
    SavedState_PutF32(b, e->x);
    SavedState_PutF32(b, e->y);
    SavedState_PutS32(b, e->width);
    SavedState_PutS32(b, e->height);
    SavedState_PutF32(b, e->frame);
    const int64_t cells = e->cells != nullptr ? int64_t(e->width) * e->height : 0;
    for (int64_t i = 0; i < cells; ++i)
        SavedState_PutU32(b, e->cells[i]);
    // A tilemap without cells still writes its full count: zeros keep the form readable.
    for (int64_t i = cells; i < int64_t(std::max(e->width, 0)) * std::max(e->height, 0); ++i)
        SavedState_PutU32(b, 0);
    SavedState_PutU32(b, e->mask);
}

void WriteSpriteElement(IBuffer* b, const CLayerSpriteElement* e)
{
    SavedState_PutS32(b, e->sprite);
    SavedState_PutF32(b, e->imageSpeed);
    SavedState_PutS32(b, e->speedType);
    for (float f : {e->xscale, e->yscale, e->angle})
        SavedState_PutF32(b, f);
    SavedState_PutU32(b, e->blend);
    for (float f : {e->alpha, e->x, e->y})
        SavedState_PutF32(b, f);
}

void WriteTileElement(IBuffer* b, const CLayerTileElement* e)
{
    SavedState_PutFlag(b, e->visible);
    SavedState_PutS32(b, e->sprite);
    SavedState_PutF32(b, e->x);
    SavedState_PutF32(b, e->y);
    SavedState_PutS32(b, e->width);
    SavedState_PutS32(b, e->height);
    for (float f : {e->xscale, e->yscale, e->spare})
        SavedState_PutF32(b, f);
    SavedState_PutU32(b, e->blend);
    SavedState_PutF32(b, e->alpha);
    SavedState_PutS32(b, e->left);
    SavedState_PutS32(b, e->top);
}

CLayerBackgroundElement* ReadBackgroundElement(SavedStateReader& r)
{
    auto* e = static_cast<CLayerBackgroundElement*>(LayerManager_NewElement(kLayerElementBackground));
    auto* g = static_cast<CLayerBackground*>(Memory_Alloc(sizeof(CLayerBackground), MEM_HERE, true));
    *g = CLayerBackground{};
    e->background = g;
    g->visible = r.Flag();
    g->foreground = r.Flag();
    g->sprite = r.S32();
    g->htiled = r.Flag();
    g->vtiled = r.Flag();
    g->xscale = r.F32();
    g->yscale = r.F32();
    g->stretch = r.Flag();
    g->blend = uint32_t(r.S32());
    for (float* f : {&g->alpha, &g->imageIndex, &g->imageSpeed})
        *f = r.F32();
    g->speedType = r.S32();
    return e;
}

CLayerTilemapElement* ReadTilemapElement(SavedStateReader& r)
{
    const int32_t tileset = r.S32();
    const char* name = r.Text();
    const char* kept = r.Ok() ? SavedState_InternName(name) : nullptr;
    const float x = r.F32(), y = r.F32();
    const int32_t width = r.S32(), height = r.S32();
    const float frame = r.F32();
    const int64_t count = int64_t(width) * height;
    if (!r.Ok() || width < 0 || height < 0 || count > 0x7FFFFFFF / int64_t(sizeof(uint32_t))) {
        r.Fail();
        return nullptr;
    }
    // The cells grow as they are read: a size the data does not hold ends
    // with the data instead of a huge allocation.
    std::vector<uint32_t> cells;
    for (int64_t i = 0; i < count && r.Ok(); ++i)
        cells.push_back(r.U32());
    const uint32_t mask = r.U32();
    if (!r.Ok())
        return nullptr;
    auto* e = static_cast<CLayerTilemapElement*>(LayerManager_NewElement(kLayerElementTilemap));
    e->tileset = tileset;
    e->name = kept;
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    e->frame = frame;
    if (count > 0) {
        e->cells = static_cast<uint32_t*>(Memory_Alloc(sizeof(uint32_t) * size_t(count), MEM_HERE, true));
        std::copy(cells.begin(), cells.end(), e->cells);
    }
    e->mask = mask;
    return e;
}

CLayerSpriteElement* ReadSpriteElement(SavedStateReader& r)
{
    auto* e = static_cast<CLayerSpriteElement*>(LayerManager_NewElement(kLayerElementSprite));
    e->sprite = r.S32();
    e->imageSpeed = r.F32();
    e->speedType = r.S32();
    for (float* f : {&e->xscale, &e->yscale, &e->angle})
        *f = r.F32();
    e->blend = uint32_t(r.S32());
    for (float* f : {&e->alpha, &e->x, &e->y})
        *f = r.F32();
    e->imageIndex = 0.0f; // a saved sprite comes back at frame 0
    return e;
}

CLayerTileElement* ReadTileElement(SavedStateReader& r)
{
    auto* e = static_cast<CLayerTileElement*>(LayerManager_NewElement(kLayerElementTile));
    e->visible = r.Flag();
    e->sprite = r.S32();
    e->x = r.F32();
    e->y = r.F32();
    e->width = r.S32();
    e->height = r.S32();
    for (float* f : {&e->xscale, &e->yscale, &e->spare})
        *f = r.F32();
    e->blend = r.U32();
    e->alpha = r.F32();
    e->left = r.S32();
    e->top = r.S32();
    return e;
}

// Reads `count` elements with `read`; each joins the room's layer with the
// next element id (realised in the running room), or is dropped without a room.
template <class Read>
void ReadElements(SavedStateReader& r, CRoom* room, CLayer* layer, Read&& read)
{
    int32_t count = 0;
    r.Count(&count);
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        CLayerElementBase* e = read(r);
        if (e == nullptr)
            return;
        if (room == nullptr || !r.Ok()) {
            // Unattached: an element without a room, or one cut short.
            if (e->kind == kLayerElementTilemap)
                Memory_Free(static_cast<CLayerTilemapElement*>(e)->cells);
            LayerManager_FreeElementRecord(e);
            continue;
        }
        e->id = Layer_NewElementId();
        Layer_InsertElement(room, layer, e, false);
        if (room == g_RunRoom)
            Layer_CreateSequenceInstance(room, layer, e);
    }
}

// --- instances -----------------------------------------------------------------------------------------

// Reads a count of instances into the chain. They are bare: no collector
// root, not in the id map, in no object list, on no layer and outside the
// spatial index until the room is adopted.
bool ReadInstances(SavedStateReader& r, RoomInstanceChain* chain, bool deactivatedList)
{
    int32_t count = 0;
    if (!r.Count(&count))
        return false;
    constexpr uint32_t kBookkeeping =
        INSTANCE_IN_SPATIAL_INDEX | INSTANCE_OBJECT_CHANGE_PENDING | INSTANCE_ON_DEACTIVATED_LIST;
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
        const bool ok = instance->ReadFromBuffer(r.Buffer(), false);
        // The saved flags name lists of the game that wrote them.
        instance->flags &= ~kBookkeeping;
        instance->RemoveFromSpatialIndex();
        if (deactivatedList)
            instance->flags |= INSTANCE_ON_DEACTIVATED_LIST;
        RoomChain_Append(chain, instance);
        if (!ok) {
            r.Fail();
            return false;
        }
    }
    return true;
}

} // namespace

// --- layers --------------------------------------------------------------------------------------------

void CRoom::WriteLayer(const CLayer* layer, IBuffer* b)
{
    SavedState_PutS32(b, layer->id);
    SavedState_PutText(b, layer->name);
    SavedState_PutS32(b, layer->depth);
    for (float f : {layer->xOffset, layer->yOffset, layer->hSpeed, layer->vSpeed})
        SavedState_PutF32(b, f);
    SavedState_PutFlag(b, layer->visible);
    SavedState_PutFlag(b, layer->createdOnDemand);
    SavedState_PutS32(b, ScriptNumber(&layer->beginScript));
    SavedState_PutS32(b, ScriptNumber(&layer->endScript));
    SavedState_PutS32(b, EffectNumber(&layer->effect));
    SavedState_PutS32(b, layer->shader);
    WriteElements<CLayerBackgroundElement>(b, layer, kLayerElementBackground,
                                           [b](auto* e) { WriteBackgroundElement(b, e); });
    WriteElements<CLayerTilemapElement>(b, layer, kLayerElementTilemap, [b](auto* e) { WriteTilemapElement(b, e); });
    WriteElements<CLayerSpriteElement>(b, layer, kLayerElementSprite, [b](auto* e) { WriteSpriteElement(b, e); });
    WriteElements<CLayerTileElement>(b, layer, kLayerElementTile, [b](auto* e) { WriteTileElement(b, e); });
}

bool Layer_ReadFromBuffer(CRoom* room, IBuffer* buffer)
{
    SavedStateReader r(buffer);
    CLayer* layer = LayerManager_NewLayer();
    layer->id = r.S32();
    const char* name = r.Text();
    layer->name = r.Ok() ? String_Duplicate(name) : nullptr;
    layer->depth = r.S32();
    for (float* f : {&layer->xOffset, &layer->yOffset, &layer->hSpeed, &layer->vSpeed})
        *f = r.F32();
    layer->visible = r.Flag();
    layer->createdOnDemand = r.Flag();
    RValue value;
    RValue_FromReal(&value, r.S32());
    Layer_SetScriptBegin(layer, &value);
    RValue_FromReal(&value, r.S32());
    Layer_SetScriptEnd(layer, &value);
    RValue_Set(&value, KIND_INT32, 0);
    value.i32 = r.S32();
    Layer_SetEffect(layer, &value);
    if (Layer_HasScriptBegin(layer) || Layer_HasScriptEnd(layer))
        Layer_EnsureScriptInstance();
    layer->shader = r.S32();
    if (!r.Ok()) {
        LayerManager_FreeLayer(layer);
        return false;
    }
    if (room != nullptr) {
        Layer_InsertSorted(room, layer);
        // Ids of layers made later must not meet the saved ones.
        Layer_RaiseLoadedId(layer->id);
    }
    ReadElements(r, room, layer, ReadBackgroundElement);
    ReadElements(r, room, layer, ReadTilemapElement);
    ReadElements(r, room, layer, ReadSpriteElement);
    ReadElements(r, room, layer, ReadTileElement);
    if (room == nullptr)
        LayerManager_FreeLayer(layer);
    return r.Ok();
}

// --- the room --------------------------------------------------------------------------------------------

void CRoom::WriteToBuffer(IBuffer* b)
{
    // The world cannot be saved; with errors suppressed the rest is written all the same.
    if (physicsWorld != nullptr)
        Error_Report("ERROR: game_save unavailable for rooms using physics");
    SavedState_PutText(b, caption);
    SavedState_PutS32(b, width);
    SavedState_PutS32(b, height);
    SavedState_PutS32(b, speed);
    SavedState_PutFlag(b, persistent);
    SavedState_PutU32(b, colour);
    SavedState_PutFlag(b, showColour);
    SavedState_PutText(b, creationCodeText);
    for (const RoomBackground& g : backgrounds)
        WriteBackground(b, g);
    SavedState_PutFlag(b, viewsEnabled);
    for (const RoomView& v : views)
        WriteView(b, v);
    SavedState_PutS32(b, tileCount);
    for (int32_t i = 0; i < tileCount; ++i)
        WriteTile(b, tiles[i]);
    SavedState_PutS32(b, layerCount);
    for (const CLayer* l = layerFirst; l != nullptr; l = l->next)
        WriteLayer(l, b);
    for (RoomInstanceChain* chain : {&active, &deactivated}) {
        SavedState_PutS32(b, chain->count);
        for (CInstance* i = chain->first; i != nullptr; i = i->next)
            i->WriteToBuffer(b);
    }
}

bool CRoom::ReadFromBuffer(IBuffer* buffer)
{
    SavedStateReader r(buffer);
    caption = OwnedText(r.Text());
    width = r.S32();
    height = r.S32();
    speed = r.S32();
    persistent = r.Flag();
    colour = r.U32();
    showColour = r.Flag();
    creationCodeText = OwnedText(r.Text());
    for (RoomBackground& g : backgrounds)
        ReadBackground(r, &g);
    viewsEnabled = r.Flag();
    for (RoomView& v : views)
        ReadView(r, &v);
    int32_t count = 0;
    r.Count(&count);
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        RoomTile tile;
        ReadTile(r, &tile);
        if (r.Ok())
            AppendTile(this, tile);
    }
    r.Count(&count);
    for (int32_t i = 0; i < count && r.Ok(); ++i)
        if (!Layer_ReadFromBuffer(this, buffer))
            r.Fail();
    return r.Ok() && ReadInstances(r, &active, false) && ReadInstances(r, &deactivated, true);
}

// --- instances of a room read from a saved game -------------------------------------------------------

void CRoom_AdoptSavedInstances(CRoom* room, bool current)
{
    for (RoomInstanceChain* chain : {&room->active, &room->deactivated})
        for (CInstance* i = chain->first; i != nullptr; i = i->next) {
            GC_AddRootObject(i);
            if (!current)
                continue;
            if (chain == &room->active && i->object != nullptr)
                i->object->AddInstance(i);
            if (Instance_FindById(i->id) == nullptr)
                Instance_AddToIdMap(i);
        }
    if (current)
        CRoom_CreateLayerSequences(room); // realised elements, instances on their layers
}

void CRoom_DiscardSavedInstances(CRoom* room)
{
    for (RoomInstanceChain* chain : {&room->active, &room->deactivated}) {
        for (CInstance* i = chain->first; i != nullptr;) {
            CInstance* next = i->next;
            i->next = i->previous = nullptr;
            CInstance_Detach(i); // no root: the collector frees it
            i = next;
        }
        *chain = RoomInstanceChain{};
    }
}
