#include "code/code_support.h"

#include "value/text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using CodeEntryTest = CodeTest;
} // namespace

TEST_F(CodeEntryTest, EntriesTakeTheirFunctionFromTheCompiledTable)
{
    const struct {
        int32_t index;
        const char* name;
        int32_t scriptStyle;
    } cases[] = {
        {0, "ovl_Script_flag_set", 1},
        {1, "ovl_GlobalScript__FLAGS", 1},
        {2, "ovl_Object_o_vfx_silhouette_Draw_0", 0},
        {3, "ovl_ScriptureOfTheAges", 1}, // the first 10 characters decide
        {4, "ovl_RoomCC_r_one_2_Create", 0},
    };
    const int32_t listed = g_CodeListCount;
    for (const auto& c : cases) {
        CCode code(c.index, 0);
        EXPECT_STREQ(code.name, c.name);
        EXPECT_EQ(code.compiled, &kTestTable[c.index]);
        EXPECT_EQ(code.scriptStyle, c.scriptStyle) << c.name;
        EXPECT_EQ(code.kind, 1);
        EXPECT_EQ(code.constructed, 1);
        EXPECT_STREQ(code.source, "");
        EXPECT_EQ(code.byteCode, nullptr);
        EXPECT_EQ(RValue_Kind(&code.constant), KIND_UNSET);
        EXPECT_EQ(g_pFirstCode, &code);
        EXPECT_EQ(g_CodeListCount, listed + 1);
    }
    EXPECT_EQ(g_CodeListCount, listed);

    // The index's top bit goes to the argument flags; an index past the table
    // gives an entry without a body, which runs nothing.
    CCode constructor(int32_t(0x80000000u | 5), 0);
    EXPECT_EQ(constructor.index, 5);
    EXPECT_EQ(constructor.argumentFlags, 0x80000000u);
    EXPECT_EQ(g_CodeListCount, listed); // a negative index is not listed
    CCode beyond(6, 0);
    EXPECT_EQ(beyond.name, nullptr);
    EXPECT_EQ(beyond.compiled, nullptr);
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    EXPECT_TRUE(CodeEntry_Run(g_pGlobalObject, g_pGlobalObject, &beyond, &result));
    EXPECT_TRUE(g_Recorded.empty());
}

// An entry's shape comes from the table linked when it is made: the same
// index made over another table, and over the first again, answers as the
// name at that index does.
TEST_F(CodeEntryTest, AnEntryTakesTheShapeOfTheTableLinkedWhenItIsMade)
{
    static const CompiledScriptEntry kSwapped[] = {
        {"ovl_Object_o_other_Step_0", {.event = RecordEvent<0>}, nullptr},
        {"ovl_RoomCC_r_two_0_Create", {.event = RecordEvent<1>}, nullptr},
        {"ovl_Script_now_a_script", {.script = RecordScript<2>}, nullptr},
    };
    const auto shapes = [](int32_t count) {
        std::vector<int32_t> made;
        for (int32_t i = 0; i < count; ++i)
            made.push_back(CCode(i, 0).scriptStyle);
        return made;
    };
    const std::vector<int32_t> first = {1, 1, 0};
    EXPECT_EQ(shapes(3), first);
    const CompiledGameInfo kept = *g_pCompiledGameInfo;
    g_pCompiledGameInfo->scripts = kSwapped;
    g_pCompiledGameInfo->scriptCount = int32_t(std::size(kSwapped));
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(shapes(3), (std::vector<int32_t>{0, 0, 1})) << round;
    *g_pCompiledGameInfo = kept;
    EXPECT_EQ(shapes(3), first);
}

// The script-shape test answers as the plain prefix compares do.
TEST_F(CodeEntryTest, ScriptShapeIsTheNamesPrefix)
{
    const auto plain = [](const char* name) {
        return name != nullptr &&
               (std::strncmp(name, "ovl_Script", 10) == 0 || std::strncmp(name, "ovl_GlobalScript", 16) == 0);
    };
    const char* const kNames[] = {nullptr, "", "o", "ovl", "ovl_", "ovl_S", "ovl_Scrip", "ovl_Script",
                                  "ovl_Script_x", "ovl_ScriptureOfTheAges", "ovl_Global", "ovl_GlobalScrip",
                                  "ovl_GlobalScript", "ovl_GlobalScript_x", "Ovl_Script", "ovl_script", "xovl_Script",
                                  "ovl_Object_o_Draw_0", "ovl_RoomCC_r_one_2_Create", "ovl_GlobalSScript"};
    for (const char* name : kNames)
        EXPECT_EQ(CompiledScript_IsScriptStyle(name), plain(name)) << (name != nullptr ? name : "(null)");
}

