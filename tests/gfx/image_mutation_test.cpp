#include "gfx/image_mutation.h"

#include <gtest/gtest.h>

// A quick run of every decoder under seeded corruption; the full 10,000 a
// decoder run in the slow set (tests/gfx_slow).
TEST(ImageMutation, EveryDecoderDecodesOrFailsCleanly)
{
    for (MutatedFormat format : {MutatedFormat::PNG, MutatedFormat::GIF, MutatedFormat::JPEG, MutatedFormat::QOI,
                                 MutatedFormat::QOIPacked}) {
        SCOPED_TRACE(int(format));
        const int decoded = Mutation_Run(format, 1000, 0x5EED0000u + uint32_t(format) * 100000u);
        EXPECT_GT(decoded, 0) << "some corruptions still decode";
        EXPECT_LT(decoded, 1000) << "some corruptions are refused";
    }
}
