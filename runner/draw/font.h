// Fonts and text: the font resource (glyph records sorted by character,
// kerning pairs, the image the glyphs are cut from), its FONT record in the
// game data, the font table by index, and text layout, measuring and drawing
// with the current font and alignment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GameDataImage;
struct GameDataSpan;

// A glyph as it lies in the game data (and as sprite fonts build it): its
// kerning pairs follow it directly.
struct __attribute__((packed)) FontGlyph {
    uint16_t ch;
    int16_t x, y;          // rectangle relative to the entry's source position
    int16_t width, height; // sprite fonts: width is the frame index
    int16_t shift;         // advance
    int16_t offset;        // pen to the glyph's left edge
    int16_t kerningCount;
};
struct __attribute__((packed)) FontKerning {
    int16_t other, amount;
};
static_assert(sizeof(FontGlyph) == 16 && sizeof(FontKerning) == 4);

struct FontGlyphCache;
struct TexturePageEntry;
struct FontGlyphCacheFree {
    void operator()(FontGlyphCache* cache) const;
};

class CFontOV {
public:
    CFontOV(); // every default, no glyphs; valid
    // A sprite font: one glyph per frame for the characters of `text`.
    CFontOV(int32_t sprite, const char* text, bool proportional, int32_t separation);
    virtual ~CFontOV();
    CFontOV(const CFontOV&) = delete;
    CFontOV& operator=(const CFontOV&) = delete;

    // Fills the font from its FONT record at `offset`; `version` is the
    // header's format version. False (error set, the font cleared) when the
    // record or anything it points at does not lie wholly inside the image.
    bool LoadFromData(const GameDataImage& image, uint32_t offset, uint32_t version, const char** error);
    void Clear();

    const FontGlyph* FindGlyph(uint32_t ch) const;
    static const FontKerning* FindKerning(const FontGlyph* glyph, uint32_t other);
    int32_t GetCharWidth(uint32_t ch) const;
    // Whole-pixel width of one line of zero-ended characters.
    int32_t GetStringWidth(const char32_t* text, int32_t spacing) const;
    float GetStringWidthN(const char32_t* text, int32_t count, float spacing) const;
    int32_t GetStringHeight() const { return int32_t(float(lineHeight) * scaleY); }
    int32_t GlyphCount() const { return int32_t(glyphs.size()); }
    // Fonts from font files render their glyphs into a cache texture of their own.
    bool HasGlyphCache() const { return cache != nullptr; }
    // The texture-page entry the glyphs are cut from, else the font's own texture id.
    const void* GetTexture() const;
    // File fonts only: the SDF switch and spread; a change re-renders the cached glyphs.
    void EnableSDF(bool on);
    void SetSDFSpread(int32_t spread);

    // Draw one line of zero-ended characters (y is the line's top).
    void DrawString(float x, float y, const char32_t* text, uint32_t colour, float alpha) const;
    void DrawStringColour(float x, float y, const char32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) const;
    // xscale, yscale: the glyph scales; angle in degrees.
    void DrawStringTransformed(float x, float y, const char32_t* text, float xscale, float yscale, float angle,
                               uint32_t colour, float alpha) const;
    void DrawStringTransformedColour(float x, float y, const char32_t* text, float xscale, float yscale,
                                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                     float alpha) const;

    std::string name;
    const void* entry = nullptr; // texture-page entry in the game data
    std::vector<const FontGlyph*> glyphs;
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t sdfSpread = 8;
    uint32_t charset = 0;
    uint32_t antialias = 0;
    uint32_t first = 32, last = 128;
    int32_t spriteIndex = -1;
    uint32_t textureWidth = 0, textureHeight = 0;
    int32_t lineHeight = 0;
    int32_t textureId = -1; // a texture the font owns
    float scaleX = 1.0f, scaleY = 1.0f;
    float texelInset = 0.0f;
    bool bold = false, italic = false;
    bool valid = true;
    bool sdfEnabled = false;

    // The text-box form: y moves down to the baseline's place; every
    // character adds the spacing, every space the extra.
    void DrawStringSpaced(float x, float y, const char32_t* text, uint32_t colour, float alpha, float spacing,
                          float extraPerSpace) const;

    // The built-in font: the program's glyph image as a texture of its own.
    // `described` is the layered games' form, else the older table form.
    static std::unique_ptr<CFontOV> CreateBuiltin(bool described);
    // A font file through FreeType; invalid (with its message on the
    // console) when the file cannot be found or read as a face.
    static std::unique_ptr<CFontOV> CreateFromFile(const char* file, float size, bool bold, bool italic,
                                                   int32_t first, int32_t last);

private:
    const FontGlyph* Cached(const FontGlyph* glyph) const;
    void DrawLine(float pen, float yTop, const char32_t* text, uint32_t colour, float alpha, float spacing,
                  float extraPerSpace, bool spaced) const;

