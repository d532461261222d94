// Sprites: the sprite resource (frames, origin, bounding box, collision
// masks, nine-slice settings), its record in the SPRT chunk, the sprite
// table by index with its name map, and the per-pixel collision tests that
// the instance collision code calls for precise sprites.
#pragma once

#include "gfx/bitmap.h"
#include "gfx/matrix.h"
#include "gfx/texture.h"
#include "value/object_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GameDataImage;
struct GameDataSpan;
class CInstance;
struct VectorData;
struct VectorObject;
class CSkeletonAnimAsset;

// Sprite kinds (`type`).
enum : int32_t {
    SPRITE_BITMAP = 0,
    SPRITE_VECTOR = 1,
    SPRITE_SKELETON = 2,
};

// Collision-mask kinds of sprite_collision_mask.
enum : int32_t {
    SPRITE_MASK_PRECISE = 0,
    SPRITE_MASK_RECTANGLE = 1,
    SPRITE_MASK_ELLIPSE = 2,
    SPRITE_MASK_DIAMOND = 3,
};

constexpr int32_t kSkeletonFrameCount = 2147483647;

// Nine-slice settings: border widths in image pixels and a mode per edge
// and for the centre (left, top, right, bottom, centre): 0 stretch, 1
// repeat, 2 repeat mirrored, 3 one copy, 4 not drawn. A collector object of
// class "NineSlice" whose members left, top, right, bottom, enabled and
// tilemode are properties of its shared prototype; scripts and sprites may
// share one.
class CNineSliceData : public TBObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override = default;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tilemode[5] = {};
    bool cacheDirty = true; // the tiled geometry must be rebuilt
    // The tiled geometry: its key, the origin scaled to the target size, and
    // whole triangles (positions and texture coordinates).
    float cachedWidth = 0, cachedHeight = 0;
    int32_t cachedSprite = -1, cachedFrame = -1;
    float cachedOriginX = 0, cachedOriginY = 0;
    std::vector<float> cachedPositions, cachedUVs;
};
constexpr int kObjectKindNineSlice = 20;
// value becomes the object (a new reference), or undefined for none.
void NineSlice_ToValue(CNineSliceData* data, RValue* value);
// The shared prototype is dropped with the collector's objects.
void NineSlice_ForgetClass();

// A rectangle {left, top, right, bottom}.
struct SpriteRect {
    float left, top, right, bottom;
};

// What a frame draws from: its texture-page entry, or a texture index
// without one; neither (null, -1) for vector and empty sprites.
struct SpriteFrameRef {
    const TexturePageEntry* entry;
    int32_t texture;
};

// The pose an instance gives a sprite for a collision test: its frame, its
// box in room coordinates, its position, scales and angle (degrees).
struct SpritePose {
    int32_t frame;
    SpriteRect box;
    float x, y;
    float xscale, yscale;
    float angle;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Fills the sprite from its record at `offset` of the image; `layered`
    // is the header's mark of a major version above 1. False (with `error`
    // set, the sprite emptied) when the record or anything it points at
    // does not lie wholly inside the image.
    bool LoadFromData(const GameDataImage& image, uint32_t offset, bool layered, const char** error);
    // Checks the record as LoadFromData would without building anything:
    // false with the same `error` where it would refuse a bitmap sprite.
    // `late` tells whether the sprite may be built on first use (a bitmap
    // sprite without a sequence); the others' payloads are checked only as
    // they are read, so they are built at once.
    static bool CheckRecord(const GameDataImage& image, uint32_t offset, bool layered, bool* late,
                            const char** error);
    // Frees everything the sprite owns and resets it; `rotated_bounds`, masks
    // per frame and the playback speed and its type stay.
    void Destroy();
    // Makes the sprite a copy of a bitmap sprite (others leave it unchanged).
    void CopyFrom(const CSprite& source);

    // --- frames and textures ---
    void CreateTextures();
    void FreeTextures();
    // Drops the frame bitmaps once every frame has its texture.
    void FreeFrameData();
    // Reads the game-data frames back from their texture pages into frame bitmaps.
    bool GenerateBitmapData();
    // Owned entries rebuilt from the frame bitmaps and their textures.
    void RebuildOwnedEntries();
    SpriteFrameRef GetFrame(int32_t frame) const;
    SpriteRect GetFrameBounds(int32_t frame) const;
    // Appends a frame bitmap (the sprite takes it); the first sets the size.
    void AddFrameBitmap(CBitmap32* bitmap);

