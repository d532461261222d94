#include "code/code_entry.h"
#include "code/profiler.h"

#include "code/calls.h"
#include "code/game_image.h"
#include "code/vm.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/slab.h"
#include "value/text.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

CCode* g_pFirstCode = nullptr;
int32_t g_CodeListCount = 0;
bool g_CodeRunnerEnabled = true;
bool g_CodeErrorPending = false;
namespace {
const CodeArguments kNoArguments;
} // namespace
const CodeArguments* g_CodeArguments = &kNoArguments;

namespace {

std::string g_PendingErrorText;

// A slot whose entry is made on its first use holds, in place of the entry,
// a word of what the load would have made it of: bit 0 set (entries lie on
// even addresses), the construction kind in bits 1-2, the code index in bits
// 3-34 and its place in the global list from bit 35 on.
constexpr int kDeferredSerialShift = 35;
constexpr uint64_t kMostDeferredSerial = (uint64_t(1) << (64 - kDeferredSerialShift)) - 1;

struct CodeTable {
    CCode** entries = nullptr; // an entry, null, or a deferred word
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t deferredCount = 0;
    CSlab<CCode> made; // the entries themselves, in blocks that double
} g_CodeTable;

// Each entry entering the global list takes the next number; the list runs
// from the highest down, so an entry made late finds the place the load would
// have given it.
uint64_t g_CodeSerial = 0;
bool g_EntriesOnFirstUse = true; // CodeEntries_SetOnFirstUse

constexpr uint32_t kIndexTopBit = 0x80000000u;

// The script-shape answer of each compiled entry, by code index, with the
// name it was read from: every code entry a load makes asks it, and reading
// each entry's name text there cost a cache miss an entry (the names lie
// all over the program's read-only data). An entry whose name is another
// text than the one remembered (another table linked) is read again.
struct ShapeMemo {
    const char* name = nullptr;
    bool script = false;
};

bool IsScriptStyleAt(int32_t index, const CompiledScriptEntry* entry, int32_t scriptCount)
{
    // Never destroyed; sized by the linked table, not by anything read.
    static std::vector<ShapeMemo>& memo = *new std::vector<ShapeMemo>;
    if (size_t(index) >= memo.size())
        memo.resize(std::max<size_t>(size_t(index) + 1, size_t(scriptCount)));
    ShapeMemo& m = memo[size_t(index)];
    if (m.name != entry->name || m.name == nullptr) {
        m.name = entry->name;
        m.script = CompiledScript_IsScriptStyle(entry->name);
    }
    return m.script;
}

// Points a new entry at its CODE record (byte-code mode). A record or byte
// code outside the image ends the load.
void BindByteCode(CCode* code, int32_t index)
{
    const GameCodeData& d = g_CodeData;
    const GameDataImage& image = d.image;
    const uint32_t at = d.codeOffsets.Word(uint32_t(index));
    uint32_t nameAt = 0, length = 0;
    uint16_t locals = 0, argumentWord = 0;
    int32_t relative = 0;
    uint32_t blockOffset = 0;
    uint64_t codeAt = uint64_t(at) + 8;
    bool ok = image.Read(at, &nameAt) && image.Read(at + 4, &length);
    if (d.newCodeFormat) {
        ok = ok && image.Read(at + 8, &locals) && image.Read(at + 10, &argumentWord) && image.Read(at + 12, &relative) &&
             image.Read(at + 16, &blockOffset);
        codeAt = uint64_t(at) + 12 + int64_t(relative);
    }
    const char* name = nullptr;
    if (!ok || codeAt > image.size || !image.Has(uint32_t(codeAt), length) || !image.Text(nameAt, &name))
        GameData_Fatal("Error attempting to load wad file: code entry %d (at offset %u) lies outside the file\n",
                       index, at);
    code->name = name;
    code->source = Code_GetDebugSource(index);
    code->byteCode = new VMBuffer(image.data + codeAt, int32_t(length), locals, argumentWord, true);
    if (d.newCodeFormat) {
        code->localCount = locals;
        code->scriptStyle = int32_t(blockOffset);
        code->argumentCount = argumentWord & 0x1FFF;
    }
    code->argumentFlags |= argumentWord & 0xE000u;
    if (const uint8_t* record = Code_GetEntryData(index)) {
        uint32_t words;
        std::memcpy(&words, record, 4);
        code->lineTable = new VMBuffer(record + 4, int32_t(words * 4), 0, 0, true);
    }
}

} // namespace

