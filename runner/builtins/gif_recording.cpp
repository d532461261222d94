#include "builtins/gif_recording.h"

#include "code/builtin_functions.h"
#include "data/buffer_registry.h"
#include "draw/surface.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// --- NeuQuant --------------------------------------------------------------------------------------
// Anthony Dekker's Kohonen colour quantiser in its floating-point form,
// with three reserved entries: black, white and the first sampled colour.
constexpr int kNetSize = 256;
constexpr int kSpecials = 3;
constexpr int kCycles = 100;
constexpr int kSampleFactor = 30;
constexpr int kRadiusBiasShift = 6;
constexpr int kInitialRadius = 32 << kRadiusBiasShift;
constexpr int kRadiusDecrement = 30;
constexpr int kInitialAlpha = 1 << 10;
constexpr double kAlphaBias = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
constexpr double kFar = 3.4028234663852886e38;
constexpr int kPrimes[] = {499, 491, 487, 503};
constexpr int kMinPixels = 503;
constexpr int64_t kMaxFramePixels = 4096 * 4096;

struct NeuQuant {
    double network[kNetSize][3]; // b, g, r
    double bias[kNetSize];
    double freq[kNetSize];
    int map[kNetSize][4]; // b, g, r, position before sorting
    int greenIndex[256];

    NeuQuant()
    {
        for (int i = 0; i < kNetSize; ++i) {
            const double v = i < kSpecials ? (i == 1 ? 255.0 : 0.0) : double(i - kSpecials) * 255.0 / 253.0;
            network[i][0] = network[i][1] = network[i][2] = v;
            freq[i] = 1.0 / kNetSize;
            bias[i] = 0;
        }
    }

    static void Move(double* n, double factor, double b, double g, double r)
    {
        n[0] -= (n[0] - b) * factor;
        n[1] -= (n[1] - g) * factor;
        n[2] -= (n[2] - r) * factor;
    }

    int Contest(double b, double g, double r)
    {
        double bestDistance = kFar, bestBiased = kFar;
        int best = -1, bestBiasedPosition = -1;
        for (int i = kSpecials; i < kNetSize; ++i) {
            const double* n = network[i];
            const double distance = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
            if (distance - bias[i] < bestBiased) {
                bestBiased = distance - bias[i];
                bestBiasedPosition = i;
            }
            freq[i] -= freq[i] * kBeta;
            bias[i] += freq[i] * kBetaGamma;
        }
        freq[best] += kBeta;
        bias[best] -= kBetaGamma;
        return bestBiasedPosition;
    }

    void MoveNeighbours(double a, int rad, int j, double b, double g, double r)
    {
        const int lo = std::max(j - rad, kSpecials - 1), hi = std::min(j + rad, kNetSize);
        int up = j + 1, down = j - 1, q = 0;
        while (up < hi || down > lo) {
            const double factor = a * double(rad * rad - q * q) / double(rad * rad);
            ++q;
            if (up < hi)
                Move(network[up++], factor, b, g, r);
            if (down > lo)
                Move(network[down--], factor, b, g, r);
        }
    }

    void Learn(const uint32_t* pixels, int count)
    {
        const int alphaDecrement = 30 + (kSampleFactor - 1) / 3;
        const int samples = count / kSampleFactor;
        // Frames below 3,000 pixels would decay every zero samples: every sample then.
        const int delta = std::max(samples / kCycles, 1);
        int alpha = kInitialAlpha, radius = kInitialRadius;
        int rad = radius >> kRadiusBiasShift;
        if (rad <= 1)
            rad = 0;
        int step = kPrimes[3];
        for (int k = 0; k < 3; ++k)
            if (count % kPrimes[k] != 0) {
                step = kPrimes[k];
                break;
            }
        int position = 0;
        for (int i = 0; i < samples; ++i) {
            const uint32_t p = pixels[position];
            const double b = (p >> 16) & 255, g = (p >> 8) & 255, r = p & 255;
            if (i == 0) {
                network[2][0] = b;
                network[2][1] = g;
                network[2][2] = r;
            }
            bool special = false;
            for (int s = 0; s < kSpecials && !special; ++s)
                special = network[s][0] == b && network[s][1] == g && network[s][2] == r;
            if (!special) {
                const int j = Contest(b, g, r);
                const double a = alpha / kAlphaBias;
                Move(network[j], a, b, g, r);
                if (rad > 0)
                    MoveNeighbours(a, rad, j, b, g, r);
            }
            position += step;
            while (position >= count)
                position -= count;
            if ((i + 1) % delta == 0) {
                alpha -= alpha / alphaDecrement;
                radius -= radius / kRadiusDecrement;
                rad = radius >> kRadiusBiasShift;
                if (rad <= 1)
                    rad = 0;
            }
        }
        for (int i = 0; i < kNetSize; ++i) {
            for (int c = 0; c < 3; ++c)
                map[i][c] = std::clamp(int(std::floor(network[i][c] + 0.5)), 0, 255);
            map[i][3] = i;
        }
    }

