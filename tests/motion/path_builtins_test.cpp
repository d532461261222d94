// The path built-ins as scripts call them, and a path drawn as a line strip.
#include "builtins/resource_builtins.h"
#include "code/builtin_functions.h"
#include "core/builtin_call_support.h"
#include "draw/draw_support.h"
#include "draw/graphics_builtins.h"
#include "motion/mp_builtins.h"
#include "motion/path.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

void RegisterGroups()
{
    MotionPlanning_Install();
    int probe;
    if (!FunctionId_FindByName("path_add", &probe))
        ResourceFunctions_Register();
    if (!FunctionId_FindByName("draw_path", &probe))
        GraphicsFunctions_Register();
}

class PathBuiltinsTest : public ::testing::Test {
protected:
    PathBuiltinsTest()
    {
        RegisterGroups();
        Path_ResetTable();
    }
    ~PathBuiltinsTest() override { Path_FreeAll(); }

    static double Call(const char* name, std::vector<double> numbers)
    {
        RValue result = CallBuiltin(name, nullptr, Nums(numbers));
        return RValue_Kind(&result) == KIND_NUMBER ? result.real : -999.0;
    }
    static std::string Error(const char* name, std::vector<double> numbers)
    {
        return RaisedMessage([&] { CallBuiltin(name, nullptr, Nums(numbers)); });
    }
    ReporterState reporter_;
};

TEST_F(PathBuiltinsTest, EditAndQuery)
{
    const double p = Call("path_add", {});
    EXPECT_EQ(p, 0);
    Call("path_set_closed", {p, 0});
    Call("path_add_point", {p, 0, 0, 100});
    Call("path_add_point", {p, 100, 100, 100});
    Call("path_insert_point", {p, 1, 100, 0, 50});
    EXPECT_EQ(Call("path_get_number", {p}), 3);
    EXPECT_EQ(Call("path_get_length", {p}), 200);
    EXPECT_EQ(Call("path_get_x", {p, 0.25}), 50);
    EXPECT_EQ(Call("path_get_speed", {p, 0.5}), 50);
    EXPECT_EQ(Call("path_get_y", {p, 0.75}), 50);
    EXPECT_EQ(Call("path_get_point_speed", {p, 1}), 50);
    EXPECT_EQ(Call("path_get_closed", {p}), 0);

    Call("path_change_point", {p, 1, 0, 100, 100});
    Call("path_delete_point", {p, 0});
    EXPECT_EQ(Call("path_get_point_x", {p, 0}), 0);
    EXPECT_EQ(Call("path_get_point_y", {p, 0}), 100);
    Call("path_shift", {p, 10, 0});
    Call("path_reverse", {p});
    EXPECT_EQ(Call("path_get_point_x", {p, 0}), 110);
    Call("path_rescale", {p, 2, 1}); // about the centre (60, 100)
    EXPECT_EQ(Call("path_get_point_x", {p, 0}), 160);
    Call("path_mirror", {p});
    EXPECT_EQ(Call("path_get_point_x", {p, 0}), -40);
    Call("path_set_kind", {p, 7});
    Call("path_set_precision", {p, 12});
    EXPECT_EQ(Call("path_get_kind", {p}), 0);
    EXPECT_EQ(Call("path_get_precision", {p}), 8);
    Call("path_clear_points", {p});
    EXPECT_EQ(Call("path_get_number", {p}), 0);
    EXPECT_EQ(Call("path_exists", {p}), 1);
    RValue name = CallBuiltin("path_get_name", nullptr, Nums({p}));
    EXPECT_STREQ(RValue_StringText(&name), "__newpath0");
    RValue_FreeIfRef(&name);
}

TEST_F(PathBuiltinsTest, MissingPathsAndPointsBeyondTheEnd)
{
    const double p = Call("path_add", {});
    Call("path_add_point", {p, 5, 6, 7});
    // A point number beyond the last point reads the zero point; a missing path -1.
    EXPECT_EQ(Call("path_get_point_x", {p, 3}), 0);
    EXPECT_EQ(Call("path_get_point_speed", {p, 3}), 1);
    const struct {
        const char* name;
        std::vector<double> args;
        double want;
    } missing[] = {
        {"path_get_point_x", {9, 0}, -1}, {"path_get_length", {9}, -1}, {"path_get_kind", {9}, -1},
        {"path_get_precision", {9}, -1},  {"path_get_number", {9}, -1}, {"path_get_closed", {9}, 0},
        {"path_get_x", {9, 0.5}, -1},     {"path_exists", {9}, 0},      {"path_exists", {-1}, 0},
    };
    for (const auto& m : missing)
        EXPECT_EQ(Call(m.name, m.args), m.want) << m.name;
    // Editing a missing path does nothing.
    Call("path_add_point", {9, 1, 1, 1});
    Call("path_rotate", {-1, 90});
    EXPECT_EQ(Path_Count(), 1);
    RValue name = CallBuiltin("path_get_name", nullptr, Nums({9}));
    EXPECT_STREQ(RValue_StringText(&name), "<undefined>");
    RValue_FreeIfRef(&name);
}

