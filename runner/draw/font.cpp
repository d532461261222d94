// The font resource and the font table.
#include "draw/font.h"

#include "builtins/resource_builtins.h"
#include "code/game_image.h"
#include "core/game_data.h"
#include "draw/builtin_font.h"
#include "draw/font_cache.h"
#include "draw/font_sprite.h"
#include "draw/shader.h"
#include "gfx/gr_shader.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "value/console.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// --- the font ------------------------------------------------------------------------------------

bool g_FontAddAntialias = true;

CFontOV::CFontOV() = default;

CFontOV::~CFontOV()
{
    Clear();
}

const void* CFontOV::GetTexture() const
{
    return entry != nullptr ? entry : reinterpret_cast<const void*>(intptr_t(textureId));
}

void CFontOV::EnableSDF(bool on)
{
    if (cache == nullptr)
        return;
    sdfEnabled = on;
    if (cache->sdf != on) {
        cache->sdf = on;
        cache->Rebuild();
    }
}

void CFontOV::SetSDFSpread(int32_t spread)
{
    if (cache == nullptr)
        return;
    sdfSpread = spread;
    if (cache->spread != spread) {
        cache->spread = spread;
        if (cache->sdf)
            cache->Rebuild();
    }
}

std::unique_ptr<CFontOV> CFontOV::CreateBuiltin(bool described)
{
    auto f = std::make_unique<CFontOV>();
    f->textureId = Texture_CreateFromData(kBuiltinFontPNG, kBuiltinFontPNGSize);
    if (f->textureId < 0) {
        f->valid = false;
        return f;
    }
    // The described font: 96 glyphs of advance 9; the older table form runs
    // to 136, its last characters showing the box of 127.
    const int32_t last = described ? 127 : 136;
    for (int32_t ch = 32; ch <= last; ++ch) {
        const BuiltinFontCell& c = kBuiltinFontCells[std::min(ch, 127) - 32];
        f->ownedGlyphs.push_back(FontGlyph{uint16_t(ch), c.x, c.y, c.w, c.h, 9, -1, 0});
        f->lineHeight = std::max<int32_t>(f->lineHeight, c.h);
    }
    for (const FontGlyph& g : f->ownedGlyphs)
        f->glyphs.push_back(&g);
    f->first = 32;
    f->last = uint32_t(last);
    if (described) {
        f->name = "Roboto Mono";
        f->size = 11;
        f->bold = true;
        f->charset = 1;
        f->antialias = 2;
        f->lineHeight = 21;
    } else {
        f->name = "debug";
        f->size = 10;
        f->antialias = 3;
        f->texelInset = 0.5f;
        f->lineHeight = 15;
    }
    // The whole image is the font's texture-page entry.
    f->ownedEntry = std::make_unique<TexturePageEntry>(
        TexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(f->textureId)});
    TextureRef_RegisterOwned(f->ownedEntry.get(), 1);
    f->entry = f->ownedEntry.get();
    f->textureWidth = 256;
    f->textureHeight = 128;
    return f;
}

void CFontOV::Clear()
{
    name.clear();
    scaleX = scaleY = 1.0f;
    texelInset = 0.0f;
    size = 12.0f;
    ascenderOffset = ascender = 0;
    bold = italic = false;
    first = 32;
    last = 128;
    valid = true;
    spriteIndex = -1;
    glyphs.clear();
    ownedGlyphs.clear();
    cache.reset();
    if (ownedEntry != nullptr) {
        TextureRef_UnregisterOwned(ownedEntry.get());
        if (entry == ownedEntry.get())
            entry = nullptr;
        ownedEntry.reset();
    }
    if (textureId >= 0)
        Texture_Free(textureId);
    textureId = -1;
    lineHeight = 0;
}

