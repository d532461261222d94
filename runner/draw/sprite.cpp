// The sprite resource: its record in the game data, its frames and
// textures, its bounding box and its nine-slice settings.
#include "draw/sprite.h"
#include "draw/vector_sprite.h"

#include "code/game_image.h"
#include "core/options.h"
#include "draw/graphics_builtins.h"
#include "draw/skeleton_asset.h"
#include "draw/surface.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "value/console.h"
#include "value/error.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kRecordHeader = 60; // the words up to the frame count

// Reads the record's words in order from `at`, each bounds-checked.
struct RecordReader {
    const GameDataImage& image;
    uint32_t at;
    bool ok = true;

    int32_t Next()
    {
        int32_t v = 0;
        ok = ok && at <= UINT32_MAX - 4 && image.Read(at, &v);
        at += 4;
        return v;
    }
};

// A count and that many texture-page entry offsets, each entry wholly inside the file.
bool ReadEntryList(RecordReader& r, const GameDataImage& image, std::vector<const TexturePageEntry*>* entries,
                   const char** error)
{
    const uint32_t count = uint32_t(r.Next());
    if (!r.ok || r.at > image.size || count > (image.size - r.at) / 4) {
        *error = "its texture-page entries lie outside the file";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = uint32_t(r.Next());
        if (!image.Has(at, sizeof(TexturePageEntry))) {
            *error = "a texture-page entry lies outside the file";
            return false;
        }
        entries->push_back(reinterpret_cast<const TexturePageEntry*>(image.data + at));
    }
    return true;
}

// The entry's rectangle read back from its page as a new w x h bitmap; null
// when the page cannot be prepared or is not 8-bit RGBA (reported).
CBitmap32* ReadEntry(const TexturePageEntry& e)
{
    const TextureRecord* r = Texture_Prepare(e.texture, false, true, true, true);
    if (r == nullptr || r->texture == nullptr)
        return nullptr;
    if (r->texture->format != GRTexFmt_RGBA8) {
        Error_Report("GenerateBitmapData() - can't use texture with format %s, must be %s",
                     SurfaceFormat_GetName(r->texture->format), SurfaceFormat_GetName(GRTexFmt_RGBA8));
        return nullptr;
    }
    if (e.w <= 0 || e.h <= 0)
        return nullptr;
    uint8_t* pixels = GR_Surface_ReadPixelsRect(r->texture, e.x, e.y, e.w, e.h);
    if (pixels == nullptr)
        return nullptr;
    CBitmap32* b = CBitmap32::CBitmap32Sized(e.w, e.h, 0);
    std::memcpy(b->Pixels(), pixels, size_t(e.w) * size_t(e.h) * 4);
    std::free(pixels);
    return b;
}

bool CollisionCompat()
{
    return g_Options.Has(OptionBit_CollisionCompat);
}

} // namespace

CSprite::CSprite() = default;

CSprite::~CSprite()
{
    Destroy();
}

void CSprite::ResetFrames()
{
    frameBitmaps.clear();
    // Only a block with entries is registered; a sprite that never owned any
    // skips the lookup.
    if (!ownedEntries.empty())
        TextureRef_UnregisterOwned(ownedEntries.data());
    ownedEntries.clear();
    frameEntries.clear();
    entriesOwned = false;
}

void CSprite::Destroy()
{
    FreeVectorData();
    delete skeleton;
    skeleton = nullptr;
    sequenceData = nullptr;
    SetNineSliceData(nullptr);
    FreeTextures();
    frameTextures.clear();
    ResetFrames();
    bbox_left = bbox_top = bbox_right = bbox_bottom = 0.0f;
    width = height = 1;
    xoffset = yoffset = 0;
    num_subimages = 0;
    type = SPRITE_BITMAP;
    bboxMode = 0;
    transparent = preload = use_mask = true;
    smooth = false;
    vectorFromData = false;
    storedMasks = nullptr;
    storedMaskCount = 0;
    FreeMasks();
    name = nullptr;
    index = 0;
}