int VM_ValueTypeSize(uint32_t type)
{
    static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return type < 16 ? kSizes[type] : 0;
}

VMBuffer::VMBuffer(const uint8_t* code, int32_t size, int32_t localCount, int32_t argumentWord, bool inImage)
    : code(code), size(size), localCount(localCount), argumentWord(argumentWord), inImage(inImage)
{
}

VMBuffer::~VMBuffer()
{
    ReleasePrepared();
    if (!inImage)
        Memory_Free(const_cast<uint8_t*>(code));
}

CCode::CCode(int32_t codeIndex, int32_t constructionKind)
{
    RValue_InitUnset(&constant);
    index = int32_t(uint32_t(codeIndex) & ~kIndexTopBit);
    argumentFlags = uint32_t(codeIndex) & kIndexTopBit;
    if (!g_ByteCodeMode) {
        if (const CompiledScriptEntry* entry = CompiledScript_Get(index)) {
            name = entry->name;
            compiled = entry;
            scriptStyle = IsScriptStyleAt(index, entry, g_pCompiledGameInfo->scriptCount) ? 1 : 0;
        }
    } else if (uint32_t(index) < g_CodeData.codeCount) {
        BindByteCode(this, index);
    }
    source2 = source;
    kind = constructionKind + 1;
    constructed = 1;
    if (codeIndex >= 0) {
        listSerial = ++g_CodeSerial;
        next = g_pFirstCode;
        if (next != nullptr)
            next->previous = this;
        g_pFirstCode = this;
        ++g_CodeListCount;
    }
}

CCode::~CCode()
{
    // Entries go in creation order at teardown: the unlink is a step, not a walk.
    if (previous != nullptr || g_pFirstCode == this) {
        (previous != nullptr ? previous->next : g_pFirstCode) = next;
        if (next != nullptr)
            next->previous = previous;
        --g_CodeListCount;
    }
    RValue_FreeIfRef(&constant);
    delete byteCode;
    // The line table points into the debug image, which outlives the entry.
    delete lineTable;
}

TBObjectBase* CCode::GetStaticStruct()
{
    if (staticStruct == nullptr)
        staticStruct = MethodObject_Create("[[Method]]");
    return staticStruct;
}

const char* Code_PendingErrorText()
{
    return g_PendingErrorText.c_str();
}

void Code_SetPendingError(const char* text)
{
    g_CodeErrorPending = text != nullptr;
    g_PendingErrorText = text != nullptr ? text : "";
}

int32_t Code_Count()
{
    if (g_ByteCodeMode)
        return int32_t(g_CodeData.codeCount);
    return g_pCompiledGameInfo != nullptr ? g_pCompiledGameInfo->scriptCount : 0;
}

bool CodeEntry_Run(TBObjectBase* self, TBObjectBase* other, CCode* entry, RValue* result)
{
    if (!g_CodeRunnerEnabled)
        return true;
    g_CodeErrorPending = false;
    RValue scratch;
    RValue_Set(&scratch, KIND_UNDEFINED, 0);
    RValue* out = result != nullptr ? result : &scratch;
    CProfileSample sample(PROFILE_CODE, entry->index);
    if (entry->kind == 1 || entry->kind == 2) {
        if (const CompiledScriptEntry* c = entry->compiled) {
            if (entry->scriptStyle != 0)
                c->function.script(self, other, out, 0, nullptr);
            else
                c->function.event(self, other);
        } else if (entry->byteCode != nullptr && entry->byteCode->size > 0) {
            if (!VM_Run(entry, self, other, out, nullptr, g_CodeArguments->argc, g_CodeArguments->args)) {
                RValue_FreeIfRef(&scratch);
                return false;
            }
        }
    } else if (entry->kind == 3) {
        RValue_Assign(out, &entry->constant);
    }
    RValue_FreeIfRef(&scratch);
    return true;
}

