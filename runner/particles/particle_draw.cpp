// Drawing particles: as sprites, as a shape's embedded image from the game
// data, or as a shape's built-in texture (six vertices each straight into
// the vertex batch); additive blending per type.
#include "particles/particles.h"

#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/texture_draw.h"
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
    GRTexture*& t = g_ShapeTextures[shape];
    if (t == nullptr) {
        const std::vector<uint8_t> rgba = Particle_ShapeImage(shape);
        t = GR_Texture_CreateFromPixels(rgba.data(), 64, 64);
    }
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

// --- the built-in shape pictures -----------------------------------------------------------

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// 1 inside distance `edge`, fading to 0 over one pixel.
float Inside(float distance, float edge) { return Clamp01(edge - distance + 0.5f); }
// A fixed per-pixel grain for the rough shapes.
float Grain(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFF) / 255.0f;
}
float Line(float along, float across, float length, float width)
{
    return Inside(std::fabs(across), width) * Inside(std::fabs(along), length);
}

float ShapeAlpha(int32_t shape, int px, int py)
{
    const float dx = float(px) + 0.5f - 32, dy = float(py) + 0.5f - 32;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float theta = std::atan2(dy, dx);
    switch (shape) {
    case 0: return Inside(std::max(std::fabs(dx), std::fabs(dy)), 2);       // pixel
    case 1: return Inside(r, 30);                                          // disk
    case 2: return Inside(std::max(std::fabs(dx), std::fabs(dy)), 30);      // square
    case 3: return Line(dx, dy, 30, 2);                                    // line
    case 4: return Inside(r, 12 + 18 * std::pow(std::max(0.0f, std::cos(2.5f * theta)), 2.0f)); // star
    case 5: return Inside(std::fabs(r - 28), 2);                           // circle
    case 6: return std::exp(-std::pow((r - 24) / 5, 2.0f));                // ring
    case 7: return r < 30 ? std::sqrt(1 - (r / 30) * (r / 30)) : 0;        // sphere
    case 8: return Clamp01(std::pow(Clamp01(1 - r / 30), 2.0f) + Line(dx, dy, 30, 1) + Line(dy, dx, 30, 1)); // flare
    case 9: return Clamp01(Line(dx, dy, 30, 1.5f) * (1 - std::fabs(dx) / 30) + Line(dy, dx, 30, 1.5f) * (1 - std::fabs(dy) / 30)); // spark
    case 10: return Clamp01(1 - r / 30) * (0.6f + 0.4f * Grain(px, py));   // explosion
    case 11: return std::exp(-(r / 18) * (r / 18));                        // cloud
    case 12: return std::exp(-(r / 22) * (r / 22)) * (0.5f + 0.5f * Grain(px / 4, py / 4)); // smoke
    case 13: {                                                              // snow: three crossing arms
        float a = 0;
        for (int k = 0; k < 3; ++k) {
            const float c = std::cos(float(k) * 1.0471976f), s = std::sin(float(k) * 1.0471976f);
            a = std::max(a, Line(dx * c + dy * s, -dx * s + dy * c, 28, 1.5f));
        }
        return a;
    }
    default: return 0;
    }
}

} // namespace

std::vector<uint8_t> Particle_ShapeImage(int32_t shape)
{
    std::vector<uint8_t> rgba(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &rgba[size_t(y * 64 + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(Clamp01(ShapeAlpha(shape, x, y)) * 255.0f + 0.5f);
        }
    return rgba;
}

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
