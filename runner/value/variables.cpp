#include "value/variables.h"

#include "value/error.h"
#include "value/hash_map.h"
#include "value/memory.h"
#include "value/murmur3.h"
#include "value/slab.h"

#include <algorithm>
#include <cstring>

const char kUnknownVariable[] = "<unknown variable>";
VariableHooks g_VariableHooks = {};
bool g_VariableNewCodeFormat = true;

uint32_t String_Hash(const char* text)
{
    return String_HashOfLength(text, std::strlen(text));
}

uint32_t String_HashOfLength(const char* text, size_t length)
{
    return Murmur3_Hash32(text, length, 0);
}

int32_t PtrList_AddUnique(PtrList* list, void* pointer)
{
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] == pointer)
            return i;
    return list->Push(pointer) ? list->count - 1 : -1;
}

namespace {

// A list of names; entries may be null. A name is the list's own copy, or
// one kept as it is: the linked game's names outlive the tables, and copying
// each of its thousands at every load was a large part of the load.
struct NameList {
    char** names = nullptr;
    uint8_t* kept = nullptr; // 1: the entry is not the list's copy, and is not freed
    int32_t count = 0;    // one past the highest index used
    int32_t capacity = 0;
    int32_t filled = 0;   // the entries below are all named (a name, once stored, stays)

    bool Reserve(int32_t wanted)
    {
        if (wanted <= capacity)
            return true;
        void* grown = Memory_Realloc(names, sizeof(char*) * size_t(wanted), MEM_HERE);
        if (grown == nullptr)
            return false;
        names = static_cast<char**>(grown);
        std::memset(names + capacity, 0, sizeof(char*) * size_t(wanted - capacity));
        void* grownKept = Memory_Realloc(kept, size_t(wanted), MEM_HERE);
        if (grownKept == nullptr)
            return false; // the names' block is larger; the capacity stays the smaller one
        kept = static_cast<uint8_t*>(grownKept);
        std::memset(kept + capacity, 0, size_t(wanted - capacity));
        capacity = wanted;
        return true;
    }
    // Stores a copy at the index (the list grows to hold it); false when out of memory.
    bool Store(int32_t index, const char* name)
    {
        if (!Grow(index))
            return false;
        char* copy = Memory_StrDup(name);
        if (copy == nullptr)
            return false;
        Place(index, copy, false);
        return true;
    }
    // Stores the name itself at the index: the caller keeps it alive longer than the list.
    bool Keep(int32_t index, const char* name)
    {
        if (!Grow(index))
            return false;
        Place(index, const_cast<char*>(name), true);
        return true;
    }
    int32_t IndexOf(const char* name) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (names[i] != nullptr && std::strcmp(names[i], name) == 0)
                return i;
        return -1;
    }
    // From the first entry that may be empty: finding a place for each of
    // many new names (a JSON object's members) stays linear in all.
    int32_t FirstEmpty() const
    {
        for (int32_t i = filled; i < count; ++i)
            if (names[i] == nullptr)
                return i;
        return count;
    }
    void Free()
    {
        for (int32_t i = 0; i < capacity; ++i)
            if (kept[i] == 0 && names[i] != nullptr)
                Memory_Free(names[i]);
        Memory_Free(names);
        Memory_Free(kept);
        *this = NameList{};
    }

private:
    bool Grow(int32_t index) { return index < capacity || Reserve(index + 1 > capacity * 2 ? index + 1 : capacity * 2); }
    void Place(int32_t index, char* name, bool isKept)
    {
        if (kept[index] == 0 && names[index] != nullptr) // most places are empty: no call for them
            Memory_Free(names[index]);
        names[index] = name;
        kept[index] = isKept ? 1 : 0;
        if (count <= index)
            count = index + 1;
        while (filled < count && names[filled] != nullptr)
            ++filled;
    }
};

constexpr int32_t kMemberGrowthStep = 8;

