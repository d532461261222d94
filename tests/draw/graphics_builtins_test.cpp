#include "value/object_support.h"

#include "code/builtin_functions.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "gfx/window_geometry.h"
#include "value/array.h"
#include "value/text.h"

#include "core/child_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A value the test owns.
struct Val {
    RValue v;
    Val() { RValue_InitUnset(&v); }
    Val(double d) { RValue_FromReal(&v, d); }
    Val(int d) { RValue_FromReal(&v, d); }
    Val(const char* text) { RValue_CreateString(&v, text); }
    Val(const Val& o) { RValue_CopyInit(&v, &o.v); }
    Val& operator=(const Val&) = delete;
    ~Val() { RValue_FreeIfRef(&v); }
    uint32_t Kind() const { return RValue_Kind(&v); }
    std::vector<double> Reals() const
    {
        std::vector<double> out;
        if (Kind() == KIND_ARRAY)
            for (int i = 0; i < v.arr->length; ++i)
                out.push_back(v.arr->items[i].real);
        return out;
    }
};

class GraphicsBuiltinsTest : public CollectorTest {
protected:
    GraphicsBuiltinsTest()
    {
        BuiltinFunction_FreeTable();
        GraphicsFunctions_Register();
        Draw_ResetState();
    }
    ~GraphicsBuiltinsTest() override
    {
        Draw_ResetState();
        g_DrawSwitches = DrawSwitches{};
        g_Display = GRDisplay{};
        g_WindowGeometry = WindowGeometry{};
        BuiltinFunction_FreeTable();
        GC_DestroyAll();
    }

    static TRoutine Routine(const char* name, int* argc = nullptr)
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        if (argc != nullptr)
            *argc = count;
        return routine;
    }

    // Calls as the game's code does: the built-in's name is current and the result starts unset.
    static Val Call(const char* name, std::initializer_list<Val> args = {})
    {
        std::vector<RValue> raw;
        for (const Val& a : args)
            raw.push_back(a.v);
        Val result;
        g_CurrentBuiltinName = name;
        Routine(name)(result.v, nullptr, nullptr, int(raw.size()), raw.data());
        g_CurrentBuiltinName = "";
        return result;
    }
    static double Real(const char* name, std::initializer_list<Val> args = {})
    {
        const Val r = Call(name, args);
        EXPECT_EQ(r.Kind(), KIND_NUMBER) << name;
        return r.v.real;
    }
};

} // namespace

TEST_F(GraphicsBuiltinsTest, RegistersTheGroupInItsOrder)
{
    ASSERT_EQ(BuiltinFunction_Count(), 270);
    const struct {
        int id;
        const char* name;
        int argc;
    } cases[] = {
        {0, "display_get_width", 0},        {4, "display_reset", 1},
        {93, "draw_roundrect_ext", 5},      {99, "draw_healthbar", 11},
        {122, "draw_primitive_begin_texture", 2}, {148, "draw_set_font", 1},
        {170, "draw_sprite", 4},            {181, "surface_create", -1},
        {241, "draw_skeleton_instance", 4}, {269, "draw_get_swf_aa_level", 0},
    };
    for (const auto& c : cases) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = -9;
        ASSERT_TRUE(BuiltinFunction_GetEntry(c.id, &entry, &routine, &argc));
        EXPECT_STREQ(entry->name, c.name);
        EXPECT_EQ(argc, c.argc) << c.name;
        EXPECT_NE(routine, nullptr) << c.name;
    }
    // The layer group registers the tileset routines, not this one.
    int id = -1;
    EXPECT_FALSE(FunctionId_FindByName("tileset_get_texture", &id));
}

TEST_F(GraphicsBuiltinsTest, ColourAndColorSpellingsShareOneRoutine)
{
    int pairs = 0;
    for (int id = 0; id < BuiltinFunction_Count(); ++id) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        BuiltinFunction_GetEntry(id, &entry, &routine, &argc);
        std::string other = entry->name;
        const size_t at = other.find("colour");
        if (at == std::string::npos)
            continue;
        other.replace(at, 6, "color");
        int otherArgc = 0;
        EXPECT_EQ(Routine(other.c_str(), &otherArgc), routine) << entry->name;
        EXPECT_EQ(otherArgc, argc) << entry->name;
        ++pairs;
    }
    EXPECT_EQ(pairs, 32); // every pair of the group, skeleton ones included
    EXPECT_EQ(Real("make_color_rgb", {1, 2, 3}), Real("make_colour_rgb", {1, 2, 3}));
}

