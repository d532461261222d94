// Vertex format records as the batch reads them. A built-in format is named
// by its stride (16, 24 or 36); a script-defined one by its id with bit
// 0x1000000 set. (Least form: the vertex-format work builds records from
// scripts and keeps them; here they can be added and found.)
#pragma once

#include "gfx/gr_device.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kVertexFormatUserBit = 0x1000000;

struct VertexFormatElement {
    int32_t usage; // GRUsage
    int32_t type;  // 1..4 floats, 5 colour, 6 four bytes
    int32_t offset;
};

struct VertexFormat {
    uint32_t id = 0; // without the user bit
    uint32_t stride = 0;
    uint32_t usageMask = 0; // bit (1 << usage) per usage present
    std::vector<VertexFormatElement> elements;
    std::vector<GRInputElement> inputElements; // built when the format is finished
};

// Adds a finished format (builds its input elements); returns its value
// (id with the user bit).
uint32_t VertexFormat_Add(VertexFormat format);
// The record of a user format value, or null.
const VertexFormat* VertexFormat_Find(uint32_t formatValue);
void VertexFormat_RemoveAll();

void VertexFormat_BuildElementDescs(VertexFormat& format);
void VertexFormat_FreeElementDescs(VertexFormat& format);
