// The sprite-drawing built-ins of the graphics group (draw_self and the
// draw_sprite family) and the sprite draws the game's own code calls directly.
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/sprite.h"

#include "core/instance.h"
#include "value/error.h"
#include "value/operators.h"

#include <cmath>
#include <iterator>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A whole frame number as an int (0 when it does not fit).
int32_t FrameInt(double f)
{
    return f > -2147483648.0 && f < 2147483647.0 ? int32_t(f) : 0;
}

// The floor of the caller's image index (0 when self is no instance).
int32_t FlooredImageIndex(CInstance* self)
{
    return FrameInt(std::floor(double(Instance_GetImageIndex(self))));
}

// Frame rule E: a real; -1 within the comparison epsilon takes the caller's image index as it is.
float FrameE(CInstance* self, const RValue* args)
{
    const float frame = RValue_GetFloatArg(args, 1);
    return std::fabs(double(frame) + 1.0) < g_CompareEpsilon ? Instance_GetImageIndex(self) : frame;
}

// Frame rule M: an int; exactly -1 takes the floor of the caller's image index.
int32_t FrameM(CInstance* self, const RValue* args)
{
    const int32_t frame = RValue_GetInt32Arg(args, 1);
    return frame == -1 ? FlooredImageIndex(self) : frame;
}

// Kinds a routine refuses.
enum Refuse { REFUSE_NONE = 0, REFUSE_VECTOR = 1, REFUSE_SKELETON = 2 };

// The sprite of argument 0 when it exists and its kind is not refused; the
// failures are reported with the routine's name.
const CSprite* Checked(const RValue* args, int refuse, const char* name)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    if (!Sprite_Exists(index)) {
        Error_Report("Trying to draw non-existing sprite.");
        return nullptr;
    }
    const CSprite* s = Sprite_Lookup(index);
    if ((refuse & REFUSE_VECTOR) && s->type == SPRITE_VECTOR) {
        Error_Report("%s: not supported for vector sprites", name);
        return nullptr;
    }
    if ((refuse & REFUSE_SKELETON) && s->type == SPRITE_SKELETON) {
        Error_Report("%s: not supported for skeleton based sprites", name);
        return nullptr;
    }
    return s;
}

// Draw_CurrentInstance set for the span of a draw and restored after it.
struct CurrentInstance {
    CInstance* saved = Draw_CurrentInstance;
    explicit CurrentInstance(CInstance* i) { Draw_CurrentInstance = i; }
    ~CurrentInstance() { Draw_CurrentInstance = saved; }
};

void DrawSelf(CInstance* self)
{
    const CSprite* s = self != nullptr ? Sprite_Lookup(self->sprite_index) : nullptr;
    if (s == nullptr) {
        Error_Report("Trying to draw non-existing sprite.");
        return;
    }
    // The instance drawing around this call (a draw inside another's) gets its current instance back.
    CurrentInstance current(self);
    s->Draw(Instance_GetImageIndex(self), self->x, self->y, self->image_xscale, self->image_yscale, self->image_angle,
            self->image_blend, self->image_alpha);
}

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    DrawSelf(Instance_From(self));
}

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float frame = FrameE(self, args);
    if (const CSprite* s = Checked(args, REFUSE_NONE, "draw_sprite")) {
        const auto p = ReadReals<2>(args, 2);
        s->DrawSimple(frame, p[0], p[1]);
    }
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float frame = FrameE(self, args);
    const CSprite* s = Checked(args, REFUSE_NONE, "draw_sprite_ext");
    if (s == nullptr)
        return;
    const auto p = ReadReals<5>(args, 2);
    const uint32_t colour = ReadColour(args, 7);
    const float alpha = RValue_GetFloatArg(args, 8);
    CInstance* instance = Instance_From(self);
    CurrentInstance current(instance != nullptr && instance->sprite_index == s->index ? instance : nullptr);
    s->Draw(frame, p[0], p[1], p[2], p[3], p[4], colour, alpha);
}

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t frame = FrameM(self, args);
    if (const CSprite* s = Checked(args, REFUSE_VECTOR | REFUSE_SKELETON, "draw_sprite_general")) {
        const auto p = ReadReals<9>(args, 2);
        const uint32_t c1 = ReadColour(args, 11), c2 = ReadColour(args, 12), c3 = ReadColour(args, 13),
                       c4 = ReadColour(args, 14);
        s->DrawGeneral(frame, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], c1, c2, c3, c4,
                       RValue_GetFloatArg(args, 15));
    }
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t frame = FrameM(self, args);
    if (const CSprite* s = Checked(args, REFUSE_VECTOR | REFUSE_SKELETON, "draw_sprite_part")) {
        const auto p = ReadReals<6>(args, 2);
        s->DrawPart(frame, p[0], p[1], p[2], p[3], p[4], p[5], 1, 1, kWhite, Draw_GetAlpha());
    }
}

