// Drawing tilemaps and single tiles from their tile sets' textures. A tile
// set whose texture is used whole, or whose page entry is uncropped, draws
// through the batch directly (a tilemap only over the visible cells);
// otherwise each tile is drawn as a part of the image.
#include "room/room_draw.h"

#include "draw/primitives.h"
#include "gfx/batch.h"
#include "gfx/gr_texture.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "room/background.h"
#include "room/layers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kMirror = 0x10000000u, kFlip = 0x20000000u, kRotate = 0x40000000u, kIndexMask = 0x7FFFFu;
constexpr int32_t kTilesPerChunk = 16384 / 6;

// How a tile set draws: its texture, texel size, page offset and the
// page's scale against the image, and whether the batched path applies.
struct TileSource {
    GRTexture* texture = nullptr;
    float texelX = 0, texelY = 0;
    float pageX = 0, pageY = 0;
    float fx = 1, fy = 1;
    bool batched = false;
};

bool Source(const CBackgroundImage& b, TileSource* s)
{
    if (b.pageEntry == nullptr) {
        // The image's own texture, used whole.
        const TextureRecord* r = b.textureIndex >= 0 && Texture_EnsureLoaded(b.textureIndex, true, false, false, true)
                                     ? Texture_Prepare(b.textureIndex, false, false, false, true)
                                     : nullptr;
        if (r == nullptr || b.width <= 0 || b.height <= 0)
            return false;
        *s = TileSource{r->texture, 1.0f / float(b.width), 1.0f / float(b.height), 0, 0, 1, 1, true};
        return true;
    }
    const TexturePageEntry e = TPE_Get(b.pageEntry);
    const TextureRecord* r = Texture_Prepare(e.texture, false, false, false, true);
    if (r == nullptr || e.original_width <= 0 || e.original_height <= 0)
        return false;
    s->texture = r->texture;
    s->texelX = r->rcpWidth;
    s->texelY = r->rcpHeight;
    s->pageX = e.x;
    s->pageY = e.y;
    s->fx = float(e.w) / float(e.original_width);
    s->fy = float(e.h) / float(e.original_height);
    s->batched = e.x_offset == 0 && e.y_offset == 0 && e.crop_width == e.original_width &&
                 e.crop_height == e.original_height;
    return true;
}

// The tile that cell index `index` shows at animation frame `frame`; 0: none.
uint32_t TileAt(const CBackgroundImage& b, uint32_t index, int32_t frame)
{
    return index == 0 ? 0 : b.AnimationFrame(int32_t(index), frame);
}

// Texture coordinates of tile k: left, top, right, bottom.
void TileUVs(const CBackgroundImage& b, const TileSource& s, uint32_t k, float uv[4])
{
    const int32_t columns = std::max(b.columns, 1);
    const float col = float(k % uint32_t(columns)), row = float(k / uint32_t(columns));
    uv[0] = col * float(b.tileWidth + 2 * b.borderX) * s.texelX * s.fx + s.pageX * s.texelX +
            float(b.borderX) * s.texelX * s.fx;
    uv[1] = row * float(b.tileHeight + 2 * b.borderY) * s.texelY * s.fy + s.pageY * s.texelY +
            float(b.borderY) * s.texelY * s.fy;
    uv[2] = uv[0] + float(b.tileWidth) * s.texelX * s.fx;
    uv[3] = uv[1] + float(b.tileHeight) * s.texelY * s.fy;
}

// Six vertices of one cell: (top-left, top-right, bottom-left) and
// (bottom-left, top-right, bottom-right), with the cell bits applied.
void WriteCell(DrawVertex24* v, const float uv[4], uint32_t cell, float x0, float y0, float x1, float y1, float z,
               uint32_t colour)
{
    float l = uv[0], r = uv[2], t = uv[1], b = uv[3];
    if (cell & kMirror)
        std::swap(l, r);
    if (cell & kFlip)
        std::swap(t, b);
    struct UV {
        float u, v;
    } tl{l, t}, tr{r, t}, bl{l, b}, br{r, b};
    if (cell & kRotate) {
        tl = {l, b};
        tr = {l, t};
        bl = {r, b};
        br = {r, t};
    }
    v[0] = {tl.u, tl.v, colour, x0, y0, z};
    v[1] = {tr.u, tr.v, colour, x1, y0, z};
    v[2] = {bl.u, bl.v, colour, x0, y1, z};
    v[3] = v[2];
    v[4] = v[1];
    v[5] = {br.u, br.v, colour, x1, y1, z};
}

