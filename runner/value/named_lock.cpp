#include "value/named_lock.h"

#include <cstdlib>
#include <new>

NamedLock* NamedLock_Create(NamedLock* holder, const char* name)
{
    NamedLock_Init(holder, name);
    return holder;
}

// The lock lives on the C heap, not behind operator new: the memory manager
// that operator new goes through takes these locks itself.
bool NamedLock_Init(NamedLock* holder, const char* /*name*/)
{
    void* storage = std::malloc(sizeof(std::recursive_mutex));
    if (storage == nullptr)
        return false;
    holder->mutex = ::new (storage) std::recursive_mutex();
    return true;
}

bool NamedLock_Enter(NamedLock* holder)
{
    holder->mutex->lock();
    return true;
}

void NamedLock_Leave(NamedLock* holder)
{
    holder->mutex->unlock();
}

void NamedLock_Destroy(NamedLock* holder)
{
    if (holder->mutex == nullptr)
        return;
    holder->mutex->~recursive_mutex();
    std::free(holder->mutex);
    holder->mutex = nullptr;
}
