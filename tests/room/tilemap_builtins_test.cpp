#include "layer_builtins_support.h"

namespace {

class TilemapBuiltinsTest : public LayerBuiltinsTest {
protected:
    TilemapBuiltinsTest()
    {
        Background_DeleteAll();
        gamedata::GameProject p;
        gamedata::BackgroundRecord tileset;
        tileset.name = "ts";
        tileset.tileWidth = 16;
        tileset.tileHeight = 16;
        tileset.tileCount = 8;
        p.backgrounds.push_back(tileset);
        file_ = gamedata::GameData_Build(p);
        EXPECT_TRUE(GameData_Prescan(file_.data(), uint32_t(file_.size())));
        GameDataChunkWalk walk(g_GameData.image);
        GameDataChunk chunk;
        while (walk.Next(&chunk)) {
            if (chunk.tag == GameData_Tag("BGND"))
                EXPECT_TRUE(Background_Load(chunk.body.data, chunk.body.size, g_GameData.image));
        }
        layer_ = NewLayer(0);
        Layer_Find(room_, layer_)->xOffset = 8;
        map_ = int32_t(Real("layer_tilemap_create", {layer_, 0, 0, 0, 10, 5}));
    }
    ~TilemapBuiltinsTest() override { Background_DeleteAll(); }

    int32_t layer_ = -1;
    int32_t map_ = -1;
};

} // namespace

TEST_F(TilemapBuiltinsTest, CellsByCoordinates)
{
    Arg set = Call("tilemap_set", {map_, 0x10000005, 3, 2});
    EXPECT_EQ(set.Kind(), KIND_BOOL);
    EXPECT_EQ(set.Real(), 1);
    EXPECT_EQ(Real("tilemap_get", {map_, 3, 2}), double(0x10000005));
    EXPECT_EQ(Real("tilemap_get", {map_, -1, 0}), -1);
    EXPECT_EQ(Real("tilemap_set", {map_, 1, 10, 0}), 0);
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(Real("tilemap_set", {map_, 8, 0, 0}), 0);
    EXPECT_EQ(Console(), "tilemap_set() - tile index outside tile set size\n");
    Call("tilemap_set_mask", {map_, 0});
    EXPECT_EQ(Real("tilemap_set", {map_, 0x7FFFF, 0, 0}), 1);
    EXPECT_EQ(Real("tilemap_get_mask", {map_}), 0);

    const int32_t sprite = int32_t(Real("layer_sprite_create", {layer_, 0, 0, 1}));
    EXPECT_EQ(Real("tilemap_get", {sprite, 0, 0}), -1);
    EXPECT_EQ(Console(), "tilemap_get() - couldn't find specified tilemap\n");
    EXPECT_EQ(Real("tilemap_get_global_mask"), 2147483647.0);
}

