#include "value/variables.h"

#include "value/error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Two built-in variables, as the built-in variable table would register them.
const char* const kBuiltins[] = {"x", "image_index"};

// A hash handed over is the name's own.
int BuiltinIndex(const char* name, uint32_t hash)
{
    if (hash != 0)
        EXPECT_EQ(hash, Variable_NameHash(name)) << name;
    for (int i = 0; i < 2; ++i)
        if (std::strcmp(name, kBuiltins[i]) == 0)
            return i;
    return -1;
}

const char* BuiltinName(int index)
{
    return index >= 0 && index < 2 ? kBuiltins[index] : nullptr;
}

class VariableNames : public ::testing::Test {
protected:
    VariableNames()
    {
        g_VariableHooks = {BuiltinIndex, BuiltinName};
        Variable_InitNameTables(4, 10, 0);
    }
    ~VariableNames() override
    {
        Variable_FreeNameTables();
        g_VariableHooks = {};
        g_VariableNewCodeFormat = true;
    }
};

} // namespace

TEST_F(VariableNames, SlotForNameAllocatesIds)
{
    EXPECT_TRUE(g_VariableNamesReady);
    EXPECT_EQ(Variable_SlotForName(nullptr, "speed"), 100000);
    EXPECT_EQ(Variable_SlotForName(nullptr, "health"), 100001);
    EXPECT_EQ(Variable_SlotForName(nullptr, "speed"), 100000); // known names keep their id
    // A member named like a built-in variable takes the built-in's index.
    EXPECT_EQ(Variable_SlotForName(nullptr, "image_index"), 1);
    EXPECT_EQ(Variable_LookupName("image_index"), -1); // not entered in the name map
    EXPECT_EQ(Variable_LookupName("health"), 100001);
    EXPECT_EQ(Variable_FindName(nullptr, "nothing"), -1);
    EXPECT_STREQ(Variable_GetName(100001), "health");
    EXPECT_STREQ(Variable_GetName(1), "image_index");
}

TEST_F(VariableNames, SlotForNameReusesTheFirstEmptyEntry)
{
    // The loader placed a name at 100003, leaving 0 to 2 empty.
    Variable_SetMemberName(100003, "placed");
    Variable_AddName("placed", 100003);
    EXPECT_EQ(Variable_MemberNameCount(), 4);
    EXPECT_EQ(Variable_GetName(100001), nullptr); // an empty entry below the count
    EXPECT_EQ(Variable_SlotForName(nullptr, "a"), 100000);
    EXPECT_EQ(Variable_SlotForName(nullptr, "b"), 100001);
    EXPECT_EQ(Variable_SlotForName(nullptr, "c"), 100002);
    EXPECT_EQ(Variable_SlotForName(nullptr, "d"), 100004);
    // Growing past the capacity of 10 by steps of 8.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Variable_SlotForName(nullptr, ("n" + std::to_string(i)).c_str()), 100005 + i);
    EXPECT_STREQ(Variable_GetName(100024), "n19");
}

TEST_F(VariableNames, GetNameFallsBackToTheNameMap)
{
    Variable_SlotForName(nullptr, "first");
    Variable_AddName("far", 100050); // beyond the member-name count
    EXPECT_STREQ(Variable_GetName(100050), "far");
    EXPECT_STREQ(Variable_GetName(100051), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName(7), "<unknown variable>"); // no such built-in
    EXPECT_EQ(Variable_FindByNameForKind("far", 0), 100050);
    EXPECT_EQ(Variable_FindByNameForKind("far", 3), -1);
    EXPECT_EQ(Variable_FindByNameForKind("x", 3), 0);
}

