#include "room/layer_build.h"

#include "room/layer_proxy.h"
#include "room/layers.h"
#include "room/record_view.h"
#include "room/room.h"
#include "value/convert.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Layer types of the room record.
enum : int32_t {
    kLayerTypeBackground = 1,
    kLayerTypeInstances = 2,
    kLayerTypeAssets = 3,
    kLayerTypeTilemap = 4,
    kLayerTypeEffect = 6,
};
constexpr uint32_t kLayerRecordSize = 48;
constexpr uint32_t kEffectParamSize = 12;
constexpr uint32_t kBackgroundDataSize = 40;
constexpr int32_t kObjectKindEffectInstance = 22;

float Alpha(uint32_t colour) { return float(colour >> 24) / 255.0f; }

// One walk over a room's layer records: the build, or the load's check of a
// room whose layers are built on first use. The check refuses exactly what
// the build refuses, at the same record and with the same words (both are
// this walk), and counts the elements the build would make and so the ids
// it would take.
struct LayerPass {
    bool build = true;
    bool raiseLoadedIds = true; // false for a deferred build: its check raised them at load
    int64_t elements = 0;       // counted by a check
    bool buildNow = false;      // a check met records that only the build reads (effect parameters)
};

// --- effect descriptions ------------------------------------------------------------------

// The entries while they are read, owned by the builder until they are handed over.
struct EffectEntryBuilder {
    uint32_t nameAt;
    std::string name;
    int32_t kind;
    std::vector<float> floats;
    std::vector<std::string> texts;
};

// Four floats from "#" and up to 13 hexadecimal characters: the 32-bit
// number's bytes from the lowest, each / 255.
void AddColour(const char* text, std::vector<float>* out)
{
    uint32_t rgba = 0;
    if (text[0] == '#') {
        char digits[14] = {};
        std::strncpy(digits, text + 1, 13);
        rgba = uint32_t(std::strtoul(digits, nullptr, 16));
    }
    for (int i = 0; i < 4; ++i)
        out->push_back(float((rgba >> (8 * i)) & 0xFF) / 255.0f);
}

LayerEffectDescription* MakeDescription(const char* type, std::vector<EffectEntryBuilder>& builders)
{
    auto* d = new LayerEffectDescription;
    d->type = String_Duplicate(type);
    d->entryCount = int32_t(builders.size());
    d->entries = d->entryCount > 0 ? new LayerEffectEntry[builders.size()] : nullptr;
    for (size_t i = 0; i < builders.size(); ++i) {
        EffectEntryBuilder& b = builders[i];
        LayerEffectEntry& e = d->entries[i];
        e.name = String_Duplicate(b.name.c_str());
        e.valueKind = b.kind;
        if (b.kind == kEffectValueText) {
            e.valueCount = int32_t(b.texts.size());
            auto* texts = new char*[b.texts.size()];
            for (size_t k = 0; k < b.texts.size(); ++k)
                texts[k] = String_Duplicate(b.texts[k].c_str());
            e.values = texts;
        } else {
            e.valueCount = int32_t(b.floats.size());
            auto* floats = new float[b.floats.size()];
            std::copy(b.floats.begin(), b.floats.end(), floats);
            e.values = floats;
        }
    }
    return d;
}

