// The skeleton built-ins of the graphics group and the skeleton hooks of
// instances, the spatial index and collisions.
#include "draw/skeleton_instance.h"

#include "core/collision.h"
#include "core/instance.h"
#include "core/spatial_index.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"
#include "data/ds_value.h"
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "draw/skeleton_asset.h"
#include "draw/sprite.h"
#include "value/console.h"
#include "value/error.h"
#include "value/array.h"
#include "value/text.h"
#include "value/builtin_shorthand.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// --- the instance's state -------------------------------------------------------------------------

CSkeletonAnimInstance* Instance_GetSkeletonInstance(CInstance* instance)
{
    if (instance == nullptr)
        return nullptr;
    if (instance->skeleton == nullptr) {
        const CSprite* s = Sprite_Lookup(instance->sprite_index);
        if (s != nullptr && s->type == SPRITE_SKELETON && s->skeleton != nullptr) {
            instance->skeleton = new CSkeletonAnimInstance(s->skeleton);
            Instance_NoteMotion(instance); // its box follows every step's position
        }
    }
    return instance->skeleton;
}

namespace {

// The instance's pose values: its image index brought into the track-0
// length, position, scales and angle.
void PoseOf(CInstance* i, CSkeletonAnimInstance* s, float pose[6])
{
    pose[0] = Mod_Wrap(Instance_GetImageIndex(i), s->GetTrackFrames(Sprite_Lookup(i->sprite_index), 0));
    pose[1] = i->x;
    pose[2] = i->y;
    pose[3] = i->image_xscale;
    pose[4] = i->image_yscale;
    pose[5] = i->image_angle;
}

bool SkeletonBox(CInstance* i, float box[4])
{
    CSkeletonAnimInstance* s = i->skeleton;
    if (s == nullptr || s->skeleton == nullptr)
        return false;
    float pose[6];
    PoseOf(i, s, pose);
    s->UpdatePose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5], nullptr, Sprite_Lookup(i->sprite_index));
    return s->GetMinMax(box);
}

bool SkeletonAgainst(CInstance* a, CInstance* b)
{
    CSkeletonAnimInstance* s = a->skeleton;
    if (s == nullptr)
        return false;
    float pose[6];
    PoseOf(a, s, pose);
    if (b->skeleton != nullptr && b->mask_index < 0) {
        float other[6];
        PoseOf(b, b->skeleton, other);
        return s->CollideSkeleton(pose, b->skeleton, other);
    }
    const CSprite* sprite = Sprite_Lookup(b->mask_index >= 0 ? b->mask_index : b->sprite_index);
    const float rect[4] = {b->bbox_left, b->bbox_top, b->bbox_right, b->bbox_bottom};
    const float spritePose[5] = {b->x, b->y, b->image_xscale, b->image_yscale, b->image_angle};
    return s->CollideSprite(pose, sprite, rect, b->image_index, spritePose);
}

} // namespace

bool Skeleton_InstanceShape(CInstance* i, SkeletonShape shape, float x1, float y1, float x2, float y2)
{
    CSkeletonAnimInstance* s = i->skeleton;
    if (s == nullptr)
        return false;
    float pose[6];
    PoseOf(i, s, pose);
    switch (shape) {
    case SkeletonShape_Point:
        return s->CollidePoint(pose, x1, y1);
    case SkeletonShape_Line:
        return s->CollideLine(pose, x1, y1, x2, y2);
    case SkeletonShape_Rect:
        return s->CollideRect(pose, x1, y1, x2, y2);
    case SkeletonShape_Ellipse:
        return s->CollideEllipse(pose, x1, y1, x2, y2);
    }
    return false;
}

// --- built-ins ------------------------------------------------------------------------------------

