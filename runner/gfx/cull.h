// The view test of drawn things: a point with a reach, taken through the
// world matrix, against the six planes of the view. Kept inline with its
// planes in lanes so the per-sprite path makes no calls; refreshed from the
// device matrices after any of them changes.
#pragma once

#include <cstdint>

struct GRCullState {
    using F4 = float __attribute__((vector_size(16)));
    // World matrix rows 0 to 3 (x, y, z and translation), each (m0, m1, m2, m3).
    F4 row[4];
    // Plane coefficients by kind, lanes 0-3 planes 0-3 and lanes 4-7 planes
    // 4-5 plus two lanes that never cull (d = +inf).
    F4 a[2], b[2], c[2], d[2];
    float scale;
    bool stale;
};
extern GRCullState g_GRCull;

void GR_Cull_Refresh();
// Marks the cached matrices and planes out of date (after any matrix change).
inline void GR_Cull_MarkStale() { g_GRCull.stale = true; }

// True when a point (x, y, z) with a reach of radius (in world units, scaled
// by the world matrix's largest axis scale) touches the view: a plane culls
// only when the point lies further past it than the reach. Every plane is
// evaluated, in the order a*X + b*Y + c*Z + d, so the lanes give the same
// result as one plane at a time.
inline bool GR_Cull_Keeps(float x, float y, float z, float radius)
{
    using F4 = GRCullState::F4;
    if (__builtin_expect(g_GRCull.stale, 0))
        GR_Cull_Refresh();
    const GRCullState& s = g_GRCull;
    const F4 p = ((F4{x, x, x, x} * s.row[0] + F4{y, y, y, y} * s.row[1]) + F4{z, z, z, z} * s.row[2]) + s.row[3];
    const float X = p[0], Y = p[1], Z = p[2];
    const float limit = -(s.scale * radius);
    const F4 vx = {X, X, X, X}, vy = {Y, Y, Y, Y}, vz = {Z, Z, Z, Z}, vl = {limit, limit, limit, limit};
    const auto out0 = ((s.a[0] * vx + s.b[0] * vy) + s.c[0] * vz) + s.d[0] < vl;
    const auto out1 = ((s.a[1] * vx + s.b[1] * vy) + s.c[1] * vz) + s.d[1] < vl;
    const auto out = out0 | out1;
    return (out[0] | out[1] | out[2] | out[3]) == 0;
}
