// Bitmaps: images held in memory outside the device.
//
// IBitmap is an image with a size, a pixel kind and rows that can be locked;
// TBitmap implements it over a BMP-style block (a 52-byte header, then the
// rows). IBitmapLoader hands out the images of a decoded file; BitmapLoader
// holds one 32-bit image. CBitmap32 is the working format of sprites made at
// run time: 32-bit RGBA pixels (bytes R, G, B, A; rows top to bottom) with the
// operations sprite building needs.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel kinds of a TBitmap.
enum {
    BITMAP_KIND_1BIT = 1,
    BITMAP_KIND_4BIT = 2,
    BITMAP_KIND_8BIT = 3,
    BITMAP_KIND_15BIT = 4,
    BITMAP_KIND_16BIT = 5,
    BITMAP_KIND_24BIT = 6,
    BITMAP_KIND_32BIT = 7,
};

// The block header (BMP layout without the two signature bytes, little-endian).
constexpr uint32_t BITMAP_HEADER_SIZE = 52;   // where the rows start in every block the runner makes
constexpr uint32_t BITMAP_OFFSET_PIXELS = 8;  // 32 bits: pixel offset from the block start
constexpr uint32_t BITMAP_OFFSET_INFO = 12;   // 32 bits: header size, 40
constexpr uint32_t BITMAP_OFFSET_WIDTH = 16;  // 32 bits
constexpr uint32_t BITMAP_OFFSET_HEIGHT = 20; // 32 bits
constexpr uint32_t BITMAP_OFFSET_PLANES = 24; // 16 bits, 1
constexpr uint32_t BITMAP_OFFSET_BITS = 26;   // 16 bits: bits per pixel
constexpr uint32_t BITMAP_OFFSET_COMPRESSION = 28; // 32 bits, 0

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual int SetWidth(int width) = 0;   // answers the new row stride
    virtual int GetWidth() = 0;
    virtual int SetHeight(int height) = 0; // answers the new row stride
    virtual int GetHeight() = 0;
    virtual int SetPixelKind(int kind) = 0; // answers the new row stride
    virtual int GetPixelKind() = 0;
    // Answers the start of the pixel rows (making the block when there is
    // none); row pointer and stride go to the optional outs.
    virtual uint8_t* LockScanLine(int row, uint8_t** rowPointer, int* stride) = 0;
    virtual void UnlockScanLine(uint8_t* pixels) = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void FreeImage() = 0;
    virtual void* GetExternalData() = 0;
    virtual int AttachBlock(uint8_t* block, uint32_t size) = 0; // takes the block over; answers the stride
};

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int SetWidth(int width) override;
    int GetWidth() override { return width_; }
    int SetHeight(int height) override;
    int GetHeight() override { return height_; }
    int SetPixelKind(int kind) override;
    int GetPixelKind() override { return kind_; }
    uint8_t* LockScanLine(int row, uint8_t** rowPointer, int* stride) override;
    void UnlockScanLine(uint8_t*) override {}
    void Assign(IBitmap* other) override;
    void FreeImage() override;
    void* GetExternalData() override { return externalData_; }
    int AttachBlock(uint8_t* block, uint32_t size) override;

    const uint8_t* Block() const { return block_; }
    uint32_t BlockSize() const { return blockSize_; }
    int Stride() const { return stride_; }
    int ChangeCount() const { return changeCount_; }

private:
    void Changed();
    // Points pixels_ into the block from its header's pixel offset, when the
    // current size's rows fit in the block; else the image is left empty.
    void FindPixels();

    uint8_t* block_ = nullptr;
    void* externalData_ = nullptr; // never set by TBitmap
    uint8_t* pixels_ = nullptr;
    uint32_t blockSize_ = 0;
    int kind_ = BITMAP_KIND_32BIT;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    int changeCount_ = -1;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool HasFrames() = 0;        // false: one image that the caller cuts into a strip
    virtual int GetCount() = 0;
    virtual TBitmap* GetBitmap(int index) = 0; // a new TBitmap, or null
};

// One 32-bit image given as RGBA pixels.
class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader(const void* pixels, int width, int height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool HasFrames() override { return false; }
    int GetCount() override { return count_; }
    TBitmap* GetBitmap(int index) override;

private:
    uint8_t* block_ = nullptr;
    uint32_t blockSize_ = 0;
    int count_ = 0;
};