namespace {

#define SK_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, CInstance* self, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

using builtin_shorthand::Number;
void Text(RValue& result, const std::string& text)
{
    RValue_FreeIfRef(&result);
    RValue_SetString(&result, text.c_str());
}

CSkeletonAnimInstance* SI(CInstance* self) { return Instance_GetSkeletonInstance(self); }

// A skeleton sprite's asset with skeleton data, else null.
const CSkeletonAnimAsset* SkeletonAsset(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    return s != nullptr && s->type == SPRITE_SKELETON && s->skeleton != nullptr ? s->skeleton : nullptr;
}

void AddText(CDS_List* list, const std::string& text)
{
    RValue v;
    RValue_InitUnset(&v);
    RValue_SetString(&v, text.c_str());
    list->Add(&v);
    RValue_FreeIfRef(&v);
}

// --- animation

// Restarts the instance's image at frame 0 after an animation that starts without a mix.
void Restart(CInstance* self, CSkeletonAnimInstance* s)
{
    self->image_index = 0;
    s->SetTrackTime(0, 0);
}

SK_BUILTIN(F_AnimationSet)
{
    Number(result, 0);
    const char* name = RValue_GetStringArg(args, 0);
    const bool loop = argc > 1 ? RValue_GetBoolArg(args, 1) : true;
    if (CSkeletonAnimInstance* s = SI(self)) {
        if (!s->SetAnimation(name, loop, self))
            Restart(self, s);
        Number(result, 1);
    }
}

SK_BUILTIN(F_AnimationSetExt)
{
    Number(result, -1);
    const char* name = RValue_GetStringArg(args, 0);
    const int32_t track = RValue_GetInt32Arg(args, 1);
    const bool loop = argc > 2 ? RValue_GetBoolArg(args, 2) : true;
    if (CSkeletonAnimInstance* s = SI(self)) {
        if (!s->SetAnimationExt(name, track, loop, self) && track == 0)
            Restart(self, s);
        Number(result, 1);
    }
}

SK_BUILTIN(F_AnimationGet)
{
    Text(result, "");
    const int32_t track = argc == 1 ? RValue_GetInt32Arg(args, 0) : 0;
    if (CSkeletonAnimInstance* s = SI(self))
        Text(result, s->GetAnimationName(track));
}

SK_BUILTIN(F_AnimationMix)
{
    Number(result, -1);
    const char* from = RValue_GetStringArg(args, 0);
    const char* to = RValue_GetStringArg(args, 1);
    const float duration = RValue_GetFloatArg(args, 2);
    if (CSkeletonAnimInstance* s = SI(self)) {
        s->SetMix(from, to, duration);
        Number(result, 1);
    }
}

SK_BUILTIN(F_AnimationGetDuration)
{
    Number(result, 0);
    const char* name = RValue_GetStringArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        Number(result, s->GetAnimationDuration(name));
}

SK_BUILTIN(F_AnimationGetFrames)
{
    Number(result, 0);
    const char* name = RValue_GetStringArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        Number(result, s->GetAnimationFrames(name));
}

SK_BUILTIN(F_AnimationClear)
{
    Number(result, 0);
    const int32_t track = RValue_GetInt32Arg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        s->ClearTrack(track);
}

SK_BUILTIN(F_AnimationGetFrame)
{
    Number(result, -1);
    const int32_t track = RValue_GetInt32Arg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        Number(result, s->GetTrackFrame(track));
}

SK_BUILTIN(F_AnimationSetFrame)
{
    Number(result, 0);
    const int32_t track = RValue_GetInt32Arg(args, 0);
    const float frame = RValue_GetFloatArg(args, 1);
    if (CSkeletonAnimInstance* s = SI(self))
        s->SetTrackTime(track, frame);
}

SK_BUILTIN(F_AnimationGetPosition)
{
    Number(result, -1);
    const int32_t track = RValue_GetInt32Arg(args, 0);
    CSkeletonAnimInstance* s = SI(self);
    if (s == nullptr)
        return;
    const int32_t n = int32_t(s->GetTrackFrames(nullptr, track));
    const int32_t f = int32_t(s->GetTrackFrame(track));
    if (n != 0)
        Number(result, std::clamp(double(f) / double(n), 0.0, 1.0));
}

SK_BUILTIN(F_AnimationSetPosition)
{
    Number(result, 0);
    const int32_t track = RValue_GetInt32Arg(args, 0);
    double position = RValue_GetDoubleArg(args, 1);
    position -= std::trunc(position);
    if (position < 0)
        position += 1;
    CSkeletonAnimInstance* s = SI(self);
    if (s == nullptr)
        return;
    const int32_t n = int32_t(s->GetTrackFrames(nullptr, track));
    if (n == 0)
        return;
    const int32_t f = std::clamp(int32_t(double(n) * position), 0, n - 1);
    s->SetTrackTime(track, float(f));
}

SK_BUILTIN(F_AnimationIsLooping)
{
    RValue_AssignBool(&result, false);
    const int32_t track = RValue_GetInt32Arg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        RValue_AssignBool(&result, s->IsTrackLooping(track));
}

SK_BUILTIN(F_AnimationIsFinished)
{
    RValue_AssignBool(&result, false);
    const int32_t track = RValue_GetInt32Arg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        RValue_AssignBool(&result, s->IsTrackFinished(track));
}

SK_BUILTIN(F_AnimationGetEventFrames)
{
    const double none = -1;
    Array_CreateFromReals(&result, 1, &none);
    const char* animation = RValue_GetStringArg(args, 0);
    const char* event = RValue_GetStringArg(args, 1);
    std::vector<double> frames;
    if (CSkeletonAnimInstance* s = SI(self); s != nullptr && s->GetEventFrames(animation, event, &frames))
        Array_CreateFromReals(&result, int(frames.size()), frames.data());
}

// --- skins, attachments

CSkeletonSkin* SkinObject(const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr && v->obj->objectKind == kObjectKindSkeletonSkin
               ? static_cast<CSkeletonSkin*>(v->obj)
               : nullptr;
}

SK_BUILTIN(F_SkinSet)
{
    Number(result, -1);
    CSkeletonSkin* skin = SkinObject(&args[0]);
    const char* name = skin == nullptr ? RValue_GetStringArg(args, 0) : nullptr;
    CSkeletonAnimInstance* s = SI(self);
    if (s == nullptr)
        return;
    if (skin != nullptr)
        s->SetCustomSkin(skin);
    else
        s->SetSkinByName(name);
    Number(result, 1);
}

SK_BUILTIN(F_SkinCreate)
{
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_UNDEFINED, 0);
    const char* name = RValue_GetStringArg(args, 0);
    if (RValue_Kind(&args[1]) != KIND_ARRAY) {
        Error_Report("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&args[1]));
        return;
    }
    std::vector<std::string> skins;
    const RefDynamicArrayOfRValue* array = args[1].arr;
    for (int32_t k = 0; array != nullptr && k < array->length; ++k) {
        const RValue* item = &array->items[k];
        if (RValue_Kind(item) != KIND_STRING) {
            Error_Report("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String",
                         k, RValue_KindName(item));
            return;
        }
        skins.push_back(RValue_StringText(item));
    }
    if (CSkeletonAnimInstance* s = SI(self))
        RValue_FromCachedObject(&result, CSkeletonSkin_Create(*s, name, skins));
}

SK_BUILTIN(F_SkinGet)
{
    Text(result, "");
    if (CSkeletonAnimInstance* s = SI(self))
        Text(result, s->GetSkinName());
}

SK_BUILTIN(F_AttachmentSet)
{
    Number(result, -1);
    const char* slot = RValue_GetStringArg(args, 0);
    const char* name = nullptr;
    const CSprite* sprite = nullptr;
    if (RValue_Kind(&args[1]) == KIND_STRING)
        name = RValue_GetStringArg(args, 1);
    else
        sprite = Sprite_Lookup(RValue_GetInt32Arg(args, 1));
    CSkeletonAnimInstance* s = SI(self);
    if (s == nullptr)
        return;
    // A sprite is shown through a custom attachment named after it, made once.
    if (sprite != nullptr) {
        name = sprite->name;
        if (s->FindCustomAttachment(name) == nullptr)
            s->SetAttachmentFromSprite(name, sprite, 0, float(sprite->xoffset), float(sprite->yoffset), 1, 1, 0,
                                       0xFFFFFFFFu, 1, false);
    }
    s->SetAttachment(slot, name, false);
    Number(result, 1);
}

// skeleton_attachment_create and its forms: name, sprite, frame, x, y,
// scales, rotation [, colour, alpha].
template <bool kColour, bool kReplace> SK_BUILTIN(F_AttachmentCreate)
{
    Number(result, -1);
    const char* name = RValue_GetStringArg(args, 0);
    const CSprite* sprite = Sprite_Lookup(RValue_GetInt32Arg(args, 1));
    const int32_t frame = RValue_GetInt32Arg(args, 2);
    const std::array<float, 5> v = ReadReals<5>(args, 3);
    const uint32_t colour = kColour ? ReadColour(args, 8) : 0xFFFFFFFFu;
    const float alpha = kColour ? RValue_GetFloatArg(args, 9) : 1.0f;
    CSkeletonAnimInstance* s = SI(self);
    if (s == nullptr || sprite == nullptr || frame < 0)
        return;
    if (sprite->type != SPRITE_BITMAP) {
        DebugLogConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                               sprite->name != nullptr ? sprite->name : "");
        return;
    }
    s->SetAttachmentFromSprite(name, sprite, frame, v[0], v[1], v[2], v[3], v[4], colour, alpha, kReplace);
    Number(result, 1);
}

