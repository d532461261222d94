// Sprite drawing: a frame of a sprite picked, tested against the view and
// handed to the path of its kind (texture-page entries or frame textures,
// nine-slice grids, vector and skeleton frames).
#include "draw/sprite.h"

#include "core/instance.h"
#include "draw/primitives.h"
#include "draw/skeleton_asset.h"
#include "draw/skeleton_instance.h"
#include "core/game_data.h"
#include "draw/texture_draw.h"
#include "gfx/batch.h"
#include "gfx/cull.h"
#include "gfx/device_matrices.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/window_geometry.h"
#include "value/console.h"
#include "value/error.h"

#include <algorithm>
#include <cmath>

CInstance* Draw_CurrentInstance = nullptr;
bool (*g_DrawRoomArea)(float* width, float* height) = nullptr;

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr uint32_t kSpriteWhite = 0xFFFFFF;
const char* const kNineSliceRefused = "This function can't be used to draw sprites that have nine-slice drawing enabled";

// The frame's index brought into [0, n); 0 for a value that is not finite.
int32_t WrapIndex(double frame, int32_t n)
{
    if (frame >= 0 && frame < double(n)) // already in range: what the wrap below gives
        return int32_t(frame);
    if (!std::isfinite(frame) || n <= 0)
        return 0;
    double w = std::fmod(frame, double(n));
    if (w < 0)
        w += double(n);
    return std::min(int32_t(w), n - 1);
}

uint32_t PackedColour(uint32_t colour, float alpha)
{
    const int a = int(alpha * 255.0f);
    return (colour & 0xFFFFFFu) | uint32_t(a >= 256 ? 255 : a < 0 ? 0 : a) << 24;
}

void Failed(const char* message, const CSprite& s)
{
    DebugLogConsole.Output(message, s.name != nullptr ? s.name : "");
}

bool NineSliceOn(const CSprite& s)
{
    return s.type == SPRITE_BITMAP && s.nineslice != nullptr && s.nineslice->enabled;
}

// The operations that take a frame argument draw nothing without frames,
// and nothing for a negative frame when the sprite carries a sequence.
bool Skips(const CSprite& s, double frame)
{
    return s.num_subimages <= 0 || (frame < 0 && s.sequenceData != nullptr);
}

// The frame's entry (mutable: the page draw mends a zero crop size in place)
// or, without entries, its texture.
struct FrameSource {
    void* entry = nullptr;
    int32_t texture = -1;
};
FrameSource SourceOf(const CSprite& s, int32_t f)
{
    if (!s.frameEntries.empty())
        return {size_t(f) < s.frameEntries.size() ? const_cast<TexturePageEntry*>(s.frameEntries[size_t(f)]) : nullptr,
                -1};
    return {nullptr, size_t(f) < s.frameTextures.size() ? s.frameTextures[size_t(f)] : -1};
}

bool InView(const CSprite& s, float x, float y, float radius)
{
    return s.type == SPRITE_SKELETON || g_DrawCullingOff || GR_Cull_Keeps(x, y, Draw_GetCurrentDepth(), radius);
}

void DrawSkeleton(const CSprite& s, double frame, float x, float y, float xscale, float yscale, float angle,
                  uint32_t colour, float alpha)
{
    if (s.skeleton != nullptr && s.skeleton->IsValid())
        s.skeleton->DrawInstance(float(frame), x, y, xscale, yscale, angle, colour, alpha);
}

// The frame a skeleton sprite drawn by frame number poses: wrapped into the
// current instance's track-0 frames when it has a skeleton state; without
// one, wrapped into the first animation's frames (at the sprite's playback
// speed, or the game's frame rate for a speed type of 1) and then
// multiplied by the game's frame rate.
double SkeletonFrame(const CSprite& s, double frame)
{
    if (Draw_CurrentInstance != nullptr && Draw_CurrentInstance->skeleton != nullptr)
        return Mod_Wrap(float(frame), Draw_CurrentInstance->skeleton->GetTrackFrames(&s, 0));
    const double fps = FrameTimer_GetFPS(&g_GameSpeedTimer);
    const double rate = s.playbackSpeedType == 1 ? fps : double(s.playbackSpeed);
    const double duration = s.skeleton != nullptr && !s.skeleton->data.animations.empty()
                                ? double(s.skeleton->data.animations[0].duration)
                                : 0.0;
    const double n = rate * duration;
    if (n > 0)
        frame = std::fmod(std::fmod(frame, n) + n, n);
    return frame * fps;
}

