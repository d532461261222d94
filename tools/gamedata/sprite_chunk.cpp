// The SPRT chunk: {count, record offsets}, then each record followed by its
// sequence and nine-slice data.
#include "gamedata/writer.h"

namespace gamedata {

std::vector<uint8_t> SpriteMask_FromRows(const std::vector<std::string>& rows)
{
    const size_t width = rows.empty() ? 0 : rows[0].size();
    const size_t stride = (width + 7) / 8;
    std::vector<uint8_t> bits(stride * rows.size());
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < width && x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                bits[y * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    return bits;
}

void Sprt_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.sprites.empty())
        return;
    const bool layered = project.header.major >= 2;
    CChunk& c = writer.AddChunk("SPRT");
    Chunk_WriteSlots(writer, c, project.sprites, [&](const SpriteRecord& s, size_t) {
        const int32_t frameCount = s.frameCountWord.value_or(int32_t(s.frames.size()));
        c.Text(s.name).I32(s.width).I32(s.height).I32(s.bboxLeft).I32(s.bboxRight).I32(s.bboxBottom).I32(s.bboxTop);
        c.U32(s.transparent).U32(s.smooth).U32(s.preload).I32(s.bboxMode).I32(s.collisionKind);
        c.I32(s.xorigin).I32(s.yorigin);
        const Label sequence = s.sequence || s.sequenceRecord ? writer.NewLabel() : Label{};
        const Label nineSlice = s.nineSlice ? writer.NewLabel() : Label{};
        bool countWord = layered && frameCount == 0;
        if (!s.extended) {
            c.I32(frameCount);
        } else {
            c.I32(-1).I32(s.version).I32(s.kind);
            if (layered) {
                c.F32(s.playbackSpeed).I32(s.playbackSpeedType);
                if (s.version >= 2)
                    c.Ref(sequence);
                if (s.version >= 3)
                    c.Ref(nineSlice);
            }
            countWord = layered;
            if (s.kind == 2 && !s.frames.empty() && s.payload.size() >= 4) {
                // The atlas pages' entries take the place of the payload's empty entry count.
                c.I32(int32_t(s.frames.size()));
                for (uint32_t f : s.frames)
                    c.Ref(writer.NamedLabel("tpag:" + std::to_string(f)));
                c.Raw(std::vector<uint8_t>(s.payload.begin() + 4, s.payload.end()));
                countWord = false;
            } else if (s.kind != 0) {
                c.Raw(s.payload);
                countWord = false;
            }
        }
        if (!s.extended || s.kind == 0) {
            if (countWord)
                c.I32(frameCount);
            // Extended records of a plain header carry no frames.
            if (!s.extended || layered)
                for (uint32_t f : s.frames)
                    c.Ref(writer.NamedLabel("tpag:" + std::to_string(f)));
            c.I32(s.maskCountWord.value_or(int32_t(s.masks.size())));
            for (const std::vector<uint8_t>& m : s.masks)
                c.Raw(m);
            c.Align(4);
        }
        if (s.sequence) {
            c.Bind(sequence);
            c.U32(0).Raw(*s.sequence).Align(4);
        } else if (s.sequenceRecord) {
            c.Bind(sequence);
            c.U32(0);
            Sequence_WriteRecord(c, *s.sequenceRecord);
            c.Align(4);
        }
        if (s.nineSlice) {
            c.Bind(nineSlice);
            for (int32_t w : *s.nineSlice)
                c.I32(w);
        }
    });
}

std::vector<uint8_t> SkeletonPayload_Make(const std::string& json, const std::string& atlas,
                                          const std::vector<std::pair<int32_t, int32_t>>& textures, int32_t version)
{
    std::vector<uint8_t> out;
    auto word = [&](int32_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    };
    auto scrambled = [&](const std::string& text) {
        uint8_t key = 0x5B;
        for (char c : text) {
            out.push_back(uint8_t(uint8_t(c) + key));
            key = uint8_t(unsigned(key) * (unsigned(key) + 1));
        }
    };
    word(0); // no atlas-page entries
    word(version);
    word(0);
    word(int32_t(json.size()));
    word(int32_t(atlas.size()));
    if (version < 2) {
        word(0);
        word(textures.empty() ? 0 : textures[0].first);
        word(textures.empty() ? 0 : textures[0].second);
    } else {
        word(int32_t(textures.size()));
    }
    scrambled(json);
    scrambled(atlas);
    if (version < 2)
        out.insert(out.end(), {'d', 'a', 't', 'a'});
    else
        for (const auto& [w, h] : textures) {
            word(w);
            word(h);
            word(0);
        }
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

} // namespace gamedata
