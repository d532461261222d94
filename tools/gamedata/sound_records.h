// Records of the SOND and AUDO chunks: each sound asset's name, kind, file
// name, volume, audio group and the AUDO entry holding its bytes (WAV or Ogg
// files as they are).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct SoundRecord {
    bool emptySlot = false;           // offset 0: no asset at this index
    std::optional<std::string> name;
    int32_t kind = 101;               // 100 streamed, 101 WAV, 102 compressed, 103 decoded on load
    std::optional<std::string> fileName;
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audoIndex = -1;           // -1: the entry the sound's own bytes are written to
    std::optional<std::vector<uint8_t>> bytes; // written as an AUDO entry when present
};

// The SOND and AUDO emitters; no chunk for an empty list. With audio groups,
// the AUDO chunk holds group 0's bytes and each other group's bytes go to its
// own file; a sound's AUDO index counts within the file holding its bytes.
void Sound_Write(CGameDataWriter& writer, const GameProject& project);
void Audo_Write(CGameDataWriter& writer, const GameProject& project);
// The AGRP chunk: {count, entry offsets}; each entry {name}. None without groups.
void Agrp_Write(CGameDataWriter& writer, const GameProject& project);
// "audiogroup<group>.dat": "FORM", size, "AUDO", chunk size, then the AUDO
// chunk of the group's sounds with entry offsets from the file's start.
std::vector<uint8_t> AudioGroupFile_Build(const GameProject& project, int32_t group);

// A RIFF WAVE file of PCM samples.
std::vector<uint8_t> Wav_Make(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& samples);

} // namespace gamedata
