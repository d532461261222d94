// The misc group's own rows: debug messages and debug events, the call
// stack, the collector's switches and statistics, and the game speed. Each
// table is registered at its place in the group's order.
#pragma once

#include <cstdint>
#include <string>

struct RValue;

// The debug console's copy of a value: a string's text unchanged, any other
// value in its text form; long texts go out in pieces of 1023 bytes.
void DebugMessage_Print(const RValue* value);
void DebugMessage_PrintText(const std::string& text);

// The counts of debug_event "ResourceCounts" that live in modules above the
// library (live entries; highest index and table size where they have them).
struct DebugStatsHooks {
    int32_t (*particleSystems)(int32_t* highest, int32_t* size);
    int32_t (*particleEmitters)();
    int32_t (*particleTypes)(int32_t* highest, int32_t* size);
};
extern DebugStatsHooks g_DebugStatsHooks;

// show_debug_message, show_debug_message_ext, show_debug_overlay, debug_event.
void DebugFunctions_Register();
// debug_get_callstack.
void CallstackFunctions_Register();
// gc_collect ... gc_get_target_frame_time.
void CollectorFunctions_Register();
// game_set_speed, game_get_speed.
void GameSpeedFunctions_Register();