// Reads the n parameter records after the layer record into a description.
// Values that name image files (".png", ".jpg") are left out; consecutive
// parameters of one name (the same name offset) share an entry.
const char* ReadEffect(LayerPass& pass, const GameDataImage& image, const RecordView& layer, uint32_t count,
                       LayerEffectDescription** out)
{
    const char* type = nullptr;
    if (!image.Text(layer.U32(40), &type))
        return "its effect type name lies outside the file";
    if (type == nullptr)
        return nullptr;
    if (!pass.build) {
        // A parameter's value is converted as a text argument is, which may
        // raise: that is the load's to do, so the room is built at load.
        pass.buildNow = count > 0;
        return nullptr;
    }
    std::vector<EffectEntryBuilder> entries;
    for (uint32_t k = 0; k < count; ++k) {
        RecordView p{layer.p + kLayerRecordSize + kEffectParamSize * k, 0};
        const uint32_t paramType = p.U32(0);
        const uint32_t nameAt = p.U32(4);
        const char* name = nullptr;
        const char* value = nullptr;
        if (!image.Text(nameAt, &name) || !image.Text(p.U32(8), &value))
            return "has an effect parameter outside the file";
        if (value == nullptr || std::strstr(value, ".png") != nullptr || std::strstr(value, ".jpg") != nullptr)
            continue;
        const int32_t kind = paramType == 2 ? kEffectValueText : kEffectValueFloat;
        if (paramType > 2)
            continue;
        if (entries.empty() || entries.back().nameAt != nameAt)
            entries.push_back({nameAt, name != nullptr ? name : "", kind, {}, {}});
        EffectEntryBuilder& e = entries.back();
        if (e.kind != kind)
            continue; // one entry holds values of one kind
        if (paramType == 0) {
            // Converted as a text argument is; the record goes even when the conversion raises.
            struct TextValue {
                RValue v;
                explicit TextValue(const char* t) { RValue_SetConstString(&v, t); }
                ~TextValue() { RValue_FreeIfRef(&v); }
            } text(value);
            e.floats.push_back(RValue_GetFloatArg(&text.v, 0));
        } else if (paramType == 1) {
            AddColour(value, &e.floats);
        } else {
            e.texts.emplace_back(value);
        }
    }
    *out = MakeDescription(type, entries);
    (*out)->affectsSingleLayerOnly = true;
    return nullptr;
}

// --- elements from the record ----------------------------------------------------------------

// Room for `more` ids besides those the hash holds, in the slots Insert would
// have doubled to (from its first 8), so that the load grows it once. The
// counts come from the file: past 4096 ids the inserts grow it themselves.
template <class V>
void ReserveIds(CLayerIdHash<V>& hash, int32_t more)
{
    if (more <= 0)
        return;
    hash.Reserve(hash.used + std::min(more, 4096));
}

template <class T>
T* NewElement(int32_t kind)
{
    return static_cast<T*>(LayerManager_NewElement(kind));
}

void Attach(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    element->id = Layer_NewElementId();
    Layer_InsertElement(room, layer, element, false);
}

// Calls f(entry) for each entry of a list of `size`-byte records; a list
// offset of 0 or a count of 0 or less is an empty list.
template <class F>
const char* ForEachAsset(const GameDataImage& image, uint32_t listAt, uint32_t size, F&& f)
{
    if (listAt == 0)
        return nullptr;
    RecordView head;
    if (!Record_At(image, listAt, 4, &head))
        return "has an asset list outside the file";
    if (head.I32(0) <= 0)
        return nullptr;
    ListView list;
    if (!List_At(image, listAt, &list))
        return "has an asset list outside the file";
    for (uint32_t i = 0; i < list.count; ++i) {
        RecordView e;
        if (list.Entry(i) == 0)
            continue;
        if (!Record_At(image, list.Entry(i), size, &e))
            return "has an asset outside the file";
        if (const char* error = f(e))
            return error;
    }
    return nullptr;
}

// Sprites, sequences and particle systems share their first fields: name,
// asset index, x, y (integers), x scale, y scale, colour (alpha byte over the
// colour). `fill` reads the rest.
template <class T, class F>
const char* ForEachNamedAsset(LayerPass& pass, CRoom* room, CLayer* layer, const GameDataImage& image, uint32_t listAt,
                              uint32_t size, int32_t kind, F&& fill)
{
    return ForEachAsset(image, listAt, size, [&](const RecordView& e) -> const char* {
        const char* name;
        if (!image.Text(e.U32(0), &name))
            return "has an asset name outside the file";
        if (!pass.build)
            return ++pass.elements, nullptr;
        auto* element = NewElement<T>(kind);
        element->name = name;
        element->x = float(e.I32(8));
        element->y = float(e.I32(12));
        element->xscale = e.F32(16);
        element->yscale = e.F32(20);
        element->blend = e.U32(24) & 0xFFFFFF;
        element->alpha = Alpha(e.U32(24));
        fill(element, e);
        Attach(room, layer, element);
        return nullptr;
    });
}

