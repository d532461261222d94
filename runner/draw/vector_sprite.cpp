// Vector sprites: the payload reader, the bitmaps and gradients it makes into
// textures, the frame drawing with clip masks through the stencil buffer,
// anti-aliasing fringes and colour transforms, and ".tbs" sprite files.
//
// The payload comes from outside (game data or a file): every count is
// checked against the bytes that remain before anything is sized by it,
// every index against the array it names, and a damaged payload is refused
// whole.
#include "draw/vector_sprite.h"

#include "data/sandbox.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/frame.h"
#include "gfx/gr_shader.h"
#include "gfx/gr_texture.h"
#include "gfx/image_codec.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "value/console.h"
#include "value/memory.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr float kTwip = 0.05f;
constexpr int kPieceVerts = 16384 - 16384 % 6; // whole triangles and fringe quads

// Stencil and state values the clip masks use.
constexpr uint32_t kCompareAlways = 8, kCompareEqual = 3;
constexpr uint32_t kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;

// Reads little-endian words from a payload, failing once anything would lie
// past its end; a failed reader reads zeros.
struct PayloadReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;

    size_t Left() const { return ok ? size - at : 0; }
    // Room for n records of `bytes` each.
    bool Fits(uint64_t n, uint64_t bytes)
    {
        if (ok && (bytes == 0 || n <= Left() / bytes))
            return true;
        ok = false;
        return false;
    }
    uint32_t Word()
    {
        if (!Fits(1, 4))
            return 0;
        uint32_t w;
        std::memcpy(&w, data + at, 4);
        at += 4;
        return w;
    }
    int32_t Int() { return int32_t(Word()); }
    float Float()
    {
        const uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    const uint8_t* Bytes(uint64_t n)
    {
        if (!Fits(1, n))
            return nullptr;
        const uint8_t* p = data + at;
        at += size_t(n);
        return p;
    }
    // A count whose records take at least `bytes` each.
    uint32_t Count(uint64_t bytes)
    {
        const uint32_t n = Word();
        return Fits(n, bytes) ? n : 0;
    }
    void Floats(std::vector<float>* out, uint32_t pairs)
    {
        if (!Fits(pairs, 8))
            return;
        out->resize(size_t(pairs) * 2);
        for (float& f : *out)
            f = Float();
    }
    // Index words: the low 16 bits count.
    void Shorts(std::vector<uint16_t>* out, uint32_t n)
    {
        if (!Fits(n, 4))
            return;
        out->resize(n);
        for (uint16_t& s : *out)
            s = uint16_t(Word());
    }
};

uint8_t Clamp255(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }
uint8_t Channel(uint32_t colour, int c) { return uint8_t(colour >> (8 * c)); }

void Exchange02(uint8_t* p, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        std::swap(p[i * 4], p[i * 4 + 2]);
}

int32_t TextureOfPixels(int width, int height, const uint8_t* rgba)
{
    return Texture_CreateFromPixels(width, height, rgba, uint32_t(width) * uint32_t(height) * 4);
}

// Every index of a list below the number of vertices its array holds.
bool IndicesFit(const std::vector<uint16_t>& indices, size_t vertices)
{
    return std::all_of(indices.begin(), indices.end(), [&](uint16_t i) { return i < vertices; });
}

const char* ReadFill(PayloadReader& r, int32_t version, const std::vector<VectorItem>& items, VectorFill* fill)
{
    fill->type = r.Int();
    auto matrix = [&] {
        float m[9];
        for (float& v : m)
            v = r.Float();
        std::copy(m, m + 6, fill->matrix);
    };
    if (fill->type == 1) {
        fill->colour = r.Word();
    } else if (fill->type == 2) {
        fill->gradientKind = r.Int();
        fill->pageEntry = version >= 8 ? r.Int() : -1;
        matrix();
        const uint32_t stops = r.Count(8);
        fill->stopRatios.resize(stops);
        fill->stopColours.resize(stops);
        for (uint32_t i = 0; i < stops; ++i) {
            fill->stopRatios[i] = uint8_t(std::clamp(r.Int(), 0, 255));
            fill->stopColours[i] = r.Word();
        }
        if (!r.ok)
            return "a gradient runs past the payload";
        if (stops > 0 && (fill->gradientKind == 0 || fill->gradientKind == 1)) {
            // Linear: 256 x 1 along u; radial: 64 x 64 by distance from the centre.
            const bool radial = fill->gradientKind == 1;
            const int w = radial ? 64 : 256, h = radial ? 64 : 1;
            std::vector<uint32_t> pixels(size_t(w) * size_t(h));
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col) {
                    const int dx = col - 31, dy = row - 31;
                    const int p = radial ? int(std::sqrt(float(dx * dx + dy * dy)) / 31.0f * 255.0f) : col;
                    pixels[size_t(row) * size_t(w) + size_t(col)] = VectorGradient_ColourAt(*fill, p);
                }
            fill->texture = TextureOfPixels(w, h, reinterpret_cast<const uint8_t*>(pixels.data()));
        }
    } else if (fill->type == 3) {
        fill->bitmapKind = r.Int();
        const int32_t id = r.Int();
        matrix();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].type == 2 && items[i].id == id) {
                fill->bitmapItem = int32_t(i);
                break;
            }
    }
    return r.ok ? nullptr : "a fill style runs past the payload";
}

