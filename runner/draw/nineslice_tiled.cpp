// The tiled forms of nine-slice drawing: the edges and the centre repeated,
// repeated mirrored or drawn once at their source size. The triangles depend
// only on the target size, the frame and the settings, so they are kept in
// the settings object and rebuilt when any of those changes.
#include "draw/sprite.h"

#include "draw/primitives.h"
#include "gfx/batch.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Where a frame's pixels lie: its page, the cropped part of the frame the
// page holds and where that part sits on the page.
struct TiledSource {
    const TextureRecord* page = nullptr;
    float cropX = 0, cropY = 0, cropW = 0, cropH = 0;
    float pageX = 0, pageY = 0;
};

TiledSource TiledSourceOf(const CSprite& s, int32_t frame)
{
    TiledSource src;
    const SpriteFrameRef ref = s.GetFrame(frame);
    if (ref.entry != nullptr) {
        const TexturePageEntry e = TPE_Get(ref.entry);
        src.page = Texture_Prepare(e.texture, false, false, false, true);
        src.cropX = e.x_offset, src.cropY = e.y_offset, src.cropW = e.crop_width, src.cropH = e.crop_height;
        src.pageX = e.x, src.pageY = e.y;
    } else if (ref.texture >= 0) {
        src.page = Texture_Prepare(ref.texture, false, false, false, true);
        src.cropW = float(s.width), src.cropH = float(s.height);
    }
    if (src.page != nullptr && src.page->texture == nullptr)
        src.page = nullptr;
    return src;
}

// One axis of the grid: the three columns' source edges and target positions.
struct Axis {
    float source[4], target[4];
};

Axis AxisOf(float target, int32_t size, int32_t lead, int32_t trail)
{
    const float C = float(size - lead - trail);
    float a = float(lead), b = float(trail), scale = 0;
    if (float(lead) > target)
        a = target, b = 0;
    else if (target < float(lead + trail))
        b = target - float(lead);
    else
        scale = C != 0 ? (target - float(lead + trail)) / C : 0.0f;
    Axis out{{0, a, a + C, a + C + b}, {}};
    out.target[0] = 0;
    out.target[1] = a;
    out.target[2] = a + C * scale;
    out.target[3] = out.target[2] + b;
    return out;
}

struct Builder {
    CNineSliceData& n;
    float signX, signY;
    float rcpW, rcpH;
    const TiledSource& src;

    // A quad from target (x0, y0)-(x1, y1) and source (u0, v0)-(u1, v1) in frame pixels.
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
    {
        const float px[2] = {x0 * signX, x1 * signX}, py[2] = {y0 * signY, y1 * signY};
        const float tu[2] = {(u0 - src.cropX + src.pageX) * rcpW, (u1 - src.cropX + src.pageX) * rcpW};
        const float tv[2] = {(v0 - src.cropY + src.pageY) * rcpH, (v1 - src.cropY + src.pageY) * rcpH};
        // Corners top-left, top-right, bottom-left, bottom-right; mirrored grids turn the order around.
        static const int kSame[6] = {0, 1, 2, 2, 1, 3}, kMirrored[6] = {2, 1, 0, 3, 1, 2};
        const int* order = (signX == signY) ? kSame : kMirrored;
        for (int k = 0; k < 6; ++k) {
            const int c = order[k];
            n.cachedPositions.insert(n.cachedPositions.end(), {px[c & 1], py[c >> 1]});
            n.cachedUVs.insert(n.cachedUVs.end(), {tu[c & 1], tv[c >> 1]});
        }
    }

