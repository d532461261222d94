#include "core/collision.h"

#include "core/instance.h"
#include "core/options.h"
#include "core/spatial_index.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>
#include <xmmintrin.h>

CollisionHooks g_CollisionHooks{};

namespace {

constexpr float kCollisionPi = 3.1415927f;

bool IntegerMode()
{
    return g_Options.Has(OptionBit_CollisionCompat);
}

// The collision sprite (mask, else sprite) with at least one frame.
bool CollisionShape(const CInstance* i, SpriteShape* s, int32_t* sprite)
{
    *sprite = i->mask_index >= 0 ? i->mask_index : i->sprite_index;
    return g_InstanceHooks.spriteShape != nullptr && g_InstanceHooks.spriteShape(*sprite, s) && s->frameCount > 0;
}

bool RotatedRect(int32_t sprite)
{
    return g_CollisionHooks.rotatedRectMask != nullptr && g_CollisionHooks.rotatedRectMask(sprite);
}

// Lets a skeleton pose the instance and give its box, else recomputes an out-of-date box.
void PrepareBox(CInstance* i)
{
    if (!Instance_TakeSkeletonBox(i, false) && (i->flags & INSTANCE_BBOX_DIRTY) != 0)
        i->Compute_BoundingBox(true);
}

// Live, its box current, and with a collision sprite: an instance that can collide.
bool ReadyToCollide(CInstance* i, SpriteShape* s, int32_t* sprite)
{
    if (i->IsGone())
        return false;
    PrepareBox(i);
    return CollisionShape(i, s, sprite);
}

// The overlap of two boxes, edges rounded as floor(edge + 0.5), has area:
// floor(min(r1, r2) + 0.5) - floor(max(l1, l2) + 0.5) != 0, and the same down.
// The four edges are taken at once: min and max with std::min's and
// std::max's operand order (the same answer for NaN and signed zeros), and
// std::floor's rule (a value of 2^23 or more across, infinite or NaN is
// whole already; below, the truncation less one where it lies above).
bool RoundedOverlap(float l1, float t1, float r1, float b1, float l2, float t2, float r2, float b2)
{
    const __m128 first = _mm_setr_ps(r1, b1, l1, t1), second = _mm_setr_ps(r2, b2, l2, t2);
    const __m128 least = _mm_min_ps(second, first), most = _mm_max_ps(second, first);
    const __m128 edges = _mm_add_ps(_mm_shuffle_ps(least, most, _MM_SHUFFLE(3, 2, 1, 0)), _mm_set1_ps(0.5f));
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), edges);
    const __m128 fractional = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(edges));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmplt_ps(edges, truncated), _mm_set1_ps(1.0f)));
    const __m128 rounded = _mm_or_ps(_mm_and_ps(fractional, floored), _mm_andnot_ps(fractional, edges));
    // (right - left, bottom - top) in the low lanes.
    const __m128 extent = _mm_sub_ps(rounded, _mm_movehl_ps(rounded, rounded));
    return (_mm_movemask_ps(_mm_cmpneq_ps(extent, _mm_setzero_ps())) & 3) == 3;
}

// Boxes apart by the rules of the instance test, with tolerances on either side.
bool ApartEdges(float al, float at, float ar, float ab, float l, float t, float r, float b, float ta, float tb)
{
    return l >= ar + ta || al >= r + tb || t >= ab + ta || at >= b + tb;
}
bool Apart(const CInstance* a, float l, float t, float r, float b, float ta, float tb)
{
    return ApartEdges(a->bbox_left, a->bbox_top, a->bbox_right, a->bbox_bottom, l, t, r, b, ta, tb);
}

struct Interval {
    float lo, hi;
};

Interval Project(const float* xs, const float* ys, int n, float ax, float ay)
{
    Interval r{xs[0] * ax + ys[0] * ay, xs[0] * ax + ys[0] * ay};
    for (int i = 1; i < n; ++i) {
        const float p = xs[i] * ax + ys[i] * ay;
        r.lo = std::min(r.lo, p);
        r.hi = std::max(r.hi, p);
    }
    return r;
}

// The unit normal of the box's edge from corner k to corner k + 1.
void EdgeNormal(const OrientedBox& b, int k, float* ax, float* ay)
{
    const float dx = b.x[(k + 1) & 3] - b.x[k], dy = b.y[(k + 1) & 3] - b.y[k];
    const float len = std::sqrt(dx * dx + dy * dy);
    *ax = len > 0.0f ? -dy / len : 1.0f;
    *ay = len > 0.0f ? dx / len : 0.0f;
}

