#include "value/gc.h"

#include "value/memory.h"

#include <cstring>

// Minimal body until the collector exists: with nothing collected there are
// no generations to keep apart and no pass to keep marks for.
void GC_WriteBarrier(TBObjectBase*, TBObjectBase*)
{
}

// The context stack: a growable stack (doubling from 1), main thread only.
namespace {
TBObjectBase** g_Context = nullptr;
int g_ContextCount = 0;
int g_ContextCapacity = 0;
} // namespace

void GCContext_Push(TBObjectBase* object)
{
    if (g_ContextCount == g_ContextCapacity) {
        int capacity = g_ContextCapacity != 0 ? g_ContextCapacity * 2 : 1;
        void* grown = Memory_Realloc(g_Context, sizeof(TBObjectBase*) * capacity, MEM_HERE);
        if (grown == nullptr)
            return;
        g_Context = static_cast<TBObjectBase**>(grown);
        g_ContextCapacity = capacity;
    }
    g_Context[g_ContextCount++] = object;
}

void GCContext_Pop(int count)
{
    if (count <= 0)
        return;
    g_ContextCount = count < g_ContextCount ? g_ContextCount - count : 0;
}

void GCContext_PopOne()
{
    GCContext_Pop(1);
}

TBObjectBase* GCContext_Top()
{
    return g_ContextCount > 0 ? g_Context[g_ContextCount - 1] : nullptr;
}
