// Shaders of writer-made games run through the runner's start-up on the
// headless OpenGL device: the SHDR records compiled, selection by the
// shader built-ins, uniforms and a second sampler read back as pixels, and
// a broken shader reported by name.
#include "core/game_run_support.h"
#include "gfx/pixel_colours.h"

#include "gamedata/shader_records.h"
#include "gfx/texture.h"
#include "value/array.h"
#include "value/exception.h"

namespace {

// The one-drawer game of 32 x 32 with the given shaders.
gamedata::GameProject ShaderGame(std::vector<gamedata::ShaderResourceRecord> shaders)
{
    gamedata::GameProject p = Game_OneDrawer("Shaders", 32, 32);
    p.shaders = std::move(shaders);
    return p;
}

void FilledRect(double x1, double y1, double x2, double y2, double colour)
{
    Builtin("draw_set_colour", {N(colour)});
    Builtin("draw_rectangle", {N(x1), N(y1), N(x2), N(y2), N(0)});
}

RValue NumberArray(std::initializer_list<double> values)
{
    RValue a = Builtin("array_create", {N(double(values.size())), N(0)});
    int i = 0;
    for (double v : values)
        RValue_FromReal(RefArray_Item(a.arr, i++), v);
    return a;
}

} // namespace

TEST(ShaderGame, AnInvertingPairInvertsWhatItDrawsAndResetRestoresTheBuiltInShaders)
{
    auto draw = [](TBObjectBase*, TBObjectBase*) {
        const double sh = 0;
        Builtin("shader_set", {N(sh)});
        std::printf("current %g compiled %g\n", Num(Builtin("shader_current", {})),
                    Num(Builtin("shader_is_compiled", {N(sh)})));
        FilledRect(0, 0, 15, 31, 0x0000FF); // red, inverted to cyan
        Builtin("shader_reset", {});
        FilledRect(16, 0, 31, 31, 0x0000FF);
        std::printf("after reset %g\n", Num(Builtin("shader_current", {})));
    };
    const GameFrame f = Game_Run(
        ShaderGame({Game_Shader("sh_invert", "varying vec4 v_vColour;\n"
                                        "void main() { gl_FragColor = vec4(1.0 - v_vColour.rgb, v_vColour.a); }\n")}),
        {{"draw", draw}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("current 0 compiled 1"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("after reset -1"), std::string::npos) << f.output;
    EXPECT_EQ(f.At(4, 4), kCyan);
    EXPECT_EQ(f.At(15, 31), kCyan);
    EXPECT_EQ(f.At(16, 0), kRed);
    EXPECT_EQ(f.At(28, 28), kRed);
}

TEST(ShaderGame, UniformArraysAndASecondSamplerTakeEffect)
{
    // Left half: the colour from a float array uniform; right half: the
    // texel of a second sampler bound with texture_set_stage.
    auto draw = [](TBObjectBase*, TBObjectBase*) {
        const double weights = 0, second = 1;
        Builtin("shader_set", {N(weights)});
        const double u = Num(Builtin("shader_get_uniform", {N(weights), S("u_w")}));
        const double unused = Num(Builtin("shader_get_uniform", {N(weights), S("u_unused")}));
        Builtin("shader_set_uniform_f_array", {N(u), NumberArray({0, 1, 0})});
        Builtin("shader_set_uniform_f", {N(unused), N(1)}); // -1: does nothing
        FilledRect(0, 0, 15, 31, 0xFFFFFF);
        Builtin("shader_set", {N(second)});
        const double stage = Num(Builtin("shader_get_sampler_index", {N(second), S("u_second")}));
        // The blue page's texture, as a script gets it from its sprite or tile set.
        int page = -1;
        for (int t = 0; t < 64; ++t)
            if (const TextureRecord* r = Texture_GetRecord(t); r != nullptr && r->txtrIndex == 0)
                page = t;
        Builtin("texture_set_stage", {N(stage), N(page)});
        std::printf("unused %g stage %g texel %g\n", unused, stage,
                    Num(Builtin("texture_get_texel_width", {N(page)})));
        FilledRect(16, 0, 31, 31, 0xFFFFFF);
        Builtin("shader_reset", {});
    };
    gamedata::GameProject p = ShaderGame(
        {Game_Shader("sh_weights", "uniform float u_w[3];\nuniform float u_unused;\n"
                              "void main() { gl_FragColor = vec4(u_w[0], u_w[1], u_w[2], 1.0); }\n"),
         Game_Shader("sh_second", "uniform sampler2D u_second;\n"
                             "void main() { gl_FragColor = texture2D(u_second, vec2(0.5, 0.5)); }\n")});
    std::vector<uint8_t> page(16 + 4 * 4 * 4);
    std::memcpy(page.data(), "RAW ", 4);
    const int32_t side = 4;
    std::memcpy(page.data() + 4, &side, 4);
    std::memcpy(page.data() + 8, &side, 4);
    for (int i = 0; i < 16; ++i)
        std::memcpy(page.data() + 16 + 4 * i, &kBlue, 4);
    p.code.texturePages = {{0, 0, 4, 4, 0, page, uint32_t(page.size())}};
    const GameFrame f = Game_Run(p, {{"draw", draw}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("unused -1 stage 0 texel 0.25"), std::string::npos) << f.output;
    EXPECT_EQ(f.At(4, 4), kGreen);
    EXPECT_EQ(f.At(24, 24), kBlue);
}

TEST(ShaderGame, TheIntAndFloatSettersReachTheirUniforms)
{
    // Green from an int uniform, blue from a float one: cyan where both arrive.
    auto draw = [](TBObjectBase*, TBObjectBase*) {
        const double sh = 0;
        Builtin("shader_set", {N(sh)});
        Builtin("shader_set_uniform_i", {Builtin("shader_get_uniform", {N(sh), S("u_i")}), N(1)});
        Builtin("shader_set_uniform_f", {Builtin("shader_get_uniform", {N(sh), S("u_f")}), N(1)});
        FilledRect(0, 0, 31, 31, 0xFFFFFF);
        Builtin("shader_reset", {});
    };
    const GameFrame f = Game_Run(
        ShaderGame({Game_Shader("sh_scalars", "uniform int u_i;\nuniform float u_f;\n"
                                         "void main() { gl_FragColor = vec4(0.0, float(u_i), u_f, 1.0); }\n")}),
        {{"draw", draw}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.At(16, 16), kCyan);
}

TEST(ShaderGame, ABrokenShaderIsReportedByNameAndDrawsWithTheBuiltInShaders)
{
    auto draw = [](TBObjectBase*, TBObjectBase*) {
        const double sh = 0;
        std::printf("compiled %g\n", Num(Builtin("shader_is_compiled", {N(sh)})));
        try {
            Builtin("shader_set", {N(sh)});
        } catch (const TBOVLException&) {
            std::printf("raised\n");
        }
        FilledRect(0, 0, 31, 31, 0x0000FF);
        Builtin("shader_reset", {});
    };
    const GameFrame f = Game_Run(
        ShaderGame({Game_Shader("sh_broken", "void main() { gl_FragColor = no_such_thing; }\n")}), {{"draw", draw}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("\"sh_broken\" failed to compile"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("no_such_thing"), std::string::npos) << f.output; // the compiler's log
    EXPECT_NE(f.output.find("compiled 0"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("raised"), std::string::npos) << f.output;
    EXPECT_EQ(f.At(10, 10), kRed);
}