const char* ReadPath(PayloadReader& r, int32_t version, VectorPath* path)
{
    uint32_t counts[12] = {};
    const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
    for (int i = 0; i < words; ++i)
        counts[i] = r.Word();
    path->fill = int32_t(counts[1]);
    path->line = int32_t(counts[2]);
    r.Floats(&path->fillVerts, counts[3]);
    if (r.Fits(counts[4], 8))
        r.at += size_t(counts[4]) * 8; // pairs drawing does not use
    r.Shorts(&path->fillTris, uint64_t(counts[5]) * 3 <= UINT32_MAX ? counts[5] * 3 : UINT32_MAX);
    r.Floats(&path->lineVerts, counts[6]);
    r.Shorts(&path->lineTris, uint64_t(counts[7]) * 3 <= UINT32_MAX ? counts[7] * 3 : UINT32_MAX);
    r.Shorts(&path->fillEdges, uint64_t(counts[8]) * 2 <= UINT32_MAX ? counts[8] * 2 : UINT32_MAX);
    r.Floats(&path->fillOffsets, counts[9]);
    r.Shorts(&path->lineEdges, uint64_t(counts[10]) * 2 <= UINT32_MAX ? counts[10] * 2 : UINT32_MAX);
    r.Floats(&path->lineOffsets, counts[11]);
    if (!r.ok)
        return "a path runs past the payload";
    const size_t fillVerts = path->fillVerts.size() / 2, lineVerts = path->lineVerts.size() / 2;
    if (!IndicesFit(path->fillTris, fillVerts) || !IndicesFit(path->lineTris, lineVerts))
        return "a triangle names a vertex its path does not hold";
    if (!IndicesFit(path->fillEdges, std::min(fillVerts, path->fillOffsets.size() / 2)) ||
        !IndicesFit(path->lineEdges, std::min(lineVerts, path->lineOffsets.size() / 2)))
        return "a fringe edge names a vertex without its offset";
    return nullptr;
}

const char* ReadShape(PayloadReader& r, int32_t version, const std::vector<VectorItem>& items, VectorItem* item)
{
    for (int i = 0; i < 4; ++i)
        r.Word(); // bounds: the frames carry their own
    item->subshapes.resize(r.Count(12));
    for (VectorSubshape& sub : item->subshapes) {
        const uint32_t fills = r.Word(), lines = r.Word(), paths = r.Word();
        if (!r.Fits(fills, 4) || !r.Fits(paths, 32))
            return "a subshape's counts run past the payload";
        sub.fills.resize(fills);
        for (VectorFill& fill : sub.fills)
            if (const char* error = ReadFill(r, version, items, &fill))
                return error;
        if (!r.Fits(lines, 4))
            return "a subshape's line styles run past the payload";
        sub.lines.resize(lines);
        for (uint32_t& colour : sub.lines)
            colour = r.Word();
        if (!r.Fits(paths, 32))
            return "a subshape's paths run past the payload";
        sub.paths.resize(paths);
        for (VectorPath& path : sub.paths)
            if (const char* error = ReadPath(r, version, &path))
                return error;
    }
    return r.ok ? nullptr : "a shape runs past the payload";
}

