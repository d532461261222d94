// Tilemap, tile-cell and legacy-tile built-ins. Registered by
// Layer_RegisterFunctions; see layer_builtins.h.
#include "room/layer_builtins.h"

#include "code/builtin_functions.h"
#include "core/instance.h"
#include "draw/graphics_builtins.h"
#include "draw/texture_draw.h"
#include "room/background.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/text.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace layer_builtins;

namespace {

#define TILE_BUILTIN(fn) void fn(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)

constexpr uint32_t kMirrorBit = 0x10000000;
constexpr uint32_t kFlipBit = 0x20000000;
constexpr uint32_t kRotateBit = 0x40000000;

CLayerTilemapElement* TilemapArg(const RValue* args)
{
    return ElementArgOf<CLayerTilemapElement>(Room_GetCurrentOrTarget(), args, 0, kLayerElementTilemap);
}

// A tilemap argument, writing "<name>() - couldn't find specified tilemap\n" when missing.
CLayerTilemapElement* TilemapArgReported(const RValue* args, const char* name)
{
    CLayerTilemapElement* map = TilemapArg(args);
    if (map == nullptr)
        DebugLogConsole.Output("%s() - couldn't find specified tilemap\n", name);
    return map;
}

bool HasCells(const CLayerTilemapElement* map) { return map->cells != nullptr && map->width > 0 && map->height > 0; }

// False, with "<name>() - tilemap element corrupted" raised, for a map without cells.
bool CheckCells(const CLayerTilemapElement* map, const char* name, const char* tail = "")
{
    if (HasCells(map))
        return true;
    Error_Report("%s() - tilemap element corrupted%s", name, tail);
    return false;
}

// The index a cell word counts as once both masks applied.
uint32_t MaskedIndex(const CLayerTilemapElement* map, uint32_t data)
{
    return map->mask & g_TileGlobalMask & data & kTileIndexMask;
}

// --- creating and finding ---------------------------------------------------------------------

TILE_BUILTIN(Builtin_TilemapGetId)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_tilemap_get_id"))
        return;
    if (const CLayer* layer = LayerArgReported(Room_GetCurrentOrTarget(), args,
                                               "layer_tilemap_get_id() - specified tilemap not found\n"))
        SetReal(result, ElementIdByName(layer, layer->name, kLayerElementTilemap));
}

template <int32_t Kind>
TILE_BUILTIN(Builtin_TileExists)
{
    const char* name = Kind == kLayerElementTilemap ? "layer_tilemap_exists" : "layer_tile_exists";
    SetReal(result, 0.0);
    CRoom* room = Room_GetCurrentOrTarget();
    if (Kind == kLayerElementTile && argc == 1) { // any element of the room
        SetReal(result, Layer_FindElementWithLayer(room, RValue_GetInt32Arg(args, 0), nullptr) != nullptr);
        return;
    }
    if (Kind == kLayerElementTile ? !CheckCountText(argc, 2, "layer_tile_exists() - takes one or two parameters")
                                  : !CheckCount(argc, 2, name))
        return;
    const CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        if (Kind == kLayerElementTilemap)
            DebugLogConsole.Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    SetReal(result, LayerHoldsElement(layer, RValue_GetInt32Arg(args, 1), Kind) ? 1.0 : 0.0);
}

