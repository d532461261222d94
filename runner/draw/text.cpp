// Text: the current font and alignment, splitting strings into lines,
// measuring them, and drawing them glyph by glyph into the vertex batch.
#include "draw/font.h"
#include "draw/text_draw.h"

#include "core/game_data.h"
#include "draw/builtin_tables.h"
#include "draw/primitives.h"
#include "draw/font_sprite.h"
#include "draw/texture_draw.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "value/console.h"
#include "value/js_convert.h"

#include <cmath>
#include <memory>

namespace {

struct TextState {
    int32_t font = -1;
    int32_t halign = 0, valign = 0;
    std::unique_ptr<CFontOV> builtin;
    TextLines lines; // reused by every operation
};

TextState& State()
{
    static TextState s;
    return s;
}

constexpr char32_t kCR = 13, kLF = 10;
constexpr float kTextPi = 3.14159265358979323846f;

// The texture the glyphs are cut from: the entry's page, else the font's own.
struct GlyphSource {
    const TextureRecord* record = nullptr;
    float ex = 0, ey = 0; // the entry's source position
};
GlyphSource SourceOf(const CFontOV& f)
{
    GlyphSource s;
    int id = f.textureId;
    if (f.entry != nullptr) {
        const TexturePageEntry e = TPE_Get(f.entry);
        id = e.texture;
        s.ex = e.x, s.ey = e.y;
    }
    if (id >= 0)
        s.record = Texture_Prepare(id, false, false, false, true);
    if (s.record != nullptr && s.record->texture == nullptr)
        s.record = nullptr;
    return s;
}

struct Point {
    float x, y;
};

// Six vertices of a glyph: corners top-left, top-right, bottom-right, bottom-left.
void EmitGlyph(const GlyphSource& src, const FontGlyph& g, float inset, const Point p[4], const uint32_t colours[4])
{
    auto* v = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, src.record->texture, 24, 6));
    const float z = Draw_GetCurrentDepth();
    const float tw = src.record->rcpWidth, th = src.record->rcpHeight;
    const float u0 = (src.ex + g.x - 1 - inset) * tw, u1 = (src.ex + g.x - 1 + g.width + 2 + inset) * tw;
    const float v0 = (src.ey + g.y - 1 - inset) * th, v1 = (src.ey + g.y - 1 + g.height + 2 + inset) * th;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = {us[k], vs[k], colours[k], p[k].x, p[k].y, z};
    }
}

bool Visible(const FontGlyph& g)
{
    return int32_t(g.width) * int32_t(g.height) > 0;
}

// The four corner colours of a glyph at running advance s of total w.
void MixColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float s, float step, float w, uint32_t out[4])
{
    const double a = w != 0 ? double(s / w) : 0.0, b = w != 0 ? double((s + step) / w) : 0.0;
    out[0] = Colour_Merge(c1, c2, a);
    out[1] = Colour_Merge(c1, c2, b);
    out[2] = Colour_Merge(c4, c3, b);
    out[3] = Colour_Merge(c4, c3, a);
}

float TotalAdvance(const CFontOV& f, const char32_t* text, float sx, bool truncate)
{
    float w = 0;
    for (; *text != 0; ++text)
        if (const FontGlyph* g = f.FindGlyph(*text))
            w += truncate ? std::trunc(g->shift * sx) : g->shift * sx;
    return w;
}

// Walks a string's glyphs, giving each with the kerning pair it makes with
// the glyph before (null for none); a character the font lacks is skipped
// and breaks the pair. A textured walk kerns and runs with the font's SDF
// spread in force when it has one; a sprite font's does neither.
template <typename Glyph> void WalkGlyphs(const CFontOV& f, const char32_t* text, bool textured, Glyph&& glyph)
{
    const bool sdf = textured && f.sdfEnabled;
    if (sdf)
        Font_SetSDFSpread(&f);
    const FontGlyph* previous = nullptr;
    for (; *text != 0; ++text) {
        const FontGlyph* g = f.FindGlyph(*text);
        if (g == nullptr) {
            previous = nullptr;
            continue;
        }
        const bool pairs = textured && previous != nullptr && g->kerningCount > 0;
        glyph(*g, *text, pairs ? CFontOV::FindKerning(g, previous->ch) : nullptr);
        previous = g;
    }
    if (sdf)
        Font_ResetSDF();
}