[[gnu::noinline]] void CodeEntry_ReportPendingError()
{
    Error_Report("%s", Code_PendingErrorText());
    Code_SetPendingError(nullptr);
}

void CodeEntry_RunReported(TBObjectBase* self, TBObjectBase* other, CCode* entry, RValue* result)
{
    if (CodeEntry_Run(self, other, entry, result) && !g_CodeErrorPending)
        return;
    CodeEntry_ReportPendingError();
}

void CodeEntry_RunEventFramed(TBObjectBase* self, TBObjectBase* other, CCode* entry)
{
    struct Scratch { // freed however the code leaves
        RValue value;
        Scratch() { RValue_Set(&value, KIND_UNDEFINED, 0); }
        ~Scratch() { RValue_FreeIfRef(&value); }
    } scratch;
    CodeEntry_RunReported(self, other, entry, &scratch.value);
}

bool CodeEntry_RunOrErrorText(TBObjectBase* self, TBObjectBase* other, CCode* entry, RValue* result)
{
    const bool ok = CodeEntry_Run(self, other, entry, result) && !g_CodeErrorPending;
    if (!ok && result != nullptr)
        RValue_SetString(result, "ERROR");
    return ok;
}

bool CodeEntry_HasBodies()
{
    return g_CodeData.codeChunkPresent || !g_ByteCodeMode;
}

namespace {

// Moves a new entry from the list's head to the place of `serial`.
void Relink(CCode* entry, uint64_t serial)
{
    if (g_pFirstCode != entry)
        return; // an index with its top bit set: never listed
    g_pFirstCode = entry->next;
    if (g_pFirstCode != nullptr)
        g_pFirstCode->previous = nullptr;
    entry->listSerial = serial;
    CCode* before = nullptr;
    CCode* at = g_pFirstCode;
    for (; at != nullptr && at->listSerial > serial; at = at->next)
        before = at;
    entry->previous = before;
    entry->next = at;
    (before != nullptr ? before->next : g_pFirstCode) = entry;
    if (at != nullptr)
        at->previous = entry;
}

// The table's entry for a position, made at once.
CCode* MakeEntry(int32_t room, int32_t codeIndex, int32_t kind)
{
    CCode* entry = g_CodeTable.made.Make(room, codeIndex, kind);
    if (entry == nullptr)
        throw std::bad_alloc(); // as a failed new did
    return entry;
}

CCode* MakeDeferredPosition(int32_t position)
{
    CodeTable& t = g_CodeTable;
    CCode* entry = CodeEntry_MakeDeferred(t.entries[position], &t.made, std::clamp(t.deferredCount, 1, 64));
    --t.deferredCount;
    t.entries[position] = entry;
    return entry;
}

} // namespace

CodeListHooks g_CodeListHooks{};

namespace {

// The deferred word of an entry at list place `serial`, or null when it is made at once.
CCode* DeferredWord(int32_t codeIndex, int32_t kind, uint64_t serial)
{
    // A compiled entry's making refuses nothing, so it can wait for the
    // entry's first use; a byte-code entry's checks of its record are the load's.
    if (!g_EntriesOnFirstUse || g_ByteCodeMode || !CodeEntry_HasBodies() || codeIndex == -1 || kind < 0 || kind > 3 ||
        serial > kMostDeferredSerial)
        return nullptr;
    const uint64_t word = 1 | uint64_t(kind) << 1 | uint64_t(uint32_t(codeIndex)) << 3 | serial << kDeferredSerialShift;
    return reinterpret_cast<CCode*>(static_cast<uintptr_t>(word));
}

} // namespace

CCode* CodeEntry_Defer(int32_t codeIndex, int32_t kind)
{
    CCode* word = DeferredWord(codeIndex, kind, g_CodeSerial + 1);
    if (word != nullptr)
        ++g_CodeSerial;
    return word;
}