NameList g_GlobalNames;
NameList g_MemberNames = {};
NameList g_OldFormatNames;
// Name to id. A key is the caller's text where it outlives the map (a
// linked name: kept), else the map's own copy, which lies in blocks freed
// with the map: no entry has to say which it is, and an entry takes 16
// bytes, not 24 with a flag beside the id.
CHashStringMap<int32_t> g_NameMap;
CBlockArena g_NameCopies;

int BuiltinIndex(const char* name, uint32_t hash = 0)
{
    return g_VariableHooks.builtinIndex != nullptr ? g_VariableHooks.builtinIndex(name, hash) : -1;
}

void FreeNameMap()
{
    g_NameMap.Free();
    g_NameCopies.Free();
}

// The map's copy of a name; null when no memory.
char* CopyName(const char* name)
{
    const size_t bytes = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(g_NameCopies.Take(bytes, 1));
    if (copy != nullptr)
        std::memcpy(copy, name, bytes);
    return copy;
}

// Enters the name with the id; a new entry's key is a copy unless the name
// is to be kept as it is.
void EnterName(const char* name, int id, bool keep = false, uint32_t hash = 0)
{
    if (g_NameMap.entries == nullptr)
        g_NameMap.Init(128);
    ++g_NamesEntered;
    // One probe finds the name or places it; a new entry's key becomes the
    // map's own copy (the same text, so the same place).
    // A copy left unused by a map that could not grow stays in the blocks
    // until the map goes.
    char* copy = nullptr;
    if (hash == 0)
        hash = CHashStringMap<int32_t>::StoredHash(name);
    auto* e = g_NameMap.FindOrInsertHashed(name, hash, [&](int32_t&) {
        if (keep)
            return true;
        copy = CopyName(name);
        return copy != nullptr;
    });
    if (e == nullptr)
        return;
    if (copy != nullptr)
        e->key = copy;
    e->value = id;
}

// The name map's size for this many names without growing (at most 60 %
// full), within a bound a damaged count cannot pass.
int32_t NameSlotsFor(int64_t names)
{
    constexpr int32_t kFewest = 128, kMost = 16384;
    int32_t slots = kFewest;
    while (slots < kMost && names > int64_t(slots) * 6 / 10)
        slots *= 2;
    return slots;
}

int NameMapId(const char* name)
{
    auto* e = g_NameMap.Find(name);
    return e != nullptr ? e->value : -1;
}

// The name map's id, else the built-in variable's index, else -1.
int KnownId(const char* name)
{
    int id = NameMapId(name);
    return id >= 0 ? id : BuiltinIndex(name);
}

// The name at the member-name index, entered in the name map: a copy, or
// the name itself when it is kept (hash: its StoredHash, or 0).
int NewMemberId(int32_t index, const char* name, bool keep = false, uint32_t hash = 0)
{
    if (!(keep ? g_MemberNames.Keep(index, name) : g_MemberNames.Store(index, name)))
        return -1;
    int id = kVariableIdBase + index;
    EnterName(name, id, keep, hash);
    return id;
}

// Variable_SlotForName; a kept name is entered as itself, and a hash given
// (not 0) saves working it out twice.
int SlotFor(const char* name, bool keep, uint32_t hash)
{
    if (hash == 0)
        hash = CHashStringMap<int32_t>::StoredHash(name);
    if (auto* e = g_NameMap.FindHashed(name, hash))
        return e->value;
    if (int id = BuiltinIndex(name, hash); id >= 0)
        return id;
    int32_t index = g_MemberNames.FirstEmpty();
    if (index == g_MemberNames.count && index >= g_MemberNames.capacity) // by half again: no copy per few names
        g_MemberNames.Reserve(g_MemberNames.capacity + std::max(kMemberGrowthStep, g_MemberNames.capacity / 2));
    return NewMemberId(index, name, keep, hash);
}

} // namespace

uint32_t g_NameTablesEpoch = 0;
uint32_t g_NamesEntered = 0;

