// Bitmaps: TBitmap over a BMP-style block, the one-image loader, and the
// 32-bit working bitmap of sprites made at run time.
#include "gfx/bitmap.h"
#include "gfx/image_codec.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Bits per pixel by kind (index 0 stands for any unknown kind): as the header
// records them, and as the rows are laid out (15-bit pixels take 16 bits).
constexpr int kHeaderBits[8] = {32, 1, 4, 8, 15, 16, 24, 32};
constexpr int kRowBits[8] = {32, 1, 4, 8, 16, 16, 24, 32};

int Bitmap_KindIndex(int kind) { return kind >= 1 && kind <= 7 ? kind : 0; }

int Bitmap_Stride(int kind, int width)
{
    const int64_t stride = int64_t(width) * kRowBits[Bitmap_KindIndex(kind)] / 8; // toward zero
    return int(std::clamp<int64_t>(stride, INT_MIN, INT_MAX));
}

int Bitmap_KindFromBits(uint32_t bits)
{
    for (int kind = 1; kind <= 7; ++kind)
        if (uint32_t(kHeaderBits[kind]) == bits)
            return kind;
    return BITMAP_KIND_32BIT;
}

uint32_t Bitmap_Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t Bitmap_Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

void Bitmap_Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void Bitmap_Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A new zeroed block of the given pixel bytes behind a full header. Null when
// it would not fit the 32-bit block size.
uint8_t* Bitmap_MakeBlock(int width, int height, int kind, int64_t pixelBytes, uint32_t* size)
{
    const int64_t total = int64_t(BITMAP_HEADER_SIZE) + std::max<int64_t>(pixelBytes, 0);
    if (total > int64_t(UINT32_MAX))
        return nullptr;
    auto* block = static_cast<uint8_t*>(Image_Alloc(size_t(total), true));
    if (!block)
        return nullptr;
    Bitmap_Put32(block + BITMAP_OFFSET_PIXELS, BITMAP_HEADER_SIZE);
    Bitmap_Put32(block + BITMAP_OFFSET_INFO, 40);
    Bitmap_Put32(block + BITMAP_OFFSET_WIDTH, uint32_t(width));
    Bitmap_Put32(block + BITMAP_OFFSET_HEIGHT, uint32_t(height));
    Bitmap_Put16(block + BITMAP_OFFSET_PLANES, 1);
    Bitmap_Put16(block + BITMAP_OFFSET_BITS, uint32_t(kHeaderBits[Bitmap_KindIndex(kind)]));
    Bitmap_Put32(block + BITMAP_OFFSET_COMPRESSION, 0);
    *size = uint32_t(total);
    return block;
}

uint8_t* Bitmap_CopyBlock(const uint8_t* block, uint32_t size)
{
    auto* copy = static_cast<uint8_t*>(Image_Alloc(size, false));
    if (copy)
        std::memcpy(copy, block, size);
    return copy;
}

} // namespace

// --- TBitmap ------------------------------------------------------------------

TBitmap::~TBitmap()
{
    Image_Free(block_);
}

void TBitmap::Changed()
{
    ++changeCount_;
}

int TBitmap::SetWidth(int width)
{
    width_ = width;
    Changed();
    return stride_ = Bitmap_Stride(kind_, width_);
}

int TBitmap::SetHeight(int height)
{
    height_ = height;
    Changed();
    return stride_ = Bitmap_Stride(kind_, width_);
}

int TBitmap::SetPixelKind(int kind)
{
    kind_ = kind;
    Changed();
    return stride_ = Bitmap_Stride(kind_, width_);
}

void TBitmap::FindPixels()
{
    pixels_ = nullptr;
    if (!block_ || blockSize_ < BITMAP_HEADER_SIZE || width_ < 0 || height_ < 0 || stride_ < 0)
        return;
    const uint64_t offset = Bitmap_Get32(block_ + BITMAP_OFFSET_PIXELS);
    if (offset + uint64_t(stride_) * uint64_t(height_) <= blockSize_)
        pixels_ = block_ + offset;
}

