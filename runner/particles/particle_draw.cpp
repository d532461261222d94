// Drawing particles: as sprites, as a shape's embedded image from the game
// data, or as a shape's built-in texture (six vertices each straight into
// the vertex batch); additive blending per type.
#include "particles/particles.h"

#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/texture_draw.h"
#include "gfx/builtin_images.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The shapes' embedded image names, by shape.
constexpr const char* kEmbeddedNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

GRTexture* g_ShapeTextures[kParticleShapeCount] = {};
void* g_EmbeddedShapes[kParticleShapeCount] = {}; // texture-page entries in the game data

GRTexture* ShapeTexture(int32_t shape)
{
    // Shape s is image s + 1 of the runner's built-in image table.
    GRTexture*& t = g_ShapeTextures[shape];
    if (t == nullptr)
        t = BuiltinImage_Load(shape + 1);
    return t;
}

constexpr int kBlendStates[4] = {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha};

void RestoreBlend(const uint32_t saved[4])
{
    for (int k = 0; k < 4; ++k)
        g_RenderStateManager.SetState(kBlendStates[k], saved[k]);
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

void DrawQuad(GRTexture* texture, float x, float y, float halfX, float halfY, float angleDegrees, uint32_t colour,
              float alpha)
{
    // Built-in shapes sit on whole pixels: the centre truncated toward zero.
    const float cx = std::trunc(x), cy = std::trunc(y);
    float corners[4][2] = {{-halfX, -halfY}, {halfX, -halfY}, {halfX, halfY}, {-halfX, halfY}};
    if (std::fabs(angleDegrees) >= 0.0001f) {
        const float a = angleDegrees * 3.1415927f / 180.0f;
        const float c = std::cos(a), s = std::sin(a);
        for (auto& k : corners) {
            const float dx = k[0], dy = k[1];
            k[0] = dx * c + dy * s;
            k[1] = -dx * s + dy * c;
        }
    }
    const int a = std::clamp(int(alpha * 255.0f), 0, 255);
    const uint32_t word = uint32_t(a) << 24 | (colour & 0xFFFFFF);
    const float z = Draw_GetCurrentDepth();
    // left-top, right-top, right-bottom, right-bottom, left-bottom, left-top
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    static constexpr float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr)
        return;
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = DrawVertex24{kUV[k][0], kUV[k][1], word, cx + corners[k][0], cy + corners[k][1], z};
    }
}

void DrawParticles(const ParticleSystem& s, const ParticleEmitter& e, uint32_t colour, float alpha)
{
    uint32_t saved[4];
    for (int k = 0; k < 4; ++k)
        saved[k] = g_RenderStateManager.GetState(kBlendStates[k]);
    bool additive = false;
    const int32_t n = e.count;
    for (int32_t k = 0; k < n; ++k) {
        const Particle& p = e.particles[size_t(s.oldToNew ? k : n - 1 - k)];
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr || p.life <= 0)
            continue;
        const CSprite* sprite = Sprite_Lookup(t->sprite);
        if (sprite == nullptr ? t->shape < 0 || t->shape >= kParticleShapeCount : sprite->FrameCount() <= 0)
            continue; // nothing drawable: skipped, the pass goes on
        const float angle = p.orientation + (t->angRelative ? p.direction : 0.0f) +
                            Particle_Tri(float((p.age + 2 * p.seed) % 16) / 4.0f) * t->ang.wiggle;
        const float size = p.size + Particle_Tri(float((p.age + p.seed) % 16) / 4.0f) * t->size.wiggle;
        if (t->additive && !additive) {
            Graphics_SetBlendMode(1);
            additive = true;
        } else if (!t->additive && additive) {
            RestoreBlend(saved);
            additive = false;
        }
        const uint32_t drawn = Channel(p.colour, 0) * Channel(colour, 0) / 255 |
                               (Channel(p.colour, 8) * Channel(colour, 8) / 255) << 8 |
                               (Channel(p.colour, 16) * Channel(colour, 16) / 255) << 16;
        const float a = alpha * p.alpha;
        const float x = p.x + s.x, y = p.y + s.y;
        const float xs = t->xscale * size, ys = t->yscale * size;
        if (sprite != nullptr) {
            const int32_t frames = sprite->FrameCount();
            const int32_t frame = !t->animate  ? p.frame
                                  : t->stretch ? int32_t(int64_t(frames) * p.age / p.life) + p.frame
                                               : p.frame + p.age;
            sprite->Draw(float(frame), x, y, xs, ys, angle, drawn, a);
        } else if (void* entry = g_EmbeddedShapes[t->shape]) {
            TPE_DrawExt(entry, 32, 32, x, y, xs, ys, angle * 0.017453292f, drawn, a);
        } else {
            DrawQuad(ShapeTexture(t->shape), x, y, 32 * xs, 32 * ys, angle, drawn, a);
        }
    }
    if (additive)
        RestoreBlend(saved);
}

} // namespace

void ParticleSystem_Draw(int32_t system, uint32_t colour, float alpha)
{
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (const auto& e : s->emitters)
        DrawParticles(*s, *e, colour, alpha);
}

void Particle_BindEmbeddedShapes()
{
    for (int32_t i = 0; i < kParticleShapeCount; ++i) {
        EmbeddedImage* image = EmbeddedImages_Find(kEmbeddedNames[i], true);
        g_EmbeddedShapes[i] = image != nullptr ? image->entry : nullptr;
    }
}

void Particle_FreeShapeTextures()
{
    for (GRTexture*& t : g_ShapeTextures) {
        if (t != nullptr) {
            GR_Batch_ForgetTexture(t);
            GR_Texture_Free(t);
        }
        t = nullptr;
    }
    for (void*& e : g_EmbeddedShapes)
        e = nullptr;
}