// --- the record ---------------------------------------------------------------------------------

namespace {

// The skeleton payload after the atlas pages' entries: a format version, a
// word not read, the skeleton and atlas texts' lengths, then (versions 2
// and 3) the texture count, the two texts and three words per texture
// (width, height, one not read), or (versions 0 and 1) three words (one not
// read, width, height) before the texts. A skeleton that cannot be made is
// reported; the sprite stays a skeleton sprite that draws nothing.
// The skeletons the game data could not make: how many, and the last one's report.
int32_t g_SkeletonErrorCount = 0;
std::string g_SkeletonLastError;

void LoadSkeleton(CSprite* sprite, RecordReader& r, const GameDataImage& image, const char* spriteName)
{
    delete sprite->skeleton;
    CSkeletonAnimAsset* skeleton = sprite->skeleton = new CSkeletonAnimAsset;
    const int32_t version = r.Next();
    r.Next();
    const int32_t skeletonLength = r.Next(), atlasLength = r.Next();
    std::vector<CSkeletonAnimAsset::PageSize> sizes;
    int32_t textures = 0;
    int32_t words[3] = {};
    if (version == 0 || version == 1) {
        for (int32_t& w : words)
            w = r.Next();
    } else {
        textures = r.Next();
    }
    const char* why = nullptr;
    if (version < 0 || version > 3)
        why = "unknown skeleton format version";
    else if (!r.ok || skeletonLength < 0 || atlasLength < 0 || textures < 0 || textures > 4096 ||
             !image.Has(r.at, uint32_t(skeletonLength)) ||
             !image.Has(r.at + uint32_t(skeletonLength), uint32_t(atlasLength)) ||
             (version >= 2 && !image.Has(r.at + uint32_t(skeletonLength) + uint32_t(atlasLength),
                                         uint32_t(textures) * 12)))
        why = "the skeleton's texts lie outside the file";
    if (why == nullptr) {
        // The texts are unscrambled in copies: the game data stays as read.
        std::vector<uint8_t> json(image.data + r.at, image.data + r.at + skeletonLength);
        std::vector<uint8_t> atlasText(image.data + r.at + skeletonLength,
                                       image.data + r.at + skeletonLength + atlasLength);
        Skeleton_Unscramble(json.data(), json.size());
        Skeleton_Unscramble(atlasText.data(), atlasText.size());
        for (int32_t t = 0; t < textures; ++t) {
            int32_t w = 0, h = 0;
            const uint32_t at = r.at + uint32_t(skeletonLength) + uint32_t(atlasLength) + uint32_t(t) * 12;
            image.Read(at, &w);
            image.Read(at + 4, &h);
            sizes.push_back({w, h});
        }
        const char* jsonText = reinterpret_cast<const char*>(json.data());
        const char* atlasChars = reinterpret_cast<const char*>(atlasText.data());
        if (version >= 2 ? !skeleton->LoadFromMemoryPages(jsonText, json.size(), atlasChars, atlasText.size(),
                                                          sprite->frameEntries, sizes)
                         : !skeleton->LoadFromMemory(jsonText, json.size(), atlasChars, atlasText.size(), words,
                                                     sprite->frameEntries))
            why = skeleton->lastError.c_str();
    }
    if (why != nullptr) {
        const std::string message = std::string("Spine Error Detected: ") + spriteName + " - " + why + "\n";
        skeleton->lastError = message;
        ++g_SkeletonErrorCount;
        g_SkeletonLastError = message;
        const std::string bar(77, '!');
        ErrorConsole.Output("%s\n%s\n%s%s\n%s\n", bar.c_str(), bar.c_str(), message.c_str(), bar.c_str(),
                            bar.c_str());
    }
}

} // namespace

int32_t Skeleton_LoadErrors(std::string* last)
{
    if (last != nullptr)
        *last = g_SkeletonLastError;
    return g_SkeletonErrorCount;
}