uint8_t* TBitmap::LockScanLine(int row, uint8_t** rowPointer, int* stride)
{
    if (!block_) {
        const int64_t bytes = stride_ > 0 && height_ > 0 ? int64_t(stride_) * height_ : 0;
        block_ = Bitmap_MakeBlock(width_, height_, kind_, bytes, &blockSize_);
        pixels_ = block_ ? block_ + BITMAP_HEADER_SIZE : nullptr;
    }
    if (stride)
        *stride = stride_;
    if (rowPointer) {
        // Only a row that lies inside the block: the size may have changed since it was made.
        const bool inside = pixels_ && row >= 0 && row < height_ && stride_ >= 0 &&
                            uint64_t(pixels_ - block_) + (uint64_t(row) + 1) * uint64_t(stride_) <= blockSize_;
        *rowPointer = inside ? pixels_ + size_t(row) * size_t(stride_) : nullptr;
    }
    return pixels_;
}

void TBitmap::Assign(IBitmap* other)
{
    if (!other || other == this)
        return;
    FreeImage();
    width_ = other->GetWidth();
    height_ = other->GetHeight();
    auto* source = dynamic_cast<TBitmap*>(other);
    if (!source || !source->block_) {
        Changed();
        return;
    }
    block_ = Bitmap_CopyBlock(source->block_, source->blockSize_);
    blockSize_ = block_ ? source->blockSize_ : 0;
    if (block_ && blockSize_ >= BITMAP_HEADER_SIZE) {
        width_ = int(Bitmap_Get32(block_ + BITMAP_OFFSET_WIDTH));
        height_ = int(Bitmap_Get32(block_ + BITMAP_OFFSET_HEIGHT));
        kind_ = Bitmap_KindFromBits(Bitmap_Get16(block_ + BITMAP_OFFSET_BITS));
    }
    Changed();
    stride_ = Bitmap_Stride(kind_, width_);
    FindPixels();
}

void TBitmap::FreeImage()
{
    Image_Free(block_);
    block_ = pixels_ = nullptr;
    blockSize_ = 0;
    Changed();
}

int TBitmap::AttachBlock(uint8_t* block, uint32_t size)
{
    if (block != block_)
        Image_Free(block_);
    block_ = block;
    blockSize_ = block ? size : 0;
    const bool header = block && size >= BITMAP_HEADER_SIZE;
    width_ = header ? int(Bitmap_Get32(block + BITMAP_OFFSET_WIDTH)) : 0;
    height_ = header ? int(Bitmap_Get32(block + BITMAP_OFFSET_HEIGHT)) : 0;
    kind_ = BITMAP_KIND_32BIT;
    stride_ = Bitmap_Stride(kind_, width_);
    Changed();
    FindPixels();
    return stride_;
}

// --- BitmapLoader ---------------------------------------------------------------

BitmapLoader::BitmapLoader(const void* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    const int64_t bytes = int64_t(width) * height * 4;
    block_ = Bitmap_MakeBlock(width, height, BITMAP_KIND_32BIT, bytes, &blockSize_);
    if (!block_)
        return;
    std::memcpy(block_ + BITMAP_HEADER_SIZE, pixels, size_t(bytes));
    count_ = 1;
}

BitmapLoader::~BitmapLoader()
{
    Image_Free(block_);
}

TBitmap* BitmapLoader::GetBitmap(int index)
{
    if (index < 0 || index >= count_)
        return nullptr;
    uint8_t* copy = Bitmap_CopyBlock(block_, blockSize_);
    if (!copy)
        return nullptr;
    auto* bitmap = new TBitmap;
    bitmap->AttachBlock(copy, blockSize_);
    return bitmap;
}

// --- CBitmap32 ------------------------------------------------------------------

namespace {

inline uint32_t Pixel_Alpha(uint32_t p) { return p >> 24; }
inline bool Pixel_Opaque(uint32_t p) { return Pixel_Alpha(p) != 0; }
inline uint32_t Pixel_WithAlpha(uint32_t p, uint32_t alpha) { return (p & 0x00FFFFFFu) | alpha << 24; }
inline uint32_t Pixel_FromBytes(const uint8_t* b, uint32_t alpha)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | alpha << 24;
}

} // namespace

CBitmap32::~CBitmap32()
{
    Release();
}

void CBitmap32::Release()
{
    Image_Free(block_.pixels);
    block_ = {0, nullptr};
    valid_ = false;
    width_ = height_ = 0;
}

bool CBitmap32::Allocate(int width, int height)
{
    Release();
    if (width < 0 || height < 0 || int64_t(width) * height * 4 > int64_t(INT32_MAX))
        return false;
    const uint32_t bytes = uint32_t(width) * uint32_t(height) * 4;
    if (bytes) {
        block_.pixels = static_cast<uint32_t*>(Image_Alloc(bytes, true));
        if (!block_.pixels)
            return false;
    }
    block_.byteSize = bytes;
    width_ = width;
    height_ = height;
    valid_ = true;
    return true;
}

