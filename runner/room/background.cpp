#include "room/background.h"

#include "draw/texture_draw.h"
#include "gfx/texture.h"
#include "room/record_view.h"
#include "room/resource_table.h"

namespace {

CResourceTable<CBackgroundImage> g_Backgrounds;

constexpr uint32_t kRecordSize = 0x14;      // name, three flags, texture-page entry
constexpr uint32_t kTilesetRecordSize = 0x40; // up to the animation frame table
constexpr uint32_t kPageEntrySize = 22;     // eleven u16 fields

} // namespace

void CBackgroundImage::Clear()
{
    // Run-time bitmaps, owned entries and textures belong to the graphics
    // side of backgrounds; images read from the game data hold none.
    *this = CBackgroundImage{};
}

bool CBackgroundImage::LoadFromData(const GameDataImage& image, uint32_t offset, const char** error)
{
    Clear();
    RecordView r;
    if (!Record_At(image, offset, kRecordSize, &r)) {
        *error = "the record lies outside the file";
        return false;
    }
    transparent = r.Flag(0x04);
    smooth = r.Flag(0x08);
    preload = r.Flag(0x0C);
    if (const uint32_t entryAt = r.U32(0x10); entryAt != 0) {
        RecordView e;
        if (!Record_At(image, entryAt, kPageEntrySize, &e)) {
            *error = "its texture-page entry lies outside the file";
            return false;
        }
        pageEntry = e.p;
        uint16_t size[2];
        std::memcpy(size, e.p + 16, sizeof size); // the ninth and tenth fields: the uncropped size
        width = size[0];
        height = size[1];
    }
    // Version 2 game data (layer mode) carries tile layouts from tileset data version 2 on.
    if (!g_GameData.layeredMode)
        return true;
    if (!Record_At(image, offset, kRecordSize + 4, &r)) {
        *error = "its tileset data version lies outside the file";
        return false;
    }
    if (r.U32(0x14) < 2)
        return true;
    if (!Record_At(image, offset, kTilesetRecordSize, &r)) {
        *error = "its tile layout lies outside the file";
        return false;
    }
    tileWidth = r.I32(0x18);
    tileHeight = r.I32(0x1C);
    borderX = r.I32(0x20);
    borderY = r.I32(0x24);
    columns = r.I32(0x28);
    framesPerTile = r.I32(0x2C);
    tileCount = r.I32(0x30);
    frameTime = int64_t(r.U64(0x38));
    const uint64_t tableBytes = 4 * uint64_t(uint32_t(tileCount)) * uint32_t(framesPerTile);
    if (tileCount < 0 || framesPerTile < 0 || tableBytes > image.size ||
        !image.Has(offset + kTilesetRecordSize, uint32_t(tableBytes))) {
        *error = "its animation frame table lies outside the file";
        Clear();
        return false;
    }
    frames = image.data + offset + kTilesetRecordSize;
    return true;
}

uint32_t CBackgroundImage::AnimationFrame(int32_t tile, int32_t frame) const
{
    if (frames == nullptr || tile < 0 || tile >= tileCount || frame < 0 || frame >= framesPerTile)
        return 0;
    uint32_t v;
    std::memcpy(&v, frames + 4 * (int64_t(tile) * framesPerTile + frame), 4);
    return v;
}

void* CBackgroundImage::GetTexture() const
{
    return pageEntry != nullptr ? const_cast<uint8_t*>(pageEntry)
                                : reinterpret_cast<void*>(intptr_t(textureIndex));
}

int32_t CBackgroundImage::TextureIndex() const
{
    return pageEntry != nullptr ? TPE_Get(pageEntry).texture : textureIndex;
}

bool CBackgroundImage::Draw(float left, float top, float width, float height, float x, float y, float xscale,
                            float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) const
{
    const float radians = angle * 3.1415927f / 180.0f;
    if (pageEntry != nullptr)
        return TPE_DrawGeneral(const_cast<uint8_t*>(pageEntry), left, top, width, height, x, y, xscale, yscale,
                               radians, c1, c2, c3, c4, alpha);
    return Texture_DrawGeneral(textureIndex, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3,
                               c4, alpha);
}

bool Background_Load(const uint8_t* data, uint32_t size, const GameDataImage& image)
{
    return g_Backgrounds.LoadSlots(data, size, "BGND", [&](uint32_t i, uint32_t at, const char** name) {
        auto b = std::make_unique<CBackgroundImage>();
        const char* error = nullptr;
        RecordView r;
        if (!Record_At(image, at, 4, &r) || !image.Text(r.U32(0), name) || *name == nullptr)
            error = "its name lies outside the file";
        else
            b->LoadFromData(image, at, &error);
        if (error == nullptr)
            return b;
        GameData_Refuse("Error attempting to load wad file: background %u (record at %u): %s\n", i, at, error);
        return std::unique_ptr<CBackgroundImage>();
    });
}

CBackgroundImage* Background_Get(int32_t index) { return g_Backgrounds.Get(index); }
bool Background_Exists(int32_t index) { return g_Backgrounds.Exists(index); }
int32_t Background_FindByName(const char* name) { return g_Backgrounds.FindByName(name); }
const char* Background_GetName(int32_t index) { return g_Backgrounds.Name(index); }
int32_t Background_Count() { return g_Backgrounds.Count(); }
void Background_DeleteAll() { g_Backgrounds.Clear(); }

void Background_InitTextures()
{
    for (int32_t i = 0; i < g_Backgrounds.Count(); ++i)
        if (const CBackgroundImage* b = g_Backgrounds.Get(i); b != nullptr && b->preload && b->TextureIndex() >= 0)
            Texture_Touch(b->TextureIndex());
}
