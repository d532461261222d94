// The texture table over a writer-made game: pages read from TXTR, entries
// renumbered, pages sampled on the device, run-time textures, substitutes
// for pages not loaded, the frame-drawing routines, texture groups and the
// load manager reading page files.
#include "core/load_support.h"
#include "gfx/pixel_colours.h"
#include "device_fixture.h"
#include "draw/primitives.h"
#include "draw/texture_draw.h"
#include "gamedata/code_records.h"
#include "gamedata/writer.h"
#include "gfx/device_matrices.h"
#include "gfx/gr_texture.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/window_geometry.h"
#include "image_fixtures.h"

#include <cmath>
#include <cstring>
#include <map>

namespace {

using gamedata::GameProject;

// A 4 x 4 PNG of four 2 x 2 quadrants: red, green / blue, white.
Bytes QuadrantPNG()
{
    PngFixture png;
    png.width = png.height = 4;
    const uint32_t quad[4] = {kRed, kGreen, kBlue, kWhite};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) png.samples.push_back(uint16_t(quad[(y / 2) * 2 + x / 2] >> (8 * c) & 0xFF));
    return Fixture_PNG(png);
}

gamedata::TexturePageEntry Entry(std::array<int16_t, 10> f, int16_t page)
{
    gamedata::TexturePageEntry e;
    for (int i = 0; i < 10; ++i) e.fields[size_t(i)] = uint16_t(f[size_t(i)]);
    e.page = page;
    return e;
}

// Page 0 in the file, page 1 external (group "ui", page 3 of its files),
// page 2 external without a group; entries for pages 0, 1, 5 (none) and 2.
GameProject PagesGame(uint32_t groupVersion = 1)
{
    GameProject p;
    p.code.texturePages = {{0, 0, 4, 4, 0, QuadrantPNG(), 0},
                           {1, 0, 16, 8, 3, std::nullopt, 0},
                           {0, 2, 8, 8, 0, std::nullopt, 0}};
    p.code.texturePageEntries = {Entry({0, 0, 4, 4, 0, 0, 4, 4, 4, 4}, 0), Entry({0, 0, 16, 8, 0, 0, 16, 8, 16, 8}, 1),
                                 Entry({}, 5), Entry({0, 0, 8, 8, 0, 0, 8, 8, 8, 8}, 2)};
    gamedata::TextureGroupsRecord groups;
    groups.version = groupVersion;
    groups.groups = {{"Default", std::nullopt, std::nullopt, 0, {0}, {}, {}, {}},
                     {"ui", std::string("textures"), std::string(".png"), 1, {1}, {4, 5}, {}, {}},
                     {"__TB__internal", std::nullopt, std::nullopt, 1, {}, {}, {}, {}}};
    p.code.textureGroups = groups;
    return p;
}

// The files a page load may read, by name; the names asked for.
std::map<std::string, Bytes> s_files;
std::vector<std::string> s_asked;
bool ReadFromMap(const char* name, uint8_t** data, uint32_t* length)
{
    s_asked.push_back(name);
    auto it = s_files.find(name);
    if (it == s_files.end()) return false;
    *data = static_cast<uint8_t*>(std::malloc(it->second.size()));
    std::memcpy(*data, it->second.data(), it->second.size());
    *length = uint32_t(it->second.size());
    return true;
}

class TextureTableTest : public DeviceTest {
protected:
    void SetUp() override
    {
        Textures_InstallHooks();
        s_files.clear();
        s_asked.clear();
        TextureLoad_ReadFile = ReadFromMap;
    }
    void TearDown() override
    {
        g_TextureLoadManager.Clear();
        Textures_FreeAll();
        TextureGroups_Clear();
        EmbeddedImages_Clear();
        g_GameLoadHooks = GameLoadHooks{};
        DeviceTest::TearDown();
        LoadedGame_Reset();
    }

    LoadResult Load(const GameProject& p) { return LoadFile(gamedata::GameData_Build(p), &keep_); }
    // Entry k of the TPAG chunk, in place in the loaded image.
    void* EntryAt(uint32_t k) { return keep_.get() + g_GameData.tpagOffsets.Word(k); }

    std::unique_ptr<uint8_t[]> keep_;
};