SK_BUILTIN(F_AttachmentGet)
{
    Text(result, "");
    const char* slot = RValue_GetStringArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        Text(result, s->GetAttachment(slot));
}

SK_BUILTIN(F_AttachmentDestroy)
{
    const char* name = RValue_GetStringArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self); s != nullptr && !s->DestroyCustomAttachment(name))
        DebugLogConsole.Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                               name);
}

SK_BUILTIN(F_AttachmentExists)
{
    const char* name = RValue_GetStringArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        RValue_AssignBool(&result, s->FindCustomAttachment(name) != nullptr);
}

// --- bones and slots

enum BoneOp { BoneDataGet, BoneDataSet, BoneStateGet, BoneStateSet };

bool ReadKey(CDS_Map* map, const char* key, float* out)
{
    RValue k;
    RValue_InitUnset(&k);
    RValue_SetString(&k, key);
    const DS_MapEntry* e = map->Find(&k);
    RValue_FreeIfRef(&k);
    if (e == nullptr)
        return false;
    *out = float(RValue_GetReal(&e->value));
    return true;
}

bool BoneWork(CSkeletonAnimInstance* s, const char* boneName, int32_t mapId, BoneOp op)
{
    SkBone* bone = s->skeleton != nullptr ? s->skeleton->FindBone(boneName) : nullptr;
    if (bone == nullptr)
        return false;
    DsMutexGuard lock;
    CDS_Map* map = DS_Map_Get(mapId);
    if (map == nullptr)
        return false;
    // Setup data belongs to the sprite's skeleton data: every instance sees the change.
    auto* d = const_cast<SkBoneData*>(bone->data);
    switch (op) {
    case BoneDataGet:
        map->Clear();
        for (auto [key, value] : {std::pair{"length", d->length}, {"x", d->x}, {"y", d->y}, {"angle", d->rotation},
                                  {"xscale", d->scaleX}, {"yscale", d->scaleY}})
            map->AddKeyValue(key, value, nullptr);
        map->AddKeyValue("parent", 0, bone->parent != nullptr ? bone->parent->data->name.c_str() : "");
        break;
    case BoneStateGet:
        map->Clear();
        for (auto [key, value] :
             {std::pair{"x", bone->x}, {"y", bone->y}, {"angle", bone->rotation}, {"xscale", bone->scaleX},
              {"yscale", bone->scaleY}, {"worldX", bone->worldX}, {"worldY", bone->worldY},
              {"worldAngleX", bone->WorldRotationX()}, {"worldAngleY", bone->WorldRotationY()},
              {"worldScaleX", bone->WorldScaleX()}, {"worldScaleY", bone->WorldScaleY()},
              {"appliedAngle", bone->appliedRotation}})
            map->AddKeyValue(key, value, nullptr);
        if (bone->parent != nullptr)
            map->AddKeyValue("parent", 0, bone->parent->data->name.c_str());
        break;
    case BoneDataSet:
        for (auto [key, field] : {std::pair{"length", &d->length}, {"x", &d->x}, {"y", &d->y},
                                  {"angle", &d->rotation}, {"xscale", &d->scaleX}, {"yscale", &d->scaleY}})
            ReadKey(map, key, field);
        break;
    case BoneStateSet: {
        ReadKey(map, "angle", &bone->rotation);
        ReadKey(map, "xscale", &bone->scaleX);
        ReadKey(map, "yscale", &bone->scaleY);
        float wx = bone->worldX, wy = bone->worldY;
        ReadKey(map, "worldX", &wx);
        ReadKey(map, "worldY", &wy);
        if (std::fabs(wx - bone->worldX) < 0.01f && std::fabs(wy - bone->worldY) < 0.01f) {
            ReadKey(map, "x", &bone->x);
            ReadKey(map, "y", &bone->y);
        } else {
            (bone->parent != nullptr ? bone->parent : bone)->WorldToLocal(wx, wy, &bone->x, &bone->y);
        }
        break;
    }
    }
    return true;
}

