// Particles in writer-made games run through the runner's start-up on the
// headless OpenGL device: systems drawn at their layers' depths and read
// back, a particle-system asset placed on a room layer, the built-in
// effects, systems carried across a room change, shapes drawn again after a
// display reset and a device loss, and the group's order.
#include "core/game_run_support.h"
#include "gfx/pixel_colours.h"

#include "code/builtin_functions.h"
#include "gfx/display.h"
#include "particles/particles.h"
#include "room/layers.h"
#include "room/room_table.h"

#include <cstring>
#include <string>

namespace {

gamedata::RoomLayerRecord Layer(const char* name, int32_t id, int32_t depth)
{
    gamedata::RoomLayerRecord l;
    l.name = name;
    l.id = id;
    l.depth = depth;
    l.type = gamedata::RoomLayerRecord::Assets;
    return l;
}

// A 32 x 32 room: layers "Above" (depth -100) and "Below" (100) around the
// instance layer; the instance's Create event is code 1, its Draw event code 0.
gamedata::GameProject LayeredGame()
{
    gamedata::GameProject p = Game_OneDrawer("Particles", 32, 32);
    p.objects[0].events[0].push_back(gamedata::ObjectEventEntry{0, 1});
    auto& layers = p.rooms[0].layers;
    layers.insert(layers.begin(), Layer("Above", 5, -100));
    layers.push_back(Layer("Below", 6, 100));
    return p;
}

// The game with an embedded image "pt_shape_disk": a 64 x 64 green page.
gamedata::GameProject WithGreenDisk(gamedata::GameProject p)
{
    std::vector<uint8_t> page(16 + 64 * 64 * 4);
    std::memcpy(page.data(), "RAW ", 4);
    const int32_t side = 64;
    std::memcpy(page.data() + 4, &side, 4);
    std::memcpy(page.data() + 8, &side, 4);
    for (size_t i = 16; i < page.size(); i += 4)
        std::memcpy(page.data() + i, &kGreen, 4);
    p.code.texturePages = {{0, 0, 64, 64, 0, page, uint32_t(page.size())}};
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64};
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    p.code.embeddedImages = std::vector<std::pair<std::string, uint32_t>>{{"pt_shape_disk", 0}};
    return p;
}

// An 8 x 8 particle of the shape (a square unless given) and colour at (x, y), standing still.
void SquareAt(double system, double x, double y, uint32_t colour, int shape = 2)
{
    const double t = Num(Builtin("part_type_create", {}));
    Builtin("part_type_shape", {N(t), N(shape)});
    Builtin("part_type_size", {N(t), N(0.125), N(0.125), N(0), N(0)});
    Builtin("part_particles_create_colour", {N(system), N(x), N(y), N(t), N(colour), N(1)});
}

void MakeSystems(TBObjectBase*, TBObjectBase*)
{
    const double above = Num(Builtin("part_system_create_layer", {S("Above")}));
    SquareAt(above, 8.7, 8, 0x0000FF);
    SquareAt(above, 8, 24, 0xFFFFFF, 1); // a disk: the embedded image when the game has one
    SquareAt(Num(Builtin("part_system_create_layer", {S("Below")})), 24, 8, 0x00FF00);
    const double own = Num(Builtin("part_system_create", {}));
    Builtin("part_system_automatic_draw", {N(own), N(0)});
    SquareAt(own, 24, 24, 0x00FFFF);
    std::printf("missing layer %g\n", Num(Builtin("part_system_create_layer", {S("Nowhere")})));
}

// A blue room-sized rectangle over the "Below" layer, then the system that draws only when asked.
void DrawCover(TBObjectBase*, TBObjectBase*)
{
    Builtin("draw_set_colour", {N(0xFF0000)});
    Builtin("draw_rectangle", {N(0), N(0), N(32), N(32), N(0)});
    Builtin("part_system_drawit", {N(2)});
}

} // namespace

