// Named locks: every lock of the runner is made through this wrapper.
// The name documents the lock at its creation site only; it is not stored.
// Locks are re-entrant: the owning thread may enter again.
#pragma once

#include <mutex>

struct NamedLock {
    std::recursive_mutex* mutex = nullptr;
};

NamedLock* NamedLock_Create(NamedLock* holder, const char* name);
bool NamedLock_Init(NamedLock* holder, const char* name);
bool NamedLock_Enter(NamedLock* holder);
void NamedLock_Leave(NamedLock* holder);
void NamedLock_Destroy(NamedLock* holder);

// Scoped hold of a named lock.
class NamedLockGuard {
public:
    explicit NamedLockGuard(NamedLock* lock) : lock_(lock) { NamedLock_Enter(lock_); }
    ~NamedLockGuard() { NamedLock_Leave(lock_); }
    NamedLockGuard(const NamedLockGuard&) = delete;
    NamedLockGuard& operator=(const NamedLockGuard&) = delete;

private:
    NamedLock* lock_;
};
