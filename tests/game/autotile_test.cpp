// The autotiler in a running game: a room set up by its o_rm_init paints its
// five tile layers from the placed blocks, platforms and slopes, varies and
// mirrors its background and keeps the result in its room data file, which
// the next visit loads; a data file that names what the autotiler never
// writes is refused with a message and left as it is.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace autotile_test {

using namespace kit;

namespace {

using namespace cases;

constexpr int kIn = kBoot + 1;
// The room is painted one step after its start; a few steps later it stands.
constexpr int kPainted = kIn + 4;
constexpr const char* kRoomName = "r_test_autotile";
constexpr const char* kRoomFile = "DATA/ROOMS/r_test_autotile.rm";
constexpr const char* kLayerNames[] = {"TILES_MAIN", "TILES_FG_DECORATION", "TILES_BG_DECORATION", "TILES_BG",
                                       "TILES_BG_BACK"};

// An environment prop of the test's own.
KIT_EVENT(o_test_prop, Create_0) {}

Value Tilemap(const char* layer)
{
    const Value id = f_layer_get_id_at(nullptr, layer);
    return Equal(id, -1) ? Value(-1) : L(code::ovl_Script_layer_tilemap_get_id_fixed, {id});
}

// The tile indices of a layer's cells (c0, r0) to (c0 + w - 1, r0 + h - 1),
// rows split by "/".
std::string Tiles(const char* layer, int32_t c0, int32_t r0, int32_t w, int32_t h)
{
    const Value tilemap = Tilemap(layer);
    if (Equal(tilemap, -1))
        return "no layer";
    std::string out;
    for (int32_t r = r0; r < r0 + h; ++r) {
        out += r > r0 ? "/" : "";
        for (int32_t c = c0; c < c0 + w; ++c)
            out += (c > c0 ? " " : "") +
                   std::to_string(f_tile_get_index_at(nullptr, f_tilemap_get_at(nullptr, tilemap, c, r)).Int());
    }
    return out;
}

// The numbers of a Tiles text, row after row.
std::vector<int> Cells(std::string text)
{
    for (char& ch : text)
        if (ch == '/')
            ch = ' ';
    std::istringstream in(text);
    std::vector<int> out;
    for (int v; in >> v;)
        out.push_back(v);
    return out;
}

// A 384 x 224 room (24 x 14 cells) the booted game goes on to, set up by an
// o_rm_init with the given autotile values; a background layer "TILES_BG"
// of tile set 9 with `background` laid from its top-left cell.
struct AutotileRoom {
    harness::GameHarness h;
    harness::TestRoom* room = nullptr;
    int32_t prop = -1;

    AutotileRoom(std::vector<std::pair<std::string, harness::Scalar>> setup,
                 const std::vector<std::vector<uint32_t>>& background = {{}})
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        prop = h.AddObject("o_test_prop", {{"Create_0", ovl_Object_o_test_prop_Create_0}}, -1, obj::parent_Environment);
        room = &h.AddRoom(kRoomName, 384, 224, false);
        // The layer covers the room, as a room's own background layer does.
        std::vector<std::vector<uint32_t>> cells = background;
        cells.resize(14);
        cells[0].resize(std::max<size_t>(cells[0].size(), 24));
        room->Tiles("TILES_BG", 50, 9, cells);
        room->Place(obj::o_rm_init, 0, 0, std::move(setup));
        h.Probe(kBoot, "enter", [index = room->Index()] {
            f_room_goto_at(nullptr, index);
            return std::string();
        });
        h.Probe(kIn, "in room", [] { return harness::CurrentRoom(); });
    }

    harness::RunResult Run(int frames)
    {
        harness::RunResult r = h.Run(frames);
        ExpectCleanRun(r);
        EXPECT_EQ(r.Number("in room"), room->Index());
        return r;
    }
};

// Tile set 7 paints plain tiles, unmirrored; a rate of 0 never takes the alternative.
const std::vector<std::pair<std::string, harness::Scalar>> kPlainTiles = {
    {"tl_main", 7.0}, {"tl_fg_decor", 7.0}, {"tl_bg_decor", 7.0}, {"tl_main_alt_rate", 0.0}};

// --- painting --------------------------------------------------------------------------------------------

