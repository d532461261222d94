// Skeleton sprites added from files through the runner's start-up: a
// ".json" skeleton with its atlas and page image beside it, added at once
// from the save area (sized by its setup pose, drawn with the page's
// pixels) and on the job workers from the game's folder (its Image Loaded
// event comes after the pages became textures); damaged skeleton JSON or
// atlas texts are refused with the reader's message. draw_sprite_ext of a
// skeleton sprite without an instance poses the frame times the game's
// frame rate; draw_sprite poses the frame as it stands.
#include "core/game_run_support.h"

#include "core/async_queue.h"
#include "data/ds_map.h"
#include "data/sandbox.h"

#include <chrono>
#include <thread>

namespace {

// One 16 x 16 page; the 8 x 8 region shows its top-left quarter.
constexpr const char* kAtlas = "\nhero.raw\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                               "arm\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n"
                               "  offset: 0, 0\n  index: -1\n";

// The arm bone sits 10 to the right of the root; "slide" moves it 40 to the
// right over two seconds.
constexpr const char* kSkeleton = R"({"skeleton": {"spine": "3.8.99"},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
 "slots": [{"name": "arm", "bone": "arm", "attachment": "arm"}],
 "skins": [{"name": "default", "attachments": {"arm": {"arm": {"width": 8, "height": 8}}}}],
 "animations": {"slide": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 2, "x": 40}]}}}}})";

std::vector<uint8_t> Page(uint32_t colour) { return RawPage(16, 16, std::vector<uint32_t>(16 * 16, colour)); }

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// name -> bytes, written into a folder for the game's folder.
std::vector<std::string> GameFolderFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
{
    const std::string dir = testing::TempDir() + "skeleton_files_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        WriteBytes(dir + name, bytes);
        paths.push_back(dir + name);
    }
    return paths;
}

void SaveFile(const std::string& name, const std::string& text)
{
    ASSERT_TRUE(LoadSave_WriteSaveFile(name.c_str(), text.data(), int(text.size())));
}

double g_FromSave = -1, g_FromFolder = -1;
int g_Loaded = 0;

void DrawSprites(TBObjectBase*, TBObjectBase*)
{
    if (g_FromSave >= 0) {
        // Frames 0 and 1 by draw_sprite_ext (no instance shows the sprite):
        // the arm at the start, then one second (half way) on; draw_sprite
        // poses its frame as it stands, 1/30 of a second in.
        for (const double frame : {0, 1})
            Builtin("draw_sprite_ext", {N(g_FromSave), N(frame), N(8), N(8 + 16 * frame), N(1), N(1), N(0),
                                        N(0xFFFFFF), N(1)});
        Builtin("draw_sprite", {N(g_FromSave), N(1), N(8), N(40)});
    }
    if (g_Loaded > 0)
        Builtin("draw_sprite", {N(g_FromFolder), N(0), N(8), N(56)});
}

void ImageLoaded(TBObjectBase*, TBObjectBase*)
{
    auto get = [](const char* key) { return Builtin("ds_map_find_value", {N(g_AsyncLoad), S(key)}); };
    const std::string name = Str(get("filename"));
    const double id = Num(get("id"));
    std::printf("loaded %s id %s status %g size %gx%g\n", name.c_str(),
                id == g_FromFolder ? "same" : "other", Num(get("status")), Num(Builtin("sprite_get_width", {N(id)})),
                Num(Builtin("sprite_get_height", {N(id)})));
    if (id == g_FromFolder && Num(get("status")) == 0)
        ++g_Loaded;
}

double Add(const char* name)
{
    return Num(Builtin("sprite_add", {S(name), N(1), N(0), N(0), N(0), N(0)}));
}