// The full-frame draw shared by Draw and DrawInstance: scaled, turned, coloured.
bool DrawFrameExt(const CSprite& s, int32_t f, float x, float y, float xscale, float yscale, float angle,
                  uint32_t colour, float alpha, bool* viaEntry)
{
    if (NineSliceOn(s)) {
        NineSlice_Draw(s, x, y, float(s.width) * xscale, float(s.height) * yscale, angle, colour, alpha, f, false);
        return true;
    }
    const FrameSource src = SourceOf(s, f);
    *viaEntry = !s.frameEntries.empty();
    const float radians = angle * kDegToRad;
    if (*viaEntry)
        return TPE_DrawExt(src.entry, float(s.xoffset), float(s.yoffset), x, y, xscale, yscale, radians, colour,
                           alpha);
    return Texture_DrawExt(src.texture, float(s.xoffset), float(s.yoffset), x, y, xscale, yscale, radians, colour,
                           alpha);
}

// The plain draw shared by DrawSimple and DrawInstancePlain.
bool DrawFramePlain(const CSprite& s, int32_t f, float x, float y, bool* viaEntry)
{
    if (NineSliceOn(s)) {
        NineSlice_Draw(s, x, y, float(s.width), float(s.height), 0.0f, kSpriteWhite, 1.0f, f, false);
        return true;
    }
    const FrameSource src = SourceOf(s, f);
    *viaEntry = !s.frameEntries.empty();
    const float px = x - float(s.xoffset), py = y - float(s.yoffset);
    return *viaEntry ? TPE_DrawPlain(src.entry, px, py) : Texture_DrawPlain(src.texture, px, py);
}

float MaxScale(float xscale, float yscale)
{
    return std::max(std::fabs(xscale), std::fabs(yscale));
}

// The instance's image index truncated toward zero.
double TruncatedIndex(CInstance* instance)
{
    return std::trunc(double(Instance_GetImageIndex(instance)));
}

} // namespace

float Mod_Wrap(float a, float b)
{
    if (b <= 0.0f || (a >= 0.0f && a < b))
        return a;
    return std::fmod(std::fmod(a, b) + b, b);
}

bool GR_IsInFrustum(float x, float y, float z, float radius)
{
    return GR_Cull_Keeps(x, y, z, radius);
}

// --- the full-frame operations --------------------------------------------------------------------

