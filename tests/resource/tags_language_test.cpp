// The tag manager on its own, and the TAGS and LANG readers over files from
// the writer: their tables, refused chunks and seeded damage.
#include "core/load_support.h"

#include "builtins/asset_tags.h"
#include "builtins/language.h"
#include "gamedata/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using gamedata::AssetKey;

std::vector<std::string> TagsOf(int32_t index, int32_t type)
{
    const TagList* list = TagManager_GetTags(index, type);
    if (list == nullptr)
        return {"<none>"};
    return std::vector<std::string>(list->items, list->items + list->count);
}

class TagsTest : public ::testing::Test {
protected:
    TagsTest()
    {
        AssetTags_Install();
        Language_Install();
    }
    ~TagsTest() override
    {
        TagManager_Free();
        g_Languages = LanguageTable{};
        GameData_SetChunkReader(GameData_Tag("TAGS"), nullptr);
        GameData_SetChunkReader(GameData_Tag("LANG"), nullptr);
        LoadedGame_Reset();
    }
    static gamedata::GameProject Project()
    {
        gamedata::GameProject p;
        p.header.roomOrder = {};
        gamedata::TagsRecord tags;
        tags.tags = {"a", "b", "c"};
        tags.assets = {{AssetKey(1, 4), {"a", "b"}}, {AssetKey(0, 2), {"c"}}, {AssetKey(1, 7), {"b"}}};
        p.tags = tags;
        gamedata::LanguagesRecord languages;
        languages.keys = {"hello", "bye", "yes"};
        languages.languages = {{"English", "GB", {"Hello", "Bye", "Yes"}}};
        p.languages = languages;
        return p;
    }
    LoadResult Load(const std::vector<uint8_t>& file) { return LoadFile(file, &keep_); }
    std::unique_ptr<uint8_t[]> keep_;
};

TEST_F(TagsTest, TheChunksAreReadIntoTheirTables)
{
    const LoadResult r = Load(gamedata::GameData_Build(Project()));
    ASSERT_TRUE(r.walk && !r.exited) << r.log;
    EXPECT_EQ(TagsOf(4, 1), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TagsOf(2, 0), (std::vector<std::string>{"c"}));
    EXPECT_EQ(TagsOf(4, 0), (std::vector<std::string>{"<none>"}));
    // Tags from the file are interned: a list's text is the table's text.
    const char* b[] = {"b"};
    EXPECT_EQ(TagManager_InternTags(b, 1, false), 1);
    EXPECT_EQ(b[0], TagManager_GetTags(7, 1)->items[0]);
    EXPECT_EQ(b[0], TagManager_GetTags(4, 1)->items[1]);

    ASSERT_EQ(g_Languages.current, 0);
    EXPECT_EQ(std::vector<std::string>(g_Languages.keys.begin(), g_Languages.keys.end()),
              (std::vector<std::string>{"hello", "bye", "yes"}));
    ASSERT_EQ(g_Languages.languages.size(), 1u);
    const LanguageRecord& english = g_Languages.languages[0];
    EXPECT_STREQ(english.name, "English");
    EXPECT_STREQ(english.region, "GB");
    EXPECT_EQ(std::vector<std::string>(english.texts.begin(), english.texts.end()),
              (std::vector<std::string>{"Hello", "Bye", "Yes"}));
}