// Sprite fonts draw each character as its frame of the font's sprite.
void DrawSpriteGlyph(const CFontOV& f, const FontGlyph& g, float x, float y, float sx, float sy, float angle,
                     uint32_t colour, float alpha)
{
    const uint32_t colours[4] = {colour, colour, colour, colour};
    FontSprite_DrawFrame(f.spriteIndex, g.width, x, y, sx, sy, angle * kTextPi / 180.0f, colours, alpha, false);
}

} // namespace

// --- drawing one line ----------------------------------------------------------------------------

void CFontOV::DrawString(float x, float y, const char32_t* text, uint32_t colour, float alpha) const
{
    DrawLine(x, y - float(ascenderOffset) * scaleY, text, colour, alpha, 0, 0, false);
}

void CFontOV::DrawStringSpaced(float x, float y, const char32_t* text, uint32_t colour, float alpha, float spacing,
                               float extraPerSpace) const
{
    DrawLine(x, y + float(lineHeight - ascender - ascenderOffset) * scaleY, text, colour, alpha, spacing,
             extraPerSpace, true);
}

void CFontOV::DrawLine(float pen, float yTop, const char32_t* text, uint32_t colour, float alpha, float spacing,
                       float extraPerSpace, bool spaced) const
{
    if (spriteIndex >= 0) {
        FontSpriteInfo sprite;
        if (!FontSprite_Get(spriteIndex, &sprite))
            return;
        if (spaced) {
            pen += sprite.xoffset * scaleX;
            yTop += sprite.yoffset * scaleY;
        }
        for (; *text != 0; ++text)
            if (const FontGlyph* g = FindGlyph(*text)) {
                if (*text != 32)
                    DrawSpriteGlyph(*this, *g, g->offset * scaleX + pen, yTop, scaleX, scaleY, 0, colour, alpha);
                pen += g->shift * scaleX + spacing;
            }
        return;
    }
    const GlyphSource src = SourceOf(*this);
    if (src.record == nullptr)
        return;
    const uint32_t* colours = Draw_QuadColours(colour, alpha);
    uint32_t corner[4] = {colours[0], colours[1], colours[2], colours[3]};
    const float t = sdfEnabled ? float(sdfSpread) : 0.0f, i = texelInset;
    WalkGlyphs(*this, text, true, [&](const FontGlyph& g, char32_t ch, const FontKerning* k) {
        if (k != nullptr)
            pen += k->amount * scaleX;
        if (Visible(g)) {
            const float left = (g.offset - t) * scaleX + pen - 1;
            const float right = left + (g.width + 2) * scaleX + i, top = yTop - 1 - t;
            const float bottom = top + (g.height + 2) * scaleY + i;
            const Point p[4] = {{left - i, top - i}, {right, top - i}, {right, bottom}, {left - i, bottom}};
            EmitGlyph(src, g, i, p, corner);
        }
        pen += g.shift * scaleX + spacing + (ch == 32 ? extraPerSpace : 0.0f);
    });
}

