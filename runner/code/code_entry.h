// Code entries: every piece of the game's code that the runner starts by
// itself (an event, a creation code, a global script, a script function, a
// code index of the game data) is a CCode bound to a native function of the
// compiled game, to byte code from the game data, or to a constant value.
// Also the global list of entries, the code table of the placed instances'
// creation codes, and the one routine that runs an entry.
#pragma once

#include "code/compiled_game.h"
#include "code/profiler.h"
#include "value/rvalue.h"
#include "value/slab.h"

#include <cstdint>

// Operand bytes of a byte-code value type (the first type of an instruction).
int VM_ValueTypeSize(uint32_t type);

struct VMPrepared;
struct VMInstruction;
struct VMFused;

// One entry's byte code, pointing into the game image (or owned), and its
// prepared form, made by the interpreter on the first run.
struct VMBuffer {
    VMBuffer(const uint8_t* code, int32_t size, int32_t localCount, int32_t argumentWord, bool inImage);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    // Frees the prepared form.
    void ReleasePrepared();

    const uint8_t* code;
    int32_t size;        // bytes
    int32_t localCount;
    int32_t argumentWord;
    bool inImage;        // the code lies inside the game image and is not freed
    VMPrepared* prepared = nullptr;
};

class CCode {
public:
    // An entry for a code index (its top bit is kept as argument flag bit 31)
    // of construction kind `kind` (0 and 1 are code, 2 a constant value).
    CCode(int32_t index, int32_t kind);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // The entry's struct of static variables, made on the first request
    // (class "[[Method]]", the shared Object prototype, a collector root).
    TBObjectBase* GetStaticStruct();

    CCode* next = nullptr;       // the global list of entries
    CCode* previous = nullptr;   // its link back, for the unlink
    int32_t kind = 0;            // construction kind + 1: 1 and 2 code, 3 a constant value
    uint8_t constructed = 0;     // 1 once built; nothing reads it
    const char* source = "";     // compiled: the empty text; byte code: the debug file's source, or null
    uint64_t state[2] = {};      // further state, zero at construction
    RValue constant;             // unset; copied into the result for kind 3
    VMBuffer* byteCode = nullptr;  // owned; null for compiled entries
    VMBuffer* lineTable = nullptr; // the debug record's words; null for compiled entries
    const char* source2 = "";
    const char* name = nullptr;  // the compiled-script name, or the CODE record's name
    int32_t index = 0;           // the code index, top bit cleared
    const CompiledScriptEntry* compiled = nullptr;
    int32_t scriptStyle = 0;     // compiled: 1 for script-shaped names; byte code: block offset
    int32_t localCount = 0;
    int32_t argumentCount = 0;
    uint32_t argumentFlags = 0;  // the argument word's top 3 bits; bit 31 the index's top bit
    TBObjectBase* staticStruct = nullptr;
    // Byte code: what the interpreter reaches on a call or a return, filled
    // on the first run or call (the prepared form stays as long as the entry
    // does): the start instruction (null until the first call), the
    // instructions, fused records and prepared form.
    const VMInstruction* vmStart = nullptr;
    const VMInstruction* vmIns = nullptr;
    const VMFused* vmFused = nullptr;
    const VMPrepared* vmPrep = nullptr;
    bool vmUsesLocals = false; // the prepared form's usesLocals, one load nearer
    const char* vmName = nullptr; // the name a call puts in the call-stack list (never null once prepared)
    uint64_t listSerial = 0;      // its place in the global list: entries made later have higher ones
};

// The global list of entries with a non-negative index: head and count.
// A walk of the whole list starts at CodeList_First().
extern CCode* g_pFirstCode;
extern int32_t g_CodeListCount;

// "-oldexec" clears it: code entries then run nothing and report success.
extern bool g_CodeRunnerEnabled;

// The pending error of a run (CodeEntry_Run clears it; nothing sets it while
// the game's code reports its errors as script exceptions).
extern bool g_CodeErrorPending;
const char* Code_PendingErrorText();
void Code_SetPendingError(const char* text); // null clears

// The running entry's arguments, as the built-in variables `argument`,
// `argument0`... and `argument_count` read them. A byte-code run points
// g_CodeArguments at its running function's own (which its calls and
// returns keep, and a growing stack block moves), and Script_RunByIndex
// at what it passes an entry; each puts back what it found. Never null.
struct CodeArguments {
    RValue* args = nullptr;
    int32_t argc = 0;
};
extern const CodeArguments* g_CodeArguments;

// The number of code indices: the compiled-script count, or the CODE list's in byte-code mode.
int32_t Code_Count();

