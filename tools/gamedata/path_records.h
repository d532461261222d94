// Records of the PATH chunk: each path's name, kind, closed flag, precision
// and defining points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct PathPointRecord {
    float x = 0.0f, y = 0.0f, speed = 100.0f;
};

struct PathRecord {
    bool emptySlot = false; // offset 0: no path at this index
    std::string name;
    uint32_t kind = 0; // 1 smooth
    uint32_t closed = 0;
    uint32_t precision = 4;
    std::vector<PathPointRecord> points;
};

// The PATH emitter; no chunk for an empty list.
void Path_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