// The pixels of a bitmap item in the payload (RGBA), or none.
std::vector<uint8_t> DecodeBitmap(int32_t kind, int32_t width, int32_t height, const uint8_t* data, size_t dataSize,
                                  const uint8_t* alpha, size_t alphaSize, const uint8_t* palette, size_t paletteSize,
                                  const std::vector<uint8_t>& jpegTables, int* outW, int* outH)
{
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    auto take = [&](uint8_t* pixels, void (*release)()) {
        if (pixels != nullptr)
            out.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
        if (release != nullptr)
            release();
    };
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        std::vector<uint8_t> jpeg;
        if (kind == 0 && !jpegTables.empty())
            jpeg = jpegTables;
        jpeg.insert(jpeg.end(), data, data + dataSize);
        uint8_t* pixels = jpeg.empty() ? nullptr : ReadJPEG_ToRGBA(jpeg.data(), jpeg.size(), &w, &h);
        if (pixels != nullptr)
            out.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
        std::free(pixels);
        if (kind == 2 && !out.empty()) {
            std::vector<uint8_t> plane(size_t(w) * size_t(h));
            uLongf length = uLongf(plane.size());
            if (alphaSize == 0 || uncompress(plane.data(), &length, alpha, uLong(alphaSize)) != Z_OK ||
                length != plane.size())
                return {};
            for (size_t i = 0; i < plane.size(); ++i)
                out[i * 4 + 3] = plane[i];
        }
        break;
    }
    case 3:
        take(ReadPNG_ToRGBA(data, dataSize, &w, &h, false), ReadPNG_Free);
        break;
    case 4: {
        uint8_t* pixels = ReadGIF_ToRGBA(data, dataSize, &w, &h, false);
        take(pixels, nullptr);
        std::free(pixels);
        break;
    }
    case 5:
    case 8: {
        const size_t stride = (size_t(width) + 3) & ~size_t(3);
        if (width <= 0 || height <= 0 || dataSize / stride < size_t(height))
            return {};
        w = width;
        h = height;
        out.resize(size_t(w) * size_t(h) * 4);
        const size_t entries = paletteSize / 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t index = data[size_t(y) * stride + size_t(x)];
                uint8_t* p = &out[(size_t(y) * size_t(w) + size_t(x)) * 4];
                if (index < entries)
                    std::memcpy(p, palette + size_t(index) * 4, 4);
            }
        Exchange02(out.data(), size_t(w) * size_t(h));
        break;
    }
    case 6:
    case 7:
    case 9:
        if (width <= 0 || height <= 0 || dataSize / 4 / size_t(width) < size_t(height))
            return {};
        w = width;
        h = height;
        out.assign(data, data + size_t(w) * size_t(h) * 4);
        Exchange02(out.data(), size_t(w) * size_t(h));
        break;
    default:
        break;
    }
    *outW = w;
    *outH = h;
    return out;
}

const char* ReadBitmap(PayloadReader& r, int32_t version, const std::vector<uint8_t>& jpegTables, VectorItem* item)
{
    item->bitmapKind = r.Int();
    item->width = r.Int();
    item->height = r.Int();
    if (version >= 8) {
        item->pageEntry = r.Int();
        return r.ok ? nullptr : "a bitmap runs past the payload";
    }
    const uint32_t d = r.Word(), a = r.Word(), p = r.Word();
    const uint64_t total = uint64_t(d) + a + p;
    const uint8_t* bytes = r.Bytes((total + 3) & ~uint64_t(3));
    if (bytes == nullptr)
        return "a bitmap's data runs past the payload";
    int w = 0, h = 0;
    const std::vector<uint8_t> pixels = DecodeBitmap(item->bitmapKind, item->width, item->height, bytes, d, bytes + d,
                                                     a, bytes + d + a, p, jpegTables, &w, &h);
    if (!pixels.empty()) {
        item->texture = TextureOfPixels(w, h, pixels.data());
        item->width = w;
        item->height = h;
    }
    return nullptr;
}

// A run-length mask into the collision-mask form: rows of (width + 7) / 8
// bytes, the leftmost pixel in the top bit.
bool DecodeMask(const uint8_t* runs, size_t length, int32_t width, int32_t height, std::vector<uint8_t>* mask)
{
    const size_t rowBytes = (size_t(width) + 7) / 8;
    mask->assign(rowBytes * size_t(height), 0);
    const size_t pixels = size_t(width) * size_t(height);
    size_t at = 0;
    for (size_t i = 0; i < length && at < pixels; ++i) {
        const size_t n = std::min<size_t>((runs[i] & 0x7F) + 1u, pixels - at);
        if (runs[i] & 0x80)
            for (size_t k = at; k < at + n; ++k) {
                const size_t x = k % size_t(width), y = k / size_t(width);
                (*mask)[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        at += n;
    }
    return true;
}

// A file matrix (m11, m12, m13, m21, m22, m23) as a row-vector 4 x 4 matrix.
Matrix4 FileMatrix(const float m[6])
{
    Matrix4 out = Matrix_Identity();
    out.at(0, 0) = m[0];
    out.at(1, 0) = m[1];
    out.at(3, 0) = m[2];
    out.at(0, 1) = m[3];
    out.at(1, 1) = m[4];
    out.at(3, 1) = m[5];
    return out;
}

} // namespace

VectorData::~VectorData()
{
    for (VectorItem& item : items) {
        for (VectorSubshape& sub : item.subshapes)
            for (VectorFill& fill : sub.fills)
                if (fill.texture != -1)
                    Texture_Free(fill.texture);
        if (item.texture != -1)
            Texture_Free(item.texture);
    }
}

uint32_t VectorGradient_ColourAt(const VectorFill& fill, int32_t position)
{
    const std::vector<uint8_t>& ratio = fill.stopRatios;
    const std::vector<uint32_t>& colour = fill.stopColours;
    if (ratio.empty())
        return 0;
    const int32_t p = std::clamp(position, 0, 255);
    if (p < ratio.front())
        return colour.front();
    size_t i = 1;
    while (i < ratio.size() && ratio[i] < p)
        ++i;
    if (i >= ratio.size())
        return colour.back();
    const int32_t span = ratio[i] - ratio[i - 1];
    const int32_t t = span == 0 ? 0 : ((p - ratio[i - 1]) << 8) / span;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int32_t v = (t * Channel(colour[i], c)) >> 8;
        const int32_t u = ((256 - t) * Channel(colour[i - 1], c)) >> 8;
        out |= uint32_t(Clamp255(v + u)) << (8 * c);
    }
    return out;
}

