#include "draw/primitives.h"

#include "draw/font.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/device_matrices.h"
#include "gfx/gr_texture.h"
#include "gfx/texture.h"
#include "value/error.h"
#include "gfx/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr float kPrimitivePi = 3.1415927f;
constexpr int kMaxPrecision = 64;

struct DrawState {
    uint32_t colour = 0xFF000000u;
    uint32_t alpha = 255;
    int32_t precision = 24;
    float cosTable[kMaxPrecision + 1] = {};
    float sinTable[kMaxPrecision + 1] = {};
    bool cornerId = false;
    // White quads keep their colour sets until the alpha moves.
    bool quadCached = false;
    float quadAlpha = 0;
    uint32_t whitePlain[4] = {}, whiteCorner[4] = {};
    uint32_t scratch[4] = {};
    // The primitive being collected, its texture and the entry its coordinates address.
    int32_t primKind = 0;
    int32_t primCount = 0;
    int32_t primTexture = -1;
    bool primHasEntry = false;
    TexturePageEntry primEntry{};
    float primTextureWidth = 1, primTextureHeight = 1;
    DrawVertex24 primVerts[kMaxPrimitiveVertices] = {};
};

void BuildCircleTables(DrawState& s, int32_t n)
{
    s.precision = std::clamp(n, 4, kMaxPrecision) & ~3;
    for (int i = 0; i <= s.precision; ++i) {
        const float angle = 2.0f * kPrimitivePi * float(i) / float(s.precision);
        s.cosTable[i] = std::cos(angle);
        s.sinTable[i] = std::sin(angle);
    }
}

// One copy for the runner, with its circle tables from the start.
// The state is constant-initialised: it lies in the program's data as its
// first value, and no code clears or copies it at the first call. Made at
// run time, a whole cleared state on the stack (the vertex array's 24 KB)
// was copied into place, faulting in the stack's pages and the state's own
// at a process's first load; now only the pages a caller writes are touched.
constinit DrawState g_PrimState{};

DrawState& PrimState()
{
    static const bool built = (BuildCircleTables(g_PrimState, 24), true);
    (void)built;
    return g_PrimState;
}

// alpha x 255 truncated into 0..255 (NaN gives 0).
uint32_t AlphaByte(float alpha)
{
    const float f = alpha * 255.0f;
    if (!(f >= 0.0f))
        return 0;
    return f >= 256.0f ? 255u : uint32_t(f);
}

uint32_t UnitByte(float alpha)
{
    const float f = Colour_UnitToByte(alpha);
    return f >= 0.0f ? uint32_t(f) : 0u; // NaN stays NaN through the clamp
}

uint32_t WithDrawAlpha(uint32_t colour)
{
    return Colour_WithAlpha(colour, PrimState().alpha);
}

bool Whole(float v)
{
    return std::floor(v) == v;
}

DrawVertex16* Alloc16(int kind, int n)
{
    return static_cast<DrawVertex16*>(GR_Batch_AllocVerts(kind, GR_GetWhiteTexture(), 16, n));
}

DrawVertex24* Alloc24(int kind, int n)
{
    return static_cast<DrawVertex24*>(GR_Batch_AllocVerts(kind, GR_GetWhiteTexture(), 24, n));
}

DrawVertex24 V24(float x, float y, float z, uint32_t colour)
{
    return {0.0f, 0.0f, colour, x, y, z};
}

// Both ends moved by the pixel offset, one colour word per end.
void LineCore(float x1, float y1, float x2, float y2, uint32_t w1, uint32_t w2)
{
    const float z = Draw_GetCurrentDepth();
    DrawVertex16* v = Alloc16(PR_LINELIST, 2);
    v[0] = {x1 + kPixelOffsetX, y1 + kPixelOffsetY, z, w1};
    v[1] = {x2 + kPixelOffsetX, y2 + kPixelOffsetY, z, w2};
}

