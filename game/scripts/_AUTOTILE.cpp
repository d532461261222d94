// _AUTOTILE: the autotiler. At a room's first visit it paints the five tile
// layers from the placed blocks, platforms and slopes (16-pixel cells, each
// cut by its eight neighbours, the alternative tile where the room's rate
// grid calls for it), dresses top surfaces and ceilings with decorations,
// grass and vines, varies and mirrors the background, and keeps the result
// with the room's props in the room's data file, which later visits load
// instead of painting again.
//
// The state is `room_autotile` on the main controller: the layer table, the
// decoration lists and the alternative-rate grid.
#include "state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace _AUTOTILE {

using namespace kit;

namespace {

constexpr double kCell = 16;
constexpr int32_t kLayers = 5;
constexpr int32_t kBackLayer = 4;
constexpr int32_t kPlainMainTiles = 7; // the main tile set without variation or grass
constexpr int32_t kAlt = 42;            // tile k + kAlt is the alternative of tile k
constexpr int32_t kRight = 1, kBelow = 7;
constexpr double kFakeLayerDepth = -51;
constexpr double kWaterBias = 0.16;
constexpr int32_t kNoone = -4;
constexpr const char* kFakeLayer = "TILES_MAIN_FAKE";
// A decoration pick that keeps repeating the previous one stands after this
// many tries (a list that can only give one tile would repeat forever).
constexpr int32_t kPickTries = 32;
// The tile index bits of a tile data word.
constexpr double kTileIndexLimit = 1 << 19;
// Rows 1 to 8 of the props grid, under these variable names.
const Var* const kPropVariables[] = {&v_depth,        &v_x,           &v_y,          &v_image_index,
                                     &v_image_xscale, &v_image_yscale, &v_image_alpha, &v_image_angle};
constexpr int32_t kPropRows = int32_t(std::size(kPropVariables)) + 1;
const Var& kPropsMember = v_PROPS_ENV;

Value State() { return game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile); }
Value Layers() { return State().Get(v_layers); }

void LogError(Self self, std::initializer_list<Value> parts) { game::Log_Line(code::ovl_Script_log_error, self, parts); }
void LogWarning(Self self, std::initializer_list<Value> parts) { game::Log_Line(code::ovl_Script_log_warning, self, parts); }

bool Rng(Self self, Other other, const Value& p) { return script::rng(self, other, p).Bool(); }
double RoomWidth() { return global[v_room_width].Real(); }
double RoomHeight() { return global[v_room_height].Real(); }
// Whole-number division toward zero of a pixel position cut to a whole number.
int32_t CellOf(double pixels) { return int32_t(std::trunc(pixels)) / int32_t(kCell); }
bool Lt(double a, double b) { return Less(a, b); }
bool Gt(double a, double b) { return Greater(a, b); }
bool Le(double a, double b) { return LessEq(a, b); }
bool Ge(double a, double b) { return GreaterEq(a, b); }

// The size of the autotile layers' tilemaps: one column and row more than the room covers.
Value TilemapColumns() { return std::ceil(RoomWidth() / kCell) + 1; }
Value TilemapRows() { return std::ceil(RoomHeight() / kCell) + 1; }

// "DATA/ROOMS/<room name>.rm" under the working directory.
std::string RoomFile(Self self, const Value& room)
{
    return global[v_working_directory].Text() + "DATA/" + "ROOMS/" + f_room_get_name(self, room).Text() + ".rm";
}

// --- decoration presets ----------------------------------------------------------------------

int32_t PresetIndex(const Value& preset)
{
    for (int32_t p = 0; p <= 2; ++p)
        if (!preset.IsString() && Equal(preset, p))
            return p;
    return -1;
}

} // namespace

// --- configuration ---------------------------------------------------------------------------

GAME_SCRIPT(autotile_set_active)
{
    State().Set(v_active, args[0]);
    return Value();
}

// One layer's tile set, or a tile set per layer from two arrays; -1 keeps
// the previous room's. An error in the arrays' walk ends it and is logged.
GAME_SCRIPT(autotile_set_tilemap)
{
    const Value layer = args[0], tileset = args[1];
    if (Equal(tileset, -1))
        return Value();
    const Value layers = Layers();
    if (f_is_array(self, layer).Bool() && f_is_array(self, tileset).Bool()) {
        std::string message;
        game::Script_Try(
            [&] {
                const int32_t n = script::get_size(self, other, layer).Int();
                for (int32_t i = 0; i < n; ++i)
                    layers[v_tilemap][f_array_get(self, layer, i).Int()] = f_array_get(self, tileset, i);
            },
            &message);
        if (!message.empty())
            LogError(self, {message.c_str()});
        return Value();
    }
    layers[v_tilemap][layer.Int()] = tileset;
    return Value();
}

GAME_SCRIPT(autotile_set_deco_list)
{
    Layers()[v_deco_list][args[0].Int()] = game::Arr({args[1], args[2]});
    return Value();
}

GAME_SCRIPT(autotile_get_deco_list_preset_index) { return PresetIndex(args[0]); }

// Preset 0: decorations 1 to 31 on both lists; 1: 1 to 7 on the
// alternative list only; 2: none. Every preset found brings a grass generator.
GAME_SCRIPT(autotile_set_deco_list_from_preset)
{
    const Value slot = args[0], preset = args[1];
    Value plain = game::Arr({0}), alternative = game::Arr({0});
    const int32_t p = script::autotile_get_deco_list_preset_index(self, other, preset).Int();
    if (p == -1) {
        LogError(self, {"Cannot find preset named", preset});
        return Value();
    }
    if (p == 0) {
        plain = script::range(self, other, 1, 31);
        alternative = script::range(self, other, 1, 31);
    } else if (p == 1) {
        alternative = script::range(self, other, 1, 7);
    }
    f_instance_create_depth(self, 0, 0, self[v_depth].Get(), obj::o_rm_generator_grass);
    script::autotile_set_deco_list(self, other, slot, plain, alternative);
    return Value();
}

