// The font built-ins that are not text drawing: the graphics group's
// queries and SDF switches, and the resource group's font rows (getters,
// adding from files and sprites, replacing, deleting).
#include "draw/builtin_tables.h"
#include "draw/font.h"
#include "draw/graphics_builtins.h"
#include "draw/sprite.h"

#include "builtins/utf8.h"
#include "gfx/texture.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/error.h"

#include <iterator>
#include <vector>

namespace {

using builtin_shorthand::Number;

void PointerResult(RValue& result, const void* ref)
{
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_PTR, reinterpret_cast<intptr_t>(ref));
}

// The x and y of the font's texture-page entry (0 without one).
void EntryOrigin(const CFontOV& f, float* x, float* y)
{
    *x = *y = 0;
    if (f.entry != nullptr) {
        const TexturePageEntry e = TPE_Get(f.entry);
        *x = e.x, *y = e.y;
    }
}

// --- graphics group ---------------------------------------------------------------------------------

GFX_BUILTIN(F_FontGetTexture)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    if (f == nullptr)
        return Error_Report("trying to get texture from non-existing font");
    PointerResult(result, f->GetTexture());
}

GFX_BUILTIN(F_FontGetUVs)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    if (f == nullptr)
        return Error_Report("trying to get texture from non-existing font");
    double uvs[8];
    TextureRef_GetUVs(f->entry, uvs);
    Array_CreateFromReals(&result, 4, uvs);
}

GFX_BUILTIN(F_FontCacheGlyph)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    const int32_t ch = RValue_GetInt32Arg(args, 1);
    if (f == nullptr)
        return Error_Report("trying to get texture from non-existing font");
    const FontGlyph* g = f->FindGlyph(uint32_t(ch));
    if (g == nullptr)
        return;
    float ex, ey;
    EntryOrigin(*f, &ex, &ey);
    TBObjectBase* out = Struct_NewResult(&result);
    Struct_AddReal(out, "x", g->x + ex);
    Struct_AddReal(out, "y", g->y + ey);
}

// The glyphs struct: one member per glyph keyed by its character.
void AddGlyphs(TBObjectBase* info, const CFontOV& f)
{
    float ex, ey;
    EntryOrigin(f, &ex, &ey);
    RValue glyphs;
    RValue_Set(&glyphs, KIND_UNDEFINED, 0);
    TBObjectBase* all = Struct_NewResult(&glyphs);
    for (const FontGlyph* g : f.glyphs) {
        char key[8] = {};
        char* end = key;
        UTF8_PutChar(end, g->ch);
        RValue item;
        RValue_Set(&item, KIND_UNDEFINED, 0);
        TBObjectBase* one = Struct_NewResult(&item);
        if (f.spriteIndex >= 0) {
            Struct_AddReal(one, "char", g->width); // the frame of the character
        } else {
            Struct_AddReal(one, "char", g->ch);
            Struct_AddReal(one, "x", g->x + ex);
            Struct_AddReal(one, "y", g->y + ey);
            Struct_AddReal(one, "w", g->width);
            Struct_AddReal(one, "h", g->height);
            Struct_AddReal(one, "shift", g->shift);
            Struct_AddReal(one, "offset", g->offset);
            if (g->kerningCount > 0) {
                const auto* pairs = reinterpret_cast<const FontKerning*>(g + 1);
                std::vector<double> numbers;
                for (int16_t k = 0; k < g->kerningCount; ++k) {
                    const FontKerning pair = pairs[k];
                    numbers.push_back(pair.other);
                    numbers.push_back(pair.amount);
                }
                RValue kerning;
                RValue_Set(&kerning, KIND_UNDEFINED, 0); // the array maker releases what the value held
                Array_CreateFromReals(&kerning, int(numbers.size()), numbers.data());
                Struct_AddTaken(one, "kerning", &kerning);
            }
        }
        Struct_AddTaken(all, key, &item);
    }
    Struct_AddTaken(info, "glyphs", &glyphs);
}

GFX_BUILTIN(F_FontGetInfo)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    if (f == nullptr)
        return;
    TBObjectBase* info = Struct_NewResult(&result);
    Struct_AddReal(info, "ascenderOffset", f->ascenderOffset);
    Struct_AddReal(info, "ascender", f->ascender);
    Struct_AddReal(info, "size", f->size);
    Struct_AddReal(info, "spriteIndex", f->spriteIndex);
    Struct_AddReal(info, "texture", f->entry != nullptr ? TPE_Get(f->entry).texture : f->textureId);
    Struct_AddString(info, "name", f->name.c_str());
    Struct_AddBool(info, "bold", f->bold);
    Struct_AddBool(info, "italic", f->italic);
    AddGlyphs(info, *f);
}

GFX_BUILTIN(F_FontEnableSDF)
{
    CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    const bool on = RValue_GetBoolArg(args, 1);
    if (f == nullptr)
        return Error_Report("font_enable_sdf() - font not found");
    if (!f->HasGlyphCache())
        return Error_Report("font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
    f->EnableSDF(on);
}

GFX_BUILTIN(F_FontGetSDFEnabled)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    if (f == nullptr)
        return Error_Report("font_get_sdf_enabled() - font not found");
    Number(result, f->sdfEnabled ? 1 : 0);
}

GFX_BUILTIN(F_FontSDFSpread)
{
    constexpr int32_t kLeast = 2, kMost = 32;
    CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    const int32_t spread = RValue_GetInt32Arg(args, 1);
    if (f == nullptr)
        return Error_Report("font_sdf_spread() - font not found");
    if (!f->HasGlyphCache())
        return Error_Report("font_sdf_spread() - SDF spread value can only be changed for freetype fonts");
    if (spread < kLeast || spread > kMost)
        return DebugLogConsole.Output(
            "font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n", spread,
            kLeast, kMost);
    f->SetSDFSpread(spread);
}

