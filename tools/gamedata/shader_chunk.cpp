// The SHDR chunk: {count, record offsets}; each record {name, kind word,
// eight code-entry offsets, attribute count, attribute names} and, for an
// extended record, its version and the version's blocks.
#include "gamedata/writer.h"

namespace gamedata {

void Shdr_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.shaders.empty())
        return;
    CChunk& c = writer.AddChunk("SHDR");
    std::vector<Label> slots;
    for (const ShaderResourceRecord& s : project.shaders)
        slots.push_back(s.emptySlot ? Label{} : writer.NewLabel());
    c.List(slots);
    for (size_t i = 0; i < project.shaders.size(); ++i) {
        if (!slots[i])
            continue;
        const ShaderResourceRecord& s = project.shaders[i];
        c.Bind(slots[i]);
        c.Text(s.name).U32(s.kind | (s.extendedVersion ? 0x80000000u : 0u));
        c.TextOrNone(s.vertexSource).TextOrNone(s.fragmentSource).Zeros(6 * 4);
        c.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes)
            c.Text(a);
        if (!s.extendedVersion)
            continue;
        c.U32(*s.extendedVersion);
        if (*s.extendedVersion >= 1)
            c.Zeros(8 * 4);
        if (*s.extendedVersion >= 2)
            c.Zeros(4 * 4);
    }
}

} // namespace gamedata