void Skeleton_ClearLoadErrors()
{
    g_SkeletonErrorCount = 0;
    g_SkeletonLastError.clear();
}

namespace {

// A record's words up to its payload and, for a bitmap sprite, where its
// frame entries and masks lie: read and checked without building anything.
struct SpriteHead {
    uint32_t nameAt = 0;
    int32_t width = 0, height = 0;
    float bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t bboxMode = 0, kind = 0, xoffset = 0, yoffset = 0;
    int32_t type = SPRITE_BITMAP;
    bool hasSpeed = false; // the layered form of the extended header
    float playbackSpeed = 0;
    int32_t playbackSpeedType = 0;
    uint32_t sequenceAt = 0, nineSliceAt = 0;
    int32_t frames = 0, masks = 0;
    uint32_t framesAt = 0, masksAt = 0;
};

// Reads the head of the record at `offset`, `r` left at the payload of a
// vector or skeleton sprite; for a bitmap sprite it checks that every frame
// entry and stored mask lies inside the image. False with `error` set for
// anything that does not.
bool ReadHead(const GameDataImage& image, uint32_t offset, bool layered, RecordReader& r, SpriteHead* h,
              const char** error)
{
    if (!image.Has(offset, kRecordHeader)) {
        *error = "the record lies outside the file";
        return false;
    }
    // The fixed words lie inside the image: one copy, not a check a word.
    int32_t w[kRecordHeader / 4];
    std::memcpy(w, image.data + offset, sizeof w);
    r.at = offset + kRecordHeader;
    h->nameAt = uint32_t(w[0]); // the name belongs to the table
    h->width = w[1];
    h->height = w[2];
    h->bboxLeft = float(w[3]);
    h->bboxRight = float(w[4]);
    h->bboxBottom = float(w[5]);
    h->bboxTop = float(w[6]);
    h->transparent = w[7] != 0;
    h->smooth = w[8] != 0;
    h->preload = w[9] != 0;
    h->bboxMode = w[10];
    h->kind = w[11];
    h->xoffset = w[12];
    h->yoffset = w[13];
    int32_t frames = w[14];
    // Mask sizes come from width and height: a negative one would make them wrap.
    if (h->width < 0 || h->height < 0) {
        *error = "its size is negative";
        return false;
    }
    bool countInPayload = layered;
    if (frames != -1) {
        countInPayload = layered && frames == 0;
    } else {
        const int32_t version = r.Next();
        h->type = r.Next();
        frames = 0;
        if (layered) {
            h->hasSpeed = true;
            image.Read(r.at, &h->playbackSpeed);
            r.Next();
            h->playbackSpeedType = r.Next();
            if (version >= 2)
                h->sequenceAt = uint32_t(r.Next());
            if (version >= 3)
                h->nineSliceAt = uint32_t(r.Next());
        }
        if (!r.ok) {
            *error = "its header lies outside the file";
            return false;
        }
        // The sequence itself is read by the sequence module.
        if (h->sequenceAt != 0 && (h->sequenceAt > UINT32_MAX - 4 || !image.Has(h->sequenceAt + 4, 4))) {
            *error = "its sequence lies outside the file";
            return false;
        }
        if (h->nineSliceAt != 0 && !image.Has(h->nineSliceAt, 40)) {
            *error = "its nine-slice settings lie outside the file";
            return false;
        }
        if (h->type == SPRITE_VECTOR || h->type == SPRITE_SKELETON)
            return true;
        if (h->type != SPRITE_BITMAP) {
            *error = "its kind is unknown";
            return false;
        }
    }

    // The bitmap payload: frame entries, then the stored masks.
    if (countInPayload)
        frames = r.Next();
    if (!r.ok || frames < 0 || uint32_t(frames) > (image.size - std::min(r.at, image.size)) / 4) {
        *error = "its frame list lies outside the file";
        return false;
    }
    h->frames = frames;
    h->framesAt = r.at;
    // The list lies inside the image (its length was checked above).
    const GameDataSpan list{image.data + r.at, uint32_t(frames) * 4};
    for (int32_t i = 0; i < frames; ++i) {
        const uint32_t at = list.Word(uint32_t(i));
        if (at != 0 && !image.Has(at, sizeof(TexturePageEntry))) {
            *error = "a texture-page entry lies outside the file";
            return false;
        }
    }
    r.at += list.size;
    const int32_t masks = r.Next();
    const uint64_t maskBytes = uint64_t(h->height) * uint64_t((h->width + 7) / 8);
    if (!r.ok || masks < 0 || uint64_t(masks) * maskBytes > image.size - std::min(r.at, image.size)) {
        *error = "its collision masks lie outside the file";
        return false;
    }
    h->masks = masks;
    h->masksAt = r.at;
    return true;
}

} // namespace

