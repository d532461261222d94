// Records of the FONT chunk: each font's face settings, its texture-page
// entry and its glyphs with their kerning pairs, in the layout of the
// header's format version (17 and later, or the older one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct FontGlyphRecord {
    uint16_t ch = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning; // other character, amount
    std::optional<int16_t> kerningCountWord;           // damaged records: written in place of the count
};

struct FontRecord {
    bool emptySlot = false; // offset 0: no font at this index
    std::string name;       // the resource name
    std::string fontName = "Arial";
    float size = 12.0f;     // before version 17 written as an integer
    bool bold = false, italic = false;
    uint32_t rangeWord = 32; // first character, character set, antialiasing + 1
    uint32_t last = 127;
    std::optional<uint32_t> entry; // entry number of the project's TPAG chunk
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0; // version 17 and later
    std::vector<FontGlyphRecord> glyphs;
    std::optional<int32_t> glyphCountWord; // damaged records: written in place of the count
};

// The FONT emitter; no chunk for an empty list.
void Font_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
