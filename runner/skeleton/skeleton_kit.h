// The skeletal-animation kit: texture atlases and skeleton data read from
// their published text formats (the atlas text, the skeleton JSON through
// json-c), skeletons posed from bones, slots, skins and attachments
// (regions, meshes, bounding boxes), animations applied through an
// animation state of tracks with mixing, and bounds. The runner's skeleton
// sprites and instances stand on it; it knows nothing of the runner.
//
// Coordinates: the data is y-up; with the y-down switch on (the runner's
// screen space), world y grows downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// --- atlas ---------------------------------------------------------------------------------------

struct SkAtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    void* rendererObject = nullptr;
};

struct SkAtlasRegion {
    std::string name;
    int32_t page = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t index = -1;
    bool rotate = false;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct CSkAtlas {
    std::vector<SkAtlasPage> pages;
    std::vector<SkAtlasRegion> regions;
    void* rendererObject = nullptr;

    const SkAtlasRegion* FindRegion(const std::string& name) const;
};

// Reads an atlas text. `pageLoaded` (when given) is called for every page
// with the atlas being read (its renderer object as the caller set it), the
// page's index and its file path (prefix + name), after its size is read.
// False with the error text for a text that is not an atlas.
using SkAtlasPageLoaded = void (*)(CSkAtlas* atlas, int32_t page, const std::string& path);
bool SkAtlas_Read(const char* text, size_t length, const std::string& prefix, CSkAtlas* out, std::string* error,
                  SkAtlasPageLoaded pageLoaded = nullptr);

// --- skeleton data -------------------------------------------------------------------------------

enum SkTransformMode : int32_t {
    SkTransform_Normal, SkTransform_OnlyTranslation, SkTransform_NoRotationOrReflection, SkTransform_NoScale,
    SkTransform_NoScaleOrReflection,
};

enum SkBlendMode : int32_t { SkBlend_Normal, SkBlend_Additive, SkBlend_Multiply, SkBlend_Screen };

struct SkBoneData {
    std::string name;
    int32_t index = 0, parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    SkTransformMode transformMode = SkTransform_Normal;
};

struct SkSlotData {
    std::string name;
    int32_t index = 0, bone = 0;
    std::string attachmentName; // empty: none
    float colour[4] = {1, 1, 1, 1};
    bool hasDark = false;
    float dark[3] = {0, 0, 0};
    SkBlendMode blendMode = SkBlend_Normal;
};

enum SkAttachmentType : int32_t {
    SkAttachment_Region, SkAttachment_BoundingBox, SkAttachment_Mesh, SkAttachment_Clipping, SkAttachment_Point,
    SkAttachment_Path,
};

struct SkAttachment {
    SkAttachmentType type = SkAttachment_Region;
    std::string name, path;
    float colour[4] = {1, 1, 1, 1};
    // Regions.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {}; // the four corners in the bone's space (bottom-left, top-left, top-right, bottom-right)
    float uvs[8] = {};
    const SkAtlasRegion* region = nullptr;
    void* rendererObject = nullptr; // the region's page renderer object
    // Vertex attachments: weighted when `bones` is not empty (per vertex: a
    // count, then that many bone indices), with x, y, weight per bone in
    // `vertices`; else x, y per vertex in the slot bone's space.
    std::vector<int32_t> bones;
    std::vector<float> vertices;
    int32_t worldVerticesLength = 0; // floats: 2 per vertex
    std::vector<float> regionUVs, meshUVs;
    std::vector<uint16_t> triangles;
    int32_t hullLength = 0;
    int32_t endSlot = -1; // clipping
};

// Computes the corner offsets of a region from its placement and region.
void SkRegion_UpdateOffset(SkAttachment* region);
// Texture coordinates of a region or mesh from its atlas region.
void SkAttachment_UpdateUVs(SkAttachment* attachment);

struct CSkSkin {
    std::string name;
    // Attachments by slot index and name; shared with the data's other skins.
    std::map<std::pair<int32_t, std::string>, std::shared_ptr<SkAttachment>> attachments;