bool CSprite::CheckRecord(const GameDataImage& image, uint32_t offset, bool layered, bool* late, const char** error)
{
    RecordReader r{image, offset};
    SpriteHead h;
    if (!ReadHead(image, offset, layered, r, &h, error))
        return false;
    *late = h.type == SPRITE_BITMAP && h.sequenceAt == 0;
    return true;
}

bool CSprite::LoadFromData(const GameDataImage& image, uint32_t offset, bool layered, const char** error)
{
    Destroy();
    RecordReader r{image, offset};
    SpriteHead h;
    if (!ReadHead(image, offset, layered, r, &h, error)) {
        Destroy();
        return false;
    }
    width = h.width;
    height = h.height;
    bbox_left = h.bboxLeft;
    bbox_right = h.bboxRight;
    bbox_bottom = h.bboxBottom;
    bbox_top = h.bboxTop;
    transparent = h.transparent;
    smooth = h.smooth;
    preload = h.preload;
    bboxMode = h.bboxMode;
    use_mask = h.kind == 1;
    rotated_bounds = h.kind == 2;
    xoffset = h.xoffset;
    yoffset = h.yoffset;
    type = h.type;
    if (h.hasSpeed) {
        playbackSpeed = h.playbackSpeed;
        playbackSpeedType = h.playbackSpeedType;
    }
    if (h.sequenceAt != 0)
        sequenceData = image.data + h.sequenceAt + 4;
    if (h.nineSliceAt != 0) {
        GameDataSpan words;
        image.Sub(h.nineSliceAt, 40, &words);
        auto* n = new CNineSliceData;
        n->left = int32_t(words.Word(0));
        n->top = int32_t(words.Word(1));
        n->right = int32_t(words.Word(2));
        n->bottom = int32_t(words.Word(3));
        n->enabled = words.Word(4) != 0;
        for (int k = 0; k < 5; ++k)
            n->tilemode[k] = int32_t(words.Word(5 + uint32_t(k)));
        SetNineSliceData(n);
    }
    if (type == SPRITE_VECTOR) {
        vectorFromData = true;
        const int32_t format = r.Next();
        if (format >= 8 && !ReadEntryList(r, image, &frameEntries, error)) {
            Destroy();
            return false;
        }
        if (!r.ok || r.at > image.size) {
            *error = "its vector payload lies outside the file";
            Destroy();
            return false;
        }
        if (!ReadData(image.data + r.at, image.size - r.at, xoffset, yoffset, error)) {
            Destroy();
            return false;
        }
        return true;
    }
    if (type == SPRITE_SKELETON) {
        if (!ReadEntryList(r, image, &frameEntries, error)) {
            Destroy();
            return false;
        }
        num_subimages = kSkeletonFrameCount;
        const char* spriteName = "";
        if (h.nameAt == 0 || !image.Text(h.nameAt, &spriteName))
            spriteName = "";
        LoadSkeleton(this, r, image, spriteName);
        return true;
    }

    // The head has checked every entry and mask.
    num_subimages = h.frames;
    frameEntries.resize(size_t(h.frames));
    for (int32_t i = 0; i < h.frames; ++i) {
        uint32_t at = 0;
        image.Read(h.framesAt + uint32_t(i) * 4, &at);
        frameEntries[size_t(i)] = at != 0 ? reinterpret_cast<const TexturePageEntry*>(image.data + at) : nullptr;
    }
    storedMaskCount = h.masks;
    storedMasks = h.masks > 0 ? image.data + h.masksAt : nullptr;
    masksPerFrame = h.masks == num_subimages;
    ComputeMaxRadius();
    return true;
}