    std::vector<FontGlyph> ownedGlyphs; // sprite fonts and the built-in font
    std::unique_ptr<FontGlyphCache, FontGlyphCacheFree> cache; // file fonts
    std::unique_ptr<TexturePageEntry> ownedEntry; // the built-in font's whole image
};

// --- the font table -----------------------------------------------------------------------------
// The FONT chunk {u32 count, count u32 record offsets (0: empty slot)}.
// Refuses a damaged chunk or record through the error reporter; false.
bool Fonts_Load(const GameDataSpan& chunk, const GameDataImage& image);
void Fonts_Reset();  // deletes every font and empties the table
// Starts FreeType once a process and reads its default SDF spread; each
// later call sets that spread on it again. Empties the table.
void Fonts_InitFreeType();
int32_t Fonts_DefaultSDFSpread();
void Fonts_Shutdown(); // empties the table; FreeType stays
// After all chunks are read: the built-in SDF shader, when there is one.
void Font_FindSDFShader();
CFontOV* Font_Lookup(int32_t index);
bool Font_Exists(int32_t index);
const char* Font_GetName(int32_t index); // "<undefined>" without a font
int32_t Font_FindByName(const char* name);
int32_t Font_Count();
bool Font_Delete(int32_t index);
// New fonts are appended and named "__newfont<index>"; -1 when invalid.
int32_t Font_AddFromFile(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* text, bool proportional, int32_t separation);
// The slot (empty or not) takes the new font and keeps its name; false
// for an index outside the table or an invalid font.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* text, bool proportional, int32_t separation);
// Around the glyphs of an SDF font: the SDF shader on, then off again.
void Font_SetSDFSpread(const CFontOV* font);
void Font_ResetSDF();
// Registers the FONT reader and the table's reset with the loader.
void Font_Install();

// The font rows of the graphics group (queries, SDF switches).
struct BuiltinFunctionDef;
const BuiltinFunctionDef* FontQueryBuiltins_Table(int* count);
const BuiltinFunctionDef* FontResourceBuiltins_Table(int* count);
// font_add_enable_aa: whether fonts added from files are anti-aliased (on at start).
extern bool g_FontAddAntialias;
// font_texture_page_size: the largest side of a glyph cache's texture.
extern int32_t g_FontTexturePageSize;

// --- text ---------------------------------------------------------------------------------------
void Text_SetFont(int32_t index);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
int32_t Draw_GetHAlign();
int32_t Draw_GetVAlign();
// The current font, or the built-in font when it is gone.
CFontOV* Text_SelectFont();
// Current font -1, both alignments 0 (part of Draw_ResetState).
void Text_ResetState();
void Text_Shutdown();
bool Text_IsBreakSpace(uint32_t ch);

// Lines of a string: zero-ended runs of the decoded characters.
struct TextLines {
    std::vector<char32_t> chars;
    std::vector<uint32_t> starts;
    const char32_t* Line(size_t i) const { return chars.data() + starts[i]; }
};
// width < 0: no wrapping.
void Text_SplitLines(const CFontOV& font, const char* text, int32_t width, TextLines* out);
int32_t Text_GetWidth(const char* text, int32_t separation, int32_t width);
int32_t Text_GetHeight(const char* text, int32_t separation, int32_t width);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);

// Text boxes: lines laid out in a frame, for the text tracks of sequences.
struct TextBox {
    struct Line {
        uint32_t start; // into chars, ended by 0
        float x, y;
        float extraPerSpace; // justification
        float width;
        bool last;           // the last line of its paragraph
        int32_t words;
    };
    std::vector<Line> lines;
    std::vector<char32_t> chars;
};
// alignment: horizontal mode in the low byte (0 left, 1 centre, 2 right,
// 3 justify), vertical above it (1 middle, 2 bottom).
void Text_LayoutBox(const char* text, TextBox* out, float frameWidth, float frameHeight, uint32_t alignment,
                    bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* widest,
                    float* totalHeight);
void Text_DrawLines(float x, float y, const TextBox& box, float charSpacing);

// The text built-ins of the graphics group (draw_text*, string_*, draw_set_font, ...).
struct BuiltinFunctionDef;
const BuiltinFunctionDef* TextBuiltins_Table(int* count);