TEST(ParticleGame, SystemsDrawAtTheirLayersDepthsOnWholePixels)
{
    const GameFrame f = Game_Run(WithGreenDisk(LayeredGame()), {{"draw", DrawCover}, {"create", MakeSystems}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("missing layer -1"), std::string::npos) << f.output;
    // Above the instance: red over the cover, centred on column 8 (x 8.7 truncated): columns 4 to 11.
    EXPECT_EQ(f.At(4, 8), kRed) << std::hex << f.At(4, 8);
    EXPECT_EQ(f.At(11, 5), kRed);
    EXPECT_EQ(f.At(12, 8), kBlue) << std::hex << f.At(12, 8);
    EXPECT_EQ(f.At(3, 8), kBlue);
    // Below the instance: covered.
    EXPECT_EQ(f.At(24, 8), kBlue) << std::hex << f.At(24, 8);
    // The game's embedded "pt_shape_disk" stands in for the built-in disk.
    EXPECT_EQ(f.At(8, 24), kGreen) << std::hex << f.At(8, 24);
    // Not drawn by its layer, drawn by part_system_drawit after the cover.
    EXPECT_EQ(f.At(24, 24), kYellow) << std::hex << f.At(24, 24);
}

namespace {

// Three emitter records A, B, C and an asset naming them; a burst of 20
// green squares at (16, 16) from C, nothing from the others.
gamedata::GameProject AssetGame()
{
    gamedata::GameProject p = Game_OneDrawer("ParticleAsset", 32, 32);
    gamedata::ParticleEmitterRecord quiet;
    quiet.number = 0;
    quiet.name = "A";
    quiet.colours[0] = 0x80FF0000; // blue, alpha point 128
    quiet.lifeMin = 10.9f;
    quiet.lifeMax = 20.2f;
    gamedata::ParticleEmitterRecord b = quiet;
    b.name = "B";
    gamedata::ParticleEmitterRecord burst;
    burst.name = "C";
    burst.mode = 1;
    burst.number = 20;
    burst.centreX = burst.centreY = 16;
    burst.shape = 2;
    burst.sizeMin = burst.sizeMax = 0.125f;
    for (uint32_t& c : burst.colours)
        c = 0xFF00FF00;
    p.particleEmitters = {quiet, b, burst};
    gamedata::ParticleSystemRecord asset;
    asset.name = "ps_test";
    asset.xorigin = 3;
    asset.emitters = {0, 1, 2};
    p.particleSystems = {asset};
    gamedata::RoomLayerRecord effects = Layer("Effects", 7, -10);
    effects.particles = {gamedata::LayerParticleEntry{"graphic_1", 0, 0, 0}};
    p.rooms[0].layers.insert(p.rooms[0].layers.begin(), effects);
    return p;
}

void PrintInfo(TBObjectBase*, TBObjectBase*) {}

} // namespace

TEST(ParticleGame, AnAssetOnARoomLayerBurstsAtRoomStartWithItsEmittersReversed)
{
    const GameFrame f = Game_Run(AssetGame(), {{"draw", PrintInfo}}, 2, [](int frame) {
        if (frame != 2)
            return;
        const ParticleSystem* s = ParticleSystem_Get(0);
        if (s == nullptr) {
            std::printf("no system\n");
            return;
        }
        std::printf("emitters %s %s %s count %d\n", s->emitters[0]->name, s->emitters[1]->name,
                    s->emitters[2]->name, ParticleSystem_CountParticles(0));
        const ParticleType* a = ParticleType_Get(0);
        std::printf("type A colour %x alpha %.4f lives %d %d mode %d types %d\n", uint32_t(a->colour[0]) & 0xFFFFFF,
                    a->alpha[0], a->lifeMin, a->lifeMax, a->colourMode, ParticleType_CountLive(nullptr, nullptr));
        std::printf("index %g\n", Num(Builtin("asset_get_index", {S("ps_test")})));
        RValue info = Builtin("particle_get_info", {N(0)});
        RValue text = Builtin("json_stringify", {info});
        std::printf("info %s\n", RValue_GetStringArg(&text, 0));
        RValue_FreeIfRef(&text);
        RValue_FreeIfRef(&info);
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("emitters C B A count 20"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("type A colour ff0000 alpha 0.5020 lives 10 20 mode 2 types 3"), std::string::npos)
        << f.output;
    EXPECT_NE(f.output.find("index 0"), std::string::npos) << f.output;
    // The asset with its emitters in the asset's order, each with its type's current values.
    for (const char* part : {"\"name\":\"ps_test\"", "\"xorigin\":3.0", "\"oldtonew\":true", "{\"shape\":0.0,\"name\":\"A\"",
                             "\"name\":\"C\",\"mode\":1.0", "\"number\":20.0", "\"parttype\":{\"ind\":2.0",
                             "\"life_min\":10.0", "\"alpha1\":0.501"})
        EXPECT_NE(f.output.find(part), std::string::npos) << part << "\n" << f.output;
    EXPECT_EQ(f.At(16, 16), kGreen) << std::hex << f.At(16, 16);
    EXPECT_EQ(f.At(8, 8), kBlack);
}

TEST(ParticleGame, AnExplosionEffectAppearsAboveAndEnds)
{
    const GameFrame f = Game_Run(LayeredGame(),
                                 {{"draw", [](TBObjectBase*, TBObjectBase*) {}},
                                  {"create",
                                   [](TBObjectBase*, TBObjectBase*) {
                                       Builtin("effect_create_above", {N(0), N(16), N(16), N(2), N(0x0000FF)});
                                   }}},
                                 40, [](int frame) {
                                     if (frame == 1 || frame == 40)
                                         std::printf("frame %d: %d particles\n", frame,
                                                     ParticleSystem_CountParticles(Effect_System(false)));
                                     if (frame == 1)
                                         std::printf("depth layer %d\n", ParticleSystem_GetLayer(Effect_System(false)));
                                 });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("frame 1: 21 particles"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("frame 40: 0 particles"), std::string::npos) << f.output;
}

// Two 8 x 8 particles drawn on frame 1, again after a display reset (frame
// 2) and again after the device was lost and made anew (frame 3): a white
// square of the built-in shape texture and a disk of the game's embedded
// green image; the textures are made again from their own pixels.
TEST(ParticleGame, ShapeParticlesDrawAfterADisplayResetAndADeviceLoss)
{
    const GameFrame f = Game_Run(WithGreenDisk(LayeredGame()),
                                 {{"draw", [](TBObjectBase*, TBObjectBase*) {}},
                                  {"create",
                                   [](TBObjectBase*, TBObjectBase*) {
                                       const double system = Num(Builtin("part_system_create", {}));
                                       SquareAt(system, 24, 16, 0xFFFFFF);
                                       SquareAt(system, 8, 16, 0xFFFFFF, 1);
                                   }}},
                                 3, [](int frame) {
                                     if (frame == 1)
                                         Builtin("display_reset", {N(0), N(0)});
                                     if (frame == 2) {
                                         std::printf("reset done: %d\n", g_Display.displayResetRequest == 0);
                                         Display_RecreateDevice();
                                     }
                                 });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("reset done: 1"), std::string::npos) << f.output;
    EXPECT_EQ(f.At(24, 16), 0xFFFFFFFF) << std::hex << f.At(24, 16);
    EXPECT_EQ(f.At(8, 16), kGreen) << std::hex << f.At(8, 16);
    EXPECT_EQ(f.At(16, 16), kBlack) << std::hex << f.At(16, 16);
}

TEST(ParticleGame, EffectsMakeTheirCountsAndRainAndSnowFallFromAboveTheRoom)
{
    const GameFrame f = Game_Run(
        LayeredGame(),
        {{"draw", [](TBObjectBase*, TBObjectBase*) {}},
         {"create",
          [](TBObjectBase*, TBObjectBase*) {
              auto count = [](bool below) { return ParticleSystem_CountParticles(Effect_System(below)); };
              Builtin("effect_create_below", {N(12), N(0), N(0), N(1), N(0)});
              std::printf("kind 12: %d types, %d particles\n", ParticleType_CountLive(nullptr, nullptr), count(true));
              Builtin("effect_create_below", {N(3), N(16), N(16), N(2), N(0xFF)});
              std::printf("firework %d\n", count(true));
              Builtin("effect_clear", {});
              Builtin("effect_create_above", {N(11), N(500), N(500), N(1), N(0xFFFFFF)});
              const ParticleSystem* above = ParticleSystem_Get(Effect_System(false));
              for (const Particle& p : above->emitters[0]->particles)
                  std::printf("snow at %.1f %.1f\n", p.x, p.y);
              std::printf("cleared %d, snow %d\n", count(true), count(false));
          }}},
        1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("kind 12: 35 types, 0 particles"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("firework 250"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("cleared 0, snow 3"), std::string::npos) << f.output;
    for (size_t at = f.output.find("snow at "); at != std::string::npos; at = f.output.find("snow at ", at + 1)) {
        float x = 0, y = 0;
        std::sscanf(f.output.c_str() + at, "snow at %f %f", &x, &y);
        EXPECT_TRUE(y >= -30 && y <= -10 && x >= -60 && x < 32 * 1.2f - 60) << x << " " << y;
    }
}

TEST(ParticleGame, PersistentSystemsFollowTheirLayerNameIntoTheNextRoom)
{
    gamedata::GameProject p = LayeredGame();
    p.rooms[0].layers.push_back(Layer("Effects", 8, 50));
    gamedata::RoomRecord next = p.rooms[0];
    next.name = "r_next";
    next.instances.clear();
    next.layers = {Layer("Instances", 20, 0), Layer("Effects", 21, -40)};
    p.rooms.push_back(next);
    p.header.roomOrder = {0, 1};
    const GameFrame f = Game_Run(
        p,
        {{"draw", [](TBObjectBase*, TBObjectBase*) {}},
         {"create",
          [](TBObjectBase*, TBObjectBase*) {
              const double kept = Num(Builtin("part_system_create_layer", {S("Effects"), N(1)}));
              const double lost = Num(Builtin("part_system_create_layer", {S("Effects")}));
              const double deep = Num(Builtin("part_system_create", {}));
              Builtin("part_system_depth", {N(deep), N(300)});
              std::printf("made %g %g %g\n", kept, lost, deep);
          }}},
        3, [](int frame) {
            if (frame == 1) {
                std::printf("deep on %d\n", Layer_Find(g_RunRoom, ParticleSystem_GetLayer(2))->depth);
                // Moving answers -1 all the same; a clear takes a system off a layer of depth other than 0.
                const double moved = Num(Builtin("part_system_layer", {N(1), S("Below")}));
                const int32_t below = ParticleSystem_GetLayer(1);
                Builtin("part_system_clear", {N(1)});
                std::printf("moved %g to %d, cleared onto depth %d\n", moved, below,
                            Layer_Find(g_RunRoom, ParticleSystem_GetLayer(1))->depth);
                Builtin("room_goto_next", {});
            }
            if (frame == 3)
                std::printf("room %d: kept on %d, lost %d, deep at %d\n", Room_FindByName("r_next"),
                            ParticleSystem_GetLayer(0), int(ParticleSystem_Exists(1)),
                            Layer_Find(g_RunRoom, ParticleSystem_GetLayer(2))->depth);
        });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("made 0 1 2"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("deep on 300"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("moved -1 to 6, cleared onto depth 0"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("room 1: kept on 21, lost 0, deep at 300"), std::string::npos) << f.output;
}

TEST(ParticleGroup, RegistersItsRowsInOrder)
{
    static const char* const kNames[] = {
        "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
        "part_type_sprite", "part_type_size", "part_type_scale", "part_type_life", "part_type_step",
        "part_type_death", "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity",
        "part_type_color_mix", "part_type_color_rgb", "part_type_color_hsv", "part_type_color1",
        "part_type_color2", "part_type_color3", "part_type_colour_mix", "part_type_colour_rgb",
        "part_type_colour_hsv", "part_type_colour1", "part_type_colour2", "part_type_colour3", "part_type_alpha1",
        "part_type_alpha2", "part_type_alpha3", "part_type_blend", "particle_get_info", "part_system_create",
        "part_system_destroy", "part_system_exists", "part_system_clear", "part_system_draw_order",
        "part_system_depth", "part_system_position", "part_system_automatic_update", "part_system_automatic_draw",
        "part_system_update", "part_system_drawit", "part_system_create_layer", "part_system_get_layer",
        "part_system_layer", "part_particles_create", "part_particles_create_color",
        "part_particles_create_colour", "part_particles_clear", "part_particles_count", "part_emitter_create",
        "part_emitter_destroy", "part_emitter_destroy_all", "part_emitter_exists", "part_emitter_clear",
        "part_emitter_region", "part_emitter_burst", "part_emitter_stream", "effect_create_below",
        "effect_create_above", "effect_clear",
    };
    static const int kCounts[] = {0, 1, 1, 1, 2, 5, 5, 3, 3, 3, 3, 5, 5, 6, 3, 3, 7, 7, 2, 3, 4, 3, 7, 7, 2, 3, 4,
                                  2, 3, 4, 2, 1, -1, 1, 1, 1, 2, 2, 3, 2, 2, 1, 1, -1, 1, 2, 5, 6, 6, 1, 1, 1,
                                  2, 1, 2, 2, 8, 4, 4, 5, 5, 0};
    int count = 0;
    const BuiltinFunctionDef* rows = ParticleBuiltins_Table(&count);
    ASSERT_EQ(count, int(std::size(kNames)));
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(rows[i].name, kNames[i]) << i;
        EXPECT_EQ(rows[i].argumentCount, kCounts[i]) << kNames[i];
    }
    // The two spellings are one routine.
    EXPECT_EQ(rows[19].routine, rows[25].routine);
    EXPECT_EQ(rows[47].routine, rows[48].routine);
}
