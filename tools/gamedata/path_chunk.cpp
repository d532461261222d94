// The PATH chunk: {count, record offsets}, then each record with its points.
#include "gamedata/writer.h"

namespace gamedata {

void Path_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.paths.empty())
        return;
    CChunk& c = writer.AddChunk("PATH");
    Chunk_WriteSlots(writer, c, project.paths, [&](const PathRecord& p, size_t) {
        c.Text(p.name).U32(p.kind).U32(p.closed).U32(p.precision).I32(int32_t(p.points.size()));
        for (const PathPointRecord& point : p.points)
            c.F32(point.x).F32(point.y).F32(point.speed);
    });
}

} // namespace gamedata
