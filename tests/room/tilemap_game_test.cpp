// Tilemaps of writer-made games run through the runner's start-up on the
// headless OpenGL device: a tile layer read back cell by cell with its
// mirror, flip and rotate bits and an animated tile, draw_tile and
// draw_tilemap called from a Draw event, and the tile set's queries.
#include "core/game_run_support.h"
#include "gfx/pixel_colours.h"


namespace {

constexpr uint32_t kMagenta = 0xFFFF00FF;
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

// A 16 x 8 page: grey on the left, on the right the tile set's 8 x 8 image
// of four 4 x 4 tiles in two columns: 0 clear, 1 in quadrants (red, green /
// blue, white), 2 yellow, 3 magenta.
std::vector<uint8_t> TilePage()
{
    std::vector<uint8_t> b(16 + 16 * 8 * 4);
    std::memcpy(b.data(), "RAW ", 4);
    const int32_t width = 16, height = 8;
    std::memcpy(b.data() + 4, &width, 4);
    std::memcpy(b.data() + 8, &height, 4);
    const uint32_t quadrants[4] = {kRed, kGreen, kBlue, kWhite};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int tile = x < 8 ? -1 : (y / 4) * 2 + (x - 8) / 4;
            const uint32_t c = tile == -1  ? 0xFF808080u
                               : tile == 0 ? 0u
                               : tile == 1 ? quadrants[((y % 4) / 2) * 2 + (x % 4) / 2]
                               : tile == 2 ? kYellow
                                           : kMagenta;
            std::memcpy(b.data() + 16 + (y * 16 + x) * 4, &c, 4);
        }
    return b;
}

// A 32 x 32 black room: a tile layer (depth 100) of a 4 x 2 map whose first
// row shows tile 1 plain, mirrored, flipped and rotated and whose second
// row starts with tile 2, animated as 2, 3 at half a frame a step; above
// it an instance whose Draw event is code 0.
gamedata::GameProject TileGame()
{
    gamedata::GameProject p = Game_OneDrawer("Tiles", 32, 32);
    const std::vector<uint8_t> page = TilePage();
    p.code.texturePages = {{0, 0, 16, 8, 0, page, uint32_t(page.size())}};
    gamedata::TexturePageEntry e;
    e.fields = {8, 0, 8, 8, 0, 0, 8, 8, 8, 8};
    e.page = 0;
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::BackgroundRecord t;
    t.name = "ts_test";
    t.texturePageEntry = 0;
    t.tileWidth = t.tileHeight = 4;
    t.columns = 2;
    t.framesPerTile = 2;
    t.tileCount = 4;
    t.frames = {0, 0, 1, 1, 2, 3, 3, 3};
    t.frameTime = 33333; // half a frame a step at 60 steps a second
    p.backgrounds = {t};
    gamedata::RoomLayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 1;
    tiles.type = gamedata::RoomLayerRecord::Tilemap;
    tiles.depth = 100;
    tiles.tileset = 0;
    tiles.tilemapWidth = 4;
    tiles.tilemapHeight = 2;
    tiles.cells = {1, 1 | kMirror, 1 | kFlip, 1 | kRotate, 2, 0, 0, 0};
    p.rooms[0].layers.insert(p.rooms[0].layers.begin(), tiles);
    return p;
}

struct Probe {
    int x, y;
    uint32_t want;
};

void ExpectPixels(const GameFrame& f, std::initializer_list<Probe> probes, const char* what)
{
    for (const Probe& p : probes)
        EXPECT_EQ(f.At(p.x, p.y), p.want) << what << " at (" << p.x << ", " << p.y << ") " << std::hex << f.At(p.x, p.y);
}

void DrawDirect(TBObjectBase*, TBObjectBase*)
{
    Builtin("draw_set_colour", {N(0xFFFFFF)});
    Builtin("draw_tile", {N(0), N(1 | kFlip), N(0), N(20), N(4)});
    const double layer = Num(Builtin("layer_get_id", {S("Tiles")}));
    Builtin("draw_tilemap", {Builtin("layer_tilemap_get_id", {N(layer)}), N(0), N(16)});
    const RValue uvs = Builtin("tileset_get_uvs", {N(0)});
    std::printf("uvs");
    for (int i = 0; i < 8 && RValue_Kind(&uvs) == KIND_ARRAY; ++i)
        std::printf(" %g", RValue_GetReal(&uvs.arr->items[i]));
    std::printf("\nname %s\n", Str(Builtin("tileset_get_name", {N(0)})).c_str());
    std::printf("info %s\n", Str(Builtin("json_stringify", {Builtin("tileset_get_info", {N(0)})})).c_str());
}

} // namespace

TEST(TilemapGame, TheTileLayerDrawsEachCellWithItsBitsAndTheDirectFormsDrawToo)
{
    const GameFrame f = Game_Run(TileGame(), {{"draw", DrawDirect}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    ExpectPixels(f, {{0, 0, kRed}, {3, 0, kGreen}, {0, 3, kBlue}, {3, 3, kWhite}}, "plain");
    ExpectPixels(f, {{4, 0, kGreen}, {7, 0, kRed}, {4, 3, kWhite}, {7, 3, kBlue}}, "mirrored");
    ExpectPixels(f, {{8, 0, kBlue}, {11, 0, kWhite}, {8, 3, kRed}, {11, 3, kGreen}}, "flipped");
    ExpectPixels(f, {{12, 0, kBlue}, {15, 0, kRed}, {12, 3, kWhite}, {15, 3, kGreen}}, "rotated");
    ExpectPixels(f, {{1, 5, kYellow}, {5, 5, kBlack}, {17, 1, kBlack}}, "animated at frame 0, empty cells");
    ExpectPixels(f, {{20, 4, kBlue}, {23, 4, kWhite}, {20, 7, kRed}, {23, 7, kGreen}}, "draw_tile, flipped");
    ExpectPixels(f, {{0, 16, kRed}, {7, 16, kRed}, {12, 19, kWhite}, {1, 21, kYellow}}, "draw_tilemap");
    // The tile set's entry is the right half of the page, uncropped.
    EXPECT_NE(f.output.find("uvs 0.5 0 1 1 0 0 1 1"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("name ts_test"), std::string::npos) << f.output;
    // Tile 2 animates as 2, 3; tiles 1 and 3 stay themselves and tile 0 starts with 0.
    EXPECT_NE(f.output.find("\"frames\":{\"2\":[2.0,3.0]}"), std::string::npos) << f.output;
}

TEST(TilemapGame, AnAnimatedTileShowsItsNextFrameOnceTheLayerAnimationReachesIt)
{
    const GameFrame f = Game_Run(TileGame(), {{"draw", [](TBObjectBase*, TBObjectBase*) {}}}, 3);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.At(1, 5), kMagenta) << std::hex << f.At(1, 5); // frame 1.5 after three steps
    EXPECT_EQ(f.At(0, 0), kRed);
}
