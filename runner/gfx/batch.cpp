#include "gfx/batch.h"
#include "gfx/frame.h"

#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/gr_shader.h"
#include "gfx/gr_texture.h"
#include "gfx/pixel_room.h"
#include "gfx/render_state.h"
#include "gfx/vertex_format.h"
#include "value/console.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kRingMinBytes = 0x90000;
constexpr uint32_t kMaxKeep = 16384;

struct Batch {
    int kind = -1;
    GRTexture* texture = nullptr;
    uint32_t format = 0, stride = 0;
    uint32_t count = 0;
    bool closed = true;
    uint8_t* block = nullptr;
    size_t blockSize = 0;
    uint32_t capacity = 0;
    uint64_t frame = 1;
    GRBatchStats stats{};
    // Once the batch has outgrown what the current ring buffer has left,
    // the flush is bound to take the buffer the ring walk finds; the
    // vertices are then written straight into that buffer, mapped from its
    // start, instead of into the block and copied at the flush.
    uint8_t* direct = nullptr;
    GR_VertexBuffer* directVb = nullptr;
    uint32_t room = UINT32_MAX;       // vertices the current buffer takes: a larger batch leaves it
    uint32_t tryDirectAbove = UINT32_MAX;
} s_batch;

struct Ring {
    GR_VertexBuffer* head = nullptr;
    GR_VertexBuffer* tail = nullptr;
    GR_VertexBuffer* current = nullptr;
    int count = 0;
} s_ring;

bool s_shadersReady = false;
GRHandle s_layout16 = 0, s_layout24 = 0, s_layout36 = 0;
GRInputLayoutCache s_pairCaches[5];

// The inputs of each built-in pair's vertex shader.
const GRShaderInput kInputs36[] = {{GRUsage_Position, 0}, {GRUsage_Normal, 0}, {GRUsage_Colour, 0},
                                   {GRUsage_TexCoord, 0}};
const GRShaderInput kInputs16[] = {{GRUsage_Position, 0}, {GRUsage_Colour, 0}};
const GRShaderInput kInputs24[] = {{GRUsage_Position, 0}, {GRUsage_Colour, 0}, {GRUsage_TexCoord, 0}};
struct PairInputs {
    const GRShaderInput* inputs;
    int count;
};
const PairInputs kPairInputs[5] = {{nullptr, 0}, {kInputs36, 4}, {kInputs36, 4}, {kInputs16, 2}, {kInputs24, 3}};

// The built-in layouts' elements, by usage.
struct BuiltinElement {
    int32_t usage, format, offset;
};
const BuiltinElement kElems16[] = {{GRUsage_Position, GRFmt_Float3, 0}, {GRUsage_Colour, GRFmt_UNorm4, 12}};
const BuiltinElement kElems24[] = {{GRUsage_Position, GRFmt_Float3, 12}, {GRUsage_Colour, GRFmt_UNorm4, 8},
                                   {GRUsage_TexCoord, GRFmt_Float2, 0}};
const BuiltinElement kElems36[] = {{GRUsage_Position, GRFmt_Float3, 0}, {GRUsage_Normal, GRFmt_Float3, 12},
                                   {GRUsage_Colour, GRFmt_UNorm4, 24}, {GRUsage_TexCoord, GRFmt_Float2, 28}};