template <BoneOp kOp> SK_BUILTIN(F_Bone)
{
    Number(result, -1);
    const char* bone = RValue_GetStringArg(args, 0);
    const int32_t map = RValue_GetInt32Arg(args, 1);
    if (CSkeletonAnimInstance* s = SI(self))
        Number(result, BoneWork(s, bone, map, kOp) ? 1 : 0);
}

SK_BUILTIN(F_SlotColourSet)
{
    Number(result, -1);
    const char* slot = RValue_GetStringArg(args, 0);
    const uint32_t colour = ReadColour(args, 1);
    const float alpha = RValue_GetFloatArg(args, 2);
    if (CSkeletonAnimInstance* s = SI(self)) {
        s->SetSlotColour(slot, colour);
        s->SetSlotAlpha(slot, alpha);
        Number(result, 1);
    }
}

SK_BUILTIN(F_SlotColourGet)
{
    Number(result, -1);
    const char* slot = RValue_GetStringArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        Number(result, s->GetSlotColour(slot));
}

SK_BUILTIN(F_SlotAlphaGet)
{
    Number(result, -1);
    const char* slot = RValue_GetStringArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        Number(result, s->GetSlotAlpha(slot));
}

// One map per slot: its name, its bone's name and the attachment shown
// (the setup attachment for skeleton data), "(none)" without one.
void SlotMaps(const CSkSkeletonData& data, const CSkSkeleton* skeleton, CDS_List* list)
{
    for (const SkSlotData& d : data.slots) {
        std::string attachment = d.attachmentName;
        if (skeleton != nullptr) {
            const SkAttachment* a = skeleton->slots[size_t(d.index)].attachment;
            attachment = a != nullptr ? a->name : std::string();
        }
        const int32_t map =
            DS_Map_CreateWithPairs(3, "name", 0.0, d.name.c_str(), "bone", 0.0, data.bones[size_t(d.bone)].name.c_str(),
                                   "attachment", 0.0, attachment.empty() ? "(none)" : attachment.c_str());
        RValue v;
        RValue_FromReal(&v, map);
        list->Add(&v);
    }
}