// --- frames and textures ------------------------------------------------------------------------

void CSprite::FreeTextures()
{
    for (int32_t& t : frameTextures) {
        if (t != -1)
            Texture_Free(t);
        t = -1;
    }
}

void CSprite::CreateTextures()
{
    FreeTextures();
    frameTextures.clear();
    if (!frameEntries.empty() && !entriesOwned)
        return;
    for (const auto& b : frameBitmaps) {
        const int32_t t = Texture_CreateFromBitmap32(b.get());
        if (preload && t != -1)
            Texture_Touch(t);
        frameTextures.push_back(t);
    }
}

void CSprite::FreeFrameData()
{
    if (frameTextures.size() != frameBitmaps.size())
        return;
    for (int32_t t : frameTextures)
        if (t == -1)
            return; // masks and read-backs still need the pixels
    frameBitmaps.clear();
}

void CSprite::RebuildOwnedEntries()
{
    TextureRef_UnregisterOwned(ownedEntries.data());
    ownedEntries.clear();
    frameEntries.clear();
    for (size_t i = 0; i < frameBitmaps.size(); ++i) {
        const auto w = int16_t(frameBitmaps[i]->GetWidth()), h = int16_t(frameBitmaps[i]->GetHeight());
        const int16_t texture = i < frameTextures.size() ? int16_t(frameTextures[i]) : int16_t(-1);
        ownedEntries.push_back(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, texture});
    }
    for (const TexturePageEntry& e : ownedEntries)
        frameEntries.push_back(&e);
    TextureRef_RegisterOwned(ownedEntries.data(), ownedEntries.size());
    entriesOwned = true;
}

void CSprite::AddFrameBitmap(CBitmap32* bitmap)
{
    if (frameBitmaps.empty()) {
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
    }
    frameBitmaps.emplace_back(bitmap);
    num_subimages = int32_t(frameBitmaps.size());
}

bool CSprite::GenerateBitmapData()
{
    if (type != SPRITE_BITMAP)
        return false;
    for (const TexturePageEntry* at : frameEntries) {
        if (at == nullptr)
            return false;
        const TexturePageEntry entry = *at;
        const TexturePageEntry* e = &entry;
        std::unique_ptr<CBitmap32> part(ReadEntry(entry));
        if (part == nullptr || !part->IsValid())
            return false;
        const int f = std::max(1, e->w > 0 ? e->crop_width / e->w : 1);
        const int fw = e->original_width / f, fh = e->original_height / f;
        CBitmap32* frame = CBitmap32::CBitmap32Sized(std::max(fw, 0), std::max(fh, 0), 0);
        const int ox = e->x_offset / f, oy = e->y_offset / f;
        // Rows that would leave the frame are cut.
        for (int y = 0; y < part->GetHeight(); ++y) {
            const int ty = oy + y;
            if (ty < 0 || ty >= frame->GetHeight())
                continue;
            for (int x = 0; x < part->GetWidth(); ++x) {
                const int tx = ox + x;
                if (tx >= 0 && tx < frame->GetWidth())
                    frame->Pixels()[ty * frame->GetWidth() + tx] = part->Pixels()[y * part->GetWidth() + x];
            }
        }
        frameBitmaps.emplace_back(frame);
    }
    return true;
}

