// One instance's skeleton state: the kit's skeleton, animation state and
// bounds for a skeleton sprite, the frame arithmetic that turns an image
// index into animation time, animation events to scripts, skins,
// attachments, bones and slots, and the bounds and collision tests. The
// drawing of skeleton sprites (skeleton_draw.cpp) poses through it.
#pragma once

#include "draw/skeleton_asset.h"
#include "skeleton/skeleton_kit.h"
#include "value/object_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;
class CSprite;
class CSkeletonAnimAsset;

// A skin that scripts assemble from skins of the skeleton data: a
// collected object, and a collector root while any instance shows it.
constexpr int kObjectKindSkeletonSkin = 23;
class CSkeletonSkin : public TBObjectBase {
public:
    explicit CSkeletonSkin(std::shared_ptr<CSkSkin> kitSkin);
    std::shared_ptr<CSkSkin> skin;
    int32_t references = 0;
};
// A new skin named `name` with every attachment of the named skins of the
// instance's skeleton data, in order (a name the data lacks is skipped with a line).
CSkeletonSkin* CSkeletonSkin_Create(const class CSkeletonAnimInstance& instance, const char* name,
                                    const std::vector<std::string>& skins);

class CSkeletonAnimInstance {
public:
    CSkeletonAnimInstance() = default;
    explicit CSkeletonAnimInstance(const CSkeletonAnimAsset* asset);
    ~CSkeletonAnimInstance();
    CSkeletonAnimInstance(const CSkeletonAnimInstance&) = delete;
    CSkeletonAnimInstance& operator=(const CSkeletonAnimInstance&) = delete;

    void InitState(const CSkSkeletonData* skeletonData);
    // Makes this fresh instance show what the source shows (track 0, skin,
    // slot attachments, pose).
    void CopyAttachments(const CSkeletonAnimInstance& source);

    // Track 0: false when nothing was set or the animation starts without a
    // mix (the pose then restarts at frame 0). Other tracks answer false.
    bool SetAnimation(const char* name, bool loop, CInstance* instance) { return SetAnimationExt(name, 0, loop, instance); }
    bool SetAnimationExt(const char* name, int32_t track, bool loop, CInstance* instance);
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    std::string GetAnimationName(int32_t track) const;
    float GetTrackFrames(const CSprite* sprite, int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetTrackTime(int32_t track, float frame);
    bool IsTrackLooping(int32_t track) const;
    bool IsTrackFinished(int32_t track) const;
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrames(const char* name) const;
    // The frames (at the skeleton frame rate) at which the animation fires
    // the event; false with a warning on the debug console when none.
    bool GetEventFrames(const char* animation, const char* event, std::vector<double>* frames) const;

    void UpdatePose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance,
                    const CSprite* sprite);

    // Skins, attachments, slots. A skin set by name drops the custom skin.
    void SetCustomSkin(CSkeletonSkin* skin);
    void DropCustomSkin();
    void SetSkinByName(const char* name);
    std::string GetSkinName() const;
    std::string GetAttachment(const char* slot) const;
    void SetAttachment(const char* slot, const char* name, bool customOnly);
    bool AttachmentExists(const char* slot, const char* name, bool customOnly) const;
    // Region attachments made at run time from texture regions, each with
    // an atlas of its own; names are unique within the instance.
    struct CustomAttachment {
        std::unique_ptr<CSkAtlas> atlas;
        std::unique_ptr<CSkeletonAnimAsset::PageTexture> page;
        std::unique_ptr<SkAttachment> attachment;
    };
    // uv: left, top, right, bottom; colour: red, green, blue, alpha. A name
    // in use without `replace` is a script error.
    void CreateCustomAttachment(const char* name, const char* pageName, int32_t texture, float regionWidth,
                                float regionHeight, const float uv[4], float x, float y, float xscale, float yscale,
                                float rotation, const float colour[4], bool replace);
    // From a frame of a sprite (placed by its origin-relative x and y); colour 0xBBGGRR.
    void SetAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float x, float y,
                                 float xscale, float yscale, float rotation, uint32_t colour, float alpha,
                                 bool replace);
    bool DestroyCustomAttachment(const char* name);
    const SkAttachment* FindCustomAttachment(const char* name) const;
    // Every slot showing `old` shows `now` (null: nothing).
    void ReplaceAttachment(const SkAttachment* old, const SkAttachment* now);
    float GetSlotAlpha(const char* slot) const;
    uint32_t GetSlotColour(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);

    // Bounds (after UpdatePose): see skeleton_draw.cpp.
    void UpdateBounds();
    bool GetMinMax(float box[4]);
    int32_t GetNumBounds();
    bool GetBoundsPolygon(int32_t n, std::string* name, std::vector<float>* points);
    bool CollidePoint(const float pose[6], float px, float py);
    bool CollideLine(const float pose[6], float x1, float y1, float x2, float y2);
    bool CollideRect(const float pose[6], float x1, float y1, float x2, float y2);
    bool CollideEllipse(const float pose[6], float x1, float y1, float x2, float y2);
    bool CollideSkeleton(const float pose[6], CSkeletonAnimInstance* other, const float otherPose[6]);
    // Against a sprite's mask: the other instance's box (left, top, right,
    // bottom), its image and its x, y, scales and angle.
    bool CollideSprite(const float pose[6], const CSprite* sprite, const float rect[4], float image,
                       const float spritePose[5]);

    float lastFrame = 0;
    int32_t direction = 0;
    bool drawBounds = false;
    bool dirty = false;
    float lastAngle = 0;
    const CSkSkeletonData* data = nullptr;
    std::unique_ptr<CSkSkeleton> skeleton;
    std::unique_ptr<CSkAnimationStateData> stateData;
    std::unique_ptr<CSkAnimationState> state;
    std::unique_ptr<CSkBounds> bounds;
    const SkAnimation* currentAnimation = nullptr;
    std::vector<CustomAttachment> customAttachments;
    CSkeletonSkin* customSkin = nullptr; // counted

private:
    void HoldSkin(CSkeletonSkin* skin);
    void Pose(const float pose[6]) { UpdatePose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5], nullptr, nullptr); }
};

// Emits the slots of a posed skeleton as triangles, rotated by the angle about (cx, cy).
void Skeleton_RenderSlots(const CSkeletonAnimAsset& asset, const CSkSkeleton& skeleton, uint32_t colour,
                          float alpha, float angle, float cx, float cy);

// The skeleton frame rate: the game speed in a layered game, else the
// running room's speed (30 without a room); with a sprite whose playback
// speed counts per second, its playback speed.
double Skeleton_FrameRate(const CSprite* sprite);

// The instance's skeleton state, made on first use for a skeleton sprite.
CSkeletonAnimInstance* Instance_GetSkeletonInstance(CInstance* instance);

// The shape tests of an instance posed by its skeleton state (its image
// index, position, scales and angle) against its bounding-box polygons.
enum SkeletonShape { SkeletonShape_Point, SkeletonShape_Line, SkeletonShape_Rect, SkeletonShape_Ellipse };
bool Skeleton_InstanceShape(CInstance* instance, SkeletonShape shape, float x1, float y1, float x2, float y2);

// Fills the instance, spatial-index and collision hooks of skeleton states
// and hands the graphics group the skeleton built-ins.
void Skeletons_InstallHooks();
