// What the value layer needs of the garbage collector: the write barrier and
// the context stack that names the container of generic value stores.
#pragma once

struct TBObjectBase;

// Called whenever an object reference is stored into another object.
void GC_WriteBarrier(TBObjectBase* container, TBObjectBase* object);

void GCContext_Push(TBObjectBase* object);
void GCContext_Pop(int count);
void GCContext_PopOne();
TBObjectBase* GCContext_Top(); // null when empty

// Pops the context stack when a store leaves its scope, also by an exception.
class GCContextScope {
public:
    explicit GCContextScope(TBObjectBase* object) { GCContext_Push(object); }
    ~GCContextScope() { GCContext_PopOne(); }
    GCContextScope(const GCContextScope&) = delete;
    GCContextScope& operator=(const GCContextScope&) = delete;
};
