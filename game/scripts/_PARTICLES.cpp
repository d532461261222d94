// _PARTICLES: every particle type the game uses, kept in one list by a small
// type number on the main controller beside its three particle systems, and
// the services over them: a type or system by number, particle amounts scaled
// by the player's setting, and bursts over the screen or over an instance.
#include "state.h"

#include <optional>
#include <vector>

namespace _PARTICLES {

using namespace kit;

namespace {

constexpr int32_t kNoType = -4;
constexpr int32_t kGrassType = 13;

// What a row's blend call passes: 1, 0, or (two types) the boolean true.
enum Blend : uint8_t { kNormal, kAdditive, kAdditiveTrue };

struct Look {
    int32_t shape = -1; // a built-in shape, or -1 for the sprite
    int32_t sprite = -1;
    bool animate = false, stretch = false, random = false;
};
Look Shape(int32_t shape) { return {shape}; }
Look Sprite(int32_t sprite, bool animate, bool stretch, bool random) { return {-1, sprite, animate, stretch, random}; }

using Four = std::optional<std::vector<double>>;

struct TypeRow {
    double number;
    Look look;
    std::vector<double> size;        // min, max, increment, wiggle
    Four scale;                      // x, y
    std::vector<double> colours;     // 1 to 3; the grass type reads its own
    std::vector<double> alpha;       // 2 or 3
    std::vector<double> speed;       // min, max, increment, wiggle
    Four direction;                  // min, max, increment, wiggle
    Four gravity;                    // amount, direction
    Four orientation;                // min, max, increment, wiggle, relative (0 or 1)
    Blend blend;
    std::vector<double> life;        // min, max
};

constexpr int32_t kDisk = 1, kSquare = 2, kLine = 3, kSphere = 7, kSpark = 9, kSnow = 13;
const std::nullopt_t none = std::nullopt;

// In the order the numbers are matched.
const std::vector<TypeRow>& Types()
{
    static const std::vector<TypeRow> rows = {
        {1, Shape(kSpark), {0.05, 0.25, 0, 0}, std::vector<double>{1, 1}, {0xFFFF00, 0x80FFFF}, {1, 0},
         {0.25, 0.75, 0, 0.1}, std::vector<double>{85, 95, 0, 12}, none, none, kAdditive, {25, 45}},
        {2, Shape(kSphere), {0.05, 0.25, 0, 0}, std::vector<double>{1, 1}, {0x800040, 0x0000FF}, {1, 0.15},
         {0.25, 0.75, 0, 0.1}, std::vector<double>{85, 95, 0, 12}, none, none, kAdditive, {25, 45}},
        {3, Sprite(spr::s_part_flame, true, true, true), {0.25, 0.5, 0, 0.1}, none, {0x00FFFF, 0x0080FF, 0x0000FF},
         {1, 0.65, 0.25}, {0.1, 0.55, 0, 0.1}, std::vector<double>{70, 110, 0, 5}, none, none, kAdditive, {30, 75}},
        {4, Shape(kSnow), {0.05, 0.25, 0, 0}, none, {0xFFFF00, 0xFFFF80, 0xFFFFFF}, {1, 0}, {0.25, 0.75, 0, 0.1},
         std::vector<double>{85, 95, 0, 4}, none, std::vector<double>{0, 359, 1, 0, 1}, kAdditive, {15, 45}},
        {5, Shape(kDisk), {0.05, 0.1, 0, 0}, none, {0xFF0000, 0xFFFF00}, {1, 0.05}, {0.65, 1, 0, 0.1},
         std::vector<double>{80, 100, 0, 4}, std::vector<double>{0.04, 270}, none, kAdditive, {25, 55}},
        {10, Sprite(spr::s_part_wave, true, true, false), {1, 1, 0, 0}, std::vector<double>{1, 1},
         {0xFF8000, 0xFFFF80}, {1, 0}, {0, 0, 0, 0}, std::vector<double>{90, 90, 0, 0}, none, none, kAdditive,
         {15, 40}},
        {11, Shape(kSquare), {0.025, 0.05, 0, 0}, none, {0xFF8000, 0xFFFF80}, {0.75, 0}, {1, 1.25, -0.002, 0},
         std::vector<double>{25, 155, 0, 2}, std::vector<double>{0.025, 270}, std::vector<double>{0, 359, 2, 0, 1},
         kAdditive, {25, 55}},
        {12, Sprite(spr::s_bubble, true, true, true), {1, 1, 0, 0}, std::vector<double>{1, 1}, {0xFF8000, 0xFFFF80},
         {0.25, 1, 0}, {0.075, 0.35, -0.001, 0}, std::vector<double>{85, 95, 0, 0}, none, none, kAdditive, {45, 90}},
        {20, Sprite(spr::s_part_smoke, true, true, true), {1, 1, 0, 0}, std::vector<double>{1, 1}, {0xFFFFFF},
         {1, 0.25}, {0.45, 1, -0.01, 0}, std::vector<double>{0, 359, 0.25, 12}, none, none, kNormal, {45, 100}},
        {21, Sprite(spr::s_part_spark_ring, true, true, false), {1, 1, -0.005, 0}, std::vector<double>{1, 1},
         {0xFFFF00, 0x008000}, {0.75, 0.16}, {0, 0, 0, 0}, none, none, std::vector<double>{0, 359, 0, 0, 0},
         kAdditive, {40, 60}},
        {23, Sprite(spr::s_part_petal, false, false, true), {1, 1, -0.01, 0}, std::vector<double>{1, 1},
         {0xD873DE, 0x603BFF}, {0.66, 0}, {0.1, 0.5, 0, 0}, std::vector<double>{0, 270, 0, 5},
         std::vector<double>{0.01, 90}, std::vector<double>{0, 359, 2, 2, 1}, kAdditive, {45, 90}},
        {24, Sprite(spr::s_part_petal, false, false, true), {0.75, 1, -0.01, 0}, std::vector<double>{1, 1},
         {0x000000, 0xFFFFFF, 0x000000}, {0, 0.66, 0}, {0.08, 0.16, 0, 0}, std::vector<double>{60, 210, 0, 5},
         std::vector<double>{0.01, 90}, std::vector<double>{0, 359, 2, 2, 1}, kAdditiveTrue, {60, 90}},
        {22, Sprite(spr::s_mote, false, false, false), {1, 1, 0, 0}, std::vector<double>{0.85, 0.85}, {0xFFFFFF},
         {0.75, 0}, {0, 0, 0, 0}, std::vector<double>{0, 0, 0, 0}, none, std::vector<double>{0, 0, 0, 0, 1},
         kAdditive, {30, 35}},
        {30, Shape(kSphere), {0.1, 0.25, -0.001, 0.005}, std::vector<double>{1, 1}, {0x8080FF, 0x00FFFF, 0x0000FF},
         {0, 0.85, 0}, {0.16, 0.66, -0.0025, 0}, std::vector<double>{0, 180, 0, 8}, none,
         std::vector<double>{0, 359, 0, 0, 1}, kAdditiveTrue, {35, 145}},
        {13, Sprite(spr::s_part_grass, false, false, true), {0.5, 1, 0, 0.025}, std::vector<double>{1, 1}, {},
         {1, 0.66, 0}, {0.13, 0.5, 0, 0.05}, std::vector<double>{0, 180, 0, 2}, none,
         std::vector<double>{0, 359, 1, 3, 1}, kNormal, {15, 75}},
        {14, Shape(kLine), {0.4, 0.4, -0.005, 0}, std::vector<double>{0.25, 0.25}, {0xFF8000, 0x400000, 0x804000},
         {0.33, 1, 0}, {0.66, 1, 0.03, 0}, std::vector<double>{270, 270, 0, 0}, none,
         std::vector<double>{270, 270, 0, 0, 0}, kAdditive, {15, 75}},
        {15, Sprite(spr::s_part_petal, false, false, true), {0.66, 1, -0.01, 0}, std::vector<double>{1, 1},
         {0xFFFF80, 0x80FF80, 0xFFFFFF}, {0, 0.66, 0}, {0.25, 0.5, -0.01, 0}, std::vector<double>{45, 125, 0, 5},
         none, std::vector<double>{0, 359, 2, 3, 1}, kAdditive, {45, 90}},
    };
    return rows;
}

// The colours of a row: the grass type's from the global grass_color at the call.
std::vector<Value> Colours(const TypeRow& row)
{
    if (Equal(row.number, kGrassType)) {
        const Value grass = global[v_grass_color].Get();
        return {grass.At(0), grass.At(0), grass.At(1)};
    }
    return std::vector<Value>(row.colours.begin(), row.colours.end());
}

Value Build(Self self, const TypeRow& row)
{
    const Value id = f_part_type_create(self);
    const Look& look = row.look;
    if (look.shape >= 0)
        f_part_type_shape(self, id, look.shape);
    else
        f_part_type_sprite(self, id, look.sprite, look.animate, look.stretch, look.random);
    f_part_type_size(self, id, row.size[0], row.size[1], row.size[2], row.size[3]);
    if (row.scale)
        f_part_type_scale(self, id, (*row.scale)[0], (*row.scale)[1]);
    const std::vector<Value> c = Colours(row);
    static const Builtin* const kColour[] = {&f_part_type_color1, &f_part_type_color2, &f_part_type_color3};
    std::vector<Value> colourArgs = {id};
    colourArgs.insert(colourArgs.end(), c.begin(), c.end());
    kColour[c.size() - 1]->Call(self, self, colourArgs.data(), int32_t(colourArgs.size()));
    if (row.alpha.size() == 2)
        f_part_type_alpha2(self, id, row.alpha[0], row.alpha[1]);
    else
        f_part_type_alpha3(self, id, row.alpha[0], row.alpha[1], row.alpha[2]);
    f_part_type_speed(self, id, row.speed[0], row.speed[1], row.speed[2], row.speed[3]);
    if (const Four& d = row.direction)
        f_part_type_direction(self, id, (*d)[0], (*d)[1], (*d)[2], (*d)[3]);
    if (const Four& g = row.gravity)
        f_part_type_gravity(self, id, (*g)[0], (*g)[1]);
    if (const Four& o = row.orientation)
        f_part_type_orientation(self, id, (*o)[0], (*o)[1], (*o)[2], (*o)[3], (*o)[4] != 0);
    f_part_type_blend(self, id, row.blend == kAdditiveTrue ? Value(true) : Value(row.blend == kAdditive ? 1 : 0));
    f_part_type_life(self, id, row.life[0], row.life[1]);
    return id;
}

Value Main(const Var& v) { return game::ObjectVar_Get(obj::o_Controller_main, v); }

// Bursts `amount` particles of the type from the emitter over the rectangle.
void Burst(Self self, const Args& args, const Value& left, const Value& right, const Value& top, const Value& bottom,
           const Value& amount)
{
    f_part_emitter_region(self, args[0], args[1], left, right, top, bottom, 0, Or(args[4], 0));
    f_part_emitter_burst(self, args[0], args[1], args[2], amount);
}

} // namespace

GAME_SCRIPT(particles_setup)
{
    for (const TypeRow& row : Types())
        if (Equal(args[0], row.number))
            return Build(self, row);
    return kNoType;
}

GAME_SCRIPT(particles_set_list)
{
    const Value list = f_ds_list_create(self);
    f_ds_list_set(self, list, 0, kNoType);
    for (int32_t n = 1; n <= 7; ++n)
        f_ds_list_set(self, list, n, script::particles_setup(self, other, n));
    f_ds_list_set(self, list, 8, kNoType);
    f_ds_list_set(self, list, 9, kNoType);
    for (const int32_t n : {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 30})
        f_ds_list_set(self, list, n, script::particles_setup(self, other, n));
    return list;
}

GAME_SCRIPT(particles_set_value)
{
    return f_ceil(self, args[0] * global[v_Settings][v_VISUAL][v_particles].Get());
}

GAME_SCRIPT(particles_get_particle)
{
    return f_ds_list_find_value(self, Main(v_particles_list), args[0]);
}

GAME_SCRIPT(particles_get_system)
{
    const Value which = Or(args[0], 0);
    if (Equal(which, -1))
        return Main(v_P_SYSTEM_FG);
    if (Equal(which, 1))
        return Main(v_P_SYSTEM_BG);
    return Main(v_P_SYSTEM);
}

// The base view's area at the camera's corner, 16 pixels wider on every
// side whatever the zoom; the amount goes out as given.
GAME_SCRIPT(particles_emitter_on_screen)
{
    auto x = [&] { return script::camera_get_x(self, other); };
    auto y = [&] { return script::camera_get_y(self, other); };
    Burst(self, args, x() - Value(16), x() + Value(384 + 16), y() - Value(16), y() + Value(216 + 16), args[3]);
    return Value();
}

// The calling instance's bounding box; the amount is thinned by the setting.
GAME_SCRIPT(particles_emitter_on_self)
{
    Burst(self, args, self[v_bbox_left].Get(), self[v_bbox_right].Get(), self[v_bbox_top].Get(),
          self[v_bbox_bottom].Get(), script::particles_set_value(self, other, args[3]));
    return Value();
}

GAME_GLOBAL_SCRIPT(_PARTICLES) {}

} // namespace _PARTICLES
