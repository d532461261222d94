#include "gamedata/writer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace gamedata {

static_assert(std::endian::native == std::endian::little, "the writer copies host floats as little-endian");

uint32_t Tag(std::string_view four)
{
    if (four.size() != 4)
        throw std::invalid_argument("chunk tag must have four bytes: \"" + std::string(four) + "\"");
    return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 | uint32_t(uint8_t(four[2])) << 16 |
           uint32_t(uint8_t(four[3])) << 24;
}

// --- CChunk -----------------------------------------------------------------

CChunk& CChunk::Le(uint64_t v, int width)
{
    // One growth of the buffer a field, not one a byte: a data file is
    // mostly these fields (a tile map is one a cell), and the test builds
    // write a whole game's file per run under the sanitizers.
    const size_t at = bytes_.size();
    bytes_.resize(at + size_t(width));
    uint8_t* out = bytes_.data() + at;
    for (int i = 0; i < width; ++i)
        out[i] = uint8_t(v >> (8 * i));
    return *this;
}

CChunk& CChunk::F32(float v)
{
    return U32(std::bit_cast<uint32_t>(v));
}

CChunk& CChunk::Raw(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

CChunk& CChunk::Align(uint32_t to)
{
    if (to > 1 && bytes_.size() % to != 0)
        bytes_.resize(bytes_.size() + to - bytes_.size() % to);
    return *this;
}

void CChunk::PatchU32(uint32_t at, uint32_t v)
{
    if (uint64_t(at) + 4 > bytes_.size())
        throw std::out_of_range("PatchU32 outside the chunk");
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = uint8_t(v >> (8 * i));
}

CChunk& CChunk::Text(std::string_view text)
{
    fixups_.push_back({Size(), owner_->InternText(text), true});
    return U32(0);
}

CChunk& CChunk::TextOrNone(const std::optional<std::string>& text)
{
    return text ? Text(std::string_view(*text)) : U32(0);
}

CChunk& CChunk::Ref(Label label)
{
    if (label)
        fixups_.push_back({Size(), label.id, false});
    return U32(0);
}

CChunk& CChunk::RelRef(Label label)
{
    if (!label)
        throw std::invalid_argument("a relative reference needs a label");
    fixups_.push_back({Size(), label.id, false, true});
    return U32(0);
}

CChunk& CChunk::List(std::span<const Label> slots)
{
    U32(uint32_t(slots.size()));
    for (Label l : slots)
        Ref(l);
    return *this;
}

void CChunk::Bind(Label label)
{
    if (!label)
        throw std::invalid_argument("cannot bind the null label");
    binds_.emplace_back(label.id, Size());
}

void CChunk::BindAt(Label label, uint32_t position)
{
    if (!label)
        throw std::invalid_argument("cannot bind the null label");
    if (position > Size())
        throw std::out_of_range("BindAt past the end of the chunk");
    binds_.emplace_back(label.id, position);
}

Label CChunk::Here()
{
    Label l = owner_->NewLabel();
    Bind(l);
    return l;
}

// --- CGameDataWriter ----------------------------------------------------------

CChunk& CGameDataWriter::AddChunk(std::string_view tag)
{
    chunks_.emplace_back(new CChunk(this, gamedata::Tag(tag)));
    return *chunks_.back();
}

void CGameDataWriter::AddStringTable()
{
    if (stringTableAt_ >= 0)
        throw std::logic_error("the string table is placed twice");
    stringTableAt_ = int(chunks_.size());
    AddChunk("STRG");
}

Label CGameDataWriter::NamedLabel(std::string_view key)
{
    auto [it, added] = namedLabels_.try_emplace(std::string(key), Label{});
    if (added)
        it->second = NewLabel();
    return it->second;
}

uint32_t CGameDataWriter::InternText(std::string_view text)
{
    auto [it, added] = textIndex_.try_emplace(std::string(text), uint32_t(texts_.size()));
    if (added)
        texts_.push_back(it->first);
    return it->second;
}

std::vector<uint8_t> CGameDataWriter::Finish() const
{
    // STRG: {count, offsets of the entries}, then the entries {u32 length,
    // bytes, 0}. A string offset names an entry's first text byte.
    std::vector<const CChunk*> order;
    for (const auto& c : chunks_)
        order.push_back(c.get());
    CChunk strings(nullptr, Tag("STRG"));
    int strgAt = stringTableAt_;
    if (strgAt < 0 && !texts_.empty()) {
        strgAt = int(order.size());
        order.push_back(nullptr);
    }
    if (strgAt >= 0)
        order[strgAt] = &strings;

    // Chunk data offsets: chunks follow the 8-byte FORM header back to back,
    // each padded with zeros (counted in its size) to a multiple of 4, so that
    // every chunk's data starts at a multiple of 4 in the file and aligning
    // from a chunk's start (CChunk::Align) is aligning from the file's start,
    // as readers that round their cursor in the file expect. The STRG size is
    // known before its offsets are, so one pass lays out all.
    uint64_t strgSize = 4 + 4 * uint64_t(texts_.size());
    for (const auto& t : texts_)
        strgSize += 4 + t.size() + 1;
    auto padded = [](uint64_t size) { return (size + 3) & ~uint64_t(3); };
    std::vector<uint64_t> dataAt(order.size());
    uint64_t end = 8;
    for (size_t i = 0; i < order.size(); ++i) {
        dataAt[i] = end + 8;
        end += 8 + padded(int(i) == strgAt ? strgSize : order[i]->Size());
    }
    if (end > 0xFFFFFFFFu)
        throw std::length_error("game-data file larger than 4 GB");

    std::vector<uint32_t> textAt(texts_.size());
    if (strgAt >= 0) {
        uint32_t entry = uint32_t(dataAt[strgAt]) + 4 + 4 * uint32_t(texts_.size());
        strings.U32(uint32_t(texts_.size()));
        for (size_t i = 0; i < texts_.size(); ++i) {
            strings.U32(entry);
            textAt[i] = entry + 4;
            entry += 4 + uint32_t(texts_[i].size()) + 1;
        }
        for (const auto& t : texts_)
            strings.U32(uint32_t(t.size())).Raw(t.data(), t.size()).U8(0);
    }

    std::vector<uint32_t> labelAt(labelCount_ + 1, 0);
    std::vector<bool> bound(labelCount_ + 1, false);
    for (size_t i = 0; i < order.size(); ++i)
        for (auto [id, pos] : order[i]->binds_) {
            labelAt[id] = uint32_t(dataAt[i] + pos);
            bound[id] = true;
        }

    std::vector<uint8_t> out;
    out.reserve(end);
    auto put32 = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(v >> (8 * b)));
    };
    put32(Tag("FORM"));
    put32(uint32_t(end - 8));
    for (const CChunk* c : order) {
        put32(c->tag_);
        put32(uint32_t(padded(c->Size())));
        const size_t base = out.size();
        out.insert(out.end(), c->bytes_.begin(), c->bytes_.end());
        out.resize(base + padded(c->Size()));
        for (const auto& f : c->fixups_) {
            if (!f.text && !bound[f.target])
                throw std::logic_error("label " + std::to_string(f.target) + " referenced but never bound");
            const uint32_t fieldAt = uint32_t(base + f.at); // the field's file offset
            const uint32_t v = f.text ? textAt[f.target]
                               : f.relative ? labelAt[f.target] - fieldAt
                                            : labelAt[f.target];
            for (int b = 0; b < 4; ++b)
                out[base + f.at + b] = uint8_t(v >> (8 * b));
        }
    }
    return out;
}