bool CFontOV::LoadFromData(const GameDataImage& image, uint32_t offset, uint32_t version, const char** error)
{
    Clear();
    const bool newer = version >= 17;
    struct {
        uint32_t name, fontName, size, bold, italic, range, last, entry;
        float scaleX, scaleY;
    } r;
    int32_t count = 0, extra[3] = {};
    const uint32_t listAt = offset + (newer ? 56 : 44);
    if (!image.Read(offset, &r) || !image.Read(listAt - 4, &count) ||
        (newer && !image.Read(offset + 40, &extra)))
        return *error = "the record lies outside the file", false;
    const char* fontName = nullptr;
    if (!image.Text(r.fontName, &fontName))
        return *error = "its font name lies outside the file", false;
    if (count < 0 || !image.Has(listAt, uint32_t(count) * 4u))
        return *error = "its glyph list does not fit the file", false;
    if (r.entry != 0 && !image.Has(r.entry, sizeof(TexturePageEntry)))
        return *error = "its texture-page entry lies outside the file", false;
    glyphs.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t glyphAt = 0;
        FontGlyph g;
        image.Read(listAt + 4 * uint32_t(i), &glyphAt);
        if (glyphAt == 0 || !image.Read(glyphAt, &g) || g.kerningCount < 0 ||
            !image.Has(glyphAt + 16, uint32_t(g.kerningCount) * 4u)) {
            glyphs.clear();
            return *error = "a glyph record lies outside the file", false;
        }
        glyphs[size_t(i)] = reinterpret_cast<const FontGlyph*>(image.data + glyphAt);
        lineHeight = std::max<int32_t>(lineHeight, g.height);
    }
    entry = r.entry != 0 ? image.data + r.entry : nullptr;
    if (newer) {
        float f;
        std::memcpy(&f, &r.size, 4);
        size = std::fabs(f);
        ascenderOffset = extra[0];
        ascender = extra[1];
        sdfSpread = extra[2] > 0 ? extra[2] : sdfSpread;
        sdfEnabled = extra[2] > 0;
    } else {
        size = float(int32_t(r.size));
    }
    bold = r.bold != 0;
    italic = r.italic != 0;
    first = r.range & 0xFFFF;
    if ((r.range >> 16 & 0xFF) != 0)
        charset = r.range >> 16 & 0xFF;
    if ((r.range >> 24) != 0)
        antialias = (r.range >> 24) - 1;
    last = r.last;
    scaleX = r.scaleX;
    scaleY = r.scaleY;
    if (entry != nullptr) {
        const TexturePageEntry e = TPE_Get(entry);
        textureWidth = uint32_t(uint16_t(e.w));
        textureHeight = uint32_t(uint16_t(e.h));
    }
    name = fontName != nullptr ? fontName : "";
    return true;
}

const FontGlyph* CFontOV::FindGlyph(uint32_t ch) const
{
    for (;;) {
        size_t low = 0, high = glyphs.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            const uint16_t c = glyphs[mid]->ch;
            if (c == ch)
                return cache != nullptr ? Cached(glyphs[mid]) : glyphs[mid];
            if (c < ch)
                low = mid + 1;
            else
                high = mid;
        }
        // A missing character shows as the box glyph when the font has one.
        if (ch == 0x25AF)
            return nullptr;
        ch = 0x25AF;
    }
}

// A file font's glyph is rendered into its cache on first use and stamped
// with the frame of every use.
const FontGlyph* CFontOV::Cached(const FontGlyph* glyph) const
{
    auto* g = const_cast<FontGlyph*>(glyph); // the font's own record
    FontGlyphCell* cell = nullptr;
    if (g->width > 0 && g->height > 0 && g->x == -1 && g->y == -1)
        cell = cache->AddGlyph(g, antialias != 0);
    else if (auto it = cache->cellOf.find(g); it != cache->cellOf.end())
        cell = it->second;
    if (cell != nullptr)
        cell->stamp = FontCache_FrameStamp();
    return g;
}