// The global list stays whole whichever entry goes first: the newest (the
// head), the oldest (the tail) or one between.
TEST_F(CodeEntryTest, EntriesLeaveTheListInAnyOrder)
{
    const struct {
        const char* label;
        int gone; // position in creation order
    } cases[] = {{"the oldest", 0}, {"one between", 1}, {"the newest", 2}};
    for (const auto& c : cases) {
        const int32_t listed = g_CodeListCount;
        CCode* const before = g_pFirstCode;
        CCode* made[3];
        for (int k = 0; k < 3; ++k)
            made[k] = new CCode(k, 0);
        delete made[c.gone];
        std::vector<CCode*> expected;
        for (int k = 2; k >= 0; --k)
            if (k != c.gone)
                expected.push_back(made[k]);
        std::vector<CCode*> seen;
        for (CCode* e = g_pFirstCode; e != before; e = e->next)
            seen.push_back(e);
        EXPECT_EQ(seen, expected) << c.label;
        EXPECT_EQ(g_CodeListCount, listed + 2) << c.label;
        for (int k = 0; k < 3; ++k)
            if (k != c.gone)
                delete made[k];
        EXPECT_EQ(g_pFirstCode, before) << c.label;
        EXPECT_EQ(g_CodeListCount, listed) << c.label;
    }
}

// Script-shaped functions are called with (self, other, result, 0, null),
// events with (self, other).
TEST_F(CodeEntryTest, RunningCallsTheTwoShapes)
{
    TBObjectBase* other = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    CCode flags(1, 0), draw(2, 0);
    EXPECT_TRUE(CodeEntry_Run(g_pGlobalObject, other, &flags, &result));
    EXPECT_TRUE(CodeEntry_Run(g_pGlobalObject, other, &draw, &result));
    ASSERT_EQ(g_Recorded.size(), 2u);
    EXPECT_EQ(g_Recorded[0].what, "script1");
    EXPECT_EQ(g_Recorded[0].self, g_pGlobalObject);
    EXPECT_EQ(g_Recorded[0].other, other);
    EXPECT_EQ(g_Recorded[0].result, &result);
    EXPECT_EQ(g_Recorded[0].argc, 0);
    EXPECT_EQ(g_Recorded[0].args, nullptr);
    EXPECT_EQ(result.real, 1.0);
    EXPECT_EQ(g_Recorded[1].what, "event2");
    EXPECT_EQ(g_Recorded[1].other, other);

    // "-oldexec": nothing runs, every run reports success.
    g_CodeRunnerEnabled = false;
    EXPECT_TRUE(CodeEntry_Run(g_pGlobalObject, other, &flags, &result));
    g_CodeRunnerEnabled = true;
    EXPECT_EQ(g_Recorded.size(), 2u);
}

TEST_F(CodeEntryTest, ConstantEntriesHandOverTheirValue)
{
    CCode constant(0, 2); // construction kind 2: a constant value
    EXPECT_EQ(constant.kind, 3);
    RValue_CreateString(&constant.constant, "kept");
    TextRecord* record = constant.constant.str;
    RValue result;
    RValue_SetString(&result, "old");
    EXPECT_TRUE(CodeEntry_Run(nullptr, nullptr, &constant, &result));
    EXPECT_EQ(result.str, record);
    EXPECT_EQ(record->count, 2); // the result's own reference
    RValue_Reset(&result);
    EXPECT_EQ(record->count, 1);
    EXPECT_TRUE(g_Recorded.empty());
}

