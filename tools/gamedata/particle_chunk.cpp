// The PSEM and PSYS chunks: {u32 version, u32 count, record offsets}, then
// the records.
#include "gamedata/writer.h"

namespace gamedata {

namespace {

constexpr uint32_t kVersion = 1;

template <class T, class F>
void WriteChunk(CGameDataWriter& writer, const char* tag, const std::vector<T>& records, F&& write)
{
    if (records.empty())
        return;
    CChunk& c = writer.AddChunk(tag);
    c.U32(kVersion);
    Chunk_WriteSlots(writer, c, records, [&](const T& r, size_t) { write(c, r); });
}

} // namespace

void ParticleEmitters_Write(CGameDataWriter& writer, const GameProject& project)
{
    WriteChunk(writer, "PSEM", project.particleEmitters, [](CChunk& c, const ParticleEmitterRecord& e) {
        c.Text(e.name).I32(e.mode).I32(e.number).I32(e.distribution).I32(e.regionShape);
        c.F32(e.centreX).F32(e.centreY).F32(e.width).F32(e.height).U32(e.reserved);
        c.I32(e.sprite).I32(e.shape).F32(e.frame).U32(e.animate).U32(e.stretch).U32(e.random);
        c.U32(e.colours[0]).U32(e.colours[1]).U32(e.colours[2]).U32(e.additive);
        for (float f : {e.lifeMin, e.lifeMax, e.xscale, e.yscale, e.sizeMin, e.sizeMax, e.sizeIncr, e.sizeWiggle,
                        e.speedMin, e.speedMax, e.speedIncr, e.speedWiggle, e.gravityAmount, e.gravityDirection,
                        e.dirMin, e.dirMax, e.dirIncr, e.dirWiggle, e.angMin, e.angMax, e.angIncr, e.angWiggle})
            c.F32(f);
        c.U32(e.angRelative).I32(e.deathType).I32(e.deathNumber).I32(e.stepType).I32(e.stepNumber);
    });
}

void ParticleSystems_Write(CGameDataWriter& writer, const GameProject& project)
{
    WriteChunk(writer, "PSYS", project.particleSystems, [](CChunk& c, const ParticleSystemRecord& s) {
        c.TextOrNone(s.name).I32(s.xorigin).I32(s.yorigin).I32(s.drawOrder).U32(uint32_t(s.emitters.size()));
        for (int32_t e : s.emitters)
            c.I32(e);
    });
}

} // namespace gamedata
