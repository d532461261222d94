// Collision masks: one bit a pixel, rows of (width + 7) / 8 bytes, the most
// significant bit leftmost. Building them from frame bitmaps, choosing a
// frame's mask, and the per-pixel tests of a posed sprite against another
// sprite, a point, a line, a rectangle and an ellipse.
#include "draw/sprite.h"

#include "core/options.h"
#include "value/operators.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr float kMaskPi = 3.1415927f;

// Truncation toward zero that stays defined for values beyond int's range.
int32_t Trunc(float v)
{
    if (!(v > -2147483520.0f))
        return INT32_MIN;
    if (!(v < 2147483520.0f))
        return INT32_MAX;
    return int32_t(v);
}

int32_t Floor(float v)
{
    return Trunc(std::floor(v));
}

int32_t WrapFrame(int32_t frame, int32_t count)
{
    const int32_t f = frame % count;
    return f < 0 ? f + count : f;
}

// The pose's rotation: theta = -angle in radians, single precision.
struct MaskRotation {
    float s, c;
    explicit MaskRotation(float angle)
    {
        const float theta = -angle * kMaskPi / 180.0f;
        s = std::sin(theta);
        c = std::cos(theta);
    }
};

uint32_t Alpha(uint32_t pixel)
{
    return pixel >> 24;
}

} // namespace

// --- masks --------------------------------------------------------------------------------------

bool CSprite::MaskBit(int32_t x, int32_t y, const uint8_t* mask) const
{
    if (mask == nullptr)
        return true;
    // A mask covers the image only: outside it nothing is solid.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    return (mask[size_t(y) * size_t(MaskRowBytes()) + size_t(x / 8)] >> (7 - x % 8) & 1) != 0;
}

const uint8_t* CSprite::GetMask(int32_t frame) const
{
    if (!builtMasks.empty()) {
        const int32_t n = int32_t(builtMasks.size());
        return builtMasks[size_t(masksPerFrame ? WrapFrame(frame, n) : 0)].data();
    }
    if (storedMasks != nullptr && storedMaskCount > 0) {
        const int32_t m = masksPerFrame ? WrapFrame(frame, storedMaskCount) : 0;
        return storedMasks + size_t(m) * size_t(height) * size_t(MaskRowBytes());
    }
    return nullptr;
}

void CSprite::FreeMasks()
{
    builtMasks.clear();
    masksBuilt = false;
}