TEST_F(TilemapBuiltinsTest, CellsByPixel)
{
    Call("tilemap_set", {map_, 3, 0, 0});
    Call("tilemap_set", {map_, 4, 9, 0});
    const struct {
        double x;
        double expected;
    } kCases[] = {{8, 3}, {7.9, -1}, {167.9, 4}, {168, -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(Real("tilemap_get_at_pixel", {map_, c.x, 0}), c.expected) << c.x;
    EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map_, 40, 0}), 2);
    EXPECT_EQ(Real("tilemap_get_cell_y_at_pixel", {map_, 8, 33}), 2);
    EXPECT_EQ(Real("tilemap_set_at_pixel", {map_, 6, 24, 20}), 1);
    EXPECT_EQ(Real("tilemap_get", {map_, 1, 1}), 6);
    EXPECT_EQ(Real("tilemap_set_at_pixel", {map_, 9, 24, 20}), 0);
    EXPECT_EQ(Console(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
    EXPECT_EQ(Real("tilemap_get_tile_width", {map_}), 16);
    Call("tilemap_tileset", {map_, 5});
    EXPECT_NE(Raised("tilemap_get_at_pixel", {map_, 8, 0}).find("could not find tileset for this map"),
              std::string::npos);
}

TEST_F(TilemapBuiltinsTest, ResizeClearAndEmptyMaps)
{
    Call("tilemap_set", {map_, 1, 0, 1});
    Call("tilemap_set", {map_, 2, 1, 1});
    Call("tilemap_set_width", {map_, 0});
    EXPECT_EQ(Real("tilemap_get_width", {map_}), 1);
    EXPECT_EQ(Real("tilemap_get", {map_, 0, 1}), 1);
    Call("tilemap_set_width", {map_, 3});
    EXPECT_EQ(Real("tilemap_get", {map_, 0, 1}), 1);
    EXPECT_EQ(Real("tilemap_get", {map_, 1, 1}), 0);
    Call("tilemap_clear", {map_, 7});
    EXPECT_EQ(Real("tilemap_get", {map_, 2, 4}), 7);
    EXPECT_NE(Raised("tilemap_set_width", {map_}).find("tilemap_set_width() - wrong number of arguments"),
              std::string::npos);

    for (int width : {0, -3}) {
        const int32_t empty = int32_t(Real("layer_tilemap_create", {layer_, 0, 0, 0, width, 4}));
        EXPECT_EQ(Real("tilemap_set", {empty, 1, 0, 0}), 0);
        EXPECT_EQ(Console(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        EXPECT_NE(Raised("tilemap_get", {empty, 0, 0}).find("tilemap_get() - tilemap element corrupted"),
                  std::string::npos);
    }
    EXPECT_EQ(Real("layer_tilemap_get_id", {layer_}), -1); // made by script: no name
    EXPECT_EQ(Real("layer_tilemap_exists", {layer_, map_}), 1);
    Call("layer_tilemap_destroy", {map_});
    EXPECT_EQ(Real("layer_tilemap_exists", {layer_, map_}), 0);
}

TEST_F(TilemapBuiltinsTest, TileWords)
{
    const struct {
        const char* name;
        std::initializer_list<Arg> args;
        double expected;
    } kCases[] = {
        {"tile_set_index", {0x10000005, 7}, double(0x10000007)},
        {"tile_set_index", {0, 0x80000}, double(0x80000)},
        {"tile_set_empty", {0x20000009}, double(0x20000000)},
        {"tile_set_flip", {0x20000000, 0.5}, 0},
        {"tile_set_flip", {0, 0.51}, double(0x20000000)},
        {"tile_set_mirror", {1, 1}, double(0x10000001)},
        {"tile_set_rotate", {int32_t(0x80000000u), 1}, double(int32_t(0xC0000000u))},
        {"tile_get_empty", {0x20000000}, 1},
        {"tile_get_index", {0x1000ABCD}, double(0xABCD)},
        {"tile_get_mirror", {0x10000000}, 1},
        {"tile_get_flip", {0x10000000}, 0},
        {"tile_get_rotate", {0x40000000}, 1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
    EXPECT_NE(Raised("tile_get_index", {}).find("tilemap_tile_get_index() - wrong number of arguments"),
              std::string::npos);
}

TEST_F(TilemapBuiltinsTest, LegacyTiles)
{
    const int32_t tile = int32_t(Real("layer_tile_create", {layer_, 4, 5, 2, 1, 2, 3, 4}));
    EXPECT_EQ(Real("layer_tile_exists", {layer_, tile}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {layer_, map_}), 0);
    EXPECT_EQ(Real("layer_tile_exists", {map_}), 1); // one argument: any element
    EXPECT_EQ(Items(Call("layer_tile_get_region", {tile})), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Real("layer_tile_get_visible", {tile}), 1);
    Call("layer_tile_visible", {tile, 0});
    EXPECT_EQ(Real("layer_tile_get_visible", {tile}), 0);
    Call("layer_tile_visible", {tile, 0.2});
    EXPECT_EQ(Real("layer_tile_get_visible", {tile}), 1);
    Call("layer_tile_blend", {tile, -1});
    EXPECT_EQ(Real("layer_tile_get_blend", {tile}), 4294967295.0);
    Call("layer_tile_region", {tile, 5, 6, 7, 8});
    EXPECT_EQ(Items(Call("layer_tile_get_region", {tile})), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(Real("layer_tile_get_x", {tile}), 4);
    EXPECT_EQ(Real("layer_tile_get_xscale", {map_}), 1); // another kind: the default
    EXPECT_NE(Raised("layer_tile_x", {tile}).find("\"layer_tile_x\"() - wrong number of arguments"),
              std::string::npos);
    EXPECT_NE(Raised("layer_tile_exists", {}).find("layer_tile_exists() - takes one or two parameters"),
              std::string::npos);
    Real("layer_tile_create", {"none", 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Console(), "layer_tile_create() - could not find specified layer in current room\n");
}

TEST_F(TilemapBuiltinsTest, BackgroundAndSpriteElements)
{
    const int32_t bg = int32_t(Real("layer_background_create", {layer_, 99}));
    const int32_t sp = int32_t(Real("layer_sprite_create", {layer_, 1, 2, 99}));
    EXPECT_EQ(Real("layer_background_get_id", {layer_}), -1); // no name
    EXPECT_EQ(Real("layer_background_get_visible", {bg}), 1);
    EXPECT_EQ(Real("layer_background_get_alpha", {bg}), 1);
    EXPECT_EQ(Real("layer_background_get_blend", {bg}), 4294967295.0);
    EXPECT_EQ(Real("layer_background_get_alpha", {sp}), 0);
    EXPECT_EQ(Real("layer_background_get_visible", {sp}), 1);
    // No sprite 99: the index is kept as given.
    Call("layer_background_index", {bg, 7.5});
    EXPECT_EQ(Real("layer_background_get_index", {bg}), 7.5);
    EXPECT_EQ(Real("layer_sprite_index", {sp, 12}), 0);
    EXPECT_EQ(Real("layer_sprite_get_index", {sp}), 12);
    Call("layer_sprite_x", {sp, 30});
    Call("layer_sprite_blend", {sp, 0xFF});
    EXPECT_EQ(Real("layer_sprite_get_x", {sp}), 30);
    EXPECT_EQ(Real("layer_sprite_get_blend", {sp}), 255);
    EXPECT_EQ(Real("layer_background_exists", {layer_, bg}), 1);
    EXPECT_EQ(Real("layer_sprite_exists", {layer_, bg}), 0);
    Call("layer_sprite_destroy", {bg});
    EXPECT_EQ(Real("layer_background_exists", {layer_, bg}), 0);
    EXPECT_NE(Raised("layer_background_create", {"none", 1}).find("could not find specified layer in current room"),
              std::string::npos);
}