// The five layers at their depths with their tile sets; a lone block, a
// 3 x 3 square, one-way platforms and every slope object take their tiles.
TEST(Autotile, PaintsTheBlocksPlatformsAndSlopesOnFiveLayers)
{
    AutotileRoom t(kPlainTiles);
    t.room->Place(obj::o_Block, 48, 48);                                                          // cell (3, 3)
    t.room->Place(obj::o_Block, 112, 48, {{"image_xscale", 3.0}, {"image_yscale", 3.0}});         // (7..9, 3..5)
    t.room->Place(obj::o_Platform, 208, 48);                                                      // (13, 3)
    t.room->Place(obj::o_Platform, 256, 48, {{"image_xscale", 3.0}});                             // (16..18, 3)
    t.room->Place(obj::o_Block, 336, 48);                                                         // (21, 3)
    t.room->Place(obj::o_Platform, 352, 48);                                                      // (22, 3): a wall on its left
    struct Slope {
        int32_t object;
        const char* expect; // its cell and the one right of it / below
    };
    const Slope slopes[] = {
        {obj::o_Slope45_TL, "8 0/0 0"},      {obj::o_Slope45_TR, "7 0/0 0"},     {obj::o_Slope_67, "15 0/0 0"},
        {obj::o_Slope_68, "14 0/0 0"},       {obj::o_SlopeLong_TL, "30 31/0 0"}, {obj::o_SlopeLong_TR, "28 29/0 0"},
        {obj::o_SlopeLong_CL, "37 38/0 0"},  {obj::o_SlopeLong_CR, "35 36/0 0"}, {obj::o_Slope_71, "33 0/40 0"},
        {obj::o_Slope_72, "32 0/39 0"},
    };
    for (size_t k = 0; k < std::size(slopes); ++k) {
        const int32_t c = 1 + 3 * int32_t(k % 5), r = 8 + 3 * int32_t(k / 5);
        t.room->Place(slopes[k].object, 16 * c, 16 * r);
        t.h.Probe(kPainted, "slope " + std::to_string(k), [c, r] { return Tiles("TILES_MAIN", c, r, 2, 2); });
    }
    t.h.Probe(kPainted, "layers", [] {
        std::string out;
        for (const char* name : kLayerNames) {
            const Value id = f_layer_get_id_at(nullptr, name);
            out += Show(f_layer_get_depth(nullptr, id)) + ":" + Show(f_tilemap_get_tileset(nullptr, Tilemap(name))) + " ";
        }
        return out;
    });
    t.h.Probe(kPainted, "lone", [] { return Tiles("TILES_MAIN", 2, 2, 3, 3); });
    t.h.Probe(kPainted, "square", [] { return Tiles("TILES_MAIN", 7, 3, 3, 3); });
    t.h.Probe(kPainted, "platforms", [] { return Tiles("TILES_MAIN", 13, 3, 10, 1); });
    const harness::RunResult r = t.Run(kPainted);
    EXPECT_EQ(r.Text("layers"), "-50:7 -100:7 0:7 50:9 75:9 ");
    EXPECT_EQ(r.Text("lone"), "0 0 0/0 2 0/0 0 0");
    EXPECT_EQ(r.Text("square"), "2 3 4/9 10 11/16 17 18");
    // A free platform, a wide one with its ends, and one against a block on
    // its left (the block beside the platform's end takes the wall tile 21).
    EXPECT_EQ(r.Text("platforms"), "1 0 0 23 24 25 0 0 21 25");
    for (size_t k = 0; k < std::size(slopes); ++k)
        EXPECT_EQ(r.Text("slope " + std::to_string(k)), slopes[k].expect) << k;
}