// The four asset lists in order: legacy tiles, sprites, sequences, particle systems.
const char* ReadAssets(LayerPass& pass, CRoom* room, CLayer* layer, const GameDataImage& image, const RecordView& d)
{
    if (const char* error = ForEachAsset(image, d.U32(0), 48, [&](const RecordView& e) -> const char* {
            if (!pass.build)
                return ++pass.elements, nullptr;
            auto* t = NewElement<CLayerTileElement>(kLayerElementTile);
            t->visible = true;
            t->sprite = e.I32(8);
            t->x = float(e.I32(0));
            t->y = float(e.I32(4));
            t->left = e.I32(12);
            t->top = e.I32(16);
            t->width = e.I32(20);
            t->height = e.I32(24);
            t->xscale = e.F32(36);
            t->yscale = e.F32(40);
            t->blend = e.U32(44) & 0xFFFFFF;
            t->alpha = Alpha(e.U32(44));
            Attach(room, layer, t);
            return nullptr;
        }))
        return error;
    if (const char* error = ForEachNamedAsset<CLayerSpriteElement>(
            pass, room, layer, image, d.U32(4), 44, kLayerElementSprite, [](CLayerSpriteElement* s, const RecordView& e) {
                s->sprite = e.I32(4);
                s->imageSpeed = e.F32(28);
                s->speedType = e.I32(32);
                s->imageIndex = s->sequencePosition = e.F32(36);
                s->angle = e.F32(40);
            }))
        return error;
    if (const char* error = ForEachNamedAsset<CLayerSequenceElement>(
            pass, room, layer, image, d.U32(8), 44, kLayerElementSequence, [](CLayerSequenceElement* s, const RecordView& e) {
                s->sequence = e.I32(4);
                s->speedScale = e.F32(28);
                s->speedType = e.I32(32);
                s->headPosition = e.F32(36);
                s->angle = e.F32(40);
            }))
        return error;
    return ForEachNamedAsset<CLayerParticleElement>(
        pass, room, layer, image, d.U32(12), 32, kLayerElementParticleSystem, [](CLayerParticleElement* p, const RecordView& e) {
            p->systemId = -1;
            p->asset = e.I32(4);
            p->angle = e.F32(28);
        });
}

// The layer's type data at `dataAt` (just after its effect parameters).
const char* ReadLayerData(LayerPass& pass, CRoom* room, CLayer* layer, const GameDataImage& image, int32_t type,
                          uint32_t dataAt)
{
    RecordView d;
    switch (type) {
    case kLayerTypeBackground: {
        if (!Record_At(image, dataAt, kBackgroundDataSize, &d))
            return "has background data outside the file";
        if (!pass.build)
            return ++pass.elements, nullptr;
        auto* e = NewElement<CLayerBackgroundElement>(kLayerElementBackground);
        auto* b = static_cast<CLayerBackground*>(Memory_Alloc(sizeof(CLayerBackground), MEM_HERE, true));
        *b = CLayerBackground{};
        b->visible = d.Flag(0);
        b->foreground = d.Flag(4);
        b->sprite = d.I32(8);
        b->htiled = d.Flag(12);
        b->vtiled = d.Flag(16);
        b->stretch = d.Flag(20);
        b->blend = d.U32(24) & 0xFFFFFF;
        b->alpha = Alpha(d.U32(24));
        b->imageIndex = d.F32(28);
        b->imageSpeed = d.F32(32);
        b->speedType = d.I32(36);
        e->background = b;
        e->name = layer->name;
        Attach(room, layer, e);
        return nullptr;
    }
    case kLayerTypeInstances: {
        ListView ids;
        if (!List_At(image, dataAt, &ids))
            return "has an instance list outside the file";
        if (!pass.build) // a check: the list fits in the file, so its count does in an id
            return pass.elements += int32_t(ids.count), nullptr;
        for (uint32_t i = 0; i < ids.count; ++i) {
            auto* e = NewElement<CLayerInstanceElement>(kLayerElementInstance);
            e->instanceId = int32_t(ids.Entry(i));
            Attach(room, layer, e);
        }
        return nullptr;
    }
    case kLayerTypeAssets:
        if (!Record_At(image, dataAt, 16, &d))
            return "has its asset lists outside the file";
        return ReadAssets(pass, room, layer, image, d);
    case kLayerTypeTilemap: {
        if (!Record_At(image, dataAt, 12, &d))
            return "has tilemap data outside the file";
        if (d.I32(0) < 0)
            return nullptr;
        const int32_t width = d.I32(4), height = d.I32(8);
        const uint64_t bytes = 4 * uint64_t(uint32_t(width)) * uint32_t(height);
        if (width < 0 || height < 0 || bytes > image.size || !image.Has(dataAt + 12, uint32_t(bytes)))
            return "has tilemap cells outside the file";
        if (!pass.build)
            return ++pass.elements, nullptr;
        auto* t = NewElement<CLayerTilemapElement>(kLayerElementTilemap);
        t->tileset = d.I32(0);
        t->width = width;
        t->height = height;
        const uint8_t* cells = d.p + 12;
        if (bytes == 0) {
            t->cells = nullptr;
        } else if (reinterpret_cast<uintptr_t>(cells) % alignof(uint32_t) == 0) {
            t->cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(cells)); // in place, as the record has them
        } else {
            // Words at an odd place cannot be read in place: the tilemap gets a copy.
            t->cells = static_cast<uint32_t*>(Memory_Alloc(size_t(bytes), MEM_HERE, false));
            std::memcpy(t->cells, cells, size_t(bytes));
        }
        t->name = layer->name;
        Attach(room, layer, t);
        return nullptr;
    }
    case kLayerTypeEffect:
        if (pass.build && layer->effectDescription != nullptr)
            layer->effectDescription->affectsSingleLayerOnly = false;
        return nullptr;
    default:
        return nullptr;
    }
}

