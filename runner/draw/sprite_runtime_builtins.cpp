// The resource group's rows that make, copy, save and delete sprites, and
// load or unload their textures ahead of use.
#include "draw/builtin_tables.h"
#include "draw/sprite.h"
#include "draw/surface.h"

#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/image_codec.h"
#include "gfx/texture_group.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/error.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using builtin_shorthand::Number;

bool Flag(const RValue* args, int index)
{
    return RValue_GetFloatArg(args, index) > 0.0f;
}

// The rectangle of a surface read back as RGBA pixels; empty when the surface is missing.
std::vector<uint8_t> SurfacePixels(int32_t surface, int x, int y, int w, int h)
{
    std::vector<uint8_t> out;
    const SurfaceRecord* r = Surface_Find(surface);
    if (r == nullptr || w <= 0 || h <= 0)
        return out;
    if (uint8_t* p = GR_Surface_ReadPixels(Texture_GetTexture(r->texture), x, y, w, h)) {
        out.assign(p, p + size_t(w) * size_t(h) * 4);
        std::free(p);
    }
    return out;
}

const char* KindWord(const CSprite& s)
{
    return s.type == SPRITE_VECTOR ? "vector sprites" : "skeleton based sprites";
}

GFX_BUILTIN(F_SpriteAdd)
{
    const char* name = RValue_GetStringArg(args, 0);
    const int32_t frames = RValue_GetInt32Arg(args, 1);
    const bool removeBackground = Flag(args, 2), smooth = Flag(args, 3);
    const int32_t x = RValue_GetInt32Arg(args, 4), y = RValue_GetInt32Arg(args, 5);
    Number(result, Sprite_Add(name, frames, false, removeBackground, smooth, false, x, y));
}

GFX_BUILTIN(F_SpriteAddExt)
{
    const char* name = RValue_GetStringArg(args, 0);
    const int32_t frames = RValue_GetInt32Arg(args, 1);
    const int32_t x = RValue_GetInt32Arg(args, 2), y = RValue_GetInt32Arg(args, 3);
    Number(result, Sprite_AddExt(name, frames, x, y, RValue_GetBoolArg(args, 4)));
}

GFX_BUILTIN(F_SpriteReplace)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const char* name = RValue_GetStringArg(args, 1);
    const int32_t frames = RValue_GetInt32Arg(args, 2);
    const bool removeBackground = Flag(args, 3), smooth = Flag(args, 4);
    const int32_t x = RValue_GetInt32Arg(args, 5), y = RValue_GetInt32Arg(args, 6);
    if (!Sprite_Exists(index))
        return Number(result, -1);
    Number(result, Sprite_Replace(index, name, frames, true, removeBackground, smooth, true, x, y) ? 1 : 0);
}

GFX_BUILTIN(F_SpriteDelete)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    Number(result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1 : 0) : -1);
}

GFX_BUILTIN(F_SpriteDuplicate)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        return Number(result, -1);
    if (s->type != SPRITE_BITMAP)
        return Error_Report("sprite_duplicate: not supported for %s", KindWord(*s));
    Number(result, Sprite_Duplicate(index));
}

// sprite_assign and sprite_merge check both sprites and their kinds in the same order.
const CSprite* CheckPair(const RValue* args, const char* name, const char* missing, const CSprite** source)
{
    const CSprite* d = Sprite_Lookup(RValue_GetInt32Arg(args, 0));
    const CSprite* s = Sprite_Lookup(RValue_GetInt32Arg(args, 1));
    if (d == nullptr || s == nullptr) {
        Error_Report("%s", missing);
        return nullptr;
    }
    const struct {
        const CSprite* sprite;
        int32_t kind;
        const char* words;
    } checks[] = {{d, SPRITE_VECTOR, "not supported for vector sprites - destination sprite is a vector sprite"},
                  {s, SPRITE_VECTOR, "not supported for vector sprites - source sprite is a vector sprite"},
                  {d, SPRITE_SKELETON,
                   "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
                  {s, SPRITE_SKELETON, "not supported for skeleton based sprites - source sprite is a skeleton sprite"}};
    for (const auto& c : checks)
        if (c.sprite->type == c.kind) {
            Error_Report("%s: %s", name, c.words);
            return nullptr;
        }
    *source = s;
    return d;
}

GFX_BUILTIN(F_SpriteAssign)
{
    const CSprite* source = nullptr;
    if (CheckPair(args, "sprite_assign", "Cannot assign to or from non-existing sprite", &source) == nullptr)
        return;
    if (!Sprite_Assign(RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1)))
        Error_Report("Error assigning a sprite.");
}