size_t NextPow2(size_t n)
{
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void Grow(size_t needed, uint32_t stride)
{
    if (needed <= s_batch.blockSize) return;
    size_t size = NextPow2(needed);
    auto* block = static_cast<uint8_t*>(std::realloc(s_batch.block, size));
    if (!block) {
        ErrorConsole.Output("Out of memory growing the vertex batch to %zu bytes\n", size);
        std::abort();
    }
    s_batch.block = block;
    s_batch.blockSize = size;
    s_batch.capacity = uint32_t(size / stride);
}

// The vertices the current ring buffer still takes (none without one).
uint32_t RoomInCurrent(uint32_t stride)
{
    const GR_VertexBuffer* cur = s_ring.current;
    if (!cur || stride == 0) return 0;
    const uint64_t used = (uint64_t(cur->used) + stride - 1) / stride * stride;
    return used < cur->size ? uint32_t((cur->size - used) / stride) : 0;
}

// The ring buffer to write bytes into, made current; null when none can be made.
GR_VertexBuffer* ChooseRingBuffer(uint32_t bytes, uint32_t stride)
{
    if (GR_VertexBuffer* cur = s_ring.current) {
        cur->used = (cur->used + stride - 1) / stride * stride;
        if (uint64_t(cur->used) + bytes <= cur->size) return cur;
        uint64_t searched = 0;
        GR_VertexBuffer* r = cur;
        do {
            r = r->next ? r->next : s_ring.head;
            ++searched;
            if (r->size >= bytes && r->lastFrame < s_batch.frame) {
                if (searched > s_batch.stats.longestRingSearch) s_batch.stats.longestRingSearch = searched;
                s_ring.current = r;
                r->used = 0;
                return r;
            }
        } while (r != cur);
        if (searched > s_batch.stats.longestRingSearch) s_batch.stats.longestRingSearch = searched;
    }
    auto* vb = new GR_VertexBuffer;
    uint32_t size = bytes > kRingMinBytes ? bytes : kRingMinBytes;
    vb->size = size / stride * stride;
    vb->flags = 2;
    vb->format = s_batch.format;
    vb->stride = stride;
    int32_t r = GR_Device->CreateVertexBuffer(vb->size, true, &vb->buffer);
    GR_CheckHResult(r, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    if (r < 0) {
        delete vb;
        return nullptr;
    }
    (s_ring.tail ? s_ring.tail->next : s_ring.head) = vb;
    s_ring.tail = vb;
    s_ring.current = vb;
    ++s_ring.count;
    s_batch.stats.ringBuffers = uint64_t(s_ring.count);
    return vb;
}

// Moves a batch written into a ring buffer back into the block.
void LeaveDirect()
{
    if (!s_batch.direct) return;
    GR_VertexBuffer* vb = s_batch.directVb;
    s_batch.direct = nullptr;
    s_batch.directVb = nullptr;
    GR_Device->UnmapBuffer(vb->buffer);
    if (!GR_Device->ReadBuffer(vb->buffer, 0, s_batch.count * s_batch.stride, s_batch.block)) s_batch.count = 0;
}

// Called when count vertices are about to exceed what the current buffer
// takes. The flush's ring walk takes the first buffer after the current one
// not mapped in this frame when it is large enough; it is when every batch
// this one can still become (its capacity) fits that buffer, so the choice
// is already made and the vertices go there directly.
void TryDirect()
{
    s_batch.tryDirectAbove = UINT32_MAX; // one try per batch
    GR_VertexBuffer* cur = s_ring.current;
    if (!cur || !GR_Device) return; // (the ring was released meanwhile)
    GR_VertexBuffer* r = cur;
    do {
        r = r->next ? r->next : s_ring.head;
    } while (r->lastFrame >= s_batch.frame && r != cur);
    const uint64_t most = uint64_t(s_batch.capacity) * s_batch.stride;
    if (r->lastFrame >= s_batch.frame || r->size < most) return;
    auto* dst = static_cast<uint8_t*>(GR_Device->MapBuffer(r->buffer, 0, uint32_t(most), true));
    if (!dst) return;
    std::memcpy(dst, s_batch.block, size_t(s_batch.count) * s_batch.stride);
    s_batch.direct = dst;
    s_batch.directVb = r;
}

void ClearBatch()
{
    s_batch.direct = nullptr;
    s_batch.directVb = nullptr;
    s_batch.room = s_batch.tryDirectAbove = UINT32_MAX;
    s_batch.count = 0;
    s_batch.kind = -1;
    s_batch.closed = true;
}

} // namespace

uint32_t GR_Batch_MaxBytes() { return kRingMinBytes; }

uint32_t GR_Batch_ResolveStride(uint32_t format)
{
    if (!(format & kVertexFormatUserBit)) return format;
    if (const VertexFormat* f = VertexFormat_Find(format)) return f->stride;
    DebugLogConsole.Output("Invalid vertex format: 0x%x\n", format);
    return 1;
}

void* GR_Batch_AllocVerts(int kind, GRTexture* texture, uint32_t format, int n)
{
    if (n < 0) n = 0;
    ++s_batch.stats.reservations;
    uint64_t total = uint64_t(s_batch.count) + uint32_t(n);
    if (texture != s_batch.texture || kind != s_batch.kind || format != s_batch.format ||
        g_RenderStateManager.anyDirty || s_batch.closed || total > s_batch.capacity) {
        uint32_t keep = total > s_batch.capacity && total <= kMaxKeep ? s_batch.count : 0;
        GR_Batch_Flush();
        s_batch.kind = kind;
        s_batch.texture = texture;
        s_batch.format = format;
        s_batch.stride = GR_Batch_ResolveStride(format);
        s_batch.closed = kind == PR_LINESTRIP || kind == PR_TRIANGLESTRIP || kind == PR_TRIANGLEFAN;
        Grow((size_t(keep) + uint32_t(n)) * s_batch.stride, s_batch.stride);
        // (Fans are expanded by the flush, so they stay in the block.)
        s_batch.room = s_batch.tryDirectAbove =
            kind != PR_TRIANGLEFAN && GR_Device && s_ring.current ? RoomInCurrent(s_batch.stride) : UINT32_MAX;
        total = uint32_t(n);
    } else {
        Grow(size_t(total) * s_batch.stride, s_batch.stride);
    }
    if (total > s_batch.tryDirectAbove) TryDirect();
    uint8_t* base = s_batch.direct ? s_batch.direct : s_batch.block;
    void* p = base + size_t(s_batch.count) * s_batch.stride;
    s_batch.count += uint32_t(n);
    return p;
}

void GR_Batch_Unreserve(int n)
{
    if (n < 0) return;
    s_batch.count = uint32_t(n) < s_batch.count ? s_batch.count - uint32_t(n) : 0;
    // Back within the current buffer: the flush appends there, from the block.
    if (s_batch.direct && s_batch.count <= s_batch.room) LeaveDirect();
}

bool g_BatchWhiteVertices = true;
bool g_BatchOpaqueVertices = true;
bool g_BatchAlignedCopies = true;
bool g_BatchTrimTransparent = true;
bool g_BatchEvenStretches = true;
bool g_BatchKeepTrims = true;
bool g_BatchWhiteTexels = true;
bool g_BatchFills = true;

namespace {

// What the colours of every vertex of the block have in common, in the
// built-in formats (the colour at byte 12 of the untextured x, y, z,
// colour; at byte 8 of the textured u, v, colour, x, y, z): opaque white,
// of the textured format (sprites and surfaces drawn untinted at full
// alpha), and full alpha (shapes drawn opaque). The scan reads memory the
// batch just wrote.
struct VertexColours {
    bool white = false, opaque = false;
};
VertexColours ColoursOf(const uint8_t* block, uint32_t count, uint32_t format)
{
    constexpr uint32_t kColour16 = 16, kTextured24 = 24;
    VertexColours v;
    if ((format != kColour16 && format != kTextured24) || count == 0) return v;
    const size_t at = format == kColour16 ? 12 : 8;
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c;
        std::memcpy(&c, block + size_t(i) * format + at, 4);
        all &= c;
        if ((all >> 24) != 0xFF) return v;
    }
    v.white = format == kTextured24 && all == 0xFFFFFFFFu && g_BatchWhiteVertices;
    v.opaque = g_BatchOpaqueVertices;
    return v;
}

// The world-view-projection matrix leaves w at 1 whatever the position
// (affine in x and y), and a position through it in pixels of the
// viewport, as the built-in vertex shaders place it.
bool AffineXY(const Matrix4& m) { return m.m[3] == 0 && m.m[7] == 0 && m.m[11] == 0 && m.m[15] == 1; }
void ToViewport(const Matrix4& m, const GRViewportRect& vp, const float* p, double* x, double* y)
{
    const double cx = double(p[0]) * m.m[0] + double(p[1]) * m.m[4] + double(p[2]) * m.m[8] + m.m[12];
    const double cy = double(p[0]) * m.m[1] + double(p[1]) * m.m[5] + double(p[2]) * m.m[9] + m.m[13];
    *x = vp.x + (cx + 1) * 0.5 * vp.width;
    *y = vp.y + (1 - cy) * 0.5 * vp.height;
}

// Whether the block, a triangle list of the built-in textured format, is
// rectangles (two triangles each, split along a diagonal) whose corners
// fall on whole pixels of the viewport and whose texels each cover a whole
// number of pixels, read straight from the texture: the placement the
// device's aligned copies take (see IGRDevice::SetAlignedCopy). Of the
// built-in colour format, rectangles on whole pixels each of one colour.
// Positions go through the current world-view-projection matrix as the
// built-in vertex shader takes them; the slack on "whole" is far below the
// driver's sub-pixel step and a texel's half, so both paths land on the
// same texel. grid: the largest step of pixels on which every corner and
// every texel's edge lies (see IGRDevice::SetAlignedGrid). place, where
// given, takes the last rectangle's pixels and texels as
// IGRDevice::SetCopyPlacement has them (x0 > x1 where it is mirrored); of
// the colour format, its pixels x0, y0, x1, y1.
// texels, where given, takes each rectangle's texels [s0, s1) x [t0, t1)
// and the pixels it covers, five ints a rectangle.
bool AlignedRectangles(const uint8_t* block, uint32_t count, uint32_t format, const GRTexture* texture, int* grid,
                       int* place = nullptr, std::vector<int>* texels = nullptr)
{
    int64_t step = 0; // the common divisor so far; 0 divides nothing yet
    constexpr uint32_t kColour16 = 16, kTextured24 = 24, kMaxScale = 64;
    constexpr double kSlack = 1.0 / 1024;
    const bool textured = format == kTextured24;
    if ((!textured && format != kColour16) || count == 0 || count % 6 != 0) return false;
    if (textured && (!texture || texture->width <= 0 || texture->height <= 0)) return false;
    const uint32_t positionAt = textured ? 12 : 0, colourAt = textured ? 8 : 12;
    const Matrix4& m = GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION);
    if (!AffineXY(m)) return false;
    const GRViewportRect& vp = Graphics_GetViewport();
    const double texW = textured ? texture->width : 1, texH = textured ? texture->height : 1;
    auto whole = [](double v, double* out) {
        const double r = std::nearbyint(v);
        *out = r;
        return std::fabs(v - r) <= kSlack;
    };
    for (uint32_t q = 0; q < count; q += 6) {
        double x[6], y[6], s[6] = {}, t[6] = {};
        uint32_t colour[6];
        for (int k = 0; k < 6; ++k) {
            const uint8_t* vertex = block + size_t(q + uint32_t(k)) * format;
            float p[3], uv[2] = {};
            std::memcpy(p, vertex + positionAt, 12);
            std::memcpy(&colour[k], vertex + colourAt, 4);
            if (textured) std::memcpy(uv, vertex, 8);
            double px, py;
            ToViewport(m, vp, p, &px, &py);
            if (!whole(px, &x[k]) || !whole(py, &y[k]) ||
                !whole(double(uv[0]) * texW, &s[k]) || !whole(double(uv[1]) * texH, &t[k]) || colour[k] != colour[0])
                return false;
        }
        // The rectangle's corners and the texels at its first corner.
        const double x0 = std::fmin(std::fmin(x[0], x[1]), x[2]), x1 = std::fmax(std::fmax(x[0], x[1]), x[2]);
        const double y0 = std::fmin(std::fmin(y[0], y[1]), y[2]), y1 = std::fmax(std::fmax(y[0], y[1]), y[2]);
        if (x1 <= x0 || y1 <= y0) return false;
        double sAt[2] = {-1, -1}, tAt[2] = {-1, -1}; // at x0, x1 and at y0, y1
        for (int k = 0; k < 6; ++k) {
            const int ix = x[k] == x0 ? 0 : x[k] == x1 ? 1 : -1, iy = y[k] == y0 ? 0 : y[k] == y1 ? 1 : -1;
            if (ix < 0 || iy < 0) return false;
            if ((sAt[ix] >= 0 && sAt[ix] != s[k]) || (tAt[iy] >= 0 && tAt[iy] != t[k])) return false;
            sAt[ix] = s[k];
            tAt[iy] = t[k];
        }
        if (textured) {
            for (double v : {sAt[0], sAt[1]})
                if (v < 0 || v > texW) return false;
            for (double v : {tAt[0], tAt[1]})
                if (v < 0 || v > texH) return false;
            const double spanS = std::fabs(sAt[1] - sAt[0]), spanT = std::fabs(tAt[1] - tAt[0]);
            if (spanS < 1 || spanT < 1) return false;
            const double scaleX = (x1 - x0) / spanS, scaleY = (y1 - y0) / spanT;
            if (scaleX != std::floor(scaleX) || scaleY != std::floor(scaleY) || scaleX < 1 || scaleY < 1 ||
                scaleX > kMaxScale || scaleY > kMaxScale)
                return false;
            step = std::gcd(step, std::gcd(int64_t(scaleX), int64_t(scaleY)));
            if (texels)
                texels->insert(texels->end(), {int(std::fmin(sAt[0], sAt[1])), int(std::fmin(tAt[0], tAt[1])),
                                               int(std::fmax(sAt[0], sAt[1])), int(std::fmax(tAt[0], tAt[1])),
                                               int((x1 - x0) * (y1 - y0))});
            if (place) {
                const bool mirrored = sAt[0] > sAt[1] || tAt[0] > tAt[1];
                const double at[8] = {mirrored ? x1 : x0, y0, mirrored ? x0 : x1, y1, sAt[0], tAt[0], sAt[1], tAt[1]};
                for (int i = 0; i < 8; ++i) place[i] = int(at[i]);
            }
        }
        if (place && !textured)
            for (int i = 0; const double v : {x0, y0, x1, y1}) place[i++] = int(v);
        for (double v : {x0, x1, y0, y1})
            step = std::gcd(step, int64_t(std::fabs(v)));
        // Two triangles of three corners each, leaving out opposite
        // corners: together exactly the rectangle, no pixel twice.
        int missing[2];
        for (int tri = 0; tri < 2; ++tri) {
            int seen = 0;
            for (int k = tri * 3; k < tri * 3 + 3; ++k)
                seen |= 1 << ((x[k] == x1 ? 1 : 0) + (y[k] == y1 ? 2 : 0));
            if (__builtin_popcount(unsigned(seen)) != 3) return false;
            missing[tri] = __builtin_ctz(unsigned(~seen & 15));
        }
        if ((missing[0] ^ missing[1]) != 3) return false;
    }
    *grid = step > 0 && step <= kMaxScale ? int(step) : 1;
    return true;
}