void LineWidthCore(float x1, float y1, float x2, float y2, float width, uint32_t w1, uint32_t w2)
{
    x1 += kPixelOffsetX, y1 += kPixelOffsetY, x2 += kPixelOffsetX, y2 += kPixelOffsetY;
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f)
        return;
    const float m = width / 2.0f;
    const float ox = dy * m / length, oy = dx * m / length;
    const float z = Draw_GetCurrentDepth();
    DrawVertex16* v = Alloc16(PR_TRIANGLEFAN, 4);
    v[0] = {x1 - ox, y1 + oy, z, w1};
    v[1] = {x2 - ox, y2 + oy, z, w2};
    v[2] = {x2 + ox, y2 - oy, z, w2};
    v[3] = {x1 + ox, y1 - oy, z, w1};
}

// Corner words top-left, top-right, bottom-right, bottom-left.
void RectangleCore(float x1, float y1, float x2, float y2, const uint32_t w[4], bool outline)
{
    x2 += kPixelOffsetX, y2 += kPixelOffsetY;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // A whole-number far edge would leave its last pixel column or row to
    // the rasteriser's tie rule.
    if (Whole(x2))
        x2 += 0.01f;
    if (Whole(y2))
        y2 += 0.01f;
    const float z = Draw_GetCurrentDepth();
    const DrawVertex24 corners[4] = {V24(x1, y1, z, w[0]), V24(x2, y1, z, w[1]), V24(x2, y2, z, w[2]),
                                     V24(x1, y2, z, w[3])};
    DrawVertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
    std::memcpy(v, corners, sizeof corners);
    v[4] = corners[0];
    if (outline) // the strip leaves the corner pixels to the tie rule too
        std::memcpy(Alloc24(PR_POINTLIST, 4), corners, sizeof corners);
}

void RectangleWords(float x1, float y1, float x2, float y2, uint32_t word, bool outline)
{
    const uint32_t w[4] = {word, word, word, word};
    RectangleCore(x1, y1, x2, y2, w, outline);
}

void TriangleCore(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t w1, uint32_t w2, uint32_t w3,
                  bool outline)
{
    const float z = Draw_GetCurrentDepth();
    const DrawVertex24 p[3] = {V24(x1 + kPixelOffsetX, y1 + kPixelOffsetY, z, w1),
                               V24(x2 + kPixelOffsetX, y2 + kPixelOffsetY, z, w2),
                               V24(x3 + kPixelOffsetX, y3 + kPixelOffsetY, z, w3)};
    DrawVertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLELIST, outline ? 4 : 3);
    std::memcpy(v, p, sizeof p);
    if (outline)
        v[3] = p[0];
}

// Orders the corners and steps whole far edges as rectangles do.
void RoundRectOrdered(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge,
                      bool outline)
{
    float right = std::max(x1, x2), bottom = std::max(y1, y2);
    if (Whole(right))
        right += 0.01f;
    if (Whole(bottom))
        bottom += 0.01f;
    Draw_RoundRectCore(std::min(x1, x2), std::min(y1, y2), right, bottom, cw, ch, centre, edge, outline);
}

void AddPrimitiveVertex(float x, float y, float u, float v, uint32_t colour)
{
    DrawState& s = PrimState();
    if (s.primCount >= kMaxPrimitiveVertices)
        return;
    s.primVerts[s.primCount++] = {u, v, colour, x, y, Draw_GetCurrentDepth()};
}

} // namespace

// --- draw state ---------------------------------------------------------------------------------

void Draw_SetColour(uint32_t colour)
{
    DrawState& s = PrimState();
    s.colour = Colour_WithAlpha(colour, s.alpha);
}

void Draw_SetAlpha(float alpha)
{
    DrawState& s = PrimState();
    s.alpha = UnitByte(alpha);
    s.colour = Colour_WithAlpha(s.colour, s.alpha);
}

uint32_t Draw_GetColour()
{
    return PrimState().colour;
}

float Draw_GetAlpha()
{
    return float(PrimState().alpha) / 255.0f;
}

uint32_t Draw_GetAlphaByte()
{
    return PrimState().alpha;
}

void Draw_SetCirclePrecision(int32_t n)
{
    BuildCircleTables(PrimState(), n);
}