// The background's fill areas get their edge tiles, a lone fill cell its
// end tile; the back layer holds the background turned by half a turn,
// with edges of its own; the inside of an area keeps the fill or a variant.
TEST(Autotile, TheBackgroundGetsItsEdgesAndAPointMirroredBackLayer)
{
    AutotileRoom t(kPlainTiles, {{0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}});
    t.h.Probe(kPainted, "bg", [] { return Tiles("TILES_BG", 0, 0, 7, 5); });
    // Cell (i, j) of the background lies at (23 - i, 13 - j) of the back layer.
    t.h.Probe(kPainted, "back", [] { return Tiles("TILES_BG_BACK", 17, 9, 7, 5); });
    const harness::RunResult r = t.Run(kPainted);
    const std::string bg = r.Text("bg"), back = r.Text("back");
    const std::vector<int> cells = Cells(bg);
    ASSERT_EQ(cells.size(), 35u) << bg;
    auto at = [&](int i, int j) { return cells[size_t(j * 7 + i)]; };
    auto either = [](int v, int a, int b) { return v == a || v == b; };
    EXPECT_TRUE(either(at(1, 1), 10, 12)) << bg;
    EXPECT_EQ(at(2, 1), 5) << bg;
    EXPECT_TRUE(either(at(3, 1), 11, 13)) << bg;
    EXPECT_EQ(at(1, 2), 7) << bg;
    EXPECT_TRUE(std::set<int>({1, 2, 3, 4, 9}).count(at(2, 2))) << bg;
    EXPECT_EQ(at(3, 2), 8) << bg;
    EXPECT_TRUE(either(at(1, 3), 15, 17)) << bg;
    EXPECT_EQ(at(2, 3), 6) << bg;
    EXPECT_TRUE(either(at(3, 3), 16, 18)) << bg;
    EXPECT_EQ(at(6, 1), 14) << bg;
    EXPECT_EQ(at(0, 0), 0) << bg;
    // Mirrored: the lone cell at (23 - 6, 13 - 1), the area's bottom-right
    // corner (from its top-left) at (22, 12), nothing at (23, 13).
    const std::vector<int> mirrored = Cells(back);
    ASSERT_EQ(mirrored.size(), 35u) << back;
    auto mat = [&](int c, int row) { return mirrored[size_t((row - 9) * 7 + (c - 17))]; };
    EXPECT_EQ(mat(17, 12), 14) << back;
    EXPECT_TRUE(either(mat(22, 12), 16, 18)) << back;
    EXPECT_TRUE(either(mat(20, 10), 10, 12)) << back;
    EXPECT_EQ(mat(23, 13), 0) << back;
}

// --- the small operations, on the running room -----------------------------------------------------

Value Autotile() { return f_variable_instance_get_at(nullptr, f_instance_find_at(nullptr, obj::o_Controller_main, 0), "room_autotile"); }