// Whether the clip-space depth of every vertex of the block (its position
// at byte positionAt) lies inside the clip volume as the vertex shader
// makes it (w is 1: see AffineXY), in float: exact where a single term is
// and is exact, else within a few roundings of the sum of the terms' sizes.
bool DepthInsideClip(const uint8_t* block, uint32_t count, uint32_t stride, uint32_t positionAt)
{
    const Matrix4& m = GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION);
    for (uint32_t k = 0; k < count; ++k) {
        float p[3];
        std::memcpy(p, block + stride * size_t(k) + positionAt, 12);
        const double terms[4] = {double(p[0]) * m.m[2], double(p[1]) * m.m[6], double(p[2]) * m.m[10], m.m[14]};
        double z = 0, size = 0;
        int nonzero = 0;
        for (double t : terms) {
            z += t, size += std::fabs(t);
            nonzero += t != 0;
        }
        const double slack = nonzero <= 1 && double(float(z)) == z ? 0 : size * 1e-6;
        if (!(z - slack >= 0 && z + slack <= 1)) return false;
    }
    return true;
}

// Whether the draw, of the built-in colour format, is one rectangle on
// whole pixels of one colour (a list of two triangles, or a strip of its
// four corners whose middle two lie across a diagonal), its depth inside
// the clip volume however the driver rounds it (0 <= z <= w: no part is
// clipped away): rect takes its pixels x0, y0, x1, y1 and colour the
// vertices' word (see IGRDevice::SetFillPlacement).
bool FilledRectangle(const uint8_t* block, uint32_t count, int kind, int* rect, uint32_t* colour)
{
    constexpr uint32_t kStride = 16;
    uint8_t list[6 * kStride];
    if (kind == PR_TRIANGLESTRIP && count == 4) {
        // The strip's triangles 0 1 2 and 2 1 3, as a list.
        for (int k = 0; const int from : {0, 1, 2, 2, 1, 3})
            std::memcpy(list + kStride * size_t(k++), block + kStride * size_t(from), kStride);
        block = list;
    } else if (kind != PR_TRIANGLELIST || count != 6) {
        return false;
    }
    int grid = 1;
    int place[4];
    if (!AlignedRectangles(block, 6, kStride, nullptr, &grid, place) || !DepthInsideClip(block, 6, kStride, 0))
        return false;
    std::memcpy(colour, block + 12, 4);
    std::copy(place, place + 4, rect);
    return true;
}

// Whether the draw, aligned rectangles of the built-in textured format
// whose texels are all opaque white (see WhiteTexelsDrawn), is of one tint,
// its depth inside the clip volume (see FilledRectangle): rects takes each
// rectangle's pixels x0, y0, x1, y1 (at most kFillRects of them), colour
// the vertices' word; the count of rectangles, 0 where it is not so.
constexpr int kFillRects = 16;
int TintedRectangles(const uint8_t* block, uint32_t count, GRTexture* texture, int* rects, uint32_t* colour)
{
    constexpr uint32_t kStride = 24;
    if (count % 6 != 0 || count / 6 > uint32_t(kFillRects) || !DepthInsideClip(block, count, kStride, 12)) return 0;
    std::memcpy(colour, block + 8, 4);
    for (uint32_t q = 0; q < count; q += 6) {
        const uint8_t* quad = block + size_t(q) * kStride;
        int grid = 1, place[8];
        if (std::memcmp(quad + 8, colour, 4) != 0 || !AlignedRectangles(quad, 6, kStride, texture, &grid, place))
            return 0;
        int* r = rects + 4 * (q / 6);
        r[0] = std::min(place[0], place[2]), r[1] = place[1], r[2] = std::max(place[0], place[2]), r[3] = place[3];
    }
    return int(count / 6);
}

// Whether the draw, aligned rectangles of the built-in textured format, is
// at most kFillRects of them none mirrored: places takes each one's pixels
// and texels as IGRDevice::SetCopyPlacement has them, colours each one's
// vertices' word; the count of rectangles, 0 where it is not so.
int CopiedRectangles(const uint8_t* block, uint32_t count, GRTexture* texture, int* places, uint32_t* colours)
{
    constexpr uint32_t kStride = 24;
    if (count % 6 != 0 || count / 6 > uint32_t(kFillRects)) return 0;
    for (uint32_t q = 0; q < count; q += 6) {
        const uint8_t* quad = block + size_t(q) * kStride;
        int grid = 1;
        int* p = places + 8 * (q / 6);
        if (!AlignedRectangles(quad, 6, kStride, texture, &grid, p) || p[0] >= p[2]) return 0;
        std::memcpy(&colours[q / 6], quad + 8, 4);
    }
    return int(count / 6);
}

// Whether a texel of alpha 0 leaves the target as it is under the batch's
// states: the built-in shaders with normal blending (source alpha, one
// minus source alpha, for the colour and for the alpha), point sampling
// when magnified, no depth or stencil test. The vertex colour does not
// matter: 0 times anything is 0, and the blend keeps the target's value
// to the bit (its factor is exactly one).
bool TransparentTexelsDrawNothing()
{
    const DeviceState& d = g_DeviceState;
    const int stage = Shader_BaseTextureStage();
    return Shader_GetCurrent() == nullptr && stage == 0 && d.blendEnable && d.srcBlend == 5 &&
           d.destBlend == 6 && d.srcBlendAlpha == 5 && d.destBlendAlpha == 6 && !d.depthEnable &&
           !d.stencilEnable && d.magFilter[0] == 0;
}

// The texels of a rectangle of the texture as words with the alpha in the
// top byte, rows top first, in room (not cleared first: every texel is read
// over); null when they cannot be read. Textures with a
// copy in memory are read there (RGBA), render targets from the device
// (without a flush: the batch is being flushed) only where its pixels lie
// in memory, as BGRA: a GPU would first finish the frame's drawing, and the
// software driver copies its targets out in that order as they are, where
// RGBA costs it a reorder of every pixel. Only the alpha is looked at.
const uint32_t* ReadTexels(GRTexture* t, int x, int y, int w, int h, PixelRoom* room)
{
    if (t->format != GRTexFmt_RGBA8) return nullptr;
    uint32_t* const out = room->Take(size_t(w) * size_t(h));
    if (t->pixels != nullptr) {
        for (int r = 0; r < h; ++r)
            std::memcpy(out + size_t(r) * size_t(w), t->pixels + (size_t(y + r) * size_t(t->width) + size_t(x)) * 4,
                        size_t(w) * 4);
        return out;
    }
    return g_DevicePixelsInMemory && GR_Texture_Prefetch(t) &&
                   GR_Device->ReadPixelsBGRA(t->device, x, y, w, h, out, uint32_t(w) * 4) >= 0
               ? out
               : nullptr;
}

// Whether any of n texels (alpha in the top byte) is not fully
// transparent: their words or-ed two at a time.
inline bool AnyShown(const uint32_t* texels, int n)
{
    uint64_t any = 0;
    int c = 0;
    for (; c + 2 <= n; c += 2) {
        uint64_t two;
        std::memcpy(&two, texels + c, sizeof two);
        any |= two;
    }
    if (c < n) any |= texels[c];
    return (any & 0xFF000000FF000000u) != 0;
}

// The texels not fully transparent in each tile (kTrimTile texels each
// way) of a rectangle of w x h texels: columns and rows, empty when c0 >= c1.
constexpr int kTrimTile = 8;
struct TrimSpan {
    int c0, c1, r0, r1;
};
void TrimTiles(const uint32_t* texels, int w, int h, int across, int down, std::vector<TrimSpan>* tiles)
{
    constexpr int kTile = kTrimTile;
    tiles->assign(size_t(across) * size_t(down), TrimSpan{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN});
    // A tile's part of a row is looked at texel by texel only where one
    // of them is not fully transparent (most of a HUD layer's are).
    for (int r = 0; r < h; ++r) {
        const uint32_t* row = &texels[size_t(r) * size_t(w)];
        for (int c0 = 0; c0 < w; c0 += kTile) {
            const int c1 = std::min(w, c0 + kTile);
            // (a whole tile's count given as the constant it is: its loop unrolled)
            if (!(c1 - c0 == kTile ? AnyShown(row + c0, kTile) : AnyShown(row + c0, c1 - c0))) continue;
            int first = c0, last = c1;
            while (row[first] >> 24 == 0) ++first;
            while (row[last - 1] >> 24 == 0) --last;
            TrimSpan& t = (*tiles)[size_t(r / kTile) * size_t(across) + size_t(c0 / kTile)];
            t.c0 = std::min(t.c0, first), t.c1 = std::max(t.c1, last);
            t.r0 = std::min(t.r0, r), t.r1 = std::max(t.r1, r + 1);
        }
    }
}