GAME_SCRIPT(autotile_set_tilemap_alt_grid_rate)
{
    Layers()[v_tilemap_alt_rate][args[0].Int()] = args[1];
    return Value();
}

// Finds the room layer by name (moved to the depth, its tilemap kept) or
// creates it with an empty tilemap one cell larger than the room each way.
GAME_SCRIPT(autotile_set_layer)
{
    const Value layer = args[0], name = args[1], depth = args[2];
    const Value layers = Layers();
    const Value tileset = args.Count() < 4 ? layers.Get(v_tilemap).At(layer.Int()) : args[3];
    Value id = f_layer_get_id(self, name), tilemap;
    if (!Equal(id, -1)) {
        tilemap = script::layer_tilemap_get_id_fixed(self, other, id);
        f_layer_depth(self, id, depth);
    } else {
        id = f_layer_create(self, depth, name);
        tilemap = f_layer_tilemap_create(self, id, 0, 0, tileset, TilemapColumns(), TilemapRows());
    }
    layers[v_layer_id][layer.Int()] = id;
    layers[v_tilemap_layer_id][layer.Int()] = tilemap;
    layers[v_tilemap][layer.Int()] = tileset;
    return Value();
}

// --- tiles, weighted choice and the alternative-rate grid -------------------------------------

// Lays a tile in a cell the room covers (a partly covered last column or
// row included); a laid tile stays unless overwritten. Mirror and flip are
// only ever set, never cleared.
GAME_SCRIPT(autotile_room_set_tile)
{
    const Value tilemap = args[0], column = args[1], row = args[2], index = args[3];
    const bool overwrite = Or(args[4], true).Bool(), mirror = Or(args[5], false).Bool(), flip = Or(args[6], false).Bool();
    if (!(GreaterEq(column, 0) && Less(column, RoomWidth() / kCell) && GreaterEq(row, 0) &&
          Less(row, RoomHeight() / kCell)))
        return Value();
    Value data = f_tilemap_get(self, tilemap, column, row);
    if (Greater(f_tile_get_index(self, data), 0) && !overwrite)
        return Value();
    data = f_tile_set_index(self, data, index);
    f_tilemap_set(self, tilemap, data, column, row);
    if (mirror)
        f_tilemap_set(self, tilemap, f_tile_set_mirror(self, f_tilemap_get(self, tilemap, column, row), true), column, row);
    if (flip)
        f_tilemap_set(self, tilemap, f_tile_set_flip(self, f_tilemap_get(self, tilemap, column, row), true), column, row);
    return Value();
}

// The first entry whose rate is 1 or more, or whose running sum of rates
// passes the chance test; 0 when none does.
GAME_SCRIPT(autotile_get_tile_index)
{
    const Value tiles = args[0], rates = args[1];
    const int32_t n = std::min(script::get_size(self, other, tiles).Int(), script::get_size(self, other, rates).Int());
    Value sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Value rate = rates.At(i);
        if (GreaterEq(rate, 1))
            return tiles.At(i);
        sum = sum + rate;
        if (Rng(self, other, sum))
            return tiles.At(i);
    }
    return 0;
}

// The room's grid of alternative-tile rates: the base rate everywhere, then,
// for a rate above 0, a bias over water and cones of random blobs.
GAME_SCRIPT(autotile_room_set_alt_grid)
{
    const Value rate = args[0];
    const Value grid = State().Get(v_tilemap_alt_grid);
    const int32_t w = int32_t(RoomWidth()) / int32_t(kCell) + 1, h = int32_t(RoomHeight()) / int32_t(kCell) + 1;
    f_ds_grid_resize(self, grid, w, h);
    f_ds_grid_clear(self, grid, Layers().Get(v_tilemap_alt_rate).At(0));
    if (!Greater(rate, 0))
        return Value();
    for (Self water : With(obj::o_Block_Water)) {
        const int32_t x0 = CellOf(water[v_x].Real()), y0 = CellOf(water[v_y].Real());
        const int32_t x1 = std::min(w - 1, x0 + water[v_image_xscale].Int() - 1);
        const int32_t y1 = std::min(h - 1, y0 + water[v_image_yscale].Int() - 1);
        if (x1 >= std::max(x0, 0) && y1 >= std::max(y0, 0))
            f_ds_grid_add_region(self, grid, std::max(x0, 0), std::max(y0, 0), x1, y1, kWaterBias);
    }
    const int32_t blobs = 1 + script::irand(self, other, (w + h) / 16 + 1).Int();
    for (int32_t b = 0; b < blobs; ++b) {
        const Value cx = script::irand(self, other, w - 1), cy = script::irand(self, other, h - 1);
        const Value r = script::irand(self, other, 2, 16);
        const Value v = script::rand(self, other, rate, 1);
        for (int32_t j = 0; j <= r.Int(); ++j)
            f_ds_grid_add_disk(self, grid, cx, cy, r - Value(j), v / r);
    }
    return Value();
}

// The pair [1 - r, r] of the rate grid's cell under a room position; [1, 0]
// left of or above the room.
GAME_SCRIPT(autotile_get_tile_rate)
{
    const int32_t column = CellOf(args[0].Real()), row = CellOf(args[1].Real());
    if (column < 0 || row < 0)
        return game::Arr({1, 0});
    const Value r = f_ds_grid_get(self, State().Get(v_tilemap_alt_grid), column, row);
    return game::Arr({Value(1) - r, r});
}