TEST_F(GraphicsBuiltinsTest, PlaceholdersAndStubs)
{
    // Platform names other systems act on: nothing, or 0.
    for (const char* name : {"window_set_visible", "window_set_showicons", "window_set_stayontop",
                             "window_set_sizeable", "window_default", "window_view_mouse_set",
                             "window_views_mouse_set"})
        EXPECT_EQ(Call(name, {0, 0, 0}).Kind(), KIND_UNSET) << name;
    for (const char* name : {"window_get_showicons", "window_get_stayontop", "window_get_sizeable",
                             "display_set_windows_alternate_sync", "display_set_ui_visibility"})
        EXPECT_EQ(Real(name, {1}), 0) << name;
    EXPECT_EQ(Real("window_get_visible"), 1);

    // Names whose modules are still to come say so once each, and answer
    // nothing. A process tells each name once: the calls run in a child of
    // their own, whatever this process called before.
    const ChildRun told = RunInChild([&] {
        bool unset = Call("draw_skeleton_instance", {0, 0, 0, 0}).Kind() == KIND_UNSET;
        Call("draw_skeleton_instance", {0, 0, 0, 0});
        unset = unset && Call("skeleton_animation_get").Kind() == KIND_UNSET;
        return unset ? 0 : 1;
    });
    EXPECT_EQ(told.ExitCode(), 0) << told.output;
    EXPECT_EQ(told.output, "draw_skeleton_instance is not available yet\nskeleton_animation_get is not available yet\n");
}

TEST_F(GraphicsBuiltinsTest, ColourBuiltins)
{
    EXPECT_EQ(Colour_Make(300, 0, 0), 300);
    EXPECT_EQ(Colour_Make(-1, 0, 0), -1);
    EXPECT_EQ(Colour_GetRed(0xFF123456), 0x56u);
    EXPECT_EQ(Colour_GetGreen(0xFF123456), 0x34u);
    EXPECT_EQ(Colour_GetBlue(0xFF123456), 0x12u);
    const struct {
        double r, g, b, want;
    } rgb[] = {{255, 0, 0, 255}, {256, 0, 0, 256}, {0, 0, 255, 16711680}, {2.9, 1, 0, 258}};
    for (const auto& c : rgb)
        EXPECT_EQ(Real("make_colour_rgb", {c.r, c.g, c.b}), c.want) << c.r;
    EXPECT_EQ(Real("colour_get_blue", {double(0x7F123456)}), 0x12);
    EXPECT_EQ(Real("colour_get_green", {double(0x123456)}), 0x34);
    EXPECT_EQ(Real("make_colour_hsv", {300, -5, 128}), Colour_HSVToRGB({255, 0, 128}));
    EXPECT_EQ(Real("colour_get_value", {double(0x0000FF)}), Colour_RGBToHSV(0xFF).value);
    EXPECT_EQ(Real("merge_colour", {double(0x0000FF), double(0xFF0000), 0.5}), Colour_Merge(0xFF, 0xFF0000, 0.5));
}

TEST_F(GraphicsBuiltinsTest, DrawStateBuiltins)
{
    Call("draw_set_colour", {double(0x123456)});
    Call("draw_set_alpha", {0.5});
    EXPECT_EQ(Draw_GetColour(), 0x7F123456u);
    EXPECT_EQ(Real("draw_get_colour"), 0x123456); // never the alpha byte
    Call("draw_set_alpha", {1.5});
    EXPECT_EQ(Real("draw_get_alpha"), 1.0);
    Call("draw_set_circle_precision", {30});
    EXPECT_EQ(Real("draw_get_circle_precision"), 28);

    EXPECT_EQ(Real("draw_enable_skeleton_blendmodes", {1}), -1);
    EXPECT_EQ(Real("draw_get_enable_skeleton_blendmodes"), 1);
    Call("draw_set_swf_aa_level", {2});
    EXPECT_EQ(Real("draw_get_swf_aa_level"), 1);
    Call("draw_set_swf_aa_level", {-1});
    EXPECT_EQ(Real("draw_get_swf_aa_level"), 0);
    Call("draw_enable_drawevent", {0});
    EXPECT_FALSE(g_DrawSwitches.drawEvent);
    Call("shader_enable_corner_id", {1});
    EXPECT_TRUE(Draw_GetCornerId());
}

