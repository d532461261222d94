// Skeletons: bones' world transforms from their local ones, slots and
// skins, attachments' world vertices and texture coordinates, and bounds.
#include "skeleton/skeleton_kit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kDegRad = 0.017453292519943295f;
bool g_YDown = false;

float CosDeg(float degrees) { return std::cos(degrees * kDegRad); }
float SinDeg(float degrees) { return std::sin(degrees * kDegRad); }

// A bone's world transform from its parent's and its local values.
void UpdateBone(SkBone* bone, const CSkSkeleton& skeleton)
{
    const float rotationX = bone->rotation + bone->shearX, rotationY = bone->rotation + 90 + bone->shearY;
    const float la = CosDeg(rotationX) * bone->scaleX, lb = CosDeg(rotationY) * bone->scaleY;
    const float lc = SinDeg(rotationX) * bone->scaleX, ld = SinDeg(rotationY) * bone->scaleY;
    bone->appliedRotation = bone->rotation;
    const SkBone* p = bone->parent;
    const float sx = skeleton.scaleX, sy = g_YDown ? -skeleton.scaleY : skeleton.scaleY;
    // The local axes under only the skeleton's own scale and flip.
    auto unparented = [&] {
        bone->a = la * sx;
        bone->b = lb * sx;
        bone->c = lc * sy;
        bone->d = ld * sy;
    };
    if (p == nullptr) {
        unparented();
        bone->worldX = bone->x * sx + skeleton.x;
        bone->worldY = bone->y * sy + skeleton.y;
        return;
    }
    bone->worldX = p->a * bone->x + p->b * bone->y + p->worldX;
    bone->worldY = p->c * bone->x + p->d * bone->y + p->worldY;
    const SkTransformMode mode = bone->data->transformMode;
    if (mode == SkTransform_OnlyTranslation) {
        unparented();
        return;
    }
    float pa = p->a, pb = p->b, pc = p->c, pd = p->d;
    if (mode == SkTransform_NoRotationOrReflection) {
        // The parent's scale along its axes, without its turn or mirror: the
        // skeleton's own axes stretched by it.
        const float kx = std::sqrt(pa * pa + pc * pc) / std::max(std::fabs(sx), FLT_MIN);
        const float ky = std::sqrt(pb * pb + pd * pd) / std::max(std::fabs(sy), FLT_MIN);
        pa = sx * kx;
        pb = 0;
        pc = 0;
        pd = sy * ky;
    } else if (mode == SkTransform_NoScale || mode == SkTransform_NoScaleOrReflection) {
        // The parent's turn (and mirror) at the skeleton's own scale.
        const float lx = std::sqrt(pa * pa + pc * pc), ly = std::sqrt(pb * pb + pd * pd);
        const float fx = lx > 0 ? std::fabs(sx) / lx : 0, fy = ly > 0 ? std::fabs(sy) / ly : 0;
        pa *= fx;
        pc *= fx;
        pb *= fy;
        pd *= fy;
        // A mirror the parent adds to the skeleton's own is dropped.
        if (mode == SkTransform_NoScaleOrReflection && (pa * pd - pb * pc) * (sx * sy) < 0) {
            pb = -pb;
            pd = -pd;
        }
    }
    bone->a = pa * la + pb * lc;
    bone->b = pa * lb + pb * ld;
    bone->c = pc * la + pd * lc;
    bone->d = pc * lb + pd * ld;
}

} // namespace

void SkBone_SetYDown(bool on) { g_YDown = on; }
bool SkBone_IsYDown() { return g_YDown; }

float SkBone::WorldRotationX() const { return std::atan2(c, a) / kDegRad; }
float SkBone::WorldRotationY() const { return std::atan2(d, b) / kDegRad; }
float SkBone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float SkBone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void SkBone::WorldToLocal(float wx, float wy, float* lx, float* ly) const
{
    const float det = a * d - b * c;
    if (det == 0.0f) {
        *lx = *ly = 0.0f;
        return;
    }
    const float x0 = wx - worldX, y0 = wy - worldY;
    *lx = (x0 * d - y0 * b) / det;
    *ly = (y0 * a - x0 * c) / det;
}

void SkBone::LocalToWorld(float lx, float ly, float* ox, float* oy) const
{
    *ox = lx * a + ly * b + worldX;
    *oy = lx * c + ly * d + worldY;
}

CSkSkeleton::CSkSkeleton(const CSkSkeletonData* skeletonData) : data(skeletonData)
{
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data->bones[i];
        bones[i].parent = data->bones[i].parent >= 0 ? &bones[size_t(data->bones[i].parent)] : nullptr;
    }
    slots.resize(data->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data->slots[i];
        slots[i].bone = &bones[size_t(data->slots[i].bone)];
    }
    SetToSetupPose();
}

SkBone* CSkSkeleton::FindBone(const std::string& name)
{
    const int32_t i = data->FindBone(name);
    return i >= 0 ? &bones[size_t(i)] : nullptr;
}

