#include "code/builtin_functions.h"
#include "code/builtin_fixed.h"

#include "code/extension.h"
#include "code/hashed_name.h"
#include "code/script_table.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/uncleared.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {
BuiltinFunctionEntry* g_entries = nullptr;
int g_count = 0;
// Entries whose names the index holds: g_count, or more after a run's end
// (BuiltinFunction_EndRun), whose entries past g_count wait for the next
// run's registrations of the same names in the same order.
int g_indexed = 0;
int g_capacity = 0;
constexpr int kGrowth = 500;
// The first block holds every group's built-ins (about 2,500): a run's
// registration copies the table no time, where growing from kGrowth copied it five times.
constexpr int kFirstCapacity = 3072;
UnclearedVector<int32_t> g_fewest; // by id: BuiltinFunction_FewestArguments
// By id: the fixed text an entry was registered from (BuiltinFunction_RegisterFixed),
// else null, with the entry's routine and count as they stand. A later run's
// registration of the same text at the same place is known by its pointer
// alone (every run registers the same rows in order), and of the same row by
// these three words: the run's thousands of registrations then read and write
// no entry, whose lines lie spread over the whole table.
struct FixedRow {
    const char* name;
    TRoutine routine;
    int32_t argumentCount;
};
UnclearedVector<FixedRow> g_fixed;
// Routine to the id that takes the fewest arguments among those bound to it;
// made again on the first look-up after the table changes.
std::unordered_map<TRoutine, int> g_idByRoutine;
bool g_idByRoutineReady = false;

// Routines whose reads do not follow their registered count: those that take
// fewer arguments and check the count they get (0), and those that read more
// than registered without looking at the count (what they read).
struct ArgumentsRead {
    const char* name;
    int32_t fewest;
};
constexpr ArgumentsRead kArgumentsRead[] = {
    {"game_get_speed", 0},           {"layer_create", 0},           {"layer_tile_exists", 0},
    {"show_debug_message_ext", 0},   {"url_open_ext", 0},           {"url_open_full", 0},
    {"Tamber_OpenURL_ext", 0},       {"Tamber_OpenURL_full", 0},    {"angle_difference", 2},
    {"mp_grid_to_ds_grid", 2},       {"display_reset", 2},          {"draw_roundrect_ext", 7},
    {"draw_roundrect_colour_ext", 9}, {"draw_roundrect_color_ext", 9}, {"draw_skeleton_instance", 11},
};

constexpr size_t Length(const char* s)
{
    size_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

// kArgumentsRead's hashes, so that a registration compares numbers, not names.
constexpr auto kArgumentsReadHashes = [] {
    std::array<uint32_t, std::size(kArgumentsRead)> h{};
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = Name_Hash(kArgumentsRead[k].name, Length(kArgumentsRead[k].name));
    return h;
}();

// One bit of 256 for each of kArgumentsRead's hashes (its low eight bits):
// a registration whose hash has no bit set here needs no search of the
// list, and nearly every registration is such a one (with 64 bits, one in
// four of the thousands searched it).
constexpr std::array<uint64_t, 4> kArgumentsReadBits = [] {
    std::array<uint64_t, 4> bits{};
    for (uint32_t h : kArgumentsReadHashes)
        bits[h >> 6 & 3] |= uint64_t(1) << (h & 63);
    return bits;
}();

int32_t FewestFor(const char* name, uint32_t hash, int argumentCount)
{
    if (argumentCount < 0)
        return 0;
    if ((kArgumentsReadBits[hash >> 6 & 3] >> (hash & 63) & 1) == 0)
        return argumentCount;
    for (size_t k = 0; k < kArgumentsReadHashes.size(); ++k)
        if (kArgumentsReadHashes[k] == hash && std::strcmp(kArgumentsRead[k].name, name) == 0)
            return kArgumentsRead[k].fewest;
    return argumentCount;
}

// Name to the first id that has it: the load resolves hundreds of names
// against thousands of entries, and a scan per name would dominate it. Open
// addressing over ids keyed by the entries' own names (at most half full), so
// that a run's thousands of registrations allocate nothing per name.
struct NameSlot {
    uint32_t hash;
    int32_t id; // -1: empty
};
UnclearedVector<NameSlot> g_slots;
int g_slotsUsed = 0;
// Moves on whenever a name enters or leaves the index (BuiltinNameMemo):
// with the count it decides every look-up's answer.
uint32_t g_namesVersion = 1;
// Names longer than an entry's field, whole (the field holds them cut).
std::unordered_map<std::string, int> g_longNames;

int FindSlotted(const char* name, uint32_t hash)
{
    if (g_slots.empty())
        return -1;
    const size_t mask = g_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const NameSlot& slot = g_slots[at];
        if (slot.id < 0)
            return -1;
        // A slot holds a name's first id: one past g_count is a name this run
        // has not registered yet.
        if (slot.hash == hash && std::strcmp(g_entries[slot.id].name, name) == 0)
            return slot.id < g_count ? slot.id : -1;
    }
}