    // Sorts the map by green and indexes each green value's first position.
    void BuildIndex()
    {
        int previous = 0, start = 0;
        for (int i = 0; i < kNetSize; ++i) {
            int smallest = i;
            for (int j = i + 1; j < kNetSize; ++j)
                if (map[j][1] < map[smallest][1])
                    smallest = j;
            if (smallest != i)
                std::swap(map[i], map[smallest]);
            const int v = map[i][1];
            if (v != previous) {
                greenIndex[previous] = (start + i) >> 1;
                for (int g = previous + 1; g < v; ++g)
                    greenIndex[g] = i;
                previous = v;
                start = i;
            }
        }
        greenIndex[previous] = (start + kNetSize - 1) >> 1;
        for (int g = previous + 1; g < 256; ++g)
            greenIndex[g] = kNetSize - 1;
    }

    // Walks up and down the sorted map from the green index; each side stops
    // once the green difference alone reaches the best distance.
    int Search(int b, int g, int r) const
    {
        int bestDistance = 1000, best = -1;
        // Weighs entry i at green difference d; false when the side is to stop.
        const auto weigh = [&](int i, int d) {
            if (d >= bestDistance)
                return false;
            d = std::abs(d) + std::abs(map[i][0] - b);
            if (d < bestDistance) {
                d += std::abs(map[i][2] - r);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            return true;
        };
        int up = greenIndex[g], down = up - 1;
        while (up < kNetSize || down >= 0) {
            if (up < kNetSize)
                up = weigh(up, map[up][1] - g) ? up + 1 : kNetSize;
            if (down >= 0)
                down = weigh(down, g - map[down][1]) ? down - 1 : -1;
        }
        return best;
    }
};

// --- recordings ------------------------------------------------------------------------------------

struct GifRecording {
    GifFileType* gif;
    int buffer;
    int background;
};

std::vector<GifRecording*> g_GifRecordings; // GifRecording_Table: a null slot is free

int Gif_WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int count)
{
    Buffer_WriteBytesByIndex(int(reinterpret_cast<intptr_t>(gif->UserData)), bytes, count);
    return count;
}

ColorMapObject* FixedPalette()
{
    GifColorType colours[256];
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b)
                colours[r * 32 + g * 4 + b] = {GifByteType((r * 2 + 1) * 255 / 16), GifByteType((g * 2 + 1) * 255 / 16),
                                               GifByteType((b * 2 + 1) * 255 / 8)};
    return GifMakeMapObject(256, colours);
}

GifRecording* RecordingArg(const RValue* args)
{
    const int id = RValue_GetInt32Arg(args, 0);
    return id >= 0 && size_t(id) < g_GifRecordings.size() ? g_GifRecordings[size_t(id)] : nullptr;
}

using builtin_shorthand::Number;