std::vector<DrawVertex24> DrawnVertices(CGRRecordingDevice* rec)
{
    GR_Batch_Flush();
    std::vector<DrawVertex24> out;
    for (const GRRecDraw* d : rec->All<GRRecDraw>()) {
        const size_t n = d->vertices.size() / sizeof(DrawVertex24);
        const size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, d->vertices.data(), n * sizeof(DrawVertex24));
    }
    return out;
}

} // namespace

TEST_F(TextureTableTest, PagesOfTheGameAreReadAndEntriesRenumbered)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    const LoadResult r = Load(PagesGame());
    ASSERT_TRUE(r.walk) << r.log;
    EXPECT_NE(r.log.find("what!!!!"), std::string::npos);
    ASSERT_EQ(Texture_Count(), 3);
    const TextureRecord* inFile = Texture_GetRecord(0);
    EXPECT_EQ(inFile->width, 4);
    EXPECT_NE(inFile->texture, nullptr);
    EXPECT_EQ(inFile->txtrIndex, 0);
    const TextureRecord* external = Texture_GetRecord(1);
    EXPECT_EQ(external->texture, nullptr);
    EXPECT_EQ(external->width, 16);
    EXPECT_EQ(external->deviceHeight, 8);
    EXPECT_FLOAT_EQ(external->rcpWidth, 1.0f / 16);
    EXPECT_EQ(external->pageInGroup, 3);
    EXPECT_EQ(Texture_GetRecord(2)->mipCount, 2);
    EXPECT_EQ(TPE_Get(EntryAt(1)).texture, 1);
    EXPECT_EQ(TPE_Get(EntryAt(2)).texture, 5) << "an entry naming no page keeps its value";

    // Groups: pages resolved to texture ids, every page tagged.
    ASSERT_EQ(TextureGroup_Count(), 3);
    EXPECT_EQ(inFile->group, 0);
    EXPECT_EQ(external->group, 1);
    EXPECT_EQ(Texture_GetRecord(2)->group, -1);
    int index = -1;
    EXPECT_EQ(TextureGroup_FindByName("ui", &index), TextureGroup_Get(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(TextureGroup_FindByName(nullptr), nullptr);
    EXPECT_EQ(TextureGroup_FindByTexture(1), TextureGroup_Get(1));
    EXPECT_EQ(TextureGroup_Get(1)->spriteCount, 2u);
    EXPECT_TRUE(TextureGroup_Get(0)->loaded) << "groups in the game data start loaded";
    EXPECT_FALSE(TextureGroup_Get(1)->loaded);
    EXPECT_EQ(TextureGroup_GetStatus(1), 0);
    EXPECT_EQ(TextureGroup_GetStatus(7), -1);

    // Invalid ids: null, false, and uv extents of 1.
    for (int id : {-1, 3, 1000}) {
        EXPECT_EQ(Texture_Prepare(id, false, false, false, true), nullptr);
        EXPECT_FALSE(Texture_EnsureLoaded(id, true, true, false, true));
        EXPECT_EQ(Texture_GetUVWidth(id), 1.0f);
    }
}

TEST_F(TextureTableTest, DamagedOrNewerGroupChunksAreRefused)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    LoadResult r = Load(PagesGame(2));
    ASSERT_TRUE(r.walk) << r.log;
    EXPECT_EQ(TextureGroup_Count(), 0) << "version 2 is not read";

    // A group whose page list lies outside the file.
    std::vector<uint8_t> f = gamedata::GameData_Build(PagesGame());
    const uint8_t tag[4] = {'T', 'G', 'I', 'N'};
    const auto at = size_t(std::search(f.begin(), f.end(), tag, tag + 4) - f.begin());
    ASSERT_LT(at, f.size());
    const uint32_t first = U32At(f, at + 16); // the first group's record
    SetU32(f, first + 16, uint32_t(f.size() + 100));
    r = LoadFile(f, &keep_);
    ASSERT_TRUE(r.walk) << r.log;
    EXPECT_EQ(TextureGroup_Count(), 0);
    EXPECT_NE(r.log.find("Texture group 0 of TGIN"), std::string::npos) << r.log;
}