void PlaceSlot(uint32_t hash, int32_t id)
{
    const size_t mask = g_slots.size() - 1;
    size_t at = hash & mask;
    while (g_slots[at].id >= 0)
        at = (at + 1) & mask;
    g_slots[at] = {hash, id};
}

// Adds the entry's (cut) name unless an earlier id has it: one probe finds
// the earlier id or the empty slot the name takes.
void AddName(int32_t id, uint32_t hash)
{
    if (size_t(g_slotsUsed + 1) * 2 > g_slots.size()) {
        UnclearedVector<NameSlot> old = std::move(g_slots);
        // The first index holds the first block's names at most half full:
        // a run's registration fills it without a rehash.
        constexpr size_t kFirstSlots = std::bit_ceil(size_t(kFirstCapacity) * 2);
        g_slots.assign(std::max(kFirstSlots, old.size() * 2), NameSlot{0, -1});
        for (const NameSlot& slot : old)
            if (slot.id >= 0)
                PlaceSlot(slot.hash, slot.id);
    }
    const char* name = g_entries[id].name;
    const size_t mask = g_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        NameSlot& slot = g_slots[at];
        if (slot.id < 0) {
            slot = {hash, id};
            ++g_slotsUsed;
            return;
        }
        if (slot.hash == hash && std::strcmp(g_entries[slot.id].name, name) == 0)
            return;
    }
}

// Drops the entries a run's end kept from g_count on: the name index is made
// again from the entries before.
void DropKeptEntries()
{
    ++g_namesVersion;
    g_indexed = g_count;
    g_fewest.resize(size_t(g_count));
    g_fixed.resize(size_t(g_count));
    std::fill(g_slots.begin(), g_slots.end(), NameSlot{0, -1});
    g_slotsUsed = 0;
    for (int32_t id = 0; id < g_count; ++id)
        AddName(id, Name_Hash(g_entries[id].name, std::strlen(g_entries[id].name)));
    std::erase_if(g_longNames, [](const auto& name) { return name.second >= g_count; });
}

// The name hashed already (the name index's hash); its text ends with a terminator.
int FindBuiltin(const HashedName& name)
{
    if (name.text.size() >= sizeof BuiltinFunctionEntry::name) {
        auto it = g_longNames.find(std::string(name.text));
        return it != g_longNames.end() && it->second < g_count ? it->second : -1;
    }
    return FindSlotted(name.text.data(), uint32_t(name.hash));
}

int FindBuiltin(const char* name)
{
    return FindBuiltin(HashedName{name});
}

int FindBuiltin(const HashedName& name, BuiltinNameMemo* memo)
{
    const BuiltinNameMemo asked{name.text.data(), uint32_t(name.text.size()), uint32_t(name.hash), g_namesVersion,
                                g_count, -1};
    if (memo->version == asked.version && memo->count == asked.count && memo->text == asked.text &&
        memo->length == asked.length && memo->hash == asked.hash)
        return memo->id;
    *memo = asked;
    memo->id = FindBuiltin(name);
    return memo->id;
}
} // namespace

// Every family row's name to its routine, the first table's where several
// have it: open addressing over the rows (at most half full), keyed by the
// names' own texts, so that making it allocates one block, not a node a row.
struct BuiltinFamilies::Index {
    struct Slot {
        const char* name; // null: empty
        uint32_t length;
        uint32_t hash;
        TRoutine routine;
    };
    UnclearedVector<Slot> slots;