void CFontOV::DrawStringColour(float x, float y, const char32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha) const
{
    float yTop = y - float(ascenderOffset) * scaleY, pen = x;
    const float total = TotalAdvance(*this, text, scaleX, true);
    float s = 0;
    uint32_t colours[4];
    if (spriteIndex >= 0) {
        FontSpriteInfo sprite;
        if (!FontSprite_Get(spriteIndex, &sprite))
            return;
        pen -= sprite.xoffset * scaleX;
        yTop -= sprite.yoffset * scaleY;
        for (; *text != 0; ++text)
            if (const FontGlyph* g = FindGlyph(*text)) {
                const float step = g->shift * scaleX;
                if (*text != 32) {
                    MixColours(c1, c2, c3, c4, s, step, total, colours);
                    FontSprite_DrawFrame(spriteIndex, g->width, g->offset * scaleX + pen, yTop, scaleX, scaleY, 0,
                                         colours, alpha, true);
                }
                pen += step;
                s += step;
            }
        return;
    }
    if (entry == nullptr && textureId < 0)
        return;
    const float t = sdfEnabled ? float(sdfSpread) : 0.0f;
    WalkGlyphs(*this, text, true, [&](const FontGlyph& g, char32_t, const FontKerning* k) {
        if (k != nullptr)
            pen += k->amount * scaleX;
        const float step = g.shift * scaleX;
        if (Visible(g)) {
            MixColours(c1, c2, c3, c4, s, step, total, colours);
            const float gx = pen + g.offset - t - 1, gy = yTop - 1 - t;
            if (entry != nullptr)
                TPE_DrawGeneral(const_cast<void*>(entry), g.x - 1.0f, g.y - 1.0f, g.width + 2.0f, g.height + 2.0f,
                                gx, gy, scaleX, scaleY, 0, colours[0], colours[1], colours[2], colours[3], alpha);
            else
                Texture_DrawGeneral(textureId, g.x - 1.0f, g.y - 1.0f, g.width + 2.0f, g.height + 2.0f, gx, gy,
                                    scaleX, scaleY, 0, colours[0], colours[1], colours[2], colours[3], alpha);
        }
        pen += step;
        s += step;
    });
}

namespace {

// The rotated geometry shared by the transformed forms: R(p, q) = (p cos a +
// q sin a, -p sin a + q cos a) from the pen.
struct Rotation {
    float c, s;
    Point At(Point pen, float p, float q) const { return {pen.x + p * c + q * s, pen.y - p * s + q * c}; }
};

} // namespace

void CFontOV::DrawStringTransformed(float x, float y, const char32_t* text, float xscale, float yscale, float angle,
                                    uint32_t colour, float alpha) const
{
    const float a = angle * kTextPi / 180.0f;
    const bool turned = std::fabs(angle) >= 0.001f;
    const Rotation r{turned ? std::cos(a) : 1.0f, turned ? std::sin(a) : 0.0f};
    Point pen{x - ascenderOffset * r.s * yscale, y - ascenderOffset * r.c * yscale};
    if (spriteIndex >= 0) {
        FontSpriteInfo sprite;
        if (!FontSprite_Get(spriteIndex, &sprite))
            return;
        for (; *text != 0; ++text)
            if (const FontGlyph* g = FindGlyph(*text)) {
                if (*text != 32) {
                    const Point at = r.At(pen, g->offset * xscale, 0);
                    DrawSpriteGlyph(*this, *g, at.x, at.y, xscale, yscale, turned ? angle : 0, colour, alpha);
                }
                pen = r.At(pen, g->shift * xscale, 0);
            }
        return;
    }
    const GlyphSource src = SourceOf(*this);
    if (src.record == nullptr)
        return;
    const uint32_t* colours = Draw_QuadColours(colour, alpha);
    uint32_t corner[4] = {colours[0], colours[1], colours[2], colours[3]};
    const float t = sdfEnabled ? float(sdfSpread) : 0.0f, i = texelInset;
    WalkGlyphs(*this, text, true, [&](const FontGlyph& g, char32_t, const FontKerning* k) {
        if (k != nullptr)
            pen = r.At(pen, k->amount * xscale, 0);
        if (Visible(g)) {
            const float w = (g.width + 2) * xscale, h = (g.height + 2) * yscale;
            Point p[4];
            if (!turned) {
                const float left = (g.offset - 1 - t) * xscale + pen.x, top = pen.y - (t + 1) * yscale;
                p[0] = {left - i, top - i}, p[1] = {left + w + i, top - i};
                p[2] = {left + w + i, top + h + i}, p[3] = {left - i, top + h + i};
            } else {
                const Point tl = r.At(pen, (g.offset - t - 1) * xscale, -(t + 1) * yscale);
                const Point tr = r.At(tl, w, 0), bl = r.At(tl, 0, h), br = r.At(tr, 0, h);
                p[0] = {tl.x - i, tl.y - i}, p[1] = {tr.x - i, tr.y - i};
                p[2] = {br.x + i, br.y + i}, p[3] = {bl.x + i, bl.y + i};
            }
            EmitGlyph(src, g, i, p, corner);
        }
        pen = r.At(pen, g.shift * xscale, 0);
    });
}