// The piece of the main tile set's sprite that moving and water platforms
// draw from: [column, row] in tiles.
GAME_SCRIPT(autotile_layer_get_tilemap_sprite)
{
    const int32_t column = Greater(f_random(self, 1), 0.6) ? 0 : 4;
    const int32_t row = Equal(args[0], 10) ? 1 : 0;
    return game::Arr({column, row});
}

// --- painting ----------------------------------------------------------------------------------

namespace {

// What one painter call reads once, and the memory it keeps across cells.
struct Painter {
    Self self;
    Other other;
    double mainTiles = 0;
    Value mainMap{}, fgMap{}, bgMap{}, decoLists{}, grid{};
    Value lastPick[2] = {-1, -1};
    bool altUsed = false; // carried over interior cells, which leave it as it was
};

Value InteriorChoice(Painter& p)
{
    static const int32_t tiles[] = {10, 5, 6, 34, 41};
    static const double rates[] = {0.7, 0.075, 0.075, 0.075, 0.075};
    Value t = Value::NewArray(), r = Value::NewArray();
    for (int32_t i = 0; i < 5; ++i) {
        t[i] = tiles[i];
        r[i] = rates[i];
    }
    return script::autotile_get_tile_index(p.self, p.other, t, r);
}

// The decoration of one slot for the list it takes: n entries at 1 / (n - 1) each.
Value DecorationPick(Painter& p, int32_t slot)
{
    const Value list = p.decoLists.At(slot).At(p.altUsed ? 1 : 0);
    const int32_t n = script::get_size(p.self, p.other, list).Int();
    Value rates = Value::NewArray();
    for (int32_t i = n - 1; i >= 0; --i)
        rates[i] = 1.0 / (double(n) - 1);
    return script::autotile_get_tile_index(p.self, p.other, list, rates);
}

struct CellAt {
    double X, Y;
    int32_t c, r;
    double a;
};

// A top surface may get a decoration in the cell above and a grass tuft; a
// ceiling painted with its alternative tile may get vines.
void Dress(Painter& p, const CellAt& cell, bool top, bool ceiling)
{
    Self self = p.self;
    if (top) {
        if (!Equal(f_instance_position(self, cell.X, cell.Y - 10, obj::o_Block_Fake), kNoone))
            return;
        if (f_choose(self, Rng(self, p.other, 0.5), p.altUsed).Bool()) {
            Value a, b;
            for (int32_t tries = 0; tries < kPickTries; ++tries) {
                a = DecorationPick(p, 0);
                b = DecorationPick(p, 1);
                const bool repeatA = Equal(a, p.lastPick[0]) && !Equal(a, 0);
                const bool repeatB = Equal(b, p.lastPick[1]) && !Equal(b, 0);
                if (!repeatA && !repeatB)
                    break;
            }
            p.lastPick[0] = a;
            p.lastPick[1] = b;
            const bool mirror = Rng(self, p.other, 0.5);
            const bool back = Rng(self, p.other, 0.33) ||
                              !Equal(f_collision_point(self, cell.X, cell.Y - 9, obj::o_Block_Water, false, true), kNoone);
            if (back)
                script::autotile_room_set_tile(self, p.other, p.bgMap, cell.c, cell.r - 1, a, false, mirror);
            else
                script::autotile_room_set_tile(self, p.other, p.fgMap, cell.c, cell.r - 1, b, true, mirror);
        }
        if (!Equal(p.mainTiles, kPlainMainTiles) && Rng(self, p.other, 1 - cell.a / 2))
            f_instance_create_depth(self, cell.X + 8, cell.Y + 8, -102, obj::o_env_fg_grass);
        return;
    }
    if (ceiling && p.altUsed && Rng(self, p.other, std::min(cell.a, 0.66)))
        f_instance_create_depth(self, cell.X + 8, cell.Y + script::rand(self, p.other, 6, 9).Real(), -100, obj::o_env_Vines);
}

// The eight neighbours of a cell and the platforms beside it.
struct Around {
    bool L, R, U, D, UL, UR, DL, DR, PL, PR;
};

Around Neighbours(Self block, double X, double Y, bool fake)
{
    auto solid = [&](double px, double py) {
        if (Equal(f_collision_point(block, px, py, obj::o_Block, false, false), kNoone))
            return false;
        return fake || Equal(f_collision_point(block, px, py, obj::o_Block_Fake, false, false), kNoone);
    };
    auto platform = [&](double px, double py) {
        return !Equal(f_collision_point(block, px, py, obj::o_Platform, false, false), kNoone);
    };
    return {solid(X - 9, Y), solid(X + 9, Y), solid(X, Y - 9), solid(X, Y + 9), solid(X - 9, Y - 9),
            solid(X + 9, Y - 9), solid(X - 9, Y + 9), solid(X + 9, Y + 9), platform(X - 9, Y - 8), platform(X + 9, Y - 8)};
}

// Paints cell (i, j) of a block into `target`; real blocks' cells are then dressed.
void PaintCell(Painter& p, Self block, int32_t i, int32_t j, const Value& target, bool fake)
{
    Self self = p.self;
    const double rw = RoomWidth(), rh = RoomHeight();
    const double x = block[v_x].Real(), y = block[v_y].Real();
    CellAt cell{x + kCell * i + 8, y + kCell * j + 8, CellOf(x) + i, CellOf(y) + j, 0};
    const double X = cell.X, Y = cell.Y;
    const bool border = Le(X - 8, 0) || Le(Y - 8, 0) || Ge(X + 8, rw) || Ge(Y + 8, rh);
    if (Gt(X, rw) || Lt(X, 0) || Gt(Y, rh) || Lt(Y, 0))
        return;
    const Value a = f_ds_grid_get(self, p.grid, cell.c, cell.r);
    const Value pair = game::Arr({Value(1) - a, a});
    cell.a = a.Real();
    Value base = 10, painted;
    bool mirror = false, top = false, ceiling = false;
    const Around n = Neighbours(block, X, Y, fake);
    const bool T = n.UL && n.U && n.UR, B = n.DL && n.D && n.DR;
    const bool Lc = n.UL && n.L && n.DL, Rc = n.UR && n.R && n.DR;
    auto interior = [&] {
        base = InteriorChoice(p);
        mirror = Rng(self, p.other, 0.5);
    };
    // Rule 4 of the upper and lower families: a wall side.
    auto side = [&] {
        if ((n.U || n.D) && n.L != n.R) {
            if (Lt(X + 8, rw) && Gt(X - 8, 0))
                base = n.L ? 11 : 9;
            else
                interior();
            return true;
        }
        return false;
    };
    if (!border && T && n.L && n.R && B) {
        painted = InteriorChoice(p);
        if (!Equal(p.mainTiles, kPlainMainTiles))
            mirror = Rng(self, p.other, 0.5);
    } else {
        if ((!T && n.L && n.R && B) || Ge(Y + 8, rh)) {
            if (Gt(Y - 8, 0)) {
                if (n.UL && n.U && !n.UR && n.R && Lt(X + 8, rw))
                    base = 19;
                else if (n.UR && n.U && !n.UL && n.L && Gt(X - 8, 0))
                    base = 20;
                else if (!n.U) {
                    base = 3;
                    top = true;
                    mirror = Rng(self, p.other, 0.33);
                } else if (!side())
                    interior();
            }
        } else if ((T && n.L && n.R && !B) || Le(Y - 8, 0)) {
            if (Lt(Y + 8, rh)) {
                if (n.DL && n.D && !n.DR && n.R && Lt(X + 8, rw))
                    base = f_choose(self, 12, 26);
                else if (n.DR && n.D && !n.DL && n.L && Gt(X - 8, 0))
                    base = f_choose(self, 13, 27);
                else if (!n.D) {
                    base = 17;
                    ceiling = true;
                    mirror = Rng(self, p.other, 0.33);
                } else if (!side())
                    interior();
            }
        } else {
            if (Lc && n.U && n.D && !Rc) {
                if (Ge(X + 8, rw))
                    interior();
                else
                    base = 11;
            } else if (!Lc && n.U && n.D && Rc) {
                if (Le(X - 8, 0))
                    interior();
                else
                    base = 9;
            }
            if (!n.PL && !n.PR) {
                if (!n.U && !n.UL && !n.L) {
                    if (Gt(X - 8, 0) && Gt(Y - 8, 0))
                        base = 2;
                    else {
                        base = 3;
                        top = true;
                    }
                } else if (!n.U && !n.UR && !n.R) {
                    if (Lt(X + 8, rw) && Gt(Y - 8, 0))
                        base = 4;
                    else {
                        base = 3;
                        top = true;
                    }
                } else if (!n.D && !n.DL && !n.L)
                    base = Gt(X - 8, 0) && Lt(Y + 8, rh) ? 16 : 17;
                else if (!n.D && !n.DR && !n.R)
                    base = Lt(X + 8, rw) && Lt(Y + 8, rh) ? 18 : 17;
            } else if (n.UL && n.U)
                base = 19;
            else if (n.UR && n.U)
                base = 20;
            else
                base = n.PL ? 22 : 21;
        }
        if (Equal(base, 0))
            interior();
        const Value alt = base + Value(kAlt);
        painted = GreaterEq(a, 1) ? alt : script::autotile_get_tile_index(self, p.other, game::Arr({base, alt}), pair);
        p.altUsed = Equal(painted, alt);
    }
    if (Equal(p.mainTiles, kPlainMainTiles)) {
        painted = base;
        mirror = false;
    }
    script::autotile_room_set_tile(self, p.other, target, cell.c, cell.r, painted, false, mirror);
    if (!fake)
        Dress(p, cell, top, ceiling);
}

// The layer the fake walls are painted on, made at its depth when missing.
Value FakeWallTilemap(Self self, Other other, const Value& mainTiles)
{
    const Value layer = f_layer_get_id(self, kFakeLayer);
    if (!Equal(layer, -1))
        return script::layer_tilemap_get_id_fixed(self, other, layer);
    const Value made = f_layer_create(self, kFakeLayerDepth, kFakeLayer);
    return f_layer_tilemap_create(self, made, 0, 0, mainTiles, TilemapColumns(), TilemapRows());
}

// One-way platforms: end pieces where no block meets an end, one choice of
// plain or alternative for the whole platform.
void PaintPlatforms(Self self, Other other, const Value& tilemap)
{
    for (Self pl : With(obj::o_Platform)) {
        if (!pl[v_DRAW_TILE].Bool() || !pl[v_create_tile].Bool())
            continue;
        const double x = pl[v_x].Real(), y = pl[v_y].Real();
        const int32_t c = CellOf(x), r = CellOf(y);
        const Value rates = script::autotile_get_tile_rate(pl, other, x, y);
        const Value scale = pl[v_image_xscale].Get();
        if (Equal(scale, 1)) {
            auto block = [&](const Value& px) {
                return !Equal(f_collision_point(pl, px, y + 1, obj::o_Block, false, true), kNoone);
            };
            const bool left = block(pl[v_bbox_left].Get() - Value(1)), right = block(pl[v_bbox_right].Get() + Value(1));
            const int32_t base = left ? 25 : right ? 23 : 1;
            const Value tile = script::autotile_get_tile_index(pl, other, game::Arr({base, base + kAlt}), rates);
            script::autotile_room_set_tile(pl, other, tilemap, c, r, tile, true);
            continue;
        }
        const Value t = script::autotile_get_tile_index(pl, other, game::Arr({24, 24 + kAlt}), rates);
        for (int32_t i = 0; Less(i, scale); ++i) {
            const double X = x + kCell * i + 8;
            const bool L = f_position_meeting(pl, X - 9, y, obj::o_Block).Bool();
            const bool R = f_position_meeting(pl, X + 9, y, obj::o_Block).Bool();
            Value tile = t;
            if (i == 0 && !L)
                tile = t - Value(1);
            else if (Equal(i, scale - Value(1)) && !R)
                tile = t + Value(1);
            script::autotile_room_set_tile(pl, other, tilemap, c + i, r, tile);
        }
    }
}

// The slope objects, each a fixed tile (or pair of tiles) of the main set.
struct SlopeRow {
    int32_t object;
    int32_t painter; // code index of the slope painter
    int32_t base;
};
const SlopeRow kSlopes[] = {
    {obj::o_Slope45_TL, code::ovl_Script_autotile_room_paint_slope_short, 8},
    {obj::o_Slope45_TR, code::ovl_Script_autotile_room_paint_slope_short, 7},
    {obj::o_Slope_67, code::ovl_Script_autotile_room_paint_slope_short, 15},
    {obj::o_Slope_68, code::ovl_Script_autotile_room_paint_slope_short, 14},
    {obj::o_SlopeLong_TL, code::ovl_Script_autotile_room_paint_slope_long, 30},
    {obj::o_SlopeLong_TR, code::ovl_Script_autotile_room_paint_slope_long, 28},
    {obj::o_SlopeLong_CL, code::ovl_Script_autotile_room_paint_slope_long, 37},
    {obj::o_SlopeLong_CR, code::ovl_Script_autotile_room_paint_slope_long, 35},
    {obj::o_Slope_71, code::ovl_Script_autotile_room_paint_slope_v_long, 33},
    {obj::o_Slope_72, code::ovl_Script_autotile_room_paint_slope_v_long, 32},
};

// The calling slope's own cell, and the cell right of it or below it.
Value PaintSlope(Self self, Other other, const Args& args, int32_t nextColumn, int32_t nextRow)
{
    if (!self[v_DRAW_TILE].Bool())
        return Value();
    const Value tilemap = args[0], base = args[1];
    const double x = self[v_x].Real(), y = self[v_y].Real();
    const Value rates = script::autotile_get_tile_rate(self, other, x, y);
    const Value k = script::autotile_get_tile_index(self, other, game::Arr({base, base + Value(kAlt)}), rates);
    const int32_t c = CellOf(x), r = CellOf(y);
    script::autotile_room_set_tile(self, other, tilemap, c, r, k, true);
    if (nextColumn != 0 || nextRow != 0)
        script::autotile_room_set_tile(self, other, tilemap, c + nextColumn, r + nextRow,
                                       k + Value(nextColumn * kRight + nextRow * kBelow), true);
    return Value();
}

} // namespace

