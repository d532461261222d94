#include "draw/texture_draw.h"

#include "draw/primitives.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

struct Corner {
    float x, y;
};

// The four corners (top-left, top-right, bottom-right, bottom-left) of a
// rectangle of offsets from (x, y), turned by the angle when its magnitude
// reaches the threshold: (px, py) goes to (x + cos a px + sin a py, y - sin a px + cos a py).
void Corners(float x, float y, float l, float t, float r, float b, float angle, float threshold, Corner p[4])
{
    const bool turn = std::fabs(angle) >= threshold;
    const float c = turn ? std::cos(angle) : 1.0f, s = turn ? std::sin(angle) : 0.0f;
    const float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) p[i] = {x + c * px[i] + s * py[i], y - s * px[i] + c * py[i]};
}

// Six vertices of a quad, corners taken in the given order.
const int kTopLeftFirst[6] = {0, 1, 2, 2, 3, 0};
const int kSplitLeft[6] = {0, 1, 3, 1, 2, 3};

void EmitQuad(GRTexture* texture, const Corner p[4], float u0, float v0, float u1, float v1,
              const uint32_t colours[4], const int order[6])
{
    auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
    const float z = Draw_GetCurrentDepth();
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        v[i] = {us[k], vs[k], colours[k], p[k].x, p[k].y, z};
    }
}

// An unturned quad: x0, y0 its top-left corner, x1, y1 its bottom-right; the
// six vertices in EmitQuad's top-left-first order, stored straight.
void EmitRect(GRTexture* texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              const uint32_t colours[4])
{
    const uint32_t c0 = colours[0], c1 = colours[1], c2 = colours[2], c3 = colours[3];
    auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
    const float z = Draw_GetCurrentDepth();
    // The shared corners are stored again from their values: copying a vertex
    // just written (v[3] = v[2]) reads it back across the narrower stores that
    // made it, which stalls.
    v[0] = {u0, v0, c0, x0, y0, z};
    v[1] = {u1, v0, c1, x1, y0, z};
    v[2] = {u1, v1, c2, x1, y1, z};
    v[3] = {u1, v1, c2, x1, y1, z};
    v[4] = {u0, v1, c3, x0, y1, z};
    v[5] = {u0, v0, c0, x0, y0, z};
}

uint8_t AlphaTruncated(float alpha)
{
    const int a = int(alpha * 255.0f);
    return uint8_t(a >= 256 ? 255 : a < 0 ? 0 : a);
}

uint8_t AlphaRounded(float alpha) { return uint8_t(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f))); }

uint32_t WithAlpha(uint32_t colour, uint8_t a) { return (colour & 0xFFFFFFu) | uint32_t(a) << 24; }

// The texture of an entry (read whole into e), its target width or height of
// 0 made 1 in the entry itself.
const TextureRecord* EntryTexture(void* entry, TexturePageEntry* e)
{
    if (!entry) return nullptr;
    TPE_Read(entry, e);
    const TextureRecord* r = Texture_Prepare(e->texture, false, false, false, true);
    if (!r) return nullptr;
    if (e->crop_width == 0) TPE_SetField(entry, 6, e->crop_width = 1);
    if (e->crop_height == 0) TPE_SetField(entry, 7, e->crop_height = 1);
    return r;
}

const TextureRecord* ReadyTexture(int id)
{
    return Texture_EnsureLoaded(id, false, false, false, true) ? Texture_GetRecord(id) : nullptr;
}

