// The BGND chunk: {count, record offsets}, then each record with its
// animation frame table, and its texture-page entry beside it.
#include "gamedata/writer.h"

namespace gamedata {

void Bgnd_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.backgrounds.empty())
        return;
    CChunk& c = writer.AddChunk("BGND");
    Chunk_WriteSlots(writer, c, project.backgrounds, [&](const BackgroundRecord& b, size_t) {
        const Label entry = b.texturePageEntry ? writer.NamedLabel("tpag:" + std::to_string(*b.texturePageEntry))
                            : b.pageEntry      ? writer.NewLabel()
                                               : Label{};
        c.Text(b.name).U32(b.transparent).U32(b.smooth).U32(b.preload).Ref(entry).U32(b.tilesetVersion);
        c.U32(b.tileWidth).U32(b.tileHeight).U32(b.borderX).U32(b.borderY).U32(b.columns).U32(b.framesPerTile);
        c.U32(b.tileCount).U32(0).U64(b.frameTime);
        const size_t frames = size_t(b.tileCount) * b.framesPerTile;
        for (size_t f = 0; f < frames; ++f)
            c.U32(f < b.frames.size() ? b.frames[f] : 0);
        if (!b.texturePageEntry && b.pageEntry) {
            c.Bind(entry);
            for (uint16_t field : *b.pageEntry)
                c.U16(field);
            c.Align(4);
        }
    });
}

} // namespace gamedata