// Seeded weighted picks, protected and flagged tiles, the rate pair, the
// rate grid's size, the platforms' piece, the layer table's setters.
TEST(Autotile, SetsTilesPicksByRateAndKeepsItsTable)
{
    AutotileRoom t(kPlainTiles);
    t.room->Place(obj::o_rm_generator_vegetation, 40, 8, {{"relative", false}, {"value", 3.0}, {"rad", 1.0}});
    const std::vector<Case> cases = {
        // The marker set a disk of rate 3 around its cell (2, 0) before the room was painted, and went.
        {"vegetation",
         [] {
             const Value grid = Member(Autotile(), "tilemap_alt_grid");
             return Arr({f_ds_grid_get_at(nullptr, grid, 2, 0), f_ds_grid_get_at(nullptr, grid, 2, 1), f_ds_grid_get_at(nullptr, grid, 2, 2),
                         f_instance_number_at(nullptr, obj::o_rm_generator_vegetation)});
         },
         "[3, 3, 0, 0]"},
        {"no rate", [] { return OnController(code::ovl_Script_autotile_get_tile_index, {Arr({4, 9}), Arr({0, 0})}); }, "0"},
        {"no rates", [] { return OnController(code::ovl_Script_autotile_get_tile_index, {Arr({7}), Value::NewArray()}); }, "0"},
        {"certain", [] { return OnController(code::ovl_Script_autotile_get_tile_index, {Arr({4, 9}), Arr({0.3, 1})}); }, ""},
        {"tiles",
         [] {
             const Value tilemap = Tilemap("TILES_FG_DECORATION");
             auto set = [&](std::vector<Value> a) {
                 a.insert(a.begin(), tilemap);
                 OnController(code::ovl_Script_autotile_room_set_tile, a);
             };
             auto cell = [&](int c) {
                 const Value d = f_tilemap_get_at(nullptr, tilemap, c, 0);
                 return Arr({f_tile_get_index_at(nullptr, d), f_tile_get_mirror(nullptr, d), f_tile_get_flip(nullptr, d)});
             };
             set({0, 0, 5});
             set({0, 0, 7, false});   // a laid tile stays
             set({1, 0, 3, true, true, true});
             const Value flagged = cell(1);
             set({1, 0, 0});          // emptied; the mirror and flip bits stay
             set({24, 0, 6});         // outside the room: 384 / 16 = 24
             set({2, -1, 6});
             return Arr({cell(0), flagged, cell(1), cell(24)});
         },
         "[[5, 0, 0], [3, 1, 1], [0, 1, 1], [0, 0, 0]]"},
        {"rates",
         [] {
             f_ds_grid_set_at(nullptr, Member(Autotile(), "tilemap_alt_grid"), 0, 2, 0.25);
             return Arr({OnController(code::ovl_Script_autotile_get_tile_rate, {-8, 40}),
                         OnController(code::ovl_Script_autotile_get_tile_rate, {-16, 40})});
         },
         "[[0.75, 0.25], [1, 0]]"},
        {"grid size",
         [] {
             const Value grid = Member(Autotile(), "tilemap_alt_grid");
             return Arr({f_ds_grid_width_at(nullptr, grid), f_ds_grid_height_at(nullptr, grid)});
         },
         "[25, 15]"},
        {"platform piece", [] { return OnController(code::ovl_Script_autotile_layer_get_tilemap_sprite, {10}).At(1); }, "1"},
        {"tile sets",
         [] {
             OnController(code::ovl_Script_autotile_set_tilemap, {1, -1});
             OnController(code::ovl_Script_autotile_set_tilemap, {2, -4});
             OnController(code::ovl_Script_autotile_set_tilemap, {Arr({0, 3}), Arr({10})});
             return Member(Member(Autotile(), "layers"), "tilemap");
         },
         "[10, 7, -4, -1, 9]"},
        {"presets",
         [] {
             OnController(code::ovl_Script_autotile_set_deco_list, {0, Arr({1, 2}), Arr({3})});
             OnController(code::ovl_Script_autotile_set_deco_list_from_preset, {0, 3});
             const Value kept = Member(Member(Autotile(), "layers"), "deco_list").At(0);
             OnController(code::ovl_Script_autotile_set_deco_list_from_preset, {1, 2});
             return Arr({kept, Member(Member(Autotile(), "layers"), "deco_list").At(1)});
         },
         "[[[1, 2], [3]], [[0], [0]]]"},
    };
    for (const Case& c : cases)
        Show_At(t.h, kPainted, c.what, c.call);
    // 400 seeded picks between a tile of rate 0.3 and one of rate 1: the first
    // is taken with chance 0.3 squared, the second otherwise.
    t.h.Probe(kPainted, "picks", [] {
        int fours = 0, nines = 0, others = 0;
        for (int i = 0; i < 400; ++i) {
            const int v = OnController(code::ovl_Script_autotile_get_tile_index, {Arr({4, 9}), Arr({0.3, 1})}).Int();
            (v == 4 ? fours : v == 9 ? nines : others) += 1;
        }
        return std::to_string(fours) + " " + std::to_string(nines) + " " + std::to_string(others);
    });
    const harness::RunResult r = t.Run(kPainted);
    for (const Case& c : cases) {
        if (!c.expect.empty()) {
            EXPECT_EQ(r.Text(c.what), c.expect) << c.what;
        }
    }
    EXPECT_TRUE(r.Text("certain") == "4" || r.Text("certain") == "9") << r.Text("certain");
    int fours = 0, nines = 0, others = -1;
    ASSERT_EQ(std::sscanf(r.Text("picks").c_str(), "%d %d %d", &fours, &nines, &others), 3);
    EXPECT_EQ(others, 0);
    EXPECT_GT(fours, 15);
    EXPECT_LT(fours, 60);
    EXPECT_NE(r.output.find("Cannot find preset named 3"), std::string::npos);
    // The walk of two arrays stops at the missing tile set and logs why.
    EXPECT_NE(r.output.find(" [!] "), std::string::npos);
}

// --- the room data file ------------------------------------------------------------------------------