// Names entered one by one, re-numbered, and past a reservation and the
// map's growth, agree with a plain map of the same entries; the map keeps
// its own copies (the caller's text is overwritten after each entry).
TEST_F(VariableNames, AddNameAgreesWithAPlainMapAcrossReservationsAndGrowth)
{
    std::map<std::string, int> plain;
    char text[32];
    const auto add = [&](const std::string& name, int id) {
        std::snprintf(text, sizeof text, "%s", name.c_str());
        Variable_AddName(text, id);
        std::memset(text, 'z', sizeof text - 1);
        plain[name] = id;
    };
    for (int i = 0; i < 300; ++i) // past the first 128 slots' growth
        add("g" + std::to_string(i), 100000 + i);
    add("g7", 100900); // re-numbered
    Variable_ReserveNames(2000);
    for (int i = 0; i < 2500; ++i) // within the reservation, then past it
        add("r" + std::to_string(i), 101000 + i);
    add("g7", 100901);
    add("r42", 100902);
    Variable_ReserveNames(-5); // nothing to make room for
    Variable_ReserveNames(10);
    add("after", 105000);
    for (const auto& [name, id] : plain)
        ASSERT_EQ(Variable_LookupName(name.c_str()), id) << name;
    EXPECT_EQ(Variable_LookupName("r2500"), -1);
    EXPECT_STREQ(Variable_GetName(105000), "after"); // found in the name map
}

// The linked game's names are kept as they are, the others copied: the same
// steps through either pair of fills (the member list and the name map)
// give the same ids and names, across the map's growth, kept and copied
// names overwriting each other at one index, and free places filled around
// kept ones. Kept names are the caller's own text; copies survive the
// caller's text changing; freeing the tables frees only the copies (the
// sanitizers report a freed kept name).
TEST_F(VariableNames, KeptNamesAgreeWithCopiedOnes)
{
    struct Fills {
        const char* label;
        void (*member)(int, const char*);
        void (*add)(const char*, int);
        bool kept;
        int reserve; // member-list places reserved part way through (the loader reserves for the linked game's names)
        void (*both)(int, const char*) = nullptr; // in the main loop in place of member then add, when set
    };
    const auto addLinked = [](const char* name, int id) { Variable_AddLinkedName(name, id); };
    const auto bothLinked = [](int id, const char* name) { Variable_AddLinkedMemberName(id, name); };
    const auto bothHashed = [](int id, const char* name) {
        Variable_AddLinkedMemberName(id, name, Variable_NameHash(name));
    };
    const Fills kFills[] = {
        {"copied", Variable_SetMemberName, Variable_AddName, false, 0},
        {"kept", Variable_SetLinkedMemberName, addLinked, true, 0},
        {"kept, reserved", Variable_SetLinkedMemberName, addLinked, true, 298},
        {"kept at once", Variable_SetLinkedMemberName, addLinked, true, 0, bothLinked},
        {"kept at once, reserved, hashed", Variable_SetLinkedMemberName, addLinked, true, 298, bothHashed},
    };
    // The texts outlive the tables, as the linked game's do.
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back("linked" + std::to_string(i));
    std::map<std::string, std::map<int, std::string>> results;
    for (const Fills& f : kFills) {
        SCOPED_TRACE(f.label);
        Variable_FreeNameTables();
        Variable_InitNameTables(4, 10, 0);
        for (int i = 0; i < 300; i += 3) { // past the map's first 128 slots and the list's 10 places
            if (i == 30)
                Variable_ReserveNames(0, f.reserve);
            const int id = 100000 + i;
            if (f.both != nullptr) {
                f.both(id, texts[size_t(i)].c_str());
                continue;
            }
            f.member(id, texts[size_t(i)].c_str());
            f.add(texts[size_t(i)].c_str(), id);
        }
        // Copies over kept names and kept over copies at one index.
        Variable_SetMemberName(100003, "copied over");
        f.member(100006, "kept over");
        f.member(100009, texts[9].c_str());
        // Free places below the count are filled around the kept names.
        EXPECT_EQ(Variable_SlotForName(nullptr, "free one"), 100001);
        EXPECT_EQ(Variable_SlotForName(nullptr, "free two"), 100002);
        // A name entered again keeps its entry and takes the new id.
        f.add(texts[12].c_str(), 100500);
        std::map<int, std::string>& seen = results[f.label];
        for (int id = 100000; id < 100300; ++id) {
            const char* name = Variable_GetName(id);
            seen[id] = name != nullptr ? name : "<null>";
        }
        for (int i = 0; i < 300; i += 3)
            seen[-1 - i] = std::to_string(Variable_LookupName(texts[size_t(i)].c_str()));
        seen[-1000] = std::to_string(Variable_LookupName("free two"));
        // Kept names are the caller's text; copies are not.
        EXPECT_EQ(Variable_GetName(100000) == texts[0].c_str(), f.kept);
        EXPECT_EQ(Variable_GetName(100297) == texts[297].c_str(), f.kept);
        EXPECT_NE(Variable_GetName(100003), nullptr);
    }
    EXPECT_EQ(results["copied"], results["kept"]);
    EXPECT_EQ(results["kept"], results["kept, reserved"]);
    EXPECT_EQ(results["kept"], results["kept at once"]);
    EXPECT_EQ(results["kept"], results["kept at once, reserved, hashed"]);
    EXPECT_EQ(results["kept"][100003], "copied over");
    EXPECT_EQ(results["kept"][100006], "kept over");
    EXPECT_EQ(results["kept"][-1 - 12], "100500");
    // Copies outlive the text they were made from.
    char text[16] = "scratch";
    Variable_SetMemberName(100400, text);
    Variable_AddName(text, 100400);
    std::memset(text, 'z', sizeof text - 1);
    EXPECT_STREQ(Variable_GetName(100400), "scratch");
    EXPECT_EQ(Variable_LookupName("scratch"), 100400);
    Variable_FreeNameTables(); // frees the copies, not the kept names
    Variable_InitNameTables(4, 10, 0);
}

