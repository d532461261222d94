// Sprite fonts: glyphs made from a sprite's frames, drawn as those frames.
#include "draw/font_sprite.h"

#include "draw/font.h"
#include "draw/sprite.h"
#include "draw/texture_draw.h"
#include "value/js_convert.h"

#include <algorithm>

CFontOV::CFontOV(int32_t sprite, const char* text, bool proportional, int32_t separation)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr || (s->type != SPRITE_VECTOR && (s->frameEntries.empty() || s->frameEntries[0] == nullptr))) {
        valid = false;
        return;
    }
    std::vector<uint16_t> chars;
    bool hasSpace = false;
    for (const char* p = text != nullptr ? text : ""; *p != 0;) {
        chars.push_back(uint16_t(Utf8_DecodeNext(&p)));
        hasSpace |= chars.back() == 32;
    }
    const int32_t frames = s->FrameCount();
    size_t n = std::min(size_t(std::max(frames, 0)), chars.size());
    chars.resize(n);
    if (!hasSpace) {
        chars.push_back(32);
        ++n;
    }
    ownedGlyphs.resize(n);
    int32_t widest = -999;
    for (size_t j = 0; j < n; ++j) {
        float left = 0, right = float(s->width);
        if (proportional && int32_t(j) < frames) {
            if (s->type == SPRITE_VECTOR) {
                const SpriteRect box = s->GetFrameBounds(int32_t(j));
                left = box.left, right = box.right;
            } else if (j < s->frameEntries.size() && s->frameEntries[j] != nullptr) {
                const TexturePageEntry e = *s->frameEntries[j];
                left = e.x_offset, right = float(e.x_offset + e.crop_width);
            }
        }
        FontGlyph& g = ownedGlyphs[j];
        g = FontGlyph{chars[j], 0, 0, int16_t(j), int16_t(s->height), int16_t(right - left + float(separation)),
                      int16_t(-left), 0};
        if (g.ch != 32)
            widest = std::max<int32_t>(widest, g.shift);
    }
    if (!hasSpace)
        ownedGlyphs.back().shift = int16_t(widest);
    std::stable_sort(ownedGlyphs.begin(), ownedGlyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.ch < b.ch; });
    for (const FontGlyph& g : ownedGlyphs)
        glyphs.push_back(&g);
    first = ownedGlyphs.front().ch;
    last = first + uint32_t(ownedGlyphs.size());
    lineHeight = s->height;
    name = s->name != nullptr ? s->name : "";
    spriteIndex = sprite;
}

bool FontSprite_Get(int32_t sprite, FontSpriteInfo* out)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr)
        return false;
    *out = FontSpriteInfo{s->width, s->height, s->xoffset, s->yoffset};
    return true;
}

int32_t FontSprite_FrameCount(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    return s != nullptr ? std::max(s->FrameCount(), 0) : 0;
}

void FontSprite_DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                          float angle, const uint32_t colours[4], float alpha, bool general)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr || frame < 0 || size_t(frame) >= s->frameEntries.size() || s->frameEntries[size_t(frame)] == nullptr)
        return;
    auto* entry = const_cast<TexturePageEntry*>(s->frameEntries[size_t(frame)]);
    if (general)
        TPE_DrawGeneral(entry, 0, 0, float(s->width), float(s->height), x, y, xscale, yscale, angle, colours[0],
                        colours[1], colours[2], colours[3], alpha);
    else
        TPE_DrawExt(entry, float(s->xoffset), float(s->yoffset), x, y, xscale, yscale, angle, colours[0], alpha);
}