// Runs an entry with self and other into result (null: a scratch value);
// always reports success.
bool CodeEntry_Run(TBObjectBase* self, TBObjectBase* other, CCode* entry, RValue* result);
// Runs it and reports the pending error text when the run fails.
void CodeEntry_RunReported(TBObjectBase* self, TBObjectBase* other, CCode* entry, RValue* result);
// Runs an event's entry with a scratch result, as CodeEntry_RunReported does.
void CodeEntry_RunEventFramed(TBObjectBase* self, TBObjectBase* other, CCode* entry);
// Reports the pending error text and clears it (out of line: rarely taken).
[[gnu::cold]] void CodeEntry_ReportPendingError();
// Runs an event's entry (no result wanted) as CodeEntry_RunReported does;
// one bound to a native event function is called straight. Inline: event
// dispatch runs it for every instance, and a native event with the profiler
// off has nothing of CodeEntry_Run's frame (the scratch result, the profile
// sample) to do.
// The native event function an entry of a compiled event is bound to,
// null for any other entry (an entry's fields are its construction's, so a
// pass over many instances may keep the answer as long as it keeps the entry).
inline EventRoutine CodeEntry_NativeEvent(const CCode* entry)
{
    return entry->compiled != nullptr && entry->scriptStyle == 0 && (entry->kind == 1 || entry->kind == 2)
               ? entry->compiled->function.event
               : nullptr;
}
// Whether an entry whose native event function is `native` (or null) runs
// it directly, without the frame.
inline bool CodeEntry_RunsNative(EventRoutine native)
{
    return native != nullptr && g_CodeRunnerEnabled && !g_ProfilerActive;
}
// The direct run of a native event function (CodeEntry_RunsNative).
inline void CodeEntry_RunNative(TBObjectBase* self, TBObjectBase* other, EventRoutine native)
{
    g_CodeErrorPending = false;
    native(self, other);
    if (g_CodeErrorPending)
        CodeEntry_ReportPendingError();
}
// CodeEntry_RunEvent with the entry's native event function (or null) known.
inline void CodeEntry_RunEventAs(TBObjectBase* self, TBObjectBase* other, CCode* entry, EventRoutine native)
{
    if (CodeEntry_RunsNative(native)) {
        CodeEntry_RunNative(self, other, native);
        return;
    }
    CodeEntry_RunEventFramed(self, other, entry);
}
inline void CodeEntry_RunEvent(TBObjectBase* self, TBObjectBase* other, CCode* entry)
{
    CodeEntry_RunEventAs(self, other, entry, CodeEntry_NativeEvent(entry));
}
// Runs it and makes the result the string "ERROR" when the run fails.
bool CodeEntry_RunOrErrorText(TBObjectBase* self, TBObjectBase* other, CCode* entry, RValue* result);

// Whether code indices get entries: compiled mode, or byte code with a CODE chunk.
bool CodeEntry_HasBodies();

// Entries made on their first use. A compiled entry's slot (a code-table
// position, an object's event) may hold until then a deferred word of what
// the load would have made (most of a game's rooms and objects never run in
// a run); a walk of the whole global list starts at CodeList_First, so that it
// finds every entry where the load would have put it.
// The deferred word for an entry, or null when it is made at once (byte code,
// whose record checks refuse the file; no bodies; -1; the switch off).
CCode* CodeEntry_Defer(int32_t codeIndex, int32_t kind);
inline bool CodeEntry_IsDeferred(const CCode* slot)
{
    return (reinterpret_cast<uintptr_t>(slot) & 1) != 0;
}
// Makes the entry of a deferred word in `slab` (a new block of `room` slots
// when full) and puts it in the list's place the word kept.
CCode* CodeEntry_MakeDeferred(const CCode* deferred, CSlab<CCode>* slab, int32_t room);
// The head of the global list once every deferred entry is made.
CCode* CodeList_First();
// Whether compiled entries wait for their first use (true) or are made at once.
void CodeEntries_SetOnFirstUse(bool onFirstUse);
// The entries other modules keep deferred (the objects' events), made for a list walk.
struct CodeListHooks {
    void (*makeDeferred)();
};
extern CodeListHooks g_CodeListHooks;

// The code table of the rooms' placed instances' creation codes: appends an
// entry for the code index (a null entry for -1, or while there is neither a
// CODE chunk nor compiled mode) and returns its position; a compiled entry is
// deferred to the position's first CodeEntry_Get.
int32_t CodeTable_Add(int32_t codeIndex, int32_t kind);
CCode* CodeEntry_Get(int32_t position); // null at or past the count
// Makes room at once for `count` more positions (a load's rooms set theirs
// aside one room at a time): the block is then not grown and copied per room.
void CodeTable_Expect(int32_t count);
// Sets `count` positions aside (null until set) with as many places in the
// global list, for entries a room sets on its first use: the first position,
// and the first place in `*firstPlace`.
int32_t CodeTable_Reserve(int32_t count, uint64_t* firstPlace);
// Sets a reserved position to what CodeTable_Add would have given it when reserved.
void CodeTable_Set(int32_t position, int32_t codeIndex, int32_t kind, uint64_t place);
int32_t CodeTable_Count();
void CodeTable_Free();                  // deletes every entry (the rooms are freed)