SK_BUILTIN(F_SlotDataInstance)
{
    Number(result, -1);
    const int32_t id = RValue_GetInt32Arg(args, 0);
    CSkeletonAnimInstance* s = SI(self);
    if (self == nullptr || s == nullptr)
        return;
    if (CDS_List* list = DS_List_GetChecked(id); list != nullptr && s->skeleton != nullptr)
        SlotMaps(*s->data, s->skeleton.get(), list);
    Number(result, 1);
}

SK_BUILTIN(F_CollisionDrawSet)
{
    Number(result, -1);
    const bool on = RValue_GetBoolArg(args, 0);
    if (CSkeletonAnimInstance* s = SI(self)) {
        s->drawBounds = on;
        Number(result, 1);
    }
}

// --- bounds

SK_BUILTIN(F_GetMinMax)
{
    double box[4] = {0, 0, 0, 0};
    if (CSkeletonAnimInstance* s = SI(self)) {
        float b[4];
        if (s->GetMinMax(b))
            std::copy(b, b + 4, box);
    }
    Array_CreateFromReals(&result, 4, box);
}

SK_BUILTIN(F_GetNumBounds)
{
    Number(result, 0);
    if (CSkeletonAnimInstance* s = SI(self))
        Number(result, s->GetNumBounds());
}

