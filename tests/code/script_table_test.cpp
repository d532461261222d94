#include "code/code_support.h"
#include "code/hashed_name.h"

#include <array>
#include <cstring>
#include <map>
#include <string>

namespace {
using ScriptTableTest = CodeTest;
} // namespace

// A name's hash read from memory is the one worked out at compile time for
// the same text, at every length and every place of the text in memory (the
// bytes before and after it differ from the name's own).
TEST(NameHash, ReadFromMemoryItIsTheCompileTimeHash)
{
    static constexpr char kText[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    static constexpr size_t kLongest = 40;
    static constexpr auto kHashes = [] {
        std::array<uint32_t, kLongest + 1> h{};
        for (size_t n = 0; n <= kLongest; ++n)
            h[n] = Name_Hash(kText, n);
        return h;
    }();
    for (size_t n = 0; n <= kLongest; ++n)
        for (size_t place = 0; place < 8; ++place) {
            char bytes[kLongest + 24];
            std::memset(bytes, 0xA5, sizeof bytes);
            std::memcpy(bytes + 8 + place, kText, n);
            EXPECT_EQ(Name_Hash(bytes + 8 + place, n), kHashes[n]) << n << " at " << place;
        }
}

TEST_F(ScriptTableTest, LookupsByNameAndId)
{
    LoadScripts({{{"ovl_Script_flag_set", 0}}, std::nullopt, {{"plain", 3}}, {{"ovl_Script_flag_set", 5}},
                 {{"ovl_Script_other", 0}}});
    EXPECT_EQ(Script_Count(), 5);
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_EQ(Script_Get(5), nullptr);
    // A name given twice: the later script.
    EXPECT_EQ(Script_FindByName("ovl_Script_flag_set"), 3);
    EXPECT_EQ(Script_FindIndex("flag_set"), 100003);
    EXPECT_EQ(Script_FindIndex("ovl_Script_flag_set"), 100003);
    EXPECT_EQ(Script_FindIndex("plain"), 100002);
    EXPECT_EQ(Script_FindIndex("nothing"), -1);
    EXPECT_EQ(Script_FindByName("nothing"), -1);
    EXPECT_STREQ(Script_GetDisplayName(100004), "other");
    EXPECT_STREQ(Script_GetDisplayName(2), "plain"); // no prefix: the whole name
    EXPECT_STREQ(Script_GetDisplayName(100001), "<undefined>");
    EXPECT_TRUE(Script_IsValid(100002));
    EXPECT_TRUE(Script_IsValid(2));
    EXPECT_FALSE(Script_IsValid(100001));
    EXPECT_FALSE(Script_IsValid(-1));

    // A script shadows a built-in of the same name.
    BuiltinFunction_Register("plain", nullptr, 0);
    BuiltinFunction_Register("builtin_only", nullptr, 0);
    int id = 0;
    EXPECT_TRUE(FunctionId_FindByName("plain", &id));
    EXPECT_EQ(id, 100002);
    EXPECT_TRUE(FunctionId_FindByName("builtin_only", &id));
    EXPECT_EQ(id, 1);

    // A name hashed once finds what the plain text finds, and the function
    // lookup that hashes once answers the script's id.
    const struct {
        const char* name;
        int32_t index;
    } kCases[] = {{"ovl_Script_flag_set", 3}, {"plain", 2}, {"ovl_Script_other", 4}, {"plai", -1},
                  {"plain ", -1},            {"", -1},     {"builtin_only", -1}};
    for (const auto& c : kCases) {
        EXPECT_EQ(Script_FindByName(c.name), c.index) << c.name;
        EXPECT_EQ(Script_FindByName(HashedName{c.name}), c.index) << c.name;
        if (c.index >= 0) {
            EXPECT_TRUE(FunctionId_FindByName(c.name, &id));
            EXPECT_EQ(id, c.index + 100000) << c.name;
        }
    }
}

// Tables loaded one over another, each with its image scribbled over once
// loaded: every slot reads as its record (present or empty, its name and
// code index), a name finds its last script, and the table keeps its own
// copies of the names.
TEST_F(ScriptTableTest, ATableLoadedOverAnotherReadsAsItsRecords)
{
    using Records = std::vector<std::optional<gamedata::ScriptRecord>>;
    Records many;
    for (uint32_t i = 0; i < 300; ++i)
        many.push_back(i % 7 == 3 ? std::nullopt
                                  : std::optional<gamedata::ScriptRecord>({"ovl_Script_n" + std::to_string(i % 50), i}));
    const Records kTables[] = {
        {{{"ovl_Script_a", 0}}, std::nullopt, {{"b", 7}}},
        {},
        {std::nullopt, std::nullopt},
        {{{"x", 1}}, {{std::string(300, 'l'), 2}}, {{"x", 3}}, {{"ovl_Script_" + std::string(61, 'm'), 0x80000004u}}},
        many,
        {{{"ovl_Script_a", 9}}},
    };
    for (const Records& table : kTables) {
        LoadScripts(table);
        const size_t size = table.size();
        std::memset(image_.get(), 0xAB, g_CodeData.image.size);
        ASSERT_EQ(Script_Count(), int32_t(size));
        std::map<std::string, int32_t> last;
        for (size_t i = 0; i < size; ++i)
            if (table[i])
                last[table[i]->name] = int32_t(i);
        for (size_t i = 0; i < size; ++i) {
            const CScript* s = Script_Get(int32_t(i));
            if (!table[i]) {
                EXPECT_EQ(s, nullptr) << i;
                EXPECT_EQ(Script_GetName(int32_t(i)), nullptr) << i;
                continue;
            }
            ASSERT_NE(s, nullptr) << i;
            EXPECT_EQ(uint32_t(s->codeIndex), table[i]->codeIndex) << i;
            EXPECT_EQ(s->code, nullptr) << i;
            EXPECT_STREQ(Script_GetName(int32_t(i)), table[i]->name.c_str()) << i;
            EXPECT_EQ(Script_FindByName(table[i]->name.c_str()), last[table[i]->name]) << i;
        }
        // Every name, and names near them that may or may not be there, by
        // text and by a name hashed once: as a plain search of the records finds.
        const auto plain = [&](const std::string& name) {
            const auto it = last.find(name);
            return it != last.end() ? it->second : -1;
        };
        std::vector<std::string> asked{"", "ovl_Script_", "b", "ovl_Script_n"};
        for (const auto& [name, index] : last)
            for (const std::string& near : {name, name + "_", name.substr(0, name.size() / 2), "x" + name})
                asked.push_back(near);
        for (const std::string& name : asked) {
            EXPECT_EQ(Script_FindByName(name.c_str()), plain(name)) << name;
            EXPECT_EQ(Script_FindByName(HashedName(name)), plain(name)) << name;
        }
    }
}

TEST_F(ScriptTableTest, RunByIdOrBareIndex)
{
    LoadScripts({{{"ovl_Script_flag_set", 0}}, {{"ovl_Script_make_point", 5}}, {{"event_bound", 2}}});
    ASSERT_TRUE(Script_Prepare());
    RValue args[2];
    RValue_FromReal(&args[0], 3);
    RValue_FromReal(&args[1], 4);
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    EXPECT_TRUE(Script_RunByIndex(100001, g_pGlobalObject, nullptr, 2, &result, args));
    EXPECT_TRUE(Script_RunByIndex(1, g_pGlobalObject, nullptr, 2, &result, args));
    ASSERT_EQ(g_Recorded.size(), 2u);
    for (const RecordedCall& c : g_Recorded) {
        EXPECT_EQ(c.what, "script5");
        EXPECT_EQ(c.numbers, (std::vector<double>{3, 4}));
        EXPECT_EQ(c.self, g_pGlobalObject);
    }
    EXPECT_EQ(result.real, 5.0);
    // A script record bound to an event runs with the event's shape.
    EXPECT_TRUE(Script_RunByIndex(2, g_pGlobalObject, nullptr, 2, &result, args));
    EXPECT_EQ(g_Recorded.back().what, "event2");
    EXPECT_FALSE(Script_RunByIndex(100003, g_pGlobalObject, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_RunByIndex(-5, g_pGlobalObject, nullptr, 0, &result, nullptr));
    EXPECT_EQ(g_Recorded.size(), 3u);

    TBObjectBase* statics = Script_GetStaticStruct(100001);
    ASSERT_NE(statics, nullptr);
    EXPECT_STREQ(statics->className, "ovl_Script_make_point");
    EXPECT_EQ(Script_GetStaticStruct(100001), statics);
    EXPECT_EQ(Script_FindByCode(RecordScript<5>), Script_Get(1));
    EXPECT_EQ(Script_FindByFunction(RecordScript<3>), nullptr);
}

TEST_F(ScriptTableTest, AScriptThatCannotBeBoundStopsThePreparation)
{
    LoadScripts({{{"ovl_Script_flag_set", 0}}, {{"ovl_Script_lost", 9}}});
    ConsoleSettings saved = g_ConsoleSettings;
    std::string text;
    static std::string* sink;
    sink = &text;
    g_ConsoleSettings.quiet = true;
    g_ConsoleSettings.debuggerOutput = [](const char* line) { *sink += line; };
    EXPECT_FALSE(Script_Prepare());
    g_ConsoleSettings = saved;
    EXPECT_NE(text.find("COMPILATION ERROR in Script: ovl_Script_lost\ncode index 9 is not in the compiled scripts (6)"),
              std::string::npos) << text;
}