TEST_F(PathBuiltinsTest, TableBuiltinsAndTheirErrors)
{
    const double a = Call("path_add", {});
    const double b = Call("path_add", {});
    Call("path_add_point", {a, 1, 2, 3});
    Call("path_add_point", {b, 4, 5, 6});

    EXPECT_EQ(Error("path_append", {a, 7}), "Appending a non-existing path.");
    EXPECT_EQ(Call("path_get_number", {a}), 1); // unchanged
    EXPECT_EQ(Error("path_append", {7, a}), "Appending to non-existing path.");
    Call("path_append", {a, b});
    EXPECT_EQ(Call("path_get_number", {a}), 2);

    EXPECT_EQ(Error("path_assign", {a, a}), "ERROR: Can not assign a path to itself!");
    EXPECT_EQ(Error("path_assign", {a, 7}), "Error assigning a path.");
    Call("path_assign", {b, a});
    EXPECT_EQ(Call("path_get_number", {b}), 2);

    EXPECT_EQ(Call("path_duplicate", {b}), 2);
    EXPECT_EQ(Error("path_duplicate", {7}), "Trying to duplicate non-existing path.");
    EXPECT_EQ(Call("path_delete", {b}), 1);
    EXPECT_EQ(Error("path_delete", {b}), "Trying to delete non-existing path.");
    EXPECT_EQ(Call("path_add", {}), 3);
}

TEST_F(PathBuiltinsTest, ResourceOrderKeepsItsPlacesAndTheNewerNames)
{
    // The group's own order fixes the ids: the path names sit together, in order.
    int first, last;
    ASSERT_TRUE(FunctionId_FindByName("path_exists", &first));
    ASSERT_TRUE(FunctionId_FindByName("path_shift", &last));
    EXPECT_EQ(last - first, 31);
    int id;
    ASSERT_TRUE(FunctionId_FindByName("sprite_get_tpe", &id));
    RValue zero = CallBuiltin("sprite_get_tpe", nullptr, Nums({0, 0}));
    EXPECT_EQ(RValue_Kind(&zero), KIND_NUMBER);
    EXPECT_EQ(zero.real, 0);
}

class PathDrawTest : public RecordedDrawTest {
protected:
    void SetUp() override
    {
        RecordedDrawTest::SetUp();
        RegisterGroups();
        Path_ResetTable();
        Draw_SetColour(0x0000FF);
    }
    void TearDown() override
    {
        Path_FreeAll();
        RecordedDrawTest::TearDown();
    }
    ReporterState reporter_;
};

TEST_F(PathDrawTest, StripSamplesAQuarterOfTheLength)
{
    Path& p = *Path_Get(Path_Add());
    p.SetClosed(false);
    p.AddPoint(10, 20, 100);
    p.AddPoint(26, 20, 100); // length 16: 4 samples, 4 apart, the end left out
    constexpr uint32_t W = 0xFF0000FF;

    p.Draw(0, 0, true);
    std::vector<Drawn> drawn = Flushed();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].topology, GRTopo_LineStrip);
    EXPECT_EQ(drawn[0].stride, 16u);
    ExpectVertices(drawn[0].v, {{10, 20, W}, {14, 20, W}, {18, 20, W}, {22, 20, W}}, "absolute");

    // Relative: the start lands on (x, y), through draw_path.
    CallBuiltin("draw_path", nullptr, Nums({0, 100, 0, 0}));
    drawn = Flushed();
    ASSERT_EQ(drawn.size(), 1u);
    ExpectVertices(drawn[0].v, {{100, 0, W}, {104, 0, W}, {108, 0, W}, {112, 0, W}}, "relative");

    // Closed: one more sample, spaced over the closing leg too (length 32: 8 + 1).
    p.SetClosed(true);
    p.Draw(0, 0, true);
    drawn = Flushed();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].v.size(), 9u);

    // A length of 2 or less rounds to no samples, closed or not.
    p.Clear();
    p.AddPoint(0, 0, 100);
    p.AddPoint(1, 0, 100);
    p.Draw(0, 0, true);
    EXPECT_TRUE(Flushed().empty());
    p.SetClosed(false);
    p.ChangePoint(1, 2, 0, 100);
    p.Draw(0, 0, true);
    EXPECT_TRUE(Flushed().empty());

    EXPECT_EQ(RaisedMessage([] { CallBuiltin("draw_path", nullptr, Nums({5, 0, 0, 1})); }),
              "Trying to drawn non-existing path.");
}

} // namespace

namespace {

// The strip on the real device, headless, read back pixel by pixel.
class PathGLTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        ASSERT_TRUE(Start_Frame());
        Draw_ResetState();
        Draw_SetCurrentDepth(0);
        Draw_Clear(0xFFFF0000);
        Path_ResetTable();
    }
    void TearDown() override
    {
        Path_FreeAll();
        Draw_ResetState();
        DeviceTest::TearDown();
    }
    static uint32_t Pixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }
};

TEST_F(PathGLTest, StripCoversThePathUpToItsLastSample)
{
    Path& p = *Path_Get(Path_Add());
    p.SetClosed(false);
    p.AddPoint(0.5f, 10.5f, 100);
    p.AddPoint(40.5f, 10.5f, 100); // samples every 4 pixels up to x 36.5
    Draw_SetColour(0x0000FF);
    p.Draw(0, 0, true);
    GR_Batch_Flush();
    constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000;
    const struct {
        int x, y;
        uint32_t want;
    } probes[] = {{1, 10, kRed}, {20, 10, kRed}, {35, 10, kRed}, {38, 10, kBlue}, {20, 12, kBlue}, {20, 8, kBlue}};
    for (const auto& probe : probes)
        EXPECT_EQ(Pixel(probe.x, probe.y), probe.want) << probe.x << "," << probe.y;
}

} // namespace