// --- copies -------------------------------------------------------------------------------------

CLayerElementBase* CopyElement(const CLayerElementBase* from)
{
    CLayerElementBase* to = nullptr;
    switch (from->kind) {
    case kLayerElementBackground: {
        auto* s = static_cast<const CLayerBackgroundElement*>(from);
        if (s->background == nullptr)
            return nullptr;
        auto* d = NewElement<CLayerBackgroundElement>(from->kind);
        d->background = static_cast<CLayerBackground*>(Memory_Alloc(sizeof(CLayerBackground), MEM_HERE, false));
        *d->background = *s->background;
        to = d;
        break;
    }
    case kLayerElementInstance: {
        auto* d = NewElement<CLayerInstanceElement>(from->kind);
        d->instanceId = static_cast<const CLayerInstanceElement*>(from)->instanceId;
        to = d;
        break;
    }
    case kLayerElementTileBlock: {
        auto* s = static_cast<const CLayerTileBlockElement*>(from);
        if (s->source == nullptr && s->firstBlock == nullptr)
            return nullptr;
        auto* d = NewElement<CLayerTileBlockElement>(from->kind);
        if (s->source != nullptr) {
            const size_t bytes = sizeof(CTileBlockSource) + sizeof(CTileBlockSourceItem) * size_t(s->source->count);
            d->source = static_cast<CTileBlockSource*>(Memory_Alloc(bytes, MEM_HERE, false));
            std::memcpy(d->source, s->source, bytes);
        }
        d->itemCount = s->itemCount;
        for (const CTileItemBlock* b = s->firstBlock; b != nullptr; b = b->next) {
            CTileItemBlock* copy = LayerManager_NewItemBlock();
            std::copy(std::begin(b->items), std::end(b->items), copy->items);
            copy->used = b->used;
            IntrusiveList_InsertAfter(d->firstBlock, d->lastBlock, copy, d->lastBlock);
            ++d->blockCount;
        }
        d->realised = s->firstBlock != nullptr;
        to = d;
        break;
    }
    case kLayerElementSprite: {
        auto* d = NewElement<CLayerSpriteElement>(from->kind);
        *d = *static_cast<const CLayerSpriteElement*>(from);
        d->sequencePosition = d->imageIndex; // the playback head starts at the shown frame
        d->sequenceDirection = 1.0f;
        to = d;
        break;
    }
    case kLayerElementTilemap: {
        auto* s = static_cast<const CLayerTilemapElement*>(from);
        auto* d = NewElement<CLayerTilemapElement>(from->kind);
        *d = *s;
        d->mask = CLayerTilemapElement{}.mask; // not copied
        const size_t cells = s->cells != nullptr && s->width > 0 && s->height > 0
                                 ? size_t(s->width) * size_t(s->height) : 0;
        d->cells = cells > 0 ? static_cast<uint32_t*>(Memory_Alloc(4 * cells, MEM_HERE, false)) : nullptr;
        if (cells > 0)
            std::memcpy(d->cells, s->cells, 4 * cells);
        to = d;
        break;
    }
    case kLayerElementParticleSystem: {
        auto* d = NewElement<CLayerParticleElement>(from->kind);
        *d = *static_cast<const CLayerParticleElement*>(from);
        to = d;
        break;
    }
    case kLayerElementTile: {
        auto* d = NewElement<CLayerTileElement>(from->kind);
        *d = *static_cast<const CLayerTileElement*>(from);
        to = d;
        break;
    }
    case kLayerElementSequence: {
        auto* d = NewElement<CLayerSequenceElement>(from->kind);
        *d = *static_cast<const CLayerSequenceElement*>(from);
        d->changedMask = 0;
        to = d;
        break;
    }
    default:
        return nullptr;
    }
    // Header fields of a whole-record copy are the copy's own: fresh links, not realised.
    to->kind = from->kind;
    to->id = from->id;
    to->name = from->name;
    to->layer = nullptr;
    to->next = to->prev = nullptr;
    if (from->kind != kLayerElementTileBlock)
        to->realised = false;
    return to;
}

} // namespace