GFX_BUILTIN(F_SpriteMerge)
{
    const CSprite* source = nullptr;
    const CSprite* d = CheckPair(args, "sprite_merge", "Cannot merge to or from non-existing sprite", &source);
    if (d == nullptr)
        return;
    const int32_t index = RValue_GetInt32Arg(args, 0);
    Sprite_Lookup(index)->Merge(*source);
    Sprite_RefreshInstances(index);
}

GFX_BUILTIN(F_SpriteSetAlphaFromSprite)
{
    CSprite* d = Sprite_Lookup(RValue_GetInt32Arg(args, 0));
    const CSprite* s = Sprite_Lookup(RValue_GetInt32Arg(args, 1));
    if (d == nullptr || s == nullptr)
        return;
    if (d->type != SPRITE_BITMAP)
        return Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                            "vector sprite");
    if (s->type != SPRITE_BITMAP)
        return Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                            "transparency from is a vector sprite");
    d->SetAlphaFromSprite(*s);
}

GFX_BUILTIN(F_SpriteCreateFromSurface)
{
    const int32_t surface = RValue_GetInt32Arg(args, 0);
    const int x = RValue_GetInt32Arg(args, 1), y = RValue_GetInt32Arg(args, 2);
    const int w = RValue_GetInt32Arg(args, 3), h = RValue_GetInt32Arg(args, 4);
    const bool removeBackground = Flag(args, 5), smooth = Flag(args, 6);
    const int32_t xo = RValue_GetInt32Arg(args, 7), yo = RValue_GetInt32Arg(args, 8);
    const int32_t index = Sprite_AddSlot();
    Number(result, index);
    const std::vector<uint8_t> pixels = SurfacePixels(surface, x, y, w, h);
    if (pixels.empty())
        return; // the empty sprite stays
    CSprite* s = Sprite_Lookup(index);
    s->SetFromBitmap(pixels.data(), w, h, true, removeBackground, smooth, false, xo, yo, !removeBackground);
    s->index = index;
}

