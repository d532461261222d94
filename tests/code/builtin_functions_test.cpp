#include "code/builtin_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
void RoutineA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void RoutineB(RValue&, CInstance*, CInstance*, int, RValue*) {}

struct BuiltinTable : testing::Test {
    void SetUp() override { BuiltinFunction_FreeTable(); }
    void TearDown() override { BuiltinFunction_FreeTable(); }
};
} // namespace

TEST_F(BuiltinTable, GrowthKeepsIds)
{
    // Past the first block (3,072 entries) and its first growth.
    for (int i = 0; i < 4700; ++i)
        BuiltinFunction_Register(("f" + std::to_string(i)).c_str(), RoutineA, i % 3 - 1);
    EXPECT_EQ(BuiltinFunction_Count(), 4700);
    int id = 0;
    for (int i : {0, 3071, 3072, 4607, 4608, 4699}) {
        EXPECT_TRUE(FunctionId_FindByName(("f" + std::to_string(i)).c_str(), &id)) << i;
        EXPECT_EQ(id, i);
    }

    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 99;
    ASSERT_TRUE(BuiltinFunction_GetEntry(4, &entry, &routine, &argc));
    EXPECT_STREQ(entry->name, "f4");
    EXPECT_EQ(routine, &RoutineA);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(entry->reserved, -1);
}

TEST_F(BuiltinTable, DuplicatesResolveToTheFirst)
{
    BuiltinFunction_Register("twice", RoutineA, 1);
    BuiltinFunction_Register("twice", RoutineA, 2);
    int id = -5;
    EXPECT_TRUE(FunctionId_FindByName("twice", &id));
    EXPECT_EQ(id, 0);

    BuiltinFunction_Replace("twice", RoutineB);
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    ASSERT_TRUE(BuiltinFunction_GetEntry(0, &entry, &routine, &argc));
    EXPECT_EQ(routine, &RoutineB);
    EXPECT_EQ(argc, 1);
    ASSERT_TRUE(BuiltinFunction_GetEntry(1, &entry, &routine, &argc));
    EXPECT_EQ(routine, &RoutineA);
    BuiltinFunction_Replace("absent", RoutineB); // nothing happens
}

