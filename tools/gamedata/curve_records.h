// Records of the ACRV chunk: animation curves with their channels and points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct CurvePointRecord {
    float posx = 0.0f, value = 0.0f;
    float inX = 0.0f, inY = 0.0f, outX = 0.0f, outY = 0.0f; // handle offsets
};

struct CurveChannelRecord {
    std::optional<std::string> name;
    int32_t type = 0; // 0 linear, 1 smooth, 2 Bezier
    int32_t iterations = 16;
    std::vector<CurvePointRecord> points;
};

struct AnimCurveRecord {
    bool emptySlot = false; // offset 0 in the chunk's list
    std::optional<std::string> name;
    std::vector<CurveChannelRecord> channels;
};

// The ACRV emitter; no chunk for an empty list.
void AnimCurve_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
