// Shapes on the real OpenGL device, headless (llvmpipe), read back pixel by pixel.
#include "draw_support.h"
#include "gfx/pixel_colours.h"

namespace {

class PrimitivesGLTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Headless)) << "no headless OpenGL 3.3 device";
        ASSERT_EQ(Rec(), nullptr);
        ASSERT_TRUE(Start_Frame());
        Draw_ResetState();
        Draw_SetCurrentDepth(0);
        Draw_Clear(kBlue);
    }
    void TearDown() override
    {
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

} // namespace

TEST_F(PrimitivesGLTest, ShapesCoverTheirPixels)
{
    Draw_SetColour(0x0000FF);
    Draw_Rectangle(0, 0, 10, 10, false);          // pixels 0..10 both ways
    Draw_CircleColour(40, 20, 6, 0x00FF00, 0x00FF00, false); // centred on (41, 21)
    Draw_PrimitiveBegin(PR_TRIANGLEFAN);            // not moved by the offset
    const float corners[4][2] = {{20, 30}, {30, 30}, {30, 40}, {20, 40}};
    for (const auto& p : corners)
        Draw_VertexColour(p[0], p[1], 0xFFFFFF, 1);
    Draw_PrimitiveEnd();
    GR_Batch_Flush();

    const struct {
        int x, y;
        uint32_t want;
    } probes[] = {
        {0, 0, kRed},     {10, 10, kRed},    {10, 0, kRed},   {11, 5, kBlue},  {5, 11, kBlue},
        {41, 21, kGreen}, {36, 21, kGreen},  {46, 21, kGreen}, {48, 21, kBlue}, {41, 13, kBlue},
        {20, 30, kWhite}, {29, 39, kWhite},  {30, 35, kBlue},  {25, 40, kBlue}, {19, 35, kBlue},
    };
    for (const auto& p : probes)
        EXPECT_EQ(Pixel(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST_F(PrimitivesGLTest, HealthbarAndClearAlpha)
{
    // Upwards at 75: the lower three quarters in the blend half-way from middle to high.
    Draw_Healthbar(0, 0, 9, 39, 75, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 3, true, false);
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(4, 5), 0xFF000000u);  // the back
    EXPECT_EQ(Pixel(4, 12), 0xFF808000u); // the bar from y 10
    EXPECT_EQ(Pixel(4, 39), 0xFF808000u);
    EXPECT_EQ(Pixel(4, 41), kBlue);

    Draw_ClearAlpha(0x00FF00, 0.5f);
    EXPECT_EQ(Pixel(4, 12), 0x7F00FF00u);
}