// One tile drawn as a part of the image, the cell bits by scale and angle.
void DrawTilePart(const CBackgroundImage& b, const TileSource& s, uint32_t k, uint32_t cell, float x, float y,
                  uint32_t colour, float alpha)
{
    const int32_t columns = std::max(b.columns, 1);
    const float left = float(k % uint32_t(columns)) * float(b.tileWidth + 2 * b.borderX) * s.fx + float(b.borderX) * s.fx;
    const float top = float(k / uint32_t(columns)) * float(b.tileHeight + 2 * b.borderY) * s.fy + float(b.borderY) * s.fy;
    const float m = (cell & kMirror) ? -1.0f : 1.0f, f = (cell & kFlip) ? -1.0f : 1.0f;
    const float w = float(b.tileWidth), h = float(b.tileHeight);
    const bool rotated = (cell & kRotate) != 0;
    const float sx = rotated ? h / 2 + f * h / 2 : w / 2 - m * w / 2;
    const float sy = rotated ? w / 2 - m * w / 2 : h / 2 - f * h / 2;
    b.Draw(left, top, w * s.fx, h * s.fy, x + sx, y + sy, m / s.fx, f / s.fy, rotated ? -90.0f : 0.0f, colour,
           colour, colour, colour, alpha);
}

void DrawTilemap(const RoomVisibleRect& visible, CLayer* layer, CLayerTilemapElement* map, float x, float y,
                 float depth)
{
    const CBackgroundImage* b = Background_Get(map->tileset);
    TileSource s;
    if (b == nullptr || map->cells == nullptr || b->tileWidth <= 0 || b->tileHeight <= 0 || !Source(*b, &s))
        return;
    if (layer != nullptr) {
        x = map->x + layer->xOffset;
        y = map->y + layer->yOffset;
        depth = Draw_GetCurrentDepth();
    }
    const uint32_t mask = map->mask & g_TileGlobalMask;
    const int32_t frame = b->framesPerTile > 0 ? int32_t(map->frame) % b->framesPerTile : 0;
    const float tw = float(b->tileWidth), th = float(b->tileHeight);
    if (!s.batched) {
        for (int32_t r = 0; r < map->height; ++r)
            for (int32_t c = 0; c < map->width; ++c) {
                const uint32_t cell = map->cells[int64_t(r) * map->width + c] & mask;
                if (const uint32_t k = TileAt(*b, cell & kIndexMask, frame))
                    DrawTilePart(*b, s, k, cell, x + float(c) * tw, y + float(r) * th, 0xFFFFFFu, 1.0f);
            }
        return;
    }
    const auto first = [](float lo, float at, float size) { return std::max(0, int32_t((lo - std::trunc(at)) / size)); };
    const auto last = [](float hi, float at, float size, int32_t n) {
        return std::min(n, int32_t((hi - std::trunc(at) + size) / size));
    };
    const int32_t c0 = first(visible.left, x, tw), c1 = last(visible.right, x, tw, map->width);
    const int32_t r0 = first(visible.top, y, th), r1 = last(visible.bottom, y, th, map->height);
    if (c0 >= c1 || r0 >= r1)
        return;
    int64_t left = int64_t(c1 - c0) * (r1 - r0);
    DrawVertex24* v = nullptr;
    int32_t room = 0;
    for (int32_t r = r0; r < r1; ++r)
        for (int32_t c = c0; c < c1; ++c, --left) {
            const uint32_t cell = map->cells[int64_t(r) * map->width + c] & mask;
            const uint32_t k = TileAt(*b, cell & kIndexMask, frame);
            if (k == 0)
                continue;
            if (room == 0) {
                // Reserved by the cells still to visit, at most a chunk at a time.
                room = int32_t(std::min<int64_t>(left, kTilesPerChunk));
                v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, s.texture, 24, room * 6));
                if (v == nullptr)
                    return;
            }
            float uv[4];
            TileUVs(*b, s, k, uv);
            const float x0 = float(c) * tw + x, y0 = float(r) * th + y;
            WriteCell(v, uv, cell, x0, y0, x0 + tw, y0 + th, depth, 0xFFFFFFFFu);
            v += 6;
            --room;
        }
    if (room > 0)
        GR_Batch_Unreserve(room * 6);
}

void DrawTile(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth)
{
    const CBackgroundImage* b = Background_Get(tileset);
    TileSource s;
    if (b == nullptr || b->tileWidth <= 0 || b->tileHeight <= 0 || !Source(*b, &s))
        return;
    frame = b->framesPerTile > 0 ? frame % b->framesPerTile : 0;
    if (frame < 0)
        frame += b->framesPerTile;
    const uint32_t colour = Draw_GetColour() & 0xFFFFFFu;
    if (!s.batched) {
        const uint32_t cell = data & g_TileGlobalMask;
        if (const uint32_t k = TileAt(*b, cell & kIndexMask, frame))
            DrawTilePart(*b, s, k, cell, x, y, colour, Draw_GetAlpha());
        return;
    }
    const uint32_t k = TileAt(*b, data & kIndexMask, frame);
    if (k == 0)
        return;
    auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, s.texture, 24, 6));
    if (v == nullptr)
        return;
    float uv[4];
    TileUVs(*b, s, k, uv);
    WriteCell(v, uv, data, x, y, x + float(b->tileWidth), y + float(b->tileHeight), depth,
              colour | Draw_GetAlphaByte() << 24);
}

} // namespace

void RoomDraw_InstallTileHooks()
{
    g_LayerDrawHooks.tilemapDraw = DrawTilemap;
    g_LayerDrawHooks.tileDraw = DrawTile;
}