    explicit CSkSkin(std::string skinName) : name(std::move(skinName)) {}
    const SkAttachment* Get(int32_t slot, const std::string& attachmentName) const;
    void Set(int32_t slot, const std::string& attachmentName, std::shared_ptr<SkAttachment> attachment);
    // Adds (replacing) every attachment of another skin.
    void AddSkin(const CSkSkin& other);
};

struct SkEventData {
    std::string name, stringValue;
    int32_t intValue = 0;
    float floatValue = 0;
};

struct SkEvent {
    const SkEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

enum SkTimelineType : int32_t {
    SkTimeline_Rotate, SkTimeline_Translate, SkTimeline_Scale, SkTimeline_Shear, SkTimeline_Attachment,
    SkTimeline_Colour, SkTimeline_Event, SkTimeline_DrawOrder,
};

// Keys of one property: per key its time, `stride` values and the curve to
// the next key (0 linear, 1 stepped, 2 Bezier with four control numbers).
struct SkTimeline {
    SkTimelineType type = SkTimeline_Rotate;
    int32_t target = 0; // bone or slot index
    int32_t stride = 1;
    std::vector<float> times, values;
    std::vector<int32_t> curves;
    std::vector<float> bezier; // 4 per key
    std::vector<std::string> names;            // attachment keys ("" hides)
    std::vector<SkEvent> events;               // event keys
    std::vector<std::vector<int32_t>> orders;  // draw-order keys (empty: the setup order)
};

struct SkAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkTimeline> timelines;
};

struct CSkSkeletonData {
    std::string name, version, hash;
    float width = 0, height = 0;
    std::vector<SkBoneData> bones;
    std::vector<SkSlotData> slots;
    std::vector<std::unique_ptr<CSkSkin>> skins;
    CSkSkin* defaultSkin = nullptr;
    std::vector<SkEventData> events;
    std::vector<SkAnimation> animations;

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    CSkSkin* FindSkin(const std::string& name) const;
    const SkAnimation* FindAnimation(const std::string& name) const;
    const SkEventData* FindEvent(const std::string& name) const;
};

// Reads skeleton data from its JSON text; regions and meshes find their
// regions in the atlas (an attachment naming a missing region is an
// error). False with the error text on failure.
bool SkSkeletonJson_Read(const char* text, size_t length, const CSkAtlas* atlas, CSkSkeletonData* out,
                         std::string* error);

// --- skeletons -----------------------------------------------------------------------------------

// World y grows downwards while on (process-wide).
void SkBone_SetYDown(bool on);
bool SkBone_IsYDown();

struct SkBone {
    const SkBoneData* data = nullptr;
    SkBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float appliedRotation = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    void WorldToLocal(float worldX, float worldY, float* localX, float* localY) const;
    void LocalToWorld(float localX, float localY, float* outX, float* outY) const;
};

struct SkSlot {
    const SkSlotData* data = nullptr;
    SkBone* bone = nullptr;
    float colour[4] = {1, 1, 1, 1};
    float dark[3] = {0, 0, 0};
    const SkAttachment* attachment = nullptr;
};

class CSkSkeleton {
public:
    explicit CSkSkeleton(const CSkSkeletonData* data);

    const CSkSkeletonData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<SkSlot*> drawOrder;
    const CSkSkin* skin = nullptr;
    float colour[4] = {1, 1, 1, 1};
    float x = 0, y = 0, scaleX = 1, scaleY = 1;

    SkBone* RootBone() { return bones.empty() ? nullptr : &bones[0]; }
    SkBone* FindBone(const std::string& name);
    SkSlot* FindSlot(const std::string& name);
    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // A new skin: slots showing an attachment of the old skin take the new
    // skin's attachment of that name; without an old skin, every slot's
    // setup attachment found in the new one.
    void SetSkin(const CSkSkin* newSkin);
    bool SetSkinByName(const std::string& name); // false when no skin has that name
    // The attachment of that name for the slot: the skin's, else the default skin's.
    const SkAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    // Shows the named attachment (empty: none) on the named slot; false when either is missing.
    bool SetAttachment(const std::string& slot, const std::string& attachment);
};

// World positions of an attachment's vertices (x, y pairs): a region's four
// corners, a vertex attachment's `worldVerticesLength` / 2 points.
void SkAttachment_ComputeWorldVertices(const SkAttachment& attachment, const SkSlot& slot, float* out);

// --- animation -----------------------------------------------------------------------------------

// Poses the skeleton at `time` of the animation, each keyed property moved
// from its value before by `alpha` towards the key (1: set). Events keyed in
// (lastTime, time] (across the loop's end when looping) are appended.
void SkAnimation_Apply(const SkAnimation& animation, CSkSkeleton* skeleton, float lastTime, float time, bool loop,
                       std::vector<const SkEvent*>* events, float alpha);

class CSkAnimationStateData {
public:
    explicit CSkAnimationStateData(const CSkSkeletonData* data) : skeletonData(data) {}
    const CSkSkeletonData* skeletonData;
    float defaultMix = 0;