CBitmap32* CBitmap32::CBitmap32Sized(int width, int height, uint32_t colour)
{
    auto* bitmap = new CBitmap32;
    if (bitmap->Allocate(std::max(width, 1), std::max(height, 1))) {
        const uint8_t rgb[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)}; // 0xRRGGBB
        std::fill_n(bitmap->block_.pixels, size_t(bitmap->width_) * bitmap->height_, Pixel_FromBytes(rgb, 255));
    }
    return bitmap;
}

void CBitmap32::Load(IBitmap* source, bool keepAlpha, bool removeBackground, bool smooth)
{
    Release();
    if (!source)
        return;
    const int kind = source->GetPixelKind();
    const bool usable = kind == BITMAP_KIND_32BIT || (!keepAlpha && kind == BITMAP_KIND_24BIT);
    if (!usable || !Allocate(source->GetWidth(), source->GetHeight()))
        return;
    const int bytesPerPixel = kind == BITMAP_KIND_24BIT ? 3 : 4;
    uint8_t* start = nullptr;
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = nullptr;
        start = source->LockScanLine(y, &row, nullptr);
        if (!row) {
            Release();
            return;
        }
        uint32_t* out = block_.pixels + size_t(y) * width_;
        if (keepAlpha)
            std::memcpy(out, row, size_t(width_) * 4);
        else
            for (int x = 0; x < width_; ++x)
                out[x] = Pixel_FromBytes(row + size_t(x) * bytesPerPixel, 255);
    }
    source->UnlockScanLine(start);
    ApplyOptions(removeBackground, smooth);
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBackground, bool smooth)
{
    if (!source)
        return;
    const int kind = source->GetPixelKind();
    if (kind == BITMAP_KIND_24BIT || kind == BITMAP_KIND_32BIT) {
        Load(source, false, removeBackground, smooth);
        return;
    }
    TBitmap copy;
    copy.Assign(source);
    Load(&copy, false, removeBackground, smooth);
}

CBitmap32* CBitmap32::CBitmap32FromRows(IBitmap* source, bool removeBackground, bool smooth)
{
    auto* bitmap = new CBitmap32;
    bitmap->Load(source, false, removeBackground, smooth);
    return bitmap;
}

CBitmap32* CBitmap32::CBitmap32FromTBitmap(IBitmap* source, bool removeBackground, bool smooth)
{
    auto* bitmap = new CBitmap32;
    if (source && source->GetExternalData()) {
        // An image held elsewhere is brought into a block of its own first.
        TBitmap copy;
        copy.Assign(source);
        bitmap->Load(&copy, true, removeBackground, smooth);
    } else {
        bitmap->Load(source, true, removeBackground, smooth);
    }
    return bitmap;
}

CBitmap32* CBitmap32::CBitmap32FromTBitmapOptions(IBitmap* source, bool removeBackground, bool smooth,
                                                  bool keepAlpha)
{
    return keepAlpha ? CBitmap32FromTBitmap(source, removeBackground, smooth)
                     : new CBitmap32(source, removeBackground, smooth);
}

CBitmap32* CBitmap32::CBitmap32Copy(const CBitmap32* source)
{
    auto* bitmap = new CBitmap32;
    bitmap->Assign(source);
    return bitmap;
}

CBitmap32* CBitmap32::CBitmap32Part(const CBitmap32* source, int x, int y, int width, int height)
{
    auto* bitmap = new CBitmap32;
    if (!source || !source->valid_ || x < 0 || y < 0 || width < 0 || height < 0 ||
        int64_t(x) + width > source->width_ || int64_t(y) + height > source->height_ ||
        !bitmap->Allocate(width, height))
        return bitmap;
    for (int row = 0; row < height; ++row)
        std::memcpy(bitmap->block_.pixels + size_t(row) * width,
                    source->block_.pixels + (size_t(y) + row) * source->width_ + x, size_t(width) * 4);
    return bitmap;
}

void CBitmap32::Assign(const CBitmap32* other)
{
    if (other == this)
        return;
    Release();
    if (!other || !other->valid_ || !Allocate(other->width_, other->height_))
        return;
    if (block_.byteSize)
        std::memcpy(block_.pixels, other->block_.pixels, block_.byteSize);
}

