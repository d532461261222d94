// The built-in function table: every function the runner offers the game's
// code, in registration order. An entry's position is the built-in's id;
// calls go by id, names are resolved once at load time.
#pragma once

#include "value/uncleared.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct RValue;
class CInstance;

// The shape of every built-in: writes its result, reports misuse through
// Error_Report, never returns an error code.
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct BuiltinFunctionEntry {
    char name[72]; // the longest registered name (64 characters) fits with its terminator
    TRoutine routine;
    int32_t argumentCount; // -1: any number
    int32_t reserved;
};

// One row of a group's registration table.
struct BuiltinFunctionDef {
    const char* name;
    TRoutine routine;
    int argumentCount;
};

void BuiltinFunction_Register(const char* name, TRoutine routine, int argumentCount, bool flag = false);
// Registration of a built-in whose name is a fixed text (a literal, a static
// table's row), unchanged while the process lives. Every run registers the
// same rows in the same order, so a later run's registration of one over the
// last run's entry at its place is known by the name's pointer alone.
void BuiltinFunction_RegisterFixed(const char* name, TRoutine routine, int argumentCount);
// BuiltinFunction_RegisterFixed for each of the rows in order; their names
// are fixed texts. The rows a later run finds as the last run left them are
// taken together, without a call each.
void BuiltinFunction_RegisterRows(const BuiltinFunctionDef* defs, int count);
// Registers a table of built-ins in order; its rows' names are fixed texts.
template <int N>
inline void BuiltinFunction_RegisterAll(const BuiltinFunctionDef (&defs)[N])
{
    BuiltinFunction_RegisterRows(defs, N);
}
// A group's routines gathered from family tables (functions handing over a
// static table of rows): a name takes the routine of the first table, in the
// order they were added, that has it. The names go into one index on the
// first look-up after a table is added; it stays for the process, so a run's
// registration looks each name up once.
class BuiltinFamilies {
public:
    using Table = const BuiltinFunctionDef* (*)(int* count);
    BuiltinFamilies() = default;
    template <int N>
    explicit BuiltinFamilies(Table const (&tables)[N])
    {
        for (Table t : tables)
            Add(t);
    }
    ~BuiltinFamilies();
    BuiltinFamilies(const BuiltinFamilies&) = delete;
    BuiltinFamilies& operator=(const BuiltinFamilies&) = delete;
    void Add(Table table); // a table already added keeps its place
    TRoutine Find(const char* name); // null when no table has it
    // Find for the place-th name of a registration order walked alike at
    // every run: the answer is kept by place, with the name it was for, until
    // a table is added, so a later run's walk looks no name up. The kept
    // answer is read here, inline: a run's registration asks for thousands.
    TRoutine FindAt(int place, const char* name)
    {
        if (place >= 0 && size_t(place) < byPlace_.size() && byPlace_[size_t(place)].first == name)
            return byPlace_[size_t(place)].second;
        return FindAndKeep(place, name);
    }
    // FindAt for a group's registration: a family whose module has not
    // handed its table over keeps its places in the group's order, bound to
    // Builtin_NotAvailableYet, which says so.
    TRoutine RoutineAt(int place, const char* name);
    // A group's registration order as rows: each entry the keep test takes,
    // with RoutineAt's routine for its place among them. Made once and kept
    // until a table is added or another variant of the order is asked for,
    // so that every run hands the same rows over at once
    // (BuiltinFunction_RegisterRows) in place of a look-up a name.
    template <class Order, class Keep>
    const std::vector<BuiltinFunctionDef>& Rows(const Order& order, int variant, Keep&& keep)
    {
        if (!rowsMade_ || rowsVariant_ != variant) {
            rows_.clear();
            int place = 0;
            for (const auto& entry : order)
                if (keep(entry))
                    rows_.push_back({entry.name, RoutineAt(place++, entry.name), entry.argumentCount});
            rowsMade_ = true;
            rowsVariant_ = variant;
        }
        return rows_;
    }

private:
    TRoutine FindAndKeep(int place, const char* name);
    static constexpr int kMaxTables = 24;
    Table tables_[kMaxTables] = {};
    int count_ = 0;
    struct Index;
    Index* index_ = nullptr; // null until the first look-up, and after an Add
    UnclearedVector<std::pair<const char*, TRoutine>> byPlace_; // FindAt's answers: the name asked and its routine
    std::vector<BuiltinFunctionDef> rows_; // Rows' answer while rowsMade_
    bool rowsMade_ = false;
    int rowsVariant_ = 0;
};

void BuiltinFunction_Replace(const char* name, TRoutine routine);
bool FunctionId_FindByName(const char* name, int* id);
// What a look-up of one name among the built-ins answered, kept by the caller
// beside its name: while the table's names are as they were then (a later
// run registers the same names in the same order), the same name is answered
// again without the search. Scripts and extension functions, which come
// first, are always looked up.
struct BuiltinNameMemo {
    const char* text = nullptr; // the name asked, by its own pointer
    uint32_t length = 0;
    uint32_t hash = 0;
    uint32_t version = 0;       // the table's names version then; 0 never
    int32_t count = 0;          // the table's count then
    int32_t id = -1;
};
// FunctionId_FindByName, the built-ins' answer through the caller's memo.
bool FunctionId_FindByName(const char* name, int* id, BuiltinNameMemo* memo);
bool BuiltinFunction_GetEntry(int id, BuiltinFunctionEntry** entry, TRoutine* routine, int* argumentCount);
// The fewest arguments a call of built-in id must pass so that its routine
// reads none that were not passed: the registered count, except for the few
// routines that check a smaller count themselves (0) or read past it. 0 for
// a variadic built-in or an id outside the table. Byte code is refused with
// fewer; the game's own code is trusted to call with what the routine reads.
int BuiltinFunction_FewestArguments(int id);
// The name of built-in id when argc is fewer than its routine reads; null otherwise.
const char* BuiltinFunction_ShortOfArguments(int id, int argc);
// The built-in a method value's routine belongs to (of several names bound to
// one routine, the one taking the fewest arguments); -1 for none.
int BuiltinFunction_IdOfRoutine(TRoutine routine);
int BuiltinFunction_Count();
// A run's end: the table is empty to every reader, but its entries stay for
// the next run, whose registrations of the same names in the same order
// take them as they stand (a routine or count that differs is taken; the
// first name that differs drops the rest).
void BuiltinFunction_EndRun();
void BuiltinFunction_FreeTable();

// Routines that several groups bind names to: the empty one leaves the result
// undefined and does nothing; the stub sets it to the number 0 and does nothing else.
void Builtin_Empty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_StubZero(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The number -1 and nothing else (services of other platforms).
void Builtin_StubMinusOne(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A built-in whose module is not built yet: the result stays undefined and
// the error console hears of it once per name.
void Builtin_NotAvailableYet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The current built-in's name, kept for messages while it runs.
extern const char* g_CurrentBuiltinName;