TEST_F(BuiltinTable, MissesLeaveOutputsAlone)
{
    BuiltinFunction_Register("only", RoutineA, 0);
    int id = 7;
    EXPECT_FALSE(FunctionId_FindByName("", &id));
    EXPECT_EQ(id, -1);
    id = 7;
    EXPECT_FALSE(FunctionId_FindByName(nullptr, &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(FunctionId_FindByName("ONLY", &id)); // case-sensitive

    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 42;
    for (int bad : {-1, 1}) {
        EXPECT_FALSE(BuiltinFunction_GetEntry(bad, &entry, &routine, &argc));
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(routine, nullptr);
        EXPECT_EQ(argc, 42);
    }
}

TEST_F(BuiltinTable, ASixtyFourCharacterNameIsKeptWholeAndAnOverlongOneIsCut)
{
    const std::string sixtyFour(64, 'y'), overlong(80, 'x');
    BuiltinFunction_Register(sixtyFour.c_str(), RoutineA, 0);
    BuiltinFunction_Register(overlong.c_str(), RoutineA, 0);
    BuiltinFunction_Register("after", RoutineA, 0);
    int id = -1;
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine;
    int argc;
    ASSERT_TRUE(BuiltinFunction_GetEntry(0, &entry, &routine, &argc));
    EXPECT_EQ(std::string(entry->name), sixtyFour);
    const size_t field = sizeof entry->name;
    EXPECT_TRUE(FunctionId_FindByName(overlong.substr(0, field - 1).c_str(), &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(FunctionId_FindByName(overlong.c_str(), &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(FunctionId_FindByName("after", &id));
    EXPECT_EQ(id, 2);
}

// Thousands of names (the index grows past its first size) each resolve to
// their own id, and the fewest arguments follow the registered count except
// for the routines that read otherwise.
TEST_F(BuiltinTable, ManyNamesResolveAndTheFewestArgumentsFollowTheRoutines)
{
    for (int i = 0; i < 5000; ++i)
        BuiltinFunction_Register(("name_" + std::to_string(i)).c_str(), RoutineA, 2);
    const struct {
        const char* name;
        int registered, fewest;
    } cases[] = {
        {"plain_three", 3, 3},      {"any_number", -1, 0},       {"game_get_speed", 1, 0},
        {"angle_difference", 1, 2}, {"draw_roundrect_ext", 5, 7}, {"draw_roundrect_ex", 5, 5},
        // Every routine that reads otherwise, and near names, pass the quick test of the hash.
        {"layer_create", 3, 0},             {"layer_tile_exists", 2, 0},       {"show_debug_message_ext", 2, 0},
        {"url_open_ext", 2, 0},             {"url_open_full", 3, 0},           {"Tamber_OpenURL_ext", 2, 0},
        {"Tamber_OpenURL_full", 3, 0},      {"mp_grid_to_ds_grid", 1, 2},      {"display_reset", 1, 2},
        {"draw_roundrect_colour_ext", 4, 9}, {"draw_roundrect_color_ext", 4, 9}, {"draw_skeleton_instance", 3, 11},
        {"layer_create_", 3, 3},            {"Game_get_speed", 1, 1},
    };
    for (const auto& c : cases)
        BuiltinFunction_Register(c.name, RoutineB, c.registered);
    int id = -1;
    for (int i = 0; i < 5000; i += 499) {
        ASSERT_TRUE(FunctionId_FindByName(("name_" + std::to_string(i)).c_str(), &id)) << i;
        EXPECT_EQ(id, i);
    }
    EXPECT_FALSE(FunctionId_FindByName("name_5000", &id));
    // Names registered again once the index has grown still find their first id.
    for (int i : {0, 2047, 2048, 4999}) {
        BuiltinFunction_Register(("name_" + std::to_string(i)).c_str(), RoutineB, 0);
        ASSERT_TRUE(FunctionId_FindByName(("name_" + std::to_string(i)).c_str(), &id)) << i;
        EXPECT_EQ(id, i);
    }
    for (const auto& c : cases) {
        ASSERT_TRUE(FunctionId_FindByName(c.name, &id)) << c.name;
        EXPECT_EQ(BuiltinFunction_FewestArguments(id), c.fewest) << c.name;
    }
    // After the table is freed nothing resolves, and registering starts at id 0 again.
    BuiltinFunction_FreeTable();
    EXPECT_FALSE(FunctionId_FindByName("name_0", &id));
    BuiltinFunction_Register("name_4999", RoutineB, 0);
    ASSERT_TRUE(FunctionId_FindByName("name_4999", &id));
    EXPECT_EQ(id, 0);
}

// A function name is hashed once for the scripts', the extensions' and the
// built-ins' maps: every length around the hash's eight-byte words and the
// entry's field finds the id a plain scan of the entries finds (the first
// entry of that name, a long name by its cut form too), and a name no entry
// has finds nothing.
TEST_F(BuiltinTable, TheNameHashedOnceFindsWhatAScanFinds)
{
    std::vector<std::string> names;
    for (size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 70, 71, 72, 80})
        for (char c : {'a', 'q'})
            names.push_back(std::string(length, c) + (length > 3 ? "" : "_"));
    names.push_back("draw_sprite");
    for (const std::string& n : names)
        BuiltinFunction_Register(n.c_str(), RoutineA, 1);
    BuiltinFunction_Register("draw_sprite", RoutineB, 2); // a second entry: the first keeps the name
    // The plain rule: a name that fits the entry's field is found by the first
    // entry of that (cut) name, a longer one by the first registered whole.
    const auto scan = [](const std::string& name) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine;
        int argc;
        const size_t field = sizeof entry->name;
        for (int id = 0; BuiltinFunction_GetEntry(id, &entry, &routine, &argc); ++id)
            if (name.size() < field && name == entry->name)
                return id;
        return -1;
    };
    std::map<std::string, int> whole; // the long names' first ids
    for (size_t i = 0; i < names.size(); ++i)
        whole.emplace(names[i], int(i));
    std::vector<std::string> probes = names;
    for (const std::string& other : {std::string("draw_sprit"), std::string("draw_sprite_"), std::string(),
                                     std::string("b"), std::string(72, 'b')})
        probes.push_back(other);
    for (const std::string& p : probes) {
        int id = -7;
        const bool found = FunctionId_FindByName(p.c_str(), &id);
        const int plain = p.empty()                          ? -1
                          : p.size() < sizeof BuiltinFunctionEntry::name ? scan(p)
                          : whole.count(p) != 0                          ? whole[p]
                                                                         : -1;
        EXPECT_EQ(found, plain >= 0) << p;
        EXPECT_EQ(id, plain) << p;
    }
}

namespace {
void RoutineC(RValue&, CInstance*, CInstance*, int, RValue*) {}

struct Registration {
    std::string name;
    TRoutine routine;
    int argumentCount;
};
using Registrations = std::vector<Registration>;

// Everything a reader of the table sees: each entry, and for every probe
// name its id and for every routine its id.
std::string TableSeen(const std::vector<std::string>& probes, const std::vector<TRoutine>& routines)
{
    std::string seen = "count " + std::to_string(BuiltinFunction_Count()) + "\n";
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine;
    int argc;
    for (int id = 0; BuiltinFunction_GetEntry(id, &entry, &routine, &argc); ++id)
        seen += std::to_string(id) + " " + entry->name + (routine == RoutineA ? " A " : routine == RoutineB ? " B " : " C ") +
                std::to_string(argc) + " " + std::to_string(entry->reserved) + " fewest " +
                std::to_string(BuiltinFunction_FewestArguments(id)) + "\n";
    for (const std::string& p : probes) {
        int id = -7;
        const bool found = FunctionId_FindByName(p.c_str(), &id);
        seen += p + " -> " + std::to_string(found) + " " + std::to_string(id) + "\n";
    }
    for (TRoutine r : routines)
        seen += "routine id " + std::to_string(BuiltinFunction_IdOfRoutine(r)) + "\n";
    return seen;
}
} // namespace

// A run's end keeps the entries for the next run's registrations: whatever
// the next run registers, the table reads as a new table with those
// registrations alone (the same names in order, fewer, more, others from
// some place on, other routines and counts, a long name, a name registered
// twice, a routine replaced in the last run), by names compared or by fixed
// names' pointers (one by one or in tables of rows), or a mix; and a run of
// the last registrations after them reads as the last run's table again.
TEST_F(BuiltinTable, ARunOverTheLastRunsEntriesReadsAsANewTable)
{
    const std::string longName(80, 'l'), otherLong = std::string(79, 'l') + "m";
    const Registrations last = {{"alpha", RoutineA, 1},       {"angle_difference", RoutineA, 1}, {"beta", RoutineB, -1},
                                {"alpha", RoutineB, 2},       {longName, RoutineA, 0},           {"gamma", RoutineC, 3},
                                {"draw_roundrect_ext", RoutineB, 5}, {"delta", RoutineA, 0}};
    const auto with = [&](auto change) {
        Registrations r = last;
        change(r);
        return r;
    };
    const struct {
        const char* label;
        Registrations next;
        bool replaceInLastRun;
    } cases[] = {
        {"the same", last, false},
        {"the same, a routine replaced in the last run", last, true},
        {"none", {}, false},
        {"the first three", Registrations(last.begin(), last.begin() + 3), false},
        {"more", with([](Registrations& r) { r.push_back({"epsilon", RoutineC, 2}); }), false},
        {"another name in the middle", with([](Registrations& r) { r[3].name = "alphb"; }), false},
        {"another first name", with([](Registrations& r) { r[0].name = "omega"; }), false},
        {"one left out", with([](Registrations& r) { r.erase(r.begin() + 2); }), false},
        {"other routines", with([](Registrations& r) { r[2].routine = r[5].routine = RoutineA; }), false},
        {"other counts", with([](Registrations& r) { r[1].argumentCount = -1; r[6].argumentCount = 8; r[7].argumentCount = 4; }), false},
        {"another long name", with([&](Registrations& r) { r[4].name = otherLong; }), false},
        {"a name cut to the field", with([&](Registrations& r) { r[4].name = longName.substr(0, 71); }), false},
        {"a longer name", with([](Registrations& r) { r[5].name = "gammaa"; }), false},
    };
    std::vector<std::string> probes = {"", "epsilon", "omega", "alphb", "gammaa", "absent", otherLong,
                                       longName.substr(0, 71)};
    for (const Registration& r : last)
        probes.push_back(r.name);
    const std::vector<TRoutine> routines = {RoutineA, RoutineB, RoutineC};
    // A fixed name is one pointer for its text, as a literal is: the same
    // name in two runs' tables is the same pointer.
    // Tables of rows go in two groups, the second from the fourth row on.
    std::set<std::string> fixedTexts;
    enum Way { kPlain, kFixed, kRows };
    const auto registerAll = [&](const Registrations& rs, Way way = kPlain) {
        std::vector<BuiltinFunctionDef> rows;
        for (const Registration& r : rs)
            if (way == kPlain)
                BuiltinFunction_Register(r.name.c_str(), r.routine, r.argumentCount);
            else if (way == kFixed)
                BuiltinFunction_RegisterFixed(fixedTexts.insert(r.name).first->c_str(), r.routine, r.argumentCount);
            else
                rows.push_back({fixedTexts.insert(r.name).first->c_str(), r.routine, r.argumentCount});
        if (way != kRows)
            return;
        const int first = std::min(int(rows.size()), 3);
        BuiltinFunction_RegisterRows(rows.data(), first);
        BuiltinFunction_RegisterRows(rows.data() + first, int(rows.size()) - first);
    };
    // Which way each run registers: the last run, then this one.
    const struct {
        const char* label;
        Way last, next;
    } ways[] = {{"plain", kPlain, kPlain},           {"fixed", kFixed, kFixed},
                {"plain, then fixed", kPlain, kFixed}, {"fixed, then plain", kFixed, kPlain},
                {"rows", kRows, kRows},              {"fixed, then rows", kFixed, kRows},
                {"rows, then fixed", kRows, kFixed},   {"plain, then rows", kPlain, kRows}};
    const std::string empty = TableSeen(probes, routines); // the fixture freed the table
    registerAll(last);
    const std::string lastFresh = TableSeen(probes, routines);
    for (const auto& way : ways)
        for (const auto& c : cases) {
            BuiltinFunction_FreeTable();
            registerAll(c.next);
            const std::string fresh = TableSeen(probes, routines);
            // The last run, its end, and this run; twice, the second over what
            // this run's end kept.
            BuiltinFunction_FreeTable();
            registerAll(last, way.last);
            if (c.replaceInLastRun)
                BuiltinFunction_Replace("beta", RoutineC);
            for (int run = 0; run < 2; ++run) {
                BuiltinFunction_EndRun();
                EXPECT_EQ(TableSeen(probes, routines), empty) << way.label << ": " << c.label << ", run " << run;
                registerAll(c.next, way.next);
                EXPECT_EQ(TableSeen(probes, routines), fresh) << way.label << ": " << c.label << ", run " << run;
            }
            // And back: a run of the last run's registrations over what these kept.
            BuiltinFunction_EndRun();
            registerAll(last, way.last);
            EXPECT_EQ(TableSeen(probes, routines), lastFresh) << way.label << ": " << c.label << ", back";
        }
    // Halfway through a run over kept entries, the names not registered yet resolve to nothing.
    BuiltinFunction_FreeTable();
    registerAll(last);
    BuiltinFunction_EndRun();
    registerAll(Registrations(last.begin(), last.begin() + 2));
    int id = -7;
    EXPECT_FALSE(FunctionId_FindByName("beta", &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(FunctionId_FindByName(longName.c_str(), &id));
    EXPECT_TRUE(FunctionId_FindByName("angle_difference", &id));
    EXPECT_EQ(id, 1);
}

namespace {
constexpr BuiltinFunctionDef kFirstRows[] = {{"shared", RoutineA, 1}, {"first_only", RoutineA, 0}};
constexpr BuiltinFunctionDef kSecondRows[] = {{"shared", RoutineB, 1}, {"second_only", RoutineB, 0}};
const BuiltinFunctionDef* FirstRows(int* count)
{
    *count = 2;
    return kFirstRows;
}
const BuiltinFunctionDef* SecondRows(int* count)
{
    *count = 2;
    return kSecondRows;
}
} // namespace

// A name takes the routine of the first table that has it; a table added
// after a look-up is seen by the next one, and adding a table again keeps
// its place.
TEST(BuiltinFamiliesTest, TheFirstTableThatHasANameGivesItsRoutine)
{
    static constexpr BuiltinFamilies::Table kOwn[] = {FirstRows};
    BuiltinFamilies families(kOwn);
    EXPECT_EQ(families.Find("shared"), &RoutineA);
    EXPECT_EQ(families.Find("second_only"), nullptr);
    families.Add(SecondRows);
    EXPECT_EQ(families.Find("second_only"), &RoutineB);
    EXPECT_EQ(families.Find("shared"), &RoutineA);
    families.Add(FirstRows);
    EXPECT_EQ(families.Find("shared"), &RoutineA);
    EXPECT_EQ(families.Find("first_only"), &RoutineA);
    EXPECT_EQ(families.Find(""), nullptr);
}

namespace {
// Families of many rows whose names share prefixes, lengths and tails, each
// table's routine its own: the index must answer as a walk of the tables.
struct ManyRows {
    std::vector<std::string> names;
    std::vector<BuiltinFunctionDef> rows;
    ManyRows(TRoutine routine, int first, int count, std::vector<std::string> extra)
    {
        for (int k = first; k < first + count; ++k)
            names.push_back("draw_sprite_ext" + std::to_string(k));
        names.insert(names.end(), extra.begin(), extra.end());
        for (const std::string& n : names)
            rows.push_back({n.c_str(), routine, 0});
    }
};
const ManyRows& ManyA()
{
    static const ManyRows rows(RoutineA, 0, 300, {"", "d", "dr", "draw", "draw_", "draw_sprite", "abcdefgh", "abcdefghi"});
    return rows;
}
const ManyRows& ManyB()
{
    static const ManyRows rows(RoutineB, 200, 300, {"draw", "abcdefgi", "abcdefgh\x01", "b_only"});
    return rows;
}
const ManyRows& ManyC()
{
    static const ManyRows rows(RoutineC, 450, 100, {"abcdefgi", "c_only", "draw_sprite_ext"});
    return rows;
}
const BuiltinFunctionDef* ManyARows(int* count)
{
    *count = int(ManyA().rows.size());
    return ManyA().rows.data();
}
const BuiltinFunctionDef* ManyBRows(int* count)
{
    *count = int(ManyB().rows.size());
    return ManyB().rows.data();
}
const BuiltinFunctionDef* ManyCRows(int* count)
{
    *count = int(ManyC().rows.size());
    return ManyC().rows.data();
}
// The plain answer: the first table, in the order added, with a row of that name.
TRoutine WalkTables(const std::vector<BuiltinFamilies::Table>& tables, const std::string& name)
{
    for (BuiltinFamilies::Table t : tables) {
        int n = 0;
        const BuiltinFunctionDef* rows = t(&n);
        for (int r = 0; r < n; ++r)
            if (name == rows[r].name)
                return rows[r].routine;
    }
    return nullptr;
}
} // namespace

// Every name of the tables, and names next to theirs, finds what a walk of
// the tables finds: with one table, after each table added, a table added
// again and a table with no rows.
TEST(BuiltinFamiliesTest, TheIndexAnswersAsAWalkOfTheTables)
{
    std::vector<std::string> asked = {"", "d", "dr", "dra", "draw", "draw_", "draw_s", "draw_sprite", "draw_sprite_ext",
                                      "draw_sprite_ext-1", "abcdefgh", "abcdefgi", "abcdefghi", "abcdefgh\x01",
                                      "abcdefg", "b_only", "c_only", "none", "Draw"};
    for (int k = 0; k < 560; k += 7)
        asked.push_back("draw_sprite_ext" + std::to_string(k));
    asked.push_back("draw_sprite_ext299");
    asked.push_back("draw_sprite_ext499");
    asked.push_back("draw_sprite_ext549");
    asked.push_back("draw_sprite_ext550");
    static constexpr BuiltinFamilies::Table kEmpty[] = {[](int* count) -> const BuiltinFunctionDef* {
        *count = 0;
        return nullptr;
    }};
    const std::vector<std::vector<BuiltinFamilies::Table>> steps = {
        {ManyARows}, {ManyARows, ManyBRows}, {ManyARows, ManyBRows, ManyCRows}, {ManyARows, ManyBRows, ManyCRows, ManyARows}};
    {
        BuiltinFamilies empty(kEmpty);
        for (const std::string& name : asked)
            EXPECT_EQ(empty.Find(name.c_str()), nullptr) << name;
    }
    BuiltinFamilies families;
    std::vector<BuiltinFamilies::Table> added;
    for (const auto& step : steps) {
        for (BuiltinFamilies::Table t : step)
            if (std::find(added.begin(), added.end(), t) == added.end())
                added.push_back(t);
        for (BuiltinFamilies::Table t : step)
            families.Add(t);
        for (const std::string& name : asked)
            EXPECT_EQ(families.Find(name.c_str()), WalkTables(added, name)) << name << " over " << added.size();
    }
}

// A look-up by place in an order gives what a look-up by name gives, walk
// after walk: with the same names, another name at a kept place, a place
// past the last walk's, and after a table added between walks.
TEST(BuiltinFamiliesTest, ALookUpByPlaceGivesWhatALookUpByNameGives)
{
    static constexpr BuiltinFamilies::Table kOwn[] = {FirstRows};
    BuiltinFamilies families(kOwn);
    using Walk = std::vector<const char*>;
    static const char* const kShared = "shared";
    static const char* const kSecond = "second_only";
    static const char* const kFirst = "first_only";
    static const char* const kNone = "none";
    const std::string sharedCopy = kShared; // the same text at another address
    const struct {
        Walk names;
        bool addSecondFirst;
    } kWalks[] = {
        {{kShared, kSecond, kFirst}, false},
        {{kShared, kSecond, kFirst}, false},
        {{kShared, kFirst, kSecond, kNone}, false},
        {{kShared, kSecond, kFirst, kNone}, false}, // second_only kept without a routine
        {{kShared, kSecond, kFirst, kNone}, true},  // and now it has one
        {{kShared, kSecond}, false},
        {{sharedCopy.c_str(), kFirst, kSecond, kShared, kNone}, false},
        {{kNone, kNone, kShared}, false},
    };
    for (size_t w = 0; w < std::size(kWalks); ++w) {
        if (kWalks[w].addSecondFirst)
            families.Add(SecondRows);
        for (size_t place = 0; place < kWalks[w].names.size(); ++place) {
            const char* name = kWalks[w].names[place];
            EXPECT_EQ(families.FindAt(int(place), name), families.Find(name)) << "walk " << w << " place " << place;
        }
    }
    EXPECT_EQ(families.FindAt(1, kSecond), &RoutineB);
    EXPECT_EQ(families.FindAt(-1, kFirst), &RoutineA);
}

// A group's rows are its order's entries that the keep test takes, each with
// the routine a look-up by its place gives: made again after a table is
// added and for the other variant of the order, and the same rows otherwise.
TEST(BuiltinFamiliesTest, AGroupsRowsAreItsOrderLookedUpByPlace)
{
    static constexpr BuiltinFamilies::Table kOwn[] = {FirstRows};
    BuiltinFamilies families(kOwn);
    const struct Entry {
        const char* name;
        int argumentCount;
        bool newer;
    } kOrder[] = {{"shared", 1, false}, {"second_only", 0, true}, {"first_only", 2, false}, {"none", 3, true}};
    const struct {
        int variant; // 1: the newer entries too
        bool addSecondFirst;
    } kSteps[] = {{1, false}, {1, false}, {0, false}, {0, false}, {1, false}, {1, true}, {0, false}, {1, false}};
    BuiltinFamilies plain(kOwn); // looked up entry by entry, as a registration did
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        if (kSteps[k].addSecondFirst) {
            families.Add(SecondRows);
            plain.Add(SecondRows);
        }
        const int variant = kSteps[k].variant;
        const auto& rows = families.Rows(kOrder, variant, [variant](const Entry& e) { return variant == 1 || !e.newer; });
        std::vector<BuiltinFunctionDef> expected;
        int place = 0;
        for (const Entry& e : kOrder)
            if (variant == 1 || !e.newer)
                expected.push_back({e.name, plain.RoutineAt(place++, e.name), e.argumentCount});
        ASSERT_EQ(rows.size(), expected.size()) << "step " << k;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_STREQ(rows[r].name, expected[r].name) << "step " << k << " row " << r;
            EXPECT_EQ(rows[r].routine, expected[r].routine) << "step " << k << " row " << r;
            EXPECT_EQ(rows[r].argumentCount, expected[r].argumentCount) << "step " << k << " row " << r;
        }
    }
    // A name no table has keeps its place, bound to the routine that says so.
    EXPECT_EQ(families.Rows(kOrder, 1, [](const Entry&) { return true; }).back().routine, &Builtin_NotAvailableYet);
}

// A name's memo answers as the plain look-up does: while the table's names
// stay (a later run registering the same names in order), after they change,
// while a run's registration is still short of them, and for a name whose
// text changed in the caller's own buffer.
TEST_F(BuiltinTable, AMemoAnswersAsThePlainLookUp)
{
    const auto registerRun = [](const std::vector<std::string>& names) {
        BuiltinFunction_EndRun();
        for (const std::string& n : names)
            BuiltinFunction_Register(n.c_str(), RoutineA, 0);
    };
    const std::vector<std::string> first = {"alpha", "beta", "gamma", "delta"};
    const struct Step {
        std::vector<std::string> names; // the run's registrations
        const char* note;
    } steps[] = {
        {first, "the first run"},
        {first, "the same names again"},
        {{"alpha", "beta"}, "a run short of the last names"},
        {first, "the names back"},
        {{"alpha", "gamma", "beta", "delta"}, "the same names in another order"},
        {{"alpha", "gamma", "beta", "delta", "epsilon"}, "a name more"},
        {{}, "no names"},
    };
    char buffer[16] = "beta";
    const char* asked[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", buffer};
    std::vector<BuiltinNameMemo> memos(std::size(asked));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.note);
        registerRun(step.names);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < std::size(asked); ++k) {
                int plain = -7, memo = -7;
                const bool found = FunctionId_FindByName(asked[k], &plain);
                EXPECT_EQ(FunctionId_FindByName(asked[k], &memo, &memos[k]), found) << asked[k];
                EXPECT_EQ(memo, plain) << asked[k];
            }
        std::strcpy(buffer, buffer[0] == 'b' ? "delta" : "beta"); // same pointer, another name
    }
    // Mid-registration: the count is short of a name the memo found before.
    BuiltinFunction_EndRun();
    BuiltinFunction_Register("alpha", RoutineA, 0);
    int id = -7;
    EXPECT_FALSE(FunctionId_FindByName("gamma", &id, &memos[2]));
    EXPECT_EQ(id, -1);
}