// --- reading --------------------------------------------------------------------------------------

bool CSprite::ReadData(const uint8_t* payload, size_t length, int32_t xorigin, int32_t yorigin, const char** error)
{
    *error = nullptr;
    if (payload == nullptr) {
        *error = "it has no vector payload";
        return false;
    }
    auto data = std::make_unique<VectorData>();
    PayloadReader r{payload, length};
    const uint32_t first = r.Word();
    uint32_t tables = first;
    if (first & 0x80000000u) {
        tables = first & 0x7FFFFFFFu;
        data->version = r.Int();
    }
    std::vector<uint8_t> jpegTables;
    if (const uint8_t* blob = r.Bytes((uint64_t(tables) + 3) & ~uint64_t(3)))
        jpegTables.assign(blob, blob + tables);
    const int32_t version = data->version;

    const uint32_t items = r.Count(8);
    data->items.reserve(items);
    for (uint32_t i = 0; i < items && r.ok; ++i) {
        VectorItem item;
        item.type = r.Int();
        item.id = r.Int();
        const char* failure = item.type == 1   ? ReadShape(r, version, data->items, &item)
                              : item.type == 2 ? ReadBitmap(r, version, jpegTables, &item)
                                               : nullptr;
        data->items.push_back(std::move(item));
        if (failure != nullptr) {
            *error = failure;
            return false;
        }
    }

    r.Word(); // not used
    const uint32_t frames = r.Count(20);
    for (float& b : data->bounds)
        b = r.Float() * kTwip;
    const uint32_t masks = r.Word();
    const int32_t maskWidth = r.Int(), maskHeight = r.Int();
    data->frames.resize(frames);
    for (VectorFrame& frame : data->frames) {
        const uint32_t objects = r.Word();
        for (float& b : frame.bounds)
            b = r.Float() * kTwip;
        if (!r.Fits(objects, 100))
            break;
        frame.objects.resize(objects);
        for (VectorObject& o : frame.objects) {
            int32_t w[25];
            for (int32_t& v : w)
                v = r.Int();
            o.drawn = w[0] != 0;
            o.item = w[1];
            o.depth = w[2];
            o.clipDepth = w[3];
            for (int c = 0; c < 3; ++c) { // file order blue, green, red
                o.multiply[c] = w[6 - c];
                o.add[c] = w[10 - c];
            }
            o.multiply[3] = w[7];
            o.add[3] = w[11];
            float f[10];
            std::memcpy(f, w + 12, sizeof f);
            for (int k = 0; k < 4; ++k)
                o.bounds[k] = (std::isfinite(f[k]) ? f[k] : 0.0f) * kTwip;
            float m[6];
            for (int k = 0; k < 6; ++k)
                m[k] = std::isfinite(f[4 + k]) ? f[4 + k] : 0.0f;
            o.matrix = FileMatrix(m);
        }
    }
    if (!r.ok) {
        *error = "its timeline runs past the payload";
        return false;
    }

    std::vector<std::vector<uint8_t>> decoded;
    if (masks > 0) {
        if (maskWidth <= 0 || maskHeight <= 0 || maskWidth > 16384 || maskHeight > 16384 || !r.Fits(masks, 4)) {
            *error = "its collision masks do not fit the payload";
            return false;
        }
        decoded.resize(masks);
        for (std::vector<uint8_t>& mask : decoded) {
            const uint32_t bytes = r.Word();
            const uint8_t* runs = r.Bytes((uint64_t(bytes) + 3) & ~uint64_t(3));
            // A mask covers every pixel: its runs bound what it may take.
            if (runs == nullptr || uint64_t(maskWidth) * uint64_t(maskHeight) > uint64_t(bytes) * 128) {
                *error = "a collision mask runs past the payload";
                return false;
            }
            DecodeMask(runs, bytes, maskWidth, maskHeight, &mask);
        }
    }

    // A sprite file (not game data) sets its own collision rules and box.
    const bool fromFile = !vectorFromData;
    if (masks > 0) {
        width = maskWidth;
        height = maskHeight;
        if (fromFile)
            use_mask = true;
        FreeMasks();
        if (use_mask) {
            builtMasks = std::move(decoded);
            masksBuilt = true;
            masksPerFrame = builtMasks.size() == size_t(frames);
        }
    } else {
        width = int32_t(std::clamp(data->bounds[1], 0.0f, 16384.0f));
        height = int32_t(std::clamp(data->bounds[3], 0.0f, 16384.0f));
        if (fromFile)
            use_mask = false;
    }
    if (fromFile || use_mask) {
        bbox_left = data->bounds[0];
        bbox_top = data->bounds[2];
        bbox_right = data->bounds[1];
        bbox_bottom = data->bounds[3];
        xoffset = xorigin;
        yoffset = yorigin;
    }
    if (fromFile) {
        preload = true;
        bboxMode = 0;
    }
    num_subimages = int32_t(frames);
    transparent = true;
    float radius = 0.0f;
    for (float cx : {bbox_left, bbox_right})
        for (float cy : {bbox_top, bbox_bottom})
            radius = std::max(radius, std::hypot(cx - float(xoffset), cy - float(yoffset)));
    maxRadius = int32_t(radius);
    vector = std::move(data);
    return true;
}