    // Mode 0: the source clipped to the crop, the target moved in proportion.
    void Stretched(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
    {
        const float cx0 = std::max(s0, src.cropX), cx1 = std::min(s1, src.cropX + src.cropW);
        const float cy0 = std::max(t0, src.cropY), cy1 = std::min(t1, src.cropY + src.cropH);
        if (cx1 <= cx0 || cy1 <= cy0)
            return;
        const float kx = (x1 - x0) / (s1 - s0), ky = (y1 - y0) / (t1 - t0);
        Quad(x0 + (cx0 - s0) * kx, y0 + (cy0 - t0) * ky, x0 + (cx1 - s0) * kx, y0 + (cy1 - t0) * ky, cx0, cy0, cx1,
             cy1);
    }

    // Modes 1 to 3: the source at its own size, repeated (mirrored in mode 2) or once.
    void Tiled(int32_t mode, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
    {
        const float tileW = s1 - s0, tileH = t1 - t0;
        const int64_t cols = mode == 1 || mode == 2 ? int64_t(std::ceil((x1 - x0) / tileW)) : 1;
        const int64_t rows = mode == 1 || mode == 2 ? int64_t(std::ceil((y1 - y0) / tileH)) : 1;
        // The visible part of every tile: the source clipped to the crop.
        const float vs0 = std::max(s0, src.cropX), vs1 = std::min(s1, src.cropX + src.cropW);
        const float vt0 = std::max(t0, src.cropY), vt1 = std::min(t1, src.cropY + src.cropH);
        if (vs1 <= vs0 || vt1 <= vt0)
            return;
        for (int64_t j = 0; j < rows; ++j)
            for (int64_t k = 0; k < cols; ++k) {
                const bool flipX = mode == 2 && (k & 1) != 0, flipY = mode == 2 && (j & 1) != 0;
                const float left = x0 + float(k) * tileW, top = y0 + float(j) * tileH;
                // Positions of the visible part inside the tile, and the source at each edge.
                float a0 = left + (flipX ? s1 - vs1 : vs0 - s0), a1 = left + (flipX ? s1 - vs0 : vs1 - s0);
                float b0 = top + (flipY ? t1 - vt1 : vt0 - t0), b1 = top + (flipY ? t1 - vt0 : vt1 - t0);
                float u0 = flipX ? vs1 : vs0, u1 = flipX ? vs0 : vs1;
                float w0 = flipY ? vt1 : vt0, w1 = flipY ? vt0 : vt1;
                if (a0 >= x1 || b0 >= y1)
                    continue;
                // Cut at the cell's right and bottom edges, the coordinate interpolated there.
                if (a1 > x1) {
                    u1 = u0 + (u1 - u0) * (x1 - a0) / (a1 - a0);
                    a1 = x1;
                }
                if (b1 > y1) {
                    w1 = w0 + (w1 - w0) * (y1 - b0) / (b1 - b0);
                    b1 = y1;
                }
                Quad(a0, b0, a1, b1, u0, w0, u1, w1);
            }
    }
};

void Rebuild(CNineSliceData& n, const CSprite& s, int32_t frame, float width, float height)
{
    n.cachedWidth = width;
    n.cachedHeight = height;
    n.cachedFrame = frame;
    n.cachedSprite = s.index;
    n.cacheDirty = false;
    n.cachedPositions.clear();
    n.cachedUVs.clear();
    const TiledSource src = TiledSourceOf(s, frame);
    if (src.page == nullptr)
        return;
    const float W = std::fabs(width), H = std::fabs(height);
    const float signX = width < 0 ? -1.0f : 1.0f, signY = height < 0 ? -1.0f : 1.0f;
    const Axis h = AxisOf(W, s.width, n.left, n.right), v = AxisOf(H, s.height, n.top, n.bottom);
    n.cachedOriginX = W / float(s.width) * float(s.xoffset) * signX;
    n.cachedOriginY = H / float(s.height) * float(s.yoffset) * signY;
    Builder b{n, signX, signY, src.page->rcpWidth, src.page->rcpHeight, src};
    // Modes by cell: corners stretch; the edges and the centre take their settings.
    const int32_t modes[3][3] = {{0, n.tilemode[1], 0}, {n.tilemode[0], n.tilemode[4], n.tilemode[2]},
                                 {0, n.tilemode[3], 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int32_t mode = modes[r][c];
            const float s0 = h.source[c], s1 = h.source[c + 1], t0 = v.source[r], t1 = v.source[r + 1];
            if (mode == 4 || s1 <= s0 || t1 <= t0 || s1 <= src.cropX || t1 <= src.cropY)
                continue;
            const float x0 = h.target[c], x1 = h.target[c + 1], y0 = v.target[r], y1 = v.target[r + 1];
            if (mode == 0)
                b.Stretched(x0, y0, x1, y1, s0, t0, s1, t1);
            else
                b.Tiled(mode, x0, y0, x1, y1, s0, t0, s1, t1);
        }
}

// The cached triangles placed at (x, y), turned by the angle about it.
void DrawCached(const CNineSliceData& n, const CSprite& s, float x, float y, float angle, uint32_t colour,
                float alpha, bool ignoreOrigin)
{
    const TiledSource src = TiledSourceOf(s, n.cachedFrame);
    if (src.page == nullptr || n.cachedPositions.empty())
        return;
    const int a = int(alpha * 255.0f);
    const uint32_t packed = (colour & 0xFFFFFFu) | uint32_t(a >= 256 ? 255 : a < 0 ? 0 : a) << 24;
    const float ox = ignoreOrigin ? 0 : n.cachedOriginX, oy = ignoreOrigin ? 0 : n.cachedOriginY;
    const float radians = angle * 3.1415927f / 180.0f, c = std::cos(radians), sn = std::sin(radians);
    const float z = Draw_GetCurrentDepth();
    constexpr size_t kRun = 5461 * 3; // vertices per batch reservation
    const size_t total = n.cachedPositions.size() / 2;
    for (size_t first = 0; first < total; first += kRun) {
        const size_t count = std::min(kRun, total - first);
        auto* out = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, src.page->texture, 24, int(count)));
        for (size_t i = first; i < first + count; ++i) {
            const float px = n.cachedPositions[2 * i] - ox, py = n.cachedPositions[2 * i + 1] - oy;
            const float wx = angle != 0.0f ? c * px + sn * py : px, wy = angle != 0.0f ? -sn * px + c * py : py;
            *out++ = {n.cachedUVs[2 * i], n.cachedUVs[2 * i + 1], packed, x + wx, y + wy, z};
        }
    }
}

} // namespace

void NineSlice_DrawTiled(const CSprite& s, int32_t frame, float x, float y, float width, float height, float angle,
                         uint32_t colour, float alpha, bool ignoreOrigin)
{
    CNineSliceData& n = *s.nineslice;
    if (n.cacheDirty || n.cachedWidth != width || n.cachedHeight != height || n.cachedFrame != frame ||
        n.cachedSprite != s.index)
        Rebuild(n, s, frame, width, height);
    DrawCached(n, s, x, y, angle, colour, alpha, ignoreOrigin);
}