// What was found in rectangles of textures read back from the device, kept
// until the texture is next written (see GR_Batch_ForgetTexels): a HUD's
// sprites are trimmed or cut over the same parts of their page every
// frame, and a layer of text drawn once into a surface is drawn from it
// every frame after, where each read is a call into the driver. A render
// target's answers go each time it is set as a target (every draw into it
// is made while it is one), and while it is one none are kept; textures
// with a copy in memory are read there at no cost and are not kept. A
// texture's device object or device made again is another key.
struct TrimKey {
    const GRTexture* texture = nullptr;
    GRHandle device = 0;
    uint32_t generation = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const TrimKey&) const = default;
};
// What was found in such rectangles, the oldest given up past kKept.
template <class Fact> struct KeptFacts {
    static constexpr size_t kKept = 32;
    struct Kept {
        TrimKey key;
        Fact fact;
    };
    std::vector<Kept> items;
    size_t next = 0;

    const Fact* Find(const TrimKey& key) const
    {
        if (key.texture == nullptr) return nullptr;
        for (const Kept& k : items)
            if (k.key == key) return &k.fact;
        return nullptr;
    }
    void Keep(const TrimKey& key, const Fact& fact)
    {
        if (key.texture == nullptr) return;
        if (items.size() < kKept) {
            items.push_back({key, fact});
            return;
        }
        items[next] = {key, fact};
        next = (next + 1) % kKept;
    }
    void Forget(const GRTexture* texture)
    {
        if (items.empty()) return;
        std::erase_if(items, [texture](const Kept& k) { return k.key.texture == texture; });
        next = 0;
    }
    void Release()
    {
        std::vector<Kept>().swap(items);
        next = 0;
    }
};
KeptFacts<std::vector<TrimSpan>> s_keptTrims; // the trim's tiles
KeptFacts<bool> s_keptWhites;                 // whether every texel is opaque white
KeptFacts<std::vector<int>> s_keptAlike;      // the lines of texels alike (see EvenRectangle)

// The key of a rectangle whose tiles may be kept; texture null where they may not.
TrimKey TrimKeyOf(GRTexture* t, int x, int y, int w, int h)
{
    if (!g_BatchKeepTrims || t->pixels != nullptr || t->device == 0 ||
        ((t->flags & GRTexFlag_RenderTarget) && !g_DevicePixelsInMemory)) // (not read at all)
        return {};
    for (int slot = 0; slot < 4; ++slot)
        if (GR_GetRenderTarget(slot) == t) return {}; // being drawn into
    return {t, t->device, t->generation, x, y, w, h};
}

// Whether every texel a draw of count vertices from first samples is
// opaque white, the draw being aligned rectangles of the built-in textured
// format under the built-in shaders with point sampling when magnified:
// each pixel then takes a texel of its rectangle's texels, and the
// textured shader's texel of 1.0 in every channel leaves the tint as it is
// (see IGRDevice::SetWhiteTexels). Textures that are not render targets
// are read once until written; a texture with a copy in memory is read
// there, small rectangles only; render targets not at all. Only copies
// magnified at least kMinMagnification times are looked at: a read then
// costs at most that share of the pixels the texture read is saved at,
// even where more rectangles are drawn than are kept.
bool WhiteTexelsDrawn(const uint8_t* block, uint32_t count, GRTexture* texture)
{
    constexpr uint32_t kStride = 24;
    constexpr int kMaxTexels = 64 * 64;
    constexpr int64_t kMinMagnification = 4; // pixels per texel
    const DeviceState& d = g_DeviceState;
    if (!g_BatchWhiteTexels || texture == nullptr || texture->format != GRTexFmt_RGBA8 ||
        Shader_GetCurrent() != nullptr || Shader_BaseTextureStage() != 0 || d.magFilter[0] != 0)
        return false;
    static std::vector<int> rects;
    static PixelRoom room;
    rects.clear();
    int grid = 1;
    if (!AlignedRectangles(block, count, kStride, texture, &grid, nullptr, &rects)) return false;
    int64_t texelCount = 0, pixelCount = 0;
    for (size_t i = 0; i < rects.size(); i += 5) {
        texelCount += int64_t(rects[i + 2] - rects[i]) * (rects[i + 3] - rects[i + 1]);
        pixelCount += rects[i + 4];
    }
    if (texelCount * kMinMagnification > pixelCount) return false;
    for (size_t i = 0; i < rects.size(); i += 5) {
        const int x = rects[i], y = rects[i + 1], w = rects[i + 2] - x, h = rects[i + 3] - y;
        const TrimKey key = texture->flags & GRTexFlag_RenderTarget ? TrimKey{} : TrimKeyOf(texture, x, y, w, h);
        if (const bool* known = s_keptWhites.Find(key)) {
            if (!*known) return false;
            continue;
        }
        if (key.texture == nullptr && (texture->pixels == nullptr || w * h > kMaxTexels)) return false;
        const uint32_t* texels = ReadTexels(texture, x, y, w, h, &room);
        if (texels == nullptr) return false;
        const bool white = std::all_of(texels, texels + size_t(w) * size_t(h), [](uint32_t t) { return t == 0xFFFFFFFFu; });
        s_keptWhites.Keep(key, white);
        if (!white) return false;
    }
    return true;
}

// A large copy of a texture magnified at least twice each way (a picture
// kept small and stretched over the window, a HUD layer most of which is
// empty) under states where transparent texels draw nothing: each
// rectangle is cut into tiles of texels, and each run of tiles along a row
// that holds texels not fully transparent is drawn as one rectangle over
// just those texels; the rest is left out. The rectangles keep their
// corners on whole texels, so every pixel still drawn takes the same texel
// as before: the picture is the same, with fewer pixels blended. Reading
// the texels back costs at most a quarter of the pixels the device draws:
// those of the smaller picture where it keeps the target smaller and the
// copy lies on that grid (a picture stretched over the window three times
// is one texel to a pixel there, where it pays nothing back), else the
// target's (a HUD layer drawn twice its size over the window, off the
// smaller picture's grid: 3.2 of the peer room's 14 ms a frame, nearly all
// of its texels transparent). The batch's vertices are rewritten.
// Where they are left as they were, what AlignedRectangles said of the
// whole batch is handed back (the flush would ask it the same again).
struct AlignedVerdict {
    bool known = false, aligned = false;
    int grid = 1;
};
AlignedVerdict TrimTransparent(GRTexture* texture)
{
    constexpr uint32_t kStride = 24;
    constexpr double kMinPixels = 64 * 64, kMinMagnification = 4; // pixels per texel
    constexpr int kTile = kTrimTile;
    uint8_t* const block = s_batch.block;
    const uint32_t count = s_batch.count;
    int grid = 1;
    const bool aligned = AlignedRectangles(block, count, kStride, texture, &grid);
    const AlignedVerdict same{true, aligned, grid};
    if (!aligned || !TransparentTexelsDrawNothing()) return same;
    // The pixels the device draws for each: those of its smaller picture
    // where the copies lie on its grid.
    const int keptGrid = GR_Device->KeptGrid(), kept = keptGrid > 1 && grid % keptGrid == 0 ? keptGrid : 1;
    const Matrix4& m = GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION);
    const GRViewportRect& vp = Graphics_GetViewport();
    static PixelRoom room;
    static std::vector<uint8_t> out;
    static std::vector<TrimSpan> tiles;
    out.clear();
    bool changed = false;
    for (uint32_t q = 0; q < count; q += 6) {
        const uint8_t* quad = block + size_t(q) * kStride;
        // Each vertex's corner (bit 0: right, bit 1: bottom) and the corners' vertices.
        float x[6], y[6];
        for (int k = 0; k < 6; ++k) {
            float p[3];
            std::memcpy(p, quad + size_t(k) * kStride + 12, 12);
            x[k] = float(vp.x + (double(p[0]) * m.m[0] + double(p[1]) * m.m[4] + double(p[2]) * m.m[8] + m.m[12] + 1) *
                                    0.5 * vp.width);
            y[k] = float(vp.y + (1 - (double(p[0]) * m.m[1] + double(p[1]) * m.m[5] + double(p[2]) * m.m[9] + m.m[13])) *
                                    0.5 * vp.height);
        }
        const float x0 = *std::min_element(x, x + 6), x1 = *std::max_element(x, x + 6);
        const float y0 = *std::min_element(y, y + 6), y1 = *std::max_element(y, y + 6);
        int cornerOf[6];
        float at[4][6]; // u, v, colour bits, x, y, z of each corner
        for (int k = 0; k < 6; ++k) {
            cornerOf[k] = (x[k] > (x0 + x1) / 2 ? 1 : 0) | (y[k] > (y0 + y1) / 2 ? 2 : 0);
            std::memcpy(at[cornerOf[k]], quad + size_t(k) * kStride, kStride);
        }
        // Texel edges at the left and right, the top and the bottom.
        const double sL = std::nearbyint(at[0][0] * texture->width), sR = std::nearbyint(at[1][0] * texture->width);
        const double tT = std::nearbyint(at[0][1] * texture->height), tB = std::nearbyint(at[2][1] * texture->height);
        const int s0 = int(std::min(sL, sR)), s1 = int(std::max(sL, sR));
        const int t0 = int(std::min(tT, tB)), t1 = int(std::max(tT, tB));
        const double pixels = double(x1 - x0) * double(y1 - y0), texelCount = double(s1 - s0) * double(t1 - t0);
        const size_t before = out.size();
        auto emit = [&](int c0, int c1, int r0, int r1) {
            // Each corner moves to the texels' edge on its side, all that a
            // vertex holds carried along the rectangle's sides.
            const double fx[2] = {(sL < sR ? c0 - sL : sL - c1) / std::fabs(sR - sL),
                                  (sL < sR ? c1 - sL : sL - c0) / std::fabs(sR - sL)};
            const double fy[2] = {(tT < tB ? r0 - tT : tT - r1) / std::fabs(tB - tT),
                                  (tT < tB ? r1 - tT : tT - r0) / std::fabs(tB - tT)};
            for (int k = 0; k < 6; ++k) {
                const double a = fx[cornerOf[k] & 1], b = fy[cornerOf[k] >> 1];
                float v[6];
                std::memcpy(v, quad + size_t(k) * kStride, kStride);
                for (int f : {0, 1, 3, 4, 5}) // u, v, x, y, z (the colour stays)
                    v[f] = float(at[0][f] + a * (double(at[1][f]) - at[0][f]) + b * (double(at[2][f]) - at[0][f]));
                const auto* bytes = reinterpret_cast<const uint8_t*>(v);
                out.insert(out.end(), bytes, bytes + kStride);
            }
        };
        const double drawn = pixels / double(kept * kept);
        const bool worth = drawn >= kMinPixels && texelCount * kMinMagnification <= drawn;
        const int w = s1 - s0, h = t1 - t0, across = (w + kTile - 1) / kTile, down = (h + kTile - 1) / kTile;
        const TrimKey key = TrimKeyOf(texture, s0, t0, w, h);
        const std::vector<TrimSpan>* const known = worth ? s_keptTrims.Find(key) : nullptr;
        const uint32_t* const texels = worth && !known ? ReadTexels(texture, s0, t0, w, h, &room) : nullptr;
        if (!known && !texels) {
            out.insert(out.end(), quad, quad + 6 * kStride);
            continue;
        }
        if (known) {
            tiles = *known;
        } else {
            TrimTiles(texels, w, h, across, down, &tiles);
            s_keptTrims.Keep(key, tiles);
        }
        double kept = 0;
        for (int ty = 0; ty < down; ++ty)
            for (int tx = 0; tx < across;) {
                TrimSpan run = tiles[size_t(ty) * size_t(across) + size_t(tx++)];
                if (run.c0 >= run.c1) continue;
                for (; tx < across; ++tx) {
                    const TrimSpan& t = tiles[size_t(ty) * size_t(across) + size_t(tx)];
                    if (t.c0 >= t.c1) break;
                    run = {run.c0, t.c1, std::min(run.r0, t.r0), std::max(run.r1, t.r1)};
                }
                kept += double(run.c1 - run.c0) * double(run.r1 - run.r0);
                emit(s0 + run.c0, s0 + run.c1, t0 + run.r0, t0 + run.r1);
            }
        s_batch.stats.trimmedTexels += uint64_t(texelCount - kept);
        const bool whole = out.size() - before == 6 * kStride && kept == texelCount;
        if (whole) {
            out.resize(before); // the same rectangle: its own vertices
            out.insert(out.end(), quad, quad + 6 * kStride);
        }
        changed = changed || !whole;
    }
    if (!changed) return same;
    Grow(out.size(), kStride);
    std::memcpy(s_batch.block, out.data(), out.size());
    s_batch.count = uint32_t(out.size() / kStride);
    return {};
}

