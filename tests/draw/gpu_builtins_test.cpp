// The "3D.." group: gpu_* render and sampler states, matrices, the matrix
// stack and the lights, called through the built-in table.
#include "value/object_support.h"

#include "code/builtin_functions.h"
#include "data/ds_registry.h"
#include "draw/gpu_builtins.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// An argument or result the test owns: a number or an array of numbers.
struct Arg {
    RValue v;
    Arg(double d) { RValue_FromReal(&v, d); }
    Arg(std::initializer_list<double> reals)
    {
        std::vector<double> r(reals);
        RValue_InitUnset(&v);
        Array_CreateFromReals(&v, int(r.size()), r.data());
    }
};

class GpuBuiltinsTest : public CollectorTest {
protected:
    GpuBuiltinsTest()
    {
        g_Display = GRDisplay{};
        Display_SetDriver(GRDriver_Recording);
        Display_SetMaxSize(64, 48);
        Graphics_InitDisplay(nullptr, 64, 48, 0);
        g_RenderStateManager.depth = 0;
        BuiltinFunction_FreeTable();
        GPUFunctions_Reset();
        GPUFunctions_Register();
    }
    ~GpuBuiltinsTest() override
    {
        DS_DestroyAll();
        GPUFunctions_Reset();
        BuiltinFunction_FreeTable();
        RenderState_SetGameMajorVersion(2);
        Graphics_Shutdown();
        Display_SetDriver(GRDriver_Default);
        g_Display = GRDisplay{};
    }

    static RValue CallValue(const char* name, std::initializer_list<Arg> args = {})
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        std::vector<RValue> raw;
        for (const Arg& a : args) raw.push_back(a.v);
        RValue result;
        RValue_InitUnset(&result);
        g_CurrentBuiltinName = name;
        routine(result, nullptr, nullptr, int(raw.size()), raw.data());
        g_CurrentBuiltinName = "";
        return result;
    }
    static double Call(const char* name, std::initializer_list<Arg> args = {})
    {
        RValue r = CallValue(name, args);
        return RValue_Kind(&r) == KIND_NUMBER ? r.real : -999;
    }
    static std::vector<double> Array(const char* name, std::initializer_list<Arg> args = {})
    {
        RValue r = CallValue(name, args);
        std::vector<double> out;
        if (RValue_Kind(&r) == KIND_ARRAY)
            for (int i = 0; i < r.arr->length; ++i) out.push_back(r.arr->items[i].real);
        return out;
    }
    static std::string Raised(const char* name, std::initializer_list<Arg> args = {})
    {
        return RaisedMessage([&] { Call(name, args); });
    }
    static uint32_t State(int id) { return g_RenderStateManager.GetState(id); }
    static uint32_t Sampler(int s, int id) { return g_RenderStateManager.GetSamplerState(s, id); }

    ReporterState reporter;
};

std::vector<double> Identity()
{
    std::vector<double> m(16, 0.0);
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

} // namespace