    // The slot holding the name, or the empty one where its probe ends.
    Slot& SlotFor(const char* name, size_t length, uint32_t hash)
    {
        const size_t mask = slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots[at];
            if (slot.name == nullptr ||
                (slot.hash == hash && slot.length == length && std::memcmp(slot.name, name, length) == 0))
                return slot;
        }
    }
};

BuiltinFamilies::~BuiltinFamilies()
{
    delete index_;
}

void BuiltinFamilies::Add(Table table)
{
    for (int k = 0; k < count_; ++k)
        if (tables_[k] == table)
            return;
    if (count_ == kMaxTables) {
        ErrorConsole.Output("Built-in family tables: no room for another table\n");
        return;
    }
    tables_[count_++] = table;
    delete index_;
    index_ = nullptr;
    byPlace_.clear();
    rowsMade_ = false;
}

TRoutine BuiltinFamilies::Find(const char* name)
{
    if (index_ == nullptr) {
        index_ = new Index;
        size_t rows = 0;
        for (int k = 0; k < count_; ++k) {
            int n = 0;
            tables_[k](&n);
            rows += size_t(std::max(n, 0));
        }
        index_->slots.assign(std::bit_ceil(rows * 2 + 2), Index::Slot{nullptr, 0, 0, nullptr});
        for (int k = 0; k < count_; ++k) {
            int n = 0;
            const BuiltinFunctionDef* defs = tables_[k](&n);
            // The rows' names are cold at a process's first index, as at
            // the registration: each is asked for kNameLead rows ahead.
            constexpr int kNameLead = 8;
            for (int r = 0; r < n; ++r) {
                if (r + kNameLead < n)
                    __builtin_prefetch(defs[r + kNameLead].name);
                const size_t length = std::strlen(defs[r].name);
                const uint32_t hash = Name_Hash(defs[r].name, length);
                Index::Slot& slot = index_->SlotFor(defs[r].name, length, hash);
                if (slot.name == nullptr) // an earlier row keeps the name
                    slot = {defs[r].name, uint32_t(length), hash, defs[r].routine};
            }
        }
    }
    const size_t length = std::strlen(name);
    return index_->SlotFor(name, length, Name_Hash(name, length)).routine;
}

TRoutine BuiltinFamilies::RoutineAt(int place, const char* name)
{
    const TRoutine r = FindAt(place, name);
    return r != nullptr ? r : Builtin_NotAvailableYet;
}

TRoutine BuiltinFamilies::FindAndKeep(int place, const char* name)
{
    const TRoutine routine = Find(name);
    if (place < 0)
        return routine;
    // Grown by doubling: a group's walk asks for each place in turn.
    if (byPlace_.size() <= size_t(place))
        byPlace_.resize(std::max(size_t(place) + 1, byPlace_.size() * 2), {nullptr, nullptr});
    byPlace_[size_t(place)] = {name, routine};
    return routine;
}

void Builtin_Empty(RValue&, CInstance*, CInstance*, int, RValue*) {}

void Builtin_StubZero(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, 0.0);
}

void Builtin_StubMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, -1.0);
}

void Builtin_NotAvailableYet(RValue&, CInstance*, CInstance*, int, RValue*)
{
    static std::unordered_set<std::string> told;
    const char* name = g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : "";
    if (told.insert(name).second)
        ErrorConsole.Output("%s is not available yet\n", name);
}

// g_CurrentBuiltinName lives in the value layer, whose argument readers name it.