TEST_F(CodeEntryTest, CodeTableKeepsPositions)
{
    EXPECT_EQ(CodeTable_Add(-1, 0), 0); // a null entry still takes a position
    EXPECT_EQ(CodeEntry_Get(0), nullptr);
    std::vector<int32_t> positions;
    for (int i = 0; i < 20; ++i) // past the first capacity (the code count) and its growth
        positions.push_back(CodeTable_Add(i % 6, 0));
    EXPECT_EQ(positions.front(), 1);
    EXPECT_EQ(positions.back(), 20);
    EXPECT_EQ(CodeTable_Count(), 21);
    ASSERT_NE(CodeEntry_Get(20), nullptr);
    EXPECT_STREQ(CodeEntry_Get(20)->name, kTestTable[19 % 6].name);
    EXPECT_EQ(CodeEntry_Get(21), nullptr);
    EXPECT_EQ(CodeEntry_Get(-1), nullptr);
}

// The table's entries are made in blocks: past several blocks' worth, with
// null entries between, each reads as an entry made alone, stays where it was
// made, and all leave the global list when the table is freed.
TEST_F(CodeEntryTest, CodeTableEntriesReadAsEntriesMadeAloneAndGoWithTheTable)
{
    const int32_t listed = g_CodeListCount;
    CCode* const head = g_pFirstCode;
    std::vector<const CCode*> made;
    int32_t entries = 0;
    for (int32_t i = 0; i < 700; ++i) {
        const int32_t index = i % 9 == 4 ? -1 : i % 8; // 6 and 7 lie past the compiled table
        ASSERT_EQ(CodeTable_Add(index, i % 2), i);
        made.push_back(CodeEntry_Get(i));
        entries += index != -1 ? 1 : 0;
    }
    EXPECT_EQ(g_CodeListCount, listed + entries);
    for (int32_t i = 0; i < 700; ++i) {
        SCOPED_TRACE(i);
        const CCode* entry = CodeEntry_Get(i);
        EXPECT_EQ(entry, made[size_t(i)]);
        if (i % 9 == 4) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        const CCode alone(i % 8, i % 2);
        EXPECT_EQ(entry->index, alone.index);
        EXPECT_EQ(entry->kind, alone.kind);
        EXPECT_EQ(entry->name, alone.name);
        EXPECT_EQ(entry->compiled, alone.compiled);
        EXPECT_EQ(entry->scriptStyle, alone.scriptStyle);
    }
    CodeTable_Free();
    EXPECT_EQ(g_CodeListCount, listed);
    EXPECT_EQ(g_pFirstCode, head);
    EXPECT_EQ(CodeTable_Count(), 0);
    EXPECT_EQ(CodeEntry_Get(0), nullptr);
}