SkSlot* CSkSkeleton::FindSlot(const std::string& name)
{
    const int32_t i = data->FindSlot(name);
    return i >= 0 ? &slots[size_t(i)] : nullptr;
}

void CSkSkeleton::UpdateWorldTransform()
{
    // Parents come before their children in the data.
    for (SkBone& bone : bones)
        UpdateBone(&bone, *this);
}

void CSkSkeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void CSkSkeleton::SetBonesToSetupPose()
{
    for (SkBone& bone : bones) {
        const SkBoneData& d = *bone.data;
        bone.x = d.x;
        bone.y = d.y;
        bone.rotation = d.rotation;
        bone.scaleX = d.scaleX;
        bone.scaleY = d.scaleY;
        bone.shearX = d.shearX;
        bone.shearY = d.shearY;
    }
}

void CSkSkeleton::SetSlotsToSetupPose()
{
    drawOrder.clear();
    for (SkSlot& slot : slots) {
        drawOrder.push_back(&slot);
        std::copy(slot.data->colour, slot.data->colour + 4, slot.colour);
        std::copy(slot.data->dark, slot.data->dark + 3, slot.dark);
        slot.attachment = slot.data->attachmentName.empty()
                              ? nullptr
                              : GetAttachment(slot.data->index, slot.data->attachmentName);
    }
}

void CSkSkeleton::SetSkin(const CSkSkin* newSkin)
{
    if (newSkin == skin)
        return;
    if (newSkin != nullptr) {
        for (SkSlot& slot : slots) {
            const std::string& name = skin != nullptr && slot.attachment != nullptr ? slot.attachment->name
                                                                                    : slot.data->attachmentName;
            if (skin == nullptr || slot.attachment != nullptr)
                if (const SkAttachment* a = name.empty() ? nullptr : newSkin->Get(slot.data->index, name))
                    slot.attachment = a;
        }
    }
    skin = newSkin;
}

bool CSkSkeleton::SetSkinByName(const std::string& name)
{
    const CSkSkin* found = data->FindSkin(name);
    if (found == nullptr)
        return false;
    SetSkin(found);
    return true;
}

const SkAttachment* CSkSkeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    if (skin != nullptr)
        if (const SkAttachment* a = skin->Get(slot, name))
            return a;
    return data->defaultSkin != nullptr ? data->defaultSkin->Get(slot, name) : nullptr;
}

bool CSkSkeleton::SetAttachment(const std::string& slotName, const std::string& attachmentName)
{
    SkSlot* slot = FindSlot(slotName);
    if (slot == nullptr)
        return false;
    if (attachmentName.empty()) {
        slot->attachment = nullptr;
        return true;
    }
    const SkAttachment* a = GetAttachment(slot->data->index, attachmentName);
    if (a == nullptr)
        return false;
    slot->attachment = a;
    return true;
}

// --- attachments ---------------------------------------------------------------------------------

void SkRegion_UpdateOffset(SkAttachment* r)
{
    // The region's trimmed part inside its original size, scaled to the attachment's size.
    const SkAtlasRegion* reg = r->region;
    const float ow = reg != nullptr && reg->originalWidth > 0 ? float(reg->originalWidth) : r->width;
    const float oh = reg != nullptr && reg->originalHeight > 0 ? float(reg->originalHeight) : r->height;
    const float rsx = ow != 0 ? r->width / ow * r->scaleX : r->scaleX;
    const float rsy = oh != 0 ? r->height / oh * r->scaleY : r->scaleY;
    float left = -r->width / 2 * r->scaleX, bottom = -r->height / 2 * r->scaleY;
    float right = left, top = bottom;
    if (reg != nullptr) {
        left += float(reg->offsetX) * rsx;
        bottom += float(reg->offsetY) * rsy;
        right = left + float(reg->width) * rsx;
        top = bottom + float(reg->height) * rsy;
    } else {
        right = -left;
        top = -bottom;
    }
    const float c = CosDeg(r->rotation), s = SinDeg(r->rotation);
    const float corners[4][2] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
    for (int k = 0; k < 4; ++k) {
        r->offset[k * 2] = corners[k][0] * c - corners[k][1] * s + r->x;
        r->offset[k * 2 + 1] = corners[k][0] * s + corners[k][1] * c + r->y;
    }
}