GAME_SCRIPT(autotile_room_paint_slope_short) { return PaintSlope(self, other, args, 0, 0); }
GAME_SCRIPT(autotile_room_paint_slope_long) { return PaintSlope(self, other, args, 1, 0); }
GAME_SCRIPT(autotile_room_paint_slope_v_long) { return PaintSlope(self, other, args, 0, 1); }

// Paints the room's blocks cell by cell (fake walls on their own layer),
// then its platforms and slopes; with true, the fake walls alone.
GAME_SCRIPT(autotile_room_paint)
{
    const bool fakeOnly = Or(args[0], false).Bool();
    const Value state = State(), layers = state.Get(v_layers);
    Painter p{self, other};
    p.mainTiles = layers.Get(v_tilemap).At(0).Real();
    p.mainMap = layers.Get(v_tilemap_layer_id).At(0);
    p.fgMap = layers.Get(v_tilemap_layer_id).At(1);
    p.bgMap = layers.Get(v_tilemap_layer_id).At(2);
    p.decoLists = layers.Get(v_deco_list);
    p.grid = state.Get(v_tilemap_alt_grid);
    Value fakeMap = -1;
    if (f_instance_exists(self, obj::o_Block_Fake).Bool())
        fakeMap = FakeWallTilemap(self, other, layers.Get(v_tilemap).At(0));
    for (Self block : With(obj::o_Block)) {
        if (!block[v_DRAW_TILE].Bool())
            continue;
        const Value object = block[v_object_index].Get();
        if (script::string_contains(self, other, f_object_get_name(self, object), "o_Slope").Bool() ||
            Equal(object, obj::o_Block_Barrier) || Equal(object, obj::o_Block_Limit))
            continue;
        const bool fake = Equal(object, obj::o_Block_Fake);
        if (fakeOnly && !fake)
            continue;
        double i0 = 0, i1 = block[v_image_xscale].Real(), j0 = 0, j1 = block[v_image_yscale].Real();
        Value target = p.mainMap;
        if (fake) {
            if (!Equal(block[v_FLAG_ID].Get(), -1)) {
                const Value act = f_array_get(self, global[v_flags_events].Get(), block[v_ACT_ID].Get());
                if (!Equal(f_array_get(self, act, block[v_FLAG_ID].Get()), -1)) {
                    script::del(block, other);
                    continue;
                }
            }
            if (block[v_TOP].Bool() || block[v_BOTTOM].Bool()) {
                i0 = -1;
                i1 += 1;
            }
            if (block[v_LEFT].Bool() || block[v_RIGHT].Bool()) {
                j0 = -1;
                j1 += 1;
            }
            target = fakeMap;
        }
        for (double i = i0; Lt(i, i1); i += 1)
            for (double j = j0; Lt(j, j1); j += 1)
                PaintCell(p, block, int32_t(i), int32_t(j), target, fake);
    }
    if (fakeOnly)
        return Value();
    PaintPlatforms(self, other, p.mainMap);
    for (const SlopeRow& s : kSlopes)
        for (Self slope : With(s.object))
            Call(s.painter, slope, self, p.mainMap, s.base);
    return Value();
}