// --- copies stretched by a fraction, made even ------------------------------

// Batches of at most this many rectangles that are not aligned copies as a
// whole are looked at rectangle by rectangle (a HUD's few bars and icons,
// one of them drawn off the grid, the others on it): each look costs tens
// of nanoseconds, so long batches (sprites by the thousand) are not.
constexpr uint32_t kSplitQuads = 16;

// One axis of a rectangle cut into pieces of whole texels on whole pixels.
struct AxisPiece {
    int pixel, pixels; // the first pixel and how many
    int texel, texels; // the first texel and how many (pixels a whole multiple of them)
    int step;          // 1: texels go up with the pixels, -1: down (mirrored)
    // The texel coordinates at the piece's first and last pixel edge.
    int From() const { return step > 0 ? texel : texel + 1; }
    int To() const { return step > 0 ? texel + texels : texel + 1 - texels; }
};

// Texel lines (columns or rows) of a rectangle that are alike: ids[c - lo]
// is the first of the run of equal lines c lies in; null: each line its own.
struct AlikeLines {
    const int* ids;
    int lo;
    bool Same(int a, int b) const { return a == b || (ids && ids[a - lo] == ids[b - lo]); }
};

// For one axis of a point-sampled copy, the texels the general path samples
// at the centres of the pixels it covers: the pixels whose centres lie in
// [e0, e1) from *first on, texel coordinate s0 at e0 and s1 at e1. False
// where an edge of the rectangle or between texels lies so near a centre
// that the driver's rounding (its positions snapped to 1/256 pixel, its
// coordinates in single floats) could go either way, unless the texels on
// both sides are alike; texels outside [lo, hi) are not taken.
bool SampledTexels(double e0, double e1, double s0, double s1, int lo, int hi, const AlikeLines& alike, int* first,
                   std::vector<int>* out)
{
    // Rounding in single floats moves a coordinate by a few parts in 2^24
    // of its size; snapping moves a position by at most 1/512 pixel.
    constexpr double kEdgeSlack = 1.0 / 64, kRelativeSlack = 1.0 / (1 << 18), kPixelSlack = 1.0 / 32;
    for (double e : {e0, e1})
        if (std::fabs(e - 0.5 - std::nearbyint(e - 0.5)) < kEdgeSlack) return false;
    const int begin = int(std::ceil(e0 - 0.5)), end = int(std::ceil(e1 - 0.5));
    const double rate = (s1 - s0) / (e1 - e0);
    out->clear();
    for (int x = begin; x < end; ++x) {
        const double s = s0 + (x + 0.5 - e0) * rate, near = std::nearbyint(s);
        int texel = int(std::floor(s));
        if (std::fabs(s - near) < (std::fabs(s) + 1) * kRelativeSlack + kPixelSlack * std::fabs(rate)) {
            texel = int(near) - 1;
            if (texel < lo || texel + 1 >= hi || !alike.Same(texel, texel + 1)) return false;
        }
        if (texel < lo || texel >= hi) return false;
        out->push_back(texel);
    }
    *first = begin;
    return !out->empty();
}

// Pieces along one axis whose texels are those sampled, or alike: from each
// pixel on, the texel sampled there and those after it in the copy's
// direction (step), each repeated a whole number of times (the scale
// rounded down or up) as far as that holds, or that texel alone over the
// pixels it answers for; the longer wins.
void AxisPieces(const std::vector<int>& texels, int first, double scale, int step, int lo, int hi,
                const AlikeLines& alike, std::vector<AxisPiece>* out)
{
    constexpr int kMaxScale = 64;
    out->clear();
    const int n = int(texels.size());
    for (int i = 0; i < n;) {
        const int a = texels[size_t(i)];
        AxisPiece best{first + i, 0, a, 0, step};
        for (int k : {int(std::floor(scale)), int(std::ceil(scale)), 0}) {
            int j = 0;
            if (k == 0) { // the texel alone
                while (i + j < n && j < kMaxScale && alike.Same(a, texels[size_t(i + j)])) ++j;
                k = j;
            } else {
                if (k > kMaxScale) continue;
                auto texel = [&] { return a + step * (j / k); };
                while (i + j < n && texel() >= lo && texel() < hi && alike.Same(texel(), texels[size_t(i + j)])) ++j;
                j -= j % k;
            }
            if (j > best.pixels) best = {first + i, j, a, j / k, step};
        }
        out->push_back(best);
        i += best.pixels;
    }
}