void CBitmap32::ApplyOptions(bool removeBackground, bool smooth)
{
    if (!valid_ || !block_.pixels)
        return;
    if (removeBackground)
        RemoveBackground();
    if (smooth)
        Smooth();
}

void CBitmap32::RemoveBackground()
{
    uint32_t* p = block_.pixels;
    const int w = width_, h = height_;
    const uint32_t key = p[size_t(h - 1) * w] & 0x00FFFFFFu; // bottom-left
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
        if ((p[i] & 0x00FFFFFFu) == key)
            p[i] = Pixel_WithAlpha(p[i], 0);
    // Cleared pixels take the colour of an opaque neighbour (left, right, up,
    // down), so that filtering at the sprite's edges does not bleed the key in.
    static constexpr int kDx[4] = {-1, 1, 0, 0}, kDy[4] = {0, 0, -1, 1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& pixel = p[size_t(y) * w + x];
            if (Pixel_Opaque(pixel))
                continue;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + kDx[k], ny = y + kDy[k];
                if (nx < 0 || nx >= w || ny < 0 || ny >= h)
                    continue;
                const uint32_t neighbour = p[size_t(ny) * w + nx];
                if (Pixel_Opaque(neighbour)) {
                    pixel = Pixel_WithAlpha(neighbour, 0);
                    break;
                }
            }
        }
}

void CBitmap32::Smooth()
{
    uint32_t* p = block_.pixels;
    const int w = width_, h = height_;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (Pixel_Opaque(p[size_t(y) * w + x]))
                continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    uint32_t& neighbour = p[size_t(ny) * w + nx];
                    const uint32_t alpha = Pixel_Alpha(neighbour);
                    if (alpha >= 0x20)
                        neighbour = Pixel_WithAlpha(neighbour, alpha - 0x20);
                }
        }
}

CBitmap32Rect CBitmap32::GetOpaqueBounds() const
{
    if (!valid_ || !block_.pixels || width_ <= 0 || height_ <= 0)
        return {0, 0, 0, 0};
    int left = width_ - 1, top = height_ - 1, right = 0, bottom = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (Pixel_Opaque(block_.pixels[size_t(y) * width_ + x])) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    return {float(left), float(top), float(right), float(bottom)};
}

TBitmap* CBitmap32::ToTBitmap() const
{
    if (!valid_)
        return nullptr;
    auto* bitmap = new TBitmap;
    bitmap->SetPixelKind(BITMAP_KIND_32BIT);
    bitmap->SetWidth(width_);
    bitmap->SetHeight(height_);
    uint8_t* pixels = bitmap->LockScanLine(0, nullptr, nullptr);
    if (!pixels) {
        delete bitmap;
        return nullptr;
    }
    if (block_.byteSize)
        std::memcpy(pixels, block_.pixels, block_.byteSize);
    bitmap->UnlockScanLine(pixels);
    return bitmap;
}

void CBitmap32::SetAlphaFrom(const CBitmap32* other)
{
    if (!valid_ || !block_.pixels || !other || !other->valid_ || !other->block_.pixels)
        return;
    const int w = std::min(width_, other->width_), h = std::min(height_, other->height_);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& pixel = block_.pixels[size_t(y) * width_ + x];
            const uint32_t o = other->block_.pixels[size_t(y) * other->width_ + x];
            const uint32_t grey = ((o & 0xFF) + (o >> 8 & 0xFF) + (o >> 16 & 0xFF)) / 3;
            pixel = Pixel_WithAlpha(pixel, std::min(Pixel_Alpha(pixel), grey));
        }
}

void Bitmap32_Resize(CBitmap32* bitmap, int width, int height)
{
    if (!bitmap || !bitmap->valid_ || width < 1 || height < 1 ||
        (width == bitmap->width_ && height == bitmap->height_))
        return;
    CBitmap32 resized;
    if (!resized.Allocate(width, height))
        return;
    const int sw = bitmap->width_, sh = bitmap->height_;
    for (int y = 0; y < height; ++y) {
        const int64_t sy = int64_t(y) * sh / height;
        for (int x = 0; x < width; ++x) {
            const int64_t sx = int64_t(x) * sw / width;
            if (sx < sw && sy < sh && bitmap->block_.pixels)
                resized.block_.pixels[size_t(y) * width + x] = bitmap->block_.pixels[size_t(sy) * sw + size_t(sx)];
        }
    }
    std::swap(bitmap->block_, resized.block_);
    std::swap(bitmap->width_, resized.width_);
    std::swap(bitmap->height_, resized.height_);
}