// --- the room data file ----------------------------------------------------------------------------

namespace {

// The room's cells as the data file stores them: the cells the room covers.
int32_t FileColumns() { return int32_t(std::ceil(RoomWidth() / kCell)); }
int32_t FileRows() { return int32_t(std::ceil(RoomHeight() / kCell)); }

void Refuse(Self self, const std::string& path, std::initializer_list<Value> why)
{
    std::string reason;
    for (const Value& part : why)
        reason += (reason.empty() ? "" : " ") + part.Text();
    LogError(self, {"Room data file", path.c_str(), "refused:", reason.c_str()});
}

// The file's JSON object, or false (logged) when it holds none.
bool ReadRoomFile(Self self, Other other, const std::string& path, Value* out)
{
    const Value file = f_file_text_open_read(self, path);
    if (Equal(file, -1))
        return false;
    const Value text = script::file_text_read_whole(self, other, file);
    f_file_text_close(self, file);
    std::string message;
    if (!game::Script_Try([&] { *out = f_json_parse(self, text); }, &message)) {
        Refuse(self, path, {"it is not valid JSON:", message.c_str()});
        return false;
    }
    if (!out->IsStruct()) {
        Refuse(self, path, {"it holds no JSON object."});
        return false;
    }
    return true;
}

// The width and height a grid text announces (its little-endian header of
// format tag, width and height in upper-case hexadecimal), read before the
// grid is, so the file never sizes a grid the loader did not expect.
bool GridTextSize(const Value& text, int32_t* w, int32_t* h)
{
    if (!text.IsString())
        return false;
    const std::string s = text.Text();
    if (s.size() < 24)
        return false;
    auto field = [&](size_t at, int32_t* out) {
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b) {
            const std::string pair = s.substr(at + size_t(b) * 2, 2);
            char* end = nullptr;
            const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
            if (end != pair.c_str() + 2)
                return false;
            v = (v << 8) | uint32_t(byte);
        }
        *out = int32_t(v);
        return true;
    };
    return field(8, w) && field(16, h);
}