namespace {

// The last run's entry at g_count is this run's registration of the same
// name: it keeps its place in the index and takes this routine and count.
void KeepEntry(TRoutine routine, int argumentCount)
{
    BuiltinFunctionEntry& e = g_entries[g_count];
    if (e.argumentCount != argumentCount)
        g_fewest[size_t(g_count)] = FewestFor(e.name, Name_Hash(e.name, std::strlen(e.name)), argumentCount);
    e.routine = routine;
    e.argumentCount = argumentCount;
    FixedRow& row = g_fixed[size_t(g_count)];
    row.routine = routine;
    row.argumentCount = argumentCount;
    ++g_count;
    g_idByRoutineReady = false;
}

void Register(const char* name, TRoutine routine, int argumentCount, bool fixed)
{
    if (g_count < g_indexed) {
        // The last run's entry at this place: the same name (whole, within
        // the field) keeps its place in the index and takes this routine and count.
        // An entry of a longer name, cut in the field, is not one of this name.
        BuiltinFunctionEntry& e = g_entries[g_count];
        const auto cutHere = [](const auto& longName) { return longName.second == g_count; };
        if (std::strncmp(e.name, name, sizeof e.name) == 0 &&
            (g_longNames.empty() || std::none_of(g_longNames.begin(), g_longNames.end(), cutHere))) {
            g_fixed[size_t(g_count)].name = fixed ? name : nullptr;
            KeepEntry(routine, argumentCount);
            return;
        }
        DropKeptEntries();
    }
    if (g_count == g_capacity) {
        // By half again (at least kGrowth): the groups' thousands of names
        // copy the table a few times, not once per kGrowth.
        const int capacity = g_capacity == 0 ? kFirstCapacity : g_capacity + std::max(kGrowth, g_capacity / 2);
        // The first block is taken uncleared: every entry is written whole
        // below before anything reads it, and the part past the last
        // registration is never touched (clearing it faulted in its pages).
        const size_t bytes = size_t(capacity) * sizeof(BuiltinFunctionEntry);
        auto* grown = static_cast<BuiltinFunctionEntry*>(
            g_entries == nullptr ? Memory_Alloc(bytes, __FILE__, __LINE__, false)
                                 : Memory_Realloc(g_entries, bytes, __FILE__, __LINE__));
        g_entries = grown;
        g_capacity = capacity;
        g_fewest.reserve(size_t(capacity));
        g_fixed.reserve(size_t(capacity));
    }
    BuiltinFunctionEntry& e = g_entries[g_count++];
    // A name that does not fit the field with its terminator is cut in the
    // entry; it resolves by its whole name and by the cut one.
    const size_t length = std::strlen(name);
    const size_t kept = std::min(length, sizeof e.name - 1);
    std::memcpy(e.name, name, kept);
    std::memset(e.name + kept, 0, sizeof e.name - kept); // the whole field, as a cleared block had it
    e.routine = routine;
    e.argumentCount = argumentCount;
    e.reserved = -1;
    const uint32_t hash = Name_Hash(e.name, kept);
    g_fewest.push_back(length == kept ? FewestFor(e.name, hash, argumentCount) : (argumentCount < 0 ? 0 : argumentCount));
    g_fixed.push_back({fixed ? name : nullptr, routine, argumentCount});
    g_idByRoutineReady = false;
    ++g_namesVersion;
    AddName(g_count - 1, hash); // a second registration keeps the first id
    if (length != kept)
        g_longNames.emplace(name, g_count - 1);
    g_indexed = g_count;
}

} // namespace

void BuiltinFunction_Register(const char* name, TRoutine routine, int argumentCount, bool /*flag*/)
{
    Register(name, routine, argumentCount, false);
}

namespace {

// Whether a fixed row's registration over the last run's entry at this place
// would leave it as it stands (the same text, routine and count): it is then
// counted, and nothing of the entry read or written.
inline bool Stands(const FixedRow& row, const char* name, TRoutine routine, int argumentCount)
{
    return name != nullptr && row.name == name && row.routine == routine && row.argumentCount == argumentCount;
}

} // namespace

void BuiltinFunction_RegisterFixed(const char* name, TRoutine routine, int argumentCount)
{
    // A run's thousands of registrations over the last run's entries compare
    // a pointer each, not a name.
    if (g_count < g_indexed && Stands(g_fixed[size_t(g_count)], name, routine, argumentCount)) {
        ++g_count;
        g_idByRoutineReady = false;
        return;
    }
    if (name != nullptr && g_count < g_indexed && g_fixed[size_t(g_count)].name == name) {
        KeepEntry(routine, argumentCount);
        return;
    }
    Register(name, routine, argumentCount, true);
}

