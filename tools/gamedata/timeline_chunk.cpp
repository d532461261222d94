// The TMLN chunk: {count, record offsets}; each record {name, moment count,
// moments {step, event offset}}, then the moments' action lists.
#include "gamedata/writer.h"

namespace gamedata {

void Timeline_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.timelines.empty())
        return;
    CChunk& c = writer.AddChunk("TMLN");
    Chunk_WriteSlots(writer, c, project.timelines, [&](const TimelineRecord& t, size_t) {
        c.TextOrNone(t.name).U32(uint32_t(t.moments.size()));
        std::vector<Label> events;
        for (const TimelineMomentRecord& m : t.moments) {
            events.push_back(writer.NewLabel());
            c.I32(m.step).Ref(events.back());
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            c.Bind(events[k]);
            ActionList_Write(writer, c, t.moments[k].codeIndex);
        }
    });
}

} // namespace gamedata
