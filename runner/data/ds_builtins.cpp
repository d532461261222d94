#include "data/ds_builtins.h"

#include "code/builtin_functions.h"
#include "data/ds_builtin_support.h"

namespace {

// --- common -----------------------------------------------------------------------------
void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) { DS_SetPrecision(RValue_GetDoubleArg(args, 0)); }

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    int32_t index = RValue_GetInt32Arg(args, 0);
    int32_t kind = RValue_GetInt32Arg(args, 1);
    DS_ResultReal(result, DS_Exists(index, kind) ? 1 : 0);
}

// Stacks, queues, priority queues and grids: a freed index is reported too.
template <class T>
void F_DestroyStrict(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t id = RValue_GetInt32Arg(args, 0);
    if (DS_Table<T>().Get(id) == nullptr) {
        Error_Report("%s", kDSNoSuchIndex);
        return;
    }
    delete DS_Table<T>().Take(id);
}

// --- stacks -----------------------------------------------------------------------------
void F_DsStackPop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* s = DS_Arg<CDS_Stack>(args, 0)) {
        RValue_Reset(&result);
        s->Pop(&result); // the value moves into the result
    }
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* s = DS_Arg<CDS_Stack>(args, 0))
        if (RValue* top = s->Top())
            DS_ResultCopy(result, top);
}

// --- queues -----------------------------------------------------------------------------
void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* q = DS_Arg<CDS_Queue>(args, 0)) {
        RValue_Reset(&result);
        q->Dequeue(&result);
    }
}

template <RValue* (CDS_Queue::*End)()>
void F_QueueEnd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* q = DS_Arg<CDS_Queue>(args, 0))
        if (RValue* v = (q->*End)())
            DS_ResultCopy(result, v);
}

// --- priority queues --------------------------------------------------------------------
void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* p = DS_Arg<CDS_Priority>(args, 0))
        p->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* p = DS_Arg<CDS_Priority>(args, 0))
        p->ChangePriority(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* p = DS_Arg<CDS_Priority>(args, 0))
        if (RValue* priority = p->FindPriority(&args[1]))
            DS_ResultCopy(result, priority);
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* p = DS_Arg<CDS_Priority>(args, 0))
        p->DeleteValue(&args[1]);
}

template <void (CDS_Priority::*Delete)(RValue*)>
void F_PriorityDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* p = DS_Arg<CDS_Priority>(args, 0)) {
        RValue_Reset(&result);
        (p->*Delete)(&result); // the number 0 when empty
    }
}

template <RValue* (CDS_Priority::*Find)()>
void F_PriorityFind(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* p = DS_Arg<CDS_Priority>(args, 0))
        if (RValue* v = (p->*Find)())
            DS_ResultCopy(result, v);
}

// The flag is the third argument, when given, read as a boolean.
void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* p = DS_Arg<CDS_Priority>(args, 0);
    if (p == nullptr || argc < 2)
        return;
    bool legacy = argc == 3 && RValue_GetBoolArg(args, 2);
    p->ReadFromString(RValue_GetStringArg(args, 1), legacy);
}

const BuiltinFunctionDef kCommonFunctions[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
};

const BuiltinFunctionDef kStackFunctions[] = {
    {"ds_stack_create", DS_Create<CDS_Stack>, 0},
    {"ds_stack_destroy", F_DestroyStrict<CDS_Stack>, 1},
    {"ds_stack_clear", DS_Clear<CDS_Stack>, 1},
    {"ds_stack_copy", DS_Copy<CDS_Stack>, 2},
    {"ds_stack_size", DS_Size<CDS_Stack>, 1},
    {"ds_stack_empty", DS_Empty<CDS_Stack>, 1},
    {"ds_stack_push", DS_PutEach<CDS_Stack, &CDS_Stack::Push, true>, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", DS_Write<CDS_Stack>, 1},
    {"ds_stack_read", DS_Read<CDS_Stack>, 2},
};

const BuiltinFunctionDef kQueueFunctions[] = {
    {"ds_queue_create", DS_Create<CDS_Queue>, 0},
    {"ds_queue_destroy", F_DestroyStrict<CDS_Queue>, 1},
    {"ds_queue_clear", DS_Clear<CDS_Queue>, 1},
    {"ds_queue_copy", DS_Copy<CDS_Queue>, 2},
    {"ds_queue_size", DS_Size<CDS_Queue>, 1},
    {"ds_queue_empty", DS_Empty<CDS_Queue>, 1},
    {"ds_queue_enqueue", DS_PutEach<CDS_Queue, &CDS_Queue::Enqueue, false>, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_QueueEnd<&CDS_Queue::Head>, 1},
    {"ds_queue_tail", F_QueueEnd<&CDS_Queue::Tail>, 1},
    {"ds_queue_write", DS_Write<CDS_Queue>, 1},
    {"ds_queue_read", DS_Read<CDS_Queue>, 2},
};

const BuiltinFunctionDef kPriorityFunctions[] = {
    {"ds_priority_create", DS_Create<CDS_Priority>, 0},
    {"ds_priority_destroy", F_DestroyStrict<CDS_Priority>, 1},
    {"ds_priority_clear", DS_Clear<CDS_Priority>, 1},
    {"ds_priority_copy", DS_Copy<CDS_Priority>, 2},
    {"ds_priority_size", DS_Size<CDS_Priority>, 1},
    {"ds_priority_empty", DS_Empty<CDS_Priority>, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_PriorityDelete<&CDS_Priority::DeleteMin>, 1},
    {"ds_priority_find_min", F_PriorityFind<&CDS_Priority::FindMin>, 1},
    {"ds_priority_delete_max", F_PriorityDelete<&CDS_Priority::DeleteMax>, 1},
    {"ds_priority_find_max", F_PriorityFind<&CDS_Priority::FindMax>, 1},
    {"ds_priority_write", DS_Write<CDS_Priority>, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
};

} // namespace

void DS_RegisterFunctions()
{
    BuiltinFunction_RegisterAll(kCommonFunctions);
    BuiltinFunction_RegisterAll(kStackFunctions);
    BuiltinFunction_RegisterAll(kQueueFunctions);
    BuiltinFunction_RegisterAll(kDSListFunctions);
    BuiltinFunction_RegisterAll(kDSMapFunctions);
    BuiltinFunction_RegisterAll(kPriorityFunctions);
    BuiltinFunction_RegisterAll(kDSGridFunctions);
}