SK_BUILTIN(F_GetBounds)
{
    const ArrayItem none[2] = {{0, nullptr}, {0, ""}};
    Array_CreateFromValues(&result, 2, none);
    const int32_t n = RValue_GetInt32Arg(args, 0);
    CSkeletonAnimInstance* s = SI(self);
    std::string name;
    std::vector<float> points;
    if (s == nullptr || !s->GetBoundsPolygon(n, &name, &points))
        return;
    std::vector<ArrayItem> items{{double(points.size() / 2), nullptr}, {0, name.c_str()}};
    for (float p : points)
        items.push_back({p, nullptr});
    Array_CreateFromValues(&result, int(items.size()), items.data());
}

SK_BUILTIN(F_FindSlot)
{
    Number(result, -1);
    const float x = RValue_GetFloatArg(args, 0), y = RValue_GetFloatArg(args, 1);
    const int32_t id = RValue_GetInt32Arg(args, 2);
    CSkeletonAnimInstance* s = SI(self);
    if (s == nullptr)
        return;
    CDS_List* list = DS_List_GetChecked(id);
    const CSkeletonAnimAsset* asset = SkeletonAsset(self->sprite_index);
    if (list == nullptr || asset == nullptr)
        return;
    float pose[6];
    PoseOf(self, s, pose);
    asset->FindSlotsAtPoint(self, nullptr, nullptr, pose, x, y, list);
    Number(result, 1);
}

// --- sprite lists

enum ListKind { ListAnimations, ListSkins, ListBones, ListSlots, ListSlotData };

template <ListKind kKind> SK_BUILTIN(F_List)
{
    static constexpr const char* kMessage[] = {
        "skeleton_animation_list: Sprite is not a Skeleton", "skeleton_skin_list: Sprite is not a Skeleton",
        "skeleton_skin_list: Sprite is not a Skeleton", "skeleton_skin_list: Sprite is not a Skeleton",
        "skeleton_slot_map: Sprite is not a Skeleton"};
    Number(result, -1);
    const int32_t sprite = RValue_GetInt32Arg(args, 0);
    const int32_t id = RValue_GetInt32Arg(args, 1);
    const CSkeletonAnimAsset* asset = SkeletonAsset(sprite);
    if (asset == nullptr) {
        Error_Report("%s", kMessage[kKind]);
        return;
    }
    CDS_List* list = DS_List_GetChecked(id);
    if (list == nullptr || !asset->IsValid())
        return;
    const CSkSkeletonData& d = asset->data;
    switch (kKind) {
    case ListAnimations:
        for (const SkAnimation& a : d.animations)
            AddText(list, a.name);
        break;
    case ListSkins:
        for (const auto& skin : d.skins)
            AddText(list, skin->name);
        break;
    case ListBones:
        for (const SkBoneData& b : d.bones)
            AddText(list, b.name);
        break;
    case ListSlots:
        for (const SkSlotData& slot : d.slots)
            AddText(list, slot.name);
        break;
    case ListSlotData:
        SlotMaps(d, nullptr, list);
        Number(result, 1);
        break;
    }
}

// --- drawing

