// Calls from the game's code: the conventions between the game's native
// functions and the runner (the call-stack frame, the current array owner,
// argument blocks), and the runner's entry points that the game's code calls
// for everything that is not a direct native call: built-ins by index,
// extension functions by id, methods and function numbers held in values,
// method values, static structs, prototype links, member cells and
// with-blocks.
#pragma once

#include "code/builtin_functions.h"
#include "value/callstack.h"
#include "value/hash_map.h"
#include "value/object.h"
#include "value/rvalue.h"

#include <cstdint>

// --- prologue and epilogue ------------------------------------------------------------------
// Entry: save the array owner, push the frame, make self the array owner,
// (script functions) build the argument block and set the result to
// undefined. Exit, also by an exception: free the block, pop the frame,
// restore the owner.
inline void* CurrentSelf_Save() { return g_CurrentArrayOwner; }
inline void CurrentSelf_Restore(void* owner) { g_CurrentArrayOwner = owner; }

// A script function's own arguments: the larger of the passed and the
// declared count; values past the passed ones are undefined. Up to kInline
// of them lie in the block itself (the script's frame, on the stack): most
// calls pass a few, and a block taken from the pools and given back at every
// call was most of a game frame's frees after the kit's own.
struct ScriptArgs {
    static constexpr int32_t kInline = 8;
    int32_t count = 0;
    RValue** pointers = nullptr; // count pointers, then the count values (inline, or one allocation)
    RValue* inlinePointers[kInline];
    alignas(RValue) unsigned char inlineValues[kInline * sizeof(RValue)];

    ScriptArgs() = default;
    ScriptArgs(const ScriptArgs&) = delete; // the pointers may point into the block
    ScriptArgs& operator=(const ScriptArgs&) = delete;
};
void ScriptArgs_Build(ScriptArgs* block, int32_t passed, int32_t declared, RValue** args);
// Releases every value, resets it to undefined and frees the allocation (if any).
void ScriptArgs_Free(ScriptArgs* block);
// Argument i: the block's, or a shared undefined value at or past its count.
RValue* ScriptArgs_Get(const ScriptArgs* block, int32_t i);

// Frees the argument block and restores the frame and the array owner when a
// function of the game's code leaves, by return or by an exception.
class ScriptFunctionScope {
public:
    ScriptFunctionScope(TBObjectBase* self, const char* name, StackFrame* frame, ScriptArgs* args = nullptr)
        : owner_(CurrentSelf_Save()), frame_(frame), args_(args)
    {
        StackFrame_Push(frame, name, 0);
        g_CurrentArrayOwner = self;
    }
    ~ScriptFunctionScope()
    {
        if (args_ != nullptr)
            ScriptArgs_Free(args_);
        StackFrame_Pop(frame_);
        CurrentSelf_Restore(owner_);
    }
    ScriptFunctionScope(const ScriptFunctionScope&) = delete;
    ScriptFunctionScope& operator=(const ScriptFunctionScope&) = delete;

private:
    void* owner_;
    StackFrame* frame_;
    ScriptArgs* args_;
};

// Pointers to the values of a contiguous argument array, as the script shape
// takes them: on the stack up to 16, else one allocation freed also when the
// callee throws.
class ArgumentPointers {
public:
    ArgumentPointers(RValue* args, int32_t count);
    ~ArgumentPointers();
    ArgumentPointers(const ArgumentPointers&) = delete;
    ArgumentPointers& operator=(const ArgumentPointers&) = delete;
    RValue** Get() { return pointers_; }

private:
    RValue* small_[16];
    RValue** pointers_;
};

// --- calls ----------------------------------------------------------------------------------
// A built-in by its id (not checked): the arguments as a bitwise copy, the
// result undefined on entry, the current built-in name its own while it runs.
RValue* Call_BuiltinFunction(TBObjectBase* self, TBObjectBase* other, RValue* result, int32_t argc, int32_t index,
                             RValue** args);
// An extension function by id (500000 + its index), with proper copies of the arguments.
RValue* Call_ExtensionFunction(TBObjectBase* self, TBObjectBase* other, RValue* result, int32_t argc, int32_t id,
                               RValue** args);
// A callable value: a method, or a number naming a built-in or a script.
RValue* Call_Method(TBObjectBase* self, TBObjectBase* other, RValue* result, int32_t argc, const RValue* callee,
                    RValue** args);

// --- values that call ------------------------------------------------------------------------
// Makes the value a new method for a native function of the game's script
// shape, bound to `bound` when given. A function that belongs to a script
// gets the script's static struct and, for a constructor, the constructor flag.
void Method_Create(RValue* value, ScriptRoutine function, TBObjectBase* bound);
inline void MethodValue_Make(RValue* value, ScriptRoutine function, TBObjectBase* bound)
{
    Method_Create(value, function, bound);
}
// Makes the value a new method that calls what `method` calls (its code,
// routine, environment and constructor role), bound to `bound`.
void Method_Rebind(RValue* value, const CScriptRef* method, TBObjectBase* bound);
// A new empty static struct: extensible, the shared Object prototype, the
// default own-member lookup, a collector root.
TBObjectBase* MethodObject_Create(const char* className);
// Makes the value a new empty struct, or a new empty method object.
void RValue_NewStruct(RValue* value);
void RValue_NewScriptRef(RValue* value);
void TBObjectBase_SetPrototype(TBObjectBase* object, TBObjectBase* prototype);
// The member's cell through the prototype chain, or the own cell (made when absent).
inline RValue* Member_GetRef(TBObjectBase* object, int id) { return object->GetMemberRef(id); }
inline RValue* Member_GetOwnRef(TBObjectBase* object, int id) { return object->GetOwnMemberRef(id); }

// The slot count of new structs: the game data's instance-variable count.
extern int32_t g_InstanceVariableCount;

// --- with-blocks -----------------------------------------------------------------------------
struct WithBlock {
    TBObjectBase* savedSelf = nullptr;
    TBObjectBase* savedOther = nullptr;
    TBObjectBase** list = nullptr;   // entry 0 is null and ends the iteration
    TBObjectBase** cursor = nullptr; // the entry that self holds now
};
// Begins a with-statement over a target; answers the number of iterations
// (0 or less: the body does not run) with self and other set for the first.
int32_t WithBlock_Begin(WithBlock* block, TBObjectBase** self, TBObjectBase** other, const RValue* target);
// The next instance as self; false at the end.
bool WithBlock_Next(WithBlock* block, TBObjectBase** self);
// Frees the list and restores self and other.
void WithBlock_End(WithBlock* block, TBObjectBase** self, TBObjectBase** other);
// Frees a block's list (the exception path).
void FreeOwnedBlock(WithBlock* block);

// What with-blocks ask of the instances and rooms; until those are filled
// no instance exists.
struct WithHooks {
    // The running room's active instances, in list order.
    void (*roomInstances)(CGrowList<TBObjectBase*>* out);
    // The active instance with that id, or null.
    TBObjectBase* (*findInstance)(int32_t id);
    // The active instances of an object and its descendants: its all-instances
    // list, then the instances of the two pending lists whose object is it or
    // descends from it (an instance may come twice).
    void (*objectInstances)(int32_t objectIndex, CGrowList<TBObjectBase*>* out);
};
extern WithHooks g_WithHooks;

// Fills the value layer's hooks that this module answers (method calls, the
// built-in count, script existence). Called once at start-up.
void Calls_InitHooks();
