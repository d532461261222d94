#include "gfx/bitmap.h"
#include "gfx/image_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A kind-7 TBitmap holding the given pixels.
std::unique_ptr<TBitmap> MakeTBitmap(int width, int height, const std::vector<uint32_t>& pixels)
{
    BitmapLoader loader(pixels.data(), width, height);
    return std::unique_ptr<TBitmap>(loader.GetBitmap(0));
}

std::unique_ptr<CBitmap32> FromPixels(int width, int height, const std::vector<uint32_t>& pixels)
{
    auto source = MakeTBitmap(width, height, pixels);
    return std::unique_ptr<CBitmap32>(CBitmap32::CBitmap32FromTBitmap(source.get(), false, false));
}

std::vector<uint32_t> PixelsOf(const CBitmap32& bitmap)
{
    return std::vector<uint32_t>(bitmap.Pixels(), bitmap.Pixels() + size_t(bitmap.GetWidth()) * bitmap.GetHeight());
}

} // namespace

// --- TBitmap -------------------------------------------------------------------

TEST(TBitmap, StrideByKind)
{
    const struct {
        int kind, width, stride;
    } cases[] = {{1, 12, 1}, {2, 5, 2}, {3, 7, 7}, {4, 3, 6}, {5, 3, 6}, {6, 3, 9}, {7, 3, 12}, {99, 3, 12}, {1, -9, -1}};
    for (const auto& c : cases) {
        TBitmap bitmap;
        bitmap.SetPixelKind(c.kind);
        EXPECT_EQ(bitmap.SetWidth(c.width), c.stride) << "kind " << c.kind << " width " << c.width;
    }
}

