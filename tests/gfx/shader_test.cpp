// User shaders on the device: creation, lookups, uniform registers, what
// reaches the device and when, resets; and the device matrices.
#include "device_fixture.h"
#include "gfx/device_matrices.h"
#include "gfx/gr_shader.h"
#include "value/value_support.h"

#include <algorithm>
#include <cstring>

namespace {

Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m = Matrix_Identity();
    m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
    return m;
}

ShaderRecord Record(const char* name, const char* vs, const char* ps)
{
    ShaderRecord r;
    r.name = name;
    r.vertexSource = vs;
    r.pixelSource = ps;
    return r;
}

class ShaderTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Recording));
        GRProgramDesc& d = Rec()->programDesc;
        d.uniforms = {
            {"ov_Matrices", GRUniform_Matrix, 4, 4, 5},
            {"u_weights", GRUniform_Float, 1, 1, 3},
            {"_u_tint", GRUniform_Float, 4, 1, 0},
            {"u_steps", GRUniform_Int, 2, 1, 0},
            {"u_model", GRUniform_Matrix, 4, 4, 0},
        };
        d.samplers = {{"u_noise", 0}, {"sampler__ov_BaseTexture", 1}};
        d.inputs = {"in_Position", "in_Colour", "in_TextureCoord1", "in_Whatever"};
    }

    void TearDown() override
    {
        Shader_SetNext(nullptr);
        Shader_Apply();
        DeviceTest::TearDown();
    }

    GR_Shader* Make()
    {
        EXPECT_TRUE(GR_Shader_Create(&record));
        Shader_SetNext(&record);
        Shader_Apply();
        return GR_Shader_Get(record.deviceShader);
    }

    const uint8_t* Registers(GR_Shader* s, const char* name)
    {
        const GRShaderUniform& u = s->uniforms[size_t(GR_Shader_GetUniform(&record, name))];
        return s->buffers[size_t(u.buffer)].data.data() + u.offset;
    }

    static float F(const uint8_t* p, int i)
    {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        return f;
    }

    ShaderRecord record = Record("shTest", "void main(){ /* vertex */ }", "void main(){ /* pixel */ }");
};

} // namespace

TEST_F(ShaderTest, WorldSetsTheProductsAndReachesTheCurrentShader)
{
    GR_Shader* s = Make();
    Matrix4 view = Translation(0, 0, 5), world = Translation(1, 2, 3);
    GR_SetMatrix(MATRIX_VIEW, view);
    GR_SetMatrix(MATRIX_WORLD, world);
    Matrix4 got, want;
    GR_GetMatrix(MATRIX_WORLD_VIEW, got);
    Matrix_Multiply(want, world, view);
    EXPECT_EQ(0, std::memcmp(got.m, want.m, 64));
    // Slot 2 of "ov_Matrices" holds the world matrix, transposed for a GLSL ES shader.
    const uint8_t* m = Registers(s, "ov_Matrices");
    EXPECT_EQ(F(m + 128, 3), 1.0f);
    EXPECT_EQ(F(m + 128, 7), 2.0f);
    EXPECT_EQ(F(m + 128, 11), 3.0f);
    EXPECT_EQ(F(m + 128, 12), 0.0f);
}

TEST_F(ShaderTest, CreationFillsTheRecord)
{
    Make();
    EXPECT_GE(record.deviceShader, 0);
    EXPECT_EQ(record.baseTextureSlot, 1); // stored as "sampler__ov_BaseTexture"
    EXPECT_EQ(record.uniformHandles[SHU_Matrices], 0);
    for (int i = SHU_LightsDirection; i < SHU_Count; ++i) EXPECT_EQ(record.uniformHandles[i], -1);
    EXPECT_EQ(GR_Shader_GetUniform(&record, "u_tint"), 2); // stored with a leading underscore
    EXPECT_EQ(GR_Shader_GetUniform(&record, "tint"), -1);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(&record, "ov_BaseTexture"), 1);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(&record, "u_noise"), 0);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(&record, "missing"), -1);
    EXPECT_EQ(GR_Shader_GetUniform(nullptr, "u_tint"), -1);
    const GR_Shader* s = GR_Shader_Get(record.deviceShader);
    // A made program keeps its sources to be made again after a reset; a
    // failed one (FailuresLeaveAnErrorToRaise) keeps nothing.
    EXPECT_EQ(s->vertexSource, record.vertexSource);
    EXPECT_EQ(s->pixelSource, record.pixelSource);
    ASSERT_EQ(s->inputs.size(), 4u);
    const GRShaderInput want[4] = {{GRUsage_Position, 0}, {GRUsage_Colour, 0}, {GRUsage_TexCoord, 1},
                                   {GRUsage_TexCoord, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->inputs[size_t(i)].usage, want[i].usage) << i;
        EXPECT_EQ(s->inputs[size_t(i)].semanticIndex, want[i].semanticIndex) << i;
    }
}