const std::vector<std::pair<std::string, harness::Scalar>> kVaried = {{"tl_main", 10.0}, {"tl_fg_decor", 7.0},
                                                                      {"tl_bg_decor", 7.0}};
const std::vector<std::vector<uint32_t>> kFill = {{0, 0, 0}, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}};

// The room's blocks; the lone block only when `lone`.
void Blocks(harness::TestRoom& room, bool lone)
{
    room.Place(obj::o_Block, 0, 192, {{"image_xscale", 24.0}, {"image_yscale", 2.0}});
    room.Place(obj::o_Block, 128, 96, {{"image_xscale", 4.0}, {"image_yscale", 3.0}});
    room.Place(obj::o_Platform, 256, 128, {{"image_xscale", 3.0}});
    if (lone)
        room.Place(obj::o_Block, 48, 48);
}

std::string AllLayers()
{
    std::string out;
    for (const char* name : kLayerNames)
        out += std::string(name) + "=" + Tiles(name, 0, 0, 24, 14) + ";";
    return out;
}

// The props of the test's object: count, then x, image_xscale and image_alpha of each.
std::string Props(int32_t object)
{
    std::string out = std::to_string(f_instance_number_at(nullptr, object).Int());
    for (int32_t i = 0; i < f_instance_number_at(nullptr, object).Int(); ++i) {
        const Value p = f_instance_find_at(nullptr, object, i);
        out += " " + Show(Arr({f_variable_instance_get_at(nullptr, p, "x"), f_variable_instance_get_at(nullptr, p, "image_xscale"),
                               f_variable_instance_get_at(nullptr, p, "image_alpha")}));
    }
    return out;
}

// The first visit paints and saves the layers with the saveable props; the
// next loads them (its room lacks a block the file still shows) and adds
// the saved prop beside the one the room places, and writes no file.
TEST(Autotile, ARoomSavedOnItsFirstVisitLoadsTheSameLayers)
{
    std::string saved, painted;
    {
        AutotileRoom t(kVaried, kFill);
        Blocks(*t.room, true);
        t.room->Place(t.prop, 100, 60, {{"image_xscale", 2.0}, {"image_alpha", 0.5}});
        t.room->Place(t.prop, 300, 60, {{"PROP_DO_NOT_SAVE", true}});
        t.h.Probe(kPainted, "layers", AllLayers);
        const harness::RunResult r = t.Run(kPainted);
        painted = r.Text("layers");
        saved = r.SavedFile(kRoomFile);
        ASSERT_FALSE(saved.empty()) << r.output;
        EXPECT_NE(saved.find("\"PROPS_ENV\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"TILES_BG_BACK\""), std::string::npos) << saved;
        const size_t from = painted.find('=') + 1;
        const std::vector<int> main = Cells(painted.substr(from, painted.find(';') - from));
        ASSERT_EQ(main.size(), 24u * 14u) << painted;
        EXPECT_EQ(main[3 * 24 + 3] % 42, 2) << painted; // the lone block
    }
    AutotileRoom t(kVaried, kFill);
    Blocks(*t.room, false);
    t.room->Place(t.prop, 100, 60, {{"image_xscale", 2.0}, {"image_alpha", 0.5}});
    t.h.GameFile(kRoomFile, saved);
    t.h.Probe(kPainted, "layers", AllLayers);
    t.h.Probe(kPainted, "props", [prop = t.prop] { return Props(prop); });
    const harness::RunResult r = t.Run(kPainted);
    EXPECT_EQ(r.Text("layers"), painted);
    EXPECT_EQ(r.Text("props"), "2 [100, 2, 0.5] [100, 2, 0.5]");
    EXPECT_NE(r.output.find("Loading previously saved tiles..."), std::string::npos);
    EXPECT_NE(r.output.find("Layer TILES_MAIN loaded from file!"), std::string::npos);
    EXPECT_EQ(r.SavedFile(kRoomFile), ""); // a room with a file is never saved again
}

// A grid text of w x h numbers (0 but the cells given), for a room data file made by hand.
Value GridText(int32_t w, int32_t h, const std::vector<std::tuple<int32_t, int32_t, Value>>& cells)
{
    const Value grid = f_ds_grid_create_at(nullptr, w, h);
    for (const auto& [x, y, v] : cells)
        f_ds_grid_set_at(nullptr, grid, x, y, v);
    return f_ds_grid_write_at(nullptr, grid);
}


