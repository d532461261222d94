// Vertex formats and vertex buffers through their built-ins: building,
// writing (checked and fast), submitting through the batch and frozen,
// script buffers; on the recording device and once on real pixels.
#include "gfx/device_fixture.h"

#include "code/builtin_functions.h"
#include "data/buffer_registry.h"
#include "draw/vertex_builtins.h"
#include "gfx/device_matrices.h"
#include "gfx/texture.h"
#include "gfx/vertex_buffer.h"
#include "value/value_support.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

class VertexBuiltinsTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Recording));
        BuiltinFunction_FreeTable();
        VertexBufferFunctions_Register();
        VertexFormatFunctions_Register();
        GR_Batch_Flush();
        Rec()->calls.clear();
    }
    void TearDown() override
    {
        VertexFunctions_SelectWriters(true);
        VertexBuffers_FreeAll();
        VertexFormats_FreeAll();
        Buffer_DeleteAll();
        BuiltinFunction_FreeTable();
        DeviceTest::TearDown();
    }

    static double Call(const char* name, std::initializer_list<double> args = {})
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        std::vector<RValue> raw;
        for (double a : args) raw.push_back(Number(a));
        RValue result;
        RValue_InitUnset(&result);
        routine(result, nullptr, nullptr, int(raw.size()), raw.data());
        return RValue_Kind(&result) == KIND_NUMBER ? result.real : -999;
    }
    // The error a call raises ("" for none).
    static std::string Raised(const char* name, std::initializer_list<double> args = {})
    {
        return RaisedMessage([&] { Call(name, args); });
    }

    // position 3D, colour, texcoord: the built-in 24-byte pair's inputs.
    static double Format(std::initializer_list<const char*> adders)
    {
        Call("vertex_format_begin");
        for (const char* a : adders) Call(a);
        return Call("vertex_format_end");
    }
    static double PosColTex()
    {
        return Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    }

    // A script buffer holding n vertices of 24 bytes, each numbered in its first float.
    static double NumberedBuffer(int n, int type = BUFFER_FIXED)
    {
        int id = Buffer_Create(n * 24, type, 1);
        Buffer_Standard* b = Buffer_Get(id);
        for (int i = 0; i < n; ++i) {
            float f = float(i);
            std::memcpy(b->data + size_t(i) * 24, &f, 4);
        }
        b->usedSize = n * 24;
        return id;
    }

    ReporterState reporter;
};

} // namespace