void CSprite::FreeVectorData()
{
    vector.reset();
}

bool CSprite::LoadSavedSprite(const char* path, int32_t xorigin, int32_t yorigin)
{
    int size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path, &size);
    if (bytes == nullptr)
        return false;
    const char* error = nullptr;
    vectorFromData = false;
    const bool read = ReadData(bytes, size_t(size), xorigin, yorigin, &error);
    Memory_Free(bytes);
    if (!read) {
        DebugLogConsole.Output("sprite file %s: %s\n", path, error != nullptr ? error : "not read");
        return false;
    }
    // The file's bytes are gone once read: nothing points into them.
    type = SPRITE_VECTOR;
    return true;
}

// --- drawing --------------------------------------------------------------------------------------

namespace {

struct Rgba {
    int32_t c[4]; // red, green, blue, alpha
};

// The shared scratch arrays of transformed and fringe vertices.
struct VectorScratch {
    std::vector<float> verts = std::vector<float>(kVectorMaxVerts * 2);
    std::vector<float> fringe = std::vector<float>(kVectorMaxVerts * 2);
};
VectorScratch& Points()
{
    static VectorScratch s;
    return s;
}

uint32_t TransformColour(const Rgba& drawColour, const VectorObject& o, uint32_t fill, bool withFill)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        int32_t v = drawColour.c[c];
        if (withFill)
            v = (Channel(fill, c) * v) >> 8;
        out |= uint32_t(Clamp255(((v * o.multiply[c]) >> 8) + o.add[c])) << (8 * c);
    }
    return out;
}

// How a path's fill is textured: the device texture and the mapping of a
// shape-space point to texture coordinates.
struct FillTexture {
    GRTexture* texture = nullptr;
    enum { None, Constant, Gradient, Bitmap } mode = None;
    float u0 = 0, v0 = 0;           // constant coordinates
    const float* matrix = nullptr;  // through the fill's matrix
    float scaleU = 1, scaleV = 1, offsetU = 0, offsetV = 0;

    void At(float x, float y, float* u, float* v) const
    {
        if (mode == Constant || mode == None) {
            *u = u0;
            *v = v0;
            return;
        }
        float pu = matrix[0] * x + matrix[1] * y + matrix[2];
        float pv = matrix[3] * x + matrix[4] * y + matrix[5];
        if (mode == Gradient) {
            pu = pu / 32768.0f + 0.5f;
            pv = pv / 32768.0f + 0.5f;
        }
        *u = pu * scaleU + offsetU;
        *v = pv * scaleV + offsetV;
    }
};

struct ShapeDraw {
    const CSprite* sprite;
    const VectorData* data;
    Matrix4 matrix;
    float fringeWidth;
    bool fringes;
    Rgba a, b;
    const VectorObject* object;
    GRTexture* pageTexture; // the first frame entry's page, for user shaders
    float pageU, pageV;
};

const TexturePageEntry* EntryAt(const CSprite& sprite, int32_t index)
{
    return index >= 0 && size_t(index) < sprite.frameEntries.size() ? sprite.frameEntries[size_t(index)] : nullptr;
}

// The page texture of an entry, with its record.
const TextureRecord* EntryPage(const TexturePageEntry* e)
{
    if (e == nullptr || !Texture_EnsureLoaded(e->texture, true, false, true, true))
        return nullptr;
    const TextureRecord* r = Texture_GetRecord(e->texture);
    return r != nullptr && r->texture != nullptr ? r : nullptr;
}

const TextureRecord* OwnTexture(int32_t id)
{
    if (id == -1)
        return nullptr;
    const TextureRecord* r = Texture_GetRecord(id);
    return r != nullptr && r->texture != nullptr ? r : nullptr;
}

void SetAddress(uint32_t mode)
{
    g_RenderStateManager.SetSamplerState(0, SS_AddressU, mode);
    g_RenderStateManager.SetSamplerState(0, SS_AddressV, mode);
}