TILE_BUILTIN(Builtin_TilemapCreate)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 6, "layer_tilemap_create"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = room != nullptr ? LayerArg(room, args, 0) : nullptr;
    if (layer == nullptr) {
        Error_Report("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    auto* map = static_cast<CLayerTilemapElement*>(LayerManager_NewElement(kLayerElementTilemap));
    map->tileset = RValue_GetInt32Arg(args, 3);
    map->width = RValue_GetInt32Arg(args, 4);
    map->height = RValue_GetInt32Arg(args, 5);
    map->x = RValue_GetFloatArg(args, 1);
    map->y = RValue_GetFloatArg(args, 2);
    // A negative side makes a map without cells, as a side of 0 does.
    if (map->width > 0 && map->height > 0)
        map->cells = static_cast<uint32_t*>(
            Memory_Alloc(4 * size_t(map->width) * size_t(map->height), MEM_HERE, true));
    else
        map->width = map->width < 0 ? 0 : map->width, map->height = map->height < 0 ? 0 : map->height;
    SetReal(result, AddElement(room, layer, map));
}

TILE_BUILTIN(Builtin_TilemapDestroy) { DeleteAnyElement(result, argc, args, "layer_tilemap_destroy"); }

#define TM(field) FieldAt<&CLayerTilemapElement::field>
constexpr ElementField kTilemapSetters[] = {
    {"tilemap_tileset", FieldType::Int, TM(tileset), 0, false},
    {"tilemap_x", FieldType::Float, TM(x), 0, false},
    {"tilemap_y", FieldType::Float, TM(y), 0, false},
};
constexpr ElementField kTilemapGetters[] = {
    {"tilemap_get_tileset", FieldType::Int, TM(tileset), -1, false},
    {"tilemap_get_width", FieldType::Int, TM(width), -1, false},
    {"tilemap_get_height", FieldType::Int, TM(height), -1, false},
    {"tilemap_get_x", FieldType::Float, TM(x), -1, false},
    {"tilemap_get_y", FieldType::Float, TM(y), -1, false},
};

#define LT(field) FieldAt<&CLayerTileElement::field>
constexpr ElementField kTileSetters[] = {
    {"layer_tile_change", FieldType::Int, LT(sprite), 0, true},
    {"layer_tile_xscale", FieldType::Float, LT(xscale), 0, true},
    {"layer_tile_yscale", FieldType::Float, LT(yscale), 0, true},
    {"layer_tile_blend", FieldType::UInt, LT(blend), 0, true},
    {"layer_tile_alpha", FieldType::Float, LT(alpha), 0, true},
    {"layer_tile_x", FieldType::Float, LT(x), 0, true},
    {"layer_tile_y", FieldType::Float, LT(y), 0, true},
    {"layer_tile_visible", FieldType::FloatFlag, LT(visible), 0, true},
};
constexpr ElementField kTileGetters[] = {
    {"layer_tile_get_sprite", FieldType::Int, LT(sprite), -1, true},
    {"layer_tile_get_xscale", FieldType::Float, LT(xscale), 1, true},
    {"layer_tile_get_yscale", FieldType::Float, LT(yscale), 1, true},
    {"layer_tile_get_blend", FieldType::UInt, LT(blend), 0, true},
    {"layer_tile_get_alpha", FieldType::Float, LT(alpha), 0, true},
    {"layer_tile_get_x", FieldType::Float, LT(x), 0, true},
    {"layer_tile_get_y", FieldType::Float, LT(y), 0, true},
    {"layer_tile_get_visible", FieldType::Bool, LT(visible), 0, true},
};

template <int I>
constexpr auto TmSet = FieldSetter<kTilemapSetters, I, kLayerElementTilemap>;
template <int I>
constexpr auto TmGet = FieldGetter<kTilemapGetters, I, kLayerElementTilemap>;
template <int I>
constexpr auto LtSet = FieldSetter<kTileSetters, I, kLayerElementTile>;
template <int I>
constexpr auto LtGet = FieldGetter<kTileGetters, I, kLayerElementTile>;

template <bool Height>
TILE_BUILTIN(Builtin_TileSize)
{
    const char* name = Height ? "tilemap_get_tile_height" : "tilemap_get_tile_width";
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, name))
        return;
    const CLayerTilemapElement* map = TilemapArg(args);
    if (map == nullptr)
        return;
    const CBackgroundImage* tileset = Background_Get(map->tileset);
    if (tileset == nullptr) {
        Error_Report("%s() - could not find tileset for this map", name);
        return;
    }
    SetReal(result, Height ? tileset->tileHeight : tileset->tileWidth);
}

template <bool Height>
TILE_BUILTIN(Builtin_Resize)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, Height ? "tilemap_set_height" : "tilemap_set_width"))
        return;
    CLayerTilemapElement* map = TilemapArg(args);
    if (map == nullptr)
        return;
    const int32_t side = RValue_GetInt32Arg(args, 1);
    Tilemap_Resize(map, Height ? map->width : side, Height ? side : map->height);
}