CCode* CodeEntry_MakeDeferred(const CCode* deferred, CSlab<CCode>* slab, int32_t room)
{
    const auto word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(deferred));
    CCode* entry = slab->Make(room, int32_t(uint32_t(word >> 3)), int32_t((word >> 1) & 3));
    if (entry == nullptr)
        throw std::bad_alloc(); // as a failed new did
    Relink(entry, word >> kDeferredSerialShift);
    return entry;
}

namespace {

void GrowCodeTable(int32_t capacity)
{
    CodeTable& t = g_CodeTable;
    t.entries = static_cast<CCode**>(Memory_Realloc(t.entries, sizeof(CCode*) * size_t(capacity), MEM_HERE));
    t.capacity = capacity;
}

} // namespace

void CodeTable_Expect(int32_t count)
{
    CodeTable& t = g_CodeTable;
    if (count > 0 && count <= INT32_MAX - t.count && count > t.capacity - t.count)
        GrowCodeTable(t.count + count);
}

int32_t CodeTable_Add(int32_t codeIndex, int32_t kind)
{
    CodeTable& t = g_CodeTable;
    if (t.count == t.capacity)
        GrowCodeTable(t.capacity == 0 ? (Code_Count() > 0 ? Code_Count() : 1) : (t.capacity * 3 + 1) / 2);
    CCode* entry = CodeEntry_Defer(codeIndex, kind);
    if (entry != nullptr)
        ++t.deferredCount;
    else if (CodeEntry_HasBodies() && codeIndex != -1)
        entry = MakeEntry(std::clamp(t.count, 64, 4096), codeIndex, kind);
    t.entries[t.count] = entry;
    return t.count++;
}

int32_t CodeTable_Reserve(int32_t count, uint64_t* firstPlace)
{
    CodeTable& t = g_CodeTable;
    if (count > t.capacity - t.count)
        GrowCodeTable(std::max(t.count + count, (t.capacity * 3 + 1) / 2));
    std::fill_n(t.entries + t.count, count, nullptr);
    *firstPlace = g_CodeSerial + 1;
    g_CodeSerial += uint64_t(count);
    const int32_t first = t.count;
    t.count += count;
    return first;
}

void CodeTable_Set(int32_t position, int32_t codeIndex, int32_t kind, uint64_t place)
{
    CodeTable& t = g_CodeTable;
    CCode* entry = DeferredWord(codeIndex, kind, place);
    if (entry != nullptr) {
        ++t.deferredCount;
    } else if (CodeEntry_HasBodies() && codeIndex != -1) {
        entry = MakeEntry(std::clamp(t.count, 64, 4096), codeIndex, kind);
        Relink(entry, place);
    }
    t.entries[position] = entry;
}

CCode* CodeEntry_Get(int32_t position)
{
    if (position < 0 || position >= g_CodeTable.count)
        return nullptr;
    CCode* entry = g_CodeTable.entries[position];
    return CodeEntry_IsDeferred(entry) ? MakeDeferredPosition(position) : entry;
}

CCode* CodeList_First()
{
    CodeTable& t = g_CodeTable;
    for (int32_t i = 0; i < t.count && t.deferredCount > 0; ++i)
        if (CodeEntry_IsDeferred(t.entries[i]))
            MakeDeferredPosition(i);
    if (g_CodeListHooks.makeDeferred != nullptr)
        g_CodeListHooks.makeDeferred();
    return g_pFirstCode;
}

void CodeEntries_SetOnFirstUse(bool onFirstUse)
{
    g_EntriesOnFirstUse = onFirstUse;
}

int32_t CodeTable_Count()
{
    return g_CodeTable.count;
}

void CodeTable_Free()
{
    g_CodeTable.made.Free(); // newest first, as they were made
    Memory_Free(g_CodeTable.entries);
    g_CodeTable.entries = nullptr;
    g_CodeTable.count = g_CodeTable.capacity = g_CodeTable.deferredCount = 0;
}
