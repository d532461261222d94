// Sprites made while the game runs: from image files and downloaded bytes
// (PNG, JPEG and GIF strips), from surface pixels, by copying and merging;
// and their frames read back as bitmaps. Every change to the frame bitmaps
// ends with the same finishing steps: textures, owned entries, box, masks.
#include "draw/sprite.h"

#include "gfx/image_codec.h"
#include "value/console.h"
#include "value/error.h"

#include <cstring>
#include <memory>

namespace {

// A bitmap of RGBA pixels through the loader's TBitmap: kept as it stands
// (keepColours), else made opaque with the options applied.
CBitmap32* BitmapOf(const uint8_t* rgba, int width, int height, bool removeBackground, bool smooth, bool keepColours)
{
    BitmapLoader loader(rgba, width, height);
    std::unique_ptr<TBitmap> image(loader.GetBitmap(0));
    if (image == nullptr)
        return nullptr;
    return CBitmap32::CBitmap32FromTBitmapOptions(image.get(), keepColours ? false : removeBackground,
                                                  keepColours ? false : smooth, keepColours);
}

} // namespace

bool Image_DecodeBySignature(const uint8_t* data, size_t length, std::vector<uint8_t>* pixels, int* width,
                             int* height)
{
    *width = *height = 0;
    pixels->clear();
    if (data == nullptr || length < 4)
        return false;
    uint8_t* decoded = nullptr;
    bool shared = false;
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        decoded = ReadJPEG_ToRGBA(data, length, width, height);
    } else if (std::memcmp(data, "GIF8", 4) == 0) {
        decoded = ReadGIF_ToRGBA(data, length, width, height, false);
    } else if (data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) {
        decoded = ReadPNG_ToRGBA(data, length, width, height, false);
        shared = true;
    }
    if (decoded != nullptr && *width > 0 && *height > 0)
        pixels->assign(decoded, decoded + size_t(*width) * size_t(*height) * 4);
    if (shared)
        ReadPNG_Free();
    else if (decoded != nullptr)
        Image_Free(decoded);
    return !pixels->empty();
}

bool Image_DecodeFile(const uint8_t* data, size_t length, std::vector<uint8_t>* pixels, int* width, int* height)
{
    if (data != nullptr && length >= 4 && (std::memcmp(data, "fioq", 4) == 0 || std::memcmp(data, "2zoq", 4) == 0)) {
        pixels->clear();
        uint8_t* decoded = ReadQOI_ToRGBA(data, length, width, height);
        if (decoded != nullptr && *width > 0 && *height > 0)
            pixels->assign(decoded, decoded + size_t(*width) * size_t(*height) * 4);
        if (decoded != nullptr)
            Image_Free(decoded);
        return !pixels->empty();
    }
    return Image_DecodeBySignature(data, length, pixels, width, height);
}

void CSprite::FinishFrames()
{
    CreateTextures();
    RebuildOwnedEntries();
    ComputeBBox();
    GenerateMasks();
}

bool CSprite::LoadFromImageData(const uint8_t* rgba, int imageWidth, int imageHeight, int32_t frames, bool precise,
                                bool removeBackground, bool smooth, int32_t xorigin, int32_t yorigin,
                                bool keepColours)
{
    // The strip: one image cut into frames of equal width, the columns left over unused.
    const char* tableName = name;
    const int32_t keptIndex = index;
    Destroy();
    name = tableName;
    index = keptIndex;
    transparent = removeBackground;
    this->smooth = smooth;
    const int32_t count = frames > 0 ? frames : 1;
    std::unique_ptr<CBitmap32> whole(BitmapOf(rgba, imageWidth, imageHeight, removeBackground, smooth, keepColours));
    if (whole == nullptr || !whole->IsValid()) {
        DebugLogConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return true;
    }
    const int frameWidth = imageWidth / count;
    for (int32_t i = 0; i < count; ++i)
        AddFrameBitmap(CBitmap32::CBitmap32Part(whole.get(), i * frameWidth, 0, frameWidth, imageHeight));
    width = frameWidth;
    height = imageHeight;
    bboxMode = 0;
    preload = true;
    use_mask = precise;
    xoffset = xorigin;
    yoffset = yorigin;
    FinishFrames();
    return true;
}

bool CSprite::LoadFromEncoded(const uint8_t* data, size_t length, int32_t frames, bool precise,
                              bool removeBackground, bool smooth, int32_t xorigin, int32_t yorigin, bool keepColours)
{
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!Image_DecodeBySignature(data, length, &pixels, &w, &h))
        return false;
    return LoadFromImageData(pixels.data(), w, h, frames, precise, removeBackground, smooth, xorigin, yorigin,
                             keepColours);
}

void CSprite::SetFromBitmap(const uint8_t* rgba, int imageWidth, int imageHeight, bool precise,
                            bool removeBackground, bool smooth, bool preloadTextures, int32_t xorigin,
                            int32_t yorigin, bool keepColours)
{
    const char* tableName = name;
    Destroy();
    name = tableName; // the index stays cleared until the table binds it
    bboxMode = 0;
    transparent = removeBackground;
    this->smooth = smooth;
    preload = preloadTextures;
    use_mask = precise;
    xoffset = xorigin;
    yoffset = yorigin;
    AddFrameBitmap(BitmapOf(rgba, imageWidth, imageHeight, removeBackground, smooth, keepColours));
    FinishFrames();
}

void CSprite::AddFrameFromBitmap(const uint8_t* rgba, int imageWidth, int imageHeight, bool removeBackground,
                                 bool smooth, bool keepColours)
{
    CBitmap32* frame = BitmapOf(rgba, imageWidth, imageHeight, removeBackground, smooth, keepColours);
    if (frame == nullptr)
        return;
    const bool first = BitmapCount() == 0;
    AddFrameBitmap(frame);
    if (first) {
        width = imageWidth;
        height = imageHeight;
    }
    Bitmap32_Resize(frame, width, height);
    FinishFrames();
}

CBitmap32* CSprite::GetFrameBitmap(int32_t frame) const
{
    if (type != SPRITE_BITMAP || frame < 0 || frame >= BitmapCount())
        return nullptr;
    return CBitmap32::CBitmap32Copy(FrameBitmap(frame));
}

void CSprite::Merge(const CSprite& source)
{
    if (FrameCount() == 0) {
        width = source.width;
        height = source.height;
    }
    if (BitmapCount() == 0 && FrameCount() > 0)
        return Error_Report("sprite_merge() requires the destination sprite to have been duplicated");
    if (source.BitmapCount() == 0 && source.FrameCount() > 0)
        return Error_Report("sprite_merge() requires the source sprite to have been duplicated");
    for (int32_t i = 0; i < source.BitmapCount(); ++i) {
        CBitmap32* copy = CBitmap32::CBitmap32Copy(source.FrameBitmap(i));
        Bitmap32_Resize(copy, width, height);
        const int32_t w = width, h = height;
        AddFrameBitmap(copy);
        width = w, height = h;
    }
    FinishFrames();
}

void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    if (source.FrameCount() == 0)
        return;
    if (!entriesOwned && !frameEntries.empty())
        return Error_Report("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    if (!source.entriesOwned && !source.frameEntries.empty())
        return Error_Report("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    if (source.BitmapCount() == 0)
        return;
    for (int32_t i = 0; i < BitmapCount(); ++i)
        FrameBitmap(i)->SetAlphaFrom(source.FrameBitmap(i % source.BitmapCount()));
    CreateTextures();
    RebuildOwnedEntries();
}
