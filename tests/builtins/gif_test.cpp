// GIF recording through the program's own start-up: surfaces drawn by the
// game become frames (NeuQuant and the fixed palette), the finished buffer
// decodes with the runner's GIF decoder to the same pictures.
#include "core/game_run_support.h"

#include "builtins/gif_recording.h"
#include "data/buffer_registry.h"
#include "gfx/image_codec.h"
#include "value/exception.h"

#include <cstdlib>

// The file's helpers and tests keep to a namespace of their own, so a unity
// batch's other files see none of them.
namespace gif_test {

void Check(const char* what, bool ok) { std::printf("check %s %s\n", what, ok ? "ok" : "FAILED"); }
double CallNumber(const char* name, std::initializer_list<CallArg> args = {}) { return Num(Builtin(name, args)); }

// A 64 x 48 surface in four quadrants of the given 0xBBGGRR colours.
double QuadrantSurface(const uint32_t (&colours)[4])
{
    const double surface = CallNumber("surface_create", {N(64), N(48)});
    CallNumber("surface_set_target", {N(surface)});
    for (int q = 0; q < 4; ++q) {
        CallNumber("draw_set_colour", {N(colours[q])});
        const double x = (q % 2) * 32, y = (q / 2) * 24;
        CallNumber("draw_rectangle", {N(x), N(y), N(x + 31), N(y + 23), N(0)});
    }
    CallNumber("surface_reset_target");
    return surface;
}

// The largest channel difference between a decoded pixel and a 0xBBGGRR colour.
int Error(const uint8_t* rgba, int width, int x, int y, uint32_t colour)
{
    const uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(p[c]) - int(colour >> (8 * c) & 255)));
    return worst;
}

std::vector<uint8_t> BufferBytes(int id)
{
    Buffer_Standard* b = Buffer_Get(id);
    return b != nullptr ? std::vector<uint8_t>(b->data, b->data + b->usedSize) : std::vector<uint8_t>();
}

void Record(int)
{
    const uint32_t quads[4] = {0x1E1EC8, 0x3CB41E, 0xC83228, 0xE6E6E6};
    const double mixed = QuadrantSurface(quads);
    const uint32_t reds[4] = {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF};
    const double red = QuadrantSurface(reds);

    const double gif = CallNumber("gif_open", {N(64), N(48), N(0x00FF00)}); // green background: index 28
    Check("add NeuQuant frame", CallNumber("gif_add_surface", {N(gif), N(mixed), N(5)}) == 0);
    Check("add fixed-palette frame", CallNumber("gif_add_surface", {N(gif), N(red), N(5), N(0), N(0), N(0)}) == 0);
    Check("add frame past the right edge",
          CallNumber("gif_add_surface", {N(gif), N(mixed), N(5), N(16), N(0), N(0)}) == 0);
    Check("missing surface", CallNumber("gif_add_surface", {N(gif), N(9999), N(5)}) == -1);
    Check("bad gif id", CallNumber("gif_add_surface", {N(7), N(red), N(5)}) == -1);
    const int buffer = int(CallNumber("gif_save_buffer", {N(gif)}));
    const std::vector<uint8_t> bytes = BufferBytes(buffer);
    Check("the gif's slot is emptied", CallNumber("gif_save_buffer", {N(gif)}) == -1);

    int w = 0, h = 0;
    uint8_t* f0 = ReadGIF_FrameToRGBA(bytes.data(), bytes.size(), 0, &w, &h);
    Check("frame 0 decodes at the recording's size", f0 != nullptr && w == 64 && h == 48);
    int worst = 0;
    for (int q = 0; f0 != nullptr && q < 4; ++q)
        for (int y = 2; y < 22; y += 3)
            for (int x = 2; x < 30; x += 3)
                worst = std::max(worst, Error(f0, 64, (q % 2) * 32 + x, (q / 2) * 24 + y, quads[q]));
    std::printf("NeuQuant worst channel error %d\n", worst);
    Check("NeuQuant frame within the quantiser's error", f0 != nullptr && worst <= 8);
    Image_Free(f0);

    uint8_t* f1 = ReadGIF_FrameToRGBA(bytes.data(), bytes.size(), 1, &w, &h);
    Check("pure red is palette index 224 (239, 15, 31)",
          f1 != nullptr && f1[0] == 239 && f1[1] == 15 && f1[2] == 31 && f1[(47 * 64 + 63) * 4] == 239);
    Image_Free(f1);

    uint8_t* f2 = ReadGIF_FrameToRGBA(bytes.data(), bytes.size(), 2, &w, &h);
    // Columns 48 on lie past the surface: the background (index 28: 15, 239, 31).
    Check("background past the edge", f2 != nullptr && f2[(10 * 64 + 50) * 4] == 15 &&
                                          f2[(10 * 64 + 50) * 4 + 1] == 239 && f2[(10 * 64 + 50) * 4 + 2] == 31);
    Check("the offset frame shows the surface's right half",
          f2 != nullptr && Error(f2, 64, 20, 10, 0x3CB41E) <= 40 && Error(f2, 64, 20, 30, 0xE6E6E6) <= 40);
    Image_Free(f2);
    Check("three frames only", ReadGIF_FrameToRGBA(bytes.data(), bytes.size(), 3, &w, &h) == nullptr);
    CallNumber("buffer_delete", {N(buffer)});

    // Ids: two open recordings are 0 and 1; a saved one's id is taken again.
    const double a = CallNumber("gif_open", {N(64), N(48)}), b = CallNumber("gif_open", {N(64), N(48)});
    Check("ids 0 and 1", a == 0 && b == 1);
    Check("saved to a file", CallNumber("gif_save", {N(a), S("anim.gif")}) == 0);
    Check("a saved id is reused", CallNumber("gif_open", {N(8), N(8)}) == 0);
    const int empty = int(CallNumber("gif_save_buffer", {N(b)}));
    const std::vector<uint8_t> none = BufferBytes(empty);
    Check("no frames: a GIF of the screen alone",
          none.size() > 6 && std::memcmp(none.data(), "GIF8", 4) == 0 &&
              ReadGIF_GetSize(none.data(), none.size(), &w, &h) && w == 64 && h == 48 &&
              ReadGIF_FrameToRGBA(none.data(), none.size(), 0, &w, &h) == nullptr);
    Check("gif_save of an empty slot", CallNumber("gif_save", {N(b), S("other.gif")}) == -1);
    try { // a script error: the game's code sees it as an exception
        CallNumber("gif_open", {N(8)});
        Check("too few arguments raise an error", false);
    } catch (const TBOVLException& e) {
        Check("too few arguments raise an error", true);
        std::printf("error: %s\n", e.message.c_str());
    }
    std::fflush(stdout);
}