void Variable_InitNameTables(int nameCount, int instanceNameCount, uint32_t)
{
    g_GlobalNames.Free();
    g_MemberNames.Free();
    g_GlobalNames.Reserve(nameCount > 0 ? nameCount : 0);
    g_MemberNames.Reserve(instanceNameCount > 0 ? instanceNameCount : 0);
    FreeNameMap();
    g_NameMap.Init(NameSlotsFor(int64_t(std::max(nameCount, 0)) + std::max(instanceNameCount, 0)));
    ++g_NameTablesEpoch;
    g_VariableNamesReady = true;
}

void Variable_FreeNameTables()
{
    g_GlobalNames.Free();
    g_MemberNames.Free();
    g_OldFormatNames.Free();
    FreeNameMap();
    ++g_NameTablesEpoch;
    g_VariableNamesReady = false;
}

uint32_t Variable_NameTablesEpoch()
{
    return g_NameTablesEpoch;
}

int Variable_SlotForName(const void*, const char* name)
{
    return SlotFor(name, false, 0);
}

int Variable_SlotForLinkedName(const char* name, uint32_t nameHash)
{
    return SlotFor(name, true, nameHash);
}

int Variable_FindSlot(const char* name, int)
{
    int32_t global = g_GlobalNames.IndexOf(name);
    if (global >= 0)
        return global;
    int id = KnownId(name);
    if (id >= 0)
        return id;
    // The loader sizes the list for every variable record; a file that
    // names more still gets its ids (the list grows) rather than a write
    // past the end.
    return NewMemberId(g_MemberNames.count, name);
}

int Variable_FindOrAddName(const char* name)
{
    int id = BuiltinIndex(name);
    if (id >= 0)
        return id;
    int32_t index = g_OldFormatNames.IndexOf(name);
    if (index < 0) {
        index = g_OldFormatNames.count;
        if (!g_OldFormatNames.Store(index, name))
            return -1;
    }
    return kVariableIdBase + index;
}

int Variable_LookupName(const char* name)
{
    return NameMapId(name);
}

int CachedVariableId::Refresh()
{
    epoch = g_NameTablesEpoch;
    entered = g_NamesEntered;
    id = NameMapId(name);
    return id;
}

int Variable_FindName(const void*, const char* name)
{
    return NameMapId(name);
}

int Variable_FindByNameForKind(const char* name, int kind)
{
    int id = BuiltinIndex(name);
    if (id >= 0)
        return id;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4)
        return NameMapId(name);
    return -1;
}

void Variable_ReserveNames(int count, int memberNames)
{
    g_MemberNames.Reserve(memberNames); // on failure the list grows entry by entry as before
    if (g_NameMap.entries == nullptr)
        g_NameMap.Init(128);
    const int32_t slots = NameSlotsFor(int64_t(g_NameMap.used) + std::max(count, 0));
    if (slots > g_NameMap.slotCount)
        g_NameMap.Rebuild(slots); // on failure the map grows name by name as before
}

void Variable_AddName(const char* name, int id)
{
    EnterName(name, id);
}

void Variable_AddLinkedName(const char* name, int id, uint32_t nameHash)
{
    EnterName(name, id, true, nameHash);
}

uint32_t Variable_NameHash(const char* name)
{
    return CHashStringMap<int32_t>::StoredHash(name);
}

const char* Variable_GetName(int id)
{
    if (id < kVariableIdBase) {
        const char* name = g_VariableHooks.builtinName != nullptr ? g_VariableHooks.builtinName(id) : nullptr;
        return name != nullptr ? name : kUnknownVariable;
    }
    int32_t index = id - kVariableIdBase;
    if (!g_VariableNewCodeFormat)
        return index < g_OldFormatNames.count ? g_OldFormatNames.names[index] : kUnknownVariable;
    if (index < g_MemberNames.count)
        return index < g_MemberNames.capacity ? g_MemberNames.names[index] : nullptr;
    const char* found = kUnknownVariable;
    g_NameMap.ForEach([&](auto& e) {
        if (e.value == id)
            found = e.key;
    });
    return found;
}

void Variable_AddGlobalName(const char* name)
{
    g_GlobalNames.Store(g_GlobalNames.FirstEmpty(), name);
}

void Variable_SetMemberName(int id, const char* name)
{
    if (id >= kVariableIdBase)
        g_MemberNames.Store(id - kVariableIdBase, name);
}