GFX_BUILTIN(F_FontGetSDFSpread)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    if (f == nullptr)
        return Error_Report("font_get_sdf_spread() - font not found");
    Number(result, f->sdfSpread);
}

constexpr BuiltinFunctionDef kFontGraphicsRows[] = {
    {"font_get_uvs", F_FontGetUVs, 2},
    {"font_get_info", F_FontGetInfo, 1},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_enable_sdf", F_FontEnableSDF, 2},
    {"font_get_sdf_enabled", F_FontGetSDFEnabled, 1},
    {"font_sdf_spread", F_FontSDFSpread, 2},
    {"font_get_sdf_spread", F_FontGetSDFSpread, 1},
};

// --- resource group ----------------------------------------------------------------------------------

GFX_BUILTIN(F_FontExists) { Number(result, Font_Exists(RValue_GetInt32Arg(args, 0)) ? 1 : 0); }

void SetFontText(RValue& result, const char* text)
{
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, text);
}

GFX_BUILTIN(F_FontGetName) { SetFontText(result, Font_GetName(RValue_GetInt32Arg(args, 0))); }

GFX_BUILTIN(F_FontGetFontName)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    SetFontText(result, f != nullptr ? f->name.c_str() : "");
}

// A getter: the field of the font of argument 0, or the value for no font.
template <double (*Field)(const CFontOV&), int kNone>
GFX_BUILTIN(F_FontField)
{
    const CFontOV* f = Font_Lookup(RValue_GetInt32Arg(args, 0));
    Number(result, f != nullptr ? Field(*f) : double(kNone));
}

GFX_BUILTIN(F_FontAddEnableAA) { g_FontAddAntialias = RValue_GetBoolArg(args, 0); }
GFX_BUILTIN(F_FontAddGetEnableAA) { Number(result, g_FontAddAntialias ? 1 : 0); }

GFX_BUILTIN(F_FontAdd)
{
    const char* file = RValue_GetStringArg(args, 0);
    const float size = RValue_GetFloatArg(args, 1);
    const bool bold = RValue_GetBoolArg(args, 2), italic = RValue_GetBoolArg(args, 3);
    const int32_t first = RValue_GetInt32Arg(args, 4), last = RValue_GetInt32Arg(args, 5);
    Number(result, Font_AddFromFile(file, size, bold, italic, first, last));
}

// font_add_sprite and font_add_sprite_ext: the second argument is the first
// character or the character map.
template <bool kMap>
GFX_BUILTIN(F_FontAddSprite)
{
    const int32_t sprite = RValue_GetInt32Arg(args, 0);
    if (!Sprite_Exists(sprite)) {
        Number(result, -1);
        return Error_Report("Trying to create font from non-existing sprite.");
    }
    const bool proportional = RValue_GetBoolArg(args, 2);
    const int32_t separation = RValue_GetInt32Arg(args, 3);
    Number(result, kMap ? Font_AddSpriteExt(sprite, RValue_GetStringArg(args, 1), proportional, separation)
                        : Font_AddSprite(sprite, RValue_GetInt32Arg(args, 1), proportional, separation));
}

template <bool kMap>
GFX_BUILTIN(F_FontReplaceSprite)
{
    const int32_t font = RValue_GetInt32Arg(args, 0), sprite = RValue_GetInt32Arg(args, 1);
    if (!Font_Exists(font))
        return Error_Report("Trying to replace non-existing font.");
    if (!Sprite_Exists(sprite)) {
        Number(result, 0);
        return Error_Report("Trying to replace font from non-existing sprite.");
    }
    const bool proportional = RValue_GetBoolArg(args, 3);
    const int32_t separation = RValue_GetInt32Arg(args, 4);
    const bool done = kMap ? Font_ReplaceSpriteExt(font, sprite, RValue_GetStringArg(args, 2), proportional, separation)
                           : Font_ReplaceSprite(font, sprite, RValue_GetInt32Arg(args, 2), proportional, separation);
    Number(result, done ? 1 : 0);
}

GFX_BUILTIN(F_FontDelete)
{
    const int32_t font = RValue_GetInt32Arg(args, 0);
    if (!Font_Exists(font)) {
        Number(result, 0);
        return Error_Report("Trying to delete non-existing font.");
    }
    Number(result, Font_Delete(font) ? 1 : 0);
}

constexpr BuiltinFunctionDef kFontResourceRows[] = {
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontField<[](const CFontOV& f) { return double(f.size); }, 0>, 1},
    {"font_get_bold", F_FontField<[](const CFontOV& f) { return f.bold ? 1.0 : 0.0; }, 0>, 1},
    {"font_get_italic", F_FontField<[](const CFontOV& f) { return f.italic ? 1.0 : 0.0; }, 0>, 1},
    {"font_get_first", F_FontField<[](const CFontOV& f) { return double(f.first); }, -1>, 1},
    {"font_get_last", F_FontField<[](const CFontOV& f) { return double(f.last); }, -1>, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite<false>, 4},
    {"font_add_sprite_ext", F_FontAddSprite<true>, 4},
    {"font_replace_sprite", F_FontReplaceSprite<false>, 5},
    {"font_replace_sprite_ext", F_FontReplaceSprite<true>, 5},
    {"font_delete", F_FontDelete, 1},
};

} // namespace

const BuiltinFunctionDef* FontQueryBuiltins_Table(int* count)
{
    *count = int(std::size(kFontGraphicsRows));
    return kFontGraphicsRows;
}

const BuiltinFunctionDef* FontResourceBuiltins_Table(int* count)
{
    *count = int(std::size(kFontResourceRows));
    return kFontResourceRows;
}