TEST_F(TextureTableTest, PagesAreSampledThroughTheBatch)
{
    ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
    const LoadResult r = Load(PagesGame());
    ASSERT_TRUE(r.walk) << r.log;
    ASSERT_TRUE(Start_Frame());
    GR_Clear(0xFF000000, 1.0f, 3);
    Draw_ResetState();
    // The 4 x 4 page drawn 4 times larger at (8, 8), its origin at its centre.
    ASSERT_TRUE(TPE_DrawExt(EntryAt(0), 2, 2, 16, 16, 4, 4, 0, 0xFFFFFF, 1));
    GR_Batch_Flush();
    const struct { int x, y; uint32_t colour; } kPixels[] = {
        {10, 10, kRed}, {21, 10, kGreen}, {10, 21, kBlue}, {21, 21, kWhite}, {4, 4, 0xFF000000}, {25, 10, 0xFF000000},
    };
    for (const auto& p : kPixels) {
        uint32_t c = 0;
        ASSERT_TRUE(Graphics_GetPixel(p.x, p.y, &c));
        EXPECT_EQ(c, p.colour) << p.x << "," << p.y;
    }
}

TEST_F(TextureTableTest, RunTimeTexturesReuseFreedSlots)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    const uint32_t pixels[4] = {kRed, kGreen, kBlue, kWhite};
    const int raw = Texture_CreateFromPixels(2, 2, pixels, 16);
    const Bytes png = QuadrantPNG();
    const int encoded = Texture_CreateFromPixels(4, 4, png.data(), uint32_t(png.size()));
    ASSERT_EQ(raw, 0);
    ASSERT_EQ(encoded, 1);
    EXPECT_EQ(Texture_GetRecord(encoded)->texture->pending != png.data(), true) << "run-time data is copied";
    EXPECT_EQ(Texture_GetRecord(raw)->txtrIndex, -1);
    EXPECT_EQ(Texture_GetTexture(raw)->textureId, raw);
    Texture_Free(raw);
    EXPECT_FALSE(Texture_GetRecord(raw)->inUse);
    EXPECT_EQ(Texture_CreateFromData(png.data(), uint32_t(png.size())), raw) << "the freed slot comes back";
    EXPECT_EQ(Texture_GetRecord(raw)->width, 4);

    const uint8_t coverage[6] = {0, 64, 128, 255, 1, 2};
    const int glyphs = Texture_CreateFromCoverage(3, 2, coverage);
    ASSERT_GE(glyphs, 0);
    const GRTexture* t = Texture_GetRecord(glyphs)->texture;
    uint32_t second;
    std::memcpy(&second, t->pixels + 4, 4);
    EXPECT_EQ(second, 0x40FFFFFFu);
    EXPECT_EQ(Texture_CreateFromCoverage(0, 2, coverage), -1);

    const struct { bool disable; uint32_t extra; bool depth; } kTargets[] = {{false, 0, true}, {true, 0, false},
                                                                              {false, 8, true}};
    for (const auto& c : kTargets) {
        g_SurfaceDepthDisable = c.disable;
        const int id = Texture_CreateEmpty(8, 4, true, c.extra, GRTexFmt_RGBA8);
        const GRTexture* target = Texture_GetRecord(id)->texture;
        EXPECT_TRUE(target->flags & GRTexFlag_RenderTarget);
        EXPECT_EQ((target->flags & GRTexFlag_Depth) != 0, c.depth);
        EXPECT_EQ((target->flags & GRTexFlag_Keep) != 0, c.extra == 8) << "extra flags shifted left by 3";
        Texture_Free(id);
    }
    g_SurfaceDepthDisable = false;
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(glyphs), 1.0f);
}