// --- cells -------------------------------------------------------------------------------------

TILE_BUILTIN(Builtin_TileGet)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 3, "tilemap_get"))
        return;
    const CLayerTilemapElement* map = TilemapArgReported(args, "tilemap_get");
    if (map == nullptr || !CheckCells(map, "tilemap_get"))
        return;
    const int32_t cx = RValue_GetInt32Arg(args, 1);
    const int32_t cy = RValue_GetInt32Arg(args, 2);
    if (cx >= 0 && cx < map->width && cy >= 0 && cy < map->height)
        SetReal(result, map->cells[size_t(cx) + size_t(cy) * size_t(map->width)]);
}

TILE_BUILTIN(Builtin_SetCell)
{
    SetBool(result, false);
    if (!CheckCountText(argc, 4, "tilemap_set() - wrong number of arguments\n"))
        return;
    CLayerTilemapElement* map = TilemapArgReported(args, "tilemap_set");
    if (map == nullptr)
        return;
    if (!HasCells(map)) {
        DebugLogConsole.Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const int32_t cx = RValue_GetInt32Arg(args, 2);
    const int32_t cy = RValue_GetInt32Arg(args, 3);
    if (cx < 0 || cx >= map->width || cy < 0 || cy >= map->height)
        return;
    const uint32_t data = uint32_t(RValue_GetInt32Arg(args, 1));
    const CBackgroundImage* tileset = Background_Get(map->tileset);
    if (tileset != nullptr && int64_t(MaskedIndex(map, data)) >= tileset->tileCount) {
        DebugLogConsole.Output("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    map->cells[size_t(cx) + size_t(cy) * size_t(map->width)] = data;
    SetBool(result, true);
}

// The four built-ins that read a room position. 0 get, 1 set, 2 column, 3 row.
template <int Op>
TILE_BUILTIN(Builtin_AtPixel)
{
    static const char* const kNames[] = {"tilemap_get_at_pixel", "tilemap_set_at_pixel",
                                         "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_y_at_pixel"};
    const char* name = kNames[Op];
    const char* tail = Op == 1 ? "\n" : ""; // the setter's error texts end in a newline
    if (Op == 1)
        SetBool(result, false);
    else
        SetReal(result, -1.0);
    if (!CheckCount(argc, Op == 1 ? 4 : 3, name))
        return;
    CLayerTilemapElement* map = TilemapArg(args);
    if (map == nullptr || map->layer == nullptr) {
        DebugLogConsole.Output("%s() - couldn't find specified tilemap\n", name);
        return;
    }
    if (!CheckCells(map, name, tail))
        return;
    const CBackgroundImage* tileset = Background_Get(map->tileset);
    if (tileset == nullptr) {
        Error_Report("%s() - could not find tileset for this map%s", name, tail);
        return;
    }
    const float left = map->x + map->layer->xOffset;
    const float top = map->y + map->layer->yOffset;
    const float tw = float(tileset->tileWidth);
    const float th = float(tileset->tileHeight);
    const int first = Op == 1 ? 2 : 1;
    const float dx = RValue_GetFloatArg(args, first) - left;
    const float dy = RValue_GetFloatArg(args, first + 1) - top;
    if (!(dx >= 0.0f && dx < tw * float(map->width) && dy >= 0.0f && dy < th * float(map->height)))
        return;
    int32_t cx = int32_t(std::floor(dx * (1.0f / tw)));
    int32_t cy = int32_t(std::floor(dy * (1.0f / th)));
    if (Op == 2 || Op == 3) {
        SetReal(result, Op == 2 ? cx : cy);
        return;
    }
    cx = cx < 0 ? 0 : cx >= map->width ? map->width - 1 : cx;
    cy = cy < 0 ? 0 : cy >= map->height ? map->height - 1 : cy;
    uint32_t& cell = map->cells[size_t(cx) + size_t(cy) * size_t(map->width)];
    if (Op == 0) {
        SetReal(result, cell);
        return;
    }
    const uint32_t data = uint32_t(RValue_GetInt32Arg(args, 1));
    if (int64_t(MaskedIndex(map, data)) >= tileset->tileCount) {
        DebugLogConsole.Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    cell = data;
    SetBool(result, true);
}

TILE_BUILTIN(Builtin_Clear)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "tilemap_clear"))
        return;
    CLayerTilemapElement* map = TilemapArg(args);
    if (map == nullptr || map->layer == nullptr || !CheckCells(map, "tilemap_clear"))
        return;
    const uint32_t data = uint32_t(RValue_GetInt32Arg(args, 1));
    const size_t n = size_t(map->width) * size_t(map->height);
    for (size_t i = 0; i < n; ++i)
        map->cells[i] = data;
}

TILE_BUILTIN(Builtin_GetFrame)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "tilemap_get_frame"))
        return;
    if (const CLayerTilemapElement* map = TilemapArgReported(args, "tilemap_get_frame"))
        SetReal(result, map->frame);
}