// A part of a frame cut to the entry's target rectangle: the moved position,
// the quad's size and the source coordinates; false when nothing is left.
struct Part {
    float x, y, width, height, u0, v0, u1, v1;
};
bool CropPart(const TexturePageEntry& e, const TextureRecord& r, float left, float top, float w, float h, float x,
              float y, float xScale, float yScale, float angle, Part* out)
{
    const float c = std::cos(angle), s = std::sin(angle);
    float startX = left - e.x_offset, startY = top - e.y_offset;
    if (left < e.x_offset) {
        const float d = e.x_offset - left;
        startX = 0;
        w -= d;
        x += d * xScale * c;
        y -= d * xScale * s;
    }
    if (top < e.y_offset) {
        const float d = e.y_offset - top;
        startY = 0;
        h -= d;
        x += d * yScale * s;
        y += d * yScale * c;
    }
    if (startX + w > e.crop_width) w = e.crop_width - startX;
    if (startY + h > e.crop_height) h = e.crop_height - startY;
    if (w <= 0 || h <= 0) return false;
    const float rx = float(e.w) / e.crop_width, ry = float(e.h) / e.crop_height;
    *out = {x,
            y,
            w * xScale,
            h * yScale,
            (startX * rx + e.x) * r.rcpWidth,
            (startY * ry + e.y) * r.rcpHeight,
            ((startX + w) * rx + e.x) * r.rcpWidth,
            ((startY + h) * ry + e.y) * r.rcpHeight};
    return true;
}

// A rectangle of a whole texture at (x, y), for the part and general forms.
bool DrawTexturePart(int id, float left, float top, float w, float h, float x, float y, float xScale, float yScale,
                     float angle, float threshold, const uint32_t colours[4])
{
    const TextureRecord* r = ReadyTexture(id);
    if (!r) return false;
    Corner p[4];
    Corners(x, y, 0, 0, w * xScale, h * yScale, angle, threshold, p);
    EmitQuad(r->texture, p, left * r->rcpWidth, top * r->rcpHeight, (left + w) * r->rcpWidth,
             (top + h) * r->rcpHeight, colours, kTopLeftFirst);
    return true;
}

// One column or row of tiles: where it starts and how many there are.
struct Run {
    float start;
    int count;
};

} // namespace

// --- texture-page entries ----------------------------------------------------------

bool TPE_DrawExt(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, float alpha)
{
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    const uint32_t* colours = Draw_QuadColours(colour, alpha);
    const float l = (e.x_offset - xOrigin) * xScale, t = (e.y_offset - yOrigin) * yScale;
    Corner p[4];
    Corners(x, y, l, t, l + e.crop_width * xScale, t + e.crop_height * yScale, angle, 0.001f, p);
    EmitQuad(r->texture, p, e.x * r->rcpWidth, e.y * r->rcpHeight, (e.x + e.w) * r->rcpWidth,
             (e.y + e.h) * r->rcpHeight, colours, kTopLeftFirst);
    return true;
}

bool TPE_DrawPart(void* entry, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, float angle, uint32_t colour, float alpha)
{
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    Part q;
    if (!CropPart(e, *r, left, top, width, height, x, y, xScale, yScale, angle, &q)) return true;
    Corner p[4];
    Corners(q.x, q.y, 0, 0, q.width, q.height, angle, 0.001f, p);
    EmitQuad(r->texture, p, q.u0, q.v0, q.u1, q.v1, Draw_QuadColours(colour, alpha), kSplitLeft);
    return true;
}

bool TPE_DrawGeneral(void* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha)
{
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    Part q;
    if (!CropPart(e, *r, left, top, width, height, x, y, xScale, yScale, angle, &q)) return true;
    const uint8_t a = AlphaRounded(alpha);
    uint32_t colours[4] = {WithAlpha(c1, a), WithAlpha(c2, a), WithAlpha(c3, a), WithAlpha(c4, a)};
    if (Draw_GetCornerId()) {
        // The corner number in bit 0 (red) and bit 16 (blue).
        static const uint32_t kCorner[4] = {0, 1, 0x10000, 0x10001};
        for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x10001u) | kCorner[i];
    }
    Corner p[4];
    Corners(q.x, q.y, 0, 0, q.width, q.height, angle, 0.0001f, p);
    EmitQuad(r->texture, p, q.u0, q.v0, q.u1, q.v1, colours, kTopLeftFirst);
    return true;
}

