#include "draw/texture_draw.h"

#include "draw/primitives.h"
#include "gfx/batch.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"

#include <cmath>

namespace {

struct Corner {
    float x, y;
};

// Corner offsets from (x, y) rotated by the angle: x' = x + cos a px + sin a py,
// y' = y - sin a px + cos a py.
Corner Place(float x, float y, float px, float py, float c, float s) { return {x + c * px + s * py, y - s * px + c * py}; }

// Two triangles: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
void EmitQuad(const TextureRecord& r, const Corner p[4], float u0, float v0, float u1, float v1,
              const uint32_t colours[4])
{
    auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, r.texture, 24, 6));
    const float z = Draw_GetCurrentDepth();
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = {us[k], vs[k], colours[k], p[k].x, p[k].y, z};
    }
}

void Corners(float x, float y, float l, float t, float rgt, float b, float angle, float threshold, Corner p[4])
{
    const bool turn = std::fabs(angle) >= threshold;
    const float c = turn ? std::cos(angle) : 1.0f, s = turn ? std::sin(angle) : 0.0f;
    p[0] = Place(x, y, l, t, c, s);
    p[1] = Place(x, y, rgt, t, c, s);
    p[2] = Place(x, y, rgt, b, c, s);
    p[3] = Place(x, y, l, b, c, s);
}

uint32_t AlphaWord(uint32_t colour, float alpha)
{
    const int a = int(alpha * 255.0f);
    return (colour & 0xFFFFFFu) | uint32_t(a >= 256 ? 255 : a < 0 ? 0 : a) << 24;
}

// The texture of an entry, its width or height of 0 made 1 in the entry itself.
const TextureRecord* EntryTexture(void* entry, TexturePageEntry* e)
{
    if (!entry) return nullptr;
    *e = TPE_Get(entry);
    const TextureRecord* r = Texture_Prepare(e->texture, false, false, false, true);
    if (!r) return nullptr;
    if (e->cropWidth == 0) TPE_SetField(entry, 6, e->cropWidth = 1);
    if (e->cropHeight == 0) TPE_SetField(entry, 7, e->cropHeight = 1);
    return r;
}

} // namespace

bool TPE_DrawExt(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, float alpha)
{
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    const uint32_t* colours = Draw_QuadColours(colour, alpha);
    const float l = (e.xOffset - xOrigin) * xScale, t = (e.yOffset - yOrigin) * yScale;
    Corner p[4];
    Corners(x, y, l, t, l + e.cropWidth * xScale, t + e.cropHeight * yScale, angle, 0.001f, p);
    EmitQuad(*r, p, e.x * r->rcpWidth, e.y * r->rcpHeight, (e.x + e.width) * r->rcpWidth,
             (e.y + e.height) * r->rcpHeight, colours);
    return true;
}

bool TPE_DrawPart(void* entry, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, float angle, uint32_t colour, float alpha)
{
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    const float c = std::cos(angle), s = std::sin(angle);
    float startX = left - e.xOffset, startY = top - e.yOffset;
    if (left < e.xOffset) {
        const float d = e.xOffset - left;
        startX = 0;
        width -= d;
        x += d * xScale * c;
        y -= d * xScale * s;
    }
    if (top < e.yOffset) {
        const float d = e.yOffset - top;
        startY = 0;
        height -= d;
        x += d * yScale * s;
        y += d * yScale * c;
    }
    if (startX + width > e.cropWidth) width = e.cropWidth - startX;
    if (startY + height > e.cropHeight) height = e.cropHeight - startY;
    if (width <= 0 || height <= 0) return true;
    Corner p[4];
    Corners(x, y, 0, 0, width * xScale, height * yScale, angle, 0.001f, p);
    const float rx = float(e.width) / e.cropWidth, ry = float(e.height) / e.cropHeight;
    // Top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
    const Corner order[4] = {p[0], p[1], p[2], p[3]};
    auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, r->texture, 24, 6));
    const uint32_t* colours = Draw_QuadColours(colour, alpha);
    const float z = Draw_GetCurrentDepth();
    const float u0 = (startX * rx + e.x) * r->rcpWidth, u1 = ((startX + width) * rx + e.x) * r->rcpWidth;
    const float v0 = (startY * ry + e.y) * r->rcpHeight, v1 = ((startY + height) * ry + e.y) * r->rcpHeight;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    static const int kOrder[6] = {0, 1, 3, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = {us[k], vs[k], colours[k], order[k].x, order[k].y, z};
    }
    return true;
}

bool Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha)
{
    if (!Texture_EnsureLoaded(id, false, false, false, true)) return false;
    TextureRecord* r = Texture_GetRecord(id);
    if (r->width == 0 || r->height == 0) {
        r->width = r->height = 8;
        r->rcpWidth = r->rcpHeight = 0.125f;
    }
    const uint32_t c = AlphaWord(colour, alpha);
    const uint32_t colours[4] = {c, c, c, c};
    const float l = -xOrigin * xScale, t = -yOrigin * yScale;
    Corner p[4];
    Corners(x, y, l, t, l + r->width * xScale, t + r->height * yScale, angle, 0.001f, p);
    EmitQuad(*r, p, 0, 0, r->width * r->rcpWidth, r->height * r->rcpHeight, colours);
    return true;
}
