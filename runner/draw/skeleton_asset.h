// A skeleton sprite's asset: its atlas and skeleton data read through the
// skeletal-animation kit from the sprite record's texts, and the texture of
// each atlas page. Posing, drawing and the skeleton built-ins build on it.
#pragma once

#include "skeleton/skeleton_kit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TexturePageEntry;
class CDS_List;
class CInstance;
class CSkeletonAnimInstance;
class CSprite;

// The first key byte of the texts' scrambling in sprite records (the
// game-data writer uses the same).
constexpr uint8_t kSkeletonScrambleStart = 0x5B;
// Undoes the scrambling in place: each byte loses the running key, which
// then becomes key x (key + 1) (low byte).
void Skeleton_Unscramble(uint8_t* bytes, size_t count);

class CSkeletonAnimAsset {
public:
    // One atlas page's texture: the sprite's texture-page entry of the same
    // index (its page's texture), else a texture of its own (-1: none).
    struct PageTexture {
        const TexturePageEntry* entry = nullptr;
        int32_t texture = -1;
        bool shared = false;
    };
    struct PageSize {
        int32_t width = 0, height = 0;
    };

    // Reads the (already unscrambled) texts, giving page n the entry n (the
    // last for later pages) and size n. False with `lastError` set when the
    // atlas or the skeleton is refused.
    bool LoadFromMemoryPages(const char* skeleton, size_t skeletonLength, const char* atlasText, size_t atlasLength,
                             const std::vector<const TexturePageEntry*>& entries, const std::vector<PageSize>& sizes);

    bool IsValid() const { return valid_; }
    bool IsPremultiplied() const { return premultiplied; }
    int32_t CountAtlasPages() const { return int32_t(atlas.pages.size()); }
    // Page n's texture (the first page for n <= 0 or past the last); -1 without one.
    int32_t GetAtlasPageTexture(int32_t n) const;

    // Drawing (skeleton_draw.cpp): with the state of the instance being
    // drawn, at an animation and skin (null: the first, the default), at a
    // time in seconds, with a copy of another instance's state, and the
    // bounding boxes; colours are 0xBBGGRR.
    void DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) const;
    void DrawAnimation(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour, float alpha, CInstance* instance) const;
    void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawInstanceExplicit(const CSkeletonAnimInstance& source, const char* animation, const char* skin,
                              float frame, float x, float y, float xscale, float yscale, float angle,
                              uint32_t colour, float alpha) const;
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                       float angle, const CSprite* sprite) const;
    void DrawBounds(const CSkBounds& bounds) const;
    // Names of the slots whose attachments cover the point, topmost first,
    // into the list (cleared first). pose: frame, x, y, scales, angle.
    void FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, const float pose[6],
                          float px, float py, CDS_List* list) const;

    CSkAtlas atlas;
    CSkSkeletonData data;
    std::vector<PageTexture> pages;
    bool premultiplied = false;
    std::string lastError;
    mutable std::unique_ptr<CSkClipping> clipper; // made by the first clipping attachment drawn

private:
    bool valid_ = false;
};
