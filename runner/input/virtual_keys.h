// Virtual keys: on-screen rectangles in GUI coordinates that act as a key
// or a device-0 mouse button while a pointer (a touch, or the left button
// as pointer 0) is down inside them. Each step their presses, holds and
// releases are added to the step level of the input state, after the latch;
// visible ones are drawn over the game as white rectangles once a frame.
// They last for one room and are saved with the game.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t kVirtualKeyRecords = 128;
constexpr int32_t kVirtualKeyTag = 852;
enum : int16_t { VIRTUAL_KEY_IN_USE = 1, VIRTUAL_KEY_VISIBLE = 2 };

struct VirtualKey {
    int16_t flags;
    int16_t index;  // the record's own position; the script handle is index + 1
    int32_t x1, y1, x2, y2;
    int32_t width, height;
    int32_t extra[2]; // zero when added, carried by the snapshot
    int32_t key;      // 1..255; 0: the mouse button instead
    int32_t mouseButton;
};

struct VirtualKeyTable {
    bool exists;
    int32_t count;
    uint32_t touchBits; // bit i: record i was touched in the previous step (records 0 to 31 only)
    VirtualKey records[kVirtualKeyRecords];
};
extern VirtualKeyTable g_VirtualKeys;

// The 128 records zeroed with their index set (start-up), and their end.
void VirtualKeys_Create();
void VirtualKeys_Free();
// A new hidden key at GUI (x, y) of the size: its handle, -1 when the table is full.
int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key);
void VirtualKey_Delete(int32_t handle);
void VirtualKey_Show(int32_t handle);
void VirtualKey_Hide(int32_t handle);
// Every record unused (the end of a room).
void VirtualKeys_ClearAll();

// The per-step pass over the step copy of the pointer table; each down
// pointer is used once (its state becomes 0).
void IO_UpdateVirtualKeys();
// The visible keys over the game (once a frame).
void IO_DrawVirtualKeys();

// The table as {s32 852, s32 count, count records of s16 flags, s16 index, ten s32}.
void IO_WriteStateToBuffer(IBuffer* buffer);
// False, with the table unchanged, for another tag, a count outside 0..128
// or a table cut short.
bool IO_ReadStateFromBuffer(IBuffer* buffer);
