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
    std::vector<Label> entries;
    for (size_t i = 0; i < project.effects.size(); ++i)
        entries.push_back(writer.NewLabel());
    c.List(entries);
    for (size_t i = 0; i < project.effects.size(); ++i) {
        c.Bind(entries[i]);
        c.Text(project.effects[i].typeName).Text(project.effects[i].definition);
    }
}

} // namespace gamedata
