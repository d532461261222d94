#include "gamedata/vector_records.h"

#include <cstring>

namespace gamedata {

namespace {

struct ArtWords {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Padded(const std::vector<uint8_t>& raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Floats(const std::vector<float>& v)
    {
        for (float f : v)
            F32(f);
    }
    void Shorts(const std::vector<uint16_t>& v)
    {
        for (uint16_t s : v)
            U32(s);
    }
};

void Fill(ArtWords& w, int32_t version, const VectorArtFill& f)
{
    w.I32(f.type);
    if (f.type == 1) {
        w.U32(f.colour);
    } else if (f.type == 2) {
        w.I32(f.gradientKind);
        if (version >= 8)
            w.I32(f.pageEntry);
        for (float m : f.matrix)
            w.F32(m);
        w.U32(uint32_t(f.stops.size()));
        for (const auto& [ratio, colour] : f.stops) {
            w.U32(ratio);
            w.U32(colour);
        }
    } else if (f.type == 3) {
        w.I32(f.bitmapKind);
        w.I32(f.bitmapId);
        for (float m : f.matrix)
            w.F32(m);
    }
}

void Path(ArtWords& w, int32_t version, const VectorArtPath& p)
{
    const uint32_t counts[12] = {0,
                                 uint32_t(p.fill),
                                 uint32_t(p.line),
                                 uint32_t(p.fillVerts.size() / 2),
                                 0,
                                 uint32_t(p.fillTris.size() / 3),
                                 uint32_t(p.lineVerts.size() / 2),
                                 uint32_t(p.lineTris.size() / 3),
                                 uint32_t(p.fillEdges.size() / 2),
                                 uint32_t(p.fillOffsets.size() / 2),
                                 uint32_t(p.lineEdges.size() / 2),
                                 uint32_t(p.lineOffsets.size() / 2)};
    const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
    for (int i = 0; i < words; ++i)
        w.U32(counts[i]);
    w.Floats(p.fillVerts);
    w.Shorts(p.fillTris);
    w.Floats(p.lineVerts);
    w.Shorts(p.lineTris);
    if (version >= 5) {
        w.Shorts(p.fillEdges);
        w.Floats(p.fillOffsets);
    }
    if (version >= 6) {
        w.Shorts(p.lineEdges);
        w.Floats(p.lineOffsets);
    }
}

// Runs of up to 128 pixels of one value, row by row.
std::vector<uint8_t> MaskRuns(const std::vector<std::string>& rows, int32_t width, int32_t height)
{
    std::vector<uint8_t> runs;
    int value = -1, length = 0;
    auto flush = [&] {
        if (length > 0)
            runs.push_back(uint8_t((value << 7) | (length - 1)));
        length = 0;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int v = size_t(y) < rows.size() && size_t(x) < rows[size_t(y)].size() &&
                                  rows[size_t(y)][size_t(x)] == '#'
                              ? 1
                              : 0;
            if (v != value || length == 128) {
                flush();
                value = v;
            }
            ++length;
        }
    flush();
    return runs;
}

} // namespace

std::vector<uint8_t> VectorArt_Payload(const VectorArt& art)
{
    ArtWords w;
    w.U32(0x80000000u | uint32_t(art.jpegTables.size()));
    w.I32(art.version);
    w.Padded(art.jpegTables);
    w.U32(uint32_t(art.items.size()));
    for (const VectorArtItem& item : art.items) {
        w.I32(item.type);
        w.I32(item.id);
        if (item.type == 1) {
            for (int i = 0; i < 4; ++i)
                w.U32(0);
            w.U32(uint32_t(item.subshapes.size()));
            for (const VectorArtSubshape& sub : item.subshapes) {
                w.U32(uint32_t(sub.fills.size()));
                w.U32(uint32_t(sub.lines.size()));
                w.U32(uint32_t(sub.paths.size()));
                for (const VectorArtFill& f : sub.fills)
                    Fill(w, art.version, f);
                for (uint32_t colour : sub.lines)
                    w.U32(colour);
                for (const VectorArtPath& p : sub.paths)
                    Path(w, art.version, p);
            }
        } else if (item.type == 2) {
            w.I32(item.bitmapKind);
            w.I32(item.width);
            w.I32(item.height);
            if (art.version >= 8) {
                w.I32(item.pageEntry);
            } else {
                w.U32(uint32_t(item.data.size()));
                w.U32(uint32_t(item.alpha.size()));
                w.U32(uint32_t(item.palette.size()));
                std::vector<uint8_t> all = item.data;
                all.insert(all.end(), item.alpha.begin(), item.alpha.end());
                all.insert(all.end(), item.palette.begin(), item.palette.end());
                w.Padded(all);
            }
        }
    }
    w.U32(0);
    w.U32(uint32_t(art.frames.size()));
    for (float b : art.bounds)
        w.F32(b);
    w.U32(uint32_t(art.masks.size()));
    w.I32(art.maskWidth);
    w.I32(art.maskHeight);
    for (const VectorArtFrame& frame : art.frames) {
        w.U32(uint32_t(frame.objects.size()));
        for (float b : frame.bounds)
            w.F32(b);
        for (const VectorArtObject& o : frame.objects) {
            w.U32(o.drawn ? 1 : 0);
            w.I32(o.item);
            w.I32(o.depth);
            w.I32(o.clipDepth);
            for (int c : {2, 1, 0, 3}) // blue, green, red, alpha
                w.I32(o.multiply[size_t(c)]);
            for (int c : {2, 1, 0, 3})
                w.I32(o.add[size_t(c)]);
            for (float b : o.bounds)
                w.F32(b);
            for (float m : o.matrix)
                w.F32(m);
            for (int i = 0; i < 3; ++i)
                w.U32(0);
        }
    }
    for (const std::vector<std::string>& rows : art.masks) {
        const std::vector<uint8_t> runs = MaskRuns(rows, art.maskWidth, art.maskHeight);
        w.U32(uint32_t(runs.size()));
        w.Padded(runs);
    }
    return w.bytes;
}

std::vector<uint8_t> VectorArt_SpritePayload(const VectorArt& art)
{
    ArtWords w;
    w.I32(art.version);
    if (art.version >= 8)
        w.U32(0);
    const std::vector<uint8_t> payload = VectorArt_Payload(art);
    w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
    return w.bytes;
}

} // namespace gamedata
