// Game-data writer: assembles a game-data file (an IFF "FORM" of tagged
// chunks) in memory.
//
// Two layers:
// - framing: CGameDataWriter holds chunks in file order; a CChunk is built
//   with little-endian writes. Texts and places in the file are written as u32
//   fix-ups (a pooled text, a Label) and resolved when Finish() lays the file
//   out, so any chunk may refer to any other, earlier or later. The texts end
//   up in the STRG chunk.
// - records: GameProject holds typed records; GameData_Build runs one small
//   emitter per chunk over them. A new chunk is a record type in GameProject,
//   an emitter, and a line in the emitter table of writer.cpp.
#pragma once

#include "gamedata/code_records.h"
#include "gamedata/curve_records.h"
#include "gamedata/effect_records.h"
#include "gamedata/extension_records.h"
#include "gamedata/font_records.h"
#include "gamedata/object_records.h"
#include "gamedata/particle_records.h"
#include "gamedata/sequence_records.h"
#include "gamedata/path_records.h"
#include "gamedata/room_records.h"
#include "gamedata/shader_records.h"
#include "gamedata/sound_records.h"
#include "gamedata/sprite_records.h"
#include "gamedata/tag_records.h"
#include "gamedata/timeline_records.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gamedata {

// Four letters read as one little-endian word ("GEN8" is 0x384E4547).
// Throws std::invalid_argument unless the tag has exactly four bytes.
uint32_t Tag(std::string_view four);

// A place in the file that references may name before it is bound. The null
// label (id 0) is written as offset 0: an empty slot in a list.
struct Label {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class CGameDataWriter;

class CChunk {
public:
    uint32_t Tag() const { return tag_; }
    uint32_t Size() const { return uint32_t(bytes_.size()); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    CChunk& U8(uint8_t v) { return Raw(&v, 1); }
    CChunk& U16(uint16_t v) { return Le(v, 2); }
    CChunk& U32(uint32_t v) { return Le(v, 4); }
    CChunk& I32(int32_t v) { return Le(uint32_t(v), 4); }
    CChunk& U64(uint64_t v) { return Le(v, 8); }
    CChunk& F32(float v);
    CChunk& Raw(const void* data, size_t size);
    CChunk& Raw(std::span<const uint8_t> bytes) { return Raw(bytes.data(), bytes.size()); }
    CChunk& Zeros(size_t count) { bytes_.resize(bytes_.size() + count); return *this; }
    // Pads with zeros to a multiple of `to` (at most 4) from the chunk's start,
    // which is also a multiple of `to` from the file's start (see Finish).
    CChunk& Align(uint32_t to);
    void PatchU32(uint32_t at, uint32_t v);

    // u32 string offset of `text` (pooled, shared with equal texts).
    CChunk& Text(std::string_view text);
    // u32 string offset, or 0 ("no text") when absent.
    CChunk& TextOrNone(const std::optional<std::string>& text);
    // u32 file offset of `label`, or 0 for the null label.
    CChunk& Ref(Label label);
    // i32 distance from this field's own file offset to `label`.
    CChunk& RelRef(Label label);
    // A list {u32 count, count u32 offsets}, 0 for a null label.
    CChunk& List(std::span<const Label> slots);

    // Binds `label` to the current end of this chunk, or to a position in it.
    void Bind(Label label);
    void BindAt(Label label, uint32_t position);
    // A new label bound to the current end of this chunk.
    Label Here();

private:
    friend class CGameDataWriter;
    CChunk(CGameDataWriter* owner, uint32_t tag) : owner_(owner), tag_(tag) {}
    CChunk& Le(uint64_t v, int width);

    struct Fixup {
        uint32_t at;       // position of the u32 in this chunk
        uint32_t target;   // label id, or text index
        bool text;
        bool relative = false; // the label's offset less the field's own
    };
    CGameDataWriter* owner_;
    uint32_t tag_;
    std::vector<uint8_t> bytes_;
    std::vector<Fixup> fixups_;
    std::vector<std::pair<uint32_t, uint32_t>> binds_; // label id, position
};

class CGameDataWriter {
public:
    CGameDataWriter() = default;
    CGameDataWriter(const CGameDataWriter&) = delete;
    CGameDataWriter& operator=(const CGameDataWriter&) = delete;

    // Appends a chunk with any four-byte tag; the reference stays valid.
    CChunk& AddChunk(std::string_view tag);
    // Places the STRG chunk here. Without this call it goes last, and only
    // when some text was written.
    void AddStringTable();
    Label NewLabel() { return Label{++labelCount_}; }
    // The same label for the same key: chunks that refer to one place agree on it by name.
    Label NamedLabel(std::string_view key);
    uint32_t InternText(std::string_view text);