TEST_F(VertexBuiltinsTest, FormatsLayOutTheirElements)
{
    double id = PosColTex();
    EXPECT_EQ(uint32_t(id) & kVertexFormatUserBit, kVertexFormatUserBit);
    const VertexFormat* f = VertexFormat_Find(uint32_t(id));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stride, 24u);
    EXPECT_EQ(f->usageMask, 22u);
    EXPECT_EQ(f->allBits, 7u);
    ASSERT_EQ(f->elements.size(), 3u);
    EXPECT_EQ(f->elements[1].offset, 12);
    EXPECT_EQ(f->elements[2].offset, 16);
    EXPECT_EQ(f->elements[2].bit, 4u);
    EXPECT_NE(PosColTex(), id); // ids are never reused

    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {1, 5});  // blend weight travels as a texture coordinate
    Call("vertex_format_add_custom", {6, 14});
    f = VertexFormat_Find(uint32_t(Call("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elements[0].usage, GRUsage_TexCoord);
    EXPECT_EQ(f->stride, 8u);
}

TEST_F(VertexBuiltinsTest, FormatErrors)
{
    EXPECT_EQ(Raised("vertex_format_add_position"), "vertex_format_add_position(): haven't started a new format.");
    EXPECT_EQ(Raised("vertex_format_add_color"), "vertex_format_add_colour(): haven't started a new format.");
    EXPECT_EQ(Raised("vertex_format_end"), "vertex_format_end(): Can't end format, you haven't started one yet.");
    EXPECT_EQ(Raised("vertex_format_begin", {1}), "vertex_format_begin(): Illegal argument count");
    EXPECT_EQ(Raised("vertex_format_add_custom", {2, 1}), ""); // nothing being built: nothing added, no word
    Call("vertex_format_begin");
    EXPECT_EQ(Raised("vertex_format_begin"),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    EXPECT_EQ(Raised("vertex_format_add_custom", {7, 1}), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(Raised("vertex_format_add_custom", {1, 15}), "vertex_format_add_custom(): illegal usage");
    for (int i = 0; i < 32; ++i) EXPECT_EQ(Raised("vertex_format_add_position"), "") << i;
    EXPECT_EQ(Raised("vertex_format_add_position"), "vertex_format_add_position(): Too many elements");
    EXPECT_EQ(Raised("vertex_format_add_texcoord"), "vertex_format_add_textcoord(): Too many elements");
    double id = Call("vertex_format_end");
    EXPECT_EQ(VertexFormat_Find(uint32_t(id))->elements.size(), 32u);

    double vb = Call("vertex_create_buffer");
    Call("vertex_format_delete", {id});
    EXPECT_EQ(VertexFormat_Find(uint32_t(id)), nullptr);
    EXPECT_EQ(Raised("vertex_begin", {vb, id}), "Illegal vertex format specified");
    EXPECT_EQ(Raised("vertex_format_delete", {id}), ""); // an unknown id does nothing
}

TEST_F(VertexBuiltinsTest, CheckedWritersStoreEachElementAtItsOffset)
{
    double f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, f});
    std::string said = Printed([&] {
        Call("vertex_texcoord", {vb, 0.25, 0.75});
        Call("vertex_colour", {vb, 0x123456, 0.5});
        Call("vertex_position", {vb, 3, 4});
    });
    const std::string warning =
        "warning - vertex_texcoord - vertex buffer is being filled out of order, should be filled in same order as "
        "format declaration\n";
    EXPECT_EQ(said, warning + warning + "warning - vertex_colour - vertex buffer is being filled out of order, should "
                                        "be filled in same order as format declaration\n");
    EXPECT_EQ(Call("vertex_get_number", {vb}), 1);
    const VertexBuffer* b = VertexBuffer_Get(int32_t(vb));
    float v[5];
    uint32_t colour;
    std::memcpy(v, b->data.data(), 8);
    std::memcpy(&colour, b->data.data() + 8, 4);
    std::memcpy(v + 2, b->data.data() + 12, 8);
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(v[1], 4.0f);
    EXPECT_EQ(colour, 0x7F123456u);
    EXPECT_EQ(v[2], 0.25f);
    EXPECT_EQ(v[3], 0.75f);

    // Alpha saturates at both ends; vertex_argb stores the word as given.
    const struct {
        const char* name;
        std::initializer_list<double> args;
        uint32_t want;
    } colours[] = {
        {"vertex_colour", {vb, 0xFF00FF, 2.0}, 0xFFFF00FF},
        {"vertex_colour", {vb, 0xFFFFFFFF, -1.0}, 0x00FFFFFF},
        {"vertex_argb", {vb, 0x80402010}, 0x80402010},
    };
    for (const auto& c : colours) {
        Call("vertex_begin", {vb, f});
        Call(c.name, c.args);
        std::memcpy(&colour, b->data.data() + 8, 4);
        EXPECT_EQ(colour, c.want) << c.name;
    }
}

TEST_F(VertexBuiltinsTest, WriterErrors)
{
    double f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    double vb = Call("vertex_create_buffer");
    EXPECT_EQ(Raised("vertex_position", {vb, 1, 2}), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    EXPECT_EQ(Raised("vertex_begin", {vb + 5, f}), "Illegal vertex buffer specified");
    Call("vertex_begin", {vb, f});
    EXPECT_EQ(Raised("vertex_position", {vb, 1}), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(Raised("vertex_position", {vb + 5, 1, 2}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(Raised("vertex_position", {vb, 1, 2}), "");
    EXPECT_EQ(Raised("vertex_position", {vb, 1, 2}),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(Raised("vertex_float4", {vb, 1, 2, 3, 4}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(Raised("vertex_end", {vb}), "Must finish writing vertex before end.");
    EXPECT_EQ(Raised("vertex_submit", {vb, 4, -1}), "vertex_submit: Must finish with vertex_end() before submitting.");
    Call("vertex_format_delete", {f});
    EXPECT_EQ(Raised("vertex_colour", {vb, 0, 1}), "VERTEX BUILDER: vertex format invalid\n\n");

    const struct {
        const char* name;
        std::initializer_list<double> args;
        const char* message;
    } queries[] = {
        {"vertex_get_number", {vb + 5}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_get_number", {}, "vertex_get_number: Illegal argument count"},
        {"vertex_get_buffer_size", {-1}, "Vertex Buffer index is out of range"},
        {"vertex_delete_buffer", {vb + 5}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
        {"vertex_submit", {vb + 5, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_freeze", {vb + 5}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_freeze", {vb}, "vertex_freeze: must end the vertex builder first"},
    };
    for (const auto& q : queries) EXPECT_EQ(Raised(q.name, q.args), q.message) << q.name;
}

TEST_F(VertexBuiltinsTest, SizesAndGrowth)
{
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer")}), 32768);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {10})}), 256);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {-5})}), 256);
    // 256 bytes hold 10 vertices of 24; the 11th grows it by half plus a stride.
    double f = PosColTex(), vb = Call("vertex_create_buffer_ext", {256});
    Call("vertex_begin", {vb, f});
    for (int i = 0; i < 11; ++i) {
        Call("vertex_position_3d", {vb, double(i), 0, 0});
        Call("vertex_colour", {vb, 0xFFFFFF, 1});
        Call("vertex_texcoord", {vb, 0, 0});
    }
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), 256 + 128 + 24);
    float x;
    std::memcpy(&x, VertexBuffer_Get(int32_t(vb))->data.data() + 240, 4);
    EXPECT_EQ(x, 10.0f);
    // Deleted ids are handed out again.
    Call("vertex_delete_buffer", {vb});
    EXPECT_EQ(Call("vertex_create_buffer"), vb);
}

TEST_F(VertexBuiltinsTest, SubmitsThroughTheBatchWithThePairOfTheFormat)
{
    double f = PosColTex(), vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, f});
    for (int i = 0; i < 3; ++i) {
        Call("vertex_position_3d", {vb, double(i), 1, 2});
        Call("vertex_colour", {vb, 0xFFFFFF, 1});
        Call("vertex_texcoord", {vb, 0, 1});
    }
    Call("vertex_end", {vb});
    EXPECT_EQ(Call("vertex_submit", {vb, 4, -1}), -1);
    GR_Batch_Flush();
    auto draws = Rec()->All<GRRecDraw>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->pair, GRPair_Textured24);
    EXPECT_EQ(draws[0]->count, 3u);
    ASSERT_EQ(draws[0]->vertices.size(), 72u);
    EXPECT_EQ(0, std::memcmp(draws[0]->vertices.data(), VertexBuffer_Get(int32_t(vb))->data.data(), 72));

    EXPECT_EQ(Raised("vertex_submit", {vb, 7, -1}), "vertex_submit: Primitive type error.");
    double posOnly = Format({"vertex_format_add_position"}), vb2 = Call("vertex_create_buffer");
    Call("vertex_begin", {vb2, posOnly});
    Call("vertex_end", {vb2});
    EXPECT_EQ(Raised("vertex_submit", {vb2, 4, -1}),
              "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
              "and colour)");
}

TEST_F(VertexBuiltinsTest, LargeBuffersGoInPiecesOfWholePrimitives)
{
    double f = PosColTex();
    double vb = Call("vertex_create_buffer_from_buffer", {NumberedBuffer(30000), f});
    ASSERT_GE(vb, 0);
    EXPECT_EQ(Call("vertex_get_number", {vb}), 30000);
    Call("vertex_submit", {vb, 4, -1});
    GR_Batch_Flush();
    auto draws = Rec()->All<GRRecDraw>();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->count, 16383u);
    EXPECT_EQ(draws[1]->count, 30000u - 16383u);
    float first;
    std::memcpy(&first, draws[1]->vertices.data(), 4);
    EXPECT_EQ(first, 16383.0f);

    Rec()->calls.clear();
    std::string said = Printed([&] {
        Call("vertex_submit", {vb, 5, -1});
        GR_Batch_Flush();
    });
    EXPECT_NE(said.find("vertex_submit()::size exceeds maximum allowable size\n"), std::string::npos);
    EXPECT_TRUE(Rec()->All<GRRecDraw>().empty());
}

TEST_F(VertexBuiltinsTest, FrozenBuffersDrawFromTheirDeviceBuffer)
{
    double f = PosColTex();
    double vb = Call("vertex_create_buffer_from_buffer", {NumberedBuffer(6), f});
    EXPECT_EQ(Call("vertex_freeze", {vb}), 0);
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), 256); // still answers its capacity
    EXPECT_EQ(Raised("vertex_freeze", {vb}), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(Raised("vertex_submit", {vb, 6, -1}), "vertex_submit: Primitive type error.");
    EXPECT_EQ(Raised("vertex_begin", {vb, f}), "Illegal vertex buffer specified");
    Rec()->calls.clear();
    Call("vertex_submit", {vb, 4, -1});
    auto draws = Rec()->All<GRRecDraw>();
    ASSERT_EQ(draws.size(), 1u);
    const VertexBuffer* b = VertexBuffer_Get(int32_t(vb));
    EXPECT_EQ(draws[0]->buffer, b->device->buffer);
    EXPECT_EQ(draws[0]->count, 6u);
    float fifth;
    std::memcpy(&fifth, draws[0]->vertices.data() + 5 * 24, 4);
    EXPECT_EQ(fifth, 5.0f);
}

TEST_F(VertexBuiltinsTest, BuffersFromScriptBuffers)
{
    double f = PosColTex();
    const struct {
        int type;
        double offset;
        float want[3]; // the first floats of the three vertices copied
    } cases[] = {
        {BUFFER_FIXED, 24, {1, 2, 3}},
        {BUFFER_FIXED, 72, {3, 0, 0}}, // past the end: zero
        {BUFFER_WRAP, 72, {3, 0, 1}},  // round the end
    };
    for (const auto& c : cases) {
        double vb = Call("vertex_create_buffer_from_buffer_ext", {NumberedBuffer(4, c.type), f, c.offset, 3});
        const VertexBuffer* b = VertexBuffer_Get(int32_t(vb));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->vertexCount, 3);
        EXPECT_EQ(b->length, 72u);
        for (int i = 0; i < 3; ++i) {
            float x;
            std::memcpy(&x, b->data.data() + 24 * i, 4);
            EXPECT_EQ(x, c.want[i]) << c.type << " " << c.offset << " " << i;
        }
    }
    double buffer = NumberedBuffer(1);
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer", {buffer + 1, f}),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer", {buffer, f + 1}),
              "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer_ext", {buffer, f, 0}),
              "vertex_create_buffer_from_buffer_ext: Illegal argument count");
    EXPECT_EQ(Raised("vertex_create_buffer_from_buffer_ext", {buffer, f, 0, -1}),
              "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
}

TEST_F(VertexBuiltinsTest, FastWritersAppendInCallOrder)
{
    double f = Format({"vertex_format_add_position", "vertex_format_add_colour"}), vb = Call("vertex_create_buffer_ext", {16});
    VertexFunctions_SelectWriters(false);
    Call("vertex_begin", {vb, f});
    for (int i = 0; i < 40; ++i) { // past the first capacity
        Call("vertex_position", {vb, double(i), 0});
        Call("vertex_argb", {vb, 0xFF0000FF});
    }
    EXPECT_EQ(Raised("vertex_position", {vb + 9, 1, 2}), ""); // no checks, and no harm
    Call("vertex_end", {vb});
    const VertexBuffer* b = VertexBuffer_Get(int32_t(vb));
    EXPECT_EQ(b->vertexCount, 40);
    EXPECT_EQ(b->length, 40u * 12);
    float x;
    std::memcpy(&x, b->data.data() + 39 * 12, 4);
    EXPECT_EQ(x, 39.0f);
    // The buffers see the same vertices.
    EXPECT_EQ(Call("vertex_freeze", {vb}), 0);
    VertexFunctions_SelectWriters(true);
    EXPECT_EQ(Raised("vertex_position", {vb, 1, 2}), "VERTEX BUILDER: Illegal vertex buffer specified.");
}

namespace {

class VertexPixelTest : public VertexBuiltinsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        BuiltinFunction_FreeTable();
        VertexBufferFunctions_Register();
        VertexFormatFunctions_Register();
        ASSERT_TRUE(Start_Frame());
        GR_Clear(0xFFFF0000, 1.0f, 3); // blue
    }
    static uint32_t Pixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }
};

} // namespace