// A scratch grid of w x h read from the text, every cell undefined first so
// a text the reader rejects leaves none of them filled.
Value ReadGrid(Self self, const Value& text, int32_t w, int32_t h)
{
    const Value grid = f_ds_grid_create(self, w, h);
    f_ds_grid_clear(self, grid, Value());
    f_ds_grid_read(self, grid, text);
    return grid;
}

bool IsNumber(Self self, const Value& v) { return f_is_real(self, v).Bool() && std::isfinite(v.Real()); }

// Every cell a tile index: a whole number the tile data's index bits hold.
bool TileCells(Self self, const Value& grid, int32_t w, int32_t h)
{
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            const Value v = f_ds_grid_get(self, grid, x, y);
            if (!IsNumber(self, v) || v.Real() < 0 || v.Real() >= kTileIndexLimit || v.Real() != std::floor(v.Real()))
                return false;
        }
    return true;
}

} // namespace

// Every named layer that exists, as a grid of the tile index of each cell the
// room covers, in one JSON object; the file is replaced.
GAME_SCRIPT(autotile_save_room)
{
    const std::string path = RoomFile(self, args[0]);
    const Value names = args[1];
    const int32_t w = FileColumns(), h = FileRows();
    Value content = Value::NewStruct();
    const int32_t n = script::get_size(self, other, names).Int();
    for (int32_t i = 0; i < n; ++i) {
        const Value name = names.At(i);
        const Value layer = f_layer_get_id(self, name);
        if (Equal(layer, -1))
            continue;
        const Value tilemap = script::layer_tilemap_get_id_fixed(self, other, layer);
        const Value grid = f_ds_grid_create(self, w, h);
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y)
                f_ds_grid_set(self, grid, x, y, f_tile_get_index(self, f_tilemap_get(self, tilemap, x, y)));
        f_variable_struct_set(self, content, name, f_ds_grid_write(self, grid));
        f_ds_grid_destroy(self, grid);
    }
    const Value file = f_file_text_open_write(self, path);
    f_file_text_write_string(self, file, f_json_stringify(self, content));
    f_file_text_close(self, file);
    return Value();
}