TEST_F(TextureTableTest, FrameDrawingCropsRotatesAndRepairsEmptyEntries)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    const uint32_t pixels[64] = {};
    const int id = Texture_CreateFromPixels(4, 16, pixels, 256);
    // Source (0, 0, 2, 8) on a 4 x 16 page, placed at (3, 2) of a 10 x 12
    // frame, stored at half size: target 4 x 16.
    int16_t entry[11] = {0, 0, 2, 8, 3, 2, 4, 16, 10, 12, int16_t(id)};
    Draw_ResetState();

    // A part starting 3 pixels left of the target rectangle, x scale 2:
    // moved 6 pixels right, 3 target pixels shorter.
    ASSERT_TRUE(TPE_DrawPart(entry, 0, 2, 5, 4, 100, 50, 2, 1, 0, 0xFFFFFF, 1));
    std::vector<DrawVertex24> v = DrawnVertices(Rec());
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 106);
    EXPECT_FLOAT_EQ(v[1].x, 110); // 2 pixels wide, scaled by 2
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f / 4) << "2 target pixels are 1 source pixel";
    Rec()->calls.clear();

    // A part wholly inside the cropped-away border: nothing, and true.
    EXPECT_TRUE(TPE_DrawPart(entry, 0, 0, 3, 2, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(DrawnVertices(Rec()).empty());

    // |angle| 0.0005 is no rotation here; an empty target width becomes 1 in the entry.
    entry[6] = 0;
    ASSERT_TRUE(TPE_DrawExt(entry, 0, 0, 10, 20, 1, 1, 0.0005f, 0xFFFFFF, 1));
    EXPECT_EQ(entry[6], 1);
    v = DrawnVertices(Rec());
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 13);
    EXPECT_FLOAT_EQ(v[0].y, 22);
    EXPECT_FLOAT_EQ(v[1].x, 14) << "one pixel wide";
    EXPECT_FLOAT_EQ(v[1].y, 22);
    Rec()->calls.clear();

    // A quarter turn maps the corner offset (px, py) to (py, -px).
    entry[6] = 4;
    ASSERT_TRUE(TPE_DrawExt(entry, 0, 0, 10, 20, 1, 1, float(M_PI / 2), 0xFFFFFF, 1));
    v = DrawnVertices(Rec());
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[2].x, 10 + 18, 1e-4); // bottom-right (7, 18)
    EXPECT_NEAR(v[2].y, 20 - 7, 1e-4);

    EXPECT_FALSE(TPE_DrawExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    Texture_Free(id);
}

TEST_F(TextureTableTest, PagesNotLoadedAreDrawnWithTheFallbackUntilTheirFileLoads)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    GameProject p = PagesGame();
    p.code.embeddedImages = {{"fallbacktexture_main", 0}}; // the fallback shows page 0
    const LoadResult r = Load(p);
    ASSERT_TRUE(r.walk) << r.log;
    ASSERT_NE(EmbeddedImages_Fallback(), nullptr);
    EXPECT_EQ(EmbeddedImages_Find("fallback", true), EmbeddedImages_Fallback());
    EXPECT_EQ(EmbeddedImages_Find("fallback", false), nullptr);

    // Page 2 (no group) is read from "texture_2.tbtex", missing at first.
    TextureRecord* page = Texture_Prepare(2, false, false, false, true);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->borrowed);
    EXPECT_EQ(page->texture, Texture_GetRecord(0)->texture);
    EXPECT_EQ(Texture_GetTexture(2), nullptr) << "a borrowed texture is not the page's own";
    for (int i = 0; i < 4; ++i) g_TextureLoadManager.Update();
    EXPECT_EQ(page->loadError, -1);
    EXPECT_EQ(s_asked, (std::vector<std::string>{"texture_2.tbtex"}));

    // With the file there the page loads over a few frames and replaces the substitute.
    page->loadError = 0;
    s_files["texture_2.tbtex"] = QuadrantPNG();
    std::string log = Printed([&] {
        ASSERT_NE(Texture_Prepare(2, false, false, false, true), nullptr);
        for (int i = 0; i < 6; ++i) g_TextureLoadManager.Update();
    });
    EXPECT_NE(log.find("Loaded texture - texture_2.tbtex - "), std::string::npos) << log;
    EXPECT_FALSE(page->borrowed);
    ASSERT_NE(page->texture, nullptr);
    EXPECT_NE(page->texture, Texture_GetRecord(0)->texture);
    EXPECT_EQ(page->width, 4);
    EXPECT_TRUE(GR_Texture_IsFetched(page->texture));
    EXPECT_EQ(g_TextureLoadManager.PendingPages(), 0);
}