const FontKerning* CFontOV::FindKerning(const FontGlyph* glyph, uint32_t other)
{
    const auto* pairs = reinterpret_cast<const FontKerning*>(glyph + 1);
    int32_t low = 0, high = glyph->kerningCount;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int32_t c = pairs[mid].other;
        if (uint32_t(c) == other)
            return &pairs[mid];
        if (c < int32_t(other))
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

int32_t CFontOV::GetCharWidth(uint32_t ch) const
{
    const FontGlyph* g = FindGlyph(ch);
    return g != nullptr ? g->shift : 0;
}

int32_t CFontOV::GetStringWidth(const char32_t* text, int32_t spacing) const
{
    float w = 0;
    for (; *text != 0; ++text) {
        const FontGlyph* g = FindGlyph(*text);
        const float next = (g != nullptr ? float(g->shift) * scaleX : 0.0f) + w;
        if (text[1] == 0)
            return int32_t(next);
        w = float(int32_t(float(int32_t(next)) + float(spacing)));
    }
    return 0;
}

float CFontOV::GetStringWidthN(const char32_t* text, int32_t count, float spacing) const
{
    float w = 0;
    for (int32_t i = 0; i < count && text[i] != 0; ++i) {
        const FontGlyph* g = FindGlyph(text[i]);
        w += g != nullptr ? float(g->shift) * scaleX : 0.0f;
        if (text[i + 1] != 0)
            w += spacing;
    }
    return w;
}

// --- the table -----------------------------------------------------------------------------------

namespace {

struct FontTable {
    std::vector<std::unique_ptr<CFontOV>> fonts;
    std::vector<std::string> names;
};

FontTable& Fonts()
{
    static FontTable t;
    return t;
}

// FreeType: the library handle, the spread last set on its "bsdf" module and
// the module's own spread, read when the library started.
struct FreeTypeState {
    FT_Library library = nullptr;
    int32_t spread = 8;
    int32_t defaultSpread = 8;
};

FreeTypeState& FreeType()
{
    static FreeTypeState f;
    return f;
}

// Appends a font; a valid one keeps its slot and gets its name, an invalid
// one gives the slot back.
int32_t AddFont(std::unique_ptr<CFontOV> font)
{
    if (font == nullptr || !font->valid)
        return -1;
    FontTable& t = Fonts();
    const int32_t index = int32_t(t.fonts.size());
    t.fonts.push_back(std::move(font));
    t.names.push_back("__newfont" + std::to_string(index));
    return index;
}

// The characters first, first + 1, ... as UTF-8, one per frame of the sprite.
std::string SpriteCharacters(int32_t sprite, int32_t first)
{
    std::string text;
    const int32_t frames = FontSprite_FrameCount(sprite);
    for (int32_t i = 0; i < frames; ++i) {
        const uint32_t c = uint32_t(first + i) & 0x1FFFFF;
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | c >> 6), text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += char(0xE0 | c >> 12), text += char(0x80 | (c >> 6 & 0x3F)), text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xF0 | c >> 18), text += char(0x80 | (c >> 12 & 0x3F));
            text += char(0x80 | (c >> 6 & 0x3F)), text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::unique_ptr<CFontOV> NewSpriteFont(int32_t sprite, const char* text, bool proportional, int32_t separation)
{
    auto f = std::make_unique<CFontOV>(sprite, text, proportional, separation);
    f->sdfSpread = FreeType().spread;
    return f;
}

} // namespace

void Fonts_Reset()
{
    Fonts().fonts.clear();
    Fonts().names.clear();
}

void Fonts_InitFreeType()
{
    // The library stays for the process (Fonts_Shutdown keeps it): starting
    // it registers every FreeType module, work a relaunch's load need not
    // do again. A later run starts from the module's own spread.
    FreeTypeState& ft = FreeType();
    if (ft.library == nullptr) {
        if (const FT_Error e = FT_Init_FreeType(&ft.library); e != 0) {
            DebugLogConsole.Output("Error while initialising FreeType %d\n", e);
            ft.library = nullptr;
        } else {
            FT_Int spread = 0;
            if (const FT_Error g = FT_Property_Get(ft.library, "bsdf", "spread", &spread); g != 0)
                DebugLogConsole.Output("Couldn't get SDF spread value from FreeType %d\n", g);
            else
                ft.defaultSpread = spread;
        }
    } else {
        FT_Int spread = ft.defaultSpread;
        if (const FT_Error e = FT_Property_Set(ft.library, "bsdf", "spread", &spread); e != 0)
            DebugLogConsole.Output("Couldn't set SDF spread value of FreeType %d\n", e);
    }
    ft.spread = ft.defaultSpread;
    Fonts_Reset();
}

int32_t Fonts_DefaultSDFSpread()
{
    return FreeType().spread;
}

void* Fonts_FreeTypeLibrary()
{
    return FreeType().library;
}

void Fonts_Shutdown()
{
    Fonts_Reset(); // the fonts' faces go; FreeType stays for the next run (Fonts_InitFreeType)
}

bool Fonts_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    Fonts_Reset();
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return GameData_Refuse("Error attempting to load wad file: FONT (%u bytes) cannot hold its list\n",
                               chunk.size);
    FontTable& t = Fonts();
    t.fonts.resize(count);
    t.names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at == 0)
            continue;
        uint32_t nameAt = 0;
        const char* name = nullptr;
        const char* error = nullptr;
        auto font = std::make_unique<CFontOV>();
        font->sdfSpread = FreeType().spread;
        if (!image.Read(at, &nameAt) || !image.Text(nameAt, &name))
            error = "its name lies outside the file";
        else
            font->LoadFromData(image, at, g_GameData.header.version, &error);
        if (error != nullptr) {
            Fonts_Reset();
            return GameData_Refuse("Error attempting to load wad file: font %u (record at %u): %s\n", i, at,
                                   error);
        }
        t.fonts[i] = std::move(font);
        t.names[i] = name != nullptr ? name : "";
    }
    return true;
}