// A rectangle of the batch's textured format (six vertices) that is an
// axis-aligned copy magnified at least twice each way by a scale or at a
// place that is not whole, in one colour: written to out as pieces of
// whole texels on whole pixels (aligned copies) that cover the same pixels
// with the same texels, or alike ones, as the rectangle drawn whole, point
// sampled. False (nothing written) when it is not such a copy, when a
// sample cannot be told exactly or when it takes too many pieces.
bool EvenRectangle(const uint8_t* quad, GRTexture* texture, std::vector<uint8_t>* out)
{
    constexpr uint32_t kStride = 24;
    constexpr size_t kMaxPieces = kSplitQuads;
    const Matrix4& m = GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION);
    if (!AffineXY(m)) return false;
    const GRViewportRect& vp = Graphics_GetViewport();
    float at[4][6]; // u, v, colour bits, x, y, z by corner (bit 0: right, bit 1: bottom)
    double x[6], y[6];
    float v[6][6];
    for (int k = 0; k < 6; ++k) {
        std::memcpy(v[k], quad + size_t(k) * kStride, kStride);
        ToViewport(m, vp, &v[k][3], &x[k], &y[k]);
        if (std::memcmp(&v[k][2], &v[0][2], 4) != 0 || v[k][5] != v[0][5]) return false; // one colour, one depth
    }
    const double x0 = *std::min_element(x, x + 6), x1 = *std::max_element(x, x + 6);
    const double y0 = *std::min_element(y, y + 6), y1 = *std::max_element(y, y + 6);
    int cornerOf[6], seen[2] = {0, 0};
    for (int k = 0; k < 6; ++k) {
        if ((x[k] != x0 && x[k] != x1) || (y[k] != y0 && y[k] != y1)) return false;
        cornerOf[k] = (x[k] == x1 ? 1 : 0) | (y[k] == y1 ? 2 : 0);
        seen[k / 3] |= 1 << cornerOf[k];
        std::memcpy(at[cornerOf[k]], v[k], kStride);
    }
    // Two triangles leaving out opposite corners: the rectangle, each pixel once.
    if (x1 <= x0 || y1 <= y0 || __builtin_popcount(unsigned(seen[0])) != 3 ||
        __builtin_popcount(unsigned(seen[1])) != 3 ||
        (__builtin_ctz(unsigned(~seen[0] & 15)) ^ __builtin_ctz(unsigned(~seen[1] & 15))) != 3)
        return false;
    if (x1 <= vp.x || x0 >= vp.x + vp.width || y1 <= vp.y || y0 >= vp.y + vp.height) return false; // (nothing shows)
    const double W = texture->width, H = texture->height;
    for (int k = 0; k < 6; ++k) // texel coordinates that follow the sides
        if (v[k][0] != at[cornerOf[k] & 1][0] || v[k][1] != at[cornerOf[k] & 2][1]) return false;
    const double sL = at[0][0] * W, sR = at[1][0] * W, tT = at[0][1] * H, tB = at[2][1] * H;
    const double scaleX = (x1 - x0) / std::fabs(sR - sL), scaleY = (y1 - y0) / std::fabs(tB - tT);
    if (!(scaleX >= 2 && scaleY >= 2)) return false;
    for (double s : {sL, sR}) if (s < 0 || s > W) return false;
    for (double t : {tT, tB}) if (t < 0 || t > H) return false;
    const int cLo = int(std::floor(std::fmin(sL, sR))), cHi = int(std::ceil(std::fmax(sL, sR)));
    const int rLo = int(std::floor(std::fmin(tT, tB))), rHi = int(std::ceil(std::fmax(tT, tB)));
    static std::vector<int> sx, sy, ids;
    static std::vector<AxisPiece> px, py;
    static PixelRoom room;
    int fx = 0, fy = 0;
    auto cut = [&](const AlikeLines& cols, const AlikeLines& rows) {
        if (!SampledTexels(x0, x1, sL, sR, cLo, cHi, cols, &fx, &sx) ||
            !SampledTexels(y0, y1, tT, tB, rLo, rHi, rows, &fy, &sy))
            return false;
        AxisPieces(sx, fx, scaleX, sR > sL ? 1 : -1, cLo, cHi, cols, &px);
        AxisPieces(sy, fy, scaleY, tB > tT ? 1 : -1, rLo, rHi, rows, &py);
        return px.size() * py.size() <= kMaxPieces;
    };
    if (!cut({nullptr, cLo}, {nullptr, rLo})) {
        // Lines of texels that are alike may stand for each other.
        const int w = cHi - cLo, h = rHi - rLo;
        const TrimKey key = TrimKeyOf(texture, cLo, rLo, w, h);
        if (const std::vector<int>* known = s_keptAlike.Find(key)) {
            ids = *known;
        } else {
            const uint32_t* const texels = ReadTexels(texture, cLo, rLo, w, h, &room);
            if (!texels) return false;
            ids.assign(size_t(w + h), 0);
            for (int c = 0; c < w; ++c) {
                bool same = c > 0;
                for (int r = 0; r < h && same; ++r)
                    same = texels[size_t(r) * size_t(w) + size_t(c)] == texels[size_t(r) * size_t(w) + size_t(c - 1)];
                ids[size_t(c)] = same ? ids[size_t(c - 1)] : c;
            }
            for (int r = 0; r < h; ++r) {
                const bool same = r > 0 && std::memcmp(&texels[size_t(r) * size_t(w)],
                                                       &texels[size_t(r - 1) * size_t(w)], size_t(w) * 4) == 0;
                ids[size_t(w + r)] = same ? ids[size_t(w + r - 1)] : r;
            }
            s_keptAlike.Keep(key, ids);
        }
        if (!cut({ids.data(), cLo}, {ids.data() + w, rLo})) return false;
    }
    for (const AxisPiece& a : px)
        for (const AxisPiece& b : py) {
            const double fx0 = (a.pixel - x0) / (x1 - x0), fx1 = (a.pixel + a.pixels - x0) / (x1 - x0);
            const double fy0 = (b.pixel - y0) / (y1 - y0), fy1 = (b.pixel + b.pixels - y0) / (y1 - y0);
            for (int k = 0; k < 6; ++k) {
                const int c = cornerOf[k];
                const double fxk = c & 1 ? fx1 : fx0, fyk = c & 2 ? fy1 : fy0;
                float o[6];
                std::memcpy(o, v[k], kStride);
                for (int f : {3, 4, 5})
                    o[f] = float(at[0][f] + fxk * (double(at[1][f]) - at[0][f]) + fyk * (double(at[2][f]) - at[0][f]));
                o[0] = float((c & 1 ? a.To() : a.From()) / W);
                o[1] = float((c & 2 ? b.To() : b.From()) / H);
                const auto* bytes = reinterpret_cast<const uint8_t*>(o);
                out->insert(out->end(), bytes, bytes + kStride);
            }
        }
    return true;
}

// A short batch of copies under the built-in textured shader, point sampled
// at stage 0: each rectangle stretched by a fraction or placed off whole
// pixels is cut into aligned pieces (see EvenRectangle), so that it takes
// the device's faster way with the same pixels. The batch's vertices are
// rewritten when any was.
void EvenStretches(GRTexture* texture)
{
    constexpr uint32_t kStride = 24;
    const DeviceState& d = g_DeviceState;
    const uint32_t count = s_batch.count;
    if (count % 6 != 0 || count > kSplitQuads * 6 || Shader_GetCurrent() != nullptr || Shader_BaseTextureStage() != 0 ||
        d.magFilter[0] != 0 || d.minFilter[0] != 0 || d.mipFilter[0] == 2 || texture->width <= 0 || texture->height <= 0)
        return;
    static std::vector<uint8_t> out;
    out.clear();
    bool changed = false;
    for (uint32_t q = 0; q < count; q += 6) {
        const uint8_t* quad = s_batch.block + size_t(q) * kStride;
        int grid = 1;
        const size_t before = out.size();
        if (!AlignedRectangles(quad, 6, kStride, texture, &grid) && EvenRectangle(quad, texture, &out)) {
            changed = true;
            continue;
        }
        out.resize(before);
        out.insert(out.end(), quad, quad + 6 * kStride);
    }
    if (!changed || out.size() > size_t(kSplitQuads) * 6 * kStride) return;
    s_batch.stats.evenedCopies += 1;
    Grow(out.size(), kStride);
    std::memcpy(s_batch.block, out.data(), out.size());
    s_batch.count = uint32_t(out.size() / kStride);
}

} // namespace

namespace {

// The pixels of the viewport that count vertices of the block may touch
// under the built-in vertex shaders (a user shader may move them): their
// box, a pixel wider each way for a point's or a line's pixels. False
// where that is not known.
bool VertexBox(const uint8_t* block, uint32_t count, uint32_t format, int* out)
{
    constexpr uint32_t kColour16 = 16, kTextured24 = 24;
    if (Shader_GetCurrent() != nullptr || (format != kColour16 && format != kTextured24) || count == 0) return false;
    const Matrix4& m = GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION);
    if (!AffineXY(m)) return false;
    const GRViewportRect& vp = Graphics_GetViewport();
    const uint32_t positionAt = format == kTextured24 ? 12 : 0;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (uint32_t i = 0; i < count; ++i) {
        float p[3];
        double x, y;
        std::memcpy(p, block + size_t(i) * format + positionAt, 12);
        ToViewport(m, vp, p, &x, &y);
        x0 = std::fmin(x0, x), x1 = std::fmax(x1, x), y0 = std::fmin(y0, y), y1 = std::fmax(y1, y);
    }
    constexpr double kFar = 1 << 24; // past any target
    if (!(x0 > -kFar && y0 > -kFar && x1 < kFar && y1 < kFar)) return false;
    out[0] = int(std::floor(x0)) - 1, out[1] = int(std::floor(y0)) - 1;
    out[2] = int(std::ceil(x1)) + 1, out[3] = int(std::ceil(y1)) + 1;
    return true;
}

// The boxes of a draw's vertices (see VertexBox): a short list of
// rectangles one box a rectangle, else one box for all. The count of boxes
// written to out (kDrawBoxes at most); 0 where they are not known.
constexpr int kDrawBoxes = 8;
int DrawBoxes(const uint8_t* block, uint32_t count, uint32_t format, bool list, int* out)
{
    const bool each = list && count % 6 == 0 && count / 6 <= uint32_t(kDrawBoxes);
    const uint32_t step = each ? 6 : count;
    int n = 0;
    for (uint32_t first = 0; first < count; first += step, ++n)
        if (!VertexBox(block + size_t(first) * format, step, format, out + 4 * n)) return 0;
    return n;
}