bool TPE_DrawPos(void* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha)
{
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    const Corner p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    EmitQuad(r->texture, p, e.x * r->rcpWidth, e.y * r->rcpHeight, (e.x + e.w) * r->rcpWidth,
             (e.y + e.h) * r->rcpHeight, Draw_QuadColours(colour, alpha), kTopLeftFirst);
    return true;
}

bool TPE_DrawPlain(void* entry, float x, float y)
{
    // TPE_DrawExt at scale 1, no turn, white and the drawing alpha.
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    const float l = e.x_offset, t = e.y_offset;
    EmitRect(r->texture, x + l, y + t, x + (l + e.crop_width), y + (t + e.crop_height), e.x * r->rcpWidth,
             e.y * r->rcpHeight, (e.x + e.w) * r->rcpWidth, (e.y + e.h) * r->rcpHeight,
             Draw_QuadColours(0xFFFFFF, Draw_GetAlpha()));
    return true;
}

bool TPE_DrawTiled(void* entry, float, float, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                   uint32_t colour, float alpha)
{
    if (!entry || std::fabs(xScale) < 0.0001f || std::fabs(yScale) < 0.0001f) return false;
    TexturePageEntry e;
    const TextureRecord* r = EntryTexture(entry, &e);
    if (!r) return false;
    // (Games of major version 2 drawn through a camera that is not an
    // axis-aligned 2D one draw a single frame here once the cameras say so.)
    if (!tileX && !tileY) return TPE_DrawExt(entry, 0, 0, x, y, xScale, yScale, 0, colour, alpha);
    const GRCullRect& view = Graphics_GetCullRect();
    const float sx = e.original_width * std::fabs(xScale), sy = e.original_height * std::fabs(yScale);
    auto run = [](bool tile, float at, float step, float from, float to) {
        if (!tile || step <= 0) return Run{at, 1};
        return Run{std::fmod(at - from, step) + from - step, int((to - from + step - 1) / step + 2)};
    };
    const Run cols = run(tileX, x, sx, view.left, view.right), rows = run(tileY, y, sy, view.top, view.bottom);
    const uint32_t* colours = Draw_QuadColours(colour, alpha);
    const float u0 = e.x * r->rcpWidth, v0 = e.y * r->rcpHeight;
    const float u1 = (e.x + e.w) * r->rcpWidth, v1 = (e.y + e.h) * r->rcpHeight;
    const float w = e.crop_width * xScale, h = e.crop_height * yScale;
    // Bottom-left, top-left, top-right, top-right, bottom-right, bottom-left;
    // reserved in pieces of at most 16,380 vertices.
    static const int kOrder[6] = {3, 0, 1, 1, 2, 3};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    const float z = Draw_GetCurrentDepth();
    const int64_t total = int64_t(cols.count) * rows.count;
    int64_t done = 0;
    while (done < total) {
        const int n = int(std::min<int64_t>(total - done, 16384 / 6));
        auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, r->texture, 24, n * 6));
        for (int i = 0; i < n; ++i, ++done) {
            const float tx = cols.start + float(done % cols.count) * sx + e.x_offset * std::fabs(xScale);
            const float ty = rows.start + float(done / cols.count) * sy + e.y_offset * std::fabs(yScale);
            const Corner p[4] = {{tx, ty}, {tx + w, ty}, {tx + w, ty + h}, {tx, ty + h}};
            for (int k = 0; k < 6; ++k) {
                const int c = kOrder[k];
                v[i * 6 + k] = {us[c], vs[c], colours[c], p[c].x, p[c].y, z};
            }
        }
    }
    return true;
}

// --- whole textures ------------------------------------------------------------------

bool Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha)
{
    if (!Texture_EnsureLoaded(id, false, false, false, true)) return false;
    TextureRecord* r = Texture_GetRecord(id);
    if (r->width == 0 || r->height == 0) {
        r->width = r->height = 8;
        r->rcpWidth = r->rcpHeight = 0.125f;
    }
    const uint32_t c = WithAlpha(colour, AlphaTruncated(alpha));
    const uint32_t colours[4] = {c, c, c, c};
    const float l = -xOrigin * xScale, t = -yOrigin * yScale;
    Corner p[4];
    Corners(x, y, l, t, l + r->width * xScale, t + r->height * yScale, angle, 0.001f, p);
    EmitQuad(r->texture, p, 0, 0, r->width * r->rcpWidth, r->height * r->rcpHeight, colours, kTopLeftFirst);
    return true;
}