bool Separated(Interval a, Interval b)
{
    return a.hi <= b.lo || b.hi <= a.lo;
}

} // namespace

// --- oriented boxes -----------------------------------------------------------------------------

OrientedBox OrientedBox_FromRect(float left, float top, float right, float bottom)
{
    return OrientedBox{{left, right, right, left}, {top, top, bottom, bottom}};
}

bool OrientedBox::Overlaps(const OrientedBox& o) const
{
    for (const OrientedBox* b : {this, &o})
        for (int k = 0; k < 2; ++k) {
            float ax, ay;
            EdgeNormal(*b, k, &ax, &ay);
            if (Separated(Project(x, y, 4, ax, ay), Project(o.x, o.y, 4, ax, ay)))
                return false;
        }
    return true;
}

bool OrientedBox::IntersectsLine(float x1, float y1, float x2, float y2) const
{
    const float lx[2] = {x1, x2}, ly[2] = {y1, y2};
    for (int k = 0; k < 2; ++k) {
        float ax, ay;
        EdgeNormal(*this, k, &ax, &ay);
        if (Separated(Project(x, y, 4, ax, ay), Project(lx, ly, 2, ax, ay)))
            return false;
    }
    const float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f && Separated(Project(x, y, 4, -dy / len, dx / len), Project(lx, ly, 2, -dy / len, dx / len)))
        return false;
    return true;
}

bool OrientedBox::ContainsPoint(float px, float py) const
{
    for (int k = 0; k < 2; ++k) {
        float ax, ay;
        EdgeNormal(*this, k, &ax, &ay);
        const Interval box = Project(x, y, 4, ax, ay);
        const float p = px * ax + py * ay;
        if (!(box.lo < p && p < box.hi))
            return false;
    }
    return true;
}

bool OrientedBox::IntersectsEllipse(float cx, float cy, float rx, float ry) const
{
    // Squeezed along x the ellipse becomes a circle of radius |ry|.
    const float k = rx != 0.0f ? std::fabs(ry / rx) : 1.0f;
    OrientedBox s = *this;
    for (float& v : s.x)
        v *= k;
    const float ccx = cx * k, r = std::fabs(ry);
    for (int e = 0; e < 2; ++e) {
        float ax, ay;
        EdgeNormal(s, e, &ax, &ay);
        const float c = ccx * ax + cy * ay;
        if (Separated(Project(s.x, s.y, 4, ax, ay), Interval{c - r, c + r}))
            return false;
    }
    return true;
}

bool Instance_GetOrientedBox(const CInstance* i, OrientedBox* out)
{
    SpriteShape s{};
    int32_t sprite;
    if (!CollisionShape(i, &s, &sprite))
        return false;
    float l, t, r, b;
    if (s.nineSlice && g_InstanceHooks.spriteScaledBox != nullptr) {
        float box[4];
        g_InstanceHooks.spriteScaledBox(sprite, i->image_xscale, i->image_yscale, box);
        l = box[0], t = box[1], r = box[2], b = box[3];
    } else {
        l = (s.bboxLeft - float(s.xorigin)) * i->image_xscale;
        t = (s.bboxTop - float(s.yorigin)) * i->image_yscale;
        r = (s.bboxRight - float(s.xorigin) + 1.0f) * i->image_xscale;
        b = (s.bboxBottom - float(s.yorigin) + 1.0f) * i->image_yscale;
    }
    const float theta = -i->image_angle * kCollisionPi / 180.0f;
    const float c = std::cos(theta), sn = std::sin(theta);
    const float us[4] = {l, r, r, l}, vs[4] = {t, t, b, b};
    for (int k = 0; k < 4; ++k) {
        out->x[k] = i->x - 0.5f + us[k] * c - vs[k] * sn;
        out->y[k] = i->y - 0.5f + us[k] * sn + vs[k] * c;
    }
    return true;
}

// --- tolerances ---------------------------------------------------------------------------------

float Collision_AreaTolerance()
{
    return IntegerMode() ? 1.0f : 0.0f;
}

float Collision_PointTolerance()
{
    return IntegerMode() ? 1.0f : -0.00001f;
}

// --- instance against instance ------------------------------------------------------------------