TEST(TBitmap, FirstLockMakesTheBlock)
{
    TBitmap bitmap;
    EXPECT_EQ(bitmap.ChangeCount(), -1);
    EXPECT_EQ(bitmap.GetPixelKind(), BITMAP_KIND_32BIT);
    bitmap.SetWidth(4);
    bitmap.SetHeight(3);
    EXPECT_EQ(bitmap.ChangeCount(), 1);
    uint8_t* row = nullptr;
    int stride = 0;
    uint8_t* pixels = bitmap.LockScanLine(2, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(bitmap.BlockSize(), 52u + 48u);
    EXPECT_EQ(pixels, bitmap.Block() + 52);
    EXPECT_EQ(row, pixels + 32);
    EXPECT_EQ(stride, 16);
    EXPECT_EQ(Get32(bitmap.Block() + BITMAP_OFFSET_PIXELS), 52u);
    // The same block on later locks; rows outside the image have no pointer.
    EXPECT_EQ(bitmap.LockScanLine(0, &row, nullptr), pixels);
    EXPECT_EQ(row, pixels);
    bitmap.LockScanLine(3, &row, nullptr);
    EXPECT_EQ(row, nullptr);
    bitmap.LockScanLine(-1, &row, nullptr);
    EXPECT_EQ(row, nullptr);
    // Growing after the block was made: rows beyond the block have no pointer.
    bitmap.SetHeight(10);
    bitmap.LockScanLine(3, &row, nullptr);
    EXPECT_EQ(row, nullptr);
    bitmap.LockScanLine(2, &row, nullptr);
    EXPECT_EQ(row, pixels + 32);
}

TEST(TBitmap, AssignCopiesTheBlockAndDerivesTheKind)
{
    const struct {
        int kind, expectedKind;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
    for (const auto& c : cases) {
        TBitmap source;
        source.SetPixelKind(c.kind);
        source.SetWidth(8);
        source.SetHeight(2);
        uint8_t* row = nullptr;
        source.LockScanLine(1, &row, nullptr);
        ASSERT_NE(row, nullptr);
        row[0] = 0xAB;
        TBitmap copy;
        copy.Assign(&source);
        EXPECT_EQ(copy.GetPixelKind(), c.expectedKind);
        EXPECT_EQ(copy.GetWidth(), 8);
        EXPECT_EQ(copy.GetHeight(), 2);
        EXPECT_EQ(copy.BlockSize(), source.BlockSize());
        EXPECT_NE(copy.Block(), source.Block());
        copy.LockScanLine(1, &row, nullptr);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[0], 0xAB);
    }
    // A source without a block gives its size and no image.
    TBitmap empty, target;
    empty.SetWidth(5);
    target.Assign(&empty);
    EXPECT_EQ(target.GetWidth(), 5);
    EXPECT_EQ(target.Block(), nullptr);
    target.Assign(&target); // no effect on itself
    EXPECT_EQ(target.GetWidth(), 5);
}

TEST(TBitmap, AttachBlockChecksTheRowsFit)
{
    BitmapLoader loader(std::vector<uint32_t>(6, 0x01020304).data(), 3, 2);
    std::unique_ptr<TBitmap> bitmap(loader.GetBitmap(0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 3);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    uint8_t* row = nullptr;
    bitmap->LockScanLine(1, &row, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Get32(row + 8), 0x01020304u);

    // A header that claims more rows than the block holds gives no rows.
    auto* block = static_cast<uint8_t*>(Image_Alloc(52 + 8, true));
    block[BITMAP_OFFSET_PIXELS] = 52;
    block[BITMAP_OFFSET_WIDTH] = 100;
    block[BITMAP_OFFSET_HEIGHT] = 100;
    TBitmap lying;
    EXPECT_EQ(lying.AttachBlock(block, 60), 400);
    EXPECT_EQ(lying.LockScanLine(0, &row, nullptr), nullptr);
    EXPECT_EQ(row, nullptr);
}

TEST(BitmapLoader, OneImageAndItsHeader)
{
    const std::vector<uint32_t> pixels = {1, 2, 3, 4, 5, 6};
    BitmapLoader loader(pixels.data(), 2, 3);
    EXPECT_FALSE(loader.HasFrames());
    EXPECT_EQ(loader.GetCount(), 1);
    EXPECT_EQ(loader.GetBitmap(1), nullptr);
    EXPECT_EQ(loader.GetBitmap(-1), nullptr);
    std::unique_ptr<TBitmap> bitmap(loader.GetBitmap(0));
    ASSERT_NE(bitmap, nullptr);
    const uint8_t* block = bitmap->Block();
    EXPECT_EQ(Get32(block + BITMAP_OFFSET_PIXELS), 52u);
    EXPECT_EQ(Get32(block + BITMAP_OFFSET_INFO), 40u);
    EXPECT_EQ(Get32(block + BITMAP_OFFSET_WIDTH), 2u);
    EXPECT_EQ(Get32(block + BITMAP_OFFSET_HEIGHT), 3u);
    EXPECT_EQ(block[BITMAP_OFFSET_PLANES], 1);
    EXPECT_EQ(block[BITMAP_OFFSET_BITS], 32);
    EXPECT_EQ(Get32(block + BITMAP_OFFSET_COMPRESSION), 0u);
    EXPECT_EQ(0, std::memcmp(block + 52, pixels.data(), 24));
    EXPECT_EQ(bitmap->GetPixelKind(), BITMAP_KIND_32BIT);

    BitmapLoader none(nullptr, 2, 3), flat(pixels.data(), 0, 3);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(flat.GetBitmap(0), nullptr);
}

// --- CBitmap32 ----------------------------------------------------------------

TEST(CBitmap32, SizedFillsWithOpaqueColour)
{
    std::unique_ptr<CBitmap32> bitmap(CBitmap32::CBitmap32Sized(2, 0, 0x102030));
    ASSERT_TRUE(bitmap->IsValid());
    EXPECT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetHeight(), 1);
    EXPECT_EQ(bitmap->GetPixelBlock()->byteSize, 8u);
    EXPECT_EQ(PixelsOf(*bitmap), (std::vector<uint32_t>{PackRgba(0x10, 0x20, 0x30, 255), PackRgba(0x10, 0x20, 0x30, 255)}));
}

TEST(CBitmap32, ConversionsFromTBitmapByKind)
{
    const std::vector<uint32_t> pixels = {PackRgba(1, 2, 3, 4), PackRgba(5, 6, 7, 0), PackRgba(9, 10, 11, 12), PackRgba(13, 14, 15, 16)};
    auto source = MakeTBitmap(2, 2, pixels);

    // The general conversion takes three bytes a pixel and makes it opaque; the kind-7 one keeps alpha.
    CBitmap32 opaque(source.get(), false, false);
    ASSERT_TRUE(opaque.IsValid());
    EXPECT_EQ(PixelsOf(opaque)[1], PackRgba(5, 6, 7, 255));
    std::unique_ptr<CBitmap32> kept(CBitmap32::CBitmap32FromTBitmap(source.get(), false, false));
    EXPECT_EQ(PixelsOf(*kept), pixels);
    std::unique_ptr<CBitmap32> options(CBitmap32::CBitmap32FromTBitmapOptions(source.get(), false, false, true));
    EXPECT_EQ(PixelsOf(*options), pixels);
    options.reset(CBitmap32::CBitmap32FromTBitmapOptions(source.get(), false, false, false));
    EXPECT_EQ(PixelsOf(*options)[1], PackRgba(5, 6, 7, 255));

    // Kind 6: three bytes a pixel, rows unpadded.
    TBitmap rgb;
    rgb.SetPixelKind(BITMAP_KIND_24BIT);
    rgb.SetWidth(3);
    rgb.SetHeight(1);
    uint8_t* row = nullptr;
    rgb.LockScanLine(0, &row, nullptr);
    for (int i = 0; i < 9; ++i)
        row[i] = uint8_t(10 + i);
    std::unique_ptr<CBitmap32> fromRows(CBitmap32::CBitmap32FromRows(&rgb, false, false));
    EXPECT_EQ(PixelsOf(*fromRows), (std::vector<uint32_t>{PackRgba(10, 11, 12, 255), PackRgba(13, 14, 15, 255), PackRgba(16, 17, 18, 255)}));
    std::unique_ptr<CBitmap32> notKind7(CBitmap32::CBitmap32FromTBitmap(&rgb, false, false));
    EXPECT_FALSE(notKind7->IsValid());

    // Other kinds go through a copy, which keeps their kind: no valid result.
    TBitmap grey;
    grey.SetPixelKind(BITMAP_KIND_8BIT);
    grey.SetWidth(4);
    grey.SetHeight(1);
    grey.LockScanLine(0, nullptr, nullptr);
    EXPECT_FALSE(CBitmap32(&grey, false, false).IsValid());
    EXPECT_FALSE(CBitmap32(nullptr, false, false).IsValid());
    std::unique_ptr<CBitmap32> none(CBitmap32::CBitmap32FromTBitmap(nullptr, false, false));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->Pixels(), nullptr);
}