// The texture of a fill, false when the fill draws nothing.
bool FillTextureOf(const ShapeDraw& d, const VectorFill& fill, FillTexture* t)
{
    if (fill.type == 1) {
        if (Shader_GetCurrent() != nullptr && d.pageTexture != nullptr) {
            t->texture = d.pageTexture;
            t->mode = FillTexture::Constant;
            t->u0 = d.pageU;
            t->v0 = d.pageV;
        } else {
            t->texture = GR_GetWhiteTexture();
        }
        return true;
    }
    if (fill.type == 2) {
        t->matrix = fill.matrix;
        t->mode = FillTexture::Gradient;
        if (const TexturePageEntry* e = EntryAt(*d.sprite, fill.pageEntry)) {
            const TextureRecord* r = EntryPage(e);
            if (r == nullptr)
                return false;
            t->texture = r->texture;
            t->scaleU = float(e->w - 1) / float(r->width);
            t->scaleV = float(e->h - 1) / float(r->height);
            t->offsetU = float(e->x) / float(r->width);
            t->offsetV = float(e->y) / float(r->height);
        } else if (const TextureRecord* r = OwnTexture(fill.texture)) {
            t->texture = r->texture;
        } else {
            return false;
        }
        SetAddress(1);
        return true;
    }
    if (fill.type == 3) {
        if (fill.bitmapItem < 0 || size_t(fill.bitmapItem) >= d.data->items.size())
            return false;
        const VectorItem& bitmap = d.data->items[size_t(fill.bitmapItem)];
        t->matrix = fill.matrix;
        t->mode = FillTexture::Bitmap;
        if (const TexturePageEntry* e = EntryAt(*d.sprite, bitmap.pageEntry)) {
            const TextureRecord* r = EntryPage(e);
            if (r == nullptr || e->original_width == 0 || e->original_height == 0)
                return false;
            t->texture = r->texture;
            t->scaleU = float(e->w) / float(e->original_width) / float(r->width);
            t->scaleV = float(e->h) / float(e->original_height) / float(r->height);
            t->offsetU = float(e->x) / float(r->width);
            t->offsetV = float(e->y) / float(r->height);
        } else if (const TextureRecord* r = OwnTexture(bitmap.texture)) {
            t->texture = r->texture;
            t->scaleU = 1.0f / float(std::max(1, bitmap.width));
            t->scaleV = 1.0f / float(std::max(1, bitmap.height));
        } else {
            return false;
        }
        SetAddress(fill.bitmapKind == 1 || fill.bitmapKind == 3 ? 1 : 0);
        return true;
    }
    return false;
}

// Writes vertices in reservations of whole triangles no larger than a piece.
class Emitter {
public:
    explicit Emitter(GRTexture* texture) : texture_(texture) {}
    ~Emitter() { Close(); }
    void Put(float x, float y, float u, float v, uint32_t colour)
    {
        if (used_ == reserved_)
            Open();
        out_[used_++] = {u, v, colour, x, y, z_};
    }
    void Reserve(size_t vertices) { left_ = vertices; }

private:
    void Open()
    {
        Close();
        reserved_ = int(std::min<size_t>(left_, kPieceVerts));
        left_ -= size_t(reserved_);
        out_ = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture_, 24, reserved_));
        used_ = 0;
    }
    void Close()
    {
        if (out_ != nullptr && used_ < reserved_)
            GR_Batch_Unreserve(reserved_ - used_);
        out_ = nullptr;
        used_ = reserved_ = 0;
    }
    GRTexture* texture_;
    DrawVertex24* out_ = nullptr;
    int used_ = 0, reserved_ = 0;
    size_t left_ = 0;
    float z_ = Draw_GetCurrentDepth();
};

// One fill or line part of a path: transformed vertices, fringe quads, triangles.
void EmitPart(const ShapeDraw& d, const std::vector<float>& verts, const std::vector<uint16_t>& tris,
              const std::vector<uint16_t>& edges, const std::vector<float>& offsets, const FillTexture& tex,
              uint32_t inner, uint32_t outer, bool limitVerts)
{
    size_t count = verts.size() / 2;
    if (count > kVectorMaxVerts) {
        if (!limitVerts) {
            DebugLogConsole.Output("SWF subshape has too many verts!!\n");
            return;
        }
        count = kVectorMaxVerts;
    }
    const bool fringe = d.fringes && !offsets.empty() && !edges.empty();
    if (fringe && offsets.size() / 2 > kVectorMaxVerts) {
        DebugLogConsole.Output("SWF subshape has too many aa verts!!\n");
        return;
    }
    VectorScratch& s = Points();
    const Matrix4& m = d.matrix;
    for (size_t i = 0; i < count; ++i) {
        const float x = verts[i * 2], y = verts[i * 2 + 1];
        s.verts[i * 2] = x * m.at(0, 0) + y * m.at(1, 0) + m.at(3, 0);
        s.verts[i * 2 + 1] = x * m.at(0, 1) + y * m.at(1, 1) + m.at(3, 1);
    }
    const size_t fringeCount = fringe ? std::min(count, offsets.size() / 2) : 0;
    for (size_t i = 0; i < fringeCount; ++i) {
        const float ox = offsets[i * 2], oy = offsets[i * 2 + 1];
        s.fringe[i * 2] = s.verts[i * 2] + (ox * m.at(0, 0) + oy * m.at(1, 0)) * d.fringeWidth;
        s.fringe[i * 2 + 1] = s.verts[i * 2 + 1] + (ox * m.at(0, 1) + oy * m.at(1, 1)) * d.fringeWidth;
    }
    Emitter out(tex.texture);
    size_t edgeCount = fringe ? edges.size() / 2 : 0;
    size_t triCount = tris.size() / 3;
    out.Reserve(edgeCount * 6 + triCount * 3);
    auto vertex = [&](size_t i, bool outerSide, uint32_t colour) {
        const float* p = outerSide ? &s.fringe[i * 2] : &s.verts[i * 2];
        float sx = verts[i * 2], sy = verts[i * 2 + 1];
        if (outerSide) {
            sx += offsets[i * 2] * d.fringeWidth;
            sy += offsets[i * 2 + 1] * d.fringeWidth;
        }
        float u, v;
        tex.At(sx, sy, &u, &v);
        out.Put(p[0], p[1], u, v, colour);
    };
    for (size_t e = 0; e < edgeCount; ++e) {
        const size_t a = edges[e * 2], b = edges[e * 2 + 1];
        if (a >= fringeCount || b >= fringeCount)
            continue;
        vertex(a, false, inner);
        vertex(b, false, inner);
        vertex(a, true, outer);
        vertex(a, true, outer);
        vertex(b, false, inner);
        vertex(b, true, outer);
    }
    for (size_t t = 0; t < triCount; ++t) {
        const size_t i0 = tris[t * 3], i1 = tris[t * 3 + 1], i2 = tris[t * 3 + 2];
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        vertex(i0, false, inner);
        vertex(i1, false, inner);
        vertex(i2, false, inner);
    }
}