// A file holding a layer of another size than the room's, layers with cells
// that are no tile indices, a prop of an object that is no prop and one
// without a number for its x: each refused with a message, the one good
// layer and the one good prop loaded, and the file left as it was.
TEST(Autotile, ARoomDataFileWithWhatTheAutotilerNeverWritesIsRefused)
{
    AutotileRoom t(kPlainTiles);
    t.h.Probe(kBoot, "file", [] {
        Value content = Value::NewStruct();
        SetMember(content, "TILES_MAIN", GridText(2, 2, {{0, 0, 3}}));
        SetMember(content, "TILES_BG_DECORATION", GridText(24, 14, {{0, 0, "x"}}));
        SetMember(content, "TILES_FG_DECORATION", GridText(24, 14, {{1, 1, 3.5}}));
        SetMember(content, "TILES_BG", GridText(24, 14, {{2, 13, 5}}));
        std::vector<std::tuple<int32_t, int32_t, Value>> props;
        const char* names[] = {"o_Block", "o_test_prop", "o_test_prop"};
        for (int32_t c = 0; c < 3; ++c) {
            props.push_back({c, 0, names[c]});
            for (int32_t row = 1; row < 9; ++row)
                props.push_back({c, row, row == 2 ? Value(50 + c) : Value(1)});
        }
        props.push_back({1, 2, "far"});
        SetMember(content, "PROPS_ENV", GridText(3, 9, props));
        const std::string text = f_json_stringify_at(nullptr, content).Text();
        WriteText(kRoomFile, text);
        return text;
    });
    t.h.Probe(kPainted, "main", [] { return Tiles("TILES_MAIN", 0, 0, 3, 2); });
    t.h.Probe(kPainted, "decorations", [] { return Tiles("TILES_BG_DECORATION", 0, 0, 2, 2) + " " + Tiles("TILES_FG_DECORATION", 0, 0, 2, 2); });
    t.h.Probe(kPainted, "bg", [] { return Tiles("TILES_BG", 2, 13, 1, 1); });
    t.h.Probe(kPainted, "props", [prop = t.prop] { return Props(prop) + " " + std::to_string(f_instance_number_at(nullptr, obj::o_Block).Int()); });
    const harness::RunResult r = t.Run(kPainted);
    const std::string path = "DATA/ROOMS/r_test_autotile.rm";
    for (const char* why : {"layer TILES_MAIN is no grid of 24 x 14 cells.",
                            "layer TILES_BG_DECORATION holds cells that are no tile indices.",
                            "layer TILES_FG_DECORATION holds cells that are no tile indices.",
                            "o_Block is no prop (prop 0 not created).", "o_test_prop has no number for x (prop 1 not created)."})
        EXPECT_NE(r.output.find(std::string("refused: ") + why), std::string::npos) << why << "\n" << r.output;
    EXPECT_EQ(r.Text("main"), "0 0 0/0 0 0");
    EXPECT_EQ(r.Text("decorations"), "0 0/0 0 0 0/0 0");
    EXPECT_EQ(r.Text("bg"), "5");
    EXPECT_EQ(r.Text("props"), "1 [52, 1, 1] 0");
    EXPECT_EQ(r.SavedFile(path), r.Text("file"));
}

// A file that is no JSON is refused; the room starts with its layers empty.
TEST(Autotile, ARoomDataFileThatIsNoJsonIsRefused)
{
    AutotileRoom t(kPlainTiles);
    t.room->Place(obj::o_Block, 48, 48);
    t.h.Probe(kBoot, "file", [] {
        WriteText(kRoomFile, "{\"TILES_MAIN\": ");
        return std::string();
    });
    t.h.Probe(kPainted, "main", [] { return Tiles("TILES_MAIN", 3, 3, 1, 1); });
    const harness::RunResult r = t.Run(kPainted);
    EXPECT_NE(r.output.find("r_test_autotile.rm refused: it is not valid JSON"), std::string::npos) << r.output;
    EXPECT_EQ(r.Text("main"), "0");
    EXPECT_EQ(r.SavedFile(kRoomFile), "{\"TILES_MAIN\": ");
}