// --- records ------------------------------------------------------------------

void Gen8_Write(CGameDataWriter& writer, const GameProject& project)
{
    const HeaderRecord& h = project.header;
    CChunk& c = writer.AddChunk("GEN8");
    c.U8(h.debugDisabled).U8(h.version).U16(0);
    c.TextOrNone(h.fileName).TextOrNone(h.configName);
    c.U32(h.lastInstanceId).U32(h.lastTileId).U32(h.gameId).Raw(h.guid);
    c.Text(h.gameName); // offset 40
    if (h.version >= 8) {
        c.I32(h.major);
        for (uint32_t v : h.minorReleaseBuild)
            c.U32(v);
        c.U32(h.windowWidth).U32(h.windowHeight).U32(h.flags).Zeros(28); // up to offset 100
        if (h.version >= 10)
            c.TextOrNone(h.displayName);
        if (h.version >= 11)
            c.U64(h.value104);
        if (h.version >= 12)
            c.U64(h.featureMask);
        if (h.version >= 13)
            c.U32(h.value120);
        if (h.version >= 14)
            c.U32(h.value124);
    }
    c.U32(uint32_t(h.roomOrder.size()));
    for (uint32_t room : h.roomOrder)
        c.U32(room);
    if (h.version >= 14)
        c.Zeros(40).F32(h.gameSpeed);
}

