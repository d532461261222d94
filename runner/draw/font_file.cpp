// Fonts from font files: the face read through FreeType from the file's
// bytes, a glyph record for every character below 0x10000 the face maps,
// and the glyph cache, a square texture whose cells glyphs are rendered into
// on first use, the least recently taken cell going to the next glyph.
#include "draw/font_cache.h"

#include "core/main_loop.h"
#include "data/sandbox.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/texture.h"
#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

int32_t g_FontTexturePageSize = 1024;

namespace {

int32_t RoundUp64(FT_Pos v)
{
    return int32_t((v + 63) >> 6);
}

FontGlyph* NewGlyph(FontGlyphCache& cache, uint16_t ch, int16_t x, int16_t y, int16_t width, int16_t height,
                    int16_t shift, int16_t offset, const std::vector<FontKerning>& pairs)
{
    const size_t bytes = sizeof(FontGlyph) + pairs.size() * sizeof(FontKerning);
    cache.glyphBlocks.push_back(std::make_unique<uint8_t[]>(bytes));
    uint8_t* block = cache.glyphBlocks.back().get();
    const FontGlyph g{ch, x, y, width, height, shift, offset, int16_t(pairs.size())};
    std::memcpy(block, &g, sizeof g);
    if (!pairs.empty())
        std::memcpy(block + sizeof g, pairs.data(), pairs.size() * sizeof(FontKerning));
    return reinterpret_cast<FontGlyph*>(block);
}

} // namespace

uint32_t FontCache_FrameStamp()
{
    return uint32_t(g_RunClocks.frameNumber);
}

FontGlyphCache::~FontGlyphCache()
{
    if (face != nullptr)
        FT_Done_Face(face);
}

void FontGlyphCache::Rebuild()
{
    GR_Batch_Flush();
    for (const auto& c : cells)
        if (c->glyph != nullptr)
            c->glyph->x = c->glyph->y = -1;
    cells.clear();
    cellOf.clear();
    head = tail = nullptr;
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    // Cells that fit the texture, row by row; at least one, cut to the texture when a glyph is larger.
    const int32_t stepX = cellWidth + 2 * marginX, stepY = cellHeight + 2 * marginY;
    const int32_t columns = std::max(1, textureSize / stepX), rows = std::max(1, textureSize / stepY);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            auto cell = std::make_unique<FontGlyphCell>();
            cell->x = marginX + c * stepX;
            cell->y = marginY + r * stepY;
            // The list keeps creation order: the first cell at the head.
            cell->prev = tail;
            if (tail != nullptr)
                tail->next = cell.get();
            else
                head = cell.get();
            tail = cell.get();
            cells.push_back(std::move(cell));
        }
}