// Entries made on first use against entries made at once: the same
// positions, the same fields, and the same global list (order included)
// whatever order the positions are first asked in, with entries of other
// kinds (events, scripts) made between the table's and after them.
TEST_F(CodeEntryTest, EntriesMadeOnFirstUseMatchEntriesMadeAtOnce)
{
    // The table's code indices, in blocks with a plain entry made after each:
    // -1 (no entry), indices past the compiled table, one with the top bit
    // set (never listed), repeats of one index.
    const std::vector<std::vector<int32_t>> blocks = {
        {0, -1, 4, 4}, {}, {7, int32_t(0x80000000u | 2), 1}, {-1}, {5, 3, 0, 2, 4, 6},
    };
    enum Order { Forward, Backward, Middle, ListOnly, Nothing };
    const struct {
        const char* note;
        Order order;
    } orders[] = {{"forward", Forward}, {"backward", Backward}, {"from the middle out", Middle},
                  {"only the list walked", ListOnly}, {"never asked", Nothing}};
    // The table and list as one text: each position's entry, then the list
    // from its head down to the entries made before the test.
    const auto dump = [&](bool onFirstUse, Order order) {
        CodeEntries_SetOnFirstUse(onFirstUse);
        CCode* const before = g_pFirstCode;
        std::vector<std::unique_ptr<CCode>> plain;
        std::vector<int32_t> positions;
        int32_t plainIndex = 1;
        for (const auto& block : blocks) {
            for (const int32_t index : block)
                positions.push_back(CodeTable_Add(index, int32_t(positions.size() % 2)));
            plain.push_back(std::make_unique<CCode>(plainIndex++ % 6, 0));
        }
        const int32_t count = CodeTable_Count();
        std::vector<int32_t> asked(static_cast<size_t>(count), 0);
        for (int32_t i = 0; i < count; ++i)
            asked[size_t(i)] = order == Backward ? count - 1 - i : order == Middle ? (count / 2 + i) % count : i;
        if (order == ListOnly || order == Nothing)
            asked.clear();
        std::string out = "count " + std::to_string(count) + "\n";
        std::vector<const CCode*> entries(size_t(count), nullptr);
        for (const int32_t i : asked)
            entries[size_t(i)] = CodeEntry_Get(i);
        const auto row = [](const CCode* c) {
            if (c == nullptr)
                return std::string("none");
            return std::to_string(c->index) + " " + (c->name != nullptr ? c->name : "-") + " " +
                   std::to_string(c->kind) + " " + std::to_string(c->scriptStyle) + " " +
                   std::to_string(c->argumentFlags) + " " + std::to_string(c->compiled != nullptr);
        };
        // What the list holds of the test's entries: a table entry by its position, a plain one by its place.
        const auto walk = [&](const CCode* head) {
            std::vector<const CCode*> list;
            for (const CCode* c = head; c != before; c = c->next)
                list.push_back(c);
            return list;
        };
        const auto listed = [&](const std::vector<const CCode*>& walked) {
            std::string list;
            int32_t length = 0;
            for (const CCode* c : walked) {
                ++length;
                const auto p = std::find(entries.begin(), entries.end(), c);
                if (p != entries.end()) {
                    list += " table " + std::to_string(p - entries.begin());
                    continue;
                }
                for (size_t k = 0; k < plain.size(); ++k)
                    if (plain[k].get() == c)
                        list += " plain " + std::to_string(k);
            }
            return list + " (" + std::to_string(length) + ")";
        };
        if (order != Nothing) {
            // The list as a walk from CodeList_First finds it, before any position is asked.
            const std::vector<const CCode*> walked = order == ListOnly ? walk(CodeList_First()) : std::vector<const CCode*>{};
            for (int32_t i = 0; i < count; ++i)
                entries[size_t(i)] = CodeEntry_Get(i);
            for (int32_t i = 0; i < count; ++i)
                out += std::to_string(i) + ": " + row(entries[size_t(i)]) + "\n";
            const CCode* const head = CodeList_First();
            out += "list" + listed(order == ListOnly ? walked : walk(head)) + " walked from the head" +
                   (head == g_pFirstCode ? "" : " moved") + "\n";
        }
        out += "listed " + std::to_string(g_CodeListCount) + "\n";
        CodeTable_Free();
        plain.clear();
        CodeEntries_SetOnFirstUse(true);
        return out;
    };
    const int32_t listed = g_CodeListCount;
    const std::string atOnce = dump(false, Forward);
    for (const auto& o : orders) {
        SCOPED_TRACE(o.note);
        if (o.order != Nothing) {
            EXPECT_EQ(dump(true, o.order), atOnce);
        }
        EXPECT_EQ(g_CodeListCount, listed);
    }
    // Never asked, nothing was made: the list holds only the plain entries.
    const std::string untouched = dump(true, Nothing);
    EXPECT_EQ(untouched, "count 14\nlisted " + std::to_string(listed + int32_t(blocks.size())) + "\n");
    EXPECT_NE(atOnce.find("list plain 4 table 13 table 12 table 11 table 10 table 9 table 8 plain 3 plain 2 table 6 "
                          "table 4 plain 1 plain 0 table 3 table 2 table 0 (16) walked from the head\n"),
              std::string::npos)
        << atOnce;
}

TEST_F(CodeEntryTest, StaticStructIsMadeOnce)
{
    CCode a(2, 0), b(4, 0);
    TBObjectBase* s = a.GetStaticStruct();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(a.GetStaticStruct(), s);
    EXPECT_STREQ(s->className, "[[Method]]");
    ASSERT_NE(g_pObjectPrototype, nullptr); // made by the request
    EXPECT_EQ(s->prototype, g_pObjectPrototype);
    EXPECT_TRUE(s->IsExtensible());
    EXPECT_NE(b.GetStaticStruct(), s);
    // An id without a script finds the code entry's struct.
    EXPECT_EQ(Script_GetStaticStruct(100002), s);
    EXPECT_EQ(Script_GetStaticStruct(2), nullptr); // below 100000
    EXPECT_EQ(Script_GetStaticStruct(100099), nullptr);
}

