// What the core asks of sprites: the SPRT reader and the table's reset for
// the game-data loader, sprite shapes for instances, and the mask tests of
// the instance collision code.
#include "draw/sprite.h"

#include "builtins/resource_builtins.h"
#include "draw/builtin_tables.h"
#include "draw/skeleton_instance.h"

#include "core/collision.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/update_phases.h"

#include <cmath>

namespace {

const CSprite* CollisionSprite(const CInstance* i)
{
    return Sprite_Lookup(i->mask_index >= 0 ? i->mask_index : i->sprite_index);
}

// The instance's pose; the shape tests take its position rounded to integers.
SpritePose PoseOf(const CInstance* i, bool rounded)
{
    const float x = rounded ? std::nearbyint(i->x) : i->x, y = rounded ? std::nearbyint(i->y) : i->y;
    const float f = std::floor(i->image_index);
    const int32_t frame = f > -2147483520.0f && f < 2147483520.0f ? int32_t(f) : 0;
    return SpritePose{frame, {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom}, x, y, i->image_xscale,
                      i->image_yscale, i->image_angle};
}

int32_t Round(float v)
{
    const float r = std::nearbyint(v);
    return r > -2147483520.0f && r < 2147483520.0f ? int32_t(r) : (r > 0 ? INT32_MAX : INT32_MIN);
}

bool Shape(int32_t sprite, SpriteShape* out)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr)
        return false;
    *out = SpriteShape{s->num_subimages, s->width, s->height, s->xoffset, s->yoffset,
                       s->bbox_left, s->bbox_top, s->bbox_right, s->bbox_bottom,
                       s->use_mask, s->nineslice != nullptr && s->nineslice->enabled, s->type == SPRITE_SKELETON};
    return true;
}

void ScaledBox(int32_t sprite, float xscale, float yscale, float box[4])
{
    if (const CSprite* s = Sprite_Lookup(sprite))
        s->GetScaledBBox(xscale, yscale, box);
}

bool RotatedRect(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    return s != nullptr && s->rotated_bounds;
}

bool MaskInstance(CInstance* a, CInstance* b, bool integer)
{
    const CSprite* sa = CollisionSprite(a);
    const CSprite* sb = CollisionSprite(b);
    if (sa == nullptr || sb == nullptr)
        return false;
    const SpritePose pa = PoseOf(a, false), pb = PoseOf(b, false);
    return integer ? CSprite::CollideSpriteCompat(sa, pa, sb, pb) : CSprite::CollideSprite(sa, pa, sb, pb);
}

// An instance with a skeleton state and no mask of its own is tested against its polygons.
bool SkeletonDecides(const CInstance* i) { return i->skeleton != nullptr && i->mask_index < 0; }

bool MaskPoint(CInstance* i, float x, float y)
{
    if (SkeletonDecides(i))
        return Skeleton_InstanceShape(i, SkeletonShape_Point, x, y, 0, 0);
    const CSprite* s = CollisionSprite(i);
    return s != nullptr && s->CollidePoint(PoseOf(i, true), Round(x), Round(y));
}

bool MaskRect(CInstance* i, float x1, float y1, float x2, float y2)
{
    if (SkeletonDecides(i))
        return Skeleton_InstanceShape(i, SkeletonShape_Rect, x1, y1, x2, y2);
    const CSprite* s = CollisionSprite(i);
    return s != nullptr && s->CollideRect(PoseOf(i, true), SpriteRect{x1, y1, x2, y2});
}

bool MaskLine(CInstance* i, float x1, float y1, float x2, float y2)
{
    if (SkeletonDecides(i))
        return Skeleton_InstanceShape(i, SkeletonShape_Line, x1, y1, x2, y2);
    const CSprite* s = CollisionSprite(i);
    return s != nullptr && s->CollideLine(PoseOf(i, true), Round(x1), Round(y1), Round(x2), Round(y2));
}

bool MaskEllipse(CInstance* i, float x1, float y1, float x2, float y2)
{
    if (SkeletonDecides(i))
        return Skeleton_InstanceShape(i, SkeletonShape_Ellipse, x1, y1, x2, y2);
    const CSprite* s = CollisionSprite(i);
    return s != nullptr && s->CollideEllipse(PoseOf(i, true), SpriteRect{x1, y1, x2, y2});
}

// The first frame's texture, for pages shown before they are loaded.
int FirstFrameTexture(int sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr || s->num_subimages <= 0)
        return -1;
    const SpriteFrameRef f = s->GetFrame(0);
    return f.entry != nullptr ? TPE_Get(f.entry).texture : f.texture;
}

} // namespace

void Sprite_Install()
{
    // A refused chunk has been reported; the load cannot go on.
    GameData_SetChunkReader(GameData_Tag("SPRT"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Sprites_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the SPRT chunk was refused\n");
    });
    g_GameLoadHooks.spritesFreeAll = Sprites_FreeAll;
    g_GameLoadHooks.spriteInitTextures = Sprite_InitTextures;
    Instance_SetSpriteShapeHook(Shape);
    g_SpriteFirstFrameTexture = FirstFrameTexture;
    g_InstanceHooks.spriteScaledBox = ScaledBox;
    // A layered game's sprites advance at their own playback speed: frames
    // a game frame (type 1) or a second (type 0).
    g_UpdatePhaseHooks.spritePlayback = [](int32_t sprite, float* speed, bool* perGameFrame) {
        const CSprite* s = Sprite_Lookup(sprite);
        if (s == nullptr)
            return false;
        *speed = s->playbackSpeed;
        *perGameFrame = s->playbackSpeedType == 1;
        return true;
    };
    g_CollisionHooks.rotatedRectMask = RotatedRect;
    g_CollisionHooks.maskInstance = MaskInstance;
    g_CollisionHooks.maskPoint = MaskPoint;
    g_CollisionHooks.maskRect = MaskRect;
    g_CollisionHooks.maskLine = MaskLine;
    g_CollisionHooks.maskEllipse = MaskEllipse;
    ResourceBuiltins_AddTable(SpriteResourceBuiltins_Table);
    ResourceBuiltins_AddTable(SpriteRuntimeBuiltins_Table);
    ResourceBuiltins_AddTable(TextureBuiltins_Table);
}