struct CBitmap32Rect {
    float left, top, right, bottom;
};

class CBitmap32 {
public:
    struct PixelBlock {
        uint32_t byteSize; // width x height x 4
        uint32_t* pixels;  // red in the low byte
    };

    CBitmap32() = default; // invalid, no pixels
    // From a bitmap: kinds 6 and 7 by their first three bytes a pixel (alpha
    // 255); any other kind through a copy (Assign), which answers its kind from
    // the block's bits per pixel. Then the options.
    CBitmap32(IBitmap* source, bool removeBackground, bool smooth);
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // Each makes a new bitmap; an unusable source gives an invalid one.
    static CBitmap32* CBitmap32Sized(int width, int height, uint32_t colour);
    static CBitmap32* CBitmap32FromRows(IBitmap* source, bool removeBackground, bool smooth);
    // Kind 7 only, rows copied unchanged (alpha kept).
    static CBitmap32* CBitmap32FromTBitmap(IBitmap* source, bool removeBackground, bool smooth);
    static CBitmap32* CBitmap32FromTBitmapOptions(IBitmap* source, bool removeBackground, bool smooth,
                                                  bool keepAlpha);
    static CBitmap32* CBitmap32Copy(const CBitmap32* source);
    static CBitmap32* CBitmap32Part(const CBitmap32* source, int x, int y, int width, int height);

    void Assign(const CBitmap32* other);
    CBitmap32Rect GetOpaqueBounds() const;
    TBitmap* ToTBitmap() const; // null when invalid
    PixelBlock* GetPixelBlock() { return &block_; }
    void SetAlphaFrom(const CBitmap32* other);

    bool IsValid() const { return valid_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    const uint32_t* Pixels() const { return block_.pixels; }
    uint32_t* Pixels() { return block_.pixels; }

private:
    friend void Bitmap32_Resize(CBitmap32* bitmap, int width, int height);
    // Makes this a valid bitmap of the size with a fresh zeroed block; false
    // (and invalid) when the size is negative or too large.
    bool Allocate(int width, int height);
    void Release();
    // Reads the source's rows: with keepAlpha kind 7 only, copied unchanged;
    // else kinds 6 and 7, three bytes a pixel made opaque. Then the options.
    void Load(IBitmap* source, bool keepAlpha, bool removeBackground, bool smooth);
    void RemoveBackground();
    void Smooth();
    void ApplyOptions(bool removeBackground, bool smooth);

    bool valid_ = false;
    int width_ = 0;
    int height_ = 0;
    PixelBlock block_{0, nullptr};
};

// Nearest-neighbour resize in place; nothing for an invalid bitmap, an
// unchanged size or a size below 1.
void Bitmap32_Resize(CBitmap32* bitmap, int width, int height);

// A row of count 32-bit pixels stretched times times (times >= 1): each
// pixel written times times in a row into to, which holds count * times.
// What Bitmap32_Resize makes of a one-row picture count * times wide.
// rows > 1 writes the stretched row into that many rows, pitch pixels
// apart (a picture stretched both ways writes each row once per copy,
// not once and then copied).
void Pixels_WidenRow(const uint32_t* from, int count, int times, uint32_t* to, int rows = 1, std::size_t pitch = 0);

// count 32-bit pixels of from drawn over those of to by the normal blend
// (source alpha and one less it, for the colour and the alpha alike, the
// alpha in the top byte), to the bit as the software driver blends 8-bit
// targets.
void Pixels_BlendNormal(const uint32_t* from, uint32_t* to, int count);
// count 32-bit pixels of to multiplied by those of from, channel by channel
// (the blend that takes none of the source and the target times the
// source's colour and alpha), each product rounded as the normal blend's.
void Pixels_BlendMultiply(const uint32_t* from, uint32_t* to, int count);
// The same two blends with the one pixel colour over every pixel of to (a
// tint drawn over texels all opaque white).
void Pixels_BlendNormalOne(uint32_t colour, uint32_t* to, int count);
void Pixels_BlendMultiplyOne(uint32_t colour, uint32_t* to, int count);
// count 32-bit pixels of from times the tint, channel by channel, each
// product over 255 rounded to the nearest, into to: a texel as the
// software driver's textured shader tints it before blending.
void Pixels_TintRow(const uint32_t* from, int count, uint32_t tint, uint32_t* to);
