// Texture references as scripts hold them: a plain texture id, or the
// address of a texture-page entry. Addresses come back from scripts, so an
// address is used only when it is an entry the runner knows: one inside the
// game-data image, or one of the entry blocks that sprites and fonts own.
#include "gfx/texture.h"

#include "core/game_data.h"

#include <cstring>
#include <map>

namespace {

// Owned entry blocks by start address: their entry counts. Never destroyed:
// fonts and sprites held by other statics unregister during exit.
std::map<const uint8_t*, size_t>& OwnedBlocks()
{
    static auto* blocks = new std::map<const uint8_t*, size_t>;
    return *blocks;
}

bool InsideOwned(const uint8_t* p)
{
    const auto& blocks = OwnedBlocks();
    auto it = blocks.upper_bound(p);
    if (it == blocks.begin())
        return false;
    --it;
    const size_t offset = size_t(p - it->first);
    return offset % sizeof(TexturePageEntry) == 0 && offset / sizeof(TexturePageEntry) < it->second;
}

bool InsideImage(const uint8_t* p)
{
    const GameDataImage& image = g_GameData.image;
    return image.data != nullptr && p >= image.data && size_t(p - image.data) + sizeof(TexturePageEntry) <= image.size;
}

} // namespace

void TextureRef_RegisterOwned(const void* entries, size_t count)
{
    if (entries != nullptr && count > 0)
        OwnedBlocks()[static_cast<const uint8_t*>(entries)] = count;
}

void TextureRef_UnregisterOwned(const void* entries)
{
    OwnedBlocks().erase(static_cast<const uint8_t*>(entries));
}

TextureRefKind TextureRef_Resolve(const void* ref, TexturePageEntry* entry, int32_t* texture)
{
    const intptr_t value = reinterpret_cast<intptr_t>(ref);
    if (value <= kTextureRefLargestId) {
        *texture = int32_t(value);
        return value < 0 ? TEXREF_NONE : TEXREF_ID;
    }
    const auto* p = static_cast<const uint8_t*>(ref);
    if (!InsideOwned(p) && !InsideImage(p))
        return TEXREF_INVALID;
    *entry = TPE_Get(p);
    *texture = entry->texture;
    return TEXREF_ENTRY;
}

void TextureRef_GetUVs(const void* ref, double out[8])
{
    static constexpr double kDefaults[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    std::memcpy(out, kDefaults, sizeof kDefaults);
    TexturePageEntry e;
    int32_t id = -1;
    if (TextureRef_Resolve(ref, &e, &id) != TEXREF_ENTRY)
        return;
    const TextureRecord* r = Texture_Prepare(id, true, false, true, true);
    if (r == nullptr || r->width <= 0 || r->height <= 0)
        return;
    const float rw = 1.0f / float(r->width), rh = 1.0f / float(r->height);
    out[0] = double(float(e.x) * rw);
    out[1] = double(float(e.y) * rh);
    out[2] = double(float(e.x + e.crop_width) * rw);
    out[3] = double(float(e.y + e.crop_height) * rh);
    out[4] = e.x_offset;
    out[5] = e.y_offset;
    out[6] = e.original_width != 0 ? double(e.w) / double(e.original_width) : 1.0;
    out[7] = e.original_height != 0 ? double(e.h) / double(e.original_height) : 1.0;
}