int32_t Draw_GetCirclePrecision()
{
    return PrimState().precision;
}

void Draw_InitCircleTable()
{
    Draw_SetCirclePrecision(24);
}

void Draw_SetCornerId(bool on)
{
    PrimState().cornerId = on;
}

bool Draw_GetCornerId()
{
    return PrimState().cornerId;
}

void Draw_ResetState()
{
    DrawState& s = PrimState();
    s.colour = 0xFF000000u;
    s.alpha = 255;
    s.cornerId = false;
    s.quadCached = false;
    s.primKind = 0;
    s.primCount = 0;
    Draw_InitCircleTable();
    Text_ResetState();
}

uint32_t Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue)
{
    return (blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF);
}

const uint32_t* Draw_QuadColours(uint32_t colour, float alpha)
{
    DrawState& s = PrimState();
    // The corner number sits in the lowest bits of red (bit 0) and blue (bit 16).
    const auto fill = [](uint32_t w, uint32_t plain[4], uint32_t corner[4]) {
        const uint32_t c = w & ~0x10001u;
        for (int i = 0; i < 4; ++i)
            plain[i] = w;
        corner[0] = c, corner[1] = c + 1, corner[2] = c + 0x10000, corner[3] = w | 0x10001u;
    };
    if ((colour & 0xFFFFFF) == 0xFFFFFF) {
        if (!s.quadCached || std::fabs(alpha - s.quadAlpha) > 0.0001f) {
            fill(AlphaByte(alpha) << 24 | 0xFFFFFFu, s.whitePlain, s.whiteCorner);
            s.quadAlpha = alpha;
            s.quadCached = true;
        }
        return s.cornerId ? s.whiteCorner : s.whitePlain;
    }
    uint32_t plain[4];
    fill(Colour_WithAlpha(colour, AlphaByte(alpha)), plain, s.scratch);
    if (!s.cornerId)
        std::memcpy(s.scratch, plain, sizeof plain);
    return s.scratch;
}

// --- shapes -------------------------------------------------------------------------------------

void Draw_PointColour(float x, float y, uint32_t colour)
{
    DrawVertex16* v = Alloc16(PR_POINTLIST, 1);
    v[0] = {x + kPixelOffsetX, y + kPixelOffsetY, Draw_GetCurrentDepth(), WithDrawAlpha(colour)};
}

void Draw_Point(float x, float y)
{
    Draw_PointColour(x, y, PrimState().colour);
}

void Draw_Line(float x1, float y1, float x2, float y2)
{
    LineCore(x1, y1, x2, y2, PrimState().colour, PrimState().colour);
}

