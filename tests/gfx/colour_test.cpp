#include "gfx/colour.h"

#include <gtest/gtest.h>

TEST(Colour, RGBToHSVTable)
{
    struct Case {
        uint32_t colour;
        float hue, saturation, value;
    };
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},       // red
        {0x00FF00, 85, 255, 255},      // green
        {0xFF0000, 170, 255, 255},     // blue
        {0x000000, 0, 0, 0},           // black
        {0xFFFFFF, 0, 0, 255},         // white
        {0x808080, 0, 0, 128},         // grey
        {0xFF00FF, 212.5f, 255, 255},  // magenta: hue 300 of 360
        {0xAB0000FF, 0, 255, 255},     // bits above 23 are ignored
        {0x000080, 0, 255, 128},       // dark red
    };
    for (const Case& c : cases) {
        const ColourHSV hsv = Colour_RGBToHSV(c.colour);
        EXPECT_FLOAT_EQ(hsv.hue, c.hue) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.value, c.value) << std::hex << c.colour;
    }
}

TEST(Colour, HSVToRGBTable)
{
    struct Case {
        ColourHSV hsv;
        uint32_t colour;
    };
    const Case cases[] = {
        {{0, 0, 128}, 0x808080},
        {{0, 255, 255}, 0x0000FF},
        {{85, 255, 255}, 0x00FF00},
        {{170, 255, 255}, 0xFF0000},
        {{255, 255, 255}, 0x0000FF},  // a full turn is red again
        {{42.5f, 255, 255}, 0x00FFFF}, // yellow
        {{0, 0, 0}, 0x000000},
        {{0, 0, 300}, 0xFFFFFF},      // above range: held at 255
        {{0, 0, -20}, 0x000000},      // below range: held at 0
        {{400, 255, 255}, 0x9600FF},  // past a turn: sextant 9 takes the last row (v, p, q)
    };
    for (const Case& c : cases)
        EXPECT_EQ(Colour_HSVToRGB(c.hsv), c.colour) << c.hsv.hue << "," << c.hsv.saturation << "," << c.hsv.value;
}

TEST(Colour, RoundTripWithinOneStep)
{
    for (uint32_t colour : {0x123456u, 0xFEDCBAu, 0x7F7F00u, 0x010203u, 0x00FF80u}) {
        const uint32_t back = Colour_HSVToRGB(Colour_RGBToHSV(colour));
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((back >> shift) & 0xFF), int((colour >> shift) & 0xFF), 1) << std::hex << colour;
    }
}

TEST(Colour, MergeRoundsHalfToEven)
{
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5), 0x808080u); // rint(127.5) = 128
    EXPECT_EQ(Colour_Merge(0x000000, 0x010101, 0.5), 0x000000u); // rint(0.5) = 0
    EXPECT_EQ(Colour_Merge(0x123456, 0xABCDEF, 0.0), 0x123456u);
    EXPECT_EQ(Colour_Merge(0x123456, 0xABCDEF, 1.0), 0xABCDEFu);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 0.25), 0x4000BFu);
    // Amounts outside 0..1 stay inside each channel.
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 2.0), 0x0000FFu);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0x000000, 2.0), 0x000000u);
}

TEST(Colour, ClampAndBytes)
{
    const ColourRGBF c = Colour_ClampRGB(-4.0f, 128.5f, 300.0f);
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.g, 128.5f);
    EXPECT_EQ(c.b, 255.0f);
    uint8_t bytes[3];
    Colour_ToBytes(bytes, 0x11, 0x22, 0x33);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(Colour_FromBytes(bytes), 0x332211u);
}
