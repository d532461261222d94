// Clipping of slot triangles against a clipping attachment's polygon.
#include "skeleton/skeleton_kit.h"

#include <algorithm>

namespace {

struct ClipPoint {
    float x, y, u, v;
};

float Cross(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

} // namespace

void CSkClipping::ClipStart(const SkSlot& slot, const SkAttachment& clip)
{
    if (clip_ != nullptr || clip.worldVerticesLength < 6)
        return;
    polygon_.assign(size_t(clip.worldVerticesLength), 0.0f);
    SkAttachment_ComputeWorldVertices(clip, slot, polygon_.data());
    // One winding for the inside test, whichever way the polygon was drawn.
    float area = 0;
    const size_t n = polygon_.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        area += polygon_[i * 2] * polygon_[j * 2 + 1] - polygon_[j * 2] * polygon_[i * 2 + 1];
    }
    if (area < 0)
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(polygon_[i * 2], polygon_[(n - 1 - i) * 2]);
            std::swap(polygon_[i * 2 + 1], polygon_[(n - 1 - i) * 2 + 1]);
        }
    clip_ = &clip;
}

void CSkClipping::ClipEnd(const SkSlot& slot)
{
    if (clip_ != nullptr && slot.data != nullptr && slot.data->index == clip_->endSlot)
        ClipEnd();
}

void CSkClipping::ClipEnd()
{
    clip_ = nullptr;
    polygon_.clear();
}

void CSkClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleIndices,
                                const float* uvs)
{
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    const size_t n = polygon_.size() / 2;
    std::vector<ClipPoint> in, out;
    for (size_t t = 0; t + 2 < triangleIndices; t += 3) {
        in.clear();
        for (size_t k = 0; k < 3; ++k) {
            const uint16_t i = triangles[t + k];
            in.push_back({vertices[i * 2], vertices[i * 2 + 1], uvs[i * 2], uvs[i * 2 + 1]});
        }
        // Sutherland-Hodgman: the triangle cut by each edge of the polygon in turn.
        for (size_t e = 0; e < n && !in.empty(); ++e) {
            const float ax = polygon_[e * 2], ay = polygon_[e * 2 + 1];
            const float bx = polygon_[((e + 1) % n) * 2], by = polygon_[((e + 1) % n) * 2 + 1];
            out.clear();
            for (size_t k = 0; k < in.size(); ++k) {
                const ClipPoint& p = in[k];
                const ClipPoint& q = in[(k + 1) % in.size()];
                const float dp = Cross(ax, ay, bx, by, p.x, p.y), dq = Cross(ax, ay, bx, by, q.x, q.y);
                if (dp >= 0)
                    out.push_back(p);
                if ((dp >= 0) != (dq >= 0)) {
                    const float s = dp / (dp - dq);
                    out.push_back({p.x + (q.x - p.x) * s, p.y + (q.y - p.y) * s, p.u + (q.u - p.u) * s,
                                   p.v + (q.v - p.v) * s});
                }
            }
            in.swap(out);
        }
        if (in.size() < 3 || clippedVertices.size() / 2 + in.size() > 65535)
            continue;
        const auto base = uint16_t(clippedVertices.size() / 2);
        for (const ClipPoint& p : in) {
            clippedVertices.insert(clippedVertices.end(), {p.x, p.y});
            clippedUVs.insert(clippedUVs.end(), {p.u, p.v});
        }
        for (size_t k = 1; k + 1 < in.size(); ++k)
            clippedTriangles.insert(clippedTriangles.end(),
                                    {base, uint16_t(base + k), uint16_t(base + k + 1)});
    }
}