#if defined(__SSE2__)
namespace {

// Four pixels at a time, each Times times by shuffles, into Rows rows
// pitch apart (Rows 0: rows of them); answers the pixels done.
template <int Times, int Rows>
int WidenFours(const uint32_t* from, int count, uint32_t* to, int rows, size_t pitch)
{
    const int n = Rows > 0 ? Rows : rows;
    int x = 0;
    for (; x + 4 <= count; x += 4, to += 4 * Times) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        __m128i v[Times];
        if constexpr (Times == 2) {
            v[0] = _mm_unpacklo_epi32(p, p);
            v[1] = _mm_unpackhi_epi32(p, p);
        } else if constexpr (Times == 3) {
            v[0] = _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0));
            v[1] = _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1));
            v[2] = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2));
        } else {
            v[0] = _mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0));
            v[1] = _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1));
            v[2] = _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2));
            v[3] = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 3));
        }
#pragma GCC unroll 4
        for (int r = 0; r < n; ++r)
#pragma GCC unroll 4
            for (int i = 0; i < Times; ++i)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size_t(r) * pitch + size_t(4 * i)), v[i]);
    }
    return x;
}

template <int Times>
int WidenFoursInto(const uint32_t* from, int count, uint32_t* to, int rows, size_t pitch)
{
    if (rows == 1) return WidenFours<Times, 1>(from, count, to, rows, pitch);
    if (rows == Times) return WidenFours<Times, Times>(from, count, to, rows, pitch);
    return WidenFours<Times, 0>(from, count, to, rows, pitch);
}

} // namespace
#endif

// The stretches by two, three and four take four pixels at a time and
// write them with shuffles (the window's picture kept at a third of its
// size is widened this way each frame: about 2.4 times faster than a fill
// a pixel); other factors and the row's last pixels fill one by one. Each
// stretched part goes into every row while it is at hand, where a copy of
// the row read it back (the square stretch, as many rows as times, and a
// single row have their stores laid out by the compiler).
void Pixels_WidenRow(const uint32_t* from, int count, int times, uint32_t* to, int rows, size_t pitch)
{
    int x = 0;
#if defined(__SSE2__)
    if (times == 2) x = WidenFoursInto<2>(from, count, to, rows, pitch);
    else if (times == 3) x = WidenFoursInto<3>(from, count, to, rows, pitch);
    else if (times == 4) x = WidenFoursInto<4>(from, count, to, rows, pitch);
    to += size_t(x) * size_t(times);
#endif
    for (; x < count; ++x, to += times)
        for (int r = 0; r < rows; ++r)
            std::fill_n(to + size_t(r) * pitch, times, from[x]);
}

// Each byte as the software driver blends 8-bit pixels: a product of two
// bytes over 255 is (p + (p >> 8) + 128) >> 8, and the two products' sum is
// held at 255. In 16-bit lanes, eight pixels at a time where the processor
// has AVX2, then four (SSE2), then one by one. Each set of lanes holds two
// pixels a 128-bit half (the unpacks and the pack work within each half,
// so the pixels come out in their order), each pixel's alpha copied into
// its four lanes. With kOne the row's every pixel is blended with the one
// pixel at from (a tint): what depends on it alone is made once, before
// the loop.
namespace {

#if defined(__SSE2__)
template <bool kOne> int BlendFours(const uint32_t* from, uint32_t* to, int x, int count)
{
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), full = _mm_set1_epi16(255);
    auto part = [&](__m128i v, __m128i by) {
        const __m128i p = _mm_mullo_epi16(v, by);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), half), 8);
    };
    auto blend = [&](__m128i s, __m128i d) {
        const __m128i a =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_add_epi16(part(s, a), part(d, _mm_sub_epi16(full, a)));
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i s = kOne ? _mm_set1_epi32(int(*from)) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + x));
        const __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(lo, hi));
    }
    return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kOne> __attribute__((target("avx2"))) int BlendEights(const uint32_t* from, uint32_t* to, int count)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128), full = _mm256_set1_epi16(255);
    const __m256i alphas = _mm256_set1_epi32(int(0xFF000000u));
    int x = 0;
    if constexpr (kOne) {
        // Every lane's source the same: its product, and the alpha the
        // target is taken by, made once.
        const __m256i sv = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(*from)), zero);
        const __m256i a =
            _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m256i ps = _mm256_mullo_epi16(sv, a), by = _mm256_sub_epi16(full, a);
        const __m256i ms = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(ps, _mm256_srli_epi16(ps, 8)), half), 8);
        for (; x + 8 <= count; x += 8) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + x));
            __m256i out[2];
            for (int h = 0; h < 2; ++h) {
                const __m256i dv = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
                const __m256i pd = _mm256_mullo_epi16(dv, by);
                out[h] = _mm256_add_epi16(
                    ms, _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(pd, _mm256_srli_epi16(pd, 8)), half), 8));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_packus_epi16(out[0], out[1]));
        }
        return x;
    }
    for (; x + 8 <= count; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
        // Eight opaque pixels come out as they are, eight clear ones leave
        // the pixels under them (the blend's products are then exact): a
        // picture copied over another is most often one or the other.
        const __m256i a8 = _mm256_and_si256(s, alphas);
        if (_mm256_testz_si256(s, alphas)) continue;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a8, alphas)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + x));
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i sv = h ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
            const __m256i dv = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
            const __m256i a =
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
            const __m256i ps = _mm256_mullo_epi16(sv, a), pd = _mm256_mullo_epi16(dv, _mm256_sub_epi16(full, a));
            const __m256i ms = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(ps, _mm256_srli_epi16(ps, 8)), half), 8);
            const __m256i md = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(pd, _mm256_srli_epi16(pd, 8)), half), 8);
            out[h] = _mm256_add_epi16(ms, md);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_packus_epi16(out[0], out[1]));
    }
    return x;
}