bool Collision_Instance(CInstance* a, CInstance* b, bool refreshBoxes)
{
    if (a == b || a->IsGone() || b->IsGone())
        return false;
    if (a->skeleton != nullptr && a->mask_index < 0)
        return CInstance::CollisionSkeleton(a, b, true);
    if (b->skeleton != nullptr && b->mask_index < 0)
        return CInstance::CollisionSkeleton(b, a, true);
    if (refreshBoxes) {
        if ((b->flags & INSTANCE_BBOX_DIRTY) != 0)
            b->Compute_BoundingBox(true);
        if ((a->flags & INSTANCE_BBOX_DIRTY) != 0)
            a->Compute_BoundingBox(true);
    }
    const bool integer = IntegerMode();
    const float t = integer ? 1.0f : 0.0f;
    if (Apart(a, b->bbox_left, b->bbox_top, b->bbox_right, b->bbox_bottom, t, t))
        return false;
    SpriteShape sa{}, sb{};
    int32_t spa, spb;
    if (!CollisionShape(a, &sa, &spa) || !CollisionShape(b, &sb, &spb))
        return false;
    const bool precise = sa.precise || sb.precise;
    if (RotatedRect(spa) || RotatedRect(spb) || (precise && (a->image_angle != 0.0f || b->image_angle != 0.0f))) {
        OrientedBox oa, ob;
        Instance_GetOrientedBox(a, &oa);
        Instance_GetOrientedBox(b, &ob);
        if (!oa.Overlaps(ob))
            return false;
    }
    if (precise && g_CollisionHooks.maskInstance != nullptr)
        return g_CollisionHooks.maskInstance(a, b, integer);
    if (integer)
        return true;
    return RoundedOverlap(a->bbox_left, a->bbox_top, a->bbox_right, a->bbox_bottom, b->bbox_left, b->bbox_top,
                          b->bbox_right, b->bbox_bottom);
}

int32_t Collision_PlacedPlain(const CInstance* a, int32_t sprite, const float box[4], CInstance* b)
{
    // Collision_Instance's steps in its order, a's side known.
    if (a == b || a->IsGone() || b->IsGone())
        return 0;
    if ((b->skeleton != nullptr && b->mask_index < 0) || (b->flags & INSTANCE_BBOX_DIRTY) != 0 || IntegerMode())
        return -1;
    if (ApartEdges(box[0], box[1], box[2], box[3], b->bbox_left, b->bbox_top, b->bbox_right, b->bbox_bottom, 0.0f,
                   0.0f))
        return 0;
    SpriteShape sb{};
    int32_t spb;
    if (!CollisionShape(b, &sb, &spb))
        return 0;
    if (sb.precise || RotatedRect(sprite) || RotatedRect(spb))
        return -1;
    return RoundedOverlap(box[0], box[1], box[2], box[3], b->bbox_left, b->bbox_top, b->bbox_right, b->bbox_bottom);
}

bool CInstance::CollisionSkeleton(CInstance* a, CInstance* b, bool precise)
{
    PrepareBox(a);
    PrepareBox(b);
    if (Apart(a, b->bbox_left, b->bbox_top, b->bbox_right, b->bbox_bottom, Collision_PointTolerance(), 1.0f))
        return false;
    SpriteShape sb{};
    int32_t spb;
    if (!CollisionShape(b, &sb, &spb))
        return false;
    SpriteShape sa{};
    int32_t spa = a->sprite_index;
    const bool aPrecise = g_InstanceHooks.spriteShape != nullptr && g_InstanceHooks.spriteShape(spa, &sa) && sa.precise;
    if (!precise || (!aPrecise && !sb.precise) || g_CollisionHooks.skeletonInstance == nullptr)
        return true;
    return g_CollisionHooks.skeletonInstance(a, b);
}

// --- instance against shapes --------------------------------------------------------------------

bool CInstance::CollisionPoint(float px, float py, bool precise)
{
    SpriteShape s{};
    int32_t sprite;
    if (!ReadyToCollide(this, &s, &sprite))
        return false;
    const float t = Collision_PointTolerance();
    if (!(bbox_left <= px && px < bbox_right + t && bbox_top <= py && py < bbox_bottom + t))
        return false;
    if (RotatedRect(sprite)) {
        OrientedBox box;
        Instance_GetOrientedBox(this, &box);
        if (!box.ContainsPoint(px, py))
            return false;
    }
    if (precise && s.precise && g_CollisionHooks.maskPoint != nullptr)
        return g_CollisionHooks.maskPoint(this, px, py);
    return true;
}

