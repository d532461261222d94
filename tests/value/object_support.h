// Fixtures of the object and collector tests: fresh name tables, a fresh
// collector with the global object and its root container, weak references
// as probes of whether an object still lives.
#pragma once

#include "value_support.h"

#include "value/gc.h"
#include "value/gc_thread.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <string>

class CollectorTest : public ::testing::Test {
protected:
    CollectorTest()
    {
        Variable_InitNameTables(0, 0, 0);
        GC_DestroyAll();
        g_GCSettings = GCSettings{};
        g_GCThreadOption = true;
        GC_SetThreadInUse(true);
        // As while the game data loads: the global object lives in generation 4.
        GC_SetNewObjectGeneration(4);
        GC_CreateGlobalObject(0);
        GC_SetNewObjectGeneration(0);
    }
    ~CollectorTest() override
    {
        GC_StopThread();
        GC_DestroyAll();
        Variable_FreeNameTables();
        g_ObjectHooks = {};
        g_GCHooks = {};
        g_GCThreadOption = true;
        GC_SetThreadInUse(true);
    }

    // A plain struct of class "Object".
    static TBObjectBase* NewStruct()
    {
        TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(o);
        return o;
    }

    // A weak reference kept alive through the root container: it reads
    // whether its target still lives without keeping it alive.
    static CWeakRef* Watch(TBObjectBase* target)
    {
        auto* w = new CWeakRef();
        w->SetTarget(target);
        GC_AddRootObject(w);
        return w;
    }
    static bool Alive(const CWeakRef* w) { return w->target != nullptr; }

    // Roots an object through a young holder, so that dropping it later
    // leaves no remembered-set entry behind.
    TBObjectBase* Holder()
    {
        if (holder_ == nullptr) {
            holder_ = NewStruct();
            GC_AddRootObject(holder_);
        }
        return holder_;
    }
    void Hold(const char* name, TBObjectBase* o) { Holder()->AddObject(name, o, 7); }
    // A new plain struct, held under the name, with that prototype when one is given.
    TBObjectBase* HeldStruct(const char* name, TBObjectBase* prototype = nullptr)
    {
        TBObjectBase* o = NewStruct();
        if (prototype != nullptr)
            o->prototype = prototype;
        Hold(name, o);
        return o;
    }
    void Drop(const char* name) { Holder()->AddInt(name, 0, 7); }

    static int Id(const char* name) { return Variable_SlotForName(nullptr, name); }

    // Runs unforced steps until the pass that the first one starts has ended; answers the steps taken.
    static int FinishPass(int limit = 100000)
    {
        int steps = 0;
        do {
            GC_Step(-1);
            ++steps;
        } while (GC_PassInProgress() && steps < limit);
        return steps;
    }

    ReporterState reporter_;
    TBObjectBase* holder_ = nullptr;
};