void CFontOV::DrawStringTransformedColour(float x, float y, const char32_t* text, float xscale, float yscale,
                                          float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                          float alpha) const
{
    const float a = angle * kTextPi / 180.0f;
    const Rotation r{std::cos(a), std::sin(a)};
    Point pen{x - ascenderOffset * r.s * yscale, y - ascenderOffset * r.c * yscale};
    const float total = TotalAdvance(*this, text, scaleX, true);
    float s = 0;
    uint32_t colours[4];
    FontSpriteInfo info;
    const bool sprite = spriteIndex >= 0;
    if (sprite && !FontSprite_Get(spriteIndex, &info))
        return;
    if (!sprite && entry == nullptr && textureId < 0)
        return;
    if (sprite)
        pen = r.At(pen, -info.xoffset * xscale, -info.yoffset * yscale);
    const float t = sdfEnabled && !sprite ? float(sdfSpread) : 0.0f;
    WalkGlyphs(*this, text, !sprite, [&](const FontGlyph& g, char32_t ch, const FontKerning* k) {
        if (k != nullptr)
            pen = r.At(pen, k->amount * xscale, 0);
        const float step = g.shift * scaleX;
        if (sprite) {
            if (ch != 32) {
                MixColours(c1, c2, c3, c4, s, step, total, colours);
                const Point at = r.At(pen, g.offset * xscale, 0);
                FontSprite_DrawFrame(spriteIndex, g.width, at.x, at.y, xscale, yscale, a, colours, alpha, true);
                s += step;
            }
        } else if (Visible(g)) {
            MixColours(c1, c2, c3, c4, s, step, total, colours);
            const Point tl = r.At(pen, (g.offset - t - 1) * xscale, -(t + 1) * yscale);
            if (entry != nullptr)
                TPE_DrawGeneral(const_cast<void*>(entry), g.x - 1.0f, g.y - 1.0f, g.width + 2.0f, g.height + 2.0f,
                                tl.x, tl.y, xscale, yscale, a, colours[0], colours[1], colours[2], colours[3], alpha);
            else
                Texture_DrawGeneral(textureId, g.x - 1.0f, g.y - 1.0f, g.width + 2.0f, g.height + 2.0f, tl.x, tl.y,
                                    xscale, yscale, a, colours[0], colours[1], colours[2], colours[3], alpha);
            s += step;
        } else {
            s += step;
        }
        pen = r.At(pen, g.shift * xscale, 0);
    });
}

// --- text state ----------------------------------------------------------------------------------

namespace {

// The built-in font, made on first use: the described form for layered
// games, the older table form otherwise.
CFontOV& BuiltinFont()
{
    std::unique_ptr<CFontOV>& f = State().builtin;
    if (f == nullptr)
        f = CFontOV::CreateBuiltin(g_GameData.layeredMode);
    return *f;
}

} // namespace

void Text_SetFont(int32_t index)
{
    State().font = Font_Exists(index) ? index : -1;
    if (State().font < 0)
        BuiltinFont();
}

int32_t Text_GetFont()
{
    return Font_Exists(State().font) ? State().font : -1;
}

void Text_SetHAlign(int32_t value)
{
    State().halign = value == 1 || value == 2 ? value : 0;
}

void Text_SetVAlign(int32_t value)
{
    State().valign = value == 1 || value == 2 ? value : 0;
}

int32_t Draw_GetHAlign() { return State().halign; }
int32_t Draw_GetVAlign() { return State().valign; }

CFontOV* Text_SelectFont()
{
    CFontOV* f = Font_Lookup(State().font);
    return f != nullptr ? f : &BuiltinFont();
}

void Text_ResetState()
{
    State().font = -1;
    State().halign = State().valign = 0;
}

void Text_Shutdown()
{
    State().builtin.reset();
    Text_ResetState();
}

bool Text_IsBreakSpace(uint32_t ch)
{
    switch (ch) {
    case 0: case 9: case 10: case 11: case 12: case 13: case 32: case 0x85: case 0x1680: case 0x180E:
    case 0x2028: case 0x2029: case 0x205F: case 0x3000:
        return true;
    default:
        return (ch >= 0x2000 && ch <= 0x2006) || (ch >= 0x2008 && ch <= 0x200D);
    }
}

