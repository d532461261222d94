// The collector proxy of a container: a root object whose Mark marks the
// values its container holds, so arrays, structs and methods kept only in
// containers stay alive. Containers are owned by their slot tables, never
// collected; a detached proxy is left for the collector to free.
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queue.h"
#include "data/ds_value.h"
#include "value/gc.h"
#include "value/object.h"

struct DS_GCProxy final : TBObjectBase {
    DS_GCProxy(int kind, void* container) : TBObjectBase(0, kMemberKindUnset), kind(kind), container(container)
    {
        GC_EnterObject(this); // table index, generation and its index range
        objectKind = kObjectKindContainer;
        GC_AddRootObject(this);
    }
    bool Mark(uint32_t* bitmap, int bits) override;

    int kind;        // DSKind, -1 once detached
    void* container; // null once detached
};

namespace {
void MarkValues(const RValue* items, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        GC_MarkValue(&items[i]);
}
} // namespace

bool DS_GCProxy::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    switch (kind) {
    case DS_KIND_MAP:
        static_cast<CDS_Map*>(container)->ForEach([](const DS_MapEntry& e) {
            GC_MarkValue(&e.key);
            GC_MarkValue(&e.value);
        });
        break;
    case DS_KIND_LIST: {
        auto* l = static_cast<CDS_List*>(container);
        MarkValues(l->items, l->count);
        break;
    }
    case DS_KIND_STACK: {
        auto* s = static_cast<CDS_Stack*>(container);
        MarkValues(s->items, s->count);
        break;
    }
    case DS_KIND_QUEUE: {
        auto* q = static_cast<CDS_Queue*>(container);
        MarkValues(q->items + q->head, q->tail - q->head);
        break;
    }
    case DS_KIND_GRID: {
        auto* g = static_cast<CDS_Grid*>(container);
        if (g->boxed > 0) // plain numbers hold no references
            MarkValues(g->boxes, g->CellCount());
        break;
    }
    case DS_KIND_PRIORITY: {
        auto* p = static_cast<CDS_Priority*>(container);
        MarkValues(p->values, p->count);
        MarkValues(p->priorities, p->count);
        break;
    }
    default: // detached
        break;
    }
    return true;
}

DS_GCProxy* DS_Proxy_Create(int kind, void* container) { return new DS_GCProxy(kind, container); }

void DS_Proxy_Detach(DS_GCProxy** proxy)
{
    DS_GCProxy* p = *proxy;
    if (p == nullptr)
        return;
    p->kind = -1;
    p->container = nullptr;
    GC_RemoveRootObject(p);
    *proxy = nullptr;
}

TBObjectBase* DS_Proxy_Object(DS_GCProxy* proxy) { return proxy; }
int DS_Proxy_Kind(const DS_GCProxy* proxy) { return proxy != nullptr ? proxy->kind : -1; }
