// Layer effects of writer-made games run through the runner's start-up on
// the headless OpenGL device: a tint filter on an effect layer over the
// layers below it, its parameter changed and its layer's switch turned off
// from the game's code, its parameters as a struct, a type described by a
// global variable, a sprite as a sampler parameter, and a blur filter on a
// background layer alone.
#include "core/game_run_support.h"
#include "gfx/pixel_colours.h"

#include "value/object_base.h"

namespace {

// A 32 x 32 room: a white background layer (depth 100), the effect layer
// "FX" (depth 50) of a tint filter whose colour defaults to red, and the
// one-drawer instance layer (depth 0) whose Draw event is code 0.
gamedata::GameProject TintGame()
{
    gamedata::GameProject p = Game_OneDrawer("Effects", 32, 32);
    p.shaders = {Game_Shader("_filter_tint_shader", "varying vec2 v_vTexcoord;\n"
                                               "uniform sampler2D ov_BaseTexture;\nuniform vec4 g_TintCol;\n"
                                               "void main() { gl_FragColor = texture2D(ov_BaseTexture, v_vTexcoord) "
                                               "* g_TintCol; }\n")};
    p.effects = {{"_filter_tint", R"({"name": "_filter_tint", "displayname": "Tint", "type": "filter",
        "parameters": [{"name": "g_TintCol", "type": "float", "elements": 4, "defaults": [1, 0, 0, 1]}]})"}};
    gamedata::RoomLayerRecord background;
    background.name = "Background";
    background.id = 10;
    background.type = gamedata::RoomLayerRecord::Background;
    background.depth = 100;
    gamedata::RoomLayerRecord fx;
    fx.name = "FX";
    fx.id = 11;
    fx.type = gamedata::RoomLayerRecord::Effect;
    fx.depth = 50;
    fx.effectType = "_filter_tint";
    auto& layers = p.rooms[0].layers;
    layers.insert(layers.begin(), {background, fx});
    return p;
}

// The instance above the effect draws a white square at (16, 16) to (31, 31).
void DrawAbove(TBObjectBase*, TBObjectBase*)
{
    Builtin("draw_set_colour", {N(0xFFFFFF)});
    Builtin("draw_rectangle", {N(16), N(16), N(31), N(31), N(0)});
}

} // namespace

TEST(EffectGame, ATintFilterTintsTheLayersBelowItAndItsParameterAndSwitchTakeEffect)
{
    const GameFrame tinted = Game_Run(TintGame(), {{"draw", DrawAbove}}, 1);
    ASSERT_EQ(tinted.exitCode, 0) << tinted.output;
    EXPECT_EQ(tinted.At(4, 4), kRed) << std::hex << tinted.At(4, 4); // the white background, tinted
    EXPECT_EQ(tinted.At(20, 20), kWhite);                            // drawn above the effect

    const GameFrame changed = Game_Run(TintGame(), {{"draw", DrawAbove}}, 2, [](int frame) {
        if (frame == 1)
            Builtin("fx_set_parameter", {Builtin("layer_get_fx", {S("FX")}), S("g_TintCol"), N(0), N(1), N(0), N(1)});
    });
    ASSERT_EQ(changed.exitCode, 0) << changed.output;
    EXPECT_EQ(changed.At(4, 4), kGreen) << std::hex << changed.At(4, 4);

    const GameFrame off = Game_Run(TintGame(), {{"draw", DrawAbove}}, 2, [](int frame) {
        if (frame == 1) {
            Builtin("layer_enable_fx", {S("FX"), N(0)});
            std::printf("enabled %g\n", Num(Builtin("layer_fx_is_enabled", {S("FX")})));
        }
    });
    ASSERT_EQ(off.exitCode, 0) << off.output;
    EXPECT_NE(off.output.find("enabled 0"), std::string::npos) << off.output;
    EXPECT_EQ(off.At(4, 4), kWhite) << std::hex << off.At(4, 4);
}