// --- splitting and measuring ---------------------------------------------------------------------

void Text_SplitLines(const CFontOV& font, const char* text, int32_t width, TextLines* out)
{
    std::vector<char32_t>& b = out->chars;
    b.clear();
    out->starts.clear();
    for (const char* p = text != nullptr ? text : ""; *p != 0;)
        b.push_back(Utf8_DecodeNext(&p));
    const uint32_t n = uint32_t(b.size());
    b.push_back(0);
    const int64_t w = width < 0 ? 10000000 : width;
    char32_t pending = 0;
    uint32_t c = 0;
    while (c < n) {
        // CR LF and LF CR end one line: the complement of the pending break is skipped.
        if (pending != 0)
            while (c < n && b[c] == (pending == kCR ? kLF : kCR))
                ++c;
        pending = 0;
        if (c >= n)
            break;
        const uint32_t d = c;
        while (c < n && b[c] == 32)
            ++c;
        int64_t sum = 0;
        while (c < n && sum < w && b[c] != kCR && b[c] != kLF)
            sum += font.GetCharWidth(b[c++]);
        if (sum > w)
            --c;
        if (c < n && (b[c] == kCR || b[c] == kLF)) {
            // The line ends at the break; its trailing spaces stay.
            pending = b[c];
            b[c] = 0;
            out->starts.push_back(d);
            ++c;
            continue;
        }
        if (c == d) {
            DebugLogConsole.Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, width, "");
            return;
        }
        if (c < n && !Text_IsBreakSpace(b[c])) {
            // A word was cut: end at the space before it, or keep it whole.
            uint32_t s = c;
            while (s > d && b[s] != 32)
                --s;
            if (s > d)
                c = s;
            else
                while (c < n && !Text_IsBreakSpace(b[c]))
                    ++c;
        }
        uint32_t e = c;
        while (e > d && Text_IsBreakSpace(b[e - 1]))
            --e;
        if (c < n && (b[c] == kCR || b[c] == kLF))
            pending = b[c];
        b[e] = 0;
        if (c < n)
            b[c] = 0;
        out->starts.push_back(d);
        ++c;
    }
}

int32_t Text_GetWidth(const char* text, int32_t, int32_t width)
{
    const CFontOV& f = *Text_SelectFont();
    TextLines& lines = State().lines;
    Text_SplitLines(f, text, width, &lines);
    int32_t widest = 0;
    for (size_t i = 0; i < lines.starts.size(); ++i)
        widest = std::max(widest, f.GetStringWidth(lines.Line(i), 0));
    return widest;
}

float Text_GetWidth(const char* text)
{
    return float(Text_GetWidth(text, -1, -1));
}

int32_t Text_GetHeight(const char* text, int32_t separation, int32_t width)
{
    const CFontOV& f = *Text_SelectFont();
    TextLines& lines = State().lines;
    Text_SplitLines(f, text, width, &lines);
    const int32_t h = f.GetStringHeight();
    if (separation < 0)
        separation = h;
    return lines.starts.empty() ? 0 : h + separation * int32_t(lines.starts.size() - 1);
}

// --- drawing -------------------------------------------------------------------------------------

