// The built-in image table of the program: its layout, the images it hands
// out as textures, the address test, and a damaged table refused.
#include "gfx/builtin_images.h"

#include "gfx/gr_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t WordAt(const unsigned char* table, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, table + at, 4);
    return v;
}

class BuiltinImagesTest : public ::testing::Test {
protected:
    void SetUp() override { BuiltinImages_Register(kBuiltinImageTable, kBuiltinImageTableSize); }
    void TearDown() override { BuiltinImages_Register(kBuiltinImageTable, kBuiltinImageTableSize); }

    // The alpha of a "RAW " image's pixel.
    static int AlphaAt(int32_t n, int x, int y)
    {
        const unsigned char* image = kBuiltinImageTable + WordAt(kBuiltinImageTable, 8 + 8 * uint32_t(n));
        const int32_t width = int32_t(WordAt(image, 4));
        return image[16 + (size_t(y) * size_t(width) + size_t(x)) * 4 + 3];
    }
};

TEST_F(BuiltinImagesTest, SeventeenImagesFromOffset256OnTheirBoundaries)
{
    ASSERT_EQ(BuiltinImages_Count(), 17);
    for (uint32_t n = 0; n < 17; ++n) {
        const uint32_t size = WordAt(kBuiltinImageTable, 4 + 8 * n), offset = WordAt(kBuiltinImageTable, 8 + 8 * n);
        EXPECT_GE(offset, 256u) << n;
        EXPECT_EQ(offset % 128, 0u) << n;
        EXPECT_LE(uint64_t(offset) + size, kBuiltinImageTableSize) << n;
        const bool png = n == 16;
        EXPECT_EQ(std::memcmp(kBuiltinImageTable + offset, png ? "\x89PNG" : "RAW ", 4), 0) << n;
    }
    const struct {
        int32_t n, width, height;
    } sizes[] = {{0, 64, 64}, {1, 64, 64}, {14, 64, 64}, {15, 256, 128}, {16, 64, 64}};
    for (const auto& s : sizes) {
        GRTexture* t = BuiltinImage_Load(s.n);
        ASSERT_NE(t, nullptr) << s.n;
        EXPECT_EQ(t->width, s.width) << s.n;
        EXPECT_EQ(t->height, s.height) << s.n;
        EXPECT_FALSE(t->pendingOwned) << "the table's bytes are never freed";
        GR_Texture_Free(t);
    }
    EXPECT_EQ(BuiltinImage_Load(17), nullptr) << "past the table: no image";
}

// Particle shape s is image s + 1; a few pixels show each is its shape.
TEST_F(BuiltinImagesTest, TheParticleShapesLookLikeTheirNames)
{
    const struct {
        const char* shape;
        int32_t n, x, y, alpha;
    } cases[] = {
        {"pixel centre", 1, 32, 32, 255}, {"pixel off centre", 1, 40, 32, 0},
        {"disk centre", 2, 32, 32, 255},  {"disk corner", 2, 2, 2, 0},
        {"square corner", 3, 0, 0, 255},  {"line end", 4, 32, 2, 0},
        {"line middle", 4, 32, 32, 255},  {"circle centre", 6, 32, 32, 0},
        {"circle rim", 6, 60, 32, 255},   {"ring centre", 7, 32, 32, 0},
        {"ring band", 7, 54, 32, 255},    {"sphere corner", 8, 0, 0, 0},
        {"snow arm", 14, 50, 32, 255},    {"snow between arms", 14, 44, 44, 0},
    };
    for (const auto& c : cases) {
        const int alpha = AlphaAt(c.n, c.x, c.y);
        if (c.alpha == 255)
            EXPECT_GT(alpha, 200) << c.shape;
        else
            EXPECT_LT(alpha, 30) << c.shape;
    }
}

TEST_F(BuiltinImagesTest, AddressesInsideTheTable)
{
    const unsigned char* first = kBuiltinImageTable + WordAt(kBuiltinImageTable, 12);
    EXPECT_TRUE(BuiltinImages_Contains(first));
    EXPECT_TRUE(BuiltinImages_Contains(kBuiltinImageTable));
    EXPECT_FALSE(BuiltinImages_Contains(kBuiltinImageTable - 1));
    EXPECT_FALSE(BuiltinImages_Contains(kBuiltinImageTable + kBuiltinImageTableSize));
}

TEST_F(BuiltinImagesTest, ATableWhoseEntriesLeaveItIsNotKept)
{
    std::vector<unsigned char> bad(kBuiltinImageTable, kBuiltinImageTable + kBuiltinImageTableSize);
    const uint32_t past = uint32_t(bad.size()) - 10;
    std::memcpy(&bad[8 + 8 * 3], &past, 4); // image 3 starts 10 bytes before the end
    BuiltinImages_Register(bad.data(), uint32_t(bad.size()));
    EXPECT_EQ(BuiltinImages_Count(), 0);
    EXPECT_EQ(BuiltinImage_Load(0), nullptr);
    EXPECT_FALSE(BuiltinImages_Contains(bad.data() + 300));
    const uint32_t many = 1u << 30;
    std::memcpy(bad.data(), &many, 4);
    BuiltinImages_Register(bad.data(), uint32_t(bad.size()));
    EXPECT_EQ(BuiltinImages_Count(), 0);
}

} // namespace
