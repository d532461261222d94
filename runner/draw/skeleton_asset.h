// A skeleton sprite's asset: its atlas and skeleton data read through the
// skeletal-animation kit from the sprite record's texts or from a ".json"
// skeleton file with its ".atlas" and page images beside it (at once or on
// the job workers), and the texture of each atlas page. Posing, drawing and
// the skeleton built-ins build on it.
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

    CSkeletonAnimAsset() = default;
    CSkeletonAnimAsset(const CSkeletonAnimAsset&) = delete;
    CSkeletonAnimAsset& operator=(const CSkeletonAnimAsset&) = delete;
    // Frees the page textures made for it (not the sprite's entries).
    ~CSkeletonAnimAsset();

    // Reads the (already unscrambled) texts, giving page n the entry n (the
    // last for later pages) and size n. False with `lastError` set when the
    // atlas or the skeleton is refused.
    bool LoadFromMemoryPages(const char* skeleton, size_t skeletonLength, const char* atlasText, size_t atlasLength,
                             const std::vector<const TexturePageEntry*>& entries, const std::vector<PageSize>& sizes);
    // Records of versions 0 and 1 describe one texture (a word not read,
    // width, height); their one page shows the sprite's first texture-page
    // entry, the texture the game data gives the sprite.
    bool LoadFromMemory(const char* skeleton, size_t skeletonLength, const char* atlasText, size_t atlasLength,
                        const int32_t words[3], const std::vector<const TexturePageEntry*>& entries);

    // A ".json" skeleton file: the directory is the name up to its last "/"
    // or "\\", the stem what follows up to the last "."; the texts are stem +
    // ".atlas" and stem + ".json" there (save area first, then the game's
    // folder). With request id -1 everything is read and the page images
    // made into textures now; else the request (see Skeleton_NewLoadRequest)
    // finishes it on the job workers. False when nothing could be started
    // or (at once) the skeleton was refused, with "Error: ..." on the debug
    // console.
    bool Load(const char* fileName, int32_t requestId);
    bool LoadAtlasAndJson(const std::string& stem, const std::string& directory);
    bool LoadAtlasAndJsonAsync(const std::string& stem, const std::string& directory, int32_t requestId);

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
    friend struct SkeletonLoadRequest;
    // Reads the atlas (pages handled by Skeleton_AtlasPageLoaded with the
    // context) and the skeleton; false with `lastError`.
    bool ReadTexts(const char* skeleton, size_t skeletonLength, const char* atlasText, size_t atlasLength,
                   const std::string& prefix, void* pageContext);
    bool valid_ = false;
};

// The atlas's page callback: records the page's file in an asynchronous
// load, takes the row of the page table of a record, or reads and decodes
// the page image ("RAW ", GIF, PNG, "fioq"/"2zoq", JPEG) into a texture of
// its own whose size becomes the page's. A page whose image is missing or
// not decodable keeps no texture (its slots draw nothing).
void Skeleton_AtlasPageLoaded(CSkAtlas* atlas, int32_t page, const std::string& path);

// Asynchronous skeleton loads: a request owns its asset until the sprite
// takes it; its texts, the page files and their pixels are read on the job
// workers. States: 0 reading, 2 ready, 12 no target, 13 refused or a file
// missing.
int32_t Skeleton_NewLoadRequest();
// The request's asset, to start its Load with the request's id (main thread).
CSkeletonAnimAsset* Skeleton_LoadRequestAsset(int32_t id);
int32_t Skeleton_LoadRequestState(int32_t id);
// Makes the textures of a ready request's pages (main thread); true on success.
bool Skeleton_TakePageTextures(int32_t id);
// Ends the request: its asset (null when none) and the reader's error text.
std::unique_ptr<CSkeletonAnimAsset> Skeleton_EndLoadRequest(int32_t id, std::string* error);

// The width and height of the skeleton in its setup pose (its default skin,
// else the first skin that shows a region or mesh); false when none does.
bool Skeleton_SetupSize(const CSkeletonAnimAsset& asset, int32_t* width, int32_t* height);

// The pixels of a page image by its leading bytes ("RAW " headers checked
// against the bytes they hold); false for anything else.
bool Skeleton_DecodePageImage(const uint8_t* bytes, size_t length, std::vector<uint8_t>* pixels, int* width,
                              int* height);
