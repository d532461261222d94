// The room table (one template per room of the game data, indexed by room
// index, with a parallel table of names), the table of running rooms, the
// room order, and the last instance and tile ids.
#pragma once

#include <cstdint>

class CRoom;
struct GameDataImage;
struct GameDataSpan;

// The ROOM chunk: {u32 count, count u32 record offsets (0: empty slot)}.
// Refuses a damaged chunk or record through the error reporter and returns
// false; the slots read before it stay.
bool Rooms_Load(const uint8_t* data, uint32_t size, const GameDataImage& image);
// The room order of a header chunk: its count lies at offset 44 (format
// version below 8), 100 (8 and 9), 104 (10), 112 (11), 120 (12), 124 (13) or
// 128 (14 on), the room indices right after it. False, reported, when the
// chunk is too short for them.
bool RoomOrder_Load(const GameDataSpan& header);
// After the rooms are read: a place of the order that names no room ends
// the load (GameData_Fatal) with the place and the index.
void RoomOrder_Check();
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
// Hand out the next id (the last one plus one) and advance the counter.
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();
int32_t Room_LastInstanceId();
int32_t Room_LastTileId();

CRoom* Room_Get(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Count();
int32_t Room_CountUsed();
const char* Room_GetName(int32_t index); // "<undefined>" for an absent room
int32_t Room_FindByName(const char* name); // case-sensitive; -1 when none

int32_t Room_OrderCount();
int32_t Room_OrderAt(int32_t position);
int32_t Room_First(); // the order must hold a room
int32_t Room_Last();
// The room after (before) the given one in the order, or -1 with fewer than
// two rooms in the order. Callers ask only for rooms other than the last (first).
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);

// room_add: a new empty room named "__newroom%d", not in the order.
int32_t Room_Add();
// room_assign: slot `index` gets a new room built from `source` with its instances.
bool Room_Assign(int32_t index, int32_t source);
// room_duplicate: a copy of `source` with private record lists; -1 when there is no source.
int32_t Room_Duplicate(int32_t source);

// Before the game data is read: empties the room table, the names and the
// order, and resets the room drawing state.
void Rooms_FreeAll();
// At process end: forgets the current room, frees the running rooms, the
// room table, the order and the names.
void Room_Shutdown();
// At the start of every load of the game data: the error options back to
// their defaults (the option chunk sets them again) and the spatial index
// rebuilt with the collide-all mode off.
void Room_ResetDefaults();

// Hands the BGND and ROOM chunks, the header's counters and room order and
// the table resets of the loader to this module, and the room drawing to
// the frame (at start-up).
void Room_InstallLoaders();

// The running room (the room switch sets it) and the running rooms by room index.
extern CRoom* g_RunRoom;
CRoom* Room_GetRunning(int32_t index);
// The running room's size; false, and nothing written, without one.
bool Room_RunningSize(float* width, float* height);
// Puts a running room in its slot (room start); the slot's old room is deleted.
void Room_SetRunning(int32_t index, CRoom* room);

// The room drawing state that Rooms_FreeAll resets.
constexpr float kGuiOffsetUnset = 2147483648.0f;
struct RoomDrawState {
    float portScaleX = 1.0f, portScaleY = 1.0f;
    int32_t guiWidth = -1, guiHeight = -1;
    bool guiMaximise = false;
    float guiOffsetX = kGuiOffsetUnset, guiOffsetY = kGuiOffsetUnset;
    float guiScaleX = 1.0f, guiScaleY = 1.0f;
    bool drawingGui = false;
};
extern RoomDrawState g_RoomDrawState;