TEST(CBitmap32, RemoveBackgroundClearsTheKeyAndBleedsNeighbours)
{
    const uint32_t magenta = PackRgba(255, 0, 255, 255), red = PackRgba(200, 0, 0, 255), blue = PackRgba(0, 0, 200, 255);
    // 2 x 2: the bottom-left pixel is the key.
    auto source = MakeTBitmap(2, 2, {magenta, red, magenta, blue});
    std::unique_ptr<CBitmap32> bitmap(CBitmap32::CBitmap32FromTBitmap(source.get(), true, false));
    const auto p = PixelsOf(*bitmap);
    EXPECT_EQ(p[0], PackRgba(200, 0, 0, 0)) << "takes its right neighbour";
    EXPECT_EQ(p[1], red);
    EXPECT_EQ(p[2], PackRgba(0, 0, 200, 0)) << "takes its right neighbour";
    EXPECT_EQ(p[3], blue);

    // Left before right before up before down; no opaque neighbour keeps the colour.
    auto row = MakeTBitmap(4, 1, {magenta, red, magenta, blue});
    bitmap.reset(CBitmap32::CBitmap32FromTBitmap(row.get(), true, false));
    EXPECT_EQ(PixelsOf(*bitmap)[2], PackRgba(200, 0, 0, 0));
    auto all = MakeTBitmap(2, 1, {magenta, magenta});
    bitmap.reset(CBitmap32::CBitmap32FromTBitmap(all.get(), true, false));
    EXPECT_EQ(PixelsOf(*bitmap)[0], PackRgba(255, 0, 255, 0));
}