TILE_BUILTIN(Builtin_SetMask)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "tilemap_set_mask"))
        return;
    if (CLayerTilemapElement* map = TilemapArgReported(args, "tilemap_set_mask"))
        map->mask = RValue_GetUInt32Arg(args, 1);
}

TILE_BUILTIN(Builtin_GetMask)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "tilemap_get_mask"))
        return;
    if (const CLayerTilemapElement* map = TilemapArgReported(args, "tilemap_get_mask"))
        SetReal(result, map->mask);
}

TILE_BUILTIN(Builtin_SetGlobalMask)
{
    SetReal(result, -1.0);
    if (CheckCount(argc, 1, "tilemap_set_global_mask"))
        g_TileGlobalMask = RValue_GetUInt32Arg(args, 0);
}

TILE_BUILTIN(Builtin_GetGlobalMask) { SetReal(result, g_TileGlobalMask); }

// --- immediate drawing -------------------------------------------------------------------------

float ImmediateDepth(CInstance* self)
{
    if (g_RoomFrameDraw.forceDepth)
        return g_RoomFrameDraw.forcedDepth;
    const float depth = Instance_GetDrawDepth(self);
    return depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

TILE_BUILTIN(Builtin_DrawTilemap)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 3, "draw_tilemap"))
        return;
    CLayerTilemapElement* map = TilemapArgReported(args, "draw_tilemap");
    if (map == nullptr || !CheckCells(map, "draw_tilemap"))
        return;
    const float x = RValue_GetFloatArg(args, 1);
    const float y = RValue_GetFloatArg(args, 2);
    const float depth = ImmediateDepth(self);
    // No layer: the map's corner goes to (x, y) and not to its own place.
    if (Background_Exists(map->tileset) && g_LayerDrawHooks.tilemapDraw != nullptr)
        g_LayerDrawHooks.tilemapDraw(g_RoomFrameDraw.visible, nullptr, map, x, y, depth);
}

TILE_BUILTIN(Builtin_DrawTile)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 5, "draw_tile"))
        return;
    const CBackgroundImage* tileset = Background_Get(RValue_GetInt32Arg(args, 0));
    if (tileset == nullptr) {
        DebugLogConsole.Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = uint32_t(RValue_GetInt32Arg(args, 1));
    if (int64_t(data & kTileIndexMask) >= tileset->tileCount) {
        DebugLogConsole.Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = RValue_GetInt32Arg(args, 2);
    const float x = RValue_GetFloatArg(args, 3);
    const float y = RValue_GetFloatArg(args, 4);
    const float depth = ImmediateDepth(self);
    if (g_LayerDrawHooks.tileDraw != nullptr)
        g_LayerDrawHooks.tileDraw(RValue_GetInt32Arg(args, 0), data, frame, x, y, depth);
}

// --- tile-cell words ---------------------------------------------------------------------------

// The word with the bit set when the second argument, as a float, is above 0.5.
template <uint32_t Bit>
TILE_BUILTIN(Builtin_TileSetBit)
{
    static const char* const name =
        Bit == kMirrorBit ? "tile_set_mirror" : Bit == kFlipBit ? "tile_set_flip" : "tile_set_rotate";
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, name))
        return;
    const uint32_t data = uint32_t(RValue_GetInt32Arg(args, 0));
    SetReal(result, int32_t(RValue_GetFloatArg(args, 1) > 0.5f ? data | Bit : data & ~Bit));
}