void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const
{
    if (Skips(*this, frame) || !InView(*this, x, y, float(maxRadius) * MaxScale(xscale, yscale)))
        return;
    const double floored = std::floor(double(frame));
    if (type == SPRITE_VECTOR) {
        DrawVector(WrapIndex(floored, num_subimages), float(xoffset), float(yoffset), x, y, xscale, yscale, angle,
                   colour, alpha);
        return;
    }
    if (type == SPRITE_SKELETON) {
        DrawSkeleton(*this, SkeletonFrame(*this, frame), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    bool viaEntry = false;
    if (!DrawFrameExt(*this, WrapIndex(floored, num_subimages), x, y, xscale, yscale, angle, colour, alpha,
                      &viaEntry))
        Failed("Error attempting to draw sprite %s\n", *this);
}

void CSprite::DrawInstance(CInstance* instance) const
{
    const float xs = instance->image_xscale, ys = instance->image_yscale;
    if (num_subimages <= 0 || !InView(*this, instance->x, instance->y, float(maxRadius) * MaxScale(xs, ys)))
        return;
    const double index = TruncatedIndex(instance);
    if (index < 0 && sequenceData != nullptr)
        return;
    const int32_t f = WrapIndex(index, num_subimages);
    if (type == SPRITE_VECTOR) {
        DrawVector(f, float(xoffset), float(yoffset), instance->x, instance->y, xs, ys, instance->image_angle,
                   instance->image_blend, instance->image_alpha);
        return;
    }
    if (type == SPRITE_SKELETON) {
        Draw_CurrentInstance = instance;
        DrawSkeleton(*this, Instance_GetImageIndex(instance), instance->x, instance->y, xs, ys,
                     instance->image_angle, instance->image_blend, instance->image_alpha);
        Draw_CurrentInstance = nullptr;
        return;
    }
    bool viaEntry = false;
    if (!DrawFrameExt(*this, f, instance->x, instance->y, xs, ys, instance->image_angle, instance->image_blend,
                      instance->image_alpha, &viaEntry))
        Failed(viaEntry ? "Error attempting to draw sprite (3) %s\n" : "Error attempting to draw sprite (4) %s\n",
               *this);
}

void CSprite::DrawSimple(float frame, float x, float y) const
{
    if (Skips(*this, frame) || !InView(*this, x, y, float(maxRadius)))
        return;
    const double truncated = std::trunc(double(frame));
    if (type == SPRITE_VECTOR) {
        DrawVector(WrapIndex(truncated, num_subimages), float(xoffset), float(yoffset), x, y, 1, 1, 0, kSpriteWhite, 1);
        return;
    }
    if (type == SPRITE_SKELETON) {
        DrawSkeleton(*this, frame, x, y, 1, 1, 0, kSpriteWhite, 1);
        return;
    }
    bool viaEntry = false;
    if (!DrawFramePlain(*this, WrapIndex(truncated, num_subimages), x, y, &viaEntry))
        Failed(viaEntry ? "Error attempting to draw sprite (7) %s\n" : "Error attempting to draw sprite (6) %s\n",
               *this);
}

void CSprite::DrawInstancePlain(CInstance* instance) const
{
    if (!InView(*this, instance->x, instance->y, float(maxRadius)) || num_subimages <= 0)
        return;
    const double index = TruncatedIndex(instance);
    if (index < 0 && sequenceData != nullptr)
        return;
    const int32_t f = WrapIndex(index, num_subimages);
    if (type == SPRITE_VECTOR) {
        DrawVector(f, float(xoffset), float(yoffset), instance->x, instance->y, 1, 1, 0, kSpriteWhite, 1);
        return;
    }
    if (type == SPRITE_SKELETON) {
        Draw_CurrentInstance = instance;
        DrawSkeleton(*this, Instance_GetImageIndex(instance), instance->x, instance->y, 1, 1, 0, kSpriteWhite, 1);
        Draw_CurrentInstance = nullptr;
        return;
    }
    bool viaEntry = false;
    if (!DrawFramePlain(*this, f, instance->x, instance->y, &viaEntry))
        Failed(viaEntry ? "Error attempting to draw sprite (9) %s\n" : "Error attempting to draw sprite (8) %s\n",
               *this);
}

// --- the shaped operations ------------------------------------------------------------------------

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const
{
    if (Skips(*this, frame) || !(w > 0.0f && h > 0.0f) || width <= 0 || height <= 0)
        return;
    const float xs = w / float(width), ys = h / float(height);
    const int32_t f = WrapIndex(frame, num_subimages);
    if (type == SPRITE_VECTOR) {
        DrawVector(f, 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    if (NineSliceOn(*this)) {
        NineSlice_Draw(*this, x, y, w, h, 0.0f, colour, alpha, f, true);
        return;
    }
    const FrameSource src = SourceOf(*this, f);
    if (!frameEntries.empty()) {
        if (!TPE_DrawExt(src.entry, 0, 0, x, y, xs, ys, 0, colour, alpha))
            Failed("Error attempting to draw sprite (10) %s\n", *this);
    } else if (!Texture_DrawExt(src.texture, 0, 0, x, y, xs, ys, 0, colour, alpha)) {
        Failed("Error attempting to draw sprite (11) %s\n", *this);
    }
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const
{
    if (NineSliceOn(*this)) {
        Error_Report("%s", kNineSliceRefused);
        return;
    }
    if (Skips(*this, frame) || type != SPRITE_BITMAP)
        return;
    const FrameSource src = SourceOf(*this, WrapIndex(frame, num_subimages));
    if (!frameEntries.empty()) {
        if (!TPE_DrawPart(src.entry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha))
            Failed("Error attempting to draw sprite (12) %s\n", *this);
    } else if (!Texture_DrawPart(src.texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) {
        Failed("Error attempting to draw sprite (13) %s\n", *this);
    }
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) const
{
    if (NineSliceOn(*this)) {
        Error_Report("%s", kNineSliceRefused);
        return;
    }
    if (Skips(*this, frame) || type != SPRITE_BITMAP)
        return;
    // The view test takes the drawn rectangle's centre and half its diagonal.
    const double tw = double(width) * xscale, th = double(height) * yscale, a = double(angle) * 3.141592653589793 / 180.0;
    const double cx = x + (tw * std::cos(a) + th * std::sin(a)) / 2, cy = y + (th * std::cos(a) - tw * std::sin(a)) / 2;
    if (!g_DrawCullingOff && !GR_Cull_Keeps(float(cx), float(cy), Draw_GetCurrentDepth(),
                                             float(std::sqrt(tw * tw + th * th) / 2)))
        return;
    const FrameSource src = SourceOf(*this, WrapIndex(frame, num_subimages));
    const float radians = angle * kDegToRad;
    if (!frameEntries.empty()) {
        if (!TPE_DrawGeneral(src.entry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha))
            Failed("Error attempting to draw sprite (14) %s\n", *this);
    } else if (!Texture_DrawGeneral(src.texture, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                                    alpha)) {
        Failed("Error attempting to draw sprite (15) %s\n", *this);
    }
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      float alpha) const
{
    if (NineSliceOn(*this)) {
        Error_Report("%s", kNineSliceRefused);
        return;
    }
    if (Skips(*this, frame) || frameEntries.empty())
        return;
    // Skeleton sprites index their atlas pages: a frame past them reads nothing.
    const int32_t n = type == SPRITE_SKELETON ? int32_t(frameEntries.size()) : num_subimages;
    const FrameSource src = SourceOf(*this, WrapIndex(frame, n));
    if (!TPE_DrawPos(src.entry, x1, y1, x2, y2, x3, y3, x4, y4, 0xFFFFFFFF, alpha))
        Failed("Error attempting to draw sprite (5) %s\n", *this);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) const
{
    if (NineSliceOn(*this)) {
        Error_Report("%s", kNineSliceRefused);
        return;
    }
    if (Skips(*this, frame))
        return;
    if (type == SPRITE_VECTOR) {
        DrawTiledArea(WrapIndex(frame, num_subimages), x, y, xscale, yscale, tileX, tileY, areaLeft, areaTop,
                      areaWidth, areaHeight, colour, alpha);
        return;
    }
    const int32_t n = type == SPRITE_SKELETON && !frameEntries.empty() ? int32_t(frameEntries.size()) : num_subimages;
    const FrameSource src = SourceOf(*this, WrapIndex(frame, n));
    if (!frameEntries.empty()) {
        if (!TPE_DrawTiled(src.entry, float(xoffset), float(yoffset), x, y, xscale, yscale, tileX, tileY, colour,
                           alpha))
            Failed("Error attempting to draw sprite (16) %s\n", *this);
    } else if (!Texture_DrawTiled(src.texture, float(xoffset), float(yoffset), x, y, xscale, yscale, tileX, tileY,
                                  areaLeft, areaTop, areaWidth, areaHeight, colour, alpha)) {
        Failed("Error attempting to draw sprite (17) %s\n", *this);
    }
}

void CSprite::DrawTiledArea(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) const
{
    if (xscale == 0.0f || yscale == 0.0f)
        return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    const float ox = float(xoffset) * xscale + (xscale < 0 ? tw : 0.0f);
    const float oy = float(yoffset) * yscale + (yscale < 0 ? th : 0.0f);
    if (!tileX)
        areaLeft = 0;
    if (!tileY)
        areaTop = 0;
    const auto into = [](double v, double size) {
        if (size > 0 && (v < 0 || v >= size))
            v = std::fmod(std::fmod(v, size) + size, size);
        return v;
    };
    const double c = into(double(x) - areaLeft - ox, tw), d = into(double(y) - areaTop - oy, th);
    const double sx = ox + areaLeft + (c > 0 ? c - tw : c), sy = oy + areaTop + (d > 0 ? d - th : d);
    const int cols = tileX && tw > 0 ? int(std::ceil(areaWidth / tw)) + 1 : 1;
    const int rows = tileY && th > 0 ? int(std::ceil(areaHeight / th)) + 1 : 1;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            DrawVector(frame, float(xoffset), float(yoffset), float(sx + j * tw), float(sy + i * th), xscale, yscale,
                       0, colour, alpha);
}

// --- nine-slice ---------------------------------------------------------------------------------------

void NineSlice_Draw(const CSprite& s, float x, float y, float width, float height, float angle, uint32_t colour,
                    float alpha, int32_t frame, bool ignoreOrigin)
{
    const CNineSliceData* n = s.nineslice;
    if (s.type != SPRITE_BITMAP || s.num_subimages <= 0 || n == nullptr)
        return;
    const int32_t f = WrapIndex(frame, s.num_subimages);
    for (int32_t mode : n->tilemode)
        if (mode != 0)
            return NineSlice_DrawTiled(s, f, x, y, width, height, angle, colour, alpha, ignoreOrigin);
    // The frame's page, crop size and offset, and its position on the page.
    const FrameSource src = SourceOf(s, f);
    const TextureRecord* page = nullptr;
    float cropW = float(s.width), cropH = float(s.height), cropX = 0, cropY = 0, pageX = 0, pageY = 0;
    if (!s.frameEntries.empty()) {
        if (src.entry == nullptr)
            return;
        const TexturePageEntry e = TPE_Get(src.entry);
        page = Texture_Prepare(e.texture, false, false, false, true);
        cropW = e.crop_width, cropH = e.crop_height, cropX = e.x_offset, cropY = e.y_offset, pageX = e.x,
        pageY = e.y;
    } else {
        page = Texture_Prepare(src.texture, false, false, false, true);
    }
    if (page == nullptr || page->texture == nullptr)
        return;

    struct Axis {
        float pos[4], tex[4];
    };
    // One axis of the grid: target positions (signed) and texture coordinates.
    const auto axis = [](float target, int32_t size, int32_t lead, int32_t trail, float cropOff, float cropSize,
                         float pageAt, float rcp) {
        const float T = std::fabs(target), sign = target < 0 ? -1.0f : 1.0f;
        const float C = float(size - lead - trail);
        float a = float(lead), b = float(trail), scale = 0;
        if (float(lead) > T)
            a = T, b = 0;
        else if (T < float(lead + trail))
            b = T - float(lead);
        else
            scale = C != 0 ? (T - float(lead + trail)) / C : 0.0f;
        float edge[4] = {0, a, a + C, a + C + b};
        for (float& e : edge) {
            if (cropOff > 0 && e < cropOff)
                e = cropOff;
            if (float(size) > cropOff + cropSize && e > cropOff + cropSize)
                e = cropOff + cropSize;
        }
        Axis out;
        out.pos[0] = edge[0];
        out.pos[1] = edge[1];
        out.pos[2] = out.pos[1] + (edge[2] - edge[1]) * scale;
        out.pos[3] = out.pos[2] + (edge[3] - edge[2]);
        for (int i = 0; i < 4; ++i) {
            out.pos[i] *= sign;
            out.tex[i] = (edge[i] - cropOff + pageAt) * rcp;
        }
        return out;
    };
    const Axis h = axis(width, s.width, n->left, n->right, cropX, cropW, pageX, page->rcpWidth);
    const Axis v = axis(height, s.height, n->top, n->bottom, cropY, cropH, pageY, page->rcpHeight);
    const float sx = width < 0 ? -1.0f : 1.0f, sy = height < 0 ? -1.0f : 1.0f;
    const float ox = ignoreOrigin ? 0 : std::fabs(width) / float(s.width) * float(s.xoffset) * sx;
    const float oy = ignoreOrigin ? 0 : std::fabs(height) / float(s.height) * float(s.yoffset) * sy;
    const float radians = angle * kDegToRad, c = std::cos(radians), sn = std::sin(radians);
    const bool turn = angle != 0.0f;
    const auto place = [&](float px, float py, float* outX, float* outY) {
        px -= ox;
        py -= oy;
        *outX = x + (turn ? c * px + sn * py : px);
        *outY = y + (turn ? -sn * px + c * py : py);
    };
    auto* out = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, page->texture, 24, 54));
    const uint32_t packed = PackedColour(colour, alpha);
    const float z = Draw_GetCurrentDepth();
    // Corners of a cell: top-left, top-right, bottom-left, bottom-right.
    static const int kSame[6] = {0, 1, 2, 2, 1, 3}, kMirrored[6] = {2, 1, 0, 3, 1, 2};
    const int* order = (sx == sy) ? kSame : kMirrored;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            DrawVertex24 corner[4];
            for (int k = 0; k < 4; ++k) {
                const int cx = col + (k & 1), cy = row + (k >> 1);
                float px, py;
                place(h.pos[cx], v.pos[cy], &px, &py);
                corner[k] = {h.tex[cx], v.tex[cy], packed, px, py, z};
            }
            for (int k = 0; k < 6; ++k)
                *out++ = corner[order[k]];
        }
}