TEST_F(GpuBuiltinsTest, SingleStateSettersAndGetters)
{
    const struct {
        const char* setter;
        const char* getter;
        double value;
        int state;
        uint32_t stored;
        double got;
    } cases[] = {
        {"gpu_set_ztestenable", "gpu_get_ztestenable", 2, RS_ZEnable, 2, 1},
        {"gpu_set_zwriteenable", "gpu_get_zwriteenable", 0.7, RS_ZWriteEnable, 1, 1},
        {"gpu_set_zfunc", "gpu_get_zfunc", 3, RS_ZFunc, 3, 3},
        {"gpu_set_cullmode", "gpu_get_cullmode", 2, RS_CullMode, 2, 2},
        {"gpu_set_blendenable", "gpu_get_blendenable", 0, RS_BlendEnable, 0, 0},
        {"gpu_set_alphatestenable", "gpu_get_alphatestenable", 1, RS_AlphaTestEnable, 1, 1},
        {"gpu_set_alphatestref", "gpu_get_alphatestref", 128, RS_AlphaRef, 128, 128},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.setter, {c.value}), -1) << c.setter;
        EXPECT_EQ(State(c.state), c.stored) << c.setter;
        EXPECT_EQ(Call(c.getter), c.got) << c.getter;
    }
    const struct {
        const char* name;
        std::initializer_list<Arg> args;
        const char* message;
    } wrong[] = {
        {"gpu_set_zwriteenable", {}, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)"},
        {"gpu_set_zfunc", {1, 2}, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_alphatestref", {}, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
        {"gpu_get_zfunc", {1}, "gpu_get_zfunc() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", {1}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_set_texfilter", {}, "gpu_set_texfilter() - should be passed a single parameter"},
        {"gpu_set_tex_mip_bias_ext", {1}, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {"gpu_get_tex_max_mip_ext", {}, "gpu_get_texmaxmip_ext() - should take stage index"},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_state", {77}, "gpu_set_state() - ds_map index is invalid"},
    };
    for (const auto& w : wrong) EXPECT_EQ(Raised(w.name, w.args), w.message) << w.name;
    EXPECT_EQ(State(RS_ZFunc), 3u); // a refused call changes nothing
}

TEST_F(GpuBuiltinsTest, FogBlendAndColourWrites)
{
    Call("gpu_set_fog", {1, 0x123456, 10, 20});
    EXPECT_EQ(State(RS_FogColour), 0xFF123456u);
    Call("gpu_set_fog", {0, 0xABCDEF, 0, 100}); // off: only the switch changes
    EXPECT_EQ(State(RS_FogEnable), 0u);
    EXPECT_EQ(State(RS_FogColour), 0xFF123456u);
    EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{0, double(0xFF123456u), 10, 20}));
    EXPECT_EQ(Raised("gpu_set_fog", {{1, 2, 3}}), "gpu_set_fog() - invalid array (must be 4 values)");

    Call("gpu_set_blendmode_ext", {{3, 4, 9}}); // three numbers: the first two
    EXPECT_EQ(Array("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{3, 4, 3, 4}));
    EXPECT_EQ(Raised("gpu_set_blendmode_ext", {{3}}), "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    EXPECT_EQ(Raised("gpu_set_blendmode_ext", {1, 2, 3}), "gpu_set_blendmode_ext() - should be passed two parameters");
    Call("gpu_set_blendmode", {1});
    EXPECT_EQ(Call("gpu_get_blendmode"), 1);
    EXPECT_EQ(State(RS_SepAlphaEnable), 0u);
    Call("gpu_set_blendmode_ext_sepalpha", {5, 2, 5, 6});
    EXPECT_EQ(State(RS_SepAlphaEnable), 1u);
    EXPECT_EQ(Call("gpu_get_blendmode"), -1); // colour and alpha factors differ
    EXPECT_EQ(Array("gpu_get_blendmode_ext"), (std::vector<double>{5, 2}));
    EXPECT_EQ(Call("gpu_get_blendmode_destalpha"), 6);
    EXPECT_EQ(Raised("gpu_set_blendmode_ext_sepalpha", {{1, 2, 3, 4, 5}}),
              "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");

    Call("gpu_set_colourwriteenable", {{1, 0, 1, 1}});
    EXPECT_EQ(State(RS_ColourWriteEnable), 13u);
    EXPECT_EQ(Array("gpu_get_colorwriteenable"), (std::vector<double>{1, 0, 1, 1}));
    Call("gpu_set_colorwriteenable", {0, 1, 0, 0});
    EXPECT_EQ(State(RS_ColourWriteEnable), 2u);
}

TEST_F(GpuBuiltinsTest, SamplerStates)
{
    Call("gpu_set_texfilter", {1});
    Call("gpu_set_tex_repeat", {0});
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(Sampler(s, SS_MinFilter), 1u);
        EXPECT_EQ(Sampler(s, SS_AddressV), 1u); // clamp
    }
    EXPECT_EQ(Call("gpu_get_texfilter"), 1);
    EXPECT_EQ(Call("gpu_get_tex_repeat"), 0);
    Call("gpu_set_texrepeat_ext", {3, 1});
    EXPECT_EQ(Call("gpu_get_texrepeat_ext", {3}), 1);
    EXPECT_EQ(Call("gpu_get_texrepeat_ext", {2}), 0);

    // A stage outside 0..7 changes nothing and says nothing.
    Call("gpu_set_texfilter_ext", {9, 0});
    EXPECT_EQ(Call("gpu_get_tex_mip_filter_ext", {9}), -1);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Sampler(s, SS_MagFilter), 1u);

    Call("gpu_set_tex_max_aniso", {4});
    testing::internal::CaptureStdout();
    Call("gpu_set_tex_max_aniso", {0});
    Call("gpu_set_tex_max_aniso_ext", {2, 17});
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("gpu_set_tex_max_aniso() - value must be between 1 and 16\n"), std::string::npos);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Sampler(s, SS_MaxAniso), 4u);

    Call("gpu_set_tex_mip_bias_ext", {5, -0.5});
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {5}), -0.5);
    Call("gpu_set_tex_max_mip", {3.25});
    EXPECT_EQ(Call("gpu_get_tex_max_mip"), 3.25);
}