// Lays each named layer's stored tiles. A layer the room lacks is made
// empty; a stored grid of another size than the room's, or with cells that
// are no tile indices, is refused with a message and places nothing.
GAME_SCRIPT(autotile_load_room)
{
    const Value names = args[0];
    const std::string path = RoomFile(self, args[1]);
    const int32_t w = FileColumns(), h = FileRows();
    Value content;
    if (!ReadRoomFile(self, other, path, &content))
        return Value();
    const Value layers = Layers();
    const int32_t n = script::get_size(self, other, names).Int();
    for (int32_t i = 0; i < n; ++i) {
        const Value name = names.At(i);
        const Value layer = f_layer_get_id(self, name);
        if (Equal(layer, -1)) {
            LogWarning(self, {"Cannot find", name, "layer previously created.\nCreating a new one."});
            script::autotile_set_layer(self, other, i, name, layers.Get(v_depth).At(i), layers.Get(v_tilemap).At(i));
            continue;
        }
        game::Log(self, {"Layer", name, "loaded from file!"});
        const Value text = f_variable_struct_get(self, content, name);
        if (text.IsUndefined())
            continue;
        int32_t gw = 0, gh = 0;
        if (!GridTextSize(text, &gw, &gh) || gw != w || gh != h) {
            Refuse(self, path, {"layer", name, "is no grid of", w, "x", h, "cells."});
            continue;
        }
        const Value tilemap = script::layer_tilemap_get_id_fixed(self, other, layer);
        const Value grid = ReadGrid(self, text, w, h);
        if (!TileCells(self, grid, w, h))
            Refuse(self, path, {"layer", name, "holds cells that are no tile indices."});
        else
            for (int32_t x = 0; x < w; ++x)
                for (int32_t y = 0; y < h; ++y) {
                    const Value v = f_ds_grid_get(self, grid, x, y);
                    if (Greater(v, 0))
                        script::autotile_room_set_tile(self, other, tilemap, x, y, v);
                }
        f_ds_grid_destroy(self, grid);
    }
    return Value();
}

// The saveable props (instances of the props object not marked
// PROP_DO_NOT_SAVE), one column each: object name, then the eight variables.
// Added to the file the layers were just written to; none, no member.
GAME_SCRIPT(autotile_save_props)
{
    const std::string path = RoomFile(self, args[0]);
    const Value props = args[1];
    Value content;
    if (!ReadRoomFile(self, other, path, &content))
        return Value();
    const int32_t count = f_instance_number(self, props).Int();
    std::vector<Value> saved;
    for (int32_t i = 0; i < count; ++i) {
        const Value instance = f_instance_find(self, props, i);
        if (!f_variable_instance_get(self, instance, Name(v_PROP_DO_NOT_SAVE)).Bool())
            saved.push_back(instance);
    }
    if (saved.empty())
        return Value();
    const Value grid = f_ds_grid_create(self, int32_t(saved.size()), kPropRows);
    for (size_t c = 0; c < saved.size(); ++c) {
        const Value object = f_variable_instance_get(self, saved[c], Name(v_object_index));
        f_ds_grid_set(self, grid, int32_t(c), 0, f_object_get_name(self, object));
        for (int32_t r = 1; r < kPropRows; ++r)
            f_ds_grid_set(self, grid, int32_t(c), r, f_variable_instance_get(self, saved[c], Name(*kPropVariables[r - 1])));
    }
    f_variable_struct_set(self, content, Name(kPropsMember), f_ds_grid_write(self, grid));
    const Value file = f_file_text_open_write(self, path);
    f_file_text_write_string(self, file, f_json_stringify(self, content));
    f_file_text_close(self, file);
    f_ds_grid_destroy(self, grid);
    return Value();
}

namespace {

// Why a stored prop is not created, or empty when it may be: its object
// must be the props object or one of its children, its eight values numbers.
std::string PropRefusal(Self self, const Value& grid, int32_t column, const Value& props)
{
    const Value name = f_ds_grid_get(self, grid, column, 0);
    if (!name.IsString())
        return "a prop without an object name";
    const Value object = f_asset_get_index(self, name);
    if (Equal(object, -1))
        return ""; // an object that is gone: left out, as before
    if (!Equal(f_asset_get_type(self, name), 0) ||
        !(Equal(object, props) || f_object_is_ancestor(self, object, props).Bool()))
        return name.Text() + " is no prop";
    for (int32_t r = 1; r < kPropRows; ++r)
        if (!IsNumber(self, f_ds_grid_get(self, grid, column, r)))
            return name.Text() + " has no number for " + kPropVariables[r - 1]->Name();
    return "";
}

} // namespace

// Creates each stored prop at (0, 0) on depth 0, then gives it its eight
// stored values. Only props of the props object (and its children) with
// numbers for every value are created; the others are refused with a message.
GAME_SCRIPT(autotile_load_props)
{
    const std::string path = RoomFile(self, args[0]);
    const Value props = args[1];
    Value content;
    if (!ReadRoomFile(self, other, path, &content))
        return Value();
    const Value text = f_variable_struct_get(self, content, Name(kPropsMember));
    if (text.IsUndefined())
        return Value();
    int32_t w = 0, h = 0;
    if (!GridTextSize(text, &w, &h) || h != kPropRows || w < 1) {
        Refuse(self, path, {kPropsMember.Name(), "is no grid of", kPropRows, "rows."});
        return Value();
    }
    const Value grid = ReadGrid(self, text, w, h);
    for (int32_t i = 0; i < w; ++i) {
        const Value name = f_ds_grid_get(self, grid, i, 0);
        if (name.IsUndefined())
            continue;
        const std::string refusal = PropRefusal(self, grid, i, props);
        if (!refusal.empty()) {
            Refuse(self, path, {refusal.c_str(), "(prop", i, "not created)."});
            continue;
        }
        const Value object = f_asset_get_index(self, name);
        if (Equal(object, -1))
            continue;
        const Value made = f_instance_create_depth(self, 0, 0, 0, object);
        for (int32_t r = 1; r < kPropRows; ++r)
            f_variable_instance_set(self, made, Name(*kPropVariables[r - 1]), f_ds_grid_get(self, grid, i, r));
    }
    f_ds_grid_destroy(self, grid);
    return Value();
}