TEST(EffectGame, TheParametersGoOutAsAStructAndComeBackFromOne)
{
    const GameFrame f = Game_Run(TintGame(), {{"draw", DrawAbove}}, 2, [](int frame) {
        if (frame != 1)
            return;
        const RValue fx = Builtin("layer_get_fx", {S("FX")});
        const std::string names = Str(Builtin("json_stringify", {Builtin("fx_get_parameter_names", {fx})}));
        const RValue params = Builtin("fx_get_parameters", {fx});
        const std::string before = Str(Builtin("json_stringify", {params}));
        std::printf("names %s params %s of %s\n", names.c_str(), before.c_str(),
                    RValue_Kind(&params) == KIND_OBJECT ? params.obj->className : "none");
        RValue blue = Builtin("json_parse", {S("[0, 0, 1, 1]")});
        Builtin("variable_struct_set", {params, S("g_TintCol"), blue});
        Builtin("variable_struct_set", {params, S("not_a_parameter"), N(5)});
        Builtin("fx_set_parameters", {fx, params});
        const std::string after = Str(Builtin("json_stringify", {Builtin("fx_get_parameters", {fx})}));
        std::printf("after %s\n", after.c_str());
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("names [\"g_TintCol\"] params {\"g_TintCol\":[1.0,0.0,0.0,1.0]} of EffectParameterObject"),
              std::string::npos) << f.output;
    EXPECT_NE(f.output.find("after {\"g_TintCol\":[0.0,0.0,1.0,1.0]}"), std::string::npos) << f.output;
    EXPECT_EQ(f.At(4, 4), 0xFFFF0000u) << std::hex << f.At(4, 4); // tinted blue
}

TEST(EffectGame, ATypeTheGameDataLacksIsDescribedByItsInfoVariable)
{
    gamedata::GameProject p = TintGame();
    p.shaders.push_back(Game_Shader("_filter_custom_shader",
                                    "varying vec2 v_vTexcoord;\nuniform sampler2D ov_BaseTexture;\n"
                                    "uniform vec4 g_Col;\nvoid main() { gl_FragColor = "
                                    "texture2D(ov_BaseTexture, v_vTexcoord) * g_Col; }\n"));
    const GameFrame f = Game_Run(p, {{"draw", DrawAbove}}, 2, [](int frame) {
        if (frame != 1)
            return;
        Builtin("variable_global_set", {S("_filter_custom_info"), S(R"({"name": "_filter_custom", "type": "filter",
            "parameters": [{"name": "g_Col", "type": "float", "elements": 4, "defaults": [0, 0, 1, 1]}]})")});
        const RValue fx = Builtin("fx_create", {S("_filter_custom")});
        Builtin("layer_set_fx", {S("FX"), fx});
        const std::string names = Str(Builtin("json_stringify", {Builtin("fx_get_parameter_names", {fx})}));
        std::printf("custom %s\n", names.c_str());
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("custom [\"g_Col\"]"), std::string::npos) << f.output;
    EXPECT_EQ(f.At(4, 4), 0xFFFF0000u) << std::hex << f.At(4, 4); // the info's default: blue
}

TEST(EffectGame, ASamplerParameterBindsItsSpriteWithItsSize)
{
    gamedata::GameProject p = TintGame();
    Game_AddQuadrantSprite(&p);
    // The sprite over the whole target, at full strength only when its size came along.
    p.shaders = {Game_Shader("_filter_pattern_shader",
                        "varying vec2 v_vTexcoord;\nuniform sampler2D ov_BaseTexture;\nuniform sampler2D g_Pattern;\n"
                        "uniform vec2 g_PatternDimensions;\n"
                        "void main() { vec4 base = texture2D(ov_BaseTexture, v_vTexcoord);\n"
                        "    float f = g_PatternDimensions == vec2(4.0, 4.0) ? 1.0 : 0.5;\n"
                        "    gl_FragColor = vec4(texture2D(g_Pattern, v_vTexcoord).rgb * f, base.a); }\n")};
    p.effects = {{"_filter_pattern", R"({"name": "_filter_pattern", "type": "filter", "parameters": [
        {"name": "g_Pattern", "type": "sampler", "elements": 1, "default": "spr_quad"}]})"}};
    p.rooms[0].layers[1].effectType = "_filter_pattern";
    const GameFrame f = Game_Run(p, {{"draw", [](TBObjectBase*, TBObjectBase*) {}}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.At(4, 4), kRed) << std::hex << f.At(4, 4);
    EXPECT_EQ(f.At(27, 4), kGreen) << std::hex << f.At(27, 4);
    EXPECT_EQ(f.At(27, 27), kWhite) << std::hex << f.At(27, 27);
}

TEST(EffectGame, ABlurFilterOnABackgroundLayerBlursThatLayer)
{
    gamedata::GameProject p = Game_OneDrawer("Blur", 32, 32);
    Game_AddQuadrantSprite(&p);
    // Each pixel the mean of its left and right neighbours.
    p.shaders = {Game_Shader("_filter_blur_shader",
                        "varying vec2 v_vTexcoord;\nuniform sampler2D ov_BaseTexture;\n"
                        "uniform vec2 ov_pSurfaceTexelSize;\n"
                        "void main() { vec2 d = vec2(ov_pSurfaceTexelSize.x, 0.0);\n"
                        "    gl_FragColor = 0.5 * (texture2D(ov_BaseTexture, v_vTexcoord - d) +\n"
                        "                          texture2D(ov_BaseTexture, v_vTexcoord + d)); }\n")};
    p.effects = {{"_filter_blur", R"({"name": "_filter_blur", "type": "filter", "parameters": []})"}};
    gamedata::RoomLayerRecord background;
    background.name = "Background";
    background.id = 10;
    background.type = gamedata::RoomLayerRecord::Background;
    background.depth = 100;
    background.background.sprite = 0;
    background.effectType = "_filter_blur";
    p.rooms[0].layers.insert(p.rooms[0].layers.begin(), background);
    const GameFrame f = Game_Run(p, {{"draw", [](TBObjectBase*, TBObjectBase*) {}}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // Between the red and the green quadrant: half of each.
    const uint32_t c = f.At(1, 0);
    EXPECT_NEAR(int(c & 0xFF), 128, 2) << std::hex << c;
    EXPECT_NEAR(int((c >> 8) & 0xFF), 128, 2) << std::hex << c;
    EXPECT_EQ(c >> 16, 0xFF00u) << std::hex << c;
    EXPECT_EQ(f.At(20, 20), 0xFF000000u); // nothing of the layer outside its sprite
}

namespace {

RValue Self(TBObjectBase* self)
{
    RValue v;
    RValue_FromCachedObject(&v, self);
    return v;
}

// Methods of the effect struct: each says what it was called with.
RValue* SaysStep(TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**)
{
    std::printf("step\n");
    return result;
}
RValue* SaysLayer(TBObjectBase*, TBObjectBase*, RValue* result, int argc, RValue** args)
{
    std::printf("layer call with %g\n", argc > 0 ? Num(*args[0]) : -1.0);
    return result;
}
RValue* SaysRoomStart(TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**)
{
    std::printf("room start\n");
    return result;
}
RValue* SaysCleanup(TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**)
{
    std::printf("cleanup\n");
    return result;
}

// The constructor script: its methods made from scripts 1 to 4.
RValue* GlowConstructor(TBObjectBase* self, TBObjectBase*, RValue* result, int, RValue**)
{
    const char* const names[] = {"step", "layer_begin", "layer_end", "room_start", "cleanup"};
    const int scripts[] = {1, 2, 2, 3, 4};
    for (int i = 0; i < 5; ++i)
        Builtin("variable_struct_set", {Self(self), S(names[i]), Builtin("method", {Self(self), N(100000 + scripts[i])})});
    return result;
}

} // namespace

// An effect of kind "effect" is the struct its constructor script builds:
// its parameters live there, and its own methods are called where a
// filter's work would be done (no surface work of the runner's).
TEST(EffectGame, AnEffectKindIsTheStructOfItsConstructorScript)
{
    gamedata::GameProject p = TintGame();
    p.effects = {{"_effect_glow", R"({"name": "_effect_glow", "type": "effect",
        "parameters": [{"name": "g_Strength", "type": "float", "elements": 1, "default": 3}]})"}};
    p.rooms[0].layers[1].effectType = "_effect_glow";
    p.code.scripts = std::vector<std::optional<gamedata::ScriptRecord>>{
        gamedata::ScriptRecord{"ovl_Script__effect_glow", 0x80000001u}, gamedata::ScriptRecord{"ovl_Script_glow_step", 2},
        gamedata::ScriptRecord{"ovl_Script_glow_layer", 3}, gamedata::ScriptRecord{"ovl_Script_glow_room_start", 4},
        gamedata::ScriptRecord{"ovl_Script_glow_cleanup", 5}};
    const GameFrame f = Game_Run(p,
                                 {{"draw", DrawAbove},
                                  {"ovl_Script__effect_glow", nullptr, GlowConstructor},
                                  {"ovl_Script_glow_step", nullptr, SaysStep},
                                  {"ovl_Script_glow_layer", nullptr, SaysLayer},
                                  {"ovl_Script_glow_room_start", nullptr, SaysRoomStart},
                                  {"ovl_Script_glow_cleanup", nullptr, SaysCleanup}},
                                 2, [](int frame) {
                                     const RValue fx = Builtin("layer_get_fx", {S("FX")});
                                     std::printf("frame %d strength %g\n", frame,
                                                 Num(Builtin("fx_get_parameter", {fx, S("g_Strength")})));
                                     if (frame == 1) {
                                         Builtin("fx_set_parameter", {fx, S("g_Strength"), N(7)});
                                         // One made and dropped: its struct's cleanup runs as the collector frees it.
                                         RValue dropped = Builtin("fx_create", {S("_effect_glow")});
                                         RValue_FreeIfRef(&dropped);
                                         Builtin("gc_collect", {});
                                         Builtin("gc_collect", {});
                                         std::printf("collected\n");
                                     }
                                 });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    const std::string& out = f.output;
    EXPECT_NE(out.find("room start\n"), std::string::npos) << out;
    EXPECT_NE(out.find("layer call with 11\nlayer call with 11\n"), std::string::npos) << out; // begin, end
    EXPECT_NE(out.find("frame 1 strength 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("frame 2 strength 7\n"), std::string::npos) << out;
    size_t steps = 0;
    for (size_t at = out.find("step\n"); at != std::string::npos; at = out.find("step\n", at + 1))
        ++steps;
    EXPECT_EQ(steps, 2u) << out; // once a frame
    const size_t cleanup = out.find("cleanup\n");
    EXPECT_NE(cleanup, std::string::npos) << out;
    EXPECT_EQ(out.find("cleanup\n", cleanup + 1), std::string::npos) << out; // the layer's own stays
    EXPECT_EQ(f.At(4, 4), kWhite) << std::hex << f.At(4, 4); // no filter drawn
}
