// The writer's records of objects (OBJT).
//
// An object record holds its fixed fields (name to mask index), the physics
// fields from format version 6 (friction, awake and kinematic from version
// 9) with the vertices, then its event lists: one list per event type, each
// entry a subtype and an action list whose first action holds the event's
// code index at byte 32. The header's version picks the layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

class CChunk;
class CGameDataWriter;
struct GameProject;

struct ObjectEventEntry {
    int32_t subtype = 0;
    std::optional<int32_t> codeIndex; // none: an empty action list
};

struct ObjectRecord {
    bool emptySlot = false; // offset 0 in the chunk's list
    std::optional<std::string> name;
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 1; // 0 circle, 1 box, 2 polygon
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t collisionGroup = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    std::vector<std::pair<float, float>> vertices;
    float friction = 0.2f; // version 9 and later, as awake and kinematic
    bool awake = true;
    bool kinematic = false;
    std::vector<std::vector<ObjectEventEntry>> events; // by event type
};

// An event's action list {count, action offsets} with one action holding the
// code index, or an empty list for none; object events and timeline moments
// both point at one.
void ActionList_Write(CGameDataWriter& writer, CChunk& c, std::optional<int32_t> codeIndex);

// The objects chunk's emitter (nothing without objects).
void Objt_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
