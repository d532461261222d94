// An instance's bounding box computed apart from the instance: the place
// tests ask for the box at a trial place before they move anything.
#pragma once

#include "core/instance.h"
#include "core/options.h"

#include <xmmintrin.h>

// The box Compute_BoundingBox gives at (px, py) (left, top, right, bottom),
// the instance untouched; whether its shape is precise.
bool Instance_BoxAt(const CInstance* instance, float px, float py, float out[4]);
// The same box by the whole rule alone, the plain case included: the one
// Instance_BoxAt must give bit for bit.
bool Instance_BoxAtGeneral(const CInstance* instance, float px, float py, float out[4]);
// The box taken as Compute_BoundingBox takes it: current, precise or not.
void Instance_TakeBox(CInstance* instance, const float box[4], bool precise);

// The sprite whose shape collides: the mask, else the instance's sprite.
inline int32_t Instance_CollisionIndex(const CInstance* instance)
{
    return instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index;
}

// The shape of that sprite; false when there is none (the box is then the point).
inline bool Instance_CollisionShape(const CInstance* instance, SpriteShape* shape)
{
    return g_InstanceHooks.spriteShape != nullptr &&
           g_InstanceHooks.spriteShape(Instance_CollisionIndex(instance), shape);
}

// What the unturned box takes of its sprite alone: the box's first edges
// from the origin, and its width and height, before the scales.
struct PlainBoxOffsets {
    float left, top, width, height; // as the box's lanes take them
};
inline PlainBoxOffsets InstanceBox_Offsets(const SpriteShape& s)
{
    return {.left = s.bboxLeft - float(s.xorigin),
            .top = s.bboxTop - float(s.yorigin),
            .width = s.bboxRight - s.bboxLeft + 1.0f,
            .height = s.bboxBottom - s.bboxTop + 1.0f};
}

// The unturned box's edges from those offsets, the scales and the place (a
// negative scale leaves them out of order).
inline void InstanceBox_PlainEdgesFrom(const CInstance* i, const PlainBoxOffsets& o, float px, float py, float e[4])
{
    e[0] = o.left * i->image_xscale + px;
    e[2] = e[0] + o.width * i->image_xscale;
    e[1] = o.top * i->image_yscale + py;
    e[3] = e[1] + o.height * i->image_yscale;
}
inline void InstanceBox_PlainEdges(const CInstance* i, const SpriteShape& s, float px, float py, float e[4])
{
    InstanceBox_PlainEdgesFrom(i, InstanceBox_Offsets(s), px, py, e);
}

// The edges in order (a negative scale turns them round); as selections, not
// swaps, they need no branches.
inline void InstanceBox_OrderedEdges(const float e[4], float out[4])
{
    out[0] = e[2] < e[0] ? e[2] : e[0];
    out[2] = e[2] < e[0] ? e[0] : e[2];
    out[1] = e[3] < e[1] ? e[3] : e[1];
    out[3] = e[3] < e[1] ? e[1] : e[3];
}

// Whether the instance itself lets its box follow the plain rule below
// (unturned, the collision option off); its shape must also have no nine-slice.
[[gnu::always_inline]] inline bool InstanceBox_Unturned(const CInstance* i)
{
    return i->image_angle == 0.0f && !g_Options.Has(OptionBit_CollisionCompat);
}

// Most instances' box: unturned, no nine-slice, edges not rounded; the sums
// are the whole rule's own. From the shape's offsets, taken before by a
// caller that keeps them (InstanceBox_Offsets of the same shape). In lanes
// (left, top, right, bottom) for a caller that goes on in lanes. This one
// for an instance known to follow the rule (InstanceBox_Unturned, its
// shape without a nine-slice).
[[gnu::always_inline]] inline void InstanceBox_PlainLanesUnturned(const CInstance* i, const PlainBoxOffsets& o, float px,
                                                                 float py, __m128* out)
{
    // InstanceBox_PlainEdgesFrom and InstanceBox_OrderedEdges lane by lane:
    // the same products and sums, then the first edges each way the smaller
    // (min picks its second operand unless the first is less) and the last
    // the larger (max likewise unless the first is greater), as the
    // selections pick, NaN and signed zeros included.
    const __m128 scales = _mm_setr_ps(i->image_xscale, i->image_yscale, i->image_xscale, i->image_yscale);
    const __m128 products = _mm_mul_ps(_mm_setr_ps(o.left, o.top, o.width, o.height), scales);
    const __m128 first = _mm_add_ps(products, _mm_setr_ps(px, py, px, py));
    const __m128 last = _mm_add_ps(first, _mm_movehl_ps(products, products));
    *out = _mm_movelh_ps(_mm_min_ps(last, first), _mm_max_ps(first, last));
}
// The same where it applies; false, nothing written, where the rest of the rule decides.
[[gnu::always_inline]] inline bool InstanceBox_PlainLanes(const CInstance* i, const SpriteShape& s, const PlainBoxOffsets& o, float px,
                                   float py, __m128* out)
{
    if (s.nineSlice || !InstanceBox_Unturned(i))
        return false;
    InstanceBox_PlainLanesUnturned(i, o, px, py, out);
    return true;
}
// The same in an array.
inline bool InstanceBox_PlainFrom(const CInstance* i, const SpriteShape& s, const PlainBoxOffsets& o, float px,
                                  float py, float out[4])
{
    __m128 box;
    if (!InstanceBox_PlainLanes(i, s, o, px, py, &box))
        return false;
    _mm_storeu_ps(out, box);
    return true;
}
// The same, the offsets taken here.
inline bool InstanceBox_Plain(const CInstance* i, const SpriteShape& s, float px, float py, float out[4])
{
    return InstanceBox_PlainFrom(i, s, InstanceBox_Offsets(s), px, py, out);
}