TEST(SkeletonFile, SkeletonsAddedFromFilesAtOnceAndOnTheWorkersDrawTheirPages)
{
    gamedata::GameProject p = Game_OneDrawer("Skeleton files", 64, 64);
    p.header.gameSpeed = 30;
    p.objects[0].events.resize(9);
    p.objects[0].events[7] = {gamedata::ObjectEventEntry{60, 1}};
    std::string broken = kSkeleton;
    broken.resize(broken.size() / 2);
    const std::vector<std::string> folder = GameFolderFiles({{"hero.json", Bytes(kSkeleton)},
                                                             {"hero.atlas", Bytes(kAtlas)},
                                                             {"hero.raw", Page(0xFF00FF00)},
                                                             {"broken.json", Bytes(broken)},
                                                             {"broken.atlas", Bytes(kAtlas)}});
    const GameFrame f = Game_Run(
        p, {{"draw", DrawSprites}, {"loaded", ImageLoaded}}, 40,
        [&](int frame) {
            if (frame == 1) {
                const std::vector<uint8_t> red = Page(0xFF0000FF);
                SaveFile("skel/hero.json", kSkeleton);
                SaveFile("skel/hero.atlas", kAtlas);
                SaveFile("skel/hero.raw", std::string(red.begin(), red.end()));
                SaveFile("skel/broken.json", broken);
                SaveFile("skel/broken.atlas", kAtlas);
                std::string badAtlas = kAtlas;
                badAtlas.replace(badAtlas.find("16,16"), 5, "big");
                SaveFile("skel/atlas.json", kSkeleton);
                SaveFile("skel/atlas.atlas", badAtlas);
                g_FromSave = Add("skel/hero.json");
                std::printf("added %g width %g height %g frames %.0f\n", g_FromSave,
                            Num(Builtin("sprite_get_width", {N(g_FromSave)})),
                            Num(Builtin("sprite_get_height", {N(g_FromSave)})),
                            Num(Builtin("sprite_get_number", {N(g_FromSave)})));
                std::printf("broken %g\n", Add("skel/broken.json"));
                std::printf("bad atlas %g\n", Add("skel/atlas.json"));
                g_FromFolder = Num(Builtin("sprite_add_ext", {S("hero.json"), N(1), N(0), N(0), N(1)}));
                Builtin("sprite_add_ext", {S("broken.json"), N(1), N(0), N(0), N(1)});
            }
            if (g_Loaded == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        folder);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // The setup size truncates each extreme as it is taken: the kit puts the
    // region's left edge at 5.9999995 (float noise), which counts as 5.
    for (const char* line : {"added 0 width 9 height 8 frames 2147483647\n",
                             "broken -1\n",
                             "bad atlas -1\n",
                             "Error: atlas line 3: a page size is not two numbers\n",
                             "First region name: arm, x: 0, y: 0\nFirst page name: hero.raw, size: 16, 16\n"
                             "Default skin name: default\n",
                             "loaded hero.json id same status 0 size 9x8\n",
                             "loaded broken.json id other status -4"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
    // Both damaged skeleton texts were refused with the reader's message.
    size_t errors = 0;
    for (size_t at = f.output.find("Error: "); at != std::string::npos; at = f.output.find("Error: ", at + 1))
        ++errors;
    EXPECT_EQ(errors, 3u) << f.output;
    // Frame 0: the 8 x 8 region centred 10 to the right of the sprite's
    // position; frame 1 is one second into the animation (frame x game
    // speed), 20 further right. The page read beside the file gives its
    // colour: red from the save area, green from the game's folder.
    EXPECT_EQ(f.At(18, 8), 0xFF0000FFu);
    EXPECT_EQ(f.At(38, 8), 0xFF000000u);
    EXPECT_EQ(f.At(18, 24), 0xFF000000u);
    EXPECT_EQ(f.At(38, 24), 0xFF0000FFu);
    EXPECT_EQ(f.At(18, 40), 0xFF0000FFu);
    EXPECT_EQ(f.At(38, 40), 0xFF000000u);
    EXPECT_EQ(f.At(18, 56), 0xFF00FF00u);
}

} // namespace
