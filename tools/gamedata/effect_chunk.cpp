// The FEDS chunk: {a word not read, count, entry offsets}; each entry
// {type name, definition text}.
#include "gamedata/writer.h"

namespace gamedata {

void Feds_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.effects.empty())
        return;
    CChunk& c = writer.AddChunk("FEDS");
    c.U32(1);
    Chunk_WriteSlots(writer, c, project.effects,
                     [&](const EffectDefinitionRecord& e, size_t) { c.Text(e.typeName).Text(e.definition); });
}

} // namespace gamedata
