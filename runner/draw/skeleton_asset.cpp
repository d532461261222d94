// Skeleton sprites' assets from their records' texts.
#include "draw/skeleton_asset.h"

#include "gfx/texture.h"

#include <algorithm>

void Skeleton_Unscramble(uint8_t* bytes, size_t count)
{
    uint8_t key = kSkeletonScrambleStart;
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(bytes[i] - key);
        key = uint8_t(unsigned(key) * (unsigned(key) + 1));
    }
}

namespace {

// The page table of the atlas being read: each page takes the next row's
// size (pages past the last row take the last), before its regions' texture
// coordinates are worked out. Main thread only.
const std::vector<CSkeletonAnimAsset::PageSize>* g_PageSizes = nullptr;
size_t g_PageRow = 0;

void PageLoaded(SkAtlasPage* page, const std::string&)
{
    if (g_PageSizes == nullptr || g_PageSizes->empty())
        return;
    const CSkeletonAnimAsset::PageSize& row = (*g_PageSizes)[std::min(g_PageRow, g_PageSizes->size() - 1)];
    page->width = row.width;
    page->height = row.height;
    ++g_PageRow;
}

} // namespace

bool CSkeletonAnimAsset::LoadFromMemoryPages(const char* skeleton, size_t skeletonLength, const char* atlasText,
                                             size_t atlasLength, const std::vector<const TexturePageEntry*>& entries,
                                             const std::vector<PageSize>& sizes)
{
    valid_ = false;
    pages.clear();
    data = CSkSkeletonData();
    atlas = CSkAtlas();
    g_PageSizes = &sizes;
    g_PageRow = 0;
    const bool read = SkAtlas_Read(atlasText, atlasLength, "", &atlas, &lastError, PageLoaded);
    g_PageSizes = nullptr;
    if (!read)
        return false;
    // Pages past the entries take the last one.
    for (size_t i = 0; i < atlas.pages.size(); ++i) {
        PageTexture t;
        if (!entries.empty())
            t.entry = entries[std::min(i, entries.size() - 1)];
        pages.push_back(t);
    }
    if (!SkSkeletonJson_Read(skeleton, skeletonLength, &atlas, &data, &lastError))
        return false;
    valid_ = true;
    return true;
}

int32_t CSkeletonAnimAsset::GetAtlasPageTexture(int32_t n) const
{
    if (pages.empty())
        return -1;
    const PageTexture& t = pages[n <= 0 || size_t(n) >= pages.size() ? 0 : size_t(n)];
    return t.entry != nullptr ? TPE_Get(t.entry).texture : t.texture;
}
