#include "core/rollback.h"

RollbackSession* g_RollbackSession = nullptr;

bool Rollback_ManagedObjectGuard(const char** reason)
{
    const RollbackSession* s = g_RollbackSession;
    *reason = s != nullptr && s->reason != nullptr ? s->reason : "No error";
    return s != nullptr && s->managedObjectLock > 0;
}