// Byte code that does not decode is refused with the entry and the word
// named, never taken for a quiet success.
TEST_F(CodeEntryTest, UndecodableByteCodeIsRefusedAloud)
{
    static const uint8_t kBody[8] = {};
    CCode entry(6, 0);
    entry.name = "ovl_Object_o_probe_Step_0";
    entry.byteCode = new VMBuffer(kBody, int32_t(sizeof kBody), 0, 0, true);
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    EXPECT_FALSE(CodeEntry_Run(g_pGlobalObject, g_pGlobalObject, &entry, &result));
    EXPECT_TRUE(g_CodeErrorPending);
    EXPECT_STREQ(Code_PendingErrorText(),
                 "ovl_Object_o_probe_Step_0: byte code refused: instruction 00000000 at offset 0: unknown instruction");
    Code_SetPendingError(nullptr);
}

namespace {
void FailingEvent(TBObjectBase* self, TBObjectBase* other)
{
    RecordEvent<9>(self, other);
    Code_SetPendingError("failing event");
}
FunctionSlot g_FailingSlot;
const CompiledScriptEntry kFailing{"ovl_Object_o_probe_Step_0", {.event = FailingEvent}, &g_FailingSlot};
} // namespace

// An event's run calls a native event function straight: what it calls and
// reports matches the general reported run, entry by entry.
TEST_F(CodeEntryTest, EventRunsMatchTheReportedRun)
{
    static const uint8_t kBody[8] = {};
    const struct {
        const char* label;
        int32_t index, kind;
        bool failing, byteCode, runnerOff;
    } cases[] = {
        {"native event", 2, 0, false, false, false},
        {"script-shaped", 1, 0, false, false, false},
        {"constant", 0, 2, false, false, false},
        {"no body", 6, 0, false, false, false},
        {"-oldexec", 2, 0, false, false, true},
        {"event leaving an error", 2, 0, true, false, false},
        {"refused byte code", 6, 0, false, true, false},
    };
    TBObjectBase* other = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    g_ErrorSuppress = true;
    for (const auto& c : cases) {
        struct Seen {
            std::vector<std::string> calls;
            bool reported, pendingAfter;
        } seen[2];
        for (int way = 0; way < 2; ++way) {
            CCode entry(c.index, c.kind);
            if (c.failing)
                entry.compiled = &kFailing;
            if (c.byteCode) {
                entry.name = "ovl_Object_o_probe_Step_0";
                entry.byteCode = new VMBuffer(kBody, int32_t(sizeof kBody), 0, 0, true);
            }
            g_CodeRunnerEnabled = !c.runnerOff;
            g_Recorded.clear();
            g_ErrorSeen = false;
            if (way == 0) {
                CodeEntry_RunEvent(g_pGlobalObject, other, &entry);
            } else {
                RValue scratch;
                RValue_Set(&scratch, KIND_UNDEFINED, 0);
                CodeEntry_RunReported(g_pGlobalObject, other, &entry, &scratch);
                RValue_FreeIfRef(&scratch);
            }
            g_CodeRunnerEnabled = true;
            for (const RecordedCall& r : g_Recorded) {
                const bool pair = r.self == g_pGlobalObject && r.other == other;
                seen[way].calls.push_back(r.what + (pair ? "" : " (wrong pair)"));
            }
            seen[way].reported = g_ErrorSeen;
            seen[way].pendingAfter = g_CodeErrorPending;
        }
        EXPECT_EQ(seen[0].calls, seen[1].calls) << c.label;
        EXPECT_EQ(seen[0].reported, seen[1].reported) << c.label;
        EXPECT_EQ(seen[0].pendingAfter, seen[1].pendingAfter) << c.label;
        EXPECT_EQ(seen[0].reported, c.failing || c.byteCode) << c.label;
        EXPECT_FALSE(seen[0].pendingAfter) << c.label;
    }
    g_ErrorSuppress = false;
    g_ErrorSeen = false;
}
