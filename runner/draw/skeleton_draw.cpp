// Skeleton sprites turned into triangles through the vertex batch, their
// bounding-box polygons (rotated by the instance's angle), the collision
// tests against points, lines, rectangles, ellipses, masks and other
// skeletons, and the slots under a point.
#include "draw/skeleton_instance.h"

#include "core/instance.h"
#include "data/ds_list.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/skeleton_asset.h"
#include "draw/sprite.h"
#include "gfx/batch.h"
#include "gfx/gr_shader.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "value/rvalue.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kSkeletonPi = 3.1415927f;

// World vertices of the slot being drawn; grows by powers of two, never shrinks.
std::vector<float> g_Scratch;
float* Scratch(size_t pairs)
{
    if (g_Scratch.size() < pairs * 2) {
        size_t c = 4;
        while (c < pairs)
            c *= 2;
        g_Scratch.resize(c * 2);
    }
    return g_Scratch.data();
}

// The tint-black uniform of the shader in use, sent only when it changes.
const ShaderRecord* g_TintShader = nullptr;
int32_t g_TintHandle = -1;
float g_TintSent[4] = {};
bool g_TintDue = false;

void Rotate(float* x, float* y, float cx, float cy, float c, float s)
{
    const float dx = *x - cx, dy = *y - cy;
    *x = cx + c * dx - s * dy;
    *y = cy + s * dx + c * dy;
}

// Source and destination blend factors by slot blend mode, straight and premultiplied.
constexpr uint32_t kBlend[5][2][2] = {
    {{5, 6}, {2, 6}}, {{5, 2}, {2, 2}}, {{9, 6}, {9, 6}}, {{2, 4}, {2, 4}}, {{5, 6}, {5, 6}},
};
constexpr int kBlendStates[4] = {6, 7, 34, 35};

GRTexture* PageTexture(const CSkeletonAnimAsset& asset, const SkAttachment& a)
{
    // Attachments made at run time carry their page's texture record.
    const auto* own = static_cast<const CSkeletonAnimAsset::PageTexture*>(a.rendererObject);
    if (own == nullptr &&
        (a.region == nullptr || a.region->page < 0 || size_t(a.region->page) >= asset.pages.size()))
        return nullptr;
    const CSkeletonAnimAsset::PageTexture& p = own != nullptr ? *own : asset.pages[size_t(a.region->page)];
    const int32_t id = p.entry != nullptr ? TPE_Get(p.entry).texture : p.texture;
    const TextureRecord* r = id >= 0 ? Texture_Prepare(id, false, false, false, true) : nullptr;
    return r != nullptr ? r->texture : nullptr;
}

uint8_t Channel(float v) { return uint8_t(int32_t(v * 255.0f) & 0xFF); }

} // namespace