    // --- sprites made at run time (RGBA pixels; keepColours takes them as
    // they stand, else opaque with background removal and smoothing) ---
    // After a change of the frame bitmaps: textures, owned entries, box, masks.
    void FinishFrames();
    // One image cut into `frames` frames of equal width (at least one).
    bool LoadFromImageData(const uint8_t* rgba, int width, int height, int32_t frames, bool precise,
                           bool removeBackground, bool smooth, int32_t xorigin, int32_t yorigin, bool keepColours);
    // PNG, JPEG or GIF bytes by their signature; false when they do not decode.
    bool LoadFromEncoded(const uint8_t* data, size_t length, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, int32_t xorigin, int32_t yorigin, bool keepColours);
    void SetFromBitmap(const uint8_t* rgba, int width, int height, bool precise, bool removeBackground, bool smooth,
                       bool preload, int32_t xorigin, int32_t yorigin, bool keepColours);
    // A new frame resized to the sprite's size (the first sets it).
    void AddFrameFromBitmap(const uint8_t* rgba, int width, int height, bool removeBackground, bool smooth,
                            bool keepColours);
    // A new copy of a frame bitmap; null without one.
    CBitmap32* GetFrameBitmap(int32_t frame) const;
    // Appends the source's frames at this sprite's size; both must hold frame bitmaps.
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);

    // --- bounding box ---
    void ComputeBBox();
    void SetBBox(const SpriteRect& box);
    void SetBBoxMode(int32_t mode);
    // The box relative to the origin at the scale: left, top, right, bottom.
    void GetScaledBBox(float xscale, float yscale, float out[4]) const;
    void ComputeMaxRadius();
    void SetNineSliceData(CNineSliceData* data);

    // --- drawing (angles in degrees; colour 0xBBGGRR with a separate alpha 0..1) ---
    // Frames are wrapped into the frame count; a sprite without frames draws
    // nothing, and one that carries a sequence draws nothing for a negative
    // frame. A failed page draw is written to the debug console.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    void DrawInstance(CInstance* instance) const;
    // White at the draw alpha, unscaled and unturned.
    void DrawSimple(float frame, float x, float y) const;
    void DrawInstancePlain(CInstance* instance) const;
    // Scaled to the target size; the origin is ignored.
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                       float alpha) const;
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha) const;
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 float alpha) const;
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                   float alpha) const;
    void DrawTiledArea(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                       float alpha) const;
    void DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha) const;

    // --- vector sprites ---
    // Reads a vector payload of `length` bytes with the origin: from the
    // game data when vectorFromData is set, else a ".tbs" file's rules
    // (size, box and collision from the payload). False with `error` for a
    // missing or damaged payload, the sprite's vector data then unchanged.
    bool ReadData(const uint8_t* payload, size_t length, int32_t xorigin, int32_t yorigin, const char** error);
    void FreeVectorData();
    // A ".tbs" file at a resolved path: the vector payload alone.
    bool LoadSavedSprite(const char* path, int32_t xorigin, int32_t yorigin);
    bool HasVectorData() const { return vector != nullptr; }

    // --- collision masks ---
    // True when there is no mask or the pixel's bit is set; false for a
    // pixel outside the image when there is a mask.
    bool MaskBit(int32_t x, int32_t y, const uint8_t* mask) const;
    const uint8_t* GetMask(int32_t frame) const; // null: solid
    int32_t MaskRowBytes() const { return (width + 7) / 8; }
    void GenerateMasks();
    void GenerateCollisionMask(bool separate, int32_t bboxMode, const SpriteRect& manual, int32_t kind,
                               int32_t tolerance);
    void FreeMasks();

    // --- collision tests (instance poses, room coordinates) ---
    static bool CollideSprite(const CSprite* s1, const SpritePose& p1, const CSprite* s2, const SpritePose& p2);
    static bool CollideSpriteCompat(const CSprite* s1, const SpritePose& p1, const CSprite* s2,
                                    const SpritePose& p2);
    // The shape tests take the instance's position rounded to integers.
    bool CollideEllipse(const SpritePose& p, const SpriteRect& ellipse) const;
    bool CollideLine(const SpritePose& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollidePoint(const SpritePose& p, int32_t px, int32_t py) const;
    bool CollideRect(const SpritePose& p, const SpriteRect& rect) const;

    int32_t FrameCount() const { return num_subimages; }
    int32_t BitmapCount() const { return int32_t(frameBitmaps.size()); }
    CBitmap32* FrameBitmap(int32_t i) const { return frameBitmaps[size_t(i)].get(); }
    bool OwnsEntries() const { return entriesOwned; }
    bool MasksBuilt() const { return masksBuilt; }
    int32_t BuiltMaskCount() const { return int32_t(builtMasks.size()); }
    int32_t StoredMaskCount() const { return storedMaskCount; }

    // Frames: texture-page entries (in the game data, or owned), frame
    // bitmaps with one texture each.
    std::vector<const TexturePageEntry*> frameEntries;
    std::vector<int32_t> frameTextures;
    CNineSliceData* nineslice = nullptr;
    const char* name = nullptr;        // the table's text
    const uint8_t* sequenceData = nullptr; // the record's sequence in the game data, not read yet
    CSkeletonAnimAsset* skeleton = nullptr; // a skeleton sprite's asset (owned; invalid when its data was refused)
    int32_t bboxMode = 0;              // 0 automatic, 1 full image, 2 manual
    float bbox_left = 0.0f, bbox_top = 0.0f, bbox_right = 0.0f, bbox_bottom = 0.0f;
    int32_t num_subimages = 0;
    int32_t width = 1, height = 1;
    int32_t xoffset = 0, yoffset = 0;
    int32_t maxRadius = 0;
    int32_t index = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    int32_t type = SPRITE_BITMAP;
    bool vectorFromData = false;
    bool use_mask = true;
    bool rotated_bounds = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool masksPerFrame = true;

private:
    void DrawVectorShape(const VectorObject& object, const Matrix4& transform, const uint32_t colourA[4],
                         const uint32_t colourB[4], bool fringes) const;
    SpriteRect VectorFrameBounds(int32_t frame) const;
    bool VectorTimelineBounds(SpriteRect* box) const;
    void ResetFrames();
    void BuildMask(int32_t frame, int32_t kind, uint8_t* bits) const;

    std::vector<std::unique_ptr<CBitmap32>> frameBitmaps;
    std::vector<TexturePageEntry> ownedEntries;
    std::vector<std::vector<uint8_t>> builtMasks;
    std::unique_ptr<VectorData> vector; // items and timeline of a vector sprite
    struct SpriteGCProxy* proxy = nullptr; // keeps the nine-slice object reachable
    const uint8_t* storedMasks = nullptr; // in the game data
    int32_t storedMaskCount = 0;
    bool entriesOwned = false;
    bool masksBuilt = false;
};