TEST_F(TagsTest, AnotherTagsVersionLeavesEveryAssetUntagged)
{
    gamedata::GameProject p = Project();
    p.tags->version = 2;
    const LoadResult r = Load(gamedata::GameData_Build(p));
    ASSERT_TRUE(r.walk && !r.exited) << r.log;
    EXPECT_NE(r.log.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << r.log;
    EXPECT_EQ(TagsOf(4, 1), (std::vector<std::string>{"<none>"}));
}

TEST_F(TagsTest, ALanguageTableWithoutEntriesIsNoTable)
{
    gamedata::GameProject p = Project();
    p.languages->keys.clear();
    p.languages->languages = {{"English", "GB", {}}, {"French", "FR", {}}};
    const LoadResult r = Load(gamedata::GameData_Build(p));
    ASSERT_TRUE(r.walk && !r.exited) << r.log;
    EXPECT_EQ(g_Languages.current, -1);
    EXPECT_TRUE(g_Languages.languages.empty());
}

// Damage the readers must refuse with a message, not read past.
TEST_F(TagsTest, DamagedOrRepeatedChunksAreRefused)
{
    const std::vector<uint8_t> good = gamedata::GameData_Build(Project());
    struct Case {
        const char* what;
        const char* chunk;
        uint32_t at; // offset in the chunk's body
        uint32_t value;
        const char* message;
    } cases[] = {
        {"a tag count past the chunk", "TAGS", 4, 1000, "the tag list of TAGS"},
        {"a tag text outside the file", "TAGS", 8, 0x7FFFFFF0, "a tag text of TAGS"},
        {"no tag text", "TAGS", 8, 0, "a tag text of TAGS"},
        {"an asset count past the chunk", "TAGS", 20, 1000, "the asset list of TAGS"},
        {"an asset record outside the file", "TAGS", 24, 0xFFFFFFF0, "an asset record of TAGS"},
        {"a language count past the chunk", "LANG", 4, 3, "LANG"},
        {"an entry count past the chunk", "LANG", 8, 0x40000000, "LANG"},
        {"a key outside the file", "LANG", 12, 0x7FFFFFF0, "a text of LANG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f = good;
        SetU32(f, ChunkAt(f, c.chunk) + 8 + c.at, c.value);
        const LoadResult r = Load(f);
        EXPECT_TRUE(r.exited && r.exitCode == 1) << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    }
    // The same chunk twice in one file (the second written as another chunk, then renamed).
    for (const char* tag : {"TAGS", "LANG"}) {
        SCOPED_TRACE(tag);
        gamedata::GameProject p = Project();
        std::vector<uint8_t> f = gamedata::GameData_Build(p);
        const size_t at = ChunkAt(f, tag);
        const uint32_t size = U32At(f, at + 4);
        std::vector<uint8_t> copy(f.begin() + long(at), f.begin() + long(at + 8 + size));
        f.insert(f.begin() + long(at + 8 + size), copy.begin(), copy.end());
        SetU32(f, 4, uint32_t(f.size() - 8));
        const LoadResult r = Load(f);
        EXPECT_FALSE(r.prescan && r.walk) << r.log;
        EXPECT_NE(r.log.find(std::string("chunk ") + tag + " appears twice"), std::string::npos) << r.log;
    }
    // Loading the file again in a later walk is no repetition.
    EXPECT_TRUE(Load(good).walk);
    EXPECT_TRUE(Load(good).walk);
    EXPECT_EQ(TagsOf(2, 0), (std::vector<std::string>{"c"}));
}

// Seeded damage inside the two chunks: every file loads or is refused; the
// sanitizers catch any read outside the image.
TEST_F(TagsTest, SeededDamageLoadsOrIsRefused)
{
    const std::vector<uint8_t> good = gamedata::GameData_Build(Project());
    const size_t tags = ChunkAt(good, "TAGS"), lang = ChunkAt(good, "LANG");
    const size_t ends[] = {tags + 8 + U32At(good, tags + 4), lang + 8 + U32At(good, lang + 4)};
    std::mt19937 rng(23);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> f = good;
        const size_t from = (round % 2 == 0 ? tags : lang) + 8, end = ends[round % 2];
        const uint32_t words[] = {0, 1, 2, 0xFFFFFFFF, 0x80000000, uint32_t(f.size()), uint32_t(rng())};
        for (int n = 1 + int(rng() % 3); n > 0; --n) {
            const size_t at = from + rng() % (end - from);
            if (rng() % 2 == 0 && at + 4 <= end)
                SetU32(f, at, words[rng() % std::size(words)]);
            else
                f[at] ^= uint8_t(1 + rng() % 255);
        }
        const LoadResult r = Load(f);
        if (r.exited)
            EXPECT_EQ(r.exitCode, 1);
        (r.exited || !r.walk ? refused : loaded) += 1;
    }
    EXPECT_GT(loaded, 20);
    EXPECT_GT(refused, 20);
}

// The manager's operations on their own (no TAGS chunk: the maps start empty).
TEST_F(TagsTest, ListsKeepTheirOrderAndAnswerQueries)
{
    const char* abc[] = {"a", "b", "c"};
    EXPECT_TRUE(TagManager_AddTags(3, 1, abc, 3));
    const char* a[] = {"a", "a"};
    EXPECT_FALSE(TagManager_AddTags(3, 1, a, 2));
    EXPECT_FALSE(TagManager_AddTags(-1, 1, a, 1));
    const char* empty[] = {""};
    EXPECT_FALSE(TagManager_AddTags(4, 1, empty, 1)); // an empty text is never interned
    EXPECT_EQ(TagsOf(4, 1), std::vector<std::string>{});
    const char* first[] = {"a"};
    EXPECT_TRUE(TagManager_RemoveTags(3, 1, first, 1));
    EXPECT_EQ(TagsOf(3, 1), (std::vector<std::string>{"c", "b"}));

    const struct {
        std::vector<const char*> tags;
        bool all, expected;
    } queries[] = {
        {{"b", "c"}, true, true},   {{"b", "zz"}, true, false}, {{"zz"}, true, false},
        {{"a", "c"}, false, true},  {{"a"}, false, false},      {{}, true, true},
        {{}, false, false},         {{"zz"}, false, false},
    };
    for (const auto& q : queries) {
        std::vector<const char*> tags = q.tags;
        EXPECT_EQ(TagManager_HasTags(3, 1, tags.data(), int32_t(tags.size()), q.all), q.expected)
            << q.tags.size() << " " << q.all;
    }
    EXPECT_FALSE(TagManager_HasTags(9, 1, abc, 0, true)); // no list at all

    // Every type, each asset once; by type only that type.
    const char* b[] = {"b"};
    TagManager_AddTags(3, 0, b, 1);
    const char* bc[] = {"b", "c"};
    std::vector<int32_t> ids = TagManager_GetAssetIds(bc, -1, 2);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 3}));
    const char* bc2[] = {"b", "c"};
    EXPECT_EQ(TagManager_GetAssetIds(bc2, 0, 2), (std::vector<int32_t>{3}));
    EXPECT_TRUE(TagManager_ClearTags(3, 1));
    EXPECT_FALSE(TagManager_ClearTags(8, 1));
    EXPECT_EQ(TagsOf(3, 1), std::vector<std::string>{});
}

} // namespace