TEST_F(ShaderTest, FailuresLeaveAnErrorToRaise)
{
    const struct {
        const char* vs;
        const char* ps;
        int32_t failure;
        const char* text;
        uint8_t stage;
    } cases[] = {
        {"a", "b", -1, "Vertex shader not compatible with this device", 0},
        {"a", "b", -2, "Pixel shader not compatible with this device", 1},
        {"vertex words", nullptr, 0, "vertex words", 0},
        {nullptr, "pixel words", 0, "pixel words", 1},
        {nullptr, nullptr, 0, "", 0},
    };
    for (const auto& c : cases) {
        ShaderRecord r = Record("broken", c.vs, c.ps);
        Rec()->programFailure = c.failure;
        EXPECT_FALSE(GR_Shader_Create(&r));
        EXPECT_EQ(r.deviceShader, -1);
        EXPECT_EQ(r.errorText, c.text);
        EXPECT_EQ(r.errorStage, c.stage);
    }
    Rec()->programFailure = 0;
    EXPECT_FALSE(GR_Shader_Create(nullptr));

    ReporterState reporter;
    ShaderRecord r = Record("shBroken", nullptr, "no main");
    GR_Shader_Create(&r);
    std::string raised;
    try {
        GR_Shader_ReportError(&r);
    } catch (const TBOVLException& e) {
        raised = e.longMessage;
    }
    EXPECT_NE(raised.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: shBroken\n\n\nno main"),
              std::string::npos)
        << raised;
    EXPECT_EQ(CurrentEvent.type, 0); // the context is put back
    EXPECT_EQ(RaisedMessage([&] { GR_Shader_ReportError(&record); }), "");
}

TEST_F(ShaderTest, ArraysOfScalarsTakeOneRegisterPerElement)
{
    GR_Shader* s = Make();
    int32_t h = GR_Shader_GetUniform(&record, "u_weights");
    const float v[4] = {1, 2, 3, 4};
    EXPECT_TRUE(GR_Shader_SetUniformData(h, 3, v));
    const uint8_t* r = Registers(s, "u_weights");
    EXPECT_EQ(F(r, 0), 1.0f);
    EXPECT_EQ(F(r, 4), 2.0f);
    EXPECT_EQ(F(r, 8), 3.0f);
    EXPECT_EQ(F(r, 1), 0.0f);

    const struct {
        uint32_t bytes;
        const char* message;
    } refused[] = {
        {2, "Trying to set too little data for shader uniform u_weights...\n"},
        {16, "Trying to set too much data for shader uniform u_weights...\n"},
    };
    for (const auto& c : refused) {
        const float other[4] = {9, 9, 9, 9};
        bool wrote = true;
        std::string said = Printed([&] { wrote = GR_Shader_WriteUniform(s, h, other, c.bytes); });
        EXPECT_FALSE(wrote);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(F(r, 0), 1.0f);
    }
}

