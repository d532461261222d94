// The sprite built-ins that are not drawing: the graphics group's queries
// (sprite_get_info, sprite_get_texture, sprite_get_uvs) and the resource
// group's sprite rows (sizes, origins, boxes, speeds, collision masks).
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "draw/skeleton_asset.h"
#include "draw/sprite.h"

#include "core/instance.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/error.h"
#include "value/object_base.h"

#include <cmath>
#include <iterator>

SpriteInfoHooks g_SpriteInfoHooks;

namespace {

using builtin_shorthand::Number;

// Frame rule N: any negative frame takes the floor of the caller's image index.
int32_t FrameN(CInstance* self, const RValue* args)
{
    const int32_t frame = RValue_GetInt32Arg(args, 1);
    if (frame >= 0)
        return frame;
    const double index = std::floor(double(Instance_GetImageIndex(self)));
    return index > -2147483648.0 && index < 2147483647.0 ? int32_t(index) : 0;
}

int32_t Wrap(int32_t frame, int32_t count)
{
    if (count <= 0)
        return 0;
    const int32_t m = frame % count;
    return m < 0 ? m + count : m;
}

void TextureResult(RValue& result, SpriteFrameRef ref)
{
    RValue_FreeIfRef(&result);
    if (ref.entry != nullptr)
        RValue_Set(&result, KIND_PTR, reinterpret_cast<intptr_t>(ref.entry));
    else
        RValue_Set(&result, KIND_PTR, ref.texture);
}

// --- graphics group ---------------------------------------------------------------------------------

void F_SpriteGetTexture(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t frame = FrameN(self, args);
    const CSprite* s = Sprite_Lookup(RValue_GetInt32Arg(args, 0));
    if (s == nullptr)
        return Error_Report("Trying to get texture from non-existing sprite.");
    if (s->type == SPRITE_VECTOR)
        return Error_Report("sprite_get_texture: not supported for vector sprites");
    if (s->type == SPRITE_SKELETON)
        return Error_Report("sprite_get_texture: not supported for skeleton based sprites");
    TextureResult(result, s->GetFrame(frame));
}

void F_SpriteGetUVs(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t frame = FrameN(self, args);
    const CSprite* s = Sprite_Lookup(RValue_GetInt32Arg(args, 0));
    if (s == nullptr)
        return Error_Report("Trying to get texture from non-existing sprite.");
    if (s->type != SPRITE_BITMAP)
        return Error_Report("sprite_get_uvs: not supported for vector sprites");
    double uvs[8];
    const SpriteFrameRef ref = s->FrameCount() > 0 ? s->GetFrame(Wrap(frame, s->FrameCount()))
                                                    : SpriteFrameRef{nullptr, -1};
    TextureRef_GetUVs(ref.entry != nullptr ? static_cast<const void*>(ref.entry) : nullptr, uvs);
    Array_CreateFromReals(&result, 8, uvs);
}

// One struct per frame with the eleven fields of its texture-page entry.
void AddFrames(TBObjectBase* info, const CSprite& s)
{
    static constexpr const char* kFields[11] = {"x", "y", "w", "h", "x_offset", "y_offset", "crop_width",
                                                "crop_height", "original_width", "original_height", "texture"};
    RValue frames;
    RValue_Set(&frames, KIND_UNDEFINED, 0); // the array maker releases what the value held
    Array_CreateFromReals(&frames, 0, nullptr);
    for (const TexturePageEntry* entry : s.frameEntries) {
        const TexturePageEntry e = entry != nullptr ? TPE_Get(entry) : TexturePageEntry{};
        const int16_t fields[11] = {e.x, e.y, e.w, e.h, e.x_offset, e.y_offset, e.crop_width, e.crop_height,
                                    e.original_width, e.original_height, e.texture};
        RValue frame;
        RValue_Set(&frame, KIND_UNDEFINED, 0);
        TBObjectBase* f = Struct_NewResult(&frame);
        for (int i = 0; i < 11; ++i)
            Struct_AddReal(f, kFields[i], fields[i]);
        Array_Append(&frames, &frame);
        RValue_FreeIfRef(&frame);
    }
    Struct_AddTaken(info, "frames", &frames);
}

// An array of one struct per item, each filled by `fill`.
template <class List, class Fill>
void AddStructs(TBObjectBase* info, const char* name, const List& list, Fill&& fill)
{
    RValue array;
    RValue_Set(&array, KIND_UNDEFINED, 0); // the array maker releases what the value held
    Array_CreateFromReals(&array, 0, nullptr);
    for (const auto& item : list) {
        RValue entry;
        RValue_Set(&entry, KIND_UNDEFINED, 0);
        fill(Struct_NewResult(&entry), item);
        Array_Append(&array, &entry);
        RValue_FreeIfRef(&entry);
    }
    Struct_AddTaken(info, name, &array);
}

// An array of the items' names.
template <class List, class Name>
void AddNames(TBObjectBase* info, const char* name, const List& list, Name&& nameOf)
{
    std::vector<ArrayItem> items;
    for (const auto& item : list)
        items.push_back({0, nameOf(item).c_str()});
    RValue array;
    RValue_Set(&array, KIND_UNDEFINED, 0); // the array maker releases what the value held
    Array_CreateFromValues(&array, int(items.size()), items.data());
    Struct_AddTaken(info, name, &array);
}

// The atlas pages' textures; with skeleton data, its animations, skins, bones and slots.
void AddSkeleton(TBObjectBase* info, const CSprite& s)
{
    const CSkeletonAnimAsset* a = s.skeleton;
    const int32_t pages = a != nullptr ? a->CountAtlasPages() : 0;
    std::vector<double> textures;
    for (int32_t p = 0; p < pages; ++p)
        textures.push_back(a->GetAtlasPageTexture(p));
    RValue list;
    RValue_Set(&list, KIND_UNDEFINED, 0); // the array maker releases what the value held
    Array_CreateFromReals(&list, int(textures.size()), textures.data());
    Struct_AddReal(info, "num_atlas", pages);
    Struct_AddTaken(info, "atlas_textures", &list);
    Struct_AddBool(info, "premultiplied", a != nullptr && a->IsPremultiplied());
    if (a == nullptr || !a->IsValid())
        return;
    const CSkSkeletonData& d = a->data;
    AddNames(info, "animation_names", d.animations, [](const SkAnimation& x) -> const std::string& { return x.name; });
    AddNames(info, "skin_names", d.skins,
             [](const std::unique_ptr<CSkSkin>& x) -> const std::string& { return x->name; });
    AddStructs(info, "bones", d.bones, [&](TBObjectBase* b, const SkBoneData& bone) {
        if (bone.parent >= 0)
            Struct_AddString(b, "parent", d.bones[size_t(bone.parent)].name.c_str());
        else {
            RValue none;
            RValue_Set(&none, KIND_UNDEFINED, 0);
            Struct_AddTaken(b, "parent", &none);
        }
        Struct_AddString(b, "name", bone.name.c_str());
        const std::pair<const char*, double> reals[] = {
            {"index", bone.index},   {"length", bone.length},   {"x", bone.x},
            {"y", bone.y},           {"rotation", bone.rotation}, {"scale_x", bone.scaleX},
            {"scale_y", bone.scaleY}, {"shear_x", bone.shearX},  {"shear_y", bone.shearY},
            {"transform_mode", bone.transformMode}};
        for (const auto& [key, value] : reals)
            Struct_AddReal(b, key, value);
    });
    AddStructs(info, "slots", d.slots, [&](TBObjectBase* t, const SkSlotData& slot) {
        Struct_AddString(t, "name", slot.name.c_str());
        Struct_AddReal(t, "index", slot.index);
        Struct_AddString(t, "bone", slot.bone >= 0 ? d.bones[size_t(slot.bone)].name.c_str() : "(none)");
        Struct_AddString(t, "attachment", slot.attachmentName.c_str());
        const char* channels[] = {"red", "green", "blue", "alpha"};
        for (int k = 0; k < 4; ++k)
            Struct_AddReal(t, channels[k], slot.colour[k]);
        Struct_AddReal(t, "blend_mode", slot.blendMode);
        if (slot.hasDark) {
            const char* dark[] = {"dark_red", "dark_green", "dark_blue", "dark_alpha"};
            for (int k = 0; k < 4; ++k)
                Struct_AddReal(t, dark[k], k < 3 ? slot.dark[k] : 1.0);
        }
    });
}

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        return;
    TBObjectBase* info = Struct_NewResult(&result);
    Struct_AddReal(info, "width", s->width);
    Struct_AddReal(info, "height", s->height);
    Struct_AddReal(info, "xoffset", s->xoffset);
    Struct_AddReal(info, "yoffset", s->yoffset);
    Struct_AddBool(info, "transparent", s->transparent);
    Struct_AddBool(info, "smooth", s->smooth);
    Struct_AddBool(info, "preload", s->preload);
    Struct_AddReal(info, "type", s->type);
    Struct_AddReal(info, "bbox_left", s->bbox_left);
    Struct_AddReal(info, "bbox_top", s->bbox_top);
    Struct_AddReal(info, "bbox_right", s->bbox_right);
    Struct_AddReal(info, "bbox_bottom", s->bbox_bottom);
    Struct_AddString(info, "name", s->name != nullptr ? s->name : "");
    Struct_AddReal(info, "num_subimages", s->FrameCount());
    double speed = 1.0, speedType = -1.0; // a sprite without a sequence of its own
    RValue messages, frameInfo;
    RValue_Set(&messages, KIND_UNDEFINED, 0);
    RValue_Set(&frameInfo, KIND_UNDEFINED, 0);
    if (g_SpriteInfoHooks.sequenceInfo != nullptr)
        g_SpriteInfoHooks.sequenceInfo(index, &speed, &speedType, &messages, &frameInfo);
    Struct_AddReal(info, "frame_speed", speed);
    Struct_AddReal(info, "frame_type", speedType);
    Struct_AddBool(info, "use_mask", s->use_mask);
    Struct_AddBool(info, "rotated_bounds", s->rotated_bounds);
    Struct_AddReal(info, "num_masks", s->MasksBuilt() ? s->BuiltMaskCount() : s->StoredMaskCount());
    if (s->type == SPRITE_BITMAP)
        AddFrames(info, *s);
    if (s->type == SPRITE_SKELETON)
        AddSkeleton(info, *s);
    RValue nineslice;
    NineSlice_ToValue(s->nineslice, &nineslice);
    Struct_AddTaken(info, "nineslice", &nineslice);
    Struct_AddTaken(info, "messages", &messages);
    Struct_AddTaken(info, "frame_info", &frameInfo);
}