// Draws count vertices of the batch from vertex first, telling the device
// what the batch found of them.
void DrawPart(int kind, uint32_t first, uint32_t count, VertexColours colours, bool aligned, int grid, GR_VertexBuffer* vb)
{
    const bool white = colours.white;
    // (A fan's vertices are drawn as a list; the box is the fan's.)
    int boxes[4 * kDrawBoxes];
    const bool fan = s_batch.kind == PR_TRIANGLEFAN;
    const int bounded = !s_batch.direct && GR_Device->WantsDrawBounds()
                            ? DrawBoxes(s_batch.block + size_t(fan ? 0 : first) * s_batch.stride,
                                        fan ? s_batch.count : count, s_batch.format, kind == PR_TRIANGLELIST && !fan, boxes)
                            : 0;
    if (bounded) GR_Device->SetDrawBounds(boxes, bounded);
    if (white) GR_Device->SetWhiteVertices(true);
    if (colours.opaque) GR_Device->SetOpaqueVertices(true);
    // Tinted rectangles of opaque white texels: the tint alone.
    const bool whiteTexels = aligned && !white && kind == PR_TRIANGLELIST && !fan && s_batch.format == 24 &&
                             count <= kSplitQuads * 6 &&
                             WhiteTexelsDrawn(s_batch.block + size_t(first) * s_batch.stride, count, s_batch.texture);
    if (whiteTexels) GR_Device->SetWhiteTexels(true);
    // One rectangle of one colour, or rectangles of one tint over white
    // texels: where they land, for a device that may clear or blend them there.
    int fill[4 * kFillRects];
    uint32_t fillColour = 0;
    const uint8_t* const drawn = s_batch.block + size_t(first) * s_batch.stride;
    const int filled =
        !g_BatchFills || fan || s_batch.direct ? 0
        : s_batch.format == 16 && (aligned || kind == PR_TRIANGLESTRIP) ? (FilledRectangle(drawn, count, kind, fill, &fillColour) ? 1 : 0)
        : whiteTexels ? TintedRectangles(drawn, count, s_batch.texture, fill, &fillColour)
                      : 0;
    if (filled) GR_Device->SetFillPlacement(fill, filled, fillColour);
    // Rectangles of texels, each of one colour, none mirrored: where each
    // lands and its colour, for a device that may copy or blend them.
    constexpr uint32_t kTextured24 = 24;
    int place[8 * kFillRects];
    uint32_t placedColours[kFillRects];
    const int placed = aligned && kind == PR_TRIANGLELIST && !fan && s_batch.format == kTextured24
                           ? CopiedRectangles(drawn, count, s_batch.texture, place, placedColours)
                           : 0;
    if (aligned) {
        GR_Device->SetAlignedCopy(true);
        GR_Device->SetAlignedGrid(grid);
        if (placed) GR_Device->SetCopyPlacement(place, placed, placedColours);
        ++s_batch.stats.alignedDraws;
    }
    GR_DrawVertices(kind, count, vb->used + first * s_batch.stride, s_batch.format, vb->buffer);
    if (aligned) {
        if (placed) GR_Device->SetCopyPlacement(nullptr, 0, nullptr);
        GR_Device->SetAlignedGrid(0);
        GR_Device->SetAlignedCopy(false);
    }
    if (filled) GR_Device->SetFillPlacement(nullptr, 0, 0);
    if (whiteTexels) GR_Device->SetWhiteTexels(false);
    if (colours.opaque) GR_Device->SetOpaqueVertices(false);
    if (white) GR_Device->SetWhiteVertices(false);
    if (bounded) GR_Device->SetDrawBounds(nullptr, 0);
}

// A short triangle list that is not aligned copies as a whole, or is but
// only on the grid of single pixels, drawn as runs of rectangles that are
// and runs that are not, in their order: the aligned runs take the
// device's faster way, those on a coarser grid perhaps the smaller size.
// Drawing a list in parts, in order, puts down the same pixels as drawing
// it whole.
void DrawAlignedRuns(uint32_t count, VertexColours colours, GR_VertexBuffer* vb)
{
    const uint32_t stride = s_batch.stride;
    bool quadAligned[kSplitQuads] = {};
    int quadGrid[kSplitQuads] = {};
    bool any = false;
    const uint32_t quads = count % 6 == 0 ? count / 6 : 0;
    for (uint32_t q = 0; q < quads; ++q) {
        quadGrid[q] = 1;
        const uint8_t* quad = s_batch.block + size_t(q) * 6 * stride;
        quadAligned[q] = AlignedRectangles(quad, 6, s_batch.format, s_batch.texture, &quadGrid[q]);
        any = any || quadAligned[q];
    }
    if (!any) {
        DrawPart(PR_TRIANGLELIST, 0, count, colours, false, 1, vb);
        return;
    }
    for (uint32_t q = 0; q < quads;) {
        uint32_t end = q + 1;
        // An aligned run on a grid coarser than the pixels ends before a
        // rectangle off that grid, so that the device may still draw it at
        // a smaller size (see IGRDevice::SetAlignedGrid).
        for (int grid = quadGrid[q]; end < quads && quadAligned[end] == quadAligned[q]; ++end) {
            if (quadAligned[q] && grid >= 2 && std::gcd(grid, quadGrid[end]) < 2) break;
            grid = std::gcd(grid, quadGrid[end]);
        }
        const uint8_t* run = s_batch.block + size_t(q) * 6 * stride;
        const uint32_t n = (end - q) * 6;
        int grid = 1;
        if (quadAligned[q]) // the run's common grid
            AlignedRectangles(run, n, s_batch.format, s_batch.texture, &grid);
        VertexColours runColours = colours;
        if (!colours.white || !colours.opaque) {
            const VertexColours own = ColoursOf(run, n, s_batch.format);
            runColours.white = colours.white || own.white;
            runColours.opaque = colours.opaque || own.opaque;
        }
        DrawPart(PR_TRIANGLELIST, q * 6, n, runColours, quadAligned[q], grid, vb);
        q = end;
    }
}

} // namespace

void GR_Batch_Flush()
{
    if (s_batch.kind >= 0) {
        if (g_BatchEvenStretches && s_batch.kind == PR_TRIANGLELIST && s_batch.format == 24 && !s_batch.direct &&
            s_batch.texture != nullptr && GR_Device)
            EvenStretches(s_batch.texture);
        AlignedVerdict verdict;
        if (g_BatchTrimTransparent && s_batch.kind == PR_TRIANGLELIST && s_batch.format == 24 && !s_batch.direct &&
            s_batch.texture != nullptr && GR_Device)
            verdict = TrimTransparent(s_batch.texture);
        uint32_t c = s_batch.count, stride = s_batch.stride;
        if (c > s_batch.stats.largestBatch) s_batch.stats.largestBatch = c;
        bool fan = s_batch.kind == PR_TRIANGLEFAN;
        uint32_t verts = fan ? (c >= 3 ? 3 * (c - 2) : 0) : c;
        uint32_t bytes = verts * stride;
        GR_VertexBuffer* vb = verts && GR_Device ? ChooseRingBuffer(bytes, stride) : nullptr;
        if (vb != s_batch.directVb) LeaveDirect(); // (the walk takes the buffer written into)
        if (vb) {
            const bool direct = s_batch.direct != nullptr;
            auto* dst = direct ? s_batch.direct
                               : static_cast<uint8_t*>(GR_Device->MapBuffer(vb->buffer, vb->used, bytes, vb->used == 0));
            vb->lastFrame = s_batch.frame;
            if (dst) {
                if (direct) {
                    // written in place
                } else if (fan) {
                    const uint8_t* src = s_batch.block;
                    for (uint32_t i = 1; i + 1 < c; ++i) {
                        std::memcpy(dst, src, stride);
                        std::memcpy(dst + stride, src + size_t(i) * stride, size_t(stride) * 2);
                        dst += 3 * size_t(stride);
                    }
                } else {
                    std::memcpy(dst, s_batch.block, bytes);
                }
                GR_Device->UnmapBuffer(vb->buffer);
                // Stage 0 with the built-in shaders, the user shader's
                // base-texture slot otherwise (none when it has no such sampler).
                int32_t stage = Shader_BaseTextureStage();
                if (stage >= 0 && stage < 8) GR_SetTexture(stage, s_batch.texture);
                const VertexColours colours = direct ? VertexColours() : ColoursOf(s_batch.block, c, s_batch.format);
                // Textured rectangles of one colour each (white or tinted)
                // and flat fills may be aligned copies.
                const bool judged = g_BatchAlignedCopies && !direct && s_batch.kind == PR_TRIANGLELIST;
                int grid = verdict.known ? verdict.grid : 1;
                const bool aligned =
                    judged && (verdict.known ? verdict.aligned
                                             : AlignedRectangles(s_batch.block, c, s_batch.format, s_batch.texture, &grid));
                const int kind = fan ? PR_TRIANGLELIST : s_batch.kind;
                // (Runs pay only under the built-in shaders, whose copies have a faster way.)
                if (judged && (!aligned || grid < 2) && c > 6 && c <= kSplitQuads * 6 && Shader_GetCurrent() == nullptr)
                    DrawAlignedRuns(c, colours, vb);
                else
                    DrawPart(kind, 0, verts, colours, aligned, grid, vb);
            }
            vb->used += bytes;
            s_batch.stats.verticesThisFrame += verts;
            ++s_batch.stats.drawCalls;
        }
        ClearBatch();
    }
    g_RenderStateManager.Apply();
}

void GR_Batch_NewFrame()
{
    ++s_batch.frame;
    if (s_batch.direct) GR_Device->UnmapBuffer(s_batch.directVb->buffer); // dropped, never drawn
    ClearBatch();
    GRBatchStats& st = s_batch.stats;
    if (st.verticesThisFrame > st.maxVerticesFrame) st.maxVerticesFrame = st.verticesThisFrame;
    st.verticesThisFrame = 0;
    st.drawCallsLastFrame = st.drawCalls;
    st.drawCalls = 0;
}

void GR_Batch_ForgetTexels(const GRTexture* texture)
{
    s_keptTrims.Forget(texture);
    s_keptWhites.Forget(texture);
    s_keptAlike.Forget(texture);
}