// A quad of two triangles in a user format, drawn once through the batch and
// once frozen, lands where its positions say in its colour.
TEST_F(VertexPixelTest, BuffersDrawOnTheDevice)
{
    double f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    const struct {
        float x0, x1;
        bool freeze;
    } quads[] = {{8, 20, false}, {30, 40, true}};
    for (const auto& q : quads) {
        double vb = Call("vertex_create_buffer");
        Call("vertex_begin", {vb, f});
        const float corners[6][2] = {{q.x0, 8}, {q.x1, 8}, {q.x1, 20}, {q.x1, 20}, {q.x0, 20}, {q.x0, 8}};
        for (const auto& c : corners) {
            Call("vertex_position", {vb, c[0], c[1]});
            Call("vertex_colour", {vb, 0x00FF00, 1});
        }
        Call("vertex_end", {vb});
        if (q.freeze) Call("vertex_freeze", {vb});
        Call("vertex_submit", {vb, 4, -1});
    }
    GR_Batch_Flush();
    const struct {
        int x, y;
        uint32_t want;
    } probes[] = {{8, 8, 0xFF00FF00}, {19, 19, 0xFF00FF00}, {20, 19, 0xFFFF0000}, {25, 10, 0xFFFF0000},
                  {30, 8, 0xFF00FF00}, {39, 19, 0xFF00FF00}, {40, 10, 0xFFFF0000}};
    for (const auto& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.want) << p.x << "," << p.y;
}

