// The instance section of a rollback game state against the running room:
// the save picks the managed instances that are neither destroyed nor
// pending destruction and writes them with the state codec; the load matches
// saved records with live instances by id, ends the managed instances the
// saved frame did not have, makes the ones it had that the room lacks and
// restores the rest in place; the detached read turns a section into
// stand-alone instance copies for comparing and printing. Main thread only,
// inside the session's frame processing.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class IBuffer;

// The instance id list a save makes: the count N, then the saved ids in
// section order ((N + 1) x 4 bytes).
using RollbackIdList = std::vector<int32_t>;

// The running room's saved instances, in active-list order.
std::vector<CInstance*> RollbackState_SavedInstances();
// Writes the section at the buffer's position and the id list beside it.
bool RollbackState_SaveInstances(IBuffer* buffer, RollbackIdList* ids);
// Applies the section at the buffer's position to the running room; `ids`
// is the list saved with it, or null after the caller emptied the room of
// its managed instances (every record then becomes a new instance).
bool RollbackState_LoadInstances(IBuffer* buffer, const RollbackIdList* ids);
// One new detached copy per record, appended in record order; the caller
// frees them with RollbackState_FreeDetached.
bool RollbackState_ReadInstances(IBuffer* buffer, std::vector<CInstance*>* copies);
void RollbackState_FreeDetached(std::vector<CInstance*>* copies);
