// The ACRV chunk: {u32 format, list of curve offsets}; each curve {name, u32,
// channel count} followed by its channels {name, type, iterations, point
// count, points of six floats}.
#include "gamedata/writer.h"

namespace gamedata {

void AnimCurve_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.curves.empty())
        return;
    CChunk& c = writer.AddChunk("ACRV");
    c.U32(1);
    Chunk_WriteSlots(writer, c, project.curves, [&](const AnimCurveRecord& curve, size_t) {
        c.TextOrNone(curve.name).U32(0).U32(uint32_t(curve.channels.size()));
        for (const CurveChannelRecord& channel : curve.channels) {
            c.TextOrNone(channel.name).I32(channel.type).I32(channel.iterations).U32(uint32_t(channel.points.size()));
            for (const CurvePointRecord& p : channel.points)
                c.F32(p.posx).F32(p.value).F32(p.inX).F32(p.inY).F32(p.outX).F32(p.outY);
        }
    });
}

} // namespace gamedata