bool Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, float angle, uint32_t colour, float alpha)
{
    const uint32_t c = WithAlpha(colour, AlphaTruncated(alpha));
    const uint32_t colours[4] = {c, c, c, c};
    return DrawTexturePart(id, left, top, width, height, x, y, xScale, yScale, angle, 0.001f, colours);
}

bool Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                         uint32_t c4, float alpha)
{
    const uint8_t a = AlphaTruncated(alpha);
    const uint32_t colours[4] = {WithAlpha(c1, a), WithAlpha(c2, a), WithAlpha(c3, a), WithAlpha(c4, a)};
    return DrawTexturePart(id, left, top, width, height, x, y, xScale, yScale, angle, 0.0001f, colours);
}

bool Texture_DrawPlain(int id, float x, float y)
{
    const TextureRecord* r = ReadyTexture(id);
    if (!r) return false;
    EmitRect(r->texture, x, y, x + r->width, y + r->height, 0, 0, r->width * r->rcpWidth, r->height * r->rcpHeight,
             Draw_QuadColours(0xFFFFFF, Draw_GetAlpha()));
    return true;
}

bool Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha)
{
    const TextureRecord* r = ReadyTexture(id);
    if (!r) return false;
    const int w = int(r->width * xScale), h = int(r->height * yScale);
    if (w <= 0 || h <= 0) return false;
    const uint32_t c = WithAlpha(colour, AlphaRounded(alpha));
    // The first tile that reaches into the area.
    auto start = [](bool tile, float at, int step, float areaStart) {
        float s = float(std::lround(at));
        if (!tile) return s;
        s = std::fmod(s, float(step));
        if (s > 0) s -= float(step);
        while (areaStart > s + float(step)) s += float(step);
        return s;
    };
    const float qw = r->width * xScale, qh = r->height * yScale;
    const float u1 = r->width * r->rcpWidth, v1 = r->height * r->rcpHeight;
    for (float t = start(tileY, y, h, areaTop); t < areaTop + areaHeight; t += float(h)) {
        for (float s = start(tileX, x, w, areaLeft); s < areaLeft + areaWidth; s += float(w)) {
            const float x0 = s - xOrigin * xScale, y0 = t - yOrigin * yScale;
            auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLEFAN, r->texture, 24, 4));
            const float z = Draw_GetCurrentDepth();
            v[0] = {0, 0, c, x0, y0, z};
            v[1] = {u1, 0, c, x0 + qw, y0, z};
            v[2] = {u1, v1, c, x0 + qw, y0 + qh, z};
            v[3] = {0, v1, c, x0, y0 + qh, z};
            if (!tileX) break;
        }
        if (!tileY) break;
    }
    return true;
}

void TPE_GetUVs(const void* entry, float out[8])
{
    static const float kDefaults[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    std::copy(kDefaults, kDefaults + 8, out);
    if (entry == nullptr)
        return;
    const TexturePageEntry e = TPE_Get(entry);
    const TextureRecord* r = Texture_Prepare(e.texture, false, false, false, true);
    if (r == nullptr)
        return;
    const float rw = 1.0f / float(r->width > 0 ? r->width : 1), rh = 1.0f / float(r->height > 0 ? r->height : 1);
    out[0] = float(e.x) * rw;
    out[1] = float(e.y) * rh;
    out[2] = float(e.x + e.crop_width) * rw;
    out[3] = float(e.y + e.crop_height) * rh;
    out[4] = e.x_offset;
    out[5] = e.y_offset;
    out[6] = e.original_width != 0 ? float(e.w) / float(e.original_width) : 1.0f;
    out[7] = e.original_height != 0 ? float(e.h) / float(e.original_height) : 1.0f;
}