TEST_F(GpuBuiltinsTest, StateMapsRoundTrip)
{
    Call("gpu_set_fog", {1, 0x102030, 1.5, 99});
    Call("gpu_set_tex_mip_bias_ext", {6, 0.25});
    Call("gpu_set_zfunc", {7});
    uint32_t render[RS_Count], sampler[kSamplerCount * SS_Count];
    std::memcpy(render, g_RenderStateManager.currentRender, sizeof render);
    std::memcpy(sampler, g_RenderStateManager.currentSampler, sizeof sampler);

    double map = Call("gpu_get_state");
    ASSERT_GE(map, 0);
    EXPECT_EQ(g_DSMaps.Get(int32_t(map))->Size(), 18 + 80);
    Call("gpu_set_zfunc", {2});
    Call("gpu_set_tex_mip_bias_ext", {6, 4});
    Call("gpu_set_state", {map});
    EXPECT_EQ(0, std::memcmp(render, g_RenderStateManager.currentRender, sizeof render));
    EXPECT_EQ(0, std::memcmp(sampler, g_RenderStateManager.currentSampler, sizeof sampler));

    // A name with a number names that sampler, without one sampler 0.
    int32_t index = DS_Map_NewIndex();
    auto* keys = new CDS_Map();
    g_DSMaps.slots[index] = keys;
    keys->AddKeyValue("maxmip3", 5, nullptr);
    keys->AddKeyValue("maxmip", 2, nullptr);
    keys->AddKeyValue("maxmip12", 9, nullptr);
    keys->AddKeyValue("nothing", 1, nullptr);
    Call("gpu_set_state", {double(index)});
    EXPECT_EQ(RenderState_BitsFloat(Sampler(3, SS_MaxMip)), 5.0f);
    EXPECT_EQ(RenderState_BitsFloat(Sampler(0, SS_MaxMip)), 2.0f);

    Call("gpu_push_state");
    Call("gpu_set_zfunc", {5});
    Call("gpu_pop_state");
    EXPECT_EQ(State(RS_ZFunc), 7u);
}

TEST_F(GpuBuiltinsTest, BuildingMatrices)
{
    EXPECT_EQ(Array("matrix_build", {0, 0, 0, 0, 0, 0, 1, 1, 1}), Identity());
    std::vector<double> m = Array("matrix_build", {10, 20, 30, 0, 0, 0, 2, 3, 4});
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[5], 3);
    EXPECT_EQ(m[10], 4);
    EXPECT_EQ((std::vector<double>{m[12], m[13], m[14], m[15]}), (std::vector<double>{10, 20, 30, 1}));
    // 90 degrees about z: x goes to (0, -1) as the rotation is negated.
    m = Array("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1});
    EXPECT_NEAR(m[1], -1, 1e-6);
    EXPECT_NEAR(m[4], 1, 1e-6);
    EXPECT_EQ(Raised("matrix_build", {1, 2}), "Illegal argument count or type");

    EXPECT_EQ(Array("matrix_build_identity"), Identity());
    EXPECT_EQ(Raised("matrix_build_projection_perspective", {0, 10, 1, 100}),
              "matrix_build_projection_perspective() - can't have width or height of zero");
    EXPECT_EQ(Raised("matrix_build_projection_perspective_fov", {60, 0, 1, 100}),
              "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    EXPECT_EQ(Array("matrix_build_projection_perspective_fov", {60, 1.5, 1, 100}).size(), 16u);

    std::vector<double> t = Identity();
    t[12] = 5, t[13] = 6, t[14] = 7;
    Arg translate({t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], 5, 6, 7, 1});
    EXPECT_EQ(Array("matrix_transform_vertex", {translate, 1, 2, 3}), (std::vector<double>{6, 8, 10}));
    EXPECT_EQ(Array("matrix_transform_vertex", {translate, 1, 2, 3, 0}), (std::vector<double>{1, 2, 3, 0}));
    EXPECT_EQ(Array("matrix_multiply", {translate, translate})[12], 10);
    EXPECT_EQ(Raised("matrix_multiply", {translate}), "Illegal argument count expected 2 got 1");
    EXPECT_EQ(Raised("matrix_multiply", {translate, 3}), "Illegal argument type expected array");
    EXPECT_EQ(Raised("matrix_multiply", {translate, {1, 2}}), "Illegal matrix expected array with 16 elements");
    EXPECT_EQ(Raised("matrix_transform_vertex", {3, 1, 2, 3}), "Illegal argument type");
}