// --- background variation and blur ------------------------------------------------------------------

namespace {

// A layer's tilemap with its cells (the partly covered last column and row
// included); no cells for a layer or tilemap that is not there.
struct Background {
    Value tilemap;
    int32_t cols = 0, rows = 0;
};

Background BackgroundOf(Self self, Other other, const Value& name, bool runnersLookup)
{
    Background b;
    const Value layer = f_layer_get_id(self, name);
    if (Equal(layer, -1))
        return b;
    b.tilemap = runnersLookup ? f_layer_tilemap_get_id(self, layer) : script::layer_tilemap_get_id_fixed(self, other, layer);
    if (Equal(b.tilemap, -1))
        return b;
    const double tw = f_tilemap_get_tile_width(self, b.tilemap).Real(), th = f_tilemap_get_tile_height(self, b.tilemap).Real();
    if (tw > 0 && th > 0) {
        b.cols = int32_t(std::ceil(RoomWidth() / tw));
        b.rows = int32_t(std::ceil(RoomHeight() / th));
    }
    return b;
}

int32_t TileAt(Self self, const Background& b, int32_t i, int32_t j)
{
    return f_tile_get_index(self, f_tilemap_get(self, b.tilemap, i, j)).Int();
}

// The edge tile of a fill cell by its four direct neighbours (bits up,
// down, left, right; 1 filled); two tiles mean either at random, 0 unchanged.
struct EdgeRow {
    int32_t tile, other;
};
const EdgeRow kEdges[16] = {
    /* 0000 */ {14, 0}, /* 0001 */ {27, 0}, /* 0010 */ {28, 0}, /* 0011 */ {14, 0},
    /* 0100 */ {25, 0}, /* 0101 */ {10, 12}, /* 0110 */ {11, 13}, /* 0111 */ {5, 0},
    /* 1000 */ {26, 0}, /* 1001 */ {15, 17}, /* 1010 */ {16, 18}, /* 1011 */ {6, 0},
    /* 1100 */ {19, 0}, /* 1101 */ {7, 0}, /* 1110 */ {8, 0}, /* 1111 */ {0, 0},
};

} // namespace

// Layer 4 gets the background's tiles turned by half a turn.
GAME_SCRIPT(autotile_layer_background_create_blur)
{
    const Background source = BackgroundOf(self, other, "TILES_BG", true);
    const Value target = Layers().Get(v_tilemap_layer_id).At(kBackLayer);
    for (int32_t j = source.rows - 1; j >= 0; --j)
        for (int32_t i = source.cols - 1; i >= 0; --i) {
            const int32_t index = TileAt(self, source, i, j);
            if (index > 0)
                script::autotile_room_set_tile(self, other, target, source.cols - 1 - i, source.rows - 1 - j, index);
        }
    return Value();
}

// The fill cells along the edges of every filled area become edge, corner
// and end tiles; the outside of the room counts as filled.
GAME_SCRIPT(autotile_layer_background_randomize_borders)
{
    const Value fill = Or(args[1], 1);
    if (Equal(fill, -1))
        return Value();
    const Background b = BackgroundOf(self, other, args[0], false);
    auto filled = [&](int32_t i, int32_t j) {
        return i < 0 || j < 0 || i >= b.cols || j >= b.rows || TileAt(self, b, i, j) > 0;
    };
    for (int32_t j = 0; j < b.rows; ++j)
        for (int32_t i = 0; i < b.cols; ++i) {
            if (!Equal(TileAt(self, b, i, j), fill))
                continue;
            const int32_t key = (filled(i, j - 1) ? 8 : 0) | (filled(i, j + 1) ? 4 : 0) | (filled(i - 1, j) ? 2 : 0) |
                                (filled(i + 1, j) ? 1 : 0);
            const EdgeRow& e = kEdges[key];
            if (e.tile == 0)
                continue;
            const Value tile = e.other == 0 ? Value(e.tile) : f_choose(self, e.tile, e.other);
            script::autotile_room_set_tile(self, other, b.tilemap, i, j, tile);
        }
    return Value();
}

// Variant tiles sprinkled over the fill: a roll against the running sum of
// the rates picks one, laid over the fill only when a chance test passes.
GAME_SCRIPT(autotile_layer_background_randomize)
{
    const Value fill = Or(args[1], 1);
    const Value tiles = Or(args[2], game::Arr({2, 3, 4, 9}));
    const Value rates = Or(args[3], game::Arr({0.125, 0.125, 0.0625, 0.0625}));
    if (Equal(fill, -1))
        return Value();
    const Background b = BackgroundOf(self, other, args[0], false);
    const int32_t n = script::get_size(self, other, tiles).Int();
    for (int32_t j = 0; j < b.rows; ++j)
        for (int32_t i = 0; i < b.cols; ++i) {
            if (!Equal(TileAt(self, b, i, j), fill))
                continue;
            const Value r = script::rand(self, other, 1);
            Value sum = 0;
            for (int32_t k = 0; k < n; ++k) {
                sum = sum + f_array_get(self, rates, k);
                if (Less(r, sum)) {
                    script::autotile_room_set_tile(self, other, b.tilemap, i, j, tiles.At(k), Rng(self, other, 0.33));
                    break;
                }
            }
        }
    return Value();
}

GAME_GLOBAL_SCRIPT(_AUTOTILE) {}

} // namespace _AUTOTILE
