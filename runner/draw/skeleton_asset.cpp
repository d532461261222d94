// Skeleton sprites' assets from their records' texts, and the atlas pages'
// textures: the record's texture-page entries, images read beside a
// skeleton file, or the files an asynchronous load gathered.
#include "draw/skeleton_asset.h"

#include "draw/skeleton_load.h"
#include "draw/sprite.h"
#include "data/sandbox.h"
#include "gfx/image_codec.h"
#include "gfx/texture.h"
#include "value/memory.h"

#include <algorithm>
#include <cstring>

void Skeleton_Unscramble(uint8_t* bytes, size_t count)
{
    uint8_t key = kSkeletonScrambleStart;
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(bytes[i] - key);
        key = uint8_t(unsigned(key) * (unsigned(key) + 1));
    }
}

namespace {

// Larger page images are refused: a "RAW " header could claim any size.
constexpr int32_t kMaxPageSide = 16384;
constexpr uint32_t kRawHeader = 16;

} // namespace

bool Skeleton_DecodePageImage(const uint8_t* bytes, size_t length, std::vector<uint8_t>* pixels, int* width,
                              int* height)
{
    if (bytes == nullptr || length < kRawHeader || std::memcmp(bytes, "RAW ", 4) != 0)
        return Image_DecodeFile(bytes, length, pixels, width, height) && *width <= kMaxPageSide &&
               *height <= kMaxPageSide;
    int32_t w = 0, h = 0;
    std::memcpy(&w, bytes + 4, 4);
    std::memcpy(&h, bytes + 8, 4);
    pixels->clear();
    if (w <= 0 || h <= 0 || w > kMaxPageSide || h > kMaxPageSide ||
        uint64_t(w) * uint64_t(h) * 4 > length - kRawHeader)
        return false;
    pixels->assign(bytes + kRawHeader, bytes + kRawHeader + size_t(w) * size_t(h) * 4);
    *width = w;
    *height = h;
    return true;
}

void Skeleton_AtlasPageLoaded(CSkAtlas* atlas, int32_t page, const std::string& path)
{
    auto* context = static_cast<SkeletonPageContext*>(atlas->rendererObject);
    if (context == nullptr)
        return;
    SkAtlasPage& p = atlas->pages[size_t(page)];
    std::vector<CSkeletonAnimAsset::PageTexture>& pages = context->asset->pages;
    if (pages.size() <= size_t(page))
        pages.resize(size_t(page) + 1);
    if (context->files != nullptr) { // asynchronous: the job reads it
        context->files->push_back({path, page, {}});
        return;
    }
    if (context->sizes != nullptr) { // a record: its entries and page table, later pages taking the last rows
        const size_t row = context->row++;
        if (!context->entries->empty())
            pages[size_t(page)].entry = (*context->entries)[std::min(row, context->entries->size() - 1)];
        if (!context->sizes->empty()) {
            const CSkeletonAnimAsset::PageSize& size = (*context->sizes)[std::min(row, context->sizes->size() - 1)];
            p.width = size.width;
            p.height = size.height;
        }
        return;
    }
    int size = 0;
    uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(path.c_str(), &size);
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    const bool decoded = bytes != nullptr && Skeleton_DecodePageImage(bytes, size_t(size), &pixels, &w, &h);
    if (bytes != nullptr)
        Memory_Free(bytes);
    if (!decoded)
        return;
    pages[size_t(page)].texture = Texture_CreateFromPixels(w, h, pixels.data(), uint32_t(pixels.size()));
    p.width = w;
    p.height = h;
}

CSkeletonAnimAsset::~CSkeletonAnimAsset()
{
    for (const PageTexture& p : pages)
        if (p.entry == nullptr && p.texture >= 0 && !p.shared)
            Texture_Free(p.texture);
}

bool CSkeletonAnimAsset::ReadTexts(const char* skeleton, size_t skeletonLength, const char* atlasText,
                                   size_t atlasLength, const std::string& prefix, void* pageContext)
{
    valid_ = false;
    data = CSkSkeletonData();
    atlas = CSkAtlas();
    atlas.rendererObject = pageContext;
    const bool read = SkAtlas_Read(atlasText, atlasLength, prefix, &atlas, &lastError, Skeleton_AtlasPageLoaded);
    atlas.rendererObject = nullptr;
    pages.resize(atlas.pages.size());
    if (!read || !SkSkeletonJson_Read(skeleton, skeletonLength, &atlas, &data, &lastError))
        return false;
    valid_ = true;
    return true;
}

bool CSkeletonAnimAsset::LoadFromMemoryPages(const char* skeleton, size_t skeletonLength, const char* atlasText,
                                             size_t atlasLength, const std::vector<const TexturePageEntry*>& entries,
                                             const std::vector<PageSize>& sizes)
{
    pages.clear();
    SkeletonPageContext context{this};
    context.sizes = &sizes;
    context.entries = &entries;
    return ReadTexts(skeleton, skeletonLength, atlasText, atlasLength, "", &context);
}

bool CSkeletonAnimAsset::LoadFromMemory(const char* skeleton, size_t skeletonLength, const char* atlasText,
                                        size_t atlasLength, const int32_t words[3],
                                        const std::vector<const TexturePageEntry*>& entries)
{
    std::vector<const TexturePageEntry*> first;
    if (!entries.empty())
        first.push_back(entries[0]);
    return LoadFromMemoryPages(skeleton, skeletonLength, atlasText, atlasLength, first, {{words[1], words[2]}});
}

int32_t CSkeletonAnimAsset::GetAtlasPageTexture(int32_t n) const
{
    if (pages.empty())
        return -1;
    const PageTexture& t = pages[n <= 0 || size_t(n) >= pages.size() ? 0 : size_t(n)];
    return t.entry != nullptr ? TPE_Get(t.entry).texture : t.texture;
}