TEST_F(ShaderTest, SettersAndTheirRefusals)
{
    GR_Shader* s = Make();
    int32_t tint = GR_Shader_GetUniform(&record, "u_tint"), steps = GR_Shader_GetUniform(&record, "u_steps");
    EXPECT_TRUE(GR_Shader_SetUniformF(tint, 2, 0.5, 0.25, 7, 7));
    const uint8_t* r = Registers(s, "_u_tint");
    EXPECT_EQ(F(r, 0), 0.5f);
    EXPECT_EQ(F(r, 1), 0.25f);
    EXPECT_EQ(F(r, 2), 0.0f);
    EXPECT_TRUE(GR_Shader_SetUniformI(steps, 2, 3.9, -2.7, 0, 0));
    int32_t ints[2];
    std::memcpy(ints, Registers(s, "u_steps"), 8);
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(ints[1], -2);

    EXPECT_FALSE(GR_Shader_SetUniformF(-1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(GR_Shader_SetUniformF(int32_t(s->uniforms.size()), 1, 0, 0, 0, 0));
    EXPECT_FALSE(GR_Shader_SetUniformF(tint, 5, 0, 0, 0, 0));
    Shader_SetNext(nullptr);
    Shader_Apply();
    EXPECT_FALSE(GR_Shader_SetUniformF(tint, 1, 0, 0, 0, 0));
}

TEST_F(ShaderTest, MatricesOfAGlslEsShaderAreTransposed)
{
    GR_Shader* s = Make();
    int32_t h = GR_Shader_GetUniform(&record, "u_model");
    Matrix4 m = Translation(4, 5, 6);
    EXPECT_TRUE(GR_Shader_SetUniformMatrix(h, 1, m.m));
    const uint8_t* r = Registers(s, "u_model");
    EXPECT_EQ(F(r, 3), 4.0f);
    EXPECT_EQ(F(r, 7), 5.0f);
    EXPECT_EQ(F(r, 11), 6.0f);
    EXPECT_EQ(F(r, 12), 0.0f);

    record.kind = 0; // other kinds keep the rows
    EXPECT_TRUE(GR_Shader_SetUniformMatrix(h, 1, m.m));
    EXPECT_EQ(F(r, 12), 4.0f);
    EXPECT_EQ(F(r, 3), 0.0f);
}

TEST_F(ShaderTest, OnlyDirtyUniformsAreSentAndKeptAcrossAReset)
{
    GR_Shader* s = Make();
    int32_t tint = GR_Shader_GetUniform(&record, "u_tint");
    GR_Shader_BindConstants(s); // all start dirty
    EXPECT_EQ(Rec()->All<GRRecUniform>().size(), s->uniforms.size());
    Rec()->calls.clear();
    GR_Shader_SetUniformF(tint, 4, 1, 2, 3, 4);
    GR_Shader_BindConstants(s);
    auto sent = Rec()->All<GRRecUniform>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->uniform, tint);
    EXPECT_EQ(F(sent[0]->registers.data(), 3), 4.0f);

    GR_Shader_ReleaseAll();
    EXPECT_EQ(s->program, 0u);
    EXPECT_TRUE(s->uniforms.empty());
    GR_Shader_RecreateAll();
    EXPECT_NE(s->program, 0u);
    EXPECT_EQ(GR_Shader_GetUniform(&record, "u_tint"), tint);
    Rec()->calls.clear();
    GR_Shader_BindConstants(s);
    sent = Rec()->All<GRRecUniform>();
    ASSERT_EQ(sent.size(), s->uniforms.size());
    EXPECT_EQ(F(sent[size_t(tint)]->registers.data(), 3), 4.0f);
}

// A shader is linked at load and its program dropped until it is needed:
// its handles, samplers and inputs answer meanwhile, and constants set
// before its first draw reach that draw, on the program linked for it.
TEST_F(ShaderTest, ProgramLinkedAtFirstDrawWithTheConstantsSetBefore)
{
    GR_Shader* s = Make();
    auto live = [&] { return std::count(Rec()->programs.begin(), Rec()->programs.end(), true); };
    EXPECT_EQ(Rec()->programs.size(), 1u); // linked once at load
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(s->program, 0u);
    const int32_t tint = GR_Shader_GetUniform(&record, "u_tint");
    ASSERT_GE(tint, 0);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(&record, "u_noise"), 0);
    EXPECT_EQ(s->inputs.size(), 4u);
    EXPECT_TRUE(GR_Shader_SetUniformF(tint, 4, 1, 2, 3, 4));
    EXPECT_EQ(live(), 0); // a constant is kept, not sent

    Rec()->calls.clear();
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    GR_Batch_Flush();
    EXPECT_EQ(live(), 1);
    ASSERT_NE(s->program, 0u);
    auto draws = Rec()->All<GRRecDraw>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->program, s->program);
    bool tintSent = false;
    for (const GRRecUniform* u : Rec()->All<GRRecUniform>())
        if (u->uniform == tint && u->program == s->program) tintSent = F(u->registers.data(), 3) == 4.0f;
    EXPECT_TRUE(tintSent);
    // Linked once more, not at every draw.
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    GR_Batch_Flush();
    EXPECT_EQ(Rec()->programs.size(), 2u);
}

TEST_F(ShaderTest, DrawsWithTheCurrentShader)
{
    Make();
    Rec()->calls.clear();
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    GR_Batch_Flush();
    auto draws = Rec()->All<GRRecDraw>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->program, GR_Shader_Get(record.deviceShader)->program);
    EXPECT_NE(draws[0]->layout, 0u);
    // The constants go before the draw.
    size_t firstUniform = Rec()->calls.size(), draw = 0;
    for (size_t i = 0; i < Rec()->calls.size(); ++i) {
        if (std::holds_alternative<GRRecUniform>(Rec()->calls[i]) && firstUniform > i) firstUniform = i;
        if (std::holds_alternative<GRRecDraw>(Rec()->calls[i])) draw = i;
    }
    EXPECT_LT(firstUniform, draw);

    Shader_SetNext(nullptr);
    Shader_Apply();
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    GR_Batch_Flush();
    draws = Rec()->All<GRRecDraw>();
    EXPECT_EQ(draws.back()->program, 0u);
    EXPECT_EQ(draws.back()->pair, GRPair_Colour16);
}

