#include "value/named_lock.h"

NamedLock* NamedLock_Create(NamedLock* holder, const char* name)
{
    NamedLock_Init(holder, name);
    return holder;
}

bool NamedLock_Init(NamedLock* holder, const char* /*name*/)
{
    holder->mutex = new std::recursive_mutex();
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
    delete holder->mutex;
    holder->mutex = nullptr;
}