FontGlyphCell* FontGlyphCache::AddGlyph(FontGlyph* glyph, bool antialias)
{
    FT_GlyphSlot slot = face->glyph;
    bool rendered = FT_Load_Char(face, glyph->ch, FT_LOAD_DEFAULT) == 0 &&
                    FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
    if (rendered && sdf)
        rendered = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) == 0;
    int32_t bitmapWidth = 0, rowsCount = 0, top = 0;
    if (rendered) {
        bitmapWidth = int32_t(slot->bitmap.width);
        rowsCount = int32_t(slot->bitmap.rows);
        top = std::max<int32_t>(0, RoundUp64(face->size->metrics.ascender - slot->metrics.horiBearingY));
        if (bitmapWidth > cellWidth || top + rowsCount > cellHeight) {
            cellWidth = std::max(cellWidth, bitmapWidth);
            cellHeight = std::max(cellHeight, top + rowsCount);
            Rebuild();
        }
    }
    if (tail == nullptr) {
        cellWidth = std::max(cellWidth, 1);
        cellHeight = std::max(cellHeight, 1);
        Rebuild();
    }
    // The least recently taken cell becomes the most recent.
    FontGlyphCell* cell = tail;
    if (cell != head) {
        tail = cell->prev;
        tail->next = nullptr;
        cell->prev = nullptr;
        cell->next = head;
        head->prev = cell;
        head = cell;
    }
    if (cell->glyph != nullptr) {
        // Quads batched this frame still read the old image.
        if (cell->stamp == FontCache_FrameStamp())
            GR_Batch_Flush();
        cell->glyph->x = cell->glyph->y = -1;
    }
    if (cell->glyph != nullptr)
        cellOf.erase(cell->glyph);
    cell->glyph = glyph;
    cellOf[glyph] = cell;
    glyph->x = int16_t(cell->x);
    glyph->y = int16_t(cell->y);

    // The cell and its margins, clipped to the texture.
    const int32_t x0 = std::max(0, cell->x - marginX), y0 = std::max(0, cell->y - marginY);
    const int32_t x1 = std::min(textureSize, cell->x + cellWidth + marginX);
    const int32_t y1 = std::min(textureSize, cell->y + cellHeight + marginY);
    for (int32_t y = y0; y < y1; ++y)
        std::fill_n(&pixels[size_t(y) * size_t(textureSize) + size_t(x0)], size_t(x1 - x0), 0x00FFFFFFu);
    if (rendered) {
        glyph->width = int16_t(bitmapWidth);
        glyph->shift = int16_t(RoundUp64(slot->advance.x));
        glyph->offset = int16_t(RoundUp64(slot->metrics.horiBearingX));
        glyph->height = int16_t(top + rowsCount);
        const FT_Bitmap& b = slot->bitmap;
        const int32_t rows = std::min(rowsCount, cellHeight - top);
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t py = cell->y + top + r;
            if (py >= textureSize)
                break;
            const uint8_t* src = b.buffer + ptrdiff_t(r) * b.pitch;
            for (int32_t c = 0; c < bitmapWidth && cell->x + c < textureSize; ++c) {
                uint32_t alpha;
                if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                    alpha = (src[c >> 3] >> (7 - (c & 7)) & 1) != 0 ? 255u : 0u;
                else if (b.pixel_mode == FT_PIXEL_MODE_GRAY || b.pixel_mode == FT_PIXEL_MODE_LCD ||
                         b.pixel_mode == FT_PIXEL_MODE_LCD_V)
                    alpha = src[c];
                else
                    continue;
                pixels[size_t(py) * size_t(textureSize) + size_t(cell->x + c)] = alpha << 24 | 0xFFFFFFu;
            }
        }
    }
    // Re-uploaded as a whole block of rows (the region's rows are not contiguous in memory otherwise).
    if (GRTexture* t = Texture_GetTexture(textureId); t != nullptr && y1 > y0) {
        std::vector<uint32_t> region(size_t(x1 - x0) * size_t(y1 - y0));
        for (int32_t y = y0; y < y1; ++y)
            std::memcpy(&region[size_t(y - y0) * size_t(x1 - x0)], &pixels[size_t(y) * size_t(textureSize) + size_t(x0)],
                        size_t(x1 - x0) * 4);
        GR_Surface_WritePixels(region.data(), t, x0, y0, x1 - x0, y1 - y0);
    }
    return cell;
}

void FontGlyphCacheFree::operator()(FontGlyphCache* cache) const
{
    delete cache;
}

// --- the file font ---------------------------------------------------------------------------------

namespace {

// The file's bytes: the save area, the game's folder, then the font folder.
bool ReadFontFile(const char* name, std::vector<uint8_t>* bytes)
{
    std::string path;
    if (LoadSave_SaveFileExists(name))
        path = LoadSave_SavePath(name);
    else if (LoadSave_BundleFileExists(name))
        path = LoadSave_BundlePath(name);
    else
        path = FontFolder_Find(name);
    if (path.empty())
        return false;
    int size = 0;
    uint8_t* block = LoadSave_ReadFile(path.c_str(), &size);
    if (block == nullptr)
        return false;
    bytes->assign(block, block + size);
    Memory_Free(block);
    return true;
}

} // namespace