    // Lays the file out, resolves every fix-up and returns the image. Throws
    // std::logic_error when a referenced label was never bound.
    std::vector<uint8_t> Finish() const;

private:
    std::vector<std::unique_ptr<CChunk>> chunks_;
    int stringTableAt_ = -1; // index in chunks_ of the STRG placeholder
    uint32_t labelCount_ = 0;
    std::vector<std::string> texts_;
    std::unordered_map<std::string, uint32_t> textIndex_;
    std::unordered_map<std::string, Label> namedLabels_;
};

// A chunk's list of record offsets (a null one for each empty slot, where
// the records have `emptySlot`), then each record that is not empty at its
// offset (first aligned to `align`, when above 1), written by
// write(record, index).
template <class Record, class Write>
void Chunk_WriteSlots(CGameDataWriter& writer, CChunk& c, const std::vector<Record>& records, Write&& write,
                      uint32_t align = 1)
{
    std::vector<Label> slots;
    for ([[maybe_unused]] const Record& r : records) {
        if constexpr (requires { r.emptySlot; })
            slots.push_back(r.emptySlot ? Label{} : writer.NewLabel());
        else
            slots.push_back(writer.NewLabel());
    }
    c.List(slots);
    for (size_t i = 0; i < records.size(); ++i) {
        if (!slots[i])
            continue;
        if (align > 1)
            c.Align(align);
        c.Bind(slots[i]);
        write(records[i], i);
    }
}

// --- records ----------------------------------------------------------------

// The header chunk (GEN8). `version` picks the layout: fields that a version
// lacks are not written and the room order moves forward, as readers expect.
struct HeaderRecord {
    uint8_t debugDisabled = 1;
    uint8_t version = 15;
    std::optional<std::string> fileName;
    std::optional<std::string> configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    std::array<uint8_t, 16> guid{};
    std::string gameName = "game";
    int32_t major = 2;                            // version 8 and later, as all below
    std::array<uint32_t, 3> minorReleaseBuild{};  // not read by the runner
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t flags = 0;
    std::optional<std::string> displayName;       // version 10 and later
    uint64_t value104 = 0;                        // version 11 and later
    uint64_t featureMask = ~uint64_t(0);          // version 12 and later
    uint32_t value120 = 0;                        // version 13 and later
    uint32_t value124 = 0;                        // version 14 and later
    std::vector<uint32_t> roomOrder;              // room indices in play order
    float gameSpeed = 60.0f;                      // version 14 and later
};

// The options chunk (OPTN). `flags` uses the newer layout's bit numbers; the
// older layout writes each of its switches as a 32-bit field.
struct OptionsRecord {
    bool newerLayout = true;
    int32_t marker = INT32_MIN;   // newer layout: below 0
    int32_t version = 2;          // newer layout
    uint64_t flags = (1u << 4) | (1u << 9); // show cursor, Alt+Enter
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t valueA = 0;
    int32_t valueB = 0;
    std::optional<std::string> text;
    int32_t switchC = 0;
    std::vector<std::pair<std::string, std::string>> constants; // name, value
};

// Everything a game-data file is made from.
struct GameProject {
    // Made, copied and destroyed in writer.cpp alone: inline, every test file
    // that copies a project compiled the copy and destructor of every record
    // type and its vectors (a third of a small test file's compile time).
    GameProject();
    GameProject(const GameProject&);
    GameProject(GameProject&&) noexcept;
    GameProject& operator=(const GameProject&);
    GameProject& operator=(GameProject&&) noexcept;
    ~GameProject();

    HeaderRecord header;
    std::vector<RoomRecord> rooms;
    std::vector<BackgroundRecord> backgrounds;
    std::vector<SpriteRecord> sprites;
    std::vector<FontRecord> fonts;
    std::vector<ObjectRecord> objects;
    std::vector<PathRecord> paths;
    std::vector<TimelineRecord> timelines;
    std::vector<ExtensionPackageRecord> extensions; // EXTN
    std::vector<AnimCurveRecord> curves;
    std::vector<SequenceRecord> sequences; // SEQN (after ACRV: track curves join the curve table)
    std::vector<ParticleEmitterRecord> particleEmitters; // PSEM
    std::vector<ParticleSystemRecord> particleSystems;   // PSYS
    std::vector<ShaderResourceRecord> shaders;
    std::vector<EffectDefinitionRecord> effects; // FEDS
    std::vector<SoundRecord> sounds;      // SOND, with the AUDO entries of their bytes
    std::vector<std::optional<std::string>> audioGroups; // AGRP names by group; no chunk when empty
    std::optional<OptionsRecord> options; // no OPTN chunk without it
    std::optional<TagsRecord> tags;       // no TAGS chunk without it
    std::optional<LanguagesRecord> languages; // no LANG chunk without it
    CodeProject code;                     // strings, code, scripts, code lists, texture pages
};

// The header chunk's emitter.
void Gen8_Write(CGameDataWriter& writer, const GameProject& project);

// The options chunk's emitter.
void Optn_Write(CGameDataWriter& writer, const GameProject& project);

// Builds the whole file from the project's records.
std::vector<uint8_t> GameData_Build(const GameProject& project);

} // namespace gamedata
