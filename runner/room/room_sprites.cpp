// What room drawing asks of sprites: existence, the default drawing of an
// instance without a Draw event, sprite elements, tiles and tiled
// backgrounds; and the current room's area for the tiled drawing built-ins.
#include "room/view.h"
#include "room/room_draw.h"

#include "core/instance.h"
#include "draw/sprite.h"
#include "room/room.h"
#include "room/room_table.h"

namespace {

void InstanceDrawSelf(CInstance* instance, bool plain)
{
    const CSprite* s = Sprite_Lookup(instance->sprite_index);
    if (s == nullptr)
        return;
    if (plain)
        s->DrawInstancePlain(instance);
    else
        s->DrawInstance(instance);
}

void SpriteDraw(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t blend, float alpha)
{
    if (const CSprite* s = Sprite_Lookup(sprite))
        s->Draw(frame, x, y, xscale, yscale, angle, blend, alpha);
}

void SpriteDrawPart(int32_t sprite, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                    float xscale, float yscale, uint32_t blend, float alpha)
{
    if (const CSprite* s = Sprite_Lookup(sprite))
        s->DrawPart(0, float(left), float(top), float(width), float(height), x, y, xscale, yscale, blend, alpha);
}

void SpriteDrawTiled(int32_t sprite, float frame, float x, float y, float xscale, float yscale, bool htiled,
                     bool vtiled, const RoomVisibleRect& visible, uint32_t blend, float alpha)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr)
        return;
    const double f = frame;
    const int32_t whole = f > -2147483648.0 && f < 2147483647.0 ? int32_t(f) : 0;
    s->DrawTiled(whole, x, y, xscale, yscale, htiled, vtiled, visible.left, visible.top, visible.right - visible.left,
                 visible.bottom - visible.top, blend, alpha);
}

bool NineSlice(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    return s != nullptr && s->nineslice != nullptr && s->nineslice->enabled;
}

int32_t Width(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    return s != nullptr ? s->width : 0;
}

int32_t Height(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    return s != nullptr ? s->height : 0;
}

} // namespace

void RoomDraw_InstallSpriteHooks()
{
    LayerDrawHooks& h = g_LayerDrawHooks;
    h.spriteExists = Sprite_Exists;
    h.instanceDrawSelf = InstanceDrawSelf;
    h.spriteDraw = SpriteDraw;
    h.spriteDrawPart = SpriteDrawPart;
    h.spriteDrawTiled = SpriteDrawTiled;
    h.spriteNineSlice = NineSlice;
    h.spriteWidth = Width;
    h.spriteHeight = Height;
    g_DrawRoomArea = Room_RunningSize;
    g_DrawCurrentView = [] { return g_CurrentView; };
}
