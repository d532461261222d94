// Vector sprites inside the draw module: the shapes, bitmaps and timeline
// of a sprite converted from Flash-style art, read from its payload (in a
// sprite record or alone in a ".tbs" file) and drawn frame by frame with
// clip masks through the stencil buffer. Coordinates of the payload are in
// twentieths of a pixel.
#pragma once

#include "gfx/matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct VectorFill {
    int32_t type = 0;          // 1 solid, 2 gradient, 3 bitmap; others draw nothing
    uint32_t colour = 0;       // solid: 0xAABBGGRR
    int32_t gradientKind = 0;  // 0 linear, 1 radial
    int32_t pageEntry = -1;    // gradient: an index into the sprite's frame entries
    float matrix[6] = {};      // (m11, m12, m13, m21, m22, m23)
    std::vector<uint8_t> stopRatios;
    std::vector<uint32_t> stopColours;
    int32_t texture = -1;      // a gradient's own texture
    int32_t bitmapKind = 0;    // bitmap: 1 and 3 clamp, 0 and 2 repeat
    int32_t bitmapItem = -1;   // bitmap: the item's index, -1 when not found
};

// Fill and line geometry; vertex pairs are floats, indices the low 16 bits
// of their words (checked against their vertex arrays when read).
struct VectorPath {
    int32_t fill = -1, line = -1;
    std::vector<float> fillVerts, lineVerts;
    std::vector<uint16_t> fillTris, lineTris;
    std::vector<uint16_t> fillEdges, lineEdges;
    std::vector<float> fillOffsets, lineOffsets;
};

struct VectorSubshape {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lines; // a colour per line style
    std::vector<VectorPath> paths;
};

struct VectorItem {
    int32_t type = 0, id = 0; // 1 shape, 2 bitmap, others empty
    std::vector<VectorSubshape> subshapes;
    int32_t bitmapKind = 0, width = 0, height = 0;
    int32_t pageEntry = -1; // into the sprite's frame entries
    int32_t texture = -1;   // a bitmap decoded from the payload
};

struct VectorObject {
    bool drawn = false;
    int32_t item = 0, depth = 0, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256}; // red, green, blue, alpha (256 = 1)
    int32_t add[4] = {};
    float bounds[4] = {};
    Matrix4 matrix{};
};

struct VectorFrame {
    float bounds[4] = {}; // left, right, top, bottom in pixels
    std::vector<VectorObject> objects;
};

struct VectorData {
    int32_t version = 4;
    std::vector<VectorItem> items;
    float bounds[4] = {}; // the timeline's: left, right, top, bottom in pixels
    std::vector<VectorFrame> frames;
    ~VectorData();
};

// The colour of a gradient at a position 0..255 between its stops.
uint32_t VectorGradient_ColourAt(const VectorFill& fill, int32_t position);

// Counts that never touch a scratch array of 65,536 points.
constexpr size_t kVectorMaxVerts = 65536;