// Closes the writer (after writing the stream when asked) and frees the
// recording: giflib's close leaves the frames to their owner.
void CloseRecording(GifRecording* recording, bool write)
{
    GifFileType temporary{};
    temporary.SavedImages = recording->gif->SavedImages;
    temporary.ImageCount = recording->gif->ImageCount;
    // Writing the screen puts a copy of the global map in its place; the
    // writer's close frees whichever map it then holds.
    ColorMapObject* global = recording->gif->SColorMap;
    const bool written = write && EGifSpew(recording->gif) == GIF_OK; // the stream's end closes the writer
    if (write && (written || recording->gif->SColorMap != global))
        GifFreeMapObject(global);
    if (!written)
        EGifCloseFile(recording->gif, nullptr);
    GifFreeSavedImages(&temporary);
    delete recording;
}

// Writes the whole stream into the recording's buffer and frees the recording.
int FinishRecording(const RValue* args)
{
    GifRecording* recording = RecordingArg(args);
    if (recording == nullptr)
        return -1;
    g_GifRecordings[size_t(RValue_GetInt32Arg(args, 0))] = nullptr;
    const int buffer = recording->buffer;
    CloseRecording(recording, true);
    return buffer;
}

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Number(result, -1);
    if (argc < 2) {
        Error_Report("gif_open: must specify dimensions for gif");
        return;
    }
    const int width = RValue_GetInt32Arg(args, 0), height = RValue_GetInt32Arg(args, 1);
    // The format holds 16-bit sizes; every frame is held whole in memory.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || int64_t(width) * height > kMaxFramePixels)
        return;
    auto slot = std::find(g_GifRecordings.begin(), g_GifRecordings.end(), nullptr);
    if (slot == g_GifRecordings.end()) {
        const size_t old = g_GifRecordings.size();
        g_GifRecordings.resize(std::max<size_t>(1, old * 2), nullptr);
        slot = g_GifRecordings.begin() + std::ptrdiff_t(old);
    }
    const int buffer = Buffer_Create(16384, BUFFER_GROW, 1);
    int error = 0;
    GifFileType* gif = buffer >= 0 ? EGifOpen(reinterpret_cast<void*>(intptr_t(buffer)), Gif_WriteToBuffer, &error)
                                   : nullptr;
    if (gif == nullptr) {
        if (buffer >= 0)
            Buffer_Delete(buffer);
        return;
    }
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SColorMap = FixedPalette();
    int background = 0;
    if (argc > 2) {
        const uint32_t colour = uint32_t(RValue_GetInt32Arg(args, 2));
        background = GifPalette_Index(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
    }
    gif->SBackGroundColor = background;
    *slot = new GifRecording{gif, buffer, background};
    Number(result, double(slot - g_GifRecordings.begin()));
}

