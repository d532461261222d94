#include "gfx/image_mutation.h"

#include <gtest/gtest.h>

// 10,000 seeded corruptions of each decoder's fixtures: each decodes or fails
// cleanly under the sanitizers.
TEST(ImageMutationFull, TenThousandCorruptionsADecoder)
{
    for (MutatedFormat format : {MutatedFormat::PNG, MutatedFormat::GIF, MutatedFormat::JPEG, MutatedFormat::QOI,
                                 MutatedFormat::QOIPacked}) {
        SCOPED_TRACE(int(format));
        const int decoded = Mutation_Run(format, 10000, 0xC0DE0000u + uint32_t(format) * 1000000u);
        EXPECT_GT(decoded, 0);
        EXPECT_LT(decoded, 10000);
    }
}