void Skeleton_RenderSlots(const CSkeletonAnimAsset& asset, const CSkSkeleton& skeleton, uint32_t colour,
                          float alpha, float angle, float cx, float cy)
{
    const bool blendModes = g_DrawSwitches.skeletonBlendModes;
    uint32_t saved[4] = {};
    if (blendModes)
        for (int k = 0; k < 4; ++k)
            saved[k] = g_RenderStateManager.GetState(kBlendStates[k]);
    const float factor[3] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                             float((colour >> 16) & 0xFF) / 255.0f};
    const ShaderRecord* shader = Shader_GetCurrent();
    if (shader != g_TintShader) {
        g_TintShader = shader;
        g_TintHandle = shader != nullptr ? GR_Shader_GetUniform(shader, "ov_SpineTintBlackColour") : -1;
        g_TintDue = true;
    }
    const float theta = -angle * kSkeletonPi / 180.0f, c = std::cos(theta), s = std::sin(theta);
    const float z = Draw_GetCurrentDepth();
    for (const SkSlot* slot : skeleton.drawOrder) {
        const SkAttachment* a = slot->attachment;
        CSkClipping* clipper = asset.clipper.get();
        if (a == nullptr) {
            if (clipper != nullptr)
                clipper->ClipEnd(*slot);
            continue;
        }
        if (a->type == SkAttachment_Clipping) {
            if (clipper == nullptr)
                asset.clipper = std::make_unique<CSkClipping>();
            asset.clipper->ClipStart(*slot, *a);
            continue;
        }
        if (blendModes) {
            const int mode = std::clamp<int>(slot->data->blendMode, 0, 4);
            const uint32_t* f = kBlend[mode][asset.IsPremultiplied() ? 1 : 0];
            for (int k = 0; k < 4; ++k)
                g_RenderStateManager.SetState(kBlendStates[k], f[k & 1]);
        }
        const float* own = a->type == SkAttachment_Region || a->type == SkAttachment_Mesh ? a->colour : nullptr;
        uint32_t packed = 0;
        for (int k = 0; k < 4; ++k) {
            const float v = skeleton.colour[k] * slot->colour[k] * (own != nullptr ? own[k] : 1.0f) *
                            (k < 3 ? factor[k] : alpha);
            packed |= uint32_t(Channel(v)) << (8 * k);
        }
        if (g_TintShader != nullptr && g_TintHandle >= 0) {
            const bool dark = slot->data->hasDark;
            const float tint[4] = {factor[0] * (dark ? slot->dark[0] : 0), factor[1] * (dark ? slot->dark[1] : 0),
                                   factor[2] * (dark ? slot->dark[2] : 0), alpha};
            if (g_TintDue || !std::equal(tint, tint + 4, g_TintSent)) {
                GR_Batch_Flush();
                std::copy(tint, tint + 4, g_TintSent);
                GR_Shader_SetUniformData(g_TintHandle, 4, tint);
                g_TintDue = false;
            }
        }
        static constexpr uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
        const float* world = nullptr;
        const float* uvs = nullptr;
        const uint16_t* indices = nullptr;
        size_t count = 0;
        if (a->type == SkAttachment_Region) {
            world = Scratch(4);
            SkAttachment_ComputeWorldVertices(*a, *slot, g_Scratch.data());
            uvs = a->uvs;
            indices = kQuad;
            count = 6;
        } else if (a->type == SkAttachment_Mesh) {
            world = Scratch(size_t(a->worldVerticesLength) / 2);
            SkAttachment_ComputeWorldVertices(*a, *slot, g_Scratch.data());
            uvs = a->meshUVs.data();
            indices = a->triangles.data();
            count = a->triangles.size();
        }
        if (count > 0 && clipper != nullptr && clipper->IsClipping()) {
            clipper->ClipTriangles(world, indices, count, uvs);
            world = clipper->clippedVertices.data();
            uvs = clipper->clippedUVs.data();
            indices = clipper->clippedTriangles.data();
            count = clipper->clippedTriangles.size();
        }
        GRTexture* texture = count > 0 ? PageTexture(asset, *a) : nullptr;
        auto* out = texture != nullptr
                        ? static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, int(count)))
                        : nullptr;
        for (size_t k = 0; out != nullptr && k < count; ++k) {
            const uint16_t i = indices[k];
            float x = world[i * 2], y = world[i * 2 + 1];
            Rotate(&x, &y, cx, cy, c, s);
            out[k] = {uvs[i * 2], uvs[i * 2 + 1], packed, x, y, z};
        }
        if (clipper != nullptr)
            clipper->ClipEnd(*slot);
    }
    if (asset.clipper != nullptr)
        asset.clipper->ClipEnd();
    if (blendModes)
        for (int k = 0; k < 4; ++k)
            g_RenderStateManager.SetState(kBlendStates[k], saved[k]);
}

// --- asset draws -----------------------------------------------------------------------------------

namespace {

void DrawLine(float x1, float y1, float x2, float y2) { Draw_Line(x1, y1, x2, y2); }

// A state of the instance's own, else one made for this call.
struct Borrowed {
    CSkeletonAnimInstance* state = nullptr;
    std::unique_ptr<CSkeletonAnimInstance> owned;
};
Borrowed Borrow(const CSkeletonAnimAsset& asset, CInstance* instance)
{
    Borrowed b;
    if (instance != nullptr)
        b.state = Instance_GetSkeletonInstance(instance);
    if (b.state == nullptr) {
        b.owned = std::make_unique<CSkeletonAnimInstance>(&asset);
        b.state = b.owned.get();
    }
    return b;
}

// Sets the named animation (the first without a name) on track 0 of a fresh
// state, restarting it when it starts without a mix.
void StartAnimation(CSkeletonAnimInstance* s, const char* name)
{
    if (s->data == nullptr)
        return;
    const SkAnimation* a = name != nullptr ? s->data->FindAnimation(name)
                           : s->data->animations.empty() ? nullptr
                                                         : &s->data->animations[0];
    if (a != nullptr)
        s->SetAnimation(a->name.c_str(), true, nullptr);
}

void UseSkin(CSkeletonAnimInstance* s, const char* name)
{
    const char* wanted = name != nullptr ? name : s->data->defaultSkin != nullptr ? s->data->defaultSkin->name.c_str()
                                                                                  : nullptr;
    if (wanted != nullptr && (s->skeleton->skin == nullptr || s->skeleton->skin->name != wanted))
        s->SetSkinByName(wanted);
}

} // namespace