constexpr BuiltinFunctionDef kGraphicsRows[] = {
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
    {"sprite_get_info", F_SpriteGetInfo, 1},
};

// --- resource group: queries and settings ------------------------------------------------------------

// A getter: the field of the sprite of argument 0, -1 without one.
template <double (*Field)(const CSprite&)> void F_SpriteField(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = Sprite_Lookup(RValue_GetInt32Arg(args, 0));
    Number(result, s != nullptr ? Field(*s) : -1.0);
}

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, Sprite_Exists(RValue_GetInt32Arg(args, 0)) ? 1 : 0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, Sprite_GetName(RValue_GetInt32Arg(args, 0)));
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const int32_t x = RValue_GetInt32Arg(args, 1), y = RValue_GetInt32Arg(args, 2);
    if (CSprite* s = Sprite_Lookup(index)) {
        s->xoffset = x;
        s->yoffset = y;
        s->ComputeMaxRadius();
        Sprite_RefreshInstances(index);
    }
}

void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const int32_t mode = RValue_GetInt32Arg(args, 1);
    if (CSprite* s = Sprite_Lookup(index)) {
        s->SetBBoxMode(mode);
        Sprite_RefreshInstances(index);
    }
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const std::array<float, 4> box = ReadReals<4>(args, 1);
    if (CSprite* s = Sprite_Lookup(index)) {
        s->SetBBox(SpriteRect{box[0], box[1], box[2], box[3]});
        Sprite_RefreshInstances(index);
    }
}