void Tessellate(const ShapeDraw& d, const VectorItem& shape)
{
    for (const VectorSubshape& sub : shape.subshapes)
        for (const VectorPath& path : sub.paths) {
            if (path.fill >= 0 && size_t(path.fill) < sub.fills.size() && !path.fillTris.empty()) {
                const VectorFill& fill = sub.fills[size_t(path.fill)];
                FillTexture tex;
                if (FillTextureOf(d, fill, &tex)) {
                    const bool solid = fill.type == 1;
                    EmitPart(d, path.fillVerts, path.fillTris, path.fillEdges, path.fillOffsets, tex,
                             TransformColour(d.a, *d.object, fill.colour, solid),
                             TransformColour(d.b, *d.object, fill.colour, solid), false);
                }
            }
            if (path.line >= 0 && size_t(path.line) < sub.lines.size() && !path.lineTris.empty()) {
                const uint32_t colour = sub.lines[size_t(path.line)];
                FillTexture tex;
                VectorFill solid;
                solid.type = 1;
                FillTextureOf(d, solid, &tex);
                EmitPart(d, path.lineVerts, path.lineTris, path.lineEdges, path.lineOffsets, tex,
                         TransformColour(d.a, *d.object, colour, true), TransformColour(d.b, *d.object, colour, true),
                         true);
            }
        }
}

// The width of one pixel in shape space, from how the shape matrix and the
// world, view and projection matrices stretch unit steps on screen.
float FringeWidth(const Matrix4& shape)
{
    Matrix4 full;
    Matrix_Multiply(full, shape, GR_Matrix(MATRIX_WORLD_VIEW_PROJECTION));
    const GRViewportRect& port = Graphics_GetViewport();
    const float z = Draw_GetCurrentDepth();
    float px[3], py[3];
    const float sx[3] = {0, 1, 0}, sy[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const float x = sx[i], y = sy[i];
        const float cx = x * full.at(0, 0) + y * full.at(1, 0) + z * full.at(2, 0) + full.at(3, 0);
        const float cy = x * full.at(0, 1) + y * full.at(1, 1) + z * full.at(2, 1) + full.at(3, 1);
        float w = x * full.at(0, 3) + y * full.at(1, 3) + z * full.at(2, 3) + full.at(3, 3);
        if (w == 0.0f)
            w = 1.0f;
        px[i] = cx / w * float(port.width);
        py[i] = cy / w * float(port.height);
    }
    const float l = std::max(std::hypot(px[1] - px[0], py[1] - py[0]), std::hypot(px[2] - px[0], py[2] - py[0]));
    return (l / 2.0f > 0.0f ? 1.0f / (l / 2.0f) : 1.0f) * g_DrawSwitches.vectorAALevel;
}

} // namespace

void CSprite::DrawVectorShape(const VectorObject& object, const Matrix4& transform, const uint32_t colourA[4],
                              const uint32_t colourB[4], bool fringes) const
{
    if (!object.drawn || object.item < 0 || size_t(object.item) >= vector->items.size())
        return;
    const VectorItem& item = vector->items[size_t(object.item)];
    if (item.type != 1)
        return;
    ShapeDraw d{this, vector.get(), {}, 1.0f, fringes, {}, {}, &object, nullptr, 0, 0};
    Matrix_Multiply(d.matrix, object.matrix, transform);
    if (fringes)
        d.fringeWidth = FringeWidth(d.matrix);
    for (int c = 0; c < 4; ++c) {
        d.a.c[c] = int32_t(colourA[c]);
        d.b.c[c] = int32_t(colourB[c]);
    }
    if (const TexturePageEntry* e = EntryAt(*this, 0))
        if (const TextureRecord* r = EntryPage(e)) {
            d.pageTexture = r->texture;
            d.pageU = float(e->x) / float(r->width);
            d.pageV = float(e->y) / float(r->height);
        }
    Tessellate(d, item);
}

