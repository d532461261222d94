// The ROOM chunk: {count, record offsets}, then each record with its lists
// and their entries after it.
#include "gamedata/writer.h"

namespace gamedata {

namespace {

// A list {count, offsets} bound to `label`, then its entries, each written by `entry`.
template <class T, class F>
void WriteList(CGameDataWriter& w, CChunk& c, Label label, const std::vector<T>& items, F&& entry)
{
    c.Bind(label);
    Chunk_WriteSlots(w, c, items, [&](const T& item, size_t) { entry(c, item); });
}

void WriteTile(CChunk& c, const RoomTileEntry& t)
{
    c.I32(t.x).I32(t.y).I32(t.index).I32(t.left).I32(t.top).I32(t.width).I32(t.height).I32(t.depth).I32(t.id);
    c.F32(t.xscale).F32(t.yscale).U32(t.colour);
}

void WriteLayer(CGameDataWriter& w, CChunk& c, const RoomLayerRecord& l)
{
    c.Text(l.name).I32(l.id).I32(l.type).I32(l.depth);
    c.F32(l.xOffset).F32(l.yOffset).F32(l.hSpeed).F32(l.vSpeed).U32(l.visible).U32(l.effectEnabled);
    c.TextOrNone(l.effectType).U32(uint32_t(l.effectParams.size()));
    for (const LayerEffectParam& p : l.effectParams)
        c.I32(p.type).Text(p.name).TextOrNone(p.value);
    switch (l.type) {
    case RoomLayerRecord::Background: {
        const LayerBackgroundData& b = l.background;
        c.U32(b.visible).U32(b.foreground).I32(b.sprite).U32(b.htiled).U32(b.vtiled).U32(b.stretch).U32(b.colour);
        c.F32(b.firstFrame).F32(b.animationSpeed).I32(b.speedType);
        break;
    }
    case RoomLayerRecord::Instances:
        c.U32(uint32_t(l.instances.size()));
        for (int32_t id : l.instances)
            c.I32(id);
        break;
    case RoomLayerRecord::Assets: {
        const Label tiles = w.NewLabel(), sprites = w.NewLabel(), sequences = w.NewLabel(), particles = w.NewLabel();
        c.Ref(tiles).Ref(sprites).Ref(sequences).Ref(particles);
        WriteList(w, c, tiles, l.tiles, WriteTile);
        WriteList(w, c, sprites, l.sprites, [](CChunk& c, const LayerSpriteEntry& s) {
            c.Text(s.name).I32(s.sprite).I32(s.x).I32(s.y).F32(s.xscale).F32(s.yscale).U32(s.colour);
            c.F32(s.animationSpeed).I32(s.speedType).F32(s.frame).F32(s.rotation);
        });
        WriteList(w, c, sequences, l.sequences, [](CChunk& c, const LayerSequenceEntry& s) {
            c.Text(s.name).I32(s.sequence).I32(s.x).I32(s.y).F32(s.xscale).F32(s.yscale).U32(s.colour);
            c.F32(s.animationSpeed).I32(s.speedType).F32(s.headPosition).F32(s.rotation);
        });
        WriteList(w, c, particles, l.particles, [](CChunk& c, const LayerParticleEntry& p) {
            c.Text(p.name).I32(p.asset).I32(p.x).I32(p.y).F32(p.xscale).F32(p.yscale).U32(p.colour).F32(p.rotation);
        });
        break;
    }
    case RoomLayerRecord::Tilemap: {
        c.I32(l.tileset).I32(l.tilemapWidth).I32(l.tilemapHeight);
        const size_t n = size_t(l.tilemapWidth > 0 ? l.tilemapWidth : 0) * size_t(l.tilemapHeight > 0 ? l.tilemapHeight : 0);
        for (size_t i = 0; i < n; ++i)
            c.U32(i < l.cells.size() ? l.cells[i] : 0);
        break;
    }
    default:
        break;
    }
}

void WriteRoom(CGameDataWriter& w, CChunk& c, const RoomRecord& r)
{
    const Label backgrounds = w.NewLabel(), views = w.NewLabel(), instances = w.NewLabel(), tiles = w.NewLabel();
    const Label layers = w.NewLabel(), sequences = w.NewLabel();
    c.Text(r.name).TextOrNone(r.caption).I32(r.width).I32(r.height).I32(r.speed).U32(r.persistent).U32(r.colour);
    c.U32(r.showColour).I32(r.creationCode).U16(r.flags).U16(uint16_t(r.version));
    c.Ref(backgrounds).Ref(views).Ref(instances).Ref(tiles);
    c.U32(r.physics).Zeros(16).F32(r.gravityX).F32(r.gravityY).F32(r.pixelsToMetres); // up to offset 88
    if (r.version > 1)
        c.Ref(layers);
    if (r.version > 2)
        c.Ref(sequences);

    WriteList(w, c, backgrounds, r.backgrounds, [](CChunk& c, const RoomBackgroundEntry& b) {
        c.U32(b.visible).U32(b.foreground).I32(b.index).I32(b.x).I32(b.y).U32(b.htiled).U32(b.vtiled);
        c.I32(b.hspeed).I32(b.vspeed).U32(b.stretch);
    });
    WriteList(w, c, views, r.views, [](CChunk& c, const RoomViewEntry& v) {
        c.U32(v.visible).I32(v.viewX).I32(v.viewY).I32(v.viewWidth).I32(v.viewHeight).I32(v.portX).I32(v.portY);
        c.I32(v.portWidth).I32(v.portHeight).I32(v.borderH).I32(v.borderV).I32(v.speedH).I32(v.speedV);
        c.I32(v.objectFollowed);
    });
    WriteList(w, c, instances, r.instances, [](CChunk& c, const RoomInstanceEntry& i) {
        c.I32(i.x).I32(i.y).I32(i.objectIndex).I32(i.id).I32(i.creationCode).F32(i.xscale).F32(i.yscale);
        c.F32(i.imageSpeed).I32(i.imageIndex).U32(i.colour).F32(i.angle).I32(i.preCreateCode);
    });
    WriteList(w, c, tiles, r.tiles, WriteTile);
    if (r.version > 1)
        WriteList(w, c, layers, r.layers, [&](CChunk& c, const RoomLayerRecord& l) { WriteLayer(w, c, l); });
    if (r.version > 2) {
        c.Bind(sequences);
        c.U32(uint32_t(r.sequences.size()));
        for (int32_t s : r.sequences)
            c.I32(s);
    }
}

} // namespace

void Room_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.rooms.empty())
        return;
    CChunk& c = writer.AddChunk("ROOM");
    Chunk_WriteSlots(writer, c, project.rooms, [&](const RoomRecord& r, size_t) { WriteRoom(writer, c, r); });
}

} // namespace gamedata