void Nothing(TBObjectBase*, TBObjectBase*) {}

TEST(GifGame, SurfacesRecordedAndDecodedAgain)
{
    const GameFrame f = Game_Run(Game_OneDrawer("GifGame", 64, 48), {{"draw", Nothing}}, 1, Record);
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return;
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("check no frames: a GIF of the screen alone ok"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("gif_open: must specify dimensions for gif"), std::string::npos) << f.output;
}

TEST(NeuQuant, KeepsBlackWhiteAndTheFirstSampledColour)
{
    // One colour in every pixel: it is sampled first, so it stays as it is.
    std::vector<uint32_t> pixels(3000, 0xFF2A9C51u); // red 0x51, green 0x9C, blue 0x2A
    uint8_t palette[256 * 3];
    std::vector<uint8_t> indices(pixels.size());
    NeuQuant_Quantise(pixels.data(), int32_t(pixels.size()), palette, indices.data());
    bool black = false, white = false;
    for (int j = 0; j < 256; ++j) {
        black = black || (palette[j * 3] == 0 && palette[j * 3 + 1] == 0 && palette[j * 3 + 2] == 0);
        white = white || (palette[j * 3] == 255 && palette[j * 3 + 1] == 255 && palette[j * 3 + 2] == 255);
    }
    EXPECT_TRUE(black && white);
    const uint8_t* chosen = palette + indices[0] * 3;
    EXPECT_EQ(chosen[0], 0x51);
    EXPECT_EQ(chosen[1], 0x9C);
    EXPECT_EQ(chosen[2], 0x2A);
    for (uint8_t i : indices)
        EXPECT_EQ(i, indices[0]);
    // Sorted by green: the palette's greens never fall.
    for (int j = 1; j < 256; ++j)
        EXPECT_LE(palette[(j - 1) * 3 + 1], palette[j * 3 + 1]);
}

TEST(GifPalette, IndexOfAColour)
{
    EXPECT_EQ(GifPalette_Index(255, 0, 0), 224);
    EXPECT_EQ(GifPalette_Index(0, 255, 0), 28);
    EXPECT_EQ(GifPalette_Index(0, 0, 255), 3);
    EXPECT_EQ(GifPalette_Index(31, 32, 64), 4 + 1);
}

} // namespace gif_test