// --- the sprite table ---------------------------------------------------------------------------

void Sprites_FreeAll();
// The SPRT chunk: {u32 count, count u32 record offsets (0: empty slot)}.
// Refuses a damaged chunk or record through the error reporter and returns
// false; the slots read before it stay.
bool Sprites_Load(const GameDataSpan& chunk, const GameDataImage& image);
void Sprite_InitTextures();
// How many skeleton sprites of the game data could not be made, with the
// last one's report in `last` when given; the start-up reports them at its
// end, the shut-down of the sprites clears them.
int32_t Skeleton_LoadErrors(std::string* last);
void Skeleton_ClearLoadErrors();
// The slot's sprite; one the load left waiting is built here first.
CSprite* Sprite_Lookup(int32_t index);
// Whether the slot holds a sprite, built or not.
bool Sprite_Exists(int32_t index);
// Whether the slot's sprite may carry a sequence, without building it: a
// sprite waiting for its first use has none.
bool Sprite_MayHaveSequence(int32_t index);
// Whether loads leave the game data's bitmap sprites to be built on first
// use (the default) or build every sprite at once.
void Sprite_SetBuildOnFirstUse(bool onFirstUse);
const char* Sprite_GetName(int32_t index); // "<undefined>" without a sprite
int32_t Sprite_FindByName(const char* name);
int32_t Sprite_Count();
int32_t Sprite_CountUsed();
int32_t Sprite_AddSlot();
// A new last slot named "__newsprite<index>", not entered in the name map;
// and taking it back when what should fill it failed.
int32_t Sprite_AppendUnmappedSlot();
void Sprite_TakeBackLast(int32_t index);
// The slot's sprite, a new empty one put there when the slot is empty; null out of range.
CSprite* Sprite_EnsureSlot(int32_t index);
// Binds the slot's sprite to its index and name and enters the name in the map again.
void Sprite_BindName(int32_t index);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
bool Sprite_Delete(int32_t index);
void Sprites_Shutdown();
// Adds a sprite from a file of the save area or the game's folder, or from
// an "http://" or "https://" URL (completed by an Image Loaded event, 60);
// the new index, or -1.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xorigin, int32_t yorigin);
// sprite_add_ext: a new slot filled in the asynchronous phase just before
// its Image Loaded event (60) tells the load's status (0 loaded, -2 deleted
// meanwhile, -3 not found, -4 no data, -5 not decodable, -6 not built); a
// ".tbs" file loads at once. -1 (with an event of id -1 for a missing file)
// when no slot is kept.
int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch);
// Loads still pending for a slot being deleted end with status -2.
void Sprite_CancelLoads(int32_t index);
// Reloads a slot the same way; true when a file loaded at once.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground,
                    bool smooth, bool preload, int32_t xorigin, int32_t yorigin);
