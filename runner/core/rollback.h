// What the core asks of a rollback multiplayer session: whether one runs,
// the managed-object lock, destroy deferral, its frame and the object pairs
// whose collisions it handles apart. The networking module owns the session
// and points g_RollbackSession at its state while one exists; null means no
// session, and every managed-object rule below is then off.
#pragma once

#include <cstdint>

class CInstance;

struct RollbackSession {
    bool running = false;          // managed instances stay out of the index and collide in their own pass
    int32_t managedObjectLock = 0; // above 0: destroying or changing a managed instance is an error
    const char* reason = nullptr;  // quoted by the change refusal; "No error" when null
    bool deferDestroys = false;    // destroys of managed instances become pending
    int32_t frame = 0;             // the frame a deferred destroy is stamped with
    // Pairs of object indices with Collision events in which an object is managed.
    const int32_t (*managedPairs)[2] = nullptr;
    int32_t managedPairCount = 0;
};
extern RollbackSession* g_RollbackSession;

inline bool Rollback_Running()
{
    return g_RollbackSession != nullptr && g_RollbackSession->running;
}

// True when the session forbids changes to managed objects now; *reason then
// holds its reason text.
bool Rollback_ManagedObjectGuard(const char** reason);