void SkAttachment_UpdateUVs(SkAttachment* a)
{
    const SkAtlasRegion* r = a->region;
    if (r == nullptr)
        return;
    if (a->type == SkAttachment_Region) {
        // Corners bottom-left, top-left, top-right, bottom-right; the page's v grows downwards.
        const float normal[8] = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
        const float turned[8] = {r->u2, r->v2, r->u, r->v2, r->u, r->v, r->u2, r->v};
        std::copy(r->rotate ? turned : normal, (r->rotate ? turned : normal) + 8, a->uvs);
        return;
    }
    a->meshUVs.resize(a->regionUVs.size());
    const float w = r->u2 - r->u, h = r->v2 - r->v;
    for (size_t i = 0; i + 1 < a->regionUVs.size(); i += 2) {
        const float u = a->regionUVs[i], v = a->regionUVs[i + 1];
        if (r->rotate) {
            a->meshUVs[i] = r->u + v * w;
            a->meshUVs[i + 1] = r->v + (1 - u) * h;
        } else {
            a->meshUVs[i] = r->u + u * w;
            a->meshUVs[i + 1] = r->v + v * h;
        }
    }
}

void SkAttachment_ComputeWorldVertices(const SkAttachment& a, const SkSlot& slot, float* out)
{
    if (a.type == SkAttachment_Region) {
        for (int k = 0; k < 4; ++k)
            slot.bone->LocalToWorld(a.offset[k * 2], a.offset[k * 2 + 1], &out[k * 2], &out[k * 2 + 1]);
        return;
    }
    if (a.bones.empty()) {
        for (int32_t i = 0; i + 1 < a.worldVerticesLength && size_t(i) + 1 < a.vertices.size(); i += 2)
            slot.bone->LocalToWorld(a.vertices[size_t(i)], a.vertices[size_t(i) + 1], &out[i], &out[i + 1]);
        return;
    }
    // Weighted: each point is the weighted sum of its bones' placements. The
    // skeleton's bones lie in one array from the root.
    const SkBone* root = slot.bone;
    while (root->parent != nullptr)
        root = root->parent;
    size_t b = 0, v = 0;
    for (int32_t i = 0; i + 1 < a.worldVerticesLength; i += 2) {
        float wx = 0, wy = 0;
        const int32_t count = a.bones[b++];
        for (int32_t k = 0; k < count; ++k, ++b, v += 3) {
            const SkBone& bone = root[a.bones[b]];
            float x, y;
            bone.LocalToWorld(a.vertices[v], a.vertices[v + 1], &x, &y);
            wx += x * a.vertices[v + 2];
            wy += y * a.vertices[v + 2];
        }
        out[i] = wx;
        out[i + 1] = wy;
    }
}

// --- bounds --------------------------------------------------------------------------------------

void CSkBounds::Update(const CSkSkeleton& skeleton, bool aabb)
{
    boundingBoxes.clear();
    polygons.clear();
    for (const SkSlot& slot : skeleton.slots) {
        const SkAttachment* a = slot.attachment;
        if (a == nullptr || a->type != SkAttachment_BoundingBox)
            continue;
        boundingBoxes.push_back(a);
        std::vector<float> polygon(size_t(a->worldVerticesLength));
        SkAttachment_ComputeWorldVertices(*a, slot, polygon.data());
        polygons.push_back(std::move(polygon));
    }
    if (!aabb)
        return;
    minX = minY = FLT_MAX;
    maxX = maxY = -FLT_MAX;
    for (const auto& p : polygons)
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            minX = std::min(minX, p[i]);
            maxX = std::max(maxX, p[i]);
            minY = std::min(minY, p[i + 1]);
            maxY = std::max(maxY, p[i + 1]);
        }
    if (polygons.empty())
        minX = minY = maxX = maxY = 0;
}

bool CSkBounds::AabbContainsPoint(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }

bool CSkBounds::PolygonContainsPoint(const std::vector<float>& p, float x, float y)
{
    // Even-odd rule over the polygon's edges.
    bool inside = false;
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = p[i * 2], yi = p[i * 2 + 1], xj = p[j * 2], yj = p[j * 2 + 1];
        if ((yi < y) != (yj < y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return n >= 3 && inside;
}

bool CSkBounds::PolygonIntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2)
{
    const size_t n = p.size() / 2;
    auto cross = [](float ax, float ay, float bx, float by) { return ax * by - ay * bx; };
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float x3 = p[j * 2], y3 = p[j * 2 + 1], x4 = p[i * 2], y4 = p[i * 2 + 1];
        const float d = cross(x2 - x1, y2 - y1, x4 - x3, y4 - y3);
        if (d == 0)
            continue;
        const float t = cross(x3 - x1, y3 - y1, x4 - x3, y4 - y3) / d;
        const float u = cross(x3 - x1, y3 - y1, x2 - x1, y2 - y1) / d;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
            return true;
    }
    return false;
}

const SkAttachment* CSkBounds::ContainsPoint(float x, float y) const
{
    for (size_t i = 0; i < polygons.size(); ++i)
        if (PolygonContainsPoint(polygons[i], x, y))
            return boundingBoxes[i];
    return nullptr;
}

const SkAttachment* CSkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    for (size_t i = 0; i < polygons.size(); ++i)
        if (PolygonIntersectsSegment(polygons[i], x1, y1, x2, y2))
            return boundingBoxes[i];
    return nullptr;
}