TEST(CBitmap32, SmoothingLowersAlphaAroundTransparentPixels)
{
    const uint32_t o = PackRgba(50, 60, 70, 255), t = PackRgba(50, 60, 70, 0);
    auto source = MakeTBitmap(3, 3, {o, o, o, o, t, o, o, o, o});
    std::unique_ptr<CBitmap32> bitmap(CBitmap32::CBitmap32FromTBitmap(source.get(), false, true));
    const auto p = PixelsOf(*bitmap);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p[i] >> 24, i == 4 ? 0u : 0xDFu) << i;

    // A pixel brought to 0 counts as transparent when the scan reaches it.
    const uint32_t low = PackRgba(1, 1, 1, 0x20);
    source = MakeTBitmap(3, 1, {t, low, o});
    bitmap.reset(CBitmap32::CBitmap32FromTBitmap(source.get(), false, true));
    EXPECT_EQ(PixelsOf(*bitmap)[1] >> 24, 0u);
    EXPECT_EQ(PixelsOf(*bitmap)[2] >> 24, 0xDFu);
    // Below 0x20 nothing is taken.
    source = MakeTBitmap(2, 1, {t, PackRgba(1, 1, 1, 0x1F)});
    bitmap.reset(CBitmap32::CBitmap32FromTBitmap(source.get(), false, true));
    EXPECT_EQ(PixelsOf(*bitmap)[1] >> 24, 0x1Fu);
}

TEST(CBitmap32, OpaqueBounds)
{
    std::vector<uint32_t> pixels(6 * 8, 0);
    pixels[5 * 6 + 2] = PackRgba(1, 1, 1, 1);
    auto one = FromPixels(6, 8, pixels);
    const CBitmap32Rect r = one->GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}), (std::vector<float>{2, 5, 2, 5}));

    pixels[1 * 6 + 4] = PackRgba(0, 0, 0, 9);
    const CBitmap32Rect two = FromPixels(6, 8, pixels)->GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{two.left, two.top, two.right, two.bottom}), (std::vector<float>{2, 1, 4, 5}));

    const CBitmap32Rect none = FromPixels(6, 8, std::vector<uint32_t>(48, PackRgba(9, 9, 9, 0)))->GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{none.left, none.top, none.right, none.bottom}), (std::vector<float>{5, 7, 0, 0}));
    const CBitmap32Rect invalid = CBitmap32().GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{invalid.left, invalid.top, invalid.right, invalid.bottom}), (std::vector<float>{0, 0, 0, 0}));
}

TEST(CBitmap32, PartsCopiesAndAssign)
{
    std::vector<uint32_t> pixels(100);
    for (int i = 0; i < 100; ++i)
        pixels[i] = uint32_t(i);
    auto source = FromPixels(10, 10, pixels);

    const struct {
        int x, y, w, h;
        bool valid;
    } cases[] = {{8, 8, 3, 3, false}, {8, 8, 2, 2, true}, {-1, 0, 2, 2, false}, {0, 0, 10, 10, true},
                 {3, 4, 0, 0, true},  {0, 9, 1, 2, false}, {2, 2, -1, 3, false}};
    for (const auto& c : cases) {
        std::unique_ptr<CBitmap32> part(CBitmap32::CBitmap32Part(source.get(), c.x, c.y, c.w, c.h));
        EXPECT_EQ(part->IsValid(), c.valid) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    std::unique_ptr<CBitmap32> part(CBitmap32::CBitmap32Part(source.get(), 3, 4, 2, 3));
    EXPECT_EQ(PixelsOf(*part), (std::vector<uint32_t>{43, 44, 53, 54, 63, 64}));
    CBitmap32 invalid;
    std::unique_ptr<CBitmap32> ofInvalid(CBitmap32::CBitmap32Part(&invalid, 0, 0, 0, 0));
    EXPECT_FALSE(ofInvalid->IsValid());

    std::unique_ptr<CBitmap32> copy(CBitmap32::CBitmap32Copy(part.get()));
    EXPECT_EQ(PixelsOf(*copy), PixelsOf(*part));
    EXPECT_NE(copy->Pixels(), part->Pixels());
    std::unique_ptr<CBitmap32> copyOfInvalid(CBitmap32::CBitmap32Copy(&invalid));
    EXPECT_FALSE(copyOfInvalid->IsValid());
    EXPECT_EQ(copyOfInvalid->Pixels(), nullptr);

    copy->Assign(source.get());
    EXPECT_EQ(copy->GetWidth(), 10);
    EXPECT_EQ(copy->GetPixelBlock()->byteSize, 400u);
    EXPECT_EQ(PixelsOf(*copy), pixels);
    copy->Assign(copy.get());
    EXPECT_EQ(PixelsOf(*copy), pixels);
}

TEST(CBitmap32, ToTBitmapCopiesEveryByte)
{
    const std::vector<uint32_t> pixels = {PackRgba(1, 2, 3, 4), PackRgba(5, 6, 7, 8), PackRgba(9, 10, 11, 0)};
    auto bitmap = FromPixels(3, 1, pixels);
    std::unique_ptr<TBitmap> out(bitmap->ToTBitmap());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPixelKind(), BITMAP_KIND_32BIT);
    EXPECT_EQ(out->GetWidth(), 3);
    uint8_t* row = nullptr;
    out->LockScanLine(0, &row, nullptr);
    EXPECT_EQ(0, std::memcmp(row, pixels.data(), 12));
    EXPECT_EQ(CBitmap32().ToTBitmap(), nullptr);
}

