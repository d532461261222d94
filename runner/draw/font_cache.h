// The glyph cache of fonts made from font files: the FreeType face over the
// file's bytes, the glyph records the font owns, and a square texture cut
// into cells that glyphs are rendered into on first use, the least recently
// taken cell given to the next glyph when all are in use.
#pragma once

#include "draw/font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

struct FontGlyphCell {
    FontGlyphCell* next = nullptr;
    FontGlyphCell* prev = nullptr;
    FontGlyph* glyph = nullptr; // the glyph it holds, or none
    int32_t x = 0, y = 0;       // inner top-left corner on the texture
    uint32_t stamp = 0;         // the drawn frame of its last use
};

struct FontGlyphCache {
    ~FontGlyphCache();

    // Renders a glyph into a cell (taking the least recently used one) and
    // uploads it; the glyph's x and y become the cell's.
    FontGlyphCell* AddGlyph(FontGlyph* glyph, bool antialias);
    // Frees every cell (their glyphs forget their places) and cuts the
    // texture into cells of the current size again.
    void Rebuild();

    FT_FaceRec_* face = nullptr;
    std::vector<uint8_t> fileBytes; // the face reads from them
    std::vector<std::unique_ptr<uint8_t[]>> glyphBlocks; // glyph records with their kerning pairs
    std::vector<std::unique_ptr<FontGlyphCell>> cells;
    std::unordered_map<const FontGlyph*, FontGlyphCell*> cellOf; // the cell each cached glyph is in
    FontGlyphCell* head = nullptr; // most recently taken
    FontGlyphCell* tail = nullptr;
    std::vector<uint32_t> pixels; // the texture's pixels, uploaded by region
    int32_t textureId = -1;
    int32_t textureSize = 0;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t marginX = 2, marginY = 2;
    bool sdf = false;
    int32_t spread = 8;
    int32_t ascender = 0; // the face's, in 1/64 pixels
};

// The drawn-frame counter the cells are stamped with.
uint32_t FontCache_FrameStamp();
// The FreeType library of the font table (an FT_Library), null when it did not start.
void* Fonts_FreeTypeLibrary();
// A font file in the system's font folders: by file name (".ttf" added
// when missing), else by the face's family name; empty when none.
std::string FontFolder_Find(const char* name);