TEST_F(TextureTableTest, DynamicGroupsLoadAndUnloadAsAWhole)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    const LoadResult r = Load(PagesGame());
    ASSERT_TRUE(r.walk) << r.log;
    TextureLoadManager& m = g_TextureLoadManager;
    s_files["textures/ui_3.png"] = QuadrantPNG();

    std::string log = Printed([&] { EXPECT_FALSE(m.LoadGroup(9, true, true)); });
    EXPECT_NE(log.find("LoadGroup(): Texture group with index 9 not found"), std::string::npos);
    EXPECT_FALSE(m.LoadGroup(0, false, true)) << "a loaded group needs nothing";
    EXPECT_EQ(m.PendingGroups(), 0);

    // Asynchronously: false at once, status 1 while pending, then 3.
    EXPECT_FALSE(m.LoadGroup(1, true, true));
    EXPECT_FALSE(m.LoadGroup(1, true, true)) << "one request per group";
    EXPECT_EQ(m.PendingGroups(), 1);
    EXPECT_EQ(TextureGroup_GetStatus(1), 1);
    for (int i = 0; i < 8; ++i) Printed([&] { m.Update(); });
    EXPECT_EQ(s_asked, (std::vector<std::string>{"textures/ui_3.png"}));
    EXPECT_EQ(TextureGroup_GetStatus(1), 3);
    EXPECT_EQ(m.PendingGroups(), 0);

    log = Printed([&] { EXPECT_FALSE(m.UnloadGroup(0)); });
    EXPECT_NE(log.find("Texture group Default is in WAD and can't be unloaded"), std::string::npos);
    EXPECT_NE(Texture_GetRecord(0)->texture, nullptr);
    EXPECT_TRUE(m.UnloadGroup(1));
    EXPECT_EQ(Texture_GetRecord(1)->texture, nullptr);
    EXPECT_TRUE(Texture_GetRecord(1)->inUse) << "a page of the game keeps its slot";
    EXPECT_EQ(TextureGroup_GetStatus(1), 0);

    // Synchronously: loaded on return; a group's directory left out names the file alone.
    Printed([&] { EXPECT_TRUE(m.LoadGroup(1, false, false)); });
    EXPECT_EQ(TextureGroup_GetStatus(1), 2) << "loaded, its device objects not made yet";
    EXPECT_EQ(m.PendingGroups(), 0);
    TextureRecord record;
    record.group = 1;
    record.pageInGroup = 3;
    TextureGroup_Get(1)->directory = "";
    EXPECT_EQ(TextureGroup_PageFileName(record), "ui_3.png");

    // Drawing a page of a dynamic group asks for the whole group.
    m.UnloadGroup(1);
    EXPECT_FALSE(Texture_EnsureLoaded(1, false, false, false, true));
    EXPECT_TRUE(m.HasGroupRequest(1));
}

TEST_F(TextureTableTest, TiledDrawingStepsFromTheFirstTileReachingTheArea)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    std::vector<uint32_t> pixels(10 * 4);
    const int id = Texture_CreateFromPixels(10, 4, pixels.data(), 160);
    // 10 pixels wide at x scale 1.5 from x = 4 over an area from 0: steps of
    // 15 from -11.
    ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, 4, 0, 1.5f, 1, true, false, 0, 0, 40, 4, 0xFFFFFF, 1));
    const std::vector<DrawVertex24> v = DrawnVertices(Rec());
    ASSERT_EQ(v.size(), 24u) << "four columns, each fan drawn as two triangles";
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[size_t(i) * 6].x, -11.0f + 15.0f * float(i));
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 15.0f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 4, 0, 0.05f, 1, true, false, 0, 0, 40, 4, 0xFFFFFF, 1))
        << "a step below one pixel";
    Texture_Free(id);
}

TEST_F(TextureTableTest, GeneralDrawingTurnsAtSmallerAnglesAndMarksCorners)
{
    ASSERT_TRUE(Start(GRDriver_Recording));
    const uint32_t pixels[16] = {};
    const int id = Texture_CreateFromPixels(4, 4, pixels, 64);
    int16_t entry[11] = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(id)};
    Draw_ResetState();
    Draw_SetCornerId(true);
    ASSERT_TRUE(TPE_DrawGeneral(entry, 0, 0, 4, 4, 0, 0, 1000, 1000, 0.0005f, 0x0000FF, 0x00FF00, 0xFF0000,
                                0xFFFFFF, 0.5f));
    Draw_SetCornerId(false);
    const std::vector<DrawVertex24> v = DrawnVertices(Rec());
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[1].y, -0.0005f * 4000, 1e-3) << "the top-right corner turned";
    EXPECT_EQ(v[0].colour, 0x800000FEu) << "alpha rounded, top-left: neither bit";
    EXPECT_EQ(v[1].colour, 0x8000FF01u);
    EXPECT_EQ(v[2].colour, 0x80FF0000u | 0x10000u);
    EXPECT_EQ(v[4].colour, 0x80FFFFFFu);
    Texture_Free(id);
}