// --- recolouring and scenery --------------------------------------------------------------------------

// Two steps after the overlay's start every autotile layer is hidden and one
// recolouring instance draws it at its depth; only the back layer is tinted.
TEST(Autotile, EachHiddenLayerGetsOneRecolourer)
{
    AutotileRoom t(kPlainTiles);
    t.room->Place(obj::o_Block, 48, 48);
    t.h.Probe(kPainted, "recolourers", [] {
        std::string out = std::to_string(f_instance_number_at(nullptr, obj::o_PostProcess_Tilemaps).Int());
        for (int32_t i = 0; i < f_instance_number_at(nullptr, obj::o_PostProcess_Tilemaps).Int(); ++i) {
            const Value r = f_instance_find_at(nullptr, obj::o_PostProcess_Tilemaps, i);
            const Value layer = f_variable_instance_get_at(nullptr, r, "LAYER_ID");
            out += " " + Show(Arr({f_layer_get_visible(nullptr, layer), Equal(f_variable_instance_get_at(nullptr, r, "depth"), f_layer_get_depth(nullptr, layer)),
                                   f_variable_instance_get_at(nullptr, r, "blend"), f_variable_instance_get_at(nullptr, r, "DRAW")}));
        }
        return out;
    });
    const harness::RunResult r = t.Run(kPainted);
    // Newest first: the back layer's, tinted, then the other four.
    EXPECT_EQ(r.Text("recolourers"), "5 [0, true, 0.25, true] [0, true, 0, true] [0, true, 0, true] [0, true, 0, true] "
                                     "[0, true, 0, true]");
}

// The grass generator turns a grass tile over the ground into a tuft in its
// cell and empties the cell; one with no ground under it leaves nothing. A
// cut tuft vanishes and is gone two seconds (120 steps) later.
TEST(Autotile, GrassTilesBecomeTuftsThatCanBeCut)
{
    AutotileRoom t(kPlainTiles);
    t.room->Place(obj::o_Block, 0, 160, {{"image_xscale", 24.0}, {"image_yscale", 4.0}});
    t.h.Probe(kPainted, "lay", [] {
        const Value tilemap = Tilemap("TILES_FG_DECORATION");
        f_tilemap_set_at(nullptr, tilemap, 2, 3, 5);  // in the air
        f_tilemap_set_at(nullptr, tilemap, 3, 3, 9);  // over the ground (the floor's top is row 10)
        f_tilemap_set_at(nullptr, tilemap, 12, 9, 9); // tile 12 is no grass
        f_instance_create_depth_at(nullptr, 0, 0, 0, obj::o_rm_generator_grass);
        return std::string();
    });
    constexpr int kGrown = kPainted + 3;
    t.h.Probe(kGrown, "tufts", [] {
        std::string out = std::to_string(f_instance_number_at(nullptr, obj::o_env_Grass).Int());
        const Value tuft = f_instance_find_at(nullptr, obj::o_env_Grass, 0);
        out += " " + Show(Arr({f_variable_instance_get_at(nullptr, tuft, "image_index"), f_variable_instance_get_at(nullptr, tuft, "depth")}));
        out += " " + Tiles("TILES_FG_DECORATION", 3, 5, 1, 1) + Tiles("TILES_FG_DECORATION", 3, 9, 1, 1) + Tiles("TILES_FG_DECORATION", 9, 9, 1, 1);
        out += " " + std::to_string(f_instance_number_at(nullptr, obj::o_rm_generator_grass).Int());
        f_variable_instance_set_at(nullptr, tuft, "die", true);
        return out;
    });
    t.h.Probe(kGrown + 119, "cut", [] { return std::to_string(f_instance_number_at(nullptr, obj::o_env_Grass).Int()); });
    t.h.Probe(kGrown + 120, "gone", [] { return std::to_string(f_instance_number_at(nullptr, obj::o_env_Grass).Int()); });
    const harness::RunResult r = t.Run(kGrown + 120);
    EXPECT_EQ(r.Text("tufts"), "1 [3, -100] 0012 0");
    EXPECT_EQ(r.Text("cut"), "1");
    EXPECT_EQ(r.Text("gone"), "0");
}

} // namespace

} // namespace autotile_test