void GR_Batch_ForgetTexture(GRTexture* texture)
{
    GR_Batch_ForgetTexels(texture);
    if (s_batch.texture == texture) {
        s_batch.texture = nullptr;
        s_batch.closed = true; // its vertices were meant for that texture
    }
}

GRHandle GR_GetInputLayout(uint32_t format, GRInputLayoutCache& cache, const GRShaderInput* inputs, int count,
                           int pair, GRHandle program)
{
    if (cache.lastHit >= 0 && cache.entries[size_t(cache.lastHit)].format == format)
        return cache.entries[size_t(cache.lastHit)].layout;
    for (size_t i = 0; i < cache.entries.size(); ++i)
        if (cache.entries[i].format == format) {
            cache.lastHit = int(i);
            return cache.entries[i].layout;
        }
    GRInputElement elems[16];
    int feeds[16]; // the shader input each element feeds
    int n = 0;
    const VertexFormat* user = VertexFormat_Find(format);
    const BuiltinElement* builtin = nullptr;
    int builtinCount = 0;
    if (!user) {
        if (format == 16) builtin = kElems16, builtinCount = 2;
        if (format == 24) builtin = kElems24, builtinCount = 3;
        if (format == 36) builtin = kElems36, builtinCount = 4;
    }
    for (int i = 0; i < count && n < 16; ++i) {
        const GRShaderInput& in = inputs[i];
        if (user) {
            for (const GRInputElement& e : user->inputElements)
                if (e.usage == in.usage && e.semanticIndex == in.semanticIndex) {
                    feeds[n] = i;
                    elems[n++] = e;
                    break;
                }
        } else {
            for (int k = 0; k < builtinCount; ++k)
                if (builtin[k].usage == in.usage) {
                    feeds[n] = i;
                    elems[n++] = {in.usage, in.semanticIndex, builtin[k].format, builtin[k].offset};
                    break;
                }
        }
    }
    GRHandle layout = 0;
    if (n > 0 && GR_Device) {
        uint32_t stride = user ? user->stride : format;
        int32_t r = program ? GR_Device->CreateProgramInputLayout(elems, feeds, n, stride, program, &layout)
                            : GR_Device->CreateInputLayout(elems, n, stride, pair, &layout);
        if (r < 0) {
            layout = 0;
            DebugLogConsole.Output(
                "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        }
    }
    // A failing combination is kept too, so it is not retried.
    cache.entries.push_back({format, layout});
    cache.lastHit = int(cache.entries.size() - 1);
    return layout;
}

void GR_DrawVertices(int kind, uint32_t n, uint32_t offset, uint32_t format, GRHandle buffer)
{
    if (!GR_Device) return;
    Graphics_CountBatch();
    uint32_t stride = GR_Batch_ResolveStride(format);
    GRHandle layout = 0;
    int pair = GRPair_Colour16;
    bool builtinShaders = true;
    const ShaderRecord* shader = Shader_GetCurrent();
    GR_Shader* user = shader ? GR_Shader_Get(shader->deviceShader) : nullptr;
    if (user && GR_Shader_Ready(user)) {
        GR_Shader_BindConstants(user);
        layout = GR_GetInputLayout(format, user->layouts, user->inputs.data(), int(user->inputs.size()), 0,
                                   user->program);
        // The built-in constant blocks are sent again when the built-in shaders return.
        StateManager::dirty |= SM_Matrices | SM_PSMaterial | SM_VSMaterial | SM_Lights;
        builtinShaders = false;
    } else if (format & kVertexFormatUserBit) {
        // (A shader that failed to build draws as if none were set.)
        const VertexFormat* f = VertexFormat_Find(format);
        if (!f) return; // reported by the stride lookup
        bool lit = g_DeviceState.lighting;
        switch (f->usageMask) {
        case 6: pair = GRPair_Colour16; break;
        case 22: pair = GRPair_Textured24; break;
        case 30: pair = lit ? GRPair_Lit36 : GRPair_Textured36; break;
        default: pair = 0; break;
        }
        if (pair)
            layout = GR_GetInputLayout(format, s_pairCaches[pair], kPairInputs[pair].inputs, kPairInputs[pair].count,
                                       pair);
        else
            layout = s_layout36, pair = GRPair_Colour16;
    } else {
        switch (format) {
        case 16: layout = s_layout16, pair = GRPair_Colour16; break;
        case 24: layout = s_layout24, pair = GRPair_Textured24; break;
        case 36: layout = s_layout36, pair = g_DeviceState.lighting ? GRPair_Lit36 : GRPair_Textured36; break;
        default: layout = s_layout36, pair = GRPair_Colour16; break;
        }
    }
    if (!layout) {
        DebugLogConsole.Output("Draw failed due to invalid input layout\n");
        return;
    }
    StateManager::Flush(builtinShaders);
    GR_Device->SetProgram(user ? user->program : 0);
    GRTopology topology = kind >= PR_POINTLIST && kind <= PR_TRIANGLESTRIP ? GRTopology(kind) : GRTopo_PointList;
    GR_Device->Draw(topology, pair, layout, buffer, stride, offset, n);
}

void GR_DrawVertexBuffer(int kind, uint32_t n, uint32_t offset, uint32_t format, GRTexture* texture,
                         GR_VertexBuffer* vb)
{
    if (!vb) return;
    GR_Batch_Flush();
    GR_SetTexture(0, texture);
    GR_DrawVertices(kind, n, offset, format, vb->buffer);
    ++s_batch.stats.drawCalls;
}

bool GR_VertexBuffer_Create(GR_VertexBuffer* vb, uint32_t format, uint32_t n, uint32_t flags)
{
    vb->format = format;
    vb->stride = GR_Batch_ResolveStride(format);
    vb->flags = flags;
    vb->size = n * vb->stride;
    vb->buffer = 0;
    if (GR_Device) {
        int32_t r = GR_Device->CreateVertexBuffer(vb->size, (flags & 2) != 0, &vb->buffer);
        GR_CheckHResult(r, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    }
    return true;
}

void GR_VertexBuffer_Upload(GR_VertexBuffer* vb, const void* data, uint32_t bytes)
{
    if (vb->buffer && GR_Device) GR_Device->UpdateBuffer(vb->buffer, data, bytes < vb->size ? bytes : vb->size);
}

void GR_VertexBuffer_Release(GR_VertexBuffer* vb)
{
    if (vb->buffer && GR_Device) GR_Device->ReleaseBuffer(vb->buffer);
    vb->buffer = 0;
}

void GR_CreateBuiltinShaders()
{
    GR_Batch_ReleaseBuffers();
    if (!GR_Device) return;
    int32_t r = GR_Device->CreateBuiltinShaders();
    GR_CheckHResult(r, "", __FILE__, __LINE__);
    s_shadersReady = r >= 0;
    if (!s_shadersReady) return;
    struct { GRHandle* out; const BuiltinElement* elems; int count; uint32_t stride; int pair; } layouts[3] = {
        {&s_layout36, kElems36, 4, 36, GRPair_Textured36},
        {&s_layout16, kElems16, 2, 16, GRPair_Colour16},
        {&s_layout24, kElems24, 3, 24, GRPair_Textured24},
    };
    for (auto& l : layouts) {
        GRInputElement elems[4];
        for (int i = 0; i < l.count; ++i) elems[i] = {l.elems[i].usage, 0, l.elems[i].format, l.elems[i].offset};
        GR_CheckHResult(GR_Device->CreateInputLayout(elems, l.count, l.stride, l.pair, l.out),
                        "GR_D3D_Device->CreateInputLayout", __FILE__, __LINE__);
    }
}

void GR_Batch_ReleaseBuffers()
{
    LeaveDirect(); // the block keeps what is pending
    for (GR_VertexBuffer* vb = s_ring.head; vb;) {
        GR_VertexBuffer* next = vb->next;
        if (GR_Device && vb->buffer) GR_Device->ReleaseBuffer(vb->buffer);
        delete vb;
        vb = next;
    }
    s_ring = Ring{};
    s_batch.stats.ringBuffers = 0;
    for (GRHandle* l : {&s_layout16, &s_layout24, &s_layout36}) {
        if (GR_Device && *l) GR_Device->ReleaseInputLayout(*l);
        *l = 0;
    }
    if (GR_Device && s_shadersReady) GR_Device->ReleaseBuiltinShaders();
    s_shadersReady = false;
    for (GRInputLayoutCache& c : s_pairCaches) {
        for (auto& e : c.entries)
            if (GR_Device && e.layout) GR_Device->ReleaseInputLayout(e.layout);
        c = GRInputLayoutCache{};
    }
}

void GR_Batch_Shutdown()
{
    GR_Batch_ReleaseBuffers();
    std::free(s_batch.block);
    s_batch = Batch{};
    s_keptTrims.Release();
    s_keptWhites.Release();
    s_keptAlike.Release();
}

const GRBatchStats& GR_Batch_GetStats() { return s_batch.stats; }
const GR_VertexBuffer* GR_Batch_Ring() { return s_ring.head; }
uint64_t GR_Batch_Frame() { return s_batch.frame; }
uint32_t GR_Batch_BlockSize() { return uint32_t(s_batch.blockSize); }
int GR_Batch_PendingKind() { return s_batch.kind; }
uint32_t GR_Batch_PendingCount() { return s_batch.count; }