bool CInstance::CollisionRect(float x1, float y1, float x2, float y2, bool precise)
{
    SpriteShape s{};
    int32_t sprite;
    if (!ReadyToCollide(this, &s, &sprite))
        return false;
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    const bool integer = IntegerMode();
    const float tol = Collision_AreaTolerance();
    if (Apart(this, l, t, r, b, tol, tol))
        return false;
    if (RotatedRect(sprite)) {
        OrientedBox box;
        Instance_GetOrientedBox(this, &box);
        if (!box.Overlaps(OrientedBox_FromRect(l, t, r, b)))
            return false;
    }
    if (precise && (flags & INSTANCE_PRECISE) != 0 && g_CollisionHooks.maskRect != nullptr) {
        if (integer)
            return g_CollisionHooks.maskRect(this, std::nearbyint(l), std::nearbyint(t), std::nearbyint(r),
                                             std::nearbyint(b));
        return g_CollisionHooks.maskRect(this, l, t, r, b);
    }
    if (integer)
        return true;
    return RoundedOverlap(l, t, r, b, bbox_left, bbox_top, bbox_right, bbox_bottom);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise)
{
    SpriteShape s{};
    int32_t sprite;
    if (!ReadyToCollide(this, &s, &sprite))
        return false;
    const float t = Collision_PointTolerance();
    // A line that only touches the box (lies on its left or top edge, or ends
    // there) does not meet it, where a point on that edge is inside: the
    // game's side and ground lines end on the edges of the boxes beside them.
    if (Apart(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), t, t))
        return false;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip to [left, right + t] along x.
    float cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    if (x2 != x1) {
        const float slope = (y2 - y1) / (x2 - x1);
        if (cx1 < bbox_left) {
            cy1 = y1 + (bbox_left - x1) * slope;
            cx1 = bbox_left;
        }
        if (cx2 > bbox_right + t) {
            cy2 = y1 + (bbox_right + t - x1) * slope;
            cx2 = bbox_right + t;
        }
    }
    if (std::max(cy1, cy2) < bbox_top || std::min(cy1, cy2) >= bbox_bottom + t)
        return false;
    if (RotatedRect(sprite)) {
        OrientedBox box;
        Instance_GetOrientedBox(this, &box);
        if (!box.IntersectsLine(cx1, cy1, cx2, cy2))
            return false;
    }
    if (precise && (flags & INSTANCE_PRECISE) != 0 && g_CollisionHooks.maskLine != nullptr)
        return g_CollisionHooks.maskLine(this, cx1, cy1, cx2, cy2);
    return true;
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise)
{
    SpriteShape s{};
    int32_t sprite;
    if (!ReadyToCollide(this, &s, &sprite))
        return false;
    const float t = Collision_PointTolerance();
    // The ellipse's box against the instance's, by the line's rule: a box
    // that only touches the instance's left or top edge does not meet it.
    if (Apart(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), t, t))
        return false;
    const float rx1 = std::nearbyint(x1), ry1 = std::nearbyint(y1), rx2 = std::nearbyint(x2), ry2 = std::nearbyint(y2);
    if (rx1 == rx2 || ry1 == ry2)
        return CollisionLine(x1, y1, x2, y2, precise);
    const float cx = (rx1 + rx2) * 0.5f, cy = (ry1 + ry2) * 0.5f;
    const float rx = std::fabs(rx2 - rx1) * 0.5f, ry = std::fabs(ry2 - ry1) * 0.5f;
    if ((cx < bbox_left || cx > bbox_right) && (cy < bbox_top || cy > bbox_bottom)) {
        bool inside = false;
        for (float px : {bbox_left, bbox_right})
            for (float py : {bbox_top, bbox_bottom}) {
                const float dx = (px - cx) / rx, dy = (py - cy) / ry;
                inside = inside || dx * dx + dy * dy <= 1.0f;
            }
        if (!inside)
            return false;
    }
    if (RotatedRect(sprite)) {
        OrientedBox box;
        Instance_GetOrientedBox(this, &box);
        if (!box.IntersectsEllipse(cx, cy, rx, ry))
            return false;
    }
    if (precise && (flags & INSTANCE_PRECISE) != 0 && g_CollisionHooks.maskEllipse != nullptr)
        return g_CollisionHooks.maskEllipse(this, rx1, ry1, rx2, ry2);
    return true;
}