void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t frame = FrameM(self, args);
    if (const CSprite* s = Checked(args, REFUSE_VECTOR | REFUSE_SKELETON, "draw_sprite_part_ext")) {
        const auto p = ReadReals<8>(args, 2);
        const uint32_t colour = ReadColour(args, 10);
        s->DrawPart(frame, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], colour, RValue_GetFloatArg(args, 11));
    }
}

void F_DrawSpritePos(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const int32_t frame = RValue_GetInt32Arg(args, 1); // rule P: passed on as it is
    const CSprite* s = Sprite_Lookup(index);
    if (s == nullptr) {
        Error_Report("Trying to draw non-existing sprite.");
        return;
    }
    if (s->type == SPRITE_VECTOR || s->type == SPRITE_SKELETON) {
        Error_Report("draw_sprite_pos: not supported for %s", s->type == SPRITE_VECTOR ? "vector sprites"
                                                                                        : "skeleton based sprites");
        return;
    }
    const auto p = ReadReals<9>(args, 2);
    s->DrawPos(frame, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t frame = FrameM(self, args);
    if (const CSprite* s = Checked(args, REFUSE_SKELETON, "draw_sprite_stretched")) {
        const auto p = ReadReals<4>(args, 2);
        s->DrawStretched(frame, p[0], p[1], p[2], p[3], kWhite, Draw_GetAlpha());
    }
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t frame = FrameM(self, args);
    if (const CSprite* s = Checked(args, REFUSE_SKELETON, "draw_sprite_stretched_ext")) {
        const auto p = ReadReals<4>(args, 2);
        const uint32_t colour = ReadColour(args, 6);
        s->DrawStretched(frame, p[0], p[1], p[2], p[3], colour, RValue_GetFloatArg(args, 7));
    }
}

// The tiled forms cover the current room; without one they read nothing.
void DrawTiled(CInstance* self, RValue* args, bool ext, const char* name)
{
    float roomWidth = 0, roomHeight = 0;
    if (g_DrawRoomArea == nullptr || !g_DrawRoomArea(&roomWidth, &roomHeight))
        return;
    const int32_t frame = FrameM(self, args);
    const CSprite* s = Checked(args, REFUSE_SKELETON, name);
    if (s == nullptr)
        return;
    const auto p = ReadReals<2>(args, 2);
    float xscale = 1, yscale = 1, alpha = 0;
    uint32_t colour = kWhite;
    if (ext) {
        xscale = RValue_GetFloatArg(args, 4);
        yscale = RValue_GetFloatArg(args, 5);
        colour = ReadColour(args, 6);
        alpha = RValue_GetFloatArg(args, 7);
    } else {
        alpha = Draw_GetAlpha();
    }
    s->DrawTiled(frame, p[0], p[1], xscale, yscale, true, true, 0, 0, roomWidth, roomHeight, colour, alpha);
}

void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawTiled(self, args, false, "draw_sprite_tiled");
}

void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawTiled(self, args, true, "draw_sprite_tiled_ext");
}

const BuiltinFunctionDef kSpriteDrawBuiltins[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
};

// The direct calls' frame: a negative one takes self's image index truncated.
float DirectFrame(CInstance* self, float frame)
{
    return frame < 0 ? std::trunc(Instance_GetImageIndex(self)) : frame;
}

const CSprite* DirectSprite(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr)
        Error_Report("Unable to render sprite %d\n", sprite);
    return s;
}

} // namespace

const BuiltinFunctionDef* SpriteDrawBuiltins_Table(int* count)
{
    *count = int(std::size(kSpriteDrawBuiltins));
    return kSpriteDrawBuiltins;
}

void Instance_DrawSelf(CInstance* instance)
{
    DrawSelf(instance);
}

void Sprite_DrawSimple(CInstance* self, int32_t sprite, float frame, float x, float y)
{
    if (const CSprite* s = DirectSprite(sprite))
        s->DrawSimple(DirectFrame(self, frame), x, y);
}

void Sprite_DrawExt(CInstance* self, int32_t sprite, float frame, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha)
{
    const CSprite* s = DirectSprite(sprite);
    if (s == nullptr)
        return;
    CInstance* instance = Instance_From(self);
    CurrentInstance current(instance != nullptr && instance->sprite_index == sprite ? instance : nullptr);
    s->Draw(DirectFrame(self, frame), x, y, xscale, yscale, angle, colour & 0xFFFFFFu, alpha);
}

void Sprite_DrawPart(CInstance* self, int32_t sprite, int32_t frame, float left, float top, float width,
                     float height, float x, float y)
{
    if (const CSprite* s = DirectSprite(sprite))
        s->DrawPart(frame < 0 ? FrameInt(DirectFrame(self, float(frame))) : frame, left, top, width, height, x, y, 1,
                    1, kWhite, Draw_GetAlpha());
}
