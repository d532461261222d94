// Texture and texture-group rows on a writer-made game of two groups
// started through the runner's own start-up: residency of single pages and
// whole groups, what the groups hold, and the load manager's mode.
#include "app_support.h"

#include "gfx/texture.h"
#include "gfx/texture_group.h"

namespace {

using gamedata::GameProject;

// Pages 0 and 1 (4 x 4, red and green) in groups "g_one" and "g_two" of the
// game data; sprite 0 shows page 0 and belongs to "g_one"; "g_two" lists
// tile set 5.
GameProject TwoGroupGame()
{
    GameProject p = AppGameTest::Game();
    const std::vector<uint8_t> red = RawPage(4, 4, std::vector<uint32_t>(16, 0xFF0000FFu));
    const std::vector<uint8_t> green = RawPage(4, 4, std::vector<uint32_t>(16, 0xFF00FF00u));
    p.code.texturePages = {{0, 0, 4, 4, 0, red, uint32_t(red.size())}, {0, 0, 4, 4, 1, green, uint32_t(green.size())}};
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4};
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::SpriteRecord s;
    s.name = "spr_red";
    s.width = s.height = 4;
    s.bboxRight = s.bboxBottom = 3;
    s.frames = {0};
    p.sprites = {s};
    gamedata::TextureGroupsRecord groups;
    gamedata::TextureGroupRecord one;
    one.name = "g_one";
    one.pages = {0};
    one.sprites = {0};
    gamedata::TextureGroupRecord two;
    two.name = "g_two";
    two.pages = {1};
    two.tilesets = {5};
    groups.groups = {one, two};
    p.code.textureGroups = groups;
    return p;
}

double Ready(const char* group) { return Real(CallBuiltin("texture_is_ready", nullptr, {Text(group)})); }

std::vector<double> List(const char* builtin, const char* group)
{
    const RValue array = CallBuiltin(builtin, nullptr, {Text(group)});
    std::vector<double> out;
    if (Kind(array) == KIND_ARRAY)
        for (int i = 0; i < array.arr->length; ++i)
            out.push_back(RValue_GetReal(&array.arr->items[i]));
    return out;
}

using AppTexturesTest = AppGameTest;

TEST_F(AppTexturesTest, GroupsComeAndGoOnTheDeviceAsAWholeAndListWhatTheyHold)
{
    Run(TwoGroupGame(), [] {
        for (const char* group : {"g_one", "g_two"})
            EXPECT_EQ(Real(CallBuiltin("texture_prefetch", nullptr, {Text(group)})), -1);
        EXPECT_EQ(Ready("g_one"), 1);
        EXPECT_EQ(Ready("g_two"), 1);
        const int status = int(Real(CallBuiltin("texturegroup_get_status", nullptr, {Text("g_one")})));
        EXPECT_TRUE(status == 2 || status == 3) << status;

        // Flushing one group releases its pages and no other.
        CallBuiltin("texture_flush", nullptr, {Text("g_one")});
        EXPECT_EQ(Ready("g_one"), 0);
        EXPECT_EQ(Ready("g_two"), 1);
        const std::vector<double> pages = List("texturegroup_get_textures", "g_one");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(Real(CallBuiltin("texture_is_ready", nullptr, Nums({pages[0]}))), 0);
        CallBuiltin("texture_prefetch", nullptr, Nums({pages[0]}));
        EXPECT_EQ(Real(CallBuiltin("texture_is_ready", nullptr, Nums({pages[0]}))), 1);
        EXPECT_EQ(Ready("g_one"), 1);
        CallBuiltin("texture_flush", nullptr, Nums({pages[0]}));
        EXPECT_EQ(Real(CallBuiltin("texture_is_ready", nullptr, Nums({pages[0]}))), 0);
        EXPECT_EQ(Ready("no_such_group"), 0);

        EXPECT_EQ(List("texturegroup_get_sprites", "g_one"), std::vector<double>{0});
        EXPECT_EQ(List("texturegroup_get_tilesets", "g_two"), std::vector<double>{5});
        EXPECT_TRUE(List("texturegroup_get_fonts", "g_two").empty());
        EXPECT_TRUE(List("texturegroup_get_textures", "no_such_group").empty());
        // A group inside the game data cannot be unloaded; a number names no group.
        EXPECT_EQ(Real(CallBuiltin("texturegroup_unload", nullptr, {Text("g_one")})), -1);
        EXPECT_EQ(Real(CallBuiltin("texturegroup_get_status", nullptr, Nums({0}))), -1);
    });
}

TEST_F(AppTexturesTest, TheModeSwitchesExplicitLoadingFallsBackFromAMissingSpriteAndFlushesAreLogged)
{
    Run(TwoGroupGame(), [] {
        const TextureLoadManager& m = g_TextureLoadManager;
        CallBuiltin("texturegroup_set_mode", nullptr, Nums({1, 0, 0}));
        EXPECT_FALSE(m.implicit);
        EXPECT_EQ(m.defaultSprite, 0);
        CallBuiltin("texturegroup_set_mode", nullptr, Nums({0, 1, 99}));
        EXPECT_TRUE(m.implicit);
        EXPECT_TRUE(m.debug);
        EXPECT_EQ(m.defaultSprite, -1);
        CallBuiltin("texturegroup_set_mode", nullptr, Nums({0}));
        EXPECT_TRUE(m.debug) << "arguments not given change nothing";
        // Level 1 logs the flushes of grouped textures.
        CallBuiltin("texture_debug_messages", nullptr, Nums({1}));
        CallBuiltin("texture_prefetch", nullptr, {Text("g_one")});
        testing::internal::CaptureStdout();
        CallBuiltin("texture_flush", nullptr, {Text("g_one")});
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Texture flushed - Group: \"g_one\", Texture ID: "), std::string::npos) << log;
        CallBuiltin("texture_debug_messages", nullptr, Nums({0}));
        EXPECT_EQ(g_TextureDebugLevel, 0);
    });
}

} // namespace