// Reads the draw arguments after the first three: frame or time, x, y,
// scales, rotation, then colour and alpha (when `withAlpha`).
struct DrawArgs {
    float v[6];
    uint32_t colour;
    float alpha;
};
DrawArgs ReadDraw(const RValue* args, int first, bool withAlpha)
{
    DrawArgs d{};
    for (int k = 0; k < 6; ++k)
        d.v[k] = RValue_GetFloatArg(args, first + k);
    d.colour = ReadColour(args, first + 6);
    d.alpha = withAlpha ? RValue_GetFloatArg(args, first + 7) : 1.0f;
    return d;
}

const char* OptionalName(const RValue* args, int index)
{
    const char* text = RValue_GetStringArg(args, index);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

SK_BUILTIN(F_DrawSkeleton)
{
    Number(result, -1);
    const int32_t sprite = RValue_GetInt32Arg(args, 0);
    const char* animation = OptionalName(args, 1);
    const char* skin = OptionalName(args, 2);
    const DrawArgs d = ReadDraw(args, 3, true);
    const CSkeletonAnimAsset* asset = SkeletonAsset(sprite);
    if (asset == nullptr)
        return;
    CInstance* drawing = self != nullptr && self->sprite_index == sprite ? self : nullptr;
    asset->DrawAnimation(animation, skin, d.v[0], d.v[1], d.v[2], d.v[3], d.v[4], d.v[5], d.colour, d.alpha, drawing);
}

SK_BUILTIN(F_DrawSkeletonTime)
{
    Number(result, -1);
    const int32_t sprite = RValue_GetInt32Arg(args, 0);
    const char* animation = OptionalName(args, 1);
    const char* skin = OptionalName(args, 2);
    const DrawArgs d = ReadDraw(args, 3, true);
    if (const CSkeletonAnimAsset* asset = SkeletonAsset(sprite))
        asset->DrawAtTime(animation, skin, d.v[0], d.v[1], d.v[2], d.v[3], d.v[4], d.v[5], d.colour, d.alpha);
}

SK_BUILTIN(F_DrawSkeletonInstance)
{
    Number(result, -1);
    const int32_t id = RValue_GetInt32Arg(args, 0);
    const char* animation = OptionalName(args, 1);
    const char* skin = OptionalName(args, 2);
    const DrawArgs d = ReadDraw(args, 3, true);
    CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
    if (instance == nullptr) {
        DebugLogConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonAnimInstance* s = Instance_GetSkeletonInstance(instance);
    if (s == nullptr) {
        DebugLogConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    if (const CSkeletonAnimAsset* asset = SkeletonAsset(instance->sprite_index))
        asset->DrawInstanceExplicit(*s, animation, skin, d.v[0], d.v[1], d.v[2], d.v[3], d.v[4], d.v[5], d.colour,
                                    d.alpha);
}

SK_BUILTIN(F_DrawSkeletonCollision)
{
    Number(result, -1);
    const int32_t sprite = RValue_GetInt32Arg(args, 0);
    const char* animation = OptionalName(args, 1);
    const DrawArgs d = ReadDraw(args, 2, false);
    // The lines take the draw colour and alpha in force; the colour argument is read and not used.
    if (const CSkeletonAnimAsset* asset = SkeletonAsset(sprite))
        asset->DrawCollision(animation, d.v[0], d.v[1], d.v[2], d.v[3], d.v[4], d.v[5], Sprite_Lookup(sprite));
}

const BuiltinFunctionDef kSkeletonBuiltins[] = {
    {"skeleton_animation_set", F_AnimationSet, 1},
    {"skeleton_animation_get", F_AnimationGet, 0},
    {"skeleton_animation_mix", F_AnimationMix, 3},
    {"skeleton_animation_set_ext", F_AnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_AnimationGet, 1},
    {"skeleton_animation_get_duration", F_AnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_AnimationGetFrames, 1},
    {"skeleton_animation_clear", F_AnimationClear, 1},
    {"skeleton_skin_set", F_SkinSet, 2},
    {"skeleton_skin_get", F_SkinGet, 2},
    {"skeleton_skin_create", F_SkinCreate, 2},
    {"skeleton_attachment_set", F_AttachmentSet, 2},
    {"skeleton_attachment_get", F_AttachmentGet, 2},
    {"skeleton_attachment_create", F_AttachmentCreate<false, false>, 8},
    {"skeleton_attachment_create_colour", F_AttachmentCreate<true, false>, 10},
    {"skeleton_attachment_create_color", F_AttachmentCreate<true, false>, 10},
    {"skeleton_attachment_replace", F_AttachmentCreate<false, true>, 8},
    {"skeleton_attachment_replace_colour", F_AttachmentCreate<true, true>, 10},
    {"skeleton_attachment_replace_color", F_AttachmentCreate<true, true>, 10},
    {"skeleton_attachment_destroy", F_AttachmentDestroy, 1},
    {"skeleton_attachment_exists", F_AttachmentExists, 1},
    {"skeleton_collision_draw_set", F_CollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_Bone<BoneDataGet>, 2},
    {"skeleton_bone_data_set", F_Bone<BoneDataSet>, 2},
    {"skeleton_bone_state_get", F_Bone<BoneStateGet>, 2},
    {"skeleton_bone_state_set", F_Bone<BoneStateSet>, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_List<ListAnimations>, 2},
    {"skeleton_skin_list", F_List<ListSkins>, 2},
    {"skeleton_bone_list", F_List<ListBones>, 2},
    {"skeleton_slot_list", F_List<ListSlots>, 2},
    {"skeleton_slot_data", F_List<ListSlotData>, 2},
    {"skeleton_slot_data_instance", F_SlotDataInstance, 1},
    {"skeleton_slot_colour_set", F_SlotColourSet, 3},
    {"skeleton_slot_color_set", F_SlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SlotColourGet, 1},
    {"skeleton_slot_color_get", F_SlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SlotAlphaGet, 1},
    {"skeleton_animation_get_frame", F_AnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_AnimationSetFrame, 2},
    {"skeleton_animation_is_looping", F_AnimationIsLooping, 1},
    {"skeleton_animation_is_finished", F_AnimationIsFinished, 1},
    {"skeleton_animation_get_position", F_AnimationGetPosition, 1},
    {"skeleton_animation_set_position", F_AnimationSetPosition, 2},
    {"skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2},
    {"skeleton_get_minmax", F_GetMinMax, 0},
    {"skeleton_get_num_bounds", F_GetNumBounds, 0},
    {"skeleton_get_bounds", F_GetBounds, 1},
    {"skeleton_find_slot", F_FindSlot, 3},
};

const BuiltinFunctionDef* SkeletonBuiltins_Table(int* count)
{
    *count = int(std::size(kSkeletonBuiltins));
    return kSkeletonBuiltins;
}

} // namespace

void Skeletons_InstallHooks()
{
    g_InstanceHooks.skeletonCreate = [](int32_t sprite) -> CSkeletonAnimInstance* {
        const CSprite* s = Sprite_Lookup(sprite);
        return s != nullptr && s->skeleton != nullptr ? new CSkeletonAnimInstance(s->skeleton) : nullptr;
    };
    g_InstanceHooks.skeletonCopy = [](const CSkeletonAnimInstance* source) {
        auto* copy = new CSkeletonAnimInstance;
        copy->CopyAttachments(*source);
        return copy;
    };
    g_InstanceHooks.skeletonFree = [](CSkeletonAnimInstance* state) { delete state; };
    g_InstanceHooks.skeletonFrames = [](const CSkeletonAnimInstance* state, int32_t sprite) {
        return int32_t(state->GetTrackFrames(Sprite_Lookup(sprite), 0));
    };
    g_SpatialHooks.skeletonBox = SkeletonBox;
    g_CollisionHooks.skeletonInstance = SkeletonAgainst;
    GraphicsBuiltins_AddTable(SkeletonBuiltins_Table);
}