TEST(CBitmap32, SetAlphaFromTheOthersBrightness)
{
    auto target = FromPixels(3, 1, {PackRgba(9, 9, 9, 255), PackRgba(9, 9, 9, 10), PackRgba(9, 9, 9, 255)});
    auto mask = FromPixels(2, 2, {PackRgba(30, 60, 91, 0), PackRgba(255, 255, 255, 0), 0, 0});
    target->SetAlphaFrom(mask.get());
    const auto p = PixelsOf(*target);
    EXPECT_EQ(p[0] >> 24, 60u);  // (30 + 60 + 91) / 3, truncated
    EXPECT_EQ(p[1] >> 24, 10u);  // its own alpha is smaller
    EXPECT_EQ(p[2] >> 24, 255u); // outside the common area
    EXPECT_EQ(p[0] & 0xFFFFFF, PackRgba(9, 9, 9, 0));
    target->SetAlphaFrom(nullptr); // nothing happens
}

TEST(CBitmap32, NearestNeighbourResize)
{
    std::vector<uint32_t> pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = uint32_t(i);
    auto bitmap = FromPixels(4, 4, pixels);
    Bitmap32_Resize(bitmap.get(), 2, 2);
    EXPECT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetPixelBlock()->byteSize, 16u);
    EXPECT_EQ(PixelsOf(*bitmap), (std::vector<uint32_t>{0, 2, 8, 10}));
    Bitmap32_Resize(bitmap.get(), 3, 1);
    EXPECT_EQ(PixelsOf(*bitmap), (std::vector<uint32_t>{0, 0, 2}));
    const uint32_t* before = bitmap->Pixels();
    Bitmap32_Resize(bitmap.get(), 3, 1); // unchanged size
    Bitmap32_Resize(bitmap.get(), 0, 5); // no size below 1
    EXPECT_EQ(bitmap->Pixels(), before);
    CBitmap32 invalid;
    Bitmap32_Resize(&invalid, 2, 2);
    EXPECT_FALSE(invalid.IsValid());
}

