// Drawing each kind of layer element. What needs sprites, tile-set
// textures, particle systems or sequences goes through g_LayerDrawHooks;
// a background without a sprite needs none of them and fills the target.
#include "room/room_draw.h"

#include "core/event_dispatch.h"
#include "core/instance.h"
#include "core/objects.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/render_state.h"
#include "gfx/window_geometry.h"
#include "room/background.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/console.h"

#include <algorithm>

namespace {

// Both set: the instance is driven and drawn by a sequence, not by its layer.
constexpr uint32_t kInstanceSequenceDriven = 0x800000 | INSTANCE_DRAWN_BY_SEQUENCE;

bool SpriteExists(int32_t sprite)
{
    return g_LayerDrawHooks.spriteExists != nullptr && g_LayerDrawHooks.spriteExists(sprite);
}

void DrawInstance(const RoomVisibleRect&, CLayer*, CLayerElementBase* element)
{
    CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
    if (instance == nullptr)
        return;
    const uint32_t flags = instance->flags;
    if ((flags & INSTANCE_VISIBLE) == 0 || (flags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING)) != 0 ||
        (flags & kInstanceSequenceDriven) == kInstanceSequenceDriven)
        return;
    Layer_DrawInstance(instance);
}

void DrawBackground(const RoomVisibleRect& visible, CLayer* layer, CLayerElementBase* element)
{
    Layer_DrawBackground(visible, layer, static_cast<CLayerBackgroundElement*>(element)->background);
}

// A part of a sprite at (x, y) without the layer offsets, when it meets the
// visible rectangle (tile-block items and legacy tiles).
void DrawTilePart(const RoomVisibleRect& visible, const CLayer* layer, int32_t sprite, float x, float y,
                  int32_t left, int32_t top, int32_t width, int32_t height, float xscale, float yscale,
                  uint32_t blend, float alpha)
{
    if (!SpriteExists(sprite) || g_LayerDrawHooks.spriteDrawPart == nullptr)
        return;
    const float x2 = x + float(width) * xscale, y2 = y + float(height) * yscale;
    if (std::max(x, x2) < visible.left || std::min(x, x2) > visible.right || std::max(y, y2) < visible.top ||
        std::min(y, y2) > visible.bottom)
        return;
    g_LayerDrawHooks.spriteDrawPart(sprite, left, top, width, height, layer->xOffset + x, layer->yOffset + y, xscale,
                                    yscale, blend, alpha);
}

void DrawTileBlock(const RoomVisibleRect& visible, CLayer* layer, CLayerElementBase* element)
{
    const auto* block = static_cast<const CLayerTileBlockElement*>(element);
    for (const CTileItemBlock* b = block->firstBlock; b != nullptr; b = b->next)
        for (int32_t i = 0; i < b->used; ++i) {
            const CTileBlockItem& t = b->items[i];
            if (t.visible)
                DrawTilePart(visible, layer, t.sprite, t.x, t.y, t.left, t.top, t.width, t.height, t.xscale,
                             t.yscale, t.blend, t.alpha);
        }
}

void DrawTile(const RoomVisibleRect& visible, CLayer* layer, CLayerElementBase* element)
{
    const auto* t = static_cast<const CLayerTileElement*>(element);
    if (t->visible)
        DrawTilePart(visible, layer, t->sprite, t->x, t->y, t->left, t->top, t->width, t->height, t->xscale,
                     t->yscale, t->blend, t->alpha);
}

void DrawSprite(const RoomVisibleRect&, CLayer* layer, CLayerElementBase* element)
{
    const auto* s = static_cast<const CLayerSpriteElement*>(element);
    if (SpriteExists(s->sprite) && g_LayerDrawHooks.spriteDraw != nullptr)
        g_LayerDrawHooks.spriteDraw(s->sprite, s->imageIndex, s->x + layer->xOffset, s->y + layer->yOffset,
                                    s->xscale, s->yscale, s->angle, s->blend, s->alpha);
}

void DrawTilemap(const RoomVisibleRect& visible, CLayer* layer, CLayerElementBase* element)
{
    auto* map = static_cast<CLayerTilemapElement*>(element);
    if (Background_Exists(map->tileset) && g_LayerDrawHooks.tilemapDraw != nullptr)
        g_LayerDrawHooks.tilemapDraw(visible, layer, map, map->x + layer->xOffset, map->y + layer->yOffset,
                                     Draw_GetCurrentDepth());
}

void DrawParticleSystem(const RoomVisibleRect&, CLayer*, CLayerElementBase* element)
{
    const auto* p = static_cast<const CLayerParticleElement*>(element);
    const LayerDrawHooks& h = g_LayerDrawHooks;
    if (h.particleSystemDrawsItself == nullptr || !h.particleSystemDrawsItself(p->systemId) ||
        h.particleSystemDraw == nullptr)
        return;
    // Scale, then turn, then move to (x, y); the layer offsets are not added.
    Matrix4 scale = Matrix_Identity(), turn, world;
    scale.at(0, 0) = p->xscale;
    scale.at(1, 1) = p->yscale;
    Matrix_BuildRotationZ(turn, p->angle);
    Matrix_Multiply(world, scale, turn);
    world.at(3, 0) += p->x;
    world.at(3, 1) += p->y;
    const Matrix4 saved = GR_Matrix(MATRIX_WORLD);
    GR_SetMatrix(MATRIX_WORLD, world);
    h.particleSystemDraw(p->systemId, p->blend, p->alpha);
    GR_SetMatrix(MATRIX_WORLD, saved);
}