void CSkeletonAnimAsset::DrawBounds(const CSkBounds& bounds) const
{
    const float l = bounds.minX, t = bounds.minY, r = bounds.maxX, b = bounds.maxY;
    DrawLine(l, t, l, b);
    DrawLine(l, b, r, b);
    DrawLine(r, b, r, t);
    DrawLine(r, t, l, t);
    for (const std::vector<float>& p : bounds.polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            DrawLine(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1]);
        }
    }
}

void CSkeletonAnimAsset::DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle,
                                      uint32_t colour, float alpha) const
{
    CInstance* current = Draw_CurrentInstance;
    CSkeletonAnimInstance* s = current != nullptr ? Instance_GetSkeletonInstance(current) : nullptr;
    if (s == nullptr) {
        DrawAnimation(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
        return;
    }
    if (s->skeleton == nullptr)
        return;
    s->UpdatePose(frame, x, y, xscale, yscale, angle, current, nullptr);
    Skeleton_RenderSlots(*this, *s->skeleton, colour, alpha, angle, s->skeleton->x, s->skeleton->y);
    if (s->drawBounds && s->bounds != nullptr)
        DrawBounds(*s->bounds);
}

void CSkeletonAnimAsset::DrawAnimation(const char* animation, const char* skin, float frame, float x, float y,
                                       float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                       CInstance* instance) const
{
    Borrowed b = Borrow(*this, instance);
    CSkeletonAnimInstance* s = b.state;
    const SkAnimation* before = s->currentAnimation;
    if (animation != nullptr) {
        if (s->GetAnimationName(0) != animation)
            s->SetAnimation(animation, true, nullptr);
    } else {
        s->SetAnimation(nullptr, true, nullptr);
    }
    s->SetSkinByName(skin);
    if (s->currentAnimation != before)
        s->dirty = true;
    s->UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    if (s->skeleton != nullptr)
        Skeleton_RenderSlots(*this, *s->skeleton, colour, alpha, angle, s->skeleton->x, s->skeleton->y);
}

void CSkeletonAnimAsset::DrawAtTime(const char* animation, const char* skin, float time, float x, float y,
                                    float xscale, float yscale, float angle, uint32_t colour, float alpha) const
{
    if (!IsValid())
        return;
    CSkeletonAnimInstance s(this);
    StartAnimation(&s, animation);
    UseSkin(&s, skin);
    // Without an animation of some length there is no frame to show but the first.
    const SkAnimation* a = s.currentAnimation;
    const float n = s.GetTrackFrames(nullptr, 0);
    const float frame = a != nullptr && a->duration > 0 ? std::floor(time / a->duration * n + 0.5f) : 0.0f;
    s.UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    Skeleton_RenderSlots(*this, *s.skeleton, colour, alpha, angle, s.skeleton->x, s.skeleton->y);
}

void CSkeletonAnimAsset::DrawInstanceExplicit(const CSkeletonAnimInstance& source, const char* animation,
                                              const char* skin, float frame, float x, float y, float xscale,
                                              float yscale, float angle, uint32_t colour, float alpha) const
{
    CSkeletonAnimInstance s;
    s.CopyAttachments(source);
    if (s.skeleton == nullptr)
        return;
    s.SetAnimation(animation, true, nullptr);
    s.DropCustomSkin();
    UseSkin(&s, skin);
    s.UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    for (const SkSlot& from : source.skeleton->slots) {
        SkSlot* to = s.skeleton->FindSlot(from.data->name);
        if (to == nullptr)
            continue;
        if (from.attachment == nullptr)
            to->attachment = nullptr;
        else if (const SkAttachment* custom = s.FindCustomAttachment(from.attachment->name.c_str()))
            to->attachment = custom;
    }
    Skeleton_RenderSlots(*this, *s.skeleton, colour, alpha, angle, s.skeleton->x, s.skeleton->y);
}

void CSkeletonAnimAsset::DrawCollision(const char* animation, float frame, float x, float y, float xscale,
                                       float yscale, float angle, const CSprite* sprite) const
{
    if (!IsValid())
        return;
    CSkeletonAnimInstance s(this);
    StartAnimation(&s, animation);
    s.UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    DrawBounds(*s.bounds);
}

void CSkeletonAnimAsset::FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin,
                                          const float pose[6], float px, float py, CDS_List* list) const
{
    if (list == nullptr)
        return;
    list->Clear();
    SkBone_SetYDown(true);
    Borrowed b = Borrow(*this, instance);
    CSkeletonAnimInstance* s = b.state;
    if (b.owned != nullptr || animation != nullptr)
        s->SetAnimation(animation, true, nullptr);
    if (b.owned != nullptr || skin != nullptr)
        s->SetSkinByName(skin);
    if (s->skeleton == nullptr)
        return;
    s->UpdatePose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5], instance, nullptr);
    auto cross = [&](const float* a, const float* b) {
        return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
    };
    std::vector<const SkSlot*> hits;
    std::vector<float> world;
    for (const SkSlot* slot : s->skeleton->drawOrder) {
        const SkAttachment* a = slot->attachment;
        if (a == nullptr)
            continue;
        world.assign(a->type == SkAttachment_Region ? 8 : size_t(std::max(a->worldVerticesLength, 0)), 0.0f);
        if (a->type == SkAttachment_Region || a->type == SkAttachment_BoundingBox || a->type == SkAttachment_Mesh)
            SkAttachment_ComputeWorldVertices(*a, *slot, world.data());
        const float* p = world.data();
        bool hit = false;
        if (a->type == SkAttachment_Region) {
            hit = cross(p, p + 2) < 0 && cross(p + 4, p + 6) < 0 && cross(p + 2, p + 4) < 0 && cross(p + 6, p) < 0;
        } else if (a->type == SkAttachment_BoundingBox) {
            const size_t n = world.size() / 2;
            hit = n > 0;
            for (size_t k = 0; k < n && hit; ++k)
                hit = cross(p + k * 2, p + ((k + 1) % n) * 2) > 0;
        } else if (a->type == SkAttachment_Mesh) {
            for (size_t t = 0; t + 2 < a->triangles.size() && !hit; t += 3) {
                const float* v0 = p + a->triangles[t] * 2;
                const float* v1 = p + a->triangles[t + 1] * 2;
                const float* v2 = p + a->triangles[t + 2] * 2;
                hit = cross(v0, v1) < 0 && cross(v1, v2) < 0 && cross(v2, v0) < 0;
            }
        }
        if (hit)
            hits.push_back(slot);
    }
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        RValue name;
        RValue_InitUnset(&name);
        RValue_SetString(&name, (*it)->data->name.c_str());
        list->Add(&name);
        RValue_FreeIfRef(&name);
    }
}

