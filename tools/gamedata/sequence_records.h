// Records of the SEQN chunk: sequences with their tracks, keyframes and
// channel keys of every track kind, message and moment keyframes and event
// function names. Sprites carry one such record each (SpriteRecord::sequence).
#pragma once

#include "gamedata/curve_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace gamedata {

class CChunk;

// One word of a key's data: a number, a float, a text (its string
// reference) or no text (reference 0).
using SequenceWord = std::variant<int32_t, float, std::string, std::monostate>;

struct SequenceKeyRecord {
    int32_t channel = 0;
    std::vector<SequenceWord> data;       // the key data after the channel number
    std::optional<AnimCurveRecord> curve; // follows the data (real and colour keys with the embedded flag)
};

struct SequenceKeyframeRecord {
    float frame = 0.0f, length = 1.0f;
    bool stretch = false, disabled = false;
    std::vector<SequenceKeyRecord> keys;
};

struct SequenceTrackRecord {
    std::string model = "GMGroupTrack"; // the kind's model name after a two-letter prefix
    std::optional<std::string> name;
    int32_t subType = 0, traits = 0;
    bool creationTrack = false;
    std::vector<std::pair<int32_t, int32_t>> tags; // kind, and the linked track id for kind 0
    std::vector<std::optional<AnimCurveRecord>> curves; // none: a model name other than a curve's
    std::vector<SequenceTrackRecord> subTracks;
    bool keyed = false;           // a keyframe section follows
    bool parameter = false;       // real and colour tracks: the interpolation word first
    int32_t interpolation = 0;
    std::vector<SequenceKeyframeRecord> keyframes;
};

struct SequenceRecord {
    bool emptySlot = false;
    std::optional<std::string> name;
    int32_t loopmode = 0;
    float playbackSpeed = 60.0f;
    int32_t playbackSpeedType = 1;
    float length = 60.0f;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1.0f;
    std::vector<SequenceKeyframeRecord> messages; // keys: Key_Messages
    std::vector<SequenceTrackRecord> tracks;
    std::vector<std::pair<int32_t, std::string>> events; // event kind, function name
    std::vector<SequenceKeyframeRecord> moments; // keys: Key_Moment
};

// Keys of each kind, as the records hold them.
SequenceKeyRecord Key_Index(int32_t channel, int32_t index); // graphic, sequence, frames, instance, particle
SequenceKeyRecord Key_Audio(int32_t channel, int32_t sound, int32_t emitter, int32_t mode);
SequenceKeyRecord Key_Real(int32_t channel, float value, int32_t curveIndex = -1);
SequenceKeyRecord Key_Colour(int32_t channel, uint32_t colour, int32_t curveIndex = -1);
SequenceKeyRecord Key_Bool(int32_t channel, int32_t word);
SequenceKeyRecord Key_String(int32_t channel, const std::string& value);
SequenceKeyRecord Key_Text(int32_t channel, const std::string& text, int32_t wrap, int32_t alignment, int32_t font);
SequenceKeyRecord Key_Messages(int32_t channel, const std::vector<std::string>& messages);
SequenceKeyRecord Key_Moment(int32_t channel, const std::string& function);

// A track of the kind's model ("GraphicTrack", "RealTrack", ...) with its keyframe section when keyed.
SequenceTrackRecord Track_Of(const std::string& model, std::optional<std::string> name = std::nullopt);

// A sequence of length 60 holding a track of every kind (with sub-tracks,
// tags, curves, an embedded curve), two messages at 10 and a moment at 20
// naming "scr_first".
SequenceRecord SequenceRecord_EveryTrackKind();

// One sequence record at the chunk's end.
void Sequence_WriteRecord(CChunk& c, const SequenceRecord& s);
// The SEQN emitter; no chunk for an empty list.
void Seqn_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