SpriteFrameRef CSprite::GetFrame(int32_t frame) const
{
    if (type == SPRITE_VECTOR || num_subimages <= 0)
        return {nullptr, -1};
    const int32_t n = type == SPRITE_SKELETON ? int32_t(frameEntries.size()) : num_subimages;
    if (n <= 0)
        return {nullptr, -1};
    const int32_t f = ((frame % n) + n) % n;
    if (!frameEntries.empty())
        return {size_t(f) < frameEntries.size() ? frameEntries[size_t(f)] : nullptr, -1};
    return {nullptr, size_t(f) < frameTextures.size() ? frameTextures[size_t(f)] : -1};
}

SpriteRect CSprite::GetFrameBounds(int32_t frame) const
{
    if (frame < 0 || frame >= num_subimages)
        return {0, 0, 0, 0};
    if (type == SPRITE_VECTOR)
        return VectorFrameBounds(frame);
    if (size_t(frame) < frameEntries.size() && frameEntries[size_t(frame)] != nullptr) {
        const TexturePageEntry& e = *frameEntries[size_t(frame)];
        return {float(e.x_offset), float(e.y_offset), float(e.x_offset + e.w), float(e.y_offset + e.h)};
    }
    if (size_t(frame) < frameBitmaps.size()) {
        const CBitmap32Rect r = frameBitmaps[size_t(frame)]->GetOpaqueBounds();
        return {r.left, r.top, r.right, r.bottom};
    }
    return {0, 0, 0, 0};
}

void CSprite::CopyFrom(const CSprite& source)
{
    if (source.type != SPRITE_BITMAP || &source == this)
        return;
    const char* keptName = name;
    const int32_t keptIndex = index;
    Destroy();
    name = keptName;
    index = keptIndex;
    width = source.width;
    height = source.height;
    bbox_left = source.bbox_left;
    bbox_top = source.bbox_top;
    bbox_right = source.bbox_right;
    bbox_bottom = source.bbox_bottom;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    use_mask = source.use_mask;
    xoffset = source.xoffset;
    yoffset = source.yoffset;
    num_subimages = source.num_subimages;
    maxRadius = source.maxRadius;
    const bool shared = !source.frameEntries.empty() && !source.entriesOwned;
    if (shared)
        frameEntries = source.frameEntries;
    for (const auto& b : source.frameBitmaps)
        frameBitmaps.emplace_back(CBitmap32::CBitmap32Copy(b.get()));
    CreateTextures();
    if (!shared)
        RebuildOwnedEntries();
    GenerateMasks();
    if (source.nineslice != nullptr) {
        auto* n = new CNineSliceData;
        n->left = source.nineslice->left;
        n->top = source.nineslice->top;
        n->right = source.nineslice->right;
        n->bottom = source.nineslice->bottom;
        n->enabled = source.nineslice->enabled;
        std::copy(std::begin(source.nineslice->tilemode), std::end(source.nineslice->tilemode), n->tilemode);
        SetNineSliceData(n);
    }
}

// --- bounding box -------------------------------------------------------------------------------

void CSprite::ComputeMaxRadius()
{
    const float w = float(width), h = float(height), x = float(xoffset), y = float(yoffset);
    const float corners[4] = {x * x + y * y, (w - x) * (w - x) + y * y, x * x + (h - y) * (h - y),
                              (w - x) * (w - x) + (h - y) * (h - y)};
    // Square root and rounding up never decrease: the farthest corner's
    // squared distance gives the largest rounded radius, with one root.
    float r = 0.0f;
    for (float c : corners)
        r = std::max(r, c);
    maxRadius = int32_t(std::ceil(std::sqrt(r)));
}

