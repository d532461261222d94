// Skeleton sprites in a writer-made game, through the runner's start-up:
// the record's scrambled texts make the sprite's asset (sprite_get_info
// shows its atlas, animations, skins, bones and slots), and a damaged
// skeleton is reported with the sprite's name and leaves the sprite
// without skeleton data. Records of versions 0 and 1 give their one page
// the sprite's first texture-page entry and the size their words tell.
#include "core/game_run_support.h"

#include "gamedata/sprite_records.h"

namespace {

constexpr const char* kSpriteAtlas = "\nhero.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                               "arm\n  rotate: false\n  xy: 0, 0\n  size: 32, 16\n  orig: 32, 16\n"
                               "  offset: 0, 0\n  index: -1\n";

constexpr const char* kSpriteSkeleton = R"({"skeleton": {"spine": "3.8.99"},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 20, "rotation": 30}],
 "slots": [{"name": "arm", "bone": "arm", "attachment": "arm", "color": "ff000080", "dark": "000000"}],
 "skins": [{"name": "default", "attachments": {"arm": {"arm": {"width": 32, "height": 16}}}},
           {"name": "alt", "attachments": {}}],
 "animations": {"wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
                "idle": {}}})";

gamedata::SpriteRecord SkeletonSprite(const char* name, const std::string& json)
{
    gamedata::SpriteRecord s;
    s.name = name;
    s.kind = 2;
    s.payload = gamedata::SkeletonPayload_Make(json, kSpriteAtlas, {{64, 32}});
    return s;
}

void NoDraw(TBObjectBase*, TBObjectBase*) {}

std::string Names(const RValue& array)
{
    std::string out;
    for (double i = 0; i < Num(Builtin("array_length", {array})); ++i) {
        out += Str(Builtin("array_get", {array, N(i)})) + " ";
    }
    return out;
}

void PrintInfo(int)
{
    for (int sprite = 0; sprite < 2; ++sprite) {
        const RValue info = Builtin("sprite_get_info", {N(sprite)});
        auto member = [&](const char* key) { return Builtin("variable_struct_get", {info, S(key)}); };
        std::printf("sprite %d type %g atlas %g premultiplied %g", sprite, Num(member("type")),
                    Num(member("num_atlas")), Num(member("premultiplied")));
        if (Num(Builtin("variable_struct_exists", {info, S("animation_names")})) == 0) {
            std::printf(" no skeleton data\n");
            continue;
        }
        std::printf(" animations %sskins %s", Names(member("animation_names")).c_str(),
                    Names(member("skin_names")).c_str());
        const RValue arm = Builtin("array_get", {member("bones"), N(1)});
        const std::string parent = Str(Builtin("variable_struct_get", {arm, S("parent")}));
        std::printf("arm of %s rotation %g length %g", parent.c_str(),
                    Num(Builtin("variable_struct_get", {arm, S("rotation")})),
                    Num(Builtin("variable_struct_get", {arm, S("length")})));
        const RValue slot = Builtin("array_get", {member("slots"), N(0)});
        const std::string bone = Str(Builtin("variable_struct_get", {slot, S("bone")}));
        std::printf(" slot on %s alpha %.3f dark %g\n", bone.c_str(),
                    Num(Builtin("variable_struct_get", {slot, S("alpha")})),
                    Num(Builtin("variable_struct_exists", {slot, S("dark_red")})));
    }
}

TEST(SkeletonSprite, TheRecordsTextsMakeTheAssetAndADamagedSkeletonIsReported)
{
    gamedata::GameProject p = Game_OneDrawer("Skeletons", 32, 32);
    std::string broken = kSpriteSkeleton;
    broken.replace(broken.find("\"parent\": \"root\""), 16, "\"parent\": \"hand\"");
    p.sprites = {SkeletonSprite("spr_hero", kSpriteSkeleton), SkeletonSprite("spr_broken", broken)};
    const GameFrame f = Game_Run(p, {{"draw", NoDraw}}, 1, PrintInfo);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line :
         {"sprite 0 type 2 atlas 1 premultiplied 0 animations wave idle skins default alt arm of root rotation 30 "
          "length 20 slot on arm alpha 0.502 dark 1\n",
          "sprite 1 type 2 atlas 1 premultiplied 0 no skeleton data\n",
          "Spine Error Detected: spr_broken - bone \"arm\": its parent \"hand\" comes later or not at all\n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
    EXPECT_NE(f.output.find(std::string(77, '!') + "\n" + std::string(77, '!') + "\nSpine Error"), std::string::npos)
        << f.output;
}

// Each record's region (2 x 2 at the page's corner, drawn 16 x 16) shows
// the top-left quarter of the 4 x 4 quadrant page only when the record's
// words (4 x 4) size the page rather than the atlas text's 2 x 2.
constexpr const char* kQuarterAtlas = "\nquad.png\nsize: 2,2\nformat: RGBA8888\nfilter: Nearest,Nearest\n"
                                      "repeat: none\nq\n  rotate: false\n  xy: 0, 0\n  size: 2, 2\n  orig: 2, 2\n"
                                      "  offset: 0, 0\n  index: -1\n";
constexpr const char* kQuarterSkeleton = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}],
 "slots": [{"name": "q", "bone": "root", "attachment": "q"}],
 "skins": [{"name": "default", "attachments": {"q": {"q": {"width": 16, "height": 16}}}}]})";

void DrawRecords(TBObjectBase* self, TBObjectBase*)
{
    for (int version = 0; version < 2; ++version)
        Builtin("draw_skeleton", {N(1 + version), S(""), S(""), N(0), N(12 + 24 * version), N(12), N(1), N(1), N(0),
                                  N(0xFFFFFF), N(1)},
                self);
}

TEST(SkeletonSprite, OldRecordsPageShowsTheFirstEntryAtTheSizeTheirWordsGive)
{
    gamedata::GameProject p = Game_OneDrawer("Old skeletons", 48, 24);
    Game_AddQuadrantSprite(&p);
    for (int version = 0; version < 2; ++version) {
        gamedata::SpriteRecord s;
        s.name = version == 0 ? "spr_v0" : "spr_v1";
        s.kind = 2;
        s.frames = {0};
        s.payload = gamedata::SkeletonPayload_Make(kQuarterSkeleton, kQuarterAtlas, {{4, 4}}, version);
        p.sprites.push_back(s);
    }
    const GameFrame f = Game_Run(p, {{"draw", DrawRecords}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const int x : {12, 36})
        for (const auto& [dx, dy] : {std::pair{-6, -6}, {5, -6}, {-6, 5}, {5, 5}})
            EXPECT_EQ(f.At(x + dx, 12 + dy), 0xFF0000FFu) << x + dx << "," << 12 + dy << " " << std::hex
                                                           << f.At(x + dx, 12 + dy);
}

} // namespace
