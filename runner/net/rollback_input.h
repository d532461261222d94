// A rollback session's inputs: the game describes them once as labels
// mapped to key codes; each frame the local devices are packed into bits by
// that definition, the back end turns them into every player's bits, and
// rollback_get_input unpacks one player's bits into a struct of labelled
// values with pressed and released edges. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct RValue;
struct TBObjectBase;

// The widest definition: what one frame's input record holds per player.
constexpr int32_t kRollbackInputMaxBytes = 30;

// Builds the definition from a struct of numbers and arrays of numbers
// (reports and keeps the old one on a fault).
void RollbackInput_Define(const RValue* definition);
// The twelve default keys when nothing was defined.
void RollbackInput_DefineDefault();
void RollbackInput_DefineMock(int32_t player, const RValue* definition);
int32_t RollbackInput_BytesPerPlayer();
// Sizes the per-player arrays and the synced buffers for the player count.
void RollbackInput_Init(int32_t players);
// The sample buffer filled from the devices.
const std::vector<uint8_t>& RollbackInput_Sample();
std::vector<uint8_t>& RollbackInput_SyncedBuffer();
std::vector<uint8_t>& RollbackInput_LastSyncedBuffer();
// After the back end wrote the synced inputs: current and previous per player.
void RollbackInput_StoreSynced();
// The input struct of a player (a new struct); with mock, the player's mock
// labels are read live from the devices.
void RollbackInput_Get(int32_t player, bool withMock, RValue* out);
// The session reset: mock inputs and per-player arrays dropped.
void RollbackInput_Reset();