void CSprite::ComputeBBox()
{
    ComputeMaxRadius();
    if (bboxMode == 2)
        return;
    if (!transparent || bboxMode == 1) {
        bbox_left = bbox_top = 0.0f;
        bbox_right = float(width - 1);
        bbox_bottom = float(height - 1);
        return;
    }
    if (num_subimages <= 0) {
        bbox_left = bbox_top = bbox_right = bbox_bottom = 0.0f;
        return;
    }
    if (type == SPRITE_VECTOR) {
        SpriteRect box;
        if (VectorTimelineBounds(&box)) {
            bbox_left = box.left;
            bbox_top = box.top;
            bbox_right = box.right;
            bbox_bottom = box.bottom;
        }
        return;
    }
    if (bboxMode != 0)
        return;
    const bool made = frameBitmaps.empty();
    if (made && !GenerateBitmapData()) {
        frameBitmaps.clear();
        return;
    }
    float l = float(width - 1), t = float(height - 1), r = 0.0f, b = 0.0f;
    for (const auto& bitmap : frameBitmaps) {
        const CBitmap32Rect o = bitmap->GetOpaqueBounds();
        l = std::min(l, o.left);
        t = std::min(t, o.top);
        r = std::max(r, o.right);
        b = std::max(b, o.bottom);
    }
    bbox_left = l, bbox_top = t, bbox_right = r, bbox_bottom = b;
    if (made)
        frameBitmaps.clear();
}

void CSprite::SetBBox(const SpriteRect& box)
{
    if (bboxMode != 2)
        return;
    bbox_left = box.left;
    bbox_top = box.top;
    bbox_right = box.right;
    bbox_bottom = box.bottom;
}

void CSprite::SetBBoxMode(int32_t mode)
{
    if (mode < 0 || mode > 2 || mode == bboxMode)
        return;
    bboxMode = mode;
    ComputeBBox();
}

namespace {

// A source coordinate on the stretched image of a nine-slice axis.
float NineSliceMap(float v, int32_t size, int32_t lead, int32_t trail, float target)
{
    float border = float(lead), centre = 0.0f;
    if (float(lead) <= target)
        centre = std::max(0.0f, target - float(lead + trail));
    else
        border = target;
    float m;
    if (v <= float(lead))
        m = v;
    else if (v < float(size - trail))
        m = (v - float(lead)) / float(size - trail - lead) * centre + border;
    else
        m = v - float(size - trail) + centre + border;
    return std::min(m, target);
}

} // namespace

void CSprite::GetScaledBBox(float xscale, float yscale, float out[4]) const
{
    const float sx = std::fabs(xscale), sy = std::fabs(yscale);
    const float e = CollisionCompat() ? 1.0f : 0.0f;
    const float L = bbox_left, T = bbox_top, R = bbox_right + 1.0f, B = bbox_bottom + 1.0f;
    float l, t, r, b;
    if (nineslice == nullptr || !nineslice->enabled) {
        l = (L - float(xoffset)) * sx;
        t = (T - float(yoffset)) * sy;
        r = (R - float(xoffset)) * sx;
        b = (B - float(yoffset)) * sy;
    } else {
        const CNineSliceData& n = *nineslice;
        const float tw = float(width) * sx, th = float(height) * sy;
        if (L == 0.0f && T == 0.0f && R == float(width - 1) + e && B == float(height - 1) + e) {
            l = t = 0.0f;
            r = R * sx;
            b = B * sy;
        } else {
            l = NineSliceMap(L, width, n.left, n.right, tw);
            r = NineSliceMap(R, width, n.left, n.right, tw);
            t = NineSliceMap(T, height, n.top, n.bottom, th);
            b = NineSliceMap(B, height, n.top, n.bottom, th);
        }
        l -= float(xoffset) * sx;
        r -= float(xoffset) * sx;
        t -= float(yoffset) * sy;
        b -= float(yoffset) * sy;
    }
    if (xscale < 0.0f) {
        l = -l;
        r = -r;
    }
    if (yscale < 0.0f) {
        t = -t;
        b = -b;
    }
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    out[0] = l;
    out[1] = t;
    out[2] = r - e;
    out[3] = b - e;
}