void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2)
{
    LineCore(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    LineWidthCore(x1, y1, x2, y2, width, PrimState().colour, PrimState().colour);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2)
{
    LineWidthCore(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    RectangleWords(x1, y1, x2, y2, PrimState().colour, outline);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          bool outline)
{
    const uint32_t w[4] = {WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), WithDrawAlpha(c4)};
    RectangleCore(x1, y1, x2, y2, w, outline);
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t w = PrimState().colour;
    TriangleCore(x1, y1, x2, y2, x3, y3, w, w, w, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline)
{
    TriangleCore(x1, y1, x2, y2, x3, y3, WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), outline);
}

void Draw_Circle(float x, float y, float radius, bool outline)
{
    Draw_EllipseColourCore(x - radius, y - radius, x + radius, y + radius, PrimState().colour, PrimState().colour, outline);
}

void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline)
{
    Draw_EllipseColourCore(x - radius, y - radius, x + radius, y + radius, WithDrawAlpha(centre), WithDrawAlpha(edge),
                           outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    Draw_EllipseColourCore(x1, y1, x2, y2, PrimState().colour, PrimState().colour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    Draw_EllipseColourCore(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_EllipseColourCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const DrawState& s = PrimState();
    const int n = s.precision;
    x1 += kPixelOffsetX, y1 += kPixelOffsetY, x2 += kPixelOffsetX, y2 += kPixelOffsetY;
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const float rx = std::fabs(x2 - x1) / 2.0f, ry = std::fabs(y2 - y1) / 2.0f;
    const float z = Draw_GetCurrentDepth();
    const auto point = [&](int i) {
        return DrawVertex16{cx + rx * s.cosTable[i], cy + ry * s.sinTable[i], z, edge};
    };
    if (outline) {
        DrawVertex16* v = Alloc16(PR_LINESTRIP, n + 1);
        for (int i = 0; i <= n; ++i)
            v[i] = point(i);
        return;
    }
    DrawVertex16* v = Alloc16(PR_TRIANGLELIST, 3 * n);
    for (int i = 0; i < n; ++i, v += 3) {
        v[0] = {cx, cy, z, centre};
        v[1] = point(i);
        v[2] = point(i + 1);
    }
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline)
{
    RoundRectOrdered(x1, y1, x2, y2, cornerWidth, cornerHeight, PrimState().colour, PrimState().colour, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                          uint32_t centre, uint32_t edge, bool outline)
{
    RoundRectOrdered(x1, y1, x2, y2, cornerWidth, cornerHeight, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_RoundRectCore(float left, float top, float right, float bottom, float cornerWidth, float cornerHeight,
                        uint32_t centre, uint32_t edge, bool outline)
{
    const DrawState& s = PrimState();
    const int n = s.precision, quarter = n / 4;
    const float width = right - left, height = bottom - top;
    const float cw = std::min(cornerWidth, width), ch = std::min(cornerHeight, height);
    const float cx = (left + right) / 2.0f + kPixelOffsetX, cy = (top + bottom) / 2.0f + kPixelOffsetY;
    const float ax = (width - cw) / 2.0f, ay = (height - ch) / 2.0f;
    const float z = Draw_GetCurrentDepth();
    // The four arcs, bottom-right first, going the way the tables turn.
    const float arcX[4] = {cx + ax, cx - ax, cx - ax, cx + ax};
    const float arcY[4] = {cy + ay, cy + ay, cy - ay, cy - ay};
    DrawVertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, n + 6);
    DrawVertex24* out = v + 1;
    for (int arc = 0; arc < 4; ++arc)
        for (int i = arc * quarter; i <= (arc + 1) * quarter; ++i)
            *out++ = V24(arcX[arc] + cw / 2.0f * s.cosTable[i], arcY[arc] + ch / 2.0f * s.sinTable[i], z, edge);
    *out = v[1];
    v[0] = outline ? v[1] : V24(cx, cy, z, centre);
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f)
        return;
    const float head = std::min(length, size);
    const float hx = dx * head / length, hy = dy * head / length;
    const uint32_t w = PrimState().colour;
    LineCore(x1, y1, x2, y2, w, w);
    const float z = Draw_GetCurrentDepth();
    const float tx = x2 + kPixelOffsetX, ty = y2 + kPixelOffsetY;
    DrawVertex24* v = Alloc24(PR_TRIANGLELIST, 3);
    v[0] = V24(tx - hx - hy / 3.0f, ty - hy + hx / 3.0f, z, w);
    v[1] = V24(tx, ty, z, w);
    v[2] = V24(tx - hx + hy / 3.0f, ty - hy - hx / 3.0f, z, w);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool raised)
{
    const uint32_t light = raised ? 0xFFFFFFu : 0x808080u, dark = raised ? 0x808080u : 0xFFFFFFu;
    Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                    uint32_t middle, uint32_t high, int32_t direction, bool showBack, bool showBorder)
{
    const uint32_t black = WithDrawAlpha(0);
    if (showBack) {
        RectangleWords(x1, y1, x2, y2, WithDrawAlpha(back), false);
        if (showBorder)
            RectangleWords(x1, y1, x2, y2, black, true);
    }
    amount = std::clamp(amount, 0.0f, 100.0f);
    if (!(amount > 0.0f))
        return;
    const float f = amount / 100.0f;
    switch (direction) {
    case 1: x1 = x2 - f * (x2 - x1); break;
    case 2: y2 = y1 + f * (y2 - y1); break;
    case 3: y1 = y2 - f * (y2 - y1); break;
    default: x2 = x1 + f * (x2 - x1); break;
    }
    const uint32_t colour =
        amount <= 50.0f ? Colour_Lerp(low, middle, amount / 50.0f) : Colour_Lerp(middle, high, (amount - 50.0f) / 50.0f);
    RectangleWords(x1, y1, x2, y2, WithDrawAlpha(colour), false);
    if (showBorder)
        RectangleWords(x1, y1, x2, y2, black, true);
}

void Draw_Clear(uint32_t colour)
{
    GR_Batch_Flush();
    GR_Clear(colour, 1.0f, 3);
}

void Draw_ClearAlpha(uint32_t colour, float alpha)
{
    Draw_Clear(UnitByte(alpha) << 24 | colour);
}

// --- primitives ---------------------------------------------------------------------------------

void Draw_PrimitiveBegin(int32_t kind, const void* texture)
{
    DrawState& s = PrimState();
    s.primKind = kind;
    s.primCount = 0;
    s.primTexture = -1;
    s.primHasEntry = false;
    int32_t id = -1;
    switch (TextureRef_Resolve(texture, &s.primEntry, &id)) {
    case TEXREF_NONE:
        return;
    case TEXREF_ID:
        if (!Texture_EnsureLoaded(id, false, false, true, true))
            return Error_Report("Illegal texture supplied.");
        s.primTexture = id;
        return;
    case TEXREF_ENTRY:
        if (const TextureRecord* r = Texture_Prepare(id, false, false, true, true)) {
            s.primHasEntry = true;
            s.primTexture = id;
            s.primTextureWidth = float(r->width);
            s.primTextureHeight = float(r->height);
        }
        return;
    case TEXREF_INVALID:
        return Error_Report("Illegal texture supplied.");
    }
}

void Draw_Vertex(float x, float y)
{
    AddPrimitiveVertex(x, y, 0.0f, 0.0f, PrimState().colour);
}

void Draw_VertexColour(float x, float y, uint32_t colour, float alpha)
{
    AddPrimitiveVertex(x, y, 0.0f, 0.0f, Colour_WithAlpha(colour, UnitByte(alpha)));
}

void Draw_MapPrimitiveUV(float* u, float* v)
{
    const DrawState& s = PrimState();
    if (!s.primHasEntry || s.primTextureWidth <= 0 || s.primTextureHeight <= 0)
        return;
    const TexturePageEntry& e = s.primEntry;
    *u = (float(e.crop_width) * *u + float(e.x)) / s.primTextureWidth;
    *v = (float(e.crop_height) * *v + float(e.y)) / s.primTextureHeight;
}

void Draw_VertexTexture(float x, float y, float u, float v)
{
    Draw_MapPrimitiveUV(&u, &v);
    AddPrimitiveVertex(x, y, u, v, PrimState().colour);
}

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    Draw_MapPrimitiveUV(&u, &v);
    AddPrimitiveVertex(x, y, u, v, Colour_WithAlpha(colour, UnitByte(alpha)));
}

void Draw_PrimitiveEnd()
{
    const DrawState& s = PrimState();
    const int32_t c = s.primCount;
    int32_t whole = 0;
    switch (s.primKind) {
    case PR_POINTLIST: whole = c; break;
    case PR_LINELIST: whole = c / 2; break;
    case PR_LINESTRIP: whole = c - 1; break;
    case PR_TRIANGLELIST: whole = c / 3; break;
    case PR_TRIANGLESTRIP:
    case PR_TRIANGLEFAN: whole = c - 2; break;
    default: return;
    }
    if (whole <= 0)
        return;
    const TextureRecord* r = s.primTexture >= 0 ? Texture_Prepare(s.primTexture, false, false, false, true) : nullptr;
    std::memcpy(GR_Batch_AllocVerts(s.primKind, r != nullptr ? r->texture : nullptr, 24, c), s.primVerts,
                sizeof(DrawVertex24) * size_t(c));
}

int32_t Draw_PrimitiveCount()
{
    return PrimState().primCount;
}
