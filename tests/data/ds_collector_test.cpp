// Containers and the collector: a struct or array held only by a container
// lives through collections through the container's proxy, and becomes
// collectable once the container lets go.
#include "ds_support.h"

#include "value/object_support.h"

#include <vector>

namespace {
class DsCollector : public CollectorTest {
protected:
    DsCollector() { DS_FreeTables(); }
    ~DsCollector() override { DS_FreeTables(); } // before the collector frees the proxies

    static RValue StructValue(TBObjectBase* o)
    {
        RValue v;
        RValue_FromCachedObject(&v, o);
        return v;
    }
    static void Collect()
    {
        for (int i = 0; i < 3; ++i)
            GC_Step(4);
    }
};
} // namespace

TEST_F(DsCollector, EveryKindKeepsWhatItHoldsAlive)
{
    struct Kind {
        const char* name;
        int code;
        void (*store)(const RValue* v);
        void (*release)();
        DS_GCProxy* (*proxy)();
    };
    static CDS_List list;
    static CDS_Map map;
    static CDS_Grid grid(2, 2);
    static CDS_Stack stack;
    static CDS_Queue queue;
    static CDS_Priority priority;
    const Kind kinds[] = {
        {"list", DS_KIND_LIST, [](const RValue* v) { list.Add(v); }, [] { list.Clear(); }, [] { return list.proxy; }},
        {"map", DS_KIND_MAP, [](const RValue* v) { map.Replace(DsValue("k").Ptr(), v); }, [] { map.Clear(); }, [] { return map.proxy; }},
        {"grid", DS_KIND_GRID, [](const RValue* v) { grid.CellOperation(0, DS_GRID_SET, 1, 1, v); },
         [] { grid.Clear(DsValue(0).Ptr()); }, [] { return grid.proxy; }},
        {"stack", DS_KIND_STACK, [](const RValue* v) { stack.Push(v); }, [] { stack.Clear(); }, [] { return stack.proxy; }},
        {"queue", DS_KIND_QUEUE, [](const RValue* v) { queue.Enqueue(v); }, [] { queue.Clear(); }, [] { return queue.proxy; }},
        {"priority", DS_KIND_PRIORITY, [](const RValue* v) { priority.Add(DsValue(1).Ptr(), v); }, [] { priority.Clear(); },
         [] { return priority.proxy; }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        k.store(DsValue("text").Ptr());
        EXPECT_EQ(k.proxy(), nullptr); // strings need no proxy
        TBObjectBase* s = NewStruct();
        CWeakRef* w = Watch(s);
        RValue v = StructValue(s);
        k.store(&v);
        ASSERT_NE(k.proxy(), nullptr);
        EXPECT_EQ(DS_Proxy_Kind(k.proxy()), k.code);
        Collect();
        EXPECT_TRUE(Alive(w));
        k.release();
        if (k.code == DS_KIND_GRID) // a grid keeps its proxy when its cells change
            EXPECT_NE(k.proxy(), nullptr);
        else
            EXPECT_EQ(k.proxy(), nullptr);
        Collect();
        EXPECT_FALSE(Alive(w));
    }
    list.Assign(nullptr);
    map.Clear();
    grid.FreeCells();
}

TEST_F(DsCollector, ReadArraysLiveInTheirContainer)
{
    CDS_List source;
    RValue arr;
    RValue_Set(&arr, KIND_ARRAY, 0);
    arr.arr = RefArray_Create();
    CWeakRef* w = Watch(arr.arr);
    source.Add(&arr);
    RValue_FreeIfRef(&arr);
    std::string text = source.WriteToString();
    source.Clear();
    Collect();
    EXPECT_FALSE(Alive(w));

    CDS_List read;
    ASSERT_TRUE(read.ReadFromString(text.c_str(), false));
    ASSERT_NE(read.proxy, nullptr);
    CWeakRef* w2 = Watch(read.items[0].arr);
    Collect();
    EXPECT_TRUE(Alive(w2));
    read.Clear();
    Collect();
    EXPECT_FALSE(Alive(w2));
}

// A struct made after its map's proxy has grown old, held by nothing but the
// map: it lives through every kind of pass (the store's barrier makes it a
// root of its generation), also one stored while an incremental pass is under
// way, and goes once the map lets go.
TEST_F(DsCollector, AYoungStructHeldOnlyByAnOldMapSurvivesEveryPass)
{
    CDS_Map map;
    RValue first = StructValue(NewStruct());
    map.Replace(DsValue("first").Ptr(), &first); // makes the proxy
    Collect();
    ASSERT_NE(map.proxy, nullptr);
    ASSERT_GE(DS_Proxy_Object(map.proxy)->generation, 2);

    std::vector<CWeakRef*> watches;
    auto store = [&](const char* key) {
        TBObjectBase* young = NewStruct();
        watches.push_back(Watch(young));
        RValue v = StructValue(young);
        map.Replace(DsValue(key).Ptr(), &v);
    };
    store("after a collection");
    GC_SetTimeBudget(0);
    for (int i = 0; i < 3000; ++i) // work for several steps of a pass with no budget
        Watch(NewStruct());
    GC_Step(-1);
    ASSERT_TRUE(GC_PassInProgress());
    store("during a pass");
    for (int pass : {-1, 0, 1, -1, 0, 2, -1, 3, 0}) {
        if (pass < 0) {
            while (GC_PassInProgress())
                GC_Step(-1);
            GC_Step(-1);
        } else {
            GC_Step(pass);
        }
        for (size_t w = 0; w < watches.size(); ++w)
            ASSERT_TRUE(Alive(watches[w])) << "pass " << pass << ", watch " << w;
    }
    map.Clear();
    Collect();
    for (CWeakRef* w : watches)
        EXPECT_FALSE(Alive(w));
}