GFX_BUILTIN(F_SpriteAddFromSurface)
{
    const int32_t index = RValue_GetInt32Arg(args, 0), surface = RValue_GetInt32Arg(args, 1);
    const int x = RValue_GetInt32Arg(args, 2), y = RValue_GetInt32Arg(args, 3);
    const int w = RValue_GetInt32Arg(args, 4), h = RValue_GetInt32Arg(args, 5);
    const bool removeBackground = Flag(args, 6), smooth = Flag(args, 7);
    CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        return;
    if (s->type != SPRITE_BITMAP)
        return Error_Report("sprite_add_from_surface: not supported with vector sprites");
    if (s->BitmapCount() == 0 && s->FrameCount() > 0)
        return Error_Report("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    const std::vector<uint8_t> pixels = SurfacePixels(surface, x, y, w, h);
    if (pixels.empty())
        return;
    s->AddFrameFromBitmap(pixels.data(), w, h, removeBackground, smooth, !removeBackground);
    Sprite_RefreshInstances(index);
}

GFX_BUILTIN(F_SpriteSave)
{
    const CSprite* s = Sprite_Lookup(RValue_GetInt32Arg(args, 0));
    const int32_t frame = RValue_GetInt32Arg(args, 1);
    const char* name = RValue_GetStringArg(args, 2);
    if (s == nullptr)
        return;
    if (s->type != SPRITE_BITMAP)
        return Error_Report("sprite_save: not supported for vector sprites");
    std::unique_ptr<CBitmap32> bitmap(s->GetFrameBitmap(frame));
    if (bitmap == nullptr || !bitmap->IsValid())
        return DebugLogConsole.Output("sprite_save() failed - no bitmap data available\n");
    write_png_file(name, reinterpret_cast<const uint8_t*>(bitmap->Pixels()), bitmap->GetWidth(), bitmap->GetHeight());
}

GFX_BUILTIN(F_SpriteSaveStrip)
{
    const CSprite* s = Sprite_Lookup(RValue_GetInt32Arg(args, 0));
    const char* name = RValue_GetStringArg(args, 1);
    if (s == nullptr || name == nullptr || *name == 0 || s->FrameCount() <= 0)
        return;
    if (s->type != SPRITE_BITMAP)
        return Error_Report("sprite_save_strip: not supported for vector sprites");
    const int32_t n = s->FrameCount(), w = s->width, h = s->height;
    if (s->BitmapCount() < n)
        return DebugLogConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
    std::vector<uint32_t> strip(size_t(w) * size_t(n) * size_t(h), 0xFF000000u);
    for (int32_t f = 0; f < n; ++f) {
        const CBitmap32* b = s->FrameBitmap(f);
        for (int32_t y = 0; y < h && y < b->GetHeight(); ++y)
            for (int32_t x = 0; x < w && x < b->GetWidth(); ++x)
                strip[size_t(y) * size_t(w) * size_t(n) + size_t(f * w + x)] = b->Pixels()[size_t(y * b->GetWidth() + x)];
    }
    write_png_file(name, reinterpret_cast<const uint8_t*>(strip.data()), w * n, h);
}

// The textures of a bitmap sprite's frames: their own, or their entries' pages.
std::vector<int32_t> FrameTextures(const CSprite& s)
{
    std::vector<int32_t> out;
    if (!s.frameEntries.empty()) {
        for (const TexturePageEntry* e : s.frameEntries)
            if (e != nullptr)
                out.push_back(TPE_Get(e).texture);
    } else {
        out = s.frameTextures;
    }
    return out;
}

// One sprite's textures made resident (prefetch) or unloaded; false for a
// vector sprite (the walk stops). Skeleton atlases are not read yet: their
// sprites have no pages to handle.
bool Residency(int32_t index, bool prefetch, const char* prefix)
{
    const CSprite* s = Sprite_Lookup(index);
    if (s == nullptr) {
        DebugLogConsole.Output("%s: Sprite id %d not found\n", prefix, index);
        return true;
    }
    if (s->type == SPRITE_VECTOR) {
        DebugLogConsole.Output("%s: not supported for vector sprites (sprite id %d)\n", prefix, index);
        return false;
    }
    if (s->type == SPRITE_SKELETON) {
        DebugLogConsole.Output("%s: spine sprite does not have skeleton (sprite id %d)\n", prefix, index);
        return true;
    }
    int32_t group = -1;
    for (int32_t id : FrameTextures(*s)) {
        if (!prefetch)
            Texture_Flush(id);
        else if (const TextureRecord* r = Texture_Prefetch(id))
            group = r->group;
    }
    if (prefetch && group >= 0)
        TextureGroup_MarkLoaded(group);
    return true;
}

GFX_BUILTIN(F_SpritePrefetch)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    Number(result, Residency(index, true, "sprite_prefetch") ? 0 : -1);
}

GFX_BUILTIN(F_SpriteFlush)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    GR_Batch_Flush();
    Number(result, Residency(index, false, "sprite_flush") ? 0 : -1);
}

void Multi(RValue& result, const RValue* args, bool prefetch)
{
    const char* prefix = prefetch ? "sprite_prefetch_multi" : "sprite_flush_multi";
    Number(result, -1);
    if (RValue_Kind(&args[0]) != KIND_ARRAY || args[0].arr == nullptr)
        return DebugLogConsole.Output("%s: parameter should be array of sprite indices\n", prefix);
    const RefDynamicArrayOfRValue* array = args[0].arr;
    if (array->length > 0 && array->items == nullptr)
        return DebugLogConsole.Output("%s: array parameter invalid\n", prefix);
    if (!prefetch)
        GR_Batch_Flush();
    for (int32_t i = 0; i < array->length; ++i)
        if (!Residency(RValue_GetInt32(&array->items[i]), prefetch, prefix))
            return;
    Number(result, 0);
}

GFX_BUILTIN(F_SpritePrefetchMulti) { Multi(result, args, true); }
GFX_BUILTIN(F_SpriteFlushMulti) { Multi(result, args, false); }

constexpr BuiltinFunctionDef kSpriteRuntimeRows[] = {
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_add_ext", F_SpriteAddExt, 5},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
};

} // namespace

const BuiltinFunctionDef* SpriteRuntimeBuiltins_Table(int* count)
{
    *count = int(std::size(kSpriteRuntimeRows));
    return kSpriteRuntimeRows;
}