// The row stretch against the plain resize of a one-row picture: every
// factor with and without its four-at-a-time path, rows shorter than four
// pixels, whole fours and fours with some left over, written into one row
// and into several rows apart, and nothing written past a stretched row.
TEST(CBitmap32, WidenedRowsAreTheResizedRow)
{
    constexpr uint32_t kGuard = 0xDEADBEEFu;
    constexpr size_t kGap = 4; // guarded pixels after each row
    for (int times : {1, 2, 3, 4, 5, 7})
        for (int count : {1, 2, 3, 4, 5, 7, 8, 13})
            for (int rows : {1, 2, 3, 4}) {
                std::vector<uint32_t> row(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                    row[size_t(i)] = PackRgba(uint8_t(i), uint8_t(200 - i), uint8_t(i * 7), uint8_t(255 - i * 3));
                auto plain = FromPixels(count, 1, row);
                Bitmap32_Resize(plain.get(), count * times, 1);
                const size_t width = size_t(count * times), pitch = width + kGap;
                std::vector<uint32_t> widened(pitch * size_t(rows), kGuard);
                if (rows == 1)
                    Pixels_WidenRow(row.data(), count, times, widened.data());
                else
                    Pixels_WidenRow(row.data(), count, times, widened.data(), rows, pitch);
                for (int r = 0; r < rows; ++r) {
                    const auto at = widened.begin() + std::ptrdiff_t(size_t(r) * pitch);
                    EXPECT_EQ(std::vector<uint32_t>(at, at + std::ptrdiff_t(width)), PixelsOf(*plain))
                        << count << " pixels, " << times << " times, row " << r << " of " << rows;
                    EXPECT_EQ(std::vector<uint32_t>(at + std::ptrdiff_t(width), at + std::ptrdiff_t(pitch)),
                              std::vector<uint32_t>(kGap, kGuard))
                        << count << " pixels, " << times << " times, row " << r << " of " << rows;
                }
            }
}

// The normal blend and the multiply of a row blend each pixel as the blend
// of that pixel alone does (one at a time: no lanes): rows of 1 to 21
// pixels, so that eights, fours and pixels left over each take their share,
// at every offset of a run of every colour and alpha over colours under
// them, and nothing written past the row; so do rows under one pixel (a
// tint) of every colour and alpha.
TEST(CBitmap32, BlendedRowsAreTheirPixelsBlendedOneByOne)
{
    constexpr uint32_t kGuard = 0xDEADBEEFu;
    std::vector<uint32_t> above(65536), under(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint32_t c = i & 255, a = i >> 8, d = (i * 2654435761u) >> 8;
        above[i] = c | (255 - c) << 8 | ((c * 7) & 255) << 16 | a << 24;
        under[i] = d;
    }
    // Rows of count pixels of under at every offset, each blended whole
    // (row(at, pixels)) and a pixel at a time (pixel(at, i, pixel)): the rows that differ.
    auto wrongRows = [&](int count, auto row, auto pixel) {
        size_t wrong = 0;
        for (size_t at = 0; at + size_t(count) <= above.size(); at += size_t(count)) {
            std::vector<uint32_t> whole(under.begin() + std::ptrdiff_t(at), under.begin() + std::ptrdiff_t(at) + count);
            whole.push_back(kGuard);
            std::vector<uint32_t> one(whole);
            row(at, whole.data());
            for (int i = 0; i < count; ++i) pixel(at, size_t(i), one.data() + i);
            wrong += whole != one;
        }
        return wrong;
    };
    for (auto blend : {Pixels_BlendNormal, Pixels_BlendMultiply})
        for (int count = 1; count <= 21; ++count)
            EXPECT_EQ(wrongRows(count, [&](size_t at, uint32_t* to) { blend(above.data() + at, to, count); },
                                [&](size_t at, size_t i, uint32_t* to) { blend(above.data() + at + i, to, 1); }),
                      0u)
                << count << " pixels a row" << (blend == Pixels_BlendNormal ? "" : ", multiplied");
    // The same with one pixel over the whole row (a tint), each pixel of
    // the table in turn, against the row blend of a pixel at a time.
    const struct {
        void (*one)(uint32_t, uint32_t*, int);
        void (*row)(const uint32_t*, uint32_t*, int);
        const char* what;
    } kTints[] = {{Pixels_BlendNormalOne, Pixels_BlendNormal, ""},
                  {Pixels_BlendMultiplyOne, Pixels_BlendMultiply, ", multiplied"}};
    for (const auto& t : kTints)
        for (int count = 1; count <= 21; ++count)
            EXPECT_EQ(wrongRows(count, [&](size_t at, uint32_t* to) { t.one(above[at], to, count); },
                                [&](size_t at, size_t, uint32_t* to) { t.row(&above[at], to, 1); }),
                      0u)
                << count << " pixels a row under one pixel" << t.what;
}
