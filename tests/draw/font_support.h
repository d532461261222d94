// Fonts read from FONT chunks made by the game-data writer: a font of a
// few glyphs on one texture-page entry, loaded into the font table.
#pragma once

#include "code/game_image.h"
#include "core/game_data.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "gamedata/writer.h"
#include "value/error.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using gamedata::FontGlyphRecord;
using gamedata::FontRecord;
using gamedata::GameProject;

// Glyph x of letter i on the test page: 8 pixels apart, inside a 1-texel border.
inline FontGlyphRecord Glyph(char16_t ch, int16_t x, int16_t width, int16_t height, int16_t shift,
                             int16_t offset = 0)
{
    FontGlyphRecord g;
    g.ch = uint16_t(ch);
    g.x = x, g.y = 1, g.width = width, g.height = height, g.shift = shift, g.offset = offset;
    return g;
}

// Letters a, b, c, M: 5 wide; space 3; the pixel glyph 'p' is 4 x 4 at (1, 1).
inline FontRecord TestFont(const std::string& name = "fnt_test")
{
    FontRecord f;
    f.name = name;
    f.fontName = "Test Face";
    f.size = 10;
    f.entry = 0;
    f.glyphs = {Glyph(' ', 0, 0, 0, 3), Glyph('M', 9, 5, 9, 5), Glyph('a', 17, 5, 7, 5), Glyph('b', 25, 5, 7, 5),
                Glyph('c', 33, 5, 7, 7), Glyph('p', 1, 4, 4, 6)};
    return f;
}

// Builds a game-data file and reads its FONT chunk into the font table.
class FontLoader {
public:
    FontLoader() : reporter_(false) { Fonts_Reset(); }
    ~FontLoader()
    {
        Fonts_Reset();
        Sprites_FreeAll();
        Text_ResetState();
        g_GameData = LoadedGameData{};
    }

    // A format-17 game with one 64 x 16 texture-page entry on page 0 (entry
    // 0) and two 16 x 16 frames of a sprite: entry 1 at (0, 0) holding only
    // columns 2 to 11 of its frame, entry 2 at (16, 0) whole.
    static GameProject Project(std::vector<FontRecord> fonts, uint8_t version = 17)
    {
        GameProject p;
        p.header.version = version;
        p.code.texturePageEntries.emplace();
        gamedata::TexturePageEntry e;
        e.fields = {0, 0, 64, 16, 0, 0, 64, 16, 64, 16};
        p.code.texturePageEntries->push_back(e);
        e.fields = {0, 0, 10, 16, 2, 0, 10, 16, 16, 16};
        p.code.texturePageEntries->push_back(e);
        e.fields = {16, 0, 16, 16, 0, 0, 16, 16, 16, 16};
        p.code.texturePageEntries->push_back(e);
        p.fonts = std::move(fonts);
        return p;
    }

    bool Load(const GameProject& project)
    {
        file_ = gamedata::GameData_Build(project);
        version_ = project.header.version;
        return LoadBytes();
    }

    // Reads the FONT chunk of file_; the reporter's output comes back in output_.
    bool LoadBytes()
    {
        image_ = file_;
        const GameDataImage file{{image_.data(), uint32_t(image_.size())}};
        g_GameData.image = file;
        g_GameData.header.version = version_;
        g_GameData.layeredMode = true;
        g_ErrorAborting = false;
        testing::internal::CaptureStdout();
        bool ok = true;
        GameDataChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("FONT"))
                ok = Fonts_Load(chunk.body, file);
            else if (chunk.tag == GameData_Tag("SPRT"))
                ok = Sprites_Load(chunk.body, file);
        output_ = testing::internal::GetCapturedStdout();
        g_ErrorAborting = false;
        return ok;
    }

    size_t ChunkData() const
    {
        for (size_t at = 8; at + 8 <= file_.size(); at += 8 + U32At(at + 4))
            if (std::memcmp(file_.data() + at, "FONT", 4) == 0)
                return at + 8;
        ADD_FAILURE() << "no FONT chunk";
        return 0;
    }
    size_t RecordAt(uint32_t n) const { return U32At(ChunkData() + 4 + 4 * n); }
    uint32_t U32At(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, file_.data() + at, 4);
        return v;
    }
    void SetU32(size_t at, uint32_t v) { std::memcpy(file_.data() + at, &v, 4); }

    // Points the loaded font's entry at a texture (as the TXTR reader does).
    static void SetTexture(int32_t font, int id)
    {
        const int16_t texture = int16_t(id);
        std::memcpy(static_cast<uint8_t*>(const_cast<void*>(Font_Lookup(font)->entry)) + 20, &texture, 2);
    }

    ReporterState reporter_;
    std::vector<uint8_t> file_;
    std::vector<uint8_t> image_;
    uint8_t version_ = 17;
    std::string output_;
};