// The frame's extension blocks: loop forever, then its delay.
void AddFrameExtensions(GifFileType* gif, SavedImage* image, int delay)
{
    static const GifByteType kLoop[3] = {1, 0, 0};
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                         reinterpret_cast<unsigned char*>(const_cast<char*>("NETSCAPE2.0")));
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                         const_cast<GifByteType*>(kLoop));
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delay, NO_TRANSPARENT_COLOR};
    EGifGCBToSavedExtension(&control, gif, gif->ImageCount - 1);
}

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Number(result, -1);
    GifRecording* recording = RecordingArg(args);
    const int32_t surface = RValue_GetInt32Arg(args, 1);
    if (recording == nullptr || !Surface_Exists(surface))
        return;
    const int32_t format = Surface_GetFormat(surface);
    if (format != SURFACE_RGBA8UNORM) {
        DebugLogConsole.Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                               SurfaceFormat_GetName(format), SurfaceFormat_GetName(SURFACE_RGBA8UNORM));
        return;
    }
    const int delay = RValue_GetInt32Arg(args, 2);
    const int x = argc >= 5 ? RValue_GetInt32Arg(args, 3) : 0, y = argc >= 5 ? RValue_GetInt32Arg(args, 4) : 0;
    const bool neuQuant = argc >= 6 ? RValue_GetReal(&args[5]) != 0 : true;
    GifFileType* gif = recording->gif;
    const int width = gif->SWidth, height = gif->SHeight;
    const int32_t count = width * height;
    if (neuQuant && count < kMinPixels) {
        Error_Report("Gif too small");
        return;
    }
    const int sw = Surface_GetWidth(surface), sh = Surface_GetHeight(surface);
    uint8_t* rgba = Surface_ReadRect(surface, 0, 0, sw, sh);
    Number(result, 0);
    if (rgba == nullptr)
        return;
    // The frame's pixels where it lies on the surface.
    const auto onSurface = [&](int fx, int fy, uint32_t* pixel) {
        const int64_t sx = int64_t(x) + fx, sy = int64_t(y) + fy;
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh)
            return false;
        std::memcpy(pixel, rgba + (size_t(sy) * size_t(sw) + size_t(sx)) * 4, 4);
        return true;
    };
    auto* raster = static_cast<GifByteType*>(std::malloc(size_t(count)));
    if (raster == nullptr) {
        std::free(rgba);
        return;
    }
    std::memset(raster, recording->background, size_t(count));
    ColorMapObject* map = nullptr;
    if (!neuQuant) {
        for (int fy = 0; fy < height; ++fy)
            for (int fx = 0; fx < width; ++fx) {
                uint32_t p;
                if (onSurface(fx, fy, &p))
                    raster[size_t(fy) * size_t(width) + size_t(fx)] =
                        GifByteType(GifPalette_Index(uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)));
            }
        map = GifMakeMapObject(256, gif->SColorMap->Colors);
    } else {
        std::vector<uint32_t> pixels(size_t(count), 0);
        for (int fy = 0; fy < height; ++fy)
            for (int fx = 0; fx < width; ++fx)
                onSurface(fx, fy, &pixels[size_t(fy) * size_t(width) + size_t(fx)]);
        uint8_t palette[256 * 3];
        NeuQuant_Quantise(pixels.data(), count, palette, raster);
        GifColorType colours[256];
        for (int j = 0; j < 256; ++j)
            colours[j] = {palette[j * 3], palette[j * 3 + 1], palette[j * 3 + 2]};
        map = GifMakeMapObject(256, colours);
    }
    std::free(rgba);
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    if (image == nullptr) {
        std::free(raster);
        GifFreeMapObject(map);
        return;
    }
    image->ImageDesc = GifImageDesc{0, 0, width, height, false, map};
    image->RasterBits = raster;
    AddFrameExtensions(gif, image, delay);
}

void F_GifSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int buffer = FinishRecording(args);
    Number(result, buffer < 0 ? -1 : 0);
    if (buffer < 0)
        return;
    if (Buffer_Standard* b = Buffer_Get(buffer))
        b->Save(RValue_GetStringArg(args, 1), 0, b->usedSize);
    Buffer_Delete(buffer);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, FinishRecording(args));
}

} // namespace

int GifPalette_Index(uint8_t red, uint8_t green, uint8_t blue)
{
    return (red * 8 / 256) * 32 + (green * 8 / 256) * 4 + blue * 4 / 256;
}

void NeuQuant_Quantise(const uint32_t* pixels, int32_t count, uint8_t palette[256 * 3], uint8_t* indices)
{
    auto quantiser = std::make_unique<NeuQuant>();
    quantiser->Learn(pixels, count);
    quantiser->BuildIndex();
    for (int j = 0; j < kNetSize; ++j) {
        palette[j * 3] = uint8_t(quantiser->map[j][2]);
        palette[j * 3 + 1] = uint8_t(quantiser->map[j][1]);
        palette[j * 3 + 2] = uint8_t(quantiser->map[j][0]);
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        indices[i] = uint8_t(quantiser->Search(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)));
    }
}

void GifRecordings_FreeAll()
{
    for (GifRecording*& recording : g_GifRecordings)
        if (recording != nullptr) {
            CloseRecording(recording, false);
            recording = nullptr;
        }
    g_GifRecordings.clear();
}

void GifFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"gif_add_surface", F_GifAddSurface, -1},
        {"gif_save", F_GifSave, 2},
        {"gif_save_buffer", F_GifSaveBuffer, 1},
        {"gif_open", F_GifOpen, -1},
    };
    BuiltinFunction_RegisterAll(kRows);
}