void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        DebugLogConsole.Output("Sprite id %d not found\n", index);
    Number(result, s != nullptr ? s->playbackSpeed : -1.0);
}

void F_SpriteGetSpeedType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        DebugLogConsole.Output("Sprite id %d not found\n", index);
    Number(result, s != nullptr ? s->playbackSpeedType : -1);
}

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const float speed = RValue_GetFloatArg(args, 1);
    const int32_t type = RValue_GetInt32Arg(args, 2);
    CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        return DebugLogConsole.Output("Sprite id %d not found\n", index);
    s->playbackSpeed = speed;
    s->playbackSpeedType = type;
}

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const bool separate = RValue_GetFloatArg(args, 1) > 0.0f;
    const int32_t mode = RValue_GetInt32Arg(args, 2);
    const std::array<float, 4> box = ReadReals<4>(args, 3);
    const int32_t kind = RValue_GetInt32Arg(args, 7);
    const int32_t tolerance = RValue_GetInt32Arg(args, 8);
    CSprite* s = Sprite_Lookup(index);
    if (s == nullptr || s->FrameCount() <= 0)
        return;
    if (s->type != SPRITE_BITMAP)
        return Error_Report("sprite_collision_mask: not supported for vector sprites");
    s->use_mask = kind != SPRITE_MASK_RECTANGLE;
    s->GenerateCollisionMask(separate, mode, SpriteRect{box[0], box[1], box[2], box[3]}, kind,
                             int32_t(uint32_t(tolerance) << 24));
}