// A name linked into the program takes the same id from the same steps as a
// copied one (known names, built-in variables, free places, growth past the
// list's 10 places and the map's 128 slots), with its hash given or not; a
// new linked name is kept as the caller's text, a copied one is not.
TEST_F(VariableNames, LinkedSlotsAgreeWithCopiedOnes)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back("member" + std::to_string(i % 150)); // the last 50 are known by then
    texts.push_back("x");
    texts.push_back("taken");
    struct Way {
        const char* label;
        int (*slot)(const char*);
        bool kept;
    };
    const Way kWays[] = {
        {"copied", [](const char* n) { return Variable_SlotForName(nullptr, n); }, false},
        {"linked", [](const char* n) { return Variable_SlotForLinkedName(n); }, true},
        {"linked, hashed", [](const char* n) { return Variable_SlotForLinkedName(n, Variable_NameHash(n)); }, true},
    };
    std::map<std::string, std::vector<std::string>> results;
    for (const Way& w : kWays) {
        SCOPED_TRACE(w.label);
        Variable_FreeNameTables();
        Variable_InitNameTables(4, 10, 0);
        Variable_SetMemberName(100002, "taken"); // a place taken before: the first ones fill around it
        Variable_AddName("taken", 100002);
        std::vector<std::string>& seen = results[w.label];
        for (const std::string& text : texts) {
            const int id = w.slot(text.c_str());
            const char* name = Variable_GetName(id);
            seen.push_back(std::to_string(id) + " " + (name != nullptr ? name : "<null>") + " " +
                           std::to_string(Variable_LookupName(text.c_str())));
        }
        EXPECT_EQ(Variable_GetName(100000) == texts[0].c_str(), w.kept);
        EXPECT_EQ(Variable_GetName(100003) == texts[2].c_str(), w.kept);
    }
    EXPECT_EQ(results["copied"], results["linked"]);
    EXPECT_EQ(results["copied"], results["linked, hashed"]);
    EXPECT_EQ(results["copied"][0], "100000 member0 100000");
    EXPECT_EQ(results["copied"][2], "100003 member2 100003");
    EXPECT_EQ(results["copied"][150], "100000 member0 100000");
    EXPECT_EQ(results["copied"][200], "0 x -1");
    EXPECT_EQ(results["copied"][201], "100002 taken 100002");
}