void Variable_SetLinkedMemberName(int id, const char* name)
{
    if (id >= kVariableIdBase)
        g_MemberNames.Keep(id - kVariableIdBase, name);
}

void Variable_AddLinkedMemberName(int id, const char* name, uint32_t nameHash)
{
    if (id >= kVariableIdBase)
        g_MemberNames.Keep(id - kVariableIdBase, name);
    EnterName(name, id, true, nameHash);
}

int Variable_GlobalNameCount() { return g_GlobalNames.count; }
const char* Variable_GlobalName(int index)
{
    return index >= 0 && index < g_GlobalNames.count ? g_GlobalNames.names[index] : nullptr;
}
int Variable_MemberNameCount() { return g_MemberNames.count; }

// --- code locals --------------------------------------------------------------------
namespace {
CodeLocals* g_CodeLocals = nullptr;
int g_CodeLocalsCount = 0;

struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool Word(uint32_t* out)
    {
        if (end - at < 4)
            return false;
        *out = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return true;
    }
};

// A copy of the zero-terminated text at the offset; null for offset 0.
// False when the offset or the text leaves the image.
bool NameAt(const uint8_t* image, size_t imageSize, uint32_t offset, char** out)
{
    *out = nullptr;
    if (offset == 0)
        return true;
    if (offset >= imageSize)
        return false;
    const void* zero = std::memchr(image + offset, 0, imageSize - offset);
    if (zero == nullptr)
        return false;
    *out = Memory_StrDup(reinterpret_cast<const char*>(image + offset));
    return true;
}

void FreeLocals(CodeLocals* records, int count)
{
    for (int i = 0; i < count; ++i) {
        Memory_Free(records[i].name);
        if (records[i].locals != nullptr)
            for (uint32_t k = 0; k < records[i].count; ++k)
                Memory_Free(records[i].locals[k]);
        Memory_Free(records[i].locals);
    }
    Memory_Free(records);
}
} // namespace

bool CodeLocals_Load(const uint8_t* table, size_t tableSize, const uint8_t* image, size_t imageSize)
{
    CodeLocals_Free();
    Reader in{table, table + tableSize};
    uint32_t records;
    // Each record needs at least 8 bytes: a count that the table cannot hold is refused.
    if (!in.Word(&records) || records > tableSize / 8)
        return false;
    auto* out = static_cast<CodeLocals*>(Memory_Alloc(sizeof(CodeLocals) * (records != 0 ? records : 1), MEM_HERE, true));
    if (out == nullptr)
        return false;
    for (uint32_t i = 0; i < records; ++i) {
        CodeLocals& r = out[i];
        uint32_t count, nameOffset;
        bool ok = in.Word(&count) && in.Word(&nameOffset) && count <= size_t(in.end - in.at) / 8 &&
                  NameAt(image, imageSize, nameOffset, &r.name);
        if (ok) {
            r.locals = static_cast<char**>(Memory_Alloc(sizeof(char*) * (count != 0 ? count : 1), MEM_HERE, true));
            ok = r.locals != nullptr;
            if (ok)
                r.count = count;
        }
        for (uint32_t k = 0; ok && k < count; ++k) {
            uint32_t index, offset;
            ok = in.Word(&index) && in.Word(&offset) && NameAt(image, imageSize, offset, &r.locals[k]);
        }
        if (!ok) {
            FreeLocals(out, static_cast<int>(i) + 1);
            return false;
        }
    }
    g_CodeLocals = out;
    g_CodeLocalsCount = static_cast<int>(records);
    return true;
}

void CodeLocals_Free()
{
    FreeLocals(g_CodeLocals, g_CodeLocalsCount);
    g_CodeLocals = nullptr;
    g_CodeLocalsCount = 0;
}

int CodeLocals_Count() { return g_CodeLocalsCount; }
const CodeLocals* CodeLocals_Get(int index)
{
    return index >= 0 && index < g_CodeLocalsCount ? &g_CodeLocals[index] : nullptr;
}