void BuiltinFunction_RegisterRows(const BuiltinFunctionDef* defs, int count)
{
    // The leading rows that stand are counted together; the rest go one by one.
    const FixedRow* kept = g_fixed.data() + g_count;
    const int standing = std::min(count, g_indexed - g_count);
    int i = 0;
    while (i < standing && Stands(kept[i], defs[i].name, defs[i].routine, defs[i].argumentCount))
        ++i;
    if (i > 0) {
        g_count += i;
        g_idByRoutineReady = false;
    }
    // The rows' names lie in the program's read-only data, which a process's
    // first registration reads cold (each is measured and copied into its
    // entry): each name is asked for kNameLead rows ahead, so that its read
    // overlaps the registrations before it rather than stalling its own. A
    // prefetch never faults, a null name included.
    constexpr int kNameLead = 8;
    for (; i < count; ++i) {
        if (i + kNameLead < count)
            __builtin_prefetch(defs[i + kNameLead].name);
        BuiltinFunction_RegisterFixed(defs[i].name, defs[i].routine, defs[i].argumentCount);
    }
}

void BuiltinFunction_Replace(const char* name, TRoutine routine)
{
    if (const int id = FindBuiltin(name); id >= 0)
        g_entries[id].routine = g_fixed[size_t(id)].routine = routine;
    g_idByRoutineReady = false;
}

int BuiltinFunction_IdOfRoutine(TRoutine routine)
{
    if (!g_idByRoutineReady) {
        g_idByRoutine.clear();
        for (int id = 0; id < g_count; ++id) {
            auto [at, added] = g_idByRoutine.emplace(g_entries[id].routine, id);
            if (!added && g_fewest[size_t(id)] < g_fewest[size_t(at->second)])
                at->second = id;
        }
        g_idByRoutineReady = true;
    }
    const auto at = g_idByRoutine.find(routine);
    return at != g_idByRoutine.end() ? at->second : -1;
}

bool FunctionId_FindByName(const char* name, int* id, BuiltinNameMemo* memo)
{
    *id = -1;
    if (name == nullptr || *name == '\0')
        return false;
    const HashedName hashed{name}; // for the three maps
    if (memo != nullptr)
        return FunctionId_FindHashed(hashed, id, memo);
    if (int n = Script_FindByName(hashed); n >= 0) {
        *id = n + 100000;
        return true;
    }
    if (int n = Extension_FindFunction(hashed); n >= 0) {
        *id = n + 500000;
        return true;
    }
    *id = FindBuiltin(hashed);
    return *id >= 0;
}

bool FunctionId_FindHashed(const HashedName& name, int* id, BuiltinNameMemo* memo)
{
    *id = -1;
    if (name.text.empty())
        return false;
    if (int n = Script_FindByName(name); n >= 0) {
        *id = n + 100000;
        return true;
    }
    if (int n = Extension_FindFunction(name); n >= 0) {
        *id = n + 500000;
        return true;
    }
    *id = FindBuiltin(name, memo);
    return *id >= 0;
}

bool FunctionId_FindByName(const char* name, int* id)
{
    return FunctionId_FindByName(name, id, nullptr);
}

bool BuiltinFunction_GetEntry(int id, BuiltinFunctionEntry** entry, TRoutine* routine, int* argumentCount)
{
    if (id < 0 || id >= g_count)
        return false;
    *entry = &g_entries[id];
    *routine = g_entries[id].routine;
    *argumentCount = g_entries[id].argumentCount;
    return true;
}

int BuiltinFunction_FewestArguments(int id)
{
    return id >= 0 && id < g_count ? g_fewest[size_t(id)] : 0;
}

const char* BuiltinFunction_ShortOfArguments(int id, int argc)
{
    return argc < BuiltinFunction_FewestArguments(id) ? g_entries[id].name : nullptr;
}

int BuiltinFunction_Count()
{
    return g_count;
}

void BuiltinFunction_EndRun()
{
    g_count = 0;
    g_idByRoutineReady = false;
}

void BuiltinFunction_FreeTable()
{
    Memory_Free(g_entries);
    g_entries = nullptr;
    g_count = 0;
    g_indexed = 0;
    g_capacity = 0;
    g_fewest.clear();
    g_fixed.clear();
    g_idByRoutine.clear();
    g_idByRoutineReady = false;
    std::fill(g_slots.begin(), g_slots.end(), NameSlot{0, -1});
    g_slotsUsed = 0;
    g_longNames.clear();
    ++g_namesVersion;
}
