// The collector under churn: 1,000,000 small structs (four members each) are
// made and dropped over 1,000 frames of 1,000, beside a live set of 10,000
// structs, with one collector step per frame at the default time budget.
// Reports the structs made per second, the longest step (the per-frame
// pause) and the fresh memory taken, with the collector thread on and off;
// the peer makes and drops the same records as std::shared_ptr. The structs
// are made once with their cells written directly and once as the runner's
// struct literal makes them (each member stored by the variable layer's
// write, as the interpreter's and the compiled code's literal stores are).
// After the table it prints each churn time as a multiple of the peer's.
#include "bench_ratios.h"
#include "core/variable_access.h"
#include "value/gc.h"
#include "value/gc_thread.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/variables.h"

#include "platform/timer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 1000;
constexpr int kPerFrame = 1000;
constexpr int kLive = 10000;

struct Ids {
    int x, y, hp, next;
};

TBObjectBase* MakeStruct(const Ids& ids, TBObjectBase* next, double i)
{
    TBObjectBase* o = Struct_NewObject();
    RValue_FromReal(TBObjectBase_GetOwnRef(o, ids.x), i);
    RValue_FromReal(TBObjectBase_GetOwnRef(o, ids.y), -i);
    RValue_FromReal(TBObjectBase_GetOwnRef(o, ids.hp), 100);
    RValue* link = TBObjectBase_GetOwnRef(o, ids.next);
    if (next != nullptr) {
        RValue_FromCachedObject(link, next);
        GC_WriteBarrier(o, next);
    } else {
        RValue_Set(link, KIND_UNDEFINED, 0);
    }
    return o;
}

// The same struct through the variable layer: each store looks for the own
// member, then for an accessor on the prototype chain, then makes the member.
TBObjectBase* MakeStructByWrites(const Ids& ids, TBObjectBase* next, double i)
{
    RValue made;
    RValue_Set(&made, KIND_UNDEFINED, 0);
    Struct_CreateObject(&made);
    TBObjectBase* o = made.obj;
    RValue v;
    RValue_FromReal(&v, i);
    Variable_Write(o, ids.x, INT_MIN, &v);
    RValue_FromReal(&v, -i);
    Variable_Write(o, ids.y, INT_MIN, &v);
    RValue_FromReal(&v, 100);
    Variable_Write(o, ids.hp, INT_MIN, &v);
    if (next != nullptr)
        RValue_FromCachedObject(&v, next);
    else
        RValue_Set(&v, KIND_UNDEFINED, 0);
    Variable_Write(o, ids.next, INT_MIN, &v);
    return o;
}

using MakeFunction = TBObjectBase* (*)(const Ids&, TBObjectBase*, double);

void RunChurn(benchmark::State& state, MakeFunction makeStruct)
{
    bool thread = state.range(0) != 0;
    Memory_Preinit(); // the memory manager's pools, as the runner starts them
    Variable_InitNameTables(0, 0, 0);
    GC_DestroyAll();
    GC_SetNewObjectGeneration(4);
    GC_CreateGlobalObject(0);
    GC_SetNewObjectGeneration(0);
    g_GCThreadOption = thread;
    if (thread) {
        GC_SetGameSpeed(5000); // the thread follows the frame period: frames here take about 200 us
        GC_StartThread();
    }
    Ids ids{Variable_SlotForName(nullptr, "x"), Variable_SlotForName(nullptr, "y"), Variable_SlotForName(nullptr, "hp"),
            Variable_SlotForName(nullptr, "next")};

    // The live set hangs off a holder in the root container.
    TBObjectBase* holder = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    GC_AddRootObject(holder);
    TBObjectBase* live = nullptr;
    for (int i = 0; i < kLive; ++i)
        live = makeStruct(ids, live, i);
    holder->AddObject("live", live, 7);

    int64_t longest = 0;
    int64_t made = 0;
    int64_t heapBefore = Memory_HeapBytes();
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            TBObjectBase* chain = nullptr;
            for (int i = 0; i < kPerFrame; ++i)
                chain = makeStruct(ids, chain, i);
            holder->AddObject("frame", chain, 7); // lives one frame
            made += kPerFrame;
            int64_t start = Platform_CounterRead();
            GC_Step(-1);
            longest = std::max(longest, Platform_CounterRead() - start);
        }
    }
    state.counters["structs_per_s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
    state.counters["longest_step_us"] = static_cast<double>(longest) / 1000.0;
    // Fresh memory taken while timed (pool pages are kept once made): objects
    // waiting to be reused cost new pages, slow to touch the first time.
    state.counters["new_heap_mb"] = static_cast<double>(Memory_HeapBytes() - heapBefore) / (1 << 20);

    GC_StopThread();
    GC_DestroyAll();
    Variable_FreeNameTables();
    GC_SetGameSpeed(60);
}
void BM_StructChurn(benchmark::State& state)
{
    RunChurn(state, MakeStruct);
}
BENCHMARK(BM_StructChurn)->ArgName("thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StructChurnByWrites(benchmark::State& state)
{
    RunChurn(state, MakeStructByWrites);
}
BENCHMARK(BM_StructChurnByWrites)->ArgName("thread")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the same records as reference-counted C++ objects. It leaves out
// members reached by name, values of any kind and cycles (which reference
// counting never frees). It also never looks at a record that lives on: the
// collector's choice of the next generation runs generations 0, 1, 2 and 3
// in turn here (a pass of generation 0 frees nothing, as the frame's structs
// are all alive when it runs, and the rate that this sets makes each pass of
// 1 and 2 choose the next generation up), and each pass of 2 and 3 marks the
// 10,000 live structs again (they stay in generation 2: only a pass of 4
// moves objects past it): 5 marks of them for every struct made. Made while the
// game loads, in generation 4, they are never marked, and the same churn
// takes 0.6-0.8 of the time (the share grows with the memory traffic of
// other programs on the machine).
struct Record {
    double x, y, hp;
    std::shared_ptr<Record> next;
};

void BM_SharedPtrPeer(benchmark::State& state)
{
    std::shared_ptr<Record> live;
    for (int i = 0; i < kLive; ++i)
        live = std::make_shared<Record>(Record{double(i), -double(i), 100, live});
    int64_t made = 0;
    std::shared_ptr<Record> previous;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            std::shared_ptr<Record> chain;
            for (int i = 0; i < kPerFrame; ++i)
                chain = std::make_shared<Record>(Record{double(i), -double(i), 100, std::move(chain)});
            // Dropping a long chain recursively would overflow the stack: unlink it.
            while (previous != nullptr)
                previous = std::move(previous->next);
            previous = std::move(chain);
            made += kPerFrame;
        }
    }
    while (previous != nullptr)
        previous = std::move(previous->next);
    while (live != nullptr)
        live = std::move(live->next);
    state.counters["structs_per_s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SharedPtrPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const BenchRatioPair pairs[] = {
        {"churn, thread off", "BM_StructChurn/thread:0/iterations:3", "BM_SharedPtrPeer/iterations:3"},
        {"churn, thread on", "BM_StructChurn/thread:1/iterations:3", "BM_SharedPtrPeer/iterations:3"},
        {"churn by member writes, thread off", "BM_StructChurnByWrites/thread:0/iterations:3",
         "BM_SharedPtrPeer/iterations:3"},
    };
    return Bench_RunWithRatios(argc, argv, "collector time / shared_ptr time (1,000,000 structs)", pairs);
}