TEST_F(GraphicsBuiltinsTest, DisplayAndWindowBuiltins)
{
    Call("display_set_timing_method", {0});
    EXPECT_EQ(Real("display_get_timing_method"), 0);
    Call("display_set_timing_method", {2});
    EXPECT_EQ(Real("display_get_timing_method"), 0);
    Call("display_set_timing_method", {1});
    EXPECT_EQ(Real("display_get_timing_method"), 1);

    const int margin = int(Real("display_get_sleep_margin"));
    Call("display_set_sleep_margin", {3});
    EXPECT_EQ(Real("display_get_sleep_margin"), 3);
    Call("display_set_sleep_margin", {double(margin)});

    // The reset waits for the next frame: only the request is set now.
    g_Display.vsync = false;
    Call("display_reset", {0, 1});
    EXPECT_EQ(g_Display.displayResetRequest, 1);
    EXPECT_TRUE(g_Display.vsync);

    Call("window_set_visible", {0});
    EXPECT_EQ(Real("window_get_visible"), 1);
    Call("window_set_caption", {"Tamber"});
    const Val caption = Call("window_get_caption");
    ASSERT_EQ(caption.Kind(), KIND_STRING);
    EXPECT_STREQ(RValue_StringText(&caption.v), "Tamber");
    Call("window_set_colour", {double(0x123456)});
    EXPECT_EQ(Real("window_get_color"), Window_GetColour());
    EXPECT_EQ(Real("display_get_orientation"), 0);

    // Eight numbers for each display.
    const Val rects = Call("window_get_visible_rects", {0, 0, 100, 100});
    ASSERT_EQ(rects.Kind(), KIND_ARRAY);
    EXPECT_EQ(rects.Reals().size() % 8, 0u);
}

TEST_F(GraphicsBuiltinsTest, ArrayRoutines)
{
    Val number(4);
    EXPECT_EQ(Array_Length(&number.v), -1);
    Array_Append(&number.v, &number.v);
    EXPECT_EQ(number.Kind(), KIND_NUMBER);

    const double reals[] = {1.5, -2};
    Val array;
    Array_CreateFromReals(&array.v, 2, reals);
    EXPECT_EQ(array.Reals(), (std::vector<double>{1.5, -2}));
    const Val text("added");
    Array_Append(&array.v, &text.v);
    ASSERT_EQ(Array_Length(&array.v), 3);
    EXPECT_STREQ(RValue_StringText(&array.v.arr->items[2]), "added");

    const ArrayItem items[] = {{7, nullptr}, {0, "seven"}};
    Val mixed;
    Array_CreateFromValues(&mixed.v, 2, items);
    ASSERT_EQ(Array_Length(&mixed.v), 2);
    EXPECT_EQ(mixed.v.arr->items[0].real, 7);
    EXPECT_STREQ(RValue_StringText(&mixed.v.arr->items[1]), "seven");

    Val empty;
    Array_CreateFromReals(&empty.v, 0, nullptr);
    EXPECT_EQ(Array_Length(&empty.v), 0);
}

TEST_F(GraphicsBuiltinsTest, PixelDecoding)
{
    Val r;
    const uint16_t rgba4 = 0xF00F;
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, &rgba4, SurfaceFormat_RGBA4), 1);
    EXPECT_EQ(r.v.real, double(0xFFFF0000u)); // alpha 255, blue 255
    const uint16_t rgba4b = 0x5A31; // alpha 5, red 10, green 3, blue 1
    SurfaceFormat_DecodePixel(&r.v, &rgba4b, SurfaceFormat_RGBA4);
    EXPECT_EQ(r.v.real, double(0x551133AAu));

    const uint32_t word = 0x80FF2010;
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, &word, SurfaceFormat_RGBA8), 1);
    EXPECT_EQ(r.v.real, double(0x80FF2010u)); // unsigned: alpha in the top byte
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, &word, SurfaceFormat_R8), 1);
    EXPECT_EQ(r.v.real, 0x10);
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, &word, SurfaceFormat_RG8), 1);
    EXPECT_EQ(r.v.real, 0x2010);

    const float f4[4] = {0.25f, 0.5f, 0.75f, 1};
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, f4, SurfaceFormat_R32F), 1);
    EXPECT_EQ(r.Reals(), (std::vector<double>{0.25, 0, 0, 0}));
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, f4, SurfaceFormat_RGBA32F), 1);
    EXPECT_EQ(r.Reals(), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    const uint16_t halves[4] = {0x3C00, 0xC000, 0x3800, 0}; // 1, -2, 0.5, 0
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, halves, SurfaceFormat_R16F), 1);
    EXPECT_EQ(r.Reals(), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, halves, SurfaceFormat_RGBA16F), 1);
    EXPECT_EQ(r.Reals(), (std::vector<double>{1, -2, 0.5, 0}));

    // Nothing to read, or a format not decoded: the number 0.
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, nullptr, SurfaceFormat_RGBA8), 0);
    EXPECT_EQ(r.Kind(), KIND_NUMBER);
    EXPECT_EQ(r.v.real, 0);
    EXPECT_EQ(SurfaceFormat_DecodePixel(&r.v, &word, 7), -1);
    EXPECT_EQ(r.Kind(), KIND_NUMBER);
    EXPECT_EQ(r.v.real, 0);
}