// --- bounds and collisions -------------------------------------------------------------------------

void CSkeletonAnimInstance::UpdateBounds()
{
    if (skeleton == nullptr || bounds == nullptr)
        return;
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
    const float theta = -lastAngle * kSkeletonPi / 180.0f, c = std::cos(theta), s = std::sin(theta);
    bool first = true;
    for (std::vector<float>& p : bounds->polygons)
        for (size_t k = 0; k + 1 < p.size(); k += 2) {
            Rotate(&p[k], &p[k + 1], skeleton->x, skeleton->y, c, s);
            if (first) {
                bounds->minX = bounds->maxX = p[k];
                bounds->minY = bounds->maxY = p[k + 1];
                first = false;
            }
            bounds->minX = std::min(bounds->minX, p[k]);
            bounds->maxX = std::max(bounds->maxX, p[k]);
            bounds->minY = std::min(bounds->minY, p[k + 1]);
            bounds->maxY = std::max(bounds->maxY, p[k + 1]);
        }
}

bool CSkeletonAnimInstance::GetMinMax(float box[4])
{
    UpdateBounds();
    if (bounds == nullptr || bounds->boundingBoxes.empty())
        return false;
    box[0] = bounds->minX;
    box[1] = bounds->minY;
    box[2] = bounds->maxX;
    box[3] = bounds->maxY;
    return true;
}

int32_t CSkeletonAnimInstance::GetNumBounds()
{
    UpdateBounds();
    return bounds != nullptr ? int32_t(bounds->boundingBoxes.size()) : 0;
}

bool CSkeletonAnimInstance::GetBoundsPolygon(int32_t n, std::string* name, std::vector<float>* points)
{
    if (bounds == nullptr || n < 0)
        return false;
    UpdateBounds();
    if (size_t(n) >= bounds->boundingBoxes.size())
        return false;
    *name = bounds->boundingBoxes[size_t(n)]->name;
    *points = bounds->polygons[size_t(n)];
    return true;
}