TEST_F(VariableNames, FindSlotDuringTheLoad)
{
    Variable_AddGlobalName("score");
    Variable_AddGlobalName("lives");
    EXPECT_EQ(Variable_FindSlot("lives", 0), 1); // its index in the global-variable list
    EXPECT_EQ(Variable_FindSlot("x", 0), 0);     // a built-in
    EXPECT_EQ(Variable_FindSlot("hp", 0), 100000);
    EXPECT_EQ(Variable_FindSlot("mp", 0), 100001);
    EXPECT_EQ(Variable_FindSlot("hp", 0), 100000);
    // More names than the loader made room for still get their ids.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Variable_FindSlot(("v" + std::to_string(i)).c_str(), 0), 100002 + i);
    EXPECT_STREQ(Variable_GetName(100013), "v11");
}

TEST_F(VariableNames, OldCodeFormat)
{
    g_VariableNewCodeFormat = false;
    EXPECT_EQ(Variable_FindOrAddName("x"), 0);
    EXPECT_EQ(Variable_FindOrAddName("alpha"), 100000);
    EXPECT_EQ(Variable_FindOrAddName("beta"), 100001);
    EXPECT_EQ(Variable_FindOrAddName("alpha"), 100000);
    EXPECT_STREQ(Variable_GetName(100001), "beta");
    EXPECT_STREQ(Variable_GetName(100002), "<unknown variable>");
}

TEST_F(VariableNames, CachedIdFollowsTheTables)
{
    CachedVariableId cached{"later"};
    EXPECT_EQ(cached.Get(), -1);
    int id = Variable_SlotForName(nullptr, "later");
    EXPECT_EQ(cached.Get(), id);
    Variable_InitNameTables(0, 0, 0);
    EXPECT_EQ(cached.Get(), -1);
}

namespace {

struct Image {
    std::vector<uint8_t> bytes;
    uint32_t Text(const char* text)
    {
        auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }
    void Word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
};

} // namespace

TEST(CodeLocals, LoadsAndRefusesBadTables)
{
    Image image;
    image.bytes.assign(4, 0); // offset 0 means no name
    uint32_t script = image.Text("ovl_Script_walk");
    uint32_t speed = image.Text("speed");
    uint32_t i = image.Text("i");
    auto table = static_cast<uint32_t>(image.bytes.size());
    image.Word(2);
    image.Word(2), image.Word(script), image.Word(0), image.Word(speed), image.Word(1), image.Word(i);
    image.Word(1), image.Word(0), image.Word(0), image.Word(0);
    size_t tableSize = image.bytes.size() - table;

    ASSERT_TRUE(CodeLocals_Load(image.bytes.data() + table, tableSize, image.bytes.data(), image.bytes.size()));
    ASSERT_EQ(CodeLocals_Count(), 2);
    EXPECT_STREQ(CodeLocals_Get(0)->name, "ovl_Script_walk");
    ASSERT_EQ(CodeLocals_Get(0)->count, 2u);
    EXPECT_STREQ(CodeLocals_Get(0)->locals[0], "speed");
    EXPECT_STREQ(CodeLocals_Get(0)->locals[1], "i");
    EXPECT_EQ(CodeLocals_Get(1)->name, nullptr);
    EXPECT_EQ(CodeLocals_Get(1)->locals[0], nullptr);

    // Truncated anywhere, an oversized count, a name outside the image.
    for (size_t cut = 0; cut < tableSize; cut += 4)
        EXPECT_FALSE(CodeLocals_Load(image.bytes.data() + table, cut, image.bytes.data(), image.bytes.size())) << cut;
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(CodeLocals_Load(huge.data(), huge.size(), image.bytes.data(), image.bytes.size()));
    std::vector<uint8_t> outside = {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    EXPECT_FALSE(CodeLocals_Load(outside.data(), outside.size(), image.bytes.data(), image.bytes.size()));
    CodeLocals_Free();
    EXPECT_EQ(CodeLocals_Count(), 0);
}
