// The FONT chunk: {count, record offsets}, then each record followed by its glyphs.
#include "gamedata/writer.h"

namespace gamedata {

void Font_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.fonts.empty())
        return;
    const bool newer = project.header.version >= 17;
    CChunk& c = writer.AddChunk("FONT");
    Chunk_WriteSlots(writer, c, project.fonts, [&](const FontRecord& f, size_t) {
        c.Text(f.name).Text(f.fontName);
        if (newer)
            c.F32(f.size);
        else
            c.I32(int32_t(f.size));
        c.U32(f.bold).U32(f.italic).U32(f.rangeWord).U32(f.last);
        c.Ref(f.entry ? writer.NamedLabel("tpag:" + std::to_string(*f.entry)) : Label{});
        c.F32(f.scaleX).F32(f.scaleY);
        if (newer)
            c.I32(f.ascenderOffset).I32(f.ascender).I32(f.sdfSpread);
        std::vector<Label> glyphs;
        for (size_t g = 0; g < f.glyphs.size(); ++g)
            glyphs.push_back(writer.NewLabel());
        c.I32(f.glyphCountWord.value_or(int32_t(glyphs.size())));
        for (Label g : glyphs)
            c.Ref(g);
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphRecord& r = f.glyphs[g];
            c.Bind(glyphs[g]);
            c.U16(r.ch).U16(uint16_t(r.x)).U16(uint16_t(r.y)).U16(uint16_t(r.width)).U16(uint16_t(r.height));
            c.U16(uint16_t(r.shift)).U16(uint16_t(r.offset));
            c.U16(uint16_t(r.kerningCountWord.value_or(int16_t(r.kerning.size()))));
            for (const auto& [other, amount] : r.kerning)
                c.U16(uint16_t(other)).U16(uint16_t(amount));
        }
    });
}

} // namespace gamedata