bool CSkeletonAnimInstance::CollidePoint(const float pose[6], float px, float py)
{
    Pose(pose);
    return bounds != nullptr && bounds->ContainsPoint(px, py) != nullptr;
}

bool CSkeletonAnimInstance::CollideLine(const float pose[6], float x1, float y1, float x2, float y2)
{
    Pose(pose);
    return bounds != nullptr && bounds->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonAnimInstance::CollideRect(const float pose[6], float x1, float y1, float x2, float y2)
{
    Pose(pose);
    if (bounds == nullptr)
        return false;
    const float segments[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2},
                                  {x1, y2, x1, y1}};
    for (const auto& g : segments)
        if (bounds->IntersectsSegment(g[0], g[1], g[2], g[3]) != nullptr)
            return true;
    return false;
}

bool CSkeletonAnimInstance::CollideEllipse(const float pose[6], float x1, float y1, float x2, float y2)
{
    Pose(pose);
    if (bounds == nullptr || skeleton == nullptr)
        return false;
    const float l = bounds->minX, t = bounds->minY, r = bounds->maxX, b = bounds->maxY;
    const float ex = (x1 + x2) / 2, ey = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    const float x = pose[1], y = pose[2], xs = pose[3], ys = pose[4], angle = pose[5];
    const float ox = skeleton->x - l, oy = skeleton->y - t, w = r - l, h = b - t;
    const bool plain = xs == 1.0f && ys == 1.0f && std::fabs(angle) < 0.0001f;
    const float theta = -angle * kSkeletonPi / 180.0f, s = std::sin(theta), c = std::cos(theta);
    for (int32_t i = int32_t(std::max(l, x1)); i <= int32_t(std::min(r, x2)); ++i)
        for (int32_t j = int32_t(std::max(t, y1)); j <= int32_t(std::min(b, y2)); ++j) {
            const float dy = (float(j) - ey) / ry, dx = (float(i) - ex) / rx;
            if (dy * dy + dx * dx > 1)
                continue;
            float u, v;
            if (plain) {
                u = float(i - int32_t(x - ox - 0.5f));
                v = float(j - int32_t(y - oy - 0.5f));
            } else {
                u = std::floor(((float(j) - y) * s + (float(i) - x) * c) / xs + ox);
                v = std::floor(((float(j) - y) * c - (float(i) - x) * s) / ys + oy);
            }
            if (u >= 0 && u < w && v >= 0 && v < h && bounds->ContainsPoint(float(i), float(j)) != nullptr)
                return true;
        }
    return false;
}

bool CSkeletonAnimInstance::CollideSprite(const float pose[6], const CSprite* sprite, const float rect[4],
                                          float image, const float spritePose[5])
{
    Pose(pose);
    if (sprite == nullptr || sprite->num_subimages <= 0 || bounds == nullptr)
        return false;
    const int32_t frame = int32_t(Mod_Wrap(std::floor(image), float(sprite->num_subimages)));
    const uint8_t* mask = sprite->GetMask(frame);
    const float sx = spritePose[0], sy = spritePose[1], sxs = spritePose[2], sys = spritePose[3];
    const float theta = -spritePose[4] * 0.017453292f, s = std::sin(theta), c = std::cos(theta);
    for (int32_t i = int32_t(std::max(bounds->minX, rect[0])); i <= int32_t(std::min(bounds->maxX, rect[2])); ++i)
        for (int32_t j = int32_t(std::max(bounds->minY, rect[1])); j <= int32_t(std::min(bounds->maxY, rect[3]));
             ++j) {
            const int32_t mx = int32_t(((float(j) - sy) * s + (float(i) - sx) * c) / sxs + float(sprite->xoffset));
            const int32_t my = int32_t(((float(j) - sy) * c - (float(i) - sx) * s) / sys + float(sprite->yoffset));
            if (mx < 0 || mx >= sprite->width || my < 0 || my >= sprite->height)
                continue;
            if (sprite->MaskBit(mx, my, mask) && bounds->ContainsPoint(float(i), float(j)) != nullptr)
                return true;
        }
    return false;
}

bool CSkeletonAnimInstance::CollideSkeleton(const float pose[6], CSkeletonAnimInstance* other,
                                            const float otherPose[6])
{
    Pose(pose);
    other->Pose(otherPose);
    if (bounds == nullptr || other->bounds == nullptr)
        return false;
    for (const std::vector<float>& p : other->bounds->polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (bounds->IntersectsSegment(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1]) != nullptr)
                return true;
        }
    }
    return false;
}