    float GetMix(const SkAnimation* from, const SkAnimation* to) const;
    void SetMix(const SkAnimation* from, const SkAnimation* to, float duration);
    bool SetMixByName(const std::string& from, const std::string& to, float duration);

private:
    std::map<std::pair<const SkAnimation*, const SkAnimation*>, float> mixes_;
};

struct SkTrackEntry {
    const SkAnimation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0, trackLast = -1, timeScale = 1;
    float mixTime = 0, mixDuration = 0;
    std::unique_ptr<SkTrackEntry> mixingFrom;

    // The animation time the track time gives (wrapped when looping, held at the end otherwise).
    float AnimationTime() const;
};

class CSkAnimationState;
// Event kinds the listener hears.
enum SkEventKind : int32_t { SkEvent_Start, SkEvent_Interrupt, SkEvent_End, SkEvent_Complete, SkEvent_Dispose,
                             SkEvent_Event };
using SkAnimationListener = void (*)(CSkAnimationState* state, SkEventKind kind, SkTrackEntry* entry,
                                     const SkEvent* event);

class CSkAnimationState {
public:
    explicit CSkAnimationState(const CSkAnimationStateData* data) : data(data) {}

    const CSkAnimationStateData* data;
    std::vector<std::unique_ptr<SkTrackEntry>> tracks;
    void* rendererObject = nullptr;
    SkAnimationListener listener = nullptr;

    // Plays the animation on the track, mixing from the one there for the
    // state data's mix duration.
    SkTrackEntry* SetAnimation(int32_t track, const SkAnimation* animation, bool loop);
    SkTrackEntry* SetAnimationByName(int32_t track, const std::string& name, bool loop);
    // Mixes the track's animation out to the setup pose over the duration.
    SkTrackEntry* SetEmptyAnimation(int32_t track, float mixDuration);
    void ClearTrack(int32_t track);
    void ClearTracks();
    SkTrackEntry* GetCurrent(int32_t track) const;
    void Update(float delta);
    // Poses the skeleton: track 0 over the setup pose, later tracks over it.
    void Apply(CSkSkeleton* skeleton);
};

// The empty animation that mixes a track out.
const SkAnimation* SkAnimation_Empty();

// --- bounds --------------------------------------------------------------------------------------

class CSkBounds {
public:
    std::vector<const SkAttachment*> boundingBoxes;
    std::vector<std::vector<float>> polygons; // world x, y pairs
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    // Polygons of the bounding-box attachments the slots show; with `aabb`
    // their box (else the box is left as it was).
    void Update(const CSkSkeleton& skeleton, bool aabb);
    bool AabbContainsPoint(float x, float y) const;
    // The first bounding box holding the point, or null.
    const SkAttachment* ContainsPoint(float x, float y) const;
    // The first bounding box the segment crosses, or null.
    const SkAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;
    static bool PolygonContainsPoint(const std::vector<float>& polygon, float x, float y);
    static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);
};

// --- clipping ------------------------------------------------------------------------------------

// Clips the triangles of the slots from a clipping attachment's slot to its
// end slot against the attachment's polygon, which is taken as convex.
class CSkClipping {
public:
    void ClipStart(const SkSlot& slot, const SkAttachment& clip);
    // Ends the clip when the slot is the attachment's end slot.
    void ClipEnd(const SkSlot& slot);
    void ClipEnd();
    bool IsClipping() const { return clip_ != nullptr; }
    // Triangles by index into x, y pairs and u, v pairs; the result in the
    // clipped lists (fans of each triangle's clipped polygon).
    void ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleIndices, const float* uvs);

    std::vector<float> clippedVertices, clippedUVs;
    std::vector<uint16_t> clippedTriangles;

private:
    const SkAttachment* clip_ = nullptr;
    std::vector<float> polygon_; // world x, y pairs, counter-clockwise in its own axes
};