// A quad over a two-texel texture, given by its id, shows the texels where
// its coordinates put them; -1 and a reference that names nothing draw in
// the vertex colour alone.
TEST_F(VertexPixelTest, BuffersDrawTexturedByTheirTextureReference)
{
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255}; // red, green
    const int texture = Texture_CreateFromPixels(2, 1, texels, sizeof texels);
    ASSERT_GE(texture, 0);
    double f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    const struct {
        float y0;
        double reference;
    } quads[] = {{4, double(texture)}, {24, -1}, {36, 123456}};
    for (const auto& q : quads) {
        double vb = Call("vertex_create_buffer");
        Call("vertex_begin", {vb, f});
        const float y1 = q.y0 + 8;
        const float corners[6][4] = {{8, q.y0, 0, 0}, {24, q.y0, 1, 0}, {24, y1, 1, 1},
                                     {24, y1, 1, 1},  {8, y1, 0, 1},    {8, q.y0, 0, 0}};
        for (const auto& c : corners) {
            Call("vertex_position", {vb, c[0], c[1]});
            Call("vertex_colour", {vb, 0xFFFFFF, 1});
            Call("vertex_texcoord", {vb, c[2], c[3]});
        }
        Call("vertex_end", {vb});
        Call("vertex_submit", {vb, 4, q.reference});
    }
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(10, 8), 0xFF0000FFu); // the left texel, red
    EXPECT_EQ(Pixel(21, 8), 0xFF00FF00u); // the right texel, green
    EXPECT_EQ(Pixel(10, 28), 0xFFFFFFFFu); // untextured: the vertex colour
    EXPECT_EQ(Pixel(21, 40), 0xFFFFFFFFu);
    Texture_Free(texture);
}