// Instances of the running room showing the sprite or using it as their mask
// recompute their boxes.
void Sprite_RefreshInstances(int32_t sprite);
// A new sprite from RGBA pixels holding `frames` frames side by side, colours
// kept as they stand; its index, or -1.
int32_t Sprite_AddFromPixels(const uint8_t* rgba, int width, int height, int32_t frames, int32_t xorigin,
                             int32_t yorigin);
// The download path of sprite_add, for requests that native libraries make:
// the completion (decodes into the sprite the user data names, posts event
// 60) and the release of that user data.
struct HTTP_REQ_CONTEXT;
int32_t Sprite_DownloadCompleted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
void Sprite_DownloadCleanup(HTTP_REQ_CONTEXT* record);
// A native library's own download into a new sprite: appends a slot (its
// name entered in the name map), writes its index and answers the user data
// for Sprite_DownloadCompleted and Sprite_DownloadCleanup (flags: bit 0
// precise, 1 remove background, 2 smooth, 3 preload).
void* Sprite_AddDownloadSlot(int32_t* index, int32_t xorigin, int32_t yorigin, int32_t frames, uint32_t flags);
// Rebuilds the sprite as one 64 x 64 frame of a filled circle of radius 32 in
// the current drawing colour (origin 0, 0), drawn through a temporary surface;
// the index, or -1 when the surface cannot be made or drawn to.
int32_t Sprite_CreateCircleSprite(int32_t index);

// The sprite rows of the graphics group (queries) and the resource group.
struct BuiltinFunctionDef;
const BuiltinFunctionDef* SpriteQueryBuiltins_Table(int* count);
const BuiltinFunctionDef* SpriteResourceBuiltins_Table(int* count);
const BuiltinFunctionDef* SpriteRuntimeBuiltins_Table(int* count);
// PNG, JPEG or GIF bytes by their signature into RGBA pixels.
bool Image_DecodeBySignature(const uint8_t* data, size_t length, std::vector<uint8_t>* pixels, int* width,
                             int* height);
// The same, and the runner's "fioq" and "2zoq" textures.
bool Image_DecodeFile(const uint8_t* data, size_t length, std::vector<uint8_t>* pixels, int* width, int* height);

// Serves the game-data loader (the SPRT reader and the reset), the
// instances (sprite shapes) and the collision code (mask tests).
void Sprite_Install();

// --- sprite drawing state -------------------------------------------------------------------------
// The instance on whose behalf a sprite frame is being drawn, or none
// (skeleton sprites take their animation state from it).
extern CInstance* Draw_CurrentInstance;
// The current room's size, for the tiled forms of the drawing built-ins;
// false without a current room. The room module fills it.
extern bool (*g_DrawRoomArea)(float* width, float* height);
// The view being drawn (0 outside the view loop), for positions read back
// from the screen. The room module fills it.
extern int32_t (*g_DrawCurrentView)();
// Whether a sphere around the point, under the world matrix, lies inside the view frustum.
bool GR_IsInFrustum(float x, float y, float z, float radius);
// a when b <= 0 or 0 <= a < b, else a brought into [0, b).
float Mod_Wrap(float a, float b);
// The nine-slice form of a bitmap frame at the target size (signed: a
// negative side mirrors); the origin scaled to the target size unless ignored.
void NineSlice_Draw(const CSprite& sprite, float x, float y, float width, float height, float angle,
                    uint32_t colour, float alpha, int32_t frame, bool ignoreOrigin);
// Its tiled forms, through the geometry cached in the settings.
void NineSlice_DrawTiled(const CSprite& sprite, int32_t frame, float x, float y, float width, float height,
                         float angle, uint32_t colour, float alpha, bool ignoreOrigin);