TEST_F(GpuBuiltinsTest, DeviceMatrices)
{
    Arg scale({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    Call("matrix_set", {2, scale});
    std::vector<double> got = Array("matrix_get", {2});
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[10], 4);
    EXPECT_EQ(GR_Matrix(MATRIX_WORLD).m[5], 3.0f);
    EXPECT_EQ(Raised("matrix_get", {3}), "Illegal matrix type");
    EXPECT_EQ(Raised("matrix_set", {-1, scale}), "Illegal matrix type");
    EXPECT_EQ(Raised("matrix_set", {0, 5}), "Illegal argument type, expecting matrix");
    EXPECT_EQ(Raised("matrix_set", {0, {1, 2, 3}}), "Illegal matrix");
}

TEST_F(GpuBuiltinsTest, MatrixStack)
{
    EXPECT_EQ(Call("matrix_stack_is_empty"), 1);
    Arg shift({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
    Arg scale({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    Call("matrix_stack_push", {shift});
    Call("matrix_stack_push", {scale});
    // The argument's transform comes first: scale, then the shift below it.
    std::vector<double> top = Array("matrix_stack_top");
    EXPECT_EQ(top[0], 2);
    EXPECT_EQ(top[12], 5);
    Call("matrix_stack_push");
    EXPECT_EQ(Array("matrix_stack_top"), top);
    Call("matrix_stack_set", {shift});
    EXPECT_EQ(Array("matrix_stack_top")[0], 1);
    EXPECT_EQ(Raised("matrix_stack_set", {{1, 2}}), "matrix_stack_set() - Illegal matrix");
    Call("matrix_stack_clear");
    EXPECT_EQ(Call("matrix_stack_is_empty"), 1);

    for (int i = 0; i < 50; ++i) ASSERT_EQ(Raised("matrix_stack_push"), "") << i;
    EXPECT_EQ(Raised("matrix_stack_push"), "matrix_stack_push() - stack is full");
    Call("matrix_stack_clear");
    // A bad argument still leaves the stack one deeper.
    EXPECT_EQ(Raised("matrix_stack_push", {3}), "matrix_stack_push() - argument must be matrix");
    EXPECT_EQ(Raised("matrix_stack_push", {{1, 2}}), "matrix_stack_push() - matrix not valid");
    EXPECT_EQ(Call("matrix_stack_is_empty"), 0);
    for (int i = 0; i < 4; ++i) Call("matrix_stack_pop"); // past the bottom: no error
    EXPECT_EQ(Call("matrix_stack_is_empty"), 1);
    EXPECT_EQ(Array("matrix_stack_top"), Identity());
}

TEST_F(GpuBuiltinsTest, Lights)
{
    EXPECT_EQ(Call("draw_light_get_ambient"), 4294967295.0);
    Call("draw_light_define_ambient", {0x00112233});
    EXPECT_EQ(Call("draw_light_get_ambient"), double(0x00112233));
    EXPECT_EQ(g_AmbientColour, 0x00112233u);

    Call("draw_light_define_direction", {0, 0, 0, 2, 0x0000FF});
    Call("draw_light_enable", {0, 1});
    EXPECT_EQ(Array("draw_light_get", {0}), (std::vector<double>{1, 0, 0, 0, -1, 1, double(0xFF0000FFu)}));
    EXPECT_TRUE(g_Lights[0].enabled);
    EXPECT_EQ(g_Lights[0].z, 1.0f);
    EXPECT_EQ(g_Lights[0].colour, 0xFF0000FFu);

    Call("draw_light_define_point", {7, 10, 20, 30, 40, 0x00FF00});
    EXPECT_EQ(Array("draw_light_get", {7}), (std::vector<double>{0, 1, 10, 20, 30, 40, double(0xFF00FF00u)}));
    EXPECT_TRUE(g_Lights[7].point);
    EXPECT_EQ(g_Lights[7].range, 40.0f);

    const char* kRange = "Light index out of range - must be between 0 and 7 (inclusive)";
    EXPECT_EQ(Raised("draw_light_define_direction", {8, 0, 0, 1, 0}), kRange);
    EXPECT_EQ(Raised("draw_light_enable", {-1, 1}), kRange);
    EXPECT_EQ(Raised("draw_light_get", {8}), "draw_light_get() - light index out of range");
    EXPECT_EQ(Raised("draw_light_get"), "draw_light_get() - wrong number of arguments - should take light index");

    Call("draw_set_lighting", {1});
    EXPECT_EQ(Call("draw_get_lighting"), 1);
    EXPECT_EQ(State(RS_Lighting), 1u);
}

TEST_F(GpuBuiltinsTest, OlderGamesGetOnlyTheMatrixBuiltins)
{
    const int all = BuiltinFunction_Count();
    int id = -1;
    EXPECT_TRUE(FunctionId_FindByName("gpu_set_state", &id));
    EXPECT_EQ(Draw_GetColour(), 0xFFFFFFFFu); // newer games start drawing in opaque white
    BuiltinFunction_FreeTable();
    RenderState_SetGameMajorVersion(1);
    GPUFunctions_Register();
    EXPECT_EQ(BuiltinFunction_Count(), 12);
    EXPECT_FALSE(FunctionId_FindByName("matrix_stack_push", &id));
    EXPECT_TRUE(FunctionId_FindByName("draw_flush", &id));
    EXPECT_EQ(all, 12 + 6 + 74 + 8);
}