namespace {

// Splits with the operation's font; k lines and the height of "M".
const TextLines& Split(const CFontOV& f, const char* text, int32_t width)
{
    TextLines& lines = State().lines;
    Text_SplitLines(f, text, width, &lines);
    return lines;
}

float AlignX(const CFontOV& f, const char32_t* line, float scale)
{
    switch (State().halign) {
    case 1: return -float(f.GetStringWidth(line, 0)) * scale * 0.5f;
    case 2: return -float(f.GetStringWidth(line, 0)) * scale;
    default: return 0;
    }
}

// The line-by-line loop of the plain and colour forms.
template <class DrawLine>
void DrawLines(const CFontOV& f, const TextLines& lines, float x, float y, int32_t sep, DrawLine draw)
{
    for (size_t i = 0; i < lines.starts.size(); ++i, y += float(sep)) {
        const char32_t* line = lines.Line(i);
        if (*line == 0)
            continue;
        float dx = 0;
        if (State().halign != 0) {
            const int32_t w = f.GetStringWidth(line, 0);
            dx = State().halign == 1 ? float(-(w / 2)) : float(-w);
        }
        draw(x + dx, y, line);
    }
}

// The loop of the transformed forms: lines step along the rotated vertical.
template <class DrawLine>
void DrawTransformedLines(const CFontOV& f, const TextLines& lines, float x, float y, int32_t sep, float xscale,
                          float yscale, float angle, DrawLine draw)
{
    const float a = angle * kTextPi / 180.0f, c = std::cos(a), s = std::sin(a);
    const float stepX = s * yscale * float(sep), stepY = c * yscale * float(sep);
    const float k = float(lines.starts.size());
    const float back = State().valign == 1 ? k * 0.5f : State().valign == 2 ? k : 0.0f;
    x -= stepX * back;
    y -= stepY * back;
    for (size_t i = 0; i < lines.starts.size(); ++i, x += stepX, y += stepY) {
        const char32_t* line = lines.Line(i);
        if (*line == 0)
            continue;
        const float dx = AlignX(f, line, xscale);
        draw(x + dx * c, y - dx * s, line);
    }
}

} // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width)
{
    const CFontOV& f = *Text_SelectFont();
    const TextLines& lines = Split(f, text, width);
    const int32_t h = f.GetStringHeight(), k = int32_t(lines.starts.size());
    if (separation <= 0)
        separation = h;
    if (State().valign == 1)
        y -= float(h / 2) + float(separation * (k - 1) / 2);
    else if (State().valign == 2)
        y -= float(h + separation * (k - 1));
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    DrawLines(f, lines, x, y, separation,
              [&](float lx, float ly, const char32_t* line) { f.DrawString(lx, ly, line, colour, alpha); });
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const CFontOV& f = *Text_SelectFont();
    const TextLines& lines = Split(f, text, width);
    const int32_t k = int32_t(lines.starts.size());
    if (separation < 0)
        separation = f.GetStringHeight();
    if (State().valign == 1)
        y -= float(separation * k / 2);
    else if (State().valign == 2)
        y -= float(separation * k);
    DrawLines(f, lines, x, y, separation, [&](float lx, float ly, const char32_t* line) {
        f.DrawStringColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle)
{
    const CFontOV& f = *Text_SelectFont();
    const TextLines& lines = Split(f, text, width);
    if (separation < 0)
        separation = f.GetStringHeight();
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha(), sx = xscale * f.scaleX, sy = yscale * f.scaleY;
    DrawTransformedLines(f, lines, x, y, separation, xscale, yscale, angle,
                         [&](float lx, float ly, const char32_t* line) {
                             f.DrawStringTransformed(lx, ly, line, sx, sy, angle, colour, alpha);
                         });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha)
{
    const CFontOV& f = *Text_SelectFont();
    const TextLines& lines = Split(f, text, width);
    if (separation < 0)
        separation = f.GetStringHeight();
    const float sx = xscale * f.scaleX, sy = yscale * f.scaleY;
    DrawTransformedLines(f, lines, x, y, separation, xscale, yscale, angle,
                         [&](float lx, float ly, const char32_t* line) {
                             f.DrawStringTransformedColour(lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
                         });
}

// --- text boxes (sequence text tracks) --------------------------------------------------------

void Text_LayoutBox(const char* text, TextBox* out, float frameWidth, float frameHeight, uint32_t alignment,
                    bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* widest,
                    float* totalHeight)
{
    const CFontOV& f = *Text_SelectFont();
    out->lines.clear();
    out->chars.clear();
    std::vector<char32_t> source;
    for (const char* p = text != nullptr ? text : ""; *p != 0;)
        source.push_back(Utf8_DecodeNext(&p));
    // Paragraphs: runs of CR and LF end one each, so blank lines vanish.
    std::vector<std::pair<size_t, size_t>> paragraphs; // start, end in source
    size_t start = 0;
    for (size_t k = 0; k < source.size();) {
        if (source[k] != kCR && source[k] != kLF) {
            ++k;
            continue;
        }
        paragraphs.emplace_back(start, k);
        while (k < source.size() && (source[k] == kCR || source[k] == kLF))
            ++k;
        start = k;
    }
    if (start < source.size())
        paragraphs.emplace_back(start, source.size());
    const float lineH = float(f.lineHeight), space = float(f.GetCharWidth(32));
    float y = 0, wide = 0;
    // A line's text is copied to the box's buffer, ended by 0.
    auto addLine = [&](const char32_t* from, size_t n, float width, int32_t words) {
        TextBox::Line line{uint32_t(out->chars.size()), 0, y, 0, width, false, words};
        out->chars.insert(out->chars.end(), from, from + n);
        out->chars.push_back(0);
        out->lines.push_back(line);
        wide = std::max(wide, width);
    };
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const char32_t* para = source.data() + paragraphs[p].first;
        size_t n = paragraphs[p].second - paragraphs[p].first;
        const size_t before = out->lines.size();
        if (!wrap) {
            std::vector<char32_t> copy(para, para + n);
            copy.push_back(0);
            addLine(para, n, float(f.GetStringWidth(copy.data(), int32_t(charSpacing))), 0);
            y += lineH + lineSpacing;
            if (p + 1 == paragraphs.size()) {
                out->lines.back().last = true;
                y += paragraphSpacing;
            }
            continue;
        }
        while (n > 0 && *para == 32)
            ++para, --n;
        if (n == 0) {
            y += lineH + lineSpacing + paragraphSpacing;
            continue;
        }
        // Words, with runs of spaces between them shortened to one.
        std::vector<char32_t> line;
        float lineWidth = 0;
        int32_t words = 0;
        for (size_t k = 0; k < n;) {
            size_t e = k;
            while (e < n && para[e] != 32)
                ++e;
            std::vector<char32_t> word(para + k, para + e);
            word.push_back(0);
            const float w = f.GetStringWidthN(word.data(), int32_t(e - k), charSpacing);
            if (words > 0 && lineWidth + w > frameWidth) {
                addLine(line.data(), line.size(), lineWidth, words);
                y += lineH + lineSpacing;
                line.clear();
                lineWidth = 0;
                words = 0;
            }
            if (words > 0) {
                line.push_back(32);
                lineWidth += space + charSpacing;
            }
            line.insert(line.end(), para + k, para + e);
            lineWidth += w;
            ++words;
            if (words == 1 && w > frameWidth && e < n) {
                addLine(line.data(), line.size(), lineWidth, words);
                y += lineH + lineSpacing;
                line.clear();
                lineWidth = 0;
                words = 0;
            }
            for (k = e; k < n && para[k] == 32;)
                ++k;
        }
        if (!line.empty()) {
            line.push_back(0);
            addLine(line.data(), line.size() - 1, f.GetStringWidthN(line.data(), int32_t(line.size() - 1), charSpacing),
                    words);
            y += lineH + lineSpacing;
        }
        if (out->lines.size() > before) {
            out->lines.back().last = true;
            y += paragraphSpacing;
        }
    }
    const float total = y - lineSpacing - paragraphSpacing;
    const uint32_t h = alignment & 0xFF, v = alignment >> 8 & 0xFF;
    const float W = wrap ? frameWidth : wide;
    for (TextBox::Line& line : out->lines) {
        if (wrap && v == 1)
            line.y += (frameHeight - total) * 0.5f;
        else if (wrap && v == 2)
            line.y += frameHeight - total;
        if (h == 1)
            line.x = (W - line.width) * 0.5f;
        else if (h == 2)
            line.x = W - line.width;
        else if (h == 3 && !line.last && line.words > 1)
            line.extraPerSpace = (W - line.width) / float(line.words - 1);
    }
    *widest = wide;
    *totalHeight = total;
}

void Text_DrawLines(float x, float y, const TextBox& box, float charSpacing)
{
    const CFontOV& f = *Text_SelectFont();
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    for (const TextBox::Line& line : box.lines)
        if (box.chars[line.start] != 0)
            f.DrawStringSpaced(x + line.x, y + line.y, box.chars.data() + line.start, colour, alpha, charSpacing,
                               line.extraPerSpace);
}

// --- built-ins -----------------------------------------------------------------------------------

namespace {

const char* Str(const RValue* args, int i) { return RValue_GetStringArg(args, i); }
int32_t Int(const RValue* args, int i) { return RValue_GetInt32Arg(args, i); }
float Real(const RValue* args, int i) { return RValue_GetFloatArg(args, i); }

GFX_BUILTIN(F_DrawGetFont) { RValue_FromInt(&result, Text_GetFont()); }
GFX_BUILTIN(F_DrawSetFont) { Text_SetFont(Int(args, 0)); }
GFX_BUILTIN(F_DrawGetHAlign) { RValue_FromInt(&result, Draw_GetHAlign()); }
GFX_BUILTIN(F_DrawSetHAlign) { Text_SetHAlign(Int(args, 0)); }
GFX_BUILTIN(F_DrawGetVAlign) { RValue_FromInt(&result, Draw_GetVAlign()); }
GFX_BUILTIN(F_DrawSetVAlign) { Text_SetVAlign(Int(args, 0)); }
GFX_BUILTIN(F_StringWidth) { RValue_FromInt(&result, Text_GetWidth(Str(args, 0), -1, -1)); }
GFX_BUILTIN(F_StringHeight) { RValue_FromInt(&result, Text_GetHeight(Str(args, 0), -1, -1)); }
GFX_BUILTIN(F_StringWidthExt)
{
    RValue_FromInt(&result, Text_GetWidth(Str(args, 0), Int(args, 1), Int(args, 2)));
}
GFX_BUILTIN(F_StringHeightExt)
{
    RValue_FromInt(&result, Text_GetHeight(Str(args, 0), Int(args, 1), Int(args, 2)));
}
GFX_BUILTIN(F_DrawText) { Text_Draw(Real(args, 0), Real(args, 1), Str(args, 2), -1, -1); }
GFX_BUILTIN(F_DrawTextExt)
{
    Text_Draw(Real(args, 0), Real(args, 1), Str(args, 2), Int(args, 3), Int(args, 4));
}
GFX_BUILTIN(F_DrawTextTransformed)
{
    Text_DrawTransformed(Real(args, 0), Real(args, 1), Str(args, 2), -1, -1, Real(args, 3), Real(args, 4),
                         Real(args, 5));
}
GFX_BUILTIN(F_DrawTextExtTransformed)
{
    Text_DrawTransformed(Real(args, 0), Real(args, 1), Str(args, 2), Int(args, 3), Int(args, 4), Real(args, 5),
                         Real(args, 6), Real(args, 7));
}
GFX_BUILTIN(F_DrawTextColour)
{
    Text_DrawColour(Real(args, 0), Real(args, 1), Str(args, 2), -1, -1, ReadColour(args, 3), ReadColour(args, 4),
                    ReadColour(args, 5), ReadColour(args, 6), Real(args, 7));
}
GFX_BUILTIN(F_DrawTextExtColour)
{
    Text_DrawColour(Real(args, 0), Real(args, 1), Str(args, 2), Int(args, 3), Int(args, 4), ReadColour(args, 5),
                    ReadColour(args, 6), ReadColour(args, 7), ReadColour(args, 8), Real(args, 9));
}
GFX_BUILTIN(F_DrawTextTransformedColour)
{
    Text_DrawTransformedColour(Real(args, 0), Real(args, 1), Str(args, 2), -1, -1, Real(args, 3), Real(args, 4),
                               Real(args, 5), ReadColour(args, 6), ReadColour(args, 7), ReadColour(args, 8),
                               ReadColour(args, 9), Real(args, 10));
}
GFX_BUILTIN(F_DrawTextExtTransformedColour)
{
    Text_DrawTransformedColour(Real(args, 0), Real(args, 1), Str(args, 2), Int(args, 3), Int(args, 4),
                               Real(args, 5), Real(args, 6), Real(args, 7), ReadColour(args, 8),
                               ReadColour(args, 9), ReadColour(args, 10), ReadColour(args, 11), Real(args, 12));
}

constexpr BuiltinFunctionDef kTextBuiltins[] = {
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_get_valign", F_DrawGetVAlign, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};

} // namespace

const BuiltinFunctionDef* TextBuiltins_Table(int* count)
{
    *count = int(std::size(kTextBuiltins));
    return kTextBuiltins;
}
