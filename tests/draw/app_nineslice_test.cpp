// The tiled nine-slice modes and textured primitives on a writer-made game
// started through the runner's own start-up, read back from the screen.
#include "app_support.h"

#include "draw/graphics_builtins.h"
#include "gfx/frame.h"

#include <cstdlib>

namespace {

using AppNineSliceTest = AppGameTest;

// A 12 x 12 sprite from a surface: 4-pixel borders in white, a centre of
// two red columns and two blue ones.
double PatternSprite()
{
    const double surface = Real(Call("surface_create", Nums({12, 12})));
    Call("surface_set_target", Nums({surface}));
    Call("draw_clear_alpha", Nums({0xFFFFFF, 1}));
    Call("draw_set_colour", Nums({0x0000FF}));
    Call("draw_rectangle", Nums({4, 4, 5, 7, 0}));
    Call("draw_set_colour", Nums({0xFF0000}));
    Call("draw_rectangle", Nums({6, 4, 7, 7, 0}));
    Call("surface_reset_target");
    return Real(Call("sprite_create_from_surface", Nums({surface, 0, 0, 12, 12, 0, 0, 0, 0})));
}

// Row y of the current target from x0 to x1 as letters: R red, B blue, W white, . black.
std::string Row(int y, int x0, int x1)
{
    int w = 64, h = 48, format = 0;
    uint8_t* p = GR_ReadBackBuffer(0, 0, &w, &h, &format);
    std::string out;
    for (int x = x0; x < x1 && p != nullptr; ++x) {
        const uint8_t* px = p + (size_t(y) * size_t(w) + size_t(x)) * 4;
        out += px[0] > 128 && px[1] > 128 ? 'W' : px[0] > 128 ? 'R' : px[2] > 128 ? 'B' : '.';
    }
    std::free(p);
    return out;
}

TEST_F(AppNineSliceTest, EachTiledModeReadBack)
{
    Run(Game(), [] {
        const double s = PatternSprite();
        const RValue n = Call("sprite_get_nineslice", Nums({s}));
        for (const char* side : {"left", "top", "right", "bottom"})
            Call("struct_set", {n, Text(side), Num(4)});
        Call("struct_set", {n, Text("enabled"), Num(1)});
        // The centre drawn 12 wide (20 in all): columns 4 to 15 of row 6.
        const struct {
            double mode;
            const char* centre;
            const char* edge;
        } cases[] = {
            {0, "RRRRRRBBBBBB", "WWWW"}, // stretched
            {1, "RRBBRRBBRRBB", "WWWW"}, // repeated
            {2, "RRBBBBRRRRBB", "WWWW"}, // repeated, every other copy mirrored
            {3, "RRBB........", "WWWW"}, // one copy at its size
            {4, "............", "...."}, // not drawn
        };
        for (const auto& c : cases) {
            RValue modes{}; // a number: the array made into it first releases what it held
            const double all[5] = {c.mode, c.mode, c.mode, c.mode, c.mode};
            Array_CreateFromReals(&modes, 5, all);
            Call("struct_set", {n, Text("tilemode"), modes});
            Call("draw_clear", Nums({0}));
            Call("draw_sprite_stretched", Nums({s, 0, 0, 0, 20, 12}));
            EXPECT_EQ(Row(6, 4, 16), c.centre) << "mode " << c.mode;
            EXPECT_EQ(Row(1, 0, 4), "WWWW") << "corners stay, mode " << c.mode;
            EXPECT_EQ(Row(6, 16, 20), c.edge) << "right edge, mode " << c.mode;
        }
        // Mirrored by a negative scale: the grid turns around its origin.
        RValue modes{};
        const double repeat[5] = {1, 1, 1, 1, 1};
        Array_CreateFromReals(&modes, 5, repeat);
        Call("struct_set", {n, Text("tilemode"), modes});
        Call("draw_clear", Nums({0}));
        Call("draw_sprite_ext", Nums({s, 0, 20, 0, -20.0 / 12.0, 1, 0, 0xFFFFFF, 1}));
        EXPECT_EQ(Row(6, 4, 16), "BBRRBBRRBBRR");
        EXPECT_EQ(Row(6, 0, 4), "WWWW");
    });
}

TEST_F(AppNineSliceTest, TexturedPrimitivesMapTheirCoordinatesOntoTheEntry)
{
    Run(Game(), [] {
        const double s = PatternSprite();
        // The sprite's frame entry: coordinates 0 to 1 cover the frame alone.
        const RValue texture = Call("sprite_get_texture", Nums({s, 0}));
        Call("draw_set_colour", Nums({0xFFFFFF}));
        Call("draw_clear", Nums({0}));
        Call("draw_primitive_begin_texture", {Num(5), texture}); // triangle strip
        for (const auto& [x, y, u, v] :
             {std::array<double, 4>{0, 0, 0, 0}, {24, 0, 1, 0}, {0, 24, 0, 1}, {24, 24, 1, 1}})
            Call("draw_vertex_texture", Nums({x, y, u, v}));
        Call("draw_primitive_end");
        EXPECT_EQ(Row(12, 0, 24), "WWWWWWWWRRRRBBBBWWWWWWWW");
        // A surface's texture id works the same, coloured by the vertices.
        const double surface = Real(Call("surface_create", Nums({4, 4})));
        Call("surface_set_target", Nums({surface}));
        Call("draw_clear_alpha", Nums({0xFFFFFF, 1}));
        Call("surface_reset_target");
        Call("draw_primitive_begin_texture", {Num(4), Call("surface_get_texture", Nums({surface}))});
        for (const auto& [x, y, u, v] : {std::array<double, 4>{30, 0, 0, 0}, {40, 0, 1, 0}, {30, 10, 0, 1}})
            Call("draw_vertex_texture_colour", Nums({x, y, u, v, 0xFF0000, 1}));
        Call("draw_primitive_end");
        EXPECT_EQ(Row(2, 31, 34), "BBB");
        // Anything that is no texture is refused.
        RValue bogus;
        RValue_Set(&bogus, KIND_PTR, 123456789);
        EXPECT_EQ(ReportOf("draw_primitive_begin_texture", {Num(4), bogus}), "Illegal texture supplied.");
        EXPECT_EQ(ReportOf("draw_primitive_begin_texture", {Num(4), Num(9999)}), "Illegal texture supplied.");
    });
}

} // namespace