template <uint32_t Bit>
TILE_BUILTIN(Builtin_TileGetBit)
{
    static const char* const name = Bit == kMirrorBit ? "tilemap_tile_get_mirror"
                                    : Bit == kFlipBit ? "tilemap_tile_get_flip"
                                                      : "tilemap_tile_get_rotate";
    SetReal(result, -1.0);
    if (CheckCount(argc, 1, name))
        SetReal(result, (uint32_t(RValue_GetInt32Arg(args, 0)) & Bit) != 0 ? 1.0 : 0.0);
}

TILE_BUILTIN(Builtin_TileSetEmpty)
{
    SetReal(result, -1.0);
    if (CheckCount(argc, 1, "tile_set_empty"))
        SetReal(result, int32_t(uint32_t(RValue_GetInt32Arg(args, 0)) & ~kTileIndexMask));
}

TILE_BUILTIN(Builtin_TileSetIndex)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "tile_set_index"))
        return;
    const uint32_t data = uint32_t(RValue_GetInt32Arg(args, 0));
    SetReal(result, int32_t((data & ~kTileIndexMask) | uint32_t(RValue_GetInt32Arg(args, 1))));
}

TILE_BUILTIN(Builtin_TileGetEmpty)
{
    SetReal(result, -1.0);
    if (CheckCount(argc, 1, "tilemap_tile_get_empty"))
        SetReal(result, (uint32_t(RValue_GetInt32Arg(args, 0)) & kTileIndexMask) == 0 ? 1.0 : 0.0);
}

TILE_BUILTIN(Builtin_TileGetIndex)
{
    SetReal(result, -1.0);
    if (CheckCount(argc, 1, "tilemap_tile_get_index"))
        SetReal(result, uint32_t(RValue_GetInt32Arg(args, 0)) & kTileIndexMask);
}

// --- legacy tiles ------------------------------------------------------------------------------

TILE_BUILTIN(Builtin_TileCreate)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 8, "layer_tile_create"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = room != nullptr ? LayerArg(room, args, 0) : nullptr;
    if (layer == nullptr) {
        DebugLogConsole.Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    auto* tile = static_cast<CLayerTileElement*>(LayerManager_NewElement(kLayerElementTile));
    tile->x = RValue_GetFloatArg(args, 1);
    tile->y = RValue_GetFloatArg(args, 2);
    tile->sprite = RValue_GetInt32Arg(args, 3);
    tile->left = RValue_GetInt32Arg(args, 4);
    tile->top = RValue_GetInt32Arg(args, 5);
    tile->width = RValue_GetInt32Arg(args, 6);
    tile->height = RValue_GetInt32Arg(args, 7);
    tile->visible = true;
    SetReal(result, AddElement(room, layer, tile));
}

TILE_BUILTIN(Builtin_TileDestroy) { DeleteAnyElement(result, argc, args, "layer_tile_destroy"); }

TILE_BUILTIN(Builtin_TileRegion)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 5, "layer_tile_region"))
        return;
    auto* tile = ElementArgOf<CLayerTileElement>(Room_GetCurrentOrTarget(), args, 0, kLayerElementTile);
    if (tile == nullptr)
        return;
    tile->left = RValue_GetInt32Arg(args, 1);
    tile->top = RValue_GetInt32Arg(args, 2);
    tile->width = RValue_GetInt32Arg(args, 3);
    tile->height = RValue_GetInt32Arg(args, 4);
}

TILE_BUILTIN(Builtin_TileGetRegion)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_tile_get_region"))
        return;
    const auto* tile = ElementArgOf<CLayerTileElement>(Room_GetCurrentOrTarget(), args, 0, kLayerElementTile);
    if (tile == nullptr)
        return;
    RValue* items = NewArrayResult(result, 4);
    const int32_t values[] = {tile->left, tile->top, tile->width, tile->height};
    for (int i = 0; i < 4; ++i)
        RValue_FromReal(&items[i], values[i]);
}