// --- resource group: nine-slice settings ------------------------------------------------------------

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FreeIfRef(&result);
    NineSlice_ToValue(new CNineSliceData, &result);
}

void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1)
        return Error_Report("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    Number(result, -1);
    const int32_t index = RValue_GetInt32Arg(args, 0);
    CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        return DebugLogConsole.Output("Sprite id %d not found\n", index);
    if (s->nineslice == nullptr)
        s->SetNineSliceData(new CNineSliceData);
    RValue_FreeIfRef(&result);
    NineSlice_ToValue(s->nineslice, &result);
}

void F_SpriteSetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2)
        return Error_Report("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    Number(result, -1);
    const int32_t index = RValue_GetInt32Arg(args, 0);
    CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        return DebugLogConsole.Output("Sprite id %d not found\n", index);
    const RValue& value = args[1];
    if (RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr && value.obj->objectKind == kObjectKindNineSlice)
        s->SetNineSliceData(static_cast<CNineSliceData*>(value.obj));
    else if (RValue_Kind(&value) != KIND_OBJECT && RValue_GetInt32Arg(args, 1) == -1)
        s->SetNineSliceData(nullptr);
    else
        DebugLogConsole.Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice "
                               "object\n");
}

constexpr BuiltinFunctionDef kResourceRows[] = {
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0},
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteField<[](const CSprite& s) { return double(s.FrameCount()); }>, 1},
    {"sprite_get_width", F_SpriteField<[](const CSprite& s) { return double(s.width); }>, 1},
    {"sprite_get_height", F_SpriteField<[](const CSprite& s) { return double(s.height); }>, 1},
    {"sprite_get_xoffset", F_SpriteField<[](const CSprite& s) { return double(s.xoffset); }>, 1},
    {"sprite_get_yoffset", F_SpriteField<[](const CSprite& s) { return double(s.yoffset); }>, 1},
    {"sprite_get_bbox_mode", F_SpriteField<[](const CSprite& s) { return double(s.bboxMode); }>, 1},
    {"sprite_get_bbox_left", F_SpriteField<[](const CSprite& s) { return double(s.bbox_left); }>, 1},
    {"sprite_get_bbox_right", F_SpriteField<[](const CSprite& s) { return double(s.bbox_right); }>, 1},
    {"sprite_get_bbox_top", F_SpriteField<[](const CSprite& s) { return double(s.bbox_top); }>, 1},
    {"sprite_get_bbox_bottom", F_SpriteField<[](const CSprite& s) { return double(s.bbox_bottom); }>, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_speed", F_SpriteSetSpeed, 3},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
    {"sprite_get_speed", F_SpriteGetSpeed, 1},
};

} // namespace

void Sprite_RefreshInstances(int32_t sprite)
{
    const InstanceHooks& h = g_InstanceHooks;
    for (CInstance* (*first)() : {h.activeFirst, h.deactivatedFirst})
        if (first != nullptr)
            for (CInstance* i = first(); i != nullptr; i = i->next)
                if (i->sprite_index == sprite || i->mask_index == sprite) { // drawn with it or masked by it
                    i->flags |= INSTANCE_BBOX_DIRTY;
                    i->RefreshCollisionList();
                }
}

const BuiltinFunctionDef* SpriteQueryBuiltins_Table(int* count)
{
    *count = int(std::size(kGraphicsRows));
    return kGraphicsRows;
}

const BuiltinFunctionDef* SpriteResourceBuiltins_Table(int* count)
{
    *count = int(std::size(kResourceRows));
    return kResourceRows;
}