void DrawSequence(const RoomVisibleRect& visible, CLayer* layer, CLayerElementBase* element)
{
    if (g_LayerDrawHooks.sequenceDraw != nullptr)
        g_LayerDrawHooks.sequenceDraw(visible, layer, static_cast<CLayerSequenceElement*>(element));
}

using ElementDraw = void (*)(const RoomVisibleRect&, CLayer*, CLayerElementBase*);
// By element kind, 1 to 8.
constexpr ElementDraw kElementDraw[9] = {
    nullptr, DrawBackground, DrawInstance, DrawTileBlock, DrawSprite, DrawTilemap, DrawParticleSystem, DrawTile,
    DrawSequence,
};

struct V16 {
    float x, y, z;
    uint32_t colour;
};

} // namespace

void Layer_DrawElement(const RoomVisibleRect& visible, CLayer* layer, CLayerElementBase* element)
{
    if (element->kind > 0 && element->kind <= kLayerElementSequence)
        kElementDraw[element->kind](visible, layer, element);
}

void Layer_DrawBackground(const RoomVisibleRect& visible, CLayer* layer, CLayerBackground* background)
{
    if (background == nullptr || !background->visible)
        return;
    const int32_t sprite = background->sprite;
    if (!SpriteExists(sprite)) {
        Layer_FillTarget(background->blend, background->alpha);
        return;
    }
    const LayerDrawHooks& h = g_LayerDrawHooks;
    float xscale = background->xscale, yscale = background->yscale;
    const CRoom* room = g_RunRoom;
    const int32_t width = h.spriteWidth != nullptr ? h.spriteWidth(sprite) : 0;
    const int32_t height = h.spriteHeight != nullptr ? h.spriteHeight(sprite) : 0;
    if (background->stretch && room != nullptr && width > 0 && height > 0) {
        xscale = float(room->width) / float(width);
        yscale = float(room->height) / float(height);
    }
    // Logged, not raised: the background still draws, tiled.
    if (h.spriteNineSlice != nullptr && h.spriteNineSlice(sprite))
        ErrorConsole.Output("Background can't draw sprites that have nine-slice drawing enabled\n");
    if (h.spriteDrawTiled != nullptr)
        h.spriteDrawTiled(sprite, background->imageIndex, layer != nullptr ? layer->xOffset : 0.0f,
                          layer != nullptr ? layer->yOffset : 0.0f, xscale, yscale, background->htiled,
                          background->vtiled, visible, background->blend, background->alpha);
}

void Layer_DrawInstance(CInstance* instance)
{
    if (instance->object == nullptr)
        return;
    if (instance->object->HasEvent(EVENT_DRAW, 0)) {
        struct Drawing {
            CInstance* saved = g_DrawingInstance;
            explicit Drawing(CInstance* i) { g_DrawingInstance = i; }
            ~Drawing() { g_DrawingInstance = saved; }
        } drawing(instance);
        Event_Perform(instance, instance, EVENT_DRAW, 0);
    } else if (SpriteExists(instance->sprite_index) && g_LayerDrawHooks.instanceDrawSelf != nullptr) {
        g_LayerDrawHooks.instanceDrawSelf(instance, (instance->flags & INSTANCE_PLAIN_DRAW) != 0);
    }
}

void Layer_FillTarget(uint32_t colour, float alpha)
{
    GR_Batch_Flush();
    const Matrix4 saved[3] = {GR_Matrix(MATRIX_WORLD), GR_Matrix(MATRIX_VIEW), GR_Matrix(MATRIX_PROJECTION)};
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);
    RenderStateManager& states = g_RenderStateManager;
    states.PushStates();
    states.SetState(RS_CullMode, 0); // none
    states.SetState(RS_FogEnable, 0);
    const float scaled = alpha * 255.0f;
    const uint32_t a = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : uint32_t(scaled);
    const uint32_t word = (colour & 0xFFFFFFu) | (a << 24);
    // Clip-space corners: the whole port whatever the view.
    auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, nullptr, sizeof(V16), 4));
    if (v != nullptr) {
        v[0] = {-1.0f, -1.0f, 1.0f, word};
        v[1] = {-1.0f, 1.0f, 1.0f, word};
        v[2] = {1.0f, -1.0f, 1.0f, word};
        v[3] = {1.0f, 1.0f, 1.0f, word};
    }
    GR_Batch_Flush();
    GR_SetMatrices(&saved[0], &saved[1], &saved[2]);
    states.PopStates(false);
}
