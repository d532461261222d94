// Vector art for sprites of the vector kind: shapes of pre-triangulated fill
// and line geometry with solid, gradient and bitmap fills, bitmaps, a
// timeline of frames placing shapes with a matrix, a colour transform, a
// depth and a clipping depth, and collision masks. Turned into the payload
// a vector sprite record carries, or a ".tbs" sprite file holds alone.
// Coordinates are in twentieths of a pixel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct VectorArtFill {
    int32_t type = 1;        // 1 solid, 2 gradient, 3 bitmap
    uint32_t colour = 0;     // solid: 0xAABBGGRR
    int32_t gradientKind = 0; // 0 linear, 1 radial
    int32_t pageEntry = -1;  // gradients in formats 8 and later
    std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}; // (m11, m12, m13, m21, m22, m23, ...)
    std::vector<std::pair<uint8_t, uint32_t>> stops;       // {ratio, colour}
    int32_t bitmapKind = 0;  // bitmap fills: 1 and 3 clamp
    int32_t bitmapId = 0;
};

struct VectorArtPath {
    int32_t fill = -1, line = -1; // style indices; negative: none
    std::vector<float> fillVerts, lineVerts;            // x, y pairs
    std::vector<uint16_t> fillTris, lineTris;           // vertex index triples
    std::vector<uint16_t> fillEdges, lineEdges;         // fringe edges: index pairs
    std::vector<float> fillOffsets, lineOffsets;        // fringe offsets: x, y pairs
};

struct VectorArtSubshape {
    std::vector<VectorArtFill> fills;
    std::vector<uint32_t> lines; // one colour per line style
    std::vector<VectorArtPath> paths;
};

struct VectorArtItem {
    int32_t type = 1, id = 0; // 1 shape, 2 bitmap
    std::vector<VectorArtSubshape> subshapes;
    int32_t bitmapKind = 6, width = 0, height = 0; // bitmaps
    int32_t pageEntry = -1;                        // bitmaps in formats 8 and later
    std::vector<uint8_t> data, alpha, palette;     // bitmaps before format 8
};

struct VectorArtObject {
    bool drawn = true;
    int32_t item = 0, depth = 1, clipDepth = 0;
    std::array<int32_t, 4> multiply{256, 256, 256, 256}; // red, green, blue, alpha
    std::array<int32_t, 4> add{0, 0, 0, 0};
    std::array<float, 4> bounds{};                       // left, right, top, bottom
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};        // translation in twentieths
};

struct VectorArtFrame {
    std::array<float, 4> bounds{}; // left, right, top, bottom
    std::vector<VectorArtObject> objects;
};

struct VectorArt {
    int32_t version = 6;
    std::vector<uint8_t> jpegTables;
    std::vector<VectorArtItem> items;
    std::array<float, 4> bounds{}; // the timeline's: left, right, top, bottom
    std::vector<VectorArtFrame> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    // Collision masks as rows of text, '#' solid (run-length coded when written).
    std::vector<std::vector<std::string>> masks;
};

// The payload alone: what a ".tbs" sprite file holds.
std::vector<uint8_t> VectorArt_Payload(const VectorArt& art);
// What a vector sprite record carries after its kind: the format version,
// no texture-page entries (formats 8 and later), then the payload.
std::vector<uint8_t> VectorArt_SpritePayload(const VectorArt& art);

} // namespace gamedata
