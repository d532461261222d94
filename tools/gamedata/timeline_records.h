// Records of the TMLN chunk: each timeline's name and its moments, a step
// with the code index of its event (none: an empty action list).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct TimelineMomentRecord {
    int32_t step = 0;
    std::optional<int32_t> codeIndex;
};

struct TimelineRecord {
    bool emptySlot = false; // offset 0: no timeline at this index
    std::optional<std::string> name; // none: name offset 0
    std::vector<TimelineMomentRecord> moments;
};

// The TMLN emitter; no chunk for an empty list.
void Timeline_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
