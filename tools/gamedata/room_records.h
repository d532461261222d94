// The writer's records of rooms (ROOM) and backgrounds/tilesets (BGND).
//
// A ROOM record holds fixed fields up to offset 88, the layer list at 88
// from record version 2 and the sequence list at 92 from version 3; its
// lists are {count, offsets} with the entries after them. Defaults are those
// of a plain 640 x 480 room.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct RoomBackgroundEntry { // 40 bytes
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool htiled = true, vtiled = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

struct RoomViewEntry { // 56 bytes
    bool visible = false;
    int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;
    int32_t objectFollowed = -1;
};

struct RoomInstanceEntry { // 48 bytes
    int32_t x = 0, y = 0;
    int32_t objectIndex = 0;
    int32_t id = 100001;
    int32_t creationCode = -1; // a code index, -1 none
    float xscale = 1.0f, yscale = 1.0f, imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF; // alpha byte over a 0xBBGGRR colour
    float angle = 0.0f;
    int32_t preCreateCode = -1;
};

struct RoomTileEntry { // 48 bytes; also the legacy tiles of an assets layer
    int32_t x = 0, y = 0, index = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 10000001;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

struct LayerEffectParam { // 12 bytes: type, name, value
    int32_t type = 0;     // 0 number, 1 colour ("#AARRGGBB"-style hex), 2 resource name
    std::string name;
    std::optional<std::string> value;
};

struct LayerSpriteEntry { // 44 bytes
    std::string name;
    int32_t sprite = 0, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float animationSpeed = 1.0f;
    int32_t speedType = 0;
    float frame = 0.0f;
    float rotation = 0.0f;
};

struct LayerSequenceEntry { // 44 bytes
    std::string name;
    int32_t sequence = 0, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float animationSpeed = 1.0f;
    int32_t speedType = 0;
    float headPosition = 0.0f;
    float rotation = 0.0f;
};

struct LayerParticleEntry { // 32 bytes
    std::string name;
    int32_t asset = 0, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0.0f;
};

struct LayerBackgroundData { // 40 bytes
    bool visible = true, foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF;
    float firstFrame = 0.0f, animationSpeed = 1.0f;
    int32_t speedType = 0;
};

struct RoomLayerRecord {
    enum Type : int32_t { Background = 1, Instances = 2, Assets = 3, Tilemap = 4, Effect = 6 };
    std::string name;
    int32_t id = 0;
    int32_t type = Instances; // any other value: a layer without elements
    int32_t depth = 0;
    float xOffset = 0.0f, yOffset = 0.0f, hSpeed = 0.0f, vSpeed = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    std::optional<std::string> effectType;
    std::vector<LayerEffectParam> effectParams;
    LayerBackgroundData background;               // Background
    std::vector<int32_t> instances;               // Instances: instance ids
    std::vector<RoomTileEntry> tiles;             // Assets, in this order
    std::vector<LayerSpriteEntry> sprites;
    std::vector<LayerSequenceEntry> sequences;
    std::vector<LayerParticleEntry> particles;
    int32_t tileset = -1;                         // Tilemap: below 0 no tilemap
    int32_t tilemapWidth = 0, tilemapHeight = 0;
    std::vector<uint32_t> cells;                  // width x height, row by row (padded with 0)
};

struct RoomRecord {
    bool emptySlot = false; // an entry of offset 0
    std::string name;
    std::optional<std::string> caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint16_t flags = 0; // bit 0 views enabled, 1 clear viewports, 2 do not clear the display
    int16_t version = 2; // 1: no layers; 2: layers; 3: layers and sequences
    std::vector<RoomBackgroundEntry> backgrounds;
    std::vector<RoomViewEntry> views;
    std::vector<RoomInstanceEntry> instances;
    std::vector<RoomTileEntry> tiles;
    bool physics = false;
    float gravityX = 0.0f, gravityY = 10.0f, pixelsToMetres = 0.1f;
    std::vector<RoomLayerRecord> layers;
    std::vector<int32_t> sequences; // sequence indices
};

// A background (tileset) record of the BGND chunk.
struct BackgroundRecord {
    bool emptySlot = false;
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    // The texture-page entry: entry N of the project's TPAG chunk, or eleven
    // u16 fields written beside the record (width and height are the ninth
    // and tenth). Neither: offset 0.
    std::optional<uint32_t> texturePageEntry;
    std::optional<std::array<uint16_t, 11>> pageEntry;
    uint32_t tilesetVersion = 2;
    uint32_t tileWidth = 16, tileHeight = 16, borderX = 0, borderY = 0, columns = 1, framesPerTile = 1, tileCount = 1;
    uint64_t frameTime = 0; // microseconds per animation frame
    std::vector<uint32_t> frames; // tileCount x framesPerTile tile numbers (padded with 0)
};

// The ROOM and BGND emitters; neither writes a chunk for an empty list.
void Room_Write(CGameDataWriter& writer, const GameProject& project);
void Bgnd_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