TEST(ShaderInputs, NamesMapToUsages)
{
    const struct {
        const char* name;
        int32_t usage, index;
    } cases[] = {
        {"in_Position", GRUsage_Position, 0}, {"POSITION", GRUsage_Position, 0}, {"in_PositionT", GRUsage_PositionT, 0},
        {"in_colour", GRUsage_Colour, 0},     {"in_Color2", GRUsage_Colour, 2},  {"in_Normal", GRUsage_Normal, 0},
        {"in_TextureCoord3", GRUsage_TexCoord, 3}, {"in_BlendWeight", GRUsage_BlendWeight, 0},
        {"in_Fog", GRUsage_Fog, 0},           {"mystery", GRUsage_TexCoord, 0},
    };
    for (const auto& c : cases) {
        GRShaderInput in = GR_Shader_InputFromName(c.name);
        EXPECT_EQ(in.usage, c.usage) << c.name;
        EXPECT_EQ(in.semanticIndex, c.index) << c.name;
    }
}

namespace {

// A GLSL ES pair: position through "ov_Matrices", the colour times a tint,
// plus the last element of a float array in red.
const char* const kTintVS = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
varying vec4 v_vColour;
uniform mat4 ov_Matrices[5];
void main() {
    gl_Position = ov_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
}
)";
const char* const kTintPS = R"(
precision mediump float;
varying vec4 v_vColour;
uniform vec4 u_tint;
uniform float u_weights[3];
void main() { gl_FragColor = v_vColour * u_tint + vec4(u_weights[2], 0.0, 0.0, 0.0); }
)";

class ShaderPixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        ASSERT_TRUE(Start_Frame());
        GR_Clear(0xFFFF0000, 1.0f, 3); // blue
    }
    void TearDown() override
    {
        Shader_SetNext(nullptr);
        Shader_Apply();
        DeviceTest::TearDown();
    }
    static uint32_t Pixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }
    static void Quad(float x0, float y0, float x1, float y1, uint32_t c)
    {
        struct V { float x, y, z; uint32_t c; };
        auto* v = static_cast<V*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
        v[0] = {x0, y0, 0, c}, v[1] = {x1, y0, 0, c}, v[2] = {x0, y1, 0, c}, v[3] = {x1, y1, 0, c};
        GR_Batch_Flush();
    }
};

} // namespace

TEST_F(ShaderPixelTest, AUserShaderDrawsWithItsUniforms)
{
    ShaderRecord r = Record("shTint", kTintVS, kTintPS);
    ASSERT_TRUE(GR_Shader_Create(&r)) << r.errorText;
    EXPECT_EQ(r.baseTextureSlot, -1);
    EXPECT_EQ(r.uniformHandles[SHU_Matrices], GR_Shader_GetUniform(&r, "ov_Matrices"));
    Shader_SetNext(&r);
    Shader_Apply();
    ASSERT_TRUE(GR_Shader_SetUniformF(GR_Shader_GetUniform(&r, "u_tint"), 4, 0, 1, 0, 1));
    const float weights[3] = {0, 0, 1};
    ASSERT_TRUE(GR_Shader_SetUniformData(GR_Shader_GetUniform(&r, "u_weights"), 3, weights));
    Quad(8, 8, 24, 20, 0xFFFFFFFF);
    // Without the shader the same quad is plain white.
    Shader_SetNext(nullptr);
    Shader_Apply();
    Quad(32, 8, 40, 20, 0xFFFFFFFF);

    EXPECT_EQ(Pixel(8, 8), 0xFF00FFFFu);   // white x green + red: yellow
    EXPECT_EQ(Pixel(23, 19), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(24, 19), 0xFFFF0000u); // outside: the clear colour
    EXPECT_EQ(Pixel(16, 21), 0xFFFF0000u);
    EXPECT_EQ(Pixel(35, 10), 0xFFFFFFFFu);
}

TEST_F(ShaderPixelTest, ACompileErrorIsKeptForItsStage)
{
    ShaderRecord r = Record("shBad", kTintVS, "void main() { gl_FragColor = nonsense; }");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(GR_Shader_Create(&r));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.errorText, "Pixel shader not compatible with this device");
    EXPECT_EQ(r.errorStage, 1);
    EXPECT_NE(said.find("nonsense"), std::string::npos) << said;
}