void Optn_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.options)
        return;
    const OptionsRecord& o = *project.options;
    CChunk& c = writer.AddChunk("OPTN");
    auto on = [&](int bit) { return uint32_t((o.flags >> bit) & 1); };
    if (o.newerLayout) {
        c.I32(o.marker).I32(o.version).U64(o.flags).I32(o.scale).U32(o.windowColour).Zeros(12);
        c.I32(o.valueA).I32(o.valueB).Zeros(8).TextOrNone(o.text).I32(o.switchC);
    } else {
        // Offsets 0 to 139: switches by bit number, the values between them.
        c.U32(on(0)).U32(on(1)).U32(on(2)).U32(on(3)).U32(on(4)).I32(o.scale).U32(on(5)).U32(on(6));
        c.U32(o.windowColour).Zeros(16).U32(on(8)).I32(o.valueA);
        for (int bit = 9; bit <= 14; ++bit)
            c.U32(on(bit));
        c.I32(o.valueB).U32(on(15)).U32(on(16)).Zeros(8).TextOrNone(o.text).U32(on(17)).I32(o.switchC);
        c.U32(on(18)).Zeros(4).U32(on(20)).U32(on(21)).U32(on(22)).U32(on(23));
    }
    c.U32(uint32_t(o.constants.size()));
    for (const auto& [name, value] : o.constants)
        c.Text(name).Text(value);
}

namespace {

using Emitter = void (*)(CGameDataWriter&, const GameProject&);

// Chunks in file order. The header comes first: the runner's first pass
// reads it before the chunks whose layout depends on its version (VARI).
const Emitter kEmitters[] = {
    Gen8_Write,
    Optn_Write,
    Feat_Write,
    Extension_Write, // before the code: calls name extension functions
    Bgnd_Write,
    Sprt_Write,
    Sound_Write, // before AUDO: the audio entries bind to sounds already read
    Agrp_Write,  // before AUDO: group membership counts only once groups exist
    Audo_Write,
    Font_Write,
    Scpt_Write,
    Glob_Write,
    Oven_Write,
    Objt_Write,
    Room_Write,
    Path_Write,
    Timeline_Write,
    AnimCurve_Write,
    Seqn_Write,
    ParticleEmitters_Write,
    ParticleSystems_Write,
    Shdr_Write,
    Tags_Write,
    Lang_Write,
    Feds_Write,
    Tpag_Write,
    Tgin_Write,
    Embi_Write,
    Code_Write,
    Vari_Write,
    Func_Write,
};

} // namespace

GameProject::GameProject() = default;
GameProject::GameProject(const GameProject&) = default;
GameProject::GameProject(GameProject&&) noexcept = default;
GameProject& GameProject::operator=(const GameProject&) = default;
GameProject& GameProject::operator=(GameProject&&) noexcept = default;
GameProject::~GameProject() = default;

std::vector<uint8_t> GameData_Build(const GameProject& project)
{
    CGameDataWriter writer;
    for (const std::string& text : project.code.strings)
        writer.InternText(text);
    for (Emitter emit : kEmitters)
        emit(writer, project);
    writer.AddStringTable();
    // The pages follow the string table, as the texture-page entries precede them.
    Txtr_Write(writer, project);
    return writer.Finish();
}

} // namespace gamedata