// The multiply's eight at a time: each byte times the source's, rounded as above.
template <bool kOne>
__attribute__((target("avx2"))) int MultiplyEights(const uint32_t* from, uint32_t* to, int count)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        // (One source pixel: its lanes are the same in every half, made once.)
        const __m256i s =
            kOne ? _mm256_set1_epi32(int(*from)) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + x));
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i p = _mm256_mullo_epi16(h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero),
                                                 h && !kOne ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero));
            out[h] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(p, _mm256_srli_epi16(p, 8)), half), 8);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_packus_epi16(out[0], out[1]));
    }
    return x;
}
#endif

// A byte times another over 255, as the driver rounds it.
inline uint32_t BytePart(uint32_t v, uint32_t by)
{
    const uint32_t p = v * by;
    return (p + (p >> 8) + 128) >> 8;
}

// Whether the processor has AVX2 (asked once).
bool HasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2;
#else
    return false;
#endif
}

template <bool kOne> void MultiplyRow(const uint32_t* from, uint32_t* to, int count)
{
    int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) x = MultiplyEights<kOne>(from, to, count);
#endif
    for (; x < count; ++x) {
        const uint32_t s = from[kOne ? 0 : x], d = to[x];
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) out |= BytePart((d >> shift) & 0xFF, (s >> shift) & 0xFF) << shift;
        to[x] = out;
    }
}

template <bool kOne> void BlendNormalRow(const uint32_t* from, uint32_t* to, int count)
{
    int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) x = BlendEights<kOne>(from, to, count);
#endif
#if defined(__SSE2__)
    x = BlendFours<kOne>(from, to, x, count);
#endif
    for (; x < count; ++x) {
        const uint32_t s = from[kOne ? 0 : x], d = to[x], a = s >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= std::min(255u, BytePart((s >> shift) & 0xFF, a) + BytePart((d >> shift) & 0xFF, 255 - a)) << shift;
        to[x] = out;
    }
}

} // namespace

void Pixels_BlendMultiply(const uint32_t* from, uint32_t* to, int count) { MultiplyRow<false>(from, to, count); }
void Pixels_BlendNormal(const uint32_t* from, uint32_t* to, int count) { BlendNormalRow<false>(from, to, count); }
void Pixels_BlendMultiplyOne(uint32_t colour, uint32_t* to, int count) { MultiplyRow<true>(&colour, to, count); }
void Pixels_BlendNormalOne(uint32_t colour, uint32_t* to, int count) { BlendNormalRow<true>(&colour, to, count); }

void Pixels_TintRow(const uint32_t* from, int count, uint32_t tint, uint32_t* to)
{
    for (int x = 0; x < count; ++x) {
        const uint32_t s = from[x];
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t p = ((s >> shift) & 0xFF) * ((tint >> shift) & 0xFF) + 128;
            out |= ((p + (p >> 8)) >> 8) << shift;
        }
        to[x] = out;
    }
}
