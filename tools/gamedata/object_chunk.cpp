// The OBJT chunk: {count, record offsets}, each record followed by its event
// lists, their entries and the entries' action records.
#include "gamedata/writer.h"

namespace gamedata {

namespace {

constexpr uint32_t kActionCodeIndexAt = 32;

void WriteObject(CGameDataWriter& w, CChunk& c, const ObjectRecord& o, uint8_t version)
{
    c.TextOrNone(o.name).I32(o.sprite).U32(o.visible).U32(o.managed).U32(o.solid).I32(o.depth);
    c.U32(o.persistent).I32(o.parent).I32(o.mask);
    if (version >= 6) {
        c.U32(o.usesPhysics).U32(o.sensor).I32(o.shape).F32(o.density).F32(o.restitution).I32(o.collisionGroup);
        c.F32(o.linearDamping).F32(o.angularDamping).U32(uint32_t(o.vertices.size()));
        if (version >= 9)
            c.F32(o.friction).U32(o.awake).U32(o.kinematic);
        for (const auto& [vx, vy] : o.vertices)
            c.F32(vx).F32(vy);
    }
    Chunk_WriteSlots(w, c, o.events, [&](const std::vector<ObjectEventEntry>& type, size_t) {
        Chunk_WriteSlots(w, c, type, [&](const ObjectEventEntry& entry, size_t) {
            c.I32(entry.subtype);
            ActionList_Write(w, c, entry.codeIndex);
        });
    });
}

} // namespace

void ActionList_Write(CGameDataWriter& writer, CChunk& c, std::optional<int32_t> codeIndex)
{
    if (!codeIndex) {
        c.U32(0);
        return;
    }
    const Label action = writer.NewLabel();
    c.U32(1).Ref(action);
    c.Bind(action);
    c.Zeros(kActionCodeIndexAt).I32(*codeIndex);
}

void Objt_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.objects.empty())
        return;
    CChunk& c = writer.AddChunk("OBJT");
    Chunk_WriteSlots(writer, c, project.objects,
                     [&](const ObjectRecord& o, size_t) { WriteObject(writer, c, o, project.header.version); });
}

} // namespace gamedata
