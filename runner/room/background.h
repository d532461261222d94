// The background (tileset) table: one image record per BGND slot with a
// parallel table of names. Rooms look backgrounds up here for stretched
// legacy backgrounds and tilemaps.
//
// The records keep what the game data says about each image (size, flags,
// tile layout, animation table); textures and drawing come with the graphics
// side of backgrounds, which fills in what is marked below.
#pragma once

#include <cstdint>

struct GameDataImage;

class CBackgroundImage {
public:
    // Clears the image, then reads the record at `offset` of the image.
    // False (with `error` set) when the record or its texture-page entry or
    // frame table lies outside the image.
    bool LoadFromData(const GameDataImage& image, uint32_t offset, const char** error);
    void Clear();
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // Frame f of tile t from the animation table (0 when out of range).
    uint32_t AnimationFrame(int32_t tile, int32_t frame) const;
    // The texture-page entry, or (without one) the run-time texture index.
    void* GetTexture() const;
    // The texture index the image draws from: its entry's page, else its own
    // texture (-1 when none).
    int32_t TextureIndex() const;
    // A part (left, top, width, height) at (x, y), scaled, turned (degrees)
    // and tinted per corner (top-left, top-right, bottom-right, bottom-left).
    bool Draw(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t textureIndex = -1;          // a texture made at run time; the textures side fills it
    const uint8_t* pageEntry = nullptr; // the 22-byte texture-page entry in the game data, or none
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t borderX = 0;
    int32_t borderY = 0;
    int32_t columns = 0;
    int32_t framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameTime = 0;              // microseconds per animation frame
    const uint8_t* frames = nullptr;    // tileCount x framesPerTile u32 tile numbers in the game data
};

// The BGND chunk: {u32 count, count u32 record offsets (0: empty slot)}.
// Refuses a damaged chunk or record through the error reporter and returns
// false; the slots read before it stay.
bool Background_Load(const uint8_t* data, uint32_t size, const GameDataImage& image);

CBackgroundImage* Background_Get(int32_t index);        // none when out of range or empty
bool Background_Exists(int32_t index);
int32_t Background_FindByName(const char* name);        // first used slot with exactly this name, or -1
const char* Background_GetName(int32_t index);          // "<undefined>" for an absent slot
int32_t Background_Count();
// Releases every image and both tables; the count becomes 0.
void Background_DeleteAll();
// After the game data is read: keeps the pages of images marked for
// preloading resident.
void Background_InitTextures();