void LayerEffect_Free(LayerEffectDescription* description)
{
    if (description == nullptr)
        return;
    for (int32_t i = 0; i < description->entryCount; ++i) {
        LayerEffectEntry& e = description->entries[i];
        Memory_Free(e.name);
        if (e.valueKind == kEffectValueText) {
            auto* texts = static_cast<char**>(e.values);
            for (int32_t k = 0; k < e.valueCount; ++k)
                Memory_Free(texts[k]);
            delete[] texts;
        } else {
            delete[] static_cast<float*>(e.values);
        }
    }
    delete[] description->entries;
    Memory_Free(description->type);
    delete description;
}

LayerEffectDescription* LayerEffect_Copy(const LayerEffectDescription* description)
{
    if (description == nullptr)
        return nullptr;
    std::vector<EffectEntryBuilder> builders;
    for (int32_t i = 0; i < description->entryCount; ++i) {
        const LayerEffectEntry& e = description->entries[i];
        EffectEntryBuilder b{0, e.name != nullptr ? e.name : "", e.valueKind, {}, {}};
        if (e.valueKind == kEffectValueText)
            for (int32_t k = 0; k < e.valueCount; ++k)
                b.texts.emplace_back(static_cast<char**>(e.values)[k]);
        else
            b.floats.assign(static_cast<float*>(e.values), static_cast<float*>(e.values) + e.valueCount);
        builders.push_back(std::move(b));
    }
    LayerEffectDescription* copy = MakeDescription(description->type, builders);
    copy->affectsSingleLayerOnly = description->affectsSingleLayerOnly;
    return copy;
}

namespace {

// The build, or a check (no room, nothing made): see LayerPass.
bool WalkLayers(LayerPass& pass, CRoom* room, const GameDataImage& image, uint32_t listOffset)
{
    if (listOffset == 0)
        return true;
    uint32_t at = 0;
    auto refuse = [&](const char* what) {
        return GameData_Refuse("Error attempting to load wad file: layer record at %u: %s\n", at, what);
    };
    ListView list;
    if (!List_At(image, listOffset, &list))
        return at = listOffset, refuse("the layer list lies outside the file");
    if (pass.build) {
        LayerManager_InitPools();
            // The id hashes at the size the record asks for (most elements are the
        // placed instances' and a layer seldom holds more than one other), not
        // grown insert by insert; the list was checked to fit in the file.
        const int32_t instances = room->instanceRecords != nullptr ? room->instanceRecords->count : 0;
        const int32_t layers = int32_t(std::min<uint32_t>(list.count, INT32_MAX / 2));
        ReserveIds(room->layerHash, layers);
        ReserveIds(room->elementHash, layers + instances);
        ReserveIds(room->instanceElementHash, instances);
    }
    for (uint32_t i = 0; i < list.count; ++i) {
        at = list.Entry(i);
        if (at == 0)
            continue;
        RecordView r;
        if (!Record_At(image, at, kLayerRecordSize, &r))
            return refuse("lies outside the file");
        const uint32_t params = r.U32(44);
        const uint64_t paramBytes = uint64_t(kEffectParamSize) * params;
        if (uint64_t(at) + kLayerRecordSize + paramBytes > image.size)
            return refuse("has effect parameters outside the file");
        const char* name = nullptr;
        if (!image.Text(r.U32(0), &name))
            return refuse("has its name outside the file");
        LayerEffectDescription* effect = nullptr;
        if (const char* error = ReadEffect(pass, image, r, params, &effect))
            return refuse(error);
        const uint32_t dataAt = at + kLayerRecordSize + uint32_t(paramBytes);
        if (!pass.build) {
            if (pass.buildNow)
                return true;
            Layer_RaiseLoadedId(r.I32(4));
            if (const char* error = ReadLayerData(pass, nullptr, nullptr, image, r.I32(8), dataAt))
                return refuse(error);
            continue;
        }

        // Into the room at once, so that a refusal below leaves nothing the room does not free.
        CLayer* layer = LayerManager_NewLayer();
        layer->name = name;
        layer->id = r.I32(4);
        layer->depth = r.I32(12);
        layer->xOffset = r.F32(16);
        layer->yOffset = r.F32(20);
        layer->hSpeed = r.F32(24);
        layer->vSpeed = r.F32(28);
        layer->visible = r.Flag(32);
        layer->effectEnabled = layer->effectInForce = r.Flag(36);
        layer->effectDescription = effect;
        Layer_InsertSorted(room, layer);
        if (pass.raiseLoadedIds)
            Layer_RaiseLoadedId(layer->id);
        if (const char* error = ReadLayerData(pass, room, layer, image, r.I32(8), dataAt))
            return refuse(error);
    }
    return true;
}

} // namespace

