// Records of the SPRT chunk: each sprite's size, bounding box, origin,
// collision kind, frames (texture-page entries of the TPAG chunk) and
// collision masks, in the old or the extended record form.
#pragma once

#include "gamedata/sequence_records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct SpriteRecord {
    bool emptySlot = false; // offset 0: no sprite at this index
    std::string name;
    int32_t width = 16, height = 16;
    int32_t bboxLeft = 0, bboxRight = 15, bboxBottom = 15, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;       // 0 automatic, 1 full image, 2 manual
    int32_t collisionKind = 1;  // 1 precise masks, 2 rotated rectangle, other: the box
    int32_t xorigin = 0, yorigin = 0;
    // The extended form (frame-count word -1, then version and kind); the
    // header's major version above 1 adds the playback words and the frame count.
    bool extended = true;
    int32_t version = 3;
    int32_t kind = 0;           // 0 bitmap, 1 vector, 2 skeleton
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    std::vector<uint32_t> frames; // entry numbers of the project's TPAG chunk (a skeleton's atlas pages)
    std::vector<std::vector<uint8_t>> masks; // height x ((width + 7) / 8) bytes each
    std::optional<std::array<int32_t, 10>> nineSlice; // borders, enabled, five modes
    std::optional<std::vector<uint8_t>> sequence;     // a sequence record's bytes
    std::optional<SequenceRecord> sequenceRecord;     // or the record itself (its texts in the string table)
    std::vector<uint8_t> payload; // the payload of vector and skeleton kinds, as given
    // Damaged records: these words written in place of the true counts.
    std::optional<int32_t> frameCountWord;
    std::optional<int32_t> maskCountWord;
};

// A mask from rows of text, '#' solid and anything else clear (all rows as
// wide as the first).
std::vector<uint8_t> SpriteMask_FromRows(const std::vector<std::string>& rows);

// A skeleton sprite's payload in format version 3 (or 2) without
// atlas-page entries: the skeleton JSON and atlas texts scrambled as the
// runner reads them (first key byte 0x5B; each byte gains the key, which
// then becomes key x (key + 1), low byte), and a width and height per atlas
// texture. Versions 0 and 1 describe one texture (the first) before the
// texts and put its data (here four bytes) after them.
std::vector<uint8_t> SkeletonPayload_Make(const std::string& json, const std::string& atlas,
                                          const std::vector<std::pair<int32_t, int32_t>>& textures,
                                          int32_t version = 3);

// The SPRT emitter; no chunk for an empty list.
void Sprt_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