// Tileset queries.
TILE_BUILTIN(Builtin_TilesetGetTexture)
{
    SetReal(result, -1.0);
    if (const CBackgroundImage* b = Background_Get(RValue_GetInt32Arg(args, 0)))
        RValue_Set(&result, KIND_PTR, int64_t(intptr_t(b->GetTexture())));
}

TILE_BUILTIN(Builtin_TilesetGetUVs)
{
    SetReal(result, -1.0);
    const CBackgroundImage* b = Background_Get(RValue_GetInt32Arg(args, 0));
    if (b == nullptr)
        return;
    float uvs[8];
    TPE_GetUVs(b->pageEntry, uvs);
    RValue* items = NewArrayResult(result, 8);
    for (int i = 0; i < 8; ++i)
        RValue_FromReal(&items[i], uvs[i]);
}

TILE_BUILTIN(Builtin_TilesetGetName) { RValue_SetString(&result, Background_GetName(RValue_GetInt32Arg(args, 0))); }

// Tile i's frame list up to its first 0, as a member "i", for the tiles that
// animate: a list that starts with a tile and holds some tile other than i.
void AddAnimatedTiles(TBObjectBase* info, const CBackgroundImage& b)
{
    RValue frames;
    RValue_Set(&frames, KIND_UNDEFINED, 0);
    TBObjectBase* members = Struct_NewResult(&frames);
    std::vector<double> list;
    for (int32_t tile = 0; tile < b.tileCount; ++tile) {
        list.clear();
        bool animated = false;
        for (int32_t f = 0; f < b.framesPerTile; ++f) {
            const uint32_t frame = b.AnimationFrame(tile, f);
            if (frame == 0)
                break;
            animated = animated || frame != uint32_t(tile);
            list.push_back(double(frame));
        }
        if (list.empty() || !animated)
            continue;
        RValue array;
        RValue_Set(&array, KIND_UNDEFINED, 0);
        Array_CreateFromReals(&array, int(list.size()), list.data());
        Struct_AddTaken(members, std::to_string(tile).c_str(), &array);
    }
    Struct_AddTaken(info, "frames", &frames);
}

TILE_BUILTIN(Builtin_TilesetGetInfo)
{
    const CBackgroundImage* b = Background_Get(RValue_GetInt32Arg(args, 0));
    if (b == nullptr)
        return;
    TBObjectBase* info = Struct_NewResult(&result);
    const std::pair<const char*, double> numbers[] = {
        {"width", b->width},
        {"height", b->height},
        {"texture", b->TextureIndex()},
        {"tile_width", b->tileWidth},
        {"tile_height", b->tileHeight},
        {"tile_horizontal_separator", b->borderX},
        {"tile_vertical_separator", b->borderY},
        {"tile_columns", b->columns},
        {"tile_count", b->tileCount},
        {"frame_count", b->framesPerTile},
        {"frame_length_ms", double(b->frameTime) / 1000.0},
    };
    for (const auto& [name, value] : numbers)
        Struct_AddReal(info, name, value);
    AddAnimatedTiles(info, *b);
}