std::unique_ptr<CFontOV> CFontOV::CreateFromFile(const char* file, float size, bool bold, bool italic, int32_t first,
                                                 int32_t last)
{
    auto f = std::make_unique<CFontOV>();
    f->name = file != nullptr ? file : "";
    f->size = size;
    f->bold = bold;
    f->italic = italic;
    f->first = uint32_t(std::max(first, 0));
    f->last = uint32_t(std::min(last, 255));
    f->charset = 0;
    f->antialias = g_FontAddAntialias ? 3 : 0;
    f->sdfSpread = Fonts_DefaultSDFSpread();
    f->valid = false;

    auto cache = std::unique_ptr<FontGlyphCache, FontGlyphCacheFree>(new FontGlyphCache);
    FT_Library library = static_cast<FT_Library>(Fonts_FreeTypeLibrary());
    if (library == nullptr || !ReadFontFile(f->name.c_str(), &cache->fileBytes)) {
        DebugLogConsole.Output("FreeType :: unable to find font file %s\n", f->name.c_str());
        return f;
    }
    FT_Face face = nullptr;
    if (const FT_Error e = FT_New_Memory_Face(library, cache->fileBytes.data(), FT_Long(cache->fileBytes.size()), 0,
                                              &face)) {
        DebugLogConsole.Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, f->name.c_str());
        return f;
    }
    cache->face = face;
    if (const FT_Error e = FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f), 96, 96)) {
        DebugLogConsole.Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
        return f;
    }
    if (const FT_Error e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
        DebugLogConsole.Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
        return f;
    }

    // The face's codes below 0x10000 in character-map order.
    std::vector<std::pair<FT_ULong, FT_UInt>> codes;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
        if (c < 0x10000)
            codes.emplace_back(c, index);
    const int16_t spaceShift =
        int16_t(FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0 ? RoundUp64(face->glyph->advance.x) : 0);
    f->glyphs.push_back(NewGlyph(*cache, 32, 0, 0, 0, 0, spaceShift, 0, {}));
    const FT_Pos ascender = face->size->metrics.ascender;
    const bool kerning = FT_HAS_KERNING(face);
    for (const auto& [code, glyphIndex] : codes) {
        if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0)
            continue;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        std::vector<FontKerning> pairs;
        // Drawing asks a glyph for the character before it: the pair (other, this).
        if (kerning && code >= f->first && code <= f->last)
            for (const auto& [other, otherIndex] : codes) {
                if (other < f->first || other > f->last)
                    continue;
                FT_Vector k;
                if (FT_Get_Kerning(face, otherIndex, glyphIndex, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
                    pairs.push_back(FontKerning{int16_t(other), int16_t(RoundUp64(k.x))});
            }
        std::sort(pairs.begin(), pairs.end(), [](const FontKerning& a, const FontKerning& b) { return a.other < b.other; });
        f->glyphs.push_back(NewGlyph(*cache, uint16_t(code), -1, -1, int16_t(RoundUp64(m.width)),
                                     int16_t(RoundUp64(ascender + m.height - m.horiBearingY)),
                                     int16_t(RoundUp64(face->glyph->advance.x)), int16_t(RoundUp64(m.horiBearingX)),
                                     pairs));
    }
    std::stable_sort(f->glyphs.begin(), f->glyphs.end(),
                     [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    f->lineHeight = RoundUp64(face->size->metrics.height);

    // The cache texture: halved while it would hold far more cells than the face has glyphs.
    const int64_t cellW = RoundUp64(face->size->metrics.max_advance) + 4, cellH = f->lineHeight + 4;
    int32_t side = std::max(g_FontTexturePageSize, 16);
    while (side > 16 && int64_t(side) * side / std::max<int64_t>(cellW * cellH, 1) > 4 * int64_t(codes.size() + 1))
        side /= 2;
    cache->textureSize = side;
    cache->pixels.assign(size_t(side) * size_t(side), 0x00FFFFFFu);
    cache->spread = f->sdfSpread;
    cache->ascender = int32_t(ascender);
    f->textureId = Texture_CreateFromPixels(side, side, cache->pixels.data(), uint32_t(cache->pixels.size() * 4));
    if (f->textureId < 0) {
        Error_Report("Couldn't initialise glyph cache due to missing texture");
        return f;
    }
    cache->textureId = f->textureId;
    f->cache = std::move(cache);
    f->texelInset = 0;
    f->valid = true;
    return f;
}