CFontOV* Font_Lookup(int32_t index)
{
    const FontTable& t = Fonts();
    return index >= 0 && size_t(index) < t.fonts.size() ? t.fonts[size_t(index)].get() : nullptr;
}

bool Font_Exists(int32_t index)
{
    return Font_Lookup(index) != nullptr;
}

const char* Font_GetName(int32_t index)
{
    return Font_Exists(index) ? Fonts().names[size_t(index)].c_str() : "<undefined>";
}

int32_t Font_FindByName(const char* name)
{
    const FontTable& t = Fonts();
    for (size_t i = 0; i < t.fonts.size(); ++i)
        if (t.fonts[i] != nullptr && t.names[i] == name)
            return int32_t(i);
    return -1;
}

int32_t Font_Count()
{
    return int32_t(Fonts().fonts.size());
}

int32_t Font_AddFromFile(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    return AddFont(CFontOV::CreateFromFile(file, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return AddFont(NewSpriteFont(sprite, SpriteCharacters(sprite, first).c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* text, bool proportional, int32_t separation)
{
    return AddFont(NewSpriteFont(sprite, text, proportional, separation));
}

namespace {

bool Replace(int32_t index, std::unique_ptr<CFontOV> font)
{
    if (!font->valid)
        return false;
    Fonts().fonts[size_t(index)] = std::move(font); // the slot keeps its name
    return true;
}

} // namespace

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    if (index < 0 || index >= Font_Count())
        return false;
    return Replace(index, NewSpriteFont(sprite, SpriteCharacters(sprite, first).c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* text, bool proportional, int32_t separation)
{
    if (index < 0 || index >= Font_Count())
        return false;
    return Replace(index, NewSpriteFont(sprite, text, proportional, separation));
}

bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index))
        return false;
    Fonts().fonts[size_t(index)].reset();
    Fonts().names[size_t(index)].clear();
    return true;
}

// --- the SDF drawing state -----------------------------------------------------------------------

namespace {

struct SDFState {
    ShaderRecord* shader = nullptr;
    bool active = false;
    uint32_t savedMin = 0, savedMag = 0;
    int32_t sampler = 0;
};

SDFState& SDF()
{
    static SDFState s;
    return s;
}

} // namespace

// A game without the SDF shader draws SDF text through the current shader.
void Font_FindSDFShader()
{
    SDF().shader = Shader_FindSDF();
}

void Font_SetSDFSpread(const CFontOV* font)
{
    // Glyphs rendered into a cache from now on use the font's spread.
    FreeTypeState& ft = FreeType();
    if (font != nullptr && font->HasGlyphCache() && font->sdfSpread != ft.spread && ft.library != nullptr) {
        FT_Int spread = font->sdfSpread;
        if (FT_Property_Set(ft.library, "bsdf", "spread", &spread) != 0)
            DebugLogConsole.Output("Could not set spread value of %d for SDF rendering of font %s\n", spread,
                                   font->name.empty() ? "unknown" : font->name.c_str());
        else
            ft.spread = font->sdfSpread;
    }
    SDFState& s = SDF();
    if (s.active || s.shader == nullptr || Shader_GetCurrent() != nullptr || font == nullptr)
        return;
    Shader_SetNext(s.shader);
    Shader_Apply();
    s.sampler = Shader_BaseTextureStage();
    s.savedMin = g_RenderStateManager.GetSamplerState(s.sampler, SS_MinFilter);
    s.savedMag = g_RenderStateManager.GetSamplerState(s.sampler, SS_MagFilter);
    g_RenderStateManager.SetSamplerState(s.sampler, SS_MinFilter, 1);
    g_RenderStateManager.SetSamplerState(s.sampler, SS_MagFilter, 1);
    s.active = true;
}

void Font_ResetSDF()
{
    SDFState& s = SDF();
    if (!s.active)
        return;
    Shader_SetNext(nullptr);
    Shader_Apply();
    g_RenderStateManager.SetSamplerState(s.sampler, SS_MinFilter, s.savedMin);
    g_RenderStateManager.SetSamplerState(s.sampler, SS_MagFilter, s.savedMag);
    s.active = false;
}

void Font_Install()
{
    GameData_SetChunkReader(GameData_Tag("FONT"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Fonts_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the FONT chunk was refused\n");
    });
    g_GameLoadHooks.fontsInitFreeType = Fonts_InitFreeType;
    g_GameLoadHooks.fontFindSDFShader = Font_FindSDFShader;
    ResourceBuiltins_AddTable(FontResourceBuiltins_Table);
}