const BuiltinFunctionDef kTilemapBuiltins[] = {
    {"layer_tilemap_get_id", Builtin_TilemapGetId, 1},
    {"layer_tilemap_exists", Builtin_TileExists<kLayerElementTilemap>, 2},
    {"layer_tilemap_create", Builtin_TilemapCreate, 6},
    {"layer_tilemap_destroy", Builtin_TilemapDestroy, 1},
    {"tilemap_tileset", TmSet<0>, 2},
    {"tilemap_x", TmSet<1>, 2},
    {"tilemap_y", TmSet<2>, 2},
    {"tilemap_set", Builtin_SetCell, 4},
    {"tilemap_set_at_pixel", Builtin_AtPixel<1>, 4},
    {"tileset_get_texture", Builtin_TilesetGetTexture, 1},
    {"tileset_get_uvs", Builtin_TilesetGetUVs, 1},
    {"tileset_get_name", Builtin_TilesetGetName, 1},
    {"tileset_get_info", Builtin_TilesetGetInfo, 1},
    {"tilemap_get_tileset", TmGet<0>, 1},
    {"tilemap_get_tile_width", Builtin_TileSize<false>, 1},
    {"tilemap_get_tile_height", Builtin_TileSize<true>, 1},
    {"tilemap_get_width", TmGet<1>, 1},
    {"tilemap_get_height", TmGet<2>, 1},
    {"tilemap_set_width", Builtin_Resize<false>, 1},
    {"tilemap_set_height", Builtin_Resize<true>, 1},
    {"tilemap_get_x", TmGet<3>, 1},
    {"tilemap_get_y", TmGet<4>, 1},
    {"tilemap_get", Builtin_TileGet, 3},
    {"tilemap_get_at_pixel", Builtin_AtPixel<0>, 3},
    {"tilemap_get_cell_x_at_pixel", Builtin_AtPixel<2>, 3},
    {"tilemap_get_cell_y_at_pixel", Builtin_AtPixel<3>, 3},
    {"tilemap_clear", Builtin_Clear, 2},
    {"draw_tilemap", Builtin_DrawTilemap, 3},
    {"draw_tile", Builtin_DrawTile, 5},
    {"tilemap_set_global_mask", Builtin_SetGlobalMask, 1},
    {"tilemap_get_global_mask", Builtin_GetGlobalMask, 0},
    {"tilemap_set_mask", Builtin_SetMask, 2},
    {"tilemap_get_mask", Builtin_GetMask, 1},
    {"tilemap_get_frame", Builtin_GetFrame, 1},
    {"tile_set_empty", Builtin_TileSetEmpty, 1},
    {"tile_set_index", Builtin_TileSetIndex, 2},
    {"tile_set_flip", Builtin_TileSetBit<kFlipBit>, 2},
    {"tile_set_mirror", Builtin_TileSetBit<kMirrorBit>, 2},
    {"tile_set_rotate", Builtin_TileSetBit<kRotateBit>, 2},
    {"tile_get_empty", Builtin_TileGetEmpty, 1},
    {"tile_get_index", Builtin_TileGetIndex, 1},
    {"tile_get_flip", Builtin_TileGetBit<kFlipBit>, 1},
    {"tile_get_mirror", Builtin_TileGetBit<kMirrorBit>, 1},
    {"tile_get_rotate", Builtin_TileGetBit<kRotateBit>, 1},
    {"layer_tile_exists", Builtin_TileExists<kLayerElementTile>, 2},
    {"layer_tile_create", Builtin_TileCreate, 8},
    {"layer_tile_destroy", Builtin_TileDestroy, 1},
    {"layer_tile_change", LtSet<0>, 2},
    {"layer_tile_xscale", LtSet<1>, 2},
    {"layer_tile_yscale", LtSet<2>, 2},
    {"layer_tile_blend", LtSet<3>, 2},
    {"layer_tile_alpha", LtSet<4>, 2},
    {"layer_tile_x", LtSet<5>, 2},
    {"layer_tile_y", LtSet<6>, 2},
    {"layer_tile_region", Builtin_TileRegion, 5},
    {"layer_tile_visible", LtSet<7>, 2},
    {"layer_tile_get_sprite", LtGet<0>, 1},
    {"layer_tile_get_xscale", LtGet<1>, 1},
    {"layer_tile_get_yscale", LtGet<2>, 1},
    {"layer_tile_get_blend", LtGet<3>, 1},
    {"layer_tile_get_alpha", LtGet<4>, 1},
    {"layer_tile_get_x", LtGet<5>, 1},
    {"layer_tile_get_y", LtGet<6>, 1},
    {"layer_tile_get_region", Builtin_TileGetRegion, 1},
    {"layer_tile_get_visible", LtGet<7>, 1},
};

} // namespace

void TilemapBuiltins_Register() { BuiltinFunction_RegisterAll(kTilemapBuiltins); }