bool Layer_BuildFromRoomData(CRoom* room, const GameDataImage& image, uint32_t listOffset)
{
    LayerPass pass;
    return room == nullptr || WalkLayers(pass, room, image, listOffset);
}

LayerCheck Layer_CheckRoomData(const GameDataImage& image, uint32_t listOffset, int32_t* elements)
{
    LayerPass pass;
    pass.build = false;
    if (!WalkLayers(pass, nullptr, image, listOffset))
        return LayerCheck::Refused;
    // A count no id block could hold is the build's to meet, as it always has.
    if (pass.buildNow || pass.elements > INT32_MAX / 2)
        return LayerCheck::BuildNow;
    *elements = int32_t(pass.elements);
    return LayerCheck::Checked;
}

bool Layer_BuildDeferred(CRoom* room, const GameDataImage& image, uint32_t listOffset, int32_t firstElementId)
{
    LayerPass pass;
    pass.raiseLoadedIds = false;
    const int32_t next = Layer_SwapNextElementId(firstElementId);
    const bool built = WalkLayers(pass, room, image, listOffset);
    Layer_SwapNextElementId(next);
    return built;
}

void Layer_CopyRoomLayers(CRoom* destination, const CRoom* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    const int32_t sizes[3] = {destination->layerHash.slotCount, destination->elementHash.slotCount,
                              destination->instanceElementHash.slotCount};
    Layer_ClearRoomLayers(destination);
    destination->layerHash.Init(sizes[0] > 0 ? sizes[0] : kRoomIdHashSlots);
    destination->elementHash.Init(sizes[1] > 0 ? sizes[1] : kRoomIdHashSlots);
    destination->instanceElementHash.Init(sizes[2] > 0 ? sizes[2] : kRoomIdHashSlots);
    destination->ClearEffectLayerIds();

    for (const CLayer* from = source->layerFirst; from != nullptr; from = from->next) {
        CLayer* layer = LayerManager_NewLayer();
        layer->id = from->id;
        layer->depth = from->depth;
        layer->xOffset = from->xOffset;
        layer->yOffset = from->yOffset;
        layer->hSpeed = from->hSpeed;
        layer->vSpeed = from->vSpeed;
        layer->visible = from->visible;
        layer->name = from->name == nullptr || GameData_Contains(from->name) ? from->name : String_Duplicate(from->name);
        // At the tail at once (the source order stays), so that a script
        // error below leaves the layer where the room frees it.
        Layer_Append(destination, layer);
        Layer_SetScriptBegin(layer, &from->beginScript);
        Layer_SetScriptEnd(layer, &from->endScript);
        layer->effectInForce = from->effectInForce;
        layer->effectEnabled = from->effectEnabled;
        Layer_SetEffect(layer, &from->effect);
        layer->shader = from->shader;
        if (RValue_Kind(&layer->effect) == KIND_OBJECT && layer->effect.obj != nullptr &&
            layer->effect.obj->objectKind == kObjectKindEffectInstance)
            destination->AddEffectLayerId(layer->id);
        layer->effectDescription = LayerEffect_Copy(from->effectDescription);
        if (Layer_HasScriptBegin(layer) || Layer_HasScriptEnd(layer))
            Layer_EnsureScriptInstance();
        for (const CLayerElementBase* e = from->first; e != nullptr; e = e->next)
            if (CLayerElementBase* copy = CopyElement(e))
                Layer_InsertElement(destination, layer, copy, false);
    }
}