// Bits of one mask from frame bitmap `frame` (kind 0) or from the bounding
// box (kinds 2 and 3); other kinds leave it clear. The bitmap is read only
// within its own pixels.
void CSprite::BuildMask(int32_t frame, int32_t kind, uint8_t* bits) const
{
    const size_t row = size_t(MaskRowBytes());
    const auto set = [&](int32_t x, int32_t y) { bits[size_t(y) * row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
    if (kind == SPRITE_MASK_PRECISE) {
        if (size_t(frame) >= frameBitmaps.size())
            return;
        const CBitmap32& b = *frameBitmaps[size_t(frame)];
        const int32_t w = std::min(width, b.GetWidth()), h = std::min(height, b.GetHeight());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (Alpha(b.Pixels()[size_t(y) * size_t(b.GetWidth()) + size_t(x)]) != 0)
                    set(x, y);
        return;
    }
    if (kind != SPRITE_MASK_ELLIPSE && kind != SPRITE_MASK_DIAMOND)
        return;
    const float cx = (bbox_left + bbox_right) / 2.0f, cy = (bbox_top + bbox_bottom) / 2.0f;
    const float rx = cx - bbox_left + 0.5f, ry = cy - bbox_top + 0.5f;
    if (!(rx > 0.0f && ry > 0.0f))
        return;
    const int32_t top = std::max(Trunc(bbox_top), 0), bottom = std::min(Trunc(bbox_bottom), height - 1);
    const int32_t left = std::max(Trunc(bbox_left), 0), right = std::min(Trunc(bbox_right), width - 1);
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) {
            const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
            const bool inside = kind == SPRITE_MASK_ELLIPSE ? dx * dx + dy * dy < 1.0f
                                                            : std::fabs(dx) + std::fabs(dy) < 1.0f;
            if (inside)
                set(x, y);
        }
}

void CSprite::GenerateMasks()
{
    FreeMasks();
    if (type != SPRITE_BITMAP || !use_mask || !transparent || frameBitmaps.empty())
        return;
    if (!frameEntries.empty() && !entriesOwned)
        return;
    const size_t size = size_t(height) * size_t(MaskRowBytes());
    builtMasks.resize(frameBitmaps.size());
    for (size_t i = 0; i < frameBitmaps.size(); ++i) {
        builtMasks[i].assign(size, 0);
        BuildMask(int32_t(i), SPRITE_MASK_PRECISE, builtMasks[i].data());
    }
    masksBuilt = true;
}

void CSprite::GenerateCollisionMask(bool separate, int32_t mode, const SpriteRect& manual, int32_t kind,
                                    int32_t tolerance)
{
    if (type != SPRITE_BITMAP)
        return;
    FreeMasks();
    if (!frameEntries.empty() && !entriesOwned)
        return;
    bboxMode = mode;
    // The tolerance arrives in the alpha byte's place.
    const uint32_t limit = uint32_t(tolerance);
    if (mode == 0) {
        float l = FLT_MAX, t = FLT_MAX, r = -FLT_MAX, b = -FLT_MAX;
        for (size_t f = 0; f < frameBitmaps.size(); ++f) {
            const CBitmap32& bm = *frameBitmaps[f];
            int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
            for (int32_t y = 0; y < bm.GetHeight(); ++y)
                for (int32_t x = 0; x < bm.GetWidth(); ++x) {
                    const uint32_t p = bm.Pixels()[size_t(y) * size_t(bm.GetWidth()) + size_t(x)];
                    if ((p & 0xFF000000u) > limit) {
                        l = std::min(l, float(x));
                        t = std::min(t, float(y));
                        r = std::max(r, float(x));
                        b = std::max(b, float(y));
                    }
                    if (Alpha(p) != 0) {
                        minX = std::min(minX, x);
                        minY = std::min(minY, y);
                        maxX = std::max(maxX, x);
                        maxY = std::max(maxY, y);
                    }
                }
            if (!entriesOwned || f >= ownedEntries.size())
                continue;
            // Owned entries are trimmed to the frame's visible pixels.
            TexturePageEntry& e = ownedEntries[f];
            if (maxX < 0) {
                e.x_offset = e.y_offset = 0;
                e.crop_width = e.crop_height = 1;
                continue;
            }
            e.x = int16_t(e.x + minX);
            e.x_offset = int16_t(minX);
            e.w = e.crop_width = int16_t(maxX - minX + 1);
            e.y = int16_t(e.y + minY);
            e.y_offset = int16_t(minY);
            e.h = e.crop_height = int16_t(maxY - minY + 1);
        }
        if (r < l) // no pixel passed, or no frames
            l = t = r = b = 0.0f;
        bbox_left = l, bbox_top = t, bbox_right = r, bbox_bottom = b;
    } else if (mode == 1) {
        bbox_left = bbox_top = 0.0f;
        bbox_right = float(width - 1);
        bbox_bottom = float(height - 1);
    } else if (mode == 2) {
        bbox_left = std::clamp(manual.left, 0.0f, float(width - 1));
        bbox_right = std::clamp(manual.right, 0.0f, float(width - 1));
        bbox_top = std::clamp(manual.top, 0.0f, float(height - 1));
        bbox_bottom = std::clamp(manual.bottom, 0.0f, float(height - 1));
    }
    if (kind == SPRITE_MASK_RECTANGLE)
        return;
    const size_t size = size_t(height) * size_t(MaskRowBytes());
    builtMasks.resize(frameBitmaps.size());
    for (size_t i = 0; i < frameBitmaps.size(); ++i) {
        builtMasks[i].assign(size, 0);
        BuildMask(int32_t(i), kind, builtMasks[i].data());
        if (!separate && i > 0)
            for (size_t k = 0; k < size; ++k)
                builtMasks[i][k] |= builtMasks[0][k];
    }
    masksBuilt = true;
}

// --- mask against mask --------------------------------------------------------------------------

namespace {

// One sprite's side of a mask-against-mask test.
struct Side {
    const CSprite* sprite;
    const SpritePose* pose;
    const uint8_t* mask;
    float left, top, right, bottom; // the valid region in image pixels
    MaskRotation rotation;

    Side(const CSprite* s, const SpritePose& p)
        : sprite(s), pose(&p), mask(s->GetMask(p.frame)), left(s->bbox_left), top(s->bbox_top),
          right(s->bbox_right + 1.0f), bottom(s->bbox_bottom + 1.0f), rotation(p.angle)
    {
        if (s->use_mask) {
            left = std::max(left, 0.0f);
            top = std::max(top, 0.0f);
            right = std::min(right, float(s->width));
            bottom = std::min(bottom, float(s->height));
        }
    }

    bool Hits(float lx, float ly) const
    {
        return lx >= left && lx < right && ly >= top && ly < bottom && sprite->MaskBit(Trunc(lx), Trunc(ly), mask);
    }

    void Map(float px, float py, float* lx, float* ly) const
    {
        const float dx = px - pose->x, dy = py - pose->y;
        *lx = (dy * rotation.s + dx * rotation.c) / pose->xscale + float(sprite->xoffset);
        *ly = (dy * rotation.c - dx * rotation.s) / pose->yscale + float(sprite->yoffset);
    }
};

bool ScalesNonZero(const SpritePose& a, const SpritePose& b)
{
    return a.xscale != 0.0f && a.yscale != 0.0f && b.xscale != 0.0f && b.yscale != 0.0f;
}

} // namespace

bool CSprite::CollideSprite(const CSprite* s1, const SpritePose& p1, const CSprite* s2, const SpritePose& p2)
{
    if (s2 == nullptr || !ScalesNonZero(p1, p2))
        return false;
    const float e = float(g_CompareEpsilon);
    const Side a(s1, p1), b(s2, p2);
    const bool rotA = std::fabs(p1.angle) > e, rotB = std::fabs(p2.angle) > e;
    const float x0 = std::floor(std::max(p1.box.left, p2.box.left)) + 0.5f;
    const float xEnd = std::ceil(std::min(p1.box.right, p2.box.right));
    const float y0 = std::floor(std::max(p1.box.top, p2.box.top)) + 0.5f;
    const float yEnd = std::ceil(std::min(p1.box.bottom, p2.box.bottom));
    for (float py = y0; py < yEnd; py += 1.0f) {
        if (!rotA && !rotB) {
            // Neither turns: each row steps lx by 1 / xscale.
            float ax = (x0 - p1.x) / p1.xscale + float(s1->xoffset);
            float bx = (x0 - p2.x) / p2.xscale + float(s2->xoffset);
            const float ay = (py - p1.y) / p1.yscale + float(s1->yoffset);
            const float by = (py - p2.y) / p2.yscale + float(s2->yoffset);
            const float stepA = 1.0f / p1.xscale, stepB = 1.0f / p2.xscale;
            for (float px = x0; px < xEnd; px += 1.0f, ax += stepA, bx += stepB)
                if (a.Hits(ax, ay) && b.Hits(bx, by))
                    return true;
            continue;
        }
        for (float px = x0; px < xEnd; px += 1.0f) {
            float ax, ay, bx, by;
            if (rotA) {
                a.Map(px, py, &ax, &ay);
            } else {
                ax = (px - p1.x) / p1.xscale + float(s1->xoffset);
                ay = (py - p1.y) / p1.yscale + float(s1->yoffset);
            }
            if (!a.Hits(ax, ay))
                continue;
            if (rotB) {
                b.Map(px, py, &bx, &by);
            } else {
                bx = (px - p2.x) / p2.xscale + float(s2->xoffset);
                by = (py - p2.y) / p2.yscale + float(s2->yoffset);
            }
            if (b.Hits(bx, by))
                return true;
        }
    }
    return false;
}

bool CSprite::CollideSpriteCompat(const CSprite* s1, const SpritePose& p1, const CSprite* s2,
                                  const SpritePose& p2)
{
    if (s2 == nullptr || s1->num_subimages <= 0 || s2->num_subimages <= 0 || !ScalesNonZero(p1, p2))
        return false;
    const float e = float(g_CompareEpsilon);
    const auto unit = [e](float v) { return v >= 1.0f - e && v <= 1.0f + e; };
    const bool unscaled = unit(p1.xscale) && unit(p1.yscale) && unit(p2.xscale) && unit(p2.yscale);
    const bool rotated = std::fabs(p1.angle) > e || std::fabs(p2.angle) > e;
    const CSprite* sprites[2] = {s1, s2};
    const SpritePose* poses[2] = {&p1, &p2};
    const uint8_t* masks[2] = {s1->GetMask(p1.frame), s2->GetMask(p2.frame)};
    const MaskRotation rot[2] = {MaskRotation(p1.angle), MaskRotation(p2.angle)};
    float ox[2], oy[2];
    for (int k = 0; k < 2; ++k) {
        if (unscaled && !rotated) {
            ox[k] = std::nearbyint(poses[k]->x);
            oy[k] = std::nearbyint(poses[k]->y);
        } else {
            ox[k] = poses[k]->xscale < 0.0f ? poses[k]->x - 1.0f : poses[k]->x;
            oy[k] = poses[k]->yscale < 0.0f ? poses[k]->y - 1.0f : poses[k]->y;
        }
    }
    const auto hits = [&](int k, int32_t i, int32_t j) {
        const CSprite& s = *sprites[k];
        const SpritePose& p = *poses[k];
        if (unscaled && !rotated) {
            const int32_t lx = Trunc(float(i) - ox[k]) + s.xoffset, ly = Trunc(float(j) - oy[k]) + s.yoffset;
            return lx >= 0 && ly >= 0 && lx < s.width && ly < s.height && s.MaskBit(lx, ly, masks[k]);
        }
        const float dx = float(i) - ox[k], dy = float(j) - oy[k];
        float lx, ly;
        if (!rotated) {
            lx = float(Trunc(dx / p.xscale + float(s.xoffset)));
            ly = float(Trunc(dy / p.yscale + float(s.yoffset)));
        } else {
            lx = (dy * rot[k].s + dx * rot[k].c) / p.xscale + float(s.xoffset);
            ly = (dy * rot[k].c - dx * rot[k].s) / p.yscale + float(s.yoffset);
        }
        if (!(lx >= 0.0f && lx < float(s.width) && ly >= 0.0f && ly < float(s.height)))
            return false;
        return s.MaskBit(Trunc(lx), Trunc(ly), masks[k]);
    };
    const int32_t i0 = Trunc(std::max(p1.box.left, p2.box.left)), i1 = Trunc(std::min(p1.box.right, p2.box.right));
    const int32_t j0 = Trunc(std::max(p1.box.top, p2.box.top)), j1 = Trunc(std::min(p1.box.bottom, p2.box.bottom));
    for (int64_t j = j0; j <= j1; ++j)
        for (int64_t i = i0; i <= i1; ++i)
            if (hits(0, int32_t(i), int32_t(j)) && hits(1, int32_t(i), int32_t(j)))
                return true;
    return false;
}

// --- mask against shapes ------------------------------------------------------------------------

namespace {

// The pixels of [l, r] x [t, b] (ends included, limited to the pose's box)
// that `counts` accepts, mapped into the image by `map`: true at the first
// inside the image whose mask bit is set.
template <class Counts, class MapFn>
bool ScanArea(const CSprite& s, const uint8_t* mask, const SpriteRect& box, const SpriteRect& area, Counts counts,
              MapFn map)
{
    const int32_t i0 = Trunc(std::max(box.left, area.left)), i1 = Trunc(std::min(box.right, area.right));
    const int32_t j0 = Trunc(std::max(box.top, area.top)), j1 = Trunc(std::min(box.bottom, area.bottom));
    for (int64_t j = j0; j <= j1; ++j)
        for (int64_t i = i0; i <= i1; ++i) {
            if (!counts(float(i), float(j)))
                continue;
            int32_t lx, ly;
            map(float(i), float(j), &lx, &ly);
            if (s.MaskBit(lx, ly, mask))
                return true;
        }
    return false;
}

// The rotated mapping of the shape tests, about (x - 0.5, y - 0.5), floored.
void MapTurned(const CSprite& s, const SpritePose& p, const MaskRotation& r, float px, float py, int32_t* lx,
               int32_t* ly)
{
    const float dx = px - (p.x - 0.5f), dy = py - (p.y - 0.5f);
    *lx = Floor((dy * r.s + dx * r.c) / p.xscale + float(s.xoffset));
    *ly = Floor((dy * r.c - dx * r.s) / p.yscale + float(s.yoffset));
}

bool Plain(const SpritePose& p)
{
    return p.xscale == 1.0f && p.yscale == 1.0f && std::fabs(p.angle) < 0.0001f;
}

} // namespace

bool CSprite::CollideEllipse(const SpritePose& p, const SpriteRect& el) const
{
    const uint8_t* mask = GetMask(p.frame);
    if (mask == nullptr)
        return true;
    if (num_subimages <= 0)
        return false;
    const float cx = (el.left + el.right) / 2.0f, cy = (el.top + el.bottom) / 2.0f;
    const float rx = (el.right - el.left) / 2.0f, ry = (el.bottom - el.top) / 2.0f;
    const auto inEllipse = [&](float i, float j) {
        const float dx = (i - cx) / rx, dy = (j - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    };
    const MaskRotation r(p.angle);
    if (Plain(p))
        return ScanArea(*this, mask, p.box, el, inEllipse, [&](float i, float j, int32_t* lx, int32_t* ly) {
            *lx = Trunc(i - p.x) + xoffset;
            *ly = Trunc(j - p.y) + yoffset;
        });
    return ScanArea(*this, mask, p.box, el, inEllipse,
                    [&](float i, float j, int32_t* lx, int32_t* ly) { MapTurned(*this, p, r, i, j, lx, ly); });
}

bool CSprite::CollideRect(const SpritePose& p, const SpriteRect& rect) const
{
    const uint8_t* mask = GetMask(p.frame);
    if (mask == nullptr)
        return true;
    if (num_subimages <= 0)
        return false;
    const auto every = [](float, float) { return true; };
    const MaskRotation r(p.angle);
    if (Plain(p))
        return ScanArea(*this, mask, p.box, rect, every, [&](float i, float j, int32_t* lx, int32_t* ly) {
            *lx = Trunc(i - (p.x - 0.5f) + float(xoffset));
            *ly = Trunc(j - (p.y - 0.5f) + float(yoffset));
        });
    return ScanArea(*this, mask, p.box, rect, every,
                    [&](float i, float j, int32_t* lx, int32_t* ly) { MapTurned(*this, p, r, i, j, lx, ly); });
}

bool CSprite::CollideLine(const SpritePose& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    const uint8_t* mask = GetMask(p.frame);
    if (mask == nullptr)
        return true;
    if (num_subimages <= 0)
        return false;
    if (x1 == x2 || y1 == y2)
        return CollideRect(p, SpriteRect{float(x1), float(std::min(y1, y2)), float(x2), float(std::max(y1, y2))});
    const MaskRotation r(p.angle);
    const auto hit = [&](float px, float py) {
        int32_t lx, ly;
        MapTurned(*this, p, r, px, py, &lx, &ly);
        return MaskBit(lx, ly, mask);
    };
    const float dx = float(x2 - x1), dy = float(y2 - y1);
    if (std::fabs(dx) < std::fabs(dy)) {
        // Walk the rows from the lower end's y.
        const bool firstLower = y1 < y2;
        const float lowX = float(firstLower ? x1 : x2), lowY = float(firstLower ? y1 : y2);
        const float highY = float(firstLower ? y2 : y1);
        const float xd = firstLower ? dx : -dx, yd = firstLower ? dy : -dy;
        const int32_t j0 = Trunc(std::max(p.box.top, lowY)), j1 = Trunc(std::min(p.box.bottom, highY));
        for (int64_t j = j0; j <= j1; ++j)
            if (hit(lowX + (float(j) - lowY) * xd / yd, float(j)))
                return true;
        return false;
    }
    const int32_t i0 = Trunc(std::max(p.box.left, float(x1))), i1 = Trunc(std::min(p.box.right, float(x2)));
    for (int64_t i = i0; i <= i1; ++i)
        if (hit(float(i), float(y1) + (float(i) - float(x1)) * dy / dx))
            return true;
    return false;
}

bool CSprite::CollidePoint(const SpritePose& p, int32_t px, int32_t py) const
{
    if (num_subimages <= 0)
        return false;
    int32_t lx, ly;
    if (std::fabs(p.angle) < 0.0001f) {
        const float dx = float(px) - (p.x - 0.5f), dy = float(py) - (p.y - 0.5f);
        lx = Floor(dx / p.xscale + float(xoffset));
        ly = Floor(float(yoffset) + dy / p.yscale);
    } else {
        MapTurned(*this, p, MaskRotation(p.angle), float(px), float(py), &lx, &ly);
    }
    if (lx < 0 || ly < 0 || lx >= width || ly >= height)
        return false;
    return MaskBit(lx, ly, GetMask(p.frame));
}