void CSprite::DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) const
{
    if (vector == nullptr || vector->items.empty() || vector->frames.empty())
        return;
    RenderStateManager& rs = g_RenderStateManager;
    const uint32_t savedU = rs.GetSamplerState(0, SS_AddressU), savedV = rs.GetSamplerState(0, SS_AddressV);
    const int kSaved[] = {RS_ColourWriteEnable, RS_ZWriteEnable, RS_StencilEnable, RS_StencilFunc, RS_StencilPass,
                          RS_StencilRef};
    uint32_t saved[std::size(kSaved)];
    for (size_t i = 0; i < std::size(kSaved); ++i)
        saved[i] = rs.GetState(kSaved[i]);
    const uint32_t savedColourWrites = saved[0], savedDepthWrites = saved[1];

    const int32_t count = int32_t(vector->frames.size());
    const VectorFrame& f = vector->frames[size_t(((frame % count) + count) % count)];
    const uint32_t alphaByte = uint32_t(std::clamp(int(alpha * 255.0f), 0, 255));
    const uint32_t a[4] = {colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF, alphaByte};
    const uint32_t b[4] = {a[0], a[1], a[2], 0};

    Matrix4 transform = Matrix_Identity(), step = Matrix_Identity();
    transform.at(3, 0) = -xorigin / kTwip;
    transform.at(3, 1) = -yorigin / kTwip;
    step.at(0, 0) = xscale * kTwip;
    step.at(1, 1) = yscale * kTwip;
    Matrix_Concat(transform, transform, step);
    Matrix_BuildRotationZ(step, angle);
    Matrix_Concat(transform, transform, step);
    step = Matrix_Identity();
    step.at(3, 0) = x;
    step.at(3, 1) = y;
    Matrix_Concat(transform, transform, step);

    auto writes = [&](bool on) {
        rs.SetState(RS_ColourWriteEnable, on ? savedColourWrites : 0);
        rs.SetState(RS_ZWriteEnable, on ? savedDepthWrites : 0);
    };
    auto testAgainst = [&](size_t masks) {
        rs.SetState(RS_StencilRef, uint32_t(masks));
        rs.SetState(RS_StencilFunc, kCompareEqual);
        rs.SetState(RS_StencilPass, kOpKeep);
        writes(true);
    };
    auto unwind = [&](const VectorObject* mask) {
        rs.SetState(RS_StencilFunc, kCompareAlways);
        rs.SetState(RS_StencilPass, kOpDecrement);
        writes(false);
        DrawVectorShape(*mask, transform, a, b, false);
    };
    std::vector<const VectorObject*> clips;
    clips.reserve(f.objects.size());
    for (const VectorObject& o : f.objects) {
        while (!clips.empty() && clips.back()->clipDepth < o.depth) {
            const VectorObject* ended = clips.back();
            clips.pop_back();
            unwind(ended);
            testAgainst(clips.size());
        }
        const bool mask = o.clipDepth > 0;
        if (mask) {
            rs.SetState(RS_StencilEnable, 1);
            rs.SetState(RS_StencilFunc, kCompareAlways);
            rs.SetState(RS_StencilPass, kOpIncrement);
            writes(false);
            clips.push_back(&o);
        } else if (clips.empty()) {
            rs.SetState(RS_StencilEnable, 0);
        }
        DrawVectorShape(o, transform, a, b, g_DrawSwitches.vectorAA && !mask);
        if (mask)
            testAgainst(clips.size());
    }
    while (!clips.empty()) {
        unwind(clips.back());
        clips.pop_back();
    }
    for (size_t i = 0; i < std::size(kSaved); ++i)
        rs.SetState(kSaved[i], saved[i]);
    rs.SetSamplerState(0, SS_AddressU, savedU);
    rs.SetSamplerState(0, SS_AddressV, savedV);
}

SpriteRect CSprite::VectorFrameBounds(int32_t frame) const
{
    if (vector == nullptr || frame < 0 || size_t(frame) >= vector->frames.size())
        return {0, 0, 0, 0};
    const float* b = vector->frames[size_t(frame)].bounds;
    return {b[0], b[2], b[1], b[3]};
}

bool CSprite::VectorTimelineBounds(SpriteRect* box) const
{
    if (vector == nullptr)
        return false;
    *box = {vector->bounds[0], vector->bounds[2], vector->bounds[1], vector->bounds[3]};
    return true;
}
